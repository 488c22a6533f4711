// The advanced panel's glyphs: found by name, their sizes, one bit per pixel, and the
// pictures they hold.
#include <gtest/gtest.h>

#include <string>

#include "hue/controls/HueAdvPanel.h"

namespace {

// Turns black pixels into 'x' and other colours into '.', and closes each row with '/', so a
// failed comparison shows the shape itself; a 7 x 5 glyph gives 5 rows of 8 characters.
std::string Rows(TBitmap* b) {
  std::string s;
  for (int y = 0; y < b->Height(); ++y) {
    for (int x = 0; x < b->Width(); ++x) s += b->Canvas()->Pixel(x, y) == 0 ? 'x' : '.';
    s += '/';
  }
  return s;
}

}  // namespace

TEST(HueAdvPanel, GlyphsLoadAsOneBitPicturesAndAreFreed) {
  EXPECT_EQ(AdvCloseBmp(), nullptr);
  // The glyph pointers are null before this call and after DoneHueAdvPanel, so the table below has
  // to be filled in between.
  InitHueAdvPanel();
  ASSERT_NE(AdvCloseBmp(), nullptr);
  struct Case {
    TBitmap* bmp;
    int w, h;
    const char* rows;
  } cases[] = {
      {AdvCloseBmp(), 7, 7, "x.....x/.x...x./..x.x../...x.../..x.x../.x...x./x.....x/"},
      {AdvUpBmp(), 7, 5, "......./...x.../..xxx../.xxxxx./xxxxxxx/"},
      {AdvDownBmp(), 7, 5, "xxxxxxx/.xxxxx./..xxx../...x.../......./"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bmp->Width(), c.w);
    EXPECT_EQ(c.bmp->Height(), c.h);
    EXPECT_TRUE(c.bmp->Monochrome());
    EXPECT_EQ(Rows(c.bmp), c.rows);
  }
  DoneHueAdvPanel();
  EXPECT_EQ(AdvUpBmp(), nullptr);
}
