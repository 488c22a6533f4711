// The case-insensitive lookup keeps a folder's names between calls: it must still answer
// as a fresh read of the folder would after any change, whoever made it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "tests/support/TestSupport.h"

namespace foldernamestest {

using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

const std::string kPython = "/usr/bin/python3";

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a Python program in another process, with the folder as its argument, and waits.
void OtherProcess(const std::string& program, const std::string& folder) {
  ASSERT_EQ(testsupport::Run(kPython + " -c " + Quote(program) + " " + Quote(folder)), 0) << program;
}

// Whether this system gives change notification: without it every lookup reads the folder.
bool HaveInotify() {
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The answer, and the lookup the file layer makes of a whole path.
std::string Entry(const TempDir& dir, const std::string& name) {
  return core::FolderEntryIgnoringCase(dir.path().string(), name);
}

// A folder large enough to be kept between lookups.
void Pad(const TempDir& Dir) {
  for (int i = 0; i < 300; ++i) WriteAll(Dir.file("pad" + std::to_string(i) + ".dat"), "");
}

TEST(FolderNames, AnswersAsAFreshReadAfterEveryChange) {
  REQUIRE_TOOL(kPython);
  TempDir dir;
  const std::string folder = dir.path().string();
  Pad(dir);
  WriteAll(dir.file("Song.mp3"), "s");
  WriteAll(dir.file("b.MP3"), "1");
  WriteAll(dir.file("B.mp3"), "2");
  // Names that differ only in case: the least by bytes, every time.
  EXPECT_EQ(Entry(dir, "SONG.MP3"), "Song.mp3");
  EXPECT_EQ(Entry(dir, "b.mp3"), "B.mp3");
  EXPECT_EQ(Entry(dir, "none.mp3"), "");
  const std::uint64_t reads = core::FolderNameReads();

  // Each step changes the folder (here, through the file layer, or from another
  // process), then asks; the answers are what the folder holds now.
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* ask;
    const char* expected;
  } steps[] = {
      {"another process makes a file", [&] { OtherProcess("import sys; open(sys.argv[1] + '/NEW.mp3', 'w')", folder); },
       "new.MP3", "NEW.mp3"},
      {"another process removes one",
       [&] { OtherProcess("import os, sys; os.remove(sys.argv[1] + '/B.mp3')", folder); }, "b.mp3", "b.MP3"},
      {"another process renames one",
       [&] { OtherProcess("import os, sys; os.rename(sys.argv[1] + '/Song.mp3', sys.argv[1] + '/x')", folder); },
       "song.mp3", ""},
      {"a rename through the file layer",
       [&] { ASSERT_TRUE(MoveFileA(dir.file("x").c_str(), dir.file("Tune.MP3").c_str())); }, "TUNE.mp3", "Tune.MP3"},
      {"a folder made by another process",
       [&] { OtherProcess("import os, sys; os.mkdir(sys.argv[1] + '/Sub')", folder); }, "SUB", "Sub"},
      {"a file deleted through the file layer", [&] { ASSERT_TRUE(DeleteFileA(dir.file("NEW.mp3").c_str())); },
       "new.mp3", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(Entry(dir, step.ask), step.expected);
    // The whole path resolves through the same names.
    const std::string expected = *step.expected ? dir.file(step.expected) : dir.file(step.ask);
    EXPECT_EQ(core::ResolveFilePath(dir.file(step.ask)), expected);
  }
  // Kept current by the changes alone: the folder was not read again.
  if (HaveInotify()) {
    EXPECT_EQ(core::FolderNameReads(), reads);
  }
}

// A process that looks names up only in folders of a few names makes no inotify instance
// (whose teardown at its exit waits for the kernel, 10 to 25 ms now and then, which a
// script's statement pays in full); one that meets a large folder watches it.
TEST(FolderNames, OnlyALargeFolderIsWatched) {
  TempDir small, large;
  WriteAll(small.file("Song.mp3"), "s");
  WriteAll(small.file("b.MP3"), "b");
  Pad(large);
  WriteAll(large.file("Song.mp3"), "s");
  const auto names = [](const TempDir& Dir) {
    std::string out;
    EXPECT_EQ(testsupport::Run(std::string("'") + TAGVANE_PROCESS_FOLDERS + "' names '" + Dir.path().string() +
                                   "' SONG.MP3 b.mp3 none.mp3 song.mp3",
                               &out),
              0);
    return out;
  };
  EXPECT_EQ(names(small), "Song.mp3\nb.MP3\n\nSong.mp3\ninotify=0\n");
  if (HaveInotify()) {
    EXPECT_EQ(names(large), "Song.mp3\n\n\nSong.mp3\ninotify=1\n");
  }
}

// The names belong to the folder, not to its path: a folder renamed, and another put at
// its path, answer each for itself.
TEST(FolderNames, FolderRenamedAndReplaced) {
  REQUIRE_TOOL(kPython);
  TempDir dir;
  const std::string album = dir.file("Album");
  fs::create_directory(album);
  WriteAll(album + "/Old.mp3", "old");
  EXPECT_EQ(core::FolderEntryIgnoringCase(album, "old.mp3"), "Old.mp3");
  OtherProcess(
      "import os, sys; os.rename(sys.argv[1] + '/Album', sys.argv[1] + '/Moved'); os.mkdir(sys.argv[1] + '/Album');"
      "open(sys.argv[1] + '/Album/NEW.mp3', 'w')",
      dir.path().string());
  EXPECT_EQ(core::FolderEntryIgnoringCase(album, "old.mp3"), "");
  EXPECT_EQ(core::FolderEntryIgnoringCase(album, "new.mp3"), "NEW.mp3");
  EXPECT_EQ(core::FolderEntryIgnoringCase(dir.file("Moved"), "OLD.MP3"), "Old.mp3");
  EXPECT_EQ(core::ResolveFilePath(dir.file("moved/old.mp3")), dir.file("Moved/Old.mp3"));
  // A folder removed answers nothing, and says it was not there.
  OtherProcess("import shutil, sys; shutil.rmtree(sys.argv[1] + '/Moved')", dir.path().string());
  bool found = true;
  EXPECT_EQ(core::FolderEntryIgnoringCase(dir.file("Moved"), "old.mp3", &found), "");
  EXPECT_FALSE(found);
}

// More changes than the kernel queues between two lookups: the events are lost, and the
// folder is read again rather than trusted.
TEST(FolderNames, LostEventsMeanAFreshRead) {
  REQUIRE_TOOL(kPython);
  if (!HaveInotify()) GTEST_SKIP() << "no change notification here";
  TempDir dir;
  const std::string folder = dir.path().string();
  Pad(dir);
  WriteAll(dir.file("keep.mp3"), "k");
  EXPECT_EQ(Entry(dir, "KEEP.mp3"), "keep.mp3");
  std::string limit = "16384";
  if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    char text[32] = {};
    if (std::fgets(text, sizeof text, f)) limit = text;
    std::fclose(f);
  }
  // Each name made and removed is two events; then the one change that matters.
  OtherProcess(
      "import os, sys\n"
      "d = sys.argv[1]\n"
      "for i in range(" +
          std::to_string(std::stol(limit) / 2 + 100) +
          "):\n"
          "    p = '%s/t%d' % (d, i)\n"
          "    open(p, 'w').close()\n"
          "    os.remove(p)\n"
          "os.rename(d + '/keep.mp3', d + '/Other.mp3')\n"
          "open(d + '/KEEP.MP3', 'w').close()\n",
      folder);
  const std::uint64_t reads = core::FolderNameReads();
  EXPECT_EQ(Entry(dir, "keep.mp3"), "KEEP.MP3");
  EXPECT_EQ(Entry(dir, "other.MP3"), "Other.mp3");
  EXPECT_EQ(core::FolderNameReads(), reads + 1);
}

// A folder's names and kinds for a scan, in FindFirstFile's order, against Python's
// listing of the same folder (links followed, a link to nothing left out).
TEST(FolderNames, ListFolderAgainstPython) {
  REQUIRE_TOOL(kPython);
  TempDir dir;
  for (const char* d : {"Beta", "alpha"}) fs::create_directory(dir.file(d));
  for (const char* f : {"b.mp3", "B.MP3", "a.txt", "Zed.mp3", ".hidden"}) WriteAll(dir.file(f), "x");
  fs::create_directory_symlink("alpha", dir.file("to-folder"));
  fs::create_symlink("a.txt", dir.file("to-file"));
  fs::create_symlink("nowhere", dir.file("dangling"));
  std::vector<core::FolderEntry> entries;
  ASSERT_TRUE(core::ListFolder(dir.path().string(), entries));
  std::string ours;
  for (const core::FolderEntry& e : entries) ours += e.name + (e.folder ? "/" : "") + "\n";
  std::string theirs;
  ASSERT_EQ(testsupport::Run(kPython + " -c " +
                                 Quote("import os, sys\n"
                                       "d = sys.argv[1]\n"
                                       "names = [n for n in os.listdir(d) if os.path.exists(os.path.join(d, n))]\n"
                                       "for n in sorted(names, key=lambda n: (n.lower(), n)):\n"
                                       "    print(n + ('/' if os.path.isdir(os.path.join(d, n)) else ''))\n") +
                                 " " + Quote(dir.path().string()),
                             &theirs),
            0);
  EXPECT_EQ(ours, theirs);
  // The folder is found ignoring case like any path; a missing one is an error.
  ASSERT_TRUE(core::ListFolder(dir.file("BETA"), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(core::ListFolder(dir.file("missing"), entries));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace foldernamestest
