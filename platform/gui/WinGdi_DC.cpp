// Device contexts: state, selection, coordinates, regions and clipping.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/PrintInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace gdi {
namespace {

// Keeps device contexts and the state they draw with. A handle is the DC's own address, and DCOf
// accepts it while it stands in a locked table that CreateCompatibleDC fills and DeleteDC empties.
// A state holds references to its pen, brush, font and bitmap, so SaveDC, RestoreDC and
// SelectObject must keep retains and releases in balance. Regions are separate objects with their
// own handles, and selecting one as the clip copies its area. Clips are stored in device units,
// and EffectiveClip cuts them to the selected bitmap when they are used.
std::mutex& DCTableLock() {
  static std::mutex m;
  return m;
}
std::unordered_set<void*>& DCTable() {
  // Never destroyed: stock objects stay reachable for the whole process.
  static auto* t = new std::unordered_set<void*>;
  return *t;
}

// A live or saved state owns one reference to each of these four objects. RetainState and
// ReleaseState must name the same fields, or references leak or are dropped too early.
void RetainState(DCState& s) { Retain(s.pen), Retain(s.brush), Retain(s.font), Retain(s.bitmap); }
void ReleaseState(DCState& s) { Release(s.pen), Release(s.brush), Release(s.font), Release(s.bitmap); }

// More than one rectangle counts as complex, so an L-shaped area made of two rectangles gives
// COMPLEXREGION.
int RegionType(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Right and bottom are exclusive: (2, 3, 5, 7) becomes a rectangle at 2, 3 that is 3 wide and 4
// high. Reversed or equal edges give an empty rectangle, so callers that accept swapped corners
// must sort them first.
QRect ToQRect(int l, int t, int r, int b) {
  if (r <= l || b <= t) return QRect();
  return QRect(l, t, r - l, b - t);
}

}  // namespace

// The table is searched by address before the handle is treated as a DC, so a stale or foreign
// handle yields nullptr without being dereferenced.
DC* DCOf(HDC h) {
  if (!h) return nullptr;
  std::lock_guard lock(DCTableLock());
  return DCTable().count(h) ? reinterpret_cast<DC*>(h) : nullptr;
}

// The stored clip may reach beyond the bitmap and is cut here on each use, which keeps it valid
// after a bitmap of another size is selected. With no bitmap the result is empty, so pixel code
// can rely on points inside it being inside the bitmap.
QRegion EffectiveClip(const DC& dc) {
  QRect bounds = dc.s.bitmap ? QRect(0, 0, dc.s.bitmap->width, dc.s.bitmap->height) : QRect();
  return dc.s.hasClip ? dc.s.clip.intersected(bounds) : QRegion(bounds);
}

Painter::Painter(DC& dc, bool antialias) {
  Bitmap* b = Pixels(dc);
  // On this exit and the next FActive stays false, so the destructor does not end a painter that
  // never began.
  if (!b || b->stock) return;
  if (!FPainter.begin(&b->image)) return;
  FActive = true;
  // Bottom-up DIBs: draw mirrored into memory so that rows read as the caller expects.
  if (b->bottomUp) FPainter.setWorldTransform(QTransform(1, 0, 0, -1, 0, b->height));
  // The clip is set after the transform because Qt reads it in the painter's current coordinates.
  // In a bottom-up bitmap 10 rows high, row 0 is thereby mirrored to memory row 9 for the clip and
  // the drawing alike.
  FPainter.setClipRegion(EffectiveClip(dc));
  FPainter.setRenderHint(QPainter::Antialiasing, antialias);
  // Smoothed text needs intermediate shades, which a monochrome bitmap cannot hold.
  FPainter.setRenderHint(QPainter::TextAntialiasing, !b->mono());
}

Painter::~Painter() {
  if (FActive) FPainter.end();
}

}  // namespace gdi

using namespace gdi;

// --- device contexts ---------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) {
  // A null handle is accepted, while an unknown one is refused. The given DC is only checked; none
  // of its state is copied to the new one.
  if (hdc && !DCOf(hdc)) return nullptr;
  auto* dc = new DC;
  dc->s.pen = static_cast<Pen*>(Lookup(GetStockObject(BLACK_PEN)));
  dc->s.brush = static_cast<Brush*>(Lookup(GetStockObject(WHITE_BRUSH)));
  dc->s.font = StockFont(SYSTEM_FONT);
  // The initial bitmap is a stock one, which the drawing code refuses to paint on, so nothing is
  // drawn until a real bitmap is selected.
  dc->s.bitmap = StockMonoBitmap();
  RetainState(dc->s);
  std::lock_guard lock(DCTableLock());
  DCTable().insert(dc);
  return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC hdc) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  {
    // The handle leaves the table before anything is released, so later lookups fail instead of
    // finding a half-dismantled DC. The lock ends with this block.
    std::lock_guard lock(DCTableLock());
    DCTable().erase(hdc);
  }
  // The bitmap may outlive the DC. Clearing its owner before the reference goes lets another DC
  // select it.
  if (dc->s.bitmap && dc->s.bitmap->ownerDC == dc) dc->s.bitmap->ownerDC = nullptr;
  // Saved levels that were never restored still hold references of their own.
  for (auto& s : dc->saved) ReleaseState(s);
  ReleaseState(dc->s);
  delete dc;
  return 1;
}

int SaveDC(HDC hdc) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  // The copy shares the live state's objects, so it needs its own references; ReleaseState or
  // RestoreDC accounts for them later.
  RetainState(dc->saved.back());
  // The new depth serves as the level to pass to RestoreDC: the first save returns 1.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  int depth = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest save: with three saved states, -1 gives 3 + 1 - 1 =
  // level 3. Positive values name a level directly, and 0 is refused below.
  int level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
  if (level < 1 || level > depth) return 0;
  Bitmap* before = Pixels(*dc);  // the caller may read the bitmap that goes
  ReleaseState(dc->s);
  dc->s = dc->saved[level - 1];  // takes over that state's references
  // Levels above the restored one are discarded, so their references are released. Restoring level
  // 2 of 3 releases the third, and the resize then leaves only the first.
  for (int i = level; i < depth; ++i) ReleaseState(dc->saved[i]);
  dc->saved.resize(level - 1);
  if (before != dc->s.bitmap) {
    if (before && before->ownerDC == dc) before->ownerDC = nullptr;
    if (dc->s.bitmap && !dc->s.bitmap->stock) dc->s.bitmap->ownerDC = dc;
  }
  return 1;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DC* dc = DCOf(hdc);
  Object* o = Lookup(h);
  if (!dc || !o) return nullptr;
  // The new object is retained before the old one is released, so selecting the object that is
  // already selected cannot drop its last reference. The returned handle carries no reference.
  auto swap = [&](auto*& slot, auto* obj) -> HGDIOBJ {
    auto* old = slot;
    Retain(obj);
    slot = obj;
    HGDIOBJ result = old;
    Release(old);
    return result;
  };
  switch (o->kind) {
    case Kind::Pen: return swap(dc->s.pen, static_cast<Pen*>(o));
    case Kind::Brush: return swap(dc->s.brush, static_cast<Brush*>(o));
    case Kind::Font: return swap(dc->s.font, static_cast<Font*>(o));
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o);
      // A bitmap can be selected into one DC at a time.
      if (!b->stock && b->ownerDC && b->ownerDC != dc) return nullptr;
      Pixels(*dc);  // the handle returned may be read
      // The outgoing bitmap becomes free for other DCs. If it is the same bitmap that is being
      // selected, the next line sets its owner again.
      if (dc->s.bitmap && dc->s.bitmap->ownerDC == dc) dc->s.bitmap->ownerDC = nullptr;
      if (!b->stock) b->ownerDC = dc;
      return swap(dc->s.bitmap, b);
    }
    case Kind::Region: {
      // For a region the return value is the region type cast to a handle, not a previous object,
      // and the region's area is copied into the clip.
      int r = SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(r));
    }
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DC* dc = DCOf(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->s.pen;
    case OBJ_BRUSH: return dc->s.brush;
    case OBJ_FONT: return dc->s.font;
    // Goes through Pixels, as SelectObject does, because the caller may read the bitmap behind the
    // handle.
    case OBJ_BITMAP: return Pixels(*dc);
    default: return nullptr;
  }
}

int GetDeviceCaps(HDC hdc, int index) {
  // A null handle passes this check, and an unknown one answers 0.
  if (hdc && !DCOf(hdc)) return 0;
  if (const PrintSurface* printer = PrintSurfaceOf(hdc)) return printer->Caps(index);
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    // The display is the primary monitor as the window system gives it now.
    case HORZSIZE:
    case VERTSIZE:
    case HORZRES:
    case VERTRES: {
      // Takes the first entry as the primary monitor, so the list must not be empty.
      const wnd::MonitorArea m = wnd::MonitorAreas().front();
      int pixels = index == HORZSIZE || index == HORZRES ? m.rect.right - m.rect.left : m.rect.bottom - m.rect.top;
      // Converts pixels to millimetres at 25.4 per inch in integers: 1920 pixels at 96 dpi give
      // 1920 * 254 / 960 = 508.
      return index == HORZRES || index == VERTRES ? pixels : pixels * 254 / (m.dpi * 10);
    }
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800;  // bitblt, bitmap64, stretchblt
    case LOGPIXELSX:
    case LOGPIXELSY: return wnd::MonitorAreas().front().dpi;
    case SIZEPALETTE: return 0;
    default: return 0;
  }
}

// Generates a setter that returns the previous value and a getter. Values are stored unchecked,
// and an unknown DC answers a zero value, which for a colour cannot be told from black.
#define DC_ACCESSOR(SetName, GetName, Type, field) \
  Type SetName(HDC hdc, Type value) {              \
    DC* dc = DCOf(hdc);                            \
    if (!dc) return Type{};                        \
    Type old = dc->s.field;                        \
    dc->s.field = value;                           \
    return old;                                    \
  }                                                \
  Type GetName(HDC hdc) {                          \
    DC* dc = DCOf(hdc);                            \
    return dc ? dc->s.field : Type{};              \
  }

DC_ACCESSOR(SetTextColor, GetTextColor, COLORREF, textColor)
DC_ACCESSOR(SetBkColor, GetBkColor, COLORREF, bkColor)
DC_ACCESSOR(SetTextAlign, GetTextAlign, UINT, textAlign)
DC_ACCESSOR(SetTextCharacterExtra, GetTextCharacterExtra, int, charExtra)
#undef DC_ACCESSOR

// The DC's mode settings: a setter refuses a value outside its range and answers 0,
// else it returns the previous mode.
#define DC_MODE(SetName, GetName, field, valid) \
  int SetName(HDC hdc, int mode) {              \
    DC* dc = DCOf(hdc);                         \
    if (!dc || !(valid)) return 0;              \
    std::swap(dc->s.field, mode);               \
    return mode;                                \
  }                                             \
  int GetName(HDC hdc) {                        \
    DC* dc = DCOf(hdc);                         \
    return dc ? dc->s.field : 0;                \
  }

DC_MODE(SetBkMode, GetBkMode, bkMode, mode == TRANSPARENT || mode == OPAQUE)
DC_MODE(SetROP2, GetROP2, rop2, mode >= R2_BLACK && mode <= R2_WHITE)
DC_MODE(SetPolyFillMode, GetPolyFillMode, polyFill, mode == ALTERNATE || mode == WINDING)
DC_MODE(SetStretchBltMode, GetStretchBltMode, stretchMode, mode >= BLACKONWHITE && mode <= HALFTONE)
#undef DC_MODE
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  DC* dc = DCOf(hdc);
  if (!dc) return CLR_INVALID;
  // The swap leaves the previous colour in the parameter, which is then returned.
  std::swap(dc->s.dcBrushColor, color);
  return color;
}

namespace {

// Shared by the origin and current position setters, which pick the field through a member
// pointer. The old value is written out before the change, and an unknown DC leaves it untouched.
BOOL SetPoint(HDC hdc, POINT DCState::*field, int x, int y, POINT* old, bool relative) {
  DC* dc = DCOf(hdc);
  if (!dc) return 0;
  POINT& p = dc->s.*field;
  if (old) *old = p;
  if (relative) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return 1;
}

BOOL GetPoint(HDC hdc, POINT DCState::*field, POINT* pt) {
  DC* dc = DCOf(hdc);
  if (!dc || !pt) return 0;
  *pt = dc->s.*field;
  return 1;
}

}  // namespace

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, &DCState::brushOrg, x, y, old, false); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, &DCState::windowOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC hdc, POINT* pt) { return GetPoint(hdc, &DCState::windowOrg, pt); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPoint(hdc, &DCState::viewportOrg, x, y, old, false);
}
BOOL GetViewportOrgEx(HDC hdc, POINT* pt) { return GetPoint(hdc, &DCState::viewportOrg, pt); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return SetPoint(hdc, &DCState::viewportOrg, dx, dy, old, true);
}
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, &DCState::curPos, x, y, old, false); }
BOOL GetCurrentPositionEx(HDC hdc, POINT* pt) { return GetPoint(hdc, &DCState::curPos, pt); }

int SetMapMode(HDC hdc, int mode) {
  DC* dc = DCOf(hdc);
  // Only the pixel mapping is used by the program.
  if (!dc || mode != MM_TEXT) return 0;
  std::swap(dc->s.mapMode, mode);
  return mode;
}
int GetMapMode(HDC hdc) {
  DC* dc = DCOf(hdc);
  return dc ? dc->s.mapMode : 0;
}

// --- regions -----------------------------------------------------------------------

namespace {
// Ownership passes to the handle table, so the caller gets a handle to delete, not a pointer.
HRGN NewRegion(QRegion r) {
  auto o = std::make_unique<Region>();
  o->rgn = std::move(r);
  return static_cast<HRGN>(Register(std::move(o)));
}

QPolygon ToPolygon(const POINT* pts, int count) {
  QPolygon poly;
  poly.reserve(count);
  for (int i = 0; i < count; ++i) poly << QPoint(pts[i].x, pts[i].y);
  return poly;
}
}  // namespace

// Corners may come in any order: (10, 10, 0, 0) gives the same region as (0, 0, 10, 10). Equal
// edges give an empty region with a valid handle.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(
      QRegion(ToQRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom))));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
  return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
  // Zero or one point still makes an empty region; a null array or a negative count fails.
  if (!pts || count < 2) return count >= 0 && pts ? NewRegion(QRegion()) : nullptr;
  return NewRegion(QRegion(ToPolygon(pts, count), fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

HRGN ExtCreateRegion(const void* xform, DWORD count, const RGNDATA* data) {
  if (xform || !data || count < sizeof(RGNDATAHEADER)) return nullptr;
  const RGNDATAHEADER& h = data->rdh;
  if (h.dwSize < sizeof(RGNDATAHEADER) || h.dwSize > count || h.iType != RDH_RECTANGLES) return nullptr;
  // Dividing the remaining space avoids an overflow that multiplying nCount could cause, and the
  // check above keeps the subtraction from wrapping. With 64 bytes, a 32-byte header and 16-byte
  // rectangles, at most 2 are accepted.
  if (h.nCount > (count - h.dwSize) / sizeof(RECT)) return nullptr;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data) + h.dwSize;
  QRegion r;
  for (DWORD i = 0; i < h.nCount; ++i) {
    RECT rc;
    // The copy makes no assumption about the alignment of the data, since dwSize decides where the
    // rectangles start.
    std::memcpy(&rc, bytes + i * sizeof(RECT), sizeof rc);
    if (rc.right > rc.left && rc.bottom > rc.top) r += ToQRect(rc.left, rc.top, rc.right, rc.bottom);
  }
  return NewRegion(std::move(r));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  QRect r = ToQRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
  return NewRegion(r.isEmpty() ? QRegion() : QRegion(r, QRegion::Ellipse));
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  Region* d = GetRegion(dest);
  Region* a = GetRegion(src1);
  if (!d || !a) return ERROR;
  // A copy never looks at src2, so it may be null in this mode.
  if (mode == RGN_COPY) {
    d->rgn = a->rgn;
    return RegionType(d->rgn);
  }
  Region* b = GetRegion(src2);
  if (!b) return ERROR;
  // The result is computed in full before it is assigned, so dest may also be one of the sources.
  // An unknown mode leaves it unchanged.
  switch (mode) {
    case RGN_AND: d->rgn = a->rgn.intersected(b->rgn); break;
    case RGN_OR: d->rgn = a->rgn.united(b->rgn); break;
    case RGN_XOR: d->rgn = a->rgn.xored(b->rgn); break;
    case RGN_DIFF: d->rgn = a->rgn.subtracted(b->rgn); break;
    default: return ERROR;
  }
  return RegionType(d->rgn);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  Region* r = GetRegion(rgn);
  if (!r) return ERROR;
  r->rgn.translate(dx, dy);
  return RegionType(r->rgn);
}

int GetRgnBox(HRGN rgn, RECT* rc) {
  Region* r = GetRegion(rgn);
  if (!r || !rc) return ERROR;
  // QRect's right and bottom are the last pixels inside, while RECT excludes its edges, hence the
  // + 1: a region of columns 0 to 9 reports right as 10.
  QRect b = r->rgn.boundingRect();
  *rc = b.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return RegionType(r->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  Region* r = GetRegion(rgn);
  return r && r->rgn.contains(QPoint(x, y)) ? 1 : 0;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Region* ra = GetRegion(a);
  Region* rb = GetRegion(b);
  if (!ra || !rb) return ERROR;
  return ra->rgn == rb->rgn ? 1 : 0;
}

// --- clipping ----------------------------------------------------------------------

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  DC* dc = DCOf(hdc);
  if (!dc) return ERROR;
  Region* r = GetRegion(rgn);
  if (!r) {
    // Only a null region with RGN_COPY removes the clip. A handle that is not a region, or null
    // with another mode, is an error and changes nothing.
    if (mode != RGN_COPY || rgn) return ERROR;
    dc->s.hasClip = false;
    dc->s.clip = QRegion();
    return RegionType(EffectiveClip(*dc));
  }
  // Without a clip the whole bitmap counts as the current area, so RGN_DIFF cuts a hole in it. The
  // region is taken in device units, without the DC's origins.
  QRegion current = dc->s.hasClip ? dc->s.clip : EffectiveClip(*dc);
  switch (mode) {
    case RGN_COPY: dc->s.clip = r->rgn; break;
    case RGN_AND: dc->s.clip = current.intersected(r->rgn); break;
    case RGN_OR: dc->s.clip = current.united(r->rgn); break;
    case RGN_XOR: dc->s.clip = current.xored(r->rgn); break;
    case RGN_DIFF: dc->s.clip = current.subtracted(r->rgn); break;
    default: return ERROR;
  }
  dc->s.hasClip = true;
  return RegionType(EffectiveClip(*dc));
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = DCOf(hdc);
  if (!dc) return ERROR;
  // Unlike a region passed to ExtSelectClipRgn, these are logical coordinates and go through the
  // origins. Reversed corners make an empty rectangle and thus an empty clip.
  QRect r = ToQRect(DevX(*dc, left), DevY(*dc, top), DevX(*dc, right), DevY(*dc, bottom));
  dc->s.clip = (dc->s.hasClip ? dc->s.clip : EffectiveClip(*dc)).intersected(r);
  dc->s.hasClip = true;
  return RegionType(EffectiveClip(*dc));
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = DCOf(hdc);
  if (!dc) return ERROR;
  QRect r = ToQRect(DevX(*dc, left), DevY(*dc, top), DevX(*dc, right), DevY(*dc, bottom));
  dc->s.clip = (dc->s.hasClip ? dc->s.clip : EffectiveClip(*dc)).subtracted(r);
  dc->s.hasClip = true;
  return RegionType(EffectiveClip(*dc));
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  DC* dc = DCOf(hdc);
  if (!dc) return ERROR;
  // Without a clip there is nothing to move, since the bitmap's bounds stay where they are.
  if (dc->s.hasClip) dc->s.clip.translate(dx, dy);
  return RegionType(EffectiveClip(*dc));
}

int GetClipBox(HDC hdc, RECT* rc) {
  DC* dc = DCOf(hdc);
  if (!dc || !rc) return ERROR;
  QRegion eff = EffectiveClip(*dc);
  QRect b = eff.boundingRect();
  if (b.isEmpty()) {
    *rc = RECT{};
    return NULLREGION;
  }
  // Undoes the logical-to-device shift: with a window origin of 100 and a viewport origin of 0,
  // device column 0 is reported as 100.
  int ox = dc->s.windowOrg.x - dc->s.viewportOrg.x, oy = dc->s.windowOrg.y - dc->s.viewportOrg.y;
  *rc = RECT{b.left() + ox, b.top() + oy, b.right() + 1 + ox, b.bottom() + 1 + oy};
  return RegionType(eff);
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  DC* dc = DCOf(hdc);
  Region* r = GetRegion(rgn);
  if (!dc || !r) return -1;
  // 0 means no clip is set and rgn is left alone, as distinct from -1 for a bad handle. The copied
  // clip is in device units and not cut to the bitmap.
  if (!dc->s.hasClip) return 0;
  r->rgn = dc->s.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  DC* dc = DCOf(hdc);
  return dc && EffectiveClip(*dc).contains(QPoint(DevX(*dc, x), DevY(*dc, y))) ? 1 : 0;
}
