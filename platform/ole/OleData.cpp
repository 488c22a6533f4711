// Storage media, the standard format enumerator, data-advise holders and a data object over global-
// memory blocks.
#include "platform/ole/OleData.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A cursor over its own copy of the descriptors. Index is the next one to hand out and stays
// between 0 and Formats.size(), so that size marks the end.
class StdFormatEnumerator final : public ComObject<IEnumFORMATETC> {
public:
  StdFormatEnumerator(std::vector<FORMATETC> formats, size_t index) : Formats(std::move(formats)), Index(index) {}

  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    // Without a fetched counter the caller could not tell how many entries came, so null is
    // accepted just for a request of one, where S_OK or S_FALSE says it.
    if (!out || (!fetched && count != 1)) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && Index < Formats.size()) out[n++] = Formats[Index++];
    if (fetched) *fetched = n;
    // Running short is not an error: asking for 5 with 3 left fills three entries, sets fetched to
    // 3 and returns S_FALSE. The next call then gives 0 and S_FALSE.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    if (Index + count > Formats.size()) return S_FALSE;
    Index += count;
    return S_OK;
  }
  HRESULT Reset() override {
    Index = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC** copy) override {
    if (!copy) return E_INVALIDARG;
    *copy = new StdFormatEnumerator(Formats, Index);
    return S_OK;
  }

private:
  std::vector<FORMATETC> Formats;
  size_t Index;
};

// Works like StdFormatEnumerator, but its entries carry sink pointers, so the enumerator holds one
// reference to each sink for its whole life.
class StatDataEnumerator final : public ComObject<IEnumSTATDATA> {
public:
  StatDataEnumerator(std::vector<STATDATA> entries, size_t index) : Entries(std::move(entries)), Index(index) {
    // Copying the vector copies bare pointers. Taking the references here covers both EnumAdvise
    // and Clone, which pass entries whose references belong to someone else; the destructor gives
    // them back.
    for (auto& e : Entries) e.pAdvSink->AddRef();
  }
  ~StatDataEnumerator() override {
    for (auto& e : Entries) e.pAdvSink->Release();
  }
  HRESULT Next(ULONG count, STATDATA* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!out || (!fetched && count != 1)) return E_INVALIDARG;
    ULONG n = 0;
    while (n < count && Index < Entries.size()) {
      out[n] = Entries[Index++];
      // The caller gets a reference of its own, apart from the enumerator's, and so may keep the
      // sink after the enumerator is gone.
      out[n++].pAdvSink->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    if (Index + count > Entries.size()) return S_FALSE;
    Index += count;
    return S_OK;
  }
  HRESULT Reset() override {
    Index = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumSTATDATA** copy) override {
    if (!copy) return E_INVALIDARG;
    *copy = new StatDataEnumerator(Entries, Index);
    return S_OK;
  }

private:
  std::vector<STATDATA> Entries;
  size_t Index;
};

// Each record in Entries owns one reference to its sink, taken in Advise and given back in
// Unadvise or in the destructor.
class DataAdviseHolder final : public ComObject<IDataAdviseHolder> {
public:
  ~DataAdviseHolder() override {
    for (auto& e : Entries) e.pAdvSink->Release();
  }
  HRESULT Advise(IDataObject* data, FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override {
    if (connection) *connection = 0;
    if (!format || !sink) return E_INVALIDARG;
    STATDATA e;
    e.formatetc = *format;
    e.advf = flags;
    e.pAdvSink = sink;
    // The counter is not lowered by Unadvise, so an old number does not match a newer entry: after
    // connections 1 and 2, dropping 2 still makes the next one 3.
    e.dwConnection = NextConnection++;
    sink->AddRef();
    Entries.push_back(e);
    if (connection) *connection = e.dwConnection;
    if (flags & ADVF_PRIMEFIRST) Notify(data, Entries.back());
    // The priming call was the one notification this sink asked for, so its entry goes at once.
    // The connection number handed back is then already unknown to Unadvise.
    if ((flags & ADVF_PRIMEFIRST) && (flags & ADVF_ONLYONCE)) Unadvise(e.dwConnection);
    return S_OK;
  }
  HRESULT Unadvise(DWORD connection) override {
    for (auto it = Entries.begin(); it != Entries.end(); ++it)
      if (it->dwConnection == connection) {
        // The pointer is saved and the entry erased before Release, because Release may destroy
        // the sink and run its code. A call back into the holder then finds the list already
        // without this entry, and the iterator is no longer in use.
        IAdviseSink* sink = it->pAdvSink;
        Entries.erase(it);
        sink->Release();
        return S_OK;
      }
    return OLE_E_NOCONNECTION;
  }
  HRESULT EnumAdvise(IEnumSTATDATA** advise) override {
    if (!advise) return E_INVALIDARG;
    *advise = new StatDataEnumerator(Entries, 0);
    return S_OK;
  }
  HRESULT SendOnDataChange(IDataObject* data, DWORD, DWORD) override {
    // Sinks may unadvise while they hear; work on a copy that holds its own references.
    std::vector<STATDATA> now = Entries;
    for (auto& e : now) e.pAdvSink->AddRef();
    // The pass covers the connections as they stood at its start: a sink added meanwhile waits for
    // the next change, and one removed meanwhile is still told.
    for (auto& e : now) {
      Notify(data, e);
      // The sink may have dropped this connection itself while it was told. Unadvise then returns
      // OLE_E_NOCONNECTION, which is ignored here.
      if (e.advf & ADVF_ONLYONCE) Unadvise(e.dwConnection);
    }
    for (auto& e : now) e.pAdvSink->Release();
    return S_OK;
  }

private:
  static void Notify(IDataObject* data, STATDATA& e) {
    STGMEDIUM medium;
    // The data object and the sink get a pointer to this local copy, so neither can change the
    // format stored with the connection.
    FORMATETC format = e.formatetc;
    // The sink is told in either case. With ADVF_NODATA, with no data object, or when GetData
    // fails, it gets an empty medium (TYMED_NULL) and has to fetch the data itself.
    if (!(e.advf & ADVF_NODATA) && data && SUCCEEDED(data->GetData(&format, &medium))) {
      e.pAdvSink->OnDataChange(&format, &medium);
      ReleaseStgMedium(&medium);
    } else {
      STGMEDIUM none;
      e.pAdvSink->OnDataChange(&format, &none);
    }
  }
  std::vector<STATDATA> Entries;
  DWORD NextConnection = 1;
};

// Copies of fixed blocks in global memory, one per format.
class BlockDataObject final : public ComObject<IDataObject> {
public:
  explicit BlockDataObject(std::map<UINT, std::string> data) : Data(std::move(data)) {}
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (!f || !m) return E_INVALIDARG;
    // This check also guarantees that the key exists, so the indexing below cannot add an empty
    // entry for a format that was not offered.
    HRESULT hr = QueryGetData(f);
    if (hr != S_OK) return hr;
    const std::string& bytes = Data[f->cfFormat];
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!h) return E_OUTOFMEMORY;
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    *m = STGMEDIUM{};
    m->tymed = TYMED_HGLOBAL;
    // pUnkForRelease stays null, so ReleaseStgMedium frees the block itself. The block is a copy,
    // and a later SetData does not affect it.
    m->hGlobal = h;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    if (!f) return E_INVALIDARG;
    // The tests run from format to aspect to index to medium, and the first mismatch picks the
    // error code.
    if (!Data.count(f->cfFormat)) return DV_E_FORMATETC;
    if (f->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (f->lindex != -1) return DV_E_LINDEX;
    // The field is a mask of media the asker accepts. Asking for TYMED_HGLOBAL | TYMED_ISTREAM
    // gives 5, and 5 & 1 is not zero, so the answer is S_OK.
    return f->tymed & TYMED_HGLOBAL ? S_OK : DV_E_TYMED;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  // A drop target's answer ("Performed DropEffect", say): the bytes of a global block
  // become the format's block.
  HRESULT SetData(FORMATETC* f, STGMEDIUM* m, BOOL release) override {
    if (!f || !m) return E_INVALIDARG;
    // On this and the other error return the medium is left alone even when release is set, so the
    // caller still has to free it.
    if (m->tymed != TYMED_HGLOBAL || !m->hGlobal) return DV_E_TYMED;
    const SIZE_T size = GlobalSize(m->hGlobal);
    const void* p = GlobalLock(m->hGlobal);
    // Adds the format or replaces its bytes. A block of size zero, or one that cannot be locked,
    // stores an empty string, and the format still counts as offered.
    Data[f->cfFormat] = p && size ? std::string(static_cast<const char*>(p), size) : std::string();
    GlobalUnlock(m->hGlobal);
    // Must come after the bytes are copied out, since it may free the block that p points into.
    if (release) ReleaseStgMedium(m);
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) override {
    if (!e) return E_INVALIDARG;
    *e = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> list;
    for (const auto& [cf, bytes] : Data) {
      // The defaults (content aspect, index -1, global memory) are just what QueryGetData accepts,
      // so a listed descriptor can be passed straight to GetData. The map yields the formats in
      // ascending number.
      FORMATETC f;
      f.cfFormat = static_cast<CLIPFORMAT>(cf);
      list.push_back(f);
    }
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(list.size()), list.data(), e);
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
  std::map<UINT, std::string> Data;
};

}  // namespace

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  // The release object takes precedence over tymed: with one set, the handle or pointer in the
  // union is not freed here. The medium is blanked before Release, so it no longer points at data
  // the owner may drop.
  if (IUnknown* owner = medium->pUnkForRelease) {
    // The sender keeps the data; the medium only held its object alive.
    *medium = STGMEDIUM{};
    owner->Release();
    return;
  }
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      if (medium->hGlobal) GlobalFree(medium->hGlobal);
      break;
    case TYMED_FILE: CoTaskMemFree(medium->lpszFileName); break;
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (medium->pstg) medium->pstg->Release();
      break;
    case TYMED_GDI:
      if (medium->hBitmap) DeleteObject(medium->hBitmap);
      break;
    default: break;
  }
  *medium = STGMEDIUM{};
}

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** holder) {
  if (!holder) return E_INVALIDARG;
  *holder = new DataAdviseHolder;
  return S_OK;
}

HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** enumerator) {
  if (!enumerator || (count && !formats)) return E_INVALIDARG;
  *enumerator = new StdFormatEnumerator(std::vector<FORMATETC>(formats, formats + count), 0);
  return S_OK;
}

HRESULT CopyStgMedium(const STGMEDIUM* from, STGMEDIUM* to) {
  if (!from || !to) return E_INVALIDARG;
  // The copy is built in a local and stored in the target on success, so a failed call leaves the
  // target as it was.
  STGMEDIUM out;
  out.tymed = from->tymed;
  switch (from->tymed) {
    case TYMED_NULL: break;
    case TYMED_HGLOBAL: {
      SIZE_T n = GlobalSize(from->hGlobal);
      // A size of 0 can mean an empty block or a bad handle. The flags tell them apart, so an
      // empty block is still copied.
      if (!from->hGlobal || (n == 0 && GlobalFlags(from->hGlobal) == GMEM_INVALID_HANDLE)) return E_INVALIDARG;
      out.hGlobal = GlobalAlloc(GMEM_MOVEABLE, n);
      if (!out.hGlobal) return E_OUTOFMEMORY;
      if (n) {
        const void* src = GlobalLock(from->hGlobal);
        std::memcpy(GlobalLock(out.hGlobal), src, n);
        GlobalUnlock(out.hGlobal);
        GlobalUnlock(from->hGlobal);
      }
      break;
    }
    case TYMED_FILE: {
      if (!from->lpszFileName) return E_INVALIDARG;
      // The count includes the terminating zero: a name of 5 characters gives n = 6, or 12 bytes.
      size_t n = std::char_traits<char16_t>::length(from->lpszFileName) + 1;
      out.lpszFileName = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(char16_t)));
      if (!out.lpszFileName) return E_OUTOFMEMORY;
      std::memcpy(out.lpszFileName, from->lpszFileName, n * sizeof(char16_t));
      break;
    }
    case TYMED_ISTREAM:
      out.pstm = from->pstm;
      // The copy shares the stream and needs its own reference, because ReleaseStgMedium will
      // release one for each medium.
      if (out.pstm) out.pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      out.pstg = from->pstg;
      if (out.pstg) out.pstg->AddRef();
      break;
    default: return DV_E_TYMED;
  }
  *to = out;
  return S_OK;
}

IDataObject* CreateBlockDataObject(std::map<UINT, std::string> Blocks) {
  return new BlockDataObject(std::move(Blocks));
}
