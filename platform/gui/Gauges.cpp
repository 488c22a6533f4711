// TGauge: its range and progress, and the painting of a bar, pie or text with the percentage
// written over it.
#include "platform/gui/Gauges.h"

#include <algorithm>
#include <cmath>
#include <vector>

TGauge::TGauge(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle = TControlStyle{csFramed, csOpaque};
  FWidth = 100;
  FHeight = 100;
}

void TGauge::SetKind(TGaugeKind Value) {
  FKind = Value;
  Invalidate();
}
void TGauge::SetMinValue(int Value) {
  FMinValue = Value;
  if (FMaxValue < FMinValue) FMaxValue = FMinValue;
  SetProgress(FProgress);
  Invalidate();
}
void TGauge::SetMaxValue(int Value) {
  FMaxValue = Value;
  if (FMinValue > FMaxValue) FMinValue = FMaxValue;
  SetProgress(FProgress);
  Invalidate();
}
void TGauge::SetProgress(int Value) {
  Value = std::clamp(Value, FMinValue, FMaxValue);
  if (Value == FProgress) return;
  const int before = PercentDone();
  FProgress = Value;
  // The gauge draws only the whole percent: a long run steps thousands of times between two
  // pictures, and each needless repaint costs the loop that steps it.
  if (PercentDone() != before) Invalidate();
}
void TGauge::SetForeColor(TColor Value) {
  FForeColor = Value;
  Invalidate();
}
void TGauge::SetBackColor(TColor Value) {
  FBackColor = Value;
  Invalidate();
}
void TGauge::SetShowText(bool Value) {
  FShowText = Value;
  Invalidate();
}
void TGauge::SetBorder(bool Value) {
  FBorder = Value;
  Invalidate();
}

int TGauge::PercentDone() const {
  long long range = static_cast<long long>(FMaxValue) - FMinValue;
  if (range <= 0) return 0;
  return static_cast<int>((static_cast<long long>(FProgress) - FMinValue) * 100 / range);
}

void TGauge::Paint() {
  HDC dc = Canvas()->Handle();
  RECT r = ClientRect();
  if (FBorder) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  HBRUSH back = CreateSolidBrush(ColorToRGB(FBackColor)), fore = CreateSolidBrush(ColorToRGB(FForeColor));
  FillRect(dc, &r, back);
  int percent = PercentDone();
  RECT done = r;
  switch (FKind) {
    case gkHorizontalBar: done.right = r.left + (r.right - r.left) * percent / 100; break;
    case gkVerticalBar: done.top = r.bottom - (r.bottom - r.top) * percent / 100; break;
    case gkText: done = RECT{0, 0, 0, 0}; break;
    case gkPie: {
      done = RECT{0, 0, 0, 0};
      // The done part of the circle from twelve o'clock, clockwise.
      double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
      double rx = (r.right - r.left) / 2.0 - 1, ry = (r.bottom - r.top) / 2.0 - 1;
      HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(FForeColor));
      HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Ellipse(dc, r.left, r.top, r.right, r.bottom);
      if (percent > 0) {
        std::vector<POINT> pts{POINT{static_cast<LONG>(cx), static_cast<LONG>(cy)}};
        int steps = std::max(2, percent * 72 / 100);
        for (int i = 0; i <= steps; ++i) {
          double a = 2 * 3.14159265358979 * percent / 100.0 * i / steps;
          pts.push_back(POINT{static_cast<LONG>(std::lround(cx + rx * std::sin(a))),
                              static_cast<LONG>(std::lround(cy - ry * std::cos(a)))});
        }
        SelectObject(dc, fore);
        Polygon(dc, pts.data(), static_cast<int>(pts.size()));
      }
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(pen);
      break;
    }
  }
  if (FKind == gkHorizontalBar || FKind == gkVerticalBar) FillRect(dc, &done, fore);
  if (FShowText) {
    std::u16string t = typinfo::Utf8ToWide(std::to_string(percent) + "%");
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    UINT f = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    // The text in the fore colour over the back, and in the back colour over the done part.
    int saved = SaveDC(dc);
    // Over a pie both colours meet anywhere: the font's colour reads on either.
    SetTextColor(dc, ColorToRGB(FKind == gkPie ? Font()->Color() : FForeColor));
    if (!IsRectEmpty(&done)) ExcludeClipRect(dc, done.left, done.top, done.right, done.bottom);
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, f);
    RestoreDC(dc, saved);
    if (!IsRectEmpty(&done)) {
      saved = SaveDC(dc);
      IntersectClipRect(dc, done.left, done.top, done.right, done.bottom);
      SetTextColor(dc, ColorToRGB(FBackColor));
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, f);
      RestoreDC(dc, saved);
    }
    SelectObject(dc, old);
  }
  DeleteObject(back);
  DeleteObject(fore);
}
