/*
 * Gives the test tree its keys and event records, builds its position cache on the calling thread,
 * compares bitmaps and collects the nodes of a walk without initialising them. It also starts a
 * watchdog thread before the tests run. The start of a test arms it with a deadline and the end
 * disarms it, both under one lock shared with the thread.
 */
#include "tests/grove/GroveTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace grovetest {

TTestTree::TTestTree(TComponent* AOwner) : TBaseGroveTree(AOwner) {
  SetNodeDataSize(8);
  OnInitNode = [this](TBaseGroveTree*, PGroveNode, PGroveNode Node, TGroveNodeInitStates&) {
    Initialised.push_back(Node);
    // Keys count from 1, so 0 means none yet. A node initialised again, or one that already has a
    // key, keeps it.
    if (Key(Node) == 0) SetKey(Node, NextKey++);
  };
  OnFreeNode = [rec = Rec](TBaseGroveTree*, PGroveNode Node) { rec->Freed.push_back(Node); };
  OnStructureChange = [rec = Rec](TBaseGroveTree*, PGroveNode Node, TChangeReason Reason) {
    rec->Structure.emplace_back(Node, Reason);
  };
}

void TTestTree::BuildCacheNow() {
  // Queued from the start (as every validation is), then taken back from the worker.
  InvalidateCache();
  ValidateCache();
  InterruptValidation();
  // The stop request is withdrawn before the direct call, and UseCache is entered only if that
  // call reports success.
  DoStateChange({}, {TGroveTreeState::StopValidation});
  if (DoValidateCache()) DoStateChange({TGroveTreeState::UseCache});
}

bool SamePixels(HBITMAP A, HBITMAP B, int W, int H) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ oa = SelectObject(a, A), ob = SelectObject(b, B);
  int differing = 0;
  // Colours are compared without the top byte. Afterwards the old objects go back in before the
  // DCs are deleted, so the caller's bitmaps are free again.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) differing += (GetPixel(a, x, y) & 0xFFFFFF) != (GetPixel(b, x, y) & 0xFFFFFF);
  SelectObject(a, oa);
  SelectObject(b, ob);
  DeleteDC(a);
  DeleteDC(b);
  return differing == 0;
}

std::vector<PGroveNode> Forward(TBaseGroveTree& T, bool VisibleOnly) {
  std::vector<PGroveNode> out;
  for (PGroveNode n = VisibleOnly ? T.GetFirstVisibleNoInit() : T.GetFirstNoInit(); n;
       n = VisibleOnly ? T.GetNextVisibleNoInit(n) : T.GetNextWithoutInit(n))
    out.push_back(n);
  return out;
}

std::vector<PGroveNode> Backward(TBaseGroveTree& T, bool VisibleOnly) {
  std::vector<PGroveNode> out;
  for (PGroveNode n = VisibleOnly ? T.GetLastVisibleNoInit() : T.GetLastNoInit(); n;
       n = VisibleOnly ? T.GetPreviousVisibleNoInit(n) : T.GetPreviousNoInit(n))
    out.push_back(n);
  return out;
}

namespace {

// Fails the run when one test takes longer than the limit: a hang in the worker
// hand-over must not stall the whole suite.
class GroveWatchdog : public ::testing::EmptyTestEventListener {
public:
  GroveWatchdog() {
    const char* limit = std::getenv("GROVE_TEST_TIMEOUT");
    FLimit = std::chrono::seconds(limit ? std::atoi(limit) : 120);
    FThread = std::thread([this] { Run(); });
  }
  ~GroveWatchdog() override {
    {
      std::lock_guard lock(FLock);
      // The flag changes under the lock, so the thread cannot miss it between its check and its
      // wait. The join then keeps the members alive until the thread has ended.
      FQuit = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  void OnTestStart(const ::testing::TestInfo& Info) override {
    std::lock_guard lock(FLock);
    FName = std::string(Info.test_suite_name()) + "." + Info.name();
    FDeadline = std::chrono::steady_clock::now() + FLimit;
    FArmed = true;
    FWake.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(FLock);
    FArmed = false;
  }

private:
  void Run() {
    std::unique_lock lock(FLock);
    while (!FQuit) {
      if (!FArmed) {
        FWake.wait(lock);
        continue;
      }
      // A timeout alone is not enough: before the lock is regained, the test may have ended or the
      // next one may have moved the deadline.
      if (FWake.wait_until(lock, FDeadline) == std::cv_status::timeout && FArmed &&
          std::chrono::steady_clock::now() >= FDeadline) {
        std::fprintf(stderr, "\nwatchdog: %s hangs (over %lld s); stopping the run\n", FName.c_str(),
                     static_cast<long long>(FLimit.count()));
        std::fflush(stderr);
        // Leaves at once without running destructors, which could wait for the hung thread.
        std::_Exit(3);
      }
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::chrono::seconds FLimit;
  std::chrono::steady_clock::time_point FDeadline;
  std::string FName;
  bool FArmed = false;
  bool FQuit = false;
  std::thread FThread;
};

// Runs during static initialisation. The listener list takes ownership of the watchdog and deletes
// it.
const bool GroveWatchdogInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new GroveWatchdog);
  return true;
}();

}  // namespace
}  // namespace grovetest
