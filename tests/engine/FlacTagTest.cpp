// FLAC files through TAudioFile: their tag is the VORBIS_COMMENT block and their pictures
// the PICTURE blocks, made and read back by ffmpeg, metaflac and mutagen; an ID3 tag a
// FLAC file carries is shown where the comments say nothing and never written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/QUMA.h"
#include "tags/QUMA_OGG.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

// A 3-second stereo FLAC file made by ffmpeg; its comments and pictures set by metaflac.
std::string MakeFlac(const TempDir& dir, const std::string& name, const std::string& metaflacArgs) {
  const std::string file = dir.file(name);
  Must("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 -ac 2 -c:a flac " + Quote(file));
  if (!metaflacArgs.empty()) Must("metaflac --remove-all-tags " + metaflacArgs + " " + Quote(file));
  return file;
}

std::string MakePicture(const TempDir& dir, const std::string& name, const std::string& color, int width) {
  const std::string file = dir.file(name);
  Must("ffmpeg -v error -y -f lavfi -i color=" + color + ":s=" + std::to_string(width) + "x8 -frames:v 1 " +
       Quote(file));
  return file;
}

// What mutagen reads: the first value of each comment, the front cover's data, the stream.
std::map<std::string, std::string> Mutagen(const std::string& file) {
  return KeyValues(Must(kPython + " -c " +
                        Quote("import sys, mutagen.flac as f\n"
                              "m = f.FLAC(sys.argv[1])\n"
                              "for k in ('TITLE', 'ARTIST', 'ALBUM', 'DATE', 'TRACKNUMBER', 'GENRE', 'COMMENT'):\n"
                              "    print(k + '=' + (m[k][0].encode().hex() if k in m else ''))\n"
                              "print('ARTISTS=' + '|'.join(m.get('ARTIST', [])).encode().hex())\n"
                              "fronts = [p for p in m.pictures if p.type == 3] or m.pictures\n"
                              "print('PICTURE=' + (fronts[0].data.hex() if fronts else ''))\n"
                              "print('TYPES=' + ','.join(str(p.type) for p in m.pictures))\n"
                              "print('BITRATE=%d' % m.info.bitrate)\n") +
                        " " + Quote(file)));
}

std::string Field(const std::map<std::string, std::string>& m, const std::string& key) { return Unhex(m.at(key)); }

// The picture data inside a record's picture payload.
std::string PictureData(const std::string& payload) {
  TFLACPicture picture;
  return FLACPictureFromPayload(payload, picture) ? picture.Data : "";
}

std::string AudioChecksums(const std::string& file) {
  return Must("metaflac --show-md5sum " + Quote(file)) + AudioMD5(file);
}

bool Load(TAudioFile& engine, const std::string& file) {
  engine.FileName = UTF8ToWide(file);
  return engine.LoadFile();
}

}  // namespace

TEST(FlacTag, CommentsAndFrontCoverAreTheTag) {
  TempDir dir;
  const std::string back = MakePicture(dir, "back.png", "blue", 4);
  const std::string front = MakePicture(dir, "front.png", "red", 6);
  const std::string file = MakeFlac(dir, "song.flac",
                                    "--set-tag='TITLE=Café au lait' --set-tag=ARTIST=Кино --set-tag=ARTIST=東京事変 "
                                    "--set-tag=ALBUM=アルバム --set-tag=DATE=2003 --set-tag=TRACKNUMBER=4/9 "
                                    "--set-tag=GENRE=Rock --set-tag='COMMENT=Комментарий 漢字' "
                                    "--import-picture-from='4||||" +
                                        back + "' --import-picture-from='3||Обложка||" + front + "'");
  const auto m = Mutagen(file);
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    TAudioFile engine;
    engine.SetTagMode(static_cast<std::uint8_t>(mode));
    ASSERT_TRUE(Load(engine, file));
    EXPECT_EQ(engine.FormatKind, 10);
    EXPECT_TRUE(engine.HasTag());
    const TTagFull& t = engine.Tag;
    EXPECT_EQ(WideToUTF8(t.Title), Field(m, "TITLE"));
    EXPECT_EQ(WideToUTF8(t.Artist), Field(m, "ARTIST"));
    EXPECT_EQ(WideToUTF8(t.Album), Field(m, "ALBUM"));
    EXPECT_EQ(WideToUTF8(t.Year), Field(m, "DATE"));
    EXPECT_EQ(t.Track.str(), Field(m, "TRACKNUMBER"));
    EXPECT_EQ(t.TrackNum, 4);
    EXPECT_EQ(t.Genre, Field(m, "GENRE"));
    EXPECT_EQ(WideToUTF8(t.Comment), Field(m, "COMMENT"));
    EXPECT_FALSE(t.ExistsV2);
    // The front cover, though it is the second picture.
    ASSERT_TRUE(t.ExistsArt);
    EXPECT_EQ(PictureData(t.Image), Field(m, "PICTURE"));
    EXPECT_EQ(PictureData(t.Image), ReadAll(front));

    const TMpegTotal& s = engine.Stream;
    const double duration = std::stod(FFprobe(file).at("duration"));
    EXPECT_NEAR(s.Time, duration, duration * 0.01 + 0.5);
    const double kbps = std::stoi(m.at("BITRATE")) / 1000.0;
    EXPECT_NEAR(s.Bitrate, kbps, kbps * 0.02);
    EXPECT_EQ(s.SampleRate, 44100);
    EXPECT_EQ(s.Channel, "Stereo");
  }
}

TEST(FlacTag, SavesWriteCommentsAndPicturesAndNothingElse) {
  TempDir dir;
  const std::string cover = MakePicture(dir, "cover.png", "green", 5);
  const std::string big = dir.file("big.bmp");
  Must("ffmpeg -v error -y -f lavfi -i color=white:s=128x128 -frames:v 1 " + Quote(big));
  const std::string plain = MakeFlac(dir, "plain.flac", "--set-tag=TITLE=Old --set-tag=ARTIST=A --set-tag=ARTIST=B");
  // The same stream behind an ID3v2 tag, as some programs leave FLAC files.
  const std::string tagged = dir.file("tagged.flac");
  std::filesystem::copy_file(plain, tagged);
  Must(kPython + " -c " +
       Quote("import sys\nfrom mutagen import id3\nt = id3.ID3()\n"
             "t.add(id3.TIT2(encoding=1, text='ID3 title'))\nt.add(id3.TPE1(encoding=1, text='ID3 artist'))\n"
             "t.add(id3.TALB(encoding=1, text='ID3 album'))\nt.add(id3.TYER(encoding=0, text='1999'))\n"
             "t.save(sys.argv[1], v2_version=3, v1=0)\n") +
       " " + Quote(tagged));
  const std::string id3 = ReadAll(tagged).substr(0, ReadAll(tagged).find("fLaC"));
  ASSERT_GT(id3.size(), 10u);

  for (const std::string& file : {plain, tagged}) {
    SCOPED_TRACE(file);
    const bool hasID3 = file == tagged;
    const std::string sums = AudioChecksums(file);
    const auto size = std::filesystem::file_size(file);
    TAudioFile engine;
    engine.SetTagMode(2);
    ASSERT_TRUE(Load(engine, file));
    EXPECT_EQ(engine.Tag.ExistsV2, hasID3);
    // The ID3 tag's values only where the comments have none.
    EXPECT_EQ(engine.Tag.Title, u"Old");
    EXPECT_EQ(engine.Tag.Artist, u"A");
    EXPECT_EQ(engine.Tag.Album, hasID3 ? u"ID3 album" : u"");
    EXPECT_EQ(engine.Tag.Year, hasID3 ? u"1999" : u"");

    // Title, artist and a picture, as the editors save them.
    engine.Tag.Title = u"Новое название 新しい";
    engine.Tag.Artist = u"Artiste é";
    engine.SetImageFile(cover);
    engine.SelectNoFields(engine.Fields);
    for (int f : {tfTitle, tfArtist, tfImage}) engine.Fields[f] = true;
    ASSERT_TRUE(engine.SaveFile());
    EXPECT_EQ(std::filesystem::file_size(file), size);  // the padding took the change
    EXPECT_EQ(AudioChecksums(file), sums);
    EXPECT_EQ(testsupport::Run("flac -t -s " + Quote(file) + " 2>/dev/null"), 0);
    const std::string bytes = ReadAll(file);
    EXPECT_TRUE(bytes.substr(0, hasID3 ? id3.size() : 0) == (hasID3 ? id3 : std::string()));
    EXPECT_EQ(bytes.substr(hasID3 ? id3.size() : 0, 4), "fLaC");
    EXPECT_NE(bytes.substr(bytes.size() - 128, 3), "TAG");
    const auto m = Mutagen(file);
    EXPECT_EQ(Field(m, "TITLE"), "Новое название 新しい");
    EXPECT_EQ(Field(m, "ARTIST"), "Artiste é");
    EXPECT_EQ(Field(m, "ARTISTS"), "Artiste é");  // the artist set is the only one
    EXPECT_EQ(Field(m, "PICTURE"), ReadAll(cover));
    EXPECT_EQ(m.at("TYPES"), "3");
    const std::string exported = Must("metaflac --export-tags-to=- " + Quote(file));
    EXPECT_NE(exported.find("TITLE=Новое название 新しい\n"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("ID3"), std::string::npos) << exported;  // no ID3 value was copied
    const std::string list = Must("metaflac --list --except-block-type=PICTURE " + Quote(file));
    EXPECT_NE(list.find("type: 4 (VORBIS_COMMENT)"), std::string::npos);
    EXPECT_NE(list.find("type: 1 (PADDING)"), std::string::npos);

    // Saved again unchanged, the file keeps every byte. (With every field selected, the
    // ID3 values shown first join the comments.)
    ASSERT_TRUE(Load(engine, file));
    EXPECT_EQ(engine.Tag.Title, u"Новое название 新しい");
    engine.SelectAllFields(engine.Fields);
    ASSERT_TRUE(engine.SaveFile());
    EXPECT_EQ(ReadAll(file) == bytes, !hasID3);
    EXPECT_EQ(Field(Mutagen(file), "ALBUM"), hasID3 ? "ID3 album" : "");
    const std::string settled = ReadAll(file);
    ASSERT_TRUE(Load(engine, file));
    ASSERT_TRUE(engine.SaveFile());
    EXPECT_TRUE(ReadAll(file) == settled);

    // A picture larger than the padding: the file is rebuilt around the same stream.
    ASSERT_TRUE(Load(engine, file));
    engine.SetImageFile(big);
    engine.SelectNoFields(engine.Fields);
    engine.Fields[tfImage] = true;
    ASSERT_TRUE(engine.SaveFile());
    EXPECT_GT(std::filesystem::file_size(file), size);
    EXPECT_EQ(AudioChecksums(file), sums);
    EXPECT_TRUE(ReadAll(file).substr(0, hasID3 ? id3.size() : 0) == (hasID3 ? id3 : std::string()));
    EXPECT_EQ(Field(Mutagen(file), "PICTURE"), ReadAll(big));
    EXPECT_EQ(Field(Mutagen(file), "TITLE"), "Новое название 新しい");

    // Removing the tag empties the comments and pictures, and nothing else.
    ASSERT_TRUE(Load(engine, file));
    ASSERT_TRUE(engine.RemoveTag());
    EXPECT_EQ(Field(Mutagen(file), "TITLE"), "");
    EXPECT_EQ(Mutagen(file).at("TYPES"), "");
    EXPECT_EQ(AudioChecksums(file), sums);
    EXPECT_TRUE(ReadAll(file).substr(0, hasID3 ? id3.size() : 0) == (hasID3 ? id3 : std::string()));
  }
}
