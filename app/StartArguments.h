// The files and folders the program is started with (a file manager's "Open with", the
// desktop entry's %F): the folder the main window opens on and the files it selects there.
// Kept apart from the window so that the command line's reading is checked on its own.
#pragma once

#include <string>
#include <vector>

struct TStartArguments {
  // The folder to list, without a trailing '/'; empty when no argument names an existing
  // file or folder.
  std::string Folder;
  // The files given, as the list names them (absolute, normalised); selected once listed.
  std::vector<std::string> Files;
};

// Reads the program's parameters (without the program itself). A first "debug" (any case)
// is the debug switch, not a path. Relative paths are taken from WorkingFolder; paths that
// do not exist are skipped. The folder is the first path's: the folder itself, or the
// file's folder.
TStartArguments ParseStartArguments(const std::vector<std::string>& Params, const std::string& WorkingFolder);
// ParseStartArguments over ParamStr(1)…ParamStr(ParamCount()) and the current folder.
TStartArguments CommandLineStartArguments();
