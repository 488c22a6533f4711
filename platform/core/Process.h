// The running program: its executable, the folder its data files live in, and the
// operating-system version the system's code asks for.
// Any thread may call; results are by value or in the caller's buffer, failures by
// result and GetLastError.
#pragma once

#include <string>

#include "platform/core/WinTypes.h"

// The executable's full path (module null or the program's own). Returns the length,
// or the buffer size when the path was cut short (with ERROR_INSUFFICIENT_BUFFER).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// The executable's full path and its folder (with a trailing '/').
std::string ExecutablePath();
std::string ExecutableFolder();

// The folder the program keeps the files that live "beside the executable", with a
// trailing '/': the executable's folder when it is writable (a portable install or a
// build tree), else $XDG_DATA_HOME/norlith-tagvane/ (by default under ~/.local/share),
// created when missing. After SetProgramDataFolder, that folder instead.
std::string ProgramDataFolder();
// Points ProgramDataFolder at Folder (a trailing '/' is added when missing; the folder is
// made when missing); an empty Folder goes back to the rule above. For tests and
// benchmarks, which keep the program's files in a scratch folder; the program never calls it.
void SetProgramDataFolder(const std::string& Folder);
// The user's music folder, without a trailing "/": XDG_MUSIC_DIR from the environment
// or from user-dirs.dirs in the configuration folder ("$HOME" expanded), else
// $HOME/Music.
std::string UserMusicFolder();

// The version the program reports: the NT family, 5.1 build 2600, the release the
// system's code was written for and tests.
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  char szCSDVersion[128] = {};
};
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
BOOL GetVersionExA(OSVERSIONINFOA* info);
