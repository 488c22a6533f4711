// The ".bif" framing: a 4-byte length and one zlib stream of the BLOB index block,
// read back by Python's struct and zlib.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "db/engine/ETblCompress.h"
#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/ETblEngine_Files.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;
using testsupport::TempDir;

namespace {

// Prints what a reader with nothing but the file layout finds in a ".bif".
const char* const BifReaderScript = R"PY(
import struct, sys, zlib
for path in sys.argv[1:]:
  raw = open(path, 'rb').read()
  (length,) = struct.unpack_from('<i', raw, 0)
  block = zlib.decompress(raw[4:])
  assert len(block) == length, (len(block), length)
  bs, free, fields, records, version = struct.unpack_from('<iiiid', block, 0)
  print('header', bs, free, fields, records, '%.3f' % version)
  for i in range(records * fields):
    count, offset, stored, size = struct.unpack_from('<iiii', block, 24 + 32 * i)
    crc = block[24 + 32 * i + 16: 24 + 32 * i + 29]
    runs = [struct.unpack_from('<ii', block, offset + 8 * j) for j in range(count)]
    print('blob', i, stored, size, crc[1:1 + crc[0]].decode(), ' '.join('%d+%d' % r for r in runs))
  for j in range(free):
    print('free', '%d+%d' % struct.unpack_from('<ii', block, len(block) - 8 * (free - j)))
)PY";

struct Blob {
  std::int32_t Stored, Size;
  std::string Crc;
  std::vector<BLOBPartType> Runs;
};

// Builds the block as the layout gives it: header, BLOB headers, their runs, free runs.
std::vector<std::uint8_t> BuildBlock(BLOBFileHeaderType H, const std::vector<Blob>& Blobs,
                                     const std::vector<BLOBPartType>& Free) {
  H.FreePartCount = std::int32_t(Free.size());
  std::size_t runs = 0;
  for (const auto& b : Blobs) runs += b.Runs.size();
  std::vector<std::uint8_t> block(24 + 32 * Blobs.size() + 8 * (runs + Free.size()));
  EncodeBLOBFileHeader(H, block.data());
  std::int32_t offset = std::int32_t(24 + 32 * Blobs.size());
  for (std::size_t i = 0; i < Blobs.size(); ++i) {
    BLOBHeaderType h{};
    h.PartCount = std::int32_t(Blobs[i].Runs.size());
    h.PartsOffset = offset;
    h.StoredSize = Blobs[i].Stored;
    h.DataSize = Blobs[i].Size;
    h.Crc[0] = std::uint8_t(Blobs[i].Crc.size());
    std::memcpy(h.Crc + 1, Blobs[i].Crc.data(), Blobs[i].Crc.size());
    EncodeBLOBHeader(h, &block[24 + 32 * i]);
    for (const auto& r : Blobs[i].Runs) {
      EncodeBLOBPart(r, &block[std::size_t(offset)]);
      offset += 8;
    }
  }
  for (const auto& r : Free) {
    EncodeBLOBPart(r, &block[std::size_t(offset)]);
    offset += 8;
  }
  return block;
}

std::string PythonReads(const std::string& Paths) {
  TempDir dir;
  testsupport::WriteAll(dir.file("bif.py"), BifReaderScript);
  std::string out;
  EXPECT_EQ(testsupport::Run("python3 '" + dir.file("bif.py") + "' " + Paths + " 2>&1", &out), 0) << out;
  return out;
}

}  // namespace

TEST(BlobIndexFile, PythonReadsWhatWeWrite) {
  REQUIRE_TOOL("python3");
  TempDir dir;
  TDiskPlainFileSystem store(dir.path().string());
  BLOBFileHeaderType h;
  h.BLOBBlockSize = 512;
  h.BLOBFieldCount = 2;
  h.RecordCount = 2;
  std::vector<Blob> blobs = {
      {1300, 1300, "AbCdEfGh", {{0, 3}}},
      {0, 0, "", {}},
      {700, 2100, "12345678", {{3, 1}, {9, 1}}},
      {40, 40, "zzzzzzzz", {{4, 1}}},
  };
  auto block = BuildBlock(h, blobs, {{5, 4}, {10, 2}});
  TAbstractFile* f = store.OpenFile("t.bif", true, false, false);
  f->WriteBuffer("stale bytes that must go", 24);
  WriteBLOBIndexFile(*f, 4.5, block, "t");
  store.CloseFile(f);
  f = store.OpenFile("t.bif", false, false, true);
  EXPECT_EQ(ReadBLOBIndexFile(*f, 4.5, "t"), block);
  // Read through a pool, the same block.
  TaaPageBufferPool pool;
  EXPECT_EQ(ReadBLOBIndexFile(*f, 4.5, "t", &pool), block);
  BLOBHeaderType back = DecodeBLOBHeader(&block[24 + 64]);
  EXPECT_EQ(back.PartCount, 2);
  EXPECT_EQ(back.DataSize, 2100);
  EXPECT_EQ(DecodeBLOBPart(&block[std::size_t(back.PartsOffset) + 8]).FirstBlock, 9);
  EXPECT_EQ(DecodeBLOBFileHeader(block.data()).BLOBFieldCount, 2);
  store.CloseFile(f);

  // The empty table's index: length 24 and the compressed header alone.
  BLOBFileHeaderType empty;
  empty.BLOBFieldCount = 1;
  f = store.OpenFile("e.bif", true, false, false);
  WriteBLOBIndexFile(*f, 4.5, BuildBlock(empty, {}, {}), "e");
  store.CloseFile(f);
  std::string bytes = testsupport::ReadAll(dir.file("e.bif"));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x18\0\0\0", 4));
  EXPECT_EQ(PythonReads("'" + dir.file("t.bif") + "' '" + dir.file("e.bif") + "'"),
            "header 512 2 2 2 4.600\n"
            "blob 0 1300 1300 AbCdEfGh 0+3\n"
            "blob 1 0 0  \n"
            "blob 2 700 2100 12345678 3+1 9+1\n"
            "blob 3 40 40 zzzzzzzz 4+1\n"
            "free 5+4\n"
            "free 10+2\n"
            "header 512 0 1 0 4.600\n");
}

TEST(BlobIndexFile, OldAndDamagedFiles) {
  TMemoryPlainFileSystem store("MEMORY");
  BLOBFileHeaderType h;
  h.Version = 1.2;
  auto block = BuildBlock(h, {{10, 10, "x", {{0, 1}}}}, {});
  // Below 1.249 the block is stored as it is.
  TAbstractFile& old = MemoryFile(store, "o.bif", "");
  WriteBLOBIndexFile(old, 1.2, block, "o");
  EXPECT_EQ(WholeFile(old), std::string(block.begin(), block.end()));
  EXPECT_EQ(ReadBLOBIndexFile(old, 1.2, "o"), block);

  TAbstractFile& good = MemoryFile(store, "g.bif", "");
  WriteBLOBIndexFile(good, 4.5, block, "g");
  const std::string framed = WholeFile(good);
  EXPECT_EQ(MessageOf([&] { ReadBLOBIndexFile(good, 2.0, "g"); }),
            std::string("Unsupported table format. Contact us at ") + EngineSupportAddress +
                " to convert this table to a new format.");
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"empty file", ""},
      {"length only", framed.substr(0, 4)},
      {"stream cut short", framed.substr(0, framed.size() - 3)},
      {"length too small", std::string("\x10\0\0\0", 4) + framed.substr(4)},
      {"length too large", std::string("\x48\0\0\0", 4) + framed.substr(4)},
      {"negative length", std::string("\xF0\xFF\xFF\xFF", 4) + framed.substr(4)},
      {"not a stream", std::string("\x38\0\0\0", 4) + std::string(40, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MessageOf([&] { ReadBLOBIndexFile(MemoryFile(store, "d.bif", c.Bytes), 4.5, "tracks"); }),
              "Table is corrupted - blob headers cannot be decompressed. TableName = tracks");
  }
}

// The table's message stays what callers match, and the decompressor's own error is not
// lost: it travels inside as the nested reason.
TEST(BlobIndexFile, DamagedStreamKeepsTheDecompressorsReason) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile& bad = MemoryFile(store, "n.bif", std::string("\x38\0\0\0", 4) + std::string(40, 'x'));
  bool nested = false;
  try {
    ReadBLOBIndexFile(bad, 4.5, "tracks");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Table is corrupted - blob headers cannot be decompressed. TableName = tracks");
    try {
      std::rethrow_if_nested(e);
    } catch (const EDecompressionError& inner) {
      nested = true;
      EXPECT_EQ(inner.Message, "error");
    }
  }
  EXPECT_TRUE(nested);
}

// A length the file cannot hold asks for no memory of that size: a 40-byte ".bif" that
// claims 64 MiB inflates into a scratch vector the pool keeps (lost with the failed
// read), where one of the claimed size would have been taken afresh, faulted in whole.
TEST(BlobIndexFile, ForgedLengthTakesNoMemoryForIt) {
  TMemoryPlainFileSystem store("MEMORY");
  BLOBFileHeaderType h;
  TAbstractFile& good = MemoryFile(store, "g.bif", "");
  WriteBLOBIndexFile(good, 4.5, BuildBlock(h, {}, {}), "g");
  std::string forged = WholeFile(good);
  forged.replace(0, 4, std::string("\x00\x00\x00\x04", 4));
  TAbstractFile& bad = MemoryFile(store, "f.bif", forged);
  TaaPageBufferPool pool;
  for (std::size_t mib : {1, 2}) {
    std::vector<std::uint8_t> scratch;
    scratch.reserve(mib << 20);
    pool.GiveScratch(std::move(scratch));
  }
  ASSERT_EQ(pool.HeldBytes(), std::size_t(3) << 20);
  EXPECT_EQ(MessageOf([&] { ReadBLOBIndexFile(bad, 4.5, "tracks", &pool); }),
            "Table is corrupted - blob headers cannot be decompressed. TableName = tracks");
  // The file's bytes were read into the smaller one and given back.
  EXPECT_EQ(pool.HeldBytes(), std::size_t(1) << 20);
}
