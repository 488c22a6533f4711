// Folder change notifications over inotify: the watching thread and the waitable handles
// FindFirst/FindNextChangeNotification hand out.
#include "platform/core/ChangeNotify.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/core/Waitables.h"

namespace {

// Translates the filter into the inotify events to subscribe to. Several filter bits share events,
// so the mask is broader than the request and ChangeWanted must sort the events again on arrival.
// A filter without a known bit gives 0, which FindFirstChangeNotificationA rejects.
uint32_t ChangeMaskOf(DWORD filter) {
  uint32_t mask = 0;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
    mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (filter & FILE_NOTIFY_CHANGE_CREATION) mask |= IN_CREATE | IN_MOVED_TO;
  if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) mask |= IN_ATTRIB;
  if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) mask |= IN_ACCESS;
  return mask;
}

// Whether an event concerns what the filter asked for (a file name change is not a
// folder name change).
bool ChangeWanted(const inotify_event& e, DWORD filter) {
  // An overflow means the kernel dropped events, so it counts as a change whatever the filter.
  if (e.mask & IN_Q_OVERFLOW) return true;
  const bool naming = e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  if (naming) {
    // Creating a folder arrives as IN_CREATE with IN_ISDIR: a filter of 0x1 alone ignores it,
    // while 0x2 accepts it here and 0x40 on the creation test below.
    if ((e.mask & IN_ISDIR) ? (filter & FILE_NOTIFY_CHANGE_DIR_NAME) : (filter & FILE_NOTIFY_CHANGE_FILE_NAME))
      return true;
    if ((e.mask & (IN_CREATE | IN_MOVED_TO)) && (filter & FILE_NOTIFY_CHANGE_CREATION)) return true;
  }
  if ((e.mask & IN_ATTRIB) && (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))) return true;
  if ((e.mask & (IN_MODIFY | IN_CLOSE_WRITE)) && (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)))
    return true;
  if ((e.mask & IN_ACCESS) && (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS)) return true;
  return false;
}

// Owns the two descriptors and the worker thread behind one notification handle. The worker sets
// Changed, and only FindNextChangeNotification clears it.
class ChangeObject : public core::Waitable {
public:
  ~ChangeObject() override { Stop(); }
  bool Signalled() const override { return Changed; }

  bool Start(const std::string& folder, bool subtree, DWORD filter) {
    Filter = filter;
    Subtree = subtree;
    Inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    Wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (Inotify < 0 || Wake < 0) return false;
    if (!Watch(folder)) return false;
    // The thread starts last: Filter, Subtree, the descriptors and the first Folders entries are
    // complete by then, so the worker uses them without a lock.
    Worker = std::thread([this] { Run(); });
    return true;
  }
  // Also copes with a Start that failed halfway: without a worker there is nothing to join, and
  // descriptors still at -1 are skipped.
  void Stop() {
    if (Worker.joinable()) {
      const uint64_t one = 1;
      if (write(Wake, &one, sizeof one) < 0) {
      }
      Worker.join();
    }
    // Closed only after the join, as the worker polls both descriptors until it returns.
    if (Inotify >= 0) close(Inotify);
    if (Wake >= 0) close(Wake);
    Inotify = Wake = -1;
  }
  bool Changed = false;  // under the wait lock

private:
  bool Watch(const std::string& folder) {
    // A subtree watch needs creation and move events to find new folders even if the filter did
    // not ask for them; ChangeWanted keeps these extras from signalling.
    const uint32_t mask = ChangeMaskOf(Filter) | (Subtree ? IN_CREATE | IN_MOVED_TO : 0) | IN_ONLYDIR;
    const int wd = inotify_add_watch(Inotify, folder.c_str(), mask);
    if (wd < 0) return false;
    Folders[wd] = folder;
    if (!Subtree) return true;
    // Listing after the watch is in place leaves no gap: a subfolder made meanwhile shows up in
    // the listing or as an event. Finding it twice is harmless, since inotify returns the same
    // descriptor again.
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        const std::string path = folder + "/" + name;
        // lstat does not follow symbolic links, so a link back to a parent cannot cause endless
        // recursion.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Watch(path);
      }
      closedir(dir);
    }
    return true;
  }
  void Run() {
    alignas(inotify_event) char buffer[16384];
    pollfd fds[2] = {{Inotify, POLLIN, 0}, {Wake, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) continue;
      // Checked before the events, so a stop request wins over pending changes.
      if (fds[1].revents) return;
      const ssize_t n = read(Inotify, buffer, sizeof buffer);
      if (n <= 0) continue;
      bool wanted = false;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // Records vary in size: len counts the name with its padding, and is 0 when there is none.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        // Folders made below a watched subtree are watched too.
        if (Subtree && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && Folders.count(e->wd))
          Watch(Folders[e->wd] + "/" + e->name);
        if (e->mask & IN_IGNORED) Folders.erase(e->wd);
        if (ChangeWanted(*e, Filter)) wanted = true;
      }
      if (wanted) {
        std::lock_guard lock(core::WaitMutex());
        Changed = true;
        core::WaitChanged().notify_all();
      }
    }
  }

  DWORD Filter = 0;
  bool Subtree = false;
  int Inotify = -1, Wake = -1;
  std::map<int, std::string> Folders;  // the worker's own
  std::thread Worker;
};

HANDLE ChangeFail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE FindFirstChangeNotificationA(LPCSTR path, BOOL watchSubtree, DWORD filter) {
  if (!path || !*path || ChangeMaskOf(filter) == 0) return ChangeFail(ERROR_INVALID_PARAMETER);
  const std::string folder = core::ResolveFilePath(path);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ChangeFail(ERROR_PATH_NOT_FOUND);
  auto object = std::make_shared<ChangeObject>();
  // errno is read while the object still exists, before its destructor closes descriptors. ENOSPC
  // is the inotify watch limit, EMFILE the instance or descriptor limit.
  if (!object->Start(folder, watchSubtree, filter))
    return ChangeFail(errno == ENOSPC || errno == EMFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_ACCESS_DENIED);
  return core::RegisterHandle(object);
}

HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL watchSubtree, DWORD filter) {
  if (!path) return ChangeFail(ERROR_INVALID_PARAMETER);
  return FindFirstChangeNotificationA(core::NarrowArg(path).c_str(), watchSubtree, filter);
}

BOOL FindNextChangeNotification(HANDLE change) {
  auto object = core::LookupHandleAs<ChangeObject>(change);
  if (!object) return FALSE;
  std::lock_guard lock(core::WaitMutex());
  // Changes since the last signal collapse into one; the next wanted event sets the flag again.
  object->Changed = false;
  return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE change) {
  // The type check keeps other kinds of handle from being closed here.
  if (!core::LookupHandleAs<ChangeObject>(change)) return FALSE;
  return CloseHandle(change);
}
