// The shared file access of the tag classes: Windows-style names, the guarded open
// and the safe rewrite.
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "tags/QUMA_ID3v1.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/TagFiles.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

std::string Audio(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 13 + 5));
  return s;
}

int EntriesIn(const fs::path& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.exists();
  return n;
}

}  // namespace

TEST(TagFiles, BackslashesAndOtherCaseReachTheFile) {
  TempDir dir;
  fs::create_directories(dir.path() / "Music" / "sub");
  std::string real = (dir.path() / "Music" / "sub" / "song.mp3").string();
  WriteAll(real, Audio(500));
  // Written the Windows way: '\' separators, another case for two folders.
  std::string windows = dir.path().string() + "\\MUSIC\\Sub\\song.mp3";

  EXPECT_TRUE(tags::TagFile::OpenForRead(windows).IsOpen());
  TID3v1 v1;
  v1.SetTitle("Windows path");
  ASSERT_TRUE(v1.SaveTag(windows));
  EXPECT_TRUE(HasID3v1Tag(windows));
  TDID3v2 v2;
  v2.Title = "Title";
  ASSERT_TRUE(v2.SaveTag(windows));  // a rewrite through a temporary copy
  ASSERT_TRUE(v2.LoadTag(windows));
  EXPECT_EQ(v2.Title, "Title");
  ASSERT_TRUE(v1.LoadTag(windows));
  EXPECT_EQ(v1.Title, "Windows path");
  // The same file was changed each time; no second file appeared anywhere.
  EXPECT_EQ(EntriesIn(dir.path()), 1);
  EXPECT_EQ(EntriesIn(dir.path() / "Music"), 1);
  EXPECT_EQ(EntriesIn(dir.path() / "Music" / "sub"), 1);
  EXPECT_EQ(ReadAll(real).substr(static_cast<std::size_t>(ID3v2TagSize(real)), 500), Audio(500));
}

TEST(TagFiles, GuardedOpenRefusesWhatIsNoRegularFile) {
  TempDir dir;
  EXPECT_FALSE(tags::TagFile::OpenForRead(dir.path().string()).IsOpen());
  EXPECT_FALSE(tags::TagFile::OpenForRead(dir.file("missing")).IsOpen());
  EXPECT_FALSE(tags::TagFile::OpenForRead("").IsOpen());
  std::string fifo = dir.file("pipe.mp3");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(tags::TagFile::OpenForRead(fifo).IsOpen());  // and does not block
}

TEST(TagFiles, ReplaceRangeKeepsTheRestAndThePermissions) {
  TempDir dir;
  std::string file = dir.file("a.mpc");
  WriteAll(file, "0123456789");
  chmod(file.c_str(), 0604);
  ASSERT_TRUE(tags::ReplaceFileRange(file, 3, 4, "abcdef", 10));
  EXPECT_EQ(ReadAll(file), "012abcdef789");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  ASSERT_TRUE(tags::ReplaceFileRange(file, 12, 0, "END"));
  EXPECT_EQ(ReadAll(file), "012abcdef789END");

  // A link keeps pointing at the rewritten file.
  std::string link = dir.file("link.mpc");
  fs::create_symlink(file, link);
  ASSERT_TRUE(tags::ReplaceFileRange(link, 0, 3, ""));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(file), "abcdef789END");
  EXPECT_EQ(EntriesIn(dir.path()), 2);
}

TEST(TagFiles, FailedReplaceLeavesTheOriginal) {
  TempDir dir;
  std::string file = dir.file("a.ape");
  WriteAll(file, "original bytes");
  // Each refusal leaves its cause. Another size than the caller measured, a range outside
  // the file, a read-only file, a missing one.
  auto cause = [](bool done) { return done ? DWORD(ERROR_SUCCESS) : GetLastError(); };
  EXPECT_EQ(cause(tags::ReplaceFileRange(file, 0, 1, "x", 3)), ERROR_FILE_INVALID);
  EXPECT_EQ(cause(tags::ReplaceFileRange(file, 10, 10, "x")), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(cause(tags::ReplaceFileRange(file, -1, 1, "x")), ERROR_INVALID_PARAMETER);
  chmod(file.c_str(), 0444);
  EXPECT_EQ(cause(tags::ReplaceFileRange(file, 0, 1, "x")), ERROR_ACCESS_DENIED);
  chmod(file.c_str(), 0644);
  EXPECT_EQ(cause(tags::ReplaceFileRange(dir.file("gone.ape"), 0, 1, "x")), ERROR_FILE_NOT_FOUND);
  // Held open for writing elsewhere in the program: the rename is refused.
  {
    tags::TagFile holder = tags::TagFile::OpenForUpdate(file);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_EQ(cause(tags::ReplaceFileRange(file, 0, 1, "x")), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(ReadAll(file), "original bytes");
  EXPECT_EQ(EntriesIn(dir.path()), 1);
}

// The reads of one load share one open of the file: what they see is one file, even if
// another program puts a new one in its place meanwhile. A write of it ends the
// sharing, so every read after the write, in the same scope, sees what was written.
TEST(TagFiles, SharedReadsSeeOneFileAndEveryWrite) {
  TempDir dir;
  const std::string file = dir.file("song.mp3");
  WriteAll(file, Audio(3000));
  TDID3v2 v2;
  v2.Title = "First";
  ASSERT_TRUE(v2.SaveTag(file));
  {
    tags::TagReadScope reads(file);
    TDID3v2 seen;
    ASSERT_TRUE(seen.LoadTag(file));
    EXPECT_EQ(seen.Title, "First");
    // Another file renamed over this one: the scope still reads the file it opened.
    const std::string other = dir.file("other.mp3");
    WriteAll(other, Audio(3000));
    TDID3v2 replacement;
    replacement.Title = "Replacement";
    ASSERT_TRUE(replacement.SaveTag(other));
    fs::rename(other, file);
    ASSERT_TRUE(seen.LoadTag(file));
    EXPECT_EQ(seen.Title, "First");
    EXPECT_EQ(ID3v2TagSize(file), seen.TagSize);
    // A write decided on the file read is refused for the one now there; the next one
    // reads the new file afresh.
    v2.Title = "Second";
    EXPECT_FALSE(v2.SaveTag(file));
    ASSERT_TRUE(seen.LoadTag(file));
    EXPECT_EQ(seen.Title, "Replacement");

    // Writes in the scope: in place, through a temporary copy, and an ID3v1 tag added
    // at the end; each one is read back in the same scope.
    tags::TagReadScope again(file);
    ASSERT_TRUE(v2.SaveTag(file));
    ASSERT_TRUE(seen.LoadTag(file));
    EXPECT_EQ(seen.Title, "Second");
    v2.Title = std::string(30000, 'L');  // more than the old tag holds
    ASSERT_TRUE(v2.SaveTag(file));
    ASSERT_TRUE(seen.LoadTag(file));
    EXPECT_EQ(seen.Title, v2.Title);
    TID3v1 v1;
    v1.SetTitle("Trailing");
    ASSERT_TRUE(v1.SaveTag(file));
    EXPECT_TRUE(HasID3v1Tag(file));
    TID3v1 seenV1;
    ASSERT_TRUE(seenV1.LoadTag(file));
    EXPECT_EQ(seenV1.Title, "Trailing");
  }
  const std::string bytes = ReadAll(file);
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(ID3v2TagSize(file)), 3000), Audio(3000));
  EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
  EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(TagFiles, RewriteCopiesAreKnownByTheirNames) {
  const struct {
    const char* Name;
    bool Copy;
  } cases[] = {
      {".song.flac.tagvane-Ab12Cd", true},  // the companion's six letters
      {".song.mp3.tagvane-0123abcd", true},  // the rewrite's eight hex digits
      {".a.tagvane-XyZ0123", true},
      {".song.flac.tagvane-Ab12C", false},  // too short
      {".song.flac.tagvane-0123456789", false},  // too long
      {".song.flac.tagvane-Ab12C!", false},
      {"song.flac.tagvane-Ab12Cd", false},  // not hidden
      {"..tagvane-Ab12Cd", false},  // no file name in it
      {".song.flac", false},
      {".song.flac.tagvane-Ab12Cd.flac", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tags::IsRewriteCopyName(c.Name), c.Copy) << c.Name;
}

// Only the program's own copies that were last written before this process started go:
// a newer one may be a save under way in another run of the program.
TEST(TagFiles, LeftoverCopiesOlderThanTheProcessAreRemoved) {
  TempDir dir;
  auto make = [&](const std::string& name, bool old) {
    const std::string path = dir.file(name);
    WriteAll(path, "copy");
    if (old) {
      timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    return name;
  };
  const std::string stale = make(".song.flac.tagvane-Ab12Cd", true);
  const std::string staleToo = make(".other.mp3.tagvane-0123abcd", true);
  const std::string underWay = make(".song.ogg.tagvane-Zz9Yy8", false);
  const std::string audio = make("song.flac", true);
  const std::string lookAlike = make(".song.flac.tagvane-Ab12C!", true);
  // A link of that name and a folder of that name are not files of ours.
  fs::create_directory(dir.path() / ".dir.flac.tagvane-Qq1Qq1");
  fs::create_symlink(dir.file(audio), dir.path() / ".link.flac.tagvane-Ll1Ll1");
  const std::vector<std::string> listed = {
      stale, staleToo, underWay, audio, lookAlike, ".dir.flac.tagvane-Qq1Qq1", ".link.flac.tagvane-Ll1Ll1"};
  EXPECT_EQ(tags::RemoveLeftoverCopies(dir.path().string(), listed), 2);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(
      left,
      (std::set<std::string>{underWay, audio, lookAlike, ".dir.flac.tagvane-Qq1Qq1", ".link.flac.tagvane-Ll1Ll1"}));
  EXPECT_EQ(ReadAll(dir.file(audio)), "copy");
}
