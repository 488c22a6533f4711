// TBitmap (with .bmp reading and writing) and TIcon.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gui/Graphics.h"

class TBitmap::BitmapCanvas : public TCanvas {
public:
  explicit BitmapCanvas(TBitmap* owner) : owner_(owner) {}
  ~BitmapCanvas() override { Free(); }
  void Free() {
    HDC dc = HandleAllocated() ? TCanvas::Handle() : nullptr;
    if (!dc) return;
    SetHandle(nullptr);
    SelectObject(dc, old_);
    DeleteDC(dc);
  }

protected:
  void CreateHandle() override {
    if (!owner_->handle_)
      owner_->Rebuild(std::max(owner_->width_, 1), std::max(owner_->height_, 1), owner_->format_, false);
    HDC dc = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc, owner_->handle_);
    SetHandle(dc);
  }

private:
  TBitmap* owner_;
  HGDIOBJ old_ = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  canvas_.reset();
  if (handle_) DeleteObject(handle_);
}

TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<BitmapCanvas>(this);
  return canvas_.get();
}

void TBitmap::Rebuild(int w, int h, TPixelFormat f, bool keep) {
  if (canvas_) static_cast<BitmapCanvas*>(canvas_.get())->Free();
  HBITMAP nb = nullptr;
  void* bits = nullptr;
  if (w > 0 && h > 0) {
    if (f == pf1bit) {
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
    if (keep && handle_) {
      HDC src = CreateCompatibleDC(nullptr);
      HGDIOBJ so = SelectObject(src, handle_);
      BitBlt(dc, 0, 0, std::min(w, width_), std::min(h, height_), src, 0, 0, SRCCOPY);
      SelectObject(src, so);
      DeleteDC(src);
    }
    SelectObject(dc, o);
    DeleteDC(dc);
  }
  if (handle_) DeleteObject(handle_);
  handle_ = nb;
  bits_ = bits;
  // A size set one side at a time is kept while the other is still 0.
  width_ = std::max(w, 0);
  height_ = std::max(h, 0);
  format_ = f;
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth == width_ && AHeight == height_) return;
  Rebuild(AWidth, AHeight, format_, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == pfDevice) Value = pf32bit;
  if (Value == format_) return;
  Rebuild(width_, height_, Value, true);
  Changed();
}

void TBitmap::SetHandle(HBITMAP Value) {
  if (canvas_) static_cast<BitmapCanvas*>(canvas_.get())->Free();
  if (handle_ && handle_ != Value) DeleteObject(handle_);
  handle_ = Value;
  bits_ = nullptr;
  width_ = height_ = 0;
  format_ = pf32bit;
  DIBSECTION ds;
  int n = Value ? GetObject(Value, sizeof ds, &ds) : 0;
  if (n >= static_cast<int>(sizeof(BITMAP))) {
    width_ = ds.dsBm.bmWidth;
    height_ = ds.dsBm.bmHeight;
    format_ = ds.dsBm.bmBitsPixel == 1 ? pf1bit : ds.dsBm.bmBitsPixel == 24 ? pf24bit : pf32bit;
    // Only top-down DIB sections give rows in ScanLine order.
    if (n == static_cast<int>(sizeof ds) && ds.dsBmih.biHeight < 0) bits_ = ds.dsBm.bmBits;
  }
  Changed();
}

void TBitmap::LoadFromResourceName(HINSTANCE Instance, const std::string& Name) {
  HBITMAP h = LoadBitmapA(Instance, Name.c_str());
  if (!h) throw EResNotFound("Resource " + Name + " not found");
  SetHandle(h);
}

HBITMAP TBitmap::ReleaseHandle() {
  if (canvas_) static_cast<BitmapCanvas*>(canvas_.get())->Free();
  HBITMAP h = handle_;
  handle_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
  return h;
}

void* TBitmap::ScanLine(int Row) {
  if (!bits_ || Row < 0 || Row >= height_) throw EInvalidGraphic("Scan line index out of range");
  size_t stride =
      format_ == pf24bit ? ((static_cast<size_t>(width_) * 3 + 3) & ~size_t(3)) : static_cast<size_t>(width_) * 4;
  return static_cast<uint8_t*>(bits_) + stride * Row;
}

TColor TBitmap::TransparentColor() {
  if (transparentColor_ != clDefault) return transparentColor_;
  if (Empty()) return clDefault;
  return static_cast<TColor>(GetPixel(Canvas()->Handle(), 0, height_ - 1) & 0xFFFFFF);
}

void TBitmap::Assign(const TPersistent* Source) {
  if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
    auto* src = const_cast<TBitmap*>(b);
    Rebuild(src->width_, src->height_, src->format_, false);
    if (handle_ && src->handle_)
      BitBlt(Canvas()->Handle(), 0, 0, width_, height_, src->Canvas()->Handle(), 0, 0, SRCCOPY);
    transparent_ = src->transparent_;
    transparentColor_ = src->transparentColor_;
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::Draw(TCanvas* ACanvas, const RECT& R) {
  if (Empty() || !ACanvas) return;
  HDC dst = ACanvas->Handle();
  HDC src = Canvas()->Handle();
  if (transparent_) {
    TransparentBlt(dst, R.left, R.top, R.right - R.left, R.bottom - R.top, src, 0, 0, width_, height_,
                   ColorToRGB(TransparentColor()));
  } else {
    StretchBlt(dst, R.left, R.top, R.right - R.left, R.bottom - R.top, src, 0, 0, width_, height_, ACanvas->CopyMode);
  }
}

namespace {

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

[[noreturn]] void Bad() { throw EInvalidGraphic("Bitmap image is not valid"); }

}  // namespace

void TBitmap::LoadFromStream(TStream& Stream) {
  // Read what is left of the stream, bounded, and parse it without trusting any field.
  int64_t avail = Stream.Size() - Stream.Position();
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
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) Bad();
  int64_t w = h.biWidth, ht = std::abs(static_cast<int64_t>(h.biHeight));
  if (w > 32768 || ht > 32768 || w * ht > (int64_t(1) << 26)) Bad();
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Bad();
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) Bad();
  if (bpp <= 8) {
    uint32_t n = h.biClrUsed ? h.biClrUsed : (1u << bpp);
    if (n > (1u << bpp)) Bad();
    size_t entry = hsize == 12 ? 3 : 4;
    if (colorsAt + n * entry > b.size()) Bad();
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* p = &b[colorsAt + i * entry];
      bmi.bmiColors[i] = RGBQUAD{p[0], p[1], p[2], 0};
    }
    h.biClrUsed = n;
  }
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  if (offBits > b.size() || stride * static_cast<size_t>(ht) > b.size() - offBits) Bad();
  Rebuild(static_cast<int>(w), static_cast<int>(ht), pf32bit, false);
  if (!handle_) Bad();
  SetDIBits(nullptr, handle_, 0, static_cast<UINT>(ht), &b[offBits], &bmi, DIB_RGB_COLORS);
  Changed();
}

void TBitmap::SaveToStream(TStream& Stream) {
  if (Empty()) return;
  bool mono = format_ == pf1bit;
  int bpp = mono ? 1 : format_ == pf24bit ? 24 : 32;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = width_;
  bmi.bmiHeader.biHeight = height_;
  bmi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  size_t stride = ((static_cast<size_t>(width_) * bpp + 31) / 32) * 4;
  std::vector<uint8_t> pixels(stride * height_);
  if (canvas_) static_cast<BitmapCanvas*>(canvas_.get())->Free();
  GetDIBits(nullptr, handle_, 0, static_cast<UINT>(height_), pixels.data(), &bmi, DIB_RGB_COLORS);
  uint32_t colors = mono ? 2 : 0;
  uint32_t off = 14 + 40 + colors * 4;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, off + static_cast<uint32_t>(pixels.size()));
  Put32(out, 0);
  Put32(out, off);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width_));
  Put32(out, static_cast<uint32_t>(height_));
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
  if (handle_) DestroyIcon(handle_);
}

void TIcon::SetHandle(HICON Value) {
  if (handle_ && handle_ != Value) DestroyIcon(handle_);
  handle_ = Value;
  Changed();
}

int TIcon::Width() const {
  ICONINFO info;
  if (!handle_ || !GetIconInfo(handle_, &info)) return 0;
  BITMAP bm;
  GetObject(info.hbmMask, sizeof bm, &bm);
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return bm.bmWidth;
}

int TIcon::Height() const {
  ICONINFO info;
  if (!handle_ || !GetIconInfo(handle_, &info)) return 0;
  BITMAP bm;
  GetObject(info.hbmMask, sizeof bm, &bm);
  bool color = info.hbmColor != nullptr;
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return color ? bm.bmHeight : bm.bmHeight / 2;
}

void TIcon::LoadFromStream(TStream&) { throw EInvalidGraphic("Icon files are not supported"); }
void TIcon::SaveToStream(TStream&) { throw EInvalidGraphic("Icon files are not supported"); }

void TIcon::Draw(TCanvas* ACanvas, const RECT& R) {
  if (!handle_ || !ACanvas) return;
  DrawIconEx(ACanvas->Handle(), R.left, R.top, handle_, R.right - R.left, R.bottom - R.top, 0, nullptr, DI_NORMAL);
}
