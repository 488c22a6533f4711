// Block-cached reads of a file opened for reading.
#include "platform/core/FileBlocks.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Files.h"

namespace core {

namespace {
// Blocks kept at once: the head and the tail of a file and two more.
constexpr std::size_t kMaxBlocks = 4;
}  // namespace

std::shared_ptr<FileBlocks> FileBlocks::Open(const std::string& name, DWORD share, std::size_t blockSize) {
  FileInfo info;
  HANDLE h = OpenFileForReading(name, share, &info);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<FileBlocks>(
      new FileBlocks(h, static_cast<std::int64_t>(info.size), blockSize, {info.device, info.inode}));
}

FileBlocks::FileBlocks(HANDLE handle, std::int64_t size, std::size_t blockSize,
                       std::pair<std::uint64_t, std::uint64_t> identity)
    : handle_(handle), size_(size), identity_(identity), blockSize_(kDefaultBlockSize) {
  SetBlockSize(blockSize);
}

void FileBlocks::SetBlockSize(std::size_t blockSize) {
  if (blockSize == kWholeSmallFile)
    blockSize = size_ <= kWholeFileCap ? static_cast<std::size_t>(std::max<std::int64_t>(size_, 1)) : kLargeBlockSize;
  blockSize_ = blockSize;
}

FileBlocks::~FileBlocks() { CloseHandle(handle_); }

const FileBlocks::Block* FileBlocks::BlockAt(std::int64_t offset) {
  for (Block& b : blocks_) {
    if (offset >= b.Start && offset < b.Start + static_cast<std::int64_t>(b.Bytes.size())) {
      b.LastUse = ++uses_;
      return &b;
    }
  }
  if (offset < 0 || offset >= size_) return nullptr;
  // A block near the end ends at the end of the file, so that the trailing tags and the
  // data before them come in one read.
  const std::int64_t length = std::min<std::int64_t>(static_cast<std::int64_t>(blockSize_), size_);
  const std::int64_t start = std::min(offset, size_ - length);
  Block* slot;
  if (blocks_.size() < kMaxBlocks) {
    slot = &blocks_.emplace_back();
  } else {
    slot = &*std::min_element(blocks_.begin(), blocks_.end(),
                              [](const Block& a, const Block& b) { return a.LastUse < b.LastUse; });
  }
  slot->Start = start;
  slot->Bytes.resize(static_cast<std::size_t>(length));
  DWORD got = 0;
  if (!ReadFileAt(handle_, start, slot->Bytes.data(), static_cast<DWORD>(length), &got)) got = 0;
  slot->Bytes.resize(got);
  slot->LastUse = ++uses_;
  if (offset >= start + static_cast<std::int64_t>(got)) {
    // The file shrank or failed to read: nothing is kept of it.
    slot->Bytes.clear();
    slot->Bytes.shrink_to_fit();
    return nullptr;
  }
  return slot;
}

std::size_t FileBlocks::Read(std::int64_t offset, void* buffer, std::size_t count) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count && offset >= 0 && offset < size_) {
    const std::size_t left = count - done;
    const Block* block = nullptr;
    for (const Block& b : blocks_)
      if (offset >= b.Start && offset < b.Start + static_cast<std::int64_t>(b.Bytes.size())) block = &b;
    if (!block && left >= blockSize_) {
      // A long read goes straight to the caller's buffer.
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(left), size_ - offset));
      std::size_t got = 0;
      while (got < want) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(want - got, 1u << 30));
        DWORD n = 0;
        if (!ReadFileAt(handle_, offset + static_cast<std::int64_t>(got), out + done + got, chunk, &n) || n == 0) break;
        got += n;
      }
      return done + got;
    }
    if (!block) block = BlockAt(offset);
    if (!block) break;
    const std::size_t at = static_cast<std::size_t>(offset - block->Start);
    const std::size_t n = std::min(left, block->Bytes.size() - at);
    std::memcpy(out + done, block->Bytes.data() + at, n);
    done += n;
    offset += static_cast<std::int64_t>(n);
  }
  return done;
}

}  // namespace core
