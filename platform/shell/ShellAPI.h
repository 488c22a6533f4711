// The shell's file operations over the platform's file layer: copy, move, rename and
// delete of files and folders, several at a time, with no user interface. A delete that
// allows undo moves the items to the user's freedesktop trash
// ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) with their ".trashinfo" records.
#pragma once

#include <string>

#include "platform/core/WinTypes.h"

struct HWND__;
using HWND = HWND__*;

// Operations (SHFILEOPSTRUCTW.wFunc).
inline constexpr UINT FO_MOVE = 0x1;
inline constexpr UINT FO_COPY = 0x2;
inline constexpr UINT FO_DELETE = 0x3;
inline constexpr UINT FO_RENAME = 0x4;

// Flags (SHFILEOPSTRUCTW.fFlags). Progress and error display flags are accepted and
// have no effect: there is no user interface here.
using FILEOP_FLAGS = WORD;
inline constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x0001;
inline constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
inline constexpr FILEOP_FLAGS FOF_RENAMEONCOLLISION = 0x0008;
inline constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
inline constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;
inline constexpr FILEOP_FLAGS FOF_SIMPLEPROGRESS = 0x0100;
inline constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x0200;
inline constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;

// pFrom and pTo are lists of paths, each ended by a NUL, the list by a second NUL;
// they may be of any length.
struct SHFILEOPSTRUCTW {
  HWND hwnd = nullptr;
  UINT wFunc = 0;
  LPCWSTR pFrom = nullptr;
  LPCWSTR pTo = nullptr;
  FILEOP_FLAGS fFlags = 0;
  BOOL fAnyOperationsAborted = FALSE;
  LPVOID hNameMappings = nullptr;
  LPCWSTR lpszProgressTitle = nullptr;
};

// Runs the operation over every source in order and returns 0 when all of it was done,
// else the system error code of the first failure (the items before it stay done).
//
// - FO_RENAME: each source gets the name of its target (pTo's one path, or the list
//   with FOF_MULTIDESTFILES); an existing target is never replaced.
// - FO_COPY, FO_MOVE: with FOF_MULTIDESTFILES the i-th target is the i-th source's new
//   path; otherwise a target that is an existing folder (or several sources) receives
//   the items under their own names, else it is the new path of the single source.
//   Missing folders on the way are made. An existing target gets a free name
//   "name (2).ext", "name (3).ext", … with FOF_RENAMEONCOLLISION; otherwise a folder
//   is merged and a file replaced when FOF_NOCONFIRMATION says yes to every question,
//   and without it the item is skipped (nobody can be asked) and fAnyOperationsAborted
//   is set. Folders are copied with everything in them; a move to another volume is a
//   copy followed by a delete.
// - FO_DELETE: with FOF_ALLOWUNDO the items go to the trash, which must be on their
//   volume (ERROR_NOT_SAME_DEVICE otherwise, nothing deleted); without it they are
//   deleted for good, folders with everything in them.
// Thread: any; it only touches the files.
int SHFileOperationW(SHFILEOPSTRUCTW* op);

// The trash folder the deletes with undo use, with a trailing '/'.
std::string ShellTrashFolder();
