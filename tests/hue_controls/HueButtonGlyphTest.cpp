/*
 * Checks how a button glyph cuts a bitmap into state images, where those images are stored, and
 * how picture and caption are placed on a button face. SetGlyph takes a strip of equal cells;
 * CreateButtonGlyph prepares the image for a state number and returns its index in a list, which
 * ImagePixels reads back. Lists are shared through a global cache that disappears with the glyphs,
 * so the cache tests keep their glyphs in a block and look at GlyphCache() after it. Layout tests
 * take their pictures from an image list instead. Two further tests cover the canvas, accelerator
 * and bit-set helpers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HuePopBtn.h"
#include "platform/gui/Forms.h"
#include "tests/platform/gui/Golden.h"

namespace hue_button_glyph_test {

// A glyph bitmap of Width x Height filled with Fill.
std::unique_ptr<TBitmap> MakeBitmap(int Width, int Height, TColor Fill) {
  // The caller owns the result. Its canvas brush stays at Fill, so a test that paints more into
  // the bitmap has to set another colour first.
  auto b = std::make_unique<TBitmap>();
  b->SetSize(Width, Height);
  b->Canvas()->Brush()->SetColor(Fill);
  b->Canvas()->FillRect(RECT{0, 0, Width, Height});
  return b;
}

// Returns the pixels row by row, so (x, y) is at y * width + x. The top byte is masked off to make
// the values comparable with RGB().
std::vector<COLORREF> ImagePixels(THueGlyphList* List, int Index) {
  TBitmap image;
  EXPECT_TRUE(List->GetImages(Index, &image, nullptr));
  std::vector<COLORREF> pixels;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) pixels.push_back(image.Canvas()->Pixel(x, y) & 0xFFFFFF);
  return pixels;
}

// The preset goes in before the bitmap, which makes a kept value distinguishable from a derived
// one.
struct NumGlyphsCase {
  const char* name;
  int width, height, preset, expected;
};

// The count is width divided by height when that is whole: 64 / 16 = 4 and 32 / 16 = 2. A quotient
// of 5 is too large and gives 1, not the preset 3; 40 / 16 is not whole, so the preset 2 stays.
TEST(HueButtonGlyph, NumGlyphsFollowsTheBitmapShape) {
  const NumGlyphsCase cases[] = {
      {"four cells", 64, 16, 1, 4},
      {"quotient five gives one", 80, 16, 3, 1},
      {"not a whole multiple keeps the value", 40, 16, 2, 2},
      {"two cells", 32, 16, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THueButtonGlyph glyph;
    // This has to come before SetGlyph, since a count set afterwards overrides the derived one, as
    // the end of this test shows.
    glyph.SetNumGlyphs(c.preset);
    auto b = MakeBitmap(c.width, c.height, clRed);
    glyph.SetGlyph(b.get());
    EXPECT_EQ(glyph.NumGlyphs(), c.expected);
  }
  // An explicit value wins over the derived one.
  THueButtonGlyph glyph;
  auto b = MakeBitmap(64, 16, clRed);
  glyph.SetGlyph(b.get());
  glyph.SetNumGlyphs(2);
  EXPECT_EQ(glyph.NumGlyphs(), 2);
  glyph.SetNumGlyphs(0);  // ignored
  EXPECT_EQ(glyph.NumGlyphs(), 2);
}

TEST(HueButtonGlyph, SameSizeImagesShareOneListAndSlotsAreReused) {
  auto b = MakeBitmap(16, 16, clRed);
  auto c = MakeBitmap(24, 24, clBlue);
  {
    THueButtonGlyph one, two, other;
    one.SetGlyph(b.get());
    two.SetGlyph(b.get());
    other.SetGlyph(c.get());
    const int i1 = one.CreateButtonGlyph(0);
    const int i2 = two.CreateButtonGlyph(0);
    other.CreateButtonGlyph(0);
    ASSERT_NE(one.GlyphList(), nullptr);
    EXPECT_EQ(one.GlyphList(), two.GlyphList());
    EXPECT_NE(one.GlyphList(), other.GlyphList());
    // Sharing goes by image size, not by picture: both glyphs use the same bitmap and the same
    // list, yet each has a slot of its own.
    EXPECT_NE(i1, i2);
    EXPECT_EQ(GlyphCache()->ListCount(), 2);
    // This raw pointer stays usable after one.Invalidate() because two still holds an image in the
    // list.
    THueGlyphList* shared = one.GlyphList();
    EXPECT_EQ(shared->GlyphCount(), 2);
    // Freed slots stay in the list and are handed out again.
    const int slots = shared->Count();
    // Count() includes free slots while GlyphCount() counts those in use, so here only the second
    // drops, from 2 to 1. The next request gets index i1 back and the list does not grow.
    one.Invalidate();
    EXPECT_EQ(shared->GlyphCount(), 1);
    EXPECT_FALSE(shared->Used(i1));
    EXPECT_EQ(one.CreateButtonGlyph(0), i1);
    EXPECT_EQ(shared->Count(), slots);
    // The list of the odd size goes once its last image does.
    other.Invalidate();
    // The 24 x 24 list held a single image and goes with it; the 16 x 16 list is still in use by
    // one and two.
    EXPECT_EQ(GlyphCache()->ListCount(), 1);
  }
  EXPECT_EQ(GlyphCache(), nullptr);
}

TEST(HueButtonGlyph, AHundredButtonsLeaveNoListOrCacheBehind) {
  auto b = MakeBitmap(32, 16, clGreen);
  {
    std::vector<std::unique_ptr<THueButtonGlyph>> glyphs;
    for (int i = 0; i < 100; ++i) {
      glyphs.push_back(std::make_unique<THueButtonGlyph>());
      glyphs.back()->SetGlyph(b.get());
      // States 0 to 4 are requested, but with two cells state 2 returns the index of state 0. Five
      // calls therefore make four images, and 100 glyphs make 400.
      for (int s = 0; s < 5; ++s) glyphs.back()->CreateButtonGlyph(s);
    }
    ASSERT_NE(GlyphCache(), nullptr);
    EXPECT_EQ(GlyphCache()->ListCount(), 1);
    EXPECT_EQ(glyphs[0]->GlyphList()->GlyphCount(), 400);  // up, disabled, latched, arrow down (down is up)
  }
  EXPECT_EQ(GlyphCache(), nullptr);
}

TEST(HueButtonGlyph, TwoImageGlyphDrawsTheUpImageWhenDownOrLatched) {
  auto b = MakeBitmap(32, 16, clRed);
  b->Canvas()->Brush()->SetColor(clBlue);
  // The second cell gets another colour, so an image taken from the wrong cell cannot pass for the
  // up image.
  b->Canvas()->FillRect(RECT{16, 0, 32, 16});
  // The bottom-left pixel of a cell names its transparent colour. Without this olive pixel the red
  // fill itself would be the key and the image would have nothing left to compare.
  b->Canvas()->SetPixel(0, 15, clOlive);  // the key of the up cell
  THueButtonGlyph glyph;
  glyph.SetGlyph(b.get());
  ASSERT_EQ(glyph.NumGlyphs(), 2);
  const int up = glyph.CreateButtonGlyph(0);
  EXPECT_EQ(glyph.CreateButtonGlyph(2), up);
  const int latched = glyph.CreateButtonGlyph(3);
  // The latched state has an image of its own, so the pixels are compared and not the indexes.
  EXPECT_EQ(ImagePixels(glyph.GlyphList(), latched), ImagePixels(glyph.GlyphList(), up));
  const auto upPixels = ImagePixels(glyph.GlyphList(), up);
  EXPECT_EQ(upPixels[0], static_cast<COLORREF>(RGB(255, 0, 0)));
  // Four cells: down is a picture of its own.
  auto four = MakeBitmap(64, 16, clRed);
  four->Canvas()->Brush()->SetColor(clLime);
  // Cells are 16 pixels wide, so the down cell, the third, starts at 2 * 16 = 32.
  four->Canvas()->FillRect(RECT{32, 0, 48, 16});
  four->Canvas()->SetPixel(32, 15, clOlive);  // the down cell's key
  THueButtonGlyph glyph4;
  glyph4.SetGlyph(four.get());
  const int down = glyph4.CreateButtonGlyph(2);
  EXPECT_NE(down, glyph4.CreateButtonGlyph(0));
  EXPECT_EQ(ImagePixels(glyph4.GlyphList(), down)[0], static_cast<COLORREF>(RGB(0, 255, 0)));
}

// A picture source of the given image size for the layout table.
struct LayoutCase {
  const char* name;
  int imageSize;  // square; 0 for no picture
  std::u16string caption;
  TButtonLayout layout;
  // A margin or spacing of -1 asks the layout to work the value out from the free space.
  int margin, spacing, faceWidth, faceHeight;
  int arrowWidth;
};

TEST(HueButtonGlyph, CalcButtonLayoutPlacesPictureAndCaption) {
  TBitmap canvasOwner;
  canvasOwner.SetSize(10, 10);
  TCanvas* canvas = canvasOwner.Canvas();
  // The caption's measured size, as the layout measures it.
  auto measure = [&](const std::u16string& text) {
    // DT_CALCRECT makes the call adjust r to the text without painting, so the small canvas above
    // is large enough.
    RECT r{0, 0, 1000, 0};
    // The drawing call takes a writable buffer, hence the copy.
    std::u16string t = text;
    DrawTextWide(canvas->Handle(), reinterpret_cast<WCHAR*>(t.data()), static_cast<int>(t.size()), r,
                 DT_CALCRECT | DT_SINGLELINE);
    return SIZE{r.right - r.left, r.bottom - r.top};
  };
  const std::u16string caption = u"Save";
  const SIZE text = measure(caption);
  // The face that leaves 19 pixels beside a 16-pixel picture: Margin = Spacing = 6.
  const int face = 16 + text.cx + 19;
  const LayoutCase cases[] = {
      {"left both auto", 16, caption, blGlyphLeft, -1, -1, face, 25, 0},
      {"right both auto", 16, caption, blGlyphRight, -1, -1, face, 25, 0},
      {"left margin auto", 16, caption, blGlyphLeft, -1, 4, 75, 25, 0},
      {"right spacing auto", 16, caption, blGlyphRight, 3, -1, 75, 25, 0},
      {"top both auto", 16, caption, blGlyphTop, -1, -1, 75, 60, 0},
      {"bottom margin auto", 16, caption, blGlyphBottom, -1, 4, 75, 60, 0},
      {"empty caption centres the picture", 16, u"", blGlyphLeft, -1, 4, 75, 25, 0},
      {"no picture centres the caption", 0, caption, blGlyphLeft, -1, 4, 75, 25, 0},
      {"arrow strip taken off", 16, caption, blGlyphLeft, -1, 4, 75, 25, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An image list needs a real size even in the case without a picture; there the index of -1
    // below is what leaves the picture out.
    TImageList images(c.imageSize ? c.imageSize : 16, c.imageSize ? c.imageSize : 16);
    auto picture = MakeBitmap(images.Width(), images.Height(), clRed);
    images.Add(picture.get(), nullptr);
    THueButtonGlyph glyph;
    glyph.UseImageList = true;
    glyph.SetImages(&images);
    glyph.SetImageIndex(c.imageSize ? 0 : -1);
    // The face starts at (2, 3) and the offset is (1, 1), so positions count from (3, 4).
    // Different values on the two axes expose a swapped or forgotten one.
    const RECT client{2, 3, 2 + c.faceWidth, 3 + c.faceHeight};
    POINT glyphPos{};
    RECT textBounds{};
    glyph.CalcButtonLayout(canvas, client, POINT{1, 1}, c.caption, c.layout, c.margin, c.spacing, glyphPos, textBounds,
                           true, true, false, c.arrowWidth, false, nullptr, 0, 0, false, nullptr);
    // The arrow strip is taken off the width before anything is placed: 75 - 13 leaves 62 pixels
    // for picture and caption.
    const int cw = c.faceWidth - c.arrowWidth, ch = c.faceHeight;
    const int gw = c.imageSize, tw = c.caption.empty() ? 0 : text.cx, th = c.caption.empty() ? 0 : text.cy;
    const bool horizontal = c.layout == blGlyphLeft || c.layout == blGlyphRight;
    const int total = horizontal ? cw : ch;
    const int textExtent = horizontal ? tw : th;
    // With picture or caption absent there is nothing to space, so this must be settled before the
    // automatic values. The empty caption then gives a margin of (75 - 16) / 2 = 29 and a picture
    // at x = 3 + 29 = 32.
    int spacing = (gw == 0 || tw == 0) ? 0 : c.spacing;
    int margin = c.margin;
    // Two automatic values share the free space in thirds: margin, gap and far side. With 19
    // pixels the integer division gives 6 and 6, and the far side keeps 7.
    if (margin == -1 && spacing == -1) margin = spacing = (total - gw - textExtent) / 3;
    else if (margin == -1) margin = (total - gw - spacing - textExtent) / 2;
    else if (spacing == -1) spacing = (total - margin - gw - textExtent) / 2;
    int g, t;
    // For left and top the picture comes first and the caption follows. Otherwise the margin
    // counts from the far end: with margin 3 on a 75-pixel face the picture starts at 75 - 3 - 16
    // = 56.
    if (c.layout == blGlyphLeft || c.layout == blGlyphTop) {
      g = margin;
      t = g + gw + spacing;
    } else {
      g = total - margin - gw;
      t = g - spacing - textExtent;
    }
    // Across the layout direction both parts are centred separately; a 16-pixel picture on a
    // 25-pixel face sits (25 - 16) / 2 = 4 pixels down.
    if (horizontal) {
      EXPECT_EQ(glyphPos.x, 3 + g);
      EXPECT_EQ(glyphPos.y, 4 + (ch - gw) / 2);
      EXPECT_EQ(textBounds.left, 3 + t);
      EXPECT_EQ(textBounds.top, 4 + (ch - th) / 2);
    } else {
      EXPECT_EQ(glyphPos.y, 4 + g);
      EXPECT_EQ(glyphPos.x, 3 + (cw - gw) / 2);
      EXPECT_EQ(textBounds.top, 4 + t);
      EXPECT_EQ(textBounds.left, 3 + (cw - tw) / 2);
    }
    EXPECT_EQ(textBounds.right - textBounds.left, tw);
    EXPECT_FALSE(glyph.Stretched());
  }
  // The numbers themselves: 16-pixel picture, 19 pixels to share, Margin = Spacing = 6.
  {
    // Here the expected positions are plain numbers, so this check does not depend on the
    // arithmetic repeated in the loop above.
    TImageList images(16, 16);
    auto picture = MakeBitmap(16, 16, clRed);
    images.Add(picture.get(), nullptr);
    THueButtonGlyph glyph;
    glyph.UseImageList = true;
    glyph.SetImages(&images);
    glyph.SetImageIndex(0);
    POINT glyphPos{};
    RECT textBounds{};
    glyph.CalcButtonLayout(canvas, RECT{0, 0, face, 25}, POINT{0, 0}, caption, blGlyphLeft, -1, -1, glyphPos,
                           textBounds, true, true, false, 0, false, nullptr, 0, 0, false, nullptr);
    EXPECT_EQ(glyphPos.x, 6);
    EXPECT_EQ(textBounds.left, 6 + 16 + 6);
  }
}

TEST(HueButtonGlyph, BigPicturesShrinkWithMulDiv) {
  TBitmap canvasOwner;
  canvasOwner.SetSize(10, 10);
  struct Case {
    const char* name;
    int imageW, imageH, faceW, faceH, wantW, wantH;
  } cases[] = {
      {"32 x 32 in a 20-pixel face", 32, 32, 100, 20, 29, 18},
      {"too wide after the height step", 40, 10, 30, 25, 28, MulDiv(10, 26, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImageList images(c.imageW, c.imageH);
    auto picture = MakeBitmap(c.imageW, c.imageH, clRed);
    images.Add(picture.get(), nullptr);
    THueButtonGlyph glyph;
    glyph.UseImageList = true;
    glyph.SetImages(&images);
    glyph.SetImageIndex(0);
    POINT glyphPos{};
    RECT textBounds{};
    glyph.CalcButtonLayout(canvasOwner.Canvas(), RECT{0, 0, c.faceW, c.faceH}, POINT{0, 0}, u"", blGlyphLeft, -1, 4,
                           glyphPos, textBounds, true, true, false, 0, false, nullptr, 0, 0, false, nullptr);
    EXPECT_TRUE(glyph.Stretched());
    // A side that limits the picture keeps 2 pixels free: 20 - 2 = 18 high in the first case, 30 -
    // 2 = 28 wide in the second. MulDiv rounds to the nearest whole number, so 10 * 26 / 40 = 6.5
    // becomes 7 and not 6.
    EXPECT_EQ(glyph.StretchedWidth(), c.wantW);
    EXPECT_EQ(glyph.StretchedHeight(), c.wantH);
  }
}

// Draws each prepared image on a face-coloured strip, scaled up 4 times for viewing.
void DrawImagesStrip(const std::vector<std::pair<THueGlyphList*, int>>& images, const std::string& golden) {
  const int cell = 16, scale = 4;
  const int count = static_cast<int>(images.size());
  TBitmap strip;
  // Each image gets a one-pixel border, so image i starts at 1 + i * 18: three images lie at 1, 19
  // and 37 on a strip of 54 x 18.
  strip.SetSize(count * (cell + 2), cell + 2);
  strip.Canvas()->Brush()->SetColor(clBtnFace);
  strip.Canvas()->FillRect(RECT{0, 0, strip.Width(), strip.Height()});
  for (int i = 0; i < count; ++i)
    ImageList_DrawEx(images[i].first->Handle(), images[i].second, strip.Canvas()->Handle(), 1 + i * (cell + 2), 1, 0, 0,
                     static_cast<COLORREF>(clNone), static_cast<COLORREF>(clNone), ILD_TRANSPARENT);
  goldens::Canvas big(strip.Width() * scale, strip.Height() * scale, RGB(0, 0, 0));
  // The whole-number scale turns each strip pixel into a 4 x 4 block, so no colours are blended on
  // the way to the stored picture.
  StretchBlt(big.dc(), 0, 0, strip.Width() * scale, strip.Height() * scale, strip.Canvas()->Handle(), 0, 0,
             strip.Width(), strip.Height(), SRCCOPY);
  EXPECT_TRUE(goldens::Matches(big.bitmap(), golden));
}

// A 16 x 16 picture: black outline and bar, white and grey patches, olive ground.
void PaintSample(TCanvas* c, int X) {
  // X shifts the whole sample, which lets it fill a later cell of a strip. The bottom-left corner
  // stays olive and so makes olive the transparent colour of the cell.
  c->Brush()->SetColor(clOlive);
  c->FillRect(RECT{X, 0, X + 16, 16});
  c->Brush()->SetColor(clBlack);
  c->FrameRect(RECT{X + 2, 2, X + 14, 14});
  c->FillRect(RECT{X + 5, 7, X + 11, 9});
  c->Brush()->SetColor(clWhite);
  c->FillRect(RECT{X + 4, 4, X + 7, 6});
  c->Brush()->SetColor(clGray);
  c->FillRect(RECT{X + 9, 10, X + 12, 12});
  c->Brush()->SetColor(clRed);
  c->FillRect(RECT{X + 9, 4, X + 12, 6});
}

TEST(HueButtonGlyph, DisabledImagesGolden) {
  // One cell: the disabled image is made from the black pixels.
  TBitmap one;
  one.SetSize(16, 16);
  PaintSample(one.Canvas(), 0);
  THueButtonGlyph made;
  made.SetGlyph(&one);
  const int up = made.CreateButtonGlyph(0);
  const int disabled = made.CreateButtonGlyph(1);
  // Two cells: the glyph's own disabled image recoloured in three passes.
  TBitmap two;
  two.SetSize(32, 16);
  PaintSample(two.Canvas(), 0);
  // Both cells hold the same sample, so the changed colours in the disabled image can come only
  // from the recolouring.
  PaintSample(two.Canvas(), 16);
  THueButtonGlyph own;
  own.SetGlyph(&two);
  ASSERT_EQ(own.NumGlyphs(), 2);
  const int recoloured = own.CreateButtonGlyph(1);
  DrawImagesStrip({{made.GlyphList(), up}, {made.GlyphList(), disabled}, {own.GlyphList(), recoloured}},
                  "hue_button_glyph_disabled");
  // The recoloured image keeps red, turns white into the highlight and grey into the shadow.
  const auto pixels = ImagePixels(own.GlyphList(), recoloured);
  // The indexes are y * 16 + x: these three read (4, 4) in the white patch, (9, 10) in the grey
  // one and (9, 4) in the red one.
  EXPECT_EQ(pixels[4 * 16 + 4], ColorToRGB(clBtnHighlight));
  EXPECT_EQ(pixels[10 * 16 + 9], ColorToRGB(clBtnShadow));
  EXPECT_EQ(pixels[4 * 16 + 9], static_cast<COLORREF>(RGB(255, 0, 0)));
}

TEST(HueButtonGlyph, CreateDisabledBitmapGolden) {
  TBitmap b;
  b.SetSize(16, 16);
  PaintSample(b.Canvas(), 0);
  // PaintSample leaves its brush red, so the ground colour has to be selected again before the
  // call.
  b.Canvas()->Brush()->SetColor(clOlive);  // the ground colour becomes the face
  CreateDisabledBitmap(&b);
  EXPECT_EQ(b.Canvas()->Pixel(0, 0) & 0xFFFFFF, ColorToRGB(cl3DDkShadow));
  // This is the top-left corner of the black outline. The highlight copy, moved by (1, 1), begins
  // at (3, 3) and cannot cover it.
  EXPECT_EQ(b.Canvas()->Pixel(2, 2) & 0xFFFFFF, ColorToRGB(clBtnShadow));
  EXPECT_EQ(b.Canvas()->Pixel(14, 14) & 0xFFFFFF, ColorToRGB(clBtnHighlight));  // (13, 13) moved by (1, 1)
  EXPECT_EQ(b.Canvas()->Pixel(15, 15) & 0xFFFFFF, ColorToRGB(cl3DDkShadow));
  goldens::Canvas big(64, 64, RGB(0, 0, 0));
  StretchBlt(big.dc(), 0, 0, 64, 64, b.Canvas()->Handle(), 0, 0, 16, 16, SRCCOPY);
  EXPECT_TRUE(goldens::Matches(big.bitmap(), "hue_button_create_disabled"));
}

TEST(HueButtonFramework, BrushCopyReplacesTheKeyColour) {
  TBitmap src;
  src.SetSize(4, 4);
  src.Canvas()->Brush()->SetColor(clOlive);
  src.Canvas()->FillRect(RECT{0, 0, 4, 4});
  src.Canvas()->SetPixel(1, 1, clRed);
  TBitmap dest;
  dest.SetSize(8, 8);
  dest.Canvas()->Brush()->SetColor(clBlue);
  // The copy doubles the size, so the red source pixel (1, 1) covers (2, 2) to (3, 3), while the
  // olive key is replaced by the blue of the destination brush.
  dest.Canvas()->BrushCopy(RECT{0, 0, 8, 8}, &src, RECT{0, 0, 4, 4}, clOlive);
  EXPECT_EQ(dest.Canvas()->Pixel(0, 0) & 0xFFFFFF, static_cast<COLORREF>(RGB(0, 0, 255)));
  EXPECT_EQ(dest.Canvas()->Pixel(2, 2) & 0xFFFFFF, static_cast<COLORREF>(RGB(255, 0, 0)));
  EXPECT_EQ(dest.Canvas()->Pixel(7, 7) & 0xFFFFFF, static_cast<COLORREF>(RGB(0, 0, 255)));
}

TEST(HueButtonFramework, IsAccelAndBits) {
  EXPECT_TRUE(IsAccel(WORD{'S'}, "&Save"));
  EXPECT_TRUE(IsAccel(WORD{'s'}, "&Save"));
  EXPECT_TRUE(IsAccel(WORD{'E'}, "N&ext"));
  EXPECT_FALSE(IsAccel(WORD{'N'}, "N&ext"));
  EXPECT_FALSE(IsAccel(WORD{'S'}, "Save"));
  // A doubled ampersand is a literal one and marks no letter; in the next caption the third
  // ampersand is the one that marks B.
  EXPECT_FALSE(IsAccel(WORD{'&'}, "A && B"));
  EXPECT_TRUE(IsAccel(WORD{'B'}, "A && &B"));
  EXPECT_TRUE(IsAccel(WORD{0x00E9}, "&\xC3\xA9t\xC3\xA9"));  // "&été": the UTF-8 caption's first letter
  TBits bits;
  // OpenBit returns the first clear index, which is 0 for an empty set. Setting bit 2 grows the
  // size to 3 and leaves bit 1 clear, so 1 comes next. Reading past the end gives false, but a
  // negative index throws.
  EXPECT_EQ(bits.OpenBit(), 0);
  bits.SetBits(0, true);
  bits.SetBits(2, true);
  EXPECT_EQ(bits.Size(), 3);
  EXPECT_EQ(bits.OpenBit(), 1);
  EXPECT_FALSE(bits.Bits(10));
  EXPECT_THROW(bits.Bits(-1), EBitsError);
}

}  // namespace hue_button_glyph_test
namespace hue_button_glyph_test {
TEST(HueButtonGlyph, DisabledImageListPictureIsEmbossedOverTheFace) {
  TImageList images(16, 16);
  auto p = MakeBitmap(16, 16, clFuchsia);
  p->Canvas()->Brush()->SetColor(clNavy);
  // The navy square covers 2 to 13 in the picture and, drawn at (2, 2), 4 to 15 in the target.
  // That is why (3, 3) is still masked ground and (8, 8) lies inside.
  p->Canvas()->FillRect(RECT{2, 2, 14, 14});
  images.AddMasked(p.get(), clFuchsia);
  THueButtonGlyph glyph;
  glyph.UseImageList = true;
  glyph.SetImages(&images);
  glyph.SetImageIndex(0);
  auto target = MakeBitmap(20, 20, clLime);
  glyph.DrawButtonGlyph(target->Canvas(), POINT{2, 2}, 1, true, clBtnFace, false);
  auto at = [&](int x, int y) { return static_cast<COLORREF>(target->Canvas()->Pixel(x, y) & 0xFFFFFF); };
  EXPECT_EQ(at(3, 3), static_cast<COLORREF>(RGB(0, 255, 0)));  // the masked ground shows through
  EXPECT_EQ(at(8, 8), ColorToRGB(clBtnShadow));  // the picture in the shadow colour
  // The square itself ends at (15, 15), so this pixel can be coloured only by the shifted
  // highlight copy.
  EXPECT_EQ(at(16, 16), ColorToRGB(clBtnHighlight));  // its edge moved by (1, 1)
  // Enabled, the picture is drawn as it is.
  auto plain = MakeBitmap(20, 20, clLime);
  // State 0 goes onto a fresh target, so nothing left from the embossed drawing can affect the
  // navy pixel.
  glyph.DrawButtonGlyph(plain->Canvas(), POINT{2, 2}, 0, true, clBtnFace, false);
  EXPECT_EQ(plain->Canvas()->Pixel(8, 8) & 0xFFFFFF, static_cast<COLORREF>(RGB(0, 0, 128)));
}

}  // namespace hue_button_glyph_test
