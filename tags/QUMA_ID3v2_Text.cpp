// Text encodings of ID3v2 frames, and the decoders of text-like frame bodies.
#include <charconv>

#include "platform/core/CodePages.h"
#include "tags/QUMA_ID3v1.h"
#include "tags/QUMA_ID3v2_Internal.h"

namespace tags::id3 {

namespace {

// Takes the code point on trust: surrogates and values above 0x10FFFF are not rejected here, so
// callers filter them first. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16 units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string UTF16ToUTF8(std::string_view bytes, bool bigEndian) {
  std::string out;
  // An odd trailing byte is dropped, since half a unit cannot be decoded.
  std::size_t count = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char16_t {
    auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
    auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
    return static_cast<char16_t>((hi << 8) | lo);
  };
  for (std::size_t i = 0; i < count; ++i) {
    char16_t u = unit(i);
    // The i + 1 < count test has to come before unit(i + 1), which would otherwise read past the
    // end. A high surrogate without a low one falls to the next branch, and the unit after it is
    // then decoded on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Each surrogate carries ten bits of the value above 0x10000: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = U+1F600. The extra ++i skips the low half.
      AppendUTF8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUTF8(out, 0xFFFD);
    } else {
      AppendUTF8(out, u);
    }
  }
  return out;
}

// Well-formed UTF-8; every invalid byte becomes U+FFFD.
std::string CleanUTF8(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte sets the length. C0 and C1 could only start overlong forms and F5 upwards
    // would exceed U+10FFFF, so they get 0 like a stray continuation byte.
    std::size_t len = c < 0x80     ? 1
        : (c >= 0xC2 && c <= 0xDF) ? 2
        : (c >= 0xE0 && c <= 0xEF) ? 3
        : (c >= 0xF0 && c <= 0xF4) ? 4
                                   : 0;
    bool valid = len > 0 && i + len <= bytes.size();
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; valid && k < len; ++k) {
      auto b = static_cast<unsigned char>(bytes[i + k]);
      valid = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The bit pattern alone still admits overlong forms, surrogates and values past U+10FFFF. E0
    // 80 80, for instance, has correct continuation bytes but yields cp 0, below the 0x800 a
    // three-byte form must reach.
    if (valid &&
        ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      valid = false;
    if (valid) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      // Only one byte is skipped, so the bytes after a broken lead are examined afresh: E2 82 41
      // becomes two U+FFFD followed by "A", and the letter is not swallowed.
      AppendUTF8(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

std::u16string UTF8ToUTF16(std::string_view utf8) {
  // Cleaning first lets the loop below take the length from the lead byte alone and read clean[i +
  // k] without a bounds check.
  std::string clean = CleanUTF8(utf8);
  std::u16string out;
  std::size_t i = 0;
  while (i < clean.size()) {
    auto c = static_cast<unsigned char>(clean[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(clean[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      // Splits the value above 0x10000 into two ten-bit halves: U+1F600 leaves 0xF600, which gives
      // D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string StripLeadingBOM(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

}  // namespace

std::size_t TerminatorWidth(int encoding) { return (encoding == encUTF16 || encoding == encUTF16BE) ? 2 : 1; }

std::size_t FindTerminator(int encoding, std::string_view data, std::size_t from) {
  if (TerminatorWidth(encoding) == 1) return data.find('\0', from);
  // Steps by whole units counted from the start position, so from must lie on a unit boundary. In
  // 41 00 00 42 the two zeros belong to different units and do not count as a terminator.
  for (std::size_t i = from; i + 1 < data.size(); i += 2)
    if (data[i] == 0 && data[i + 1] == 0) return i;
  return std::string_view::npos;
}

std::string DecodeString(int encoding, std::string_view data) {
  switch (encoding) {
    case encUTF16: {
      // Without a byte order mark the data is read as little-endian.
      bool bigEndian = false;
      if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFE &&
          static_cast<unsigned char>(data[1]) == 0xFF) {
        bigEndian = true;
        data.remove_prefix(2);
      } else if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
                 static_cast<unsigned char>(data[1]) == 0xFE) {
        data.remove_prefix(2);
      }
      return StripLeadingBOM(UTF16ToUTF8(data, bigEndian));
    }
    case encUTF16BE: return StripLeadingBOM(UTF16ToUTF8(data, true));
    case encUTF8: return StripLeadingBOM(CleanUTF8(data));
    // Encoding 0, and a value outside the other cases, is read through the configured tag code
    // page, not as fixed Latin-1. ChooseEncoding tests against the same page, so the two must
    // change together.
    default: return CleanUTF8(WideToAnsi(MultiByteToWide(GetTagCodePage(), data)));
  }
}

std::vector<std::string> DecodeStrings(int encoding, std::string_view data) {
  std::vector<std::string> out;
  std::size_t width = TerminatorWidth(encoding);
  std::size_t pos = 0;
  // A terminator at the very end adds no empty value, while one in the middle does: "A\0" gives
  // one string, "A\0\0B" gives "A", "" and "B". An unterminated last value runs to the end of the
  // data.
  while (pos < data.size()) {
    std::size_t end = FindTerminator(encoding, data, pos);
    if (end == std::string_view::npos) end = data.size();
    out.push_back(DecodeString(encoding, data.substr(pos, end - pos)));
    pos = end + width;
  }
  return out;
}

// Takes all strings of a frame together because they share one encoding byte: a single text that
// does not fit encoding 0 moves the whole frame to UTF-16. The result is either encLegacy or
// encUTF16.
int ChooseEncoding(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) {
    const std::u16string wide = UTF8ToUTF16(text);
    bool ascii = true;
    for (char16_t c : wide) {
      if (c >= 0x100) return encUTF16;  // encoding 0 is ISO-8859-1: nothing beyond it
      ascii = ascii && c < 0x80;
    }
    if (ascii) continue;
    // Encoding 0 is read back through the legacy tag page, as old files need: a Latin-1
    // text goes out as encoding 0 only when that page reads its bytes back as the same
    // text (in 1252 all but the C1 controls, in 1251 hardly anything beyond ASCII).
    std::string latin1(wide.size(), '\0');
    for (std::size_t i = 0; i < wide.size(); ++i) latin1[i] = static_cast<char>(wide[i]);
    // With page 1251, "é" would go out as byte E9 and come back as U+0439, so it has to be written
    // as UTF-16.
    if (MultiByteToWide(GetTagCodePage(), latin1) != wide) return encUTF16;
  }
  return encLegacy;
}

std::string EncodeString(int encoding, std::string_view utf8) {
  std::u16string wide = UTF8ToUTF16(utf8);
  if (encoding == encLegacy) {
    // ISO-8859-1, what encoding 0 means to every reader; ChooseEncoding picks it only for
    // texts inside it, anything else would be a caller's fault and becomes "?".
    std::string out(wide.size(), '?');
    for (std::size_t i = 0; i < wide.size(); ++i)
      if (wide[i] < 0x100) out[i] = static_cast<char>(wide[i]);
    return out;
  }
  // Any encoding other than encLegacy gives little-endian UTF-16 with a byte order mark, so "A"
  // becomes FF FE 41 00. No terminator is added; a caller that puts another field behind the
  // string must append it.
  std::string out = "\xFF\xFE";
  for (char16_t u : wide) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// True when the body can stand in a version 2.3 tag unchanged: encoding 0 or 1 and a single value,
// with at most one terminator, at its end. "A\0" passes; "A\0B" does not, because 1 + 1 is less
// than the three bytes present.
bool IsV23TextBody(std::string_view body) {
  if (body.empty() || static_cast<unsigned char>(body[0]) > encUTF16) return false;
  const int encoding = body[0];
  const std::string_view rest = body.substr(1);
  const std::size_t end = FindTerminator(encoding, rest);
  return end == std::string_view::npos || end + TerminatorWidth(encoding) >= rest.size();
}

std::string TrimControls(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

// Version 2.4 frames may hold several values; they are shown joined by "/", the way
// version 2.3 separates several names.
std::string DecodeTextFrame(std::string_view body) {
  if (body.empty() || static_cast<unsigned char>(body[0]) > encUTF8) return {};
  // Empty values at the end are removed before joining, so padding leaves no trailing "/". Empty
  // values in the middle stay: "A", "", "B" gives "A//B".
  std::vector<std::string> values = DecodeStrings(body[0], body.substr(1));
  while (!values.empty() && TrimControls(values.back()).empty()) values.pop_back();
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "/" : "") + values[i];
  return TrimControls(text);
}

// Leading references are collected into names, but text after them replaces those names: "(4)(RX)"
// gives the name of genre 4 plus "/Remix", "(4)Eurodance" gives just "Eurodance". pos advances
// only past recognised references, so "(Live)" is returned whole.
std::string GenreFromText(const std::string& text) {
  std::string names;
  std::size_t pos = 0;
  bool any = false;
  // Leading references "(n)", "(RX)", "(CR)"; "((" starts a literal text.
  while (pos < text.size() && text[pos] == '(' && (pos + 1 >= text.size() || text[pos + 1] != '(')) {
    std::size_t close = text.find(')', pos);
    if (close == std::string::npos) break;
    std::string ref = text.substr(pos + 1, close - pos - 1);
    std::string name;
    unsigned value = 0;
    // The whole reference must be digits, so "(4x)" is not taken as genre 4. The limit of 148 also
    // keeps the cast to one byte lossless.
    auto [end, ec] = std::from_chars(ref.data(), ref.data() + ref.size(), value);
    if (ref == "RX") name = "Remix";
    else if (ref == "CR") name = "Cover";
    else if (!ref.empty() && ec == std::errc() && end == ref.data() + ref.size() && value < 148)
      name = GenreName(static_cast<std::uint8_t>(value));
    if (name.empty()) break;  // "(Live)" and the like are plain text
    names += (any ? "/" : "") + name;
    any = true;
    pos = close + 1;
  }
  std::string rest = text.substr(pos);
  // "((" escapes a literal parenthesis: "((Live)" becomes "(Live)".
  if (rest.compare(0, 2, "((") == 0) rest.erase(0, 1);
  if (!TrimControls(rest).empty()) {
    if (any) return TrimControls(rest);  // the refinement names the genre best
    // With no reference in front, a bare number such as "17" is also looked up as a genre. This
    // needs the text to be digits to its end, which is why DecodeGenre trims each value first.
    unsigned value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc() && end == rest.data() + rest.size() && value < 148)
      return GenreName(static_cast<std::uint8_t>(value));
    return rest;
  }
  return names;
}

std::string DecodeGenre(std::string_view body) {
  if (body.empty() || static_cast<unsigned char>(body[0]) > encUTF8) return {};
  std::vector<std::string> values = DecodeStrings(body[0], body.substr(1));
  std::string text;
  // Each value is resolved separately before joining, because a number is recognised only when it
  // stands alone: "4" and "17" give two names, whereas "4/17" would remain plain text.
  for (const std::string& value : values) {
    std::string genre = GenreFromText(TrimControls(value));
    if (!genre.empty()) text += (text.empty() ? "" : "/") + genre;
  }
  return TrimControls(text);
}

std::uint16_t DecodeBPM(std::string_view body) {
  std::string text = DecodeTextFrame(body);
  unsigned long value = 0;
  // Parsing stops at the first non-digit, so "128.5" gives 128. Text without leading digits, a
  // negative number or a value above 65535 gives 0, which the tag writer treats as no BPM.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return 0;
  return value > 0xFFFF ? 0 : static_cast<std::uint16_t>(value);
}

bool DecodeDescribedText(std::string_view body, bool withLanguage, DescribedText& out) {
  // The text follows the encoding byte, or that byte and three language bytes. A body shorter than
  // this, or with an unknown encoding, returns false before out is touched.
  std::size_t head = withLanguage ? 4 : 1;
  if (body.size() < head || static_cast<unsigned char>(body[0]) > encUTF8) return false;
  int encoding = body[0];
  out.Language = withLanguage ? std::string(body.substr(1, 3)) : std::string();
  std::string_view rest = body.substr(head);
  std::size_t end = FindTerminator(encoding, rest);
  if (end == std::string_view::npos) {
    // No description terminator: take it all as the text.
    out.Description.clear();
  } else {
    out.Description = DecodeString(encoding, rest.substr(0, end));
    rest.remove_prefix(end + TerminatorWidth(encoding));
  }
  if (withLanguage) {
    std::size_t stop = FindTerminator(encoding, rest);
    // Kept exactly: comments and lyrics the user does not edit are written back as read.
    out.Text = DecodeString(encoding, rest.substr(0, stop == std::string_view::npos ? rest.size() : stop));
  } else {
    // A URL is always Latin-1.
    std::size_t stop = rest.find('\0');
    std::string_view url = rest.substr(0, stop == std::string_view::npos ? rest.size() : stop);
    std::string text;
    // Each byte is itself the code point, so E9 becomes C3 A9 whatever the tag code page. The
    // unsigned cast keeps bytes from 0x80 up from turning into huge values where char is signed.
    for (char c : url) AppendUTF8(text, static_cast<unsigned char>(c));
    out.Text = TrimControls(text);
  }
  return true;
}

}  // namespace tags::id3
