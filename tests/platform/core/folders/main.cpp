// Prints where the program would keep its files, as seen from wherever this executable was
// copied: the folder rule depends on the executable's own place, so the tests run copies.
// "lock PATH" instead tries the process lock on PATH: "held" by another process, or "free".
// "registry KEY COUNT" sets COUNT values in the registry key KEY and ends by returning from
// main, printing how often the store was written before the end. "names FOLDER NAME..."
// looks each NAME up in FOLDER ignoring case, prints each answer, then how many inotify
// instances the process holds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "names") == 0) {
    for (int i = 3; i < argc; ++i) std::printf("%s\n", core::FolderEntryIgnoringCase(argv[2], argv[i]).c_str());
    int instances = 0;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
      char target[64] = {};
      if (readlink(fd.path().c_str(), target, sizeof target - 1) > 0 && std::strstr(target, "inotify")) ++instances;
    }
    std::printf("inotify=%d\n", instances);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "lock") == 0) {
    std::printf("%s\n", HoldProcessLock(argv[2]) ? "free" : "held");
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "registry") == 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
      return 1;
    for (int i = 0; i < std::atoi(argv[3]); ++i) {
      const std::string name = "v" + std::to_string(i);
      if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()), name.size() + 1))
        return 1;
    }
    RegCloseKey(key);
    std::printf("writes=%llu\n", static_cast<unsigned long long>(core::RegistryStoreWrites()));
    return 0;
  }
  std::printf("data=%s\nsettings=%s\nscript=%s\nextra=%s\n", ProgramDataFolder().c_str(),
              ProgramSettingsFolder().c_str(), ProgramFile("script.sql").c_str(), ProgramFile("extra.txt").c_str());
  return 0;
}
