// Inside the rich-edit class: line layout and drawing of a document at a given
// resolution, shared by the window (96 dpi) and printing (the printer's). Only
// platform/gui sources include it; everything runs on the window's thread.
#pragma once

#include <map>
#include <vector>

#include "platform/gui/RichEditDoc.h"

namespace richedit {

// Fonts of a document's character formats at one resolution, made on first use and
// deleted with the cache.
class FontCache {
public:
  explicit FontCache(int Dpi) : FDpi(Dpi) {}
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;
  HFONT Font(const CharFormat& f);
  int Dpi() const { return FDpi; }
  void Clear();

private:
  int FDpi;
  std::map<CharFormat, HFONT> FFonts;
};

// One display line: [start, end) of the text (end includes the paragraph's CR on its
// last line), its top and height in pixels, the baseline from its top, and the x of
// every character (xs[i] for start + i; xs.back() is the end of the last one).
struct Line {
  size_t start = 0, end = 0;
  int top = 0, height = 0, ascent = 0;
  int left = 0;  // where the text starts (indent and alignment)
  bool bullet = false;  // draws the paragraph's bullet before the text
  std::vector<int> xs;
};

// Lays out Doc from position From on, lines of at most Width pixels (Width <= 0: no
// wrapping), starting at y 0; stops after the first line whose bottom passes MaxHeight
// (when MaxHeight > 0, that line left out unless it is the first).
std::vector<Line> LayoutLines(const Document& Doc, size_t From, int Width, FontCache& Fonts, int MaxHeight = 0);

// How the drawing looks: the selection, the colours and the origin of the lines.
struct DrawSpec {
  size_t selFrom = 0, selTo = 0;
  bool showSel = false;
  COLORREF background = 0xFFFFFF;
  int x = 0, y = 0;  // where the line origin (0, 0) lands on the DC
  const std::vector<bool>* autoLinks = nullptr;
};

// Draws the lines with their formats onto dc.
void DrawLines(HDC dc, const Document& Doc, const std::vector<Line>& Lines, FontCache& Fonts, const DrawSpec& Spec);

// The pixel size an object character takes (its goal size, or 32 × 32).
SIZE ObjectSize(const std::string& Group, int Dpi);

}  // namespace richedit
