// Scroll bars of a window: settings, the classic drawing in the non-client area, the
// modal tracking of arrows, page areas and thumb, and scrolling pixels of a DC.
#include <QPainter>

#include <algorithm>

#include "platform/core/Errors.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// The value also goes into the window's ScrollBarState as pressed while a bar is tracked, where
// PaintBar reads it to draw a pushed arrow or a darkened page area; kSbNone there means nothing
// shows as pressed.
enum ScrollPart { kSbNone = 0, kSbArrowUp, kSbPageUp, kSbThumb, kSbPageDown, kSbArrowDown };
// Set on the scrolled window itself, and timer ids are per window, so this one has to differ from
// the ids that window uses.
constexpr UINT_PTR kScrollRepeatTimer = 0xFFF0;
// Milliseconds: the wait after the first step, then the interval between repeats.
constexpr UINT kScrollFirstDelay = 300, kScrollRepeat = 50;
// Pixels along the bar; LayOut gives no thumb at all when the track is shorter than this.
constexpr int kMinThumb = 8;

DWORD StyleOf(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// The last page stays filled, so the largest position lies below max: range 0 to 99 with page 10
// gives 99 - 9 = 90. A page of 0 or 1 gives max itself, and the result never drops below min.
int MaxPos(const ScrollBarState& s) { return std::max(s.min, s.max - std::max<int>(static_cast<int>(s.page) - 1, 0)); }
// False as well when one page covers the range: 0 to 9 with page 10 has MaxPos 0, so there is
// nowhere to go.
bool Scrollable(const ScrollBarState& s) { return s.max > s.min && MaxPos(s) > s.min; }

// An empty bar means the window's style has no such bar. A disabled bar has arrows and a track but
// no thumb.
struct SbLayout {
  bool vertical = true;
  QRect bar, up, down, track, thumb;  // window coordinates; thumb empty when none
  bool enabled = false;
};

// The position is a parameter because a dragged thumb is laid out at trackPos and a resting one at
// pos.
SbLayout LayOut(Window* w, int bar, int pos) {
  SbLayout l;
  l.vertical = bar == SB_VERT;
  l.bar = ScrollBarRect(w, bar);
  if (l.bar.isEmpty()) return l;
  const ScrollBarState& s = w->scroll[bar];
  int len = l.vertical ? l.bar.height() : l.bar.width();
  // On a short bar the arrows share the length: 20 pixels with 16-pixel arrows gives two of 10 and
  // a track of 0.
  int arrow = std::min(GetSystemMetrics(l.vertical ? SM_CYVSCROLL : SM_CXHSCROLL), len / 2);
  int trackLen = len - 2 * arrow;
  auto span = [&](int from, int n) {
    return l.vertical ? QRect(l.bar.left(), l.bar.top() + from, l.bar.width(), n)
                      : QRect(l.bar.left() + from, l.bar.top(), n, l.bar.height());
  };
  l.up = span(0, arrow);
  l.down = span(len - arrow, arrow);
  l.track = span(arrow, std::max(trackLen, 0));
  l.enabled = Scrollable(s) && s.disabledArrows != ESB_DISABLE_BOTH && IsWindowEnabled(w->handle);
  if (!l.enabled || trackLen <= 0) return l;
  long range = static_cast<long>(s.max) - s.min + 1;
  // The thumb is to the track as the page is to the range: track 200, range 0 to 99, page 10 gives
  // 200 * 10 / 100 = 20 pixels. Without a page it has the system's fixed size.
  int thumb = s.page ? static_cast<int>(static_cast<long long>(trackLen) * s.page / range)
                     : GetSystemMetrics(l.vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
  thumb = std::max(thumb, kMinThumb);
  if (thumb > trackLen) return l;
  int maxPos = MaxPos(s);
  int p = std::clamp(pos, s.min, maxPos);
  // Maps min..maxPos onto the free part of the track: track 200, thumb 20, maxPos 90 and position
  // 45 give 180 * 45 / 90 = 90. The product is taken in 64 bits, as large ranges would overflow an
  // int.
  int off =
      maxPos > s.min ? static_cast<int>(static_cast<long long>(trackLen - thumb) * (p - s.min) / (maxPos - s.min)) : 0;
  l.thumb = span(arrow + off, thumb);
  return l;
}

// The thumb lies inside the track, so it is tested first. A track without a thumb has no page
// areas and counts as no part.
ScrollPart PartAt(const SbLayout& l, QPoint p) {
  if (l.up.contains(p)) return kSbArrowUp;
  if (l.down.contains(p)) return kSbArrowDown;
  if (!l.thumb.isEmpty() && l.thumb.contains(p)) return kSbThumb;
  if (l.track.contains(p)) {
    if (l.thumb.isEmpty()) return kSbNone;
    int c = l.vertical ? p.y() : p.x();
    int t = l.vertical ? l.thumb.top() : l.thumb.left();
    return c < t ? kSbPageUp : kSbPageDown;
  }
  return kSbNone;
}

// QRect's right() and bottom() are the last pixel inside, while RECT's edges are exclusive, hence
// left plus width and top plus height.
RECT Rc(const QRect& q) { return RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()}; }

// The caller deletes the brush. The bitmap can go at once, as a pattern brush does not depend on
// it after creation.
HBRUSH TrackBrush() {
  // The classic checkered track: face and highlight in alternate pixels.
  std::uint32_t px[64];
  std::uint32_t a = gdi::ToPixel(GetSysColor(COLOR_3DHILIGHT)), b = gdi::ToPixel(GetSysColor(COLOR_3DFACE));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px[y * 8 + x] = ((x + y) & 1) ? b : a;
  HBITMAP bm = CreateBitmap(8, 8, 1, 32, px);
  HBRUSH br = CreatePatternBrush(bm);
  DeleteObject(bm);
  return br;
}

// During a thumb drag the bar is drawn at trackPos, so the thumb follows the mouse even if the
// window does not update pos in its handler.
void PaintBar(Window* w, HDC dc, int bar) {
  const ScrollBarState& s = w->scroll[bar];
  SbLayout l = LayOut(w, bar, s.tracking && s.pressed == kSbThumb ? s.trackPos : s.pos);
  if (l.bar.isEmpty()) return;
  // Brush origin in step with the bar, so the pattern does not crawl when repainted.
  POINT old;
  SetBrushOrgEx(dc, l.bar.left(), l.bar.top(), &old);
  UINT upKind = l.vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
  UINT downKind = l.vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
  bool upOff = !l.enabled || (s.disabledArrows & ESB_DISABLE_LTUP);
  bool downOff = !l.enabled || (s.disabledArrows & ESB_DISABLE_RTDN);
  RECT r = Rc(l.up);
  DrawFrameControl(dc, &r, DFC_SCROLL,
                   upKind | (upOff ? DFCS_INACTIVE : 0) | (s.pressed == kSbArrowUp ? DFCS_PUSHED | DFCS_FLAT : 0));
  r = Rc(l.down);
  DrawFrameControl(
      dc, &r, DFC_SCROLL,
      downKind | (downOff ? DFCS_INACTIVE : 0) | (s.pressed == kSbArrowDown ? DFCS_PUSHED | DFCS_FLAT : 0));
  if (!l.track.isEmpty()) {
    HBRUSH br = TrackBrush();
    r = Rc(l.track);
    FillRect(dc, &r, br);
    DeleteObject(br);
    if (!l.thumb.isEmpty() && (s.pressed == kSbPageUp || s.pressed == kSbPageDown)) {
      QRect page = l.track;
      if (l.vertical) {
        // setBottom takes the last row inside, so the dark area ends one pixel before the thumb;
        // the other three cases follow the same rule.
        if (s.pressed == kSbPageUp) page.setBottom(l.thumb.top() - 1);
        else page.setTop(l.thumb.bottom() + 1);
      } else {
        if (s.pressed == kSbPageUp) page.setRight(l.thumb.left() - 1);
        else page.setLeft(l.thumb.right() + 1);
      }
      r = Rc(page);
      FillRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    }
    if (!l.thumb.isEmpty()) {
      r = Rc(l.thumb);
      FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
      DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
  }
  // The DC belongs to the caller, so its brush origin is put back.
  SetBrushOrgEx(dc, old.x, old.y, nullptr);
}

// Draws directly through a window DC, whose origin is the window's corner, the same coordinates
// that ScrollBarRect uses. A hidden window or an absent bar is left alone.
void RepaintBar(Window* w, int bar) {
  if (!Visible(w) || ScrollBarRect(w, bar).isEmpty()) return;
  HDC dc = GetWindowDC(w->handle);
  if (!dc) return;
  PaintBar(w, dc, bar);
  ReleaseDC(w->handle, dc);
}

// Shows or hides the bar by its style, the frame recalculated as on a style change.
void ShowBar(Window* w, int bar, bool show) {
  DWORD st = StyleOf(bar);
  bool has = (w->style & st) != 0;
  if (has == show) return;
  if (show) w->style |= st;
  else w->style &= ~st;
  // Bars are placed from the client rectangle, so the style bit alone is not enough: the frame
  // change makes the client area be worked out again.
  SetWindowPos(w->handle, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The shared entry check of the public functions. It sets the last error itself, so callers just
// return their failure value; SB_BOTH has to be split up before coming here.
Window* BarWindow(HWND h, int bar) {
  Window* w = Get(h);
  if (!w || w->IsDesktop()) {
    SetLastError(1400);  // not a window
    return nullptr;
  }
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return w;
}

}  // namespace

// The bar lies just outside the client area, vertical to its right and horizontal below, in window
// coordinates. With the window at x 100 and the client from 104 to 304, the vertical bar starts at
// 4 + 200 = 204.
QRect ScrollBarRect(Window* w, int bar) {
  if (!(w->style & StyleOf(bar))) return {};
  QRect cr(w->client.left - w->rect.left, w->client.top - w->rect.top, w->client.right - w->client.left,
           w->client.bottom - w->client.top);
  if (bar == SB_VERT) return QRect(cr.left() + cr.width(), cr.top(), GetSystemMetrics(SM_CXVSCROLL), cr.height());
  return QRect(cr.left(), cr.top() + cr.height(), cr.width(), GetSystemMetrics(SM_CYHSCROLL));
}

void PaintScrollBars(Window* w, HDC dc) {
  for (int bar : {SB_HORZ, SB_VERT}) {
    if (w->style & StyleOf(bar)) PaintBar(w, dc, bar);
  }
  // With both bars shown, the corner where they meet belongs to neither and is filled here, with a
  // size grip only if the window can be resized at present.
  if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) {
    QRect v = ScrollBarRect(w, SB_VERT), hz = ScrollBarRect(w, SB_HORZ);
    RECT box{v.left(), hz.top(), v.left() + v.width(), hz.top() + hz.height()};
    FillRect(dc, &box, GetSysColorBrush(COLOR_3DFACE));
    if ((w->style & WS_THICKFRAME) && !(w->style & WS_MAXIMIZE))
      DrawFrameControl(dc, &box, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
}

// Runs its own message loop and returns only when the button is released, capture is lost, the
// window is gone or WM_QUIT arrives. Each Send runs the window's handler, which may destroy the
// window, so afterwards it is looked up again by handle.
void TrackScrollBar(Window* w, int bar, POINT screen) {
  HWND h = w->handle;
  UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  POINT wo = WindowOrigin(w);
  QPoint at(screen.x - wo.x, screen.y - wo.y);
  SbLayout l = LayOut(w, bar, w->scroll[bar].pos);
  ScrollPart part = PartAt(l, at);
  if (!l.enabled || part == kSbNone) return;
  ScrollBarState& s0 = w->scroll[bar];
  if ((part == kSbArrowUp && (s0.disabledArrows & ESB_DISABLE_LTUP)) ||
      (part == kSbArrowDown && (s0.disabledArrows & ESB_DISABLE_RTDN)))
    return;
  // The horizontal codes have the same values (SB_LINELEFT equals SB_LINEUP), so one table serves
  // both bars.
  auto code = [](ScrollPart p) -> WORD {
    switch (p) {
      case kSbArrowUp: return SB_LINEUP;
      case kSbArrowDown: return SB_LINEDOWN;
      case kSbPageUp: return SB_PAGEUP;
      default: return SB_PAGEDOWN;
    }
  };
  // Kept through the drag so that the thumb does not jump to put its edge under the mouse: taken 5
  // pixels in, it stays 5 pixels in.
  int grab = 0;  // where in the thumb the mouse took it
  if (part == kSbThumb) grab = l.vertical ? at.y() - l.thumb.top() : at.x() - l.thumb.left();
  s0.tracking = true;
  s0.pressed = part;
  s0.trackPos = s0.pos;
  SetCapture(h);
  ThreadQueue& q = MyQueue();
  // Matched by the decrement after the loop; leave the loop with break, not return, or the count
  // stays raised.
  ++q.modalLoops;
  if (part != kSbThumb) {
    RepaintBar(w, bar);
    // The first step comes at once, and the longer first delay lets a short click scroll just one
    // step.
    Send(h, msg, MAKEWPARAM(code(part), 0), 0);
    SetTimer(h, kScrollRepeatTimer, kScrollFirstDelay, nullptr);
  } else {
    RepaintBar(w, bar);
  }
  QPoint mouse = at;
  MSG m;
  for (;;) {
    // Also ends the tracking when a handler releases the capture or another window takes it.
    if (GetCapture() != h) break;
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // The quit was taken from the queue here, so it is posted again for the outer message loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    Window* ww = Get(h);
    if (!ww) break;
    ScrollBarState& s = ww->scroll[bar];
    if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
      POINT o = WindowOrigin(ww);
      mouse = QPoint(m.pt.x - o.x, m.pt.y - o.y);
      if (part == kSbThumb && m.message == WM_MOUSEMOVE) {
        // Laid out anew on each move, since the handler may have changed the range or page during
        // the drag.
        SbLayout cur = LayOut(ww, bar, s.trackPos);
        int trackLen = l.vertical ? cur.track.height() : cur.track.width();
        int thumbLen = l.vertical ? cur.thumb.height() : cur.thumb.width();
        int start = l.vertical ? cur.track.top() : cur.track.left();
        int want = (l.vertical ? mouse.y() : mouse.x()) - grab - start;
        int room = std::max(trackLen - thumbLen, 1);
        int maxPos = MaxPos(s);
        // The reverse of the offset in LayOut, rounded to nearest: room 60, positions 0 to 30 and
        // want 31 give (31 * 30 + 30) / 60 = 16.
        int np = s.min +
            static_cast<int>((static_cast<long long>(std::clamp(want, 0, room)) * (maxPos - s.min) + room / 2) / room);
        if (np != s.trackPos) {
          s.trackPos = np;
          RepaintBar(ww, bar);
          // The message carries only 16 bits of the position; GetScrollInfo with SIF_TRACKPOS
          // gives it in full. pos is left for the handler to set.
          Send(h, msg, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(np)), 0);
        }
      } else if (part != kSbThumb) {
        // The part shows pressed only while the mouse is over it.
        ScrollPart now = PartAt(LayOut(ww, bar, s.pos), mouse);
        int shown = now == part ? part : kSbNone;
        if (shown != s.pressed) {
          s.pressed = shown;
          RepaintBar(ww, bar);
        }
      }
      if (m.message == WM_LBUTTONUP) break;
      continue;
    }
    if (m.message == WM_TIMER && m.hwnd == h && m.wParam == kScrollRepeatTimer) {
      // Setting the same id again replaces the first delay with the shorter interval.
      SetTimer(h, kScrollRepeatTimer, kScrollRepeat, nullptr);
      // A page area repeats until the thumb reaches the mouse.
      if (PartAt(LayOut(ww, bar, s.pos), mouse) == part) Send(h, msg, MAKEWPARAM(code(part), 0), 0);
      continue;
    }
    // Mouse and plain key input is dropped while the bar is held; other messages, such as
    // painting, are still dispatched.
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_CHAR) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  --q.modalLoops;
  KillTimer(h, kScrollRepeatTimer);
  if (GetCapture() == h) ReleaseCapture();
  Window* ww = Get(h);
  if (!ww) return;
  ScrollBarState& s = ww->scroll[bar];
  int finalPos = s.trackPos;
  // Cleared before the messages below, so a repaint from their handlers shows the bar released.
  s.pressed = kSbNone;
  // tracking is still set here, so a handler that asks for SIF_TRACKPOS gets the full drop
  // position and not the old pos.
  if (part == kSbThumb) Send(h, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(finalPos)), 0);
  if ((ww = Get(h))) {
    ww->scroll[bar].tracking = false;
    Send(h, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  }
  // Drawn at pos again: if the handler did not take over the new position, the thumb goes back to
  // where it was.
  if ((ww = Get(h))) RepaintBar(ww, bar);
}

}  // namespace wnd

using namespace wnd;

// Range is applied before page and page before position, as each limits the next. Returns the
// position after clamping, which may differ from the one asked for.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw) {
  Window* w = BarWindow(hwnd, bar);
  if (!w || !si) return 0;
  ScrollBarState& s = w->scroll[bar];
  s.set = true;
  if (si->fMask & SIF_RANGE) {
    s.min = si->nMin;
    s.max = std::max(si->nMax, si->nMin);
  }
  if (si->fMask & SIF_PAGE) {
    long range = static_cast<long>(s.max) - s.min + 1;
    // A page is at most the whole range: 0 to 9 allows 10.
    s.page = static_cast<UINT>(std::min<long>(si->nPage, range));
  }
  if (si->fMask & SIF_POS) s.pos = si->nPos;
  // Done even without SIF_POS, as a new range or page can leave the old position outside: 95
  // becomes 90 for 0 to 99 with page 10.
  s.pos = std::clamp(s.pos, s.min, MaxPos(s));
  // Only a change of range or page shows or hides the bar; setting the position alone does not.
  // With SIF_DISABLENOSCROLL a bar with nothing to scroll stays and is drawn disabled.
  if (si->fMask & (SIF_RANGE | SIF_PAGE)) {
    s.disableNoScroll = (si->fMask & SIF_DISABLENOSCROLL) != 0;
    bool show = Scrollable(s) || s.disableNoScroll;
    bool shown = (w->style & StyleOf(bar)) != 0;
    if (show != shown) {
      ShowBar(w, bar, show);
      return s.pos;
    }
  }
  if (redraw) RepaintBar(w, bar);
  return s.pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
  Window* w = BarWindow(hwnd, bar);
  if (!w || !si) return FALSE;
  const ScrollBarState& s = w->scroll[bar];
  // Settings outlive the bar: once set, they can be read even while the bar is hidden because
  // everything fits.
  if (!s.set && !(w->style & StyleOf(bar))) {
    SetLastError(1447);  // the window has no scroll bar
    return FALSE;
  }
  if (si->fMask & SIF_RANGE) si->nMin = s.min, si->nMax = s.max;
  if (si->fMask & SIF_PAGE) si->nPage = s.page;
  if (si->fMask & SIF_POS) si->nPos = s.pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.tracking ? s.trackPos : s.pos;
  return TRUE;
}

// Returns the position before the change, unlike SetScrollInfo, which does the clamping.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  Window* w = BarWindow(hwnd, bar);
  if (!w) return 0;
  int old = w->scroll[bar].pos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

// 0 is both the failure value and a valid position.
int GetScrollPos(HWND hwnd, int bar) {
  Window* w = BarWindow(hwnd, bar);
  return w ? w->scroll[bar].pos : 0;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar == SB_BOTH) return ShowScrollBar(hwnd, SB_HORZ, show) && ShowScrollBar(hwnd, SB_VERT, show);
  Window* w = BarWindow(hwnd, bar);
  if (!w) return FALSE;
  // Marks the settings as present, so GetScrollInfo also works after the bar is hidden.
  w->scroll[bar].set = true;
  ShowBar(w, bar, show != FALSE);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows) {
  if (bar == SB_BOTH) {
    // Both calls are made before the results are joined, so a change to the first bar does not
    // skip the second.
    BOOL a = EnableScrollBar(hwnd, SB_HORZ, arrows);
    BOOL b = EnableScrollBar(hwnd, SB_VERT, arrows);
    return a || b;
  }
  Window* w = BarWindow(hwnd, bar);
  if (!w) return FALSE;
  ScrollBarState& s = w->scroll[bar];
  // FALSE also means that the arrows already were in this state.
  if (s.disabledArrows == (arrows & ESB_DISABLE_BOTH)) return FALSE;
  s.disabledArrows = arrows & ESB_DISABLE_BOTH;
  RepaintBar(w, bar);
  return TRUE;
}

BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect) {
  gdi::DC* dc = gdi::DCOf(hdc);
  if (!dc || !dc->s.bitmap) return FALSE;
  gdi::Bitmap* bm = gdi::Pixels(*dc);
  QPoint org(dc->s.viewportOrg.x - dc->s.windowOrg.x, dc->s.viewportOrg.y - dc->s.windowOrg.y);
  QRect all(0, 0, bm->width, bm->height);
  auto dev = [&](const RECT* r) {
    // The QRect corners are inclusive, hence the -1; org turns logical into device coordinates.
    return QRect(QPoint(r->left, r->top) + org, QPoint(r->right - 1, r->bottom - 1) + org);
  };
  QRect src = scroll ? dev(scroll) & all : all;
  QRect lim = clip ? dev(clip) & all : all;
  QRegion allowed(lim);
  if (dc->s.hasClip) allowed &= dc->s.clip;
  // Where moved pixels may arrive: the shifted source, cut to the clip rectangle and the DC's own
  // clip region.
  QRegion landed = (QRegion(src).translated(dx, dy) & allowed);
  if (!landed.isEmpty()) {
    // Source and target overlap in one image, so the pixels are drawn from a copy.
    QImage copy = bm->image.copy();
    QPainter p(&bm->image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(landed & QRegion(src.translated(dx, dy)));
    p.drawImage(QPoint(dx, dy), copy);
  }
  // What the move uncovered and nothing filled.
  QRegion area = QRegion(src) & QRegion(lim);
  // Scrolling a 100-pixel-high area by dy -10 leaves rows 90 to 99 uncovered. The DC's own clip
  // region plays no part in this.
  QRegion uncovered = area - QRegion(src.translated(dx, dy));
  uncovered.translate(-org);
  // The region is given in device coordinates, the rectangle below in logical ones.
  if (gdi::Region* r = gdi::GetRegion(update)) r->rgn = uncovered.translated(org);
  if (updateRect) {
    QRect b = uncovered.boundingRect();
    *updateRect = uncovered.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  }
  return TRUE;
}
