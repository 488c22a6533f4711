// Reading GIF files into frames, and decoding a frame into the bitmap it shows.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "fx/GIFImage.h"
#include "platform/rtl/SysUtils.h"

bool LoadCorruptedGIF = true;

namespace {

constexpr const char* kBadColorCount = "Неверное число цветов; должно быть степенью числа 2";
// A frame's bitmap is allocated at the size the file claims; beyond this the claim is
// taken as damage rather than as gigabytes to reserve.
constexpr std::int64_t kMaxFramePixels = std::int64_t(1) << 28;
// Frames one image may hold: each costs its object and data whatever its size, and a few
// megabytes of 1 x 1 frames would take gigabytes.
constexpr std::size_t kMaxFrames = 10000;

// The whole GIF in memory, read with bounds.
class Reader {
public:
  explicit Reader(std::vector<std::uint8_t> Bytes) : b_(std::move(Bytes)) {}
  bool AtEnd() const { return pos_ >= b_.size(); }
  size_t Left() const { return b_.size() - pos_; }
  std::uint8_t Byte() {
    if (AtEnd()) throw EReadError("Stream read error");
    return b_[pos_++];
  }
  void Bytes(void* To, size_t N) {
    if (N > Left()) throw EReadError("Stream read error");
    if (To) std::memcpy(To, &b_[pos_], N);
    pos_ += N;
  }
  std::uint16_t Word() {
    std::uint8_t lo = Byte();
    return static_cast<std::uint16_t>(lo | Byte() << 8);
  }
  const std::uint8_t* Here() const { return b_.data() + pos_; }
  void Skip(size_t N) { pos_ += std::min(N, Left()); }

private:
  std::vector<std::uint8_t> b_;
  size_t pos_ = 0;
};

bool SameNoCase(const char* A, const char* B, size_t N) {
  for (size_t i = 0; i < N; ++i)
    if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i]))) return false;
  return true;
}

void ReadColorMap(Reader& R, TGIFColorMap& Map, int Bits) {
  Map.Count = 1 << Bits;
  R.Bytes(Map.Entries, static_cast<size_t>(Map.Count) * 3);
}

std::unique_ptr<TExtension> ReadExtension(Reader& R) {
  auto ext = std::make_unique<TExtension>();
  const std::uint8_t label = R.Byte();
  switch (label) {
    case 0xF9: ext->Kind = ekGraphicControl; break;
    case 0xFE: ext->Kind = ekComment; break;
    case 0x01: ext->Kind = ekPlainText; break;
    case 0xFF: ext->Kind = ekApplication; break;
    default: throw EInvalidGraphicOperation(Format("Неопределенное расширение GIF: %.2x", {static_cast<int>(label)}));
  }
  ext->HeaderLength = TExtension::HeaderSize(ext->Kind);
  if (ext->Kind == ekPlainText || ext->Kind == ekApplication) {
    // The fixed part is a sub-block: taken at the size its first byte gives, so a block
    // shorter than the usual one does not swallow what follows it.
    const std::uint8_t n = R.Byte();
    ext->Header[0] = n;
    const size_t kept = std::min<size_t>(n, 13);
    R.Bytes(ext->Header + 1, kept);
    R.Bytes(nullptr, n - kept);
    ext->HeaderLength = static_cast<int>(kept) + 1;
  } else {
    R.Bytes(ext->Header, static_cast<size_t>(ext->HeaderLength));
  }
  if (ext->Kind != ekGraphicControl) {
    while (!R.AtEnd()) {
      const std::uint8_t n = R.Byte();
      if (n == 0) break;
      std::string line(std::min<size_t>(n, R.Left()), '\0');
      R.Bytes(line.data(), line.size());
      ext->Lines.push_back(std::move(line));
    }
  }
  return ext;
}

bool IsLoopBlock(const TExtension& E) {
  if (E.Kind != ekApplication || E.Lines.empty()) return false;
  const int n = std::min<int>(E.Header[0], 11);
  const char* id = reinterpret_cast<const char*>(E.Header + 1);
  const bool named = (n == 11 && (std::memcmp(id, "NETSCAPE2.0", 11) == 0 || std::memcmp(id, "ANIMEXTS1.0", 11) == 0));
  const std::string& first = E.Lines.front();
  return named && first.size() >= 3 && first[0] == 1;
}

int Log2Exact(int Count) {
  for (int b = 1; b <= 8; ++b)
    if (Count == 1 << b) return b;
  throw EInvalidGraphicOperation(kBadColorCount);
}

}  // namespace

namespace gif_detail {

// Image descriptor, tables and sub-blocks of one frame, after its ",".
void ReadFrame(TGIFImage& Image, TGIFFrame& Frame, Reader& R);

}  // namespace gif_detail

void gif_detail::ReadFrame(TGIFImage& Image, TGIFFrame& Frame, Reader& R) {
  TGIFItem& item = *Frame.Item;
  try {
    const int left = R.Word(), top = R.Word();
    int width = R.Word(), height = R.Word();
    const std::uint8_t packed = R.Byte();
    Frame.IsInterlaced = (packed & 0x40) != 0;
    if (packed & 0x80) {
      item.BitsPerPixel = static_cast<std::uint8_t>((packed & 7) + 1);
      ReadColorMap(R, item.Colors, item.BitsPerPixel);
      Frame.HasLocalTable = true;
    } else {
      item.Colors = TGIFColorMap{};
      Frame.HasLocalTable = false;
    }
    // The code size byte and the sub-blocks, terminator included.
    item.ImageData.clear();
    item.ImageData.push_back(R.Byte());
    while (!R.AtEnd()) {
      const std::uint8_t n = R.Byte();
      if (n > R.Left()) {
        Frame.IsCorrupted = true;
        if (!LoadCorruptedGIF) throw EReadError("Stream read error");
        break;
      }
      item.ImageData.push_back(n);
      item.ImageData.insert(item.ImageData.end(), R.Here(), R.Here() + n);
      R.Skip(n);
      if (n == 0) break;
    }
    if (width == 0) width = Image.LogicalWidth;
    if (height == 0) height = Image.LogicalHeight;
    Frame.Left = left;
    Frame.Top = top;
    item.Width = width;
    item.Height = height;
    item.DescriptorFlags = packed;
    if (!Frame.HasLocalTable) item.Colors = Image.Data->GlobalColors;
    Frame.DelayMs = 0;
    for (const auto& e : Frame.ExtensionList) {
      if (e->Kind != ekGraphicControl) continue;
      const std::uint8_t flags = e->Header[1];
      if (flags & 1) {
        if (e->Header[4] < item.Colors.Count) Frame.TransparentColor = item.Colors.Color(e->Header[4]);
      } else {
        Frame.TransparentColor = clNone;
      }
      const int delay = (e->Header[2] | e->Header[3] << 8) * 10;
      Frame.DelayMs = static_cast<std::uint16_t>(std::max<int>(Frame.DelayMs, std::min(delay, 0xFFFF)));
      Frame.DisposalMethod = static_cast<std::uint8_t>((flags >> 2) & 7);
    }
  } catch (...) {
    item.ImageData.clear();
    throw;
  }
}

void TGIFImage::LoadGIF(std::int64_t Size, TStream& Source, bool DecodeFirst) {
  ClearImage();
  // A length beyond what the source holds fails before anything is allocated for it.
  if (Size > Source.Size() - Source.Position()) throw EReadError("Stream read error");
  std::vector<std::uint8_t> bytes(static_cast<size_t>(std::max<std::int64_t>(Size, 0)));
  Source.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  if (Size > 0) {
    Reader r(std::move(bytes));
    char sig[6];
    r.Bytes(sig, 6);
    if (!SameNoCase(sig, "GIF", 3)) throw EInvalidGraphicOperation("Неизвестная версия изображения GIF");
    if (SameNoCase(sig + 3, "87a", 3)) FormatVersion = 1;
    else if (SameNoCase(sig + 3, "89a", 3)) FormatVersion = 2;
    else throw EInvalidGraphicOperation("Неизвестная версия изображения GIF");
    LogicalWidth = r.Word();
    LogicalHeight = r.Word();
    const std::uint8_t packed = r.Byte(), background = r.Byte();
    Data->AspectRatio = r.Byte();
    Data->BitsPerPixel = static_cast<std::uint8_t>((packed & 7) + 1);
    Data->ColorResolution = static_cast<std::uint8_t>(((packed >> 4) & 7) + 1);
    if (packed & 0x80) {
      ReadColorMap(r, Data->GlobalColors, Data->BitsPerPixel);
      if (background < Data->GlobalColors.Count) BackColor = Data->GlobalColors.Color(background);
    }
    std::vector<std::unique_ptr<TExtension>> collected;
    std::uint8_t block = r.Byte();
    while (block != 0 && block != ';' && !r.AtEnd()) {
      while (block == '!') {
        auto ext = ReadExtension(r);
        if (ext->Kind == ekPlainText) collected.clear();
        if (ext->Kind == ekPlainText || ext->Kind == ekApplication) {
          if (IsLoopBlock(*ext)) {
            const std::string& l = ext->Lines.front();
            LoopEnabled = true;
            LoopCount = static_cast<std::uint16_t>(
                std::min(30000, static_cast<std::uint8_t>(l[1]) + 256 * static_cast<std::uint8_t>(l[2])));
          }
        } else {
          collected.push_back(std::move(ext));
        }
        block = r.AtEnd() ? static_cast<std::uint8_t>(';') : r.Byte();
      }
      if (block == ',') {
        if (FrameList.size() >= kMaxFrames)
          throw EInvalidGraphicOperation("GIF image has more than " + std::to_string(kMaxFrames) + " frames");
        auto frame = std::make_unique<TGIFFrame>(this);
        if (Data->GlobalColors.Count > 0)
          frame->Item->BitsPerPixel = static_cast<std::uint8_t>(Log2Exact(Data->GlobalColors.Count));
        frame->ExtensionList = std::move(collected);
        collected.clear();
        gif_detail::ReadFrame(*this, *frame, r);
        FrameList.push_back(std::move(frame));
        block = r.AtEnd() ? static_cast<std::uint8_t>(';') : r.Byte();
        while (block == 0 && !r.AtEnd()) block = r.Byte();
        if (block != '!' && block != ',' && block != ';') block = 0;
      } else if (Data->CommentLines.empty() && !collected.empty()) {
        bool first = true;
        for (const auto& e : collected) {
          if (e->Kind != ekComment) continue;
          if (!first) Data->CommentLines.emplace_back("\r\n\r\n");
          first = false;
          Data->CommentLines.insert(Data->CommentLines.end(), e->Lines.begin(), e->Lines.end());
        }
        collected.clear();
      } else if (block != 0 && block != ';') {
        throw EReadError("Stream read error");
      }
    }
  }
  if (!FrameList.empty()) {
    ActiveFrame = 0;
    if (DecodeFirst) {
      try {
        FrameList[0]->Bitmap();
      } catch (...) {
        FrameList.erase(FrameList.begin());
        throw;
      }
    }
  }
  Change();
}

void TGIFImage::LoadFromStream(TStream& Stream) { LoadGIF(Stream.Size() - Stream.Position(), Stream, true); }

void TGIFImage::ReadData(TStream& Stream) {
  std::uint32_t n = 0;
  Stream.ReadBuffer(&n, 4);
  LoadGIF(static_cast<std::int64_t>(n), Stream, true);
}

// --- decoding into a bitmap -------------------------------------------------------------

namespace {

// Rows of indexes written as colours straight into the 32-bit bitmap: what the frame's
// palettised .bmp would load to, without building and copying one.
class BitmapRows : public TGIFRowSink {
public:
  BitmapRows(TBitmap& Bitmap, const std::uint32_t* Palette, int Height)
      : bitmap_(Bitmap), palette_(Palette), written_(static_cast<size_t>(Height), false) {}
  void Row(int Y, const std::uint8_t* Ix) override {
    auto* row = static_cast<std::uint32_t*>(bitmap_.ScanLine(Y));
    for (int x = 0, w = bitmap_.Width(); x < w; ++x) row[x] = palette_[Ix[x]];
    written_[static_cast<size_t>(Y)] = true;
  }
  // Rows the data never reached show colour 0, as a zero-filled picture would.
  void FillRest() {
    for (size_t y = 0; y < written_.size(); ++y)
      if (!written_[y]) {
        auto* row = static_cast<std::uint32_t*>(bitmap_.ScanLine(static_cast<int>(y)));
        std::fill(row, row + bitmap_.Width(), palette_[0]);
      }
  }

private:
  TBitmap& bitmap_;
  const std::uint32_t* palette_;
  std::vector<bool> written_;
};

}  // namespace

void TGIFFrame::Decode() {
  const TGIFItem& item = *Item;
  const int bpp = item.BitsPerPixel;
  if (bpp < 1 || bpp > 8) throw EInvalidGraphicOperation(kBadColorCount);
  const std::int64_t w = item.Width, h = item.Height;
  if (w * h > kMaxFramePixels) throw EInvalidGraphicOperation("Неверные данные в формате GIF");
  // What the bitmap would refuse after decoding is refused before the memory is taken.
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || w * h > (std::int64_t(1) << 26))
    throw EInvalidGraphic("Bitmap image is not valid");
  // The frame's colours in order, every further entry grey; indexes are masked to the
  // frame's bits per pixel by the decoder.
  std::uint32_t palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = i < item.Colors.Count ? 0xFF000000u | static_cast<std::uint32_t>(item.Colors.Entries[i][0]) << 16 |
            static_cast<std::uint32_t>(item.Colors.Entries[i][1]) << 8 | item.Colors.Entries[i][2]
                                       : 0xFF808080u;
  CachedBitmap->SetPixelFormat(pf32bit);
  CachedBitmap->SetSize(static_cast<int>(w), static_cast<int>(h));
  if (CachedBitmap->Empty()) throw EInvalidGraphic("Bitmap image is not valid");
  BitmapRows rows(*CachedBitmap, palette, static_cast<int>(h));
  if (!DecodeGIFData(item.ImageData, static_cast<int>(w), static_cast<int>(h), bpp, IsInterlaced, rows, OwnerImage))
    IsCorrupted = true;
  rows.FillRest();
  // A one-bit frame of black and white is what a monochrome bitmap holds exactly: it stays
  // one bit (and is written back so); two other colours keep the colour bitmap.
  const auto blackAndWhite = [&](std::uint32_t a, std::uint32_t b) {
    return (a == 0xFF000000u && b == 0xFFFFFFFFu) || (a == 0xFFFFFFFFu && b == 0xFF000000u);
  };
  if (bpp == 1 && blackAndWhite(palette[0], palette[1])) CachedBitmap->SetPixelFormat(pf1bit);
}
