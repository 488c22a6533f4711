// Binds the shell modules' sixteen wide entry points to the platform's functions at start.
#include "shell/GroveUnicodeDefines.h"

namespace GroveUnicodeDefines {

// Defines function pointers through which wide platform functions can be called, each set to the
// function it is named after. Taking the type with decltype keeps signature and calling convention
// equal to the platform's own declaration. No lookup by name takes place, so a function the
// platform lacks shows up when the program is built, not as a null pointer during a call.
decltype(&::GetDriveTypeW) GetDriveTypeW_MP = &::GetDriveTypeW;
decltype(&::CreateFileW) CreateFileW_MP = &::CreateFileW;
decltype(&::FindFirstFileW) FindFirstFileW_MP = &::FindFirstFileW;
decltype(&::lstrcmpiW) lstrcmpiW_MP = &::lstrcmpiW;
decltype(&::CreateDirectoryW) CreateDirectoryW_MP = &::CreateDirectoryW;
decltype(&::GetFullPathNameW) GetFullPathNameW_MP = &::GetFullPathNameW;
decltype(&::FindFirstChangeNotificationW) FindFirstChangeNotificationW_MP = &::FindFirstChangeNotificationW;
decltype(&::GetFileAttributesW) GetFileAttributesW_MP = &::GetFileAttributesW;
decltype(&::GetSystemDirectoryW) GetSystemDirectoryW_MP = &::GetSystemDirectoryW;
decltype(&::GetWindowsDirectoryW) GetWindowsDirectoryW_MP = &::GetWindowsDirectoryW;
decltype(&::DrawTextW) DrawTextW_MP = &::DrawTextW;
decltype(&::CharLowerBuffW) CharLowerBuffW_MP = &::CharLowerBuffW;
decltype(&::SHGetFileInfoW) SHGetFileInfoW_MP = &::SHGetFileInfoW;
decltype(&::SHGetDataFromIDListW) SHGetDataFromIDListW_MP = &::SHGetDataFromIDListW;
decltype(&::ShellExecuteExW) ShellExecuteExW_MP = &::ShellExecuteExW;
decltype(&::GetCharABCWidthsW) GetCharABCWidthsW_MP = &::GetCharABCWidthsW;

}  // namespace GroveUnicodeDefines
