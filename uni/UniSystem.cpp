// UTF-8, UTF-7 and code-page conversions, resource strings.
#include "uni/UniSystem.h"

#include <array>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Converts text between UTF-16 and UTF-8, UTF-7 or a platform code page, and reads resource-string
// records. The UTF-8 buffer routines measure when Dest is null and write otherwise; the string
// versions call them with worst-case buffers and cut off the trailing zero. The UTF-7 writer and
// reader share the tables that Tables builds on first use. StringToWideCP and WideToStringCP
// choose between these routines and the platform's conversion by page number, and the keyboard
// functions find their page through CodePageOfLocale.
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The bytes of the sequence that starts at Source[i]; Units is 2 for a valid pair.
int Utf8Length(const char16_t* Source, int i, int SourceUnits, int& Units) {
  char16_t u = Source[i];
  Units = 1;
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  // The bound is tested before the next unit is read. D83D DE00 gives 4 bytes and Units 2; D83D at
  // the end of the text falls through to 3 bytes and Units 1.
  if (IsHighSurrogate(u) && i + 1 < SourceUnits && IsLowSurrogate(Source[i + 1])) {
    Units = 2;
    return 4;
  }
  return 3;
}

// One decoded sequence: its first unit, and a second one for a pair.
struct Decoded {
  int bytes = 0;  // 0: malformed
  char16_t first = 0, second = 0;
  bool pair = false;
};

bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

Decoded DecodeAt(const unsigned char* s, int i, int n) {
  // Starts with bytes at 0, so each early return before bytes is set reports a malformed sequence.
  // The caller must ensure i < n, since the lead is read unchecked.
  Decoded d;
  unsigned char lead = s[i];
  if (lead < 0x80) {
    d.bytes = 1;
    d.first = lead;
    return d;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (i + 4 > n) return d;
    if (!IsContinuation(s[i + 1]) || !IsContinuation(s[i + 2]) || !IsContinuation(s[i + 3])) return d;
    std::uint32_t v = (std::uint32_t{lead} & 0x07) << 18 | (std::uint32_t{s[i + 1]} & 0x3F) << 12 |
        (std::uint32_t{s[i + 2]} & 0x3F) << 6 | (std::uint32_t{s[i + 3]} & 0x3F);
    // F4 90 80 80 encodes 0x110000 and is refused here, with bytes still 0.
    if (v > 0x10FFFF) return d;
    d.bytes = 4;
    if (v < 0x10000) {
      // An over-long form, taken like the shorter over-long forms.
      d.first = static_cast<char16_t>(v);
      return d;
    }
    // F0 9F 98 80 encodes 0x1F600; less 0x10000 that is 0xF600, whose upper bits 0x3D give D83D
    // and whose low ten bits 0x200 give DE00.
    v -= 0x10000;
    d.first = static_cast<char16_t>(0xD800 + (v >> 10));
    d.second = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    d.pair = true;
    return d;
  }
  // Leads 80 to EF and F5 to FF arrive here.
  int len = (lead & 0x20) ? 3 : 2;
  if (i + len > n) return d;
  std::uint32_t v = lead & 0x3F;
  for (int k = 1; k < len; ++k) {
    if (!IsContinuation(s[i + k])) return d;
    v = v << 6 | (s[i + k] & 0x3F);
  }
  d.bytes = len;
  // The mask drops the length bit of a three-byte lead, which the shifts have carried to bit 17:
  // E2 82 AC builds 0x220AC and leaves 20AC.
  d.first = static_cast<char16_t>(v & 0xFFFF);
  return d;
}

// ---- UTF-7 tables

struct Utf7Tables {
  // True where a character has to go into a base64 run even though the optional direct characters
  // may stand as they are. Indexed by ASCII code, so values above 127 must be excluded first.
  std::array<bool, 128> mustShiftOptional{};
  std::array<bool, 128> mustShiftSafe{};
  // The six-bit value of a base64 character, -1 for any other.
  std::array<int, 128> base64Value{};
};

const Utf7Tables& Tables() {
  static const Utf7Tables t = [] {
    Utf7Tables r;
    const std::string_view base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string_view direct = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
    const std::string_view optional = "!#$%&*;<=>@[]^_{|}\"`";
    const std::string_view space = "\t\r\n ";
    r.mustShiftOptional.fill(true);
    r.mustShiftSafe.fill(true);
    r.base64Value.fill(-1);
    for (std::size_t i = 0; i < base64.size(); ++i) r.base64Value[static_cast<unsigned char>(base64[i])] = int(i);
    for (char c : direct)
      r.mustShiftSafe[static_cast<unsigned char>(c)] = r.mustShiftOptional[static_cast<unsigned char>(c)] = false;
    for (char c : space)
      r.mustShiftSafe[static_cast<unsigned char>(c)] = r.mustShiftOptional[static_cast<unsigned char>(c)] = false;
    // What stays marked in mustShiftOptional is the plus sign, the backslash, the tilde and the
    // control characters other than tab, CR and LF.
    for (char c : optional) r.mustShiftOptional[static_cast<unsigned char>(c)] = false;
    return r;
  }();
  return t;
}

bool IsBase64Char(unsigned char c) { return c < 128 && Tables().base64Value[c] >= 0; }

[[noreturn]] void InvalidUtf7() { throw Exception("Invalid UTF7"); }

}  // namespace

// ---------------------------------------------------------------------------------
// UTF-8

int WideToUtf8Buffer(char* Dest, int Capacity, const char16_t* Source, int SourceUnits) {
  if (Source == nullptr) return 0;
  if (Dest == nullptr) {
    int total = 0;
    for (int i = 0; i < SourceUnits;) {
      int units;
      total += Utf8Length(Source, i, SourceUnits, units);
      i += units;
    }
    return total + 1;
  }
  if (Capacity <= 0) return 0;
  int count = 0, lastStart = 0;
  for (int i = 0; i < SourceUnits && count < Capacity;) {
    int units;
    int len = Utf8Length(Source, i, SourceUnits, units);
    if (count + len > Capacity) break;
    char16_t u = Source[i];
    // Remembered so that the step after the loop can take this sequence back. "abcd" with Capacity
    // 4 fills all four bytes, returns to 3, and yields "abc" with its zero, result 4.
    lastStart = count;
    if (len == 1) {
      Dest[count++] = static_cast<char>(u);
    } else if (len == 2) {
      Dest[count++] = static_cast<char>(0xC0 | (u >> 6));
      Dest[count++] = static_cast<char>(0x80 | (u & 0x3F));
    } else if (len == 3) {
      Dest[count++] = static_cast<char>(0xE0 | (u >> 12));
      Dest[count++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      Dest[count++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Reverses the split in DecodeAt: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
      // written as F0 9F 98 80.
      std::uint32_t v = 0x10000 + ((std::uint32_t{u} - 0xD800) << 10) + (std::uint32_t{Source[i + 1]} - 0xDC00);
      Dest[count++] = static_cast<char>(0xF0 | (v >> 18));
      Dest[count++] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
      Dest[count++] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      Dest[count++] = static_cast<char>(0x80 | (v & 0x3F));
    }
    i += units;
  }
  // The terminator needs the last byte: the sequence that ran into it goes whole.
  if (count >= Capacity) count = lastStart;
  Dest[count] = 0;
  return count + 1;
}

int Utf8ToWideBuffer(char16_t* Dest, int Capacity, const char* Source, int SourceBytes) {
  if (Source == nullptr) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(Source);
  if (Dest == nullptr) {
    int count = 0;
    for (int i = 0; i < SourceBytes;) {
      Decoded d = DecodeAt(s, i, SourceBytes);
      if (d.bytes == 0) return -1;
      count += d.pair ? 2 : 1;
      i += d.bytes;
    }
    return count + 1;
  }
  if (Capacity <= 0) return 0;
  int count = 0, lastStart = 0;
  // Decoding stops once Dest is full, so -1 refers to the part of the source read up to then.
  for (int i = 0; i < SourceBytes && count < Capacity;) {
    Decoded d = DecodeAt(s, i, SourceBytes);
    if (d.bytes == 0) return -1;
    lastStart = count;
    Dest[count++] = d.first;
    if (d.pair) {
      if (count < Capacity) Dest[count] = d.second;
      ++count;  // counted even when it did not fit, so the clamp below drops the pair
    }
    i += d.bytes;
  }
  // With Capacity 2, "a" and a pair raise count to 3 although two units were stored. Going back to
  // 1 puts the zero over the pair's first half, and the result is 2.
  if (count >= Capacity) count = lastStart;
  Dest[count] = 0;
  return count + 1;
}

std::string WideToUtf8(std::u16string_view S) {
  if (S.empty()) return {};
  const int n = static_cast<int>(S.size());
  // Three bytes per unit is the worst case, since a pair needs four for its two units; with one
  // more for the zero, nothing is cut.
  std::string buffer(static_cast<std::size_t>(3) * S.size() + 1, '\0');
  int r = WideToUtf8Buffer(buffer.data(), 3 * n + 1, S.data(), n);
  buffer.resize(r < 1 ? 0 : static_cast<std::size_t>(r - 1));
  return buffer;
}

std::u16string Utf8ToWide(std::string_view S) {
  if (S.empty()) return {};
  const int n = static_cast<int>(S.size());
  // No sequence yields more units than it has bytes, so the source size plus the zero is enough.
  std::u16string buffer(S.size() + 1, u'\0');
  int r = Utf8ToWideBuffer(buffer.data(), n + 1, S.data(), n);
  // Malformed input returns -1 and so ends as an empty string, as does a result holding just the
  // zero.
  buffer.resize(r < 1 ? 0 : static_cast<std::size_t>(r - 1));
  return buffer;
}

// ---------------------------------------------------------------------------------
// UTF-7

std::string WideToUtf7(std::u16string_view S) {
  static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const Utf7Tables& t = Tables();
  std::string out;
  out.reserve(S.size() * 3);
  bool inRun = false;
  std::uint32_t bits = 0;
  int nbits = 0;
  // Appends 16 bits and writes out every complete group of six. At most 4 bits are left over, so
  // bits never holds more than 20. U+00E9 writes A and O and leaves 1001 for the next unit or for
  // flush.
  auto add = [&](char16_t c) {
    bits = bits << 16 | c;
    nbits += 16;
    while (nbits >= 6) {
      nbits -= 6;
      out += kBase64[(bits >> nbits) & 0x3F];
    }
    bits &= (1u << nbits) - 1;
  };
  // The last bits padded with zeros to a whole character.
  auto flush = [&] {
    // The leftover 1001 of U+00E9 becomes 100100, which is k, so the whole run reads "+AOk".
    if (nbits > 0) out += kBase64[(bits << (6 - nbits)) & 0x3F];
    bits = 0;
    nbits = 0;
  };
  for (char16_t c : S) {
    // The test against 127 must come first, because the table has 128 entries.
    bool shift = c > 127 || t.mustShiftOptional[c];
    if (inRun) {
      if (shift) {
        add(c);
        continue;
      }
      flush();
      // A "-" closes the run only where the next character would be read as part of it.
      if (IsBase64Char(static_cast<unsigned char>(c)) || c == u'-') out += '-';
      inRun = false;
      out += static_cast<char>(c);
      continue;
    }
    if (!shift) {
      out += static_cast<char>(c);
    } else if (c == u'+') {
      // A plus sign opens a run, so a literal one is written as an empty run. Inside a run it is
      // encoded like other shifted characters.
      out += "+-";
    } else {
      out += '+';
      inRun = true;
      add(c);
    }
  }
  if (inRun) flush();
  return out;
}

std::u16string Utf7ToWide(std::string_view S) {
  const Utf7Tables& t = Tables();
  std::u16string out;
  out.reserve(S.size());
  // Errors are only noted while reading; the exception is raised after the whole text has been
  // passed, and the output is then dropped.
  bool invalid = false;
  std::size_t i = 0;
  const std::size_t n = S.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(S[i]);
    if (b != '+') {
      if (b > 127) invalid = true;
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    ++i;
    // justBegun stays true while no base64 character has followed the plus sign, wrote stays false
    // while no full unit has come out. "+-" and "+A-" are told apart by them.
    bool justBegun = true, wrote = false;
    std::uint32_t bits = 0;
    int nbits = 0;
    while (i < n) {
      auto c = static_cast<unsigned char>(S[i]);
      if (c > 127 || t.base64Value[c] < 0) break;
      bits = (bits << 6) | static_cast<std::uint32_t>(t.base64Value[c]);
      nbits += 6;
      justBegun = false;
      if (nbits >= 16) {
        nbits -= 16;
        out += static_cast<char16_t>((bits >> nbits) & 0xFFFF);
        // Keeps just the bits not yet used, which the padding test after the loop relies on.
        bits &= (1u << nbits) - 1;
        wrote = true;
      }
      ++i;
    }
    // "+AOk" carries 18 bits: 16 make U+00E9 and the last two are 0. "+AOl" leaves 01 there and is
    // refused.
    if (nbits > 0 && bits != 0) invalid = true;
    // The closing "-" is swallowed; any other character that ends a run is left for the outer loop
    // to read.
    if (i < n && S[i] == '-') {
      if (justBegun) out += u'+';
      else if (!wrote) invalid = true;
      ++i;
    } else if (!wrote) {
      invalid = true;
    }
  }
  if (invalid) InvalidUtf7();
  return out;
}

// ---------------------------------------------------------------------------------
// Code pages

std::u16string StringToWideCP(std::string_view S, UINT CodePage) {
  if (CodePage == CP_UTF7) return Utf7ToWide(S);
  if (CodePage == CP_UTF8) return Utf8ToWide(S);
  if (S.empty()) return {};
  // The first call, without a buffer, gives the size and the second fills it. The length is passed
  // explicitly, so S needs no terminating zero and none is counted.
  int n = MultiByteToWideChar(CodePage, 0, S.data(), static_cast<int>(S.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string r(static_cast<std::size_t>(n), u'\0');
  n = MultiByteToWideChar(CodePage, 0, S.data(), static_cast<int>(S.size()), r.data(), n);
  // A second call that fails gives an empty text instead of the zeros r was made with.
  r.resize(static_cast<std::size_t>(std::max(n, 0)));
  return r;
}

std::string WideToStringCP(std::u16string_view S, UINT CodePage) {
  if (CodePage == CP_UTF7) return WideToUtf7(S);
  if (CodePage == CP_UTF8) return WideToUtf8(S);
  if (S.empty()) return {};
  int n = WideCharToMultiByte(CodePage, 0, S.data(), static_cast<int>(S.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string r(static_cast<std::size_t>(n), '\0');
  n = WideCharToMultiByte(CodePage, 0, S.data(), static_cast<int>(S.size()), r.data(), n, nullptr, nullptr);
  r.resize(static_cast<std::size_t>(std::max(n, 0)));
  return r;
}

UINT CodePageOfLocale(LCID Locale) {
  // One unit more than the call is told of, so a zero always ends the digit loop.
  char16_t buffer[7] = {};
  if (GetLocaleInfoW(Locale, LOCALE_IDEFAULTANSICODEPAGE, buffer, 6) > 0) {
    UINT page = 0;
    bool digits = buffer[0] != 0;
    for (const char16_t* p = buffer; *p; ++p) {
      if (*p < u'0' || *p > u'9') {
        digits = false;
        break;
      }
      page = page * 10 + (*p - u'0');
    }
    // Empty text, a non-digit or page 0 falls through to the platform's page; "1252" builds up as
    // 1, 12, 125, 1252.
    if (digits && page != 0) return page;
  }
  return GetACP();
}

// The low 16 bits of a locale identifier are its language; the sort order above them is dropped.
UINT KeyboardCodePage() { return CodePageOfLocale(GetUserDefaultLCID() & 0xFFFF); }

char16_t KeyboardCharToWide(unsigned char Key) {
  char16_t w[2] = {};
  char c = static_cast<char>(Key);
  int n = MultiByteToWideChar(KeyboardCodePage(), 0, &c, 1, w, 2);
  // Room for two units lets a result of two be seen and turned into 0, as a failed conversion is.
  return n == 1 ? w[0] : 0;
}

std::u16string LoadWideResString(const TResStringRec* Rec) {
  if (Rec == nullptr || Rec->Identifier < 65536) return {};
  // From here the identifier is taken as an address, so it must point to readable text that ends
  // in a zero.
  const char* text = reinterpret_cast<const char*>(Rec->Identifier);
  std::string_view s(text, std::strlen(text));
  if (s.size() > 3 && s.substr(0, 3) == "\xEF\xBB\xBF") return Utf8ToWide(s.substr(3));
  return AnsiToWide(s);
}
