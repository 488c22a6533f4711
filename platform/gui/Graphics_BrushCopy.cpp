// TCanvas::BrushCopy: a bitmap copied with one colour replaced by the brush; apart because it alone
// needs the window layer's calls.
#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"

void TCanvas::BrushCopy(const RECT& Dest, TBitmap* Bitmap, const RECT& Source, TColor Color) {
  if (!Bitmap || Bitmap->Empty()) return;
  const int w = Dest.right - Dest.left, h = Dest.bottom - Dest.top;
  if (w <= 0 || h <= 0) return;
  Changing();
  if (Brush()->Style() == bsClear) {
    // Nothing to put in the key colour's place: what lies below shows through.
    TransparentBlt(Handle(), Dest.left, Dest.top, w, h, Bitmap->Canvas()->Handle(), Source.left, Source.top,
                   Source.right - Source.left, Source.bottom - Source.top, ColorToRGB(Color));
    Changed();
    return;
  }
  HDC screen = GetDC(nullptr);
  HDC work = CreateCompatibleDC(screen);
  HBITMAP workBm = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldWork = SelectObject(work, workBm);
  HDC src = Bitmap->Canvas()->Handle();
  StretchBlt(work, 0, 0, w, h, src, Source.left, Source.top, Source.right - Source.left, Source.bottom - Source.top,
             SRCCOPY);
  // The key pixels become set in a monochrome mask (the background colour maps to 1).
  HDC maskDC = CreateCompatibleDC(nullptr);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(maskDC, mask);
  COLORREF oldBk = SetBkColor(work, ColorToRGB(Color));
  BitBlt(maskDC, 0, 0, w, h, work, 0, 0, SRCCOPY);
  SetBkColor(work, oldBk);
  // Set pixels take the brush, the rest keeps the picture (DSPDxax).
  HGDIOBJ oldBrush = SelectObject(work, Brush()->Handle());
  COLORREF oldText = SetTextColor(work, RGB(0, 0, 0));
  oldBk = SetBkColor(work, RGB(255, 255, 255));
  BitBlt(work, 0, 0, w, h, maskDC, 0, 0, 0xE20746);
  SetTextColor(work, oldText);
  SetBkColor(work, oldBk);
  SelectObject(work, oldBrush);
  BitBlt(Handle(), Dest.left, Dest.top, w, h, work, 0, 0, SRCCOPY);
  SelectObject(maskDC, oldMask);
  DeleteObject(mask);
  DeleteDC(maskDC);
  SelectObject(work, oldWork);
  DeleteObject(workBm);
  DeleteDC(work);
  Changed();
}
