// TThread over the core's threads, and the hand-over of calls to the application's thread.
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "platform/core/Threads.h"
#include "platform/rtl/Classes.h"

namespace {

int ThreadLevelOf(TThreadPriority Value) {
  static constexpr int kLevels[] = {
      THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
      THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};
  return kLevels[Value];
}

// One call waiting in Synchronize; it lives on the waiting thread's stack.
struct SyncCall {
  const TThreadMethod* method;
  std::exception_ptr error;
  bool done = false;
};

struct SyncQueue {
  std::mutex lock;
  std::condition_variable done;
  std::deque<SyncCall*> calls;
  std::function<void()> wake;
  // Signalled with each new call, so a WaitFor on the application's thread runs it.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};

SyncQueue& Queue() {
  static SyncQueue* q = new SyncQueue;  // never destroyed: threads may outlive static teardown
  return *q;
}

}  // namespace

const DWORD MainThreadID = GetCurrentThreadId();

void SetWakeMainThread(std::function<void()> Hook) {
  std::lock_guard l(Queue().lock);
  Queue().wake = std::move(Hook);
}

bool CheckSynchronize() {
  if (GetCurrentThreadId() != MainThreadID) return false;
  SyncQueue& q = Queue();
  bool ran = false;
  for (;;) {
    SyncCall* call;
    {
      std::lock_guard l(q.lock);
      if (q.calls.empty()) return ran;
      call = q.calls.front();
      q.calls.pop_front();
    }
    ran = true;
    try {
      (*call->method)();
    } catch (...) {
      call->error = std::current_exception();
    }
    {
      std::lock_guard l(q.lock);
      call->done = true;
    }
    q.done.notify_all();
  }
}

void TThread::Synchronize(TThread*, const TThreadMethod& Method) {
  if (GetCurrentThreadId() == MainThreadID) {
    Method();
    return;
  }
  SyncQueue& q = Queue();
  SyncCall call{&Method, nullptr};
  std::function<void()> wake;
  {
    std::lock_guard l(q.lock);
    q.calls.push_back(&call);
    wake = q.wake;
  }
  SetEvent(q.event);
  if (wake) wake();
  {
    std::unique_lock l(q.lock);
    q.done.wait(l, [&] { return call.done; });
  }
  if (call.error) std::rethrow_exception(call.error);
}

TThread::TThread(bool CreateSuspended) {
  if (!CreateSuspended) Start();
}

TThread::~TThread() {
  if (handle_) {
    // A thread freeing itself (FreeOnTerminate) does not wait for itself.
    if (GetCurrentThreadId() != threadId_) WaitFor();
    CloseHandle(static_cast<HANDLE>(handle_));
  }
}

void TThread::Start() {
  if (started_) return;
  started_ = true;
  handle_ = CreateThread(nullptr, 0, &TThread::Entry, this, CREATE_SUSPENDED, &threadId_);
  if (!handle_) {
    finished_ = true;
    return;
  }
  if (priority_ != tpNormal) SetThreadPriority(static_cast<HANDLE>(handle_), ThreadLevelOf(priority_));
  ResumeThread(static_cast<HANDLE>(handle_));
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

DWORD TThread::Entry(void* Self) {
  auto* thread = static_cast<TThread*>(Self);
  try {
    thread->Execute();
  } catch (...) {
    // A thread's failure ends only the thread.
  }
  try {
    thread->DoTerminate();
  } catch (...) {
  }
  const auto result = static_cast<DWORD>(thread->ReturnValue);
  if (thread->FreeOnTerminate) {
    delete thread;
    return result;
  }
  thread->finished_ = true;
  return result;
}

int TThread::WaitFor() {
  if (!handle_) return 0;
  if (GetCurrentThreadId() == MainThreadID) {
    // The thread may be waiting in Synchronize for this very thread: run its calls meanwhile.
    const HANDLE handles[2] = {static_cast<HANDLE>(handle_), Queue().event};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) CheckSynchronize();
    return ReturnValue;
  }
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  return ReturnValue;
}

void TThread::SetPriority(TThreadPriority Value) {
  priority_ = Value;
  if (handle_) SetThreadPriority(static_cast<HANDLE>(handle_), ThreadLevelOf(Value));
}
