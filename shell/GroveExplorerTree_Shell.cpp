// The explorer tree with the shell: change-notifier batches, threaded icons, rename
// through the shell, execution, the clipboard verbs and the window messages that carry
// them.
#include <thread>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "shell/GroveExplorerColumns.h"
#include "shell/GroveExplorerTree.h"
#include "shell/GroveShellAutoComplete.h"

namespace GroveExplorerTree {

using GroveIconThread::ImageThreadManager;
using GroveIconThread::PIconRequest;
using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;
using GroveShellNotifier::ChangeNotifier;
using GroveShellNotifier::ReleaseEventList;
using GroveShellNotifier::TGroveShellEvent;
using GroveShellNotifier::TGroveShellEventList;
using GroveShellNotifier::WM_EDITREOPEN;
using GroveShellNotifier::WM_ICONTHREADREPLY;
using GroveShellNotifier::WM_SHELLNOTIFY;

namespace {

// The folder part of a parsing name, up to and including its last separator.
std::u16string FolderPartOf(const std::u16string& Name) {
  // Media events compare the results of this for two names: "D:\Photos" gives "D:\", while
  // "D:\Photos\2020" gives "D:\Photos\". A name without a separator gives an empty string.
  const std::size_t at = Name.find_last_of(u"\\/");
  return at == std::u16string::npos ? std::u16string() : Name.substr(0, at + 1);
}

}  // namespace

// --- registrations -------------------------------------------------------------------

void TCustomGroveExplorerTree::SetChangeNotifierActive(bool On) {
  // FChangeNotifierRegistered mirrors the registration, so asking for the state already held does
  // nothing and register and unregister calls stay paired.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning) || FConstructing ||
      FChangeNotifierRegistered == On)
    return;
  if (!On) {
    // A batch already posted would otherwise never be given back.
    if (HandleAllocated()) DispatchQueuedShellEvents(true);
    // Unregistering follows the draining above, so the batches already in the queue are handled
    // while the tree still counts as registered.
    ChangeNotifier()->UnRegisterShellChangeNotify(this);
    FChangeNotifierRegistered = false;
  } else if (TreeOptions()->GveMiscOptions().Contains(toChangeNotifierThread)) {
    // Without toChangeNotifierThread a request to switch on ends here silently and the flag stays
    // false.
    ChangeNotifier()->RegisterShellChangeNotify(this);
    FChangeNotifierRegistered = true;
  }
}

// Empties the queue of shell batches, either acting on them or only giving them back. Each message
// carries its event list as a pointer in wParam, so a message taken off the queue must have its
// list released in both cases.
void TCustomGroveExplorerTree::DispatchQueuedShellEvents(bool HandleEvents) {
  MSG msg;
  while (PeekMessage(&msg, Handle(), WM_SHELLNOTIFY, WM_SHELLNOTIFY, PM_REMOVE)) {
    if (!HandleEvents) {
      ReleaseEventList(reinterpret_cast<TGroveShellEventList*>(msg.wParam));
      continue;
    }
    // The message is rebuilt and handed straight to WMShellNotify, which releases the list itself;
    // releasing it here as well would give it back twice.
    TMessage m{msg.message, msg.wParam, msg.lParam, 0};
    WMShellNotify(m);
  }
}

// Runs on WM_NCDESTROY. It doesn't go through SetChangeNotifierActive(false), because that would
// act on the queued events and refresh nodes of a tree that is being torn down.
void TCustomGroveExplorerTree::UnregisterOnDestroy() {
  SetThreadedImagesActive(false);
  if (!FChangeNotifierRegistered) return;
  // A tree going away gives its queued batches back without acting on them.
  if (HandleAllocated()) DispatchQueuedShellEvents(false);
  ChangeNotifier()->UnRegisterShellChangeNotify(this);
  FChangeNotifierRegistered = false;
}

// Switching off goes in a fixed order: withdraw the open requests, free the answers already
// posted, unregister, and clear the flag last.
void TCustomGroveExplorerTree::SetThreadedImagesActive(bool On) {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning) || FConstructing ||
      FThreadedImagesActive == On)
    return;
  if (On) {
    ImageThreadManager()->RegisterControl(this);
    FThreadedImagesActive = true;
    return;
  }
  // Withdrawing comes before the queue is drained. The other way round, a request answered between
  // the two steps could leave its reply behind in the queue.
  WithdrawIconRequests();
  // Answers already posted hold records only the manager may free.
  if (HandleAllocated()) {
    MSG msg;
    while (PeekMessage(&msg, Handle(), WM_ICONTHREADREPLY, WM_ICONTHREADREPLY, PM_REMOVE))
      if (msg.wParam) ImageThreadManager()->ReleaseItem(reinterpret_cast<PIconRequest>(msg.wParam), FMalloc.Get());
  }
  ImageThreadManager()->UnRegisterControl(this);
  FThreadedImagesActive = false;
}

// Used when threading is switched off and when a node collapses. It must leave the manager's
// queue, the pending flag in each namespace and FIconPendingNodes in agreement.
void TCustomGroveExplorerTree::WithdrawIconRequests() {
  ImageThreadManager()->ClearPendingItems(this, WM_ICONTHREADREPLY, FMalloc.Get());
  // A withdrawn node asks again when it is next painted.
  for (PGroveNode node : FIconPendingNodes)
    if (TNamespace* ns = NodeNamespace(node)) ns->SetIconRequestPending(false);
  // With the set empty, a reply that still arrives finds no node in WMIconReady and changes
  // nothing.
  FIconPendingNodes.clear();
}

void TCustomGroveExplorerTree::CreateWnd() {
  // The base class makes the window first, since both registrations below are for a tree whose
  // messages need a handle.
  TCustomGroveStringTree::CreateWnd();
  // UnregisterOnDestroy cleared both flags when the previous window went, so after a window is
  // recreated these setters see a change and register the tree again.
  SetThreadedImagesActive(TreeOptions()->GveImageOptions().Contains(toThreadedImages));
  SetChangeNotifierActive(TreeOptions()->GveMiscOptions().Contains(toChangeNotifierThread));
  // The system image list may have changed while the window was away.
  for (PGroveNode n = GetFirstNoInit(); n; n = GetNextWithoutInit(n))
    if (TNamespace* ns = NodeNamespace(n)) ns->Invalidate(true);
}

// Nothing is unregistered here. That waits for WM_NCDESTROY in WndProc, which also arrives when a
// parent window takes this one down with it.
void TCustomGroveExplorerTree::DestroyWnd() { TCustomGroveStringTree::DestroyWnd(); }

// --- shell events ----------------------------------------------------------------------

void TCustomGroveExplorerTree::DoShellNotify(TGroveShellEvent* ShellEvent) {
  // The handler gets the event itself and can set Handled in it, which stops HandleShellEvent from
  // acting on it.
  if (OnShellNotify) OnShellNotify(this, ShellEvent);
}

// Owns the list from here on. The scope guard unlocks and releases it even if handling an event
// throws, and it unlocks first because the list may not outlive its release.
void TCustomGroveExplorerTree::WMShellNotify(TMessage& Message) {
  auto* list = reinterpret_cast<TGroveShellEventList*>(Message.WParam);
  if (!list) return;
  TList* events = list->LockList();
  auto release = core::OnScopeExit([list] {
    list->UnlockList();
    ReleaseEventList(list);
  });
  for (int i = 0; i < events->Count(); ++i) HandleShellEvent(static_cast<TGroveShellEvent*>(events->Get(i)));
}

// Goes with DropHeldMessage below: a shell batch held back and then dropped still carries its
// list, which has to be released there.
bool TCustomGroveExplorerTree::HoldsWhileWaitingForWorker(UINT Msg) const { return Msg == WM_SHELLNOTIFY; }

void TCustomGroveExplorerTree::DropHeldMessage(const MSG& Msg) {
  if (Msg.message == WM_SHELLNOTIFY) ReleaseEventList(reinterpret_cast<TGroveShellEventList*>(Msg.wParam));
}

// Turns one shell event into the smallest refresh that covers it: repainting an icon, re-reading
// one item, re-reading a folder, or refreshing the whole tree. The application sees the event
// first and can claim it.
void TCustomGroveExplorerTree::HandleShellEvent(TGroveShellEvent* Event) {
  using namespace GroveShellNotifier;
  DoShellNotify(Event);
  // An edit in progress keeps its node; the editor's end handles what is queued.
  if (Event->Handled || IsEditing()) return;
  const ShellNotifyKind kind = Event->ShellNotifyEvent;
  // True when the tree shows no files, that is when foNonFolders is missing from FFileObjects; it
  // is passed on to each re-read of a folder below.
  const bool sortAfter = !FFileObjects.Contains(foNonFolders);
  if (kind == vsneUpdateDir && Event->PIDL1 && TreeOptions()->GveMiscOptions().Contains(toTrackChangesInMappedDrives)) {
    TNamespace ns(Event->PIDL1, nullptr);
    // The event owns PIDL1. Without this the namespace would free the list on leaving scope and
    // the event would be left with a dangling pointer.
    ns.SetFreePIDLOnDestroy(false);
    // Drive roots here are mount points: only a mount point's own path has a drive type,
    // so a remote one is a network drive's root.
    const std::u16string name = ns.ParsingName();
    if (ns.IsFolder() && GetDriveTypeW(name.c_str()) == DRIVE_REMOTE) {
      // The return keeps the same update from being handled a second time by the vsneUpdateDir
      // case below.
      RefreshNode(FindNodeByPIDL(Event->PIDL1));
      return;
    }
  }
  switch (kind) {
    case vsneAssoccChanged: RebuildShellIconCache(); break;
    // Changed attributes alter how the folder's children look, not which ones there are, so they
    // are invalidated without the folder being read again.
    case vsneAttributes: InvalidateChildNamespaces(FindExistingNodeByPIDL(Event->ParentPIDL1), false); break;
    case vsneDriveAdd:
    case vsneDriveAddGUI:
    case vsneDriveRemoved:
    case vsneRenameFolder:
    case vsneRenameItem:
      // Drives coming or going and renames change the parent's list of children, so the parent is
      // re-read. If the parent has no node in the tree there is nothing to update.
      if (PGroveNode node = Event->ParentPIDL1 ? FindExistingNodeByPIDL(Event->ParentPIDL1) : nullptr)
        ReReadAndRefreshNode(node, sortAfter);
      break;
    case vsneFreeSpace:
      // Free space is a detail of the drives, so the children of the drives folder are
      // invalidated. DrivesFolder is tested first because it can be null.
      if (GroveNamespace::DrivesFolder)
        InvalidateChildNamespaces(FindExistingNodeByPIDL(GroveNamespace::DrivesFolder->AbsolutePIDL()), false);
      break;
    case vsneMediaInserted:
    case vsneMediaRemoved: {
      if (!Event->PIDL1) break;
      TNamespace ns(Event->PIDL1, nullptr);
      ns.SetFreePIDLOnDestroy(false);
      if (ComPtr<IShellFolder> parent = ns.ParentShellFolder()) {
        LPCITEMIDLIST item = ns.RelativePIDL();
        // The call is made for its effect and its result is ignored: SFGAO_VALIDATE tells the
        // folder to check the item anew instead of answering from what it has cached about the old
        // medium.
        ULONG attributes = SFGAO_VALIDATE;
        parent->GetAttributesOf(1, &item, &attributes);
      }
      // A drive with a node gets just that node refreshed. Otherwise the tree may be rooted on the
      // drive: an event for "D:\" with the root at "D:\Photos" gives "D:\" for both and refreshes
      // the tree, while a root at "D:\Photos\2020" doesn't match.
      if (PGroveNode node = FindExistingNodeByPIDL(Event->PIDL1)) RefreshNode(node);
      else if (FRootFolderNamespace &&
               FolderPartOf(ns.ParsingName()) == FolderPartOf(FRootFolderNamespace->ParsingName()))
        RefreshTree();
      break;
    }
    case vsneNetShare:
    case vsneNetUnShare:
    case vsneServerDisconnect:
    case vsneUpdateItem: {
      PGroveNode node = Event->PIDL1 ? FindExistingNodeByPIDL(Event->PIDL1) : nullptr;
      if (TNamespace* ns = NodeNamespace(node)) {
        TGroveUpdateBracket bracket(this);
        // One item changed, so its own data is refreshed under the tree's current folder, file and
        // hidden filters, and the rest of its folder is left alone.
        ns->RefreshFromParent(FFileObjects.Contains(foFolders), FFileObjects.Contains(foNonFolders),
                              FFileObjects.Contains(foHidden));
        InvalidateNode(node);
      }
      break;
    }
    case vsneUpdateDir:
      if (!Event->PIDL1) break;
      // An empty ID list stands for the desktop, the top of the shell namespace, so such an update
      // concerns the whole tree and not one node.
      if (TPIDLManager::IsEmptyIDList(Event->PIDL1)) RefreshTree();
      else ReReadAndRefreshNode(FindExistingNodeByPIDL(Event->PIDL1), sortAfter);
      break;
    // For this event the shell sends an index into the system image list in the first value, not
    // an item, so the nodes using that image have to be searched for.
    case vsneUpdateImage: InvalidateImageIndex(static_cast<int>(Event->DWord1)); break;
    default: break;  // creations, deletions and folder makes come with their folder's update
  }
}

void TCustomGroveExplorerTree::RebuildShellIconCache() {
  // The option skips the tree refresh as well as the re-attaching of the lists.
  if (TreeOptions()->GveMiscOptions().Contains(toNoRebuildIconListOnAssocChange)) return;
  // This system keeps no icon size to toggle, so the lists are only attached afresh.
  try {
    // Both attachments share one try block: if the small list fails, the large one is not
    // attempted, and the refresh below still runs.
    GroveShellAutoComplete::SmallSysImages()->AttachToSystemList(false);
    GroveShellAutoComplete::LargeSysImages()->AttachToSystemList(true);
  } catch (const std::exception&) {  // a failed re-attach keeps the old lists; the refresh follows
  }
  RefreshTree();
}

void TCustomGroveExplorerTree::InvalidateImageIndex(int ImageIndex) {
  WaitCursor(true);
  // The guard restores the cursor on every way out, an exception included.
  auto done = core::OnScopeExit([this] { WaitCursor(false); });
  for (PGroveNode n = GetFirstNoInit(); n; n = GetNextWithoutInit(n)) {
    TNamespace* ns = NodeNamespace(n);
    if (!ns) continue;
    // The closed and the open icon both count, because a node showing one of them now can show the
    // other as soon as it is expanded, collapsed or selected.
    if (ns->IconIndex(false, 0, false) == ImageIndex || ns->IconIndex(true, 0, false) == ImageIndex) {
      ns->Invalidate(true);
      InvalidateNode(n);
    }
  }
}

// --- images ----------------------------------------------------------------------------

void TCustomGroveExplorerTree::DoGetImageIndex(PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool& Ghosted,
                                               int& Index) {
  TNamespace* ns = NodeNamespace(Node);
  // Icons belong to the main column. A negative column means the tree is asked without regard to
  // columns.
  if (ns && (Column < 0 || Column == Header()->MainColumn())) {
    const TGveImageOptions images = TreeOptions()->GveImageOptions();
    const TGveFolderOptions folders = TreeOptions()->GveFolderOptions();
    const int size = images.Contains(toLargeImages) ? 1 : 0;
    if (ns->IconIndexReady() || !FThreadedImagesActive || ComponentState().Contains(csDesigning)) {
      Ghosted = ns->IsGhosted() && !folders.Contains(toDisableGhostedFolders);
      switch (Kind) {
        case ikOverlay:
          // The link overlay wins over the shared one, so a shared link gets 1. An item that is
          // neither leaves Index as the caller set it.
          if (ns->IsLink()) Index = 1;
          else if (ns->IsShared()) Index = 0;
          break;
        case ikNormal: Index = ns->IconIndex(Expanded(Node), size, true); break;
        case ikSelected:
          // With toShowOpenIconOnSelect a selected node shows the open icon even while collapsed;
          // without it only an expanded node does.
          Index = ns->IconIndex(folders.Contains(toShowOpenIconOnSelect) || Expanded(Node), size, true);
          break;
        default: break;
      }
    } else if (Kind == ikState || Kind == ikOverlay) {
      // Overlay and state images wait until the icon is known; until then -1 means no image.
      Index = -1;
    } else {
      // A node is painted many times before its answer arrives. The pending flag keeps that to one
      // request, and the set remembers which nodes are waiting.
      if (!ns->IconRequestPending()) {
        ns->SetIconRequestPending(true);
        FIconPendingNodes.insert(Node);
        // The node's address travels with the request as plain user data. The node may be gone
        // when the reply comes, so WMIconReady must not follow it unchecked.
        ImageThreadManager()->AddNewItem(this, WM_ICONTHREADREPLY, ns->AbsolutePIDL(), size == 1,
                                         reinterpret_cast<std::intptr_t>(Node), 0);
      }
      Index = ns->IsFolder() && ns->IsFileSystem() ? FFolderImageIndex : FUnknownFileImageIndex;
    }
  }
  // The base class runs last and receives the values chosen above, so it can still change them.
  TCustomGroveStringTree::DoGetImageIndex(Node, Kind, Column, Ghosted, Index);
}

void TCustomGroveExplorerTree::WMIconReady(TMessage& Message) {
  auto* request = reinterpret_cast<PIconRequest>(Message.WParam);
  if (!request) return;
  auto node = reinterpret_cast<PGroveNode>(request->UserData);
  // erase compares the address without following it and returns 0 for a node that is no longer
  // waiting. Only a node still in the set is dereferenced, which is why the erase must come before
  // NodeNamespace.
  if (TNamespace* ns = FIconPendingNodes.erase(node) ? NodeNamespace(node) : nullptr) {
    ns->StoreThreadIconIndex(request->IconIndex, true);
    InvalidateNode(node);
  }
  if (FThreadedImagesActive) ImageThreadManager()->ReleaseItem(request, FMalloc.Get());
}

void TCustomGroveExplorerTree::DoCollapsed(PGroveNode Node) {
  TCustomGroveStringTree::DoCollapsed(Node);
  // This withdraws the requests of the whole tree, not just those below Node; nodes still in view
  // ask again when painted. While the tree is browsing the requests are kept.
  if (FThreadedImagesActive && !FBrowsing) WithdrawIconRequests();
}

bool TCustomGroveExplorerTree::DoExpanding(PGroveNode Node) {
  // Without toBrowseExecuteFolder only the first node expands freely, and others need a click on
  // their button. FExpandButtonHit is set only while HandleShellMouseMessage is passing such a
  // click on.
  const bool allowed =
      TreeOptions()->GveMiscOptions().Contains(toBrowseExecuteFolder) || Node == GetFirstNoInit() || FExpandButtonHit;
  return allowed && TCustomGroveStringTree::DoExpanding(Node);
}

// --- rename ----------------------------------------------------------------------------

TCustomGroveExplorerTree::TColumnRenameKind TCustomGroveExplorerTree::ColumnRenameKind(TColumnIndex Column) {
  // Without header columns the one text a node shows is its name.
  if (Column < 0 || Header()->Columns()->Count() == 0) return crName;
  // An index out of range or a column of another class gives null, which every branch below treats
  // as not editable unless it proves otherwise.
  auto* column = Header()->Columns()->ColumnIndexValid(Column)
      ? dynamic_cast<TGveColumn*>((*Header()->Columns())[Column])
      : nullptr;
  if (FColumnDetails == cdShellColumns) {
    // The first FShellColumnCount columns come from the shell and later ones from the application.
    // With a count of 4, columns 0 to 3 are the shell's and column 4 can be edited only if it is
    // cdCustom.
    if (Column >= FShellColumnCount) return column && column->ColumnDetails() == cdCustom ? crApplication : crNone;
    // Shell column 0 is the item's name; the remaining ones are details the shell works out
    // itself.
    return column && column->ShellColumn() == 0 ? crName : crNone;
  }
  if (!column) return crNone;
  switch (column->ColumnDetails()) {
    case cdFileName: return crName;
    case cdCustom: return crApplication;
    default: return crNone;
  }
}

void TCustomGroveExplorerTree::DoEditing(PGroveNode Node, TColumnIndex Column, bool& Allowed) {
  // The item's name and the application's own columns can be edited; the shell's details
  // cannot.
  if (Allowed && Column >= 0) Allowed = ColumnRenameKind(Column) != crNone;
  TCustomGroveStringTree::DoEditing(Node, Column, Allowed);
}

void TCustomGroveExplorerTree::DoNewText(PGroveNode Node, TColumnIndex Column, const std::u16string& Text) {
  if (HasState(TGroveTreeState::EditPending)) MessageBeep(0);
  TNamespace* ns = NodeNamespace(Node);
  // Only a name column renames the item: a text given to a detail column (a size, a
  // date) is no name, so it goes to the application like a custom column's.
  if (ColumnRenameKind(Column) != crName || !ns) {
    TCustomGroveStringTree::DoNewText(Node, Column, Text);
    return;
  }
  // The item is renamed through the shell. On success the cached data still describes the old name
  // and is dropped before the repaint.
  if (ns->Rename(Text)) {
    ns->ClearCachedData();
    InvalidateNode(Node);
  } else if (HandleAllocated()) {
    // Posted rather than called, because the current editor is still closing; WMRenameRetry opens
    // a new one once this call has unwound.
    PostMessage(Handle(), WM_EDITREOPEN, reinterpret_cast<WPARAM>(Node), 0);
  }
}

bool TCustomGroveExplorerTree::DoEndEdit() {
  // Changes the edit caused are let in first, so the renamed node is current after it.
  if (HandleAllocated() && FChangeNotifierRegistered) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    DispatchQueuedShellEvents(true);
  }
  return TCustomGroveStringTree::DoEndEdit();
}

void TCustomGroveExplorerTree::WMRenameRetry(TMessage& Message) {
  MessageBeep(0);
  // The address comes from a posted message, so it is only compared with the nodes in the tree and
  // is not used until one of them matches.
  auto node = reinterpret_cast<PGroveNode>(Message.WParam);
  // The node may have gone with a refresh in between.
  for (PGroveNode n = GetFirstNoInit(); n; n = GetNextWithoutInit(n))
    if (n == node) {
      // Without header columns there is no column 0 to edit, so ColumnNone is passed.
      EditNode(node, Header()->Columns()->Count() > 0 ? 0 : ColumnNone);
      return;
    }
}

// --- double click and execution ----------------------------------------------------------

void TCustomGroveExplorerTree::DoTreeDblClick(TMouseButton Button, POINT Point) {
  if (OnTreeDblClick) OnTreeDblClick(this, GetNodeAt(Point.x, Point.y), Button, Point);
}

void TCustomGroveExplorerTree::DoShellExecute(PGroveNode Node) {
  TNamespace* ns = NodeNamespace(Node);
  if (!ns || !TreeOptions()->GveMiscOptions().Contains(toExecuteOnDblClk)) return;
  std::u16string workingDir, arguments;
  bool allow = true;
  // The handler can fill in the working directory and arguments or veto the run; both strings
  // start empty and allow starts true.
  if (OnShellExecute) OnShellExecute(this, ns, workingDir, arguments, allow);
  if (!allow) return;
  ExecuteNamespace(ns, workingDir, arguments);
  // Links to folders are followed inside the tree after the execution. BrowseToLinkTarget checks
  // the target and leaves links to files alone.
  if (ns->IsLink() && TreeOptions()->GveMiscOptions().Contains(toBrowseExecuteFolderShortcut))
    BrowseToLinkTarget(ns, workingDir, arguments);
}

bool TCustomGroveExplorerTree::ExecuteNamespace(TNamespace* Namespace, const std::u16string& WorkingDir,
                                                const std::u16string& CmdLineArgument) {
  const TGveMiscOptions misc = TreeOptions()->GveMiscOptions();
  // Both browse options are passed on negated. With toBrowseExecuteFolderShortcut set the last
  // argument is false, and DoShellExecute follows the folder link itself.
  return Namespace &&
      Namespace->ShellExecute(WorkingDir, CmdLineArgument, !misc.Contains(toBrowseExecuteFolder),
                              !misc.Contains(toBrowseExecuteFolderShortcut));
}

void TCustomGroveExplorerTree::BrowseToLinkTarget(TNamespace* Namespace, const std::u16string&, const std::u16string&) {
  if (!Namespace || !Namespace->IsLink()) return;
  GroveNamespace::TGroveShellLink link(nullptr);
  if (!link.ReadLink(Namespace->AddressParsingName()) || !link.TargetIDList) return;
  const DWORD attributes = GetFileAttributesW(link.TargetPath.c_str());
  // Only a target that exists and is a directory can be browsed to; a link to a document or to a
  // path that is gone stops here.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (!BrowseAllowed(link.TargetIDList)) return;
  const TGveSyncOptions sync = TreeOptions()->GveSyncOptions();
  BrowseToByPIDL(link.TargetIDList, sync.Contains(toExpandTarget), sync.Contains(toSelectTarget), false,
                 sync.Contains(toCollapseTargetFirst));
}

// --- clipboard and verbs ------------------------------------------------------------------

void TCustomGroveExplorerTree::DoClipboardCopy(bool& Handled) {
  if (OnClipboardCopy) OnClipboardCopy(this, Handled);
}
void TCustomGroveExplorerTree::DoClipboardCut(bool& MarkSelectedCut, bool& Handled) {
  if (OnClipboardCut) OnClipboardCut(this, MarkSelectedCut, Handled);
}
void TCustomGroveExplorerTree::DoClipboardPaste(bool& Handled) {
  if (OnClipboardPaste) OnClipboardPaste(this, Handled);
}

// Runs a shell verb given as a member pointer. The first selected item's namespace carries it out,
// but it receives the namespaces of the whole selection, so one call covers them all. Without a
// usable first item it returns false.
bool TCustomGroveExplorerTree::RunVerbOnSelection(bool (TNamespace::*Verb)(const TNamespaceArray&)) {
  TNamespace* ns = NodeNamespace(GetFirstSelected());
  if (!ns) return false;
  WaitCursor(true);
  auto done = core::OnScopeExit([this] { WaitCursor(false); });
  TNamespaceArray selected;
  SelectedNamespaces(selected);
  return (ns->*Verb)(selected);
}

bool TCustomGroveExplorerTree::CopyToClipboard() {
  bool handled = false;
  DoClipboardCopy(handled);
  // A handler that did the copy itself also takes over the marking; FlagSelectionCopied runs only
  // after the tree's own verb succeeded.
  if (handled) return true;
  if (!RunVerbOnSelection(&TNamespace::VerbCopy)) return false;
  FlagSelectionCopied();
  return true;
}

bool TCustomGroveExplorerTree::CutToClipboard() {
  bool mark = true, handled = false;
  DoClipboardCut(mark, handled);
  const bool done = handled || RunVerbOnSelection(&TNamespace::VerbCut);
  // If the handler did the cut, its mark decides: handled with mark false returns true but flags
  // nothing. Otherwise mark is ignored and the nodes are flagged only if VerbCut succeeded.
  if (handled ? mark : done) FlagSelectionCut();
  return done;
}

bool TCustomGroveExplorerTree::PasteFromClipboard() {
  bool handled = false;
  DoClipboardPaste(handled);
  if (handled) return true;
  // The shell paste needs one target, so an empty or multiple selection returns false. The true
  // below means the paste was started, not that it succeeded.
  if (SelectedCount() != 1 || !NodeNamespace(GetFirstSelected())) return false;
  ShellPasteIntoSelected(false);
  return true;
}

void TCustomGroveExplorerTree::FlagSelection(bool Cut) {
  if (!TreeOptions()->GveImageOptions().Contains(toMarkCutAndCopy)) return;
  // Marks from an earlier cut or copy are removed from every node first; otherwise nodes no longer
  // selected would keep looking cut.
  for (PGroveNode n = GetFirstNoInit(); n; n = GetNextWithoutInit(n)) n->States &= ~nsCutOrCopy;
  const TGroveTreeState state = Cut ? TGroveTreeState::CutPending : TGroveTreeState::CopyPending;
  const TGroveTreeState other = Cut ? TGroveTreeState::CopyPending : TGroveTreeState::CutPending;
  // Nodes carry one shared bit for both cases. Whether it means cut or copy is held by the tree's
  // state, so setting one state must clear the other.
  DoStateChange({state}, {other});
  for (PGroveNode n = GetFirstSelected(); n; n = GetNextSelected(n)) n->States |= nsCutOrCopy;
  Invalidate();
}

void TCustomGroveExplorerTree::FlagSelectionCopied() { FlagSelection(false); }
void TCustomGroveExplorerTree::FlagSelectionCut() { FlagSelection(true); }

void TCustomGroveExplorerTree::ShellDeleteSelected() { RunVerbOnSelection(&TNamespace::VerbDelete); }

void TCustomGroveExplorerTree::ShellPasteIntoSelected(bool All) {
  // With All false the call is refused unless exactly one node is selected. With All true the
  // clipboard is pasted into each selected item in turn.
  if (!All && SelectedCount() != 1) return;
  WaitCursor(true);
  auto done = core::OnScopeExit([this] { WaitCursor(false); });
  for (PGroveNode n = GetFirstSelected(); n; n = All ? GetNextSelected(n) : nullptr)
    if (TNamespace* ns = NodeNamespace(n)) ns->VerbPaste(TNamespaceArray{ns});
}

void TCustomGroveExplorerTree::ShowSelectedProperties() { RunVerbOnSelection(&TNamespace::VerbProperties); }

// --- streams ------------------------------------------------------------------------------

void TCustomGroveExplorerTree::LoadFromStream(TStream&) {
  Assert(false, "LoadFromStream is not supported in GVE. Use the ViewManager Property");
}

void TCustomGroveExplorerTree::SaveToStream(TStream&, PGroveNode) {
  Assert(false, "SaveToStream is not supported in GVE. Use the ViewManager Property");
}

// --- messages -----------------------------------------------------------------------------

bool TCustomGroveExplorerTree::HandleShellMouseMessage(TMessage& Message) {
  // Returning true means the message is finished. False lets WndProc pass it to the base class, so
  // a case that already called the base must return true or the message is processed twice.
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      THitInfo hit;
      // The hit test comes before the base class acts, since expanding a node moves the ones below
      // it.
      GetHitTestInfoAt(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam), true, hit);
      FExpandButtonHit = hit.HitNode && (hit.HitPositions & hpOnItemButton);
      // DoExpanding reads the flag during the base call below; clearing it on exit keeps later
      // expansions by code or keyboard from passing as button clicks.
      auto clear = core::OnScopeExit([this] { FExpandButtonHit = false; });
      if (Message.Msg == WM_LBUTTONDOWN) {
        TCustomGroveStringTree::WndProc(Message);
        return true;
      }
      // Alt with a double click shows the properties instead of executing, and the base class
      // doesn't see the click.
      if (FAltKeyDown) {
        ShowSelectedProperties();
        return true;
      }
      TCustomGroveStringTree::WndProc(Message);
      const POINT at{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      // Tested again because the base class may have expanded, scrolled or selected in the
      // meantime, which would leave the first hit out of date.
      GetHitTestInfoAt(at.x, at.y, true, hit);
      if (hit.HitNode && hit.HitNode == GetFirstSelected() && (hit.HitPositions & (hpOnItemLabel | hpOnNormalIcon)))
        DoShellExecute(hit.HitNode);
      DoTreeDblClick(mbLeft, at);
      return true;
    }
    case WM_RBUTTONDBLCLK:
      TCustomGroveStringTree::WndProc(Message);
      DoTreeDblClick(mbRight, POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
      return true;
    case WM_SYSKEYDOWN:
      // Bit 29 of LParam is set while Alt is down, which tells Alt combinations from other system
      // keys such as F10.
      if (Message.LParam & (1 << 29)) FAltKeyDown = true;
      return false;
    case WM_SYSKEYUP:
    // Losing the focus clears the flag too: after Alt+Tab the key's release goes to another
    // window, and the next double click would otherwise open the properties.
    case WM_KILLFOCUS: FAltKeyDown = false; return false;
    case WM_SYSCHAR:
      // Alt+Enter. A WM_SYSCHAR carries a character, but Enter's character and VK_RETURN are both
      // 13, so the comparison holds.
      if (Message.WParam == VK_RETURN && (Message.LParam & (1 << 29)) && NodeNamespace(GetFirstSelected())) {
        ShowSelectedProperties();
        Message.Result = 0;
        return true;
      }
      Message.Result = DefWindowProcW(Handle(), Message.Msg, Message.WParam, Message.LParam);
      return true;
    default: return false;
  }
}

void TCustomGroveExplorerTree::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SHELLNOTIFY: WMShellNotify(Message); return;
    case WM_ICONTHREADREPLY: WMIconReady(Message); return;
    case WM_EDITREOPEN: WMRenameRetry(Message); return;
    case WM_QUERYENDSESSION:
      // Batches still queued are handled before the tree unregisters; the result of 1 then agrees
      // to the session ending.
      SetChangeNotifierActive(false);
      Message.Result = 1;
      return;
    // The cleanup runs before the base class sees the message, because emptying the queue needs
    // the window handle.
    case WM_NCDESTROY: UnregisterOnDestroy(); break;
    default:
      if (HandleContextMenuMessage(Message) || HandleShellMouseMessage(Message)) return;
      break;
  }
  TCustomGroveStringTree::WndProc(Message);
}

}  // namespace GroveExplorerTree
