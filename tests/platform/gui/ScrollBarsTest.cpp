// Window scroll bars: settings and their clamping, showing and hiding by range, the
// messages of clicks on arrows, page areas and the thumb (with the track position),
// arrow repeat, the classic look, and ScrollDC.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;

namespace {

// Drives a window's scroll bars with simulated mouse input and checks the messages, positions and
// client sizes that result. The fixture makes one window with both bars; a test sets the vertical
// range, sends clicks or drags to points just outside the client area, and pumps messages. The
// shared log then holds what the window received, and the fixture turns its vertical scroll
// messages into short strings to compare. The log must be cleared before the input under test,
// since older messages would appear in the same list. ScrollDC is tested apart, on a small canvas
// without a window.
class ScrollBars : public ::testing::Test {
protected:
  void SetUp() override {
    // Cleared here to drop what earlier tests left, and again after the pump to drop the messages
    // of creating and showing the window.
    Clear();
    w = Make("W", WS_OVERLAPPED | WS_BORDER | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 200, 150, 200, 160);
    windriver::Pump();
    Clear();
  }
  void TearDown() override {
    TheLog().on = false;
    if (IsWindow(w)) DestroyWindow(w);
    TheLog().on = true;
    // A test's answer may capture its local variables by reference, so it must not stay registered
    // once the test has returned.
    TheLog().answers.clear();
    Clear();
  }
  // The vertical scroll messages as "code:pos" (pos only for the thumb codes).
  std::vector<std::string> VScrolls() {
    std::vector<std::string> out;
    for (auto& e : TheLog().entries) {
      if (e.hwnd != w || e.msg != WM_VSCROLL) continue;
      WORD code = LOWORD(e.wParam);
      std::string s = std::to_string(code);
      // The high word of wParam carries a position only for these two codes; a drag to 90 is
      // recorded as "5:90".
      if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) s += ":" + std::to_string(HIWORD(e.wParam));
      out.push_back(s);
    }
    return out;
  }
  // The extra mask is there for SIF_DISABLENOSCROLL, which keeps the bar on display, disabled,
  // when there is nothing to scroll.
  void SetV(int mn, int mx, UINT page, int pos, UINT extra = 0) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | extra;
    si.nMin = mn, si.nMax = mx, si.nPage = page, si.nPos = pos;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
  }
  // Client coordinates of a point on the vertical bar, `y` pixels from its top.
  POINT OnVBar(int y) {
    RECT c;
    GetClientRect(w, &c);
    // The bar lies outside the client area, so a point 8 pixels beyond the right client edge falls
    // on it. Its top is level with the client top, so y needs no offset.
    return POINT{c.right + 8, y};
  }
  HWND w = nullptr;
};

TEST_F(ScrollBars, SettingsAreClampedAndReadBack) {
  // The largest position is the maximum less the page plus one: 99 - 10 + 1 = 90, so 500 is cut to
  // 90.
  SetV(0, 99, 10, 500);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 99);
  EXPECT_EQ(si.nPage, 10u);
  EXPECT_EQ(si.nPos, 90);  // the last position shows the last page
  EXPECT_EQ(si.nTrackPos, 90);  // not tracking: the position
  // SetScrollPos returns the position it replaces, which is the clamped 90; the new -5 is raised
  // to the minimum of 0.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, -5, TRUE), 90);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
  // A page larger than the range is cut to the range.
  SetV(0, 9, 50, 0, SIF_DISABLENOSCROLL);
  si.fMask = SIF_PAGE;
  GetScrollInfo(w, SB_VERT, &si);
  // The range 0 to 9 holds ten positions, both ends counted.
  EXPECT_EQ(si.nPage, 10u);
  // Bad bars and windows fail.
  EXPECT_FALSE(GetScrollInfo(w, 7, &si));
  EXPECT_FALSE(GetScrollInfo(nullptr, SB_VERT, &si));
  // This window is made without scroll styles and never given scroll settings, so there is nothing
  // to read.
  HWND plain = Make("P", WS_OVERLAPPED, 0, 0, 50, 50);
  EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &si));
  DestroyWindow(plain);
}

TEST_F(ScrollBars, ARangeWithNothingToScrollHidesTheBarUnlessAskedToDisable) {
  RECT before, after;
  GetClientRect(w, &before);
  SetV(0, 50, 100, 0);  // everything fits
  // Hiding works through the window style: the bit is cleared, and the client area gains the width
  // of the bar.
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(w, &after);
  EXPECT_EQ(after.right, before.right + GetSystemMetrics(SM_CXVSCROLL));
  SetV(0, 500, 100, 0);  // now it does not
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  SetV(0, 50, 100, 0, SIF_DISABLENOSCROLL);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  // ShowScrollBar hides both bars whatever their ranges say, so the client area also gains the
  // horizontal bar's height.
  EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, FALSE));
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
  GetClientRect(w, &after);
  EXPECT_EQ(after.bottom, before.bottom + GetSystemMetrics(SM_CYHSCROLL));
}

TEST_F(ScrollBars, ClicksSendTheCodesOfTheirPartThenEndScroll) {
  // Position 40 puts the thumb between the arrows with free track on both sides, so both page
  // areas can be clicked.
  SetV(0, 99, 10, 40);
  RECT c;
  GetClientRect(w, &c);
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  struct Case {
    const char* what;
    int y;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"up arrow", arrow / 2, {"0", "8"}},
      {"down arrow", c.bottom - arrow / 2, {"1", "8"}},
      {"page above the thumb", arrow + 3, {"2", "8"}},
      {"page below the thumb", c.bottom - arrow - 3, {"3", "8"}},
  };
  for (const auto& k : cases) {
    Clear();
    // Press and release are both given before the pump, so the bar finds the button up again and
    // does not start repeating.
    windriver::MouseDown(w, OnVBar(k.y));
    windriver::MouseUp(w, OnVBar(k.y));
    windriver::Pump();
    EXPECT_EQ(VScrolls(), k.expected) << k.what;
    // The click first arrives as a non-client press, which becomes a system command; the scroll
    // messages come out of that.
    EXPECT_EQ(Take({WM_NCLBUTTONDOWN, WM_SYSCOMMAND}),
              (std::vector<std::string>{"W:WM_NCLBUTTONDOWN", "W:WM_SYSCOMMAND"}))
        << k.what;
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 40) << k.what;  // the program moves the position, not the bar
  }
}

TEST_F(ScrollBars, DisabledArrowsSendNothing) {
  SetV(0, 99, 10, 40);
  EXPECT_TRUE(EnableScrollBar(w, SB_VERT, ESB_DISABLE_DOWN));
  EXPECT_FALSE(EnableScrollBar(w, SB_VERT, ESB_DISABLE_DOWN));  // no change
  RECT c;
  GetClientRect(w, &c);
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  // The disabled down arrow is clicked first. Had it answered, its "1" would stand before the up
  // arrow's codes.
  for (int y : {c.bottom - arrow / 2, arrow / 2}) {
    windriver::MouseDown(w, OnVBar(y));
    windriver::MouseUp(w, OnVBar(y));
  }
  windriver::Pump();
  EXPECT_EQ(VScrolls(), (std::vector<std::string>{"0", "8"}));  // only the up arrow answers
}

TEST_F(ScrollBars, TheSizeBoxSizesTheWindow) {
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 300, 200, 200, 150);
  windriver::Pump();
  RECT c, before, after;
  GetClientRect(f, &c);
  GetWindowRect(f, &before);
  POINT box{c.right + 8, c.bottom + 8};  // between the two bars
  POINT screen = box;
  // WM_NCHITTEST takes screen coordinates, while the drag below takes client ones, so both forms
  // of the point are kept.
  ClientToScreen(f, &screen);
  EXPECT_EQ(SendMessageW(f, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTGROWBOX);
  windriver::Drag(f, box, POINT{box.x + 40, box.y + 30});
  windriver::Pump();
  GetWindowRect(f, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left + 40);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 30);
  // The fixture destroys only its own window, so this one has to go here.
  DestroyWindow(f);
}

TEST_F(ScrollBars, DraggingTheThumbTracksThenSetsThePosition) {
  SetV(0, 99, 10, 0);
  std::vector<int> trackSeen;
  // Plays the program's part: it notes the track position during the drag and stores the position
  // only when the thumb is dropped.
  TheLog().answers[{w, WM_VSCROLL}] = [&](HWND h, WPARAM wp, LPARAM) -> LRESULT {
    if (LOWORD(wp) == SB_THUMBTRACK) {
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(h, SB_VERT, &si);
      trackSeen.push_back(si.nTrackPos);
    }
    if (LOWORD(wp) == SB_THUMBPOSITION) SetScrollPos(h, SB_VERT, HIWORD(wp), TRUE);
    return 0;
  };
  int arrow = GetSystemMetrics(SM_CYVSCROLL);
  RECT c;
  GetClientRect(w, &c);
  // The thumb runs between the two arrows, and its length is the page's share of the range, 10 of
  // 100. With a track of 100 pixels it would be 10 long and have 90 to travel.
  int track = c.bottom - 2 * arrow;
  int thumb = track * 10 / 100;
  POINT grab = OnVBar(arrow + thumb / 2);
  windriver::MouseDown(w, grab);
  // Half of the free travel should give half of the 0 to 90 span, so about 45; the tolerance
  // allows for whole pixels.
  windriver::MouseMove(w, POINT{grab.x, grab.y + (track - thumb) / 2});
  windriver::MouseMove(w, POINT{grab.x, grab.y + track * 3});  // far past the end: the last position
  windriver::MouseUp(w, POINT{grab.x, grab.y + track * 3});
  windriver::Pump();
  std::vector<std::string> got = VScrolls();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].substr(0, 2), "5:");
  int mid = std::stoi(got[0].substr(2));
  EXPECT_NEAR(mid, 45, 2);
  EXPECT_EQ(got[1], "5:90");
  EXPECT_EQ(got[2], "4:90");
  EXPECT_EQ(got[3], "8");
  // The track position read through GetScrollInfo must agree with the one carried in the message.
  EXPECT_EQ(trackSeen, (std::vector<int>{mid, 90}));
  // The bar does not store the position itself; it is 90 because the handler set it on the
  // thumb-position message.
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 90);
}

// Lets go of the down arrow from a timer, while the test itself is still inside the pump. The
// timer is killed first, so the release is sent once.
void ReleaseArrowLater(HWND h, UINT, UINT_PTR id, DWORD) {
  KillTimer(h, id);
  RECT c;
  GetClientRect(h, &c);
  windriver::MouseUp(h, POINT{c.right + 8, c.bottom - 4});
}

TEST_F(ScrollBars, AHeldArrowRepeats) {
  SetV(0, 99, 10, 40);
  RECT c;
  GetClientRect(w, &c);
  // Set before the press, because the pump is busy with the held arrow from then on. The 700 ms
  // must cover the first step, the delay and at least two repeats.
  SetTimer(w, 77, 700, ReleaseArrowLater);
  windriver::MouseDown(w, OnVBar(c.bottom - 4));
  windriver::Pump();
  std::vector<std::string> got = VScrolls();
  ASSERT_GE(got.size(), 4u);  // the first step, at least two repeats, the end
  EXPECT_TRUE(std::all_of(got.begin(), got.end() - 1, [](const std::string& s) { return s == "1"; }));
  EXPECT_EQ(got.back(), "8");
}

TEST_F(ScrollBars, ClassicLook) {
  DestroyWindow(w);
  // The new window takes the fixture's place, so SetV acts on it and TearDown destroys it.
  w = Make("Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 40, 40, 220, 150);
  SetV(0, 99, 25, 30);
  SCROLLINFO si;
  // The range 0 to 10 fits in a page of 20, so without SIF_DISABLENOSCROLL the horizontal bar
  // would vanish from the picture.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0, si.nMax = 10, si.nPage = 20, si.nPos = 0;  // nothing to scroll: shown disabled
  SetScrollInfo(w, SB_HORZ, &si, TRUE);
  HBITMAP shot = windriver::Capture(w);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "scroll_bars", 8, 60));
  DeleteObject(shot);
}

TEST(ScrollDCTest, MovesPixelsAndReportsWhatWasUncovered) {
  goldens::Canvas c(20, 20, RGB(255, 255, 255));
  // Right and bottom are exclusive, so the dot covers pixels 2 and 3 in both directions. Moved by
  // (5, 3), it covers columns 7 and 8 and rows 5 and 6.
  RECT dot{2, 2, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(c.dc(), &dot, red);
  DeleteObject(red);
  RECT scroll{0, 0, 20, 20}, upd;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(ScrollDC(c.dc(), 5, 3, &scroll, &scroll, rgn, &upd));
  EXPECT_EQ(GetPixel(c.dc(), 7, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 8, 6), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 9, 7), RGB(255, 255, 255));
  // The strips at the left and top are what the move left behind.
  EXPECT_EQ(upd.left, 0);
  EXPECT_EQ(upd.top, 0);
  // The uncovered strips are 5 columns at the left and 3 rows at the top. Their bounding box is
  // the whole canvas, so only the region can tell that (10, 10) was not uncovered.
  EXPECT_EQ(upd.right, 20);
  EXPECT_EQ(upd.bottom, 20);
  EXPECT_TRUE(PtInRegion(rgn, 1, 10));
  EXPECT_TRUE(PtInRegion(rgn, 10, 1));
  EXPECT_FALSE(PtInRegion(rgn, 10, 10));
  DeleteObject(rgn);
}

}  // namespace
