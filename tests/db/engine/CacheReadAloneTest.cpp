// Records of large cache pages read alone (the container pages that hold them, not the
// whole page), and the row-identity search by interpolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "db/storage/ESingleFileSystem.h"
#include "tests/db/engine/CacheTestSupport.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;

namespace cachereadalone {

// 9,201 records of 57 bytes a page (512 KiB): large enough to be read record by record.
constexpr std::int32_t Hint = 27600;
constexpr std::int32_t PerPage = 9201;

// A memory file that counts its reads.
class TCountingFile : public TMemoryFile {
public:
  TCountingFile() : TMemoryFile(nullptr, "counting", false, false) { Open(true); }
  std::int32_t Read(void* Buffer, std::int32_t Count) override {
    ++Reads;
    return TMemoryFile::Read(Buffer, Count);
  }
  std::int32_t Reads = 0;
};

// Whether a read gives the image: all of it, or for an encrypted table the part before
// the checksum area (which holds the record's checksum once stored).
bool SameRecord(const CacheTable& T, const std::vector<std::uint8_t>& Got, const std::vector<std::uint8_t>& Want) {
  if (!T.dm.EncryptionOn) return Got == Want;
  return Got.size() == Want.size() && std::equal(Got.begin(), Got.begin() + T.dm.CrcOffset, Want.begin());
}

}  // namespace cachereadalone

using namespace cachereadalone;

// Records around every container page boundary of the data file, in a container and in
// memory, plain and encrypted, read alone in scattered order: each equals what was
// written, a pending image beats the file's bytes also for a record that came with
// another one's read, and no page was loaded whole.
TEST(RecordsReadAlone, EqualWhatWasWrittenAtContainerPageBoundaries) {
  for (bool container : {true, false}) {
    for (const char* password : {"", "secret"}) {
      SCOPED_TRACE(std::string(container ? "container" : "memory") + (*password ? ", encrypted" : ", plain"));
      testsupport::TempDir dir;
      TESFSPlainFileSystem box(dir.file("c.mbd"), "", pfsContainerStore, dfmNormal, false, false, true);
      TMemoryPlainFileSystem memory("MEMORY");
      TAbstractFile* dat =
          container ? box.OpenFile("t.dat", true, false, false) : memory.OpenFile("t.dat", true, false, false);
      CacheTable t(dat, false, Hint, password);
      ASSERT_TRUE(t.Cache().LargeMode);
      ASSERT_EQ(t.Cache().RecordsPerPage, PerPage);
      const std::int32_t n = 3 * PerPage + 500;
      for (std::int32_t i = 0; i < n; ++i) t.Append(t.Image(i, 0));
      t.Log().FlushBuffers();
      // Pending images of two records that lie next to probed ones.
      t.Log(501, t.Image(501, 7).data());
      t.Log(3000, t.Image(3000, 7).data());
      t.OpenCache();
      const std::int64_t unit = container ? box.Container->PFM->GetPageDataSize() : 4096;
      std::vector<std::int32_t> probes;
      // Every seventh edge (a page's reads alone stay below the count that loads it
      // whole): the record that straddles the edge or starts at it; its neighbours are
      // read right after it.
      for (std::int64_t edge = unit; edge < t.dm.DataOffset + std::int64_t(n) * t.dm.RecordSize; edge += 7 * unit)
        probes.push_back(std::int32_t((edge - t.dm.DataOffset) / t.dm.RecordSize));
      probes.insert(probes.end(), {500, 502, 2999, 3001, 0, n - 1});
      std::mt19937 rng(31);
      std::shuffle(probes.begin(), probes.end(), rng);
      for (std::int32_t r : probes) {
        const std::int32_t version = r == 501 || r == 3000 ? 7 : 0;
        EXPECT_TRUE(SameRecord(t, t.Read(r), t.Image(r, version))) << "record " << r;
        // Kept images of the neighbours read with it answer as well.
        for (std::int32_t k : {r - 1, r + 1})
          if (k >= 0 && k < n) {
            EXPECT_TRUE(SameRecord(t, t.Read(k), t.Image(k, k == 501 || k == 3000 ? 7 : 0))) << "record " << k;
          }
      }
      // Pages 0 to 2 (page 3, with the last record, is held from the first read on).
      for (std::int32_t page = 0; page < 3; ++page) EXPECT_EQ(t.Cache().PageIndex->IndexOf(page), -1) << page;
      // A run in order loads its page whole, and the page answers the same.
      for (std::int32_t r = PerPage + 200; r < PerPage + 500; ++r)
        EXPECT_TRUE(SameRecord(t, t.Read(r), t.Image(r, 0))) << r;
      EXPECT_GE(t.Cache().PageIndex->IndexOf(1), 0);
      for (std::int32_t r : {PerPage, 2 * PerPage - 1, PerPage + 3000})
        EXPECT_TRUE(SameRecord(t, t.Read(r), t.Image(r, 0))) << r;
      if (container) box.CloseFile(dat);
    }
  }
}

// A record of a locked page that a read alone of its neighbour also fetched is not kept
// from that read: the write that follows the lock goes to the page, and once the page
// is gone the record must read as written, not as the neighbour's read found it.
TEST(RecordsReadAlone, RecordsOfHeldPagesAreNotKeptFromANeighboursRead) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(store.OpenFile("t.dat", true, false, false), false, Hint);
  for (std::int32_t i = 0; i < 3 * PerPage; ++i) t.Append(t.Image(i, 0));
  t.Log().FlushBuffers();
  t.OpenCache();
  TaaRecordsArray& c = t.Cache();
  const std::int32_t last = PerPage - 1, next = PerPage;  // the last record of page 0, the first of page 1
  c.LockRecordPage(last);
  ASSERT_GE(c.PageIndex->IndexOf(0), 0);
  EXPECT_EQ(t.Read(next), t.Image(next, 0));  // read alone, with page 0's last record beside it
  ASSERT_EQ(c.PageIndex->IndexOf(1), -1);
  const std::vector<std::uint8_t> written = t.Image(last, 9);
  std::memcpy(c.GetRecordPtr(last), written.data(), written.size());
  t.Log(last, written.data());
  c.UnlockRecordPage(last);
  t.Log().FlushBuffers();
  // Page 0 goes, as reuse would take it.
  const std::int32_t slot = c.PageIndex->ValueOf(0);
  c.PageIndex->Delete(0);
  c.Pages[std::size_t(slot)]->AssignPage(-1);
  EXPECT_EQ(t.Read(last), written);
}

// The interpolating search gives the lower bound a binary search gives, whatever the
// row identities, and on row identities in order with gaps it reads a handful of
// records where a binary search reads thirteen.
TEST(RowIdSearch, GivesTheLowerBoundAndReadsFewRecords) {
  struct Case {
    const char* Name;
    std::vector<std::uint32_t> Ids;
    std::int32_t LastAutoInc;
  };
  std::vector<std::uint32_t> dense, gaps, clustered, duplicates;
  std::mt19937 rng(77);
  for (std::uint32_t i = 1; i <= 5000; ++i) dense.push_back(i);
  for (std::uint32_t i = 1; i <= 60000; ++i)
    if (rng() % 10 != 0) gaps.push_back(i);
  gaps.resize(5000);
  for (std::uint32_t i = 0; i < 2500; ++i) clustered.push_back(i + 1);
  for (std::uint32_t i = 0; i < 2500; ++i) clustered.push_back(4000000000u + i);
  for (std::uint32_t i = 0; i < 3000; ++i) duplicates.push_back(1 + i / 3);
  const Case cases[] = {
      {"dense", dense, 5000},
      {"a tenth deleted", gaps, std::int32_t(gaps.back())},
      {"two clusters far apart", clustered, 2147483647},
      {"a counter below the identities", dense, 10},
      {"a counter far above them", dense, 2000000000},
      {"repeated identities", duplicates, 1000},
      {"one record", {42}, 42},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    auto* file = new TCountingFile;  // the table keeps it to the end of the test
    std::unique_ptr<TAbstractFile> owner(file);
    CacheTable t(file, true);
    t.dm.DataBlocks->MaxBytes = 0;  // every record read goes to the file
    // Records in shuffled order; the list gives them by row identity.
    std::vector<std::int32_t> order(k.Ids.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::int32_t(i);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::int32_t> items(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      items[std::size_t(order[i])] = std::int32_t(i);
      t.Append(t.Image(std::int32_t(k.Ids[std::size_t(order[i])]), 0));
    }
    t.Log().FlushBuffers();
    t.dm.TableHeader.LastAutoInc = k.LastAutoInc;
    std::vector<std::uint32_t> sought = {0,           1,           2,          k.Ids.back(), k.Ids.back() + 1,
                                         0xFFFFFFFFu, 4000000000u, 3999999999u};
    for (int i = 0; i < 300; ++i) sought.push_back(k.Ids[rng() % k.Ids.size()] + std::uint32_t(rng() % 3) - 1);
    const std::int32_t count = std::int32_t(items.size());
    for (std::uint32_t id : sought) {
      const std::int32_t want = std::int32_t(std::lower_bound(k.Ids.begin(), k.Ids.end(), id) - k.Ids.begin());
      EXPECT_EQ(t.dm.RowIdLowerBound(items.data(), count, id), want) << id;
    }
    if (k.Name == std::string("dense") || k.Name == std::string("a tenth deleted")) {
      // A fresh cache: every record the search looks at is one read of the file.
      t.OpenCache();
      int most = 0;
      for (int i = 0; i < 200; ++i) {
        const std::uint32_t id = k.Ids[rng() % k.Ids.size()];
        t.OpenCache();
        file->Reads = 0;
        t.dm.RowIdLowerBound(items.data(), count, id);
        most = std::max(most, file->Reads);
      }
      EXPECT_LE(most, k.Name == std::string("dense") ? 3 : 6);
    }
  }
}

// A record read alone brings the one before it and the two after it (small records):
// the reads that follow it in a search cost no further read of the file, even when they
// lie across a container page boundary from it.
TEST(RecordsReadAlone, TheRecordsNextToOneReadAloneComeWithIt) {
  auto* file = new TCountingFile;
  std::unique_ptr<TAbstractFile> owner(file);
  CacheTable t(file, false, Hint);
  for (std::int32_t i = 0; i < 2 * PerPage + 10; ++i) t.Append(t.Image(i, 0));
  t.Log().FlushBuffers();
  t.OpenCache();
  t.Read(2 * PerPage);  // the current page, loaded at the first read
  // The record after r straddles a 4 KiB boundary: r ends before it.
  const std::int64_t edge = 40 * 4096;
  const std::int32_t r = std::int32_t((edge - t.dm.DataOffset) / t.dm.RecordSize) - 1;
  file->Reads = 0;
  EXPECT_EQ(t.Read(r), t.Image(r, 0));
  EXPECT_EQ(file->Reads, 1);
  for (std::int32_t k : {r - 1, r + 1, r + 2}) EXPECT_EQ(t.Read(k), t.Image(k, 0)) << k;
  EXPECT_EQ(file->Reads, 1);
  EXPECT_EQ(t.Cache().PageIndex->IndexOf(0), -1);
}
