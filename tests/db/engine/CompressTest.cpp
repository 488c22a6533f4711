// BLOB compression, level 1, against Python's zlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/engine/ETblCompress.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& S) { return {S.begin(), S.end()}; }

struct Sample {
  std::string Name;
  std::vector<std::uint8_t> Data;
};

std::vector<Sample> Samples() {
  std::mt19937 rng(18);
  std::vector<Sample> out;
  out.push_back({"empty", {}});
  out.push_back({"one", {0x41}});
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "track " + std::to_string(i % 97) + " of the album; ";
  out.push_back({"text", Bytes(text)});
  std::vector<std::uint8_t> noise(300000);
  for (auto& b : noise) b = std::uint8_t(rng());
  out.push_back({"noise", noise});
  // Long runs mixed with noise: several deflate blocks of both kinds.
  std::vector<std::uint8_t> mixed;
  for (int i = 0; i < 2000; ++i) {
    mixed.insert(mixed.end(), std::size_t(rng() % 700), std::uint8_t(i));
    for (int j = 0; j < 50; ++j) mixed.push_back(std::uint8_t(rng()));
  }
  out.push_back({"mixed", mixed});
  return out;
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& In) {
  std::vector<std::uint8_t> out;
  std::int32_t n = -1;
  static const std::uint8_t none = 0;
  EXPECT_TRUE(aaCompressBuffer(In.empty() ? &none : In.data(), std::int32_t(In.size()), out, n, clFastest));
  EXPECT_EQ(std::size_t(n), out.size());
  return out;
}

}  // namespace

TEST(ZlibLayer, LevelOneMatchesPythonAndInflatesPythonsStreams) {
  REQUIRE_TOOL("python3");
  TempDir dir;
  auto samples = Samples();
  for (const auto& s : samples) testsupport::WriteAll(dir.file(s.Name), std::string(s.Data.begin(), s.Data.end()));
  // Python writes zlib.compress at levels 1, 6 and 9 beside each sample.
  std::string script =
      "import sys, zlib\n"
      "for p in sys.argv[1:]:\n"
      "  d = open(p, 'rb').read()\n"
      "  for lvl in (1, 6, 9): open(p + '.z%d' % lvl, 'wb').write(zlib.compress(d, lvl))\n";
  testsupport::WriteAll(dir.file("oracle.py"), script);
  std::string args;
  for (const auto& s : samples) args += " '" + dir.file(s.Name) + "'";
  ASSERT_EQ(testsupport::Run("python3 '" + dir.file("oracle.py") + "'" + args), 0);

  // An output vector kept from call to call, holding the previous sample's stream.
  std::vector<std::uint8_t> kept(400000, 0xEE);
  for (const auto& s : samples) {
    SCOPED_TRACE(s.Name);
    std::string python1 = testsupport::ReadAll(dir.file(s.Name + ".z1"));
    std::vector<std::uint8_t> ours = Compress(s.Data);
    EXPECT_EQ(std::string(ours.begin(), ours.end()), python1);
    std::int32_t keptSize = -1;
    ZlibCompressBuffer(s.Data.data(), std::int32_t(s.Data.size()), kept, keptSize, 1);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), python1);
    EXPECT_EQ(std::size_t(keptSize), kept.size());
    for (int lvl : {1, 6, 9}) {
      std::string z = testsupport::ReadAll(dir.file(s.Name + ".z" + std::to_string(lvl)));
      std::vector<std::uint8_t> back;
      std::int32_t n = std::int32_t(s.Data.size());
      if (s.Data.empty()) {
        // An empty value cannot be asked for: the expected size 0 is refused.
        EXPECT_FALSE(aaDecompressBuffer(z.data(), std::int32_t(z.size()), back, n, clFastest));
        continue;
      }
      ASSERT_TRUE(aaDecompressBuffer(z.data(), std::int32_t(z.size()), back, n, clFastest)) << lvl;
      EXPECT_EQ(back, s.Data) << lvl;
      EXPECT_EQ(std::size_t(n), s.Data.size());
    }
  }
}

TEST(ZlibLayer, ExpectedSizeGuessesAndCaps) {
  auto samples = Samples();
  const auto& data = samples[2].Data;  // text: compresses about 20 times
  auto z = Compress(data);
  const std::int32_t size = std::int32_t(data.size());
  struct Case {
    const char* Name;
    std::int32_t Expected, Cap;
    bool Ok;
  } cases[] = {
      {"exact", size, -1, true},
      {"too small grows in steps", 10, -1, true},
      {"too large is shrunk", size * 3, -1, true},
      {"cap at the size", size, size, true},
      {"cap one short", size, size - 1, false},
      {"cap far short with a small guess", 1, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> back;
    std::int32_t n = c.Expected;
    EXPECT_EQ(aaDecompressBuffer(z.data(), std::int32_t(z.size()), back, n, clFastest, c.Cap), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(back, data);
      EXPECT_EQ(n, size);
      EXPECT_EQ(back.capacity(), back.size());
    } else {
      EXPECT_EQ(n, 0);
    }
  }
}

// The output's own memory serves when it has room; a failed stream leaves it empty.
TEST(ZlibLayer, InflatesIntoTheOutputsMemory) {
  auto samples = Samples();
  const auto& data = samples[2].Data;
  const auto z = Compress(data);
  std::vector<std::uint8_t> out;
  out.reserve(data.size() * 2);
  const std::uint8_t* room = out.data();
  std::int32_t n = 0;
  ZlibDecompressBuffer(z.data(), std::int32_t(z.size()), std::int32_t(data.size()), n, out, std::int32_t(data.size()));
  EXPECT_EQ(out, data);
  EXPECT_EQ(out.data(), room);
  EXPECT_THROW(ZlibDecompressBuffer(z.data(), std::int32_t(z.size() / 2), 0, n, out), EDecompressionError);
  EXPECT_TRUE(out.empty());
}

TEST(ZlibLayer, FailuresAreFalseOrTheZlibErrors) {
  auto z = Compress(Bytes("some bytes to squeeze, some bytes to squeeze"));
  std::vector<std::uint8_t> out;
  std::int32_t n = 0;
  // Expected size 0: false before the input is looked at (a null input is not read).
  EXPECT_FALSE(aaDecompressBuffer(nullptr, 100, out, n, clFastest));
  // clNone and unknown levels, in both directions.
  for (int level : {0, 7}) {
    n = 44;
    EXPECT_FALSE(aaDecompressBuffer(z.data(), std::int32_t(z.size()), out, n, TCompressionLevel(level))) << level;
    EXPECT_FALSE(aaCompressBuffer(z.data(), std::int32_t(z.size()), out, n, TCompressionLevel(level))) << level;
    EXPECT_EQ(n, 0);
  }
  // A stream cut anywhere, or damaged in its header or checksum.
  for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(2), z.size() / 2, z.size() - 1}) {
    n = 44;
    EXPECT_FALSE(aaDecompressBuffer(z.data(), std::int32_t(cut), out, n, clFastest)) << cut;
  }
  for (std::size_t at : {std::size_t(0), z.size() - 1}) {
    auto bad = z;
    bad[at] ^= 0x5A;
    n = 44;
    EXPECT_FALSE(aaDecompressBuffer(bad.data(), std::int32_t(bad.size()), out, n, clFastest)) << at;
  }
  try {
    aaCompressBuffer(nullptr, 5, out, n, clFastest);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "aaCompressBuffer - inBuf = nil");
  }
  try {
    ZlibCompressBuffer(z.data(), 4, out, n, 42);
    FAIL() << "no exception";
  } catch (const ECompressionError& e) {
    EXPECT_EQ(e.Message, "error");
  }
  try {
    ZlibDecompressBuffer(z.data(), 3, 0, n, out);
    FAIL() << "no exception";
  } catch (const EDecompressionError& e) {
    EXPECT_EQ(e.Message, "error");
    EXPECT_TRUE(out.empty());
  }
}

namespace {

// Records of 32 bytes as the BLOB index holds them: runs of equal ones (empty values,
// whose offset only moves past a stored value) between records of their own.
std::vector<std::uint8_t> RecordBlock(int Records, std::mt19937& Rng) {
  std::vector<std::uint8_t> block(24, 0x11);
  std::uint32_t offset = 24 + 32u * std::uint32_t(Records);
  for (int r = 0; r < Records; ++r) {
    std::uint8_t rec[32] = {};
    const bool stored = r % 8 == 0;
    rec[0] = stored ? 1 : 0;
    std::memcpy(rec + 4, &offset, 4);
    if (stored) {
      offset += 8;
      for (int k = 17; k < 25; ++k) rec[k] = std::uint8_t('A' + Rng() % 26);  // a checksum's text
    }
    block.insert(block.end(), rec, rec + 32);
  }
  for (int r = 0; r < Records / 8; ++r)
    for (int k = 0; k < 8; ++k) block.push_back(std::uint8_t(k < 4 ? r : 1));
  return block;
}

std::vector<std::uint8_t> CompressRecords(const std::vector<std::uint8_t>& In,
                                          std::initializer_list<std::int32_t> Distances = {32, 64, 8, 1}) {
  std::vector<std::uint8_t> out(100, 0xEE);  // a kept buffer's old bytes must go
  std::int32_t n = -1;
  static const std::uint8_t none = 0;
  ZlibCompressRecords(In.empty() ? &none : In.data(), std::int32_t(In.size()), Distances, out, n);
  EXPECT_EQ(std::size_t(n), out.size());
  return out;
}

}  // namespace

// Every stream inflates to its input, through our reader and Python's zlib: the samples
// above, record blocks, runs far past a match's 258 bytes, the shortest inputs, and
// distances no match may use (left out, all literals).
TEST(ZlibLayer, RecordStreamsInflateEverywhere) {
  REQUIRE_TOOL("python3");
  TempDir dir;
  std::mt19937 rng(7);
  auto samples = Samples();
  samples.push_back({"records", RecordBlock(5000, rng)});
  samples.push_back({"zeros", std::vector<std::uint8_t>(100000, 0)});
  for (std::size_t size : {2, 3, 4, 5, 259})
    samples.push_back({"short" + std::to_string(size), std::vector<std::uint8_t>(size, std::uint8_t(size))});
  std::string args;
  for (std::size_t i = 0; i < samples.size() + 1; ++i) {
    const bool farOnly = i == samples.size();
    const Sample& s = farOnly ? samples[2] : samples[i];
    SCOPED_TRACE(s.Name + (farOnly ? " (unusable distances)" : ""));
    const auto z = farOnly ? CompressRecords(s.Data, {0, -3, 40000}) : CompressRecords(s.Data);
    const std::string name = "s" + std::to_string(i);
    testsupport::WriteAll(dir.file(name), std::string(s.Data.begin(), s.Data.end()));
    testsupport::WriteAll(dir.file(name + ".z"), std::string(z.begin(), z.end()));
    args += " '" + dir.file(name) + "'";
    std::vector<std::uint8_t> back;
    std::int32_t n = 0;
    ZlibDecompressBuffer(z.data(), std::int32_t(z.size()), 0, n, back);
    EXPECT_EQ(back, s.Data);
    if (farOnly) {
      EXPECT_GT(z.size(), s.Data.size());  // literals only
    }
  }
  testsupport::WriteAll(dir.file("check.py"),
                        "import sys, zlib\n"
                        "for p in sys.argv[1:]:\n"
                        "  print(p[-4:], zlib.decompress(open(p + '.z', 'rb').read()) == open(p, 'rb').read())\n");
  std::string out;
  ASSERT_EQ(testsupport::Run("python3 '" + dir.file("check.py") + "'" + args, &out), 0) << out;
  EXPECT_EQ(out.find("False"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::ptrdiff_t(samples.size() + 1)) << out;
}

// The point of the record form: a block of mostly repeated records becomes mostly
// matches. Errors are zlib's.
TEST(ZlibLayer, RecordStreamsShrinkRepeatedRecords) {
  std::mt19937 rng(3);
  const auto block = RecordBlock(20000, rng);
  const auto z = CompressRecords(block);
  EXPECT_LT(z.size(), block.size() / 10);
  std::vector<std::uint8_t> out;
  std::int32_t n = 0;
  EXPECT_THROW(ZlibCompressRecords(nullptr, 5, {32}, out, n), ECompressionError);
  EXPECT_THROW(ZlibCompressRecords(block.data(), -1, {32}, out, n), ECompressionError);
}
