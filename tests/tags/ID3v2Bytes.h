// The numbers of hand-made ID3v2 tags, as the tests that build them byte by byte write them.
#pragma once

#include <cstdint>
#include <string>

#include "tags/QUMA_ID3v2_Internal.h"

namespace id3bytes {

// A tag or 2.4 frame size: four bytes of seven bits.
inline std::string SyncSafe(std::uint32_t n) {
  std::string s;
  tags::id3::PutSyncSafe32(s, n);
  return s;
}
// A 2.3 frame size or a data length: four bytes, high first.
inline std::string BE32(std::uint32_t n) {
  std::string s;
  tags::id3::PutBigEndian32(s, n);
  return s;
}

}  // namespace id3bytes
