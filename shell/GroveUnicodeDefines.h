// The sixteen wide system entry points the shell modules call on the NT family, bound at
// program start to the platform's functions (the platform is always NT here, so none is
// ever null).
#pragma once

#include "platform/core/ChangeNotify.h"
#include "platform/core/Files.h"
#include "platform/core/Locale.h"
#include "platform/core/SystemFolders.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShlObj.h"

namespace GroveUnicodeDefines {

// kernel32
extern decltype(&::GetDriveTypeW) GetDriveTypeW_MP;
extern decltype(&::CreateFileW) CreateFileW_MP;
extern decltype(&::FindFirstFileW) FindFirstFileW_MP;
extern decltype(&::lstrcmpiW) lstrcmpiW_MP;
extern decltype(&::CreateDirectoryW) CreateDirectoryW_MP;
extern decltype(&::GetFullPathNameW) GetFullPathNameW_MP;
extern decltype(&::FindFirstChangeNotificationW) FindFirstChangeNotificationW_MP;
extern decltype(&::GetFileAttributesW) GetFileAttributesW_MP;
extern decltype(&::GetSystemDirectoryW) GetSystemDirectoryW_MP;
extern decltype(&::GetWindowsDirectoryW) GetWindowsDirectoryW_MP;
// user32
extern decltype(&::DrawTextW) DrawTextW_MP;
extern decltype(&::CharLowerBuffW) CharLowerBuffW_MP;
// shell32
extern decltype(&::SHGetFileInfoW) SHGetFileInfoW_MP;
extern decltype(&::SHGetDataFromIDListW) SHGetDataFromIDListW_MP;
extern decltype(&::ShellExecuteExW) ShellExecuteExW_MP;
// gdi32
extern decltype(&::GetCharABCWidthsW) GetCharABCWidthsW_MP;

}  // namespace GroveUnicodeDefines
