// Dragging docked and floating windows and sizing floating frames, driven through the
// window system: the row a drop takes, Control, the dock modes, row-only drags, docks
// that refuse, the grab point, Escape, outline drags that leave the screen as it was,
// and sizing limits with the cursor let go on every way out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WindowDriver.h"
#include "tests/toolbars/TbrViewSupport.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrToolWindow.h"

using namespace tbrviewtest;

namespace {

// A window that gives up length on a crowded row, down to 30 pixels, as toolbars do.
class TShrinkingTool : public TTbrToolWindow {
public:
  using TTbrToolWindow::TTbrToolWindow;
  TTbrShrinkMode GetShrinkMode() override { return tbsmChevron; }
  void GetMinShrinkSize(int& Size) override { Size = 30; }
};

struct DragFixture : ::testing::Test {
  TForm form{nullptr};
  TTbrDock *top = nullptr, *bottom = nullptr, *left = nullptr;
  UINT_PTR timer = 0;
  void SetUp() override {
    form.SetBounds(100, 100, 640, 480);
    top = Dock(dpTop);
    bottom = Dock(dpBottom);
    left = Dock(dpLeft);
    form.Show();
    SetActiveWindow(form.Handle());
    windriver::Pump();
  }
  void TearDown() override {
    gSteps.clear();
    if (timer) KillTimer(nullptr, timer);
    ClipCursor(nullptr);
  }
  TTbrDock* Dock(TTbrDockPosition P) {
    auto* d = new TTbrDock(&form);
    d->SetPosition(P);
    d->SetParent(&form);
    return d;
  }
  template <class T = TTbrToolWindow>
  T* Tool(TTbrDock* On, int W, int H, int Row = 0, int Pos = -1) {
    auto* t = new T(&form);
    t->HideWhenInactive = false;
    t->SetClientAreaSize(W, H);
    t->SetDockRow(Row);
    t->SetDockPos(Pos);
    t->SetParent(On);
    windriver::Pump();
    return t;
  }
  static RECT Rect(HWND W) {
    RECT r;
    GetWindowRect(W, &r);
    return r;
  }
  static bool Same(const RECT& A, const RECT& B) { return EqualRect(&A, &B) != FALSE; }
  // Input at a screen point goes through the form's surface while the drag holds the
  // capture.
  void MoveTo(POINT Screen, UINT Modifiers = 0) {
    ScreenToClient(form.Handle(), &Screen);
    windriver::MouseMove(form.Handle(), Screen, Modifiers);
  }
  void ReleaseAt(POINT Screen) {
    ScreenToClient(form.Handle(), &Screen);
    windriver::MouseUp(form.Handle(), Screen);
  }
  // Presses the left button at a screen point of Target's surface and runs the steps one
  // per timer tick from inside the loop the press starts; a capture still held at the end
  // is ended with Escape.
  void Run(HWND Target, POINT Screen, std::vector<std::function<void()>> Steps) {
    ScreenToClient(Target, &Screen);
    windriver::MouseMove(Target, Screen);
    windriver::MouseDown(Target, Screen);
    gSteps = std::move(Steps);
    for (int i = 0; i < 3; ++i)
      gSteps.push_back([this] {
        if (GetCapture()) windriver::PressKey(form.Handle(), VK_ESCAPE);
      });
    timer = SetTimer(nullptr, 0, 15, RunStep);
    windriver::Pump();
    windriver::PumpFor(60);
    KillTimer(nullptr, timer);
    timer = 0;
    gSteps.clear();
  }
  // A point on a docked window's drag handle, and on a floating frame's caption.
  static POINT HandleOf(TTbrCustomDockableWindow* W, int Down = 10) {
    RECT r = Rect(W->Handle());
    return POINT{r.left + 5, r.top + Down};
  }
  static POINT CaptionOf(TTbrCustomDockableWindow* W) {
    RECT r = Rect(W->FloatParent()->Handle());
    return POINT{r.left + 12, r.top + GetFloatingBorderSize(W).y + 3};
  }
};

TEST_F(DragFixture, ARowsFirstQuarterOpensANewRowTheMiddleJoinsTheLastQuarterGoesOn) {
  TTbrToolWindow* a = Tool(bottom, 40, 24, 0);
  TTbrToolWindow* b = Tool(bottom, 40, 24, 1);
  TTbrToolWindow* x = Tool(top, 40, 24);
  x->SetFloatingPosition(POINT{300, 250});
  x->SetFloating(true);
  windriver::Pump();
  ASSERT_EQ(a->Height(), 28);
  // The rows of A, B and X after the drop.
  struct Rows {
    int A, B, X;
    bool operator==(const Rows&) const = default;
  };
  const Rows newBefore0{1, 2, 0}, join0{0, 1, 0}, newBefore1{0, 2, 1}, join1{0, 1, 1}, newLast{0, 1, 2};
  struct Case {
    int Mid;  // the middle of the dropped rectangle across the dock's rows
    bool FullB, FullX;
    Rows Expected;
  } cases[] = {
      {6, false, false, newBefore0},
      {7, false, false, join0},
      {20, false, false, join0},
      {21, false, false, newBefore1},
      {34, false, false, newBefore1},
      {35, false, false, join1},
      {48, false, false, join1},
      {49, false, false, newLast},
      {6, true, false, newBefore0},
      {20, true, false, join0},
      {21, true, false, newBefore1},
      {41, true, false, newBefore1},
      {42, true, false, newLast},
      // A full-size window halves every row.
      {13, false, true, newBefore0},
      {14, false, true, newBefore1},
      {41, false, true, newBefore1},
      {42, false, true, newLast},
  };
  for (bool smooth : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE("mid " + std::to_string(c.Mid) + (c.FullB ? " against a full-size row" : "") +
                   (c.FullX ? " with a full-size window" : "") + (smooth ? ", smooth" : ", outline"));
      x->SmoothDrag = smooth;
      a->SetDockRow(0);
      b->SetDockRow(1);
      b->SetFullSize(c.FullB);
      x->SetFullSize(c.FullX);
      x->SetFloating(true);
      windriver::Pump();
      const RECT frame = Rect(x->FloatParent()->Handle());
      const POINT grab = CaptionOf(x);
      // The docked window is 28 high; the grab point keeps its share of it.
      const int dy = MulDiv(27, grab.y - frame.top, frame.bottom - frame.top - 1);
      const RECT dock = Rect(bottom->Handle());
      const POINT target{dock.left + 300, dock.top + c.Mid - 14 + dy};
      Run(x->FloatParent()->Handle(), grab,
          {[&] {
             MoveTo(POINT{target.x, dock.top - 150});
           },
           [&] { MoveTo(target); }, [&] { ReleaseAt(target); }});
      ASSERT_EQ(x->CurrentDock(), bottom);
      EXPECT_EQ((Rows{a->EffectiveDockRow, b->EffectiveDockRow, x->EffectiveDockRow}), c.Expected)
          << a->EffectiveDockRow << b->EffectiveDockRow << x->EffectiveDockRow;
      EXPECT_EQ(x->FloatParent(), nullptr);  // the frame left behind is freed
    }
}

TEST_F(DragFixture, ControlBlocksDockingAtOnceAndTheDockModesHold) {
  TTbrToolWindow* x = Tool(top, 40, 24);
  x->SetFloatingPosition(POINT{300, 250});
  x->SetFloating(true);
  windriver::Pump();
  const RECT dock = Rect(bottom->Handle());
  const POINT over{dock.left + 200, dock.top + 4};
  bool floatingWithCtrl = false, dockedAfterCtrl = false;
  Run(x->FloatParent()->Handle(), CaptionOf(x),
      {[&] { windriver::KeyDown(form.Handle(), VK_CONTROL, MK_CONTROL); },
       [&] {
         MoveTo(POINT{over.x, over.y - 40}, MK_CONTROL);
       },
       [&] { MoveTo(over, MK_CONTROL); },
       [&] {
         floatingWithCtrl = x->Floating();
         windriver::KeyUp(form.Handle(), VK_CONTROL);
       },
       [&] {
         // No mouse move since: releasing Control alone docked it.
         dockedAfterCtrl = x->CurrentDock() == bottom;
         windriver::KeyDown(form.Handle(), VK_CONTROL, MK_CONTROL);
       },
       [&] {
         floatingWithCtrl = floatingWithCtrl && x->Floating();
         windriver::KeyUp(form.Handle(), VK_CONTROL);
       },
       [&] { ReleaseAt(over); }});
  EXPECT_TRUE(floatingWithCtrl);
  EXPECT_TRUE(dockedAfterCtrl);
  EXPECT_EQ(x->CurrentDock(), bottom);

  // dmCannotFloat: away from every dock the cursor says no and a release does nothing.
  TTbrToolWindow* y = Tool(top, 40, 24, 0, 100);
  y->DockMode = dmCannotFloat;
  y->SmoothDrag = false;
  const RECT was = Rect(y->Handle());
  const RECT fr = Rect(form.Handle());
  const POINT middle{(fr.left + fr.right) / 2, (fr.top + fr.bottom) / 2};
  HCURSOR shown = nullptr;
  Run(form.Handle(), HandleOf(y),
      {[&] {
         MoveTo(POINT{middle.x, middle.y - 20});
       },
       [&] { MoveTo(middle); },
       [&] {
         shown = GetCursor();
         ReleaseAt(middle);
       }});
  EXPECT_EQ(shown, LoadCursor(nullptr, IDC_NO));
  EXPECT_EQ(y->CurrentDock(), top);
  EXPECT_TRUE(Same(was, Rect(y->Handle())));

  // dmCannotFloatOrChangeDocks: dropped over another dock it stays in its own.
  y->DockMode = dmCannotFloatOrChangeDocks;
  y->SmoothDrag = true;
  Run(form.Handle(), HandleOf(y),
      {[&] {
         MoveTo(POINT{over.x, over.y - 30});
       },
       [&] { MoveTo(over); }, [&] { ReleaseAt(over); }});
  EXPECT_EQ(y->CurrentDock(), top);
  EXPECT_FALSE(y->Floating());
}

TEST_F(DragFixture, AlongAnOverfullRowTheWindowPushesItsNeighbours) {
  TTbrToolWindow* a = Tool<TShrinkingTool>(top, 250, 24, 0, 0);
  TTbrToolWindow* b = Tool<TShrinkingTool>(top, 250, 24, 0, 260);
  TTbrToolWindow* c = Tool<TShrinkingTool>(top, 250, 24, 0, 520);
  ASSERT_EQ(a->EffectiveDockRow, 0);
  ASSERT_EQ(c->EffectiveDockRow, 0);
  const POINT start = HandleOf(b);
  const int aLeft = a->Left();
  HCURSOR early = nullptr, late = nullptr;
  bool rowOnlyEarly = true, rowOnlyLate = false;
  Run(form.Handle(), start,
      {[&] {
         MoveTo(POINT{start.x + 4, start.y});
       },
       [&] {
         MoveTo(POINT{start.x + 8, start.y});
       },
       [&] {
         early = GetCursor();
         rowOnlyEarly = top->RowOnlyDrag;
         MoveTo(POINT{start.x + 16, start.y + 2});
       },
       [&] {
         MoveTo(POINT{start.x + 30, start.y + 1});
       },
       [&] {
         late = GetCursor();
         rowOnlyLate = top->RowOnlyDrag;
         MoveTo(POINT{start.x + 60, start.y + 20});  // across into the next row: stays in its own
       },
       [&] {
         ReleaseAt(POINT{start.x + 60, start.y + 20});
       }});
  EXPECT_NE(early, LoadCursor(nullptr, IDC_SIZEWE));
  EXPECT_FALSE(rowOnlyEarly);
  EXPECT_TRUE(rowOnlyLate);
  EXPECT_EQ(late, LoadCursor(nullptr, IDC_SIZEWE));
  for (TTbrToolWindow* t : {a, b, c}) EXPECT_EQ(t->EffectiveDockRow, 0);
  // The order is kept: B pushed C along rather than jumping over it.
  EXPECT_LT(a->Left(), b->Left());
  EXPECT_LT(b->Left(), c->Left());
  EXPECT_EQ(a->Left(), aLeft);
}

TEST_F(DragFixture, ARefusingDockLetsTheNextOneTry) {
  Tool(top, 40, 24);
  TTbrToolWindow* x = Tool(top, 40, 24);
  x->SetFloatingPosition(POINT{300, 250});
  x->SetFloating(true);
  windriver::Pump();
  std::vector<std::string> asked;
  top->OnRequestDock = [&](TObject*, TTbrCustomDockableWindow* Bar, bool& Accept) {
    EXPECT_EQ(Bar, x);
    asked.push_back("top");
    Accept = false;
  };
  left->OnRequestDock = [&](TObject*, TTbrCustomDockableWindow*, bool&) { asked.push_back("left"); };
  const RECT l = Rect(left->Handle());
  const POINT corner{l.left + 2, l.top + 2};
  Run(x->FloatParent()->Handle(), CaptionOf(x),
      {[&] {
         MoveTo(POINT{corner.x + 40, corner.y + 60});
       },
       [&] { MoveTo(corner); }, [&] { ReleaseAt(corner); }});
  EXPECT_EQ(x->CurrentDock(), left);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], "top");
  EXPECT_EQ(asked[1], "left");
}

TEST_F(DragFixture, TheGrabPointKeepsItsPlaceAndEscapeCancels) {
  TTbrToolWindow* a = Tool(top, 200, 24);
  const RECT docked = Rect(a->Handle());
  // Grabbed in the client area near the right end.
  const POINT grab{docked.right - 12, docked.top + 10};
  const RECT fr = Rect(form.Handle());
  const POINT drop{(fr.left + fr.right) / 2, (fr.top + fr.bottom) / 2};
  Run(a->Handle(), grab,
      {[&] {
         MoveTo(POINT{drop.x, drop.y - 30});
       },
       [&] { MoveTo(drop); }, [&] { ReleaseAt(drop); }});
  ASSERT_TRUE(a->Floating());
  const RECT frame = Rect(a->FloatParent()->Handle());
  // The same share of the width lies left of the cursor as before, within a pixel.
  const double before = double(grab.x - docked.left) / (docked.right - docked.left - 1);
  const double after = double(drop.x - frame.left) / (frame.right - frame.left - 1);
  EXPECT_NEAR(after * (frame.right - frame.left - 1), before * (frame.right - frame.left - 1), 1.0);
  EXPECT_NE(frame.right - frame.left, docked.right - docked.left);

  // Escape: a smooth drag stays where its last step put it, an outline drag where it was.
  a->SmoothDrag = false;
  const POINT cap = CaptionOf(a);
  Run(a->FloatParent()->Handle(), cap,
      {[&] {
         MoveTo(POINT{cap.x + 30, cap.y + 30});
       },
       [&] { windriver::PressKey(form.Handle(), VK_ESCAPE); }});
  EXPECT_TRUE(Same(frame, Rect(a->FloatParent()->Handle())));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragFixture, ADockWithoutAllowDragLetsNoWindowBeDragged) {
  TTbrToolWindow* a = Tool(top, 200, 24);
  top->SetAllowDrag(false);
  windriver::Pump();
  const RECT docked = Rect(a->Handle());
  const RECT fr = Rect(form.Handle());
  const POINT drop{(fr.left + fr.right) / 2, (fr.top + fr.bottom) / 2};
  auto dragFrom = [&](POINT Grab) {
    Run(a->Handle(), Grab,
        {[&] {
           MoveTo(POINT{drop.x, drop.y - 30});
         },
         [&] { MoveTo(drop); }, [&] { ReleaseAt(drop); }});
  };
  // From the client area and from the border where a handle would be.
  for (POINT grab : {POINT{docked.left + 40, docked.top + 10}, POINT{docked.left + 1, docked.top + 10}}) {
    dragFrom(grab);
    EXPECT_EQ(a->CurrentDock(), top) << grab.x;
    EXPECT_TRUE(Same(Rect(a->Handle()), docked)) << grab.x;
    EXPECT_EQ(GetCapture(), nullptr);
  }
  top->SetAllowDrag(true);
  windriver::Pump();
  dragFrom(POINT{Rect(a->Handle()).left + 40, docked.top + 10});
  EXPECT_TRUE(a->Floating());
}

// The screen's pixels over the form, as read through the screen DC.
std::vector<COLORREF> ScreenPixels(const RECT& R) {
  std::vector<COLORREF> out;
  HDC s = GetDC(nullptr);
  for (int y = R.top; y < R.bottom; y += 2)
    for (int x = R.left; x < R.right; x += 1) out.push_back(GetPixel(s, x, y));
  ReleaseDC(nullptr, s);
  return out;
}

TEST_F(DragFixture, AnOutlineDragLeavesNoTrace) {
  TTbrToolWindow* a = Tool(top, 80, 24);
  a->SmoothDrag = false;
  windriver::Pump();
  RECT area = Rect(form.Handle());
  InflateRect(&area, 40, 40);
  const std::vector<COLORREF> before = ScreenPixels(area);
  const POINT start = HandleOf(a);
  const RECT dock = Rect(bottom->Handle());
  bool stillDocked = false;
  Run(form.Handle(), start,
      {[&] {
         MoveTo(POINT{start.x + 100, start.y + 100});
       },
       [&] {
         MoveTo(POINT{start.x + 160, start.y + 180});
       },
       [&] {
         stillDocked = a->CurrentDock() == top;  // nothing moves before the release
         MoveTo(POINT{dock.left + 100, dock.top + 2});
       },
       [&] { windriver::PressKey(form.Handle(), VK_ESCAPE); }});
  EXPECT_TRUE(stillDocked);
  EXPECT_EQ(a->CurrentDock(), top);
  EXPECT_TRUE(ScreenPixels(area) == before);
  // Released over the bottom dock, it docks there, and the screen shows only the move.
  Run(form.Handle(), HandleOf(a, 18),  // not where the last press was: no double click
      {[&] {
         MoveTo(POINT{start.x + 100, start.y + 150});
       },
       [&] {
         MoveTo(POINT{dock.left + 100, dock.top + 2});
       },
       [&] {
         ReleaseAt(POINT{dock.left + 100, dock.top + 2});
       }});
  EXPECT_EQ(a->CurrentDock(), bottom);
  windriver::Pump();
  // Docking it back where it was brings back the picture of before.
  a->SetDockPos(-1);
  a->SetParent(top);
  windriver::Pump();
  EXPECT_TRUE(ScreenPixels(area) == before);
}

TEST_F(DragFixture, SizingStopsAtTheMinimumAndLetsTheCursorGo) {
  TTbrToolWindow* t = Tool(top, 120, 60);
  t->MinClientWidth = 50;
  t->MinClientHeight = 40;
  t->SetFloatingPosition(POINT{300, 250});
  t->SetFloating(true);
  windriver::Pump();
  HWND f = t->FloatParent()->Handle();
  const int ncW = t->FloatParent()->Width() - t->Width();
  for (bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smooth" : "outline");
    t->SmoothDrag = smooth;
    t->SetClientAreaSize(120, 60);
    windriver::Pump();
    RECT r = Rect(f);
    // The right border (a second press at the same place would be a double click).
    const POINT edge{r.right - 2, (r.top + r.bottom) / 2 + (smooth ? 0 : 12)};
    bool confined = false;
    Run(f, edge,
        {[&] {
           MoveTo(POINT{edge.x - 30, edge.y});
         },
         [&] {
           confined = windriver::CursorConfined();
           MoveTo(POINT{edge.x - 300, edge.y + 5});
         },
         [&] {
           ReleaseAt(POINT{edge.x - 300, edge.y + 5});
         }});
    EXPECT_TRUE(confined);
    EXPECT_FALSE(windriver::CursorConfined());
    EXPECT_EQ(t->ClientAreaWidth(), 50);
    EXPECT_EQ(t->FloatParent()->Width(), 50 + ncW);
    EXPECT_EQ(t->FloatParent()->Left(), r.left);  // the left edge stays
    EXPECT_EQ(t->BarWidth(), 50);
  }
  // No maximum (0): it grows as far as it is pulled; a maximum stops it.
  t->SmoothDrag = true;
  RECT r = Rect(f);
  POINT corner{r.right - 2, r.bottom - 2};
  Run(f, corner,
      {[&] {
         MoveTo(POINT{corner.x + 200, corner.y + 100});
       },
       [&] {
         ReleaseAt(POINT{corner.x + 200, corner.y + 100});
       }});
  EXPECT_EQ(t->ClientAreaWidth(), 250);
  EXPECT_EQ(t->ClientAreaHeight(), 160);
  t->MaxClientWidth = 260;
  r = Rect(f);
  corner = POINT{r.right - 2, r.bottom - 2};
  Run(f, corner,
      {[&] {
         MoveTo(POINT{corner.x + 100, corner.y});
       },
       [&] {
         ReleaseAt(POINT{corner.x + 100, corner.y});
       }});
  EXPECT_EQ(t->ClientAreaWidth(), 260);
  // Every way out lets the cursor go: Escape, another press.
  for (int way = 0; way < 2; ++way) {
    r = Rect(f);
    const POINT e{r.right - 2, (r.top + r.bottom) / 2 - 10 - 8 * way};
    Run(f, e,
        {[&] {
           MoveTo(POINT{e.x + 10, e.y});
         },
         [&] {
           if (way == 0) windriver::PressKey(form.Handle(), VK_ESCAPE);
           else {
             POINT p{e.x + 10, e.y};
             ScreenToClient(form.Handle(), &p);
             windriver::MouseDown(form.Handle(), p);
           }
         }});
    EXPECT_FALSE(windriver::CursorConfined()) << way;
    windriver::MouseUp(form.Handle(), POINT{5, 5});
    windriver::Pump();
  }
  // Not floating: nothing happens.
  t->SetFloating(false);
  t->DragSize(1);
  EXPECT_FALSE(windriver::CursorConfined());
}

}  // namespace
