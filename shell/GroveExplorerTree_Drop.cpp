// The explorer tree's drag and drop with the shell: the shell's data object of the
// dragged items behind the tree's own, and drags over the tree handed to the drop
// target of the folder under the pointer.
#include "platform/core/ScopeGuard.h"
#include "platform/gui/WinUser.h"
#include "shell/GroveExplorerTree.h"

namespace GroveExplorerTree {

namespace {

// The tree's window as an OLE drop target: every call goes to the tree's shell side.
class TGveShellDropTarget final : public ComObject<IDropTarget> {
public:
  explicit TGveShellDropTarget(TCustomGroveExplorerTree* Tree) : FTree(Tree) {}
  HRESULT DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override {
    return Effect ? FTree->ShellDragEnter(Data, KeyState, POINT{Pt.x, Pt.y}, *Effect) : E_INVALIDARG;
  }
  HRESULT DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override {
    return Effect ? FTree->ShellDragOver(KeyState, POINT{Pt.x, Pt.y}, *Effect) : E_INVALIDARG;
  }
  HRESULT DragLeave() override { return FTree->ShellDragLeave(); }
  HRESULT Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override {
    return Effect ? FTree->ShellDragDrop(Data, KeyState, POINT{Pt.x, Pt.y}, *Effect) : E_INVALIDARG;
  }

private:
  TCustomGroveExplorerTree* FTree;
};

}  // namespace

// --- the data object --------------------------------------------------------------------

HRESULT TGveDataObject::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  IDataObject* shell = FOwner->ShellDataObject();
  return shell ? shell->GetData(Format, Medium) : DV_E_FORMATETC;
}

HRESULT TGveDataObject::GetDataHere(FORMATETC* Format, STGMEDIUM* Medium) {
  IDataObject* shell = FOwner->ShellDataObject();
  return shell ? shell->GetDataHere(Format, Medium) : DV_E_FORMATETC;
}

HRESULT TGveDataObject::QueryGetData(FORMATETC* Format) {
  if (!Format) return E_INVALIDARG;
  for (const FORMATETC& f : FOwner->CollectShellClipboardFormats())
    if (f.cfFormat == Format->cfFormat && (f.tymed & Format->tymed) && f.dwAspect == Format->dwAspect) return S_OK;
  return DV_E_FORMATETC;
}

HRESULT TGveDataObject::GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) {
  IDataObject* shell = FOwner->ShellDataObject();
  return shell ? shell->GetCanonicalFormatEtc(In, Out) : E_NOTIMPL;
}

HRESULT TGveDataObject::SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) {
  IDataObject* shell = FOwner->ShellDataObject();
  return shell ? shell->SetData(Format, Medium, Release) : E_NOTIMPL;
}

HRESULT TGveDataObject::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) {
  if (!Enum) return E_INVALIDARG;
  *Enum = nullptr;
  if (Direction != DATADIR_GET) return E_NOTIMPL;
  const TFormatEtcArray formats = FOwner->CollectShellClipboardFormats();
  return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), Enum);
}

HRESULT TGveDataObject::DAdvise(FORMATETC* Format, DWORD Flags, IAdviseSink* Sink, DWORD* Connection) {
  IDataObject* shell = FOwner->ShellDataObject();
  return shell ? shell->DAdvise(Format, Flags, Sink, Connection) : OLE_E_ADVISENOTSUPPORTED;
}

HRESULT TGveDataObject::DUnadvise(DWORD Connection) {
  IDataObject* shell = FOwner->ShellDataObject();
  return shell ? shell->DUnadvise(Connection) : OLE_E_ADVISENOTSUPPORTED;
}

HRESULT TGveDataObject::EnumDAdvise(IEnumSTATDATA** Enum) {
  if (!Enum) return E_INVALIDARG;
  *Enum = nullptr;
  IDataObject* shell = FOwner->ShellDataObject();
  return shell ? shell->EnumDAdvise(Enum) : OLE_E_ADVISENOTSUPPORTED;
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

ComPtr<IDataObject> TCustomGroveExplorerTree::CreateShellDataObject() {
  TNamespace* ns = NodeNamespace(GetFirstSelected());
  FShellDataObject.Reset();
  if (!ns) return {};
  TNamespaceArray selected;
  SelectedNamespaces(selected);
  FShellDataObject = ns->DataObjectOf(selected);
  if (!FShellDataObject) return {};
  return ComPtr<IDataObject>::Adopt(new TGveDataObject(this));
}

TFormatEtcArray TCustomGroveExplorerTree::CollectShellClipboardFormats() const {
  TFormatEtcArray formats = CollectClipboardFormats();
  if (!FShellDataObject) return formats;
  ComPtr<IEnumFORMATETC> shellFormats;
  if (FShellDataObject->EnumFormatEtc(DATADIR_GET, shellFormats.Put()) != S_OK || !shellFormats) return formats;
  FORMATETC f;
  ULONG fetched = 0;
  while (shellFormats->Next(1, &f, &fetched) == S_OK && fetched == 1) formats.push_back(f);
  return formats;
}

void TCustomGroveExplorerTree::RegisterShellDropTarget() {
  if (FDropTarget || !HandleAllocated() || !TreeOptions()->MiscOptions().Contains(toAcceptOLEDrop)) return;
  auto target = ComPtr<IDropTarget>::Adopt(new TGveShellDropTarget(this));
  // A window that already has a target (the tree's own drag manager) keeps it.
  if (RegisterDragDrop(Handle(), target.Get()) == S_OK) FDropTarget = target;
}

void TCustomGroveExplorerTree::RevokeShellDropTarget() {
  if (!FDropTarget) return;
  if (HandleAllocated()) RevokeDragDrop(Handle());
  FDropTarget.Reset();
}

PGroveNode TCustomGroveExplorerTree::ShellDropTarget(POINT Pt) {
  const POINT client = ScreenToClient(Pt);
  PGroveNode node = GetNodeAt(client.x, client.y);
  if (node != DropTargetNode()) {
    if (DropTargetNode()) InvalidateNode(DropTargetNode());
    SetDropTarget(node, node ? dmOnNode : dmNowhere);
    if (node) InvalidateNode(node);
  }
  if (!node && TreeOptions()->GveFolderOptions().Contains(toHideRootFolder)) return RootNode();
  return node;
}

HRESULT TCustomGroveExplorerTree::ShellDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) {
  if (!(KeyState & (MK_LBUTTON | MK_RBUTTON))) return E_INVALIDARG;
  FDragMouseButton = (KeyState & MK_LBUTTON) ? 1 : 2;
  FDragDataObject = ComPtr<IDataObject>(DataObject);
  PGroveNode target = ShellDropTarget(Pt);
  HRESULT result = S_OK;
  if (target != FLastDropTarget) {
    if (TNamespace* ns = NodeNamespace(target))
      result = ns->DragEnter(DataObject, KeyState, POINTL{Pt.x, Pt.y}, Effect);
    if (TNamespace* old = NodeNamespace(FLastDropTarget)) old->DragLeave();
    FLastDropTarget = target;
  }
  return result;
}

HRESULT TCustomGroveExplorerTree::ShellDragOver(DWORD KeyState, POINT Pt, DWORD& Effect) {
  if (FInDrop) return S_OK;
  PGroveNode target = ShellDropTarget(Pt);
  const DWORD allowed = Effect;
  if (target != FLastDropTarget) {
    if (TNamespace* ns = NodeNamespace(target); ns && FDragDataObject) {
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
  FLastDropEffect = Effect;
  return result;
}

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
  if (Effect == DROPEFFECT_NONE || !ns) {
    Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // A right-button drop offers every effect; the folder's menu chooses.
  Effect = FDragMouseButton == 2 ? SuggestDropEffect() : FLastDropEffect;
  return ns->Drop(DataObject, KeyState, POINTL{Pt.x, Pt.y}, Effect);
}

}  // namespace GroveExplorerTree
