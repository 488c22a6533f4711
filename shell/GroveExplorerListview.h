// The list view of a tree view and list view pair: it shows the contents of one folder (its
// hidden root) and browses by replacing that folder; with toListviewLimitBrowseToRoot it
// stays below the root of the tree view it is linked to. Every change of its folder is
// reported to the controls that follow it.
//
// User-interface thread only.
#pragma once

#include "shell/GroveExplorerTree.h"

namespace GroveExplorerTree {

class TGroveExplorerListview : public TGroveExplorerViews {
public:
  explicit TGroveExplorerListview(TComponent* AOwner);
  ~TGroveExplorerListview() override;
  std::string ClassName() const override { return "TGroveExplorerListview"; }

  bool BrowseToByPIDL(LPCITEMIDLIST PIDL, bool ExpandTarget, bool SelectTarget, bool SetFocus,
                      bool CollapseFirst) override;
  bool BrowseAllowed(LPCITEMIDLIST PIDL) override;
  // Shows the first selected folder's contents; false when it is no folder.
  bool BrowseIntoSelected();
  // Shows the parent of the folder shown (nothing at the desktop).
  void BrowseUp();
  TNamespace* BrowseLimit() const { return FBrowseLimit.get(); }
  void SetBrowseLimit(TNamespace* Namespace);
  TCustomGroveExplorerTree* GroveExplorerTreeview() const { return FGroveExplorerTreeview; }
  void SetGroveExplorerTreeview(TCustomGroveExplorerTree* Value);
  void ChangeLinkFreeing(TGveChangeLink* Link) override;
  void NotifyChangeLinks() override;
  // Into the folder shown; true when there is one.
  bool PasteFromClipboard() override;
  // Into the one selected item, or with All into every selected one; with All and nothing
  // selected, into the folder shown.
  void ShellPasteIntoSelected(bool All) override;
  // A folder is browsed into (toBrowseExecuteFolder); the shell runs anything else, and a
  // folder the list could not browse to.
  void DoShellExecute(PGroveNode Node) override;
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
