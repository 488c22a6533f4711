// TRegex against independent engines: random expressions from the part of the dialect
// that Python's re reads the same way, and pcre2test for inline modifiers and escapes
// Python lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "regex/Regex.h"
#include "tests/support/TestSupport.h"

namespace {

// Compares TRegex with two independent engines. ExprGenerator builds each random expression and
// replacement template in two spellings at once; the first test sends the Python spelling to an
// oracle script and compares each output line with the string OurAnswer builds for the same row.
// The second test feeds a fixed table to pcre2test and rebuilds its answer blocks from TRegex's
// match table. Both comparisons are of plain text, so the formats must agree to the byte, and
// answers are paired with cases by their order alone.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, so that the byte 0xC3 splits into 12 and 3, "c3"; a negative char would index before
  // the digits.
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Builds an expression twice, in this engine's spelling and in Python's, from the
// dialect both read alike, never one that can match empty text.
class ExprGenerator {
public:
  // The one generator feeds expressions, subjects and templates alike, so an added or moved draw
  // changes the cases after it.
  explicit ExprGenerator(unsigned seed) : rng_(seed) {}

  struct Expr {
    // The same text except in two places: "$" without m becomes "\Z" for Python, and "(?:)" parts
    // a back reference from a digit.
    std::string Ours, Py;
    std::string Flags;  // i, m, x
  };

  // Draws the flags first, because Blank, Atom and Class consult them while building, then starts
  // over until an expression passes the check below. nullable_ is not cleared between attempts:
  // Atom reads it only at numbers listed in groups_, and each of those is written before it is
  // listed.
  Expr Make() {
    for (;;) {
      ci_ = Chance(25);
      multi_ = Chance(25);
      ext_ = Chance(20);
      groups_.clear();
      open_ = 0;
      Piece top = Alternation(0);
      // Python finds an empty match where TRegex reports none, as with "a*" on "b", so expressions
      // that may match nothing are dropped. The limit of 120 counts bytes.
      if (top.Nullable || top.Ours.size() > 120) continue;
      Expr e;
      e.Ours = top.Ours;
      e.Py = top.Py;
      if (ci_) e.Flags += 'i';
      if (multi_) e.Flags += 'm';
      if (ext_) e.Flags += 'x';
      return e;
    }
  }

  std::string Subject() {
    // Whole UTF-8 characters, so a subject is never malformed; "a" stands twice and comes up twice
    // as often.
    static const char* const alphabet[] = {"a", "b", "c",  "a",        "b",        "1", "2",
                                           "0", " ", "\n", "\xC3\xA9", "\xD0\xB6", ".", "-"};
    std::string s;
    int n = Int(0, 16);
    for (int i = 0; i < n; ++i) s += alphabet[Int(0, int(std::size(alphabet)) - 1)];
    return s;
  }

  // Takes group numbers from open_, which Make leaves at the group count of its last expression:
  // with two groups g is 0, 1 or 2, and 0 is the whole match. Hence it must run after Make and
  // before the next one.
  std::string Template(std::string& py) {
    std::string ours;
    py.clear();
    int n = Int(0, 3);
    for (int i = 0; i < n; ++i) {
      if (Chance(50)) {
        int g = Int(0, std::min(3, open_));
        // Both spellings; what follows a bare "$n" is never a digit.
        ours += Chance(50) ? "$" + std::to_string(g) : "${" + std::to_string(g) + "}";
        py += "\\g<" + std::to_string(g) + ">";
      } else {
        const char* lit[] = {"X", "y", "-", "\xC3\xA9"};
        std::string l = lit[Int(0, 3)];
        ours += l;
        py += l;
      }
    }
    return ours;
  }

private:
  struct Piece {
    std::string Ours, Py;
    // True if the piece may match empty text; it limits the quantifiers allowed on it and, at the
    // top, rejects the expression.
    bool Nullable = false;
    // False for assertions and comments, on which TRegex rejects a quantifier, as in "^*".
    bool Quantifiable = true;
    // Set only while the text ends in a bare "\n" reference, whose number a following digit would
    // extend in Python.
    bool EndsWithBackRef = false;
  };

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Int(1, 100) <= percent; }

  // Text that x mode skips. Sequence puts it before a whole piece, so it never comes between an
  // atom and its quantifier. The "# note" form brings its own line feed, without which it would
  // swallow the rest of the expression.
  std::string Blank() {
    if (!ext_ || !Chance(30)) return "";
    const char* blanks[] = {" ", "\t", "\n", "  # note\n"};
    return blanks[Int(0, 3)];
  }

  Piece Alternation(int depth) {
    Piece out = Sequence(depth);
    int more = Chance(25) ? Int(1, 2) : 0;
    for (int i = 0; i < more; ++i) {
      Piece p = Sequence(depth);
      out.Ours += "|" + p.Ours;
      out.Py += "|" + p.Py;
      // One branch that can be empty is enough: "a|b?" may match nothing.
      out.Nullable = out.Nullable || p.Nullable;
    }
    return out;
  }

  Piece Sequence(int depth) {
    Piece out;
    // Starts true, as a sequence of nothing matches nothing; the first piece that needs a
    // character turns it false for good, so "a?b" ends up false.
    out.Nullable = true;
    int n = Int(1, 4);
    // Only Python's text gets the separator: group 1 followed by the literal 2 is "\12" for TRegex
    // and "\1(?:)2" for Python. A blank under x already parts the two.
    bool afterBackRef = false;
    for (int i = 0; i < n; ++i) {
      Piece p = Quantified(depth);
      std::string blank = Blank();
      out.Ours += blank + p.Ours;
      // "\1" followed by a digit would read as another group number in Python.
      if (afterBackRef && blank.empty() && !p.Py.empty() && p.Py[0] >= '0' && p.Py[0] <= '9') out.Py += "(?:)";
      out.Py += blank + p.Py;
      out.Nullable = out.Nullable && p.Nullable;
      afterBackRef = p.EndsWithBackRef;
    }
    return out;
  }

  Piece Quantified(int depth) {
    Piece a = Atom(depth);
    if (!a.Quantifiable || !Chance(30)) return a;
    std::string q;
    bool mayEmpty = true;
    // TRegex raises an error for a repeat of something that may be empty, such as "(a*)*" or
    // "(a|)+", so only "?" is allowed here.
    if (a.Nullable) {
      q = "?";
    } else {
      switch (Int(0, 5)) {
        case 0: q = "*"; break;
        case 1:
          q = "+";
          mayEmpty = false;
          break;
        case 2: q = "?"; break;
        case 3: {
          int k = Int(0, 3);
          q = "{" + std::to_string(k) + "}";
          mayEmpty = k == 0;
          break;
        }
        case 4: {
          int k = Int(0, 2);
          q = "{" + std::to_string(k) + ",}";
          mayEmpty = k == 0;
          break;
        }
        default: {
          int k = Int(0, 2);
          // The upper bound is the lower plus 0 to 2, so it never falls below it, which TRegex
          // would reject as in "x{3,2}".
          q = "{" + std::to_string(k) + "," + std::to_string(k + Int(0, 2)) + "}";
          mayEmpty = k == 0;
          break;
        }
      }
    }
    // A second "?" makes the quantifier lazy; what it may match, empty text included, stays the
    // same.
    if (Chance(30)) q += "?";
    a.Ours += q;
    a.Py += q;
    a.Nullable = a.Nullable || mayEmpty;
    // The quantifier now stands between the group number and any digit that follows: "\1+2" needs
    // no separator.
    a.EndsWithBackRef = false;
    return a;
  }

  Piece Same(const std::string& s, bool nullable = false, bool quantifiable = true) {
    Piece p;
    p.Ours = p.Py = s;
    p.Nullable = nullable;
    p.Quantifiable = quantifiable;
    return p;
  }

  // Rolls 0 to 99 against rising limits, so the gap between two limits is that kind's share in
  // percent: 30 for literals, 12 for classes. A back reference rolled before any group has closed
  // becomes the "(?#note)" comment, and a group refused by the limits on depth or number becomes
  // "b".
  Piece Atom(int depth) {
    int kind = Int(0, 99);
    if (kind < 30) {
      const char* lits[] = {"a", "b", "c", "1", "2", "\xC3\xA9", "\xD0\xB6", "-"};
      std::string l = lits[Int(0, 7)];
      return Same(l);
    }
    if (kind < 35) {
      // Under x a bare space would be skipped; the escaped one in the list below holds in both
      // modes.
      if (!ext_ && Chance(50)) return Same(" ");
      const char* esc[] = {"\\.", "\\*", "\\+", "\\?", "\\(",  "\\)", "\\[",
                           "\\{", "\\|", "\\^", "\\$", "\\\\", "\\ ", "\\-"};
      return Same(esc[Int(0, 13)]);
    }
    if (kind < 40) {
      const char* esc[] = {"\\t", "\\n", "\\r", "\\f", "\\a", "\\x61", "\\x20", "\\x0A", "\\xE9", "\\x2E"};
      return Same(esc[Int(0, 9)]);
    }
    if (kind < 46) return Same(".");
    if (kind < 58) return Class();
    if (kind < 66) {
      const char* esc[] = {"\\d", "\\D", "\\w", "\\W", "\\s", "\\S"};
      return Same(esc[Int(0, 5)]);
    }
    if (kind < 72) {
      switch (Int(0, 5)) {
        case 0: return Same("\\b", true, false);
        case 1: return Same("\\B", true, false);
        case 2: return Same("\\A", true, false);
        case 3: return Same("^", true, false);
        case 4: {
          Piece p = Same("\\Z", true, false);
          return p;
        }
        default: {
          Piece p = Same("$", true, false);
          // Without m, Python's "$" also matches before a final line feed, while TRegex's takes
          // only the very end: "b$" fails on "ab\n". Python's "\Z" has that meaning.
          if (!multi_) p.Py = "\\Z";
          return p;
        }
      }
    }
    // groups_ lists closed groups only, so a reference never points forward or into the group
    // around it.
    if (kind < 76 && !groups_.empty()) {
      int g = groups_[std::size_t(Int(0, int(groups_.size()) - 1))];
      Piece p = Same("\\" + std::to_string(g), nullable_[std::size_t(g)]);
      p.EndsWithBackRef = true;
      return p;
    }
    if (kind < 78) return Same("(?#note)", true, false);
    // The limit of nine groups keeps every back reference to one digit; the depth limit ends the
    // recursion.
    if (depth < 3 && open_ < 9) {
      // Numbered before the inside is built, since groups count by their opening parenthesis: in
      // "((a)b)" the outer one is 1 and the inner 2.
      int number = ++open_;
      Piece inner = Alternation(depth + 1);
      Piece p;
      p.Ours = "(" + inner.Ours + ")";
      p.Py = "(" + inner.Py + ")";
      p.Nullable = inner.Nullable;
      if (nullable_.size() <= std::size_t(number)) nullable_.resize(std::size_t(number) + 1);
      nullable_[std::size_t(number)] = inner.Nullable;
      groups_.push_back(number);
      return p;
    }
    return Same("b");
  }

  Piece Class() {
    std::string body;
    if (Chance(30)) body += "^";
    // A "]" directly after "[" or "[^" is a member and does not close the class.
    if (Chance(15)) body += "]";
    int n = Int(1, 3);
    for (int i = 0; i < n; ++i) {
      int k = Int(0, 9);
      if (k < 4) {
        const char* items[] = {"a", "b", "1", "\xC3\xA9", "\xD0\xB6", " ", ".", "\\]", "\\\\", "\\^"};
        body += items[Int(0, 9)];
      } else if (k < 7) {
        const char* ascii[] = {"a-c", "0-9", "b-b", "a-b"};
        const char* wide[] = {"\xC3\xA0-\xC3\xBF", "\xD0\xB0-\xD1\x8F"};
        // With i on, ranges are ASCII only; single letters such as é may still appear.
        body += (ci_ || Chance(60)) ? ascii[Int(0, 3)] : wide[Int(0, 1)];
      } else if (k < 9) {
        const char* esc[] = {"\\d", "\\w", "\\s"};
        body += esc[Int(0, 2)];
      } else {
        const char* esc[] = {"\\n", "\\t", "\\x61", "\\xE9"};
        body += esc[Int(0, 3)];
      }
    }
    // In last place "-" is a plain member, not the start of a range.
    if (Chance(15)) body += "-";
    return Same("[" + body + "]");
  }

  std::mt19937 rng_;
  bool ci_ = false, multi_ = false, ext_ = false;
  // Numbers of the groups closed so far, the only ones a back reference may name.
  std::vector<int> groups_;
  // Indexed by group number. An inner group closes first, so the vector may already be longer than
  // an outer group needs.
  std::vector<bool> nullable_;
  int open_ = 0;
};

// This engine's answer in the oracle's format.
std::string OurAnswer(const ExprGenerator::Expr& e, const std::string& subject, const std::string& tmpl) {
  try {
    TRegex r;
    // s keeps its default, on, so "." takes a line feed as well.
    r.SetModifier(TRegex::ModR, false);
    r.SetModifier(TRegex::ModI, e.Flags.find('i') != std::string::npos);
    r.SetModifier(TRegex::ModM, e.Flags.find('m') != std::string::npos);
    r.SetModifier(TRegex::ModX, e.Flags.find('x') != std::string::npos);
    r.SetExpression(e.Ours);
    // Three fields joined by " | ": the first match with groups 0 to 9, the spans of all matches,
    // and the replaced text in hex. For "(a)" on "ba" with template "X" they begin "M 1 2 1 2 -1
    // -1", then "1 2" and "6258".
    std::string head = "N";
    if (r.Exec(subject)) {
      head = "M";
      for (int g = 0; g < 10; ++g) {
        // MatchStart counts bytes from 1 and gives -1 for an unset group; the oracle's spans count
        // from 0 and end after the last byte.
        int s = r.MatchStart(g);
        head += s < 0 ? " -1 -1" : " " + std::to_string(s - 1) + " " + std::to_string(s - 1 + r.MatchLength(g));
      }
    }
    std::string found;
    if (r.Exec(subject)) {
      do {
        if (!found.empty()) found += " ";
        found += std::to_string(r.MatchStart(0) - 1) + " " + std::to_string(r.MatchStart(0) - 1 + r.MatchLength(0));
      } while (r.ExecNext());
    }
    std::string replaced = r.ReplaceMatches(subject, tmpl, true);
    return head + " | " + found + " | " + Hex(replaced);
  } catch (const ERegex& x) {
    // An error counts as an answer, so the caller can pick out the budget's message and any other
    // shows up as a disagreement.
    return std::string("ERR ") + x.what();
  }
}

TEST(RegexOracle, AgreesWithPythonRe) {
  REQUIRE_TOOL("python3");
  testsupport::TempDir dir;
  ExprGenerator gen(20261212);
  struct Row {
    ExprGenerator::Expr E;
    std::string Subject, Tmpl, TmplPy;
  };
  std::vector<Row> rows;
  std::ofstream cases(dir.file("cases.txt"), std::ios::binary);
  for (int i = 0; i < 8000; ++i) {
    Row row;
    row.E = gen.Make();
    row.Subject = gen.Subject();
    row.Tmpl = gen.Template(row.TmplPy);
    // In hex a tab or line feed inside a text cannot split the fields or the line.
    cases << Hex(row.E.Py) << '\t' << row.E.Flags << '\t' << Hex(row.Subject) << '\t' << Hex(row.TmplPy) << '\n';
    rows.push_back(std::move(row));
  }
  // Flushes the file before another process reads it.
  cases.close();
  std::string out;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 " TAGVANE_RE_ORACLE " " + dir.file("cases.txt"), &out), 0);
  std::istringstream lines(out);
  std::string line;
  int disagreements = 0, matched = 0, groupsSet = 0, overBudget = 0;
  for (const Row& row : rows) {
    // One line is read for each row, even for rows skipped below, or the later answers would slip
    // against their cases.
    ASSERT_TRUE(std::getline(lines, line));
    if (line.rfind("M ", 0) == 0) {
      ++matched;
      std::istringstream fields(line);
      std::string m, s0, e0, s1;
      fields >> m >> s0 >> e0 >> s1;
      if (s1 != "-1") ++groupsSet;
    }
    std::string ours = OurAnswer(row.E, row.Subject, row.Tmpl);
    // Past the step budget the engine refuses by design; Python just runs on.
    if (ours.find("Match Too Complex") != std::string::npos) {
      ++overBudget;
      continue;
    }
    // The comparison comes before the counter, so every disagreement counts but only the first ten
    // are printed.
    if (ours != line && ++disagreements <= 10)
      ADD_FAILURE() << "expression \"" << row.E.Ours << "\" (Python \"" << row.E.Py << "\") flags " << row.E.Flags
                    << " on \"" << row.Subject << "\" template \"" << row.Tmpl << "\"\n ours:   " << ours
                    << "\n python: " << line;
  }
  EXPECT_EQ(disagreements, 0);
  // The corpus must exercise both outcomes and captured groups, or it proves little.
  EXPECT_GT(matched, int(rows.size()) / 5);
  // Of 8000 cases fewer than 80 may run over the budget, as those are not compared; matches must
  // lie between 1600 and 6400.
  EXPECT_LT(overBudget, int(rows.size()) / 100);
  EXPECT_LT(matched, int(rows.size()) * 4 / 5);
  std::printf("differential: %zu cases, %d matched, %d with group 1 set\n", rows.size(), matched, groupsSet);
}

// pcre2test's spelling of a text: printable ASCII as is, anything else as \x{hh}.
std::string PcreText(const std::string& utf8) {
  std::string out;
  std::u32string chars;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, leaving 3, and the next byte
    // makes it 0xE9, written "\x{e9}". The input must be well-formed UTF-8, since the length comes
    // from the lead byte alone.
    char32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
    i += std::size_t(len);
    // A backslash goes out as "\x{5c}", because pcre2test reads escapes in subject lines.
    if (cp >= 0x20 && cp < 0x7F && cp != '\\') {
      out += char(cp);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x{%02x}", unsigned(cp));
      out += buf;
    }
  }
  return out;
}

struct PcreCase {
  const char* Expr;
  std::vector<std::string> Subjects;
};

TEST(RegexOracle, InlineModifiersAndEscapesAgreeWithPcre2) {
  REQUIRE_TOOL("pcre2test");
  // Modifiers as PCRE starts: no s, no m, no x, case-sensitive; r off.
  const std::vector<PcreCase> cases = {
      {"a(?i)b|c", {"xaBy", "C", "AB"}},
      {"(a(?i)b)c", {"aBc", "aBC"}},
      {"(?i)a(?-i)b", {"Ab", "AB"}},
      {"((?i)a)b", {"Ab", "AB"}},
      {"(?i)(a|b)(?-i)c", {"BC", "Bc"}},
      {"(a)(?i)\\1", {"aA", "Aa"}},
      {"(?s).(?-s).", {"\n\n", "\na"}},
      {"(a(?s).)(.)", {"a\n\n", "a\nb"}},
      {"(?m)^b$", {"a\nb\nc", "ab"}},
      {"(^b)|((?m)^c)", {"a\nc", "c"}},
      {"(?im)^ab$", {"x\nAB\ny"}},
      {"(?x)a b(?-x) c", {"ab c", "abc"}},
      {"(?x)[ ]a", {"x a"}},
      {"(?x)a#c\nb", {"ab"}},
      {"((?x) a )b c", {"ab c", "ab  c"}},
      {"\\e+", {"\x1b\x1b"}},
      {"\\x{e9}+",
       {"a\xC3\xA9\xC3\xA9"
        "b"}},
      {"[\\x{e0}-\\x{ff}]+",
       {"a\xC3\xA9\xC3\xA8"
        "b",
        "\xC3\x9F"}},
      {"(?i)\\x{e9}", {"\xC3\x89"}},
      {"\\x{41}\\x{0a}", {"A\n"}},
  };
  testsupport::TempDir dir;
  std::string input;
  for (const PcreCase& c : cases) {
    // dollar_endonly gives "$" TRegex's meaning, the very end only. The expression goes in raw and
    // may span lines, but it must not contain the "/" delimiter.
    input += "/" + std::string(c.Expr) + "/utf,dollar_endonly\n";
    for (const std::string& s : c.Subjects) input += "    " + PcreText(s) + "\n";
    // An empty line ends the subjects of one pattern.
    input += "\n";
  }
  testsupport::WriteAll(dir.file("cases.pcre"), input);
  std::string out;
  ASSERT_EQ(testsupport::Run("pcre2test -q " + dir.file("cases.pcre"), &out), 0);

  // Their answers, one block per subject: "No match" or the " k: text" lines.
  std::vector<std::string> theirs;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // Opens a new block; group lines are added to the latest one. Echoed patterns and subjects fit
    // none of the tests and drop out.
    if (line == "No match" || line.rfind(" 0: ", 0) == 0) theirs.push_back(line + "\n");
    else if (line.size() > 3 && line[0] == ' ' && line[1] >= '0' && line[1] <= '9' && !theirs.empty())
      theirs.back() += line + "\n";
    else if (line.size() > 4 && line[0] >= '1' && line[0] <= '9' && line[2] == ':' && !theirs.empty())
      theirs.back() += line + "\n";
  }
  std::size_t k = 0;
  for (const PcreCase& c : cases) {
    for (const std::string& s : c.Subjects) {
      TRegex r;
      // TRegex starts with s and r on, PCRE without them.
      r.SetModifier(TRegex::ModS, false);
      r.SetModifier(TRegex::ModR, false);
      r.SetExpression(c.Expr);
      std::string ours = "No match\n";
      if (r.Exec(s)) {
        // pcre2test lists groups up to the last one set and marks gaps: "(^b)|((?m)^c)" on "a\nc"
        // gives " 0: c", " 1: <unset>", " 2: c".
        int last = 0;
        for (int g = 0; g < TRegex::NSUBEXP; ++g)
          if (r.MatchStart(g) >= 0) last = g;
        ours.clear();
        for (int g = 0; g <= last; ++g) {
          char head[16];
          std::snprintf(head, sizeof head, "%2d: ", g);
          ours += head + (r.MatchStart(g) < 0 ? std::string("<unset>") : PcreText(r.GetMatch(g))) + "\n";
        }
      }
      // Stops before reading past the end when pcre2test gave fewer answers than there are
      // subjects.
      ASSERT_LT(k, theirs.size()) << out;
      EXPECT_EQ(ours, theirs[k]) << "expression \"" << c.Expr << "\" on \"" << s << "\"";
      ++k;
    }
  }
  EXPECT_EQ(k, theirs.size());
}

}  // namespace
