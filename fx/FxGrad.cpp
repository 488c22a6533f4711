// TFxGradient: its colour table, the ten gradient styles and the buffered painting.
#include "fx/FxGrad.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The background of a buffered ellipse, and the colour its copy leaves transparent.
constexpr TColor kGradEllipseKey = clSilver;

// Factors are singles, as the gradient has always computed them. A single times an int
// below 2^24 is exact in double, so truncating the double product truncates the exact one.
int GradTrunc(double Value) { return static_cast<int>(std::trunc(Value)); }

int GradChannel(TColor Color, int Shift) { return (Color >> Shift) & 0xFF; }

}  // namespace

TFxGradient::TFxGradient(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(FLeft, FTop, 100, 80);
  FBuffer = std::make_unique<TBitmap>();
  BuildColorTable();
}

TFxGradient::~TFxGradient() = default;

void TFxGradient::PropertyChanged(bool Rebuild) {
  FCachedWidth = 0;
  if (Rebuild) BuildColorTable();
  Invalidate();
}

void TFxGradient::SetBuffered(bool Value) {
  if (Value == FBuffered) return;
  FBuffered = Value;
  if (Value) FBuffer = std::make_unique<TBitmap>();
  else FBuffer.reset();
  PropertyChanged(false);
}

void TFxGradient::SetDirection(TGradDirection Value) {
  if (Value == FDirection) return;
  FDirection = Value;
  PropertyChanged(true);
}

void TFxGradient::SetEndColor(TColor Value) {
  if (Value == FEndColor) return;
  FEndColor = Value;
  PropertyChanged(true);
}

void TFxGradient::SetStartColor(TColor Value) {
  if (Value == FStartColor) return;
  FStartColor = Value;
  PropertyChanged(true);
}

void TFxGradient::SetStepWidth(int Value) {
  if (Value < 1 || Value > 10 || Value == FStepWidth) return;
  FStepWidth = static_cast<TStepWidth>(Value);
  PropertyChanged(false);
}

void TFxGradient::SetStyle(TGradStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  PropertyChanged(false);
}

void TFxGradient::BuildColorTable() {
  const int shifts[3] = {0, 8, 16};
  int start[3], delta[3];
  for (int c = 0; c < 3; ++c) {
    start[c] = GradChannel(FStartColor, shifts[c]);
    delta[c] = GradChannel(FEndColor, shifts[c]) - start[c];
  }
  // Entry n steps (n - 1) / 255 of the way, so the first two entries are both the start
  // colour and the last stops one step short of the end colour.
  for (int n = 0; n < 256; ++n) {
    TColor color = 0;
    for (int c = 0; c < 3; ++c) {
      int value = start[c];
      if (n > 0) value += static_cast<int>(std::nearbyint(delta[c] / 255.0 * (n - 1)));  // halves to even
      color |= value << shifts[c];
    }
    FColorTable[FDirection == gdDownRight ? n : 255 - n] = color;
  }
}

TColor TFxGradient::Entry(double Index) const { return FColorTable[std::clamp(GradTrunc(Index), 0, 255)]; }

void TFxGradient::Dispatch(TMessage& Message) {
  // The gradient covers its area itself; erasing first would only flicker.
  if (Message.Msg == WM_ERASEBKGND) {
    Message.Result = 1;
    return;
  }
  TGraphicControl::Dispatch(Message);
}

void TFxGradient::Paint() {
  const int W = Width(), H = Height();
  if (W <= 0 || H <= 0) return;  // no pixel to paint
  TCanvas* canvas = Canvas();
  if (!FBuffered || !FBuffer) {
    DrawGradient(canvas);
    return;
  }
  if (W != FCachedWidth || H != FCachedHeight) {
    FCachedWidth = W;
    FCachedHeight = H;
    FBuffer->SetSize(W, H);
    DrawGradient(FBuffer->Canvas());
  }
  if (FStyle == gsEllipse) {
    const RECT r{0, 0, W - 1, H - 1};
    canvas->Brush()->SetStyle(bsClear);
    canvas->FillRect(r);
    canvas->BrushCopy(r, FBuffer.get(), r, kGradEllipseKey);
  } else {
    canvas->Draw(0, 0, FBuffer.get());
  }
}

void TFxGradient::DrawGradient(TCanvas* ACanvas) {
  const int W = Width(), H = Height();
  if (FBuffered && FStyle == gsEllipse) {
    ACanvas->Brush()->SetColor(kGradEllipseKey);
    ACanvas->FillRect(RECT{0, 0, W, H});
  }
  switch (FStyle) {
    case gsDiagonalRising:
    case gsDiagonalFalling: DrawDiagonals(ACanvas, W, H); break;
    case gsEllipse: DrawEllipses(ACanvas, W, H); break;
    case gsPyramid: DrawPyramid(ACanvas, W, H); break;
    default: DrawBands(ACanvas, W, H); break;
  }
}

void TFxGradient::DrawBands(TCanvas* ACanvas, int W, int H) {
  const float sx = static_cast<float>(W) / 255.0f, sy = static_cast<float>(H) / 255.0f;
  const int bw = GradTrunc(sx + 1.0), bh = GradTrunc(sy + 1.0);
  if (FStyle != gsHorizontal && FStyle != gsVertical) ACanvas->Pen()->SetStyle(psClear);
  int x = 0, y = 0;  // where the bands of the two linear styles start
  for (int i = 0; i < 256; ++i) {
    ACanvas->Brush()->SetColor(FColorTable[i]);
    switch (FStyle) {
      case gsCornerTopLeft:
        x = GradTrunc((255 - i) * static_cast<double>(sx));
        y = GradTrunc((255 - i) * static_cast<double>(sy));
        ACanvas->Polygon({{0, y}, {x, y}, {x, 0}, {x + bw, 0}, {x + bw, y + bh}, {0, y + bh}});
        break;
      case gsCornerTopRight:
        x = GradTrunc(i * static_cast<double>(sx));
        y = GradTrunc((255 - i) * static_cast<double>(sy));
        ACanvas->Polygon({{x + bw, 0}, {x + bw, y}, {W, y}, {W, y + bh}, {x, y + bh}, {x, 0}});
        break;
      case gsCornerBottomRight:
        x = GradTrunc(i * static_cast<double>(sx));
        y = GradTrunc(i * static_cast<double>(sy));
        ACanvas->Polygon({{W, y + bh}, {x + bw, y + bh}, {x + bw, H}, {x, H}, {x, y}, {W, y}});
        break;
      case gsCornerBottomLeft:
        x = GradTrunc((255 - i) * static_cast<double>(sx));
        y = GradTrunc(i * static_cast<double>(sy));
        ACanvas->Polygon({{x, H}, {x, y + bh}, {0, y + bh}, {0, y}, {x + bw, y}, {x + bw, H}});
        break;
      case gsHorizontal:
        // Band i starts where band i - 1 was computed to, so bands 0 and 1 share the left edge.
        ACanvas->FillRect(RECT{x, 0, x + bw, H});
        x = GradTrunc(i * static_cast<double>(sx));
        break;
      default:  // gsVertical
        ACanvas->FillRect(RECT{0, y, W, y + bh});
        y = GradTrunc(i * static_cast<double>(sy));
        break;
    }
  }
}

void TFxGradient::DrawDiagonals(TCanvas* ACanvas, int W, int H) {
  const float sx = static_cast<float>(W) / 127.0f, sy = static_cast<float>(H) / 127.0f;
  const int bw = GradTrunc(sx + 1.0), bh = GradTrunc(sy + 1.0);
  // Built first, filled afterwards: entry i paints polygon i, so entry 128 + i the far half.
  std::vector<std::vector<POINT>> polygons(256);
  for (int i = 0; i < 128; ++i) {
    const int x = GradTrunc(i * static_cast<double>(sx));
    if (FStyle == gsDiagonalFalling) {
      const int y = GradTrunc(i * static_cast<double>(sy));
      polygons[i] = {{x, 0}, {x + bw, 0}, {0, y + bh}, {0, y}};
      polygons[128 + i] = {{W, y}, {W, y + bh}, {x + bw, H}, {x, H}};
    } else {
      const int y = GradTrunc((127 - i) * static_cast<double>(sy));
      polygons[i] = {{x, H}, {x + bw, H}, {0, y}, {0, y + bh}};
      polygons[128 + i] = {{W, y + bh}, {W, y}, {x + bw, 0}, {x, 0}};
    }
  }
  ACanvas->Pen()->SetStyle(psClear);
  for (int i = 0; i < 256; ++i) {
    ACanvas->Brush()->SetColor(FColorTable[i]);
    ACanvas->Polygon(polygons[i]);
  }
}

void TFxGradient::DrawEllipses(TCanvas* ACanvas, int W, int H) {
  const int m = W / 2 - 2;
  // Widths 0 to 5: no ring fits, and m = 0 or W = 0 would divide by zero below.
  if (m <= 0) return;
  ACanvas->Pen()->SetWidth(1);
  ACanvas->Pen()->SetStyle(psClear);
  const float ry = static_cast<float>(H) / static_cast<float>(W);
  const float f = 255.0f / static_cast<float>(m);
  int x = 1, y = 1;
  for (int i = 2; i < m; i += FStepWidth) {
    ACanvas->Brush()->SetColor(Entry(i * static_cast<double>(f)));
    ACanvas->Ellipse(x, y, W - x, H - y);
    y = GradTrunc(i * static_cast<double>(ry));
    x = i;
  }
}

void TFxGradient::DrawPyramid(TCanvas* ACanvas, int W, int H) {
  // Without width and height there is no border to run along, and the factor divides by zero.
  if (W + H <= 0) return;
  const int cx = W / 2, cy = H / 2;
  TPen* pen = ACanvas->Pen();
  pen->SetWidth(FStepWidth);
  pen->SetStyle(psSolid);
  const float f = 255.0f / static_cast<float>(W + H);
  // Each segment takes the colour of its border point's position x + y along the border.
  for (int x = 0; x <= W; x += FStepWidth) {
    pen->SetColor(Entry(x * static_cast<double>(f)));
    ACanvas->MoveTo(x, 0);
    ACanvas->LineTo(cx, cy);
    pen->SetColor(Entry((x + H) * static_cast<double>(f)));
    ACanvas->LineTo(x, H);
  }
  for (int y = 0; y <= H; y += FStepWidth) {
    pen->SetColor(Entry((W + y) * static_cast<double>(f)));
    ACanvas->MoveTo(W, y);
    ACanvas->LineTo(cx, cy);
    pen->SetColor(Entry(y * static_cast<double>(f)));
    ACanvas->LineTo(-1, y);
  }
}
