// Folder change notifications as waitable handles (over inotify). Any thread may wait
// on, re-arm or close a handle; the watching itself runs on a thread of its own.
#pragma once

#include "platform/core/WinTypes.h"

inline constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x1, FILE_NOTIFY_CHANGE_DIR_NAME = 0x2,
                       FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4, FILE_NOTIFY_CHANGE_SIZE = 0x8,
                       FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10, FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x20,
                       FILE_NOTIFY_CHANGE_CREATION = 0x40, FILE_NOTIFY_CHANGE_SECURITY = 0x100;

// A handle that becomes signalled when something the filter names changes in the folder
// (and, with watchSubtree, in the folders below it, those made later included). It stays
// signalled until FindNextChangeNotification re-arms it. INVALID_HANDLE_VALUE with
// GetLastError (ERROR_PATH_NOT_FOUND, ERROR_INVALID_PARAMETER, …) on failure. Wait on it
// with WaitForSingleObject or WaitForMultipleObjects; close it with
// FindCloseChangeNotification (or CloseHandle).
HANDLE FindFirstChangeNotificationA(LPCSTR path, BOOL watchSubtree, DWORD filter);
HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL watchSubtree, DWORD filter);
BOOL FindNextChangeNotification(HANDLE change);
BOOL FindCloseChangeNotification(HANDLE change);
