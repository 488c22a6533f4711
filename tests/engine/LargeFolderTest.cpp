// Renames by mask in one large folder, and with the folder changed under the batch by
// another process: letter case still decides nothing, and nothing is ever replaced.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "platform/core/Files.h"
#include "tests/engine/EngineFixtures.h"

namespace largefoldertest {

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

// A small MP3 the engine loads with its ID3v2 tag: the fixture's tag and a few frames.
const std::string& SmallMp3Bytes() {
  static const std::string bytes = [] {
    const std::string whole = ReadAll(Pristine("mp3v2"));
    const auto* h = reinterpret_cast<const unsigned char*>(whole.data());
    const std::size_t tag = 10 + ((h[6] & 0x7Fu) << 21 | (h[7] & 0x7Fu) << 14 | (h[8] & 0x7Fu) << 7 | (h[9] & 0x7Fu));
    return whole.substr(0, std::min(whole.size(), tag + 4096));
  }();
  return bytes;
}

std::uint64_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Counted(int n) { return "Track " + ZeroPad(n, 4); }

// Count files "src NNNN.mp3" in Folder, listed in the engine in counter order; their
// inodes by counter, so that where each one went can be told.
std::map<int, std::uint64_t> Sources(TAudioFile& engine, const fs::path& folder, int count) {
  std::map<int, std::uint64_t> inodes;
  for (int n = 1; n <= count; ++n) {
    const std::string file = (folder / ("src " + ZeroPad(n, 4) + ".mp3")).string();
    WriteAll(file, SmallMp3Bytes());
    inodes[n] = InodeOf(file);
    engine.Files.Add(W(file));
  }
  engine.SetTagMode(2);
  engine.Mask = u"Track <counter>";
  engine.Counter = 1;
  engine.CounterDigits = 4;
  return inodes;
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

bool HaveInotify() {
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// 3,000 files renamed in their own folder, where some targets differ only in case from
// files already there (and from their first copy names): each such target is a
// collision and gets the first free "_copy_NNN" name; the others keep the plain name.
TEST(LargeFolder, RenameByMaskOfThousandsWithCaseCollisions) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  constexpr int kCount = 3000;
  const auto inodes = Sources(engine, dir.path(), kCount);
  std::map<std::string, std::string> blockers;  // name → content
  for (int n = 50; n <= kCount; n += 100) blockers["TRACK " + ZeroPad(n, 4) + ".MP3"] = "blocker " + std::to_string(n);
  for (int n = 250; n <= kCount; n += 500)
    blockers["track " + ZeroPad(n, 4) + "_COPY_000.mp3"] = "copy " + std::to_string(n);
  for (const auto& [name, content] : blockers) WriteAll(dir.file(name), content);

  const std::uint64_t reads = core::FolderNameReads();
  engine.RenameByMask();
  EXPECT_TRUE(engine.Failures.empty()) << engine.Failures.size() << " failed, first: "
                                       << (engine.Failures.empty() ? "" : WideToUTF8(engine.Failures[0].FileName));
  std::set<std::string> expected;
  for (const auto& [name, content] : blockers) expected.insert(name);
  int misplaced = 0;
  for (int n = 1; n <= kCount; ++n) {
    const std::string name = Counted(n) + (n % 500 == 250 ? "_copy_001" : n % 100 == 50 ? "_copy_000" : "") + ".mp3";
    expected.insert(name);
    if (InodeOf(dir.file(name)) != inodes.at(n) && ++misplaced <= 3) ADD_FAILURE() << "not the source's file: " << name;
  }
  EXPECT_EQ(misplaced, 0);
  EXPECT_EQ(Listing(dir.path()), expected);
  for (const auto& [name, content] : blockers) EXPECT_EQ(ReadAll(dir.file(name)), content) << name;
  // The folder's names were read once for the batch, not once per file.
  if (HaveInotify()) {
    EXPECT_LT(core::FolderNameReads() - reads, 5u);
  }

  // A second batch, whose targets differ only in case from names the first one made:
  // "Track 0001" becomes "TRACK 0002", which "Track 0002" (not yet renamed) holds.
  engine.Files.Clear();
  for (int n = 1; n <= 40; ++n) engine.Files.Add(W(dir.file(Counted(n) + ".mp3")));
  engine.Mask = u"TRACK <counter>";
  engine.Counter = 2;
  engine.RenameByMask();
  EXPECT_TRUE(engine.Failures.empty());
  for (int n = 1; n <= 40; ++n) {
    const std::string name = "TRACK " + ZeroPad(n + 1, 4) + "_copy_000.mp3";
    EXPECT_EQ(InodeOf(dir.file(name)), inodes.at(n)) << name;
    EXPECT_FALSE(fs::exists(dir.file(Counted(n) + ".mp3")));
  }
  EXPECT_EQ(InodeOf(dir.file(Counted(41) + ".mp3")), inodes.at(41));
}

// Another program changes the folder between two renames of the batch. Table: the file
// whose turn it is when the other process runs, what it does, and then the names the
// folder must hold with what each holds ("" for a renamed source, checked by inode).
TEST(LargeFolder, ChangesByAnotherProcessBetweenRenames) {
  REQUIRE_ENGINE_TOOLS();
  struct Case {
    const char* what;
    int turn;
    const char* program;  // Python, the folder as argument
    std::map<std::string, std::string> names;
  } cases[] = {
      {"a name differing only in case appears",
       5,
       "import sys; open(sys.argv[1] + '/TRACK 0005.MP3', 'w').write('other')",
       {{"TRACK 0005.MP3", "other"}, {"Track 0005_copy_000.mp3", ""}, {"Track 0006.mp3", ""}}},
      {"the very name appears",
       7,
       "import sys; open(sys.argv[1] + '/Track 0007.mp3', 'w').write('other')",
       {{"Track 0007.mp3", "other"}, {"Track 0007_copy_000.mp3", ""}, {"Track 0008.mp3", ""}}},
      {"a taken name is freed",
       4,
       "import os, sys; os.rename(sys.argv[1] + '/TRACK 0004.mp3', sys.argv[1] + '/elsewhere')",
       {{"elsewhere", "taken"}, {"Track 0004.mp3", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TAudioFile engine;
    const auto inodes = Sources(engine, dir.path(), 10);
    WriteAll(dir.file("TRACK 0004.mp3"), "taken");
    const std::string other = c.program;
    engine.OnFile = [&](const std::u16string& file) {
      if (file == W(dir.file("src " + ZeroPad(c.turn, 4) + ".mp3"))) {
        ASSERT_EQ(testsupport::Run(kPython + " -c " + Quote(other) + " " + Quote(dir.path().string())), 0);
      }
    };
    engine.RenameByMask();
    EXPECT_TRUE(engine.Failures.empty());
    const auto listing = Listing(dir.path());
    for (const auto& [name, content] : c.names) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(listing.count(name));
      if (content.empty()) EXPECT_EQ(InodeOf(dir.file(name)), inodes.at(std::stoi(name.substr(6, 4))));
      else EXPECT_EQ(ReadAll(dir.file(name)), content);
    }
    // Every source was renamed, and nothing else became one of them.
    std::set<std::uint64_t> sources, renamed;
    for (const auto& [n, inode] : inodes) sources.insert(inode);
    for (const std::string& name : listing)
      if (sources.count(InodeOf(dir.file(name)))) renamed.insert(InodeOf(dir.file(name)));
    EXPECT_EQ(renamed, sources);
    for (int n = 1; n <= 10; ++n) EXPECT_FALSE(listing.count("src " + ZeroPad(n, 4) + ".mp3"));
  }
}

// The batch's folder is renamed by another process, and a new folder takes its path
// with the files not yet renamed and a name differing only in case from a coming
// target. What was renamed stays in the old folder; the rest are renamed in the new one,
// which is judged by its own names.
TEST(LargeFolder, FolderRenamedUnderTheBatch) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const fs::path album = dir.path() / "Album";
  fs::create_directory(album);
  TAudioFile engine;
  const auto inodes = Sources(engine, album, 20);
  const std::string program =
      "import os, sys\n"
      "d = sys.argv[1]\n"
      "os.rename(d + '/Album', d + '/Old')\n"
      "os.mkdir(d + '/Album')\n"
      "for n in range(10, 21):\n"
      "    os.rename('%s/Old/src %04d.mp3' % (d, n), '%s/Album/src %04d.mp3' % (d, n))\n"
      "open(d + '/Album/TRACK 0012.MP3', 'w').write('other')\n";
  engine.OnFile = [&](const std::u16string& file) {
    if (file == W((album / "src 0010.mp3").string())) {
      ASSERT_EQ(testsupport::Run(kPython + " -c " + Quote(program) + " " + Quote(dir.path().string())), 0);
    }
  };
  engine.RenameByMask();
  EXPECT_TRUE(engine.Failures.empty());
  std::set<std::string> old, now;
  for (int n = 1; n <= 9; ++n) old.insert(Counted(n) + ".mp3");
  for (int n = 10; n <= 20; ++n) now.insert(Counted(n) + (n == 12 ? "_copy_000" : "") + ".mp3");
  now.insert("TRACK 0012.MP3");
  EXPECT_EQ(Listing(dir.path() / "Old"), old);
  EXPECT_EQ(Listing(album), now);
  EXPECT_EQ(ReadAll((album / "TRACK 0012.MP3").string()), "other");
  EXPECT_EQ(InodeOf((album / "Track 0012_copy_000.mp3").string()), inodes.at(12));
  EXPECT_EQ(InodeOf((dir.path() / "Old" / "Track 0003.mp3").string()), inodes.at(3));
}

}  // namespace largefoldertest
