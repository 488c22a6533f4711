// The small thread class under the change notifier: its entry, suspension and priority.
#include "shell/GroveThread.h"

#include "platform/core/Handles.h"

namespace GroveThread {

TGroveThread::TGroveThread(bool CreateSuspended) {
  thunk_ = GroveUtilities::MakeStdCallMethodThunk(this, &TGroveThread::ThreadEntry);
  handle_ = CreateThread(nullptr, 0, &GroveUtilities::StdCallThunkThreadEntry, thunk_,
                         CreateSuspended ? CREATE_SUSPENDED : 0, &threadId_);
  if (handle_ && CreateSuspended) suspended_ = true;
}

TGroveThread::~TGroveThread() {
  GroveUtilities::FreeStdCallMethodThunk(thunk_);
  if (handle_) CloseHandle(handle_);
}

std::intptr_t TGroveThread::ThreadEntry(void* Self, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  auto* thread = static_cast<TGroveThread*>(Self);
  try {
    thread->Execute();
  } catch (...) {
    // Nothing may reach the system; the owner still sees Finished.
  }
  thread->finished_ = true;
  return 0;
}

void TGroveThread::SetSuspended(bool Suspend) {
  if (!handle_ || Suspend == suspended_) return;
  if (Suspend) return;  // no way to stop a running thread here
  ResumeThread(handle_);
  suspended_ = false;
}

void TGroveThread::SetPriority(std::uint8_t Level) {
  static const int priorities[7] = {
      THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
      THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};
  Level &= 0x7F;
  if (Level > 6 || !handle_) return;
  SetThreadPriority(handle_, priorities[Level]);
}

}  // namespace GroveThread
