// TBitmap (with .bmp reading and writing) and TIcon.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/internal/GdiInternal.h"

// Keeps a GDI bitmap and an icon behind graphic objects, and reads and writes them as .bmp and
// .ico bytes. The bitmap owns its handle and lends it to a memory DC when its canvas needs one.
// GDI lets a bitmap be selected into just one DC at a time and will not delete it while selected,
// so code that replaces, releases or exports the handle first calls Free on the canvas. Loading
// validates the header, builds a 32-bit bitmap through Rebuild and lets GDI convert the pixels
// into it. The icon code shares no state with the bitmap code.
class TBitmap::BitmapCanvas : public TCanvas {
public:
  explicit BitmapCanvas(TBitmap* owner) : FOwner(owner) {}
  ~BitmapCanvas() override { Free(); }
  void Free() {
    // Handle() is asked for only when a DC already exists; otherwise releasing the canvas could
    // create the very DC it is meant to drop.
    HDC dc = HandleAllocated() ? TCanvas::Handle() : nullptr;
    if (!dc) return;
    SetHandle(nullptr);
    // Putting the original object back deselects the owner's bitmap, which can then be deleted or
    // selected elsewhere.
    SelectObject(dc, FOldObject);
    DeleteDC(dc);
  }

protected:
  void CreateHandle() override {
    // Drawing needs a real bitmap, so a missing one is built with each side at least 1. With width
    // 40 and height 0 set so far, the result is 40 x 1, and those become the stored sizes.
    if (!FOwner->FHandle)
      FOwner->Rebuild(std::max(FOwner->FWidth, 1), std::max(FOwner->FHeight, 1), FOwner->FPixelFormat, false);
    HDC dc = CreateCompatibleDC(nullptr);
    FOldObject = SelectObject(dc, FOwner->FHandle);
    SetHandle(dc);
  }

private:
  // Not owned: the bitmap owns this canvas through FCanvas and destroys it first.
  TBitmap* FOwner;
  HGDIOBJ FOldObject = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas goes first so that its DC lets go of the bitmap before the handle is deleted.
  FCanvas.reset();
  if (FHandle) DeleteObject(FHandle);
}

// Created on first use and kept for the bitmap's lifetime. Free drops only the DC, so a TCanvas
// pointer stays usable after a resize, while an HDC taken from it earlier does not.
TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<BitmapCanvas>(this);
  return FCanvas.get();
}

// Replaces the handle with a new bitmap of the given size and format, then deletes the old one.
// With keep, the overlapping top-left area is copied: going from 100 x 50 to 60 x 80 keeps 60 x 50
// and leaves the rest white. A side of 0 or less yields no bitmap, just the recorded size and
// format. Earlier handles and ScanLine pointers become stale. Changed is left to the callers.
void TBitmap::Rebuild(int w, int h, TPixelFormat f, bool keep) {
  if (FCanvas) static_cast<BitmapCanvas*>(FCanvas.get())->Free();
  HBITMAP nb = nullptr;
  void* bits = nullptr;
  if (w > 0 && h > 0) {
    if (f == pf1bit) {
      // This path leaves bits null, so ScanLine throws for a one-bit bitmap made here.
      nb = CreateBitmap(w, h, 1, 1, nullptr);
    } else {
      BITMAPINFO bmi{};
      bmi.bmiHeader.biWidth = w;
      bmi.bmiHeader.biHeight = -h;  // top-down: ScanLine(0) is the first row in memory
      bmi.bmiHeader.biBitCount = f == pf24bit ? 24 : 32;
      nb = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    // New bitmaps start white, as the framework's do.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ o = SelectObject(dc, nb);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    if (keep && FHandle) {
      HDC src = CreateCompatibleDC(nullptr);
      HGDIOBJ so = SelectObject(src, FHandle);
      BitBlt(dc, 0, 0, std::min(w, FWidth), std::min(h, FHeight), src, 0, 0, SRCCOPY);
      SelectObject(src, so);
      DeleteDC(src);
    }
    // The new bitmap must leave this temporary DC before the canvas can select it.
    SelectObject(dc, o);
    DeleteDC(dc);
  }
  if (FHandle) DeleteObject(FHandle);
  FHandle = nb;
  FBits = bits;
  // A size set one side at a time is kept while the other is still 0.
  FWidth = std::max(w, 0);
  FHeight = std::max(h, 0);
  FPixelFormat = f;
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  // Equal sizes return early, which spares the handle and any row pointers as well as the
  // notification.
  if (AWidth == FWidth && AHeight == FHeight) return;
  Rebuild(AWidth, AHeight, FPixelFormat, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  // Mapped before the comparison, so asking for pfDevice on a 32-bit bitmap changes nothing.
  if (Value == pfDevice) Value = pf32bit;
  if (Value == FPixelFormat) return;
  Rebuild(FWidth, FHeight, Value, true);
  Changed();
}

// Takes ownership of Value and deletes the previous handle unless it is the same one. Size, format
// and row pointer are reset first, so a null or unreadable handle leaves an empty description.
void TBitmap::SetHandle(HBITMAP Value) {
  if (FCanvas) static_cast<BitmapCanvas*>(FCanvas.get())->Free();
  if (FHandle && FHandle != Value) DeleteObject(FHandle);
  FHandle = Value;
  FBits = nullptr;
  FWidth = FHeight = 0;
  FPixelFormat = pf32bit;
  DIBSECTION ds;
  // GetObject returns the number of bytes filled in: a full DIBSECTION for a DIB section, only a
  // BITMAP for a device-dependent bitmap. The checks below use that count to decide which fields
  // are valid.
  int n = Value ? GetObject(Value, sizeof ds, &ds) : 0;
  if (n >= static_cast<int>(sizeof(BITMAP))) {
    FWidth = ds.dsBm.bmWidth;
    FHeight = ds.dsBm.bmHeight;
    FPixelFormat = ds.dsBm.bmBitsPixel == 1 ? pf1bit : ds.dsBm.bmBitsPixel == 24 ? pf24bit : pf32bit;
    // Only top-down DIB sections give rows in ScanLine order.
    if (n == static_cast<int>(sizeof ds) && ds.dsBmih.biHeight < 0) FBits = ds.dsBm.bmBits;
  }
  Changed();
}

void TBitmap::LoadFromResourceName(HINSTANCE Instance, const std::string& Name) {
  HBITMAP h = LoadBitmapA(Instance, Name.c_str());
  // Thrown before SetHandle, so a missing resource leaves the current image in place.
  if (!h) throw EResNotFound("Resource " + Name + " not found");
  SetHandle(h);
}

// Hands ownership to the caller, who must delete the bitmap. The canvas DC is freed first so that
// the returned handle is not still selected there.
HBITMAP TBitmap::ReleaseHandle() {
  if (FCanvas) static_cast<BitmapCanvas*>(FCanvas.get())->Free();
  HBITMAP h = FHandle;
  FHandle = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
  return h;
}

void* TBitmap::ScanLine(int Row) {
  if (!FBits || Row < 0 || Row >= FHeight) throw EInvalidGraphic("Scan line index out of range");
  // Rows are padded to a multiple of 4 bytes. A 24-bit row 5 pixels wide has 15 bytes of colour
  // and takes (15 + 3) & ~3 = 16; 32-bit rows need no padding.
  size_t stride =
      FPixelFormat == pf24bit ? ((static_cast<size_t>(FWidth) * 3 + 3) & ~size_t(3)) : static_cast<size_t>(FWidth) * 4;
  return static_cast<uint8_t*>(FBits) + stride * Row;
}

TColor TBitmap::TransparentColor() {
  if (FTransparentColor != clDefault) return FTransparentColor;
  if (Empty()) return clDefault;
  // With no explicit colour set, the bottom-left pixel decides which colour is transparent.
  return static_cast<TColor>(GetPixel(Canvas()->Handle(), 0, FHeight - 1) & 0xFFFFFF);
}

void TBitmap::Assign(const TPersistent* Source) {
  if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
    // Reading goes through the source's canvas, which may have to create its DC, hence the cast.
    auto* src = const_cast<TBitmap*>(b);
    Rebuild(src->FWidth, src->FHeight, src->FPixelFormat, false);
    // Both handles are checked because asking a canvas for its DC would otherwise build a bitmap
    // at least one pixel in size.
    if (FHandle && src->FHandle)
      BitBlt(Canvas()->Handle(), 0, 0, FWidth, FHeight, src->Canvas()->Handle(), 0, 0, SRCCOPY);
    FTransparent = src->FTransparent;
    FTransparentColor = src->FTransparentColor;
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::Draw(TCanvas* ACanvas, const RECT& R) {
  if (Empty() || !ACanvas) return;
  HDC dst = ACanvas->Handle();
  HDC src = Canvas()->Handle();
  // CopyMode applies only to the opaque path; the transparent one skips pixels equal to the key
  // colour.
  if (FTransparent) {
    TransparentBlt(dst, R.left, R.top, R.right - R.left, R.bottom - R.top, src, 0, 0, FWidth, FHeight,
                   ColorToRGB(TransparentColor()));
  } else {
    StretchBlt(dst, R.left, R.top, R.right - R.left, R.bottom - R.top, src, 0, 0, FWidth, FHeight, ACanvas->CopyMode);
  }
}

namespace {

// Reads four bytes, lowest first, without a bounds check: callers must have established that o + 3
// is inside b. The top byte is widened to unsigned before shifting so that it never lands in an
// int's sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t o) {
  return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<uint32_t>(b[o + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t o) { return static_cast<uint16_t>(b[o] | (b[o + 1] << 8)); }

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Being noreturn lets LoadFromStream use it in a final else without leaving colorsAt unset
// afterwards.
[[noreturn]] void Bad() { throw EInvalidGraphic("Bitmap image is not valid"); }

}  // namespace

void TBitmap::LoadFromStream(TStream& Stream) {
  // Read what is left of the stream, bounded, and parse it without trusting any field.
  int64_t avail = Stream.Size() - Stream.Position();
  // 26 bytes is the 14-byte file header plus the smallest info header of 12, enough for every
  // fixed offset read before the header size is known. The upper limit is 1 GiB.
  if (avail < 26 || avail > (int64_t(1) << 30)) Bad();
  std::vector<uint8_t> b(static_cast<size_t>(avail));
  Stream.ReadBuffer(b.data(), avail);
  if (b[0] != 'B' || b[1] != 'M') Bad();
  uint32_t offBits = U32(b, 10);
  uint32_t hsize = U32(b, 14);
  BITMAPINFO bmi{};
  auto& h = bmi.bmiHeader;
  size_t colorsAt;
  if (hsize == 12) {  // the old core header
    h.biWidth = U16(b, 18);
    h.biHeight = static_cast<int16_t>(U16(b, 20));
    h.biBitCount = U16(b, 24);
    colorsAt = 26;
  } else if (hsize >= 40 && 14 + static_cast<size_t>(hsize) <= b.size()) {
    h.biWidth = static_cast<LONG>(U32(b, 18));
    h.biHeight = static_cast<LONG>(U32(b, 22));
    h.biBitCount = U16(b, 28);
    h.biCompression = U32(b, 30);
    h.biClrUsed = U32(b, 46);
    colorsAt = 14 + hsize;
    if (h.biCompression == BI_BITFIELDS && hsize == 40) {
      if (colorsAt + 12 > b.size()) Bad();
      std::memcpy(bmi.bmiColors, &b[colorsAt], 12);
      colorsAt += 12;
    } else if (h.biCompression == BI_BITFIELDS) {
      // Masks inside the larger header: only headers that reach that far have them.
      if (hsize < 52) Bad();
      std::memcpy(bmi.bmiColors, &b[54], 12);
    }
  } else {
    Bad();
  }
  // A negative height marks rows stored top to bottom. INT32_MIN is refused along with zero sizes.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) Bad();
  int64_t w = h.biWidth, ht = std::abs(static_cast<int64_t>(h.biHeight));
  // Besides the limit per side, the area may not exceed 67,108,864 pixels: 8192 x 8192 just
  // passes, 32768 x 4096 does not.
  if (w > 32768 || ht > 32768 || w * ht > (int64_t(1) << 26)) Bad();
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Bad();
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) Bad();
  if (bpp <= 8) {
    // Zero colours used means a full palette, for example 16 entries at 4 bits. A larger count
    // than the depth can index is rejected.
    uint32_t n = h.biClrUsed ? h.biClrUsed : (1u << bpp);
    if (n > (1u << bpp)) Bad();
    size_t entry = hsize == 12 ? 3 : 4;
    if (colorsAt + n * entry > b.size()) Bad();
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* p = &b[colorsAt + i * entry];
      bmi.bmiColors[i] = RGBQUAD{p[0], p[1], p[2], 0};
    }
    // Stores the resolved count, so a one-bit file that left the field at 0 still meets the
    // two-colour test below.
    h.biClrUsed = n;
  }
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  // offBits is compared first because the subtraction would wrap around if it lay beyond the data.
  if (offBits > b.size() || stride * static_cast<size_t>(ht) > b.size() - offBits) Bad();
  // The checks on the file's fields come before this point, so a malformed header leaves the old
  // image untouched. Rebuild also frees the canvas DC, as SetDIBits needs a bitmap that is not
  // selected.
  Rebuild(static_cast<int>(w), static_cast<int>(ht), pf32bit, false);
  if (!FHandle) Bad();
  SetDIBits(nullptr, FHandle, 0, static_cast<UINT>(ht), &b[offBits], &bmi, DIB_RGB_COLORS);
  // One bit of black and white is what a monochrome bitmap holds exactly, so it stays one
  // bit; two other colours keep the colour bitmap.
  const auto white = [&](int i) {
    return bmi.bmiColors[i].rgbRed == 255 && bmi.bmiColors[i].rgbGreen == 255 && bmi.bmiColors[i].rgbBlue == 255;
  };
  const auto black = [&](int i) {
    return bmi.bmiColors[i].rgbRed == 0 && bmi.bmiColors[i].rgbGreen == 0 && bmi.bmiColors[i].rgbBlue == 0;
  };
  if (bpp == 1 && h.biClrUsed == 2 && ((black(0) && white(1)) || (white(0) && black(1)))) SetPixelFormat(pf1bit);
  Changed();
}

void TBitmap::ReadData(TStream& Stream) {
  int32_t count = 0;
  Stream.ReadBuffer(&count, sizeof count);
  // The prefix must equal exactly what remains, because LoadFromStream consumes the stream to its
  // end.
  if (count < 0 || count != Stream.Size() - Stream.Position()) throw EReadError("Bitmap data size does not match");
  LoadFromStream(Stream);
}

void TBitmap::WriteData(TStream& Stream) {
  TMemoryStream bmp;
  SaveToStream(bmp);
  const auto count = static_cast<int32_t>(bmp.Size());
  Stream.WriteBuffer(&count, sizeof count);
  // Saving leaves the position at the end, so the copy has to start from a rewind.
  bmp.SetPosition(0);
  Stream.CopyFrom(bmp, count);
}

void TBitmap::DefineProperties(TFiler* Filer) {
  Filer->DefineBinaryProperty(
      "Data", [this](TStream& S) { ReadData(S); }, [this](TStream& S) { WriteData(S); }, !Empty());
}

// Writes a bottom-up, uncompressed file with a 40-byte info header; an empty bitmap writes
// nothing.
void TBitmap::SaveToStream(TStream& Stream) {
  if (Empty()) return;
  bool mono = FPixelFormat == pf1bit;
  int bpp = mono ? 1 : FPixelFormat == pf24bit ? 24 : 32;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = FWidth;
  bmi.bmiHeader.biHeight = FHeight;
  bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  size_t stride = ((static_cast<size_t>(FWidth) * bpp + 31) / 32) * 4;
  std::vector<uint8_t> pixels(stride * FHeight);
  // GetDIBits requires that the bitmap not be selected into a DC.
  if (FCanvas) static_cast<BitmapCanvas*>(FCanvas.get())->Free();
  GetDIBits(nullptr, FHandle, 0, static_cast<UINT>(FHeight), pixels.data(), &bmi, DIB_RGB_COLORS);
  uint32_t colors = mono ? 2 : 0;
  // Pixels start at byte 54, or at 62 when the two 4-byte palette entries of a one-bit image come
  // before them.
  uint32_t off = 14 + 40 + colors * 4;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, off + static_cast<uint32_t>(pixels.size()));
  Put32(out, 0);
  Put32(out, off);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(FWidth));
  Put32(out, static_cast<uint32_t>(FHeight));
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(bpp));
  Put32(out, BI_RGB);
  Put32(out, static_cast<uint32_t>(pixels.size()));
  Put32(out, 3780);  // 96 DPI in pixels per metre
  Put32(out, 3780);
  Put32(out, colors);
  Put32(out, 0);
  for (uint32_t i = 0; i < colors; ++i) {
    const RGBQUAD& q = bmi.bmiColors[i];
    out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  Stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

// --- icons ---------------------------------------------------------------------------------

TIcon::~TIcon() {
  if (FHandle) DestroyIcon(FHandle);
}

// Takes ownership of Value; the previous icon is destroyed unless the same handle is passed again.
void TIcon::SetHandle(HICON Value) {
  if (FHandle && FHandle != Value) DestroyIcon(FHandle);
  FHandle = Value;
  Changed();
}

void TIcon::Assign(const TPersistent* Source) {
  if (auto* icon = dynamic_cast<const TIcon*>(Source)) {
    if (icon == this) return;
    // Each object destroys its own handle, so the icon is copied rather than shared.
    SetHandle(icon->FHandle ? CopyIcon(icon->FHandle) : nullptr);
    return;
  }
  TGraphic::Assign(Source);
}

int TIcon::Width() const {
  ICONINFO info;
  if (!FHandle || !GetIconInfo(FHandle, &info)) return 0;
  BITMAP bm;
  GetObject(info.hbmMask, sizeof bm, &bm);
  // GetIconInfo creates new bitmaps for the caller, which must be deleted on every call or they
  // leak.
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return bm.bmWidth;
}

int TIcon::Height() const {
  ICONINFO info;
  if (!FHandle || !GetIconInfo(FHandle, &info)) return 0;
  BITMAP bm;
  GetObject(info.hbmMask, sizeof bm, &bm);
  bool color = info.hbmColor != nullptr;
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  // Without a colour bitmap the mask holds two images stacked, so a 32 x 32 icon reports a mask 64
  // high and the result is halved.
  return color ? bm.bmHeight : bm.bmHeight / 2;
}

void TIcon::LoadFromStream(TStream& Stream) {
  int64_t left = Stream.Size() - Stream.Position();
  if (left <= 0 || left > INT32_MAX) throw EInvalidGraphic("Icon image is not valid");
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  Stream.ReadBuffer(bytes.data(), left);
  HICON h = gdi::IconFromIconFile(bytes.data(), static_cast<DWORD>(bytes.size()));
  // Checked before SetHandle, so undecodable data keeps the current icon.
  if (!h) throw EInvalidGraphic("Icon image is not valid");
  SetHandle(h);
}

namespace {

void PutIco16(std::vector<uint8_t>& out, unsigned v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void PutIco32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

}  // namespace

// One 32-bit image with its AND mask: the form every reader of .ico files knows. Masked
// pixels are written fully transparent, the others opaque.
void TIcon::SaveToStream(TStream& Stream) {
  ICONINFO info;
  if (!FHandle || !GetIconInfo(FHandle, &info)) return;
  gdi::Bitmap* mask = gdi::GetBitmap(info.hbmMask);
  gdi::Bitmap* color = info.hbmColor ? gdi::GetBitmap(info.hbmColor) : nullptr;
  int w = mask ? mask->width : 0;
  // A monochrome icon keeps its AND mask above its XOR image in one bitmap.
  int h = mask ? (color ? mask->height : mask->height / 2) : 0;
  std::vector<uint8_t> out;
  if (w > 0 && h > 0 && w <= 256 && h <= 256) {
    int maskStride = (w + 31) / 32 * 4;
    // Header, colour pixels and mask rows together: 32 x 32 gives 40 + 4096 + 128 = 4264 bytes.
    uint32_t imageBytes = static_cast<uint32_t>(40 + w * h * 4 + maskStride * h);
    PutIco16(out, 0);
    PutIco16(out, 1);
    PutIco16(out, 1);
    out.insert(out.end(), {uint8_t(w & 0xFF), uint8_t(h & 0xFF), 0, 0});  // 256 is written as 0
    PutIco16(out, 1);
    PutIco16(out, 32);
    PutIco32(out, imageBytes);
    // The image follows the 6-byte directory header and its single 16-byte entry.
    PutIco32(out, 22);
    PutIco32(out, 40);
    PutIco32(out, static_cast<uint32_t>(w));
    // The icon format counts the colour rows and the mask rows together, hence twice the height.
    PutIco32(out, static_cast<uint32_t>(h * 2));
    PutIco16(out, 1);
    PutIco16(out, 32);
    for (int i = 0; i < 6; ++i) PutIco32(out, 0);
    auto masked = [&](int x, int y) { return (mask->Get(x, y) & 0xFFFFFF) != 0; };
    // Rows go out bottom first, as the positive height above implies; the mask loop keeps the same
    // order.
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < w; ++x) {
        uint32_t px = color ? color->Get(x, y) : mask->Get(x, y + h);
        PutIco32(out, masked(x, y) ? 0u : (px | 0xFF000000u));
      }
    for (int y = h - 1; y >= 0; --y) {
      std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
      for (int x = 0; x < w; ++x)
        if (masked(x, y)) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  // An unusable size leaves out empty. The throw waits until both bitmaps are deleted, so this
  // failure does not leak them.
  if (out.empty()) throw EInvalidGraphic("Icon image is not valid");
  Stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TIcon::Draw(TCanvas* ACanvas, const RECT& R) {
  if (!FHandle || !ACanvas) return;
  DrawIconEx(ACanvas->Handle(), R.left, R.top, FHandle, R.right - R.left, R.bottom - R.top, 0, nullptr, DI_NORMAL);
}
