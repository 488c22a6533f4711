// TOGGFile against Ogg Vorbis files made by oggenc and ffmpeg and tagged by mutagen
// and vorbiscomment; saves checked with mutagen, vorbiscomment and ogginfo.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tags/QUMA_OGG.h"
#include "tests/platform/companion/CompanionFixtures.h"

using namespace fixtures;
using testsupport::TempDir;

namespace {

// Flattens OtherComments into name and value pairs in list order, so a comparison checks the order
// as well as the content. An item with NoSeparator set has its whole text in Name; its value
// becomes "<raw>", which tells it from an entry that has '=' and an empty value.
std::vector<Comment> Others(const TOGGFile& f) {
  std::vector<Comment> out;
  for (int i = 0; i < f.OtherComments.Count(); ++i) {
    const TFrameItemOGG& item = f.OtherComments[i];
    out.push_back({item.Name, item.NoSeparator ? std::string("<raw>") : item.Value});
  }
  return out;
}

// A tag with two values for two names, an unknown name, lyrics with spaces around, a
// picture spanning several pages and an entry stored without '='.
std::string MakeRichFile(const TempDir& dir, const std::string& encoder) {
  const std::string file = CopyOf(encoder, dir, encoder + ".ogg");
  // The order of the arguments matters: counted from 0, the picture is entry 10 and RAWMARK entry
  // 11, and the tests pick the picture out by that index.
  Must(OggTool() + " tag " + Quote(file) +
       " title=Звезда ARTIST=坂本龍一 ARTIST=Кино GENRE=Rock GENRE=ロック TRACKNUMBER=3/12 DATE=1988"
       " 'LYRICS=  строка  ' MOOD=calm BPM=120 --picture 100000 RAWMARK=x");
  // Has to follow the tag command, because it turns the RAWMARK=x entry written there into the
  // bare text RAWMARK_x.
  Must(OggTool() + " rawentry " + Quote(file) + " RAWMARK");
  return file;
}

}  // namespace

TEST(OGGFile, ReadsTagsAndFiguresOfIndependentFiles) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  for (const std::string encoder : {"oggenc", "ffmpeg"}) {
    SCOPED_TRACE(encoder);
    const std::string file = MakeRichFile(dir, encoder);
    const OggDump expected = DumpOgg(file);
    const std::string picture = expected.Comments[10].Value;
    // Guards the fixed index: if the entries ever shift, the test stops here instead of comparing
    // some other value as the picture.
    ASSERT_EQ(expected.Comments[10].Name, "METADATA_BLOCK_PICTURE");

    TOGGFile f;
    ASSERT_TRUE(f.LoadTag(file));
    EXPECT_TRUE(f.Valid);
    EXPECT_TRUE(f.HasTags);
    EXPECT_EQ(f.Title, u"Звезда");
    // With a repeated name the first value fills the member; the later one, Кино here, goes to
    // OtherComments.
    EXPECT_EQ(f.Artist, u"坂本龍一");
    EXPECT_EQ(f.Genre, u"Rock");
    EXPECT_EQ(f.Track, "3/12");
    EXPECT_EQ(f.Date, "1988");
    EXPECT_EQ(f.BPM, "120");
    // The file holds two spaces on each side of the word; the member gets it trimmed.
    EXPECT_EQ(f.Lyrics, u"строка");
    EXPECT_TRUE(f.LyricsExist);
    // What no member took, in file order: second values, unknown names, the picture and the entry
    // without '='.
    EXPECT_EQ(Others(f),
              (std::vector<Comment>{{"ARTIST", "Кино"},
                                    {"GENRE", "ロック"},
                                    {"MOOD", "calm"},
                                    {"METADATA_BLOCK_PICTURE", picture},
                                    {"RAWMARK_x", "<raw>"}}));
    EXPECT_EQ(f.Vendor, expected.Vendor);
    EXPECT_EQ(f.SampleRate, 44100);
    EXPECT_EQ(f.ChannelMode, "Stereo");
    EXPECT_EQ(f.Duration, 1);
    // A range, since the same check runs on the output of two encoders.
    EXPECT_GT(f.BitRate, 32);
    EXPECT_LT(f.BitRate, 200);
    // FileSize is in units of 1024 bytes, rounded to the nearest: 4700 bytes is 4.59 and gives 5.
    EXPECT_EQ(f.FileSize, std::lround(std::filesystem::file_size(file) / 1024.0));
  }
}

TEST(OGGFile, ReadsWhatVorbiscommentWrote) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_TOOL("vorbiscomment");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("oggenc", dir, "vc.ogg");
  // Names match without regard to case: "Album" fills the member, so "album" finds it taken and
  // becomes an other comment.
  Must("vorbiscomment -w -t 'Album=Один' -t 'album=Два' -t 'COMMENT=こんにちは' -t 'Link=http://x' " + Quote(file));
  TOGGFile f;
  ASSERT_TRUE(f.LoadTag(file));
  EXPECT_EQ(f.Album, u"Один");
  EXPECT_EQ(f.Comment, u"こんにちは");
  EXPECT_EQ(f.Link, u"http://x");
  // The second is kept under its own spelling.
  EXPECT_EQ(Others(f), (std::vector<Comment>{{"album", "Два"}}));
}

TEST(OGGFile, SaveKeepsEveryValueTheVendorAndTheAudio) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("vorbiscomment");
  REQUIRE_TOOL("ogginfo");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = MakeRichFile(dir, "oggenc");
  const OggDump before = DumpOgg(file);
  const std::string picture = before.Comments[10].Value;
  // Taken before the save, so that rewriting the comments can be shown to leave the audio as it
  // was.
  const std::string audio = AudioChecksum(file);

  TOGGFile f;
  ASSERT_TRUE(f.LoadTag(file));
  f.Artist = u"Аквариум";  // the first ARTIST is the one edited
  // The file had no COMMENT, so this tests where a new field is put: between DATE and BPM, not at
  // the end.
  f.Comment = u"日本語のコメント";
  // An emptied member is not written, so LYRICS must be gone from the saved file.
  f.Lyrics.clear();
  ASSERT_TRUE(f.SaveTag(file));

  const OggDump after = DumpOgg(file);
  EXPECT_EQ(after.Vendor, before.Vendor);
  // Fields held by members come first in a fixed order, then the other comments in the order they
  // were read. That is why the second ARTIST and GENRE now stand after BPM.
  const std::vector<Comment> expected = {{"title", "Звезда"},  // the name as the file spelled it
                                         {"ARTIST", "Аквариум"},
                                         {"GENRE", "Rock"},
                                         {"TRACKNUMBER", "3/12"},
                                         {"DATE", "1988"},
                                         {"COMMENT", "日本語のコメント"},
                                         {"BPM", "120"},
                                         {"ARTIST", "Кино"},
                                         {"GENRE", "ロック"},
                                         {"MOOD", "calm"},
                                         {"METADATA_BLOCK_PICTURE", picture},
                                         {"unknown11", "RAWMARK_x"}};  // mutagen's name for an entry without '='
  EXPECT_EQ(after.Comments, expected);
  const std::string listed = Must("vorbiscomment -l " + Quote(file));
  EXPECT_NE(listed.find("ARTIST=Аквариум\n"), std::string::npos);
  EXPECT_NE(listed.find("\nARTIST=Кино\n"), std::string::npos);
  // The line breaks on both sides pin the whole line, so a save that added '=' to the raw entry
  // would fail here.
  EXPECT_NE(listed.find("\nRAWMARK_x\n"), std::string::npos);
  // The entry without '=' is the only thing ogginfo remarks on, as before the save.
  const std::string problems = OggInfoProblems(file);
  EXPECT_NE(problems.find("does not contain '='"), std::string::npos) << problems;
  // The first line break is also the last character, which means exactly one line of remarks.
  EXPECT_EQ(problems.find('\n'), problems.size() - 1) << problems;
  EXPECT_EQ(AudioChecksum(file), audio);

  // Read back, the same values land in the same places.
  TOGGFile g;
  ASSERT_TRUE(g.LoadTag(file));
  EXPECT_EQ(g.Artist, u"Аквариум");
  EXPECT_EQ(g.Comment, u"日本語のコメント");
  EXPECT_FALSE(g.LyricsExist);
  EXPECT_EQ(Others(g), Others(f));
}

TEST(OGGFile, ClearedMembersLeaveOnlyTheOtherComments) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("oggenc", dir, "a.ogg");
  Must(OggTool() + " tag " + Quote(file) + " TITLE=t MOOD=calm LYRICS= ARTIST=a");
  TOGGFile f;
  ASSERT_TRUE(f.LoadTag(file));
  EXPECT_FALSE(f.LyricsExist);
  // Kept before Clear, so the later check compares with the vendor read from the file, whatever
  // Clear does to the member.
  const std::string vendor = f.Vendor;
  f.Clear();
  // An other comment with a name but no value is dropped by the save, which leaves MOOD alone.
  // Each item is filled in before the next Add, so no reference is used after the list has grown.
  TFrameItemOGG& empty = f.OtherComments.Add();
  empty.Name = "EMPTY";
  TFrameItemOGG& mood = f.OtherComments.Add();
  mood.Name = "MOOD";
  mood.Value = "calm";
  ASSERT_TRUE(f.SaveTag(file));
  EXPECT_EQ(DumpOgg(file).Comments, (std::vector<Comment>{{"MOOD", "calm"}}));

  ASSERT_TRUE(f.RemoveTag(file));
  // Removing the tag empties the comment list but keeps the vendor text.
  const OggDump removed = DumpOgg(file);
  EXPECT_TRUE(removed.Comments.empty());
  EXPECT_EQ(removed.Vendor, vendor);
  // Also covers the UTF-16 overload. Widening byte by byte gives the right path only while it is
  // plain ASCII. The load succeeds without any comments; only HasTags is false.
  ASSERT_TRUE(f.LoadTag(std::u16string(u"") + std::u16string(file.begin(), file.end())));
  EXPECT_FALSE(f.HasTags);
  EXPECT_EQ(f.OtherComments.Count(), 0);
}

TEST(OGGFile, FilesThatAreNotOggVorbisGiveFalse) {
  TempDir dir;
  const std::string junk = dir.file("junk.ogg");
  // Starts with the capture pattern of an Ogg page, so a check of the first four bytes alone would
  // accept it.
  testsupport::WriteAll(junk, "OggS but nothing else");
  for (const std::string& name : {junk, dir.file("missing.ogg")}) {
    TOGGFile f;
    // A failed load must also clear what the object held before.
    f.Title = u"stale";
    EXPECT_FALSE(f.LoadTag(name));
    EXPECT_FALSE(f.Valid);
    EXPECT_FALSE(f.HasTags);
    EXPECT_TRUE(f.Title.empty());
    EXPECT_FALSE(f.SaveTag(name));
    EXPECT_FALSE(f.RemoveTag(name));
  }
  // Neither the failed save nor the failed removal may touch the bytes of a file that was refused.
  EXPECT_EQ(testsupport::ReadAll(junk), "OggS but nothing else");
}
