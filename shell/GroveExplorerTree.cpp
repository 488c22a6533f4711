// The explorer tree: construction, node data, root kinds, activation, rebuild and the
// lazy enumeration of folders.
#include "shell/GroveExplorerTree.h"

#include <algorithm>

#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Forms.h"
#include "shell/GroveExplorerColumns.h"

namespace GroveExplorerTree {

using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;

namespace {

// Shell folder numbers of the special kinds, in the kinds' order.
constexpr int kRootCSIDL[] = {48, 29, 26, 10, 47, 30, 35, 25, 46, 31, 23, 22, 24, 45, 3, 33, 0,  16, 17, 6,  20,
                              34, 1,  32, 28, 39, 19, 18, 5,  4,  27, 40, 38, 43, 2,  8, 9,  11, 7,  37, 21, 36};
// Entries are looked up by the kind's ordinal, so both lists must keep the same order. The
// assertion catches a missing or extra number (42 kinds, 42 entries) but not two that were
// swapped.
static_assert(std::size(kRootCSIDL) == rfCustom);

}  // namespace

// For example, rfDrives has ordinal 18 and yields 17. The custom kinds have ordinals 42 and 43,
// past the end of the table, so they take the -1 branch instead of reading it.
int RootFolderCSIDL(TRootFolder Value) { return Value < rfCustom ? kRootCSIDL[Value] : -1; }

// ---------------------------------------------------------------------------------

TCustomGroveExplorerTree::TCustomGroveExplorerTree(TComponent* AOwner) : TCustomGroveStringTree(AOwner) {
  SuspendChangeLinks();
  // TreeOptions() casts the base's option object without a check, so the explorer's own class has
  // to be installed before code below reads an explorer option set.
  ReplaceOptions(std::make_unique<TGroveExplorerTreeOptions>(this));
  ReplaceHeader(std::make_unique<TGveHeader>(this));
  // NodeData adds this offset to a node's address. It must be set before SetRootFolder, which
  // reaches the root node's data through ApplyRootChange; with the offset still 0 that would
  // address the node's own fields.
  FNodeDataOffset = AllocateInternalData(sizeof(TNodeData));
  // FActive is still false, so this creates the desktop namespace and records the kind, but
  // RebuildRootNamespace returns without making nodes.
  SetRootFolder(rfDesktop);
  SetDefaultNodeHeight(17);
  Header()->SetHeight(17);
  SetDragHeight(250);
  SetDragWidth(150);
  SetHintMode(hmHint);
  FGvePersistent = std::make_unique<TGvePersistent>();
  FGveColors = std::make_unique<TGveColors>(this);
  FContextMenuManager = std::make_unique<TContextMenuManager>(this);
  FFolderImageIndex = GroveNamespace::DefaultSystemImageIndex(GroveNamespace::diNormalFolder);
  FUnknownFileImageIndex = GroveNamespace::DefaultSystemImageIndex(GroveNamespace::diUnknownFile);
  SHGetMalloc(FMalloc.Put());
  FShellSortHelper = std::make_unique<GroveNamespace::TShellSortHelper>();
  ApplyDefaultOptions();
  // Stays true during ApplyDefaultOptions, so that option writes there do not register a
  // half-built tree with the change notifier or the icon thread.
  FConstructing = false;
}

TCustomGroveExplorerTree::~TCustomGroveExplorerTree() {
  // Marked before the Clear below: a change still pending (a delayed one, or the right
  // button's passing selection) would otherwise be reported from the destructor.
  MarkDestroying();
  InterruptValidation();
  // Rows copied through the tree's own data object keep this class's texts.
  FlushOwnClipboardData();
  UnregisterOnDestroy();
  // Passing this tree in both roles with kind 3 removes the links it serves and those it follows,
  // so no later report calls into a destroyed tree. The registry pointer may already be null at
  // module end.
  if (ChangeDispatcher) ChangeDispatcher->RemoveLinks(this, this, 3);
  // The nodes' namespaces are this class's: they go while DoFreeNode is still ours.
  Clear();
  // The hidden root node outlives Clear, and under toHideRootFolder it carries a namespace of its
  // own, so its data is released separately.
  ReleaseNodeData(RootNode());
  // If this tree still holds the hourglass, suppression restores the cursor and clears
  // gHourglassOwner. Otherwise that pointer would dangle and no other tree could put up an
  // hourglass.
  if (FWaitCursorCount > 0) SetSuppressWaitCursor(true);
  ShellPIDLManager()->FreeIDList(FRootFolderCustomPIDL);
  delete FRootFolderNamespace;
  delete FPendingRootNamespace;
}

// Plain address arithmetic without a null check: callers test Node first.
TNodeData* TCustomGroveExplorerTree::NodeData(PGroveNode Node) const {
  return reinterpret_cast<TNodeData*>(reinterpret_cast<char*>(Node) + FNodeDataOffset);
}

// The output is written on both paths, so a pointer left from an earlier call does not survive a
// false result.
bool TCustomGroveExplorerTree::GetNodeNamespace(PGroveNode Node, TNamespace*& Namespace) const {
  Namespace = Node ? NodeData(Node)->Namespace : nullptr;
  return Namespace != nullptr;
}

// False is an ordinary answer even for a filled node: AddCustomNode creates nodes without a column
// manager.
bool TCustomGroveExplorerTree::GetColumnManager(PGroveNode Node, TColumnManager*& Manager) const {
  Manager = Node ? NodeData(Node)->ColumnManager : nullptr;
  return Manager != nullptr;
}

TNamespace* TCustomGroveExplorerTree::NodeNamespace(PGroveNode Node) const {
  return Node ? NodeData(Node)->Namespace : nullptr;
}

// The data size is part of a node's block, so the tree is emptied before the base changes it and
// refilled afterwards. For an inactive tree both SetActive calls return at once.
void TCustomGroveExplorerTree::SetNodeDataSize(int Value) {
  const bool wasActive = FActive;
  SetActive(false);
  TCustomGroveStringTree::SetNodeDataSize(Value);
  SetActive(wasActive);
}

// Clearing the pointers makes a repeated call harmless, which matters for the root node because
// its block stays in use after its data is released.
void TCustomGroveExplorerTree::ReleaseNodeData(PGroveNode Node) {
  TNodeData* data = NodeData(Node);
  delete data->Namespace;
  delete data->ColumnManager;
  data->Namespace = nullptr;
  data->ColumnManager = nullptr;
}

void TCustomGroveExplorerTree::DoFreeNode(PGroveNode Node) {
  // The node's address identifies its icon request. It is withdrawn before the block is freed,
  // since a late answer could otherwise be matched to a new node at the same address. The erase
  // comes first in the test, so the set is cleaned even when threaded images are off.
  if (FIconPendingNodes.erase(Node) && FThreadedImagesActive)
    GroveIconThread::ImageThreadManager()->ClearPendingItem(this, reinterpret_cast<std::intptr_t>(Node),
                                                            GroveShellNotifier::WM_ICONTHREADREPLY, FMalloc.Get());
  // The base handling ends with the node's block given back.
  ReleaseNodeData(Node);
  TCustomGroveStringTree::DoFreeNode(Node);
}

// --- root and activation -----------------------------------------------------------

std::unique_ptr<TNamespace> TCustomGroveExplorerTree::RootFolderNamespace(TRootFolder Value) {
  // Parsed afresh from the stored path on each call; a path the shell cannot parse gives null.
  if (Value == rfCustom) {
    LPITEMIDLIST pidl = TNamespace::ParsePath(FRootFolderCustomPath);
    return pidl ? std::make_unique<TNamespace>(pidl, nullptr) : nullptr;
  }
  // The new namespace gets a copy, so the stored list remains the tree's to free.
  if (Value == rfCustomPIDL)
    return FRootFolderCustomPIDL
        ? std::make_unique<TNamespace>(ShellPIDLManager()->CopyIDList(FRootFolderCustomPIDL), nullptr)
        : nullptr;
  return GroveNamespace::CreateSpecialNamespace(RootFolderCSIDL(Value));
}

// FActive holds the requested state and FActivated whether the tree has been filled. They differ
// during loading, when the request is stored and Loaded carries it out later.
void TCustomGroveExplorerTree::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  ActivateTree(Value);
}

void TCustomGroveExplorerTree::ActivateTree(bool On) {
  // Returning before FActivated changes lets the call from Loaded still count as the first
  // activation.
  if (ComponentState().Contains(csLoading)) {
    if (ComponentState().Contains(csDesigning)) RebuildRootNamespace();
    return;
  }
  if (On && !FActivated) {
    FActivated = true;
    // Without a root namespace the tree counts as activated but stays empty. A later root change
    // fills it, because RebuildRootNamespace tests FActive and not FActivated.
    if (FRootFolderNamespace) RebuildRootNamespace();
  } else if (!On && FActivated) {
    // The nodes go but FRootFolderNamespace stays, so activating again can refill the tree from
    // the same root.
    Clear();
    FActivated = false;
  }
}

void TCustomGroveExplorerTree::Loaded() {
  // The inherited call has to come first: it ends the loading state, and while that lasts
  // ActivateTree and RebuildRootNamespace do nothing.
  TCustomGroveStringTree::Loaded();
  if (FActive) ActivateTree(true);
  ResumeChangeLinks();
}

void TCustomGroveExplorerTree::Clear() {
  // Leaving the cut or copy state here keeps the base from emptying the clipboard.
  if (HasState(TGroveTreeState::CopyPending) || HasState(TGroveTreeState::CutPending))
    DoStateChange({}, {TGroveTreeState::CopyPending, TGroveTreeState::CutPending});
  TCustomGroveStringTree::Clear();
}

void TCustomGroveExplorerTree::EndRebuild() {
  // After two BeginRebuild calls, the first End takes the lock from 2 to 1 and does nothing; the
  // second reaches 0 and rebuilds, whether or not a rebuild was asked for meanwhile. The test for
  // a positive lock keeps an unmatched End from driving it below zero.
  if (FRebuildLock > 0 && --FRebuildLock == 0) RebuildRootNamespace();
}

void TCustomGroveExplorerTree::RebuildRootNamespace() {
  if (FRebuildLock > 0 || ComponentState().Contains(csLoading) || !FRootFolderNamespace || !FActive) return;
  // Declared before the bracket, so it runs after the update has ended.
  auto rebuilt = core::OnScopeExit([this] {
    SetFocusedNode(GetFirst());
    DoRootRebuild();
  });
  TGroveUpdateBracket bracket(this);
  Clear();
  if (FThreadedImagesActive) WithdrawIconRequests();
  TNodeData* root = NodeData(RootNode());
  // Clear does not touch the root node's data, so the namespace of an earlier hidden root is
  // dropped here. Left null, it also marks the root node as holding no folder when the root is
  // shown as a normal row.
  delete root->Namespace;
  root->Namespace = nullptr;
  if (TreeOptions()->GveFolderOptions().Contains(toHideRootFolder)) {
    // The root node gets a clone, so it and FRootFolderNamespace can be deleted independently.
    root->Namespace = FRootFolderNamespace->Clone(true).release();
    // EnumerateFolder has already added the children; the number it returns is the count the root
    // node then has.
    SetChildCount(RootNode(), EnumerateFolder(RootNode()));
  } else {
    // Creates one top-level node without data. DoInitNode gives it a clone of the root namespace
    // when it is initialised.
    SetRootNodeCount(1);
  }
}

void TCustomGroveExplorerTree::SetRootFolder(TRootFolder Value) {
  // For the two custom kinds no namespace is made and OnRootChanging is not asked. ApplyRootChange
  // then finds a null pending namespace and leaves the tree without a root until the matching
  // custom setter supplies one.
  if (Value != rfCustom && Value != rfCustomPIDL) {
    delete FPendingRootNamespace;
    FPendingRootNamespace = RootFolderNamespace(Value).release();
    bool allow = true;
    // The handler may receive a null namespace when the shell has no such folder.
    DoRootChanging(Value, FPendingRootNamespace, allow);
    // Up to here only the pending namespace was made, so dropping it leaves the old root and its
    // nodes as they were.
    if (!allow) {
      delete FPendingRootNamespace;
      FPendingRootNamespace = nullptr;
      return;
    }
  }
  ApplyRootChange(Value);
}

// Consumes FPendingRootNamespace, which the caller has set to the new root, or null for none.
// Callers store a custom path or list before the call.
void TCustomGroveExplorerTree::ApplyRootChange(TRootFolder Value) {
  {
    TGroveUpdateBracket bracket(this);
    Clear();
    FRootFolder = Value;
    // A stored path survives only for rfCustom and a stored list only for rfCustomPIDL, so at most
    // one custom source remains after a change.
    if (Value != rfCustom) FRootFolderCustomPath.clear();
    if (Value != rfCustomPIDL) ShellPIDLManager()->FreeAndClearIDList(FRootFolderCustomPIDL);
    delete FRootFolderNamespace;
    TNodeData* root = NodeData(RootNode());
    delete root->Namespace;
    root->Namespace = nullptr;
    // Ownership moves from pending to current. Clearing the pending pointer keeps the next setter,
    // which deletes it first, from destroying the live root.
    FRootFolderNamespace = FPendingRootNamespace;
    FPendingRootNamespace = nullptr;
  }
  // A null root leaves the tree empty, yet the change is still announced below. The refill comes
  // after the bracket above has ended and opens its own.
  if (FRootFolderNamespace) RebuildRootNamespace();
  DoRootChange();
}

void TCustomGroveExplorerTree::SetRootFolderCustomPath(std::u16string Path) {
  if (Path.empty()) return;
  // "C:\Docs" becomes "C:\Docs/", while "C:\" is left alone. The path is stored in this completed
  // form.
  if (Path.back() != u'\\' && Path.back() != u'/') Path += u'/';
  delete FPendingRootNamespace;
  LPITEMIDLIST pidl = TNamespace::ParsePath(Path);
  FPendingRootNamespace = pidl ? new TNamespace(pidl, nullptr) : nullptr;
  bool allow = true;
  DoRootChanging(rfCustom, FPendingRootNamespace, allow);
  // The event has been asked even if parsing failed, so its handler must accept a null namespace.
  // A path that names a file, a virtual folder or nothing ends below with the old root and path
  // unchanged.
  if (allow && FPendingRootNamespace && FPendingRootNamespace->IsFolder() && FPendingRootNamespace->IsFileSystem()) {
    FRootFolderCustomPath = Path;
    ApplyRootChange(rfCustom);
    return;
  }
  delete FPendingRootNamespace;
  FPendingRootNamespace = nullptr;
}

void TCustomGroveExplorerTree::SetRootFolderCustomPIDL(LPITEMIDLIST PIDL) {
  if (!PIDL) return;
  delete FPendingRootNamespace;
  FPendingRootNamespace = new TNamespace(ShellPIDLManager()->CopyIDList(PIDL), nullptr);
  bool allow = true;
  DoRootChanging(rfCustomPIDL, FPendingRootNamespace, allow);
  // This compares addresses, not contents. Handing the tree its own list, as
  // RootFolderCustomPIDL() returns it, must stop here: the next line would free the list before it
  // is copied. An equal list at another address is applied as a new root.
  if (allow && PIDL != FRootFolderCustomPIDL) {
    ShellPIDLManager()->FreeIDList(FRootFolderCustomPIDL);
    FRootFolderCustomPIDL = ShellPIDLManager()->CopyIDList(PIDL);
    ApplyRootChange(rfCustomPIDL);
    return;
  }
  delete FPendingRootNamespace;
  FPendingRootNamespace = nullptr;
}

void TCustomGroveExplorerTree::SetFileObjects(TFileObjects Value) {
  if (Value == FFileObjects) return;
  FFileObjects = Value;
  RebuildRootNamespace();
}

void TCustomGroveExplorerTree::SetFileSizeFormat(TFileSizeFormat Value) {
  if (Value == FFileSizeFormat) return;
  FFileSizeFormat = Value;
  Invalidate();
}

void TCustomGroveExplorerTree::SetFileSort(TFileSort Value) {
  if (Value == FFileSort) return;
  FFileSort = Value;
  // DoCompareNodes reads FFileSort for every comparison, so sorting again is all a change needs.
  // With another sort column the order does not change, and the new value waits for the next sort
  // by type.
  if (Header()->SortColumn() == 2) SortTree(2, Header()->SortDirection());
}

void TCustomGroveExplorerTree::DoEnumFolder(TNamespace* Namespace, bool& AllowAsChild) {
  if (OnEnumFolder) OnEnumFolder(this, Namespace, AllowAsChild);
}
void TCustomGroveExplorerTree::DoRootChange() {
  if (OnRootChange) OnRootChange(this);
}
// Called before the switch, so the handler sees the present root and the proposed one side by
// side. Allow keeps the caller's true when no handler is set.
void TCustomGroveExplorerTree::DoRootChanging(TRootFolder NewValue, TNamespace* Namespace, bool& Allow) {
  if (OnRootChanging) OnRootChanging(this, NewValue, FRootFolderNamespace, Namespace, Allow);
}
void TCustomGroveExplorerTree::DoRootRebuild() {
  if (OnRootRebuild) OnRootRebuild(this);
}
// EnumerateFolder calls this after the shell's children are in and before sorting, so nodes added
// here are sorted with them. It also runs when the node already had children, so additions must
// guard against duplicates as AddMyDocumentsFolder does.
void TCustomGroveExplorerTree::DoCustomNamespace(PGroveNode AParentNode) {
  if (TreeOptions()->GveFolderOptions().Contains(toForceShowMyDocuments)) AddMyDocumentsFolder(AParentNode, true);
  if (OnCustomNamespace) OnCustomNamespace(this, AParentNode);
}
void TCustomGroveExplorerTree::DoAddCustomShellColumn(int FirstAvailableIndex, TGVHeader* AHeader) {
  if (OnAddCustomShellColumn) OnAddCustomShellColumn(this, FirstAvailableIndex, AHeader);
}
void TCustomGroveExplorerTree::DoCustomColumnCompare(TColumnIndex Column, PGroveNode Node1, PGroveNode Node2,
                                                     int& Result) {
  if (OnCustomColumnCompare) OnCustomColumnCompare(this, Column, Node1, Node2, Result);
}

void TCustomGroveExplorerTree::AddMyDocumentsFolder(PGroveNode Node, bool OnlyBelowDesktop) {
  TNamespace* folder = NodeNamespace(Node);
  if (!folder || (OnlyBelowDesktop && !folder->IsDesktop()) || !folder->IsFolder()) return;
  LPITEMIDLIST pidl = TNamespace::ParsePath(u"::{450d8fba-ad25-11d0-98a8-0800361b1103}");
  if (!pidl) return;
  auto documents = std::make_unique<TNamespace>(pidl, nullptr);
  // Compares by ID list, so a documents folder the shell has already listed, or one added by an
  // earlier call, is not added twice. The early return also frees the new namespace.
  for (PGroveNode c = Node->FirstChild; c; c = c->NextSibling)
    if (TNamespace* ns = NodeNamespace(c); ns && GrovePIDLTools::ILIsEqual(ns->AbsolutePIDL(), pidl)) return;
  AddCustomNode(Node, documents.release(), TreeOptions()->MiscOptions().Contains(toCheckSupport), ctTriStateCheckBox);
}

namespace {

// The first child of the folder whose display name equals Upper (upper-cased) ignoring
// case, as a new namespace over a copy of its list.
bool FindChildByName(TNamespace* Folder, bool NonFolders, const std::u16string& Name, TNamespace*& Namespace) {
  if (!Folder) return false;
  bool found = false;
  Folder->EnumerateChildren(
      nullptr, true, NonFolders, false,
      [&](HWND, LPITEMIDLIST Child, TNamespace* Parent, void*, bool& Terminate) {
        // The child's list is relative to its parent. Joining makes an absolute copy, so the
        // relative one can be freed at once.
        auto* ns = new TNamespace(ShellPIDLManager()->JoinIDLists(Parent->AbsolutePIDL(), Child), nullptr);
        ShellPIDLManager()->FreeIDList(Child);
        if (lstrcmpiW(ns->NormalName().c_str(), Name.c_str()) == 0) {
          Namespace = ns;
          // Setting Terminate ends the enumeration at the first match, and ownership of that
          // namespace passes to the caller. Namespaces of children that do not match are deleted
          // in the callback.
          found = Terminate = true;
          return true;
        }
        delete ns;
        return false;
      },
      nullptr);
  return found;
}

}  // namespace

bool FindDesktopItemByName(TComponent*, const std::u16string& Name, TNamespace*& Namespace) {
  // The old value is deleted, so the caller must pass null or a namespace it owns, not an
  // uninitialised pointer. It stays null when nothing is found.
  delete Namespace;
  Namespace = nullptr;
  if (!GroveNamespace::DesktopFolder) return false;
  if (lstrcmpiW(GroveNamespace::DesktopFolder->NormalName().c_str(), Name.c_str()) == 0) {
    // The desktop itself is tried before its children and is expressed as a namespace with null
    // lists.
    Namespace = new TNamespace(nullptr, nullptr);
    return true;
  }
  return FindChildByName(GroveNamespace::DesktopFolder, true, Name, Namespace);
}

bool FindFolderByName(TComponent*, const std::u16string& Name, TNamespace*& Namespace) {
  delete Namespace;
  Namespace = nullptr;
  // The desktop's folders win over the drives folder: the second search runs only if the first
  // finds nothing. A null folder counts as not found.
  return FindChildByName(GroveNamespace::DesktopFolder, false, Name, Namespace) ||
      FindChildByName(GroveNamespace::DrivesFolder, false, Name, Namespace);
}
void TCustomGroveExplorerTree::DoGetGveText(TColumnIndex Column, PGroveNode Node, TNamespace* Namespace,
                                            std::u16string& Text) {
  if (OnGetGveText) OnGetGveText(this, Column, Node, Namespace, Text);
}

// --- nodes and enumeration ---------------------------------------------------------

void TCustomGroveExplorerTree::DoInitNode(PGroveNode Parent, PGroveNode Node, TGroveNodeInitStates& InitStates) {
  const bool hideRoot = TreeOptions()->GveFolderOptions().Contains(toHideRootFolder);
  const bool topLevel = !Parent || Parent == RootNode();
  // The single visible root row. With a hidden root, or with two or more top-level nodes, the
  // nodes keep the namespaces they were added with.
  if (topLevel && RootNodeCount() < 2 && !hideRoot) {
    TNodeData* data = NodeData(Node);
    // A node can be initialised again, so what it holds is deleted before being replaced.
    delete data->Namespace;
    delete data->ColumnManager;
    data->Namespace =
        FRootFolderNamespace ? FRootFolderNamespace->Clone(true).release() : new TNamespace(nullptr, nullptr);
    data->ColumnManager = new TColumnManager;
    InitStates.Include(ivsExpanded);
  }
  // A top-level node passes a null parent, which lets CanHaveChildren give a visible root its
  // button even when toFoldersExpandable is off.
  if (TNamespace* ns = NodeData(Node)->Namespace; ns && CanHaveChildren(ns, topLevel ? nullptr : Parent))
    InitStates.Include(ivsHasChildren);
  TCustomGroveStringTree::DoInitNode(Parent, Node, InitStates);
  TNamespace* ns = NodeData(Node)->Namespace;
  if (!ns || !TreeOptions()->MiscOptions().Contains(toCheckSupport)) return;
  TRootNodeStorage* storage = FGvePersistent->Storage();
  const bool tracking = TreeOptions()->AutoOptions().Contains(toAutoTristateTracking);
  PGroveNode parent = Node->Parent;
  const bool parentChecked =
      parent && (parent->CheckState == csCheckedNormal || parent->CheckState == csCheckedPressed);
  // With tristate tracking, a node appearing below a checked folder inherits the check. It is
  // stored as well, so the item is still checked when its node is made again.
  if (tracking && parent != RootNode() && parentChecked) {
    Node->CheckState = csCheckedNormal;
    TNodeStorage* entry = storage->FindAdd(ns->AbsolutePIDL(), nskCheckState);
    entry->CheckState = Node->CheckState;
    entry->CheckType = Node->CheckType;
    return;
  }
  if (TNodeStorage* entry = storage->Find(ns->AbsolutePIDL(), nskCheckState)) {
    Node->CheckState = static_cast<TCheckState>(entry->CheckState);
    Node->CheckType = static_cast<TCheckType>(entry->CheckType);
    // A remembered item can turn up below a folder that shows as unchecked. Every ancestor up to
    // and including the root node is then set to mixed: for an item two folders deep, both folders
    // change.
    if (tracking && parent && (parent->CheckState == csUncheckedNormal || parent->CheckState == csUncheckedPressed))
      for (PGroveNode up = parent; up; up = up == RootNode() ? nullptr : up->Parent) up->CheckState = csMixedNormal;
  }
}

// Unchecked is represented by the absence of a check entry, so storage holds just the items that
// differ from the default. It is updated before the base handling, so code run from there finds it
// current.
void TCustomGroveExplorerTree::DoChecked(PGroveNode Node) {
  if (TNamespace* ns = NodeNamespace(Node)) {
    TRootNodeStorage* storage = FGvePersistent->Storage();
    if (Node->CheckState == csUncheckedNormal || Node->CheckState == csUncheckedPressed) {
      storage->Delete(ns->AbsolutePIDL(), nskCheckState, false);
    } else if (TNodeStorage* entry = storage->FindAdd(ns->AbsolutePIDL(), nskCheckState)) {
      entry->CheckState = Node->CheckState;
      entry->CheckType = Node->CheckType;
    }
  }
  TCustomGroveStringTree::DoChecked(Node);
}

// The children already exist when the base is called; the count passed on describes nodes that
// EnumerateFolder added.
bool TCustomGroveExplorerTree::DoInitChildren(PGroveNode Node, std::uint32_t& ChildCount) {
  ChildCount = EnumerateFolder(Node);
  return TCustomGroveStringTree::DoInitChildren(Node, ChildCount);
}

// Attribute tests come before the ones that have to look into the folder. Hidden subfolders count
// for the button even when foHidden is not set, and files count only with foNonFolders.
bool TCustomGroveExplorerTree::CanHaveChildren(TNamespace* Namespace, PGroveNode ParentNode) {
  const bool allowed = TreeOptions()->GveFolderOptions().Contains(toFoldersExpandable) ||
      (!ParentNode && !TreeOptions()->GveFolderOptions().Contains(toHideRootFolder));
  if (!allowed || !Namespace) return false;
  if (Namespace->IsRecycleBin()) return true;
  if (Namespace->HasSubFolderAttribute()) return true;
  if (FFileObjects.Contains(foFolders) && Namespace->EnumerationFinds(SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN))
    return true;
  return FFileObjects.Contains(foNonFolders) && Namespace->HasChildren();
}

bool TCustomGroveExplorerTree::CanEnumerateFolder(PGroveNode Node) {
  if (!Node) return false;
  // The root folder may be filled even when folders are not expandable, otherwise the tree would
  // show nothing. GetFirstNoInit is used so that the question does not itself initialise a node.
  const bool first = Node == RootNode() || Node == GetFirstNoInit();
  if (!TreeOptions()->GveFolderOptions().Contains(toFoldersExpandable) && !first) return false;
  TNamespace* ns = NodeData(Node)->Namespace;
  if (!ns) return false;
  const std::u16string name = ns->AddressParsingNameInFolder();
  // Only a drive root has this form, such as "A:\": three characters, a colon second and a
  // backslash third. Other folders skip the disk probe.
  if (name.size() != 3 || name[1] != u':' || name[2] != u'\\') return true;
  // A drive that is not ready shows no children and raises no error box.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  ULARGE_INTEGER available{}, total{}, totalFree{};
  // The call serves as a readiness probe; the sizes are not used. The error mode applies to the
  // whole process, so it is put back before either return.
  const bool ready = GetDiskFreeSpaceExW(name.c_str(), &available, &total, &totalFree);
  SetErrorMode(oldMode);
  if (ready) return true;
  {
    TGroveUpdateBracket bracket(this);
    SetHasChildren(Node, false);
  }
  if (Node != RootNode()) InvalidateNode(Node);
  return false;
}

PGroveNode TCustomGroveExplorerTree::AddNamespaceNode(PGroveNode ParentNode, TNamespace* Namespace,
                                                      bool WithColumnManager) {
  PGroveNode node = AddChild(ParentNode);
  if (!node) {
    // The namespace was handed over by the caller, so it is freed here when no node could take it.
    delete Namespace;
    return nullptr;
  }
  NodeData(node)->Namespace = Namespace;
  if (WithColumnManager) NodeData(node)->ColumnManager = new TColumnManager;
  return node;
}

PGroveNode TCustomGroveExplorerTree::AddCustomNode(PGroveNode ParentNode, TNamespace* Namespace, bool WithCheckBox,
                                                   TCheckType CheckType) {
  PGroveNode node = AddNamespaceNode(ParentNode, Namespace, false);
  if (node && WithCheckBox) {
    node->CheckType = CheckType;
    node->CheckState = csUncheckedNormal;
  }
  return node;
}

// The scope guard is declared before the bracket, so the update ends first and the cursor comes
// back last. DoUpdating also calls WaitCursor, which is why the cursor is counted: for an
// outermost update the count goes 1, 2, 1, 0.
std::uint32_t TCustomGroveExplorerTree::EnumerateFolder(PGroveNode Node) {
  if (!CanEnumerateFolder(Node)) return 0;
  TNamespace* folder = NodeData(Node)->Namespace;
  WaitCursor(true);
  auto cursor = core::OnScopeExit([this] { WaitCursor(false); });
  TGroveUpdateBracket bracket(this);
  // Only a childless node is filled, so a second call does not duplicate the shell's items. Custom
  // nodes and sorting are still handled below.
  if (Node->ChildCount == 0) {
    const bool hideBin = TreeOptions()->GveFolderOptions().Contains(toForceHideRecycleBin);
    folder->EnumerateChildren(
        nullptr, FFileObjects.Contains(foFolders), FFileObjects.Contains(foNonFolders), FFileObjects.Contains(foHidden),
        [&](HWND, LPITEMIDLIST Child, TNamespace* Parent, void*, bool&) {
          // Absolute and parentless: a child never points at its parent node's namespace.
          auto* ns = new TNamespace(ShellPIDLManager()->JoinIDLists(Parent->AbsolutePIDL(), Child), nullptr);
          ShellPIDLManager()->FreeIDList(Child);
          bool allow = !(hideBin && ns->IsRecycleBin());
          // A recycle bin hidden by the option is dropped without asking OnEnumFolder, so a
          // handler cannot bring it back.
          if (allow) DoEnumFolder(ns, allow);
          if (!allow) {
            delete ns;
            return false;
          }
          return AddNamespaceNode(Node, ns, true) != nullptr;
        },
        nullptr);
  }
  DoCustomNamespace(Node);
  if (Node->ChildCount > 0) Sort(Node, Header()->SortColumn(), Header()->SortDirection(), false);
  // Includes nodes added by DoCustomNamespace, not just what the shell listed.
  return Node->ChildCount;
}

void TCustomGroveExplorerTree::DoGetText(PGroveNode Node, TColumnIndex Column, TVSTTextType TextType,
                                         std::u16string& Text) {
  TNamespace* ns = NodeNamespace(Node);
  if (!ns) return;
  // Column 0 and the negative "no column" index start with the item's name. ColumnText may then
  // replace it for column 0, and OnGetGveText has the last word on every column.
  if (Column <= 0) Text = ns->InFolderName();
  if (Column >= 0) ColumnText(ns, Column, Text);
  DoGetGveText(Column, Node, ns, Text);
  (void)TextType;
}

int TCustomGroveExplorerTree::DoCompareNodes(PGroveNode Node1, PGroveNode Node2, TColumnIndex Column) {
  if (TreeOptions()->GveMiscOptions().Contains(toUserSort))
    return TCustomGroveStringTree::DoCompareNodes(Node1, Node2, Column);
  // Copied on each comparison, so the shared helper follows SetFileSort without being told.
  FShellSortHelper->FileSort = FFileSort;
  TNamespace* ns1 = NodeNamespace(Node1);
  TNamespace* ns2 = NodeNamespace(Node2);
  if (!ns1 || !ns2) return 0;
  GroveNamespace::TShellSortHelper& sorter = *FShellSortHelper;
  // The column may be missing (an index outside the header) or of a plain class; both give null
  // and fall back to name order.
  auto* column = Header()->Columns()->ColumnIndexValid(Column)
      ? dynamic_cast<TGveColumn*>((*Header()->Columns())[Column])
      : nullptr;
  if (!column) return sorter.CompareIDSort(0, ns1, ns2);
  // The result starts at 0, so without a handler the application's columns compare as equal.
  auto custom = [&] {
    int result = 0;
    DoCustomColumnCompare(Column, Node1, Node2, result);
    return result;
  };
  if (FColumnDetails == cdShellColumns) {
    // Columns from FShellColumnCount on were added by the application. With 5 shell columns, index
    // 5 is the first one its event compares.
    if (Column >= FShellColumnCount || column->ShellColumn() < 0) return custom();
    // The shell's own column number: a skipped repeated title moves later columns left.
    const int shellColumn = column->ShellColumn();
    // IShellFolder2 first: the parent folder is bound already, while looking for
    // IShellDetails would bind the grandparent too for every item.
    if (ns1->ParentShellFolder2() || ns1->ParentShellDetails()) {
      if (shellColumn == sdcType && FFileSort == GroveNamespace::fsFileExtension) return sorter.SortType(ns1, ns2);
      return sorter.CompareIDSort(shellColumn, ns1, ns2);
    }
    // Without a details interface the items' own data is compared; numbers other than the three
    // listed fall back to name order.
    switch (shellColumn) {
      case 1: return sorter.SortFileSize(ns1, ns2);
      case 2: return sorter.SortType(ns1, ns2);
      case 3: return sorter.SortFileTime(ns1->LastWriteTimeRaw(), ns2->LastWriteTimeRaw(), ns1, ns2);
      default: return sorter.CompareIDSort(0, ns1, ns2);
    }
  }
  switch (column->ColumnDetails()) {
    case cdFileName: return sorter.CompareIDSort(0, ns1, ns2);
    case cdSize: return sorter.SortFileSize(ns1, ns2);
    case cdType: return sorter.SortType(ns1, ns2);
    case cdModified: return sorter.SortFileTime(ns1->LastWriteTimeRaw(), ns2->LastWriteTimeRaw(), ns1, ns2);
    case cdAccessed: return sorter.SortFileTime(ns1->LastAccessTimeRaw(), ns2->LastAccessTimeRaw(), ns1, ns2);
    case cdCreated: return sorter.SortFileTime(ns1->CreationTimeRaw(), ns2->CreationTimeRaw(), ns1, ns2);
    case cdAttributes: return sorter.SortString(ns1->AttributesString(), ns2->AttributesString(), ns1, ns2);
    case cdPath: return sorter.SortString(ns1->AddressParsingName(), ns2->AddressParsingName(), ns1, ns2);
    case cdDOSName: return sorter.SortString(ns1->ShortName(), ns2->ShortName(), ns1, ns2);
    default: return custom();
  }
}

void TCustomGroveExplorerTree::InitAllNodes() {
  // The next node is fetched after this one is initialised, so children created by an expanding
  // node are visited too.
  for (PGroveNode n = GetFirstNoInit(); n; n = GetNextWithoutInit(n))
    if (!(n->States & nsInitialized)) InitializeNode(n);
}

void TCustomGroveExplorerTree::InitSubtree(PGroveNode Node) {
  if (!Node) return;
  if (Node != RootNode() && !(Node->States & nsInitialized)) InitializeNode(Node);
  // FirstChild is read after the node's own initialisation, so children it has just gained are
  // included.
  for (PGroveNode c = Node->FirstChild; c; c = c->NextSibling) InitSubtree(c);
}

// --- wait cursor -----------------------------------------------------------------------

namespace {
// The tree that put up the program's one hourglass; only it takes it down again.
TCustomGroveExplorerTree* gHourglassOwner = nullptr;
}  // namespace

void TCustomGroveExplorerTree::WaitCursor(bool Show) {
  if (FSuppressWaitCursor || !Screen) return;
  if (Show) {
    // If another tree owns the hourglass, this one merely counts. It does not save the cursor
    // then, because it would record the hourglass as the cursor to restore.
    if (FWaitCursorCount == 0 && !gHourglassOwner) {
      FSavedCursor = Screen->Cursor();
      Screen->SetCursor(crHourGlass);
      gHourglassOwner = this;
    }
    ++FWaitCursorCount;
  } else if (FWaitCursorCount > 0 && FWaitCursorCount-- == 1 && gHourglassOwner == this) {
    Screen->SetCursor(FSavedCursor);
    gHourglassOwner = nullptr;
  }
}

void TCustomGroveExplorerTree::SetSuppressWaitCursor(bool Value) {
  if (Value != FSuppressWaitCursor && FWaitCursorCount > 0) {
    // Hides still outstanding for earlier shows will find 0 and do nothing, so they cannot disturb
    // shows made after suppression ends.
    FWaitCursorCount = 0;
    if (Screen && gHourglassOwner == this) {
      Screen->SetCursor(FSavedCursor);
      gHourglassOwner = nullptr;
    }
  }
  FSuppressWaitCursor = Value;
}

// Begin and end must arrive in pairs, or the wait cursor's count stays raised. Other update states
// go to the base alone.
void TCustomGroveExplorerTree::DoUpdating(TGVUpdateState State) {
  TCustomGroveStringTree::DoUpdating(State);
  if (State == usBegin) {
    WaitCursor(true);
    SuspendChangeLinks();
  } else if (State == usEnd) {
    WaitCursor(false);
    ResumeChangeLinks();
  }
}

}  // namespace GroveExplorerTree
