// The explorer tree's columns: the nine built-in detail columns or the root folder's shell
// columns, each column keeping the shell column it shows (titles the shell repeats are
// skipped, so a header position is not a shell column number), the per-node width memory
// behind Ctrl- and Shift-clicks on the header, and the column settings dialog.
//
// User-interface thread only. Columns belong to the tree's header; menus, items and the
// dialog to their owner component; each refers to the tree without owning it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "shell/GroveExplorerTree.h"

namespace GroveExplorerTree {

ENUM_TYPEINFO(TColumnDetails, cdFileName, cdSize, cdType, cdModified, cdAccessed, cdCreated, cdAttributes, cdPath,
              cdDOSName, cdCustom)

// A header column of an explorer tree.
class TGveColumn : public TGroveTreeColumn {
public:
  explicit TGveColumn(TCollection* ACollection);
  std::string ClassName() const override { return "TGveColumn"; }
  PUBLISHED(TGveColumn, TGroveTreeColumn, PUBLISHED_PROPERTY(ColumnDetails, ColumnDetails, SetColumnDetails))
  TColumnDetails ColumnDetails() const { return FColumnDetails; }
  // Title and default width of the kind (a shell-column tree only marks it custom).
  void SetColumnDetails(TColumnDetails Value);
  // The shell's column number this column shows (shell-column trees; -1 otherwise).
  int ShellColumn() const { return FShellColumn; }
  void SetShellColumn(int Value) { FShellColumn = Value; }

private:
  TCustomGroveExplorerTree* Tree() const;
  TColumnDetails FColumnDetails = cdFileName;
  int FShellColumn = -1;
};

// An explorer tree's header: shell columns are built from the root folder whenever the
// window is made, so a form stream does not hold them.
class TGveHeader : public TGVHeader {
public:
  explicit TGveHeader(TCustomGroveExplorerTree* AOwner) : TGVHeader(AOwner) {}
  std::string ClassName() const override { return "TGveHeader"; }
  bool ShouldStoreColumns() const override;
};

// Title and default width of a built-in column kind.
std::u16string GveColumnTitle(TColumnDetails Kind);
int GveColumnWidth(TColumnDetails Kind);
// Default width of the shell column at a header index, by the kind of folder.
enum TShellColumnFolder { scfGeneral, scfDrives, scfControlPanel, scfNetwork };
int DefaultShellColumnWidth(TShellColumnFolder Folder, int Index);

// The shell's own numbers of a file system folder's first detail columns.
enum TShellDetailColumn : int { sdcName, sdcSize, sdcType, sdcModified };

// The header columns a folder's shell columns give: empty titles and titles seen before
// (ignoring case) are skipped; each kept column remembers its shell column number.
struct TShellColumnPlan {
  std::u16string Title;
  int ShellColumn;
  bool Visible;
};
std::vector<TShellColumnPlan> PlanShellColumns(int Count, const std::function<std::u16string(int)>& Title,
                                               const std::function<bool(int)>& OnByDefault);

// The header's column menu: one checked item per column (at most ColumnMenuItemCount for
// shell columns; the rest and the shell's secondary columns through "More ...").
class TColumnMenuItem : public TMenuItem {
public:
  TColumnMenuItem(TComponent* AOwner, TCustomGroveExplorerTree* Tree, int ColumnIndex)
      : TMenuItem(AOwner), FTree(Tree), FColumnIndex(ColumnIndex) {}
  std::string ClassName() const override { return "TColumnMenuItem"; }
  int ColumnIndex() const { return FColumnIndex; }  // -2 for "More ..."
  // Shows or hides the column; "More ..." runs the column dialog.
  void Click() override;

private:
  TCustomGroveExplorerTree* FTree;
  int FColumnIndex;
};

// The header's context menu of columns.
class TColumnMenu : public TPopupMenu {
public:
  TColumnMenu(TComponent* AOwner, TCustomGroveExplorerTree* Tree) : TPopupMenu(AOwner), FTree(Tree) {}
  std::string ClassName() const override { return "TColumnMenu"; }
  int ColumnMenuItemCount = 8;
  // Fills the items (see Build) and shows the menu.
  void Popup(int X, int Y) override;
  // Replaces the items with one per column (a shell folder's secondary columns and those
  // past ColumnMenuItemCount behind "More ...").
  void Build();

private:
  TCustomGroveExplorerTree* FTree;
};

// One row of the column dialog.
struct TColumnData {
  std::u16string Title;
  bool Visible = false;
  int Width = 0;
  int Index = 0;  // the tree column's collection index
};

// The column dialog's form; its controls are its own components.
class TFormColumnSettings : public TForm {
public:
  explicit TFormColumnSettings(TComponent* AOwner);
  // Clears FormColumnSettings when it names this form.
  ~TFormColumnSettings() override;
  std::string ClassName() const override { return "TFormColumnSettings"; }
  // A row's data; null for a null node.
  TColumnData* Data(PGroveNode Node);
  // Rows in the tree's display order.
  void Fill(TCustomGroveExplorerTree* Tree);
  // Moves a row after the target when it stands before it, else before it.
  void MoveRow(PGroveNode Dragged, PGroveNode Target);
  // Fires OnLiveUpdate while "live update" is checked.
  void LiveUpdate();

  TPanel* Panel1;
  TLabel* Label1;
  TGroveStringTree* VSTColumnNames;
  TLabel* Label2;
  TEdit* EditPixelWidth;
  TLabel* Label3;
  TCheckBox* CheckBoxLiveUpdate;
  TBevel* Bevel1;
  TButton* ButtonOk;
  TButton* ButtonCancel;
  TNotifyEvent OnLiveUpdate;

private:
  void FormResize();
  void StoreEditWidth(PGroveNode Node);
  PGroveNode FDragged = nullptr;  // the row being dragged
};

// The column dialog while RunColumnDialog shows it; null once the form is freed.
// User-interface thread only.
extern TFormColumnSettings* FormColumnSettings;

// The tree's columns take the dialog's order, visibility and widths.
void ApplyDialog(TCustomGroveExplorerTree* Tree, TGroveStringTree* DialogTree);
// Runs the dialog modally: OK applies it, anything else restores the header as it was
// (live updates included); the form's modal result. The hook, when set, runs once the
// dialog is shown (tests).
int RunColumnDialog(TCustomGroveExplorerTree* Tree, const std::function<void(TFormColumnSettings*)>& Shown = {});

}  // namespace GroveExplorerTree
