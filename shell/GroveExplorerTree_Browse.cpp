// The explorer tree: walking to an item, browsing, the focused path and the selection
// as namespaces.
#include "shell/GroveExplorerTree.h"

#include <cstring>

#include "platform/core/ScopeGuard.h"

namespace GroveExplorerTree {

using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;

// Copies the whole list, then writes a zero size into the item after the first Count, which ends
// an ID list. With four items and a Count of 2, the third item's cb becomes 0 and two remain. A
// Count past the end stops at the existing terminator, so the copy stays complete. The caller
// frees the result.
LPITEMIDLIST CopyLeadingItems(LPCITEMIDLIST List, int Count) {
  LPITEMIDLIST copy = ShellPIDLManager()->CopyIDList(List);
  if (!copy) return nullptr;
  LPITEMIDLIST item = copy;
  for (int i = 0; i < Count && item->mkid.cb; ++i) item = TPIDLManager::NextItem(item);
  item->mkid.cb = 0;
  return copy;
}

namespace {

// Network items that the enumeration does not list still get a node when browsed to.
bool BelowNetworkFolder(LPCITEMIDLIST PIDL) {
  // Without a network folder the answer is false, so no custom node is added.
  return GroveNamespace::NetworkFolder &&
      GrovePIDLTools::ILIsParent(GroveNamespace::NetworkFolder->AbsolutePIDL(), PIDL, false);
}

}  // namespace

// With the root folder hidden, no visible node stands for it, so walks begin at the tree's root
// node instead of the first one.
PGroveNode TCustomGroveExplorerTree::StartNode() {
  return TreeOptions()->GveFolderOptions().Contains(toHideRootFolder) ? RootNode() : GetFirst();
}

PGroveNode TCustomGroveExplorerTree::WalkTreeToPIDL(LPCITEMIDLIST PIDL, bool SelectTarget, bool ExpandPath) {
  PGroveNode node = WalkToPIDL(PIDL, false, ExpandPath);
  if (node && SelectTarget) {
    SetSelected(node, true);
    SetFocusedNode(node);
  }
  return node;
}

// Looks without creating, expanding or re-reading nodes, so a null answer may only mean that a
// branch has not been read yet.
PGroveNode TCustomGroveExplorerTree::FindExistingNodeByPIDL(LPCITEMIDLIST PIDL) {
  return WalkToPIDL(PIDL, true, false);
}

// Goes down one level per pass, matching each child's absolute PIDL against an ever longer prefix
// of the target. Null means that the target lies outside the start folder or that a level could
// not be found.
PGroveNode TCustomGroveExplorerTree::WalkToPIDL(LPCITEMIDLIST PIDL, bool ExistingOnly, bool ExpandPath) {
  PGroveNode node = StartNode();
  TNamespace* start = NodeNamespace(node);
  if (!node || !start || !start->AbsolutePIDL() || !PIDL) return nullptr;
  if (ExistingOnly && !node->FirstChild) return node;
  if (GrovePIDLTools::ILIsEqual(start->AbsolutePIDL(), PIDL)) return node;
  if (!GrovePIDLTools::ILIsParent(start->AbsolutePIDL(), PIDL, false)) return nullptr;
  const int total = TPIDLManager::ItemCount(PIDL);
  // If the start folder has 0 items and the target 3, depth runs 1, 2, 3; the last pass finds the
  // target itself. A level that is not found makes node null and ends the loop.
  for (int depth = TPIDLManager::ItemCount(start->AbsolutePIDL()) + 1; node && depth <= total; ++depth) {
    LPITEMIDLIST cut = CopyLeadingItems(PIDL, depth);
    // Only the parents on the way are opened; whether the target opens is left to the caller.
    if (ExpandPath) SetExpanded(node, true);
    // Without creating anything, only the children that exist count.
    const auto findChild = [&]() -> PGroveNode {
      PGroveNode child = ExistingOnly ? node->FirstChild : HasChildren(node) ? GetFirstChild(node) : nullptr;
      for (; child; child = ExistingOnly ? child->NextSibling : GetNextSibling(child)) {
        TNamespace* ns = NodeNamespace(child);
        if (ns && GrovePIDLTools::ILIsEqual(ns->AbsolutePIDL(), cut)) return child;
      }
      return nullptr;
    };
    PGroveNode found = findChild();
    // A folder made since its parent was read, whose change notice has not been handled
    // yet: the parent is read again once, so a path typed at once still reaches it.
    if (!found && !ExistingOnly && node->FirstChild) {
      ReReadAndRefreshNode(node, true);
      found = findChild();
    }
    if (!found && BelowNetworkFolder(cut))
      found =
          AddCustomNode(node, new TNamespace(ShellPIDLManager()->CopyIDList(cut), nullptr), false, ctTriStateCheckBox);
    // The cut can go now because a custom node was given its own copy.
    ShellPIDLManager()->FreeIDList(cut);
    node = found;
  }
  return node;
}

bool TCustomGroveExplorerTree::BrowseAllowed(LPCITEMIDLIST) { return true; }

bool TCustomGroveExplorerTree::GoToPath(const std::u16string& Path, bool SetFocus) {
  const TGveSyncOptions sync = TreeOptions()->GveSyncOptions();
  return BrowseTo(Path, sync.Contains(toExpandTarget), sync.Contains(toSelectTarget), SetFocus,
                  sync.Contains(toCollapseTargetFirst));
}

bool TCustomGroveExplorerTree::BrowseTo(const std::u16string& Path, bool ExpandTarget, bool SelectTarget, bool SetFocus,
                                        bool CollapseFirst) {
  // The parsed list belongs to this call, and the guard below frees it once browsing ends,
  // whatever the outcome.
  LPITEMIDLIST pidl = TNamespace::ParsePath(Path);
  if (!pidl) return false;
  auto release = core::OnScopeExit([pidl] { ShellPIDLManager()->FreeIDList(pidl); });
  return BrowseToByPIDL(pidl, ExpandTarget, SelectTarget, SetFocus, CollapseFirst);
}

bool TCustomGroveExplorerTree::BrowseToByPIDL(LPCITEMIDLIST PIDL, bool ExpandTarget, bool SelectTarget, bool SetFocus,
                                              bool CollapseFirst) {
  // Asked before any state changes, so a refusal leaves selection, expansion and FBrowsing as they
  // were.
  if (!BrowseAllowed(PIDL)) return false;
  FBrowsing = true;
  PGroveNode node = nullptr;
  SuspendChangeLinks();
  BeginUpdate();
  {
    // Runs after the walk and the expansion, and sees the node found because it captures by
    // reference. The selection changes before EndUpdate, and the scrolling comes after it.
    auto finish = core::OnScopeExit([&] {
      if (SelectTarget && node) {
        ClearSelection();
        SetFocusedNode(nullptr);
        SetSelected(node, true);
        SetFocusedNode(node);
      }
      EndUpdate();
      // A tree without its window has nothing to scroll.
      if (node && HandleAllocated()) ScrollIntoView(node, false, false);
      FBrowsing = false;
    });
    node = PIDL ? WalkTreeToPIDL(PIDL, false, true) : nullptr;
    if (node) {
      // Collapsing comes before the target's own state is set, or it would close a target just
      // expanded. With ExpandTarget false, the next line closes a target that was open.
      if (CollapseFirst) FullCollapse(nullptr);
      SetExpanded(node, ExpandTarget);
      // The class name is needed because the parameter SetFocus hides the method.
      if (SetFocus && CanFocus()) TCustomGroveStringTree::SetFocus();
    }
  }
  return node != nullptr;
}

// Reads the first selected node, not the focused one. Nothing selected, or an item outside the
// file system other than the desktop, gives an empty string.
std::u16string TCustomGroveExplorerTree::FocusedPath() {
  TNamespace* ns = NodeNamespace(GetFirstSelected());
  if (!ns) return {};
  // The desktop's parsing name is its folder's.
  return ns->IsDesktop() || ns->IsFileSystem() ? ns->ParsingName() : std::u16string();
}

// The old contents are dropped first, then one entry per selected node is added in the tree's
// selection order, without testing for null.
void TCustomGroveExplorerTree::SelectedNamespaces(TNamespaceArray& Array) {
  Array.clear();
  for (PGroveNode n = GetFirstSelected(); n; n = GetNextSelected(n)) Array.push_back(NodeNamespace(n));
}

}  // namespace GroveExplorerTree
