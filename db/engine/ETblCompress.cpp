// BLOB compression by level: zlib streams for level 1 (with the engine's own fast deflate of record
// runs) and the framing of PPM chunks for levels 2 and 3.
#include "db/engine/ETblCompress.h"

#include "db/common/Adler32.h"
#include "db/common/ByteOrder.h"
#include "db/engine/ETblCompress_PPMd.h"
#include "platform/core/ScopeGuard.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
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

// The stream's frame is written and checked here, around a bare deflate stream: zlib's
// own sums the data a byte at a time, which took a third of inflating a large block.
constexpr std::size_t ZlibHeadSize = 2;
constexpr std::size_t ZlibTailSize = 4;

// The head zlib itself writes for a stream at ZLevel with the default window and strategy.
void PutZlibHead(std::uint8_t* P, int ZLevel) {
  const int level = ZLevel == Z_DEFAULT_COMPRESSION ? 6 : ZLevel;
  const unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned head = (0x78u << 8) | (flags << 6);
  head += 31 - head % 31;
  P[0] = std::uint8_t(head >> 8);
  P[1] = std::uint8_t(head);
}

// A head zlib would accept: deflate, a window of at most 32 KiB, no preset dictionary.
bool ZlibHeadIsSound(const std::uint8_t* P) {
  return (P[0] * 256u + P[1]) % 31 == 0 && (P[0] & 0x0F) == Z_DEFLATED && (P[0] >> 4) <= 7 && !(P[1] & 0x20);
}

}  // namespace

void ZlibCompressBuffer(const void* InBuf, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                        std::int32_t& OutSize, int ZLevel) {
  OutBuf.clear();
  OutSize = 0;
  if (InSize < 0 || (!InBuf && InSize > 0)) throw ECompressionError("error");
  if (RoundDown256(std::int64_t(InSize) + InSize / 10 + 12 + 255) > MaxBlock) throw ECompressionError("error");
  z_stream s = NewZlibStream();
  if (deflateInit2(&s, ZLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) < 0) throw ECompressionError("error");
  const auto end = core::OnScopeExit([&] { deflateEnd(&s); });
  const auto fail = [&] {
    OutBuf.clear();
    throw ECompressionError("error");
  };
  s.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  s.avail_in = uInt(InSize);
  // The stream goes to OutBuf a chunk at a time, into the memory OutBuf already holds: a
  // buffer for the worst case taken at every call costs a page fault per 4 KiB written.
  std::uint8_t chunk[16384];
  OutBuf.resize(ZlibHeadSize);
  PutZlibHead(OutBuf.data(), ZLevel);
  for (;;) {
    s.next_out = chunk;
    s.avail_out = sizeof chunk;
    const int rc = deflate(&s, Z_FINISH);
    // Z_BUF_ERROR only says no progress was possible with the room given.
    if (rc < 0 && rc != Z_BUF_ERROR) fail();
    const std::size_t n = sizeof chunk - s.avail_out;
    if (std::int64_t(OutBuf.size() + n + ZlibTailSize) > MaxBlock) fail();
    OutBuf.insert(OutBuf.end(), chunk, chunk + n);
    if (rc == Z_STREAM_END) break;
    if (n == 0) fail();  // a whole empty chunk and no end: nothing more will come
  }
  const std::size_t body = OutBuf.size();
  OutBuf.resize(body + ZlibTailSize);
  dbcommon::StoreBE(OutBuf.data() + body,
                    dbcommon::Adler32(1, static_cast<const std::uint8_t*>(InBuf), std::size_t(InSize)));
  OutSize = std::int32_t(OutBuf.size());
}

void ZlibDecompressBuffer(const void* InBuf, std::int32_t InSize, std::int32_t OutEstimate, std::int32_t& OutSize,
                          std::vector<std::uint8_t>& OutBuf, std::int32_t MaxOutSize) {
  OutBuf.clear();
  OutSize = 0;
  if (InSize < 0 || (!InBuf && InSize > 0)) throw EDecompressionError("error");
  const std::int64_t cap = MaxOutSize >= 0 ? MaxOutSize : MaxBlock;
  std::int64_t step = std::max<std::int64_t>(RoundDown256(std::int64_t(InSize) + 255), 256);
  std::int64_t size = OutEstimate > 0 ? OutEstimate : step;
  // One byte past the cap tells a stream that stops exactly at it from a longer one.
  size = std::min(size, cap + 1);
  // Out's own memory serves when it has room (a caller may keep it from call to call);
  // it is left empty when the stream fails.
  std::vector<std::uint8_t> out = std::move(OutBuf);
  const auto emptyOnFailure = core::OnScopeFailure([&] { OutBuf.clear(); });
  out.assign(std::size_t(size), 0);
  const auto* in = static_cast<const std::uint8_t*>(InBuf);
  if (std::size_t(InSize) < ZlibHeadSize || !ZlibHeadIsSound(in)) throw EDecompressionError("error");
  z_stream s = NewZlibStream();
  s.next_in = const_cast<Bytef*>(in + ZlibHeadSize);
  s.avail_in = uInt(std::size_t(InSize) - ZlibHeadSize);
  // A bare stream with the largest window: it reads any window the head gives.
  if (inflateInit2(&s, -MAX_WBITS) < 0) throw EDecompressionError("error");
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  for (;;) {
    int rc = inflate(&s, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    bool outputFull = s.avail_out == 0;
    // A stream cut short stalls with output room left: no amount of growing helps.
    if ((rc < 0 && rc != Z_BUF_ERROR) || rc == Z_NEED_DICT || !outputFull || std::int64_t(s.total_out) > cap ||
        std::int64_t(out.size()) >= cap + 1) {
      inflateEnd(&s);
      throw EDecompressionError("error");
    }
    std::int64_t grown = std::min(std::int64_t(out.size()) + step, cap + 1);
    out.resize(std::size_t(grown), 0);
    s.next_out = out.data() + s.total_out;
    s.avail_out = uInt(out.size() - s.total_out);
  }
  std::int64_t total = std::int64_t(s.total_out);
  const std::uint8_t* tail = s.next_in;
  const std::size_t left = s.avail_in;
  inflateEnd(&s);
  if (total > cap) throw EDecompressionError("error");
  // The sum of the data ends the stream, high byte first.
  if (left < ZlibTailSize) throw EDecompressionError("error");
  if (dbcommon::LoadBE(tail) != dbcommon::Adler32(1, out.data(), std::size_t(total)))
    throw EDecompressionError("error");
  out.resize(std::size_t(total));
  OutBuf = std::move(out);
  OutSize = std::int32_t(total);
}

bool aaCompressBuffer(const void* InBuf, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf, std::int32_t& OutSize,
                      TCompressionLevel Level) {
  OutSize = 0;
  if (!InBuf) throw Exception("aaCompressBuffer - inBuf = nil");
  if (Level == clDefault || Level == clMax) {
    try {
      if (PpmCompressRecords(static_cast<const std::uint8_t*>(InBuf), InSize, OutBuf, OutSize,
                             Level == clDefault ? PpmLevelDefault : PpmLevelMax))
        return true;
    } catch (...) {
      // Reported by result, as the callers expect: their own error names the level and sizes.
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
    // Reported by result, as the callers expect: their own error names the level and sizes.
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
      ok = PpmDecompressRecords(static_cast<const std::uint8_t*>(InBuf), InSize, OutBuf, OutSize, cap);
    } catch (...) {
      // Damaged stored bytes are a false result here; the caller raises the table's own error.
    }
    if (!ok) {
      OutSize = 0;
      OutBuf.clear();
    }
    return ok;
  }
  try {
    // A fresh result holds no more room than it needs.
    OutBuf = std::vector<std::uint8_t>();
    ZlibDecompressBuffer(InBuf, InSize, OutSize, OutSize, OutBuf, MaxOutSize);
    OutBuf.shrink_to_fit();
  } catch (...) {
    // Damaged stored bytes are a false result here; the caller raises the table's own error.
    OutSize = 0;
    OutBuf.clear();
    return false;
  }
  return OutSize >= 1;
}

// ---------------------------------------------------------------------------------
// Deflate of fixed-size records

namespace {

// A code of deflate's fixed tables (RFC 1951, 3.2.6) with any extra bits after it, in
// the order they are sent: the first bit lowest.
struct TFixedCode {
  std::uint32_t Bits = 0;
  std::uint8_t Length = 0;
};

constexpr std::uint32_t Reversed(std::uint32_t V, int N) {
  std::uint32_t r = 0;
  for (int i = 0; i < N; ++i, V >>= 1) r = (r << 1) | (V & 1);
  return r;
}

// Huffman codes go out highest bit first, hence reversed.
constexpr TFixedCode FixedLiteralCode(int Symbol) {
  if (Symbol < 144) return {Reversed(std::uint32_t(0x30 + Symbol), 8), 8};
  if (Symbol < 256) return {Reversed(std::uint32_t(0x190 + Symbol - 144), 9), 9};
  if (Symbol < 280) return {Reversed(std::uint32_t(Symbol - 256), 7), 7};
  return {Reversed(std::uint32_t(0xC0 + Symbol - 280), 8), 8};
}

constexpr int LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int DistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                  33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr int MinMatch = 4;  // deflate allows 3; four bytes are checked in one compare
constexpr int MaxMatch = 258;
constexpr int MaxDistance = 32768;

constexpr auto LiteralCodes = [] {
  std::array<TFixedCode, 257> t{};
  for (int s = 0; s <= 256; ++s) t[std::size_t(s)] = FixedLiteralCode(s);  // 256 ends the block
  return t;
}();

// A match length's symbol and extra bits, one code.
constexpr auto LengthCodes = [] {
  std::array<TFixedCode, MaxMatch + 1> t{};
  for (int length = 3; length <= MaxMatch; ++length) {
    int i = 28;
    while (LengthBase[i] > length) --i;
    const TFixedCode c = FixedLiteralCode(257 + i);
    t[std::size_t(length)] = {c.Bits | (std::uint32_t(length - LengthBase[i]) << c.Length),
                              std::uint8_t(c.Length + LengthExtra[i])};
  }
  return t;
}();

TFixedCode DistanceCode(int Distance) {
  int i = 29;
  while (DistanceBase[i] > Distance) --i;
  return {Reversed(std::uint32_t(i), 5) | (std::uint32_t(Distance - DistanceBase[i]) << 5),
          std::uint8_t(5 + DistanceExtra[i])};
}

// Bits gathered 32 at a time into a chunk that goes to the output when full: the output
// keeps its memory from call to call and is never sized for the worst case.
class TBitSink {
public:
  explicit TBitSink(std::vector<std::uint8_t>& Out) : Out_(Out) {}

  void Put(TFixedCode Code) {
    Acc_ |= std::uint64_t(Code.Bits) << Count_;
    Count_ += Code.Length;
    if (Count_ < 32) return;
    for (int k = 0; k < 4; ++k) Chunk_[Fill_++] = std::uint8_t(Acc_ >> (8 * k));
    Acc_ >>= 32;
    Count_ -= 32;
    if (Fill_ > sizeof Chunk_ - 4) Drain();
  }

  // The last bits, padded to a whole byte.
  void Finish() {
    for (; Count_ > 0; Count_ -= 8, Acc_ >>= 8) Chunk_[Fill_++] = std::uint8_t(Acc_);
    Count_ = 0;
    Drain();
  }

private:
  void Drain() {
    if (std::int64_t(Out_.size() + Fill_ + ZlibTailSize) > MaxBlock) {
      Out_.clear();
      throw ECompressionError("error");
    }
    Out_.insert(Out_.end(), Chunk_, Chunk_ + Fill_);
    Fill_ = 0;
  }

  std::vector<std::uint8_t>& Out_;
  std::uint8_t Chunk_[16384];
  std::size_t Fill_ = 0;
  std::uint64_t Acc_ = 0;
  int Count_ = 0;
};

std::size_t MatchLength(const std::uint8_t* A, const std::uint8_t* B, std::size_t Most) {
  std::size_t k = 0;
  for (; k + 8 <= Most; k += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, A + k, 8);
    std::memcpy(&y, B + k, 8);
    if (x != y) return k + std::size_t(std::countr_zero(x ^ y) >> 3);
  }
  while (k < Most && A[k] == B[k]) ++k;
  return k;
}

}  // namespace

void ZlibCompressRecords(const void* InBuf, std::int32_t InSize, std::initializer_list<std::int32_t> Distances,
                         std::vector<std::uint8_t>& OutBuf, std::int32_t& OutSize) {
  OutBuf.clear();
  OutSize = 0;
  if (InSize < 0 || (!InBuf && InSize > 0)) throw ECompressionError("error");
  const auto* in = static_cast<const std::uint8_t*>(InBuf);
  const std::size_t n = std::size_t(InSize);
  struct TCandidate {
    std::size_t Distance;
    TFixedCode Code;
  };
  std::vector<TCandidate> candidates;
  for (std::int32_t d : Distances)
    if (d >= 1 && d <= MaxDistance) candidates.push_back({std::size_t(d), DistanceCode(d)});

  OutBuf.resize(ZlibHeadSize);
  PutZlibHead(OutBuf.data(), 1);
  TBitSink sink(OutBuf);
  sink.Put({0b011, 3});  // the last block, fixed codes
  std::size_t i = 0;
  while (i < n) {
    std::size_t best = 0;
    const TCandidate* chosen = nullptr;
    if (i + MinMatch <= n) {
      std::uint32_t here;
      std::memcpy(&here, in + i, 4);
      const std::size_t most = std::min<std::size_t>(MaxMatch, n - i);
      for (const TCandidate& c : candidates) {
        if (c.Distance > i) continue;
        std::uint32_t there;
        std::memcpy(&there, in + i - c.Distance, 4);
        if (there != here) continue;
        const std::size_t length = MatchLength(in + i, in + i - c.Distance, most);
        if (length > best) {
          best = length;
          chosen = &c;
          if (length == most) break;
        }
      }
    }
    if (chosen) {
      sink.Put(LengthCodes[best]);
      sink.Put(chosen->Code);
      i += best;
    } else {
      sink.Put(LiteralCodes[in[i]]);
      ++i;
    }
  }
  sink.Put(LiteralCodes[256]);
  sink.Finish();
  const std::size_t body = OutBuf.size();
  OutBuf.resize(body + ZlibTailSize);
  dbcommon::StoreBE(OutBuf.data() + body, dbcommon::Adler32(1, in, n));
  OutSize = std::int32_t(OutBuf.size());
}
