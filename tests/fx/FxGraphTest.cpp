// Colour reduction: every method against a model written from its description
// (reduction_model.py) on random images, the level tables, and the conversions' edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fx/FxGraph.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TestSupport.h"

namespace fx_graph_test {

std::string Model(const std::string& Args) {
  std::string out;
  const std::string cmd =
      "/usr/bin/python3 " + (testsupport::DataDir().parent_path() / "fx" / "reduction_model.py").string() + " " + Args;
  EXPECT_EQ(testsupport::Run(cmd, &out), 0) << cmd;
  return out;
}

void SaveStream(TMemoryStream& S, const std::string& Path) {
  S.SetPosition(0);
  S.SaveToFile(Path);
}

TEST(ColourReduction, MethodsEqualTheModel) {
  testsupport::TempDir dir;
  struct Size {
    int colours, w, h;
  } sizes[] = {{2, 9, 7}, {200, 40, 30}, {256, 33, 17}, {2049, 64, 48}, {5000, 100, 80}, {50000, 260, 200}};
  for (const auto& s : sizes) {
    const std::string src = dir.file("src" + std::to_string(s.colours) + ".bmp");
    Model("image " + std::to_string(s.colours) + " " + std::to_string(s.colours + 1) + " " + std::to_string(s.w) + " " +
          std::to_string(s.h) + " " + src);
    TBitmap bmp;
    bmp.LoadFromFile(src);
    for (int m = crFrequentColors; m <= crGrayscale; ++m) {
      SCOPED_TRACE(std::to_string(s.colours) + " colours, method " + std::to_string(m));
      auto out = ConvertBitmap(&bmp, 8, static_cast<TColorReduction>(m));
      const std::string res = dir.file("out.bmp");
      SaveStream(*out, res);
      const std::string verdict = Model("check " + src + " " + res + " " + std::to_string(m));
      EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
      // Up to 256 colours the most frequent colours keep every one exactly.
      if (m == crFrequentColors && s.colours <= 256) {
        TBitmap back;
        out->SetPosition(0);
        back.LoadFromStream(*out);
        for (int y = 0; y < s.h; ++y)
          for (int x = 0; x < s.w; ++x)
            ASSERT_EQ(back.Canvas()->Pixel(x, y), bmp.Canvas()->Pixel(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(ColourReduction, LevelTables) {
  EXPECT_EQ(NearestLevel7()[64], 1);  // 0x2B and 0x55 are equally near: the lower index
  EXPECT_EQ(NearestLevel8()[18], 0);
  EXPECT_EQ(NearestLevel4()[255], 3);
  EXPECT_EQ(NearestLevel6()[0x4C], 1);
  EXPECT_EQ(NearestLevel6()[0x4D], 2);
}

TEST(ColourReduction, Edges) {
  // More than 2049 colours: the palette's colours lose their lowest blue bit first.
  {
    testsupport::TempDir dir;
    Model("image 3000 5 60 60 " + dir.file("many.bmp"));
    TBitmap bmp;
    bmp.LoadFromFile(dir.file("many.bmp"));
    auto out = ConvertBitmap(&bmp, 8, crFrequentColors);
    const auto* b = static_cast<const std::uint8_t*>(out->Memory());
    bool blueEven = true;
    for (int i = 0; i < 256; ++i) blueEven = blueEven && (b[54 + 4 * i] & 1) == 0;
    EXPECT_TRUE(blueEven);
  }
  // One colour under median cut: one box; pure black stays black.
  TBitmap black;
  black.SetSize(6, 4);
  black.Canvas()->Brush()->SetColor(clBlack);
  black.Canvas()->FillRect(RECT{0, 0, 6, 4});
  auto out = ConvertBitmap(&black, 8, crMedianCut);
  const auto* b = static_cast<const std::uint8_t*>(out->Memory());
  EXPECT_EQ(b[46], 1);  // colours used
  EXPECT_EQ(b[54] | b[55] | b[56], 0);
  // A 1-bit bitmap to 1 bit is saved unchanged unless the method is grayscale.
  TBitmap mono;
  mono.SetPixelFormat(pf1bit);
  mono.SetSize(8, 2);
  out = ConvertBitmap(&mono, 1, crMedianCut);
  EXPECT_EQ(static_cast<const std::uint8_t*>(out->Memory())[28], 1);
  out = ConvertBitmap(&mono, 1, crGrayscale);
  EXPECT_EQ(static_cast<const std::uint8_t*>(out->Memory())[28], 1);
  // By colour count: 17 gives 8 bits, 2 gives 1 bit, 16 gives 4 bits.
  EXPECT_EQ(static_cast<const std::uint8_t*>(ConvertToColorCount(&black, 17)->Memory())[28], 8);
  EXPECT_EQ(static_cast<const std::uint8_t*>(ConvertToColorCount(&black, 2)->Memory())[28], 1);
  EXPECT_EQ(static_cast<const std::uint8_t*>(ConvertToColorCount(&black, 16)->Memory())[28], 4);
  // No handle: not a valid bitmap.
  TBitmap empty;
  EXPECT_EQ(testsupport::MessageOf([&] { ConvertBitmap(&empty, 8, crFrequentColors); }), "Bitmap image is not valid");
}

}  // namespace fx_graph_test
