// TAudioFile's own rules: format kinds, tag presence, the writer that holds the file,
// case conversion on save, the ID3v1 track byte, synchronisation, merging, masks,
// extensions and the folder listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/QUMA.h"
#include "tags/TagFields.h"
#include "platform/rtl/SysUtils.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

std::vector<std::string> ListOf(const TWideStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(WideToUTF8(list.Get(i)));
  return out;
}

}  // namespace

TEST(AudioFile, FormatKindByExtensionAndMode) {
  struct Case {
    const char* name;
    int mode1, mode2;
  } cases[] = {
      {"/m/song.MP3", 1, 2}, {"/m/song.mp2", 1, 2}, {"/m/song.mp1", 1, 2}, {"/m/a.Flac", 10, 10},
      {"/m/a.ogg", 3, 3},    {"/m/a.WMA", 4, 4},    {"/m/a.wmv", 5, 5},    {"/m/a.asf", 6, 6},
      {"/m/a.ape", 7, 7},    {"/m/a.mpc", 8, 8},    {"/m/a.aac", 9, 9},    {"/m/song.mp3x", 0, 0},
      {"a.mp", 0, 0},        {"x.mp3", 1, 2},       {"/m/flac", 0, 0},     {"/m.mp3/readme", 0, 0},
  };
  TAudioFile engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.FileName = W(c.name);
    engine.SetTagMode(1);
    EXPECT_EQ(engine.GetFormatKind(), c.mode1);
    engine.SetTagMode(7);  // anything but 1 is mode 2
    EXPECT_EQ(engine.TagMode, 2);
    EXPECT_EQ(engine.GetFormatKind(), c.mode2);
  }
  EXPECT_EQ(engine.GetFileTypeGroup(".MP2"), 1);
  EXPECT_EQ(engine.GetFileTypeGroup(".asf"), 2);
  EXPECT_EQ(engine.GetFileTypeGroup(".flac"), 7);
  EXPECT_EQ(engine.GetFileTypeGroup("flac"), -10);
  // Loading a name of no known kind fails with a clear record.
  TempDir dir;
  WriteAll(dir.file("notes.txt"), "text");
  engine.FileName = W(dir.file("notes.txt"));
  EXPECT_FALSE(engine.LoadFile());
  EXPECT_FALSE(engine.HasTag());
  EXPECT_EQ(engine.Stream, TMpegTotal{});
  engine.FileName = W(dir.file("missing.mp3"));
  EXPECT_FALSE(engine.LoadFile());
  EXPECT_FALSE(engine.SaveFile());
  EXPECT_FALSE(engine.RemoveTag());
}

TEST(AudioFile, TagPresenceAndTheOtherID3Version) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  struct Case {
    const char* kind;
    int mode;
    bool hasTag;
  } cases[] = {{"wma", 2, true}, {"asf", 1, true}, {"mpc", 1, true}, {"flac", 1, true}, {"flac", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " mode " + std::to_string(c.mode));
    engine.SetTagMode(static_cast<std::uint8_t>(c.mode));
    engine.FileName = W(CopyOf(c.kind, dir, c.kind));
    ASSERT_TRUE(engine.LoadFile());
    EXPECT_EQ(engine.HasTag(), c.hasTag);
  }
  // An MP3 with both tags: each mode also tells whether the other version is there.
  engine.FileName = W(CopyOf("mp3v1", dir, "both"));
  for (int mode : {1, 2}) {
    engine.SetTagMode(static_cast<std::uint8_t>(mode));
    ASSERT_TRUE(engine.LoadFile());
    EXPECT_TRUE(engine.Tag.ExistsV1);
    EXPECT_TRUE(engine.Tag.ExistsV2);
  }
  // Without tags.
  ASSERT_TRUE(engine.RemoveTag());  // mode 2: the ID3v2 tag
  engine.SetTagMode(1);
  ASSERT_TRUE(engine.LoadFile());
  ASSERT_TRUE(engine.RemoveTag());
  ASSERT_TRUE(engine.LoadFile());
  EXPECT_FALSE(engine.HasTag());
  EXPECT_FALSE(engine.Tag.ExistsV2);
  EXPECT_EQ(engine.Tag.Title, u"");
  EXPECT_EQ(engine.GetAlbumName(engine.FileName), u"Untitled");
  engine.SetTagMode(2);
  EXPECT_EQ(engine.GetAlbumName(W(CopyOf("mp3v2", dir, "album"))), u"2001 Альбом старый");
}

// A writer writes what it read from the file being saved; an object that holds
// another file (or none) would carry that file's fields, picture and lyrics over.
TEST(AudioFile, SaveNeedsTheWriterToHoldTheFile) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  engine.SetTagMode(2);
  const std::string a = CopyOf("mp3v2", dir, "a");
  const std::string b = CopyOf("mp3v2", dir, "b");
  // b gets other values, so a leak of a's fields would show.
  engine.FileName = W(b);
  ASSERT_TRUE(engine.LoadFile());
  engine.SelectAllFields(engine.Fields);
  engine.Tag.Artist = u"Artist of b";
  engine.Tag.Lyrics = u"Lyrics of b";
  engine.Tag.Image.clear();
  ASSERT_TRUE(engine.SaveFile());
  const std::string bBytes = ReadAll(b);

  // a loaded, then b named without a load: nothing is written into b.
  engine.FileName = W(a);
  ASSERT_TRUE(engine.LoadFile());
  engine.FileName = W(b);
  engine.Tag.Title = u"Only the title";
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  EXPECT_FALSE(engine.SaveFile());
  EXPECT_EQ(ReadAll(b), bBytes);
  // A fresh engine has read nothing at all.
  TAudioFile fresh;
  fresh.SetTagMode(2);
  fresh.FileName = W(b);
  fresh.FormatKind = 2;
  fresh.Fields = engine.Fields;
  EXPECT_FALSE(fresh.SaveFile());
  EXPECT_EQ(ReadAll(b), bBytes);

  // An AAC file loaded for its ID3v2 tag and saved in mode 1: the ID3v1 object has read
  // another file, so nothing happens.
  const std::string mp3 = CopyOf("mp3v1", dir, "v1");
  engine.SetTagMode(1);
  engine.FileName = W(mp3);
  ASSERT_TRUE(engine.LoadFile());
  const std::string aac = CopyOf("aac", dir, "f");
  const std::string aacBytes = ReadAll(aac);
  engine.SetTagMode(2);
  engine.FileName = W(aac);
  ASSERT_TRUE(engine.LoadFile());
  engine.SetTagMode(1);
  EXPECT_FALSE(engine.SaveFile());
  EXPECT_TRUE(ReadAll(aac) == aacBytes);
  // Back in mode 2 the save goes through.
  engine.SetTagMode(2);
  EXPECT_TRUE(engine.SaveFile());
}

TEST(AudioFile, ID3v2ModeShowsTheID3v1ElseTheAPEv2TagOfAFileWithoutID3v2) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string base = dir.file("base.mp3");
  Must("ffmpeg -v error -y -f lavfi -i sine=duration=2 -ac 2 -c:a libmp3lame -b:a 128k -id3v2_version 0 " +
       Quote(base));
  // mutagen writes the tags (the APEv2 tag in front of the ID3v1 tag).
  const std::string script =
      "import sys, shutil\n"
      "from mutagen import id3\n"
      "from mutagen.apev2 import APEv2\n"
      "base, kind, path = sys.argv[1:4]\n"
      "shutil.copy(base, path)\n"
      "if kind in ('ape', 'both'):\n"
      "    a = APEv2()\n"
      "    for k, v in (('Title', 'Заголовок APE'), ('Artist', 'APE Artist'), ('Album', 'APE Album'),\n"
      "                 ('Year', '2007'), ('Track', '8/10'), ('Genre', 'Blues'), ('Comment', 'APE note')):\n"
      "        a[k] = v\n"
      "    a.save(path)\n"
      "if kind in ('v1', 'both'):\n"
      "    t = id3.ID3()\n"
      "    t.add(id3.TIT2(text='V1 Title')); t.add(id3.TPE1(text='V1 Artist')); t.add(id3.TALB(text='V1 Album'))\n"
      "    t.add(id3.TDRC(text='1998')); t.add(id3.TRCK(text='5')); t.add(id3.TCON(text='Jazz'))\n"
      "    t.add(id3.COMM(lang='eng', desc='', text='V1 note'))\n"
      "    with open(path, 'ab') as f: f.write(id3.MakeID3v1(t))\n";
  const struct {
    const char* kind;
    const char* title;
    const char* artist;
    const char* year;
    const char* track;
    const char* genre;
    const char* version;
  } cases[] = {
      {"v1", "V1 Title", "V1 Artist", "1998", "5", "Jazz", "ID3v1.1"},
      {"ape", "Заголовок APE", "APE Artist", "2007", "8/10", "Blues", "APEv2 2.0"},
      {"both", "V1 Title", "V1 Artist", "1998", "5", "Jazz", "ID3v1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string file = dir.file(std::string(c.kind) + ".mp3");
    Must(kPython + " -c " + Quote(script) + " " + Quote(base) + " " + c.kind + " " + Quote(file));
    const std::string before = ReadAll(file);
    TAudioFile engine;
    engine.SetTagMode(2);
    engine.FileName = W(file);
    ASSERT_TRUE(engine.LoadFile());
    EXPECT_EQ(engine.FormatKind, 2);
    EXPECT_FALSE(engine.Tag.ExistsV2);
    EXPECT_EQ(WideToUTF8(engine.Tag.Title), c.title);
    EXPECT_EQ(WideToUTF8(engine.Tag.Artist), c.artist);
    EXPECT_EQ(WideToUTF8(engine.Tag.Year), c.year);
    EXPECT_EQ(engine.Tag.Track.str(), c.track);
    EXPECT_EQ(engine.Tag.Genre, c.genre);
    EXPECT_EQ(engine.Tag.TagVersion, c.version);

    // The save writes an ID3v2 tag of the fields shown and leaves the ID3v1 tag's bytes;
    // an APEv2 tag takes the saved values, so that no reader goes on showing the old.
    engine.Tag.Title = u"Saved";
    engine.SelectDefaultFields(engine.Fields);
    ASSERT_TRUE(engine.SaveFile());
    const std::string after = ReadAll(file);
    const std::size_t v2 = static_cast<std::size_t>(ID3v2TagSize(file));
    ASSERT_GT(v2, 10u);
    if (std::string(c.kind) == "v1") {
      EXPECT_TRUE(after.substr(v2) == before);
    } else {
      const std::size_t ape = before.find("APETAGEX");
      ASSERT_NE(ape, std::string::npos);
      EXPECT_TRUE(after.substr(v2, ape) == before.substr(0, ape));
      EXPECT_EQ(Must(kPython + " -c " +
                     Quote("import sys\nfrom mutagen import apev2\nt = apev2.APEv2(sys.argv[1])\n"
                           "print(t['title'], t['artist'])\n") +
                     " " + Quote(file)),
                std::string("Saved ") + (std::string(c.kind) == "ape" ? "APE Artist" : "V1 Artist") + "\n");
    }
    const auto read = KeyValues(Must(kPython + " -c " +
                                     Quote("import sys\nfrom mutagen import id3\nt = id3.ID3(sys.argv[1])\n"
                                           "print('title=' + str(t['TIT2'])); print('artist=' + str(t['TPE1']))\n"
                                           "print('year=' + str(t['TDRC'])); print('track=' + str(t['TRCK']))\n") +
                                     " " + Quote(file)));
    EXPECT_EQ(read.at("title"), "Saved");
    EXPECT_EQ(read.at("artist"), c.artist);
    EXPECT_EQ(read.at("year"), c.year);
    EXPECT_EQ(read.at("track"), c.track);
  }
}

TEST(AudioFile, ModeSwitchedBeforeASaveKeepsTheKindOfTheLoad) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  const std::string file = CopyOf("mp3v1", dir, "song");
  const auto v2Before = Dump("mp3v2", file);
  engine.SetTagMode(1);
  engine.FileName = W(file);
  ASSERT_TRUE(engine.LoadFile());
  engine.SetTagMode(2);
  engine.Tag.Title = u"Changed in v1";
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  ASSERT_TRUE(engine.SaveFile());
  EXPECT_EQ(Dump("mp3v1", file).at("title"), "Changed in v1");
  EXPECT_EQ(Dump("mp3v2", file), v2Before);
}

TEST(AudioFile, CaseConversionOnSave) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  engine.SetTagMode(2);
  engine.CaseMode = 2;
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfYear] = true;

  // ID3v2: saving only the year upper-cases the text fields the tag field table marks.
  const std::string mp3 = CopyOf("mp3v2", dir, "case");
  const auto before = Dump("mp3v2", mp3);
  engine.FileName = W(mp3);
  ASSERT_TRUE(engine.LoadFile());
  engine.Tag.Year = u"1999";
  ASSERT_TRUE(engine.SaveFile());
  auto expected = before;
  expected["year"] = "1999";
  int converted = 0;
  for (const TTagFieldInfo& row : TagFields()) {
    if (!row.CaseConverted) continue;
    const std::string f = AnsiLowerCase(row.Name);  // the tool's name of the field
    expected[f] = WideToUTF8(UnicodeUpperCase(UTF8ToWide(before.at(f))));
    ++converted;
  }
  ASSERT_GT(converted, 0);
  EXPECT_EQ(Dump("mp3v2", mp3), expected);

  // APEv2 converts nothing.
  const std::string ape = CopyOf("ape", dir, "case");
  const auto apeBefore = Dump("ape", ape);
  engine.FileName = W(ape);
  ASSERT_TRUE(engine.LoadFile());
  engine.Tag.Year = u"1999";
  ASSERT_TRUE(engine.SaveFile());
  auto apeExpected = apeBefore;
  apeExpected["year"] = "1999";
  EXPECT_EQ(Dump("ape", ape), apeExpected);
}

TEST(AudioFile, ID3v1TrackAndGenreBytes) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  engine.SetTagMode(1);
  const std::string file = CopyOf("mp3v1", dir, "track");
  struct Case {
    const char* track;
    int trackNum;
    const char* genre;
    int trackByte, genreByte;
    int byteBefore = -1;  // the genre byte put into the file first; -1 leaves it
  } cases[] = {
      {"7/12", 0, "Jazz", 7, 8},  // the number before "/"
      {"", 12, "jazz", 12, 8},  // no text: the number field; genre names ignore case
      {"300", 0, "Rock", 0, 17},  // no room in the byte: no track, not 300's low byte 44
      {"", 300, "Not a genre", 0, 255},  // the same from the number field; an unknown genre
      {"255", 0, "Blues", 255, 0},
      // A byte outside the names reads as no genre: left empty, it stays byte for byte.
      {"4", 0, "", 4, 200, 200},
      {"4", 0, "Polka", 4, 75, 200},
      {"4", 0, "Not a genre", 4, 255, 200},
      {"4", 0, "", 4, 255, 17},  // a known genre emptied is gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.track) + "/" + std::to_string(c.trackNum) + "/" + c.genre);
    if (c.byteBefore >= 0) {
      std::string bytes = ReadAll(file);
      bytes.back() = static_cast<char>(c.byteBefore);
      WriteAll(file, bytes);
    }
    engine.FileName = W(file);
    ASSERT_TRUE(engine.LoadFile());
    engine.Tag.Track = c.track;
    engine.Tag.TrackNum = c.trackNum;
    engine.Tag.Genre = c.genre;
    engine.SelectDefaultFields(engine.Fields);
    ASSERT_TRUE(engine.SaveFile());
    const std::string bytes = ReadAll(file);
    ASSERT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 2]), c.trackByte);
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 1]), c.genreByte);
  }
}

TEST(AudioFile, SyncRecordsReadBackWithEyeD3) {
  REQUIRE_ENGINE_TOOLS();
  REQUIRE_TOOL("eyeD3");
  TempDir dir;
  TAudioFile engine;
  engine.SetTagMode(1);
  engine.FileName = W(CopyOf("mp3v1", dir, "sync"));
  TTagSynchronizator sync;
  engine.ReadSync(sync);
  EXPECT_EQ(engine.TagMode, 1);
  EXPECT_EQ(engine.FormatKind, 2);
  EXPECT_TRUE(sync.ExistsV1);
  EXPECT_TRUE(sync.ExistsV2);
  EXPECT_EQ(sync.TagV1.TagVersion, "1.1");
  EXPECT_EQ(sync.TagV2.TagVersion, "2.3");
  EXPECT_EQ(sync.TagV1.Title, u"Old Title");
  EXPECT_EQ(sync.Stream.SampleRate, 44100);

  sync.TagV1.Title = u"Sync one";
  sync.TagV2.Title = u"Sync two";
  sync.TagV2.Artist = u"Not written";
  sync.FieldsV1[tfTitle] = true;
  sync.FieldsV2[tfTitle] = true;
  engine.WriteSync(sync);
  EXPECT_EQ(engine.TagMode, 1);
  const std::string file = WideToUTF8(engine.FileName);
  const std::string v1 = Must("eyeD3 -1 " + Quote(file));
  const std::string v2 = Must("eyeD3 -2 " + Quote(file));
  EXPECT_NE(v1.find("title: Sync one"), std::string::npos) << v1;
  EXPECT_NE(v2.find("title: Sync two"), std::string::npos) << v2;
  EXPECT_NE(v2.find("artist: Old Artist"), std::string::npos) << v2;

  // Only the version asked for is written.
  sync.ExistsV1 = false;
  sync.TagV2.Title = u"Sync three";
  sync.TagV1.Title = u"Never";
  engine.WriteSync(sync);
  EXPECT_NE(Must("eyeD3 -1 " + Quote(file)).find("title: Sync one"), std::string::npos);
  EXPECT_NE(Must("eyeD3 -2 " + Quote(file)).find("title: Sync three"), std::string::npos);
}

TEST(AudioFile, MergeTagsModes) {
  TAudioFile engine;
  TTagFull target, source, start;
  target.Title = u"  Target title ";
  target.Album = u"";
  target.Artist = u"Target artist";
  target.Track = "  ";
  target.Genre = "Rock";
  target.Comment = u" ";
  target.Year = u"2000";
  target.Composer = u"Target composer";
  source.Title = u"Source title";
  source.Album = u" Source album ";
  source.Artist = u"Source artist";
  source.Track = " 4/10 ";
  source.Genre = "Jazz";
  source.Comment = u"Source comment";
  source.Year = u"";
  source.Composer = u"Source composer";
  start.Composer = u"Caller's composer";
  start.Title = u"Caller's title";

  TTagFull result = start;
  engine.MergeTags(target, source, 1, result);
  EXPECT_EQ(result.Title, u"Source title");
  EXPECT_EQ(result.Album, u" Source album ");
  EXPECT_EQ(result.Track, " 4/10 ");
  EXPECT_EQ(result.Year, u"");
  EXPECT_EQ(result.Composer, u"Caller's composer");

  result = start;
  engine.MergeTags(target, source, 2, result);
  EXPECT_EQ(result.Title, u"Target title");
  EXPECT_EQ(result.Album, u"Source album");
  EXPECT_EQ(result.Artist, u"Target artist");
  EXPECT_EQ(result.Track, "4/10");
  EXPECT_EQ(result.Genre, "Rock");
  EXPECT_EQ(result.Comment, u"Source comment");
  EXPECT_EQ(result.Year, u"2000");
  EXPECT_EQ(result.Composer, u"Caller's composer");

  result = start;
  engine.MergeTags(target, source, 0, result);
  EXPECT_EQ(result, target);
}

TEST(AudioFile, FieldMaskPresetsLeaveMoodAlone) {
  TAudioFile engine;
  for (bool mood : {false, true}) {
    TTagFieldMask m;
    m[tfMood] = mood;
    engine.SelectAllFields(m);
    for (int i = 0; i < TagFieldCount; ++i) EXPECT_EQ(m[i], i == tfMood ? mood : true) << i;
    engine.SelectDefaultFields(m);
    for (int i = 0; i < TagFieldCount; ++i) {
      const bool expected = i == tfAlbum || i == tfArtist || i == tfTrack || i == tfTitle || i == tfYear ||
          i == tfGenre || i == tfComment;
      EXPECT_EQ(m[i], i == tfMood ? mood : expected) << i;
    }
    engine.SelectNoFields(m);
    EXPECT_EQ(m[tfMood], mood);
    engine.Fields.Fields.fill(true);
    engine.GetFieldMask(m);
    for (int i = 0; i < TagFieldCount; ++i) EXPECT_EQ(m[i], i == tfMood ? mood : true) << i;
  }
}

TEST(AudioFile, SetExtensionsItems) {
  struct Case {
    const char* list;
    std::vector<std::string> items;
  } cases[] = {
      {"MP3;;ogg", {".mp3", ".", ".ogg"}},   {"mp3;", {".mp3"}}, {"", {}}, {";", {"."}},
      {"Mp3;OGG;*", {".mp3", ".ogg", ".*"}},
  };
  TAudioFile engine;
  for (const Case& c : cases) {
    engine.SetExtensions(c.list);
    EXPECT_EQ(ListOf(engine.Extensions), c.items) << c.list;
  }
}

TEST(AudioFile, PictureFileRoundTrip) {
  TempDir dir;
  TAudioFile engine;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(30, 'p');
  WriteAll(dir.file("cover.png"), png);
  engine.SetImageFile(dir.file("cover.png"));
  EXPECT_FALSE(engine.Tag.Image.empty());
  EXPECT_EQ(engine.GetImageFile(), "");  // no picture flag, no file
  engine.Tag.ExistsArt = true;
  const std::string out = engine.GetImageFile();
  EXPECT_EQ(ExtractFileName(out), "tmp_image.png");
  EXPECT_EQ(ReadAll(out), png);
  std::filesystem::remove(out);
  engine.SetImageFile("");
  EXPECT_EQ(engine.Tag.Image, "");
  EXPECT_TRUE(engine.Tag.ExistsArt);
}

namespace {

// Blocks of (folder, its files) in walk order.
using ScanBlocks = std::vector<std::pair<std::string, std::set<std::string>>>;

ScanBlocks BlocksOf(const std::vector<std::string>& files) {
  ScanBlocks blocks;
  for (const std::string& f : files) {
    const std::string folder = ExtractFilePath(f);
    if (blocks.empty() || blocks.back().first != folder) blocks.push_back({folder, {}});
    blocks.back().second.insert(ExtractFileName(f));
  }
  return blocks;
}

// os.walk with links followed, each (device, inode) once, sub-folders by name.
ScanBlocks PythonWalk(const std::string& top, const std::string& extensions, bool recursive) {
  const std::string script =
      "import os, sys\n"
      "top, exts, rec = sys.argv[1], sys.argv[2].split(';'), sys.argv[3] == '1'\n"
      "seen = set()\n"
      "def ext(n):\n"
      "    return n[n.rfind('.'):].lower() if '.' in n else ''\n"
      "def walk(folder):\n"
      "    st = os.stat(folder)\n"
      "    if (st.st_dev, st.st_ino) in seen: return\n"
      "    seen.add((st.st_dev, st.st_ino))\n"
      "    _, dirs, files = next(os.walk(folder, followlinks=True))\n"
      "    for n in files:\n"
      "        if '.*' in exts or ext(n) in exts: print(folder + '/' + n)\n"
      "    if rec:\n"
      "        for d in sorted(dirs): walk(folder + '/' + d)\n"
      "walk(top)\n";
  std::string out = Must(kPython + " -c " + Quote(script) + " " + Quote(top) + " " + Quote(extensions) + " " +
                         (recursive ? "1" : "0"));
  std::vector<std::string> files;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) files.push_back(line);
  return BlocksOf(files);
}

}  // namespace

TEST(AudioFile, ScanFolderMatchesAWalkModel) {
  REQUIRE_TOOL("/usr/bin/python3");
  TempDir dir;
  const auto top = dir.path() / "music";
  for (const char* d : {"music/sub1/deeper", "music/sub2", "music/zeta"})
    std::filesystem::create_directories(dir.path() / d);
  for (const char* f :
       {"music/a.mp3", "music/B.MP3", "music/c.ogg", "music/d.txt", "music/.hidden.mp3", "music/noext",
        "music/sub1/e.flac", "music/sub1/f.Mp3", "music/sub1/deeper/g.mp3", "music/sub2/h.wma", "music/zeta/i.mp3"})
    WriteAll(dir.path() / f, "x");
  // A link back to the top (a cycle) and one to a folder walked before.
  std::filesystem::create_directory_symlink("..", top / "sub2" / "up");
  std::filesystem::create_directory_symlink("../sub1", top / "zeta" / "again");

  TAudioFile engine;
  int pumps = 0;
  engine.ScanPump = [&] { ++pumps; };
  struct Case {
    const char* extensions;  // for SetExtensions
    const char* model;  // the same, as the model takes them
    bool recursive;
  } cases[] = {
      {"MP3;flac;OGG", ".mp3;.flac;.ogg", true},
      {"*", ".*", true},
      {"mp3", ".mp3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extensions);
    engine.SetExtensions(c.extensions);
    pumps = 0;
    engine.ScanFolder(W(top.string()), c.recursive);
    const ScanBlocks ours = BlocksOf(ListOf(engine.Files));
    EXPECT_EQ(ours, PythonWalk(top.string(), c.model, c.recursive));
    EXPECT_FALSE(ours.empty());
    EXPECT_GT(pumps, engine.Files.Count() - 1);
  }

  // Cancel set from the pump stops the walk after that entry.
  engine.SetExtensions("*");
  pumps = 0;
  engine.ScanPump = [&] {
    if (++pumps == 3) engine.Cancel = true;
  };
  engine.ScanFolder(W(top.string()), true);
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(engine.Files.Count(), 3);
  EXPECT_TRUE(engine.Cancel);
  // A blank folder does nothing at all.
  engine.ScanFolder(u"  ", true);
  EXPECT_EQ(engine.Files.Count(), 3);
}
