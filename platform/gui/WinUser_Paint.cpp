// Painting: update regions, BeginPaint/EndPaint, device contexts on windows with
// child and sibling clipping, redrawing, scrolling and printing into a DC.
//
// A window DC is a memory DC over a private picture of the area it covers. It starts
// with the pixels already there, so drawing that reads the destination (XOR focus
// rectangles, raster operations) sees them, and it is copied back into the top-level
// window's picture, through the visible region, when it is released.
#include <QPainter>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Threads.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// Describes one window DC from MakeDC to Release. Windows are kept as handles, not pointers,
// because a window may be destroyed while its DC is still out; Release looks the top-level window
// up again.
struct WinDC {
  HWND hwnd = nullptr;
  HWND top = nullptr;
  HBITMAP bitmap = nullptr;
  // What the DC held before `bitmap` was selected. Release selects it back, so that the picture is
  // free of the DC before it goes to the spares.
  HGDIOBJ oldBitmap = nullptr;
  QPoint origin;  // of the DC, in the top-level window's picture
  QRegion clip;  // what may be written back, same coordinates
  bool paint = false;
};

// Guards DCs(). It is not recursive, so no code holding it may call Release.
std::mutex& DCLock() {
  static std::mutex m;
  return m;
}
std::unordered_map<HDC, WinDC>& DCs() {
  static auto* m = new std::unordered_map<HDC, WinDC>;
  return *m;
}

// The pictures of released window DCs, kept for the next DC of the same size: a paint
// makes and drops one per window, and a fresh picture costs its allocation, its first
// touch of every page and its fill. A few are kept, the most recent first.
struct SpareBitmaps {
  std::mutex lock;
  // Owns its bitmaps. None of them is selected into a DC, and KeepBitmap leaves at most
  // kSpareBitmaps here.
  std::vector<HBITMAP> list;
};
SpareBitmaps& Spares() {
  static auto* s = new SpareBitmaps;  // never destroyed: DCs may be released during exit
  return *s;
}
constexpr std::size_t kSpareBitmaps = 6;

// A bitmap of w × h to draw a DC on: a spare one or a new one (black, as new bitmaps are).
HBITMAP TakeBitmap(int w, int h, bool& reused) {
  {
    SpareBitmaps& s = Spares();
    std::lock_guard lock(s.lock);
    for (auto it = s.list.begin(); it != s.list.end(); ++it) {
      gdi::Bitmap* b = gdi::GetBitmap(*it);
      // The size must match exactly, because the DC's drawing area is taken to be the whole
      // bitmap. `reused` warns the caller that old pixels are still in it.
      if (b && b->width == w && b->height == h) {
        HBITMAP found = *it;
        // Taking it off the list hands ownership to the caller, so two DCs can't draw on the same
        // picture.
        s.list.erase(it);
        reused = true;
        return found;
      }
    }
  }
  reused = false;
  return CreateBitmap(w, h, 1, 32, nullptr);
}

// Takes ownership of `bm`, which must no longer be selected into a DC. With six kept, a seventh
// pushes out the one at the back, which is deleted after the lock is dropped.
void KeepBitmap(HBITMAP bm) {
  HBITMAP drop = nullptr;
  {
    SpareBitmaps& s = Spares();
    std::lock_guard lock(s.lock);
    s.list.insert(s.list.begin(), bm);
    if (s.list.size() > kSpareBitmaps) {
      drop = s.list.back();
      s.list.pop_back();
    }
  }
  if (drop) DeleteObject(drop);
}

QRect WindowArea(Window* w) { return QRect(0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top); }
QRect ClientInWindow(Window* w) {
  return QRect(w->client.left - w->rect.left, w->client.top - w->rect.top, w->client.right - w->client.left,
               w->client.bottom - w->client.top);
}

// What of a window may be drawn, in its top-level window's picture coordinates.
QRegion VisibleRegion(Window* w, bool whole, bool clipChildren, bool clipSiblings) {
  if (!Visible(w)) return {};
  Window* top = TopOf(w);
  if (!top) return {};
  POINT to = WindowOrigin(top);
  QPoint shift(-to.x, -to.y);
  QRegion rgn((whole ? ScreenRect(w) : ScreenClient(w)).translated(shift));
  std::lock_guard lock(TableLock());
  // A shaped window and its children draw only inside the shape.
  for (Window* c = w; c && !c->IsDesktop(); c = c->parent) {
    // Shapes are stored relative to their own window's corner, so each is moved by that window's
    // offset from the top-level one.
    if (!c->hasRegion) continue;
    POINT co = WindowOrigin(c);
    rgn &= c->region.translated(co.x - to.x, co.y - to.y);
  }
  // Climbs to the top-level window, cutting the region to each parent's client area on the way.
  // For `w` itself the caller chooses whether siblings clip; for its ancestors their own style
  // decides.
  for (Window* c = w; c != top; c = c->parent) {
    Window* p = c->parent;
    rgn &= QRegion(ScreenClient(p).translated(shift));
    bool clipSibs = c == w ? clipSiblings : (c->style & WS_CLIPSIBLINGS) != 0;
    if (clipSibs) {
      for (Window* s : p->children) {
        // Siblings ahead of `c` in the list count as lying above it and are cut out; those after
        // it do not cover it.
        if (s == c) break;
        if (s->style & WS_VISIBLE) rgn -= QRegion(ScreenRect(s).translated(shift));
      }
    }
  }
  if (clipChildren)
    for (Window* ch : w->children)
      if (ch->style & WS_VISIBLE) rgn -= QRegion(ScreenRect(ch).translated(shift));
  return rgn;
}

// Builds a DC for the client area, or for the whole window if `whole`. `limit` is in the DC's own
// coordinates and narrows what may be drawn; null means no extra limit. The result must go back
// through Release, which owns the cleanup. Null if there is no top-level window or a handle can't
// be created.
HDC MakeDC(Window* w, bool whole, const QRegion* limit, bool clipChildren, bool clipSiblings, bool paint) {
  Window* top = TopOf(w);
  if (!top) return nullptr;
  // Comes before the picture is read, since it may replace `top->backing` and with it the bitmap
  // behind the handle.
  ResizeBacking(top);
  POINT to = WindowOrigin(top);
  POINT o = whole ? WindowOrigin(w) : ClientOrigin(w);
  // Maps DC pixels to picture pixels: with the top-level window at 100,100 on the screen and the
  // client area at 130,150, the origin is 30,50, and DC pixel 0,0 is picture pixel 30,50.
  QPoint origin(o.x - to.x, o.y - to.y);
  QRect area = whole ? WindowArea(w) : QRect(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
  QRegion vis = VisibleRegion(w, whole, clipChildren, clipSiblings);
  if (limit) vis &= limit->translated(origin);

  HDC dc = CreateCompatibleDC(nullptr);
  bool reused = false;
  // At least 1 × 1, so that a window with an empty area still gets a DC.
  HBITMAP bm = TakeBitmap(std::max(area.width(), 1), std::max(area.height(), 1), reused);
  if (!dc || !bm) {
    if (dc) DeleteDC(dc);
    if (bm) DeleteObject(bm);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, bm);
  gdi::Bitmap* src = gdi::GetBitmap(top->backing);
  gdi::Bitmap* dst = gdi::GetBitmap(bm);
  if (dst && reused) {
    // What the window's picture does not cover is black, as on a new bitmap.
    const QRect covered = src ? QRect(-origin.x(), -origin.y(), src->width, src->height) & dst->image.rect() : QRect();
    // The copy below overwrites only the covered part, so the rest would show what the last DC
    // left. A 200 × 100 DC at origin 30,50 over a picture 220 wide is covered for 190 columns, so
    // it is filled first; a fully covered one skips the fill.
    if (covered != dst->image.rect()) dst->image.fill(QColor(0, 0, 0));
  }
  if (src && dst) {
    QPainter p(&dst->image);
    // Source mode replaces the pixels, alpha included, instead of blending them with what the
    // bitmap holds.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(-origin.x(), -origin.y()), src->image);
  }
  // The DC clips in its own coordinates, while `vis` stays in picture coordinates for the
  // write-back.
  QRegion local = vis.translated(-origin);
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  if (gdi::Region* r = gdi::GetRegion(clip)) r->rgn = local;
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  std::lock_guard lock(DCLock());
  DCs()[dc] = WinDC{w->handle, top->handle, bm, old, origin, vis, paint};
  return dc;
}

// Ends a window DC, copying its pixels into the top-level picture if `writeBack`. False for a
// handle that is not in the table, such as one already released.
bool Release(HDC hdc, bool writeBack) {
  WinDC d;
  {
    std::lock_guard lock(DCLock());
    auto it = DCs().find(hdc);
    if (it == DCs().end()) return false;
    // The record is copied and erased under the lock, so only one caller can get it and the
    // painting below runs without the lock.
    d = it->second;
    DCs().erase(it);
  }
  Window* top = Get(d.top);
  // If the top-level window is gone the pixels are dropped, but the DC and its bitmap are still
  // cleaned up below.
  if (writeBack && top && top->backing && !d.clip.isEmpty()) {
    gdi::Bitmap* src = gdi::GetBitmap(d.bitmap);
    gdi::Bitmap* dst = gdi::GetBitmap(top->backing);
    if (src && dst) {
      QPainter p(&dst->image);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      // This is the visible region from when the DC was made. Everything inside it is written,
      // including pixels the program never touched, which carry the values they had at that time.
      p.setClipRegion(d.clip);
      p.drawImage(d.origin, src->image);
      p.end();
      SurfaceChanged(top);
    }
  }
  // The order matters: once KeepBitmap lists the picture another thread may take it, so it must be
  // out of the DC by then.
  SelectObject(hdc, d.oldBitmap);
  DeleteDC(hdc);
  KeepBitmap(d.bitmap);
  return true;
}

// Invalidation over a region in window coordinates.
void RedrawWin(Window* w, QRegion area, UINT flags) {
  QRect cr = ClientInWindow(w);
  if (flags & RDW_INVALIDATE) {
    // Leaves before the children too: nothing below a hidden window is marked.
    if (!Visible(w)) return;
    QRegion add = area & QRegion(WindowArea(w));
    // Without RDW_FRAME only the client part is added, so the test below finds nothing outside it
    // and the frame is not marked.
    if (!(flags & RDW_FRAME)) add &= QRegion(cr);
    if (!add.isEmpty()) {
      w->update |= add;
      if (flags & RDW_ERASE) w->erase = true;
      if (!(add - QRegion(cr)).isEmpty()) w->ncPaint = true;
    }
  }
  if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
  if (flags & RDW_VALIDATE) {
    w->update -= area;
    if (flags & RDW_NOFRAME) w->ncPaint = false;
    // A pending erase lasts as long as any part of the update region is left.
    if (w->update.isEmpty()) w->erase = false;
  }
  if (flags & RDW_NOERASE) w->erase = false;
  if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither, children are included unless the
  // window clips them out of its own drawing.
  bool kids = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!kids) return;
  // Handles are collected first and the lock dropped, since the recursion takes the same lock;
  // each child is then looked up again.
  std::vector<HWND> list;
  {
    std::lock_guard lock(TableLock());
    for (Window* c : w->children) list.push_back(c->handle);
  }
  // Goes from window to client coordinates, in which the children's rectangles are given; `sub`
  // then goes on to the child's window coordinates. With the client at 4,20 and a child at 10,10,
  // the point 24,40 becomes 20,20 and then 10,10.
  QRegion inClient = area.translated(-cr.topLeft()) & QRegion(QRect(0, 0, cr.width(), cr.height()));
  for (HWND k : list) {
    Window* c = Get(k);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    QRect cRect(c->rect.left, c->rect.top, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
    QRegion sub = (inClient & QRegion(cRect)).translated(-cRect.topLeft());
    if (sub.isEmpty()) continue;
    // Immediate painting is left to Invalidate, which does it once after the whole tree is marked.
    UINT f = flags & ~RDW_UPDATENOW & ~RDW_ERASENOW;
    // The area is already cut to the child's window, frame included; without this flag its frame
    // part would be lost again.
    if (f & RDW_INVALIDATE) f |= RDW_FRAME;
    RedrawWin(c, sub, f);
  }
}

// Sends WM_PAINT at once if something is pending, but only to windows of the calling thread. The
// children are visited even when `w` itself is skipped. The handler may destroy the window, so the
// handle is checked before `w` is used again.
void UpdateNow(Window* w, bool children) {
  HWND h = w->handle;
  if (w->thread == GetCurrentThreadId() && Visible(w) && (!w->update.isEmpty() || w->ncPaint || w->internalPaint))
    Send(h, WM_PAINT, 0, 0);
  if (!children || !IsWindow(h)) return;
  std::vector<HWND> list;
  {
    std::lock_guard lock(TableLock());
    for (Window* c : w->children) list.push_back(c->handle);
  }
  for (HWND k : list)
    if (Window* c = Get(k)) UpdateNow(c, true);
}

void SendEraseAndFrame(Window* w) {
  HWND h = w->handle;
  if (w->ncPaint) {
    // Cleared before the message, so that a request made by the handler is not wiped out
    // afterwards.
    w->ncPaint = false;
    Send(h, WM_NCPAINT, 1, 0);
    if (!IsWindow(h)) return;
  }
  if (w->erase) {
    w->erase = false;
    QRect cr = ClientInWindow(w);
    // The update region is only read here, so the window still gets its WM_PAINT.
    QRegion rgn = (w->update & QRegion(cr)).translated(-cr.topLeft());
    if (rgn.isEmpty()) return;
    HDC dc = MakeDC(w, false, &rgn, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, false);
    if (!dc) return;
    if (!Send(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) w->erase = IsWindow(h);
    Release(dc, true);
  }
}

}  // namespace

// Common entry for marking and validating. `clientRgn` is in client coordinates; null means the
// client area, or the whole window with RDW_FRAME. RDW_UPDATENOW takes precedence over
// RDW_ERASENOW.
void Invalidate(Window* w, const QRegion* clientRgn, UINT flags) {
  if (!w || w->IsDesktop() || flags == 0) return;
  QRect cr = ClientInWindow(w);
  QRegion area = clientRgn ? clientRgn->translated(cr.topLeft()) : QRegion((flags & RDW_FRAME) ? WindowArea(w) : cr);
  // A region within the client area would not make RedrawWin mark the frame, so it is marked here.
  if (clientRgn && (flags & RDW_FRAME) && (flags & RDW_INVALIDATE)) w->ncPaint = Visible(w);
  RedrawWin(w, area, flags);
  bool kids = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (flags & RDW_UPDATENOW) UpdateNow(w, kids);
  else if (flags & RDW_ERASENOW) EraseNow(w);
}

// Sends the pending frame and erase messages down the tree without WM_PAINT. Unlike UpdateNow, it
// stops at a hidden window or one of another thread and does not reach the children below.
void EraseNow(Window* w) {
  HWND h = w->handle;
  if (w->thread != GetCurrentThreadId() || !Visible(w)) return;
  SendEraseAndFrame(w);
  if (!IsWindow(h)) return;
  std::vector<HWND> list;
  {
    std::lock_guard lock(TableLock());
    for (Window* c : w->children) list.push_back(c->handle);
  }
  for (HWND k : list)
    if (Window* c = Get(k)) EraseNow(c);
}

// Makes the top-level picture match the window's size, at least 1 × 1. The old contents stay at
// the top left: growing from 200 to 300 wide leaves 100 new columns in the button face colour.
// Pointers got from the old `backing` are invalid afterwards.
void ResizeBacking(Window* top) {
  int wdt = std::max<int>(top->rect.right - top->rect.left, 1);
  int hgt = std::max<int>(top->rect.bottom - top->rect.top, 1);
  gdi::Bitmap* old = gdi::GetBitmap(top->backing);
  if (old && old->width == wdt && old->height == hgt) return;
  HBITMAP bm = CreateBitmap(wdt, hgt, 1, 32, nullptr);
  gdi::Bitmap* nb = gdi::GetBitmap(bm);
  if (nb) {
    QPainter p(&nb->image);
    p.fillRect(QRect(0, 0, wdt, hgt), QColor(gdi::ToPixel(GetSysColor(COLOR_BTNFACE))));
    if (old) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, old->image);
    }
  }
  if (top->backing) DeleteObject(top->backing);
  top->backing = bm;
}

// Drops the DCs still out on `w` without writing them back. They are collected first because
// Release takes DCLock itself and erases from the map being walked.
void ReleaseWindowDCs(Window* w) {
  std::vector<HDC> mine;
  {
    std::lock_guard lock(DCLock());
    for (auto& [dc, d] : DCs())
      if (d.hwnd == w->handle) mine.push_back(dc);
  }
  for (HDC dc : mine) Release(dc, false);
}

}  // namespace wnd

using namespace wnd;

namespace {

// Looks up a window for the calls below, failing with the last error set for an unknown handle or
// the desktop. The window's thread is not checked.
Window* Mine(HWND h) {
  Window* w = Get(h);
  if (!w || w->IsDesktop()) {
    SetLastError(1400);
    return nullptr;
  }
  return w;
}

// An unknown handle gives an empty region, which marks nothing, rather than the whole window.
QRegion RegionOf(HRGN rgn) {
  gdi::Region* r = gdi::GetRegion(rgn);
  return r ? r->rgn : QRegion();
}

QRegion RectRegion(const RECT* rc) {
  // RECT leaves out its right and bottom edges, while a QRect made from two points includes both.
  // 0,0,10,10 becomes the points 0,0 and 9,9, again 10 wide.
  return QRegion(QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)));
}

}  // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  // Held for the whole call, because the handlers run by Send may destroy the window.
  auto keep = Ref(hwnd);
  Window* w = keep.get();
  if (!w || !ps) return nullptr;
  // Must come before MakeDC copies the picture, or the caret would be copied with it. EndPaint is
  // the matching call.
  CaretPaintBegin(hwnd);
  QRect cr = ClientInWindow(w);
  if (w->ncPaint || !(w->update - QRegion(cr)).isEmpty()) {
    w->ncPaint = false;
    Send(hwnd, WM_NCPAINT, 1, 0);
    if (!IsWindow(hwnd)) return nullptr;
  }
  // The update region is taken and emptied before WM_ERASEBKGND is sent, so what the handler
  // invalidates counts for the next paint. Emptying it is also what stops WM_PAINT from being due
  // again.
  QRegion upd = (w->update & QRegion(cr)).translated(-cr.topLeft());
  w->update = QRegion();
  w->internalPaint = false;
  bool erase = w->erase;
  w->erase = false;
  HDC dc = MakeDC(w, false, &upd, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, true);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  QRect b = upd.boundingRect();
  // Adds the size instead of using QRect's right(), which is the last pixel inside: columns 10 to
  // 19 give a right edge of 20.
  ps->rcPaint = upd.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  if (erase && dc && !upd.isEmpty())
    ps->fErase = Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  // The pixels go back first, so that the caret is restored on top of the finished picture.
  bool ok = Release(ps->hdc, true);
  CaretPaintEnd(hwnd);
  return ok ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) return MakeScreenDC();
  Window* w = Mine(hwnd);
  if (!w) return nullptr;
  return MakeDC(w, false, nullptr, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, false);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) return MakeScreenDC();
  Window* w = Mine(hwnd);
  if (!w) return nullptr;
  return MakeDC(w, true, nullptr, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, false);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  if (!hwnd || hwnd == GetDesktopWindow()) return MakeScreenDC();
  Window* w = Mine(hwnd);
  if (!w) return nullptr;
  bool whole = flags & DCX_WINDOW;
  // The flags can add clipping to what the window's style asks for, but not take it away.
  bool clipChildren = (flags & DCX_CLIPCHILDREN) || (w->style & WS_CLIPCHILDREN);
  bool clipSiblings = (flags & DCX_CLIPSIBLINGS) || (w->style & WS_CLIPSIBLINGS);
  QRect area = whole ? ScreenRect(w) : ScreenClient(w);
  QRegion limit(QRect(0, 0, area.width(), area.height()));
  // The region is in screen coordinates.
  if (clip && reinterpret_cast<std::uintptr_t>(clip) > 1) {
    // From screen to DC coordinates, where `limit` starts as the whole area and is then cut by the
    // region.
    QRegion r = RegionOf(clip).translated(-area.topLeft());
    if (flags & DCX_INTERSECTRGN) limit &= r;
    if (flags & DCX_EXCLUDERGN) limit -= r;
  }
  return MakeDC(w, whole, &limit, clipChildren, clipSiblings, false);
}

// The window argument is ignored, as the DC's own record names its window. Screen DCs are tried
// first, since they are not in the table.
int ReleaseDC(HWND, HDC hdc) {
  if (ReleaseScreenDC(hdc)) return 1;
  return Release(hdc, true) ? 1 : 0;
}

HWND WindowFromDC(HDC hdc) {
  std::lock_guard lock(DCLock());
  auto it = DCs().find(hdc);
  return it == DCs().end() ? nullptr : it->second.hwnd;
}

// A null window stands for each top-level window of the calling thread. If both are given, `rgn`
// is used and `rc` ignored.
BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags) {
  if (!hwnd) {
    for (auto& t : ThreadTopLevels(GetCurrentThreadId())) RedrawWindow(t->handle, rc, rgn, flags);
    return TRUE;
  }
  Window* w = Mine(hwnd);
  if (!w) return FALSE;
  if (rgn) {
    QRegion r = RegionOf(rgn);
    Invalidate(w, &r, flags);
  } else if (rc) {
    QRegion r = RectRegion(rc);
    Invalidate(w, &r, flags);
  } else {
    Invalidate(w, nullptr, flags);
  }
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
  return RedrawWindow(hwnd, rc, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}
// RDW_NOCHILDREN leaves the children's own pending areas alone.
BOOL ValidateRect(HWND hwnd, const RECT* rc) { return RedrawWindow(hwnd, rc, nullptr, RDW_VALIDATE | RDW_NOCHILDREN); }

// Reports the pending client area without emptying it. A window with only its frame pending gives
// FALSE. The answer is worked out before the erase messages go out, so their handlers don't change
// it.
BOOL GetUpdateRect(HWND hwnd, RECT* rc, BOOL erase) {
  Window* w = Mine(hwnd);
  if (!w) return FALSE;
  QRect cr = ClientInWindow(w);
  QRegion u = (w->update & QRegion(cr)).translated(-cr.topLeft());
  if (rc) {
    QRect b = u.boundingRect();
    *rc = u.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  }
  if (erase && !u.isEmpty()) SendEraseAndFrame(w);
  return !u.isEmpty();
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  Window* w = Mine(hwnd);
  gdi::Region* r = gdi::GetRegion(rgn);
  if (!w || !r) return ERROR;
  QRect cr = ClientInWindow(w);
  r->rgn = (w->update & QRegion(cr)).translated(-cr.topLeft());
  if (erase && !r->rgn.isEmpty()) SendEraseAndFrame(w);
  return r->rgn.isEmpty() ? NULLREGION : r->rgn.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Mine(hwnd);
  if (!w) return FALSE;
  // Unlike UpdateNow, this leaves the children out and does not count a pending internal paint.
  if (Visible(w) && (!w->update.isEmpty() || w->ncPaint)) Send(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

// Moves the pixels inside the top-level picture, shifts the pending update area and, if asked, the
// children, then reports and optionally invalidates what the move left without valid pixels.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                   UINT flags) {
  Window* w = Mine(hwnd);
  if (!w) return ERROR;
  QRect client(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
  QRect s = scroll ? RectRegion(scroll).boundingRect() & client : client;
  if (clip) s &= RectRegion(clip).boundingRect();
  QPoint d(dx, dy);
  Window* top = TopOf(w);
  POINT to = WindowOrigin(top);
  POINT co = ClientOrigin(w);
  QPoint origin(co.x - to.x, co.y - to.y);
  // Client coordinates: the pixels that move, and where they land.
  QRegion vis =
      VisibleRegion(w, false, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0).translated(-origin);
  QRegion source = vis & QRegion(s);
  // Only places whose new pixel comes from a visible source inside the scrolled area. For 100
  // visible rows and dy = -10, rows 0 to 99 land on -10 to 89, so 0 to 89 are valid and 90 to 99
  // become `invalid`.
  QRegion valid = source.translated(d) & source;
  // The caret is not part of the picture: it comes off before the pixels move.
  CaretPaintBegin(hwnd);
  auto caretBack = core::OnScopeExit([hwnd] { CaretPaintEnd(hwnd); });
  if (top && top->backing && !valid.isEmpty()) {
    gdi::Bitmap* b = gdi::GetBitmap(top->backing);
    // Source and destination overlap, so the move reads from a copy; the clip then lets only the
    // valid part through.
    QImage copy = b->image.copy();
    QPainter p(&b->image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(valid.translated(origin));
    p.drawImage(d, copy);
    p.end();
    SurfaceChanged(top);
  }
  QRegion invalid = (QRegion(s) & QRegion(client)) - valid;
  // The pending update area moves with the contents.
  QRect cr = ClientInWindow(w);
  QRegion oldUpd = (w->update & QRegion(cr)).translated(-cr.topLeft());
  // Damage follows the pixels: a pending row 50 goes to row 40 with dy = -10. What leaves the
  // scrolled area is dropped, while pending parts outside that area and in the frame stay where
  // they were.
  QRegion moved = ((oldUpd & QRegion(s)).translated(d)) & QRegion(s);
  w->update = (w->update - QRegion(s.translated(cr.topLeft()))) | moved.translated(cr.topLeft()) |
      (oldUpd - QRegion(s)).translated(cr.topLeft());
  if (flags & SW_SCROLLCHILDREN) {
    std::vector<HWND> kids;
    {
      std::lock_guard lock(TableLock());
      for (Window* c : w->children) kids.push_back(c->handle);
    }
    for (HWND k : kids) {
      Window* c = Get(k);
      if (!c) continue;
      QRect r(c->rect.left, c->rect.top, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
      // With a scroll rectangle, only the children that touch the scrolled area move.
      if (scroll && !r.intersects(s)) continue;
      SetPos(c, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
  }
  if (flags & (SW_INVALIDATE | SW_ERASE)) {
    Invalidate(
        w, &invalid,
        RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0) | ((flags & SW_SCROLLCHILDREN) ? RDW_ALLCHILDREN : 0));
  }
  if (gdi::Region* r = gdi::GetRegion(update)) r->rgn = invalid;
  if (updateRect) {
    QRect b = invalid.boundingRect();
    *updateRect = invalid.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  }
  return invalid.isEmpty() ? NULLREGION : invalid.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Without a scroll rectangle the whole client area moves and takes the children along.
  // NULLREGION also counts as success, since only ERROR is a failure.
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

BOOL PrintWindow(HWND hwnd, HDC hdc, UINT flags) {
  Window* w = Mine(hwnd);
  if (!w || !hdc) return FALSE;
  // Without RDW_INVALIDATE nothing new is marked; this only carries out painting already pending,
  // so that the DC below starts with current pixels. The handlers may destroy the window, hence
  // the check after it.
  Invalidate(w, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (!IsWindow(hwnd)) return FALSE;
  bool clientOnly = flags & PW_CLIENTONLY;
  HDC src = clientOnly ? GetDC(hwnd) : GetWindowDC(hwnd);
  if (!src) return FALSE;
  RECT r;
  // Both rectangles start at 0,0, so right and bottom serve as width and height in the copy.
  if (clientOnly) GetClientRect(hwnd, &r);
  else r = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  BOOL ok = BitBlt(hdc, 0, 0, r.right, r.bottom, src, 0, 0, SRCCOPY);
  // The DC was only read, so there is nothing to write back.
  Release(src, false);
  return ok;
}
