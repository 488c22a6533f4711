// The save-mode glyph of the file name edit, supplied as a resource: found by name, of
// the open-mode glyph's size and form, transparent magenta around a disk.
#include <gtest/gtest.h>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"

namespace {

TEST(GlyphResource, SaveModeGlyphIsThere) {
  ASSERT_NE(FindResourceW(HInstance(), u"ELFILESAVEEDITBUTTON", MAKEINTRESOURCEW(2)), nullptr);
  HBITMAP glyph = LoadBitmapW(HInstance(), u"ELFILESAVEEDITBUTTON");
  ASSERT_NE(glyph, nullptr);
  BITMAP bm{};
  GetObjectW(glyph, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 13);
  EXPECT_EQ(bm.bmHeight, 12);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, glyph);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 255));  // the transparent colour
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));  // the outline
  EXPECT_EQ(GetPixel(dc, 3, 2), RGB(255, 255, 255));  // the label
  EXPECT_EQ(GetPixel(dc, 3, 6), RGB(0, 0, 128));  // the disk
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(glyph);
}

}  // namespace
