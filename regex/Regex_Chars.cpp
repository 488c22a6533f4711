// UTF-8 characters and character sets of the expression engine.
#include <algorithm>

#include "regex/Regex_Internal.h"

namespace regex_internal {

// Turns UTF-8 bytes into characters and back, finds character boundaries, and keeps the character
// sets that classes are built from. DecodeChar is the base of the boundary functions: a byte that
// starts no valid sequence becomes a character of its own above kMalformedBase, with length 1, and
// AppendChar writes it back as the same byte. A TCharSet holds characters below 256 as bits and
// the rest as ranges, which must go through Normalize before Contains or Negate may rely on them.
// The caller guarantees that P lies inside the text.
int DecodeChar(const unsigned char* S, int N, int P, char32_t& Cp) {
  unsigned c = S[P];
  if (c < 0x80) {
    Cp = c;
    return 1;
  }
  int len;
  char32_t v, least;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    v = c & 0x1F;
    least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    v = c & 0x0F;
    least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    v = c & 0x07;
    least = 0x10000;
  } else {
    // Reached by stray continuation bytes, by 0xC0 and 0xC1, which could only begin overlong
    // forms, and by 0xF5 and above.
    Cp = kMalformedBase + c;
    return 1;
  }
  // The sequence is cut off by the end of the text, so only its first byte is consumed.
  if (P + len > N) {
    Cp = kMalformedBase + c;
    return 1;
  }
  for (int i = 1; i < len; ++i) {
    unsigned b = S[P + i];
    if ((b & 0xC0) != 0x80) {
      Cp = kMalformedBase + c;
      return 1;
    }
    v = (v << 6) | (b & 0x3F);
  }
  // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below the least value 0x800 for
  // three bytes.
  if (v < least || v > kMaxChar || (v >= 0xD800 && v <= 0xDFFF)) {
    Cp = kMalformedBase + c;
    return 1;
  }
  Cp = v;
  return len;
}

// A continuation byte belongs to the character before it only when the nearest
// non-continuation byte within three bytes decodes to a sequence that reaches it;
// a non-continuation byte always starts a character.
int PrevCharStart(const unsigned char* S, int N, int P) {
  for (int q = P - 1; q >= 0 && q >= P - 4; --q) {
    if ((S[q] & 0xC0) != 0x80) {
      char32_t cp;
      int len = DecodeChar(S, N, q, cp);
      // For C3 A9 with P at 2, the lead byte at 0 has length 2 and reaches P, so 0 is returned;
      // otherwise the byte before P stands alone.
      return q + len == P ? q : P - 1;
    }
  }
  return P - 1;
}

int CharStartAtOrAfter(const unsigned char* S, int N, int P) {
  if (P <= 0) return 0;
  if (P >= N) return N;
  if ((S[P] & 0xC0) != 0x80) return P;
  for (int q = P - 1; q >= 0 && q >= P - 3; --q) {
    if ((S[q] & 0xC0) != 0x80) {
      char32_t cp;
      int len = DecodeChar(S, N, q, cp);
      // An offset of 1 inside C3 A9 moves on to 2; a stray continuation byte is a character itself
      // and stays at P.
      return q + len > P ? q + len : P;
    }
  }
  return P;
}

void AppendChar(std::string& Out, char32_t Cp) {
  if (Cp >= kMalformedBase + 0x80 && Cp <= kMalformedBase + 0xFF) {
    Out += char(Cp - kMalformedBase);
  } else if (Cp < 0x80) {
    Out += char(Cp);
  } else if (Cp < 0x800) {
    Out += char(0xC0 | (Cp >> 6));
    Out += char(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += char(0xE0 | (Cp >> 12));
    Out += char(0x80 | ((Cp >> 6) & 0x3F));
    Out += char(0x80 | (Cp & 0x3F));
  } else {
    Out += char(0xF0 | (Cp >> 18));
    Out += char(0x80 | ((Cp >> 12) & 0x3F));
    Out += char(0x80 | ((Cp >> 6) & 0x3F));
    Out += char(0x80 | (Cp & 0x3F));
  }
}

bool TCharSet::Contains(char32_t C) const {
  if (All) return true;
  if (C < 256) return Low[C];
  // Finds the first range that starts after C; only the one before it can hold C. This needs High
  // sorted and without overlaps.
  auto it = std::upper_bound(High.begin(), High.end(), C,
                             [](char32_t v, const std::pair<char32_t, char32_t>& r) { return v < r.first; });
  if (it == High.begin()) return false;
  --it;
  return C <= it->second;
}

void TCharSet::Add(char32_t C) {
  if (C < 256) Low.set(C);
  else High.emplace_back(C, C);
}

void TCharSet::AddRange(char32_t Lo, char32_t Hi) {
  if (Hi > kMaxChar) Hi = kMaxChar;
  for (char32_t c = Lo; c <= Hi && c < 256; ++c) Low.set(c);
  // A range across 256 is split: 0xF0 to 0x120 sets the bits 0xF0 to 0xFF and adds the range 0x100
  // to 0x120.
  if (Hi >= 256) High.emplace_back(std::max<char32_t>(Lo, 256), Hi);
}

void TCharSet::AddSet(const TCharSet& Other) {
  All = All || Other.All;
  Low |= Other.Low;
  High.insert(High.end(), Other.High.begin(), Other.High.end());
}

void TCharSet::Normalize() {
  std::sort(High.begin(), High.end());
  std::vector<std::pair<char32_t, char32_t>> merged;
  for (auto& r : High) {
    // Ranges that only touch are joined too: 256-300 and 301-310 become 256-310.
    if (!merged.empty() && r.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, r.second);
    else merged.push_back(r);
  }
  High.swap(merged);
}

void TCharSet::Negate() {
  if (All) {
    All = false;
    Low.reset();
    High.clear();
    return;
  }
  Low.flip();
  std::vector<std::pair<char32_t, char32_t>> out;
  // Walks the gaps between the ranges, so High must be normalised: a single range 300-310 yields
  // 256-299 and 311 to kMaxChar.
  char32_t next = 256;
  for (auto& r : High) {
    if (r.first > next) out.emplace_back(next, r.first - 1);
    next = r.second + 1;
  }
  if (next <= kMaxChar) out.emplace_back(next, kMaxChar);
  High.swap(out);
}

bool TCharSet::EmptyButNul() const {
  if (All || !High.empty()) return false;
  std::bitset<256> rest = Low;
  rest.reset(0);
  return rest.none();
}

}  // namespace regex_internal
