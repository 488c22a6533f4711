// The engine's gradient progress bar: its gradient cache, its range and caption, and its painting.
#include "db/ui/ETblGauge.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"

// Draws a progress bar by stretching a cached gradient bitmap over the filled part and writing the
// control's text on top. Colour changes rebuild the bitmap, while a new position only changes the
// text and repaints. The range setters keep the minimum below the maximum and pull the position
// inside. This flag lets one position update through unchanged, and that update clears it for all
// gauges.
bool TTETGauge::ForcedRefresh = false;

TTETGauge::TTETGauge(TComponent* AOwner) : TGraphicControl(AOwner), FGradient(std::make_unique<TBitmap>()) {
  SetBounds(FLeft, FTop, 200, 40);
  SetText("TETGauge");
  RebuildGradient();
}

TTETGauge::~TTETGauge() = default;

void TTETGauge::BuildGradient(TColor From, TColor To, TBitmap& Bitmap) {
  const COLORREF from = ColorToRGB(From), to = ColorToRGB(To);
  const int fr = GetRValue(from), fg = GetGValue(from), fb = GetBValue(from);
  const int dr = GetRValue(to) - fr, dg = GetGValue(to) - fg, db = GetBValue(to) - fb;
  const int h = Bitmap.Height();
  TCanvas* c = Bitmap.Canvas();
  c->Brush()->SetStyle(bsSolid);
  for (int i = 0; i < 256; ++i) {
    // Neighbouring bands share an edge, so rounding leaves no gaps. At height 35, band 127 covers
    // row 17 to 18, while many others are empty. Colours divide by 255 instead, so the last band
    // is exactly To.
    const RECT band{0, MulDiv(i, h, 256), Bitmap.Width(), MulDiv(i + 1, h, 256)};
    c->Brush()->SetColor(TColor(RGB(fr + MulDiv(i, dr, 255), fg + MulDiv(i, dg, 255), fb + MulDiv(i, db, 255))));
    c->FillRect(band);
  }
}

void TTETGauge::RebuildGradient() {
  // At the gauge's size now; later resizes stretch it.
  FGradient->SetSize(std::max(Width(), 1), std::max(Height() - 5, 1));
  BuildGradient(FColor1, FColor2, *FGradient);
}

void TTETGauge::SetBackcolor(TColor Value) {
  if (Value == FBackcolor) return;
  FBackcolor = Value;
  Invalidate();
}

void TTETGauge::SetColor1(TColor Value) {
  if (Value == FColor1) return;
  FColor1 = Value;
  RebuildGradient();
  Invalidate();
}

void TTETGauge::SetColor2(TColor Value) {
  if (Value == FColor2) return;
  FColor2 = Value;
  RebuildGradient();
  Invalidate();
}

void TTETGauge::SetCaption(const std::string& Value) {
  if (Value == Caption()) return;
  SetText(Value);
  Repaint();
}

void TTETGauge::SetMin(int Value) {
  if (Value == FMin || Value >= FMax) return;
  FMin = Value;
  if (FProgress < FMin) FProgress = FMin;
  Invalidate();
}

void TTETGauge::SetMax(int Value) {
  if (Value == FMax || Value <= FMin) return;
  FMax = Value;
  if (FProgress > FMax) FProgress = FMax;
  // The position may be unchanged, yet text such as "1/100" must become "1/200", so the update is
  // forced.
  if (FAutocaption) ForceProgress();
  Invalidate();
}

void TTETGauge::ForceProgress() {
  ForcedRefresh = true;
  SetProgress(FProgress);
}

void TTETGauge::SetProgress(int Value) {
  // The flag bypasses the range test too, not just the test for an unchanged value.
  if (!ForcedRefresh && (Value == FProgress || Value > FMax || Value < FMin)) return;
  FProgress = Value;
  SetText(std::to_string(FProgress) + "/" + std::to_string(FMax));
  ForcedRefresh = false;
  Repaint();
}

void TTETGauge::SetAutocaption(bool Value) {
  if (Value == FAutocaption) return;
  FAutocaption = Value;
  if (Value) ForceProgress();
  Invalidate();
}

void TTETGauge::Paint() {
  if (!Visible()) return;
  TCanvas* c = Canvas();
  const int w = Width(), h = Height();
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetWidth(2);
  c->Pen()->SetStyle(psSolid);
  c->Brush()->SetStyle(bsClear);
  c->Rectangle(1, 1, w, h);
  // With range 1 to 100 and position 50, 49/99 rounds to 49 percent; a width of 162 then gives 159
  // * 49 / 100 = 77 filled pixels.
  const int percent = int(std::lround(double(FProgress - FMin) / double(std::max(FMax - FMin, 1)) * 100.0));
  const int filled = (w - 3) * percent / 100;
  // The whole bitmap is squeezed into the filled part; its bands are horizontal, so the colours
  // don't shift as the bar grows.
  if (filled != 0) c->StretchDraw(RECT{2, 2, filled + 1, h - 2}, FGradient.get());
  if (percent < 100) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FBackcolor);
    c->Pen()->SetStyle(psClear);
    c->Rectangle(filled + 2, 2, w - 2, h - 2);
  }
  c->Brush()->SetStyle(bsClear);
  RECT all{0, 0, w, h};
  SetBkMode(c->Handle(), TRANSPARENT);
  const std::string text = Caption();
  DrawTextA(c->Handle(), text.c_str(), int(text.size()), &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
