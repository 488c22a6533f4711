// The gradient as a control: defaults, published properties and form streams, the
// setters' guards, the buffer cached by size, the erase message, and a buffered ellipse
// on a real form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fx/FxGrad.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "tests/fx/FxGradTestSupport.h"

namespace fx_grad_control_test {

using fx_test::CountingGradient;
using fx_test::PaintOver;
using fx_test::Shot;

TEST(FxGradientControl, Defaults) {
  TFxGradient g(nullptr);
  EXPECT_EQ(g.Width(), 100);
  EXPECT_EQ(g.Height(), 80);
  EXPECT_EQ(g.StartColor(), 0xFF0000);  // blue
  EXPECT_EQ(g.EndColor(), 0);
  EXPECT_EQ(g.Style(), gsVertical);
  EXPECT_EQ(g.Direction(), gdDownRight);
  EXPECT_EQ(g.StepWidth(), 1);
  EXPECT_TRUE(g.Buffered());
  EXPECT_EQ(g.ColorTable()[0], 0xFF0000);  // the table is there from the start
}

TEST(FxGradientControl, PublishedInOrderAndAllSixGradientPropertiesStored) {
  std::vector<std::string> own;
  for (const TPropInfo& p : TFxGradient::StaticClassInfo().OwnProps()) own.push_back(p.Name);
  EXPECT_EQ(own,
            (std::vector<std::string>{"Align", "Anchors", "Buffered", "Direction", "EndColor", "StartColor",
                                      "StepWidth", "Style", "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver",
                                      "OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp"}));

  // Written at their defaults, the six are in the stream all the same.
  TFxGradient g(nullptr);
  TMemoryStream stream;
  TWriter(stream).WriteRootComponent(&g);
  stream.SetPosition(0);
  TReader reader(stream);
  reader.ReadSignature();
  EXPECT_EQ(reader.ReadStr(), "TFxGradient");
  reader.ReadStr();  // the name
  std::vector<std::string> written;
  while (!reader.EndOfList()) {
    written.push_back(reader.ReadStr());
    reader.SkipValue();
  }
  for (const char* name : {"Buffered", "Direction", "EndColor", "StartColor", "StepWidth", "Style"})
    EXPECT_NE(std::find(written.begin(), written.end(), name), written.end()) << name;
}

TEST(FxGradientControl, FormStreamRoundTrip) {
  TFxGradient g(nullptr);
  g.SetBounds(3, 4, 120, 30);
  g.SetAlign(alTop);
  g.SetAnchors({akLeft, akRight});
  g.SetBuffered(false);
  g.SetDirection(gdUpLeft);
  g.SetEndColor(0x123456);
  g.SetStartColor(0xFFFFFF);
  g.SetStepWidth(7);
  g.SetStyle(gsCornerBottomRight);
  TMemoryStream stream;
  TWriter(stream).WriteRootComponent(&g);
  stream.SetPosition(0);
  TFxGradient back(nullptr);
  TReader(stream).ReadRootComponent(&back);
  EXPECT_EQ(back.Align(), alTop);
  EXPECT_EQ(back.Anchors(), (TAnchors{akLeft, akRight}));
  EXPECT_FALSE(back.Buffered());
  EXPECT_EQ(back.Direction(), gdUpLeft);
  EXPECT_EQ(back.EndColor(), 0x123456);
  EXPECT_EQ(back.StartColor(), 0xFFFFFF);
  EXPECT_EQ(back.StepWidth(), 7);
  EXPECT_EQ(back.Style(), gsCornerBottomRight);
  EXPECT_EQ(back.Width(), 120);
  EXPECT_EQ(back.Height(), 30);
  EXPECT_EQ(back.ColorTable(), g.ColorTable());  // rebuilt by the setters
}

TEST(FxGradientControl, BufferDrawnOncePerSizeOrPropertyChange) {
  CountingGradient g(nullptr);
  g.SetBounds(0, 0, 40, 30);
  const Shot first = PaintOver(g, clRed);
  EXPECT_EQ(g.Draws, 1);
  // An unchanged size only copies the buffer, to the same pixels.
  const Shot again = PaintOver(g, clRed);
  EXPECT_EQ(g.Draws, 1);
  EXPECT_EQ(again.px, first.px);
  // A new size draws once.
  g.SetBounds(0, 0, 41, 30);
  PaintOver(g, clRed);
  PaintOver(g, clRed);
  EXPECT_EQ(g.Draws, 2);
  // So does a property change; the same value again changes nothing.
  g.SetBounds(0, 0, 40, 30);
  PaintOver(g, clRed);
  EXPECT_EQ(g.Draws, 3);
  g.SetEndColor(clWhite);
  const Shot whiter = PaintOver(g, clRed);
  EXPECT_EQ(g.Draws, 4);
  EXPECT_NE(whiter.px, first.px);
  g.SetEndColor(clWhite);
  g.SetStyle(gsVertical);
  g.SetBuffered(true);
  PaintOver(g, clRed);
  EXPECT_EQ(g.Draws, 4);
  // Without the buffer every paint draws, straight onto the control, to the same picture.
  g.SetBuffered(false);
  EXPECT_EQ(PaintOver(g, clRed).px, whiter.px);
  PaintOver(g, clRed);
  EXPECT_EQ(g.Draws, 6);
}

// A counter of paints, to see what reaches the screen through the form.
class PaintCountingGradient : public CountingGradient {
public:
  using CountingGradient::CountingGradient;
  int Paints = 0;

protected:
  void Paint() override {
    ++Paints;
    CountingGradient::Paint();
  }
};

struct GradientForm {
  GradientForm() {
    form = new TForm(owner.get());
    form->SetBounds(40, 40, 200, 160);
    form->SetColor(clRed);
    gradient = new PaintCountingGradient(form);
    gradient->SetBounds(10, 10, 80, 60);
    gradient->SetParent(form);
    form->Show();
    windriver::Pump();
  }
  // A pixel of the gradient's area as the form shows it.
  COLORREF At(int x, int y) {
    RECT window;
    GetWindowRect(form->Handle(), &window);
    const POINT client = form->ClientToScreen(POINT{gradient->Left() + x, gradient->Top() + y});
    HBITMAP shot = windriver::Capture(form->Handle());
    const COLORREF c = goldens::PixelOf(shot, client.x - window.left, client.y - window.top) & 0xFFFFFF;
    DeleteObject(shot);
    return c;
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  PaintCountingGradient* gradient;
};

TEST(FxGradientControl, StepWidthOutsideOneToTenChangesAndRepaintsNothing) {
  GradientForm f;
  ASSERT_GE(f.gradient->Paints, 1);
  const int paints = f.gradient->Paints, draws = f.gradient->Draws;
  for (int value : {0, 11, -1, 256}) {
    f.gradient->SetStepWidth(value);
    EXPECT_EQ(f.gradient->StepWidth(), 1) << value;
  }
  windriver::Pump();
  EXPECT_EQ(f.gradient->Paints, paints);
  EXPECT_EQ(f.gradient->Draws, draws);
  // A value in range repaints and draws anew.
  f.gradient->SetStepWidth(10);
  windriver::Pump();
  EXPECT_EQ(f.gradient->StepWidth(), 10);
  EXPECT_GT(f.gradient->Paints, paints);
  EXPECT_EQ(f.gradient->Draws, draws + 1);
}

TEST(FxGradientControl, BufferedEllipseShowsTheParentThroughItsCorners) {
  GradientForm f;
  f.gradient->SetStyle(gsEllipse);
  f.gradient->SetStartColor(clWhite);
  f.gradient->SetEndColor(clNavy);
  windriver::Pump();
  EXPECT_EQ(f.At(0, 0), static_cast<COLORREF>(clRed));
  EXPECT_EQ(f.At(79, 59), static_cast<COLORREF>(clRed));
  EXPECT_NE(f.At(40, 30), static_cast<COLORREF>(clRed));
  EXPECT_NE(f.At(40, 30), static_cast<COLORREF>(clSilver));
  EXPECT_EQ(f.At(79, 30), static_cast<COLORREF>(clRed));
  EXPECT_EQ(f.At(40, 59), static_cast<COLORREF>(clRed));
  // Unbuffered, the corners are simply not painted.
  f.gradient->SetBuffered(false);
  windriver::Pump();
  EXPECT_EQ(f.At(0, 0), static_cast<COLORREF>(clRed));
  EXPECT_NE(f.At(40, 30), static_cast<COLORREF>(clRed));
  // Silver inside the gradient is transparent too: a silver ellipse leaves the parent showing.
  f.gradient->SetBuffered(true);
  f.gradient->SetStartColor(clSilver);
  f.gradient->SetEndColor(clSilver);
  windriver::Pump();
  EXPECT_EQ(f.At(40, 30), static_cast<COLORREF>(clRed));
}

TEST(FxGradientControl, EraseBackgroundAnsweredOneWithoutPainting) {
  TFxGradient g(nullptr);
  g.SetBounds(0, 0, 10, 10);
  goldens::Canvas canvas(10, 10, clRed);
  EXPECT_EQ(g.Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), 1);
  const Shot s = fx_test::Read(canvas.bitmap(), 10, 10);
  EXPECT_EQ(s.px, std::vector<COLORREF>(100, static_cast<COLORREF>(clRed)));
}

}  // namespace fx_grad_control_test
