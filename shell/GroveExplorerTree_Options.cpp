// The explorer tree: the write rules of its option sets, the default options and the
// control classes the forms place.
#include "shell/GroveExplorerTree.h"

#include "platform/core/ScopeGuard.h"

#include "shell/GroveShellAutoComplete.h"

namespace GroveExplorerTree {

namespace {

// Writes the explorer tree's option sets and passes their effects on to the owning tree. The
// setters of the folder, image, misc and shell sets keep the previous value, store the new one and
// compare the two, which ties a reaction such as starting a thread to the option that changed.
// Without an owning tree the value is just stored. Defaults are written through the setters too,
// inside one rebuild bracket, so they have the same effects as later changes.
TCustomGroveExplorerTree* ExplorerOwner(const TCustomGroveTreeOptions* Options) {
  return dynamic_cast<TCustomGroveExplorerTree*>(Options->Owner());
}

// Tree must not be null; the setters test the owner before they call this.
bool Loading(TCustomGroveExplorerTree* Tree) { return Tree->ComponentState().Contains(csLoading); }

// Whether any of the members differs between the two sets.
template <class E>
bool AnyChanged(TSet<E> A, TSet<E> B, TSet<E> Members) {
  // Only Members count: if toLargeImages is added while Members holds just toImages, the answer is
  // false.
  return !((A * Members) == (B * Members));
}

}  // namespace

void TCustomGroveExplorerTreeOptions::SetAutoOptions(TGVAutoOptions Value) {
  // Automatic sorting cannot be switched on through this setter, whatever the caller passes.
  TStringTreeOptions::SetAutoOptions(Value.Exclude(toAutoSort));
}

void TCustomGroveExplorerTreeOptions::SetSelectionOptions(TGVSelectionOptions Value) {
  // Several selected nodes must be siblings, which StoreSelection depends on: it keeps one parent
  // folder for the whole selection.
  if (Value.Contains(toMultiSelect)) Value.Exclude(toLevelSelectConstraint).Include(toSiblingSelectConstraint);
  TStringTreeOptions::SetSelectionOptions(Value.Exclude(toRightClickSelect));
}

void TCustomGroveExplorerTreeOptions::SetGveFolderOptions(TGveFolderOptions Value) {
  const TGveFolderOptions previous = FGveFolderOptions;
  // Stored before the rebuild, which then works with the new options. While the tree is loading,
  // storing is all that happens.
  FGveFolderOptions = Value;
  TCustomGroveExplorerTree* tree = ExplorerOwner(this);
  if (!tree || Loading(tree)) return;
  if (AnyChanged(previous, Value,
                 {toFoldersExpandable, toHideRootFolder, toForceHideRecycleBin, toForceShowMyDocuments}))
    tree->RebuildRootNamespace();
}

void TCustomGroveExplorerTreeOptions::SetGveImageOptions(TGveImageOptions Value) {
  const TGveImageOptions previous = FGveImageOptions;
  FGveImageOptions = Value;
  TCustomGroveExplorerTree* tree = ExplorerOwner(this);
  if (!tree) return;
  if (AnyChanged(previous, Value, {toImages}))
    tree->SetImages(Value.Contains(toImages) ? GroveShellAutoComplete::SmallSysImages() : nullptr);
  if (AnyChanged(previous, Value, {toLargeImages}))
    tree->SetImages(Value.Contains(toLargeImages) ? GroveShellAutoComplete::LargeSysImages()
                                                  : GroveShellAutoComplete::SmallSysImages());
  if (!Loading(tree)) tree->RebuildRootNamespace();
  if (AnyChanged(previous, Value, {toThreadedImages})) tree->SetThreadedImagesActive(Value.Contains(toThreadedImages));
}

void TCustomGroveExplorerTreeOptions::SetGveMiscOptions(TGveMiscOptions Value) {
  const TGveMiscOptions previous = FGveMiscOptions;
  // Together the two rules ensure that tracking mapped drives is never stored without the notifier
  // thread. From an empty set, asking for tracking alone adds the thread; with both set, taking
  // out the thread drops tracking as well.
  if (Value.Contains(toTrackChangesInMappedDrives) && !previous.Contains(toChangeNotifierThread))
    Value.Include(toChangeNotifierThread);
  if (previous.Contains(toChangeNotifierThread) && !Value.Contains(toChangeNotifierThread))
    Value.Exclude(toTrackChangesInMappedDrives);
  FGveMiscOptions = Value;
  TCustomGroveExplorerTree* tree = ExplorerOwner(this);
  // Compared after the corrections above, so a thread that was added there is started too.
  if (tree && AnyChanged(previous, Value, {toChangeNotifierThread}))
    tree->SetChangeNotifierActive(Value.Contains(toChangeNotifierThread));
}

void TCustomGroveExplorerTreeOptions::SetGveShellOptions(TGveShellOptions Value) {
  const TGveShellOptions previous = FGveShellOptions;
  FGveShellOptions = Value;
  TCustomGroveExplorerTree* tree = ExplorerOwner(this);
  if (!tree) return;
  // The manager may not exist; the option is stored all the same.
  if (AnyChanged(previous, Value, {toContextMenus}) && tree->ContextMenuManager())
    tree->ContextMenuManager()->SetEnabled(Value.Contains(toContextMenus));
  if (AnyChanged(previous, Value, {toRightAlignSizeColumn})) tree->RebuildRootNamespace();
}

void TCustomGroveExplorerTreeOptions::AssignTo(TPersistent* Dest) const {
  TStringTreeOptions::AssignTo(Dest);
  if (auto* other = dynamic_cast<TCustomGroveExplorerTreeOptions*>(Dest)) {
    // Written through the target's setters, so that the tree owning the target reacts; the sync
    // options are copied straight into the field.
    other->SetAutoOptions(AutoOptions());
    other->SetSelectionOptions(SelectionOptions());
    other->SetGveFolderOptions(FGveFolderOptions);
    other->SetGveShellOptions(FGveShellOptions);
    other->SetGveMiscOptions(FGveMiscOptions);
    other->SetGveImageOptions(FGveImageOptions);
    other->FGveSyncOptions = FGveSyncOptions;
  }
}

// ---------------------------------------------------------------------------------

void TCustomGroveExplorerTree::ApplyDefaultOptions() {
  BeginRebuild();
  // Several setters ask for a rebuild of the root. The bracket encloses them all and is closed
  // even if one throws.
  auto rebuild = core::OnScopeExit([this] { EndRebuild(); });
  InitDefaultOptions();
}

void TCustomGroveExplorerTree::InitDefaultOptions() {
  TCustomGroveExplorerTreeOptions* options = TreeOptions();
  // Takes one option out of the current paint set; the sets below are replaced as a whole.
  options->SetPaintOptions(options->PaintOptions() - TGVPaintOptions{toShowDropmark});
  options->SetGveFolderOptions({toFoldersExpandable});
  options->SetGveShellOptions({toRightAlignSizeColumn, toContextMenus});
  options->SetGveMiscOptions({toBrowseExecuteFolder, toBrowseExecuteFolderShortcut, toExecuteOnDblClk});
  options->SetGveImageOptions({toImages});
  options->SetGveSyncOptions({toCollapseTargetFirst, toExpandTarget, toSelectTarget});
}

TGroveExplorerTreeview::TGroveExplorerTreeview(TComponent* AOwner) : TGroveExplorerViews(AOwner) {
  // Belongs in this constructor: while a base constructor runs, a virtual call does not yet reach
  // this class's InitDefaultOptions.
  ApplyDefaultOptions();
}

void TGroveExplorerTreeview::InitDefaultOptions() {
  TCustomGroveExplorerTreeOptions* options = TreeOptions();
  // Without foNonFolders the enumeration asks the shell for folders only, hidden ones included.
  SetFileObjects({foFolders, foHidden});
  options->SetAutoOptions({toAutoScroll});
  // SetSelectionOptions turns this into toMultiSelect with toSiblingSelectConstraint; the level
  // constraint is not kept.
  options->SetSelectionOptions({toLevelSelectConstraint, toMultiSelect});
  options->SetMiscOptions({toAcceptOLEDrop, toEditable, toToggleOnDblClick});
  options->SetPaintOptions({toShowButtons, toShowTreeLines, toUseBlendedImages});
  options->SetGveFolderOptions({toFoldersExpandable});
  options->SetGveShellOptions({toContextMenus});
  options->SetGveMiscOptions(
      {toBrowseExecuteFolder, toBrowseExecuteFolderShortcut, toChangeNotifierThread, toRemoveContextMenuShortCut});
  options->SetGveImageOptions({toImages, toThreadedImages});
  options->SetGveSyncOptions({toCollapseTargetFirst, toExpandTarget, toSelectTarget});
}

}  // namespace GroveExplorerTree
