// BLOB compression levels 2 and 3: the chunked PPM coder, its framing and its failures.
// No other coder's output is compared: round trips, the record framing and the info
// words are what is checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/engine/ETblCompress.h"
#include "db/engine/ETblCompress_PPMd.h"
#include "tests/db/engine/PpmSamples.h"

using ppmsamples::Bytes;

namespace {

Bytes Compress(const Bytes& In, TCompressionLevel Level) {
  Bytes out;
  std::int32_t n = -1;
  EXPECT_TRUE(aaCompressBuffer(In.data(), std::int32_t(In.size()), out, n, Level));
  EXPECT_EQ(std::size_t(n), out.size());
  return out;
}

// Decodes with the expected size; false on failure.
bool Decompress(const Bytes& Z, std::size_t Expected, TCompressionLevel Level, Bytes& Out) {
  std::int32_t n = std::int32_t(Expected);
  bool ok = aaDecompressBuffer(Z.data(), std::int32_t(Z.size()), Out, n, Level);
  if (ok) EXPECT_EQ(std::size_t(n), Out.size());
  return ok;
}

struct Record {
  std::uint32_t Length;
  std::uint32_t Info;
  std::size_t Offset;  // of the coded chunk
};

std::vector<Record> Records(const Bytes& Z) {
  std::vector<Record> out;
  for (std::size_t pos = 0; pos + 8 <= Z.size();) {
    Record r{};
    std::memcpy(&r.Length, &Z[pos], 4);
    std::memcpy(&r.Info, &Z[pos + 4], 4);
    r.Offset = pos + 4;
    out.push_back(r);
    pos += 4 + r.Length;
  }
  return out;
}

void PutRecord(Bytes& Z, const Bytes& Chunk) {
  std::uint32_t l = std::uint32_t(Chunk.size());
  Z.insert(Z.end(), reinterpret_cast<const std::uint8_t*>(&l), reinterpret_cast<const std::uint8_t*>(&l) + 4);
  Z.insert(Z.end(), Chunk.begin(), Chunk.end());
}

struct Sample {
  std::string Name;
  Bytes Data;
};

std::vector<Sample> RoundTripSamples() {
  std::vector<Sample> out;
  out.push_back({"prose", ppmsamples::Prose(300000)});
  out.push_back({"lyrics", ppmsamples::Lyrics(200000)});
  Bytes unicode = ppmsamples::UnicodeDataFile("UnicodeData.txt");
  Bytes blocks = ppmsamples::UnicodeDataFile("Blocks.txt");
  unicode.insert(unicode.end(), blocks.begin(), blocks.end());
  out.push_back({"unicode-data", unicode});
  out.push_back({"random", ppmsamples::Random(200000)});
  out.push_back({"jpeg", ppmsamples::Jpeg()});
  out.push_back({"one byte", Bytes{0x5A}});
  out.push_back({"1 MB of one value", Bytes(1000000, 0xC3)});
  return out;
}

}  // namespace

TEST(PpmCompress, RoundTripsAtBothLevelsDecodedWithEitherLevel) {
  for (const auto& s : RoundTripSamples()) {
    SCOPED_TRACE(s.Name);
    ASSERT_FALSE(s.Data.empty()) << "unicode-data missing";
    for (TCompressionLevel level : {clDefault, clMax}) {
      Bytes z = Compress(s.Data, level);
      for (TCompressionLevel with : {clDefault, clMax}) {
        Bytes back;
        ASSERT_TRUE(Decompress(z, s.Data.size(), with, back)) << int(level) << " with " << int(with);
        EXPECT_TRUE(back == s.Data) << int(level) << " with " << int(with);
      }
      std::printf("%-18s level %d: %zu -> %zu\n", s.Name.c_str(), int(level), s.Data.size(), z.size());
    }
  }
}
