// Inside the window manager: the objects behind window handles, the per-thread message
// queues and the helpers the window units share. Only platform/gui sources include it.
//
// Threads: TableLock guards the handle table (which window a handle is, the tree's
// shape as the lookups see it); a ThreadQueue's `m` guards what other threads add to it
// (sent and posted messages). Everything else about a Window or a queue belongs to the
// window's (the queue's) own thread: unless said otherwise, call these helpers on that
// thread. A Window* is valid only while its window lives; hold a Ref across calls into
// window procedures. Failures are results (null, false, 0 with the last error set where
// the Windows-shaped call would); nothing raises but std::bad_alloc, except what a window
// procedure raises, which passes through Deliver and Send to their caller.
#pragma once

#include <QImage>
#include <QRegion>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/WinUser.h"
#include "platform/core/Mutex.h"

class QObject;

namespace wnd {

// A registered window class; shared by its windows (UnregisterClass refuses while any
// is left).
struct Class {
  std::u16string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  bool unicode = false;
  int clsExtraSize = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menuName;
  std::vector<std::uint8_t> clsExtra;
  int windows = 0;  // live windows of the class
};

// The settings of one of a window's own scroll bars (WinUser_Scroll.cpp).
struct ScrollBarState {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0, trackPos = 0;
  UINT disabledArrows = 0;  // ESB_ flags
  bool set = false;  // given settings or made with the style
  bool disableNoScroll = false;
  bool tracking = false;
  int pressed = 0;  // the part held down while tracking
};

class Surface;  // the Qt window of a top-level window (WinUser_Surface.cpp)
// Destroys a surface; on the Qt thread.
void DestroySurface(Surface* s);
struct SurfaceDeleter {
  void operator()(Surface* s) const { DestroySurface(s); }
};

// One window: owned by the handle table (shared pointers) from CreateWindowEx until
// DestroyWindow forgets it; the tree links are plain pointers valid while both windows
// live.
struct Window {
  HWND handle = nullptr;
  std::shared_ptr<Class> cls;
  DWORD thread = 0;
  WNDPROC proc = nullptr;
  bool unicode = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  Window* parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<Window*> children;  // z-order, topmost first
  RECT rect;  // window rectangle in the parent's client coordinates (screen for top-level)
  RECT client;  // client rectangle, same coordinates
  std::u16string text;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<std::uint8_t> extra;
  std::map<std::string, void*> props;  // names upper-cased
  HICON iconSmall = nullptr, iconBig = nullptr;
  ScrollBarState scroll[2];  // SB_HORZ, SB_VERT
  HMENU menu = nullptr;  // the menu bar kept by SetMenu (never drawn)
  // Last shown without activation: the window system's activation of the newly shown
  // surface is not followed (only an activation asked for here is).
  bool shownWithoutActivation = false;

  // Shape and layering (WinUser_Layered.cpp): the window region in window coordinates,
  // the constant alpha and colour key, and a per-pixel picture from UpdateLayeredWindow.
  bool hasRegion = false;
  QRegion region;
  DWORD layeredFlags = 0;  // LWA_
  BYTE layeredAlpha = 255;
  COLORREF layeredKey = 0;
  HBITMAP layeredPicture = nullptr;

  // Painting: the invalid area in window coordinates (origin at the window's corner).
  QRegion update;
  bool erase = false;
  bool ncPaint = false;
  bool internalPaint = false;
  bool ncActive = false;

  // Restored placement (parent coordinates) while minimised or maximised.
  RECT normalRect;
  // Minimised from the maximised state: a restore maximises it again.
  bool restoreMaximized = false;
  bool created = false;  // WM_NCCREATE succeeded
  bool destroying = false;  // inside DestroyWindow
  bool destroyed = false;

  // Top-level windows: the picture the window and its children draw into, and the
  // Qt window that shows it (only on the thread that runs Qt).
  HBITMAP backing = nullptr;
  std::unique_ptr<Surface, SurfaceDeleter> surface;

  bool IsDesktop() const { return parent == nullptr; }
  bool TopLevel() const { return parent && parent->IsDesktop(); }
  bool Child() const { return (style & WS_CHILD) && parent && !parent->IsDesktop(); }
};

// --- handles -------------------------------------------------------------------------

// The lock of the handle table; the lookups take it themselves (any thread).
std::mutex& TableLock();
// The window behind a handle, or null (also for the desktop and the message root). Hold
// the shared pointer while calling into window procedures: the window may be destroyed
// meanwhile. Any thread.
std::shared_ptr<Window> Ref(HWND h);
// The same without keeping the window alive (the desktop included): for the window's own
// thread, which alone destroys it. Any thread may ask, but only that thread may use it.
Window* Get(HWND h);
// The root windows, which live as long as the process.
Window* Desktop();
Window* MessageRoot();  // parent of message-only windows
Window* TopOf(Window* w);  // the top-level window above w (w itself when top-level)
bool IsDescendant(Window* ancestor, Window* w);
bool Visible(Window* w);  // w and every ancestor below the desktop has WS_VISIBLE
// The top-level windows a thread made, kept alive for the caller. Any thread.
std::vector<std::shared_ptr<Window>> ThreadTopLevels(DWORD thread);
// Calls fn for every window alive when it starts (tree order), each kept alive during its
// call; windows destroyed meanwhile are passed over. Any thread; fn runs without the lock.
void ForEachWindow(const std::function<void(Window*)>& fn);
void ForgetWindow(HWND h);  // out of the handle table

// Procedure character sizes, so CallWindowProc can convert text; `fallback` for a
// procedure never noted. Any thread.
void NoteProcKind(WNDPROC proc, bool unicode);
bool ProcIsUnicode(WNDPROC proc, bool fallback);

// --- message queues ------------------------------------------------------------------

struct ThreadQueue;

// A message sent from another thread: queued on the receiver, answered through `result`
// and `done` under the sender's queue lock.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool unicode = false;
  bool wantsReply = true;
  bool done = false;
  LRESULT result = 0;
  std::shared_ptr<ThreadQueue> sender;
};

// Input as it arrives from the window system, turned into messages when retrieved:
// hit testing, capture and focus are looked at then, as the program sees them.
struct RawInput {
  enum Kind { None, MouseMove, MouseDown, MouseUp, Wheel, HWheel, Leave, KeyDown, KeyUp, ImeCommit } kind = None;
  POINT screen;
  int button = 0;  // 1 left, 2 right, 3 middle, 4/5 extra
  int delta = 0;
  UINT vk = 0;
  UINT scan = 0;
  bool extended = false;
  bool autoRepeat = false;
  std::u16string text;
  bool alt = false, ctrl = false, shift = false;
  WPARAM keys = 0;  // MK_ flags after the event
  HWND surfaceWindow = nullptr;
  bool cooked = false;
  bool dropped = false;
};

// An entry of the posted queue: a message, or raw input to be cooked.
struct Posted {
  MSG msg;
  std::shared_ptr<RawInput> raw;  // input, turned into a message when first looked at
};

// A timer of the thread's queue; `due` in NowMs() milliseconds.
struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t due = 0;
};

// A hook of the thread; a removed one stays marked until no hook call is running.
struct Hook {
  HHOOK handle = nullptr;
  int id = 0;
  HOOKPROC proc = nullptr;
  bool unicode = false;
  bool removed = false;
};

// The message queue of one thread, made on its first use there and shared (by pointer)
// with the threads that send or post to it.
struct ThreadQueue {
  DWORD threadId = 0;
  bool qtThread = false;  // runs the Qt event loop: wait there, so window-system input comes in

  // Shared with other threads (under m).
  core::Mutex m;
  std::condition_variable_any cv;
  bool dead TAGVANE_GUARDED_BY(m) = false;
  std::uint64_t generation TAGVANE_GUARDED_BY(m) = 0;  // bumped on every arrival
  std::deque<std::shared_ptr<SentMessage>> sent TAGVANE_GUARDED_BY(m);
  std::deque<Posted> posted TAGVANE_GUARDED_BY(m);

  // The thread's own state.
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::vector<std::shared_ptr<Hook>> hooks;  // newest first
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  BYTE keys[256] = {};
  MSG last;
  std::vector<SentMessage*> receiving;  // cross-thread messages being handled
  std::map<DWORD, std::u16string> keyTexts;
  DWORD nextKeyText = 1;
  // Mouse tracking.
  HWND trackWindow = nullptr;
  DWORD trackFlags = 0;
  DWORD hoverTime = 400;
  POINT hoverPoint;
  std::uint64_t hoverStart = 0;
  HWND lastMouseWindow = nullptr;
  LRESULT lastHit = HTNOWHERE;
  // Double clicks.
  std::uint64_t lastDownTime = 0;
  POINT lastDownPoint;
  HWND lastDownWindow = nullptr;
  int lastDownButton = 0;
  bool lastDownWasDouble = false;
  // Partial characters between 8-bit and UTF-16 procedures.
  char16_t pendingHigh = 0;
  std::string pendingUtf8;
  int modalLoops = 0;
  // Alt went down (seen by DefWindowProc) and no other key nor a mouse button since: its
  // release enters the menu bar.
  bool menuKeyAlone = false;
};

// The calling thread's queue, made on first use and kept for the thread's life.
ThreadQueue& MyQueue();
std::shared_ptr<ThreadQueue> MyQueueRef();
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread);  // null when the thread has none; any thread
void Wake(ThreadQueue& q);  // after adding something under q.m; any thread
// Queues window-system input for the thread of the window whose surface received it;
// nothing when that window or its queue is gone. Any thread.
void PostRaw(HWND surfaceWindow, std::unique_ptr<RawInput> raw);
// Where the pointer is now, in screen coordinates.
POINT CursorPosNow();

// Sending into window procedures.
// Calls the window's procedure on this thread (its own), with the WH_CALLWNDPROC and
// WH_CALLWNDPROCRET hooks around it; 0 when a hook destroyed the window first.
LRESULT Deliver(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode);
// SendMessage: delivers at once on the window's thread, else waits for that thread to
// handle it; 0 with ERROR_INVALID_WINDOW_HANDLE (1400) for no window. Any thread.
LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode = false);
// Calls a procedure, converting text messages between the caller's and the procedure's
// character size (UTF-8 ⇄ UTF-16).
LRESULT CallConverted(WNDPROC proc, bool procUnicode, bool callerUnicode, HWND h, UINT msg, WPARAM wParam,
                      LPARAM lParam);
// The first live hook of this thread of kind `id` (it calls the next itself); 0 when none.
LRESULT CallHooks(int id, int code, WPARAM wParam, LPARAM lParam);
bool HasHook(int id);
// Handles every message other threads sent to this one, answering each.
void HandleIncomingSent();
// Waits until the queue's generation moves on from `generation` or the time passes
// (milliseconds, INFINITE).
void WaitForInput(DWORD timeout, std::uint64_t generation);
// Whether the calling thread runs the Qt application (false before there is one).
bool OnQtThread();
// Sends WM_MOUSEHOVER when the tracked pointer has rested long enough.
void CheckHover(ThreadQueue& q);
void SetCursorPosNow(POINT pt);
// Runs pending Qt events, on the Qt thread only (elsewhere nothing).
void ProcessQtEvents();
std::uint64_t NowMs();
// A window's timers and posted messages (not its raw input) dropped from this thread's
// queue, as it goes away.
void KillWindowTimers(HWND h);
void DropWindowMessages(HWND h);

// --- monitors (WinUser_Monitors.cpp; any thread) ------------------------------------

// A monitor as the window system's screen gives it: its whole rectangle, its work area (the
// rectangle without panels and docks) and its logical resolution.
struct MonitorArea {
  RECT rect{};
  RECT work{};
  bool primary = false;
  int dpi = 96;
};
// Every monitor, the primary first; never empty. Follows screens added, removed or resized.
std::vector<MonitorArea> MonitorAreas();
// The monitor the rectangle overlaps most; with `nearest` the closest one when it overlaps
// none, else -1.
int MonitorIndexOfRect(const RECT& r, bool nearest);
MonitorArea MonitorOfRect(const RECT& r);
// The rectangle moved (and shrunk where it is larger) so that it lies wholly in the area.
RECT FitRectInto(const RECT& r, const RECT& area);

// --- geometry, painting, input (shared between the units) --------------------------

POINT ClientOrigin(Window* w);  // screen coordinates of the client area's corner
POINT WindowOrigin(Window* w);  // screen coordinates of the window's corner
QRect ScreenRect(Window* w);
QRect PrimaryScreenRect();  // the desktop window's rectangle: the primary monitor
QRect ScreenClient(Window* w);
bool SetPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags);
void NcCalc(Window* w, RECT* rc);  // the default client area within a window rectangle
LRESULT NcHitTest(Window* w, POINT screen);
void NcPaint(Window* w, HDC windowDC);
void FillMinMax(Window* w, MINMAXINFO* mmi);
void Invalidate(Window* w, const QRegion* clientRgn, UINT flags);
void EraseNow(Window* w);
void ResizeBacking(Window* top);
void SurfaceChanged(Window* top);  // repaint the Qt window
void SyncSurface(Window* top);  // geometry, visibility, z-order to the Qt window
void ActivateSurface(Window* top);
QObject* SurfaceObject(Window* top);  // where window-system events for it go; null when none
void SurfaceCapture(Window* top, bool on);
void SurfaceCursor(HCURSOR cursor);
bool Activate(Window* w, bool mouse);  // w: top-level or null
void FocusLost(Window* w);  // w is going away or hidden: move focus, capture, activation off it
HWND WindowAt(POINT screen, LRESULT* hit);  // the window under a point, by WM_NCHITTEST
bool Cook(ThreadQueue& q, RawInput& raw, MSG& msg);  // input into a message; false: drop it
bool Consume(ThreadQueue& q, MSG& msg);  // side effects of removing an input message; false: eaten
void ReleaseWindowDCs(Window* w);
LRESULT DefProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode);
bool CursorHidden();
// Scroll bars (WinUser_Scroll.cpp).
void PaintScrollBars(Window* w, HDC windowDC);
void TrackScrollBar(Window* w, int bar, POINT screen);
QRect ScrollBarRect(Window* w, int bar);  // window coordinates; empty when not shown
// Carets (WinUser_Caret.cpp): hidden around painting of their window.
void CaretPaintBegin(HWND h);
void CaretPaintEnd(HWND h);
void CaretWindowGone(HWND h);
// Shapes and layers (WinUser_Layered.cpp, WinUser_Screen.cpp).
bool InWindowRegion(Window* w, POINT screen);
void LayeredWindowGone(Window* w);
// Our shown top-level windows over the desktop colour, into a picture of the area's size.
void ComposeScreenInto(QImage& picture, const QRect& area);
// The picture a shown top-level window puts on the screen: its drawing (or layered
// picture) with its shape, colour key and alpha applied, premultiplied ARGB.
QImage LayerImage(Window* top);
// XOR what the screen DC's writes left on the screen over a window's picture, window
// coordinates; nothing when there is none there.
void ApplyScreenOverlay(QImage& picture, const QRect& screenRect);
// A DC over the screen. Its picture is composed (and kept to find what was drawn) only
// when its pixels are first read or written, so a DC only measured with costs nothing.
HDC MakeScreenDC();
bool ReleaseScreenDC(HDC hdc);  // false when hdc is not a screen DC
// Input methods (WinUser_Ime.cpp): a committed text for the focus window.
void DeliverImeCommit(HWND focus, const std::u16string& text);
QRect ImeCursorRect(HWND top);  // window coordinates of the top-level window; empty when none
// The cursor's confinement (WinUser_Layered.cpp).
POINT ClipCursorPoint(POINT p);
// The clipboard (WinUser_Clipboard.cpp): its owner renders what it delayed before the
// window, or the thread that runs it, goes.
void ClipboardOwnerGoing(HWND window);
void ClipboardThreadEnding();
int StockCursorId(HCURSOR c);  // 0 for a cursor that is not a stock one

// Text helpers (any thread; invalid UTF-8 decodes as replacement characters; Upper and
// Upper16 change ASCII letters only).
std::u16string FromUtf8(const char* s, int n = -1);
std::string ToUtf8(std::u16string_view s);
std::string Upper(std::string_view s);
std::u16string Upper16(std::u16string_view s);

}  // namespace wnd
