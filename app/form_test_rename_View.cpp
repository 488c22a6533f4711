// The previews' list: a string tree whose cells the window gives from its rows.
#include "app/form_test_rename.h"
#include "grove/GroveTrees.h"

// Builds and drives the list of both previews, which holds no texts of its own. The tree knows
// only a row count and asks CellText for each cell it draws, so the derived window's rows are the
// single source. BuildView has to run before the other methods here, as they all use TestView. A
// refill locks the view, changes the rows, calls ShowRows and unlocks.
void TMaskPreviewForm::BuildView(const std::vector<std::pair<std::u16string, int>>& Columns, int X, int Y, int W,
                                 int H) {
  TestView = new TGroveStringTree(this);
  TestView->SetName("TestView");
  TestView->SetParent(this);
  TestView->SetBounds(X, Y, W, H);
  TestView->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  TGVHeader* header = TestView->Header();
  for (const auto& [caption, width] : Columns) {
    TGroveTreeColumn* column = header->Columns()->AddColumn();
    column->SetText(caption);
    column->SetWidth(width);
  }
  header->SetOptions({hoColumnResize, hoDrag, hoVisible});
  TCustomGroveTreeOptions* options = TestView->TreeOptions();
  TGVPaintOptions paint = options->PaintOptions();
  paint.Exclude(toShowRoot);
  paint.Exclude(toShowTreeLines);
  // The set was changed in a local copy and takes effect only when handed back.
  options->SetPaintOptions(paint);
  TGVSelectionOptions select = options->SelectionOptions();
  select.Include(toFullRowSelect);
  options->SetSelectionOptions(select);
  // All nodes sit at the root, so a node's index is its row number.
  TestView->OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType,
                               std::u16string& Text) { Text = CellText(Node->Index, Column); };
}

void TMaskPreviewForm::ShowRows(std::size_t Count) {
  // Going through zero drops the old nodes even when the count stays the same, say 5 before and
  // after.
  TestView->SetRootNodeCount(0);
  TestView->SetRootNodeCount(static_cast<std::uint32_t>(Count));
}

// Each lock needs its matching unlock, which also repaints.
void TMaskPreviewForm::LockView(bool Lock) {
  if (Lock) {
    TestView->BeginUpdate();
    return;
  }
  TestView->EndUpdate();
  TestView->Invalidate();
}

void TMaskPreviewForm::RepaintView() { TestView->Invalidate(); }

int TMaskPreviewForm::ColumnCount() const { return TestView->Header()->Columns()->Count(); }

int TMaskPreviewForm::ColumnWidth(int Column) const {
  return TestView->Header()->Columns()->GetColumn(Column)->Width();
}

// Position is the place on screen, which dragging changes; Column is the column's index.
int TMaskPreviewForm::ColumnPosition(int Column) const {
  return static_cast<int>(TestView->Header()->Columns()->GetColumn(Column)->Position());
}

void TMaskPreviewForm::SetColumnWidth(int Column, int Width) {
  TestView->Header()->Columns()->GetColumn(Column)->SetWidth(Width);
}

void TMaskPreviewForm::SetColumnPosition(int Column, int Position) {
  TestView->Header()->Columns()->GetColumn(Column)->SetPosition(static_cast<TColumnPosition>(Position));
}
