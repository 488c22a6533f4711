// The clipboard: formats held as global memory blocks, CF_TEXT (UTF-8) and
// CF_UNICODETEXT each made from the other on request, and text shared with the
// desktop's clipboard when the program runs on the window system's own thread. A format
// set with a null block is rendered by its owner when first read (WM_RENDERFORMAT), and
// the rest of them before the owner is destroyed or its thread ends (WM_RENDERALLFORMATS).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/internal/DesktopTransferInternal.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace {

struct ClipboardState {
  std::mutex m;
  bool open = false;
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  bool changed = false;  // emptied or written since opened
  std::map<UINT, HGLOBAL> formats;  // what was put; the clipboard owns the blocks (null: delayed)
  std::map<DWORD, int> rendering;  // threads of owners asked to render, with counts
  QPointer<QMimeData> offered;  // our own offer on the desktop, rendered on demand
  std::map<UINT, HGLOBAL> made;  // text made from the other text format
  std::optional<std::u16string> desktopSeen;  // the desktop's text when last looked at
  DWORD sequence = 1;  // counts changes of content
};

ClipboardState& Clip() {
  static auto* s = new ClipboardState;
  return *s;
}

// The clipboard's lock, known to the thread holding it: an offer of ours read on the
// desktop side while the lock is held would render into the clipboard and deadlock, so
// such a read is refused instead.
class ClipLock {
public:
  explicit ClipLock(ClipboardState& c) : Lock(c.m) { ++HeldHere(); }
  ~ClipLock() {
    if (Lock.owns_lock()) --HeldHere();
  }
  ClipLock(const ClipLock&) = delete;
  ClipLock& operator=(const ClipLock&) = delete;
  void Unlock() {
    --HeldHere();
    Lock.unlock();
  }
  void Relock() {
    Lock.lock();
    ++HeldHere();
  }
  static bool HeldByThisThread() { return HeldHere() > 0; }

private:
  static int& HeldHere() {
    thread_local int depth = 0;
    return depth;
  }
  std::unique_lock<std::mutex> Lock;
};

// Asks the owner to render a delayed format, with the lock let go meanwhile: the owner
// answers through SetClipboardData, and may be on another thread.
void RenderDelayed(ClipboardState& c, ClipLock& lock, UINT format) {
  auto it = c.formats.find(format);
  if (it == c.formats.end() || it->second || !c.owner || !IsWindow(c.owner)) return;
  const HWND owner = c.owner;
  const DWORD thread = GetWindowThreadProcessId(owner, nullptr);
  ++c.rendering[thread];
  lock.Unlock();
  SendMessageW(owner, WM_RENDERFORMAT, format, 0);
  lock.Relock();
  if (--c.rendering[thread] == 0) c.rendering.erase(thread);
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

bool DesktopReachable() { return QGuiApplication::instance() && wnd::OnQtThread() && QGuiApplication::clipboard(); }

// What the desktop holds, as text and type names, to notice when it changes.
std::u16string DesktopSignature() {
  std::u16string sig = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdU16String();
  if (const QMimeData* m = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard))
    for (const QString& f : m->formats()) sig += u'\x01' + f.toStdU16String();
  return sig;
}

std::function<std::map<UINT, std::string>()>& DesktopImporter() {
  static auto* f = new std::function<std::map<UINT, std::string>()>;
  return *f;
}

HGLOBAL BytesBlock(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (h && !bytes.empty()) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

// What the desktop holds that we did not put there replaces what the clipboard held:
// its text, and every format the importer (set by the layer that knows the desktop's
// types) makes of it.
void TakeDesktopText(ClipboardState& c) {
  if (!DesktopReachable()) return;
  // Our own offer is not news, and reading it would render it.
  if (c.offered && QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == c.offered) return;
  QString t = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  std::u16string text = t.toStdU16String();
  std::u16string sig = DesktopSignature();
  if (c.desktopSeen && *c.desktopSeen == sig) return;
  bool first = !c.desktopSeen;
  c.desktopSeen = sig;
  if (first && sig.empty()) return;
  FreeAll(c.formats);
  FreeAll(c.made);
  c.owner = nullptr;
  ++c.sequence;
  if (DesktopImporter()) {
    for (auto& [f, bytes] : DesktopImporter()())
      if (HGLOBAL h = BytesBlock(bytes)) c.formats[f] = h;
    if (!c.formats.count(CF_UNICODETEXT) && !text.empty()) c.formats[CF_UNICODETEXT] = TextBlock(text, true);
    return;
  }
  if (!t.isNull() && !text.empty()) c.formats[CF_UNICODETEXT] = TextBlock(text, true);
}

// Puts an offer on the desktop whose types are rendered when read (never while this
// thread holds the clipboard's lock: rendering takes it). The caller holds the lock.
void OfferOnDemandLocked(ClipboardState& c, std::vector<std::string> types,
                         desktop::OnDemandMimeData::Renderer render) {
  auto* mime = new desktop::OnDemandMimeData(std::move(types), [render = std::move(render)](const std::string& type) {
    if (ClipLock::HeldByThisThread()) return std::optional<std::string>();
    return render(type);
  });
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
  c.offered = mime;
  // Never a signature of the desktop's own content: whatever replaces the offer is news.
  c.desktopSeen = std::u16string(1, u'\x02');
}

// Text whose owner renders it only when asked goes to the desktop as an offer of the same
// kind, answered while the clipboard holds this content.
void OfferDelayedText(ClipboardState& c) {
  UINT format = 0;
  for (UINT f : {UINT(CF_UNICODETEXT), UINT(CF_TEXT)})
    if (auto it = c.formats.find(f); !format && it != c.formats.end() && !it->second) format = f;
  if (!format) return;
  const DWORD sequence = c.sequence;
  OfferOnDemandLocked(c, {"text/plain"}, [format, sequence](const std::string&) -> std::optional<std::string> {
    if (GetClipboardSequenceNumber() != sequence) return std::nullopt;
    std::optional<std::string> bytes = desktop::ClipboardFormatBytes(format);
    if (!bytes) return std::nullopt;
    if (format == CF_TEXT) return bytes->substr(0, bytes->find('\0'));
    std::u16string text(reinterpret_cast<const char16_t*>(bytes->data()), bytes->size() / 2);
    return wnd::ToUtf8(text.substr(0, text.find(u'\0')));
  });
}

struct ClipboardExporter {
  desktop::ClipboardTypesOf Types;
  desktop::ClipboardTypeRenderer Render;
};
ClipboardExporter& Exporter() {
  static auto* e = new ClipboardExporter;
  return *e;
}

// With the mapping layer's exporter, content with more than text goes to the desktop as an
// offer of every type it maps to, each rendered from this content when read.
bool OfferEveryFormat(ClipboardState& c) {
  const ClipboardExporter& e = Exporter();
  if (!e.Types || !e.Render) return false;
  std::vector<UINT> formats;
  bool beyondText = false;
  for (const auto& [f, h] : c.formats) {
    formats.push_back(f);
    beyondText = beyondText || (!IsTextFormat(f) && f != CF_LOCALE);
  }
  if (!beyondText) return false;
  std::map<std::string, std::vector<UINT>> types = e.Types(formats);
  if (types.empty()) return false;
  std::vector<std::string> names;
  for (const auto& [type, from] : types) names.push_back(type);
  const DWORD sequence = c.sequence;
  OfferOnDemandLocked(
      c, std::move(names),
      [types = std::move(types), render = e.Render, sequence](const std::string& type) -> std::optional<std::string> {
        auto it = types.find(type);
        if (it == types.end() || GetClipboardSequenceNumber() != sequence) return std::nullopt;
        std::map<UINT, std::string> blocks;
        for (UINT f : it->second)
          if (auto bytes = desktop::ClipboardFormatBytes(f)) blocks[f] = std::move(*bytes);
        return render(type, blocks);
      });
  return true;
}

void GiveDesktopText(ClipboardState& c) {
  if (!DesktopReachable()) return;
  if (OfferEveryFormat(c)) return;
  std::u16string text;
  auto w = c.formats.find(CF_UNICODETEXT);
  auto a = c.formats.find(CF_TEXT);
  if (w != c.formats.end() && w->second) text = ReadText(w->second, true);
  else if (a != c.formats.end() && a->second) text = ReadText(a->second, false);
  else return OfferDelayedText(c);
  QGuiApplication::clipboard()->setText(QString::fromStdU16String(text), QClipboard::Clipboard);
  c.desktopSeen = DesktopSignature();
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
    ClipLock lock(c);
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
  ClipLock lock(c);
  TakeDesktopText(c);
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  if (!HeldByCaller(c)) return FALSE;
  if (c.changed) GiveDesktopText(c);
  c.open = false;
  c.openThread = 0;
  c.openWindow = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  if (!HeldByCaller(c)) return FALSE;
  FreeAll(c.formats);
  FreeAll(c.made);
  c.owner = c.openWindow;
  c.changed = true;
  ++c.sequence;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  auto it = c.formats.find(format);
  // Filling a delayed format renders the content it already has: no change of content.
  const bool render = data && it != c.formats.end() && !it->second;
  if (render && (c.rendering.count(GetCurrentThreadId()) || (c.open && c.openThread == GetCurrentThreadId()))) {
    it->second = data;
    return data;
  }
  if (!HeldByCaller(c) || format == 0) return nullptr;
  if (it != c.formats.end() && it->second && it->second != data) GlobalFree(it->second);
  c.formats[format] = data;
  // Text made from the other format is stale now.
  if (IsTextFormat(format)) FreeAll(c.made);
  c.changed = true;
  ++c.sequence;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  if (!HeldByCaller(c)) return nullptr;
  if (auto it = c.formats.find(format); it != c.formats.end()) {
    if (!it->second) RenderDelayed(c, lock, format);
    it = c.formats.find(format);
    return it == c.formats.end() ? nullptr : it->second;
  }
  if (format == CF_OEMTEXT) format = CF_TEXT;
  if (auto it = c.made.find(format); it != c.made.end()) return it->second;
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
    RenderDelayed(c, lock, other);
    if (auto made = c.made.find(format); made != c.made.end()) return made->second;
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
  ClipLock lock(c);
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
  ClipLock lock(c);
  if (!c.open) TakeDesktopText(c);
  return static_cast<int>(FormatList(c).size());
}

UINT EnumClipboardFormats(UINT format) {
  ClipboardState& c = Clip();
  ClipLock lock(c);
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
  ClipLock lock(c);
  return c.owner;
}

DWORD GetClipboardSequenceNumber() {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  if (!c.open) TakeDesktopText(c);
  return c.sequence;
}

namespace {

// The owner renders what it delayed (WM_RENDERALLFORMATS) while it still can; what it
// leaves unrendered goes, as no one could render it later. Rendering changes no content,
// so the sequence number stays.
void RenderBeforeOwnerGoes(HWND owner) {
  ClipboardState& c = Clip();
  bool delayed = false;
  {
    ClipLock lock(c);
    if (c.owner != owner) return;
    for (const auto& [f, h] : c.formats) delayed = delayed || !h;
  }
  // The owner opens the clipboard itself to answer, so no lock is held here.
  if (delayed) SendMessageW(owner, WM_RENDERALLFORMATS, 0, 0);
  ClipLock lock(c);
  if (c.owner != owner) return;
  for (auto it = c.formats.begin(); it != c.formats.end();) it = it->second ? std::next(it) : c.formats.erase(it);
  c.owner = nullptr;
}

}  // namespace

namespace wnd {

void ClipboardOwnerGoing(HWND window) {
  const HWND owner = GetClipboardOwner();
  if (owner && (owner == window || IsChild(window, owner))) RenderBeforeOwnerGoes(owner);
}

void ClipboardThreadEnding() {
  const HWND owner = GetClipboardOwner();
  if (owner && IsWindow(owner) && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId())
    RenderBeforeOwnerGoes(owner);
}

}  // namespace wnd

namespace desktop {

void SetClipboardExporter(ClipboardTypesOf Types, ClipboardTypeRenderer Render) {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  Exporter() = ClipboardExporter{std::move(Types), std::move(Render)};
}

void SetClipboardImporter(std::function<std::map<UINT, std::string>()> importer) {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  DesktopImporter() = std::move(importer);
}

bool OfferClipboard(const std::map<std::string, std::string>& data) {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  if (!DesktopReachable()) return false;
  auto* mime = new QMimeData;
  for (const auto& [type, bytes] : data)
    mime->setData(QString::fromStdString(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
  // Our own offer is not news from the desktop.
  c.offered = nullptr;
  c.desktopSeen = DesktopSignature();
  return true;
}

bool OfferClipboardOnDemand(std::vector<std::string> types,
                            std::function<std::optional<std::string>(const std::string&)> render) {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  if (!DesktopReachable()) return false;
  OfferOnDemandLocked(c, std::move(types), std::move(render));
  return true;
}

std::optional<std::string> ClipboardFormatBytes(unsigned format) {
  ClipboardState& c = Clip();
  ClipLock lock(c);
  RenderDelayed(c, lock, format);
  auto it = c.formats.find(format);
  if (it == c.formats.end() || !it->second) return std::nullopt;
  std::string out;
  if (const void* p = GlobalLock(it->second)) out.assign(static_cast<const char*>(p), GlobalSize(it->second));
  GlobalUnlock(it->second);
  return out;
}

}  // namespace desktop
