// Menu animation with the animation switched on and a fake clock: steps, finishing by a
// new start, a paint or the cursor, fading without layered windows, stale steps, and
// many start/stop pairs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/gui/WindowDriver.h"
#include "tests/toolbars/TbrViewSupport.h"
#include "toolbars/TbrAnimation.h"
#include "toolbars/TbrPopup.h"

namespace {

using namespace tbrviewtest;

std::atomic<std::int64_t> gNow{0};

struct AnimFixture : ::testing::Test {
  TTbrRootItem root{nullptr};
  void SetUp() override {
    gNow = 1000;
    tbrtest::SetAnimationClock([] { return gNow.load(); });
    tbrtest::SetLayeredWindowsBound(true);
    SystemParametersInfo(SPI_SETMENUANIMATION, 0, reinterpret_cast<void*>(1), 0);
    SystemParametersInfo(SPI_SETMENUFADE, 0, nullptr, 0);
    SetCursorPos(5, 5);
    for (int i = 0; i < 3; ++i) root.Add(new TFixedItem(80, 18));
  }
  void TearDown() override {
    StopMenuAnimation(nullptr);
    SystemParametersInfo(SPI_SETMENUANIMATION, 0, nullptr, 0);
    SystemParametersInfo(SPI_SETMENUFADE, 0, nullptr, 0);
    tbrtest::SetAnimationClock(nullptr);
  }
  std::unique_ptr<TTbrPopupWindow> Show(POINT P) {
    return std::unique_ptr<TTbrPopupWindow>(ShowPopupWindow(&root, nullptr, nullptr, paLeft, P, false, false));
  }
  // Waits (boundedly) until Pred holds, handling messages meanwhile.
  template <class F>
  bool WaitFor(F Pred) {
    for (int i = 0; i < 30000 && !Pred(); ++i) {  // a minute at most
      windriver::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Pred();
  }
};

TEST_F(AnimFixture, SlidesInStepsOfSixteenFromTheClock) {
  auto w = Show(POINT{300, 300});
  ASSERT_TRUE(tbrtest::AnimationRunning());
  EXPECT_EQ(tbrtest::AnimatedWindow(), w->Handle());
  EXPECT_FALSE(tbrtest::AnimationFades());
  EXPECT_EQ(tbrtest::AnimationCurStep(), 0);
  // The fake clock creeps on; every step shown is a multiple of 16 and they only grow.
  std::vector<int> seen;
  for (int i = 0; i < 3000 && tbrtest::AnimationRunning(); ++i) {
    gNow += 1;
    windriver::Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    const int c = tbrtest::AnimationCurStep();
    if (c > 0 && (seen.empty() || seen.back() != c)) seen.push_back(c);
  }
  EXPECT_FALSE(tbrtest::AnimationRunning());
  ASSERT_GE(seen.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i] % 16, 0) << seen[i];
    EXPECT_LE(seen[i], 240);
    if (i) {
      EXPECT_GT(seen[i], seen[i - 1]);
    }
  }
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(w->Handle(), rgn), ERROR);  // the end removes the sliding region
  DeleteObject(rgn);
  EXPECT_FALSE(tbrtest::AnimationWorkerAlive());
  EXPECT_TRUE(IsWindowVisible(w->Handle()));
}

TEST_F(AnimFixture, FadingNeedsLayeredWindowsElseItSlides) {
  SystemParametersInfo(SPI_SETMENUFADE, 0, reinterpret_cast<void*>(1), 0);
  auto w = Show(POINT{300, 300});
  EXPECT_TRUE(tbrtest::AnimationFades());
  EXPECT_TRUE(GetWindowLongPtr(w->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_EQ(tbrtest::AnimationCurStep(), 32);
  StopMenuAnimation(nullptr);
  EXPECT_FALSE(GetWindowLongPtr(w->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  tbrtest::SetLayeredWindowsBound(false);
  auto w2 = Show(POINT{300, 300});
  EXPECT_TRUE(tbrtest::AnimationRunning());
  EXPECT_FALSE(tbrtest::AnimationFades());
  EXPECT_FALSE(GetWindowLongPtr(w2->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
}

TEST_F(AnimFixture, ANewStartOrAPaintFinishesTheRunningOne) {
  auto a = Show(POINT{300, 300});
  ASSERT_EQ(tbrtest::AnimatedWindow(), a->Handle());
  auto b = Show(POINT{600, 300});
  EXPECT_EQ(tbrtest::AnimatedWindow(), b->Handle());
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(a->Handle(), rgn), ERROR);  // a shows whole
  HDC dc = GetDC(b->Handle());
  SendMessage(b->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(b->Handle(), dc);
  EXPECT_FALSE(tbrtest::AnimationRunning());
  EXPECT_EQ(GetWindowRgn(b->Handle(), rgn), ERROR);
  DeleteObject(rgn);
}

TEST_F(AnimFixture, TheCursorEnteringTheMenuFinishesIt) {
  auto w = Show(POINT{300, 300});
  ASSERT_TRUE(tbrtest::AnimationRunning());
  SetCursorPos(310, 310);
  EXPECT_TRUE(WaitFor([] { return !tbrtest::AnimationRunning(); }));
}

TEST_F(AnimFixture, AStaleStepIsIgnored) {
  auto w = Show(POINT{300, 300});
  const std::uint32_t seq = tbrtest::AnimationSequence();
  // Once the worker has made a step, jumping past the end makes it finish and send its
  // last step (not handled yet: nothing is pumped).
  for (int i = 0; i < 3000 && tbrtest::AnimationCurStep() == 0; ++i) {
    gNow += 1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  gNow += 500;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TMessage m{};
  m.Msg = TBM_ANIMATIONSTEP;
  m.LParam = static_cast<LPARAM>(seq - 1);
  AnimationStep(m);
  EXPECT_TRUE(tbrtest::AnimationRunning());
  m.LParam = static_cast<LPARAM>(seq);
  AnimationStep(m);
  EXPECT_FALSE(tbrtest::AnimationRunning());
}

TEST_F(AnimFixture, AThousandStartStopPairsLeaveNothingBehind) {
  auto w = Show(POINT{300, 300});
  StopMenuAnimation(nullptr);
  for (int i = 0; i < 1000; ++i) {
    StartMenuAnimation(w->Handle(), 150, false, tbadDownwards);
    StopMenuAnimation(w->Handle());
  }
  EXPECT_FALSE(tbrtest::AnimationRunning());
  EXPECT_FALSE(tbrtest::AnimationWorkerAlive());
  windriver::Pump();  // their queued steps are stale now
  EXPECT_FALSE(tbrtest::AnimationRunning());
}

}  // namespace
