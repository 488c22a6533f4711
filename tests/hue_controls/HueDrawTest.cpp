/*
 * Checks colour arithmetic and GDI drawing helpers by painting into off-screen bitmaps and reading
 * the pixels back. Small cases are compared with expected values worked out by hand or by a plain
 * per-pixel loop, and mostly sit in tables whose failure message names the case. The larger
 * pictures lay many variants out in a grid of cells and compare the finished bitmap with a stored
 * image, so the order of loops, tables and cells is part of the expected result. The tests share
 * no state beyond the paper colour and the small bitmap wrapper.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hue/controls/HueColor.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "tests/platform/gui/Golden.h"

namespace {

constexpr COLORREF kPaper = RGB(255, 255, 255);

// A white bitmap with a canvas, for the canvas-based routines.
struct Paper {
  // The bitmap is painted white up front because Inked() and the row checks treat a pixel that
  // differs from kPaper as drawn.
  explicit Paper(int w, int h) {
    bmp.SetSize(w, h);
    PatBlt(bmp.Canvas()->Handle(), 0, 0, w, h, WHITENESS);
  }
  HDC dc() { return bmp.Canvas()->Handle(); }
  // Counts pixels over the whole bitmap, not just the rectangle given to a routine, so stray
  // drawing outside that rectangle changes the result too.
  int Inked() {
    int n = 0;
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) n += GetPixel(dc(), x, y) != kPaper;
    return n;
  }
  TBitmap bmp;
};

TEST(HueColor, ChannelArithmetic) {
  const TColor c = MakeRGB(10, 100, 250);
  struct Case {
    const char* what;
    TColor got, want;
  };
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The percentages run in opposite directions: LightenColor takes the share of the way to white,
  // DarkenColor the share of the colour that is kept. Lightening 254 by 50 gives 254.5 and must
  // become 255, which rounding half to even would not do. In the BrightenColor cases it is the
  // increment that is rounded, not the sum: 5 * 10 % = 0.5 becomes 0, and 30 * 5 % = 1.5 becomes
  // 2, giving 227. DimColor subtracts without clamping: 200 - 55 * 2 = 90, while 0 - 510 leaves 2
  // in the low byte.
  const Case cases[] = {
      {"lighten 0 keeps", LightenColor(c, 0), c},
      {"lighten 100 is white", LightenColor(c, 100), MakeRGB(255, 255, 255)},
      {"lighten 50 rounds half away", LightenColor(MakeRGB(0, 1, 254), 50), MakeRGB(128, 128, 255)},
      {"darken 100 keeps", DarkenColor(c, 100), c},
      {"darken 0 is black", DarkenColor(c, 0), MakeRGB(0, 0, 0)},
      {"a system colour is resolved first", DarkenColor(clBtnFace, 100), static_cast<TColor>(face)},
      {"channels clamp", AdjustColorChannels(c, -20, 200, 3), MakeRGB(0, 255, 253)},
      {"250 at 10 % stays (half to even)", BrightenColor(MakeRGB(250, 250, 250), 10), MakeRGB(250, 250, 250)},
      {"225 at 5 % gives 227 (half to even)", BrightenColor(MakeRGB(225, 225, 225), 5), MakeRGB(227, 227, 227)},
      {"dim at 200 % keeps the low byte", DimColor(MakeRGB(0, 200, 255), 200), MakeRGB(0xFF & (0 - 510), 90, 255)},
  };
  for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  EXPECT_EQ(GetRed(c), 10);
  EXPECT_EQ(GetGreen(c), 100);
  EXPECT_EQ(GetBlue(c), 250);
  EXPECT_EQ(ResolveSysColor(clBtnShadow), static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(ResolveSysColor(c), c);
}

TEST(HueColor, HueLuminanceSaturation) {
  // Hue sits in the low byte, luminance in the second and saturation in the third, the places red,
  // green and blue take in a TColor.
  auto pack = [](int h, int l, int s) { return static_cast<TColor>(h | (l << 8) | (s << 16)); };
  struct Case {
    TColor rgb, hls;
  };
  // Luminance and saturation run from 0 to 252. For (200, 150, 100) the sum of the largest and
  // smallest channel is 300 and their difference D is 100: L = 300 * 252 / 510 = 148, S = 100 *
  // 252 / (510 - 100) = 61, and the hue is 42 * (150 - 100) / 100 = 21, each cut to a whole
  // number.
  const Case cases[] = {
      {MakeRGB(255, 255, 255), pack(168, 252, 0)},  // white: L 252
      {MakeRGB(0, 0, 0), pack(168, 0, 0)},
      {MakeRGB(128, 128, 128), pack(168, 126, 0)},  // any grey: hue 168, saturation 0
      {MakeRGB(255, 0, 0), pack(0, 126, 252)},
      {MakeRGB(0, 255, 0), pack(84, 126, 252)},
      {MakeRGB(0, 0, 255), pack(168, 126, 252)},
      {MakeRGB(200, 150, 100), pack(21, 148, 61)},  // light: divisor 510 - D
  };
  for (const auto& k : cases) EXPECT_EQ(RGBToHLS(k.rgb), k.hls) << std::hex << k.rgb;
  EXPECT_EQ(HLSToRGB(pack(0, 100, 0)), MakeRGB(101, 101, 101));  // L * 255 div 252
  // An exact round trip is asked just of these colours, since the whole-number scale loses detail.
  // Grey 128 has L 126, and 126 * 255 div 252 is 127.
  for (TColor c : {MakeRGB(255, 0, 0), MakeRGB(0, 255, 0), MakeRGB(0, 0, 255), MakeRGB(255, 255, 255)})
    EXPECT_EQ(HLSToRGB(RGBToHLS(c)), c) << std::hex << c;
}

TEST(HueDraw, GradientBands) {
  goldens::Canvas cv(20, 4, kPaper);
  RECT r{0, 0, 20, 4};
  // One band between different colours: each channel one below the start (0 wraps to 255).
  GradientFill(cv.dc(), r, MakeRGB(10, 0, 200), MakeRGB(20, 30, 40), 1, false);
  EXPECT_EQ(GetPixel(cv.dc(), 0, 0), RGB(9, 255, 199));
  EXPECT_EQ(GetPixel(cv.dc(), 19, 3), RGB(9, 255, 199));
  // Equal colours: one solid fill whatever Steps is, even 0.
  GradientFill(cv.dc(), r, MakeRGB(1, 2, 3), MakeRGB(1, 2, 3), 0, true);
  EXPECT_EQ(GetPixel(cv.dc(), 10, 2), RGB(1, 2, 3));
  // Five bands of four pixels from black to (100, 200, 40), left to right.
  GradientFill(cv.dc(), r, MakeRGB(0, 0, 0), MakeRGB(100, 200, 40), 5, false);
  // With five bands the colour moves a quarter of the distance per band, so band 1 is (25, 50, 10)
  // and the last band reaches the end colour exactly.
  EXPECT_EQ(GetPixel(cv.dc(), 3, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(cv.dc(), 4, 0), RGB(25, 50, 10));
  EXPECT_EQ(GetPixel(cv.dc(), 19, 0), RGB(100, 200, 40));
  // The same gradient painted in part through an origin matches it pixel for pixel.
  goldens::Canvas part(20, 4, kPaper);
  // Painted column x shows gradient column x + 6, so column 0 falls inside band 1 and column 2
  // starts band 2. The comparison reads cv, which must still hold the five-band fill made just
  // before.
  RECT paint{0, 0, 8, 4};
  GradientFillEx(part.dc(), paint, r, POINT{6, 0}, MakeRGB(0, 0, 0), MakeRGB(100, 200, 40), 5, false);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(part.dc(), x, 1), GetPixel(cv.dc(), x + 6, 1)) << x;
  // Column 8 is the first one outside the painted rectangle and must keep the paper colour.
  EXPECT_EQ(GetPixel(part.dc(), 8, 1), kPaper);
}

TEST(HueDraw, HitTests) {
  const RECT r{0, 0, 100, 100};
  struct Case {
    int x, y, corner, want;
  };
  // With a border of 4 the left zone is columns 0 to 3, but the right zone starts at 95 and the
  // bottom zone at row 95, one pixel more than on the near sides. A corner size widens the corner
  // zones beyond the border: (97, 5) is below the top border yet counts as top right with corner
  // 10. The rectangle's right edge, x = 100, is already outside.
  const Case cases[] = {
      {3, 50, 0, HTLEFT},      {4, 50, 0, HTCLIENT},       {95, 50, 0, HTRIGHT},    {94, 50, 0, HTCLIENT},
      {0, 0, 0, HTTOPLEFT},    {0, 0, 7, HTTOPLEFT},       {50, 2, 0, HTTOP},       {50, 95, 0, HTBOTTOM},
      {50, 94, 0, HTCLIENT},   {99, 99, 0, HTBOTTOMRIGHT}, {97, 5, 10, HTTOPRIGHT}, {2, 90, 10, HTBOTTOMLEFT},
      {100, 50, 0, HTNOWHERE}, {-1, 50, 0, HTNOWHERE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetResizeHitTest(r, POINT{c.x, c.y}, c.corner, 4), c.want) << c.x << "," << c.y << " corner " << c.corner;
}

TEST(HueDraw, DottedLinesAndArrows) {
  auto row = [](Paper& p) {
    std::string s;
    for (int x = 0; x < 6; ++x) s += GetPixel(p.dc(), x, 0) == kPaper ? '.' : '#';
    return s;
  };
  Paper a(6, 1), b(6, 1);
  DrawDottedLine(a.bmp.Canvas(), 0, 0, 5, 0);
  DrawDottedLine(b.bmp.Canvas(), 1, 0, 5, 0);
  // Dots fall on even coordinates whatever the starting point, so a line begun at 1 leaves its
  // first pixel blank and stays in step with one begun at 0. The vertical line below follows the
  // same rule.
  EXPECT_EQ(row(a), "#.#.#.");
  EXPECT_EQ(row(b), "..#.#.");
  Paper v(1, 6);
  DrawDottedLine(v.bmp.Canvas(), 0, 1, 0, 6);
  EXPECT_EQ(GetPixel(v.dc(), 0, 1), kPaper);
  EXPECT_NE(GetPixel(v.dc(), 0, 2), kPaper);

  struct ArrowCase {
    int w, h, dir, inked;
  };
  // An arrow is either drawn in full or not at all. The 16 pixels are 7 + 5 + 3 + 1, a triangle
  // four deep and seven across, and swapping width and height swaps which pair of directions fits.
  const ArrowCase arrows[] = {
      {5, 5, 0, 0},  {5, 5, 1, 0},  {5, 5, 2, 0}, {5, 5, 3, 0},  // too small for any direction
      {3, 6, 0, 16}, {3, 6, 2, 16}, {3, 6, 1, 0}, {3, 6, 3, 0},  // only left and right fit
      {7, 4, 1, 16}, {7, 4, 3, 16},
  };
  for (const auto& c : arrows) {
    // The paper is larger than any rectangle in the table, so pixels drawn past the rectangle are
    // counted as well.
    Paper p(12, 12);
    DrawArrow(p.bmp.Canvas(), c.dir, RECT{0, 0, c.w, c.h}, clBlack, true);
    EXPECT_EQ(p.Inked(), c.inked) << c.w << "x" << c.h << " direction " << c.dir;
  }
  // The right arrow's widest column is its left one.
  Paper right(4, 7);
  DrawArrow(right.bmp.Canvas(), 2, RECT{0, 0, 4, 7}, clBlack, true);
  EXPECT_NE(GetPixel(right.dc(), 0, 0), kPaper);
  EXPECT_NE(GetPixel(right.dc(), 3, 3), kPaper);
  // The tip is at row 3 of the last column; the pixel above it must be blank, or the arrow would
  // not narrow to a point.
  EXPECT_EQ(GetPixel(right.dc(), 3, 2), kPaper);
}

TEST(HueDraw, TimingsKeysHintsAndOwners) {
  // The system reports the delay as a step from 0 to 3, each worth about 250 ms, so step 1 becomes
  // (1 + 1) * 250 = 500. The speed is passed through unscaled. Both expectations depend on the
  // platform's settings being 1 and 31.
  EXPECT_EQ(GetKeyboardTiming(SPI_GETKEYBOARDDELAY), 500);  // the platform's 1
  EXPECT_EQ(GetKeyboardTiming(SPI_GETKEYBOARDSPEED), 31);  // the platform's 31
  // The value is bit 29, which is set in a key message's data while Alt is held. Shift and Ctrl
  // add nothing to it.
  EXPECT_EQ(ShiftStateToKeyData(TShiftState{ssAlt, ssShift}), 0x20000000);
  EXPECT_EQ(ShiftStateToKeyData(TShiftState{ssCtrl}), 0);
  EXPECT_EQ(GetWideShortHint(u"short|long"), u"short");
  EXPECT_EQ(GetWideShortHint(u"only"), u"only");

  TForm form(nullptr);
  TComponent* onForm = new TComponent(&form);
  EXPECT_EQ(GetOwnerFormOrFrame(onForm), &form);
  EXPECT_EQ(GetOwnerForm(onForm), &form);
  // This owner chain ends in a plain component. GetOwnerForm answers null for that, while
  // GetOwnerFormOrFrame raises, so callers of the latter need an owner it accepts.
  TComponent loose(nullptr);
  TComponent* child = new TComponent(&loose);
  EXPECT_EQ(GetOwnerForm(child), nullptr);
  EXPECT_THROW(GetOwnerFormOrFrame(child), EInvalidCast);
  TCustomControl* panel = new TCustomControl(nullptr);
  TComponent* onPanel = new TComponent(panel);
  EXPECT_EQ(GetOwnerFormOrFrame(onPanel), panel);
  // The panel has no owner, so it is deleted by hand, and that frees onPanel with it. The other
  // components are freed by owners that live on the stack.
  delete panel;
}

TEST(HueDraw, TransparentAndAlphaCopiesMatchAPlainLoop) {
  // A source with a key colour in a pattern, over a destination of stripes.
  TBitmap src;
  src.SetSize(9, 7);
  const COLORREF key = RGB(255, 0, 255);
  // The key colour fills row 0, column 0 and each row or column divisible by 3. The other pixels
  // have blue 100, so none of them can equal the key by accident.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      SetPixel(src.Canvas()->Handle(), x, y, (x * y) % 3 == 0 ? key : RGB(20 * x, 30 * y, 100));
  auto stripes = [](TBitmap& b) {
    b.SetSize(12, 10);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) SetPixel(b.Canvas()->Handle(), x, y, RGB(x * 20, 200, y * 20));
  };
  TBitmap dst, before;
  stripes(dst);
  // The untouched twin supplies the expected background, because dst is overwritten by the call
  // under test.
  stripes(before);
  const RECT srcR{1, 1, 8, 6};
  // The routine takes a bitmap selected nowhere else: a copy of the source.
  HBITMAP copy = CreateCompatibleBitmap(nullptr, 9, 7);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, copy);
  BitBlt(mem, 0, 0, 9, 7, src.Canvas()->Handle(), 0, 0, SRCCOPY);
  // A bitmap can be selected into only one device context at a time, so it has to leave mem before
  // the routine can select it.
  SelectObject(mem, old);
  DrawTransparentBitmap(dst.Canvas()->Handle(), copy, 3, 2, srcR, static_cast<TColor>(key));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      // Destination (3, 2) corresponds to source (1, 1). Destination (4, 3) therefore reads source
      // (2, 2) and becomes (40, 60, 100), while (5, 3) reads the key at (3, 2) and keeps its
      // stripe.
      const int sx = x - 3 + 1, sy = y - 2 + 1;
      COLORREF want = GetPixel(before.Canvas()->Handle(), x, y);
      if (sx >= 1 && sx < 8 && sy >= 1 && sy < 6 && GetPixel(src.Canvas()->Handle(), sx, sy) != key)
        want = GetPixel(src.Canvas()->Handle(), sx, sy);
      ASSERT_EQ(GetPixel(dst.Canvas()->Handle(), x, y), want) << x << "," << y;
    }
  SelectObject(mem, copy);
  EXPECT_EQ(GetPixel(mem, 0, 0), key);  // the bitmap is unchanged
  EXPECT_EQ(GetPixel(mem, 1, 1), RGB(20, 30, 100));
  // The bitmap is deselected first, since a bitmap still selected into a device context cannot be
  // deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(copy);

  TBitmap blended;
  stripes(blended);
  // Both rectangles are 7 by 5, so nothing is stretched. The key colour has no special meaning
  // here and is blended like any other.
  AlphaCopyRect(blended.Canvas(), RECT{2, 2, 9, 7}, src.Canvas(), srcR, 96, true);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      COLORREF want = GetPixel(before.Canvas()->Handle(), x, y);
      if (x >= 2 && x < 9 && y >= 2 && y < 7) {
        const COLORREF s = GetPixel(src.Canvas()->Handle(), x - 1, y - 1);
        // The weights 96 and 160 add up to 256 and the division truncates. At destination (2, 2),
        // red 20 over 40 gives 8320 / 256 = 32.
        auto mix = [](int sc, int dc) { return static_cast<BYTE>((sc * 96 + dc * 160) / 256); };
        want = RGB(mix(GetRValue(s), GetRValue(want)), mix(GetGValue(s), GetGValue(want)),
                   mix(GetBValue(s), GetBValue(want)));
      }
      ASSERT_EQ(GetPixel(blended.Canvas()->Handle(), x, y), want) << x << "," << y;
    }

  TBitmap tinted;
  stripes(tinted);
  BlendRectColor(tinted.Canvas(), RECT{0, 0, 2, 1}, static_cast<TColor>(RGB(0, 0, 255)), 64);
  // The pixel was (20, 200, 0). Keeping 192/256 of it gives 15 and 150, and the tint adds 255 * 64
  // / 256 = 63. Column 2 below lies on the rectangle's exclusive right edge and is unchanged.
  EXPECT_EQ(GetPixel(tinted.Canvas()->Handle(), 1, 0), RGB(15, 150, 63));
  EXPECT_EQ(GetPixel(tinted.Canvas()->Handle(), 2, 0), RGB(40, 200, 0));
}

// ---------------------------------------------------------------------------------
// Goldens

TEST(HueDrawGolden, FlatBordersOnEverySideSet) {
  const THueBorderSides sets[] = {HueAllBorderSides, {ebsTop}, {ebsLeft, ebsTop}, {}};
  goldens::Canvas cv(15 * 24, 4 * 24, RGB(255, 255, 255));
  // Rows are side sets and columns are border types taken by number, so reordering either the
  // table or the enumeration moves cells in the stored picture. The last row uses the empty set.
  for (int s = 0; s < 4; ++s)
    for (int t = 0; t < 15; ++t) {
      RECT r{t * 24 + 3, s * 24 + 3, t * 24 + 21, s * 24 + 21};
      DrawFlatBorder(cv.dc(), r, static_cast<TColor>(RGB(200, 0, 0)), static_cast<TColor>(RGB(0, 128, 255)), false,
                     false, sets[s], static_cast<THueFlatBorderType>(t));
    }
  EXPECT_TRUE(goldens::Matches(cv.bitmap(), "hue_flat_borders"));
}

TEST(HueDrawGolden, ButtonFramesAndNegative3dRects) {
  const TColor colours[] = {clBtnFace, clBlack, static_cast<TColor>(RGB(60, 140, 90))};
  goldens::Canvas cv(5 * 20, 4 * 20, RGB(255, 255, 255));
  // These loops fill columns 0 to 3 of the top three rows, one row per colour, with k running
  // through the four combinations of the two flags. The calls after them use the fifth column and
  // the bottom row.
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 4; ++k) {
      RECT r{k * 20 + 2, c * 20 + 2, k * 20 + 18, c * 20 + 18};
      DrawButtonFrame(cv.dc(), r, k % 2 == 0, k >= 2, colours[c], false);
    }
  // One-line frame and the sides-only form.
  DrawButtonFrame(cv.dc(), RECT{82, 2, 98, 18}, true, false, colours[2], true);
  DrawButtonFrameSides(cv.dc(), RECT{82, 22, 98, 38}, true, false, clBtnFace, false, {ebsLeft, ebsBottom});
  DrawButtonFrameColors(cv.dc(), RECT{82, 42, 98, 58}, false, true, clNone, false, clYellow, clNavy, clSilver,
                        clMaroon);
  // Negative extents reach left and up from the start point.
  Draw3dRect(cv.dc(), 18, 78, -16, -16, clRed, clBlue);
  // The same size with positive extents, placed in the next cell, for comparison with the one
  // drawn backwards from (18, 78) to (2, 62).
  Draw3dRect(cv.dc(), 22, 62, 16, 16, clRed, clBlue);
  DrawScrollThumbFrame(cv.dc(), RECT{42, 62, 58, 78}, true);
  DrawButtonFrameSys(cv.dc(), RECT{62, 62, 78, 78}, false, true);
  DrawFlatFrame(cv.dc(), RECT{82, 62, 98, 78}, clLime, true);
  EXPECT_TRUE(goldens::Matches(cv.bitmap(), "hue_button_frames"));
}

TEST(HueDrawGolden, TypedTextAndDottedFrame) {
  TBitmap bmp;
  bmp.SetSize(150, 60);
  PatBlt(bmp.Canvas()->Handle(), 0, 0, 150, 60, WHITENESS);
  bmp.Canvas()->Font()->SetColor(clBlack);
  const THueTextDrawType types[] = {tdtNormal, tdtShadowed, tdtRaised};
  for (int i = 0; i < 3; ++i)
    DrawTypedText(bmp.Canvas(), RECT{4, 4 + i * 18, 146, 22 + i * 18}, u"Typed &text", DT_SINGLELINE, types[i]);
  DrawDottedFrame(bmp.Canvas(), RECT{0, 0, 150, 60});
  EXPECT_EQ(bmp.Canvas()->Font()->Color(), clBlack);  // the font colour is restored
  EXPECT_TRUE(goldens::Matches(bmp.Handle(), "hue_typed_text", 8, 40));
}

}  // namespace

namespace {

class TScrolledProbe : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  void CreateParams(TCreateParams& Params) override {
    // The inherited call comes first because it fills in Params; the scroll bar styles are then
    // added to what it set.
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_HSCROLL | WS_VSCROLL;
  }
};

TEST(HueDrawGolden, FlatScrollBars) {
  TForm form(nullptr);
  auto* probe = new TScrolledProbe(&form);
  probe->SetParent(&form);
  probe->SetBounds(0, 0, 120, 90);
  HWND h = probe->Handle();
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  // With a page of 25 in 0 to 99 the last reachable position is 99 - 25 + 1 = 75, so 50 puts the
  // thumb two thirds of the way along.
  si.nMin = 0, si.nMax = 99, si.nPage = 25, si.nPos = 50;
  SetScrollInfo(h, SB_HORZ, &si, FALSE);
  si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;  // kept shown although the page covers the whole range
  si.nMax = 9, si.nPage = 10, si.nPos = 0;
  SetScrollInfo(h, SB_VERT, &si, FALSE);
  // The style is read after both SetScrollInfo calls, since setting a range can show or hide a bar
  // and change these bits.
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  ASSERT_TRUE(style & WS_HSCROLL);
  ASSERT_TRUE(style & WS_VSCROLL);
  goldens::Canvas cv(2 * 124, 94, RGB(255, 255, 255));
  DrawFlatScrollBars(h, cv.dc(), RECT{2, 2, 122, 92}, style | WS_BORDER, 0, 3, 0, true);
  // Tracking the horizontal thumb: no arrow frames, the thumb at the track position.
  si.fMask = SIF_TRACKPOS;
  // 75 is the far end of the horizontal range, clearly apart from the position 50 in the first
  // picture. The mask names just the track position, so the vertical bar's range still held in si
  // is not applied to the horizontal bar.
  si.nTrackPos = 75;
  SetScrollInfo(h, SB_HORZ, &si, FALSE);
  DrawFlatScrollBars(h, cv.dc(), RECT{126, 2, 246, 92}, style, WS_EX_CLIENTEDGE, 3, 1, false);
  EXPECT_TRUE(goldens::Matches(cv.bitmap(), "hue_flat_scroll_bars"));
}

}  // namespace
