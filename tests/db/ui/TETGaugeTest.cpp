// The gradient gauge: its defaults, the setters' edge cases, the gradient's colours
// band by band, the filled width for several ranges, and how it looks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "db/ui/ETblGauge.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

using goldens::PixelOf;

// A pixel of a 32-bit bitmap, read from its rows (its canvas may hold it selected).
COLORREF PixelOf(TBitmap& Bitmap, int X, int Y) {
  const auto* row = static_cast<const std::uint8_t*>(Bitmap.ScanLine(Y));
  return RGB(row[X * 4 + 2], row[X * 4 + 1], row[X * 4]);
}

struct GaugeForm {
  std::unique_ptr<TForm> Form;
  std::vector<TTETGauge*> Gauges;
  GaugeForm() : Form(std::make_unique<TForm>(nullptr)) {
    Form->SetBorderStyle(bsNone);
    Form->SetColor(clBtnFace);
    Form->Font()->SetName("MS Sans Serif");
    Form->Font()->SetHeight(-11);
  }
  TTETGauge* Add(int X, int Y, int W, int H) {
    auto* g = new TTETGauge(Form.get());
    g->SetParent(Form.get());
    g->SetBounds(X, Y, W, H);
    Gauges.push_back(g);
    return g;
  }
  HBITMAP Shot() {
    Form->Show();
    windriver::Pump();
    return windriver::Capture(Form->Handle());
  }
};

}  // namespace

TEST(TETGauge, DefaultsAndSetterEdges) {
  TTETGauge g(nullptr);
  EXPECT_EQ(g.Width(), 200);
  EXPECT_EQ(g.Height(), 40);
  EXPECT_EQ(g.Min(), 1);
  EXPECT_EQ(g.Max(), 100);
  EXPECT_EQ(g.Progress(), 1);
  EXPECT_EQ(g.Color1(), TColor(RGB(255, 255, 255)));
  EXPECT_EQ(g.Color2(), TColor(RGB(255, 255, 0)));
  EXPECT_EQ(g.Backcolor(), clWhite);
  EXPECT_EQ(g.Caption(), "TETGauge");
  EXPECT_FALSE(g.Autocaption());
  EXPECT_EQ(g.Gradient()->Width(), 200);
  EXPECT_EQ(g.Gradient()->Height(), 35);

  g.SetProgress(0);  // below Min
  EXPECT_EQ(g.Progress(), 1);
  EXPECT_EQ(g.Caption(), "TETGauge");
  g.SetProgress(101);  // above Max
  EXPECT_EQ(g.Progress(), 1);
  // Any accepted progress rewrites the caption, with or without Autocaption.
  g.SetProgress(5);
  EXPECT_EQ(g.Caption(), "5/100");
  g.SetCaption("busy");
  g.SetProgress(5);  // unchanged: ignored
  EXPECT_EQ(g.Caption(), "busy");

  struct Case {
    int Min, Max;  // asked for, in that order
    int WantMin, WantMax;  // what holds after
    int WantProgress;
  };
  for (const Case& c : {Case{50, 20, 50, 100, 50},  // Min raised past Progress; Max below Min ignored
                        Case{100, 100, 1, 100, 5},  // Min equal to Max ignored, Max equal ignored
                        Case{120, 0, 1, 100, 5},  // Min above Max ignored, Max below Min ignored
                        Case{1, 3, 1, 3, 3}}) {  // Max lowered past Progress
    TTETGauge h(nullptr);
    h.SetProgress(5);
    h.SetMin(c.Min);
    h.SetMax(c.Max);
    EXPECT_EQ(h.Min(), c.WantMin) << c.Min << " " << c.Max;
    EXPECT_EQ(h.Max(), c.WantMax) << c.Min << " " << c.Max;
    EXPECT_EQ(h.Progress(), c.WantProgress) << c.Min << " " << c.Max;
  }
  // Autocaption follows Max; without it the caption keeps the old Max.
  TTETGauge a(nullptr);
  a.SetProgress(5);
  a.SetMax(20);
  EXPECT_EQ(a.Caption(), "5/100");
  a.SetAutocaption(true);
  EXPECT_EQ(a.Caption(), "5/20");
  a.SetMax(40);
  EXPECT_EQ(a.Caption(), "5/40");
  EXPECT_FALSE(TTETGauge::ForcedRefresh);
}

TEST(TETGauge, GradientBandsRunFromColor1ToColor2) {
  TBitmap b;
  b.SetSize(10, 512);
  TTETGauge::BuildGradient(TColor(RGB(10, 200, 0)), TColor(RGB(250, 0, 255)), b);
  // Two rows per band; band i has From + MulDiv(i, To - From, 255) per part.
  for (int i : {0, 1, 100, 254, 255}) {
    const COLORREF want = RGB(10 + MulDiv(i, 240, 255), 200 + MulDiv(i, -200, 255), MulDiv(i, 255, 255));
    EXPECT_EQ(PixelOf(b, 3, 2 * i), want) << i;
    EXPECT_EQ(PixelOf(b, 9, 2 * i + 1), want) << i;
  }
  // A colour change rebuilds; a resize does not.
  TTETGauge g(nullptr);
  g.SetColor2(TColor(RGB(0, 0, 255)));
  // 35 rows: the last band over row 0 is band 3 (rows MulDiv(3, 35, 256) = 0 up to
  // MulDiv(4, 35, 256) = 1), over row 34 band 252.
  EXPECT_EQ(PixelOf(*g.Gradient(), 0, 0), RGB(252, 252, 255));
  EXPECT_EQ(PixelOf(*g.Gradient(), 199, 34), RGB(3, 3, 255));
  g.SetBounds(0, 0, 400, 90);
  EXPECT_EQ(g.Gradient()->Width(), 200);
  EXPECT_EQ(g.Gradient()->Height(), 35);
}

TEST(TETGauge, FilledWidthCaptionAndLook) {
  GaugeForm f;
  f.Form->SetClientSize(230, 300);
  struct Case {
    int Min, Max, Progress;
    int WantFilled;  // (width - 3) * round(percent) div 100
  };
  const std::vector<Case> cases = {{1, 100, 1, 0}, {1, 100, 100, 197}, {1, 20, 5, 41},
                                   {0, 3, 2, 131}, {-50, 50, 0, 98},   {10, 11, 10, 0}};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    TTETGauge* g = f.Add(10, 10 + int(k) * 46, 200, 40);
    g->SetColor1(TColor(RGB(255, 255, 255)));
    g->SetColor2(TColor(RGB(0, 0, 255)));
    g->SetBackcolor(TColor(RGB(255, 230, 200)));
    g->SetMax(cases[k].Max);
    g->SetMin(cases[k].Min);
    g->SetMax(cases[k].Max);
    // The first case keeps Progress 1: the forced refresh still writes its caption.
    TTETGauge::ForcedRefresh = true;
    g->SetProgress(cases[k].Progress);
  }
  EXPECT_EQ(f.Gauges[0]->Caption(), "1/100");
  EXPECT_EQ(f.Gauges[2]->Caption(), "5/20");
  HBITMAP shot = f.Shot();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const int x0 = 10, y = 10 + int(k) * 46 + 20;
    const int filled = cases[k].WantFilled;
    // The gradient fills (2, 2) to (filled + 1, height - 2); the back colour the rest.
    if (filled > 0) {
      EXPECT_NE(PixelOf(shot, x0 + filled, y), RGB(255, 230, 200));
      const COLORREF mid = PixelOf(shot, x0 + 3, y);
      EXPECT_EQ(GetRValue(mid), GetGValue(mid));  // white to blue: red and green fall together
      EXPECT_LT(GetRValue(mid), 255);
    }
    if (filled < 197) {
      EXPECT_EQ(PixelOf(shot, x0 + filled + 3, y - 12), RGB(255, 230, 200));
      EXPECT_EQ(PixelOf(shot, x0 + 190, y - 12), RGB(255, 230, 200));
    }
    // The black frame.
    EXPECT_EQ(PixelOf(shot, x0 + 1, y), RGB(0, 0, 0));
  }
  // The top of the full gauge is Color1, its bottom Color2.
  EXPECT_GT(GetBValue(PixelOf(shot, 100, 10 + 46 + 3)), 240);
  EXPECT_GT(GetRValue(PixelOf(shot, 100, 10 + 46 + 3)), 200);
  EXPECT_LT(GetRValue(PixelOf(shot, 100, 10 + 46 + 37)), 40);
  EXPECT_TRUE(goldens::Matches(shot, "tetgauge_values", 64, 200));
  DeleteObject(shot);
}
