// Record page buffers kept by the store's database manager between table opens: kept
// by size within a bound, and never showing a closed table's bytes to the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>

#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/engine/QorTable_Session.h"
#include "tests/db/engine/CacheTestSupport.h"
#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;

TEST(PageBufferPool, KeepsBuffersBySizeWithinItsBound) {
  TaaPageBufferPool pool;
  const std::size_t size = TaaPageBufferPool::MinBytes * 2;
  auto first = pool.Take(size);
  ASSERT_TRUE(first);
  std::uint8_t* kept = first.get();
  pool.Give(std::move(first), size);
  EXPECT_EQ(pool.HeldBytes(), size);
  // Another size gets a buffer of its own; the same size gets the kept one.
  auto other = pool.Take(size + 1);
  EXPECT_NE(other.get(), kept);
  EXPECT_EQ(pool.HeldCount(), 1u);
  bool fresh = false;
  auto again = pool.Take(size, &fresh);
  EXPECT_EQ(again.get(), kept);
  EXPECT_EQ(pool.HeldBytes(), 0u);
  // Only a buffer given back faulted in whole counts as not fresh.
  EXPECT_TRUE(fresh);
  pool.Give(std::move(again), size, true);
  again = pool.Take(size, &fresh);
  EXPECT_EQ(again.get(), kept);
  EXPECT_FALSE(fresh);
  auto another = pool.Take(size, &fresh);
  EXPECT_TRUE(fresh);
  // Small buffers are left to the allocator; past the bound buffers are freed.
  pool.Give(pool.Take(TaaPageBufferPool::MinBytes - 1), TaaPageBufferPool::MinBytes - 1);
  EXPECT_EQ(pool.HeldCount(), 0u);
  const std::size_t big = TaaPageBufferPool::MaxBytes / 3;
  for (int i = 0; i < 4; ++i) pool.Give(pool.Take(big + std::size_t(i)), big + std::size_t(i));
  EXPECT_EQ(pool.HeldCount(), 2u);
  EXPECT_LE(pool.HeldBytes(), TaaPageBufferPool::MaxBytes);
  pool.Clear();
  EXPECT_EQ(pool.HeldBytes(), 0u);
  EXPECT_EQ(pool.HeldCount(), 0u);
}

// Scratch vectors come back emptied with at least the room asked for: the smallest kept
// one that has it, else a new one. Small ones are not kept; kept ones count to the bound.
TEST(PageBufferPool, KeepsScratchVectorsByRoom) {
  TaaPageBufferPool pool;
  const std::size_t room = TaaPageBufferPool::MinBytes * 4;
  std::vector<std::uint8_t> a = pool.TakeScratch(room), b = pool.TakeScratch(room * 2);
  EXPECT_TRUE(a.empty());
  EXPECT_GE(a.capacity(), room);
  EXPECT_GE(b.capacity(), room * 2);
  a.assign(room, 7);
  const std::uint8_t* aData = a.data();
  const std::uint8_t* bData = b.data();
  pool.GiveScratch(std::move(b));
  pool.GiveScratch(std::move(a));
  EXPECT_EQ(pool.HeldCount(), 2u);
  EXPECT_GE(pool.HeldBytes(), room * 3);
  std::vector<std::uint8_t> again = pool.TakeScratch(room / 2);
  EXPECT_EQ(again.data(), aData);
  EXPECT_TRUE(again.empty());
  std::vector<std::uint8_t> larger = pool.TakeScratch(room + 1);
  EXPECT_EQ(larger.data(), bData);
  EXPECT_EQ(pool.HeldBytes(), 0u);
  // Growing one in place hands its old memory back to the pool.
  TaaPageBufferPool::ReserveScratch(again, room * 8, &pool);
  EXPECT_GE(again.capacity(), room * 8);
  EXPECT_EQ(pool.HeldCount(), 1u);
  pool.GiveScratch(std::vector<std::uint8_t>(16));
  EXPECT_EQ(pool.HeldCount(), 1u);
  for (int i = 0; i < 3; ++i) pool.GiveScratch(pool.TakeScratch(TaaPageBufferPool::MaxBytes / 3 + std::size_t(i)));
  EXPECT_LE(pool.HeldBytes(), TaaPageBufferPool::MaxBytes);
  pool.Clear();
  EXPECT_EQ(pool.HeldCount(), 0u);
}

TEST(PageBufferPool, ATableOnAnotherTablesBuffersShowsOnlyItsOwnRecords) {
  FolderDb db;
  const std::vector<FieldSpec> fields = {{"Title", ftString, 250}, {"N", ftInteger}};
  db.Create("A", fields);
  db.Create("B", fields);
  TQorDatabaseManager* manager = GetDatabaseManager(db.Db);
  ASSERT_TRUE(manager);
  TaaPageBufferPool& pool = manager->PageBuffers();
  const std::string stale(250, 'A');
  {
    std::unique_ptr<TQorDataset> a(db.Dataset("A"));
    a->Open();
    for (int i = 0; i < 300; ++i) {
      a->Insert();
      a->FieldByName("Title")->SetAsString(stale);
      a->FieldByName("N")->SetAsInteger(777);
      a->Post();
    }
    a->Close();
    a->Open();  // a cache filled from the file, then let go
    int n = 0;
    for (a->First(); !a->Eof(); a->Next()) n += a->FieldByName("N")->AsInteger() == 777;
    EXPECT_EQ(n, 300);
    a->Close();
  }
  const std::size_t keptAfterA = pool.HeldCount();
  ASSERT_GT(keptAfterA, 0u);

  std::unique_ptr<TQorDataset> b(db.Dataset("B"));
  b->Open();
  b->Insert();
  b->FieldByName("Title")->SetAsString("b0");
  b->FieldByName("N")->SetAsInteger(1);
  b->Post();
  b->Insert();  // nothing set: both fields stay NULL
  b->Post();
  b->Close();
  b->Open();
  std::set<std::string> titles;
  int nulls = 0, rows = 0;
  for (b->First(); !b->Eof(); b->Next()) {
    ++rows;
    titles.insert(b->FieldByName("Title")->AsString());
    nulls += b->FieldByName("Title")->IsNull() && b->FieldByName("N")->IsNull();
    EXPECT_NE(b->FieldByName("N")->AsInteger(), 777);
  }
  // B's pages came from the buffers A left.
  EXPECT_LT(pool.HeldCount(), keptAfterA);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(b->RecordCount(), 2);
  EXPECT_EQ(nulls, 1);
  EXPECT_EQ(titles, (std::set<std::string>{"", "b0"}));
  EXPECT_TRUE(b->Locate("N", Variant(1), {}));
  EXPECT_FALSE(b->Locate("N", Variant(777), {}));
  b->Close();
}

namespace {
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}
}  // namespace

// A large record page has its memory faulted in at once when it starts to fill, its
// bytes as written before the request: appending a page's worth of records takes
// almost no page faults (one per 4 KiB without the request).
TEST(PageBufferPool, LargePagesComeFaultedInWhenTheyFill) {
  for (std::size_t size : {TaaPageBufferPool::PrefaultFrom, std::size_t(3) << 20}) {
    // Memory the process has never touched: a mapping of its own, filled to check that
    // the request keeps what is there.
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(mapped);
    std::memset(bytes, 0x5A, size / 2);
    const bool done = TaaPageBufferPool::Prefault(bytes, size);
    EXPECT_TRUE(std::all_of(bytes, bytes + size / 2, [](std::uint8_t b) { return b == 0x5A; })) << size;
    EXPECT_TRUE(std::all_of(bytes + size / 2, bytes + size, [](std::uint8_t b) { return b == 0; })) << size;
    munmap(mapped, size);
    if (!done) GTEST_SKIP() << "the system does not fault memory in on request";
  }
  TMemoryFile dat(nullptr, "t.dat", false, false);
  dat.Open(true);
  enginetest::CacheTable t(&dat, false);
  const std::int32_t records = std::int32_t((std::size_t(3) << 20) / std::size_t(t.dm.RecordSize));
  TRecordsPage page(records, &t.dm);
  const std::vector<std::uint8_t> image = t.Image(1, 1);
  // The first record starts the fill (the request's own faults count too); the rest
  // find their memory there.
  page.AppendRecord(image.data());
  const long before = MinorFaults();
  for (std::int32_t i = 1; i < records; ++i) page.AppendRecord(image.data());
  EXPECT_LT(MinorFaults() - before, long(std::size_t(records) * std::size_t(t.dm.RecordSize) / 4096 / 4));
  EXPECT_EQ(std::memcmp(page.GetRecordPtr(records - 1), image.data(), image.size()), 0);
}
