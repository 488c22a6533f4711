#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gui/ExtCtrls.h"
#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/WinGdi.h"
#include "shell/GroveScrollbars.h"
#include "tests/platform/gui/Golden.h"

namespace {

struct VScroll {
  int code;
  int pos;
  bool operator==(const VScroll&) const = default;
};

// A shown form with one 200-pixel bar at (10, 10) and, when asked, a drop-down stand-in
// logging the bar's WM_VSCROLL notifications.
struct BarForm {
  explicit BarForm(bool withOwner = false) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(40, 40, 200, 260);
    bar = new TOwnerDrawScrollbar(form.get());
    bar->SetParent(form.get());
    bar->SetBounds(10, 10, 16, 200);
    if (withOwner) {
      owner = new TPanel(form.get());
      owner->SetParent(form.get());
      owner->SetBounds(60, 10, 50, 50);
      auto old = owner->WindowProc;
      owner->WindowProc = [this, old](TMessage& m) {
        if (m.Msg == WM_VSCROLL) {
          EXPECT_EQ(reinterpret_cast<HWND>(m.LParam), bar->Handle());
          log.push_back({LOWORD(m.WParam), static_cast<short>(HIWORD(m.WParam))});
        }
        old(m);
      };
      bar->SetOwnerDropDown(owner);
    }
    form->Show();
    windriver::Pump();
  }
  HWND h() { return bar->Handle(); }
  void Down(POINT p) {
    windriver::MouseDown(h(), p);
    windriver::Pump();
  }
  void Up(POINT p) {
    windriver::MouseUp(h(), p);
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TOwnerDrawScrollbar* bar;
  TPanel* owner = nullptr;
  std::vector<VScroll> log;
};

TEST(OwnerDrawScrollbar, GeometryTable) {
  // The system's arrows and thumb are 16 pixels: a 200-pixel bar has a 168-pixel track
  // from y = 16 to 184.
  struct Case {
    const char* what;
    int height, rangeEnd, page, pos;
    int arrow;
    RECT thumb;
  };
  const Case cases[] = {
      {"top", 200, 100, 10, 0, 16, {0, 16, 16, 33}},
      {"bottom", 200, 100, 10, 90, 16, {0, 168, 16, 185}},
      {"middle", 200, 100, 10, 45, 16, {0, 92, 16, 109}},
      {"page is the whole range: the thumb fills the track", 200, 100, 100, 0, 16, {0, 16, 16, 184}},
      {"tiny page: half the system thumb", 200, 10000, 1, 0, 16, {0, 16, 16, 24}},
      {"168 / 16 = 10.5 rounds to even", 200, 16, 1, 0, 16, {0, 16, 16, 26}},
      {"lower than two arrows: no track, half-height arrows", 20, 100, 10, 0, 10, {0, 0, 0, 0}},
      {"thumb longer than the track is not drawn", 36, 100, 10, 0, 16, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOwnerDrawScrollbar bar(nullptr);
    bar.SetBounds(0, 0, 40, c.height);
    EXPECT_EQ(bar.Width(), 16);  // forced to the system width
    bar.SetMax(c.rangeEnd);
    bar.SetPageSize(c.page);
    bar.SetPosition(c.pos);
    EXPECT_EQ(bar.ArrowHeight(), c.arrow);
    RECT up = bar.UpperArrowRect(), down = bar.LowerArrowRect();
    EXPECT_EQ(up.top, 0);
    EXPECT_EQ(up.bottom, c.arrow);
    EXPECT_EQ(down.top, c.height - c.arrow);
    EXPECT_EQ(down.bottom, c.height);
    RECT t = bar.ThumbRect();
    if (c.thumb.bottom == 0) {
      EXPECT_LE(t.bottom - t.top, 0);
    } else {
      EXPECT_EQ(t.top, c.thumb.top);
      EXPECT_EQ(t.bottom, c.thumb.bottom);
      EXPECT_EQ(bar.UpperPageRect().bottom, t.top);
      EXPECT_EQ(bar.LowerPageRect().top, std::min<int>(t.bottom, c.height - c.arrow));
    }
  }
  // The inverse used while dragging: above and below the shrunk track, and the middle.
  TOwnerDrawScrollbar bar(nullptr);
  bar.SetBounds(0, 0, 16, 200);
  bar.SetPageSize(10);
  EXPECT_EQ(bar.PositionFromPixel(10), 0);
  EXPECT_EQ(bar.PositionFromPixel(199), 90);
  EXPECT_EQ(bar.PositionFromPixel(100), 45);
}

TEST(OwnerDrawScrollbar, WritersClampAgainstTheOthers) {
  TOwnerDrawScrollbar bar(nullptr);
  bar.SetMax(100);
  bar.SetPageSize(10);
  EXPECT_EQ(bar.Max(), 90);  // the largest position
  bar.SetPosition(1000);
  EXPECT_EQ(bar.Position(), 90);
  bar.SetPosition(-5);
  EXPECT_EQ(bar.Position(), 0);
  bar.SetPageSize(0);
  EXPECT_EQ(bar.PageSize(), 1);
  bar.SetPageSize(500);
  EXPECT_EQ(bar.PageSize(), 100);
  bar.SetPageSize(10);
  bar.SetMin(200);
  EXPECT_EQ(bar.Min(), 99);
  bar.SetMax(50);  // at least Min + 1
  EXPECT_EQ(bar.Max(), 100 - bar.PageSize());
}

TEST(OwnerDrawScrollbar, ClicksStepTheBarItself) {
  BarForm f;
  f.bar->SetPageSize(10);
  f.bar->SetLargeChange(10);
  f.bar->SetPosition(40);
  struct Click {
    POINT at;
    int expected;
  } clicks[] = {{{8, 4}, 39}, {{8, 196}, 40}, {{8, 170}, 50}, {{8, 20}, 40}};
  for (const Click& c : clicks) {
    f.Down(c.at);
    f.Up(c.at);
    EXPECT_EQ(f.bar->Position(), c.expected) << c.at.y;
  }
  EXPECT_EQ(f.bar->State() & 0x0FFF, 0);  // released: nothing pressed
}

TEST(OwnerDrawScrollbar, OwnerDropDownGetsEveryStep) {
  BarForm f(true);
  f.bar->SetPageSize(10);
  f.Down({8, 196});
  f.Up({8, 196});
  f.Down({8, 170});
  f.Up({8, 170});
  EXPECT_EQ(f.bar->Position(), 0);  // the drop-down moves the bar, not the bar itself
  EXPECT_EQ(f.log, (std::vector<VScroll>{{1, 0}, {8, 0}, {3, 0}, {8, 0}}));
  // Dragging the thumb: the bar follows the mouse and reports each track position, then
  // ends the scroll on release.
  f.log.clear();
  f.Down({8, 24});
  EXPECT_TRUE(f.bar->State() & TCustomOwnerDrawScrollbar::sbsThumbPressed);
  windriver::MouseMove(f.h(), {8, 100});
  windriver::Pump();
  EXPECT_EQ(f.bar->Position(), 45);
  f.Up({8, 100});
  EXPECT_EQ(f.log, (std::vector<VScroll>{{5, 45}, {8, 0}}));
}

TEST(OwnerDrawScrollbar, HeldArrowRepeatsAfterHalfASecond) {
  BarForm f;
  f.bar->SetMax(10000);
  f.Down({8, 196});
  DWORD start = GetTickCount();
  EXPECT_EQ(f.bar->Position(), 1);  // once at once
  windriver::PumpFor(350);
  if (GetTickCount() - start < 480) {
    EXPECT_EQ(f.bar->Position(), 1);  // nothing before 500 ms
  }
  // Again at 500 ms, then every 100 ms: held until it has stepped a few times (late timers
  // on a loaded machine only make that take longer), never more than the elapsed time allows.
  while (f.bar->Position() < 4 && GetTickCount() - start < 20000) windriver::PumpFor(50);
  DWORD elapsed = GetTickCount() - start;
  f.Up({8, 196});
  int steps = f.bar->Position();
  EXPECT_GE(steps, 4);
  EXPECT_LE(steps, 2 + static_cast<int>(elapsed - 500) / 100 + 1);
  int after = f.bar->Position();
  windriver::PumpFor(250);
  EXPECT_EQ(f.bar->Position(), after);  // button up stopped both timers
}

TEST(OwnerDrawScrollbar, HeldPageAreaPausesOutsideIt) {
  BarForm f;
  f.bar->SetMax(1000);
  f.bar->SetPageSize(100);
  f.bar->SetLargeChange(100);
  f.Down({8, 170});
  EXPECT_EQ(f.bar->Position(), 100);
  // The pointer moves up over the upper page area with the button held: repeat ticks
  // step nothing and clear the inside bit.
  windriver::MouseMove(f.h(), {8, 18});
  windriver::Pump();
  SendMessage(f.h(), WM_TIMER, TCustomOwnerDrawScrollbar::RepeatTimerID, 0);
  EXPECT_EQ(f.bar->Position(), 100);
  EXPECT_FALSE(f.bar->State() & TCustomOwnerDrawScrollbar::sbsMouseInPressedPage);
  windriver::MouseMove(f.h(), {8, 180});
  windriver::Pump();
  SendMessage(f.h(), WM_TIMER, TCustomOwnerDrawScrollbar::RepeatTimerID, 0);
  EXPECT_EQ(f.bar->Position(), 200);
  EXPECT_TRUE(f.bar->State() & TCustomOwnerDrawScrollbar::sbsMouseInPressedPage);
  f.Up({8, 180});
}

TEST(OwnerDrawScrollbar, ClickingNeverActivatesItsWindow) {
  BarForm f;
  TForm other(nullptr);
  other.SetBounds(400, 40, 200, 200);
  other.Show();
  windriver::Pump();
  ASSERT_EQ(GetActiveWindow(), other.Handle());
  f.bar->SetPageSize(10);
  f.Down({8, 196});
  f.Up({8, 196});
  EXPECT_EQ(f.bar->Position(), 1);  // the click was handled
  EXPECT_EQ(GetActiveWindow(), other.Handle());
}

TEST(OwnerDrawScrollbar, HotPartsFollowThePointer) {
  BarForm f;
  f.bar->SetPageSize(10);
  windriver::MouseMove(f.h(), {8, 4});
  windriver::Pump();
  EXPECT_EQ(f.bar->State(), TCustomOwnerDrawScrollbar::sbsUpperArrowHot);
  windriver::MouseMove(f.h(), {8, 24});
  windriver::Pump();
  EXPECT_EQ(f.bar->State(), TCustomOwnerDrawScrollbar::sbsThumbHot);
  windriver::MouseMove(f.form->Handle(), {150, 150});
  // The hover timer sees the pointer outside, late on a busy machine: a minute at most.
  for (DWORD t0 = GetTickCount(); f.bar->State() != 0 && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  EXPECT_EQ(f.bar->State(), 0);
}

// The custom-paint event comes before the page areas (cycle 0, the client less one bar
// width at each end) and before each arrow and the thumb (cycle 2, each time the lower
// arrow's rectangle); Handled leaves out the bar's own painting of that step.
TEST(OwnerDrawScrollbar, CustomPaintComesBeforeEachStepAndHandledSkipsIt) {
  struct Call {
    int cycle;
    RECT rect;
  };
  std::vector<Call> calls;
  std::vector<bool> handled;  // the answer per call, in order
  const COLORREF green = RGB(0, 200, 0);
  TForm form(nullptr);  // never shown: only the printing below paints
  TOwnerDrawScrollbar& bar = *new TOwnerDrawScrollbar(&form);
  bar.SetParent(&form);
  bar.SetBounds(0, 0, 16, 200);
  bar.SetPageSize(10);
  bar.SetPosition(45);
  bar.OnScrollCustomPaint = [&](TCustomOwnerDrawScrollbar*, TScrollPaintCycle cycle, TScrollPaintState state, RECT r,
                                TCanvas* canvas, bool& h) {
    EXPECT_EQ(state, 0);
    calls.push_back({cycle, r});
    h = calls.size() <= handled.size() && handled[calls.size() - 1];
    if (h && cycle == 0) {
      HBRUSH b = CreateSolidBrush(green);
      FillRect(canvas->Handle(), &r, b);
      DeleteObject(b);
    }
  };
  auto Print = [&bar, &calls](goldens::Canvas& c) {
    bar.HandleNeeded();
    calls.clear();
    SendMessage(bar.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(c.dc()), PRF_CLIENT);
  };
  const RECT lower = bar.LowerArrowRect(), thumb = bar.ThumbRect();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  {
    goldens::Canvas c(16, 200, RGB(255, 0, 255));
    Print(c);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].cycle, 0);
    const RECT track{0, 16, 16, 184};
    EXPECT_TRUE(EqualRect(&calls[0].rect, &track));
    for (int i = 1; i < 4; ++i) {
      EXPECT_EQ(calls[static_cast<std::size_t>(i)].cycle, 2);
      EXPECT_TRUE(EqualRect(&calls[static_cast<std::size_t>(i)].rect, &lower)) << i;
    }
    EXPECT_NE(GetPixel(c.dc(), 8, 40), green);  // the page brush
    EXPECT_EQ(GetPixel(c.dc(), 8, (thumb.top + thumb.bottom) / 2), face);
  }
  // The page areas are the handler's; the thumb is not painted; both arrows are.
  calls.clear();
  handled = {true, false, false, true};
  goldens::Canvas c(16, 200, RGB(255, 0, 255));
  Print(c);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(GetPixel(c.dc(), 8, 40), green);
  EXPECT_EQ(GetPixel(c.dc(), 8, (thumb.top + thumb.bottom) / 2), green);
  EXPECT_EQ(GetPixel(c.dc(), 1, 1), GetPixel(c.dc(), 1, lower.top + 1));  // the arrows' frames
  EXPECT_NE(GetPixel(c.dc(), 1, 1), RGB(255, 0, 255));
}

TEST(OwnerDrawScrollbar, ClassicDrawingGolden) {
  // Four bars: plain in the middle, flat, the lower page area held, disabled.
  TForm form(nullptr);
  form.SetBounds(40, 40, 120, 200);
  form.SetColor(static_cast<TColor>(0xFFFFFF));
  TOwnerDrawScrollbar* bars[4];
  for (int i = 0; i < 4; ++i) {
    bars[i] = new TOwnerDrawScrollbar(&form);
    bars[i]->SetParent(&form);
    bars[i]->SetBounds(8 + 24 * i, 8, 16, 150);
    bars[i]->SetPageSize(20);
    bars[i]->SetPosition(30);
  }
  bars[1]->SetFlat(true);
  bars[1]->Colors()->SetThumbButton(static_cast<TColor>(0xE0E0E0));
  bars[2]->Colors()->SetPageScrollHot(static_cast<TColor>(0x808080));
  bars[3]->SetEnabled(false);
  form.Show();
  windriver::Pump();
  windriver::MouseDown(bars[2]->Handle(), {8, 120});
  windriver::Pump();
  HBITMAP shot = windriver::Capture(form.Handle());
  windriver::MouseUp(bars[2]->Handle(), {8, 120});
  windriver::Pump();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "../shell/owner_draw_scrollbar"));
  DeleteObject(shot);
}

}  // namespace
