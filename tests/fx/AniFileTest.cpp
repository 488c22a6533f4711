// Animated cursors assembled by ani_oracle.py around icons and cursors of PIL and icotool:
// the format's edge cases, frame icons against PIL's reading, the frame strip, and the GIF
// made from a cursor.
#include <gtest/gtest.h>

#include <sstream>

#include "fx/AniFile.h"
#include "fx/GIFImage.h"
#include "fx/IcoList.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TestSupport.h"

namespace fx_ani_test {

std::string Oracle(const std::string& Args) {
  std::string out;
  const std::string cmd =
      "/usr/bin/python3 " + (testsupport::DataDir().parent_path() / "fx" / "ani_oracle.py").string() + " " + Args;
  EXPECT_EQ(testsupport::Run(cmd, &out), 0) << cmd;
  return out;
}

// An icon drawn over magenta, as the oracle prints pixels.
std::string Pixels(TIcon* Icon) {
  TBitmap b;
  b.SetSize(Icon->Width(), Icon->Height());
  b.Canvas()->Brush()->SetColor(clFuchsia);
  b.Canvas()->FillRect(RECT{0, 0, b.Width(), b.Height()});
  b.Canvas()->Draw(0, 0, Icon);
  std::string out = std::to_string(b.Width()) + " " + std::to_string(b.Height());
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const auto p = static_cast<std::uint32_t>(ColorToRGB(b.Canvas()->Pixel(x, y)));
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
      out += p == 0xFF00FF ? std::string(" -") : std::string(" ") + hex;
    }
  return out;
}

class AniTest : public ::testing::Test {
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
  static std::string PilPixels(const std::string& Name) {
    std::string s = Oracle("pixels " + File(Name));
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* AniTest::dir_ = nullptr;

TEST_F(AniTest, FilesAsTheFormatReadsThem) {
  struct Frame {
    const char* icon;  // the file whose picture the frame shows
    int rate;
    int sequence;
  };
  struct Case {
    const char* file;
    const char* message;  // nullptr: loads
    std::vector<Frame> frames;
    int maxColors;
  } cases[] = {
      // Three icons, no "seq ": one frame each at the header's rate; a "rate" chunk of
      // three entries sets the first frame's rate only.
      {"three.ani", nullptr, {{"icon0.ico", 5, 0}, {"icon1.ico", 10, 1}, {"icon2.ico", 10, 2}}, 256},
      // "seq " starting with 2: the first frame shows the third icon, and so does the
      // frame of step 2; the first icon, named by no step, gets a frame of its own.
      {"seq.ani", nullptr, {{"icon2.ico", 4, 2}, {"icon1.ico", 4, 1}, {"icon2.ico", 4, 2}, {"icon0.ico", 4, -1}}, 256},
      {"raw.ani", "Stream read error", {}, 0},
      // PIL reads a cursor's masked pixels as black: the cursor's picture is icon0's.
      {"cursor.ani", nullptr, {{"icon0.ico", 4, 0}, {"icon3.ico", 4, 1}}, 256},
      {"pil.ani", nullptr, {{"pil.ico", 9, 0}}, 0},
      {"longanih.ani", nullptr, {{"icon0.ico", 8, 0}}, 256},
      {"hugecount.ani", "Stream read error", {}, 0},
      {"badentry.ani", nullptr, {{"icon0.ico", 4, 0}}, 256},
      {"notriff.ani", "Stream read error", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TAnimatedCursorImage a;
    if (c.message) {
      EXPECT_EQ(testsupport::MessageOf([&] { a.LoadFromFile(File(c.file)); }), c.message);
      EXPECT_EQ(a.FrameCount(), 0);
      continue;
    }
    a.LoadFromFile(File(c.file));
    ASSERT_EQ(a.FrameCount(), static_cast<int>(c.frames.size()));
    EXPECT_EQ(a.AniHeader.StepCount, c.frames.size());
    EXPECT_EQ(a.MaxColors, c.maxColors);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      TIconFrame* f = a.Frame(static_cast<int>(i));
      EXPECT_EQ(f->DisplayRate, c.frames[i].rate) << i;
      EXPECT_EQ(f->SequenceIndex, c.frames[i].sequence) << i;
      ASSERT_TRUE(f->FrameIcon) << i;
      EXPECT_EQ(Pixels(f->FrameIcon.get()), PilPixels(c.frames[i].icon)) << i;
    }
  }
}

TEST_F(AniTest, HotspotsInfoAndHeader) {
  TAnimatedCursorImage a;
  a.LoadFromFile(File("cursor.ani"));
  // A cursor keeps its hotspot; an icon's is its centre.
  EXPECT_FALSE(a.Frame(0)->FromIconResource);
  EXPECT_EQ(a.Frame(0)->CursorHotspot.x, 3);
  EXPECT_EQ(a.Frame(0)->CursorHotspot.y, 5);
  EXPECT_TRUE(a.Frame(1)->FromIconResource);
  EXPECT_EQ(a.Frame(1)->CursorHotspot.x, 8);
  EXPECT_EQ(a.Frame(1)->CursorHotspot.y, 8);
  EXPECT_EQ(std::string(a.Frame(0)->ChunkTag, 4), "icon");
  // Frames showing one resource share its icon.
  TAnimatedCursorImage s;
  s.LoadFromFile(File("seq.ani"));
  EXPECT_EQ(s.Frame(0)->FrameIcon, s.Frame(2)->FrameIcon);
  // INAM of 300 bytes: its first 255.
  TAnimatedCursorImage info;
  info.LoadFromFile(File("info.ani"));
  EXPECT_EQ(info.InfoName, std::string(255, 'n'));
  EXPECT_EQ(info.InfoArtist, "Artist");
  // A header chunk of 44 bytes: only 36 are the header.
  TAnimatedCursorImage longer;
  longer.LoadFromFile(File("longanih.ani"));
  EXPECT_EQ(longer.AniHeader.HeaderSize, 36u);
  EXPECT_EQ(longer.AniHeader.Flags, 1u);
  // Copies are deep.
  TAnimatedCursorImage copy;
  copy.Assign(&s);
  ASSERT_EQ(copy.FrameCount(), s.FrameCount());
  EXPECT_NE(copy.Frame(0)->FrameIcon, s.Frame(0)->FrameIcon);
  EXPECT_EQ(Pixels(copy.Frame(0)->FrameIcon.get()), Pixels(s.Frame(0)->FrameIcon.get()));
}

TEST_F(AniTest, HandedToIconBitmapListAndGif) {
  TAnimatedCursorImage a;
  a.LoadFromFile(File("cursor.ani"));
  TIcon icon;
  icon.Assign(&a);
  EXPECT_EQ(Pixels(&icon), PilPixels("icon0.ico"));
  TIconList list;
  list.Assign(&a);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(Pixels(list.IconAt(1)), PilPixels("icon3.ico"));
  // The strip: frames side by side on the bitmap's brush, reduced to 256 colours here.
  TBitmap strip;
  strip.Canvas()->Brush()->SetColor(clLime);
  strip.Assign(&a);
  ASSERT_EQ(strip.Width(), 32);
  ASSERT_EQ(strip.Height(), 16);
  const std::string second = PilPixels("icon3.ico");  // 16 colours, fully opaque
  std::istringstream want(second);
  int w = 0, h = 0;
  want >> w >> h;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::string px;
      want >> px;
      const auto p = static_cast<std::uint32_t>(ColorToRGB(strip.Canvas()->Pixel(16 + x, y)));
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
      EXPECT_EQ(hex, px) << x << "," << y;
    }
  // Transparent pixels of the first frame show the brush.
  EXPECT_EQ(ColorToRGB(strip.Canvas()->Pixel(0, 0)), ColorToRGB(clLime));
  // A GIF from the cursor: one frame per cursor frame, delays in milliseconds.
  TAnimatedCursorImage t;
  t.LoadFromFile(File("three.ani"));
  TGIFImage gif;
  gif.Assign(&t);
  ASSERT_EQ(gif.FrameCount(), 3);
  EXPECT_EQ(gif.Frame(0)->DelayMs, 5 * 100 / 6);
  EXPECT_EQ(gif.Frame(1)->DelayMs, 10 * 100 / 6);
  EXPECT_EQ(gif.BackColor, clWindow);
  EXPECT_EQ(gif.FormatVersion, 2);
  TStringStream out;
  gif.SaveToStream(out);
  auto back = std::make_unique<TGIFImage>();
  out.SetPosition(0);
  back->LoadFromStream(out);
  EXPECT_EQ(back->FrameCount(), 3);
  EXPECT_EQ(back->Frame(2)->DelayMs, 10 * 100 / 6 / 10 * 10);
}

TEST(AniEdges, NotWrittenAndEmptyStreams) {
  TAnimatedCursorImage a;
  TStringStream empty;
  a.LoadFromStream(empty);  // nothing to parse
  EXPECT_EQ(a.FrameCount(), 0);
  TStringStream out;
  EXPECT_THROW(a.SaveToStream(out), EAbort);
  EXPECT_NE(IconClipboardFormat(), 0u);
  EXPECT_EQ(IconClipboardFormat(), IconClipboardFormat());
}

}  // namespace fx_ani_test
