// Canvas text.
#include "uni/UniGraphics.h"

// Draws and measures UTF-16 text through the canvas's device context, with width and height both
// taken from one extent call. Lengths are passed explicitly, so Text needs no terminator.
void WideCanvasTextOut(TCanvas* Canvas, int X, int Y, std::u16string_view Text) {
  if (Canvas->OnChanging) Canvas->OnChanging(Canvas);
  HDC dc = Canvas->Handle();  // selects the font, pen and brush
  ExtTextOutW(dc, X, Y, 0, nullptr, Text.data(), static_cast<UINT>(Text.size()), nullptr);
  // The null point skips returning the old position; Y stays, so the pen ends level with the
  // text's start.
  MoveToEx(dc, X + WideCanvasTextWidth(Canvas, Text), Y, nullptr);
  if (Canvas->OnChange) Canvas->OnChange(Canvas);
}

SIZE WideCanvasTextExtent(TCanvas* Canvas, std::u16string_view Text) {
  SIZE s{};
  if (!GetTextExtentPoint32W(Canvas->Handle(), Text.data(), static_cast<int>(Text.size()), &s)) return SIZE{};
  return s;
}

int WideCanvasTextWidth(TCanvas* Canvas, std::u16string_view Text) { return WideCanvasTextExtent(Canvas, Text).cx; }
int WideCanvasTextHeight(TCanvas* Canvas, std::u16string_view Text) { return WideCanvasTextExtent(Canvas, Text).cy; }
