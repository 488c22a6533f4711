// The OLE clipboard: a data object's formats put on the classic clipboard with delayed rendering,
// and the desktop's clipboard offered as a data object.
#include "platform/ole/OleClipboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <set>
#include <vector>

#include "platform/core/Threads.h"
#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/WinUser.h"
#include "platform/ole/DesktopFormats.h"

namespace {

struct OleClipboardState {
  std::mutex Lock;
  IDataObject* Current = nullptr;  // one reference held
  DWORD Sequence = 0;  // the clipboard's sequence number when it was set
  bool Setting = false;  // being put on the clipboard: not stale yet
  HWND Owner = nullptr;  // the window that renders Current's formats
  std::vector<FORMATETC> Formats;  // Current's formats, rendered when first read
};

OleClipboardState& OleClip() {
  static auto* s = new OleClipboardState;
  return *s;
}

// Lets go of the object set last when the clipboard no longer holds its data. The
// caller releases what is returned, outside the lock.
IDataObject* TakeStaleCurrent(OleClipboardState& s, bool always) {
  if (!s.Current) return nullptr;
  if (!always && (s.Setting || GetClipboardSequenceNumber() == s.Sequence)) return nullptr;
  return std::exchange(s.Current, nullptr);
}

HGLOBAL CopyBlock(HGLOBAL from) {
  SIZE_T n = GlobalSize(from);
  HGLOBAL to = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!to) return nullptr;
  if (n) {
    const void* src = GlobalLock(from);
    if (!src) {
      GlobalFree(to);
      return nullptr;
    }
    std::memcpy(GlobalLock(to), src, n);
    GlobalUnlock(to);
    GlobalUnlock(from);
  }
  return to;
}

// A global block with what a medium holds (global memory or a stream); null otherwise.
HGLOBAL BlockFromMedium(const STGMEDIUM& m) {
  if (m.tymed == TYMED_HGLOBAL && m.hGlobal) return CopyBlock(m.hGlobal);
  if (m.tymed == TYMED_ISTREAM && m.pstm) {
    IStream* out = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, FALSE, &out))) return nullptr;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    m.pstm->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER all;
    all.QuadPart = ~0ull;
    HGLOBAL mem = nullptr;
    if (SUCCEEDED(m.pstm->CopyTo(out, all, nullptr, nullptr))) GetHGlobalFromStream(out, &mem);
    if (!mem) {
      GetHGlobalFromStream(out, &mem);
      GlobalFree(mem);
      mem = nullptr;
    }
    out->Release();
    return mem;
  }
  return nullptr;
}

// Holds the clipboard open for a scope.
class OpenedClipboard {
public:
  explicit OpenedClipboard(HWND owner = nullptr) : Ok(OpenClipboard(owner) != FALSE) {}
  ~OpenedClipboard() {
    if (Ok) CloseClipboard();
  }
  bool Ok;
};

// The clipboard's content as a data object: each call reads the clipboard anew.
class ClipboardView final : public ComObject<IDataObject> {
public:
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!format || !medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    HRESULT hr = QueryGetData(format);
    if (hr != S_OK) return hr;
    OpenedClipboard open;
    if (!open.Ok) return CLIPBRD_E_CANT_OPEN;
    HANDLE h = GetClipboardData(format->cfFormat);
    if (!h) return DV_E_FORMATETC;
    HGLOBAL copy = CopyBlock(h);
    if (!copy) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    if (!format) return E_INVALIDARG;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format->lindex != -1) return DV_E_LINDEX;
    if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return IsClipboardFormatAvailable(format->cfFormat) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (!formats) return E_INVALIDARG;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> list;
    {
      OpenedClipboard open;
      if (!open.Ok) return CLIPBRD_E_CANT_OPEN;
      for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        FORMATETC e;
        e.cfFormat = static_cast<CLIPFORMAT>(f);
        list.push_back(e);
      }
    }
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.data(), formats);
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// Renders one format of the current object onto the clipboard (WM_RENDERFORMAT).
void RenderClipboardFormat(UINT format) {
  OleClipboardState& s = OleClip();
  IDataObject* data = nullptr;
  FORMATETC f;
  {
    std::lock_guard lock(s.Lock);
    auto it =
        std::find_if(s.Formats.begin(), s.Formats.end(), [&](const FORMATETC& e) { return e.cfFormat == format; });
    if (!s.Current || it == s.Formats.end()) return;
    f = *it;
    data = s.Current;
    data->AddRef();
  }
  // The object's GetData may run any code: no lock is held.
  STGMEDIUM m;
  if (SUCCEEDED(data->GetData(&f, &m))) {
    HGLOBAL b = BlockFromMedium(m);
    ReleaseStgMedium(&m);
    if (b && !SetClipboardData(format, b)) GlobalFree(b);
  }
  data->Release();
}

// Renders every format still delayed (WM_RENDERALLFORMATS): reading a delayed format
// asks this window for it, and a rendered one is left as it is. False when the
// clipboard cannot be opened.
bool RenderAllClipboardFormats(HWND owner) {
  OleClipboardState& s = OleClip();
  std::vector<UINT> formats;
  {
    std::lock_guard lock(s.Lock);
    for (const FORMATETC& f : s.Formats) formats.push_back(f.cfFormat);
  }
  OpenedClipboard open(owner);
  if (!open.Ok) return false;
  if (GetClipboardOwner() == owner)
    for (UINT f : formats) GetClipboardData(f);
  return true;
}

// Lets go of the object set last, its data rendered onto the clipboard.
void ReleaseRenderedCurrent() {
  OleClipboardState& s = OleClip();
  IDataObject* old = nullptr;
  {
    std::lock_guard lock(s.Lock);
    old = TakeStaleCurrent(s, true);
    s.Formats.clear();
  }
  if (old) old->Release();
}

// WM_RENDERALLFORMATS comes from OleFlushClipboard, or from the window layer before this
// window or its thread goes: either way the object is not asked again.
LRESULT OleClipboardWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_RENDERFORMAT) {
    RenderClipboardFormat(static_cast<UINT>(wParam));
    return 0;
  }
  if (msg == WM_RENDERALLFORMATS) {
    if (!RenderAllClipboardFormats(h)) return 0;
    ReleaseRenderedCurrent();
    return 1;
  }
  return DefWindowProcA(h, msg, wParam, lParam);
}

// A thread's last OleUninitialize flushes what the thread put on the clipboard.
void FlushThisThreadsClipboard() {
  OleClipboardState& s = OleClip();
  HWND owner = nullptr;
  {
    std::lock_guard lock(s.Lock);
    if (s.Current) owner = s.Owner;
  }
  if (owner && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId()) OleFlushClipboard();
}

// The calling thread's hidden window that owns what the OLE clipboard sets.
HWND OleClipboardWindow() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OleClipboardWindowProc;
    wc.lpszClassName = "OleClipboardWindow";
    RegisterClassA(&wc);
  });
  thread_local HWND window = nullptr;
  if (!window || !IsWindow(window))
    window = CreateWindowExA(0, "OleClipboardWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return window;
}

// What other programs read: each MIME type rendered when asked, from the formats the
// clipboard holds (rendering a delayed one then). Once the clipboard has other content
// the offer answers nothing.
bool OfferOnDemand(const std::vector<UINT>& formats, DWORD sequence) {
  std::map<std::string, std::vector<UINT>> types = DesktopTypesOf(formats);
  std::vector<std::string> names;
  for (const auto& [type, from] : types) names.push_back(type);
  return desktop::OfferClipboardOnDemand(
      std::move(names), [types = std::move(types), sequence](const std::string& type) -> std::optional<std::string> {
        auto it = types.find(type);
        if (it == types.end() || GetClipboardSequenceNumber() != sequence) return std::nullopt;
        std::map<UINT, std::string> blocks;
        for (UINT f : it->second)
          if (auto bytes = desktop::ClipboardFormatBytes(f)) blocks[f] = std::move(*bytes);
        auto offer = DesktopOfferOf(blocks);
        auto bytes = offer.find(type);
        if (bytes == offer.end()) return std::nullopt;
        return std::move(bytes->second);
      });
}

}  // namespace

void ConnectDesktopClipboard() {
  static std::once_flag once;
  std::call_once(once, [] {
    desktop::SetClipboardImporter([] {
      return FormatsFromDesktop(desktop::ClipboardTypes(),
                                [](const std::string& t) { return desktop::ClipboardData(t); });
    });
    desktop::SetClipboardExporter(
        &DesktopTypesOf,
        [](const std::string& type, const std::map<UINT, std::string>& blocks) -> std::optional<std::string> {
          auto offer = DesktopOfferOf(blocks);
          auto bytes = offer.find(type);
          if (bytes == offer.end()) return std::nullopt;
          return std::move(bytes->second);
        });
  });
}

HRESULT OleSetClipboard(IDataObject* data) {
  ConnectDesktopClipboard();
  core::SetLastOleUninitializeHook(&FlushThisThreadsClipboard);
  OleClipboardState& s = OleClip();
  // Only the formats are put now, each to be rendered when first read.
  std::vector<FORMATETC> formats;
  if (data) {
    IEnumFORMATETC* en = nullptr;
    if (FAILED(data->EnumFormatEtc(DATADIR_GET, &en)) || !en) return CLIPBRD_E_CANT_SET;
    std::set<UINT> seen;
    FORMATETC f;
    ULONG got = 0;
    while (en->Next(1, &f, &got) == S_OK && got == 1) {
      if (!(f.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM)) || f.dwAspect != DVASPECT_CONTENT ||
          !seen.insert(f.cfFormat).second)
        continue;
      f.tymed &= TYMED_HGLOBAL | TYMED_ISTREAM;
      formats.push_back(f);
    }
    en->Release();
  }
  const HWND owner = OleClipboardWindow();
  if (data) data->AddRef();
  IDataObject* old = nullptr;
  {
    std::lock_guard lock(s.Lock);
    old = std::exchange(s.Current, data);
    s.Formats = formats;
    s.Owner = owner;
    s.Setting = data != nullptr;
  }
  // The clipboard calls stay outside the lock: they may let the window system run, and
  // a read asks the owner window, which takes the lock.
  HRESULT hr = S_OK;
  if (!owner || !OpenClipboard(owner)) {
    hr = CLIPBRD_E_CANT_OPEN;
    IDataObject* unset = nullptr;
    {
      std::lock_guard lock(s.Lock);
      if (s.Current == data) {
        unset = std::exchange(s.Current, nullptr);
        s.Formats.clear();
        s.Setting = false;
      }
    }
    if (unset) unset->Release();
  } else {
    EmptyClipboard();
    std::vector<UINT> numbers;
    for (const FORMATETC& f : formats) {
      SetClipboardData(f.cfFormat, nullptr);
      numbers.push_back(f.cfFormat);
    }
    CloseClipboard();
    const DWORD sequence = GetClipboardSequenceNumber();
    {
      std::lock_guard lock(s.Lock);
      if (s.Current == data) {
        s.Sequence = sequence;
        s.Setting = false;
      }
    }
    // Other programs see the same content, in their types.
    if (data) OfferOnDemand(numbers, sequence);
    else desktop::OfferClipboard({});
  }
  if (old) old->Release();
  return hr;
}

HRESULT OleGetClipboard(IDataObject** data) {
  ConnectDesktopClipboard();
  if (!data) return E_INVALIDARG;
  *data = nullptr;
  OleClipboardState& s = OleClip();
  IDataObject* stale = nullptr;
  {
    std::lock_guard lock(s.Lock);
    stale = TakeStaleCurrent(s, false);
    if (s.Current) {
      s.Current->AddRef();
      *data = s.Current;
    }
  }
  if (stale) stale->Release();
  if (!*data) *data = new ClipboardView;
  return S_OK;
}

HRESULT OleFlushClipboard() {
  ConnectDesktopClipboard();
  OleClipboardState& s = OleClip();
  HWND owner = nullptr;
  IDataObject* stale = nullptr;
  {
    std::lock_guard lock(s.Lock);
    stale = TakeStaleCurrent(s, false);
    if (s.Current) owner = s.Owner;
  }
  if (stale) stale->Release();
  // What no one has read yet is rendered while the object still lives; while another
  // thread holds the clipboard open the object stays (a window gone renders nothing).
  if (owner && IsWindow(owner) && !SendMessageA(owner, WM_RENDERALLFORMATS, 0, 0)) return CLIPBRD_E_CANT_OPEN;
  ReleaseRenderedCurrent();
  return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* data) {
  ConnectDesktopClipboard();
  OleClipboardState& s = OleClip();
  IDataObject* stale = nullptr;
  bool current;
  {
    std::lock_guard lock(s.Lock);
    stale = TakeStaleCurrent(s, false);
    current = data && s.Current == data;
  }
  if (stale) stale->Release();
  return current ? S_OK : S_FALSE;
}
