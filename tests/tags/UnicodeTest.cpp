/*
 * Checks the character classes, case mapping, UTF-8 conversion and wide string helpers, partly
 * against fixed answers and partly against Python's own Unicode data and codecs. The bulk tests
 * exchange data with Python through files in a temporary folder: the script writes its result, and
 * the test reads it back and compares it with the helpers' output. UTF-16 travels as little-endian
 * bytes without a byte order mark. Random input comes from fixed seeds, so a failure can be
 * repeated. The last test compares a sorted wide string list with a reference sort done on the
 * texts themselves.
 */
#include "tags/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "tests/support/TestSupport.h"

namespace unicode_test {
namespace {

using testsupport::ReadAll;
using testsupport::Run;
using testsupport::TempDir;
using testsupport::WriteAll;

// The loop variable is unsigned so that a byte such as C3 prints as "C3 ": a signed char would be
// widened to FFFFFFC3. The buffer holds two digits, a space and the terminator.
std::string Hex(std::string_view s) {
  std::string r;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X ", c);
    r += b;
  }
  return r;
}

// Prints code units, not characters, so U+1F600 shows as "D83D DE00 " and a lone half stays
// visible.
std::string Hex(std::u16string_view s) {
  std::string r;
  char b[6];
  for (char16_t c : s) {
    std::snprintf(b, sizeof b, "%04X ", static_cast<unsigned>(c));
    r += b;
  }
  return r;
}

// Joins two bytes to a unit, low byte first: 3D D8 gives D83D. The casts keep a byte above 7F from
// spreading its sign bit over the other half. An odd last byte is dropped.
std::u16string FromLE(const std::string& bytes) {
  std::u16string r(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < r.size(); ++i)
    r[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return r;
}

// The reverse of FromLE. Lone surrogates pass through unchanged, so a script reading the result
// has to decode it with surrogatepass.
std::string ToLE(std::u16string_view s) {
  std::string r;
  for (char16_t c : s) {
    r += static_cast<char>(c & 0xFF);
    r += static_cast<char>(c >> 8);
  }
  return r;
}

// Runs a Python snippet with sys.argv[1..] set to the given files.
void Python(const std::string& code, const std::vector<std::string>& files) {
  // The code goes between single quotes without escaping, so a snippet must not contain one; that
  // is why the snippets quote their strings with double quotes. The same holds for the file names.
  std::string cmd = "python3 -c '" + code + "'";
  for (const auto& f : files) cmd += " '" + f + "'";
  // An exception in the script ends Python with a nonzero status and fails here. ASSERT_EQ leaves
  // this helper only, so the calling test still goes on.
  ASSERT_EQ(Run(cmd), 0) << cmd;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Characters

TEST(UnicodeChars, ClassesAndCaseOfKnownCharacters) {
  // Blank means a space separator or the bidirectional classes S and WS. The tab is S and
  // therefore blank, although it is a control character too; the line feed is B and is not.
  EXPECT_TRUE(UnicodeIsWhiteSpace(0x20));
  EXPECT_TRUE(UnicodeIsWhiteSpace(0x09));  // bidi segment separator
  EXPECT_TRUE(UnicodeIsWhiteSpace(0xA0));
  EXPECT_TRUE(UnicodeIsWhiteSpace(0x3000));
  EXPECT_FALSE(UnicodeIsWhiteSpace(0x0A));  // a paragraph break, not blank
  EXPECT_FALSE(UnicodeIsWhiteSpace('a'));
  EXPECT_TRUE(UnicodeIsControl(0x0A));
  EXPECT_TRUE(UnicodeIsControl(0xFEFF));  // format
  EXPECT_TRUE(UnicodeIsControl(0x200B));
  EXPECT_TRUE(UnicodeIsControl(0xE0001));  // beyond the BMP
  EXPECT_FALSE(UnicodeIsControl(' '));
  EXPECT_TRUE(UnicodeIsUpper(0x1D400));  // mathematical bold A
  EXPECT_TRUE(UnicodeIsLower(0x10428));  // Deseret small letter
  EXPECT_FALSE(UnicodeIsUpper(0x01C5));  // title case is neither
  EXPECT_FALSE(UnicodeIsLower(0x01C5));

  EXPECT_EQ(UnicodeLowerCase(u"\u00C4B"), u"\u00E4b");
  // Upper-casing a small letter gives its title case form, which differs from the capital just for
  // a few digraphs. Starting from the title case form U+01C5 itself, the result is the full
  // capital U+01C4, as the next line shows.
  EXPECT_EQ(UnicodeUpperCase(u"\u01C6"), u"\u01C5");  // a digraph becomes its title case
  EXPECT_EQ(UnicodeToUpperChar(0x01C5), 0x01C4);
  EXPECT_EQ(UnicodeToLowerChar(0x01C5), 0x01C6);
  // The mapping is one character to one character, so the sharp s stays instead of growing to SS,
  // while the final sigma becomes the ordinary capital sigma.
  EXPECT_EQ(UnicodeUpperCase(u"stra\u00DFe \u03C2\u0451"), u"STRA\u00DFE \u03A3\u0401");
  EXPECT_EQ(UnicodeToUpperChar(0x2170), 0x2160);  // small roman numeral one (not a letter)
  EXPECT_EQ(UnicodeToLowerChar(0x24B6), 0x24D0);  // circled A
  EXPECT_EQ(UnicodeToUpperChar(0xD801), 0xD801);  // a surrogate stays
  EXPECT_EQ(UnicodeToUpperChar('1'), '1');
  EXPECT_STRNE(UnicodeTablesVersion(), "unknown");
}

// Every BMP character Python knows: the classes, and the case mapping wherever
// Python's mapping of the single character is a single character.
TEST(UnicodeChars, AgreeWithPythonOverTheBmp) {
  REQUIRE_TOOL("python3");
  TempDir dir;
  std::string out = dir.file("expected.txt");
  // Skips surrogates and code points unassigned in Python's tables. The up column uses title() for
  // small letters and upper() for the others, matching the digraph rule above. A mapping to
  // several characters is written as -1 and not compared: the sharp s has the title form "Ss", so
  // its up value is -1.
  Python(
      "import sys, unicodedata as u\n"
      "with open(sys.argv[1], \"w\") as f:\n"
      "  for c in range(0x10000):\n"
      "    if 0xD800 <= c < 0xE000: continue\n"
      "    ch = chr(c); cat = u.category(ch)\n"
      "    if cat == \"Cn\": continue\n"
      "    bidi = u.bidirectional(ch)\n"
      "    if cat == \"Lu\": up = ch\n"
      "    elif cat == \"Ll\": up = ch.title()\n"
      "    else: up = ch.upper()\n"
      "    lo = ch if cat == \"Ll\" else ch.lower()\n"
      "    up = ord(up) if len(up) == 1 else -1\n"
      "    lo = ord(lo) if len(lo) == 1 else -1\n"
      "    ctl = cat in (\"Cc\", \"Cf\"); ws = cat == \"Zs\" or bidi in (\"S\", \"WS\")\n"
      "    f.write(\"%d %d %d %d %d %d %d\\n\" % (c, ctl, ws, cat == \"Lu\", cat == \"Ll\", up, lo))\n",
      {out});
  std::istringstream in(ReadAll(out));
  long c, ctl, ws, upper, lower, up, lo;
  int checked = 0;
  while (in >> c >> ctl >> ws >> upper >> lower >> up >> lo) {
    auto ch = static_cast<char16_t>(c);
    ASSERT_EQ(UnicodeIsControl(ch), ctl != 0) << std::hex << c;
    ASSERT_EQ(UnicodeIsWhiteSpace(ch), ws != 0) << std::hex << c;
    ASSERT_EQ(UnicodeIsUpper(ch), upper != 0) << std::hex << c;
    ASSERT_EQ(UnicodeIsLower(ch), lower != 0) << std::hex << c;
    if (up >= 0) {
      ASSERT_EQ(UnicodeToUpperChar(ch), up) << std::hex << c;
    }
    if (lo >= 0) {
      ASSERT_EQ(UnicodeToLowerChar(ch), lo) << std::hex << c;
    }
    ++checked;
  }
  // The loop above ends quietly at the first line it can't read, so an empty or cut-off file would
  // pass without this count.
  EXPECT_GT(checked, 50000);
}

// ---------------------------------------------------------------------------------
// Strings

TEST(UnicodeStrings, WideTrim) {
  // Trimming takes control and format characters as well as blanks from both ends, here a no-break
  // space and a line feed. Those between other characters stay.
  EXPECT_EQ(WideTrim(u"\u00A0a\u000A"), u"a");
  EXPECT_EQ(WideTrim(u" \t \t"), u"");
  EXPECT_EQ(WideTrim(u"\uFEFF\u3000 a b \u200B\r\n"), u"a b");
  // A surrogate half must count as neither blank nor control, or the emoji would be trimmed away.
  EXPECT_EQ(WideTrim(u"\U0001F600"), u"\U0001F600");
  EXPECT_EQ(WideTrim(u""), u"");
}

TEST(UnicodeStrings, Utf8KnownForms) {
  EXPECT_EQ(WideToUTF8(u""), "");
  EXPECT_EQ(WideToUTF8(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(WideToUTF8(u"\u20AC"), "\xE2\x82\xAC");
  // A pair is one 4-byte character; a lone half becomes U+FFFD.
  EXPECT_EQ(WideToUTF8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // The expected bytes are split into two literals because a hex escape takes all the hex digits
  // that follow, and the letter a is one.
  EXPECT_EQ(WideToUTF8(std::u16string{0xD83D, 'a'}),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(WideToUTF8(std::u16string{'a', 0xDE00}), "a\xEF\xBF\xBD");
  // A low half before a high half is no pair, so both are replaced.
  EXPECT_EQ(WideToUTF8(std::u16string{0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(UTF8ToWide("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(UTF8ToWide(""), u"");
  // No 16-bit limit on lengths.
  std::u16string big(70000, u'\u0416');
  std::string bigUtf8 = WideToUTF8(big);
  // U+0416 takes two bytes in UTF-8, so 70000 units give 140000 bytes; both lengths are above
  // 65535.
  EXPECT_EQ(bigUtf8.size(), 140000u);
  EXPECT_EQ(UTF8ToWide(bigUtf8), big);
}

TEST(UnicodeStrings, Utf8MalformedInput) {
  const std::u16string R = u"\uFFFD";
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  // The number of replacements follows from how far the bytes could still begin a valid character.
  // E2 82 could, so it is replaced as one part. After E0 the second byte must be A0 to BF, so in
  // E0 80 80 the lead stands alone and each 80 is a stray: three replacements. F0 9F C3 A9 gives
  // one for F0 9F, and decoding restarts at C3.
  const Case cases[] = {
      {"\xC0\x80", R + R},  // overlong NUL
      {"\xC1\xBF", R + R},  // overlong
      {"\xE0\x80\x80", R + R + R},  // overlong 3-byte
      {"\xE0\x9F\xBF", R + R + R},
      {"\xF0\x80\x80\x80", R + R + R + R},  // overlong 4-byte
      {"\xED\xA0\x80", R + R + R},  // encoded surrogate
      {"\xED\xBF\xBF"
       "a",
       R + R + R + u"a"},
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", R + R + R + R + R},  // 5-byte form
      {"\xFC\x84\x80\x80\x80\x80", R + R + R + R + R + R},  // 6-byte form
      {"\x80x\xBF", R + u"x" + R},  // stray continuation bytes
      {"\xE2\x82", R},  // cut short at the end
      {"\xF0\x9F\x98", R},
      {"\xE2\x82"
       "A",
       R + u"A"},  // cut short by a new character
      {"\xF0\x9F\xC3\xA9", R + u"\u00E9"},
      {"\xFE\xFF", R + R},
      {"a\xC3", u"a" + R},
  };
  // Compared as hex so that a failure shows the code units instead of unreadable text.
  for (const auto& c : cases) EXPECT_EQ(Hex(UTF8ToWide(c.bytes)), Hex(c.expected)) << Hex(c.bytes);
}

// Every code point but the surrogates, both directions, against Python's codecs.
TEST(UnicodeStrings, Utf8AgreesWithPythonOverAllPlanes) {
  REQUIRE_TOOL("python3");
  TempDir dir;
  std::string u8 = dir.file("all.utf8"), u16 = dir.file("all.utf16");
  Python(
      "import sys\n"
      "s = \"\".join(chr(c) for c in range(1, 0x110000) if not 0xD800 <= c < 0xE000)\n"
      "open(sys.argv[1], \"wb\").write(s.encode(\"utf-8\"))\n"
      "open(sys.argv[2], \"wb\").write(s.encode(\"utf-16-le\"))\n",
      {u8, u16});
  std::string utf8 = ReadAll(u8);
  std::u16string utf16 = FromLE(ReadAll(u16));
  // The range starts at 1, so the BMP gives FFFF minus the 800 surrogates (hex), 63487 units. The
  // 100000 (hex) characters above it take two units each, 2097152. Together that is 2160639.
  ASSERT_EQ(utf16.size(), 0xFFFFu - 0x800 + 2 * 0x100000);
  // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of text.
  EXPECT_TRUE(WideToUTF8(utf16) == utf8);
  EXPECT_TRUE(UTF8ToWide(utf8) == utf16);
}

// Random byte soup, rich in lead and continuation bytes: U+FFFD placement must match
// Python's "replace" handler, which substitutes one per maximal malformed part.
TEST(UnicodeStrings, MalformedUtf8AgreesWithPython) {
  REQUIRE_TOOL("python3");
  TempDir dir;
  std::mt19937 rng(20240611);
  // Mostly the edges of the ranges UTF-8 allows: 80, 8F, 90, 9F, A0 and BF bound the second byte
  // after leads such as E0, ED, F0 and F4, and C0, C1 and F5 upwards can't begin a character at
  // all.
  const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                       0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                       0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF};
  std::string soup;
  std::vector<std::size_t> cuts;
  for (int piece = 0; piece < 4000; ++piece) {
    // Pieces are 1 to 12 bytes long and are joined without a separator, so a sequence may run from
    // one into the next; cuts keeps the end of each piece.
    int len = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < len; ++i) soup += static_cast<char>(interesting[rng() % sizeof interesting]);
    cuts.push_back(soup.size());
  }
  std::string in = dir.file("soup.bin"), out = dir.file("soup.utf16");
  WriteAll(in, soup);
  Python(
      "import sys\n"
      "b = open(sys.argv[1], \"rb\").read()\n"
      "open(sys.argv[2], \"wb\").write(b.decode(\"utf-8\", \"replace\").encode(\"utf-16-le\", \"surrogatepass\"))\n",
      {in, out});
  std::u16string expected = FromLE(ReadAll(out));
  std::u16string ours = UTF8ToWide(soup);
  ASSERT_EQ(ours.size(), expected.size());
  EXPECT_TRUE(ours == expected);
  // Every prefix ends cleanly too (truncation at arbitrary points).
  for (std::size_t i = 0; i < cuts.size(); i += 97) {
    // Python is not asked here. The decoded prefix must survive a further trip through UTF-8 and
    // back, which shows that a sequence broken at the cut became proper characters. Steps of 97
    // over 4000 cuts give 42 prefixes.
    std::u16string part = UTF8ToWide(std::string_view(soup).substr(0, cuts[i]));
    EXPECT_EQ(WideToUTF8(part), WideToUTF8(UTF8ToWide(WideToUTF8(part))));
  }
}

// Random UTF-16 with lone halves: the UTF-8 is always well-formed, a lone half is
// U+FFFD, and Python decodes our bytes to the text with the halves replaced.
TEST(UnicodeStrings, LoneSurrogatesBecomeReplacementCharacters) {
  REQUIRE_TOOL("python3");
  TempDir dir;
  std::mt19937 rng(7);
  // Surrogate edges with their neighbours D7FF and E000, which must not be replaced. Two of the
  // ten units are high halves and two are low, so about one position in 25 starts a valid pair and
  // the rest of the halves are lone.
  const char16_t units[] = {u'a', 0x00E9, 0x0800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
  std::u16string text;
  for (int i = 0; i < 20000; ++i) text += units[rng() % (sizeof units / sizeof units[0])];
  std::string ours = dir.file("ours.utf8"), src = dir.file("src.utf16"), out = dir.file("expected.utf16");
  WriteAll(ours, WideToUTF8(text));
  WriteAll(src, ToLE(text));
  // Our bytes are decoded strictly, so malformed UTF-8 raises an error and fails the run. Decoding
  // the UTF-16 source joins valid pairs into single characters first, so the substitution touches
  // lone halves only.
  Python(
      "import sys, re\n"
      "s = open(sys.argv[2], \"rb\").read().decode(\"utf-16-le\", \"surrogatepass\")\n"
      "s = re.sub(\"[\\ud800-\\udfff]\", \"\\ufffd\", s)\n"
      "t = open(sys.argv[1], \"rb\").read().decode(\"utf-8\")\n"
      "open(sys.argv[3], \"wb\").write(b\"1\" if s == t else b\"0\")\n",
      {ours, src, out});
  EXPECT_EQ(ReadAll(out), "1");
}

TEST(UnicodeStrings, WideStringReplace) {
  EXPECT_EQ(WideStringReplace(u"aXbxc", u"x", u"-", rfReplaceAll | rfIgnoreCase), u"a-b-c");
  EXPECT_EQ(WideStringReplace(u"aXbxc", u"x", u"-", rfReplaceAll), u"aXb-c");
  // Without rfReplaceAll the first match alone is replaced.
  EXPECT_EQ(WideStringReplace(u"aXbxc", u"x", u"-", rfIgnoreCase), u"a-bxc");
  // Positions are taken on the wide text, whatever the 8-bit form of the characters.
  EXPECT_EQ(WideStringReplace(u"\u00E9\u00E9X\u00E9x", u"x", u"-", rfReplaceAll | rfIgnoreCase),
            u"\u00E9\u00E9-\u00E9-");
  EXPECT_EQ(WideStringReplace(u"\u0416\u0436-\u0436", u"\u0416", u"\u00DF", rfReplaceAll | rfIgnoreCase),
            u"\u00DF\u00DF-\u00DF");
  EXPECT_EQ(WideStringReplace(u"\U0001F600 \U0001F600", u"\U0001F600", u":)", rfReplaceAll), u":) :)");
  // The search goes on behind a match, so "aaa" gives b for the first two letters and keeps the
  // third.
  EXPECT_EQ(WideStringReplace(u"aaa", u"aa", u"b", rfReplaceAll), u"ba");
  // An empty pattern matches nothing and leaves the text as it is.
  EXPECT_EQ(WideStringReplace(u"abc", u"", u"-", rfReplaceAll), u"abc");
  EXPECT_EQ(WideStringReplace(u"abc", u"x", u"-", rfReplaceAll), u"abc");
}

TEST(UnicodeStrings, AnsiTextPosMatchesAtCharacterStartsOnly) {
  // Positions count bytes from 1, and 0 means not found: a is byte 1, the two-byte character 2 and
  // 3, so b is at 4.
  EXPECT_EQ(AnsiTextPos("b",
                        "a\xC3\xA9"
                        "b"),
            4);
  EXPECT_EQ(AnsiTextPos("\xC3\xA9", "a\xC3\xA9"), 2);
  EXPECT_EQ(AnsiTextPos("\xA9", "\xC3\xA9\xA9"), 3);  // not inside the character, but the stray byte
  EXPECT_EQ(AnsiTextPos("B", "ab"), 0);
  EXPECT_EQ(AnsiTextPos("", "ab"), 0);
  EXPECT_EQ(AnsiTextPos("abc", "ab"), 0);
}

TEST(UnicodeStrings, WideSubString) {
  struct Case {
    int index, count;
    const char16_t* expected;
  };
  // The index counts from 1. A lower one is raised to 1 without shortening the count, so {0, 2}
  // gives "ab" and not "a". A count beyond the end is cut, and a negative one gives an empty text.
  const Case cases[] = {{1, 2, u"ab"}, {0, 2, u"ab"}, {-5, 1, u"a"}, {3, 10, u"cd"},
                        {4, 1, u"d"},  {5, 1, u""},   {2, -1, u""},  {2, 0, u""}};
  for (const auto& c : cases)
    EXPECT_EQ(WideSubString(u"abcd", c.index, c.count), c.expected) << c.index << "," << c.count;
}

TEST(UnicodeStrings, ZeroTerminatedHelpers) {
  EXPECT_EQ(WidePCharLength(nullptr), 0);
  EXPECT_EQ(WidePCharLength(u"abc"), 3);
  WidePChar block = WidePCharAlloc(5);
  // The size is in bytes and covers just the units asked for: 5 units of 2 bytes. The copy of
  // "hello" below has 12, as it includes the terminator.
  EXPECT_EQ(WidePCharSize(block.get()), 10u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(block[i], 0);
  WidePChar dup = WidePCharDup(u"hello");
  EXPECT_EQ(std::u16string(dup.get()), u"hello");
  EXPECT_EQ(WidePCharSize(dup.get()), 12u);
  EXPECT_FALSE(WidePCharDup(nullptr));
  // Copies h, e, l onto positions 1 to 3, leaving the first h and the final o: "hhelo". A plain
  // forward copy would overwrite units before reading them.
  WidePCharMove(dup.get(), dup.get() + 1, 3);  // overlapping
  EXPECT_EQ(std::u16string(dup.get()), u"hhelo");
  char16_t swapped[] = {0x4100, 0x0042, 0, 0x4300};
  SwapWideByteOrder(swapped);
  EXPECT_EQ(swapped[0], 0x0041);
  EXPECT_EQ(swapped[1], 0x4200);
  EXPECT_EQ(swapped[3], 0x4300);  // after the terminator: untouched
}

}  // namespace unicode_test

// A sorted list is sorted by keys made once per item; the order, ties between texts equal
// without case included, is the one the list's quicksort gives comparing the texts.
TEST(UnicodeStrings, SortedListKeepsTheCollatedOrder) {
  // Holds groups that differ in case alone, to produce ties, along with accents, hyphens, digits
  // and Cyrillic.
  const std::u16string names[] = {u"abc",    u"ABC",    u"Abc",      u"ab-c",        u"a'bc",   u"résumé", u"RESUME",
                                  u"Résumé", u"resume", u"Ёжик",     u"ёжик",        u"ежик",   u"Ангел",  u"АНГЕЛ",
                                  u"100",    u"9",      u"10 Years", u"2 Unlimited", u"co-op",  u"coop",   u"Co-op",
                                  u"Zoë",    u"zoe",    u"ZOE",      u"Straße",      u"strasse"};
  std::mt19937 random(118);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::u16string> items(std::begin(names), std::end(names));
    std::shuffle(items.begin(), items.end(), random);
    TWideStringList list;
    // Names that compare equal must all stay in the list; the count check below relies on it.
    list.SetDuplicates(dupAccept);
    for (const auto& item : items) list.Add(item);
    // Sorting is switched on after the items are in, so the list starts from the same shuffled
    // order as the reference below. Quicksort is not stable, so the order of ties depends on that
    // starting order.
    list.SetSorted(true);
    // The same quicksort comparing the texts themselves.
    std::u16string pivot;
    // The pivot is kept as a copy, because the swaps may move the item it was taken from. Both
    // bounds are inclusive.
    rtl::QuickSort(
        0, int(items.size()) - 1, [&](int i) { pivot = items[std::size_t(i)]; },
        [&](int i) { return LocaleCompareText(items[std::size_t(i)], pivot, list.Language()); },
        [&](int i, int j) { std::swap(items[std::size_t(i)], items[std::size_t(j)]); });
    ASSERT_EQ(list.Count(), int(items.size()));
    for (int i = 0; i < list.Count(); ++i)
      EXPECT_EQ(WideToUTF8(list.Strings(i)), WideToUTF8(items[std::size_t(i)])) << round << " " << i;
    // Checks the order by itself, without relying on the reference sort.
    for (int i = 1; i < list.Count(); ++i)
      EXPECT_LE(LocaleCompareText(list.Strings(i - 1), list.Strings(i), list.Language()), 0);
  }
}
