// The shell change notifier: one process-wide hub tells every registered control what
// changed in the namespace and the file system. Three threads feed it: the shell change
// thread (a hidden window registered with the shell's change notification), the kernel
// change thread (change handles of watched folders) and the dispatch thread, which
// filters and merges the events and, once the stream has been quiet for 750 ms (and at
// the latest 3 s after a batch's first event), posts the batch as one reference-counted
// TGroveShellEventList to the hub's window; the hub forwards it to every registered
// control with WM_SHELLNOTIFY.
//
// Private window messages of the shell layer:
//   0x8009 PostShellChange → the shell change thread's window: wParam a heap block of two
//          ID list copies (pointer-sized), lParam the shell event flag.
//   0x8033 WM_SHELLNOTIFY: dispatch thread → hub window → each control: wParam the event
//          list; the receiver locks it, reads it, unlocks it, then ReleaseEventList once.
//   0x8034 icon ready (GroveIconThread): wParam the request.
//   0x8035 the explorer tree to itself: reopen the rename editor on a node.
//   0x8036 hub → shell change thread (thread message): leave the message loop.
//   0x8037 the shell → the hidden window: wParam a change handle, lParam the process id.
//   0x8038 other systems' delivery; not used here.
//
// Threads: registrations and settings come from the UI thread; the control list and the
// kernel thread's folder lists have their own locks, which the worker threads take. A
// batch posted to a control belongs to it until it calls ReleaseEventList. Misuse
// (changing a watch folder without a kernel registration, watching a special folder with
// no registration, freeing the hub while registrations remain) raises EAssertionFailed;
// everything else reports by result.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>
#include <memory>
#include <string>

#include "platform/core/Com.h"
#include "platform/core/Threads.h"
#include "platform/gui/Controls.h"
#include "platform/rtl/Classes.h"
#include "platform/shell/ShlObj.h"
#include "shell/GrovePIDLTools.h"
#include "shell/GroveThread.h"
#include "shell/GroveWideStrings.h"

namespace GroveShellNotifier {

inline constexpr UINT WM_SHELLNOTIFY = 0x8033;
inline constexpr UINT WM_ICONTHREADREPLY = 0x8034;
inline constexpr UINT WM_EDITREOPEN = 0x8035;
inline constexpr UINT WM_CHANGENOTIFY_NT = 0x8037;
inline constexpr UINT WM_CHANGENOTIFY = 0x8038;
inline constexpr UINT WM_SHELLCHANGEPOST = 0x8009;
inline constexpr UINT WM_SHELLCHANGETHREADQUIT = 0x8036;

// Event kinds, in the order of their table.
enum ShellNotifyKind : std::uint8_t {
  vsneAssoccChanged,
  vsneAttributes,
  vsneCreate,
  vsneDelete,
  vsneDriveAdd,
  vsneDriveAddGUI,
  vsneDriveRemoved,
  vsneFreeSpace,
  vsneMediaInserted,
  vsneMediaRemoved,
  vsneMkDir,
  vsneNetShare,
  vsneNetUnShare,
  vsneRenameFolder,
  vsneRenameItem,
  vsneRmDir,
  vsneServerDisconnect,
  vsneUpdateDir,
  vsneUpdateImage,
  vsneUpdateItem,
  vsneNone = 0xFF
};
// The shell event flag of a kind, and the kind of a flag (vsneNone for others).
LONG ShellNotifyFlag(ShellNotifyKind Kind);
ShellNotifyKind KindOfShellNotifyFlag(LONG Flag);
// The kind's display name; empty for vsneNone.
std::u16string ShellNotifyKindName(ShellNotifyKind Kind);

// One change: its kind, the lists it concerns and their parents, two values.
class TGroveShellEvent : public TObject {
public:
  // Copies of the lists (nil stays nil) and of their parents.
  TGroveShellEvent(ShellNotifyKind Kind, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2, DWORD Value1 = 0, DWORD Value2 = 0);
  ~TGroveShellEvent() override;
  TGroveShellEvent(const TGroveShellEvent&) = delete;
  TGroveShellEvent& operator=(const TGroveShellEvent&) = delete;
  std::string ClassName() const override { return "TGroveShellEvent"; }

  DWORD DWord1 = 0, DWord2 = 0;
  bool FreeLists = false;  // never set: the owning list releases the lists
  LPITEMIDLIST PIDL1 = nullptr, PIDL2 = nullptr;
  LPITEMIDLIST ParentPIDL1 = nullptr, ParentPIDL2 = nullptr;
  ShellNotifyKind ShellNotifyEvent;
  std::uint8_t Handled = 0;
  // Releases the four lists.
  void ReleaseLists();
};

// A thread-safe list with a reference count.
class TGroveReferenceCountedList : public TThreadList {
public:
  volatile LONG RefCount = 0;
};

// Owns its events; destroying it releases every event's lists and the events.
class TGroveShellEventList : public TGroveReferenceCountedList {
public:
  TGroveShellEventList();
  ~TGroveShellEventList() override;
  TGroveShellEventList(const TGroveShellEventList&) = delete;
  TGroveShellEventList& operator=(const TGroveShellEventList&) = delete;
  std::string ClassName() const override { return "TGroveShellEventList"; }
  // The number of lists alive, for tests that check every list ends.
  static LONG LiveLists();
};

// Decrements the count; at 0 or below the list is freed.
void ReleaseEventList(TGroveShellEventList* List);

// Kernel filter options: bits 0-7 as FILE_NOTIFY_CHANGE_FILE_NAME, _DIR_NAME,
// _ATTRIBUTES, _SIZE, _LAST_WRITE, _LAST_ACCESS, _CREATION, _SECURITY.
enum TKernelNotifyOption : std::uint8_t {
  knoFileName = 0x1,
  knoDirName = 0x2,
  knoAttributes = 0x4,
  knoSize = 0x8,
  knoLastWrite = 0x10,
  knoLastAccess = 0x20,
  knoCreation = 0x40,
  knoSecurity = 0x80
};
// The FILE_NOTIFY_CHANGE_ filter of those options.
DWORD KernelFilterOf(std::uint8_t Options);

// One registered control: which kinds it is registered for, and the folder its kernel
// watch follows.
struct TGroveChangeControl {
  bool ShellRegistered = false;
  bool KernelRegistered = false;
  TWinControl* Control = nullptr;
  std::u16string WatchFolder;
  std::uint8_t KernelOptions = 0;
};

class TGroveChangeNotifier;

// Receives the raw events, filters and merges them and posts batches to the hub.
class TGroveChangeDispatchThread : public GroveThread::TGroveThread {
public:
  explicit TGroveChangeDispatchThread(TGroveChangeNotifier* Notifier);
  ~TGroveChangeDispatchThread() override;
  // One incoming event (the lists are copied).
  void AddEvent(ShellNotifyKind Kind, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2, DWORD Value1 = 0, DWORD Value2 = 0);
  void Wake() { SetEvent(FEvent); }
  std::atomic<bool> FilterEvents{true};
  // Quiet period and longest wait of a batch, in ms.
  std::atomic<DWORD> QuietPeriod{750};
  std::atomic<DWORD> LongestWait{3000};
  // The queue, locked; for tests reading what a batch will hold.
  TList* LockQueue();
  void UnlockQueue();

protected:
  void Execute() override;

private:
  void Incoming(TGroveShellEvent* Event);
  bool QueueHolds(ShellNotifyKind Kind, LPCITEMIDLIST PIDL, DWORD Value1) const;
  void Append(TGroveShellEvent* Event);
  void BuildRecycleFolders();

  HANDLE FEvent;
  TGroveChangeNotifier* FNotifier;
  TGroveShellEventList FQueue;
  CRITICAL_SECTION FCriticalSection;
  bool FDirty = false;
  DWORD FFirstEventTick = 0;
  GrovePIDLTools::TPIDLList FRecycleFolders;
};

// Runs the hidden window the shell's change notification posts to, and turns each change
// into events for the dispatch thread. Owned by the hub.
class TGroveShellChangeThread : public GroveThread::TGroveThread {
public:
  explicit TGroveShellChangeThread(TGroveChangeNotifier* Notifier);
  ~TGroveShellChangeThread() override;
  HWND Window() const { return FWindow; }
  std::atomic<bool> MapPersonalFolder{true};
  // Set once the window is made and registered (or the thread gave up).
  bool Ready() const { return FReady; }

protected:
  void Execute() override;

private:
  static LRESULT WindowProc(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam);
  void Translate(LONG EventFlag, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2);

  ULONG FNotifyID = 0;
  HWND FWindow = nullptr;
  TGroveChangeNotifier* FNotifier;
  std::atomic<bool> FReady{false};
};

// Waits on change handles of the special folders and of the registered controls' watch
// folders (at most 63 watches) and turns what they report into events. Owned by the hub;
// its public lists are read and written under the hub's KernelLock.
class TGroveKernelChangeThread : public GroveThread::TGroveThread {
public:
  explicit TGroveKernelChangeThread(TGroveChangeNotifier* Notifier);
  ~TGroveKernelChangeThread() override;
  void Wake() { SetEvent(FEvent); }
  // The special folders' lists, aliases and paths (entry i of each belongs together).
  GrovePIDLTools::TPIDLList SpecialFolders;
  std::vector<LPITEMIDLIST> Aliases;  // owned; nil for most folders
  GroveWideStrings::TWideStringList SpecialFolderPaths;
  // Watches made in the last build, the wake event not counted.
  int WatchCount() const { return FWatchCount; }

protected:
  void Execute() override;

private:
  HANDLE FEvent;
  TGroveChangeNotifier* FNotifier;
  std::atomic<int> FWatchCount{0};
};

inline constexpr IID IID_IGroveChangeNotifier = {
    0x7F1E9F93, 0x87C2, 0x49E1, {0x8A, 0xD5, 0xF5, 0xA2, 0xE0, 0x57, 0x12, 0x2C}};

struct IGroveChangeNotifier : IUnknown {
  static constexpr const IID& Iid = IID_IGroveChangeNotifier;
  // Hands an event to the dispatch thread (the lists are copied); any thread.
  virtual void QueueEvent(ShellNotifyKind Kind, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2, DWORD Value1 = 0,
                          DWORD Value2 = 0) = 0;
  // Whether the dispatch thread drops and merges repeated events (on by default).
  virtual bool GetFilterEvents() = 0;
  // A setting of the shell change thread, kept and answered back; nothing reads it here.
  virtual bool GetMapPersonalFolder() = 0;
  // The registered controls (TGroveChangeControl records), locked until UnlockControlList.
  virtual TList* LockControlList() = 0;
  // The folder a kernel-registered control's watch follows; false for an unknown
  // control.
  virtual bool ChangeWatchFolder(TWinControl* Control, const std::u16string& NewWatchFolder) = 0;
  // Reports a change as the shell would (copies of the lists posted to the shell change
  // thread; nothing while it does not run).
  virtual void PostShellChange(LONG EventFlag, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2) = 0;
  // Registers a control for kernel (folder watch) events; always true.
  virtual bool RegisterKernelChangeNotify(TWinControl* Control, std::uint8_t Options) = 0;
  // Adds a special folder (CSIDL) to what the kernel thread watches.
  virtual void WatchSpecialFolder(int FolderID) = 0;
  // Registers a control for shell events; true, except false when the control was
  // registered for kernel events only (it is registered all the same).
  virtual bool RegisterShellChangeNotify(TWinControl* Control) = 0;
  virtual void SetFilterEvents(bool Value) = 0;
  virtual void SetMapPersonalFolder(bool Value) = 0;
  // Drops (and frees) every event of List whose first list equals or lies below another
  // event's.
  virtual void RemoveNestedEvents(TList* List) = 0;
  virtual void UnlockControlList() = 0;
  // Ends one kind of registration (the record goes when none is left; idle threads stop);
  // false for an unknown control.
  virtual bool UnRegisterKernelChangeNotify(TWinControl* Control) = 0;
  virtual bool UnRegisterShellChangeNotify(TWinControl* Control) = 0;
  virtual void UnRegisterAll(TWinControl* Control) = 0;
  virtual void UnRegisterAllControls() = 0;
};

// The hub behind ChangeNotifier(): owns its threads (made when first needed, stopped when
// no registration needs them) and its hidden window.
class TGroveChangeNotifier : public ComObject<IGroveChangeNotifier> {
public:
  TGroveChangeNotifier();
  void QueueEvent(ShellNotifyKind Kind, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2, DWORD Value1 = 0,
                  DWORD Value2 = 0) override;
  bool GetFilterEvents() override;
  bool GetMapPersonalFolder() override;
  TList* LockControlList() override;
  bool ChangeWatchFolder(TWinControl* Control, const std::u16string& NewWatchFolder) override;
  void PostShellChange(LONG EventFlag, LPCITEMIDLIST PIDL1, LPCITEMIDLIST PIDL2) override;
  bool RegisterKernelChangeNotify(TWinControl* Control, std::uint8_t Options) override;
  void WatchSpecialFolder(int FolderID) override;
  bool RegisterShellChangeNotify(TWinControl* Control) override;
  void SetFilterEvents(bool Value) override;
  void SetMapPersonalFolder(bool Value) override;
  void RemoveNestedEvents(TList* List) override;
  void UnlockControlList() override;
  bool UnRegisterKernelChangeNotify(TWinControl* Control) override;
  bool UnRegisterShellChangeNotify(TWinControl* Control) override;
  void UnRegisterAll(TWinControl* Control) override;
  void UnRegisterAllControls() override;

  // The threads (nil while nothing needs them) and the hub window.
  TGroveChangeDispatchThread* DispatchThread() const { return FDispatchThread; }
  TGroveShellChangeThread* ShellChangeThread() const { return FShellChangeThread; }
  TGroveKernelChangeThread* KernelChangeThread() const { return FKernelChangeThread; }
  HWND Window() const { return FWindow; }
  CRITICAL_SECTION* KernelLock() { return &FKernelLock; }
  TThreadList* ControlList() { return &FControlList; }
  // The last release raises EAssertionFailed, and keeps the hub, while a thread still
  // has registrations.
  ULONG AddRef() override;
  ULONG Release() override;

protected:
  ~TGroveChangeNotifier() override;

private:
  void HubWindowProc(TMessage& Message);
  TGroveChangeControl* Find(TList* List, TWinControl* Control) const;
  bool UnRegister(TWinControl* Control, bool Kernel);
  TGroveChangeDispatchThread* EnsureDispatchThread();
  TGroveShellChangeThread* EnsureShellChangeThread();
  TGroveKernelChangeThread* EnsureKernelChangeThread();
  void FreeIdleThreads();
  void StopThread(GroveThread::TGroveThread* Thread);

  std::atomic<LONG> FReferences{1};
  TThreadList FControlList;
  TGroveKernelChangeThread* FKernelChangeThread = nullptr;
  TGroveShellChangeThread* FShellChangeThread = nullptr;
  std::atomic<TGroveChangeDispatchThread*> FDispatchThread{nullptr};  // read by the worker threads
  HWND FWindow = nullptr;
  CRITICAL_SECTION FKernelLock;
  std::unique_ptr<GrovePIDLTools::TPIDLManager> FPIDLManager;
};

// The process-wide hub (made on first use, released when the program ends).
IGroveChangeNotifier* ChangeNotifier();

}  // namespace GroveShellNotifier
