// Keyboard and mouse through the window system: clicks with modifiers, the navigation
// and numeric-pad keys, the rubber band, presses on buttons and check boxes, a vetoed
// focus change, the node menu of the Apps key and incremental search.
#include <map>

#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

// Labels 40 pixels wide.
class TInputTree : public TTestTree {
public:
  using TTestTree::DoStateChange;
  using TTestTree::StopIncrementalSearch;
  using TTestTree::TTestTree;

  // Told, before each paint, whether the point is in the update region.
  POINT Probe{-1, -1};
  bool ProbePainted = false;

protected:
  int DoGetNodeWidth(PGroveNode, TColumnIndex, TCanvas*) override { return 40; }
  void Paint() override {
    ProbePainted = ProbePainted || PtVisible(Canvas()->Handle(), Probe.x, Probe.y);
    TTestTree::Paint();
  }
};

class TRecordingMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override { Shown.push_back(POINT{X, Y}); }
  std::vector<POINT> Shown;
};

// Six top-level nodes (rows of 18 pixels); the first two have two children each.
struct InputFixture {
  TForm form{nullptr};
  TInputTree* tree;
  std::vector<PGroveNode> top;
  explicit InputFixture(bool Multi = true) {
    form.SetBounds(40, 40, 420, 320);
    tree = new TInputTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(10, 10, 300, 200);
    tree->SetBorderStyle(bsNone);
    for (int i = 0; i < 6; ++i) {
      top.push_back(tree->AddChild(nullptr));
      if (i < 2) {
        tree->AddChild(top.back());
        tree->AddChild(top.back());
      }
    }
    if (Multi) tree->TreeOptions()->SetSelectionOptions({toMultiSelect});
    form.Show();
    tree->SetFocus();
    windriver::Pump();
  }
  HWND H() const { return tree->Handle(); }
  // A point on the label of the shown row.
  static POINT Label(int Row, int Level = 0) { return POINT{22 + 18 * Level + 10, Row * 18 + 9}; }
  std::vector<PGroveNode> Sel() const { return tree->GetSelectionArray(); }
  void Key(UINT Vk, UINT Modifiers = 0) {
    windriver::PressKey(H(), Vk, Modifiers);
    windriver::Pump();
  }
  void Click(POINT P, UINT Modifiers = 0) {
    windriver::Click(H(), P, windriver::Button::Left, Modifiers);
    windriver::Pump();
  }
};

using Nodes = std::vector<PGroveNode>;

}  // namespace

TEST(GroveInput, ClicksWithCtrlShiftAndBoth) {
  InputFixture f;
  auto& t = f.top;
  f.Click(f.Label(0));
  EXPECT_EQ(f.Sel(), Nodes{t[0]});
  EXPECT_EQ(f.tree->FocusedNode(), t[0]);
  f.Click(f.Label(2), MK_CONTROL);
  EXPECT_EQ(f.Sel(), (Nodes{t[0], t[2]}));
  f.Click(POINT{55, 2 * 18 + 9}, MK_CONTROL);  // toggles off again (not at the same spot: no double click)
  EXPECT_EQ(f.Sel(), Nodes{t[0]});
  f.Click(f.Label(3), MK_CONTROL);
  f.Click(f.Label(5), MK_SHIFT);  // the range from the anchor, replacing the rest
  EXPECT_EQ(f.Sel(), (Nodes{t[3], t[4], t[5]}));
  f.Click(f.Label(1), MK_SHIFT | MK_CONTROL);  // added to what is there
  EXPECT_EQ(f.Sel(), (Nodes{t[1], t[2], t[3], t[4], t[5]}));
  f.Click(f.Label(0));
  EXPECT_EQ(f.Sel(), Nodes{t[0]});
}

TEST(GroveInput, NavigationKeysMoveFocusAndSelection) {
  InputFixture f;
  auto& t = f.top;
  f.Click(f.Label(0));
  f.Key(VK_DOWN);
  EXPECT_EQ(f.tree->FocusedNode(), t[1]);
  EXPECT_EQ(f.Sel(), Nodes{t[1]});
  f.Key(VK_DOWN, MK_SHIFT);
  f.Key(VK_DOWN, MK_SHIFT);
  EXPECT_EQ(f.Sel(), (Nodes{t[1], t[2], t[3]}));
  f.Key(VK_UP, MK_SHIFT);  // back toward the anchor: the row left behind goes
  EXPECT_EQ(f.Sel(), (Nodes{t[1], t[2]}));
  f.Key(VK_END);
  EXPECT_EQ(f.tree->FocusedNode(), t[5]);
  EXPECT_EQ(f.Sel(), Nodes{t[5]});
  f.Key(VK_HOME, MK_SHIFT);  // a range key: everything from the old focus to the first row
  EXPECT_EQ(f.tree->FocusedNode(), t[0]);
  EXPECT_EQ(f.Sel(), (Nodes{t[0], t[1], t[2], t[3], t[4], t[5]}));
  f.Key(VK_DOWN, MK_CONTROL);  // Ctrl scrolls only
  EXPECT_EQ(f.tree->FocusedNode(), t[0]);

  // Right expands, then goes to the first child; Left goes to the parent, then collapses.
  f.Key(VK_RIGHT);
  EXPECT_TRUE(f.tree->Expanded(t[0]));
  EXPECT_EQ(f.tree->FocusedNode(), t[0]);
  f.Key(VK_RIGHT);
  EXPECT_EQ(f.tree->FocusedNode(), t[0]->FirstChild);
  EXPECT_EQ(f.Sel(), Nodes{t[0]->FirstChild});
  f.Key(VK_LEFT);
  EXPECT_EQ(f.tree->FocusedNode(), t[0]);
  f.Key(VK_LEFT);
  EXPECT_FALSE(f.tree->Expanded(t[0]));
  f.Key(VK_DOWN);
  f.Key(VK_BACK);  // Backspace goes to the parent; a top-level node has none
  EXPECT_EQ(f.tree->FocusedNode(), t[1]);
}

TEST(GroveInput, NumericPadKeysAndCtrlA) {
  InputFixture f;
  auto& t = f.top;
  f.Click(f.Label(0));
  f.Key(VK_MULTIPLY);
  EXPECT_TRUE(f.tree->Expanded(t[0]));
  f.Key(VK_DIVIDE);
  EXPECT_FALSE(f.tree->Expanded(t[0]));
  f.Key(VK_ADD);
  EXPECT_TRUE(f.tree->Expanded(t[0]));
  f.Key(VK_SUBTRACT);
  EXPECT_FALSE(f.tree->Expanded(t[0]));
  f.Key('8', MK_SHIFT);  // "*" typed on the main keyboard
  EXPECT_TRUE(f.tree->Expanded(t[0]));
  f.Key(VK_OEM_MINUS);
  EXPECT_FALSE(f.tree->Expanded(t[0]));
  f.Key(VK_ADD, MK_CONTROL | MK_SHIFT);
  EXPECT_TRUE(f.tree->Expanded(t[0]) && f.tree->Expanded(t[1]));
  f.Key(VK_SUBTRACT, MK_CONTROL | MK_SHIFT);
  EXPECT_FALSE(f.tree->Expanded(t[0]) || f.tree->Expanded(t[1]));
  f.Key('A', MK_CONTROL);
  EXPECT_EQ(f.Sel(), (Nodes{t[0], t[1], t[2], t[3], t[4], t[5]}));  // the shown nodes only
}

TEST(GroveInput, AButtonClickTogglesWithoutTouchingFocusOrSelection) {
  InputFixture f;
  f.tree->SetSelected(f.top[3], true);
  f.Click(POINT{5, 9});  // the first row's button step
  EXPECT_TRUE(f.tree->Expanded(f.top[0]));
  EXPECT_EQ(f.tree->FocusedNode(), nullptr);
  EXPECT_EQ(f.Sel(), Nodes{f.top[3]});
}

TEST(GroveInput, AVetoedFocusChangeChangesNothing) {
  InputFixture f;
  f.Click(f.Label(0));
  f.tree->OnFocusChanging = [](TBaseGroveTree*, PGroveNode, PGroveNode, TColumnIndex, TColumnIndex, bool& A) {
    A = false;
  };
  f.Click(f.Label(2));
  f.Key(VK_DOWN);
  EXPECT_EQ(f.tree->FocusedNode(), f.top[0]);
  EXPECT_EQ(f.Sel(), Nodes{f.top[0]});
}

TEST(GroveInput, PressingASelectedDraggableNodeAndReleasingKeepsOnlyIt) {
  InputFixture f;
  f.tree->OnDragAllowed = [](TBaseGroveTree*, PGroveNode, TColumnIndex, bool& A) { A = true; };
  f.tree->SelectAll(true);
  windriver::MouseDown(f.H(), f.Label(2));
  windriver::Pump();
  EXPECT_EQ(f.Sel().size(), 6u);  // kept while a drag may still start
  windriver::MouseUp(f.H(), f.Label(2));
  windriver::Pump();
  EXPECT_EQ(f.Sel(), Nodes{f.top[2]});
}

TEST(GroveInput, RubberBandByContentExtentAndByRows) {
  {
    InputFixture f;
    // From the empty space right of the first label down over three rows' labels.
    windriver::Drag(f.H(), POINT{200, 4}, POINT{30, 45});
    windriver::Pump();
    EXPECT_EQ(f.Sel(), (Nodes{f.top[0], f.top[1], f.top[2]}));
    // The same height right of the labels meets no content: Ctrl toggles nothing.
    windriver::MouseDown(f.H(), POINT{250, 5}, windriver::Button::Left, MK_CONTROL);
    for (int y : {15, 30, 45}) windriver::MouseMove(f.H(), POINT{150, y}, MK_CONTROL);
    windriver::Pump();
    EXPECT_TRUE(f.tree->HasState(TGroveTreeState::DrawSelecting));
    windriver::MouseUp(f.H(), POINT{150, 45}, windriver::Button::Left, MK_CONTROL);
    windriver::Pump();
    EXPECT_EQ(f.Sel(), (Nodes{f.top[0], f.top[1], f.top[2]}));
  }
  {
    InputFixture f;
    f.tree->TreeOptions()->SetSelectionOptions({toMultiSelect, toSimpleDrawSelection});
    windriver::Drag(f.H(), POINT{220, 3}, POINT{150, 45});  // away from the last press: no double click
    windriver::Pump();
    EXPECT_EQ(f.Sel(), (Nodes{f.top[0], f.top[1], f.top[2]}));
  }
}

// A band move that changes no selection repaints only the band's old and new places; one
// that changes it, every row. Either way the picture is what a full repaint gives.
TEST(GroveInput, RubberBandMovesRepaintEveryRowOnlyWhenTheSelectionChanges) {
  InputFixture f;
  f.tree->Probe = POINT{20, 150};  // left of the band, below the rows it reaches
  auto move = [&](POINT To) {
    windriver::Pump();
    f.tree->ProbePainted = false;
    windriver::MouseMove(f.H(), To);
    windriver::Pump();
    HBITMAP moved = windriver::Capture(f.H());
    const bool everyRow = f.tree->ProbePainted;
    f.tree->Invalidate();
    HBITMAP full = windriver::Capture(f.H());
    EXPECT_TRUE(SamePixels(moved, full, f.tree->Width(), f.tree->Height()));
    DeleteObject(moved);
    DeleteObject(full);
    return everyRow;
  };
  windriver::MouseDown(f.H(), POINT{250, 5});
  EXPECT_TRUE(move(POINT{150, 15}));  // the band starts
  // Right of the labels (40 wide) it meets no content.
  EXPECT_FALSE(move(POINT{150, 30}));
  EXPECT_FALSE(move(POINT{160, 45}));
  EXPECT_TRUE(f.Sel().empty());
  // Over the labels it selects.
  EXPECT_TRUE(move(POINT{30, 45}));
  EXPECT_FALSE(f.Sel().empty());
  // While auto-scroll runs, a move leaves the band and the selection to its steps.
  const Nodes before = f.Sel();
  f.tree->DoStateChange({TGroveTreeState::Scrolling});
  windriver::MouseMove(f.H(), POINT{30, 4});
  windriver::Pump();
  EXPECT_EQ(f.Sel(), before);
  f.tree->DoStateChange({}, {TGroveTreeState::Scrolling});
  windriver::MouseMove(f.H(), POINT{30, 4});
  windriver::Pump();
  EXPECT_NE(f.Sel(), before);
  windriver::MouseUp(f.H(), POINT{30, 4});
  windriver::Pump();
}

TEST(GroveInput, RubberBandWithCtrlTogglesAndEscapeEndsIt) {
  InputFixture f;
  f.tree->SetSelected(f.top[1], true);
  windriver::MouseDown(f.H(), POINT{200, 4}, windriver::Button::Left, MK_CONTROL);
  for (int y : {10, 25, 45}) windriver::MouseMove(f.H(), POINT{30, y}, MK_CONTROL);
  windriver::Pump();
  EXPECT_TRUE(f.tree->HasState(TGroveTreeState::DrawSelecting));
  EXPECT_EQ(f.Sel(), (Nodes{f.top[0], f.top[2]}));
  f.Key(VK_ESCAPE);
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::DrawSelecting));
  windriver::MouseMove(f.H(), POINT{30, 100});  // no longer selecting
  windriver::MouseUp(f.H(), POINT{30, 100});
  windriver::Pump();
  EXPECT_EQ(f.Sel(), (Nodes{f.top[0], f.top[2]}));
}

TEST(GroveInput, ARubberBandAtTheEdgeScrollsAndSelectsAsItGoes) {
  InputFixture f;
  for (int i = 0; i < 24; ++i) f.tree->AddChild(nullptr);  // 30 rows: more than the client shows
  f.tree->TreeOptions()->SetAutoOptions(f.tree->TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoScroll});
  f.tree->SetAutoScrollDelay(1);
  f.tree->SetAutoScrollInterval(1);
  windriver::Pump();
  windriver::MouseDown(f.H(), POINT{200, 4});
  for (int y : {40, 120, 199}) windriver::MouseMove(f.H(), POINT{30, y});
  windriver::PumpFor(400);
  windriver::MouseUp(f.H(), POINT{30, 199});
  windriver::Pump();
  EXPECT_LT(f.tree->OffsetY(), 0);
  // Rows below the first screen were reached and selected, and the band's rows stay selected.
  const auto sel = f.Sel();
  ASSERT_FALSE(sel.empty());
  EXPECT_EQ(sel.front(), f.top[0]);
  EXPECT_GT(sel.size(), 12u);
}

TEST(GroveInput, CheckPressesCompleteOnlyWhereTheyStarted) {
  InputFixture f;
  f.tree->TreeOptions()->SetMiscOptions(f.tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toCheckSupport});
  for (PGroveNode n : f.top) f.tree->SetCheckType(n, ctCheckBox);
  const POINT box{22 + 3, 2 * 18 + 9};  // the third row's check box
  // Released outside the row: nothing changes.
  windriver::MouseDown(f.H(), box);
  windriver::Pump();
  EXPECT_EQ(f.top[2]->CheckState, csUncheckedPressed);
  windriver::MouseUp(f.H(), POINT{box.x, box.y + 40});
  windriver::Pump();
  EXPECT_EQ(f.top[2]->CheckState, csUncheckedNormal);
  f.Click(box);
  EXPECT_EQ(f.top[2]->CheckState, csCheckedNormal);
  EXPECT_EQ(f.tree->FocusedNode(), nullptr);  // a check press is all the press does

  // Space: another key pressed meanwhile cancels it.
  f.Click(POINT{22 + f.tree->CheckImages()->Width() + 2 + 10, 3 * 18 + 9});
  ASSERT_EQ(f.tree->FocusedNode(), f.top[3]);
  windriver::KeyDown(f.H(), VK_SPACE);
  windriver::Pump();
  EXPECT_EQ(f.top[3]->CheckState, csUncheckedPressed);
  windriver::KeyDown(f.H(), VK_SHIFT);
  windriver::KeyUp(f.H(), VK_SHIFT);
  windriver::KeyUp(f.H(), VK_SPACE);
  windriver::Pump();
  EXPECT_EQ(f.top[3]->CheckState, csUncheckedNormal);
  f.Key(VK_SPACE);
  EXPECT_EQ(f.top[3]->CheckState, csCheckedNormal);
}

TEST(GroveInput, TheAppsKeyOpensTheNodeMenuAtItsTextCentre) {
  InputFixture f;
  auto* menu = new TRecordingMenu(&f.form);
  f.tree->OnGetPopupMenu = [&](TBaseGroveTree*, PGroveNode N, TColumnIndex, POINT, bool&, TPopupMenu*& M) {
    if (N == f.top[1]) M = menu;  // asked for the node only: the node has it
  };
  f.Click(f.Label(1));
  f.Key(VK_APPS);
  ASSERT_EQ(menu->Shown.size(), 1u);
  RECT text = f.tree->GetNodeCellRect(f.top[1], -1, true);
  POINT centre{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
  ClientToScreen(f.H(), &centre);
  EXPECT_EQ(menu->Shown[0].x, centre.x);
  EXPECT_EQ(menu->Shown[0].y, centre.y);
  EXPECT_EQ(menu->PopupComponent(), f.tree);
}

TEST(GroveInput, ARightPressOnASelectedNodeKeepsTheSelectionOnlyWhenAMenuWillCome) {
  InputFixture f;
  auto& t = f.top;
  f.tree->TreeOptions()->SetSelectionOptions({toMultiSelect, toRightClickSelect});
  auto select12 = [&] {
    f.Click(f.Label(1));
    f.Click(f.Label(2), MK_CONTROL);
    ASSERT_EQ(f.Sel(), (Nodes{t[1], t[2]}));
  };
  auto rightClick = [&](int x) {
    windriver::Click(f.H(), POINT{x, 2 * 18 + 9}, windriver::Button::Right);
    windriver::Pump();
  };
  // No menu anywhere: the press selects only the node.
  select12();
  rightClick(30);
  EXPECT_EQ(f.Sel(), Nodes{t[2]});
  // A node menu, asked for at the press point: the selection stays for the menu.
  auto* menu = new TRecordingMenu(&f.form);
  std::vector<POINT> askedAt;
  f.tree->OnGetPopupMenu = [&](TBaseGroveTree*, PGroveNode, TColumnIndex, POINT P, bool&, TPopupMenu*& M) {
    askedAt.push_back(P);
    if (P.x < 40) M = menu;  // a menu only left of x 40
  };
  select12();
  rightClick(33);
  EXPECT_EQ(f.Sel(), (Nodes{t[1], t[2]}));
  ASSERT_FALSE(askedAt.empty());
  EXPECT_EQ(askedAt.front().x, 33);
  EXPECT_EQ(askedAt.front().y, 2 * 18 + 9);
  select12();
  rightClick(45);
  EXPECT_EQ(f.Sel(), Nodes{t[2]});
  // The control's own menu counts as well.
  f.tree->OnGetPopupMenu = nullptr;
  f.tree->SetPopupMenu(menu);
  select12();
  rightClick(47);
  EXPECT_EQ(f.Sel(), (Nodes{t[1], t[2]}));
  f.tree->SetPopupMenu(nullptr);
}

TEST(GroveInput, F1AsksTheNodeAndItsAncestorsForAHelpContext) {
  InputFixture f;
  f.tree->SetExpanded(f.top[0], true);
  std::vector<PGroveNode> asked;
  f.tree->OnGetHelpContext = [&](TBaseGroveTree*, PGroveNode N, TColumnIndex, int& Context) {
    asked.push_back(N);
    Context = N == f.top[0] ? 77 : 0;
  };
  f.Click(f.Label(1, 1));  // the first child
  ASSERT_EQ(f.tree->FocusedNode(), f.top[0]->FirstChild);
  const int calls = Application->HelpCallCount;
  f.Key(VK_F1);
  EXPECT_EQ(asked, (Nodes{f.top[0]->FirstChild, f.top[0]}));
  EXPECT_EQ(Application->HelpCallCount, calls + 1);
  EXPECT_EQ(Application->LastHelpData, 77);
}

// --- incremental search ----------------------------------------------------------------

namespace {

struct SearchFixture : InputFixture {
  std::map<PGroveNode, std::u16string> names;
  SearchFixture() : InputFixture(false) {
    const char16_t* texts[] = {u"bazaar", u"apple", u"banana", u"avocado", u"Жук", u"日本"};
    for (int i = 0; i < 6; ++i) names[top[i]] = texts[i];
    tree->SetIncrementalSearch(isAll);
    tree->OnIncrementalSearch = [this](TBaseGroveTree*, PGroveNode N, const std::u16string& Text, int& Result) {
      auto it = names.find(N);
      Result = it != names.end() && it->second.compare(0, Text.size(), Text) == 0 ? 0 : 1;
    };
  }
  void Type(const std::u16string& Text) {
    windriver::Type(H(), Text);
    windriver::Pump();
  }
};

}  // namespace

TEST(GroveInput, ARepeatedLetterCyclesThroughItsNodes) {
  SearchFixture f;
  f.Type(u"a");
  EXPECT_EQ(f.tree->FocusedNode(), f.top[1]);
  f.Type(u"a");
  EXPECT_EQ(f.tree->FocusedNode(), f.top[3]);
  f.Type(u"a");
  EXPECT_EQ(f.tree->FocusedNode(), f.top[1]);
  EXPECT_EQ(f.Sel(), Nodes{f.top[1]});
}

TEST(GroveInput, BackspaceSearchesBackwardWithTheShorterText) {
  SearchFixture f;
  f.Type(u"ban");
  EXPECT_EQ(f.tree->FocusedNode(), f.top[2]);
  f.Key(VK_BACK);
  // Backward from banana with "ba": bazaar, not the next one forward.
  EXPECT_EQ(f.tree->FocusedNode(), f.top[0]);
  EXPECT_EQ(f.tree->SearchBuffer(), u"ba");
}

TEST(GroveInput, TypedCyrillicAndCjkFindTheirNodes) {
  SearchFixture f;
  f.Type(u"Ж");
  EXPECT_EQ(f.tree->FocusedNode(), f.top[4]);
  f.tree->StopIncrementalSearch();
  f.Type(u"日");
  EXPECT_EQ(f.tree->FocusedNode(), f.top[5]);
  EXPECT_EQ(f.tree->SearchBuffer(), u"日");
}

TEST(GroveInput, TheSearchEndsAfterItsTimeoutAndIsNoneStartsNothing) {
  SearchFixture f;
  f.tree->SetIncrementalSearchTimeout(40);
  f.Type(u"b");
  EXPECT_TRUE(f.tree->HasState(TGroveTreeState::IncrementalSearching));
  // The 40 ms come late on a busy machine: waited for, a minute at most.
  for (DWORD t0 = GetTickCount();
       f.tree->HasState(TGroveTreeState::IncrementalSearching) && GetTickCount() - t0 < 60000;)
    windriver::PumpFor(10);
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::IncrementalSearching));
  EXPECT_TRUE(f.tree->SearchBuffer().empty());

  f.tree->SetIncrementalSearch(isNone);
  f.tree->SetFocusedNode(nullptr);
  f.Type(u"a");
  EXPECT_EQ(f.tree->FocusedNode(), nullptr);
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::IncrementalSearching));
  EXPECT_FALSE(KillTimer(f.H(), 7));  // no timer was started
}

// ---------------------------------------------------------------------------------
// Keys between cells: three columns of 60 pixels over the six top-level rows.

namespace {

struct CellFixture : InputFixture {
  std::set<TColumnIndex> refused;
  explicit CellFixture(bool Grid = true) {
    for (int i = 0; i < 3; ++i) tree->Header()->Columns()->AddColumn()->SetWidth(60);
    tree->Header()->SetMainColumn(0);
    tree->SetWantTabs(true);
    tree->TreeOptions()->SetSelectionOptions({toMultiSelect, toExtendedFocus});
    if (Grid)
      tree->TreeOptions()->SetMiscOptions(tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toGridExtensions});
    tree->OnFocusChanging = [this](TBaseGroveTree*, PGroveNode, PGroveNode, TColumnIndex, TColumnIndex NewColumn,
                                   bool& Allowed) { Allowed = !refused.count(NewColumn); };
    tree->SetFocusedNodeAndColumn(top[0], 0);
    windriver::Pump();
  }
  std::pair<PGroveNode, TColumnIndex> Cell() const { return {tree->FocusedNode(), tree->FocusedColumn()}; }
};

using Cell = std::pair<PGroveNode, TColumnIndex>;

}  // namespace

TEST(GroveInput, TabWalksTheAcceptedCellsAcrossRows) {
  CellFixture f;
  f.Key(VK_TAB);
  EXPECT_EQ(f.Cell(), Cell(f.top[0], 1));
  f.Key(VK_TAB);
  f.Key(VK_TAB);
  // Past the row's last cell: the first cell of the next shown row (a child here).
  const PGroveNode next = f.tree->GetNextVisible(f.top[0]);
  EXPECT_EQ(f.Cell(), Cell(next, 0));
  EXPECT_EQ(f.Sel(), Nodes{next});
  f.Key(VK_TAB, MK_SHIFT);
  EXPECT_EQ(f.Cell(), Cell(f.top[0], 2));
  // A refused column is passed over.
  f.refused = {1};
  f.Key(VK_TAB, MK_SHIFT);
  EXPECT_EQ(f.Cell(), Cell(f.top[0], 0));
  f.Key(VK_TAB);
  EXPECT_EQ(f.Cell(), Cell(f.top[0], 2));
  // Without extended focus Tab does nothing.
  f.tree->TreeOptions()->SetSelectionOptions({toMultiSelect});
  const Cell before = f.Cell();
  f.Key(VK_TAB);
  EXPECT_EQ(f.Cell(), before);
}

TEST(GroveInput, HomeEndAndArrowsBetweenCells) {
  struct Case {
    bool grid;
    UINT key, mods;
    Cell (*expect)(const CellFixture&);
  };
  const Case cases[] = {
      // Grid extensions: Home/End stay in the row, Ctrl goes to the first/last row too.
      {true, VK_END, 0, [](const CellFixture& f) { return Cell(f.top[1], 2); }},
      {true, VK_HOME, 0, [](const CellFixture& f) { return Cell(f.top[1], 0); }},
      {true, VK_END, MK_CONTROL, [](const CellFixture& f) { return Cell(f.top[5], 2); }},
      {true, VK_HOME, MK_CONTROL, [](const CellFixture& f) { return Cell(f.top[0], 0); }},
      {true, VK_RIGHT, 0, [](const CellFixture& f) { return Cell(f.top[1], 2); }},
      {true, VK_LEFT, 0, [](const CellFixture& f) { return Cell(f.top[1], 0); }},
      // Without them: the first/last row and its first/last cell's column stays; Ctrl only scrolls.
      {false, VK_END, 0, [](const CellFixture& f) { return Cell(f.top[5], 1); }},
      {false, VK_HOME, 0, [](const CellFixture& f) { return Cell(f.top[0], 1); }},
      {false, VK_END, MK_CONTROL, [](const CellFixture& f) { return Cell(f.top[1], 1); }},
  };
  for (const Case& c : cases) {
    CellFixture f(c.grid);
    f.tree->SetFocusedNodeAndColumn(f.top[1], 1);
    f.Key(c.key, c.mods);
    EXPECT_EQ(f.Cell(), c.expect(f)) << "grid " << c.grid << " key " << c.key << " mods " << c.mods;
  }
  // Every column refused: Home changes nothing; at the row's last cell Right changes nothing.
  CellFixture f;
  f.tree->SetFocusedNodeAndColumn(f.top[1], 2);
  f.Key(VK_RIGHT);
  EXPECT_EQ(f.Cell(), Cell(f.top[1], 2));
  f.refused = {0, 1, 2};
  f.Key(VK_HOME, MK_CONTROL);
  EXPECT_EQ(f.Cell(), Cell(f.top[1], 2));
}

TEST(GroveInput, ColumnClicksFromTheTreeArea) {
  CellFixture f;
  std::vector<std::pair<TColumnIndex, bool>> clicks, doubles;
  f.tree->OnColumnClick = [&](TBaseGroveTree*, TColumnIndex Column, TShiftState Shift) {
    clicks.emplace_back(Column, Shift.Contains(ssCtrl));
  };
  f.tree->OnColumnDblClick = [&](TBaseGroveTree*, TColumnIndex Column, TShiftState) {
    doubles.emplace_back(Column, false);
  };
  f.Click(POINT{70, 9});
  f.Click(POINT{130, 27}, MK_CONTROL);
  EXPECT_EQ(clicks, (std::vector<std::pair<TColumnIndex, bool>>{{1, false}, {2, true}}));
  // Pressed in one column and released in another: no column click.
  clicks.clear();
  windriver::MouseDown(f.H(), POINT{10, 9});
  windriver::MouseUp(f.H(), POINT{70, 9});
  windriver::Pump();
  EXPECT_TRUE(clicks.empty());
  windriver::DoubleClick(f.H(), POINT{70, 45});
  windriver::Pump();
  ASSERT_EQ(doubles.size(), 1u);
  EXPECT_EQ(doubles[0].first, 1);
}

TEST(GroveInput, HotCursorOverAHotNode) {
  InputFixture f;
  f.tree->TreeOptions()->SetPaintOptions(f.tree->TreeOptions()->PaintOptions() + TGVPaintOptions{toHotTrack});
  f.tree->SetHotCursor(crHandPoint);
  f.tree->SetCursor(crIBeam);
  auto cursorAt = [&](POINT P) {
    windriver::MouseMove(f.H(), P);
    windriver::Pump();
    f.tree->Perform(WM_SETCURSOR, reinterpret_cast<WPARAM>(f.H()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  EXPECT_EQ(cursorAt(f.Label(0)), Screen->Cursors(crHandPoint));
  EXPECT_EQ(f.tree->HotNode(), f.top[0]);
  // Below the last row no node is hot: the control's own cursor.
  EXPECT_EQ(cursorAt(POINT{30, 190}), Screen->Cursors(crIBeam));
  f.tree->OnGetCursor = [](TBaseGroveTree*, TCursor& Cursor) {
    if (Cursor == crHandPoint) Cursor = crCross;
  };
  EXPECT_EQ(cursorAt(f.Label(1)), Screen->Cursors(crCross));
  // A cursor set for the whole screen is left alone.
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(cursorAt(f.Label(0)), Screen->Cursors(crHourGlass));
  Screen->SetCursor(crDefault);
}

TEST(GroveInput, MiddleClickSelectsOnlyWhenAsked) {
  InputFixture f;
  f.Click(f.Label(0));
  windriver::Click(f.H(), f.Label(4), windriver::Button::Middle);
  windriver::Pump();
  EXPECT_EQ(f.Sel(), Nodes{f.top[0]});
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::MiddleButtonDown));
  f.tree->TreeOptions()->SetSelectionOptions({toMultiSelect, toMiddleClickSelect});
  windriver::Click(f.H(), f.Label(1), windriver::Button::Middle);
  windriver::Pump();
  EXPECT_EQ(f.Sel(), Nodes{f.top[1]});
  EXPECT_EQ(f.tree->FocusedNode(), f.top[1]);
  windriver::Click(f.H(), f.Label(2), windriver::Button::Middle, MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(f.Sel(), (Nodes{f.top[1], f.top[2]}));
  // A tree that can scroll pans with the middle button instead, under wheel panning.
  for (int i = 0; i < 20; ++i) f.tree->AddChild(nullptr);
  f.tree->TreeOptions()->SetMiscOptions(f.tree->TreeOptions()->MiscOptions() + TGVMiscOptions{toWheelPanning});
  windriver::MouseDown(f.H(), f.Label(0), windriver::Button::Middle);
  windriver::Pump();
  EXPECT_TRUE(f.tree->HasState(TGroveTreeState::WheelPanning) || f.tree->HasState(TGroveTreeState::WheelPanPending));
  EXPECT_EQ(f.Sel(), (Nodes{f.top[1], f.top[2]}));
  windriver::MouseUp(f.H(), f.Label(0), windriver::Button::Middle);
  windriver::Click(f.H(), f.Label(0), windriver::Button::Middle);
  windriver::Pump();
}

// The rows move under a still mouse when the tree scrolls: the row now under it becomes the
// hot one, and OnHotChange reports the change; a mouse outside the client area changes nothing.
TEST(GroveInput, ScrollingMovesTheHotNodeUnderAStillMouse) {
  InputFixture f;
  for (int i = 0; i < 10; ++i) f.top.push_back(f.tree->AddChild(nullptr));
  f.tree->TreeOptions()->SetPaintOptions(f.tree->TreeOptions()->PaintOptions() + TGVPaintOptions{toHotTrack});
  std::vector<std::pair<PGroveNode, PGroveNode>> changes;
  f.tree->OnHotChange = [&](TBaseGroveTree*, PGroveNode Old, PGroveNode New) { changes.emplace_back(Old, New); };
  windriver::MouseMove(f.H(), f.Label(0));
  windriver::Pump();
  ASSERT_EQ(f.tree->HotNode(), f.top[0]);
  changes.clear();
  f.tree->SetOffsetY(-36);
  windriver::Pump();
  EXPECT_EQ(f.tree->HotNode(), f.top[2]);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_pair(f.top[0], f.top[2]));
  // Outside the client area the hot node stays as it was.
  windriver::MouseMove(f.H(), POINT{100, 250});
  windriver::Pump();
  changes.clear();
  f.tree->SetOffsetY(-72);
  windriver::Pump();
  EXPECT_TRUE(changes.empty());
  f.tree->OnHotChange = nullptr;
}
