#include "hue/controls/HueImgLst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gui/WinUser.h"
#include "tests/support/TestSupport.h"

namespace {

// The picture the fixture script draws: 4 x 3 images, image i at (x, y).
constexpr int kW = 4, kH = 3;
COLORREF FixtureColour(int i, int x, int y) { return RGB(30 + 60 * i + 10 * x, 20 + 40 * y, 250 - 50 * i); }
bool FixtureTransparent(int i, int x, int y) { return y == kH - 1 && (x + i) % 2 == 0; }

std::string FixturePath(const std::string& name) {
  return (testsupport::DataDir() / "hue" / "imagelist" / name).string();
}

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

void LoadInto(THueImageList& list, const std::vector<BYTE>& data) {
  TMemoryStream m;
  if (!data.empty()) m.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  m.SetPosition(0);
  list.ReadData(m);
}

std::vector<BYTE> Save(THueImageList& list) {
  TMemoryStream m;
  list.WriteData(m);
  const auto* p = static_cast<const BYTE*>(m.Memory());
  return std::vector<BYTE>(p, p + m.Size());
}

// Image `at` of the list shows fixture image `fixture`: its colours where opaque, black
// and a white mask where transparent.
void ExpectFixtureImage(THueImageList& list, int at, int fixture) {
  TBitmap image, mask;
  ASSERT_TRUE(list.GetImages(at, &image, &mask));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      bool clear = FixtureTransparent(fixture, x, y);
      EXPECT_EQ(GetPixel(image.Canvas()->Handle(), x, y), clear ? RGB(0, 0, 0) : FixtureColour(fixture, x, y))
          << "image " << at << " at " << x << "," << y;
      EXPECT_EQ(GetPixel(mask.Canvas()->Handle(), x, y), clear ? RGB(255, 255, 255) : RGB(0, 0, 0))
          << "mask " << at << " at " << x << "," << y;
    }
}

TEST(HueImgLstRuns, CodesRunsAsStoredListsDo) {
  using hueimglst::EncodeRuns;
  // 130 equal units: a repeat of 128 and a repeat of 2.
  std::vector<BYTE> same(130 * 4, 0x11);
  EXPECT_EQ(EncodeRuns(same.data(), same.size(), 4),
            (std::vector<BYTE>{0xFF, 0x11, 0x11, 0x11, 0x11, 0x81, 0x11, 0x11, 0x11, 0x11}));
  // Two equal units and a last different one: the last one is a literal run of 1.
  const BYTE tail[] = {1, 1, 1, 1, 2};
  EXPECT_EQ(EncodeRuns(tail, 5, 1), (std::vector<BYTE>{0x83, 1, 0x00, 2}));
  // A partial last unit is written whole, padded, and nothing comes after it.
  const BYTE partial[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(EncodeRuns(partial, 6, 4), (std::vector<BYTE>{0x01, 1, 2, 3, 4, 5, 6, 0, 0}));
  // Literals stop before a unit that equals its successor.
  const BYTE mixed[] = {1, 2, 3, 3, 3};
  EXPECT_EQ(EncodeRuns(mixed, 5, 1), (std::vector<BYTE>{0x01, 1, 2, 0x82, 3}));
}

TEST(HueImgLstRuns, DecodesExactlyAndRefusesShortOrOverlongData) {
  std::vector<BYTE> out;
  // A final repeat run reaching 62 bytes past the end decodes to exactly the size asked.
  const BYTE overshoot[] = {0x01, 9, 8, 7, 6, 5, 4, 3, 2, 0x8F, 0, 0, 0, 0};
  ASSERT_TRUE(hueimglst::DecodeRuns(overshoot, sizeof overshoot, 4, 10, out));
  EXPECT_EQ(out, (std::vector<BYTE>{9, 8, 7, 6, 5, 4, 3, 2, 0, 0}));
  // A literal run longer than the bytes left, a repeat without its unit, data that
  // ends before the size is reached.
  const BYTE pastEnd[] = {0x03, 1, 2};
  EXPECT_FALSE(hueimglst::DecodeRuns(pastEnd, sizeof pastEnd, 1, 4, out));
  const BYTE noUnit[] = {0x85, 1, 2};
  EXPECT_FALSE(hueimglst::DecodeRuns(noUnit, sizeof noUnit, 4, 8, out));
  const BYTE shortData[] = {0x81, 7};
  EXPECT_FALSE(hueimglst::DecodeRuns(shortData, sizeof shortData, 1, 3, out));
  // Every coded buffer decodes back, whatever the unit.
  std::vector<BYTE> data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<BYTE>(i < 500 ? (i / 7) * 3 : 0xAA));
  for (int unit : {1, 2, 3, 4}) {
    auto runs = hueimglst::EncodeRuns(data.data(), 999, unit);
    ASSERT_TRUE(hueimglst::DecodeRuns(runs.data(), runs.size(), unit, 999, out)) << unit;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << unit;
  }
}

TEST(HueImgLst, ReadsEveryStoredForm) {
  struct Case {
    const char* file;
    std::vector<int> images;  // fixture image shown at each index
  };
  const Case cases[] = {
      {"fmt4_strip.bin", {0, 1, 2}}, {"fmt4_grid.bin", {0, 1, 2}}, {"fmt3.bin", {0, 1}},
      {"fmt2.bin", {1, 2}},          {"fmt1.bin", {1, 2}},         {"fmt0.bin", {0, 2}},
  };
  // The kept fixtures are what the script makes.
  testsupport::TempDir made;
  ASSERT_EQ(testsupport::Run("python3 " + (testsupport::DataDir() / "hue" / "imagelist_fixtures.py").string() +
                             " make " + made.path().string()),
            0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(testsupport::ReadAll(made.file(c.file)), testsupport::ReadAll(FixturePath(c.file)));
    THueImageList list(kW, kH);
    LoadInto(list, Bytes(testsupport::ReadAll(FixturePath(c.file))));
    ASSERT_EQ(list.Count(), static_cast<int>(c.images.size()));
    for (std::size_t k = 0; k < c.images.size(); ++k) ExpectFixtureImage(list, static_cast<int>(k), c.images[k]);
  }
}

// The strips a list would store, for comparison with an independent decoder.
class StripAccess : public THueImageList {
public:
  using THueImageList::THueImageList;
  void Build(TBitmap& Images, TBitmap& Masks) { BuildStrips(Images, Masks); }
};

std::string BmpBytes(TBitmap& b) {
  TMemoryStream m;
  b.SaveToStream(m);
  return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

TEST(HueImgLst, SavesWhatItLoadsByteForByteAndTheScriptReadsIt) {
  THueImageList list(kW, kH);
  LoadInto(list, Bytes(testsupport::ReadAll(FixturePath("fmt4_strip.bin"))));
  std::vector<BYTE> first = Save(list);
  THueImageList again(kW, kH);
  LoadInto(again, first);
  ASSERT_EQ(again.Count(), 3);
  for (int i = 0; i < 3; ++i) ExpectFixtureImage(again, i, i);
  EXPECT_EQ(Save(again), first);

  // Both strips are recorded with BitsPerPixel 32, and an independent decoder turns
  // the record into the same .bmp files.
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.file("blob"), std::string(first.begin(), first.end()));
  ASSERT_EQ(testsupport::Run("python3 " + (testsupport::DataDir() / "hue" / "imagelist_fixtures.py").string() +
                             " decode " + dir.file("blob") + " " + dir.file("out")),
            0);
  // The script's files are the strips this list saves, byte for byte.
  StripAccess strips(kW, kH);
  LoadInto(strips, first);
  TBitmap image, mask;
  strips.Build(image, mask);
  EXPECT_EQ(testsupport::ReadAll(dir.file("out.image.bmp")), BmpBytes(image));
  EXPECT_EQ(testsupport::ReadAll(dir.file("out.mask.bmp")), BmpBytes(mask));
  EXPECT_EQ(mask.PixelFormat(), pf1bit);
  EXPECT_EQ(image.Width(), 3 * kW);
  std::int32_t bpp;
  std::memcpy(&bpp, first.data() + first.size() - 4, 4);
  EXPECT_EQ(bpp, 32);
}

TEST(HueImgLst, EmptyListWritesNoBitmapAndDesignPositionIsSignedWords) {
  THueImageList list(kW, kH);
  list.DesignInfo = static_cast<std::int32_t>((static_cast<std::uint32_t>(0xFFF6) << 16) | 0x0028);  // top -10, left 40
  TMemoryStream m;
  {
    TWriter w(m);
    w.WriteProperties(&list);
    w.WriteListEnd();
  }
  const std::string written(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
  EXPECT_EQ(written.find("Bitmap"), std::string::npos);
  ASSERT_NE(written.find("Left"), std::string::npos);
  ASSERT_NE(written.find("Top"), std::string::npos);
  m.SetPosition(0);
  THueImageList back(kW, kH);
  {
    TReader r(m);
    r.ReadProperties(&back);
  }
  EXPECT_EQ(back.DesignInfo, list.DesignInfo);
  EXPECT_EQ(back.Count(), 0);

  // With an image the record is there and streams back.
  TBitmap pic;
  pic.SetSize(kW, kH);
  PatBlt(pic.Canvas()->Handle(), 0, 0, kW, kH, WHITENESS);
  list.Add(&pic, nullptr);
  TMemoryStream m2;
  {
    TWriter w(m2);
    w.WriteProperties(&list);
    w.WriteListEnd();
  }
  m2.SetPosition(0);
  {
    TReader r(m2);
    r.ReadProperties(&back);
  }
  EXPECT_EQ(back.Count(), 1);
}

TEST(HueImgLst, CountMismatchOfOlderFormsRaises) {
  THueImageList list(kW, kH);
  try {
    LoadInto(list, Bytes(testsupport::ReadAll(FixturePath("fmt2_mismatch.bin"))));
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Failed to load HueImageList");
  }
  EXPECT_EQ(list.Count(), 0);
}

// Bad records: each raises the one message, leaves the list empty (it held an image
// before) and reads nothing out of bounds (the sanitizer run watches that).
TEST(HueImgLst, HostileRecordsRaiseAndLeaveTheListEmpty) {
  const std::vector<BYTE> good = Bytes(testsupport::ReadAll(FixturePath("fmt4_strip.bin")));
  auto with = [&](std::size_t at, std::int32_t v) {
    std::vector<BYTE> d = good;
    std::memcpy(d.data() + at, &v, 4);
    return d;
  };
  std::int32_t compressed;
  std::memcpy(&compressed, good.data() + 8, 4);
  const std::size_t uncompressedAt = 12 + static_cast<std::size_t>(compressed);
  struct Case {
    const char* what;
    std::vector<BYTE> data;
  };
  std::vector<BYTE> truncatedRuns(good.begin(), good.begin() + 12 + compressed / 2);
  std::vector<BYTE> runsPastEnd = with(8, compressed - 3);  // the last literal run loses its bytes
  const Case cases[] = {
      {"negative CompressedSize", with(8, -1)},
      {"oversized CompressedSize", with(8, 1 << 30)},
      {"negative UncompressedSize", with(uncompressedAt, -5)},
      {"oversized UncompressedSize", with(uncompressedAt, 0x7FFFFFFF)},
      {"UncompressedSize beyond the runs", with(uncompressedAt, compressed * 100)},
      {"negative Count", with(4, -2)},
      {"oversized Count", with(4, 0x40000000)},
      {"unknown BitsPerPixel", with(uncompressedAt + 4, 7)},
      {"record cut inside the runs", truncatedRuns},
      {"runs that reach past the compressed bytes", runsPastEnd},
      {"no mask strip",
       std::vector<BYTE>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(uncompressedAt + 8))},
      {"strip that is no bitmap", with(12, 0x0F0F0F0F)},
      {"older form cut short", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'B', 'M', 0xFF, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    THueImageList list(kW, kH);
    TBitmap pic;
    pic.SetSize(kW, kH);
    list.Add(&pic, nullptr);
    try {
      LoadInto(list, c.data);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message, "Failed to load HueImageList");
    }
    EXPECT_EQ(list.Count(), 0);
  }
}

// A list whose strips cannot be made.
class FailingImageList : public THueImageList {
public:
  using THueImageList::THueImageList;

protected:
  void BuildStrips(TBitmap&, TBitmap&) override { throw EInvalidGraphic("Out of system resources"); }
};

TEST(HueImgLst, FailedWriteShowsTheReasonAndLeavesAnEmptyRecord) {
  std::u16string shown;
  auto previous = SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    shown = text;
    return IDOK;
  });
  FailingImageList list(kW, kH);
  TBitmap pic;
  pic.SetSize(kW, kH);
  list.Add(&pic, nullptr);
  std::vector<BYTE> record = Save(list);
  SetMessageBoxAnswerer(previous);
  EXPECT_EQ(shown, u"Failed to write HueImageList: Out of system resources");
  EXPECT_EQ(record, (std::vector<BYTE>{0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  THueImageList back(kW, kH);
  back.Add(&pic, nullptr);
  LoadInto(back, record);  // an empty list, no error
  EXPECT_EQ(back.Count(), 0);
}

TEST(HueImgLst, ChangeLinksHearChangesUntilFreed) {
  THueImageList list(kW, kH);
  int heard = 0;
  {
    TChangeLink link;
    link.OnChange = [&](TObject* sender) {
      EXPECT_EQ(sender, &list);
      ++heard;
    };
    list.RegisterChanges(&link);
    list.Clear();
    EXPECT_EQ(heard, 1);
  }
  list.Clear();  // the freed link is gone
  EXPECT_EQ(heard, 1);
  auto* owned = new TChangeLink;
  {
    THueImageList other(kW, kH);
    other.RegisterChanges(owned);
  }
  EXPECT_EQ(owned->Sender, nullptr);  // the list went first
  delete owned;
}

}  // namespace

namespace {

TEST(HueImgLst, ReplaceMaskedMasksTheKeyColourAndChecksTheIndex) {
  THueImageList list(kW, kH);
  TBitmap pic;
  pic.SetSize(kW, kH);
  PatBlt(pic.Canvas()->Handle(), 0, 0, kW, kH, WHITENESS);
  list.Add(&pic, nullptr);
  SetPixel(pic.Canvas()->Handle(), 2, 1, RGB(255, 0, 255));
  list.ReplaceMasked(0, &pic, clFuchsia);
  TBitmap image, mask;
  ASSERT_TRUE(list.GetImages(0, &image, &mask));
  EXPECT_EQ(GetPixel(mask.Canvas()->Handle(), 2, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mask.Canvas()->Handle(), 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(image.Canvas()->Handle(), 1, 1), RGB(255, 255, 255));
  EXPECT_THROW(list.ReplaceMasked(1, &pic, clFuchsia), EInvalidGraphic);
  EXPECT_FALSE(list.GetImages(1, &image, &mask));
  list.SetAllocBy(16);
  EXPECT_EQ(list.AllocBy(), 16);
}

}  // namespace
