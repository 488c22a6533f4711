// Writing GIF files: frames made from bitmaps are encoded first; frames read from a file
// keep the compressed data they were read with.
#include <algorithm>
#include <cstring>

#include "fx/FxGraph.h"
#include "fx/FxBytes.h"
#include "fx/GIFImage.h"

namespace {

// Builds a complete GIF byte image in memory and writes it to a stream in one go. Saving first
// encodes frames that hold a bitmap but no compressed data, then brings extension blocks into line
// with frame properties, and only then emits header, global table, loop block, frames and
// comments. Encoding comes first because it can set the global table, the logical size and the
// format version that the header reports. A failure while encoding therefore leaves the target
// unwritten.
constexpr const char* kNoData = "Нет данных для записи в формате GIF";

// Low byte first, as GIF stores words: 300 becomes 0x2C, 0x01. Bits above the sixteenth are
// dropped.
void PutWord(std::vector<std::uint8_t>& B, int V) {
  B.push_back(static_cast<std::uint8_t>(V));
  B.push_back(static_cast<std::uint8_t>(V >> 8));
}

// Each line as one sub-block of its first 255 bytes, empty ones skipped, then 0.
void PutLines(std::vector<std::uint8_t>& B, const std::vector<std::string>& Lines) {
  for (const std::string& l : Lines) {
    // A zero length byte ends the block, so writing an empty line would cut off the lines after
    // it.
    if (l.empty()) continue;
    const size_t n = std::min<size_t>(l.size(), 255);
    B.push_back(static_cast<std::uint8_t>(n));
    B.insert(B.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(n));
  }
  B.push_back(0);
}

// Smallest n of at least 1 with 2^n >= Count: 1 and 2 give 1, 5 gives 3, 256 gives 8.
int BitsFor(int Count) {
  int n = 1;
  while ((1 << n) < Count) ++n;
  return n;
}

}  // namespace

// Each bitmap is turned into .bmp bytes, from which size, palette and rows are parsed and passed
// to EncodeGIFData. A second pass over the frames then updates their extensions.
void TGIFImage::EncodeFrames() {
  for (auto& fp : FrameList) {
    TGIFFrame& f = *fp;
    // Existing compressed data is kept as it is, which also makes a second save skip the encoding.
    if (!f.Item->ImageData.empty()) continue;
    if (!f.HasBitmap()) throw EInvalidGraphicOperation(kNoData);
    TBitmap* bmp = f.CachedBitmap.get();
    std::unique_ptr<TMemoryStream> stream;
    if (bmp->PixelFormat() == pf1bit) {
      stream = std::make_unique<TMemoryStream>();
      bmp->SaveToStream(*stream);
    } else {
      stream = ConvertBitmap(bmp, 8, f.IsGrayscale ? crGrayscale : DefaultColorReduction);
      if (f.IsGrayscale || DefaultColorReduction == crGrayscale) f.IsGrayscale = true;
    }
    std::vector<std::uint8_t> b(static_cast<size_t>(stream->Size()));
    stream->SetPosition(0);
    stream->ReadBuffer(b.data(), static_cast<std::int64_t>(b.size()));
    if (b.size() < 54) throw EInvalidGraphicOperation("Ошибка кодировки данных в формат GIF");
    // Offsets into the .bmp: 10 is the start of the pixels, 14 the info header size, 18 the width,
    // 22 the height, 28 the bits per pixel. The palette follows the info header.
    const int depth = static_cast<int>(fxbytes::GetLE(b, 28, 2));
    if (depth != 1 && depth != 4 && depth != 8) throw EInvalidGraphicOperation("Ошибка кодировки данных в формат GIF");
    const int w = static_cast<int>(fxbytes::GetLE(b, 18, 4));
    const auto rawH = static_cast<std::int32_t>(fxbytes::GetLE(b, 22, 4));
    const int h = std::abs(rawH);
    const int count = 1 << depth;
    const size_t palAt = 14 + fxbytes::GetLE(b, 14, 4), off = fxbytes::GetLE(b, 10, 4);
    // Rows in a .bmp are padded to 4 bytes: 10 pixels at 4 bits are 40 bits, giving (40 + 31) / 32
    // = 2 words, or 8 bytes.
    const size_t stride = ((static_cast<size_t>(w) * static_cast<size_t>(depth) + 31) / 32) * 4;
    // Checked before the palette and rows are indexed directly below.
    if (palAt + 4 * static_cast<size_t>(count) > b.size() || off + stride * static_cast<size_t>(h) > b.size())
      throw EInvalidGraphicOperation("Ошибка кодировки данных в формат GIF");
    f.IsInterlaced = false;
    TGIFItem& item = *f.Item;
    item.Colors.Count = count;
    for (int i = 0; i < count; ++i) {
      // Palette entries are 4 bytes, blue, green, red and one unused; the GIF table wants red
      // first.
      const std::uint8_t* q = &b[palAt + 4 * static_cast<size_t>(i)];
      item.Colors.Entries[i][0] = q[2];
      item.Colors.Entries[i][1] = q[1];
      item.Colors.Entries[i][2] = q[0];
    }
    // Rows top first, one index per byte.
    std::vector<std::uint8_t> indexes(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      // A positive height means the bottom row is stored first: with h = 3, output row 0 comes
      // from stored row 2.
      const int src = rawH > 0 ? h - 1 - y : y;
      const std::uint8_t* row = &b[off + static_cast<size_t>(src) * stride];
      std::uint8_t* dst = &indexes[static_cast<size_t>(y) * static_cast<size_t>(w)];
      // Packed pixels run from the high bits down: at 4 bits an even x is the upper nibble, and at
      // 1 bit x = 10 is bit 5 of byte 1.
      if (depth == 8) std::memcpy(dst, row, static_cast<size_t>(w));
      else if (depth == 4)
        for (int x = 0; x < w; ++x) dst[x] = static_cast<std::uint8_t>((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
      else
        for (int x = 0; x < w; ++x) dst[x] = static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
    try {
      item.ImageData = EncodeGIFData(indexes.data(), w, h, depth, this);
    } catch (const EAbort&) {
      f.Reset();
      throw;
    }
    item.BitsPerPixel = static_cast<std::uint8_t>(BitsFor(count));
    // The first frame encoded while there is no global table donates its own; frames encoded after
    // that carry local tables.
    if (Data->GlobalColors.Count == 0) {
      Data->GlobalColors = item.Colors;
      Data->BitsPerPixel = item.BitsPerPixel;
      f.HasLocalTable = false;
    } else {
      f.HasLocalTable = true;
    }
    item.Width = w;
    item.Height = h;
    // The logical screen only grows here: Left 10 and width 100 need at least 110. The cap keeps
    // the sum within a word.
    LogicalWidth = static_cast<std::uint16_t>(std::max<int>(LogicalWidth, std::min(f.Left + w, 0xFFFF)));
    LogicalHeight = static_cast<std::uint16_t>(std::max<int>(LogicalHeight, std::min(f.Top + h, 0xFFFF)));
  }
  for (auto& fp : FrameList) {
    TGIFFrame& f = *fp;
    TExtension* gce = nullptr;
    // With several graphic control blocks the last one is updated.
    for (auto& e : f.ExtensionList)
      if (e->Kind == ekGraphicControl) gce = e.get();
    if (!gce && (f.DelayMs || f.TransparentColor != clNone || f.DisposalMethod)) {
      auto e = std::make_unique<TExtension>();
      e->Header[0] = 4;
      gce = e.get();
      f.ExtensionList.push_back(std::move(e));
    }
    if (gce) {
      // Stored in hundredths of a second, low byte first, so 125 ms becomes 12 and reads back as
      // 120.
      const int delay = f.DelayMs / 10;
      gce->Header[2] = static_cast<std::uint8_t>(delay);
      gce->Header[3] = static_cast<std::uint8_t>(delay >> 8);
      int index = -1;
      if (f.TransparentColor != clNone) {
        const COLORREF rgb = ColorToRGB(f.TransparentColor);
        // The first matching entry wins. If the colour isn't in the table, the transparency bit is
        // cleared below.
        for (int i = 0; i < f.Item->Colors.Count && index < 0; ++i)
          if (static_cast<COLORREF>(f.Item->Colors.Color(i)) == rgb) index = i;
      }
      std::uint8_t flags = gce->Header[1];
      if (index >= 0) {
        gce->Header[4] = static_cast<std::uint8_t>(index);
        flags |= 1;
      } else {
        flags &= static_cast<std::uint8_t>(~1);
      }
      // Disposal sits in bits 2 to 4, so method 2 adds 8; the remaining bits are kept.
      flags = static_cast<std::uint8_t>((flags & ~0x1C) | ((f.DisposalMethod & 7) << 2));
      gce->Header[1] = flags;
    }
    std::erase_if(f.ExtensionList, [](const auto& e) { return e->Kind == ekComment && e->Lines.empty(); });
    // Extension blocks belong to 89a, so one is enough to raise the version.
    if (!f.ExtensionList.empty()) FormatVersion = 2;
  }
}

void TGIFImage::SaveGIF(TStream& Target, bool WithLength) {
  if (FrameList.empty()) throw EInvalidGraphicOperation(kNoData);
  EncodeFrames();
  if (!Data->CommentLines.empty()) FormatVersion = 2;
  std::vector<std::uint8_t> out{'G', 'I', 'F'};
  const char* version = FormatVersion >= 2 ? "89a" : "87a";
  out.insert(out.end(), version, version + 3);
  UpdateScreenSize();
  PutWord(out, LogicalWidth);
  PutWord(out, LogicalHeight);
  const TGIFColorMap& global = Data->GlobalColors;
  std::uint8_t packed = 0;
  if (global.Count > 0) {
    const int bits = BitsFor(global.Count);
    const int bpp = std::clamp<int>(Data->BitsPerPixel, 1, 8);
    // Bit 7 announces the table, bits 4 to 6 hold colour resolution less one, bits 0 to 2 table
    // bits less one: 256 colours at 8 bits give 0xF7.
    packed = static_cast<std::uint8_t>(0x80 + (bits - 1) * 16 + (bpp - 1));
  }
  out.push_back(packed);
  // Index 0 stands when no background colour is set or the table lacks it.
  int background = 0;
  if (BackColor != clNone) {
    const COLORREF rgb = ColorToRGB(BackColor);
    for (int i = 0; i < global.Count; ++i)
      if (static_cast<COLORREF>(global.Color(i)) == rgb) {
        background = i;
        break;
      }
  }
  out.push_back(static_cast<std::uint8_t>(background));
  out.push_back(Data->AspectRatio);
  // The table is written at the size its field says.
  const int tableCount = global.Count > 0 ? 1 << std::clamp<int>(Data->BitsPerPixel, 1, 8) : 0;
  for (int i = 0; i < tableCount; ++i) out.insert(out.end(), global.Entries[i], global.Entries[i] + 3);
  // The sub-block is 3 bytes long: a 1, which IsLoopBlock checks for, then the count as a word.
  // ReadExtension's application blocks are not kept in frame lists, so a loaded loop block isn't
  // written twice.
  if (LoopEnabled && FrameList.size() > 1) {
    out.insert(out.end(), {0x21, 0xFF, 0x0B});
    const char* id = "NETSCAPE2.0";
    out.insert(out.end(), id, id + 11);
    out.insert(out.end(), {0x03, 0x01});
    PutWord(out, LoopCount);
    out.push_back(0);
  }
  for (auto& fp : FrameList) {
    TGIFFrame& f = *fp;
    for (const auto& e : f.ExtensionList) {
      out.push_back(0x21);
      out.push_back(TExtension::Label(e->Kind));
      out.insert(out.end(), e->Header, e->Header + e->HeaderLength);
      // A graphic control block is complete in its header; the other kinds need their sub-blocks
      // and terminator.
      if (e->Kind != ekGraphicControl) PutLines(out, e->Lines);
    }
    TGIFItem& item = *f.Item;
    out.push_back(',');
    PutWord(out, f.Left);
    PutWord(out, f.Top);
    PutWord(out, item.Width);
    PutWord(out, item.Height);
    std::uint8_t flags = 0;
    int localCount = 0;
    if (f.HasLocalTable) {
      // The table size must be a power of two of at least 2: 3 colours give n = 2 and 4 written
      // entries.
      const int n = BitsFor(std::max(item.Colors.Count, 2));
      item.BitsPerPixel = static_cast<std::uint8_t>(n);
      flags = static_cast<std::uint8_t>(0x80 + (n - 1));
      localCount = 1 << n;
    }
    if (f.IsInterlaced) flags |= 0x40;
    out.push_back(flags);
    for (int i = 0; i < localCount; ++i) out.insert(out.end(), item.Colors.Entries[i], item.Colors.Entries[i] + 3);
    // The data already begins with the code size byte and includes the sub-block lengths, so it is
    // copied unchanged.
    out.insert(out.end(), item.ImageData.begin(), item.ImageData.end());
  }
  if (!Data->CommentLines.empty()) {
    out.insert(out.end(), {0x21, 0xFE});
    PutLines(out, Data->CommentLines);
  }
  out.push_back(';');
  // ReadData takes this 4-byte count first to know how much of the stream belongs to the image.
  if (WithLength) {
    const auto n = static_cast<std::uint32_t>(out.size());
    Target.WriteBuffer(&n, 4);
  }
  Target.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
}

void TGIFImage::SaveToStream(TStream& Stream) { SaveGIF(Stream, false); }
void TGIFImage::WriteData(TStream& Stream) { SaveGIF(Stream, true); }
