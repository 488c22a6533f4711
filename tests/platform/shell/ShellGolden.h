// Golden-image checks for the shell's drawing: a bitmap is compared with a PNG kept in
// tests/data/shell. Set TAGVANE_UPDATE_GOLDENS=1 to rewrite the PNGs from the current
// drawing (then look at them before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/WinGdi.h"

namespace shellgolden {

// The bitmap's pixels, top row first, as 0x00RRGGBB; its size in *w and *h.
std::vector<std::uint32_t> Pixels(HBITMAP bm, int* w, int* h);

// Channels may differ by up to `tolerance`; up to `maxBadPixels` pixels may differ by
// more (text renders a little differently between builds). A failing drawing is saved
// as tagvane-actual-<name>.png in the temporary folder.
::testing::AssertionResult LooksLike(HBITMAP shot, const std::string& name, int tolerance, int maxBadPixels);

}  // namespace shellgolden
