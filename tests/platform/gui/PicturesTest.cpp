// Framework drawing classes: colours, canvas, picture formats and image lists.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks that system colours resolve to their table values while plain colours and clNone pass
// through unchanged, and that names and hex text convert both ways. Names are matched without
// regard to case; an unknown name gives false from IdentToColor, whereas malformed hex makes
// StringToColor throw.
TEST(Colors, ConversionsAndNames) {
  struct Case {
    TColor in;
    COLORREF rgb;
  } cases[] = {{clRed, RGB(255, 0, 0)},        {clBtnFace, RGB(0xD4, 0xD0, 0xC8)},
               {clWindow, RGB(255, 255, 255)}, {clHighlight, RGB(0x0A, 0x24, 0x6A)},
               {0x123456, 0x123456},           {clNone, 0x1FFFFFFF}};
  for (const auto& c : cases) EXPECT_EQ(ColorToRGB(c.in), c.rgb) << std::hex << c.in;
  TColor v;
  EXPECT_TRUE(IdentToColor("clbtnface", v));
  EXPECT_EQ(v, clBtnFace);
  EXPECT_FALSE(IdentToColor("clPlaid", v));
  EXPECT_EQ(ColorToString(clNavy), "clNavy");
  EXPECT_EQ(ColorToString(0x00123456), "$00123456");
  // Colours keep blue in the high byte and red in the low one, so FF0000 is blue here, not red.
  EXPECT_EQ(StringToColor("$00FF0000"), clBlue);
  EXPECT_EQ(StringToColor("clNone"), clNone);
  EXPECT_THROW(StringToColor("$XYZ"), EConvertError);
}

TEST(Canvas, BitmapCanvasDrawsWithFontPenAndBrush) {
  TBitmap bm;
  bm.SetSize(20, 10);
  TCanvas* c = bm.Canvas();
  c->Brush()->SetColor(clYellow);
  c->FillRect(RECT{0, 0, 20, 10});
  EXPECT_EQ(c->Pixel(5, 5), static_cast<TColor>(RGB(255, 255, 0)));
  c->Pen()->SetColor(clRed);
  c->MoveTo(0, 0);
  c->LineTo(10, 0);
  EXPECT_EQ(c->Pixel(3, 0), static_cast<TColor>(RGB(255, 0, 0)));
  c->Pen()->SetMode(pmXor);
  c->MoveTo(0, 0);
  c->LineTo(10, 0);
  EXPECT_EQ(c->Pixel(3, 0), static_cast<TColor>(RGB(0, 0, 0)));  // red xor red
  // The pen is still in xor mode, so red over the black left by the last line gives red again:
  // drawing the same line twice restores what was there.
  c->Pen()->SetColor(clRed);
  c->MoveTo(0, 0);
  c->LineTo(10, 0);
  EXPECT_EQ(c->Pixel(3, 0), static_cast<TColor>(RGB(255, 0, 0)));
  // ScanLine rows are memory the drawing layer shares.
  auto* row = static_cast<uint32_t*>(bm.ScanLine(9));
  // Row 9 is the last one and was not touched by the lines in row 0. Its pixels are 32-bit with
  // red above green above blue, the reverse of a TColor, so yellow reads FFFF00 and the 0000FF
  // written next shows as blue. The mask drops the unused top byte.
  EXPECT_EQ(row[19] & 0xFFFFFF, 0xFFFF00u);
  row[0] = 0x0000FF;
  EXPECT_EQ(c->Pixel(0, 9), static_cast<TColor>(RGB(0, 0, 255)));
  c->Font()->SetName("Tahoma");
  c->Font()->SetSize(8);
  // 8 points at 96 dots per inch are 8 × 96 / 72 = 10.67, rounded to 11. The minus sign marks a
  // character height rather than a cell height.
  EXPECT_EQ(c->Font()->Height(), -11);
  EXPECT_GT(c->TextWidth("Tag"), 10);
  // The height comes from the font, not from the letters, so a text with an ascender and one
  // without agree.
  EXPECT_EQ(c->TextHeight("Tag"), c->TextExtent("x").cy);
}

TEST(Pictures, FormatsRoundTrip) {
  testsupport::TempDir tmp;
  // Each pixel gets its own colour, so swapped rows, columns or channels would show. The largest
  // values, 6 × 30 = 180 and 4 × 50 = 200, stay within a byte.
  TBitmap src;
  src.SetSize(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) src.Canvas()->SetPixel(x, y, static_cast<TColor>(RGB(x * 30, y * 50, 200)));
  for (const char* ext : {"bmp", "png", "jpg"}) {
    std::string file = tmp.file(std::string("p.") + ext);
    TPicture pic;
    if (std::string(ext) == "bmp") {
      pic.Bitmap()->Assign(&src);
    } else if (std::string(ext) == "png") {
      auto g = std::make_unique<TPngImage>();
      g->Bitmap()->Assign(&src);
      // The picture takes the graphic over through the move; g is empty afterwards, so its
      // settings must be made before.
      pic.SetGraphic(std::move(g));
    } else {
      auto g = std::make_unique<TJPEGImage>();
      g->Bitmap()->Assign(&src);
      g->CompressionQuality = 100;
      pic.SetGraphic(std::move(g));
    }
    pic.SaveToFile(file);
    TPicture back;
    back.LoadFromFile(file);
    ASSERT_EQ(back.Width(), 7) << ext;
    ASSERT_EQ(back.Height(), 5) << ext;
    // Drawing onto a fresh bitmap gives one way to read pixels back, whichever graphic class was
    // loaded.
    TBitmap shown;
    shown.SetSize(7, 5);
    shown.Canvas()->Draw(0, 0, back.Graphic());
    // BMP and PNG must come back exactly. JPEG loses detail even at quality 100, so each channel
    // may be off by up to 24.
    int tol = std::string(ext) == "jpg" ? 24 : 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        COLORREF a = static_cast<COLORREF>(shown.Canvas()->Pixel(x, y)), b = RGB(x * 30, y * 50, 200);
        EXPECT_NEAR(GetRValue(a), GetRValue(b), tol) << ext << " " << x << "," << y;
        EXPECT_NEAR(GetGValue(a), GetGValue(b), tol) << ext << " " << x << "," << y;
        EXPECT_NEAR(GetBValue(a), GetBValue(b), tol) << ext << " " << x << "," << y;
      }
  }
  TPicture bad;
  EXPECT_THROW(bad.LoadFromFile(tmp.file("x.tga")), EInvalidGraphic);
  // The text starts with the BMP signature BM, so the failure has to come from what follows it; at
  // 33 bytes the file is shorter than the usual 54 bytes of headers.
  testsupport::WriteAll(tmp.file("broken.bmp"), "BMnot really a bitmap at all.....");
  EXPECT_THROW(bad.LoadFromFile(tmp.file("broken.bmp")), EInvalidGraphic);
  // The explicit length covers four marker bytes and the seven letters of garbage. The start looks
  // like a JPEG, so the failure has to come from decoding.
  testsupport::WriteAll(tmp.file("broken.jpg"), std::string("\xFF\xD8\xFF\xE0garbage", 11));
  EXPECT_THROW(bad.LoadFromFile(tmp.file("broken.jpg")), EInvalidGraphic);
  // A 44-byte header that claims bit-field masks it is too short to hold.
  std::string shortHeader =
      testsupport::ReadAll(testsupport::DataDir().parent_path() / "fuzz/corpus/fuzz_bmp/short-header-bitfields.bmp");
  // 14 bytes of file header and the 44-byte one make 58; another size would mean the sample is no
  // longer the case meant here.
  ASSERT_EQ(shortHeader.size(), 58u);
  testsupport::WriteAll(tmp.file("short.bmp"), shortHeader);
  EXPECT_THROW(bad.LoadFromFile(tmp.file("short.bmp")), EInvalidGraphic);
}

TEST(Pictures, ReadsBitmapsWrittenByAnIndependentTool) {
  REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir tmp;
  // A 4×2 picture of known colours, as a PPM, converted by ffmpeg to 24- and 8-bit BMPs.
  std::string ppm = "P6\n4 2\n255\n";
  const unsigned char px[8][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                                  {0, 0, 0},   {255, 255, 0}, {0, 255, 255}, {128, 128, 128}};
  // A binary PPM is a text header followed by red, green and blue bytes, top row first, which is
  // the order of px.
  for (auto& p : px) ppm.append(reinterpret_cast<const char*>(p), 3);
  testsupport::WriteAll(tmp.file("in.ppm"), ppm);
  for (const char* fmt : {"bgr24", "pal8", "bgra"}) {
    std::string out = tmp.file(std::string("out_") + fmt + ".bmp");
    ASSERT_EQ(testsupport::Run("ffmpeg -loglevel error -y -i " + tmp.file("in.ppm") + " -pix_fmt " + fmt + " " + out),
              0);
    TBitmap bm;
    bm.LoadFromFile(out);
    ASSERT_EQ(bm.Width(), 4);
    ASSERT_EQ(bm.Height(), 2);
    // What the tool itself reads back from its file is the reference (its 8-bit palette
    // holds near colours only).
    ASSERT_EQ(testsupport::Run("ffmpeg -loglevel error -y -i " + out + " -f image2 -vcodec ppm " + out + ".ppm"), 0);
    std::string ref = testsupport::ReadAll(out + ".ppm");
    ASSERT_GE(ref.size(), 24u);
    // The pixels are the last 8 × 3 = 24 bytes, so counting from the end avoids parsing the PPM
    // header.
    const auto* rp = reinterpret_cast<const unsigned char*>(ref.data() + ref.size() - 24);
    for (int i = 0; i < 8; ++i) {
      COLORREF c = static_cast<COLORREF>(bm.Canvas()->Pixel(i % 4, i / 4));
      EXPECT_EQ(c, RGB(rp[i * 3], rp[i * 3 + 1], rp[i * 3 + 2])) << fmt << " pixel " << i;
      // A second check against the source colours, so that a reference gone wrong cannot pass
      // alone. The margin of 16 allows for the palette's near colours.
      EXPECT_NEAR(GetRValue(c), px[i][0], 16) << fmt << " pixel " << i;
    }
  }
}

// One-bit BMPs written by PIL: black and white (in either order of the table) load as a
// one-bit bitmap, two other colours as a colour bitmap; the pixels are PIL's.
TEST(Pictures, OneBitBitmapsOfBlackAndWhiteStayOneBit) {
  REQUIRE_TOOL("python3");
  testsupport::TempDir tmp;
  // The script saves one picture, then overwrites its two colour table entries, which start after
  // the 14-byte file header and the info header. Entries are blue, green, red, zero, so the rb
  // table holds a red and a blue of 200. It then prints each file's name with its pixels as hex,
  // as PIL reads them.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.new('1', (11, 3))\n"
      "im.putdata([255 * ((x * 7 + y * 3) % 5 < 2) for y in range(3) for x in range(11)])\n"
      "im.save(sys.argv[1] + '/bw.bmp')\n"
      "raw = bytearray(open(sys.argv[1] + '/bw.bmp', 'rb').read())\n"
      "table = 14 + int.from_bytes(raw[14:18], 'little')\n"
      "for name, pal in (('wb', b'\\xff\\xff\\xff\\0\\0\\0\\0\\0'), ('rb', b'\\0\\0\\xc8\\0\\xc8\\0\\0\\0')):\n"
      "    raw[table:table + 8] = pal\n"
      "    open(sys.argv[1] + '/' + name + '.bmp', 'wb').write(raw)\n"
      "for name in ('bw', 'wb', 'rb'):\n"
      "    print(name, Image.open(sys.argv[1] + '/' + name + '.bmp').convert('RGB').tobytes().hex())\n";
  testsupport::WriteAll(tmp.file("make.py"), script);
  std::string out;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 " + tmp.file("make.py") + " " + tmp.path().string(), &out), 0) << out;
  std::istringstream lines(out);
  int read = 0;
  for (std::string name, hex; lines >> name >> hex; ++read) {
    SCOPED_TRACE(name);
    TBitmap bm;
    bm.LoadFromFile(tmp.file(name + ".bmp"));
    EXPECT_EQ(bm.PixelFormat(), name == "rb" ? pf32bit : pf1bit);
    // 11 × 3 pixels with six hex digits each.
    ASSERT_EQ(hex.size(), 11u * 3 * 6);
    for (int i = 0; i < 33; ++i) {
      const auto c = static_cast<COLORREF>(bm.Canvas()->Pixel(i % 11, i / 11));
      // The hex is red, green, blue, so red ends up in the high byte of want, while a COLORREF has
      // it in the low one; hence the shifts below.
      const auto want = static_cast<COLORREF>(std::stoul(hex.substr(static_cast<size_t>(i) * 6, 6), nullptr, 16));
      EXPECT_EQ(RGB(GetRValue(c), GetGValue(c), GetBValue(c)), RGB(want >> 16, (want >> 8) & 0xFF, want & 0xFF)) << i;
    }
  }
  // With no output the loop would not run at all and the test would pass without a check.
  EXPECT_EQ(read, 3) << out;
}

TEST(ImageLists, DrawingStylesAndOverlays) {
  // Two 16×16 images on a magenta key: a blue square and a red dot used as overlay.
  TBitmap strip;
  // The strip is cut into 16 pixel wide images, so x 0 to 15 is image 0 and x 16 to 31 is image 1.
  // The ellipse from x = 24 therefore lies in the lower right of image 1.
  strip.SetSize(32, 16);
  TCanvas* s = strip.Canvas();
  s->Brush()->SetColor(clFuchsia);
  s->FillRect(RECT{0, 0, 32, 16});
  s->Brush()->SetColor(clNavy);
  s->Pen()->SetColor(clBlack);
  s->Rectangle(2, 2, 14, 14);
  s->Brush()->SetColor(clYellow);
  s->Rectangle(5, 5, 11, 11);
  s->Brush()->SetColor(clRed);
  s->Pen()->SetColor(clRed);
  s->Ellipse(24, 8, 31, 15);
  TCustomImageList list(16, 16);
  // AddMasked returns the index of the first image added, and this one call adds two.
  EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.Overlay(1, 0));
  // The seven drawings stand 18 pixels apart, from x = 2 to x = 110, so the last ends at 126.
  goldens::Canvas c(132, 20, GetSysColor(COLOR_BTNFACE));
  TCanvas canvas;
  canvas.SetHandle(c.dc());
  list.Draw(&canvas, 2, 2, 0);  // normal, transparent (no background colour)
  list.Draw(&canvas, 20, 2, 0, dsSelected, itImage);  // 50 % highlight dither
  list.Draw(&canvas, 38, 2, 0, dsFocus, itImage);  // 25 %
  list.Draw(&canvas, 56, 2, 0, false);  // disabled
  list.DrawOverlay(&canvas, 74, 2, 0, 0);  // with overlay 0
  list.Draw(&canvas, 92, 2, 0, dsNormal, itMask);  // the mask
  // The background colour belongs to the list and stays set, so this has to come after the
  // drawings that need a transparent key.
  list.SetBkColor(clWhite);
  list.Draw(&canvas, 110, 2, 0);  // background colour fills the key
  // The device context belongs to c, so the canvas lets go of it before the pixels are read.
  canvas.SetHandle(nullptr);
  EXPECT_EQ(GetPixel(c.dc(), 2, 2), GetSysColor(COLOR_BTNFACE));  // key pixel left alone
  EXPECT_EQ(GetPixel(c.dc(), 110, 2), RGB(255, 255, 255));
  // (8, 8) is (6, 6) within the first drawing, inside the yellow square that starts at 5.
  EXPECT_EQ(GetPixel(c.dc(), 8, 8), RGB(255, 255, 0));
  EXPECT_TRUE(goldens::Matches(c.bitmap(), "image_list"));
}

}  // namespace
