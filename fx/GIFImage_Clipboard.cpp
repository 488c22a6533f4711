// GIF images on the clipboard: the "GIF Image" format beside the first frame's bitmap.
#include <cstring>

#include "fx/GIFImage.h"
#include "platform/gui/Clipbrd.h"

void TGIFImage::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = 0;
  Data = nullptr;
  Palette = nullptr;
  if (FrameList.empty()) return;
  Frame(0)->Bitmap()->SaveToClipboardFormat(Format, Data, Palette);
  // One frame without compressed data leaves just the bitmap on offer; nothing is encoded for the
  // clipboard here.
  for (const auto& f : FrameList)
    if (f->Item->ImageData.empty()) return;
  TStringStream gif;
  SaveGIF(gif, true);
  // After a successful SetClipboardData the system owns the block, so it is freed only on failure.
  if (HGLOBAL block = ClipboardBlockOf(gif.DataString()); block && !SetClipboardData(GIFClipboardFormat(), block))
    GlobalFree(block);
}

void TGIFImage::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  if (HANDLE gif =
          IsClipboardFormatAvailable(GIFClipboardFormat()) ? GetClipboardData(GIFClipboardFormat()) : nullptr) {
    TStringStream s(ClipboardBlockBytes(gif));
    std::uint32_t n = 0;
    // A global block can be larger than was asked for, so the stored length tells where the GIF
    // ends.
    s.ReadBuffer(&n, 4);
    LoadGIF(static_cast<std::int64_t>(n), s, false);
    if (!FrameList.empty()) ActiveFrame = 0;
    return;
  }
  TBitmap b;
  b.LoadFromClipboardFormat(Format, Data, Palette);
  Assign(&b);
}
