// TThread over the core's threads.
#include "platform/core/Threads.h"
#include "platform/rtl/Classes.h"

namespace {

int ThreadLevelOf(TThreadPriority Value) {
  static constexpr int kLevels[] = {
      THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
      THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};
  return kLevels[Value];
}

}  // namespace

TThread::TThread(bool CreateSuspended) {
  if (!CreateSuspended) Start();
}

TThread::~TThread() {
  if (handle_) {
    WaitFor();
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

DWORD TThread::Entry(void* Self) {
  auto* thread = static_cast<TThread*>(Self);
  try {
    thread->Execute();
  } catch (...) {
    // A thread's failure ends only the thread.
  }
  thread->finished_ = true;
  return static_cast<DWORD>(thread->ReturnValue);
}

int TThread::WaitFor() {
  if (!handle_) return 0;
  WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
  return ReturnValue;
}

void TThread::SetPriority(TThreadPriority Value) {
  priority_ = Value;
  if (handle_) SetThreadPriority(static_cast<HANDLE>(handle_), ThreadLevelOf(Value));
}
