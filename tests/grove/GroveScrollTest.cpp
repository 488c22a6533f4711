// Scrolling: the wheel (whole notches, Ctrl pages, fine deltas that add up), scroll-bar
// codes and thumb tracking, short trees, AlwaysVisible and ssNone, the header's range.
#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"

namespace {

struct ScrollFixture {
  TForm form{nullptr};
  grovetest::TTestTree* tree;
  HWND h = nullptr;

  explicit ScrollFixture(std::uint32_t Nodes) {
    form.SetBounds(40, 40, 420, 320);
    tree = new grovetest::TTestTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(10, 10, 300, 200);
    tree->SetRootNodeCount(Nodes);
    form.Show();
    h = tree->Handle();
    tree->SetFocus();
    windriver::Pump();
  }
  int MaxScrollY() { return tree->RangeY() - tree->ClientHeight(); }
  bool HasStyle(LONG_PTR Style) { return (GetWindowLongPtrW(tree->Handle(), GWL_STYLE) & Style) != 0; }
  void Bar(UINT Msg, int Code) { SendMessageW(tree->Handle(), Msg, static_cast<WPARAM>(Code), 0); }
  void CtrlWheel(int Delta) {
    SendMessageW(tree->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(static_cast<SHORT>(Delta))),
                 0);
  }
};

}  // namespace

TEST(TreeScroll, WheelNotchesCtrlPagesAndFineDeltasThatAddUp) {
  ScrollFixture f(100);
  ASSERT_EQ(f.tree->RangeY(), 100 * 18);
  ASSERT_TRUE(f.HasStyle(WS_VSCROLL));
  std::vector<std::pair<int, int>> scrolled;
  f.tree->OnScroll = [&](TBaseGroveTree*, int DX, int DY) { scrolled.emplace_back(DX, DY); };
  windriver::Wheel(f.h, {50, 50}, -120);
  windriver::Pump();
  EXPECT_EQ(f.tree->OffsetY(), -54);  // 3 lines of 18 pixels
  ASSERT_EQ(scrolled.size(), 1u);
  EXPECT_EQ(scrolled[0], (std::pair<int, int>{0, -54}));
  EXPECT_EQ(GetScrollPos(f.h, SB_VERT), 54);
  // A touchpad's small deltas: each alone is less than a line, together they are a notch.
  for (int i = 0; i < 8; ++i) {
    windriver::Wheel(f.h, {50, 50}, -15);
    windriver::Pump();
    if (i == 1) {
      EXPECT_EQ(f.tree->OffsetY(), -54) << "two fine steps are less than a row";
    }
  }
  EXPECT_EQ(f.tree->OffsetY(), -108);
  windriver::Wheel(f.h, {50, 50}, 120);
  windriver::Pump();
  EXPECT_EQ(f.tree->OffsetY(), -54);
  // Ctrl: a page of whole rows per notch, fine deltas adding up the same way.
  const int page = (f.tree->ClientHeight() / 18) * 18;
  f.CtrlWheel(-120);
  EXPECT_EQ(f.tree->OffsetY(), -54 - page);
  f.CtrlWheel(-60);
  EXPECT_EQ(f.tree->OffsetY(), -54 - page);
  f.CtrlWheel(-60);
  EXPECT_EQ(f.tree->OffsetY(), -54 - 2 * page);
  // Far past the end stops at the last page.
  for (int i = 0; i < 40; ++i) f.CtrlWheel(-120);
  EXPECT_EQ(f.tree->OffsetY(), -f.MaxScrollY());
}

TEST(TreeScroll, ScrollBarCodesAndThumbTracking) {
  ScrollFixture f(100);
  const int page = f.tree->ClientHeight();
  struct Step {
    int Code;
    int Expected;
  } steps[] = {{SB_LINEDOWN, -20}, {SB_LINEDOWN, -40}, {SB_LINEUP, -20}, {SB_PAGEDOWN, -20 - page},
               {SB_PAGEUP, -20},   {SB_BOTTOM, 0},     {SB_TOP, 0},      {9, 0}};
  steps[5].Expected = -f.MaxScrollY();
  for (const Step& s : steps) {
    f.Bar(WM_VSCROLL, s.Code);
    EXPECT_EQ(f.tree->OffsetY(), s.Expected) << "code " << s.Code;
  }
  SetScrollPos(f.h, SB_VERT, 300, FALSE);
  f.Bar(WM_VSCROLL, SB_THUMBTRACK);
  EXPECT_EQ(f.tree->OffsetY(), -300);
  EXPECT_TRUE(f.tree->HasState(TGroveTreeState::ThumbTracking));
  f.Bar(WM_VSCROLL, SB_ENDSCROLL);
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::ThumbTracking));
  EXPECT_EQ(f.tree->OffsetY(), -300);
  f.tree->ScrollBarOptions()->SetVerticalIncrement(7);
  f.Bar(WM_VSCROLL, SB_LINEUP);
  EXPECT_EQ(f.tree->OffsetY(), -293);
}

TEST(TreeScroll, ShortTreesStayPutAndShowBarsOnlyWhenAskedTo) {
  ScrollFixture f(3);
  EXPECT_FALSE(f.HasStyle(WS_VSCROLL));
  windriver::Wheel(f.h, {50, 50}, -120);
  windriver::Pump();
  f.Bar(WM_VSCROLL, SB_PAGEDOWN);
  f.Bar(WM_HSCROLL, SB_LINEDOWN);
  EXPECT_EQ(f.tree->OffsetY(), 0);
  EXPECT_EQ(f.tree->OffsetX(), 0);
  f.tree->ScrollBarOptions()->SetAlwaysVisible(true);
  EXPECT_TRUE(f.HasStyle(WS_VSCROLL));
  EXPECT_TRUE(f.HasStyle(WS_HSCROLL));
}

TEST(TreeScroll, WithoutBarsTheWheelStillScrolls) {
  ScrollFixture f(100);
  f.tree->ScrollBarOptions()->SetScrollBars(ssNone);
  f.h = f.tree->Handle();  // re-created
  EXPECT_FALSE(f.HasStyle(WS_VSCROLL));
  windriver::Wheel(f.h, {50, 50}, -120);
  windriver::Pump();
  EXPECT_EQ(f.tree->OffsetY(), -54);
  EXPECT_FALSE(f.HasStyle(WS_VSCROLL));
}

TEST(TreeScroll, ColumnsGiveTheHorizontalRangeAndTheWheelScrollsSideways) {
  ScrollFixture f(3);
  TGVHeader* header = f.tree->Header();
  header->SetOptions(header->Options() + TGVHeaderOptions{hoVisible});
  for (int i = 0; i < 4; ++i) header->Columns()->AddColumn()->SetWidth(150);
  EXPECT_EQ(f.tree->RangeX(), 600);
  EXPECT_TRUE(f.HasStyle(WS_HSCROLL));
  f.Bar(WM_HSCROLL, SB_LINEDOWN);
  EXPECT_EQ(f.tree->OffsetX(), -20);
  // A tree that cannot scroll vertically turns the wheel into sideways steps of Indent.
  windriver::Wheel(f.h, {50, 50}, -120);
  windriver::Pump();
  EXPECT_EQ(f.tree->OffsetX(), -20 - f.tree->Indent());
  f.Bar(WM_HSCROLL, SB_RIGHT);
  EXPECT_EQ(f.tree->OffsetX(), f.tree->ClientWidth() - 600);
  // Hiding columns shrinks the range and pulls the view back.
  (*header->Columns())[3]->SetOptions((*header->Columns())[3]->Options() - TGVColumnOptions{coVisible});
  (*header->Columns())[2]->SetOptions((*header->Columns())[2]->Options() - TGVColumnOptions{coVisible});
  EXPECT_EQ(f.tree->RangeX(), 300);
  EXPECT_EQ(f.tree->OffsetX(), std::min(0, f.tree->ClientWidth() - 300));
}

TEST(TreeScroll, ScrollIntoViewExpandsAncestorsAndReportsScrolling) {
  ScrollFixture f(0);
  std::vector<PGroveNode> roots;
  for (int i = 0; i < 50; ++i) {
    roots.push_back(f.tree->AddChild(nullptr));
    for (int c = 0; c < 3; ++c) f.tree->AddChild(roots.back());
  }
  PGroveNode child = f.tree->GetFirstChild(roots[40]);
  child = f.tree->GetNextSibling(child);
  RECT hidden = f.tree->GetNodeCellRect(child, ColumnNone);  // inside a collapsed parent
  EXPECT_TRUE(hidden.left == 0 && hidden.top == 0 && hidden.right == 0 && hidden.bottom == 0);
  ASSERT_FALSE(f.tree->Expanded(roots[40]));
  EXPECT_TRUE(f.tree->ScrollIntoView(child, false));
  EXPECT_TRUE(f.tree->Expanded(roots[40]));
  RECT r = f.tree->GetNodeCellRect(child, ColumnNone);
  EXPECT_EQ(r.bottom, f.tree->ClientHeight());  // its bottom meets the client bottom
  EXPECT_EQ(r.top, 42 * 18 + f.tree->OffsetY());
  EXPECT_FALSE(f.tree->ScrollIntoView(child, false));  // already in view
  // A row above the view comes to the top edge; ScrollNodeToTop puts any row there.
  EXPECT_TRUE(f.tree->ScrollIntoView(roots[5], false));
  EXPECT_EQ(f.tree->OffsetY(), -5 * 18);
  f.tree->ScrollNodeToTop(roots[20]);
  EXPECT_EQ(f.tree->OffsetY(), -20 * 18);
  EXPECT_EQ(f.tree->GetNodeCellRect(roots[20], ColumnNone).top, 0);
  // Centred: the row's bottom at the middle.
  EXPECT_TRUE(f.tree->ScrollIntoView(roots[30], true));
  EXPECT_EQ(f.tree->GetNodeCellRect(roots[30], ColumnNone).bottom, f.tree->ClientHeight() / 2);
  EXPECT_FALSE(f.tree->ScrollIntoView(nullptr, false));
  // The text-only rectangle starts after the margin and the indentation of the level.
  RECT text = f.tree->GetNodeCellRect(child, ColumnNone, true, true);
  RECT row = f.tree->GetNodeCellRect(child, ColumnNone);
  EXPECT_EQ(text.left, row.left + f.tree->Margin() + f.tree->Indent() * 2);  // level 1 plus toShowRoot
  EXPECT_EQ(text.right, text.left);  // no content in this class
}

TEST(TreeScroll, MiddleClickPansUntilTheNextPressAndTheWheelEndsIt) {
  ScrollFixture f(100);
  const POINT anchor{120, 80};
  windriver::MouseMove(f.h, anchor);
  windriver::Click(f.h, anchor, windriver::Button::Middle);
  windriver::Pump();
  // A click: panning goes on after the release.
  ASSERT_TRUE(f.tree->HasState(TGroveTreeState::WheelPanning));
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::WheelPanPending));
  HWND panning = f.tree->PanningWindow();
  ASSERT_NE(panning, nullptr);
  EXPECT_TRUE(IsWindowVisible(panning));
  RECT pr;
  GetWindowRect(panning, &pr);
  POINT screen = anchor;
  ClientToScreen(f.h, &screen);
  EXPECT_EQ(pr.left, screen.x - 16);
  EXPECT_EQ(pr.right - pr.left, 32);
  // Shaped to its round plate: the corners are outside the region, the centre inside.
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(panning, shape), ERROR);
  EXPECT_FALSE(PtInRegion(shape, 0, 0));
  EXPECT_TRUE(PtInRegion(shape, 16, 16));
  DeleteObject(shape);
  char16_t cls[64] = {};
  GetClassNameW(panning, reinterpret_cast<WCHAR*>(cls), 64);
  EXPECT_EQ(std::u16string(cls), u"GVPanningWindow");
  // Near the anchor the cursor is neutral (only vertical scrolling here); up to 8 pixels
  // away nothing moves, though from 8 on the cursor shows the direction.
  // The panning timer shows the cursor and moves the view: waited for, as a busy machine runs
  // it late.
  windriver::MouseMove(f.h, {anchor.x + 3, anchor.y + 6});
  windriver::PumpFor(60);
  for (DWORD t0 = GetTickCount(); GetCursor() != LoadCursorA(HInstance(), "GV_MOVENS") && GetTickCount() - t0 < 60000;)
    windriver::PumpFor(10);
  EXPECT_EQ(GetCursor(), LoadCursorA(HInstance(), "GV_MOVENS"));
  windriver::MouseMove(f.h, {anchor.x + 3, anchor.y + 8});
  windriver::PumpFor(120);
  for (DWORD t0 = GetTickCount(); GetCursor() != LoadCursorA(HInstance(), "GV_MOVES") && GetTickCount() - t0 < 60000;)
    windriver::PumpFor(10);
  EXPECT_EQ(f.tree->OffsetY(), 0);
  EXPECT_EQ(GetCursor(), LoadCursorA(HInstance(), "GV_MOVES"));
  // Below it the view runs downwards, and the cursor shows the way.
  windriver::MouseMove(f.h, {anchor.x, anchor.y + 30});
  for (DWORD t0 = GetTickCount(); f.tree->OffsetY() >= 0 && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  EXPECT_LT(f.tree->OffsetY(), 0);
  EXPECT_EQ(GetCursor(), LoadCursorA(HInstance(), "GV_MOVES"));
  EXPECT_EQ(GetFocus(), f.h);  // the anchor window never keeps the keyboard
  // The wheel ends panning.
  windriver::Wheel(f.h, {anchor.x, anchor.y + 30}, 120);
  windriver::Pump();
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::WheelPanning));
  EXPECT_EQ(f.tree->PanningWindow(), nullptr);
  EXPECT_FALSE(IsWindow(panning));
  const int stopped = f.tree->OffsetY();
  windriver::PumpFor(80);
  EXPECT_EQ(f.tree->OffsetY(), stopped);
  // Press, move beyond the drag threshold, release: panning ends with the release.
  windriver::PumpFor(550);
  windriver::MouseDown(f.h, anchor, windriver::Button::Middle);
  windriver::MouseMove(f.h, {anchor.x, anchor.y - 20});
  windriver::Pump();
  EXPECT_TRUE(f.tree->HasState(TGroveTreeState::WheelPanning));
  windriver::MouseUp(f.h, {anchor.x, anchor.y - 20}, windriver::Button::Middle);
  windriver::Pump();
  EXPECT_FALSE(f.tree->HasState(TGroveTreeState::WheelPanning));
  EXPECT_EQ(GetCapture(), nullptr);
}
