// Window shapes (regions), layered windows with constant or per-pixel alpha, the
// caption drawn on request, and confining the cursor.
#include <QPainter>

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/core/Errors.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// Keeps a window's shape and layered look in the fields of its Window, and the cursor's limit as
// one rectangle for the whole process. The calls that change a shape or a layered look find the
// window through ShapeWindow, store the new values and end in ShapeChanged, which passes the
// change on to the top window's surface. ClipCursor and the readers of its rectangle share one
// lock. DrawCaption stands apart and paints straight into the DC it is given.
std::mutex& ClipCursorLock() {
  static std::mutex m;
  return m;
}
// No value means the cursor is free. Hold ClipCursorLock for as long as the reference is used.
std::optional<RECT>& ClipCursorRect() {
  static std::optional<RECT> r;
  return r;
}

Window* ShapeWindow(HWND h) {
  Window* w = Get(h);
  if (!w || w->IsDesktop()) {
    SetLastError(1400);  // not a window
    return nullptr;
  }
  return w;
}

// With redraw false nothing is invalidated, yet the top window's surface still hears of the
// change.
void ShapeChanged(Window* w, bool redraw) {
  Window* top = TopOf(w);
  if (top == w) SyncSurface(w);
  if (redraw) {
    // What the old shape covered on the parent shows again; the window draws anew.
    if (w->Child() && w->parent) InvalidateRect(w->parent->handle, nullptr, TRUE);
    RedrawWindow(w->handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  if (top) SurfaceChanged(top);
}

}  // namespace

// The region counts from the window's origin: with the origin at (100, 50), the screen point (110,
// 70) is tested as (10, 20).
bool InWindowRegion(Window* w, POINT screen) {
  if (!w->hasRegion) return true;
  POINT o = WindowOrigin(w);
  return w->region.contains(QPoint(screen.x - o.x, screen.y - o.y));
}

// The window owns its picture; the pointer is cleared so that a second call does nothing.
void LayeredWindowGone(Window* w) {
  if (w->layeredPicture) DeleteObject(w->layeredPicture);
  w->layeredPicture = nullptr;
}

POINT ClipCursorPoint(POINT p) {
  std::lock_guard lock(ClipCursorLock());
  auto& r = ClipCursorRect();
  if (!r) return p;
  // Right and bottom lie outside: 10 to 20 lets x run from 10 to 19. The max keeps the upper bound
  // from falling below the lower for an empty rectangle, which std::clamp does not allow.
  p.x = std::clamp<LONG>(p.x, r->left, std::max(r->left, r->right - 1));
  p.y = std::clamp<LONG>(p.y, r->top, std::max(r->top, r->bottom - 1));
  return p;
}

}  // namespace wnd

using namespace wnd;

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  Window* w = ShapeWindow(hwnd);
  if (!w) return 0;
  if (rgn) {
    gdi::Region* r = gdi::GetRegion(rgn);
    if (!r) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The shape is copied before the handle is deleted, and the caller must not use rgn
    // afterwards. On the failures above it stays the caller's.
    w->region = r->rgn;
    w->hasRegion = true;
    DeleteObject(rgn);  // the window's now
  } else {
    w->region = QRegion();
    w->hasRegion = false;
  }
  ShapeChanged(w, redraw != FALSE);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  Window* w = ShapeWindow(hwnd);
  gdi::Region* r = gdi::GetRegion(rgn);
  if (!w || !r || !w->hasRegion) return ERROR;
  r->rgn = w->region;
  return r->rgn.isEmpty() ? NULLREGION : r->rgn.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  Window* w = ShapeWindow(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  w->layeredFlags = flags & (LWA_ALPHA | LWA_COLORKEY);
  w->layeredAlpha = alpha;
  w->layeredKey = key;
  // The window's own drawing is its look again.
  LayeredWindowGone(w);
  ShapeChanged(w, false);
  return TRUE;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, const POINT* dst, const SIZE* size, HDC src, const POINT* srcPt, COLORREF key,
                         const BLENDFUNCTION* blend, DWORD flags) {
  Window* w = ShapeWindow(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED) || !w->TopLevel()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without a size the window's own is used; without src the old picture stays.
  int cx = size ? size->cx : w->rect.right - w->rect.left;
  int cy = size ? size->cy : w->rect.bottom - w->rect.top;
  if (dst || size) {
    int x = dst ? dst->x : w->rect.left, y = dst ? dst->y : w->rect.top;
    SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // Moving sends messages, and their handler may destroy the window, so it is looked up again.
    if (!(w = Get(hwnd))) return FALSE;
  }
  if (src) {
    gdi::DC* sdc = gdi::DCOf(src);
    if (!sdc || !sdc->s.bitmap) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    QPoint from = srcPt ? QPoint(srcPt->x, srcPt->y) : QPoint();
    HBITMAP pic = CreateBitmap(std::max(cx, 1), std::max(cy, 1), 1, 32, nullptr);
    gdi::Bitmap* pb = gdi::GetBitmap(pic);
    if (!pb) return FALSE;
    // QImage::copy fills what lies beyond the source with zero pixels, which turn opaque black
    // below unless alpha is per pixel.
    QImage img = gdi::Pixels(*sdc)->image.copy(QRect(from, QSize(cx, cy)));
    bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
    // Our 32-bit bitmaps keep premultiplied alpha in the top byte; without per-pixel
    // alpha the picture is opaque.
    for (int y = 0; y < img.height() && y < pb->height; ++y) {
      const auto* in = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
      for (int x = 0; x < img.width() && x < pb->width; ++x) {
        std::uint32_t px = in[x];
        if (!perPixel) px |= 0xFF000000u;
        pb->Put(x, y, px);
      }
    }
    if (w->layeredPicture) DeleteObject(w->layeredPicture);
    w->layeredPicture = pic;
  }
  w->layeredAlpha = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
  w->layeredKey = key;
  w->layeredFlags = ((flags & ULW_ALPHA) ? LWA_ALPHA : 0) | ((flags & ULW_COLORKEY) ? LWA_COLORKEY : 0);
  ShapeChanged(w, false);
  return TRUE;
}

BOOL DrawCaption(HWND hwnd, HDC hdc, const RECT* rc, UINT flags) {
  if (!hdc || !rc) return FALSE;
  Window* w = Get(hwnd);
  bool active = flags & DC_ACTIVE;
  COLORREF c1 = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  COLORREF c2 =
      (flags & DC_GRADIENT) ? GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION) : c1;
  int width = std::max<int>(rc->right - rc->left, 1);
  // One-pixel columns blend c1 into c2: from 0 to 200 over 100 columns, column 50 gets 100.
  // Without DC_GRADIENT both colours are equal and the fill is flat.
  for (int x = rc->left; x < rc->right; ++x) {
    int i = x - rc->left;
    auto mix = [&](int a, int b) { return static_cast<BYTE>(a + (b - a) * i / width); };
    HBRUSH br = CreateSolidBrush(
        RGB(mix(GetRValue(c1), GetRValue(c2)), mix(GetGValue(c1), GetGValue(c2)), mix(GetBValue(c1), GetBValue(c2))));
    RECT col{x, rc->top, x + 1, rc->bottom};
    FillRect(hdc, &col, br);
    DeleteObject(br);
  }
  RECT text = *rc;
  text.left += 2;
  if ((flags & DC_ICON) && w) {
    HICON icon = w->iconSmall ? w->iconSmall : w->cls ? w->cls->iconSm : nullptr;
    // A square with one pixel free above and below: a caption 20 high gets an icon of 18, and the
    // text starts 22 from the left.
    int s = rc->bottom - rc->top - 2;
    if (icon && s > 0) {
      DrawIconEx(hdc, rc->left + 1, rc->top + 1, icon, s, s, 0, nullptr, DI_NORMAL);
      text.left += s + 2;
    }
  }
  if ((flags & DC_TEXT) && w) {
    NONCLIENTMETRICSW ncm;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    LOGFONTW lf = (flags & DC_SMALLCAP) ? ncm.lfSmCaptionFont : ncm.lfCaptionFont;
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(hdc, f);
    int mode = SetBkMode(hdc, TRANSPARENT);
    COLORREF tc = SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawTextW(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SetTextColor(hdc, tc);
    SetBkMode(hdc, mode);
    // The font must leave the DC before it is deleted.
    SelectObject(hdc, old);
    DeleteObject(f);
  }
  return TRUE;
}

BOOL ClipCursor(const RECT* rc) {
  {
    std::lock_guard lock(ClipCursorLock());
    if (rc) {
      RECT r = *rc;
      RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      // A rectangle wholly off the screen comes out empty at (0, 0), which holds the cursor there.
      IntersectRect(&r, &r, &screen);
      ClipCursorRect() = r;
    } else {
      ClipCursorRect().reset();
    }
  }
  // The lock is released by now: std::mutex is not recursive, and ClipCursorPoint takes it
  // whenever a point is confined.
  POINT p = CursorPosNow();
  SetCursorPosNow(p);  // brought inside at once
  return TRUE;
}

bool windriver::CursorConfined() {
  std::lock_guard lock(ClipCursorLock());
  return ClipCursorRect().has_value();
}

// A free cursor reports the whole screen; CursorConfined tells that apart from a limit of the same
// size.
BOOL GetClipCursor(RECT* rc) {
  if (!rc) return FALSE;
  std::lock_guard lock(ClipCursorLock());
  auto& r = ClipCursorRect();
  *rc = r ? *r : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}
