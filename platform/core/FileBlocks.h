// Read-only access to a file's bytes through a few blocks kept in memory, so that the
// many small reads of a format parser cost one system call per block rather than one
// or two per read. The file is opened once (OpenFileForReading) and stays open for the
// object's life.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/WinTypes.h"

namespace core {

// One user at a time: the blocks are not guarded against other threads.
class FileBlocks {
public:
  // Blocks are at least this long, unless the file is shorter.
  static constexpr std::size_t kDefaultBlockSize = 16 * 1024;
  // As a block size: the whole file in one read when it is at most kWholeFileCap
  // bytes, else blocks of kLargeBlockSize.
  static constexpr std::size_t kWholeSmallFile = 0;
  static constexpr std::int64_t kWholeFileCap = 512 * 1024;
  static constexpr std::size_t kLargeBlockSize = 64 * 1024;

  // Opens an existing regular file for reading with the given sharing; null (and the
  // reason in GetLastError) when it cannot be opened.
  static std::shared_ptr<FileBlocks> Open(const std::string& name, DWORD share,
                                          std::size_t blockSize = kDefaultBlockSize);
  ~FileBlocks();
  FileBlocks(const FileBlocks&) = delete;
  FileBlocks& operator=(const FileBlocks&) = delete;

  // The size the file had when it was opened.
  std::int64_t Size() const { return size_; }
  // The device and inode of the file opened (links followed), whatever its name is now.
  std::pair<std::uint64_t, std::uint64_t> Identity() const { return identity_; }

  // Copies up to `count` bytes at `offset` into `buffer`: fewer only past the end of
  // the file or when the file cannot be read.
  std::size_t Read(std::int64_t offset, void* buffer, std::size_t count);
  // True when all `count` bytes were read.
  bool ReadExactly(std::int64_t offset, void* buffer, std::size_t count) {
    return Read(offset, buffer, count) == count;
  }

  // The block size of later reads (kWholeSmallFile allowed).
  void SetBlockSize(std::size_t blockSize);

private:
  FileBlocks(HANDLE handle, std::int64_t size, std::size_t blockSize, std::pair<std::uint64_t, std::uint64_t> identity);
  struct Block {
    std::int64_t Start = 0;
    std::vector<char> Bytes;
    std::uint64_t LastUse = 0;
  };
  // The block holding `offset`, read now when no block holds it; null on failure.
  const Block* BlockAt(std::int64_t offset);

  HANDLE handle_;
  std::int64_t size_;
  std::pair<std::uint64_t, std::uint64_t> identity_;
  std::size_t blockSize_;
  std::vector<Block> blocks_;
  std::uint64_t uses_ = 0;
};

}  // namespace core
