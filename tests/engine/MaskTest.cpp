// Rename masks and file-name-to-tag masks: built names, parsed values, and the batches
// over real files read back by mutagen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// A tagged MP3 in Folder (made when missing), loaded by the engine in mode 2.
std::string TaggedMp3(TAudioFile& engine, const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  const std::string file = (folder / name).string();
  fs::copy_file(Pristine("mp3v2"), file, fs::copy_options::overwrite_existing);
  engine.SetTagMode(2);
  engine.FileName = W(file);
  engine.FormatKind = engine.GetFormatKind();
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function has
  // to return the path.
  EXPECT_TRUE(engine.LoadFile());
  return file;
}

}  // namespace

TEST(Masks, BuildMaskNameCases) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  // The file's own folder holds a colon, which a rebuilt folder would lose.
  const fs::path folder = dir.path() / "Rock: Live";
  const std::string file = TaggedMp3(engine, folder, "song.MP3");
  const std::string here = folder.string() + "/";
  // A mask starting with / gives an absolute path; the others, even one starting with a backslash,
  // are built under the file's own folder. Both slashes in a mask split folders, but within a
  // title only the backslash does: Sub\Name becomes Sub/Name, Live/Dead becomes LiveDead. The
  // characters ? and : are dropped from the title. The spaces value goes into ReplaceSpacesMode: 0
  // keeps spaces, 1 turns them into underscores, 3 removes them, those of the mask's own text
  // included. The extension comes out in lower case, .MP3 as .mp3.
  struct Case {
    const char* mask;
    const char* title;
    int spaces;
    std::string expected;
  } cases[] = {
      {"<artist> - <title>", "T", 0, here + "A - T.mp3"},
      {"<ALBUM>\\<track> - <title>", "T", 0, here + "B/03 - T.mp3"},
      {"<album>/<track> - <title>", "T", 0, here + "B/03 - T.mp3"},
      {"/music/<artist>\\<year> <album>/<track> - <title>", "T", 0, "/music/A/1999 B/03 - T.mp3"},
      {"/<title>", "T", 0, "/T.mp3"},
      {"\\temp\\<title>", "T", 0, here + "temp/T.mp3"},
      {"<title>", "Wh?at: now", 0, here + "What now.mp3"},
      {"<title>", "Sub\\Name", 0, here + "Sub/Name.mp3"},
      {"<title>", "Live/Dead", 0, here + "LiveDead.mp3"},
      {"<track> - <title>", "A B", 3, here + "03-AB.mp3"},
      {"<track> - <title>", "A B", 1, here + "03_-_A_B.mp3"},
      {"<counter> <comment> <bitrate>", "T", 0, here + "07 comment 128.mp3"},
      {"<title> <time>", "T", 0, here + "T 00-03.mp3"},
  };
  engine.Tag.Artist = u"A";
  engine.Tag.Album = u"B";
  engine.Tag.Year = u"1999";
  engine.Tag.TrackNum = 3;
  engine.FormatTrackLen = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    engine.Mask = W(c.mask);
    engine.Tag.Title = W(c.title);
    engine.ReplaceSpacesMode = c.spaces;
    std::u16string name;
    // The counter is handed over as finished text, so 07 keeps its zero without CounterDigits
    // being set here.
    engine.BuildMaskName("07", true, name);
    EXPECT_EQ(WideToUTF8(name), c.expected);
  }
  EXPECT_TRUE(fs::exists(file));  // previews move nothing

  // Without the tag of the current mode nothing is built.
  engine.SetTagMode(1);
  engine.FormatKind = engine.GetFormatKind();
  ASSERT_TRUE(engine.LoadFile());
  ASSERT_FALSE(engine.HasTag());
  std::u16string name;
  engine.BuildMaskName("", false, name);
  EXPECT_EQ(name, u"[tag not exists]");
  EXPECT_TRUE(fs::exists(file));
}

TEST(Masks, RenameByMaskKeepsEveryFileAndTheFolder) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  const fs::path folder = dir.path() / "Rock: Live";
  std::vector<std::string> files;
  for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) files.push_back(TaggedMp3(engine, folder, n));
  for (const auto& f : files) engine.Files.Add(W(f));
  // mutagen's title of the fixture is the engine's too.
  const auto before = Dump("mp3v2", files[0]);
  const std::string title = before.at("title");
  // All three files carry the same album and title, so they build one and the same target; the
  // later two must get _copy_000 and _copy_001 rather than replace the first.
  engine.Mask = u"<album>\\<title>";
  engine.Counter = 5;
  engine.CounterDigits = 2;
  int seen = 0;
  engine.OnFile = [&](const std::u16string&) { ++seen; };
  engine.RenameByMask();
  EXPECT_EQ(seen, 3);
  // One step per file, 5 + 3 = 8, although the mask has no <counter>.
  EXPECT_EQ(engine.Counter, 8);
  EXPECT_TRUE(engine.Failures.empty());
  const fs::path albumFolder = folder / before.at("album");
  const std::vector<fs::path> expected = {albumFolder / (title + ".mp3"), albumFolder / (title + "_copy_000.mp3"),
                                          albumFolder / (title + "_copy_001.mp3")};
  for (const auto& p : expected) {
    SCOPED_TRACE(p.string());
    ASSERT_TRUE(fs::exists(p));
    EXPECT_EQ(Dump("mp3v2", p.string()).at("title"), title);
  }
  for (const auto& f : files) EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(WideToUTF8(engine.Files.Get(0)), files[0]);  // the list keeps the old names

  // A file that cannot be loaded or moved is listed, the rest are renamed.
  engine.Files.Clear();
  // The failing entry stands first, so the rename of the second one shows that the batch went on.
  engine.Files.Add(W(dir.file("missing.mp3")));
  engine.Files.Add(W(expected[2].string()));
  engine.Mask = u"renamed";
  engine.RenameByMask();
  ASSERT_EQ(engine.Failures.size(), 1u);
  EXPECT_EQ(WideToUTF8(engine.Failures[0].FileName), dir.file("missing.mp3"));
  EXPECT_TRUE(fs::exists(albumFolder / "renamed.mp3"));
}

TEST(Masks, FilenameToTagCases) {
  // The cases show the matching rules. The name splits at the first match of the mask's text and
  // the last token takes the rest, so Abc - Def - Ghi gives Abc and Def - Ghi. Tokens side by side
  // with no text between them give nothing. A token used twice joins its values with a space,
  // underscores and %20 become spaces, and a 16-digit track is cut to 12 characters. Without a
  // folder separator in the mask the folder /m/ plays no part.
  struct Case {
    const char* mask;
    const char* path;
    const char* artist;
    const char* album;
    const char* title;
    const char* track;
  } cases[] = {
      {"<artist> - <title>", "/m/Abc - Def - Ghi.mp3", "Abc", "", "Def - Ghi", ""},
      {"<skip>\\<artist>\\<album>\\<track> - <title>", "/Music/Abc/Def/01 - Ghi.mp3", "Abc", "Def", "Ghi", "01"},
      {"<skip>/<artist>/<album>/<track> - <title>", "/Music/Abc/Def/01 - Ghi.mp3", "Abc", "Def", "Ghi", "01"},
      {"(<track>) <title>", "/m/(07) Song.mp3", "", "", "Song", "07"},
      {"<track><title>", "/m/07Song.mp3", "", "", "", ""},
      {"<title>", "/m/My_Song%20Two.mp3", "", "", "My Song Two", ""},
      {"<Title>", "/m/Capital.mp3", "", "", "Capital", ""},
      {"<artist> - <title>", "/m/A|B - C|D.mp3", "A|B", "", "C|D", ""},
      {"<artist> - <artist> - <title>", "/m/A - B - C.mp3", "A B", "", "C", ""},
      {"<track> - <title>", "/m/1234567890123456 - T.mp3", "", "", "T", "123456789012"},
  };
  TAudioFile engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " on " + c.path);
    engine.FileName = W(c.path);
    // The old values show what parsing resets: a case whose mask has no <artist> must end with an
    // empty artist, while TrackNum is left alone and only the Track text is filled.
    engine.Tag.Artist = u"old";
    engine.Tag.TrackNum = 9;
    engine.FilenameToTag(c.mask);
    EXPECT_EQ(WideToUTF8(engine.Tag.Artist), c.artist);
    EXPECT_EQ(WideToUTF8(engine.Tag.Album), c.album);
    EXPECT_EQ(WideToUTF8(engine.Tag.Title), c.title);
    EXPECT_EQ(engine.Tag.Track.str(), c.track);
    EXPECT_EQ(engine.Tag.TrackNum, 9);
  }
  // A blank mask changes nothing.
  engine.Tag.Title = u"kept";
  engine.FilenameToTag("  ");
  EXPECT_EQ(engine.Tag.Title, u"kept");

  TTagFieldMask mask;
  // Unlike FilenameToTag above, GetMaskFields does not take <Title> with a capital; <skip> sets no
  // field either, so just artist and year are expected.
  engine.GetMaskFields("<Title> - <artist> <skip> <year>", mask);
  TTagFieldMask expected;
  expected[tfArtist] = expected[tfYear] = true;
  EXPECT_EQ(mask, expected);
}

TEST(Masks, FilenameToTagsWritesTheChosenFields) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  const std::string a = TaggedMp3(engine, dir.path(), "Abc - First.mp3");
  const std::string b = TaggedMp3(engine, dir.path(), "Def - Second.mp3");
  const std::string oldAlbum = Dump("mp3v2", a).at("album");
  engine.Files.Add(W(a));
  engine.Files.Add(W(b));
  engine.Files.Add(W(dir.file("missing.mp3")));
  // Fields limits what the batch writes, so it is set from the same mask before the call; the
  // album stays out of it.
  engine.GetMaskFields("<artist> - <title>", engine.Fields);
  engine.FilenameToTags("<artist> - <title>");
  const auto dumps = DumpMany("mp3v2", {a, b});
  EXPECT_EQ(dumps[0].at("artist"), "Abc");
  EXPECT_EQ(dumps[0].at("title"), "First");
  EXPECT_EQ(dumps[1].at("artist"), "Def");
  EXPECT_EQ(dumps[1].at("title"), "Second");
  EXPECT_EQ(dumps[1].at("album"), oldAlbum);  // not in the mask
  ASSERT_EQ(engine.Failures.size(), 1u);
  EXPECT_EQ(WideToUTF8(engine.Failures[0].FileName), dir.file("missing.mp3"));
}

// The rename preview lists what the rename will do: previewed twice, then renamed, the
// names on disk (Python's os.listdir) are the preview's "after" names, untagged files
// show "[tag not exists]" and the counter is where it was.
TEST(Masks, PreviewRenameNumbersAsTheRenameThatFollows) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  const fs::path folder = dir.path() / "preview";
  std::vector<std::string> files;
  for (const char* n : {"x.mp3", "y.mp3", "z.mp3"}) files.push_back(TaggedMp3(engine, folder, n));
  for (const auto& f : files) engine.Files.Add(W(f));
  engine.Mask = u"<counter> - <title>";
  engine.Counter = 1;
  engine.CounterDigits = 2;
  const auto first = engine.PreviewRename();
  const auto second = engine.PreviewRename();
  // A preview must give the counter back; otherwise the second one would begin at 04 and the
  // rename would not match what was shown.
  EXPECT_EQ(engine.Counter, 1);
  EXPECT_EQ(first, second);
  const std::string title = Dump("mp3v2", files[0]).at("title");
  ASSERT_EQ(second.size(), 3u);
  for (std::size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(WideToUTF8(second[i].first), files[i]);
    // The fixed "0" in front matches two counter digits only for fewer than ten files; here i = 0
    // gives 01.
    EXPECT_EQ(WideToUTF8(second[i].second), (folder / ("0" + std::to_string(i + 1) + " - " + title + ".mp3")).string());
  }
  engine.RenameByMask();
  EXPECT_TRUE(engine.Failures.empty());
  std::vector<std::string> shown;
  for (const auto& row : second) shown.push_back(fs::path(WideToUTF8(row.second)).filename().string());
  // The Python side sorts too, so the comparison does not hang on the order of the directory.
  std::sort(shown.begin(), shown.end());
  std::string listed = Must(kPython + " -c 'import os,sys; print(\"\\n\".join(sorted(os.listdir(sys.argv[1]))))' " +
                            Quote(folder.string()));
  // Python's print closes its output with a line break, so each name, the last included, gets one.
  std::string expected;
  for (const auto& s : shown) expected += s + "\n";
  EXPECT_EQ(listed, expected);

  // A file without a tag of the mode's kind is shown, not moved.
  const std::string bare = (folder / "bare.mp3").string();
  // The fixture's MPEG frames without its ID3v2 block hold no tag at all.
  std::string bytes = testsupport::ReadAll(Pristine("mp3v2"));
  ASSERT_EQ(bytes.substr(0, 3), "ID3");
  std::size_t size = 10;
  // Bytes 6 to 9 hold the tag size with seven bits each, highest first, not counting the ten-byte
  // header that size starts with. For example 00 00 02 01 gives 2 * 128 + 1 = 257, so the audio
  // begins at offset 267. The unsigned cast keeps a byte from turning negative.
  for (int i = 6; i < 10; ++i) size += static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) << (7 * (9 - i));
  testsupport::WriteAll(bare, bytes.substr(size));
  ASSERT_TRUE(Dump("mp3v2", bare).empty());
  engine.Files.Clear();
  engine.Files.Add(W(bare));
  engine.SetTagMode(2);
  const auto rows = engine.PreviewRename();
  // The untagged file still gets its own row instead of being left out.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second, u"[tag not exists]");
  EXPECT_TRUE(fs::exists(bare));
}
