// The timer object: its period, one-time ticks, and that a freed timer stays silent.
#include <gtest/gtest.h>

#include <memory>

#include "hue/controls/HueTimers.h"
#include "platform/gui/WindowDriver.h"

namespace {

TEST(HueTimer, EnablingARunningTimerKeepsItsPeriod) {
  THueTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval, 1000u);
  EXPECT_EQ(timer.UtilityWindow(), nullptr);
  int ticks = 0;
  timer.OnTimer = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &timer);
    ++ticks;
  };
  timer.SetEnabled(true);
  HWND window = timer.UtilityWindow();
  ASSERT_TRUE(window);
  timer.Interval = 10;
  timer.SetEnabled(true);  // still the 1000-ms period
  EXPECT_EQ(timer.UtilityWindow(), window);
  windriver::PumpFor(120);
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(false);  // a fresh period once enabled again
  EXPECT_EQ(timer.UtilityWindow(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  timer.SetEnabled(true);
  // Up to ten seconds: a loaded machine delays the ticks, it does not lose them.
  for (int i = 0; i < 1000 && ticks < 2; ++i) windriver::PumpFor(10);
  EXPECT_GE(ticks, 2);
  EXPECT_TRUE(timer.Enabled());
}

TEST(HueTimer, OneTimeFiresOnceAndEndsWithItsWindowGone) {
  for (bool assigned : {true, false}) {
    SCOPED_TRACE(assigned ? "with OnTimer" : "without OnTimer");
    THueTimer timer;
    timer.OneTime = true;
    int ticks = 0;
    if (assigned) timer.OnTimer = [&](TObject*) { ++ticks; };
    timer.SetEnabled(true);
    HWND window = timer.UtilityWindow();
    // The tick is driven, not waited for.
    EXPECT_EQ(SendMessageW(window, WM_TIMER, reinterpret_cast<WPARAM>(&timer), 0), 0);
    EXPECT_EQ(ticks, assigned ? 1 : 0);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.UtilityWindow(), nullptr);
    EXPECT_FALSE(IsWindow(window));
  }
}

TEST(HueTimer, AFreedRunningTimerNeverTicksAgain) {
  int ticks = 0;
  auto timer = std::make_unique<THueTimer>();
  timer->Interval = 5;
  timer->OnTimer = [&](TObject*) { ++ticks; };
  timer->SetEnabled(true);
  HWND window = timer->UtilityWindow();
  timer.reset();
  EXPECT_FALSE(IsWindow(window));
  windriver::PumpFor(60);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
