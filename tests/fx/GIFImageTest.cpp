// The GIF image: files made by PIL and by giflib's gifbuild read as giflib and PIL read
// them, the format's edge cases with their exact messages, and files we write read back by
// PIL and giflib.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fx/AniFile.h"
#include "fx/FxGraph.h"
#include "fx/GIFImage.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Forms.h"
#include "tests/fx/SolidIcon.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TestSupport.h"

namespace fx_gif_test {

using testsupport::MessageOf;

std::string Oracle(const std::string& Args) {
  std::string out;
  const std::string cmd =
      "/usr/bin/python3 " + (testsupport::DataDir().parent_path() / "fx" / "gif_oracle.py").string() + " " + Args;
  EXPECT_EQ(testsupport::Run(cmd, &out), 0) << cmd;
  return out;
}

std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> w;
  std::istringstream in(Line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The oracle's description: screen, loop, comment and frames with their index rows.
struct FrameInfo {
  int left = 0, top = 0, width = 0, height = 0, interlaced = 0, delay = 0, disposal = 0, transparent = -1;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::vector<std::vector<std::uint8_t>> rows;
};
struct GifInfo {
  int width = 0, height = 0;
  std::string loop, comment;
  std::vector<FrameInfo> frames;
};

std::vector<std::uint8_t> Hex(const std::string& S) {
  std::vector<std::uint8_t> out;
  for (size_t i = 0; i + 1 < S.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(S.substr(i, 2), nullptr, 16)));
  return out;
}

GifInfo Describe(const std::string& Text) {
  GifInfo g;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) {
    auto w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "screen") {
      g.width = std::stoi(w[1]);
      g.height = std::stoi(w[2]);
    } else if (w[0] == "loop") {
      g.loop = w[1];
    } else if (w[0] == "comment") {
      auto b = Hex(w.size() > 1 ? w[1] : "");
      g.comment.assign(b.begin(), b.end());
    } else if (w[0] == "frame") {
      FrameInfo f;
      f.left = std::stoi(w[1]);
      f.top = std::stoi(w[2]);
      f.width = std::stoi(w[3]);
      f.height = std::stoi(w[4]);
      f.interlaced = std::stoi(w[5]);
      f.delay = std::stoi(w[6]);
      f.disposal = std::stoi(w[7]);
      f.transparent = std::stoi(w[8]);
      g.frames.push_back(f);
    } else if (w[0] == "pal" || w[0] == "row") {
      auto& target = g.frames.empty() ? *(g.frames.emplace_back(), &g.frames.back()) : g.frames.back();
      if (w[0] == "pal") {
        for (size_t i = 1; i < w.size(); ++i)
          target.palette.push_back(static_cast<std::uint32_t>(std::stoul(w[i], nullptr, 16)));
      } else {
        target.rows.push_back(Hex(w.size() > 1 ? w[1] : ""));
      }
    }
  }
  return g;
}

// PIL's first frame: its palette and index rows (as a one-frame description).
FrameInfo PilFirstFrame(const std::string& File, std::string* Version = nullptr, int* Frames = nullptr) {
  FrameInfo f;
  std::istringstream in(Oracle("pil " + File));
  for (std::string line; std::getline(in, line);) {
    auto w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "version" && Version) *Version = w[1];
    if (w[0] == "frames" && Frames) *Frames = std::stoi(w[1]);
    if (w[0] == "size") {
      f.width = std::stoi(w[1]);
      f.height = std::stoi(w[2]);
    }
    if (w[0] == "pal")
      for (size_t i = 1; i < w.size(); ++i)
        f.palette.push_back(static_cast<std::uint32_t>(std::stoul(w[i], nullptr, 16)));
    if (w[0] == "row") f.rows.push_back(Hex(w.size() > 1 ? w[1] : ""));
  }
  return f;
}

// A bitmap's pixel as 0xRRGGBB.
std::uint32_t PixelOf(TBitmap* B, int X, int Y) {
  if (B->PixelFormat() == pf1bit) {
    const auto c = static_cast<std::uint32_t>(ColorToRGB(B->Canvas()->Pixel(X, Y)));
    return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  const auto* row = static_cast<const std::uint8_t*>(B->ScanLine(Y));
  return static_cast<std::uint32_t>(row[4 * X + 2] << 16 | row[4 * X + 1] << 8 | row[4 * X]);
}

// Every pixel of the bitmap is the palette's colour of the index the oracle read.
void ExpectPixels(TBitmap* B, const FrameInfo& F, const std::string& What) {
  ASSERT_EQ(B->Width(), F.width) << What;
  ASSERT_EQ(B->Height(), F.height) << What;
  ASSERT_EQ(static_cast<int>(F.rows.size()), F.height) << What;
  int wrong = 0;
  for (int y = 0; y < F.height; ++y)
    for (int x = 0; x < F.width; ++x) {
      const std::uint8_t ix = F.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      const std::uint32_t want = ix < F.palette.size() ? F.palette[ix] : 0x808080;
      if (PixelOf(B, x, y) != want && wrong++ < 3)
        ADD_FAILURE() << What << " pixel " << x << "," << y << " is " << std::hex << PixelOf(B, x, y) << " not "
                      << want;
    }
}

TColor RgbToColor(std::uint32_t Rgb) {
  return static_cast<TColor>(((Rgb >> 16) & 0xFF) | (Rgb & 0xFF00) | ((Rgb & 0xFF) << 16));
}

// Comments wherever they stand: the image's, then each frame's comment extensions.
std::string AllComments(TGIFImage& G) {
  std::string s;
  for (int i = 0; i < G.FrameCount(); ++i)
    for (const auto& e : G.Frame(i)->ExtensionList)
      if (e->Kind == ekComment)
        for (const auto& l : e->Lines) s += l;
  for (const auto& l : G.Data->CommentLines) s += l;
  return s;
}

class GIFImageTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir();
    Oracle("make " + dir_->path().string());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& Name) { return dir_->file(Name); }
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* GIFImageTest::dir_ = nullptr;

TEST_F(GIFImageTest, FilesReadAsGiflibReadsThem) {
  // The cut files have no giflib reading of their own: they read as the file they come from.
  const std::pair<const char*, const char*> files[] = {
      {"pil_c2.gif", nullptr},
      {"gb_mono.gif", nullptr},
      {"gb_mono_inverted.gif", nullptr},
      {"gb_two_colours.gif", nullptr},
      {"pil_c4.gif", nullptr},
      {"pil_c16_interlaced.gif", nullptr},
      {"pil_c256.gif", nullptr},
      {"pil_transparent.gif", nullptr},
      {"pil_anim.gif", nullptr},
      {"gb_blocks.gif", nullptr},
      {"gb_local.gif", nullptr},
      {"cut_notrailer.gif", "gb_blocks.gif"},
      {"cut_zeros.gif", "gb_blocks.gif"},
  };
  for (const auto& [name, oracleName] : files) {
    SCOPED_TRACE(name);
    const GifInfo want = Describe(Oracle("describe " + File(oracleName ? oracleName : name)));
    TGIFImage gif;
    gif.LoadFromFile(File(name));
    EXPECT_EQ(gif.LogicalWidth, want.width);
    EXPECT_EQ(gif.LogicalHeight, want.height);
    if (want.loop == "-") {
      EXPECT_FALSE(gif.LoopEnabled);
    } else {
      EXPECT_TRUE(gif.LoopEnabled);
      EXPECT_EQ(gif.LoopCount, std::min(30000, std::stoi(want.loop)));
    }
    EXPECT_EQ(AllComments(gif), want.comment);
    ASSERT_EQ(gif.FrameCount(), static_cast<int>(want.frames.size()));
    for (int i = 0; i < gif.FrameCount(); ++i) {
      const FrameInfo& f = want.frames[static_cast<size_t>(i)];
      TGIFFrame* fr = gif.Frame(i);
      EXPECT_EQ(fr->Left, f.left) << i;
      EXPECT_EQ(fr->Top, f.top) << i;
      EXPECT_EQ(fr->IsInterlaced, f.interlaced != 0) << i;
      EXPECT_EQ(fr->DelayMs, f.delay * 10) << i;
      EXPECT_EQ(fr->DisposalMethod, f.disposal) << i;
      EXPECT_EQ(fr->TransparentColor,
                f.transparent < 0 ? clNone : RgbToColor(f.palette[static_cast<size_t>(f.transparent)]))
          << i;
      EXPECT_FALSE(fr->IsCorrupted) << i;
      ExpectPixels(fr->Bitmap(), f, std::string(name) + " frame " + std::to_string(i));
    }
  }
}

TEST_F(GIFImageTest, FirstFrameAsPILReadsIt) {
  for (const char* name : {"pil_c2.gif", "pil_c4.gif", "pil_c16_interlaced.gif", "pil_c256.gif", "pil_anim.gif"}) {
    SCOPED_TRACE(name);
    TGIFImage gif;
    gif.LoadFromFile(File(name));
    ExpectPixels(gif.Frame(0)->Bitmap(), PilFirstFrame(File(name)), name);
  }
}

// A black-and-white frame loads as a one-bit bitmap (in either order of its two colours),
// which is written back as one bit per pixel; two other colours keep a colour bitmap.
TEST_F(GIFImageTest, BlackAndWhiteFramesAreOneBitBitmaps) {
  const std::pair<const char*, TPixelFormat> files[] = {
      {"gb_mono.gif", pf1bit}, {"gb_mono_inverted.gif", pf1bit}, {"gb_two_colours.gif", pf32bit}};
  for (const auto& [name, format] : files) {
    SCOPED_TRACE(name);
    TGIFImage gif;
    gif.LoadFromFile(File(name));
    TBitmap* b = gif.Frame(0)->Bitmap();
    EXPECT_EQ(b->PixelFormat(), format);
    ExpectPixels(b, PilFirstFrame(File(name)), name);
    // Encoded again from the bitmap alone.
    TGIFImage again;
    again.AppendFrame(b);
    const std::string ours = File(std::string("again_") + name);
    again.SaveToFile(ours);
    const auto colours = [](const FrameInfo& F) {
      std::vector<std::uint32_t> c;
      for (const auto& row : F.rows)
        for (std::uint8_t ix : row) c.push_back(F.palette.at(ix));
      return c;
    };
    const FrameInfo written = Describe(Oracle("describe " + ours)).frames.at(0);
    if (format == pf1bit) {
      EXPECT_EQ(written.palette.size(), 2u);
    }
    EXPECT_EQ(colours(written), colours(PilFirstFrame(File(name))));
  }
}

// --- the format's edge cases, on files built byte by byte ---------------------------------

// A 4 x 3 image of the 4-colour table red, green, blue, white: rows 0123 / 3210 / 0011
// (giflib's encoding of it).
const std::string kData4x3("\x02\x07\x44\x34\x23\x01\x1d\x51\x00\x00", 10);
const std::string kTable4("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);

std::string Word(int V) { return std::string{static_cast<char>(V & 0xFF), static_cast<char>(V >> 8)}; }
std::string Header(const std::string& Sig = "GIF89a", int W = 8, int H = 6) {
  return Sig + Word(W) + Word(H) + std::string("\x81\x00\x00", 3) + kTable4;
}
std::string Image(int L, int T, int W, int H, const std::string& Data = kData4x3) {
  return "," + Word(L) + Word(T) + Word(W) + Word(H) + std::string(1, '\0') + Data;
}
std::string Gce(int Flags, int Delay, int Transparent) {
  return std::string("\x21\xf9\x04", 3) + static_cast<char>(Flags) + Word(Delay) + static_cast<char>(Transparent) +
      std::string(1, '\0');
}
const std::string kPlainText = std::string("\x21\x01\x0c", 3) + std::string(12, '\x01') +
    "\x03"
    "abc" +
    std::string(1, '\0');

std::unique_ptr<TGIFImage> Load(const std::string& Bytes) {
  auto g = std::make_unique<TGIFImage>();
  TStringStream s(Bytes);
  g->LoadFromStream(s);
  return g;
}

TEST(GIFImageEdges, LoadsOrFailsWithItsMessage) {
  const std::string frame = Image(1, 2, 4, 3);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // nullptr: loads
    int frames;
  } cases[] = {
      {"lower-case signature", Header("gif89A") + frame + ";", nullptr, 1},
      {"87a in capitals", Header("GIF87A") + frame + ";", nullptr, 1},
      {"version 88a", Header("GIF88a") + frame + ";", "Неизвестная версия изображения GIF", 0},
      {"not a GIF", Header("PNG89a") + frame + ";", "Неизвестная версия изображения GIF", 0},
      {"no trailer", Header() + frame, nullptr, 1},
      {"bytes after the trailer", Header() + frame + ";" + frame + "junk", nullptr, 1},
      {"zero bytes between blocks", Header() + frame + std::string(3, '\0') + frame + ";", nullptr, 2},
      {"cut between frames", Header() + frame + frame.substr(0, 5), "Stream read error", 1},
      {"unknown extension", Header() + "\x21\x7a\x00" + frame + ";", "Неопределенное расширение GIF: 7A", 0},
      {"stray byte after the screen", Header() + "x" + frame + ";", "Stream read error", 0},
      {"data shorter than the header", std::string("GIF8"), "Stream read error", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGIFImage g;
    TStringStream s(c.bytes);
    const std::string m = c.message ? MessageOf([&] { g.LoadFromStream(s); }) : "<no exception>";
    if (!c.message) {
      g.LoadFromStream(s);
    } else {
      EXPECT_EQ(m, c.message);
    }
    EXPECT_EQ(g.FrameCount(), c.frames);
  }
}

TEST(GIFImageEdges, ExtensionsApplyAsTheFormatSays) {
  // A graphic-control extension followed by a plain-text block does not reach the image.
  auto g = Load(Header() + Gce(1 | 2 << 2, 30, 2) + kPlainText + Image(0, 0, 4, 3) + ";");
  EXPECT_EQ(g->Frame(0)->DelayMs, 0);
  EXPECT_EQ(g->Frame(0)->TransparentColor, clNone);
  // Two before one image: the longer delay wins, transparency and disposal come from the last.
  g = Load(Header() + Gce(1 | 1 << 2, 50, 1) + Gce(1 | 3 << 2, 20, 2) + Image(0, 0, 4, 3) + ";");
  EXPECT_EQ(g->Frame(0)->DelayMs, 500);
  EXPECT_EQ(g->Frame(0)->TransparentColor, clBlue);
  EXPECT_EQ(g->Frame(0)->DisposalMethod, 3);
  // A transparent index beyond the table leaves the colour as it was.
  g = Load(Header() + Gce(1, 0, 9) + Image(0, 0, 4, 3) + ";");
  EXPECT_EQ(g->Frame(0)->TransparentColor, clNone);
  // A loop block of 0xFFFF counts 30000.
  g = Load(Header() + std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\xff\xff", 19) + std::string(1, '\0') +
           Image(0, 0, 4, 3) + ";");
  EXPECT_TRUE(g->LoopEnabled);
  EXPECT_EQ(g->LoopCount, 30000);
  // Width and height 0 take the logical screen's.
  std::vector<std::uint8_t> ones(48, 1);
  const auto enc = EncodeGIFData(ones.data(), 8, 6, 1, nullptr);  // code size 2, as the table needs
  const std::string data8x6(enc.begin(), enc.end());
  g = Load(Header() + Image(0, 0, 0, 0, data8x6) + ";");
  EXPECT_EQ(g->Frame(0)->Bitmap()->Width(), 8);
  EXPECT_EQ(g->Frame(0)->Bitmap()->Height(), 6);
  EXPECT_EQ(PixelOf(g->Frame(0)->Bitmap(), 7, 5), 0x00FF00u);
}

TEST(GIFImageEdges, DamagedImageData) {
  // Cut after the last data sub-block (terminator missing): the frame still decodes.
  auto g = Load(Header() + Image(0, 0, 4, 3, kData4x3.substr(0, 9)));
  EXPECT_EQ(PixelOf(g->Frame(0)->Bitmap(), 3, 0), 0xFFFFFFu);
  // Cut inside a sub-block: corrupted while reading, and decoding ends without its data.
  TGIFImage cut;
  TStringStream s(Header() + Image(0, 0, 4, 3, kData4x3.substr(0, 5)));
  EXPECT_EQ(MessageOf([&] { cut.LoadFromStream(s); }), "Stream read error");
  EXPECT_EQ(cut.FrameCount(), 0);
  s.SetPosition(0);
  cut.LoadGIF(s.Size(), s, false);
  ASSERT_EQ(cut.FrameCount(), 1);
  EXPECT_TRUE(cut.Frame(0)->IsCorrupted);
  EXPECT_EQ(MessageOf([&] { cut.Frame(0)->Bitmap(); }), "Stream read error");
  // A code size outside 2..9 is clamped and marks the frame (1 becomes 2, the data's own).
  std::string narrow = kData4x3;
  narrow[0] = 1;
  g = Load(Header() + Image(0, 0, 4, 3, narrow) + ";");
  EXPECT_TRUE(g->Frame(0)->IsCorrupted);
  EXPECT_EQ(PixelOf(g->Frame(0)->Bitmap(), 0, 1), 0xFFFFFFu);
  // No colour table anywhere: no depth to decode at.
  TGIFImage bare;
  TStringStream b(std::string("GIF89a") + Word(4) + Word(3) + std::string(3, '\0') + Image(0, 0, 4, 3) + ";");
  EXPECT_EQ(MessageOf([&] { bare.LoadFromStream(b); }), "Неверное число цветов; должно быть степенью числа 2");
}

TEST(GIFImageEdges, ClearThenEndEndsTheFrame) {
  // Codes at width 3: clear (4) then end (5), before any row is complete. The frame ends
  // there, as giflib and PIL read it: every pixel stays index 0 (red); none is the end
  // code's masked value (1, green), and nothing more is read.
  const std::string data("\x02\x01\x2c\x00", 4);
  auto g = Load(Header() + Image(0, 0, 4, 3, data) + ";");
  TBitmap* b = g->Frame(0)->Bitmap();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(b, x, y), 0xFF0000u) << x << "," << y;
  EXPECT_FALSE(g->Frame(0)->IsCorrupted);
}

TEST(GIFImageEdges, ClaimedSizesAreCheckedBeforeAllocating) {
  // A streamed length beyond the bytes there: "Stream read error", nothing allocated.
  TGIFImage g;
  TStringStream s(std::string("\xff\xff\xff\x7f", 4) + Header() + Image(0, 0, 4, 3) + ";");
  EXPECT_EQ(MessageOf([&] { g.ReadData(s); }), "Stream read error");
  // A frame claiming 65535 x 65535 pixels fails to decode, without reserving 4 GB.
  TGIFImage big;
  TStringStream b(Header() + Image(0, 0, 65535, 65535) + ";");
  EXPECT_EQ(MessageOf([&] { big.LoadFromStream(b); }), "Неверные данные в формате GIF");
}

TEST(GIFImageEdges, FramesAreCappedAtTenThousand) {
  const std::string frame = Image(0, 0, 1, 1);
  std::string body;
  for (int i = 0; i < 10000; ++i) body += frame;
  TGIFImage at;
  TStringStream a(Header() + body + ";");
  at.LoadFromStream(a);
  EXPECT_EQ(at.FrameCount(), 10000);
  // One more (and a million of them, 15 MB, cost gigabytes before the cap) is refused.
  TGIFImage past;
  TStringStream p(Header() + body + frame + ";");
  EXPECT_EQ(MessageOf([&] { past.LoadFromStream(p); }), "GIF image has more than 10000 frames");
  std::string million;
  million.reserve(frame.size() * 1000000 + 20);
  million = Header();
  for (int i = 0; i < 1000000; ++i) million += frame;
  TGIFImage huge;
  TStringStream h(million + ";");
  EXPECT_EQ(MessageOf([&] { huge.LoadFromStream(h); }), "GIF image has more than 10000 frames");
}

TEST(GIFImageEdges, OperationsTheImageRefuses) {
  TGIFImage g;
  EXPECT_EQ(MessageOf([&] { g.SetWidth(5); }), "Невозможно изменить размер изображения GIF");
  EXPECT_EQ(MessageOf([&] { g.SetHeight(5); }), "Невозможно изменить размер изображения GIF");
  TStringStream out;
  EXPECT_EQ(MessageOf([&] { g.SaveToStream(out); }), "Нет данных для записи в формате GIF");
  EXPECT_TRUE(g.Empty());
}

TEST(GIFImageEdges, AssignmentSharesTheData) {
  auto g = Load(Header() + Image(0, 0, 4, 3) + Image(2, 1, 4, 3) + ";");
  TGIFImage copy;
  copy.Assign(g.get());
  EXPECT_TRUE(copy.Equals(g.get()));
  ASSERT_EQ(copy.FrameCount(), 2);
  EXPECT_EQ(copy.Frame(1)->Item, g->Frame(1)->Item);
  EXPECT_EQ(copy.LogicalWidth, 8);
  TBitmap bmp;
  g->ActiveFrame = 1;
  bmp.Assign(g.get());
  EXPECT_EQ(bmp.Width(), 4);
  EXPECT_EQ(PixelOf(&bmp, 0, 1), 0xFFFFFFu);
}

// --- writing -----------------------------------------------------------------------------

std::string SaveBytes(TGIFImage& G) {
  TStringStream s;
  G.SaveToStream(s);
  return s.DataString();
}

TEST_F(GIFImageTest, WrittenFilesReadBackInPILAndGiflib) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(TBitmap&)> make;
    bool exact;
  } cases[] = {
      {"256 colours", "written_256.gif",
       [](TBitmap& b) {
         TGIFImage src;
         src.LoadFromFile(File("pil_c256.gif"));
         b.Assign(src.Frame(0)->Bitmap());
       },
       true},
      {"photo-like", "written_photo.gif",
       [](TBitmap& b) {
         b.SetSize(64, 48);
         for (int y = 0; y < 48; ++y) {
           auto* row = static_cast<std::uint8_t*>(b.ScanLine(y));
           for (int x = 0; x < 64; ++x) {
             row[4 * x] = static_cast<std::uint8_t>(x * 4);
             row[4 * x + 1] = static_cast<std::uint8_t>(y * 5);
             row[4 * x + 2] = static_cast<std::uint8_t>((x * y) & 0xFF);
           }
         }
       },
       false},
      {"1 bit", "written_1bit.gif",
       [](TBitmap& b) {
         b.SetPixelFormat(pf1bit);
         b.SetSize(19, 7);
         b.Canvas()->Brush()->SetColor(clWhite);
         b.Canvas()->FillRect(RECT{0, 0, 19, 7});
         b.Canvas()->Brush()->SetColor(clBlack);
         b.Canvas()->FillRect(RECT{3, 2, 11, 5});
       },
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap source;
    c.make(source);
    TGIFImage g;
    g.Assign(&source);
    const std::string path = File(c.file);
    g.SaveToFile(path);
    std::string version;
    FrameInfo pil = PilFirstFrame(path, &version);
    EXPECT_EQ(version, "87a");
    // PIL's pixels are the source's colours (exactly, up to 256 of them).
    if (c.exact) ExpectPixels(&source, pil, "PIL");
    // giflib reads the same indexes and palette as PIL.
    const GifInfo gl = Describe(Oracle("describe " + path));
    ASSERT_EQ(gl.frames.size(), 1u);
    EXPECT_EQ(gl.frames[0].rows, pil.rows);
    // Reduced photo-like pixels: what PIL shows is our reduction of them.
    if (!c.exact) {
      auto bmp = ConvertBitmap(&source, 8, DefaultColorReduction);
      TBitmap reduced;
      reduced.LoadFromStream(*bmp);
      ExpectPixels(&reduced, pil, "reduced");
    }
  }
}

TEST(GIFImageWrite, VersionTableAndExtensions) {
  TBitmap b;
  b.SetSize(5, 4);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(RECT{0, 0, 5, 4});
  TGIFImage g;
  g.Assign(&b);
  std::string out = SaveBytes(g);
  EXPECT_EQ(out.substr(0, 6), "GIF87a");
  EXPECT_EQ(static_cast<std::uint8_t>(out[10]) & 0x87, 0x87);  // a 256-entry global table
  EXPECT_EQ(out.find("\x21\xf9"), std::string::npos);
  g.Frame(0)->TransparentColor = clRed;
  out = SaveBytes(g);
  EXPECT_EQ(out.substr(0, 6), "GIF89a");
  auto back = Load(out);
  EXPECT_EQ(back->Frame(0)->TransparentColor, clRed);
  TGIFImage commented;
  commented.Assign(&b);
  commented.Data->CommentLines = {std::string(300, 'c')};
  out = SaveBytes(commented);
  EXPECT_EQ(out.substr(0, 6), "GIF89a");
  // A comment line of 300 bytes is written as its first 255.
  back = Load(out);
  EXPECT_EQ(back->Data->CommentLines, std::vector<std::string>{std::string(255, 'c')});
}

TEST_F(GIFImageTest, ReadAndWrittenAgainKeepsEverySubBlock) {
  for (const char* name : {"pil_anim.gif", "gb_blocks.gif", "pil_c16_interlaced.gif"}) {
    SCOPED_TRACE(name);
    TGIFImage g;
    g.LoadFromFile(File(name));
    const std::string out = SaveBytes(g);
    auto back = Load(out);
    ASSERT_EQ(back->FrameCount(), g.FrameCount());
    for (int i = 0; i < g.FrameCount(); ++i) {
      EXPECT_EQ(back->Frame(i)->Item->ImageData, g.Frame(i)->Item->ImageData) << i;
      EXPECT_EQ(back->Frame(i)->DelayMs, g.Frame(i)->DelayMs) << i;
      EXPECT_EQ(back->Frame(i)->TransparentColor, g.Frame(i)->TransparentColor) << i;
    }
    // giflib reads the written file as it read the original.
    testsupport::WriteAll(File(std::string("again_") + name), out);
    const GifInfo a = Describe(Oracle("describe " + File(name)));
    const GifInfo b = Describe(Oracle("describe " + File(std::string("again_") + name)));
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) EXPECT_EQ(a.frames[i].rows, b.frames[i].rows) << i;
  }
}

TEST_F(GIFImageTest, LargeNoiseFrameWithManyTableResets) {
  const std::string src = File("noise.gif");
  Oracle("noise 2000 2000 " + src);
  const FrameInfo source = PilFirstFrame(src);
  ASSERT_EQ(source.rows.size(), 2000u);
  std::vector<std::uint8_t> indexes;
  for (const auto& r : source.rows) indexes.insert(indexes.end(), r.begin(), r.end());
  // Our encoding of the indexes, in a file of the same palette.
  auto data = EncodeGIFData(indexes.data(), 2000, 2000, 8, nullptr);
  std::string file = std::string("GIF87a") + Word(2000) + Word(2000) + std::string("\xf7\x00\x00", 3);
  for (std::uint32_t c : source.palette)
    file += std::string{static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
  file += "," + Word(0) + Word(0) + Word(2000) + Word(2000) + std::string(1, '\0') +
      std::string(data.begin(), data.end()) + ";";
  const std::string ours = File("noise_ours.gif");
  testsupport::WriteAll(ours, file);
  EXPECT_EQ(PilFirstFrame(ours).rows, source.rows);
  EXPECT_EQ(Describe(Oracle("describe " + ours)).frames.at(0).rows, source.rows);
  // And our decoder reads PIL's file to the same pixels.
  TGIFImage g;
  g.LoadFromFile(src);
  ExpectPixels(g.Frame(0)->Bitmap(), source, "noise");
}

}  // namespace fx_gif_test

namespace fx_gif_test {

TEST(GIFImageClipboard, PutAndReadBackInTheProcess) {
  auto g = Load(Header() + Image(0, 0, 4, 3) + Image(2, 1, 4, 3) + ";");
  HWND owner = AllocateHWnd([](TMessage&) {});
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  g->SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, static_cast<UINT>(CF_DIB));
  ASSERT_TRUE(SetClipboardData(format, data));
  CloseClipboard();
  ASSERT_TRUE(OpenClipboard(owner));
  EXPECT_TRUE(IsClipboardFormatAvailable(GIFClipboardFormat()));
  TGIFImage back;
  back.LoadFromClipboardFormat(CF_DIB, GetClipboardData(CF_DIB), nullptr);
  ASSERT_EQ(back.FrameCount(), 2);
  EXPECT_EQ(back.Frame(1)->Item->ImageData, g->Frame(1)->Item->ImageData);
  EXPECT_EQ(back.ActiveFrame, 0);
  // Only the bitmap there: the image is made from it.
  EmptyClipboard();
  g->SaveToClipboardFormat(format, data, palette);
  HANDLE dibOnly = data;
  EmptyClipboard();  // drops the GIF data the save put there
  ASSERT_TRUE(SetClipboardData(CF_DIB, dibOnly));
  TGIFImage fromBitmap;
  fromBitmap.LoadFromClipboardFormat(CF_DIB, GetClipboardData(CF_DIB), nullptr);
  ASSERT_EQ(fromBitmap.FrameCount(), 1);
  EXPECT_EQ(PixelOf(fromBitmap.Frame(0)->Bitmap(), 3, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelOf(fromBitmap.Frame(0)->Bitmap(), 0, 2), 0xFF0000u);
  CloseClipboard();
  DeallocateHWnd(owner);
}

// Pictures through the clipboard object: a paste takes the class registered for what the
// clipboard holds, the GIF's own format before the bitmap beside it.
TEST(GIFImageClipboard, PicturesThroughTheClipboardObject) {
  RegisterGIFImage();
  TPicture gif;
  gif.SetGraphic(Load(Header() + Image(0, 0, 4, 3) + Image(2, 1, 4, 3) + ";"));
  Clipboard()->Assign(&gif);
  EXPECT_TRUE(Clipboard()->HasFormat(GIFClipboardFormat()));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));
  TPicture back;
  Clipboard()->AssignTo(&back);
  auto* g = dynamic_cast<TGIFImage*>(back.Graphic());
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->FrameCount(), 2);
  EXPECT_EQ(g->Frame(1)->Item->ImageData, static_cast<TGIFImage*>(gif.Graphic())->Frame(1)->Item->ImageData);

  // A bitmap alone: CF_DIB, pasted as a bitmap with its pixels.
  TPicture bmp;
  bmp.Bitmap()->SetSize(3, 2);
  bmp.Bitmap()->Canvas()->SetPixel(2, 1, 0x00FF8040);
  Clipboard()->Assign(&bmp);
  EXPECT_FALSE(Clipboard()->HasFormat(GIFClipboardFormat()));
  Clipboard()->AssignTo(&back);
  auto* b = dynamic_cast<TBitmap*>(back.Graphic());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 3);
  EXPECT_EQ(b->Canvas()->Pixel(2, 1), 0x00FF8040u);

  // The private icon format (an .ico file) becomes an icon; nothing registered: refused.
  const UINT iconFormat = IconClipboardFormat();
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(iconFormat));
  Clipboard()->Open();
  EmptyClipboard();
  ASSERT_TRUE(SetClipboardData(iconFormat, ClipboardBlockOf(fx_test::SolidIconFile(0x3366CC))));
  Clipboard()->Close();
  Clipboard()->AssignTo(&back);
  auto* icon = dynamic_cast<TIcon*>(back.Graphic());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Width(), 16);
  Clipboard()->Clear();
  EXPECT_EQ(MessageOf([&] { Clipboard()->AssignTo(&back); }), "Unsupported clipboard format");
  EXPECT_EQ(MessageOf([&] { back.LoadFromClipboardFormat(CF_TEXT, nullptr, nullptr); }),
            "Unsupported clipboard format");
}

}  // namespace fx_gif_test

namespace fx_gif_test {

// The 4 x 3 frame stretched four times over grey: with its transparent colour (green) left
// out, then opaque.
TEST(GIFImageDraw, TransparentAndOpaqueStretch) {
  auto g = Load(Header() + Gce(1, 0, 1) + Image(0, 0, 4, 3) + ";");
  ASSERT_EQ(g->Frame(0)->TransparentColor, clLime);
  goldens::Canvas strip(2 * 16 + 12, 12 + 8, 0x808080);
  TCanvas canvas;
  canvas.SetHandle(strip.dc());
  g->Draw(&canvas, RECT{4, 4, 20, 16});
  g->SetTransparent(false);
  g->Draw(&canvas, RECT{24, 4, 40, 16});
  canvas.SetHandle(nullptr);
  EXPECT_EQ(GetPixel(strip.dc(), 8, 4), 0x808080u);  // green, left out
  EXPECT_EQ(GetPixel(strip.dc(), 28, 4), 0x00FF00u);  // green, drawn
  EXPECT_EQ(GetPixel(strip.dc(), 4, 4), 0x0000FFu);  // red (COLORREF 0x00BBGGRR)
  EXPECT_TRUE(goldens::Matches(strip.bitmap(), "fx_gif_draw_transparent"));
}

}  // namespace fx_gif_test
