// The program's settings object.
#include "settings/QorOptions.h"

#include "platform/core/Files.h"

namespace {
// The media player the Winamp commands start: the first of the players a Linux desktop
// usually has that is on the PATH now; empty when none is.
std::string DefaultMediaPlayer() {
  for (const char* name : {"audacious", "vlc"}) {
    char path[MAX_PATH];
    const DWORD n = SearchPathA(nullptr, name, nullptr, MAX_PATH, path, nullptr);
    if (n > 0 && n < MAX_PATH) return std::string(path, n);
  }
  return {};
}
}  // namespace

TQorOptions::TQorOptions(TComponent* /*AOwner*/) : THueOptions(nullptr), Player_Winamp(DefaultMediaPlayer()) {
  IniSection.clear();
}

// Saved here, while the settings still exist, when AutoSave is on.
TQorOptions::~TQorOptions() { SaveOnDestroy(); }
