// Painting: update regions, BeginPaint, clipping of children and siblings, scrolling,
// printing into a DC and the look of the standard frame.
#include <gtest/gtest.h>

#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 160, 0);

COLORREF PixelAt(HBITMAP bm, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The window paints its whole client area in one colour.
void PaintsIn(HWND h, COLORREF c) {
  TheLog().answers[{h, WM_PAINT}] = [c](HWND hh, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hh, &ps);
    RECT r;
    GetClientRect(hh, &r);
    Fill(dc, r, c);
    EndPaint(hh, &ps);
    return 0;
  };
}

class Paint : public ::testing::Test {
protected:
  void TearDown() override {
    TheLog().on = false;
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    TheLog().on = true;
    TheLog().answers.clear();
    Clear();
  }
  HWND Keep(HWND h) {
    made.push_back(h);
    return h;
  }
  std::vector<HWND> made;
};

TEST_F(Paint, InvalidAreasComeAsOnePaintAndAreValidatedByBeginPaint) {
  HWND h = Keep(Make("W", WS_POPUP | WS_VISIBLE, 10, 10, 100, 80));
  windriver::Pump();
  RECT a{10, 10, 20, 20}, b{50, 40, 60, 50};
  InvalidateRect(h, &a, TRUE);
  InvalidateRect(h, &b, FALSE);
  RECT upd;
  EXPECT_TRUE(GetUpdateRect(h, &upd, FALSE));
  EXPECT_EQ(upd.left, 10);
  EXPECT_EQ(upd.bottom, 50);
  PAINTSTRUCT seen{};
  int paints = 0;
  TheLog().answers[{h, WM_PAINT}] = [&](HWND hh, WPARAM, LPARAM) -> LRESULT {
    ++paints;
    BeginPaint(hh, &seen);
    EndPaint(hh, &seen);
    return 0;
  };
  windriver::Pump();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(seen.rcPaint.left, 10);
  EXPECT_EQ(seen.rcPaint.top, 10);
  EXPECT_EQ(seen.rcPaint.right, 60);
  EXPECT_EQ(seen.rcPaint.bottom, 50);
  EXPECT_FALSE(seen.fErase);  // the class brush erased it
  EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // A validated area needs no paint; a hidden window gets none.
  InvalidateRect(h, nullptr, FALSE);
  ValidateRect(h, nullptr);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// A child that only changes size keeps its pixels: without CS_HREDRAW/CS_VREDRAW only the
// area the new size uncovers is invalid (a shrink leaves nothing); the class styles, a
// move or a new frame ask for the whole window again.
TEST_F(Paint, ASizeChangeInvalidatesOnlyWhatItUncoversUnlessTheClassAsks) {
  HWND top = Keep(Make("T", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200));
  HWND child = Make("C", WS_CHILD | WS_VISIBLE, 10, 10, 100, 60, top);
  windriver::Pump();
  const auto afterSize = [&](int x, int w, int h, UINT more = 0) {
    ValidateRect(child, nullptr);
    SetWindowPos(child, nullptr, x, 10, w, h, SWP_NOZORDER | SWP_NOACTIVATE | more);
    RECT r{};
    GetUpdateRect(child, &r, FALSE);
    return r;
  };
  struct Case {
    int x, w, h;
    RECT expected;
  } cases[] = {
      {10, 120, 60, {100, 0, 120, 60}},  // wider: the new strip on the right
      {10, 120, 90, {0, 60, 120, 90}},  // taller: the strip below
      {10, 80, 50, {0, 0, 0, 0}},  // smaller: nothing
      {20, 90, 50, {0, 0, 90, 50}},  // moved as well: everything
  };
  for (const Case& c : cases) {
    const RECT r = afterSize(c.x, c.w, c.h);
    EXPECT_TRUE(EqualRect(&r, &c.expected))
        << c.x << " " << c.w << "x" << c.h << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  RECT r = afterSize(20, 90, 70, SWP_FRAMECHANGED);
  EXPECT_EQ(r.top, 0);
  const LONG_PTR style = static_cast<LONG_PTR>(GetClassLong(child, GCL_STYLE));
  SetClassLong(child, GCL_STYLE, style | CS_HREDRAW);
  r = afterSize(20, 100, 70);
  EXPECT_EQ(r.left, 0);  // across: the class asks
  r = afterSize(20, 100, 80);
  EXPECT_EQ(r.top, 70);  // down: it does not
  SetClassLong(child, GCL_STYLE, style);
  // What stays valid keeps what was painted there.
  PaintsIn(child, kBlue);
  InvalidateRect(child, nullptr, TRUE);
  windriver::Pump();
  PaintsIn(child, kGreen);
  SetWindowPos(child, nullptr, 0, 0, 130, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(child);
  ASSERT_TRUE(shot);
  EXPECT_EQ(PixelAt(shot, 20, 20), kBlue);
  EXPECT_EQ(PixelAt(shot, 120, 20), kGreen);
  DeleteObject(shot);
}

TEST_F(Paint, ParentsDrawAroundChildrenOnlyWithClipChildren) {
  struct Case {
    DWORD style;
    COLORREF inChild;
  };
  for (Case c : {Case{WS_CLIPCHILDREN, kBlue}, Case{0, kRed}}) {
    HWND p = Keep(Make("P", WS_POPUP | WS_VISIBLE | c.style, 0, 0, 100, 100));
    HWND ch = Make("C", WS_CHILD | WS_VISIBLE, 20, 20, 40, 40, p);
    PaintsIn(p, kGreen);
    PaintsIn(ch, kBlue);
    windriver::Pump();
    // The parent draws over its whole client area, outside its paint cycle.
    HDC dc = GetDC(p);
    Fill(dc, RECT{0, 0, 100, 100}, kRed);
    ReleaseDC(p, dc);
    HBITMAP shot = CreateBitmap(100, 100, 1, 32, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, shot);
    HDC wdc = GetWindowDC(p);
    BitBlt(mem, 0, 0, 100, 100, wdc, 0, 0, SRCCOPY);
    ReleaseDC(p, wdc);
    SelectObject(mem, old);
    DeleteDC(mem);
    EXPECT_EQ(PixelAt(shot, 5, 5), kRed);
    EXPECT_EQ(PixelAt(shot, 40, 40), c.inChild) << "style " << c.style;
    DeleteObject(shot);
    DestroyWindow(p);
  }
}

TEST_F(Paint, SiblingsAboveClipTheOnesBelow) {
  HWND p = Keep(Make("P", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100));
  HWND low = Make("Low", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 60, 60, p);
  HWND high = Make("High", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 30, 30, 60, 60, p);
  PaintsIn(low, kRed);
  PaintsIn(high, kBlue);
  windriver::Pump();
  // Repainting the lower one leaves the upper one whole.
  RedrawWindow(low, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HBITMAP shot = windriver::Capture(p);
  EXPECT_EQ(PixelAt(shot, 10, 10), kRed);
  EXPECT_EQ(PixelAt(shot, 45, 45), kBlue);
  DeleteObject(shot);
  // Hiding the upper one uncovers the lower one, which paints the part it gets back.
  ShowWindow(high, SW_HIDE);
  shot = windriver::Capture(p);
  EXPECT_EQ(PixelAt(shot, 45, 45), kRed);
  EXPECT_EQ(PixelAt(shot, 80, 80), GetSysColor(COLOR_WINDOW));
  DeleteObject(shot);
}

TEST_F(Paint, ScrollingMovesPixelsAndInvalidatesWhatIsUncovered) {
  HWND h = Keep(Make("S", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50));
  TheLog().answers[{h, WM_PAINT}] = [](HWND hh, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hh, &ps);
    for (int x = 0; x < 100; x += 10) Fill(dc, RECT{x, 0, x + 10, 50}, RGB(x * 2, 0, 255 - x * 2));
    EndPaint(hh, &ps);
    return 0;
  };
  windriver::Pump();
  TheLog().answers.erase({h, WM_PAINT});
  RECT upd;
  EXPECT_EQ(ScrollWindowEx(h, 10, 0, nullptr, nullptr, nullptr, &upd, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(upd.left, 0);
  EXPECT_EQ(upd.right, 10);
  EXPECT_EQ(upd.bottom, 50);
  HDC dc = GetDC(h);
  EXPECT_EQ(GetPixel(dc, 35, 5), RGB(40, 0, 215));  // the stripe that was at 20..30
  EXPECT_EQ(GetPixel(dc, 95, 5), RGB(160, 0, 95));
  ReleaseDC(h, dc);
  RECT pending;
  EXPECT_TRUE(GetUpdateRect(h, &pending, FALSE));
  EXPECT_EQ(pending.right, 10);
}

TEST_F(Paint, PrintingDrawsFrameClientAndChildrenIntoAnyDC) {
  HWND p = Keep(Make("P", WS_POPUP | WS_BORDER, 0, 0, 60, 60));  // not even shown
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, p);
  TheLog().answers[{c, WM_PRINTCLIENT}] = [](HWND hh, WPARAM w, LPARAM) -> LRESULT {
    RECT r;
    GetClientRect(hh, &r);
    Fill(reinterpret_cast<HDC>(w), r, kBlue);
    return 0;
  };
  HBITMAP bm = CreateBitmap(60, 60, 1, 32, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  Fill(mem, RECT{0, 0, 60, 60}, kGreen);
  SendMessageW(p, WM_PRINT, reinterpret_cast<WPARAM>(mem), PRF_NONCLIENT | PRF_CLIENT | PRF_CHILDREN | PRF_ERASEBKGND);
  EXPECT_EQ(GetPixel(mem, 0, 0), GetSysColor(COLOR_WINDOWFRAME));  // the border
  EXPECT_EQ(GetPixel(mem, 5, 5), GetSysColor(COLOR_WINDOW));  // erased by the class brush
  EXPECT_EQ(GetPixel(mem, 1 + 10 + 5, 1 + 10 + 5), kBlue);  // the child, at its place
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
}

TEST_F(Paint, ClassicFrameLooksRight) {
  HWND a = Keep(Make("Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 220, 140));
  Make("Edit", WS_CHILD | WS_VISIBLE, 10, 10, 120, 40, a, WS_EX_CLIENTEDGE);
  Make("Box", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 140, 10, 60, 70, a);
  SetActiveWindow(a);
  HBITMAP shot = windriver::Capture(a);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "window_frame", 8, 60));
  DeleteObject(shot);
}

}  // namespace
