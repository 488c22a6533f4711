/*
 * Checks worker threads, callback thunks, wide-character entry points, string tables, a format
 * enumerator and the lookup of format names by what a caller can observe. The thread tests create
 * each thread suspended, set it up, resume it and poll until it has finished, so results are read
 * only after Execute has ended. The thunk and enumerator tests keep state between steps, so the
 * order of their calls matters.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/ClipboardFormats.h"
#include "platform/gui/WinUser.h"
#include "shell/GroveResources.h"
#include "shell/GroveThread.h"
#include "shell/GroveUnicodeDefines.h"
#include "shell/GroveUtilities.h"
#include "shell/uoEnum.h"
#include "shell/uoutil.h"

namespace threads_test {

using GroveThread::TGroveThread;

// Polls up to 1000 times with 5 ms sleeps, about five seconds, so a stuck thread fails the test
// instead of hanging it. The flag is read once more at the end, which also counts a finish during
// the last sleep.
bool WaitFinished(const TGroveThread& thread) {
  for (int i = 0; i < 1000 && !thread.Finished(); ++i) Sleep(5);
  return thread.Finished();
}

// Starts suspended so that Execute cannot run before raise_ is set, as the base is constructed
// first. Runs is atomic because the worker writes it while the test's thread may read it.
class CountingThread : public TGroveThread {
public:
  explicit CountingThread(bool raise) : TGroveThread(true), raise_(raise) {}
  std::atomic<int> Runs{0};

protected:
  void Execute() override {
    ++Runs;
    if (raise_) throw std::runtime_error("boom");
  }

private:
  bool raise_;
};

TEST(GroveThreadTest, RaisingExecuteStillFinishes) {
  // The exception must stay inside the thread: an escape from a thread's entry routine would end
  // the whole test program.
  CountingThread thread(true);
  EXPECT_TRUE(thread.Suspended());
  thread.SetSuspended(false);
  ASSERT_TRUE(WaitFinished(thread));
  EXPECT_EQ(thread.Runs, 1);
  EXPECT_EQ(WaitForSingleObject(thread.Handle(), 5000), WAIT_OBJECT_0);
}

TEST(GroveThreadTest, ResumingTwiceResumesOnceAndSuspendingARunningThreadDoesNothing) {
  CountingThread thread(false);
  EXPECT_FALSE(thread.Finished());
  thread.SetSuspended(false);
  thread.SetSuspended(false);
  EXPECT_FALSE(thread.Suspended());
  thread.SetSuspended(true);  // nothing can stop it here
  EXPECT_FALSE(thread.Suspended());
  ASSERT_TRUE(WaitFinished(thread));
  EXPECT_EQ(thread.Runs, 1);
}

TEST(GroveThreadTest, RegistrationCountsStayExactUnderEightThreads) {
  CountingThread thread(false);
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i) {
        thread.AddRegistration();
        // Even workers remove on every round and end at zero. Odd workers remove only when i is
        // even, so each leaves 5000 of its 10000 registrations, 20000 in all. Adding comes first,
        // so no worker takes the count below zero.
        if (t % 2 == 0 || i % 2 == 0) thread.RemoveRegistration();
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(thread.RegistrationCount(), 4 * 5000);
  thread.SetSuspended(false);
  ASSERT_TRUE(WaitFinished(thread));
}

TEST(GroveThreadTest, PriorityLevels) {
  CountingThread thread(false);
  // Levels above 6 do not share one answer: 7, 0x81 and 0xFF give lowest but 200 gives time
  // critical. Neither clamping to 6 nor a single fallback would pass this table.
  const struct {
    std::uint8_t level;
    int expected;
  } cases[] = {{0, THREAD_PRIORITY_IDLE},
               {2, THREAD_PRIORITY_BELOW_NORMAL},
               {0x81, THREAD_PRIORITY_LOWEST},
               {7, THREAD_PRIORITY_LOWEST},
               {0xFF, THREAD_PRIORITY_LOWEST},
               {6, THREAD_PRIORITY_TIME_CRITICAL},
               {200, THREAD_PRIORITY_TIME_CRITICAL},
               {3, THREAD_PRIORITY_NORMAL}};
  for (const auto& c : cases) {
    thread.SetPriority(c.level);
    // The cast makes a failure print the level as a number; a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(GetThreadPriority(thread.Handle()), c.expected) << int(c.level);
  }
  thread.SetSuspended(false);
  ASSERT_TRUE(WaitFinished(thread));
}

class NiceThread : public TGroveThread {
public:
  NiceThread() : TGroveThread(true) {}
  // Lies below the nice range of -20 to 19, so an Execute that never ran cannot satisfy either
  // expectation.
  std::atomic<int> Nice{-100};

protected:
  // Must be asked from inside the thread: gettid names the calling thread, and Linux keeps a nice
  // value for each thread.
  void Execute() override { Nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }
};

// Below normal runs the thread at a higher nice value than the process.
TEST(GroveThreadTest, BelowNormalRaisesTheNiceValue) {
  const int base = getpriority(PRIO_PROCESS, 0);
  NiceThread thread;
  thread.SetPriority(2);
  thread.SetSuspended(false);
  ASSERT_TRUE(WaitFinished(thread));
  // 19 is the highest nice value, so a process already there leaves no room for a rise.
  if (base < 19) EXPECT_GT(thread.Nice, base);
  else EXPECT_EQ(thread.Nice, 19);
}

// --- thunks ---

struct Receiver {
  int Id;
  std::vector<std::uintptr_t> Seen;
};

// The result identifies both the object and the second argument: Id 1 with b = 8 gives 108.
std::intptr_t Record(void* object, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d) {
  auto* r = static_cast<Receiver*>(object);
  r->Seen = {a, b, c, d};
  return r->Id * 100 + static_cast<std::intptr_t>(b);
}

TEST(StdCallThunkTest, RunsTheRoutineWithItsObjectAsCallbackAndWindowProcedure) {
  Receiver a{1, {}}, b{2, {}};
  auto* thunkA = GroveUtilities::MakeStdCallMethodThunk(&a, &Record);
  auto* thunkB = GroveUtilities::MakeStdCallMethodThunk(&b, &Record);
  EXPECT_EQ(GroveUtilities::CallStdCallThunk(thunkA, 7, 8), 108);
  // Two arguments were passed; the unused two arrive as zero.
  EXPECT_EQ(a.Seen, (std::vector<std::uintptr_t>{7, 8, 0, 0}));
  EXPECT_TRUE(b.Seen.empty());

  WNDPROC proc = GroveUtilities::StdCallThunkWindowProc(thunkB);
  ASSERT_NE(proc, nullptr);
  // The message number arrives as the second argument, so Id 2 gives 200 + 0x0400, and the null
  // window is recorded as zero.
  EXPECT_EQ(proc(nullptr, 0x0400, 5, 6), 200 + 0x0400);
  EXPECT_EQ(b.Seen, (std::vector<std::uintptr_t>{0, 0x0400, 5, 6}));
  GroveUtilities::FreeStdCallMethodThunk(thunkA);
  GroveUtilities::FreeStdCallMethodThunk(thunkB);
  GroveUtilities::FreeStdCallMethodThunk(nullptr);
}

TEST(PlatformTestsTest, NtOnlyAndWideEntryPointsBound) {
  EXPECT_TRUE(GroveUtilities::IsShellWide());
  EXPECT_FALSE(GroveUtilities::IsWindows95Gold());
  using namespace GroveUnicodeDefines;
  const void* points[] = {reinterpret_cast<const void*>(GetDriveTypeW_MP),
                          reinterpret_cast<const void*>(CreateFileW_MP),
                          reinterpret_cast<const void*>(FindFirstFileW_MP),
                          reinterpret_cast<const void*>(lstrcmpiW_MP),
                          reinterpret_cast<const void*>(CreateDirectoryW_MP),
                          reinterpret_cast<const void*>(GetFullPathNameW_MP),
                          reinterpret_cast<const void*>(FindFirstChangeNotificationW_MP),
                          reinterpret_cast<const void*>(GetFileAttributesW_MP),
                          reinterpret_cast<const void*>(GetSystemDirectoryW_MP),
                          reinterpret_cast<const void*>(GetWindowsDirectoryW_MP),
                          reinterpret_cast<const void*>(DrawTextW_MP),
                          reinterpret_cast<const void*>(CharLowerBuffW_MP),
                          reinterpret_cast<const void*>(SHGetFileInfoW_MP),
                          reinterpret_cast<const void*>(SHGetDataFromIDListW_MP),
                          reinterpret_cast<const void*>(ShellExecuteExW_MP),
                          reinterpret_cast<const void*>(GetCharABCWidthsW_MP)};
  for (const void* p : points) EXPECT_NE(p, nullptr);
  // Asks only that both functions agree on equality, leaving open whether ß matches SS.
  EXPECT_EQ(lstrcmpiW_MP(u"Straße", u"STRASSE") == 0, lstrcmpiW(u"Straße", u"STRASSE") == 0);
  EXPECT_EQ(lstrcmpiW_MP(u"abc", u"ABC"), 0);
  // Tells letter order from code order: 'a' is 97 and 'B' is 66, so a plain code comparison would
  // give the opposite sign.
  EXPECT_LT(lstrcmpiW_MP(u"a", u"B"), 0);
  // Starts non-empty so that the zero found later proves the call wrote an empty string.
  char16_t buffer[8] = u"x";
  EXPECT_EQ(GetSystemDirectoryW_MP(buffer, 8), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(GetWindowsDirectoryW_MP(buffer, 8), 0u);
}

TEST(ResourcesTest, StringTables) {
  using namespace GroveResources;
  EXPECT_EQ(STR_COLUMN_TITLES[0], u"Name");
  EXPECT_EQ(STR_COLUMN_TITLES[8], u"DOS Name");
  EXPECT_EQ(STR_COLUMN_TITLES[9], u"Custom");
  EXPECT_EQ(STR_EVENT_NAMES[0], u"Assocciation Changed");
  EXPECT_EQ(STR_EVENT_NAMES[5], u"Drive Add GUI");
  EXPECT_EQ(STR_EVENT_NAMES[19], u"Update Item");
  EXPECT_EQ(STR_ERRORINPATH1 + u"X:\\a" + STR_ERRORINPATH2,
            u"Windows can not find \"X:\\a\" Please check the spelling and try again.");
  EXPECT_EQ(STR_INVALIDPATH, u"Invalid Path");
}

// --- format enumerator and format names ---

TEST(UOEnumFormatEtcTest, NextSkipResetClone) {
  auto* e = new uoEnum::TUOEnumFormatEtc;
  for (CLIPFORMAT f : {1, 13, 15}) e->Add(FORMATETC{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
  FORMATETC out[4];
  ULONG fetched = 99;
  const struct {
    const char* step;
    ULONG count;
    HRESULT result;
    ULONG fetched;
    CLIPFORMAT first;
  } next[] = {
      {"two of three", 2, S_OK, 2, 1},
      {"four, one left", 4, S_FALSE, 1, 15},
      {"past the end", 1, S_FALSE, 0, 0},
  };
  // The rows share one position: the first takes 1 and 13, the second gets only 15, the third
  // finds nothing.
  for (const auto& c : next) {
    SCOPED_TRACE(c.step);
    // Cleared so that a row fetching nothing shows 0 rather than the previous row's format.
    out[0].cfFormat = 0;
    EXPECT_EQ(e->Next(c.count, out, &fetched), c.result);
    EXPECT_EQ(fetched, c.fetched);
    EXPECT_EQ(out[0].cfFormat, c.first);
  }
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(3), S_FALSE);  // lands on the end: no move
  // The refused skip left the index at 0, so this one stops at the third entry, 15, where the
  // clone starts.
  EXPECT_EQ(e->Skip(2), S_OK);
  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  // The fetched count may be null when a single element is requested.
  EXPECT_EQ(clone->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(out[0].cfFormat, 15);
  EXPECT_EQ(clone->Next(1, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Next(1, out, &fetched), S_OK);  // the original's index is its own
  clone->Release();
  e->Release();
}

TEST(ClipboardFormatFromNameTest, Names) {
  const struct {
    const char* name;
    UINT expected;  // 0xFFFF: registered by name
  } cases[] = {
      {"15", 15}, {"16", 16}, {"1", 1}, {"", 0}, {"17", 0xFFFF}, {"0", 0xFFFF}, {"Shell IDList Array", 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UINT format = uoutil::ClipboardFormatFromName(c.name);
    if (c.expected == 0xFFFF) {
      EXPECT_GE(format, 0xC000u);
      // Registering the same name again returns the same identifier, so equality shows that the
      // name was passed on unchanged.
      EXPECT_EQ(format, RegisterClipboardFormatA(c.name));
    } else {
      EXPECT_EQ(format, c.expected);
    }
  }
}

}  // namespace threads_test
