// SHFileOperationW: copy, move, rename and delete of several items, collisions, and
// deletes to the freedesktop trash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Errors.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellAPI.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace fs = std::filesystem;

namespace {

// A NUL-separated list ended by a second NUL.
std::u16string List(const std::vector<std::string>& paths) {
  std::u16string out;
  for (const std::string& p : paths) {
    out += MultiByteToWide(65001, p);
    out += u'\0';
  }
  return out + u'\0';
}

int ShellRun(UINT func, const std::vector<std::string>& from, const std::vector<std::string>& to, FILEOP_FLAGS flags,
             BOOL* aborted = nullptr) {
  const std::u16string f = List(from), t = List(to);
  SHFILEOPSTRUCTW op;
  op.wFunc = func;
  op.pFrom = f.c_str();
  op.pTo = to.empty() ? nullptr : t.c_str();
  op.fFlags = flags;
  const int result = SHFileOperationW(&op);
  if (aborted) *aborted = op.fAnyOperationsAborted;
  return result;
}

// Scoped XDG_DATA_HOME, so the trash is a scratch folder on the test's volume.
class DataHome : public testsupport::ScopedEnv {
public:
  explicit DataHome(const std::string& path) : ScopedEnv("XDG_DATA_HOME", path) {}
};

}  // namespace

TEST(ShellFileOperation, CopyAndMoveSeveralItems) {
  TempDir dir;
  fs::create_directories(dir.path() / "src" / "album" / "cd1");
  WriteAll(dir.path() / "src" / "album" / "cd1" / "t.mp3", "track");
  WriteAll(dir.path() / "src" / "a.mp3", "a");
  fs::create_directories(dir.path() / "dst");
  // Several items into an existing folder.
  ASSERT_EQ(ShellRun(FO_COPY, {dir.file("src/album"), dir.file("src/a.mp3")}, {dir.file("dst")}, FOF_SILENT), 0);
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "album" / "cd1" / "t.mp3"), "track");
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "a.mp3"), "a");
  EXPECT_TRUE(fs::exists(dir.path() / "src" / "a.mp3"));
  // One target per source, folders made on the way.
  ASSERT_EQ(ShellRun(FO_MOVE, {dir.file("src/a.mp3"), dir.file("src/album")}, {dir.file("m/x/b.mp3"), dir.file("m/y")},
                     FOF_MULTIDESTFILES),
            0);
  EXPECT_EQ(ReadAll(dir.path() / "m" / "x" / "b.mp3"), "a");
  EXPECT_EQ(ReadAll(dir.path() / "m" / "y" / "cd1" / "t.mp3"), "track");
  EXPECT_FALSE(fs::exists(dir.path() / "src" / "album"));

  // Collisions: a free name; a copy asks before it replaces (No skips, Cancel stops,
  // yes to all replaces); a move never replaces.
  WriteAll(dir.path() / "n.mp3", "new");
  ASSERT_EQ(ShellRun(FO_COPY, {dir.file("n.mp3")}, {dir.file("dst/a.mp3")}, FOF_RENAMEONCOLLISION), 0);
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "a (2).mp3"), "new");
  std::vector<std::u16string> questions;
  int answer = IDNO;
  MessageBoxAnswerer old = SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    questions.push_back(text);
    return answer;
  });
  BOOL aborted = FALSE;
  ASSERT_EQ(ShellRun(FO_COPY, {dir.file("n.mp3")}, {dir.file("dst/a.mp3")}, 0, &aborted), 0);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "a.mp3"), "a");
  answer = IDCANCEL;
  EXPECT_EQ(ShellRun(FO_COPY, {dir.file("n.mp3")}, {dir.file("dst/a.mp3")}, 0, &aborted),
            static_cast<int>(ERROR_CANCELLED));
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "a.mp3"), "a");
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], u"\"a.mp3\" already exists in this folder.\n\nDo you want to replace it?");
  EXPECT_EQ(ShellRun(FO_MOVE, {dir.file("n.mp3")}, {dir.file("dst/a.mp3")}, FOF_NOCONFIRMATION, &aborted),
            static_cast<int>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "a.mp3"), "a");
  EXPECT_EQ(ReadAll(dir.path() / "n.mp3"), "new");
  ASSERT_EQ(ShellRun(FO_COPY, {dir.file("n.mp3")}, {dir.file("dst/a.mp3")}, FOF_NOCONFIRMATION, &aborted), 0);
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "a.mp3"), "new");
  EXPECT_EQ(questions.size(), 2u);
  SetMessageBoxAnswerer(old);
  // The 8-bit form takes UTF-8 lists.
  const std::string from8 = dir.file("dst/a (2).mp3") + '\0' + '\0', to8 = dir.file("dst/Ярлык.mp3") + '\0' + '\0';
  SHFILEOPSTRUCTA op8;
  op8.wFunc = FO_RENAME;
  op8.pFrom = from8.c_str();
  op8.pTo = to8.c_str();
  ASSERT_EQ(SHFileOperationA(&op8), 0);
  EXPECT_EQ(ReadAll(dir.path() / "dst" / "Ярлык.mp3"), "new");
  // A missing source stops the operation with an error.
  EXPECT_NE(ShellRun(FO_COPY, {dir.file("missing")}, {dir.file("dst")}, 0), 0);
}

TEST(ShellFileOperation, RenameNeverReplaces) {
  TempDir dir;
  fs::create_directories(dir.path() / "one");
  fs::create_directories(dir.path() / "two");
  WriteAll(dir.path() / "one" / "x", "1");
  EXPECT_NE(ShellRun(FO_RENAME, {dir.file("one")}, {dir.file("two")}, FOF_NOCONFIRMATION), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "one" / "x"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "two"));
  ASSERT_EQ(ShellRun(FO_RENAME, {dir.file("one")}, {"three"}, FOF_NOCONFIRMATION),
            0);  // a bare name stays in the folder
  EXPECT_EQ(ReadAll(dir.path() / "three" / "x"), "1");
  ASSERT_EQ(ShellRun(FO_RENAME, {dir.file("three")}, {dir.file("Three")}, 0), 0);  // a change of case only
  EXPECT_EQ(ReadAll(dir.path() / "Three" / "x"), "1");
}

TEST(ShellFileOperation, DeletesGoToTheTrashWhenUndoIsAllowed) {
  TempDir dir;
  DataHome home(dir.file("data"));
  fs::create_directories(dir.path() / "music" / "album");
  WriteAll(dir.path() / "music" / "album" / "t.mp3", "t");
  WriteAll(dir.path() / "music" / "a b%.mp3", "a");
  WriteAll(dir.path() / "other", "o");
  ASSERT_EQ(ShellTrashFolder(), dir.file("data") + "/Trash/");
  // The question first: No leaves everything.
  std::vector<std::u16string> questions;
  int answer = IDNO;
  MessageBoxAnswerer old = SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    questions.push_back(text);
    return answer;
  });
  BOOL aborted = FALSE;
  EXPECT_EQ(ShellRun(FO_DELETE, {dir.file("music/album"), dir.file("music/a b%.mp3")}, {}, FOF_ALLOWUNDO | FOF_SILENT,
                     &aborted),
            static_cast<int>(ERROR_CANCELLED));
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(fs::exists(dir.path() / "music" / "album"));
  answer = IDYES;
  ASSERT_EQ(ShellRun(FO_DELETE, {dir.file("music/album"), dir.file("music/a b%.mp3")}, {}, FOF_ALLOWUNDO | FOF_SILENT),
            0);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], u"Are you sure you want to move these 2 items to the Trash?");
  SetMessageBoxAnswerer(old);
  EXPECT_FALSE(fs::exists(dir.path() / "music" / "album"));
  const fs::path trash = dir.path() / "data" / "Trash";
  EXPECT_EQ(ReadAll(trash / "files" / "album" / "t.mp3"), "t");
  EXPECT_EQ(ReadAll(trash / "files" / "a b%.mp3"), "a");
  const std::string info = ReadAll(trash / "info" / "a b%.mp3.trashinfo");
  const std::string real = fs::canonical(dir.path()).string();
  EXPECT_EQ(info.substr(0, info.find("DeletionDate=")), "[Trash Info]\nPath=" + real + "/music/a%20b%25.mp3\n");
  EXPECT_TRUE(testing::internal::RE::PartialMatch(
      info, testing::internal::RE("DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n$")));
  // The same name again gets its own entry.
  fs::create_directories(dir.path() / "music" / "album");
  ASSERT_EQ(ShellRun(FO_DELETE, {dir.file("music/album")}, {}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
  EXPECT_TRUE(fs::exists(trash / "files" / "album.2"));
  EXPECT_TRUE(fs::exists(trash / "info" / "album.2.trashinfo"));
  // Without undo the item is gone for good.
  ASSERT_EQ(ShellRun(FO_DELETE, {dir.file("other")}, {}, FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "other"));
  EXPECT_FALSE(fs::exists(trash / "files" / "other"));
}

// trash-cli reads what we put in the trash and puts it back byte for byte.
TEST(ShellFileOperation, TrashAgreesWithTrashCli) {
  if (!testsupport::HaveTool("trash-list") || !testsupport::HaveTool("trash-restore"))
    GTEST_SKIP() << "trash-cli is not installed";
  TempDir dir;
  DataHome home(dir.file("data"));
  const std::string real = fs::canonical(dir.path()).string();
  fs::create_directories(dir.path() / "music" / "Альбом");
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 256);
  WriteAll(dir.path() / "music" / "Альбом" / "t.mp3", bytes);
  WriteAll(dir.path() / "music" / "曲 1.mp3", "one");
  ASSERT_EQ(
      ShellRun(FO_DELETE, {real + "/music/Альбом", real + "/music/曲 1.mp3"}, {}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION),
      0);
  // A clash in the trash: the same name again gets a name of its own.
  WriteAll(dir.path() / "music" / "曲 1.mp3", "two");
  ASSERT_EQ(ShellRun(FO_DELETE, {real + "/music/曲 1.mp3"}, {}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "music" / "Альбом"));

  std::string listing;
  ASSERT_EQ(testsupport::Run("XDG_DATA_HOME='" + dir.file("data") + "' trash-list 2>&1", &listing), 0);
  std::istringstream lines(listing);
  std::string line;
  std::multiset<std::string> paths;
  while (std::getline(lines, line)) {
    // "YYYY-MM-DD HH:MM:SS /path"
    ASSERT_TRUE(testing::internal::RE::PartialMatch(
        line, testing::internal::RE("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} /")))
        << line;
    // Other volumes' trashes may list items of their own.
    if (line.find(" " + real + "/") != std::string::npos) paths.insert(line.substr(20));
  }
  EXPECT_EQ(paths,
            (std::multiset<std::string>{real + "/music/Альбом", real + "/music/曲 1.mp3", real + "/music/曲 1.mp3"}));

  // Restored (the folder) in place, byte for byte.
  std::string out;
  ASSERT_EQ(testsupport::Run("cd '" + real + "/music' && printf '0\\n' | XDG_DATA_HOME='" + dir.file("data") +
                                 "' trash-restore '" + real + "/music/Альбом' 2>&1",
                             &out),
            0)
      << out;
  EXPECT_EQ(ReadAll(dir.path() / "music" / "Альбом" / "t.mp3"), bytes);
}

// An item on another volume goes to that volume's own ".Trash-<uid>"; when none can be
// had the delete fails and the item stays.
TEST(ShellFileOperation, OtherVolumesUseTheirOwnTrash) {
  struct stat shm, home;
  TempDir dir;
  DataHome data(dir.file("data"));
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &home) != 0 || shm.st_dev == home.st_dev ||
      access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable volume at /dev/shm";
  char pattern[] = "/dev/shm/tagvane-trash-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern, name = folder.substr(9);
  WriteAll(folder + "/a.mp3", "a");
  const std::string own = "/dev/shm/.Trash-" + std::to_string(getuid());
  struct stat st;
  const bool madeHere = lstat(own.c_str(), &st) != 0;
  if (madeHere) {
    // A file where the volume's trash would be: no trash there, nothing deleted.
    WriteAll(own, "not a folder");
    EXPECT_EQ(ShellRun(FO_DELETE, {folder + "/a.mp3"}, {}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION),
              static_cast<int>(ERROR_NOT_SAME_DEVICE));
    EXPECT_EQ(ReadAll(folder + "/a.mp3"), "a");
    fs::remove(own);
  }
  ASSERT_EQ(ShellRun(FO_DELETE, {folder + "/a.mp3"}, {}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(fs::exists(folder + "/a.mp3"));
  // The record names the item relative to the volume's top.
  const std::string info = ReadAll(own + "/info/a.mp3.trashinfo");
  EXPECT_EQ(info.substr(0, info.find("DeletionDate=")), "[Trash Info]\nPath=" + name + "/a.mp3\n");
  EXPECT_EQ(ReadAll(own + "/files/a.mp3"), "a");
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "Trash" / "files" / "a.mp3"));
  fs::remove(own + "/info/a.mp3.trashinfo");
  fs::remove(own + "/files/a.mp3");
  fs::remove_all(folder);
  if (madeHere) {
    fs::remove(own + "/files");
    fs::remove(own + "/info");
    fs::remove(own);
  }
}
