// Record page buffers kept by the store's database manager between table opens: their
// memory kept within a bound, and never showing a closed table's bytes to the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>

#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/engine/QorTable_Session.h"
#include "tests/db/engine/CacheTestSupport.h"
#include "tests/db/engine/DatasetTestSupport.h"

using namespace datasettest;

// Buffers come from runs: one given back is taken again whole, a run no buffer uses is
// kept and cut again for another size, and past the bound unused runs are let go.
TEST(PageBufferPool, KeepsRunMemoryForAnySizeWithinItsBound) {
  TaaPageBufferPool pool;
  const std::size_t size = TaaPageBufferPool::MinBytes * 2;
  TaaPageMemory first = pool.Take(size), second = pool.Take(size);
  ASSERT_TRUE(first && second);
  std::uint8_t* at = first.get();
  EXPECT_GE(std::size_t(std::abs(second.get() - at)), size);
  pool.Give(std::move(first), size);
  bool fresh = false;
  TaaPageMemory again = pool.Take(size, &fresh);
  EXPECT_EQ(again.get(), at);
  // Only a buffer given back faulted in whole counts as not fresh.
  EXPECT_TRUE(fresh);
  pool.Give(std::move(again), size, true);
  again = pool.Take(size, &fresh);
  EXPECT_EQ(again.get(), at);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(pool.HeldCount(), 0u);
  pool.Give(std::move(again), size, true);
  pool.Give(std::move(second), size, true);
  EXPECT_EQ(pool.HeldCount(), 1u);
  EXPECT_EQ(pool.HeldBytes(), TaaPageRuns::SharedRunBytes);
  TaaPageMemory other = pool.Take(size * 3, &fresh);
  EXPECT_EQ(other.get(), at);
  EXPECT_TRUE(fresh);
  EXPECT_EQ(pool.HeldCount(), 0u);
  pool.Give(std::move(other), size * 3);
  // Small buffers are left to the allocator.
  pool.Give(pool.Take(TaaPageBufferPool::MinBytes - 1), TaaPageBufferPool::MinBytes - 1);
  EXPECT_EQ(pool.HeldCount(), 1u);
  // Larger buffers get runs of their own.
  const std::size_t limit = std::size_t(96) << 20;
  pool.SetLimit(limit);
  const std::size_t big = limit / 3;
  std::vector<TaaPageMemory> bigs;
  for (int i = 0; i < 4; ++i) bigs.push_back(pool.Take(big + std::size_t(i)));
  for (int i = 0; i < 4; ++i) pool.Give(std::move(bigs[std::size_t(i)]), big + std::size_t(i));
  EXPECT_LE(pool.HeldBytes(), limit);
  EXPECT_GE(pool.HeldBytes(), 2 * big);
  pool.Clear();
  EXPECT_EQ(pool.HeldBytes(), 0u);
  EXPECT_EQ(pool.HeldCount(), 0u);
}

// Sizes a run holds equally many of share its slots: the buffers of different owners
// fill one run (whose first touch costs it whole) instead of each starting its own,
// and no run holds fewer buffers than it would of one exact size.
TEST(PageBufferPool, SizesOfOneClassShareRuns) {
  TaaPageBufferPool pool;
  // Two of each fit a run: a buffer of 1 MiB less a page, and a page of 1,100 records
  // of 913 bytes.
  // Two buffers taken, filled and given back: how far apart they were.
  auto apart = [&pool](std::size_t A, std::size_t B) {
    TaaPageMemory a = pool.Take(A), b = pool.Take(B);
    EXPECT_TRUE(a && b);
    if (!a || !b) return std::size_t(0);
    std::memset(a.get(), 0x5A, A);
    std::memset(b.get(), 0xA5, B);
    const std::size_t distance = std::size_t(std::abs(a.get() - b.get()));
    pool.Give(std::move(a), A);
    pool.Give(std::move(b), B);
    return distance;
  };
  const std::size_t chunk = (std::size_t(1) << 20) - 4096, page = 1100 * 913;
  EXPECT_LT(apart(chunk, page), TaaPageRuns::SharedRunBytes);
  EXPECT_EQ(pool.HeldBytes(), TaaPageRuns::SharedRunBytes);
  // Past half a run, a buffer has a run to itself.
  const std::size_t over = (std::size_t(1) << 20) + 4096;
  EXPECT_GE(apart(over, over), TaaPageRuns::SharedRunBytes);
  pool.Clear();
  // Five of 384 KiB fit a run, and so do five of any size between them and a fifth of it.
  std::vector<TaaPageMemory> five;
  for (std::size_t size : {std::size_t(384) << 10, std::size_t(360) << 10, std::size_t(400) << 10,
                           std::size_t(350) << 10, std::size_t(409) << 10}) {
    five.push_back(pool.Take(size));
    ASSERT_TRUE(five.back());
    std::memset(five.back().get(), 0x77, size);
  }
  for (TaaPageMemory& m : five) pool.Give(std::move(m), std::size_t(350) << 10);
  EXPECT_EQ(pool.HeldCount(), 1u);
  EXPECT_EQ(pool.HeldBytes(), TaaPageRuns::SharedRunBytes);
}

// As a source of arrays' memory the pool lends slots of its runs and takes back only
// its own blocks; a run with a block out is never let go.
TEST(PageBufferPool, LendsBlocksFromItsRuns) {
  TaaPageBufferPool pool;
  const std::size_t size = TaaPageBufferPool::MinBytes * 5;
  void* block = pool.TakeBlock(size);
  ASSERT_TRUE(block);
  std::memset(block, 0x11, size);
  pool.Clear();
  EXPECT_EQ(pool.HeldCount(), 0u);
  std::memset(block, 0x22, size);  // the sanitizer build reports a run let go too soon
  int heapBlock = 0;
  EXPECT_FALSE(pool.GiveBlock(&heapBlock, sizeof heapBlock));
  EXPECT_EQ(pool.TakeBlock(TaaPageBufferPool::MinBytes - 1), nullptr);
  EXPECT_TRUE(pool.GiveBlock(block, size));
  EXPECT_EQ(pool.HeldCount(), 1u);
  // The same memory serves the next block.
  void* again = pool.TakeBlock(size);
  EXPECT_EQ(again, block);
  EXPECT_TRUE(pool.GiveBlock(again, size));
}

// A buffer holds its run: it stays usable after the pool goes.
TEST(PageBufferPool, BuffersOutliveThePool) {
  TaaPageMemory kept;
  {
    TaaPageBufferPool pool;
    kept = pool.Take(TaaPageBufferPool::MinBytes * 4);
    TaaPageMemory dropped = pool.Take(TaaPageBufferPool::MinBytes * 4);
    ASSERT_TRUE(kept && dropped);
  }
  std::memset(kept.get(), 0x3C, TaaPageBufferPool::MinBytes * 4);
  EXPECT_EQ(kept.get()[TaaPageBufferPool::MinBytes * 4 - 1], 0x3C);
  // Reset to heap memory, the handle frees it as heap memory.
  kept.reset(new std::uint8_t[16]);
  kept.reset();
}

// Tables of one store close on different threads: buffers taken and given back at the
// same time never share memory.
TEST(PageBufferPool, ThreadsNeverShareABuffer) {
  TaaPageBufferPool pool;
  const std::size_t sizes[] = {TaaPageBufferPool::MinBytes, TaaPageBufferPool::MinBytes * 3};
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const std::size_t size = sizes[std::size_t(round + t) % 2];
        TaaPageMemory b = pool.Take(size);
        if (!b) continue;
        std::memset(b.get(), t + 1, size);
        std::this_thread::yield();
        if (!std::all_of(b.get(), b.get() + size, [&](std::uint8_t c) { return c == t + 1; })) ++clashes;
        pool.Give(std::move(b), size, round % 3 == 0);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(clashes.load(), 0);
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
  const std::size_t limit = std::size_t(24) << 20;
  pool.SetLimit(limit);
  for (int i = 0; i < 3; ++i) pool.GiveScratch(pool.TakeScratch(limit / 3 + std::size_t(i)));
  EXPECT_LE(pool.HeldBytes(), limit);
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
