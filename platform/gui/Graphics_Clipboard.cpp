// Graphics on the classic clipboard: the base class's refusal, bitmaps as CF_DIB, and the
// .bmp file a DIB block becomes.
#include <cstring>

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"

namespace {

// Copies the bytes out because the offset need not be aligned for a 32-bit read. There is no
// bounds check, so the caller must know that at + 4 lies within the string.
std::uint32_t Get32(const std::string& s, size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

}  // namespace

// Puts the 14-byte file header in front of the block. Its one derived field is the pixel offset,
// worked out from header size, masks and palette; an empty string means the block was refused.
std::string BmpFileOfDib(const std::string& Dib) {
  if (Dib.size() < 40) return {};
  const std::uint32_t header = Get32(Dib, 0);
  std::uint16_t bits = 0;
  std::memcpy(&bits, Dib.data() + 14, 2);
  const std::uint32_t compression = Get32(Dib, 16);
  std::uint64_t colours = Get32(Dib, 32);
  if (header < 40 || header > Dib.size() || colours > 256) return {};
  // A zero colour count means a full palette at these depths, so 8 bits gives 256 entries.
  if (bits <= 8 && colours == 0) colours = 1u << bits;
  if (bits > 8 && compression != 3) colours = 0;
  // A version-1 header is followed by its three BI_BITFIELDS masks.
  const std::uint64_t masks = header == 40 && compression == 3 ? 12 : 0;
  // Summed in 64 bits so that a huge header field cannot wrap past the check below. An 8-bit block
  // with a 40-byte header gives 14 + 40 + 0 + 1024 = 1078; a 16-bit one with masks and no palette
  // gives 14 + 40 + 12 = 66.
  const std::uint64_t offset = 14 + header + masks + 4 * colours;
  if (offset > 14 + Dib.size()) return {};
  std::string file = "BM";
  const auto put32 = [&](std::uint32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
  put32(static_cast<std::uint32_t>(14 + Dib.size()));
  put32(0);
  put32(static_cast<std::uint32_t>(offset));
  return file + Dib;
}

// The reverse of BmpFileOfDib: drops the 14-byte file header, once the data is long enough to hold
// a 40-byte info header too.
std::string DibOfBmpFile(const std::string& File) {
  if (File.size() < 14 + 40 || File.compare(0, 2, "BM") != 0) return {};
  return File.substr(14);
}

// The caller owns the returned block; null means that allocating or locking failed, and then
// nothing is left allocated.
HGLOBAL ClipboardBlockOf(const std::string& Bytes) {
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

// The length comes from GlobalSize, which may exceed what was asked for at allocation, so readers
// must tolerate trailing bytes. A null handle or an empty block gives an empty string.
std::string ClipboardBlockBytes(HANDLE Data) {
  const auto h = static_cast<HGLOBAL>(Data);
  const SIZE_T n = h ? GlobalSize(h) : 0;
  const void* p = n ? GlobalLock(h) : nullptr;
  if (!p) return {};
  std::string s(static_cast<const char*>(p), n);
  GlobalUnlock(h);
  return s;
}

void TGraphic::SaveToClipboardFormat(UINT&, HANDLE&, HPALETTE&) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) {
  throw EInvalidGraphic("Unsupported clipboard format");
}

// Format stays 0 unless a block was really made, so a caller can test it alone. An empty bitmap is
// not an error here.
void TBitmap::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  Format = 0;
  Data = nullptr;
  Palette = nullptr;
  if (Empty()) return;
  TStringStream bmp;
  SaveToStream(bmp);
  const std::string dib = DibOfBmpFile(bmp.DataString());
  if (dib.empty()) return;
  Data = ClipboardBlockOf(dib);
  if (Data) Format = CF_DIB;
}

void TBitmap::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE) {
  if (Format != CF_DIB) throw EInvalidGraphic("Unsupported clipboard format");
  const std::string file = BmpFileOfDib(ClipboardBlockBytes(Data));
  if (file.empty()) throw EInvalidGraphic("Bitmap image is not valid");
  TStringStream s(file);
  LoadFromStream(s);
}

void TIcon::LoadFromClipboardFormat(UINT, HANDLE Data, HPALETTE) {
  TStringStream s(ClipboardBlockBytes(Data));
  LoadFromStream(s);
}
