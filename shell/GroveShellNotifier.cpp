// The change notifier's events, lists, hub and registrations. The three threads are in
// GroveShellNotifier_Threads.cpp.
#include "shell/GroveShellNotifier.h"

#include <mutex>

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellItems.h"
#include "shell/GroveResources.h"

namespace GroveShellNotifier {

namespace {

constexpr const char* kNotifierModule = "GroveShellNotifier";

// Entry i is the shell flag of the kind whose enumerator value is i, from vsneAssoccChanged at 0
// to vsneUpdateItem at 19. Both lookups below rely on this, so an enumerator and its flag must be
// added or moved together.
constexpr LONG kKindFlags[] = {SHCNE_ASSOCCHANGED,     SHCNE_ATTRIBUTES,   SHCNE_CREATE,       SHCNE_DELETE,
                               SHCNE_DRIVEADD,         SHCNE_DRIVEADDGUI,  SHCNE_DRIVEREMOVED, SHCNE_FREESPACE,
                               SHCNE_MEDIAINSERTED,    SHCNE_MEDIAREMOVED, SHCNE_MKDIR,        SHCNE_NETSHARE,
                               SHCNE_NETUNSHARE,       SHCNE_RENAMEFOLDER, SHCNE_RENAMEITEM,   SHCNE_RMDIR,
                               SHCNE_SERVERDISCONNECT, SHCNE_UPDATEDIR,    SHCNE_UPDATEIMAGE,  SHCNE_UPDATEITEM};

// Atomic because event lists are made and released on different threads. The dispatch thread's own
// queue is an event list too and counts while that thread object exists.
std::atomic<LONG> liveEventLists{0};

// The parent is the list without its last item. Null gives null; otherwise the caller owns the
// copy.
LPITEMIDLIST ParentCopy(LPCITEMIDLIST PIDL) {
  if (!PIDL) return nullptr;
  LPITEMIDLIST copy = ILClone(PIDL);
  if (copy) GrovePIDLTools::TPIDLManager::TruncateLastItem(copy);
  return copy;
}

// Guards the making and clearing of the dispatch thread pointer, since QueueEvent may come from
// any thread.
std::mutex& ThreadMakingLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// vsneNone (0xFF) lies past the 20 entries and so gives 0.
LONG ShellNotifyFlag(ShellNotifyKind Kind) { return Kind < std::size(kKindFlags) ? kKindFlags[Kind] : 0; }

// Matches one whole flag value: a combination of several flags equals no entry and gives vsneNone.
ShellNotifyKind KindOfShellNotifyFlag(LONG Flag) {
  for (std::size_t i = 0; i < std::size(kKindFlags); ++i)
    if (kKindFlags[i] == Flag) return static_cast<ShellNotifyKind>(i);
  return vsneNone;
}

std::u16string ShellNotifyKindName(ShellNotifyKind Kind) {
  return Kind < GroveResources::STR_EVENT_NAMES.size() ? GroveResources::STR_EVENT_NAMES[Kind] : u"";
}

// The option bits can't be handed on as they are, because bit 7 stands for 0x100 and not 0x80.
// Options 0x81, for example, gives 0x1 | 0x100 = 0x101.
DWORD KernelFilterOf(std::uint8_t Options) {
  static constexpr DWORD kFilters[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x100};
  DWORD filter = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (Options & (1u << bit)) filter |= kFilters[bit];
  return filter;
}

// --- Events and lists ---

TGroveShellEvent::TGroveShellEvent(ShellNotifyKind Kind, LPCITEMIDLIST APIDL1, LPCITEMIDLIST APIDL2, DWORD Value1,
                                   DWORD Value2)
    : DWord1(Value1), DWord2(Value2), PIDL1(APIDL1 ? ILClone(APIDL1) : nullptr),
      PIDL2(APIDL2 ? ILClone(APIDL2) : nullptr), ParentPIDL1(ParentCopy(APIDL1)), ParentPIDL2(ParentCopy(APIDL2)),
      ShellNotifyEvent(Kind) {}

// With FreeLists false, deleting an event leaves its four lists allocated. Whoever deletes one
// calls ReleaseLists first, as the list destructor and RemoveNestedEvents do.
TGroveShellEvent::~TGroveShellEvent() {
  if (FreeLists) ReleaseLists();
}

void TGroveShellEvent::ReleaseLists() {
  for (LPITEMIDLIST* list : {&PIDL1, &PIDL2, &ParentPIDL1, &ParentPIDL2}) {
    ILFree(*list);
    *list = nullptr;
  }
}

TGroveShellEventList::TGroveShellEventList() {
  Duplicates = dupAccept;
  LockList()->SetCapacity(50);
  UnlockList();
  ++liveEventLists;
}

TGroveShellEventList::~TGroveShellEventList() {
  TList* list = LockList();
  for (int i = 0; i < list->Count(); ++i) {
    auto* event = static_cast<TGroveShellEvent*>(list->Get(i));
    if (!event) continue;
    event->ReleaseLists();
    delete event;
  }
  list->Clear();
  UnlockList();
  --liveEventLists;
}

LONG TGroveShellEventList::LiveLists() { return liveEventLists; }

// A new list starts with RefCount 0, so the test is for 0 or below: one release of a list that was
// never counted takes it to -1 and still frees it. After this call the caller must not touch the
// list.
void ReleaseEventList(TGroveShellEventList* List) {
  if (List && InterlockedDecrement(&List->RefCount) <= 0) delete List;
}

// --- The hub ---

TGroveChangeNotifier::TGroveChangeNotifier() : FPIDLManager(GrovePIDLTools::TPIDLManager::Create()) {
  InitializeCriticalSection(&FKernelLock);
  FControlList.Duplicates = dupAccept;
  // The window belongs to the thread that constructs the hub, so batches are forwarded only while
  // that thread dispatches messages.
  FWindow = AllocateHWnd([this](TMessage& Message) { HubWindowProc(Message); });
}

// The order matters: the threads are stopped first so that no further batch can be posted, then
// the window's queue is emptied, and the kernel lock goes last because the kernel thread uses it
// while it runs.
TGroveChangeNotifier::~TGroveChangeNotifier() {
  TList* list = FControlList.LockList();
  for (int i = 0; i < list->Count(); ++i) delete static_cast<TGroveChangeControl*>(list->Get(i));
  list->Clear();
  FControlList.UnlockList();
  // Threads without registrations may remain (a registration never made): stop them.
  FreeIdleThreads();
  if (FWindow) {
    // Batches posted but not yet handled end here.
    MSG msg;
    // A posted batch is referenced only by its message, so destroying the window without this loop
    // would leak every list still waiting.
    while (PeekMessage(&msg, FWindow, WM_SHELLNOTIFY, WM_SHELLNOTIFY, PM_REMOVE))
      ReleaseEventList(reinterpret_cast<TGroveShellEventList*>(msg.wParam));
    DeallocateHWnd(FWindow);
  }
  DeleteCriticalSection(&FKernelLock);
}

ULONG TGroveChangeNotifier::AddRef() {
  ++FReferences;
  return ComObject::AddRef();
}

ULONG TGroveChangeNotifier::Release() {
  // The check comes before either count is lowered. When an assertion raises, the reference is
  // still held and the hub stays usable; the caller can unregister and release again.
  if (FReferences == 1) {
    Assert(!(FKernelChangeThread && FKernelChangeThread->RegistrationCount() > 0),
           "A KernelChangeNotifier is still registered with a Control", kNotifierModule, __LINE__);
    Assert(!(FShellChangeThread && FShellChangeThread->RegistrationCount() > 0),
           "A ShellChangeThread is still registered with a Control", kNotifierModule, __LINE__);
    Assert(!(FDispatchThread && FDispatchThread.load()->RegistrationCount() > 0),
           "ChangeDispatchThread is still registered", kNotifierModule, __LINE__);
  }
  --FReferences;
  return ComObject::Release();
}

void TGroveChangeNotifier::HubWindowProc(TMessage& Message) {
  if (Message.Msg != WM_SHELLNOTIFY) {
    Message.Result = DefWindowProcW(FWindow, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  auto* events = reinterpret_cast<TGroveShellEventList*>(Message.WParam);
  TList* controls = FControlList.LockList();
  // One reference per record is added before the first post. Were they added one by one, a control
  // that released quickly could free the list while it was still being sent to others. With 3
  // records of which one has no window handle, 3 are added, one is given back in the loop, two are
  // left to the receivers, and the last line drops the reference the batch arrived with.
  InterlockedExchangeAdd(&events->RefCount, controls->Count());
  for (int i = 0; i < controls->Count(); ++i) {
    TWinControl* control = static_cast<TGroveChangeControl*>(controls->Get(i))->Control;
    const bool posted = control && control->HandleAllocated() &&
        PostMessage(control->Handle(), WM_SHELLNOTIFY, reinterpret_cast<WPARAM>(events), 0);
    if (!posted) ReleaseEventList(events);
  }
  FControlList.UnlockList();
  ReleaseEventList(events);
}

// The caller holds the control list lock and passes the locked list. The record found may be used
// only until that lock is released, since UnRegister can delete it.
TGroveChangeControl* TGroveChangeNotifier::Find(TList* List, TWinControl* Control) const {
  for (int i = 0; i < List->Count(); ++i) {
    auto* record = static_cast<TGroveChangeControl*>(List->Get(i));
    if (record->Control == Control) return record;
  }
  return nullptr;
}

TGroveChangeDispatchThread* TGroveChangeNotifier::EnsureDispatchThread() {
  // The usual case takes no lock. The pointer is tested again under the lock, because another
  // thread may have made the dispatch thread in between.
  if (TGroveChangeDispatchThread* thread = FDispatchThread) return thread;
  std::lock_guard<std::mutex> lock(ThreadMakingLock());
  if (!FDispatchThread) FDispatchThread = new TGroveChangeDispatchThread(this);
  return FDispatchThread;
}

TGroveShellChangeThread* TGroveChangeNotifier::EnsureShellChangeThread() {
  // The dispatch thread is made first because the new thread feeds it. Its registration count
  // counts the feeding threads, not the controls; FreeIdleThreads takes the registration back when
  // it stops a feeder.
  TGroveChangeDispatchThread* dispatch = EnsureDispatchThread();
  if (!FShellChangeThread) {
    FShellChangeThread = new TGroveShellChangeThread(this);
    dispatch->AddRegistration();
    // Changes made once registration returns are seen.
    for (int i = 0; i < 5000 && !FShellChangeThread->Ready(); ++i) Sleep(1);
  }
  return FShellChangeThread;
}

TGroveKernelChangeThread* TGroveChangeNotifier::EnsureKernelChangeThread() {
  TGroveChangeDispatchThread* dispatch = EnsureDispatchThread();
  if (!FKernelChangeThread) {
    FKernelChangeThread = new TGroveKernelChangeThread(this);
    dispatch->AddRegistration();
  }
  return FKernelChangeThread;
}

// Returns only once the thread has finished, and then deletes it. The way to wake it is chosen by
// comparing with the hub's thread fields, so the caller clears its field after this call, not
// before.
void TGroveChangeNotifier::StopThread(GroveThread::TGroveThread* Thread) {
  if (!Thread) return;
  if (!Thread->Finished()) {
    Thread->SetPriority(3);
    // The request to end is set before the thread is woken; woken first, it could look, find
    // nothing to do and wait again.
    Thread->Terminate();
    if (Thread == FShellChangeThread) {
      // This thread sits in a message loop and is woken by a thread message. Posting fails until
      // the thread has a message queue, which a thread just started may lack, hence up to 20 tries
      // 200 ms apart, about 4 s.
      for (int tries = 0; tries < 20; ++tries) {
        if (PostThreadMessage(Thread->ThreadID(), WM_SHELLCHANGETHREADQUIT, 0, 0)) break;
        Sleep(200);
      }
    } else if (Thread == FKernelChangeThread) {
      FKernelChangeThread->Wake();
    } else if (Thread == FDispatchThread) {
      FDispatchThread.load()->Wake();
    }
    while (!Thread->Finished()) Sleep(5);
  }
  delete Thread;
}

// Feeding threads go before the dispatch thread, as each one stopped takes a registration from it.
// With both running the dispatch count is 2; when both are idle it falls to 0 here and the last
// block stops the dispatch thread in the same pass.
void TGroveChangeNotifier::FreeIdleThreads() {
  if (FKernelChangeThread && FKernelChangeThread->RegistrationCount() <= 0) {
    StopThread(FKernelChangeThread);
    FKernelChangeThread = nullptr;
    if (FDispatchThread) FDispatchThread.load()->RemoveRegistration();
  }
  if (FShellChangeThread && FShellChangeThread->RegistrationCount() <= 0) {
    StopThread(FShellChangeThread);
    FShellChangeThread = nullptr;
    if (FDispatchThread) FDispatchThread.load()->RemoveRegistration();
  }
  if (FDispatchThread && FDispatchThread.load()->RegistrationCount() <= 0) {
    StopThread(FDispatchThread);
    std::lock_guard<std::mutex> lock(ThreadMakingLock());
    FDispatchThread = nullptr;
  }
}

void TGroveChangeNotifier::QueueEvent(ShellNotifyKind Kind, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2, DWORD Value1,
                                      DWORD Value2) {
  EnsureDispatchThread()->AddEvent(Kind, PIDL1, PIDL2, Value1, Value2);
}

// The setting lives in the dispatch thread, so even reading it starts that thread. A value set
// lasts as long as the thread does; one made later begins with the default, true.
bool TGroveChangeNotifier::GetFilterEvents() { return EnsureDispatchThread()->FilterEvents; }
void TGroveChangeNotifier::SetFilterEvents(bool Value) { EnsureDispatchThread()->FilterEvents = Value; }
// Likewise kept in the shell change thread: the first use starts it and may wait for it to become
// ready.
bool TGroveChangeNotifier::GetMapPersonalFolder() { return EnsureShellChangeThread()->MapPersonalFolder; }
void TGroveChangeNotifier::SetMapPersonalFolder(bool Value) { EnsureShellChangeThread()->MapPersonalFolder = Value; }

TList* TGroveChangeNotifier::LockControlList() { return FControlList.LockList(); }
void TGroveChangeNotifier::UnlockControlList() { FControlList.UnlockList(); }

bool TGroveChangeNotifier::ChangeWatchFolder(TWinControl* Control, const std::u16string& NewWatchFolder) {
  TList* list = FControlList.LockList();
  TGroveChangeControl* record = Find(list, Control);
  if (!record) {
    FControlList.UnlockList();
    return false;
  }
  // Misuse is only noted while the list is locked. The assertion raises, and raising before the
  // unlock would leave the control list locked for every other thread.
  bool misuse = false;
  if (record->WatchFolder != NewWatchFolder) {
    if (record->KernelRegistered) {
      record->WatchFolder = NewWatchFolder;
    } else {
      record->WatchFolder.clear();
      misuse = true;
    }
  }
  FControlList.UnlockList();
  Assert(!misuse,
         "Attempting to change WatchFolder with out registering a Kernel notifier in TGroveChangeNotifier class",
         kNotifierModule, __LINE__);
  if (FKernelChangeThread) FKernelChangeThread->Wake();
  return true;
}

void TGroveChangeNotifier::PostShellChange(LONG EventFlag, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2) {
  if (!FShellChangeThread || !FShellChangeThread->Window()) return;
  // The message is handled later on another thread, when the caller's lists may be gone, so copies
  // are sent. A successful post hands the block to the receiver; after a failed one it is freed
  // here.
  auto* block = new LPITEMIDLIST[2]{PIDL1 ? ILClone(PIDL1) : nullptr, PIDL2 ? ILClone(PIDL2) : nullptr};
  if (!PostMessage(FShellChangeThread->Window(), WM_SHELLCHANGEPOST, reinterpret_cast<WPARAM>(block),
                   static_cast<LPARAM>(EventFlag))) {
    ILFree(block[0]);
    ILFree(block[1]);
    delete[] block;
  }
}

bool TGroveChangeNotifier::RegisterShellChangeNotify(TWinControl* Control) {
  TList* list = FControlList.LockList();
  TGroveChangeControl* record = Find(list, Control);
  bool result = true;
  if (!record) {
    record = new TGroveChangeControl;
    record->Control = Control;
    record->ShellRegistered = true;
    list->Add(record);
    // The thread counts one registration per control. A control already registered for shell
    // events skips both branches, so a repeated call needs no second unregistration.
    EnsureShellChangeThread()->AddRegistration();
  } else if (!record->ShellRegistered) {
    record->ShellRegistered = true;
    EnsureShellChangeThread()->AddRegistration();
    result = false;
  }
  FControlList.UnlockList();
  return result;
}

bool TGroveChangeNotifier::RegisterKernelChangeNotify(TWinControl* Control, std::uint8_t Options) {
  TList* list = FControlList.LockList();
  TGroveChangeControl* record = Find(list, Control);
  bool changed = false;
  if (!record) {
    record = new TGroveChangeControl;
    record->Control = Control;
    record->KernelRegistered = true;
    record->KernelOptions = Options;
    list->Add(record);
    EnsureKernelChangeThread()->AddRegistration();
    changed = true;
  } else if (!record->KernelRegistered) {
    record->KernelRegistered = true;
    record->KernelOptions = Options;
    EnsureKernelChangeThread()->AddRegistration();
    changed = true;
  } else if (record->KernelOptions != Options) {
    // No registration is added for new options, but the kernel thread is woken as for a new
    // control. The same options again change nothing and wake nobody.
    record->KernelOptions = Options;
    changed = true;
  }
  FControlList.UnlockList();
  if (changed && FKernelChangeThread) FKernelChangeThread->Wake();
  return true;
}

// Clears one kind of registration; the record goes when neither kind is left.
bool TGroveChangeNotifier::UnRegister(TWinControl* Control, bool Kernel) {
  TList* list = FControlList.LockList();
  TGroveChangeControl* record = Find(list, Control);
  if (!record) {
    FControlList.UnlockList();
    return false;
  }
  // The flag refers into the record, which may be deleted below, so the later branches test Kernel
  // instead. When this kind was not registered, the thread counts stay as they are and the result
  // is still true.
  bool& flag = Kernel ? record->KernelRegistered : record->ShellRegistered;
  if (flag) {
    flag = false;
    if (!record->KernelRegistered && !record->ShellRegistered) {
      list->Remove(record);
      delete record;
    }
    if (Kernel && FKernelChangeThread) {
      FKernelChangeThread->RemoveRegistration();
      FKernelChangeThread->Wake();
    } else if (!Kernel && FShellChangeThread) {
      FShellChangeThread->RemoveRegistration();
    }
  }
  FControlList.UnlockList();
  // Must follow the unlock: stopping a thread waits for it to finish, and a worker waiting for the
  // control list lock would never get there.
  FreeIdleThreads();
  return true;
}

bool TGroveChangeNotifier::UnRegisterKernelChangeNotify(TWinControl* Control) { return UnRegister(Control, true); }

bool TGroveChangeNotifier::UnRegisterShellChangeNotify(TWinControl* Control) { return UnRegister(Control, false); }

void TGroveChangeNotifier::UnRegisterAll(TWinControl* Control) {
  UnRegisterKernelChangeNotify(Control);
  UnRegisterShellChangeNotify(Control);
}

void TGroveChangeNotifier::UnRegisterAllControls() {
  // The controls are copied first because unregistering removes records from the list and takes
  // its lock itself.
  std::vector<TWinControl*> controls;
  TList* list = FControlList.LockList();
  for (int i = 0; i < list->Count(); ++i) controls.push_back(static_cast<TGroveChangeControl*>(list->Get(i))->Control);
  FControlList.UnlockList();
  for (TWinControl* control : controls) UnRegisterAll(control);
}

void TGroveChangeNotifier::WatchSpecialFolder(int FolderID) {
  Assert(FKernelChangeThread && FKernelChangeThread->RegistrationCount() > 0,
         "A control must be registered with the GroveChangeNotifier using RegisterShellChangeNotify before this "
         "method may be used.",
         kNotifierModule, __LINE__);
  // Entered after the assertion, which would otherwise raise with the lock held. The three lists
  // below grow together under this lock, so entry i of each belongs to the same folder; when the
  // folder's location can't be found, none of them grows.
  EnterCriticalSection(&FKernelLock);
  LPITEMIDLIST pidl = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, FolderID, &pidl)) && pidl) {
    std::string path = ShellPathOfIDList(pidl);
    // The desktop's own list is empty, being the root of the namespace, so the path to watch is
    // taken from the directory that holds the desktop's files.
    if (GrovePIDLTools::TPIDLManager::IsEmptyIDList(pidl)) {
      LPITEMIDLIST desktopFolder = nullptr;
      if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &desktopFolder)) && desktopFolder)
        path = ShellPathOfIDList(desktopFolder);
      ILFree(desktopFolder);
    }
    FKernelChangeThread->SpecialFolderPaths.Add(shell::Widen(path));
    // The alias is null for folders other than these two, but it is pushed all the same to keep
    // the indexes in step.
    LPITEMIDLIST alias = nullptr;
    if (FolderID == CSIDL_DESKTOP) alias = ILClone(pidl);
    else if (FolderID == CSIDL_PERSONAL) alias = GrovePIDLTools::PersonalFolderDesktopItem();
    // The folder's own list: parsed from its path, as the watches report it.
    LPITEMIDLIST watched = nullptr;
    ComPtr<IShellFolder> desktop;
    if (!path.empty() && SUCCEEDED(SHGetDesktopFolder(desktop.Put())) && desktop) {
      std::u16string name = shell::Widen(path);
      desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &watched, nullptr);
    }
    // Falls back to a clone when there is no path or parsing fails; the original is freed just
    // below.
    FKernelChangeThread->SpecialFolders.Add(watched ? watched : ILClone(pidl));
    FKernelChangeThread->Aliases.push_back(alias);
    ILFree(pidl);
  }
  LeaveCriticalSection(&FKernelLock);
  FKernelChangeThread->Wake();
}

// Compares each pair by PIDL1 alone, whatever the kinds, and keeps the topmost. Events for A\B, A
// and A again end as the first A: A\B is released when compared with A, and the second A as an
// equal.
void TGroveChangeNotifier::RemoveNestedEvents(TList* List) {
  if (!List) return;
  auto release = [&](int index) {
    auto* event = static_cast<TGroveShellEvent*>(List->Get(index));
    event->ReleaseLists();
    delete event;
    // The slot is emptied, not removed, so that the indexes of both loops stay valid; Pack closes
    // the gaps at the end. Emptying slot i also ends the inner loop.
    List->Put(index, nullptr);
  };
  for (int i = 0; i < List->Count(); ++i) {
    for (int j = i + 1; j < List->Count() && List->Get(i); ++j) {
      auto* first = static_cast<TGroveShellEvent*>(List->Get(i));
      auto* second = static_cast<TGroveShellEvent*>(List->Get(j));
      if (!second) continue;
      if (GrovePIDLTools::ILIsEqual(first->PIDL1, second->PIDL1) ||
          GrovePIDLTools::ILIsParent(first->PIDL1, second->PIDL1, false))
        release(j);
      else if (GrovePIDLTools::ILIsParent(second->PIDL1, first->PIDL1, false)) release(i);
    }
  }
  List->Pack();
}

namespace {

// At module end the threads are stopped; the hub itself stays (its window belongs to a
// window layer that may already be gone when the program's statics end).
struct TNotifierHolder {
  IGroveChangeNotifier* Notifier = nullptr;
  ~TNotifierHolder() {
    if (!Notifier) return;
    try {
      Notifier->UnRegisterAllControls();
    } catch (...) {
      // The program is ending; what is left goes with it.
    }
  }
};

}  // namespace

// The first call makes the hub and its window, so it belongs on the user-interface thread, whose
// message loop then delivers the batches.
IGroveChangeNotifier* ChangeNotifier() {
  static TNotifierHolder holder;
  if (!holder.Notifier) holder.Notifier = new TGroveChangeNotifier();
  return holder.Notifier;
}

}  // namespace GroveShellNotifier
