// The program's non-window steps: the display check, the libraries' start and stop, and copying
// missing schema scripts into the program folder.
#include "app/Program.h"

#include <cstdlib>
#include <string>

#include "db/ui/ETblWindows.h"
#include "fx/AniFile.h"
#include "fx/FXCConst.h"
#include "fx/GIFImage.h"
#include "hue/HueTools.h"
#include "hue/controls/HueAdvPanel.h"
#include "hue/controls/HueFolderDlg.h"
#include "hue/controls/HueHandPt.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/ole/DesktopFormats.h"
#include "platform/rtl/SysUtils.h"

std::string CheckDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform) {
    // An empty value counts as unset, hence the overwrite flag 1: with 0, setenv would keep the
    // empty string.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    platform = "xcb";
  }
  const char* display = std::getenv("DISPLAY");
  // A prefix test: "xcb:name" needs a display too, while "offscreen" passes without one. No
  // connection is tried.
  if (std::string(platform).rfind("xcb", 0) == 0 && (!display || !*display))
    return "Norlith Tagvane needs an X display: run it under X11 or XWayland, or give it a virtual one "
           "with xvfb-run.";
  return {};
}

void StartLibraries() {
  InitOSVersionFlags();
  InitHueHandPt();
  InitHueFolderDlg();
  InitHueAdvPanel();
  InstallTableEngineWindows();
  InitializeFxCursors();
  RegisterGIFImage();
  IconClipboardFormat();
  ConnectDesktopClipboard();
}

// Runs in the reverse of the start order, panel before folder dialog.
void StopLibraries() {
  DoneHueAdvPanel();
  DoneHueFolderDlg();
}

int CopyMissingSchemaScripts() {
  const std::string data = ProgramDataFolder(), exe = ExecutableFolder();
  if (data == exe) return 0;
  int copied = 0;
  for (const char* script : SCHEMA_SCRIPTS) {
    // Names are appended directly, so both folders must end in a separator. A script already
    // present is kept whatever its content.
    if (FileExists(data + script) || !FileExists(exe + script)) continue;
    // TRUE makes the copy fail rather than overwrite a file that appeared since the check; a
    // failure only goes uncounted.
    if (CopyFileA((exe + script).c_str(), (data + script).c_str(), TRUE)) ++copied;
  }
  return copied;
}
