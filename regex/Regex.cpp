// TRegex's compile and match steps, its modifiers and the one-shot match and replace helpers; the
// node program itself is in the internal units.
#include "regex/Regex.h"

#include "regex/Regex_Internal.h"
#include "tags/Unicode.h"

using namespace regex_internal;

namespace {

// Keeps the expression, input, modifiers and match table of a TRegex and delays compilation until
// a match or a template needs it. A change to the expression, a modifier, the separator pair or
// the inverter drops the program, and EnsureProgram builds it again through CompileProgram. Exec
// stores the input and searches from its start, ExecNext continues from the table the last match
// left, and GetMatch, ExpandTemplate and ReplaceMatches read that same table. The table holds
// 0-based byte offsets into input_ with the end exclusive, while public positions count from 1.
constexpr unsigned kRegexDefaultModifiers = 2 | 4 | 8;  // r, s, g

// Decodes a short text into its characters.
std::u32string RegexCharsOf(std::string_view Text) {
  std::u32string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(Text.data());
  int n = int(Text.size());
  for (int p = 0; p < n;) {
    char32_t cp;
    p += DecodeChar(s, n, p, cp);
    out.push_back(cp);
  }
  return out;
}

// Expression and input both pass through here, so neither ever holds a NUL and Peek in the parser
// can return 0 for the end.
std::string RegexUpToNul(std::string_view Text) {
  std::size_t z = Text.find('\0');
  return std::string(z == std::string_view::npos ? Text : Text.substr(0, z));
}

}  // namespace

// Upper case is tried first, so "a" gives "A"; "A" is its own upper case and so falls through to
// "a". Values above U+FFFF and surrogates come back unchanged, because the mapping calls take one
// UTF-16 unit.
char32_t RegexInvertCaseDefault(char32_t C) {
  if (C > 0xFFFF || (C >= 0xD800 && C <= 0xDFFF)) return C;
  char16_t u = UnicodeToUpperChar(char16_t(C));
  if (u != C) return u;
  return UnicodeToLowerChar(char16_t(C));
}

// The offset arrays have no initialisers, so they must be cleared here before a getter reads them.
TRegex::TRegex()
    : modifiers_(kRegexDefaultModifiers), pair_{'\r', '\n'}, hasPair_(true), invert_(RegexInvertCaseDefault) {
  ClearMatches();
}

// Defined here because unique_ptr needs the complete TProgram to delete it, and Regex.h only
// declares that type.
TRegex::~TRegex() = default;

// Modifiers and inverted characters are baked into the nodes, so a setter that changes them has to
// come through here.
void TRegex::DropProgram() { program_.reset(); }

// An offset of -1 marks a group that has no match.
void TRegex::ClearMatches() {
  for (int i = 0; i < NSUBEXP; ++i) startp_[i] = endp_[i] = -1;
}

// Codes below 1000 concern the expression and get the position in their text; codes from 1000 up
// get the bare message.
void TRegex::RaiseError(int Code, int Pos) {
  lastError_ = Code;
  std::string message = ErrorText(Code);
  if (Code < 1000) message += " (pos " + std::to_string(Pos) + ")";
  throw ERegex(message, Code, Pos);
}

// The copy is taken before expression_ changes, so Value may point into this object's own
// Expression(). Setting the same text again keeps a compiled program.
void TRegex::SetExpression(std::string_view Value) {
  std::string copy = RegexUpToNul(Value);
  if (copy != expression_ || !program_) {
    expression_ = std::move(copy);
    DropProgram();
  }
}

// Index 1 gives 1, index 4 gives 8 and index 6 gives 32. These bits must agree with kModI to kModX
// in Regex_Compile.cpp; 0 means the index is out of range.
static unsigned RegexModifierBit(int Index) { return Index >= 1 && Index <= 6 ? 1u << (Index - 1) : 0; }

void TRegex::SetModifier(int Index, bool Value) {
  unsigned bit = RegexModifierBit(Index);
  if (!bit) RaiseError(1013);
  unsigned next = Value ? (modifiers_ | bit) : (modifiers_ & ~bit);
  if (next != modifiers_) {
    modifiers_ = next;
    DropProgram();
  }
}

// An index out of range has bit 0 and so reads as false, where SetModifier raises an error.
bool TRegex::GetModifier(int Index) const { return (modifiers_ & RegexModifierBit(Index)) != 0; }

void TRegex::SetLinePairedSeparator(std::string_view Value) {
  std::u32string chars = RegexCharsOf(Value);
  if (chars.empty()) {
    if (hasPair_) {
      hasPair_ = false;
      DropProgram();
    }
    return;
  }
  // The check comes before any assignment, so a rejected value leaves the old pair in force. It
  // counts characters, not bytes.
  if (chars.size() != 2 || chars[0] == chars[1]) RaiseError(128);
  if (!hasPair_ || chars[0] != pair_[0] || chars[1] != pair_[1]) {
    pair_[0] = chars[0];
    pair_[1] = chars[1];
    hasPair_ = true;
    DropProgram();
  }
}

std::string TRegex::LinePairedSeparator() const {
  std::string out;
  if (hasPair_) {
    AppendChar(out, pair_[0]);
    AppendChar(out, pair_[1]);
  }
  return out;
}

// invert_ is never null, so it can be called unchecked, and CaseClosed can recognise the default
// by comparing pointers.
void TRegex::SetInvertCase(TRegexInvertCase Value) {
  invert_ = Value ? Value : RegexInvertCaseDefault;
  DropProgram();
}

void TRegex::Compile() {
  if (expression_.empty()) RaiseError(1003);
  int code = 0, pos = 0;
  TCompileOptions options{modifiers_, invert_};
  // On failure program_ becomes null, so the next match compiles again and reports the error
  // again.
  program_ = CompileProgram(expression_, options, code, pos);
  if (!program_) {
    // A negative code comes from MakeClass for a class with no usable member. It has no entry in
    // the message table, so it is raised here with number 0.
    if (code < 0) throw ERegex("TRegex.ParseAtom(subroutine EmitRangeC): empty range", 0, pos);
    RaiseError(code, pos);
  }
}

void TRegex::EnsureProgram() {
  if (!program_) Compile();
}

void TRegex::SetInputString(std::string_view Value) {
  // The old offsets refer to the old input_, so they are cleared before it is replaced.
  ClearMatches();
  input_ = RegexUpToNul(Value);
  // Tells an empty input that was set from no input at all.
  hasInput_ = true;
}

bool TRegex::Exec(std::string_view Input) {
  SetInputString(Input);
  return ExecPos(1);
}

bool TRegex::ExecNext() {
  if (startp_[0] < 0 || endp_[0] < 0) RaiseError(1007);
  int next = endp_[0];
  if (startp_[0] == endp_[0]) {
    // Step one whole character past an empty match.
    int n = int(input_.size());
    if (next < n) {
      char32_t cp;
      next += DecodeChar(reinterpret_cast<const unsigned char*>(input_.data()), n, next, cp);
    } else {
      // At the end of the input there is no character to decode; without this step the same empty
      // match would be asked for again.
      ++next;
    }
  }
  // next is a 0-based offset and ExecPos counts from 1.
  return ExecPos(next + 1);
}

std::string TRegex::GetMatch(int N) const {
  if (N < 0 || N >= NSUBEXP || !hasInput_ || startp_[N] < 0 || endp_[N] < startp_[N]) return std::string();
  return input_.substr(std::size_t(startp_[N]), std::size_t(endp_[N] - startp_[N]));
}

// Uses the same test as GetMatch, so the three getters agree on which groups took part; a stored
// start of 3 is returned as 4.
int TRegex::MatchStart(int N) const {
  if (N < 0 || N >= NSUBEXP || !hasInput_ || startp_[N] < 0 || endp_[N] < startp_[N]) return -1;
  return startp_[N] + 1;
}

// A group that matched empty text gives 0, which tells it from the -1 of a group that took no
// part.
int TRegex::MatchLength(int N) const {
  if (N < 0 || N >= NSUBEXP || !hasInput_ || startp_[N] < 0 || endp_[N] < startp_[N]) return -1;
  return endp_[N] - startp_[N];
}

std::string TRegex::ExpandTemplate(std::string_view Template) {
  EnsureProgram();
  if (!hasInput_) RaiseError(1005);
  std::string out;
  const std::size_t n = Template.size();
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto group = [&](std::size_t from, std::size_t to) {
    int g = 0;
    // Stops once g reaches NSUBEXP, so a long number cannot overflow: "$99999" stops at 99, for
    // which GetMatch gives "".
    for (std::size_t k = from; k < to && g < NSUBEXP; ++k) g = g * 10 + (Template[k] - '0');
    out += GetMatch(g);
  };
  for (std::size_t i = 0; i < n;) {
    char c = Template[i];
    if (c == '\\' && i + 1 < n) {
      const unsigned char* s = reinterpret_cast<const unsigned char*>(Template.data());
      char32_t cp;
      // The escaped character is copied whole, however many bytes it has, so "\$" gives a plain
      // "$".
      int len = DecodeChar(s, int(n), int(i + 1), cp);
      out.append(Template.substr(i + 1, std::size_t(len)));
      i += 1 + std::size_t(len);
      continue;
    }
    if (c == '$' && i + 1 < n) {
      char d = Template[i + 1];
      if (isDigit(d)) {
        // All the digits that follow belong to the number: "$12" is group 12, while "${1}2" is
        // group 1 followed by "2".
        std::size_t j = i + 1;
        while (j < n && isDigit(Template[j])) ++j;
        group(i + 1, j);
        i = j;
        continue;
      }
      if (d == '&') {
        out += GetMatch(0);
        i += 2;
        continue;
      }
      if (d == '{') {
        std::size_t j = i + 2;
        if (j + 1 < n && Template[j] == '&' && Template[j + 1] == '}') {
          out += GetMatch(0);
          i = j + 2;
          continue;
        }
        while (j < n && isDigit(Template[j])) ++j;
        // Without a digit and a closing brace this is no reference; the "$" is then copied as it
        // stands and the scan goes on at "{".
        if (j > i + 2 && j < n && Template[j] == '}') {
          group(i + 2, j);
          i = j + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string TRegex::ReplaceMatches(std::string_view Input, std::string_view Replacement, bool UseTemplates) {
  std::string result;
  std::size_t copyPos = 0;
  if (Exec(Input)) {
    do {
      // Copies from input_, not Input, because the offsets belong to the copy cut at the first
      // NUL. With "\d+" and "#" on "a1b22", the first round appends "a#" and sets copyPos to 2,
      // the second appends "b#" and sets it to 5.
      result.append(input_, copyPos, std::size_t(startp_[0]) - copyPos);
      // The template has to be expanded before ExecNext overwrites the match table.
      result += UseTemplates ? ExpandTemplate(Replacement) : std::string(Replacement);
      copyPos = std::size_t(endp_[0]);
    } while (ExecNext());
  }
  result.append(input_, copyPos, std::string::npos);
  return result;
}

// Codes 103 and 104 share one text, so only ErrorNumber tells a missing ")" from one too many.
std::string TRegex::ErrorText(int Code) {
  switch (Code) {
    case 0: return "No errors";
    case 100: return "TRegex(comp): Null Argument";
    case 102: return "TRegex(comp): ParseReg Too Many ()";
    case 103: return "TRegex(comp): ParseReg Unmatched ()";
    case 104: return "TRegex(comp): ParseReg Unmatched ()";
    case 105: return "TRegex(comp): ParseReg Junk On End";
    case 106: return "TRegex(comp): *+ Operand Could Be Empty";
    case 107: return "TRegex(comp): Nested *?+";
    case 108: return "TRegex(comp): Bad Hex Digit";
    case 109: return "TRegex(comp): Invalid [] Range";
    case 110: return "TRegex(comp): Parse Atom Trailing \\";
    case 111: return "TRegex(comp): No Hex Code After \\x";
    case 112: return "TRegex(comp): Hex Code After \\x Is Too Big";
    case 113: return "TRegex(comp): Unmatched []";
    case 114: return "TRegex(comp): Internal Urp";
    case 115: return "TRegex(comp): ?+*{ Follows Nothing";
    case 116: return "TRegex(comp): Trailing \\";
    case 119: return "TRegex(comp): RarseAtom Internal Disaster";
    case 122: return "TRegex(comp): BRACES Argument Too Big";
    case 124: return "TRegex(comp): BRACE Min Param Greater then Max";
    case 125: return "TRegex(comp): Unclosed (?#Comment)";
    case 127: return "TRegex(comp): Urecognized Modifier";
    case 128: return "TRegex(comp): LinePairedSeparator must countain two different chars or no chars at all";
    case 1000: return "TRegex(exec): RegRepeat Called Inappropriately";
    case 1001: return "TRegex(exec): MatchPrim Memory Corruption";
    case 1002: return "TRegex(exec): MatchPrim Corrupted Pointers";
    case 1003: return "TRegex(exec): Not Assigned Expression Property";
    case 1004: return "TRegex(exec): Corrupted Program";
    case 1005: return "TRegex(exec): No Inpit String Specified";
    case 1006: return "TRegex(exec): Offset Must Be Greater Then 0";
    case 1007: return "TRegex(exec): ExecNext Without Exec[Pos]";
    case 1014: return "TRegex(exec): Loop Stack Exceeded";
    case 1015: return "TRegex(exec): Loop Without LoopEntry !";
    case 1016: return "TRegex(exec): Match Too Complex";
    default: return "Unknown error";
  }
}

// The expression is compiled anew on every call; a caller that tests many inputs can keep a TRegex
// instead.
bool RegexMatches(std::string_view Expression, std::string_view Input) {
  TRegex r;
  r.SetExpression(Expression);
  return r.Exec(Input);
}

void RegexReplaceAll(std::string_view Expression, std::string_view Input, std::string_view Replacement,
                     std::string& Result, bool UseTemplates) {
  TRegex r;
  r.SetExpression(Expression);
  // Result is assigned only after the whole replacement succeeded, so an ERegex leaves it as it
  // was.
  Result = r.ReplaceMatches(Input, Replacement, UseTemplates);
}
