// The program's entry point. The main window is not built yet, so the program
// says so honestly instead of pretending to start.
#include <cstdio>

#include "platform/rtl/SysUtils.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  std::puts(
      "Norlith Tagvane: the main window is not built yet.\n"
      "What works today is the library layer and its tests: run tools/test.sh.");
  return 0;
}
