// Hostile and damaged ID3v2 tags: each refusal names what is damaged; what the compressed
// frames of one tag may decompress to, together; and compressed frames that go back
// compressed as they came when a save did not change them. The files are made here
// (compressed frames with zlib) and read back by mutagen.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/ID3v2Bytes.h"

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace id3v2_hostile_test {
namespace {

const std::string kAudio(50000, '\x55');

using id3bytes::BE32;
using id3bytes::SyncSafe;
std::string Tag(int version, const std::string& frames, int flags = 0) {
  return "ID3" + std::string{char(version), 0, char(flags)} + SyncSafe(static_cast<std::uint32_t>(frames.size())) +
      frames;
}
std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      static_cast<uLong>(data.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}
// The body of a compressed 2.3 frame: decompressed size, then the zlib stream.
std::string Packed23(const std::string& plain) {
  return BE32(static_cast<std::uint32_t>(plain.size())) + Deflate(plain);
}
std::string F23(const std::string& id, const std::string& body, const std::string& flags = std::string(2, '\0')) {
  return id + BE32(static_cast<std::uint32_t>(body.size())) + flags + body;
}
const std::string kCompressed23 = std::string("\0\x80", 2);
// A 2.4 frame compressed, with or without its data length indicator.
std::string Compressed24(const std::string& id, const std::string& plain, bool withLength) {
  std::string body = (withLength ? SyncSafe(static_cast<std::uint32_t>(plain.size())) : "") + Deflate(plain);
  return id + SyncSafe(static_cast<std::uint32_t>(body.size())) + std::string{0, char(withLength ? 0x09 : 0x08)} + body;
}
// Text bodies: encoding 0 (Latin-1) and a TXXX with a description.
std::string Text0(const std::string& text) { return std::string(1, '\0') + text; }
std::string Txxx(const std::string& description, const std::string& value) {
  return std::string(1, '\0') + description + std::string(1, '\0') + value;
}

// What a mutagen script prints about the file (the script gets it as its argument).
std::string Mutagen(const TempDir& dir, const std::string& script, const std::string& file) {
  const std::string path = dir.file("check.py");
  WriteAll(path, script);
  std::string out;
  EXPECT_EQ(testsupport::Run("/usr/bin/python3 '" + path + "' '" + file + "'", &out), 0) << out;
  return out;
}

}  // namespace

// Each damage gives its own words, the load and the save fail, and the file is left as it was.
TEST(ID3v2Hostile, EachDamageIsNamed) {
  const std::string title = F23("TIT2", Text0("ok"));
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Error;
  } cases[] = {
      {"extended header past the tag", Tag(3, BE32(5000) + std::string(30, '\0'), 0x40),
       "ID3v2 extended header larger than the tag"},
      {"2.4 extended header size not syncsafe", Tag(4, std::string("\0\0\0\x86", 4) + std::string(30, '\0'), 0x40),
       "ID3v2.4 extended header size not syncsafe"},
      {"tag size not syncsafe", std::string("ID3\x03\0\0\0\0\x80\x10", 10) + title, "ID3v2 tag size not syncsafe"},
      {"tag past the end of the file", Tag(3, title + std::string(90000, '\0')).substr(0, 60000),
       "ID3v2 tag larger than the file"},
      {"frame past the tag", Tag(3, title + "TALB" + BE32(40) + std::string(3, '\0') + "x"),
       "ID3v2 frame TALB runs past the end of the tag"},
      {"2.4 frame size not syncsafe",
       Tag(4, title + "TALB" + std::string("\0\0\x01\x80\0\0", 6) + std::string(20, 'x')),
       "ID3v2.4 frame TALB size not syncsafe"},
      {"2.2 tag marked compressed", Tag(2, "TT2" + std::string("\0\0\x03\0ok", 6), 0x40),
       "ID3v2.2 tag marked compressed"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.file("damaged.mp3");
    const std::string bytes = c.Bytes + kAudio.substr(0, 2000);
    WriteAll(file, bytes);
    TDID3v2 tag;
    EXPECT_FALSE(tag.LoadTag(file));
    EXPECT_EQ(tag.Error, c.Error);
    tag.Title = "New";
    EXPECT_FALSE(tag.SaveTag(file));
    EXPECT_TRUE(ReadAll(file) == bytes);
    // A sound file read next by the same object leaves no cause behind.
    WriteAll(file, Tag(3, title) + kAudio.substr(0, 2000));
    EXPECT_TRUE(tag.LoadTag(file));
    EXPECT_EQ(tag.Error, "");
  }
}

// A tag whose compressed frames unfold past 16 MiB together is read as damaged up to the
// frame that would pass it, names the cap, and is never written: no 52 MB title shown,
// no 60 MB frame carried into a 110 KB file, and no half a gigabyte spent on the way.
TEST(ID3v2Compressed, ATagPastTheCapIsRefusedWithItsCause) {
  const std::string mib(1u << 20, 'a');
  auto times = [](const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string big60 = times(mib, 60);
  const std::string big8 = times(mib, 8);
  const std::string first = F23("TALB", Text0("First"));
  const struct {
    const char* Name;
    std::string Bytes;
    std::string TitleRead;  // what the frames before the cap give
  } cases[] = {
      {"one 60 MB frame", Tag(3, first + F23("TXXX", Packed23(Txxx("big", big60)), kCompressed23)), ""},
      {"a 52 MB title", Tag(3, first + F23("TIT2", Packed23(Text0(times(mib, 52))), kCompressed23)), ""},
      {"eight 8 MB frames",
       Tag(3,
           F23("TIT2", Packed23(Text0("Kept")), kCompressed23) +
               times(F23("TXXX", Packed23(Txxx("d", big8)), kCompressed23), 8)),
       "Kept"},
      {"2.4 with its length", Tag(4, first + Compressed24("TXXX", Txxx("big", times(mib, 20)), true)), ""},
      {"2.4 without its length", Tag(4, first + Compressed24("TXXX", Txxx("big", times(mib, 20)), false)), ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.file("hostile.mp3");
    const std::string bytes = c.Bytes + kAudio;
    ASSERT_LT(bytes.size(), 600000u);
    WriteAll(file, bytes);
    TDID3v2 tag;
    EXPECT_FALSE(tag.LoadTag(file));
    EXPECT_EQ(tag.Error, "ID3v2 tag decompresses to more than 16 MiB");
    EXPECT_EQ(tag.Title, c.TitleRead);
    std::size_t held = 0;
    for (int i = 0; i < tag.OtherFrames.Count(); ++i) held += tag.OtherFrames[i].Data.size();
    EXPECT_LE(held, std::size_t(16) << 20);
    tag.Album = "New";
    EXPECT_FALSE(tag.SaveTag(file));
    EXPECT_TRUE(ReadAll(file) == bytes);
  }
  // Exactly 16 MiB decompressed is within the cap.
  const std::string file = dir.file("full.mp3");
  WriteAll(file,
           Tag(3, times(F23("TXXX", Packed23(std::string(1, '\0') + big8.substr(1)), kCompressed23), 2)) + kAudio);
  TDID3v2 tag;
  EXPECT_TRUE(tag.LoadTag(file));
  EXPECT_EQ(tag.Error, "");
  ASSERT_EQ(tag.OtherFrames.Count(), 2);
  EXPECT_EQ(tag.OtherFrames[1].Data.size(), big8.size());
}

// A save that changes one field writes the compressed frames it did not change with the
// bytes they came with (2.4 ones in 2.3 form), and mutagen reads their values; a frame the
// save changed is written plain.
TEST(ID3v2Compressed, UnchangedFramesGoBackCompressedAsTheyCame) {
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c 'import mutagen' >/dev/null 2>&1"), 0)
      << "mutagen for /usr/bin/python3";
  std::string big;
  for (int i = 0; big.size() < 4000000; ++i) big += "line " + std::to_string(i % 1000) + "\n";
  const std::string title = Packed23(Text0("Packed title"));
  const std::string txxx = Packed23(Txxx("big", big));
  const std::string comment = Packed23(std::string("\0eng\0Packed comment", 20));
  const std::string picture = Packed23(std::string("\0image/png\0\x03\0", 13) + std::string(100000, 'P'));
  const std::string priv = Packed23("owner" + std::string(1, '\0') + std::string(300000, 'z'));
  TempDir dir;
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    const std::string file = dir.file("packed.mp3");
    std::string frames = F23("TIT2", title, kCompressed23) + F23("TXXX", txxx, kCompressed23) +
        F23("COMM", comment, kCompressed23) + F23("APIC", picture, kCompressed23) + F23("PRIV", priv, kCompressed23);
    if (version == 4) {
      frames = Compressed24("TIT2", Text0("Packed title"), true) + Compressed24("TXXX", Txxx("big", big), false) +
          Compressed24("PRIV", "owner" + std::string(1, '\0') + std::string(300000, 'z'), true);
    }
    WriteAll(file, Tag(version, frames) + kAudio);
    const auto before = fs::file_size(file);
    ASSERT_LT(before, 200000u);

    TDID3v2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    EXPECT_EQ(tag.Title, "Packed title");
    tag.Album = "Plain album";
    ASSERT_TRUE(tag.SaveTag(file));
    const std::string saved = ReadAll(file);
    EXPECT_LT(saved.size(), before + 30000);
    // The bytes as they came: 2.3 frames whole, and a 2.4 tag stays 2.4, its frames whole.
    if (version == 3) {
      for (const auto& [id, body] : std::vector<std::pair<std::string, std::string>>{
               {"TIT2", title}, {"TXXX", txxx}, {"COMM", comment}, {"APIC", picture}, {"PRIV", priv}})
        EXPECT_NE(saved.find(F23(id, body, kCompressed23)), std::string::npos) << id;
    } else {
      EXPECT_NE(saved.find(frames), std::string::npos);
    }
    const std::string read =
        Mutagen(dir,
                "import sys, mutagen.id3 as m\n"
                "t = m.ID3(sys.argv[1])\n"
                "print(t.version[1], t['TIT2'].text[0], t['TALB'].text[0], len(t['TXXX:big'].text[0]), "
                "len(t.getall('PRIV')[0].data))\n",
                file);
    EXPECT_EQ(read, std::to_string(version) + " Packed title Plain album " + std::to_string(big.size()) + " 300000\n");

    // The title changed: its frame goes plain, the others stay as they came.
    TDID3v2 again;
    ASSERT_TRUE(again.LoadTag(file));
    again.Title = "New title";
    ASSERT_TRUE(again.SaveTag(file));
    const std::string resaved = ReadAll(file);
    if (version == 3) {
      EXPECT_NE(resaved.find(F23("TIT2", Text0("New title"))), std::string::npos);
      EXPECT_EQ(resaved.find(F23("TIT2", title, kCompressed23)), std::string::npos);
      EXPECT_NE(resaved.find(F23("TXXX", txxx, kCompressed23)), std::string::npos);
    } else {
      EXPECT_EQ(resaved.find(Compressed24("TIT2", Text0("Packed title"), true)), std::string::npos);
      EXPECT_NE(resaved.find(Compressed24("TXXX", Txxx("big", big), false)), std::string::npos);
    }
    EXPECT_LT(resaved.size(), before + 30000);
  }
}

}  // namespace id3v2_hostile_test
