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

// Where the program keeps its files. The portable layout keeps them all beside the
// executable: a build tree (no share/norlith-tagvane/ under the folder above the
// executable's), or an installed copy that asks for it with a file "portable" or an
// existing "qor.ini" beside it, as long as that folder is writable. Otherwise (an installed
// program, whoever runs it, or a folder it may not write) data go under
// $XDG_DATA_HOME/norlith-tagvane/ (~/.local/share by default) and settings under
// $XDG_CONFIG_HOME/norlith-tagvane/ (~/.config by default), made when missing.
bool PortableLayout();
// The data folder (lists, catalogues, layouts, temporary files), with a trailing '/'.
// After SetProgramDataFolder, that folder instead.
std::string ProgramDataFolder();
// The folder of the settings store ("qor.ini"), with a trailing '/'. After
// SetProgramDataFolder, that folder instead.
std::string ProgramSettingsFolder();
// The installed program's read-only files: <prefix>/share/norlith-tagvane/ when the
// executable lies in <prefix>/<folder>/ and that folder exists; else empty.
std::string InstalledShareFolder();
// Where a file the program ships (a schema script, the help page) is read from: the
// installed share folder when it holds it, else beside the executable (the build tree, a
// portable copy). After SetProgramDataFolder, in that folder. The path is returned even
// when no file is there, so that the caller's failure names where it looked.
std::string ProgramFile(const std::string& Name);
// Points ProgramDataFolder, ProgramSettingsFolder and ProgramFile at Folder (a trailing '/'
// is added when missing; the folder is made when missing); an empty Folder goes back to the
// rule above. For tests and benchmarks, which keep the program's files in a scratch folder;
// the program never calls it.
void SetProgramDataFolder(const std::string& Folder);
// Takes an exclusive advisory lock (flock) on the file at Path, made when missing, and holds
// it until ReleaseProcessLock or the end of the process. False only when another process
// holds it; true when this process holds it already or when no lock can be made there
// (nothing then tells of another process).
bool HoldProcessLock(const std::string& Path);
// Lets go of a lock HoldProcessLock took; nothing when this process holds none there.
void ReleaseProcessLock(const std::string& Path);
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
