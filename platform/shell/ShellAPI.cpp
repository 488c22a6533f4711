// SHFileOperation over the file layer: copy, move, rename and delete of several items, with the
// freedesktop trash for deletes that allow undo.
#include "platform/shell/ShellAPI.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdio.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellFolders.h"

namespace fs = std::filesystem;

namespace {

// SHFileOperationW turns its NUL-separated lists into path vectors, checks them, asks what must be
// asked and then handles the sources one after another, stopping at the first error. The helpers
// report system error codes, with errno and std::error_code translated by the two ShellErrorOf
// functions. Renames, moves and trash deletes all rest on shell::RenameWithoutReplacing, and its
// ERROR_NOT_SAME_DEVICE is what makes a move fall back to copy and delete. Nothing is rolled back
// across items. SHFileOperationA only widens its lists and passes the work on.
DWORD ShellErrorOf(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case EEXIST:
    case ENOTEMPTY: return ERROR_ALREADY_EXISTS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    // ShellMoveTree depends on this exact code to recognise a move between volumes.
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

// Only these two categories carry errno numbers here; a value from another category would be
// misread by the switch.
DWORD ShellErrorOf(const std::error_code& ec) {
  return ec.category() == std::generic_category() || ec.category() == std::system_category() ? ShellErrorOf(ec.value())
                                                                                             : ERROR_GEN_FAILURE;
}

// The NUL-separated list, ended by an empty item; each path resolved on disk unless
// `asGiven`.
std::vector<std::string> ShellPathList(LPCWSTR list, bool asGiven = false) {
  std::vector<std::string> out;
  if (!list) return out;
  // "a", NUL, "b", NUL, NUL gives two items. The second NUL is the only thing that ends the loop,
  // so the caller must supply it; a null list counts as empty.
  for (const char16_t* p = list; *p;) {
    std::string item = core::NarrowArg(p);
    while (*p) ++p;
    ++p;
    out.push_back(asGiven ? item : core::ResolveFilePath(item));
  }
  return out;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone. A path that
// cannot be examined counts as absent.
bool ShellExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Follows symbolic links, unlike ShellExists: a link to a folder is a folder here.
bool ShellIsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes are dropped first, so "/a/b/" gives "b"; "/" alone gives an empty name.
std::string ShellLastName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives "." for the working folder.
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
  // Only the last dot splits off the extension, so "a.tar.gz" becomes "a.tar (2).gz". A leading
  // dot is part of the name: ".profile" becomes ".profile (2)".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int n = 2;; ++n) {
    std::string candidate = folder + "/" + stem + " (" + std::to_string(n) + ")" + ext;
    if (!ShellExists(candidate)) return candidate;
  }
}

DWORD ShellMakeParents(const std::string& target) {
  std::error_code ec;
  // Folders that already exist are no error, so this can be called for every target.
  fs::create_directories(ShellFolderOf(target), ec);
  return ec ? ShellErrorOf(ec) : ERROR_SUCCESS;
}

// Copies a file or a whole folder; existing files are replaced only when `replace`.
DWORD ShellCopyTree(const std::string& from, const std::string& to, bool replace) {
  std::error_code ec;
  if (ShellIsFolder(from)) {
    // An existing target folder is kept and merged into, whatever `replace` says; that flag
    // decides about the files inside.
    if (!ShellIsFolder(to) && !fs::create_directory(to, ec)) return ec ? ShellErrorOf(ec) : ERROR_ALREADY_EXISTS;
    for (const auto& entry : fs::directory_iterator(from, ec)) {
      if (DWORD e = ShellCopyTree(entry.path().string(), to + "/" + entry.path().filename().string(), replace))
        return e;
    }
    // A folder that cannot be opened yields an empty loop, so its error shows only here.
    return ec ? ShellErrorOf(ec) : ERROR_SUCCESS;
  }
  if (!replace && ShellExists(to)) return ERROR_ALREADY_EXISTS;
  // Without `replace` the copy itself also refuses an existing target, which covers a file that
  // appeared after the test above.
  fs::copy_file(from, to, replace ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
  return ec ? ShellErrorOf(ec) : ERROR_SUCCESS;
}

DWORD ShellRemoveTree(const std::string& path) {
  std::error_code ec;
  // A path that is already gone is no error, and symbolic links are removed without being
  // followed.
  fs::remove_all(path, ec);
  return ec ? ShellErrorOf(ec) : ERROR_SUCCESS;
}

// A move never replaces what is at the target: the rename itself refuses to.
DWORD ShellMoveTree(const std::string& from, const std::string& to) {
  const DWORD e = shell::RenameWithoutReplacing(from, to);
  if (e != ERROR_NOT_SAME_DEVICE) return e;
  // Another volume: copied whole before the original goes.
  if (DWORD c = ShellCopyTree(from, to, false)) {
    ShellRemoveTree(to);
    return c;
  }
  // Reached only after a complete copy. If the removal fails its code is returned and the copy
  // stays.
  return ShellRemoveTree(from);
}

// Works byte by byte on the UTF-8 text: a space (0x20) becomes "%20", and a two-byte letter
// becomes two escapes. Slashes stay, so the path keeps its structure. The bytes are unsigned so
// that the shift gives a table index from 0 to 15.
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

dev_t ShellDeviceOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_dev : static_cast<dev_t>(-1);
}

// The trash for an item: the user's when it is on the same volume, else the volume's
// own ".Trash-<uid>" at its top; empty when neither can be had (a rename across
// volumes is no trash move).
std::string ShellTrashFor(const std::string& fullPath) {
  const std::string home = ShellTrashFolder();
  std::error_code ec;
  fs::create_directories(home + "files", ec);
  fs::create_directories(home + "info", ec);
  // Asks for the volume of the containing folder, because a rename moves the entry in that folder,
  // while stat on a symbolic link would answer for its target.
  const dev_t itemDevice = ShellDeviceOf(ShellFolderOf(fullPath));
  if (!ec && ShellDeviceOf(home + "files") == itemDevice) return home;
  const std::string top = shell::VolumeOf(fullPath);
  if (ShellDeviceOf(top) != itemDevice) return {};
  // The test for "/" avoids a double slash: "/" gives "/.Trash-1000/" and "/mnt/usb" gives
  // "/mnt/usb/.Trash-1000/" for user 1000.
  const std::string own = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(getuid()) + "/";
  // The result is ignored because the folder may already be there; the check that follows decides
  // whether it can be used.
  mkdir(own.c_str(), 0700);
  struct stat st;
  if (lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  mkdir((own + "files").c_str(), 0700);
  mkdir((own + "info").c_str(), 0700);
  // "files" must lie on the item's volume, or the rename into it could not work.
  if (ShellDeviceOf(own + "files") != itemDevice || !ShellIsFolder(own + "info")) return {};
  return own;
}

DWORD ShellTrashItem(const std::string& path) {
  char absolute[4096];
  // Only the folder is resolved, so a symbolic link is recorded under its own name and not its
  // target's. If that fails, the path is used as given.
  const std::string full =
      realpath(ShellFolderOf(path).c_str(), absolute) ? std::string(absolute) + "/" + ShellLastName(path) : path;
  const std::string trash = ShellTrashFor(full);
  if (trash.empty()) return ERROR_NOT_SAME_DEVICE;
  const std::string name = ShellLastName(path);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // A volume's own trash names items relative to the volume's top.
  std::string recorded = full;
  if (trash != ShellTrashFolder()) {
    const std::string top = shell::VolumeOf(full);
    // The extra 1 skips the slash after the top: "/mnt/usb/docs/a.txt" under "/mnt/usb" is
    // recorded as "docs/a.txt".
    if (top != "/") recorded = full.substr(top.size() + 1);
  }
  const std::string record = "[Trash Info]\nPath=" + ShellPercentEncoded(recorded) + "\nDeletionDate=" + date + "\n";
  for (int n = 1;; ++n) {
    // The first try keeps the plain name; later ones append a number after the extension: "a.txt",
    // "a.txt.2", "a.txt.3".
    const std::string entry = n == 1 ? name : name + "." + std::to_string(n);
    const std::string info = trash + "info/" + entry + ".trashinfo";
    // The record is claimed first (O_EXCL), so two deletes never pick the same name.
    int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return ShellErrorOf(errno);
    }
    // A short write counts as a failure too: the item is then not moved, and its incomplete record
    // is removed below.
    const bool written = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    close(fd);
    const std::string target = trash + "files/" + entry;
    // Only ever a rename: an item that cannot be moved there stays where it is.
    const DWORD e = written ? shell::RenameWithoutReplacing(path, target) : ERROR_WRITE_FAULT;
    if (e == ERROR_SUCCESS) return ERROR_SUCCESS;
    // The item did not arrive, so its record goes as well; otherwise the trash would list
    // something it does not hold.
    unlink(info.c_str());
    // "files" can hold an entry of this name that has no record; the next number is tried then.
    if (e == ERROR_ALREADY_EXISTS) continue;
    return e;
  }
}

}  // namespace

std::string ShellTrashFolder() {
  std::string base;
  // A relative value is ignored and the default under HOME used instead. ShellTrashItem compares
  // this result with the chosen trash as text, so the form with its trailing slash must stay the
  // same.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  return base + "/Trash/";
}

namespace shell {

DWORD RenameWithoutReplacing(const std::string& from, const std::string& to) {
  // Answered without touching the disk, so success here does not show that the item exists.
  if (from == to) return ERROR_SUCCESS;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ERROR_SUCCESS;
  // Saved at once, since the lstat calls below may overwrite errno.
  const int e = errno;
  struct stat a, b;
  if (e == EEXIST) {
    // The same item under another letter case (a file system that ignores case): the
    // change of case goes through a free name of its own.
    if (lstat(from.c_str(), &a) == 0 && lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
      // The process number keeps the intermediate name apart from those of other processes; like
      // the final name, it is not allowed to replace anything.
      const std::string step = to + ".rename-" + std::to_string(getpid());
      if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, step.c_str(), RENAME_NOREPLACE) != 0) return ShellErrorOf(errno);
      if (renameat2(AT_FDCWD, step.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ERROR_SUCCESS;
      const int again = errno;
      // Puts the item back under its old name. This also happens for two hard links to one file:
      // they share an inode, yet the target name remains taken, so the second step fails and the
      // caller gets ERROR_ALREADY_EXISTS.
      rename(step.c_str(), from.c_str());
      return ShellErrorOf(again);
    }
    return ERROR_ALREADY_EXISTS;
  }
  // EINVAL can also mean a folder moved into itself; the plain rename below then fails in the same
  // way and reports it.
  if (e == EINVAL || e == ENOSYS) {
    // A file system without the no-replace rename: checked first, then renamed.
    if (lstat(to.c_str(), &b) == 0) return ERROR_ALREADY_EXISTS;
    if (rename(from.c_str(), to.c_str()) == 0) return ERROR_SUCCESS;
    return ShellErrorOf(errno);
  }
  return ShellErrorOf(e);
}

}  // namespace shell

namespace {

// The question before a delete; true to go on.
bool ShellConfirmDelete(HWND owner, const std::vector<std::string>& sources, bool toTrash) {
  std::string text;
  if (sources.size() == 1) {
    text =
        std::string(toTrash ? "Are you sure you want to move \"" : "Are you sure you want to permanently delete \"") +
        ShellLastName(sources[0]) + (toTrash ? "\" to the Trash?" : "\"?");
  } else {
    text = std::string(toTrash ? "Are you sure you want to move these "
                               : "Are you sure you want to permanently delete these ") +
        std::to_string(sources.size()) + (toTrash ? " items to the Trash?" : " items?");
  }
  // Any answer other than Yes counts as a refusal, which SHFileOperationW reports as an abort.
  return MessageBoxA(owner, text.c_str(), toTrash ? "Move to Trash" : "Delete", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The question before a copy replaces an item: IDYES, IDNO or IDCANCEL.
int ShellConfirmReplace(HWND owner, const std::string& target) {
  const std::string text =
      "\"" + ShellLastName(target) + "\" already exists in this folder.\n\nDo you want to replace it?";
  return MessageBoxA(owner, text.c_str(), "Confirm Replace", MB_YESNOCANCEL | MB_ICONQUESTION);
}

}  // namespace

int SHFileOperationW(SHFILEOPSTRUCTW* op) {
  if (!op) return static_cast<int>(ERROR_INVALID_PARAMETER);
  // Reset before the checks, so an early return does not leave an old value for the caller to
  // read.
  op->fAnyOperationsAborted = FALSE;
  const std::vector<std::string> sources = ShellPathList(op->pFrom);
  const std::vector<std::string> targets = ShellPathList(op->pTo);
  const bool multi = op->fFlags & FOF_MULTIDESTFILES;
  const bool renameOnCollision = op->fFlags & FOF_RENAMEONCOLLISION;
  const bool yesToAll = op->fFlags & FOF_NOCONFIRMATION;
  if (sources.empty()) return static_cast<int>(ERROR_INVALID_PARAMETER);
  // A delete needs no targets. With one target per source the list must be at least as long as the
  // sources, which keeps targets[i] and names[i] in range below; surplus targets are ignored.
  if (op->wFunc != FO_DELETE && (targets.empty() || (multi && targets.size() < sources.size())))
    return static_cast<int>(ERROR_INVALID_PARAMETER);
  // Asked once for the whole batch, before anything is changed.
  if (op->wFunc == FO_DELETE && !yesToAll && !ShellConfirmDelete(op->hwnd, sources, op->fFlags & FOF_ALLOWUNDO)) {
    op->fAnyOperationsAborted = TRUE;
    return static_cast<int>(ERROR_CANCELLED);
  }

  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& from = sources[i];
    // Each source is checked only when its turn comes, so a missing third item leaves the first
    // two done.
    if (!ShellExists(from)) return static_cast<int>(ERROR_FILE_NOT_FOUND);
    DWORD e = ERROR_SUCCESS;
    if (op->wFunc == FO_DELETE) {
      e = (op->fFlags & FOF_ALLOWUNDO) ? ShellTrashItem(from) : ShellRemoveTree(from);
    } else if (op->wFunc == FO_RENAME) {
      // The new name as given: resolving it would find the item itself when only
      // the letter case changes.
      const std::vector<std::string> names = ShellPathList(op->pTo, true);
      std::string to = multi ? names[i] : names[0];
      for (char& c : to)
        if (c == '\\') c = '/';
      // A bare name stays in the source's folder: "/d/a.txt" renamed to "b.txt" becomes
      // "/d/b.txt". A name with a slash is used as it is.
      if (to.find('/') == std::string::npos) to = ShellFolderOf(from) + "/" + to;
      e = shell::RenameWithoutReplacing(from, to);
    } else if (op->wFunc == FO_COPY || op->wFunc == FO_MOVE) {
      std::string to = multi ? targets[i] : targets[0];
      // With several sources the single target is taken as a folder even if it does not exist yet.
      // Since the item's name is now appended, ShellMakeParents creates that folder.
      if (!multi && (sources.size() > 1 || ShellIsFolder(to))) to += "/" + ShellLastName(from);
      if ((e = ShellMakeParents(to)) != ERROR_SUCCESS) return static_cast<int>(e);
      bool replace = false;
      if (ShellExists(to)) {
        // Tested first, so a free name takes precedence over both the refusal of a move and the
        // question of a copy.
        if (renameOnCollision) {
          to = ShellFreeName(to);
        } else if (op->wFunc == FO_MOVE) {
          return static_cast<int>(ERROR_ALREADY_EXISTS);
        } else {
          const int answer = yesToAll ? IDYES : ShellConfirmReplace(op->hwnd, to);
          if (answer == IDCANCEL) {
            op->fAnyOperationsAborted = TRUE;
            return static_cast<int>(ERROR_CANCELLED);
          }
          if (answer != IDYES) {
            // Skipping does not stop the batch, and the result can still be 0; only this flag
            // tells the caller that something was left out.
            op->fAnyOperationsAborted = TRUE;
            continue;
          }
          // For a folder this one answer covers every file inside it, as ShellCopyTree asks
          // nothing further.
          replace = true;
        }
      }
      e = op->wFunc == FO_COPY ? ShellCopyTree(from, to, replace) : ShellMoveTree(from, to);
    } else {
      return static_cast<int>(ERROR_INVALID_PARAMETER);
    }
    if (e != ERROR_SUCCESS) return static_cast<int>(e);
  }
  return 0;
}

int SHFileOperationA(SHFILEOPSTRUCTA* op) {
  if (!op) return static_cast<int>(ERROR_INVALID_PARAMETER);
  auto widenList = [](LPCSTR list) {
    std::u16string out;
    if (!list) return out;
    // Each step passes one item and its NUL. The terminator is added again to every widened item,
    // and the return adds the one that closes the list.
    for (const char* p = list; *p; p += std::strlen(p) + 1) out += MultiByteToWide(65001, p) + u'\0';
    return out + u'\0';
  };
  // Both strings must outlive the call below, because `w` only points into them.
  const std::u16string from = widenList(op->pFrom), to = widenList(op->pTo);
  SHFILEOPSTRUCTW w;
  w.hwnd = op->hwnd;
  w.wFunc = op->wFunc;
  w.pFrom = op->pFrom ? from.c_str() : nullptr;
  w.pTo = op->pTo ? to.c_str() : nullptr;
  w.fFlags = op->fFlags;
  const int result = SHFileOperationW(&w);
  // Copied back on failure too, since a cancelled operation returns an error and sets the flag.
  op->fAnyOperationsAborted = w.fAnyOperationsAborted;
  return result;
}
