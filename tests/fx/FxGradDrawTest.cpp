// What the gradient paints: every style against an independent model of its formulas,
// pixels worked out by hand, golden strips of the ten styles, uniform and mirrored
// tables, and the sizes whose factors would divide by zero.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fx/FxGrad.h"
#include "tests/fx/FxGradTestSupport.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"

namespace fx_grad_draw_test {

using fx_test::PaintOver;
using fx_test::Shot;

constexpr COLORREF kMagenta = 0xFF00FF;  // a background no table of these tests holds
// Start and end differ in every channel, rising in two and falling in one.
constexpr TColor kFrom = 0x2080F0, kTo = 0xF0C010;

std::string ModelScript() { return (testsupport::DataDir().parent_path() / "fx" / "gradient_model.py").string(); }

void WritePpm(const Shot& S, const std::string& Path) {
  std::ofstream out(Path, std::ios::binary);
  out << "P6\n" << S.w << ' ' << S.h << "\n255\n";
  for (COLORREF c : S.px)
    out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c >> 16));
}

TEST(FxGradientDraw, EveryStyleMatchesTheModel) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1, 1}, {3, 7}, {4, 9}, {5, 5}, {100, 80}, {255, 255}, {300, 40}, {37, 200}};
  struct Variant {
    bool buffered;
    int step;
    bool allSizes;
  };
  // Every size buffered at step 1; unbuffered and a wider step at one size.
  const Variant variants[] = {{true, 1, true}, {false, 1, false}, {true, 3, false}};
  testsupport::TempDir dir;
  std::ofstream manifest(dir.file("manifest"));
  int n = 0;
  for (const Variant& v : variants)
    for (const Size& size : sizes) {
      if (!v.allSizes && size.w != 100) continue;
      for (int direction = 0; direction < 2; ++direction)
        for (int style = 0; style < 10; ++style) {
          if (v.step != 1 && style != gsEllipse && style != gsPyramid) continue;
          TFxGradient g(nullptr);
          g.SetBounds(0, 0, size.w, size.h);
          g.SetStartColor(kFrom);
          g.SetEndColor(kTo);
          g.SetDirection(static_cast<TGradDirection>(direction));
          g.SetStyle(static_cast<TGradStyle>(style));
          g.SetStepWidth(v.step);
          g.SetBuffered(v.buffered);
          const std::string file = dir.file("case" + std::to_string(n++) + ".ppm");
          WritePpm(PaintOver(g, kMagenta), file);
          char line[200];
          std::snprintf(line, sizeof line, "%s %d %d %d %d %06X %06X %d %d %06X\n", file.c_str(), size.w, size.h, style,
                        direction, static_cast<unsigned>(kFrom), static_cast<unsigned>(kTo), v.step, v.buffered ? 1 : 0,
                        static_cast<unsigned>(kMagenta));
          manifest << line;
        }
    }
  manifest.close();
  std::string out;
  EXPECT_EQ(testsupport::Run("python3 " + ModelScript() + " check " + dir.file("manifest"), &out), 0) << out;
  EXPECT_NE(out.find(std::to_string(n) + " cases, 0 differ"), std::string::npos) << out;
}

// Pixels worked out by hand from the formulas.
TEST(FxGradientDraw, PixelsWorkedOutByHand) {
  struct Probe {
    const char* what;
    int w, h;
    TGradStyle style;
    TGradDirection direction;
    TColor from, to;
    int x, y;
    COLORREF expected;
  } probes[] = {
      // Blue to black: entry n (n >= 1) has blue 256 - n. sy = 80/255 = 0.3137, bands 1 high;
      // band i starts at Trunc((i - 1) * sy). Row 0 last gets band 4 (Trunc(3 * sy) = 0).
      {"vertical top row", 100, 80, gsVertical, gdDownRight, clBlue, clBlack, 50, 0, 0xFC0000},
      // Row 40: (i - 1) * sy in [40, 41) for i - 1 = 128..130, the last is band 131.
      {"vertical row 40", 100, 80, gsVertical, gdDownRight, clBlue, clBlack, 50, 40, 0x7D0000},
      // Row 79: band 255 (254 * sy = 79.69), one step short of black.
      {"vertical bottom row", 100, 80, gsVertical, gdDownRight, clBlue, clBlack, 0, 79, 0x010000},
      // Mirrored: entry i holds what entry 255 - i held; the bottom row has the start colour.
      {"up-left bottom row", 100, 80, gsVertical, gdUpLeft, clBlue, clBlack, 99, 79, 0xFF0000},
      {"up-left top row", 100, 80, gsVertical, gdUpLeft, clBlue, clBlack, 99, 0, 0x050000},
      // Red to green: entry n has red 256 - n and green n - 1. sx = 300/255 = 1.176, bands 2
      // wide; column 0 last gets band 1 (band 2 starts at 1), the start colour.
      {"horizontal left edge", 300, 40, gsHorizontal, gdDownRight, clRed, clLime, 0, 20, 0x0000FF},
      // Column 150: bands 129 (start Trunc(128 * sx) = 150) and 128 (149); 129 is drawn last.
      {"horizontal column 150", 300, 40, gsHorizontal, gdDownRight, clRed, clLime, 150, 20, 0x00807F},
      {"horizontal right edge", 300, 40, gsHorizontal, gdDownRight, clRed, clLime, 299, 0, 0x00FE01},
      // 255 x 255: sx = sy = 1, L-shaped bands 2 wide with their corner at (255 - i, 255 - i).
      // The corner pixel is entry 255; (200, 10) lies last in the arm of band 56 (x = 199).
      {"top-left corner", 255, 255, gsCornerTopLeft, gdDownRight, clBlue, clBlack, 0, 0, 0x010000},
      {"top-left arm", 255, 255, gsCornerTopLeft, gdDownRight, clBlue, clBlack, 200, 10, 0xC80000},
      {"top-left other arm", 255, 255, gsCornerTopLeft, gdDownRight, clBlue, clBlack, 10, 200, 0xC80000},
      // The opposite corner: bands 1 and 2 (corners at 254 and 253, 2 wide) reach it, 2 last.
      {"top-left far corner", 255, 255, gsCornerTopLeft, gdDownRight, clBlue, clBlack, 254, 254, 0xFE0000},
  };
  for (const Probe& p : probes) {
    TFxGradient g(nullptr);
    g.SetBounds(0, 0, p.w, p.h);
    g.SetStyle(p.style);
    g.SetDirection(p.direction);
    g.SetStartColor(p.from);
    g.SetEndColor(p.to);
    EXPECT_EQ(PaintOver(g, kMagenta).At(p.x, p.y), p.expected) << p.what;
  }
}

// The ten styles side by side, both directions, as golden strips.
TEST(FxGradientDraw, GoldenStripsOfTheTenStyles) {
  constexpr int kTileW = 48, kTileH = 36, kGap = 4;
  for (TGradDirection direction : {gdDownRight, gdUpLeft}) {
    goldens::Canvas strip(10 * (kTileW + kGap) + kGap, kTileH + 2 * kGap, 0xE0E0E0);
    for (int style = 0; style < 10; ++style) {
      TFxGradient g(nullptr);
      g.SetBounds(0, 0, kTileW, kTileH);
      g.SetStyle(static_cast<TGradStyle>(style));
      g.SetDirection(direction);
      g.SetStartColor(0x00A5FF);  // orange
      g.SetEndColor(clNavy);
      fx_test::PaintAsChild(strip.dc(), g, kGap + style * (kTileW + kGap), kGap);
    }
    EXPECT_TRUE(goldens::Matches(
        strip.bitmap(), direction == gdDownRight ? "fx_gradient_styles_down_right" : "fx_gradient_styles_up_left"));
  }
}

TEST(FxGradientDraw, EqualColoursFillUniformly) {
  for (int style = 0; style < 10; ++style) {
    TFxGradient g(nullptr);
    g.SetBounds(0, 0, 60, 40);
    g.SetStyle(static_cast<TGradStyle>(style));
    g.SetStartColor(0x3366CC);
    g.SetEndColor(0x3366CC);
    const Shot s = PaintOver(g, kMagenta);
    int painted = 0;
    for (COLORREF c : s.px) {
      if (c == 0x3366CC) ++painted;
      else EXPECT_EQ(c, kMagenta) << "style " << style;  // only the ellipse leaves pixels alone
    }
    if (style == gsEllipse) {
      EXPECT_EQ(s.At(30, 20), 0x3366CCu);
    } else {
      EXPECT_EQ(painted, 60 * 40) << "style " << style;
    }
  }
}

// Narrow and empty sizes, where several factors would divide by zero, in every style:
// nothing is drawn outside the control, and an ellipse narrower than 10 draws nothing.
TEST(FxGradientDraw, SmallAndEmptySizesStayInsideAndRaiseNothing) {
  constexpr int kMargin = 2;
  for (int style = 0; style < 10; ++style)
    for (bool buffered : {true, false})
      for (int w = 0; w <= 9; ++w)
        for (int h = 0; h <= 3; ++h) {
          TFxGradient g(nullptr);
          g.SetBounds(0, 0, w, h);
          g.SetStyle(static_cast<TGradStyle>(style));
          g.SetBuffered(buffered);
          g.SetStepWidth(1 + w % 3);
          const Shot s = PaintOver(g, kMagenta, kMargin);
          int outside = 0, painted = 0;
          for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
              const bool in = x >= kMargin && x < kMargin + w && y >= kMargin && y < kMargin + h;
              if (s.At(x, y) != kMagenta) ++(in ? painted : outside);
            }
          EXPECT_EQ(outside, 0) << "style " << style << " " << w << "x" << h << " buffered " << buffered;
          if (style == gsEllipse || w == 0 || h == 0) {
            EXPECT_EQ(painted, 0) << "style " << style << " " << w << "x" << h << " buffered " << buffered;
          }
        }
  // The named cases: 0 x 0, 1 x 1 and 5 x 5 ellipses, a 0 x 0 pyramid.
  struct Case {
    int w, h;
    TGradStyle style;
  } cases[] = {{0, 0, gsEllipse}, {1, 1, gsEllipse}, {4, 30, gsEllipse}, {5, 5, gsEllipse}, {0, 0, gsPyramid}};
  for (const Case& c : cases)
    for (bool buffered : {true, false}) {
      TFxGradient g(nullptr);
      g.SetBounds(0, 0, c.w, c.h);
      g.SetStyle(c.style);
      g.SetBuffered(buffered);
      const Shot s = PaintOver(g, kMagenta, kMargin);
      EXPECT_EQ(s.px, std::vector<COLORREF>(s.px.size(), kMagenta)) << c.w << "x" << c.h << " style " << c.style;
    }
}

}  // namespace fx_grad_draw_test
