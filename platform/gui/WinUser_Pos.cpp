// Geometry and state: SetWindowPos and its messages, showing and hiding, minimised and
// maximised states, coordinates, hit windows and placements.
#include <algorithm>

#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// A minimised top-level window parked at (-32000, -32000) therefore ends at (-31840, -31976).
constexpr int kMinimizedWidth = 160, kMinimizedHeight = 24;

// Lookup for calls that must not act on the desktop: an unknown handle and the desktop both give
// null with last error 1400.
Window* OwnWindow(HWND h) {
  Window* w = Get(h);
  if (!w || w->IsDesktop()) {
    SetLastError(1400);
    return nullptr;
  }
  return w;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Moves w among its siblings; true when the order changed.
bool Reorder(Window* w, HWND after) {
  // The child list is changed in place, so the table lock is held for the whole function; no
  // message is sent while it is held.
  std::lock_guard lock(TableLock());
  Window* p = w->parent;
  if (!p) return false;
  auto& ch = p->children;
  // The list runs front to back. The copy lets a move that ends where it began report false:
  // raising A in [A, B, C] changes nothing, so SetPos sees no z-order change to repaint for.
  std::vector<Window*> before = ch;
  ch.erase(std::remove(ch.begin(), ch.end(), w), ch.end());
  bool desktop = p->IsDesktop();
  // Finds the end of the topmost group at the head of the list. w has already been taken out, so
  // its own style cannot affect the answer.
  auto firstPlain = [&] {
    return std::find_if(ch.begin(), ch.end(), [](Window* s) { return !(s->exStyle & WS_EX_TOPMOST); });
  };
  if (after == HWND_TOPMOST) {
    if (desktop) w->exStyle |= WS_EX_TOPMOST;
    ch.insert(ch.begin(), w);
  } else if (after == HWND_NOTOPMOST) {
    if (desktop) w->exStyle &= ~WS_EX_TOPMOST;
    ch.insert(desktop ? firstPlain() : ch.begin(), w);
  } else if (after == HWND_TOP) {
    // With T topmost in [T, A, B], raising B gives [T, B, A]: a plain top-level window stops below
    // the topmost ones. Child windows have no such group and go straight to the front.
    ch.insert(desktop && !(w->exStyle & WS_EX_TOPMOST) ? firstPlain() : ch.begin(), w);
  } else if (after == HWND_BOTTOM) {
    // The topmost style has to go as well, or a topmost window would lie below plain ones and
    // firstPlain would no longer mark a boundary.
    if (desktop) w->exStyle &= ~WS_EX_TOPMOST;
    ch.push_back(w);
  } else {
    // A handle that is not a sibling puts w in front. So does w's own handle, because w was erased
    // from the list before the search.
    auto it = std::find_if(ch.begin(), ch.end(), [&](Window* s) { return s->handle == after; });
    if (it == ch.end()) ch.insert(ch.begin(), w);
    else ch.insert(it + 1, w);
  }
  return ch != before;
}

// The area a window covered, in its parent's client coordinates.
QRect ParentArea(const RECT& r) { return QRect(r.left, r.top, Width(r), Height(r)); }

// Uncovered parts of the parent, and of the siblings that were below, get repainted.
void Expose(Window* parent, const QRegion& parentClientArea) {
  if (parentClientArea.isEmpty() || !parent || parent->IsDesktop() || parent == MessageRoot()) return;
  QRegion r = parentClientArea;
  // The children are included because siblings that lay under the window have to repaint as well
  // as the parent's own surface.
  Invalidate(parent, &r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Activates the next visible top-level window of the thread after w went away.
void ActivateNext(Window* w) {
  ThreadQueue& q = MyQueue();
  if (q.active != w->handle) return;
  Window* next = nullptr;
  for (auto& t : ThreadTopLevels(q.threadId)) {
    // Takes the first candidate that could really be used; w is skipped explicitly because the
    // caller may still be in the middle of hiding it.
    if (t.get() == w || !(t->style & WS_VISIBLE) || (t->style & WS_DISABLED) || (t->style & WS_MINIMIZE)) continue;
    if (t->exStyle & WS_EX_NOACTIVATE) continue;
    next = t.get();
    break;
  }
  // An owner comes first when an owned window goes.
  if (Window* o = Get(w->owner); o && o != w && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) next = o;
  Activate(next, false);
}

}  // namespace

// A window's rect is relative to its parent's client area, so each step up adds the rect's corner
// and then the parent's client inset. A child at (10, 20) in a top-level window at (100, 100)
// whose client starts at (104, 123) gives (10+4+100, 20+23+100) = (114, 143).
POINT WindowOrigin(Window* w) {
  POINT p{0, 0};
  for (Window* c = w; c && !c->IsDesktop() && c != MessageRoot(); c = c->parent) {
    p.x += c->rect.left;
    p.y += c->rect.top;
    // A top-level window's rect is already in screen coordinates, so no inset is added for the
    // desktop or the message root.
    if (c->parent && !c->parent->IsDesktop() && c->parent != MessageRoot()) {
      Window* pp = c->parent;
      p.x += pp->client.left - pp->rect.left;
      p.y += pp->client.top - pp->rect.top;
    }
  }
  return p;
}

// Null and the desktop both map to (0, 0), which lets the mapping functions treat the screen as
// just another window.
POINT ClientOrigin(Window* w) {
  if (!w || w->IsDesktop()) return POINT{0, 0};
  POINT p = WindowOrigin(w);
  p.x += w->client.left - w->rect.left;
  p.y += w->client.top - w->rect.top;
  return p;
}

QRect PrimaryScreenRect() {
  // Needs at least one monitor in the list, since front() on an empty vector is undefined.
  RECT r = MonitorAreas().front().rect;
  return QRect(r.left, r.top, Width(r), Height(r));
}

QRect ScreenRect(Window* w) {
  POINT o = WindowOrigin(w);
  return QRect(o.x, o.y, Width(w->rect), Height(w->rect));
}

QRect ScreenClient(Window* w) {
  // The desktop counts as the primary monitor here, not as the whole virtual screen.
  if (w->IsDesktop()) return PrimaryScreenRect();
  POINT o = ClientOrigin(w);
  return QRect(o.x, o.y, Width(w->client), Height(w->client));
}

// Fills in the defaults that StateChange then offers to the window through WM_GETMINMAXINFO. The
// frame sizes fx and fy matter only to the child branch below.
void FillMinMax(Window* w, MINMAXINFO* mmi) {
  int fx = 0, fy = 0;
  if (w->style & WS_THICKFRAME) fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
  else if (w->style & WS_DLGFRAME) fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
  else if (w->style & WS_BORDER) fx = fy = 1;
  if (w->TopLevel() || w->parent == MessageRoot()) {
    // Maximised, the window (its frame included) fills the work area of its own monitor
    // (judged by its normal place while it is maximised or minimised), so that on a desktop
    // of several monitors no edge shows on the next one.
    RECT normal = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) && Width(w->normalRect) > 0 ? w->normalRect : w->rect;
    RECT work = MonitorOfRect(normal).work;
    mmi->ptMaxSize = POINT{Width(work), Height(work)};
    mmi->ptMaxPosition = POINT{work.left, work.top};
  } else {
    // The frame is pushed outside the parent's client area. With a frame of 4 and a client of 400
    // by 300, the child becomes 408 by 308 at (-4, -4), and its inside fills the parent exactly.
    mmi->ptMaxSize = POINT{Width(w->parent->client) + 2 * fx, Height(w->parent->client) + 2 * fy};
    mmi->ptMaxPosition = POINT{-fx, -fy};
  }
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so a plain non-zero test would take a
  // merely bordered window for a captioned one.
  bool framed = (w->style & WS_CAPTION) == WS_CAPTION || (w->style & WS_THICKFRAME);
  mmi->ptMinTrackSize = framed ? POINT{112, 27} : POINT{0, 0};
  mmi->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN) + 12, GetSystemMetrics(SM_CYVIRTUALSCREEN) + 12};
}

namespace {

// Whether a size change of a child window keeps its painted pixels: only a pure size
// change (no move, no z-order or visibility change, no new frame) with the client area
// still at the same place in the window, along axes whose class does not ask for a
// whole redraw (CS_HREDRAW across, CS_VREDRAW down).
bool KeepsBitsOnResize(const Window* w, const RECT& OldRect, const RECT& OldClient, UINT Flags, bool Disturbed) {
  // Called after SetPos has stored the new geometry, so w holds the new rectangles and the
  // arguments the old ones.
  if (w->TopLevel() || Disturbed || (Flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) || !w->cls) return false;
  const UINT style = w->cls->style;
  if (Width(w->rect) != Width(OldRect) && (style & CS_HREDRAW)) return false;
  if (Height(w->rect) != Height(OldRect) && (style & CS_VREDRAW)) return false;
  // Compares the client's inset within the window. If the frame's left or top thickness changed,
  // the old pixels would be in the wrong place.
  return w->client.left - w->rect.left == OldClient.left - OldRect.left &&
      w->client.top - w->rect.top == OldClient.top - OldRect.top;
}

}  // namespace

// The common path for moving, sizing, ordering, showing and hiding. The handlers have their say
// first, then the new state is stored, then come surfaces, invalidation, activation and erasing,
// and WM_WINDOWPOSCHANGED goes last. False means the window was gone before that last message; a
// true result does not promise that it survived it, so callers test IsWindow again.
bool SetPos(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  HWND h = w->handle;
  // Handlers run below may destroy the window. The reference keeps the object readable while
  // IsWindow tells whether the handle still lives.
  auto keep = Ref(h);
  if (!keep) return false;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  // Showing a visible window or hiding a hidden one is dropped here, so a flag that remains stands
  // for a real change of visibility.
  if (wasVisible) flags &= ~SWP_SHOWWINDOW;
  else flags &= ~SWP_HIDEWINDOW;
  if (!w->TopLevel()) flags |= SWP_NOACTIVATE;
  RECT old = w->rect;
  RECT oldClient = w->client;
  bool oldShown = wasVisible && Visible(w);

  WINDOWPOS wp{h, after, x, y, cx, cy, flags};
  // Parts the caller left out are filled with the current values, so the handler sees a complete
  // position.
  if (flags & SWP_NOMOVE) wp.x = old.left, wp.y = old.top;
  if (flags & SWP_NOSIZE) wp.cx = Width(old), wp.cy = Height(old);
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!IsWindow(h)) return false;
  }
  // The handler may have edited the structure, so flags and geometry are taken from wp from here
  // on, not from the arguments.
  flags = wp.flags;
  RECT nr = old;
  // The move comes before the sizing because right and bottom are counted from the new corner.
  // From {10, 10, 110, 60}, a move to (20, 30) with size 50 by -5 gives {20, 30, 70, 30}; negative
  // sizes become zero.
  if (!(flags & SWP_NOMOVE)) OffsetRect(&nr, wp.x - old.left, wp.y - old.top);
  if (!(flags & SWP_NOSIZE)) nr.right = nr.left + std::max(wp.cx, 0), nr.bottom = nr.top + std::max(wp.cy, 0);
  // A request for the place or size the window already has is turned into no move or no size,
  // which spares the frame calculation and the repainting.
  if (nr.left == old.left && nr.top == old.top) flags |= SWP_NOMOVE;
  if (Width(nr) == Width(old) && Height(nr) == Height(old)) flags |= SWP_NOSIZE;

  RECT nc;
  if (!(flags & SWP_NOSIZE) || (flags & SWP_FRAMECHANGED)) {
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = nr, p.rgrc[1] = old, p.rgrc[2] = oldClient;
    p.lppos = &wp;
    // The handler replaces the first rectangle, the new window area, with the client area. All
    // three are in the same coordinates as w->rect.
    Send(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    if (!IsWindow(h)) return false;
    nc = p.rgrc[0];
  } else {
    // Without a new size or frame the client area keeps its inset and simply travels with the
    // window.
    nc = oldClient;
    OffsetRect(&nc, nr.left - old.left, nr.top - old.top);
  }

  // Nothing in w's geometry, order or visibility has been changed by this function before this
  // point, so the early returns above leave no half-applied position.
  w->rect = nr;
  w->client = nc;
  bool zChanged = !(flags & SWP_NOZORDER) && Reorder(w, wp.hwndInsertAfter);
  if (flags & SWP_SHOWWINDOW) {
    w->style |= WS_VISIBLE;
    w->shownWithoutActivation = (flags & SWP_NOACTIVATE) != 0;
  }
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  bool sized = !(flags & SWP_NOSIZE), moved = !(flags & SWP_NOMOVE);

  // These helpers are given only w, so the new rectangles and visibility must be stored before
  // they run. The backing is resized before the surface is synchronised.
  if (w->TopLevel()) {
    if (sized) ResizeBacking(w);
    SyncSurface(w);
  }

  bool nowShown = Visible(w);
  if (!(flags & SWP_NOREDRAW)) {
    if (!w->TopLevel() && oldShown && (moved || sized || !nowShown || zChanged)) {
      // A child 100 wide moved 30 to the right uncovers a strip 30 wide at its old left edge; a
      // child that was hidden uncovers its whole old area.
      QRegion uncovered(ParentArea(old));
      if (nowShown) uncovered -= QRegion(ParentArea(nr));
      Expose(w->parent, uncovered);
    }
    // A move alone repaints a child but not a top-level window.
    bool whole = (flags & SWP_SHOWWINDOW) || (nowShown && !oldShown) || sized || (moved && !w->TopLevel()) ||
        (zChanged && !w->TopLevel());
    if (whole && nowShown && KeepsBitsOnResize(w, old, oldClient, flags, moved || zChanged || !oldShown)) {
      // The child's pixels stay where they were: only what the new size uncovers is
      // painted, with the frame.
      QRegion fresh(QRect(0, 0, Width(nc), Height(nc)));
      // Growing the client from 100 by 50 to 120 by 60 leaves a strip 20 wide on the right and one
      // 10 high at the bottom. Shrinking leaves the region empty, and the call then matters for
      // the frame.
      fresh -= QRegion(QRect(0, 0, Width(oldClient), Height(oldClient)));
      Invalidate(w, &fresh, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    } else if (nowShown && whole) {
      Invalidate(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    } else if (nowShown && (flags & SWP_FRAMECHANGED))
      Invalidate(w, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
  } else if (flags & SWP_FRAMECHANGED) {
    // Without redrawing, a changed frame is only marked on the window instead of being
    // invalidated.
    w->ncPaint = nowShown;
  }

  if (w->TopLevel()) {
    ThreadQueue& q = MyQueue();
    // Hiding the active window hands activation on. Otherwise the window is activated only if it
    // is visible, the flags allow it and it belongs to the calling thread.
    if ((flags & SWP_HIDEWINDOW) && q.active == h) ActivateNext(w);
    else if (!(flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE) && w->thread == q.threadId) Activate(w, false);
    if (!IsWindow(h)) return false;
  }
  if ((flags & SWP_HIDEWINDOW)) FocusLost(w);

  if (!(flags & SWP_NOREDRAW) && nowShown) {
    EraseNow(w);
    if (!IsWindow(h)) return false;
  }
  // The parent may have had an area exposed above, so its background is erased at once too.
  if (!(flags & SWP_NOREDRAW) && !w->TopLevel() && w->parent && oldShown) EraseNow(w->parent);

  // The final message carries what really happened: the flags with the no-move and no-size
  // corrections, and the stored rectangle.
  wp.flags = flags;
  wp.x = nr.left, wp.y = nr.top, wp.cx = Width(nr), wp.cy = Height(nr);
  Send(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return true;
}

}  // namespace wnd

using namespace wnd;

namespace {

// Changes to the minimised, maximised or normal state; fills the new rectangle.
bool StateChange(Window* w, int cmd, RECT* rc) {
  HWND h = w->handle;
  // A hook that returns non-zero refuses the change; it is asked before any field is touched.
  if (HasHook(WH_CBT) && CallHooks(WH_CBT, HCBT_MINMAX, reinterpret_cast<WPARAM>(h), cmd)) return false;
  // Saved only when leaving the normal state. Going from maximised to minimised must not replace
  // the normal rectangle with the maximised one, or a later restore would have nothing to go back
  // to.
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
  bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
  bool maximize = cmd == SW_SHOWMAXIMIZED;
  if (minimize) {
    // Guarded so that a window already minimised keeps what it remembers; its maximise bit is
    // clear by then and would wrongly record false.
    if (!(w->style & WS_MINIMIZE)) w->restoreMaximized = (w->style & WS_MAXIMIZE) != 0;
    w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
    if (w->TopLevel()) *rc = RECT{-32000, -32000, -32000 + kMinimizedWidth, -32000 + kMinimizedHeight};
    else {
      // A minimised child sits at the bottom left of its parent's client area: with a client
      // height of 300 it gets {0, 276, 160, 300}.
      int b = Height(w->parent->client);
      *rc = RECT{0, b - kMinimizedHeight, kMinimizedWidth, b};
    }
  } else if (maximize) {
    MINMAXINFO mmi;
    // Must run before the message, as the handler adjusts these defaults and may leave any of them
    // alone.
    FillMinMax(w, &mmi);
    Send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!IsWindow(h)) return false;
    // The style changes after the message, so the handler still sees the old state and a window it
    // destroys is left unmarked.
    w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    *rc = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
               mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
  } else {
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    *rc = w->normalRect;
  }
  return true;
}

}  // namespace

// Returns whether the window was visible before the call, not whether the call worked. The switch
// works out the state, activation and rectangle; SetPos then applies them.
BOOL ShowWindow(HWND hwnd, int cmd) {
  auto keep = Ref(hwnd);
  Window* w = keep.get();
  if (!w) {
    SetLastError(1400);
    return FALSE;
  }
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  UINT flags = SWP_NOSIZE | SWP_NOMOVE;
  RECT rc;
  bool state = false;
  bool activate = true;
  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
      if (!IsWindow(hwnd)) return TRUE;
      SetPos(w, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
      // Of the three ways to minimise, only SW_SHOWMINIMIZED may leave the window active.
      activate = cmd == SW_SHOWMINIMIZED;
      // Leaving the switch with state false keeps a window already in the wanted state from
      // recalculating its rectangle; it may still be shown or activated below.
      if (w->style & WS_MINIMIZE) break;
      if (!StateChange(w, cmd, &rc)) return wasVisible;
      state = true;
      break;
    case SW_SHOWMAXIMIZED:
      if (w->style & WS_MAXIMIZE) break;
      if (!StateChange(w, cmd, &rc)) return wasVisible;
      state = true;
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      // A window minimised from the maximised state comes back maximised, as it was left.
      if ((w->style & WS_MINIMIZE) && w->restoreMaximized) {
        if (!StateChange(w, SW_SHOWMAXIMIZED, &rc)) return wasVisible;
        state = true;
      } else if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        if (!StateChange(w, SW_RESTORE, &rc)) return wasVisible;
        state = true;
      }
      break;
    case SW_SHOWNA:
      flags |= SWP_NOZORDER;
      activate = false;
      break;
    case SW_SHOWNOACTIVATE: activate = false; break;
    case SW_SHOW: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return wasVisible;
  }
  // StateChange can run hooks and handlers, so the window may be gone.
  if (!IsWindow(hwnd)) return wasVisible;
  // A window that never takes activation (a drop-down list's pop-up) is shown without it.
  if (w->exStyle & WS_EX_NOACTIVATE) activate = false;
  if (!wasVisible) {
    // Sent while the window is still hidden; the visible style is set later, inside SetPos.
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!IsWindow(hwnd)) return FALSE;
    flags |= SWP_SHOWWINDOW;
  } else if (!state) {
    // Already visible and no state change: only activation, as asked.
    if (activate && w->TopLevel() && cmd != SW_SHOWNA) Activate(w, false);
    return TRUE;
  }
  if (!activate || !w->TopLevel()) flags |= SWP_NOACTIVATE;
  if (state) {
    // The new state comes with a rectangle of its own, so the no-move and no-size defaults must be
    // lifted or SetPos would ignore it.
    flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    flags |= SWP_STATECHANGED | SWP_FRAMECHANGED;
    // Null as the insert position is the same as HWND_TOP, and SWP_NOZORDER is not set here, so a
    // change of state also raises the window.
    SetPos(w, nullptr, rc.left, rc.top, Width(rc), Height(rc), flags);
    // SetPos was told not to activate, so the minimised window can still be the active one.
    // Activation goes to the first other visible, enabled, unminimised window of its thread.
    if (IsWindow(hwnd) && (w->style & WS_MINIMIZE) && !activate && w->TopLevel() && MyQueue().active == hwnd) {
      for (auto& t : ThreadTopLevels(w->thread)) {
        if (t.get() != w && (t->style & WS_VISIBLE) && !(t->style & (WS_DISABLED | WS_MINIMIZE))) {
          Activate(t.get(), false);
          break;
        }
      }
      // Still active means that no other window took over, so activation is cleared.
      if (MyQueue().active == hwnd) Activate(nullptr, false);
    }
  } else {
    SetPos(w, nullptr, 0, 0, 0, 0, flags | SWP_NOZORDER);
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Get(hwnd);
  return w && !w->IsDesktop() && Visible(w);
}
BOOL IsIconic(HWND hwnd) {
  Window* w = Get(hwnd);
  return w && (w->style & WS_MINIMIZE);
}
BOOL IsZoomed(HWND hwnd) {
  Window* w = Get(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

// Returns whether the window was disabled before the call. Asking for the state it already has
// sends no messages.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto keep = Ref(hwnd);
  Window* w = keep.get();
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    Send(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    // Sent while the window is still enabled, so that it can end a running mode such as a mouse
    // capture before input is cut off.
    Send(hwnd, WM_CANCELMODE, 0, 0);
    if (!IsWindow(hwnd)) return FALSE;
    w->style |= WS_DISABLED;
    ThreadQueue& q = MyQueue();
    // Focus must not stay in a disabled window or below it, or keys would still reach it.
    if (Window* f = Get(q.focus); f && (f == w || IsDescendant(w, f))) SetFocus(nullptr);
    Send(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Get(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = OwnWindow(hwnd);
  if (!w) return FALSE;
  return SetPos(w, insertAfter, x, y, cx, cy, flags) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // Null would mean the top of the order, but SWP_NOZORDER makes SetPos ignore it.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
  Window* w = Get(hwnd);
  if (!w || !rc) return FALSE;
  // Right and bottom are built from left plus width because QRect::right() is one less than the
  // exclusive edge a RECT needs.
  QRect r = w->IsDesktop() ? PrimaryScreenRect() : ScreenRect(w);
  *rc = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rc) {
  Window* w = Get(hwnd);
  if (!w || !rc) return FALSE;
  if (w->IsDesktop()) {
    QRect r = PrimaryScreenRect();
    *rc = RECT{0, 0, r.width(), r.height()};
    return TRUE;
  }
  *rc = RECT{0, 0, Width(w->client), Height(w->client)};
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  Window* w = OwnWindow(hwnd);
  if (!w || !wp) return FALSE;
  // The remembered maximised state is reported only while the window is minimised.
  wp->flags = (w->style & WS_MINIMIZE) && w->restoreMaximized ? WPF_RESTORETOMAXIMIZED : 0;
  wp->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
      : (w->style & WS_MAXIMIZE)         ? SW_SHOWMAXIMIZED
                                         : SW_SHOWNORMAL;
  // In the normal state normalRect may be out of date, since StateChange refreshes it only on
  // leaving that state; the live rectangle is used instead.
  wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  Window* w = OwnWindow(hwnd);
  if (!w || !wp) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  if (w->style & WS_MINIMIZE) w->restoreMaximized = (wp->flags & WPF_RESTORETOMAXIMIZED) != 0;
  // A minimised or maximised window does not move now; the rectangle is kept for its next restore.
  if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) w->normalRect = r;
  else SetPos(w, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
  if (!IsWindow(hwnd)) return FALSE;
  // A visible window asked to be normal needs no call unless it is minimised or maximised.
  if (wp->showCmd != SW_SHOWNORMAL || !(w->style & WS_VISIBLE)) ShowWindow(hwnd, static_cast<int>(wp->showCmd));
  else if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ShowWindow(hwnd, SW_RESTORE);
  return TRUE;
}

// Measures the frame by running NcCalc on a temporary window with these styles, then grows the
// rectangle by the insets. If {0, 0, 1000, 1000} came back as {4, 23, 996, 996}, {0, 0, 200, 100}
// would become {-4, -23, 204, 104}. The third parameter has no effect.
BOOL AdjustWindowRectEx(RECT* rc, DWORD style, BOOL, DWORD exStyle) {
  if (!rc) return FALSE;
  Window probe;
  probe.style = style;
  probe.exStyle = exStyle;
  RECT outer{0, 0, 1000, 1000};
  RECT inner = outer;
  NcCalc(&probe, &inner);
  rc->left -= inner.left - outer.left;
  rc->top -= inner.top - outer.top;
  rc->right += outer.right - inner.right;
  rc->bottom += outer.bottom - inner.bottom;
  return TRUE;
}

// A batch of position requests, owned by the caller between Begin and End; nothing moves until
// EndDeferWindowPos.
struct HDWP__ {
  struct Entry {
    HWND hwnd;
    HWND after;
    int x, y, cx, cy;
    UINT flags;
  };
  std::vector<Entry> entries;
};

HDWP BeginDeferWindowPos(int count) {
  auto* d = new HDWP__;
  // The count only reserves room: a negative one is taken as zero, and more entries than announced
  // still fit.
  d->entries.reserve(static_cast<size_t>(std::max(count, 0)));
  return d;
}
HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!info) return nullptr;
  if (!IsWindow(hwnd)) {
    // A bad window ends the whole batch. The handle is freed here and must not be used again, nor
    // passed to EndDeferWindowPos.
    delete info;
    SetLastError(1400);
    return nullptr;
  }
  info->entries.push_back({hwnd, insertAfter, x, y, cx, cy, flags});
  return info;
}
BOOL EndDeferWindowPos(HDWP info) {
  if (!info) return FALSE;
  // Takes ownership, so the batch is freed on return and its handle is then dead.
  std::unique_ptr<HDWP__> own(info);
  BOOL ok = TRUE;
  // Entries are applied in the order they were added. One that fails, for example because an
  // earlier entry's handler destroyed its window, turns the result false but does not stop the
  // rest.
  for (auto& e : own->entries)
    if (!SetWindowPos(e.hwnd, e.after, e.x, e.y, e.cx, e.cy, e.flags)) ok = FALSE;
  return ok;
}

// --- coordinates ------------------------------------------------------------------------

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  Window* w = Get(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x += o.x, pt->y += o.y;
  return TRUE;
}
BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  Window* w = Get(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOrigin(w);
  pt->x -= o.x, pt->y -= o.y;
  return TRUE;
}

// A null handle stands for the screen. Client origins of (110, 130) and (100, 100) add (10, 30) to
// each point, and the same offset is returned with x in the low word and y in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  Window* a = from ? Get(from) : Desktop();
  Window* b = to ? Get(to) : Desktop();
  if (!a || !b) {
    SetLastError(1400);
    return 0;
  }
  POINT oa = ClientOrigin(a), ob = ClientOrigin(b);
  int dx = oa.x - ob.x, dy = oa.y - ob.y;
  for (UINT i = 0; pts && i < count; ++i) pts[i].x += dx, pts[i].y += dy;
  // An offset of zero is also a valid result, so the last error is cleared to tell it from a
  // failure.
  SetLastError(0);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace wnd {

namespace {

// Finds the deepest window under a screen point by walking the children front to back and going
// into each client area before testing the child itself.
HWND HitIn(Window* container, POINT pt, LRESULT* hit, bool sendHitTest) {
  std::vector<HWND> kids;
  {
    // Only handles are copied under the lock. The hit-test messages below run window code that may
    // create, destroy or reorder windows, so the lock is released first and each handle is looked
    // up again.
    std::lock_guard lock(TableLock());
    for (Window* c : container->children) kids.push_back(c->handle);
  }
  for (HWND k : kids) {
    Window* c = Get(k);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    if (!ScreenRect(c).contains(QPoint(pt.x, pt.y))) continue;
    if (!InWindowRegion(c, pt)) continue;  // outside its shape the window lets the point through
    // A disabled top-level window stops the search and is reported with HTERROR, so windows behind
    // it do not get the point.
    if (c->style & WS_DISABLED) {
      if (c->TopLevel()) {
        *hit = HTERROR;
        return k;
      }
      return nullptr;  // a disabled child: its parent gets the point
    }
    if (ScreenClient(c).contains(QPoint(pt.x, pt.y))) {
      // A null result means that no child took the point, and c itself is tested next.
      if (HWND r = HitIn(c, pt, hit, sendHitTest)) return r;
      if (!IsWindow(k)) continue;
    }
    LRESULT ht = HTCLIENT;
    if (sendHitTest) {
      // Only windows of the calling thread get the message; for others NcHitTest answers directly,
      // without running their code on this thread or waiting for them. Coordinates travel as
      // 16-bit words, so -5 arrives as 65531 and must be read as signed.
      ht = c->thread == GetCurrentThreadId()
          ? Send(k, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)))
          : NcHitTest(c, pt);
      if (!IsWindow(k)) continue;
    }
    // A transparent answer passes the point to the next sibling behind, and to the container if
    // none takes it.
    if (ht == HTTRANSPARENT) continue;
    *hit = ht;
    return k;
  }
  return nullptr;
}

}  // namespace

HWND WindowAt(POINT screen, LRESULT* hit) {
  LRESULT h = HTNOWHERE;
  HWND r = HitIn(Desktop(), screen, &h, true);
  // The code is reset when nothing was found, so a caller never sees a value without a window.
  if (hit) *hit = r ? h : HTNOWHERE;
  return r;
}

}  // namespace wnd

HWND WindowFromPoint(POINT pt) {
  LRESULT hit;
  HWND h = WindowAt(pt, &hit);
  if (h && hit == HTERROR) {
    Window* w = Get(h);
    if (w && (w->style & WS_DISABLED)) return h;
  }
  return h;
}

// Looks only at direct children, by their full rectangles; shapes and hit-test messages play no
// part. The point is in the parent's client coordinates. Outside the parent the result is null,
// and inside it but over no child it is the parent.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  Window* p = OwnWindow(parent);
  if (!p) return nullptr;
  POINT o = ClientOrigin(p);
  QPoint sp(pt.x + o.x, pt.y + o.y);
  if (!ScreenRect(p).contains(sp)) return nullptr;
  // The lock can be held through the loop because nothing in it sends a message.
  std::lock_guard lock(TableLock());
  for (Window* c : p->children) {
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (ScreenRect(c).contains(sp)) return c->handle;
  }
  return parent;
}
HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }
