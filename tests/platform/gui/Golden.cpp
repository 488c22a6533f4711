/*
 * Compares drawn bitmaps with stored PNG images and gives tests a memory bitmap to draw on. A
 * canvas pairs a device context with a filled bitmap and releases both when destroyed. The
 * comparison reads the drawing and its stored image into equal pixel layouts, then counts pixels
 * that differ too much. With the update variable set, it writes the stored image instead.
 */
#include "tests/platform/gui/Golden.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/gui/ImageFiles.h"
#include "platform/gui/WinUser.h"
#include "tests/support/TestSupport.h"

namespace goldens {

namespace {

// The negative height asks for rows from the top down, so pixel (x, y) is at y * w + x; 32-bit
// rows need no padding.
std::vector<uint32_t> Pixels(HBITMAP bm, int& w, int& h) {
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  w = info.bmWidth;
  h = info.bmHeight;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  GetDIBits(nullptr, bm, 0, static_cast<UINT>(h), px.data(), &bmi, DIB_RGB_COLORS);
  return px;
}

}  // namespace

COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A bitmap fits in one DC at a time, so the caller's must not be selected elsewhere.
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

::testing::AssertionResult Matches(HBITMAP bitmap, const std::string& name, int tolerance, int maxBadPixels) {
  auto golden = testsupport::DataDir() / "gui" / (name + ".png");
  // Any value counts, even 0, and nothing is compared.
  if (std::getenv("TAGVANE_UPDATE_GOLDENS")) {
    std::filesystem::create_directories(golden.parent_path());
    if (!SaveBitmapAsPng(bitmap, golden.string())) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  // Saved before comparing, so that failure messages can point to it; it stays after a pass too.
  auto actualFile = std::filesystem::temp_directory_path() / ("tagvane-actual-" + name + ".png");
  SaveBitmapAsPng(bitmap, actualFile.string());
  HBITMAP expected = LoadBitmapFromImageFile(golden.string());
  if (!expected)
    return ::testing::AssertionFailure() << "no golden " << golden << " (drawing saved as " << actualFile
                                         << "; run with TAGVANE_UPDATE_GOLDENS=1 to create it)";
  int w1, h1, w2, h2;
  auto a = Pixels(bitmap, w1, h1);
  auto b = Pixels(expected, w2, h2);
  DeleteObject(expected);
  if (w1 != w2 || h1 != h2)
    return ::testing::AssertionFailure() << name << ": size " << w1 << "x" << h1 << ", golden " << w2 << "x" << h2;
  int bad = 0, firstX = -1, firstY = -1;
  for (size_t i = 0; i < a.size(); ++i) {
    // The top byte is ignored. With tolerance 2, 100 against 102 passes and 103 fails; the break
    // counts each pixel once.
    for (int shift = 0; shift < 24; shift += 8) {
      int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
      if (d > tolerance) {
        // At width 5, index 7 is (2, 1).
        if (bad++ == 0) firstX = static_cast<int>(i % w1), firstY = static_cast<int>(i / w1);
        break;
      }
    }
  }
  if (bad > maxBadPixels)
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ (first at " << firstX << ","
                                         << firstY << "); drawing saved as " << actualFile;
  return ::testing::AssertionSuccess();
}

Canvas::Canvas(int width, int height, COLORREF fill) {
  dc_ = CreateCompatibleDC(nullptr);
  bm_ = CreateCompatibleBitmap(nullptr, width, height);
  old_ = SelectObject(dc_, bm_);
  HBRUSH b = CreateSolidBrush(fill);
  RECT r{0, 0, width, height};
  FillRect(dc_, &r, b);
  DeleteObject(b);
}

Canvas::~Canvas() {
  // The bitmap must leave the DC before it is deleted.
  SelectObject(dc_, old_);
  DeleteDC(dc_);
  DeleteObject(bm_);
}

}  // namespace goldens
