// Outside text through the HTML renderer: prepared with and without AutoWrap, painted
// and hit-tested. Either items that start with a paragraph, or the engine's error with
// no items; never a crash, a read out of bounds or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hue/controls/HTMLRender.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2 || Size > 4097) return 0;
  // The first byte picks the wrapping and the line width; the rest is UTF-16LE, so lone
  // surrogates and NULs come in as they are.
  const bool wrap = Data[0] & 1;
  const int maxWidth = (Data[0] >> 1) * 3;
  std::u16string text;
  for (std::size_t i = 1; i + 1 < Size; i += 2) text += static_cast<char16_t>(Data[i] | (Data[i + 1] << 8));

  static TBitmap* picture = [] {
    auto* b = new TBitmap;
    b->SetSize(5, 3);
    return b;
  }();
  // One renderer for the run, as a control keeps one: every prepare starts afresh.
  static THueHTMLRender& r = *new THueHTMLRender;
  r.OnImageNeeded = [](TObject*, const std::u16string& src, TBitmap*& image) {
    if (src == u"boom") throw Exception("no picture");
    if (src.size() == 1) image = picture;
  };
  try {
    r.PrepareText(text, maxWidth, wrap);
  } catch (const Exception&) {
    if (!r.Data()->Items.empty()) __builtin_trap();
    return 0;
  }
  const auto& items = r.Data()->Items;
  if (items.empty() || items.front()->ItemType != hikParagraph) __builtin_trap();
  if (r.Data()->TextWidth < 0 || r.Data()->TextHeight < 0) __builtin_trap();

  TBitmap target;
  target.SetSize(64, 32);
  r.DrawText(target.Canvas(), POINT{static_cast<LONG>(Data[0] % 7), 0}, RECT{0, 0, 64, 32},
             (Data[0] & 2) ? clNone : clRed);
  std::u16string href;
  for (int y = 0; y < 40; y += 5) r.IsCursorOverLink(POINT{y, y}, POINT{0, 0}, RECT{0, 0, 64, 32}, href);
  return 0;
}
