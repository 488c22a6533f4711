// UTF-8/UTF-16 conversion and the legacy code pages through per-thread iconv converters, under the
// Windows names the rest of the system calls.
#include "platform/core/CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/core/Errors.h"
#include "platform/core/Locale.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// --- UTF-8 <-> UTF-16 without iconv: the platform page is on every hot path. ---

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes UTF-8; each maximal ill-formed subsequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char b = *p;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++p;
      continue;
    }
    int need;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;  // no overlong forms
      else if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      else if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
      out += kReplacement;
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < need; ++i) {
      if (p >= end) {
        ok = false;
        break;
      }
      unsigned char t = *p;
      unsigned char tlo = i == 0 ? lo : 0x80, thi = i == 0 ? hi : 0xBF;
      if (t < tlo || t > thi) {
        ok = false;
        break;
      }
      c = (c << 6) | (t & 0x3F);
      ++p;
    }
    if (ok) AppendUtf16(out, c);
    else out += kReplacement;
  }
  return out;
}

// Encodes UTF-16; an unpaired surrogate cannot be written and becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text, bool* lossy) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
      if (lossy) *lossy = true;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// --- Other pages through iconv. ---

// The iconv name of a Windows code page number; empty when it has none.
std::string IconvName(UINT codePage) {
  switch (codePage) {
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 65000: return "UTF-7";
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 10000: return "MACINTOSH";
    case 10029: return "MAC-CENTRALEUROPE";
    case 20932:
    case 51932: return "EUC-JP";
    case 51936: return "EUC-CN";
    case 51949: return "EUC-KR";
    case 50220: return "ISO-2022-JP";
    case 54936: return "GB18030";
    case 1361: return "JOHAB";
    case 38598: return "ISO-8859-8";
    default: break;
  }
  if (codePage >= 28591 && codePage <= 28606 && codePage != 28600 && codePage != 28601 && codePage != 28602 &&
      codePage != 28604)
    return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage > 0 && codePage < 20000) return "CP" + std::to_string(codePage);
  return {};
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// Opening a converter costs a module lookup, so each thread keeps the ones it used;
// an iconv descriptor carries shift state and must not be shared between threads.
iconv_t Converter(const std::string& to, const std::string& from) {
  thread_local std::map<std::pair<std::string, std::string>, IconvHandle> cache;
  auto key = std::make_pair(to, from);
  auto it = cache.find(key);
  if (it == cache.end()) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
    it = cache.emplace(key, IconvHandle(cd)).first;
  }
  iconv_t cd = static_cast<iconv_t>(it->second.get());
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  return cd;
}

const char* HostUtf16() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

UINT ResolvePage(UINT codePage) { return codePage == CP_ACP ? CP_UTF8 : codePage; }

}  // namespace

UINT GetACP() { return CP_UTF8; }

namespace {

// The page TAGVANE_CODEPAGE names ("1251", "cp1251"); 0 when unset or not a page.
UINT ForcedCodePage(const char* forced) {
  if (forced && *forced) {
    std::string_view v = forced;
    if (v.size() > 2 && (v[0] == 'c' || v[0] == 'C') && (v[1] == 'p' || v[1] == 'P')) v.remove_prefix(2);
    char* end = nullptr;
    std::string digits(v);
    unsigned long page = std::strtoul(digits.c_str(), &end, 10);
    if (end && *end == '\0' && page > 0 && page < 65536 && !IconvName(page).empty()) return static_cast<UINT>(page);
  }
  return 0;
}

UINT ComputeTagCodePage(const char* forced, const char* const* locale) {
  if (const UINT page = ForcedCodePage(forced)) return page;
  const char* name = nullptr;
  for (int i = 0; i < 3 && !name; ++i)
    if (locale[i] && *locale[i]) name = locale[i];
  return AnsiCodePageOfLCID(LocaleNameToLCID(name ? name : ""));
}

// The last answer of this thread and the variables it came from: the locale mapping
// is redone only when one of them changes.
struct TagCodePageCache {
  bool valid = false;
  std::string values[4];
  bool present[4] = {};
  UINT page = 0;
};

}  // namespace

UINT GetTagCodePage() {
  const char* values[4] = {std::getenv("TAGVANE_CODEPAGE"), std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                           std::getenv("LANG")};
  thread_local TagCodePageCache cache;
  bool same = cache.valid;
  for (int i = 0; i < 4 && same; ++i)
    same = (values[i] != nullptr) == cache.present[i] && (!values[i] || cache.values[i] == values[i]);
  if (!same) {
    cache.page = ComputeTagCodePage(values[0], values + 1);
    for (int i = 0; i < 4; ++i) {
      cache.present[i] = values[i] != nullptr;
      cache.values[i] = values[i] ? values[i] : "";
    }
    cache.valid = true;
  }
  return cache.page;
}

UINT GetID3v1CodePage() {
  const UINT page = GetTagCodePage();
  if (ForcedCodePage(std::getenv("TAGVANE_CODEPAGE")) != 0) return page;
  // The locale's character set: what follows the '.' of "ll_CC.charset@modifier".
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(name); !locale && v && *v) locale = v;
  if (!locale) return page;
  std::string_view name = locale;
  name = name.substr(0, name.find('@'));
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return page;
  std::string charset;
  for (char c : name.substr(dot + 1))
    if (c != '-' && c != '_') charset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return charset == "utf8" ? 28591 : page;
}

std::u16string MultiByteToWide(UINT codePage, std::string_view text) {
  codePage = ResolvePage(codePage);
  if (codePage == CP_UTF8) return Utf8ToUtf16(text);
  std::string from = IconvName(codePage);
  iconv_t cd = from.empty() ? reinterpret_cast<iconv_t>(-1) : Converter(HostUtf16(), from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // An unknown page: keep ASCII, mark the rest as unreadable.
    std::u16string out;
    for (unsigned char c : text) out += c < 0x80 ? static_cast<char16_t>(c) : kReplacement;
    return out;
  }
  std::u16string out;
  char16_t buffer[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr;
  size_t outLeft;
  while (inLeft > 0) {
    outPtr = reinterpret_cast<char*>(buffer);
    outLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(char16_t));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    const int error = errno;
    // Emit a character still held back before marking the bad byte.
    outPtr = reinterpret_cast<char*>(buffer);
    outLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(char16_t));
    out += kReplacement;
    // Some converters (the Korean page's) take in the bad pair as well before reporting
    // it: with nothing left there is no byte to step over.
    if (error == EILSEQ && inLeft > 0) {
      ++in;
      --inLeft;
    } else if (error != EILSEQ) {
      break;  // EINVAL: a sequence cut off at the end of the input
    }
  }
  // Pages with combining marks (1255, 1258) hold back the last character until the
  // end of the text is known.
  outPtr = reinterpret_cast<char*>(buffer);
  outLeft = sizeof(buffer);
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, (sizeof(buffer) - outLeft) / sizeof(char16_t));
  return out;
}

std::string WideToMultiByte(UINT codePage, std::u16string_view text, bool* lossy) {
  if (lossy) *lossy = false;
  codePage = ResolvePage(codePage);
  if (codePage == CP_UTF8) return Utf16ToUtf8(text, lossy);
  std::string to = IconvName(codePage);
  iconv_t cd = to.empty() ? reinterpret_cast<iconv_t>(-1) : Converter(to, HostUtf16());
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char16_t c : text) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += '?';
        if (lossy) *lossy = true;
      }
    }
    return out;
  }
  char buffer[512];
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  size_t inLeft = text.size() * sizeof(char16_t);
  auto flush = [&](char*& outPtr, size_t& outLeft) {
    out.append(buffer, sizeof(buffer) - outLeft);
    outPtr = buffer;
    outLeft = sizeof(buffer);
  };
  char* outPtr = buffer;
  size_t outLeft = sizeof(buffer);
  while (inLeft > 0) {
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    flush(outPtr, outLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character the page lacks (or a lone surrogate): one '?' for the whole
    // character, so a surrogate pair does not turn into two.
    size_t skip = sizeof(char16_t);
    if (inLeft >= 2 * sizeof(char16_t)) {
      char16_t first, second;
      std::memcpy(&first, in, sizeof first);
      std::memcpy(&second, in + sizeof first, sizeof second);
      if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF) skip = 2 * sizeof(char16_t);
    }
    if (skip > inLeft) skip = inLeft;
    // Close any shift sequence before the plain '?'.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    flush(outPtr, outLeft);
    out += '?';
    if (lossy) *lossy = true;
    in += skip;
    inLeft -= skip;
  }
  // Return stateful encodings to their initial state at the end of the text.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  flush(outPtr, outLeft);
  return out;
}

bool TextFitsCodePage(UINT codePage, std::u16string_view text) {
  bool lossy = false;
  std::string bytes = WideToMultiByte(codePage, text, &lossy);
  if (lossy) return false;
  return MultiByteToWide(codePage, bytes) == text;
}

std::u16string AnsiToWide(std::string_view text) { return Utf8ToUtf16(text); }

std::string WideToAnsi(std::u16string_view text) { return Utf16ToUtf8(text, nullptr); }

namespace {

template <typename Char>
int CopyConverted(const std::basic_string<Char>& converted, Char* out, int size) {
  if (size == 0) return static_cast<int>(converted.size());
  if (!out || size < static_cast<int>(converted.size())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(converted.begin(), converted.end(), out);
  return static_cast<int>(converted.size());
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, char16_t* wide, int wideSize) {
  if (!text || length < -1 || length == 0 || wideSize < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string_view input(text, length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length));
  std::u16string converted = MultiByteToWide(codePage, input);
  if ((flags & MB_ERR_INVALID_CHARS) && converted.find(kReplacement) != std::u16string::npos &&
      WideToMultiByte(codePage, converted) != input) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return CopyConverted(converted, wide, wideSize);
}

int WideCharToMultiByte(UINT codePage, DWORD, const char16_t* wide, int length, char* text, int size, const char*,
                        BOOL* usedDefaultChar) {
  if (!wide || length < -1 || length == 0 || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view input(wide,
                            length == -1 ? std::char_traits<char16_t>::length(wide) + 1 : static_cast<size_t>(length));
  bool lossy = false;
  std::string converted = WideToMultiByte(codePage, input, &lossy);
  if (usedDefaultChar) *usedDefaultChar = lossy ? TRUE : FALSE;
  return CopyConverted(converted, text, size);
}
