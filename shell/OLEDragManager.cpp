// TOLEDragManager: starting drags from its control's mouse, the drop-target side with auto-scroll,
// and the data the clipboard modules render.
#include "shell/OLEDragManager.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/WinUser.h"

namespace OLEDragManager {

using ClipboardObjects::ClipboardModuleList;
using ClipboardObjects::TFormatCollectionItem;

// --- conversions ---------------------------------------------------------------------

TDragKeyStates KeyStateToDragKeyStates(DWORD KeyState) {
  // Example: KeyState 9 (MK_CONTROL 8 with MK_LBUTTON 1) gives 1 + 16 + 8 = 25. Bit 8 is a
  // summary: it is set with at least one of the three mouse buttons, next to that button's own
  // bit.
  TDragKeyStates S = 0;
  if (KeyState & MK_CONTROL) S |= 1;
  if (KeyState & MK_SHIFT) S |= 2;
  if (KeyState & MK_ALT) S |= 4;
  if (KeyState & MK_LBUTTON) S |= 16;
  if (KeyState & MK_MBUTTON) S |= 32;
  if (KeyState & MK_RBUTTON) S |= 64;
  if (KeyState & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) S |= 8;
  return S;
}

// Copy, move and link keep their values 1, 2 and 4. The scroll flag is the top bit of the DWORD,
// so it is moved down to 8 to fit the small set; InternalToDropEffect moves it back. Other bits
// are dropped.
TInternalEffects DropEffectToInternal(DWORD Effect) {
  return static_cast<TInternalEffects>((Effect & 7) | ((Effect & DROPEFFECT_SCROLL) ? 8 : 0));
}

DWORD InternalToDropEffect(TInternalEffects Effects) {
  return (Effects & 7u) | ((Effects & 8) ? DROPEFFECT_SCROLL : 0);
}

TDropEffects DropEffectToDropEffects(DWORD Effect) {
  TDropEffects E;
  if (Effect & DROPEFFECT_COPY) E.Include(dpeCopy);
  if (Effect & DROPEFFECT_MOVE) E.Include(dpeMove);
  if (Effect & DROPEFFECT_LINK) E.Include(dpeLink);
  return E;
}

// The scroll flag has no member in TDropEffects, so a trip through DropEffectToDropEffects and
// back loses it. PlainTargetEvent therefore puts the bits above 7 back itself.
DWORD DropEffectsToDropEffect(TDropEffects Effects) {
  return (Effects.Contains(dpeCopy) ? DROPEFFECT_COPY : 0) | (Effects.Contains(dpeMove) ? DROPEFFECT_MOVE : 0) |
      (Effects.Contains(dpeLink) ? DROPEFFECT_LINK : 0);
}

DWORD DragEffectsToDropEffect(TDragEffects Effects) {
  return (Effects.Contains(dgeCopy) ? DROPEFFECT_COPY : 0) | (Effects.Contains(dgeMove) ? DROPEFFECT_MOVE : 0) |
      (Effects.Contains(dgeLink) ? DROPEFFECT_LINK : 0);
}

// The match is on the whole value. A combination such as copy with move (3), or an effect that
// still carries the scroll bit, gives derNone.
TDropEffectResult DropEffectToResult(DWORD Effect) {
  switch (Effect) {
    case DROPEFFECT_COPY: return derCopy;
    case DROPEFFECT_MOVE: return derMove;
    case DROPEFFECT_LINK: return derLink;
    default: return derNone;
  }
}

// The keys suggest an effect, but it counts only when both source and target allow it; otherwise
// the first common effect in the order move, copy, link is taken. Example: with no key down the
// suggestion is move; if the source allows copy and link (5) and the target allows all three, move
// is not common, so the result is copy.
DWORD ChooseDropEffect(DWORD KeyState, DWORD SourceAllows, TDropEffects TargetAllows) {
  const bool Ctrl = KeyState & MK_CONTROL, Shift = KeyState & MK_SHIFT;
  // Shift alone suggests none, which equals no entry of Order, so the first loop finds nothing and
  // the fallback decides: move when it is common, then copy, then link.
  const DWORD Suggested = !Ctrl && !Shift ? DROPEFFECT_MOVE
      : Ctrl && !Shift                    ? DROPEFFECT_COPY
      : Ctrl && Shift                     ? DROPEFFECT_LINK
                                          : DROPEFFECT_NONE;
  const DWORD Both = SourceAllows & DropEffectsToDropEffect(TargetAllows);
  const DWORD Order[] = {DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_LINK};
  for (DWORD E : Order)
    if ((Both & E) && Suggested == E) return E;
  for (DWORD E : Order)
    if (Both & E) return E;
  return DROPEFFECT_NONE;
}

// Returns a bit set: 1 top, 2 bottom, 4 left, 8 right. With a client of 0..100 both ways and
// Bounds 10, point (5, 5) gives 1 + 4 = 5 and (95, 50) gives 8, while x = 10 and x = 90 lie in no
// side zone.
int ScrollZones(const RECT& Client, int Bounds, POINT P) {
  // A point on the edge itself counts as outside, so (0, 5) gives 0 although it is near the left
  // side.
  if (P.x <= Client.left || P.x >= Client.right || P.y <= Client.top || P.y >= Client.bottom) return 0;
  int Zones = 0;
  if (P.y < Client.top + Bounds) Zones |= 1;
  if (P.y > Client.bottom - Bounds) Zones |= 2;
  // The four tests are independent. When the client is narrower than twice Bounds, opposite zones
  // overlap: width 15, Bounds 10 and x = 7 set both 4 and 8.
  if (P.x < Client.left + Bounds) Zones |= 4;
  if (P.x > Client.right - Bounds) Zones |= 8;
  return Zones;
}

namespace {

CLIPFORMAT PerformedDropEffectFormat() {
  // Windows returns the same identifier for the same name to every program, which is how source
  // and target agree on this format. The static keeps it after the first call.
  static const CLIPFORMAT Format = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Performed DropEffect"));
  return Format;
}

template <class I>
I* QueryModule(IUnknown* Unknown) {
  // The pointer returned carries the reference that QueryInterface added, so the caller must
  // release it; ModuleAs does so by adopting it. A null Unknown or a refused interface gives
  // nullptr.
  void* P = nullptr;
  return Unknown && SUCCEEDED(Unknown->QueryInterface(I::Iid, &P)) ? static_cast<I*>(P) : nullptr;
}

template <class I>
ComPtr<I> ModuleAs(IUnknown* Unknown) {
  return ComPtr<I>::Adopt(QueryModule<I>(Unknown));
}

bool IsStorageModule(IUnknown* Module) { return static_cast<bool>(ModuleAs<ClipboardObjects::IStorageModule>(Module)); }

void WarnStorageNotImplemented() {
  MessageBoxA(nullptr, "IStorage not implemented yet", "Error", MB_OK | MB_ICONWARNING);
}

// The medium a module of a handle kind (global block, GDI object, metafile picture,
// enhanced metafile, file) fills, among the kinds Allowed names; TYMED_NULL when none.
DWORD HandleModuleMedium(IUnknown* Module, DWORD Allowed) {
  using namespace ClipboardObjects;
  // The position in the table is the preference. A module that offers both a global block and a
  // file, asked for either, is rendered as a global block because that entry comes first.
  const std::pair<DWORD, bool> Kinds[] = {
      {TYMED_HGLOBAL, static_cast<bool>(ModuleAs<IHGlobalModule>(Module))},
      {TYMED_GDI, static_cast<bool>(ModuleAs<IGDIModule>(Module))},
      {TYMED_MFPICT, static_cast<bool>(ModuleAs<IMetafilePictModule>(Module))},
      {TYMED_ENHMF, static_cast<bool>(ModuleAs<IEnhMetafileModule>(Module))},
      {TYMED_FILE, static_cast<bool>(ModuleAs<IFileModule>(Module))},
  };
  for (auto [Kind, Implemented] : Kinds)
    if (Implemented && (Allowed & Kind)) return Kind;
  return TYMED_NULL;
}

// Fills Medium (of kind Kind) through the module's first method; false when the module
// gave nothing.
bool RenderHandleModule(IUnknown* Module, DWORD Kind, STGMEDIUM& Medium) {
  using namespace ClipboardObjects;
  // The result is built in Made and copied out only when filled, so Medium is untouched on
  // failure. pUnkForRelease stays null, which means whoever receives the medium frees it with
  // ReleaseStgMedium.
  STGMEDIUM Made{};
  Made.tymed = Kind;
  bool Filled = false;
  // The interface pointers are used without a check, so Kind must come from HandleModuleMedium for
  // the same module; it names a kind only after finding its interface.
  switch (Kind) {
    case TYMED_HGLOBAL: Filled = (Made.hGlobal = ModuleAs<IHGlobalModule>(Module)->SaveToHGlobal()) != nullptr; break;
    case TYMED_GDI: Filled = (Made.hBitmap = ModuleAs<IGDIModule>(Module)->GetGDIObject()) != nullptr; break;
    case TYMED_MFPICT:
      Filled = (Made.hMetaFilePict = ModuleAs<IMetafilePictModule>(Module)->GetMetafilePict()) != nullptr;
      break;
    case TYMED_ENHMF:
      Filled = (Made.hEnhMetaFile = ModuleAs<IEnhMetafileModule>(Module)->GetEnhMetafile()) != nullptr;
      break;
    case TYMED_FILE: {
      const std::u16string Name = ModuleAs<IFileModule>(Module)->GetFileName();
      if (Name.empty()) break;
      // The size counts the terminating zero: a name of 5 characters needs (5 + 1) * 2 = 12 bytes.
      // The COM task allocator is required because ReleaseStgMedium frees a file name with
      // CoTaskMemFree.
      const std::size_t Bytes = (Name.size() + 1) * sizeof(char16_t);
      Made.lpszFileName = static_cast<char16_t*>(CoTaskMemAlloc(Bytes));
      if (Made.lpszFileName) std::memcpy(Made.lpszFileName, Name.c_str(), Bytes);
      Filled = Made.lpszFileName != nullptr;
      break;
    }
    default: break;
  }
  if (Filled) Medium = Made;
  return Filled;
}

// Hands a value to a module through Set when the module has interface I.
template <class I, class V, class W>
bool HandToModule(IUnknown* Module, void (I::*Set)(V), W&& Value) {
  // The member pointer passed as Set fixes I, so each caller names just the setter and the
  // interface to query follows from it. False means that the module lacks the interface and the
  // value was not passed on.
  auto Typed = ModuleAs<I>(Module);
  if (!Typed) return false;
  (Typed.Get()->*Set)(std::forward<W>(Value));
  return true;
}

// Loads a dropped medium into a module that takes its kind; false (the format is passed
// over) when the module does not, or is a storage module (after the warning).
bool LoadDroppedModule(IUnknown* Module, STGMEDIUM& Medium) {
  using namespace ClipboardObjects;
  // Tested before the medium kind, so a storage module is refused whatever medium arrived.
  if (IsStorageModule(Module)) {
    WarnStorageNotImplemented();
    return false;
  }
  switch (Medium.tymed) {
    case TYMED_HGLOBAL: return HandToModule(Module, &IHGlobalModule::LoadFromHGlobal, Medium.hGlobal);
    case TYMED_ISTREAM:
      if (auto Stream = ModuleAs<IStreamModule>(Module)) {
        Stream->SetStream(Medium.pstm);
        // The source may leave the stream at any position, so it is wound back to the start for
        // the reader. A failure to seek is swallowed: the stream is already set and the module
        // still counts as loaded.
        try {
          Stream->Seek(0, 0);
        } catch (const Exception&) {
        }
        return true;
      }
      return false;
    case TYMED_GDI: return HandToModule(Module, &IGDIModule::SetGDIObject, Medium.hBitmap);
    case TYMED_MFPICT: return HandToModule(Module, &IMetafilePictModule::SetMetafilePict, Medium.hMetaFilePict);
    case TYMED_ENHMF: return HandToModule(Module, &IEnhMetafileModule::SetEnhMetafile, Medium.hEnhMetaFile);
    case TYMED_FILE:
      // A medium with a null name is refused here, before the string is built, since constructing
      // a string from a null pointer is undefined.
      return Medium.lpszFileName &&
          HandToModule(Module, &IFileModule::SetFileName, std::u16string(Medium.lpszFileName));
    default: return false;
  }
}

// The data object of a drag started here: stored media first, the rest rendered on demand
// by the source manager.
class TDataObject : public ComObject<IDataObject> {
public:
  explicit TDataObject(TDragSourceManager* Source) : FSource(Source) {}
  TFormatsCollection* Formats() { return &FFormats; }

  HRESULT QueryGetData(FORMATETC* Format) override {
    if (!Format) return E_INVALIDARG;
    // The first entry with the same clipboard format decides on aspect and medium kind: a mismatch
    // there returns its specific error at once and later entries are not looked at. An entry that
    // matches but is not Dropable is passed over and the search goes on.
    for (int i = 0; i < FFormats.Count(); ++i) {
      TFormatCollectionItem* Item = FFormats.Items(i);
      if (Item->cfFormat != Format->cfFormat) continue;
      if (static_cast<DWORD>(Item->dwAspect) != Format->dwAspect) return DV_E_DVASPECT;
      // tymed is a set of bits, so one shared kind is enough: an entry with TYMED_HGLOBAL
      // satisfies a request for TYMED_HGLOBAL or TYMED_ISTREAM.
      if (!(static_cast<DWORD>(Item->tymed) & Format->tymed)) return DV_E_TYMED;
      if (Item->Dropable) return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
    if (!Medium) return E_INVALIDARG;
    // This check also covers a null Format, which must be caught before Format is dereferenced
    // below.
    HRESULT Result = QueryGetData(Format);
    if (Result != S_OK) return Result;
    *Medium = STGMEDIUM{};
    // A medium put in through SetData or stored in the list wins over rendering. Only without one
    // does the request go to the source manager, which makes a module and asks the application for
    // the content.
    if (TFormatCollectionItem* Item = FFormats.FindStoredMedium(*Format))
      return TFormatsCollection::CopyStgMedium(Item->StgMedium(), *Medium, false, this);
    return FSource ? FSource->RenderData(*Format, *Medium) : DV_E_FORMATETC;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) override {
    // COM wants ptd cleared here even when the call fails, as callers may look at it regardless of
    // the result.
    if (Out) Out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) override {
    if (!Format || !Medium) return E_INVALIDARG;
    // An existing entry for the format is reused, so setting the same format twice replaces its
    // medium instead of adding a second entry.
    int Index = FFormats.IndexOfFormatEtc(*Format, true);
    TFormatCollectionItem* Item = Index >= 0 ? FFormats.Items(Index) : FFormats.Add();
    if (Index < 0) Item->SetFormatEtc(*Format);
    STGMEDIUM Stored{};
    // With Release true the object takes over the caller's medium as it is. Otherwise the caller
    // keeps and frees its own, so a separate copy has to be stored.
    if (Release) {
      Stored = *Medium;
    } else {
      HRESULT Result = TFormatsCollection::CopyStgMedium(*Medium, Stored, true, nullptr);
      if (FAILED(Result)) return Result;
    }
    // The old medium is freed only now, after the copy has succeeded, so a failed copy leaves the
    // entry's earlier medium in place. One that the entry does not own is not freed.
    if (Item->StgMediumOwned) ReleaseStgMedium(&Item->StgMedium());
    Item->StgMedium() = Stored;
    Item->StgMediumOwned = true;
    // A medium released through this object would keep it alive for ever.
    if (Item->StgMedium().pUnkForRelease == static_cast<IUnknown*>(this)) {
      Item->StgMedium().pUnkForRelease = nullptr;
      // Gives back the reference that pUnkForRelease stood for. Clearing the field alone would
      // leave the count one too high.
      this->Release();
    }
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Formats) override {
    if (!Formats) return E_POINTER;
    *Formats = nullptr;
    if (Direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> List;
    // Only enabled entries are announced to the target.
    for (int i = 0; i < FFormats.Count(); ++i)
      if (FFormats.Items(i)->Enabled) List.push_back(FFormats.Items(i)->GetFormatEtc());
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(List.size()), List.data(), Formats);
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
  TFormatsCollection FFormats;
  TDragSourceManager* FSource;
};

}  // namespace

// --- mouse ---------------------------------------------------------------------------

void TMouseBtn::Assign(const TPersistent* Source) {
  const auto* S = dynamic_cast<const TMouseBtn*>(Source);
  if (!S) return TPersistent::Assign(Source);
  FStartDragX = S->FStartDragX;
  FStartDragY = S->FStartDragY;
  FPressed = S->FPressed;
  FPressPoint = S->FPressPoint;
  FDragStarted = S->FDragStarted;
}

void TMouseBtn::Reset() {
  // The press state goes while the drag distances stay, since they are settings and not part of
  // one press.
  FPressed = false;
  FPressPoint = POINT{};
  FDragStarted = false;
}

TMouseManager::TMouseManager(TCustomOLEDragManager* Owner)
    : FOwner(Owner), FLeft(std::make_unique<TMouseBtn>(dmbLeft)), FMiddle(std::make_unique<TMouseBtn>(dmbMiddle)),
      FRight(std::make_unique<TMouseBtn>(dmbRight)) {}

void TMouseManager::Assign(const TPersistent* Source) {
  const auto* S = dynamic_cast<const TMouseManager*>(Source);
  if (!S) return TPersistent::Assign(Source);
  FLeft->Assign(S->FLeft.get());
  FMiddle->Assign(S->FMiddle.get());
  FRight->Assign(S->FRight.get());
}

TMouseBtn* TMouseManager::Of(TDragMouseButton Button) const {
  // A value other than left or right ends up at the middle button, so this does not return null.
  return Button == dmbLeft ? FLeft.get() : Button == dmbRight ? FRight.get() : FMiddle.get();
}

void TMouseManager::MouseDown(TDragMouseButton Button, POINT ClientPoint) {
  TWinControl* Control = FOwner->DragDropControl();
  if (!Control) return;
  TMouseBtn* B = Of(Button);
  B->FPressed = true;
  // The press is kept in screen coordinates, so the distance measured in MouseMove stays right
  // even if the control moves or scrolls its place on screen between press and move.
  B->FPressPoint = Control->ClientToScreen(ClientPoint);
}

void TMouseManager::MouseUp(TDragMouseButton Button) {
  TMouseBtn* B = Of(Button);
  B->FPressed = false;
  // Clearing this lets the next press start a drag again.
  B->FDragStarted = false;
}

void TMouseManager::MouseMove(POINT ClientPoint, DWORD KeyState) {
  TWinControl* Control = FOwner->DragDropControl();
  if (!Control) return;
  const POINT Screen = Control->ClientToScreen(ClientPoint);
  // One move starts at most one drag. The order left, right, middle settles which button wins when
  // several are held.
  for (TMouseBtn* B : {FLeft.get(), FRight.get(), FMiddle.get()}) {
    if (!B->FPressed || B->FDragStarted || !B->FCanDrag) continue;
    // The move must exceed the limit on at least one axis. With both limits at 5, a shift of (5,
    // 5) does nothing, while (6, 0) starts the drag.
    if (std::abs(Screen.x - B->FPressPoint.x) <= B->FStartDragX &&
        std::abs(Screen.y - B->FPressPoint.y) <= B->FStartDragY)
      continue;
    // An empty set means no modifier is needed. Otherwise one key of the set being down is enough:
    // with control and shift in the set, shift alone will do. The press stays armed, so pressing
    // the key later in the same movement still starts the drag.
    if (!B->FDragStartModifer.Empty()) {
      const bool Down = (B->FDragStartModifer.Contains(dsmControl) && (KeyState & MK_CONTROL)) ||
          (B->FDragStartModifer.Contains(dsmShift) && (KeyState & MK_SHIFT)) ||
          (B->FDragStartModifer.Contains(dsmAlt) && (KeyState & MK_ALT));
      if (!Down) continue;
    }
    // Set before the call because the drag runs its own message loop inside it, and further moves
    // must not start a second one. It also stays set when the application refuses the drag, so the
    // question is asked once per press.
    B->FDragStarted = true;
    // The drag starts from the point of the press, not from where the pointer is now, so the
    // application sees the item that was under the pointer when the button went down.
    FOwner->BeginDragFromMouse(B, Control->ScreenToClient(B->FPressPoint));
    return;
  }
}

TMouseBtn* TMouseManager::PressedButton() const {
  // Same order as in MouseMove, so while several buttons are held the left one is reported first.
  for (TMouseBtn* B : {FLeft.get(), FRight.get(), FMiddle.get()})
    if (B->FPressed) return B;
  return nullptr;
}

void TMouseManager::ResetAll() {
  FLeft->Reset();
  FRight->Reset();
  FMiddle->Reset();
}

// --- source --------------------------------------------------------------------------

TDragSourceManager::TDragSourceManager(TCustomOLEDragManager* Owner)
    : FOwner(Owner), FFormats(std::make_unique<TFormatsCollection>()) {}

IDataObject* TDragSourceManager::CreateDataObject() { return new TDataObject(this); }

HRESULT TDragSourceManager::RenderData(const FORMATETC& Format, STGMEDIUM& Medium) {
  return FOwner->RenderFormat(Format, Medium);
}

void TDragSourceManager::StartDrag(TDragEffects Effects, POINT ScreenPoint, TDragMouseButton Button) {
  auto Data = ComPtr<IDataObject>::Adopt(CreateDataObject());
  // The data object gets its own copy of the format list, so media that the target stores through
  // SetData during the drag land there and not in FFormats.
  if (auto* Own = dynamic_cast<TDataObject*>(Data.Get())) Own->Formats()->Assign(FFormats.get());
  FOwner->DragImageBegin(ScreenPoint);
  FDragging = true;
  TDropEffectResult DropResult = derNone;
  bool OptimizedMove = false;
  // The guard is declared after the variables it captures by reference, so it runs before they go
  // and reads their final values. If something throws on the way, the end event still comes, with
  // derNone. FDragging is still true while that event runs.
  auto End = core::OnScopeExit([&] {
    FOwner->DragImageEnd();
    FOwner->DoSourceDragEnd(Data.Get(), Button, DropResult, OptimizedMove);
    FDragging = false;
    // The mouse is captured during the drag, so the control normally does not get the button-up
    // message. Without this reset the button would still count as pressed.
    FOwner->Mouse()->ResetAll();
  });
  FOwner->DoSourceDragStart(Data.Get(), ScreenPoint);
  DWORD Effect = DROPEFFECT_NONE;
  // Blocks until the drop or the cancel. While it runs, OLE calls QueryContinueDrag and
  // GiveFeedback on this object.
  DoDragDrop(Data.Get(), this, DragEffectsToDropEffect(Effects), &Effect);
  // What the target says it did beyond the effect it answered.
  TDropEffectResult Performed = derNone;
  FORMATETC PerformedFormat{PerformedDropEffectFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  auto* Own = dynamic_cast<TDataObject*>(Data.Get());
  if (Own && Own->Formats()->IndexOfFormatEtc(PerformedFormat, true) >= 0) {
    STGMEDIUM Medium{};
    if (Data->GetData(&PerformedFormat, &Medium) == S_OK) {
      // The block was filled by the target, so its size is checked before four bytes are copied
      // out of it.
      if (Medium.tymed == TYMED_HGLOBAL && GlobalSize(Medium.hGlobal) >= 4) {
        DWORD Value = 0;
        std::memcpy(&Value, GlobalLock(Medium.hGlobal), 4);
        GlobalUnlock(Medium.hGlobal);
        Performed = Value == 1 ? derCopy : Value == 2 ? derMove : derNone;
      }
      ReleaseStgMedium(&Medium);
    }
  }
  DropResult = DropEffectToResult(Effect);
  OptimizedMove = Performed == derMove && DropResult != derMove;
}

HRESULT TDragSourceManager::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) {
  HRESULT Result = S_OK;
  // Escape wins over the buttons. Otherwise the drag lasts as long as the button that is marked as
  // pressed is down, and its release means drop. With no button marked, as when StartDrag is
  // called without a mouse press, the result stays S_OK unless the event changes it.
  if (EscapePressed) {
    Result = DRAGDROP_S_CANCEL;
  } else if (TMouseBtn* B = FOwner->Mouse()->PressedButton()) {
    const DWORD Flag = B->Button() == dmbLeft ? MK_LBUTTON : B->Button() == dmbRight ? MK_RBUTTON : MK_MBUTTON;
    Result = (KeyState & Flag) ? S_OK : DRAGDROP_S_DROP;
  }
  // The event comes last and gets Result by reference, so the application can overrule the
  // decision either way.
  FOwner->DoSourceQueryContinueDrag(EscapePressed != FALSE, KeyState, Result);
  return Result;
}

HRESULT TDragSourceManager::GiveFeedback(DWORD Effect) {
  // With this default OLE shows its own cursors. A handler that sets its own cursor has to change
  // Result to S_OK.
  HRESULT Result = DRAGDROP_S_USEDEFAULTCURSORS;
  FOwner->DoSourceGiveFeedback(Effect, Result);
  return Result;
}

// --- target --------------------------------------------------------------------------

TDropTargetManager::TDropTargetManager(TCustomOLEDragManager* Owner)
    : FOwner(Owner), FFormats(std::make_unique<TFormatsCollection>()) {}

TDropTargetManager::~TDropTargetManager() { ReleaseDrag(); }

void TDropTargetManager::ReleaseDrag() {
  // Each entry holds one reference, taken over from CreateModule in DragEnter, and it is given
  // back here. Both the list and FDataObject are emptied, so calling this again does nothing.
  for (const TModuleEntry& M : FModules) M.Module->Release();
  FModules.clear();
  if (FDataObject) FDataObject->Release();
  FDataObject = nullptr;
}

DWORD TDropTargetManager::Choose(DWORD KeyState, DWORD Effect) const {
  // FAllowed is settled in DragEnter, so a refused drag keeps the answer none through later moves
  // without asking the application again.
  return FAllowed ? ChooseDropEffect(KeyState, Effect, FDropEffects) : DROPEFFECT_NONE;
}

HRESULT TDropTargetManager::DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  FAllowed = false;
  // Drops what an earlier drag may have left, for instance one that ended without DragLeave or
  // Drop.
  ReleaseDrag();
  FDataObject = Data;
  // DragOver is not given the data object, so a reference is kept from here until DragLeave or
  // Drop.
  if (Data) Data->AddRef();
  bool Allow = false;
  for (int i = 0; Data && i < FFormats->Count(); ++i) {
    TFormatCollectionItem* Item = FFormats->Items(i);
    if (!Item->Enabled) continue;
    FORMATETC Format = Item->GetFormatEtc();
    if (Data->QueryGetData(&Format) != S_OK) continue;
    // One Dropable format that the source can supply makes the drop allowed by default. Formats
    // that are not Dropable still get a module, but do not allow the drop by themselves.
    if (Item->Dropable) Allow = true;
    if (IUnknown* Module = ClipboardModuleList()->CreateModule(Format)) FModules.push_back({Module, i});
  }
  TDropEffects Offered = DropEffectToDropEffects(*Effect);
  FOwner->DoTargetDropAllow(Data, KeyState, Offered, Allow);
  // Must be stored before Choose is called, as Choose answers none while FAllowed is false. The
  // event above has had its chance to overrule the default.
  FAllowed = Allow;
  DWORD Result = Choose(KeyState, *Effect);
  FLastPoint = POINT{Pt.x, Pt.y};
  FOwner->DragImageTargetEnter(FLastPoint);
  HRESULT Hr = S_OK;
  // Result goes in by reference and what the handler leaves in it is the answer to the source,
  // less the scroll bit that is cut off below.
  FOwner->DoAdvTargetEnter(Data, KeyState, Pt, Result, Hr);
  *Effect = Result & ~DROPEFFECT_SCROLL;
  return Hr;
}

HRESULT TDropTargetManager::DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  FOwner->DragImageTargetMove(POINT{Pt.x, Pt.y});
  DWORD Result = Choose(KeyState, *Effect);
  FLastPoint = POINT{Pt.x, Pt.y};
  // Recomputed on each call and kept in a member because AutoScrollTick reads it from the timer,
  // between calls of DragOver. Without a control it stays 0 and nothing scrolls.
  FScrollZones = 0;
  if (TWinControl* Control = FOwner->DragDropControl()) {
    POINT Client = Control->ScreenToClient(FLastPoint);
    FScrollZones = ScrollZones(Control->ClientRect(), FOwner->ScrollBounds(), Client);
  }
  struct KeyScroll {
    int Key;
    TScrollRequest Request;
    TScrollAmount Amount;
  };
  static const KeyScroll Keys[] = {{VK_NEXT, srDown, saPage}, {VK_PRIOR, srUp, saPage},  {VK_UP, srUp, saLine},
                                   {VK_DOWN, srDown, saLine}, {VK_LEFT, srLeft, saLine}, {VK_RIGHT, srRight, saLine}};
  bool KeyScrolled = false;
  for (const KeyScroll& K : Keys) {
    // The high bit of GetKeyState means that the key is down. The first key of the table that is
    // down wins, so Page Down goes before the arrow keys.
    if (!(GetKeyState(K.Key) & 0x8000)) continue;
    // Key scrolling takes over from zone scrolling: the timers stop, and the zones are looked at
    // again on the next call without a key.
    FOwner->StopAutoScroll();
    FOwner->ScrollRequest(K.Request, K.Amount);
    KeyScrolled = true;
    break;
  }
  if (!KeyScrolled) {
    // OLE calls DragOver again and again, even with the pointer at rest. Starting the timer each
    // time would restart the delay, so it is started only when none is running.
    if (FScrollZones && !FOwner->AutoScrollTimerRunning()) FOwner->StartAutoScroll();
    if (!FScrollZones) FOwner->StopAutoScroll();
  }
  HRESULT Hr = S_OK;
  FOwner->DoAdvTargetOver(KeyState, Pt, Result, Hr);
  *Effect = Result & ~DROPEFFECT_SCROLL;
  return Hr;
}

HRESULT TDropTargetManager::DragLeave() {
  FOwner->StopAutoScroll();
  FOwner->DragImageTargetLeave();
  // The data object goes before the leave event, while the modules stay until ReleaseDrag after
  // it. The pointer is cleared so that ReleaseDrag does not release it twice.
  if (FDataObject) FDataObject->Release();
  FDataObject = nullptr;
  HRESULT Hr = S_OK;
  FOwner->DoAdvTargetLeave(Hr);
  ReleaseDrag();
  return Hr;
}

HRESULT TDropTargetManager::Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  FOwner->StopAutoScroll();
  FOwner->DragImageTargetLeave();
  DWORD Result = Choose(KeyState, *Effect);
  POINT Client{Pt.x, Pt.y};
  if (TWinControl* Control = FOwner->DragDropControl()) Client = Control->ScreenToClient(Client);
  bool Handled = false;
  // Formats are tried in the order of the target's list, not the source's, until a handler sets
  // Handled. A format that the source cannot give, or that no module takes, is skipped.
  for (int i = 0; Data && !Handled && i < FFormats->Count(); ++i) {
    FORMATETC Format = FFormats->Items(i)->GetFormatEtc();
    STGMEDIUM Medium{};
    if (Data->GetData(&Format, &Medium) != S_OK) continue;
    // Frees the medium on each way out of this round, the continue below included. Module is
    // declared later and so is destroyed first, before the medium it was loaded from.
    auto MediumGuard = core::OnScopeExit([&Medium] { ReleaseStgMedium(&Medium); });
    auto Module = ComPtr<IUnknown>::Adopt(ClipboardModuleList()->CreateModule(Format));
    // A module that could not take the medium holds nothing: it is not handed on as if
    // it held the drop.
    if (!Module || !LoadDroppedModule(Module.Get(), Medium)) continue;
    TDropEffects Offered = DropEffectToDropEffects(Result);
    bool OptimizedMove = false;
    FOwner->DoTargetFormatDrop(Module.Get(), KeyState, Client, Offered, Handled, OptimizedMove);
    if (OptimizedMove) {
      // Tell the source the move is done here: it must not delete the originals.
      auto Performed =
          ComPtr<ClipboardObjects::IPerformedDropEffectModule>::Adopt(ClipboardObjects::NewPerformedDropEffectModule());
      Performed->SetEffect(1);
      FORMATETC PerformedFormat{PerformedDropEffectFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
      STGMEDIUM PerformedMedium{};
      PerformedMedium.tymed = TYMED_HGLOBAL;
      PerformedMedium.hGlobal = Performed->SaveToHGlobal();
      // With TRUE the data object owns the medium once it answers S_OK. After any other answer it
      // still belongs to this side and must be freed here.
      if (Data->SetData(&PerformedFormat, &PerformedMedium, TRUE) != S_OK) ReleaseStgMedium(&PerformedMedium);
      Result = DROPEFFECT_NONE;
    }
  }
  HRESULT Hr = S_OK;
  // Comes once per drop, after the formats have been handed out and whether or not one was
  // handled. The references are dropped only afterwards.
  FOwner->DoAdvTargetDrop(Data, KeyState, Pt, Result, Hr);
  ReleaseDrag();
  *Effect = Result & ~DROPEFFECT_SCROLL;
  return Hr;
}

// --- the component -------------------------------------------------------------------

TCustomOLEDragManager::TCustomOLEDragManager(TComponent* AOwner)
    : TComponent(AOwner), FDropTargetManager(new TDropTargetManager(this)),
      FDragSourceManager(new TDragSourceManager(this)), FMouse(std::make_unique<TMouseManager>(this)) {}

TCustomOLEDragManager::~TCustomOLEDragManager() {
  SetDragDropControl(nullptr);
  StopAutoScroll();
  // Released and not deleted: both are COM objects that OLE or a data object's user may still hold
  // a reference to.
  FDropTargetManager->Release();
  FDragSourceManager->Release();
  if (FDragImages) ImageList_Destroy(FDragImages);
}

void TCustomOLEDragManager::SetDropTargetManager(const TDropTargetManager* Value) {
  if (!Value) return;
  // Only the settings are copied. The manager object itself stays, since its address is what
  // RegisterDragDrop was given.
  FDropTargetManager->SetDropEffects(Value->DropEffects());
  FDropTargetManager->SetFormats(Value->Formats());
}

void TCustomOLEDragManager::SetDragSourceManager(const TDragSourceManager* Value) {
  if (!Value) return;
  FDragSourceManager->SetDragEffects(Value->DragEffects());
  FDragSourceManager->SetFormats(Value->Formats());
}

void TCustomOLEDragManager::SetDragDropControl(TWinControl* Value) {
  if (Value == FDragDropControl) return;
  const bool Designing = ComponentState().Contains(csDesigning);
  if (FDragDropControl) {
    // Revoking comes first because RegisterDropTarget needs FDragDropControl and its handle, which
    // are cleared a few lines down.
    if (FRegistered) RegisterDropTarget(false);
    if (!Designing) FDragDropControl->WindowProc = FOldWndProc;
    FDragDropControl->RemoveFreeNotification(this);
    FOldWndProc = nullptr;
    FDragDropControl = nullptr;
  }
  if (!Value) return;
  FDragDropControl = Value;
  // Asks the control to report its destruction, so that Notification can clear the pointer before
  // it dangles.
  Value->FreeNotification(this);
  // In the designer the control is only remembered: its window procedure is not replaced and no
  // drop target is registered. The detaching branch above mirrors this.
  if (Designing) return;
  FOldWndProc = Value->WindowProc;
  Value->WindowProc = [this](TMessage& Message) { DragDropControlWndProc(Message); };
  RegisterDropTarget(true);
}

void TCustomOLEDragManager::RegisterDropTarget(bool On) {
  if (On == FRegistered || ComponentState().Contains(csDesigning) || !FDragDropControl) return;
  if (On) {
    // A control without a window cannot be registered yet; FRegistered then stays false and the
    // WM_CREATE branch of DragDropControlWndProc does it later. A failed registration also leaves
    // it false, so another attempt is possible.
    if (FDragDropControl->HandleAllocated())
      FRegistered = RegisterDragDrop(FDragDropControl->Handle(), FDropTargetManager) == S_OK;
  } else {
    if (FDragDropControl->HandleAllocated()) RevokeDragDrop(FDragDropControl->Handle());
    FRegistered = false;
  }
}

void TCustomOLEDragManager::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDragDropControl) {
    FDragDropControl = nullptr;  // its window (and registration) goes with it
    FOldWndProc = nullptr;
    FRegistered = false;
    StopAutoScroll();
  }
}

void TCustomOLEDragManager::DragDropControlWndProc(TMessage& Message) {
  // The coordinates are signed 16-bit halves of LParam. The GET_X and GET_Y macros keep the sign,
  // which matters when the pointer is left of or above the client area.
  auto Point = [&Message] { return POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)}; };
  switch (Message.Msg) {
    // Revoked before the message goes on to the control, while the window handle is still valid.
    // When the window is made again, WM_CREATE registers the new one.
    case WM_DESTROY: RegisterDropTarget(false); break;
    case WM_MOUSEMOVE: FMouse->MouseMove(Point(), static_cast<DWORD>(Message.WParam)); break;
    // A quick second press arrives as a double click; it starts drags all the same.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: FMouse->MouseDown(dmbLeft, Point()); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: FMouse->MouseDown(dmbRight, Point()); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: FMouse->MouseDown(dmbMiddle, Point()); break;
    case WM_LBUTTONUP: FMouse->MouseUp(dmbLeft); break;
    case WM_RBUTTONUP: FMouse->MouseUp(dmbRight); break;
    case WM_MBUTTONUP: FMouse->MouseUp(dmbMiddle); break;
    case WM_TIMER:
      // Auto-scroll has two stages. The start delay fires once, is killed here and is replaced by
      // the repeating scroll timer. Both timer messages end here and do not reach the control.
      if (Message.WParam == StartDelayTimerID) {
        KillTimer(FDragDropControl->Handle(), StartDelayTimerID);
        FStartDelayRunning = false;
        SetTimer(FDragDropControl->Handle(), ScrollTimerID, FAutoScrollDelay, nullptr);
        FScrollRunning = true;
        return;
      }
      if (Message.WParam == ScrollTimerID) {
        AutoScrollTick();
        return;
      }
      break;
    case WM_PAINT: {
      // The drag image is drawn straight onto the screen, so it is taken off while the control
      // paints and put back afterwards; otherwise painting would leave remains of it.
      const bool Hide = FTargetImageActive;
      if (Hide) DragImageShow(false);
      FOldWndProc(Message);
      if (Hide) DragImageShow(true);
      return;
    }
    default: break;
  }
  // A copy is called because handling the message can clear FOldWndProc, as Notification and
  // SetDragDropControl do, and the callable must outlive its own call.
  TWndMethod Old = FOldWndProc;
  if (Old) Old(Message);
  // Comes after the control has seen WM_CREATE, the reverse of WM_DESTROY.
  if (Message.Msg == WM_CREATE) RegisterDropTarget(true);
}

void TCustomOLEDragManager::BeginDragFromMouse(TMouseBtn* Button, POINT ClientPoint) {
  bool Allow = true;
  DoSourceDragAllow(Button->Button(), ClientPoint, Allow);
  // The allow event is raised first, so the application hears of the gesture even when drags are
  // not started automatically and can then call StartDrag itself. An empty effect set would leave
  // the target nothing to choose.
  if (FOLEDragType != OLEdtAutomatic || !Allow || FDragSourceManager->DragEffects().Empty()) return;
  FDragSourceManager->StartDrag(FDragSourceManager->DragEffects(), FDragDropControl->ClientToScreen(ClientPoint),
                                Button->Button());
}

HRESULT TCustomOLEDragManager::RenderFormat(const FORMATETC& Format, STGMEDIUM& Medium) {
  auto Module = ComPtr<IUnknown>::Adopt(ClipboardModuleList()->CreateModule(Format));
  if (!Module) return DV_E_FORMATETC;
  if (IsStorageModule(Module.Get())) {
    WarnStorageNotImplemented();
    return DV_E_FORMATETC;
  }
  // A stream module works the other way round from the handle kinds: it gets an empty stream
  // before the event, and the handler writes into it. If the request does not allow a stream, the
  // handle kinds are tried next.
  if (auto Stream = ModuleAs<ClipboardObjects::IStreamModule>(Module.Get()); Stream && (Format.tymed & TYMED_ISTREAM)) {
    IStream* Created = nullptr;
    // TRUE ties the memory block to the stream, so the last Release frees both.
    if (CreateStreamOnHGlobal(nullptr, TRUE, &Created) != S_OK) return E_OUTOFMEMORY;
    Stream->SetStream(Created);
    bool Ok = false;
    DoSourceFormatGetData(Module.Get(), Ok);
    if (!Ok) {
      Created->Release();
      return DV_E_FORMATETC;
    }
    Medium = STGMEDIUM{};
    Medium.tymed = TYMED_ISTREAM;
    // The reference from CreateStreamOnHGlobal passes to the medium, and the receiver gives it up
    // through ReleaseStgMedium. On the failure path above it is released directly.
    Medium.pstm = Created;
    return S_OK;
  }
  // Only a medium the request allows: a module of another kind would answer success with
  // nothing in the medium.
  const DWORD Kind = HandleModuleMedium(Module.Get(), Format.tymed);
  if (Kind == TYMED_NULL) return DV_E_TYMED;
  bool Ok = false;
  // Ok starts as false, so without a handler, or with one that does not confirm, the request fails
  // instead of delivering an unfilled module.
  DoSourceFormatGetData(Module.Get(), Ok);
  if (!Ok || !RenderHandleModule(Module.Get(), Kind, Medium)) return DV_E_FORMATETC;
  return S_OK;
}

// --- events --------------------------------------------------------------------------

void TCustomOLEDragManager::DoAfterAutoScroll(TScrollRequest Request, TScrollAmount Amount) {
  if (OnAfterAutoScroll) OnAfterAutoScroll(this, Request, Amount);
}

void TCustomOLEDragManager::DoGetDragImage(TBitmap* DragImage, POINT StartDragPt, POINT& HotSpot,
                                           TColor& TransparentColor) {
  if (OnGetDragImage) OnGetDragImage(this, DragImage, StartDragPt, HotSpot, TransparentColor);
}

void TCustomOLEDragManager::DoScrollRequest(TScrollRequest Request, TScrollAmount Amount) {
  if (OnScrollRequest) OnScrollRequest(this, Request, Amount);
}

void TCustomOLEDragManager::DoSourceDragAllow(TDragMouseButton Button, POINT DragPoint, bool& AllowDrag) {
  if (OnSourceDragAllow) OnSourceDragAllow(this, Button, DragPoint, AllowDrag);
}

void TCustomOLEDragManager::DoSourceDragEnd(IDataObject* DataObject, TDragMouseButton Button,
                                            TDropEffectResult DropResult, bool OptimizedMove) {
  if (OnSourceDragEnd) OnSourceDragEnd(this, DataObject, Button, DropResult, OptimizedMove);
}

void TCustomOLEDragManager::DoSourceDragStart(IDataObject* DataObject, POINT DragStart) {
  if (OnSourceDragStart) OnSourceDragStart(this, DataObject, DragStart);
}

void TCustomOLEDragManager::DoSourceFormatGetData(IUnknown* Module, bool& Result) {
  if (OnSourceFormatGetData) OnSourceFormatGetData(this, Module, Result);
}

void TCustomOLEDragManager::DoSourceGiveFeedback(DWORD Effect, HRESULT& Result) {
  if (OnSourceGiveFeedback) OnSourceGiveFeedback(this, DropEffectToInternal(Effect), Result);
}

void TCustomOLEDragManager::DoSourceQueryContinueDrag(bool EscapePressed, DWORD KeyState, HRESULT& Result) {
  if (OnSourceQueryContinueDrag)
    OnSourceQueryContinueDrag(this, EscapePressed, KeyStateToDragKeyStates(KeyState), Result);
}

void TCustomOLEDragManager::DoTargetFormatDrop(IUnknown* Module, DWORD KeyState, POINT Point, TDropEffects& Effect,
                                               bool& Handled, bool& OptimizedMove) {
  if (OnTargetFormatDrop)
    OnTargetFormatDrop(this, Module, KeyStateToDragKeyStates(KeyState), Point, Effect, Handled, OptimizedMove);
}

void TCustomOLEDragManager::DoTargetDropAllow(IDataObject* DataObject, DWORD KeyState, TDropEffects& Effect,
                                              bool& AllowDrop) {
  if (OnTargetDropAllow) OnTargetDropAllow(this, DataObject, KeyStateToDragKeyStates(KeyState), Effect, AllowDrop);
}

void TCustomOLEDragManager::PlainTargetEvent(const TOnDragTarget& Event, DWORD KeyState, POINTL Pt, DWORD& Effect) {
  // Plain events see only copy, move and link, and the point in client coordinates; the advanced
  // events get the scroll bit too and the point as screen coordinates.
  TDropEffects Effects = DropEffectToDropEffects(Effect);
  POINT Client{Pt.x, Pt.y};
  if (FDragDropControl) Client = FDragDropControl->ScreenToClient(Client);
  if (Event) Event(this, KeyStateToDragKeyStates(KeyState), Client, Effects);
  // Only the low three bits are replaced. Without a handler the set comes back unchanged, and so
  // does Effect.
  Effect = (Effect & ~7u) | DropEffectsToDropEffect(Effects);
}

// Entering and dropping: the advanced event with the whole effect and the screen point, or
// the plain one.
void TCustomOLEDragManager::AdvEnterOrDrop(const TOnAdvDragEnterDrop& Adv, const TOnDragTarget& Plain,
                                           IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD& Effect,
                                           HRESULT& Result) {
  // An advanced handler replaces the plain one: when both are set, only the advanced one is
  // called. The plain one has no way to change Result.
  if (!Adv) return PlainTargetEvent(Plain, KeyState, Pt, Effect);
  TInternalEffects E = DropEffectToInternal(Effect);
  Adv(this, DataObject, KeyStateToDragKeyStates(KeyState), POINT{Pt.x, Pt.y}, E, Result);
  Effect = InternalToDropEffect(E);
}

void TCustomOLEDragManager::DoAdvTargetEnter(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD& Effect,
                                             HRESULT& Result) {
  AdvEnterOrDrop(OnAdvTargetEnter, OnTargetEnter, DataObject, KeyState, Pt, Effect, Result);
}

void TCustomOLEDragManager::DoAdvTargetOver(DWORD KeyState, POINTL Pt, DWORD& Effect, HRESULT& Result) {
  if (!OnAdvTargetOver) return PlainTargetEvent(OnTargetOver, KeyState, Pt, Effect);
  TInternalEffects E = DropEffectToInternal(Effect);
  OnAdvTargetOver(this, KeyStateToDragKeyStates(KeyState), POINT{Pt.x, Pt.y}, E, Result);
  Effect = InternalToDropEffect(E);
}

void TCustomOLEDragManager::DoAdvTargetLeave(HRESULT& Result) {
  // The advanced handler again replaces the plain one.
  if (OnAdvTargetLeave) return OnAdvTargetLeave(this, Result);
  if (OnTargetLeave) OnTargetLeave(this);
}

void TCustomOLEDragManager::DoAdvTargetDrop(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD& Effect,
                                            HRESULT& Result) {
  AdvEnterOrDrop(OnAdvTargetDrop, OnTargetDrop, DataObject, KeyState, Pt, Effect, Result);
}

// --- scrolling -----------------------------------------------------------------------

void TCustomOLEDragManager::StartAutoScroll() {
  if (!FDragDropControl || !FDragDropControl->HandleAllocated()) return;
  // Only the delay timer starts here; the scroll timer follows from the window procedure. A
  // pointer that merely crosses the border zone on its way in or out therefore does not scroll, if
  // it leaves before the delay is over.
  SetTimer(FDragDropControl->Handle(), StartDelayTimerID, FAutoScrollStartDelay, nullptr);
  FStartDelayRunning = true;
}

void TCustomOLEDragManager::StopAutoScroll() {
  if (FDragDropControl && FDragDropControl->HandleAllocated()) {
    if (FStartDelayRunning) KillTimer(FDragDropControl->Handle(), StartDelayTimerID);
    if (FScrollRunning) KillTimer(FDragDropControl->Handle(), ScrollTimerID);
  }
  // The flags are cleared even without a window, since the timers of a destroyed window are gone
  // with it.
  FStartDelayRunning = FScrollRunning = false;
}

void TCustomOLEDragManager::AutoScrollTick() {
  const int Zones = FDropTargetManager->FScrollZones;
  // In a corner two directions scroll in the same tick: zones 5 (1 + 4) gives one line up and one
  // line left.
  if (Zones & 1) ScrollRequest(srUp, saLine);
  if (Zones & 2) ScrollRequest(srDown, saLine);
  if (Zones & 4) ScrollRequest(srLeft, saLine);
  if (Zones & 8) ScrollRequest(srRight, saLine);
}

void TCustomOLEDragManager::ScrollRequest(TScrollRequest Request, TScrollAmount Amount) {
  // The built-in scrolling needs the option and a window, but the request event at the end is
  // raised in any case, so an application can scroll a control that has no standard scroll bars.
  if (FOptions.Contains(dmoAutoScroll) && FDragDropControl && FDragDropControl->HandleAllocated()) {
    HWND H = FDragDropControl->Handle();
    const bool Vertical = Request == srUp || Request == srDown;
    const LONG_PTR Style = GetWindowLongPtr(H, GWL_STYLE);
    const int Bar = Vertical ? SB_VERT : SB_HORZ;
    bool CanScroll = (Style & (Vertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
    if (CanScroll) {
      // Probe the end: a position that does not move is the end in that direction.
      const int Old = GetScrollPos(H, Bar);
      const int Step = Request == srUp || Request == srLeft ? -1 : 1;
      // Windows clamps the position to the range. At position 0 a step up asks for -1 and gets 0,
      // so nothing moved and the end is reached. The bar is not redrawn, and the old position is
      // put back because the control does the real move on the message below.
      SetScrollPos(H, Bar, Old + Step, FALSE);
      CanScroll = GetScrollPos(H, Bar) != Old;
      SetScrollPos(H, Bar, Old, FALSE);
    }
    if (CanScroll) {
      const bool Back = Request == srUp || Request == srLeft;
      // The vertical codes serve the horizontal bar as well, because SB_LINEUP and SB_LINELEFT,
      // and likewise the page codes, have the same values.
      const WORD Code = Amount == saLine ? (Back ? SB_LINEUP : SB_LINEDOWN) : (Back ? SB_PAGEUP : SB_PAGEDOWN);
      const UINT Msg = Vertical ? WM_VSCROLL : WM_HSCROLL;
      // The image must be off the screen while the content moves, or its pixels would be scrolled
      // along. It returns only after UpdateWindow has repainted and the after-scroll event has
      // run.
      DragImageShow(false);
      SendMessage(H, Msg, Code, 0);
      // Closes the sequence the way a real scroll bar does when it is let go, for controls that
      // wait for it to finish their update.
      SendMessage(H, Msg, SB_ENDSCROLL, 0);
      InvalidateRect(H, nullptr, TRUE);
      UpdateWindow(H);
      DoAfterAutoScroll(Request, Amount);
      DragImageShow(true);
    }
  }
  DoScrollRequest(Request, Amount);
}

// --- drag images ---------------------------------------------------------------------

void TCustomOLEDragManager::DragImageBegin(POINT ScreenPoint) {
  if (!FOptions.Contains(dmoDragImages) || !OnGetDragImage) return;
  TBitmap Image;
  POINT HotSpot{};
  TColor Transparent = clWhite;
  // The application gets the start point in client coordinates; without a control the screen point
  // is passed on unchanged.
  POINT Client = FDragDropControl ? FDragDropControl->ScreenToClient(ScreenPoint) : ScreenPoint;
  DoGetDragImage(&Image, Client, HotSpot, Transparent);
  if (Image.Empty() || Image.Width() <= 0 || Image.Height() <= 0) return;
  // A list can be left over when ImageList_BeginDrag failed in an earlier drag: DragImageEnd
  // returns early then and does not free it.
  if (FDragImages) ImageList_Destroy(FDragImages);
  FDragImages = ImageList_Create(Image.Width(), Image.Height(), ILC_COLOR32 | ILC_MASK, 1, 1);
  if (!FDragImages) return;
  // Pixels of the transparent colour go into the mask. ColorToRGB is needed because a TColor may
  // name a system colour, while the image list wants a real RGB value.
  ImageList_AddMasked(FDragImages, Image.Handle(), ColorToRGB(Transparent));
  FSourceImageActive = ImageList_BeginDrag(FDragImages, 0, HotSpot.x, HotSpot.y) != FALSE;
}

void TCustomOLEDragManager::DragImageEnd() {
  // Covers a drag for which no image was begun, because the option was off, there was no handler
  // or the bitmap was empty.
  if (!FSourceImageActive) return;
  ImageList_EndDrag();
  FSourceImageActive = false;
  ImageList_Destroy(FDragImages);
  FDragImages = nullptr;
}

void TCustomOLEDragManager::DragImageTargetEnter(POINT ScreenPoint) {
  // Without a current drag image there is nothing to show, for example when the drag comes from
  // another program that set none up here.
  if (!FOptions.Contains(dmoDragImages) || !ImageList_GetDragImage(nullptr, nullptr)) return;
  // A null window means the whole screen, which is why this method and DragImageTargetMove pass
  // screen coordinates without converting them.
  FTargetImageActive = ImageList_DragEnter(nullptr, ScreenPoint.x, ScreenPoint.y) != FALSE;
  FLastImagePoint = ScreenPoint;
}

void TCustomOLEDragManager::DragImageTargetMove(POINT ScreenPoint) {
  if (!FTargetImageActive) return;
  // DragOver repeats while the pointer rests, so an unchanged point is skipped to spare needless
  // redrawing.
  if (ScreenPoint.x == FLastImagePoint.x && ScreenPoint.y == FLastImagePoint.y) return;
  ImageList_DragMove(ScreenPoint.x, ScreenPoint.y);
  FLastImagePoint = ScreenPoint;
}

void TCustomOLEDragManager::DragImageTargetLeave() {
  if (!FTargetImageActive) return;
  ImageList_DragLeave(nullptr);
  FTargetImageActive = false;
}

void TCustomOLEDragManager::DragImageShow(bool Show) {
  // Does nothing unless the image has entered this target, so the scrolling and painting code can
  // call it without checking first. Calls come in pairs, hide and then show.
  if (FTargetImageActive) ImageList_DragShowNolock(Show ? TRUE : FALSE);
}

}  // namespace OLEDragManager
