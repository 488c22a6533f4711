// The shell's file operations over the platform's file layer: copy, move, rename and
// delete of files and folders, several at a time. A delete that allows undo moves the
// items to the freedesktop trash of their volume: the user's ($XDG_DATA_HOME/Trash, by
// default ~/.local/share/Trash) on its volume, "<volume>/.Trash-<uid>" elsewhere, each
// item with its ".trashinfo" record. ShellExecute(Ex) opens items with the desktop's
// opener or starts programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/WinTypes.h"

struct HWND__;
using HWND = HWND__*;

// Operations (SHFILEOPSTRUCTW.wFunc).
inline constexpr UINT FO_MOVE = 0x1;
inline constexpr UINT FO_COPY = 0x2;
inline constexpr UINT FO_DELETE = 0x3;
inline constexpr UINT FO_RENAME = 0x4;

// Flags (SHFILEOPSTRUCTW.fFlags). Progress and error display flags are accepted and
// have no effect; without FOF_NOCONFIRMATION the questions are message boxes.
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
//   with FOF_MULTIDESTFILES); an existing target is never replaced (ERROR_ALREADY_EXISTS);
//   a change of letter case alone is done.
// - FO_COPY, FO_MOVE: with FOF_MULTIDESTFILES the i-th target is the i-th source's new
//   path; otherwise a target that is an existing folder (or several sources) receives
//   the items under their own names, else it is the new path of the single source.
//   Missing folders on the way are made. An existing target gets a free name
//   "name (2).ext", "name (3).ext", … with FOF_RENAMEONCOLLISION. Otherwise a move
//   never replaces anything (ERROR_ALREADY_EXISTS, the item stays); a copy replaces a
//   file or merges into a folder when FOF_NOCONFIRMATION says yes to every question,
//   else a message box asks (Yes: replace, No: skip and set fAnyOperationsAborted,
//   Cancel: stop with ERROR_CANCELLED). Folders are copied with everything in them; a
//   move to another volume is a copy followed by a delete.
// - FO_DELETE: without FOF_NOCONFIRMATION a message box asks first (No: nothing done,
//   fAnyOperationsAborted set, ERROR_CANCELLED). With FOF_ALLOWUNDO the items go to the
//   trash of their volume; when there is none to be had the operation fails
//   (ERROR_NOT_SAME_DEVICE) and nothing is deleted for good. Without it they are deleted
//   for good, folders with everything in them.
// Thread: the owner window's thread when a question may be asked; otherwise any.
int SHFileOperationW(SHFILEOPSTRUCTW* op);

// SHFILEOPSTRUCTW with UTF-8 lists.
struct SHFILEOPSTRUCTA {
  HWND hwnd = nullptr;
  UINT wFunc = 0;
  LPCSTR pFrom = nullptr;  // UTF-8
  LPCSTR pTo = nullptr;
  FILEOP_FLAGS fFlags = 0;
  BOOL fAnyOperationsAborted = FALSE;
  LPVOID hNameMappings = nullptr;
  LPCSTR lpszProgressTitle = nullptr;
};
// As SHFileOperationW, with UTF-8 lists.
int SHFileOperationA(SHFILEOPSTRUCTA* op);

// --- ShellExecute ---

inline constexpr ULONG SEE_MASK_DEFAULT = 0x0, SEE_MASK_IDLIST = 0x4, SEE_MASK_INVOKEIDLIST = 0xC,
                       SEE_MASK_NOCLOSEPROCESS = 0x40, SEE_MASK_FLAG_NO_UI = 0x400;
struct ITEMIDLIST;
// What to open and how; strings and the ID list are the caller's and only read during the
// call.
struct SHELLEXECUTEINFOW {
  DWORD cbSize = sizeof(SHELLEXECUTEINFOW);
  ULONG fMask = 0;
  HWND hwnd = nullptr;
  LPCWSTR lpVerb = nullptr;  // null or "open": the default action; "properties"; "explore"
  LPCWSTR lpFile = nullptr;  // a path, a URL or (with SEE_MASK_IDLIST) ignored
  LPCWSTR lpParameters = nullptr;  // for programs: the arguments, split as a shell would
  LPCWSTR lpDirectory = nullptr;  // a program's working folder
  int nShow = 1;
  HINSTANCE hInstApp = nullptr;  // > 32 on success, an error value (2, 3, 5, 31) else
  void* lpIDList = nullptr;  // an absolute ID list with SEE_MASK_IDLIST
  LPCWSTR lpClass = nullptr;
  HANDLE hkeyClass = nullptr;
  DWORD dwHotKey = 0;
  HANDLE hIcon = nullptr;
  HANDLE hProcess = nullptr;  // not given: the process is not ours to wait on
};
// SHELLEXECUTEINFOW with UTF-8 strings.
struct SHELLEXECUTEINFOA {
  DWORD cbSize = sizeof(SHELLEXECUTEINFOA);
  ULONG fMask = 0;
  HWND hwnd = nullptr;
  LPCSTR lpVerb = nullptr;
  LPCSTR lpFile = nullptr;
  LPCSTR lpParameters = nullptr;
  LPCSTR lpDirectory = nullptr;
  int nShow = 1;
  HINSTANCE hInstApp = nullptr;
  void* lpIDList = nullptr;
  LPCSTR lpClass = nullptr;
  HANDLE hkeyClass = nullptr;
  DWORD dwHotKey = 0;
  HANDLE hIcon = nullptr;
  HANDLE hProcess = nullptr;
};

// Opens documents, folders and URLs with the desktop's opener ("xdg-open", or the
// program named by $TAGVANE_OPENER) and starts programs (executable files) directly with
// their parameters in their working folder (the given one, else the program's folder).
// Nothing waits for what was started. "properties" shows the properties dialog (see
// SetShellPropertiesDialog). FALSE with GetLastError (ERROR_FILE_NOT_FOUND,
// ERROR_NO_ASSOCIATION, ERROR_NOT_SUPPORTED, …) on failure. Any thread; "properties"
// (a modal dialog) on the GUI thread of the owner window.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);
// The older form: a value above 32 on success, else 2 (not found), 31 (no association)
// or another small error value.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);

// The "properties" dialog of items (full paths): the shell's own (shell::RunPropertiesDialog)
// until replaced; with none installed the verb fails with ERROR_NOT_SUPPORTED. Returns the
// previous one.
using ShellPropertiesDialog = BOOL (*)(HWND owner, const std::vector<std::string>& paths);
ShellPropertiesDialog SetShellPropertiesDialog(ShellPropertiesDialog dialog);
// Shows the properties dialog through the installed function and answers what it
// answers; FALSE with ERROR_NOT_SUPPORTED while none is installed.
BOOL ShowShellProperties(HWND owner, const std::vector<std::string>& paths);

// The user's trash folder ($XDG_DATA_HOME/Trash/, else $HOME/.local/share/Trash/), with a
// trailing '/'; it need not exist yet. Items on other volumes go to that volume's own.
std::string ShellTrashFolder();

// --- File information and the system image list ---

struct HICON__;
struct HIMAGELIST__;
using HICON = HICON__*;
using HIMAGELIST = HIMAGELIST__*;
using DWORD_PTR = std::uintptr_t;

inline constexpr UINT SHGFI_LARGEICON = 0x0, SHGFI_SMALLICON = 0x1, SHGFI_OPENICON = 0x2, SHGFI_SHELLICONSIZE = 0x4,
                      SHGFI_PIDL = 0x8, SHGFI_USEFILEATTRIBUTES = 0x10, SHGFI_ADDOVERLAYS = 0x20,
                      SHGFI_OVERLAYINDEX = 0x40, SHGFI_ICON = 0x100, SHGFI_DISPLAYNAME = 0x200, SHGFI_TYPENAME = 0x400,
                      SHGFI_ATTRIBUTES = 0x800, SHGFI_ICONLOCATION = 0x1000, SHGFI_EXETYPE = 0x2000,
                      SHGFI_SYSICONINDEX = 0x4000, SHGFI_LINKOVERLAY = 0x8000, SHGFI_SELECTED = 0x10000;

struct SHFILEINFOW {
  HICON hIcon = nullptr;  // SHGFI_ICON: the caller destroys it (DestroyIcon)
  int iIcon = 0;  // index in the system image list
  DWORD dwAttributes = 0;  // SFGAO_* with SHGFI_ATTRIBUTES
  char16_t szDisplayName[MAX_PATH] = {};
  char16_t szTypeName[80] = {};
};
// SHFILEINFOW with UTF-8 texts.
struct SHFILEINFOA {
  HICON hIcon = nullptr;
  int iIcon = 0;
  DWORD dwAttributes = 0;
  char szDisplayName[MAX_PATH] = {};  // UTF-8
  char szTypeName[80] = {};
};

// What the shell knows of an item: a path (or an absolute ID list with SHGFI_PIDL; or,
// with SHGFI_USEFILEATTRIBUTES, only a name and `attributes`, no file read). With
// SHGFI_SYSICONINDEX the result is the system image list (small with SHGFI_SMALLICON,
// else large) and iIcon the item's index in it; otherwise nonzero on success. 0 when
// the item is not there. Icons are the built-in classic ones; SHGFI_LINKOVERLAY (or a
// symbolic link with SHGFI_ICON) draws the link arrow on the icon. Thread-safe.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags);
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags);

// The process's system image lists: 16 × 16 (small) and 32 × 32 (large) pixels, made on
// first use, never destroyed, and the same images at the same indexes in both. Overlay 1
// is the link arrow.
HIMAGELIST ShellSystemImageList(bool small);

// --- the notification area ---------------------------------------------------------------
// Icons in the desktop's notification area (the tray edge of platform/gui/TrayArea.h).
// Mouse actions on an icon come back as uCallbackMessage to hWnd, with uID in wParam and
// the mouse message (WM_LBUTTONDOWN, …) in lParam.
inline constexpr DWORD NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4;
// The version-1 record's size where handles take 32 bits, as callers write it; a record
// of this platform's own size is accepted too.
inline constexpr DWORD NOTIFYICONDATA_V1_SIZE = 88;

struct HICON__;
using HICON = HICON__*;

struct NOTIFYICONDATAA {
  DWORD cbSize = 0;
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  char szTip[64] = {};  // UTF-8, NUL-terminated
};

// NIM_ADD, NIM_MODIFY or NIM_DELETE; FALSE for a refused request (no notification area,
// an unknown icon, a record of another size).
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);
