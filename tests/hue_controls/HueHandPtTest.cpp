/*
 * Checks that the link hand gets into the screen's cursor table with its hot spot at (6, 0), and
 * that initialising again succeeds and keeps the same handle.
 */
#include "hue/controls/HueHandPt.h"

#include <gtest/gtest.h>

TEST(HueHandPt, RegistersTheLinkCursorOnce) {
  ASSERT_TRUE(InitHueHandPt());
  HCURSOR hand = Screen->Cursors(crHandLink);
  ASSERT_NE(hand, nullptr);
  EXPECT_NE(hand, Screen->Cursors(crDefault));
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(hand, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 6u);  // the fingertip
  EXPECT_EQ(info.yHotspot, 0u);
  // GetIconInfo hands out fresh bitmaps that the caller must delete.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  EXPECT_TRUE(InitHueHandPt());
  EXPECT_EQ(Screen->Cursors(crHandLink), hand);
}
