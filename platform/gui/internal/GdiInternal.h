// Inside the drawing layer: the objects behind the handles, the device context
// state and the helpers the drawing units share. Only platform/gui sources include
// this header; it is the one place that sees Qt.
//
// Threads: the handle and DC tables are locked (Lookup, Register, DCOf may be called from
// any thread); the objects behind the handles are not, so one object or DC is used by one
// thread at a time, as a GDI handle is. Ownership: the object table owns every registered
// object until DeleteObject, which frees it at once, or, while a DC still selects it,
// when the last selection goes (Retain/Release). Stock objects are never freed. Nothing
// here raises but std::bad_alloc; lookups of a wrong handle give null.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegion>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/WinGdi.h"

namespace gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region };

// The base of every object behind an HGDIOBJ: its kind and the counts above.
struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  int refs = 0;  // selections by DCs (current and saved states)
  bool deletePending = false;  // DeleteObject while selected: freed on last release
};

// A logical pen.
struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  bool dcPen = false;  // the DC_PEN stock object: colour comes from the DC
};

struct Bitmap;

// A logical brush: solid, hatched or a pattern (copied when made, so the bitmap it came
// from may go).
struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  bool dcBrush = false;
  // Pattern brushes: a private copy of the pattern, in pixels (0xAARRGGBB).
  int patW = 0, patH = 0;
  bool patMono = false;
  std::vector<uint32_t> pattern;
};

// A character's glyph in a face, its advance, and whether the fallback face has it.
struct CachedGlyph {
  quint32 glyph = 0;
  int advance = 0;
  bool fallback = false;
};

// A realised font: the faces to draw with and the metrics callers see. The glyph cache
// has its own lock, so threads drawing with one font do not race on it.
struct FontFace {
  mutable std::mutex cacheLock;
  mutable std::unordered_map<char32_t, CachedGlyph> cache;
  QRawFont primary;
  QRawFont fallback;  // CJK characters the primary face lacks
  QFont qfont;  // for underline and strike-out positions
  int ppem = 0;
  TEXTMETRICW tm;
  int underlinePos = 0, strikePos = 0, lineWidth = 1;
};

// A logical font; its faces are realised on first use (Face) and kept with it.
struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTW lf;
  mutable std::unique_ptr<FontFace> face[2];  // [0] antialiased, [1] for monochrome targets
};

// A bitmap: its own pixel buffer (DIB sections hand the caller a pointer into it), seen by
// Qt through `image`. Coordinates passed to the pixel calls are inside the bitmap; they
// are not checked here.
struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0, height = 0;
  int bpp = 32;  // 1, 24 or 32
  bool dib = false;  // a DIB section: caller has the bits
  bool bottomUp = false;  // memory rows bottom-up (DIB sections with a positive height)
  int stride = 0;
  std::unique_ptr<uchar[]> buffer;
  QImage image;  // wraps buffer; never copied, so it never detaches
  void* ownerDC = nullptr;

  bool mono() const { return bpp == 1; }
  // Row of logical y (0 = top of the picture).
  uchar* Row(int y) { return buffer.get() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride; }
  const uchar* Row(int y) const { return buffer.get() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride; }
  // Pixels as 0xAARRGGBB; mono pixels are black or white.
  uint32_t Get(int x, int y) const;
  void Put(int x, int y, uint32_t px);
  void ReadRow(int y, int x, int n, uint32_t* out) const;
  void WriteRow(int y, int x, int n, const uint32_t* in);
};

// A region, in the coordinates it was made with.
struct Region : Object {
  Region() : Object(Kind::Region) {}
  QRegion rgn;
};

// What a DC has selected and set; the selected objects are retained by it (and by every
// saved copy).
struct DCState {
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  Bitmap* bitmap = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  COLORREF dcBrushColor = 0xFFFFFF;
  COLORREF dcPenColor = 0;
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  int charExtra = 0;
  int rop2 = R2_COPYPEN;
  int polyFill = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  int mapMode = MM_TEXT;
  POINT brushOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT viewportOrg{0, 0};
  POINT curPos{0, 0};
  bool hasClip = false;
  QRegion clip;  // device units
};

// A device context: its current state and the states SaveDC kept.
struct DC {
  DCState s;
  std::vector<DCState> saved;
  // Set while the selected bitmap's pixels are still to be made (the screen's DC composes
  // its picture only when something draws on it or reads it); Pixels calls it once.
  void (*fillPixels)(DC&) = nullptr;
};

// The selected bitmap, for reading or writing its pixels: every pixel path goes through
// here, so pixels made on demand are made first. Measuring and the bitmap's size or depth
// need only dc.s.bitmap.
inline Bitmap* Pixels(DC& dc) {
  if (auto fill = dc.fillPixels) {
    dc.fillPixels = nullptr;
    fill(dc);
  }
  return dc.s.bitmap;
}

// Handle table.
// The object behind a handle, or null when the handle is not a live object.
Object* Lookup(HGDIOBJ h);
template <class T>
T* Get(HGDIOBJ h, Kind k) {
  Object* o = Lookup(h);
  return o && o->kind == k ? static_cast<T*>(o) : nullptr;
}
inline Bitmap* GetBitmap(HBITMAP h) { return Get<Bitmap>(h, Kind::Bitmap); }
inline Brush* GetBrush(HBRUSH h) { return Get<Brush>(h, Kind::Brush); }
inline Region* GetRegion(HRGN h) { return Get<Region>(h, Kind::Region); }
inline Font* GetFont(HFONT h) { return Get<Font>(h, Kind::Font); }
// Puts an object in the table, which owns it from then on; its handle.
HGDIOBJ Register(std::unique_ptr<Object> o);
// The DC behind a handle, or null when it is not a live DC.
DC* DCOf(HDC h);
// A DC state's selection of an object begins / ends; the last Release of an object
// DeleteObject was asked to free frees it. Null does nothing. Not locked: on the thread
// using the DC.
void Retain(Object* o);
void Release(Object* o);

// Bitmaps.
// A 32-bit bitmap with the pixels of a DIB; null for a format the layer does not read.
std::unique_ptr<Bitmap> BitmapFromDib(const void* bits, const BITMAPINFO* bmi);
// A black bitmap of at least 1 × 1 pixels, owned by the caller until Register.
std::unique_ptr<Bitmap> NewBitmap(int w, int h, int bpp, bool dib = false, bool bottomUp = false);
// The 1 × 1 monochrome stock bitmap a new memory DC selects (registered once, never
// freed).
Bitmap* StockMonoBitmap();

// Colours.
inline uint32_t ToPixel(COLORREF c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColorRef(uint32_t px) { return ((px >> 16) & 0xFF) | (px & 0xFF00) | ((px & 0xFF) << 16); }
inline bool MonoWhite(COLORREF c) { return (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) >= 128 * 100; }
// A colour as it lands on the DC's bitmap (black or white on a monochrome one).
uint32_t DevicePixel(const DC& dc, COLORREF c);

// Coordinates and clipping.
inline int DevX(const DC& dc, int x) { return x - dc.s.windowOrg.x + dc.s.viewportOrg.x; }
inline int DevY(const DC& dc, int y) { return y - dc.s.windowOrg.y + dc.s.viewportOrg.y; }
inline QRect DevRect(const DC& dc, int l, int t, int r, int b) {
  return QRect(QPoint(DevX(dc, l), DevY(dc, t)), QPoint(DevX(dc, r) - 1, DevY(dc, b) - 1));
}
QRegion EffectiveClip(const DC& dc);  // clip ∩ bitmap bounds, device units

// A painter on the DC's bitmap with clipping applied; drawing is in device units. It
// paints nothing (ok() false) when the DC has no bitmap of its own (the stock one).
// Ends painting when destroyed.
class Painter {
public:
  explicit Painter(DC& dc, bool antialias = false);
  ~Painter();
  QPainter* operator->() { return &FPainter; }
  QPainter& get() { return FPainter; }
  bool ok() const { return FActive; }
  // Ends painting early (before reading the bitmap's pixels directly).
  void End() {
    if (FActive) FPainter.end();
    FActive = false;
  }

private:
  QPainter FPainter;
  bool FActive = false;
};

// The brush's fill as Qt sees it, or nullopt for a hollow brush.
std::optional<QBrush> QtBrush(const DC& dc, const Brush* b);
// Pattern pixel of a brush at device point (x, y), honouring the brush origin.
uint32_t BrushPixel(const DC& dc, const Brush* b, int x, int y);

// Raster operations over device rectangles.
// Applies a ternary raster operation of brush and destination to the rectangle within the
// DC's clip; nothing when the operation needs a pattern and the brush is hollow.
void FillRop(DC& dc, const QRect& devRect, const Brush* brush, DWORD rop);
// One pixel through a ternary (pattern, source, destination) or binary (pen,
// destination) raster operation code.
uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d);
uint32_t Rop2(int rop2, uint32_t pen, uint32_t d);

// Fonts.
// Makes the Qt application text needs, once per process (on the offscreen platform when
// there is no display and none was chosen).
void EnsureGuiApplication();
// The font realised for antialiased or monochrome targets, made on first use and kept
// with the font; the reference lives as long as the font.
const FontFace& Face(const Font* f, bool mono);
// A stock font by its GetStockObject index; null for an index that is not a font.
Font* StockFont(int index);

// Text layout without shaping: one glyph per character, integer advances.
struct GlyphRun {
  std::vector<quint32> glyphs;
  std::vector<int> advances;  // per glyph
  std::vector<uint8_t> useFallback;
  std::vector<int> unitOfGlyph;  // first UTF-16 unit of each glyph
};
// The glyphs of a text: a surrogate pair is one glyph; characters the primary face lacks
// come from the fallback face.
GlyphRun Layout(const FontFace& face, std::u16string_view text);
// The sum of the advances, each plus charExtra.
int TextWidth(const FontFace& face, std::u16string_view text, int charExtra);

// An icon from the bytes of an .ico file (its first image); null for anything else,
// a cursor file included. The caller owns the icon.
HICON IconFromIconFile(const void* data, DWORD size);
// An icon's pixels as ARGB32 with straight alpha; an icon without an alpha channel takes its
// transparency from the mask. A null image for no icon.
QImage IconPixels(HICON icon);

}  // namespace gdi
