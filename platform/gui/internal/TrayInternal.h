// The desktop's side of the notification area (TrayArea_DBus.cpp). Only platform/gui
// sources include it.
#pragma once

#include "platform/gui/TrayArea.h"

namespace wnd {

// The notification area of the session: one StatusNotifierItem on the session bus per
// icon added. Requests are answered on the window system's thread only (elsewhere they
// are refused), as the items' incoming calls arrive there too.
TTrayArea& DesktopTrayArea();

}  // namespace wnd
