// Golden-image checks for drawing tests: a bitmap is compared with a PNG kept in
// tests/data/gui. Set TAGVANE_UPDATE_GOLDENS=1 to rewrite the PNGs from the
// current drawing (then look at them before committing).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/WinGdi.h"

namespace goldens {

// Pixels may differ by up to `tolerance` per channel; up to `maxBadPixels` may
// differ by more (anti-aliased text renders slightly differently between builds).
::testing::AssertionResult Matches(HBITMAP bitmap, const std::string& name, int tolerance = 0, int maxBadPixels = 0);

// One pixel of a bitmap (not selected into any DC).
COLORREF PixelOf(HBITMAP bitmap, int x, int y);

// A memory DC over a fresh 32-bit bitmap filled with a colour; frees both.
class Canvas {
public:
  Canvas(int width, int height, COLORREF fill);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bm_; }

private:
  HDC dc_;
  HBITMAP bm_;
  HGDIOBJ old_;
};

}  // namespace goldens
