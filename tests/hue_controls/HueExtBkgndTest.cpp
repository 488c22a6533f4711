#include "hue/controls/HueExtBkgnd.h"

#include <gtest/gtest.h>

#include "tests/platform/gui/Golden.h"

namespace {

constexpr COLORREF kBlank = RGB(255, 255, 255);
const TColor kFill = static_cast<TColor>(RGB(200, 220, 90));

// A 12 x 9 picture whose every pixel differs from its neighbours.
void MakePicture(TBitmap& b, int w = 12, int h = 9) {
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(b.Canvas()->Handle(), x, y, RGB(x * 20, y * 25, (x + y) % 2 ? 255 : 40));
}

const THueBkGndType kPictureTypes[] = {bgtTileBitmap, bgtStretchBitmap, bgtCenterBitmap, bgtTopLeftBitmap};
const char* const kPictureNames[] = {"tile", "stretch", "centre", "top-left"};

TEST(HueExtBkgnd, SameControlAreaGivesSamePixelsWhateverTheOrigin) {
  TBitmap pic;
  MakePicture(pic);
  const RECT client{0, 0, 60, 44};
  const RECT area{10, 8, 50, 40};
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(kPictureNames[t]);
    goldens::Canvas direct(60, 44, kBlank), shifted(100, 80, kBlank);
    DrawBackground(direct.dc(), area, kPictureTypes[t], &pic, kFill, POINT{0, 0}, client);
    const POINT origin{-20, -15};
    RECT r = area;
    OffsetRect(&r, -origin.x, -origin.y);
    DrawBackground(shifted.dc(), r, kPictureTypes[t], &pic, kFill, origin, client);
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        ASSERT_EQ(GetPixel(shifted.dc(), x + 20, y + 15), GetPixel(direct.dc(), x, y)) << x << "," << y;
    EXPECT_EQ(GetPixel(direct.dc(), 9, 8), kBlank);  // nothing outside R
  }
  // A tile shows the picture's pixel at the control position modulo its size.
  goldens::Canvas tiles(60, 44, kBlank);
  DrawBackground(tiles.dc(), area, bgtTileBitmap, &pic, kFill, POINT{0, 0}, client);
  EXPECT_EQ(GetPixel(tiles.dc(), 27, 20), GetPixel(pic.Canvas()->Handle(), 27 % 12, 20 % 9));
}

TEST(HueExtBkgnd, AreaFormMatchesTheRectangleForm) {
  TBitmap pic;
  MakePicture(pic);
  const RECT client{0, 0, 60, 44}, moved{7, 5, 67, 49};
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(kPictureNames[t]);
    goldens::Canvas a(60, 44, kBlank), b(60, 44, kBlank);
    DrawBackground(a.dc(), client, kPictureTypes[t], &pic, kFill, POINT{0, 0}, client);
    DrawBackgroundEx(b.dc(), moved, moved, kPictureTypes[t], &pic, kFill);
    for (int y = 0; y < 44; ++y)
      for (int x = 0; x < 60; ++x) ASSERT_EQ(GetPixel(b.dc(), x, y), GetPixel(a.dc(), x, y)) << x << "," << y;
  }
}

TEST(HueExtBkgnd, EdgeCases) {
  TBitmap big, empty;
  MakePicture(big, 30, 20);
  const RECT client{0, 0, 10, 8};
  // A centred picture larger than the client shows its top-left part of the client's size.
  goldens::Canvas c(10, 8, kBlank);
  DrawBackground(c.dc(), client, bgtCenterBitmap, &big, kFill, POINT{0, 0}, client);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(GetPixel(c.dc(), x, y), GetPixel(big.Canvas()->Handle(), x, y));
  // An empty picture: only the colour, in both routines.
  for (THueBkGndType t : kPictureTypes) {
    goldens::Canvas e(10, 8, kBlank), f(10, 8, kBlank);
    DrawBackground(e.dc(), client, t, &empty, kFill, POINT{0, 0}, client);
    DrawBackgroundEx(f.dc(), client, client, t, nullptr, kFill);
    EXPECT_EQ(GetPixel(e.dc(), 9, 7), static_cast<COLORREF>(kFill));
    EXPECT_EQ(GetPixel(f.dc(), 0, 0), static_cast<COLORREF>(kFill));
  }
  // Gradient types: nothing in the area form, only the outside fill in the other.
  goldens::Canvas g(20, 8, kBlank), h(20, 8, kBlank);
  DrawBackgroundEx(g.dc(), client, client, bgtHorzGradient, &big, kFill);
  EXPECT_EQ(GetPixel(g.dc(), 3, 3), kBlank);
  DrawBackground(h.dc(), client, bgtVertGradient, &big, kFill, POINT{0, 0}, client);
  EXPECT_EQ(GetPixel(h.dc(), 3, 3), kBlank);
  DrawBackground(h.dc(), RECT{5, 0, 15, 8}, bgtVertGradient, &big, kFill, POINT{0, 0}, client);  // reaches outside
  EXPECT_EQ(GetPixel(h.dc(), 12, 3), static_cast<COLORREF>(kFill));
  // A colour fill paints R and nothing else.
  goldens::Canvas k(20, 8, kBlank);
  DrawBackground(k.dc(), RECT{2, 2, 4, 4}, bgtColorFill, &big, kFill, POINT{0, 0}, client);
  EXPECT_EQ(GetPixel(k.dc(), 3, 3), static_cast<COLORREF>(kFill));
  EXPECT_EQ(GetPixel(k.dc(), 4, 4), kBlank);
}

TEST(HueExtBkgndGolden, FourPictureBackgrounds) {
  TBitmap pic;
  MakePicture(pic);
  goldens::Canvas cv(4 * 64, 48, kBlank);
  for (int t = 0; t < 4; ++t) {
    // Each control is 60 x 44 at (64t + 2, 2) of the canvas.
    const RECT client{0, 0, 60, 44};
    const POINT origin{-(64 * t + 2), -2};
    RECT r = client;
    OffsetRect(&r, -origin.x, -origin.y);
    DrawBackground(cv.dc(), r, kPictureTypes[t], &pic, kFill, origin, client);
  }
  EXPECT_TRUE(goldens::Matches(cv.bitmap(), "hue_backgrounds"));
}

}  // namespace
