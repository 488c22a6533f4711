// The explorer tree: refreshing nodes and the whole tree, re-reading a changed folder by
// merging two sorted lists, and TGvePersistent, which keeps expansion, selection, focus
// and top row by item across a refresh.
#include "shell/GroveExplorerTree.h"

#include <algorithm>

#include "platform/core/ScopeGuard.h"

namespace GroveExplorerTree {

using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;

namespace {

// The folder's own order of two of its items (relative lists); 0 without a folder.
int FolderOrder(IShellFolder* Folder, LPCITEMIDLIST A, LPCITEMIDLIST B) {
  if (!Folder) return 0;
  // CompareIDs returns the order in the low 16 bits as a signed number: 0xFFFF becomes -1, meaning
  // A comes first. Without the cast to short it would read as 65535.
  return static_cast<short>(Folder->CompareIDs(0, A, B) & 0xFFFF);
}

// The result is a separate copy naming the parent folder; the caller has to free it.
LPITEMIDLIST CopyWithoutLastItem(LPCITEMIDLIST List) {
  LPITEMIDLIST copy = ShellPIDLManager()->CopyIDList(List);
  if (copy) TPIDLManager::TruncateLastItem(copy);
  return copy;
}

}  // namespace

// Lists the direct children in the folder's own order, ready to be merged with another list sorted
// the same way. Children without a namespace are left out. The entries only point to nodes and
// namespaces, so they hold until the node is deleted.
std::vector<TCustomGroveExplorerTree::TChildEntry> TCustomGroveExplorerTree::BuildChildSearchList(PGroveNode Node) {
  std::vector<TChildEntry> list;
  TNamespace* folderNs = NodeNamespace(Node);
  if (!Node || !folderNs) return list;
  for (PGroveNode c = Node->FirstChild; c; c = c->NextSibling)
    if (TNamespace* ns = NodeNamespace(c)) list.push_back({c, ns});
  ComPtr<IShellFolder> folder = folderNs->ShellFolderInterface();
  // Stable, so children the folder calls equal keep their order in the tree; without a folder the
  // whole list stays as it is.
  std::stable_sort(list.begin(), list.end(), [&](const TChildEntry& a, const TChildEntry& b) {
    return FolderOrder(folder.Get(), a.Namespace->RelativePIDL(), b.Namespace->RelativePIDL()) < 0;
  });
  return list;
}

void TCustomGroveExplorerTree::DeleteNodeKeepFocus(PGroveNode Node, bool Reindex) {
  if (!Node) return;
  if (Node == FocusedNode()) {
    // The focus moves before the node goes: to the next sibling, else to the parent unless that is
    // the hidden root, else nowhere.
    PGroveNode next = Node->NextSibling;
    if (!next && Node->Parent != RootNode()) next = Node->Parent;
    SetFocusedNode(next);
    if (next) SetSelected(next, true);
  }
  DeleteNode(Node, Reindex);
}

void TCustomGroveExplorerTree::RefreshNode(PGroveNode Node) {
  TNamespace* ns = NodeNamespace(Node);
  if (!ns) return;
  TGroveUpdateBracket bracket(this);
  // Has to come before the children are deleted, because expansion and selection are read from the
  // nodes themselves and kept as item lists.
  FGvePersistent->SaveSubtree(this, Node, true);
  if (Node->ChildCount > 0) DeleteChildren(Node);
  ns->Invalidate(true);
  // A top-level node passes null as its parent, so the hidden root is not handed on as a folder.
  SetHasChildren(Node, CanHaveChildren(ns, Node->Parent == RootNode() ? nullptr : Node->Parent));
  FGvePersistent->RestoreSubtree(this, Node, true);
  if (Node != RootNode()) InvalidateNode(Node);
}

void TCustomGroveExplorerTree::RefreshTree() {
  WaitCursor(true);
  // Declared before the bracket, so the cursor returns after the update has ended.
  auto cursor = core::OnScopeExit([this] { WaitCursor(false); });
  TGroveUpdateBracket bracket(this);
  FGvePersistent->SaveTree(this, true, true);
  FGvePersistent->RestoreTree(this, true, true);
}

// Fills PIDLs with the folder's items as FFileObjects allows them, sorted in the folder's order.
// The caller owns the lists and must free each one. False means the folder could not be read, as
// opposed to true with an empty list.
bool TCustomGroveExplorerTree::EnumerateFolderPIDLs(TNamespace* Folder, std::vector<LPITEMIDLIST>& PIDLs) {
  ComPtr<IShellFolder> folder = Folder->ShellFolderInterface();
  if (!folder) return false;
  DWORD flags = 0;
  if (FFileObjects.Contains(foFolders)) flags |= SHCONTF_FOLDERS;
  if (FFileObjects.Contains(foNonFolders)) flags |= SHCONTF_NONFOLDERS;
  if (FFileObjects.Contains(foHidden)) flags |= SHCONTF_INCLUDEHIDDEN;
  ComPtr<IEnumIDList> list;
  // Compared with S_OK because EnumObjects may also return S_FALSE, a success code that comes
  // without an enumerator.
  if (folder->EnumObjects(nullptr, flags, list.Put()) != S_OK || !list) return false;
  constexpr std::size_t kGrowth = 8192;
  PIDLs.reserve(kGrowth);
  LPITEMIDLIST item = nullptr;
  ULONG fetched = 0;
  while (list->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    // Room grows in steps of 8192 entries, so the next size after 8192 is 16384.
    if (PIDLs.size() == PIDLs.capacity()) PIDLs.reserve(PIDLs.size() + kGrowth);
    PIDLs.push_back(item);
    item = nullptr;
  }
  // The merge in ReReadAndRefreshNode relies on this being the same order that
  // BuildChildSearchList uses.
  std::sort(PIDLs.begin(), PIDLs.end(),
            [&](LPITEMIDLIST a, LPITEMIDLIST b) { return FolderOrder(folder.Get(), a, b) < 0; });
  return true;
}

// Brings the children of Node in line with the folder's present contents, touching only what was
// added or has gone. Nodes that still exist stay as they are and so keep their expansion and
// selection, unlike in RefreshNode, which deletes all children and restores them.
void TCustomGroveExplorerTree::ReReadAndRefreshNode(PGroveNode Node, bool SortAfter) {
  TNamespace* folderNs = NodeNamespace(Node);
  if (!folderNs) return;
  std::vector<TChildEntry> children = BuildChildSearchList(Node);
  folderNs->Invalidate(true);
  std::vector<LPITEMIDLIST> items;
  if (!EnumerateFolderPIDLs(folderNs, items)) {
    // If the folder cannot be listed there is nothing to merge, so the node is refreshed as a
    // whole.
    RefreshNode(Node);
    return;
  }
  ComPtr<IShellFolder> folder = folderNs->ShellFolderInterface();
  const bool checks = TreeOptions()->MiscOptions().Contains(toCheckSupport);
  std::size_t next = 0;  // the first item not yet taken or released
  auto addItem = [&](LPITEMIDLIST Item) {
    // The namespace gets a joined list of its own; Item still belongs to the caller, which frees
    // it after the call.
    auto* ns = new TNamespace(ShellPIDLManager()->JoinIDLists(folderNs->AbsolutePIDL(), Item), nullptr);
    bool allow = true;
    DoEnumFolder(ns, allow);
    // An accepted namespace goes to the new node, while one refused by DoEnumFolder is deleted
    // here.
    if (allow) AddCustomNode(Node, ns, checks, ctTriStateCheckBox);
    else delete ns;
  };
  {
    // The lists not yet taken are freed when the merge fails; declared before the bracket,
    // so that happens after the update has ended.
    auto release = core::OnScopeFailure([&] {
      for (; next < items.size(); ++next) ShellPIDLManager()->FreeIDList(items[next]);
    });
    TGroveUpdateBracket bracket(this);
    std::size_t c = 0;
    // With items A, B, D and children B, C, D: A is added, B is kept, C is deleted and D is kept.
    // This works only because both lists are in the folder's order.
    while (next < items.size() && c < children.size()) {
      const int order = FolderOrder(folder.Get(), items[next], children[c].Namespace->RelativePIDL());
      if (order == 0) {
        ++c;
        ShellPIDLManager()->FreeIDList(items[next++]);
      } else if (order < 0) {
        addItem(items[next]);
        // The index moves on only after addItem has returned; if that throws, the release guard
        // still frees this list.
        ShellPIDLManager()->FreeIDList(items[next++]);
      } else {
        DeleteNodeKeepFocus(children[c++].Node, true);
      }
    }
    // At most one of the two closing loops has work: items left over are new, children left over
    // no longer exist.
    for (; next < items.size(); ++next) {
      addItem(items[next]);
      ShellPIDLManager()->FreeIDList(items[next]);
    }
    for (; c < children.size(); ++c) DeleteNodeKeepFocus(children[c].Node, true);
  }
  if (SortAfter) Sort(Node, Header()->SortColumn(), Header()->SortDirection(), false);
  if (Node->ChildCount > 0 && TreeOptions()->GveFolderOptions().Contains(toFoldersExpandable))
    SetHasChildren(Node, true);
}

// Reaches the direct children only; deeper levels keep their cached data.
void TCustomGroveExplorerTree::InvalidateChildNamespaces(PGroveNode Node, bool IconsToo) {
  if (!Node) return;
  WaitCursor(true);
  {
    // The inner block ends the update before the cursor is set back.
    TGroveUpdateBracket bracket(this);
    for (PGroveNode c = Node->FirstChild; c; c = c->NextSibling)
      if (TNamespace* ns = NodeNamespace(c)) {
        ns->Invalidate(IconsToo);
        InvalidateNode(c);
      }
  }
  WaitCursor(false);
}

// ---------------------------------------------------------------------------------
// TGvePersistent

TGvePersistent::TGvePersistent() : FStorage(std::make_unique<TRootNodeStorage>()) {}

TGvePersistent::~TGvePersistent() { Clear(); }

void TGvePersistent::ClearLeaves() {
  // Each leaf owns its copied list, so the lists are freed before the entries are dropped.
  for (TLeaf& leaf : FLeaves) ShellPIDLManager()->FreeIDList(leaf.PIDL);
  FLeaves.clear();
}

void TGvePersistent::Clear() {
  ClearLeaves();
  FSelection.Clear();
  ShellPIDLManager()->FreeAndClearIDList(FSelectionFolder);
  ShellPIDLManager()->FreeAndClearIDList(FFocusPIDL);
  ShellPIDLManager()->FreeAndClearIDList(FTopNodePIDL);
  ShellPIDLManager()->FreeAndClearIDList(FRootFolderCustomPIDL);
  FStorage->Clear();
}

void TGvePersistent::SaveTree(TCustomGroveExplorerTree* Tree, bool SaveSelection, bool SaveFocus) {
  // Done once for the whole tree; FAllInitialised then spares SaveSubtree its own pass, and the
  // guard clears the flag again even on failure.
  Tree->InitAllNodes();
  FAllInitialised = true;
  auto initialised = core::OnScopeExit([this] { FAllInitialised = false; });
  // Cleared first, so that without SaveFocus, or with no focused item, no focus from an earlier
  // save is left.
  ShellPIDLManager()->FreeAndClearIDList(FFocusPIDL);
  if (TNamespace* ns = SaveFocus ? Tree->NodeNamespace(Tree->FocusedNode()) : nullptr)
    FFocusPIDL = ShellPIDLManager()->CopyIDList(ns->AbsolutePIDL());
  SaveSubtree(Tree, Tree->StartNode(), SaveSelection);
  ShellPIDLManager()->FreeAndClearIDList(FTopNodePIDL);
  if (TNamespace* ns = Tree->NodeNamespace(Tree->GetTopNode()))
    FTopNodePIDL = ShellPIDLManager()->CopyIDList(ns->AbsolutePIDL());
  ShellPIDLManager()->FreeAndClearIDList(FRootFolderCustomPIDL);
  FRootFolderCustomPIDL = ShellPIDLManager()->CopyIDList(Tree->RootFolderCustomPIDL());
  FRootFolder = Tree->RootFolder();
  FRootFolderCustomPath = Tree->RootFolderCustomPath();
}

void TGvePersistent::RestoreTree(TCustomGroveExplorerTree* Tree, bool RestoreSelection, bool RestoreFocus) {
  PGroveNode scrollTarget = nullptr;
  {
    TGroveUpdateBracket bracket(Tree);
    Tree->ClearSelection();
    Tree->SetRootFolderCustomPath(FRootFolderCustomPath);
    if (FRootFolderCustomPIDL) Tree->SetRootFolderCustomPIDL(FRootFolderCustomPIDL);
    // Used only when neither a custom path nor a custom item list was saved, so it does not
    // replace a custom root.
    if (FRootFolderCustomPath.empty() && !FRootFolderCustomPIDL) Tree->SetRootFolder(FRootFolder);
    RestoreSubtree(Tree, Tree->GetFirst(), RestoreSelection);
    scrollTarget = Tree->WalkTreeToPIDL(FTopNodePIDL, false, true);
    if (RestoreFocus) {
      PGroveNode node = Tree->WalkTreeToPIDL(FFocusPIDL, false, true);
      // Follows RestoreSubtree, because RestoreSelection puts the focus on the first selected
      // node.
      Tree->SetFocusedNode(node);
      // When the focus is restored, its node takes the place of the saved top row as the one to
      // scroll to.
      scrollTarget = node;
    }
  }
  // Scrolling waits until the update bracket has closed, and it needs a window handle.
  if (scrollTarget && scrollTarget != Tree->RootNode() && Tree->HandleAllocated()) Tree->ScrollNodeToTop(scrollTarget);
}

void TGvePersistent::SaveSubtree(TCustomGroveExplorerTree* Tree, PGroveNode Node, bool SaveSelection) {
  if (!FAllInitialised) Tree->InitSubtree(Node);
  // Saves the selection of the whole tree, not just the part below Node.
  if (SaveSelection) StoreSelection(Tree);
  StoreExpandedLeaves(Tree, Node);
}

void TGvePersistent::RestoreSubtree(TCustomGroveExplorerTree* Tree, PGroveNode, bool RestoreSelection) {
  // The node parameter is not needed: the saved leaves carry absolute lists and are found from
  // those.
  RestoreExpandedLeaves(Tree);
  if (RestoreSelection) this->RestoreSelection(Tree);
}

void TGvePersistent::StoreExpandedLeaves(TCustomGroveExplorerTree* Tree, PGroveNode Node) {
  ClearLeaves();
  if (!Node) return;
  // Adds the deepest expanded nodes below an expanded one; whether any was added.
  auto walk = [&](auto& self, PGroveNode N) -> void {
    for (PGroveNode c = N->FirstChild; c; c = c->NextSibling) {
      // A collapsed node is passed over together with everything below it, even if nodes further
      // down are marked expanded.
      if (!Tree->Expanded(c)) continue;
      bool deeper = false;
      // Only the deepest expanded nodes are recorded. If A, its child B and B's child C are
      // expanded, and nothing below C is, C alone is stored.
      for (PGroveNode g = c->FirstChild; g && !deeper; g = g->NextSibling) deeper = Tree->Expanded(g);
      if (deeper) self(self, c);
      else if (TNamespace* ns = Tree->NodeNamespace(c))
        FLeaves.push_back({ShellPIDLManager()->CopyIDList(ns->AbsolutePIDL()), true});
    }
  };
  if (Node == Tree->RootNode() || Tree->Expanded(Node)) walk(walk, Node);
  // With no expanded node found below, Node itself is recorded with its present state, so a
  // collapsed node is remembered as collapsed.
  if (FLeaves.empty())
    if (TNamespace* ns = Tree->NodeNamespace(Node))
      FLeaves.push_back({ShellPIDLManager()->CopyIDList(ns->AbsolutePIDL()), Tree->Expanded(Node)});
}

void TGvePersistent::RestoreExpandedLeaves(TCustomGroveExplorerTree* Tree) {
  TGroveUpdateBracket bracket(Tree);
  for (const TLeaf& leaf : FLeaves) {
    PGroveNode node = Tree->WalkTreeToPIDL(leaf.PIDL, false, true);
    // Applies the recorded state in both directions, so a leaf saved as collapsed is collapsed
    // again.
    if (node && node != Tree->RootNode()) Tree->SetExpanded(node, leaf.Expanded);
    else if (leaf.Expanded) Tree->EnumerateFolder(node);
  }
}

// Keeps the selection as one parent folder and a relative list for each item, which fits because
// selected nodes are siblings.
void TGvePersistent::StoreSelection(TCustomGroveExplorerTree* Tree) {
  FSelection.Clear();
  ShellPIDLManager()->FreeAndClearIDList(FSelectionFolder);
  PGroveNode first = Tree->GetFirstSelected();
  TNamespace* ns = Tree->NodeNamespace(first);
  if (!ns) return;
  // The desktop has no parent, so no folder is stored; RestoreSelection takes that as a sign to
  // select the first node.
  if (!ns->IsDesktop()) FSelectionFolder = CopyWithoutLastItem(ns->AbsolutePIDL());
  for (PGroveNode n = first; n; n = Tree->GetNextSelected(n))
    if (TNamespace* sel = Tree->NodeNamespace(n)) FSelection.AddCopy(sel->RelativePIDL());
}

void TGvePersistent::RestoreSelection(TCustomGroveExplorerTree* Tree) {
  Tree->ClearSelection();
  Tree->SetFocusedNode(nullptr);
  {
    TGroveUpdateBracket bracket(Tree);
    // Nothing was saved, so the tree is left without selection and focus, as cleared above.
    if (FSelection.Count() == 0) return;
    if (!FSelectionFolder) {
      Tree->SetSelected(Tree->GetFirst(), true);
    } else {
      PGroveNode folderNode = Tree->WalkTreeToPIDL(FSelectionFolder, false, true);
      TNamespace* folderNs = Tree->NodeNamespace(folderNode);
      ComPtr<IShellFolder> folder = folderNs ? folderNs->ShellFolderInterface() : ComPtr<IShellFolder>();
      // When the parent folder is gone there is nothing to compare the items with, and the
      // selection stays empty.
      if (!folder) return;
      std::vector<TCustomGroveExplorerTree::TChildEntry> children = Tree->BuildChildSearchList(folderNode);
      std::vector<LPITEMIDLIST> stored;
      for (int i = 0; i < FSelection.Count(); ++i) stored.push_back(FSelection.Items(i));
      // Sorts the pointers only; the lists still belong to FSelection, whose own order does not
      // change.
      std::sort(stored.begin(), stored.end(),
                [&](LPITEMIDLIST a, LPITEMIDLIST b) { return FolderOrder(folder.Get(), a, b) < 0; });
      // Both lists in the folder's order: a stored item that sorts before the current
      // child no longer exists and is passed over, so the ones after it still count.
      std::size_t s = 0, c = 0;
      while (s < stored.size() && c < children.size()) {
        const int order = FolderOrder(folder.Get(), stored[s], children[c].Namespace->RelativePIDL());
        if (order == 0) {
          Tree->SetSelected(children[c].Node, true);
          ++s;
          ++c;
        } else if (order < 0) {
          ++s;
        } else {
          // This child was not selected before. With B, D, F stored and A, B, C, F present, A and
          // C are passed over here, D is dropped, and B and F are selected.
          ++c;
        }
      }
    }
  }
  // If none of the saved items was found, the focus stays empty too.
  if (PGroveNode first = Tree->GetFirstSelected()) Tree->SetFocusedNode(first);
}

}  // namespace GroveExplorerTree
