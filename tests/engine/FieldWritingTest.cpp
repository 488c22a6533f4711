// What a save, a delete and track numbering leave in files that other programs made:
// several values of one Vorbis comment, an Ogg picture comment, the three tags an MP3
// may carry, and the formats track numbering leaves alone; read back with mutagen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

// Runs a Python script (mutagen) with the file names after it; its output.
std::string Py(const std::string& script, const std::vector<std::string>& files) {
  std::string command = kPython + " -c " + Quote(script);
  for (const std::string& f : files) command += " " + Quote(f);
  return Must(command);
}

// Every Vorbis comment as mutagen lists it: "NAME=value" lines, sorted (a save writes
// the program's names first), each name's values in file order.
std::string VorbisComments(const std::string& file) {
  return Py(
      "import sys, mutagen\n"
      "t = [(k.upper(), i, v) for i, (k, v) in enumerate(mutagen.File(sys.argv[1]).tags)]\n"
      "for k, i, v in sorted(t): print(k + '=' + v)\n",
      {file});
}

struct OneDialog : TEngineDialogs {
  std::function<bool(TTrackFormatModel&)> onTrackFormat;
  bool TrackFormat(TTrackFormatModel& m) override { return onTrackFormat && onTrackFormat(m); }
};

bool LoadFileInto(TAudioFile& engine, const std::string& file) {
  engine.FileName = W(file);
  return engine.LoadFile();
}

}  // namespace

// A field given a value has that value alone; a field set to what it showed, and the
// fields not set, keep every value in their order.
TEST(FieldWriting, VorbisFieldSetReplacesAllItsValues) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  for (const std::string kind : {"flac", "ogg"}) {
    SCOPED_TRACE(kind);
    const std::string file = CopyOf(kind, dir, "multi");
    Py("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
       "f['ARTIST'] = ['First Artist', 'Second Artist']\nf['GENRE'] = ['Rock', 'Jazz', 'Pop']\n"
       "f['COMPOSER'] = ['C1', 'C2']\nf.save()\n",
       {file});
    const struct {
      const char* what;
      std::u16string artist;
      std::u16string composer;
      std::string artists;  // mutagen's ARTIST values afterwards, joined by "|"
      std::string composers;
    } steps[] = {
        {"new artist", u"Solo Artist", u"C1", "Solo Artist", "C1|C2"},
        {"same composer", u"Solo Artist", u"C1", "Solo Artist", "C1|C2"},
        {"new composer", u"Solo Artist", u"Кино", "Solo Artist", "Кино"},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      TAudioFile engine;
      ASSERT_TRUE(LoadFileInto(engine, file));
      engine.Tag.Artist = step.artist;
      engine.Tag.Composer = step.composer;
      engine.SelectNoFields(engine.Fields);
      engine.Fields[tfArtist] = engine.Fields[tfComposer] = true;
      ASSERT_TRUE(engine.SaveFile());
      const std::string values =
          Py("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
             "for k in ('ARTIST', 'COMPOSER', 'GENRE', 'TITLE'): print('|'.join(f.get(k, [])))\n",
             {file});
      EXPECT_EQ(values, step.artists + "\n" + step.composers + "\nRock|Jazz|Pop\nНазвание\n");
    }
  }
}

// The ##/## form names the total in TRACKNUMBER; a TRACKTOTAL or TOTALTRACKS beside it
// gets the same total, so the file does not name two.
TEST(FieldWriting, TrackTotalFollowsTheTrackText) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = CopyOf("ogg", dir, "total");
  Py("import sys, mutagen\nf = mutagen.File(sys.argv[1])\nf['TRACKTOTAL'] = '12'\nf['TOTALTRACKS'] = '12'\n"
     "f.save()\n",
     {file});
  const struct {
    std::string track;
    std::string expected;  // TRACKNUMBER, TRACKTOTAL, TOTALTRACKS
  } cases[] = {
      {"04/07", "04/07|07|07"},
      {"5", "5|07|07"},  // no total in the text: the kept ones stay
      {"6/ 10", "6/ 10|10|10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    TAudioFile engine;
    ASSERT_TRUE(LoadFileInto(engine, file));
    engine.Tag.Track = c.track;
    engine.SelectNoFields(engine.Fields);
    engine.Fields[tfTrack] = true;
    ASSERT_TRUE(engine.SaveFile());
    EXPECT_EQ(Py("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
                 "print('|'.join(f[k][0] for k in ('TRACKNUMBER', 'TRACKTOTAL', 'TOTALTRACKS')))\n",
                 {file}),
              c.expected + "\n");
  }
}

// "For MP3 ID3v2, WMA and OGG only": FLAC and Musepack files in the selection keep every
// byte and are left out of the numbering and the count.
TEST(FieldWriting, FormatTrackNumbersOnlyWhereTheDialogSays) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  OneDialog dialogs;
  engine.Dialogs = &dialogs;
  engine.SetTagMode(2);
  const std::string flac = CopyOf("flac", dir, "a");
  Py("import sys, mutagen\nf = mutagen.File(sys.argv[1])\nf['TRACKTOTAL'] = '12'\nf.save()\n", {flac});
  const std::vector<std::string> files = {flac, CopyOf("mp3v2", dir, "b"), CopyOf("mpc", dir, "c"),
                                          CopyOf("ogg", dir, "d"), CopyOf("wma", dir, "e")};
  Py("import sys, mutagen\nf = mutagen.File(sys.argv[1])\nf['TRACKTOTAL'] = '12'\nf.save()\n", {files[3]});
  for (const std::string& f : files) engine.Files.Add(W(f));
  const std::string flacBytes = ReadAll(files[0]), mpcBytes = ReadAll(files[2]);
  std::vector<std::string> preview;
  dialogs.onTrackFormat = [&](TTrackFormatModel& m) {
    m.Single = false;
    m.Length = 2;
    m.AutoFill = true;
    m.Start = 1;
    preview = m.Preview();
    return true;
  };
  ASSERT_TRUE(engine.NumberTracks());
  EXPECT_TRUE(engine.Failures.empty());
  ASSERT_EQ(preview.size(), 3u);
  EXPECT_EQ(preview[0].substr(0, 5), "01/03");
  EXPECT_TRUE(ReadAll(files[0]) == flacBytes);
  EXPECT_TRUE(ReadAll(files[2]) == mpcBytes);
  EXPECT_EQ(Dump("mp3v2", files[1]).at("track"), "01/03");
  EXPECT_EQ(Py("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
               "print(f['TRACKNUMBER'][0], f['TRACKTOTAL'][0])\n",
               {files[3]}),
            "02/03 03\n");
  EXPECT_EQ(Dump("wma", files[4]).at("track"), "03/03");
}

// In ID3v2 mode the row shows the ID3v2 tag, else the ID3v1 tag, else the APEv2 tag:
// Delete Tag(s) leaves none of them, and the audio as it was.
TEST(FieldWriting, DeleteTagsLeavesNoTagTheRowShows) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = CopyOf("mp3v2", dir, "three");
  // mutagen appends the APEv2 tag behind the ID3v1 tag, as some programs leave them.
  Py("import sys\nfrom mutagen import id3\nfrom mutagen.apev2 import APEv2\n"
     "t = id3.ID3(sys.argv[1])\nt.save(sys.argv[1], v1=2, v2_version=3)\n"
     "a = APEv2()\na['Title'] = 'APE Title'\na['Artist'] = 'APE Artist'\na.save(sys.argv[1])\n",
     {file});
  const std::string md5 = AudioMD5(file);
  TAudioFile engine;
  engine.SetTagMode(2);
  engine.Files.Add(W(file));
  engine.DeleteTags();
  EXPECT_TRUE(engine.Failures.empty());
  EXPECT_EQ(Py("import sys\nfrom mutagen import id3, apev2\n"
               "try:\n  id3.ID3(sys.argv[1]); print('id3v2')\nexcept id3.ID3NoHeaderError: print('no id3v2')\n"
               "f = open(sys.argv[1], 'rb'); f.seek(-128, 2); print('v1' if f.read(3) == b'TAG' else 'no v1')\n"
               "try:\n  apev2.APEv2(sys.argv[1]); print('ape')\nexcept apev2.APENoHeaderError: print('no ape')\n",
               {file}),
            "no id3v2\nno v1\nno ape\n");
  EXPECT_EQ(AudioMD5(file), md5);
  ASSERT_TRUE(LoadFileInto(engine, file));
  EXPECT_FALSE(engine.HasTag());
  EXPECT_EQ(engine.Tag.Title, u"");
  EXPECT_EQ(engine.Tag.Artist, u"");
  // Once more on the file without tags: nothing to remove is no failure.
  engine.DeleteTags();
  EXPECT_TRUE(engine.Failures.empty());
}

// An Ogg picture lives in a METADATA_BLOCK_PICTURE comment: it is the row's picture (the
// front cover before the others), a save of another field keeps the comment as it is, and
// a picture set replaces or removes the comment shown.
TEST(FieldWriting, OggPictureCommentIsThePicture) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = CopyOf("ogg", dir, "pictured");
  Py("import sys, base64, mutagen\nfrom mutagen.flac import Picture\nf = mutagen.File(sys.argv[1])\n"
     "def block(t, d):\n  p = Picture(); p.type, p.mime, p.desc, p.data = t, 'image/png', 'Обложка', d\n"
     "  return base64.b64encode(p.write()).decode('ascii')\n"
     "f['METADATA_BLOCK_PICTURE'] = [block(4, b'\\x89PNG back'), block(3, b'\\x89PNG front')]\nf.save()\n",
     {file});
  const std::string before = VorbisComments(file);
  TAudioFile engine;
  ASSERT_TRUE(LoadFileInto(engine, file));
  EXPECT_TRUE(engine.Tag.ExistsArt);
  TFLACPicture shown;
  ASSERT_TRUE(FLACPictureFromPayload(engine.Tag.Image, shown));
  EXPECT_EQ(shown.Data, "\x89PNG front");
  EXPECT_EQ(shown.Description, "Обложка");
  engine.Tag.Title = u"Другое";
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  ASSERT_TRUE(engine.SaveFile());
  std::string expected = before;
  expected.replace(expected.find("TITLE=Название"), std::string("TITLE=Название").size(), "TITLE=Другое");
  EXPECT_EQ(VorbisComments(file), expected);

  // A new picture replaces the front cover's comment, the back cover's stays; no picture
  // then removes it, and the back cover is the picture shown.
  const std::string png = dir.file("new.png");
  Must("ffmpeg -v error -y -f lavfi -i color=red:s=8x8 -frames:v 1 " + Quote(png));
  const std::string pictures =
      "import sys, base64, mutagen\nfrom mutagen.flac import Picture\n"
      "for v in mutagen.File(sys.argv[1]).get('METADATA_BLOCK_PICTURE', []):\n"
      "  p = Picture(base64.b64decode(v)); print(p.type, p.mime, p.desc, len(p.data))\n";
  engine.SetImageFile(png);
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfImage] = true;
  ASSERT_TRUE(engine.SaveFile());
  EXPECT_EQ(Py(pictures, {file}), "4 image/png Обложка 9\n3 image/png  " + std::to_string(ReadAll(png).size()) + "\n");
  ASSERT_TRUE(LoadFileInto(engine, file));
  ASSERT_TRUE(FLACPictureFromPayload(engine.Tag.Image, shown));
  EXPECT_TRUE(shown.Data == ReadAll(png));
  engine.Tag.Image.clear();
  engine.Fields[tfImage] = true;
  ASSERT_TRUE(engine.SaveFile());
  EXPECT_EQ(Py(pictures, {file}), "4 image/png Обложка 9\n");
  ASSERT_TRUE(LoadFileInto(engine, file));
  ASSERT_TRUE(FLACPictureFromPayload(engine.Tag.Image, shown));
  EXPECT_EQ(shown.Data, "\x89PNG back");

  // A picture comment that is no picture block shows no picture.
  Py("import sys, mutagen\nf = mutagen.File(sys.argv[1])\nf['METADATA_BLOCK_PICTURE'] = ['bm90IGEgcGljdHVyZQ==']\n"
     "f.save()\n",
     {file});
  ASSERT_TRUE(LoadFileInto(engine, file));
  EXPECT_FALSE(engine.Tag.ExistsArt);
}

// The description object's five texts are written only where they hold something: a save
// of the title gives a file without a Copyright or Rating the user never had.
TEST(FieldWriting, WmaSaveAddsNoEmptyAttributes) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = dir.file("bare.wma");
  Must("ffmpeg -v error -y -f lavfi -i sine=duration=2 -c:a wmav2 -b:a 64k -f asf " + Quote(file));
  Py("import sys, mutagen.asf as asf\nf = asf.ASF(sys.argv[1])\nf.tags.clear()\n"
     "f.tags['Title'] = 'Old'\nf.tags['Author'] = 'Someone'\nf.tags['WM/AlbumTitle'] = 'Album'\nf.save()\n",
     {file});
  const std::string md5 = AudioMD5(file);
  const std::string attributes =
      "import sys, mutagen.asf as asf\nf = asf.ASF(sys.argv[1])\n"
      "for k in sorted(f.tags.keys()): print(k, [str(v) for v in f.tags[k]])\n";
  TAudioFile engine;
  ASSERT_TRUE(LoadFileInto(engine, file));
  engine.Tag.Title = u"Новое";
  engine.SelectNoFields(engine.Fields);
  for (int f : {tfTitle, tfAlbum, tfArtist, tfComment, tfCopyright, tfTrack, tfYear, tfGenre}) engine.Fields[f] = true;
  ASSERT_TRUE(engine.SaveFile());
  EXPECT_EQ(Py(attributes, {file}), "Author ['Someone']\nTitle ['Новое']\nWM/AlbumTitle ['Album']\n");
  EXPECT_EQ(AudioMD5(file), md5);
  // A text emptied goes; the ones left stay.
  ASSERT_TRUE(LoadFileInto(engine, file));
  engine.Tag.Artist.clear();
  engine.Tag.Copyright = u"(c) Ω";
  ASSERT_TRUE(engine.SaveFile());
  EXPECT_EQ(Py(attributes, {file}), "Copyright ['(c) Ω']\nTitle ['Новое']\nWM/AlbumTitle ['Album']\n");
  EXPECT_EQ(AudioMD5(file), md5);
}

// No BPM is no value in every format: a "0" would show in every other program.
TEST(FieldWriting, NoBPMIsNoValue) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  for (const std::string kind : {"mp3v2", "wma", "ape", "flac"}) {
    SCOPED_TRACE(kind);
    const std::string file = CopyOf(kind, dir, "bpm_" + kind);
    TAudioFile engine;
    engine.SetTagMode(2);
    ASSERT_TRUE(LoadFileInto(engine, file));
    ASSERT_EQ(engine.Tag.BPM, 120);
    engine.Tag.BPM = 0;
    engine.SelectNoFields(engine.Fields);
    engine.Fields[tfBPM] = true;
    ASSERT_TRUE(engine.SaveFile());
    const auto fields = Dump(kind, file);
    EXPECT_EQ(fields.count("bpm"), 0u);
    EXPECT_EQ(fields.at("title"), "Название");
  }
}
