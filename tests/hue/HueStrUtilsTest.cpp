/*
 * Feeds literal inputs to the wide and 8-bit string helpers, the case conversion with its folding
 * table, and the hex and binary text readers. Character positions in the string helpers count from
 * 1, with 0 for not found, while the buffer searches return pointers. Where a routine has many
 * inputs, a local Case table holds each input with its expected result and one loop runs them.
 * Failures differ by routine: a null pointer, a 0, a false, a default or an EConvertError.
 */
#include "hue/HueStrUtils.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

namespace {

// The checks run on one buffer that grows from abc to abcde to abcdefa, so their order matters and
// the offsets belong to the text of that moment.
TEST(HueStrUtils, BufferRoutines) {
  char16_t buf[32] = {};
  EXPECT_EQ(WideStrCopy(buf, u"abc"), buf);
  EXPECT_EQ(WideStrLen(buf), 3u);
  EXPECT_EQ(WideStrEnd(buf), buf + 3);
  char16_t* end = WideStrECopy(buf + 3, u"de");
  EXPECT_EQ(end, buf + 5);
  WideStrCat(buf, u"fa");
  EXPECT_EQ(WideStrPas(buf), u"abcdefa");
  EXPECT_EQ(WideStrScan(buf, u'a'), buf);
  EXPECT_EQ(WideStrRScan(buf, u'a'), buf + 6);
  EXPECT_EQ(WideStrScan(buf, 0), buf + 7);
  EXPECT_EQ(WideStrScan(buf, u'z'), nullptr);
  EXPECT_EQ(WideStrRScan(buf, u'z'), nullptr);
  EXPECT_EQ(WideStrPos(buf, buf), buf);
  EXPECT_EQ(WideStrPos(buf, u"def"), buf + 3);
  // An empty pattern is not found, unlike with the C function strstr.
  EXPECT_EQ(WideStrPos(buf, u""), nullptr);
  EXPECT_EQ(WideStrPos(nullptr, u"a"), nullptr);
  EXPECT_EQ(WideStrPos(u"ab", u"abc"), nullptr);
  EXPECT_EQ(WideStrPas(nullptr), u"");

  // Left uninitialised, so WideStrLCopy has to write the terminator itself after its three units.
  char16_t small[8];
  WideStrLCopy(small, u"abcdef", 3);
  EXPECT_EQ(WideStrPas(small), u"abc");
  WideStrPCopy(small, u"xy");
  EXPECT_EQ(WideStrPas(small), u"xy");

  EXPECT_EQ(WideStrComp(u"abc", u"abc"), 0);
  EXPECT_EQ(WideStrComp(u"abd", u"abc"), 1);
  // The result is the difference of the first unequal units, here the terminator 0 minus c.
  // WideCompareStr below gives a plain -1 for the same pair.
  EXPECT_EQ(WideStrComp(u"ab", u"abc"), -u'c');
  EXPECT_EQ(WideCompareOrdinal(u"", u"a"), -u'a');

  char16_t overlap[8] = u"abcdef";
  // A plain forward copy would smear the first a over the rest. Five units go to indexes 1 to 5,
  // and the terminator at 6 stays.
  WideMove(overlap, overlap + 1, 5);  // overlapping to the right
  EXPECT_EQ(WideStrPas(overlap), u"aabcde");
  WideFillChar(overlap, 2, u'z');
  WideFillChar(overlap, -1, u'q');
  EXPECT_EQ(WideStrPas(overlap), u"zzbcde");
}

TEST(HueStrUtils, WideStringRoutinesClampLikeCopy) {
  EXPECT_EQ(WideCompareStr(u"ab", u"abc"), -1);
  EXPECT_EQ(WideCompareStr(u"b", u"abc"), 1);
  EXPECT_EQ(WideCompareStr(u"", u""), 0);
  EXPECT_EQ(WidePos(u"lo", u"hello lo"), 4);
  EXPECT_EQ(WidePos(u"x", u"hello"), 0);
  EXPECT_EQ(WideLastPos(u"lo", u"hello lo"), 7);
  EXPECT_EQ(WideLastPos(u"", u"abc"), 0);
  EXPECT_EQ(WideLastPos(u"abcd", u"abc"), 0);
  EXPECT_EQ(WideCopy(u"hello", 2, 3), u"ell");
  // Start 0 is moved up to 1 with the count kept, so two characters come back.
  EXPECT_EQ(WideCopy(u"hello", 0, 2), u"he");
  EXPECT_EQ(WideCopy(u"hello", 4, 100), u"lo");
  EXPECT_EQ(WideCopy(u"hello", 9, 1), u"");
  THueFString s = u"hello";
  WideInsert(u"XX", s, 3);
  EXPECT_EQ(s, u"heXXllo");
  WideInsert(u"!", s, 100);
  EXPECT_EQ(s, u"heXXllo!");
  WideDelete(s, 3, 2);
  EXPECT_EQ(s, u"hello!");
  // Unlike WideCopy, WideDelete ignores a start of 0 instead of moving it to 1; a start past the
  // end does nothing either.
  WideDelete(s, 0, 2);
  WideDelete(s, 99, 2);
  EXPECT_EQ(s, u"hello!");
  EXPECT_EQ(WideCutStr(s, 5, 9), u"o!");
  EXPECT_EQ(s, u"hell");
  THueFString z;
  SetWideString(z, nullptr, 3);
  EXPECT_EQ(z, THueFString(3, u'\0'));
  SetWideString(z, u"abcdef", 2);
  EXPECT_EQ(z, u"ab");
  EXPECT_EQ(WideStringOfChar(u'x', 3), u"xxx");
  EXPECT_EQ(WideStringOfChar(u'x', -1), u"");
}

// Several characters can fold to one, so upper-casing takes the first row that leads to the
// character, even where the result is not the usual capital.
TEST(HueStrUtils, CaseConversionUsesTheFirstRowOfTheTable) {
  struct Case {
    THueFString in, upper, lower;
  };
  const Case cases[] = {
      {u"abc", u"ABC", u"abc"},
      {u"ABC", u"ABC", u"abc"},
      {u"\u03BC", u"\u00B5", u"\u03BC"},  // micro sign folds to mu and comes first
      {u"\u03B9", u"\u0345", u"\u03B9"},  // ypogegrammeni folds to iota and comes first
      {u"\u0130", u"\u0130", u"i"},  // Turkic rows
      {u"\u0131", u"\u0131", u"i"},
      {u"\u03C2", u"\u03C2", u"\u03C3"},  // final sigma folds to sigma
      {u"\u00DF", u"\u1E9E", u"\u00DF"},  // the full "ss" row is never used
      {u"\u0416\u0436", u"\u0416\u0416", u"\u0436\u0436"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideUpperCase(c.in), c.upper);
    EXPECT_EQ(WideLowerCase(c.in), c.lower);
  }
  EXPECT_EQ(WideUpperCase(u"i"), u"I");  // U+0049 comes before the Turkic rows
}

TEST(HueStrUtils, CaseTableHasTheTellingRows) {
  ASSERT_GT(HueCaseFoldTableCount, 800u);
  const THueCaseFoldEntry& first = HueCaseFoldTable[0];
  EXPECT_EQ(first.Status, 1);
  EXPECT_EQ(first.C, 0x41);
  EXPECT_EQ(first.F1, 0x61);
  std::vector<const THueCaseFoldEntry*> rows1F88;
  int turkic = 0;
  for (std::size_t i = 0; i < HueCaseFoldTableCount; ++i) {
    const auto& e = HueCaseFoldTable[i];
    if (i > 0) {
      // Equal codes may follow each other, as 0x1F88 has two rows.
      EXPECT_LE(HueCaseFoldTable[i - 1].C, e.C);
    }
    if (e.C == 0x1F88) rows1F88.push_back(&e);
    if (e.Status == 8) {
      ++turkic;
      EXPECT_EQ(e.F1, 0x69);
    }
    if (e.C == 0xDF) {
      EXPECT_EQ(e.Status, 4);
      EXPECT_EQ(e.F1, 's');
      EXPECT_EQ(e.F2, 's');
    }
  }
  EXPECT_EQ(turkic, 2);
  ASSERT_EQ(rows1F88.size(), 2u);
  EXPECT_EQ(rows1F88[0]->Status, 4);
  EXPECT_EQ(rows1F88[0]->F1, 0x1F00);
  EXPECT_EQ(rows1F88[0]->F2, 0x03B9);
  EXPECT_EQ(rows1F88[1]->Status, 2);
  EXPECT_EQ(rows1F88[1]->F1, 0x1F80);
}

TEST(HueStrUtils, EightBitHelpers) {
  EXPECT_EQ(LastPos("ab", "abcab"), 4);
  EXPECT_EQ(LastPos("", "abc"), 0);
  EXPECT_EQ(LastPos("abcd", "abc"), 0);
  std::string s = "one two two";
  EXPECT_TRUE(ReplaceFirst(s, "two", "2"));
  EXPECT_EQ(s, "one 2 two");
  EXPECT_FALSE(ReplaceFirst(s, "three", "3"));
  EXPECT_EQ(CutStr(s, 1, 4), "one ");
  EXPECT_EQ(s, "2 two");
  EXPECT_TRUE(StrStartsWith("abc", "ab"));
  EXPECT_FALSE(StrStartsWith("abc", "abd"));
  EXPECT_TRUE(StrStartsWith("abc", nullptr));
  EXPECT_FALSE(StrStartsWith(nullptr, "a"));
  EXPECT_TRUE(IsSubStrAt("hello", 2, "ell"));
  EXPECT_FALSE(IsSubStrAt("hello", 0, "h"));
  // Position 6 is already past the end of a five-character text, which fails even for an empty
  // part.
  EXPECT_FALSE(IsSubStrAt("hello", 6, ""));
  EXPECT_FALSE(IsSubStrAt("hello", 4, "lox"));
}

// Values wrap to 32 bits: FFFFFFFF is -1, and 100000001 keeps its low 32 bits, which are 1. A sign
// in front of the $ is refused.
TEST(HueStrUtils, HexToInt) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  const Case cases[] = {
      {"$1f", true, 31},  {"1F", true, 31},       {"-ff", true, -255},    {"+10", true, 16},  {" 1f ", true, 31},
      {"$ 1f", true, 31}, {"FFFFFFFF", true, -1}, {"100000001", true, 1}, {" $1F", false, 0}, {"-$1", false, 0},
      {"", false, 0},     {"-", false, 0},        {"1g", false, 0},       {"$", false, 0},
  };
  for (const auto& c : cases) {
    if (c.ok) {
      EXPECT_EQ(HexToInt(c.text), c.value) << c.text;
    } else {
      try {
        HexToInt(c.text);
        ADD_FAILURE() << c.text;
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "''" + std::string(c.text) + "'' is not a valid integer value");
      }
    }
    // Left out because the two forms disagree on it: HexToInt refuses a space before the $, while
    // HexToIntDef removes it first.
    if (std::string(c.text) != " $1F") {
      EXPECT_EQ(HexToIntDef(c.text, 77), c.ok ? c.value : 77) << c.text;
    }
  }
  // The default-taking form trims before it looks for "$".
  EXPECT_EQ(HexToIntDef(" $1F", 77), 31);
  EXPECT_EQ(HexToIntDef("\t$-1f ", 0), -31);
  EXPECT_EQ(HexToIntDef(" $ ", 5), 5);
}

TEST(HueStrUtils, BinaryTextForm) {
  const BYTE bytes[] = {0x00, 0x0A};
  EXPECT_EQ(BinaryToHexText(bytes, 2), "454C 2 00 0A ");
  EXPECT_EQ(BinaryToHexText(nullptr, 0), "454C 0 ");
  std::vector<BYTE> big(300, 0xAB);
  // The length is written in hex as well: 300 is 0x12C.
  EXPECT_TRUE(BinaryToHexText(big.data(), 300).starts_with("454C 12C AB AB "));

  // A refused header gives size -1 and an empty buffer. Once the size is accepted the buffer is
  // kept on failure, with 0 for bytes not read.
  struct Case {
    const char* text;
    bool ok;
    int size;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {"454C 2 00 0A", true, 2, {0x00, 0x0A}},
      {"454C 2 00 0A ", true, 2, {0x00, 0x0A}},
      {"454C 1 1FF 22", true, 1, {0xFF}},  // low 8 bits; extra tokens ignored
      {"454C 0 ", true, 0, {}},
      {"454C 3 00 0A", false, 3, {0x00, 0x0A, 0x00}},  // ran out: buffer kept
      {"454C 2 00 zz", false, 2, {0x00, 0x00}},
      {"454C", false, -1, {}},
      {"454C  00", false, -1, {}},  // empty length token
      {"454C x 00", false, -1, {}},
      {"454C FFFFFFFF 00", false, -1, {}},  // negative size
      {"454C 7FFFFFFF 00 01", false, -1, {}},  // more than the text can hold
      {"ABCD 1 00", false, -1, {}},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> buffer = {1, 2, 3};
    int size = 99;
    EXPECT_EQ(HexTextToBinary(c.text, buffer, size), c.ok) << c.text;
    EXPECT_EQ(size, c.size) << c.text;
    EXPECT_EQ(buffer, c.bytes) << c.text;
  }
}

}  // namespace
