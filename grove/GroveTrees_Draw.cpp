// Drawing utilities: alpha blending of 32-bit bitmaps, image strips from the program's
// resources and the system-drawn check images.
#include <algorithm>
#include <mutex>
#include <vector>

#include "grove/GroveTrees.h"

namespace grove_draw {

// Strips are built under one lock: a list must not be half filled when another thread
// (there is none today, but loading is cheap to guard) reads it.
std::mutex StripLock;

// Alpha is a weight out of 256, so 255 stops just short of the source: d = 0, s = 255, alpha = 255
// gives 65025 >> 8 = 254. The bias is added after the mix and can leave the byte range, hence the
// clamp.
inline std::uint8_t BlendByte(int d, int s, int alpha, int bias) {
  int x = (d * (256 - alpha) + s * alpha) >> 8;
  return static_cast<std::uint8_t>(std::clamp(x + bias, 0, 255));
}

}  // namespace grove_draw

// The result points straight into the pixels of the bitmap selected in the DC and owns nothing, so
// it must not outlive that bitmap.
TBitmapBits BitmapBitsOfDC(HDC DC) {
  HGDIOBJ bitmap = DC ? GetCurrentObject(DC, OBJ_BITMAP) : nullptr;
  DIBSECTION ds;
  // The byte count tells the bitmap kinds apart: a DIB section fills the whole DIBSECTION, a
  // device-dependent bitmap only its leading BITMAP part. The depth can therefore be checked
  // before the test for reachable pixels.
  int n = bitmap ? GetObjectW(bitmap, sizeof ds, &ds) : 0;
  Assert(n > 0, "Alpha blending DC error: no bitmap available.");
  Assert(ds.dsBm.bmBitsPixel == 32, "Alpha blending error: bitmap must use 32 bpp.");
  // Only device-independent bitmaps have their pixels in reach.
  Assert(n == static_cast<int>(sizeof ds) && ds.dsBm.bmBits != nullptr,
         "Alpha blending DC error: no bitmap available.");
  TBitmapBits result;
  result.Bits = static_cast<std::uint8_t*>(ds.dsBm.bmBits);
  result.Width = ds.dsBm.bmWidth;
  // The sign is kept because ScanlineAddress reads the row order from it; row counts need
  // std::abs.
  result.Height = ds.dsBmih.biHeight;
  return result;
}

std::uint8_t* ScanlineAddress(std::uint8_t* Bits, int Width, int Height, int Row) {
  std::size_t stride = static_cast<std::size_t>(Width) * 4;
  // A positive height means the bottom row comes first in memory: with 10 rows, row 0 starts 9
  // strides in. At four bytes a pixel each row is already DWORD aligned, so the stride needs no
  // padding.
  if (Height > 0) return Bits + stride * static_cast<std::size_t>(Height - Row - 1);
  return Bits + stride * static_cast<std::size_t>(Row);
}

// In the colour mode R lies in the destination, Bias carries a TColor, and Source and Target are
// not used. In the other modes R lies in the source, Target is where its top left corner lands,
// and Bias is a brightness offset.
void BlendRect(HDC Source, HDC Destination, const RECT& R, POINT Target, TBlendMode Mode, int ConstantAlpha, int Bias) {
  using grove_draw::BlendByte;
  if (R.right <= R.left || R.bottom <= R.top) return;
  TBitmapBits dst = BitmapBitsOfDC(Destination);
  const int dstRows = std::abs(dst.Height);
  if (Mode == bmConstantAlphaAndColor) {
    // The destination inside R itself moves toward the colour; bytes blue, green, red, 0.
    COLORREF rgb = ColorToRGB(static_cast<TColor>(Bias));
    // The fourth byte fades toward 0 along with the colours: at alpha 128 a value of 255 becomes
    // 127.
    const int colour[4] = {GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
    const int alpha = std::clamp(ConstantAlpha, 0, 255);
    int left = std::max<int>(R.left, 0), right = std::min<int>(R.right, dst.Width);
    int top = std::max<int>(R.top, 0), bottom = std::min<int>(R.bottom, dstRows);
    for (int y = top; y < bottom; ++y) {
      std::uint8_t* row = ScanlineAddress(dst.Bits, dst.Width, dst.Height, y) + left * 4;
      for (int x = left; x < right; ++x, row += 4)
        for (int b = 0; b < 4; ++b) row[b] = BlendByte(row[b], colour[b], alpha, 0);
    }
    return;
  }
  TBitmapBits src = BitmapBitsOfDC(Source);
  const int srcRows = std::abs(src.Height);
  // Cut the rectangle to what both bitmaps hold; the pairing of source and target
  // pixels stays the same.
  int sx = R.left, sy = R.top, w = R.right - R.left, h = R.bottom - R.top, tx = Target.x, ty = Target.y;
  // Works on one axis. A negative start on either side moves both starts, so pairs stay together:
  // s = -3, t = 2, len = 10 with limits 20 and 8 skips 3, giving s = 0, t = 5, and the target
  // limit then cuts len from 7 to 3.
  auto cut = [](int& s, int& t, int& len, int sLimit, int tLimit) {
    int skip = std::max({0, -s, -t});
    s += skip;
    t += skip;
    len -= skip;
    len = std::min({len, sLimit - s, tLimit - t});
  };
  cut(sx, tx, w, src.Width, dst.Width);
  cut(sy, ty, h, srcRows, dstRows);
  if (w <= 0 || h <= 0) return;
  const int constant = std::clamp(ConstantAlpha, 0, 255);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = ScanlineAddress(src.Bits, src.Width, src.Height, sy + y) + sx * 4;
    std::uint8_t* d = ScanlineAddress(dst.Bits, dst.Width, dst.Height, ty + y) + tx * 4;
    for (int x = 0; x < w; ++x, s += 4, d += 4) {
      // In the combined mode the two alphas multiply: a pixel alpha of 128 with a constant of 128
      // gives 64.
      int alpha = Mode == bmConstantAlpha ? constant : Mode == bmPerPixelAlpha ? s[3] : (s[3] * constant) >> 8;
      // The fourth byte is blended and biased like the colour bytes, so the destination's alpha
      // changes too.
      for (int b = 0; b < 4; ++b) d[b] = BlendByte(d[b], s[b], alpha, Bias);
    }
  }
}

void FallbackDrawTextW(HDC DC, const char16_t* Text, int Length, bool AdjustRight, UINT Format, RECT& R) {
  TEXTMETRICW tm;
  GetTextMetricsW(DC, &tm);
  const int lineHeight = tm.tmHeight;
  // Kept so that the caller's alignment can be put back at the end; x below is the left edge,
  // right edge or centre, depending on the alignment set here.
  UINT align = GetTextAlign(DC);
  int x = R.left;
  UINT textAlign = TA_LEFT;
  if (Format & DT_RIGHT) {
    x = R.right;
    textAlign = TA_RIGHT;
  } else if (Format & DT_CENTER) {
    x = (R.left + R.right) / 2;
    textAlign = TA_CENTER;
  }
  SetTextAlign(DC, textAlign);
  // Centring counts one line height: a rectangle from 10 to 40 with lines of 16 starts at 17.
  int y = (Format & DT_VCENTER) ? (R.top + R.bottom - lineHeight) / 2 : R.top;
  UINT options = 0;
  if (!(Format & DT_NOCLIP)) options |= ETO_CLIPPED;
  if (Format & DT_RTLREADING) options |= ETO_RTLREADING;
  // The lines: the whole text, or cut at the break characters (CR LF counts once).
  std::vector<std::pair<int, int>> lines;
  if (Format & DT_SINGLELINE) {
    lines.emplace_back(0, Length);
  } else {
    int start = 0;
    for (int i = 0; i < Length; ++i) {
      char16_t c = Text[i];
      if (c == u'\0' || c == u'\n' || c == u'\r' || c == u'\u2028') {
        lines.emplace_back(start, i - start);
        // Skipping the LF keeps a pair from making an extra empty line: "a\r\nb" gives the lines
        // (0, 1) and (3, 1).
        if (c == u'\r' && i + 1 < Length && Text[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
    // The rest after the last break is always a line, even when empty, so a trailing break adds
    // one line height and empty text still measures one line.
    lines.emplace_back(start, Length - start);
  }
  const bool calculate = (Format & DT_CALCRECT) != 0;
  int widest = 0;
  for (const auto& [first, count] : lines) {
    if (calculate) {
      SIZE size{0, 0};
      GetTextExtentPoint32W(DC, reinterpret_cast<const WCHAR*>(Text + first), count, &size);
      widest = std::max<int>(widest, size.cx);
    } else {
      // Lines run downward, so once one starts at or below the bottom no later one can show.
      if (y >= R.bottom) break;
      ExtTextOutW(DC, x, y, options, &R, reinterpret_cast<const WCHAR*>(Text + first), static_cast<UINT>(count),
                  nullptr);
    }
    y += lineHeight;
  }
  if (calculate) {
    R.bottom = y;
    if (AdjustRight) R.right = R.left + widest;
  }
  SetTextAlign(DC, align);
}

COLORREF ImageListColor(TColor Color) {
  // These two have image list values of their own and must not be resolved to an RGB colour.
  if (Color == clNone) return CLR_NONE;
  if (Color == clDefault) return CLR_DEFAULT;
  return ColorToRGB(Color);
}

void LoadImageStrip(TCustomImageList* List, const char* Name, bool MapColours) {
  std::lock_guard<std::mutex> lock(grove_draw::StripLock);
  TBitmap loaded;
  // A failed load leaves the bitmap empty, and the assertion below then reports the image by name.
  if (HBITMAP handle = LoadBitmapA(HInstance(), Name)) loaded.SetHandle(handle);
  Assert(loaded.Height() >= 1 && loaded.Width() >= loaded.Height(),
         std::string("Internal image \"") + Name + "\" is missing or corrupt.");
  // A 32-bit copy whose rows can be read and rewritten in place.
  TBitmap strip;
  strip.SetPixelFormat(pf32bit);
  strip.SetSize(loaded.Width(), loaded.Height());
  BitBlt(strip.Canvas()->Handle(), 0, 0, loaded.Width(), loaded.Height(), loaded.Canvas()->Handle(), 0, 0, SRCCOPY);
  const int size = strip.Height();
  if (MapColours) {
    // The drawn greys follow the system colours, so the images match the user's scheme.
    const std::pair<COLORREF, TColor> map[] = {{RGB(255, 255, 255), clWindow},
                                               {RGB(192, 192, 192), clBtnFace},
                                               {RGB(128, 128, 128), clBtnShadow},
                                               {RGB(0, 0, 0), clBtnText}};
    for (int y = 0; y < size; ++y) {
      auto* px = static_cast<std::uint8_t*>(strip.ScanLine(y));
      for (int x = 0; x < strip.Width(); ++x, px += 4) {
        COLORREF c = RGB(px[2], px[1], px[0]);
        for (const auto& [from, to] : map)
          if (c == from) {
            COLORREF rgb = ColorToRGB(to);
            px[0] = GetBValue(rgb);
            px[1] = GetGValue(rgb);
            px[2] = GetRValue(rgb);
            break;
          }
      }
    }
  }
  // Read after the mapping, because the top left pixel may itself have been recoloured and the
  // mask must match the colour now in the strip.
  const auto* first = static_cast<const std::uint8_t*>(strip.ScanLine(0));
  TColor transparent = static_cast<TColor>(RGB(first[2], first[1], first[0]));
  List->Clear();
  List->SetSize(size, size);
  TBitmap square;
  square.SetPixelFormat(pf32bit);
  square.SetSize(size, size);
  // Images are squares as wide as the strip is high; a narrower rest is ignored. A strip of 50 by
  // 16 gives three images, at 0, 16 and 32.
  for (int x = 0; x + size <= strip.Width(); x += size) {
    BitBlt(square.Canvas()->Handle(), 0, 0, size, size, strip.Canvas()->Handle(), x, 0, SRCCOPY);
    List->AddMasked(&square, transparent);
  }
}

// The order of the AddMasked calls fixes the indexes: 0 blank, 1 to 8 radio buttons, 9 to 16 check
// boxes, 17 to 20 three-state boxes, 21 to 24 push buttons.
std::unique_ptr<TCustomImageList> CreateSystemCheckImages(bool Flat) {
  const int w = GetSystemMetrics(SM_CXMENUCHECK) + 3, h = GetSystemMetrics(SM_CYMENUCHECK) + 3;
  auto list = std::make_unique<TCustomImageList>(w, h);
  list->SetBkColor(clWhite);
  const TColor red = static_cast<TColor>(RGB(255, 0, 0));
  TBitmap image;
  image.SetPixelFormat(pf32bit);
  image.SetSize(w, h);
  HDC dc = image.Canvas()->Handle();
  // One bitmap serves for all images, so it is refilled before each. Red is the mask colour, so
  // whatever is not drawn over stays transparent.
  auto clear = [&] {
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  };
  clear();
  list->AddMasked(&image, red);
  for (int k = 0; k < 20; ++k) {
    clear();
    UINT type = k < 8 ? DFCS_BUTTONRADIO : k < 16 ? DFCS_BUTTONCHECK : DFCS_BUTTON3STATE;
    // Each group of four runs normal, hot, pushed, inactive. For example, k = 6 is a pushed,
    // checked radio button and is stored at index 7, after the blank image.
    static constexpr UINT states[] = {0, DFCS_HOT, DFCS_PUSHED, DFCS_INACTIVE};
    UINT state = type | states[k % 4];
    if ((k >= 4 && k <= 7) || k >= 12) state |= DFCS_CHECKED;
    if (Flat) state |= DFCS_FLAT;
    // The margins take back the 3 pixels added to each side, so the control is drawn at the
    // system's check mark size.
    RECT r{1, 2, w - 2, h - 1};
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
    list->AddMasked(&image, red);
  }
  // The push-button images come from the built-in strips.
  TCustomImageList* buttons = CheckImageList(Flat ? ckFlat : ckDarkCheck);
  // An image that the strip lacks is still added as a blank, which keeps the later indexes in
  // place.
  for (int i = 21; i <= 24; ++i) {
    clear();
    if (buttons && i < buttons->Count())
      buttons->Draw(image.Canvas(), (w - buttons->Width()) / 2, (h - buttons->Height()) / 2, i);
    list->AddMasked(&image, red);
  }
  return list;
}
