// The running program's executable path, its data folder (made on first use) and the version the
// system reports.
#include "platform/core/Process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/Errors.h"
#include "platform/core/Mutex.h"

namespace {

void MakeFolders(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') mkdir(path.substr(0, pos).c_str(), 0755);
  }
}

core::Mutex dataFolderMutex;
std::string dataFolderOverride TAGVANE_GUARDED_BY(dataFolderMutex);

core::Mutex processLocksMutex;
// The locks this process holds: path → the descriptor that holds it.
std::map<std::string, int> processLocks TAGVANE_GUARDED_BY(processLocksMutex);

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buffer(1024);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

void SetProgramDataFolder(const std::string& Folder) {
  std::string folder = Folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!folder.empty()) MakeFolders(folder.substr(0, folder.size() - 1));
  core::MutexLock lock(dataFolderMutex);
  dataFolderOverride = folder;
}

namespace {

bool IsDirectoryPath(const std::string& Path) {
  struct stat st {};
  return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EntryExists(const std::string& Path) { return access(Path.c_str(), F_OK) == 0; }

// The prefix the executable was installed under: the folder above its own ("/usr/local/"
// for "/usr/local/bin/tagvane").
std::string PrefixFolder() {
  std::string folder = ExecutableFolder();
  if (folder.size() > 1) folder.pop_back();
  const auto slash = folder.rfind('/');
  return slash == std::string::npos ? "../" : folder.substr(0, slash + 1);
}

// The override the tests set, or empty.
std::string OverrideFolder() {
  core::MutexLock lock(dataFolderMutex);
  return dataFolderOverride;
}

// A folder of the user's under an XDG base ($Variable when it is absolute, else
// $HOME/Fallback), made when missing.
std::string UserFolder(const char* Variable, const char* Fallback) {
  const char* xdg = std::getenv(Variable);
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/" + Fallback;
  }
  std::string folder = base + "/norlith-tagvane/";
  MakeFolders(folder.substr(0, folder.size() - 1));
  return folder;
}

}  // namespace

std::string InstalledShareFolder() {
  const std::string share = PrefixFolder() + "share/norlith-tagvane/";
  return IsDirectoryPath(share) ? share : std::string();
}

bool PortableLayout() {
  const std::string exe = ExecutableFolder();
  if (access(exe.c_str(), W_OK) != 0) return false;
  // An installed program writes nothing beside itself unless the copy asks for it.
  if (InstalledShareFolder().empty()) return true;
  return EntryExists(exe + "portable") || EntryExists(exe + "qor.ini");
}

std::string ProgramDataFolder() {
  if (std::string folder = OverrideFolder(); !folder.empty()) return folder;
  if (PortableLayout()) return ExecutableFolder();
  return UserFolder("XDG_DATA_HOME", ".local/share");
}

std::string ProgramSettingsFolder() {
  if (std::string folder = OverrideFolder(); !folder.empty()) return folder;
  if (PortableLayout()) return ExecutableFolder();
  return UserFolder("XDG_CONFIG_HOME", ".config");
}

std::string ProgramFile(const std::string& Name) {
  // A scratch program folder stands in for the executable's, shipped files included.
  if (std::string folder = OverrideFolder(); !folder.empty()) return folder + Name;
  const std::string share = InstalledShareFolder();
  if (!share.empty() && EntryExists(share + Name)) return share + Name;
  const std::string beside = ExecutableFolder() + Name;
  if (EntryExists(beside) || share.empty()) return beside;
  return share + Name;
}

bool HoldProcessLock(const std::string& Path) {
  core::MutexLock lock(processLocksMutex);
  if (processLocks.count(Path)) return true;
  const int fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A lock that cannot be made tells of no other process either.
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return !held;
  }
  // The descriptor stays open: the lock lasts until it is released or the process ends.
  processLocks[Path] = fd;
  return true;
}

void ReleaseProcessLock(const std::string& Path) {
  core::MutexLock lock(processLocksMutex);
  const auto it = processLocks.find(Path);
  if (it == processLocks.end()) return;
  close(it->second);
  processLocks.erase(it);
}

std::string UserMusicFolder() {
  const char* homeEnv = std::getenv("HOME");
  const std::string home = homeEnv && *homeEnv ? homeEnv : "/tmp";
  auto strip = [](std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  };
  if (const char* music = std::getenv("XDG_MUSIC_DIR"); music && *music == '/') return strip(music);
  const char* configEnv = std::getenv("XDG_CONFIG_HOME");
  const std::string config = configEnv && *configEnv == '/' ? configEnv : home + "/.config";
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    const std::string key = "XDG_MUSIC_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    value = value.substr(0, value.find('"'));
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return strip(value);
  }
  return home + "/Music";
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  std::string path = ExecutablePath();
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    // Cut short the Windows way: the buffer is filled and ends with a NUL.
    path.resize(size - 1);
    std::copy(path.begin(), path.end(), buffer);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = '\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
  std::u16string path = AnsiToWide(ExecutablePath());
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    path.resize(size - 1);
    std::copy(path.begin(), path.end(), buffer);
    buffer[size - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = u'\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = '\0';
  return TRUE;
}
