// Copies of a few bytes (a field's text, a piece of a packed record), and clears of a
// few: a call of memcpy or memset costs more than such a copy, and a record has several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dbcommon {

// Count bytes, From and To apart. Two copies of a fixed size that overlap where Count
// lies between two sizes.
inline void CopyFew(std::uint8_t* To, const std::uint8_t* From, std::size_t Count) {
  if (Count > 16) {
    std::memcpy(To, From, Count);
  } else if (Count >= 8) {
    std::memcpy(To, From, 8);
    std::memcpy(To + Count - 8, From + Count - 8, 8);
  } else if (Count >= 4) {
    std::memcpy(To, From, 4);
    std::memcpy(To + Count - 4, From + Count - 4, 4);
  } else if (Count > 0) {
    To[0] = From[0];
    To[Count / 2] = From[Count / 2];
    To[Count - 1] = From[Count - 1];
  }
}

// Count zero bytes at To, as CopyFew copies.
inline void ZeroFew(std::uint8_t* To, std::size_t Count) {
  static constexpr std::uint8_t Zeros[16] = {};
  if (Count > 16) std::memset(To, 0, Count);
  else CopyFew(To, Zeros, Count);
}

}  // namespace dbcommon
