// The stream checksum against zlib's own, over lengths around the sums' reduction points
// and the 32-byte steps, from any starting sum and alignment, and on bytes of 0xFF,
// whose sums grow fastest.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "db/common/Adler32.h"

TEST(Adler32, MatchesZlib) {
  std::mt19937 rng(32);
  std::vector<std::uint8_t> noise(70000), high(70000, 0xFF);
  for (auto& b : noise) b = std::uint8_t(rng());
  const std::size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 5551, 5552, 5553, 5568, 11104, 11105, 65536, 69990};
  for (const auto* data : {&noise, &high}) {
    for (const std::size_t n : lengths) {
      for (const std::size_t at : {std::size_t(0), std::size_t(3)}) {
        for (const std::uint32_t start : {1u, 0xFFF0FFF0u, std::uint32_t(rng()) % 65521 << 16 | 7}) {
          SCOPED_TRACE(testing::Message() << n << " at " << at << " from " << start);
          const std::uint32_t want = std::uint32_t(adler32(start, data->data() + at, uInt(n)));
          EXPECT_EQ(dbcommon::Adler32Plain(start, data->data() + at, n), want);
          EXPECT_EQ(dbcommon::Adler32(start, data->data() + at, n), want);
          if (dbcommon::CanAdler32Wide()) {
            EXPECT_EQ(dbcommon::Adler32Wide(start, data->data() + at, n), want);
          }
        }
      }
    }
  }
}
