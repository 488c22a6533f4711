// Trimming, UTF-8 conversion, search and replace, and zero-terminated wide text.
#include <cstring>
#include <new>

#include "tags/Unicode.h"

// Trims, converts, searches and replaces UTF-16 and UTF-8 text, and manages zero-terminated wide
// buffers. Both UTF-8 directions replace malformed input with U+FFFD instead of failing. One
// sequence decoder serves the conversion to UTF-16 and also the byte search, which uses it to step
// over whole characters. The buffers carry a hidden size in front of the text, so allocation, size
// query and release must be used together.
std::u16string WideTrim(std::u16string_view S) {
  auto blank = [](char16_t c) { return UnicodeIsWhiteSpace(c) || UnicodeIsControl(c); };
  std::size_t b = 0, e = S.size();
  while (b < e && blank(S[b])) ++b;
  while (e > b && blank(S[e - 1])) --e;
  return std::u16string(S.substr(b, e - b));
}

// ---------------------------------------------------------------------------------
// UTF-8

std::string WideToUTF8(std::u16string_view S) {
  std::string r;
  // Three bytes per unit is the worst case: a surrogate pair takes four bytes for two units.
  r.reserve(S.size() * 3);
  for (std::size_t i = 0; i < S.size(); ++i) {
    char32_t c = S[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
        // Joins the two halves and steps past the second. D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (S[++i] - 0xDC00);
      } else {
        c = 0xFFFD;  // a lone half has no UTF-8 form
      }
    }
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else if (c < 0x800) {
      // The top five bits go into the lead byte and the low six into the next: U+00E9 becomes C3
      // A9. The longer forms split the value in the same way.
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      r += static_cast<char>(0xE0 | (c >> 12));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      r += static_cast<char>(0xF0 | (c >> 18));
      r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

namespace {

// Length of the well-formed sequence at s[i], or 0 when it is malformed; then *bad
// is the length of its maximal malformed part (at least 1).
std::size_t SequenceAt(std::string_view s, std::size_t i, char32_t* value, std::size_t* bad) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  std::size_t need;
  // The full continuation range, narrowed below for certain leads to reject overlong forms,
  // surrogates and values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  char32_t v;
  if (lead < 0x80) {
    *value = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    v = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    v = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    else if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    v = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    else if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    *bad = 1;  // continuation byte, C0/C1, or a 5- or 6-byte lead
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      *bad = k;  // cut short by the end of the text
      return 0;
    }
    unsigned char b = byte(i + k);
    // The narrowed range applies only to the byte right after the lead; later ones may be anything
    // from 80 to BF.
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      *bad = k;
      return 0;
    }
    v = (v << 6) | (b & 0x3F);
  }
  *value = v;
  return need + 1;
}

}  // namespace

std::u16string UTF8ToWide(std::string_view S) {
  std::u16string r;
  // One unit per byte is enough, as even a four-byte sequence yields just two units.
  r.reserve(S.size());
  std::size_t i = 0;
  while (i < S.size()) {
    char32_t v = 0;
    std::size_t bad = 0;
    std::size_t n = SequenceAt(S, i, &v, &bad);
    if (n == 0) {
      r += u'\uFFFD';
      // Skips the malformed part alone, so decoding resumes at the byte that broke the sequence:
      // E2 82 41 gives one U+FFFD and then "A". As bad is at least 1 here, the loop always
      // advances.
      i += bad;
      continue;
    }
    i += n;
    if (v >= 0x10000) {
      v -= 0x10000;
      r += static_cast<char16_t>(0xD800 + (v >> 10));
      r += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      r += static_cast<char16_t>(v);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------
// Search and replace

std::u16string WideStringReplace(std::u16string_view S, std::u16string_view OldPattern, std::u16string_view NewPattern,
                                 TReplaceFlags Flags) {
  // An empty pattern would match at every position without moving pos forward.
  if (OldPattern.empty()) return std::u16string(S);
  // Upper-casing maps unit to unit, so positions in the search text are positions in S.
  std::u16string searchText, pattern;
  if (Flags & rfIgnoreCase) {
    searchText = UnicodeUpperCase(S);
    pattern = UnicodeUpperCase(OldPattern);
  } else {
    searchText.assign(S);
    pattern.assign(OldPattern);
  }
  std::u16string result;
  std::size_t pos = 0;
  while (true) {
    std::size_t found = searchText.find(pattern, pos);
    if (found == std::u16string::npos) break;
    // Text is copied from S and not from the search text, so untouched parts keep their case.
    result.append(S.substr(pos, found - pos));
    result.append(NewPattern);
    // The search goes on after the match, so matches do not overlap and inserted text is not
    // searched. Replacing every "aa" in "aaa" with "b" gives "ba".
    pos = found + pattern.size();
    if (!(Flags & rfReplaceAll)) break;
  }
  result.append(S.substr(pos));
  return result;
}

// Returns a one-based byte position, or 0 when there is no match. In "éa" the "a" is found at 3,
// since é takes two bytes.
int AnsiTextPos(std::string_view Substr, std::string_view S) {
  if (Substr.empty() || Substr.size() > S.size()) return 0;
  std::size_t i = 0;
  while (i + Substr.size() <= S.size()) {
    if (S.compare(i, Substr.size(), Substr) == 0) return static_cast<int>(i + 1);
    char32_t v;
    std::size_t bad = 1;
    std::size_t n = SequenceAt(S, i, &v, &bad);
    // Moves by whole sequences, so a match cannot start in the middle of a character. A malformed
    // part is skipped as one step.
    i += n ? n : bad;
  }
  return 0;
}

std::u16string WideSubString(std::u16string_view Text, int Index, int Count) {
  // A start below 1 is moved to 1 without shortening Count, so Index 0 and Count 2 still give two
  // units. A Count past the end is cut off there.
  if (Index < 1) Index = 1;
  if (Count < 0 || static_cast<std::size_t>(Index) > Text.size()) return {};
  return std::u16string(Text.substr(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count)));
}

// ---------------------------------------------------------------------------------
// Zero-terminated wide text

namespace {
constexpr std::size_t kHeader = sizeof(std::uint32_t);
}

void WidePCharDeleter::operator()(char16_t* P) const { WidePCharFree(P); }

int WidePCharLength(const char16_t* P) {
  if (!P) return 0;
  int n = 0;
  while (P[n]) ++n;
  return n;
}

void WidePCharMove(const char16_t* Source, char16_t* Dest, int Count) {
  // memmove allows the two ranges to overlap. No terminator is added.
  if (Count > 0) std::memmove(Dest, Source, static_cast<std::size_t>(Count) * sizeof(char16_t));
}

// Returns a zeroed buffer of Count units, which must include room for the terminator. The byte
// count sits just before the returned pointer: Count 3 takes a 10-byte block and stores 6.
WidePChar WidePCharAlloc(int Count) {
  if (Count < 0) Count = 0;
  std::size_t bytes = static_cast<std::size_t>(Count) * sizeof(char16_t);
  auto* block = static_cast<unsigned char*>(::operator new(kHeader + bytes));
  std::uint32_t size = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &size, kHeader);
  std::memset(block + kHeader, 0, bytes);
  return WidePChar(reinterpret_cast<char16_t*>(block + kHeader));
}

std::uint32_t WidePCharSize(const char16_t* P) {
  if (!P) return 0;
  std::uint32_t size;
  // Steps back to the stored size, so P must be a pointer that WidePCharAlloc handed out and not
  // one into the middle of the text.
  std::memcpy(&size, reinterpret_cast<const unsigned char*>(P) - kHeader, kHeader);
  return size;
}

void WidePCharFree(char16_t* P) {
  // The block begins before P, so the header must be subtracted to give operator delete the
  // address it allocated.
  if (P) ::operator delete(reinterpret_cast<unsigned char*>(P) - kHeader);
}

WidePChar WidePCharDup(const char16_t* P) {
  if (!P) return nullptr;
  int n = WidePCharLength(P);
  WidePChar r = WidePCharAlloc(n + 1);
  WidePCharMove(P, r.get(), n);
  return r;
}

void SwapWideByteOrder(char16_t* P) {
  if (!P) return;
  // Swaps each unit in place, turning 0x4100 into 0x0041, up to the terminator, which is zero in
  // either byte order.
  for (; *P; ++P) *P = static_cast<char16_t>((*P << 8) | (*P >> 8));
}
