// The small thread class the shell change notifier's threads are built on.
#pragma once

#include <atomic>

#include "platform/core/Threads.h"
#include "platform/rtl/Classes.h"
#include "shell/GroveUtilities.h"

namespace GroveThread {

// Runs Execute on a thread of its own. The owner polls Finished; the flags are written
// by one side and read by the other. A subclass must be complete before Execute runs,
// so subclasses create the thread suspended and resume it (SetSuspended(false)) at the
// end of their own constructor. The destructor does not stop the thread: owners call
// Terminate, wake the thread and wait for Finished before freeing it.
class TGroveThread : public TObject {
public:
  // Starts the thread (suspended when asked). When the system cannot make one, Handle is
  // null, Execute never runs and Finished stays false. An exception out of Execute is
  // swallowed; Finished is set either way.
  explicit TGroveThread(bool CreateSuspended);
  ~TGroveThread() override;
  TGroveThread(const TGroveThread&) = delete;
  TGroveThread& operator=(const TGroveThread&) = delete;

  // Asks Execute to end (it polls Terminated); any thread.
  void Terminate() { terminated_ = true; }
  // Resumes a thread created suspended (once). A running thread cannot be suspended on
  // this platform: asking for it changes nothing. Nothing without a thread.
  void SetSuspended(bool Suspend);
  // Levels 0..6 (top bit of the byte ignored) map to idle … time critical; others do
  // nothing.
  void SetPriority(std::uint8_t Level);
  // The count of registrations the hub keeps for this thread (atomic; any thread).
  void AddRegistration() { InterlockedIncrement(&registrationCount_); }
  void RemoveRegistration() { InterlockedDecrement(&registrationCount_); }

  // The flags are atomic; any thread may read them.
  bool Terminated() const { return terminated_; }
  bool Suspended() const { return suspended_; }
  bool Finished() const { return finished_; }
  LONG RegistrationCount() const { return registrationCount_; }
  HANDLE Handle() const { return handle_; }
  DWORD ThreadID() const { return threadId_; }

protected:
  virtual void Execute() = 0;

private:
  static std::intptr_t ThreadEntry(void* Self, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);

  HANDLE handle_ = nullptr;
  DWORD threadId_ = 0;
  GroveUtilities::PStdCallThunk thunk_ = nullptr;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> suspended_{false};
  std::atomic<bool> finished_{false};
  volatile LONG registrationCount_ = 0;
};

}  // namespace GroveThread
