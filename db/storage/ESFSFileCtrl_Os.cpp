// The operating-system calls behind the container's disk part files, so that the rest of the
// container stays free of them.
#include "db/storage/ESFSFileCtrl_Os.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/Files.h"
#include "platform/core/Process.h"

namespace esfsos {

namespace {

HANDLE H(std::intptr_t Handle) { return reinterpret_cast<HANDLE>(Handle); }

// The folder of a file name, with its separator ("" for a bare name).
std::string FolderOf(const std::string& Name) {
  std::size_t p = Name.find_last_of("\\/");
  return p == std::string::npos ? std::string() : Name.substr(0, p + 1);
}

// The writer locks this process holds, by the container's full name, and how many of its
// containers use each.
std::mutex writerLocksMutex;
std::map<std::string, int> writerLocks;

std::string LockKey(const std::string& Name) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::weakly_canonical(Name, error);
  return error ? Name : full.string();
}

// The write gates this process holds: one descriptor each, and how many holds of each kind.
struct TGate {
  int Fd = -1;
  std::int32_t Shared = 0;
  std::int32_t Exclusive = 0;
};
std::mutex gatesMutex;
std::map<std::string, TGate> gates;

// The gate is one byte far past any content, so it never meets a byte the container
// holds; open file description locks, so that the process's other descriptors of the
// file (its parts, the writer lock's) neither take nor drop it.
constexpr off_t GateByte = off_t(1) << 62;

// 1 when set, 0 when another process holds a conflicting lock, -1 when the file system
// has no such locks.
int SetGateLock(int Fd, short Type) {
  struct flock lock {};
  lock.l_type = Type;
  lock.l_whence = SEEK_SET;
  lock.l_start = GateByte;
  lock.l_len = 1;
  if (fcntl(Fd, F_OFD_SETLK, &lock) == 0) return 1;
  return errno == EAGAIN || errno == EACCES ? 0 : -1;
}

}  // namespace

bool EnterWriteGate(const std::string& Name, bool Exclusive, std::int32_t WaitMs) {
  const std::string key = LockKey(Name);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(WaitMs, 0));
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(gatesMutex);
      TGate& gate = gates[key];
      if (gate.Fd < 0) {
        gate.Fd = open(Name.c_str(), O_RDWR | O_CLOEXEC);
        if (gate.Fd < 0) gate.Fd = open(Name.c_str(), O_RDONLY | O_CLOEXEC);
        // Without a descriptor there is nothing to coordinate through.
        if (gate.Fd < 0) {
          gates.erase(key);
          return true;
        }
      }
      // What this process holds already covers the request, or is turned into it.
      const bool covered = Exclusive ? gate.Exclusive > 0 : gate.Exclusive > 0 || gate.Shared > 0;
      const int set = covered ? 1 : SetGateLock(gate.Fd, Exclusive ? F_WRLCK : F_RDLCK);
      if (set != 0) {
        ++(Exclusive ? gate.Exclusive : gate.Shared);
        return true;
      }
      if (gate.Shared == 0 && gate.Exclusive == 0) {
        close(gate.Fd);
        gates.erase(key);
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void LeaveWriteGate(const std::string& Name, bool Exclusive) {
  const std::string key = LockKey(Name);
  std::lock_guard<std::mutex> guard(gatesMutex);
  const auto it = gates.find(key);
  if (it == gates.end()) return;
  TGate& gate = it->second;
  std::int32_t& count = Exclusive ? gate.Exclusive : gate.Shared;
  if (count <= 0) return;
  --count;
  if (gate.Exclusive > 0) return;
  if (gate.Shared > 0) {
    // The write is over; this process's reads go on: a shared hold again.
    if (Exclusive) SetGateLock(gate.Fd, F_RDLCK);
    return;
  }
  close(gate.Fd);
  gates.erase(it);
}

bool TakeWriterLock(const std::string& Name) {
  const std::string key = LockKey(Name);
  std::lock_guard<std::mutex> guard(writerLocksMutex);
  int& count = writerLocks[key];
  // The lock is an advisory one on the container file itself (flock, held by a descriptor
  // of its own): closing the container's other descriptors leaves it in place.
  if (count == 0 && !::HoldProcessLock(key)) {
    writerLocks.erase(key);
    return false;
  }
  ++count;
  return true;
}

void ReleaseWriterLock(const std::string& Name) {
  const std::string key = LockKey(Name);
  std::lock_guard<std::mutex> guard(writerLocksMutex);
  const auto it = writerLocks.find(key);
  if (it == writerLocks.end()) return;
  if (--it->second > 0) return;
  writerLocks.erase(it);
  ::ReleaseProcessLock(key);
}

std::intptr_t OpenFile(const std::string& Name, bool ReadOnly, bool Exclusive, bool Create) {
  DWORD access = ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD share = Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = CreateFileA(Name.c_str(), access, share, nullptr, Create ? CREATE_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

void CloseFile(std::intptr_t Handle) { CloseHandle(H(Handle)); }

void FlushFile(std::intptr_t Handle) { FlushFileBuffers(H(Handle)); }

std::int32_t ReadFile(std::intptr_t Handle, void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  DWORD done = 0;
  ::ReadFile(H(Handle), Buffer, DWORD(Count), &done, nullptr);
  return std::int32_t(done);
}

std::int32_t WriteFile(std::intptr_t Handle, const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  DWORD done = 0;
  ::WriteFile(H(Handle), Buffer, DWORD(Count), &done, nullptr);
  return std::int32_t(done);
}

std::int32_t ReadFileAt(std::intptr_t Handle, std::int64_t Offset, void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  DWORD done = 0;
  core::ReadFileAt(H(Handle), Offset, Buffer, DWORD(Count), &done);
  return std::int32_t(done);
}

std::int32_t WriteFileAt(std::intptr_t Handle, std::int64_t Offset, const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  DWORD done = 0;
  core::WriteFileAt(H(Handle), Offset, Buffer, DWORD(Count), &done);
  return std::int32_t(done);
}

std::int64_t SeekFile(std::intptr_t Handle, std::int64_t Offset, int Origin) {
  LARGE_INTEGER distance, result;
  distance.QuadPart = Offset;
  DWORD method = Origin == 0 ? FILE_BEGIN : Origin == 1 ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(H(Handle), distance, &result, method)) return -1;
  return result.QuadPart;
}

bool SetEndOfFile(std::intptr_t Handle, std::int64_t Size) {
  if (Size < 0 || SeekFile(Handle, Size, 0) != Size) return false;
  return ::SetEndOfFile(H(Handle)) != FALSE;
}

bool FileExists(const std::string& Name) {
  DWORD a = GetFileAttributesA(Name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFile(const std::string& Name) { return DeleteFileA(Name.c_str()) != FALSE; }

// MoveFile never replaces an existing file, so a part chain cannot swallow another file.
bool RenameFile(const std::string& OldName, const std::string& NewName) {
  return MoveFileA(OldName.c_str(), NewName.c_str()) != FALSE;
}

void GetOsVersion(int& Major, int& Minor) {
  OSVERSIONINFOA info;
  if (!GetVersionExA(&info)) return;
  Major = int(info.dwMajorVersion);
  Minor = int(info.dwMinorVersion);
}

bool GetVolumeFileSystem(const std::string& Name, std::string& Root, std::string& FsName) {
  // Without drive letters the file's folder stands for the volume's root.
  Root = FolderOf(Name);
  if (Root.empty()) Root = ".";
  char fs[64] = {};
  if (!GetVolumeInformationA(Root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs)) {
    FsName.clear();
    return false;
  }
  FsName = fs;
  return true;
}

std::int64_t GetFreeBytes(const std::string& Name) {
  std::string folder = FolderOf(Name);
  if (folder.empty()) folder = ".";
  ULARGE_INTEGER freeToCaller;
  if (!GetDiskFreeSpaceExA(folder.c_str(), &freeToCaller, nullptr, nullptr)) return -1;
  return std::int64_t(freeToCaller.QuadPart);
}

bool FaultInMemory(void* Memory, std::size_t Bytes) {
  // Whole system pages inside the block only; its first and last bytes may share a page
  // with other memory.
  constexpr std::uintptr_t Page = 4096;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(Memory) + Page - 1) & ~(Page - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(Memory) + Bytes) & ~(Page - 1);
  if (!Memory || to <= from) return false;
  // The pages' contents stay as they are; a system without the request faults them in
  // one by one as before.
  return madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
}

}  // namespace esfsos
