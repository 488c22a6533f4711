// The change notifier's threads: dispatch (filter, merge, batch), shell change (the
// hidden window registered with the shell) and kernel change (watched folders).
#include <algorithm>
#include <cstring>

#include "platform/core/ChangeNotify.h"
#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellItems.h"
#include "shell/GroveShellNotifier.h"

namespace GroveShellNotifier {

namespace {

// `Folder` is `Root` or lies below it.
bool AtOrBelow(LPCITEMIDLIST Root, LPCITEMIDLIST Folder) {
  // The null test comes first, so a missing list counts as outside every folder. The last argument
  // of ILIsParent is false, so folders at any depth below Root count, not just its direct
  // children.
  return Root && Folder && (GrovePIDLTools::ILIsEqual(Root, Folder) || GrovePIDLTools::ILIsParent(Root, Folder, false));
}

constexpr const WCHAR kNotifyWindowClass[] = u"gvsGroveNotifyWndClass";

}  // namespace

// --- Dispatch thread ---

TGroveChangeDispatchThread::TGroveChangeDispatchThread(TGroveChangeNotifier* Notifier)
    : TGroveThread(true), FEvent(CreateEvent(nullptr, TRUE, FALSE)), FNotifier(Notifier) {
  // The base class made the thread suspended. Everything Execute and Incoming use must be in place
  // before SetSuspended(false) at the end lets it run.
  InitializeCriticalSection(&FCriticalSection);
  // The list takes every pointer it is given. Merging is decided by kind and ID list in Incoming.
  FQueue.Duplicates = dupAccept;
  BuildRecycleFolders();
  SetSuspended(false);
}

// Execute uses the event and the critical section until it returns, so the thread must have
// finished before this runs.
TGroveChangeDispatchThread::~TGroveChangeDispatchThread() {
  CloseHandle(FEvent);
  DeleteCriticalSection(&FCriticalSection);
}

// The Trash first, then the recycle folders of fixed drives (this system has no drive
// letters, so the Trash is all there is).
void TGroveChangeDispatchThread::BuildRecycleFolders() {
  // The Trash must be added before any drive folder, because Incoming takes Items(0) as the Trash.
  LPITEMIDLIST bin = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &bin)) && bin) FRecycleFolders.Add(bin);
  const DWORD drives = GetLogicalDrives();
  ComPtr<IShellFolder> desktop;
  SHGetDesktopFolder(desktop.Put());
  for (int letter = 0; letter < 26 && desktop; ++letter) {
    // Bit n of the mask stands for the nth letter: for letter 2 the test is against 4, and the
    // root becomes C:\.
    if (!(drives & (1u << letter))) continue;
    const std::u16string root = std::u16string(1, static_cast<char16_t>(u'A' + letter)) + u":\\";
    if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED) continue;
    // The first name that parses wins, so a drive adds one folder at most.
    for (const char16_t* name : {u"Recycled", u"Recycler"}) {
      std::u16string path = root + name;
      LPITEMIDLIST pidl = nullptr;
      if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, path.data(), nullptr, &pidl, nullptr)) && pidl) {
        FRecycleFolders.Add(pidl);
        break;
      }
    }
  }
}

// Each LockQueue needs its UnlockQueue. While the lock is held, AddEvent on other threads and the
// batch step in Execute wait.
TList* TGroveChangeDispatchThread::LockQueue() { return FQueue.LockList(); }
void TGroveChangeDispatchThread::UnlockQueue() { FQueue.UnlockList(); }

// Incoming calls this while AddEvent already holds the queue on the same thread, so the list lock
// must be re-entrant. Free space events match on their first value and all others on PIDL1. An
// event without a list therefore never matches and is never merged.
bool TGroveChangeDispatchThread::QueueHolds(ShellNotifyKind Kind, LPCITEMIDLIST PIDL, DWORD Value1) const {
  TList* queue = const_cast<TGroveShellEventList&>(FQueue).LockList();
  bool found = false;
  for (int i = 0; i < queue->Count() && !found; ++i) {
    auto* event = static_cast<TGroveShellEvent*>(queue->Get(i));
    if (event->ShellNotifyEvent != Kind) continue;
    found = Kind == vsneFreeSpace ? event->DWord1 == Value1
                                  : (PIDL && event->PIDL1 && GrovePIDLTools::ILIsEqual(event->PIDL1, PIDL));
  }
  const_cast<TGroveShellEventList&>(FQueue).UnlockList();
  return found;
}

// The first event into an empty queue starts the clock that LongestWait is measured against. The
// count is tested under the queue lock, so two callers cannot both see an empty queue.
// FCriticalSection is taken inside the queue lock here, so no code may take the two in the
// opposite order.
void TGroveChangeDispatchThread::Append(TGroveShellEvent* Event) {
  TList* queue = FQueue.LockList();
  if (queue->Count() == 0) {
    EnterCriticalSection(&FCriticalSection);
    FFirstEventTick = GetTickCount();
    LeaveCriticalSection(&FCriticalSection);
  }
  queue->Add(Event);
  FQueue.UnlockList();
}

// Takes ownership of Event, which ends up either in the queue or dropped. With FilterEvents on,
// changes to single items become vsneUpdateDir for their parent folder and pass through here
// again, so they meet the recycle and duplicate checks too. Ten files created in one ordinary
// folder thus leave one queued event.
void TGroveChangeDispatchThread::Incoming(TGroveShellEvent* Event) {
  auto drop = [](TGroveShellEvent* e) {
    e->ReleaseLists();
    delete e;
  };
  if (!FilterEvents) {
    Append(Event);
    return;
  }
  switch (Event->ShellNotifyEvent) {
    case vsneCreate:
    case vsneDelete:
    case vsneMkDir:
    case vsneRmDir: {
      // The folder event is built before the drop, since Event and its parent list cannot be read
      // afterwards.
      auto* folder = new TGroveShellEvent(vsneUpdateDir, Event->ParentPIDL1, nullptr);
      drop(Event);
      Incoming(folder);
      return;
    }
    case vsneRenameFolder:
    case vsneRenameItem: {
      TGroveShellEvent* first = new TGroveShellEvent(vsneUpdateDir, Event->ParentPIDL1, nullptr);
      TGroveShellEvent* second = nullptr;
      // A rename within one folder needs one update. A move from folder a to folder b needs one
      // for each, and a missing parent list counts as different folders.
      if (!(Event->ParentPIDL1 && Event->ParentPIDL2 &&
            GrovePIDLTools::ILIsEqual(Event->ParentPIDL1, Event->ParentPIDL2)))
        second = new TGroveShellEvent(vsneUpdateDir, Event->ParentPIDL2, nullptr);
      drop(Event);
      Incoming(first);
      if (second) Incoming(second);
      return;
    }
    case vsneUpdateDir:
      for (int i = 0; i < FRecycleFolders.Count(); ++i) {
        LPITEMIDLIST recycle = FRecycleFolders.Items(i);
        if (!AtOrBelow(recycle, Event->PIDL1)) continue;
        // One event for the recycle folder and one for the Trash, whatever changed inside.
        if (!QueueHolds(vsneUpdateDir, recycle, 0)) Append(new TGroveShellEvent(vsneUpdateDir, recycle, recycle));
        // When the match was the Trash itself, the check below finds the event just queued and
        // adds no second one.
        LPITEMIDLIST bin = FRecycleFolders.Items(0);
        if (!QueueHolds(vsneUpdateDir, bin, 0)) Append(new TGroveShellEvent(vsneUpdateDir, bin, bin));
        drop(Event);
        return;
      }
      break;
    // A changed item inside a recycle folder is dropped without any replacement event.
    case vsneUpdateItem:
      for (int i = 0; i < FRecycleFolders.Count(); ++i)
        if (AtOrBelow(FRecycleFolders.Items(i), Event->PIDL1)) {
          drop(Event);
          return;
        }
      break;
    default: break;
  }
  // The event already waiting keeps its place and the newcomer goes. Listeners get one event per
  // kind and folder in a batch.
  if (QueueHolds(Event->ShellNotifyEvent, Event->PIDL1, Event->DWord1)) drop(Event);
  else Append(Event);
}

void TGroveChangeDispatchThread::AddEvent(ShellNotifyKind Kind, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2, DWORD Value1,
                                          DWORD Value2) {
  auto* event = new TGroveShellEvent(Kind, PIDL1, PIDL2, Value1, Value2);
  // The lock spans the whole of Incoming, so no other thread can add a duplicate, or take the
  // batch, between the check and the append.
  FQueue.LockList();
  Incoming(event);
  FQueue.UnlockList();
  EnterCriticalSection(&FCriticalSection);
  // Set even when Incoming merged the event away, so repeated changes to one folder still prolong
  // the quiet period. It is set before the wake, so the waiting loop finds it.
  FDirty = true;
  LeaveCriticalSection(&FCriticalSection);
  SetEvent(FEvent);
}

void TGroveChangeDispatchThread::Execute() {
  OleInitialize(nullptr);
  while (!Terminated()) {
    try {
      // FEvent is a manual-reset event and stays set until the batch is taken. A stop needs it set
      // as well, or this wait would not end.
      WaitForSingleObject(FEvent, INFINITE);
      if (Terminated()) break;
      // Wait for a quiet period, but never longer than LongestWait after the batch's
      // first event: a file written to all the time would otherwise hold every batch.
      for (;;) {
        EnterCriticalSection(&FCriticalSection);
        const DWORD first = FFirstEventTick;
        LeaveCriticalSection(&FCriticalSection);
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32.
        const DWORD elapsed = GetTickCount() - first;
        // With a QuietPeriod of 200 and a LongestWait of 1000, a pass that starts 900 ms after the
        // first event sleeps only the remaining 100.
        const DWORD left = elapsed >= LongestWait ? 0 : LongestWait - elapsed;
        Sleep(std::min(QuietPeriod.load(), left));
        if (Terminated()) break;
        EnterCriticalSection(&FCriticalSection);
        // Read and cleared in one step, so a flag set during the next sleep is seen on the next
        // pass. A clear flag means nothing arrived during the sleep just ended.
        const bool dirty = FDirty;
        FDirty = false;
        LeaveCriticalSection(&FCriticalSection);
        if (!dirty || GetTickCount() - first >= LongestWait) break;
      }
      if (Terminated()) break;
      TList* queue = FQueue.LockList();
      // Reset while the queue is locked: an event added later is followed by its own SetEvent, so
      // it cannot be left without a wake.
      ResetEvent(FEvent);
      TGroveShellEventList* batch = nullptr;
      if (queue->Count() > 0) {
        batch = new TGroveShellEventList;
        TList* target = batch->LockList();
        target->SetCapacity(queue->Count());
        for (int i = 0; i < queue->Count(); ++i) target->Add(queue->Get(i));
        batch->UnlockList();
        // Only the pointers moved, so the events now belong to the batch and must not be freed
        // here.
        queue->Clear();
      }
      FQueue.UnlockList();
      // The queue can be empty when a batch took an event before its AddEvent reached SetEvent.
      if (!batch) continue;
      // This one reference travels with the posted message. If posting fails, nobody will receive
      // it, so it is released here.
      batch->RefCount = 1;
      if (!PostMessage(FNotifier->Window(), WM_SHELLNOTIFY, reinterpret_cast<WPARAM>(batch), 0))
        ReleaseEventList(batch);
    } catch (...) {
      // The next batch goes out all the same.
    }
  }
  // Events never posted end with the thread.
  TList* queue = FQueue.LockList();
  for (int i = 0; i < queue->Count(); ++i) {
    auto* event = static_cast<TGroveShellEvent*>(queue->Get(i));
    event->ReleaseLists();
    delete event;
  }
  queue->Clear();
  FQueue.UnlockList();
  OleUninitialize();
}

// --- Shell change thread ---

TGroveShellChangeThread::TGroveShellChangeThread(TGroveChangeNotifier* Notifier)
    : TGroveThread(true), FNotifier(Notifier) {
  SetSuspended(false);
}

TGroveShellChangeThread::~TGroveShellChangeThread() = default;

LRESULT TGroveShellChangeThread::WindowProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // The thread object arrives as the last argument of CreateWindowExW and is stored for later
  // messages. Messages sent before this one find a null self and take the default handling.
  if (Msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 1;
  }
  auto* self = reinterpret_cast<TGroveShellChangeThread*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (self && Msg == WM_SHELLCHANGEPOST) {
    // The message owns the block and both its lists, so they are freed here once translated.
    auto* block = reinterpret_cast<LPITEMIDLIST*>(wParam);
    self->Translate(static_cast<LONG>(lParam), block[0], block[1]);
    ILFree(block[0]);
    ILFree(block[1]);
    delete[] block;
    return 0;
  }
  if (self && Msg == WM_CHANGENOTIFY_NT) {
    LPITEMIDLIST* lists = nullptr;
    LONG event = 0;
    if (HANDLE lock =
            SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam), &lists, &event)) {
      // The lists are valid only until the unlock, so Translate runs inside it. The guard unlocks
      // even when Translate throws.
      auto unlock = core::OnScopeExit([&] { SHChangeNotification_Unlock(lock); });
      self->Translate(event, lists[0], lists[1]);
    }
    return 0;
  }
  return DefWindowProcW(Window, Msg, wParam, lParam);
}

void TGroveShellChangeThread::Translate(LONG EventFlag, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2) {
  // The top bit is cleared before the lookup, so 0x80000008 is treated as 0x00000008.
  const ShellNotifyKind kind = KindOfShellNotifyFlag(EventFlag & 0x7FFFFFFF);
  if (kind == vsneNone) return;
  TGroveChangeDispatchThread* dispatch = FNotifier->DispatchThread();
  if (!dispatch) return;
  if (kind == vsneFreeSpace || kind == vsneUpdateImage) {
    DWORD values[2] = {0, 0};
    // These two kinds carry numbers in place of a real ID list: a 2-byte size, then two 4-byte
    // values, hence at least 10 bytes. The copy avoids an unaligned read at offset 2. A short or
    // null list leaves both values zero.
    if (PIDL1 && PIDL1->mkid.cb >= 10) std::memcpy(values, reinterpret_cast<const BYTE*>(PIDL1) + 2, 8);
    dispatch->AddEvent(kind, nullptr, nullptr, values[0], values[1]);
  } else {
    dispatch->AddEvent(kind, PIDL1, PIDL2);
  }
}

void TGroveShellChangeThread::Execute() {
  OleInitialize(nullptr);
  WNDCLASSW existing;
  // Remembered so that the class is unregistered at the end only by the thread that registered it.
  const bool hadClass = GetClassInfoW(nullptr, kNotifyWindowClass, &existing);
  if (!hadClass) {
    WNDCLASSW wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &TGroveShellChangeThread::WindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(6));
    wc.lpszClassName = kNotifyWindowClass;
    RegisterClassW(&wc);
  }
  // The window must be made on this thread, because its messages go to the queue of the thread
  // that created it.
  FWindow = CreateWindowExW(0, kNotifyWindowClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
  if (FWindow) {
    SHChangeNotifyEntry entry;
    // A null list with fRecursive set asks for changes in the whole shell namespace.
    entry.pidl = nullptr;
    entry.fRecursive = TRUE;
    FNotifyID = SHChangeNotifyRegister(FWindow, SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery,
                                       SHCNE_ALLEVENTS, WM_CHANGENOTIFY_NT, 1, &entry);
  } else {
    // Without a window the message loop is skipped, yet FReady is still set, so it does not tell
    // that registration succeeded.
    Terminate();
  }
  FReady = true;
  MSG msg;
  while (!Terminated()) {
    try {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) break;
      // A message posted to the thread has no window, so DispatchMessageW would not deliver it.
      // The quit message posted here makes the next GetMessageW return 0, which ends the loop.
      if (!msg.hwnd && msg.message == WM_SHELLCHANGETHREADQUIT) {
        PostQuitMessage(0);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } catch (...) {
      // A failed translation loses one event, not the thread.
    }
  }
  // Deregistering comes before draining, so that new changes do not keep arriving behind the
  // drain.
  if (FNotifyID) SHChangeNotifyDeregister(FNotifyID);
  // Changes delivered but never read end here.
  while (FWindow && PeekMessageW(&msg, FWindow, WM_CHANGENOTIFY_NT, WM_CHANGENOTIFY_NT, PM_REMOVE)) {
    LPITEMIDLIST* lists = nullptr;
    LONG event = 0;
    if (HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(msg.wParam), static_cast<DWORD>(msg.lParam),
                                                &lists, &event))
      SHChangeNotification_Unlock(lock);
  }
  while (FWindow && PeekMessageW(&msg, FWindow, WM_SHELLCHANGEPOST, WM_SHELLCHANGEPOST, PM_REMOVE)) {
    auto* block = reinterpret_cast<LPITEMIDLIST*>(msg.wParam);
    ILFree(block[0]);
    ILFree(block[1]);
    delete[] block;
  }
  // A window can be destroyed only by its own thread, and its class can be unregistered only once
  // the window is gone.
  if (FWindow) DestroyWindow(FWindow);
  FWindow = nullptr;
  if (!hadClass) UnregisterClassW(kNotifyWindowClass, nullptr);
  OleUninitialize();
}

// --- Kernel change thread ---

TGroveKernelChangeThread::TGroveKernelChangeThread(TGroveChangeNotifier* Notifier)
    : TGroveThread(true), FEvent(CreateEvent(nullptr, TRUE, FALSE)), FNotifier(Notifier) {
  SetSuspended(false);
}

TGroveKernelChangeThread::~TGroveKernelChangeThread() {
  for (LPITEMIDLIST alias : Aliases) ILFree(alias);
  CloseHandle(FEvent);
}

void TGroveKernelChangeThread::Execute() {
  OleInitialize(nullptr);
  ComPtr<IShellFolder> desktop;
  SHGetDesktopFolder(desktop.Put());
  while (!Terminated()) {
    // The two arrays run in parallel: handles[i] watches the folder lists[i]. Slot 0 is the wake
    // event and has no folder. Both live outside the try block so that the cleanup below also runs
    // after an exception.
    std::vector<HANDLE> handles{FEvent};
    std::vector<LPITEMIDLIST> lists{nullptr};
    try {
      // Reset before the registrations are read, so a change made after the reading sets the event
      // again and causes another rebuild.
      ResetEvent(FEvent);
      EnterCriticalSection(FNotifier->KernelLock());
      TList* controls = FNotifier->ControlList()->LockList();
      // Takes ownership of pidl: it is stored beside its handle or freed. One wait takes at most
      // MAXIMUM_WAIT_OBJECTS handles, 64, which leaves 63 folders beside the wake event; further
      // folders go unwatched.
      auto watch = [&](const std::u16string& path, DWORD filter, LPITEMIDLIST pidl) {
        if (handles.size() >= MAXIMUM_WAIT_OBJECTS || !pidl) {
          ILFree(pidl);
          return;
        }
        HANDLE h = FindFirstChangeNotificationW(path.c_str(), FALSE, filter);
        if (h == INVALID_HANDLE_VALUE || !h) {
          ILFree(pidl);
          return;
        }
        handles.push_back(h);
        lists.push_back(pidl);
      };
      for (int i = 0; i < SpecialFolderPaths.Count(); ++i)
        watch(SpecialFolderPaths.Strings(i), 0x1F,
              i < SpecialFolders.Count() ? ILClone(SpecialFolders.Items(i)) : nullptr);
      for (int i = 0; i < controls->Count(); ++i) {
        auto* record = static_cast<TGroveChangeControl*>(controls->Get(i));
        if (!record->KernelRegistered || record->WatchFolder.empty()) continue;
        LPITEMIDLIST pidl = nullptr;
        std::u16string name = record->WatchFolder;
        // Parsing needs a writable string, hence the copy. If it fails, pidl stays null and watch
        // skips the folder.
        if (desktop) desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &pidl, nullptr);
        watch(record->WatchFolder, KernelFilterOf(record->KernelOptions), pidl);
      }
      FNotifier->ControlList()->UnlockList();
      LeaveCriticalSection(FNotifier->KernelLock());
      FWatchCount = static_cast<int>(handles.size()) - 1;

      // A stop that came before the wake event was reset must not be waited out.
      while (!Terminated()) {
        const DWORD result =
            WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        // Index 0 means the registrations changed or a stop was asked for. A failed wait gives a
        // value past the last handle. Either way the watches are closed and, unless stopping,
        // built again.
        if (Terminated() || result == WAIT_OBJECT_0 || result >= WAIT_OBJECT_0 + handles.size()) break;
        const std::size_t i = result - WAIT_OBJECT_0;
        FNotifier->QueueEvent(vsneUpdateDir, lists[i], lists[i]);
        EnterCriticalSection(FNotifier->KernelLock());
        // A change at or below a special folder is also reported under its alias: the part of the
        // path below the special folder is appended to the alias. For the special folder itself
        // that part is empty, so the alias alone is reported.
        for (int s = 0; s < SpecialFolders.Count(); ++s) {
          if (!AtOrBelow(SpecialFolders.Items(s), lists[i])) continue;
          if (static_cast<std::size_t>(s) < Aliases.size() && Aliases[static_cast<std::size_t>(s)]) {
            LPITEMIDLIST alias =
                ILCombine(Aliases[static_cast<std::size_t>(s)], ILFindChild(SpecialFolders.Items(s), lists[i]));
            FNotifier->QueueEvent(vsneUpdateDir, alias, alias);
            ILFree(alias);
          }
          // Only the first special folder that contains the change counts, even if it has no
          // alias.
          break;
        }
        LeaveCriticalSection(FNotifier->KernelLock());
        // Arms the handle for the next change. Without this it would stay signalled and the wait
        // would return at once, over and over.
        FindNextChangeNotification(handles[i]);
      }
    } catch (...) {
      // The watches are made again.
    }
    // Starts at 1 because slot 0 is FEvent, which the destructor closes.
    for (std::size_t i = 1; i < handles.size(); ++i) FindCloseChangeNotification(handles[i]);
    for (LPITEMIDLIST pidl : lists) ILFree(pidl);
  }
  OleUninitialize();
}

}  // namespace GroveShellNotifier
