// The explorer tree's detail and shell columns: building them, their titles and widths, and each
// column's shell column.
#include "shell/GroveExplorerColumns.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/WinUser.h"
#include "platform/core/CodePages.h"
#include "platform/rtl/SysUtils.h"
#include "shell/GroveResources.h"
#include "shell/GroveWideStrings.h"

namespace GroveExplorerTree {

namespace {

// Titles by kind follow the shell layer's column titles (0 Name .. 9 Custom).
constexpr int kGveTitleIndex[] = {0, 1, 2, 3, 6, 5, 4, 7, 8, 9};
// Indexed by the column kind's number, as the title table above is, so a change in the order of
// the kinds has to be made in both tables.
constexpr int kGveWidths[] = {180, 96, 120, 120, 180, 120, 60, 150, 80, 80};
// 37 entries for indexes 0 to 36; DefaultShellColumnWidth has that upper bound written out, so the
// two must change together.
constexpr int kGeneralShellWidths[] = {180, 96,  120, 120, 60,  180, 120, 120, 120, 120, 120, 120, 120,
                                       60,  120, 120, 120, 120, 120, 120, 72,  90,  102, 30,  30,  108,
                                       60,  48,  180, 180, 180, 180, 180, 180, 180, 180, 180};

}  // namespace

// Kind is used as an index without a range check, so it must lie in 0 to 9. Kind 4, for instance,
// takes shell title 6, and kind 6 takes title 4.
std::u16string GveColumnTitle(TColumnDetails Kind) { return GroveResources::STR_COLUMN_TITLES[kGveTitleIndex[Kind]]; }
int GveColumnWidth(TColumnDetails Kind) { return kGveWidths[Kind]; }

// The folder's own short table is tried first, then the general one, then a flat 120. For a drives
// folder, index 1 gives 120 from its own table, index 5 falls through to the general table's 180,
// and index 40 or a negative index gives 120.
int DefaultShellColumnWidth(TShellColumnFolder Folder, int Index) {
  static constexpr int Drives[] = {180, 120, 96, 96};
  static constexpr int TwoWide[] = {180, 300};
  if (Folder == scfDrives && Index >= 0 && Index <= 3) return Drives[Index];
  if ((Folder == scfControlPanel || Folder == scfNetwork) && Index >= 0 && Index <= 1) return TwoWide[Index];
  if (Index >= 0 && Index <= 36) return kGeneralShellWidths[Index];
  return 120;
}

// --- columns -------------------------------------------------------------------------

TGveColumn::TGveColumn(TCollection* ACollection) : TGroveTreeColumn(ACollection) {
  SetText(GveColumnTitle(cdFileName));
  SetWidth(200);
}

// Null when the column is not in a tree's header or the tree is not an explorer tree; callers must
// allow for that.
TCustomGroveExplorerTree* TGveColumn::Tree() const {
  auto* Columns = dynamic_cast<TGroveTreeColumns*>(Collection());
  return Columns ? dynamic_cast<TCustomGroveExplorerTree*>(Columns->Header()->Treeview()) : nullptr;
}

// Writing the kind the column already has does nothing, so title and width are then not reset
// either. Under shell columns every other write ends as cdCustom, because there the title comes
// from the shell and must not be replaced by a kind's title.
void TGveColumn::SetColumnDetails(TColumnDetails Value) {
  if (Value == FColumnDetails) return;
  TCustomGroveExplorerTree* T = Tree();
  if (T && T->ColumnDetails() == cdShellColumns) {
    FColumnDetails = cdCustom;
    return;
  }
  FColumnDetails = Value;
  SetText(GveColumnTitle(Value));
  // While the tree is still loading, the width is left alone, so that a default does not replace a
  // width read from the stream.
  if (!T || !T->ComponentState().Contains(csLoading)) SetWidth(GveColumnWidth(Value));
  if (T && Value == cdSize && T->TreeOptions()->GveShellOptions().Contains(toRightAlignSizeColumn))
    SetAlignment(taRightJustify);
  if (T) T->Invalidate();
}

// Shell columns are rebuilt from the folder being shown, so writing them with the header would be
// pointless. A header outside an explorer tree stores its columns.
bool TGveHeader::ShouldStoreColumns() const {
  auto* Tree = dynamic_cast<const TCustomGroveExplorerTree*>(Treeview());
  return !Tree || Tree->ColumnDetails() != cdShellColumns;
}

// The column builders cast what AddColumn returns straight to TGveColumn, which holds only as long
// as this factory creates that class or a descendant of it.
TCollectionItemClass TCustomGroveExplorerTree::GetColumnClass() {
  return [](TCollection* C) -> TCollectionItem* { return new TGveColumn(C); };
}

void TCustomGroveExplorerTree::SetColumnDetails(TColumnDetailType Value) {
  if (Value == FColumnDetails) return;
  // Set before the rebuild, since RebuildColumns and the columns' own SetColumnDetails both decide
  // by the tree's current mode.
  FColumnDetails = Value;
  Header()->Columns()->Clear();
  TGVHeaderOptions Options = Header()->Options();
  if (Value == cdUser) {
    Options.Exclude(hoVisible);
    Header()->SetOptions(Options);
    return;
  }
  Options.Include(hoVisible);
  Header()->SetOptions(Options);
  // Without a root folder, shell columns cannot be built yet: the header is shown empty until
  // RebuildColumns is called with a folder.
  RebuildColumns(FRootFolderNamespace);
}

void TCustomGroveExplorerTree::RebuildColumns(TNamespace* Namespace) {
  // In cdUser mode neither branch applies, so columns the user set up survive a change of folder.
  if (FColumnDetails == cdShellColumns) BuildShellColumns(Namespace);
  else if (FColumnDetails == cdGveColumns) BuildGveColumns();
}

void TCustomGroveExplorerTree::BuildGveColumns() {
  // Setting widths can report column resizes; the flag keeps DoColumnResize from treating them as
  // the user's and storing them. The guard clears it on every way out.
  FBuildingColumns = true;
  auto Done = core::OnScopeExit([this] { FBuildingColumns = false; });
  Header()->Columns()->Clear();
  const TColumnDetails Kinds[] = {cdFileName, cdSize,    cdType,    cdModified, cdAttributes,
                                  cdAccessed, cdCreated, cdDOSName, cdPath};
  for (int i = 0; i < 9; ++i) {
    auto* Column = static_cast<TGveColumn*>(Header()->Columns()->AddColumn());
    Column->SetColumnDetails(cdSize);  // leave the creation kind, so the next write takes
    Column->SetColumnDetails(Kinds[i]);
    // The first five kinds, file name to attributes, start visible; accessed, created, DOS name
    // and path exist but stay hidden until switched on.
    if (i >= 5) Column->SetOptions(Column->Options() - TGVColumnOptions{coVisible});
  }
}

bool TCustomGroveExplorerTree::ColumnTitleExists(const std::u16string& Title) {
  for (int i = 0; i < Header()->Columns()->Count(); ++i)
    if (GroveWideStrings::CompareTextW((*Header()->Columns())[i]->Text(), Title) == 0) return true;
  return false;
}

void TCustomGroveExplorerTree::BuildShellColumns(TNamespace* Namespace) {
  // Nothing has been touched at this point, so a null folder or another column mode leaves the
  // present columns as they are.
  if (!Namespace || FColumnDetails != cdShellColumns) return;
  FBuildingColumns = true;
  BeginUpdate();
  // The update ends before the flag is cleared, so a resize reported by EndUpdate still counts as
  // part of the build and is not stored.
  auto Done = core::OnScopeExit([this] {
    EndUpdate();
    FBuildingColumns = false;
  });
  // ColumnText refuses every index at or above this count, so from here on it gives no shell text
  // until the new columns have been added and counted.
  FShellColumnCount = 0;
  Header()->Columns()->Clear();
  Header()->SetOptions(Header()->Options() + TGVHeaderOptions{hoVisible});
  // The folder type serves only to choose the table of default widths below.
  const TShellColumnFolder Folder = Namespace->IsMyComputer() ? scfDrives
      : Namespace->IsNetworkNeighborhood()                    ? scfNetwork
      : Namespace->IsControlPanel()                           ? scfControlPanel
                                                              : scfGeneral;
  // The choice of columns is made by a function that sees only a count and two callbacks, so it
  // does not depend on a real folder. Visibility starts from the shell's "on by default" bit.
  const auto Plan = PlanShellColumns(
      Namespace->ColumnCount(), [Namespace](int i) { return Namespace->ColumnTitle(i); },
      [Namespace](int i) { return (Namespace->ColumnState(i).States & GroveNamespace::csOnByDefault) != 0; });
  for (const TShellColumnPlan& P : Plan) {
    auto* Column = static_cast<TGveColumn*>(Header()->Columns()->AddColumn());
    Column->SetText(P.Title);
    // The shell's own number: skipped titles make it differ from the header index.
    Column->SetShellColumn(P.ShellColumn);
    // Compared by the shell's number, not the header index, so the size column is still found when
    // titles before it were skipped.
    if (P.ShellColumn == sdcSize && TreeOptions()->GveShellOptions().Contains(toRightAlignSizeColumn))
      Column->SetAlignment(taRightJustify);
    Column->SetWidth(DefaultShellColumnWidth(Folder, Column->Index()));
    // In shell mode this changes only the kind; the title and width set above stay.
    Column->SetColumnDetails(cdCustom);
    if (!P.Visible) Column->SetOptions(Column->Options() - TGVColumnOptions{coVisible});
    ++FShellColumnCount;
  }
  // Comes last because it needs the full number of columns to check the record against. A stored
  // layout then replaces the default widths, order and visibility set above.
  RestoreColumnState();
}

// Writes the layout of the root folder's columns, and only for shell columns with
// toPersistentColumns on. Callers need not check the mode first; in any other case the call does
// nothing.
void TCustomGroveExplorerTree::StoreColumnState() {
  TGroveTreeColumns* Columns = Header()->Columns();
  if (!TreeOptions()->GveMiscOptions().Contains(toPersistentColumns) || FColumnDetails != cdShellColumns ||
      Columns->Count() == 0 || !FRootFolderNamespace || !FRootFolderNamespace->IsFolder())
    return;
  // The record is found by the root folder's absolute PIDL, so each folder keeps a layout of its
  // own.
  TNodeStorage* Entry = FGvePersistent->Storage()->Resolve(FRootFolderNamespace->AbsolutePIDL(), true);
  if (!Entry) return;
  Entry->Types |= nskColumns;
  const auto Count = static_cast<std::size_t>(Columns->Count());
  // The three arrays are read with one shared index, so they must always be resized together.
  if (Entry->Widths.size() < Count) {  // lengthened, never shortened
    Entry->Widths.resize(Count);
    Entry->Positions.resize(Count);
    Entry->Visible.resize(Count);
  }
  for (std::size_t i = 0; i < Count; ++i) {
    TGroveTreeColumn* C = (*Columns)[static_cast<TColumnIndex>(i)];
    // Widths and positions are kept in 16 bits, which holds values from 0 to 65535.
    Entry->Widths[i] = static_cast<std::uint16_t>(C->Width());
    Entry->Positions[i] = static_cast<std::uint16_t>(C->Position());
    Entry->Visible[i] = C->Options().Contains(coVisible) ? 1 : 0;
  }
}

void TCustomGroveExplorerTree::RestoreColumnState() {
  TGroveTreeColumns* Columns = Header()->Columns();
  if (!TreeOptions()->GveMiscOptions().Contains(toPersistentColumns) || FColumnDetails != cdShellColumns ||
      Columns->Count() == 0 || !FRootFolderNamespace)
    return;
  TNodeStorage* Entry = FGvePersistent->Storage()->Resolve(FRootFolderNamespace->AbsolutePIDL(), false);
  // Without a record, or with one that holds no column data, the columns keep the defaults they
  // were built with.
  if (!Entry || !(Entry->Types & nskColumns)) return;
  // BuildShellColumns calls this with the flag already set. Putting back the former value, not
  // false, keeps the flag up for the rest of that build.
  const bool Building = FBuildingColumns;
  FBuildingColumns = true;
  auto Done = core::OnScopeExit([this, Building] { FBuildingColumns = Building; });
  // A record fits only a folder that still has the same number of columns. If 5 widths were stored
  // and the folder now has 6 columns, the indexes can no longer be trusted to match, so the record
  // is emptied and the defaults stay.
  if (Entry->Widths.size() != static_cast<std::size_t>(Columns->Count())) {
    // Only the column bit is cleared; whatever else the entry holds for this folder remains.
    Entry->Types &= static_cast<std::uint8_t>(~nskColumns);
    Entry->Widths.clear();
    Entry->Positions.clear();
    Entry->Visible.clear();
    return;
  }
  for (std::size_t i = 0; i < Entry->Widths.size(); ++i) {
    TGroveTreeColumn* C = (*Columns)[static_cast<TColumnIndex>(i)];
    C->SetWidth(Entry->Widths[i]);
    C->SetPosition(static_cast<TColumnPosition>(Entry->Positions[i]));
    C->SetOptions(Entry->Visible[i] ? C->Options() + TGVColumnOptions{coVisible}
                                    : C->Options() - TGVColumnOptions{coVisible});
  }
}

void TCustomGroveExplorerTree::DoColumnResize(TColumnIndex Column) {
  TCustomGroveStringTree::DoColumnResize(Column);
  // Widths set by a build or a restore are not stored back; any other resize is stored as soon as
  // it happens.
  if (!FBuildingColumns) StoreColumnState();
}

// Walks the shell's columns in order, dropping those without a title and those whose title is
// already planned. Titles "Name", "", "Size", "Name" give two entries, with shell numbers 0 and 2:
// the first of two equal titles wins.
std::vector<TShellColumnPlan> PlanShellColumns(int Count, const std::function<std::u16string(int)>& Title,
                                               const std::function<bool(int)>& OnByDefault) {
  std::vector<TShellColumnPlan> Plan;
  for (int i = 0; i < Count; ++i) {
    std::u16string T = Title(i);
    if (T.empty()) continue;
    bool Seen = false;
    for (const TShellColumnPlan& P : Plan) Seen = Seen || GroveWideStrings::CompareTextW(P.Title, T) == 0;
    if (Seen) continue;
    // The entry keeps i, the shell's number, because its place in the plan may be lower after
    // skips.
    Plan.push_back({std::move(T), i, OnByDefault(i)});
  }
  return Plan;
}

// False means that this column has no text to offer, and Text is then left as the caller passed
// it.
bool TCustomGroveExplorerTree::ColumnText(TNamespace* NS, TColumnIndex Column, std::u16string& Text) {
  if (!NS || !Header()->Columns()->ColumnIndexValid(Column)) return false;
  auto* C = dynamic_cast<TGveColumn*>((*Header()->Columns())[Column]);
  if (!C) return false;
  if (FColumnDetails == cdShellColumns) {
    // Catches columns added after the shell ones were built, and columns that were never given a
    // shell number.
    if (Column >= FShellColumnCount || C->ShellColumn() < 0) return false;
    // Shell column 0 takes the in-folder name, the same source as cdFileName, so both column modes
    // show the same name.
    Text = C->ShellColumn() == 0 ? NS->InFolderName() : NS->ColumnText(C->ShellColumn());
    return true;
  }
  switch (C->ColumnDetails()) {
    case cdFileName: Text = NS->InFolderName(); return true;
    case cdSize:
      Text = FFileSizeFormat == fsfActual   ? NS->SizeText()
          : FFileSizeFormat == fsfDiskUsage ? NS->SizeOnDiskText()
                                            : NS->SizeKBText();
      return true;
    case cdType: Text = NS->FileType(); return true;
    case cdModified: Text = NS->LastWriteTimeText(); return true;
    case cdAccessed: Text = NS->LastAccessTimeText(); return true;
    case cdCreated: Text = NS->CreationTimeText(); return true;
    case cdAttributes: Text = NS->AttributesString(); return true;
    case cdPath: Text = NS->AddressParsingName(); return true;
    case cdDOSName: Text = NS->ShortName(); return true;
    default: return false;
  }
}

void TCustomGroveExplorerTree::DoHeaderClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X,
                                             int Y) {
  TCustomGroveStringTree::DoHeaderClick(Column, Button, Shift, X, Y);
  // A right click belongs to the column menu, and a negative index means that no column was hit;
  // neither may sort.
  if (Button == mbRight || Column < 0) return;
  // Sorting, or measuring a column to fit it, may take a while on a large folder. The guard
  // restores the cursor on the early returns too.
  WaitCursor(true);
  auto Done = core::OnScopeExit([this] { WaitCursor(false); });
  TColumnManager* Manager = nullptr;
  const bool Ctrl = Shift.Contains(ssCtrl), ShiftKey = Shift.Contains(ssShift);
  if (Ctrl || ShiftKey) {
    // The width memory comes from the first node's column manager; when there is none, a modified
    // click does nothing and does not sort either. With both keys held, Ctrl wins.
    if (!GetColumnManager(GetFirst(), Manager) || !Manager) return;
    if (Ctrl) Manager->ToggleFitWidth(this, Column);
    else Manager->ToggleCollapsed(this, Column);
    return;
  }
  // A click on another column sorts by it in the direction already set; a second click on the same
  // column reverses the direction.
  if (Header()->SortColumn() != Column) {
    Header()->SetSortColumn(Column);
  } else {
    Header()->SetSortDirection(Header()->SortDirection() == sdAscending ? sdDescending : sdAscending);
  }
  SortTree(Column, Header()->SortDirection(), false);
}

// --- column menu ---------------------------------------------------------------------

void TColumnMenu::Build() {
  // Popup calls this before each showing, so the captions and check marks match the header at that
  // moment.
  Items()->Clear();
  TGroveTreeColumns* Columns = FTree->Header()->Columns();
  TNamespace* Root = FTree->RootFolderNamespace();
  bool More = false;
  for (int i = 0; i < Columns->Count(); ++i) {
    if (FTree->ColumnDetails() == cdShellColumns) {
      auto* C = dynamic_cast<TGveColumn*>((*Columns)[i]);
      // The shell is asked by its own column number; a column without one falls back to its header
      // index.
      const int Shell = C && C->ShellColumn() >= 0 ? C->ShellColumn() : i;
      if (Root && (Root->ColumnState(Shell).States & GroveNamespace::csSecondaryUI)) {
        More = true;
        continue;
      }
      // The limit applies to shell columns only. Those past it, like the secondary ones above, are
      // reached through the "More ..." entry.
      if (Items()->Count() >= ColumnMenuItemCount) {
        More = true;
        continue;
      }
    }
    // The item carries the header index, by which Click finds the column. Negative values mark the
    // entries that are not columns: -3 the separator, -2 the dialog.
    auto* Item = new TColumnMenuItem(this, FTree, i);
    Item->SetCaption(WideToAnsi((*Columns)[i]->Text()));
    Item->SetChecked((*Columns)[i]->Options().Contains(coVisible));
    Items()->Add(Item);
  }
  if (!More) return;
  auto* Separator = new TColumnMenuItem(this, FTree, -3);
  Separator->SetCaption("-");
  Items()->Add(Separator);
  auto* MoreItem = new TColumnMenuItem(this, FTree, -2);
  MoreItem->SetCaption("More ...");
  Items()->Add(MoreItem);
}

void TColumnMenu::Popup(int X, int Y) {
  Build();
  TPopupMenu::Popup(X, Y);
}

void TColumnMenuItem::Click() {
  if (FColumnIndex >= 0 && FTree->Header()->Columns()->ColumnIndexValid(FColumnIndex)) {
    TGroveTreeColumn* C = (*FTree->Header()->Columns())[FColumnIndex];
    // Checked still holds the state from when the menu was built, so a checked item means that the
    // column is visible now and is to be hidden.
    C->SetOptions(Checked() ? C->Options() - TGVColumnOptions{coVisible} : C->Options() + TGVColumnOptions{coVisible});
    FTree->StoreColumnState();
  } else if (FColumnIndex == -2) {
    // The dialog stores the layout itself when it is accepted, so there is no StoreColumnState
    // here.
    RunColumnDialog(FTree);
  }
  TMenuItem::Click();
}

// A right click on the header offers the column menu (unless the header has its own).
void TCustomGroveExplorerTree::DoHeaderMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomGroveStringTree::DoHeaderMouseUp(Button, Shift, X, Y);
  if (Button != mbRight || Header()->PopupMenu() || !TreeOptions()->GveShellOptions().Contains(toShellColumnMenu))
    return;
  POINT P = ClientToScreen(POINT{X, Y});
  TColumnMenu Menu(nullptr, this);
  Menu.SetPopupComponent(this);
  Menu.Popup(P.x, P.y - Header()->Height());
}

// --- width memory --------------------------------------------------------------------

void TColumnManager::EnsureCapacity(TBaseGroveTree* Tree) {
  const auto Count = static_cast<std::size_t>(Tree->Header()->Columns()->Count());
  // Only ever grows, so the widths already remembered are kept when the tree has fewer columns for
  // a while.
  if (FWidths.size() < Count) FWidths.resize(Count);
}

void TColumnManager::StoreWidth(TBaseGroveTree* Tree, int Index) {
  EnsureCapacity(Tree);
  // Checked against the tree's columns after EnsureCapacity, so an index that passes is also
  // within FWidths.
  if (!Tree->Header()->Columns()->ColumnIndexValid(Index)) return;
  FWidths[static_cast<std::size_t>(Index)].Width = (*Tree->Header()->Columns())[Index]->Width();
}

// The width a state stands for is given when the state is entered; leaving it gives the
// remembered width back. Only the normal width is remembered: a collapsed column that is
// fitted (or a fitted one collapsed) keeps the width it had before either, so toggling
// back never leaves it at 0.
void TColumnManager::ToggleState(TBaseGroveTree* Tree, int Index, std::uint8_t State, int Width) {
  EnsureCapacity(Tree);
  if (!Tree->Header()->Columns()->ColumnIndexValid(Index)) return;
  TColumnWidthEntry& E = FWidths[static_cast<std::size_t>(Index)];
  TGroveTreeColumn* Column = (*Tree->Header()->Columns())[Index];
  // Take a column 150 wide. Collapsing it stores 150 and sets width 0, state 2. Fitting it next
  // finds state 2, stores nothing, sets the fitted width and state 1. Fitting it once more matches
  // state 1, so the width returns to 150 and the state to 0.
  if (E.State == State) {
    Column->SetWidth(E.Width);
    E.State = 0;
    return;
  }
  if (E.State == 0) StoreWidth(Tree, Index);
  Column->SetWidth(Width);
  E.State = State;
}

void TColumnManager::ToggleFitWidth(TBaseGroveTree* Tree, int Index) {
  // The index is checked here as well, because the fitted width is measured before ToggleState
  // gets to make its own check.
  if (Tree->Header()->Columns()->ColumnIndexValid(Index)) ToggleState(Tree, Index, 1, Tree->GetMaxColumnWidth(Index));
}

// State 2 is collapsed and state 1 is fitted; 0 means the normal width.
void TColumnManager::ToggleCollapsed(TBaseGroveTree* Tree, int Index) { ToggleState(Tree, Index, 2, 0); }

// --- the dialog ----------------------------------------------------------------------

TFormColumnSettings::TFormColumnSettings(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Column Settings");
  SetClientSize(295, 370);
  SetPosition(poScreenCenter);
  // The form sees each key before the focused control does; its OnKeyPress handler below depends
  // on that.
  SetKeyPreview(true);
  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBounds(0, 0, 295, 48);
  Panel1->SetBevelOuter(bvNone);
  Label1 = new TLabel(this);
  Label1->SetParent(Panel1);
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  Label1->SetAlignment(taCenter);
  Label1->SetCaption(
      "Check the columns you would like to make visible in this Folder.  Drag and Drop to reorder the columns. ");
  Label1->SetBounds(8, 6, 279, 36);
  VSTColumnNames = new TGroveStringTree(this);
  VSTColumnNames->SetParent(this);
  VSTColumnNames->SetBounds(8, 52, 279, 220);
  VSTColumnNames->TreeOptions()->SetAutoOptions(
      {toAutoDropExpand, toAutoScroll, toAutoScrollOnExpand, toAutoTristateTracking});
  VSTColumnNames->TreeOptions()->SetMiscOptions({toAcceptOLEDrop, toCheckSupport, toInitOnSave, toToggleOnDblClick});
  VSTColumnNames->TreeOptions()->SetPaintOptions({toShowButtons, toShowRoot, toThemeAware, toUseBlendedImages});
  // One record per row: the size of the record itself.
  VSTColumnNames->SetNodeDataSize(static_cast<int>(sizeof(TColumnData)));
  // The check box takes its first state from the row's record, so Fill has to construct the record
  // before the row is initialised.
  VSTColumnNames->OnInitNode = [this](TBaseGroveTree* Sender, PGroveNode, PGroveNode Node, TGroveNodeInitStates&) {
    Sender->SetCheckType(Node, ctCheckBox);
    if (TColumnData* D = Data(Node); D && D->Visible) Sender->SetCheckState(Node, csCheckedNormal);
  };
  VSTColumnNames->OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex, TVSTTextType,
                                     std::u16string& Text) {
    if (TColumnData* D = Data(Node)) Text = D->Title;
  };
  // Freed nodes may outlive the form's own part of its destruction: only the tree is used.
  VSTColumnNames->OnFreeNode = [](TBaseGroveTree* Sender, PGroveNode Node) {
    // The records are made by placement new in the node's memory and hold a string, so the
    // destructor must be called by hand or the title leaks.
    if (auto* D = static_cast<TColumnData*>(Sender->GetNodeData(Node))) D->~TColumnData();
  };
  // The record is written before the live update, because ApplyDialog reads visibility from the
  // record and not from the check box.
  VSTColumnNames->OnChecking = [this](TBaseGroveTree*, PGroveNode Node, TCheckState& NewState, bool& Allowed) {
    if (TColumnData* D = Data(Node)) D->Visible = NewState == csCheckedNormal || NewState == csCheckedPressed;
    LiveUpdate();
    Allowed = true;
  };
  VSTColumnNames->OnFocusChanging = [this](TBaseGroveTree*, PGroveNode OldNode, PGroveNode NewNode, TColumnIndex,
                                           TColumnIndex, bool& Allowed) {
    // The edit still shows the width of the row being left, so it is stored before the next line
    // overwrites it. The other way round, the old row would take the new row's width.
    if (OldNode) StoreEditWidth(OldNode);
    if (TColumnData* D = Data(NewNode)) EditPixelWidth->SetText(std::to_string(D->Width));
    Allowed = true;
  };
  // Rows are reordered by dragging one onto another.
  VSTColumnNames->OnDragAllowed = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex, bool& Allowed) {
    Allowed = true;
    // The drop event does not say which row was dragged, so it is noted here for OnDragDrop.
    FDragged = Node;
  };
  VSTColumnNames->OnDragOver = [](TBaseGroveTree*, TObject*, TShiftState, TDragState, POINT, TGVDropMode, DWORD&,
                                  bool& Accept) { Accept = true; };
  VSTColumnNames->OnDragDrop = [this](TBaseGroveTree* Sender, TObject*, IDataObject*, const TFormatArray&, TShiftState,
                                      POINT, DWORD& Effect, TGVDropMode) {
    MoveRow(FDragged, Sender->DropTargetNode());
    FDragged = nullptr;
    // The row has already been moved; reporting no effect keeps the drag source from acting on a
    // move or copy as well.
    Effect = DROPEFFECT_NONE;
  };
  Label2 = new TLabel(this);
  Label2->SetParent(this);
  Label2->SetBounds(8, 284, 150, 16);
  Label2->SetCaption("The selected column should be ");
  EditPixelWidth = new TEdit(this);
  EditPixelWidth->SetParent(this);
  EditPixelWidth->SetBounds(160, 280, 40, 22);
  EditPixelWidth->OnKeyPress = [this](TObject*, char16_t& Key) {
    // Enter applies the width and is swallowed, so the dialog stays open. Otherwise only digits
    // and backspace (8) reach the edit.
    if (Key == 13) {
      if (PGroveNode Node = VSTColumnNames->GetFirstSelected()) {
        StoreEditWidth(Node);
        LiveUpdate();
      }
      Key = 0;
    } else if ((Key < u'0' || Key > u'9') && Key != 8) {
      MessageBeep(0);
      Key = 0;
    }
  };
  // Leaving the edit, for instance by clicking OK, stores the typed width without Enter being
  // pressed.
  EditPixelWidth->OnExit = [this](TObject*) {
    if (PGroveNode Node = VSTColumnNames->GetFirstSelected()) StoreEditWidth(Node);
    LiveUpdate();
  };
  Label3 = new TLabel(this);
  Label3->SetParent(this);
  Label3->SetBounds(204, 284, 60, 16);
  Label3->SetCaption("pixels wide");
  CheckBoxLiveUpdate = new TCheckBox(this);
  CheckBoxLiveUpdate->SetParent(this);
  CheckBoxLiveUpdate->SetBounds(8, 308, 120, 18);
  CheckBoxLiveUpdate->SetCaption("Live Update");
  // Ticking the box applies the changes made so far at once; clearing it only stops further
  // updates.
  CheckBoxLiveUpdate->OnClick = [this](TObject*) { LiveUpdate(); };
  Bevel1 = new TBevel(this);
  Bevel1->SetParent(this);
  Bevel1->SetBounds(8, 330, 279, 4);
  Bevel1->SetShape(bsBottomLine);
  ButtonOk = new TButton(this);
  ButtonOk->SetParent(this);
  ButtonOk->SetBounds(128, 338, 75, 25);
  ButtonOk->SetCaption("&OK");
  ButtonOk->SetModalResult(mrOk);
  ButtonCancel = new TButton(this);
  ButtonCancel->SetParent(this);
  ButtonCancel->SetBounds(212, 338, 75, 25);
  ButtonCancel->SetCaption("&Cancel");
  ButtonCancel->SetModalResult(mrCancel);
  ButtonCancel->SetCancel(true);
  OnKeyPress = [this](TObject*, char16_t& Key) {
    // Enter presses OK except in the width edit, which handles that key itself.
    if (Key == 13 && ActiveControl() != EditPixelWidth) ButtonOk->Click();
  };
  OnResize = [this](TObject*) { FormResize(); };
}

TColumnData* TFormColumnSettings::Data(PGroveNode Node) {
  return Node ? static_cast<TColumnData*>(VSTColumnNames->GetNodeData(Node)) : nullptr;
}

void TFormColumnSettings::StoreEditWidth(PGroveNode Node) {
  if (TColumnData* D = Data(Node)) D->Width = StrToInt(EditPixelWidth->Text());
}

void TFormColumnSettings::FormResize() {
  // Centres the label, edit and label as a group. With widths 150, 40 and 60 in a form 300 wide,
  // Free is 50, so they start at 17, 171 and 215.
  const int Free = Width() - Label2->Width() - Label3->Width() - EditPixelWidth->Width();
  Label2->SetLeft(Free / 2 - 8);
  EditPixelWidth->SetLeft(Label2->Left() + Label2->Width() + 4);
  Label3->SetLeft(EditPixelWidth->Left() + EditPixelWidth->Width() + 4);
  CheckBoxLiveUpdate->SetLeft(Label2->Left());
}

void TFormColumnSettings::LiveUpdate() {
  // The handler is optional, and calling an empty std::function would throw, hence the second
  // test.
  if (CheckBoxLiveUpdate->Checked() && OnLiveUpdate) OnLiveUpdate(this);
}

void TFormColumnSettings::Fill(TCustomGroveExplorerTree* Tree) {
  TGroveTreeColumns* Columns = Tree->Header()->Columns();
  VSTColumnNames->BeginUpdate();
  auto Done = core::OnScopeExit([this] { VSTColumnNames->EndUpdate(); });
  // Rows are added in display order, not index order, hidden columns included. Columns 0, 1, 2 at
  // positions 2, 0, 1 give rows for columns 1, 2, 0.
  for (int p = 0; p < Columns->Count(); ++p) {
    for (int i = 0; i < Columns->Count(); ++i) {
      TGroveTreeColumn* C = (*Columns)[i];
      if (static_cast<int>(C->Position()) != p) continue;
      PGroveNode Node = VSTColumnNames->AddChild(nullptr);
      // The node's memory is raw, so the record is constructed in place. It keeps the header
      // index, since the row's own place changes once rows are dragged.
      new (Data(Node)) TColumnData{C->Text(), C->Options().Contains(coVisible), C->Width(), i};
    }
  }
}

void TFormColumnSettings::MoveRow(PGroveNode Dragged, PGroveNode Target) {
  if (!Dragged || !Target || Dragged == Target) return;
  int DraggedAt = 0, TargetAt = 0, p = 0;
  for (PGroveNode N = VSTColumnNames->GetFirst(); N; N = VSTColumnNames->GetNextSibling(N), ++p) {
    if (N == Dragged) DraggedAt = p;
    if (N == Target) TargetAt = p;
  }
  // The dragged row takes the target's place from either direction. In A B C D, A dropped on C
  // gives B C A D, and D dropped on B gives A D B C.
  VSTColumnNames->MoveNodeTo(Dragged, Target, DraggedAt < TargetAt ? amInsertAfter : amInsertBefore, false);
  LiveUpdate();
}

void ApplyDialog(TCustomGroveExplorerTree* Tree, TGroveStringTree* DialogTree) {
  TGroveTreeColumns* Columns = Tree->Header()->Columns();
  Tree->BeginUpdate();
  auto Done = core::OnScopeExit([Tree] { Tree->EndUpdate(); });
  int p = 0;
  // The row's place in the dialog becomes the column's position, while the record's Index says
  // which column is meant. Rows without a valid column are skipped but still counted.
  for (PGroveNode N = DialogTree->GetFirst(); N; N = DialogTree->GetNextSibling(N), ++p) {
    auto* D = static_cast<TColumnData*>(DialogTree->GetNodeData(N));
    if (!D || !Columns->ColumnIndexValid(D->Index)) continue;
    TGroveTreeColumn* C = (*Columns)[D->Index];
    C->SetPosition(static_cast<TColumnPosition>(p));
    C->SetOptions(D->Visible ? C->Options() + TGVColumnOptions{coVisible} : C->Options() - TGVColumnOptions{coVisible});
    C->SetWidth(D->Width);
  }
}

namespace {

// The hook runs from the dialog's own loop (a modal form resets its result while showing).
thread_local std::function<void()> gColumnDialogHook;

void RunColumnDialogHook(HWND Window, UINT, UINT_PTR ID, DWORD) {
  // A window timer repeats until it is killed; this makes the hook run once.
  KillTimer(Window, ID);
  // The hook is taken out and the variable cleared before the call, so the hook may itself open a
  // dialog that sets a new one. The explicit null is needed because a moved-from function has no
  // defined content.
  std::function<void()> Hook = std::move(gColumnDialogHook);
  gColumnDialogHook = nullptr;
  if (Hook) Hook();
}

}  // namespace

// The dialog now open, or null. RunColumnDialog sets it, and the form's destructor clears it if it
// still points to that form.
TFormColumnSettings* FormColumnSettings = nullptr;

TFormColumnSettings::~TFormColumnSettings() {
  if (FormColumnSettings == this) FormColumnSettings = nullptr;
}

int RunColumnDialog(TCustomGroveExplorerTree* Tree, const std::function<void(TFormColumnSettings*)>& Shown) {
  TMemoryStream Saved;
  TFormColumnSettings Form(nullptr);
  FormColumnSettings = &Form;
  Form.Fill(Tree);
  // The snapshot is taken before the dialog can apply anything, since live updates change the real
  // header and cancelling has to undo them.
  Tree->Header()->SaveToStream(Saved);
  // Writing left the position at the end; LoadFromStream below must start at the beginning.
  Saved.SetPosition(0);
  Form.OnLiveUpdate = [Tree, &Form](TObject*) { ApplyDialog(Tree, Form.VSTColumnNames); };
  if (Shown)
    Form.OnShow = [&Form, Shown](TObject*) {
      gColumnDialogHook = [&Form, Shown] { Shown(&Form); };
      // The timer fires only once messages are being dispatched, which is after OnShow has
      // returned and the modal loop runs.
      SetTimer(Form.Handle(), 1, 1, RunColumnDialogHook);
    };
  const int Result = Form.ShowModal();
  if (Result == mrOk) {
    // Needed whether or not Live Update was ticked, because otherwise the changes exist only in
    // the dialog's rows.
    ApplyDialog(Tree, Form.VSTColumnNames);
    Tree->StoreColumnState();
  } else {
    // Any result but OK, closing the window included, puts back the header as it was before the
    // dialog.
    Tree->BeginUpdate();
    auto Done = core::OnScopeExit([Tree] { Tree->EndUpdate(); });
    Tree->Header()->LoadFromStream(Saved);
    Tree->Invalidate();
  }
  return Result;
}

}  // namespace GroveExplorerTree
