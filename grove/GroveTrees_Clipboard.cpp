// The tree's clipboard: cut and copy marks, the commands and edit actions, the native
// "Grove Tree Data" rendering and the insertion of received tree data.
#include <algorithm>
#include <cstring>

#include "grove/GroveTrees.h"
#include "platform/gui/ActnList.h"
#include "platform/ole/OleClipboard.h"

namespace {

// Locks a global block for the scope.
class TGroveGlobalLock {
public:
  // A null block or a failed GlobalLock leaves FData null. Callers therefore test Data() before
  // using it, and the destructor then has nothing to unlock.
  explicit TGroveGlobalLock(HGLOBAL Block) : FBlock(Block), FData(Block ? GlobalLock(Block) : nullptr) {}
  ~TGroveGlobalLock() {
    if (FData) GlobalUnlock(FBlock);
  }
  // A copy would unlock the same block a second time.
  TGroveGlobalLock(const TGroveGlobalLock&) = delete;
  TGroveGlobalLock& operator=(const TGroveGlobalLock&) = delete;
  void* Data() const { return FData; }

private:
  HGLOBAL FBlock;
  void* FData;
};

// Releases a medium at the end of the scope.
struct TGroveMediumRelease {
  // Held by reference, so the medium has to be declared before this object and outlive it.
  STGMEDIUM& Medium;
  ~TGroveMediumRelease() { ReleaseStgMedium(&Medium); }
};

}  // namespace

// ---------------------------------------------------------------------------------
// Drag manager, data objects and formats

IVTDragManager* TBaseGroveTree::DragManager() {
  // Created on first use. The OnCreateDragManager handler may supply its own manager; if it leaves
  // the result empty, a TGVDragManager steps in. The tree keeps the reference and the caller gets
  // a borrowed pointer.
  if (!FDragManager) {
    FDragManager = DoCreateDragManager();
    if (!FDragManager) FDragManager = ComPtr<IVTDragManager>::Adopt(new TGVDragManager(this));
  }
  return FDragManager.Get();
}

ComPtr<IVTDragManager> TBaseGroveTree::DoCreateDragManager() {
  ComPtr<IVTDragManager> result;
  if (OnCreateDragManager) OnCreateDragManager(this, result);
  return result;
}

ComPtr<IDataObject> TBaseGroveTree::DoCreateDataObject() {
  ComPtr<IDataObject> result;
  if (OnCreateDataObject) OnCreateDataObject(this, result);
  return result;
}

// The list holds plain pointers without a reference count, so an object has to unregister before
// it is freed. OwnClipboardData and ReleaseDragAndClipboard walk this list.
void TBaseGroveTree::RegisterDataObject(TGVDataObject* Object) { FDataObjects.push_back(Object); }

void TBaseGroveTree::UnregisterDataObject(TGVDataObject* Object) {
  FDataObjects.erase(std::remove(FDataObjects.begin(), FDataObjects.end(), Object), FDataObjects.end());
}

TFormatEtcArray TBaseGroveTree::CollectClipboardFormats() {
  TFormatEtcArray formats;
  if (TClipboardFormatList* list = ClipboardFormatList())
    formats = list->ListFormatsForClass(ClassInfo(), FClipboardFormats.get());
  // Runs after the registered formats are in place, so the handler sees them and can add to or
  // change the array.
  DoGetUserClipboardFormats(formats);
  return formats;
}

void TBaseGroveTree::DoGetUserClipboardFormats(TFormatEtcArray& Formats) {
  if (OnGetUserClipboardFormats) OnGetUserClipboardFormats(this, Formats);
}

void TBaseGroveTree::UpdateDropTargetRegistration() {
  if (!HandleAllocated() || ComponentState().Contains(csDesigning)) return;
  // Revoked first, because RegisterDragDrop fails for a window that is already registered. This
  // also makes it enough to call this method again after toAcceptOLEDrop changes.
  RevokeDragDrop(FHandle);
  if (!FOptions->MiscOptions().Contains(toAcceptOLEDrop)) return;
  ComPtr<IDropTarget> target;
  if (SUCCEEDED(DragManager()->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(target.Put()))))
    RegisterDragDrop(FHandle, target.Get());
}

// The clipboard may have been taken over since the copy, so the registered objects are checked
// against it. OleIsCurrentClipboard answers S_FALSE for a replaced object, which is a success code
// too, hence the comparison with S_OK.
TGVDataObject* TBaseGroveTree::OwnClipboardData() {
  for (TGVDataObject* object : FDataObjects)
    if (object->ForClipboard() && OleIsCurrentClipboard(object) == S_OK) return object;
  return nullptr;
}

void TBaseGroveTree::TakeOwnDataOffClipboard() {
  if (OwnClipboardData()) OleSetClipboard(nullptr);
}

void TBaseGroveTree::FlushOwnClipboardData() {
  // A second call finds the flag set and does nothing, so descendants can flush early and
  // ReleaseDragAndClipboard can still call this without harm.
  if (FClipboardFlushing) return;
  // From here on the data object names no tree ("Grove Tree Reference" fails) and its
  // release keeps the marks: the nodes are going anyway.
  FClipboardFlushing = true;
  // OleFlushClipboard asks the data object to render its formats and then lets go of it, so this
  // has to run while the nodes still exist.
  if (OwnClipboardData()) OleFlushClipboard();
}

void TBaseGroveTree::ReleaseDragAndClipboard() {
  // Copied rows outlive the tree, as the user expects of a copy: whatever the
  // descendants did not flush already is rendered by what is left of the tree.
  FlushOwnClipboardData();
  // Walks a copy of the list, so an object that unregisters itself during OwnerGone does not
  // disturb the loop.
  for (TGVDataObject* object : std::vector<TGVDataObject*>(FDataObjects)) object->OwnerGone();
  FDataObjects.clear();
  if (HandleAllocated()) RevokeDragDrop(FHandle);
  // A manager supplied by the event handler may be of another class; it is simply released.
  if (auto* manager = dynamic_cast<TGVDragManager*>(FDragManager.Get())) manager->OwnerGone();
  FDragManager.Reset();
  FDragImage.reset();
}

// ---------------------------------------------------------------------------------
// Cut and copy marks

void TBaseGroveTree::FlagSelectionCutOrCopy() {
  // Disabled nodes stay unmarked and are therefore left out of what RenderOLEData writes for the
  // clipboard, unless a marked ancestor brings them along.
  for (PGroveNode node : GetSelectionArray(false))
    if (!(node->States & nsDisabled)) node->States |= nsCutOrCopy;
}

void TBaseGroveTree::ClearCutOrCopyFlags() {
  // The marks are set together with one of the two pending states, so without either there is no
  // need to walk the tree.
  if (!HasState(TGroveTreeState::CopyPending) && !HasState(TGroveTreeState::CutPending)) return;
  for (PGroveNode run = GetFirstNoInit(); run; run = GetNextWithoutInit(run))
    run->States &= static_cast<std::uint16_t>(~nsCutOrCopy);
  DoStateChange({}, {TGroveTreeState::CopyPending, TGroveTreeState::CutPending});
  if (HandleAllocated() && !Destroying()) Invalidate();
}

void TBaseGroveTree::DeleteCutNodes() {
  // After a plain copy CutPending is not set, so PasteFromClipboard can call this for another
  // source tree without first asking which command was used.
  if (!HasState(TGroveTreeState::CutPending)) return;
  TGroveUpdateBracket bracket(this);
  PGroveNode run = GetFirstNoInit();
  while (run) {
    if (run->States & nsCutOrCopy) {
      // The next node outside this subtree, taken before the node goes.
      PGroveNode next = run;
      while (next != FRoot && !next->NextSibling) next = next->Parent;
      // If the marked node is the last child of A, the climb stops at A and the walk goes on with
      // A's next sibling. Reaching FRoot means nothing follows. Marked descendants need no visit,
      // as they go with the node.
      next = next == FRoot ? nullptr : next->NextSibling;
      DeleteNode(run);
      run = next;
    } else {
      run = GetNextWithoutInit(run);
    }
  }
  DoStateChange({}, {TGroveTreeState::CutPending});
}

// The result is in tree order because the walk is. With A and its child A1 both marked, Resolve
// gives A alone, which keeps A1 from being written or moved twice; without it both are listed.
std::vector<PGroveNode> TBaseGroveTree::GetSortedCutCopySet(bool Resolve) {
  std::vector<PGroveNode> result;
  PGroveNode run = GetFirstNoInit();
  while (run) {
    if (run->States & nsCutOrCopy) {
      result.push_back(run);
      if (Resolve) {
        // Skip the subtree: it goes with its marked ancestor.
        PGroveNode next = run;
        while (next != FRoot && !next->NextSibling) next = next->Parent;
        run = next == FRoot ? nullptr : next->NextSibling;
        continue;
      }
    }
    run = GetNextWithoutInit(run);
  }
  return result;
}

// ---------------------------------------------------------------------------------
// Clipboard commands

bool TBaseGroveTree::PutSelectionOnClipboard(TGroveTreeState Pending, TGroveTreeState Other) {
  if (SelectedCount() == 0) return false;
  // The object is put on the clipboard without its data: the nodes are written when somebody asks,
  // and RenderOLEData then goes by the marks set below. OleSetClipboard takes its own reference,
  // so the object survives this scope.
  auto data = ComPtr<IDataObject>::Adopt(new TGVDataObject(this, true));
  if (OleSetClipboard(data.Get()) != S_OK) return false;
  // Marked after the clipboard has accepted the object; if OleSetClipboard fails, the method has
  // returned before this point.
  FlagSelectionCutOrCopy();
  // A tree has either a cut or a copy pending, so setting one state removes the other.
  DoStateChange({Pending}, {Other});
  Invalidate();
  return true;
}

bool TBaseGroveTree::CopyToClipboard() {
  return PutSelectionOnClipboard(TGroveTreeState::CopyPending, TGroveTreeState::CutPending);
}

bool TBaseGroveTree::CutToClipboard() {
  if (FOptions->MiscOptions().Contains(toReadOnly)) return false;
  return PutSelectionOnClipboard(TGroveTreeState::CutPending, TGroveTreeState::CopyPending);
}

bool TBaseGroveTree::PasteFromClipboard() {
  if (FOptions->MiscOptions().Contains(toReadOnly)) return false;
  ComPtr<IDataObject> data;
  if (FAILED(OleGetClipboard(data.Put())) || !data) RaiseTreeError(u"Clipboard operation failed.", 2007);
  TBaseGroveTree* source = GetTreeFromDataObject(data.Get());
  // Read before the paste, as the answer decides both how the nodes travel and what is cleaned up
  // afterwards.
  const bool cut = source && source->HasState(TGroveTreeState::CutPending);
  // With a cut from a tree in this process the nodes are moved directly; otherwise they are
  // rebuilt from the rendered stream.
  const bool result = ProcessOLEData(source, data.Get(), FFocusedNode, FDefaultPasteMode, cut);
  if (source == this) {
    // The moved nodes are where they belong now: a second paste finds nothing.
    if (cut) ClearCutOrCopyFlags();
  } else if (source) {
    source->DeleteCutNodes();
  }
  return result;
}

TBaseGroveTree* TBaseGroveTree::GetTreeFromDataObject(IDataObject* DataObject) {
  if (!DataObject) return nullptr;
  FORMATETC format;
  format.cfFormat = CF_GROVETREE_REF;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  if (FAILED(DataObject->GetData(&format, &medium))) return nullptr;
  TGroveMediumRelease release{medium};
  if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) return nullptr;
  // Exactly a process id and a pointer; the pointer counts only when it names a tree
  // alive in this process (ids are reused, and the block may come from anywhere).
  if (GlobalSize(medium.hGlobal) != sizeof(DWORD) + sizeof(void*)) return nullptr;
  // Declared after the release object and so destroyed before it: the block is unlocked first and
  // freed second.
  TGroveGlobalLock lock(medium.hGlobal);
  if (!lock.Data()) return nullptr;
  DWORD process;
  void* tree;
  // Copied out with memcpy because the pointer starts at offset 4, which is not an aligned address
  // for an 8-byte pointer.
  std::memcpy(&process, lock.Data(), sizeof process);
  std::memcpy(&tree, static_cast<const std::uint8_t*>(lock.Data()) + sizeof process, sizeof tree);
  if (process != GetCurrentProcessId() || !IsLiveGroveTree(tree)) return nullptr;
  return static_cast<TBaseGroveTree*>(tree);
}

// ---------------------------------------------------------------------------------
// Receiving and rendering tree data

bool TBaseGroveTree::DoNodeCopying(PGroveNode Node, PGroveNode NewParent) {
  // Without a handler the copy is allowed.
  bool allowed = true;
  if (OnNodeCopying) OnNodeCopying(this, Node, NewParent, allowed);
  return allowed;
}

void TBaseGroveTree::DoNodeCopied(PGroveNode Node) {
  if (OnNodeCopied) OnNodeCopied(this, Node);
}

// Inserts the nodes of DataObject at TargetNode, either by moving them out of Source (Optimized)
// or by reading them from the rendered data. True means the data was processed, not that a node
// was accepted: DoNodeCopying may have refused them one by one.
bool TBaseGroveTree::ProcessOLEData(TBaseGroveTree* Source, IDataObject* DataObject, PGroveNode TargetNode,
                                    TGVNodeAttachMode Mode, bool Optimized) {
  TOperation operation(this);
  if (!DataObject || Mode == amNoWhere || FOptions->MiscOptions().Contains(toReadOnly)) return false;
  FORMATETC format;
  format.cfFormat = CF_GROVETREE;
  format.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
  if (DataObject->QueryGetData(&format) != S_OK) return false;
  TGroveUpdateBracket bracket(this);
  if (!TargetNode) TargetNode = FRoot;
  if (TargetNode == FRoot) {
    // The root has no siblings, so "before" and "after" it become its first and last child.
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    else if (Mode == amInsertAfter) Mode = amAddChildLast;
  }

  if (Optimized && Source) {
    // The nodes are held in a separate list, since the loop below removes entries from
    // FDragSelection itself. The reversal serves modes that insert at a fixed spot: to make A, B,
    // C the first children they are moved as C, B, A, and each lands in front of the one before.
    std::vector<PGroveNode> nodes =
        Source->HasState(TGroveTreeState::OLEDragging) ? Source->FDragSelection : Source->GetSortedCutCopySet(true);
    // Taken in the order that keeps them in their order where they land.
    if (Mode == amInsertAfter || Mode == amAddChildFirst) std::reverse(nodes.begin(), nodes.end());
    PGroveNode target = TargetNode == FRoot ? nullptr : TargetNode;
    for (PGroveNode node : nodes) {
      // A node cannot be moved next to or into itself, nor below one of its own descendants; such
      // nodes are skipped and stay where they are.
      if (node == target || (target && Source == this && HasAsParent(target, node))) continue;
      // Unmarked before the move, so that DeleteCutNodes does not take the node for one still to
      // be deleted.
      node->States &= static_cast<std::uint16_t>(~nsCutOrCopy);
      Source->MoveNodeTo(node, target ? target : FRoot, Mode, false);
      // Moved by the target itself: nothing is left behind for the source to delete.
      auto& dragged = Source->FDragSelection;
      dragged.erase(std::remove(dragged.begin(), dragged.end(), node), dragged.end());
    }
    return true;
  }

  STGMEDIUM medium;
  if (FAILED(DataObject->GetData(&format, &medium))) return false;
  // Declared before the lock, so on the way out the block is unlocked before the medium is
  // released.
  TGroveMediumRelease release{medium};
  std::unique_ptr<TStream> stream;
  std::string streamed;
  std::unique_ptr<TGroveGlobalLock> lock;
  if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
    char buffer[65536];
    // Reading goes on until a read returns no bytes, as a stream may deliver less than the buffer
    // holds before its end.
    ULONG got = 0;
    while (SUCCEEDED(medium.pstm->Read(buffer, sizeof buffer, &got)) && got > 0) streamed.append(buffer, got);
    stream = std::make_unique<TOLEMemoryStream>(streamed.data(), static_cast<std::int64_t>(streamed.size()));
  } else if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    lock = std::make_unique<TGroveGlobalLock>(medium.hGlobal);
    const SIZE_T size = GlobalSize(medium.hGlobal);
    // RenderOLEData puts a 4-byte length in front of the data, so a shorter block cannot hold one.
    if (!lock->Data() || size < 4) return false;
    std::uint32_t length;
    std::memcpy(&length, lock->Data(), 4);
    // The length comes with the data: never believed past the block's real end.
    const std::int64_t available = static_cast<std::int64_t>(size) - 4;
    // GlobalSize can be larger than the size asked for, so the stored length marks the real end of
    // the data. A block of 64 bytes claiming a length of 100 is read for 60 bytes.
    stream = std::make_unique<TOLEMemoryStream>(static_cast<const std::uint8_t*>(lock->Data()) + 4,
                                                std::min<std::int64_t>(length, available));
  } else {
    return false;
  }

  const TChangeReason reason = Source == this ? crNodeCopied : crNodeAdded;
  PGroveNode anchor = nullptr;
  while (stream->Position() < stream->Size()) {
    // The node is linked into the tree before ReadNode fills it, so DoNodeCopying sees a complete
    // node in its place, and a refusal has to delete it again.
    PGroveNode node = MakeNewNode();
    // Each further node goes after the one before it, so the nodes keep their order.
    if (anchor) InsertNodeAt(node, anchor, amInsertAfter);
    else InsertNodeAt(node, TargetNode, Mode);
    ReadNode(*stream, 2, node);
    if (DoNodeCopying(node, TargetNode == FRoot ? nullptr : TargetNode)) {
      // In front of a fixed target the order comes out right without an anchor: A and then B
      // before T gives A, B, T. A refused node does not become the anchor, because it is gone.
      if (Mode != amInsertBefore) anchor = node;
      DoNodeCopied(node);
      StructureChanged(node, reason);
    } else {
      DeleteNode(node);
    }
  }
  return true;
}

// Writes the tree's own format and passes other formats to the handler through DoRenderOLEData.
// The clipboard gets the marked nodes and a drag gets the selection. When the caller accepts both
// kinds of medium, the stream is chosen.
HRESULT TBaseGroveTree::RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard) {
  if (FormatEtcIn.cfFormat != CF_GROVETREE || !(FormatEtcIn.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM)))
    return DoRenderOLEData(FormatEtcIn, Medium, ForClipboard);
  const std::vector<PGroveNode> nodes = ForClipboard ? GetSortedCutCopySet(true) : GetSelectionArray(true);
  TMemoryStream data;
  for (PGroveNode node : nodes) WriteNode(data, node);
  if (FormatEtcIn.tymed & TYMED_ISTREAM) {
    IStream* stream = nullptr;
    // TRUE makes the stream own its memory block and free it with the last reference.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return E_OUTOFMEMORY;
    ULONG written = 0;
    if (data.Size() > 0) stream->Write(data.Memory(), static_cast<ULONG>(data.Size()), &written);
    LARGE_INTEGER start{};
    // Rewound, because a receiver reading from the current position would otherwise start at the
    // end and find nothing.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    // Cleared first so that pUnkForRelease is null: the receiver's ReleaseStgMedium then releases
    // the stream, whose reference passes to the medium here.
    Medium = STGMEDIUM{};
    Medium.tymed = TYMED_ISTREAM;
    Medium.pstm = stream;
    return S_OK;
  }
  if (data.Size() == 0) return E_FAIL;
  // Four extra bytes for the length that ProcessOLEData reads back.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, static_cast<SIZE_T>(data.Size()) + 4);
  if (!block) return E_OUTOFMEMORY;
  {
    // The inner scope unlocks the block before it is handed over.
    TGroveGlobalLock lock(block);
    const std::uint32_t length = static_cast<std::uint32_t>(data.Size());
    std::memcpy(lock.Data(), &length, 4);
    std::memcpy(static_cast<std::uint8_t*>(lock.Data()) + 4, data.Memory(), static_cast<std::size_t>(data.Size()));
  }
  Medium = STGMEDIUM{};
  Medium.tymed = TYMED_HGLOBAL;
  Medium.hGlobal = block;
  return S_OK;
}

HRESULT TBaseGroveTree::DoRenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard) {
  // Stays a failure unless a handler renders the format and sets the result.
  HRESULT result = E_FAIL;
  if (OnRenderOLEData) OnRenderOLEData(this, FormatEtcIn, Medium, ForClipboard, result);
  return result;
}

// ---------------------------------------------------------------------------------
// Edit actions

bool TBaseGroveTree::ExecuteAction(TBasicAction* Action) {
  // True tells the caller the action was dealt with, even if the command had nothing to do. In a
  // read-only tree cut, paste and delete fall through to the base class.
  const bool readOnly = FOptions->MiscOptions().Contains(toReadOnly);
  if (dynamic_cast<TEditSelectAll*>(Action)) {
    SelectAll(false);
    return true;
  }
  if (dynamic_cast<TEditCopy*>(Action)) {
    CopyToClipboard();
    return true;
  }
  if (!readOnly) {
    if (dynamic_cast<TEditCut*>(Action)) {
      CutToClipboard();
      return true;
    }
    if (dynamic_cast<TEditPaste*>(Action)) {
      PasteFromClipboard();
      return true;
    }
    if (dynamic_cast<TEditDelete*>(Action)) {
      DeleteSelectedNodes();
      return true;
    }
  }
  return TCustomControl::ExecuteAction(Action);
}

bool TBaseGroveTree::UpdateAction(TBasicAction* Action) {
  auto* action = dynamic_cast<TCustomAction*>(Action);
  const bool handled = dynamic_cast<TEditSelectAll*>(Action) || dynamic_cast<TEditCopy*>(Action) ||
      dynamic_cast<TEditCut*>(Action) || dynamic_cast<TEditPaste*>(Action) || dynamic_cast<TEditDelete*>(Action);
  // Without the focus the action belongs to some other control, so the base class decides.
  if (!action || !handled || !Focused()) return TCustomControl::UpdateAction(Action);
  const bool readOnly = FOptions->MiscOptions().Contains(toReadOnly);
  const bool selected = SelectedCount() > 0;
  // With no format enabled a copy would offer nothing, so cut and copy are switched off.
  const bool formats = FClipboardFormats->Count() > 0;
  if (dynamic_cast<TEditCut*>(Action)) action->SetEnabled(!readOnly && selected && formats);
  else if (dynamic_cast<TEditCopy*>(Action)) action->SetEnabled(selected && formats);
  else if (dynamic_cast<TEditDelete*>(Action)) action->SetEnabled(!readOnly && selected);
  else if (dynamic_cast<TEditPaste*>(Action)) action->SetEnabled(!readOnly);
  else action->SetEnabled(FOptions->SelectionOptions().Contains(toMultiSelect) && FVisibleCount > 0);
  return true;
}
