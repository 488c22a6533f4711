// The notification area's edge: the recording tray and the desktop's side.
#include "platform/gui/TrayArea.h"

#include <algorithm>
#include <atomic>

#include "platform/gui/internal/TrayInternal.h"

namespace {

// Routes tray requests to a test's tray when one is set, otherwise to the desktop's, and
// implements the recording tray. Its list of shown icons, keyed by window and id, decides which
// requests succeed and supplies the callback message for simulated clicks.
std::atomic<TTrayArea*> testing{nullptr};

}  // namespace

TTrayArea* SetTrayAreaForTesting(TTrayArea* Area) { return testing.exchange(Area); }

UINT TrayAreaChangedMessage() {
  static const UINT message = RegisterWindowMessageA("TaskbarCreated");
  return message;
}

TTrayArea& CurrentTrayArea() {
  TTrayArea* t = testing.load();
  return t ? *t : wnd::DesktopTrayArea();
}

bool TRecordingTrayArea::Request(DWORD Message, const TTrayIconRecord& Record) {
  auto it = std::find_if(shown_.begin(), shown_.end(),
                         [&](const TTrayIconRecord& r) { return r.Window == Record.Window && r.Id == Record.Id; });
  bool ok = false;
  if (Message == 0) {
    // A second add of the same window and id is refused; the owner must modify or delete instead.
    ok = !RefuseAdd && it == shown_.end();
    if (ok) shown_.push_back(Record);
  } else if (Message == 1) {
    ok = it != shown_.end();
    if (ok) *it = Record;
  } else if (Message == 2) {
    ok = it != shown_.end();
    if (ok) shown_.erase(it);
  }
  // Refused and unknown requests are logged too, with Accepted false.
  Requests.push_back(Entry{Message, Record, ok});
  return ok;
}

bool TRecordingTrayArea::Shown(HWND Window, UINT Id) const {
  return std::any_of(shown_.begin(), shown_.end(),
                     [&](const TTrayIconRecord& r) { return r.Window == Window && r.Id == Id; });
}

bool TRecordingTrayArea::SendMouse(HWND Window, UINT Id, UINT MouseMessage) {
  auto it = std::find_if(shown_.begin(), shown_.end(),
                         [&](const TTrayIconRecord& r) { return r.Window == Window && r.Id == Id; });
  if (it == shown_.end()) return false;
  // Sent rather than posted, so the window has handled the click before this returns.
  SendMessageA(Window, it->CallbackMessage, Id, static_cast<LPARAM>(MouseMessage));
  return true;
}

void TRecordingTrayArea::SetPresent(bool Value) {
  RefuseAdd = !Value;
  // Forgotten icons leave no delete entries in Requests, and a later modify of one fails.
  if (!Value) shown_.clear();
  PostMessageA(HWND_BROADCAST, TrayAreaChangedMessage(), 0, 0);
}
