#include "db/engine/ETblCompress.h"

#include "db/engine/ETblCompress_PPMd.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t MaxBlock = std::numeric_limits<std::int32_t>::max();

// zlib's blocks come zero-filled from the program's heap.
voidpf ZlibAllocZeroed(voidpf, uInt Items, uInt Size) { return std::calloc(Items, Size); }
void ZlibFreeBlock(voidpf, voidpf Block) { std::free(Block); }

z_stream NewZlibStream() {
  z_stream s{};
  s.zalloc = ZlibAllocZeroed;
  s.zfree = ZlibFreeBlock;
  s.opaque = nullptr;
  return s;
}

std::int64_t RoundDown256(std::int64_t N) { return N & ~std::int64_t(255); }

struct TPpmLevel {
  std::uint32_t Order, MemoryMiB, ChunkSize;
};
constexpr TPpmLevel PpmDefaultLevel{5, 20, 819200};
constexpr TPpmLevel PpmMaxLevel{16, 50, 1638400};

// Levels 2 and 3: one record per chunk, each a 32-bit length and the coded chunk. The
// output grows as needed, so data that expands is stored as well.
bool PpmCompressBuffer(const std::uint8_t* In, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                       std::int32_t& OutSize, const TPpmLevel& Level) {
  if (InSize < 1) return false;
  TPpmWorkspace workspace;
  if (!workspace.TakeMemory(Level.MemoryMiB)) return false;
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t(InSize) / 20 + std::size_t(InSize) + 50);
  for (std::int64_t pos = 0; pos < InSize;) {
    std::uint32_t n = std::uint32_t(std::min<std::int64_t>(Level.ChunkSize, InSize - pos));
    std::size_t at = out.size();
    out.resize(at + 4);
    std::uint32_t coded = PpmCompressChunk(In + pos, n, out, Level.MemoryMiB, Level.Order, workspace);
    if (coded == 0) return false;
    std::memcpy(out.data() + at, &coded, 4);
    if (out.size() > std::size_t(MaxBlock)) return false;
    pos += n;
  }
  OutSize = std::int32_t(out.size());
  OutBuf = std::move(out);
  return OutSize >= 1;
}

// Decodes the chunk records into at most Cap bytes. The model memory is taken once, the
// largest any record asks for, so a run of records costs no more than its bytes.
bool PpmDecompressBuffer(const std::uint8_t* In, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                         std::int32_t& OutSize, std::int32_t Cap) {
  if (InSize < 0 || (!In && InSize > 0) || Cap < 1) return false;
  auto recordLength = [&](std::int64_t Pos) {
    std::uint32_t l;
    std::memcpy(&l, In + Pos, 4);
    return l;
  };
  std::uint32_t memory = 0;
  for (std::int64_t pos = 0; pos < InSize;) {
    if (InSize - pos < 4) return false;
    std::uint32_t l = recordLength(pos);
    pos += 4;
    if (l > InSize - pos) return false;
    if (l >= 4) {
      std::uint32_t word = recordLength(pos);
      if ((word >> 12) == PpmVariantG) memory = std::max(memory, ((word >> 4) & 0xFF) + 1);
    }
    pos += l;
  }
  TPpmWorkspace workspace;
  // When that much cannot be taken, each record tries for its own; a record whose
  // memory cannot be taken decodes to nothing.
  if (memory > 0) workspace.TakeMemory(memory);
  std::vector<std::uint8_t> out(std::size_t(Cap), 0);
  std::uint32_t total = 0;
  for (std::int64_t pos = 0; pos < InSize;) {
    std::uint32_t l = recordLength(pos);
    pos += 4;
    std::uint32_t got = 0;
    if (!PpmDecompressChunk(In + pos, l, out.data() + total, std::uint32_t(Cap) - total, got, workspace)) return false;
    total += got;
    pos += l;
  }
  if (total < 1) return false;
  out.resize(total);
  out.shrink_to_fit();
  OutBuf = std::move(out);
  OutSize = std::int32_t(total);
  return true;
}

}  // namespace

void ZlibCompressBuffer(const void* InBuf, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                        std::int32_t& OutSize, int ZLevel) {
  OutBuf.clear();
  OutSize = 0;
  if (InSize < 0 || (!InBuf && InSize > 0)) throw ECompressionError("error");
  std::int64_t size = RoundDown256(std::int64_t(InSize) + InSize / 10 + 12 + 255);
  if (size > MaxBlock) throw ECompressionError("error");
  std::vector<std::uint8_t> out(std::size_t(size), 0);
  z_stream s = NewZlibStream();
  if (deflateInit(&s, ZLevel) < 0) throw ECompressionError("error");
  s.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  s.avail_in = uInt(InSize);
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  for (;;) {
    int rc = deflate(&s, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR only says no progress was possible: the block is full.
    if (rc < 0 && rc != Z_BUF_ERROR) {
      deflateEnd(&s);
      throw ECompressionError("error");
    }
    if (std::int64_t(out.size()) + 256 > MaxBlock) {
      deflateEnd(&s);
      throw ECompressionError("error");
    }
    out.resize(out.size() + 256, 0);
    s.next_out = out.data() + s.total_out;
    s.avail_out = uInt(out.size() - s.total_out);
  }
  std::int64_t total = std::int64_t(s.total_out);
  if (deflateEnd(&s) < 0) throw ECompressionError("error");
  out.resize(std::size_t(total));
  out.shrink_to_fit();
  OutBuf = std::move(out);
  OutSize = std::int32_t(total);
}

void ZlibDecompressBuffer(const void* InBuf, std::int32_t InSize, std::int32_t OutEstimate,
                          std::int32_t& OutSize, std::vector<std::uint8_t>& OutBuf, std::int32_t MaxOutSize) {
  OutBuf.clear();
  OutSize = 0;
  if (InSize < 0 || (!InBuf && InSize > 0)) throw EDecompressionError("error");
  const std::int64_t cap = MaxOutSize >= 0 ? MaxOutSize : MaxBlock;
  std::int64_t step = std::max<std::int64_t>(RoundDown256(std::int64_t(InSize) + 255), 256);
  std::int64_t size = OutEstimate > 0 ? OutEstimate : step;
  // One byte past the cap tells a stream that stops exactly at it from a longer one.
  size = std::min(size, cap + 1);
  std::vector<std::uint8_t> out(std::size_t(size), 0);
  z_stream s = NewZlibStream();
  s.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  s.avail_in = uInt(InSize);
  if (inflateInit(&s) < 0) throw EDecompressionError("error");
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  for (;;) {
    int rc = inflate(&s, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    bool outputFull = s.avail_out == 0;
    // A stream cut short stalls with output room left: no amount of growing helps.
    if ((rc < 0 && rc != Z_BUF_ERROR) || rc == Z_NEED_DICT || !outputFull ||
        std::int64_t(s.total_out) > cap || std::int64_t(out.size()) >= cap + 1) {
      inflateEnd(&s);
      throw EDecompressionError("error");
    }
    std::int64_t grown = std::min(std::int64_t(out.size()) + step, cap + 1);
    out.resize(std::size_t(grown), 0);
    s.next_out = out.data() + s.total_out;
    s.avail_out = uInt(out.size() - s.total_out);
  }
  std::int64_t total = std::int64_t(s.total_out);
  inflateEnd(&s);
  if (total > cap) throw EDecompressionError("error");
  out.resize(std::size_t(total));
  out.shrink_to_fit();
  OutBuf = std::move(out);
  OutSize = std::int32_t(total);
}

bool aaCompressBuffer(const void* InBuf, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                      std::int32_t& OutSize, TCompressionLevel Level) {
  OutSize = 0;
  if (!InBuf) throw Exception("aaCompressBuffer - inBuf = nil");
  if (Level == clDefault || Level == clMax) {
    try {
      if (PpmCompressBuffer(static_cast<const std::uint8_t*>(InBuf), InSize, OutBuf, OutSize,
                            Level == clDefault ? PpmDefaultLevel : PpmMaxLevel))
        return true;
    } catch (...) {
    }
    OutSize = 0;
    OutBuf.clear();
    return false;
  }
  if (Level != clFastest) {
    OutBuf.clear();
    return false;
  }
  try {
    ZlibCompressBuffer(InBuf, InSize, OutBuf, OutSize, 1);
  } catch (...) {
    OutSize = 0;
    OutBuf.clear();
    return false;
  }
  return OutSize >= 1;
}

bool aaDecompressBuffer(const void* InBuf, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                        std::int32_t& OutSize, TCompressionLevel Level, std::int32_t MaxOutSize) {
  if (OutSize == 0 || (Level != clFastest && Level != clDefault && Level != clMax)) {
    OutSize = 0;
    OutBuf.clear();
    return false;
  }
  if (Level != clFastest) {
    // The level only picks the chunked form; each record names its own model.
    std::int32_t cap = MaxOutSize >= 0 ? std::min(OutSize, MaxOutSize) : OutSize;
    bool ok = false;
    try {
      ok = PpmDecompressBuffer(static_cast<const std::uint8_t*>(InBuf), InSize, OutBuf, OutSize, cap);
    } catch (...) {
    }
    if (!ok) {
      OutSize = 0;
      OutBuf.clear();
    }
    return ok;
  }
  try {
    ZlibDecompressBuffer(InBuf, InSize, OutSize, OutSize, OutBuf, MaxOutSize);
  } catch (...) {
    OutSize = 0;
    OutBuf.clear();
    return false;
  }
  return OutSize >= 1;
}
