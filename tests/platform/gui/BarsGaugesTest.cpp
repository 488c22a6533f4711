// The progress bar, the status bar and the gauge: their ranges, panels and percentage,
// and the classic look of each kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Gauges.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

// The form stays hidden until a test calls Show, so controls can be set up before anything is
// painted. It owns whatever Put makes, so a test never deletes a control itself.
class BarsGauges : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 400, 260);
    form->SetCaption("Bars");
  }
  void TearDown() override {
    // The form goes first and the pump follows, so messages left by its windows are taken here and
    // not in the next test.
    form.reset();
    windriver::Pump();
  }
  template <class T>
  T* Put(int x, int y, int w, int h) {
    T* c = new T(form.get());
    c->SetParent(form.get());
    c->SetBounds(x, y, w, h);
    return c;
  }
  std::unique_ptr<TForm> form;
};

TEST_F(BarsGauges, RangesPanelsAndTheLook) {
  auto* bar = Put<TProgressBar>(8, 8, 200, 18);
  bar->SetMax(200);
  bar->SetPosition(250);  // kept within the range
  EXPECT_EQ(bar->Position(), 200);
  bar->SetPosition(50);
  // No step was set, so the default of 10 takes 50 to 60.
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 60);
  auto* smooth = Put<TProgressBar>(8, 32, 200, 18);
  smooth->SetSmooth(true);
  smooth->SetPosition(75);

  auto* status = Put<TStatusBar>(0, 0, 200, 19);
  TStatusPanel* first = status->Panels()->Add();
  first->SetWidth(120);
  first->SetText("12 файлов");
  TStatusPanel* second = status->Panels()->Add();
  second->SetWidth(80);
  second->SetAlignment(taCenter);
  second->SetText("日本語");
  // This panel gets no width: it starts at 120 + 80 = 200 and runs to the end of the bar, as
  // checked after Show.
  TStatusPanel* drawn = status->Panels()->Add();
  drawn->SetStyle(psOwnerDraw);
  int drawnCalls = 0;
  status->OnDrawPanel = [&](TStatusBar* sb, TStatusPanel* p, const RECT& r) {
    EXPECT_EQ(p, drawn);
    ++drawnCalls;
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    RECT inner{r.left, r.top, r.left + 30, r.bottom};
    FillRect(sb->Canvas()->Handle(), &inner, green);
    DeleteObject(green);
  };
  // Three panels have the indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(status->Panels()->Items(3), EListError);

  auto* hbar = Put<TGauge>(220, 8, 160, 20);
  hbar->SetForeColor(clNavy);
  hbar->SetProgress(37);
  auto* vbar = Put<TGauge>(220, 34, 30, 120);
  vbar->SetKind(gkVerticalBar);
  vbar->SetForeColor(clGreen);
  vbar->SetProgress(60);
  auto* pie = Put<TGauge>(260, 34, 120, 120);
  pie->SetKind(gkPie);
  pie->SetForeColor(clRed);
  pie->SetMinValue(10);
  pie->SetMaxValue(30);
  pie->SetProgress(25);
  // The percentage counts from the minimum, not from zero: (25 - 10) / (30 - 10) = 75 %.
  EXPECT_EQ(pie->PercentDone(), 75);
  auto* text = Put<TGauge>(8, 60, 200, 24);
  text->SetKind(gkText);
  text->SetProgress(100);
  EXPECT_EQ(text->PercentDone(), 100);
  text->SetMaxValue(text->MinValue());
  EXPECT_EQ(text->PercentDone(), 0);  // an empty range
  text->SetMaxValue(100);
  text->SetProgress(5);

  form->Show();
  windriver::Pump();
  EXPECT_EQ(status->Top(), form->ClientHeight() - status->Height());  // aligned at the bottom
  RECT r1 = status->PanelRect(1), r2 = status->PanelRect(2);
  EXPECT_EQ(r1.left, 120);
  EXPECT_EQ(r2.left, 200);
  EXPECT_EQ(r2.right, status->ClientWidth() - 2);  // the last one takes the rest
  RECT filled = bar->FilledRect();
  // The bar stands at 60 of 200 inside a one-pixel edge on each side. A client width of 200 would
  // give 198 * 60 / 200 = 59, and one pixel either way is allowed for rounding.
  EXPECT_NEAR(filled.right - filled.left, (bar->ClientWidth() - 2) * 60 / 200, 1);
  HBITMAP shot = windriver::Capture(form->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "bars_gauges", 64, 200));
  EXPECT_GE(drawnCalls, 1);
  DeleteObject(shot);
}

TEST_F(BarsGauges, AGaugeRepaintsOnlyWhenItsPercentMoves) {
  auto* gauge = Put<TGauge>(8, 8, 200, 20);
  gauge->SetMaxValue(1000);
  form->Show();
  windriver::Pump();
  RECT dirty;
  // Nothing may be waiting for paint here, or the checks below would take an older update for the
  // gauge's.
  ASSERT_FALSE(GetUpdateRect(form->Handle(), &dirty, FALSE));
  // 0.1 % steps: nine of them draw the same picture as before.
  for (int i = 1; i <= 9; ++i) gauge->AddProgress(1);
  EXPECT_EQ(gauge->Progress(), 9);
  EXPECT_FALSE(GetUpdateRect(form->Handle(), &dirty, FALSE));
  // The tenth step makes 10 of 1000, so the percentage goes from 0 to 1 and the gauge's whole
  // width, 8 to 208, has to be repainted.
  gauge->AddProgress(1);
  ASSERT_TRUE(GetUpdateRect(form->Handle(), &dirty, FALSE));
  EXPECT_LE(dirty.left, 8);
  EXPECT_GE(dirty.right, 208);
  // A new range changes the picture even when the position keeps its value.
  windriver::Pump();
  // The position stays 10, but 10 of 1000 was 1 % and 10 of 20 is 50 %.
  gauge->SetMaxValue(20);
  EXPECT_EQ(gauge->PercentDone(), 50);
  EXPECT_TRUE(GetUpdateRect(form->Handle(), &dirty, FALSE));
}

}  // namespace
