// Icons computed in the background: controls register with the process-wide manager,
// queue requests (an item's absolute ID list and their own data) and get each answer
// posted back as their reply message with the request record (wParam). The newest
// request is served first. The receiver stores the index and gives the record back
// with ReleaseItem; requests cleared or never delivered are released here.
//
// Threads: the manager's calls come from the UI thread (the controls'); the worker only
// reads the queue under its lock and posts answers. A request belongs to the queue until
// its answer is posted, then to the receiver until ReleaseItem. Using the manager for a
// control that is not registered raises EAssertionFailed.
#pragma once

#include <cstdint>

#include "platform/core/Com.h"
#include "platform/core/Threads.h"
#include "platform/gui/Controls.h"
#include "platform/rtl/Classes.h"
#include "platform/shell/ShlObj.h"

namespace GroveIconThread {

// One request; user data and the second value are pointer-sized (a tree passes a node).
struct IconRequest {
  LPITEMIDLIST PIDL = nullptr;  // a copy, released with the task allocator
  int IconIndex = 0;
  bool Large = false;
  TWinControl* Control = nullptr;
  std::intptr_t UserData = 0;
  std::intptr_t UserData2 = 0;
  UINT MessageID = 0;
};
using PIconRequest = IconRequest*;

// The worker: takes the newest request (the queue's last entry), computes its icon
// without the lock, and posts the answer when the request is still queued (up to 20
// tries; a request it cannot post is released). An exception is dropped and the next
// request served. Owned by the manager.
class TGroveImageThread : public TThread {
public:
  TGroveImageThread();
  ~TGroveImageThread() override;
  std::string ClassName() const override { return "TGroveImageThread"; }

  // The queue (locked by its own lock) and the event that wakes the worker.
  TThreadList* ImageList() { return &FImageList; }
  HANDLE Event() const { return FEvent; }
  // Stops the thread: terminated, woken and waited for.
  void Stop();

  // On the worker: the item's icon index from its folder (0 when it cannot be had).
  virtual void ExtractInfo(LPITEMIDLIST PIDL, PIconRequest Info);
  // On the worker, under the lock: the index into the request.
  virtual void StoreInfo(PIconRequest Info);
  // The request was withdrawn while its icon was computed (nothing to do here).
  virtual void RequestVanished() {}
  // Frees the request and its list (through Malloc when given); null does nothing.
  virtual void ReleaseRequest(PIconRequest Info, IMalloc* Malloc);

protected:
  void Execute() override;

private:
  TThreadList FImageList;
  HANDLE FEvent;
  int FImageIndex = 0;
};

inline constexpr IID IID_IGroveImageThreadManager = {
    0xF6CDCFE6, 0x4294, 0x4169, {0xA6, 0xED, 0xD1, 0xE2, 0x4F, 0x31, 0x52, 0xAC}};

struct IGroveImageThreadManager : IUnknown {
  static constexpr const IID& Iid = IID_IGroveImageThreadManager;
  // Queues a request (a copy of PIDL) to be served next (Add) or after all others
  // (Insert); nothing while no control is registered.
  virtual void AddNewItem(TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large, std::intptr_t UserData,
                          std::intptr_t UserData2) = 0;
  // Withdraws a control's requests (or those with UserData): answers already posted are
  // dispatched first, the rest released.
  virtual void ClearPendingItems(TWinControl* Control, UINT MessageID, IMalloc* Malloc) = 0;
  virtual void ClearPendingItem(TWinControl* Control, std::intptr_t UserData, UINT MessageID, IMalloc* Malloc) = 0;
  virtual void InsertNewItem(TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large,
                             std::intptr_t UserData, std::intptr_t UserData2) = 0;
  // The queue, locked until UnlockThreadList; null without a worker.
  virtual TList* LockThreadList() = 0;
  // The first registration starts the worker; the last unregistration stops and frees it.
  virtual void RegisterControl(TWinControl* Control) = 0;
  // Gives an answered request back (frees it).
  virtual void ReleaseItem(PIconRequest Item, IMalloc* Malloc) = 0;
  // The worker's priority, now and for a worker started later.
  virtual void SetThreadPriority(TThreadPriority Priority) = 0;
  virtual void UnlockThreadList() = 0;
  virtual void UnRegisterControl(TWinControl* Control) = 0;
};

// The manager behind ImageThreadManager(); reference counted, owns its worker.
class TGroveImageThreadManager : public ComObject<IGroveImageThreadManager> {
public:
  TGroveImageThreadManager() = default;
  void AddNewItem(TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large, std::intptr_t UserData,
                  std::intptr_t UserData2) override;
  void ClearPendingItems(TWinControl* Control, UINT MessageID, IMalloc* Malloc) override;
  void ClearPendingItem(TWinControl* Control, std::intptr_t UserData, UINT MessageID, IMalloc* Malloc) override;
  void InsertNewItem(TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large, std::intptr_t UserData,
                     std::intptr_t UserData2) override;
  TList* LockThreadList() override;
  void RegisterControl(TWinControl* Control) override;
  void ReleaseItem(PIconRequest Item, IMalloc* Malloc) override;
  void SetThreadPriority(TThreadPriority Priority) override;
  void UnlockThreadList() override;
  void UnRegisterControl(TWinControl* Control) override;

  // The worker while controls are registered, else null.
  TGroveImageThread* ImageThread() const { return FImageThread; }

protected:
  ~TGroveImageThreadManager() override;
  // The thread made at the first registration (a subclass may give its own).
  virtual TGroveImageThread* CreateImageThread();

private:
  bool Registered(TWinControl* Control);
  void QueueItem(bool AtFront, TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large,
                 std::intptr_t UserData, std::intptr_t UserData2, int Line);
  void ClearItems(TWinControl* Control, bool OneNode, std::intptr_t UserData, UINT MessageID, IMalloc* Malloc,
                  int Line);

  TThreadList FControls;
  TGroveImageThread* FImageThread = nullptr;
  TThreadPriority FThreadPriority = tpNormal;
};

// The process-wide manager (made on first use; released when the program ends).
IGroveImageThreadManager* ImageThreadManager();

}  // namespace GroveIconThread
