// The write-back buffer log: when it is due, what it writes, and what stays after a
// failed write.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/db/engine/CacheTestSupport.h"
#include "tests/db/engine/EngineTestSupport.h"

using namespace enginetest;

namespace {

// A memory file whose write number FailAt writes only Partial bytes; it notes the
// offset and size of every write.
class TFlakyFile : public TMemoryFile {
public:
  TFlakyFile() : TMemoryFile(nullptr, "flaky", false, false) { Open(true); }
  std::int32_t Write(const void* Buffer, std::int32_t Count) override {
    if (Writes++ == FailAt) return TMemoryFile::Write(Buffer, std::min(Partial, Count));
    Done.emplace_back(GetPosition(), Count);
    return TMemoryFile::Write(Buffer, Count);
  }
  std::int32_t FailAt = -1;
  std::int32_t Partial = 0;
  std::int32_t Writes = 0;
  std::vector<std::pair<std::int64_t, std::int32_t>> Done;
};

std::vector<std::uint8_t> Filled(std::size_t N, std::uint8_t V) { return std::vector<std::uint8_t>(N, V); }

std::vector<std::uint8_t> BytesOf(const TaaLogBlock& Block) { return {Block.begin(), Block.end()}; }

// A memory file that takes pieces in one call, as a container file does; it notes each
// call's pieces and writes only the first WholePieces of a call when that is set.
class TPiecesFile : public TFlakyFile {
public:
  bool GathersPieces() const override { return true; }
  std::int32_t WritePieces(const TESFSWritePiece* Pieces, std::int32_t Count) override {
    std::vector<std::pair<std::int64_t, std::int32_t>> call;
    for (std::int32_t k = 0; k < Count; ++k) call.emplace_back(Pieces[k].Position, Pieces[k].Count);
    Calls.push_back(call);
    const std::int32_t n = WholePieces >= 0 ? std::min(WholePieces, Count) : Count;
    for (std::int32_t k = 0; k < n; ++k) {
      SetPosition(Pieces[k].Position);
      TMemoryFile::Write(Pieces[k].Data, Pieces[k].Count);
    }
    return n;
  }
  std::vector<std::vector<std::pair<std::int64_t, std::int32_t>>> Calls;
  std::int32_t WholePieces = -1;
};

}  // namespace

TEST(BufferLog, IsDueByAgeCountOrSizeWithoutANewEntry) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* dat = store.OpenFile("t.dat", true, false, false);
  TaaBufferLogArray log(dat, nullptr, 0, 100, 0);
  EXPECT_GT(log.MaxBytes, 1);
  EXPECT_FALSE(log.IsFlushDue());
  EXPECT_FALSE(log.CheckFlush());  // empty
  auto image = Filled(10, 7);
  log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, 2, nullptr, 0);
  EXPECT_FALSE(log.IsFlushDue());
  EXPECT_FALSE(log.CheckFlush());
  // Over a second old: due now, with no new entry to trigger the test.
  log.Entries[0].Time -= 1001;
  EXPECT_TRUE(log.IsFlushDue());
  EXPECT_TRUE(log.CheckFlush());
  EXPECT_EQ(log.Count, 0);
  EXPECT_EQ(WholeFile(*dat), std::string(120, '\0') + std::string(10, '\7'));

  log.MaxEntries = 3;
  for (int i = 0; i < 2; ++i) log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, i, nullptr, 0);
  EXPECT_FALSE(log.IsFlushDue());
  log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, 5, nullptr, 0);
  EXPECT_TRUE(log.IsFlushDue());
  log.FlushBuffers();
  // An image with no zero run is held as one piece: its 10 bytes and a 4-byte head.
  log.MaxBytes = 35;
  for (int i = 0; i < 2; ++i) log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, i, nullptr, 0);
  EXPECT_FALSE(log.IsFlushDue());
  log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, 3, nullptr, 0);
  EXPECT_EQ(log.Buffers.TotalSize, 42);
  EXPECT_TRUE(log.IsFlushDue());
}

// A held log is due by its size alone: neither its count of entries nor their age makes
// a statement's writes go out in pieces; released, count and age count again, and every
// entry it kept reaches the file.
TEST(BufferLog, HeldLogIsDueBySizeAlone) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* dat = store.OpenFile("t.dat", true, false, false);
  TaaBufferLogArray log(dat, nullptr, 0, 0, 0);
  log.MaxEntries = 3;
  // An image of 10 bytes with no zero run is held in 14, beside its entry's keeping.
  const std::int64_t each = 14 + TaaBufferLogArray::EntryBytes;
  log.MaxBytes = 1000 * each;
  log.Hold(10 * each - 5);
  auto image = Filled(10, 7);
  for (int i = 0; i < 9; ++i) log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, i, nullptr, 0);
  log.Entries[0].Time -= 5000;
  EXPECT_FALSE(log.IsFlushDue());
  log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, 9, nullptr, 0);
  EXPECT_TRUE(log.IsFlushDue());  // ten entries where nine and a half are held
  log.FlushBuffers();
  EXPECT_EQ(WholeFile(*dat), std::string(100, '\7'));
  // The log's own limit is the ceiling of a hold.
  log.MaxBytes = 2 * each;
  for (int i = 0; i < 2; ++i) log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, i, nullptr, 0);
  EXPECT_TRUE(log.IsFlushDue());
  log.FlushBuffers();
  log.MaxBytes = 1000 * each;
  for (int i = 0; i < 3; ++i) log.AddEntry(TaaBufferLogArray::KindRecord, image.data(), 10, i, nullptr, 0);
  EXPECT_FALSE(log.IsFlushDue());
  log.Release();
  EXPECT_TRUE(log.IsFlushDue());  // three entries of MaxEntries 3
}

// A held log is due by the bytes its images hold, not by their width: records of wide
// text slots holding a few characters each keep the log from being written out every
// few rows, and every image reads back and reaches the file whole.
TEST(BufferLog, HeldLogIsDueByTheBytesItsImagesHold) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* dat = store.OpenFile("t.dat", true, false, false);
  TaaBufferLogArray log(dat, nullptr, 0, 0, 0);
  log.MaxBytes = std::int64_t(1) << 30;
  constexpr std::int32_t Size = 3072;  // three slots of 1,021 bytes and a few more
  const auto image = [](std::int32_t R) {
    std::vector<std::uint8_t> b(Size, 0);
    const std::string texts[] = {"a" + std::to_string(R % 97), "b" + std::to_string(R * 7 % 1009),
                                 "c" + std::to_string(R)};
    std::memcpy(b.data(), &R, 4);
    for (int f = 0; f < 3; ++f) std::memcpy(b.data() + 5 + f * 1021, texts[f].data(), texts[f].size());
    b[Size - 1] = 1;
    return b;
  };
  log.Hold(64 * 1024 + 1000 * TaaBufferLogArray::EntryBytes);
  std::string expect;
  std::int32_t r = 0;
  for (; r < 200; ++r) {
    log.AddEntry(TaaBufferLogArray::KindRecord, image(r).data(), Size, r, nullptr, 0);
    const auto b = image(r);
    expect.append(b.begin(), b.end());
  }
  // 600 KB of images, held in a small part of the 64 KB hold.
  EXPECT_FALSE(log.IsFlushDue());
  EXPECT_LT(log.Buffers.TotalSize, 200 * 64);
  for (const std::int32_t at : {0, 57, 199}) {
    std::int32_t size = 0;
    const std::uint8_t* p = log.FindRecord(at, &size);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(size, Size);
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + Size), image(at)) << "record " << at;
  }
  for (; !log.IsFlushDue(); ++r) {
    ASSERT_LT(r, 20000);
    log.AddEntry(TaaBufferLogArray::KindRecord, image(r).data(), Size, r, nullptr, 0);
    const auto b = image(r);
    expect.append(b.begin(), b.end());
  }
  EXPECT_GT(r, 1000);  // the full-width images of 21 rows filled the 64 KB
  log.FlushBuffers();
  EXPECT_TRUE(WholeFile(*dat) == expect);
}

// Images of every shape read back and are written as they were logged, the newest of a
// record winning: zero runs at either end, runs just short of being left out and just
// long enough, odd lengths, no zeros, all zeros, and images too large to pack. Each on
// a plain file (runs) and on one that takes pieces, with the records inside it.
TEST(BufferLog, ImagesOfEveryShapeReadAndWriteAsLogged) {
  std::mt19937 rng(7);
  const auto random = [&](std::vector<std::uint8_t>& B, std::size_t From, std::size_t To) {
    for (std::size_t i = From; i < To; ++i) B[i] = std::uint8_t(1 + rng() % 255);
  };
  struct Shape {
    const char* Name;
    std::size_t Size;
    std::vector<std::pair<std::size_t, std::size_t>> Literals;  // [from, to) not zero
  };
  const Shape shapes[] = {
      {"one byte", 1, {{0, 1}}},
      {"all zeros", 100, {}},
      {"no zeros", 77, {{0, 77}}},
      {"zeros at both ends", 203, {{40, 41}, {90, 150}}},
      {"a run of 15 stays literal", 64, {{0, 20}, {35, 64}}},
      {"a run of 16 is left out", 64, {{0, 20}, {36, 64}}},
      {"odd tail", 1021, {{0, 3}, {1020, 1021}}},
      {"largest packed", 65535, {{100, 200}, {65534, 65535}}},
      {"too large to pack", 65536, {{0, 5}, {60000, 60001}}},
      {"a block of its own", 100000, {{99998, 100000}}},
  };
  for (const Shape& shape : shapes) {
    for (const bool pieces : {false, true}) {
      SCOPED_TRACE(std::string(shape.Name) + (pieces ? ", pieces" : ", runs"));
      const auto make = [&] {
        std::vector<std::uint8_t> b(shape.Size, 0);
        for (const auto& [from, to] : shape.Literals) random(b, from, to);
        return b;
      };
      TPiecesFile piecesFile;
      TFlakyFile plainFile;
      TAbstractFile& dat = pieces ? static_cast<TAbstractFile&>(piecesFile) : plainFile;
      if (pieces) {
        const std::vector<std::uint8_t> old(shape.Size * 4, 0xEE);
        dat.WriteBuffer(old.data(), std::int32_t(old.size()));
      }
      TaaBufferLogArray log(&dat, nullptr, 0, 0, 0);
      const auto first = make(), second = make(), newest = make(), fourth = make();
      log.AddEntry(TaaBufferLogArray::KindRecord, first.data(), std::int32_t(shape.Size), 0, nullptr, 0);
      log.AddEntry(TaaBufferLogArray::KindRecord, second.data(), std::int32_t(shape.Size), 1, nullptr, 0);
      log.AddEntry(TaaBufferLogArray::KindRecord, newest.data(), std::int32_t(shape.Size), 0, nullptr, 0);
      log.AddEntry(TaaBufferLogArray::KindRecord, fourth.data(), std::int32_t(shape.Size), 3, nullptr, 0);
      for (const auto& [rec, want] : std::vector<std::pair<std::int32_t, const std::vector<std::uint8_t>*>>{
               {0, &newest}, {1, &second}, {3, &fourth}}) {
        std::int32_t size = 0;
        const std::uint8_t* p = log.FindRecord(rec, &size);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(std::size_t(size), shape.Size);
        EXPECT_TRUE(std::vector<std::uint8_t>(p, p + size) == *want) << "record " << rec;
      }
      log.FlushBuffers();
      std::string expect(newest.begin(), newest.end());
      expect.append(second.begin(), second.end());
      expect.append(pieces ? std::string(shape.Size, '\xEE') : std::string(shape.Size, '\0'));
      expect.append(fourth.begin(), fourth.end());
      EXPECT_TRUE(WholeFile(dat) == expect);
      if (pieces) {
        EXPECT_FALSE(piecesFile.Calls.empty());
      }
    }
  }
}

TEST(BufferLog, NewestImageOfARecordWins) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* dat = store.OpenFile("t.dat", true, false, false);
  TaaBufferLogArray log(dat, nullptr, 0, 0, 0);
  for (std::uint8_t v = 1; v <= 3; ++v)
    for (int r = 0; r < 2000; ++r) log.AddEntry(TaaBufferLogArray::KindRecord, Filled(4, v).data(), 4, r, nullptr, 0);
  std::int32_t size = 0;
  const std::uint8_t* p = log.FindRecord(1234, &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(log.FindRecord(2000), nullptr);
  EXPECT_EQ(log.FindRecord(-1), nullptr);
  log.FlushBuffers();
  EXPECT_EQ(log.FindRecord(1234), nullptr);
  EXPECT_EQ(WholeFile(*dat), std::string(8000, '\3'));
}

// A short write raises; what was written leaves the log, the rest stays for a retry.
TEST(BufferLog, ShortRecordWriteRaisesAndKeepsTheUnwritten) {
  TFlakyFile dat;
  TaaBufferLogArray log(&dat, nullptr, 0, 0, 0);
  for (std::uint8_t r = 0; r < 5; ++r)
    log.AddEntry(TaaBufferLogArray::KindRecord, Filled(8, r + 1).data(), 8, r, nullptr, 0);
  // The five neighbours go out in one write; it stops 3 bytes into the third record.
  dat.FailAt = 0;
  dat.Partial = 19;
  EXPECT_EQ(MessageOf([&] { log.FlushBuffers(); }), "TAbstractFile.WriteBuffer - Stream write error");
  EXPECT_EQ(log.Count, 3);
  EXPECT_EQ(log.FindRecord(0), nullptr);
  EXPECT_EQ(log.FindRecord(1), nullptr);
  ASSERT_NE(log.FindRecord(2), nullptr);
  EXPECT_EQ(log.FindRecord(4)[0], 5);
  EXPECT_EQ(log.Buffers.TotalSize, 3 * (8 + 4));
  log.FlushBuffers();
  EXPECT_EQ(log.Count, 0);
  std::string expect;
  for (char r = 1; r <= 5; ++r) expect += std::string(8, r);
  EXPECT_EQ(WholeFile(dat), expect);
}

// After a failed BLOB write nothing already written is written again, and every run is
// written whole: data, then zeros up to its last block's end.
TEST(BufferLog, FailedBlobWriteKeepsOnlyTheUnwritten) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* dat = store.OpenFile("t.dat", true, false, false);
  TFlakyFile bdf;
  TaaBufferLogArray log(dat, &bdf, 512, 0, 0);
  BLOBPartType first[] = {{0, 2}};
  BLOBPartType second[] = {{5, 1}, {2, 1}};
  log.AddEntry(TaaBufferLogArray::KindBlob, Filled(700, 0xA1), -1, first, 1);
  log.AddEntry(TaaBufferLogArray::KindRecord, Filled(16, 0x11).data(), 16, 0, nullptr, 0);
  log.AddEntry(TaaBufferLogArray::KindBlob, Filled(600, 0xB2), -1, second, 2);
  EXPECT_EQ(log.Entries[2].BlobParts->Count, 2);
  const std::int32_t failAt = 2;  // the first entry takes two writes: its data and zeros
  bdf.FailAt = failAt;
  bdf.Partial = 100;
  EXPECT_EQ(MessageOf([&] { log.FlushBuffers(); }),
            "TaaBufferLogArray.FlushBuffers - error writing data to blob file, xx = 100, bc = 512");
  EXPECT_EQ(log.Count, 1);
  EXPECT_EQ(log.Entries[0].Kind, TaaBufferLogArray::KindBlob);
  EXPECT_EQ(log.Buffers.TotalSize, 600);
  EXPECT_EQ(WholeFile(*dat), std::string(16, '\x11'));
  log.FlushBuffers();
  // Block 0 was written once; the second value's runs once each after the retry.
  std::vector<std::pair<std::int64_t, std::int32_t>> expect = {
      {0, 700}, {700, 324}, {5 * 512, 512}, {1024, 88}, {1112, 424}};
  EXPECT_EQ(bdf.Done, expect);
  std::string file = WholeFile(bdf);
  ASSERT_EQ(file.size(), 6u * 512);
  EXPECT_EQ(file.substr(0, 700), std::string(700, '\xA1'));
  EXPECT_EQ(file.substr(700, 324), std::string(324, '\0'));
  EXPECT_EQ(file.substr(1024, 88), std::string(88, '\xB2'));
  EXPECT_EQ(file.substr(1112, 424), std::string(424, '\0'));
  EXPECT_EQ(file.substr(5 * 512, 512), std::string(512, '\xB2'));
}

// Each record's newest image, in record order; neighbours and records a short gap apart
// (the gap read back from the file) go out as one write.
TEST(BufferLog, RecordWritesAreGatheredInRecordOrder) {
  TFlakyFile dat;
  for (char r = 0; r < 12; ++r) dat.WriteBuffer(std::string(8, char('a' + r)).data(), 8);
  dat.Done.clear();
  TaaBufferLogArray log(&dat, nullptr, 0, 0, 0);
  const std::pair<std::int32_t, std::uint8_t> writes[] = {{7, 'X'}, {3, 'Y'}, {4, 'Z'}, {7, 'W'}, {12, 'V'}};
  for (const auto& [rec, v] : writes)
    log.AddEntry(TaaBufferLogArray::KindRecord, Filled(8, v).data(), 8, rec, nullptr, 0);
  // Record 3000 lies far past the end: a write of its own, the file grows to hold it.
  log.AddEntry(TaaBufferLogArray::KindRecord, Filled(8, 'U').data(), 8, 3000, nullptr, 0);
  log.FlushBuffers();
  EXPECT_EQ(log.Count, 0);
  const std::vector<std::pair<std::int64_t, std::int32_t>> expect = {{3 * 8, 10 * 8}, {3000 * 8, 8}};
  EXPECT_EQ(dat.Done, expect);
  const std::string file = WholeFile(dat);
  EXPECT_EQ(file.substr(0, 13 * 8),
            std::string("aaaaaaaabbbbbbbbccccccccYYYYYYYYZZZZZZZZffffffffgggggggg") +
                "WWWWWWWWiiiiiiiijjjjjjjjkkkkkkkkllllllllVVVVVVVV");
  EXPECT_EQ(file.substr(3000 * 8), std::string(8, 'U'));
}

// On a file that gathers pieces, records inside the file go as one piece each in one
// call, straight from the log; records past its end grow it by plain writes.
TEST(BufferLog, RecordsInsideAPiecesFileGoAsPiecesAndNewOnesAsRuns) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "pieces write stops after one" : "all written");
    TPiecesFile dat;
    for (char r = 0; r < 12; ++r) dat.WriteBuffer(std::string(8, char('a' + r)).data(), 8);
    dat.Done.clear();
    if (fail) dat.WholePieces = 1;
    TaaBufferLogArray log(&dat, nullptr, 0, 0, 0);
    const std::pair<std::int32_t, std::uint8_t> writes[] = {{7, 'X'}, {3, 'Y'}, {13, 'T'},
                                                            {4, 'Z'}, {7, 'W'}, {12, 'V'}};
    for (const auto& [rec, v] : writes)
      log.AddEntry(TaaBufferLogArray::KindRecord, Filled(8, v).data(), 8, rec, nullptr, 0);
    if (fail) {
      EXPECT_THROW(log.FlushBuffers(), Exception);
      // Record 3 reached the file; 4 and both images of 7 stay, and so do 12 and 13,
      // which were never tried.
      EXPECT_EQ(log.Count, 5);
      EXPECT_EQ(log.FindRecord(3), nullptr);
      ASSERT_NE(log.FindRecord(7), nullptr);
      EXPECT_EQ(log.FindRecord(7)[0], 'W');
      EXPECT_EQ(WholeFile(dat).substr(3 * 8, 16), "YYYYYYYYeeeeeeee");
      continue;
    }
    log.FlushBuffers();
    EXPECT_EQ(log.Count, 0);
    const std::vector<std::vector<std::pair<std::int64_t, std::int32_t>>> calls = {
        {{3 * 8, 8}, {4 * 8, 8}, {7 * 8, 8}}};
    EXPECT_EQ(dat.Calls, calls);
    const std::vector<std::pair<std::int64_t, std::int32_t>> runs = {{12 * 8, 16}};
    EXPECT_EQ(dat.Done, runs);
    EXPECT_EQ(WholeFile(dat),
              std::string("aaaaaaaabbbbbbbbccccccccYYYYYYYYZZZZZZZZffffffffgggggggg") +
                  "WWWWWWWWiiiiiiiijjjjjjjjkkkkkkkkllllllllVVVVVVVVTTTTTTTT");
  }
}

// The gaps in the pages a flush touches are filled with what the table holds of the
// file's bytes, so the pages go out whole; a record with a write still waiting in the
// log is never taken, as the file does not hold what the table does there.
TEST(BufferLog, TouchedPagesAreFilledFromRecordsTheFileHolds) {
  class TPagedFile : public TPiecesFile {
  public:
    std::int32_t ReadUnit() const override { return 32; }  // four records a page
  };
  TPagedFile dat;
  for (char r = 0; r < 12; ++r) dat.WriteBuffer(std::string(8, char('a' + r)).data(), 8);
  TaaBufferLogArray log(&dat, nullptr, 0, 0, 0);
  // The table's images: record 1 newer than the file's, its write waiting below.
  std::map<std::int32_t, std::string> held = {{0, "aaaaaaaa"}, {1, "PPPPPPPP"},  {2, "cccccccc"},
                                              {8, "iiiiiiii"}, {10, "kkkkkkkk"}, {11, "llllllll"}};
  log.HeldRecord = [&](std::int32_t RecNo) -> const std::uint8_t* {
    auto it = held.find(RecNo);
    return it == held.end() ? nullptr : reinterpret_cast<const std::uint8_t*>(it->second.data());
  };
  for (const auto& [rec, v] : {std::pair{1, 'P'}, std::pair{3, 'Y'}, std::pair{9, 'X'}})
    log.AddEntry(TaaBufferLogArray::KindRecord, Filled(8, std::uint8_t(v)).data(), 8, rec, nullptr, 0);
  // Records from 2 on: record 1's write stays in the log.
  log.FlushRecordsFrom(2, 12);
  EXPECT_EQ(log.Count, 1);
  // Page 0 gets record 0 only (record 1 is waiting, so the page is read as before);
  // page 2 is whole.
  const std::vector<std::vector<std::pair<std::int64_t, std::int32_t>>> calls = {
      {{0, 8}, {24, 8}, {64, 8}, {72, 8}, {80, 8}, {88, 8}}};
  EXPECT_EQ(dat.Calls, calls);
  EXPECT_EQ(WholeFile(dat),
            std::string("aaaaaaaabbbbbbbbccccccccYYYYYYYYeeeeeeeeffffffffgggggggghhhhhhhh") +
                "iiiiiiiiXXXXXXXXkkkkkkkkllllllll");
}

// A BLOB pass writes runs that meet as one; a failed one leaves the log as it was.
TEST(BufferLog, BlobWritesThatMeetAreGathered) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* dat = store.OpenFile("t.dat", true, false, false);
  TFlakyFile bdf;
  TaaBufferLogArray log(dat, &bdf, 512, 0, 0);
  BLOBPartType first[] = {{0, 2}};
  BLOBPartType second[] = {{2, 1}, {6, 1}};
  log.AddEntry(TaaBufferLogArray::KindBlob, Filled(700, 0xA1), -1, first, 1);
  log.AddEntry(TaaBufferLogArray::KindRecord, Filled(16, 0x11).data(), 16, 0, nullptr, 0);
  log.AddEntry(TaaBufferLogArray::KindBlob, Filled(600, 0xB2), -1, second, 2);
  bdf.FailAt = 1;
  bdf.Partial = 10;
  EXPECT_EQ(MessageOf([&] { log.FlushBlobBuffers(); }),
            "TaaBufferLogArray.FlushBuffers - error writing data to blob file, xx = 10, bc = 512");
  EXPECT_EQ(log.Count, 3);
  EXPECT_EQ(log.Buffers.TotalSize, 700 + (16 + 4) + 600);
  bdf.Done.clear();
  EXPECT_TRUE(log.FlushBlobBuffers());
  const std::vector<std::pair<std::int64_t, std::int32_t>> expect = {{0, 3 * 512}, {6 * 512, 512}};
  EXPECT_EQ(bdf.Done, expect);
  ASSERT_EQ(log.Count, 1);
  EXPECT_EQ(log.Entries[0].Kind, TaaBufferLogArray::KindRecord);
  const std::string file = WholeFile(bdf);
  ASSERT_EQ(file.size(), 7u * 512);
  EXPECT_EQ(file.substr(0, 700), std::string(700, '\xA1'));
  EXPECT_EQ(file.substr(700, 324), std::string(324, '\0'));
  EXPECT_EQ(file.substr(1024, 512), std::string(512, '\xB2'));
  EXPECT_EQ(file.substr(6 * 512, 88), std::string(88, '\xB2'));
  EXPECT_EQ(file.substr(6 * 512 + 88), std::string(424, '\0'));
  EXPECT_EQ(WholeFile(*dat), "");
}

TEST(BuffersArray, SizesAndRelease) {
  TaaBuffersArray b(5);
  EXPECT_EQ(b.Add(nullptr, 4), 0);
  EXPECT_EQ(BytesOf(b.Items[0]), Filled(4, 0));
  EXPECT_EQ(b.Add(Filled(3, 9)), 1);
  EXPECT_EQ(b.Add(Filled(2, 8).data(), 2), 2);
  EXPECT_EQ(b.TotalSize, 9);
  b.DeleteFirst(2);
  EXPECT_EQ(b.Count, 1);
  EXPECT_EQ(BytesOf(b.Items[0]), Filled(2, 8));
  EXPECT_EQ(b.TotalSize, 2);
  const std::int32_t room = b.Capacity;
  const TaaLogBlock* items = b.Items.data();
  b.SetCount(0);
  EXPECT_EQ(b.TotalSize, 0);
  EXPECT_EQ(b.GrowDelta, 10);
  EXPECT_EQ(b.ShrinkDelta, 10);
  // The emptied array keeps its room: filled again, its storage stays where it was.
  EXPECT_EQ(b.Capacity, room);
  for (std::int32_t i = 0; i < room; ++i) EXPECT_EQ(b.Add(Filled(1, 7).data(), 1), i);
  EXPECT_EQ(b.Items.data(), items);
  EXPECT_EQ(BytesOf(b.Items[0]), Filled(1, 7));
}

// Small blocks are carved from chunks: across chunk ends, after some are dropped, and
// once the emptied array is filled again, every block holds its own bytes. The chunks
// go back to the pool when the array goes, and the next array's blocks use their memory.
TEST(BuffersArray, ChunkedBlocksKeepTheirBytes) {
  TaaPageBufferPool pool;
  const std::uint8_t* firstBlock = nullptr;
  {
    TaaBuffersArray b;
    b.Pool = &pool;
    const std::size_t small = 8000, large = TaaBuffersArray::ChunkBytes / 8;
    auto fill = [&](std::uint8_t Salt) {
      for (std::int32_t i = 0; i < 600; ++i) {
        const std::size_t size = i % 100 == 99 ? large : small + std::size_t(i % 7);
        EXPECT_EQ(b.Add(Filled(size, std::uint8_t(i + Salt)).data(), std::int32_t(size)), i);
      }
    };
    auto check = [&](const std::vector<std::int32_t>& Which, std::uint8_t Salt) {
      ASSERT_EQ(b.Count, std::int32_t(Which.size()));
      for (std::size_t k = 0; k < Which.size(); ++k) {
        const std::int32_t i = Which[k];
        const std::size_t size = i % 100 == 99 ? large : small + std::size_t(i % 7);
        ASSERT_EQ(BytesOf(b.Items[k]), Filled(size, std::uint8_t(i + Salt))) << "block " << i;
        EXPECT_EQ(b.Sizes[k], std::int32_t(size));
      }
    };
    fill(0);
    std::vector<std::int32_t> all(600), odd;
    for (std::int32_t i = 0; i < 600; ++i) all[std::size_t(i)] = i;
    check(all, 0);
    for (std::int32_t i = 1; i < 600; i += 2) odd.push_back(i);
    b.KeepOnly(odd);
    check(odd, 0);
    std::int64_t total = 0;
    for (std::int32_t i : odd) total += i % 100 == 99 ? std::int64_t(large) : std::int64_t(small + std::size_t(i % 7));
    EXPECT_EQ(b.TotalSize, total);
    b.SetCount(0);
    fill(77);
    check(all, 77);
    firstBlock = b.Items[0].data();
  }
  EXPECT_GE(pool.HeldBytes(), TaaBuffersArray::ChunkBytes);
  TaaBuffersArray next;
  next.Pool = &pool;
  next.Add(Filled(100, 5).data(), 100);
  EXPECT_EQ(next.Items[0].data(), firstBlock);
  EXPECT_EQ(BytesOf(next.Items[0]), Filled(100, 5));
}

// A borrowed block shows its owner's bytes as they are now, until the owner has the
// array copy those in a range it is about to reuse; blocks elsewhere stay borrowed, also
// after older blocks are dropped and the rest move down.
TEST(BuffersArray, BorrowedBlocksAreCopiedOnlyWhenTheirOwnerAsks) {
  std::vector<std::uint8_t> pageA = Filled(64, 1), pageB = Filled(64, 2);
  TaaBuffersArray b;
  b.Add(Filled(8, 9).data(), 8);
  EXPECT_EQ(b.AddBorrowed(pageA.data(), 16), 1);
  EXPECT_EQ(b.AddBorrowed(pageB.data() + 16, 16), 2);
  EXPECT_EQ(b.AddBorrowed(pageA.data() + 48, 16), 3);
  EXPECT_EQ(b.TotalSize, 8 + 3 * 16);
  EXPECT_EQ(b.Items[1].data(), pageA.data());  // no copy
  pageA[0] = 5;  // the owner's change shows
  EXPECT_EQ(b.Items[1].data()[0], 5);
  b.DeleteFirst(1);
  b.OwnBorrowed(pageA.data(), pageA.data() + pageA.size());
  std::fill(pageA.begin(), pageA.end(), 0);
  std::vector<std::uint8_t> firstA(16, 1);
  firstA[0] = 5;
  EXPECT_EQ(BytesOf(b.Items[0]), firstA);
  EXPECT_EQ(BytesOf(b.Items[2]), Filled(16, 1));
  EXPECT_EQ(b.Items[1].data(), pageB.data() + 16);  // page B's block is still borrowed
  pageB[16] = 7;
  EXPECT_EQ(b.Items[1].data()[0], 7);
  b.OwnBorrowed(pageB.data(), pageB.data() + pageB.size());
  std::fill(pageB.begin(), pageB.end(), 0);
  std::vector<std::uint8_t> middleB(16, 2);
  middleB[0] = 7;
  EXPECT_EQ(BytesOf(b.Items[1]), middleB);
  // Too large to borrow: copied at once.
  std::vector<std::uint8_t> big = Filled(TaaBuffersArray::ChunkBytes / 8, 3);
  const std::int32_t at = b.AddBorrowed(big.data(), std::int32_t(big.size()));
  EXPECT_NE(b.Items[std::size_t(at)].data(), big.data());
  EXPECT_EQ(BytesOf(b.Items[std::size_t(at)]), big);
}

// The buffer a BLOB pass gathers its runs in is kept for the next pass: what a value
// leaves of its run is zeros, never bytes an earlier pass gathered, also after a value
// far larger than a gathered write and after a failed pass.
TEST(BufferLog, BlobPassesShowNoEarlierPassBytes) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* dat = store.OpenFile("t.dat", true, false, false);
  TFlakyFile bdf;
  TaaBufferLogArray log(dat, &bdf, 512, 0, 0);
  constexpr std::int32_t Huge = 10 << 20;  // more than twice the largest gathered write
  const std::pair<std::int32_t, std::uint8_t> values[] = {{3 * 512, 0xA1}, {Huge, 0xC3}, {100, 0xB2}, {700, 0xD4}};
  std::string expect;
  std::int32_t block = 0;
  for (const auto& [size, v] : values) {
    const std::int32_t blocks = (size + 511) / 512;
    const BLOBPartType run[] = {{block, blocks}};
    log.AddEntry(TaaBufferLogArray::KindBlob, Filled(std::size_t(size), v), -1, run, 1);
    if (v == 0xD4) {
      bdf.FailAt = bdf.Writes;
      bdf.Partial = 10;
      EXPECT_THROW(log.FlushBlobBuffers(), Exception);
    }
    EXPECT_TRUE(log.FlushBlobBuffers());
    expect += std::string(std::size_t(size), char(v)) + std::string(std::size_t(blocks * 512 - size), '\0');
    block += blocks;
  }
  const std::string file = WholeFile(bdf);
  ASSERT_EQ(file.size(), expect.size());
  EXPECT_TRUE(file == expect);
}

// The log's record map against a plain map: a run of appends each the next entry, then
// record numbers in runs, scattered and colliding, set again (those of the first run
// too), past several growths, emptied and filled again.
TEST(BufferLog, PendingRecordMapAgreesWithAPlainMap) {
  TaaPendingRecordMap map;
  std::map<std::int32_t, std::int32_t> model;
  std::mt19937 rng(7);
  std::int32_t wrong = 0;
  for (int round = 0; round < 3; ++round) {
    const std::int32_t base = 1000 * round;
    for (std::int32_t i = 0; i < 7000; ++i) {
      std::int32_t rec = 0;
      switch (i < 2000 ? 5 : rng() % 5) {
        case 0: rec = i; break;  // appended in order
        case 1: rec = std::int32_t(rng() % 64); break;  // the same few again
        case 2: rec = std::int32_t(rng() % 2000000000); break;
        case 3: rec = base + std::int32_t(rng() % 2000); break;  // a record of the first run again
        case 4: rec = std::int32_t((rng() % 100) << 7); break;  // numbers a hash step apart
        default: rec = base + i; break;  // the first run
      }
      map.Set(rec, i);
      model[rec] = i;
    }
    map.Set(-1, 5);  // no record: not kept
    EXPECT_EQ(map.Count(), std::int32_t(model.size()));
    for (const auto& [rec, index] : model) wrong += map.Find(rec) != index;
    for (std::int32_t probe = -3; probe < 5000; ++probe)
      wrong += map.Find(probe) != (model.count(probe) ? model[probe] : -1);
    map.Clear();
    model.clear();
    EXPECT_EQ(map.Find(0), -1);
    EXPECT_EQ(map.Count(), 0);
  }
  EXPECT_EQ(wrong, 0);
}
