// The notification area's edge, free of the toolkit: requests to show, change and remove
// an icon, and the mouse notifications that come back as the caller's callback message.
//
// Two sides stand behind it. The recording tray (SetTrayAreaForTesting) keeps every
// request with its record and lets a test send the callback messages. Without one, the
// desktop side answers: a freedesktop StatusNotifierItem on the session bus per icon,
// registered with the session's org.kde.StatusNotifierWatcher; with no watcher, a window
// docked in the screen's X11 system tray where one runs. With neither an add is refused.
// When a tray starts (a watcher takes its name, a new X11 tray announces itself) or the
// one holding icons goes away (their icons are forgotten, a modify of them fails), every
// top-level window gets TrayAreaChangedMessage(): an owner adds its icon again and learns
// from the answer where it stands. Clicks arrive as the icon's callback messages, posted to
// its window: Activate as left down and up (a second one within the double-click time as a
// left double click and up), SecondaryActivate as middle down and up, ContextMenu as right
// down and up, each with the cursor put at the point the desktop gives. The desktop sends
// no mouse moves.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"

// The record's flags: which of its parts a request carries (the shell's NIF_ values).
enum : UINT { TrayMessageValid = 1, TrayIconValid = 2, TrayTipValid = 4 };

// One icon's record as a request carries it.
struct TTrayIconRecord {
  HWND Window = nullptr;
  UINT Id = 0;
  UINT Flags = 0;  // NIF_MESSAGE | NIF_ICON | NIF_TIP
  UINT CallbackMessage = 0;
  HICON Icon = nullptr;
  std::string Tip;  // UTF-8
};

class TTrayArea {
public:
  virtual ~TTrayArea() = default;
  // Request 0 add, 1 modify, 2 delete; false when refused.
  virtual bool Request(DWORD Message, const TTrayIconRecord& Record) = 0;
  // Whether the desktop has a tray now, one an add would go to.
  virtual bool Present() = 0;
};

// The registered message ("TaskbarCreated", as the shell names it) posted to every top-level
// window when the desktop's trays changed; both parameters 0.
UINT TrayAreaChangedMessage();

// The tray requests go to; nil restores the desktop's. Returns the previous testing tray.
TTrayArea* SetTrayAreaForTesting(TTrayArea* Area);
TTrayArea& CurrentTrayArea();

// Keeps every request; icons added and not deleted count as shown.
class TRecordingTrayArea : public TTrayArea {
public:
  struct Entry {
    DWORD Message;
    TTrayIconRecord Record;
    bool Accepted;
  };
  bool Request(DWORD Message, const TTrayIconRecord& Record) override;
  // The mouse message (WM_LBUTTONDOWN, …) as the icon's callback, sent to its window.
  // False when no such icon is shown.
  bool SendMouse(HWND Window, UINT Id, UINT MouseMessage);
  bool Shown(HWND Window, UINT Id) const;
  // A tray that refuses every add is none.
  bool Present() override { return !RefuseAdd; }
  // The desktop's tray starts (adds are taken again) or goes away (its icons are forgotten,
  // adds refused); either way the change is posted to every top-level window.
  void SetPresent(bool Value);

  std::vector<Entry> Requests;
  bool RefuseAdd = false;  // answers NIM_ADD with a refusal while set

private:
  std::vector<TTrayIconRecord> shown_;
};
