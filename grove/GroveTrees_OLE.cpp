// The trees' COM objects: the format enumerator, the data object and the drag manager,
// with the set of live trees a "Grove Tree Reference" is checked against.
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "grove/GroveTrees.h"
#include "platform/core/Threads.h"

namespace {

// A function-local static is built on first use, so the lock is ready even for a tree created
// while other globals are still being initialised.
std::mutex& LiveTreeLock() {
  static std::mutex lock;
  return lock;
}
// The set is allocated once and not deleted, so a tree destroyed late in program shutdown can
// still take its address out. LiveTreeLock must be held while the set is touched, as both
// functions below do.
std::unordered_set<const void*>& LiveTrees() {
  static auto* trees = new std::unordered_set<const void*>;
  return *trees;
}

// Same format number, target device, aspect and index, and a common medium.
bool EqualFormatEtc(const FORMATETC& A, const FORMATETC& B) {
  // Media are bit flags and one shared bit is enough: a request for TYMED_HGLOBAL | TYMED_ISTREAM
  // matches an entry that offers TYMED_HGLOBAL alone. The target device is compared by address,
  // not by content.
  return A.cfFormat == B.cfFormat && A.ptd == B.ptd && A.dwAspect == B.dwAspect && A.lindex == B.lindex &&
      (A.tymed & B.tymed) != 0;
}

// COM gives one IUnknown address per object whichever interface is asked, so comparing two results
// tells whether two interface pointers belong to the same object. A null object or a failed query
// gives null.
IUnknown* CanonicalUnknown(IUnknown* Object) {
  if (!Object) return nullptr;
  IUnknown* unknown = nullptr;
  if (FAILED(Object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return nullptr;
  unknown->Release();  // only compared
  return unknown;
}

}  // namespace

// Records or removes one address. The set holds an address once, so adding it twice or erasing an
// absent one changes nothing.
void NoteGroveTreeAlive(const void* Tree, bool Alive) {
  std::lock_guard lock(LiveTreeLock());
  if (Alive) LiveTrees().insert(Tree);
  else LiveTrees().erase(Tree);
}

// Looks the address up without dereferencing it, so it can be asked about a pointer read from
// transferred data. The answer holds for the moment of the lookup, because the lock is released on
// return.
bool IsLiveGroveTree(const void* Tree) {
  std::lock_guard lock(LiveTreeLock());
  return LiveTrees().count(Tree) != 0;
}

// ---------------------------------------------------------------------------------
// TEnumFormatEtc

GroveTrees::TEnumFormatEtc::TEnumFormatEtc(TBaseGroveTree* Tree, TFormatEtcArray AFormatEtcArray, std::size_t Index)
    : FTree(Tree), FFormatEtcArray(std::move(AFormatEtcArray)), FCurrentIndex(Index) {}

// Copies from FCurrentIndex onward, so successive calls go on where the last one stopped. With
// three formats and the index at 1, a request for 5 copies two and leaves the index at 3. Fetched
// may be null.
HRESULT GroveTrees::TEnumFormatEtc::Next(ULONG Count, FORMATETC* Formats, ULONG* Fetched) {
  ULONG copied = 0;
  while (copied < Count && FCurrentIndex < FFormatEtcArray.size()) Formats[copied++] = FFormatEtcArray[FCurrentIndex++];
  if (Fetched) *Fetched = copied;
  return copied > 0 ? S_OK : S_FALSE;
}

HRESULT GroveTrees::TEnumFormatEtc::Skip(ULONG Count) {
  if (FCurrentIndex + Count >= FFormatEtcArray.size()) return S_FALSE;
  FCurrentIndex += Count;
  return S_OK;
}

HRESULT GroveTrees::TEnumFormatEtc::Reset() {
  FCurrentIndex = 0;
  return S_OK;
}

// The clone gets its own format array and the present position, so the two enumerators then
// advance independently.
HRESULT GroveTrees::TEnumFormatEtc::Clone(IEnumFORMATETC** Copy) {
  if (!Copy) return E_FAIL;
  *Copy = new (std::nothrow) GroveTrees::TEnumFormatEtc(FTree, FFormatEtcArray, FCurrentIndex);
  return *Copy ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------------
// TGVDataObject

TGVDataObject::TGVDataObject(TBaseGroveTree* AOwner, bool ForClipboard) : FOwner(AOwner), FForClipboard(ForClipboard) {
  // The tree's formats are collected once, here; later additions come through SetData. An object
  // without an owner starts with an empty list and can deliver just what SetData stores in it.
  if (FOwner) {
    FFormatEtcArray = FOwner->CollectClipboardFormats();
    FOwner->RegisterDataObject(this);
  }
}

TGVDataObject::~TGVDataObject() {
  if (FOwner) {
    // The clipboard let go of the cut or copy: the marks go (unless the tree flushes its
    // own data on its way out).
    if (FForClipboard && !FOwner->ClipboardFlushing()) FOwner->ClearCutOrCopyFlags();
    // Comes after the marks are cleared and pairs with RegisterDataObject in the constructor, so
    // the tree does not keep a pointer to a destroyed object.
    FOwner->UnregisterDataObject(this);
  }
  // The stored media belong to this object, so they are released even when there is no owner. An
  // entry that is still zeroed has nothing to release.
  for (TInternalStgMedium& stored : FInternalStgMediumArray) ReleaseStgMedium(&stored.Medium);
}

// The holder is created on the first subscription and then keeps the connections for DUnadvise,
// EnumDAdvise and the notice sent by SetData. Until it exists, those calls manage without it.
HRESULT TGVDataObject::DAdvise(FORMATETC* FormatEtc, DWORD advf, IAdviseSink* AdvSink, DWORD* Connection) {
  if (!FAdviseHolder) {
    HRESULT result = CreateDataAdviseHolder(FAdviseHolder.Put());
    if (FAILED(result)) return result;
  }
  return FAdviseHolder->Advise(this, FormatEtc, advf, AdvSink, Connection);
}

HRESULT TGVDataObject::DUnadvise(DWORD Connection) {
  if (!FAdviseHolder) return E_NOTIMPL;
  return FAdviseHolder->Unadvise(Connection);
}

HRESULT TGVDataObject::EnumDAdvise(IEnumSTATDATA** EnumAdvise) {
  if (!FAdviseHolder) return OLE_E_ADVISENOTSUPPORTED;
  return FAdviseHolder->EnumAdvise(EnumAdvise);
}

// Lists the tree's own formats plus those added by SetData. The enumerator works on its own copy,
// so a format added later does not appear in an enumerator already handed out.
HRESULT TGVDataObject::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** EnumFormatEtc) {
  if (!EnumFormatEtc) return E_INVALIDARG;
  *EnumFormatEtc = nullptr;
  if (Direction != DATADIR_GET) return OLE_S_USEREG;
  *EnumFormatEtc = new (std::nothrow) GroveTrees::TEnumFormatEtc(FOwner, FFormatEtcArray);
  return *EnumFormatEtc ? S_OK : OLE_S_USEREG;
}

// Reports the given description as canonical without touching either pointer, so a caller must not
// count on the output structure being filled.
HRESULT TGVDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return DATA_S_SAMEFORMATETC; }

HRESULT TGVDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

// Tells why a request is refused. Each listed entry with the same format number overwrites the
// result with its first mismatch, tested in the order medium, aspect, index; a full match ends the
// search. If several entries mismatch, the last one decides the error code.
HRESULT TGVDataObject::QueryGetData(FORMATETC* FormatEtc) {
  HRESULT result = DV_E_FORMATETC;
  for (const FORMATETC& listed : FFormatEtcArray) {
    if (listed.cfFormat != FormatEtc->cfFormat) continue;
    if (!(listed.tymed & FormatEtc->tymed)) result = DV_E_TYMED;
    else if (listed.dwAspect != FormatEtc->dwAspect) result = DV_E_DVASPECT;
    else if (listed.lindex != FormatEtc->lindex) result = DV_E_LINDEX;
    else return S_OK;
  }
  return result;
}

HRESULT TGVDataObject::GetData(FORMATETC* FormatEtcIn, STGMEDIUM* Medium) {
  try {
    *Medium = STGMEDIUM{};
    // Handled before the format list is consulted: this format names the live tree and needs no
    // rendering.
    if (FormatEtcIn->cfFormat == CF_GROVETREE_REF) {
      // The process and the tree: a drop target of this process may move the nodes
      // instead of copying them. Never offered once the tree is going.
      if (!FOwner || FOwner->ClipboardFlushing()) return E_FAIL;
      // A reader must expect this layout: the process id as a DWORD at offset 0, then the tree's
      // address directly behind it without padding, 4 + 8 = 12 bytes in a 64-bit process. The
      // address can therefore lie unaligned, which is why memcpy is used on both values.
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(DWORD) + sizeof(void*));
      if (!block) return E_OUTOFMEMORY;
      auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
      const DWORD process = GetCurrentProcessId();
      const void* tree = FOwner;
      std::memcpy(bytes, &process, sizeof process);
      std::memcpy(bytes + sizeof process, &tree, sizeof tree);
      GlobalUnlock(block);
      // pUnkForRelease stays null from the reset above, so the block passes to the receiver, whose
      // ReleaseStgMedium frees it.
      Medium->tymed = TYMED_HGLOBAL;
      Medium->hGlobal = block;
      return S_OK;
    }
    HRESULT result = QueryGetData(FormatEtcIn);
    if (FAILED(result)) return result;
    // QueryGetData does not compare the target device but FindFormatEtc does, so a request can
    // pass the first test and still find no entry here.
    const int index = FindFormatEtc(*FormatEtcIn);
    if (index < 0) return DV_E_FORMATETC;
    // A medium stored through SetData takes precedence over rendering by the tree. It needs no
    // owner, so it can still be delivered when FOwner is null.
    if (TInternalStgMedium* stored = FindInternalStgMedium(FFormatEtcArray[static_cast<std::size_t>(index)].cfFormat))
      return StgMediumIncRef(stored->Medium, *Medium, false, this);
    if (!FOwner) return E_FAIL;
    return FOwner->RenderOLEData(*FormatEtcIn, *Medium, FForClipboard);
  } catch (...) {
    // The reader may be another program: nothing may cross the COM call, so a rendering
    // that raised answers as one that could not render.
    *Medium = STGMEDIUM{};
    return E_FAIL;
  }
}

// Stores a medium under its format and lists the format if it is new. With DoRelease set, this
// object takes over the caller's medium as it stands; otherwise a duplicate is stored and the
// caller keeps its own.
HRESULT TGVDataObject::SetData(FORMATETC* FormatEtc, STGMEDIUM* Medium, BOOL DoRelease) {
  if (!FormatEtc || !Medium) return E_INVALIDARG;
  int index = FindFormatEtc(*FormatEtc);
  TInternalStgMedium* stored = nullptr;
  if (index < 0) {
    FFormatEtcArray.push_back(*FormatEtc);
    FInternalStgMediumArray.push_back(TInternalStgMedium{FormatEtc->cfFormat, STGMEDIUM{}});
    // Taken after push_back, because growing the array may move its elements and leave an earlier
    // pointer dangling.
    stored = &FInternalStgMediumArray.back();
  } else {
    stored = FindInternalStgMedium(FormatEtc->cfFormat);
    // A listed format the tree renders itself gets its stored medium now.
    if (!stored) {
      FInternalStgMediumArray.push_back(TInternalStgMedium{FormatEtc->cfFormat, STGMEDIUM{}});
      stored = &FInternalStgMediumArray.back();
    }
    // The previous content goes before it is overwritten, or its handle would leak. On a newly
    // added, zeroed entry this does nothing.
    ReleaseStgMedium(&stored->Medium);
  }
  HRESULT result = S_OK;
  if (DoRelease) {
    stored->Medium = *Medium;
  } else {
    result = StgMediumIncRef(*Medium, stored->Medium, true, this);
    // A copy released through this object would keep it alive forever.
    if (SUCCEEDED(result) && stored->Medium.pUnkForRelease &&
        CanonicalUnknown(stored->Medium.pUnkForRelease) == CanonicalUnknown(static_cast<IDataObject*>(this))) {
      stored->Medium.pUnkForRelease->Release();
      stored->Medium.pUnkForRelease = nullptr;
    }
  }
  // Sent after the new medium is in place, so a subscriber that is given the data gets the new
  // content.
  if (FAdviseHolder) FAdviseHolder->SendOnDataChange(this, 0, 0);
  return result;
}

// Starts from a bitwise copy of the structure. Going out (CopyInMedium false), memory blocks and
// GDI handles are shared and DataObject becomes the release object. Coming in (true), a memory
// block is copied and GDI handles are refused with DV_E_TYMED. File names are duplicated and
// streams and storages counted in both directions.
HRESULT TGVDataObject::StgMediumIncRef(const STGMEDIUM& InStg, STGMEDIUM& OutStg, bool CopyInMedium,
                                       IDataObject* DataObject) {
  OutStg = InStg;
  HRESULT result = S_OK;
  switch (InStg.tymed) {
    case TYMED_HGLOBAL:
      if (CopyInMedium) {
        const SIZE_T size = GlobalSize(InStg.hGlobal);
        OutStg.hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        if (!OutStg.hGlobal) {
          result = E_OUTOFMEMORY;
          break;
        }
        void* from = GlobalLock(InStg.hGlobal);
        void* to = GlobalLock(OutStg.hGlobal);
        if (from && to && size) std::memcpy(to, from, size);
        GlobalUnlock(InStg.hGlobal);
        GlobalUnlock(OutStg.hGlobal);
      } else {
        // The receiver's release lets go of this object, which keeps owning the block.
        OutStg.pUnkForRelease = DataObject;
      }
      break;
    case TYMED_FILE:
      if (InStg.lpszFileName) {
        std::size_t length = 0;
        while (InStg.lpszFileName[length]) ++length;
        // COM's allocator is used because ReleaseStgMedium frees the name with it. The length + 1
        // makes room for the terminating zero.
        auto* name = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(InStg.lpszFileName[0])));
        if (!name) {
          result = E_OUTOFMEMORY;
          break;
        }
        std::memcpy(name, InStg.lpszFileName, (length + 1) * sizeof(InStg.lpszFileName[0]));
        OutStg.lpszFileName = name;
      }
      break;
    case TYMED_ISTREAM:
      // Both media refer to the same stream, seek position included; the added reference balances
      // the one dropped when the duplicate is released.
      if (OutStg.pstm) OutStg.pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      if (OutStg.pstg) OutStg.pstg->AddRef();
      break;
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      if (CopyInMedium) result = DV_E_TYMED;
      else OutStg.pUnkForRelease = DataObject;
      break;
    default: result = DV_E_TYMED;
  }
  if (FAILED(result)) {
    // The bitwise copy may still hold InStg's handles. Wiping it keeps the receiver from releasing
    // what it does not own.
    OutStg = STGMEDIUM{};
    return result;
  }
  // Counts the release object on the success path alone, whether it was set above or came over
  // from InStg in the bitwise copy.
  if (OutStg.pUnkForRelease) OutStg.pUnkForRelease->AddRef();
  return S_OK;
}

int TGVDataObject::FindFormatEtc(const FORMATETC& TestFormatEtc) const {
  for (std::size_t i = 0; i < FFormatEtcArray.size(); ++i)
    if (EqualFormatEtc(TestFormatEtc, FFormatEtcArray[i])) return static_cast<int>(i);
  return -1;
}

// The result points into the array and goes stale once SetData adds another entry.
TGVDataObject::TInternalStgMedium* TGVDataObject::FindInternalStgMedium(CLIPFORMAT Format) {
  for (TInternalStgMedium& stored : FInternalStgMediumArray)
    if (stored.Format == Format) return &stored;
  return nullptr;
}

// ---------------------------------------------------------------------------------
// TGVDragManager

TGVDragManager::TGVDragManager(TBaseGroveTree* AOwner) : FOwner(AOwner) {
  // The system's drag-image service, where there is one.
  IUnknown* helper = nullptr;
  // A failure here is not an error: FDropTargetHelper then stays empty and the manager works
  // without it.
  if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&helper))))
    FDropTargetHelper = ComPtr<IUnknown>::Adopt(helper);
}

TGVDragManager::~TGVDragManager() = default;

void TGVDragManager::EndHelperDrag() {
  // Without the system's service there is nothing to tell.
}

// During a drag over the tree this is the object given to DragEnter. Otherwise each call makes one
// and does not keep it: the owner's DoCreateDataObject is asked first, and a TGVDataObject marked
// as not for the clipboard is the fallback. Without an owner the result is empty.
ComPtr<IDataObject> TGVDragManager::CurrentDataObject() {
  if (FDragDataObject) return FDragDataObject;
  if (!FOwner) return {};
  ComPtr<IDataObject> result = FOwner->DoCreateDataObject();
  if (!result) result = ComPtr<IDataObject>::Adopt(new TGVDataObject(FOwner, false));
  return result;
}

HRESULT TGVDragManager::DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  // The drag's object is kept before the owner is called, so CurrentDataObject already answers
  // with it during OLEDragEnter.
  FDragDataObject = ComPtr<IDataObject>(DataObject);
  FIsDropTarget = true;
  BOOL full = FALSE;
  SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
  FFullDragging = full != FALSE;
  // A null window lifts a window-update lock, so that the tree can repaint while just an outline
  // is being dragged.
  if (!FFullDragging) LockWindowUpdate(nullptr);
  if (!FOwner) return E_UNEXPECTED;
  // Remembered for DragOver, which OLE calls without a data object.
  FDragSource = TBaseGroveTree::GetTreeFromDataObject(DataObject);
  return FOwner->OLEDragEnter(DataObject, KeyState, POINT{Pt.x, Pt.y}, *Effect);
}

HRESULT TGVDragManager::DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!FOwner) return E_UNEXPECTED;
  return FOwner->OLEDragOver(FDragSource, KeyState, dsDragMove, POINT{Pt.x, Pt.y}, *Effect);
}

HRESULT TGVDragManager::DragLeave() {
  // The owner hears of it first, while the drag's source and data object are still set.
  if (FOwner) FOwner->OLEDragLeave();
  FIsDropTarget = false;
  FDragSource = nullptr;
  FDragDataObject.Reset();
  return S_OK;
}

HRESULT TGVDragManager::Drop(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  // The data object stays referenced until OLEDragDrop has returned, and is let go whatever the
  // result.
  HRESULT result = FOwner ? FOwner->OLEDragDrop(DataObject, KeyState, POINT{Pt.x, Pt.y}, *Effect) : E_UNEXPECTED;
  FIsDropTarget = false;
  FDragDataObject.Reset();
  return result;
}

HRESULT TGVDragManager::GiveFeedback(DWORD) { return DRAGDROP_S_USEDEFAULTCURSORS; }

HRESULT TGVDragManager::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) {
  // Either mouse button may carry the drag, so holding both at once cancels it, as Escape does.
  // This is tested before the release of the buttons, so Escape wins over a drop in the same call.
  if (EscapePressed || ((KeyState & MK_LBUTTON) && (KeyState & MK_RBUTTON))) return DRAGDROP_S_CANCEL;
  if (!(KeyState & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
  return S_OK;
}

// ---------------------------------------------------------------------------------
// TOLEMemoryStream

std::int64_t TOLEMemoryStream::Read(void* Buffer, std::int64_t Count) {
  // A read at or past the end gives 0, and one that reaches over the end is cut short: with 100
  // bytes and the position at 90, a request for 20 returns 10.
  if (Count <= 0 || FPosition >= FSize) return 0;
  const std::int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TOLEMemoryStream::Write(const void*, std::int64_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}

std::int64_t TOLEMemoryStream::Seek(std::int64_t Offset, int Origin) {
  // An origin that is neither the beginning nor the current position counts from the end.
  std::int64_t base = Origin == soFromBeginning ? 0 : Origin == soFromCurrent ? FPosition : FSize;
  // A target before the start is pulled up to 0. One past the end is kept as it is, and Read then
  // returns 0.
  FPosition = std::max<std::int64_t>(0, base + Offset);
  return FPosition;
}
