// Handle table, pens, brushes, fonts, bitmaps and DIB access.
#include <QGuiApplication>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/core/CodePages.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/internal/GdiInternal.h"

namespace gdi {
namespace {

// Keeps the process-wide table of live drawing objects and creates, describes and deletes the
// pens, brushes, fonts and bitmaps in it. A handle is the object's address, and Lookup accepts it
// only while the address is in the table, which a mutex guards. Creation calls build an object,
// then hand ownership to Register; DeleteObject removes the handle at once but leaves destruction
// to Release while references remain. Bitmaps of 1 and 32 bits hold one 32-bit word per pixel and
// 24-bit ones hold packed bytes, so DIB rows are decoded to 32-bit pixels first and then stored at
// the bitmap's depth.
std::mutex& ObjectTableLock() {
  static std::mutex m;
  return m;
}
std::unordered_set<void*>& Table() {
  // Never destroyed: stock objects stay reachable for the whole process.
  static auto* t = new std::unordered_set<void*>;
  return *t;
}

}  // namespace

// The handle is used as a plain key until it is found in the table, so a stale or foreign value
// gives null without being dereferenced. The lock covers the search alone: the returned pointer
// does not keep the object alive, which is what Retain is for.
Object* Lookup(HGDIOBJ h) {
  if (!h) return nullptr;
  std::lock_guard lock(ObjectTableLock());
  return Table().count(h) ? static_cast<Object*>(h) : nullptr;
}

// Takes ownership away from the unique_ptr; from here on the object lives until DeleteObject or a
// final Release. The address stored is that of the Object base, the same one Lookup casts back, so
// handles must come from this conversion and not from a derived pointer.
HGDIOBJ Register(std::unique_ptr<Object> o) {
  std::lock_guard lock(ObjectTableLock());
  Object* p = o.release();
  Table().insert(p);
  return p;
}

void Retain(Object* o) {
  if (o) ++o->refs;
}

// Dropping the last reference destroys the object only if DeleteObject was already called on it.
// Without deletePending, an object with no references lives on, still reachable through its
// handle.
void Release(Object* o) {
  if (!o) return;
  if (--o->refs <= 0 && o->deletePending) delete o;
}

// --- bitmaps --------------------------------------------------------------------

uint32_t Bitmap::Get(int x, int y) const {
  // Coordinates are not checked here or in the other pixel accessors; callers clip first.
  const uchar* r = Row(y);
  // 24-bit pixels lie in memory as blue, green, red. The missing top byte is filled with 0xFF, so
  // callers get the same opaque format as from the 32-bit layout.
  if (bpp == 24) return 0xFF000000u | (r[x * 3 + 2] << 16) | (r[x * 3 + 1] << 8) | r[x * 3];
  return reinterpret_cast<const uint32_t*>(r)[x];
}

void Bitmap::Put(int x, int y, uint32_t px) {
  uchar* r = Row(y);
  if (bpp == 24) {
    r[x * 3] = px & 0xFF;
    r[x * 3 + 1] = (px >> 8) & 0xFF;
    r[x * 3 + 2] = (px >> 16) & 0xFF;
  } else if (bpp == 1) {
    // A monochrome bitmap still uses a full word per pixel but must hold just opaque white or
    // opaque black. The top byte is ignored and any non-zero colour counts as white: 0xFF000001 is
    // stored as 0xFFFFFFFF.
    reinterpret_cast<uint32_t*>(r)[x] = (px & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
  } else {
    reinterpret_cast<uint32_t*>(r)[x] = px;
  }
}

void Bitmap::ReadRow(int y, int x, int n, uint32_t* out) const {
  if (bpp == 24) {
    for (int i = 0; i < n; ++i) out[i] = Get(x + i, y);
  } else {
    // Monochrome rows can be copied as they are too, since their pixels are already stored as
    // 32-bit words.
    std::memcpy(out, reinterpret_cast<const uint32_t*>(Row(y)) + x, static_cast<size_t>(n) * 4);
  }
}

void Bitmap::WriteRow(int y, int x, int n, const uint32_t* in) {
  // The raw copy is limited to 32 bits, unlike in ReadRow: monochrome pixels have to pass through
  // Put to be reduced to black or white, and 24-bit ones to be packed.
  if (bpp == 32) {
    std::memcpy(reinterpret_cast<uint32_t*>(Row(y)) + x, in, static_cast<size_t>(n) * 4);
  } else {
    for (int i = 0; i < n; ++i) Put(x + i, y, in[i]);
  }
}

// Builds an unregistered bitmap, so it can serve as a temporary or be passed to Register later.
// Sizes below 1 are raised to 1, which keeps the buffer from being empty.
std::unique_ptr<Bitmap> NewBitmap(int w, int h, int bpp, bool dib, bool bottomUp) {
  auto b = std::make_unique<Bitmap>();
  b->width = std::max(w, 1);
  b->height = std::max(h, 1);
  b->bpp = bpp;
  b->dib = dib;
  b->bottomUp = bottomUp;
  // 24-bit rows are padded to a multiple of four bytes, as DIB rows are: width 5 needs 15 bytes
  // and gets (15 + 3) & ~3 = 16. Other depths, monochrome included, take four bytes per pixel.
  b->stride = bpp == 24 ? ((b->width * 3 + 3) & ~3) : b->width * 4;
  size_t bytes = static_cast<size_t>(b->stride) * b->height;
  b->buffer.reset(new uchar[bytes]);
  // New bitmaps are black, as on the platform (DIB sections are zero-filled).
  if (bpp == 24) {
    std::memset(b->buffer.get(), 0, bytes);
  } else {
    auto* p = reinterpret_cast<uint32_t*>(b->buffer.get());
    // DIB memory starts as all zero bits, top byte included, while other bitmaps start as opaque
    // black.
    std::fill(p, p + bytes / 4, dib ? 0u : 0xFF000000u);
  }
  // The QImage wraps the buffer without copying it, so drawing through the image and access
  // through Get and Put see the same pixels. It does not own the memory: the buffer must not be
  // replaced or freed while the image is in use.
  b->image =
      QImage(b->buffer.get(), b->width, b->height, b->stride, bpp == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
  return b;
}

// The 1x1 monochrome bitmap is made once, on first use, and shared by all callers. The stock flag
// makes DeleteObject leave it alone and SetDIBits refuse to write to it.
Bitmap* StockMonoBitmap() {
  static Bitmap* stock = [] {
    auto b = NewBitmap(1, 1, 1);
    b->stock = true;
    return static_cast<Bitmap*>(Register(std::move(b)));
  }();
  return stock;
}

// Turns a colour into the pixel to store for this DC. With a monochrome bitmap selected the colour
// is first reduced to black or white by MonoWhite, so the result fits the two values such a bitmap
// holds.
uint32_t DevicePixel(const DC& dc, COLORREF c) {
  if (dc.s.bitmap && dc.s.bitmap->mono()) return MonoWhite(c) ? 0xFFFFFFFFu : 0xFF000000u;
  return ToPixel(c);
}

}  // namespace gdi

using namespace gdi;

// --- arithmetic -----------------------------------------------------------------

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  // -1 reports a zero divisor or a result that does not fit an int, but it can also be a genuine
  // result, as in MulDiv(-1, 1, 1).
  if (nDenominator == 0) return -1;
  int64_t p = static_cast<int64_t>(nNumber) * nNumerator;
  int64_t d = nDenominator;
  bool negative = (p < 0) != (d < 0);
  uint64_t ap = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  uint64_t ad = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
  // Adding half the divisor to the magnitude rounds to nearest, with halves going away from zero:
  // 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3. Working on unsigned magnitudes makes
  // both signs round alike.
  uint64_t q = (ap + ad / 2) / ad;
  // The negative range reaches one further than the positive one, so a magnitude of 0x80000000 is
  // accepted only when the result is negative.
  if (q > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return -1;
  return negative ? static_cast<int>(-static_cast<int64_t>(q)) : static_cast<int>(q);
}

// --- stock objects and creation ---------------------------------------------------

namespace {

HGDIOBJ MakeStockBrush(UINT style, COLORREF c) {
  auto b = std::make_unique<Brush>();
  b->style = style;
  b->color = c;
  b->stock = true;
  return Register(std::move(b));
}

HGDIOBJ MakeStockPen(UINT style, COLORREF c) {
  auto p = std::make_unique<Pen>();
  p->style = style;
  p->color = c;
  p->stock = true;
  return Register(std::move(p));
}

HGDIOBJ MakeStockFont(const char16_t* face, LONG height, LONG weight, BYTE pitch) {
  auto f = std::make_unique<Font>();
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfPitchAndFamily = pitch;
  std::u16string_view name(face);
  std::copy(name.begin(), name.end(), f->lf.lfFaceName);
  f->stock = true;
  return Register(std::move(f));
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
  // The whole set is built on the first call, and the static initialiser ensures this happens once
  // even with several threads. Later calls just index the vector, so a given index keeps returning
  // the same handle.
  static const std::vector<HGDIOBJ> stock = [] {
    // Slots that are not assigned below stay null, so an unused index inside the range gives the
    // same answer as one outside it.
    std::vector<HGDIOBJ> s(20, nullptr);
    s[WHITE_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255));
    s[LTGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(192, 192, 192));
    s[GRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(128, 128, 128));
    s[DKGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(64, 64, 64));
    s[BLACK_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0, 0, 0));
    s[NULL_BRUSH] = MakeStockBrush(BS_NULL, 0);
    s[WHITE_PEN] = MakeStockPen(PS_SOLID, RGB(255, 255, 255));
    s[BLACK_PEN] = MakeStockPen(PS_SOLID, 0);
    s[NULL_PEN] = MakeStockPen(PS_NULL, 0);
    s[OEM_FIXED_FONT] = MakeStockFont(u"Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    s[ANSI_FIXED_FONT] = MakeStockFont(u"Courier", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    s[ANSI_VAR_FONT] = MakeStockFont(u"MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    s[SYSTEM_FONT] = MakeStockFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    s[DEVICE_DEFAULT_FONT] = MakeStockFont(u"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    s[SYSTEM_FIXED_FONT] = MakeStockFont(u"Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    // A negative height asks for a character height and a positive one for a cell height, so this
    // -11 is measured differently from the heights above.
    s[DEFAULT_GUI_FONT] = MakeStockFont(u"MS Shell Dlg", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    // The DC brush and DC pen get no colour here; the dcBrush and dcPen flags tell them apart from
    // ordinary objects.
    auto* dcb = std::make_unique<Brush>().release();
    dcb->dcBrush = true;
    dcb->stock = true;
    s[DC_BRUSH] = Register(std::unique_ptr<Object>(dcb));
    auto* dcp = std::make_unique<Pen>().release();
    dcp->dcPen = true;
    dcp->stock = true;
    s[DC_PEN] = Register(std::unique_ptr<Object>(dcp));
    return s;
  }();
  if (index < 0 || index >= static_cast<int>(stock.size())) return nullptr;
  return stock[index];
}

namespace gdi {
Font* StockFont(int index) { return GetFont(static_cast<HFONT>(GetStockObject(index))); }
}  // namespace gdi

BOOL DeleteObject(HGDIOBJ h) {
  Object* o = Lookup(h);
  if (!o) return 0;
  // Deleting a stock object reports success but does nothing, because its handle is shared across
  // the process.
  if (o->stock) return 1;
  {
    // The handle leaves the table before the object is destroyed, so later lookups fail even while
    // references keep the object alive. The inner scope releases the lock before the delete below.
    std::lock_guard lock(ObjectTableLock());
    Table().erase(h);
  }
  if (o->refs > 0) {
    // Still referenced: the Release that brings the count to zero does the actual delete.
    o->deletePending = true;
  } else {
    delete o;
  }
  return 1;
}

DWORD GetObjectType(HGDIOBJ h) {
  // DC handles are tried first through DCOf, and whatever it recognises is reported as a memory
  // DC.
  if (DCOf(static_cast<HDC>(h))) return OBJ_MEMDC;
  Object* o = Lookup(h);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
  }
  return 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto p = std::make_unique<Pen>();
  p->style = static_cast<UINT>(style);
  // Negative widths are stored as 0.
  p->width = std::max(width, 0);
  p->color = color;
  return static_cast<HPEN>(Register(std::move(p)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<Brush>();
  b->color = color;
  return static_cast<HBRUSH>(Register(std::move(b)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto b = std::make_unique<Brush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color;
  return static_cast<HBRUSH>(Register(std::move(b)));
}

// Copies the pixels into the brush, row by row from y = 0, so the bitmap can be changed or deleted
// afterwards without affecting the brush. patMono records that the source was monochrome, which
// the copied 32-bit pixels no longer show.
HBRUSH CreatePatternBrush(HBITMAP hbm) {
  Bitmap* bm = GetBitmap(hbm);
  if (!bm) return nullptr;
  auto b = std::make_unique<Brush>();
  b->style = BS_PATTERN;
  b->patW = bm->width;
  b->patH = bm->height;
  b->patMono = bm->mono();
  b->pattern.resize(static_cast<size_t>(bm->width) * bm->height);
  for (int y = 0; y < bm->height; ++y) bm->ReadRow(y, 0, bm->width, &b->pattern[static_cast<size_t>(y) * bm->width]);
  return static_cast<HBRUSH>(Register(std::move(b)));
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto f = std::make_unique<Font>();
  f->lf = *lf;
  // Forces a terminator into the last slot, so a face name that fills the whole array cannot be
  // read past its end.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Register(std::move(f)));
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  LOGFONTW w;
  // The ANSI and wide structures have the same layout up to the face name, so these fields are
  // copied as one block and just the name is converted.
  std::memcpy(static_cast<void*>(&w), lf, offsetof(LOGFONTA, lfFaceName));
  // strnlen stops at the array size, so a name without a terminator is not read beyond the field.
  // After conversion the name is cut to LF_FACESIZE - 1 units to leave room for the terminator.
  std::u16string face = AnsiToWide(std::string_view(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE)));
  face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
  std::copy(face.begin(), face.end(), w.lfFaceName);
  return CreateFontIndirectW(&w);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const WCHAR* face) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) {
    std::u16string_view f(face);
    std::copy_n(f.begin(), std::min<size_t>(f.size(), LF_FACESIZE - 1), lf.lfFaceName);
  }
  return CreateFontIndirectW(&lf);
}

namespace {

int FillBitmapInfo(const Bitmap* b, BITMAP* bm) {
  bm->bmType = 0;
  bm->bmWidth = b->width;
  bm->bmHeight = b->height;
  bm->bmPlanes = 1;
  bm->bmBitsPixel = static_cast<WORD>(b->bpp);
  // Monochrome bitmaps report the row size of a packed bitmap with 16-bit row alignment, not that
  // of their storage: width 17 gives ((17 + 15) / 16) * 2 = 4 bytes, though 68 are used
  // internally.
  bm->bmWidthBytes = b->bpp == 1 ? ((b->width + 15) / 16) * 2 : b->dib ? b->stride : b->width * 4;
  // Pixel memory is exposed for DIB sections alone; for other bitmaps the caller sees null.
  bm->bmBits = b->dib ? b->buffer.get() : nullptr;
  return sizeof(BITMAP);
}

}  // namespace

// A null buffer asks for the size needed. Otherwise the description is built in a local structure
// and copied out, so the caller's buffer needs no particular alignment. Pens, brushes and bitmaps
// give 0 when the buffer is too small, while a font description may be cut short.
int GetObjectW(HGDIOBJ h, int size, void* out) {
  Object* o = Lookup(h);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o);
      if (!out) return sizeof(LOGPEN);
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      LOGPEN lp;
      lp.lopnStyle = p->style;
      lp.lopnWidth.x = p->width;
      lp.lopnColor = p->color;
      std::memcpy(out, &lp, sizeof lp);
      return sizeof(LOGPEN);
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o);
      if (!out) return sizeof(LOGBRUSH);
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      LOGBRUSH lb;
      lb.lbStyle = b->style;
      lb.lbColor = b->color;
      lb.lbHatch = static_cast<std::uintptr_t>(b->hatch);
      std::memcpy(out, &lb, sizeof lb);
      return sizeof(LOGBRUSH);
    }
    case Kind::Font: {
      if (!out) return sizeof(LOGFONTW);
      int n = std::min<int>(size, sizeof(LOGFONTW));
      std::memcpy(out, &static_cast<Font*>(o)->lf, static_cast<size_t>(n));
      return n;
    }
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o);
      if (!out) return b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
      // A DIB section gives the long form only if the buffer can hold it; with a smaller buffer it
      // falls through to the plain BITMAP below.
      if (b->dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds;
        FillBitmapInfo(b, &ds.dsBm);
        ds.dsBmih.biWidth = b->width;
        // The sign carries the row order: positive for bottom-up, negative for top-down.
        ds.dsBmih.biHeight = b->bottomUp ? b->height : -b->height;
        ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b->stride * b->height);
        std::memcpy(out, &ds, sizeof ds);
        return sizeof(DIBSECTION);
      }
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      BITMAP bm;
      FillBitmapInfo(b, &bm);
      std::memcpy(out, &bm, sizeof bm);
      return sizeof(BITMAP);
    }
    case Kind::Region: return 0;
  }
  return 0;
}

int GetObjectA(HGDIOBJ h, int size, void* out) {
  Object* o = Lookup(h);
  // Fonts are the one kind whose description contains text, so the rest share the wide version.
  if (!o || o->kind != Kind::Font) return GetObjectW(h, size, out);
  if (!out) return sizeof(LOGFONTA);
  const LOGFONTW& w = static_cast<Font*>(o)->lf;
  LOGFONTA a;
  std::memcpy(static_cast<void*>(&a), &w, offsetof(LOGFONTW, lfFaceName));
  std::string face = WideToAnsi(std::u16string_view(w.lfFaceName));
  std::memcpy(a.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
  int n = std::min<int>(size, sizeof(LOGFONTA));
  std::memcpy(out, &a, static_cast<size_t>(std::max(n, 0)));
  return n;
}

// --- bitmaps ----------------------------------------------------------------------

namespace {

HBITMAP RegisterBitmap(std::unique_ptr<Bitmap> b) { return static_cast<HBITMAP>(Register(std::move(b))); }

// Colour table entry → pixel.
uint32_t Quad(const RGBQUAD& q) { return 0xFF000000u | (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue; }

// Number of colour table entries that may be read. A zero or too large biClrUsed means the full
// table: at 8 bits, 16 gives 16 entries, while 0 or 300 gives 256. Depths above 8 have no table.
int PaletteSize(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  int full = 1 << h.biBitCount;
  return h.biClrUsed && static_cast<int>(h.biClrUsed) < full ? static_cast<int>(h.biClrUsed) : full;
}

// Bytes per packed DIB row, rounded up to a multiple of four: 17 pixels at 1 bit give ((17 + 31) /
// 32) * 4 = 4.
size_t DibStride(int width, int bpp) { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }

// Decodes one packed row of a DIB into pixels.
void DecodeRow(const BITMAPINFO* bmi, const uint8_t* src, int width, uint32_t* out) {
  const auto& h = bmi->bmiHeader;
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: {
      int bpp = h.biBitCount, n = PaletteSize(h), mask = (1 << bpp) - 1;
      for (int x = 0; x < width; ++x) {
        int bit = x * bpp;
        // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 0 shifts by 4 and
        // reads the high half, and x = 1 has bit = 4, shifts by 0 and reads the low half.
        int idx = (src[bit / 8] >> (8 - bpp - bit % 8)) & mask;
        // An index beyond the table becomes black instead of reading past the colours supplied.
        out[x] = idx < n ? Quad(bmi->bmiColors[idx]) : 0xFF000000u;
      }
      break;
    }
    case 16: {
      // Default layout of five bits per channel. With BI_BITFIELDS the three masks are stored
      // where the colour table would be.
      DWORD masks[3] = {0x7C00, 0x3E0, 0x1F};
      if (h.biCompression == BI_BITFIELDS) std::memcpy(masks, bmi->bmiColors, sizeof masks);
      for (int x = 0; x < width; ++x) {
        DWORD px = src[x * 2] | (src[x * 2 + 1] << 8);
        uint32_t c[3];
        for (int k = 0; k < 3; ++k) {
          DWORD m = masks[k] & 0xFFFF;
          // An empty mask leaves its channel at 0; it would otherwise cause a division by zero
          // below.
          if (!m) {
            c[k] = 0;
            continue;
          }
          int shift = std::countr_zero(m);
          // Scales the channel to 0..255 by its own maximum, so full intensity maps to 255 at any
          // mask width: five bits holding 31 give 31 * 255 / 31 = 255, and 16 gives 131.
          c[k] = static_cast<uint32_t>(((px & m) >> shift) * 255 / (m >> shift));
        }
        out[x] = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
      }
      break;
    }
    case 24:
      for (int x = 0; x < width; ++x)
        out[x] = 0xFF000000u | (src[x * 3 + 2] << 16) | (src[x * 3 + 1] << 8) | src[x * 3];
      break;
    case 32:
      for (int x = 0; x < width; ++x) {
        uint32_t v;
        // memcpy is used because the source rows need not be aligned for 32-bit reads. The top
        // byte is passed on as it is.
        std::memcpy(&v, src + x * 4, 4);
        out[x] = v;
      }
      break;
  }
}

bool SupportedDib(const BITMAPINFOHEADER& h) {
  // Both signs of the height are bounded here, so callers can take its absolute value and size
  // buffers from it without overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65535 || h.biHeight > 65535 || h.biHeight < -65535) return false;
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24: return h.biCompression == BI_RGB;
    case 16:
    case 32: return h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
    default: return false;
  }
}

// Writes rows [start, start + lines) of a DIB (rows counted from the bottom for a
// bottom-up DIB) into the bitmap, converting to its depth.
int PutDibRows(Bitmap* b, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi) {
  const auto& h = bmi->bmiHeader;
  if (!SupportedDib(h) || !bits) return 0;
  int height = std::abs(h.biHeight);
  bool bottomUp = h.biHeight > 0;
  size_t stride = DibStride(h.biWidth, h.biBitCount);
  std::vector<uint32_t> row(static_cast<size_t>(h.biWidth));
  // Whole source rows are decoded, but just the width both sides share is written; bitmap columns
  // to the right keep their content.
  int w = std::min(b->width, static_cast<int>(h.biWidth));
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    int scan = static_cast<int>(start + i);  // scan line number in DIB order
    if (scan >= height) break;
    // For a bottom-up DIB scan 0 is the lowest row: with height 10 and start 2, the first line
    // supplied lands on y = 7.
    int y = bottomUp ? height - 1 - scan : scan;
    // Rows below the bitmap's bottom edge are skipped and not counted, but the loop goes on,
    // because in a bottom-up DIB later scans move upwards and may still fit.
    if (y >= b->height) continue;
    // The source offset uses i and not scan: bits points at the first line of the band passed in,
    // not at the start of the whole DIB.
    DecodeRow(bmi, static_cast<const uint8_t*>(bits) + i * stride, h.biWidth, row.data());
    if (b->mono()) {
      // A two-colour DIB keeps its index; anything else maps by brightness.
      for (int x = 0; x < w; ++x) {
        uint32_t px = row[x];
        // For one-bit data the raw bit decides, whatever colours the table assigns to it, so row
        // cannot be used for this test.
        bool white = h.biBitCount == 1 ? ((static_cast<const uint8_t*>(bits)[i * stride + x / 8] >> (7 - x % 8)) & 1)
                                       : MonoWhite(ToColorRef(px));
        row[x] = white ? 0xFFFFFFFFu : 0xFF000000u;
      }
    } else if (h.biBitCount != 32) {
      for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
    b->WriteRow(y, 0, w, row.data());
    ++done;
  }
  return done;
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 || width > 65535 || height > 65535) return nullptr;
  // An empty size gives the shared stock bitmap instead of a new object.
  if (width == 0 || height == 0) return reinterpret_cast<HBITMAP>(StockMonoBitmap());
  // Just two depths are stored: 1 stays monochrome and any other request becomes 32 bits.
  int bpp = bitsPerPixel == 1 ? 1 : 32;
  auto b = NewBitmap(width, height, bpp);
  if (bits) {
    const auto* src = static_cast<const uint8_t*>(bits);
    if (bpp == 1) {
      size_t stride = ((static_cast<size_t>(width) + 15) / 16) * 2;  // word-aligned rows
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          b->Put(x, y, ((src[y * stride + x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFFFFu : 0xFF000000u);
    } else if (bitsPerPixel == 32) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          uint32_t v;
          std::memcpy(&v, src + (static_cast<size_t>(y) * width + x) * 4, 4);
          b->Put(x, y, v | 0xFF000000u);
        }
    } else if (bitsPerPixel == 24) {
      // Rows passed to CreateBitmap are aligned to two bytes, not four as in a DIB: width 3 takes
      // ((9 + 1) / 2) * 2 = 10 bytes, where DibStride would give 12.
      size_t stride = ((static_cast<size_t>(width) * 3 + 1) / 2) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = src + y * stride + x * 3;
          b->Put(x, y, 0xFF000000u | (p[2] << 16) | (p[1] << 8) | p[0]);
        }
    }
  }
  return RegisterBitmap(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DC* dc = DCOf(hdc);
  // A null DC is accepted and leads to a 32-bit bitmap, but a non-null handle that is not a DC
  // fails.
  if (hdc && !dc) return nullptr;
  if (width < 0 || height < 0 || width > 65535 || height > 65535) return nullptr;
  if (width == 0 || height == 0) return reinterpret_cast<HBITMAP>(StockMonoBitmap());
  // Compatible with a memory DC means with the bitmap selected into it.
  int bpp = dc && dc->s.bitmap && dc->s.bitmap->mono() ? 1 : 32;
  return RegisterBitmap(NewBitmap(width, height, bpp));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT, void** bits, void*, DWORD) {
  // Cleared before any check, so the caller finds null after a failure.
  if (bits) *bits = nullptr;
  if (!bmi) return nullptr;
  const auto& h = bmi->bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65535 || std::abs(h.biHeight) > 65535) return nullptr;
  if ((h.biBitCount != 24 && h.biBitCount != 32) ||
      (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32)))
    return nullptr;
  auto b = NewBitmap(h.biWidth, std::abs(h.biHeight), h.biBitCount, true, h.biHeight > 0);
  // The caller gets a direct pointer into the bitmap's own buffer. It must not be freed by the
  // caller and is valid only as long as the bitmap object exists.
  if (bits) *bits = b->buffer.get();
  return RegisterBitmap(std::move(b));
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT) {
  Bitmap* b = GetBitmap(hbm);
  if (!b || !bmi) return 0;
  auto& h = bmi->bmiHeader;
  // Query mode: no buffer and a zero bit count ask for the bitmap's own format, so the header is
  // filled in and no pixels are copied.
  if (!bits && h.biBitCount == 0) {
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(b->width, b->bpp) * b->height);
    return 1;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  if (h.biWidth <= 0 || h.biHeight == 0) return 0;
  int height = std::abs(h.biHeight);
  bool bottomUp = h.biHeight > 0;
  if (bpp <= 8) {
    // Fixed palettes: black/white, or the 16-colour table.
    static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                     0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // The table is written into the caller's structure, which must have room for 2 to the power of
    // bpp entries after the header.
    int n = 1 << bpp;
    for (int i = 0; i < n; ++i) {
      uint32_t c;
      if (bpp == 1) c = i ? 0xFFFFFF : 0;
      else if (bpp == 4) c = vga[i];
      else
        c = i < 16 ? vga[i]
                   : static_cast<uint32_t>(((i >> 5) * 255 / 7) << 16 | (((i >> 2) & 7) * 255 / 7) << 8 | (i & 3) * 85);
      bmi->bmiColors[i] = RGBQUAD{static_cast<BYTE>(c & 0xFF), static_cast<BYTE>((c >> 8) & 0xFF),
                                  static_cast<BYTE>((c >> 16) & 0xFF), 0};
    }
    h.biClrUsed = 0;
  }
  h.biSizeImage = static_cast<DWORD>(DibStride(h.biWidth, bpp) * height);
  // With a format but no buffer, the header and table are already filled in and the return value
  // is the line count, capped at the height.
  if (!bits) return static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(height)));
  size_t stride = DibStride(h.biWidth, bpp);
  std::vector<uint32_t> row(static_cast<size_t>(h.biWidth));
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    int scan = static_cast<int>(start + i);
    if (scan >= height) break;
    int y = bottomUp ? height - 1 - scan : scan;
    auto* dst = static_cast<uint8_t*>(bits) + i * stride;
    // Clearing is required because packed indices are ORed in below; it also zeroes the padding
    // bytes.
    std::memset(dst, 0, stride);
    // Positions outside the bitmap read as opaque black, so a header larger than the bitmap still
    // gets complete rows.
    for (int x = 0; x < h.biWidth; ++x) row[x] = (x < b->width && y < b->height) ? b->Get(x, y) : 0xFF000000u;
    for (int x = 0; x < h.biWidth; ++x) {
      uint32_t px = row[x];
      switch (bpp) {
        case 32: std::memcpy(dst + x * 4, &px, 4); break;
        case 24:
          dst[x * 3] = px & 0xFF;
          dst[x * 3 + 1] = (px >> 8) & 0xFF;
          dst[x * 3 + 2] = (px >> 16) & 0xFF;
          break;
        default: {
          // Nearest entry of the table.
          int n = 1 << bpp, best = 0;
          long bestD = -1;
          for (int k = 0; k < n; ++k) {
            const auto& q = bmi->bmiColors[k];
            long dr = q.rgbRed - static_cast<long>((px >> 16) & 0xFF),
                 dg = q.rgbGreen - static_cast<long>((px >> 8) & 0xFF), db = q.rgbBlue - static_cast<long>(px & 0xFF);
            long d = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the lowest index on a tie: pure red matches entries 9
            // and 224 of the 8-bit table, and 9 is chosen.
            if (bestD < 0 || d < bestD) bestD = d, best = k;
          }
          int bit = x * bpp;
          // Mirrors the unpacking in DecodeRow: at 1 bit, x = 10 goes to byte 1 with a shift of 8
          // - 1 - 2 = 5.
          dst[bit / 8] |= static_cast<uint8_t>(best << (8 - bpp - bit % 8));
        }
      }
    }
    ++done;
  }
  return done;
}

int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT) {
  Bitmap* b = GetBitmap(hbm);
  if (!b || b->stock || !bmi) return 0;
  return PutDibRows(b, start, lines, bits, bmi);
}

BOOL GdiFlush() { return 1; }

namespace gdi {
// Shared with the blits: a DIB's rows as a temporary bitmap.
std::unique_ptr<Bitmap> BitmapFromDib(const void* bits, const BITMAPINFO* bmi) {
  // The format is checked before allocating, since the header's dimensions set the buffer size.
  // The result is not in the handle table; the returned pointer alone owns it.
  if (!bmi || !bits || !SupportedDib(bmi->bmiHeader)) return nullptr;
  const auto& h = bmi->bmiHeader;
  auto b = NewBitmap(h.biWidth, std::abs(h.biHeight), 32);
  PutDibRows(b.get(), 0, static_cast<UINT>(std::abs(h.biHeight)), bits, bmi);
  return b;
}
}  // namespace gdi
