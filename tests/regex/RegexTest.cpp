// TRegex: the dialect, errors, modifiers, templates and UTF-8 text, by tables of cases.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "regex/Regex.h"

namespace {

// "" for no match, else the match and its groups as "whole|g1|g2…" up to the last set group.
std::string MatchText(const std::string& Expr, const std::string& Input, const std::string& Mods = "") {
  // The result is one string: "-" when nothing matches, "ERR 115" for an error, otherwise the
  // match's start in bytes from 1, a colon, the match and its groups. "(a)x|(b)y" on "by" gives
  // "1:by|<unset>|b".
  TRegex r;
  r.SetExpression(Expr);
  for (char m : Mods) {
    // A lower-case letter turns its modifier on, a capital turns it off; modifiers not named keep
    // TRegex's defaults.
    bool on = m >= 'a';
    std::string letters = "irsgmx";
    // The modifier's number is its place in "irsgmx" counted from 1, so the order of that string
    // must follow TRegex's numbering: "X" becomes "x", place 6, switched off.
    r.SetModifier(int(letters.find(char(m | 0x20))) + 1, on);
  }
  try {
    // Exec is where a bad expression raises its error; SetExpression only stores it, so this call
    // is the one that needs the try.
    if (!r.Exec(Input)) return "-";
  } catch (const ERegex& e) {
    return "ERR " + std::to_string(e.ErrorNumber);
  }
  // Unset groups after the last set one are left out: "(a)|b" on "b" gives just "1:b". A group set
  // to empty text still counts and leaves a trailing "|".
  int last = 0;
  for (int g = 0; g < TRegex::NSUBEXP; ++g)
    if (r.MatchStart(g) >= 0) last = g;
  std::string out = std::to_string(r.MatchStart(0)) + ":" + r.GetMatch(0);
  for (int g = 1; g <= last; ++g) out += "|" + (r.MatchStart(g) < 0 ? std::string("<unset>") : r.GetMatch(g));
  return out;
}

struct Case {
  const char* Expr;
  const char* Input;
  // Changes from the defaults, in MatchText's letters.
  const char* Mods;
  const char* Expected;
};

// GoogleTest calls this to print a failing row's parameter.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.Expr << "\" on \"" << c.Input << "\" " << c.Mods; }

class RegexMatchTable : public testing::TestWithParam<Case> {};

TEST_P(RegexMatchTable, Matches) {
  const Case& c = GetParam();
  EXPECT_EQ(MatchText(c.Expr, c.Input, c.Mods), c.Expected);
}

// Positions and edge cases of the syntax. "a*" reports no match on "b", though empty text would
// fit, and starts at 2 on "ba". Braces that form no repeat stand for themselves, as in "a{3".
// "a{,2}b" on "aaab" starts at 2, because at most two a's may come before the b. With g off, "ab*"
// on "ab" stops at "a".
const Case kDialect[] = {
    {"^Artist", "Artist: X", "", "1:Artist"},
    {"^Artist", "artist: X", "", "-"},
    {"a*", "b", "", "-"},
    {"a*", "ba", "", "2:a"},
    {"a*", "", "", "-"},
    {"^", "", "", "1:"},
    {"(a)|b", "b", "", "1:b"},
    {"Rating: \\5\\.", "Rating: 5.", "", "-"},
    {"a{3", "xa{3", "", "2:a{3"},
    {"{2}a", "{2}a", "", "1:{2}a"},
    {"ab*", "abbb", "", "1:abbb"},
    {"ab*", "ab", "G", "1:a"},
    {"ab+?", "abbb", "", "1:ab"},
    {"a{2,3}", "aaaa", "", "1:aaa"},
    {"a{2,}", "aaaaa", "", "1:aaaaa"},
    {"a{,2}b", "aaab", "", "2:aab"},
    {"x{}", "x{}", "", "1:x{}"},
    {"(ab)+c", "abababc", "", "1:abababc|ab"},
    {"(a|ab)(c|bcd)(d*)", "abcd", "", "1:abcd|a|bcd|"},
    {"(a+)+b", "aaab", "", "1:aaab|aaa"},
    {"\\d+", "ab123c", "", "3:123"},
    {"\\D+", "12ab3", "", "3:ab"},
    {"\\w+\\s\\w+", "%% foo bar", "", "4:foo bar"},
    {"\\bfoo\\b", "afoo foo", "", "6:foo"},
    {"\\Boo", "foo", "", "2:oo"},
    {"[]a]+", "x]a]", "", "2:]a]"},
    {"[^]a]+", "]]bc", "", "3:bc"},
    {"[a-]+", "x-a-", "", "2:-a-"},
    {"[\\d-z]+", "x-5z", "", "2:-5z"},
    {"[a-\\d]+", "b-a5", "", "2:-a5"},
    {"[\\D]+", "1DD2", "", "2:DD"},
    {"[\\x41-\\x43]+", "zABCD", "", "2:ABC"},
    {"\\x{41}\\x42", "AB", "", "1:AB"},
    {"\\t\\n\\r\\f\\a\\e", "\t\n\r\f\a\x1b", "", "1:\t\n\r\f\a\x1b"},
    {"\\q\\.", "q.", "", "1:q."},
    {"a(?#comment)b", "ab", "", "1:ab"},
    {"(a)(b)?\\1", "aa", "", "1:aa|a"},
    {"(a)x|(b)y", "by", "", "1:by|<unset>|b"},
    {"a|", "b", "", "-"},
    {"\\Aab", "ab", "", "1:ab"},
    {"ab\\Z", "abab", "", "3:ab"},
    {"b$", "ab\n", "", "-"},
    {".", "\n", "", "1:\n"},
    {"a.c", "a\nc", "S", "-"},
    {"(?x) a b # comment\n c", "abc", "", "1:abc"},
    {"a b", "a b", "X", "1:a b"},
    {"[ ]", "x y", "x", "2: "},
    {"ABC", "xabc", "i", "2:abc"},
    {"[a-c]+", "xABC", "i", "2:ABC"},
    {"(a)\\1", "aA", "i", "1:aA|a"},
    {"(a)\\1", "aA", "", "-"},
};
// Test names carry the row's index, so a row inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Dialect, RegexMatchTable, testing::ValuesIn(kDialect),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// Starts count bytes: "[а-я]+" on "Ёёжик" begins at 3, after the two bytes of Ё, and "^b" on
// "a\r\nb" at 4. A modifier group acts only on what follows it: in "a+(?g)" the repeat stays lazy.
// CR LF is one break, so no line ends between the two, and "\r$" finds nothing there.
const Case kModifiers[] = {
    // Letters of a modifier group in either case, scoped to the enclosing group.
    {"(?I)ab", "xAB", "", "2:AB"},
    {"(a(?i)b)c", "aBc", "", "1:aBc|aB"},
    {"(a(?i)b)c", "aBC", "", "-"},
    {"a(?i)b|c", "C", "", "1:C"},
    {"(?i-s)a.b", "A\nb aXB", "", "5:aXB"},
    {"(?-g)a+", "aaa", "", "1:a"},
    {"(?-G)a{2,}", "aaaa", "", "1:aa"},
    {"a+(?g)", "aaa", "G", "1:a"},
    {"(?m)^b$", "a\nb\nc", "", "3:b"},
    {"^b$", "a\nb\nc", "", "-"},
    {"(?x)a[ ]b", "a b", "", "1:a b"},
    {"(?x)a\\ b", "a b", "", "1:a b"},
    {"a(?#x)*", "a", "", "ERR 115"},
    // Cyrillic under r: а-я takes ё, А-Я takes Ё, а-Я is both.
    {"[а-я]+", "Ёёжик", "", "3:ёжик"},
    {"[а-я]+", "Ёёжик", "R", "5:жик"},
    {"[А-Я]+", "ёЁЖ", "", "3:ЁЖ"},
    {"[а-Я]+", "xЁжЖё", "", "2:ЁжЖё"},
    {"[а-Я]+", "x", "R", "ERR 109"},
    {"ЖИК", "ёжик", "i", "3:жик"},
    {"[а-в]+", "xАБВг", "i", "2:АБВ"},
    {"(ж)\\1", "жЖ", "i", "1:жЖ|ж"},
    {"[^ж]+", "жЖa", "i", "5:a"},
    // Lines with the paired separator CR LF.
    {"^b", "a\r\nb", "m", "4:b"},
    {"a$", "a\r\nb", "m", "1:a"},
    {"\r$", "a\r\nb", "m", "-"},
    {"^\n", "a\r\nb", "m", "-"},
    {"a.", "a\rb", "S", "-"},
    {"a.", "a\r\nb", "s", "1:a\r"},
};
INSTANTIATE_TEST_SUITE_P(Modifiers, RegexMatchTable, testing::ValuesIn(kModifiers),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// Matching goes by characters, positions by bytes. A stray byte is one character, so "^..$" takes
// the two bytes E2 82, but a byte inside a whole character is never matched alone: C3 is not found
// in "é". The same holds for back references: a captured E2 does not match the first byte of E2 82
// AC, yet matches an E2 followed by "a".
const Case kUtf8[] = {
    {"a.b", "aéb", "", "1:aéb"},
    {"^.$", "é", "", "1:é"},
    {".{2}$", "xéж", "", "2:éж"},
    {"é+", "xééy", "", "2:éé"},
    {"[^a]", "é", "", "1:é"},
    {"\\W", "aé", "", "2:é"},
    {"[é-ж]+", "aéжb", "", "2:éж"},
    {"\\xE9", "é", "", "1:é"},
    {"\\xE9", "\xE9", "", "-"},
    {"É", "é", "i", "1:é"},
    {"(.)\\1", "xéé", "", "2:éé|é"},
    {"(é)\\1", "éÉ", "i", "1:éÉ|é"},
    // Malformed bytes are characters of their own.
    {"a.b",
     "a\xFF"
     "b",
     "",
     "1:a\xFF"
     "b"},
    {"^..$", "\xE2\x82", "", "1:\xE2\x82"},
    {"\xFF", "é\xFF", "", "3:\xFF"},
    {"[^x]+", "\xC3(", "", "1:\xC3("},
    {"\xC3", "é", "", "-"},
    {"\xB6"
     "ё",
     "xжё", "", "-"},
    {"(\xE2)x\\1", "\xE2x\xE2\x82\xAC", "", "-"},
    {"(\xE2)x\\1",
     "\xE2x\xE2"
     "a",
     "", "1:\xE2x\xE2|\xE2"},
};
INSTANTIATE_TEST_SUITE_P(Utf8, RegexMatchTable, testing::ValuesIn(kUtf8),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

struct ErrorCase {
  const char* Expr;
  int Code;
  // Counted from 1, and possibly one past the end: an unclosed "(" is reported at 2.
  int Pos;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.Expr << '"'; }

class RegexErrorTable : public testing::TestWithParam<ErrorCase> {};

TEST_P(RegexErrorTable, RaisesWithMessageAndPosition) {
  const ErrorCase& c = GetParam();
  TRegex r;
  // Raises nothing even for a bad expression; the error comes from Exec below.
  r.SetExpression(c.Expr);
  try {
    r.Exec("aa");
    FAIL() << "no error";
  } catch (const ERegex& e) {
    EXPECT_EQ(e.ErrorNumber, c.Code);
    EXPECT_EQ(e.ErrorPos, c.Pos);
    EXPECT_EQ(e.Message, TRegex::ErrorText(c.Code) + " (pos " + std::to_string(c.Pos) + ")");
    EXPECT_EQ(r.LastError(), c.Code);
  }
  // The object stays usable.
  r.SetExpression("a");
  // The failed expression leaves nothing behind that would stop a new one from compiling.
  EXPECT_TRUE(r.Exec("ba"));
}

// The position is where parsing stopped, not where the faulty part began: "x**" gives 3, its
// second star, and "[z-a]" gives 4, the end of the range. The deeply nested row is reported at its
// fifteenth parenthesis.
const ErrorCase kErrors[] = {
    {"(", 103, 2},
    {"a)", 104, 2},
    {"x**", 107, 3},
    {"a{2}{3}", 107, 5},
    {"x*?+", 107, 4},
    {"(a*)*", 106, 5},
    {"(a|)+", 106, 5},
    {"^*", 106, 2},
    {"a\\xG1", 108, 4},
    {"\\x1", 108, 4},
    {"[z-a]", 109, 4},
    {"[a\\", 110, 4},
    {"\\x", 111, 3},
    {"\\x{}", 111, 4},
    {"\\x{100}", 112, 4},
    {"[abc", 113, 5},
    {"[]", 113, 3},
    {"*a", 115, 1},
    {"a|*b", 115, 3},
    {"(?i)*", 115, 5},
    {"a\\", 116, 3},
    {"x{123456789}", 122, 3},
    {"x{3,2}", 124, 5},
    {"(?#abc", 125, 7},
    {"(?q)", 127, 3},
    {"(?:a)", 127, 3},
    {"((((((((((((((((a))))))))))))))))", 102, 15},
};
INSTANTIATE_TEST_SUITE_P(Errors, RegexErrorTable, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                           // Several rows share a code, so the index keeps the names unique: "x**"
                           // is "code107_2".
                           return "code" + std::to_string(info.param.Code) + "_" + std::to_string(info.index);
                         });

// Returns 0 when f raises nothing, so a missing error shows as a mismatch with the expected code;
// exceptions other than ERegex pass through.
int CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ERegex& e) {
    return e.ErrorNumber;
  }
  return 0;
}

TEST(Regex, RunTimeErrors) {
  TRegex r;
  r.SetExpression("a");
  // The order of these checks matters: r has an expression but no input until SetInputString
  // below, and both ExecPos and ExpandTemplate answer that with 1005.
  EXPECT_EQ(CodeOf([&] { r.ExecPos(1); }), 1005);
  TRegex none;
  EXPECT_EQ(CodeOf([&] { none.Exec("a"); }), 1003);
  EXPECT_EQ(CodeOf([&] { r.ExpandTemplate("$0"); }), 1005);
  r.SetInputString("a");
  // Positions start at 1, so 0 is an error, while a position too far to the right merely finds
  // nothing.
  EXPECT_EQ(CodeOf([&] { r.ExecPos(0); }), 1006);
  EXPECT_EQ(CodeOf([&] { r.ExecNext(); }), 1007);
  EXPECT_FALSE(r.ExecPos(3));  // beyond the input's end + 1
  // The failed ExecPos left no match to continue from, so the answer is the same as before the
  // first search.
  EXPECT_EQ(CodeOf([&] { r.ExecNext(); }), 1007);
  try {
    // Modifiers are numbered 1 to 6; 7 is the first invalid number.
    r.SetModifier(7, true);
    FAIL();
  } catch (const ERegex& e) {
    EXPECT_EQ(e.ErrorNumber, 1013);
    EXPECT_EQ(e.Message, "Unknown error");
  }
  EXPECT_EQ(TRegex::ErrorText(0), "No errors");
  EXPECT_EQ(TRegex::ErrorText(1016), "TRegex(exec): Match Too Complex");
  EXPECT_EQ(TRegex::ErrorText(4242), "Unknown error");
  // A separator is empty or two different characters: these have two equal ones, three, and one.
  for (const char* bad : {"aa", "abc", "a"}) EXPECT_EQ(CodeOf([&] { r.SetLinePairedSeparator(bad); }), 128) << bad;
}

// A class whose only member is code 0 counts as empty. The error is told apart by its message, and
// it comes when Exec compiles the expression.
TEST(Regex, ClassOfNothingRaisesInsteadOfAborting) {
  for (const char* e : {"[\\x00]", "a[\\x{0}]"}) {
    TRegex r;
    r.SetExpression(e);
    try {
      r.Exec("a");
      FAIL() << e;
    } catch (const ERegex& x) {
      EXPECT_EQ(x.Message, "TRegex.ParseAtom(subroutine EmitRangeC): empty range");
    }
  }
}

TEST(Regex, GeneralLoopsNestTenDeep) {
  auto nested = [](int depth, const std::string& core) {
    // Wraps core in depth groups, each repeated: depth 2 with "a" gives "((a)+)+".
    return std::string(std::size_t(depth), '(') + core + [&] {
      std::string t;
      for (int i = 0; i < depth; ++i) t += ")+";
      return t;
    }();
  };
  EXPECT_TRUE(RegexMatches(nested(10, "a"), "aa"));
  EXPECT_EQ(CodeOf([&] { RegexMatches(nested(11, "a"), "aa"); }), 1014);
  EXPECT_TRUE(RegexMatches(nested(10, "a+"), "aa"));  // a single-character repeat is no loop
  // Unlike "a+", "\w+" takes up a loop level of its own, so ten groups around it make eleven.
  EXPECT_EQ(CodeOf([&] { RegexMatches(nested(10, "\\w+"), "aa"); }), 1014);
}

TEST(Regex, MatchTableAndPositions) {
  TRegex r;
  r.SetExpression("(a)|b");
  ASSERT_TRUE(r.Exec("xb"));
  EXPECT_EQ(r.GetMatch(0), "b");
  EXPECT_EQ(r.MatchStart(0), 2);
  EXPECT_EQ(r.MatchLength(0), 1);
  EXPECT_EQ(r.GetMatch(1), "");
  EXPECT_EQ(r.MatchStart(1), -1);
  // An index outside the table, here 15 or -1, reads as an unset group and raises nothing.
  EXPECT_EQ(r.MatchLength(15), -1);
  EXPECT_EQ(r.GetMatch(-1), "");
  // An offset inside a character moves on to the next character.
  r.SetExpression(".");
  r.SetInputString("éa");
  // é fills bytes 1 and 2, so offset 2 lies inside it and the search starts at "a", byte 3.
  ASSERT_TRUE(r.ExecPos(2));
  EXPECT_EQ(r.MatchStart(0), 3);
  // A new input clears the table.
  r.SetInputString("zz");
  EXPECT_EQ(r.MatchStart(0), -1);
}

TEST(Regex, ExecNextAndReplaceStepOneCharacterPastEmptyMatches) {
  TRegex r;
  r.SetExpression("é??");
  ASSERT_TRUE(r.Exec("éé"));
  EXPECT_EQ(r.MatchStart(0), 1);
  EXPECT_EQ(r.MatchLength(0), 0);
  ASSERT_TRUE(r.ExecNext());
  // From the empty match at 1 the search skips the whole two-byte é to 3. The next step reaches
  // the end of the input, where no further empty match is reported.
  EXPECT_EQ(r.MatchStart(0), 3);
  EXPECT_FALSE(r.ExecNext());
  // One "-" goes in before each é and none at the end, in line with the matches ExecNext finds.
  EXPECT_EQ(r.ReplaceMatches("éé", "-", false), "-é-é");
  std::string out;
  RegexReplaceAll("\\D", "Mar 14, 2000", "", out, false);
  EXPECT_EQ(out, "142000");
  RegexReplaceAll("(\\w+)@(\\w+)", "a@b, c@d", "$2 at $1", out, true);
  EXPECT_EQ(out, "b at a, d at c");
  RegexReplaceAll("(\\w+)@(\\w+)", "a@b", "$2 at $1", out, false);
  // With false the replacement goes in as it stands, "$2" included.
  EXPECT_EQ(out, "$2 at $1");
  RegexReplaceAll("x", "abc", "y", out, true);
  // Without a match out receives the input unchanged, and nothing is left of its earlier content.
  EXPECT_EQ(out, "abc");
}

TEST(Regex, ExpandTemplate) {
  TRegex r;
  r.SetExpression("(\\w+)-(\\w+)");
  ASSERT_TRUE(r.Exec("(foo-bar)"));
  // The digits after "$" are read together: "$15" means group 15, which is unset and gives "", not
  // group 1 followed by a 5, and "$01" is group 1. Text that forms no reference stays as written,
  // such as "$x", "${1" without its brace, or a lone "$". A backslash takes the next character
  // literally, and at the very end it stands for itself.
  const std::pair<const char*, const char*> cases[] = {
      {"$2-$1", "bar-foo"}, {"${1}x", "foox"}, {"$&!", "foo-bar!"}, {"${&}", "foo-bar"}, {"\\$1", "$1"},
      {"$x", "$x"},         {"$15", ""},       {"$", "$"},          {"${1", "${1"},      {"\\\\", "\\"},
      {"é\\é", "éé"},       {"", ""},          {"$01", "foo"},      {"${9}", ""},        {"a\\", "a\\"},
  };
  for (auto [t, want] : cases) EXPECT_EQ(r.ExpandTemplate(t), want) << t;
}

TEST(Regex, ProgramFollowsExpressionModifiersAndSeparator) {
  TRegex r;
  r.SetExpression("A");
  EXPECT_FALSE(r.Exec("a"));
  // The expression was already compiled for the Exec above, so this change must make the next Exec
  // compile it again.
  r.SetModifier(TRegex::ModI, true);
  EXPECT_TRUE(r.Exec("a"));
  r.SetExpression("\r$");
  r.SetModifier(TRegex::ModM, true);
  EXPECT_FALSE(r.Exec("a\r\nb"));
  // With CR LF as a pair the spot between them is no line end; without a pair the LF is a break by
  // itself, so "$" fits after the CR.
  r.SetLinePairedSeparator("");
  EXPECT_TRUE(r.Exec("a\r\nb"));
  EXPECT_EQ(r.LinePairedSeparator(), "");
  // A pair of other characters is a line break of its own.
  r.SetLinePairedSeparator("§¶");
  r.SetExpression("^x");
  EXPECT_TRUE(r.Exec("1§¶x"));
  EXPECT_FALSE(r.Exec("1§x"));
  // With s off "." refuses a line break. In "1§¶" the § begins one; in "1§x" it is an ordinary
  // character.
  r.SetModifier(TRegex::ModS, false);
  r.SetExpression("1.");
  EXPECT_FALSE(r.Exec("1§¶"));
  EXPECT_TRUE(r.Exec("1§x"));
  // A replaced case inverter takes effect at the next match.
  r.SetExpression("q");
  // i is still on from the start of the test, so "q" also matches whatever the inverter pairs it
  // with, here "z".
  r.SetInvertCase([](char32_t c) -> char32_t { return c == 'q' ? U'z' : c; });
  EXPECT_TRUE(r.Exec("z"));
  r.SetInvertCase(nullptr);
  EXPECT_FALSE(r.Exec("z"));
}

// Faults of the old engine: unbounded backtracking, recursion per loop turn, and
// repeats of empty text that never end.
TEST(RegexFaults, ExponentialBacktrackingStopsWithMatchTooComplex) {
  TRegex r;
  // Each a can be taken by either branch, so 40 of them give up to 2^40 ways to try before the
  // match at the first position fails.
  r.SetExpression("(a|a)*b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CodeOf([&] { r.Exec(std::string(40, 'a') + "!b"); }), 1016);
  std::printf("\"(a|a)*b\" on 40 a's gave up after %.3f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(r.LastError(), 1016);
  // Usable afterwards, and the budget is settable.
  EXPECT_TRUE(r.Exec("aab"));
  // With 50 steps even 20 a's followed by the b are too much. With 0 the same subject matches, so
  // 0 does not mean a budget of no steps.
  r.SetExecBudget(50);
  EXPECT_EQ(CodeOf([&] { r.Exec(std::string(20, 'a') + "b"); }), 1016);
  r.SetExecBudget(0);
  EXPECT_TRUE(r.Exec(std::string(20, 'a') + "b"));
}

TEST(RegexFaults, LongLoopsDoNotUseTheCallStack) {
  std::string subject;
  // 500000 turns of the loop: an engine that went one call deeper per turn would need as many
  // stack frames.
  for (int i = 0; i < 500000; ++i) subject += "ab";
  subject += "c";
  TRegex r;
  r.SetExpression("(ab)+c");
  ASSERT_TRUE(r.Exec(subject));
  EXPECT_EQ(r.MatchLength(0), int(subject.size()));
  // The group keeps its last turn. The subject has 1000001 bytes, so the final "ab" starts at
  // 999999, counted from 1.
  EXPECT_EQ(r.MatchStart(1), int(subject.size()) - 2);
  // The lazy form has to make the same number of turns, as the only c is at the end.
  r.SetExpression("(ab)+?c");
  ASSERT_TRUE(r.Exec(subject));
  EXPECT_EQ(r.MatchLength(0), int(subject.size()));
}

TEST(RegexFaults, RepeatsOfEmptyTextEnd) {
  // On "b" the group is set to empty text, so "\1*" could repeat without ever moving forward. The
  // trailing "|" shows the group as set but empty.
  EXPECT_EQ(MatchText("(a?)\\1*b", "b"), "1:b|");
  EXPECT_EQ(MatchText("(a?)(\\1)*b", "b"), "1:b||");
  EXPECT_EQ(MatchText("(a?)\\1{3}b", "b"), "1:b|");
  // The required turn of "+?" may also be empty; the match starts at 2 because x is no b.
  EXPECT_EQ(MatchText("(a?)\\1+?b", "xb"), "2:b|");
  // After both x's the loop can still take an empty "\1"; group 2 is expected to end up empty
  // rather than as "x".
  EXPECT_EQ(MatchText("(a?)(\\1|x)*c", "xxc"), "1:xxc||");
}

}  // namespace
