/*
 * Turns bitmaps into arrays of 32-bit pixels and compares a drawing with its stored PNG channel by
 * channel. LooksLike first rewrites the PNG if the environment asks for it, then loads the file
 * and sends both bitmaps through Pixels, so a run that updates still checks what was written. The
 * sizes have to agree before the pixels are walked.
 */
#include "tests/platform/shell/ShellGolden.h"

#include <cstdlib>
#include <filesystem>

#include "platform/gui/ImageFiles.h"
#include "tests/support/TestSupport.h"

namespace shellgolden {

std::vector<std::uint32_t> Pixels(HBITMAP bm, int* w, int* h) {
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  *w = info.bmWidth;
  *h = info.bmHeight;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = *w;
  // A negative height asks for rows from the top down.
  bmi.bmiHeader.biHeight = -*h;
  bmi.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(*w) * *h);
  GetDIBits(nullptr, bm, 0, static_cast<UINT>(*h), px.data(), &bmi, DIB_RGB_COLORS);
  // The top byte holds no colour, so it must not count as a difference.
  for (auto& p : px) p &= 0xFFFFFF;
  return px;
}

::testing::AssertionResult LooksLike(HBITMAP shot, const std::string& name, int tolerance, int maxBadPixels) {
  namespace fs = std::filesystem;
  const fs::path golden = testsupport::DataDir() / "shell" / (name + ".png");
  if (std::getenv("TAGVANE_UPDATE_GOLDENS")) {
    fs::create_directories(golden.parent_path());
    if (!SaveBitmapAsPng(shot, golden.string())) return ::testing::AssertionFailure() << "cannot write " << golden;
  }
  HBITMAP expected = LoadBitmapFromImageFile(golden.string());
  if (!expected) return ::testing::AssertionFailure() << "no golden " << golden;
  int w1, h1, w2, h2;
  const auto a = Pixels(shot, &w1, &h1), b = Pixels(expected, &w2, &h2);
  DeleteObject(expected);
  // Equal sizes let one index address both arrays below.
  if (w1 != w2 || h1 != h2) return ::testing::AssertionFailure() << "size differs from " << golden;
  int bad = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) {
        ++bad;
        // A pixel counts once, however many of its channels are off.
        break;
      }
    }
  }
  if (bad > maxBadPixels) {
    SaveBitmapAsPng(shot, (fs::temp_directory_path() / ("tagvane-actual-" + name + ".png")).string());
    return ::testing::AssertionFailure() << bad << " pixels differ from " << golden;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace shellgolden
