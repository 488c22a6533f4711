// Collated compares and LIKE matching: fixed cases, property tests against brute-force
// references on random strings, and the Turkish tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "db/common/ETblEngine_Collation.h"
#include "platform/core/CodePages.h"

namespace {

constexpr LCID English = 0x0409;
constexpr LCID Turkish = 1055;

// InitCollation fills tables that the whole program shares. Setting English before and after each
// test keeps the Turkish ones from leaking into the next test, even when an ASSERT leaves a test
// early.
class Collation : public ::testing::Test {
protected:
  void SetUp() override { InitCollation(English); }
  void TearDown() override { InitCollation(English); }
};

// The references give -1, 0 or 1 while other compares may return any size of number, so the random
// tests look at signs alone.
int Sign(int V) { return (V > 0) - (V < 0); }

// MaxLen counts alphabet entries and not bytes, as an entry may be a character of several bytes.
// The remainder is taken straight from the generator, whose output the standard fixes, so a seed
// gives the same texts everywhere.
std::string RandomText(std::mt19937& Rng, const std::vector<std::string>& Alphabet, int MaxLen) {
  std::string s;
  int n = int(Rng() % unsigned(MaxLen + 1));
  for (int i = 0; i < n; ++i) s += Alphabet[Rng() % Alphabet.size()];
  return s;
}

// Reference order of texts of ASCII letters: by the letters ignoring case, then at the
// first case difference lower-case first; case-insensitive stops after the first step.
int ReferenceCompare(const std::string& A, const std::string& B, bool IgnoreCase) {
  // The casts matter: the character functions are undefined for the negative values that a signed
  // char above 127 would give.
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  int primary = Sign(lower(A).compare(lower(B)));
  if (primary || IgnoreCase) return primary;
  // Here the lower-cased texts are equal, so both have the same length and B[i] stays in range.
  // For "aB" and "Ab" the first difference is at 0, where A has the lower-case letter, and the
  // result is -1.
  for (std::size_t i = 0; i < A.size(); ++i)
    if (A[i] != B[i]) return std::islower(static_cast<unsigned char>(A[i])) ? -1 : 1;
  return 0;
}

// Brute-force LIKE over code points: every way "%" can split the text.
bool ReferenceLike(const std::u32string& T, const std::u32string& P, std::size_t t, std::size_t p,
                   const std::function<bool(char32_t, char32_t)>& Eq) {
  if (p == P.size()) return t == T.size();
  if (P[p] == U'%') {
    // k starts at t, so the wildcard may take nothing, and ends at T.size(), so it may take the
    // whole rest. The cost grows steeply with each wildcard, which is bearable for the short texts
    // used here.
    for (std::size_t k = t; k <= T.size(); ++k)
      if (ReferenceLike(T, P, k, p + 1, Eq)) return true;
    return false;
  }
  // This must come after the wildcard step, which may still match at the end of the text, and
  // before T[t] is read.
  if (t == T.size()) return false;
  if (P[p] != U'_' && !Eq(T[t], P[p])) return false;
  return ReferenceLike(T, P, t + 1, p + 1, Eq);
}

std::u32string U32(const std::string& Utf8) {
  std::u16string w = AnsiToWide(Utf8);
  std::u32string out;
  for (char16_t c : w) out += char32_t(c);  // the test alphabet is in the BMP
  return out;
}

}  // namespace

TEST_F(Collation, FixedCases) {
  EXPECT_LT(CompareStrCollated(nullptr, "a"), 0);
  // A null text counts as an empty one on either side.
  EXPECT_EQ(CompareStrCollated(nullptr, ""), 0);
  EXPECT_EQ(CompareTextCollated("", nullptr), 0);
  EXPECT_LT(CompareStrCollated("abc", "abd"), 0);
  EXPECT_GT(CompareStrCollated("abc", "ab"), 0);
  EXPECT_NE(CompareStrCollated("ABC", "abc"), 0);
  EXPECT_EQ(CompareTextCollated("ABC", "abc"), 0);
  // Other scripts sort by the locale, not by their bytes.
  EXPECT_LT(CompareStrCollated("e", "\xC3\xA9"), 0);  // e < é
  EXPECT_LT(CompareStrCollated("\xC3\xA9", "f"), 0);  // é < f
  EXPECT_LT(CompareStrCollated("\xC3\x84pfel", "B\xC3\xA4r"), 0);  // Äpfel < Bär
  EXPECT_EQ(CompareTextCollated("\xC3\x84PFEL", "\xC3\xA4pfel"), 0);
  EXPECT_EQ(CompareTextCollated("\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"), 0);  // ЁЖ = ёж
  // Length forms: prefixes, never a split character.
  EXPECT_EQ(CompareStrCollatedLen("abcdef", "abcxyz", 3), 0);
  EXPECT_LT(CompareStrCollatedLen("abcdef", "abcxyz", 4), 0);
  // With length 0 nothing is compared, so any two texts are equal.
  EXPECT_EQ(CompareStrCollatedLen("abc", "xyz", 0), 0);
  EXPECT_EQ(CompareTextCollatedLen("ABCdef", "abc", 3), 0);
  // Four bytes of "ABCdef" still include the d, while "abc" ends sooner, so the longer text is
  // greater. A length beyond the end of a text must stop at its end.
  EXPECT_GT(CompareTextCollatedLen("ABCdef", "abc", 4), 0);
  EXPECT_EQ(CompareStrCollatedLen("a\xC3\xA9", "a\xC3\xA8", 2), 0);  // cut before the split é/è
  // Lengths are counted in bytes, and é and è take two each, so 3 is the first length that
  // includes them whole.
  EXPECT_NE(CompareStrCollatedLen("a\xC3\xA9", "a\xC3\xA8", 3), 0);
}

// Texts the locale weighs alike but whose code points differ: the case-sensitive compare
// goes on by their bytes (code point order), so only the same text is equal; the
// case-blind one keeps the tie.
TEST_F(Collation, TiedTextsGoByTheirBytes) {
  // The literals are split because a hex escape takes in every hex digit that follows, and the
  // letter b is one: "\x8B" directly before it would be read as a single, too large value.
  const std::string ab = "ab",
                    zwsp =
                        "a\xE2\x80\x8B"
                        "b",
                    shy =
                        "a\xC2\xAD"
                        "b";
  // The same word with ready-made accented letters and with e followed by a combining accent. The
  // second begins with byte 65 hex, below C3, and so is the low one of the pair.
  const std::string nfc = "\xC3\xA9t\xC3\xA9", nfd = "e\xCC\x81te\xCC\x81";
  struct Pair {
    std::string Low, High;  // Low's bytes come first
  };
  for (const Pair& p : std::vector<Pair>{{ab, shy}, {ab, zwsp}, {shy, zwsp}, {nfd, nfc}}) {
    SCOPED_TRACE(p.Low + " / " + p.High);
    ASSERT_EQ(CompareTextCollated(p.Low, p.High), 0) << "the locale no longer ties them: pick other texts";
    EXPECT_LT(CompareStrCollated(p.Low, p.High), 0);
    EXPECT_GT(CompareStrCollated(p.High, p.Low), 0);
    EXPECT_EQ(CompareStrCollated(p.Low, p.Low), 0);
    // CompareTo gives the order of the prepared text against its argument, so a fixed High must
    // come out above Low.
    TCollatedFixedText fixed(p.High, false);
    EXPECT_GT(fixed.CompareTo(p.Low), 0);
    std::string low, high;
    // The keys are appended, so each starts from an empty string. Comparing them as strings goes
    // by unsigned bytes, and the tie-break has to be part of the key for the order below to hold.
    ASSERT_TRUE(AppendCollatedSortKey(p.Low, false, low));
    ASSERT_TRUE(AppendCollatedSortKey(p.High, false, high));
    EXPECT_LT(low, high);
  }
  // The tie-break never overrides the locale's order.
  EXPECT_LT(CompareStrCollated(zwsp, "ac"), 0);
  EXPECT_GT(CompareStrCollated(nfc, "eta"), 0);
}

TEST_F(Collation, ReferenceOrderOnRandomAsciiTexts) {
  std::mt19937 rng(20240601);
  // Three letters in two cases and at most six of them give many pairs that are equal, differ in
  // case alone or start alike, where a compare is most likely to go astray.
  const std::vector<std::string> letters = {"a", "b", "c", "A", "B", "C"};
  for (int i = 0; i < 3000; ++i) {
    std::string a = RandomText(rng, letters, 6), b = RandomText(rng, letters, 6);
    ASSERT_EQ(Sign(CompareStrCollated(a, b)), ReferenceCompare(a, b, false)) << a << " / " << b;
    ASSERT_EQ(Sign(CompareTextCollated(a, b)), ReferenceCompare(a, b, true)) << a << " / " << b;
    // n runs from 0 to 6 and may be longer than a text; substr then takes what is there, and the
    // length form must do the same. In ASCII text a byte is a character, so both cut at the same
    // place.
    int n = int(rng() % 7);
    ASSERT_EQ(Sign(CompareStrCollatedLen(a, b, n)),
              n ? ReferenceCompare(a.substr(0, std::size_t(n)), b.substr(0, std::size_t(n)), false) : 0)
        << a << " / " << b << " / " << n;
  }
}

TEST_F(Collation, MixedScriptsFormOneTotalOrder) {
  // Texts mixing ASCII with other scripts: sorting them must give an order in which
  // every pair agrees, which a per-pair choice between two orders would break.
  std::mt19937 rng(7);
  const std::vector<std::string> alphabet = {"a",        "b",        "c",        "A",           "B",        " ",
                                             "-",        "1",        "\xC3\xA4", "\xC3\x84",    "\xC3\xA9", "\xC3\xB1",
                                             "\xD0\xB6", "\xD0\x96", "\xCE\xB1", "\xE4\xB8\xAD"};
  std::vector<std::string> texts;
  for (int i = 0; i < 150; ++i) texts.push_back(RandomText(rng, alphabet, 5));
  // These three should sort as Ab, Äb, ac: a text with a non-ASCII letter between two plain ones.
  // By bytes Äb would come last, so mixing byte order and locale order would break here.
  texts.push_back("Ab");
  texts.push_back(
      "\xC3\x84"
      "b");
  texts.push_back("ac");
  for (bool ignoreCase : {false, true}) {
    auto cmp = [&](const std::string& a, const std::string& b) {
      return ignoreCase ? CompareTextCollated(a, b) : CompareStrCollated(a, b);
    };
    std::vector<std::string> sorted = texts;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return cmp(a, b) < 0; });
    // Every pair is checked and not just neighbours, because an order that runs in a circle can
    // look right from each text to the next and fail between distant ones. The 153 texts make
    // 11628 pairs per pass.
    for (std::size_t i = 0; i < sorted.size(); ++i)
      for (std::size_t j = i + 1; j < sorted.size(); ++j) {
        ASSERT_LE(cmp(sorted[i], sorted[j]), 0) << sorted[i] << " / " << sorted[j];
        // Swapping the arguments must turn the sign round, and keep 0 as 0.
        ASSERT_EQ(Sign(cmp(sorted[i], sorted[j])), -Sign(cmp(sorted[j], sorted[i])));
      }
  }
}

TEST_F(Collation, LikeCases) {
  // The rows pin the wildcard rules: "a%_" needs one more character after the a, so it does not
  // match "a", and a percent sign in the text gets no special treatment. The pattern has to cover
  // the whole text.
  struct Case {
    const char* Text;
    const char* Pattern;
    bool IgnoreCase;
    bool Match;
  } cases[] = {
      {"", "%", false, true},
      {"", "_", false, false},
      {"", "a", false, false},
      {"", "", false, true},
      {"abc", "a%", false, true},
      {"abc", "%c", false, true},
      {"a", "a%%", false, true},
      {"a", "a%_", false, false},
      {"abc", "a_c", false, true},
      {"abc", "a_", false, false},
      {"ABC", "abc", false, false},
      {"ABC", "abc", true, true},
      {"abc", "%", false, true},
      {"abc", "%b%", false, true},
      {"abc", "%d%", false, false},
      {"x%y", "x%y", false, true},
      {"Stra\xC3\x9F"
       "e",
       "stra_e", true, true},
      {"\xC3\xA9t\xC3\xA9", "_t_", false, true},  // one character, two bytes
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true, true},  // ÉTÉ ~ été
      {"\xC3\xA9t\xC3\xA9", "ete", true, false},  // accents still count
      {"\xF0\x9F\x8E\xB5x", "_x", false, true},  // a character beyond 16 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LikeMatch(c.Text, c.Pattern, c.IgnoreCase), c.Match)
        << "'" << c.Text << "' LIKE '" << c.Pattern << "' " << c.IgnoreCase;
    // The same answers are required over UTF-16, where the character beyond 16 bits is two units
    // that a single underscore has to take together.
    EXPECT_EQ(LikeMatchWide(AnsiToWide(c.Text), AnsiToWide(c.Pattern), c.IgnoreCase), c.Match)
        << "wide '" << c.Text << "' LIKE '" << c.Pattern << "'";
  }
  EXPECT_TRUE(LikeMatch(nullptr, "%", false));
  // A null pattern behaves as an empty one, which matches nothing but an empty text; a null text
  // matches "%" for the same reason.
  EXPECT_FALSE(LikeMatch("a", nullptr, false));
  // Bytes that are not UTF-8 match only themselves, never past the end.
  EXPECT_TRUE(LikeMatch(std::string_view("\xC3", 1), std::string_view("\xC3", 1), true));
  EXPECT_TRUE(LikeMatch(std::string_view("\xC3", 1), "_", true));
  // If broken bytes were all turned into one replacement character, C3 and C4 would look alike, so
  // they have to be compared by value.
  EXPECT_FALSE(LikeMatch(std::string_view("\xC3", 1), std::string_view("\xC4", 1), true));
}

TEST_F(Collation, LikeAgreesWithBruteForceOnRandomTexts) {
  std::mt19937 rng(424242);
  const std::vector<std::string> text = {"a", "b", "A", "\xC3\xA9", "\xC3\x89"};
  // The percent sign is listed twice, so a quarter of the pattern pieces on average are wildcards,
  // and several in one pattern are common.
  const std::vector<std::string> pattern = {"a", "b", "A", "\xC3\xA9", "\xC3\x89", "%", "_", "%"};
  // Folds just the two capitals in the test alphabet, A and É, so the reference doesn't lean on
  // the tables being tested.
  auto lower = [](char32_t c) -> char32_t { return c == U'A' ? U'a' : c == U'\u00C9' ? U'\u00E9' : c; };
  for (int i = 0; i < 4000; ++i) {
    std::string t = RandomText(rng, text, 8), p = RandomText(rng, pattern, 6);
    // Odd rounds ignore case, even ones don't.
    bool ignoreCase = i % 2;
    auto eq = [&](char32_t a, char32_t b) { return ignoreCase ? lower(a) == lower(b) : a == b; };
    bool expect = ReferenceLike(U32(t), U32(p), 0, 0, eq);
    ASSERT_EQ(LikeMatch(t, p, ignoreCase), expect) << "'" << t << "' LIKE '" << p << "' " << ignoreCase;
    ASSERT_EQ(LikeMatchWide(AnsiToWide(t), AnsiToWide(p), ignoreCase), expect) << t << " / " << p;
  }
}

TEST_F(Collation, PathologicalPatternOverLongText) {
  std::string text(10000, 'a');
  // Trying every split for each wildcard would take a number of steps growing with about the
  // fourth power of 10000 and not end in useful time. Once a later wildcard is reached, the
  // earlier ones need not be tried again.
  EXPECT_FALSE(LikeMatch(text, "%a%a%a%a%b", false));
  EXPECT_TRUE(LikeMatch(text + "b", "%a%a%a%a%b", false));
  // One wildcard and a long run of a's: at nearly every start the run matches and fails just at
  // the b, so the work is about text length times pattern length.
  EXPECT_FALSE(LikeMatch(text, "%aaaaaaaaaaaaaaaaaaab", false));
  EXPECT_TRUE(LikeMatch(text, "%_%_%_%_%_%_%_%_%_%", true));
  std::u16string wide(10000, u'a');
  EXPECT_FALSE(LikeMatchWide(wide, u"%a%a%a%a%b", true));
}

TEST_F(Collation, TablesOfTheEnglishLocale) {
  EXPECT_EQ(CollationLCID, English);
  // Single bytes above 127 are not characters in UTF-8, so the ranks are no strict order.
  EXPECT_FALSE(RankCollation);
  EXPECT_EQ(SortRank[0], 0);
  EXPECT_LT(SortRank['a'], SortRank['b']);
  // The letter counts before its case: a ranks below B although the byte of B is the smaller one.
  EXPECT_LT(SortRank['a'], SortRank['B']);
  EXPECT_LT(SortRank['1'], SortRank['a']);
}

TEST_F(Collation, TurkishTablesAndCompares) {
  InitCollation(Turkish);
  EXPECT_EQ(CollationLCID, Turkish);
  // The Turkish code page has one byte for each character, so the ranks can serve as a strict
  // order, unlike under the UTF-8 tables of the English test.
  EXPECT_TRUE(RankCollation);
  EXPECT_EQ(SortRank[32], 1);
  EXPECT_EQ(SortRank['a'], 65);
  EXPECT_EQ(SortRank[253], 107);
  // SortChar must undo SortRank for all 256 bytes. That holds only if no two bytes share a rank.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(SortChar[SortRank[std::size_t(c)]], c);
  // i upper-cases to the dotted capital (221), the dotless i (253) to I.
  EXPECT_EQ(UpperRank[SortRank['i']], SortRank[221]);
  // UpperRank is indexed by rank and returns a rank, not a character, so both sides go through
  // SortRank first.
  EXPECT_EQ(UpperRank[SortRank[253]], SortRank['I']);
  EXPECT_EQ(UpperRank[SortRank['q']], SortRank['Q']);
  // The blank stays a blank.
  EXPECT_EQ(UpperRank[SortRank[' ']], SortRank[' ']);

  EXPECT_NE(CompareTextCollated("i", "I"), 0);
  EXPECT_EQ(CompareTextCollated("\xC4\xB1", "I"), 0);  // ı ~ I
  EXPECT_EQ(CompareTextCollated("i", "\xC4\xB0"), 0);  // i ~ İ
  EXPECT_NE(CompareTextCollated("AB CD", "ab"), 0);
  // The blank must not end the compare: "AB CD" goes on past "ab" and is therefore greater.
  EXPECT_GT(CompareTextCollated("AB CD", "ab"), 0);
  EXPECT_FALSE(LikeMatch("Istanbul", "istanbul", true));
  EXPECT_TRUE(LikeMatch("\xC4\xB0stanbul", "istanbul", true));
  EXPECT_FALSE(LikeMatch("ISTANBUL", "istanbul", false));
}

namespace {

// A fixed text prepared once must order every other text exactly as the pairwise
// compare does: ASCII pairs skip the conversion, the rest must not.
void ExpectFixedTextAgrees(const std::vector<std::string>& Texts) {
  for (bool ignoreCase : {false, true})
    for (const std::string& fixed : Texts) {
      // One prepared text is used against all others, so CompareTo must leave it unchanged between
      // calls.
      TCollatedFixedText prepared(fixed, ignoreCase);
      // The two results are compared as numbers and not by sign, so both routes must return the
      // same value. Each text also meets itself, which must give what the pairwise compare gives.
      for (const std::string& other : Texts)
        ASSERT_EQ(prepared.CompareTo(other),
                  ignoreCase ? CompareTextCollated(fixed, other) : CompareStrCollated(fixed, other))
            << fixed << " / " << other << " / " << ignoreCase;
    }
}

}  // namespace

TEST_F(Collation, FixedTextComparesAsThePairwiseCompare) {
  // The list mixes what could part the two routes: case, hyphens and apostrophes, digits, blanks,
  // bytes that are not UTF-8, the four Turkish i letters, and texts the locale ties.
  std::vector<std::string> texts = {"",
                                    "a",
                                    "A",
                                    "ab",
                                    "Ab",
                                    "aB",
                                    "co-op",
                                    "coop",
                                    "co'op",
                                    "Co-Op",
                                    "a b",
                                    "a  b",
                                    "1",
                                    "10",
                                    "9",
                                    "-",
                                    "'",
                                    "a-",
                                    "\xC3\xA4",
                                    "\xC3\x84",
                                    "b\xC3\xA4",
                                    "\xFF",
                                    "a\xC3",
                                    "I",
                                    "i",
                                    "\xC4\xB1",
                                    "\xC4\xB0",
                                    "\xE4\xB8\xAD",
                                    "Artist 12",
                                    "Artist 2",
                                    "a\xE2\x80\x8B"
                                    "b",
                                    "a\xC2\xAD"
                                    "b",
                                    "\xC3\xA9t\xC3\xA9",
                                    "e\xCC\x81te\xCC\x81"};
  std::mt19937 rng(99);
  const std::vector<std::string> alphabet = {"a", "b", "A", "B", " ", "-", "'", "1", "\xC3\xA4", "\xD0\x96", "\xFF"};
  for (int i = 0; i < 60; ++i) texts.push_back(RandomText(rng, alphabet, 5));
  ExpectFixedTextAgrees(texts);
  // The helper prepares its texts anew on each call, so none prepared under the English tables is
  // used with the Turkish ones.
  InitCollation(Turkish);
  ExpectFixedTextAgrees(texts);
}

namespace {

// The sort-key bytes of every pair of texts must compare as the texts do (equal bytes
// exactly for texts the compare finds equal), and the collation's generation must
// move when it is set up again.
void ExpectSortKeysAgree(const std::vector<std::string>& Texts) {
  for (bool ignoreCase : {false, true}) {
    std::vector<std::string> keys(Texts.size());
    // All keys are made first, under one collation and one case setting; keys made under different
    // settings would not be comparable.
    for (std::size_t i = 0; i < Texts.size(); ++i) ASSERT_TRUE(AppendCollatedSortKey(Texts[i], ignoreCase, keys[i]));
    for (std::size_t i = 0; i < Texts.size(); ++i)
      for (std::size_t k = 0; k < Texts.size(); ++k) {
        const int expected =
            ignoreCase ? CompareTextCollated(Texts[i], Texts[k]) : CompareStrCollated(Texts[i], Texts[k]);
        // Signs are compared because a string compare promises no more. Equal texts need identical
        // key bytes, so a sort by keys can't part what the compare ties.
        ASSERT_EQ(Sign(keys[i].compare(keys[k])), Sign(expected))
            << Texts[i] << " / " << Texts[k] << " / " << ignoreCase;
      }
  }
}

}  // namespace

TEST_F(Collation, SortKeysOrderAsTheCompare) {
  std::vector<std::string> texts = {"",
                                    "a",
                                    "A",
                                    "ab",
                                    "Ab",
                                    "aB",
                                    "co-op",
                                    "coop",
                                    "co'op",
                                    "Co-Op",
                                    "coop-",
                                    "-coop",
                                    "co--op",
                                    "a b",
                                    "a  b",
                                    "1",
                                    "10",
                                    "9",
                                    "-",
                                    "'",
                                    "--",
                                    "a-",
                                    "\xC3\xA4",
                                    "\xC3\x84",
                                    "b\xC3\xA4",
                                    "\xFF",
                                    "a\xC3",
                                    "a\x80z",
                                    "I",
                                    "i",
                                    "\xC4\xB1",
                                    "\xC4\xB0",
                                    "\xE4\xB8\xAD",
                                    "\xD0\x96",
                                    "\xD0\xB6",
                                    "e\xCC\x81",
                                    "\xC3\xA9",
                                    "Artist 12",
                                    "Artist 2",
                                    "Album 12-3",
                                    "Album 123",
                                    "a\xE2\x80\x8B"
                                    "b",
                                    "a\xC2\xAD"
                                    "b",
                                    "\xC3\xA9t\xC3\xA9",
                                    "e\xCC\x81te\xCC\x81"};
  // Long runs in common: the difference lies past any short prefix of the keys.
  const std::string stem = "The Very Long Name Of An Artist Who Shares It ";
  for (const char* tail : {"a", "B", "b", "-b", "\xC3\xA4", "", "1", "10"}) texts.push_back(stem + tail);
  std::mt19937 rng(321);
  const std::vector<std::string> alphabet = {"a", "b",        "A",        "B",    " ",        "-", "'",
                                             "1", "\xC3\xA4", "\xD0\x96", "\xFF", "\xC4\xB1", "I"};
  for (int i = 0; i < 120; ++i) texts.push_back(RandomText(rng, alphabet, 7));
  // Read before the switch to Turkish. The check afterwards asks just that the number differs,
  // which is enough to tell that keys made earlier belong to another set-up.
  const std::uint32_t before = CollationGeneration();
  ExpectSortKeysAgree(texts);
  InitCollation(Turkish);
  EXPECT_NE(CollationGeneration(), before);
  // The keys are built again from the texts here, now under the Turkish tables, so the i letters
  // are checked with their other pairing.
  ExpectSortKeysAgree(texts);
}
