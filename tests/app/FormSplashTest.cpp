// The start-up picture: borderless, stay-on-top and centred, its picture and name
// painted at once when shown; freeing it takes its window away.
#include <gtest/gtest.h>

#include "app/form_splash.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

TEST(TSplashForm, ShowsAtOnceAndGoes) {
  auto* splash = new TSplashForm(nullptr);
  EXPECT_EQ(splash->Caption(), "Norlith Tagvane");
  EXPECT_EQ(splash->LabelName->Caption(), "Norlith Tagvane");
  splash->Show();
  splash->Update();
  const HWND wnd = splash->Handle();
  EXPECT_TRUE(IsWindowVisible(wnd));
  EXPECT_EQ(GetWindowLongA(wnd, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_NE(GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(splash->Width(), 420);
  EXPECT_EQ(splash->Height(), 240);
  EXPECT_EQ(splash->Left(), (Screen->Width() - 420) / 2);
  EXPECT_EQ(splash->Top(), (Screen->Height() - 240) / 2);
  HBITMAP shot = windriver::Capture(wnd);
  EXPECT_TRUE(goldens::Matches(shot, "app_splash", 64, 300));
  DeleteObject(shot);
  splash->Hide();
  EXPECT_FALSE(IsWindowVisible(wnd));
  delete splash;
  EXPECT_FALSE(IsWindow(wnd));
  windriver::Pump();
}
