// Threads, events, critical sections, waits and tick counts under their Windows names, over
// pthreads and the handle table.
#include "platform/core/Threads.h"

#include <sys/resource.h>
#include <cerrno>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/Waitables.h"

// Threads, events and thread handles all rest on one process-wide mutex and one condition
// variable, returned by the two accessors below. An object's state changes under that mutex, and a
// change that could satisfy a wait is followed by a notify to every sleeper, which then tests its
// own objects again. The create functions put a shared object in the handle table; the other calls
// look it up and then take the lock. Critical sections stand apart: they use a three-state atomic
// in the caller's own structure and never touch the wait lock. The interlocked, tick and sleep
// calls keep no state here.
std::mutex& core::WaitMutex() {
  static std::mutex m;
  return m;
}
std::condition_variable& core::WaitChanged() {
  static std::condition_variable c;
  return c;
}

namespace {

using core::Waitable;
using core::WaitChanged;
using core::WaitMutex;

// A manual-reset event stays signalled until ResetEvent; an auto-reset one is cleared by the wait
// it satisfies, so one SetEvent lets a single waiter through. Both members of the wait, the test
// and the clearing, run under the wait lock.
class EventObject : public Waitable {
public:
  EventObject(bool manual, bool initial) : manualReset(manual), state(initial) {}
  bool Signalled() const override { return state; }
  void Acquire() override {
    if (!manualReset) state = false;
  }
  bool manualReset;
  bool state;
};

// Signalled once the thread function has returned, and for good: it does not override Acquire, so
// a wait does not clear the flag.
class ThreadObject : public Waitable {
public:
  bool Signalled() const override { return finished; }
  bool finished = false;  // under the wait lock
  bool started = false;  // under the wait lock
  DWORD exitCode = STILL_ACTIVE;
  DWORD id = 0;
  pid_t tid = 0;  // the kernel's thread id once it runs; under the wait lock
  int priority = 0;  // THREAD_PRIORITY_* as last set; under the wait lock
};

// Below-normal levels raise the thread's nice value above the process's; levels above
// normal need a privilege a desktop program lacks, so the kernel's refusal leaves the
// thread where it was.
int NiceOfPriority(int priority) {
  // Worked with a process nice value of 0: priority 2 gives -4, -1 gives 5, -2 gives 10, -15 gives
  // 19 and 15 gives -10. The sum is then clamped to the kernel's range of -20 to 19.
  int delta = -priority * 2;
  if (priority <= -15) delta = 19;
  else if (priority < 0) delta = -priority * 5;
  else if (priority >= 15) delta = -10;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())) + delta;
  return nice > 19 ? 19 : nice < -20 ? -20 : nice;
}

void ApplyThreadNice(pid_t tid, int priority) {
  // Both the reading and the setting of the nice value can change errno, and a refusal is expected
  // here, so the caller's errno is put back.
  const int errnoBefore = errno;
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceOfPriority(priority));
  errno = errnoBefore;
}

// Ids start at 1 because 0 has two other meanings: a thread with no id yet, and a critical section
// with no owner.
std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentThreadId = 0;

DWORD Wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD ms) {
  std::unique_lock lock(WaitMutex());
  // Tests and takes in one step under the lock, giving the index to report or -1. It has side
  // effects, so once it succeeds it must not be called again for the same wait.
  auto ready = [&]() -> long {
    if (all) {
      // Nothing is acquired until every object is found signalled; otherwise a failed attempt
      // would use up an auto-reset event.
      for (const auto& o : objects)
        if (!o->Signalled()) return -1;
      for (const auto& o : objects) o->Acquire();
      return 0;
    }
    // The lowest signalled index wins and only that object is acquired: with objects 1 and 2 both
    // set, the result is WAIT_OBJECT_0 + 1 and object 2 stays set.
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->Signalled()) {
        objects[i]->Acquire();
        return static_cast<long>(i);
      }
    }
    return -1;
  };
  long index = ready();
  if (index >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
  if (ms == 0) return WAIT_TIMEOUT;
  if (ms == INFINITE) {
    WaitChanged().wait(lock, [&] { return (index = ready()) >= 0; });
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The deadline is fixed once, so wake-ups meant for other objects do not lengthen the wait.
    // The predicate is tried a last time at the deadline before a timeout is reported.
    if (!WaitChanged().wait_until(lock, deadline, [&] { return (index = ready()) >= 0; })) return WAIT_TIMEOUT;
  }
  return WAIT_OBJECT_0 + static_cast<DWORD>(index);
}

std::chrono::nanoseconds Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

// The security attributes and stack size are ignored, and CREATE_SUSPENDED is the only flag looked
// at. A suspended thread does exist in the kernel, but sleeps on its started flag before calling
// the start routine.
HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->id = nextThreadId++;
  object->started = !(flags & CREATE_SUSPENDED);
  try {
    // The thread keeps its object alive until it has finished, whatever the handle does.
    std::thread([object, start, parameter] {
      currentThreadId = object->id;
      {
        std::unique_lock lock(WaitMutex());
        // Publishing the id and applying an earlier priority under one lock leaves no gap:
        // SetThreadPriority either finds the id and applies the value itself, or stores it in time
        // to be read here.
        object->tid = gettid();
        if (object->priority != 0) ApplyThreadNice(object->tid, object->priority);
        WaitChanged().wait(lock, [&] { return object->started; });
      }
      DWORD code = start(parameter);
      std::lock_guard lock(WaitMutex());
      object->exitCode = code;
      object->finished = true;
      WaitChanged().notify_all();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = object->id;
  return core::RegisterHandle(std::move(object));
}

// Suspension is a flag, not a count: the first resume of a suspended thread returns 1, and later
// ones return 0 and change nothing.
DWORD ResumeThread(HANDLE thread) {
  auto t = core::LookupHandleAs<ThreadObject>(thread);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard lock(WaitMutex());
  DWORD previous = t->started ? 0 : 1;
  t->started = true;
  WaitChanged().notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto t = core::LookupHandleAs<ThreadObject>(thread);
  if (!t) return FALSE;
  std::lock_guard lock(WaitMutex());
  if (exitCode) *exitCode = t->finished ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto t = core::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(WaitMutex());
  t->priority = priority;
  // A finished thread is skipped because the kernel may have given its id to another thread.
  if (t->tid != 0 && !t->finished) ApplyThreadNice(t->tid, priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto t = core::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard lock(WaitMutex());
  return t->priority;
}

DWORD GetCurrentThreadId() {
  // Threads not started by CreateThread get their id here, on first asking.
  if (currentThreadId == 0) currentThreadId = nextThreadId++;
  return currentThreadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name && *name) {
    // Named events are shared between processes on Windows; nothing here needs that.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return core::RegisterHandle(std::make_shared<EventObject>(manualReset, initialState));
}

BOOL SetEvent(HANDLE event) {
  auto e = core::LookupHandleAs<EventObject>(event);
  if (!e) return FALSE;
  std::lock_guard lock(WaitMutex());
  e->state = true;
  // All sleepers share one condition variable, so waking just one might pick a thread waiting for
  // something else. ResetEvent needs no wake, since clearing an event cannot satisfy a wait.
  WaitChanged().notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = core::LookupHandleAs<EventObject>(event);
  if (!e) return FALSE;
  std::lock_guard lock(WaitMutex());
  e->state = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, TRUE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The list shares ownership of the objects, so they outlive the wait even if a handle is closed
  // meanwhile. One bad handle fails the call before anything is acquired.
  std::vector<std::shared_ptr<Waitable>> list;
  for (DWORD i = 0; i < count; ++i) {
    auto w = core::LookupHandleAs<Waitable>(objects[i]);
    if (!w) return WAIT_FAILED;
    list.push_back(std::move(w));
  }
  return Wait(list, waitAll, milliseconds);
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  section->RecursionCount = 0;
  section->OwningThread = 0;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  section->RecursionCount = 0;
  section->OwningThread = 0;
}

namespace {

// The contended take, apart from the uncontended one so that that one needs no frame.
// The state is marked as waited for before sleeping, so that the holder's leave wakes
// a thread.
[[gnu::noinline]] void TakeContendedSection(CRITICAL_SECTION* section, int seen) {
  if (seen != 2) seen = section->State.exchange(2, std::memory_order_acquire);
  while (seen != 0) {
    section->State.wait(2, std::memory_order_relaxed);
    seen = section->State.exchange(2, std::memory_order_acquire);
  }
}

}  // namespace

void EnterCriticalSection(CRITICAL_SECTION* section) {
  const DWORD self = GetCurrentThreadId();
  // Only this thread ever stores its own id there, and it clears it before letting go.
  if (section->OwningThread.load(std::memory_order_relaxed) == self) {
    ++section->RecursionCount;
    return;
  }
  int seen = 0;
  if (!section->State.compare_exchange_strong(seen, 1, std::memory_order_acquire)) TakeContendedSection(section, seen);
  section->OwningThread.store(self, std::memory_order_relaxed);
  section->RecursionCount = 1;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
  const DWORD self = GetCurrentThreadId();
  if (section->OwningThread.load(std::memory_order_relaxed) == self) {
    ++section->RecursionCount;
    return TRUE;
  }
  int seen = 0;
  if (!section->State.compare_exchange_strong(seen, 1, std::memory_order_acquire)) return FALSE;
  section->OwningThread.store(self, std::memory_order_relaxed);
  section->RecursionCount = 1;
  return TRUE;
}

// Must be called by the owning thread, once for each enter. The owner is cleared before State is
// released; afterwards, the store could wipe out the next owner's id.
void LeaveCriticalSection(CRITICAL_SECTION* section) {
  if (--section->RecursionCount > 0) return;
  section->OwningThread.store(0, std::memory_order_relaxed);
  if (section->State.exchange(0, std::memory_order_release) == 2) section->State.notify_one();
}

// Increment and decrement return the new value, the exchanges the old one: from 5, an increment
// returns 6, while an exchange-add of 3 returns 5 and leaves 8.
LONG InterlockedIncrement(volatile LONG* t) { return __atomic_add_fetch(t, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* t) { return __atomic_sub_fetch(t, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* t, LONG v) { return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(volatile LONG* t, LONG v) { return __atomic_fetch_add(t, v, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG* t, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // holds the value found
}

// Keeps the low 32 bits, so it wraps about every 49.7 days; an unsigned difference of two readings
// stays right across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() {
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(Monotonic()).count());
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
