// The desktop's side of the notification area (TrayArea_DBus.cpp). Only platform/gui
// sources include it.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/TrayArea.h"

namespace wnd {

// The notification area of the session: one StatusNotifierItem on the session bus per
// icon added, or with no watcher an icon docked in the X11 system tray. Requests are answered on the window system's thread only (elsewhere they
// are refused), as the items' incoming calls arrive there too.
TTrayArea& DesktopTrayArea();

// One icon the desktop shows; a modify carries the parts its flags name.
class TrayItem {
public:
  virtual ~TrayItem();
  virtual void Modify(const TTrayIconRecord& Record) = 0;
  // Called when the tray that held the icon went away with it; never from inside the item's
  // own calls, so the item may be destroyed in it.
  std::function<void(TrayItem*)> OnLost;
};

// The icon docked in the screen's X11 system tray (the XEmbed kind), its clicks posted as the
// record's callback messages; nil when the display is not X11 or no such tray is running
// (TrayArea_XEmbed.cpp). On the window system's thread only.
std::unique_ptr<TrayItem> DockInSystemTray(const TTrayIconRecord& Record);

// Whether an X11 system tray runs on the screen now (false off X11).
bool SystemTrayRunning();

// Started is called each time an X11 system tray starts on the screen (its MANAGER
// announcement on the root window), from the first call on; the last one given counts.
void WatchSystemTrayStarts(std::function<void()> Started);

}  // namespace wnd
