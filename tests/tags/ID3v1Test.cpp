/*
 * Tests TID3v1 by writing a file, loading, changing, saving or removing its tag, and comparing the
 * raw bytes as well as the fields read back. The tag is the last 128 bytes of a file, so many
 * checks count offsets from the end or from the 1000 bytes of filler audio before it. Text is held
 * as UTF-8 and converted to a legacy code page on disk, which depends on the environment; tests
 * where the page matters pin it before they touch a tag. Other programs serve as independent
 * readers and writers at the end.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tags/QUMA_ID3v1.h"
#include "tags/QUMA_ID3v2.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Pins the legacy tag code page for the test and restores the environment after.
struct CodePageScope : testsupport::ScopedEnv {
  explicit CodePageScope(const char* page) : ScopedEnv("TAGVANE_CODEPAGE", page) {}
};

// The fixed length puts an appended tag at offset 1000, which the tests below rely on.
std::string Audio() { return std::string(1000, '\x55'); }

// Builds a tag by hand, so that loading is tested without relying on SaveTag. Bytes 125 and 126,
// the end of the comment field, are parameters because they decide between ID3v1.0 and 1.1. The
// title must fit its 30 bytes or it runs into the next field.
std::string RawTag(const std::string& title, unsigned char b125, unsigned char b126, unsigned char genre = 17) {
  std::string tag(128, '\0');
  tag.replace(0, 3, "TAG");
  tag.replace(3, title.size(), title);
  tag.replace(97, 10, "Comment 10");
  tag[125] = static_cast<char>(b125);
  tag[126] = static_cast<char>(b126);
  tag[127] = static_cast<char>(genre);
  return tag;
}

}  // namespace

// Only a zero in byte 125 followed by a nonzero byte 126 makes version 2 with a track; the other
// pairs give version 1 and track 0.
TEST(ID3v1, VersionDetectionAndFieldEnds) {
  struct Case {
    unsigned char b125, b126;
    int version, track;
  } cases[] = {
      {0, 7, 2, 7},  // ID3v1.1
      {0, 0, 1, 0},  // zero padding of a 1.0 comment
      {' ', ' ', 1, 0},  // blank padding of a 1.0 comment
      {' ', 5, 1, 0},  // a blank is no marker: byte 126 is comment text
      {'x', 'y', 1, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string file = dir.file("a.mp3");
    // The explicit length 10 carries the zero and the junk behind it into the tag; a plain literal
    // would end at the zero and test nothing.
    WriteAll(file, Audio() + RawTag(std::string("Title\0junk", 10), c.b125, c.b126));
    TID3v1 tag;
    ASSERT_TRUE(tag.LoadTag(file));
    EXPECT_TRUE(tag.Exists);
    EXPECT_EQ(tag.VersionID, c.version) << int(c.b125) << "/" << int(c.b126);
    EXPECT_EQ(tag.Track, c.track);
    EXPECT_EQ(tag.Title, "Title");  // the field ends at its first zero byte
    EXPECT_EQ(tag.GenreID, 17);
    EXPECT_EQ(tag.Comment.substr(0, 10), "Comment 10");
  }
}

TEST(ID3v1, ShortAndMissingFiles) {
  TempDir dir;
  TID3v1 tag;
  EXPECT_FALSE(tag.LoadTag(dir.file("missing.mp3")));
  WriteAll(dir.file("empty.mp3"), "");
  EXPECT_FALSE(tag.LoadTag(dir.file("empty.mp3")));
  EXPECT_FALSE(HasID3v1Tag(dir.file("empty.mp3")));
  // It starts with the marker but has only 103 bytes, fewer than the 128 a tag needs.
  WriteAll(dir.file("short.mp3"), "TAG" + std::string(100, 'x'));
  EXPECT_FALSE(tag.LoadTag(dir.file("short.mp3")));
  EXPECT_FALSE(HasID3v1Tag(dir.file("short.mp3")));
  WriteAll(dir.file("plain.mp3"), std::string(200, 'x'));
  // A readable file without a tag is a success with Exists false, and removing the absent tag
  // succeeds too without changing a byte.
  EXPECT_TRUE(tag.LoadTag(dir.file("plain.mp3")));
  EXPECT_FALSE(tag.Exists);
  EXPECT_TRUE(tag.RemoveTag(dir.file("plain.mp3")));
  EXPECT_EQ(ReadAll(dir.file("plain.mp3")), std::string(200, 'x'));
}

// Without a track the comment has all 30 bytes; with one it gives up the last two, for a zero
// marker and the track number.
TEST(ID3v1, LayoutFollowsTrack) {
  CodePageScope page("1252");
  TempDir dir;
  std::string file = dir.file("a.mp3");
  WriteAll(file, Audio());
  TID3v1 tag;
  tag.SetTitle("T");
  // Thirty digits fill the field completely, so the later cut to 28 shows.
  tag.SetComment("123456789012345678901234567890");
  tag.SetGenreID(9);
  ASSERT_TRUE(tag.SaveTag(file));
  std::string bytes = ReadAll(file);
  ASSERT_EQ(bytes.size(), 1128u);
  EXPECT_EQ(bytes.substr(1000 + 97, 30), "123456789012345678901234567890");
  EXPECT_EQ(bytes[1127], 9);

  tag.SetTrack(5);
  ASSERT_TRUE(tag.SaveTag(file));
  bytes = ReadAll(file);
  ASSERT_EQ(bytes.size(), 1128u);  // rewritten in place, not appended
  EXPECT_EQ(bytes.substr(1000 + 97, 28), "1234567890123456789012345678");
  EXPECT_EQ(bytes[1000 + 125], 0);
  EXPECT_EQ(bytes[1000 + 126], 5);
  EXPECT_EQ(bytes.substr(0, 1000), Audio());

  TID3v1 back;
  ASSERT_TRUE(back.LoadTag(file));
  EXPECT_EQ(back.VersionID, 2);
  EXPECT_EQ(back.Track, 5);
  EXPECT_EQ(back.Comment, "1234567890123456789012345678");

  ASSERT_TRUE(back.RemoveTag(file));
  EXPECT_EQ(ReadAll(file), Audio());
}

// The setters apply the field limits at once, before any save, so the object already holds what
// will fit on disk.
TEST(ID3v1, SettersTrimAndCutWithoutSplittingCharacters) {
  {
    CodePageScope page("1252");
    TID3v1 tag;
    // 34 digits and trailing blanks: the blanks go and the digits are cut to 30.
    tag.SetTitle("1234567890123456789012345678901234  \t");
    EXPECT_EQ(tag.Title, "123456789012345678901234567890");
    tag.SetYear("20245");
    EXPECT_EQ(tag.Year, "2024");
    tag.SetArtist("Café   ");
    EXPECT_EQ(tag.Artist, "Café");
  }
  {
    // 15 double-byte characters after one single-byte one would need 31 bytes.
    CodePageScope page("932");
    TID3v1 tag;
    tag.SetTitle("a日本語の歌日本語の歌日本語の歌");
    // The limit counts bytes in the code page, not in UTF-8: 1 + 14 * 2 = 29 fit, and the byte
    // left over cannot hold half a character.
    EXPECT_EQ(tag.Title, "a日本語の歌日本語の歌日本語の");
  }
}

TEST(ID3v1, LegacyCodePageOnDisk) {
  CodePageScope page("1251");
  TempDir dir;
  std::string file = dir.file("a.mp3");
  WriteAll(file, Audio());
  TID3v1 tag;
  tag.SetTitle("Привет");
  ASSERT_TRUE(tag.SaveTag(file));
  std::string bytes = ReadAll(file);
  // Offset 1003 is 1000 audio bytes plus the marker. Each Cyrillic letter takes one byte in this
  // page, and the seventh byte shows the zero padding.
  EXPECT_EQ(bytes.substr(1003, 7), std::string("\xCF\xF0\xE8\xE2\xE5\xF2\0", 7));
  TID3v1 back;
  ASSERT_TRUE(back.LoadTag(file));
  EXPECT_EQ(back.Title, "Привет");
}

TEST(ID3v1, ReadOnlyFileIsAFailureAndStaysReadOnly) {
  TempDir dir;
  std::string file = dir.file("a.mp3");
  std::string before = Audio() + RawTag("Old", 0, 1);
  WriteAll(file, before);
  chmod(file.c_str(), 0444);
  TID3v1 tag;
  tag.SetTitle("New");
  EXPECT_FALSE(tag.SaveTag(file));
  EXPECT_FALSE(tag.RemoveTag(file));
  EXPECT_EQ(ReadAll(file), before);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // A save that lifted the write protection to get its way would show here.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// Lookup by name ignores case and gives 255 for a name not in the table.
TEST(ID3v1, GenreTable) {
  EXPECT_EQ(GenreIndexOf("ROCK"), 17);
  EXPECT_EQ(GenreIndexOf("synthpop"), 147);
  EXPECT_EQ(GenreIndexOf("Polka Metal"), 255);
  EXPECT_EQ(GenreName(0), "Blues");
  // These spellings are pinned exactly as the table has them, so correcting one there fails the
  // test.
  EXPECT_EQ(GenreName(67), "Psychadelic");
  EXPECT_EQ(GenreName(85), "Bebob");
  EXPECT_EQ(GenreName(92), "Progessive Rock");
  EXPECT_EQ(GenreName(144), "Trash Metal");
  EXPECT_EQ(GenreName(147), "Synthpop");
  // 148 is the first index past the table; it gives an empty name.
  EXPECT_EQ(GenreName(148), "");
  EXPECT_EQ(GenreName(200), "");
  // The round trip also shows that no name occurs twice, since a duplicate would return the same
  // index for both places.
  for (int i = 0; i < 148; ++i) EXPECT_EQ(GenreIndexOf(GenreName(static_cast<std::uint8_t>(i))), i);
}

// An independent writer's ID3v1.1 tag reads the same here; ours reads the same there.
TEST(ID3v1, CrossCheckWithId3v2Tool) {
  REQUIRE_TOOL("id3v2");
  REQUIRE_TOOL("/usr/bin/python3");
  TempDir dir;
  std::string file = dir.file("a.mp3");
  WriteAll(file, Audio());
  ASSERT_EQ(
      testsupport::Run("id3v2 -1 -t 'Tool Title' -a 'Tool Artist' -A 'Tool Album' -y 1999 -c 'Tool note' -T 7 -g 17 '" +
                       file + "' >/dev/null"),
      0);
  TID3v1 tag;
  ASSERT_TRUE(tag.LoadTag(file));
  ASSERT_TRUE(tag.Exists);
  EXPECT_EQ(tag.Title, "Tool Title");
  EXPECT_EQ(tag.Artist, "Tool Artist");
  EXPECT_EQ(tag.Album, "Tool Album");
  EXPECT_EQ(tag.Year, "1999");
  EXPECT_EQ(tag.Comment, "Tool note");
  EXPECT_EQ(tag.Track, 7);
  EXPECT_EQ(tag.GenreID, 17);

  // Only the title and track change, so the artist printed below must have survived the load and
  // save.
  tag.SetTitle("Ours");
  tag.SetTrack(12);
  ASSERT_TRUE(tag.SaveTag(file));
  std::string out;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c \"import sys; from mutagen.id3 import ParseID3v1; "
                             "d=open(sys.argv[1],'rb').read()[-128:]; t=ParseID3v1(d); "
                             "print(t['TIT2'], t['TRCK'], t['TPE1'], sep='|')\" '" +
                                 file + "'",
                             &out),
            0);
  EXPECT_EQ(out, "Ours|12|Tool Artist\n");
}

// ID3v1 is ISO-8859-1: under a UTF-8 locale it is written so, with "?" for what that
// cannot hold, and reads back alike in other programs; a code page the user chose is
// still the one written.
TEST(ID3v1, ISO88591UnderAUTF8LocaleAndTheChosenPageOtherwise) {
  // Covers both directions of the choice: with no page set the bytes are ISO-8859-1 whatever the
  // UTF-8 locale, and with a page set they follow that page.
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("kid3-cli");
  REQUIRE_TOOL("/usr/bin/python3");
  struct Case {
    const char* locale;
    const char* page;  // TAGVANE_CODEPAGE, "" when unset
    std::string title, bytes;
    bool otherReaders;  // ISO-8859-1 on disk, as mutagen and kid3 read it
  } cases[] = {
      {"en_US.UTF-8", "", "A—B “q” €5 café", "A?B ?q? ?5 caf\xE9", true},
      {"ru_RU.UTF-8", "", "Привет 東京", "?????? ??", true},
      {"C.utf8", "", "Ωmega", "?mega", true},
      {"ru_RU.UTF-8", "1251", "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2", false},
      {"en_US.UTF-8", "cp1252", "€ “q”", "\x80 \x93q\x94", false},
  };
  TempDir dir;
  const std::string audio = dir.file("tone.mp3");
  ASSERT_EQ(testsupport::Run("ffmpeg -v error -f lavfi -i sine=duration=0.3 -c:a libmp3lame -id3v2_version 0 "
                             "-write_id3v1 0 '" +
                             audio + "'"),
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.page);
    // Locale and page are set before the tag exists, because setters and saving may both depend on
    // them; the scopes restore them after each case.
    testsupport::ScopedEnv locale("LC_ALL", c.locale);
    CodePageScope page(c.page);
    const std::string file = dir.file("a.mp3");
    // A fresh untagged copy for each case keeps the previous tag out of the result.
    std::filesystem::copy_file(audio, file, std::filesystem::copy_options::overwrite_existing);
    TID3v1 tag;
    tag.SetTitle(c.title);
    tag.SetArtist("Artist");
    ASSERT_TRUE(tag.SaveTag(file));
    const std::string bytes = ReadAll(file);
    ASSERT_GE(bytes.size(), 128u);
    // The title starts 3 bytes into the tag, 125 from the end. The extra zero proves that nothing
    // follows the expected bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 125, c.bytes.size() + 1), c.bytes + std::string(1, '\0'));
    TID3v1 back;
    ASSERT_TRUE(back.LoadTag(file));
    if (!c.otherReaders) {
      // With a chosen page the text comes back whole here, but readers that assume ISO-8859-1
      // would show other characters, so they are skipped.
      EXPECT_EQ(back.Title, c.title);
      continue;
    }
    std::string shown;  // the bytes as ISO-8859-1, in UTF-8
    // ISO-8859-1 values equal the Unicode code points, so bytes from 0x80 up become two UTF-8
    // bytes: E9 turns into C3 A9.
    for (unsigned char b : c.bytes) {
      if (b < 0x80) shown += static_cast<char>(b);
      else shown += {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
    }
    // The comparison is with the bytes on disk, not the title that was set, since characters
    // replaced by "?" do not come back.
    EXPECT_EQ(back.Title, shown);
    std::string out;
    // Writing encoded bytes keeps Python's output independent of the locale and adds no newline,
    // so it must equal the title exactly.
    ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c \"import sys; from mutagen.id3 import ParseID3v1; "
                               "d=open(sys.argv[1],'rb').read()[-128:]; t=ParseID3v1(d); "
                               "sys.stdout.buffer.write(str(t['TIT2']).encode('utf-8'))\" '" +
                                   file + "'",
                               &out),
              0);
    EXPECT_EQ(out, shown);
    out.clear();
    // The 1 selects the ID3v1 tag; the newline expected below is kid3-cli's own.
    ASSERT_EQ(testsupport::Run("kid3-cli -c 'get title 1' '" + file + "'", &out), 0);
    EXPECT_EQ(out, shown + "\n");
  }
}
