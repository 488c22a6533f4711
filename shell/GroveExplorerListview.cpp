// The list view of the tree and list pair: browsing one folder at a time, within the linked tree's
// root when asked.
#include "shell/GroveExplorerListview.h"

#include "platform/core/ScopeGuard.h"
#include "shell/GroveExplorerColumns.h"

namespace GroveExplorerTree {

using GrovePIDLTools::ShellPIDLManager;
using GrovePIDLTools::TPIDLManager;

// --- the tree view's side of the pair ---------------------------------------------------

void TGroveExplorerTreeview::SetGroveExplorerListview(TCustomGroveExplorerTree* Value) {
  SetLinkProperty(FGroveExplorerListview, Value);
}

void TGroveExplorerTreeview::ChangeLinkFreeing(TGveChangeLink* Link) {
  TGroveExplorerViews::ChangeLinkFreeing(Link);
  // The base handles the link first. The pointer is then dropped only for the link in which this
  // tree is the client and that list the server; another client's link to the same list leaves it
  // alone.
  if (Link && Link->Client == this && Link->Server == FGroveExplorerListview) FGroveExplorerListview = nullptr;
}

// --- the list view ---------------------------------------------------------------------

TGroveExplorerListview::TGroveExplorerListview(TComponent* AOwner) : TGroveExplorerViews(AOwner) {
  ApplyDefaultOptions();
}

TGroveExplorerListview::~TGroveExplorerListview() { FBrowseLimit.reset(); }

void TGroveExplorerListview::InitDefaultOptions() {
  TCustomGroveExplorerTreeOptions* O = TreeOptions();
  SetFileObjects({foFolders, foNonFolders, foHidden});
  O->SetAutoOptions({toAutoScroll});
  O->SetSelectionOptions({toLevelSelectConstraint, toMultiSelect, toRightClickSelect});
  O->SetMiscOptions({toAcceptOLEDrop, toEditable, toReportMode, toToggleOnDblClick});
  O->SetPaintOptions({toShowTreeLines, toUseBlendedImages});
  // The root node stands for the folder being shown, so hiding it leaves just that folder's
  // contents in view.
  O->SetGveFolderOptions({toHideRootFolder});
  O->SetGveShellOptions({toRightAlignSizeColumn, toContextMenus, toShellColumnMenu});
  // toBrowseExecuteFolder is what lets DoShellExecute open a folder in place.
  // toListviewLimitBrowseToRoot is absent, so BrowseAllowed accepts every folder until that option
  // is added.
  O->SetGveMiscOptions(
      {toBrowseExecuteFolder, toBrowseExecuteFolderShortcut, toChangeNotifierThread, toExecuteOnDblClk});
  O->SetGveImageOptions({toImages, toThreadedImages});
  O->SetGveSyncOptions({toCollapseTargetFirst, toExpandTarget, toSelectTarget});
  Header()->SetHeight(17);
  Header()->SetOptions({hoColumnResize, hoDblClickResize, hoDrag, hoShowSortGlyphs});
  SetIndent(0);
  SetMargin(4);
  // With this setting RebuildRootNamespace builds the columns anew for each folder.
  SetColumnDetails(cdShellColumns);
}

void TGroveExplorerListview::CreateWnd() {
  TGroveExplorerViews::CreateWnd();
  // Runs each time the window is made, so a limit set earlier is replaced by a copy of the root
  // folder at that moment, or cleared when there is none.
  SetBrowseLimit(RootFolderNamespace());
}

void TGroveExplorerListview::SetBrowseLimit(TNamespace* Namespace) {
  // Handing back the list's own copy, as BrowseLimit() returns it, changes nothing; any other
  // namespace is cloned, so the caller keeps its own.
  if (Namespace && Namespace == FBrowseLimit.get()) return;
  FBrowseLimit = Namespace ? Namespace->Clone(true) : nullptr;
}

bool TGroveExplorerListview::BrowseAllowed(LPCITEMIDLIST PIDL) {
  auto* Treeview = FGroveExplorerTreeview;
  // FBrowseLimit only switches the check on here; the folder compared against is the linked tree's
  // current root. If any one of these conditions is missing, browsing is unrestricted.
  if (!FBrowseLimit || !TreeOptions()->GveMiscOptions().Contains(toListviewLimitBrowseToRoot) || !Treeview ||
      !Treeview->RootFolderNamespace())
    return true;
  // The tree view's root itself is inside the limit too.
  LPCITEMIDLIST Limit = Treeview->RootFolderNamespace()->AbsolutePIDL();
  return GrovePIDLTools::ILIsEqual(Limit, PIDL) || GrovePIDLTools::ILIsParent(Limit, PIDL, false);
}

bool TGroveExplorerListview::BrowseToByPIDL(LPCITEMIDLIST PIDL, bool, bool, bool, bool) {
  // Refusal comes before the root is touched, so the folder shown stays as it was.
  if (!PIDL || !BrowseAllowed(PIDL)) return false;
  SetRootFolderCustomPIDL(const_cast<LPITEMIDLIST>(PIDL));
  // The setter's outcome is read back from the property: null means the folder was not taken.
  return RootFolderCustomPIDL() != nullptr;
}

bool TGroveExplorerListview::BrowseIntoSelected() {
  TNamespace* NS = NodeNamespace(GetFirstSelected());
  if (!NS || !NS->IsFolder()) return false;
  // The PIDL belongs to a node of the folder about to be replaced, so browsing works from a copy
  // that outlives that node. The guard frees it on return.
  LPITEMIDLIST Copy = ShellPIDLManager()->CopyIDList(NS->AbsolutePIDL());
  auto Free = core::OnScopeExit([Copy] { ShellPIDLManager()->FreeIDList(Copy); });
  return BrowseToByPIDL(Copy, false, false, false, false);
}

void TGroveExplorerListview::BrowseUp() {
  TNamespace* Root = RootFolderNamespace();
  if (!Root || Root->IsDesktop()) return;
  LPITEMIDLIST Copy = ShellPIDLManager()->CopyIDList(Root->AbsolutePIDL());
  auto Free = core::OnScopeExit([Copy] { ShellPIDLManager()->FreeIDList(Copy); });
  // Dropping the last item turns the folder's path into its parent's. It is done on the copy
  // because the root still uses its own PIDL. If the parent lies outside the browse limit,
  // BrowseToByPIDL refuses and the list stays put.
  TPIDLManager::TruncateLastItem(Copy);
  BrowseToByPIDL(Copy, false, false, false, false);
}

void TGroveExplorerListview::SetGroveExplorerTreeview(TCustomGroveExplorerTree* Value) {
  SetLinkProperty(FGroveExplorerTreeview, Value);
}

void TGroveExplorerListview::ChangeLinkFreeing(TGveChangeLink* Link) {
  TGroveExplorerViews::ChangeLinkFreeing(Link);
  if (Link && Link->Client == this && Link->Server == FGroveExplorerTreeview) FGroveExplorerTreeview = nullptr;
}

// Every change of the folder shown is reported: selections inside it are not.
void TGroveExplorerListview::NotifyChangeLinks() {
  if (ChangeDispatcher && RootFolderNamespace())
    ChangeDispatcher->DispatchChange(this, RootFolderNamespace()->AbsolutePIDL());
}

bool TGroveExplorerListview::PasteFromClipboard() {
  TNamespace* Root = RootFolderNamespace();
  if (!Root) return false;
  // The result reports that there was a folder to paste into, not that the paste succeeded.
  Root->VerbPaste({Root});
  return true;
}

void TGroveExplorerListview::ShellPasteIntoSelected(bool All) {
  if (!All && SelectedCount() != 1) return;
  WaitCursor(true);
  auto Done = core::OnScopeExit([this] { WaitCursor(false); });
  // Reached with an empty selection only when All is set, since the first test has already turned
  // away any count but one.
  if (!GetFirstSelected()) {
    if (TNamespace* Root = RootFolderNamespace()) Root->VerbPaste({Root});
    return;
  }
  // Without All the step yields null, so the loop ends after the single selected node.
  for (PGroveNode N = GetFirstSelected(); N; N = All ? GetNextSelected(N) : nullptr)
    if (TNamespace* NS = NodeNamespace(N)) NS->VerbPaste({NS});
}

void TGroveExplorerListview::DoShellExecute(PGroveNode Node) {
  TNamespace* NS = NodeNamespace(Node);
  // The browse attempt comes last in the chain, so it happens only for a folder with the option
  // on; if it fails, control drops to the base.
  if (NS && NS->IsFolder() && TreeOptions()->GveMiscOptions().Contains(toBrowseExecuteFolder) && BrowseIntoSelected())
    return;
  TGroveExplorerViews::DoShellExecute(Node);
}

void TGroveExplorerListview::DoGetImageIndex(PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool& Ghosted,
                                             int& Index) {
  // Only ikSelected is swapped; other kinds reach the base unchanged.
  TGroveExplorerViews::DoGetImageIndex(Node, Kind == ikSelected ? ikNormal : Kind, Column, Ghosted, Index);
}

void TGroveExplorerListview::RebuildRootNamespace() {
  TGroveExplorerViews::RebuildRootNamespace();
  // Must follow the base call, so that the columns are built from the new root.
  if (ColumnDetails() == cdShellColumns) BuildShellColumns(RootFolderNamespace());
}

void TGroveExplorerListview::ReReadAndRefreshNode(PGroveNode Node, bool SortAfter) {
  if (Node == RootNode()) TGroveExplorerViews::ReReadAndRefreshNode(Node, SortAfter);
}

void TGroveExplorerListview::Assign(const TPersistent* Source) {
  TGroveExplorerViews::Assign(Source);
  // A source without a limit leaves this list's own limit in place.
  if (const auto* Other = dynamic_cast<const TGroveExplorerListview*>(Source); Other && Other->FBrowseLimit)
    FBrowseLimit = Other->FBrowseLimit->Clone(true);
}

void TGroveExplorerListview::AssignTo(TPersistent* Dest) const {
  TGroveExplorerViews::AssignTo(Dest);
  if (auto* Other = dynamic_cast<TGroveExplorerListview*>(Dest)) Other->Assign(this);
}

bool TGroveExplorerListview::DoKeyAction(WORD& CharCode, TShiftState& Shift) {
  if (CharCode == VK_BACK) {
    BrowseUp();
    return false;
  }
  // Enter does not return here: the key still goes on to the base afterwards.
  if (CharCode == VK_RETURN && SelectedCount() == 1) DoShellExecute(GetFirstSelected());
  // Letter key codes are the capital's, so 'V' matches with or without Shift held. The paste goes
  // into the folder shown, even when a subfolder is selected.
  if (CharCode == 'V' && Shift.Contains(ssCtrl)) {
    WaitCursor(true);
    auto Done = core::OnScopeExit([this] { WaitCursor(false); });
    PasteFromClipboard();
    return false;
  }
  return TGroveExplorerViews::DoKeyAction(CharCode, Shift);
}

}  // namespace GroveExplorerTree
