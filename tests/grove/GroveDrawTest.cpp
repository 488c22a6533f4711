// The drawing utilities: blending against a plain per-byte loop, image strips from the
// program's resources and the system-drawn check images.
#include <algorithm>
#include <cstring>
#include <random>

#include "platform/gui/Forms.h"
#include "tests/grove/GroveTestSupport.h"
#include "tests/platform/gui/Golden.h"

namespace {

// A memory DC over a 32-bit DIB section with given rows; frees both.
class DibCanvas {
public:
  // A positive biHeight stores the rows bottom-up, a negative one top-down. At 32 bits a pixel
  // each row is exactly W * 4 bytes with no padding, which is why At can use FW as its stride.
  DibCanvas(int W, int H, bool TopDown) : FW(W), FH(H) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = W;
    bmi.bmiHeader.biHeight = TopDown ? -H : H;
    bmi.bmiHeader.biBitCount = 32;
    FDC = CreateCompatibleDC(nullptr);
    FBitmap = CreateDIBSection(FDC, &bmi, 0, reinterpret_cast<void**>(&FBits), nullptr, 0);
    // The DC's first bitmap is kept so that the destructor can put it back.
    FOld = SelectObject(FDC, FBitmap);
    FTopDown = TopDown;
  }
  ~DibCanvas() {
    // The bitmap must leave the DC before it is deleted, because GDI does not delete a bitmap that
    // is still selected.
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  HDC dc() const { return FDC; }
  // Pixel (x, y) in picture coordinates, byte b (blue, green, red, fourth).
  std::uint8_t& At(int x, int y, int b) {
    // In a bottom-up section the picture's top row lies last in memory: with FH = 17, y = 0 is row
    // 16. The caller keeps x, y and b in range, as nothing is checked here.
    int row = FTopDown ? y : FH - 1 - y;
    return FBits[(static_cast<std::size_t>(row) * FW + x) * 4 + b];
  }
  // Fills by picture coordinates, so the row order does not change the picture a given generator
  // state produces. The fourth byte is random too and serves as the pixel's alpha in the modes
  // that read it.
  void Randomise(std::mt19937& Rng) {
    for (int y = 0; y < FH; ++y)
      for (int x = 0; x < FW; ++x)
        for (int b = 0; b < 4; ++b) At(x, y, b) = static_cast<std::uint8_t>(Rng());
  }
  int FW, FH;

private:
  HDC FDC;
  HBITMAP FBitmap;
  HGDIOBJ FOld;
  // Points into the DIB section's own memory, which goes when the bitmap is deleted.
  std::uint8_t* FBits = nullptr;
  bool FTopDown;
};

// The weights add up to 256, not 255, so alpha 255 does not quite reach the source: d = 0, s = 255
// gives 65025 / 256 = 254. The bias is added after the division and before the clamp to 0..255.
int ReferenceByte(int d, int s, int a, int bias) {
  int x = (d * (256 - a) + s * a) / 256;
  return std::min(255, std::max(0, x + bias));
}

}  // namespace

TEST(BlendRect, EqualsAPlainLoopInEveryModeAndRowOrder) {
  // The fixed seed repeats the same numbers on each run, so a round named in a failure can be
  // reached again.
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; ++round) {
    const bool srcTopDown = round % 2, dstTopDown = (round / 2) % 2;
    // The source is wider and the destination taller, so clipping against the wrong bitmap's size
    // would show in the result.
    DibCanvas src(23, 17, srcTopDown), dst(19, 21, dstTopDown);
    src.Randomise(rng);
    dst.Randomise(rng);
    DibCanvas expected(19, 21, true);
    // Must run before the blend: the expected picture starts as a copy of the untouched
    // destination.
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 19; ++x)
        for (int b = 0; b < 4; ++b) expected.At(x, y, b) = dst.At(x, y, b);
    const auto mode = static_cast<TBlendMode>(round % 4);
    const int alpha = static_cast<int>(rng() % 256), bias = static_cast<int>(rng() % 61) - 30;
    // Rectangles that reach over the bitmaps' edges are cut to what both hold.
    RECT r{static_cast<LONG>(rng() % 30) - 5, static_cast<LONG>(rng() % 25) - 5, 0, 0};
    // Width and height run from 0 to 19, so empty rectangles occur as well.
    r.right = r.left + static_cast<LONG>(rng() % 20);
    r.bottom = r.top + static_cast<LONG>(rng() % 20);
    POINT t{static_cast<LONG>(rng() % 25) - 3, static_cast<LONG>(rng() % 25) - 3};
    const TColor colour = static_cast<TColor>(RGB(rng() % 256, rng() % 256, rng() % 256));
    // The last argument carries the colour in bmConstantAlphaAndColor and the bias in the other
    // modes.
    BlendRect(src.dc(), dst.dc(), r, t, mode, alpha, mode == bmConstantAlphaAndColor ? colour : bias);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        // Here r is a rectangle of the destination itself. The source and t play no part, so only
        // the destination's size clips.
        if (mode == bmConstantAlphaAndColor) {
          if (x < 0 || y < 0 || x >= 19 || y >= 21) continue;
          // The colour in the section's byte order. The fourth byte is blended towards 0.
          const int c[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
          for (int b = 0; b < 4; ++b)
            expected.At(x, y, b) = static_cast<std::uint8_t>(ReferenceByte(expected.At(x, y, b), c[b], alpha, 0));
          continue;
        }
        // r is in source coordinates and its top left corner lands on t. With r.left = -5 and t.x
        // = -3, source column 0 goes to column 2. A pixel counts only if it lies inside both
        // bitmaps.
        int tx = t.x + x - r.left, ty = t.y + y - r.top;
        if (x < 0 || y < 0 || x >= 23 || y >= 17 || tx < 0 || ty < 0 || tx >= 19 || ty >= 21) continue;
        // The last case scales the pixel's alpha by the constant one, rounding down: 128 and 128
        // give 64.
        int a = mode == bmConstantAlpha ? alpha
            : mode == bmPerPixelAlpha   ? src.At(x, y, 3)
                                        : src.At(x, y, 3) * alpha / 256;
        for (int b = 0; b < 4; ++b)
          expected.At(tx, ty, b) =
              static_cast<std::uint8_t>(ReferenceByte(expected.At(tx, ty, b), src.At(x, y, b), a, bias));
      }
    // The whole destination is compared, so a pixel written outside the clipped rectangle fails
    // too.
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 19; ++x)
        for (int b = 0; b < 4; ++b)
          ASSERT_EQ(dst.At(x, y, b), expected.At(x, y, b))
              << "round " << round << " mode " << int(mode) << " at " << x << "," << y << " byte " << b;
  }
}

TEST(BlendRect, ArithmeticEdges) {
  DibCanvas src(1, 1, true), dst(1, 1, true);
  // The cases in turn: alpha 255 stops one short of the source, alpha 0 keeps the destination, 250
  // + 10 is cut to 255, 3 - 10 is cut to 0, and (100 * 128 + 200 * 128) / 256 is 150.
  struct Case {
    int d, s, alpha, bias, result;
  } cases[] = {{0, 255, 255, 0, 254},
               {77, 200, 0, 0, 77},
               {250, 250, 128, 10, 255},
               {3, 3, 128, -10, 0},
               {100, 200, 128, 0, 150}};
  for (const Case& c : cases) {
    for (int b = 0; b < 4; ++b) {
      src.At(0, 0, b) = static_cast<std::uint8_t>(c.s);
      dst.At(0, 0, b) = static_cast<std::uint8_t>(c.d);
    }
    BlendRect(src.dc(), dst.dc(), RECT{0, 0, 1, 1}, POINT{0, 0}, bmConstantAlpha, c.alpha, c.bias);
    EXPECT_EQ(dst.At(0, 0, 1), c.result) << c.d << " " << c.s << " " << c.alpha << " " << c.bias;
  }
  // An empty rectangle changes nothing; a bitmap of another depth is refused.
  dst.At(0, 0, 0) = 9;
  // If the pixel were touched, this alpha and bias would turn 9 into 255.
  BlendRect(src.dc(), dst.dc(), RECT{0, 0, 0, 1}, POINT{0, 0}, bmConstantAlpha, 255, 100);
  EXPECT_EQ(dst.At(0, 0, 0), 9);
  HDC plain = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(4, 4, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(plain, mono);
  try {
    // ADD_FAILURE does not throw, so the clean-up below still runs if the blend is wrongly
    // accepted.
    BlendRect(src.dc(), plain, RECT{0, 0, 1, 1}, POINT{0, 0}, bmConstantAlpha, 255, 0);
    ADD_FAILURE() << "a 1-bit destination was blended";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Alpha blending error: bitmap must use 32 bpp."), std::string::npos);
  }
  SelectObject(plain, old);
  DeleteObject(mono);
  DeleteDC(plain);
}

namespace {

// A 48 x 16 strip of three squares (red, green, blue) with a magenta key at (0, 0).
std::vector<std::uint8_t> ThreeSquareStrip() {
  // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header. A row
  // takes 48 * 3 = 144 bytes, already a multiple of 4, so it needs no padding; another width
  // might.
  const int w = 48, h = 16;
  std::vector<std::uint8_t> bmp(54 + w * h * 3, 0);
  // Copies the bytes because offsets such as 2 and 10 are not aligned for a 32-bit store.
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  // Planes and bit count are 16-bit fields; their high bytes are already zero, as are the header
  // fields not set here.
  bmp[26] = 1;
  bmp[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The positive height means bottom-up rows, so the picture's top row is written last in the
      // file.
      std::uint8_t* px = &bmp[54 + (static_cast<std::size_t>(h - 1 - y) * w + x) * 3];
      int square = x / 16;
      px[2 - square] = 200;  // BGR order: square 0 red, 1 green, 2 blue
      // Each square gets its own key pixel, at x = 0, 16 and 32 of the top row.
      if (x % 16 == 0 && y == 0) px[0] = 255, px[1] = 0, px[2] = 255;
    }
  return bmp;
}

const std::vector<std::uint8_t>& StripBytes() {
  // Static, so the pointer handed to RegisterLinkedResource stays valid for the rest of the run.
  static const std::vector<std::uint8_t> bytes = ThreeSquareStrip();
  return bytes;
}

}  // namespace

TEST(ImageStrips, AStripGivesOneImagePerSquareKeyedByItsFirstPixel) {
  RegisterLinkedResource(RT_BITMAP, "GV_TEST_STRIP", StripBytes().data(), static_cast<DWORD>(StripBytes().size()));
  // Made with 8 x 8 images on purpose: the width of 16 checked below must come from the strip.
  TCustomImageList list(8, 8);
  LoadImageStrip(&list, "GV_TEST_STRIP", false);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Width(), 16);
  // A background colour found nowhere in the strip, so a pixel left transparent can be told from a
  // drawn one.
  goldens::Canvas c(16, 16, RGB(1, 2, 3));
  TCanvas canvas;
  canvas.SetHandle(c.dc());
  list.Draw(&canvas, 0, 0, 1);
  EXPECT_EQ(GetPixel(c.dc(), 0, 0), RGB(1, 2, 3));  // the key colour is transparent
  EXPECT_EQ(GetPixel(c.dc(), 5, 5), RGB(0, 200, 0));
  try {
    LoadImageStrip(&list, "GV_NO_SUCH_STRIP", true);
    ADD_FAILURE() << "a missing strip loaded";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Internal image \"GV_NO_SUCH_STRIP\" is missing or corrupt."),
              std::string::npos);
  }
}

TEST(ImageStrips, TheBuiltInListsAndCursorExist) {
  grovetest::TTestTree tree;  // the first tree makes them
  for (TCheckImageKind kind : {ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP}) {
    ASSERT_NE(CheckImageList(kind), nullptr);
    EXPECT_EQ(CheckImageList(kind)->Count(), 25) << int(kind);
    EXPECT_EQ(CheckImageList(kind)->Width(), 16);
  }
  EXPECT_EQ(CheckImageList(ckCustom), nullptr);
  ASSERT_NE(UtilityImages(), nullptr);
  EXPECT_EQ(UtilityImages()->Count(), 9);
  EXPECT_NE(Screen->Cursors(crHeaderSplit), Screen->Cursors(crDefault));
  EXPECT_EQ(ImageListColor(clNone), CLR_NONE);
  EXPECT_EQ(ImageListColor(clDefault), CLR_DEFAULT);
  EXPECT_EQ(ImageListColor(static_cast<TColor>(RGB(1, 2, 3))), RGB(1, 2, 3));
}

TEST(ImageStrips, SystemCheckImagesMatchTheGolden) {
  grovetest::TTestTree tree;
  TCustomImageList* plain = CheckImageList(ckSystem);
  TCustomImageList* flat = CheckImageList(ckSystemFlat);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(flat, nullptr);
  ASSERT_EQ(plain->Count(), 25);
  ASSERT_EQ(flat->Count(), 25);
  const int w = plain->Width(), h = plain->Height();
  EXPECT_EQ(w, GetSystemMetrics(SM_CXMENUCHECK) + 3);
  // One column per image and one row per list, with a pixel of background between neighbours.
  goldens::Canvas all(25 * (w + 1), 2 * (h + 1), RGB(0, 128, 128));
  TCanvas canvas;
  canvas.SetHandle(all.dc());
  for (int i = 0; i < 25; ++i) {
    plain->Draw(&canvas, i * (w + 1), 0, i);
    flat->Draw(&canvas, i * (w + 1), h + 1, i);
  }
  EXPECT_TRUE(goldens::Matches(all.bitmap(), "../grove/system_check_images"));
}

TEST(FallbackDrawText, MeasuresAndDrawsLineByLine) {
  goldens::Canvas c(200, 120, RGB(255, 255, 255));
  TFont font;
  font.SetName("DejaVu Sans Mono");
  font.SetHeight(-12);
  SelectObject(c.dc(), font.Handle());
  TEXTMETRICW tm;
  GetTextMetricsW(c.dc(), &tm);
  SIZE wide{};
  GetTextExtentPoint32W(c.dc(), reinterpret_cast<const WCHAR*>(u"longest"), 7, &wide);
  // Four lines: "ab", "longest", "cd" and "e", as U+2028 breaks a line too.
  const std::u16string text = u"ab\r\nlongest\ncd\u2028e";
  // Starts away from the origin, so the results show that measuring counts from the rectangle's
  // left and top.
  RECT r{10, 5, 11, 6};
  FallbackDrawTextW(c.dc(), text.c_str(), static_cast<int>(text.size()), true, DT_CALCRECT, r);
  EXPECT_EQ(r.bottom, 5 + 4 * tm.tmHeight);  // CR LF is one break
  EXPECT_EQ(r.right, 10 + wide.cx);
  RECT single{0, 0, 1, 1};
  FallbackDrawTextW(c.dc(), text.c_str(), static_cast<int>(text.size()), false, DT_CALCRECT | DT_SINGLELINE, single);
  EXPECT_EQ(single.bottom, tm.tmHeight);
  EXPECT_EQ(single.right, 1);  // not adjusted
  // Drawing stops at the first line that would start at or below the bottom, even unclipped.
  auto inked = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 200; ++x)
        if (GetPixel(c.dc(), x, y) != RGB(255, 255, 255)) return true;
    return false;
  };
  SetBkMode(c.dc(), TRANSPARENT);
  // Exactly one line high: the second line would start at the bottom edge and is left out.
  RECT one{0, 0, 200, tm.tmHeight};
  FallbackDrawTextW(c.dc(), text.c_str(), static_cast<int>(text.size()), false, DT_NOCLIP, one);
  EXPECT_TRUE(inked(0, tm.tmHeight));
  EXPECT_FALSE(inked(tm.tmHeight, 120));
  // One pixel more lets the second line start above the bottom, and DT_NOCLIP then shows it in
  // full. The third would start at 2 * tmHeight and stays out.
  RECT more{0, 0, 200, tm.tmHeight + 1};
  FallbackDrawTextW(c.dc(), text.c_str(), static_cast<int>(text.size()), false, DT_NOCLIP, more);
  EXPECT_TRUE(inked(tm.tmHeight, 2 * tm.tmHeight));
  EXPECT_FALSE(inked(2 * tm.tmHeight, 120));
  // Right alignment puts the line's end at the right edge.
  goldens::Canvas d(200, 40, RGB(255, 255, 255));
  SelectObject(d.dc(), font.Handle());
  SetBkMode(d.dc(), TRANSPARENT);
  RECT right{0, 0, 150, 40};
  FallbackDrawTextW(d.dc(), u"abc", 3, false, DT_RIGHT | DT_SINGLELINE, right);
  // Stays -1 if nothing is drawn, which fails the lower bound below. The columns are scanned left
  // to right, so the last hit is the rightmost.
  int rightmost = -1;
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 40; ++y)
      if (GetPixel(d.dc(), x, y) != RGB(255, 255, 255)) rightmost = x;
  EXPECT_LT(rightmost, 150);
  EXPECT_GT(rightmost, 140);
}
