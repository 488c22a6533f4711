// The explorer tree's drag and drop with the shell: the shell's data object of the
// dragged items behind the tree's own, and drags over the tree handed to the drop
// target of the folder under the pointer.
#include "platform/core/ScopeGuard.h"
#include "platform/gui/WinUser.h"
#include "shell/GroveExplorerTree.h"

namespace GroveExplorerTree {

// --- the data object --------------------------------------------------------------------
// The tree's own answer first; what it cannot give, the shell's data object of the same
// items may (file lists, ID lists and the other shell formats).

HRESULT TGveDataObject::ShellAnswer(HRESULT Own, const std::function<HRESULT(IDataObject*)>& Call) {
  // Any result but S_OK, S_FALSE included, sends the call on. The shell's result then replaces
  // Own; without an explorer or a shell object, Own is returned unchanged.
  IDataObject* shell = Own != S_OK && FExplorer ? FExplorer->ShellDataObject() : nullptr;
  return shell ? Call(shell) : Own;
}

// The base call is an argument, so it has finished before ShellAnswer decides. The lambda can
// capture by reference because it runs, if at all, inside that call.
HRESULT TGveDataObject::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  return ShellAnswer(TGVDataObject::GetData(Format, Medium),
                     [&](IDataObject* Shell) { return Shell->GetData(Format, Medium); });
}

HRESULT TGveDataObject::GetDataHere(FORMATETC* Format, STGMEDIUM* Medium) {
  return ShellAnswer(TGVDataObject::GetDataHere(Format, Medium),
                     [&](IDataObject* Shell) { return Shell->GetDataHere(Format, Medium); });
}

HRESULT TGveDataObject::GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) {
  return ShellAnswer(TGVDataObject::GetCanonicalFormatEtc(In, Out),
                     [&](IDataObject* Shell) { return Shell->GetCanonicalFormatEtc(In, Out); });
}

// The same Release flag goes to whichever object takes the data, so the medium's ownership follows
// the COM rule for the one that accepts it.
HRESULT TGveDataObject::SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) {
  return ShellAnswer(TGVDataObject::SetData(Format, Medium, Release),
                     [&](IDataObject* Shell) { return Shell->SetData(Format, Medium, Release); });
}

HRESULT TGveDataObject::DAdvise(FORMATETC* Format, DWORD Flags, IAdviseSink* Sink, DWORD* Connection) {
  return ShellAnswer(TGVDataObject::DAdvise(Format, Flags, Sink, Connection),
                     [&](IDataObject* Shell) { return Shell->DAdvise(Format, Flags, Sink, Connection); });
}

// A connection the base does not know may have been made by the shell's object through DAdvise, so
// it is offered there next.
HRESULT TGveDataObject::DUnadvise(DWORD Connection) {
  return ShellAnswer(TGVDataObject::DUnadvise(Connection),
                     [&](IDataObject* Shell) { return Shell->DUnadvise(Connection); });
}

HRESULT TGveDataObject::EnumDAdvise(IEnumSTATDATA** Enum) {
  // Cleared first so that the caller finds null if neither object supplies an enumerator.
  if (Enum) *Enum = nullptr;
  return ShellAnswer(TGVDataObject::EnumDAdvise(Enum), [&](IDataObject* Shell) { return Shell->EnumDAdvise(Enum); });
}

// --- the tree's side ------------------------------------------------------------------------

bool TCustomGroveExplorerTree::DoDragAllowed(PGroveNode Node, TColumnIndex Column) {
  TNamespace* ns = NodeNamespace(Node);
  if (!TreeOptions()->GveShellOptions().Contains(toDragDrop) ||
      !TreeOptions()->MiscOptions().Contains(toAcceptOLEDrop) || !ns || ns->IsDesktop())
    return false;
  bool allowed = true;
  if (OnDragAllowed) OnDragAllowed(this, Node, Column, allowed);
  if (allowed) SetDragOperations({doCopy, doMove, doLink});
  return allowed;
}

// An object from the base class wins. Otherwise the first selected namespace builds one shell
// object for the whole selection, and a TGveDataObject is returned in front of it. An empty
// selection or a failure by the shell gives an empty pointer.
ComPtr<IDataObject> TCustomGroveExplorerTree::DoCreateDataObject() {
  if (ComPtr<IDataObject> own = TCustomGroveStringTree::DoCreateDataObject()) return own;
  TNamespace* ns = NodeNamespace(GetFirstSelected());
  // Dropped before the early returns, so a failed attempt does not leave the previous drag's
  // formats for CollectClipboardFormats.
  FShellDataObject.Reset();
  if (!ns) return {};
  TNamespaceArray selected;
  SelectedNamespaces(selected);
  FShellDataObject = ns->DataObjectOf(selected);
  if (!FShellDataObject) return {};
  return ComPtr<IDataObject>::Adopt(new TGveDataObject(this));
}

// The tree's formats come first and the shell's are appended without removing duplicates. If the
// shell's list cannot be read, the tree's formats alone are returned.
TFormatEtcArray TCustomGroveExplorerTree::CollectClipboardFormats() {
  TFormatEtcArray formats = TCustomGroveStringTree::CollectClipboardFormats();
  if (!FShellDataObject) return formats;
  ComPtr<IEnumFORMATETC> shellFormats;
  if (FShellDataObject->EnumFormatEtc(DATADIR_GET, shellFormats.Put()) != S_OK || !shellFormats) return formats;
  FORMATETC f;
  ULONG fetched = 0;
  while (shellFormats->Next(1, &f, &fetched) == S_OK && fetched == 1) formats.push_back(f);
  return formats;
}

// Finds the node under a screen point and moves the drop mark to it, repainting the old and the
// new node only when the mark changes.
PGroveNode TCustomGroveExplorerTree::ShellDropTarget(POINT Pt) {
  const POINT client = ScreenToClient(Pt);
  PGroveNode node = GetNodeAt(client.x, client.y);
  if (node != DropTargetNode()) {
    if (DropTargetNode()) InvalidateNode(DropTargetNode());
    SetDropTarget(node, node ? dmOnNode : dmNowhere);
    if (node) InvalidateNode(node);
  }
  // Empty space stands for the hidden root folder, so a drop there goes into it. The mark itself
  // stays on no node.
  if (!node && TreeOptions()->GveFolderOptions().Contains(toHideRootFolder)) return RootNode();
  return node;
}

HRESULT TCustomGroveExplorerTree::ShellDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) {
  if (!(KeyState & (MK_LBUTTON | MK_RBUTTON))) return E_INVALIDARG;
  // 1 means left and 2 right; with both held, left wins. The value is kept for ShellDragDrop,
  // which uses it to choose how the effect is decided.
  FDragMouseButton = (KeyState & MK_LBUTTON) ? 1 : 2;
  // Held for the whole drag because ShellDragOver receives no data object, yet must pass one to
  // each folder newly entered.
  FDragDataObject = ComPtr<IDataObject>(DataObject);
  PGroveNode target = ShellDropTarget(Pt);
  HRESULT result = S_OK;
  // FLastDropTarget is the node whose folder was last entered. The new folder is entered before
  // the old one is left, and a target that has not changed is not entered again.
  if (target != FLastDropTarget) {
    if (TNamespace* ns = NodeNamespace(target))
      result = ns->DragEnter(DataObject, KeyState, POINTL{Pt.x, Pt.y}, Effect);
    if (TNamespace* old = NodeNamespace(FLastDropTarget)) old->DragLeave();
    FLastDropTarget = target;
  }
  return result;
}

HRESULT TCustomGroveExplorerTree::ShellDragOver(DWORD KeyState, POINT Pt, DWORD& Effect) {
  // While a drop is being carried out, further drag-over calls must not move the target or
  // overwrite the stored effect.
  if (FInDrop) return S_OK;
  PGroveNode target = ShellDropTarget(Pt);
  const DWORD allowed = Effect;
  if (target != FLastDropTarget) {
    if (TNamespace* ns = NodeNamespace(target); ns && FDragDataObject) {
      // DragEnter answers into a copy so that DragOver still gets every effect the source allows.
      // If Effect arrives as 3, copy and move, and DragEnter reduces its copy to 1, DragOver still
      // starts from 3.
      DWORD enter = allowed;
      ns->DragEnter(FDragDataObject.Get(), KeyState, POINTL{Pt.x, Pt.y}, enter);
    }
    if (TNamespace* old = NodeNamespace(FLastDropTarget)) old->DragLeave();
    FLastDropTarget = target;
  }
  HRESULT result = S_OK;
  if (TNamespace* ns = NodeNamespace(target); ns && FDragDataObject)
    result = ns->DragOver(KeyState, POINTL{Pt.x, Pt.y}, Effect);
  else Effect = DROPEFFECT_NONE;
  // Remembered for a left-button drop, which carries out what the last drag-over answered.
  FLastDropEffect = Effect;
  return result;
}

// Leaves the folder while FLastDropTarget still names it, then lets go of the data object and the
// drop mark.
HRESULT TCustomGroveExplorerTree::ShellDragLeave() {
  if (TNamespace* ns = NodeNamespace(FLastDropTarget)) ns->DragLeave();
  FLastDropTarget = nullptr;
  FDragDataObject.Reset();
  if (DropTargetNode()) InvalidateNode(DropTargetNode());
  SetDropTarget(nullptr, dmNowhere);
  return S_OK;
}

HRESULT TCustomGroveExplorerTree::ShellDragDrop(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) {
  FInDrop = true;
  WaitCursor(true);
  // Clears the drag state on each way out, the early return included. The marked node is
  // invalidated before the mark is cleared, since afterwards DropTargetNode would no longer give
  // the node to repaint.
  auto done = core::OnScopeExit([this] {
    FLastDropTarget = nullptr;
    FDragDataObject.Reset();
    FInDrop = false;
    if (DropTargetNode()) InvalidateNode(DropTargetNode());
    SetDropTarget(nullptr, dmNowhere);
    WaitCursor(false);
  });
  PGroveNode target = ShellDropTarget(Pt);
  TNamespace* ns = NodeNamespace(target);
  // Without an effect or a folder nothing is dropped, and the source is told so through
  // DROPEFFECT_NONE while the call itself succeeds.
  if (Effect == DROPEFFECT_NONE || !ns) {
    Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // A right-button drop offers every effect; the folder's menu chooses.
  Effect = FDragMouseButton == 2 ? SuggestDropEffect(nullptr, TShiftState(), Pt, Effect) : FLastDropEffect;
  // A left-button drop passes the effect agreed during the drag: if the last drag-over answered 2,
  // move, then 2 goes in even when the drop arrived with 3.
  return ns->Drop(DataObject, KeyState, POINTL{Pt.x, Pt.y}, Effect);
}

// The tree's own handling (drop mark, auto-expansion, auto-scroll, the drag picture)
// runs first; what the folder under the pointer answers is what the drag hears.
HRESULT TCustomGroveExplorerTree::OLEDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) {
  // Tested here as well as in ShellDragEnter, so the base does not begin a drag that would then be
  // refused.
  if (!(KeyState & (MK_LBUTTON | MK_RBUTTON))) return E_INVALIDARG;
  DWORD own = Effect;
  TCustomGroveStringTree::OLEDragEnter(DataObject, KeyState, Pt, own);
  return ShellDragEnter(DataObject, KeyState, Pt, Effect);
}

HRESULT TCustomGroveExplorerTree::OLEDragOver(TObject* Source, DWORD KeyState, TDragState State, POINT Pt,
                                              DWORD& Effect) {
  // The base writes its answer into this copy, which is discarded; the folder must see the
  // source's effects as they arrived.
  DWORD own = Effect;
  TCustomGroveStringTree::OLEDragOver(Source, KeyState, State, Pt, own);
  return ShellDragOver(KeyState, Pt, Effect);
}

HRESULT TCustomGroveExplorerTree::OLEDragLeave() {
  TCustomGroveStringTree::OLEDragLeave();
  return ShellDragLeave();
}

HRESULT TCustomGroveExplorerTree::OLEDragDrop(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) {
  // The base runs the application's OnDragDrop; the files themselves go to the folder.
  DWORD own = Effect;
  // Must come before ShellDragDrop, whose cleanup clears the drop mark and the drag state.
  TCustomGroveStringTree::OLEDragDrop(DataObject, KeyState, Pt, own);
  return ShellDragDrop(DataObject, KeyState, Pt, Effect);
}

}  // namespace GroveExplorerTree
