// The record page cache: shapes, page reuse, the switch to the small shape, page
// locks and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "tests/db/engine/CacheTestSupport.h"
#include "tests/db/engine/EngineTestSupport.h"

using namespace enginetest;

namespace {

TAbstractFile* NewDat(TMemoryPlainFileSystem& Store) { return Store.OpenFile("t.dat", true, false, false); }

// A memory file whose reads raise while Failing is set.
class TFailingReadFile : public TMemoryFile {
public:
  TFailingReadFile() : TMemoryFile(nullptr, "failing", false, false) { Open(true); }
  std::int32_t Read(void* Buffer, std::int32_t Count) override {
    if (Failing) throw Exception("read failed");
    return TMemoryFile::Read(Buffer, Count);
  }
  bool Failing = false;
};

}  // namespace

TEST(RecordsCache, ShapesFromTheCountHint) {
  TMemoryPlainFileSystem store("MEMORY");
  struct Case {
    bool Small;
    std::int32_t Hint;
    bool Large;
    std::int32_t PerPage, Pages;
  } cases[] = {
      {false, 1000, true, 334, 50}, {false, -1, true, 1000, 50}, {false, 0, true, 1, 50},
      {false, -7, true, 1000, 50},  {true, 1000, false, 1, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Hint);
    CacheTable t(NewDat(store), c.Small, c.Hint);
    EXPECT_EQ(t.Cache().LargeMode, c.Large);
    EXPECT_EQ(t.Cache().RecordsPerPage, c.PerPage);
    EXPECT_EQ(t.Cache().PageCount, c.Pages);
    EXPECT_EQ(t.Cache().CurrentPage, -1);
  }
  // A table that does not fit 50 pages starts small.
  CacheTable big(NewDat(store), false, 30);  // 11 records a page: 550 in the large shape
  for (int i = 0; i < 551; ++i) big.Append(big.Image(i, 0));
  big.Log().FlushBuffers();
  big.OpenCache();
  EXPECT_FALSE(big.Cache().LargeMode);
  EXPECT_EQ(big.Read(550), big.Image(550, 0));
}

// Records of a track list's widths (texts of 1024 and 255 characters, four bytes a
// character): the pages stay at most 1 MiB, and the room is the hint's records or 50 such
// pages, not the room of 50 pages of hint / 3 + 1 records, which is several times the
// memory for records this wide. A table past that room reads every record back from
// the small shape.
TEST(RecordsCache, WideRecordsKeepTheRoomOfFiftyPagesOrTheHint) {
  const std::vector<FieldHeaderType> wide = {{"Path", std::uint8_t(ftString), StringFieldBytes(1024), 0, 1024},
                                             {"Artist", std::uint8_t(ftString), StringFieldBytes(255), 0, 255},
                                             {"Album", std::uint8_t(ftString), StringFieldBytes(255), 0, 255},
                                             {"Title", std::uint8_t(ftString), StringFieldBytes(255), 0, 255},
                                             {"Year", std::uint8_t(ftInteger), 4, 0, 0}};
  TMemoryPlainFileSystem store("MEMORY");
  struct Case {
    std::int32_t Hint;
    std::int32_t Pages;  // of 1 MiB / RecordSize records
  } cases[] = {{1000, 50}, {-1, 50}, {20000, 0}, {100000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Hint);
    CacheTable t(NewDat(store), false, c.Hint, "", wide);
    const std::int32_t size = t.dm.RecordSize;
    ASSERT_GT(size, 7000);
    const std::int32_t perPage = (1 << 20) / size;
    EXPECT_TRUE(t.Cache().LargeMode);
    EXPECT_EQ(t.Cache().RecordsPerPage, perPage);
    // 0: as many pages as hold the hint's records.
    EXPECT_EQ(t.Cache().PageCount, c.Pages ? c.Pages : (c.Hint + perPage - 1) / perPage);
  }
  CacheTable t(NewDat(store), false, 1000, "", wide);
  const std::int32_t room = t.Cache().PageCount * t.Cache().RecordsPerPage;
  for (std::int32_t i = 0; i <= room; ++i) t.Append(t.Image(i, 0));
  t.Log().FlushBuffers();
  t.OpenCache();
  EXPECT_FALSE(t.Cache().LargeMode);
  for (std::int32_t i : {0, 1, room / 2, room - 1, room}) EXPECT_EQ(t.Read(i), t.Image(i, 0)) << i;
}

TEST(RecordsCache, EmptyTableAndPageBoundaries) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), false);
  // The first append goes to page 0, assigned but never read: nothing is on file yet.
  t.Append(t.Image(0, 0));
  TaaRecordsArray& c = t.Cache();
  ASSERT_GE(c.CurrentPage, 0);
  TRecordsPage* current = c.Pages[std::size_t(c.CurrentPage)].get();
  EXPECT_EQ(current->PageNo, 0);
  EXPECT_EQ(current->RecordCount, 1);
  EXPECT_EQ(c.PageIndex->Count, 1);
  for (int i = 1; i < 334; ++i) t.Append(t.Image(i, 0));
  EXPECT_EQ(c.Pages[std::size_t(c.CurrentPage)]->PageNo, 0);
  t.Append(t.Image(334, 0));  // the 335th record
  current = c.Pages[std::size_t(c.CurrentPage)].get();
  EXPECT_EQ(current->PageNo, 1);
  EXPECT_EQ(current->StartRecNo, 334);
  EXPECT_EQ(current->RecordCount, 1);
  // Deleting page 1's only record frees it and makes page 0 current again.
  t.Delete(334);
  EXPECT_EQ(c.Pages[std::size_t(c.CurrentPage)]->PageNo, 0);
  EXPECT_EQ(c.PageIndex->IndexOf(1), -1);
  EXPECT_EQ(current->PageNo, -1);
  // Down to nothing: page 0 stays current and empty.
  while (t.Count() > 0) t.Delete(0);
  current = c.Pages[std::size_t(c.CurrentPage)].get();
  EXPECT_EQ(current->PageNo, 0);
  EXPECT_EQ(current->RecordCount, 0);
  t.Append(t.Image(7, 1));
  EXPECT_EQ(t.Read(0), t.Image(7, 1));
}

// The 50 pages of 334 records hold 16,700; the next append reuses a loaded page and
// asks for the switch, which the append after it makes once no page is locked.
TEST(RecordsCache, SwitchesToTheSmallShapeAtTheFiftyFirstPage) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), false);
  TaaRecordsArray& c = t.Cache();
  for (int i = 0; i < 16700; ++i) t.Append(t.Image(i, 0));
  EXPECT_TRUE(c.LargeMode);
  EXPECT_FALSE(c.ModeCheck);
  EXPECT_EQ(c.PageIndex->Count, 50);
  t.Append(t.Image(16700, 0));
  EXPECT_TRUE(c.LargeMode);
  EXPECT_TRUE(c.ModeCheck);
  EXPECT_EQ(c.Pages[std::size_t(c.CurrentPage)]->PageNo, 50);
  EXPECT_EQ(c.PageIndex->Count, 50);
  EXPECT_EQ(c.PageIndex->IndexOf(0), -1);  // page 0, the least recent, went
  // A locked page holds the switch back.
  c.LockRecordPage(10 * 334);
  t.Append(t.Image(16701, 0));
  EXPECT_TRUE(c.LargeMode);
  c.UnlockRecordPage(10 * 334);
  t.Append(t.Image(16702, 0));
  EXPECT_FALSE(c.LargeMode);
  EXPECT_EQ(c.RecordsPerPage, 1);
  EXPECT_EQ(c.PageCount, 25);
  EXPECT_EQ(c.Pages[std::size_t(c.CurrentPage)]->PageNo, 16702);
  // Every record still reads right, from the log and, after a flush, from the file.
  for (int i : {0, 333, 334, 16699, 16700, 16701, 16702}) EXPECT_EQ(t.Read(i), t.Image(i, 0)) << i;
  t.Log().FlushBuffers();
  for (int i : {0, 5000, 16702}) EXPECT_EQ(t.Read(i), t.Image(i, 0)) << i;
}

TEST(RecordsCache, PendingImageIsReadBeforeTheFile) {
  TMemoryPlainFileSystem store("MEMORY");
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    CacheTable t(NewDat(store), small);
    for (int i = 0; i < 10; ++i) t.Append(t.Image(i, 0));
    t.Log().FlushBuffers();
    t.Log().AddEntry(TaaBufferLogArray::KindRecord, t.Image(4, 2).data(), t.dm.RecordSize, 4, nullptr, 0);
    t.Log().AddEntry(TaaBufferLogArray::KindRecord, t.Image(4, 3).data(), t.dm.RecordSize, 4, nullptr, 0);
    t.OpenCache();  // nothing cached: pages load from file and log
    EXPECT_EQ(t.Read(4), t.Image(4, 3));
    EXPECT_EQ(t.Read(3), t.Image(3, 0));
    EXPECT_EQ(t.Read(5), t.Image(5, 0));
  }
}

// A read of a record's parts gives the newest image's bytes: a page's copy, else the
// log's pending image, else the read layer's.
TEST(RecordsCache, RecordPartsComeFromTheNewestImage) {
  TMemoryPlainFileSystem store("MEMORY");
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    CacheTable t(NewDat(store), small);
    for (int i = 0; i < 40; ++i) t.Append(t.Image(i, 0));
    t.Log().FlushBuffers();
    t.Log().AddEntry(TaaBufferLogArray::KindRecord, t.Image(4, 3).data(), t.dm.RecordSize, 4, nullptr, 0);
    t.OpenCache();
    EXPECT_EQ(t.Read(9), t.Image(9, 0));  // its page now holds it
    // Its name and version, and its end (the row identity).
    const std::vector<TRecordPart> parts = {{0, 25, false}, {t.dm.RecordSize - 9, 9, false}};
    std::vector<std::uint8_t> scratch(std::size_t(t.dm.RecordSize));
    for (const auto& [rec, version] : std::vector<std::pair<int, int>>{{4, 3}, {3, 0}, {9, 0}, {31, 0}}) {
      std::fill(scratch.begin(), scratch.end(), 0xEE);
      const std::uint8_t* got = t.Cache().ReadRecordParts(rec, parts, scratch.data());
      if (small && rec == 31) {
        EXPECT_EQ(got, scratch.data());  // one-record pages: from the read layer
      }
      const std::vector<std::uint8_t> want = t.Image(rec, version);
      for (const TRecordPart& p : parts)
        EXPECT_EQ(std::memcmp(got + p.Offset, want.data() + p.Offset, std::size_t(p.Length)), 0)
            << rec << " at " << p.Offset;
    }
  }
}

TEST(RecordsCache, LocksAndReuse) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), true);
  TaaRecordsArray& c = t.Cache();
  for (int i = 0; i < 40; ++i) t.Append(t.Image(i, 0));
  // Lock 24 pages: with the current page, no slot is left to reuse.
  for (int i = 0; i < 24; ++i) c.LockRecordPage(i);
  EXPECT_EQ(MessageOf([&] { c.GetRecordPtr(30); }), "TaaRecordsArray.GetPageToUse - There are no free pages.");
  c.UnlockRecordPage(5);
  EXPECT_EQ(t.Read(30), t.Image(30, 0));
  EXPECT_EQ(c.PageIndex->IndexOf(5), -1);  // the only unlocked page went
  EXPECT_EQ(MessageOf([&] { c.UnlockRecordPage(5); }), "TaaRecordsArray.UnlockRecordPage - Page is already unloaded.");
  for (int i = 0; i < 24; ++i)
    if (i != 5) c.UnlockRecordPage(i);
  // Pages assigned and never touched leave the index when reused (a stale entry would
  // send their page number to another page).
  for (int i = 0; i < 40; ++i) EXPECT_EQ(t.Read(i), t.Image(i, 0)) << i;
  for (int k = 0; k < c.PageIndex->Count; ++k) {
    const TRecordsPage& p = *c.Pages[std::size_t(c.PageIndex->Values[std::size_t(k)])];
    EXPECT_EQ(p.PageNo, c.PageIndex->Keys[std::size_t(k)]);
  }
}

// Reuse takes a free slot first; otherwise the least recently used page among those
// idle more than 100 ms, starting from the first page that is neither current nor
// locked (ties keep the earlier slot). The reused page's number leaves the index.
TEST(RecordsCache, ReuseRuleAndIndex) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), true);
  TaaRecordsArray& c = t.Cache();
  for (int i = 0; i < 40; ++i) t.Append(t.Image(i, 0));
  for (int i = 0; i < 24; ++i) t.Read(i);
  std::vector<std::int32_t> slots;  // every slot but the current one, in order
  for (std::int32_t s = 0; s < c.PageCount; ++s)
    if (s != c.CurrentPage) slots.push_back(s);
  ASSERT_EQ(slots.size(), 24u);
  const DWORD now = 5000000;
  struct Case {
    const char* Name;
    std::vector<std::pair<int, DWORD>> Idle;  // (index into slots, ms since last access)
    std::vector<int> Locked, Freed;
    int Expected;  // index into slots
  } cases[] = {
      {"all recent: the first", {}, {}, {}, 0},
      {"first locked: the next", {}, {0}, {}, 1},
      {"one idle page", {{5, 500}}, {}, {}, 5},
      {"the older of two idle pages", {{5, 500}, {9, 900}}, {}, {}, 9},
      {"a tie keeps the earlier slot", {{5, 500}, {9, 500}}, {}, {}, 5},
      {"the first page is older still", {{0, 5000}, {5, 500}}, {}, {}, 0},
      {"older but not idle enough", {{3, 100}}, {}, {}, 0},
      {"a free page before idle ones", {{2, 900}}, {}, {7}, 7},
  };
  std::int32_t next = 1000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    for (std::int32_t s : slots) c.Pages[std::size_t(s)]->LastAccess = now - 10;
    for (auto [i, idle] : k.Idle) c.Pages[std::size_t(slots[std::size_t(i)])]->LastAccess = now - idle;
    for (int i : k.Locked) ++c.Pages[std::size_t(slots[std::size_t(i)])]->LockCount;
    for (int i : k.Freed) {
      TRecordsPage& p = *c.Pages[std::size_t(slots[std::size_t(i)])];
      c.PageIndex->Delete(p.PageNo);
      p.AssignPage(-1);
    }
    const std::int32_t victim = slots[std::size_t(k.Expected)];
    const std::int32_t oldNo = c.Pages[std::size_t(victim)]->PageNo;
    const std::int32_t countBefore = c.PageIndex->Count;
    c.ModeCheck = false;
    EXPECT_EQ(c.GetPageToUse(next, now), victim);
    EXPECT_EQ(c.Pages[std::size_t(victim)]->PageNo, next);
    EXPECT_EQ(c.PageIndex->ValueOf(next), victim);
    if (oldNo >= 0) {
      EXPECT_EQ(c.PageIndex->IndexOf(oldNo), -1);
      EXPECT_EQ(c.PageIndex->Count, countBefore);
      EXPECT_TRUE(c.ModeCheck);
    } else {
      EXPECT_EQ(c.PageIndex->Count, countBefore + 1);
    }
    for (int i : k.Locked) --c.Pages[std::size_t(slots[std::size_t(i)])]->LockCount;
    ++next;
  }
  // The index stays sorted and sends every number to the page that holds it.
  for (std::int32_t k = 0; k < c.PageIndex->Count; ++k) {
    if (k > 0) {
      EXPECT_LT(c.PageIndex->Keys[std::size_t(k - 1)], c.PageIndex->Keys[std::size_t(k)]);
    }
    EXPECT_EQ(c.Pages[std::size_t(c.PageIndex->Values[std::size_t(k)])]->PageNo, c.PageIndex->Keys[std::size_t(k)]);
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(t.Read(i), t.Image(i, 0)) << i;
}

namespace {

// What the reuse rule looks at: the current slot and each slot's page.
struct ReuseView {
  struct Slot {
    bool Page;
    std::int32_t PageNo, LockCount;
    DWORD LastAccess;
  };
  std::int32_t Current;
  std::vector<Slot> Slots;
};

ReuseView ViewOf(const TaaRecordsArray& C) {
  ReuseView v{C.CurrentPage, {}};
  for (const auto& p : C.Pages)
    v.Slots.push_back(p ? ReuseView::Slot{true, p->PageNo, p->LockCount, p->LastAccess}
                        : ReuseView::Slot{false, -1, 0, 0});
  return v;
}

// The reuse rule as stated: the slot a read that misses should take at tick Now.
std::int32_t SlotTheRuleGives(const ReuseView& V, DWORD Now) {
  std::int32_t candidate = -1;
  DWORD candidateAccess = 0;
  for (std::int32_t s = 0; s < std::int32_t(V.Slots.size()); ++s) {
    const ReuseView::Slot& p = V.Slots[std::size_t(s)];
    if (s == V.Current || p.LockCount > 0) continue;
    if (!p.Page || p.PageNo == -1) return s;
    if (candidate < 0 || (std::int32_t(Now - p.LastAccess) > 100 && std::int32_t(p.LastAccess - candidateAccess) < 0)) {
      candidate = s;
      candidateAccess = p.LastAccess;
    }
  }
  return candidate;
}

}  // namespace

// Reads that miss choose their slot without a pass over the slots while no page is
// idle; whatever the pages' ages, locks, appends and deletes, the slot taken is the
// one the rule gives. Pauses past 100 ms make every page idle now and then.
TEST(RecordsCache, ReadsReuseByTheRule) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), true);
  TaaRecordsArray& c = t.Cache();
  std::vector<std::vector<std::uint8_t>> rows;
  for (int i = 0; i < 80; ++i) {
    rows.push_back(t.Image(i, 0));
    t.Append(rows.back());
  }
  std::mt19937 rng(2718);
  std::vector<std::int32_t> locked;
  int firstChoices = 0, olderChoices = 0, version = 0;
  for (int op = 0; op < 6000 && !HasFailure(); ++op) {
    if (op % 1500 == 700) std::this_thread::sleep_for(std::chrono::milliseconds(130));
    const std::uint32_t dice = rng() % 100;
    const std::int32_t n = std::int32_t(rows.size());
    if (dice < 4 && locked.size() < 4) {
      locked.push_back(std::int32_t(rng() % std::uint32_t(n)));
      c.LockRecordPage(locked.back());
    } else if (dice < 8 && !locked.empty()) {
      c.UnlockRecordPage(locked.back());
      locked.pop_back();
    } else if (dice < 11) {
      for (std::int32_t r : locked) c.UnlockRecordPage(r);
      locked.clear();
      if (dice < 10) {
        rows.push_back(t.Image(n, ++version));
        t.Append(rows.back());
      } else {
        const std::int32_t r = std::int32_t(rng() % std::uint32_t(n));
        rows[std::size_t(r)] = rows.back();
        rows.pop_back();
        t.Delete(r);
      }
    } else {
      const std::int32_t r = std::int32_t(rng() % std::uint32_t(n));
      const bool miss = c.PageIndex->IndexOf(r) < 0;
      const ReuseView view = ViewOf(c);
      const DWORD before = TaaRecordsArray::Tick();
      EXPECT_EQ(t.Read(r), rows[std::size_t(r)]) << r;
      const DWORD after = TaaRecordsArray::Tick();
      if (!miss) continue;
      // The tick may step during the read: only a choice the same at both ends counts.
      const std::int32_t expected = SlotTheRuleGives(view, before);
      if (SlotTheRuleGives(view, after) != expected) continue;
      EXPECT_EQ(c.PageIndex->ValueOf(r), expected) << "op " << op << ", record " << r;
      // The first slot neither current nor locked is the choice while no page is idle.
      std::int32_t first = 0;
      while (first == view.Current || view.Slots[std::size_t(first)].LockCount > 0) ++first;
      if (expected == first) ++firstChoices;
      else if (view.Slots[std::size_t(expected)].Page && view.Slots[std::size_t(expected)].PageNo != -1) ++olderChoices;
    }
  }
  EXPECT_GT(firstChoices, 100);
  EXPECT_GT(olderChoices, 10);  // idle pages, oldest first
}

TEST(RecordsPage, Messages) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), true);
  for (int i = 0; i < 5; ++i) t.Append(t.Image(i, 0));
  TRecordsPage page(3, &t.dm);
  page.AssignPage(1);  // records 3 to 5
  EXPECT_EQ(MessageOf([&] { page.GetRecordPtr(3); }), "TRecordsPage.GetRecordPtr - Cannot find record");
  EXPECT_EQ(MessageOf([&] { page.DeleteLastRecord(); }), "TRecordsPage.DeleteLastRecord - Page is already empty.");
  EXPECT_EQ(MessageOf([&] { page.ReadRecords(3, 4); }), "TRecordsPage.ReadRecords - Cannot read so many records.");
  page.LoadPage(1);  // the last page: records 3 and 4 only
  EXPECT_EQ(page.RecordCount, 2);
  std::vector<std::uint8_t> two(std::size_t(2 * t.dm.RecordSize));
  page.CopyRecords(3, two.data(), 2);
  EXPECT_EQ(std::vector<std::uint8_t>(two.begin() + t.dm.RecordSize, two.end()), t.Image(4, 0));
  EXPECT_EQ(MessageOf([&] { page.CopyRecords(2, two.data(), 1); }),
            "TRecordsPage.CopyRecords - StartRecNo is not in this page.");
  EXPECT_EQ(MessageOf([&] { page.CopyRecords(4, two.data(), 2); }),
            "TRecordsPage.CopyRecords - Copy more records than available.");
  page.AppendRecord(nullptr);
  EXPECT_EQ(MessageOf([&] { page.AppendRecord(nullptr); }), "TRecordsPage.AppendRecord - Page overflow.");
  EXPECT_EQ(page.RecordCount, 3);
  page.SetMaxRecordCount(1);
  EXPECT_EQ(page.RecordCount, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(page.GetRecordPtr(3), page.GetRecordPtr(3) + t.dm.RecordSize), t.Image(3, 0));
  EXPECT_EQ(MessageOf([&] { t.Cache().LockRecordPage(-1); }), "TRecordsPage.GetRecordPtr - Cannot find record");
}

// Records of an encrypted table are encrypted in the log and the file and plain in
// the cache; a wrong password fails on the record's checksum.
TEST(RecordsCache, EncryptedRecordsDecryptOnLoad) {
  TMemoryPlainFileSystem store("MEMORY");
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    CacheTable t(NewDat(store), small, 1000, "secret");
    for (int i = 0; i < 30; ++i) t.Append(t.Image(i, 0));
    t.OpenCache();
    std::vector<std::uint8_t> expect = t.Image(7, 0);
    std::vector<std::uint8_t> got = t.Read(7);  // from the log
    // Beyond the checksum area, which holds the record's checksum now.
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + t.dm.CrcOffset, expect.begin()));
    t.Log().FlushBuffers();
    std::string file = WholeFile(*t.dm.DatFile);
    EXPECT_EQ(file.find("rec 7 v0"), std::string::npos);
    t.OpenCache();
    got = t.Read(7);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + t.dm.CrcOffset, expect.begin()));
    EXPECT_TRUE(t.dm.CheckBufferCrc(got.data(), t.dm.DataSize, got.data() + t.dm.CrcOffset));
    t.dm.Password = "wrong";
    t.OpenCache();
    EXPECT_EQ(MessageOf([&] { t.Read(8); }), "Error in TQorDataManager.ChangeBufferEncryption - crc error, decoding");
    t.dm.Password = "secret";
    EXPECT_EQ(t.Read(8).size(), std::size_t(t.dm.RecordSize));
  }
}

TEST(RecordChecksum, StaysInsideItsArea) {
  TQorDataManager dm("t");
  const char data[] = "some record bytes";
  std::uint8_t area[13];
  dm.CountBufferCrc(data, 17, area);
  EXPECT_EQ(area[0], 8);
  EXPECT_TRUE(dm.CheckBufferCrc(data, 17, area));
  EXPECT_FALSE(dm.CheckBufferCrc(data, 16, area));
  std::uint8_t bad[13];
  std::memcpy(bad, area, 13);
  bad[0] = 0;
  EXPECT_FALSE(dm.CheckBufferCrc(data, 17, bad));
  bad[0] = 200;  // a length past the area is never compared
  EXPECT_FALSE(dm.CheckBufferCrc(data, 17, bad));
  EXPECT_EQ(MessageOf([&] { dm.ChangeBufferEncryption(nullptr, false); }),
            "Error in TQorDataManager.ChangeBufferEncryption - buffer 0 pointer.");
}

// A page loaded but never touched (the page before a freed current page) is in the
// index too; reusing it must take its entry out, or its number maps to another page.
TEST(RecordsCache, UntouchedPageLeavesTheIndexWhenReused) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), true);
  for (int i = 0; i < 40; ++i) t.Append(t.Image(i, 0));
  t.Log().FlushBuffers();
  t.OpenCache();
  // With no current page, the delete loads the last record's page and frees it; the
  // page before (38) is loaded as current and left untouched.
  t.dm.TableHeader.RecordCount = 39;
  t.Cache().DeleteRecord(39);
  t.Append(t.Image(39, 1));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(t.Read(i), t.Image(i, 0)) << i;  // the 24th reuses page 38's slot
  EXPECT_EQ(t.Read(38), t.Image(38, 0));
  EXPECT_EQ(t.Read(39), t.Image(39, 1));
}

// A block whose read failed is not kept: once the file reads again, so does the record.
TEST(ReadLayer, FailedBlockReadIsTriedAgain) {
  TFailingReadFile dat;
  CacheTable t(&dat, true);
  for (int i = 0; i < 1200; ++i) t.Append(t.Image(i, 0));  // 574 records a block: three blocks
  t.Log().FlushBuffers();
  EXPECT_EQ(t.Read(0), t.Image(0, 0));
  const std::int64_t cached = t.dm.DataBlocks->CachedBytes;
  dat.Failing = true;
  EXPECT_EQ(MessageOf([&] { t.Read(1000); }), "read failed");
  EXPECT_EQ(t.dm.DataBlocks->CachedBytes, cached);
  dat.Failing = false;
  EXPECT_EQ(t.Read(1000), t.Image(1000, 0));
  EXPECT_EQ(t.Read(700), t.Image(700, 0));
  EXPECT_GT(t.dm.DataBlocks->CachedBytes, cached);
}

// A pass over a large file loads block after block: the list of held blocks grows by
// doubling, where it took new room (and gave the old back to the system) at each block.
TEST(ReadLayer, HeldListGrowsByDoubling) {
  const std::int32_t size = 64, blocks = 1000;
  TMemoryFile file(nullptr, "pass", false, false);
  file.Open(true);
  std::vector<std::uint8_t> bytes(std::size_t(size) * 512 * blocks);
  for (std::size_t i = 0; i < bytes.size(); i += 7) bytes[i] = std::uint8_t(i / 7);
  file.WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
  TaaDataBlockCache cache(std::int64_t(1) << 30);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  for (std::int32_t r = 0; r < 512 * blocks; r += 512) {
    cache.ReadRecords(file, 0, size, r, 1, out.data());
    ASSERT_EQ(std::memcmp(out.data(), bytes.data() + std::size_t(r) * size, std::size_t(size)), 0) << r;
  }
  EXPECT_LE(cache.HeldListMoves, 8);
}

// Records read one after another, each once (a load's source): past the first block the
// blocks are read loose and none is held, the records the file's bytes all the same; a
// write the layer is told of shows in the loose block; a read out of order holds its
// block again.
TEST(ReadLayer, RecordsReadInOrderAreReadLoose) {
  const std::int32_t size = 3000, n = 200;  // 10 records a block
  TMemoryFile file(nullptr, "pass", false, false);
  file.Open(true);
  std::vector<std::uint8_t> bytes(std::size_t(size) * n);
  for (std::size_t i = 0; i < bytes.size(); i += 13) bytes[i] = std::uint8_t(1 + i / 13 % 251);
  file.WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
  TaaDataBlockCache cache(std::int64_t(1) << 30);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  auto expect = [&](std::int32_t R) {
    cache.ReadRecords(file, 0, size, R, 1, out.data());
    ASSERT_EQ(std::memcmp(out.data(), bytes.data() + std::size_t(R) * size, std::size_t(size)), 0) << R;
  };
  for (std::int32_t r = 0; r < 55; ++r) {
    expect(r);
    if (r % 7 == 0) expect(r);  // the same record again keeps the run
  }
  const std::int64_t held = cache.CachedBytes;
  EXPECT_GT(held, 0);
  // Record 57 lies in the loose block: the file and the layer learn of a write to it.
  std::memset(bytes.data() + 57 * size + 100, 0x77, 40);
  file.SetPosition(57 * size + 100);
  file.WriteBuffer(bytes.data() + 57 * size + 100, 40);
  cache.Refresh(57 * size + 100, bytes.data() + 57 * size + 100, 40);
  for (std::int32_t r = 55; r < n; ++r) expect(r);
  EXPECT_EQ(cache.CachedBytes, held);
  expect(3);
  expect(150);
  EXPECT_GT(cache.CachedBytes, held);
}

// What the cache layers hold of the file, asked for without loading anything (a flush
// fills the pages it writes from them).
TEST(ReadLayer, HeldBytesComeFromOneHeldBlock) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), true);
  for (int i = 0; i < 1200; ++i) t.Append(t.Image(i, 0));  // 574 records a block: three blocks
  t.Log().FlushBuffers();
  t.OpenCache();
  const std::int64_t off = t.dm.DataOffset;
  const std::int32_t size = t.dm.RecordSize;
  TaaDataBlockCache& blocks = *t.dm.DataBlocks;
  std::vector<std::uint8_t> out(std::size_t(3 * size), 0xEE);
  EXPECT_EQ(blocks.CopyHeldBytes(off, size, off + 3 * size, size, out.data()), 0);
  EXPECT_EQ(t.Read(3), t.Image(3, 0));
  EXPECT_EQ(blocks.CopyHeldBytes(off, size, off + 3 * size + 5, 10, out.data()), 10);
  EXPECT_EQ(std::memcmp(out.data(), t.Image(3, 0).data() + 5, 10), 0);
  // A run ends with its block.
  EXPECT_EQ(blocks.CopyHeldBytes(off, size, off + 573 * std::int64_t(size) + 2, 3 * size, out.data()), size - 2);
  EXPECT_EQ(std::memcmp(out.data(), t.Image(573, 0).data() + 2, std::size_t(size - 2)), 0);
  EXPECT_EQ(blocks.CopyHeldBytes(off, size, off + 700 * std::int64_t(size), size, out.data()), 0);  // not read
  EXPECT_EQ(blocks.CopyHeldBytes(off, size, off - 4, 8, out.data()), 0);  // the header area
  EXPECT_EQ(blocks.CopyHeldBytes(off, size + 1, off, size, out.data()), 0);  // another record size
}

// Wide fixed-width records that are mostly padding, as the track list's are, with a few
// records of other shapes among them: nothing but padding, no padding at all (as an
// encrypted record), short zero gaps, and a last record the file ends in the middle of.
// The layer holds them in a fraction of their bytes and gives back the file's bytes,
// whole records, parts of them and runs across blocks, before and after writes.
TEST(ReadLayer, HoldsPaddedRecordsInAFractionOfTheirBytes) {
  constexpr std::int32_t size = 2120;
  constexpr std::int64_t off = 300;
  constexpr int n = 200;  // 15 records a block: 14 blocks
  std::mt19937 rng(118);
  auto randomBytes = [&](std::uint8_t* At, std::size_t Count) {
    for (std::size_t i = 0; i < Count; ++i) At[i] = std::uint8_t(1 + rng() % 255);
  };
  std::vector<std::uint8_t> bytes(std::size_t(off + n * size + 700), 0);
  randomBytes(bytes.data(), std::size_t(off));
  auto shape = [&](int R) {
    std::uint8_t* rec = bytes.data() + off + std::int64_t(R) * size;
    std::memset(rec, 0, size);
    if (R % 17 == 3) return;  // all padding
    if (R % 23 == 5) {
      randomBytes(rec, size);  // no padding
      return;
    }
    // Texts of up to 30 bytes in fields of 100, and numbers with zero bytes in them.
    for (int field = 0; field < 20; ++field) randomBytes(rec + field * 100, rng() % 31);
    for (int k = 0; k < 12; ++k) rec[2000 + k * 10 + int(rng() % 7)] = std::uint8_t(rng());
  };
  for (int r = 0; r < n; ++r) shape(r);
  randomBytes(bytes.data() + off + n * size, 700);
  TMemoryFile file(nullptr, "wide", false, false);
  file.Open(true);
  file.WriteBuffer(bytes.data(), std::int32_t(bytes.size()));

  TaaDataBlockCache blocks(std::int64_t(1) << 30);
  std::vector<std::uint8_t> out(std::size_t(4 * size));
  auto recordIs = [&](int R) {
    std::fill(out.begin(), out.end(), 0xEE);
    blocks.ReadRecords(file, off, size, R, 1, out.data());
    return std::memcmp(out.data(), bytes.data() + off + std::int64_t(R) * size, size) == 0;
  };
  auto checkAll = [&] {
    std::vector<int> order(n);
    for (int r = 0; r < n; ++r) order[std::size_t(r)] = r;
    std::shuffle(order.begin(), order.end(), rng);
    for (int r : order) EXPECT_TRUE(recordIs(r)) << r;
    for (int r : {0, 13, 14, 29, 196}) {  // runs of records across blocks
      blocks.ReadRecords(file, off, size, r, 3, out.data());
      EXPECT_EQ(std::memcmp(out.data(), bytes.data() + off + std::int64_t(r) * size, 3 * size), 0) << r;
    }
    // Parts of records, and the file's short end.
    for (std::int64_t at : {off + 7, off + 15 * size - 9, off + 100 * size + 2001, off + n * size + 11}) {
      std::fill(out.begin(), out.end(), 0xEE);
      const std::int32_t run = blocks.CopyHeldBytes(off, size, at, 40, out.data());
      const std::int64_t blockEnd = off + (at - off) / (15 * size) * (15 * size) + 15 * size;
      EXPECT_EQ(run, std::min<std::int64_t>({40, blockEnd - at, std::int64_t(bytes.size()) - at})) << at;
      EXPECT_EQ(std::memcmp(out.data(), bytes.data() + at, std::size_t(run)), 0) << at;
    }
    EXPECT_EQ(MessageOf([&] { blocks.ReadRecords(file, off, size, n, 1, out.data()); }),
              "TAbstractFile.ReadBuffer - Stream read error");
    // Parts of records alone: runs across literal bytes and zero runs, a text slot (its
    // bytes up to its first zero count), the record's ends, the whole record.
    const std::vector<TRecordPart> parts = {{0, 8, false},     {95, 20, false},    {100, 100, true},
                                            {1300, 100, true}, {1990, 130, false}, {size - 1, 1, false}};
    for (int r : order) {
      std::fill(out.begin(), out.end(), 0xEE);
      ASSERT_TRUE(blocks.ReadRecordParts(file, off, size, r, parts, out.data())) << r;
      const std::uint8_t* rec = bytes.data() + off + std::int64_t(r) * size;
      for (const TRecordPart& p : parts) {
        std::size_t n = std::size_t(p.Length);
        if (p.Text) n = std::min(n, ::strnlen(reinterpret_cast<const char*>(rec + p.Offset), n) + 1);
        EXPECT_EQ(std::memcmp(out.data() + p.Offset, rec + p.Offset, n), 0) << r << " at " << p.Offset;
      }
    }
    ASSERT_TRUE(blocks.ReadRecordParts(file, off, size, 7, {{0, size, false}}, out.data()));
    EXPECT_EQ(std::memcmp(out.data(), bytes.data() + off + 7 * size, size), 0);
    EXPECT_FALSE(blocks.ReadRecordParts(file, off, size, n, parts, out.data()));  // the file ends in it
  };
  checkAll();
  EXPECT_LT(blocks.CachedBytes, std::int64_t(n) * size / 2);

  // Writes the file and the layer see: within one record, across two blocks, a record
  // emptied and an empty one filled, the short end completed.
  auto write = [&](std::int64_t At, std::int32_t Count) {
    file.SetPosition(At);
    file.WriteBuffer(bytes.data() + At, Count);
    blocks.Refresh(At, bytes.data() + At, Count);
  };
  randomBytes(bytes.data() + off + 40 * size + 500, 30);
  write(off + 40 * size + 500, 30);
  randomBytes(bytes.data() + off + 15 * size - 50, 100);
  write(off + 15 * size - 50, 100);
  std::memset(bytes.data() + off + 41 * size, 0, size);
  write(off + 41 * size, size);
  shape(3);
  write(off + 3 * size, size);
  bytes.resize(std::size_t(off + (n + 1) * size));
  randomBytes(bytes.data() + off + n * size + 700, size - 700);
  write(off + n * size + 700, size - 700);
  for (int r : {3, 14, 15, 40, 41, n}) EXPECT_TRUE(recordIs(r)) << r;
  bytes.resize(bytes.size() + 700);  // so that checkAll's short end lies past the records
  randomBytes(bytes.data() + off + (n + 1) * size, 700);
  file.SetPosition(off + (n + 1) * size);
  file.WriteBuffer(bytes.data() + off + (n + 1) * size, 700);
  blocks.Invalidate();
  EXPECT_EQ(blocks.CachedBytes, 0);
  for (int r = 0; r <= n; ++r) EXPECT_TRUE(recordIs(r)) << r;

  // A pass that holds nothing: parts of every record in order from a loose copy of each
  // block, and a write the layer is told of reaches the next read of that block.
  TaaDataBlockCache pass(std::int64_t(1) << 30);
  const std::vector<TRecordPart> parts = {{3, 40, false}, {100, 100, true}, {size - 30, 30, false}};
  for (int r = 0; r <= n; ++r) {
    std::fill(out.begin(), out.end(), 0xEE);
    ASSERT_TRUE(pass.ReadRecordParts(file, off, size, r, parts, out.data(), false)) << r;
    const std::uint8_t* rec = bytes.data() + off + std::int64_t(r) * size;
    for (const TRecordPart& p : parts) {
      std::size_t k = std::size_t(p.Length);
      if (p.Text) k = std::min(k, ::strnlen(reinterpret_cast<const char*>(rec + p.Offset), k) + 1);
      EXPECT_EQ(std::memcmp(out.data() + p.Offset, rec + p.Offset, k), 0) << r << " at " << p.Offset;
    }
  }
  EXPECT_EQ(pass.CachedBytes, 0);
  randomBytes(bytes.data() + off + n * size + 5, 30);
  file.SetPosition(off + n * size + 5);
  file.WriteBuffer(bytes.data() + off + n * size + 5, 30);
  pass.Refresh(off + n * size + 5, bytes.data() + off + n * size + 5, 30);
  ASSERT_TRUE(pass.ReadRecordParts(file, off, size, n, {{5, 30, false}}, out.data(), false));
  EXPECT_EQ(std::memcmp(out.data() + 5, bytes.data() + off + n * size + 5, 30), 0);
  EXPECT_FALSE(pass.ReadRecordParts(file, off, size, n + 1, parts, out.data(), false));  // past the file's end
}

// Blocks live in pieces of pooled slabs: a layer far smaller than the file reads it at
// random and sees writes that change the forms' sizes, and through every drop and refill
// it gives the file's bytes, keeps its memory (slabs, held pieces and free ones) within
// its budget (or one slab), and takes a handful of slabs where it loads thousands of
// blocks.
TEST(ReadLayer, PooledPiecesStayWithinTheBudget) {
  constexpr std::int32_t size = 512;  // 64 records a block
  constexpr int n = 64 * 400;
  for (const std::int64_t budget : {std::int64_t(640) << 10, std::int64_t(64) << 10}) {
    SCOPED_TRACE(budget);
    std::mt19937 rng{std::uint32_t(budget)};
    std::vector<std::uint8_t> bytes(std::size_t(n) * size, 0);
    auto shape = [&](int R, int Text) {
      std::uint8_t* rec = bytes.data() + std::size_t(R) * size;
      std::memset(rec, 0, size);
      for (int i = 0; i < Text; ++i) rec[i] = std::uint8_t(1 + rng() % 255);
      rec[size - 3] = std::uint8_t(R);
    };
    for (int r = 0; r < n; ++r) shape(r, int(rng() % 60));
    TMemoryFile file(nullptr, "pool", false, false);
    file.Open(true);
    file.WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
    TaaDataBlockCache blocks(budget);
    const std::int64_t bound = std::max<std::int64_t>(budget, TaaDataBlockCache::SlabBytes);
    std::vector<std::uint8_t> out(size);
    for (int step = 0; step < 6000; ++step) {
      const int r = int(rng() % n);
      if (step % 5 == 4) {
        // A record grown to fill its slot or emptied: its block's form changes size.
        shape(r, step % 2 ? size - 8 : 0);
        file.SetPosition(std::int64_t(r) * size);
        file.WriteBuffer(bytes.data() + std::size_t(r) * size, size);
        blocks.Refresh(std::int64_t(r) * size, bytes.data() + std::size_t(r) * size, size);
      }
      blocks.ReadRecords(file, 0, size, r, 1, out.data());
      ASSERT_EQ(std::memcmp(out.data(), bytes.data() + std::size_t(r) * size, size), 0) << step;
      ASSERT_GT(blocks.CachedBytes, 0) << step;
      ASSERT_LE(blocks.CachedBytes, blocks.PoolBytes) << step;
      ASSERT_LE(blocks.PoolBytes, bound) << step;
    }
    EXPECT_LE(blocks.SlabsTaken, 8);
    blocks.Invalidate();
    EXPECT_EQ(blocks.PoolBytes, 0);
    EXPECT_EQ(blocks.CachedBytes, 0);
  }
}

TEST(RecordsCache, HeldRecordLoadsNothing) {
  TMemoryPlainFileSystem store("MEMORY");
  CacheTable t(NewDat(store), true);
  for (int i = 0; i < 100; ++i) t.Append(t.Image(i, 0));
  t.Log().FlushBuffers();
  t.OpenCache();
  EXPECT_EQ(t.Cache().HeldRecord(5), nullptr);
  EXPECT_EQ(t.Cache().HeldRecord(5), nullptr);  // asking loaded nothing
  EXPECT_EQ(t.Read(5), t.Image(5, 0));
  const std::uint8_t* p = t.Cache().HeldRecord(5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + t.dm.RecordSize), t.Image(5, 0));
  EXPECT_EQ(t.Cache().HeldRecord(100), nullptr);  // past the table's end
  EXPECT_EQ(t.Cache().HeldRecord(-1), nullptr);
}

// Record numbers divide by pages and blocks through a multiply and a shift: exact at the
// ends of the 32-bit range and for every divisor shape (powers of two and next to them).
TEST(RecordDivisor, MatchesPlainDivision) {
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  const std::int32_t divisors[] = {1,    2,     3,     7,       133,           334,     1000, 4096,
                                   4097, 65535, 65536, 1 << 30, (1 << 30) + 1, max - 1, max};
  std::mt19937 rng(31);
  for (std::int32_t d : divisors) {
    const TRecordDivisor divisor(d);
    std::vector<std::int32_t> dividends = {0, 1, d - 1, d, max, max - 1, max - d, -1, -d, -max};
    if (d < max) dividends.push_back(d + 1);
    for (std::int32_t k = 1; k < 1000 && std::int64_t(k) * d < max; k *= 3) {
      dividends.push_back(k * d - 1);
      dividends.push_back(k * d);
    }
    for (int i = 0; i < 2000; ++i) dividends.push_back(std::int32_t(rng() >> 1));
    for (std::int32_t n : dividends) ASSERT_EQ(divisor.Divide(n), n / d) << n << " / " << d;
  }
}
