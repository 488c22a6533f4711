// Path resolution, the current directory, temporary names and volume queries.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Files.h"

namespace {

// Turns names as Windows callers write them into paths that exist here, and builds the
// current-directory, full-path, temporary-name, disk-space and volume calls on that.
// ResolveFilePath is the common first step: it unifies separators, then Resolve corrects letter
// case component by component, comparing names in the form FoldFileName gives them. PathError
// turns a failed call's errno into a Windows error, and CopyOut hands text back under the Windows
// size convention. Relative names depend on the process-wide current directory, which
// SetCurrentDirectoryA changes.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// '\' becomes '/', and runs of separators become one.
std::string Normalize(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    // Leading separators collapse too, so "\\srv\a" becomes "/srv/a".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

// Works from the right and recurses only while the folder itself is not found. With
// /data/sub/X.txt on disk, "/Data/Sub/x.TXT" first resolves "/Data/Sub", which first resolves
// "/Data"; each level then looks its own name up in the corrected folder.
std::string Resolve(const std::string& path) {
  // An exact match wins over other spellings. Exists does not follow links, so a dangling link
  // also counts as found.
  if (path.empty() || Exists(path)) return path;
  const auto slash = path.rfind('/');
  std::string parent, name;
  if (slash != std::string::npos) {
    name = path.substr(slash + 1);
    parent = slash == 0 ? std::string(1, '/') : path.substr(0, slash);
  } else {
    name = path;
  }
  // The folder usually exists as given; only when it does not is it resolved first.
  bool folderFound = false;
  std::string found = core::FolderEntryIgnoringCase(parent, name, &folderFound);
  // For "." and ".." the lookup reports no folder, so their parent is resolved here as well. A
  // slash at position 0, or none, ends the recursion.
  if (!folderFound && slash != std::string::npos && slash != 0) {
    parent = Resolve(parent);
    found = core::FolderEntryIgnoringCase(parent, name);
  }
  // A name without a match stays as written, so the result can still be used to create a new file.
  const std::string& last = found.empty() ? name : found;
  if (parent.empty()) return last;
  return parent == "/" ? "/" + last : parent + "/" + last;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    // Only a short buffer is worth another try; any other failure, such as a deleted current
    // directory, yields the root.
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Works on the text alone: the path need not exist, links are not followed and letter case is not
// corrected. In /home/u, "..\a\.\b\" becomes "/home/u/../a/./b/" and then "/home/a/b/".
std::string FullPath(std::string_view name) {
  std::string path = Normalize(name);
  if (path.empty() || path[0] != '/') path = CurrentDirectory() + "/" + path;
  const bool trailing = path.size() > 1 && path.back() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root has nothing to remove and stays at the root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) return "/";
  if (trailing) out += '/';
  return out;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps the back() below valid.
  std::string folder = dir && *dir ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

const char* FileSystemName(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44: return "FAT32";
    case 0x5346544e: return "NTFS";
    case 0x9660: return "CDFS";
    case 0x15013346: return "UDF";
    case 0x2011BAB0: return "exFAT";
    // ext2 and ext3 carry the same number, so they are reported as ext4 too.
    case 0xEF53: return "ext4";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x01021994: return "tmpfs";
    case 0x858458f6: return "ramfs";
    case 0x794c7630: return "overlay";
    case 0x6969: return "nfs";
    case 0xF2F52010: return "f2fs";
    case 0x2fc12fc1: return "zfs";
    case 0x73717368: return "squashfs";
    case 0x65735546: return "fuseblk";
    case 0xFF534D42: return "cifs";
    case 0xFE534D42: return "smb2";
    case 0x01021997: return "9p";
    case 0x3153464a: return "jfs";
    case 0x52654973: return "reiserfs";
  }
  return "unknown";
}

// The DWORD outputs are optional, but fsName must not be null. A null or empty root means the
// current directory.
bool VolumeInfo(const char* root, DWORD* serial, DWORD* maxComponent, DWORD* flags, std::string* fsName) {
  std::string path = core::ResolveFilePath(root && *root ? root : ".");
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) {
    SetLastError(core::PathError(errno, path));
    return false;
  }
  struct statvfs vfs;
  // If statvfs fails, the volume is reported as writable rather than failing the whole call.
  const bool readOnly = statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
  if (serial) {
    unsigned int parts[2];
    static_assert(sizeof(parts) == sizeof(fs.f_fsid));
    // The fields inside f_fsid have no portable name, so its bytes are copied out; the two halves
    // are then folded into one 32-bit serial.
    std::memcpy(parts, &fs.f_fsid, sizeof parts);
    *serial = parts[0] ^ parts[1];
  }
  if (maxComponent) *maxComponent = static_cast<DWORD>(fs.f_namelen);
  if (flags) {
    *flags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    if (readOnly) *flags |= FILE_READ_ONLY_VOLUME;
  }
  *fsName = FileSystemName(fs);
  return true;
}

// The volume of a folder ("." for none); false with the error set.
bool VolumeStats(const char* folder, struct statvfs* vfs) {
  std::string path = core::ResolveFilePath(folder && *folder ? folder : ".");
  if (statvfs(path.c_str(), vfs) != 0) {
    SetLastError(core::PathError(errno, path));
    return false;
  }
  return true;
}

bool DiskFree(const char* folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree) {
  struct statvfs vfs;
  if (!VolumeStats(folder, &vfs)) return false;
  // Block counts are in units of f_frsize; f_bsize stands in when a file system leaves that at
  // zero.
  const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out the blocks reserved for the superuser, while f_bfree below includes them,
  // so the caller's figure can be the smaller one.
  if (freeToCaller) freeToCaller->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
  if (total) total->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
  if (totalFree) totalFree->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
  return true;
}

// Returns the number used in the name, or 0 with the error set. A nonzero unique only builds the
// name, without creating or checking the file; zero searches for a free name and leaves an empty
// file there to hold it.
UINT TempFileName(const std::string& folderArg, const std::string& prefix, UINT unique, std::string* out) {
  std::string folder = core::ResolveFilePath(folderArg.empty() ? "." : folderArg);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  if (folder.back() != '/') folder += '/';
  // Up to three characters of the prefix, counted in characters, not bytes.
  std::u16string widePrefix = AnsiToWide(prefix);
  std::string shortPrefix = WideToAnsi(widePrefix.substr(0, 3));
  auto nameFor = [&](UINT n) {
    char hex[8];
    // The number is not padded: prefix "abcdef" and 26 in /tmp give "/tmp/abc1A.tmp".
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return folder + shortPrefix + hex + ".tmp";
  };
  if (unique != 0) {
    *out = nameFor(unique);
    return unique & 0xFFFF;
  }
  std::random_device seed;
  // Between 1 and 0xFFFF, since 0 is the failure result.
  UINT start = (seed() % 0xFFFF) + 1;
  for (UINT i = 0; i < 0xFFFF; ++i) {
    // Runs through each number once, wrapping past 0 to 1: from start 0xFFFF, i = 0 gives 0xFFFF
    // and i = 1 gives 1.
    UINT n = (start + i - 1) % 0xFFFF + 1;
    std::string name = nameFor(n);
    // O_EXCL makes the check and the creation one step, so two processes cannot both get the same
    // name.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      *out = name;
      return n;
    }
    // Only a taken name is worth another number; a denied or full folder would fail for all of
    // them.
    if (errno != EEXIST) {
      SetLastError(ErrorFromErrno(errno));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

}  // namespace

namespace core {

// Makes a key for comparing names, not a name to open. Surrogate pairs are joined before folding
// and split again after: D801 DC00 is U+10400, folds to U+10428 and is written as D801 DC28.
std::u16string FoldFileName(std::string_view utf8) {
  std::u16string wide = AnsiToWide(utf8);
  std::u16string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    UChar32 c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    // Simple folding maps one code point to one, so "É" equals "é" but "ß" does not equal "ss".
    c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string NormalizeFilePath(std::string_view path) { return Normalize(path); }

std::string ResolveFilePath(std::string_view path) {
  // Callers report the error of the call before; the lookups leave it alone.
  const int error = errno;
  std::string p = Normalize(path);
  const bool trailing = p.size() > 1 && p.back() == '/';
  // With the slash left on, Resolve would look for an empty name in the folder. It is put back
  // below because it makes the system insist on a folder.
  if (trailing) p.pop_back();
  std::string r = Resolve(p);
  if (trailing) r += '/';
  errno = error;
  return r;
}

// Windows tells a missing file from a missing folder, while ENOENT covers both, so the parent is
// checked. For "/a/b.txt" the answer is ERROR_FILE_NOT_FOUND if /a is a folder and
// ERROR_PATH_NOT_FOUND if not.
DWORD PathError(int error, const std::string& resolved) {
  if (error != ENOENT) return ErrorFromErrno(error);
  std::string path = resolved;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Returns the length without the terminator when the text was copied, and otherwise the size
// needed with it, leaving the buffer untouched. "/tmp/" with size 6 returns 5; with size 5 it
// returns 6. Given a buffer, a result below size therefore means success.
DWORD CopyOut(std::string_view text, DWORD size, char* buffer) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

DWORD CopyOut(std::u16string_view text, DWORD size, char16_t* buffer) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return static_cast<DWORD>(text.size());
}

// Null and empty both come out empty; a caller that must tell them apart has to test the original
// pointer.
std::string NarrowArg(LPCWSTR text) { return text ? WideToAnsi(text) : std::string(); }

}  // namespace core

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) { return core::CopyOut(CurrentDirectory(), size, buffer); }

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string resolved = core::ResolveFilePath(path);
  if (chdir(resolved.c_str()) != 0) {
    // A path that names a file gets its own error; PathError needs the resolved path to inspect
    // the right parent.
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : core::PathError(errno, resolved));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string full = FullPath(name);
  DWORD r = core::CopyOut(full, size, buffer);
  // The pointer leads into the caller's buffer, so it is set only when the text fits. FullPath
  // always yields a slash, and a path that ends in one has no file part.
  if (filePart && r < size) {
    auto slash = full.rfind('/');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  return r;
}

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // Widened before copying, so that the sizes and the file-part offset count UTF-16 units instead
  // of bytes.
  std::u16string full = AnsiToWide(FullPath(core::NarrowArg(name)));
  DWORD r = core::CopyOut(full, size, buffer);
  if (filePart && r < size) {
    auto slash = full.rfind(u'/');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  return r;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) { return core::CopyOut(TempFolder(), size, buffer); }

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer) {
  if (!folder || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name;
  UINT n = TempFileName(folder, prefix ? prefix : "", unique, &name);
  if (n == 0) return 0;
  // The call has no size argument; the buffer is taken to hold MAX_PATH characters. A file that
  // the search created is removed again, but with a caller's own number nothing was created.
  if (name.size() >= MAX_PATH) {
    if (unique == 0) unlink(name.c_str());
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  core::CopyOut(name, MAX_PATH, buffer);
  return n;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                       DWORD* totalClusters) {
  struct statvfs vfs;
  if (!VolumeStats(root, &vfs)) return FALSE;
  const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // A block of 4096 bytes is reported as 8 sectors of 512. One that 512 does not divide becomes a
  // single sector, so the product still equals the block size.
  const bool sectors = unit % 512 == 0;
  // Counts too large for a DWORD stop at its maximum instead of wrapping to a small number.
  auto capped = [](ULONGLONG n) { return static_cast<DWORD>(std::min<ULONGLONG>(n, 0xFFFFFFFFu)); };
  if (sectorsPerCluster) *sectorsPerCluster = sectors ? capped(unit / 512) : 1;
  if (bytesPerSector) *bytesPerSector = sectors ? 512 : capped(unit);
  if (freeClusters) *freeClusters = capped(vfs.f_bavail);
  if (totalClusters) *totalClusters = capped(vfs.f_blocks);
  return TRUE;
}

BOOL GetDiskFreeSpaceW(LPCWSTR root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                       DWORD* totalClusters) {
  std::string narrow = core::NarrowArg(root);
  return GetDiskFreeSpaceA(root ? narrow.c_str() : nullptr, sectorsPerCluster, bytesPerSector, freeClusters,
                           totalClusters);
}

BOOL GetDiskFreeSpaceExA(LPCSTR folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree) {
  return DiskFree(folder, freeToCaller, total, totalFree) ? TRUE : FALSE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* totalFree) {
  std::string narrow = core::NarrowArg(folder);
  return DiskFree(folder ? narrow.c_str() : nullptr, freeToCaller, total, totalFree) ? TRUE : FALSE;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maxComponentLength, DWORD* flags, LPSTR fileSystemName, DWORD fileSystemNameSize) {
  std::string fs;
  if (!VolumeInfo(root, serialNumber, maxComponentLength, flags, &fs)) return FALSE;
  // The volume label is always empty, which still needs room for its terminator: CopyOut returns 0
  // if that fits and 1 for size 0. The numeric outputs are already written when a short buffer
  // fails the call.
  if ((volumeName && core::CopyOut("", volumeNameSize, volumeName) != 0) ||
      (fileSystemName && core::CopyOut(fs, fileSystemNameSize, fileSystemName) != fs.size())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (!longPath || !*longPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  core::FileInfo info;
  std::string found;
  if (!core::StatFile(longPath, &info, &found)) {
    // ResolveFilePath restores errno, so the order in which the two arguments are evaluated does
    // not matter.
    SetLastError(core::PathError(errno, core::ResolveFilePath(longPath)));
    return 0;
  }
  // The name as the caller wrote it (separators and all): only its existence is checked.
  return core::CopyOut(std::string_view(longPath), size, shortPath);
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size) {
  if (!longPath || !*longPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string narrow = core::NarrowArg(longPath);
  // Serves only as the existence check: with no buffer it returns the needed size, which is
  // nonzero, or 0 with the error already set.
  if (GetShortPathNameA(narrow.c_str(), nullptr, 0) == 0) return 0;
  return core::CopyOut(std::u16string_view(longPath), size, shortPath);
}

DWORD SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name = fileName;
  const size_t slash = name.rfind('/');
  // Only a dot after the last slash counts as an extension: "lib.d/tool" still gets one added,
  // "tool.sh" does not.
  if (extension && *extension && name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
    name += extension;
  std::vector<std::string> folders;
  if (name.find('/') != std::string::npos) {
    // A name with a slash is not searched for in the list; the single empty prefix leaves it as
    // given.
    folders.emplace_back();
  } else {
    const char* list = path ? path : std::getenv("PATH");
    std::string all = list ? list : "";
    size_t start = 0;
    for (;;) {
      const size_t colon = all.find(':', start);
      // An empty entry is the current folder, as the shells take it.
      const std::string folder = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      folders.push_back(folder.empty() ? "./" : (folder.back() == '/' ? folder : folder + "/"));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    // Splitting an empty list yields one empty entry, which would wrongly stand for the current
    // folder.
    if (all.empty()) folders.clear();
  }
  for (const std::string& folder : folders) {
    const std::string candidate = folder + name;
    struct stat st;
    // Candidates are tested with their exact letter case, and folders of the same name are passed
    // over.
    if (stat(candidate.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    // The first hit ends the search even if the buffer is too small; the needed size is returned
    // then.
    const DWORD r = core::CopyOut(candidate, size, buffer);
    // For "/usr/bin/ls" the offset is 11 - 2 = 9, where "ls" begins.
    if (filePart && r < size) *filePart = buffer + (candidate.size() - name.substr(name.rfind('/') + 1).size());
    return r;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}
