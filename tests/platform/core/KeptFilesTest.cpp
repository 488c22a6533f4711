/*
 * Runs the kept-file calls against real files, links, pipes and devices in a fresh temporary
 * folder per test. Reading follows links and ends in one of three ways: contents, missing, or
 * refused with a reason. Writing also follows a link and replaces the file behind it, whereas
 * setting aside renames the link itself. Folder listings after a write show that no extra file
 * stays behind.
 */
#include "platform/core/KeptFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>

#include "tests/support/TestSupport.h"
#include "tests/support/PipeGuard.h"

namespace {

namespace fs = std::filesystem;

core::KeptFileRead ReadGuarded(const std::string& path, std::uint64_t maxBytes) {
  return testsupport::CallGuarded([&] { return core::ReadKeptFile(path, maxBytes); }, path);
}

TEST(KeptFiles, ReadsOnlyRegularFilesWithinTheBound) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.path() / "plain", "abc");
  // One byte over the 4096 bound used in the table, so the same file is refused there and accepted
  // later with a bound of 4097.
  testsupport::WriteAll(dir.path() / "big", std::string(4097, 'x'));
  fs::create_symlink(dir.path() / "plain", dir.path() / "link");
  // This device never reaches an end, so reading it until end of file would not finish.
  fs::create_symlink("/dev/zero", dir.path() / "zero");
  // A link whose target doesn't exist counts as missing, just like an absent name, and not as
  // refused.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "pipe", dir.path() / "pipelink");

  struct Case {
    const char* name;
    bool ok, missing;
    const char* reason;  // a part of it
  } cases[] = {
      {"plain", true, false, ""},
      {"link", true, false, ""},
      {"big", false, false, "larger than 4096 bytes"},
      {"zero", false, false, "device"},
      {"pipe", false, false, "named pipe"},
      {"pipelink", false, false, "named pipe"},
      {"folder", false, false, "folder"},
      {"absent", false, true, ""},
      {"dangling", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::KeptFileRead read = ReadGuarded(dir.file(c.name), 4096);
    EXPECT_EQ(read.ok, c.ok);
    EXPECT_EQ(read.missing, c.missing);
    // Exactly one of ok, missing and refused holds for each case.
    EXPECT_EQ(read.refused, !c.ok && !c.missing);
    // An empty expected reason is found in any string, so for those cases the next check is the
    // one that proves the reason is empty.
    EXPECT_NE(read.reason.find(c.reason), std::string::npos) << read.reason;
    EXPECT_EQ(read.reason.empty(), c.ok || c.missing);
    // A refused file gives no bytes at all, not the first 4096 of them.
    EXPECT_EQ(read.bytes, c.ok ? "abc" : "");
  }
  // At the bound exactly is within it.
  const core::KeptFileRead exact = core::ReadKeptFile(dir.file("big"), 4097);
  EXPECT_TRUE(exact.ok);
  EXPECT_EQ(exact.bytes.size(), 4097u);
}

// Files present in a folder, by name.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  // Lists one level only, and a link appears under its own name. The set makes the comparison
  // independent of the order in which the folder is read.
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(KeptFiles, WriteReplacesTheFileALinkLeadsTo) {
  testsupport::TempDir dir;
  fs::create_directory(dir.path() / "real");
  testsupport::WriteAll(dir.path() / "real" / "settings", "old");
  ASSERT_EQ(chmod(dir.file("real/settings").c_str(), 0640), 0);
  // The target is relative, so it resolves from the link's folder and not from the working
  // directory of the test.
  fs::create_symlink("real/settings", dir.path() / "settings");

  const core::KeptFileWritten written = core::WriteKeptFile(dir.file("settings"), "new contents");
  ASSERT_TRUE(written.ok) << written.reason;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "settings"));
  EXPECT_EQ(testsupport::ReadAll(dir.path() / "real" / "settings"), "new contents");
  struct stat st;
  ASSERT_EQ(stat(dir.file("real/settings").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, which must survive the
  // replacement.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind, here or where the link is.
  EXPECT_EQ(Names(dir.path() / "real"), std::set<std::string>{"settings"});
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"real", "settings"}));

  // A new file.
  ASSERT_TRUE(core::WriteKeptFile(dir.file("fresh"), "").ok);
  EXPECT_EQ(testsupport::ReadAll(dir.path() / "fresh"), "");
}

TEST(KeptFiles, WriteLeavesWhatIsNotARegularFileAlone) {
  testsupport::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "pipe", dir.path() / "settings");
  const core::KeptFileWritten written = core::WriteKeptFile(dir.file("settings"), "x");
  EXPECT_FALSE(written.ok);
  EXPECT_NE(written.reason.find("named pipe"), std::string::npos) << written.reason;
  // The pipe must still be a pipe: replacing it by a regular file would also have put the text
  // under that name.
  EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe"));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"pipe", "settings"}));
  // Missing folder: refused with the reason.
  EXPECT_FALSE(core::WriteKeptFile(dir.file("none/settings"), "x").ok);
}

TEST(KeptFiles, SetAsideMovesTheLinkNotItsTarget) {
  testsupport::TempDir dir;
  fs::create_symlink("/dev/zero", dir.path() / "settings");
  EXPECT_EQ(core::SetKeptFileAside(dir.file("settings")), dir.file("settings.refused"));
  // symlink_status looks at the name itself without following it, so a link left in place would be
  // noticed whatever it led to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "settings")));
  EXPECT_EQ(fs::read_symlink(dir.path() / "settings.refused"), "/dev/zero");
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));
  // Nothing has that name any more, so there is no new path to return.
  EXPECT_EQ(core::SetKeptFileAside(dir.file("settings")), "");
}

}  // namespace
