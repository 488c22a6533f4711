// The Ogg Vorbis calls of the companion library against files made and read by
// oggenc, ffmpeg, vorbiscomment, ogginfo and mutagen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/companion/InterfaceOGG.h"
#include "tests/platform/companion/CompanionFixtures.h"

using namespace fixtures;
using testsupport::TempDir;

namespace {

// What the read calls hand out, copied before the records go away.
struct Read {
  bool Opened = false;
  TOGGHeaderInfo Header;
  std::string Vendor;
  std::vector<std::string> Entries;
};

// Runs one complete read: begin, copy both records, end. The records are fetched even when opening
// failed, so the library must hand out valid, empty ones in that case too.
Read ReadFile(const std::string& file) {
  Read r;
  r.Opened = OGG_BeginReadTags(file.c_str());
  r.Header = *OGG_GetHeaderInfo();
  const TOGGTagsInfo* tags = OGG_GetTagsInfo();
  r.Vendor = tags->Vendor;
  const char* p = tags->Tags;
  for (int i = 0; i < tags->Count; ++i) {
    // Entries lie end to end, each with its own terminator, and Count ends the walk. After
    // "TITLE=t" the pointer moves 7 + 1 = 8 bytes to the next entry.
    r.Entries.emplace_back(p);
    p += r.Entries.back().size() + 1;
  }
  OGG_EndReadTags();
  return r;
}

// Brings mutagen's name and value pairs into the "NAME=value" form the library hands out.
std::vector<std::string> Entries(const std::vector<Comment>& comments) {
  std::vector<std::string> out;
  for (const Comment& c : comments) out.push_back(c.Name + "=" + c.Value);
  return out;
}

// Runs one complete write: begin a set, add the entries in the given order, then end it on the
// file. A null value adds an entry that consists of the name alone.
bool Write(const std::string& file, const std::vector<std::pair<std::string, const char*>>& tags) {
  OGG_BeginWriteTags();
  for (const auto& [name, value] : tags) OGG_AddTag(name.c_str(), value);
  return OGG_EndWriteTags(file.c_str());
}

}  // namespace

TEST(CompanionOgg, ReadsFilesOfBothEncodersAsMutagenDoes) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  // The last picture makes the file too large to be read whole: it is read in blocks.
  for (const auto& [encoder, picture] :
       {std::pair{"oggenc", "120000"}, std::pair{"ffmpeg", "120000"}, std::pair{"oggenc", "700000"}}) {
    SCOPED_TRACE(encoder + std::string(" ") + picture);
    // The name holds spaces and Cyrillic letters, so the path handling is tested along with the
    // tags.
    const std::string file = CopyOf(encoder, dir, encoder + std::string(" файл ") + picture + ".ogg");
    // Several values per name, two scripts, and a picture that spans several pages.
    Must(OggTool() + " tag " + Quote(file) + " ARTIST=Кино ARTIST=坂本龍一 title=Звезда --picture " + picture +
         " GENRE=Rock GENRE=ロック");
    const OggDump expected = DumpOgg(file);
    // Two artists, one title, the picture and two genres; stops here if the tagging tool left
    // anything out.
    ASSERT_EQ(expected.Comments.size(), 6u);

    Read r = ReadFile(file);
    EXPECT_TRUE(r.Opened);
    EXPECT_EQ(r.Header.Status, 1);
    EXPECT_EQ(r.Header.Channels, 2);
    EXPECT_EQ(r.Header.SampleRate, 44100);
    EXPECT_EQ(r.Header.Duration, 1);
    EXPECT_GT(r.Header.BitRate, 32000);
    EXPECT_EQ(r.Header.FileSize, static_cast<std::int32_t>(std::filesystem::file_size(file)));
    // picture is a plain char pointer, so it is made a string to compare the text and not the
    // address. The size check proves that this case really yields a large file.
    if (std::string(picture) == "700000") {
      EXPECT_GT(std::filesystem::file_size(file), 900000u);
    }
    EXPECT_EQ(r.Vendor, expected.Vendor);
    // Compares order as well as content, so repeated names must come out in file order.
    EXPECT_EQ(r.Entries, Entries(expected.Comments));
  }
}

TEST(CompanionOgg, WriteReplacesCommentsAndKeepsVendorAndAudio) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_TOOL("vorbiscomment");
  REQUIRE_TOOL("ogginfo");
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("oggenc", dir, "a.ogg");
  // Gives the file a large old comment packet, so the write has to replace more than a short one.
  Must(OggTool() + " tag " + Quote(file) + " --picture 90000 ARTIST=old");
  const std::string vendor = DumpOgg(file).Vendor;
  // Taken after the tagging and before the library's own write, so a later difference can only
  // come from the library.
  const std::string audio = AudioChecksum(file);

  // A big value makes the new comment packet span pages where the old one did too.
  const std::string big(150000, 'x');
  // Covers a repeated name, whose values must both survive in order, and an empty value, which
  // must come back as "EMPTY=" and not vanish.
  ASSERT_TRUE(
      Write(file, {{"TITLE", "Песня"}, {"ARTIST", "一"}, {"ARTIST", "二"}, {"BIG", big.c_str()}, {"EMPTY", ""}}));

  const OggDump after = DumpOgg(file);
  EXPECT_EQ(after.Vendor, vendor);
  const std::vector<Comment> expected = {
      {"TITLE", "Песня"}, {"ARTIST", "一"}, {"ARTIST", "二"}, {"BIG", big}, {"EMPTY", ""}};
  EXPECT_EQ(after.Comments, expected);
  EXPECT_EQ(Must("vorbiscomment -l " + Quote(file)), "TITLE=Песня\nARTIST=一\nARTIST=二\nBIG=" + big + "\nEMPTY=\n");
  EXPECT_EQ(OggInfoProblems(file), "");
  EXPECT_EQ(AudioChecksum(file), audio);
  // The file is alone in its folder, so no working copy was left behind.
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"a.ogg"});

  // And back down to nothing.
  ASSERT_TRUE(Write(file, {}));
  // An empty set is a valid write: it removes the comments, while vendor and audio stay.
  EXPECT_TRUE(DumpOgg(file).Comments.empty());
  EXPECT_EQ(ReadFile(file).Vendor, vendor);
  EXPECT_EQ(AudioChecksum(file), audio);
}

TEST(CompanionOgg, EntryWithoutSeparatorIsHandedOutAndWrittenAsItIs) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_TOOL("vorbiscomment");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("oggenc", dir, "raw.ogg");
  Must(OggTool() + " tag " + Quote(file) + " TITLE=t RAWMARK=abc");
  // Turns the second comment into an entry with no "=" in it; as the read below shows, it then
  // reads "RAWMARK_abc".
  Must(OggTool() + " rawentry " + Quote(file) + " RAWMARK");

  Read r = ReadFile(file);
  EXPECT_EQ(r.Entries, (std::vector<std::string>{"TITLE=t", "RAWMARK_abc"}));

  // The null value matters: an empty string would write "RAWMARK_abc=" with a separator.
  ASSERT_TRUE(Write(file, {{"TITLE", "u"}, {"RAWMARK_abc", nullptr}}));
  EXPECT_EQ(Must("vorbiscomment -l " + Quote(file)), "TITLE=u\nRAWMARK_abc\n");
}

TEST(CompanionOgg, RecordsDescribeNoFileOutsideARead) {
  TempDir dir;
  const std::string junk = dir.file("junk.ogg");
  testsupport::WriteAll(junk, std::string(5000, 'O'));
  // Three ways to fail: no such file, a file that is not Ogg, and a folder.
  for (const std::string& name : {dir.file("missing.ogg"), junk, dir.path().string()}) {
    SCOPED_TRACE(name);
    Read r = ReadFile(name);
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.Header.Status, 0);
    EXPECT_TRUE(r.Entries.empty());
    EXPECT_EQ(r.Vendor, "");
  }
  EXPECT_FALSE(OGG_BeginReadTags(nullptr));
  // Ending without a successful begin is allowed, and the records can still be asked for
  // afterwards.
  OGG_EndReadTags();
  EXPECT_EQ(OGG_GetHeaderInfo()->Status, 0);
  EXPECT_EQ(OGG_GetTagsInfo()->Count, 0);
}

TEST(CompanionOgg, FailedWritesLeaveTheFileAsItWas) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("oggenc", dir, "a.ogg");
  const std::string junk = dir.file("junk.ogg");
  testsupport::WriteAll(junk, std::string(5000, 'O'));
  // Cut inside the audio: the headers are whole, the comment packet is rewritable.
  const std::string original = testsupport::ReadAll(file);
  const std::string cut = dir.file("cut.ogg");
  testsupport::WriteAll(cut, original.substr(0, 3000));

  EXPECT_FALSE(Write(junk, {{"TITLE", "x"}}));
  EXPECT_EQ(testsupport::ReadAll(junk), std::string(5000, 'O'));
  EXPECT_FALSE(Write(dir.file("missing.ogg"), {{"TITLE", "x"}}));
  EXPECT_FALSE(OGG_EndWriteTags(nullptr));

  ::chmod(file.c_str(), 0444);
  // Replacing a file by renaming a copy over it needs write permission on the folder only, so the
  // refusal shows that the file's own read-only mode counts.
  EXPECT_FALSE(Write(file, {{"TITLE", "x"}}));
  EXPECT_EQ(testsupport::ReadAll(file), original);
  ::chmod(file.c_str(), 0644);

  const std::string cutBefore = testsupport::ReadAll(cut);
  // Either outcome is accepted for a cut file; the rule is only that a refused write changes no
  // byte.
  if (!Write(cut, {{"TITLE", "x"}})) {
    EXPECT_EQ(testsupport::ReadAll(cut), cutBefore);
  }
  // Covers all the attempts above at once: none of them left a copy or created the missing file.
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"a.ogg", "cut.ogg", "junk.ogg"}));

  // The set is used up by a write, failed or not.
  ASSERT_TRUE(OGG_EndWriteTags(file.c_str()));
  // The write before this one ended a set with TITLE=x. Ending again without a begin writes an
  // empty set, so a leftover entry would show up here.
  EXPECT_TRUE(DumpOgg(file).Comments.empty());
}

TEST(CompanionOgg, WriteKeepsPermissionsAndFollowsLinks) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = CopyOf("oggenc", dir, "a.ogg");
  ::chmod(file.c_str(), 0640);
  const std::string link = dir.file("link.ogg");
  std::filesystem::create_symlink(file, link);
  // The program's own paths may use '\' and another case.
  const std::string windowsLike = dir.path().string() + "\\LINK.OGG";
  ASSERT_TRUE(Write(windowsLike, {{"TITLE", "via link"}}));
  // The edited copy must replace the link's target; renamed over the link, it would leave a plain
  // file here and a.ogg unchanged.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(DumpOgg(file).Comments, (std::vector<Comment>{{"TITLE", "via link"}}));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits. 0640 differs from the 0644 a new file gets under the common
  // umask of 022, so the mode must have been carried over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}
