// The folder monitor: watches one folder (and optionally its sub-folders) on a worker
// thread and fires OnChange on the application's thread, optionally one event per burst.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/Classes.h"

enum TFileChangeFilter {
  fnFileName,
  fnDirName,
  fnAttributes,
  fnSize,
  fnLastWrite,
  fnLastAccess,
  fnCreation,
  fnSecurity
};
using TFileChangeFilters = std::uint8_t;  // bit i = TFileChangeFilter i
constexpr TFileChangeFilters FileChange(TFileChangeFilter F) { return static_cast<TFileChangeFilters>(1u << F); }
// The system's notification filter: the OR of each member's flag.
DWORD ChangeNotifyMask(TFileChangeFilters Filter);

class TNotifyThread;

// What the monitor and its running worker share: the worker always deletes itself when it
// has ended, and the monitor reaches it only through this link, under its lock, so the
// thread object goes exactly once and only after its ending code ran.
struct TNotifyLink {
  std::mutex lock;
  TNotifyThread* thread = nullptr;  // nil once the worker has deleted itself
};

class TNotifyThread : public TThread {
public:
  // Opens the notification and starts at once; FailureCode tells whether it opened.
  TNotifyThread(const std::string& FolderName, bool WatchSubtree, TFileChangeFilters Filter,
                std::shared_ptr<TNotifyLink> Link);
  ~TNotifyThread() override;
  std::string ClassName() const override { return "TNotifyThread"; }
  // Terminated and woken; the caller holds the link's lock.
  void StopRequest();

  TNotifyEvent OnChange;  // read and written on the application's thread only
  std::atomic<bool> LoopEnded{false};
  std::atomic<DWORD> FailureCode{0};
  // Live worker objects, for the tests that prove each one goes exactly once.
  static std::atomic<int> LiveCount;

protected:
  void Execute() override;
  void DoTerminate() override;
  virtual void SignalChange();

private:
  void WakeUp();
  HANDLE FChangeHandle;
  HANDLE FStopEvent = nullptr;
  std::shared_ptr<TNotifyLink> FLink;
};

class TFxFolderMonitor : public TComponent {
public:
  explicit TFxFolderMonitor(TComponent* AOwner);
  ~TFxFolderMonitor() override;
  std::string ClassName() const override { return "TFxFolderMonitor"; }
  void Loaded() override;

  bool Active() const { return FWatcher != nullptr; }
  void SetActive(bool Value);
  std::uint32_t DelayTime() const;
  void SetDelayTime(std::uint32_t Value);
  TFileChangeFilters Filter() const { return FFilter; }
  void SetFilter(TFileChangeFilters Value);
  const std::string& FolderName() const { return FFolderName; }
  void SetFolderName(const std::string& Value);
  bool MonitorSubtree() const { return FMonitorSubtree; }
  void SetMonitorSubtree(bool Value);
  TNotifyEvent OnChange;

protected:
  virtual void RestartWatcher(bool Value);
  virtual void FireChange();

private:
  void StopWatcher();
  void WatcherSignalled(TObject* Sender);
  void DelayElapsed(TObject* Sender);
  void FreeTimer();

  std::shared_ptr<TNotifyLink> FWatcher;  // non-nil exactly while active
  TFileChangeFilters FFilter;
  TTimer* FPendingTimer = nullptr;  // owned while a delayed event is pending
  std::unique_ptr<TTimer> FRetiredTimer;
  std::uint32_t FDelayTime = 0;
  bool FMonitorSubtree = true;
  std::string FFolderName;
  bool FActivateAfterLoad = false;
};

// A started worker for the folder; raises the system error when the folder cannot be watched.
std::shared_ptr<TNotifyLink> StartWatcher(const std::string& FolderName, bool WatchSubtree, TFileChangeFilters Filter,
                                          TNotifyEvent OnChange);
