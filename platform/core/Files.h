// Files and folders. 8-bit names are UTF-8 (the platform page); `…W` forms take UTF-16.
// Paths accept both '\' and '/' as separators, and a path component that does not
// exist exactly is looked up in its folder ignoring case, as the program's code
// assumes a case-insensitive file system (the folder's names are kept between lookups:
// FolderEntryIgnoringCase). Failures return FALSE / INVALID_HANDLE_VALUE
// and leave the reason in GetLastError().
// Any thread may call. Share modes are enforced between the handles of this process (one
// lock guards that table); a file handle's position is shared by every thread using it,
// so threads that share a handle read and write at explicit offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/FileTimes.h"
#include "platform/core/Handles.h"
#include "platform/core/WinTypes.h"

// Access rights.
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;
inline constexpr DWORD DELETE = 0x00010000;

// Sharing: what other opens of the same file in this process may do meanwhile.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x0001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x0002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x0004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x0020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x0080;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x0100;
inline constexpr DWORD FILE_ATTRIBUTE_COMPRESSED = 0x0800;  // never set here
inline constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x1000;  // never set here
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Flags of CreateFile.
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// Seek origins.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// MoveFileEx.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

struct SECURITY_ATTRIBUTES;

// --- Opening, reading, writing ---

// The share modes are enforced among the opens of this process, as Windows does among
// all processes: an open that asks for an access another open does not share, or that
// does not share an access another open holds, fails with ERROR_SHARING_VIOLATION.
// Deleting or renaming a file that is open without FILE_SHARE_DELETE fails the same way.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);

struct OVERLAPPED;

// A read at the end of the file succeeds with 0 bytes read.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
// Writes everything or fails (ERROR_DISK_FULL, …) with *written telling how much went out.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped);

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// A null time is left as it is; the creation time cannot be changed here and is ignored.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

// --- Names ---

BOOL DeleteFileA(LPCSTR name);
BOOL DeleteFileW(LPCWSTR name);
BOOL MoveFileA(LPCSTR from, LPCSTR to);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES* security);
BOOL CreateDirectoryW(LPCWSTR name, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryA(LPCSTR name);

// Read-only = no write permission; archive for every regular file; hidden for names
// starting with '.'; directory. Setting READONLY removes the write permissions,
// clearing it gives the owner write permission back; other bits are accepted and kept
// only where the file system can express them.
DWORD GetFileAttributesA(LPCSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes);

// --- Searching ---

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwReserved0 = 0;
  DWORD dwReserved1 = 0;
  char cFileName[MAX_PATH] = {};
  char cAlternateFileName[14] = {};
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD dwReserved0 = 0;
  DWORD dwReserved1 = 0;
  char16_t cFileName[MAX_PATH] = {};
  char16_t cAlternateFileName[14] = {};
};

// The pattern's last component may hold '*' (any run) and '?' (one character); names
// match ignoring case, "*.*" matches every name. Entries come sorted by name, "." and
// ".." included as Windows lists them. No match: ERROR_FILE_NOT_FOUND; end of the
// list: FindNextFile gives FALSE with ERROR_NO_MORE_FILES.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

// --- Folders and volumes ---

// There are no drive letters: GetLogicalDrives answers 0 (no drive).
DWORD GetLogicalDrives();
// The kind of a mount root ("/" and every mount point, a trailing "/" allowed):
// DRIVE_FIXED, DRIVE_REMOVABLE (below /media or /run/media), DRIVE_REMOTE (network file
// systems), DRIVE_CDROM, DRIVE_RAMDISK (tmpfs, ramfs); DRIVE_NO_ROOT_DIR for a path that
// is not a mount root. Null asks about the current directory's volume.
inline constexpr UINT DRIVE_UNKNOWN = 0, DRIVE_NO_ROOT_DIR = 1, DRIVE_REMOVABLE = 2, DRIVE_FIXED = 3, DRIVE_REMOTE = 4,
                      DRIVE_CDROM = 5, DRIVE_RAMDISK = 6;
UINT GetDriveTypeA(LPCSTR root);
UINT GetDriveTypeW(LPCWSTR root);

// The current directory, without a trailing separator (unless it is the root).
// Returns the length, or the size needed (with the NUL) when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// The absolute form of a path, '/' separated, "." and ".." taken out; the disk is not
// consulted. *filePart (when given) points at the last component in the buffer.
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);
DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart);

// There are no 8.3 names: the short form of a path that exists is the path itself. 0 with
// ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND) when nothing has that name. Returns the
// length, or the size needed (with the NUL) when the buffer is too small.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size);

// The first file named `fileName` (with `extension` added when the name has none) in the
// folders of `path` (":"-separated; null: $PATH), as "folder/name". A name with a "/" is
// looked at only as given. Folders do not count. 0 with ERROR_FILE_NOT_FOUND when none
// has it; the length, or the size needed with the NUL when the buffer is too small.
// *filePart (when given) points at the name in the buffer.
DWORD SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD size, LPSTR buffer, LPSTR* filePart);

// $TMPDIR or /tmp, with a trailing separator.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
// folder + up to three characters of prefix + hexadecimal number + ".tmp". With
// unique 0 a free number is found and the empty file is created; otherwise the name
// is only formed. The buffer holds MAX_PATH characters. Returns the number used.
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer);

// Any folder on the volume will do as the root. The cluster is the volume's fundamental
// block (statvfs f_frsize): 512-byte sectors when it is a multiple of 512, else one
// sector of the block's size; cluster counts are capped at 0xFFFFFFFF.
BOOL GetDiskFreeSpaceA(LPCSTR root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                       DWORD* totalClusters);
BOOL GetDiskFreeSpaceW(LPCWSTR root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                       DWORD* totalClusters);
BOOL GetDiskFreeSpaceExA(LPCSTR folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree);
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree);

inline constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x00000001;
inline constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x00000002;
inline constexpr DWORD FILE_UNICODE_ON_DISK = 0x00000004;
inline constexpr DWORD FILE_READ_ONLY_VOLUME = 0x00080000;

// The file system is named as Windows names it where there is such a name ("FAT32"
// for vfat, "FAT" for msdos, "NTFS", "CDFS", "UDF", "exFAT"), else by its own name
// ("ext4", "btrfs", "xfs", "tmpfs", …).
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maxComponentLength, DWORD* flags, LPSTR fileSystemName, DWORD fileSystemNameSize);

// --- Unsuffixed names: the 8-bit or the UTF-16 form by the argument type ---

inline HANDLE CreateFile(LPCSTR n, DWORD a, DWORD s, SECURITY_ATTRIBUTES* sa, DWORD d, DWORD f, HANDLE t) {
  return CreateFileA(n, a, s, sa, d, f, t);
}
inline HANDLE CreateFile(LPCWSTR n, DWORD a, DWORD s, SECURITY_ATTRIBUTES* sa, DWORD d, DWORD f, HANDLE t) {
  return CreateFileW(n, a, s, sa, d, f, t);
}
inline BOOL DeleteFile(LPCSTR n) { return DeleteFileA(n); }
inline BOOL DeleteFile(LPCWSTR n) { return DeleteFileW(n); }
inline BOOL MoveFile(LPCSTR a, LPCSTR b) { return MoveFileA(a, b); }
inline BOOL MoveFile(LPCWSTR a, LPCWSTR b) { return MoveFileW(a, b); }
inline DWORD GetFileAttributes(LPCSTR n) { return GetFileAttributesA(n); }
inline DWORD GetFileAttributes(LPCWSTR n) { return GetFileAttributesW(n); }
inline HANDLE FindFirstFile(LPCSTR p, WIN32_FIND_DATAA* d) { return FindFirstFileA(p, d); }
inline HANDLE FindFirstFile(LPCWSTR p, WIN32_FIND_DATAW* d) { return FindFirstFileW(p, d); }

namespace core {

// The path as it exists on disk: separators made '/', and every component that does
// not exist exactly replaced by the folder's entry that matches it ignoring case.
// Components past the first one that matches nothing are kept as given. errno is left
// as it was, so a caller can still report the failure that led it here.
std::string ResolveFilePath(std::string_view path);

// The path with '/' for every separator and runs of separators made one; the disk is
// not consulted.
std::string NormalizeFilePath(std::string_view path);

// A name folded for case-insensitive comparison (Unicode simple case folding).
std::u16string FoldFileName(std::string_view utf8);

// The entry of `folder` ("" for the current directory) whose name equals `name` ignoring
// case, the least by bytes where several do; empty when none matches or the folder cannot
// be read. A folder's names are read once and then kept current by change notification
// (our own changes and other programs' alike), so a batch over a large folder does not
// read it again per file; without change notification, and on network and user-space
// file systems (whose changes made elsewhere go unheard), it is read at every call.
// `folderFound` (when given) tells whether the folder was there to look in.
std::string FolderEntryIgnoringCase(const std::string& folder, std::string_view name, bool* folderFound = nullptr);
// How many times FolderEntryIgnoringCase has read a folder's names (tests and benchmarks).
std::uint64_t FolderNameReads();

// The Windows code for a failed call on a resolved path: ENOENT becomes
// ERROR_FILE_NOT_FOUND when the folder exists and ERROR_PATH_NOT_FOUND when not.
DWORD PathError(int error, const std::string& resolved);

// Text into a caller's buffer the Windows way: the length without the NUL when it fits,
// else the size needed with the NUL (and nothing written).
DWORD CopyOut(std::string_view text, DWORD size, char* buffer);
DWORD CopyOut(std::u16string_view text, DWORD size, char16_t* buffer);

// A UTF-16 argument as UTF-8; null stays empty.
std::string NarrowArg(LPCWSTR text);

// What the file layer needs to know of a file; symbolic links are followed.
struct FileInfo {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // st_mode
  std::uint64_t size = 0;
  FILETIME creation;  // the birth time where the file system keeps one, else the last write
  FILETIME lastAccess;
  FILETIME lastWrite;
};
bool StatPath(const std::string& resolved, FileInfo* info);  // sets errno on failure
bool StatFd(int fd, FileInfo* info);
// StatPath of a name as the file layer takes it: as given (separators made '/') first,
// and only when nothing has that name, of its case-insensitive resolution, so a name
// that exists costs one status call. `path` (when given) receives the path stated last,
// which is ResolveFilePath's answer whenever the name as given was not found. False
// with errno set when neither exists.
bool StatFile(std::string_view name, FileInfo* info, std::string* path = nullptr);

// One entry of ListFolder: its name and whether it is a folder (links followed).
struct FolderEntry {
  std::string name;
  bool folder = false;
};
// The entries of a folder ("." and ".." left out) in FindFirstFile's order, with no more
// than the kind of each: a status call only for links and entries the folder listing
// does not type, and an entry whose link leads nowhere is left out, as FindFirstFile
// leaves it out. The folder is resolved as the file layer resolves it. False (with the
// error set) when it cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// Attributes from what stat tells and the name (for the hidden flag).
DWORD AttributesOf(const std::string& resolved, const FileInfo& info);

// Opens an existing regular file for reading, as CreateFile with GENERIC_READ and
// OPEN_EXISTING would, with the share modes enforced the same way; `info` (when given)
// receives what the open learnt of the file, its size included. A folder, a pipe or a
// device is refused with ERROR_ACCESS_DENIED and never waited on. The name is looked
// up ignoring case only when it does not exist as given.
HANDLE OpenFileForReading(const std::string& name, DWORD share, FileInfo* info = nullptr);

// Reads up to `toRead` bytes at `offset` without moving the file pointer; `*read` is
// short only at the end of the file. FALSE with the error set on failure.
BOOL ReadFileAt(HANDLE file, std::int64_t offset, void* buffer, DWORD toRead, DWORD* read);
// Writes `toWrite` bytes at `offset` without moving the file pointer. FALSE with the error
// set on failure (`*written` then says how many went out).
BOOL WriteFileAt(HANDLE file, std::int64_t offset, const void* buffer, DWORD toWrite, DWORD* written);

}  // namespace core
