// The progress window: its size, place and gauge, Stop clicked through the window system
// (the operation's cancel flag set, the main controls enabled at once, the window gone),
// and dragging it by the picture with the left button only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/form_search_splash.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

class SearchSplash : public ::testing::Test {
protected:
  void SetUp() override {
    form_ = std::make_unique<TFormSearchSplash>(nullptr);
    form_->OnCancelOperation = [this] { calls_.push_back("cancel"); };
    form_->OnEnableMainControls = [this](bool Enabled) { calls_.push_back(Enabled ? "enable" : "disable"); };
  }
  void TearDown() override {
    form_.reset();
    windriver::Pump();
  }
  void ShowWith(int Max, int Position) {
    form_->GScaner->SetMaxValue(Max);
    form_->GScaner->SetProgress(Position);
    form_->Show();
    windriver::Pump();
  }
  // A pointer moved on the screen by Offset from the client point From, in Steps, each
  // step taken in before the next (so each lands where the pointer then is in the window).
  void DragBy(POINT From, POINT Offset, int Steps, windriver::Button Button) {
    const HWND h = form_->Handle();
    const POINT start = form_->ClientToScreen(From);
    windriver::MouseMove(h, From);
    windriver::MouseDown(h, From, Button);
    windriver::Pump();
    POINT at = From;
    for (int i = 1; i <= Steps; ++i) {
      at = form_->ScreenToClient(POINT{start.x + Offset.x * i / Steps, start.y + Offset.y * i / Steps});
      windriver::MouseMove(h, at);
      windriver::Pump();
    }
    windriver::MouseUp(h, at, Button);
    windriver::Pump();
  }
  std::unique_ptr<TFormSearchSplash> form_;
  std::vector<std::string> calls_;
};

}  // namespace

TEST_F(SearchSplash, SizePlaceAndGauge) {
  ShowWith(10, 4);
  EXPECT_EQ(form_->Width(), 312);
  EXPECT_EQ(form_->Height(), 100);
  EXPECT_EQ(form_->ClientWidth(), 312);
  EXPECT_EQ(form_->Left(), (Screen->Width() - 312) / 2);
  EXPECT_EQ(form_->Top(), (Screen->Height() - 100) / 2);
  EXPECT_EQ(GetWindowLongA(form_->Handle(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
  TGauge* g = form_->GScaner;
  EXPECT_EQ(g->BackColor(), TColor(RGB(123, 154, 234)));
  EXPECT_EQ(g->ForeColor(), TColor(RGB(210, 225, 251)));
  EXPECT_EQ(g->Font()->Name(), "Verdana");
  EXPECT_EQ(g->Font()->Style(), FontStyle(fsBold) | FontStyle(fsItalic));
  EXPECT_EQ(g->Font()->Color(), clWhite);
  EXPECT_EQ(g->PercentDone(), 40);
  EXPECT_TRUE(form_->LBStop->Transparent());
  HBITMAP shot = windriver::Capture(form_->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "app_search_splash", 64, 200));
  DeleteObject(shot);
  // Shown again after a drag, it is centred again.
  form_->SetBounds(5, 6, 312, 100);
  form_->Hide();
  form_->Show();
  EXPECT_EQ(form_->Left(), (Screen->Width() - 312) / 2);
}

TEST_F(SearchSplash, StopCancelsEnablesAndCloses) {
  ShowWith(100, 10);
  const RECT stop = form_->LBStop->BoundsRect();
  windriver::Click(form_->Handle(), POINT{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2});
  windriver::Pump();
  EXPECT_EQ(calls_, (std::vector<std::string>{"cancel", "enable"}));
  EXPECT_FALSE(form_->Visible());
  EXPECT_FALSE(IsWindowVisible(form_->Handle()));
  // A click on the picture beside it stops nothing.
  calls_.clear();
  ShowWith(100, 10);
  windriver::Click(form_->Handle(), POINT{100, 90});
  windriver::Pump();
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(form_->Visible());
}

TEST_F(SearchSplash, DraggedByThePointersOffset) {
  ShowWith(100, 50);
  const int left = form_->Left(), top = form_->Top();
  DragBy(POINT{60, 40}, POINT{40, 30}, 5, windriver::Button::Left);
  EXPECT_EQ(form_->Left(), left + 40);
  EXPECT_EQ(form_->Top(), top + 30);
  DragBy(POINT{20, 80}, POINT{-7, -100}, 3, windriver::Button::Left);
  EXPECT_EQ(form_->Left(), left + 33);
  EXPECT_EQ(form_->Top(), top - 70);
  // The right button, or the pointer passing with no button down, moves nothing.
  DragBy(POINT{60, 40}, POINT{-40, -30}, 3, windriver::Button::Right);
  windriver::MouseMove(form_->Handle(), POINT{10, 80});
  windriver::Pump();
  EXPECT_EQ(form_->Left(), left + 33);
  EXPECT_EQ(form_->Top(), top - 70);
  EXPECT_TRUE(calls_.empty());
}
