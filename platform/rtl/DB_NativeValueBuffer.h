// The native image of one field value while it is set or read (internal to the data
// access units).
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace dbnative {

// A field value's native image, zero-filled: on the stack up to a size most fields fit,
// on the heap above it. A program sets or reads a field of every column of every row,
// and a heap block each time costs as much as the copy itself.
class TNativeValueBuffer {
public:
  explicit TNativeValueBuffer(std::size_t Size) {
    if (Size > sizeof(Small)) {
      Large.assign(Size, 0);
      At = Large.data();
    } else {
      // In blocks of a size known here (a few vector stores each): a size known only at
      // run time makes a string instruction whose start costs more than the bytes.
      for (std::size_t at = 0; at < Size; at += ZeroBlock) std::memset(Small + at, 0, ZeroBlock);
      At = Small;
    }
  }
  TNativeValueBuffer(const TNativeValueBuffer&) = delete;
  TNativeValueBuffer& operator=(const TNativeValueBuffer&) = delete;
  char* data() { return At; }

private:
  static constexpr std::size_t ZeroBlock = 32;
  alignas(32) char Small[9 * ZeroBlock];
  std::vector<char> Large;
  char* At;
};

}  // namespace dbnative
