// GIF images on the clipboard: the "GIF Image" format beside the first frame's bitmap.
#include <cstring>

#include "fx/GIFImage.h"
#include "platform/core/GlobalMemory.h"

namespace {

// A global block holding Bytes; null when memory runs out.
HGLOBAL BlockOf(const std::string& Bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
  if (!h) return nullptr;
  if (void* p = GlobalLock(h)) {
    std::memcpy(p, Bytes.data(), Bytes.size());
    GlobalUnlock(h);
    return h;
  }
  GlobalFree(h);
  return nullptr;
}

std::string BytesOf(HANDLE Data) {
  const auto h = static_cast<HGLOBAL>(Data);
  const SIZE_T n = GlobalSize(h);
  const void* p = n ? GlobalLock(h) : nullptr;
  if (!p) return {};
  std::string s(static_cast<const char*>(p), n);
  GlobalUnlock(h);
  return s;
}

}  // namespace

void TGIFImage::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = 0;
  Data = nullptr;
  Palette = nullptr;
  if (FrameList.empty()) return;
  // The bitmap as a DIB: its .bmp without the 14-byte file header.
  TStringStream bmp;
  Frame(0)->Bitmap()->SaveToStream(bmp);
  if (bmp.DataString().size() > 14) {
    Format = CF_DIB;
    Data = BlockOf(bmp.DataString().substr(14));
  }
  for (const auto& f : FrameList)
    if (f->Item->ImageData.empty()) return;
  TStringStream gif;
  SaveGIF(gif, true);
  if (HGLOBAL block = BlockOf(gif.DataString()); block && !SetClipboardData(GIFClipboardFormat(), block))
    GlobalFree(block);
}

void TGIFImage::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE) {
  if (HANDLE gif =
          IsClipboardFormatAvailable(GIFClipboardFormat()) ? GetClipboardData(GIFClipboardFormat()) : nullptr) {
    TStringStream s(BytesOf(gif));
    std::uint32_t n = 0;
    s.ReadBuffer(&n, 4);
    LoadGIF(static_cast<std::int64_t>(n), s, false);
    if (!FrameList.empty()) ActiveFrame = 0;
    return;
  }
  if (Format != CF_DIB || !Data) throw EInvalidGraphic("Unsupported clipboard format");
  // A DIB: the .bmp file header put back in front.
  const std::string dib = BytesOf(Data);
  if (dib.size() < 40) throw EInvalidGraphic("Bitmap image is not valid");
  std::uint32_t header = 0, colors = 0;
  std::memcpy(&header, dib.data(), 4);
  std::uint16_t bits = 0;
  std::memcpy(&bits, dib.data() + 14, 2);
  std::memcpy(&colors, dib.data() + 32, 4);
  if (bits <= 8 && colors == 0) colors = 1u << bits;
  const std::uint32_t off = 14 + header + 4 * (bits <= 8 ? colors : 0);
  std::string file = "BM";
  const auto put32 = [&](std::uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
  put32(static_cast<std::uint32_t>(14 + dib.size()));
  put32(0);
  put32(off);
  file += dib;
  TBitmap b;
  TStringStream s(file);
  b.LoadFromStream(s);
  Assign(&b);
}
