// Change notification: one hub turns inotify events of the watched folders, mount
// changes and SHChangeNotify calls into messages for the registered windows.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Threads.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellChanges.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace {

using shell::ItemData;
using shell::ItemKind;

// The size includes the list's closing zero bytes, so the string holds a complete list that
// ChangeList can turn back into a pointer. A null list becomes the empty string.
std::string ChangeBytes(LPCITEMIDLIST pidl) {
  return pidl ? std::string(reinterpret_cast<const char*>(pidl), ILGetSize(pidl)) : std::string();
}
// The result points into the string, so it is valid just while that string lives unchanged.
LPCITEMIDLIST ChangeList(const std::string& bytes) {
  return bytes.empty() ? nullptr : reinterpret_cast<LPCITEMIDLIST>(bytes.data());
}

// One window's subscription. It holds its lists as bytes rather than pointers, so copying a
// registration needs no cloning or freeing.
struct ChangeRegistration {
  ULONG Id = 0;
  HWND Window = nullptr;
  int Sources = 0;
  LONG Events = 0;
  UINT Message = 0;
  std::vector<std::pair<std::string, bool>> Entries;  // list bytes ("" for the whole namespace), recursive
};

// What a posted message's change handle points at.
struct ChangeBlock {
  LONG Event = 0;
  // Owned by the block and freed by ChangeHub::Release. A rename fills both, old item first; null
  // means the event has no such item.
  LPITEMIDLIST Lists[2] = {nullptr, nullptr};
};

// The absolute list of a path in the namespace; an item already gone is named below its
// folder with what the event said of it. Items of the Trash (its files folder is trash)
// go under the Trash's list.
std::string ChangeListOfPath(const std::string& path, bool folder, const std::string& trash) {
  std::vector<ItemData> items;
  std::string rest;
  if (path.rfind(trash + "/", 0) == 0) {
    rest = path.substr(trash.size() + 1);
    ItemData t;
    t.Kind = ItemKind::Trash;
    t.Flags = shell::ItemFolder;
    items.push_back(t);
    std::string at = trash;
    std::size_t i = 0;
    bool first = true;
    // With the Trash at /t/files, the path /t/files/a/b gives "a" as a TrashItem and "b" as a File
    // below it, while at grows to the full path of each step.
    while (i <= rest.size()) {
      const std::size_t end = rest.find('/', i);
      const std::string name = rest.substr(i, end == std::string::npos ? std::string::npos : end - i);
      at += "/" + name;
      ItemData item;
      const ItemKind kind = first ? ItemKind::TrashItem : ItemKind::File;
      if (!shell::ItemFromPath(at, name, kind, &item)) {
        item.Kind = kind;
        item.Name = name;
        // A name with more path after it must be a folder; the caller's flag describes just the
        // last name.
        item.Flags = (end == std::string::npos ? folder : true) ? shell::ItemFolder : 0;
      }
      items.push_back(item);
      first = false;
      if (end == std::string::npos) break;
      i = end + 1;
    }
  } else if (!shell::AbsoluteItemsOfPath(path, &items)) {
    const auto slash = path.rfind('/');
    // Without a slash there is no parent to name the item under, so the result is empty and the
    // event carries no list.
    if (slash == std::string::npos) return {};
    // For "/a" the slash is at 0 and cutting there would leave an empty parent, so the root is
    // named outright.
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    if (!shell::AbsoluteItemsOfPath(parent, &items)) return {};
    ItemData gone;
    gone.Kind = ItemKind::File;
    gone.Name = path.substr(slash + 1);
    gone.Flags = folder ? shell::ItemFolder : 0;
    gone.Attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    items.push_back(gone);
  }
  LPITEMIDLIST list = shell::MakeIDList(items);
  // The bytes are copied before the list is freed.
  std::string bytes = ChangeBytes(list);
  ILFree(list);
  return bytes;
}

// Built from the volume's name alone, so it also works for a volume that has just been unmounted.
std::string ChangeVolumeList(const std::string& volume) {
  ItemData computer, v;
  computer.Kind = ItemKind::Computer;
  computer.Flags = shell::ItemFolder;
  v.Kind = ItemKind::Volume;
  v.Flags = shell::ItemFolder;
  v.Name = volume;
  LPITEMIDLIST list = shell::MakeIDList({computer, v});
  std::string bytes = ChangeBytes(list);
  ILFree(list);
  return bytes;
}

bool ChangeEntryMatches(const std::pair<std::string, bool>& entry, LPCITEMIDLIST item) {
  if (!item) return false;
  // An empty list is nothing but its two closing zero bytes. It means the namespace root, the same
  // as the empty string.
  const std::string root(2, '\0');
  LPCITEMIDLIST folder = ChangeList(entry.first.empty() ? root : entry.first);
  // A recursive root entry matches whatever the item is; a non-recursive one matches just the
  // root's direct children.
  if (entry.first.empty() || entry.first == root) return entry.second || ILIsParent(folder, item, TRUE);
  // The folder itself matches as well as its contents. The last argument asks for direct children
  // when the entry is not recursive.
  return ILIsEqual(folder, item) || ILIsParent(folder, item, !entry.second);
}

// Joins two sources, the detached thread in Run and callers of SHChangeNotify, at Deliver, which
// picks the registrations and sends the messages. Methods with Locked in their name expect Lock to
// be held. Deliver must be called without it, since it takes Lock itself.
class ChangeHub {
public:
  static ChangeHub& Instance() {
    // Never destroyed: its thread may outlive every caller.
    static ChangeHub* hub = new ChangeHub;
    return *hub;
  }

  ULONG Register(ChangeRegistration r) {
    // Start and NoteTrash come before the lock: Start takes Lock itself on its first run, and a
    // std::mutex cannot be taken twice by one thread.
    Start();
    NoteTrash();
    std::lock_guard lock(Lock);
    // Ids start at 1, which leaves 0 free as SHChangeNotifyRegister's failure result.
    r.Id = NextId++;
    for (const auto& entry : r.Entries) {
      shell::FolderPlace place;
      // An entry for the whole namespace, or for a folder without a place, adds no watch but can
      // still match events from elsewhere.
      if (entry.first.empty() || !shell::PlaceOfFolder(ChangeList(entry.first), &place)) continue;
      if (place.Where == shell::FolderPlace::FileSystem) WatchLocked(place.Path);
      if (place.Where == shell::FolderPlace::Trash) WatchLocked(shell::TrashFilesPath());
    }
    Registrations.push_back(std::move(r));
    return Registrations.back().Id;
  }

  // Removes the registration but leaves its folders watched, as others may rely on the same
  // watches. A watch goes when the cap pushes it out or the kernel drops it.
  bool Deregister(ULONG id) {
    std::lock_guard lock(Lock);
    const auto before = Registrations.size();
    Registrations.erase(std::remove_if(Registrations.begin(), Registrations.end(),
                                       [&](const ChangeRegistration& r) { return r.Id == id; }),
                        Registrations.end());
    return Registrations.size() != before;
  }

  void Watch(const std::string& folder) {
    Start();
    std::lock_guard lock(Lock);
    WatchLocked(folder);
  }

  // Hands an event to every registration it concerns.
  void Deliver(LONG event, const std::string& first, const std::string& second, int source) {
    // The targets are copied and Lock is let go before any message goes out. A window procedure
    // may register, deregister or unlock a change while it handles the message, and would deadlock
    // if Lock were still held.
    std::vector<ChangeRegistration> targets;
    {
      std::lock_guard lock(Lock);
      for (const ChangeRegistration& r : Registrations) {
        // Both fields are bit masks: the registration must have asked for this event and for this
        // source.
        if (!(r.Events & event) || !(r.Sources & source)) continue;
        const bool concerned = std::any_of(r.Entries.begin(), r.Entries.end(), [&](const auto& entry) {
          // Values (free space, images) concern everyone who asked for the event.
          return event == SHCNE_FREESPACE || event == SHCNE_UPDATEIMAGE || event == SHCNE_ASSOCCHANGED ||
              ChangeEntryMatches(entry, ChangeList(first)) || ChangeEntryMatches(entry, ChangeList(second));
        });
        if (concerned) targets.push_back(r);
      }
    }
    for (const ChangeRegistration& r : targets) {
      if (r.Sources & SHCNRF_NewDelivery) {
        auto* block = new ChangeBlock;
        block->Event = event;
        block->Lists[0] = first.empty() ? nullptr : ILClone(ChangeList(first));
        block->Lists[1] = second.empty() ? nullptr : ILClone(ChangeList(second));
        {
          // The block has to be in Blocks before the message is posted. The receiving thread may
          // look it up at once, and Find would not know it yet.
          std::lock_guard lock(Lock);
          Blocks.insert(block);
        }
        // If posting fails, no receiver will ever unlock the block, so it is freed here.
        if (!PostMessageW(r.Window, r.Message, reinterpret_cast<WPARAM>(block),
                          static_cast<LPARAM>(GetCurrentProcessId())))
          Release(block);
      } else {
        LPITEMIDLIST lists[2] = {first.empty() ? nullptr : ILClone(ChangeList(first)),
                                 second.empty() ? nullptr : ILClone(ChangeList(second))};
        // Sent, as the lists live only for the call; a window that does not answer in a
        // while misses the event rather than stopping every other one.
        ULONG_PTR result = 0;
        SendMessageTimeoutA(r.Window, r.Message, reinterpret_cast<WPARAM>(lists), static_cast<LPARAM>(event),
                            SMTO_ABORTIFHUNG, 5000, &result);
        ILFree(lists[0]);
        ILFree(lists[1]);
      }
    }
  }

  // The handle is compared as a bare address and not read, so one that is stale or made up gives
  // null instead of a read of freed memory.
  ChangeBlock* Find(HANDLE change) {
    std::lock_guard lock(Lock);
    auto* block = static_cast<ChangeBlock*>(change);
    return Blocks.count(block) ? block : nullptr;
  }

  bool Release(ChangeBlock* block) {
    {
      std::lock_guard lock(Lock);
      // Erasing decides who frees: of two calls for the same block, just one finds it in the set,
      // and the other returns false without touching it.
      if (!Blocks.erase(block)) return false;
    }
    ILFree(block->Lists[0]);
    ILFree(block->Lists[1]);
    delete block;
    return true;
  }

  // Listed from the least to the most recently used. The copy lets Overflowed deliver without
  // holding Lock.
  std::vector<std::string> WatchedFolders() {
    std::lock_guard lock(Lock);
    std::vector<std::string> out;
    for (int wd : Order) out.push_back(Folders[wd]);
    return out;
  }

  // The kernel's queue overflowed: what changed is unknown, so every watched folder is
  // to be read again.
  void Overflowed() {
    for (const std::string& folder : WatchedFolders())
      Deliver(SHCNE_UPDATEDIR, ChangeListOfPath(folder, true, TrashPath()), {}, SHCNRF_InterruptLevel);
  }

  static constexpr std::size_t WatchCap = 512;

private:
  ChangeHub() = default;

  // Runs its body once, on the first caller's thread. The paths, descriptors and volume list are
  // set before the thread is created, because Run uses them straight away.
  void Start() {
    std::call_once(Started, [this] {
      NoteTrash();
      Inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      Mounts = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
      // The starting point that the first mount change is compared with.
      Volumes = shell::MountedVolumes();
      {
        std::lock_guard lock(Lock);
        for (const std::string& folder : {shell::HomeFolder(), shell::DesktopFolderPath(), shell::TrashFilesPath()})
          WatchLocked(folder);
      }
      std::thread([this] { Run(); }).detach();
    });
  }

  // Adds a watch or renews its place in Order; the caller holds Lock. A folder that cannot be
  // watched is skipped silently, and without inotify nothing is watched, though SHChangeNotify
  // still delivers.
  void WatchLocked(const std::string& folder) {
    if (Inotify < 0) return;
    auto known = WdOf.find(folder);
    if (known != WdOf.end()) {
      // Newest use last: the oldest watch goes first when the cap is reached.
      Order.remove(known->second);
      Order.push_back(known->second);
      return;
    }
    const int wd = inotify_add_watch(
        Inotify, folder.c_str(),
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE | IN_ONLYDIR);
    if (wd < 0) return;
    if (Folders.count(wd)) {
      // The same folder under another name (a link): one watch, the newer name.
      WdOf.erase(Folders[wd]);
      Order.remove(wd);
    }
    Folders[wd] = folder;
    WdOf[folder] = wd;
    Order.push_back(wd);
    // With 512 folders watched, a 513th pushes out the one at the front of Order. Its name is
    // needed to clean WdOf, so Folders is erased last. The kernel then reports IN_IGNORED for that
    // watch, and Forget finds nothing left to do.
    while (Order.size() > WatchCap) {
      const int oldest = Order.front();
      Order.pop_front();
      inotify_rm_watch(Inotify, oldest);
      WdOf.erase(Folders[oldest]);
      Folders.erase(oldest);
    }
  }

  // Empty when the watch was dropped while its events were still queued; Handle ignores those
  // events.
  std::string FolderOf(int wd) {
    std::lock_guard lock(Lock);
    auto it = Folders.find(wd);
    return it == Folders.end() ? std::string() : it->second;
  }

  // Called once the kernel has ended a watch, for instance because the folder was deleted.
  // Folders, WdOf and Order are cleared together so that a later WatchLocked adds a fresh watch
  // instead of finding the dead one.
  void Forget(int wd) {
    std::lock_guard lock(Lock);
    auto it = Folders.find(wd);
    if (it == Folders.end()) return;
    WdOf.erase(it->second);
    Order.remove(wd);
    Folders.erase(it);
  }

  // The first half of a move, kept under its inotify cookie until the second half arrives or
  // FlushMovedAway gives up on it.
  struct Pending {
    std::string Path;
    bool Folder = false;
  };

  void FlushMovedAway(std::map<uint32_t, Pending>* pending) {
    // Moved out of every watched folder: gone, as far as anyone here can tell.
    for (auto& [cookie, p] : *pending)
      Deliver(p.Folder ? SHCNE_RMDIR : SHCNE_DELETE, ChangeListOfPath(p.Path, p.Folder, TrashPath()), {},
              SHCNRF_InterruptLevel);
    pending->clear();
  }

  void Handle(const inotify_event& e, std::map<uint32_t, Pending>* pending) {
    if (e.mask & IN_Q_OVERFLOW) {
      // The overflow may have swallowed the second halves, so waiting moves are reported as
      // removals before the folders are announced for rereading.
      FlushMovedAway(pending);
      Overflowed();
      return;
    }
    if (e.mask & IN_IGNORED) {
      Forget(e.wd);
      return;
    }
    const std::string folder = FolderOf(e.wd);
    // Events without a name concern the watched folder itself and are not reported.
    if (folder.empty() || e.len == 0) return;
    // Keeps an item of the root folder at "/etc" rather than "//etc".
    const std::string path = (folder == "/" ? "" : folder) + "/" + e.name;
    const bool isDir = e.mask & IN_ISDIR;
    if (e.mask & IN_MOVED_FROM) {
      (*pending)[e.cookie] = Pending{path, isDir};
      return;
    }
    if (e.mask & IN_MOVED_TO) {
      // Both halves of a move carry the same cookie. Renaming a.txt to b.txt in a watched folder
      // gives one SHCNE_RENAMEITEM with both lists; without a first half the item came from an
      // unwatched place and counts as new.
      auto from = pending->find(e.cookie);
      if (from != pending->end()) {
        // The old path is usually gone by now, so its list normally comes from the fallback that
        // names the item below its parent.
        const std::string old = ChangeListOfPath(from->second.Path, isDir, TrashPath());
        pending->erase(from);
        Deliver(isDir ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM, old, ChangeListOfPath(path, isDir, TrashPath()),
                SHCNRF_InterruptLevel);
      } else {
        Deliver(isDir ? SHCNE_MKDIR : SHCNE_CREATE, ChangeListOfPath(path, isDir, TrashPath()), {},
                SHCNRF_InterruptLevel);
      }
      return;
    }
    // Another kind of event means the second half did not follow directly, so waiting moves go out
    // first and windows see the changes in order.
    FlushMovedAway(pending);
    if (e.mask & IN_CREATE)
      Deliver(isDir ? SHCNE_MKDIR : SHCNE_CREATE, ChangeListOfPath(path, isDir, TrashPath()), {},
              SHCNRF_InterruptLevel);
    else if (e.mask & IN_DELETE)
      Deliver(isDir ? SHCNE_RMDIR : SHCNE_DELETE, ChangeListOfPath(path, isDir, TrashPath()), {},
              SHCNRF_InterruptLevel);
    else if (e.mask & IN_ATTRIB)
      Deliver(SHCNE_ATTRIBUTES, ChangeListOfPath(path, isDir, TrashPath()), {}, SHCNRF_InterruptLevel);
    else if (e.mask & IN_CLOSE_WRITE)
      Deliver(SHCNE_UPDATEITEM, ChangeListOfPath(path, isDir, TrashPath()), {}, SHCNRF_InterruptLevel);
  }

  // Compares the new volume list with the last one. If A and B were mounted and now B and C are, A
  // is reported removed and C added. Volumes needs no lock, since after Start just the hub thread
  // uses it.
  void MountsChanged() {
    const std::vector<std::string> now = shell::MountedVolumes();
    for (const std::string& v : Volumes)
      if (std::find(now.begin(), now.end(), v) == now.end())
        Deliver(SHCNE_DRIVEREMOVED, ChangeVolumeList(v), {}, SHCNRF_InterruptLevel);
    for (const std::string& v : now)
      if (std::find(Volumes.begin(), Volumes.end(), v) == Volumes.end())
        Deliver(SHCNE_DRIVEADD, ChangeVolumeList(v), {}, SHCNRF_InterruptLevel);
    Volumes = now;
  }

  void Run() {
    // Aligned because the records are read in place as inotify_event structures.
    alignas(inotify_event) char buffer[65536];
    std::map<uint32_t, Pending> pending;
    for (;;) {
      // The kernel signals a changed mount table as POLLPRI, not as readable data. Mounts comes
      // second so that it can be left out when it failed to open.
      pollfd fds[2] = {{Inotify, POLLIN, 0}, {Mounts, POLLPRI, 0}};
      // A move's second half follows at once; a first half left alone a moment is a
      // move out of sight.
      const int ready = poll(fds, Mounts >= 0 ? 2 : 1, pending.empty() ? -1 : 50);
      // An interrupted poll, for example by a signal, is simply repeated.
      if (ready < 0) continue;
      // Fetched afresh on each wakeup, so a home folder noted by a later registration is picked
      // up.
      const std::string home = HomePath();
      const shell::TNotedHome noted(home);
      // Only possible with a move waiting, because poll otherwise has no timeout. After 50 ms of
      // silence the move is reported as a removal.
      if (ready == 0) {
        FlushMovedAway(&pending);
        continue;
      }
      if (Mounts >= 0 && (fds[1].revents & (POLLPRI | POLLERR))) MountsChanged();
      if (!(fds[0].revents & POLLIN)) continue;
      // The descriptor does not block, so a read with nothing to fetch returns -1 and the loop
      // below is skipped.
      const ssize_t n = read(Inotify, buffer, sizeof buffer);
      for (ssize_t at = 0; n > 0 && at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // Records vary in length: a 16-byte header and a name field of len bytes, padding
        // included. With len 16 the next record starts 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        Handle(*e, &pending);
      }
    }
  }

  // The Trash's and the home folder's places, taken from the environment on the callers'
  // threads: the hub's own thread must not read the environment, which a caller may be
  // changing meanwhile.
  void NoteTrash() {
    // The paths are worked out before TrashLock is taken, so the hub thread waits no longer than
    // two moves take.
    std::string trash = shell::TrashFilesPath();
    std::string home = shell::HomeFolder();
    std::lock_guard lock(TrashLock);
    Trash = std::move(trash);
    Home = std::move(home);
  }
  std::string HomePath() {
    std::lock_guard lock(TrashLock);
    return Home;
  }
  std::string TrashPath() {
    std::lock_guard lock(TrashLock);
    return Trash;
  }

  // Guards Registrations, Blocks, NextId, Folders, WdOf and Order.
  std::mutex Lock;
  // Guards Trash and Home alone.
  std::mutex TrashLock;
  std::string Trash;
  std::string Home;
  std::once_flag Started;
  std::vector<ChangeRegistration> Registrations;
  // Blocks posted and not yet released; membership is what makes a change handle valid.
  std::set<ChangeBlock*> Blocks;
  ULONG NextId = 1;
  int Inotify = -1, Mounts = -1;
  // Folders and WdOf mirror each other, and Order holds the same watches by last use, so a change
  // to one must be made in the others.
  std::map<int, std::string> Folders;
  std::map<std::string, int> WdOf;
  std::list<int> Order;
  std::vector<std::string> Volumes;  // the hub thread's own
};

// An item list from SHChangeNotify's arguments.
std::string ChangeItemOf(UINT type, LPCVOID item) {
  if (!item) return {};
  switch (type) {
    case SHCNF_IDLIST: return ChangeBytes(static_cast<LPCITEMIDLIST>(item));
    case SHCNF_PATHA:
    case SHCNF_PATHW: {
      std::string path =
          type == SHCNF_PATHA ? std::string(static_cast<const char*>(item)) : shell::Narrow(static_cast<LPCWSTR>(item));
      // Callers may pass backslashes, but the path functions here split at forward slashes.
      std::replace(path.begin(), path.end(), '\\', '/');
      struct stat st;
      return ChangeListOfPath(path, stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode), shell::TrashFilesPath());
    }
    // Other types give empty bytes, which Deliver passes on as a null list.
    default: return {};
  }
}

}  // namespace

namespace shell {

void WatchFolderForChanges(const std::string& folder) { ChangeHub::Instance().Watch(folder); }
std::vector<std::string> FoldersWatchedForChanges() { return ChangeHub::Instance().WatchedFolders(); }
void ChangeQueueOverflowed() { ChangeHub::Instance().Overflowed(); }
std::size_t ChangeWatchCap() { return ChangeHub::WatchCap; }

}  // namespace shell

ULONG SHChangeNotifyRegister(HWND window, int sources, LONG events, UINT message, int count,
                             const SHChangeNotifyEntry* entries) {
  // 0 means failure, as real ids start at 1. A count of zero is allowed.
  if (!window || count < 0 || (count > 0 && !entries)) return 0;
  ChangeRegistration r;
  r.Window = window;
  r.Sources = sources;
  r.Events = events;
  r.Message = message;
  for (int i = 0; i < count; ++i) r.Entries.emplace_back(ChangeBytes(entries[i].pidl), entries[i].fRecursive != FALSE);
  // No entries means the whole namespace, recursively. Deliver looks for a matching entry, so an
  // empty vector would receive nothing.
  if (r.Entries.empty()) r.Entries.emplace_back(std::string(), true);
  return ChangeHub::Instance().Register(std::move(r));
}

BOOL SHChangeNotifyDeregister(ULONG id) { return ChangeHub::Instance().Deregister(id) ? TRUE : FALSE; }

void SHChangeNotify(LONG event, UINT flags, LPCVOID item1, LPCVOID item2) {
  const UINT type = flags & SHCNF_TYPE;
  std::string first, second;
  if (type == SHCNF_DWORD) {
    // Two values carried as one item: its size, then the two DWORDs.
    DWORD values[2] = {static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(item1)),
                       static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(item2))};
    // The item's size is 10: two bytes of size and two DWORDs of four bytes. Two zero bytes close
    // the list, making 12 in total.
    first.assign("\x0A\x00", 2);
    first.append(reinterpret_cast<const char*>(values), 8);
    first.append(2, '\0');
  } else {
    first = ChangeItemOf(type, item1);
    second = ChangeItemOf(type, item2);
  }
  // Delivered on the caller's thread, so the call can wait for windows that get their message sent
  // rather than posted.
  ChangeHub::Instance().Deliver(event, first, second, SHCNRF_ShellLevel);
}

// The handle is an address in this process, so other process ids are refused. The lists handed out
// still belong to the block and are valid until SHChangeNotification_Unlock.
HANDLE SHChangeNotification_Lock(HANDLE change, DWORD processId, LPITEMIDLIST** lists, LONG* event) {
  if (processId != GetCurrentProcessId()) return nullptr;
  ChangeBlock* block = ChangeHub::Instance().Find(change);
  if (!block) return nullptr;
  if (lists) *lists = block->Lists;
  if (event) *event = block->Event;
  return block;
}

// Frees the block together with its lists, so pointers from the lock call must not be used
// afterwards. A second unlock returns FALSE.
BOOL SHChangeNotification_Unlock(HANDLE lock) {
  return ChangeHub::Instance().Release(static_cast<ChangeBlock*>(lock)) ? TRUE : FALSE;
}
