// The clipboard: formats held as global memory blocks, CF_TEXT (UTF-8) and
// CF_UNICODETEXT each made from the other on request, and text shared with the
// desktop's clipboard when the program runs on the window system's own thread.
#include <QClipboard>
#include <QGuiApplication>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace {

struct ClipboardState {
  std::mutex m;
  bool open = false;
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  bool changed = false;               // emptied or written since opened
  std::map<UINT, HGLOBAL> formats;    // what was put; the clipboard owns the blocks
  std::map<UINT, HGLOBAL> made;       // text made from the other text format
  std::optional<std::u16string> desktopSeen;  // the desktop's text when last looked at
  std::map<std::string, UINT> names;  // registered formats by upper-cased name
  std::map<UINT, std::string> namesById;
  UINT nextFormat = 0xC000;
};

ClipboardState& Clip() {
  static auto* s = new ClipboardState;
  return *s;
}

bool IsTextFormat(UINT f) { return f == CF_TEXT || f == CF_UNICODETEXT || f == CF_OEMTEXT; }

void FreeAll(std::map<UINT, HGLOBAL>& m) {
  for (auto& [f, h] : m)
    if (h) GlobalFree(h);
  m.clear();
}

// The text of a block up to its NUL or its end.
std::u16string ReadText(HGLOBAL h, bool wide) {
  SIZE_T n = GlobalSize(h);
  const void* p = GlobalLock(h);
  std::u16string out;
  if (p) {
    if (wide) {
      const auto* s = static_cast<const char16_t*>(p);
      size_t len = 0;
      while (len < n / 2 && s[len]) ++len;
      out.assign(s, len);
    } else {
      const auto* s = static_cast<const char*>(p);
      size_t len = 0;
      while (len < n && s[len]) ++len;
      out = wnd::FromUtf8(s, static_cast<int>(len));
    }
  }
  GlobalUnlock(h);
  return out;
}

HGLOBAL TextBlock(const std::u16string& text, bool wide) {
  if (wide) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    if (!h) return nullptr;
    auto* p = static_cast<char16_t*>(GlobalLock(h));
    std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    GlobalUnlock(h);
    return h;
  }
  std::string u = wnd::ToUtf8(text);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, u.size() + 1);
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), u.c_str(), u.size() + 1);
  GlobalUnlock(h);
  return h;
}

bool DesktopReachable() {
  return QGuiApplication::instance() && wnd::OnQtThread() && QGuiApplication::clipboard();
}

// Text the desktop holds that we did not put there replaces what the clipboard held.
void TakeDesktopText(ClipboardState& c) {
  if (!DesktopReachable()) return;
  QString t = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  std::u16string text = t.toStdU16String();
  if (c.desktopSeen && *c.desktopSeen == text) return;
  bool first = !c.desktopSeen;
  c.desktopSeen = text;
  if (first && text.empty()) return;
  FreeAll(c.formats);
  FreeAll(c.made);
  c.owner = nullptr;
  if (!t.isNull() && !text.empty()) c.formats[CF_UNICODETEXT] = TextBlock(text, true);
}

void GiveDesktopText(ClipboardState& c) {
  if (!DesktopReachable()) return;
  std::u16string text;
  auto w = c.formats.find(CF_UNICODETEXT);
  auto a = c.formats.find(CF_TEXT);
  if (w != c.formats.end() && w->second) text = ReadText(w->second, true);
  else if (a != c.formats.end() && a->second) text = ReadText(a->second, false);
  else return;
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(text), QClipboard::Clipboard);
  c.desktopSeen = text;
}

bool HeldByCaller(ClipboardState& c) {
  if (!c.open || c.openThread != GetCurrentThreadId()) {
    SetLastError(1418);  // the clipboard is not open
    return false;
  }
  return true;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  ClipboardState& c = Clip();
  {
    std::lock_guard lock(c.m);
    if (c.open && c.openThread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    c.open = true;
    c.openThread = GetCurrentThreadId();
    c.openWindow = owner;
    c.changed = false;
  }
  // The desktop may have been given new text meanwhile (outside the lock: the window
  // system may run events while it answers).
  std::lock_guard lock(c.m);
  TakeDesktopText(c);
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  if (!HeldByCaller(c)) return FALSE;
  if (c.changed) GiveDesktopText(c);
  c.open = false;
  c.openThread = 0;
  c.openWindow = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  if (!HeldByCaller(c)) return FALSE;
  FreeAll(c.formats);
  FreeAll(c.made);
  c.owner = c.openWindow;
  c.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  if (!HeldByCaller(c) || format == 0) return nullptr;
  auto it = c.formats.find(format);
  if (it != c.formats.end() && it->second && it->second != data) GlobalFree(it->second);
  c.formats[format] = data;
  // Text made from the other format is stale now.
  if (IsTextFormat(format)) FreeAll(c.made);
  c.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  if (!HeldByCaller(c)) return nullptr;
  if (auto it = c.formats.find(format); it != c.formats.end()) return it->second;
  if (format == CF_OEMTEXT) format = CF_TEXT;
  if (auto it = c.made.find(format); it != c.made.end()) return it->second;
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
    auto it = c.formats.find(other);
    if (it == c.formats.end() || !it->second) return nullptr;
    HGLOBAL h = TextBlock(ReadText(it->second, other == CF_UNICODETEXT), format == CF_UNICODETEXT);
    c.made[format] = h;
    return h;
  }
  return nullptr;
}

namespace {
bool Available(ClipboardState& c, UINT format) {
  if (c.formats.count(format)) return true;
  if (IsTextFormat(format)) return c.formats.count(CF_TEXT) || c.formats.count(CF_UNICODETEXT);
  return false;
}
}  // namespace

BOOL IsClipboardFormatAvailable(UINT format) {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  if (!c.open) TakeDesktopText(c);
  return Available(c, format);
}

namespace {
std::vector<UINT> FormatList(ClipboardState& c) {
  std::vector<UINT> list;
  for (auto& [f, h] : c.formats) list.push_back(f);
  bool text = c.formats.count(CF_TEXT) || c.formats.count(CF_UNICODETEXT);
  if (text) {
    for (UINT f : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT})
      if (!c.formats.count(f)) list.push_back(f);
  }
  return list;
}
}  // namespace

int CountClipboardFormats() {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  if (!c.open) TakeDesktopText(c);
  return static_cast<int>(FormatList(c).size());
}

UINT EnumClipboardFormats(UINT format) {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  if (!HeldByCaller(c)) return 0;
  std::vector<UINT> list = FormatList(c);
  SetLastError(NO_ERROR);
  if (format == 0) return list.empty() ? 0 : list.front();
  for (size_t i = 0; i + 1 < list.size(); ++i)
    if (list[i] == format) return list[i + 1];
  return 0;
}

HWND GetClipboardOwner() {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  return c.owner;
}

HWND GetOpenClipboardWindow() {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  return c.open ? c.openWindow : nullptr;
}

UINT RegisterClipboardFormatW(const WCHAR* name) {
  return name ? RegisterClipboardFormatA(wnd::ToUtf8(name).c_str()) : 0;
}

UINT RegisterClipboardFormatA(const char* name) {
  if (!name || !*name) return 0;
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  std::string key = wnd::Upper(name);
  auto it = c.names.find(key);
  if (it != c.names.end()) return it->second;
  UINT id = c.nextFormat++;
  c.names[key] = id;
  c.namesById[id] = name;
  return id;
}

int GetClipboardFormatNameA(UINT format, char* buffer, int size) {
  ClipboardState& c = Clip();
  std::lock_guard lock(c.m);
  auto it = c.namesById.find(format);
  if (it == c.namesById.end() || !buffer || size <= 0) return 0;
  size_t n = std::min<size_t>(it->second.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
