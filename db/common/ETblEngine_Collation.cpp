// Collated compares and LIKE matching of UTF-8 and UTF-16 text by the user's locale, with the sort
// keys that let an index compare bytes instead.
#include "db/common/ETblEngine_Collation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"

LCID CollationLCID = 0;
std::array<std::uint8_t, 256> SortRank{};
std::array<std::uint8_t, 256> SortChar{};
std::array<std::uint8_t, 256> UpperRank{};
bool RankCollation = false;

namespace {

constexpr LCID TurkishLCID = 1055;

constexpr std::array<std::uint8_t, 256> TurkishSortRank = {
    0,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  // 0–15
    17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  // 16–31
    1,   33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  // 32–47
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  // 48–63
    64,  72,  82,  84,  88,  94,  100, 102, 106, 112, 120, 122, 124, 126, 129, 136,  // 64–79
    144, 146, 148, 150, 155, 160, 167, 169, 171, 174, 176, 177, 178, 179, 180, 181,  // 80–95
    182, 65,  81,  83,  87,  89,  99,  101, 105, 117, 119, 121, 123, 125, 127, 131,  // 96–111
    143, 145, 147, 149, 154, 156, 166, 168, 170, 172, 175, 183, 184, 185, 186, 187,  // 112–127
    248, 249, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 250, 251, 252,  // 128–143
    253, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 254, 255, 211,  // 144–159
    212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227,  // 160–175
    228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243,  // 176–191
    74,  76,  75,  77,  80,  73,  78,  86,  98,  95,  96,  97,  116, 113, 114, 115,  // 192–207
    104, 130, 139, 137, 138, 140, 142, 244, 245, 163, 161, 162, 165, 118, 153, 151,  // 208–223
    67,  69,  68,  70,  79,  66,  71,  85,  93,  90,  91,  92,  111, 110, 109, 108,  // 224–239
    103, 128, 133, 132, 134, 135, 141, 246, 247, 158, 159, 157, 164, 107, 152, 173,  // 240–255
};

// The Turkish upper-case mapping of the 1254 page. The blank stays a blank: mapping it
// to 0 would end a string at its first blank in case-insensitive compares.
constexpr std::uint8_t TurkishUpper(std::uint8_t C) {
  if ((C >= 97 && C <= 104) || (C >= 106 && C <= 122)) return std::uint8_t(C - 32);
  if (C == 105) return 221;  // i -> dotted capital I
  if (C == 253) return 73;  // dotless i -> I
  if ((C >= 224 && C <= 246) || (C >= 249 && C <= 252) || C == 254) return std::uint8_t(C - 32);
  return C;
}

std::mutex InitLock;
std::atomic<bool> Ready{false};
std::atomic<std::uint32_t> Generation{0};

void EnsureCollation() {
  if (Ready.load(std::memory_order_acquire)) return;
  std::lock_guard lock(InitLock);
  if (!Ready.load(std::memory_order_relaxed)) InitCollation(GetUserDefaultLCID());
}

// Case-insensitive equality of the two cases of each ASCII letter in this locale
// (false for the Turkish i and I), so LIKE needs the locale only beyond ASCII.
std::array<bool, 26> AsciiCasePairEqual{};

int Sign(int V) { return (V > 0) - (V < 0); }

std::string_view CutAtCharacter(std::string_view S, std::int32_t MaxLen) {
  if (S.size() <= std::size_t(MaxLen)) return S;
  std::size_t n = std::size_t(MaxLen);
  while (n > 0 && (std::uint8_t(S[n]) & 0xC0) == 0x80) --n;  // S[n] continues a character
  return S.substr(0, n);
}

// The locale's order; where it weighs two different texts alike (a zero-width space, a
// soft hyphen, a decomposed accent) a case-sensitive compare goes on by their bytes, which
// for UTF-8 is the order of their code points: equal then means the same text, as
// DISTINCT, GROUP BY and unique keys need. A case-blind compare keeps the tie, or upper and
// lower case would differ.
std::int32_t Collate(std::string_view S1, std::string_view S2, DWORD Flags) {
  EnsureCollation();
  if (S1 == S2) return 0;
  int r = CompareStringA(CollationLCID, Flags, S1, S2);
  if (r == 0 || (r == CSTR_EQUAL && !(Flags & NORM_IGNORECASE)))
    return Sign(S1.compare(S2));  // byte order: the tie-break, or the locale failed
  return r - CSTR_EQUAL;
}

std::string_view View(const char* S) { return S ? std::string_view(S) : std::string_view(); }

// --- LIKE ----------------------------------------------------------------------------

// Code points; a byte that starts no valid UTF-8 sequence becomes a value above the
// Unicode range that only equals itself.
constexpr char32_t InvalidBase = 0x110000;

std::vector<char32_t> DecodeUtf8(std::string_view S) {
  std::vector<char32_t> out;
  out.reserve(S.size());
  std::size_t i = 0;
  while (i < S.size()) {
    auto b = std::uint8_t(S[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + std::size_t(len) <= S.size();
    for (int k = 1; ok && k < len; ++k) {
      auto c = std::uint8_t(S[i + std::size_t(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok &&
        ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
         (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out.push_back(InvalidBase + b);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += std::size_t(len);
  }
  return out;
}

std::vector<char32_t> DecodeUtf16(std::u16string_view S) {
  std::vector<char32_t> out;
  out.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    char32_t u = S[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (S[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(u >= 0xD800 && u <= 0xDFFF ? InvalidBase + u : u);  // a lone surrogate
    }
  }
  return out;
}

std::u16string ToUtf16(char32_t C) {
  if (C < 0x10000) return std::u16string(1, char16_t(C));
  C -= 0x10000;
  return {char16_t(0xD800 + (C >> 10)), char16_t(0xDC00 + (C & 0x3FF))};
}

bool CharsEqual(char32_t A, char32_t B, bool IgnoreCase) {
  if (A == B) return true;
  if (A >= InvalidBase || B >= InvalidBase) return false;
  bool printableA = A >= 0x20 && A < 0x7F, printableB = B >= 0x20 && B < 0x7F;
  if (printableA && printableB) {
    // Distinct printable ASCII characters differ in every collation, except the two
    // cases of a letter when case is ignored.
    if (!IgnoreCase) return false;
    char32_t la = (A >= 'A' && A <= 'Z') ? A + 32 : A, lb = (B >= 'A' && B <= 'Z') ? B + 32 : B;
    if (la != lb || la < 'a' || la > 'z') return false;
    return AsciiCasePairEqual[la - 'a'];
  }
  DWORD flags = SORT_STRINGSORT | (IgnoreCase ? NORM_IGNORECASE : 0);
  return CompareStringW(CollationLCID, flags, ToUtf16(A), ToUtf16(B)) == CSTR_EQUAL;
}

bool Match(const std::vector<char32_t>& T, const std::vector<char32_t>& P, bool IgnoreCase) {
  EnsureCollation();
  std::size_t t = 0, p = 0;
  std::size_t star = SIZE_MAX, resume = 0;
  while (t < T.size()) {
    if (p < P.size() && P[p] == U'%') {
      // Remember the last "%" and first let it match nothing.
      star = p++;
      resume = t;
    } else if (p < P.size() && (P[p] == U'_' || CharsEqual(T[t], P[p], IgnoreCase))) {
      ++t;
      ++p;
    } else if (star != SIZE_MAX) {
      // Let the last "%" swallow one more character; earlier "%"s never need to
      // take back what they matched, so the run stays linear in practice.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < P.size() && P[p] == U'%') ++p;
  return p == P.size();
}

}  // namespace

void InitCollation() { InitCollation(GetUserDefaultLCID()); }

void InitCollation(LCID Locale) {
  CollationLCID = Locale;
  std::array<std::uint8_t, 256> rank{}, upperOf{};
  if (Locale == TurkishLCID) {
    rank = TurkishSortRank;
    for (int c = 0; c < 256; ++c) upperOf[std::size_t(c)] = TurkishUpper(std::uint8_t(c));
  } else {
    // Rank of c = the number of codes that sort before it as one-character strings
    // (code 0 being the empty string).
    auto text = [](int c) { return c ? std::string(1, char(c)) : std::string(); };
    std::array<int, 256> order;
    std::iota(order.begin(), order.end(), 0);
    auto less = [&](int a, int b) { return CompareStringA(Locale, 0, text(a), text(b)) == CSTR_LESS_THAN; };
    std::stable_sort(order.begin(), order.end(), less);
    for (std::size_t i = 0; i < 256; ++i) {
      std::size_t first = i;
      while (first > 0 && !less(order[first - 1], order[i])) --first;  // equal ones share a rank
      rank[std::size_t(order[i])] = std::uint8_t(first);
    }
    for (int c = 0; c < 256; ++c) {
      char ch = char(c);
      CharUpperBuffA(&ch, 1);
      upperOf[std::size_t(c)] = std::uint8_t(ch);
    }
  }
  std::array<bool, 256> seen{};
  for (std::uint8_t r : rank) seen[r] = true;
  RankCollation = std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
  SortRank = rank;
  SortChar.fill(0);
  for (int c = 0; c < 256; ++c) SortChar[rank[std::size_t(c)]] = std::uint8_t(c);
  UpperRank.fill(0);
  if (RankCollation)
    for (int c = 0; c < 256; ++c) UpperRank[rank[std::size_t(c)]] = rank[upperOf[std::size_t(c)]];

  for (int i = 0; i < 26; ++i)
    AsciiCasePairEqual[std::size_t(i)] =
        CompareStringW(Locale, SORT_STRINGSORT | NORM_IGNORECASE, std::u16string(1, char16_t('a' + i)),
                       std::u16string(1, char16_t('A' + i))) == CSTR_EQUAL;
  Generation.fetch_add(1, std::memory_order_relaxed);
  Ready.store(true, std::memory_order_release);
}

std::uint32_t CollationGeneration() {
  EnsureCollation();
  return Generation.load(std::memory_order_relaxed);
}

bool AppendCollatedSortKey(std::string_view Text, bool IgnoreCase, std::string& Out) {
  EnsureCollation();
  const DWORD flags = IgnoreCase ? NORM_IGNORECASE : 0;
  const std::u16string whole = AnsiToWide(Text);
  // The word sort compares the texts without their hyphens and apostrophes first.
  std::u16string words;
  words.reserve(whole.size());
  for (char16_t c : whole)
    if (c != u'-' && c != u'\'') words += c;
  const std::size_t start = Out.size();
  // The case-sensitive compare's byte tie-break: the text's own bytes (never a zero) and a
  // zero, so a text that is the start of another still comes first.
  auto tieBreak = [&] {
    if (IgnoreCase) return;
    Out.append(Text.data(), ::strnlen(Text.data(), Text.size()));
    Out += '\0';
  };
  if (AppendSortKeyW(CollationLCID, flags, words, Out)) {
    Out += '\0';
    // Without marks the whole text is the same text: its key is the one just made.
    if (words.size() == whole.size()) {
      Out.reserve(Out.size() * 2 - start + Text.size() + 1);
      Out.append(Out, start, Out.size() - start);
      tieBreak();
      return true;
    }
    if (AppendSortKeyW(CollationLCID, flags, whole, Out)) {
      Out += '\0';
      tieBreak();
      return true;
    }
  }
  Out.resize(start);
  return false;
}

std::int32_t CompareStrCollated(std::string_view S1, std::string_view S2) { return Collate(S1, S2, 0); }

std::int32_t CompareTextCollated(std::string_view S1, std::string_view S2) { return Collate(S1, S2, NORM_IGNORECASE); }

std::int32_t CompareStrCollatedLen(std::string_view S1, std::string_view S2, std::int32_t MaxLen) {
  if (MaxLen <= 0) return 0;
  return Collate(CutAtCharacter(S1, MaxLen), CutAtCharacter(S2, MaxLen), 0);
}

std::int32_t CompareTextCollatedLen(std::string_view S1, std::string_view S2, std::int32_t MaxLen) {
  if (MaxLen <= 0) return 0;
  return Collate(CutAtCharacter(S1, MaxLen), CutAtCharacter(S2, MaxLen), NORM_IGNORECASE);
}

TCollatedFixedText::TCollatedFixedText(std::string_view Fixed, bool IgnoreCase)
    : Fixed_(Fixed), Flags_(IgnoreCase ? NORM_IGNORECASE : 0) {}

std::int32_t TCollatedFixedText::CompareTo(std::string_view Other) {
  // Collate(Fixed_, Other) step by step; the collation is a total order, so comparing
  // Other against Fixed_ and turning the sign gives the same result.
  if (Fixed_ == Other) return 0;
  if (!Compare_) {
    EnsureCollation();
    Compare_.emplace(CollationLCID, Flags_, Fixed_);
  }
  const int r = Compare_->Compare(Other);
  if (r == 0 || (r == CSTR_EQUAL && !(Flags_ & NORM_IGNORECASE)))
    return Sign(Fixed_.compare(Other));  // byte order: the tie-break, or the locale failed
  return CSTR_EQUAL - r;
}

std::int32_t CompareStrCollated(const char* S1, const char* S2) { return CompareStrCollated(View(S1), View(S2)); }
std::int32_t CompareTextCollated(const char* S1, const char* S2) { return CompareTextCollated(View(S1), View(S2)); }
std::int32_t CompareStrCollatedLen(const char* S1, const char* S2, std::int32_t MaxLen) {
  return CompareStrCollatedLen(View(S1), View(S2), MaxLen);
}
std::int32_t CompareTextCollatedLen(const char* S1, const char* S2, std::int32_t MaxLen) {
  return CompareTextCollatedLen(View(S1), View(S2), MaxLen);
}

bool LikeMatch(std::string_view Text, std::string_view Pattern, bool IgnoreCase) {
  return Match(DecodeUtf8(Text), DecodeUtf8(Pattern), IgnoreCase);
}

bool LikeMatch(const char* Text, const char* Pattern, bool IgnoreCase) {
  return LikeMatch(View(Text), View(Pattern), IgnoreCase);
}

bool LikeMatchWide(std::u16string_view Text, std::u16string_view Pattern, bool IgnoreCase) {
  return Match(DecodeUtf16(Text), DecodeUtf16(Pattern), IgnoreCase);
}
