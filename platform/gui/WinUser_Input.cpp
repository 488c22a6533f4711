// Input: window-system mouse and keyboard events turned into messages (hit testing,
// capture, double clicks, mouse activation, cursor shape, mouse leave and hover), key
// state and translation into characters, focus, activation and capture.
#include <algorithm>
#include <cstdlib>

#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// Guards gCursor, which CursorPosNow and SetCursorPosNow copy as a whole so that x and y come from
// the same update. As a function-local static it is built on first use, whatever the start-up
// order.
std::mutex& CursorLock() {
  static std::mutex m;
  return m;
}
POINT gCursor{0, 0};
HCURSOR gCurrentCursor = nullptr;
int gShowCount = 0;

struct StockCursor {
  int id;
};
// The address of an entry is itself the cursor handle, so entries must keep their place for the
// life of the program. Stock goes from id to address and StockCursorId goes back.
StockCursor gStock[] = {{32512}, {32513}, {32514}, {32515}, {32516}, {32642}, {32643},
                        {32644}, {32645}, {32646}, {32648}, {32649}, {32650}, {32651}};

HCURSOR Stock(int id) {
  for (auto& s : gStock)
    if (s.id == id) return reinterpret_cast<HCURSOR>(&s);
  return nullptr;
}

bool IsButtonDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
      m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK || m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN ||
      m == WM_NCMBUTTONDOWN || m == WM_NCLBUTTONDBLCLK || m == WM_NCRBUTTONDBLCLK || m == WM_NCMBUTTONDBLCLK;
}
bool IsNcMouse(UINT m) { return m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK; }
bool IsClientMouse(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MBUTTONDBLCLK; }

// Places a message directly ahead of the queue entry that owns raw. If no entry owns it any more,
// the search ends at end() and the message goes last. It takes the queue lock itself.
void InsertBefore(ThreadQueue& q, RawInput* raw, const MSG& m) {
  core::MutexLock lock(q.m);
  auto it = std::find_if(q.posted.begin(), q.posted.end(), [&](const Posted& e) { return e.raw.get() == raw; });
  Posted p;
  p.msg = m;
  q.posted.insert(it, std::move(p));
}

// Leave tracking is one-shot: the window and message are copied out first, then all tracking,
// hover included, is cleared. With a raw event the leave is queued ahead of the event that caused
// it; without one it is posted like an ordinary message.
void LeaveTracked(ThreadQueue& q, RawInput* raw) {
  if (!(q.trackFlags & TME_LEAVE) || !q.trackWindow) return;
  MSG m;
  m.hwnd = q.trackWindow;
  m.message = (q.trackFlags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
  m.time = GetTickCount();
  m.pt = raw ? raw->screen : POINT{};
  q.trackFlags = 0;
  q.trackWindow = nullptr;
  if (raw) InsertBefore(q, raw, m);
  else PostMessageA(m.hwnd, m.message, 0, 0);
}

// Only the low 16 bits of each coordinate survive, so a negative value is kept in two's
// complement: x = -5 becomes 0xFFFB, and a reader must sign-extend each half.
LPARAM Pack(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Inserting item i at position i keeps the order of the batch: a, b put before a waiting x gives
// a, b, x. Inserting each one at position 0 would reverse them. The generation changes under the
// same lock as the queue.
void PostFront(ThreadQueue& q, std::vector<MSG> msgs) {
  core::MutexLock lock(q.m);
  for (size_t i = 0; i < msgs.size(); ++i) {
    Posted p;
    p.msg = msgs[i];
    q.posted.insert(q.posted.begin() + static_cast<std::ptrdiff_t>(i), std::move(p));
  }
  ++q.generation;
}

// Bit 0x80 means held, bit 1 is the toggle. The toggle flips only when a key goes from up to down,
// so auto-repeat leaves it alone: 0x00, press 0x81, repeat 0x81, release 0x01, next press 0x80,
// release 0x00.
void SetKey(BYTE* keys, int vk, bool down) {
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 1;
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= static_cast<BYTE>(~0x80);
  }
}

// Key events name Shift, Ctrl and Alt without a side, so the left-hand key mirrors the general
// one. The right-hand entries are not touched here.
void SetKeyWithSides(BYTE* keys, int vk, bool down) {
  SetKey(keys, vk, down);
  if (vk == VK_SHIFT) SetKey(keys, VK_LSHIFT, down);
  if (vk == VK_CONTROL) SetKey(keys, VK_LCONTROL, down);
  if (vk == VK_MENU) SetKey(keys, VK_LMENU, down);
}

}  // namespace

POINT CursorPosNow() {
  std::lock_guard lock(CursorLock());
  return gCursor;
}
void SetCursorPosNow(POINT pt) {
  // The point is clipped before the lock is taken, so ClipCursorPoint runs without CursorLock
  // held.
  pt = ClipCursorPoint(pt);
  std::lock_guard lock(CursorLock());
  gCursor = pt;
}
bool CursorHidden() { return gShowCount < 0; }

namespace {

// The end of leave tracking when the pointer leaves every window of the program.
bool CookLeave(ThreadQueue& q, MSG& msg) {
  // Forgetting the last window lets a later TrackMouseEvent see that the pointer is outside and
  // report the leave at once.
  q.lastMouseWindow = nullptr;
  if (!(q.trackFlags & TME_LEAVE) || !q.trackWindow) return false;
  msg.hwnd = q.trackWindow;
  msg.message = (q.trackFlags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
  q.trackFlags = 0;
  q.trackWindow = nullptr;
  return true;
}

// A key goes to the focus window, else as a system key to the active one.
bool CookKey(ThreadQueue& q, const RawInput& raw, MSG& msg) {
  HWND target = q.focus;
  bool sys = false;
  if (!target || !IsWindow(target)) {
    target = q.active;
    sys = true;
  }
  if (!target || !IsWindow(target)) return false;
  bool down = raw.kind == RawInput::KeyDown;
  // A key event carries the modifiers held with it: they are the thread's key state
  // while the key is handled (as the key flags of a mouse message are).
  if (raw.vk != VK_SHIFT && raw.vk != VK_CONTROL && raw.vk != VK_MENU) {
    // Shift and Ctrl events are excluded because Consume records those keys from their own
    // messages. For other keys this also repairs a modifier whose press or release this thread did
    // not see.
    SetKeyWithSides(q.keys, VK_SHIFT, raw.shift);
    SetKeyWithSides(q.keys, VK_CONTROL, raw.ctrl);
  }
  // Alt alone makes a system key, as do F10 and the Alt key itself. Ctrl with Alt stays an
  // ordinary key, since AltGr is reported as that pair and its characters must arrive as WM_CHAR,
  // not WM_SYSCHAR.
  if ((raw.alt && !raw.ctrl) || raw.vk == VK_F10 || (raw.vk == VK_MENU && !raw.ctrl)) sys = true;
  msg.hwnd = target;
  msg.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  msg.wParam = raw.vk;
  // Repeat count 1 sits in the low word, the scan code in bits 16 to 23, the extended flag in bit
  // 24 and Alt in bit 29. Bit 30 says the key was already down and bit 31 that it is going up. For
  // scan 0x1E a first press gives 0x001E0001 and the release 0xC01E0001.
  DWORD l = 1 | ((raw.scan & 0xFF) << 16) | (raw.extended ? (1u << 24) : 0) | (raw.alt ? (1u << 29) : 0);
  if (!down || raw.autoRepeat) l |= 1u << 30;
  if (!down) l |= 1u << 31;
  // Going through LONG carries bit 31 into the sign, so the lParam of a release is negative even
  // where LPARAM is wider than 32 bits.
  msg.lParam = static_cast<LPARAM>(static_cast<LONG>(l));
  if (down && !raw.text.empty()) {
    // Texts are removed when TranslateMessage uses them, but a program need not call it for every
    // key. Dropping an entry once more than 256 are held keeps the table from growing without end.
    if (q.keyTexts.size() > 256) q.keyTexts.erase(q.keyTexts.begin());
    // The text does not fit in a MSG, so lPrivate carries the number under which TranslateMessage
    // finds it. TranslateMessage reads 0 as no stored text.
    msg.lPrivate = q.nextKeyText++;
    q.keyTexts[msg.lPrivate] = raw.text;
  }
  return true;
}

// The wheel turns in the focus window, else in the active one.
bool CookWheel(ThreadQueue& q, const RawInput& raw, MSG& msg) {
  // A focus handle whose window is gone counts as no focus, and the active window is used instead.
  HWND target = q.focus && IsWindow(q.focus) ? q.focus : q.active;
  if (!target || !IsWindow(target)) return false;
  msg.hwnd = target;
  msg.message = raw.kind == RawInput::Wheel ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
  // Key flags go in the low word and the signed turn in the high word: a delta of -120 is stored
  // as 0xFF88 and must be read back as a SHORT.
  msg.wParam = MAKEWPARAM(static_cast<WORD>(raw.keys), static_cast<WORD>(static_cast<SHORT>(raw.delta)));
  // Wheel messages carry screen coordinates, unlike the client mouse messages built by CookMouse.
  msg.lParam = Pack(raw.screen);
  return true;
}

// A click on a disabled window (the owner of a modal one) brings its pop-up forward and
// goes no further.
void RefuseDisabledClick(HWND target, const RawInput& raw) {
  // HTERROR in the low word tells the window that the pointer was refused. Any press is reported
  // as WM_LBUTTONDOWN, whichever button it was, and other events as WM_MOUSEMOVE.
  Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
       MAKELPARAM(static_cast<WORD>(HTERROR),
                  static_cast<WORD>(raw.kind == RawInput::MouseDown ? WM_LBUTTONDOWN : WM_MOUSEMOVE)));
  if (raw.kind == RawInput::MouseDown) {
    HWND popup = GetWindow(target, GW_ENABLEDPOPUP);
    if (Window* pw = Get(popup)) Activate(pw, true);
    MessageBeep(0);
  }
}

// The client or non-client message of a button going down or up, a press close enough
// in time and place to the last one on the same window being a double click (client
// areas only for classes that ask for them). 0 for a button the system does not have.
UINT ButtonMessage(ThreadQueue& q, const RawInput& raw, HWND target, const Window& w, bool client) {
  // Indexed by button number, with slot 0 unused. The message numbers run down, up, double for
  // each button, so adding 1 gives the release and adding 2 the double click: 0x204, 0x205 and
  // 0x206 for the right button.
  static const UINT downs[] = {0, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  if (raw.button < 1 || raw.button > 3) return 0;
  UINT m = downs[raw.button];
  if (raw.kind == RawInput::MouseUp) m += 1;
  if (raw.kind == RawInput::MouseDown) {
    std::uint64_t now = NowMs();
    // The system metric is the full size of the rectangle, so half of it is allowed on each side
    // of the last press.
    bool near = std::abs(raw.screen.x - q.lastDownPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
        std::abs(raw.screen.y - q.lastDownPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // A press after a double click starts afresh: four quick presses give single, double, single,
    // double. Without lastDownWasDouble the third press would be a double click too.
    bool dbl = !q.lastDownWasDouble && q.lastDownButton == raw.button && q.lastDownWindow == target && near &&
        now - q.lastDownTime <= GetDoubleClickTime();
    // The downgrade comes before the state is stored, so for a class without CS_DBLCLKS every
    // client press is remembered as a single one. Non-client presses are not subject to the class
    // style.
    if (dbl && client && !(w.cls->style & CS_DBLCLKS)) dbl = false;
    if (dbl) m += 2;
    q.lastDownWasDouble = dbl;
    q.lastDownTime = now;
    q.lastDownPoint = raw.screen;
    q.lastDownWindow = target;
    q.lastDownButton = raw.button;
  }
  // Client and non-client button messages run in the same order, so a fixed shift converts them:
  // 0x204 - 0x201 + 0xA1 = 0xA4, which is WM_NCRBUTTONDOWN.
  return client ? m : m - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
}

// Leaving the tracked window (or its client area, when tracking that) ends tracking; a
// move beyond the hover rectangle starts the hover time again.
void NoteMouseTracking(ThreadQueue& q, RawInput& raw, HWND target, bool client) {
  if (q.trackWindow && (q.trackFlags & TME_LEAVE)) {
    bool ncTrack = (q.trackFlags & TME_NONCLIENT) != 0;
    // The flags are equal when the pointer is in the area that is not tracked: client tracking
    // (ncTrack false) with a non-client hit (client false) counts as a leave, although the window
    // is the same.
    if (q.trackWindow != target || ncTrack == client) LeaveTracked(q, &raw);
  }
  if ((q.trackFlags & TME_HOVER) && q.trackWindow == target) {
    // Distance is measured from the stored hover point, not from the last move, so small jitter
    // within 4 pixels does not restart the timer, while a slow drift does once it passes that
    // limit.
    if (std::abs(raw.screen.x - q.hoverPoint.x) > 4 || std::abs(raw.screen.y - q.hoverPoint.y) > 4) {
      q.hoverPoint = raw.screen;
      q.hoverStart = NowMs();
    }
  }
}

// Mouse moves and buttons: to the capture window, else to the window under the pointer
// when it belongs to this thread.
bool CookMouse(ThreadQueue& q, RawInput& raw, MSG& msg) {
  // The position is recorded before any target is chosen, so GetCursorPos stays current even when
  // the event yields no message.
  SetCursorPosNow(raw.screen);
  HWND target;
  LRESULT hit;
  if (q.capture && IsWindow(q.capture)) {
    target = q.capture;
    // Captured input counts as client input wherever the pointer is, so client coordinates may be
    // negative or beyond the window's size.
    hit = HTCLIENT;
  } else {
    target = WindowAt(raw.screen, &hit);
    if (!target) return false;
  }
  Window* w = Get(target);
  // Window state and messages belong to the owning thread, so an event over another thread's
  // window is dropped here.
  if (!w || w->thread != q.threadId) return false;
  if (hit == HTERROR) {
    RefuseDisabledClick(target, raw);
    return false;
  }
  bool client = hit == HTCLIENT;
  UINT base = 0;
  if (raw.kind == RawInput::MouseMove) {
    base = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
  } else {
    base = ButtonMessage(q, raw, target, *w, client);
    if (base == 0) return false;
  }
  NoteMouseTracking(q, raw, target, client);
  // TrackMouseEvent compares these two with its request to tell whether the pointer is already
  // outside, and CheckHover sends lastHit with a non-client hover.
  q.lastMouseWindow = target;
  q.lastHit = hit;
  msg.hwnd = target;
  msg.message = base;
  if (client) {
    // Client messages carry key flags and client coordinates; non-client ones carry the hit code
    // and screen coordinates. Consume relies on this difference when it reads wParam.
    POINT c = raw.screen;
    ScreenToClient(target, &c);
    msg.wParam = raw.keys;
    msg.lParam = Pack(c);
  } else {
    msg.wParam = static_cast<WPARAM>(hit);
    msg.lParam = Pack(raw.screen);
  }
  return true;
}

}  // namespace

// Turns one raw event into at most one message. False means there is nothing to hand on: no usable
// target, a refused click, or a commit already delivered. Effects such as the recorded pointer
// position or an ended leave tracking remain even then.
bool Cook(ThreadQueue& q, RawInput& raw, MSG& msg) {
  msg.pt = raw.screen;
  // A time already set by the caller is kept; 0 means not set.
  msg.time = msg.time ? msg.time : GetTickCount();
  switch (raw.kind) {
    case RawInput::ImeCommit: {
      // The input method's messages go to the focus window as they are taken.
      HWND target = q.focus;
      // The composition messages are sent directly, so they are finished before Cook returns and
      // no message is left to hand on.
      if (target && IsWindow(target)) DeliverImeCommit(target, raw.text);
      return false;
    }
    case RawInput::Leave: return CookLeave(q, msg);
    case RawInput::KeyDown:
    case RawInput::KeyUp: return CookKey(q, raw, msg);
    case RawInput::Wheel:
    case RawInput::HWheel: return CookWheel(q, raw, msg);
    default: return CookMouse(q, raw, msg);
  }
}

// Applies what must happen as a message is taken: mouse activation first, then the cursor shape,
// then the key state. False means the message must be dropped. Each Send can run a handler that
// destroys the target, hence the repeated IsWindow checks.
bool Consume(ThreadQueue& q, MSG& msg) {
  UINT m = msg.message;
  bool mouse = IsClientMouse(m) || IsNcMouse(m);
  // Alt used with another key or with the mouse never enters the menu bar on its release.
  if (((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && msg.wParam != VK_MENU) || (mouse && IsButtonDown(m)))
    q.menuKeyAlone = false;
  if (mouse && IsButtonDown(m)) {
    Window* w = Get(msg.hwnd);
    Window* top = TopOf(w);
    // A press activates only a top-level window that is not active yet and does not refuse
    // activation. While the mouse is captured, clicks leave activation alone.
    if (top && top->handle != q.active && !(top->exStyle & WS_EX_NOACTIVATE) && !q.capture) {
      LRESULT hit = IsNcMouse(m) ? static_cast<LRESULT>(msg.wParam) : HTCLIENT;
      HWND th = top->handle;
      // The question goes to the clicked window, which may be a child, with the top-level window
      // in wParam and the hit code and mouse message in lParam.
      LRESULT r = Send(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(th),
                       MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(m)));
      if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && IsWindow(th)) Activate(Get(th), true);
      // An eaten press returns before the key state is updated, so GetKeyState does not show the
      // button as held.
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return false;
      if (!IsWindow(msg.hwnd)) return false;
    }
  }
  // During a capture the window is not asked for a cursor, so the shape set by the capturing
  // window stays.
  if (mouse && !q.capture) {
    LRESULT hit = IsNcMouse(m) ? static_cast<LRESULT>(msg.wParam) : HTCLIENT;
    Send(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
         MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(m)));
    if (!IsWindow(msg.hwnd)) return false;
  }
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: SetKey(q.keys, VK_LBUTTON, true); break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: SetKey(q.keys, VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK: SetKey(q.keys, VK_RBUTTON, true); break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: SetKey(q.keys, VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK: SetKey(q.keys, VK_MBUTTON, true); break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: SetKey(q.keys, VK_MBUTTON, false); break;
    case WM_KEYDOWN:
    // The mask keeps the index inside the 256-byte key table whatever a posted message holds in
    // wParam.
    case WM_SYSKEYDOWN: SetKeyWithSides(q.keys, static_cast<int>(msg.wParam & 0xFF), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: SetKeyWithSides(q.keys, static_cast<int>(msg.wParam & 0xFF), false); break;
    default: break;
  }
  if (IsClientMouse(m)) {
    // The flags in the message bring Shift and Ctrl up to date even if their key events went
    // elsewhere. Non-client messages are left out because their wParam is a hit code, whose bits
    // would be misread as modifiers.
    SetKeyWithSides(q.keys, VK_SHIFT, (msg.wParam & MK_SHIFT) != 0);
    SetKeyWithSides(q.keys, VK_CONTROL, (msg.wParam & MK_CONTROL) != 0);
  }
  return true;
}

// Has to be called repeatedly, since it compares the clock with hoverStart instead of setting a
// timer. A hover fires once per request: its flag is cleared before the message is posted.
void CheckHover(ThreadQueue& q) {
  if (!(q.trackFlags & TME_HOVER) || !q.trackWindow) return;
  if (NowMs() - q.hoverStart < q.hoverTime) return;
  q.trackFlags &= ~TME_HOVER;
  HWND h = q.trackWindow;
  // The window is kept while a leave is still wanted, or that leave would have no target.
  if (!(q.trackFlags & TME_LEAVE)) q.trackWindow = nullptr;
  POINT p = q.hoverPoint;
  bool nc = q.trackFlags & TME_NONCLIENT;
  if (!nc) ScreenToClient(h, &p);
  WPARAM keys = 0;
  if (q.keys[VK_LBUTTON] & 0x80) keys |= MK_LBUTTON;
  if (q.keys[VK_RBUTTON] & 0x80) keys |= MK_RBUTTON;
  if (q.keys[VK_SHIFT] & 0x80) keys |= MK_SHIFT;
  if (q.keys[VK_CONTROL] & 0x80) keys |= MK_CONTROL;
  // A non-client hover carries the last hit code and screen coordinates, a client hover the held
  // keys and client coordinates.
  PostMessageA(h, nc ? WM_NCMOUSEHOVER : WM_MOUSEHOVER, nc ? static_cast<WPARAM>(q.lastHit) : keys, Pack(p));
}

// Moves activation within the calling thread; null deactivates it. The order is hook, raising,
// messages to the old window, the change of q.active, messages to the new window, then focus. It
// fails for a window of another thread, a child window, a hook veto, or a new window destroyed by
// a handler on the way.
bool Activate(Window* w, bool mouse) {
  ThreadQueue& q = MyQueue();
  HWND nh = w ? w->handle : nullptr;
  if (q.active == nh) return true;
  if (w && (w->thread != q.threadId || !w->TopLevel())) return false;
  if (w) w->shownWithoutActivation = false;
  HWND oldh = q.active;
  if (nh && HasHook(WH_CBT)) {
    // The hook is asked before the window order or q.active changes, so a nonzero answer leaves
    // the old window active.
    CBTACTIVATESTRUCT c{mouse ? TRUE : FALSE, oldh};
    if (CallHooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(nh), reinterpret_cast<LPARAM>(&c))) return false;
  }
  if (w) {
    // To the top of its band, unless no shown window is above it already.
    Window* first = nullptr;
    {
      // The table lock covers just the search and is released before SetPos and the sends below.
      std::lock_guard lock(TableLock());
      for (Window* s : Desktop()->children)
        if ((s->exStyle & WS_EX_TOPMOST) == (w->exStyle & WS_EX_TOPMOST) && (s->style & WS_VISIBLE)) {
          first = s;
          break;
        }
    }
    // SWP_NOACTIVATE keeps the raise from starting another activation inside this one.
    if (first != w) SetPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!IsWindow(nh)) return false;
  }
  if (Window* o = Get(oldh)) {
    // The old window is told while q.active still names it, so GetActiveWindow called from these
    // handlers returns the old window.
    Send(oldh, WM_NCACTIVATE, FALSE, 0);
    if (IsWindow(oldh))
      Send(oldh, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (o->style & WS_MINIMIZE) ? 1 : 0), reinterpret_cast<LPARAM>(nh));
  }
  // This is set before the new window hears of it: a SetFocus from its WM_ACTIVATE handler then
  // finds the top-level window already active and does not activate again.
  q.active = nh;
  // An Alt pressed in another window (Alt+Tab) is not a menu key here.
  q.menuKeyAlone = false;
  if (!nh) {
    // With no successor the whole thread becomes inactive, so each of its top-level windows is
    // told and the focus is given up.
    for (auto& t : ThreadTopLevels(q.threadId)) Send(t->handle, WM_ACTIVATEAPP, FALSE, 0);
    if (q.focus) SetFocus(nullptr);
    return true;
  }
  if (!oldh)
    for (auto& t : ThreadTopLevels(q.threadId)) Send(t->handle, WM_ACTIVATEAPP, TRUE, 0);
  if (!IsWindow(nh)) return false;
  Send(nh, WM_NCACTIVATE, TRUE, 0);
  if (!IsWindow(nh)) return false;
  Send(nh, WM_ACTIVATE, MAKEWPARAM(mouse ? WA_CLICKACTIVE : WA_ACTIVE, (w->style & WS_MINIMIZE) ? 1 : 0),
       reinterpret_cast<LPARAM>(oldh));
  if (!IsWindow(nh)) return false;
  ActivateSurface(w);
  // Nobody took the focus into the new window: it leaves the old one.
  Window* f = Get(q.focus);
  // The test on q.active covers a handler that activated yet another window meanwhile; the focus
  // is then no longer this call's concern.
  if (q.active == nh && f && TopOf(f) != w) SetFocus(nullptr);
  return true;
}

// Withdraws capture, activation and focus from a window that can no longer hold them, descendants
// included for capture and focus. Capture goes first, so its owner hears of the loss before
// activation moves.
void FocusLost(Window* w) {
  ThreadQueue& q = MyQueue();
  auto inside = [&](HWND h) {
    Window* x = Get(h);
    return x && (x == w || IsDescendant(w, x));
  };
  if (q.capture && inside(q.capture)) ReleaseCapture();
  if (w->TopLevel() && q.active == w->handle) {
    Window* next = nullptr;
    // A visible, enabled owner comes first, so closing a dialog returns to the window that opened
    // it. Otherwise the first suitable top-level window of the thread is taken, and if there is
    // none, Activate receives null and the thread becomes inactive.
    if (Window* o = Get(w->owner); o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) next = o;
    if (!next)
      for (auto& t : ThreadTopLevels(q.threadId)) {
        if (t.get() == w || !(t->style & WS_VISIBLE) || (t->style & (WS_DISABLED | WS_MINIMIZE))) continue;
        if (t->exStyle & WS_EX_NOACTIVATE) continue;
        next = t.get();
        break;
      }
    Activate(next, false);
  }
  // Tested again after Activate, which may already have moved the focus. A window that is not
  // being destroyed keeps its focus here.
  if (w->destroying && q.focus && inside(q.focus)) SetFocus(nullptr);
}

}  // namespace wnd

using namespace wnd;

// --- focus, activation, capture ---------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
  // Returns the previous focus window, so null can mean either failure or that nothing had the
  // focus.
  ThreadQueue& q = MyQueue();
  HWND old = q.focus && IsWindow(q.focus) ? q.focus : nullptr;
  if (!hwnd) {
    // Cleared before the message is sent, so GetFocus inside the WM_KILLFOCUS handler already
    // returns null.
    q.focus = nullptr;
    if (old) Send(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  Window* w = Get(hwnd);
  if (!w || w->IsDesktop() || w->thread != q.threadId) {
    SetLastError(1400);
    return nullptr;
  }
  if (old == hwnd) return old;
  if (HasHook(WH_CBT) &&
      CallHooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(old)))
    return nullptr;
  Window* top = TopOf(w);
  if (top && q.active != top->handle) {
    if (!Activate(top, false)) return nullptr;
    if (!IsWindow(hwnd)) return nullptr;
    // Activation sends WM_ACTIVATE, whose handler may have put the focus on this very window;
    // sending the focus messages again would double them.
    if (q.focus == hwnd) return old;
    // Activation may also have moved the focus elsewhere, so the window that must receive
    // WM_KILLFOCUS is read again.
    old = q.focus && IsWindow(q.focus) ? q.focus : nullptr;
  }
  q.focus = hwnd;
  if (old) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have set another focus or destroyed the window. WM_SETFOCUS goes
  // out only if this request still stands.
  if (q.focus == hwnd && IsWindow(hwnd)) Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  ThreadQueue& q = MyQueue();
  // The stored handle can outlive its window, so a stale one is reported as null. GetActiveWindow
  // and GetCapture do the same.
  return q.focus && IsWindow(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  ThreadQueue& q = MyQueue();
  HWND old = q.active;
  Window* w = hwnd ? Get(hwnd) : nullptr;
  if (hwnd && !w) return nullptr;
  // A child stands for its top-level window, because Activate accepts only those. A null handle
  // passes through and deactivates the thread.
  if (w) w = TopOf(w);
  return Activate(w, false) ? old : nullptr;
}
HWND GetActiveWindow() {
  ThreadQueue& q = MyQueue();
  return q.active && IsWindow(q.active) ? q.active : nullptr;
}
BOOL SetForegroundWindow(HWND hwnd) {
  Window* w = Get(hwnd);
  if (!w) return FALSE;
  // Only a window of the calling thread can be brought forward, as Activate works on the caller's
  // own queue.
  if (w->thread != GetCurrentThreadId()) return FALSE;
  return Activate(TopOf(w), false) ? TRUE : FALSE;
}

HWND SetCapture(HWND hwnd) {
  ThreadQueue& q = MyQueue();
  HWND old = q.capture && IsWindow(q.capture) ? q.capture : nullptr;
  Window* w = Get(hwnd);
  // A bad handle or another thread's window leaves the present capture in place and returns its
  // holder.
  if (!w || w->thread != q.threadId) return old;
  // Stored before WM_CAPTURECHANGED is sent, so the losing window's handler sees the new holder
  // through GetCapture.
  q.capture = hwnd;
  SurfaceCapture(TopOf(w), true);
  if (old && old != hwnd) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}
HWND GetCapture() {
  ThreadQueue& q = MyQueue();
  return q.capture && IsWindow(q.capture) ? q.capture : nullptr;
}
BOOL ReleaseCapture() {
  ThreadQueue& q = MyQueue();
  HWND old = q.capture;
  // Cleared before the message goes out, so a WM_CAPTURECHANGED handler that calls ReleaseCapture
  // again finds nothing to release and the calls do not recurse.
  q.capture = nullptr;
  if (Window* w = Get(old)) {
    SurfaceCapture(TopOf(w), false);
    Send(old, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

// Each thread tracks one window at a time. The request lives in the queue until NoteMouseTracking,
// CookLeave or CheckHover ends it, and a program wanting another leave or hover must ask again.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme || tme->cbSize < sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadQueue& q = MyQueue();
  if (tme->dwFlags & TME_QUERY) {
    tme->dwFlags = q.trackWindow ? q.trackFlags : 0;
    tme->hwndTrack = q.trackWindow;
    tme->dwHoverTime = q.hoverTime;
    return TRUE;
  }
  if (!IsWindow(tme->hwndTrack)) {
    SetLastError(1400);
    return FALSE;
  }
  if (tme->dwFlags & TME_CANCEL) {
    if (q.trackWindow == tme->hwndTrack) {
      // Only the kinds named in the call are cancelled; the window is forgotten once neither leave
      // nor hover remains.
      q.trackFlags &= ~(tme->dwFlags & (TME_LEAVE | TME_HOVER));
      if (!(q.trackFlags & (TME_LEAVE | TME_HOVER))) q.trackWindow = nullptr;
    }
    return TRUE;
  }
  // Asking for a different window discards the earlier request without sending its leave message.
  // For the same window the new flags are added to the old ones.
  if (q.trackWindow != tme->hwndTrack) q.trackFlags = 0;
  q.trackWindow = tme->hwndTrack;
  q.trackFlags |= tme->dwFlags & (TME_LEAVE | TME_HOVER | TME_NONCLIENT);
  if (tme->dwFlags & TME_HOVER) {
    q.hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
    q.hoverStart = NowMs();
    // The hover rectangle is centred on the pointer's place at the time of the request.
    q.hoverPoint = CursorPosNow();
  }
  // Not over the window now: the leave comes at once.
  bool over = q.lastMouseWindow == tme->hwndTrack && ((q.lastHit == HTCLIENT) != ((tme->dwFlags & TME_NONCLIENT) != 0));
  // Client tracking counts as over only for a client hit, and non-client tracking only for any
  // other hit. LeaveTracked clears every flag, so a hover asked for in the same call ends too.
  if ((tme->dwFlags & TME_LEAVE) && !over) LeaveTracked(q, nullptr);
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = CursorPosNow();
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  SetCursorPosNow(POINT{x, y});
  return TRUE;
}

// --- keyboard ------------------------------------------------------------------------------------

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE b = MyQueue().keys[vk];
  // The held bit moves to the sign bit and the toggle stays in bit 0: 0x81 gives 0x8001, which is
  // negative, and 0x01 gives 1. The table follows messages already taken by this thread, not the
  // keyboard at this instant.
  return static_cast<SHORT>(((b & 0x80) ? 0x8000 : 0) | (b & 1));
}
BOOL GetKeyboardState(BYTE* state) {
  if (!state) return FALSE;
  // Copies the full table, so the caller's buffer must hold 256 bytes.
  std::copy_n(MyQueue().keys, 256, state);
  return TRUE;
}
BOOL SetKeyboardState(const BYTE* state) {
  if (!state) return FALSE;
  std::copy_n(state, 256, MyQueue().keys);
  return TRUE;
}

// Translates with a fixed US layout and the key state passed in, not the thread's own. It writes
// one character and returns 1, or returns 0 for keys that give none; a null keyState means no key
// is held.
int ToUnicode(UINT vk, UINT, const BYTE* keyState, WCHAR* buffer, int size, UINT) {
  if (!buffer || size <= 0) return 0;
  auto down = [&](int k) { return keyState && (keyState[k] & 0x80); };
  bool shift = down(VK_SHIFT), ctrl = down(VK_CONTROL), alt = down(VK_MENU);
  bool caps = keyState && (keyState[VK_CAPITAL] & 1);
  char16_t c = 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives control codes 1 to 26, so Ctrl+C is 3. With Alt held as well the
    // letter itself is produced. Otherwise Shift and Caps Lock cancel each other: both together
    // give lower case.
    if (ctrl && !alt) c = static_cast<char16_t>(vk - 'A' + 1);
    else c = static_cast<char16_t>((shift != caps) ? vk : vk - 'A' + 'a');
  } else if (vk >= '0' && vk <= '9') {
    if (ctrl) return 0;
    // Ordered by digit, so '2' picks index 2, the at sign, and '0' picks the closing parenthesis.
    static const char16_t shifted[] = u")!@#$%^&*(";
    c = shift ? shifted[vk - '0'] : static_cast<char16_t>(vk);
  } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
    c = static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
  } else {
    switch (vk) {
      case VK_SPACE: c = u' '; break;
      case VK_RETURN: c = ctrl ? u'\n' : u'\r'; break;
      case VK_BACK: c = ctrl ? 0x7F : u'\b'; break;
      // Zero marks no character and is caught by the test after the switch, so Ctrl+Tab returns 0.
      case VK_TAB: c = ctrl ? 0 : u'\t'; break;
      case VK_ESCAPE: c = 0x1B; break;
      case VK_MULTIPLY: c = u'*'; break;
      case VK_ADD: c = u'+'; break;
      case VK_SUBTRACT: c = u'-'; break;
      case VK_DECIMAL: c = u'.'; break;
      case VK_DIVIDE: c = u'/'; break;
      case VK_OEM_1: c = shift ? u':' : u';'; break;
      case VK_OEM_PLUS: c = shift ? u'+' : u'='; break;
      case VK_OEM_COMMA: c = shift ? u'<' : u','; break;
      case VK_OEM_MINUS: c = shift ? u'_' : u'-'; break;
      case VK_OEM_PERIOD: c = shift ? u'>' : u'.'; break;
      case VK_OEM_2: c = shift ? u'?' : u'/'; break;
      case VK_OEM_3: c = shift ? u'~' : u'`'; break;
      case VK_OEM_4: c = ctrl ? 0x1B : shift ? u'{' : u'['; break;
      case VK_OEM_5: c = ctrl ? 0x1C : shift ? u'|' : u'\\'; break;
      case VK_OEM_6: c = ctrl ? 0x1D : shift ? u'}' : u']'; break;
      case VK_OEM_7: c = shift ? u'"' : u'\''; break;
      default: return 0;
    }
  }
  if (!c) return 0;
  buffer[0] = c;
  // The terminator is added only when there is room; callers should go by the returned count.
  if (size > 1) buffer[1] = 0;
  return 1;
}

namespace {
struct ScanEntry {
  UINT vk, scan;
};
// One table serves both directions of MapVirtualKeyA. Scan codes shared with the number pad map to
// the navigation keys, so 0x47 gives VK_HOME, and the VK_NUMPAD codes have no entry.
const ScanEntry kScans[] = {
    {VK_ESCAPE, 0x01},    {'1', 0x02},           {'2', 0x03},         {'3', 0x04},         {'4', 0x05},
    {'5', 0x06},          {'6', 0x07},           {'7', 0x08},         {'8', 0x09},         {'9', 0x0A},
    {'0', 0x0B},          {VK_OEM_MINUS, 0x0C},  {VK_OEM_PLUS, 0x0D}, {VK_BACK, 0x0E},     {VK_TAB, 0x0F},
    {'Q', 0x10},          {'W', 0x11},           {'E', 0x12},         {'R', 0x13},         {'T', 0x14},
    {'Y', 0x15},          {'U', 0x16},           {'I', 0x17},         {'O', 0x18},         {'P', 0x19},
    {VK_OEM_4, 0x1A},     {VK_OEM_6, 0x1B},      {VK_RETURN, 0x1C},   {VK_CONTROL, 0x1D},  {'A', 0x1E},
    {'S', 0x1F},          {'D', 0x20},           {'F', 0x21},         {'G', 0x22},         {'H', 0x23},
    {'J', 0x24},          {'K', 0x25},           {'L', 0x26},         {VK_OEM_1, 0x27},    {VK_OEM_7, 0x28},
    {VK_OEM_3, 0x29},     {VK_SHIFT, 0x2A},      {VK_OEM_5, 0x2B},    {'Z', 0x2C},         {'X', 0x2D},
    {'C', 0x2E},          {'V', 0x2F},           {'B', 0x30},         {'N', 0x31},         {'M', 0x32},
    {VK_OEM_COMMA, 0x33}, {VK_OEM_PERIOD, 0x34}, {VK_OEM_2, 0x35},    {VK_MULTIPLY, 0x37}, {VK_MENU, 0x38},
    {VK_SPACE, 0x39},     {VK_CAPITAL, 0x3A},    {VK_F1, 0x3B},       {VK_F2, 0x3C},       {VK_F3, 0x3D},
    {VK_F4, 0x3E},        {VK_F5, 0x3F},         {VK_F6, 0x40},       {VK_F7, 0x41},       {VK_F8, 0x42},
    {VK_F9, 0x43},        {VK_F10, 0x44},        {VK_NUMLOCK, 0x45},  {VK_SCROLL, 0x46},   {VK_HOME, 0x47},
    {VK_UP, 0x48},        {VK_PRIOR, 0x49},      {VK_SUBTRACT, 0x4A}, {VK_LEFT, 0x4B},     {VK_RIGHT, 0x4D},
    {VK_ADD, 0x4E},       {VK_END, 0x4F},        {VK_DOWN, 0x50},     {VK_NEXT, 0x51},     {VK_INSERT, 0x52},
    {VK_DELETE, 0x53},    {VK_F11, 0x57},        {VK_F12, 0x58},      {VK_LWIN, 0x5B},     {VK_APPS, 0x5D},
};
}  // namespace

UINT MapVirtualKeyA(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC:
      for (auto& e : kScans)
        if (e.vk == code) return e.scan;
      return 0;
    case MAPVK_VSC_TO_VK:
      for (auto& e : kScans)
        if (e.scan == code) return e.vk;
      return 0;
    case MAPVK_VK_TO_CHAR: {
      BYTE none[256] = {};
      WCHAR buf[2];
      // Letters are returned as capitals here because ToUnicode with no key held would give the
      // lower-case form. Other keys give their unshifted character, so VK_OEM_1 yields a
      // semicolon.
      if (code >= 'A' && code <= 'Z') return code;
      return ToUnicode(code, 0, none, buf, 2, 0) == 1 ? buf[0] : 0;
    }
    default: return 0;
  }
}

int GetKeyNameTextW(LONG lParam, WCHAR* buffer, int size) {
  struct KeyName {
    UINT scan;
    const char16_t* name;
    const char16_t* extended;  // with bit 24 set; null: the same name
  };
  static const KeyName kNames[] = {
      {0x01, u"Esc", nullptr},
      {0x0C, u"-", nullptr},
      {0x0D, u"=", nullptr},
      {0x0E, u"Backspace", nullptr},
      {0x0F, u"Tab", nullptr},
      {0x1A, u"[", nullptr},
      {0x1B, u"]", nullptr},
      {0x1C, u"Enter", u"Num Enter"},
      {0x1D, u"Ctrl", u"Right Ctrl"},
      {0x27, u";", nullptr},
      {0x28, u"'", nullptr},
      {0x29, u"`", nullptr},
      {0x2A, u"Shift", nullptr},
      {0x2B, u"\\", nullptr},
      {0x33, u",", nullptr},
      {0x34, u".", nullptr},
      {0x35, u"/", u"Num /"},
      {0x36, u"Right Shift", nullptr},
      {0x37, u"Num *", u"Prnt Scrn"},
      {0x38, u"Alt", u"Right Alt"},
      {0x39, u"Space", nullptr},
      {0x3A, u"Caps Lock", nullptr},
      {0x45, u"Num Lock", u"Pause"},
      {0x46, u"Scroll Lock", nullptr},
      {0x47, u"Num 7", u"Home"},
      {0x48, u"Num 8", u"Up"},
      {0x49, u"Num 9", u"Page Up"},
      {0x4A, u"Num -", nullptr},
      {0x4B, u"Num 4", u"Left"},
      {0x4C, u"Num 5", nullptr},
      {0x4D, u"Num 6", u"Right"},
      {0x4E, u"Num +", nullptr},
      {0x4F, u"Num 1", u"End"},
      {0x50, u"Num 2", u"Down"},
      {0x51, u"Num 3", u"Page Down"},
      {0x52, u"Num 0", u"Insert"},
      {0x53, u"Num Del", u"Delete"},
      {0x57, u"F11", nullptr},
      {0x58, u"F12", nullptr},
      {0x5B, u"Left Windows", nullptr},
      {0x5C, u"Right Windows", nullptr},
      {0x5D, u"Application", nullptr},
  };
  // Reads the same bits that CookKey writes: 0x001E0001 gives scan 0x1E, and 0x011C0001 gives 0x1C
  // with the extended flag, named Num Enter.
  const UINT scan = (static_cast<DWORD>(lParam) >> 16) & 0xFF;
  const bool extended = (static_cast<DWORD>(lParam) >> 24) & 1;
  std::u16string name;
  for (const KeyName& k : kNames)
    if (k.scan == scan) name = extended && k.extended ? k.extended : k.name;
  // The first ten function keys have consecutive scan codes, so the number is computed: 0x3B gives
  // F1 and 0x44 gives F10. F11 and F12 lie elsewhere and are in the table.
  if (name.empty() && scan >= 0x3B && scan <= 0x44)
    for (char c : "F" + std::to_string(scan - 0x3A)) name += static_cast<char16_t>(c);
  if (name.empty()) {
    // Letters and digits are named by their character.
    UINT vk = MapVirtualKeyA(scan, MAPVK_VSC_TO_VK);
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) name = std::u16string(1, static_cast<char16_t>(vk));
  }
  if (!buffer || size <= 0) return 0;
  // A long name is cut to leave room for the terminator, which the returned length does not count.
  // An unknown key gives an empty string and 0.
  int n = std::min(static_cast<int>(name.size()), size - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// TRUE means the message was a key message, not that a character was produced. Characters are
// queued as separate messages and the key message itself stays unchanged.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) return TRUE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  ThreadQueue& q = MyQueue();
  std::u16string text;
  auto it = msg->lPrivate ? q.keyTexts.find(msg->lPrivate) : q.keyTexts.end();
  if (it != q.keyTexts.end()) {
    text = it->second;
    // The stored text is used once. Translating the same message again falls back to ToUnicode and
    // the thread's key state.
    q.keyTexts.erase(it);
  } else {
    WCHAR buf[4];
    int n = ToUnicode(static_cast<UINT>(msg->wParam), 0, q.keys, buf, 4, 0);
    text.assign(buf, static_cast<size_t>(std::max(n, 0)));
  }
  // Keys that move or delete give no character.
  if (msg->wParam == VK_DELETE) text.clear();
  if (text.empty()) return TRUE;
  Window* w = Get(msg->hwnd);
  if (!w) return TRUE;
  UINT cm = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  std::vector<MSG> out;
  auto add = [&](WPARAM unit) {
    // Copying the key message keeps its window, time, position and lParam. lPrivate is reset
    // because the stored text has already been taken.
    MSG m = *msg;
    m.message = cm;
    m.wParam = unit;
    m.lPrivate = 0;
    out.push_back(m);
  };
  if (w->unicode) {
    // One message per UTF-16 unit, so a character outside the basic plane arrives as two, one for
    // each surrogate.
    for (char16_t c : text) add(c);
  } else {
    // Other windows get one message per UTF-8 byte: é arrives as 0xC3 and then 0xA9. The cast to
    // unsigned char keeps bytes above 0x7F from being sign-extended in wParam.
    for (char b : ToUtf8(text)) add(static_cast<unsigned char>(b));
  }
  // The characters go to the front so that they are taken before input already waiting; at the
  // back, a key pressed next could overtake them.
  PostFront(q, std::move(out));
  return TRUE;
}

// --- cursors -------------------------------------------------------------------------------------

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  if (instance) return static_cast<HCURSOR>(LoadImageA(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (!IS_INTRESOURCE(name)) return nullptr;
  // For a numeric resource the pointer's value is the id itself, so it is converted and never read
  // as a string. Without an instance, named cursors have been refused just above.
  return Stock(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}
HCURSOR LoadCursorW(HINSTANCE instance, const WCHAR* name) {
  if (instance) return static_cast<HCURSOR>(LoadImageW(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (!IS_INTRESOURCE(name)) return nullptr;
  return Stock(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}

namespace wnd {
// Compares addresses only, so a cursor that did not come from Stock, or null, gives 0 and is never
// dereferenced.
int StockCursorId(HCURSOR c) {
  for (auto& s : gStock)
    if (reinterpret_cast<HCURSOR>(&s) == c) return s.id;
  return 0;
}
}  // namespace wnd

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = gCurrentCursor;
  gCurrentCursor = cursor;
  // The surface is told only of a real change, since programs often set the same cursor on every
  // mouse move.
  if (old != cursor) SurfaceCursor(cursor);
  return old;
}
HCURSOR GetCursor() { return gCurrentCursor; }
