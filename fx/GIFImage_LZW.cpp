// The variable-length-code LZW of GIF image data: the decoder (4096-entry prefix/suffix
// table) and the encoder (a 4096-entry string pool found through 17777 hashed slots).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "fx/GIFImage.h"

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kHashSlots = 17777;

// Percentage reporting: only when the rounded figure moves, so an assigned handler
// costs a call per percent rather than per code.
class ProgressReporter {
public:
  ProgressReporter(TGraphic* Owner, std::int64_t Total)
      : owner_(Owner && Owner->OnProgress ? Owner : nullptr), total_(Total) {
    if (owner_) owner_->Progress(psStarting, 0);
  }
  void Step(std::int64_t Done) {
    if (!owner_ || total_ <= 0) return;
    auto pct = static_cast<int>(std::lround(100.0 * static_cast<double>(Done) / static_cast<double>(total_)));
    if (pct == last_) return;
    last_ = pct;
    owner_->Progress(psRunning, static_cast<std::uint8_t>(std::clamp(pct, 0, 100)));
  }
  void Done() {
    if (owner_) owner_->Progress(psEnding, 100);
    owner_ = nullptr;
  }
  void Failed(const std::string& Message) {
    if (owner_) owner_->Progress(psEnding, 0, Message);
    owner_ = nullptr;
  }

private:
  TGraphic* owner_;
  std::int64_t total_;
  int last_ = -1;
};

[[noreturn]] void BadData() { throw EInvalidGraphicOperation("Неверные данные в формате GIF"); }

// Codes least-significant bit first from the data sub-blocks after the code size byte.
class CodeReader {
public:
  explicit CodeReader(const std::vector<std::uint8_t>& Data) : p_(Data.data()), end_(Data.data() + Data.size()) {
    pos_ = p_ + 1;
  }
  int Read(int Width) {
    while (bits_ < Width) {
      if (blockLeft_ == 0) {
        // The next sub-block; the terminator or the end of the data end the codes.
        if (pos_ >= end_ || *pos_ == 0) throw EReadError("Stream read error");
        blockLeft_ = *pos_++;
        continue;
      }
      if (pos_ >= end_) throw EReadError("Stream read error");  // a sub-block cut short
      acc_ |= static_cast<std::uint32_t>(*pos_++) << bits_;
      bits_ += 8;
      --blockLeft_;
    }
    int code = static_cast<int>(acc_ & ((1u << Width) - 1));
    acc_ >>= Width;
    bits_ -= Width;
    return code;
  }
  std::int64_t Consumed() const { return pos_ - p_; }

private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  const std::uint8_t* pos_;
  std::uint32_t acc_ = 0;
  int bits_ = 0;
  int blockLeft_ = 0;
};

// Places decoded pixels into rows in display order, interlace resolved.
class RowWriter {
public:
  RowWriter(int Width, int Height, bool Interlaced, TGIFRowSink& Sink)
      : width_(Width), height_(Height), interlaced_(Interlaced), sink_(Sink), row_(static_cast<size_t>(Width)) {
    if (width_ <= 0 || height_ <= 0) done_ = true;
  }
  bool Done() const { return done_; }
  void Put(std::uint8_t Pixel) {
    row_[static_cast<size_t>(x_)] = Pixel;
    if (++x_ < width_) return;
    x_ = 0;
    sink_.Row(y_, row_.data());
    NextRow();
  }
  // Many pixels at once (a decoded string, in order).
  void PutRun(const std::uint8_t* P, int N) {
    while (N > 0 && !done_) {
      int n = std::min(N, width_ - x_);
      std::memcpy(&row_[static_cast<size_t>(x_)], P, static_cast<size_t>(n));
      x_ += n;
      P += n;
      N -= n;
      if (x_ == width_) {
        x_ = 0;
        sink_.Row(y_, row_.data());
        NextRow();
      }
    }
  }

private:
  void NextRow() {
    if (!interlaced_) {
      if (++y_ >= height_) done_ = true;
      return;
    }
    static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    y_ += step[pass_];
    while (y_ >= height_) {
      // The next pass whose start row lies inside the image.
      if (++pass_ >= 4) {
        done_ = true;
        return;
      }
      y_ = start[pass_];
    }
  }
  int width_, height_;
  bool interlaced_;
  TGIFRowSink& sink_;
  std::vector<std::uint8_t> row_;
  int x_ = 0, y_ = 0, pass_ = 0;
  bool done_ = false;
};

}  // namespace

bool DecodeGIFData(const std::vector<std::uint8_t>& ImageData, int Width, int Height, int BitsPerPixel, bool Interlaced,
                   TGIFRowSink& Sink, TGraphic* ProgressOwner) {
  ProgressReporter progress(ProgressOwner, static_cast<std::int64_t>(ImageData.size()));
  bool corrupted = false;
  try {
    if (ImageData.empty()) throw EReadError("Stream read error");
    int minSize = ImageData[0];
    if (minSize < 2 || minSize > 9) {
      if (!LoadCorruptedGIF) throw EInvalidGraphicOperation("Размер кода GIF не принадлежит диапазону от 2 до 9");
      minSize = std::clamp(minSize, 2, 9);
      corrupted = true;
    }
    const int clear = 1 << minSize, endCode = clear + 1;
    const auto mask = static_cast<std::uint8_t>((1 << std::clamp(BitsPerPixel, 1, 8)) - 1);
    std::array<std::uint16_t, kMaxCodes> prefix{};
    std::array<std::uint8_t, kMaxCodes> suffix{};
    std::array<std::uint8_t, kMaxCodes + 1> stack{};
    for (int i = 0; i < clear; ++i) suffix[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i & mask);
    int width = minSize + 1, nextFree = clear + 2, prev = -1;
    std::uint8_t firstPixel = 0;
    CodeReader reader(ImageData);
    RowWriter rows(Width, Height, Interlaced, Sink);
    while (!rows.Done()) {
      int code = reader.Read(width);
      if (code == clear) {
        width = minSize + 1;
        nextFree = clear + 2;
        do {
          code = reader.Read(width);
        } while (code == clear);
        if (code == endCode) break;  // "clear, end" ends the frame, as every reader takes it
        if (code >= clear) {
          // Nothing is in the table yet: a code beyond the literals is damage.
          if (!LoadCorruptedGIF) BadData();
          corrupted = true;
          break;
        }
        firstPixel = static_cast<std::uint8_t>(code & mask);
        rows.Put(firstPixel);
        prev = code;
        progress.Step(reader.Consumed());
        continue;
      }
      if (code == endCode) break;
      if (prev < 0) {
        // Data without a leading clear code: the table starts as after one.
        if (code >= clear) {
          if (!LoadCorruptedGIF) BadData();
          corrupted = true;
          break;
        }
        firstPixel = static_cast<std::uint8_t>(code & mask);
        rows.Put(firstPixel);
        prev = code;
        continue;
      }
      // Expand the code onto the stack, last pixel first.
      int sp = kMaxCodes + 1;
      int c = code;
      if (code >= nextFree) {
        if (code > nextFree || nextFree >= kMaxCodes) {
          // A code the table cannot have yet: damage, not a string.
          if (!LoadCorruptedGIF) BadData();
          corrupted = true;
          break;
        }
        stack[static_cast<size_t>(--sp)] = firstPixel;
        c = prev;
      }
      bool overlong = false;
      while (c >= clear) {
        if (sp <= 1) {
          // A chain longer than the table: the entries loop.
          if (!LoadCorruptedGIF) BadData();
          overlong = corrupted = true;
          break;
        }
        stack[static_cast<size_t>(--sp)] = suffix[static_cast<size_t>(c)];
        c = prefix[static_cast<size_t>(c)];
      }
      if (overlong) break;
      firstPixel = static_cast<std::uint8_t>(c & mask);
      stack[static_cast<size_t>(--sp)] = firstPixel;
      rows.PutRun(&stack[static_cast<size_t>(sp)], kMaxCodes + 1 - sp);
      if (nextFree < kMaxCodes) {
        prefix[static_cast<size_t>(nextFree)] = static_cast<std::uint16_t>(prev);
        suffix[static_cast<size_t>(nextFree)] = firstPixel;
        ++nextFree;
        if (nextFree == (1 << width) && width < 12) ++width;
      }
      prev = code;
      progress.Step(reader.Consumed());
    }
  } catch (const Exception& e) {
    progress.Failed(e.Message);
    throw;
  }
  progress.Done();
  return !corrupted;
}

namespace {

// Bits least-significant first into 255-byte sub-blocks.
class CodeWriter {
public:
  explicit CodeWriter(std::vector<std::uint8_t>& Out) : out_(Out) {}
  void Write(int Code, int Width) {
    acc_ |= static_cast<std::uint64_t>(Code) << bits_;
    bits_ += Width;
    while (bits_ >= 8) {
      block_[static_cast<size_t>(fill_++)] = static_cast<std::uint8_t>(acc_);
      acc_ >>= 8;
      bits_ -= 8;
      if (fill_ == 255) FlushBlock();
    }
  }
  void Finish() {
    if (bits_ > 0) {
      block_[static_cast<size_t>(fill_++)] = static_cast<std::uint8_t>(acc_);
      acc_ = 0;
      bits_ = 0;
    }
    if (fill_ > 0) FlushBlock();
    out_.push_back(0);
  }

private:
  void FlushBlock() {
    out_.push_back(static_cast<std::uint8_t>(fill_));
    out_.insert(out_.end(), block_.begin(), block_.begin() + fill_);
    fill_ = 0;
  }
  std::vector<std::uint8_t>& out_;
  std::array<std::uint8_t, 260> block_{};
  std::uint64_t acc_ = 0;
  int bits_ = 0;
  int fill_ = 0;
};

struct PoolEntry {
  std::int32_t prefix;
  std::int32_t code;
  std::uint8_t pixel;
};

}  // namespace

std::vector<std::uint8_t> EncodeGIFData(const std::uint8_t* Indexes, int Width, int Height, int Depth,
                                        TGraphic* ProgressOwner) {
  const int minSize = Depth == 1 ? 2 : Depth;
  const int clear = 1 << minSize, endCode = clear + 1;
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<size_t>(Width) * static_cast<size_t>(std::max(Height, 0)) / 2 + 16);
  out.push_back(static_cast<std::uint8_t>(minSize));
  CodeWriter writer(out);
  std::vector<std::int32_t> slots(kHashSlots, -1);
  std::vector<PoolEntry> pool;
  pool.reserve(kMaxCodes);
  int width = minSize + 1, nextCode = clear + 2;
  writer.Write(clear, width);
  auto reset = [&] {
    std::fill(slots.begin(), slots.end(), -1);
    pool.clear();
    width = minSize + 1;
    nextCode = clear + 2;
  };
  ProgressReporter progress(ProgressOwner, Height);
  int current = -1;  // the code of the string so far; -1 before a string starts
  int length = 0;
  int hash = 0;
  const std::int64_t count = static_cast<std::int64_t>(Width) * Height;
  for (std::int64_t i = 0; i < count; ++i) {
    const int pixel = Indexes[i];
    if (Width > 0 && i % Width == 0) progress.Step(i / Width);
    if (current < 0) {
      current = pixel;
      length = 1;
      hash = pixel * 301 + 903;
      continue;
    }
    const int h = static_cast<int>((static_cast<std::int64_t>(pixel + length + 4) * hash) % kHashSlots);
    int slot = h;
    bool found = false;
    while (slots[static_cast<size_t>(slot)] >= 0) {
      const PoolEntry& e = pool[static_cast<size_t>(slots[static_cast<size_t>(slot)])];
      if (e.prefix == current && e.pixel == pixel) {
        current = e.code;
        found = true;
        break;
      }
      if (++slot == kHashSlots) slot = 0;
    }
    if (found) {
      hash = h;
      ++length;
      continue;
    }
    writer.Write(current, width);
    const int code = nextCode++;
    slots[static_cast<size_t>(slot)] = static_cast<std::int32_t>(pool.size());
    pool.push_back(PoolEntry{current, code, static_cast<std::uint8_t>(pixel)});
    current = pixel;
    length = 1;
    hash = pixel * 301 + 903;
    if (code == (1 << width)) {
      ++width;
    } else if (code > kMaxCodes - 3) {
      // The table is full: the pixel goes out on its own and the table starts again.
      writer.Write(pixel, width);
      writer.Write(clear, width);
      reset();
      current = -1;
    }
  }
  if (current >= 0) writer.Write(current, width);
  writer.Write(endCode, width);
  writer.Finish();
  progress.Done();
  return out;
}
