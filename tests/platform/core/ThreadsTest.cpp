/*
 * Runs real threads against events, waits, critical sections and interlocked counters. Each thread
 * function receives a pointer to state on the test's stack, so the test waits for its threads
 * before that state goes away. Events order the accesses to plain fields, and critical sections
 * guard the shared counters. Waits that depend on another thread's progress are limited by
 * kBounded, so a lost signal shows up as a failed check and not as an endless wait.
 */
#include "platform/core/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr DWORD kBounded = 10000;  // ms; only reached when something is broken

// Closes the handle when the scope ends, also when an ASSERT returns early. A null handle, as a
// failed creation gives, is skipped.
struct Owned {
  explicit Owned(HANDLE h) : h(h) {}
  ~Owned() {
    if (h) CloseHandle(h);
  }
  HANDLE h;
};

// seen needs no lock: the thread raises it before it signals pong, and the test reads it only
// after waiting for pong.
struct PingPong {
  HANDLE ping, pong;
  int rounds;
  int seen = 0;
};

// The exit code tells the test how the loop ended: 1 when a ping did not come in time, 42 after
// all rounds.
DWORD Ponger(void* p) {
  auto* s = static_cast<PingPong*>(p);
  for (int i = 0; i < s->rounds; ++i) {
    if (WaitForSingleObject(s->ping, kBounded) != WAIT_OBJECT_0) return 1;
    ++s->seen;
    SetEvent(s->pong);
  }
  return 42;
}

TEST(Threads, EventsHandOverBetweenTwoThreads) {
  // The second argument FALSE makes the events auto-reset and the third leaves them unsignalled,
  // so the thread blocks until the first ping.
  Owned ping(CreateEvent(nullptr, FALSE, FALSE)), pong(CreateEvent(nullptr, FALSE, FALSE));
  PingPong state{ping.h, pong.h, 200};
  DWORD id = 0;
  Owned thread(CreateThread(nullptr, 0, Ponger, &state, 0, &id));
  ASSERT_NE(thread.h, nullptr);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread.h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);  // it waits for the first ping
  for (int i = 0; i < state.rounds; ++i) {
    SetEvent(ping.h);
    ASSERT_EQ(WaitForSingleObject(pong.h, kBounded), WAIT_OBJECT_0);
    EXPECT_EQ(state.seen, i + 1);  // the auto-reset event let exactly one round through
  }
  ASSERT_EQ(WaitForSingleObject(thread.h, kBounded), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread.h, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(WaitForSingleObject(thread.h, 0), WAIT_OBJECT_0);  // stays signalled
}

TEST(Threads, AutoAndManualResetEvents) {
  // automatic starts signalled and manual does not.
  Owned automatic(CreateEvent(nullptr, FALSE, TRUE)), manual(CreateEvent(nullptr, TRUE, FALSE));
  EXPECT_EQ(WaitForSingleObject(automatic.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic.h, 0), WAIT_TIMEOUT);  // reset by the first wait
  EXPECT_EQ(WaitForSingleObject(manual.h, 0), WAIT_TIMEOUT);
  SetEvent(manual.h);
  EXPECT_EQ(WaitForSingleObject(manual.h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual.h, 0), WAIT_OBJECT_0);
  ResetEvent(manual.h);
  EXPECT_EQ(WaitForSingleObject(manual.h, 10), WAIT_TIMEOUT);

  HANDLE both[2] = {automatic.h, manual.h};
  SetEvent(manual.h);
  // Only manual is signalled, so waiting for either one reports index 1, while waiting for both
  // times out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(automatic.h);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic.h, 0), WAIT_TIMEOUT);  // taken by the wait-all
  // A value that no creation call returned must fail cleanly instead of being used as a pointer.
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x5555), 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(0x5555)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// tryWhileHeld starts as TRUE, so the test's check for false passes only if the thread really
// tried and was turned away. counter is changed under the section, atomicCounter by interlocked
// calls alone.
struct Shared {
  CRITICAL_SECTION section;
  HANDLE holding, release;
  BOOL tryWhileHeld = TRUE;
  long counter = 0;
  LONG atomicCounter = 0;
};

// Tries the section only once the test says it is held, reports back through release, and then
// competes for it in a loop that matches the test's own.
DWORD Contender(void* p) {
  auto* s = static_cast<Shared*>(p);
  if (WaitForSingleObject(s->holding, kBounded) != WAIT_OBJECT_0) return 1;
  s->tryWhileHeld = TryEnterCriticalSection(&s->section);
  if (s->tryWhileHeld) LeaveCriticalSection(&s->section);
  SetEvent(s->release);
  for (int i = 0; i < 100000; ++i) {
    EnterCriticalSection(&s->section);
    ++s->counter;
    LeaveCriticalSection(&s->section);
    InterlockedIncrement(&s->atomicCounter);
  }
  return 0;
}

TEST(Threads, CriticalSectionsAreReentrantAndExclusive) {
  Shared s;
  InitializeCriticalSection(&s.section);
  Owned holding(CreateEvent(nullptr, TRUE, FALSE)), release(CreateEvent(nullptr, TRUE, FALSE));
  s.holding = holding.h;
  s.release = release.h;
  Owned thread(CreateThread(nullptr, 0, Contender, &s, 0, nullptr));

  EnterCriticalSection(&s.section);
  EnterCriticalSection(&s.section);  // the owner may enter again
  EXPECT_EQ(s.section.RecursionCount, 2);
  EXPECT_EQ(s.section.OwningThread.load(), GetCurrentThreadId());
  // Raises the depth from 2 to 3, and the leave after it brings it back to 2. The section thus
  // stays held until the two leaves that follow the other thread's attempt.
  EXPECT_TRUE(TryEnterCriticalSection(&s.section));
  LeaveCriticalSection(&s.section);
  SetEvent(holding.h);
  ASSERT_EQ(WaitForSingleObject(release.h, kBounded), WAIT_OBJECT_0);
  EXPECT_FALSE(s.tryWhileHeld);  // the other thread could not get in
  LeaveCriticalSection(&s.section);
  LeaveCriticalSection(&s.section);

  for (int i = 0; i < 100000; ++i) {
    EnterCriticalSection(&s.section);
    ++s.counter;
    LeaveCriticalSection(&s.section);
    InterlockedIncrement(&s.atomicCounter);
  }
  ASSERT_EQ(WaitForSingleObject(thread.h, kBounded), WAIT_OBJECT_0);
  // Two threads add 100,000 each. A smaller sum would mean that two increments overlapped.
  EXPECT_EQ(s.counter, 200000);
  EXPECT_EQ(s.atomicCounter, 200000);
  DeleteCriticalSection(&s.section);
}

struct Crowd {
  CRITICAL_SECTION section;
  long counter = 0;
  long inside = 0;  // threads between Enter and Leave; more than one is a breach
  long breaches = 0;
};

// Nested takes under contention: a lost wake-up would leave a thread asleep past the
// bounded wait, and a breach of exclusion would show in the counts.
DWORD Crowder(void* p) {
  auto* c = static_cast<Crowd*>(p);
  for (int i = 0; i < 20000; ++i) {
    EnterCriticalSection(&c->section);
    EnterCriticalSection(&c->section);
    // Checked at depth 2. The inner leave further down only returns to depth 1, so other threads
    // must stay out until the second leave.
    if (++c->inside != 1) ++c->breaches;
    ++c->counter;
    --c->inside;
    LeaveCriticalSection(&c->section);
    if (i % 256 == 0) Sleep(0);  // give the others a turn while the lock is still held
    LeaveCriticalSection(&c->section);
  }
  return 0;
}

TEST(Threads, CriticalSectionsWakeEveryWaiter) {
  Crowd c;
  InitializeCriticalSection(&c.section);
  constexpr int kThreads = 6;
  std::vector<std::unique_ptr<Owned>> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.push_back(std::make_unique<Owned>(CreateThread(nullptr, 0, Crowder, &c, 0, nullptr)));
  // The threads are waited for in turn, each with its own time limit.
  for (auto& t : threads) ASSERT_EQ(WaitForSingleObject(t->h, kBounded), WAIT_OBJECT_0);
  // Six threads of 20,000 rounds make 120,000.
  EXPECT_EQ(c.counter, 20000L * kThreads);
  EXPECT_EQ(c.breaches, 0);
  EXPECT_EQ(c.section.RecursionCount, 0);
  EXPECT_EQ(c.section.OwningThread.load(), 0u);
  EXPECT_TRUE(TryEnterCriticalSection(&c.section));  // free again
  LeaveCriticalSection(&c.section);
  DeleteCriticalSection(&c.section);
}

DWORD SetFlag(void* p) {
  static_cast<std::atomic<bool>*>(p)->store(true);
  return 7;
}

TEST(Threads, SuspendedThreadsAndCounters) {
  std::atomic<bool> ran{false};
  Owned thread(CreateThread(nullptr, 0, SetFlag, &ran, CREATE_SUSPENDED, nullptr));
  // The thread was created suspended, so it can neither end nor set the flag during this wait.
  EXPECT_EQ(WaitForSingleObject(thread.h, 20), WAIT_TIMEOUT);
  EXPECT_FALSE(ran.load());
  // The result is the suspend count before the call, so 1 means that the thread now runs.
  EXPECT_EQ(ResumeThread(thread.h), 1u);
  ASSERT_EQ(WaitForSingleObject(thread.h, kBounded), WAIT_OBJECT_0);
  EXPECT_TRUE(ran.load());

  LONG v = 5;
  // Returns the old value whether or not it swaps, so the variable has to be read to see what
  // happened.
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);  // no match: unchanged
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchange(&v, 1), 9);
  // Decrement returns the new value, whereas the exchange and the add around it return the old
  // one: 9 becomes 1, then 0, then 10.
  EXPECT_EQ(InterlockedDecrement(&v), 0);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 0);
  EXPECT_EQ(v, 10);
  ULONGLONG t1 = GetTickCount64();
  Sleep(5);
  // One millisecond less than the sleep, to allow for rounding in the tick count.
  EXPECT_GE(GetTickCount64(), t1 + 4);
}

}  // namespace
