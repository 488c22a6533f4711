// The explorer tree as a follower of other controls: the link properties and the two link
// handlers (browse to a reported folder, forget a server whose link goes).
#include "platform/core/ScopeGuard.h"
#include "shell/GroveExplorerTree.h"

namespace GroveExplorerTree {

TNamespace* TCustomGroveExplorerTree::CurrentLinkNamespace() { return NodeNamespace(GetFirstSelected()); }

void TCustomGroveExplorerTree::ChangeLinkDispatch(TObject* Server, LPCITEMIDLIST PIDL) {
  (void)Server;
  if (FChangeLinkDispatching) return;
  FChangeLinkDispatching = true;
  auto guard = core::OnScopeExit([this] { FChangeLinkDispatching = false; });
  if (!PIDL || ComponentState().Contains(csDesigning)) return;
  TNamespace* Current = CurrentLinkNamespace();
  if (Current) {
    ComPtr<IShellFolder> Desktop;
    if (SUCCEEDED(SHGetDesktopFolder(Desktop.Put())) && Desktop &&
        (Desktop->CompareIDs(0, Current->AbsolutePIDL(), PIDL) & 0xFF) == 0)
      return;  // the folder shown already: following each other does not loop
  }
  TGveSyncOptions Sync = ExplorerTreeOptions()->GveSyncOptions();
  BrowseToByPIDL(PIDL, Sync.Contains(toExpandTarget), Sync.Contains(toSelectTarget), false,
                 Sync.Contains(toCollapseTargetFirst));
}

void TCustomGroveExplorerTree::ChangeLinkFreeing(TGveChangeLink* Link) {
  if (!Link || Link->Client != this) return;
  if (Link->Server == FGroveExplorerTreeLink) {
    FGroveExplorerTreeLink = nullptr;
  } else if (Link->Server == FExplorerComboBoxLink) {
    FExplorerComboBoxLink = nullptr;
  }
}

// The old link's free handler clears the property that named it.
void TCustomGroveExplorerTree::RelinkTo(TObject* Old, TObject* Value) {
  if (!ChangeDispatcher) return;
  if (Old) ChangeDispatcher->RemoveLinks(Old, this, 2);
  if (Value)
    ChangeDispatcher->AddLink(
        Value, this, [this](TObject* Server, LPCITEMIDLIST PIDL) { ChangeLinkDispatch(Server, PIDL); },
        [this](TGveChangeLink* Link) { ChangeLinkFreeing(Link); });
}

void TCustomGroveExplorerTree::SetGroveExplorerTree(TCustomGroveExplorerTree* Value) {
  SetLinkProperty(FGroveExplorerTreeLink, Value);
}

void TCustomGroveExplorerTree::SetExplorerComboBox(TWinControl* Value) {
  SetLinkProperty(FExplorerComboBoxLink, Value);
}

}  // namespace GroveExplorerTree
