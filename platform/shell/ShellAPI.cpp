#include "platform/shell/ShellAPI.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/Files.h"

namespace fs = std::filesystem;

namespace {

DWORD ShellErrorOf(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case EEXIST: case ENOTEMPTY: return ERROR_ALREADY_EXISTS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD ShellErrorOf(const std::error_code& ec) {
  return ec.category() == std::generic_category() || ec.category() == std::system_category()
             ? ShellErrorOf(ec.value())
             : ERROR_GEN_FAILURE;
}

// The NUL-separated list, ended by an empty item; each path resolved on disk unless
// `asGiven`.
std::vector<std::string> ShellPathList(LPCWSTR list, bool asGiven = false) {
  std::vector<std::string> out;
  if (!list) return out;
  for (const char16_t* p = list; *p;) {
    std::string item = core::NarrowArg(p);
    while (*p) ++p;
    ++p;
    out.push_back(asGiven ? item : core::ResolveFilePath(item));
  }
  return out;
}

bool ShellExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool ShellIsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ShellLastName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ShellFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "name (2).ext", "name (3).ext", … : the first that does not exist.
std::string ShellFreeName(const std::string& target) {
  const std::string folder = ShellFolderOf(target);
  const std::string name = ShellLastName(target);
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 2;; ++n) {
    std::string candidate = folder + "/" + stem + " (" + std::to_string(n) + ")" + ext;
    if (!ShellExists(candidate)) return candidate;
  }
}

DWORD ShellMakeParents(const std::string& target) {
  std::error_code ec;
  fs::create_directories(ShellFolderOf(target), ec);
  return ec ? ShellErrorOf(ec) : ERROR_SUCCESS;
}

// Copies a file or a whole folder; existing files are replaced only when `replace`.
DWORD ShellCopyTree(const std::string& from, const std::string& to, bool replace) {
  std::error_code ec;
  if (ShellIsFolder(from)) {
    if (!ShellIsFolder(to) && !fs::create_directory(to, ec)) return ec ? ShellErrorOf(ec) : ERROR_ALREADY_EXISTS;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
      if (DWORD e = ShellCopyTree(entry.path().string(), to + "/" + entry.path().filename().string(), replace)) return e;
    }
    return ec ? ShellErrorOf(ec) : ERROR_SUCCESS;
  }
  if (!replace && ShellExists(to)) return ERROR_ALREADY_EXISTS;
  fs::copy_file(from, to, replace ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
  return ec ? ShellErrorOf(ec) : ERROR_SUCCESS;
}

DWORD ShellRemoveTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return ec ? ShellErrorOf(ec) : ERROR_SUCCESS;
}

DWORD ShellMoveTree(const std::string& from, const std::string& to, bool replace) {
  if (!ShellExists(to)) {
    if (rename(from.c_str(), to.c_str()) == 0) return ERROR_SUCCESS;
    if (errno != EXDEV) return ShellErrorOf(errno);
  } else if (ShellIsFolder(from) && ShellIsFolder(to)) {
    // Merged item by item, so that what the target folder holds already stays.
    std::error_code ec;
    std::vector<fs::path> items;
    for (const auto& entry : fs::directory_iterator(from, ec)) items.push_back(entry.path());
    if (ec) return ShellErrorOf(ec);
    for (const fs::path& item : items)
      if (DWORD e = ShellMoveTree(item.string(), to + "/" + item.filename().string(), replace)) return e;
    return rmdir(from.c_str()) == 0 ? ERROR_SUCCESS : ShellErrorOf(errno);
  } else if (!replace || ShellIsFolder(to) || ShellIsFolder(from)) {
    return ERROR_ALREADY_EXISTS;
  } else if (rename(from.c_str(), to.c_str()) == 0) {
    return ERROR_SUCCESS;
  } else if (errno != EXDEV) {
    return ShellErrorOf(errno);
  }
  // Another volume: copied whole before the original goes.
  if (DWORD e = ShellCopyTree(from, to, replace)) return e;
  return ShellRemoveTree(from);
}

std::string ShellPercentEncoded(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

DWORD ShellTrashItem(const std::string& path) {
  const std::string trash = ShellTrashFolder();
  std::error_code ec;
  fs::create_directories(trash + "files", ec);
  fs::create_directories(trash + "info", ec);
  if (ec) return ShellErrorOf(ec);
  char absolute[4096];
  const std::string full = realpath(ShellFolderOf(path).c_str(), absolute) ? std::string(absolute) + "/" + ShellLastName(path) : path;
  const std::string name = ShellLastName(path);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string record = "[Trash Info]\nPath=" + ShellPercentEncoded(full) + "\nDeletionDate=" + date + "\n";
  for (int n = 1;; ++n) {
    const std::string entry = n == 1 ? name : name + "." + std::to_string(n);
    const std::string info = trash + "info/" + entry + ".trashinfo";
    // The record is claimed first (O_EXCL), so two deletes never pick the same name.
    int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return ShellErrorOf(errno);
    }
    const bool written = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    close(fd);
    const std::string target = trash + "files/" + entry;
    if (written && !ShellExists(target) && rename(path.c_str(), target.c_str()) == 0) return ERROR_SUCCESS;
    const int e = written ? (ShellExists(target) ? EEXIST : errno) : EIO;
    unlink(info.c_str());
    if (e == EEXIST) continue;
    return ShellErrorOf(e);
  }
}

}  // namespace

std::string ShellTrashFolder() {
  std::string base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  return base + "/Trash/";
}

int SHFileOperationW(SHFILEOPSTRUCTW* op) {
  if (!op) return static_cast<int>(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  const std::vector<std::string> sources = ShellPathList(op->pFrom);
  const std::vector<std::string> targets = ShellPathList(op->pTo);
  const bool multi = op->fFlags & FOF_MULTIDESTFILES;
  const bool renameOnCollision = op->fFlags & FOF_RENAMEONCOLLISION;
  const bool yesToAll = op->fFlags & FOF_NOCONFIRMATION;
  if (sources.empty()) return static_cast<int>(ERROR_INVALID_PARAMETER);
  if (op->wFunc != FO_DELETE && (targets.empty() || (multi && targets.size() < sources.size())))
    return static_cast<int>(ERROR_INVALID_PARAMETER);

  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& from = sources[i];
    if (!ShellExists(from)) return static_cast<int>(ERROR_FILE_NOT_FOUND);
    DWORD e = ERROR_SUCCESS;
    if (op->wFunc == FO_DELETE) {
      e = (op->fFlags & FOF_ALLOWUNDO) ? ShellTrashItem(from) : ShellRemoveTree(from);
    } else if (op->wFunc == FO_RENAME) {
      // The new name as given: resolving it would find the item itself when only
      // the letter case changes.
      const std::vector<std::string> names = ShellPathList(op->pTo, true);
      std::string to = multi ? names[i] : names[0];
      if (to.find_first_of("/\\") == std::string::npos) to = ShellFolderOf(from) + "/" + to;
      // The platform's move renames without ever replacing, and knows a change of
      // letter case for what it is.
      if (!MoveFileExA(from.c_str(), to.c_str(), 0)) e = GetLastError();
    } else if (op->wFunc == FO_COPY || op->wFunc == FO_MOVE) {
      std::string to = multi ? targets[i] : targets[0];
      if (!multi && (sources.size() > 1 || ShellIsFolder(to))) to += "/" + ShellLastName(from);
      if ((e = ShellMakeParents(to)) != ERROR_SUCCESS) return static_cast<int>(e);
      bool replace = false;
      if (ShellExists(to)) {
        if (renameOnCollision) {
          to = ShellFreeName(to);
        } else if (yesToAll) {
          replace = true;
        } else {
          op->fAnyOperationsAborted = TRUE;
          continue;
        }
      }
      e = op->wFunc == FO_COPY ? ShellCopyTree(from, to, replace) : ShellMoveTree(from, to, replace);
    } else {
      return static_cast<int>(ERROR_INVALID_PARAMETER);
    }
    if (e != ERROR_SUCCESS) return static_cast<int>(e);
  }
  return 0;
}
