// TCase and TWordsList: the four conversions, the word pass with the default lists,
// the splitter and the whole-word replacer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "engine/QUMA_WORDSLIST.h"

namespace {

// Copies the list out by index, blank items included, so a test can compare the full contents and
// their order in one EXPECT_EQ.
std::vector<std::u16string> Items(const TWideStringList& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

}  // namespace

// The rows pin the modes: 1 lowers all, 2 raises all, 3 raises the first letter only, 4 raises
// each word, and 0 or 9 leave the text as it is. Mode 3 does not start again after a full stop:
// "HELLO. WORLD" becomes "Hello. world".
TEST(Case, Conversions) {
  TCase c;
  struct Row {
    std::u16string text;
    int mode;
    std::u16string expected;
  } rows[] = {
      {u"hello wORLD", 4, u"Hello World"},
      {u"2nd time (live)", 4, u"2Nd Time (Live)"},
      {u"HELLO. WORLD", 3, u"Hello. world"},
      {u"HELLO. WORLD", 1, u"hello. world"},
      {u"straße", 2, u"STRAßE"},  // no single-unit capital: the length stays
      {u"привет, МИР", 4, u"Привет, Мир"},
      {u"ПРИВЕТ МИР", 3, u"Привет мир"},
      {u"ёлка", 2, u"ЁЛКА"},
      {u"Some Text", 0, u"Some Text"},
      {u"Some Text", 9, u"Some Text"},
      {u"", 4, u""},
      {u"o'neil mc-coy", 4, u"O'neil Mc-coy"},  // neither apostrophe nor hyphen is a symbol
  };
  for (const Row& r : rows) EXPECT_EQ(c.ConvertCase(r.text, static_cast<std::uint8_t>(r.mode)), r.expected) << r.mode;
  EXPECT_EQ(c.ConvertCase(u"straße", 2).size(), 6u);
  EXPECT_TRUE(c.IsSymbol(u'&'));
  EXPECT_FALSE(c.IsSymbol(u'-'));
  EXPECT_EQ(c.Symbols.size(), 25u);
}

TEST(Case, WordPassWithTheDefaultLists) {
  TCase c;
  c.UseWordsList = true;
  struct Row {
    std::u16string text;
    int mode;
    std::u16string expected;
  } rows[] = {
      {u"the best of abba", 4, u"the Best of ABBA"},  // the leading word too
      {u"u2 song", 0, u"U2 song"},
      {u"u2's song", 0, u"u2's song"},  // the apostrophe is no delimiter
      {u"IN INSIDE INSIDE", 0, u"in INSIDE INSIDE"},  // a listed word inside another is kept
      {u"ROCK-IN-ROLL", 0, u"ROCK-in-ROLL"},
      {u"ac/dc live at donington", 4, u"AC/DC Live at Donington"},
      {u"inxs feat. ub40", 1, u"INXS feat. UB40"},
      {u"i was in abba", 3, u"I was in ABBA"},
  };
  for (const Row& r : rows) EXPECT_EQ(c.ConvertCase(r.text, static_cast<std::uint8_t>(r.mode)), r.expected) << r.mode;

  // Empty lists and doubled blanks give empty words, which change nothing.
  c.UpperWords = u"";
  // Two blanks and a trailing one split into "of", "" and "the", so this value exercises the empty
  // word as well as two real ones.
  c.LowerWords = u"of  the ";
  EXPECT_EQ(c.ConvertCase(u"Best Of The Rest", 0), u"Best of the Rest");
  c.LoadDefaults();
  // LoadDefaults also switches the word pass off, which is why "abba" stays lower case on the next
  // line.
  EXPECT_FALSE(c.UseWordsList);
  EXPECT_EQ(c.ConvertCase(u"abba", 0), u"abba");
}

// A separator ends an item rather than standing between two, so ",," gives two blanks and "a\t"
// gives one item. Empty text still gives one blank item.
TEST(Case, SplitText) {
  TCase c;
  struct Row {
    std::u16string text;
    char separator;
    std::vector<std::u16string> items;
  } rows[] = {
      {u"a\t\tb", '\t', {u"a", u"", u"b"}},
      {u"a\t", '\t', {u"a"}},
      {u"", ' ', {u""}},
      {u"\t", '\t', {u""}},
      {u",,", ',', {u"", u""}},
      {u" x y ", ' ', {u"", u"x", u"y"}},
      {u"aЖb", ',', {u"aЖb"}},
  };
  for (const Row& r : rows) EXPECT_EQ(Items(*c.SplitText(r.text, r.separator)), r.items);
  EXPECT_EQ(c.ReplaceText(u"a-b-A", u"a", u"x", rfReplaceAll | rfIgnoreCase), u"x-b-x");
  // Without rfReplaceAll only the first match changes.
  EXPECT_EQ(c.ReplaceText(u"a-b-a", u"a", u"x", 0), u"x-b-a");
}

TEST(WordsList, ReplacesWholeWordsInAnyCase) {
  struct Row {
    std::u16string text, word, expected;
  } rows[] = {
      {u"Abba abba ABBA", u"ABBA", u"ABBA ABBA ABBA"},
      {u"abbas", u"ABBA", u"abbas"},
      {u"xabba", u"ABBA", u"xabba"},
      {u"abba", u"ABBA", u"ABBA"},
      {u"track 01 u2.mp3", u"U2", u"track 01 U2.mp3"},
      {u"u2u2", u"U2", u"u2U2"},  // a digit delimits: only the second stands alone
      {u"(u2)[u2]{u2}", u"U2", u"(U2)[U2]{U2}"},
      {u"", u"x", u""},
      {u"ab", u"abc", u"ab"},
      {u"some text", u"", u"some text"},
      {u"МИР мир", u"мир", u"мир мир"},
  };
  // One object serves all rows, so SetText and SetWord must leave nothing behind from the row
  // before.
  TWordsList w;
  for (const Row& r : rows) {
    w.SetText(r.text);
    w.SetWord(r.word);
    EXPECT_EQ(w.Replace(), r.expected) << WideToUTF8(r.text);
    // A match is overwritten with the listed spelling of the same length, so the text never grows
    // or shrinks.
    EXPECT_EQ(w.Text().size(), r.text.size());
  }
}
