// Transparent bitmap drawing, window and memory helpers and the system-error exception
// the graphics extras share. Stateless; the drawing and window helpers belong to the
// thread that runs the windows, the others may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Graphics.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"

// Draws the source rectangle stretched into the destination one; source pixels of
// TransparentColor leave the destination unchanged. Bitmaps here are true colour, so the
// palette is accepted and ignored.
void MaskedStretchCopy(HDC DstDC, int DstX, int DstY, int DstW, int DstH, HDC SrcDC, int SrcX, int SrcY, int SrcW,
                       int SrcH, TColor TransparentColor, HPALETTE Palette);
// Bitmap stretched onto Canvas with one colour transparent. A destination size below 1
// takes the bitmap's, a source size below 1 the whole bitmap. clNone: a plain stretched
// copy in the canvas's CopyMode; clDefault: the bitmap's bottom-left pixel's colour; a
// monochrome bitmap always keys white.
void DrawBitmapTransparentStretched(TCanvas* Canvas, int DstX, int DstY, int DstW, int DstH, TBitmap* Bitmap, int SrcX,
                                    int SrcY, int SrcW, int SrcH, TColor TransparentColor);
void DrawBitmapPartTransparent(TCanvas* Canvas, int DstX, int DstY, int DstW, int DstH, TBitmap* Bitmap,
                               const RECT& SourceRect, TColor TransparentColor);
// The colour as RGB with the palette-relative flag 0x02000000.
COLORREF PaletteRelativeColor(TColor Color);
// False for a disabled window. Otherwise makes it the foreground window; without Restore
// that result is returned. With Restore: False for a hidden window, a window that is not
// maximised is restored (SC_RESTORE), and whether it got the keyboard focus is returned.
bool BringWindowToForeground(HWND Wnd, bool Restore);
// Resets Screen's cursor, shows "Функция не реализована" in an information box with an
// OK button, then raises EAbort (silent in the message loop).
[[noreturn]] void ShowNotImplementedAndAbort();
// A zero-filled block of Size bytes, nil for Size <= 0 or when memory runs out; freed
// only by FreeGlobalBlock.
void* AllocGlobalBlock(std::int32_t Size);
// Frees a block of AllocGlobalBlock (nothing for nil) and sets P to nil.
void FreeGlobalBlock(void*& P);
bool SameBytes(const void* P1, const void* P2, std::int32_t Length);
void* OffsetPointer(void* P, std::intptr_t Amount);
// Overlapping ranges allowed.
void CopyBytes(void* Dest, const void* Src, std::int32_t Amount);
std::string ResourceText(const std::string& Ident);
// Nothing for 0; otherwise EWin32Error "Win32 Error.  Code: %d." + line break + the
// system's text for Code, with ErrorCode set to Code.
void RaiseSystemError(DWORD Code);
