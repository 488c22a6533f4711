// The family's UTF-16 buffer and string routines, its case conversion table and the text form of
// binary sets.
#include "hue/HueStrUtils.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/rtl/SysUtils.h"

// Routines for zero-terminated UTF-16 buffers, wide strings with 1-based positions, case
// conversion, and hexadecimal text for numbers and byte blocks. The substring functions turn an
// Index and Count into a zero-based range through ClampRange. Both case conversions read the table
// below through indexes built on first use, the only state kept between calls. BinaryToHexText and
// HexTextToBinary are the two directions of one format, and the decoder parses its size and its
// bytes with HexToInt, turning that function's exception into a false result.
const THueCaseFoldEntry HueCaseFoldTable[] = {
#include "hue/HueCaseFolding.inc"
};
const std::size_t HueCaseFoldTableCount = sizeof(HueCaseFoldTable) / sizeof(HueCaseFoldTable[0]);

// ---------------------------------------------------------------------------------
// Buffers

std::size_t WideStrLen(const char16_t* Str) {
  // Str must not be null, and the terminator is not counted.
  const char16_t* p = Str;
  while (*p) ++p;
  return static_cast<std::size_t>(p - Str);
}

char16_t* WideStrEnd(char16_t* Str) { return Str + WideStrLen(Str); }
const char16_t* WideStrEnd(const char16_t* Str) { return Str + WideStrLen(Str); }

char16_t* WideStrCopy(char16_t* Dest, const char16_t* Source) {
  // WideStrECopy does the copying but returns the end of the text, so Dest is returned separately
  // here.
  WideStrECopy(Dest, Source);
  return Dest;
}

char16_t* WideStrECopy(char16_t* Dest, const char16_t* Source) {
  // The assignment inside the condition copies the terminator too before the loop stops, which
  // leaves Dest pointing at it.
  while ((*Dest = *Source) != 0) {
    ++Dest;
    ++Source;
  }
  return Dest;
}

// MaxLen does not count the terminator, so Dest needs room for MaxLen + 1 units: "abcdef" with
// MaxLen 3 writes "abc" and a zero.
char16_t* WideStrLCopy(char16_t* Dest, const char16_t* Source, std::size_t MaxLen) {
  std::size_t i = 0;
  // The limit is tested before Source[i] is read, so Source needs no terminator within its first
  // MaxLen units.
  for (; i < MaxLen && Source[i] != 0; ++i) Dest[i] = Source[i];
  Dest[i] = 0;
  return Dest;
}

// Copies by size, so zero units inside Source are kept, although WideStrLen on the result stops at
// the first of them.
char16_t* WideStrPCopy(char16_t* Dest, const THueFString& Source) {
  std::copy(Source.begin(), Source.end(), Dest);
  Dest[Source.size()] = 0;
  return Dest;
}

// Source must not lie in Dest's own text: the first unit written replaces the terminator that the
// copy would be looking for.
char16_t* WideStrCat(char16_t* Dest, const char16_t* Source) {
  WideStrCopy(WideStrEnd(Dest), Source);
  return Dest;
}

int WideStrComp(const char16_t* Str1, const char16_t* Str2) {
  // Testing Str1 for its end is enough, because a shorter Str2 differs there with its zero: "ab"
  // against "abc" gives 0 - 'c' = -99.
  while (*Str1 && *Str1 == *Str2) {
    ++Str1;
    ++Str2;
  }
  return static_cast<int>(*Str1) - static_cast<int>(*Str2);
}

const char16_t* WideStrScan(const char16_t* Str, char16_t Chr) {
  for (;; ++Str) {
    // The match is tested before the end, which is what lets a search for 0 return the terminator.
    if (*Str == Chr) return Str;
    if (*Str == 0) return nullptr;
  }
}

const char16_t* WideStrRScan(const char16_t* Str, char16_t Chr) {
  const char16_t* found = nullptr;
  for (;; ++Str) {
    if (*Str == Chr) found = Str;
    if (*Str == 0) return found;
  }
}

const char16_t* WideStrPos(const char16_t* Str, const char16_t* SubStr) {
  if (Str == nullptr || SubStr == nullptr || *SubStr == 0) return nullptr;
  std::size_t len = WideStrLen(Str), subLen = WideStrLen(SubStr);
  if (subLen > len) return nullptr;
  // The last start tried is len - subLen, so the comparison stays inside Str: lengths 5 and 2 give
  // starts 0 to 3.
  for (std::size_t i = 0; i + subLen <= len; ++i)
    if (std::equal(SubStr, SubStr + subLen, Str + i)) return Str + i;
  return nullptr;
}

THueFString WideStrPas(const char16_t* Str) { return Str ? THueFString(Str) : THueFString(); }

void WideMove(const char16_t* Source, char16_t* Dest, std::ptrdiff_t Count) {
  // Without this test a negative Count would become a huge size in the cast.
  if (Count > 0) std::memmove(Dest, Source, static_cast<std::size_t>(Count) * sizeof(char16_t));
}

void WideFillChar(char16_t* Buffer, std::ptrdiff_t Count, char16_t Chr) {
  if (Count > 0) std::fill(Buffer, Buffer + Count, Chr);
}

// ---------------------------------------------------------------------------------
// Wide strings

void SetWideString(THueFString& S, const char16_t* Buffer, int Len) {
  // The length is tested first, so a null Buffer with Len 0 just clears S. Buffer needs no
  // terminator, and zero units among the Len units are copied like others.
  if (Len <= 0) {
    S.clear();
  } else if (Buffer == nullptr) {
    S.assign(static_cast<std::size_t>(Len), u'\0');
  } else {
    S.assign(Buffer, static_cast<std::size_t>(Len));
  }
}

THueFString WideStringOfChar(char16_t Chr, int Count) {
  return Count > 0 ? THueFString(static_cast<std::size_t>(Count), Chr) : THueFString();
}

// Compares whole strings by code unit, without locale rules, including what follows an embedded
// zero.
int WideCompareStr(const THueFString& S1, const THueFString& S2) {
  int c = S1.compare(S2);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Through c_str the comparison ends at the first zero unit, so "a", 0, "b" and "a", 0, "c" are
// equal here but not in WideCompareStr. The result is a difference, not just -1, 0 or 1.
int WideCompareOrdinal(const THueFString& S1, const THueFString& S2) { return WideStrComp(S1.c_str(), S2.c_str()); }

int WidePos(const THueFString& SubStr, const THueFString& S) {
  // An empty SubStr would be found at offset 0 and reported as position 1.
  if (SubStr.empty()) return 0;
  std::size_t p = S.find(SubStr);
  return p == THueFString::npos ? 0 : static_cast<int>(p) + 1;
}

int WideLastPos(const THueFString& SubStr, const THueFString& S) {
  // rfind reports an empty SubStr at the very end of S, so that case has to be answered before the
  // search.
  if (SubStr.empty() || S.empty() || SubStr.size() > S.size()) return 0;
  std::size_t p = S.rfind(SubStr);
  return p == THueFString::npos ? 0 : static_cast<int>(p) + 1;
}

namespace {

// The usual clamping of a 1-based range: [start, start + count) inside the string.
template <typename Str>
bool ClampRange(const Str& S, int Index, int Count, std::size_t& Start, std::size_t& Length) {
  // Moving Index up to 1 does not shorten Count: WideCopy of "abcdef" with Index -2 and Count 3
  // gives "abc".
  if (Index < 1) Index = 1;
  if (Count <= 0 || static_cast<std::size_t>(Index) > S.size()) return false;
  Start = static_cast<std::size_t>(Index - 1);
  // Taking the minimum with what remains avoids adding Index and Count, which could overflow when
  // a caller passes the largest int to mean "up to the end". For "abcdef", Index 5 and Count 10
  // give Start 4 and Length 2.
  Length = std::min(static_cast<std::size_t>(Count), S.size() - Start);
  return true;
}

}  // namespace

THueFString WideCopy(const THueFString& S, int Index, int Count) {
  std::size_t start, length;
  // start and length are set only when ClampRange returns true.
  if (!ClampRange(S, Index, Count, start, length)) return {};
  return S.substr(start, length);
}

void WideInsert(const THueFString& SubStr, THueFString& S, int Index) {
  // An Index past the end appends and one below 1 inserts at the front. Index 3 in "abcd" inserts
  // before "c".
  std::size_t at = Index < 1 ? 0 : std::min(static_cast<std::size_t>(Index - 1), S.size());
  S.insert(at, SubStr);
}

void WideDelete(THueFString& S, int Index, int Count) {
  // Tested here because ClampRange would move the Index to 1 and text at the front would be
  // deleted.
  if (Index < 1) return;
  std::size_t start, length;
  if (ClampRange(S, Index, Count, start, length)) S.erase(start, length);
}

THueFString WideCutStr(THueFString& S, int Index, int Count) {
  // The copy has to come first, as WideDelete changes S.
  THueFString part = WideCopy(S, Index, Count);
  WideDelete(S, Index, Count);
  return part;
}

// ---------------------------------------------------------------------------------
// Case conversion

namespace {

// Rows taken by the conversions: common, simple and Turkic; full mappings never.
constexpr WORD CaseSelectMask = 1 | 2 | 8;

// For every code unit, the number (from 1) of the first selected row whose key is
// that unit: F1 when upper-casing, C when lower-casing; 0 when there is none.
struct TCaseIndex {
  // One slot for each 16-bit value, zeroed by the trailing parentheses, so a lookup by code unit
  // needs no range check.
  explicit TCaseIndex(bool ByFolded) : Slots(new std::uint32_t[65536]()) {
    // Runs from the last row to the first, so that when several selected rows share a key the
    // earliest one is written last and wins.
    for (std::size_t i = HueCaseFoldTableCount; i-- > 0;) {
      const THueCaseFoldEntry& e = HueCaseFoldTable[i];
      if ((e.Status & 0xFF & CaseSelectMask) == 0) continue;
      Slots[ByFolded ? e.F1 : e.C] = static_cast<std::uint32_t>(i + 1);
    }
  }
  std::unique_ptr<std::uint32_t[]> Slots;
};

// Built by the first call and kept; the initialization of a local static is thread-safe, so
// threads may convert at the same time.
const TCaseIndex& UpperIndex() {
  static const TCaseIndex index(true);
  return index;
}

const TCaseIndex& LowerIndex() {
  static const TCaseIndex index(false);
  return index;
}

}  // namespace

THueFString WideUpperCase(const THueFString& S) {
  if (S.empty()) return S;
  const TCaseIndex& index = UpperIndex();
  THueFString result;
  result.reserve(S.size());
  for (std::size_t i = 0; i < S.size();) {
    std::uint32_t j = index.Slots[S[i]];
    if (j != 0) {
      const THueCaseFoldEntry& e = HueCaseFoldTable[j - 1];
      std::size_t n = 1;
      bool match = true;
      // The slot matched F1 only; the following units of S must equal F2 and F3 as far as the row
      // uses them.
      for (WORD f : {e.F2, e.F3}) {
        if (f == 0) break;
        if (i + n >= S.size() || S[i + n] != f) {
          match = false;
          break;
        }
        ++n;
      }
      if (match) {
        // One unit replaces the n matched ones, so the result never outgrows the reserved size.
        result.push_back(e.C);
        i += n;
        continue;
      }
    }
    // Reached without a row or when its further units differ; no other row is tried and the unit
    // is copied as it is.
    result.push_back(S[i++]);
  }
  return result;
}

THueFString WideLowerCase(const THueFString& S) {
  if (S.empty()) return S;
  const TCaseIndex& index = LowerIndex();
  THueFString result;
  result.reserve(S.size());
  for (char16_t c : S) {
    std::uint32_t j = index.Slots[c];
    if (j == 0) {
      result.push_back(c);
      continue;
    }
    const THueCaseFoldEntry& e = HueCaseFoldTable[j - 1];
    // A row may write up to three units for one, so the result can outgrow the reserved size.
    result.push_back(e.F1);
    if (e.F2) result.push_back(e.F2);
    if (e.F3) result.push_back(e.F3);
  }
  return result;
}

// ---------------------------------------------------------------------------------
// 8-bit strings

int LastPos(std::string_view SubStr, std::string_view S) {
  if (SubStr.empty() || S.empty() || SubStr.size() > S.size()) return 0;
  std::size_t p = S.rfind(SubStr);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

bool ReplaceFirst(std::string& S, std::string_view OldPattern, std::string_view NewPattern) {
  // An empty pattern would match at offset 0 and put NewPattern in front of S.
  if (OldPattern.empty()) return false;
  std::size_t p = S.find(OldPattern);
  if (p == std::string::npos) return false;
  S.replace(p, OldPattern.size(), NewPattern);
  return true;
}

std::string CutStr(std::string& S, int Index, int Count) {
  std::size_t start, length;
  // Index is tested before ClampRange, which would otherwise raise it to 1 and cut from the front.
  if (Index < 1 || !ClampRange(S, Index, Count, start, length)) return {};
  std::string part = S.substr(start, length);
  S.erase(start, length);
  return part;
}

bool StrStartsWith(const char* P, const char* Prefix) {
  if (Prefix == nullptr) return true;
  if (P == nullptr) return false;
  // If P is shorter, its terminator differs from the current Prefix unit, so nothing beyond P's
  // end is read.
  for (; *Prefix; ++P, ++Prefix)
    if (*P != *Prefix) return false;
  return true;
}

bool IsSubStrAt(std::string_view S, int Index, std::string_view SubStr) {
  // An Index past the end is false even for an empty SubStr, which matches at positions inside S.
  if (Index < 1 || static_cast<std::size_t>(Index) > S.size()) return false;
  return S.substr(static_cast<std::size_t>(Index - 1)).starts_with(SubStr);
}

// ---------------------------------------------------------------------------------
// Hexadecimal

std::int32_t HexToInt(std::string_view Text) {
  // Always throws; the declared return type only allows "return fail()". The message quotes Text
  // as passed, while s is cut down below.
  auto fail = [&]() -> std::int32_t {
    throw EConvertError(Format("''%s'' is not a valid integer value", {std::string(Text)}));
  };
  std::string_view s = Text;
  // The mark goes before the blanks and the sign, so "$ 1F" and "$-1F" are accepted, giving 31 and
  // -31.
  if (!s.empty() && s.front() == '$') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  if (s.empty()) return fail();
  bool negative = s.front() == '-';
  if (s.front() == '-' || s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return fail();
  std::uint32_t value = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else return fail();
    // Unsigned arithmetic wraps, so the low 32 bits remain: "FFFFFFFF" becomes -1 and "100000001"
    // becomes 1.
    value = value * 16u + digit;
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::int32_t HexToIntDef(std::string_view Text, std::int32_t Default) {
  // Blanks go first, so a "$" after leading blanks is still the hexadecimal mark.
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  try {
    return HexToInt(Text);
  } catch (const EConvertError&) {
    return Default;
  }
}

std::string BinaryToHexText(const void* Buffer, int Size) {
  static const char digits[] = "0123456789ABCDEF";
  // A null Buffer or negative Size is written as an empty block, "454C 0 ". The bytes 01 FF become
  // "454C 2 01 FF ".
  if (Buffer == nullptr || Size < 0) Size = 0;
  std::string text = "454C " + IntToHex(Size, 1) + " ";
  text.reserve(text.size() + static_cast<std::size_t>(Size) * 3);
  const auto* bytes = static_cast<const BYTE*>(Buffer);
  for (int i = 0; i < Size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
    text += ' ';
  }
  return text;
}

bool HexTextToBinary(std::string_view Text, std::vector<BYTE>& Buffer, int& Size) {
  Size = -1;
  Buffer.clear();
  if (!Text.starts_with("454C")) return false;
  std::string_view rest = Text.size() > 5 ? Text.substr(5) : std::string_view();
  // Cuts the text up to the next blank off rest; without a blank it takes everything left. Two
  // blanks in a row yield an empty token, which HexToInt rejects.
  auto nextToken = [&rest]() {
    std::size_t blank = rest.find(' ');
    std::string_view token = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return token;
  };
  std::string_view lengthToken = nextToken();
  if (lengthToken.empty()) return false;
  std::int32_t length;
  try {
    // The size is hexadecimal as well: "10" announces 16 bytes.
    length = HexToInt(lengthToken);
  } catch (const EConvertError&) {
    return false;
  }
  // Every byte takes at least one digit and a blank (the last may lack its blank), so
  // a size the text cannot hold is refused before anything is allocated.
  if (length < 0 || static_cast<std::size_t>(length) > (rest.size() + 1) / 2) return false;
  Buffer.assign(static_cast<std::size_t>(length), 0);
  Size = length;
  for (std::int32_t i = 0; i < length; ++i) {
    // The size check lets some short texts through: "454C 3 01 02" passes it, then ends here with
    // Size 3 and the bytes 1, 2, 0.
    if (rest.empty() && i < length) return false;
    try {
      Buffer[static_cast<std::size_t>(i)] = static_cast<BYTE>(HexToInt(nextToken()) & 0xFF);
    } catch (const EConvertError&) {
      return false;
    }
  }
  return true;
}
