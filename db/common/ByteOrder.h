// Values in byte buffers. Little-endian 32-bit words: the on-disk and in-cipher order
// of the database's binary structures, whatever the machine's own order; big-endian
// ones where a foreign format says so (the checksum that ends a zlib stream). Load: a value
// of a record image, which keeps no alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace dbcommon {

inline std::uint32_t LoadLE(const std::uint8_t* P) {
  return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 | std::uint32_t(P[3]) << 24;
}

inline void StoreLE(std::uint8_t* P, std::uint32_t V) {
  P[0] = std::uint8_t(V);
  P[1] = std::uint8_t(V >> 8);
  P[2] = std::uint8_t(V >> 16);
  P[3] = std::uint8_t(V >> 24);
}

inline std::uint32_t LoadBE(const std::uint8_t* P) {
  return std::uint32_t(P[0]) << 24 | std::uint32_t(P[1]) << 16 | std::uint32_t(P[2]) << 8 | std::uint32_t(P[3]);
}

inline void StoreBE(std::uint8_t* P, std::uint32_t V) {
  P[0] = std::uint8_t(V >> 24);
  P[1] = std::uint8_t(V >> 16);
  P[2] = std::uint8_t(V >> 8);
  P[3] = std::uint8_t(V);
}

template <class T>
T Load(const std::uint8_t* P) {
  T v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

}  // namespace dbcommon
