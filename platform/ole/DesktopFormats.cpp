// The mapping between the program's clipboard formats and the desktop's MIME types, both ways, with
// the text, HTML and file-list conversions.
#include "platform/ole/DesktopFormats.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/CodePages.h"
#include "platform/gui/Graphics.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/DragDrop.h"

namespace {

constexpr UINT kText = 1, kDib = 8, kUnicodeText = 13, kHDrop = 15;
// DesktopOfferOf and DesktopTypesOf put this before the escaped format name and
// FormatsFromDesktopData strips it again, so all three must agree on it.
const char* const kPrivatePrefix = "application/x-tagvane-";

// Without a NUL, find gives npos and substr takes the whole string, so an unterminated block is
// accepted too.
std::string UpToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

// Halving the size drops an odd last byte, so 5 bytes give 2 units. The bytes are copied into a
// u16string because the block's storage need not be aligned for char16_t.
std::string WideBlockToUtf8(const std::string& block) {
  std::u16string w(block.size() / 2, u'\0');
  std::memcpy(w.data(), block.data(), w.size() * 2);
  return WideToAnsi(w.substr(0, w.find(u'\0')));
}

// The extra unit is the terminator that c_str() guarantees: "ab" becomes 6 bytes.
std::string Utf8ToWideBlock(const std::string& text) {
  std::u16string w = AnsiToWide(text);
  return std::string(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * 2);
}

// Spelled out as ranges, not isalnum, so the result does not change with the C locale.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
      c == '_' || c == '~';
}

// keepSlash is true for paths and false for format names, where a "/" has to become %2F so that it
// does not split the MIME type. The loop variable is unsigned so that a byte such as 0xC3 prints
// as %C3 and fits the four-char buffer with its NUL.
std::string Escape(const std::string& s, bool keepSlash) {
  std::string out;
  char hex[4];
  for (unsigned char c : s) {
    if (Unreserved(c) || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::optional<std::string> Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the string: "a%4" fails with i = 1 and size 3, while "%41"
    // passes and gives "A". Checking them first also keeps std::stoi from throwing.
    if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
      return std::nullopt;
    out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

// Gives "" when the format has no name; callers then leave the format out.
std::string NameOf(UINT format) {
  char name[512];
  int n = GetClipboardFormatNameA(format, name, sizeof name);
  return std::string(name, n > 0 ? static_cast<size_t>(n) : 0);
}

// Accepts LF and CRLF endings and skips empty lines and "#" comments. It also splits the
// gnome-copied-files list, where the first line returned is the "cut" or "copy" word, not a URL.
std::vector<std::string> UriLines(const std::string& list) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') out.push_back(line);
    at = end + 1;
  }
  return out;
}

// A header number: the digits after "Name:", or -1.
long HeaderNumber(const std::string& block, const char* name) {
  // The digits must follow the name directly. "StartHTML:-1" therefore gives -1, just like a
  // missing header, because "-" is not a digit.
  size_t at = block.find(name);
  if (at == std::string::npos) return -1;
  at += std::strlen(name);
  long v = 0;
  bool any = false;
  while (at < block.size() && block[at] >= '0' && block[at] <= '9') {
    v = v * 10 + (block[at++] - '0');
    any = true;
    if (v > 0x7FFFFFFF) return -1;
  }
  return any ? v : -1;
}

}  // namespace

std::string FileUrlOfPath(const std::u16string& path) { return "file://" + Escape(WideToAnsi(path), true); }

std::optional<std::u16string> PathOfFileUrl(const std::string& url) {
  // rfind from position 0 is a starts-with test, and it is case-sensitive.
  if (url.rfind("file://", 0) != 0) return std::nullopt;
  std::string rest = url.substr(7);
  // "file://host/path": only the local host is ours.
  size_t slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  auto path = Unescape(rest.substr(slash));
  if (!path) return std::nullopt;
  return AnsiToWide(*path);
}

std::string HtmlFormatToHtml(const std::string& block) {
  std::string s = UpToNul(block);
  long start = HeaderNumber(s, "StartHTML:"), end = HeaderNumber(s, "EndHTML:");
  if (start < 0 || end < 0) {
    start = HeaderNumber(s, "StartFragment:");
    end = HeaderNumber(s, "EndFragment:");
  }
  // The offsets are byte counts from the start of the block. A missing one is -1 and fails here as
  // well, so nothing is cut by offsets that are absent, reversed or past the end.
  if (start < 0 || end < start || static_cast<size_t>(end) > s.size()) return s;
  return s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string HtmlToHtmlFormat(const std::string& html) {
  // Fixed-width numbers, so the header's length does not depend on them.
  const char* form =
      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
  char header[160];
  size_t h =
      static_cast<size_t>(std::snprintf(header, sizeof header, form, size_t{0}, size_t{0}, size_t{0}, size_t{0}));
  // The first snprintf only measures the header, which is 105 bytes as long as each offset fits
  // ten digits. With 8 bytes of HTML, EndHTML is then 113. Without usable markers the fragment is
  // the whole HTML.
  size_t fragStart = h, fragEnd = h + html.size();
  const std::string open = "<!--StartFragment-->", close = "<!--EndFragment-->";
  size_t o = html.find(open), c = html.find(close);
  // The end marker must come after the whole start marker. For
  // "<!--StartFragment-->x<!--EndFragment-->", o is 0 and c is 21, so the fragment runs from 125
  // to 126 and leaves both markers outside.
  if (o != std::string::npos && c != std::string::npos && c >= o + open.size()) {
    fragStart = h + o + open.size();
    fragEnd = h + c;
  }
  std::snprintf(header, sizeof header, form, h, h + html.size(), fragStart, fragEnd);
  return std::string(header) + html + '\0';
}

std::map<std::string, std::string> DesktopOfferOf(const std::map<UINT, std::string>& formats) {
  std::map<std::string, std::string> out;
  const UINT html = RegisterClipboardFormatA("HTML Format");
  const UINT rtf = RegisterClipboardFormatA("Rich Text Format");
  const UINT effect = RegisterClipboardFormatA("Preferred DropEffect");
  const UINT url = RegisterClipboardFormatA("UniformResourceLocator");
  std::string uris;
  for (const auto& [f, bytes] : formats) {
    if (f == kUnicodeText) {
      out["text/plain"] = WideBlockToUtf8(bytes);
    } else if (f == kText) {
      // Skipped when CF_UNICODETEXT is present, since both would fill text/plain.
      if (!formats.count(kUnicodeText)) out["text/plain"] = UpToNul(bytes);
    } else if (f == html) {
      out["text/html"] = HtmlFormatToHtml(bytes);
    } else if (f == rtf) {
      out["text/rtf"] = UpToNul(bytes);
    } else if (f == kDib) {
      if (std::string file = BmpFileOfDib(bytes); !file.empty()) out["image/bmp"] = std::move(file);
    } else if (f == kHDrop) {
      // ReadDropFiles takes a global-memory handle, so the bytes go into a temporary block that is
      // freed below. The URLs are only gathered here, because the lists made from them also depend
      // on the drop effect.
      HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
      if (!h) continue;
      if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
      GlobalUnlock(h);
      for (const auto& p : ReadDropFiles(h)) uris += FileUrlOfPath(p) + "\r\n";
      GlobalFree(h);
    } else if (f == effect || f == url) {
      // Carried with the file list and the URL list below.
    } else if (f >= 0xC000) {
      // Registered formats start at 0xC000. Their bytes travel whole, NULs included, since their
      // layout is not known here; other predefined formats are left out.
      std::string name = NameOf(f);
      if (!name.empty()) out[kPrivatePrefix + Escape(name, false)] = bytes;
    }
  }
  if (!uris.empty()) {
    out["text/uri-list"] = uris;
    bool cut = false;
    if (auto e = formats.find(effect); e != formats.end() && e->second.size() >= 4) {
      DWORD v;
      std::memcpy(&v, e->second.data(), 4);
      // Only a move without copy is a cut: an effect of 2 gives "cut", while 3 (copy and move)
      // gives "copy".
      cut = (v & DROPEFFECT_MOVE) && !(v & DROPEFFECT_COPY);
    }
    std::string list = cut ? "cut" : "copy";
    for (const auto& line : UriLines(uris)) list += "\n" + line;
    out["x-special/gnome-copied-files"] = list;
  } else if (auto u = formats.find(url); u != formats.end()) {
    // Used only when there is no file list, because both would claim text/uri-list.
    out["text/uri-list"] = UpToNul(u->second) + "\r\n";
  }
  return out;
}

// Works from format numbers alone and has to stay in step with the branches of DesktopOfferOf. A
// type listed here can still yield no bytes later, for instance when a DIB does not convert.
std::map<std::string, std::vector<UINT>> DesktopTypesOf(const std::vector<UINT>& formats) {
  std::map<std::string, std::vector<UINT>> out;
  const UINT html = RegisterClipboardFormatA("HTML Format");
  const UINT rtf = RegisterClipboardFormatA("Rich Text Format");
  const UINT effect = RegisterClipboardFormatA("Preferred DropEffect");
  const UINT url = RegisterClipboardFormatA("UniformResourceLocator");
  auto has = [&](UINT f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
  // out[type] is touched only for a format that is present, so a type without sources gets no
  // entry at all.
  auto add = [&](const std::string& type, std::initializer_list<UINT> from) {
    for (UINT f : from)
      if (has(f)) out[type].push_back(f);
  };
  add("text/plain", {kUnicodeText, kText});
  add("text/html", {html});
  add("text/rtf", {rtf});
  add("image/bmp", {kDib});
  // The drop effect alone must not announce a file list, so it is added only beside CF_HDROP.
  if (has(kHDrop)) {
    add("text/uri-list", {kHDrop});
    add("x-special/gnome-copied-files", {kHDrop, effect});
  } else {
    add("text/uri-list", {url});
  }
  for (UINT f : formats)
    if (f >= 0xC000 && f != html && f != rtf && f != effect && f != url) {
      const std::string name = NameOf(f);
      if (!name.empty()) out[kPrivatePrefix + Escape(name, false)] = {f};
    }
  return out;
}

std::map<UINT, std::string> FormatsFromDesktopData(const std::map<std::string, std::string>& data) {
  std::map<UINT, std::string> out;
  auto get = [&](const char* t) -> const std::string* {
    auto it = data.find(t);
    return it == data.end() ? nullptr : &it->second;
  };
  // The type that names its charset wins over plain text/plain. Either one fills both text
  // formats.
  if (auto* t = get("text/plain;charset=utf-8"); t || (t = get("text/plain"))) {
    out[kUnicodeText] = Utf8ToWideBlock(UpToNul(*t));
    out[kText] = UpToNul(*t) + '\0';
  }
  if (auto* h = get("text/html")) out[RegisterClipboardFormatA("HTML Format")] = HtmlToHtmlFormat(*h);
  if (auto* r = get("text/rtf"); r || (r = get("application/rtf")))
    out[RegisterClipboardFormatA("Rich Text Format")] = UpToNul(*r) + '\0';
  if (auto* b = get("image/bmp"))
    if (std::string dib = DibOfBmpFile(*b); !dib.empty()) out[kDib] = std::move(dib);

  std::vector<std::string> urls;
  bool cut = false;
  if (auto* u = get("text/uri-list")) urls = UriLines(*u);
  if (auto* g = get("x-special/gnome-copied-files")) {
    std::vector<std::string> lines = UriLines(*g);
    if (!lines.empty()) {
      // The first line is the verb, so the URLs start at the second. They are used only if
      // text/uri-list gave none, but the cut flag is taken either way.
      cut = lines[0] == "cut";
      if (urls.empty()) urls.assign(lines.begin() + 1, lines.end());
    }
  }
  std::vector<std::u16string> paths;
  for (const auto& u : urls)
    if (auto p = PathOfFileUrl(u)) paths.push_back(*p);
  // All or nothing: two local files and one web link give 2 paths for 3 URLs, so no file list is
  // made, and with more than one URL no UniformResourceLocator either.
  if (!paths.empty() && paths.size() == urls.size()) {
    HDROP h = CreateDropFilesW(paths);
    if (h) {
      out[kHDrop] = std::string(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
      GlobalUnlock(h);
      GlobalFree(h);
    }
    // A cut offers move alone, so the target does not leave the originals in place by choosing
    // copy; otherwise copy and link are offered.
    DWORD effect = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY | DROPEFFECT_LINK;
    out[RegisterClipboardFormatA("Preferred DropEffect")] = std::string(reinterpret_cast<const char*>(&effect), 4);
  } else if (urls.size() == 1) {
    // Reached by a single URL that PathOfFileUrl refused, such as a web link or a file on another
    // host.
    out[RegisterClipboardFormatA("UniformResourceLocator")] = urls[0] + '\0';
  }

  for (const auto& [type, bytes] : data) {
    if (type.rfind(kPrivatePrefix, 0) != 0) continue;
    auto name = Unescape(type.substr(std::strlen(kPrivatePrefix)));
    // The name is registered as a C string, so one with an embedded NUL would be cut short and
    // could match a different format; it is skipped, as are empty names and bad escapes.
    if (name && !name->empty() && name->find('\0') == std::string::npos)
      out[RegisterClipboardFormatA(name->c_str())] = bytes;
  }
  return out;
}
