// The icon thread and its manager: queued requests for items' icons answered in the background and
// posted back to their controls.
#include "shell/GroveIconThread.h"

#include <algorithm>
#include <memory>

#include "platform/gui/WinUser.h"
#include "platform/shell/ShellAPI.h"
#include "shell/GrovePIDLTools.h"

namespace GroveIconThread {

namespace {

// Finds shell icon indexes on a worker thread and hands each answer to the control that asked for
// it. Queueing appends or inserts a request under the list lock and sets an event; the worker
// wakes, clones the last entry's ID list, looks up the icon unlocked, then relocks to store the
// index and post the request. The list lock also guards the event's reset and the handover from
// queue to message. A control must be registered before it queues or clears, and the worker exists
// only between the first registration and the last removal.
constexpr const char* kModule = "GroveIconThread";

// The window of a control that has one (read without making it).
HWND WindowOf(TWinControl* Control) { return Control && Control->HandleAllocated() ? Control->Handle() : nullptr; }

}  // namespace

// --- The thread ---

TGroveImageThread::TGroveImageThread() : TThread(true), FEvent(CreateEvent(nullptr, TRUE, FALSE)) {}

// Stopping comes first, so the worker can no longer touch the list or the event while the requests
// left over are freed and the handle is closed.
TGroveImageThread::~TGroveImageThread() {
  Stop();
  IMalloc* malloc = nullptr;
  CoGetMalloc(1, &malloc);
  TList* list = FImageList.LockList();
  for (int i = 0; i < list->Count(); ++i) ReleaseRequest(static_cast<PIconRequest>(list->Get(i)), malloc);
  list->Clear();
  FImageList.UnlockList();
  if (malloc) malloc->Release();
  CloseHandle(FEvent);
}

void TGroveImageThread::Stop() {
  // Lets Stop run twice: UnRegisterControl calls it, and the destructor then calls it again.
  if (Finished() && Terminated()) return;
  SetPriority(tpNormal);
  // Terminate must precede SetEvent. If the worker finds an empty queue and resets the event just
  // after it was set, its loop condition still sees the termination and it doesn't wait again.
  Terminate();
  SetEvent(FEvent);
  WaitFor();
}

// Asks the item's own folder through IShellIcon first and falls back on SHGetFileInfoW. The result
// stays in FImageIndex until StoreInfo copies it into the request. PIDL is modified during the
// call and restored, so it must be writable; Execute passes its private copy.
void TGroveImageThread::ExtractInfo(LPITEMIDLIST PIDL, PIconRequest) {
  FImageIndex = 0;
  if (!PIDL) return;
  // The folder holding the item, found by cutting the last item for a moment.
  LPITEMIDLIST cut = nullptr;
  WORD cutSize = 0;
  GrovePIDLTools::TPIDLManager::TruncateLastItem(PIDL, cut, cutSize);
  bool done = false;
  ComPtr<IShellFolder> desktop;
  if (SUCCEEDED(SHGetDesktopFolder(desktop.Put())) && desktop) {
    ComPtr<IShellFolder> folder;
    // A list of one item is empty once that item is cut, so its parent is the desktop itself, with
    // nothing to bind to.
    if (PIDL->mkid.cb == 0) folder = desktop;
    else desktop->BindToObject(PIDL, nullptr, IID_IShellFolder, reinterpret_cast<void**>(folder.Put()));
    ComPtr<IShellIcon> icon;
    if (folder) folder->QueryInterface(IID_IShellIcon, reinterpret_cast<void**>(icon.Put()));
    if (icon && cut) {
      const WORD saved = cut->mkid.cb;
      // GetIconOf needs the item whole, so its size is put back for this call. The parent and the
      // item share one buffer, and the zero size is what ends the parent's list.
      cut->mkid.cb = cutSize;
      int index = 0;
      done = icon->GetIconOf(cut, 0, &index) == S_OK;
      cut->mkid.cb = saved;
      if (done) FImageIndex = index;
    }
  }
  // The full list must be whole again before the fallback below, which takes the absolute ID list
  // rather than the last item.
  if (cut) cut->mkid.cb = cutSize;
  if (done) return;
  SHFILEINFOW info;
  if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(PIDL), 0, &info, sizeof info,
                     SHGFI_SYSICONINDEX | SHGFI_SHELLICONSIZE | SHGFI_PIDL | SHGFI_SMALLICON))
    FImageIndex = info.iIcon;
}

void TGroveImageThread::StoreInfo(PIconRequest Info) { Info->IconIndex = FImageIndex; }

void TGroveImageThread::ReleaseRequest(PIconRequest Info, IMalloc* Malloc) {
  if (!Info) return;
  if (Info->PIDL) {
    // The shell's allocator and CoTaskMemFree work on the same task memory, so either one can free
    // the list.
    if (Malloc) Malloc->Free(Info->PIDL);
    else CoTaskMemFree(Info->PIDL);
  }
  delete Info;
}

void TGroveImageThread::Execute() {
  CoInitialize(nullptr);
  IMalloc* malloc = nullptr;
  CoGetMalloc(1, &malloc);
  while (!Terminated()) {
    try {
      WaitForSingleObject(FEvent, INFINITE);
      if (Terminated()) break;
      Sleep(1);
      TList* list = FImageList.LockList();
      if (list->Count() == 0) {
        // The event is manual-reset and stays set while requests remain. Resetting it under the
        // lock that QueueItem holds while setting it means no wake-up is lost between the empty
        // check and the reset.
        ResetEvent(FEvent);
        FImageList.UnlockList();
        continue;
      }
      const int position = list->Count() - 1;
      auto* request = static_cast<PIconRequest>(list->Get(position));
      // Once the lock is dropped, ClearItems may free the request and its list, so the lookup
      // works on a clone.
      LPITEMIDLIST copy = ILClone(request->PIDL);
      FImageList.UnlockList();

      ExtractInfo(copy, request);

      list = FImageList.LockList();
      ILFree(copy);
      // The request pointer is only compared here, not followed, until it is found in the queue
      // again. With three entries the position is 2; one appended meanwhile makes four and leaves
      // position 2 valid, while clearing all of them fails the count test.
      if (position < list->Count() && list->Get(position) == request) {
        StoreInfo(request);
        // Removal and posting happen under one lock, so ClearItems finds a request either in the
        // queue or already posted, never in between.
        list->Delete(position);
        bool posted = false;
        if (HWND window = WindowOf(request->Control)) {
          for (int tries = 0; tries < 20 && !posted; ++tries) {
            posted = PostMessage(window, request->MessageID, reinterpret_cast<WPARAM>(request), 0);
            if (!posted) Sleep(1);
          }
        }
        // Reached when the control has no window or all 20 attempts failed. The request has left
        // the queue, so nobody else would free it.
        if (!posted) ReleaseRequest(request, malloc);
      } else {
        RequestVanished();
      }
      FImageList.UnlockList();
    } catch (...) {
      // The next request is served all the same.
    }
  }
  Sleep(100);
  if (malloc) malloc->Release();
  CoUninitialize();
}

// --- The manager ---

TGroveImageThreadManager::~TGroveImageThreadManager() {
  delete FImageThread;
  FImageThread = nullptr;
}

bool TGroveImageThreadManager::Registered(TWinControl* Control) {
  TList* list = FControls.LockList();
  const bool known = list->IndexOf(Control) >= 0;
  FControls.UnlockList();
  return known;
}

TGroveImageThread* TGroveImageThreadManager::CreateImageThread() { return new TGroveImageThread(); }

// Line is the caller's own line, passed on so that a failed assertion points at AddNewItem or
// InsertNewItem.
void TGroveImageThreadManager::QueueItem(bool AtFront, TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL,
                                         bool Large, std::intptr_t UserData, std::intptr_t UserData2, int Line) {
  if (!FImageThread) return;
  Assert(Registered(Control), "Trying to add Image Thread Item to a unregistered control", kModule, Line);
  auto* request = new IconRequest;
  request->PIDL = GrovePIDLTools::ShellPIDLManager()->CopyIDList(PIDL);
  request->Large = Large;
  request->Control = Control;
  request->UserData = UserData;
  request->UserData2 = UserData2;
  request->MessageID = MessageID;
  TList* list = FImageThread->ImageList()->LockList();
  // The worker takes from the end, so index 0 is served last: with A and B queued, inserting C
  // gives C, A, B, served as B, A, C.
  if (AtFront) list->Insert(0, request);
  else list->Add(request);
  SetEvent(FImageThread->Event());
  FImageThread->ImageList()->UnlockList();
}

void TGroveImageThreadManager::AddNewItem(TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large,
                                          std::intptr_t UserData, std::intptr_t UserData2) {
  QueueItem(false, Control, MessageID, PIDL, Large, UserData, UserData2, __LINE__);
}

void TGroveImageThreadManager::InsertNewItem(TWinControl* Control, UINT MessageID, LPCITEMIDLIST PIDL, bool Large,
                                             std::intptr_t UserData, std::intptr_t UserData2) {
  QueueItem(true, Control, MessageID, PIDL, Large, UserData, UserData2, __LINE__);
}

void TGroveImageThreadManager::ClearItems(TWinControl* Control, bool OneNode, std::intptr_t UserData, UINT MessageID,
                                          IMalloc* Malloc, int Line) {
  if (!FImageThread) return;
  Assert(Registered(Control), "Trying to clear pending Image Thead Items from an unregistered control", kModule, Line);
  TList* list = FImageThread->ImageList()->LockList();
  // Answers already posted are handled now, before their requests could be judged.
  if (HWND window = WindowOf(Control)) {
    MSG msg;
    // The filter takes just this message for this window, but for all items, even when a single
    // one is being cleared. The list lock is held throughout, so the worker can't post another
    // answer before the sweep below.
    while (PeekMessage(&msg, window, MessageID, MessageID, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  for (int i = 0; i < list->Count(); ++i) {
    auto* request = static_cast<PIconRequest>(list->Get(i));
    if (request && request->Control == Control && (!OneNode || request->UserData == UserData)) {
      FImageThread->ReleaseRequest(request, Malloc);
      // Nulling the slot keeps the indexes steady during the loop; Pack then drops the empty slots
      // in one go.
      list->Put(i, nullptr);
    }
  }
  list->Pack();
  FImageThread->ImageList()->UnlockList();
}

void TGroveImageThreadManager::ClearPendingItems(TWinControl* Control, UINT MessageID, IMalloc* Malloc) {
  ClearItems(Control, false, 0, MessageID, Malloc, __LINE__);
}

void TGroveImageThreadManager::ClearPendingItem(TWinControl* Control, std::intptr_t UserData, UINT MessageID,
                                                IMalloc* Malloc) {
  ClearItems(Control, true, UserData, MessageID, Malloc, __LINE__);
}

// A non-null result leaves the queue locked, holding up the worker and its answers until
// UnlockThreadList is called.
TList* TGroveImageThreadManager::LockThreadList() {
  return FImageThread ? FImageThread->ImageList()->LockList() : nullptr;
}

void TGroveImageThreadManager::UnlockThreadList() {
  if (FImageThread) FImageThread->ImageList()->UnlockList();
}

void TGroveImageThreadManager::RegisterControl(TWinControl* Control) {
  FControls.Add(Control);
  if (!FImageThread) {
    FImageThread = CreateImageThread();
    // Set before Start, so the worker runs at the chosen priority from its first instruction.
    FImageThread->SetPriority(FThreadPriority);
    FImageThread->Start();
  }
}

void TGroveImageThreadManager::UnRegisterControl(TWinControl* Control) {
  FControls.Remove(Control);
  TList* list = FControls.LockList();
  const bool none = list->Count() == 0;
  FControls.UnlockList();
  // Requests still queued when the last control leaves are freed by the thread's destructor.
  if (none && FImageThread) {
    FImageThread->Stop();
    delete FImageThread;
    FImageThread = nullptr;
  }
}

// An answer may be handed back after the worker is gone, so the record is then freed directly,
// without using Malloc.
void TGroveImageThreadManager::ReleaseItem(PIconRequest Item, IMalloc* Malloc) {
  if (FImageThread) FImageThread->ReleaseRequest(Item, Malloc);
  else if (Item) {
    CoTaskMemFree(Item->PIDL);
    delete Item;
  }
}

void TGroveImageThreadManager::SetThreadPriority(TThreadPriority Priority) {
  FThreadPriority = Priority;
  if (FImageThread) FImageThread->SetPriority(Priority);
}

namespace {

// As a function-local static, its destructor runs at program exit and drops the manager's
// reference.
struct TManagerHolder {
  IGroveImageThreadManager* Manager = nullptr;
  ~TManagerHolder() {
    if (Manager) Manager->Release();
  }
};

}  // namespace

IGroveImageThreadManager* ImageThreadManager() {
  static TManagerHolder holder;
  if (!holder.Manager) holder.Manager = new TGroveImageThreadManager();
  return holder.Manager;
}

}  // namespace GroveIconThread
