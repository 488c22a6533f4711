// SysUtils' file and folder queries and the thread-shared pointer list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TestSupport.h"

namespace filesthreadlisttest {

// Names match without regard to case and with either separator, and each query rejects the other
// kind of entry.
TEST(SysUtilsFiles, ExistenceOfFilesAndFolders) {
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.file("Song.txt"), "x");
  std::filesystem::create_directory(dir.file("Sub"));
  const std::string base = dir.path().string();
  EXPECT_TRUE(FileExists(base + "/Song.txt"));
  EXPECT_TRUE(FileExists(base + "\\song.TXT"));  // either separator, any case
  EXPECT_FALSE(FileExists(base + "/Sub"));
  EXPECT_FALSE(FileExists(base + "/none.txt"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(DirectoryExists(base + "/Sub"));
  EXPECT_TRUE(DirectoryExists(base + "\\sub\\"));
  EXPECT_FALSE(DirectoryExists(base + "/Song.txt"));
  EXPECT_FALSE(DirectoryExists(base + "/Missing"));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST(SysUtilsFiles, ExpandFileNameFromTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(ExpandFileName("a.mbd"), cwd + "/a.mbd");
  // The single dot is dropped and the double dot cancels y, leaving /x/z.mbd.
  EXPECT_EQ(ExpandFileName("/x/./y/../z.mbd"), "/x/z.mbd");
  EXPECT_EQ(ExpandFileName("\\x\\y\\z.mbd"), "/x/y/z.mbd");
  EXPECT_EQ(ExpandFileName(""), "");
  EXPECT_EQ(ExtractFileDir(ExpandFileName("d/e.mbd")), cwd + "/d");
}

TEST(ThreadList, DuplicatesAndLocking) {
  TThreadList list;
  int a = 0, b = 0;
  list.Add(&a);
  list.Add(&a);  // ignored by default
  list.Add(&b);
  TList* l = list.LockList();
  EXPECT_EQ(l->Count(), 2);
  // The lock is counted per thread, so two calls need two unlocks.
  list.LockList();  // the same thread may take it again
  list.UnlockList();
  list.UnlockList();
  list.Duplicates = dupAccept;
  list.Add(&a);
  EXPECT_EQ(list.LockList()->Count(), 3);
  list.UnlockList();
  list.Duplicates = dupError;
  // rfind from position 0 checks for a prefix, so the text after the dollar sign is not compared.
  EXPECT_EQ(testsupport::MessageOf<EListError>([&] { list.Add(&b); }).rfind("List does not allow duplicates ($", 0),
            0u);
  // One entry goes per call: a, b, a shrinks to b alone after two calls, and the third finds
  // nothing.
  list.Remove(&a);
  list.Remove(&a);
  list.Remove(&a);  // absent: nothing
  EXPECT_EQ(list.LockList()->Count(), 1);
  list.UnlockList();
  list.Clear();
  EXPECT_EQ(list.LockList()->Count(), 0);
  list.UnlockList();
}

// Four threads each add 500 pointers from a range of their own. A lost update would show as a
// count below 2000 or a pointer that cannot be found.
TEST(ThreadList, ThreadsAddUnderTheLock) {
  TThreadList list;
  list.Duplicates = dupAccept;
  std::vector<int> items(4 * 500);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) list.Add(&items[std::size_t(t * 500 + i)]);
    });
  // All writers must have finished before the total is read.
  for (auto& t : threads) t.join();
  TList* l = list.LockList();
  EXPECT_EQ(l->Count(), 2000);
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_GE(l->IndexOf(&items[i]), 0);
  list.UnlockList();
}

}  // namespace filesthreadlisttest

namespace {

// Counts rounds until told to stop, or throws in the third round when fail is set. It is created
// suspended, so Execute does not run before Start.
class CountingThread : public TThread {
public:
  explicit CountingThread(bool fail) : TThread(true), fail_(fail) {}
  // Execute uses Rounds and fail_, so the thread has to end here, before these members are
  // destroyed.
  ~CountingThread() override {
    Terminate();
    WaitFor();
  }
  std::atomic<int> Rounds{0};

protected:
  void Execute() override {
    while (!Terminated()) {
      // The counter is raised before the test, so Rounds stays at 3 after the exception and
      // ReturnValue is not assigned.
      if (++Rounds == 3 && fail_) throw Exception("stop");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ReturnValue = Rounds;
  }

private:
  bool fail_;
};

}  // namespace

TEST(Thread, RunsUntilTerminatedAndEndsOnAnException) {
  CountingThread quiet(false);
  // Waiting for a thread that was never started must return at once instead of blocking.
  EXPECT_EQ(quiet.WaitFor(), 0);  // never started
  quiet.SetPriority(tpLower);
  quiet.Start();
  quiet.Start();  // once only
  while (quiet.Rounds < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(quiet.Finished());
  quiet.Terminate();
  // Terminate merely sets the request; WaitFor returns the round count that Execute leaves in
  // ReturnValue, at least the 5 already seen.
  EXPECT_GE(quiet.WaitFor(), 5);
  EXPECT_TRUE(quiet.Finished());
  EXPECT_EQ(quiet.Priority(), tpLower);
  EXPECT_NE(quiet.ThreadID(), 0u);

  CountingThread failing(true);
  failing.Start();
  // This thread is not told to terminate, so the wait can end only because the exception ends
  // Execute.
  failing.WaitFor();
  EXPECT_TRUE(failing.Finished());
  EXPECT_EQ(failing.Rounds, 3);
}
