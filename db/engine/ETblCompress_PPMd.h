// The PPM coder under BLOB compression levels 2 and 3: one chunk of input coded as
// an info word followed by the bytes of a carry-less range coder driven by an
// order-N context model (variant G: information inheritance, binary contexts,
// secondary escape estimation). Each chunk is an independent stream.
// All state lives in a TPpmWorkspace owned by the caller, so calls on different
// workspaces never disturb each other; one workspace serves one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Bits 0-3 order - 1, bits 4-11 memory in MiB - 1, bits 12-31 the variant letter
// minus 'A' (6 for G).
constexpr std::uint32_t PpmVariantG = 6;
constexpr std::uint32_t PpmInfoWord(std::uint32_t Order, std::uint32_t MemoryMiB) {
  return ((Order - 1) & 0xF) | (((MemoryMiB - 1) & 0xFF) << 4) | (PpmVariantG << 12);
}
constexpr std::uint32_t PpmMaxOrder = 16;

// The model and chunk size of a compression level.
struct TPpmLevelParams {
  std::uint32_t Order, MemoryMiB, ChunkSize;
};
constexpr TPpmLevelParams PpmLevelDefault{5, 20, 819200};  // level 2
constexpr TPpmLevelParams PpmLevelMax{16, 50, 1638400};  // level 3
constexpr std::uint32_t PpmMaxMemoryMiB = 256;

namespace ppmd_coder {
class TPpmModel;
}

// The per-call state of the coder: the model memory (one block, taken once and reused
// by every chunk of the call, never cleared in full) and the model's tables.
class TPpmWorkspace {
public:
  TPpmWorkspace();
  ~TPpmWorkspace();
  TPpmWorkspace(const TPpmWorkspace&) = delete;
  TPpmWorkspace& operator=(const TPpmWorkspace&) = delete;

  // Makes sure the block holds at least MemoryMiB MiB (1..256). False when that memory
  // cannot be taken; a block already held stays.
  bool TakeMemory(std::uint32_t MemoryMiB);

  // How often the model was rebuilt because its memory ran out in the middle of a
  // chunk, over the life of this workspace.
  std::uint32_t Restarts() const;
  // How often a block was taken for the model memory.
  std::uint32_t MemoryTakes() const;

private:
  friend class ppmd_coder::TPpmModel;
  friend std::uint32_t PpmCompressChunk(const std::uint8_t*, std::uint32_t, std::vector<std::uint8_t>&, std::uint32_t,
                                        std::uint32_t, TPpmWorkspace&);
  friend bool PpmDecompressChunk(const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t&,
                                 TPpmWorkspace&);
  // Returns the block's pages to the system.
  struct TBlockRelease {
    std::size_t Bytes;
    void operator()(std::uint8_t* Block) const;
  };
  std::unique_ptr<std::uint8_t, TBlockRelease> Block;
  std::size_t BlockBytes = 0;
  std::unique_ptr<ppmd_coder::TPpmModel> Model;
  std::uint32_t RestartCount = 0;
  std::uint32_t TakeCount = 0;
};

// Appends one coded chunk to Output: the info word for Order (1..16) and MemoryMiB
// (1..256), then the coder's bytes for the Count input bytes and the end-of-data event.
// Output grows as needed, so data that expands is stored too. Returns the number of
// bytes appended (at least 8), or 0 when the arguments are out of range or the model
// memory cannot be taken (Output is then unchanged).
std::uint32_t PpmCompressChunk(const std::uint8_t* Input, std::uint32_t Count, std::vector<std::uint8_t>& Output,
                               std::uint32_t MemoryMiB, std::uint32_t Order, TPpmWorkspace& Workspace);

// Decodes one coded chunk of Count bytes (info word first) into Output, which has room
// for Capacity bytes; Written gets the number of bytes decoded. A chunk that names
// another variant, is too short for an info word or whose model memory cannot be taken
// decodes to nothing (true, Written 0). False when the chunk would decode past Capacity
// or its coder bytes are not a valid stream. Reads never leave the Count bytes (reads past
// them give all ones) and the work is bounded by Count and Capacity.
bool PpmDecompressChunk(const std::uint8_t* Input, std::uint32_t Count, std::uint8_t* Output, std::uint32_t Capacity,
                        std::uint32_t& Written, TPpmWorkspace& Workspace);

// Levels 2 and 3 of a whole buffer: one record per chunk of Level.ChunkSize input bytes,
// each a 32-bit little-endian length L and the L bytes of the coded chunk. The output
// grows as needed, so data that expands is stored as well. False for an empty input or
// when the model memory cannot be taken; OutBuf and OutSize are then untouched.
bool PpmCompressRecords(const std::uint8_t* In, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                        std::int32_t& OutSize, const TPpmLevelParams& Level);

// Decodes such records into at most Cap bytes; each record names its own model. The model
// memory is taken once per call, the largest any record names, and never cleared in full,
// so the work is bounded by InSize and Cap. False when a record runs past the input, the
// output would pass Cap, a chunk is not a valid stream, or nothing at all was decoded; on
// true OutBuf holds the OutSize bytes decoded.
bool PpmDecompressRecords(const std::uint8_t* In, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                          std::int32_t& OutSize, std::int32_t Cap);
