// Pixel-exact rules of the drawing layer: arithmetic, raster operations, colour
// conversions between monochrome and colour bitmaps, regions and clipping.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/WinUser.h"
#include "tests/platform/gui/Golden.h"

namespace {

using goldens::Canvas;

TEST(MulDiv, WindowsRounding) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 3, 2, 15},
      {1, 1, 2, 1},
      {3, 1, 2, 2},
      {-1, 1, 2, -1},
      {-3, 1, 2, -2},
      {1, -1, 2, -1},
      {2, 3, -4, -2},
      {-2, -3, -4, -2},
      {5, 0, 7, 0},
      {7, 3, 0, -1},
      {0, 0, 0, -1},
      {100, 96, 72, 133},
      {-8, 96, 72, -11},
      {255, 50, 100, 128},
      {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
      {0x7FFFFFFF, 2, 1, -1},
      {-0x7FFFFFFF - 1, 1, 1, -0x7FFFFFFF - 1},
      {-0x7FFFFFFF - 1, -1, 1, -1},
      {65536, 65536, 65536, 65536},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

// A 1×1 destination and source pixel through every raster operation the program uses.
TEST(RasterOps, PixelByPixel) {
  const COLORREF D = RGB(0xF0, 0x0F, 0x55), S = RGB(0x3C, 0xA5, 0xFF), P = RGB(0x81, 0x7E, 0x18);
  auto rgb = [](COLORREF c) { return c & 0xFFFFFF; };
  struct Case {
    DWORD rop;
    COLORREF expected;
  } cases[] = {
      {SRCCOPY, S},
      {SRCAND, S & D},
      {SRCPAINT, S | D},
      {SRCINVERT, S ^ D},
      {PATCOPY, P},
      {PATINVERT, P ^ D},
      {DSTINVERT, rgb(~D)},
      {BLACKNESS, 0},
      {WHITENESS, 0xFFFFFF},
      {NOTSRCCOPY, rgb(~S)},
      {MERGECOPY, P & S},
      {0x00E20746, rgb((S & P) | (~S & D))},  // D := P where S is set, else D
      {0x00B8074A, rgb((S & D) | (~S & P))},  // P where S is clear, D where set
  };
  Canvas src(1, 1, S);
  for (const auto& c : cases) {
    Canvas dst(1, 1, D);
    HBRUSH brush = CreateSolidBrush(P);
    HGDIOBJ old = SelectObject(dst.dc(), brush);
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, c.rop));
    EXPECT_EQ(GetPixel(dst.dc(), 0, 0), c.expected) << std::hex << "rop " << c.rop;
    SelectObject(dst.dc(), old);
    DeleteObject(brush);
  }
}

TEST(RasterOps, MonochromeToColourUsesTextAndBackground) {
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP mbm = CreateBitmap(2, 1, 1, 1, nullptr);
  HGDIOBJ oldM = SelectObject(mono, mbm);
  SetPixel(mono, 0, 0, RGB(0, 0, 0));
  SetPixel(mono, 1, 0, RGB(255, 255, 255));
  // Drawing on a monochrome bitmap snaps colours to black or white.
  EXPECT_EQ(SetPixel(mono, 1, 0, RGB(200, 200, 200)), RGB(255, 255, 255));
  Canvas dst(2, 1, RGB(9, 9, 9));
  SetTextColor(dst.dc(), RGB(10, 20, 30));
  SetBkColor(dst.dc(), RGB(200, 100, 50));
  BitBlt(dst.dc(), 0, 0, 2, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(10, 20, 30));  // 0 bits: text colour
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(200, 100, 50));  // 1 bits: background colour
  SelectObject(mono, oldM);
  DeleteObject(mbm);
  DeleteDC(mono);
}

TEST(RasterOps, ColourToMonochromeMatchesSourceBackground) {
  Canvas src(3, 1, RGB(1, 2, 3));
  SetPixel(src.dc(), 1, 0, RGB(255, 0, 255));
  SetPixel(src.dc(), 2, 0, RGB(255, 255, 255));
  SetBkColor(src.dc(), RGB(255, 0, 255));
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP mbm = CreateBitmap(3, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, mbm);
  BitBlt(mono, 0, 0, 3, 1, src.dc(), 0, 0, SRCCOPY);
  // Pixels of the source's background colour become 1 (white), all others 0.
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 2, 0), RGB(0, 0, 0));
  SelectObject(mono, old);
  DeleteObject(mbm);
  DeleteDC(mono);
}

TEST(RasterOps, MaskedTransparencyIdiom) {
  // The classic transparent copy: mask from the colour key, then SRCAND / SRCPAINT.
  Canvas image(2, 1, RGB(255, 0, 255));
  SetPixel(image.dc(), 1, 0, RGB(0, 128, 0));
  HDC maskDC = CreateCompatibleDC(nullptr);
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(maskDC, mask);
  SetBkColor(image.dc(), RGB(255, 0, 255));
  BitBlt(maskDC, 0, 0, 2, 1, image.dc(), 0, 0, SRCCOPY);
  Canvas dst(2, 1, RGB(10, 20, 30));
  SetTextColor(dst.dc(), RGB(0, 0, 0));
  SetBkColor(dst.dc(), RGB(255, 255, 255));
  BitBlt(dst.dc(), 0, 0, 2, 1, maskDC, 0, 0, SRCAND);
  // Key pixels of the image become black so they do not disturb the OR.
  SetBkColor(image.dc(), RGB(0, 0, 0));
  SetTextColor(image.dc(), RGB(255, 255, 255));
  BitBlt(image.dc(), 0, 0, 2, 1, maskDC, 0, 0, SRCAND);
  BitBlt(dst.dc(), 0, 0, 2, 1, image.dc(), 0, 0, SRCPAINT);
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(0, 128, 0));
  SelectObject(maskDC, oldMask);
  DeleteObject(mask);
  DeleteDC(maskDC);
}

TEST(RasterOps, PatternBrushFollowsBrushOrigin) {
  // 2×2 checker: 0 bits draw in the text colour, 1 bits in the background colour.
  const BYTE rows[4] = {0x40, 0, 0x80, 0};  // word-aligned rows: "01", "10"
  HBITMAP pat = CreateBitmap(2, 2, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(pat);
  Canvas c(4, 1, RGB(0, 0, 0));
  SetTextColor(c.dc(), RGB(255, 0, 0));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(c.dc(), brush);
  PatBlt(c.dc(), 0, 0, 4, 1, PATCOPY);
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 1, 0), RGB(0, 0, 255));
  SetBrushOrgEx(c.dc(), 1, 0, nullptr);
  PatBlt(c.dc(), 0, 0, 4, 1, PATCOPY);
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(c.dc(), 1, 0), RGB(255, 0, 0));
  SelectObject(c.dc(), old);
  DeleteObject(brush);
  DeleteObject(pat);
}

TEST(RasterOps, StretchAndMirror) {
  Canvas src(2, 1, RGB(255, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(0, 0, 255));
  Canvas dst(4, 1, RGB(0, 0, 0));
  StretchBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dst.dc(), 2, 0), RGB(0, 0, 255));
  StretchBlt(dst.dc(), 3, 0, -4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dst.dc(), 3, 0), RGB(255, 0, 0));
}

TEST(RasterOps, OverlappingBlitWithinOneBitmap) {
  Canvas c(4, 1, RGB(0, 0, 0));
  for (int x = 0; x < 4; ++x) SetPixel(c.dc(), x, 0, RGB(x * 10, 0, 0));
  BitBlt(c.dc(), 1, 0, 3, 1, c.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(c.dc(), 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 2, 0), RGB(10, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 3, 0), RGB(20, 0, 0));
}

TEST(Regions, Combinations) {
  struct Case {
    int mode;
    int type;
    RECT box;
    POINT in, out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {2, 2}, {7, 7}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 2}, {7, 7}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {9, 9}, {10, 10}},
  };
  for (const auto& c : cases) {
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.type) << c.mode;
    RECT box;
    GetRgnBox(d, &box);
    EXPECT_TRUE(EqualRect(&box, &c.box)) << c.mode;
    EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y)) << c.mode;
    DeleteObject(a), DeleteObject(b), DeleteObject(d);
  }
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(0, 0, 4, 4), d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, a, b, RGN_DIFF), NULLREGION);
  EXPECT_EQ(OffsetRgn(a, 3, -2), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(a, 6, 1));
  EXPECT_FALSE(PtInRegion(a, 0, 3));
  EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_AND), ERROR);
  DeleteObject(a), DeleteObject(b), DeleteObject(d);
}

TEST(Regions, PolygonFillModes) {
  // A pentagram: the centre is outside with ALTERNATE and inside with WINDING.
  POINT star[5] = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
  HRGN alt = CreatePolygonRgn(star, 5, ALTERNATE), wind = CreatePolygonRgn(star, 5, WINDING);
  EXPECT_FALSE(PtInRegion(alt, 50, 50));
  EXPECT_TRUE(PtInRegion(wind, 50, 50));
  EXPECT_TRUE(PtInRegion(alt, 50, 10));
  DeleteObject(alt), DeleteObject(wind);
}

TEST(Clipping, RegionsAndRectanglesLimitDrawing) {
  Canvas c(10, 10, RGB(0, 0, 0));
  HRGN r = CreateRectRgn(2, 2, 8, 8);
  EXPECT_EQ(SelectClipRgn(c.dc(), r), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(c.dc(), 4, 4, 6, 6), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  RECT expected{2, 2, 8, 8};
  EXPECT_TRUE(EqualRect(&box, &expected));
  RECT all{0, 0, 10, 10};
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetPixel(c.dc(), 3, 3), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(c.dc(), 4, 4), CLR_INVALID);  // outside the clip: not visible
  EXPECT_FALSE(PtVisible(c.dc(), 1, 1));
  SelectClipRgn(c.dc(), nullptr);
  EXPECT_EQ(GetPixel(c.dc(), 4, 4), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 1, 1), RGB(0, 0, 0));
  // Clip rectangles are given in logical units; the region itself in device units.
  SetWindowOrgEx(c.dc(), 5, 0, nullptr);
  IntersectClipRect(c.dc(), 5, 0, 7, 10);
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  RECT logical{5, 0, 7, 10};
  EXPECT_TRUE(EqualRect(&box, &logical));
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 1);
  GetRgnBox(got, &box);
  RECT device{0, 0, 2, 10};
  EXPECT_TRUE(EqualRect(&box, &device));
  DeleteObject(got);
  DeleteObject(r);
}

TEST(DeviceContext, SaveRestoreAndOrigins) {
  Canvas c(8, 8, RGB(0, 0, 0));
  SetTextColor(c.dc(), RGB(1, 2, 3));
  int level = SaveDC(c.dc());
  EXPECT_EQ(level, 1);
  SetTextColor(c.dc(), RGB(4, 5, 6));
  SetViewportOrgEx(c.dc(), 2, 3, nullptr);
  SaveDC(c.dc());
  SetBkMode(c.dc(), TRANSPARENT);
  EXPECT_TRUE(RestoreDC(c.dc(), -1));
  EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);
  SetPixel(c.dc(), 0, 0, RGB(255, 255, 255));
  POINT vp;
  GetViewportOrgEx(c.dc(), &vp);
  EXPECT_EQ(vp.x, 2);
  EXPECT_TRUE(RestoreDC(c.dc(), level));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(c.dc(), 2, 3), RGB(255, 255, 255));  // drawn through the viewport origin
  EXPECT_FALSE(RestoreDC(c.dc(), 1));  // nothing saved any more
}

TEST(DeviceContext, ObjectsAndDeferredDeletion) {
  Canvas c(4, 4, RGB(0, 0, 0));
  HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(c.dc(), b);
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_BRUSH), b);
  EXPECT_EQ(GetObjectType(b), OBJ_BRUSH);
  // Deleting a selected brush is deferred: drawing with it still works.
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(GetObjectType(b), 0u);
  PatBlt(c.dc(), 0, 0, 1, 1, PATCOPY);
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), RGB(0, 255, 0));
  SelectObject(c.dc(), old);
  EXPECT_FALSE(DeleteObject(b));
  // Stock objects survive deletion.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
  // A bitmap goes into one DC at a time.
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, c.bitmap()), nullptr);
  DeleteDC(other);
  // A bitmap compatible with a fresh memory DC is monochrome.
  HDC fresh = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(fresh, 4, 4);
  BITMAP bm;
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(mono);
  DeleteDC(fresh);
}

TEST(Primitives, PixelRulesOfLinesAndRectangles) {
  Canvas c(10, 10, RGB(255, 255, 255));
  MoveToEx(c.dc(), 1, 1, nullptr);
  LineTo(c.dc(), 5, 1);
  EXPECT_EQ(GetPixel(c.dc(), 4, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 5, 1), RGB(255, 255, 255));  // the end point is not drawn
  POINT pos;
  GetCurrentPositionEx(c.dc(), &pos);
  EXPECT_EQ(pos.x, 5);
  // Rectangle: outline in the pen inside (l, t, r, b) with r and b excluded.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldB = SelectObject(c.dc(), red);
  Rectangle(c.dc(), 2, 3, 6, 8);
  EXPECT_EQ(GetPixel(c.dc(), 2, 3), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 5, 7), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 3, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 6, 8), RGB(255, 255, 255));
  // Without a pen the fill stops one pixel short on the right and bottom.
  HGDIOBJ oldP = SelectObject(c.dc(), GetStockObject(NULL_PEN));
  Rectangle(c.dc(), 7, 0, 10, 3);
  EXPECT_EQ(GetPixel(c.dc(), 8, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc(), 9, 1), RGB(255, 255, 255));
  SelectObject(c.dc(), oldP);
  // An XOR pen applied twice restores the pixels.
  SetROP2(c.dc(), R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 255));
  SelectObject(c.dc(), pen);
  MoveToEx(c.dc(), 0, 9, nullptr);
  LineTo(c.dc(), 9, 9);
  EXPECT_EQ(GetPixel(c.dc(), 3, 9), RGB(255, 0, 0));
  MoveToEx(c.dc(), 0, 9, nullptr);
  LineTo(c.dc(), 9, 9);
  EXPECT_EQ(GetPixel(c.dc(), 3, 9), RGB(255, 255, 255));
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  SelectObject(c.dc(), oldB);
  DeleteObject(red);
}

TEST(Primitives, FocusRectangleIsItsOwnInverse) {
  Canvas c(12, 10, RGB(212, 208, 200));
  RECT r{1, 1, 11, 9};
  DrawFocusRect(c.dc(), &r);
  EXPECT_NE(GetPixel(c.dc(), 1, 1), RGB(212, 208, 200));  // (1 + 1) even: inverted
  EXPECT_EQ(GetPixel(c.dc(), 2, 1), RGB(212, 208, 200));
  EXPECT_EQ(GetPixel(c.dc(), 5, 5), RGB(212, 208, 200));  // inside untouched
  DrawFocusRect(c.dc(), &r);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(GetPixel(c.dc(), x, y), RGB(212, 208, 200)) << x << "," << y;
}

TEST(Bitmaps, DibSectionRowsFollowTheHeightSign) {
  for (int sign : {1, -1}) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = 2;
    bmi.bmiHeader.biHeight = 3 * sign;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib && bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 1, 0, RGB(0x11, 0x22, 0x33));  // top row
    auto* px = static_cast<uint32_t*>(bits);
    int topRow = sign > 0 ? 2 : 0;  // bottom-up DIBs keep the top row last
    EXPECT_EQ(px[topRow * 2 + 1] & 0xFFFFFF, 0x112233u) << sign;
    // Writing the bits directly is seen by the next drawing call.
    px[(sign > 0 ? 0 : 2) * 2] = 0x00ABCDEF;
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(0xAB, 0xCD, 0xEF)) << sign;
    // Text and shapes also land the right way up.
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    RECT top{0, 0, 2, 1};
    FillRect(dc, &top, b);
    EXPECT_EQ(px[topRow * 2] & 0xFFFFFF, 0xFF0000u) << sign;
    DeleteObject(b);
    DIBSECTION ds;
    EXPECT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biHeight, 3 * sign);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
  }
}

TEST(Bitmaps, DibBitsRoundTripThroughDepths) {
  Canvas c(3, 2, RGB(0, 0, 0));
  SetPixel(c.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(c.dc(), 2, 1, RGB(0, 0, 255));
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = 3;
  bmi.bmiHeader.biHeight = 2;  // bottom-up
  bmi.bmiHeader.biBitCount = 24;
  std::vector<uint8_t> bits(12 * 2);  // rows of 9 bytes padded to 12
  EXPECT_EQ(GetDIBits(c.dc(), c.bitmap(), 0, 2, bits.data(), &bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(bits[12 + 2], 255);  // top row is stored second: red of pixel (0,0)
  EXPECT_EQ(bits[2 * 3], 255);  // bottom row first: blue of pixel (2,1)
  Canvas d(3, 2, RGB(9, 9, 9));
  EXPECT_EQ(SetDIBits(d.dc(), d.bitmap(), 0, 2, bits.data(), &bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(GetPixel(d.dc(), 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(d.dc(), 2, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(d.dc(), 1, 1), RGB(0, 0, 0));
  // A corrupt header is refused, not read.
  bmi.bmiHeader.biBitCount = 13;
  EXPECT_EQ(SetDIBits(d.dc(), d.bitmap(), 0, 2, bits.data(), &bmi, DIB_RGB_COLORS), 0);
}

TEST(Colours, SystemPaletteAndEdges) {
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0xD4, 0xD0, 0xC8));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0x0A, 0x24, 0x6A));
  EXPECT_EQ(GetSysColor(99), 0u);
  // FillRect accepts a system colour index + 1 for a brush.
  Canvas c(2, 2, RGB(0, 0, 0));
  RECT r{0, 0, 2, 2};
  FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_INFOBK + 1)));
  EXPECT_EQ(GetPixel(c.dc(), 1, 1), RGB(0xFF, 0xFF, 0xE1));
  // A sunken edge: shadow then dark shadow on the top-left, highlight and light on the bottom-right.
  Canvas e(6, 6, RGB(0, 255, 0));
  RECT er{0, 0, 6, 6};
  DrawEdge(e.dc(), &er, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  EXPECT_EQ(GetPixel(e.dc(), 0, 2), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(e.dc(), 1, 2), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(GetPixel(e.dc(), 5, 2), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(GetPixel(e.dc(), 4, 2), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(GetPixel(e.dc(), 2, 2), RGB(0, 255, 0));
  RECT inner{2, 2, 4, 4};
  EXPECT_TRUE(EqualRect(&er, &inner));
}

}  // namespace
