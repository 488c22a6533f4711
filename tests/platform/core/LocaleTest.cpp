#include "platform/core/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/CompareKeys.h"

namespace {

constexpr LCID kEnglish = 0x0409, kGerman = 0x0407, kSwedish = 0x041D, kTurkish = 1055, kRussian = 0x0419,
               kJapanese = 0x0411, kGreek = 0x0408;

TEST(Locale, IdentifierFromLocaleName) {
  struct Case {
    const char* name;
    LCID lcid;
  };
  const Case cases[] = {
      {"en_US.UTF-8", 0x0409},
      {"en_GB", 0x0809},
      {"de_DE.UTF-8", 0x0407},
      {"de_AT", 0x0C07},
      {"de", 0x0407},
      {"de_BE", 0x0407},
      {"tr_TR.UTF-8", 1055},
      {"ru_RU.KOI8-R", 0x0419},
      {"sr_RS@latin", 0x081A},
      {"sr_RS", 0x0C1A},
      {"zh_TW.UTF-8", 0x0404},
      {"zh_CN", 0x0804},
      {"pt_BR", 0x0416},
      {"pt_PT", 0x0816},
      {"C", 0x0409},
      {"POSIX", 0x0409},
      {"", 0x0409},
      {"xx_YY", 0x0409},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleNameToLCID(c.name), c.lcid) << c.name;

  const char* old = std::getenv("LC_ALL");
  std::string saved = old ? old : "";
  setenv("LC_ALL", "tr_TR.UTF-8", 1);
  EXPECT_EQ(GetUserDefaultLCID(), 1055u);
  char page[8] = {};
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, page, 8), 5);
  EXPECT_STREQ(page, "1254");
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");

  EXPECT_EQ(GetLocaleInfoW(kRussian, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), 5);
  char16_t wide[8] = {};
  EXPECT_EQ(GetLocaleInfoW(kRussian, LOCALE_SISO639LANGNAME, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide), u"ru");
  EXPECT_EQ(GetLocaleInfoA(kRussian, LOCALE_SISO639LANGNAME, page, 2), 0);  // too small
}

TEST(Locale, CompareStringCases) {
  struct Case {
    LCID lcid;
    DWORD flags;
    std::u16string a, b;
    int expected;
  };
  const Case cases[] = {
      // Linguistic, not ordinal: case is only a tie-breaker.
      {kEnglish, 0, u"apple", u"Banana", CSTR_LESS_THAN},
      {kEnglish, 0, u"a", u"A", CSTR_LESS_THAN},
      {kEnglish, 0, u"Zoë", u"Zoe", CSTR_GREATER_THAN},
      {kEnglish, 0, u"Éclair", u"Eclairs", CSTR_LESS_THAN},
      // Ignoring case keeps accents apart; ß sorts as ss.
      {kEnglish, NORM_IGNORECASE, u"résumé", u"RÉSUMÉ", CSTR_EQUAL},
      {kEnglish, NORM_IGNORECASE, u"résumé", u"RESUME", CSTR_GREATER_THAN},
      {kEnglish, NORM_IGNORECASE | NORM_IGNORENONSPACE, u"résumé", u"RESUME", CSTR_EQUAL},
      {kEnglish, NORM_IGNORENONSPACE, u"résumé", u"RESUME", CSTR_LESS_THAN},
      {kGerman, NORM_IGNORECASE | NORM_IGNORENONSPACE, u"Straße", u"STRASSE", CSTR_EQUAL},
      {kGerman, NORM_IGNORECASE, u"Straße", u"STRASSF", CSTR_LESS_THAN},
      {kGerman, 0, u"Straße", u"Strasse", CSTR_GREATER_THAN},
      // The locale decides: Swedish puts ö after z, Turkish dotless ı before i.
      {kEnglish, 0, u"öl", u"zoo", CSTR_LESS_THAN},
      {kSwedish, 0, u"öl", u"zoo", CSTR_GREATER_THAN},
      {kTurkish, 0, u"ılık", u"iyi", CSTR_LESS_THAN},
      {kTurkish, NORM_IGNORECASE, u"I", u"ı", CSTR_EQUAL},
      {kTurkish, NORM_IGNORECASE, u"I", u"i", CSTR_LESS_THAN},
      {kEnglish, NORM_IGNORECASE, u"I", u"i", CSTR_EQUAL},
      // Other scripts.
      {kRussian, NORM_IGNORECASE, u"ЁЖИК", u"ёжик", CSTR_EQUAL},
      {kRussian, 0, u"Яблоко", u"арбуз", CSTR_GREATER_THAN},
      {kGreek, NORM_IGNORECASE, u"ΩΜΕΓΑ", u"ωμεγα", CSTR_EQUAL},
      {kJapanese, 0, u"あい", u"いあ", CSTR_LESS_THAN},
      {kJapanese, NORM_IGNORECASE, u"ＡＢＣ", u"abc", CSTR_EQUAL},
      // Word sort sets hyphens and apostrophes aside; string sort does not.
      {kEnglish, 0, u"co-op", u"cooa", CSTR_GREATER_THAN},
      {kEnglish, SORT_STRINGSORT, u"co-op", u"cooa", CSTR_LESS_THAN},
      {kEnglish, 0, u"co-op", u"coop", CSTR_LESS_THAN},
      {kEnglish, 0, u"don't", u"dont", CSTR_LESS_THAN},
      {kEnglish, NORM_IGNORESYMBOLS, u"a.b", u"ab", CSTR_EQUAL},
      {kEnglish, 0, u"", u"", CSTR_EQUAL},
      {kEnglish, 0, u"", u"a", CSTR_LESS_THAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lcid << " " << c.flags << " case " << (&c - cases));
    EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.a, c.b), c.expected);
    // The opposite order gives the opposite answer.
    EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.b, c.a), 4 - c.expected);
    // A search's comparer against a fixed text answers the same, ASCII or not.
    EXPECT_EQ(TFixedTextCompare(c.lcid, c.flags, WideToAnsi(c.b)).Compare(WideToAnsi(c.a)), c.expected);
    EXPECT_EQ(TFixedTextCompare(c.lcid, c.flags, WideToAnsi(c.a)).Compare(WideToAnsi(c.b)), 4 - c.expected);
    // Keys made once per text compare by their bytes as the texts compare.
    std::string ka, kb;
    ASSERT_TRUE(AppendCompareKeyW(c.lcid, c.flags, c.a, ka));
    ASSERT_TRUE(AppendCompareKeyW(c.lcid, c.flags, c.b, kb));
    EXPECT_EQ(ka.compare(kb) < 0 ? CSTR_LESS_THAN : ka == kb ? CSTR_EQUAL : CSTR_GREATER_THAN, c.expected);
  }
  // One comparer serves a whole search, ASCII and other texts in turn: ß is not ss
  // when only case is ignored, and a hyphen decides between otherwise equal texts.
  TFixedTextCompare name(kGerman, NORM_IGNORECASE, "strasse");
  const std::pair<std::string, int> texts[] = {{"STRASSE", CSTR_EQUAL},           {"Stra\u00DFe", CSTR_GREATER_THAN},
                                               {"stras-se", CSTR_LESS_THAN},      {"Strand", CSTR_LESS_THAN},
                                               {"\u00E9t\u00E9", CSTR_LESS_THAN}, {"zoo", CSTR_GREATER_THAN},
                                               {"STRAS-SE", CSTR_LESS_THAN}};
  for (const auto& [text, expected] : texts) {
    EXPECT_EQ(name.Compare(text), expected) << text;
    EXPECT_EQ(name.Compare(text), CompareStringA(kGerman, NORM_IGNORECASE, text, "strasse")) << text;
  }
}

// Every pair of a table of names that differ in case, accents, script, digits and word
// marks: the keys' byte order is the collation's, with and without case, in two locales.
TEST(Locale, CompareKeysOrderAsTheCollation) {
  const std::u16string names[] = {u"abc",     u"ABC",      u"Abc",         u"ab-c",  u"a'bc",  u"abc-", u"résumé",
                                  u"RESUME",  u"Résumé",   u"resume",      u"Ёжик",  u"ёжик",  u"ежик", u"Ангел",
                                  u"ангел",   u"10 Years", u"2 Unlimited", u"100",   u"9",     u"",     u"Zoë",
                                  u"zoe",     u"co-op",    u"coop",        u"Co-op", u"don't", u"dont", u"Straße",
                                  u"STRASSE", u"Ärger",    u"arger",       u"-",     u"'",     u"a--b"};
  for (const LCID lcid : {kEnglish, kRussian, kGerman})
    for (const DWORD flags : {DWORD(0), DWORD(NORM_IGNORECASE)}) {
      std::vector<std::string> keys;
      for (const auto& name : names) {
        keys.emplace_back("x");  // appended after what the string holds
        ASSERT_TRUE(AppendCompareKeyW(lcid, flags, name, keys.back()));
      }
      for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = 0; j < keys.size(); ++j) {
          const int bytes = keys[i].compare(keys[j]);
          const int collated = CompareStringW(lcid, flags, names[i], names[j]);
          EXPECT_EQ(bytes < 0        ? CSTR_LESS_THAN
                        : bytes == 0 ? CSTR_EQUAL
                                     : CSTR_GREATER_THAN,
                    collated)
              << std::hex << lcid << " " << flags << " " << WideToAnsi(names[i]) << " / " << WideToAnsi(names[j]);
        }
    }
}

TEST(Locale, SortsNamesLikeAPerson) {
  std::vector<std::string> names = {"zebra", "Émile",  "apple", "Zoë",      "émile",      "Ärger",
                                    "Ангел", "banana", "Alpha", "10 Years", "2 Unlimited"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return CompareStringA(kGerman, NORM_IGNORECASE, a, b) == CSTR_LESS_THAN;
  });
  const std::vector<std::string> expected = {"10 Years", "2 Unlimited", "Alpha", "apple", "Ärger", "banana",
                                             "Émile",    "émile",       "zebra", "Zoë",   "Ангел"};
  // Émile and émile are equal without case, so their order is either.
  ASSERT_EQ(names.size(), expected.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (expected[i] == "Émile" || expected[i] == "émile") EXPECT_TRUE(names[i] == "Émile" || names[i] == "émile") << i;
    else EXPECT_EQ(names[i], expected[i]) << i;
  }
}

TEST(Locale, CaseMappingInPlace) {
  struct Case {
    std::string text, upper, lower;
  };
  const Case cases[] = {
      {"Straße Ärger", "STRAßE ÄRGER", "straße ärger"},
      {"Ωmega ЖИЗНЬ ǅ", "ΩMEGA ЖИЗНЬ Ǆ", "ωmega жизнь ǆ"},
      // 'ı' (two bytes) upper-cases to 'I' (one byte): left alone in UTF-8.
      {"ıi", "ıI", "ıi"},
      // Malformed bytes pass through untouched.
      {"a\xC3"
       "b\xFF",
       "A\xC3"
       "B\xFF",
       "a\xC3"
       "b\xFF"},
  };
  for (const auto& c : cases) {
    std::string up = c.text, low = c.text;
    EXPECT_EQ(CharUpperBuffA(up.data(), static_cast<DWORD>(up.size())), up.size());
    CharLowerBuffA(low.data(), static_cast<DWORD>(low.size()));
    EXPECT_EQ(up, c.upper);
    EXPECT_EQ(low, c.lower);
  }
  std::u16string w = u"ıi 🎵 𐐨x";  // 𐐨 (U+10428) upper-cases to 𐐀 (U+10400)
  CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
  EXPECT_EQ(w, u"II 🎵 𐐀X");
  CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
  EXPECT_EQ(w, u"ii 🎵 𐐨x");
  // Only the given length is touched.
  std::string part = "abcd";
  CharUpperBuffA(part.data(), 2);
  EXPECT_EQ(part, "ABcd");
}

}  // namespace

TEST(Locale, DecimalAndListSeparators) {
  struct Case {
    const char* name;
    const char* decimal;
    const char* list;
  };
  const Case cases[] = {{"en_US", ".", ","}, {"de_DE", ",", ";"}, {"fr_FR", ",", ";"}, {"ru_RU", ",", ";"},
                        {"ja_JP", ".", ","}, {"de_CH", ".", ","}, {"C", ".", ","}};
  for (const Case& c : cases) {
    const LCID lcid = LocaleNameToLCID(c.name);
    char text[8] = {};
    EXPECT_EQ(GetLocaleInfoA(lcid, LOCALE_SDECIMAL, text, 8), 2) << c.name;
    EXPECT_STREQ(text, c.decimal) << c.name;
    EXPECT_EQ(GetLocaleInfoA(lcid, LOCALE_SLIST, text, 8), 2) << c.name;
    EXPECT_STREQ(text, c.list) << c.name;
  }
  char16_t wide[4] = {};
  EXPECT_EQ(GetLocaleInfoW(LOCALE_INVARIANT, LOCALE_SLIST, wide, 4), 2);
  EXPECT_EQ(std::u16string(wide), u",");
}
