// A window class that records the messages its windows receive, for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/WinUser.h"

namespace wintest {

struct Entry {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Entry&) const = default;
};

// The messages recorded by every recording window, in order, and per-window hooks that
// answer a message instead of the default procedure.
struct Log {
  std::vector<Entry> entries;
  std::map<std::pair<HWND, UINT>, std::function<LRESULT(HWND, WPARAM, LPARAM)>> answers;
  std::map<HWND, std::string> names;
  bool on = true;
};
Log& TheLog();

// Registers (once) and creates a recording window of class "RecWnd" (UTF-16, double
// clicks, white background).
HWND Make(const std::string& name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD exStyle = 0,
          int id = 0);

// The recorded messages among `keep`, as "name:WM_X" strings, and the log cleared.
std::vector<std::string> Take(const std::vector<UINT>& keep);
std::string Name(UINT msg);
void Clear();

// The messages of window creation, showing, sizing, focus and activation.
const std::vector<UINT>& Lifecycle();

// The control notifications (WM_COMMAND) `parent` received, as "id:name" with the name
// from `name(id, code)`, and the log cleared.
std::vector<std::string> TakeNotes(HWND parent, const std::function<std::string(WORD id, WORD code)>& name);
// Destroys a test's top window without recording it, lets what follows settle and
// clears the log.
void DestroyQuietly(HWND h);
// A window's text (GetWindowTextW).
std::u16string ControlText(HWND h);

}  // namespace wintest
