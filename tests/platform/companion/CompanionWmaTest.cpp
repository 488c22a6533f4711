// The Windows Media calls of the companion library against files made by ffmpeg and
// tagged and read by mutagen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/companion/InterfaceOGG.h"
#include "platform/core/CodePages.h"
#include "tests/platform/companion/CompanionFixtures.h"

using namespace fixtures;
using testsupport::TempDir;

namespace {

std::u16string Wide(const std::string& s) { return AnsiToWide(s); }
std::string Utf8(std::u16string_view s) { return WideToAnsi(s); }

const char* kTypeNames[] = {"dword", "str", "bytes", "bool", "qword", "word", "guid"};

// Every attribute the library hands out, in mutagen's terms.
std::vector<AsfValue> ReadAll() {
  std::vector<AsfValue> out;
  const int count = WMA_GetTagsCount();
  for (int i = 0; i < count; ++i) {
    const TWMATagInfo* t = WMA_GetTagByIndex(static_cast<std::uint16_t>(i));
    if (!t) {
      ADD_FAILURE() << "no record at " << i;
      continue;
    }
    AsfValue v{Utf8(t->Name), kTypeNames[t->Type], ""};
    const auto* bytes = static_cast<const unsigned char*>(t->Value);
    switch (t->Type) {
      case WMA_TYPE_STRING: {
        std::u16string text(t->Length / 2, u'\0');
        std::memcpy(text.data(), bytes, t->Length);
        EXPECT_EQ(text.back(), u'\0');
        text.pop_back();
        v.Value = Utf8(text);
        break;
      }
      case WMA_TYPE_BINARY:
      case WMA_TYPE_GUID: v.Value.assign(reinterpret_cast<const char*>(bytes), t->Length); break;
      default: {
        unsigned long long n = 0;
        std::memcpy(&n, bytes, std::min<std::size_t>(t->Length, sizeof n));
        v.Value = std::to_string(n);
      }
    }
    out.push_back(v);
  }
  EXPECT_EQ(WMA_GetTagByIndex(static_cast<std::uint16_t>(count)), nullptr);
  return out;
}

// Sorted, without the empty texts of the content description: a written file has
// all five, and mutagen lists the empty ones too, while the library hands out only
// those that say something.
std::vector<AsfValue> Sorted(std::vector<AsfValue> v) {
  std::erase_if(v, [](const AsfValue& a) {
    return a.Type == "str" && a.Value.empty() &&
        (a.Name == "Title" || a.Name == "Author" || a.Name == "Copyright" || a.Name == "Description" ||
         a.Name == "Rating");
  });
  std::sort(v.begin(), v.end());
  return v;
}

bool SetText(const std::string& name, const std::u16string& value) {
  return WMA_SetTag(Wide(name).c_str(), WMA_TYPE_STRING, value.c_str(),
                    static_cast<std::uint16_t>((value.size() + 1) * 2));
}

}  // namespace

TEST(CompanionWma, ReadsAttributesAsMutagenDoes) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  for (const std::string kind : {"wma128", "wma320", "wmv"}) {
    SCOPED_TRACE(kind);
    const std::string file = CopyOf(kind, dir, kind + " файл");
    TagAsf(file,
           {{"Title", "str", "Звезда"},
            {"Author", "str", "坂本龍一"},
            {"WM/AlbumTitle", "str", "Альбом 𝄞"},
            {"WM/Genre", "str", "Rock"},
            {"WM/Genre", "str", "ロック"},
            {"WM/TrackNumber", "dword", "7"},
            {"WM/Track", "dword", "6"},
            {"IsVBR", "bool", "1"},
            {"Big", "qword", "12345678901"},
            {"Small", "word", "513"},
            {"ID3", "bytes", std::string("ID3\x03\0\0", 6)}});
    const AsfDump expected = DumpAsf(file);

    const std::uint32_t size = WMA_Begin(Wide(file).c_str());
    EXPECT_EQ(size, std::filesystem::file_size(file));
    std::vector<AsfValue> got = ReadAll();
    EXPECT_TRUE(WMA_End());
    EXPECT_EQ(Sorted(got), Sorted(expected.Values));
  }
}

TEST(CompanionWma, WrittenAttributesKeepTheirTypesAndTheAudio) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("wma128", dir, "a.wma");
  TagAsf(file,
         {{"WM/AlbumTitle", "str", "old"},
          {"WM/Genre", "str", "a"},
          {"WM/Genre", "str", "b"},
          {"WM/Mood", "str", "calm"},
          {"WM/Mood", "str", "slow"},
          {"TITLE", "str", "full"},
          {"wm/albumtitle", "str", "lower"},
          {"WM/Composer", "str", "gone"}});
  const std::string audio = AudioPacketsChecksum(file);

  ASSERT_NE(WMA_Begin(Wide(file).c_str()), 0u);
  // Of two values the main one (mutagen's first) is listed first.
  std::vector<std::string> genres;
  for (const AsfValue& v : ReadAll())
    if (v.Name == "WM/Genre") genres.push_back(v.Value);
  EXPECT_EQ(genres, (std::vector<std::string>{"a", "b"}));
  // A value set is the name's only one, in every spelling of it: the description's
  // Title takes the place of the attribute "TITLE" too.
  EXPECT_TRUE(SetText("TITLE", u"Песня"));
  // Upper-case names find the stored attribute and keep its first spelling.
  EXPECT_TRUE(SetText("WM/ALBUMTITLE", u"Новый"));
  EXPECT_TRUE(SetText("WM/Genre", u"one"));  // in place of both values
  EXPECT_TRUE(SetText("WM/Year", u""));
  const std::uint32_t seven = 7;
  EXPECT_TRUE(WMA_SetTag(u"WM/TrackNumber", WMA_TYPE_DWORD, &seven, 4));
  const std::uint32_t yes = 1;
  EXPECT_TRUE(WMA_SetTag(u"IsVBR", WMA_TYPE_BOOL, &yes, 4));
  const std::uint16_t word = 300;
  EXPECT_TRUE(WMA_SetTag(u"Small", WMA_TYPE_WORD, &word, 2));
  const unsigned long long qword = 1ULL << 40;
  EXPECT_TRUE(WMA_SetTag(u"Big", WMA_TYPE_QWORD, &qword, 8));
  const std::string blob("ID3\x03\0\0binary\xff", 13);
  EXPECT_TRUE(WMA_SetTag(u"ID3", WMA_TYPE_BINARY, blob.data(), static_cast<std::uint16_t>(blob.size())));
  EXPECT_TRUE(WMA_SetTag(u"WM/COMPOSER", WMA_TYPE_STRING, nullptr, 0));
  EXPECT_TRUE(WMA_SetTag(u"Absent", WMA_TYPE_STRING, nullptr, 0));
  // The records follow the changes before anything is written.
  std::vector<AsfValue> pending = ReadAll();
  EXPECT_NE(std::find(pending.begin(), pending.end(), AsfValue{"WM/AlbumTitle", "str", "Новый"}), pending.end());
  EXPECT_TRUE(WMA_End());

  const AsfDump after = DumpAsf(file);
  const std::vector<AsfValue> expected = {
      {"Title", "str", "Песня"},        {"WM/AlbumTitle", "str", "Новый"},
      {"WM/Genre", "str", "one"},       {"WM/Mood", "str", "calm"},
      {"WM/Mood", "str", "slow"},       {"WM/Year", "str", ""},
      {"WM/TrackNumber", "dword", "7"}, {"IsVBR", "bool", "1"},
      {"Small", "word", "300"},         {"Big", "qword", std::to_string(qword)},
      {"ID3", "bytes", blob},           {"WM/EncodingSettings", "str", "Lavf59.27.100"}};
  std::vector<AsfValue> got = after.Values;
  // The encoder's own note carries its version; only its presence matters here.
  for (AsfValue& v : got)
    if (v.Name == "WM/EncodingSettings") v.Value = "Lavf59.27.100";
  EXPECT_EQ(Sorted(got), Sorted(expected));
  EXPECT_EQ(AudioPacketsChecksum(file), audio);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"a.wma"});

  // Reading it back through the library gives what mutagen saw, and the main value of a
  // name not set stays the main one through further saves.
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(WMA_Begin(Wide(file).c_str()), 0u);
    const std::vector<AsfValue> listed = ReadAll();
    EXPECT_EQ(Sorted(listed), Sorted(DumpAsf(file).Values));
    std::vector<std::string> now;
    for (const AsfValue& v : listed)
      if (v.Name == "WM/Mood") now.push_back(v.Value);
    EXPECT_EQ(now, (std::vector<std::string>{"calm", "slow"}));
    EXPECT_EQ(DumpAsf(file).Named("WM/Mood").front().Value, "calm");
    EXPECT_TRUE(SetText("Title", u"again"));
    EXPECT_TRUE(WMA_End());
  }
}

TEST(CompanionWma, RecordsPastTheEndOfTheFileAreNotMadeUp) {
  REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const std::string original = CopyOf("wma128", dir, "a.wma");
  ASSERT_NE(WMA_Begin(Wide(original).c_str()), 0u);
  std::vector<AsfValue> expected = ReadAll();
  ASSERT_FALSE(expected.empty());
  // The header's objects with the extended content description moved last, the file cut
  // right after it, and the object declaring 4 GB and 65,535 records: TagLib would read
  // every record past the end as an empty one.
  const std::string bytes = testsupport::ReadAll(original);
  auto le = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  const std::string guid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);
  std::string others, description;
  std::size_t at = 30;
  for (std::uint64_t i = 0, count = le(24, 4); i < count; ++i) {
    const std::uint64_t size = le(at + 16, 8);
    ASSERT_LE(at + size, bytes.size());
    (bytes.compare(at, 16, guid) == 0 ? description : others) += bytes.substr(at, size);
    at += size;
  }
  ASSERT_FALSE(description.empty());
  const std::uint64_t huge = 1ull << 32;
  std::memcpy(description.data() + 16, &huge, 8);
  description[24] = '\xFF';
  description[25] = '\xFF';
  std::string cut = bytes.substr(0, 30) + others + description;
  const std::uint64_t headerSize = cut.size();
  std::memcpy(cut.data() + 16, &headerSize, 8);
  const std::string file = dir.file("b.wma");
  testsupport::WriteAll(file, cut);
  ASSERT_NE(WMA_Begin(Wide(file).c_str()), 0u);
  std::vector<AsfValue> got = ReadAll();
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(WMA_End());
  EXPECT_TRUE(testsupport::ReadAll(file) == cut);
}

TEST(CompanionWma, RefusesWhatItCannotDo) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string junk = dir.file("junk.wma");
  testsupport::WriteAll(junk, std::string(4000, 'W'));
  EXPECT_EQ(WMA_Begin(Wide(junk).c_str()), 0u);
  EXPECT_EQ(WMA_Begin(Wide(dir.file("missing.wma")).c_str()), 0u);
  EXPECT_EQ(WMA_Begin(nullptr), 0u);
  EXPECT_EQ(WMA_GetTagsCount(), 0);
  EXPECT_EQ(WMA_GetTagByIndex(0), nullptr);
  EXPECT_FALSE(SetText("Title", u"x"));
  EXPECT_FALSE(WMA_End());

  const std::string file = CopyOf("wma128", dir, "a.wma");
  const std::string original = testsupport::ReadAll(file);
  ASSERT_NE(WMA_Begin(Wide(file).c_str()), 0u);
  const std::uint32_t n = 5;
  EXPECT_FALSE(WMA_SetTag(u"WM/TrackNumber", WMA_TYPE_DWORD, &n, 3));
  EXPECT_FALSE(WMA_SetTag(u"WM/TrackNumber", WMA_TYPE_STRING, "abc", 3));
  EXPECT_FALSE(WMA_SetTag(u"WM/TrackNumber", 17, &n, 4));
  EXPECT_FALSE(WMA_SetTag(u"WM/TrackNumber", WMA_TYPE_DWORD, nullptr, 4));
  EXPECT_FALSE(WMA_SetTag(u"Title", WMA_TYPE_DWORD, &n, 4));  // a text by nature
  EXPECT_FALSE(WMA_SetTag(u"", WMA_TYPE_DWORD, &n, 4));
  EXPECT_TRUE(WMA_End());  // nothing changed, nothing written
  EXPECT_EQ(testsupport::ReadAll(file), original);

  // A read-only file can be read but not committed to.
  ::chmod(file.c_str(), 0444);
  ASSERT_NE(WMA_Begin(Wide(file).c_str()), 0u);
  EXPECT_TRUE(SetText("Title", u"x"));
  EXPECT_FALSE(WMA_End());
  EXPECT_EQ(testsupport::ReadAll(file), original);
  ::chmod(file.c_str(), 0644);

  // A new Begin drops the changes of an unfinished one.
  ASSERT_NE(WMA_Begin(Wide(file).c_str()), 0u);
  EXPECT_TRUE(SetText("Title", u"dropped"));
  ASSERT_NE(WMA_Begin(Wide(file).c_str()), 0u);
  EXPECT_TRUE(WMA_End());
  EXPECT_EQ(testsupport::ReadAll(file), original);
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"a.wma", "junk.wma"}));
}
