/*
 * Checks conversion between UTF-16 and byte code pages, and the choice of the page used for tags.
 * Sample texts are converted and compared byte for byte with the output of the iconv tool, then
 * converted back. Further tests pin down the handling of missing characters, malformed bytes and
 * unknown pages, and the return values and error codes of the Windows-style calls. The tag page is
 * read from environment variables, which are process-wide, so the last test changes them through a
 * scoped helper that puts the earlier values back.
 */
#include "platform/core/CodePages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/core/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

// Sets (or clears) an environment variable for the life of a test.
class EnvVar {
public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // not survive the change. The name is kept as a bare pointer and must outlive the object; string
  // literals do.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // An empty optional means the variable was unset, which is not the same as set to "". Nested
  // objects for one variable unwind in reverse order, so each restores what it found.
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

// The iconv name is stored apart because it can't be derived from the number: 28591 is ISO-8859-1
// there.
struct PageSample {
  UINT page;
  const char* iconvName;
  const char* utf8;  // text that every one of its characters has in the page
};

// A character the page lacks would fail the lossless check, so new samples must stay within their
// page. The two UTF-16 rows name the byte order, which keeps iconv from writing a byte order mark.
const PageSample kSamples[] = {
    {1250, "CP1250", "Zażółć gęślą jaźń, Příliš žluťoučký kůň"},
    {1251, "CP1251", "Съешь же ещё этих мягких булок, Ґґ Її"},
    {1252, "CP1252", "Déjà vu – Ærøskøbing, œuvre €5 “quoted”"},
    {1253, "CP1253", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"},
    {1254, "CP1254", "Pijamalı hasta yağız şoföre çabucak güvendi İı"},
    {1255, "CP1255", "שלום עולם"},
    {1256, "CP1256", "مرحبا بالعالم گ"},
    {1257, "CP1257", "Ąžuolas, Rīga, Tallinn õ"},
    {1258, "CP1258", "Viet Nam đồng"},
    {874, "CP874", "สวัสดีชาวโลก"},
    {932, "CP932", "日本語のテキスト、ｶﾀｶﾅ"},
    {936, "CP936", "简体中文测试"},
    {949, "CP949", "한국어 텍스트"},
    {950, "CP950", "繁體中文測試"},
    {437, "CP437", "Ça ñ ░▒▓ ╔═╗"},
    {850, "CP850", "Ça ñ Øre ß"},
    {28591, "ISO-8859-1", "Grüße aus Köln"},
    {28595, "ISO-8859-5", "Привет"},
    {10029, "MAC-CENTRALEUROPE", "Zażółć gęślą jaźń, Příliš"},
    {65001, "UTF-8", "Mixed: Ж 日本 🎵"},
    {1200, "UTF-16LE", "UTF-16 🎵 Ж"},
    {1201, "UTF-16BE", "UTF-16 🎵 Ж"},
};

TEST(CodePages, PlatformPageIsUtf8) {
  EXPECT_EQ(GetACP(), 65001u);
  EXPECT_EQ(AnsiToWide("Grüße 🎵"), u"Grüße 🎵");
  EXPECT_EQ(WideToAnsi(u"Grüße 🎵"), "Grüße 🎵");
  EXPECT_EQ(MultiByteToWide(CP_ACP, "Ж"), u"Ж");
}

TEST(CodePages, EveryPageMatchesIconvAndRoundTrips) {
  REQUIRE_TOOL("iconv");
  testsupport::TempDir dir;
  for (const auto& s : kSamples) {
    SCOPED_TRACE(s.page);
    std::u16string wide = AnsiToWide(s.utf8);
    // Starts as true so that the call has to clear it; an untouched flag would fail the next
    // check.
    bool lossy = true;
    std::string ours = WideToMultiByte(s.page, wide, &lossy);
    EXPECT_FALSE(lossy);
    EXPECT_TRUE(TextFitsCodePage(s.page, wide));

    testsupport::WriteAll(dir.path() / "in.txt", s.utf8);
    std::string theirs;
    ASSERT_EQ(testsupport::Run(std::string("iconv -f UTF-8 -t ") + s.iconvName + " " + dir.file("in.txt"), &theirs), 0);
    EXPECT_EQ(ours, theirs);
    // Decodes iconv's bytes instead of our own, so an error made alike in both directions can't
    // cancel itself out.
    EXPECT_EQ(MultiByteToWide(s.page, theirs), wide);
  }
}

TEST(CodePages, MissingCharactersBecomeOneQuestionMarkEach) {
  bool lossy = false;
  // The note is two UTF-16 units but one character, so seven units give six bytes.
  EXPECT_EQ(WideToMultiByte(1252, u"a日本b🎵c", &lossy), "a??b?c");
  EXPECT_TRUE(lossy);
  EXPECT_EQ(WideToMultiByte(1251, u"Жé", &lossy), "\xC6?");
  EXPECT_TRUE(lossy);
  // A stateful page leaves its shifted state before the '?'.
  std::string jis = WideToMultiByte(50220, u"日Ж\u0E01日", &lossy);
  EXPECT_TRUE(lossy);
  // Ж belongs to the Japanese set and survives; only the Thai letter is lost. A '?' written while
  // still shifted would be read as half of a two-byte character, and the text would not come back
  // like this.
  EXPECT_EQ(MultiByteToWide(50220, jis), u"日Ж?日");

  EXPECT_TRUE(TextFitsCodePage(1252, u"Café €"));
  EXPECT_FALSE(TextFitsCodePage(1252, u"Ж"));
  EXPECT_TRUE(TextFitsCodePage(1251, u"Ж"));
  EXPECT_TRUE(TextFitsCodePage(932, u"Ж"));
  EXPECT_FALSE(TextFitsCodePage(932, u"Ж🎵"));
  EXPECT_TRUE(TextFitsCodePage(65001, u"Ж🎵"));
  // A lone high surrogate has no valid UTF-8 form, so even the Unicode page can't hold it.
  EXPECT_FALSE(TextFitsCodePage(65001, std::u16string(1, char16_t(0xD800))));
  EXPECT_TRUE(TextFitsCodePage(1252, u""));
}

TEST(CodePages, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    UINT page;
    std::string bytes;
    std::u16string expected;
  };
  // The number of U+FFFD is part of each expectation. C0 AF gives two, since C0 can't start a
  // sequence and AF can't stand alone, while E6 97 is a valid beginning cut short and gives one.
  const Case cases[] = {
      {65001,
       "a\xC0\xAF"
       "b",
       u"a\uFFFD\uFFFDb"},  // overlong '/'
      {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {65001, "x\xE6\x97", u"x\uFFFD"},  // cut off at the end
      {65001, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {65001, "\xFF\x80", u"\uFFFD\uFFFD"},
      {932, "a\x82", u"a\uFFFD"},  // lead byte without trail
      {1253, "\xAA", u"\uFFFD"},  // unassigned in the page
      {1255, "\xF9\xFF", u"\u05E9\uFFFD"},  // held-back letter, then a bad byte
      {949, "-\x95\x9C\xA2\xE8", u"-\uBE33\uFFFD"},  // the bad pair taken in with its report
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(MultiByteToWide(c.page, c.bytes), c.expected);
  }
  // Towards UTF-8 a lone surrogate becomes U+FFFD (EF BF BD), not the '?' used for pages that lack
  // a character.
  EXPECT_EQ(WideToAnsi(std::u16string(u"a") + char16_t(0xDC00) + u"b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(CodePages, WindowsStyleCalls) {
  // Size query, then the conversion; -1 takes the NUL along.
  EXPECT_EQ(MultiByteToWideChar(1251, 0, "\xC6\xE8", -1, nullptr, 0), 3);
  char16_t wide[3];
  EXPECT_EQ(MultiByteToWideChar(1251, 0, "\xC6\xE8", -1, wide, 3), 3);
  EXPECT_EQ(std::u16string(wide), u"Жи");
  // Two letters and the NUL need three units, so a buffer of two fails with 0 instead of a
  // shortened result.
  EXPECT_EQ(MultiByteToWideChar(1251, 0, "\xC6\xE8", -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), 122u);  // insufficient buffer
  EXPECT_EQ(MultiByteToWideChar(65001, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // A properly encoded U+FFFD is valid input. Strict mode therefore can't detect errors just by
  // looking for that character in the output.
  EXPECT_EQ(MultiByteToWideChar(65001, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, wide, 3), 1);
  char text[8];
  // Preset to TRUE to show that a lossless conversion resets it.
  BOOL usedDefault = TRUE;
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"é", 1, text, 8, nullptr, &usedDefault), 1);
  EXPECT_EQ(text[0], '\xE9');
  EXPECT_FALSE(usedDefault);
  // Three bytes: '?' for the missing letter, '!' and the NUL taken along by -1.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"Ж!", -1, text, 8, nullptr, &usedDefault), 3);
  EXPECT_STREQ(text, "?!");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(WideCharToMultiByte(65001, 0, u"日", 1, nullptr, 0, nullptr, nullptr), 3);
}

// With a page number nobody knows, ASCII passes through and the rest is replaced: '?' towards
// bytes, U+FFFD towards UTF-16.
TEST(CodePages, UnknownPageKeepsAscii) {
  bool lossy = false;
  EXPECT_EQ(WideToMultiByte(60000, u"ab\u00E9", &lossy), "ab?");
  EXPECT_TRUE(lossy);
  EXPECT_EQ(MultiByteToWide(60000, "ab\xE9"), u"ab\uFFFD");
}

TEST(CodePages, TagPageFollowsLocaleOrOverride) {
  // Both variables outrank LANG, so a value inherited from the caller's shell would override the
  // cases below.
  EnvVar noAll("LC_ALL", nullptr), noCtype("LC_CTYPE", nullptr);
  struct Case {
    const char* lang;
    UINT page;
  };
  // Language decides the page, with two refinements: the @latin modifier moves Serbian from 1251
  // to 1250, and the territory separates Chinese 936 from 950. The ".UTF-8" suffix has no
  // influence, and an unknown or empty locale falls back to 1252.
  const Case cases[] = {
      {"ru_RU.UTF-8", 1251},
      {"uk_UA.UTF-8", 1251},
      {"sr_RS@latin", 1250},
      {"sr_RS", 1251},
      {"pl_PL.UTF-8", 1250},
      {"cs_CZ", 1250},
      {"el_GR.UTF-8", 1253},
      {"tr_TR.UTF-8", 1254},
      {"he_IL", 1255},
      {"ar_EG.UTF-8", 1256},
      {"fa_IR", 1256},
      {"lt_LT", 1257},
      {"vi_VN", 1258},
      {"th_TH.UTF-8", 874},
      {"ja_JP.UTF-8", 932},
      {"zh_CN.UTF-8", 936},
      {"zh_TW.UTF-8", 950},
      {"zh_HK", 950},
      {"ko_KR.UTF-8", 949},
      {"de_DE.UTF-8", 1252},
      {"en_US.UTF-8", 1252},
      {"C", 1252},
      {"", 1252},
      {"xx_YY", 1252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    EnvVar lang("LANG", c.lang);
    EXPECT_EQ(GetTagCodePage(), c.page);
  }
  {
    EnvVar lang("LANG", "ru_RU.UTF-8");
    EnvVar all("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(GetTagCodePage(), 932u);
  }
  EnvVar lang("LANG", "ru_RU.UTF-8");
  // The override works with or without the "cp" prefix. An unusable or empty value is ignored,
  // leaving the 1251 that LANG asks for.
  for (auto [value, page] :
       {std::pair{"1253", 1253u}, std::pair{"cp936", 936u}, std::pair{"bogus", 1251u}, std::pair{"", 1251u}}) {
    SCOPED_TRACE(value);
    EnvVar forced("TAGVANE_CODEPAGE", value);
    EXPECT_EQ(GetTagCodePage(), page);
  }
}

}  // namespace
