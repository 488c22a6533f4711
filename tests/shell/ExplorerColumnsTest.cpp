// The explorer tree's columns: shell columns planned with repeated titles skipped while each
// column keeps its shell column number for its texts, built-in columns, the width memory
// behind Ctrl- and Shift-clicks, and the column dialog (apply, live update, cancel).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "shell/GroveExplorerColumns.h"
#include "tests/platform/gui/Golden.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace explorer_columns_test {

using namespace nstest;
using namespace GroveExplorerTree;

class TColumnsTree : public TGroveExplorerTree {
public:
  TColumnsTree() : TGroveExplorerTree(nullptr) {}
  using TCustomGroveExplorerTree::DoHeaderClick;
  TGveColumn* Column(int i) { return static_cast<TGveColumn*>((*Header()->Columns())[i]); }
  PGroveNode Child(const std::string& name) {
    for (PGroveNode n = GetFirstChild(GetFirst()); n; n = GetNextSibling(n))
      if (N(NodeNamespace(n)->InFolderName()) == name) return n;
    return nullptr;
  }
};

TEST(ExplorerColumnsPlan, RepeatedAndEmptyTitlesAreSkippedKeepingShellNumbers) {
  const std::vector<std::u16string> titles = {u"Name", u"Size", u"", u"size", u"Type", u"Name", u"Modified"};
  auto plan = PlanShellColumns(
      static_cast<int>(titles.size()), [&](int i) { return titles[static_cast<std::size_t>(i)]; },
      [](int i) { return i != 4; });
  ASSERT_EQ(plan.size(), 4u);
  const std::pair<std::u16string, int> expected[] = {{u"Name", 0}, {u"Size", 1}, {u"Type", 4}, {u"Modified", 6}};
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].Title, expected[i].first);
    EXPECT_EQ(plan[i].ShellColumn, expected[i].second);
  }
  EXPECT_FALSE(plan[2].Visible);
  EXPECT_EQ(DefaultShellColumnWidth(scfDrives, 2), 96);
  EXPECT_EQ(DefaultShellColumnWidth(scfNetwork, 1), 300);
  EXPECT_EQ(DefaultShellColumnWidth(scfNetwork, 2), 120);
  EXPECT_EQ(DefaultShellColumnWidth(scfGeneral, 36), 180);
  EXPECT_EQ(DefaultShellColumnWidth(scfGeneral, 37), 120);
}

class ExplorerColumns : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(home.Real()) / "cols";
    fs::create_directories(root / "sub");
    testsupport::WriteAll(root / "big.bin", std::string(5000, 'x'));
    testsupport::WriteAll(root / "a.txt", "a");
    tree.SetFileObjects({foFolders, foNonFolders});
    tree.SetRootFolderCustomPath(W(root.string()));
    form.SetBounds(0, 0, 640, 300);
    tree.SetParent(&form);
    tree.SetBounds(0, 0, 620, 280);
    form.Show();
    tree.SetActive(true);
    tree.SetExpanded(tree.GetFirst(), true);
  }
  void TearDown() override { tree.SetParent(nullptr); }
  std::u16string Text(PGroveNode n, int column) { return tree.GetText(n, column); }

  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  TColumnsTree tree;
};

TEST_F(ExplorerColumns, ShellColumnsShowTheShellColumnEachKeeps) {
  tree.SetColumnDetails(cdShellColumns);
  ASSERT_EQ(tree.Header()->Columns()->Count(), 4);
  EXPECT_TRUE(tree.Header()->Options().Contains(hoVisible));
  const int widths[] = {180, 96, 120, 120};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tree.Column(i)->ShellColumn(), i);
    EXPECT_EQ(tree.Column(i)->Width(), widths[i]);
  }
  PGroveNode big = tree.Child("big.bin");
  ASSERT_TRUE(big);
  TNamespace* ns = tree.NodeNamespace(big);
  EXPECT_EQ(Text(big, 0), u"big.bin");
  EXPECT_EQ(Text(big, 1), ns->ColumnText(1));
  EXPECT_FALSE(ns->ColumnText(1).empty());
  // A header column standing for another shell column (as after a skipped title) shows
  // that column's text, not the one at its header index.
  tree.Column(1)->SetShellColumn(3);
  EXPECT_EQ(Text(big, 1), ns->ColumnText(3));
  EXPECT_NE(ns->ColumnText(3), ns->ColumnText(1));
  // Back to the application's columns: none, header hidden; and back again.
  tree.SetColumnDetails(cdUser);
  EXPECT_EQ(tree.Header()->Columns()->Count(), 0);
  EXPECT_FALSE(tree.Header()->Options().Contains(hoVisible));
  tree.SetColumnDetails(cdShellColumns);
  EXPECT_EQ(tree.Header()->Columns()->Count(), 4);
}

TEST_F(ExplorerColumns, PersistentColumnsComeBackForTheFolder) {
  tree.TreeOptions()->SetGveMiscOptions(tree.TreeOptions()->GveMiscOptions() + TGveMiscOptions{toPersistentColumns});
  tree.SetColumnDetails(cdShellColumns);
  tree.Column(2)->SetWidth(77);  // a resize stores the layout
  tree.Column(3)->SetOptions(tree.Column(3)->Options() - TGVColumnOptions{coVisible});
  tree.StoreColumnState();
  tree.SetColumnDetails(cdUser);
  tree.SetColumnDetails(cdShellColumns);
  EXPECT_EQ(tree.Column(2)->Width(), 77);
  EXPECT_FALSE(tree.Column(3)->Options().Contains(coVisible));
  // A layout of another column count is dropped instead of applied.
  TNodeStorage* entry = tree.GvePersistent()->Storage()->Resolve(tree.RootFolderNamespace()->AbsolutePIDL(), false);
  ASSERT_TRUE(entry);
  entry->Widths.push_back(50);
  tree.SetColumnDetails(cdUser);
  tree.SetColumnDetails(cdShellColumns);
  EXPECT_EQ(tree.Column(2)->Width(), 120);
  EXPECT_FALSE(entry->Types & nskColumns);
}

TEST_F(ExplorerColumns, BuiltInColumnsAndTheWidthMemory) {
  tree.SetColumnDetails(cdGveColumns);
  ASSERT_EQ(tree.Header()->Columns()->Count(), 9);
  const TColumnDetails kinds[] = {cdFileName, cdSize,    cdType,    cdModified, cdAttributes,
                                  cdAccessed, cdCreated, cdDOSName, cdPath};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(tree.Column(i)->ColumnDetails(), kinds[i]);
    EXPECT_EQ(tree.Column(i)->Options().Contains(coVisible), i < 5) << i;
  }
  EXPECT_EQ(tree.Column(1)->Text(), u"Size");
  EXPECT_EQ(tree.Column(1)->Width(), 96);
  PGroveNode a = tree.Child("a.txt");
  EXPECT_EQ(Text(a, 8), W((root / "a.txt").string()));
  // Ctrl-click fits the column, a second one gives the old width back; Shift collapses.
  TGroveTreeColumn* type = tree.Column(2);
  type->SetWidth(33);
  tree.DoHeaderClick(2, mbLeft, TShiftState{ssCtrl}, 0, 0);
  EXPECT_EQ(type->Width(), tree.GetMaxColumnWidth(2));
  EXPECT_NE(type->Width(), 33);
  tree.DoHeaderClick(2, mbLeft, TShiftState{ssCtrl}, 0, 0);
  EXPECT_EQ(type->Width(), 33);
  tree.DoHeaderClick(2, mbLeft, TShiftState{ssShift}, 0, 0);
  EXPECT_EQ(type->Width(), type->MinWidth());  // as narrow as the column goes
  tree.DoHeaderClick(2, mbLeft, TShiftState{ssShift}, 0, 0);
  EXPECT_EQ(type->Width(), 33);
  // Collapsed, then fitted, then fitted again: the width before both comes back (not 0).
  tree.DoHeaderClick(2, mbLeft, TShiftState{ssShift}, 0, 0);
  tree.DoHeaderClick(2, mbLeft, TShiftState{ssCtrl}, 0, 0);
  EXPECT_EQ(type->Width(), tree.GetMaxColumnWidth(2));
  tree.DoHeaderClick(2, mbLeft, TShiftState{ssCtrl}, 0, 0);
  EXPECT_EQ(type->Width(), 33);
  // A plain click sorts; a right click never does.
  tree.DoHeaderClick(2, mbRight, TShiftState{}, 0, 0);
  EXPECT_NE(tree.Header()->SortColumn(), 2);
  tree.DoHeaderClick(2, mbLeft, TShiftState{}, 0, 0);
  EXPECT_EQ(tree.Header()->SortColumn(), 2);
  tree.DoHeaderClick(2, mbLeft, TShiftState{}, 0, 0);
  EXPECT_EQ(tree.Header()->SortDirection(), sdDescending);
}

// The tree's form stream holds the application's columns (kinds included) but never the
// shell's, which the folder gives again whenever the window is made.
TEST_F(ExplorerColumns, TheFormStreamLeavesShellColumnsOut) {
  auto Save = [this] {
    auto s = std::make_shared<TMemoryStream>();
    TWriter w(*s);
    w.WriteRootComponent(&tree);
    return s;
  };
  auto Load = [](const std::shared_ptr<TMemoryStream>& s) {
    auto t = std::make_unique<TColumnsTree>();
    s->SetPosition(0);
    TReader r(*s);
    r.ReadRootComponent(t.get());
    return t;
  };
  auto* alpha = static_cast<TGveColumn*>(tree.Header()->Columns()->AddColumn());
  auto* bytes = static_cast<TGveColumn*>(tree.Header()->Columns()->AddColumn());
  alpha->SetText(u"Alpha");
  alpha->SetWidth(70);
  bytes->SetColumnDetails(cdSize);
  bytes->SetText(u"Bytes");
  bytes->SetWidth(90);
  EXPECT_TRUE(tree.Header()->ShouldStoreColumns());
  auto user = Load(Save());
  ASSERT_EQ(user->Header()->Columns()->Count(), 2);
  EXPECT_EQ(user->Column(0)->Text(), u"Alpha");
  EXPECT_EQ(user->Column(0)->Width(), 70);
  EXPECT_EQ(user->Column(1)->ColumnDetails(), cdSize);
  EXPECT_EQ(user->Column(1)->Text(), u"Bytes");
  EXPECT_EQ(user->Column(1)->Width(), 90);

  tree.SetColumnDetails(cdShellColumns);
  ASSERT_EQ(tree.Header()->Columns()->Count(), 4);
  EXPECT_FALSE(tree.Header()->ShouldStoreColumns());
  auto shell = Load(Save());
  EXPECT_EQ(shell->Header()->Columns()->Count(), 0);
  EXPECT_EQ(shell->RootFolderCustomPath(), tree.RootFolderCustomPath());
  // The folder's own columns come back from the shell.
  TForm other(nullptr);
  shell->SetParent(&other);
  shell->SetColumnDetails(cdShellColumns);
  EXPECT_EQ(shell->Header()->Columns()->Count(), 4);
  EXPECT_EQ(shell->Column(1)->ShellColumn(), 1);
  shell->SetParent(nullptr);
}

TEST_F(ExplorerColumns, TheColumnMenuListsColumnsAndMore) {
  tree.SetColumnDetails(cdShellColumns);
  TColumnMenu menu(nullptr, &tree);
  menu.ColumnMenuItemCount = 2;
  menu.Build();
  ASSERT_EQ(menu.Items()->Count(), 4);
  EXPECT_EQ(menu.Items()->Items(0)->Caption(), "Name");
  EXPECT_EQ(menu.Items()->Items(1)->Caption(), "Size");
  EXPECT_EQ(menu.Items()->Items(2)->Caption(), "-");
  EXPECT_EQ(menu.Items()->Items(3)->Caption(), "More ...");
  EXPECT_EQ(static_cast<TColumnMenuItem*>(menu.Items()->Items(3))->ColumnIndex(), -2);
  menu.Items()->Items(1)->Click();  // checked: hides the column
  EXPECT_FALSE(tree.Column(1)->Options().Contains(coVisible));
  // Built-in columns: every column, checked as shown, no "More ...".
  tree.SetColumnDetails(cdGveColumns);
  menu.Build();
  ASSERT_EQ(menu.Items()->Count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(menu.Items()->Items(i)->Checked(), i < 5) << i;
}

TEST_F(ExplorerColumns, TheDialogAppliesFollowsLiveAndCancels) {
  tree.SetColumnDetails(cdShellColumns);
  // Cancel undoes a live update. The program-wide reference names the dialog while it lives.
  EXPECT_EQ(FormColumnSettings, nullptr);
  TFormColumnSettings* named = nullptr;
  int result = RunColumnDialog(&tree, [&named](TFormColumnSettings* f) {
    named = FormColumnSettings;
    {
      TFormColumnSettings other(nullptr);  // another form going leaves the reference alone
    }
    EXPECT_EQ(FormColumnSettings, f);
    EXPECT_EQ(f->VSTColumnNames->NodeDataSize(), static_cast<int>(sizeof(TColumnData)));
    windriver::Pump();
    HBITMAP shot = windriver::Capture(f->Handle());
    EXPECT_TRUE(goldens::Matches(shot, "../shell/column_dialog", 40, 200));
    DeleteObject(shot);
    f->CheckBoxLiveUpdate->SetChecked(true);
    PGroveNode size = f->VSTColumnNames->GetNextSibling(f->VSTColumnNames->GetFirst());
    f->Data(size)->Visible = false;
    f->Data(size)->Width = 44;
    f->LiveUpdate();
    f->ButtonCancel->Click();
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_NE(named, nullptr);
  EXPECT_EQ(FormColumnSettings, nullptr);
  EXPECT_TRUE(tree.Column(1)->Options().Contains(coVisible));
  EXPECT_EQ(tree.Column(1)->Width(), 96);
  // Live updates show at once; OK keeps the dialog's order, visibility and widths.
  bool hiddenWhileOpen = false;
  result = RunColumnDialog(&tree, [&](TFormColumnSettings* f) {
    TGroveStringTree* v = f->VSTColumnNames;
    ASSERT_EQ(v->RootNodeCount(), 4u);
    EXPECT_EQ(f->Data(v->GetFirst())->Title, u"Name");
    f->CheckBoxLiveUpdate->SetChecked(true);
    PGroveNode name = v->GetFirst();
    PGroveNode type = v->GetNextSibling(v->GetNextSibling(name));
    f->Data(type)->Visible = false;
    f->LiveUpdate();
    hiddenWhileOpen = !tree.Column(2)->Options().Contains(coVisible);
    f->MoveRow(name, type);  // the name row after the type row
    f->ButtonOk->Click();
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(hiddenWhileOpen);
  EXPECT_FALSE(tree.Column(2)->Options().Contains(coVisible));
  EXPECT_EQ(tree.Column(1)->Position(), 0u);
  EXPECT_EQ(tree.Column(2)->Position(), 1u);
  EXPECT_EQ(tree.Column(0)->Position(), 2u);
}

// Rows of the dialog are reordered with the mouse: a row dragged onto a later one goes
// after it, onto an earlier one before it; the live header follows each drop and Cancel
// gives the old order back.
TEST_F(ExplorerColumns, DraggingDialogRowsReordersTheLiveHeaderUntilCancel) {
  tree.SetColumnDetails(cdShellColumns);
  std::vector<std::u16string> afterFirst, afterSecond;
  std::vector<unsigned> livePositions;
  const int result = RunColumnDialog(&tree, [&](TFormColumnSettings* f) {
    TGroveStringTree* v = f->VSTColumnNames;
    f->CheckBoxLiveUpdate->SetChecked(true);
    windriver::Pump();
    auto Row = [v](int i) {
      PGroveNode n = v->GetFirst();
      while (i-- > 0) n = v->GetNextSibling(n);
      RECT r = v->GetNodeCellRect(n, -1, true);
      return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    auto DragRow = [v](POINT from, POINT to) {
      windriver::MouseDown(v->Handle(), from);
      windriver::MouseMove(v->Handle(), POINT{from.x + 12, from.y + 2});
      windriver::MouseMove(v->Handle(), to);
      windriver::MouseMove(v->Handle(), POINT{to.x + 1, to.y});
      windriver::MouseUp(v->Handle(), POINT{to.x + 1, to.y});
      windriver::Pump();
    };
    auto Titles = [f, v] {
      std::vector<std::u16string> t;
      for (PGroveNode n = v->GetFirst(); n; n = v->GetNextSibling(n)) t.push_back(f->Data(n)->Title);
      return t;
    };
    DragRow(Row(0), Row(2));  // "Name" onto "Type": after it
    afterFirst = Titles();
    for (int i = 0; i < 4; ++i) livePositions.push_back(tree.Column(i)->Position());
    DragRow(Row(3), Row(0));  // "Modified" onto "Size": before it
    afterSecond = Titles();
    f->ButtonCancel->Click();
  });
  EXPECT_EQ(result, mrCancel);
  const std::vector<std::u16string> first = {u"Size", u"Type", u"Name", u"Modified"};
  const std::vector<std::u16string> second = {u"Modified", u"Size", u"Type", u"Name"};
  EXPECT_EQ(afterFirst, first);
  EXPECT_EQ(afterSecond, second);
  EXPECT_EQ(livePositions, (std::vector<unsigned>{2, 0, 1, 3}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tree.Column(i)->Position(), static_cast<unsigned>(i)) << i;
}

// The width edit takes digits and Backspace; any other key beeps and is dropped; Enter
// gives the selected row its width (the live header follows) and does not close the dialog.
TEST_F(ExplorerColumns, TheWidthEditTakesDigitsAndBackspaceOnly) {
  tree.SetColumnDetails(cdShellColumns);
  int beeps = 0;
  MessageBeepListener previous = SetMessageBeepListener([&beeps](UINT) { ++beeps; });
  std::string shown, typed;
  int liveWidth = 0;
  bool stillOpen = false;
  const int result = RunColumnDialog(&tree, [&](TFormColumnSettings* f) {
    TGroveStringTree* v = f->VSTColumnNames;
    f->CheckBoxLiveUpdate->SetChecked(true);
    PGroveNode size = v->GetNextSibling(v->GetFirst());
    v->SetSelected(size, true);
    v->SetFocusedNode(size);
    shown = f->EditPixelWidth->Text();
    f->EditPixelWidth->SetFocus();
    SendMessageW(f->EditPixelWidth->Handle(), EM_SETSEL, 0, -1);
    windriver::Type(f->EditPixelWidth->Handle(), u"1x2-");
    windriver::PressKey(f->EditPixelWidth->Handle(), VK_BACK);
    windriver::Type(f->EditPixelWidth->Handle(), u"5 ");
    windriver::Pump();
    typed = f->EditPixelWidth->Text();
    windriver::PressKey(f->EditPixelWidth->Handle(), VK_RETURN);
    windriver::Pump();
    liveWidth = tree.Column(1)->Width();
    stillOpen = f->ModalResult() == 0;
    f->ButtonCancel->Click();
  });
  SetMessageBeepListener(previous);
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(shown, "96");
  EXPECT_EQ(typed, "15");
  EXPECT_EQ(beeps, 3);  // "x", "-" and the blank
  EXPECT_EQ(liveWidth, 15);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(tree.Column(1)->Width(), 96);
}

}  // namespace explorer_columns_test
