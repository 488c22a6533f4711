// Drive kinds of mount roots.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/core/Files.h"

namespace {

// Classifies a mount root by looking its path up in the mount table and turning the file-system
// type, and for some the path, into a Windows DRIVE_ constant. GetDriveTypeW narrows its argument
// for GetDriveTypeA, and both end in DrivesKind, which wants a mount at exactly the given path.
// Nothing is cached, so a mount made between two calls is seen by the second.
std::string DrivesUnescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The table writes a space in a name as \040: (0 << 6) | (4 << 3) | 0 = 32. A first digit of
    // at most 3 keeps the value within one byte.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The mount table: the process's own, or the file $TAGVANE_MOUNTS names (tests describe
// network mounts they cannot make).
std::ifstream DrivesMountTable() {
  const char* table = std::getenv("TAGVANE_MOUNTS");
  return std::ifstream(table && *table ? table : "/proc/self/mounts");
}

// The file-system type of the last mount at `path`; empty when none is.
std::string DrivesMountType(const std::string& path) {
  std::ifstream in = DrivesMountTable();
  std::string device, point, type, rest, found;
  while (in >> device >> point >> type) {
    std::getline(in, rest);
    // No early exit: a later mount at the same point covers the earlier one, so the last match
    // counts.
    if (DrivesUnescape(point) == path) found = type;
  }
  return found;
}

UINT DrivesKind(std::string root) {
  while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  for (char& c : root)
    if (c == '\\') c = '/';
  const std::string type = DrivesMountType(root);
  if (type.empty()) return root == "/" ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
  for (const char* remote : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs"})
    if (type == remote) return DRIVE_REMOTE;
  if (type == "iso9660" || type == "udf") return DRIVE_CDROM;
  if (type == "tmpfs" || type == "ramfs") return DRIVE_RAMDISK;
  if (root.rfind("/media/", 0) == 0 || root.rfind("/run/media/", 0) == 0) return DRIVE_REMOVABLE;
  return DRIVE_FIXED;
}

}  // namespace

DWORD GetLogicalDrives() { return 0; }

UINT GetDriveTypeA(LPCSTR root) {
  if (!root) {
    // The volume of the current directory: its longest mount-point prefix.
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return DRIVE_UNKNOWN;
    std::string path = cwd, best = "/";
    std::ifstream in = DrivesMountTable();
    std::string device, point, type, rest;
    while (in >> device >> point >> type) {
      std::getline(in, rest);
      const std::string p = DrivesUnescape(point);
      // The added "/" keeps /mnt/a from claiming /mnt/ab.
      if (p.size() > best.size() && (path == p || path.rfind(p + "/", 0) == 0)) best = p;
    }
    return DrivesKind(best);
  }
  return DrivesKind(core::ResolveFilePath(root));
}

UINT GetDriveTypeW(LPCWSTR root) {
  if (!root) return GetDriveTypeA(nullptr);
  return GetDriveTypeA(core::NarrowArg(root).c_str());
}
