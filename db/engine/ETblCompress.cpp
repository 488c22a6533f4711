#include "db/engine/ETblCompress.h"

#include "db/common/Adler32.h"
#include "db/common/ByteOrder.h"
#include "db/engine/ETblCompress_PPMd.h"
#include "platform/core/ScopeGuard.h"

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

// Blocks from the caller's workspace while it has room, zero-filled as the heap's are.
voidpf WorkspaceAlloc(voidpf Opaque, uInt Items, uInt Size) {
  auto* w = static_cast<TCompressWorkspace*>(Opaque);
  const std::size_t bytes = std::size_t(Items) * std::size_t(Size);
  const std::size_t room = (bytes + 15) & ~std::size_t(15);
  if (w->Data && room <= w->Size - std::min(w->Used, w->Size)) {
    std::uint8_t* block = w->Data + w->Used;
    w->Used += room;
    std::memset(block, 0, bytes);
    return block;
  }
  return std::calloc(Items, Size);
}

void WorkspaceFree(voidpf Opaque, voidpf Block) {
  auto* w = static_cast<TCompressWorkspace*>(Opaque);
  const auto* b = static_cast<const std::uint8_t*>(Block);
  if (w->Data && b >= w->Data && b < w->Data + w->Size) return;
  std::free(Block);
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
                        std::int32_t& OutSize, int ZLevel, TCompressWorkspace* Workspace) {
  OutBuf.clear();
  OutSize = 0;
  if (InSize < 0 || (!InBuf && InSize > 0)) throw ECompressionError("error");
  if (RoundDown256(std::int64_t(InSize) + InSize / 10 + 12 + 255) > MaxBlock) throw ECompressionError("error");
  z_stream s = NewZlibStream();
  if (Workspace) {
    Workspace->Used = 0;
    s.zalloc = WorkspaceAlloc;
    s.zfree = WorkspaceFree;
    s.opaque = Workspace;
  }
  if (deflateInit2(&s, ZLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) < 0) throw ECompressionError("error");
  const auto end = core::OnScopeExit([&] { deflateEnd(&s); });
  const auto fail = [&] {
    OutBuf.clear();
    throw ECompressionError("error");
  };
  s.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  s.avail_in = uInt(InSize);
  // The stream goes to OutBuf a chunk at a time, into the memory OutBuf already holds: a
  // buffer for the worst case taken at every call cost a page fault per 4 KiB written
  // (a large table's BLOB index is compressed at every flush).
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
                      TCompressionLevel Level, TCompressWorkspace* Workspace) {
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
    ZlibCompressBuffer(InBuf, InSize, OutBuf, OutSize, 1, Workspace);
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
