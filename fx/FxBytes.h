// Little-endian integers in byte vectors, as the .bmp and .gif formats store them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fxbytes {

// Appends the low Bytes bytes of V, least significant first.
inline void PutLE(std::vector<std::uint8_t>& B, std::uint32_t V, int Bytes) {
  for (int i = 0; i < Bytes; ++i) B.push_back(static_cast<std::uint8_t>(V >> (8 * i)));
}

// The Bytes bytes at At (the caller has checked they are there), least significant first.
inline std::uint32_t GetLE(const std::vector<std::uint8_t>& B, std::size_t At, int Bytes) {
  std::uint32_t v = 0;
  for (int i = Bytes - 1; i >= 0; --i) v = v << 8 | B[At + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace fxbytes
