// The list view of a tree view and list view pair: it shows the contents of one folder (its
// hidden root) and browses by replacing that folder; with toListviewLimitBrowseToRoot it
// stays below the root of the tree view it is linked to. Every change of its folder is
// reported to the controls that follow it.
//
// User-interface thread only. The list owns a copy of its browse limit and refers to its
// tree view through a change link (cleared when either goes).
#pragma once

#include "shell/GroveExplorerTree.h"

namespace GroveExplorerTree {

// The list view the forms place (TExplorerListview is the same under another name).
class TGroveExplorerListview : public TGroveExplorerViews {
public:
  explicit TGroveExplorerListview(TComponent* AOwner);
  ~TGroveExplorerListview() override;
  std::string ClassName() const override { return "TGroveExplorerListview"; }

  // Shows the folder PIDL names (the other flags mean nothing to a list); false for null,
  // a folder outside the browse limit, or one that cannot be shown.
  bool BrowseToByPIDL(LPCITEMIDLIST PIDL, bool ExpandTarget, bool SelectTarget, bool SetFocus,
                      bool CollapseFirst) override;
  // With a browse limit, toListviewLimitBrowseToRoot and a linked tree view: only the tree
  // view's root and what lies below it; otherwise everything.
  bool BrowseAllowed(LPCITEMIDLIST PIDL) override;
  // Shows the first selected folder's contents; false when it is no folder.
  bool BrowseIntoSelected();
  // Shows the parent of the folder shown (nothing at the desktop).
  void BrowseUp();
  // A copy of Namespace is kept (null: none).
  TNamespace* BrowseLimit() const { return FBrowseLimit.get(); }
  void SetBrowseLimit(TNamespace* Namespace);
  // The tree view this list follows, linked both ways.
  TCustomGroveExplorerTree* GroveExplorerTreeview() const { return FGroveExplorerTreeview; }
  void SetGroveExplorerTreeview(TCustomGroveExplorerTree* Value);
  void ChangeLinkFreeing(TGveChangeLink* Link) override;
  // Reports the folder shown (selections inside it are not reported).
  void NotifyChangeLinks() override;
  // Into the folder shown; true when there is one.
  bool PasteFromClipboard() override;
  // Into the one selected item, or with All into every selected one; with All and nothing
  // selected, into the folder shown.
  void ShellPasteIntoSelected(bool All) override;
  // A folder is browsed into (toBrowseExecuteFolder); the shell runs anything else, and a
  // folder the list could not browse to.
  void DoShellExecute(PGroveNode Node) override;
  // As the base; shell columns are built again for the new folder.
  void RebuildRootNamespace() override;
  // Only the folder shown is re-read; other nodes are ignored.
  void ReReadAndRefreshNode(PGroveNode Node, bool SortAfter) override;
  // The base settings, and a list view's browse limit.
  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;
  PUBLISHED(TGroveExplorerListview, TGroveExplorerViews)

protected:
  void InitDefaultOptions() override;
  void CreateWnd() override;
  bool DoKeyAction(WORD& CharCode, TShiftState& Shift) override;
  // A selected folder keeps its closed icon: the list shows no open folders.
  void DoGetImageIndex(PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool& Ghosted, int& Index) override;
  TNamespace* CurrentLinkNamespace() override { return RootFolderNamespace(); }

private:
  std::unique_ptr<TNamespace> FBrowseLimit;
  TCustomGroveExplorerTree* FGroveExplorerTreeview = nullptr;
};

class TExplorerListview : public TGroveExplorerListview {
public:
  using TGroveExplorerListview::TGroveExplorerListview;
  std::string ClassName() const override { return "TExplorerListview"; }
  PUBLISHED(TExplorerListview, TGroveExplorerListview)
};

}  // namespace GroveExplorerTree
