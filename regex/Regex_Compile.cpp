// Expression → node program: a recursive-descent parser builds a small tree (nesting is
// bounded by the 14 groups), which is checked, analysed for the search hints and
// emitted as linked nodes.
#include <algorithm>
#include <memory>

#include "regex/Regex.h"
#include "regex/Regex_Internal.h"

namespace regex_internal {

namespace {

// Parses an expression into a tree of TAst nodes, then emits the tree as nodes linked by index.
// TRegexParser reads alternatives, sequences, atoms and quantifiers in one pass, with the cursor
// p_ and the current modifiers as shared state, and stores each character class straight into the
// program. TEmitter works from the end backwards, so the successor of a node is known when the
// node is added. CompileProgram runs both, and afterwards derives the first bytes and search hints
// from the finished nodes and the tree. A syntax error leaves the parser as a TCompileError and
// becomes a null result with a code and a position.
constexpr unsigned kModI = 1, kModR = 2, kModS = 4, kModG = 8, kModM = 16, kModX = 32;
constexpr int kMaxGroups = 14;
constexpr int kInfinite = 2147483647;
// "{n,}" stores this value, one below the kInfinite of "*" and "+", so the two forms stay distinct
// in the nodes.
constexpr int kOpenEnded = 2147483646;

// Cyrillic letters of the r modifier.
constexpr char32_t kCyrSmallA = 0x430, kCyrSmallYa = 0x44F, kCyrSmallYo = 0x451;
// The capital Ya at 0x42F directly precedes the small a at 0x430, but both forms of Yo lie outside
// the run, which is why the r modifier has to add them.
constexpr char32_t kCyrCapA = 0x410, kCyrCapYa = 0x42F, kCyrCapYo = 0x401;

// One tree node; which fields count depends on K. Modifiers in force while parsing are copied into
// the node, because an inline group such as "(?i)" can change them further on.
struct TAst {
  enum Kind { Seq, Alt, Group, Lit, Any, Cls, Assert, Back, Rep } K;
  // Seq and Alt have a list here, Group and Rep exactly one entry, and the other kinds none.
  std::vector<std::unique_ptr<TAst>> Kids;
  std::u32string Chars;  // Lit
  bool IgnoreCase = false;
  bool DotAll = false;
  bool WordSpace = false;  // Cls from \w \W \s \S
  bool Caret = false;  // Assert written as "^"
  int Index = 0;  // Cls: class; Group, Back: group number
  TOp AssertOp = TOp::Bol;
  int Min = 0, Max = 0;
  bool Greedy = true;

  explicit TAst(Kind k) : K(k) {}
};
using TAstPtr = std::unique_ptr<TAst>;

struct TCasePair {
  char32_t From, To;
};

// Every character the default inverter changes, in order, so that closing a wide range
// under i costs its cased characters, not its length. Above U+FFFF it changes none.
const std::vector<TCasePair>& DefaultCasePairs() {
  // Built on the first call and shared afterwards. C++ makes the initialisation of a local static
  // thread-safe, which matters when TRegex objects on different threads compile at once.
  static const std::vector<TCasePair> pairs = [] {
    std::vector<TCasePair> t;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
      char32_t v = RegexInvertCaseDefault(c);
      if (v != c) t.push_back({c, v});
    }
    return t;
  }();
  return pairs;
}

// Thrown inside the parser and caught in CompileProgram. Pos is a 1-based byte position; a Code of
// -1 marks a class without usable members.
struct TCompileError {
  int Code;
  int Pos;
};

bool IsHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHexDigit accepts. Setting bit 0x20 folds the case: "F" becomes "f",
// which gives 15.
int HexValue(unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

class TRegexParser {
public:
  TRegexParser(const std::string& Expr, const TCompileOptions& Options, TProgram& Prog)
      : s_(reinterpret_cast<const unsigned char*>(Expr.data())), n_(int(Expr.size())), opt_(Options), prog_(Prog),
        mods_(Options.Modifiers) {}

  TAstPtr ParseAll() {
    TAstPtr r = ParseAlt();
    // ParseAlt consumes each "|" and ParseSeq stops only at the end, "|" or ")", so text left over
    // starts with a ")" that closes no group. For "a)b" p_ is 1 and the reported position 2.
    if (p_ < n_) Fail(s_[p_] == ')' ? 104 : 105);
    return r;
  }

private:
  // Reports the place of the cursor, so callers move p_ back to the offending text before they
  // call it.
  [[noreturn]] void Fail(int Code) { throw TCompileError{Code, p_ + 1}; }
  bool AtEnd() const { return p_ >= n_; }
  // Gives 0 at the end, which cannot be mistaken for text because the expression was cut at its
  // first NUL.
  unsigned char Peek() const { return p_ < n_ ? s_[p_] : 0; }

  void SkipExtended() {
    // Tests the current modifiers on each call, since "(?x)" can switch blanks and comments on or
    // off in mid-expression.
    if (!(mods_ & kModX)) return;
    while (p_ < n_) {
      unsigned char c = s_[p_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++p_;
      } else if (c == '#') {
        while (p_ < n_ && s_[p_] != '\n') ++p_;
      } else {
        break;
      }
    }
  }

  TAstPtr ParseAlt() {
    auto alt = std::make_unique<TAst>(TAst::Alt);
    for (;;) {
      alt->Kids.push_back(ParseSeq());
      if (Peek() == '|' && !AtEnd()) {
        ++p_;
        continue;
      }
      break;
    }
    // A single alternative is returned as its bare Seq. CompileProgram depends on this when it
    // takes a top node other than Alt as one sequence.
    if (alt->Kids.size() == 1) return std::move(alt->Kids[0]);
    return alt;
  }

  TAstPtr ParseSeq() {
    auto seq = std::make_unique<TAst>(TAst::Seq);
    for (;;) {
      SkipExtended();
      // The "|" or ")" stays unread: ParseAlt takes the first and ParseGroup or ParseAll judges
      // the second.
      if (AtEnd() || Peek() == '|' || Peek() == ')') break;
      TAstPtr atom = ParseAtom();
      SkipExtended();
      int min, max;
      const int quantPos = p_;
      bool quant = ReadQuantifier(min, max);
      // A comment or a modifier group yields no atom, so there is nothing a following quantifier
      // could repeat.
      if (!atom) {
        if (quant) {
          p_ = quantPos;
          Fail(115);
        }
        continue;
      }
      if (quant) {
        // "?" may take an operand that matches empty text; the others would repeat it.
        if ((max != 1 || min != 0) && !HasWidth(*atom)) {
          // For example "(a*)*" fails here at the second "*", because the group can match empty
          // text.
          p_ = quantPos;
          Fail(106);
        }
        bool greedy = (mods_ & kModG) != 0;
        // A "?" after a quantifier makes it lazy whatever the g modifier says.
        if (Peek() == '?' && !AtEnd()) {
          ++p_;
          greedy = false;
        }
        SkipExtended();
        int m2, x2;
        // A second quantifier is read only to detect it, as in "a**"; the cursor returns to its
        // start so that the error points there.
        int save = p_;
        if (ReadQuantifier(m2, x2)) {
          p_ = save;
          Fail(107);
        }
        auto rep = std::make_unique<TAst>(TAst::Rep);
        rep->Min = min;
        rep->Max = max;
        rep->Greedy = greedy;
        rep->Kids.push_back(std::move(atom));
        seq->Kids.push_back(std::move(rep));
      } else {
        // Runs of plain characters become one literal.
        if (atom->K == TAst::Lit && !seq->Kids.empty()) {
          TAst& last = *seq->Kids.back();
          // Merging happens only after the quantifier check, so in "ab*" the star applies to "b"
          // alone. A literal has a single IgnoreCase flag, so "a(?i)b" remains two literals.
          if (last.K == TAst::Lit && last.IgnoreCase == atom->IgnoreCase) {
            last.Chars += atom->Chars;
            continue;
          }
        }
        seq->Kids.push_back(std::move(atom));
      }
    }
    return seq;
  }

  // Reads "*", "+", "?" or a valid "{n}", "{n,}", "{n,m}", "{,m}" at the cursor.
  bool ReadQuantifier(int& Min, int& Max) {
    if (AtEnd()) return false;
    unsigned char c = s_[p_];
    if (c == '*') {
      ++p_;
      Min = 0;
      Max = kInfinite;
      return true;
    }
    if (c == '+') {
      ++p_;
      Min = 1;
      Max = kInfinite;
      return true;
    }
    if (c == '?') {
      ++p_;
      Min = 0;
      Max = 1;
      return true;
    }
    // A false result leaves p_ where it was, and ParseAtom then takes the "{" as an ordinary
    // character, as in "a{x}".
    if (c != '{') return false;
    int q = p_ + 1;
    int d1 = q;
    while (q < n_ && s_[q] >= '0' && s_[q] <= '9') ++q;
    int d1End = q;
    bool comma = false;
    int d2 = q, d2End = q;
    if (q < n_ && s_[q] == ',') {
      comma = true;
      d2 = ++q;
      while (q < n_ && s_[q] >= '0' && s_[q] <= '9') ++q;
      d2End = q;
    }
    if (q >= n_ || s_[q] != '}') return false;
    if (d1End == d1 && d2End == d2) return false;  // "{}" and "{,}" are literal text
    auto number = [&](int from, int to) {
      // Eight digits give at most 99999999, which fits an int, so the loop below cannot overflow.
      if (to - from > 8) {
        p_ = from;
        Fail(122);
      }
      int v = 0;
      for (int i = from; i < to; ++i) v = v * 10 + (s_[i] - '0');
      return v;
    };
    // A missing lower bound counts as 0: "{,5}" gives Min 0 and Max 5.
    Min = d1End > d1 ? number(d1, d1End) : 0;
    if (!comma) {
      Max = Min;
    } else if (d2End > d2) {
      Max = number(d2, d2End);
      if (Min > Max) {
        p_ = d2;
        Fail(124);
      }
    } else {
      Max = kOpenEnded;
    }
    p_ = q + 1;
    return true;
  }

  // Tells whether an element must consume something. A sequence needs one part with width, an
  // alternation needs it in every branch: "(a*b)+" is accepted, while "(a|b*)+" raises 106.
  static bool HasWidth(const TAst& a) {
    switch (a.K) {
      case TAst::Lit:
      case TAst::Any:
      case TAst::Cls:
      case TAst::Back: return true;
      case TAst::Assert: return false;
      case TAst::Group: return HasWidth(*a.Kids[0]);
      case TAst::Rep: return a.Min > 0 && HasWidth(*a.Kids[0]);
      case TAst::Seq:
        for (auto& k : a.Kids)
          if (HasWidth(*k)) return true;
        return false;
      case TAst::Alt:
        for (auto& k : a.Kids)
          if (!HasWidth(*k)) return false;
        return true;
    }
    return false;
  }

  char32_t Invert(char32_t c) const { return opt_.Invert(c); }

  TAstPtr MakeLit(char32_t c) {
    auto a = std::make_unique<TAst>(TAst::Lit);
    a->Chars.push_back(c);
    a->IgnoreCase = (mods_ & kModI) != 0;
    return a;
  }

  TAstPtr MakeAssert(TOp op) {
    auto a = std::make_unique<TAst>(TAst::Assert);
    a->AssertOp = op;
    return a;
  }

  TAstPtr MakeClass(TCharSet set, bool wordSpace) {
    set.Normalize();
    // The input is cut at its first NUL, so a class that holds nothing but NUL, such as "[\x00]",
    // could never match.
    if (set.EmptyButNul()) throw TCompileError{-1, p_ + 1};
    auto a = std::make_unique<TAst>(TAst::Cls);
    // The class index is the position in prog_.Classes, so it must be read before the push.
    a->Index = int(prog_.Classes.size());
    a->WordSpace = wordSpace;
    prog_.Classes.push_back(std::move(set));
    return a;
  }

  static void AddDigits(TCharSet& s) { s.AddRange('0', '9'); }
  static void AddWord(TCharSet& s) {
    s.AddRange('0', '9');
    s.AddRange('a', 'z');
    s.AddRange('A', 'Z');
    s.Add('_');
  }
  // The vertical tab is not a member.
  static void AddSpace(TCharSet& s) {
    s.Add(' ');
    s.Add('\t');
    s.Add('\n');
    s.Add('\r');
    s.Add('\f');
  }

  // "\x" escapes with the cursor after the "x".
  char32_t ReadHex() {
    if (AtEnd()) Fail(111);
    if (s_[p_] == '{') {
      ++p_;
      if (p_ < n_ && s_[p_] == '}') Fail(111);
      unsigned v = 0;
      int start = p_;
      while (p_ < n_ && s_[p_] != '}') {
        if (!IsHexDigit(s_[p_])) Fail(108);
        v = v * 16 + HexValue(s_[p_]);
        // Checked after each digit, so v cannot overflow however long the text is. For "\x{100}" v
        // reaches 256 at the third digit, and the error points at the first one.
        if (v > 0xFF) {
          p_ = start;
          Fail(112);
        }
        ++p_;
      }
      if (AtEnd()) Fail(108);
      ++p_;
      return v;
    }
    unsigned v = 0;
    // Without braces exactly two digits are required; "\x4" followed by anything but a hex digit
    // raises 108.
    for (int i = 0; i < 2; ++i) {
      if (AtEnd() || !IsHexDigit(s_[p_])) Fail(108);
      v = v * 16 + HexValue(s_[p_]);
      ++p_;
    }
    return v;
  }

  // A character escape (cursor on the character after "\"); the escape's character.
  char32_t EscapedChar() {
    unsigned char e = s_[p_];
    switch (e) {
      case 't': ++p_; return 9;
      case 'n': ++p_; return 10;
      case 'r': ++p_; return 13;
      case 'f': ++p_; return 12;
      case 'a': ++p_; return 7;
      case 'e': ++p_; return 27;
      case 'x': ++p_; return ReadHex();
      // Any other escaped character stands for itself, so "\." is a plain dot; a multi-byte
      // character is taken whole.
      default: {
        char32_t cp;
        p_ += DecodeChar(s_, n_, p_, cp);
        return cp;
      }
    }
  }

  TAstPtr ParseAtom() {
    unsigned char c = s_[p_];
    switch (c) {
      case '^': {
        ++p_;
        TAstPtr a = MakeAssert((mods_ & kModM) ? TOp::MBol : TOp::Bol);
        // Bol also comes from "\A"; this flag lets CompileProgram tell the two apart when it sets
        // Anchored.
        a->Caret = true;
        return a;
      }
      case '$': ++p_; return MakeAssert((mods_ & kModM) ? TOp::MEol : TOp::Eol);
      case '.': {
        ++p_;
        auto a = std::make_unique<TAst>(TAst::Any);
        a->DotAll = (mods_ & kModS) != 0;
        return a;
      }
      case '[': ++p_; return ParseClass();
      case '(': ++p_; return ParseGroup();
      case '*':
      case '+':
      // ParseSeq reads a quantifier right after each atom, so one found here has nothing before
      // it.
      case '?': Fail(115);
      case '\\': {
        ++p_;
        if (AtEnd()) Fail(116);
        unsigned char e = s_[p_];
        TCharSet set;
        switch (e) {
          case 'd':
            ++p_;
            AddDigits(set);
            return MakeClass(CaseClosed(set), false);
          case 'D':
            ++p_;
            AddDigits(set);
            // The set is closed under case before it is negated; the other way round, closing
            // could put excluded characters back.
            return MakeClass(Negated(CaseClosed(set)), false);
          case 'w':
            ++p_;
            AddWord(set);
            return MakeClass(CaseClosed(set), true);
          case 'W':
            ++p_;
            AddWord(set);
            return MakeClass(Negated(CaseClosed(set)), true);
          case 's':
            ++p_;
            AddSpace(set);
            return MakeClass(CaseClosed(set), true);
          case 'S':
            ++p_;
            AddSpace(set);
            return MakeClass(Negated(CaseClosed(set)), true);
          case 'b': ++p_; return MakeAssert(TOp::WordB);
          case 'B': ++p_; return MakeAssert(TOp::NotWordB);
          // "\A" and "\Z" ignore the m modifier, unlike "^" and "$".
          case 'A': ++p_; return MakeAssert(TOp::Bol);
          case 'Z': ++p_; return MakeAssert(TOp::Eol);
          default: break;
        }
        // Only one digit is read: "\12" is a reference to group 1 followed by the character "2".
        if (e >= '1' && e <= '9') {
          ++p_;
          auto a = std::make_unique<TAst>(TAst::Back);
          a->Index = e - '0';
          a->IgnoreCase = (mods_ & kModI) != 0;
          return a;
        }
        return MakeLit(EscapedChar());
      }
      default: {
        char32_t cp;
        p_ += DecodeChar(s_, n_, p_, cp);
        return MakeLit(cp);
      }
    }
  }

  static TCharSet Negated(TCharSet set) {
    set.Normalize();
    set.Negate();
    return set;
  }

  // The set with every member's case-inverted form under i.
  TCharSet CaseClosed(TCharSet set) const {
    // Without i the set is returned as it came, possibly not normalised; MakeClass and Negated do
    // that themselves.
    if (!(mods_ & kModI)) return set;
    set.Normalize();
    TCharSet out = set;
    // Reads set and writes to out, so a character added by inversion is not inverted again.
    for (int c = 0; c < 256; ++c)
      if (set.Low[c]) out.Add(Invert(char32_t(c)));
    std::vector<char32_t> extra;
    if (opt_.Invert == RegexInvertCaseDefault) {
      const std::vector<TCasePair>& pairs = DefaultCasePairs();
      for (auto [lo, hi] : set.High) {
        // The pairs are ordered by From, so the walk starts at the first cased character not below
        // lo and ends after hi.
        auto it =
            std::lower_bound(pairs.begin(), pairs.end(), lo, [](const TCasePair& p, char32_t v) { return p.From < v; });
        for (; it != pairs.end() && it->From <= hi; ++it) extra.push_back(it->To);
      }
    } else {
      for (auto [lo, hi] : set.High)
        for (char32_t c = lo;; ++c) {
          // A custom inverter has no table, so it is called for each character, and a wide range
          // costs its full length.
          char32_t v = Invert(c);
          if (v != c) extra.push_back(v);
          if (c == hi) break;
        }
    }
    for (char32_t v : extra) out.Add(v);
    out.Normalize();
    return out;
  }

  void AddClassRange(TCharSet& set, char32_t lo, char32_t hi, int hiPos) {
    bool russian = (mods_ & kModR) != 0;
    // From small a to capital Ya is a backward range, 0x430 to 0x42F, and would fail below. Under
    // r it means both alphabets, which form one run from 0x410 to 0x44F, plus both forms of Yo.
    if (russian && lo == kCyrSmallA && hi == kCyrCapYa) {
      set.AddRange(kCyrCapA, kCyrSmallYa);
      set.Add(kCyrSmallYo);
      set.Add(kCyrCapYo);
      return;
    }
    if (hi < lo) {
      // The error points at the upper end of the range, for example at the "a" in "[z-a]".
      p_ = hiPos;
      Fail(109);
    }
    set.AddRange(lo, hi);
    if (russian && lo == kCyrSmallA && hi == kCyrSmallYa) set.Add(kCyrSmallYo);
    if (russian && lo == kCyrCapA && hi == kCyrCapYa) set.Add(kCyrCapYo);
  }

  // Keeps a "-" before such an escape from forming a range: "[a-\d]" holds "a", "-" and the
  // digits.
  bool ClassEscapeFollows(int q) const {
    if (q + 1 >= n_ || s_[q] != '\\') return false;
    unsigned char e = s_[q + 1];
    return e == 'd' || e == 'D' || e == 's' || e == 'S' || e == 'w' || e == 'W';
  }

  // One character of a class at the cursor ("\" escapes included).
  char32_t ClassChar() {
    // Goes straight to EscapedChar, so the assertions and back-references of ParseAtom do not
    // exist inside a class: "\b" is the letter "b" here.
    if (s_[p_] == '\\') {
      ++p_;
      if (AtEnd()) Fail(110);
      return EscapedChar();
    }
    char32_t cp;
    p_ += DecodeChar(s_, n_, p_, cp);
    return cp;
  }

  TAstPtr ParseClass() {
    TCharSet set;
    bool negate = false;
    if (Peek() == '^' && !AtEnd()) {
      negate = true;
      ++p_;
    }
    bool first = true;
    for (;;) {
      if (AtEnd()) Fail(113);
      unsigned char c = s_[p_];
      // A "]" in first place is a member, so "[]a]" and "[^]a]" both hold "]" and "a".
      if (c == ']' && !first) {
        ++p_;
        break;
      }
      first = false;
      if (c == '\\') {
        if (p_ + 1 >= n_) {
          ++p_;
          Fail(110);
        }
        unsigned char e = s_[p_ + 1];
        if (e == 'd' || e == 's' || e == 'w') {
          p_ += 2;
          if (e == 'd') AddDigits(set);
          else if (e == 's') AddSpace(set);
          else AddWord(set);
          continue;
        }
      }
      char32_t lo = ClassChar();
      // A "-" directly before the closing "]" is a plain character too, as in "[a-]".
      if (p_ + 1 < n_ && s_[p_] == '-' && s_[p_ + 1] != ']' && !ClassEscapeFollows(p_ + 1)) {
        ++p_;
        const int hiPos = p_;
        char32_t hi = ClassChar();
        AddClassRange(set, lo, hi, hiPos);
      } else {
        set.Add(lo);
      }
    }
    // Closing comes before negation, so "[^a]" under i excludes both "a" and "A".
    set = CaseClosed(set);
    set.Normalize();
    if (negate) set.Negate();
    return MakeClass(set, false);
  }

  TAstPtr ParseGroup() {
    if (Peek() == '?' && !AtEnd()) {
      ++p_;
      if (Peek() == '#' && !AtEnd()) {
        while (p_ < n_ && s_[p_] != ')') ++p_;
        if (AtEnd()) Fail(125);
        ++p_;
        // The comment ends at the first ")", whatever precedes it, and adds nothing to the tree.
        return nullptr;
      }
      bool off = false;
      unsigned mods = mods_;
      for (;;) {
        if (AtEnd()) Fail(127);
        unsigned char c = s_[p_];
        if (c == ')') {
          ++p_;
          break;
        }
        // Only the first "-" switches to clearing; a second one falls into the switch below and
        // raises 127.
        if (c == '-' && !off) {
          off = true;
          ++p_;
          continue;
        }
        unsigned bit = 0;
        // Setting bit 0x20 accepts the letters in either case. Any other character, such as the
        // ":" in "(?:a)", is refused, so a group that holds a pattern always captures.
        switch (c | 0x20) {
          case 'i': bit = kModI; break;
          case 'r': bit = kModR; break;
          case 's': bit = kModS; break;
          case 'g': bit = kModG; break;
          case 'm': bit = kModM; break;
          case 'x': bit = kModX; break;
          default: Fail(127);
        }
        mods = off ? (mods & ~bit) : (mods | bit);
        ++p_;
      }
      // Applied only when the whole list was valid. The change lasts to the end of the enclosing
      // group, where the saved modifiers return.
      mods_ = mods;
      return nullptr;
    }
    if (groups_ >= kMaxGroups) {
      --p_;  // at the "(" that opens one group too many
      Fail(102);
    }
    // The number is taken before the body is parsed, so groups count by their opening parenthesis:
    // in "((a)b)" the outer one is 1 and the inner one 2.
    int number = ++groups_;
    unsigned saved = mods_;
    TAstPtr body = ParseAlt();
    // In "(a(?i)b)c" this ends the case-insensitive part, so only "b" ignores case.
    mods_ = saved;
    if (AtEnd() || s_[p_] != ')') Fail(103);
    ++p_;
    auto g = std::make_unique<TAst>(TAst::Group);
    g->Index = number;
    g->Kids.push_back(std::move(body));
    return g;
  }

  const unsigned char* s_;
  int n_;
  int p_ = 0;
  const TCompileOptions& opt_;
  TProgram& prog_;
  unsigned mods_;
  int groups_ = 0;
};

// First characters: the set of characters a match of A can consume first; true when A
// can also match without consuming.
bool FirstSetOf(const TAst& a, const TProgram& prog, char32_t (*invert)(char32_t), TCharSet& out) {
  switch (a.K) {
    case TAst::Lit:
      out.Add(a.Chars[0]);
      if (a.IgnoreCase) out.Add(invert(a.Chars[0]));
      return false;
    case TAst::Any: out.All = true; return false;
    case TAst::Cls: out.AddSet(prog.Classes[a.Index]); return false;
    case TAst::Assert: return true;
    // The text of a back-reference is unknown at compile time and may be empty, so it permits any
    // first character and also lets the elements after it contribute.
    case TAst::Back: out.All = true; return true;
    case TAst::Group: return FirstSetOf(*a.Kids[0], prog, invert, out);
    // FirstSetOf must run even when Min is 0, because it fills out; for "a*b" the set becomes "a"
    // and "b".
    case TAst::Rep: return FirstSetOf(*a.Kids[0], prog, invert, out) || a.Min == 0;
    case TAst::Seq:
      for (auto& k : a.Kids)
        if (!FirstSetOf(*k, prog, invert, out)) return false;
      return true;
    case TAst::Alt: {
      bool nullable = false;
      for (auto& k : a.Kids)
        if (FirstSetOf(*k, prog, invert, out)) nullable = true;
      return nullable;
    }
  }
  return true;
}

// Appends nodes and refers to them by index, since a reference into prog_.Nodes would not survive
// the vector growing.
class TEmitter {
public:
  TEmitter(TProgram& Prog) : prog_(Prog) {}

  int Add(TNode n) {
    prog_.Nodes.push_back(n);
    return int(prog_.Nodes.size()) - 1;
  }

  int AddLiteral(const TAst& a, char32_t (*invert)(char32_t)) {
    TLiteral lit;
    lit.Chars = a.Chars;
    for (char32_t c : a.Chars) {
      AppendChar(lit.Bytes, c);
      // Inverted runs parallel to Chars, one entry per character, and is filled whether or not the
      // literal ignores case.
      lit.Inverted.push_back(invert(c));
      if (c >= kMalformedBase + 0x80 && c <= kMalformedBase + 0xFF) lit.Malformed = true;
    }
    prog_.Literals.push_back(std::move(lit));
    return int(prog_.Literals.size()) - 1;
  }

  // A node for a single-character element, not linked.
  int Single(const TAst& a, char32_t (*invert)(char32_t)) {
    TNode n;
    switch (a.K) {
      case TAst::Lit:
        n.Op = TOp::Literal;
        n.IgnoreCase = a.IgnoreCase;
        n.Arg = AddLiteral(a, invert);
        break;
      case TAst::Any:
        n.Op = TOp::Any;
        n.DotAll = a.DotAll;
        break;
      default:
        n.Op = TOp::Class;
        n.Arg = a.Index;
        break;
    }
    return Add(n);
  }

  // Returns the index of the node where matching of this element starts; next is the node to go on
  // with after it. depth counts the loops around the element.
  int Emit(const TAst& a, int next, int depth, char32_t (*invert)(char32_t)) {
    switch (a.K) {
      case TAst::Seq:
        // Emitted from last to first, so each element gets the start of the one after it. An empty
        // sequence adds no node and returns next itself.
        for (auto it = a.Kids.rbegin(); it != a.Kids.rend(); ++it) next = Emit(**it, next, depth, invert);
        return next;
      case TAst::Alt: {
        std::vector<int> alts;
        // All the branches continue at the same next node, which is where they join again.
        for (auto& k : a.Kids) alts.push_back(Emit(*k, next, depth, invert));
        TNode n;
        n.Op = TOp::Branch;
        // Read after the branches were emitted, because nested alternations have added their own
        // entries by then.
        n.Arg = int(prog_.Alternatives.size());
        prog_.Alternatives.push_back(std::move(alts));
        return Add(n);
      }
      case TAst::Group: {
        TNode close;
        close.Op = TOp::Close;
        close.Arg = a.Index;
        close.Next = next;
        // The chain runs Open, body, Close, next; Close is added first because the body has to
        // link to it.
        int c = Add(close);
        int body = Emit(*a.Kids[0], c, depth, invert);
        TNode open;
        open.Op = TOp::Open;
        open.Arg = a.Index;
        open.Next = body;
        return Add(open);
      }
      case TAst::Lit:
      case TAst::Any:
      case TAst::Cls: {
        int n = Single(a, invert);
        prog_.Nodes[n].Next = next;
        return n;
      }
      case TAst::Assert: {
        TNode n;
        n.Op = a.AssertOp;
        n.Next = next;
        return Add(n);
      }
      case TAst::Back: {
        TNode n;
        n.Op = TOp::BackRef;
        n.Arg = a.Index;
        n.IgnoreCase = a.IgnoreCase;
        n.Next = next;
        return Add(n);
      }
      case TAst::Rep: {
        const TAst& k = *a.Kids[0];
        bool simple = k.K == TAst::Any || k.K == TAst::Cls || (k.K == TAst::Lit && k.Chars.size() == 1);
        if (simple) {
          // The operand keeps its default Next; the Repeat node carries the link to what follows.
          int operand = Single(k, invert);
          TNode n;
          n.Op = TOp::Repeat;
          n.Arg = operand;
          n.Min = a.Min;
          n.Max = a.Max;
          n.Greedy = a.Greedy;
          n.Next = next;
          // \w, \W, \s, \S repeat as loops of their own when it comes to nesting.
          n.CheckDepth = k.K == TAst::Cls && k.WordSpace;
          n.Depth = depth + 1;
          return Add(n);
        }
        // A repeated back-reference runs as a loop but is no nesting level.
        bool counts = k.K != TAst::Back;
        TNode entry;
        entry.Op = TOp::LoopEntry;
        // Numbers the loops from 0 in the order they are emitted, giving each one its own index.
        entry.Arg = prog_.LoopCount++;
        entry.Min = a.Min;
        entry.Max = a.Max;
        entry.Greedy = a.Greedy;
        entry.Next = next;
        entry.CheckDepth = counts;
        // In "(a+b)*" the outer loop gets depth 1 and the "a+" inside it depth 2.
        entry.Depth = counts ? depth + 1 : depth;
        int e = Add(entry);
        TNode end;
        end.Op = TOp::LoopEnd;
        end.Arg = e;
        int en = Add(end);
        int body = Emit(k, en, entry.Depth, invert);
        // Entry and body refer to each other: LoopEnd needs the index of the entry and the body
        // needs that of LoopEnd, so the entry is completed last.
        prog_.Nodes[e].Body = body;
        return e;
      }
    }
    return next;
  }

private:
  TProgram& prog_;
};

}  // namespace

std::unique_ptr<TProgram> CompileProgram(const std::string& Expression, const TCompileOptions& Options, int& Code,
                                         int& Pos) {
  auto prog = std::make_unique<TProgram>();
  TAstPtr root;
  try {
    TRegexParser parser(Expression, Options, *prog);
    root = parser.ParseAll();
  } catch (const TCompileError& e) {
    // Code and Pos are written only on failure; the half-filled program with its classes is
    // discarded.
    Code = e.Code;
    Pos = e.Pos;
    return nullptr;
  }
  TEmitter emitter(*prog);
  TNode end;
  end.Op = TOp::End;
  // The End node comes first because the last element of the expression has to link to it.
  int endNode = emitter.Add(end);
  prog->Start = emitter.Emit(*root, endNode, 0, Options.Invert);

  for (const std::vector<int>& alts : prog->Alternatives) {
    std::vector<int> bytes;
    for (int node : alts) {
      while (prog->Nodes[std::size_t(node)].Op == TOp::Open) node = prog->Nodes[std::size_t(node)].Next;
      const TNode& n = prog->Nodes[std::size_t(node)];
      // -1 means that the branch has no single known first byte. "foo|(bar)|[x]" gives the bytes
      // of "f" and "b", then -1; a literal that ignores case also gives -1, since it can start in
      // two ways.
      int b = -1;
      if (n.Op == TOp::Literal && !n.IgnoreCase && !prog->Literals[std::size_t(n.Arg)].Malformed)
        b = static_cast<unsigned char>(prog->Literals[std::size_t(n.Arg)].Bytes[0]);
      bytes.push_back(b);
    }
    prog->AlternativeFirstBytes.push_back(std::move(bytes));
  }

  // Search hints from the top-level sequence when there is a single alternative.
  FirstSetOf(*root, *prog, Options.Invert, prog->FirstChars);
  // The sets were only appended to one another, and Contains needs ordered ranges.
  prog->FirstChars.Normalize();
  const TAst& top = *root;
  if (top.K != TAst::Alt) {
    const TAst* first = nullptr;
    if (top.K == TAst::Seq) {
      if (!top.Kids.empty()) first = top.Kids[0].get();
    } else {
      first = &top;
    }
    if (first) {
      // "\A" tests the same but only a written single-line "^" anchors the search.
      prog->Anchored = first->K == TAst::Assert && first->AssertOp == TOp::Bol && first->Caret;
      // A well-formed character's first byte only ever starts a character; a malformed
      // byte may also sit inside one, so it gives no hint.
      const char32_t c0 = first->K == TAst::Lit ? first->Chars[0] : 0;
      const bool malformed = c0 >= kMalformedBase + 0x80 && c0 <= kMalformedBase + 0xFF;
      if (first->K == TAst::Lit && !first->IgnoreCase && !malformed) {
        std::string b;
        AppendChar(b, c0);
        prog->FirstByte = static_cast<unsigned char>(b[0]);
      }
      // Every match must contain each literal of the top-level sequence, so the longest one is
      // kept as Required. On equal length the later one wins: "a*foo\d+bar" keeps "bar".
      if (first->K == TAst::Rep && top.K == TAst::Seq) {
        const TAst* best = nullptr;
        for (auto& k : top.Kids)
          if (k->K == TAst::Lit && !k->IgnoreCase && (!best || k->Chars.size() >= best->Chars.size())) best = k.get();
        if (best)
          for (char32_t c : best->Chars) AppendChar(prog->Required, c);
      }
    }
  }
  return prog;
}

}  // namespace regex_internal
