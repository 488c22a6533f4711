// BLOB compression levels 2 and 3: the chunked PPM coder, its framing and its failures.
// No other coder's output is compared: round trips, the record framing and the info
// words are what is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/engine/ETblCompress.h"
#include "db/engine/ETblCompress_PPMd.h"
#include "tests/db/engine/PpmSamples.h"

// Named, not anonymous: the suite may be built as one unit with the level 1 tests.
namespace ppm_test {

using ppmsamples::Bytes;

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
  if (ok) {
    EXPECT_EQ(std::size_t(n), Out.size());
  } else {
    EXPECT_EQ(n, 0);
  }
  return ok;
}

struct Record {
  std::uint32_t Length;
  std::size_t Offset;  // of the coded chunk, info word first
};

std::vector<Record> Records(const Bytes& Z) {
  std::vector<Record> out;
  for (std::size_t pos = 0; pos + 4 <= Z.size();) {
    Record r{};
    std::memcpy(&r.Length, &Z[pos], 4);
    r.Offset = pos + 4;
    out.push_back(r);
    pos += 4 + r.Length;
  }
  return out;
}

void PutRecord(Bytes& Z, const std::uint8_t* Chunk, std::uint32_t Length) {
  Z.insert(Z.end(), reinterpret_cast<const std::uint8_t*>(&Length), reinterpret_cast<const std::uint8_t*>(&Length) + 4);
  Z.insert(Z.end(), Chunk, Chunk + Length);
}

// Runs of all 256 byte values, each run in an order that avoids byte pairs seen before:
// nearly every guess of the model fails, so the coded form is larger than the input.
Bytes Unpredictable(std::size_t Size) {
  std::mt19937 rng(1);
  std::vector<std::vector<bool>> seen(256, std::vector<bool>(256));
  Bytes out;
  int prev = -1;
  while (out.size() < Size) {
    std::vector<int> left(256);
    for (int i = 0; i < 256; ++i) left[std::size_t(i)] = i;
    while (!left.empty() && out.size() < Size) {
      std::vector<int> fresh;
      for (int x : left)
        if (prev < 0 || !seen[std::size_t(prev)][std::size_t(x)]) fresh.push_back(x);
      const auto& pool = fresh.empty() ? left : fresh;
      int x = pool[rng() % pool.size()];
      left.erase(std::find(left.begin(), left.end(), x));
      if (prev >= 0) seen[std::size_t(prev)][std::size_t(x)] = true;
      out.push_back(std::uint8_t(x));
      prev = x;
    }
  }
  return out;
}

struct Sample {
  std::string Name;
  Bytes Data;
};

std::vector<Sample> RoundTripSamples() {
  std::vector<Sample> out;
  out.push_back({"prose", ppmsamples::Prose(300000)});
  out.push_back({"lyrics", ppmsamples::Lyrics(200000)});
  // Larger than a level 2 chunk: three records.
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

struct LevelParams {
  TCompressionLevel Level;
  std::uint32_t Order, MemoryMiB, ChunkSize, InfoWord;
};
constexpr LevelParams Levels[] = {{clDefault, 5, 20, 819200, 0x6134}, {clMax, 16, 50, 1638400, 0x631F}};

}  // namespace ppm_test

TEST(PpmCompress, RoundTripsAtBothLevelsDecodedWithEitherLevel) {
  using namespace ppm_test;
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
    }
  }
}

TEST(PpmCompress, DataThatExpandsIsStoredAndReadBack) {
  using namespace ppm_test;
  // A fixed output block of InSize div 20 + InSize + 50 bytes could not hold it.
  Bytes data = Unpredictable(768);
  for (TCompressionLevel level : {clDefault, clMax}) {
    Bytes z = Compress(data, level);
    EXPECT_GT(z.size(), data.size() / 20 + data.size() + 50) << int(level);
    Bytes back;
    ASSERT_TRUE(Decompress(z, data.size(), level, back)) << int(level);
    EXPECT_TRUE(back == data) << int(level);
  }
}

TEST(PpmCompress, ModelRestartsWhenItsMemoryRunsOutMidChunk) {
  using namespace ppm_test;
  // A whole chunk of random bytes at each level's order; in 1 MiB the model fills up
  // many times, and the decoder must restart at the same points.
  for (const auto& l : Levels) {
    SCOPED_TRACE(int(l.Level));
    Bytes data = ppmsamples::Random(l.ChunkSize, l.Order);
    TPpmWorkspace enc;
    Bytes z;
    std::uint32_t coded = PpmCompressChunk(data.data(), std::uint32_t(data.size()), z, 1, l.Order, enc);
    ASSERT_EQ(coded, z.size());
    EXPECT_GT(enc.Restarts(), 0u);
    TPpmWorkspace dec;
    Bytes back(data.size());
    std::uint32_t written = 0;
    ASSERT_TRUE(PpmDecompressChunk(z.data(), coded, back.data(), std::uint32_t(back.size()), written, dec));
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(back == data);
    EXPECT_EQ(dec.Restarts(), enc.Restarts());
  }
}

TEST(PpmFraming, ChunkRecordsCarryTheLevelsInfoWord) {
  using namespace ppm_test;
  Bytes data = ppmsamples::TagText(2000000);
  struct Case {
    LevelParams L;
    std::vector<std::uint32_t> ChunkInputs;
    std::uint8_t Info[4];
  } cases[] = {{Levels[0], {819200, 819200, 361600}, {0x34, 0x61, 0x00, 0x00}},
               {Levels[1], {1638400, 361600}, {0x1F, 0x63, 0x00, 0x00}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.L.Level));
    EXPECT_EQ(PpmInfoWord(c.L.Order, c.L.MemoryMiB), c.L.InfoWord);
    Bytes z = Compress(data, c.L.Level);
    auto records = Records(z);
    ASSERT_EQ(records.size(), c.ChunkInputs.size());
    EXPECT_EQ(records.back().Offset + records.back().Length, z.size());
    std::size_t at = 0;
    TPpmWorkspace ws;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto& r = records[i];
      ASSERT_GE(r.Length, 8u);
      EXPECT_TRUE(std::equal(c.Info, c.Info + 4, z.begin() + std::ptrdiff_t(r.Offset))) << i;
      // Each record is an independent stream of its own slice of the input.
      Bytes part(c.ChunkInputs[i] + 10);
      std::uint32_t written = 0;
      ASSERT_TRUE(PpmDecompressChunk(&z[r.Offset], r.Length, part.data(), std::uint32_t(part.size()), written, ws));
      ASSERT_EQ(written, c.ChunkInputs[i]) << i;
      EXPECT_TRUE(std::equal(part.begin(), part.begin() + written, data.begin() + std::ptrdiff_t(at))) << i;
      at += written;
    }
  }
}

TEST(PpmFraming, BadInputGivesFalse) {
  using namespace ppm_test;
  const Bytes data = ppmsamples::Prose(5000);
  const Bytes z = Compress(data, clDefault);
  ASSERT_EQ(Records(z).size(), 1u);
  Bytes out;
  std::int32_t n = 0;
  const std::uint8_t byte = 1;
  for (TCompressionLevel level : {clDefault, clMax}) {
    EXPECT_FALSE(aaCompressBuffer(&byte, 0, out, n, level)) << "empty input";
    EXPECT_EQ(n, 0);
    n = 0;
    EXPECT_FALSE(aaDecompressBuffer(nullptr, 100, out, n, level)) << "expected size 0, input not read";
  }

  auto variantH = z;
  variantH[4 + 1] = 0x71;  // bits 12-31 = 7
  Bytes overlong = z;
  std::uint32_t l;
  std::memcpy(&l, overlong.data(), 4);
  ++l;
  std::memcpy(overlong.data(), &l, 4);
  struct Case {
    const char* Name;
    Bytes Z;
    std::size_t Expected;
  } cases[] = {
      {"variant H decodes to nothing", variantH, data.size()},
      {"record length past the input", overlong, data.size()},
      {"record cut short", Bytes(z.begin(), z.end() - 1), data.size()},
      {"length field cut short", Bytes(z.begin(), z.begin() + 3), data.size()},
      {"trailing bytes after the last record",
       [&] {
         Bytes t = z;
         t.push_back(0);
         return t;
       }(),
       data.size()},
      {"output past the expected size", z, data.size() - 1},
  };
  for (const auto& c : cases) {
    Bytes back;
    EXPECT_FALSE(Decompress(c.Z, c.Expected, clMax, back)) << c.Name;
  }

  // A foreign chunk among good ones decodes to nothing and the call goes on.
  Bytes mixed = z;
  PutRecord(mixed, variantH.data() + 4, std::uint32_t(variantH.size() - 4));
  PutRecord(mixed, z.data() + 4, std::uint32_t(z.size() - 4));
  Bytes twice = data;
  twice.insert(twice.end(), data.begin(), data.end());
  Bytes back;
  ASSERT_TRUE(Decompress(mixed, twice.size(), clDefault, back));
  EXPECT_TRUE(back == twice);
}

TEST(PpmDecompress, ModelMemoryIsTakenOncePerCall) {
  using namespace ppm_test;
  // Many small records that each name the largest model (256 MiB, order 16): the
  // memory is taken once and never cleared in full, so this stays quick.
  TPpmWorkspace enc;
  Bytes z, expected;
  for (int i = 0; i < 400; ++i) {
    Bytes text = ppmsamples::FromText("record " + std::to_string(i) + " of many; ");
    Bytes chunk;
    std::uint32_t coded = PpmCompressChunk(text.data(), std::uint32_t(text.size()), chunk, 256, 16, enc);
    ASSERT_GT(coded, 4u);
    ASSERT_EQ(chunk[0], 0xFF);
    ASSERT_EQ(chunk[1], 0x6F);
    PutRecord(z, chunk.data(), coded);
    expected.insert(expected.end(), text.begin(), text.end());
  }
  EXPECT_EQ(enc.MemoryTakes(), 1u);
  Bytes back;
  ASSERT_TRUE(Decompress(z, expected.size(), clDefault, back));
  EXPECT_TRUE(back == expected);

  TPpmWorkspace dec;
  std::size_t at = 0;
  Bytes part(expected.size());
  for (const auto& r : Records(z)) {
    std::uint32_t written = 0;
    ASSERT_TRUE(
        PpmDecompressChunk(&z[r.Offset], r.Length, part.data() + at, std::uint32_t(part.size() - at), written, dec));
    at += written;
  }
  EXPECT_EQ(at, expected.size());
  EXPECT_EQ(dec.MemoryTakes(), 1u);
}
