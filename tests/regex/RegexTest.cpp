// TRegex: the dialect, errors, modifiers, templates and UTF-8 text, by tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/Regex.h"

namespace {

// "" for no match, else the match and its groups as "whole|g1|g2…" up to the last set group.
std::string MatchText(const std::string& Expr, const std::string& Input, const std::string& Mods = "") {
  TRegex r;
  r.SetExpression(Expr);
  for (char m : Mods) {
    bool on = m >= 'a';
    std::string letters = "irsgmx";
    r.SetModifier(int(letters.find(char(m | 0x20))) + 1, on);
  }
  if (!r.Exec(Input)) return "-";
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
  const char* Mods;
  const char* Expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.Expr << "\" on \"" << c.Input << "\" " << c.Mods; }

class RegexMatchTable : public testing::TestWithParam<Case> {};

TEST_P(RegexMatchTable, Matches) {
  const Case& c = GetParam();
  EXPECT_EQ(MatchText(c.Expr, c.Input, c.Mods), c.Expected);
}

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
INSTANTIATE_TEST_SUITE_P(Dialect, RegexMatchTable, testing::ValuesIn(kDialect),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace
