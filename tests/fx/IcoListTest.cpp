// The icon list: its edge cases, its stream form read by an independent reader (Python's
// struct and PIL), .ico files written by PIL and icotool, and damaged streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fx/IcoList.h"
#include "platform/gui/WinGdi.h"
#include "tests/support/TestSupport.h"

namespace fx_icolist_test {

// A 16x16 icon: the colour of pixel (x, y) is derived from Seed; every pixel where
// (x + y) % 5 == 0 is transparent.
std::unique_ptr<TIcon> MakeIcon(int Seed) {
  const int n = 16;
  std::vector<std::uint32_t> colour(n * n);
  std::vector<std::uint8_t> mask(2 * n, 0);  // 1 bpp rows of 2 bytes (word aligned)
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      bool clear = (x + y) % 5 == 0;
      colour[static_cast<std::size_t>(y * n + x)] = clear
          ? 0
          : 0xFF000000u | static_cast<std::uint32_t>((x * 16) << 16 | (y * 16) << 8 | ((Seed * 40 + x) & 0xFF));
      if (clear) mask[static_cast<std::size_t>(y * 2 + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  ICONINFO info;
  info.hbmColor = CreateBitmap(n, n, 1, 32, colour.data());
  info.hbmMask = CreateBitmap(n, n, 1, 1, mask.data());
  auto icon = std::make_unique<TIcon>();
  icon->SetHandle(CreateIconIndirect(&info));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return icon;
}

// The icon drawn over magenta, as the oracle prints pixels: "W H RRGGBB|- …".
std::string PixelsOf(TIcon& Icon) {
  TBitmap bm;
  bm.SetWidth(Icon.Width());
  bm.SetHeight(Icon.Height());
  TCanvas* c = bm.Canvas();
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) c->SetPixel(x, y, 0xFF00FF);
  Icon.Draw(c, RECT{0, 0, bm.Width(), bm.Height()});
  std::string out = std::to_string(bm.Width()) + " " + std::to_string(bm.Height());
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) {
      TColor p = c->Pixel(x, y);
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X", static_cast<unsigned>(p & 0xFF),
                    static_cast<unsigned>((p >> 8) & 0xFF), static_cast<unsigned>((p >> 16) & 0xFF));
      out += p == 0xFF00FF ? std::string(" -") : std::string(" ") + hex;
    }
  return out;
}

std::string Oracle(const std::string& Args) {
  std::string out;
  std::string cmd =
      "/usr/bin/python3 " + (testsupport::DataDir().parent_path() / "fx" / "icon_oracle.py").string() + " " + Args;
  EXPECT_EQ(testsupport::Run(cmd, &out), 0) << cmd;
  return out;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ChangeCount {
  int n = 0;
  TNotifyEvent Event() {
    return [this](TObject*) { ++n; };
  }
};

TEST(FxIconList, EdgeCases) {
  auto icon = MakeIcon(1);
  auto other = MakeIcon(2);
  {  // icon, nil, empty icon: sizes (n, 0, 0), read back as (icon, nil, nil)
    TIconList list;
    list.Add(icon.get());
    list.AdoptIcon(nullptr);
    list.AdoptIcon(std::make_unique<TIcon>());
    TStringStream s;
    list.SaveToStream(s);
    TStringStream in(s.DataString());
    TIconList back;
    back.LoadFromStream(in);
    ASSERT_EQ(back.Count(), 3);
    ASSERT_NE(back.IconAt(0), nullptr);
    EXPECT_EQ(PixelsOf(*back.IconAt(0)), PixelsOf(*icon));
    EXPECT_EQ(back.IconAt(1), nullptr);
    EXPECT_EQ(back.IconAt(2), nullptr);
  }
  {  // setting at Count appends a copy; at a nil entry creates it
    TIconList list;
    list.SetIconAt(0, icon.get());
    ASSERT_EQ(list.Count(), 1);
    EXPECT_NE(list.IconAt(0), icon.get());
    EXPECT_EQ(PixelsOf(*list.IconAt(0)), PixelsOf(*icon));
    list.AdoptIcon(nullptr);
    list.SetIconAt(1, other.get());
    ASSERT_NE(list.IconAt(1), nullptr);
    EXPECT_EQ(PixelsOf(*list.IconAt(1)), PixelsOf(*other));
    EXPECT_THROW(list.SetIconAt(3, icon.get()), EListError);
    EXPECT_THROW(list.IconAt(2), EListError);
  }
  {  // nested updates: one change, at the last EndUpdate
    TIconList list;
    ChangeCount changes;
    list.OnChange = changes.Event();
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add(icon.get());
    list.Add(other.get());
    list.Exchange(0, 1);
    list.EndUpdate();
    EXPECT_EQ(changes.n, 0);
    list.EndUpdate();
    EXPECT_EQ(changes.n, 1);
  }
  {  // an icon in the list changes: the list changes; a deleted one no longer reports
    TIconList list;
    list.Add(icon.get());
    list.Add(other.get());
    ChangeCount changes;
    list.OnChange = changes.Event();
    list.IconAt(1)->Assign(icon.get());
    EXPECT_EQ(changes.n, 1);
    list.Move(1, 0);
    EXPECT_EQ(changes.n, 2);
    EXPECT_EQ(list.IndexOf(list.IconAt(1)), 1);
    EXPECT_EQ(list.IndexOf(icon.get()), -1);
    list.Delete(0);
    EXPECT_EQ(changes.n, 3);
  }
  {  // Assign: another list (nils kept), a single icon, nil, and a foreign class
    TIconList a, b;
    a.Add(icon.get());
    a.AdoptIcon(nullptr);
    b.Assign(&a);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_NE(b.IconAt(0), a.IconAt(0));
    EXPECT_EQ(b.IconAt(1), nullptr);
    b.Assign(other.get());
    ASSERT_EQ(b.Count(), 1);
    EXPECT_EQ(PixelsOf(*b.IconAt(0)), PixelsOf(*other));
    b.Assign(nullptr);
    EXPECT_EQ(b.Count(), 0);
    TStringList strings;
    EXPECT_THROW(b.Assign(&strings), EConvertError);
  }
}

TEST(FxIconList, StreamReadByStructAndPil) {
  auto a = MakeIcon(1);
  auto b = MakeIcon(3);
  TIconList list;
  list.Add(a.get());
  list.AdoptIcon(nullptr);
  list.Add(b.get());
  TStringStream s;
  list.SaveToStream(s);
  testsupport::TempDir dir;
  auto file = dir.path() / "icons.bin";
  testsupport::WriteAll(file, s.DataString());
  auto lines = Lines(Oracle("stream " + file.string()));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "count 3");
  EXPECT_EQ(lines[2], "0");
  EXPECT_EQ(lines[4], "rest 0");
  TMemoryStream blob;
  a->SaveToStream(blob);
  EXPECT_EQ(lines[1], std::to_string(blob.Size()) + " " + PixelsOf(*a));
  EXPECT_EQ(lines[3].substr(lines[3].find(' ') + 1), PixelsOf(*b));
}

TEST(FxIconList, IconFilesOfOtherWritersLoad) {
  testsupport::TempDir dir;
  for (std::string writer : {"pil", "icotool"}) {
    auto file = dir.path() / (writer + ".ico");
    std::string expected = Lines(Oracle(writer + " " + file.string())).at(0);
    TIcon icon;
    TStringStream in(testsupport::ReadAll(file));
    icon.LoadFromStream(in);
    EXPECT_EQ(PixelsOf(icon), expected) << writer;
  }
}

// Damaged streams: a count or size past the end raises before any allocation, the
// entries read so far stay; an entry that is no icon raises the loader's error.
TEST(FxIconList, DamagedStreams) {
  auto icon = MakeIcon(1);
  TMemoryStream one;
  icon->SaveToStream(one);
  std::string blob(static_cast<const char*>(one.Memory()), static_cast<std::size_t>(one.Size()));
  auto le = [](std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  };
  struct Case {
    const char* what;
    std::string bytes;
    int entriesKept;
    bool readError;  // else the icon loader's EInvalidGraphic
  } cases[] = {
      {"2 GB entry", le(1) + le(0x7FFFFFF0) + "abcd", 0, true},
      {"huge count", le(0x40000000) + le(0), 0, true},
      {"second entry too long", le(2) + le(static_cast<std::int32_t>(blob.size())) + blob + le(100) + "xy", 1, true},
      {"count cut short", std::string("\x01\x00", 2), 0, true},
      {"entry not an icon", le(2) + le(0) + le(4) + "abcd", 1, false},
  };
  for (const auto& c : cases) {
    TIconList list;
    list.Add(icon.get());
    TStringStream in(c.bytes);
    if (c.readError) {
      try {
        list.LoadFromStream(in);
        ADD_FAILURE() << c.what;
      } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Stream read error") << c.what;
      }
    } else {
      EXPECT_THROW(list.LoadFromStream(in), EInvalidGraphic) << c.what;
    }
    EXPECT_EQ(list.Count(), c.entriesKept) << c.what;
  }
}

// A filer that records what the list defines.
class RecordingFiler : public TFiler {
public:
  explicit RecordingFiler(TStream& S) : TFiler(S) {}
  void DefineProperty(const std::string&, const TReaderProc&, const TWriterProc&, bool) override {}
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override {
    name = Name;
    read = ReadData;
    write = WriteData;
    hasData = HasData;
  }
  std::string name;
  TStreamProc read, write;
  bool hasData = false;
};

class FiledIconList : public TIconList {
public:
  using TIconList::DefineProperties;
};

TEST(FxIconList, IconsPropertyIsWrittenWhenItDiffersFromTheAncestor) {
  auto icon = MakeIcon(1);
  TStringStream s;
  FiledIconList list, ancestor;
  {
    RecordingFiler f(s);
    list.DefineProperties(&f);
    EXPECT_EQ(f.name, "Icons");
    EXPECT_FALSE(f.hasData);  // no entries
  }
  list.Add(icon.get());
  list.AdoptIcon(nullptr);
  {
    RecordingFiler f(s);
    list.DefineProperties(&f);
    EXPECT_TRUE(f.hasData);
    // Its procedures are the stream form: written, then read into another list.
    TStringStream out;
    f.write(out);
    FiledIconList back;
    RecordingFiler g(s);
    back.DefineProperties(&g);
    TStringStream in(out.DataString());
    g.read(in);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(PixelsOf(*back.IconAt(0)), PixelsOf(*icon));
    EXPECT_EQ(back.IconAt(1), nullptr);
  }
  // An ancestor of equal length: written only when some entry is another object.
  ancestor.Assign(&list);
  {
    RecordingFiler f(s);
    f.SetAncestor(&ancestor);
    list.DefineProperties(&f);
    EXPECT_TRUE(f.hasData);  // copies are other objects
  }
  {
    RecordingFiler f(s);
    f.SetAncestor(&list);
    list.DefineProperties(&f);
    EXPECT_FALSE(f.hasData);  // the very same objects
  }
}

}  // namespace fx_icolist_test
