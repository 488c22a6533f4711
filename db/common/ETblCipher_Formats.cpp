// The text encodings of binary data (hexadecimal, Base64, UU, XX) behind their constant format
// instances; the ciphers and hashes reach them only to print and read keys and digests.
#include "db/common/ETblCipher_Formats.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Turns bytes into printable text and back through constant format objects that are looked up by
// number. EncodeToFormat and DecodeFromFormat settle the length, find the format in a locked
// registry, ask it whether the input is valid and only then convert. The hexadecimal validity
// check also serves Base64, which supplies its own character sets, while XX runs the UU code with
// another alphabet. The registry is the only state that changes; it starts with the six built-in
// formats, and AddStringFormats can extend it or replace its entries.
bool Contains(const char* Set, char C) { return C != 0 && std::strchr(Set, C) != nullptr; }

// Value of C among the digits, or -1.
int DigitValue(const char* Digits, char C) {
  // strchr also finds the terminating zero of the set, so without this test a zero byte would get
  // the value 64 in a 64-digit alphabet.
  if (C == 0) return -1;
  const char* p = std::strchr(Digits, C);
  return p ? int(p - Digits) : -1;
}

// Holds plain pointers and does not own the formats, so a registered object must stay alive as
// long as lookups can return it. Lock guards the vector, not the formats.
struct Registry {
  std::mutex Lock;
  std::vector<TStringFormatClass> Classes;
  Registry() {
    // Calling Class() here builds the six instances before the registry is complete, so at exit
    // they are destroyed after it.
    Classes = {TStringFormat::Class(),        TStringFormat_HEX::Class(), TStringFormat_HEXL::Class(),
               TStringFormat_MIME64::Class(), TStringFormat_UU::Class(),  TStringFormat_XX::Class()};
  }
};

// Built on first use, which C++ makes thread-safe, so a lookup from another file's static
// initialiser still finds the built-in formats.
Registry& Formats() {
  static Registry r;
  return r;
}

// Turns a failed lookup into an exception, so the two entry points can use the pointer without a
// test.
TStringFormatClass CheckedFormat(std::int32_t Format) {
  TStringFormatClass cls = FindStringFormat(Format);
  if (!cls) throw EStringFormat("String Format \"" + std::to_string(Format) + "\" not exists.");
  return cls;
}

std::int32_t EffectiveLen(const void* Value, std::int32_t Len) {
  // Any negative length, not just -1, means text that ends at a zero byte. The callers rule out a
  // null Value first, because strlen would read through it.
  if (Len < 0) return std::int32_t(std::strlen(static_cast<const char*>(Value)));
  return Len;
}

// A multiple of 3, so only the last line can hold a partial group. A full line is 15 groups of 4
// characters plus the count character: 61, the figure used to reserve space.
constexpr int UULineBytes = 45;

}  // namespace

// --- copy ---------------------------------------------------------------------------

std::string TStringFormat::DecodeText(const char* Value, std::int32_t Len) const {
  return std::string(Value, std::size_t(Len));
}

std::string TStringFormat::EncodeText(const char* Value, std::int32_t Len) const {
  return std::string(Value, std::size_t(Len));
}

std::string TStringFormat::DisplayName() const {
  std::string name = ClassName();
  if (name == "TStringFormat") return "copy Input to Output";
  // A derived format without its own DisplayName is shown by the part of its class name after the
  // first underscore.
  auto pos = name.find('_');
  return pos == std::string::npos ? name : name.substr(pos + 1);
}

bool TStringFormat::IsValidInput(const char*, std::int32_t, bool) const { return true; }

TStringFormatClass TStringFormat::Class() {
  static const TStringFormat instance;
  return &instance;
}

// --- hexadecimal --------------------------------------------------------------------

const char* TStringFormat_HEX::Skipped() const { return " abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r"; }
// The upper-case A to F are listed here because this class's alphabet holds only the lower-case
// ones; validation then accepts both cases, as the decoder does.
const char* TStringFormat_HEXL::Skipped() const { return " ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r"; }
// "+" and "/" are absent because they are Base64 digits, and "=" because Pad() covers it.
const char* TStringFormat_MIME64::Skipped() const { return " $()[]{},;:-_\\*\"'\t\n\r"; }

// Checks characters only, not their number or order. Each must be a digit, prefix, pad or skipped
// character. A zero byte matches none of them, so it makes the input invalid.
bool TStringFormat_HEX::IsValidInput(const char* Value, std::int32_t Len, bool Decoding) const {
  if (!Decoding) return true;
  const char* digits = Alphabet();
  const char* prefixes = Prefixes();
  const char* skipped = Skipped();
  char pad = Pad();
  for (std::int32_t i = 0; i < Len; ++i) {
    char c = Value[i];
    if (Contains(digits, c) || Contains(prefixes, c) || (pad && c == pad) || Contains(skipped, c)) continue;
    return false;
  }
  return true;
}

std::string TStringFormat_HEX::EncodeText(const char* Value, std::int32_t Len) const {
  const char* digits = Alphabet();
  std::string out;
  out.reserve(std::size_t(Len) * 2);
  for (std::int32_t i = 0; i < Len; ++i) {
    // The cast to unsigned matters: a negative char shifted right would give a negative index.
    // Byte 0x1F gives "1" and then "F".
    auto b = std::uint8_t(Value[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reads digits by their ASCII codes and not through Alphabet(), so the lower-case class can
// inherit it. A separator leaves the pending nibble alone: "A B" decodes to the one byte 0xAB.
std::string TStringFormat_HEX::DecodeText(const char* Value, std::int32_t Len) const {
  std::string out;
  bool prefixSeen = false;
  int high = -1;  // pending high nibble
  for (std::int32_t i = 0; i < Len; ++i) {
    char c = Value[i];
    char u = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    int v = -1;
    if (u >= '0' && u <= '9') v = u - '0';
    else if (u >= 'A' && u <= 'F') v = u - 'A' + 10;
    if (v >= 0) {
      if (high < 0) {
        high = v;
      } else {
        out += char((high << 4) | v);
        high = -1;
      }
    } else if (u == 'X' || u == '$') {
      // The first prefix drops what came before it ("0x1F", "$1F").
      if (!prefixSeen) {
        // In "0x1F" the leading 0 is already pending as a high nibble; kept, it would pair with
        // the 1 and shift every later digit. Later prefixes drop nothing.
        out.clear();
        high = -1;
        prefixSeen = true;
      }
    }
  }
  return out;  // an odd trailing digit is dropped
}

TStringFormatClass TStringFormat_HEX::Class() {
  static const TStringFormat_HEX instance;
  return &instance;
}

TStringFormatClass TStringFormat_HEXL::Class() {
  static const TStringFormat_HEXL instance;
  return &instance;
}

// --- Base64 -------------------------------------------------------------------------

std::string TStringFormat_MIME64::EncodeText(const char* Value, std::int32_t Len) const {
  const char* digits = Alphabet();
  std::string out;
  out.reserve((std::size_t(Len) + 2) / 3 * 4);
  auto p = reinterpret_cast<const std::uint8_t*>(Value);
  std::int32_t i = 0;
  for (; i + 3 <= Len; i += 3) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  // One byte left gives two digits and "==", two give three digits and "=". For "a" (0x61) the
  // values are 24 and 16, so the text is "YQ==".
  if (std::int32_t rest = Len - i; rest > 0) {
    std::uint32_t v = p[i] << 16;
    if (rest == 2) v |= p[i + 1] << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += rest == 2 ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Collects 6-bit values until four make 24 bits, then writes three bytes less one for each pad.
// "QQ==" gives 16, 16, 0, 0, so group is 0x410000 and the single byte 0x41 remains.
std::string TStringFormat_MIME64::DecodeText(const char* Value, std::int32_t Len) const {
  const char* digits = Alphabet();
  std::string out;
  out.reserve(std::size_t(Len) / 4 * 3 + 3);
  std::uint32_t group = 0;
  int filled = 0, pads = 0;
  auto flush = [&] {
    out += char(group >> 16);
    out += char(group >> 8);
    out += char(group);
    // The three bytes were just appended, so removing up to three never touches earlier output;
    // the limit holds even for a group of four pads.
    out.resize(out.size() - std::size_t(std::min(pads, 3)));
    group = 0;
    filled = pads = 0;
  };
  for (std::int32_t i = 0; i < Len; ++i) {
    char c = Value[i];
    int v;
    if (c == '=') {
      v = 0;
      ++pads;
    } else if ((v = DigitValue(digits, c)) < 0) {
      // Characters outside the alphabet do not count towards a group, so line breaks may fall
      // anywhere.
      continue;
    }
    group = (group << 6) | std::uint32_t(v);
    if (++filled == 4) flush();
  }
  // A missing "=" padding is implied: the last group is completed as if it were there.
  if (filled > 0) {
    int missing = 4 - filled;
    // Moves the digits to where a full group would have them. A single leftover digit holds too
    // few bits for a byte: it gets three pads and adds nothing.
    group <<= 6 * missing;
    pads += missing;
    flush();
  }
  return out;
}

TStringFormatClass TStringFormat_MIME64::Class() {
  static const TStringFormat_MIME64 instance;
  return &instance;
}

// --- UU and XX ----------------------------------------------------------------------

const char* TStringFormat_UU::Alphabet() const {
  // Zero is written as a backquote and not a blank, since the decoder skips blanks.
  return "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
}

// Each line is a count character followed by its groups, with no line break between lines. "abc"
// becomes "#86)C": "#" stands for 3, the rest for 24, 22, 9 and 35.
std::string TStringFormat_UU::EncodeText(const char* Value, std::int32_t Len) const {
  const char* digits = Alphabet();
  auto p = reinterpret_cast<const std::uint8_t*>(Value);
  std::string out;
  out.reserve((std::size_t(Len) / UULineBytes + 1) * 61);
  for (std::int32_t pos = 0; pos < Len; pos += UULineBytes) {
    std::int32_t n = std::min(UULineBytes, Len - pos);
    out += digits[n];
    for (std::int32_t i = 0; i < n; i += 3) {
      // Bytes past the end of the data count as zero; the line's count tells the decoder to drop
      // them.
      std::uint8_t b[3] = {p[pos + i], 0, 0};
      if (i + 1 < n) b[1] = p[pos + i + 1];
      if (i + 2 < n) b[2] = p[pos + i + 2];
      out += digits[b[0] >> 2];
      out += digits[((b[0] & 3) << 4) | (b[1] >> 4)];
      out += digits[((b[1] & 15) << 2) | (b[2] >> 6)];
      out += digits[b[2] & 63];
    }
  }
  return out;
}

// Follows the line structure, unlike the hexadecimal check: the count fixes how many digits must
// come before the next count character.
bool TStringFormat_UU::IsValidInput(const char* Value, std::int32_t Len, bool Decoding) const {
  if (!Decoding) return true;
  const char* digits = Alphabet();
  const char* skipped = Skipped();
  std::int32_t i = 0;
  while (i < Len) {
    // Line breaks and blanks between lines are passed over.
    if (Contains(skipped, Value[i])) {
      ++i;
      continue;
    }
    int count = DigitValue(digits, Value[i++]);
    if (count < 0 || count > UULineBytes) return false;
    // Rounds up to whole groups: a count of 4 needs 8 digits. A count of 0 needs none, so an empty
    // line is valid.
    int needed = 4 * ((count + 2) / 3);
    while (needed > 0) {
      if (i >= Len) return false;
      char c = Value[i++];
      if (DigitValue(digits, c) >= 0) --needed;
      else if (!Contains(skipped, c)) return false;
    }
  }
  return true;
}

std::string TStringFormat_UU::DecodeText(const char* Value, std::int32_t Len) const {
  const char* digits = Alphabet();
  const char* skipped = Skipped();
  std::string out;
  std::int32_t i = 0;
  // Passes over any non-digit and returns -1 only at the end of the text.
  auto nextDigit = [&]() -> int {
    while (i < Len) {
      int v = DigitValue(digits, Value[i++]);
      if (v >= 0) return v;
    }
    return -1;
  };
  while (i < Len) {
    if (Contains(skipped, Value[i])) {
      ++i;
      continue;
    }
    int count = DigitValue(digits, Value[i++]);
    if (count < 0 || count > UULineBytes) throw EStringFormat("Input is not an valid " + DisplayName() + " Format.");
    while (count > 0) {
      int v[4];
      for (int& d : v) {
        d = nextDigit();
        if (d < 0) return out;  // text ends inside a group
      }
      std::uint8_t b[3] = {std::uint8_t((v[0] << 2) | (v[1] >> 4)), std::uint8_t(((v[1] & 15) << 4) | (v[2] >> 2)),
                           std::uint8_t(((v[2] & 3) << 6) | v[3])};
      // The last group of a line may carry fill bytes: a count of 4 takes 3 bytes, then 1.
      int take = std::min(count, 3);
      out.append(reinterpret_cast<const char*>(b), std::size_t(take));
      count -= take;
    }
  }
  return out;
}

TStringFormatClass TStringFormat_UU::Class() {
  static const TStringFormat_UU instance;
  return &instance;
}

TStringFormatClass TStringFormat_XX::Class() {
  static const TStringFormat_XX instance;
  return &instance;
}

// --- registry and entry points -------------------------------------------------------

TStringFormatClass FindStringFormat(std::int32_t Format) {
  // Resolved before the search, so registering a format under the default number also changes what
  // -1 selects.
  if (Format == -1) Format = DefaultStringFormat;
  Registry& r = Formats();
  std::lock_guard lock(r.Lock);
  for (TStringFormatClass cls : r.Classes)
    if (cls->FormatId() == Format) return cls;
  return nullptr;
}

// The lock covers the whole batch, and a later class with the same number wins. FormatId() runs
// under this non-recursive lock, so it must not call back into the registry.
void AddStringFormats(const TStringFormatClass* Classes, std::int32_t Count) {
  Registry& r = Formats();
  std::lock_guard lock(r.Lock);
  for (std::int32_t i = 0; i < Count; ++i) {
    TStringFormatClass cls = Classes[i];
    // -1 means the default in a lookup, so an entry with that number could never be found.
    if (!cls || cls->FormatId() == -1) continue;
    bool replaced = false;
    for (TStringFormatClass& existing : r.Classes)
      if (existing->FormatId() == cls->FormatId()) {
        existing = cls;
        replaced = true;
        break;
      }
    if (!replaced) r.Classes.push_back(cls);
  }
}

// Null, empty or format 0 input returns before the lookup, so even an unknown number raises
// nothing then.
std::string EncodeToFormat(const void* Value, std::int32_t Len, std::int32_t Format) {
  if (!Value || Format == 0) return {};
  Len = EffectiveLen(Value, Len);
  if (Len == 0) return {};
  TStringFormatClass cls = CheckedFormat(Format);
  auto text = static_cast<const char*>(Value);
  if (!cls->IsValidInput(text, Len, false))
    throw EStringFormat("Input can not be convert to " + cls->DisplayName() + " Format.");
  return cls->EncodeText(text, Len);
}

std::string DecodeFromFormat(const void* Value, std::int32_t Len, std::int32_t Format) {
  if (!Value || Format == 0) return {};
  Len = EffectiveLen(Value, Len);
  if (Len == 0) return {};
  TStringFormatClass cls = CheckedFormat(Format);
  auto text = static_cast<const char*>(Value);
  // The hexadecimal and Base64 decoders silently skip unknown characters, so this check is what
  // rejects foreign text.
  if (!cls->IsValidInput(text, Len, true))
    throw EStringFormat("Input is not an valid " + cls->DisplayName() + " Format.");
  return cls->DecodeText(text, Len);
}
