// APEv2 tags: layout of what we write, reading hand-made and damaged tags, the
// trailing ID3v1 tag, and the safe rewrite.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/Files.h"
#include "tags/QUMA_APE2.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/Unicode.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

const std::string kAudio = [] {
  std::string s;
  for (int i = 0; i < 4000; ++i) s.push_back(static_cast<char>(i * 11 + 3));
  return s;
}();

const std::string kID3v1 = [] {
  std::string s = "TAG" + std::string("Old title");
  s.resize(127, '\0');
  return s + '\x0C';
}();

std::string LE32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

template <std::size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

std::string Item(std::uint32_t flags, const std::string& key, const std::string& value) {
  return LE32(static_cast<std::uint32_t>(value.size())) + LE32(flags) + key + '\0' + value;
}

std::string Block(std::uint32_t version, std::uint32_t size, std::uint32_t count, std::uint32_t flags) {
  return "APETAGEX" + LE32(version) + LE32(size) + LE32(count) + LE32(flags) + std::string(8, '\0');
}

// A whole tag around the items: header (when asked) and footer.
std::string Tag(const std::string& items, std::uint32_t count, bool header = true) {
  std::uint32_t size = static_cast<std::uint32_t>(items.size() + 32);
  std::string out;
  if (header) out += Block(2000, size, count, 0xA0000000u);
  return out + items + Block(2000, size, count, header ? 0x80000000u : 0);
}

struct ParsedItem {
  std::uint32_t Flags;
  std::string Key;
  std::string Value;
};

// The items of the tag at the end of `bytes` (before `shift` bytes), as they are on disk.
std::vector<ParsedItem> ItemsOnDisk(const std::string& bytes, std::size_t shift = 0) {
  std::size_t end = bytes.size() - shift;
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
        std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
  };
  EXPECT_EQ(bytes.substr(end - 32, 8), "APETAGEX");
  std::size_t pos = end - u32(end - 20);
  std::vector<ParsedItem> items;
  for (std::uint32_t i = 0, n = u32(end - 16); i < n; ++i) {
    std::uint32_t size = u32(pos);
    std::size_t zero = bytes.find('\0', pos + 8);
    items.push_back({u32(pos + 4), bytes.substr(pos + 8, zero - pos - 8), bytes.substr(zero + 1, size)});
    pos = zero + 1 + size;
  }
  EXPECT_EQ(pos, end - 32);
  return items;
}

int CountOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (std::size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(APEv2Write, LayoutFlagsAndRoundTrip) {
  TempDir dir;
  std::string file = dir.file("a.mpc");
  WriteAll(file, kAudio);
  TDAPEv2 tag;
  tag.Fields[apeArtist] = u"Исполнитель";
  tag.Fields[apeTitle] = u"曲名 \U0001F3B5";  // a supplementary-plane character
  tag.Fields[apeRecordDate] = u"2001-02-03";
  tag.Picture = B("\0image/jpeg\0\x03\0\xFF\xD8\xFF\xE0");
  TFrameItemApe2& other = tag.OtherItems.Add();
  other.Key = "Custom";
  other.Flags = 0xA0000001u;  // tag-level bits wrongly on an item, plus read-only
  other.Value = "kept";
  ASSERT_TRUE(tag.SaveTag(file));

  std::string bytes = ReadAll(file);
  ASSERT_EQ(bytes.substr(0, kAudio.size()), kAudio);
  std::string written = bytes.substr(kAudio.size());
  // Header and footer: version 2000, size without the header, their own flags.
  std::uint32_t size = static_cast<std::uint32_t>(written.size() - 32);
  EXPECT_EQ(written.substr(0, 32), Block(2000, size, 5, 0xA0000000u));
  EXPECT_EQ(written.substr(written.size() - 32), Block(2000, size, 5, 0x80000000u));
  std::vector<ParsedItem> items = ItemsOnDisk(bytes);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].Key, "Artist");
  EXPECT_EQ(items[0].Flags, 0u);
  EXPECT_EQ(items[0].Value, "Исполнитель");
  EXPECT_EQ(items[1].Key, "Title");
  EXPECT_EQ(items[1].Value, "曲名 \xF0\x9F\x8E\xB5");  // one four-byte sequence
  EXPECT_EQ(items[2].Key, "APIC");
  EXPECT_EQ(items[2].Flags, 2u);
  EXPECT_EQ(items[3].Key, "Record Date");
  EXPECT_EQ(items[4].Key, "Custom");
  EXPECT_EQ(items[4].Flags, 1u);

  TDAPEv2 back;
  ASSERT_TRUE(back.LoadTag(file));
  EXPECT_TRUE(back.Exists);
  EXPECT_EQ(back.Version, 2000);
  EXPECT_EQ(back.Fields, tag.Fields);
  EXPECT_EQ(back.Picture, tag.Picture);
  EXPECT_TRUE(back.PictureExists);
  EXPECT_FALSE(back.LyricsExist);
  ASSERT_EQ(back.OtherItems.Count(), 1);
  EXPECT_EQ(back.OtherItems[0].Value, "kept");
}

TEST(APEv2Write, EmptyTagIsHeaderAndFooter) {
  TempDir dir;
  std::string file = dir.file("a.ape");
  WriteAll(file, kAudio);
  TDAPEv2 tag;
  ASSERT_TRUE(tag.SaveTag(file));
  EXPECT_EQ(ReadAll(file), kAudio + Block(2000, 32, 0, 0xA0000000u) + Block(2000, 32, 0, 0x80000000u));
  ASSERT_TRUE(tag.LoadTag(file));
  EXPECT_TRUE(tag.Exists);
  EXPECT_EQ(tag.OtherItems.Count(), 0);
}

TEST(APEv2Write, RepeatedSavesKeepOneTagAndTheID3v1Tag) {
  TempDir dir;
  std::string file = dir.file("a.mp3");
  // Audio, an old APE tag without a header, then an ID3v1 tag.
  WriteAll(file, kAudio + Tag(Item(0, "Title", "Old"), 1, false) + kID3v1);
  chmod(file.c_str(), 0640);
  for (int i = 0; i < 3; ++i) {
    TDAPEv2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    EXPECT_TRUE(tag.ID3v1Exists);
    EXPECT_EQ(tag.DataShift, 128);
    EXPECT_EQ(tag.Fields[apeTitle], i == 0 ? u"Old" : u"Title " + std::u16string(1, char16_t(u'0' + i - 1)));
    tag.Fields[apeTitle] = u"Title " + std::u16string(1, char16_t(u'0' + i));
    tag.Fields[apeComment] = std::u16string(static_cast<std::size_t>(i) * 300, u'c');
    ASSERT_TRUE(tag.SaveTag(file));
    std::string bytes = ReadAll(file);
    EXPECT_EQ(bytes.substr(0, kAudio.size()), kAudio);
    EXPECT_EQ(bytes.substr(bytes.size() - 128), kID3v1);
    EXPECT_EQ(CountOf(bytes, "APETAGEX"), 2);  // one header, one footer
  }
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // Removing cuts the tag only; removing again finds nothing and changes nothing.
  TDAPEv2 tag;
  ASSERT_TRUE(tag.RemoveTag(file));
  EXPECT_EQ(ReadAll(file), kAudio + kID3v1);
  ASSERT_TRUE(tag.RemoveTag(file));
  EXPECT_EQ(ReadAll(file), kAudio + kID3v1);
  ASSERT_TRUE(tag.LoadTag(file));
  EXPECT_FALSE(tag.Exists);
  // A new tag goes in front of the ID3v1 tag.
  tag.Fields[apeAlbum] = u"New";
  ASSERT_TRUE(tag.SaveTag(file));
  std::string bytes = ReadAll(file);
  EXPECT_EQ(bytes.substr(bytes.size() - 128), kID3v1);
  EXPECT_EQ(ItemsOnDisk(bytes, 128).at(0).Value, "New");
}

TEST(APEv2Read, KeysValuesAndOtherItems) {
  TempDir dir;
  std::string file = dir.file("a.mpc");
  std::string items = Item(0, "Artist", "  Padded \t") +  // trimmed
      Item(0, "title", "lower-case key") +  // the title: keys compare without case
      Item(0, "Album", "") +  // empty: skipped
      Item(0, "Composer", "after the empty one") +  //
      Item(2, "Cover Art (Front)", B("x.jpg\0\xFF\xD8")) + Item(0, "Multi", B(" a\0b ")) +  // unknown: byte for byte
      Item(2, "Lyrics", B("\x01\x02")) +  // binary under a text key
      Item(0, "Genre", B("Rock\xC3(\xE2\x82"));  // malformed UTF-8
  WriteAll(file, kAudio + Tag(items, 8));
  TDAPEv2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  EXPECT_EQ(tag.Fields[apeArtist], u"Padded");
  EXPECT_EQ(tag.Fields[apeTitle], u"lower-case key");
  EXPECT_EQ(tag.Fields[apeComposer], u"after the empty one");
  EXPECT_EQ(tag.Fields[apeLyrics], u"");
  EXPECT_FALSE(tag.LyricsExist);
  // Each malformed part is one replacement character; nothing after it is swallowed.
  EXPECT_EQ(tag.Fields[apeGenre], u"Rock\uFFFD(\uFFFD");
  ASSERT_EQ(tag.OtherItems.Count(), 3);
  EXPECT_EQ(tag.OtherItems[0].Value, B("x.jpg\0\xFF\xD8"));
  EXPECT_EQ(tag.OtherItems[1].Value, B(" a\0b "));
  EXPECT_EQ(tag.OtherItems[2].Key, "Lyrics");

  // Saved back: the known items in row order under the file's spelling, then the
  // unknown items, unchanged.
  ASSERT_TRUE(tag.SaveTag(file));
  std::vector<ParsedItem> written = ItemsOnDisk(ReadAll(file));
  ASSERT_EQ(written.size(), 7u);
  EXPECT_EQ(written[0].Key, "Artist");
  EXPECT_EQ(written[1].Key, "title");
  EXPECT_EQ(written[1].Value, "lower-case key");
  EXPECT_EQ(written[2].Key, "Genre");
  EXPECT_EQ(written[3].Key, "Composer");
  EXPECT_EQ(written[4].Value, B("x.jpg\0\xFF\xD8"));
  EXPECT_EQ(written[4].Flags, 2u);
  EXPECT_EQ(written[5].Value, B(" a\0b "));
  EXPECT_EQ(written[6].Value, B("\x01\x02"));
  // Typed lyrics replace the binary value kept under their key.
  tag.Fields[apeLyrics] = u"words";
  ASSERT_TRUE(tag.SaveTag(file));
  written = ItemsOnDisk(ReadAll(file));
  ASSERT_EQ(written.size(), 7u);
  EXPECT_EQ(written[3].Key, "Lyrics");  // in row order: Artist, Title, Genre, Lyrics, Composer
  EXPECT_EQ(written[3].Value, "words");
  EXPECT_EQ(ReadAll(file).substr(0, kAudio.size()), kAudio);
}

TEST(APEv2Read, DamagedTagsNeverCutAudio) {
  const std::string good = Item(0, "Title", "T") + Item(0, "Album", "A");
  struct Case {
    const char* name;
    std::string tail;
    bool loads;  // LoadTag's result
    bool exists;  // a tag was taken as found
    const char* title;  // what was read before any damage
  };
  const Case cases[] = {
      {"size beyond the file", Block(2000, 1u << 30, 1, 0), false, false, ""},
      {"size below a footer", Block(2000, 8, 0, 0), false, false, ""},
      {"count past the items", Tag(good, 1000), false, true, "T"},
      {"value past the tag", Tag(Item(0, "Title", "T") + LE32(500) + LE32(0) + "Album" + '\0' + "A", 2), false, true,
       "T"},
      {"key without its end", Tag(Item(0, "Title", "T") + LE32(1) + LE32(0) + "Albu", 2), false, true, "T"},
      {"value size 2^31", Tag(LE32(0x80000000u) + LE32(0) + "Title" + '\0' + "x", 1), false, true, ""},
      {"header flag, no header", good + Block(2000, static_cast<std::uint32_t>(good.size() + 32), 2, 0x80000000u), true,
       true, "T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string file = dir.file("a.ape");
    WriteAll(file, kAudio + c.tail);
    TDAPEv2 tag;
    EXPECT_EQ(tag.LoadTag(file), c.loads);
    EXPECT_EQ(tag.Exists, c.exists);
    EXPECT_EQ(WideToUTF8(tag.Fields[apeTitle]), c.title);
    bool saved = tag.SaveTag(file);
    std::string bytes = ReadAll(file);
    // Whatever happened, the audio is all there; a tag whose extent is unknown is
    // never written over.
    EXPECT_EQ(bytes.substr(0, kAudio.size()), kAudio);
    if (!c.exists) {
      EXPECT_FALSE(saved);
      EXPECT_FALSE(tag.RemoveTag(file));
      EXPECT_EQ(bytes, kAudio + c.tail);
    }
  }
}

TEST(APEv2Read, ShortMissingAndUntaggedFiles) {
  TempDir dir;
  TDAPEv2 tag;
  EXPECT_FALSE(tag.LoadTag(dir.file("missing.ape")));
  EXPECT_FALSE(tag.SaveTag(dir.file("missing.ape")));
  std::string tiny = dir.file("tiny.ape");
  WriteAll(tiny, "0123456789");
  EXPECT_FALSE(tag.LoadTag(tiny));
  EXPECT_FALSE(tag.SaveTag(tiny));
  EXPECT_EQ(ReadAll(tiny), "0123456789");
  std::string plain = dir.file("plain.ape");
  WriteAll(plain, kAudio);
  EXPECT_TRUE(tag.LoadTag(plain));
  EXPECT_FALSE(tag.Exists);
  EXPECT_TRUE(tag.RemoveTag(plain));
  EXPECT_EQ(ReadAll(plain), kAudio);
  // A tag ending the file whose last item holds "TAG" where an ID3v1 tag would start.
  std::string tricky = dir.file("tricky.ape");
  std::string value = "TAG" + std::string(200, 'v');
  WriteAll(tricky, kAudio + Tag(Item(0, "Comment", value), 1));
  ASSERT_TRUE(tag.LoadTag(tricky));
  EXPECT_TRUE(tag.Exists);
  EXPECT_FALSE(tag.ID3v1Exists);
  EXPECT_EQ(WideToUTF8(tag.Fields[apeComment]), value);
  ASSERT_TRUE(tag.RemoveTag(tricky));
  EXPECT_EQ(ReadAll(tricky), kAudio);
}

TEST(APEv2Write, ReadOnlyFileIsMadeWritableAndWritten) {
  TempDir dir;
  std::string file = dir.file("a.mpc");
  WriteAll(file, kAudio);
  chmod(file.c_str(), 0444);
  TDAPEv2 tag;
  tag.Fields[apeTitle] = u"Written";
  ASSERT_TRUE(tag.SaveTag(u"" + UTF8ToWide(file)));
  ASSERT_TRUE(tag.LoadTag(file));
  EXPECT_EQ(tag.Fields[apeTitle], u"Written");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);

  // A save that fails (here: another part of the program holds the file open without
  // letting it be replaced) gives the file its read-only state back.
  chmod(file.c_str(), 0444);
  std::string before = ReadAll(file);
  HANDLE holder = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  tag.Fields[apeTitle] = u"Not written";
  EXPECT_FALSE(tag.SaveTag(file));
  CloseHandle(holder);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A save that grows the tag by two bytes puts the "TAG" of the header's "APETAGEX"
// exactly where an ID3v1 tag would start; the file must still read as an APE tag.
TEST(APEv2Write, HeaderLandingWhereAnID3v1TagWouldStartStillReads) {
  TempDir dir;
  std::string file = dir.file("moved.ape");
  WriteAll(file,
           ReadAll(testsupport::DataDir().parent_path() / "fuzz/corpus/fuzz_ape2/header-where-id3v1-would-start.ape"));
  TDAPEv2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  ASSERT_TRUE(tag.Exists);
  tag.Fields[apeTitle] += tag.Fields[apeArtist];
  ASSERT_TRUE(tag.SaveTag(file));
  ASSERT_EQ(ReadAll(file).substr(ReadAll(file).size() - 128, 3), "TAG");
  TDAPEv2 back;
  ASSERT_TRUE(back.LoadTag(file));
  EXPECT_FALSE(back.ID3v1Exists);
  EXPECT_EQ(back.Fields[apeTitle], tag.Fields[apeTitle]);
}

// Each item costs a record however small: a footer may declare at most 65,536. The
// issue's input, a million one-byte items, is refused with the reason and never written
// over; a tag of exactly the cap still reads whole.
TEST(APEv2Read, ItemCountsAreCapped) {
  TempDir dir;
  const struct {
    std::uint32_t Count;
    bool Loads;
  } cases[] = {{65536, true}, {65537, false}, {1000000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    std::string items;
    items.reserve(std::size_t(c.Count) * 16);
    for (std::uint32_t i = 0; i < c.Count; ++i) items += Item(0, "k" + std::to_string(i), "v");
    const std::string file = dir.file("many.ape");
    WriteAll(file, kAudio + Tag(items, c.Count));
    TDAPEv2 tag;
    EXPECT_EQ(tag.LoadTag(file), c.Loads);
    if (c.Loads) {
      EXPECT_EQ(tag.Error, "");
      EXPECT_EQ(tag.OtherItems.Count(), int(c.Count));
      EXPECT_EQ(tag.OtherItems[int(c.Count) - 1].Key, "k" + std::to_string(c.Count - 1));
    } else {
      EXPECT_EQ(tag.Error, "APEv2 tag has more than 65536 items");
      EXPECT_EQ(tag.OtherItems.Count(), 0);
    }
    // A load that failed leaves a clean record for the next.
    EXPECT_TRUE(tag.LoadTag(dir.file("missing.ape")) == false && tag.Error.empty());
  }
  // One item more than the cap is not written either.
  const std::string file = dir.file("grown.ape");
  WriteAll(file, kAudio);
  TDAPEv2 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  for (int i = 0; i < 65537; ++i) {
    TFrameItemApe2& item = tag.OtherItems.Add();
    item.Key = "k" + std::to_string(i);
    item.Value = "v";
  }
  EXPECT_FALSE(tag.SaveTag(file));
  EXPECT_EQ(ReadAll(file), kAudio);
}

// Two items of one key in different cases: the first is the field, the second is kept
// while the field keeps its text and goes when the field is given a new one.
TEST(APEv2Read, RepeatedKeyInAnotherCase) {
  TempDir dir;
  const std::string file = dir.file("twice.ape");
  const std::string items = Item(0, "TITLE", "First") + Item(0, "Title", "Second") + Item(0, "ARTIST", "A");
  struct Case {
    const char* name;
    std::u16string title;  // given through SetText
    std::vector<std::pair<std::string, std::string>> written;  // the title items on disk
  };
  const Case cases[] = {
      {"untouched", u"First", {{"TITLE", "First"}, {"Title", "Second"}}},
      {"new text", u"New", {{"TITLE", "New"}}},
      {"emptied", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(file, kAudio + Tag(items, 3));
    TDAPEv2 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    EXPECT_EQ(tag.Fields[apeTitle], u"First");
    EXPECT_EQ(tag.GetText("title"), u"First");
    EXPECT_EQ(tag.KeyOf(apeTitle), "TITLE");
    tag.SetText("Title", c.title);
    ASSERT_TRUE(tag.SaveTag(file));
    std::vector<std::pair<std::string, std::string>> titles;
    bool artist = false;
    for (const ParsedItem& item : ItemsOnDisk(ReadAll(file))) {
      if (item.Key == "TITLE" || item.Key == "Title") titles.emplace_back(item.Key, item.Value);
      artist = artist || (item.Key == "ARTIST" && item.Value == "A");
    }
    EXPECT_EQ(titles, c.written);
    EXPECT_TRUE(artist);
  }
}
