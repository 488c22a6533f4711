// The default window procedure: the non-client area (borders, caption and its buttons,
// hit testing), text, painting defaults, activation and cursor defaults, and the modal
// move and size loops of top-level windows.
#include <algorithm>

#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "platform/gui/Imm.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// The caption button held down on this thread. TrackButton sets the pair, DrawCaption draws the
// matching button pushed, and the hit code drops to HTNOWHERE while the mouse is off the button,
// so the loop goes on with the button drawn up.
thread_local HWND tPressedWindow = nullptr;
thread_local LRESULT tPressedButton = HTNOWHERE;

// The first matching style decides, so a captioned window without WS_THICKFRAME gets the dialog
// frame width, because WS_CAPTION contains WS_DLGFRAME. The one width serves all four sides in
// NcCalc and Layout.
int FrameWidth(DWORD style, DWORD exStyle) {
  if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
  if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together. Testing for nonzero would give a
// caption to a window that has only a border.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

int CaptionHeight(DWORD exStyle) {
  return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// A button that the window lacks stays a default QRect, which is empty and contains no point, so
// painting and hit testing need no separate flag for it.
struct CaptionLayout {
  QRect bar;  // without the line below it
  QRect close, max, min;
};

// In window coordinates.
CaptionLayout Layout(Window* w) {
  CaptionLayout l;
  int wdt = w->rect.right - w->rect.left;
  int f = FrameWidth(w->style, w->exStyle);
  int ch = CaptionHeight(w->exStyle);
  // The bar is one pixel shorter than the caption height, leaving room for the line DrawCaption
  // adds. A window 200 wide with a frame of 4 and a caption of 23 gets a bar at (4, 4), 192 wide
  // and 22 high. A window narrower than its frame gets width 0.
  l.bar = QRect(f, f, std::max(wdt - 2 * f, 0), ch - 1);
  // Without WS_SYSMENU there are no buttons at all, whatever the minimize and maximize styles say.
  if (!(w->style & WS_SYSMENU)) return l;
  bool tool = w->exStyle & WS_EX_TOOLWINDOW;
  int bw = tool ? GetSystemMetrics(SM_CXSMSIZE) - 2 : GetSystemMetrics(SM_CXSIZE) - 2;
  int bh = tool ? GetSystemMetrics(SM_CYSMSIZE) - 4 : GetSystemMetrics(SM_CYSIZE) - 4;
  int top = l.bar.top() + (l.bar.height() - bh) / 2;
  // QRect::right() is the last pixel inside, so 1 is added to get the edge and 2 taken off as a
  // gap. With the bar from 4 to 195 and buttons 16 wide, close starts at 178, maximize at 160 and
  // minimize at 144.
  int right = l.bar.right() + 1 - 2;
  l.close = QRect(right - bw, top, bw, bh);
  // Either style brings both buttons. The one without its style is drawn inactive and still
  // answers hit tests, so DefNcButtonMessage checks the style again before it tracks a press.
  if (!tool && (w->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX))) {
    l.max = QRect(l.close.left() - 2 - bw, top, bw, bh);
    l.min = QRect(l.max.left() - bw, top, bw, bh);
  }
  return l;
}

// RECT excludes its right and bottom edges while QRect::right() and bottom() are inclusive, so the
// edges are built from width and height.
RECT R(const QRect& q) { return RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()}; }

// The caller owns the new font and must delete it, as DrawCaption does once it is out of the DC.
HFONT CaptionFont(bool small) {
  NONCLIENTMETRICSW ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  return CreateFontIndirectW(small ? &ncm.lfSmCaptionFont : &ncm.lfCaptionFont);
}

void DrawCaption(Window* w, HDC dc) {
  CaptionLayout l = Layout(w);
  if (l.bar.isEmpty()) return;
  bool active = w->ncActive;
  COLORREF c1 = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  COLORREF c2 = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
  int n = std::max(l.bar.width(), 1);
  for (int x = 0; x < l.bar.width(); ++x) {
    // The sum is done in int, so it also works where the second colour is darker. From 0 to 200
    // over 100 columns, column 50 gives 100 and the last one, 99, gives 198.
    auto mix = [&](int a, int b) { return static_cast<BYTE>(a + (b - a) * x / n); };
    HBRUSH br = CreateSolidBrush(
        RGB(mix(GetRValue(c1), GetRValue(c2)), mix(GetGValue(c1), GetGValue(c2)), mix(GetBValue(c1), GetBValue(c2))));
    RECT col{l.bar.left() + x, l.bar.top(), l.bar.left() + x + 1, l.bar.top() + l.bar.height()};
    FillRect(dc, &col, br);
    DeleteObject(br);
  }
  RECT line{l.bar.left(), l.bar.top() + l.bar.height(), l.bar.left() + l.bar.width(), l.bar.top() + l.bar.height() + 1};
  // FillRect takes a system colour index plus one in place of a brush handle, so nothing has to be
  // created or deleted for it.
  FillRect(dc, &line, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1)));
  RECT text = R(l.bar);
  text.left += 3;
  // Text ends before the leftmost button. Layout sets maximize and minimize together with minimize
  // on the left, so checking minimize and then close covers every arrangement.
  int rightLimit = !l.min.isEmpty() ? l.min.left() : !l.close.isEmpty() ? l.close.left() : l.bar.right();
  text.right = rightLimit - 2;
  HFONT f = CaptionFont(w->exStyle & WS_EX_TOOLWINDOW);
  HGDIOBJ oldFont = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  DrawTextW(dc, w->text.c_str(), static_cast<int>(w->text.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  // The font has to leave the DC before it is deleted, as GDI objects must not be deleted while
  // selected.
  SelectObject(dc, oldFont);
  DeleteObject(f);
  auto button = [&](const QRect& r, UINT kind, LRESULT hit) {
    if (r.isEmpty()) return;
    RECT rc = R(r);
    UINT state = kind;
    if (tPressedWindow == w->handle && tPressedButton == hit) state |= DFCS_PUSHED;
    DrawFrameControl(dc, &rc, DFC_CAPTION, state);
  };
  button(l.close, DFCS_CAPTIONCLOSE, HTCLOSE);
  bool maxOk = w->style & WS_MAXIMIZEBOX, minOk = w->style & WS_MINIMIZEBOX;
  button(l.max, ((w->style & WS_MAXIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMAX) | (maxOk ? 0 : DFCS_INACTIVE),
         HTMAXBUTTON);
  button(l.min, ((w->style & WS_MINIMIZE) ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN) | (minOk ? 0 : DFCS_INACTIVE),
         HTMINBUTTON);
}

// Paints straight into a window DC without sending WM_NCPAINT, so a window procedure that handles
// that message is not asked here.
void RepaintFrame(Window* w) {
  if (!Visible(w)) return;
  HDC dc = GetWindowDC(w->handle);
  if (!dc) return;
  NcPaint(w, dc);
  ReleaseDC(w->handle, dc);
}

// Tracks a pressed caption button until the mouse is released; true when released on it.
bool TrackButton(Window* w, LRESULT hit) {
  HWND h = w->handle;
  // The pressed state is set before the repaint so that the button shows pushed at once. The
  // capture then brings mouse moves here even when they happen outside the window.
  tPressedWindow = h, tPressedButton = hit;
  RepaintFrame(w);
  SetCapture(h);
  bool inside = true;
  MSG m;
  for (;;) {
    // A message dispatched below may have moved the capture elsewhere or destroyed the window; the
    // press then counts as abandoned.
    if (GetCapture() != h) {
      inside = false;
      break;
    }
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // GetMessageW returns 0 for WM_QUIT and has taken it off the queue. It is posted again so
      // that the loop outside this one ends too.
      PostQuitMessage(static_cast<int>(m.wParam));
      inside = false;
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
      // The window is looked up again on every mouse message, since messages dispatched in between
      // may have destroyed it.
      Window* ww = Get(h);
      if (!ww) return false;
      bool now = NcHitTest(ww, m.pt) == hit;
      // Leaving the button draws it up and coming back draws it down, repainting only on a change.
      // What counts is where the mouse is when the button is released, and these messages are not
      // dispatched to the window.
      if (now != inside) {
        inside = now;
        tPressedButton = inside ? hit : HTNOWHERE;
        RepaintFrame(ww);
      }
      if (m.message == WM_LBUTTONUP) break;
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      inside = false;
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // Cleared before the last repaint, which would otherwise draw the button still pushed.
  tPressedWindow = nullptr, tPressedButton = HTNOWHERE;
  if (GetCapture() == h) ReleaseCapture();
  if (Window* ww = Get(h)) RepaintFrame(ww);
  return inside;
}

// The modal loop that moves or sizes a window with the mouse.
void MoveSizeLoop(Window* w, WPARAM cmd, POINT start) {
  HWND h = w->handle;
  bool moving = (cmd & 0xFFF0) == SC_MOVE;
  // The low four bits of the command carry the WMSZ edge, as DefNcButtonMessage packed it. With 0
  // there, none of the edge flags below is set and the size stays as it was.
  int edge = static_cast<int>(cmd & 0x0F);
  if (moving && (w->style & WS_MAXIMIZE)) return;
  // A child window sizes by whatever edge its hit test answers; a top-level one needs a
  // sizing frame.
  const bool child = (w->style & WS_CHILD) != 0;
  if (!moving && ((!child && !(w->style & WS_THICKFRAME)) || (w->style & (WS_MAXIMIZE | WS_MINIMIZE)))) return;
  RECT orig = w->rect;
  MINMAXINFO mmi;
  // The defaults are filled in first and the window may then change them. The limits are asked for
  // once and hold for the whole drag.
  FillMinMax(w, &mmi);
  Send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  Send(h, WM_ENTERSIZEMOVE, 0, 0);
  // The handler of WM_ENTERSIZEMOVE may destroy the window, and nothing has been captured or
  // counted yet at this point.
  if (!IsWindow(h)) return;
  SetCapture(h);
  ThreadQueue& q = MyQueue();
  // Counted up here and down after the loop. Every way out of the loop is a break, and a return
  // added inside would leave the count too high.
  ++q.modalLoops;
  bool cancel = false;
  RECT last = orig;
  MSG m;
  for (;;) {
    // Losing the capture ends the drag without cancelling it, so the window stays where the last
    // move put it.
    if (GetCapture() != h) break;
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE) {
      int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
      // Each step starts from the original rectangle and the whole distance travelled, not from
      // the last step. Once the mouse comes back from beyond a size limit, the edge is therefore
      // under it again, with no drift.
      RECT nr = orig;
      if (moving) {
        OffsetRect(&nr, dx, dy);
        // The handler may change the rectangle through the pointer, and what it leaves there is
        // what SetPos gets. WM_SIZING below works the same way.
        Send(h, WM_MOVING, 0, reinterpret_cast<LPARAM>(&nr));
      } else {
        int minW = mmi.ptMinTrackSize.x, minH = mmi.ptMinTrackSize.y;
        int maxW = mmi.ptMaxTrackSize.x, maxH = mmi.ptMaxTrackSize.y;
        bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
        bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
        bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
        bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
        // The opposite edge stays fixed and the width is what gets clamped. With left 100, right
        // 300, a minimum of 120 and a drag of 100 to the right, the width would be 100, becomes
        // 120, and left ends at 180.
        if (left) nr.left = nr.right - std::clamp<int>(orig.right - orig.left - dx, minW, maxW);
        if (right) nr.right = nr.left + std::clamp<int>(orig.right - orig.left + dx, minW, maxW);
        if (top) nr.top = nr.bottom - std::clamp<int>(orig.bottom - orig.top - dy, minH, maxH);
        if (bottom) nr.bottom = nr.top + std::clamp<int>(orig.bottom - orig.top + dy, minH, maxH);
        Send(h, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&nr));
      }
      Window* ww = Get(h);
      if (!ww) break;
      // Comparing with the last rectangle applied skips moves that change nothing, such as
      // dragging on past a size limit.
      if (!EqualRect(&nr, &last)) {
        last = nr;
        SetPos(ww, nullptr, nr.left, nr.top, nr.right - nr.left, nr.bottom - nr.top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      continue;
    }
    if (m.message == WM_LBUTTONUP) break;
    // Escape puts the original rectangle back after the loop; Return ends the drag and keeps the
    // current one.
    if (m.message == WM_KEYDOWN && (m.wParam == VK_ESCAPE || m.wParam == VK_RETURN)) {
      cancel = m.wParam == VK_ESCAPE;
      break;
    }
    // Other mouse messages are dropped during the drag, while timers, paints and the rest are
    // still dispatched.
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  --q.modalLoops;
  if (GetCapture() == h) ReleaseCapture();
  // The window may have been destroyed during the loop, in which case there is nothing to restore
  // and nobody to tell that it ended.
  Window* ww = Get(h);
  if (!ww) return;
  if (cancel)
    SetPos(ww, nullptr, orig.left, orig.top, orig.right - orig.left, orig.bottom - orig.top,
           SWP_NOZORDER | SWP_NOACTIVATE);
  Send(h, WM_EXITSIZEMOVE, 0, 0);
}

HCURSOR CursorForHit(LRESULT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return LoadCursorA(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursorA(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursorA(nullptr, IDC_SIZENESW);
    default: return LoadCursorA(nullptr, IDC_ARROW);
  }
}

// Sets the text background to the same colour as the returned brush, so text blends into the area
// the control fills. The brush is a system one, and the receiver must not delete it.
LRESULT CtlColor(HDC dc, UINT msg) {
  int bg = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW
      : msg == WM_CTLCOLORSCROLLBAR                            ? COLOR_SCROLLBAR
                                                               : COLOR_BTNFACE;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(bg));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(bg));
}

}  // namespace

// Turns a window rectangle into its client rectangle, from the outside in: frame, caption, edges,
// scroll bars. NcPaint, Layout and NcHitTest rely on the same order and sizes, so a change here
// needs the same change there.
void NcCalc(Window* w, RECT* rc) {
  int f = FrameWidth(w->style, w->exStyle);
  InflateRect(rc, -f, -f);
  if (HasCaption(w->style)) rc->top += CaptionHeight(w->exStyle);
  if (w->exStyle & WS_EX_CLIENTEDGE) InflateRect(rc, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  if (w->exStyle & WS_EX_STATICEDGE) InflateRect(rc, -1, -1);
  if (w->style & WS_VSCROLL) rc->right -= GetSystemMetrics(SM_CXVSCROLL);
  if (w->style & WS_HSCROLL) rc->bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window too small for its frame gets an empty client area instead of an inverted one. Left 10
  // and right 14 with a frame of 4 cross over to 14 and 10, and right is set back to 14.
  rc->right = std::max(rc->right, rc->left);
  rc->bottom = std::max(rc->bottom, rc->top);
}

LRESULT NcHitTest(Window* w, POINT screen) {
  QRect wr = ScreenRect(w);
  QPoint p(screen.x, screen.y);
  if (!wr.contains(p)) return HTNOWHERE;
  // The client area is ruled out first, so everything below deals with non-client points only.
  if (ScreenClient(w).contains(p)) return HTCLIENT;
  int x = p.x() - wr.left(), y = p.y() - wr.top();
  int W = wr.width(), H = wr.height();
  if ((w->style & WS_THICKFRAME) && !(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
    int f = GetSystemMetrics(SM_CXFRAME);
    // Corners reach further along the edge than the frame is thick, which makes them easier to
    // grab. With a frame of 4 and a caption of 23 the reach is 27, so the point (2, 20) is the top
    // left corner and (2, 40) is the left edge.
    int corner = GetSystemMetrics(SM_CYCAPTION) + f;
    bool l = x < f, r = x >= W - f, t = y < f, b = y >= H - f;
    if (l || r || t || b) {
      bool cl = x < corner, cr = x >= W - corner, ct = y < corner, cb = y >= H - corner;
      if ((l && ct) || (t && cl)) return HTTOPLEFT;
      if ((r && ct) || (t && cr)) return HTTOPRIGHT;
      if ((l && cb) || (b && cl)) return HTBOTTOMLEFT;
      if ((r && cb) || (b && cr)) return HTBOTTOMRIGHT;
      return l ? HTLEFT : r ? HTRIGHT : t ? HTTOP : HTBOTTOM;
    }
  }
  if (HasCaption(w->style)) {
    CaptionLayout lay = Layout(w);
    // Adds back the line below the bar, so a click on it counts as the caption and does not fall
    // through to HTBORDER.
    QRect bar = lay.bar.adjusted(0, 0, 0, 1);
    if (bar.contains(x, y)) {
      if (lay.close.contains(x, y)) return HTCLOSE;
      if (lay.max.contains(x, y)) return HTMAXBUTTON;
      if (lay.min.contains(x, y)) return HTMINBUTTON;
      return HTCAPTION;
    }
  }
  // NcCalc takes the scroll bars off last, so they lie directly against the client area and can be
  // found from its right and bottom edges.
  QRect cr = ScreenClient(w).translated(-wr.topLeft());
  if (w->style & WS_VSCROLL) {
    QRect vs(cr.right() + 1, cr.top(), GetSystemMetrics(SM_CXVSCROLL), cr.height());
    if (vs.contains(x, y)) return HTVSCROLL;
  }
  if (w->style & WS_HSCROLL) {
    QRect hs(cr.left(), cr.bottom() + 1, cr.width(), GetSystemMetrics(SM_CYHSCROLL));
    if (hs.contains(x, y)) return HTHSCROLL;
    // The square where the two bars meet sizes the window only if it has a sizing frame.
    if ((w->style & WS_VSCROLL) &&
        QRect(cr.right() + 1, cr.bottom() + 1, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL))
            .contains(x, y))
      return (w->style & WS_THICKFRAME) ? HTGROWBOX : HTNOWHERE;
  }
  return HTBORDER;
}

// The rectangle shrinks as each layer is drawn, so the next one starts where the last ended.
// Coordinates count from the window's corner, as in a DC from GetWindowDC.
void NcPaint(Window* w, HDC dc) {
  RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  auto face = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  if (w->style & WS_THICKFRAME) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // The raised edge has already used two pixels, and the rest of the frame is filled with rings
    // one pixel wide. A frame of 4 gets two rings.
    for (int i = GetSystemMetrics(SM_CXFRAME) - 2; i > 0; --i) {
      FrameRect(dc, &r,
                reinterpret_cast<HBRUSH>(
                    static_cast<std::uintptr_t>((w->ncActive ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER) + 1)));
      InflateRect(&r, -1, -1);
    }
  } else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    FrameRect(dc, &r, face);
    InflateRect(&r, -1, -1);
  } else if (w->style & WS_BORDER) {
    FrameRect(dc, &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOWFRAME + 1)));
    InflateRect(&r, -1, -1);
  }
  if (HasCaption(w->style)) {
    DrawCaption(w, dc);
    r.top += CaptionHeight(w->exStyle);
  }
  if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  PaintScrollBars(w, dc);
}

namespace {

// The window's text: set at creation and by WM_SETTEXT, read in either width.
LRESULT DefTextMessage(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  switch (msg) {
    case WM_NCCREATE: {
      // The narrow and wide structures differ only in the type of their string pointers, so one
      // cast serves both and the name is read by the caller's width. Narrow text is UTF-8
      // throughout.
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName) {
        w->text = unicode ? std::u16string(cs->lpszName) : FromUtf8(reinterpret_cast<const char*>(cs->lpszName));
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      w->text = lParam ? (unicode ? std::u16string(reinterpret_cast<const char16_t*>(lParam))
                                  : FromUtf8(reinterpret_cast<const char*>(lParam)))
                       : std::u16string();
      if (HasCaption(w->style)) RepaintFrame(w);
      if (w->surface) SyncSurface(w);
      return TRUE;
    }
    case WM_GETTEXT: {
      // The size in wParam includes the terminating zero. A size of 0 must stop here, because
      // wParam - 1 below would wrap round to a huge count.
      if (!lParam || wParam == 0) return 0;
      if (unicode) {
        size_t n = std::min<size_t>(w->text.size(), wParam - 1);
        auto* b = reinterpret_cast<char16_t*>(lParam);
        std::copy_n(w->text.begin(), n, b);
        b[n] = 0;
        return static_cast<LRESULT>(n);
      }
      std::string u = ToUtf8(w->text);
      // If the cut falls inside a UTF-8 character, the loop steps back to its start. For the bytes
      // 61 C3 A9 and a buffer of 3, n starts at 2, A9 is a continuation byte, n becomes 1, and
      // only the first letter is copied.
      size_t n = std::min<size_t>(u.size(), wParam - 1);
      while (n > 0 && n < u.size() && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80) --n;
      auto* b = reinterpret_cast<char*>(lParam);
      std::copy_n(u.begin(), n, b);
      b[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      // Counted in the caller's units: a letter that takes two bytes in UTF-8 counts as 1 for a
      // wide caller and 2 for a narrow one.
      return unicode ? static_cast<LRESULT>(w->text.size()) : static_cast<LRESULT>(ToUtf8(w->text).size());
    default: return 0;
  }
}

// Painting: the frame, an empty client, the class background, and WM_PRINT's tree walk.
LRESULT DefPaintMessage(HWND h, Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCPAINT: {
      HDC dc = GetWindowDC(h);
      if (dc) {
        NcPaint(w, dc);
        ReleaseDC(h, dc);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair marks the update region as painted. Without it WM_PAINT would keep coming
      // back.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH br = w->cls ? w->cls->background : nullptr;
      // Returning 0 tells the sender that the background has not been erased.
      if (!br) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, br);
      return 1;
    }
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(h)) return 0;
      if (lParam & PRF_NONCLIENT) NcPaint(w, dc);
      POINT off{w->client.left - w->rect.left, w->client.top - w->rect.top};
      int saved = SaveDC(dc);
      // The origin moves before the clip is set, because the clip rectangle is given in the
      // shifted coordinates. RestoreDC undoes both.
      OffsetViewportOrgEx(dc, off.x, off.y, nullptr);
      IntersectClipRect(dc, 0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
      if (lParam & PRF_ERASEBKGND) Send(h, WM_ERASEBKGND, wParam, 0);
      if (lParam & PRF_CLIENT) Send(h, WM_PRINTCLIENT, wParam, lParam);
      if (lParam & PRF_CHILDREN) {
        std::vector<HWND> kids;
        {
          // The lock covers only the copying of the handles, since the sends below run window
          // code. Each handle is then looked up again, as printing one child may destroy another.
          std::lock_guard lock(TableLock());
          for (Window* c : w->children) kids.push_back(c->handle);
        }
        std::reverse(kids.begin(), kids.end());  // bottom of the z-order first
        for (HWND k : kids) {
          Window* c = Get(k);
          if (!c || !(c->style & WS_VISIBLE)) continue;
          int s2 = SaveDC(dc);
          OffsetViewportOrgEx(dc, c->rect.left, c->rect.top, nullptr);
          IntersectClipRect(dc, 0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
          // A child prints its frame even when only the client area was asked of the parent. Its
          // own default handling repeats the walk for its children.
          Send(k, WM_PRINT, wParam, lParam | PRF_NONCLIENT);
          RestoreDC(dc, s2);
        }
      }
      RestoreDC(dc, saved);
      return 0;
    }
    default: return 0;
  }
}

// Moves and sizes: the size limits before, WM_MOVE and WM_SIZE after.
LRESULT DefPositionMessage(HWND h, Window* w, UINT msg, LPARAM lParam) {
  switch (msg) {
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      bool overlapped = w->TopLevel() && !(w->style & WS_POPUP);
      // Limits apply to windows with a sizing frame and to top-level ones that are not popups, but
      // not while minimized, when the size is not the user's.
      if (wp && !(wp->flags & SWP_NOSIZE) && !(w->style & WS_MINIMIZE) && ((w->style & WS_THICKFRAME) || overlapped)) {
        MINMAXINFO mmi;
        FillMinMax(w, &mmi);
        Send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // std::clamp needs its lower bound to be no greater than the upper. If a window answers
        // with a minimum of 200 and a maximum of 150, the range becomes 150 to 150, so the maximum
        // wins.
        wp->cx = std::clamp<int>(wp->cx, std::min(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x), mmi.ptMaxTrackSize.x);
        wp->cy = std::clamp<int>(wp->cy, std::min(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y), mmi.ptMaxTrackSize.y);
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE))
        Send(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->client.left), static_cast<WORD>(w->client.top)));
      // A change of state sends WM_SIZE even when the size was not to change. The window is
      // checked again because the WM_MOVE handler may have destroyed it.
      if ((!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_STATECHANGED)) && IsWindow(h)) {
        WPARAM type = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED
            : (w->style & WS_MAXIMIZE)         ? SIZE_MAXIMIZED
                                               : SIZE_RESTORED;
        Send(h, WM_SIZE, type,
             MAKELPARAM(static_cast<WORD>(w->client.right - w->client.left),
                        static_cast<WORD>(w->client.bottom - w->client.top)));
      }
      return 0;
    }
    default: return 0;
  }
}

// Mouse and keyboard: what a child passes up to its parent, cursors, and the context-menu keys.
LRESULT DefInputMessage(HWND h, Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      if (w->Child()) {
        // The parent is asked first, and through its own default handling the request can climb
        // further. The first nonzero answer is final.
        LRESULT r = Send(w->parent->handle, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR: {
      if (w->Child()) {
        if (Send(w->parent->handle, WM_SETCURSOR, wParam, lParam)) return TRUE;
      }
      // LOWORD is unsigned, so HTERROR, which is -2, arrives as 65534. The cast to SHORT makes it
      // negative again for the comparison.
      auto hit = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      if (hit == HTERROR) {
        UINT m = HIWORD(static_cast<std::uintptr_t>(lParam));
        if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) MessageBeep(0);
        return FALSE;
      }
      if (hit == HTCLIENT) {
        if (w->cls && w->cls->cursor) {
          SetCursor(w->cls->cursor);
          return TRUE;
        }
        return FALSE;
      }
      SetCursor(CursorForHit(hit));
      return TRUE;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
      if (w->Child()) return Send(w->parent->handle, msg, wParam, lParam);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_RBUTTONUP gives client coordinates and WM_CONTEXTMENU takes screen ones. The non-client
      // message below is already in screen coordinates and passes its position on unchanged.
      ClientToScreen(h, &p);
      Send(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      return 0;
    }
    case WM_NCRBUTTONUP:
      if (wParam == HTCAPTION || wParam == HTSYSMENU) Send(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), lParam);
      return 0;
    case WM_KEYUP:
      // A position of -1 tells the receiver that the menu was asked for by keyboard, with no mouse
      // position.
      if (wParam == VK_APPS) Send(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), -1);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt's first press (not a repeat, not with Ctrl: that is AltGr's).
      if (wParam == VK_MENU && !(lParam & (1 << 30))) MyQueue().menuKeyAlone = GetKeyState(VK_CONTROL) >= 0;
      // Bit 29 of lParam is set while Alt is held. The close command goes to the top-level window
      // even when a child has the focus.
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        Window* top = TopOf(w);
        if (top) Send(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
        Send(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), -1);
      }
      return 0;
    case WM_SYSKEYUP:
      // Alt pressed and released alone: the top-level window's menu keys with no character
      // (its menu bar selects its first menu).
      if (wParam == VK_MENU && MyQueue().menuKeyAlone) {
        MyQueue().menuKeyAlone = false;
        if (HWND top = GetAncestor(h, GA_ROOT)) Send(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      // Alt with a character nothing else took: the top-level window's menu keys (its menu
      // bar) get it. Tab and Escape with Alt belong to the desktop.
      if ((lParam & (1 << 29)) && wParam && wParam != VK_TAB && wParam != VK_ESCAPE) {
        if (HWND top = GetAncestor(h, GA_ROOT)) Send(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      }
      return 0;
    default: return 0;
  }
}

// Clicks on the frame become system commands.
LRESULT DefNcButtonMessage(HWND h, Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCLBUTTONDOWN: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      switch (static_cast<LRESULT>(wParam)) {
        // HTCAPTION is 2, so the command carries the low bits that DefSysCommand takes as a drag
        // starting from the cursor.
        case HTCAPTION: Send(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam); break;
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOM:
        case HTBOTTOMLEFT:
        // The hit codes and the WMSZ edges run in the same order, so a shift converts them:
        // HTTOPLEFT is 13, and 13 - 10 + 1 gives 4, which is WMSZ_TOPLEFT.
        case HTBOTTOMRIGHT: Send(h, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + WMSZ_LEFT), lParam); break;
        case HTGROWBOX:
          if (w->style & WS_THICKFRAME) Send(h, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, lParam);
          break;
        case HTVSCROLL: Send(h, WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, lParam); break;
        case HTHSCROLL: Send(h, WM_SYSCOMMAND, SC_HSCROLL | HTHSCROLL, lParam); break;
        case HTCLOSE:
          // TrackButton runs its own message loop, during which the window may be destroyed, hence
          // the check before the command is sent.
          if (TrackButton(w, HTCLOSE) && IsWindow(h)) Send(h, WM_SYSCOMMAND, SC_CLOSE, lParam);
          break;
        case HTMAXBUTTON:
          if ((w->style & WS_MAXIMIZEBOX) && TrackButton(w, HTMAXBUTTON) && IsWindow(h))
            Send(h, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
          break;
        case HTMINBUTTON:
          if ((w->style & WS_MINIMIZEBOX) && TrackButton(w, HTMINBUTTON) && IsWindow(h))
            Send(h, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
          break;
        default: break;
      }
      (void)p;
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        Send(h, WM_SYSCOMMAND, (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      else if (wParam == HTSYSMENU) Send(h, WM_SYSCOMMAND, SC_CLOSE, lParam);
      return 0;
    default: return 0;
  }
}

// System commands: moving, sizing, scrolling, the window's state and closing.
LRESULT DefSysCommand(HWND h, Window* w, WPARAM wParam, LPARAM lParam) {
  // A nonzero answer from a CBT hook stops the command before anything happens.
  if (HasHook(WH_CBT) && CallHooks(WH_CBT, HCBT_SYSCOMMAND, wParam, lParam)) return 0;
  // The low four bits hold an edge or hit code and are masked off to find the command itself.
  switch (wParam & 0xFFF0) {
    case SC_MOVE:
    case SC_SIZE: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The drag form of the move (SC_MOVE + 2) starts from where the cursor is.
      if (!lParam || ((wParam & 0xFFF0) == SC_MOVE && (wParam & 0x0F) == 2)) p = CursorPosNow();
      MoveSizeLoop(w, wParam, p);
      return 0;
    }
    case SC_VSCROLL:
    case SC_HSCROLL: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      TrackScrollBar(w, (wParam & 0xFFF0) == SC_VSCROLL ? SB_VERT : SB_HORZ, p);
      return 0;
    }
    case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); return 0;
    case SC_MAXIMIZE: ShowWindow(h, SW_MAXIMIZE); return 0;
    case SC_RESTORE: ShowWindow(h, SW_RESTORE); return 0;
    case SC_CLOSE:
      if (!(w->cls->style & CS_NOCLOSE)) Send(h, WM_CLOSE, 0, 0);
      return 0;
    default: return 0;
  }
}

}  // namespace

LRESULT DefProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  // Held for the whole call: the handlers go on using the window after sending messages, and any
  // of those may destroy it.
  auto keep = Ref(h);
  Window* w = keep.get();
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return DefTextMessage(w, msg, wParam, lParam, unicode);
    case WM_NCPAINT:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_PRINT: return DefPaintMessage(h, w, msg, wParam, lParam);
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: return DefPositionMessage(h, w, msg, lParam);
    case WM_MOUSEACTIVATE:
    case WM_SETCURSOR:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return DefInputMessage(h, w, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: return DefNcButtonMessage(h, w, msg, wParam, lParam);
    case WM_SYSCOMMAND: return DefSysCommand(h, w, wParam, lParam);
    case WM_NCCALCSIZE: {
      // With a nonzero wParam the first of the three rectangles is the proposed window rectangle;
      // otherwise lParam points to a single one. Either is overwritten with the client rectangle.
      RECT* rc = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
      if (rc) NcCalc(w, rc);
      return 0;
    }
    case WM_NCHITTEST: return NcHitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCACTIVATE:
      // Stored before the repaint, which picks the caption and border colours from it.
      w->ncActive = wParam != 0;
      if (HasCaption(w->style) || (w->style & WS_THICKFRAME)) RepaintFrame(w);
      return TRUE;
    case WM_SETREDRAW:
      // Only the style bit changes, so the window is neither shown nor hidden on screen by this
      // message itself.
      if (wParam) w->style |= WS_VISIBLE;
      else w->style &= ~WS_VISIBLE;
      return 0;
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_ACTIVATE:
      // A nonzero high word means the window is minimized, and then it does not take the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(h);
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return CtlColor(reinterpret_cast<HDC>(wParam), msg);
    case WM_IME_COMPOSITION:
      // The committed text becomes characters, one UTF-16 unit each, after the
      // composition's own messages.
      if (lParam & GCS_RESULTSTR) {
        HIMC ime = ImmGetContext(h);
        // The first call, without a buffer, returns the length in bytes, which is halved for the
        // number of UTF-16 units. Zero or a negative error code posts nothing.
        LONG bytes = ImmGetCompositionStringW(ime, GCS_RESULTSTR, nullptr, 0);
        if (bytes > 0) {
          std::u16string text(static_cast<size_t>(bytes) / 2, u'\0');
          ImmGetCompositionStringW(ime, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
          for (char16_t u : text) PostMessageW(h, WM_CHAR, u, 1);
        }
        ImmReleaseContext(h, ime);
      }
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_GETICON: return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    case WM_SETICON: {
      // The old icon is returned and not destroyed, so it stays the sender's business.
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      if (w->TopLevel() && w->surface) SyncSurface(w);  // the desktop shows the new icon
      return reinterpret_cast<LRESULT>(old);
    }
    default: return 0;
  }
}

}  // namespace wnd

using namespace wnd;

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefProc(hwnd, msg, wParam, lParam, false);
}
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefProc(hwnd, msg, wParam, lParam, true);
}

namespace {
// The two default procedures are known by their character size from the start.
const bool kDefKinds = [] {
  // Runs during static initialization, so both kinds are noted before main starts, provided this
  // object is linked in.
  NoteProcKind(&DefWindowProcA, false);
  NoteProcKind(&DefWindowProcW, true);
  return true;
}();
}  // namespace

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)kDefKinds;
  // The message is in narrow form here, while the procedure may be of either kind, so
  // CallConverted is given both widths. CallWindowProcW does the same for wide messages.
  return CallConverted(proc, ProcIsUnicode(proc, false), false, hwnd, msg, wParam, lParam);
}
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallConverted(proc, ProcIsUnicode(proc, true), true, hwnd, msg, wParam, lParam);
}
