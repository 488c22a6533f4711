// UTF-8, UTF-7 and code-page conversions, line breaks and the rich-text test, checked
// against Python's codecs and re, plus the lax decoder's and the buffers' own rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/core/CodePages.h"
#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/core/Guids.h"
#include "platform/core/Handles.h"
#include "platform/core/Registry.h"
#include "platform/rtl/Classes.h"
#include "tests/uni/UniTestKit.h"
#include "uni/UniClasses.h"
#include "uni/UniSysUtils.h"
#include "uni/UniSystem.h"

using namespace uni_test;

namespace uni_system_test {

TEST(UniUtf8, AgreesWithPythonOnRandomTextOverEveryPlane) {
  REQUIRE_TOOL("python3");
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(9001);
  std::vector<std::u16string> texts;
  Oracle oracle;
  for (int i = 0; i < 1500; ++i) {
    texts.push_back(RandomText(rng, 24, i % 3 == 0));
    // Questions are collected and answered in one batch, in the order asked; the answer at i
    // therefore belongs to text i.
    oracle.Ask("u8enc " + Hex(texts.back()));
  }
  auto answers = oracle.Answers();
  int lone = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string ours = WideToUtf8(texts[i]);
    ASSERT_EQ(Hex(ours), answers[i]) << "text " << i;
    // Unpaired surrogates come back too: the lax decoder takes their three-byte form.
    ASSERT_EQ(Utf8ToWide(ours), texts[i]) << "text " << i;
    // Without a buffer the function just measures: the byte count plus one for the terminator.
    ASSERT_EQ(WideToUtf8Buffer(nullptr, 0, texts[i].data(), int(texts[i].size())), int(ours.size()) + 1);
    // Queued for a second batch, read after this loop; it covers every third text.
    if (i % 3 == 0) oracle.Ask("u8dec " + Hex(ours));
    for (std::size_t k = 0; k < texts[i].size(); ++k) {
      char16_t u = texts[i][k];
      // A high surrogate is paired when a low one follows, a low one when a high one stands before
      // it. Anything else in D800 to DFFF is unpaired.
      bool paired = (u >= 0xD800 && u <= 0xDBFF && k + 1 < texts[i].size() && texts[i][k + 1] >= 0xDC00 &&
                     texts[i][k + 1] <= 0xDFFF) ||
          (u >= 0xDC00 && u <= 0xDFFF && k > 0 && texts[i][k - 1] >= 0xD800 && texts[i][k - 1] <= 0xDBFF);
      if (u >= 0xD800 && u <= 0xDFFF && !paired) {
        ++lone;
        // One is enough: `lone` counts texts, not units.
        break;
      }
    }
  }
  // Guards against a generator that hardly ever makes the hard case, which would let the test pass
  // without trying it.
  EXPECT_GT(lone, 100);
  // Python's strict decoder agrees wherever it accepts the bytes (it refuses lone surrogates).
  auto decoded = oracle.Answers();
  int accepted = 0;
  // k counts the answers and i the texts, three apart: answer 1 belongs to text 3.
  for (std::size_t k = 0, i = 0; i < texts.size(); i += 3, ++k) {
    if (decoded[k] == "ERR") continue;
    ++accepted;
    EXPECT_EQ(Hex(Utf8ToWide(WideToUtf8(texts[i]))), decoded[k]);
  }
  EXPECT_GT(accepted, 100);
}

TEST(UniUtf8, LaxDecoderTable) {
  struct Case {
    const char* bytes;
    std::u16string wide;
  };
  // The decoder looks at few bits of the leading byte. For 9F BF the low bits 1F and 3F give 1F *
  // 40 + 3F = 7FF in hex; E0 81 81 gives 0, 1, 1 and so 41, the letter A. A sequence that is cut
  // short or has a wrong continuation makes the whole result empty.
  const Case cases[] = {
      {"\xC3", u""},  // cut short
      {"\xC3\x41", u""},  // bad continuation
      {"\xE2\x82", u""},  // cut short
      {"\x9F\xBF", u"\u07FF"},  // a stray continuation byte leads
      {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},  // two and three bytes
      {"\xE0\x81\x81", u"A"},  // over-long, taken
      {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},  // a pair as two three-byte forms
      {"\xF0\x9F\x98\x80!", u"\U0001F600!"},  // four bytes: a pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},  //
      {"\xF4\x90\x80\x80", u""},  // beyond U+10FFFF
      {"\xF0\x9F\x98", u""},  // cut short
      {"\xF0\x9F\x41\x80", u""},  // bad continuation
      {"\xFF\xBF\xBF", u"\uFFFF"},  // bit 0x20: a three-byte form
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.bytes), c.wide) << Hex(std::string_view(c.bytes));
  // C0 80 is a zero unit, not the end of the text.
  EXPECT_EQ(Utf8ToWide(std::string_view("\xC0\x80", 2)), std::u16string(1, u'\0'));
  // The buffer form tells malformed input (-1) from an absent source (0); the string form gives an
  // empty text for malformed input.
  EXPECT_EQ(Utf8ToWideBuffer(nullptr, 0, "\xC3", 1), -1);
  EXPECT_EQ(Utf8ToWideBuffer(nullptr, 0, nullptr, 5), 0);
  EXPECT_EQ(WideToUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
}

TEST(UniUtf8, BuffersWithSmallCapacitiesNeverWriteOutsideOrCutASequence) {
  struct Case {
    int capacity;
    std::u16string source;
    // Counts the terminator, so 1 means an empty string was written and 0 that nothing was.
    int result;
    std::string written;  // up to the terminator
  };
  // A sequence goes in whole or not at all. Two bytes of room cannot take the two of U+00E9 and
  // the terminator, so just the terminator is written; with three the letter fits. In "a" and the
  // euro sign with room for 3, the a is kept and the rest left out.
  const Case toUtf8[] = {
      {0, u"ab", 0, ""},         {1, u"ab", 1, ""},
      {2, u"ab", 2, "a"},        {3, u"ab", 3, "ab"},
      {2, u"\u00E9", 1, ""},     {3, u"\u00E9", 3, "\xC3\xA9"},
      {3, u"a\u20AC", 2, "a"},   {4, u"\u20AC", 4, "\xE2\x82\xAC"},
      {4, u"\U0001F600", 1, ""}, {5, u"\U0001F600", 5, "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : toUtf8) {
    char buffer[16];
    std::memset(buffer, 'Z', sizeof buffer);
    // The result starts at index 4 of 16, so bytes 0 to 3 and those from 4 + capacity on must
    // still be Z afterwards.
    char* dest = buffer + 4;  // guards on both sides
    EXPECT_EQ(WideToUtf8Buffer(dest, c.capacity, c.source.data(), int(c.source.size())), c.result) << c.capacity;
    // With a result of 0 there is no terminator, so the buffer must not be read as a string.
    if (c.result > 0) {
      EXPECT_EQ(std::string(dest), c.written) << c.capacity;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], 'Z');
    for (int i = 4 + std::max(c.capacity, 0); i < 16; ++i) EXPECT_EQ(buffer[i], 'Z') << c.capacity;
  }
  struct WideCase {
    int capacity;
    std::string source;
    int result;
    std::u16string written;
  };
  // The same rules in UTF-16 units: a surrogate pair needs 2 units and the terminator a third, so
  // room for 2 gives an empty string. A negative capacity counts as none.
  const WideCase toWide[] = {
      {0, "ab", 0, u""},
      {1, "ab", 1, u""},
      {2, "ab", 2, u"a"},
      {3, "ab", 3, u"ab"},
      {-1, "ab", 0, u""},
      {2, "\xF0\x9F\x98\x80", 1, u""},
      {3, "\xF0\x9F\x98\x80", 3, u"\U0001F600"},
      {3, "a\xF0\x9F\x98\x80", 2, u"a"},
  };
  for (const WideCase& c : toWide) {
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'Z');
    char16_t* dest = buffer + 4;
    EXPECT_EQ(Utf8ToWideBuffer(dest, c.capacity, c.source.data(), int(c.source.size())), c.result) << c.capacity;
    if (c.result > 0) {
      EXPECT_EQ(std::u16string(dest), c.written) << c.capacity;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], u'Z');
    // std::max keeps the start of the guard at index 4 for the negative capacity.
    for (int i = 4 + std::max(c.capacity, 0); i < 16; ++i) EXPECT_EQ(buffer[i], u'Z') << c.capacity;
  }
}

TEST(UniUtf7, EncodesTheTableExactly) {
  struct Case {
    std::u16string wide;
    const char* utf7;
  };
  // The closing "-" is written just where the next character could be read as part of the run:
  // before 1, a and "-", but not before a space, a full stop or the end. A plus sign on its own is
  // "+-", yet inside a run it is encoded with the rest, as in "+AKMAKw".
  const Case cases[] = {
      {u"A+B", "A+-B"},
      {u"\u00A31", "+AKM-1"},
      {u"\u00A3a", "+AKM-a"},
      {u"\u00A3 ", "+AKM "},
      {u"\u00A3-", "+AKM--"},
      {u"\u00A3", "+AKM"},
      {u"~", "+AH4"},
      {u"", ""},
      {u"Hi! \"x\" {y}", "Hi! \"x\" {y}"},
      {u"\u00A3+", "+AKMAKw"},
      {u"a\u2262\u0391.", "a+ImIDkQ."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUtf7(c.wide), c.utf7);
    // Each row is read back as well, so runs that end without "-" have to decode too.
    EXPECT_EQ(Utf7ToWide(c.utf7), c.wide) << c.utf7;
  }
}

TEST(UniUtf7, DecodesTheRulesAndRefusesInvalidInput) {
  EXPECT_EQ(Utf7ToWide("+-"), u"+");
  EXPECT_EQ(Utf7ToWide("A+ImIDkQ."), u"A\u2262\u0391.");  // the example of RFC 2152
  EXPECT_EQ(Utf7ToWide("Hi Mom -+Jjo--!"), u"Hi Mom -\u263A-!");
  EXPECT_EQ(Utf7ToWide("+ZeVnLIqe-"), u"\u65E5\u672C\u8A9E");
  // Refused are a shift with nothing encoded behind it, leftover bits that are not zero, bytes
  // above 7F inside or outside a run, and a run whose 6 bits are too few for a unit.
  for (const char* bad : {"+", "++", "+ ", "+AKN-", "a\x80", "+AKM\xC3", "+A-"}) {
    try {
      Utf7ToWide(bad);
      // Reached just when no exception came, so an accepted bad input fails the test by name.
      ADD_FAILURE() << "accepted " << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid UTF7") << bad;
    }
  }
}

TEST(UniUtf7, RoundTripsWithPython) {
  REQUIRE_TOOL("python3");
  std::mt19937 rng(77);
  std::vector<std::u16string> texts;
  Oracle oracle;
  std::string ascii = "+-~\\ !\"#$%&'()*+,-./:;<=>?@[]^_`{|}az09\t\r\n";
  for (int i = 0; i < 1200; ++i) {
    std::u16string t = RandomText(rng, 16, false);
    // Plenty of the characters whose handling differs between the sets.
    for (int k = std::uniform_int_distribution<int>(0, 6)(rng); k > 0; --k)
      t.insert(std::uniform_int_distribution<std::size_t>(0, t.size())(rng), 1,
               static_cast<char16_t>(ascii[std::uniform_int_distribution<std::size_t>(0, ascii.size() - 1)(rng)]));
    texts.push_back(t);
    // Two questions for each text, so text i has its answers at 2 * i and 2 * i + 1.
    oracle.Ask("u7dec " + Hex(WideToUtf7(t)));  // Python reads ours
    oracle.Ask("u7enc " + Hex(t));  // we read Python's
  }
  auto answers = oracle.Answers();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(answers[2 * i], Hex(texts[i])) << "ours: " << WideToUtf7(texts[i]);
    // UTF-7 allows more than one spelling of a text, so Python's bytes are decoded and the texts
    // compared, not the bytes.
    EXPECT_EQ(Utf7ToWide(Bytes(answers[2 * i + 1])), texts[i]) << "Python's: " << Bytes(answers[2 * i + 1]);
  }
}

TEST(UniCodePages, LegacyPagesAgreeWithPython) {
  REQUIRE_TOOL("python3");
  std::mt19937 rng(5);
  struct Page {
    UINT page;
    const char* codec;
    // The range of units drawn, both ends included; wider than the page itself, so some characters
    // are ones it lacks.
    char16_t lo, hi;
  };
  const Page pages[] = {{1251, "cp1251", 0x20, 0x4FF}, {1252, "cp1252", 0x20, 0x2122}, {932, "cp932", 0x20, 0x9FFF}};
  Oracle oracle;
  std::vector<UINT> asked;
  for (const Page& p : pages)
    for (int i = 0; i < 200; ++i) {
      std::u16string t;
      for (int n = 0; n < 12; ++n) t += static_cast<char16_t>(std::uniform_int_distribution<int>(p.lo, p.hi)(rng));
      oracle.Ask(std::string("cp ") + p.codec + " " + Hex(t));
      // Runs in step with the questions, so each answer can be matched with its page.
      asked.push_back(p.page);
    }
  auto answers = oracle.Answers();
  int nonAscii = 0;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // An answer is two hex fields with a space between: the bytes Python encoded, then what it
    // reads back from them. Comparing with the second field keeps characters that the page lacks
    // from counting as errors.
    std::string bytes = Bytes(answers[i].substr(0, answers[i].find(' ')));
    std::string wide = answers[i].substr(answers[i].find(' ') + 1);
    EXPECT_EQ(Hex(StringToWideCP(bytes, asked[i])), wide) << asked[i] << " " << Hex(bytes);
    // Page 932 has characters with two byte forms (NEC and IBM rows), which the two
    // converters choose differently; encoding is compared on the single-byte pages.
    if (asked[i] != 932) {
      EXPECT_EQ(WideToStringCP(Units(wide), asked[i]), bytes) << asked[i];
    }
    // The bool adds 0 or 1, so this counts texts with at least one byte above 7F.
    nonAscii += std::any_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; });
  }
  EXPECT_GT(nonAscii, 300);
  // The two Unicode pages go through the same functions as the legacy ones and must give the UTF-7
  // and UTF-8 results.
  EXPECT_EQ(StringToWideCP("+AKM", CP_UTF7), u"\u00A3");
  EXPECT_EQ(StringToWideCP("\xC3\xA9", CP_UTF8), u"\u00E9");
  EXPECT_EQ(WideToStringCP(u"~", CP_UTF7), "+AH4");
}

TEST(UniText, LineBreaksAndRichTextAgreeWithAPythonModel) {
  REQUIRE_TOOL("python3");
  // The rich-text test depends on the legacy page, so it is fixed to the one named in the
  // questions to Python.
  testsupport::ScopedEnv western("TAGVANE_CODEPAGE", "1252");
  std::mt19937 rng(42);
  // Chosen so that random joins make CR LF pairs, lone breaks and rich-text openings in both
  // cases. U+00E9 is in page 1252 and U+042F is not.
  const std::u16string pieces[] = {u"a",      u"\r",      u"\n",     u"\u2028", u" ",
                                   u"{\\rtf", u"{\\RtF1", u"\u00E9", u"\t",     u"\u042F"};
  std::vector<std::u16string> texts;
  Oracle oracle;
  for (int i = 0; i < 900; ++i) {
    std::u16string t;
    for (int n = std::uniform_int_distribution<int>(0, 10)(rng); n > 0; --n)
      t += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
    texts.push_back(t);
    for (int style = 0; style < 3; ++style) oracle.Ask("breaks " + std::to_string(style) + " " + Hex(t));
    // The fourth question for each text: answers 4 * i to 4 * i + 2 are the break styles, 4 * i +
    // 3 the rich-text verdict.
    oracle.Ask("rich cp1252 " + Hex(t));
  }
  auto answers = oracle.Answers();
  int rich = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (int style = 0; style < 3; ++style) {
      std::u16string ours = WideAdjustLineBreaks(texts[i], TTextLineBreakStyle(style));
      EXPECT_EQ(Hex(ours), answers[4 * i + style]) << Hex(texts[i]) << " style " << style;
      // The length function must foretell the exact size that the conversion produces.
      EXPECT_EQ(WideAdjustLineBreaksLength(texts[i], TTextLineBreakStyle(style)), ours.size());
    }
    EXPECT_EQ(IsRichTextString(texts[i]) ? "1" : "0", answers[4 * i + 3]) << Hex(texts[i]);
    rich += answers[4 * i + 3] == "1";
  }
  // Makes sure that enough texts were really taken for rich text.
  EXPECT_GT(rich, 20);
}

TEST(UniText, LineBreakAndRichTextTable) {
  // CR LF counts as one break and not two.
  EXPECT_EQ(WideAdjustLineBreaks(u"a\r\nb\rc\nd", tlbsLF), u"a\nb\nc\nd");
  EXPECT_EQ(WideAdjustLineBreaks(u"a\r\nb\rc\nd", tlbsCRLF), u"a\r\nb\r\nc\r\nd");
  // LF before CR is two breaks, and U+2028 is one as well.
  EXPECT_EQ(WideAdjustLineBreaks(u"a\n\rb\u2028", tlbsCR), u"a\r\rb\r");
  // Leading spaces are skipped, the letters may be in either case, and the whole of "{\rtf" must
  // be there.
  EXPECT_TRUE(IsRichTextString(u"  {\\rtf1 x}"));
  EXPECT_TRUE(IsRichTextString(u"{\\RTF"));
  EXPECT_FALSE(IsRichTextString(u"{\\rt"));
  // A letter of the legacy page is plain text; one the page lacks does not count.
  struct Case {
    const char* Page;
    std::u16string Text;
    bool Rich;
  };
  // The same two letters under two pages: U+00E9 is in 1252 and not in 1251, U+042F the other way
  // round, so the verdicts swap with the page.
  const Case cases[] = {
      {"1252", u"{\\rtf1 caf\u00E9}", false},
      {"1252", u"{\\rtf1 \u042F}", true},
      {"1251", u"{\\rtf1 \u042F}", false},
      {"1251", u"{\\rtf1 caf\u00E9}", true},
  };
  for (const Case& c : cases) {
    testsupport::ScopedEnv page("TAGVANE_CODEPAGE", c.Page);
    EXPECT_EQ(IsRichTextString(c.Text), c.Rich) << c.Page << " " << WideToUtf8(c.Text);
  }
}

TEST(UniText, ComparisonsBuffersAndFormat) {
  EXPECT_EQ(WideCompareText(u"\u0416\u0443\u043A", u"\u0436\u0423\u041A"), 0);
  EXPECT_NE(WideCompareCased(u"\u0416", u"\u0436"), 0);
  // By code unit a capital B comes before a small a; the comparison must ignore case to put apple
  // first.
  EXPECT_LT(WideCompareText(u"apple", u"Banana"), 0);
  EXPECT_TRUE(WideSameText(u"ABC", u"abc"));
  EXPECT_FALSE(WideSameStr(u"ABC", u"abc"));
  char16_t buffer[8] = u"abcdef";
  EXPECT_EQ(WideBufferLength(buffer), 6);
  EXPECT_EQ(WideBufferEnd(buffer), buffer + 6);
  char16_t copy[8];
  // Three units are copied and a terminator is added.
  EXPECT_EQ(std::u16string(WideBufferCopy(copy, buffer, 3)), u"abc");
  // The copy stops at the end of the source even though 5 units were allowed.
  EXPECT_EQ(std::u16string(WideBufferCopy(copy, u"xy", 5)), u"xy");
  // Copying upwards unit by unit would repeat the first a; a correct move puts abcd at index 1,
  // leaves f at 5 and gives "aabcdf".
  WideStrMove(buffer + 1, buffer, 4);  // overlapping blocks
  EXPECT_EQ(std::u16string(buffer), u"aabcdf");
  // Wide and 8-bit arguments may be mixed in one call.
  EXPECT_EQ(WideFormat(u"%s (%s)", {std::u16string(u"\u0421\u043E\u0445\u0440"), "Ctrl+S"}),
            u"\u0421\u043E\u0445\u0440 (Ctrl+S)");
  // Values up to FFFF are resource numbers; from 10000 on they are taken as pointers to names.
  EXPECT_TRUE(IsIntResourceId(0xFFFF));
  EXPECT_FALSE(IsIntResourceId(0x10000));
}

TEST(UniText, KeyboardPageFollowsTheUsersLocale) {
  testsupport::ScopedEnv locale("LC_ALL", "ru_RU.UTF-8");
  EXPECT_EQ(KeyboardCodePage(), 1251u);
  // Byte C0 is the Cyrillic capital A in page 1251, while ASCII stays the same in both pages.
  EXPECT_EQ(KeyboardCharToWide(0xC0), u'\u0410');
  EXPECT_EQ(KeyboardCharToWide('a'), u'a');
  EXPECT_EQ(CodePageOfLocale(0x0411), 932u);  // Japanese
  // Set over the first value while that is still in force, so the page must be worked out anew and
  // not remembered.
  testsupport::ScopedEnv western("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(KeyboardCodePage(), 1252u);
  EXPECT_EQ(KeyboardCharToWide(0xC4), u'\u00C4');
}

TEST(UniText, ResourceStringsAndPlatformErrors) {
  // Three bytes of UTF-8 signature and one Cyrillic letter; the signature is taken off when text
  // follows.
  static const char utf8[] = "\xEF\xBB\xBF\xD0\x96";
  static const char signature[] = "\xEF\xBB\xBF";
  static const char plain[] = "caf\xC3\xA9";
  // The second field holds either the address of a text or a resource number. 65001 is below 10000
  // hex, so it is taken as a number, and with no such string the result is empty.
  TResStringRec r1{nullptr, reinterpret_cast<std::uintptr_t>(utf8)};
  TResStringRec r2{nullptr, reinterpret_cast<std::uintptr_t>(signature)};
  TResStringRec r3{nullptr, reinterpret_cast<std::uintptr_t>(plain)};
  TResStringRec numbered{nullptr, 65001};
  EXPECT_EQ(LoadWideResString(&r1), u"\u0416");
  // A signature with nothing behind it is not removed and comes back as the character U+FEFF.
  EXPECT_EQ(LoadWideResString(&r2), u"\uFEFF");
  EXPECT_EQ(LoadWideResString(&r3), u"caf\u00E9");
  EXPECT_EQ(LoadWideResString(&numbered), u"");
  EXPECT_EQ(LoadWideResString(nullptr), u"");
  // With no error recorded the exception has its general message and names no code.
  SetLastError(0);
  try {
    CheckPlatformResult(0);
    ADD_FAILURE();
  } catch (const EWin32Error& e) {
    EXPECT_STREQ(e.what(), "A Win32 API function failed");
  }
  SetLastError(2);
  try {
    RaiseLastPlatformError();
  } catch (const EWin32Error& e) {
    EXPECT_EQ(e.ErrorCode, 2u);
    // rfind from position 0 tests just the beginning, since the system's own description follows
    // and may vary.
    EXPECT_EQ(std::string(e.what()).rfind("Win32 Error.  Code: 2.\n", 0), 0u) << e.what();
  }
  // A result other than 0 means success and is handed back unchanged.
  EXPECT_EQ(CheckPlatformResult(7), 7);
}

}  // namespace uni_system_test

namespace uni_system_test {

// Sets a key's default value below HKEY_CURRENT_USER (the machine's keys are read-only).
void SetDefault(const std::u16string& Path, const std::u16string& Value) {
  HKEY key = nullptr;
  // Opens the key if it exists and makes it otherwise, so a test can call this again to replace a
  // value.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The null name selects the key's default value. The size is in bytes and includes the
  // terminator, so it is 2 for each unit and 2 more.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                           static_cast<DWORD>((Value.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(UniFiles, OpenModesAttributesAndInstalledClasses) {
  testsupport::TempDir dir;
  // The Cyrillic file name must survive the way from wide text to the file system.
  std::u16string name = AnsiToWide(dir.file("\u0444.txt"));
  EXPECT_FALSE(WideFileExists(name));
  EXPECT_EQ(WideFileGetAttr(name), -1);
  EXPECT_EQ(WideFileOpen(name, fmOpenRead), INVALID_HANDLE_VALUE);
  HANDLE created = WideFileCreate(name);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  // Created shared with nobody: no second open while it is held.
  EXPECT_EQ(WideFileOpen(name, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
  CloseHandle(created);
  EXPECT_TRUE(WideFileExists(name));
  EXPECT_FALSE(WideFileExists(AnsiToWide(dir.path().string())));  // a folder
  // A folder has attributes, although WideFileExists answers false for it.
  EXPECT_NE(WideFileGetAttr(AnsiToWide(dir.path().string())) & FILE_ATTRIBUTE_DIRECTORY, 0);
  // 0x20: reading while others may read, not write.
  HANDLE reader = WideFileOpen(name, fmOpenRead | fmShareDenyWrite);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE second = WideFileOpen(name, fmOpenRead | fmShareDenyWrite);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  // This open denies nothing itself, but it asks to write, and the two readers have shut writers
  // out.
  EXPECT_EQ(WideFileOpen(name, fmOpenReadWrite | fmShareDenyNone), INVALID_HANDLE_VALUE);
  CloseHandle(second);
  CloseHandle(reader);
  // Works because both readers have been closed; an exclusive open needs the file to itself.
  HANDLE writer = WideFileOpen(name, fmOpenWrite | fmShareExclusive);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(writer, "x", 1, &written, nullptr));
  CloseHandle(writer);

  // Must come before the registry calls below, so that the configuration folder is already the
  // temporary one when the keys are written.
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
  const CLSID id{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  const std::u16string key = u"SOFTWARE\\Classes\\CLSID\\" + AnsiToWide(GuidToString(id));
  EXPECT_FALSE(IsComClassInstalled(id));
  // Points at the text file made above; for this check it is enough that the file exists.
  SetDefault(key + u"\\InProcServer32", name);
  EXPECT_FALSE(IsComClassInstalled(id));  // no program identifier
  SetDefault(key + u"\\ProgID", u"Tagvane.Test.1");
  EXPECT_TRUE(IsComClassInstalled(id));
  SetDefault(key + u"\\InProcServer32", name + u".gone");
  // The program identifier is still there, but the server path now names a file that does not
  // exist.
  EXPECT_FALSE(IsComClassInstalled(id));
  SetDefault(key + u"\\InProcServer32", u"");
  SetDefault(key + u"\\InProcServer", name);  // the older key serves when the first is empty
  EXPECT_TRUE(IsComClassInstalled(id));
}

// One interface it answers for, one it does not.
struct Answering : ComObject<IUnknown> {};

TEST(UniFiles, SupportsInterfaceLetsGoOfWhatItObtained) {
  // The object starts with one reference, held by this test.
  auto* object = new Answering;
  EXPECT_TRUE(SupportsInterface(object, IID_IUnknown));
  const IID other{0xAAAAAAAA, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_FALSE(SupportsInterface(object, other));
  EXPECT_FALSE(SupportsInterface(nullptr, IID_IUnknown));
  // Release returns the count that is left: a reference kept by SupportsInterface would make it 1.
  // The object is gone after this line and must not be used.
  EXPECT_EQ(object->Release(), 0u);  // only the reference it was made with was left
}

}  // namespace uni_system_test
