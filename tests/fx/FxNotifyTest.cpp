// Threads handing calls to the application's thread (Synchronize, OnTerminate,
// FreeOnTerminate, CheckSynchronize) and the folder monitor over real file-system changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fx/FxNotify.h"
#include "platform/gui/Forms.h"
#include "platform/core/Threads.h"
#include "platform/gui/WinUser.h"
#include "tests/support/TestSupport.h"

namespace fx_notify_test {

using Clock = std::chrono::steady_clock;

// Runs the application's messages until Done holds or Ms milliseconds have passed.
template <class P>
bool PumpUntil(P Done, int Ms) {
  // The deadline is fixed once at the start. Done is tested before the clock, so a condition that
  // already holds gives true even when Ms is 0.
  const auto end = Clock::now() + std::chrono::milliseconds(Ms);
  while (!Done()) {
    if (Clock::now() > end) return false;
    // Waits on no handles, only for input, and at most 10 ms. The limit matters because Done may
    // depend on something a worker thread changes without posting a message; an endless wait could
    // then miss it.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  return true;
}

// The condition can't come true, so messages run for the full time. Tests use it to give an
// unwanted extra event the chance to arrive before they check counts.
void Pump(int Ms) {
  PumpUntil([] { return false; }, Ms);
}

// Every worker of a test has deleted itself before the next test starts.
void ExpectWorkersGone() {
  // A worker may still need calls run on this thread before it can end, so the count is awaited
  // while messages run rather than by sleeping.
  EXPECT_TRUE(PumpUntil([] { return TNotifyThread::LiveCount == 0; }, 60000));
}

// A thread whose work is a function given by the test. It starts suspended, so handlers and
// FreeOnTerminate can be set before Start. Bodies capture test locals by reference, so those
// locals have to outlive the thread.
class Worker : public TThread {
public:
  explicit Worker(std::function<void(Worker&)> Body) : TThread(true), body_(std::move(Body)) {}
  ~Worker() override { ++destroyed; }
  // Atomic because the destructor and the test may run on different threads. It is not reset
  // between tests, so a test compares it with a value taken beforehand.
  static inline std::atomic<int> destroyed{0};

protected:
  void Execute() override { body_(*this); }

private:
  std::function<void(Worker&)> body_;
};

TEST(ThreadSync, SynchronizeRunsOnTheApplicationThreadWhileTheWorkerWaits) {
  std::atomic<bool> passed{false};
  DWORD ranOn = 0;
  // Starts as true so that the EXPECT_FALSE below also fails if the synchronized call did not run
  // at all.
  bool passedDuringCall = true;
  std::string raisedAgain;
  Worker w([&](Worker& self) {
    self.Synchronize([&] {
      ranOn = GetCurrentThreadId();
      // Reads the flag the worker sets right after Synchronize returns. Seeing false here shows
      // that the worker was still held in the call.
      passedDuringCall = passed;
    });
    passed = true;
    try {
      // The exception is thrown on the application's thread but has to come out of Synchronize on
      // the worker, where the catch below records its message.
      self.Synchronize([] { throw EConvertError("raised on the application's thread"); });
    } catch (const EConvertError& e) {
      raisedAgain = e.Message;
    }
  });
  w.Start();
  ASSERT_TRUE(PumpUntil([&] { return w.Finished(); }, 60000));
  w.WaitFor();
  EXPECT_EQ(ranOn, MainThreadID);
  EXPECT_FALSE(passedDuringCall);
  EXPECT_EQ(raisedAgain, "raised on the application's thread");
}

TEST(ThreadSync, OnTerminateRunsOnTheApplicationThread) {
  DWORD ranOn = 0;
  // Starts as true so that a handler that does not run fails the check, just as one that runs too
  // late does.
  bool finishedBefore = true;
  Worker w([](Worker&) {});
  w.OnTerminate = [&](TObject* Sender) {
    ranOn = GetCurrentThreadId();
    finishedBefore = static_cast<Worker*>(Sender)->Finished();
  };
  w.Start();
  w.WaitFor();  // on the application's thread: runs the waiting call meanwhile
  EXPECT_EQ(ranOn, MainThreadID);
  EXPECT_FALSE(finishedBefore);
}

TEST(ThreadSync, FreeOnTerminateFreesOnceAfterTheEnd) {
  const int before = Worker::destroyed;
  std::atomic<bool> terminated{false};
  auto* w = new Worker([](Worker& self) { self.Synchronize([] {}); });
  // Has to be set before Start: once running, the thread may delete itself, and the pointer w must
  // not be used after that.
  w->FreeOnTerminate = true;
  w->OnTerminate = [&](TObject*) {
    EXPECT_EQ(Worker::destroyed, before);  // not yet freed while its ending code runs
    terminated = true;
  };
  w->Start();
  ASSERT_TRUE(PumpUntil([&] { return Worker::destroyed == before + 1; }, 60000));
  EXPECT_TRUE(terminated);
  // Messages run a little longer so that a second deletion would show up in the count.
  Pump(50);
  EXPECT_EQ(Worker::destroyed, before + 1);
}

TEST(ThreadSync, CheckSynchronizeRunsWaitingCalls) {
  // A plain int is enough: the increments run inside CheckSynchronize on this thread, not on the
  // worker.
  int calls = 0;
  Worker w([&](Worker& self) {
    // Each Synchronize waits for its call to run before the next is handed over, so a single
    // CheckSynchronize can't be relied on to run all three.
    for (int i = 0; i < 3; ++i) self.Synchronize([&] { ++calls; });
  });
  w.Start();
  // No message loop here: only CheckSynchronize runs the calls.
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!w.Finished() && Clock::now() < end) {
    CheckSynchronize();
    std::this_thread::yield();
  }
  w.WaitFor();
  EXPECT_EQ(calls, 3);
  // With the worker ended and no call waiting, the result is false.
  EXPECT_FALSE(CheckSynchronize());
}

// --- the folder monitor -------------------------------------------------------------------

void Touch(const std::filesystem::path& P) { std::ofstream(P.string()).close(); }

// Counts events and keeps their times. The handler holds a pointer to this object, so the tests
// declare it outside the block in which the monitor lives.
struct Events {
  int count = 0;
  std::vector<Clock::time_point> at;
  TNotifyEvent Handler() {
    return [this](TObject*) {
      ++count;
      at.push_back(Clock::now());
    };
  }
};

TEST(FolderMonitor, DefaultsAndMissingFolders) {
  TFxFolderMonitor m(nullptr);
  EXPECT_EQ(m.Filter(), 27);
  EXPECT_TRUE(m.MonitorSubtree());
  EXPECT_EQ(m.DelayTime(), 0u);
  EXPECT_FALSE(m.Active());
  // Activating without a usable folder raises nothing; the monitor just stays inactive, as it does
  // below for a folder that does not exist.
  m.SetActive(true);  // no folder name
  EXPECT_FALSE(m.Active());
  m.SetFolderName("/nonexistent/tagvane-folder");
  m.SetActive(true);
  EXPECT_FALSE(m.Active());
  // The mask is made of the Windows notification bits: 0x001 for file names and 0x100 for security
  // give 0x101.
  EXPECT_EQ(ChangeNotifyMask(FileChange(fnFileName) | FileChange(fnSecurity)), 0x101u);
}

// Opens the loading state to the test, so that it can play the part of the form reader.
class LoadingMonitor : public TFxFolderMonitor {
public:
  using TFxFolderMonitor::TFxFolderMonitor;
  void BeginLoad() { SetLoading(true); }
};

TEST(FolderMonitor, ActiveFromAFormFileWaitsForTheEndOfLoading) {
  testsupport::TempDir dir;
  {
    // The monitor has a block of its own: it must be destroyed before ExpectWorkersGone waits for
    // the worker count to reach zero.
    LoadingMonitor m(nullptr);
    m.BeginLoad();
    m.SetFolderName(dir.path().string());
    m.SetActive(true);  // as the form reader sets it
    EXPECT_FALSE(m.Active());
    m.Loaded();
    EXPECT_TRUE(m.Active());
  }
  ExpectWorkersGone();
}

TEST(FolderMonitor, EveryChangeWithoutDelay) {
  testsupport::TempDir dir;
  Events ev;
  {
    TFxFolderMonitor m(nullptr);
    // With names alone in the filter, making a file counts as one change; a wider filter could
    // report the same Touch more than once.
    m.SetFilter(FileChange(fnFileName));
    m.SetFolderName(dir.path().string());
    m.OnChange = ev.Handler();
    m.SetActive(true);
    ASSERT_TRUE(m.Active());
    Touch(dir.path() / "one");
    EXPECT_TRUE(PumpUntil([&] { return ev.count >= 1; }, 60000));
    Pump(300);
    EXPECT_EQ(ev.count, 1);
  }
  ExpectWorkersGone();
}

TEST(FolderMonitor, ABurstGivesOneEventAfterTheDelay) {
  testsupport::TempDir dir;
  Events ev;
  {
    TFxFolderMonitor m(nullptr);
    m.SetFolderName(dir.path().string());
    m.SetDelayTime(1000);
    m.OnChange = ev.Handler();
    m.SetActive(true);
    // Taken before the first file is made, so the time measured below can't come out too short.
    const auto first = Clock::now();
    for (int i = 0; i < 10; ++i) {
      Touch(dir.path() / ("f" + std::to_string(i)));
      // Spreads the ten files over roughly 400 ms, well inside the 1000 ms delay, and lets the
      // monitor handle changes between them.
      Pump(40);
    }
    EXPECT_TRUE(PumpUntil([&] { return ev.count >= 1; }, 60000));
    // Longer than the delay, so a second event still pending would fire before the count is
    // checked.
    Pump(1500);
    ASSERT_EQ(ev.count, 1);
    // The bound is 100 ms below the delay, which leaves room for timer inaccuracy.
    EXPECT_GE(ev.at[0] - first, std::chrono::milliseconds(900));
  }
  ExpectWorkersGone();
}

TEST(FolderMonitor, DelayZeroWhilePendingCancelsTheEvent) {
  testsupport::TempDir dir;
  Events ev;
  {
    TFxFolderMonitor m(nullptr);
    m.SetFolderName(dir.path().string());
    m.SetDelayTime(1000);
    m.OnChange = ev.Handler();
    m.SetActive(true);
    Touch(dir.path() / "a");
    // Long enough for the change to arrive and start the timer, but well short of the 1000 ms at
    // which it fires.
    Pump(300);
    EXPECT_EQ(m.DelayTime(), 1000u);  // the pending timer's
    m.SetDelayTime(0);
    Pump(1500);
    EXPECT_EQ(ev.count, 0);
  }
  ExpectWorkersGone();
}

TEST(FolderMonitor, SubFoldersOnlyWithMonitorSubtree) {
  testsupport::TempDir dir;
  // Made before the monitor starts, so that its creation can't count as a change.
  std::filesystem::create_directory(dir.path() / "sub");
  Events ev;
  {
    TFxFolderMonitor m(nullptr);
    m.SetFilter(FileChange(fnFileName));
    m.SetFolderName(dir.path().string());
    m.SetMonitorSubtree(false);
    m.OnChange = ev.Handler();
    m.SetActive(true);
    Touch(dir.path() / "sub" / "x");
    Pump(500);
    EXPECT_EQ(ev.count, 0);
    m.SetMonitorSubtree(true);  // restarts the running watcher
    EXPECT_TRUE(m.Active());
    Touch(dir.path() / "sub" / "y");
    EXPECT_TRUE(PumpUntil([&] { return ev.count == 1; }, 60000));
  }
  ExpectWorkersGone();
}

TEST(FolderMonitor, AFilterChangeRestartsTheWatcher) {
  testsupport::TempDir dir;
  Events ev;
  {
    TFxFolderMonitor m(nullptr);
    m.SetFolderName(dir.path().string());
    m.OnChange = ev.Handler();
    m.SetActive(true);
    // The filter changes while the monitor is active; the checks below show that it stays active
    // and that the new filter is in force.
    m.SetFilter(FileChange(fnDirName));
    EXPECT_TRUE(m.Active());
    Touch(dir.path() / "file");
    Pump(500);
    EXPECT_EQ(ev.count, 0);  // file names are no longer watched
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_TRUE(PumpUntil([&] { return ev.count == 1; }, 60000));
  }
  ExpectWorkersGone();
}

TEST(FolderMonitor, SwitchedOffInsideOnChange) {
  testsupport::TempDir dir;
  int count = 0;
  {
    TFxFolderMonitor m(nullptr);
    m.SetFolderName(dir.path().string());
    m.OnChange = [&](TObject*) {
      ++count;
      // The monitor is switched off from within its own event, so stopping must not wait for a
      // worker that is itself waiting for this handler to return.
      m.SetActive(false);
    };
    m.SetActive(true);
    Touch(dir.path() / "a");
    EXPECT_TRUE(PumpUntil([&] { return count == 1; }, 60000));
    EXPECT_FALSE(m.Active());
    Touch(dir.path() / "b");
    Pump(300);
    EXPECT_EQ(count, 1);
  }
  ExpectWorkersGone();
}

TEST(FolderMonitor, DestroyedWhileItsWorkerWaitsOrEnds) {
  testsupport::TempDir dir;
  int count = 0;
  for (int round = 0; round < 3; ++round) {
    auto* m = new TFxFolderMonitor(nullptr);
    m->SetFolderName(dir.path().string());
    m->OnChange = [&](TObject*) { ++count; };
    m->SetActive(true);
    Touch(dir.path() / ("w" + std::to_string(round)));
    // No messages run: the worker is (or soon will be) waiting in Synchronize.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 100));
    if (round == 2) m->SetActive(false);  // the worker is ending when the monitor goes
    delete m;
    // The first place in the round where messages run: a call left waiting by the worker is
    // handled here, after its monitor is gone, and must not reach OnChange.
    ExpectWorkersGone();
  }
  EXPECT_EQ(count, 0);  // the waiting change reached no monitor
}

}  // namespace fx_notify_test
