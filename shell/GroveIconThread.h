// Icons computed in the background: controls register with the process-wide manager,
// queue requests (an item's absolute ID list and their own data) and get each answer
// posted back as their reply message with the request record (wParam). The newest
// request is served first. The receiver stores the index and gives the record back
// with ReleaseItem; requests cleared or never delivered are released here.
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

class TGroveImageThread : public TThread {
public:
  TGroveImageThread();
  ~TGroveImageThread() override;
  std::string ClassName() const override { return "TGroveImageThread"; }

  TThreadList* ImageList() { return &FImageList; }
  HANDLE Event() const { return FEvent; }
  // Stops the thread: terminated, woken and waited for.
  void Stop();

  virtual void ExtractInfo(LPITEMIDLIST PIDL, PIconRequest Info);
  virtual void StoreInfo(PIconRequest Info);
  virtual void RequestVanished() {}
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
  virtual void AddNewItem(TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large, std::intptr_t UserData,
                          std::intptr_t UserData2) = 0;
  virtual void ClearPendingItems(TWinControl* Control, UINT MessageID, IMalloc* Malloc) = 0;
  virtual void ClearPendingItem(TWinControl* Control, std::intptr_t UserData, UINT MessageID, IMalloc* Malloc) = 0;
  virtual void InsertNewItem(TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large,
                             std::intptr_t UserData, std::intptr_t UserData2) = 0;
  virtual TList* LockThreadList() = 0;
  virtual void RegisterControl(TWinControl* Control) = 0;
  virtual void ReleaseItem(PIconRequest Item, IMalloc* Malloc) = 0;
  virtual void SetThreadPriority(TThreadPriority Priority) = 0;
  virtual void UnlockThreadList() = 0;
  virtual void UnRegisterControl(TWinControl* Control) = 0;
};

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
