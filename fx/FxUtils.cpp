// Transparent bitmap copies, bringing a window forward, global memory blocks and the system-error
// exception of the graphics extras.
#include "fx/FxUtils.h"

#include <cstring>

#include "platform/core/Errors.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A memory DC with a bitmap selected, both deleted on leaving.
class TFxMemoryDC {
public:
  TFxMemoryDC(HDC Compatible, HBITMAP Bitmap) : dc_(CreateCompatibleDC(Compatible)), bitmap_(Bitmap) {
    old_ = SelectObject(dc_, bitmap_);
  }
  TFxMemoryDC(const TFxMemoryDC&) = delete;
  TFxMemoryDC& operator=(const TFxMemoryDC&) = delete;
  ~TFxMemoryDC() {
    // GDI does not delete a bitmap while it is selected into a DC, so the original object goes
    // back first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC Handle() const { return dc_; }

private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_ = nullptr;
};

// Detaches a bitmap's change event while it is drawn from and puts it back on every way out.
class TFxDetachedChange {
public:
  explicit TFxDetachedChange(TBitmap* Bitmap) : bitmap_(Bitmap), saved_(Bitmap->OnChange) {
    bitmap_->OnChange = nullptr;
  }
  TFxDetachedChange(const TFxDetachedChange&) = delete;
  TFxDetachedChange& operator=(const TFxDetachedChange&) = delete;
  ~TFxDetachedChange() { bitmap_->OnChange = saved_; }

private:
  TBitmap* bitmap_;
  TNotifyEvent saved_;
};

}  // namespace

// Combines two 1-bit masks off screen. Where the source has the key colour, the destination is
// ANDed with white and stays, while the picture is ANDed with black and adds nothing to the final
// OR. Elsewhere the destination is blackened and the picture's colour is ORed in. DstDC is written
// once, at the end, so no intermediate state shows.
void MaskedStretchCopy(HDC DstDC, int DstX, int DstY, int DstW, int DstH, HDC SrcDC, int SrcX, int SrcY, int SrcW,
                       int SrcH, TColor TransparentColor, HPALETTE /*Palette*/) {
  if (DstW <= 0 || DstH <= 0 || SrcW <= 0 || SrcH <= 0) return;
  TFxMemoryDC mask(DstDC, CreateBitmap(SrcW, SrcH, 1, 1, nullptr));
  TFxMemoryDC inverse(DstDC, CreateBitmap(SrcW, SrcH, 1, 1, nullptr));
  TFxMemoryDC work(DstDC, CreateCompatibleBitmap(DstDC, DstW, DstH));
  TFxMemoryDC copy(DstDC, CreateCompatibleBitmap(DstDC, SrcW, SrcH));
  int mapMode = GetMapMode(DstDC);
  SetMapMode(SrcDC, mapMode);
  SetMapMode(copy.Handle(), mapMode);
  // The picture is blackened under the key colour further down, so that happens on a private copy
  // and the source keeps its pixels.
  BitBlt(copy.Handle(), 0, 0, SrcW, SrcH, SrcDC, SrcX, SrcY, SRCCOPY);
  // Colour to monochrome: pixels of the background colour become 1, all others 0.
  COLORREF oldBack = SetBkColor(copy.Handle(), PaletteRelativeColor(TransparentColor));
  BitBlt(mask.Handle(), 0, 0, SrcW, SrcH, copy.Handle(), 0, 0, SRCCOPY);
  // The old background must be back before inverse is ANDed into copy: GDI expands 1-bits with the
  // receiving DC's background colour, white in a new DC, and another colour would tint the
  // picture.
  SetBkColor(copy.Handle(), oldBack);
  BitBlt(inverse.Handle(), 0, 0, SrcW, SrcH, mask.Handle(), 0, 0, NOTSRCCOPY);
  // The work area stretches as the destination would, so mask and picture sample alike.
  SetStretchBltMode(work.Handle(), GetStretchBltMode(DstDC));
  BitBlt(work.Handle(), 0, 0, DstW, DstH, DstDC, DstX, DstY, SRCCOPY);
  StretchBlt(work.Handle(), 0, 0, DstW, DstH, mask.Handle(), 0, 0, SrcW, SrcH, SRCAND);
  BitBlt(copy.Handle(), 0, 0, SrcW, SrcH, inverse.Handle(), 0, 0, SRCAND);
  StretchBlt(work.Handle(), 0, 0, DstW, DstH, copy.Handle(), 0, 0, SrcW, SrcH, SRCPAINT);
  BitBlt(DstDC, DstX, DstY, DstW, DstH, work.Handle(), 0, 0, SRCCOPY);
}

void DrawBitmapTransparentStretched(TCanvas* Canvas, int DstX, int DstY, int DstW, int DstH, TBitmap* Bitmap, int SrcX,
                                    int SrcY, int SrcW, int SrcH, TColor TransparentColor) {
  if (!Canvas || !Bitmap) return;
  if (DstW < 1) DstW = Bitmap->Width();
  if (DstH < 1) DstH = Bitmap->Height();
  // One source dimension below 1 discards the whole rectangle, origin included: SrcX 10 with SrcW
  // 0 draws the full bitmap from 0, 0.
  if (SrcW < 1 || SrcH < 1) {
    SrcX = 0;
    SrcY = 0;
    SrcW = Bitmap->Width();
    SrcH = Bitmap->Height();
  }
  // COLORONCOLOR drops rows and columns instead of combining them, so no mixed colours arise at
  // the edges. MaskedStretchCopy takes the mode over from the canvas.
  if (!Bitmap->Monochrome()) SetStretchBltMode(Canvas->Handle(), COLORONCOLOR);
  TFxDetachedChange detached(Bitmap);
  HDC src = Bitmap->Canvas()->Handle();
  if (TransparentColor == clNone) {
    StretchBlt(Canvas->Handle(), DstX, DstY, DstW, DstH, src, SrcX, SrcY, SrcW, SrcH, Canvas->CopyMode);
    return;
  }
  TColor key;
  // clDefault reads the corner of the whole bitmap, not of the source rectangle: at height 16 that
  // is pixel 0, 15.
  if (Bitmap->Monochrome()) key = clWhite;
  else if (TransparentColor == clDefault) key = Bitmap->Canvas()->Pixel(0, Bitmap->Height() - 1);
  else key = static_cast<TColor>(ColorToRGB(TransparentColor));
  MaskedStretchCopy(Canvas->Handle(), DstX, DstY, DstW, DstH, src, SrcX, SrcY, SrcW, SrcH, key, nullptr);
}

void DrawBitmapPartTransparent(TCanvas* Canvas, int DstX, int DstY, int DstW, int DstH, TBitmap* Bitmap,
                               const RECT& SourceRect, TColor TransparentColor) {
  // Right and bottom are exclusive. A rectangle with left 10 and right 10 has width 0 and
  // therefore selects the whole bitmap.
  DrawBitmapTransparentStretched(Canvas, DstX, DstY, DstW, DstH, Bitmap, SourceRect.left, SourceRect.top,
                                 SourceRect.right - SourceRect.left, SourceRect.bottom - SourceRect.top,
                                 TransparentColor);
}

// System colours are resolved before the flag is set: 0x000000FF becomes 0x020000FF.
COLORREF PaletteRelativeColor(TColor Color) { return ColorToRGB(Color) | 0x02000000u; }

bool BringWindowToForeground(HWND Wnd, bool Restore) {
  if (!IsWindowEnabled(Wnd)) return false;
  bool result = SetForegroundWindow(Wnd) != FALSE;
  if (!Restore) return result;
  if (!IsWindowVisible(Wnd)) return false;
  // A maximised window is left alone because SC_RESTORE would shrink it to its normal size.
  if (!IsZoomed(Wnd)) SendMessageA(Wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  SetFocus(Wnd);
  // GetFocus sees only the calling thread's focus, so a window of another thread normally gives
  // false here.
  return GetFocus() == Wnd;
}

void ShowNotImplementedAndAbort() {
  if (Screen) Screen->SetCursor(crDefault);
  MessageBoxA(GetActiveWindow(), "Функция не реализована", Application ? Application->Title.c_str() : "",
              MB_OK | MB_ICONINFORMATION);
  throw EAbort();
}

void* AllocGlobalBlock(std::int32_t Size) {
  if (Size <= 0) return nullptr;
  // GHND means movable and zero-filled. The caller gets just the locked address; FreeGlobalBlock
  // finds the handle again from it.
  HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(Size));
  return block ? GlobalLock(block) : nullptr;
}

void FreeGlobalBlock(void*& P) {
  if (P) {
    HGLOBAL block = GlobalHandle(P);
    // Balances the one lock taken by AllocGlobalBlock before the block is freed.
    GlobalUnlock(block);
    GlobalFree(block);
  }
  P = nullptr;
}

bool SameBytes(const void* P1, const void* P2, std::int32_t Length) {
  // A length of zero or less counts as equal, and neither pointer is read.
  return Length <= 0 || std::memcmp(P1, P2, static_cast<std::size_t>(Length)) == 0;
}

void* OffsetPointer(void* P, std::intptr_t Amount) { return static_cast<char*>(P) + Amount; }

void CopyBytes(void* Dest, const void* Src, std::int32_t Amount) {
  // The test also keeps a negative amount from turning into a huge unsigned size.
  if (Amount > 0) std::memmove(Dest, Src, static_cast<std::size_t>(Amount));
}

std::string ResourceText(const std::string& Ident) { return Ident; }

void RaiseSystemError(DWORD Code) {
  if (Code == 0) return;
  throw EWin32Error(Format("Win32 Error.  Code: %d.\n%s", {static_cast<unsigned>(Code), SystemErrorMessage(Code)}),
                    Code);
}
