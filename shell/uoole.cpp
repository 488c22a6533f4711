// Text drag source and drop target components.
#include "shell/uoole.h"

#include <algorithm>
#include <cstring>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "platform/ole/DropFiles.h"
#include "platform/shell/ShellAPI.h"
#include "shell/uoEnum.h"
#include "shell/uoutil.h"
#include "platform/shell/ShellItems.h"

namespace uoole {

namespace {

// Both the constructor and SetVersion load this constant, so Version() gives the same text
// whatever a caller assigns.
constexpr const char* kVersionText = "Version 1.33a, August 11, 1999";
// A file group descriptor: the count, then descriptors whose name starts 72 bytes in.
constexpr std::size_t kDescriptorNameOffset = 76;
// Upper bound on the name field. The title reader also limits itself to the bytes the block really
// has, since a sender's block may be shorter.
constexpr std::size_t kDescriptorNameSize = 260;

// The member initialisers do the registering, so creating one object registers all five names.
// Windows gives every program in the session the same number for the same name, which is what lets
// these formats match data from other processes.
struct TRegisteredFormats {
  UINT Html = RegisterClipboardFormatA("HTML Format");
  UINT RichText = RegisterClipboardFormatA("Rich Text Format");
  UINT Url = RegisterClipboardFormatA("UniformResourceLocator");
  UINT Netscape = RegisterClipboardFormatA("Netscape Bookmark");
  UINT FileGroup = RegisterClipboardFormatA("FileGroupDescriptor");
};

// The object is built on the first call, so the CF_ functions give valid numbers even when another
// static initialiser calls them before gFormatsRegistered is set.
const TRegisteredFormats& Formats() {
  static const TRegisteredFormats formats;
  return formats;
}

// Registered when the program starts, as the unit's start does.
const bool gFormatsRegistered = (Formats(), true);

// The object slot of a string list line is used as a plain integer here and is never dereferenced.
// A slot holding 4 gives TYMED_ISTREAM, and an empty slot gives TYMED_HGLOBAL.
DWORD TymedOfSlot(TObject* Slot) {
  const auto value = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(Slot));
  return value ? value : TYMED_HGLOBAL;
}

// Changes only a to z and keeps the length, so a position found in the upper-case copy is also
// valid in the original string. URLTitleOfDescriptor relies on this when it erases.
std::string UpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return S;
}

// The format of a drop order entry; 0 when none.
struct TDropFormat {
  TDropTextFormat Kind;
  UINT Format;
  DWORD Tymed;
  int CustomLine;  // -1 for the fixed formats
};

}  // namespace

// --- conversions -------------------------------------------------------------------------

DWORD MouseButtonKeyFlag(TMouseButton Button) {
  switch (Button) {
    case mbLeft: return MK_LBUTTON;
    case mbRight: return MK_RBUTTON;
    case mbMiddle: return MK_MBUTTON;
  }
  return 0;
}

DWORD EffectFromKeyState(DWORD KeyState) {
  const bool ctrl = KeyState & MK_CONTROL, shift = KeyState & MK_SHIFT;
  // Both keys together must be tested first, otherwise Ctrl+Shift would be answered as a plain
  // copy.
  if (ctrl && shift) return DROPEFFECT_LINK;
  if (ctrl) return DROPEFFECT_COPY;
  if (shift) return DROPEFFECT_MOVE;
  return DROPEFFECT_NONE;
}

DWORD DropEffectToOLE(TDropEffect Effect) {
  switch (Effect) {
    case deNone: return 0;
    case deCopy: return DROPEFFECT_COPY;
    case deMove: return DROPEFFECT_MOVE;
    case deLink: return DROPEFFECT_LINK;
    case deScroll: return 8;
  }
  return 0;
}

// Ors the single flags together: {deCopy, deLink} gives 1 | 4 = 5. deNone adds no bit, so {deNone}
// and the empty set both give 0.
DWORD DropEffectsToOLE(TDropEffects Effects) {
  DWORD mask = 0;
  for (TDropEffect e : {deCopy, deMove, deLink, deScroll})
    if (Effects.Contains(e)) mask |= DropEffectToOLE(e);
  return mask;
}

// There are two forms of "no effect": 0 gives {deNone}, while a value with only other bits, such
// as the scroll flag alone, gives an empty set. Callers that test for no effect therefore compare
// with both.
TDropEffects OLEToDropEffects(DWORD Effect) {
  if (Effect == 0) return {deNone};
  TDropEffects out;
  if (Effect & DROPEFFECT_COPY) out.Include(deCopy);
  if (Effect & DROPEFFECT_MOVE) out.Include(deMove);
  if (Effect & DROPEFFECT_LINK) out.Include(deLink);
  return out;
}

TDropEffect FirstDropEffect(TDropEffects Effects) {
  for (TDropEffect e : {deNone, deCopy, deMove, deLink, deScroll})
    if (Effects.Contains(e)) return e;
  return deNone;
}

UINT CF_HTMLFORMAT() { return Formats().Html; }
UINT CF_RICHTEXT() { return Formats().RichText; }
UINT CF_URLFORMAT() { return Formats().Url; }
UINT CF_NETSCAPEBOOKMARK() { return Formats().Netscape; }
UINT CF_FILEGROUPDESCRIPTOR() { return Formats().FileGroup; }

// --- reading dropped blocks ------------------------------------------------------------

std::string TextOfDroppedBlock(HGLOBAL Block, TDropTextFormat Format) {
  // A null block is never passed to GlobalSize, and a block of size 0 is never locked, so the
  // unlock below runs only after a successful lock.
  const SIZE_T size = Block ? GlobalSize(Block) : 0;
  const char* p = size ? static_cast<const char*>(GlobalLock(Block)) : nullptr;
  if (!p) return {};
  auto unlock = core::OnScopeExit([Block] { GlobalUnlock(Block); });
  if (Format == dtfCustom) return std::string(p, size);
  // memchr looks for the zero byte within the block first. strlen runs only when one was found, so
  // it cannot read past the end of an unterminated block, whose whole size is taken instead.
  return std::string(p, static_cast<const char*>(std::memchr(p, 0, size)) ? std::strlen(p) : size);
}

std::string DroppedFilesText(HDROP Drop) {
  std::string text;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // With a null buffer the call returns the name's length without its terminator. The buffer
    // therefore gets one more unit, and the resize to the count actually copied drops the
    // terminator again.
    const UINT length = DragQueryFileW(Drop, i, nullptr, 0);
    std::u16string name(length + 1, u'\0');
    name.resize(DragQueryFileW(Drop, i, name.data(), length + 1));
    if (i) text += "\r\n";
    text += shell::Narrow(name);
  }
  return text;
}

std::string URLTitleOfDescriptor(HGLOBAL Block, bool NetscapeBookmark) {
  const SIZE_T size = Block ? GlobalSize(Block) : 0;
  // At least one byte must follow the offset. This test also keeps the unsigned subtraction below
  // from wrapping round.
  if (size <= kDescriptorNameOffset) return {};
  const char* p = static_cast<const char*>(GlobalLock(Block));
  if (!p) return {};
  auto unlock = core::OnScopeExit([Block] { GlobalUnlock(Block); });
  // A block of 100 bytes leaves 24 bytes for the name, and a block of 336 bytes or more leaves the
  // full 260. A name that fills this room without a zero byte is taken whole.
  const std::size_t room = std::min<std::size_t>(size - kDescriptorNameOffset, kDescriptorNameSize);
  const char* name = p + kDescriptorNameOffset;
  const char* end = static_cast<const char*>(std::memchr(name, 0, room));
  std::string title(name, end ? static_cast<std::size_t>(end - name) : room);
  // For a Netscape bookmark, "Shortcut to Home.url" loses the 4 characters at position 16, then
  // the 12 at position 0, and leaves "Home". The search runs on an upper-case copy and the erase
  // on the original, so the rest of the title keeps its case.
  if (const std::size_t at = UpperAscii(title).find(".URL"); at != std::string::npos) title.erase(at, 4);
  if (NetscapeBookmark)
    if (const std::size_t at = UpperAscii(title).find("SHORTCUT TO "); at != std::string::npos) title.erase(at, 12);
  return title;
}

std::string ComponentDragText(TComponent* Component) {
  if (!Component) return {};
  if (auto* list = dynamic_cast<TCustomListBox*>(Component)) {
    if (list->Count() == 0) return {};
    // A multi-select list with nothing selected falls through to the focused item below, so it can
    // still give one line of text.
    if (list->MultiSelect() && list->SelCount() > 0) {
      std::string text;
      for (int i = 0; i < list->Count(); ++i)
        if (list->Selected(i)) text += (text.empty() ? "" : "\r\n") + list->Items()->Strings(i);
      return text;
    }
    return list->ItemIndex() >= 0 ? list->Items()->Strings(list->ItemIndex()) : std::string();
  }
  // Unlike a list box, a list view has no fallback to a focused row: without a selected row the
  // text is empty, and Execute then refuses the drag unless there are custom lines.
  if (auto* view = dynamic_cast<TCustomListView*>(Component)) {
    std::string text;
    for (int i = 0; i < view->Items()->Count(); ++i) {
      TListItem* item = view->Items()->Items(i);
      if (!item->Selected()) continue;
      std::string row = item->Caption();
      for (int s = 0; s < item->SubItems()->Count(); ++s) row += "\t" + item->SubItems()->Strings(s);
      text += (text.empty() ? "" : "\r\n") + row;
    }
    return text;
  }
  if (dynamic_cast<TCustomPanel*>(Component) || dynamic_cast<TCustomLabel*>(Component) ||
      dynamic_cast<TButtonControl*>(Component) || dynamic_cast<TCustomGroupBox*>(Component))
    return static_cast<TControl*>(dynamic_cast<TControl*>(Component))->Caption();
  return Component->Name();
}

// --- components ----------------------------------------------------------------------------

TUOOLEComponent::TUOOLEComponent(TComponent* AOwner) : TComponent(AOwner), FVersion(kVersionText) {}

void TUOOLEComponent::SetVersion(const std::string&) { FVersion = kVersionText; }

TCustomFormatDataList::TCustomFormatDataList() : FIndexMap(std::make_unique<TStringList>()) {}
TCustomFormatDataList::~TCustomFormatDataList() = default;

// The first "=" separates name from data on every read, so the name must not contain one: name
// "a=b" with data "c" reads back as name "a" and data "b=c". The data may contain any number of
// them.
void TCustomFormatDataList::AddFormatData(const std::string& FormatName, const std::string& Data) {
  Add(FormatName + "=" + Data);
}

std::string TCustomFormatDataList::FormatName(int Index) const {
  const std::string line = Get(Index);
  // Without "=" find gives npos, and substr then returns the whole line.
  return line.substr(0, line.find('='));
}

std::string TCustomFormatDataList::FormatData(int Index) const {
  const std::string line = Get(Index);
  const std::size_t at = line.find('=');
  return at == std::string::npos ? std::string() : line.substr(at + 1);
}

// Rebuilds the line from its current name, so a line that had no "=" gets one here.
void TCustomFormatDataList::SetFormatData(int Index, const std::string& Data) {
  Put(Index, FormatName(Index) + "=" + Data);
}

DWORD TCustomFormatDataList::FormatTymed(int Index) const { return TymedOfSlot(GetObject(Index)); }

// --- the source ----------------------------------------------------------------------------

class TTextDropSource : public ComObject<IDropSource> {
public:
  // The source is held as a plain pointer. TUOTextSource creates this object and must stay alive
  // for as long as a drag loop can call it.
  explicit TTextDropSource(TUOTextSource* Source) : FSource(Source) {}
  HRESULT QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override {
    // Escape is tested before the button, so it cancels the drag even while the button is still
    // down.
    if (EscapePressed) {
      if (FSource->OnCancelDrop) FSource->OnCancelDrop(FSource);
      return DRAGDROP_S_CANCEL;
    }
    // As long as the button that started the drag is held, the loop goes on. Other mouse buttons
    // have no influence.
    if (KeyState & MouseButtonKeyFlag(FSource->MouseButton())) return S_OK;
    // The button is up. LastDropEffect holds what GiveFeedback last heard from the target. If that
    // was no effect, the drag ends without asking OnBeforeDrop; otherwise the handler may still
    // turn the drop into a cancel.
    const TDropEffects last = FSource->LastDropEffect;
    if (last == TDropEffects{} || last == TDropEffects{deNone}) return DRAGDROP_S_DROP;
    return FSource->DoBeforeDrop() ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  }
  HRESULT GiveFeedback(DWORD Effect) override {
    // Must be stored on every call, because QueryContinueDrag reads it to decide whether
    // OnBeforeDrop is to be asked.
    FSource->LastDropEffect = OLEToDropEffects(Effect);
    // The system cursors are used unless the handler clears this flag. S_OK tells OLE that the
    // handler has set a cursor itself.
    bool defCursors = true;
    if (FSource->OnGiveFeedback) FSource->OnGiveFeedback(FSource, FirstDropEffect(FSource->LastDropEffect), defCursors);
    return defCursors ? DRAGDROP_S_USEDEFAULTCURSORS : S_OK;
  }

private:
  TUOTextSource* FSource;
};

TUOTextSource::TUOTextSource(TComponent* AOwner)
    : TUOOLEComponent(AOwner), FCustomFormats(std::make_unique<TCustomFormatDataList>()),
      FDropSource(new TTextDropSource(this)) {}

TUOTextSource::~TUOTextSource() { FDropSource->Release(); }

// The donor is read again on every call, so a data request in the middle of a drag sees its
// current state. FText keeps the last text read.
std::string TUOTextSource::GetText() const {
  if (FDonorComponent) FText = ComponentDragText(FDonorComponent);
  return FText;
}

void TUOTextSource::SetText(const std::string& Value) {
  // The donor must go first: SetDonorComponent clears FText when the donor changes, so the other
  // order would lose the new value.
  SetDonorComponent(nullptr);
  FText = Value;
}

void TUOTextSource::SetDonorComponent(TComponent* Value) {
  // Setting the same donor again, or null when there is none, leaves FText untouched. SetText can
  // therefore call this without a donor at no cost.
  if (Value == FDonorComponent) return;
  if (FDonorComponent) FDonorComponent->RemoveFreeNotification(this);
  FDonorComponent = Value;
  // The notification request is what makes Notification run when the donor is destroyed. Without
  // it FDonorComponent would be left dangling, since the donor is not owned.
  if (Value) Value->FreeNotification(this);
  FText.clear();
}

void TUOTextSource::Notification(TComponent* AComponent, TOperation Operation) {
  TUOOLEComponent::Notification(AComponent, Operation);
  // The pointer is cleared directly and not through SetDonorComponent, so the text last read from
  // the donor stays available after the donor is gone.
  if (Operation == opRemove && AComponent == FDonorComponent && !ComponentState().Contains(csDestroying))
    FDonorComponent = nullptr;
}

bool TUOTextSource::DoBeforeDrop() {
  bool cancel = false;
  if (OnBeforeDrop) {
    // GetText also refreshes FText from the donor, so the comparison after the event finds only
    // what the handler changed. SetText then detaches the donor, otherwise the next GetText would
    // replace the handler's text with the donor's. With custom lines, GetData later puts the
    // chosen line's data in its place.
    std::string text = GetText();
    OnBeforeDrop(this, FDonorComponent, text, cancel);
    if (text != FText) SetText(text);
  }
  return !cancel;
}

void TUOTextSource::DoAfterDrop(bool DroppedOK) {
  if (OnAfterDrop) OnAfterDrop(this, FDonorComponent, DroppedOK);
}

bool TUOTextSource::Execute() {
  // GetText is called for its result and also to load the donor's text. Custom lines alone are
  // enough to start, since their data may be rendered only when a target asks for it.
  if (GetText().empty() && FCustomFormats->Count() == 0) return false;
  // DoDragDrop runs its own message loop, so an event handler could call Execute again before the
  // first drag has ended. The flag refuses that, and the scope guard clears it on each way out.
  if (FDragging) return false;
  FDragging = true;
  // Adopt takes over the reference that new created, without adding another. A target that keeps
  // the data object holds its own reference to it.
  auto data = ComPtr<IDataObject>::Adopt(new TTextDataObject(this));
  auto done = core::OnScopeExit([this] { FDragging = false; });
  DWORD effect = DROPEFFECT_NONE;
  // Returns only when the drag is over. Meanwhile it calls FDropSource for keys and cursors, and
  // targets call the data object, which reads this component.
  const HRESULT result = DoDragDrop(data.Get(), FDropSource, DropEffectsToOLE(FDropEffects), &effect);
  // The effect now comes from the target's answer to the drop, not from the last feedback. A drop
  // with no effect still fires OnAfterDrop, with DroppedOK false.
  if (result == DRAGDROP_S_DROP) {
    LastDropEffect = OLEToDropEffects(effect);
    DoAfterDrop(LastDropEffect != TDropEffects{} && LastDropEffect != TDropEffects{deNone});
  } else {
    LastDropEffect = {deNone};
  }
  return result == DRAGDROP_S_DROP || result == DRAGDROP_S_CANCEL;
}

// --- the data object --------------------------------------------------------------------------

HRESULT TTextDataObject::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  if (!Format || !Medium) return E_INVALIDARG;
  *Medium = STGMEDIUM{};
  // Reset on every request, so a refused request does not leave the index of an earlier one.
  FSource->CustomFormatIndex = -1;
  TCustomFormatDataList* lines = FSource->CustomFormats();
  int taken = -1;
  for (int i = 0; i < lines->Count() && taken < 0; ++i) {
    const UINT format = uoutil::ClipboardFormatFromName(lines->FormatName(i));
    // One shared medium bit is enough. A name that resolves to no format gives 0 and is skipped,
    // so it cannot match a request for format 0. The first matching line wins, even if a later one
    // has the same format.
    if (format != 0 && format == Format->cfFormat && (lines->FormatTymed(i) & Format->tymed)) taken = i;
  }
  if (taken >= 0) {
    FSource->CustomFormatIndex = taken;
    std::string data = lines->FormatData(taken);
    // Data is rendered only on demand. The result is stored in the line, so later requests reuse
    // it, and the event fires again only while the data is still empty.
    if (data.empty() && FSource->OnRenderCustomFormat) {
      FSource->OnRenderCustomFormat(FSource, lines->FormatName(taken), data);
      lines->SetFormatData(taken, data);
    }
    // The chosen data passes through Text, where the code below picks it up with GetText. This
    // also detaches a donor, which would otherwise overwrite the data on that read.
    FSource->SetText(data);
  } else if (lines->Count() != 0 || Format->cfFormat != CF_TEXT) {
    return DV_E_FORMATETC;
  }
  if (Format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
  const std::string text = FSource->GetText();
  // Global memory is tried first, so a request that allows several media gets a memory block
  // whenever that bit is among them.
  if (Format->tymed & TYMED_HGLOBAL) {
    // The extra byte, already zero from GMEM_ZEROINIT, terminates the text: "abc" takes 4 bytes.
    // Ownership passes to the caller, who frees the block through ReleaseStgMedium.
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_FIXED, text.size() + 1);
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(block), text.data(), text.size());
    GlobalUnlock(block);
    Medium->tymed = TYMED_HGLOBAL;
    Medium->hGlobal = block;
    return S_OK;
  }
  // Raw pointer and handle values an application put into a custom line: pointer-sized,
  // refused when the data is shorter.
  if (taken < 0 || text.size() < sizeof(void*)) return DV_E_FORMATETC;
  void* value = nullptr;
  // The bytes are copied because the string's buffer need not be aligned for a pointer. They must
  // hold a value that is valid in this process.
  std::memcpy(&value, text.data(), sizeof value);
  if (Format->tymed & (TYMED_ISTREAM | TYMED_ISTORAGE)) {
    auto* object = static_cast<IUnknown*>(value);
    if (!object) return DV_E_FORMATETC;
    // The receiver's ReleaseStgMedium will release the object once. This added reference pays for
    // that, and the one behind the custom line stays intact.
    object->AddRef();
    Medium->tymed = Format->tymed & TYMED_ISTREAM ? TYMED_ISTREAM : TYMED_ISTORAGE;
    if (Medium->tymed == TYMED_ISTREAM) Medium->pstm = static_cast<IStream*>(object);
    else Medium->pstg = static_cast<IStorage*>(object);
    return S_OK;
  }
  if (Format->tymed & TYMED_GDI) {
    auto bitmap = static_cast<HBITMAP>(value);
    Medium->tymed = TYMED_GDI;
    // ReleaseStgMedium deletes the bitmap it is given, so the receiver gets a copy and the handle
    // in the custom line can be served again.
    Medium->hBitmap = Format->cfFormat == CF_BITMAP ? uoutil::CopyBitmapHandle(bitmap) : bitmap;
    return S_OK;
  }
  // No enhanced metafiles on this system.
  return DV_E_FORMATETC;
}

HRESULT TTextDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }

HRESULT TTextDataObject::QueryGetData(FORMATETC* Format) {
  if (!Format) return E_INVALIDARG;
  TCustomFormatDataList* lines = FSource->CustomFormats();
  // A request with every medium bit set asks whether the format exists on any medium at all.
  const bool all = Format->tymed == static_cast<DWORD>(-1);
  DWORD matched = 0;
  bool found = false;
  for (int i = 0; i < lines->Count() && !found; ++i) {
    const UINT format = uoutil::ClipboardFormatFromName(lines->FormatName(i));
    // The medium must equal the line's, or be the all-bits request. GetData, by contrast, accepts
    // any overlap of the two masks.
    if (format != 0 && format == Format->cfFormat && (lines->FormatTymed(i) == Format->tymed || all)) {
      matched = lines->FormatTymed(i);
      found = true;
    }
  }
  if (!found && lines->Count() == 0 && Format->cfFormat == CF_TEXT) {
    matched = TYMED_HGLOBAL;
    found = true;
  }
  return found && Format->dwAspect == DVASPECT_CONTENT && (all || (matched & Format->tymed)) ? S_OK : S_FALSE;
}

HRESULT TTextDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }
HRESULT TTextDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
HRESULT TTextDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return E_NOTIMPL; }
HRESULT TTextDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }
HRESULT TTextDataObject::EnumDAdvise(IEnumSTATDATA** Enum) {
  if (Enum) *Enum = nullptr;
  return E_NOTIMPL;
}

HRESULT TTextDataObject::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) {
  if (!Enum) return E_INVALIDARG;
  *Enum = nullptr;
  // SetData is not supported, so there are no formats to list for that direction.
  if (Direction == DATADIR_SET) return E_NOTIMPL;
  if (Direction != DATADIR_GET) return E_INVALIDARG;
  // The nothrow form lets a lack of memory come back as an HRESULT instead of an exception
  // crossing the COM call. On success the caller receives the new object's reference.
  auto* formats = new (std::nothrow) uoEnum::TUOEnumFormatEtc;
  if (!formats) return E_OUTOFMEMORY;
  TCustomFormatDataList* lines = FSource->CustomFormats();
  for (int i = 0; i < lines->Count(); ++i) {
    FORMATETC f;
    f.cfFormat = static_cast<CLIPFORMAT>(uoutil::ClipboardFormatFromName(lines->FormatName(i)));
    // A name found in IndexMap takes its lindex from that entry's object slot, read as an integer.
    // Any other name gets -1, the usual value for the whole content.
    const int mapped = lines->IndexMap()->IndexOf(lines->FormatName(i));
    f.lindex =
        mapped >= 0 ? static_cast<LONG>(reinterpret_cast<std::intptr_t>(lines->IndexMap()->Objects(mapped))) : -1;
    f.tymed = lines->FormatTymed(i);
    formats->Add(f);
  }
  if (lines->Count() == 0) formats->Add(FORMATETC{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
  *Enum = formats;
  return S_OK;
}

// --- the target ---------------------------------------------------------------------------------

class TTextDropTarget : public ComObject<IDropTarget> {
public:
  explicit TTextDropTarget(TUOTextTarget* Target) : FTarget(Target) {}

  // The drop order: each format only when its flag is accepted.
  std::vector<TDropFormat> DropOrder() const {
    // Built afresh on each call, so changes to the accepted formats or custom lines take effect at
    // once. The order is the priority: a browser link offered both as URL and as plain text is
    // taken as URL when both are accepted.
    std::vector<TDropFormat> order;
    const TDropTextFormats accept = FTarget->AcceptTextFormats();
    if (accept.Contains(dtfCustom))
      for (int i = 0; i < FTarget->CustomFormats()->Count(); ++i)
        order.push_back({dtfCustom, uoutil::ClipboardFormatFromName(FTarget->CustomFormats()->Strings(i)),
                         TymedOfSlot(FTarget->CustomFormats()->Objects(i)), i});
    // Both entries have the same kind. Drop later compares the format number to decide whether the
    // title needs the bookmark's prefix removed.
    if (accept.Contains(dtfURL)) {
      order.push_back({dtfURL, CF_URLFORMAT(), TYMED_HGLOBAL, -1});
      order.push_back({dtfURL, CF_NETSCAPEBOOKMARK(), TYMED_HGLOBAL, -1});
    }
    if (accept.Contains(dtfIEHTML)) order.push_back({dtfIEHTML, CF_HTMLFORMAT(), TYMED_HGLOBAL, -1});
    if (accept.Contains(dtfRichText)) order.push_back({dtfRichText, CF_RICHTEXT(), TYMED_HGLOBAL, -1});
    if (accept.Contains(dtfFiles)) order.push_back({dtfFiles, CF_HDROP, TYMED_HGLOBAL, -1});
    if (accept.Contains(dtfText)) order.push_back({dtfText, CF_TEXT, TYMED_HGLOBAL, -1});
    return order;
  }

  bool HasAcceptableFormat() const {
    if (!FData) return false;
    for (const TDropFormat& f : DropOrder()) {
      FORMATETC request;
      request.cfFormat = static_cast<CLIPFORMAT>(f.Format);
      request.tymed = f.Tymed;
      // Only asks whether the format is available. No data is transferred until the drop.
      if (FData->QueryGetData(&request) == S_OK) return true;
    }
    return false;
  }

  bool ComputeEffect(DWORD KeyState, DWORD& Effect) {
    // Uses FAcceptable and FAllowed as DragEnter left them. With copy and link allowed and no keys
    // held, move is skipped and copy is answered. With Ctrl+Shift and only copy allowed, the
    // effect is none and the result false, with no fallback to copy.
    bool ok = FAcceptable;
    if (!ok) {
      Effect = DROPEFFECT_NONE;
    } else {
      const DWORD allowed = DropEffectsToOLE(FAllowed);
      const DWORD wanted = EffectFromKeyState(KeyState);
      if (wanted) {
        Effect = (allowed & wanted) ? wanted : DROPEFFECT_NONE;
      } else {
        Effect = DROPEFFECT_NONE;
        for (DWORD e : {DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_LINK})
          if (allowed & e) {
            Effect = e;
            break;
          }
      }
      ok = Effect != DROPEFFECT_NONE;
    }
    FCurrent = OLEToDropEffects(Effect);
    return ok;
  }

  // Step two of an enter or over: one effect, none when the source does not allow it.
  void SettleEffect(DWORD& Effect) {
    TDropEffect e = FirstDropEffect(FCurrent);
    if (!FAllowed.Contains(e)) e = deNone;
    FCurrent = {e};
    Effect = DropEffectToOLE(e);
  }

  // OLE gives screen coordinates. Without an acceptor control they are passed on unchanged.
  POINT ClientPoint(POINTL Pt) const {
    TWinControl* acceptor = FTarget->AcceptorControl();
    return acceptor ? acceptor->ScreenToClient(POINT{Pt.x, Pt.y}) : POINT{Pt.x, Pt.y};
  }

  HRESULT DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override {
    if (!Effect) return E_INVALIDARG;
    // OLE hands over the data object on enter and on drop but not on over, so a reference is kept
    // for Reevaluate until the drag leaves or drops.
    FData = ComPtr<IDataObject>(Data);
    FAcceptable = HasAcceptableFormat();
    // On entry *Effect holds what the source allows. It must be saved before ComputeEffect
    // overwrites it with the answer.
    FAllowed = OLEToDropEffects(*Effect);
    ComputeEffect(KeyState, *Effect);
    SettleEffect(*Effect);
    const POINT at = ClientPoint(Pt);
    if (FTarget->OnDragEnter) FTarget->OnDragEnter(FTarget, FirstDropEffect(FCurrent), at.x, at.y);
    return S_OK;
  }

  HRESULT DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override {
    if (!Effect) return E_INVALIDARG;
    // Only the keys are looked at again. Whether the data is acceptable was settled on entry, or
    // since then by Reevaluate, so frequent over calls do not query the source.
    ComputeEffect(KeyState, *Effect);
    SettleEffect(*Effect);
    const POINT at = ClientPoint(Pt);
    if (FTarget->OnDragOver) FTarget->OnDragOver(FTarget, FirstDropEffect(FCurrent), at.x, at.y);
    return S_OK;
  }

  HRESULT DragLeave() override {
    FAcceptable = false;
    // The event fires before the data object is released and the allowed effects are cleared.
    if (FTarget->OnDragLeave) FTarget->OnDragLeave(FTarget);
    FData.Reset();
    FAllowed = {};
    return S_OK;
  }

  HRESULT Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override {
    if (!Effect) return E_INVALIDARG;
    FTarget->DroppedText.clear();
    // A drop ends the drag without a DragLeave, so the cleanup is done here, on each return path.
    auto finish = core::OnScopeExit([this] {
      FData.Reset();
      FAllowed = {};
    });
    // The allowed effects are the ones saved by DragEnter. A refusal leaves DroppedText empty,
    // because it was cleared above.
    if (!ComputeEffect(KeyState, *Effect)) return static_cast<HRESULT>(-1);
    SettleEffect(*Effect);
    FTarget->CustomFormatIndex = -1;
    HRESULT result = DV_E_FORMATETC;
    const TDropFormat* used = nullptr;
    STGMEDIUM medium;
    // Kept in a local because used points into it until the end of the method.
    const std::vector<TDropFormat> order = DropOrder();
    for (const TDropFormat& f : order) {
      if (f.Format == 0) continue;
      FORMATETC request;
      request.cfFormat = static_cast<CLIPFORMAT>(f.Format);
      request.tymed = f.Tymed;
      // A failed request is not final: the loop moves on to the next format, and result keeps only
      // the last answer.
      result = Data ? Data->GetData(&request, &medium) : E_INVALIDARG;
      if (result == S_OK) {
        used = &f;
        break;
      }
    }
    if (!used) {
      *Effect = DROPEFFECT_NONE;
      return result;
    }
    if (used->CustomLine >= 0) FTarget->CustomFormatIndex = used->CustomLine;
    // Only global memory is turned into text. Data delivered on another medium, as a custom line
    // may request, is released below and leaves the text empty.
    std::string text;
    if (used->Kind == dtfFiles && medium.tymed == TYMED_HGLOBAL)
      text = DroppedFilesText(static_cast<HDROP>(medium.hGlobal));
    else if (medium.tymed == TYMED_HGLOBAL) text = TextOfDroppedBlock(medium.hGlobal, used->Kind);
    // Must come after the conversion, because it frees the block. The text is a copy by then.
    ReleaseStgMedium(&medium);
    FTarget->DroppedText = text;
    FTarget->DroppedTextFormat = used->Kind;
    // The URL block carries no title, so the name is taken from a second request for the file
    // group descriptor. A missing descriptor leaves URLTitle empty, and OnDrop still fires.
    if (used->Kind == dtfURL) {
      FTarget->URLTitle.clear();
      FORMATETC request;
      request.cfFormat = static_cast<CLIPFORMAT>(CF_FILEGROUPDESCRIPTOR());
      STGMEDIUM descriptor;
      result = Data->GetData(&request, &descriptor);
      if (result == S_OK) {
        if (descriptor.tymed == TYMED_HGLOBAL)
          FTarget->URLTitle = URLTitleOfDescriptor(descriptor.hGlobal, used->Format == CF_NETSCAPEBOOKMARK());
        ReleaseStgMedium(&descriptor);
      }
    }
    const POINT at = ClientPoint(Pt);
    if (FTarget->OnDrop) FTarget->OnDrop(FTarget, FTarget->AcceptorControl(), FTarget->DroppedText, at.x, at.y);
    return result;
  }

  void Reevaluate() {
    // Matters only during a drag. Otherwise there is no data object, and the next DragEnter does
    // the check itself.
    if (FData) FAcceptable = HasAcceptableFormat();
  }

private:
  TUOTextTarget* FTarget;
  ComPtr<IDataObject> FData;
  bool FAcceptable = false;
  TDropEffects FAllowed;
  TDropEffects FCurrent;
};

bool TUOGenericTarget::CheckUniqueAcceptor(TWinControl* Control) {
  // Only components of the same owner are compared, so a target on another form or without an
  // owner is not noticed.
  TComponent* owner = Owner();
  if (!Control || !owner) return true;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TUOGenericTarget*>(owner->Components(i));
    if (!other || other == this || other->AcceptorControl() != Control) continue;
    // Designing forms is not done here: at run time the second target is refused.
    return false;
  }
  return true;
}

TUOTextTarget::TUOTextTarget(TComponent* AOwner)
    : TUOGenericTarget(AOwner), FCustomFormats(std::make_unique<TStringList>()),
      FDroppedFiles(std::make_unique<TStringList>()), FDropTarget(new TTextDropTarget(this)) {}

TUOTextTarget::~TUOTextTarget() {
  // The hooked window procedure captures this object, so it must be taken off before the object
  // goes. The uniqueness check lets null through, so this call is not refused.
  SetAcceptorControl(nullptr);
  FDropTarget->Release();
}

IDropTarget* TUOTextTarget::DropTarget() const { return FDropTarget; }

void TUOTextTarget::SetAcceptorControl(TWinControl* Control) {
  // A refused control leaves the present one hooked and registered.
  if (Control == FAcceptorControl || !CheckUniqueAcceptor(Control)) return;
  if (FAcceptorControl) {
    if (FRegistered && FAcceptorHandle && IsWindow(FAcceptorHandle)) RevokeDragDrop(FAcceptorHandle);
    FRegistered = false;
    FAcceptorControl->WindowProc = FOldWindowProc;
    FAcceptorControl->RemoveFreeNotification(this);
    FAcceptorHandle = nullptr;
    FOldWindowProc = nullptr;
  }
  FAcceptorControl = Control;
  if (!Control) return;
  Control->FreeNotification(this);
  // The old procedure must be saved before it is replaced, because AcceptorWndProc forwards to it.
  FOldWindowProc = Control->WindowProc;
  Control->WindowProc = [this](TMessage& Message) { AcceptorWndProc(Message); };
  // The hook is already in place here, so messages sent while the window is being made pass
  // through AcceptorWndProc. FAcceptorHandle is still null then, which its WM_DESTROY branch
  // checks.
  FAcceptorHandle = Control->Handle();
  // If registration fails, the control stays hooked with FRegistered false, and the later paths
  // skip the revoke.
  FRegistered = RegisterDragDrop(FAcceptorHandle, FDropTarget) == S_OK;
}

void TUOTextTarget::AcceptorWndProc(TMessage& Message) {
  if (Message.Msg == WM_DROPFILES) return;
  // The window still exists while WM_DESTROY is handled, so this is the moment to revoke. Clearing
  // FRegistered keeps SetAcceptorControl and Notification from revoking a second time.
  if (Message.Msg == WM_DESTROY && FAcceptorHandle && IsWindow(FAcceptorHandle)) {
    if (FRegistered) RevokeDragDrop(FAcceptorHandle);
    FRegistered = false;
    // The control's own end of the window still runs.
  }
  FOldWindowProc(Message);
}

void TUOTextTarget::SetAcceptTextFormats(TDropTextFormats Value) {
  if (Value == FAcceptTextFormats) return;
  FAcceptTextFormats = Value;
  // A drag already over the control is judged by the new formats from its next DragOver on.
  FDropTarget->Reevaluate();
}

TStrings* TUOTextTarget::GetDroppedFiles() {
  // The list is refilled from DroppedText on each call, so changes made to it are lost and an
  // earlier result shows the new drop. After a file drop, each line is one file name.
  FDroppedFiles->SetText(DroppedText);
  return FDroppedFiles.get();
}

void TUOTextTarget::Notification(TComponent* AComponent, TOperation Operation) {
  TUOGenericTarget::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FAcceptorControl) {
    // The control is going: its procedure is not put back.
    if (FRegistered && FAcceptorHandle && IsWindow(FAcceptorHandle)) RevokeDragDrop(FAcceptorHandle);
    FRegistered = false;
    // With the control cleared, the call in the destructor finds nothing to change and does not
    // touch the destroyed control.
    FAcceptorControl = nullptr;
    FAcceptorHandle = nullptr;
    FOldWindowProc = nullptr;
  }
}

}  // namespace uoole
