// Prints where the program would keep its files, as seen from wherever this executable was
// copied: the folder rule depends on the executable's own place, so the tests run copies.
#include <cstdio>

#include "platform/core/Process.h"

int main() {
  std::printf("data=%s\nsettings=%s\nscript=%s\nextra=%s\n", ProgramDataFolder().c_str(),
              ProgramSettingsFolder().c_str(), ProgramFile("script.sql").c_str(), ProgramFile("extra.txt").c_str());
  return 0;
}
