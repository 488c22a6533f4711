// Inside the drawing layer: a device context that belongs to a printer answers the
// device queries from the printer and hands its text to it, so text reaches the PDF as
// text. Only platform/gui sources include it; on the thread that prints.
#pragma once

#include <string_view>

#include "platform/gui/WinGdi.h"

namespace gdi {

class PrintSurface {
public:
  virtual ~PrintSurface() = default;
  virtual int Caps(int Index) const = 0;
  // ExtTextOutW on the printer's DC; true when it was taken (nothing else to draw).
  virtual bool Text(HDC dc, int x, int y, UINT options, const RECT* rc, std::u16string_view text, const int* dx) = 0;
};

// The printer that owns a DC, or null; Set with null forgets it.
PrintSurface* PrintSurfaceOf(HDC dc);
void SetPrintSurface(HDC dc, PrintSurface* surface);

}  // namespace gdi
