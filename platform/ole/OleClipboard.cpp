#include "platform/ole/OleClipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <set>
#include <vector>

#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/WinUser.h"
#include "platform/ole/DesktopFormats.h"

namespace {

struct OleClipboardState {
  std::mutex Lock;
  IDataObject* Current = nullptr;  // one reference held
  DWORD Sequence = 0;              // the clipboard's sequence number when it was set
};

OleClipboardState& OleClip() {
  static auto* s = new OleClipboardState;
  return *s;
}

// Lets go of the object set last when the clipboard no longer holds its data. The
// caller releases what is returned, outside the lock.
IDataObject* TakeStaleCurrent(OleClipboardState& s, bool always) {
  if (!s.Current) return nullptr;
  if (!always && GetClipboardSequenceNumber() == s.Sequence) return nullptr;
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
  OpenedClipboard() : Ok(OpenClipboard(nullptr) != FALSE) {}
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

}  // namespace

void ConnectDesktopClipboard() {
  static std::once_flag once;
  std::call_once(once, [] {
    desktop::SetClipboardImporter([] {
      return FormatsFromDesktop(desktop::ClipboardTypes(),
                                [](const std::string& t) { return desktop::ClipboardData(t); });
    });
  });
}

HRESULT OleSetClipboard(IDataObject* data) {
  ConnectDesktopClipboard();
  OleClipboardState& s = OleClip();
  // Render before taking the lock: the object's GetData may run any code.
  std::vector<std::pair<UINT, HGLOBAL>> blocks;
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
      STGMEDIUM m;
      if (FAILED(data->GetData(&f, &m))) continue;  // a format it cannot render now is left out
      if (HGLOBAL b = BlockFromMedium(m)) blocks.emplace_back(f.cfFormat, b);
      ReleaseStgMedium(&m);
    }
    en->Release();
  }
  IDataObject* old = nullptr;
  {
    std::lock_guard lock(s.Lock);
    old = std::exchange(s.Current, nullptr);
  }
  // The clipboard calls stay outside the lock: they may let the window system run.
  HRESULT hr = S_OK;
  if (!OpenClipboard(nullptr)) {
    hr = CLIPBRD_E_CANT_OPEN;
  } else {
    EmptyClipboard();
    std::map<UINT, std::string> bytes;
    for (auto& [f, b] : blocks) {
      bytes[f].assign(static_cast<const char*>(GlobalLock(b)), GlobalSize(b));
      GlobalUnlock(b);
      SetClipboardData(f, b);
      b = nullptr;
    }
    CloseClipboard();
    // Other programs see the same content, in their types.
    desktop::OfferClipboard(DesktopOfferOf(bytes));
    if (data) {
      DWORD sequence = GetClipboardSequenceNumber();
      data->AddRef();
      IDataObject* raced = nullptr;  // set by another thread meanwhile
      {
        std::lock_guard lock(s.Lock);
        raced = std::exchange(s.Current, data);
        s.Sequence = sequence;
      }
      if (raced) raced->Release();
    }
  }
  for (auto& [f, b] : blocks)
    if (b) GlobalFree(b);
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
  IDataObject* old = nullptr;
  {
    std::lock_guard lock(s.Lock);
    old = TakeStaleCurrent(s, true);
  }
  if (old) old->Release();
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
