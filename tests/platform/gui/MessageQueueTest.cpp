// The message queue: sending between threads, nested loops, retrieval order and
// filters, timers, hooks, text between 8-bit and UTF-16 procedures, procedure thunks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Threads.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;

namespace {

// Exercises message delivery across real threads, nested loops, timers, hooks and text conversion,
// then the tree of windows and their classes. Worker supplies a second thread with a window and a
// running loop, using whatever procedure the test passes in, while windows from Make report to the
// shared log, whose answers reply for them. Hook handles, traces and received text sit in globals
// or statics because hook and window procedures are plain function pointers that cannot capture.
// The main thread's queue and the log are shared by the tests of one process, so a test has to
// destroy its windows, remove its hooks and clear its answers before it ends.
constexpr UINT kAsk = WM_USER + 1, kBack = WM_USER + 2, kStop = WM_USER + 3;

// A window on its own thread, running a message loop until it gets WM_QUIT.
class Worker {
public:
  // Returns only when the new thread has published its window, so hwnd() and threadId() are valid
  // as soon as the object exists.
  explicit Worker(WNDPROC proc) {
    // Started in the body and not in the initialiser list: thread_ is declared before the two
    // atomics that the thread writes to, so they must be constructed first.
    thread_ = std::thread([this, proc] {
      // A local static is initialised once, and other threads wait for that, so several workers
      // can share the class without registering it twice.
      static const bool reg = [] {
        WNDCLASSW wc;
        // One class procedure serves all workers and finds the test's own procedure in the
        // window's user data. Messages sent during creation come before that is stored, find 0 and
        // take the default path.
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          auto p = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWL_USERDATA));
          return p ? p(h, m, w, l) : DefWindowProcW(h, m, w, l);
        };
        wc.lpszClassName = u"WorkerWnd";
        return RegisterClassW(&wc) != 0;
      }();
      (void)reg;
      HWND h = CreateWindowExW(0, u"WorkerWnd", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      SetWindowLongPtrW(h, GWL_USERDATA, reinterpret_cast<LONG_PTR>(proc));
      // Stored before hwnd_, because the constructor waits for hwnd_ alone. In the other order it
      // could return while threadId_ is still 0, and the quit message would go astray.
      threadId_ = GetCurrentThreadId();
      hwnd_ = h;
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
      // Only the thread that made a window may destroy it, so this is done here after the loop and
      // not in the destructor.
      DestroyWindow(h);
    });
    while (!hwnd_) std::this_thread::yield();
  }
  ~Worker() {
    // Ends the loop from outside. The join then waits for any handler still running and for the
    // window's destruction.
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }

private:
  std::thread thread_;
  std::atomic<HWND> hwnd_{nullptr};
  std::atomic<DWORD> threadId_{0};
};

// Atomic because the worker's thread writes it and the test's thread reads it.
std::atomic<DWORD> gHandledOn{0};
// Set before the worker starts and left unchanged while it runs, so a plain variable is enough.
HWND gMainWindow = nullptr;

TEST(MessageQueue, SendToAnotherThreadRunsThereAndReturnsItsResult) {
  Worker w([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == kAsk) {
      gHandledOn = GetCurrentThreadId();
      // Treats the two parameters differently, so swapping them would show: 4 and 2 give 42, but 2
      // and 4 would give 24.
      return static_cast<LRESULT>(wp * 10 + lp);
    }
    return DefWindowProcW(h, m, wp, lp);
  });
  EXPECT_EQ(SendMessageW(w.hwnd(), kAsk, 4, 2), 42);
  EXPECT_EQ(gHandledOn.load(), w.threadId());
  EXPECT_NE(gHandledOn.load(), GetCurrentThreadId());
  EXPECT_EQ(GetWindowThreadProcessId(w.hwnd(), nullptr), w.threadId());
}

TEST(MessageQueue, AWaitingSenderHandlesMessagesSentBackToIt) {
  gMainWindow = Make("Main", WS_POPUP, 0, 0, 10, 10);
  TheLog().answers[{gMainWindow, kBack}] = [](HWND, WPARAM wp, LPARAM) -> LRESULT {
    return static_cast<LRESULT>(wp + 1);
  };
  Worker w([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    // While the main thread waits for this answer, ask it something.
    if (m == kAsk) return SendMessageW(gMainWindow, kBack, wp, 0) * 2;
    return DefWindowProcW(h, m, wp, lp);
  });
  // Both threads wait for each other here: main for the answer to kAsk, the worker for the answer
  // to kBack. It works only because a blocked sender still serves messages sent to it. The 20
  // becomes 21 in the main window, and the worker doubles it to 42.
  EXPECT_EQ(SendMessageW(w.hwnd(), kAsk, 20, 0), 42);
  TheLog().answers.clear();
  DestroyWindow(gMainWindow);
}

TEST(MessageQueue, AThreadWaitingForInputServesSendsFromOthers) {
  // The main thread waits inside its message loop (in the window system's event loop
  // once a window is shown); a worker's send still gets through, and so does its quit.
  HWND main = Make("Main", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
  windriver::Pump();
  TheLog().answers[{main, kAsk}] = [](HWND, WPARAM wp, LPARAM) -> LRESULT { return static_cast<LRESULT>(wp) + 1; };
  // Taken outside the lambda, where the same call would give the new thread's identifier.
  DWORD self = GetCurrentThreadId();
  std::atomic<LRESULT> answer{0};
  std::thread t([&] {
    // Gives the main thread time to settle into GetMessageW, so that the send has to reach a
    // thread that is already waiting.
    Sleep(50);
    answer = SendMessageW(main, kAsk, 41, 0);
    // Posted after the send has returned, so the loop cannot end before the answer is stored.
    PostThreadMessageA(self, WM_QUIT, 0, 0);
  });
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  t.join();
  EXPECT_EQ(answer.load(), 42);
  TheLog().answers.clear();
  DestroyWindow(main);
}

TEST(MessageQueue, SendTimeoutAndNotify) {
  static std::atomic<int> notified{0};
  Worker w([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == kAsk) {
      // Far longer than the 30 ms allowed below, so the sender gives up while this handler is
      // still asleep.
      Sleep(300);
      return 1;
    }
    if (m == kBack) ++notified;
    return DefWindowProcW(h, m, wp, lp);
  });
  // A marker value: after a time-out the caller's variable must be untouched.
  ULONG_PTR result = 77;
  EXPECT_EQ(SendMessageTimeoutA(w.hwnd(), kAsk, 0, 0, SMTO_NORMAL, 30, &result), 0);
  EXPECT_EQ(result, 77u);
  // Returns without waiting for the worker, which may still be asleep over kAsk; hence the polling
  // that follows.
  EXPECT_TRUE(SendNotifyMessageA(w.hwnd(), kBack, 0, 0));
  for (int i = 0; i < 12000 && notified == 0; ++i) Sleep(5);  // a minute at most
  EXPECT_EQ(notified.load(), 1);
  // A window that is gone answers 0.
  EXPECT_EQ(SendMessageW(reinterpret_cast<HWND>(0x7FFF0000), kAsk, 0, 0), 0);
}

TEST(MessageQueue, PostThreadMessageReachesAWorkerLoop) {
  static std::atomic<int> got{0};
  std::atomic<DWORD> id{0};
  std::thread t([&] {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread gets its queue
    // Published only once the queue exists, because the main thread posts as soon as it sees the
    // identifier, and a post to a thread without a queue fails.
    id = GetCurrentThreadId();
    while (GetMessageA(&m, nullptr, 0, 0))
      if (m.message == kAsk && m.hwnd == nullptr) got += static_cast<int>(m.wParam);
    // GetMessageA fills in m even when it returns 0 for WM_QUIT, so wParam is the exit code. With
    // the posts handled first the sum is 5 + 7 + 1000 * 3 = 3012; a quit that overtook them would
    // lose the 5 or the 7.
    got += 1000 * static_cast<int>(m.wParam);  // the quit code
  });
  while (!id) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessageA(id, kAsk, 5, 0));
  EXPECT_TRUE(PostThreadMessageA(id, kAsk, 7, 0));
  EXPECT_TRUE(PostThreadMessageA(id, WM_QUIT, 3, 0));
  t.join();
  EXPECT_EQ(got.load(), 3012);
  EXPECT_FALSE(PostThreadMessageA(id, kAsk, 0, 0));  // the thread and its queue are gone
}

TEST(MessageQueue, NestedLoopsEndInOrderAndPassTheQuitOn) {
  HWND h = Make("N", WS_POPUP, 0, 0, 10, 10);
  std::vector<std::string> trace;
  // Plays the part of a modal dialog: entered from a dispatched message, it puts its own stop
  // message behind whatever is queued and runs a loop until that arrives.
  TheLog().answers[{h, kAsk}] = [&](HWND hh, WPARAM, LPARAM) -> LRESULT {
    trace.push_back("modal in");
    PostMessageW(hh, kStop, 0, 0);
    bool done = false;
    // Refers to done in the enclosing call, so kStop must not arrive after that call returns. Just
    // one is posted, and the inner loop consumes it.
    TheLog().answers[{hh, kStop}] = [&](HWND, WPARAM, LPARAM) -> LRESULT {
      trace.push_back("stop");
      done = true;
      return 0;
    };
    // done is tested before GetMessageW; after the stop message another call would block on an
    // empty queue.
    MSG m;
    while (!done && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    trace.push_back("modal out");
    return 0;
  };
  TheLog().answers[{h, kBack}] = [&](HWND, WPARAM wp, LPARAM) -> LRESULT {
    trace.push_back("back " + std::to_string(wp));
    return 0;
  };
  // Tests share the thread's queue when they run in one process: start from an empty one.
  for (MSG stale; PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&stale);
  PostMessageW(h, kAsk, 0, 0);
  PostMessageW(h, kBack, 1, 0);
  MSG m;
  // Takes a single message, kAsk, and leaves kBack in the queue for the inner loop to find.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  DispatchMessageW(&m);
  // The inner loop ran the messages posted before its own stop message.
  EXPECT_EQ(trace, (std::vector<std::string>{"modal in", "back 1", "stop", "modal out"}));

  // WM_QUIT ends an inner loop, which posts it again for the outer one.
  trace.clear();
  TheLog().answers[{h, kAsk}] = [&](HWND, WPARAM, LPARAM) -> LRESULT {
    MSG mm;
    while (GetMessageW(&mm, nullptr, 0, 0)) DispatchMessageW(&mm);
    trace.push_back("inner quit " + std::to_string(mm.wParam));
    // Retrieving WM_QUIT uses it up. Without this repeat the outer loop would wait for ever.
    PostQuitMessage(static_cast<int>(mm.wParam));
    return 0;
  };
  PostMessageW(h, kAsk, 0, 0);
  // A quit waits until the posted messages have been taken, so kAsk is dispatched first and its
  // inner loop is the one that meets the quit.
  PostQuitMessage(9);
  int loops = 0;
  while (GetMessageW(&m, nullptr, 0, 0)) {
    DispatchMessageW(&m);
    ++loops;
  }
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 9u);
  EXPECT_EQ(trace, (std::vector<std::string>{"inner quit 9"}));
  TheLog().answers.clear();
  DestroyWindow(h);
}

TEST(MessageQueue, RetrievalOrderAndFilters) {
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND b = Make("B", WS_POPUP, 0, 0, 10, 10);
  // Handles the messages from showing A, so that the ones made below are alone in the queue.
  windriver::Pump();
  SetTimer(a, 1, 10, nullptr);
  // Longer than the timer's 10 ms, so the timer is already due. Its last place in the order below
  // is then a matter of priority and not of lateness.
  Sleep(20);
  InvalidateRect(a, nullptr, FALSE);
  // Asked for before the messages are posted, to show that the order of retrieval does not follow
  // the order of the calls.
  PostQuitMessage(4);
  PostMessageW(b, kBack, 0, 0);
  PostMessageW(a, kAsk, 0, 0);
  PostThreadMessageA(GetCurrentThreadId(), kStop, 0, 0);
  MSG m;
  // A window filter keeps to that window; a range filter to those messages.
  ASSERT_TRUE(PeekMessageW(&m, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, kAsk);
  // Removes the thread message for good; the next check relies on that.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, kStop, kStop, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  // -1 as the window asks for messages that belong to no window, which leaves out those posted to
  // A and B.
  ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_QUIT);  // no thread message is left, so the quit comes
  // Everything else: posted in order, then the quit, the paint, the timer.
  std::vector<UINT> order;
  // The count is bounded because a running timer comes due again and could keep the loop supplied.
  for (int i = 0; i < 5 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    order.push_back(m.message);
    // Retrieving WM_PAINT does not remove it. It returns for as long as the window has an invalid
    // area, so the area is validated here.
    if (m.message == WM_PAINT) ValidateRect(a, nullptr);
  }
  EXPECT_EQ(order, (std::vector<UINT>{kBack, kAsk, WM_QUIT, WM_PAINT, WM_TIMER}));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  KillTimer(a, 1);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(MessageQueue, MessagesOfADestroyedWindowAreDropped) {
  HWND a = Make("A", WS_POPUP, 0, 0, 10, 10);
  PostMessageW(a, kAsk, 0, 0);
  DestroyWindow(a);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, kAsk, kAsk, PM_REMOVE));
  // The handle no longer names a window, so the post fails instead of leaving a message that
  // nobody will take.
  EXPECT_FALSE(PostMessageW(a, kAsk, 0, 0));
}

TEST(MessageQueue, TimersDoNotPileUpAndStopWhenKilled) {
  HWND a = Make("T", WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(SetTimer(a, 5, 20, nullptr), 5u);
  Sleep(120);  // several periods pass unserved
  MSG m;
  int timers = 0;
  while (PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    ++timers;
    EXPECT_EQ(m.wParam, 5u);
  }
  // 120 ms hold six periods of 20 ms, but a due timer is only marked as due and yields one message
  // however often it has elapsed.
  EXPECT_EQ(timers, 1);
  EXPECT_TRUE(KillTimer(a, 5));
  EXPECT_FALSE(KillTimer(a, 5));
  Sleep(40);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

  // A timer with a procedure calls it on dispatch; thread timers get their own ids.
  static int calls = 0;
  // With no window the identifier passed in is ignored and a new one is returned, which has to be
  // kept for KillTimer.
  UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT msg, UINT_PTR, DWORD) {
    if (msg == WM_TIMER) ++calls;
  });
  EXPECT_NE(id, 0u);
  // Two of its 10 ms ticks, late on a busy machine: waited for, a minute at most.
  for (DWORD t0 = GetTickCount(); calls < 2 && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  EXPECT_GE(calls, 2);
  KillTimer(nullptr, id);
  DestroyWindow(a);
}

// CallNextHookEx is given the hook's own handle, which a procedure without captures can reach only
// through a global.
HHOOK gHooks[2];
std::vector<std::string> gHookTrace;

TEST(MessageQueue, HooksRunNewestFirstAndChain) {
  HWND a = Make("H", WS_POPUP, 0, 0, 10, 10);
  gHookTrace.clear();
  gHooks[0] = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        auto* c = reinterpret_cast<CWPSTRUCT*>(l);
        if (c->message == kAsk) gHookTrace.push_back("first");
        // Passes the message on to the next older hook; a hook that left this out would cut off
        // those installed before it.
        return CallNextHookEx(gHooks[0], code, w, l);
      },
      nullptr, GetCurrentThreadId());
  gHooks[1] = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        auto* c = reinterpret_cast<CWPSTRUCT*>(l);
        // Filtered by message, since the hook also sees whatever else is sent on the thread.
        if (c->message == kAsk) gHookTrace.push_back("second");
        return CallNextHookEx(gHooks[1], code, w, l);
      },
      nullptr, 0);
  SendMessageW(a, kAsk, 0, 0);
  EXPECT_EQ(gHookTrace, (std::vector<std::string>{"second", "first"}));
  // Posted messages do not pass the send hooks.
  gHookTrace.clear();
  PostMessageW(a, kAsk, 0, 0);
  windriver::Pump();
  EXPECT_TRUE(gHookTrace.empty());
  EXPECT_TRUE(UnhookWindowsHookEx(gHooks[1]));
  // The first removal already ended this hook, so a second one must report failure. The older hook
  // stays in place, as the next send shows.
  EXPECT_FALSE(UnhookWindowsHookEx(gHooks[1]));
  SendMessageW(a, kAsk, 0, 0);
  EXPECT_EQ(gHookTrace, (std::vector<std::string>{"first"}));
  UnhookWindowsHookEx(gHooks[0]);
  DestroyWindow(a);
}

HHOOK gCbt, gGet;

TEST(MessageQueue, CbtHookCanRefuseCreationAndGetMessageHookCanRewrite) {
  gCbt = SetWindowsHookExW(
      WH_CBT,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        if (code == HCBT_CREATEWND) {
          auto* c = reinterpret_cast<CBT_CREATEWNDW*>(l);
          // A non-zero result refuses the window before it has received any message, which the
          // empty log confirms below. The name is tested first because a window may be created
          // without one.
          if (c->lpcs->lpszName && std::u16string(c->lpcs->lpszName) == u"no") return 1;
        }
        return CallNextHookEx(gCbt, code, w, l);
      },
      nullptr, 0);
  Clear();
  EXPECT_EQ(Make("no", WS_POPUP, 0, 0, 10, 10), nullptr);
  EXPECT_TRUE(Take({WM_NCCREATE, WM_CREATE, WM_GETMINMAXINFO}).empty());
  HWND ok = Make("yes", WS_POPUP, 0, 0, 10, 10);
  EXPECT_NE(ok, nullptr);
  UnhookWindowsHookEx(gCbt);

  gGet = SetWindowsHookExW(
      WH_GETMESSAGE,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        auto* m = reinterpret_cast<MSG*>(l);
        // This hook runs after a message is fetched and before the caller sees it, so the change
        // from 1 to 99 turns up in the caller's copy.
        if (m->message == kAsk) m->wParam = 99;
        return CallNextHookEx(gGet, code, w, l);
      },
      nullptr, 0);
  PostMessageW(ok, kAsk, 1, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, kAsk, kAsk, PM_REMOVE));
  EXPECT_EQ(m.wParam, 99u);
  UnhookWindowsHookEx(gGet);
  DestroyWindow(ok);
}

std::string gNarrowText;
std::vector<unsigned> gNarrowChars;

TEST(MessageQueue, TextCrossesBetween8BitAndUtf16Procedures) {
  WNDCLASSA wc;
  // Registered through the A call, so this procedure works in 8-bit text, and what comes from the
  // W calls has to be converted on the way in.
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_SETTEXT) gNarrowText = reinterpret_cast<const char*>(l);
    if (m == WM_CHAR) gNarrowChars.push_back(static_cast<unsigned>(w));
    return DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "Narrow";
  RegisterClassA(&wc);
  // The literal is split because the e would otherwise be read as one more hex digit of the escape
  // before it.
  HWND a = CreateWindowExA(0, "Narrow",
                           "Gr\xC3\xBC\xC3\x9F"
                           "e",
                           WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a);
  EXPECT_FALSE(IsWindowUnicode(a));
  WCHAR buf[32];
  // Counted in UTF-16 units: the seven bytes of the title make five characters.
  EXPECT_EQ(GetWindowTextW(a, buf, 32), 5);
  EXPECT_EQ(std::u16string(buf), u"Grüße");
  SetWindowTextW(a, u"€uro");
  EXPECT_EQ(gNarrowText,
            "\xE2\x82\xAC"
            "uro");
  // Each call counts in its own units: four in UTF-16, but six bytes in UTF-8, where the euro sign
  // takes three.
  EXPECT_EQ(GetWindowTextLengthW(a), 4);
  EXPECT_EQ(GetWindowTextLengthA(a), 6);
  char small[5];
  // Five bytes hold the three of the euro sign, one for the u and the terminator.
  EXPECT_EQ(GetWindowTextA(a, small, 5), 4);  // cut short, never inside a character
  EXPECT_EQ(std::string(small),
            "\xE2\x82\xAC"
            "u");
  // Beside the terminator only two bytes remain, too few for the euro sign, so nothing is copied.
  EXPECT_EQ(GetWindowTextA(a, small, 3), 0);
  // Characters arrive as the procedure's units: UTF-8 bytes here, surrogate pairs joined.
  SendMessageW(a, WM_CHAR, 0x20AC, 0);
  // Half a surrogate pair makes no character, so nothing arrives until the other half is sent.
  // Together 0xD83D and 0xDE00 are U+1F600, the four bytes F0 9F 98 80.
  SendMessageW(a, WM_CHAR, 0xD83D, 0);
  SendMessageW(a, WM_CHAR, 0xDE00, 0);
  EXPECT_EQ(gNarrowChars, (std::vector<unsigned>{0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}));
  DestroyWindow(a);

  // And the other way: UTF-8 bytes sent to a UTF-16 window come as one character.
  HWND w = Make("W", WS_POPUP, 0, 0, 10, 10);
  Clear();
  // unsigned char keeps bytes above 0x7F from being sign-extended into wParam. Three messages go
  // out, and only the last completes a character.
  for (unsigned char b : std::string("\xE2\x82\xAC")) SendMessageA(w, WM_CHAR, b, 0);
  std::vector<WPARAM> got;
  for (auto& e : TheLog().entries)
    if (e.msg == WM_CHAR) got.push_back(e.wParam);
  EXPECT_EQ(got, (std::vector<WPARAM>{0x20AC}));
  SetWindowTextA(w, "\xC3\xA9t\xC3\xA9");
  // Five bytes of UTF-8 become three UTF-16 units.
  EXPECT_EQ(GetWindowTextW(w, buf, 32), 3);
  EXPECT_EQ(std::u16string(buf), u"été");
  DestroyWindow(w);
}

WNDPROC gOld;

TEST(MessageQueue, ProcedureThunksSubclassAndChain) {
  HWND h = Make("S", WS_POPUP, 0, 0, 10, 10);
  TheLog().answers[{h, kAsk}] = [](HWND, WPARAM, LPARAM) -> LRESULT { return 10; };
  gOld = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWL_WNDPROC));
  int calls = 0;
  // The thunk gives a capturing lambda an address that can stand wherever a plain window procedure
  // is expected, so this one can count in a local variable.
  WNDPROC thunk = CreateWindowProcThunk(
      [&](HWND hh, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kAsk) {
          ++calls;
          // Chains to the replaced procedure and adds to its answer: 5 + 10 = 15, which shows that
          // both of them ran.
          return 5 + CallWindowProcW(gOld, hh, m, w, l);
        }
        return CallWindowProcW(gOld, hh, m, w, l);
      },
      true);
  ASSERT_NE(thunk, nullptr);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(thunk))), gOld);
  EXPECT_EQ(SendMessageW(h, kAsk, 0, 0), 15);
  EXPECT_EQ(calls, 1);
  WNDPROC other = CreateWindowProcThunk([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  EXPECT_NE(other, thunk);
  // The old procedure goes back before the thunk is freed. Otherwise the window would keep calling
  // an address that may be handed to someone else.
  SetWindowLongPtrW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(gOld));
  EXPECT_EQ(SendMessageW(h, kAsk, 0, 0), 10);
  DestroyWindowProcThunk(thunk);
  // A freed slot is handed out again.
  WNDPROC again = CreateWindowProcThunk([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  EXPECT_EQ(again, thunk);
  DestroyWindowProcThunk(again);
  DestroyWindowProcThunk(other);
  TheLog().answers.clear();
  DestroyWindow(h);
}

TEST(MessageQueue, RegisteredMessagesAreOnePerName) {
  UINT a = RegisterWindowMessageA("El - Cancel pulldown menu");
  // Registered messages are numbered from 0xC000 up, clear of the WM_USER range that windows use
  // for their own.
  EXPECT_GE(a, 0xC000u);
  // The 8-bit and the UTF-16 call share one table, and names are compared without regard to case.
  EXPECT_EQ(RegisterWindowMessageW(u"EL - CANCEL PULLDOWN MENU"), a);
  EXPECT_NE(RegisterWindowMessageA("Something else"), a);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST(WindowTree, ParentsChildrenOrderAndCoordinates) {
  HWND p = Make("P", WS_OVERLAPPEDWINDOW, 100, 50, 400, 300);
  HWND c1 = Make("C1", WS_CHILD | WS_VISIBLE, 10, 20, 100, 100, p, 0, 11);
  HWND c2 = Make("C2", WS_CHILD | WS_VISIBLE, 50, 60, 100, 100, p, 0, 12);
  EXPECT_EQ(GetParent(c1), p);
  EXPECT_EQ(GetParent(p), nullptr);
  EXPECT_EQ(GetAncestor(c1, GA_PARENT), p);
  // GetParent gives null for a top-level window, while GA_PARENT names the desktop.
  EXPECT_EQ(GetAncestor(p, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindow(p, GW_CHILD), c2);  // the newest is on top
  EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), c1);
  EXPECT_EQ(GetDlgItem(p, 11), c1);
  EXPECT_EQ(GetDlgCtrlID(c2), 12);
  EXPECT_TRUE(IsChild(p, c1));
  EXPECT_FALSE(IsChild(c1, p));
  // The two flags make the zero position and size count for nothing; only the order among the
  // siblings changes.
  SetWindowPos(c1, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(p, GW_CHILD), c1);

  // Coordinates: the frame of an overlapped window is 4 pixels and its caption 19.
  RECT r;
  GetClientRect(p, &r);
  EXPECT_EQ(r.right, 400 - 8);
  // Frame on two sides and caption together: 300 - 8 - 19 = 273, the height that
  // AdjustWindowRectEx must turn back into 300 further down.
  EXPECT_EQ(r.bottom, 300 - 8 - 19);
  POINT pt{0, 0};
  ClientToScreen(c1, &pt);
  EXPECT_EQ(pt.x, 100 + 4 + 10);
  EXPECT_EQ(pt.y, 50 + 4 + 19 + 20);
  POINT pts[1] = {{5, 5}};
  MapWindowPoints(c1, c2, pts, 1);
  // The point goes through the common parent: 5 + 10 = 15 there, and 15 - 50 = -35 in c2. Negative
  // results are valid, since the point lies outside c2.
  EXPECT_EQ(pts[0].x, 5 + 10 - 50);
  EXPECT_EQ(pts[0].y, 5 + 20 - 60);
  RECT adj{0, 0, 392, 273};
  AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(adj.right - adj.left, 400);
  EXPECT_EQ(adj.bottom - adj.top, 300);

  // Hit windows: hidden windows and the overlapped part of a lower sibling pass the point on.
  ShowWindow(p, SW_SHOW);
  // In the parent's client area this is 60,70, which lies in both children: c1 covers 10 to 110 by
  // 20 to 120, and c2 covers 50 to 150 by 60 to 160. c1 wins because it was raised above.
  POINT inBoth{100 + 4 + 60, 50 + 23 + 70};
  EXPECT_EQ(WindowFromPoint(inBoth), c1);
  ShowWindow(c1, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(inBoth), c2);
  EXPECT_EQ(ChildWindowFromPointEx(p, POINT{60, 70}, CWP_SKIPINVISIBLE), c2);
  // The point is inside the parent but over no child, and then the parent itself is returned.
  EXPECT_EQ(ChildWindowFromPoint(p, POINT{300, 200}), p);

  // SetParent keeps the position in the new parent's client area.
  HWND q = Make("Q", WS_POPUP | WS_VISIBLE, 600, 600, 200, 200);
  EXPECT_EQ(SetParent(c2, q), p);
  EXPECT_EQ(GetParent(c2), q);
  EXPECT_FALSE(IsChild(p, c2));
  pt = POINT{0, 0};
  ClientToScreen(c2, &pt);
  // The new parent is a plain pop-up without a frame, so its client area starts at 600 and the
  // child's own 50 gives 650.
  EXPECT_EQ(pt.x, 650);
  DestroyWindow(q);
  // The child now dies with its new parent, while the old one is still alive.
  EXPECT_FALSE(IsWindow(c2));
  DestroyWindow(p);
}

TEST(WindowTree, ClassesAndWindowData) {
  WNDCLASSW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.cbWndExtra = 16;
  wc.lpszClassName = u"DataWnd";
  ATOM atom = RegisterClassW(&wc);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClassW(&wc), 0);  // once per name
  // The atom stands in for the class name, packed into the pointer argument.
  HWND h = CreateWindowExW(0, MAKEINTRESOURCEW(atom), u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  char name[32];
  EXPECT_EQ(GetClassNameA(h, name, 32), 7);
  EXPECT_STREQ(name, "DataWnd");
  // Offset 8 is the second and last 8-byte slot of the 16 extra bytes. The value needs more than
  // 32 bits, so a store cut to half its width would be noticed.
  SetWindowLongPtrW(h, 8, 1234567890123);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 1234567890123);
  EXPECT_EQ(GetWindowLongPtrW(h, 16), 0);  // past the extra bytes
  int dummy;
  SetWindowLongPtrW(h, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&dummy));
  EXPECT_EQ(GetWindowLongPtrW(h, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&dummy));
  EXPECT_TRUE(SetPropA(h, "Owner", &dummy));
  // Property names ignore case, so one entry is set, read and removed under three spellings.
  EXPECT_EQ(GetPropA(h, "OWNER"), &dummy);
  EXPECT_EQ(RemovePropA(h, "owner"), &dummy);
  EXPECT_EQ(GetPropA(h, "Owner"), nullptr);
  SetWindowLongPtrW(h, GWL_STYLE, WS_POPUP | WS_BORDER);
  // WS_POPUP is the top bit of 32; the cast compares just those 32 bits, whatever the sign did to
  // the wider value.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)), WS_POPUP | WS_BORDER);
  EXPECT_FALSE(UnregisterClassW(u"DataWnd", nullptr));  // a window of it is alive
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(u"DataWnd", nullptr));
  EXPECT_EQ(CreateWindowExW(0, u"DataWnd", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // A WS_CHILD window needs a parent, so creation without one fails.
  EXPECT_EQ(CreateWindowExW(0, u"RecWnd", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(WindowTree, ThreadEndTakesItsWindows) {
  std::atomic<HWND> made{nullptr};
  std::thread t([&] {
    WNDCLASSW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Leaver";
    RegisterClassW(&wc);
    made = CreateWindowExW(0, u"Leaver", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  });
  t.join();
  // Checked first, because a window that was never created would make the next line pass for the
  // wrong reason.
  ASSERT_NE(made.load(), nullptr);
  EXPECT_FALSE(IsWindow(made));
  // The thread that would answer has ended, so the send must return 0 at once and not wait for it.
  EXPECT_EQ(SendMessageW(made, WM_USER, 0, 0), 0);
}

}  // namespace
