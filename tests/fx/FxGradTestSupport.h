// Painting a gradient control as its parent would, and reading the pixels back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fx/FxGrad.h"
#include "platform/gui/WinGdi.h"
#include "tests/platform/gui/Golden.h"

namespace fx_test {

// The pixels of a painted area, as COLORREF (0x00BBGGRR).
struct Shot {
  int w = 0, h = 0;
  std::vector<COLORREF> px;
  COLORREF At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

inline Shot Read(HBITMAP Bitmap, int W, int H) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = W;
  bmi.bmiHeader.biHeight = -H;
  bmi.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> raw(static_cast<std::size_t>(W) * H);
  GetDIBits(nullptr, Bitmap, 0, static_cast<UINT>(H), raw.data(), &bmi, DIB_RGB_COLORS);
  Shot s{W, H, {}};
  for (std::uint32_t p : raw) s.px.push_back(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
  return s;
}

// What the parent does for a graphic child at (Left, Top): origin moved, clipped to the
// control's bounds, WM_PAINT with the DC.
inline void PaintAsChild(HDC DC, TControl& Control, int Left, int Top) {
  const int saved = SaveDC(DC);
  SetViewportOrgEx(DC, Left, Top, nullptr);
  IntersectClipRect(DC, 0, 0, Control.Width(), Control.Height());
  Control.Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  RestoreDC(DC, saved);
}

// The control painted at (Margin, Margin) of an area filled with Background that is
// Margin wider on every side.
inline Shot PaintOver(TControl& Control, COLORREF Background, int Margin = 0) {
  const int w = std::max(Control.Width() + 2 * Margin, 1), h = std::max(Control.Height() + 2 * Margin, 1);
  goldens::Canvas canvas(w, h, Background);
  PaintAsChild(canvas.dc(), Control, Margin, Margin);
  return Read(canvas.bitmap(), w, h);
}

// A gradient that counts how often it draws itself.
class CountingGradient : public TFxGradient {
public:
  using TFxGradient::TFxGradient;
  int Draws = 0;

protected:
  void DrawGradient(TCanvas* ACanvas) override {
    ++Draws;
    TFxGradient::DrawGradient(ACanvas);
  }
};

}  // namespace fx_test
