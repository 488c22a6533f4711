// The screen DC (our windows composed in z-order over the desktop, XOR writes that stay
// on the screen), window regions, layered windows with constant and per-pixel alpha,
// the cursor's confinement and DrawCaption.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/internal/ScreenDCStats.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;

namespace {

// Puts windows, region shapes, layered pictures, cursor limits and captions through the GUI layer
// and checks the result mainly by reading single pixels. The Screen tests create solid-colour
// windows through the fixture, which answers their erase message through the shared log, shows and
// paints them, and destroys them at the end. They then draw on or read from a screen DC, and the
// expected colours follow from window positions written as fixed screen coordinates. Two of them
// also compare a composition counter before and after a use, so no other pixel read may fall
// between the two counter reads. The cursor and caption tests work without the fixture and restore
// or free what they change themselves.
constexpr COLORREF kShapeRed = RGB(220, 0, 0), kShapeBlue = RGB(0, 0, 200);

// Takes a new screen DC for each read, so the colour reflects the windows as they are at this
// moment. Reading a pixel composes the picture, so calls must stay outside any span whose
// compositions are being counted.
COLORREF ScreenPixel(int x, int y) {
  HDC s = GetDC(nullptr);
  COLORREF c = GetPixel(s, x, y);
  ReleaseDC(nullptr, s);
  return c;
}

// Compares channel by channel, because blending may round a step differently from the integer
// arithmetic in the expected value. With the default tolerance, a green of 64 accepts 61 to 67.
bool Near(COLORREF a, COLORREF b, int tol = 3) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
      std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

// Windows made through Solid are remembered in a list, so TearDown removes them even when a failed
// ASSERT ends the test early.
class Screen : public ::testing::Test {
protected:
  // A plain pop-up filled with one colour, far from where other tests put windows.
  HWND Solid(const std::string& name, COLORREF color, int x, int y, int w, int h, DWORD exStyle = 0) {
    HWND h2 = Make(name, WS_POPUP, x, y, w, h, nullptr, exStyle);
    // The answer is registered before the window is shown, so the first erase already fills it.
    // The colour is captured by value because the handler outlives this call.
    TheLog().answers[{h2, WM_ERASEBKGND}] = [color](HWND hh, WPARAM wp, LPARAM) -> LRESULT {
      RECT r;
      GetClientRect(hh, &r);
      HBRUSH b = CreateSolidBrush(color);
      // WM_ERASEBKGND carries the DC to paint on in its wParam; returning 1 below reports the
      // background as erased.
      FillRect(reinterpret_cast<HDC>(wp), &r, b);
      DeleteObject(b);
      return 1;
    };
    ShowWindow(h2, SW_SHOWNOACTIVATE);
    // Paints at once, so a test can read pixels straight after this call without pumping messages.
    UpdateWindow(h2);
    made.push_back(h2);
    return h2;
  }
  void TearDown() override {
    TheLog().on = false;
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    TheLog().on = true;
    // Answers are keyed by window handle, and a later window could be given the same handle value,
    // so none may survive the test.
    TheLog().answers.clear();
    Clear();
  }
  std::vector<HWND> made;
};

TEST_F(Screen, ReadsGiveOurWindowsInZOrderOverTheDesktop) {
  HWND a = Solid("A", kShapeRed, 1500, 700, 100, 80);
  HWND b = Solid("B", kShapeBlue, 1550, 740, 100, 80);
  // Raises B explicitly, so the expected order does not depend on where showing it without
  // activation placed it. The windows overlap at x 1550 to 1599 and y 740 to 779, and (1560, 750)
  // lies in that area.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(ScreenPixel(1510, 710), kShapeRed);
  EXPECT_EQ(ScreenPixel(1560, 750), kShapeBlue);  // B above A where they overlap
  EXPECT_EQ(ScreenPixel(1490, 700), GetSysColor(COLOR_BACKGROUND));
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(ScreenPixel(1560, 750), kShapeRed);
  // Hiding the top window must bring back B's colour without B being painted again by the test.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(ScreenPixel(1560, 750), kShapeBlue);
}

TEST_F(Screen, XorWritesShowOverOurWindowsUntilWrittenAgain) {
  Solid("A", kShapeRed, 1500, 500, 100, 80);
  // The band covers x 1480 to 1539 and y 520 to 529: 20 columns of desktop, then 40 of the window.
  // The DC is released after each write, so the inversion has to outlast the DC that made it.
  auto invert = [] {
    HDC s = GetDC(nullptr);
    PatBlt(s, 1480, 520, 60, 10, DSTINVERT);
    ReleaseDC(nullptr, s);
  };
  invert();
  EXPECT_EQ(ScreenPixel(1510, 525), RGB(255 - 220, 255, 255 - 0));
  COLORREF desk = GetSysColor(COLOR_BACKGROUND);
  EXPECT_EQ(ScreenPixel(1485, 525), RGB(255 - GetRValue(desk), 255 - GetGValue(desk), 255 - GetBValue(desk)));
  // Row 535 is below the band, so the window's own colour must be untouched there.
  EXPECT_EQ(ScreenPixel(1510, 535), kShapeRed);
  invert();
  EXPECT_EQ(ScreenPixel(1510, 525), kShapeRed);
  EXPECT_EQ(ScreenPixel(1485, 525), desk);
}

// What a caller measures on the screen DC is what a memory DC measures, and measuring
// neither makes the screen's picture nor changes what the screen shows.
TEST_F(Screen, MeasuringGivesTheSizesOfAMemoryDCAndComposesNothing) {
  Solid("A", kShapeRed, 1500, 900, 100, 80);
  struct Sizes {
    SIZE extent{};
    TEXTMETRICW tm{};
    RECT calc{};
  };
  // The same calls run on both DCs, so a difference in the sizes can come only from the DC.
  auto measure = [](HDC dc) {
    Sizes out;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(dc, u"Tagvane \u00c5gy", 12, &out.extent);
    GetTextMetricsW(dc, &out.tm);
    // DT_CALCRECT draws nothing; it keeps the width of 80 as the wrapping limit and moves the
    // bottom down to fit the lines.
    RECT r{0, 0, 80, 0};
    DrawTextW(dc, u"one two three four five six", -1, &r, DT_CALCRECT | DT_WORDBREAK);
    out.calc = r;
    SelectObject(dc, old);
    return out;
  };
  HDC mem = CreateCompatibleDC(nullptr);
  Sizes want = measure(mem);
  DeleteDC(mem);
  // These reads compose the picture themselves, so they come before the counter is noted.
  COLORREF inWindow = ScreenPixel(1510, 910), onDesk = ScreenPixel(1490, 910);
  std::uint64_t before = wnd::ScreenDCCompositions();
  HDC s = GetDC(nullptr);
  Sizes got = measure(s);
  // Device caps and the creation of compatible objects fall inside the counted span too, so they
  // must not compose either.
  EXPECT_GT(GetDeviceCaps(s, LOGPIXELSY), 0);
  HBITMAP compatible = CreateCompatibleBitmap(s, 16, 16);
  HDC offscreen = CreateCompatibleDC(s);
  EXPECT_TRUE(compatible && offscreen);
  DeleteDC(offscreen);
  DeleteObject(compatible);
  ReleaseDC(nullptr, s);
  EXPECT_EQ(wnd::ScreenDCCompositions(), before);
  EXPECT_GT(want.extent.cx, 0);
  EXPECT_EQ(got.extent.cx, want.extent.cx);
  EXPECT_EQ(got.extent.cy, want.extent.cy);
  EXPECT_EQ(got.tm.tmHeight, want.tm.tmHeight);
  EXPECT_EQ(got.tm.tmAveCharWidth, want.tm.tmAveCharWidth);
  EXPECT_GT(want.calc.bottom, want.tm.tmHeight);  // the words wrapped
  EXPECT_TRUE(EqualRect(&got.calc, &want.calc));
  EXPECT_EQ(ScreenPixel(1510, 910), inWindow);
  EXPECT_EQ(ScreenPixel(1490, 910), onDesk);
}

// Every use that reads or writes the screen DC's pixels composes the picture once;
// the writes here are undone by doing them again.
TEST_F(Screen, ThePictureIsComposedOnlyWhenItsPixelsAreUsed) {
  Solid("A", kShapeRed, 1500, 900, 100, 80);
  HDC mem = CreateCompatibleDC(nullptr);
  // A bitmap can be selected into only one DC at a time, so the one that goes into the screen DC
  // is separate from the blit's target.
  HBITMAP target = CreateBitmap(4, 4, 1, 32, nullptr), spare = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ oldTarget = SelectObject(mem, target);
  struct Case {
    const char* what;
    std::function<void(HDC)> use;
    int compositions;  // per GetDC/ReleaseDC
  };
  const Case cases[] = {
      {"text extent",
       [](HDC s) {
         SIZE z;
         GetTextExtentPoint32W(s, u"x", 1, &z);
       },
       0},
      {"font selected", [](HDC s) { SelectObject(s, SelectObject(s, GetStockObject(ANSI_VAR_FONT))); }, 0},
      {"device caps", [](HDC s) { GetDeviceCaps(s, BITSPIXEL); }, 0},
      {"GetPixel", [](HDC s) { GetPixel(s, 1510, 910); }, 1},
      {"InvertRect",
       [](HDC s) {
         // The rectangle spans the window's left edge and includes (1510, 910), the point checked
         // after both passes.
         RECT r{1490, 905, 1520, 915};
         InvertRect(s, &r);
       },
       1},
      {"XOR line",
       [](HDC s) {
         // R2_NOT inverts what is already there whatever the pen's colour, so the same line drawn
         // twice leaves no trace.
         int old = SetROP2(s, R2_NOT);
         MoveToEx(s, 1490, 920, nullptr);
         LineTo(s, 1530, 920);
         SetROP2(s, old);
       },
       1},
      {"BitBlt from it", [mem](HDC s) { BitBlt(mem, 0, 0, 1, 1, s, 1510, 910, SRCCOPY); }, 1},
      {"bitmap swapped out", [spare](HDC s) { SelectObject(s, SelectObject(s, spare)); }, 1},
      {"GetCurrentObject(OBJ_BITMAP)", [](HDC s) { GetCurrentObject(s, OBJ_BITMAP); }, 1},
  };
  for (const Case& c : cases) {
    // The second pass gets a new DC and must show the same count, so a picture composed for one DC
    // is not reused for the next.
    for (int pass = 0; pass < 2; ++pass) {
      std::uint64_t before = wnd::ScreenDCCompositions();
      HDC s = GetDC(nullptr);
      c.use(s);
      ReleaseDC(nullptr, s);
      // The counter is read after ReleaseDC, so composing done while releasing would be counted as
      // well.
      EXPECT_EQ(wnd::ScreenDCCompositions() - before, static_cast<std::uint64_t>(c.compositions)) << c.what;
    }
    EXPECT_EQ(ScreenPixel(1510, 910), kShapeRed) << c.what;
    EXPECT_EQ(ScreenPixel(1510, 920), kShapeRed) << c.what;
  }
  // The target has to leave the memory DC before it is deleted.
  SelectObject(mem, oldTarget);
  DeleteObject(spare);
  DeleteObject(target);
  DeleteDC(mem);
}

// Drawing on the screen DC shows on the screen and is taken away by drawing again; a
// blit from it copies what the windows show.
TEST_F(Screen, DrawingShowsAndBlitsCopyTheWindows) {
  Solid("A", kShapeRed, 1500, 900, 100, 80);
  COLORREF desk = GetSysColor(COLOR_BACKGROUND);
  COLORREF redInverted = RGB(255 - 220, 255, 255);
  auto onScreen = [](const std::function<void(HDC)>& draw) {
    HDC s = GetDC(nullptr);
    draw(s);
    ReleaseDC(nullptr, s);
  };
  // LineTo leaves out its end point, so rows 890 to 929 are inverted: ten on the desktop above the
  // window and thirty on the window, which starts at row 900.
  auto splitterLine = [](HDC s) {
    int old = SetROP2(s, R2_NOT);
    MoveToEx(s, 1550, 890, nullptr);
    LineTo(s, 1550, 930);
    SetROP2(s, old);
  };
  auto invertBox = [](HDC s) {
    RECT r{1560, 940, 1570, 950};
    InvertRect(s, &r);
  };
  struct Drawing {
    std::function<void(HDC)> draw;
    POINT probe;
  };
  // Each drawing is done twice, with a probe inside the window after each time: the first must
  // show 35, 255, 255 and the second the plain red.
  for (const Drawing& d : {Drawing{splitterLine, {1550, 910}}, Drawing{invertBox, {1565, 945}}}) {
    onScreen(d.draw);
    EXPECT_EQ(ScreenPixel(d.probe.x, d.probe.y), redInverted) << d.probe.x;
    onScreen(d.draw);
    EXPECT_EQ(ScreenPixel(d.probe.x, d.probe.y), kShapeRed) << d.probe.x;
  }
  onScreen(splitterLine);
  EXPECT_EQ(ScreenPixel(1550, 910), redInverted);
  EXPECT_EQ(ScreenPixel(1550, 895), RGB(255 - GetRValue(desk), 255 - GetGValue(desk), 255 - GetBValue(desk)));
  onScreen(splitterLine);
  EXPECT_EQ(ScreenPixel(1550, 895), desk);

  HDC mem = CreateCompatibleDC(nullptr);
  HDC s = GetDC(nullptr);
  // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would lose the colours.
  HBITMAP copy = CreateCompatibleBitmap(s, 40, 20);
  HGDIOBJ old = SelectObject(mem, copy);
  EXPECT_TRUE(BitBlt(mem, 0, 0, 40, 20, s, 1480, 890, SRCCOPY));
  ReleaseDC(nullptr, s);
  struct Probe {
    int x, y;
    COLORREF want;
  };
  // The source starts at (1480, 890), so the window's corner at (1500, 900) lands on (20, 10) in
  // the copy. The probes at (19, 9) and (20, 10) catch a shift of one pixel.
  for (Probe p : {Probe{5, 5, desk}, Probe{19, 9, desk}, Probe{20, 10, kShapeRed}, Probe{39, 19, kShapeRed},
                  Probe{25, 5, desk}, Probe{5, 15, desk}})
    EXPECT_EQ(GetPixel(mem, p.x, p.y), p.want) << p.x << "," << p.y;
  SelectObject(mem, old);
  DeleteObject(copy);
  DeleteDC(mem);
}

TEST_F(Screen, ARegionShapesDrawingAndTheMouse) {
  HWND a = Solid("A", kShapeRed, 1500, 300, 100, 100);
  // After a successful call the system owns the region, so the test keeps no handle and does not
  // delete it. Its coordinates count from the window's top left corner.
  ASSERT_EQ(SetWindowRgn(a, CreateEllipticRgn(0, 0, 100, 100), TRUE), 1);
  UpdateWindow(a);
  EXPECT_EQ(ScreenPixel(1550, 350), kShapeRed);
  EXPECT_EQ(ScreenPixel(1502, 302), GetSysColor(COLOR_BACKGROUND));  // the corner is cut away
  EXPECT_EQ(WindowFromPoint(POINT{1550, 350}), a);
  // The point is (2, 2) within the window, about 68 pixels from the centre of a circle of radius
  // 50, so the mouse misses the window there as well.
  EXPECT_NE(WindowFromPoint(POINT{1502, 302}), a);
  // GetWindowRgn copies into a region that must already exist, hence the empty one.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(GetWindowRgn(a, copy), ERROR);
  EXPECT_TRUE(PtInRegion(copy, 50, 50));
  EXPECT_FALSE(PtInRegion(copy, 2, 2));
  // A null region gives the window back its full rectangle; the next GetWindowRgn then returns
  // ERROR because there is no region to copy.
  SetWindowRgn(a, nullptr, TRUE);
  UpdateWindow(a);
  EXPECT_EQ(GetWindowRgn(a, copy), ERROR);
  EXPECT_EQ(ScreenPixel(1502, 302), kShapeRed);
  DeleteObject(copy);
}

TEST_F(Screen, LayeredWindowsComposeWithTheirAlpha) {
  Solid("Under", kShapeRed, 1300, 100, 150, 100);
  HWND c = Solid("Glass", kShapeBlue, 1350, 120, 60, 40, WS_EX_LAYERED);
  ASSERT_TRUE(SetLayeredWindowAttributes(c, 0, 128, LWA_ALPHA));
  COLORREF mixed = ScreenPixel(1360, 130);
  // At alpha 128 the red below keeps 127 parts of 255, which gives 109, and the blue adds 128
  // parts of 200, which gives 100.
  EXPECT_TRUE(Near(mixed, RGB(220 * 127 / 255, 0, 200 * 128 / 255))) << std::hex << mixed;
  // A colour key makes the window's pixels of that colour vanish.
  ASSERT_TRUE(SetLayeredWindowAttributes(c, kShapeBlue, 0, LWA_COLORKEY));
  // The key is the window's own fill colour, so the red below shows through. The alpha of 0 has no
  // effect because LWA_ALPHA is not passed.
  EXPECT_EQ(ScreenPixel(1360, 130), kShapeRed);
  // Per-pixel alpha: a premultiplied picture whose left half is clear, right half a
  // quarter-opaque green.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 60;
  // A negative height makes row 0 the top row, so the index y * 60 + x runs downwards from the top
  // left.
  bi.bmiHeader.biHeight = -40;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib);
  auto* px = static_cast<std::uint32_t*>(bits);
  // Premultiplied colour holds the channel already scaled by alpha: full green at alpha 64 is
  // stored as 64, not 255.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) px[y * 60 + x] = x < 30 ? 0u : (64u << 24) | (64u << 8);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, dib);
  // A constant alpha of 255 leaves the per-pixel alpha as the only one that counts.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  POINT at{1350, 120}, zero{0, 0};
  SIZE sz{60, 40};
  ASSERT_TRUE(UpdateLayeredWindow(c, nullptr, &at, &sz, mem, &zero, 0, &bf, ULW_ALPHA));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  // The source bitmap is already deleted here, so the window must show its picture without it.
  // This point is column 10, in the clear half.
  EXPECT_EQ(ScreenPixel(1360, 130), kShapeRed);
  // Column 45 is in the green half: the red keeps 255 - 64 = 191 parts, giving 164, and the stored
  // green of 64 is added unscaled.
  EXPECT_TRUE(Near(ScreenPixel(1395, 130), RGB(220 * 191 / 255, 64, 0))) << std::hex << ScreenPixel(1395, 130);
}

TEST(CursorClip, KeepsTheCursorInsideUntilReleased) {
  RECT box{100, 100, 200, 150};
  ASSERT_TRUE(ClipCursor(&box));
  // The box's right edge is exclusive, so x 500 stops at 199, while y 20 is raised to the top edge
  // at 100.
  SetCursorPos(500, 20);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 199);
  EXPECT_EQ(p.y, 100);
  RECT back;
  GetClipCursor(&back);
  EXPECT_TRUE(EqualRect(&back, &box));
  // The clip holds for the whole desktop, so it must be lifted before other tests move the cursor.
  ClipCursor(nullptr);
  SetCursorPos(500, 20);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);
  GetClipCursor(&back);
  EXPECT_EQ(back.right, GetSystemMetrics(SM_CXSCREEN));
}

TEST(DrawCaptionTest, DrawsTheCaptionColoursAndText) {
  HWND w = Make("Caption text", WS_OVERLAPPED, 0, 0, 50, 50);
  HBITMAP bm = CreateBitmap(120, 18, 1, 32, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT r{0, 0, 120, 18};
  ASSERT_TRUE(DrawCaption(w, mem, &r, DC_ACTIVE | DC_TEXT | DC_GRADIENT));
  // The gradient starts at the left end with the active caption colour, so the first pixel has it
  // unmixed.
  EXPECT_EQ(GetPixel(mem, 0, 0), GetSysColor(COLOR_ACTIVECAPTION));
  int textPixels = 0;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 18; ++y) textPixels += GetPixel(mem, x, y) == GetSysColor(COLOR_CAPTIONTEXT);
  EXPECT_GT(textPixels, 30);
  DrawCaption(w, mem, &r, DC_SMALLCAP);  // inactive, no text
  // The middle of the bar is where text could cover the background; with no DC_TEXT it must be
  // plain.
  EXPECT_EQ(GetPixel(mem, 60, 9), GetSysColor(COLOR_INACTIVECAPTION));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
  DestroyWindow(w);
}

}  // namespace
