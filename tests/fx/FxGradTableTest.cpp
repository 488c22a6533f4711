// The gradient's colour table: entries worked out by hand, and whole tables against the
// independent model for both directions.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fx/FxGrad.h"
#include "tests/support/TestSupport.h"

namespace fx_grad_table_test {

const TFxGradient::TColorTable& TableOf(TFxGradient& G, TColor From, TColor To, TGradDirection Direction) {
  G.SetStartColor(From);
  G.SetEndColor(To);
  G.SetDirection(Direction);
  return G.ColorTable();
}

// Entry n (n >= 1) is start + Round(d / 255 * (n - 1)) per channel. An exact half cannot
// arise (2 d (n - 1) is even, 255 times an odd number is not), so the rounding cases are
// the quotients nearest a half on either side, rising and falling.
TEST(FxGradientTable, EntriesWorkedOutByHand) {
  struct Case {
    const char* what;
    TColor from, to;
    TGradDirection direction;
    int index;
    TColor expected;
  } cases[] = {
      {"first entry is the start", clBlue, clBlack, gdDownRight, 0, 0xFF0000},
      {"second entry is the start too", clBlue, clBlack, gdDownRight, 1, 0xFF0000},
      {"third entry one step on", clBlue, clBlack, gdDownRight, 2, 0xFE0000},
      {"last entry one step short of the end", clBlue, clBlack, gdDownRight, 255, 0x010000},
      {"up-left: start at 255", clBlue, clBlack, gdUpLeft, 255, 0xFF0000},
      {"up-left: and at 254", clBlue, clBlack, gdUpLeft, 254, 0xFF0000},
      {"up-left: short of the end at 0", clBlue, clBlack, gdUpLeft, 0, 0x010000},
      // d = 1: (n - 1) / 255 is 0.498 at n = 128 and 0.502 at n = 129.
      {"0.498 rounds down", 0x000000, 0x000001, gdDownRight, 128, 0x000000},
      {"0.502 rounds up", 0x000000, 0x000001, gdDownRight, 129, 0x000001},
      // d = -1 in green: -0.498 rounds to 0, -0.502 to -1.
      {"-0.498 rounds toward zero", 0x000100, 0x000000, gdDownRight, 128, 0x000100},
      {"-0.502 rounds away from zero", 0x000100, 0x000000, gdDownRight, 129, 0x000000},
      // d = 3 in blue: 3 * 42 / 255 = 0.494, 3 * 43 / 255 = 0.506.
      {"3 * 42 / 255 rounds down", 0x000000, 0x030000, gdDownRight, 43, 0x000000},
      {"3 * 43 / 255 rounds up", 0x000000, 0x030000, gdDownRight, 44, 0x010000},
      // Channels apart: red 0x10 -> 0xF0 (d 224), green 0x80 -> 0x00 (d -128), blue kept.
      // n = 100: 224 * 99 / 255 = 86.96 -> 87 (0x67); -128 * 99 / 255 = -49.69 -> -50 (0x4E).
      {"channels on their own", 0x558010, 0x5500F0, gdDownRight, 100, 0x554E67},
  };
  for (const Case& c : cases) {
    TFxGradient g(nullptr);
    EXPECT_EQ(TableOf(g, c.from, c.to, c.direction)[c.index], c.expected) << c.what;
  }
}

TEST(FxGradientTable, BothDirectionsEqualTheModel) {
  const TColor pairs[][2] = {{clBlue, clBlack}, {0x2080F0, 0xF0C010}, {clWhite, 0x00FDEFE1}, {0x123456, 0x123456}};
  std::string command =
      "python3 " + (testsupport::DataDir().parent_path() / "fx" / "gradient_model.py").string() + " table";
  std::vector<std::string> ours;
  for (const auto& pair : pairs)
    for (TGradDirection direction : {gdDownRight, gdUpLeft}) {
      char args[32];
      std::snprintf(args, sizeof args, " %06X %06X %d", static_cast<unsigned>(pair[0]), static_cast<unsigned>(pair[1]),
                    static_cast<int>(direction));
      command += args;
      TFxGradient g(nullptr);
      for (TColor c : TableOf(g, pair[0], pair[1], direction)) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "%06X", static_cast<unsigned>(c));
        ours.push_back(entry);
      }
    }
  std::string out;
  ASSERT_EQ(testsupport::Run(command, &out), 0);
  std::vector<std::string> model;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) model.push_back(line);
  EXPECT_EQ(ours, model);
}

}  // namespace fx_grad_table_test
