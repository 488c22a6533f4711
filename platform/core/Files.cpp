// Opening, reading and writing files with emulated share modes; names and attributes.
#include "platform/core/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/CodePages.h"

namespace {

using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

// One successful open of a file: what it may do and what it lets others do. The id tells apart
// several opens of the same file, so that closing one removes its own record and no other.
struct OpenRecord {
  std::uint64_t id;
  bool read, write, del;
  DWORD share;
};

// Everything this process knows of one open file, found by device and inode, so that two names or
// hard links of the same file share one entry. The entry lives from the first open to the last
// close. Its path is that of the latest open and serves the delete at the last close.
struct ShareEntry {
  std::vector<OpenRecord> opens;
  bool deletePending = false;  // a delete-on-close handle was closed
  std::string path;
};

// Who has which file open in this process, so that share modes can be enforced.
struct ShareTable {
  // Guards the entries and nextId. It is not recursive: code holding it must not call OpenFile,
  // DeletePath or CopyPath, which take it themselves, nor drop the last reference to a FileObject.
  std::mutex mutex;
  std::map<FileKey, ShareEntry> entries;
  std::uint64_t nextId = 1;
};

ShareTable& Shares() {
  // Never destroyed: handles closed by static destructors at exit (the handle table's own
  // among them) still leave it.
  static auto* table = new ShareTable;
  return *table;
}

// ERROR_SUCCESS when an open with this access and sharing may join the entry.
DWORD CheckShare(const ShareEntry& e, bool read, bool write, bool del, DWORD share) {
  // Once a delete-on-close handle has closed, the file is on its way out, and even an open for
  // attributes is refused until the remaining handles are gone.
  if (e.deletePending) return ERROR_ACCESS_DENIED;
  // Opens that only look at a file's attributes take part in no sharing.
  if (!read && !write && !del) return ERROR_SUCCESS;
  for (const auto& o : e.opens) {
    if (!o.read && !o.write && !o.del) continue;
    // The test runs both ways: earlier opens must allow what the new one wants, and the new one
    // must allow what they already do. A reader that shares FILE_SHARE_READ alone thus blocks a
    // later writer, however generously that writer shares.
    if ((read && !(o.share & FILE_SHARE_READ)) || (write && !(o.share & FILE_SHARE_WRITE)) ||
        (del && !(o.share & FILE_SHARE_DELETE)) || (o.read && !(share & FILE_SHARE_READ)) ||
        (o.write && !(share & FILE_SHARE_WRITE)) || (o.del && !(share & FILE_SHARE_DELETE)))
      return ERROR_SHARING_VIOLATION;
  }
  return ERROR_SUCCESS;
}

// Deleting or renaming needs every open of the file to share deletion. Call with the
// table locked.
DWORD CheckDeleteLocked(const core::FileInfo& info) {
  auto& table = Shares();
  auto it = table.entries.find({info.device, info.inode});
  if (it == table.entries.end()) return ERROR_SUCCESS;
  // Asks for deletion while granting all sharing, so a refusal comes either from a pending delete
  // or from an open that did not grant FILE_SHARE_DELETE.
  return CheckShare(it->second, false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

DWORD CheckDeleteLocked(const std::string& resolved) {
  core::FileInfo info;
  // A name that cannot be examined counts as no conflict; the unlink or rename that follows
  // reports the real error.
  if (!core::StatPath(resolved, &info)) return ERROR_SUCCESS;
  return CheckDeleteLocked(info);
}

// Write access needs both the owner's write bit and the system's consent. Mode 0444 is read-only
// even for root, and mode 0644 is read-only for a user who is neither owner nor root and has no
// other grant. Folders are not treated as read-only.
bool IsReadOnly(const std::string& resolved, const core::FileInfo& info) {
  if (S_ISDIR(info.mode)) return false;
  // The permission bits decide even for root, who could write anyway.
  return !(info.mode & S_IWUSR) || access(resolved.c_str(), W_OK) != 0;
}

// The object behind a file handle: it owns the descriptor and one record in the share table. Its
// destructor is the whole of closing, and runs when the last shared_ptr goes, so a read in
// progress on another thread keeps the descriptor open until it returns.
class FileObject : public core::KernelObject {
public:
  ~FileObject() override {
    if (fd >= 0) close(fd);
    auto& table = Shares();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(key);
    if (it == table.entries.end()) return;
    ShareEntry& e = it->second;
    std::erase_if(e.opens, [&](const OpenRecord& o) { return o.id == id; });
    // The mark goes on the entry rather than the file, so the name stays until every other handle
    // has closed too.
    if (deleteOnClose) e.deletePending = true;
    if (!e.opens.empty()) return;
    if (e.deletePending) {
      // Only when the name still stands for this file.
      core::FileInfo now;
      // The file may have been renamed or replaced since it was opened. Comparing device and inode
      // keeps the delete from hitting a different file that now has the name.
      if (core::StatPath(e.path, &now) && now.device == key.first && now.inode == key.second) unlink(e.path.c_str());
    }
    table.entries.erase(it);
  }

  int fd = -1;
  FileKey key;
  std::uint64_t id = 0;
  bool canRead = false, canWrite = false, deleteOnClose = false;
};

// Gives a counted reference, null when the handle is not an open file. Callers keep it for the
// length of their work and return FALSE on null without setting an error of their own.
std::shared_ptr<FileObject> FileOf(HANDLE h) { return core::LookupHandleAs<FileObject>(h); }

// ERROR_SUCCESS when an open of the file may join the opens it already has. Call with
// the table locked.
DWORD CheckShareLocked(const FileKey& key, bool read, bool write, bool del, DWORD share) {
  auto& table = Shares();
  auto found = table.entries.find(key);
  return found == table.entries.end() ? ERROR_SUCCESS : CheckShare(found->second, read, write, del, share);
}

// Enters an open descriptor into the share table and the handle table. Call with the
// share table locked.
HANDLE AdmitLocked(int fd, const FileKey& key, const std::string& path, bool read, bool write, bool del,
                   bool deleteOnClose, DWORD share) {
  auto& table = Shares();
  auto object = std::make_shared<FileObject>();
  object->fd = fd;
  object->key = key;
  // Ids are handed out under the share table's lock and are not reused, so erasing by id in the
  // destructor removes just this record.
  object->id = table.nextId++;
  object->canRead = read;
  object->canWrite = write;
  object->deleteOnClose = deleteOnClose;
  ShareEntry& entry = table.entries[key];
  entry.opens.push_back({object->id, read, write, del, share});
  entry.path = path;
  return core::RegisterHandle(std::move(object));
}

// Opens or creates a file in a fixed order: check the arguments, examine the name, get a
// descriptor, check sharing by the descriptor's identity, truncate, and last enter it in the
// tables. Each failure after the descriptor is obtained closes it, and the error is taken from
// errno before close can change it.
HANDLE OpenFile(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (name.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const bool read = access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
  const bool write = access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  const bool deleteOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
  const bool del = (access & DELETE) || deleteOnClose;
  // Truncating needs a writable descriptor, so the request is turned down before anything is
  // opened.
  if (disposition == TRUNCATE_EXISTING && !write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The status of the name as it stands decides the first attempt; a name that exists
  // as given is not looked up ignoring case.
  core::FileInfo stated;
  std::string path;
  // The path is filled in even when nothing is found, because a new file is then created there.
  const bool statedExists = core::StatFile(name, &stated, &path);
  int accmode = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  int extra = O_CLOEXEC;
  if (flags & FILE_FLAG_WRITE_THROUGH) extra |= O_DSYNC;

  auto& table = Shares();
  // Held from here to the end, so that no other thread can enter a conflicting open between the
  // share check and the admission of this one.
  std::lock_guard lock(table.mutex);
  int fd = -1;
  bool existed = false;
  // Another process may create or remove the file between the status and the open. The second
  // attempt examines the name afresh and takes the other branch if needed; losing both times ends
  // with ERROR_ACCESS_DENIED below.
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    core::FileInfo info = stated;
    existed = attempt == 0 ? statedExists : core::StatPath(path, &info);
    if (existed) {
      if (S_ISDIR(info.mode)) {
        // A folder can be opened only as it stands, without write access and with the backup flag
        // given; creating or truncating makes no sense for it.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || write || disposition != OPEN_EXISTING) {
          SetLastError(ERROR_ACCESS_DENIED);
          return INVALID_HANDLE_VALUE;
        }
        fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
          SetLastError(core::PathError(errno, path));
          return INVALID_HANDLE_VALUE;
        }
        break;
      }
      if (disposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      // CREATE_ALWAYS and delete-on-close destroy the contents, so a read-only file refuses them
      // even when no write access was asked for.
      if ((write || disposition == CREATE_ALWAYS || deleteOnClose) && IsReadOnly(path, info)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      fd = open(path.c_str(), accmode | extra);
      // With no access requested the caller wants only the file's attributes. O_PATH gives a
      // descriptor that can be examined without read permission on the file.
      if (fd < 0 && access == 0 && errno == EACCES) fd = open(path.c_str(), O_PATH | extra);
      if (fd < 0) {
        if (errno == ENOENT) continue;  // gone meanwhile: try as a new file
        SetLastError(core::PathError(errno, path));
        return INVALID_HANDLE_VALUE;
      }
    } else {
      if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        SetLastError(core::PathError(ENOENT, path));
        return INVALID_HANDLE_VALUE;
      }
      // O_EXCL makes creation fail if the file has appeared meanwhile. Otherwise it would be
      // opened as if new, and the result would not say that it existed.
      fd = open(path.c_str(), accmode | extra | O_CREAT | O_EXCL, 0666);
      if (fd < 0) {
        if (errno == EEXIST && disposition != CREATE_NEW) continue;
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : core::PathError(errno, path));
        return INVALID_HANDLE_VALUE;
      }
      if (flags & FILE_ATTRIBUTE_READONLY) {
        struct stat st;
        // Permissions are checked at open, so removing the write bits now leaves this descriptor
        // writable and the creator can still fill its read-only file.
        if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
      }
    }
  }
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  core::FileInfo opened;
  // Identity is read from the descriptor, not the name, so the share table describes the file
  // really opened even if the name has changed hands.
  if (!core::StatFd(fd, &opened)) {
    int e = errno;
    close(fd);
    SetLastError(ErrorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  const FileKey key{opened.device, opened.inode};
  if (DWORD verdict = CheckShareLocked(key, read, write, del, share); verdict != ERROR_SUCCESS) {
    close(fd);
    SetLastError(verdict);
    return INVALID_HANDLE_VALUE;
  }
  // Truncation waits until sharing is granted, which is why O_TRUNC is not passed to open: a
  // refused open would otherwise already have emptied a file in use.
  if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
    int e = errno;
    close(fd);
    SetLastError(ErrorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  if (flags & FILE_FLAG_RANDOM_ACCESS) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  HANDLE handle = AdmitLocked(fd, key, path, read, write, del, deleteOnClose, share);
  // The last error carries news even on success: ERROR_ALREADY_EXISTS tells an OPEN_ALWAYS or
  // CREATE_ALWAYS caller that the file was there before.
  SetLastError(existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return handle;
}

// Lets a failing path set the error and return FALSE in one expression.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Removes a file, following a link for the checks but unlinking the name itself. Folders and
// read-only files give ERROR_ACCESS_DENIED, and so does a file with a delete pending; an open that
// does not share deletion gives ERROR_SHARING_VIOLATION.
BOOL DeletePath(const std::string& name) {
  const std::string path = core::ResolveFilePath(name);
  core::FileInfo info;
  if (!core::StatPath(path, &info)) {
    struct stat st;
    // StatPath follows links, so it fails for a link whose target is gone, while lstat still sees
    // the link. There is no file behind it that could be open, so no share check is made.
    if (lstat(path.c_str(), &st) == 0) {  // a dangling symbolic link
      return unlink(path.c_str()) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
    }
    return Fail(core::PathError(errno, path));
  }
  if (S_ISDIR(info.mode) || IsReadOnly(path, info)) return Fail(ERROR_ACCESS_DENIED);
  std::lock_guard lock(Shares().mutex);
  if (DWORD verdict = CheckDeleteLocked(path); verdict != ERROR_SUCCESS) return Fail(verdict);
  if (unlink(path.c_str()) != 0) return Fail(core::PathError(errno, path));
  return TRUE;
}

// Copies the bytes, the permissions and the last write time.
BOOL CopyPath(const std::string& from, const std::string& to, bool failIfExists) {
  // Sharing reads alone keeps writers in this process out while the copy runs.
  HANDLE src = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (src == INVALID_HANDLE_VALUE) return FALSE;
  auto srcObject = FileOf(src);
  core::FileInfo info;
  core::StatFd(srcObject->fd, &info);
  // Sharing nothing also covers a file copied onto itself: with CREATE_ALWAYS, the source handle
  // does not share writing, so the open fails with ERROR_SHARING_VIOLATION before anything is
  // truncated.
  HANDLE dst = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (dst == INVALID_HANDLE_VALUE) {
    // The error is saved first, as closing the source may overwrite it.
    DWORD e = GetLastError();
    CloseHandle(src);
    return Fail(e);
  }
  auto dstObject = FileOf(dst);
  std::vector<char> buffer(1 << 20);
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(src, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      error = GetLastError();
      break;
    }
    // ReadFile reports the end of the file as success with zero bytes.
    if (got == 0) break;
    if (!WriteFile(dst, buffer.data(), got, &put, nullptr)) {
      error = GetLastError();
      break;
    }
  }
  if (error == ERROR_SUCCESS) {
    // Set after the last write, since each write would move the time forward again.
    timespec times[2] = {core::FileTimeToTimespec(info.lastAccess), core::FileTimeToTimespec(info.lastWrite)};
    futimens(dstObject->fd, times);
    // The mode comes last for a similar reason: a read-only source would otherwise make a
    // destination that could not be opened for writing. The mask leaves out the file type bits.
    fchmod(dstObject->fd, info.mode & 07777);
  }
  std::string written = core::ResolveFilePath(to);
  // These references are dropped first so that CloseHandle really closes the files. A source still
  // on record shares reading only, and the DeletePath that ends a move across file systems would
  // meet a sharing violation.
  dstObject.reset();
  srcObject.reset();
  CloseHandle(dst);
  CloseHandle(src);
  if (error != ERROR_SUCCESS) {
    unlink(written.c_str());  // no half-copied file is left behind
    return Fail(error);
  }
  return TRUE;
}

// Renames within a file system and, when allowed, falls back to copy and delete across two. The
// source is examined first, then the destination, and the share table stays locked from the checks
// to the rename.
BOOL MovePath(const std::string& fromName, const std::string& toName, DWORD flags) {
  std::string from, to;
  core::FileInfo src;
  const bool srcStated = core::StatFile(fromName, &src, &from);
  if (!srcStated) {
    struct stat st;
    // A dangling link has no status but can still be renamed; the share check for the source is
    // then skipped.
    if (lstat(from.c_str(), &st) != 0) return Fail(core::PathError(errno, from));
  }
  core::FileInfo dst;
  const bool destExists = core::StatFile(toName, &dst, &to);
  // Equal identity means the lookup ignoring case found the source itself. Moving "song.flac" to
  // "Song.flac" finds "song.flac", so the last part of the name as typed replaces the one found,
  // and the folder part stays as resolved.
  if (destExists && dst.device == src.device && dst.inode == src.inode) {
    // The same file under another case: a rename of the name as given.
    std::string given = toName;
    for (char& c : given)
      if (c == '\\') c = '/';
    auto slash = to.rfind('/');
    auto givenSlash = given.rfind('/');
    std::string last = givenSlash == std::string::npos ? given : given.substr(givenSlash + 1);
    to = slash == std::string::npos ? last : to.substr(0, slash + 1) + last;
    if (rename(from.c_str(), to.c_str()) != 0) return Fail(core::PathError(errno, to));
    return TRUE;
  }
  std::unique_lock lock(Shares().mutex);
  if (DWORD verdict = srcStated ? CheckDeleteLocked(src) : ERROR_SUCCESS; verdict != ERROR_SUCCESS)
    return Fail(verdict);
  if (destExists) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(dst.mode) || IsReadOnly(to, dst)) return Fail(ERROR_ACCESS_DENIED);
    if (DWORD verdict = CheckDeleteLocked(to); verdict != ERROR_SUCCESS) return Fail(verdict);
  }
  int r;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    r = rename(from.c_str(), to.c_str());
  } else {
    // RENAME_NOREPLACE lets the kernel refuse an existing destination in the same step as the
    // rename, even one that appeared after the check above.
    r = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // EINVAL comes from file systems without this flag and ENOSYS from kernels without the call.
    // The fallback looks with lstat, so a dangling link counts as an existing destination too.
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
      struct stat st;
      if (lstat(to.c_str(), &st) == 0) return Fail(ERROR_ALREADY_EXISTS);
      r = rename(from.c_str(), to.c_str());
    }
  }
  if (r == 0) {
    // sync flushes every file system, not just this file, so the flag can be costly.
    if (flags & MOVEFILE_WRITE_THROUGH) sync();
    return TRUE;
  }
  const int e = errno;
  if (e == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  // rename cannot cross file systems and reports EXDEV. Only regular files are copied instead; a
  // folder fails with the translated error.
  if (e == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(src.mode)) {
    // CopyPath and DeletePath lock the share table themselves, and the mutex would deadlock if it
    // were still held here.
    lock.unlock();
    if (!CopyPath(from, to, !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
    return DeletePath(from);
  }
  if (e == ENOENT) return Fail(core::PathError(e, to));
  return Fail(ErrorFromErrno(e));
}

}  // namespace

namespace core {

namespace {

void FillFileInfo(const struct statx& sx, FileInfo* info) {
  // Major and minor numbers are packed into one value, so that equal devices compare equal: major
  // 8, minor 1 becomes 0x800000001.
  info->device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  info->inode = sx.stx_ino;
  info->mode = sx.stx_mode;
  info->size = sx.stx_size;
  auto toFileTime = [](const statx_timestamp& t) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.tv_sec);
    ts.tv_nsec = static_cast<long>(t.tv_nsec);
    return TimespecToFileTime(ts);
  };
  info->lastAccess = toFileTime(sx.stx_atime);
  info->lastWrite = toFileTime(sx.stx_mtime);
  // Not every file system records a birth time; the mask says whether one was delivered, and the
  // last write time stands in when it was not.
  info->creation = (sx.stx_mask & STATX_BTIME) ? toFileTime(sx.stx_btime) : info->lastWrite;
}

}  // namespace

// Follows links and leaves errno set on failure, which callers translate into their own error.
bool StatPath(const std::string& resolved, FileInfo* info) {
  struct statx sx;
  if (statx(AT_FDCWD, resolved.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  FillFileInfo(sx, info);
  return true;
}

// Tries the name as given and pays for the lookup ignoring case only when that name is missing. On
// failure errno describes the last status attempt, and the path is still filled in for error
// reports or for creating the file.
bool StatFile(std::string_view name, FileInfo* info, std::string* path) {
  std::string stated = NormalizeFilePath(name);
  bool found = StatPath(stated, info);
  if (!found && (errno == ENOENT || errno == ENOTDIR)) {
    // The lookup may change errno; when it yields no other name, the first failure is the one to
    // report.
    const int error = errno;
    std::string resolved = ResolveFilePath(name);
    if (resolved != stated) {
      stated = std::move(resolved);
      found = StatPath(stated, info);
    } else {
      errno = error;
    }
  }
  if (path) *path = std::move(stated);
  return found;
}

bool StatFd(int fd, FileInfo* info) {
  struct statx sx;
  // With AT_EMPTY_PATH the empty name stands for the descriptor itself.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  FillFileInfo(sx, info);
  return true;
}

// A shorter route than OpenFile for plain reading: it opens first and examines the descriptor
// afterwards, saving a status call by name. It enters the same share table, so these handles and
// those of CreateFileA restrict each other.
HANDLE OpenFileForReading(const std::string& name, DWORD share, FileInfo* info) {
  if (name.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The name as given first: when it exists the case-insensitive lookup would give it
  // back unchanged, so that lookup is only paid for names that do not.
  std::string path = NormalizeFilePath(name);
  // Non-blocking, so that a pipe without a writer cannot hold the open; the flag means
  // nothing to the regular files that are kept.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = open(path.c_str(), kFlags);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::string resolved = ResolveFilePath(name);
    if (resolved != path) {
      path = std::move(resolved);
      fd = open(path.c_str(), kFlags);
    }
  }
  if (fd < 0) {
    // A file standing where a folder was expected is reported like a missing name.
    SetLastError(PathError(errno == ENOTDIR ? ENOENT : errno, path));
    return INVALID_HANDLE_VALUE;
  }
  FileInfo local;
  if (!info) info = &local;
  if (!StatFd(fd, info)) {
    int e = errno;
    close(fd);
    SetLastError(ErrorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  // Folders, pipes and devices are turned away, since callers rely on a fixed size and on reads at
  // an offset.
  if (!S_ISREG(info->mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const FileKey key{info->device, info->inode};
  auto& table = Shares();
  std::lock_guard lock(table.mutex);
  if (DWORD verdict = CheckShareLocked(key, true, false, false, share); verdict != ERROR_SUCCESS) {
    close(fd);
    SetLastError(verdict);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = AdmitLocked(fd, key, path, true, false, false, false, share);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Builds the attribute bits from type, permissions and name. Names starting with a dot are hidden,
// except "." and ".."; the root folder, whose last part is empty, is not.
DWORD AttributesOf(const std::string& resolved, const FileInfo& info) {
  DWORD attributes = 0;
  if (S_ISDIR(info.mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if (S_ISREG(info.mode)) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  if (IsReadOnly(resolved, info)) attributes |= FILE_ATTRIBUTE_READONLY;
  std::string_view name = resolved;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL stands alone, for something with no other bit, such as a writable
  // device.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace core

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD flags,
                   HANDLE) {
  // A null name becomes an empty one, which OpenFile answers with ERROR_PATH_NOT_FOUND.
  return OpenFile(name ? name : "", access, share, disposition, flags);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD flags,
                   HANDLE) {
  return OpenFile(core::NarrowArg(name), access, share, disposition, flags);
}

// Reads from the file pointer until the request is filled, the file ends or an error occurs. A
// short count with TRUE means the end was reached; after an error the count still tells how many
// bytes arrived.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED*) {
  if (read) *read = 0;
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (!f->canRead) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < toRead) {
    // The qualifier is needed because the parameter named read hides the system call.
    ssize_t n = ::read(f->fd, p + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = done;
      return Fail(errno == EISDIR ? ERROR_INVALID_FUNCTION : ErrorFromErrno(errno));
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL core::ReadFileAt(HANDLE file, std::int64_t offset, void* buffer, DWORD toRead, DWORD* read) {
  if (read) *read = 0;
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (!f->canRead) return Fail(ERROR_ACCESS_DENIED);
  if ((!buffer && toRead) || offset < 0) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < toRead) {
    // pread leaves the file pointer alone, so reads at an offset do not disturb a ReadFile
    // sequence on the same handle.
    ssize_t n = ::pread(f->fd, p + done, toRead - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = done;
      return Fail(errno == EISDIR ? ERROR_INVALID_FUNCTION : ErrorFromErrno(errno));
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

namespace {

// Writes at Offset, or at the file pointer for a negative Offset.
BOOL WriteFileBytes(HANDLE file, std::int64_t offset, const void* buffer, DWORD toWrite, DWORD* written) {
  if (written) *written = 0;
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < toWrite) {
    // The kernel may take fewer bytes than offered, so the loop continues from where it stopped. A
    // positioned write advances its own offset by the bytes done and leaves the file pointer in
    // place.
    ssize_t n = offset < 0 ? ::write(f->fd, p + done, toWrite - done)
                           : ::pwrite(f->fd, p + done, toWrite - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = done;
      return Fail(ErrorFromErrno(errno));
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

}  // namespace

BOOL core::WriteFileAt(HANDLE file, std::int64_t offset, const void* buffer, DWORD toWrite, DWORD* written) {
  // A negative offset would select the file pointer in WriteFileBytes, so it is rejected here; the
  // count must be cleared too, as that function is not reached.
  if (offset < 0) {
    if (written) *written = 0;
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return WriteFileBytes(file, offset, buffer, toWrite, written);
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED*) {
  return WriteFileBytes(file, -1, buffer, toWrite, written);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
  off_t r = lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
  // With whence already checked, EINVAL mostly means a position before the start of the file.
  if (r < 0) return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
  if (newPosition) newPosition->QuadPart = r;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  LARGE_INTEGER d;
  // With a high half, the low half is taken as unsigned: high 0 and distance -1 mean 4294967295.
  // Without one, the distance is signed, and -1 steps back one byte.
  d.QuadPart = distanceHigh
      ? static_cast<LONGLONG>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                              static_cast<DWORD>(distance))
      : distance;
  LARGE_INTEGER pos;
  if (!SetFilePointerEx(file, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = pos.u.HighPart;
  SetLastError(ERROR_SUCCESS);  // so a position whose low part is all ones can be told apart
  return pos.u.LowPart;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
  if (size) size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.u.HighPart);
  // A size whose low half equals INVALID_FILE_SIZE is told from a failure by this cleared error.
  SetLastError(ERROR_SUCCESS);
  return size.u.LowPart;
}

// Makes the current file pointer the file's length. Beyond the old end the file grows with zero
// bytes; the pointer itself does not move.
BOOL SetEndOfFile(HANDLE file) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED);
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return Fail(errno == EFBIG ? ERROR_DISK_FULL : ErrorFromErrno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  // A handle without write access has nothing of its own to flush and succeeds at once.
  if (f->canWrite && fsync(f->fd) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  core::FileInfo info;
  if (!core::StatFd(f->fd, &info)) return Fail(ErrorFromErrno(errno));
  if (creation) *creation = info.creation;
  if (lastAccess) *lastAccess = info.lastAccess;
  if (lastWrite) *lastWrite = info.lastWrite;
  return TRUE;
}

// A null time leaves that stamp as it is, by way of UTIME_OMIT. The creation time is accepted but
// not applied, since futimens sets only access and write times.
BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto f = FileOf(file);
  if (!f) return FALSE;
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess) times[0] = core::FileTimeToTimespec(*lastAccess);
  if (lastWrite) times[1] = core::FileTimeToTimespec(*lastWrite);
  if (futimens(f->fd, times) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) { return name ? DeletePath(name) : Fail(ERROR_INVALID_PARAMETER); }
BOOL DeleteFileW(LPCWSTR name) { return name ? DeletePath(core::NarrowArg(name)) : Fail(ERROR_INVALID_PARAMETER); }

// Without MOVEFILE_REPLACE_EXISTING an existing destination makes the move fail, while a move to
// another file system is allowed.
BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!from || !to) return Fail(ERROR_INVALID_PARAMETER);
  return MovePath(from, to, flags);
}
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!from || !to) return Fail(ERROR_INVALID_PARAMETER);
  return MovePath(core::NarrowArg(from), core::NarrowArg(to), flags);
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (!from || !to) return Fail(ERROR_INVALID_PARAMETER);
  return CopyPath(from, to, failIfExists);
}

BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES*) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string path = core::ResolveFilePath(name);
  // mkdir reports ENOENT when a parent folder is missing, which is a path error rather than a
  // missing file.
  if (mkdir(path.c_str(), 0777) != 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  return TRUE;
}
BOOL CreateDirectoryW(LPCWSTR name, SECURITY_ATTRIBUTES* security) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND);
  return CreateDirectoryA(core::NarrowArg(name).c_str(), security);
}

BOOL RemoveDirectoryA(LPCSTR name) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string path = core::ResolveFilePath(name);
  if (rmdir(path.c_str()) != 0) {
    // POSIX allows either code for a folder that still has entries.
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    if (errno == ENOTDIR) return Fail(ERROR_DIRECTORY);
    return Fail(core::PathError(errno, path));
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  core::FileInfo info;
  std::string path;
  if (!core::StatFile(name, &info, &path)) {
    SetLastError(core::PathError(errno, path));
    return INVALID_FILE_ATTRIBUTES;
  }
  // The path found by StatFile is passed on, so that the permission test and the hidden-name test
  // see the real name on disk.
  return core::AttributesOf(path, info);
}
DWORD GetFileAttributesW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesA(core::NarrowArg(name).c_str());
}

// Of the attributes, only read-only has an effect; the others are accepted and ignored.
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  if (!name || !*name) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string path = core::ResolveFilePath(name);
  core::FileInfo info;
  if (!core::StatPath(path, &info)) return Fail(core::PathError(errno, path));
  if (S_ISDIR(info.mode)) return TRUE;  // read-only means nothing for a folder here
  mode_t mode = info.mode & 07777;
  // Setting read-only removes all write bits, while clearing it gives back the owner's alone: 0664
  // becomes 0444 and then 0644. A file the owner can already write keeps its mode, and chmod is
  // skipped.
  mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)
                                                         : ((mode & S_IWUSR) ? mode : mode | S_IWUSR);
  if (wanted != mode && chmod(path.c_str(), wanted) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}
