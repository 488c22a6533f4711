// The names of recently searched folders, kept between case-insensitive lookups.
//
// A path that does not exist as given is looked for in its folder ignoring case; a batch
// over a folder of n files asks that of every new name, and reading the folder each time
// made the batch cost n² entry reads. Instead each folder read is kept, keyed by the
// folder's device and inode (a fresh stat of the path finds it, so a folder renamed,
// replaced or reached by another path is judged by what the path is now), and kept
// current by inotify: every creation, deletion and rename in the folder, ours or another
// program's, is queued by the kernel before the call that made it returns and applied
// before the next lookup. A lost event queue forgets every folder; without inotify (or
// past the watch limit), and on network and user-space file systems, where inotify
// does not hear of changes made elsewhere, a folder is read at every lookup, as before.
// So is a folder of fewer than kWatchedFrom names, where a read costs less than a watch.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Mutex.h"

namespace {

using FolderKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
// Enough for a batch that walks album folders one after another; the least recently
// used folder is forgotten past it.
constexpr std::size_t kFoldersKept = 32;
// A folder of fewer names is read at every lookup, never watched: the kernel's teardown
// of an inotify instance, at the process's exit, waits for a grace period (10 to 25 ms
// now and then), which a short process such as a script's statement pays in full, while
// reading a few hundred names costs a few hundredths of that.
constexpr std::size_t kWatchedFrom = 256;

std::atomic<std::uint64_t> folderReads{0};

// File systems whose folders change without this machine's kernel seeing it (other
// clients of a network share, the server of a user-space mount): no notification can
// be trusted for them.
bool ChangesGoUnheard(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:  // nfs
    case 0x517B:  // smb
    case 0xFF534D42:  // cifs
    case 0xFE534D42:  // smb2
    case 0x01021997:  // 9p
    case 0x65735546:  // fuse
    case 0x00C36400:  // ceph
    case 0x5346414F:  // afs
    case 0x73757245:  // coda
    case 0x01161970:  // gfs2
    case 0x7461636F:  // ocfs2
    case 0x564C:  // ncp
      return true;
  }
  return false;
}

// Every name of a folder, by its folded form; names that differ only in case share one
// folded form and are kept sorted, so the least one answers.
using FolderIndex = std::unordered_map<std::u16string, std::vector<std::string>>;

void IndexAdd(FolderIndex& index, const std::string& name) {
  auto& names = index[core::FoldFileName(name)];
  const auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at == names.end() || *at != name) names.insert(at, name);
}

void IndexRemove(FolderIndex& index, const std::string& name) {
  const auto it = index.find(core::FoldFileName(name));
  if (it == index.end()) return;
  std::erase(it->second, name);
  if (it->second.empty()) index.erase(it);
}

std::string IndexFind(const FolderIndex& index, const std::u16string& folded) {
  const auto it = index.find(folded);
  return it == index.end() ? std::string() : it->second.front();
}

// Reads an open folder's names into the index; closes the descriptor.
void ReadFolder(int fd, FolderIndex& index) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  folderReads.fetch_add(1, std::memory_order_relaxed);
  while (dirent* e = readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry != "." && entry != "..") IndexAdd(index, std::string(entry));
  }
  closedir(dir);
}

class FolderNames {
public:
  std::string Find(const std::string& folder, const std::u16string& folded, bool& folderFound)
      TAGVANE_EXCLUDES(mutex_) {
    const std::string path = folder.empty() ? "." : folder;
    core::MutexLock lock(mutex_);
    Drain();
    struct stat st;
    folderFound = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!folderFound) return {};
    const FolderKey key{st.st_dev, st.st_ino};
    if (auto it = folders_.find(key); it != folders_.end()) {
      it->second.lastUse = ++clock_;
      return IndexFind(it->second.index, folded);
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    // The folder opened may not be the one stated if the path changed in between.
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
      close(fd);
      return {};
    }
    const FolderKey openedKey{opened.st_dev, opened.st_ino};
    if (auto it = folders_.find(openedKey); it != folders_.end()) {
      close(fd);
      it->second.lastUse = ++clock_;
      return IndexFind(it->second.index, folded);
    }
    struct statfs fs;
    const bool heard = fstatfs(fd, &fs) == 0 && !ChangesGoUnheard(fs);
    int again = fd;
    if (!heard || inotify_ < 0) {
      // Read first: a folder of few names is not watched, and a process that meets no
      // other makes no inotify instance.
      FolderIndex once;
      ReadFolder(fd, once);
      if (!heard || once.size() < kWatchedFrom) return IndexFind(once, folded);
      // Watched, then read again: what changed since the first read is in the second
      // or arrives as an event.
      again = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat reopened;
      if (again < 0) return IndexFind(once, folded);
      if (fstat(again, &reopened) != 0 || FolderKey{reopened.st_dev, reopened.st_ino} != openedKey || !MakeInotify()) {
        close(again);
        return IndexFind(once, folded);
      }
    }
    const int watch = Watch(again, path);
    if (watch < 0 || byWatch_.count(watch)) {
      // Not kept (no inotify, or past the watch limit): read for this lookup alone.
      FolderIndex once;
      ReadFolder(again, once);
      return IndexFind(once, folded);
    }
    if (folders_.size() >= kFoldersKept) Forget(LeastRecentlyUsed());
    Folder& kept = folders_[openedKey];
    kept.watch = watch;
    kept.lastUse = ++clock_;
    byWatch_[watch] = openedKey;
    // The watch is in place before the read: whatever changes from here on arrives as an
    // event and is applied over the read, in order.
    ReadFolder(again, kept.index);
    return IndexFind(kept.index, folded);
  }

private:
  struct Folder {
    int watch = -1;
    std::uint64_t lastUse = 0;
    FolderIndex index;
  };

  // Whether a watch can be had at all (the inotify instance made the first time).
  bool MakeInotify() TAGVANE_REQUIRES(mutex_) {
    if (inotify_ < 0 && !inotifyFailed_) {
      inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      inotifyFailed_ = inotify_ < 0;
    }
    return inotify_ >= 0;
  }

  // A watch on the folder open as fd, or -1.
  int Watch(int fd, const std::string& path) TAGVANE_REQUIRES(mutex_) {
    if (!MakeInotify()) return -1;
    // Through the descriptor, so that the watch is on the folder that is read even if
    // the path changes meanwhile; by the path where /proc is not mounted.
    int watch = inotify_add_watch(inotify_, ("/proc/self/fd/" + std::to_string(fd)).c_str(), kFolderEvents);
    if (watch < 0 && errno == ENOENT) watch = inotify_add_watch(inotify_, path.c_str(), kFolderEvents);
    return watch;
  }

  // Applies every queued event to the folders kept.
  void Drain() TAGVANE_REQUIRES(mutex_) {
    if (inotify_ < 0 || folders_.empty()) return;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t n = read(inotify_, buffer, sizeof buffer);
      if (n <= 0) return;  // EAGAIN: nothing more queued
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        Apply(*e);
      }
    }
  }

  void Apply(const inotify_event& e) TAGVANE_REQUIRES(mutex_) {
    if (e.mask & IN_Q_OVERFLOW) {
      // Events were lost: nothing kept can be trusted.
      while (!folders_.empty()) Forget(folders_.begin()->first);
      return;
    }
    const auto found = byWatch_.find(e.wd);
    if (found == byWatch_.end()) return;  // a folder already forgotten
    if (e.mask & IN_IGNORED) {
      // The folder is gone (or its file system unmounted): the watch went with it.
      folders_.erase(found->second);
      byWatch_.erase(found);
      return;
    }
    if (e.len == 0) return;
    Folder& folder = folders_[found->second];
    const std::string name(e.name);
    if (e.mask & (IN_CREATE | IN_MOVED_TO)) IndexAdd(folder.index, name);
    else if (e.mask & (IN_DELETE | IN_MOVED_FROM)) IndexRemove(folder.index, name);
  }

  FolderKey LeastRecentlyUsed() const TAGVANE_REQUIRES(mutex_) {
    auto oldest = folders_.begin();
    for (auto it = folders_.begin(); it != folders_.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    return oldest->first;
  }

  void Forget(const FolderKey& key) TAGVANE_REQUIRES(mutex_) {
    const auto it = folders_.find(key);
    if (it == folders_.end()) return;
    inotify_rm_watch(inotify_, it->second.watch);
    byWatch_.erase(it->second.watch);
    folders_.erase(it);
  }

  core::Mutex mutex_;
  int inotify_ TAGVANE_GUARDED_BY(mutex_) = -1;
  bool inotifyFailed_ TAGVANE_GUARDED_BY(mutex_) = false;
  std::uint64_t clock_ TAGVANE_GUARDED_BY(mutex_) = 0;
  std::map<FolderKey, Folder> folders_ TAGVANE_GUARDED_BY(mutex_);
  std::unordered_map<int, FolderKey> byWatch_ TAGVANE_GUARDED_BY(mutex_);
};

// Never destroyed: other objects' destructors may still resolve paths at exit.
FolderNames& KeptFolders() {
  alignas(FolderNames) static unsigned char storage[sizeof(FolderNames)];
  static FolderNames* names = new (storage) FolderNames;
  return *names;
}

}  // namespace

namespace core {

std::string FolderEntryIgnoringCase(const std::string& folder, std::string_view name, bool* folderFound) {
  bool found = false;
  std::string entry;
  if (!name.empty() && name != "." && name != "..") entry = KeptFolders().Find(folder, FoldFileName(name), found);
  if (folderFound) *folderFound = found;
  return entry;
}

std::uint64_t FolderNameReads() { return folderReads.load(std::memory_order_relaxed); }

}  // namespace core
