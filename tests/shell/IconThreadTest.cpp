// The icon thread: newest requests first, answers equal to the shell's, clearing while
// the thread works, lifetimes, controls without windows and the assertion texts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "platform/shell/ShellAPI.h"
#include "shell/GroveIconThread.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace iconthread_test {

using namespace nstest;
using GroveIconThread::IconRequest;
using GroveIconThread::PIconRequest;
using GroveIconThread::TGroveImageThread;
using GroveIconThread::TGroveImageThreadManager;

// The message number every request in these tests carries. The form's replaced window procedure
// recognises an answer by it and passes all other messages on.
constexpr UINT kReply = 0x8034;

// A thread whose extraction can be held at a gate, counting what it does.
class GatedThread : public TGroveImageThread {
public:
  // Entered rises before the gate and Allowed falls behind it, so Entered == 2 with one extraction
  // allowed means the first has gone through and the second is held. Allowed falls even when the
  // gate is open and may then be negative, which is why the tests assign it instead of adding to
  // it.
  void ExtractInfo(LPITEMIDLIST PIDL, PIconRequest Info) override {
    ++Entered;
    while (Gated && Allowed.load() <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --Allowed;
    TGroveImageThread::ExtractInfo(PIDL, Info);
  }
  void RequestVanished() override { ++Vanished; }
  void ReleaseRequest(PIconRequest Info, IMalloc* Malloc) override {
    // A null request is passed on but not counted, so Released is the number of real requests
    // given back.
    if (Info) ++Released;
    TGroveImageThread::ReleaseRequest(Info, Malloc);
  }
  // Static because the manager creates and ends the threads itself. The counts survive a thread's
  // end and can be set before one exists, but they carry over between tests unless SetUp resets
  // them.
  static inline std::atomic<int> Entered{0}, Allowed{0}, Vanished{0}, Released{0};
  static inline std::atomic<bool> Gated{false};
};

class GatedManager : public TGroveImageThreadManager {
protected:
  // The manager obtains its thread through this method, so overriding it is enough to put the gate
  // and the counters into the manager's normal work.
  TGroveImageThread* CreateImageThread() override { return new GatedThread(); }
};

// Waits for a condition, handling this thread's messages meanwhile unless told not to.
template <class Pred>
bool WaitUntil(Pred pred, bool pump = true, int ms = 60000) {
  // Each turn sleeps for at least a millisecond, so ms is a lower bound on the time allowed, not
  // an exact limit.
  for (int i = 0; i < ms; ++i) {
    // Answers arrive as messages to a window of this thread, so a condition on them can only come
    // true if messages are handled here. Without pumping, a posted answer stays waiting.
    if (pump) windriver::Pump();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, since the condition may have come true during the final sleep.
  return pred();
}

// Holds a folder with five items, a form that collects the answers and a manager with gated
// threads. No control is registered yet, so each test decides when the thread starts.
class IconThread : public ::testing::Test {
protected:
  void SetUp() override {
    GatedThread::Entered = 0;
    GatedThread::Allowed = 0;
    GatedThread::Vanished = 0;
    GatedThread::Released = 0;
    GatedThread::Gated = false;
    root = home.path() / "icons";
    fs::create_directories(root / "Folder");
    for (const char* name : {"a.txt", "b.mp3", "c.png", "d.exe"}) testsupport::WriteAll(root / name, "x");
    folder = TNamespace::CreateFromPath(W(root.string()));
    items = Children(*folder, true, true, false);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(10, 10, 100, 100);
    // Asking for the handle creates the window; without one there would be nothing to post the
    // answers to.
    form->Handle();
    TWndMethod old = form->WindowProc;
    // The old procedure is captured by value, because the property it came from is overwritten
    // here. The manager is read through this when a message arrives, so it may be created further
    // down.
    form->WindowProc = [this, old](TMessage& m) {
      if (m.Msg == kReply) {
        auto* request = reinterpret_cast<PIconRequest>(m.WParam);
        // The fields are copied out before the request is released. Once delivered, the request
        // belongs to the receiver, which must release it exactly once.
        answers.push_back({request->UserData, request->IconIndex});
        manager->ReleaseItem(request, nullptr);
        return;
      }
      old(m);
    };
    manager = new GatedManager();
  }
  void TearDown() override {
    // Opened first, so that a thread still held in an extraction can finish before its control is
    // unregistered. The form goes last, because the manager still refers to it until then.
    GatedThread::Gated = false;
    manager->UnRegisterControl(form.get());
    manager->Release();
    form.reset();
  }
  int ShellIndex(TNamespace* ns) {
    SHFILEINFOW info;
    // With SHGFI_PIDL the first argument is read as an item identifier list, not a path, hence the
    // cast.
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(ns->AbsolutePIDL()), 0, &info, sizeof info,
                   SHGFI_SYSICONINDEX | SHGFI_SHELLICONSIZE | SHGFI_PIDL | SHGFI_SMALLICON);
    return info.iIcon;
  }

  // Members are destroyed in reverse order, so the home, declared first, outlives the folder and
  // the items made from it.
  ScratchHome home;
  fs::path root;
  std::unique_ptr<TNamespace> folder;
  std::vector<std::unique_ptr<TNamespace>> items;
  std::unique_ptr<TForm> form;
  GatedManager* manager = nullptr;
  std::vector<std::pair<std::intptr_t, int>> answers;
};

TEST_F(IconThread, NewestFirstAndTheShellsIndexes) {
  manager->RegisterControl(form.get());
  // The folder and the four files. The indexes used below rely on there being at least four items.
  ASSERT_EQ(items.size(), 5u);
  // Pointer-sized user data: a value above 32 bits comes back whole.
  const std::intptr_t big = static_cast<std::intptr_t>(0x123456789ALL);
  // Holding the queue keeps the thread from taking a request before all four are in place;
  // otherwise the order of the answers would depend on timing.
  TList* queue = manager->LockThreadList();
  ASSERT_NE(queue, nullptr);
  manager->AddNewItem(form.get(), kReply, items[0]->AbsolutePIDL(), false, big + 0, 0);
  manager->AddNewItem(form.get(), kReply, items[1]->AbsolutePIDL(), false, big + 1, 0);
  manager->AddNewItem(form.get(), kReply, items[2]->AbsolutePIDL(), false, big + 2, 0);
  // Inserting puts the request at the opposite end from adding. The queue is now 3, 0, 1, 2 and is
  // served from its back.
  manager->InsertNewItem(form.get(), kReply, items[3]->AbsolutePIDL(), false, big + 3, 0);
  EXPECT_EQ(queue->Count(), 4);
  manager->UnlockThreadList();
  ASSERT_TRUE(WaitUntil([&] { return answers.size() == 4; }));
  std::vector<std::intptr_t> order;
  // The user data minus the base gives the item's position, so each answer is checked against its
  // own item in whatever order it came.
  for (auto& [user, index] : answers) {
    order.push_back(user);
    EXPECT_EQ(index, ShellIndex(items[static_cast<std::size_t>(user - big)].get())) << user - big;
  }
  // Taken from the back of 3, 0, 1, 2: the last one added comes first and the inserted one last.
  EXPECT_EQ(order, (std::vector<std::intptr_t>{big + 2, big + 1, big + 0, big + 3}));
}

TEST_F(IconThread, ClearingWhileTheThreadWorks) {
  // Closed before the control is registered, so not even the new thread's first extraction can
  // slip through.
  GatedThread::Gated = true;
  manager->RegisterControl(form.get());
  manager->AddNewItem(form.get(), kReply, items[0]->AbsolutePIDL(), false, 10, 0);  // A
  manager->AddNewItem(form.get(), kReply, items[1]->AbsolutePIDL(), false, 11, 0);  // B, served first
  GatedThread::Allowed = 1;
  // B answered and posted, not yet handled; the thread is now held on A.
  ASSERT_TRUE(WaitUntil([&] { return GatedThread::Entered == 2; }, false));
  EXPECT_TRUE(answers.empty());
  TList* queue = manager->LockThreadList();
  // A request stays in the queue while its extraction runs: A is still listed although the thread
  // is working on it, and B is gone.
  ASSERT_EQ(queue->Count(), 1);
  manager->UnlockThreadList();
  // Not yet pumped: the clear hands over B's answer, then drops A.
  manager->ClearPendingItems(form.get(), kReply, nullptr);
  // No messages were pumped since the last check, so the clear itself must have delivered B. Had
  // it left B's message behind, an answer would have turned up after the control's requests were
  // cleared.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, 11);
  EXPECT_EQ(GatedThread::Released, 2);  // B by its receiver, A by the clear
  // Lets A's extraction finish. The thread then finds that its request is no longer there and
  // reports it as vanished instead of posting it.
  GatedThread::Allowed = 1;
  ASSERT_TRUE(WaitUntil([&] { return GatedThread::Vanished == 1; }));
  // Gives a wrongly posted answer time to arrive; checking at once could miss it.
  windriver::PumpFor(50);
  EXPECT_EQ(answers.size(), 1u);  // A was never posted

  // One node's requests only.
  queue = manager->LockThreadList();
  manager->AddNewItem(form.get(), kReply, items[0]->AbsolutePIDL(), false, 1, 0);
  manager->AddNewItem(form.get(), kReply, items[1]->AbsolutePIDL(), false, 2, 0);
  manager->AddNewItem(form.get(), kReply, items[2]->AbsolutePIDL(), false, 1, 0);
  // Of the user data 1, 2, 1 both requests with 1 must go, not just the first match. The lock is
  // held throughout, so the thread cannot change the count in between.
  manager->ClearPendingItem(form.get(), 1, kReply, nullptr);
  ASSERT_EQ(queue->Count(), 1);
  EXPECT_EQ(static_cast<PIconRequest>(queue->Get(0))->UserData, 2);
  manager->UnlockThreadList();
  GatedThread::Gated = false;
  ASSERT_TRUE(WaitUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1].first, 2);
}

TEST_F(IconThread, LifetimesAndControlsWithoutWindows) {
  // A null result means nothing was locked, so no unlock follows.
  EXPECT_EQ(manager->LockThreadList(), nullptr);  // no thread, no queue
  // The form is not registered here either, yet nothing is thrown. The assertion tested below is
  // seen while a thread exists.
  manager->AddNewItem(form.get(), kReply, items[0]->AbsolutePIDL(), false, 1, 0);  // nothing without a thread
  manager->RegisterControl(form.get());
  TGroveImageThread* first = manager->ImageThread();
  ASSERT_NE(first, nullptr);
  // The id is copied now because unregistering the only control ends this thread, and the pointer
  // must not be used after that.
  const DWORD firstId = first->ThreadID();
  manager->UnRegisterControl(form.get());
  EXPECT_EQ(manager->ImageThread(), nullptr);
  manager->RegisterControl(form.get());
  ASSERT_NE(manager->ImageThread(), nullptr);
  EXPECT_NE(manager->ImageThread()->ThreadID(), firstId);

  // A control without a window: its answers are released by the thread.
  TWinControl windowless(nullptr);
  manager->RegisterControl(&windowless);
  for (int i = 0; i < 3; ++i)
    manager->AddNewItem(&windowless, kReply, items[static_cast<std::size_t>(i)]->AbsolutePIDL(), false, i, 0);
  ASSERT_TRUE(WaitUntil([&] { return GatedThread::Released == 3; }));
  // Sending answers must not create a window as a side effect, as asking for the handle would.
  EXPECT_FALSE(windowless.HandleAllocated());
  // The control is a local object, so it has to be unregistered before it goes out of scope.
  manager->UnRegisterControl(&windowless);
  EXPECT_NE(manager->ImageThread(), nullptr);  // the form is still registered

  // The assertion texts, with the module and the line.
  TWinControl stranger(nullptr);
  try {
    manager->AddNewItem(&stranger, kReply, items[0]->AbsolutePIDL(), false, 0, 0);
    FAIL();
  } catch (const EAssertionFailed& e) {
    // Finding the text at position 0 means the message starts with it. The line number that
    // follows is left open, so edits to the unit don't break the test.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Trying to add Image Thread Item to a unregistered control (GroveIconThread, line ", 0),
              0u)
        << e.what();
  }
  try {
    manager->ClearPendingItems(&stranger, kReply, nullptr);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Trying to clear pending Image Thead Items from an unregistered control (GroveIconThread, line ", 0),
              0u)
        << e.what();
  }
  // Repeated calls must return the same shared manager.
  EXPECT_EQ(GroveIconThread::ImageThreadManager(), GroveIconThread::ImageThreadManager());
}

}  // namespace iconthread_test
