// Reading GIF files into frames, and decoding a frame into the bitmap it shows.
#include <algorithm>
#include <cstring>

#include "fx/GIFImage.h"
#include "platform/rtl/SysUtils.h"

bool LoadCorruptedGIF = true;

namespace {

constexpr const char* kBadColorCount = "Неверное число цветов; должно быть степенью числа 2";
// A frame's bitmap is allocated at the size the file claims; beyond this the claim is
// taken as damage rather than as gigabytes to reserve.
constexpr std::int64_t kMaxFramePixels = std::int64_t(1) << 28;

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

void Put16(std::string& B, size_t At, std::uint16_t V) {
  B[At] = static_cast<char>(V);
  B[At + 1] = static_cast<char>(V >> 8);
}
void Put32(std::string& B, size_t At, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + static_cast<size_t>(i)] = static_cast<char>(V >> (8 * i));
}

// Rows packed into a bottom-up BMP's pixel area at Depth 1, 4 or 8.
class BmpRows : public TGIFRowSink {
public:
  BmpRows(std::uint8_t* Pixels, int Width, int Height, int Depth, size_t Stride)
      : pixels_(Pixels), width_(Width), height_(Height), depth_(Depth), stride_(Stride) {}
  void Row(int Y, const std::uint8_t* Ix) override {
    std::uint8_t* row = pixels_ + static_cast<size_t>(height_ - 1 - Y) * stride_;
    if (depth_ == 8) {
      std::memcpy(row, Ix, static_cast<size_t>(width_));
    } else if (depth_ == 4) {
      for (int x = 0; x < width_; ++x) row[x >> 1] |= static_cast<std::uint8_t>((Ix[x] & 15) << ((x & 1) ? 0 : 4));
    } else {
      for (int x = 0; x < width_; ++x)
        if (Ix[x] & 1) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }

private:
  std::uint8_t* pixels_;
  int width_, height_, depth_;
  size_t stride_;
};

}  // namespace

void TGIFFrame::Decode() {
  const TGIFItem& item = *Item;
  const int bpp = item.BitsPerPixel;
  int depth;
  if (bpp == 1) depth = 1;
  else if (bpp >= 2 && bpp <= 4) depth = 4;
  else if (bpp >= 5 && bpp <= 8) depth = 8;
  else throw EInvalidGraphicOperation(kBadColorCount);
  const std::int64_t w = item.Width, h = item.Height;
  if (w * h > kMaxFramePixels) throw EInvalidGraphicOperation("Неверные данные в формате GIF");
  // What the bitmap would refuse after decoding is refused before the memory is taken.
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || w * h > (std::int64_t(1) << 26))
    throw EInvalidGraphic("Bitmap image is not valid");
  const size_t stride = static_cast<size_t>(((w * depth + 31) / 32) * 4);
  const size_t colors = size_t(1) << depth;
  const size_t offBits = 54 + 4 * colors;
  const size_t imageSize = stride * static_cast<size_t>(h);
  // Built in the string the stream takes over, so the pixels are not copied on the way.
  std::string bmp(offBits + imageSize, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  Put32(bmp, 10, static_cast<std::uint32_t>(offBits));
  Put32(bmp, 14, 40);
  Put32(bmp, 18, static_cast<std::uint32_t>(w));
  Put32(bmp, 22, static_cast<std::uint32_t>(h));
  Put16(bmp, 26, 1);
  Put16(bmp, 28, static_cast<std::uint16_t>(depth));
  Put32(bmp, 34, static_cast<std::uint32_t>(imageSize));
  for (size_t i = 0; i < colors; ++i) {
    auto* q = reinterpret_cast<std::uint8_t*>(&bmp[54 + 4 * i]);
    if (static_cast<int>(i) < item.Colors.Count) {
      q[0] = item.Colors.Entries[i][2];
      q[1] = item.Colors.Entries[i][1];
      q[2] = item.Colors.Entries[i][0];
    } else {
      q[0] = q[1] = q[2] = 128;
    }
  }
  BmpRows rows(reinterpret_cast<std::uint8_t*>(bmp.data()) + offBits, static_cast<int>(w), static_cast<int>(h), depth,
               stride);
  if (!DecodeGIFData(item.ImageData, static_cast<int>(w), static_cast<int>(h), bpp, IsInterlaced, rows, OwnerImage))
    IsCorrupted = true;
  TStringStream s(std::move(bmp));
  CachedBitmap->LoadFromStream(s);
}
