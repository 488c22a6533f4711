// The program's pictures as the windows load them: every image list holds, at each number
// a window asks for, exactly the square of the drawn strip at that number (its magenta
// transparent), the numbers nobody asks for are empty, the pictures are the drawn files,
// the icon is a 32 x 32 with a transparent outside; and the committed files are what the
// drawing script makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/res/AppImages.h"
#include "platform/gui/ImageFiles.h"
#include "platform/gui/WinUser.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

fs::path ResFolder() { return testsupport::DataDir().parent_path().parent_path() / "app" / "res"; }

std::vector<COLORREF> PixelsIn(HDC dc, int width, int height) {
  std::vector<COLORREF> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
  return pixels;
}

// Every pixel of a bitmap as a COLORREF, row by row.
std::vector<COLORREF> PixelsOf(HBITMAP bitmap, int& width, int& height) {
  BITMAP info;
  GetObject(bitmap, sizeof info, &info);
  width = info.bmWidth;
  height = info.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  std::vector<COLORREF> pixels = PixelsIn(dc, width, height);
  SelectObject(dc, old);
  DeleteDC(dc);
  return pixels;
}
// A TBitmap's own canvas holds it: read it there.
std::vector<COLORREF> PixelsOf(TBitmap& bitmap) {
  return PixelsIn(bitmap.Canvas()->Handle(), bitmap.Width(), bitmap.Height());
}

struct File {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

File ReadPng(const std::string& name) {
  File f;
  HBITMAP bm = LoadBitmapFromImageFile((ResFolder() / (name + ".png")).string());
  EXPECT_NE(bm, nullptr) << name;
  if (!bm) return f;
  f.pixels = PixelsOf(bm, f.width, f.height);
  DeleteObject(bm);
  return f;
}

struct StripCase {
  const char* name;
  int size, count;
  std::set<int> asked;  // the numbers the windows use
};

}  // namespace

TEST(AppImages, ListsHoldTheDrawnImagesAtTheirNumbers) {
  const StripCase strips[] = {
      {app::RES_IMG_TREE, 16, 28, {0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 23, 25, 27}},
      {app::RES_IMG_72X72, 72, 3, {0, 1, 2}},
      {app::RES_IMG_16X16,
       16,
       53,
       {app::IMG_REFRESH, app::IMG_STOP, app::IMG_UP, app::IMG_OPEN_FOLDER, app::IMG_ABOUT, app::IMG_CLOSE,
        app::IMG_VIEWER, 37, 52}},
  };
  const COLORREF magenta = RGB(255, 0, 255);
  for (const StripCase& s : strips) {
    SCOPED_TRACE(s.name);
    TImageList list(nullptr);
    // Loading again replaces the images, it does not add to them.
    app::LoadImageStrip(list, s.name);
    app::LoadImageStrip(list, s.name);
    ASSERT_EQ(list.Count(), s.count);
    EXPECT_EQ(list.Width(), s.size);
    EXPECT_EQ(list.Height(), s.size);
    const File png = ReadPng(s.name);
    ASSERT_EQ(png.width, s.size * s.count);
    ASSERT_EQ(png.height, s.size);
    std::set<std::vector<COLORREF>> distinct;
    for (int i = 0; i < s.count; ++i) {
      TBitmap image, mask;
      ASSERT_TRUE(list.GetImages(i, &image, &mask)) << i;
      ASSERT_EQ(image.Width(), s.size);
      ASSERT_EQ(mask.Height(), s.size);
      const std::vector<COLORREF> got = PixelsOf(image), clear = PixelsOf(mask);
      int opaque = 0, wrong = 0;
      for (int y = 0; y < s.size; ++y)
        for (int x = 0; x < s.size; ++x) {
          const COLORREF drawn = png.at(i * s.size + x, y);
          const size_t k = static_cast<size_t>(y * s.size + x);
          const bool transparent = clear[k] == RGB(255, 255, 255);
          if (transparent != (drawn == magenta) || (!transparent && got[k] != drawn)) ++wrong;
          if (!transparent) ++opaque;
        }
      EXPECT_EQ(wrong, 0) << "image " << i;
      if (s.asked.count(i)) {
        // A real picture, not a stray pixel, and not the same as another one asked for.
        EXPECT_GE(opaque, s.size * s.size / 4) << "image " << i;
        EXPECT_TRUE(distinct.insert(got).second) << "image " << i;
      } else {
        EXPECT_EQ(opaque, 0) << "image " << i;
      }
    }
  }
}

TEST(AppImages, PicturesAndIcon) {
  const std::pair<const char*, SIZE> pictures[] = {
      {app::RES_SPLASH, {420, 240}}, {app::RES_PROGRESS, {312, 100}}, {app::RES_ABOUT, {64, 64}}};
  for (const auto& [name, size] : pictures) {
    SCOPED_TRACE(name);
    TBitmap bitmap;
    app::LoadPicture(bitmap, name);
    EXPECT_EQ(bitmap.Width(), size.cx);
    EXPECT_EQ(bitmap.Height(), size.cy);
    EXPECT_EQ(PixelsOf(bitmap), ReadPng(name).pixels);
  }
  TBitmap none;
  EXPECT_THROW(app::LoadPicture(none, "NO_SUCH_PICTURE"), EResNotFound);

  HICON icon = app::ProgramIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(app::ProgramIcon(), icon);  // one shared handle
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(icon, &info));
  int w, h, mw, mh;
  const std::vector<COLORREF> colour = PixelsOf(info.hbmColor, w, h), clear = PixelsOf(info.hbmMask, mw, mh);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  ASSERT_EQ(w, 32);
  ASSERT_EQ(h, 32);
  // Rounded corners are transparent, the middle is the orange tag.
  EXPECT_EQ(clear[0], RGB(255, 255, 255));
  EXPECT_EQ(clear[32 * 32 - 1], RGB(255, 255, 255));
  EXPECT_EQ(clear[16 * 32 + 16], RGB(0, 0, 0));
  const COLORREF middle = colour[16 * 32 + 16];
  EXPECT_GT(GetRValue(middle), 200);
  EXPECT_LT(GetBValue(middle), 160);
}

TEST(AppImages, TheCommittedFilesAreWhatTheScriptDraws) {
  if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  testsupport::TempDir out;
  const fs::path script = ResFolder() / "make_pictures.py";
  ASSERT_EQ(testsupport::Run("python3 '" + script.string() + "' --out '" + out.path().string() + "'"), 0);
  // The pictures beside the script, the desktop's icons in app/data/icons.
  const struct {
    fs::path drawn, committed;
    int count;
  } folders[] = {{out.path(), ResFolder(), 7}, {out.path() / "icons", ResFolder().parent_path() / "data" / "icons", 7}};
  for (const auto& f : folders) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(f.drawn)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      SCOPED_TRACE(entry.path().filename().string());
      EXPECT_EQ(testsupport::ReadAll(entry.path()), testsupport::ReadAll(f.committed / entry.path().filename()));
    }
    EXPECT_EQ(files, f.count) << f.drawn;
  }
}
