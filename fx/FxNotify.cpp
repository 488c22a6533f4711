// The folder monitor and its watcher thread.
#include "fx/FxNotify.h"

#include "fx/FileUtil.h"
#include "fx/FxUtils.h"
#include "platform/core/ChangeNotify.h"
#include "platform/core/Errors.h"
#include "platform/core/Threads.h"

// Watches a folder on a worker thread and reports changes on the application's thread.
// StartWatcher opens the system notification, and Execute waits on it together with a stop event,
// passing changes through SignalChange to WatcherSignalled, which fires at once or starts a delay
// timer. Monitor and worker share a link whose lock guards the raw thread pointer. The monitor
// does not wait for the worker to end: it asks it to stop and lets go of the link, and the worker
// frees itself.
DWORD ChangeNotifyMask(TFileChangeFilters Filter) {
  // The first seven flags equal their filter bits, but the eighth is 0x100 rather than 0x80, so
  // the set cannot be passed on as it is: 0x81 becomes 0x101.
  static constexpr DWORD flags[8] = {0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x100};
  DWORD mask = 0;
  for (int i = 0; i < 8; ++i)
    if (Filter & (1u << i)) mask |= flags[i];
  return mask;
}

// --- the watcher --------------------------------------------------------------------------

std::atomic<int> TNotifyThread::LiveCount{0};

TNotifyThread::TNotifyThread(const std::string& FolderName, bool WatchSubtree, TFileChangeFilters Filter,
                             std::shared_ptr<TNotifyLink> Link)
    : TThread(true), FLink(std::move(Link)) {
  ++LiveCount;
  FChangeHandle = FindFirstChangeNotificationA(FolderName.c_str(), WatchSubtree, ChangeNotifyMask(Filter));
  if (FChangeHandle == INVALID_HANDLE_VALUE) FailureCode = GetLastError();
  else FStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

TNotifyThread::~TNotifyThread() {
  // Out of the monitor's reach first: until then it may be clearing the handler itself.
  if (FLink) {
    std::lock_guard l(FLink->lock);
    if (FLink->thread == this) FLink->thread = nullptr;
  }
  OnChange = nullptr;
  // A thread that never ran still holds its handles.
  if (FChangeHandle != INVALID_HANDLE_VALUE) FindCloseChangeNotification(FChangeHandle);
  if (FStopEvent) CloseHandle(FStopEvent);
  --LiveCount;
}

void TNotifyThread::WakeUp() {
  // The event is null once DoTerminate has closed it, so a stop request to an ended worker does
  // nothing here.
  if (FStopEvent) SetEvent(FStopEvent);
}

void TNotifyThread::StopRequest() {
  Terminate();
  WakeUp();
}

void TNotifyThread::Execute() {
  while (!Terminated() && FChangeHandle != INVALID_HANDLE_VALUE) {
    const HANDLE handles[2] = {FChangeHandle, FStopEvent};
    const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (r == WAIT_FAILED) {
      FailureCode = GetLastError();
      break;
    }
    if (r == WAIT_OBJECT_0 + 1) break;
    if (r == WAIT_OBJECT_0) {
      // With both handles signalled the wait reports the lower index, so a change can hide the
      // stop event; the flag, set before the wake-up, then ends the loop without another event.
      if (Terminated()) continue;
      SignalChange();
      if (!FindNextChangeNotification(FChangeHandle)) {
        FailureCode = GetLastError();
        break;
      }
    }
  }
  LoopEnded = true;
}

void TNotifyThread::SignalChange() {
  // Whether a handler is still assigned is asked on the application's thread, which is
  // the only one that changes it.
  Synchronize([this] {
    if (OnChange) OnChange(this);
  });
}

void TNotifyThread::DoTerminate() {
  {
    // Under the link's lock: a stop request may be signalling the event right now.
    std::unique_lock<std::mutex> l;
    if (FLink) l = std::unique_lock(FLink->lock);
    if (FChangeHandle != INVALID_HANDLE_VALUE) FindCloseChangeNotification(FChangeHandle);
    // Resetting both handles keeps the destructor from closing them a second time.
    FChangeHandle = INVALID_HANDLE_VALUE;
    if (FStopEvent) CloseHandle(FStopEvent);
    FStopEvent = nullptr;
  }
  TThread::DoTerminate();
}

std::shared_ptr<TNotifyLink> StartWatcher(const std::string& FolderName, bool WatchSubtree, TFileChangeFilters Filter,
                                          TNotifyEvent OnChange) {
  auto link = std::make_shared<TNotifyLink>();
  auto* thread = new TNotifyThread(FolderName, WatchSubtree, Filter, link);
  if (const DWORD code = thread->FailureCode) {
    delete thread;
    RaiseSystemError(code);
  }
  thread->OnChange = std::move(OnChange);
  thread->FreeOnTerminate = true;
  // The link must know the thread before it starts, since a worker that ends early deletes itself;
  // after Start only the link may be used, not the raw pointer.
  link->thread = thread;
  thread->Start();
  return link;
}

// --- the monitor --------------------------------------------------------------------------

TFxFolderMonitor::TFxFolderMonitor(TComponent* AOwner)
    : TComponent(AOwner),
      FFilter(FileChange(fnFileName) | FileChange(fnDirName) | FileChange(fnSize) | FileChange(fnLastWrite)) {}

TFxFolderMonitor::~TFxFolderMonitor() {
  if (FPendingTimer) FPendingTimer->SetOnTimer(nullptr);
  StopWatcher();
  FreeTimer();
}

void TFxFolderMonitor::FreeTimer() {
  delete FPendingTimer;
  FPendingTimer = nullptr;
  FRetiredTimer.reset();
}

void TFxFolderMonitor::Loaded() {
  TComponent::Loaded();
  if (FActivateAfterLoad) {
    FActivateAfterLoad = false;
    SetActive(true);
  }
}

// While the component is loading, the folder and filter may not be set yet, so activation is put
// off until Loaded.
void TFxFolderMonitor::SetActive(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    if (Value) FActivateAfterLoad = true;
    return;
  }
  if (Value != Active()) RestartWatcher(Value);
}

std::uint32_t TFxFolderMonitor::DelayTime() const { return FPendingTimer ? FPendingTimer->Interval() : FDelayTime; }

void TFxFolderMonitor::SetDelayTime(std::uint32_t Value) {
  if (FPendingTimer) {
    if (Value != 0) {
      FPendingTimer->SetInterval(Value);
    } else {
      // Zero cancels the running delay, and the event it was holding is not fired.
      FPendingTimer->SetOnTimer(nullptr);
      FreeTimer();
    }
  }
  FDelayTime = Value;
}

void TFxFolderMonitor::SetFilter(TFileChangeFilters Value) {
  if (Value == FFilter) return;
  const bool wasActive = Active();
  const TFileChangeFilters old = FFilter;
  FFilter = Value;
  // A failed restart leaves no watcher, so the old filter is put back and tried again; a second
  // failure is swallowed so that the caller gets the first error.
  try {
    RestartWatcher(wasActive);
  } catch (...) {
    FFilter = old;
    if (wasActive) {
      try {
        RestartWatcher(true);
      } catch (...) {
      }
    }
    throw;
  }
}

void TFxFolderMonitor::SetFolderName(const std::string& Value) {
  if (Value == FFolderName) return;
  FFolderName = Value;
  // A folder that does not exist leaves the monitor inactive, and a later valid name does not
  // revive it, because Active() is false by then.
  RestartWatcher(Active());
}

void TFxFolderMonitor::SetMonitorSubtree(bool Value) {
  if (Value == FMonitorSubtree) return;
  FMonitorSubtree = Value;
  RestartWatcher(Active());
}

void TFxFolderMonitor::RestartWatcher(bool Value) {
  StopWatcher();
  if (Value && FolderExists(FFolderName))
    FWatcher = StartWatcher(FFolderName, FMonitorSubtree, FFilter, [this](TObject* S) { WatcherSignalled(S); });
}

void TFxFolderMonitor::StopWatcher() {
  if (!FWatcher) return;
  {
    // The worker deletes itself once ended; until then it is reached only under the lock.
    std::lock_guard l(FWatcher->lock);
    if (TNotifyThread* t = FWatcher->thread) {
      t->OnChange = nullptr;
      t->StopRequest();
    }
  }
  // Let go only after the lock's scope has ended: if the worker is already gone, this is the last
  // reference and destroys the mutex.
  FWatcher.reset();
}

// With a delay of 500 ms, changes at 0, 100 and 400 ms give one event at about 500; later changes
// do not extend the delay.
void TFxFolderMonitor::WatcherSignalled(TObject*) {
  if (FDelayTime == 0) {
    FireChange();
    return;
  }
  if (FPendingTimer) return;  // the burst's first change started the delay
  FRetiredTimer.reset();
  FPendingTimer = new TTimer(nullptr);
  FPendingTimer->SetInterval(FDelayTime);
  FPendingTimer->SetOnTimer([this](TObject* S) { DelayElapsed(S); });
  FPendingTimer->SetEnabled(true);
}

void TFxFolderMonitor::DelayElapsed(TObject*) {
  // The timer is inside its own handler: it is stopped now and freed later (the next
  // delay, a change of DelayTime or the monitor's end).
  FRetiredTimer.reset(FPendingTimer);
  FPendingTimer = nullptr;
  FRetiredTimer->SetEnabled(false);
  FireChange();
}

void TFxFolderMonitor::FireChange() {
  if (OnChange) OnChange(this);
}
