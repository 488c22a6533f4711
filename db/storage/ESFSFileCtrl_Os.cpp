#include "db/storage/ESFSFileCtrl_Os.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace esfsos {

namespace {

std::string Native(const std::string& Name) {
  std::string s = Name;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

}  // namespace

std::intptr_t OpenFile(const std::string& Name, bool ReadOnly, bool Exclusive, bool Create) {
  int flags = (ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (Create) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(Native(Name).c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // Sharing: an exclusive opener keeps every other opener out, shared openers
  // keep exclusive ones out.
  if (::flock(fd, (Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  if (Create && !ReadOnly && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void CloseFile(std::intptr_t Handle) { ::close(int(Handle)); }

void FlushFile(std::intptr_t Handle) { ::fsync(int(Handle)); }

std::int32_t ReadFile(std::intptr_t Handle, void* Buffer, std::int32_t Count) {
  ssize_t n;
  do {
    n = ::read(int(Handle), Buffer, std::size_t(Count));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : std::int32_t(n);
}

std::int32_t WriteFile(std::intptr_t Handle, const void* Buffer, std::int32_t Count) {
  ssize_t n;
  do {
    n = ::write(int(Handle), Buffer, std::size_t(Count));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : std::int32_t(n);
}

std::int64_t SeekFile(std::intptr_t Handle, std::int64_t Offset, int Origin) {
  int whence = Origin == 0 ? SEEK_SET : Origin == 1 ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(int(Handle), off_t(Offset), whence);
  return r < 0 ? -1 : std::int64_t(r);
}

bool SetEndOfFile(std::intptr_t Handle, std::int64_t Size) {
  return Size >= 0 && ::ftruncate(int(Handle), off_t(Size)) == 0;
}

bool FileExists(const std::string& Name) {
  struct stat st;
  return ::stat(Native(Name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string& Name) { return ::unlink(Native(Name).c_str()) == 0; }

bool RenameFile(const std::string& OldName, const std::string& NewName) {
  std::string from = Native(OldName), to = Native(NewName);
  if (from != to) {
    struct stat st;
    if (::stat(to.c_str(), &st) == 0) return false;  // never replace another file
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void GetOsVersion(int& Major, int& Minor) {
  (void)Major;
  (void)Minor;
}

bool GetVolumeFileSystem(const std::string& Name, std::string& Root, std::string& FsName) {
  // No drive letters and none of the file systems the part-size table knows.
  (void)Name;
  Root.clear();
  FsName.clear();
  return false;
}

std::int64_t GetFreeBytes(const std::string& Name) {
  std::string dir = Native(Name);
  std::size_t p = dir.find_last_of('/');
  dir = p == std::string::npos ? std::string(".") : (p == 0 ? std::string("/") : dir.substr(0, p));
  struct statvfs sv;
  if (::statvfs(dir.c_str(), &sv) != 0) return -1;
  return std::int64_t(sv.f_bavail) * std::int64_t(sv.f_frsize);
}

}  // namespace esfsos
