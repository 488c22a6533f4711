// The header under the mouse and keyboard, driven through the window system: divider
// tracking, column dragging, double-click fitting, clicks in header coordinates.
#include <map>

#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/grove/GroveTestSupport.h"

namespace {

// A tree whose columns report fixed content widths.
class TFitTree : public grovetest::TTestTree {
public:
  using grovetest::TTestTree::TTestTree;
  std::map<TColumnIndex, int> ContentWidth;
  int GetMaxColumnWidth(TColumnIndex Column) override { return ContentWidth[Column]; }
};

// A shown form with a tree of three 100-pixel columns and a visible header. The header
// lies above the client area: its cells are at client y -Height..-1.
struct HeaderFixture {
  TForm form{nullptr};
  TFitTree* tree;
  HWND h = nullptr;
  static constexpr int Y = -8;

  HeaderFixture() {
    form.SetBounds(50, 50, 500, 300);
    tree = new TFitTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(10, 10, 420, 200);
    TGVHeader* header = tree->Header();
    for (int i = 0; i < 3; ++i) {
      TGroveTreeColumn* c = header->Columns()->AddColumn();
      c->SetText(u"Column");
      c->SetWidth(100);
    }
    header->SetOptions(header->Options() + TGVHeaderOptions{hoVisible, hoDblClickResize, hoHotTrack});
    form.Show();
    h = tree->Handle();
    tree->SetFocus();
    windriver::Pump();
  }
  TGroveTreeColumn* Column(int i) { return (*tree->Header()->Columns())[i]; }
  std::vector<TColumnIndex> Map() { return tree->Header()->Columns()->PositionMap(); }
};

}  // namespace

TEST(HeaderInput, DraggingADividerTracksTheWidthAndEscapeKeepsIt) {
  HeaderFixture f;
  ASSERT_TRUE(f.tree->Header()->InHeader(POINT{100, HeaderFixture::Y}));
  windriver::MouseMove(f.h, {100, HeaderFixture::Y});
  windriver::MouseDown(f.h, {100, HeaderFixture::Y});
  windriver::MouseMove(f.h, {120, HeaderFixture::Y});
  windriver::MouseMove(f.h, {150, HeaderFixture::Y});
  windriver::Pump();
  EXPECT_TRUE(f.tree->Header()->States().Contains(THeaderState::Tracking));
  EXPECT_EQ(f.Column(0)->Width(), 150);
  EXPECT_EQ(f.Column(1)->LeftEdge(), 150);
  windriver::PressKey(f.h, VK_ESCAPE);
  windriver::MouseMove(f.h, {190, HeaderFixture::Y});
  windriver::MouseUp(f.h, {190, HeaderFixture::Y});
  windriver::Pump();
  // Escape ended the tracking; the width tracked so far stays, later moves change nothing.
  EXPECT_TRUE(f.tree->Header()->States().Empty());
  EXPECT_EQ(f.Column(0)->Width(), 150);
  EXPECT_EQ(GetCapture(), nullptr);
  // A divider of a column without coResizable does not track.
  f.Column(1)->SetOptions(f.Column(1)->Options() - TGVColumnOptions{coResizable});
  windriver::Drag(f.h, {250, HeaderFixture::Y}, {300, HeaderFixture::Y});
  windriver::Pump();
  EXPECT_EQ(f.Column(1)->Width(), 100);
}

TEST(HeaderInput, ADroppedColumnMovesOnlyOverItsNeighboursRightHalf) {
  HeaderFixture f;
  std::vector<std::pair<TColumnIndex, TColumnPosition>> dragged;
  f.tree->OnHeaderDragged = [&](TGVHeader*, TColumnIndex C, TColumnPosition Old) { dragged.emplace_back(C, Old); };
  // Column 0 over the left half of column 1 (100..200): it stays where it was.
  windriver::Drag(f.h, {50, HeaderFixture::Y}, {130, HeaderFixture::Y}, 6);
  windriver::Pump();
  EXPECT_EQ(f.Map(), (std::vector<TColumnIndex>{0, 1, 2}));
  // Over the right half: one place to the right (a second press at once would be a double click).
  windriver::PumpFor(550);
  windriver::Drag(f.h, {50, HeaderFixture::Y}, {170, HeaderFixture::Y}, 6);
  windriver::Pump();
  EXPECT_EQ(f.Map(), (std::vector<TColumnIndex>{1, 0, 2}));
  ASSERT_EQ(dragged.size(), 2u);
  EXPECT_EQ(dragged[1], (std::pair<TColumnIndex, TColumnPosition>{0, 0}));
  EXPECT_EQ(f.tree->Header()->Columns()->DropTargetColumn(), -1);
  // Back leftwards: column 0 (now at position 1) dropped on the left half of column 1.
  windriver::PumpFor(550);
  windriver::Drag(f.h, {150, HeaderFixture::Y}, {20, HeaderFixture::Y}, 6);
  windriver::Pump();
  EXPECT_EQ(f.Map(), (std::vector<TColumnIndex>{0, 1, 2}));
  // A column that may not be dragged stays, and an event may refuse the drag.
  f.tree->OnHeaderDragging = [](TGVHeader*, TColumnIndex, bool& Allowed) { Allowed = false; };
  windriver::PumpFor(550);
  windriver::Drag(f.h, {50, HeaderFixture::Y}, {170, HeaderFixture::Y}, 6);
  windriver::Pump();
  EXPECT_EQ(f.Map(), (std::vector<TColumnIndex>{0, 1, 2}));
  EXPECT_TRUE(f.tree->Header()->States().Empty());
}

TEST(HeaderInput, DoubleClickingADividerFitsTheContentButNotBelowMinWidth) {
  HeaderFixture f;
  f.tree->ContentWidth = {{0, 183}, {1, 5}};
  f.Column(1)->SetMinWidth(40);
  windriver::DoubleClick(f.h, {100, HeaderFixture::Y});
  windriver::Pump();
  EXPECT_EQ(f.Column(0)->Width(), 183);
  windriver::PumpFor(550);  // past the double-click time
  windriver::DoubleClick(f.h, {283, HeaderFixture::Y});
  windriver::Pump();
  EXPECT_EQ(f.Column(1)->Width(), 40);
  // Without hoDblClickResize a double click on a divider is a double click on a column.
  TColumnIndex clicked = -5;
  f.tree->OnHeaderDblClick = [&](TGVHeader*, TColumnIndex C, TMouseButton, TShiftState S, int, int) {
    clicked = C;
    EXPECT_TRUE(S.Contains(ssDouble));
  };
  f.tree->Header()->SetOptions(f.tree->Header()->Options() - TGVHeaderOptions{hoDblClickResize});
  windriver::PumpFor(550);
  windriver::DoubleClick(f.h, {200, HeaderFixture::Y});
  windriver::Pump();
  EXPECT_EQ(f.Column(0)->Width(), 183);
  EXPECT_GE(clicked, 0);
}

TEST(HeaderInput, EventsReportHeaderCoordinates) {
  HeaderFixture f;
  struct Seen {
    TColumnIndex Column;
    TMouseButton Button;
    int X, Y;
  };
  std::vector<Seen> clicks, downs;
  f.tree->OnHeaderClick = [&](TGVHeader*, TColumnIndex C, TMouseButton B, TShiftState, int X, int Y) {
    clicks.push_back({C, B, X, Y});
  };
  f.tree->OnHeaderMouseDown = [&](TGVHeader*, TMouseButton B, TShiftState, int X, int Y) {
    downs.push_back({-1, B, X, Y});
  };
  windriver::Click(f.h, {150, HeaderFixture::Y});
  windriver::PumpFor(550);
  windriver::Click(f.h, {250, -3}, windriver::Button::Right);
  windriver::Pump();
  const int y = HeaderFixture::Y + f.tree->Header()->Height();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].Column, 1);
  EXPECT_EQ(clicks[0].Button, mbLeft);
  EXPECT_EQ(clicks[0].X, 150);
  EXPECT_EQ(clicks[0].Y, y);
  EXPECT_EQ(clicks[1].Column, 2);
  EXPECT_EQ(clicks[1].Button, mbRight);
  EXPECT_EQ(clicks[1].Y, f.tree->Header()->Height() - 3);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].Y, y);
  EXPECT_EQ(f.tree->Header()->Columns()->ClickedColumn(), 2);
  // A click on a column without coAllowClick reports nothing.
  f.Column(0)->SetOptions(f.Column(0)->Options() - TGVColumnOptions{coAllowClick});
  windriver::PumpFor(550);
  windriver::Click(f.h, {50, HeaderFixture::Y});
  windriver::Pump();
  EXPECT_EQ(clicks.size(), 2u);
  EXPECT_EQ(f.tree->Header()->Columns()->ClickedColumn(), -1);
}

TEST(HeaderInput, HotTrackingFollowsThePointerAndTimerThreeClearsIt) {
  HeaderFixture f;
  windriver::MouseMove(f.h, {150, HeaderFixture::Y});
  windriver::Pump();
  EXPECT_EQ(f.tree->Header()->Columns()->HotColumn(), 1);
  windriver::MouseMove(f.h, {150, 60});  // into the client area
  // Timer three, late on a busy machine: waited for, a minute at most.
  for (DWORD t0 = GetTickCount(); f.tree->Header()->Columns()->HotColumn() != -1 && GetTickCount() - t0 < 60000;)
    windriver::PumpFor(10);
  EXPECT_EQ(f.tree->Header()->Columns()->HotColumn(), -1);
}

TEST(HeaderInput, TheHeaderFollowsTheTreesFontAndBiDiMode) {
  HeaderFixture f;
  f.tree->Header()->SetParentFont(true);
  TFont font;
  font.SetName("DejaVu Serif");
  font.SetHeight(-19);
  f.tree->SetFont(&font);
  EXPECT_EQ(f.tree->Header()->Font()->Height(), -19);
  EXPECT_EQ(f.tree->Header()->Font()->Name(), "DejaVu Serif");
  f.tree->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(f.Column(0)->BiDiMode(), bdRightToLeft);
}

namespace {

// Content as wide as ten pixels per level, in every column.
class TWidthTree : public grovetest::TTestTree {
public:
  using grovetest::TTestTree::TTestTree;
  int DoGetNodeWidth(PGroveNode Node, TColumnIndex, TCanvas*) override {
    return 10 * static_cast<int>(GetNodeLevel(Node)) + 30;
  }
};

}  // namespace

TEST(HeaderInput, FittingMeasuresIndentationMarginsAndContent) {
  TWidthTree t;
  TGVHeader* h = t.Header();
  for (int i = 0; i < 2; ++i) h->Columns()->AddColumn()->SetWidth(100);
  h->SetMainColumn(0);
  PGroveNode top = t.AddChild(nullptr);
  PGroveNode deep = t.AddChild(t.AddChild(top));
  EXPECT_EQ(t.GetMaxColumnWidth(0), 2 * t.Margin() + 30 + t.Indent());  // only the top row is shown
  t.FullExpand();
  ASSERT_EQ(t.GetNodeLevel(deep), 2u);
  // Structure column: 2 levels of indentation plus the root's, margins, content 50.
  EXPECT_EQ(t.GetMaxColumnWidth(0), 3 * t.Indent() + 2 * t.Margin() + 50);
  EXPECT_EQ(t.GetMaxColumnWidth(1), 2 * t.Margin() + 50);
  h->FitColumnsToContent(false);
  EXPECT_EQ((*h->Columns())[0]->Width(), 3 * t.Indent() + 2 * t.Margin() + 50);
  EXPECT_EQ((*h->Columns())[1]->Width(), 2 * t.Margin() + 50);
}
