// Every refused save names its cause: the damaged structure and how, a file that is no
// audio file, a text too long for its field; and a rename the system refused names the
// system's reason. The damaged files are pristine files (made by the encoders and mutagen)
// with a few bytes changed here.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "platform/core/Errors.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tags/TagFiles.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/tags/ID3v2Bytes.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace save_cause_test {
namespace {

using id3bytes::BE32;
using id3bytes::SyncSafe;
// An MP3 whose ID3v2 tag is replaced by a hand-made one (header flags, body).
std::string WithID3v2(const std::string& mp3, int version, int flags, const std::string& body) {
  const auto* head = reinterpret_cast<const unsigned char*>(mp3.data());
  const std::size_t old = mp3.compare(0, 3, "ID3") == 0 ? 10 + tags::id3::SyncSafe32(head + 6) : 0;
  return "ID3" + std::string{char(version), 0, char(flags)} + SyncSafe(static_cast<std::uint32_t>(body.size())) + body +
      mp3.substr(old);
}
const std::string kTitle23 = "TIT2" + BE32(3) + std::string(2, '\0') + std::string("\0ok", 3);

// Where a 16-byte GUID (given as text of its bytes) starts in a file's bytes.
std::size_t Find(const std::string& bytes, const std::string& guid) {
  const std::size_t at = bytes.find(Unhex(guid));
  EXPECT_NE(at, std::string::npos) << guid;
  return at;
}
void PutLE(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}
const char* kExtendedContentGuid = "40a4d0d207e3d21197f000a0c95ea850";

// Names in the folder that are a rewrite's copies.
std::vector<std::string> CopiesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (tags::IsRewriteCopyName(e.path().filename().string())) found.push_back(e.path().filename().string());
  return found;
}

}  // namespace

// A save of the title into each damaged file fails, says what is damaged, leaves the file
// as it was and no copy beside it.
TEST(SaveCause, EachRefusalNamesItsCause) {
  REQUIRE_ENGINE_TOOLS();
  const struct {
    const char* Name;
    const char* Kind;
    std::function<std::string(std::string)> Damage;
    std::u16string Title;
    const char* Cause;
    DWORD Code = ERROR_FILE_CORRUPT;
  } cases[] = {
      {"ID3v2 extended header past the tag", "mp3v2",
       [](std::string b) { return WithID3v2(b, 3, 0x40, BE32(5000) + std::string(30, '\0')); }, u"New",
       "ID3v2 extended header larger than the tag"},
      {"ID3v2.4 frame size not syncsafe", "mp3v2",
       [](std::string b) {
         return WithID3v2(b, 4, 0, kTitle23 + "TALB" + std::string("\0\0\x01\x80\0\0", 6) + std::string(20, 'x'));
       },
       u"New", "ID3v2.4 frame TALB size not syncsafe"},
      {"ID3v2 frame past the tag", "mp3v2",
       [](std::string b) { return WithID3v2(b, 3, 0, kTitle23 + "TALB" + BE32(400) + std::string(3, '\0') + "x"); },
       u"New", "ID3v2 frame TALB runs past the end of the tag"},
      {"empty MP3", "mp3v2", [](std::string) { return std::string(); }, u"New", "not an audio file", ERROR_BAD_FORMAT},
      {"empty FLAC", "flac", [](std::string) { return std::string(); }, u"New", "not an audio file", ERROR_BAD_FORMAT},
      {"FLAC without STREAMINFO", "flac",
       [](std::string b) {
         b[4] = char((b[4] & 0x80) | 1);
         return b;
       },
       u"New", "FLAC without STREAMINFO"},
      {"FLAC block length past the end", "flac",
       [](std::string b) {
         b.replace(5, 3, "\xff\xff\xff");
         return b;
       },
       u"New", "FLAC block length past the end of the file"},
      {"WMA attribute count past its object", "wma",
       [](std::string b) {
         PutLE(b, Find(b, kExtendedContentGuid) + 24, 0xFFFF, 2);
         return b;
       },
       u"New", "WMA attribute count larger than its object"},
      {"WMA title over 32,767 characters", "wma", [](std::string b) { return b; }, std::u16string(40000, u't'),
       "text longer than the field can hold", ERROR_INSUFFICIENT_BUFFER},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.file(std::string("damaged") + ExtensionOf(c.Kind));
    const std::string bytes = c.Damage(ReadAll(Pristine(c.Kind)));
    WriteAll(file, bytes);
    TAudioFile engine;
    engine.SetTagMode(2);
    engine.FileName = W(file);
    engine.LoadFile();
    engine.SelectNoFields(engine.Fields);
    engine.Fields[tfTitle] = true;
    engine.Tag.Title = c.Title;
    EXPECT_FALSE(engine.SaveFile());
    EXPECT_EQ(engine.SaveFailure(), std::string("cannot save: ") + c.Cause);
    EXPECT_EQ(engine.SaveError, c.Code);
    EXPECT_TRUE(ReadAll(file) == bytes);
    EXPECT_EQ(CopiesIn(dir.path()), std::vector<std::string>{});
    fs::remove(file);
  }
}

// A WMA whose header object claims 2^63 bytes: the save ends with its cause, the file is as it
// was and the copy it was written to is gone.
TEST(SaveCause, AWmaHeaderOf2To63BytesEndsTheSaveCleanly) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = dir.file("huge-header.wma");
  std::string bytes = ReadAll(Pristine("wma"));
  PutLE(bytes, 16, std::uint64_t(1) << 63, 8);
  WriteAll(file, bytes);
  TAudioFile engine;
  engine.FileName = W(file);
  engine.LoadFile();
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  engine.Tag.Title = u"New";
  EXPECT_FALSE(engine.SaveFile());
  EXPECT_EQ(engine.SaveFailure(), "cannot save: WMA object size past the end of the file");
  EXPECT_TRUE(ReadAll(file) == bytes);
  EXPECT_EQ(CopiesIn(dir.path()), std::vector<std::string>{});
}

// A rename the system refuses names the system's reason: a name longer than the file
// system allows, and (for a user other than root) a folder without write permission.
TEST(SaveCause, ARefusedRenameNamesTheSystemsReason) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const fs::path folder = dir.path() / "songs";
  fs::create_directories(folder);
  const std::string file = (folder / "a.mp3").string();
  fs::copy_file(Pristine("mp3v2"), file);
  struct Case {
    const char* Name;
    std::u16string Mask;
    const char* Reason;
    bool NeedsUser;
  } cases[] = {
      {"name too long", std::u16string(300, u'n'), "the filename or extension is too long", false},
      {"read-only folder", u"renamed", "permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.NeedsUser && geteuid() == 0) continue;  // root may write anywhere
    if (c.NeedsUser) chmod(folder.c_str(), 0555);
    TAudioFile engine;
    engine.SetTagMode(2);
    engine.Files.Add(W(file));
    engine.Mask = c.Mask;
    engine.RenameByMask();
    if (c.NeedsUser) chmod(folder.c_str(), 0755);
    ASSERT_EQ(engine.Failures.size(), 1u);
    const std::string target = (folder / WideToUTF8(c.Mask)).string() + ".mp3";
    EXPECT_EQ(engine.Failures[0].Reason, "cannot move to " + target + ": " + c.Reason);
    EXPECT_TRUE(fs::exists(file));
  }
}

// A batch lists a file it could not load with the reason the load gave, and leaves the
// file as it was: mutagen and ffprobe still read the M4A named ".mp3" as MP4.
TEST(SaveCause, ABatchNamesWhyALoadFailed) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string m4a = dir.file("m4a.mp3");
  Must("ffmpeg -v error -y -f lavfi -i sine=duration=1 -c:a aac -b:a 64k -f ipod " + Quote(m4a));
  std::string flacBytes = ReadAll(Pristine("flac"));
  flacBytes[18] = flacBytes[19] = 0;  // sample rate 0: no reader takes the STREAMINFO
  flacBytes[20] = static_cast<char>(flacBytes[20] & 0x0F);
  const std::string flac = dir.file("damaged.flac");
  WriteAll(flac, flacBytes);
  const std::string ogg = dir.file("text.ogg");
  WriteAll(ogg, std::string(500, 'x'));
  const struct {
    std::string File;
    const char* Reason;
  } cases[] = {
      {m4a, "cannot load: not an MPEG audio file: it holds MP4 (M4A)"},
      {flac, "cannot load: FLAC STREAMINFO damaged"},
      {ogg, "cannot load: not an audio file"},
      {dir.file("gone.mp3"), "cannot load: file changed or removed"},
  };
  std::vector<std::string> before;
  TAudioFile engine;
  engine.SetTagMode(2);
  for (const auto& c : cases) {
    engine.Files.Add(W(c.File));
    before.push_back(fs::exists(c.File) ? ReadAll(c.File) : "");
  }
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  engine.Tag.Title = u"New";
  engine.SaveTags();
  ASSERT_EQ(engine.Failures.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].File);
    EXPECT_EQ(engine.Failures[i].FileName, W(cases[i].File));
    EXPECT_EQ(engine.Failures[i].Reason, cases[i].Reason);
    if (fs::exists(cases[i].File)) {
      EXPECT_TRUE(ReadAll(cases[i].File) == before[i]);
    }
  }
  EXPECT_EQ(Must(kPython + " -c 'import sys, mutagen; print(type(mutagen.File(sys.argv[1])).__name__)' " + Quote(m4a)),
            "MP4\n");
  EXPECT_NE(Must("ffprobe -v error -show_entries format=format_name -of csv=p=0 " + Quote(m4a)).find("mp4"),
            std::string::npos);
}

}  // namespace save_cause_test
