// Folder change handles: signalled by changes the filter names, re-armed, waitable
// together with events.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/core/ChangeNotify.h"
#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "tests/support/TestSupport.h"

namespace changenotifytest {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteAll;

// Two handles watch the same folder through different filters, so each change made below must wake
// one of them and leave the other quiet.
TEST(ChangeNotification, SignalledByWhatTheFilterNames) {
  TempDir dir;
  HANDLE names = FindFirstChangeNotificationA(dir.path().string().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(names, INVALID_HANDLE_VALUE);
  HANDLE attributes =
      FindFirstChangeNotificationW(dir.path().u16string().c_str(), FALSE, FILE_NOTIFY_CHANGE_ATTRIBUTES);
  ASSERT_NE(attributes, INVALID_HANDLE_VALUE);
  // A zero timeout only polls. It shows the handle starts out unsignalled, so the later success
  // comes from the write.
  EXPECT_EQ(WaitForSingleObject(names, 0), WAIT_TIMEOUT);

  WriteAll(dir.path() / "a.mp3", "a");
  EXPECT_EQ(WaitForSingleObject(names, 5000), WAIT_OBJECT_0);
  // It stays signalled until re-armed.
  EXPECT_EQ(WaitForSingleObject(names, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(FindNextChangeNotification(names));
  // The wait is not zero, so a late second signal from the same file creation would still be
  // caught here.
  EXPECT_EQ(WaitForSingleObject(names, 100), WAIT_TIMEOUT);
  // A change of mode is an attribute change, not a name change.
  EXPECT_EQ(WaitForSingleObject(attributes, 0), WAIT_TIMEOUT);
  chmod(dir.file("a.mp3").c_str(), 0444);
  EXPECT_EQ(WaitForSingleObject(attributes, 5000), WAIT_OBJECT_0);
  // Giving an unwanted signal 200 ms to arrive makes this stronger than a poll.
  EXPECT_EQ(WaitForSingleObject(names, 200), WAIT_TIMEOUT);
  // Waited on with an event: the change handle answers by its index.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The event at index 0 is never set, so only the change handle at index 1 can end the wait.
  HANDLE both[] = {event, names};
  fs::rename(dir.path() / "a.mp3", dir.path() / "b.mp3");
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
  CloseHandle(event);
  EXPECT_TRUE(FindCloseChangeNotification(names));
  EXPECT_TRUE(FindCloseChangeNotification(attributes));
  // A closed handle is refused with an error code.
  EXPECT_FALSE(FindNextChangeNotification(names));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ChangeNotification, Subtrees) {
  TempDir dir;
  // Both levels exist before the handles are opened, so the tree handle has to find folders
  // already there, not just new ones.
  fs::create_directories(dir.path() / "deep" / "er");
  HANDLE flat = FindFirstChangeNotificationA(dir.path().string().c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  HANDLE tree = FindFirstChangeNotificationA(dir.path().string().c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(flat, INVALID_HANDLE_VALUE);
  ASSERT_NE(tree, INVALID_HANDLE_VALUE);
  WriteAll(dir.path() / "deep" / "er" / "x", "x");
  EXPECT_EQ(WaitForSingleObject(tree, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(flat, 200), WAIT_TIMEOUT);
  // A folder made later is watched as well.
  FindNextChangeNotification(tree);
  // The pause leaves time for the new folder to come under watch before a file appears in it. The
  // second re-arm then clears whatever creating the folder signalled, so the last wait is answered
  // by "y".
  fs::create_directories(dir.path() / "new");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  FindNextChangeNotification(tree);
  WriteAll(dir.path() / "new" / "y", "y");
  EXPECT_EQ(WaitForSingleObject(tree, 5000), WAIT_OBJECT_0);
  FindCloseChangeNotification(flat);
  FindCloseChangeNotification(tree);
  // Failure is INVALID_HANDLE_VALUE, not null.
  EXPECT_EQ(FindFirstChangeNotificationA(dir.file("missing").c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace changenotifytest
