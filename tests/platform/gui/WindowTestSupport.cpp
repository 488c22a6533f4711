/*
 * Gives tests windows that log what they receive, and helpers that turn that log into strings to
 * compare. Make creates windows whose shared procedure appends each message to one process-wide
 * log while recording is on, then answers it from a hook or passes it to the default procedure.
 * Take and TakeNotes read the log and empty it, so a test acts first and then takes once: a second
 * take sees only newer messages. Names, hooks and the recording switch share that log object but
 * outlast the clearing.
 */
#include "tests/platform/gui/WindowTestSupport.h"

#include <algorithm>

#include "platform/gui/WindowDriver.h"

namespace wintest {

namespace {

// Recording comes before handling, so a message sent from inside a handler is logged after the one
// that caused it. A hook replaces the default procedure entirely; one that still wants the default
// behaviour must call DefWindowProcW itself.
LRESULT RecProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Log& log = TheLog();
  if (log.on) log.entries.push_back({h, msg, wParam, lParam});
  auto it = log.answers.find({h, msg});
  // The hook runs from its place in the map, so it must not erase or replace its own entry while
  // running. Adding other hooks is fine, as std::map keeps its iterators valid on insertion.
  if (it != log.answers.end()) return it->second(h, wParam, lParam);
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace

// Built on first use and kept for the whole process, so hooks or entries left by one test are
// still there for the next. Nothing locks it.
Log& TheLog() {
  static Log log;
  return log;
}

HWND Make(const std::string& name, DWORD style, int x, int y, int w, int h, HWND parent, DWORD exStyle, int id) {
  // The initialiser runs on the first call only and its result is kept, so a failed registration
  // is reported again by the expectation at each later Make.
  static bool registered = [] {
    WNDCLASSW wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecProc;
    // A class brush may be a system colour index plus one; the added one keeps index 0 distinct
    // from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = u"RecWnd";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  // Widens byte by byte without decoding, so only ASCII names become the right title.
  std::u16string title(name.begin(), name.end());
  // The menu argument carries the control id for a child window; for a top-level window it would
  // be taken as a menu handle, so id stays 0 there.
  HWND made = CreateWindowExW(exStyle, u"RecWnd", title.c_str(), style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  // Messages sent during creation are logged before this name exists. Take still labels them,
  // because it looks names up only when it reads the log.
  if (made) TheLog().names[made] = name;
  return made;
}

std::string Name(UINT msg) {
  static const std::map<UINT, std::string> names = {{WM_CREATE, "WM_CREATE"},
                                                    {WM_DESTROY, "WM_DESTROY"},
                                                    {WM_MOVE, "WM_MOVE"},
                                                    {WM_SIZE, "WM_SIZE"},
                                                    {WM_ACTIVATE, "WM_ACTIVATE"},
                                                    {WM_SETFOCUS, "WM_SETFOCUS"},
                                                    {WM_KILLFOCUS, "WM_KILLFOCUS"},
                                                    {WM_PAINT, "WM_PAINT"},
                                                    {WM_CLOSE, "WM_CLOSE"},
                                                    {WM_ERASEBKGND, "WM_ERASEBKGND"},
                                                    {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
                                                    {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
                                                    {WM_SETCURSOR, "WM_SETCURSOR"},
                                                    {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
                                                    {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
                                                    {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
                                                    {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
                                                    {WM_NCCREATE, "WM_NCCREATE"},
                                                    {WM_NCDESTROY, "WM_NCDESTROY"},
                                                    {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
                                                    {WM_NCHITTEST, "WM_NCHITTEST"},
                                                    {WM_NCPAINT, "WM_NCPAINT"},
                                                    {WM_NCACTIVATE, "WM_NCACTIVATE"},
                                                    {WM_KEYDOWN, "WM_KEYDOWN"},
                                                    {WM_KEYUP, "WM_KEYUP"},
                                                    {WM_CHAR, "WM_CHAR"},
                                                    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
                                                    {WM_SYSKEYUP, "WM_SYSKEYUP"},
                                                    {WM_SYSCHAR, "WM_SYSCHAR"},
                                                    {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
                                                    {WM_TIMER, "WM_TIMER"},
                                                    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
                                                    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
                                                    {WM_LBUTTONUP, "WM_LBUTTONUP"},
                                                    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
                                                    {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
                                                    {WM_RBUTTONUP, "WM_RBUTTONUP"},
                                                    {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
                                                    {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
                                                    {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
                                                    {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
                                                    {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
                                                    {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
                                                    {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
                                                    {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
                                                    {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"},
                                                    {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"},
                                                    {WM_MOVING, "WM_MOVING"},
                                                    {WM_SIZING, "WM_SIZING"},
                                                    {WM_ENABLE, "WM_ENABLE"},
                                                    {WM_SETTEXT, "WM_SETTEXT"},
                                                    {WM_ENTERMENULOOP, "WM_ENTERMENULOOP"},
                                                    {WM_EXITMENULOOP, "WM_EXITMENULOOP"},
                                                    {WM_INITMENU, "WM_INITMENU"},
                                                    {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
                                                    {WM_UNINITMENUPOPUP, "WM_UNINITMENUPOPUP"},
                                                    {WM_MENUSELECT, "WM_MENUSELECT"},
                                                    {WM_MENUCHAR, "WM_MENUCHAR"},
                                                    {WM_COMMAND, "WM_COMMAND"},
                                                    {WM_HSCROLL, "WM_HSCROLL"},
                                                    {WM_VSCROLL, "WM_VSCROLL"},
                                                    {WM_IME_STARTCOMPOSITION, "WM_IME_STARTCOMPOSITION"},
                                                    {WM_IME_COMPOSITION, "WM_IME_COMPOSITION"},
                                                    {WM_IME_ENDCOMPOSITION, "WM_IME_ENDCOMPOSITION"},
                                                    {WM_GETDLGCODE, "WM_GETDLGCODE"}};
  auto it = names.find(msg);
  return it != names.end() ? it->second : "0x" + std::to_string(msg);
}

// Keeps the recorded order and repeats: a window named "W" that got WM_SIZE twice gives
// "W:WM_SIZE" twice. Messages outside `keep` are dropped for good, since the whole log is cleared.
std::vector<std::string> Take(const std::vector<UINT>& keep) {
  std::vector<std::string> out;
  Log& log = TheLog();
  for (auto& e : log.entries) {
    if (std::find(keep.begin(), keep.end(), e.msg) == keep.end()) continue;
    // Counting first avoids operator[] adding an empty name for an unknown window. Such a window,
    // for instance one whose creation failed midway, shows as "?".
    auto n = log.names.count(e.hwnd) ? log.names[e.hwnd] : std::string("?");
    out.push_back(n + ":" + Name(e.msg));
  }
  log.entries.clear();
  return out;
}

void Clear() { TheLog().entries.clear(); }

// Leaves out WM_PAINT, input and timer messages, so a test that expects those must list them
// itself.
const std::vector<UINT>& Lifecycle() {
  static const std::vector<UINT> v = {WM_CREATE,           WM_DESTROY,     WM_MOVE,          WM_SIZE,
                                      WM_ACTIVATE,         WM_SETFOCUS,    WM_KILLFOCUS,     WM_ERASEBKGND,
                                      WM_SHOWWINDOW,       WM_ACTIVATEAPP, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING,
                                      WM_WINDOWPOSCHANGED, WM_NCCREATE,    WM_NCDESTROY,     WM_NCCALCSIZE,
                                      WM_NCPAINT,          WM_NCACTIVATE,  WM_PARENTNOTIFY};
  return v;
}

// WM_COMMAND packs the id in the low word of wParam and the code in the high word: 0x00010005
// gives "5:" followed by name(5, 1). The callback runs while the log is being walked, so it must
// not cause messages to recording windows.
std::vector<std::string> TakeNotes(HWND parent, const std::function<std::string(WORD id, WORD code)>& name) {
  std::vector<std::string> out;
  for (auto& e : TheLog().entries)
    if (e.msg == WM_COMMAND && e.hwnd == parent)
      out.push_back(std::to_string(LOWORD(e.wParam)) + ":" + name(LOWORD(e.wParam), HIWORD(e.wParam)));
  Clear();
  return out;
}

void DestroyQuietly(HWND h) {
  // Only recording stops; hooks still run during the destruction.
  TheLog().on = false;
  DestroyWindow(h);
  TheLog().on = true;
  // Recording is on again here, so whatever the pump delivers is logged, and Clear has to come
  // last to remove it.
  windriver::Pump();
  Clear();
}

std::u16string ControlText(HWND h) {
  int n = GetWindowTextLengthW(h);
  // One extra unit holds the terminator GetWindowTextW writes. The final resize uses the count
  // actually copied, which excludes it: "Edit" needs 5 units and ends with 4, and an empty text
  // ends with 0.
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), n + 1)));
  return s;
}

}  // namespace wintest
