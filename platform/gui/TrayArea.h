// The notification area's edge, free of the toolkit: requests to show, change and remove
// an icon, and the mouse notifications that come back as the caller's callback message.
//
// Two sides stand behind it. The recording tray (SetTrayAreaForTesting) keeps every
// request with its record and lets a test send the callback messages. Without one, the
// desktop side answers: this desktop has no notification area the platform talks to yet,
// so it refuses every add (callers try again later, as with a tray that is not running).
#pragma once

#include <string>
#include <vector>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"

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
};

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

  std::vector<Entry> Requests;
  bool RefuseAdd = false;  // answers NIM_ADD with a refusal while set

private:
  std::vector<TTrayIconRecord> shown_;
};
