// Prints where the program would keep its files, as seen from wherever this executable was
// copied: the folder rule depends on the executable's own place, so the tests run copies.
// "lock PATH" instead tries the process lock on PATH: "held" by another process, or "free".
#include <cstdio>
#include <cstring>

#include "platform/core/Process.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "lock") == 0) {
    std::printf("%s\n", HoldProcessLock(argv[2]) ? "free" : "held");
    return 0;
  }
  std::printf("data=%s\nsettings=%s\nscript=%s\nextra=%s\n", ProgramDataFolder().c_str(),
              ProgramSettingsFolder().c_str(), ProgramFile("script.sql").c_str(), ProgramFile("extra.txt").c_str());
  return 0;
}
