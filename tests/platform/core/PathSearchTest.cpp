// GetShortPathName (no 8.3 names: the path itself when it exists) and SearchPath over the
// PATH's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/Files.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteAll;

// On success the call returns the length without the closing NUL, while a buffer that is too small
// gives the length with it, so a caller can tell the two apart by comparing the result with the
// buffer size.
TEST(ShortPathName, IsThePathItselfWhenItExists) {
  TempDir dir;
  // The name mixes a space, non-ASCII letters and double quotes, so an equal result shows that
  // none of them is escaped or replaced.
  const std::string file = (dir.path() / "My Music" / "Кино \"live\".mp3").string();
  fs::create_directories(dir.path() / "My Music");
  WriteAll(file, "x");
  char buffer[MAX_PATH];
  EXPECT_EQ(GetShortPathNameA(file.c_str(), buffer, MAX_PATH), file.size());
  EXPECT_EQ(std::string(buffer), file);
  // Too small: the size needed, with the NUL.
  EXPECT_EQ(GetShortPathNameA(file.c_str(), buffer, 4), file.size() + 1);
  char16_t wide[MAX_PATH];
  EXPECT_EQ(GetShortPathNameW(u"/", wide, MAX_PATH), 1u);
  EXPECT_EQ(std::u16string(wide), u"/");

  // Cleared first, so the code read below can only come from the failing call.
  SetLastError(0);
  EXPECT_EQ(GetShortPathNameA((dir.path() / "gone.mp3").c_str(), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetShortPathNameA("c:\\Program Files\\Winamp\\winamp.exe", buffer, MAX_PATH), 0u);
}

TEST(SearchPath, FindsTheFirstFolderThatHoldsTheName) {
  TempDir a, b;
  WriteAll((b.path() / "player").string(), "");
  WriteAll((b.path() / "tool.sh").string(), "");
  fs::create_directories(a.path() / "player");  // a folder does not count
  // The second folder ends in a slash, yet the result must equal a path joined with a single one.
  const std::string path = a.path().string() + ":" + b.path().string() + "/";
  char buffer[MAX_PATH];
  char* name = nullptr;
  const std::string want = (b.path() / "player").string();
  // Folder a is searched first and holds a directory called player, so the search must pass over
  // it and go on to b.
  ASSERT_EQ(SearchPathA(path.c_str(), "player", nullptr, MAX_PATH, buffer, &name), want.size());
  EXPECT_EQ(std::string(buffer), want);
  EXPECT_STREQ(name, "player");
  // The extension is added only to a name without one.
  EXPECT_GT(SearchPathA(path.c_str(), "tool", ".sh", MAX_PATH, buffer, nullptr), 0u);
  // With .txt added, the name would be tool.sh.txt, which neither folder holds, and the call would
  // return 0.
  EXPECT_EQ(SearchPathA(path.c_str(), "tool.sh", ".txt", MAX_PATH, buffer, nullptr),
            (b.path() / "tool.sh").string().size());
  SetLastError(0);
  EXPECT_EQ(SearchPathA(path.c_str(), "absent", nullptr, MAX_PATH, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Null: $PATH.
  testsupport::ScopedEnv env("PATH", b.path().string());
  EXPECT_EQ(SearchPathA(nullptr, "player", nullptr, MAX_PATH, buffer, nullptr), want.size());
  testsupport::ScopedEnv empty("PATH", "");
  EXPECT_EQ(SearchPathA(nullptr, "player", nullptr, MAX_PATH, buffer, nullptr), 0u);
}

}  // namespace
