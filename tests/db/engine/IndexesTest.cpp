// Index definitions, the key order, building and positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/common/ETblEngine_Collation.h"
#include "db/common/ETblExcept.h"
#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"
#include "tests/db/engine/EngineTestSupport.h"

using namespace enginetest;

namespace {

// Title String(20), Year Integer, Rate Float, Name WideString(20 bytes), Stamp DateTime.
class IndexTable {
public:
  explicit IndexTable(bool SmallCache = false) : dm("t") {
    dm.FieldHeaders = {{"Title", std::uint8_t(ftString), 21, 0},  {"Year", std::uint8_t(ftInteger), 4, 0},
                       {"Rate", std::uint8_t(ftFloat), 8, 0},     {"Name", std::uint8_t(ftWideString), 22, 0},
                       {"Stamp", std::uint8_t(ftDateTime), 8, 0}, {"Cover", std::uint8_t(ftBlob), 0, 0}};
    dm.TableHeader.FieldCount = 6;
    dm.TableHeader.IdFieldName = "RowNo";
    TRecordLayout layout;
    ComputeRecordLayout(internalCurrentVersion, dm.FieldHeaders, layout);
    dm.SetDerivedSizes(layout);
    dm.DatFile = store.OpenFile("t.dat", true, false, false);
    WriteTableHeaders(*dm.DatFile, dm.TableHeader, dm.FieldHeaders);
    dm.CacheDisabled = SmallCache;
    dm.RecordsCache = std::make_unique<TaaRecordsArray>(&dm, SmallCache);
    dm.BufferLog = std::make_unique<TaaBufferLogArray>(dm.DatFile, nullptr, 0, dm.DataOffset, 0);
    dm.Opened = true;
  }

  struct Row {
    std::string Title;
    std::int32_t Year = 0;
    double Rate = 0;
    std::u16string Name;
    double Stamp = 0;
    std::uint32_t RowId = 0;
    std::vector<int> Nulls;
  };

  std::vector<std::uint8_t> Image(const Row& R) const {
    std::vector<std::uint8_t> r(std::size_t(dm.RecordSize), 0);
    std::memcpy(r.data(), R.Title.data(), std::min<std::size_t>(R.Title.size(), 20));
    std::memcpy(r.data() + dm.FieldOffsets[1], &R.Year, 4);
    std::memcpy(r.data() + dm.FieldOffsets[2], &R.Rate, 8);
    for (std::size_t i = 0; i < R.Name.size() && i < 10; ++i) {
      r[std::size_t(dm.FieldOffsets[3]) + 2 * i] = std::uint8_t(R.Name[i]);
      r[std::size_t(dm.FieldOffsets[3]) + 2 * i + 1] = std::uint8_t(R.Name[i] >> 8);
    }
    std::memcpy(r.data() + dm.FieldOffsets[4], &R.Stamp, 8);
    std::memcpy(r.data() + dm.DataSize, &R.RowId, 4);
    for (int f : R.Nulls) SetNullFlag(r.data() + dm.NullFlagsOffset, f, true);
    return r;
  }

  void Append(const Row& R) {
    auto image = Image(R);
    std::int32_t n = dm.TableHeader.RecordCount;
    dm.RecordsCache->AppendRecord(image.data());
    dm.TableHeader.RecordCount = n + 1;
    dm.BufferLog->AddEntry(TaaBufferLogArray::KindRecord, image.data(), dm.RecordSize, n, nullptr, 0);
  }

  std::vector<std::int32_t> Order(const std::string& Index) {
    std::int32_t i = dm.IndexOfName(Index);
    EXPECT_GE(i, 0) << Index;
    dm.BuildIndex(i, 1);
    const TaaIntArray& a = *dm.IndexArrays[std::size_t(i)];
    return {a.Items.begin(), a.Items.begin() + a.Count};
  }

  TMemoryPlainFileSystem store{"MEMORY"};
  TQorDataManager dm;
};

using Rows = std::vector<std::int32_t>;

}  // namespace

TEST(IndexKeys, OrderOfTheWorkedExamples) {
  IndexTable t;
  IndexTable::Row r;
  r.Year = 3, r.RowId = 5, r.Title = "abc";
  t.Append(r);
  r.Nulls = {1}, r.RowId = 2147483648u, r.Title = "ABC";
  t.Append(r);
  r.Nulls = {}, r.Year = 1, r.RowId = 7, r.Title = "abd";
  t.Append(r);
  t.dm.AddIndex("ByYear", "Year", 0, "", "", true);
  EXPECT_EQ(t.Order("ByYear"), (Rows{1, 2, 0}));
  t.dm.AddIndex("ByYearDown", "Year", 0, "Year", "", true);
  EXPECT_EQ(t.Order("ByYearDown"), (Rows{0, 2, 1}));
  t.dm.CreateAutoIndexes(false);
  EXPECT_EQ(t.Order("@RowNo"), (Rows{0, 2, 1}));  // 2147483648 is unsigned: last
  // "abc" and "ABC" are one key without case; with case the collation decides.
  t.dm.AddIndex("TitleCi", "Title;RowNo", 0, "RowNo", "Title", true);
  // Equal titles by row id, which sorts ascending whatever its flags say.
  EXPECT_EQ(t.Order("TitleCi"), (Rows{0, 1, 2}));
  t.dm.AddIndex("Title", "Title", 0, "", "", true);
  Rows cs = t.Order("Title");
  EXPECT_EQ(cs.back(), 2);
  EXPECT_EQ(CompareStrCollated("abc", "ABC") < 0, cs[0] == 0);
  // A new record equal to an existing key goes where the search met the equal one.
  std::int32_t byYear = t.dm.IndexOfName("ByYear");
  IndexTable::Row probe;
  probe.Year = 1;
  std::int32_t at = t.dm.FindInsertPosition(byYear, t.Image(probe).data(), 3);
  EXPECT_EQ(at, 1);
  probe.Year = 2;
  EXPECT_EQ(t.dm.FindInsertPosition(byYear, t.Image(probe).data(), 3), 2);
  probe.Year = 9;
  EXPECT_EQ(t.dm.FindInsertPosition(byYear, t.Image(probe).data(), 3), 3);
  probe.Nulls = {1};
  EXPECT_EQ(t.dm.FindInsertPosition(byYear, t.Image(probe).data(), 3), 0);
}

// NaN is one value below every number, so a sort never meets an inconsistent order.
TEST(IndexKeys, NaNSortsBelowAllNumbers) {
  IndexTable t;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> rates = {2.0, nan, -1e300, nan, 0.5, -std::numeric_limits<double>::infinity()};
  for (std::size_t i = 0; i < rates.size(); ++i) {
    IndexTable::Row r;
    r.Rate = rates[i];
    r.Stamp = rates[i];
    r.RowId = std::uint32_t(i);
    t.Append(r);
  }
  for (const char* field : {"Rate", "Stamp"}) {
    SCOPED_TRACE(field);
    t.dm.AddIndex(std::string("By") + field, field, 0, "", "", true);
    Rows order = t.Order(std::string("By") + field);
    ASSERT_EQ(order.size(), 6u);
    EXPECT_TRUE(std::isnan(rates[std::size_t(order[0])]) && std::isnan(rates[std::size_t(order[1])]));
    EXPECT_EQ((Rows{order.begin() + 2, order.end()}), (Rows{5, 2, 4, 0}));
  }
}

// Random tables in both cache shapes: every build is a sorted permutation, and every
// record is found at its position.
TEST(IndexKeys, BuildsSortedPermutationsAndFindsEveryRecord) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    IndexTable t(small);
    std::mt19937 rng(19);
    const char* words[] = {"alpha", "Beta", "beta", "gamma", "Ärger", "zeta", ""};
    for (int i = 0; i < 1500; ++i) {
      IndexTable::Row r;
      r.Title = words[rng() % 7];
      r.Year = std::int32_t(rng() % 40) - 20;
      r.Rate = double(std::int32_t(rng() % 1000)) / 7;
      r.Name = u"n" + std::u16string(1, char16_t(u'a' + rng() % 5));
      r.RowId = std::uint32_t(i);
      if (rng() % 10 == 0) r.Nulls.push_back(int(rng() % 4));
      t.Append(r);
    }
    t.dm.AddIndex("Mixed", "Title;Year;Rate", 0, "Year", "Title", true);
    t.dm.AddIndex("Wide", "Name;RowNo", 0, "", "Name", true);
    for (const char* name : {"Mixed", "Wide"}) {
      SCOPED_TRACE(name);
      const std::int32_t i = t.dm.IndexOfName(name);
      Rows order = t.Order(name);
      Rows sorted = order;
      std::sort(sorted.begin(), sorted.end());
      for (std::int32_t k = 0; k < 1500; ++k) ASSERT_EQ(sorted[std::size_t(k)], k);
      const IndexHeaderType& h = t.dm.IndexHeaders[std::size_t(i)];
      for (std::size_t k = 1; k < order.size(); ++k) {
        auto a = t.Image({}), b = a;
        std::memcpy(a.data(), t.dm.RecordsCache->GetRecordPtr(order[k - 1]), a.size());
        std::memcpy(b.data(), t.dm.RecordsCache->GetRecordPtr(order[k]), b.size());
        ASSERT_LE(t.dm.CompareKeys(h, a.data(), b.data()), 0) << k;
      }
      for (std::int32_t r = 0; r < 1500; r += 7) {
        std::int32_t p = t.dm.FindRecordPosition(i, r, -1);
        ASSERT_GE(p, 0) << r;
        EXPECT_EQ(order[std::size_t(p)], r);
      }
    }
  }
}

TEST(IndexDefinitions, ChecksAndAutomaticIndexes) {
  IndexTable t;
  t.dm.CreateAutoIndexes(true);
  std::vector<std::string> names;
  for (const auto& h : t.dm.IndexHeaders) names.push_back(h.Name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"@RowNo", "@@Title", "@@Name", "@Title", "@Year", "@Rate", "@Name", "@Stamp"}));
  EXPECT_EQ(t.dm.IndexHeaders[0].Options, 1u << ixUnique);
  EXPECT_EQ(t.dm.IndexHeaders[1].AllCaseInsensitive, 1);
  const std::string e = "Error in TQorDataManager.InternalAddIndex - ";
  EXPECT_EQ(MessageOf([&] { t.dm.AddIndex("", "Year", 0, "", "", true); }), e + "name is empty.");
  EXPECT_EQ(MessageOf([&] { t.dm.AddIndex(std::string(254, 'x'), "Year", 0, "", "", true); }),
            e + "name length > .253");
  t.dm.AddIndex(std::string(253, 'x'), "Year", 0, "", "", true);
  EXPECT_EQ(MessageOf([&] { t.dm.AddIndex("@year", "Year", 0, "", "", true); }), e + "index \"@year\" already exists!");
  EXPECT_EQ(MessageOf([&] { t.dm.AddIndex("c", "Cover", 0, "", "", true); }), e + "unsupported field type!");
  EXPECT_EQ(MessageOf([&] { t.dm.AddIndex("c", "", 0, "", "", true); }), e + "empty field name list");
  try {
    t.dm.AddIndex("m", "Year;Missing", 0, "", "", true);
    FAIL() << "no exception";
  } catch (const ETblException& x) {
    EXPECT_EQ(x.NativeError, 1067);
    EXPECT_NE(x.Message.find("Cannot add index. Field 'Missing' not found"), std::string::npos);
  }
  const std::size_t count = t.dm.IndexHeaders.size();
  EXPECT_EQ(t.dm.DeleteIndex("@year", true), 4);
  EXPECT_EQ(t.dm.IndexHeaders.size(), count - 1);
  EXPECT_EQ(t.dm.IndexArrays.size(), count - 1);
  EXPECT_EQ(MessageOf([&] { t.dm.DeleteIndex("@year", true); }),
            "Error in TQorDataManager.DeleteIndex - index \"@year\" doesn't exist!");
  while (t.dm.IndexHeaders.size() > 1) t.dm.DeleteIndex(t.dm.IndexHeaders.back().Name, true);
  // The last index is refused before anything goes.
  EXPECT_EQ(MessageOf([&] { t.dm.DeleteIndex("@RowNo", true); }), "TQorDataManager.DeleteIndex - last index deleted!");
  EXPECT_EQ(t.dm.IndexHeaders.size(), 1u);
  EXPECT_EQ(t.dm.IndexArrays.size(), 1u);
}

TEST(IndexMaintenance, ThrottleOnSmallTables) {
  IndexTable t;
  for (int i = 0; i < 10; ++i) t.Append({});
  int maintained = 0;
  for (int i = 0; i < 150; ++i) maintained += t.dm.ShouldMaintainAllIndexes();
  EXPECT_EQ(maintained, 101);  // the first write of the run, then 100 more within a second
  t.dm.LastWriteTick -= 2000;
  EXPECT_TRUE(t.dm.ShouldMaintainAllIndexes());  // a pause ends the run
  t.Append({});
  t.dm.BurstCount = 1000;
  EXPECT_TRUE(t.dm.ShouldMaintainAllIndexes());  // past 10 records every write maintains
}

// ---------------------------------------------------------------------------------
// Record writes with index upkeep, against a plain array.

namespace {

void ExpectIndexesHold(IndexTable& T, const std::vector<std::vector<std::uint8_t>>& Rows) {
  for (std::size_t i = 0; i < T.dm.IndexHeaders.size(); ++i) {
    if (!T.dm.IndexBuilt[i]) continue;
    const TaaIntArray& a = *T.dm.IndexArrays[i];
    ASSERT_EQ(a.Count, std::int32_t(Rows.size())) << T.dm.IndexHeaders[i].Name;
    std::vector<char> seen(Rows.size(), 0);
    for (std::int32_t k = 0; k < a.Count; ++k) {
      std::int32_t r = a.Items[std::size_t(k)];
      ASSERT_TRUE(r >= 0 && r < std::int32_t(Rows.size()) && !seen[std::size_t(r)]) << T.dm.IndexHeaders[i].Name;
      seen[std::size_t(r)] = 1;
      if (k > 0) {
        ASSERT_LE(T.dm.CompareKeys(T.dm.IndexHeaders[i], Rows[std::size_t(a.Items[std::size_t(k - 1)])].data(),
                                   Rows[std::size_t(r)].data()),
                  0)
            << T.dm.IndexHeaders[i].Name << " at " << k;
      }
    }
  }
}

}  // namespace

TEST(RecordWrites, RandomWritesKeepIndexesAndFileInStep) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    IndexTable t(small);
    t.dm.BufferLog->MaxAge = 0;  // flushes come often, at any point of a series
    t.dm.CreateAutoIndexes(true);
    t.dm.AddIndex("YearRate", "Year;Rate", 0, "Rate", "", true);
    std::vector<std::vector<std::uint8_t>> rows;
    std::mt19937 rng(23);
    std::uint32_t nextId = 1;
    auto randomRow = [&] {
      IndexTable::Row r;
      r.Title = std::string(1, char('a' + rng() % 6)) + (rng() % 2 ? "x" : "X");
      r.Year = std::int32_t(rng() % 30);
      r.Rate = double(rng() % 50) / 3;
      r.Name = std::u16string(1, char16_t(u'a' + rng() % 4));
      r.Stamp = double(rng() % 1000) * 86400000.0;
      r.RowId = nextId++;
      if (rng() % 8 == 0) r.Nulls.push_back(int(rng() % 5));
      return t.Image(r);
    };
    for (int op = 0; op < 3000; ++op) {
      const std::int32_t n = std::int32_t(rows.size());
      const std::int32_t current = std::int32_t(rng() % t.dm.IndexHeaders.size());
      const std::uint32_t dice = rng() % 10;
      if (n < 20 || dice < 5) {
        rows.push_back(randomRow());
        t.dm.aaAddRecord(rows.back().data(), current);
      } else if (dice < 8) {
        std::int32_t r = std::int32_t(rng() % std::uint32_t(n));
        rows[std::size_t(r)] = randomRow();
        t.dm.aaModifyRecord(rows[std::size_t(r)].data(), current, r);
      } else {
        std::int32_t r = std::int32_t(rng() % std::uint32_t(n));
        t.dm.aaDeleteRecord(current, r);
        rows[std::size_t(r)] = rows.back();
        rows.pop_back();
      }
      if (op % 500 == 499) {
        ExpectIndexesHold(t, rows);
        if (HasFailure()) return;
      }
    }
    t.dm.FlushBuffers();
    const std::string file = WholeFile(*t.dm.DatFile);
    ASSERT_EQ(std::int64_t(file.size()), t.dm.DataOffset + std::int64_t(rows.size()) * t.dm.RecordSize);
    for (std::size_t r = 0; r < rows.size(); ++r)
      ASSERT_EQ(std::memcmp(file.data() + t.dm.DataOffset + std::int64_t(r) * t.dm.RecordSize, rows[r].data(),
                            rows[r].size()),
                0)
          << r;
    TableHeaderType h;
    std::vector<FieldHeaderType> f;
    TRecordLayout l;
    ReadTableHeaders(*t.dm.DatFile, "t", h, f, l);
    EXPECT_EQ(h.RecordCount, std::int32_t(rows.size()));
    EXPECT_EQ(h.ChangeCounter, t.dm.TableHeader.ChangeCounter);
    t.dm.RebuildAllIndexes();
    ExpectIndexesHold(t, rows);
  }
}

// Long runs of inserts leave the other indexes' new entries to one merge, which must give
// the order an insert one by one gives: runs many against few entries (one pass), few
// against many (a search each), and a handful (inserted one by one), over equal keys,
// NULLs, descending and case-insensitive fields, and keys the cached bytes cannot
// decide (a wide text after the title), which the records then decide. Runs of deletes
// likewise.
TEST(RecordWrites, WriteRunsMergeIntoTheOtherIndexes) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    IndexTable t(small);
    t.dm.CreateAutoIndexes(true);
    t.dm.AddIndex("YearRate", "Year;Rate", 0, "Rate", "", true);
    t.dm.AddIndex("TitleName", "Title;Name", 0, "", "Title", true);
    t.dm.AddIndex("UniqueStamp", "Stamp;RowNo", std::uint8_t(1u << ixUnique), "", "", true);
    const std::int32_t current = t.dm.IndexOfName("@RowNo");
    std::vector<std::vector<std::uint8_t>> rows;
    std::mt19937 rng(41);
    // Start: a text every title of the run begins with (then no NULLs), so that the
    // run's keys share a long start and differ only in their last few bytes.
    auto insert = [&](int Count, const std::string& Start = "") {
      for (int k = 0; k < Count; ++k) {
        IndexTable::Row r;
        r.Title = Start + std::string(1, char('a' + rng() % 5)) + (rng() % 2 ? "q" : "Q") + std::string(rng() % 3, 'z');
        r.Year = std::int32_t(rng() % 12);
        r.Rate = double(rng() % 9) / 4;
        r.Name = std::u16string(1, char16_t(u'a' + rng() % 3));
        r.Stamp = double(rng() % 50) * 86400000.0;
        r.RowId = std::uint32_t(rows.size() + 1);
        if (Start.empty() && rng() % 7 == 0) r.Nulls.push_back(int(rng() % 5));
        rows.push_back(t.Image(r));
        t.dm.aaAddRecord(rows.back().data(), current);
      }
    };
    const std::int32_t titleName = t.dm.IndexOfName("TitleName");
    const std::int32_t unique = t.dm.IndexOfName("UniqueStamp");
    // After a run: the unique index (searched by key-violation checks) and the current
    // one (it gives the place) were kept at every write, the others wait; the merge
    // itself builds the index (a failed one would leave it to a whole sort).
    auto mergeRun = [&](void (TQorDataManager::*Merge)(std::int32_t)) {
      EXPECT_EQ(t.dm.IndexBuilt[std::size_t(current)], 1);
      EXPECT_EQ(t.dm.IndexBuilt[std::size_t(unique)], 1);
      EXPECT_EQ(t.dm.IndexBuilt[std::size_t(titleName)], 0);
      (t.dm.*Merge)(titleName);
      EXPECT_EQ(t.dm.IndexBuilt[std::size_t(titleName)], 1);
      t.dm.BuildPendingIndexes();
      ExpectIndexesHold(t, rows);
    };
    for (int run : {1500, 40, 9, 300}) {
      SCOPED_TRACE(run);
      insert(run);
      mergeRun(&TQorDataManager::MergeDeferredAppends);
      if (HasFailure()) return;
    }
    insert(400, "shared start of every title ");
    mergeRun(&TQorDataManager::MergeDeferredAppends);
    if (HasFailure()) return;
    // An edit first merges what waits.
    insert(100);
    IndexTable::Row changed;
    changed.Title = "Bq";
    changed.RowId = 5;
    rows[4] = t.Image(changed);
    t.dm.aaModifyRecord(rows[4].data(), current, 4);
    ExpectIndexesHold(t, rows);
    for (std::size_t i = 0; i < t.dm.IndexHeaders.size(); ++i) EXPECT_EQ(t.dm.IndexBuilt[i], 1) << i;

    // Runs of deletes (the last record moves into each hole) wait the same way, merged
    // by a read, an insert, an edit, or down past the small tables' size.
    auto erase = [&](int Count) {
      for (int k = 0; k < Count && !rows.empty(); ++k) {
        const std::int32_t r = std::int32_t(rng() % rows.size());
        t.dm.aaDeleteRecord(current, r);
        rows[std::size_t(r)] = rows.back();
        rows.pop_back();
      }
    };
    for (int run : {700, 1, 60}) {
      SCOPED_TRACE(run);
      erase(run);
      mergeRun(&TQorDataManager::MergeDeferredDeletes);
      if (HasFailure()) return;
    }
    erase(50);
    insert(3);
    ExpectIndexesHold(t, rows);
    erase(50);
    t.dm.aaModifyRecord(rows[7].data(), current, 7);
    ExpectIndexesHold(t, rows);
    erase(int(rows.size()) - 4);
    insert(2);
    erase(1);
    t.dm.BuildPendingIndexes();
    ExpectIndexesHold(t, rows);
    EXPECT_TRUE(t.dm.DeleteRunNumbers.empty());
  }
}

TEST(RecordWrites, WorkedExamples) {
  IndexTable t;
  t.dm.CreateAutoIndexes(false);
  t.dm.TableHeader.LastAutoInc = 9;
  IndexTable::Row r;
  r.RowId = 5;
  t.dm.aaAddRecord(t.Image(r).data(), 0);
  EXPECT_EQ(t.dm.TableHeader.LastAutoInc, 9);
  r.RowId = 12;
  t.dm.aaAddRecord(t.Image(r).data(), 0);
  EXPECT_EQ(t.dm.TableHeader.LastAutoInc, 12);
  r.RowId = 13;
  t.dm.aaAddRecord(t.Image(r).data(), 0);
  t.dm.FlushBuffers();
  // Deleting the last record logs nothing; deleting record 0 logs record 2 as record 0.
  t.dm.aaDeleteRecord(0, 2);
  EXPECT_EQ(t.dm.BufferLog->Count, 0);
  r.RowId = 14;
  t.dm.aaAddRecord(t.Image(r).data(), 0);
  t.dm.FlushBuffers();
  t.dm.aaDeleteRecord(0, 0);
  ASSERT_EQ(t.dm.BufferLog->Count, 1);
  EXPECT_EQ(t.dm.BufferLog->Entries[0].RecNo, 0);
  EXPECT_EQ(t.dm.BufferLog->FindRecord(0)[t.dm.DataSize], 14);
  EXPECT_EQ(t.dm.TableHeader.RecordCount, 2);
  EXPECT_EQ(t.Order("@RowNo"), (Rows{1, 0}));  // 12 then 14
  // A flush right after a flush writes nothing.
  t.dm.FlushBuffers();
  t.dm.DatFile->SetPosition(0);
  t.dm.DatFile->WriteBuffer("X", 1);  // marks the file: a second flush would rewrite it
  t.dm.FlushBuffers();
  EXPECT_EQ(WholeFile(*t.dm.DatFile)[0], 'X');
}

// Deleting record 2 of five leaves 0 to 3 in every index, 2 where 4 stood.
TEST(RecordWrites, DeleteRenumbersTheLastRecord) {
  IndexTable t;
  t.dm.CreateAutoIndexes(true);
  for (std::uint32_t i = 0; i < 5; ++i) {
    IndexTable::Row r;
    r.RowId = 10 + i;
    r.Year = std::int32_t(100 - i);
    t.dm.aaAddRecord(t.Image(r).data(), 0);
  }
  EXPECT_EQ(t.Order("@Year"), (Rows{4, 3, 2, 1, 0}));
  t.dm.aaDeleteRecord(0, 2);
  EXPECT_EQ(t.Order("@RowNo"), (Rows{0, 1, 3, 2}));
  EXPECT_EQ(t.Order("@Year"), (Rows{2, 3, 1, 0}));
}

TEST(RecordWrites, AutoFlushOffHoldsWritesBack) {
  IndexTable t;
  t.dm.CreateAutoIndexes(false);
  t.dm.BufferLog->MaxEntries = 50;
  t.dm.DisableAutoFlush();
  for (std::uint32_t i = 0; i < 120; ++i) {
    IndexTable::Row r;
    r.RowId = i + 1;
    t.dm.aaAddRecord(t.Image(r).data(), 0);
  }
  EXPECT_EQ(t.dm.DatFile->GetSize(), t.dm.DataOffset);
  t.dm.EnableAutoFlush(true);
  EXPECT_EQ(t.dm.DatFile->GetSize(), t.dm.DataOffset + 120 * t.dm.RecordSize);
  EXPECT_EQ(t.dm.ReadDiskChangeCounter(), t.dm.TableHeader.ChangeCounter);
  // One write, then only time passes: the log is due by age and an idle call flushes.
  IndexTable::Row r;
  r.RowId = 500;
  t.dm.aaAddRecord(t.Image(r).data(), 0);
  EXPECT_EQ(t.dm.BufferLog->Count, 1);
  t.dm.BufferLog->Entries[0].Time -= 1001;
  t.dm.FlushIfDue();
  EXPECT_EQ(t.dm.BufferLog->Count, 0);
  EXPECT_EQ(t.dm.DatFile->GetSize(), t.dm.DataOffset + 121 * t.dm.RecordSize);
}

// ---------------------------------------------------------------------------------
// The ".idx" file.

namespace {

// A table of 40 records with the row-identity index, a unique user index, the other
// automatic indexes and a temporary one, saved to "t.idx".
struct IndexFileTable : IndexTable {
  IndexFileTable() {
    dm.IdxFile = store.OpenFile("t.idx", true, false, false);
    for (std::uint32_t i = 0; i < 40; ++i) {
      Row r;
      r.RowId = i + 1;
      // Years and titles repeat out of order; each pair once (i * 7 mod 45 differs), as
      // the unique index on them requires.
      r.Year = std::int32_t(i * 7 % 9);
      r.Title = std::string(1, char('a' + i * 7 / 9 % 5));
      dm.aaAddRecord(Image(r).data(), 0);
    }
    dm.CreateAutoIndexes(false);
    dm.AddIndex("ByTitleYear", "Title;Year", 1u << ixUnique, "Year", "", true);
    dm.CreateAutoIndexes(true);
    Temporary = dm.AddTemporaryIndex("Year", "", "");
    dm.SaveIndexes();
  }
  // A second manager over the same files, as a reopen sees them.
  std::unique_ptr<TQorDataManager> Reopen() {
    auto m = std::make_unique<TQorDataManager>("t");
    m->FieldHeaders = dm.FieldHeaders;
    m->TableHeader = dm.TableHeader;
    TRecordLayout l;
    ComputeRecordLayout(internalCurrentVersion, m->FieldHeaders, l);
    m->SetDerivedSizes(l);
    m->DatFile = dm.DatFile;
    m->IdxFile = dm.IdxFile;
    dm.FlushBuffers();
    m->RecordsCache = std::make_unique<TaaRecordsArray>(m.get(), false);
    m->Opened = true;
    return m;
  }
  std::vector<std::string> Names(const TQorDataManager& M) const {
    std::vector<std::string> n;
    for (const auto& h : M.IndexHeaders) n.push_back(h.Name);
    return n;
  }
  std::string Temporary;
};

}  // namespace

TEST(IndexFile, SavedIndexesReadBackWithoutTheTemporaryOne) {
  IndexFileTable t;
  EXPECT_EQ(t.Temporary.rfind("$_IDX_", 0), 0u);
  auto m = t.Reopen();
  m->LoadIndexes();
  std::vector<std::string> expect = t.Names(t.dm);
  expect.pop_back();  // the temporary index
  EXPECT_EQ(t.Names(*m), expect);
  for (std::size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(m->IndexBuilt[i], 1);
    const TaaIntArray& a = *m->IndexArrays[i];
    const TaaIntArray& b = *t.dm.IndexArrays[i];
    EXPECT_TRUE(std::equal(a.Items.begin(), a.Items.begin() + a.Count, b.Items.begin())) << expect[i];
  }
  EXPECT_EQ(m->IndexHeaders[1].Options, 1u << ixUnique);
}

namespace {

// A copy of a table file that counts the reads made of it and refuses any read that
// reaches past FailFrom, as a damaged container page there would.
class TCountingReadFile : public TMemoryFile {
public:
  explicit TCountingReadFile(TAbstractFile& Source) : TMemoryFile(nullptr, "counting", false, false) {
    Open(true);
    CopyFrom(Source, 0);
  }
  std::int32_t Read(void* Buffer, std::int32_t Count) override {
    ++Reads;
    if (GetPosition() + Count > FailFrom) throw Exception("damaged page");
    const std::int32_t got = TMemoryFile::Read(Buffer, Count);
    BytesRead += got;
    return got;
  }
  int Reads = 0;
  std::int64_t BytesRead = 0;
  std::int64_t FailFrom = std::numeric_limits<std::int64_t>::max();
};

// A saved ".idx" ends with a seal of 24 bytes that names the entries each array has room
// for (each array starts that many entries after the one before).
constexpr std::int64_t RoomySealSize = 24;
std::int64_t SavedRoom(TAbstractFile& F) {
  std::uint32_t room = 0;
  F.SetPosition(F.GetSize() - RoomySealSize + 8);
  F.ReadBuffer(&room, 4);
  return std::int64_t(room);
}

// F as a build without seals left it: the head (Head bytes), then Count arrays of N
// entries each right behind the one before, and nothing after.
void ToUnsealedLayout(TAbstractFile& F, std::int64_t Head, std::size_t Count, std::int32_t N) {
  const std::int64_t room = SavedRoom(F);
  std::vector<std::int32_t> arrays(Count * std::size_t(N));
  for (std::size_t i = 0; i < Count; ++i) {
    F.SetPosition(Head + std::int64_t(i) * room * 4);
    F.ReadBuffer(arrays.data() + i * std::size_t(N), N * 4);
  }
  F.SetPosition(Head);
  F.WriteBuffer(arrays.data(), std::int32_t(arrays.size() * 4));
  F.SetSize(Head + std::int64_t(arrays.size()) * 4);
}

// M loaded the indexes T saved, built, with the same arrays (the temporary one left out).
void ExpectSavedIndexes(const IndexFileTable& T, const TQorDataManager& M) {
  std::vector<std::string> expect = T.Names(T.dm);
  expect.pop_back();  // the temporary index
  ASSERT_EQ(T.Names(M), expect);
  for (std::size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(M.IndexBuilt[i], 1) << expect[i];
    const TaaIntArray& a = *M.IndexArrays[i];
    const TaaIntArray& b = *T.dm.IndexArrays[i];
    EXPECT_TRUE(std::equal(a.Items.begin(), a.Items.begin() + a.Count, b.Items.begin())) << expect[i];
  }
}

}  // namespace

// A save seals the ".idx" behind its last array. A sealed file is taken as written,
// with no pass over the records; a file without the seal (as older saves wrote it, or a
// save cut short before the seal) still has its order checked, and an array out of
// order there is sorted again.
TEST(IndexFile, OnlyUnsealedFilesHaveTheirOrderChecked) {
  for (const bool sealed : {true, false}) {
    SCOPED_TRACE(sealed ? "sealed" : "no seal");
    IndexFileTable t;
    auto m = t.Reopen();
    TAbstractFile& f = *t.dm.IdxFile;
    if (!sealed) {
      ToUnsealedLayout(f, 16 + IndexHeaderSize(4.5, 2) + 8 * IndexHeaderSize(4.5, 1), 9, 40);
      // The first array ("@RowNo", all keys distinct): its first two entries swapped.
      f.SetPosition(16 + IndexHeaderSize(4.5, 2) + 8 * IndexHeaderSize(4.5, 1));
      std::int32_t two[2];
      f.ReadBuffer(two, 8);
      std::swap(two[0], two[1]);
      f.SetPosition(f.GetPosition() - 8);
      f.WriteBuffer(two, 8);
    }
    TCountingReadFile counting(*t.dm.DatFile);
    m->DatFile = &counting;
    m->LoadIndexes();
    EXPECT_EQ(counting.Reads > 0, !sealed);
    ExpectSavedIndexes(t, *m);
    m->DatFile = t.dm.DatFile;
  }
}

namespace {

// Every built array of M lists each record once, in key order, the records read from M.
void ExpectArraysHold(TQorDataManager& M) {
  const std::int32_t n = M.TableHeader.RecordCount;
  auto record = [&](std::int32_t R) {
    const std::uint8_t* p = M.RecordsCache->GetRecordPtr(R);
    return std::vector<std::uint8_t>(p, p + M.RecordSize);
  };
  for (std::size_t i = 0; i < M.IndexHeaders.size(); ++i) {
    ASSERT_TRUE(M.IndexBuilt[i]) << M.IndexHeaders[i].Name;
    const TaaIntArray& a = *M.IndexArrays[i];
    ASSERT_EQ(a.Count, n) << M.IndexHeaders[i].Name;
    std::vector<char> seen(std::size_t(n), 0);
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t r = a.Items[std::size_t(k)];
      ASSERT_TRUE(r >= 0 && r < n && !seen[std::size_t(r)]) << M.IndexHeaders[i].Name;
      seen[std::size_t(r)] = 1;
      if (k > 0) {
        ASSERT_LE(M.CompareKeys(M.IndexHeaders[i], record(a.Items[std::size_t(k - 1)]).data(), record(r).data()), 0)
            << M.IndexHeaders[i].Name << " at " << k;
      }
    }
  }
}

}  // namespace

// An open reads no array of a sealed file: each is taken from the file's image the first
// time it is used, so a statement pays for the indexes it reads (each open of a large
// table took and cleared every index's array and a table of the records seen). Arrays
// that wait while runs of writes leave their index unbuilt come out the same as arrays
// read at the open. A file without its seal is checked at the open, as before.
TEST(IndexFile, SealedArraysWaitForTheirFirstUse) {
  IndexFileTable t;
  {
    auto m = t.Reopen();
    TCountingReadFile unsealed(*t.dm.IdxFile);
    ToUnsealedLayout(unsealed, 16 + IndexHeaderSize(4.5, 2) + 8 * IndexHeaderSize(4.5, 1), 9, 40);
    TAbstractFile* own = m->IdxFile;
    m->IdxFile = &unsealed;
    m->LoadIndexes();
    m->IdxFile = own;
    for (std::size_t i = 0; i < m->IndexHeaders.size(); ++i) EXPECT_FALSE(m->IndexArrays.Waits(i));
    ExpectSavedIndexes(t, *m);
  }
  auto m = t.Reopen();
  m->LoadIndexes();
  const std::size_t count = m->IndexHeaders.size();
  ASSERT_GE(count, 4u);
  for (std::size_t i = 0; i < count; ++i) EXPECT_TRUE(m->IndexArrays.Waits(i)) << i;
  EXPECT_EQ(m->IndexArrays[2]->Count, m->TableHeader.RecordCount);
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(m->IndexArrays.Waits(i), i != 2) << i;
  ExpectSavedIndexes(t, *m);

  // Runs of inserts and deletes, the other indexes waiting both for their arrays and
  // for the run's merge.
  for (const bool readFirst : {false, true}) {
    SCOPED_TRACE(readFirst ? "arrays read first" : "arrays waiting");
    IndexFileTable fresh;
    auto w = fresh.Reopen();
    w->BufferLog = std::make_unique<TaaBufferLogArray>(w->DatFile, nullptr, 0, w->DataOffset, 0);
    w->LoadIndexes();
    if (readFirst) {
      for (std::size_t i = 0; i < count; ++i) EXPECT_NE(w->IndexArrays[i], nullptr);
    }
    std::mt19937 rng(9);
    const std::int32_t rowId = w->IndexOfName("@RowNo");
    for (std::uint32_t k = 0; k < 30; ++k) {
      IndexTable::Row r;
      r.RowId = 100 + k;
      r.Year = std::int32_t(rng() % 9);
      r.Title = std::string(1, char('a' + rng() % 5)) + std::to_string(k);
      w->aaAddRecord(fresh.Image(r).data(), rowId);
    }
    for (int k = 0; k < 12; ++k)
      w->aaDeleteRecord(rowId, std::int32_t(rng() % std::uint32_t(w->TableHeader.RecordCount)));
    w->BuildPendingIndexes();
    EXPECT_EQ(w->TableHeader.RecordCount, 40 + 30 - 12);
    ExpectArraysHold(*w);
  }
}

// An open of a sealed ".idx" reads its head and its seal, and each array once when it is
// first used: every byte once. When a read fails, the parts are read one by one as
// before, so damage where the load never looks (behind the arrays of a file without its
// seal) still leaves the indexes loaded.
TEST(IndexFile, LoadReadsEachPartOnceAndFallsBackToItsParts) {
  for (const bool damagedTail : {false, true}) {
    SCOPED_TRACE(damagedTail ? "damaged tail" : "whole");
    IndexFileTable t;
    auto m = t.Reopen();
    TCountingReadFile idx(*t.dm.IdxFile);
    const std::int64_t room = SavedRoom(idx);
    idx.Reads = 0, idx.BytesRead = 0;
    if (damagedTail) {
      // A file without a seal (an earlier build's), unreadable behind its arrays.
      ToUnsealedLayout(idx, 16 + IndexHeaderSize(4.5, 2) + 8 * IndexHeaderSize(4.5, 1), 9, 40);
      idx.FailFrom = idx.GetSize();
      idx.SetPosition(idx.GetSize());
      idx.WriteBuffer("garbage!", 8);
    }
    TAbstractFile* own = m->IdxFile;
    m->IdxFile = &idx;
    m->LoadIndexes();
    const std::size_t count = m->IndexHeaders.size();
    const std::int64_t arrays = std::int64_t(count) * m->TableHeader.RecordCount * 4;
    // The header, the seal's room, the definitions, the tail: the seal is read twice.
    const std::int64_t head = idx.GetSize() - std::int64_t(count) * room * 4 + RoomySealSize;
    if (!damagedTail) {
      EXPECT_EQ(idx.Reads, 4);
      EXPECT_EQ(idx.BytesRead, head);
    }
    ExpectSavedIndexes(t, *m);
    if (!damagedTail) {
      EXPECT_EQ(idx.Reads, 4 + int(count));
      EXPECT_EQ(idx.BytesRead, head + arrays);
    }
    m->IdxFile = own;
  }
}

// An array read when first used, or a block of it a search reads alone, is checked
// against its hash in the seal: one changed in the file since the open (another
// program's save) is sorted again from the records, never taken as it stands.
TEST(IndexFile, ArrayChangedSinceTheOpenIsSortedAgain) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "as saved");
    IndexFileTable t;
    auto m = t.Reopen();
    m->LoadIndexes();
    ASSERT_TRUE(m->IndexArrays.Waits(0));
    const std::int32_t n = m->TableHeader.RecordCount;
    TAbstractFile& f = *t.dm.IdxFile;
    // The first array ("@RowNo", all keys distinct): its first two entries swapped.
    const std::int64_t at = f.GetSize() - RoomySealSize - 8 * std::int64_t(m->IndexHeaders.size()) -
        std::int64_t(m->IndexHeaders.size()) * SavedRoom(f) * 4;
    std::int32_t two[2];
    f.SetPosition(at);
    f.ReadBuffer(two, 8);
    if (changed) std::swap(two[0], two[1]);
    f.SetPosition(at);
    f.WriteBuffer(two, 8);
    for (const std::int32_t k : {1, n - 1}) {
      std::int32_t entry = -1;
      EXPECT_EQ(m->IndexArrays.Peek(0, k, entry), !changed) << k;
      if (!changed) {
        EXPECT_EQ(entry, t.dm.IndexArrays[0]->Items[std::size_t(k)]) << k;
      }
    }
    EXPECT_TRUE(m->IndexArrays.Waits(0));
    ExpectArraysHold(*m);
    ExpectSavedIndexes(t, *m);
  }
}

TEST(IndexFile, OutdatedOrDamagedFilesAreRebuilt) {
  struct Case {
    const char* Name;
    std::function<void(TAbstractFile&, TQorDataManager&)> Damage;
  } cases[] = {
      {"other change counter",
       [](TAbstractFile& f, TQorDataManager&) {
         f.SetPosition(0);
         std::int32_t c = 12345;
         f.WriteBuffer(&c, 4);
       }},
      {"an array that is no permutation",
       [](TAbstractFile& f, TQorDataManager&) {
         // The last two entries of the last array, in front of the save's seal.
         f.SetPosition(f.GetSize() - IndexFileSealSize - 8);
         std::int32_t dup[2] = {0, 0};
         f.WriteBuffer(dup, 8);
       }},
      {"arrays cut short", [](TAbstractFile& f, TQorDataManager&) { f.SetSize(f.GetSize() - IndexFileSealSize - 10); }},
      {"an array out of key order",
       [](TAbstractFile& f, TQorDataManager&) {
         // The first array ("@RowNo", all keys distinct): its first two entries swapped.
         f.SetPosition(16 + IndexHeaderSize(4.5, 2) + 8 * IndexHeaderSize(4.5, 1));
         std::int32_t two[2];
         f.ReadBuffer(two, 8);
         std::swap(two[0], two[1]);
         f.SetPosition(f.GetPosition() - 8);
         f.WriteBuffer(two, 8);
       }},
      {"a key field past the table's",
       [](TAbstractFile& f, TQorDataManager& m) {
         // The last stored definition, "@Stamp", after "@RowNo", "ByTitleYear" and six more.
         std::int64_t at = 16 + IndexHeaderSize(4.5, 2) + 7 * IndexHeaderSize(4.5, 1);
         f.SetPosition(at + 256 + 4);
         std::int32_t bad = m.TableHeader.FieldCount + 3;
         f.WriteBuffer(&bad, 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    IndexFileTable t;
    auto m = t.Reopen();
    c.Damage(*t.dm.IdxFile, *m);
    m->LoadIndexes();
    std::vector<std::string> names = t.Names(*m);
    // Definitions read before any damage stay, the unique user index among them; a
    // damaged automatic one is made again.
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(names[1], "ByTitleYear");
    EXPECT_NE(std::find(names.begin(), names.end(), "@Stamp"), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(m->IndexBuilt[i], 1);
      const TaaIntArray& a = *m->IndexArrays[i];
      ASSERT_EQ(a.Count, 40);
      for (std::int32_t k = 1; k < 40; ++k) {
        std::vector<std::uint8_t> x(m->RecordsCache->GetRecordPtr(a.Items[std::size_t(k - 1)]),
                                    m->RecordsCache->GetRecordPtr(a.Items[std::size_t(k - 1)]) + m->RecordSize);
        ASSERT_LE(m->CompareKeys(m->IndexHeaders[i], x.data(), m->RecordsCache->GetRecordPtr(a.Items[std::size_t(k)])),
                  0)
            << names[i];
      }
    }
  }
}

// The order check of a loaded array reads each record once and compares compact copies
// of the keys: it must judge every array as the record compare does. Pairs of entries
// are swapped in the file, one index at a time: an array still in key order is kept as
// it is, one out of order is sorted again.
TEST(IndexFile, LoadedOrderCheckAgreesWithTheRecordCompare) {
  IndexTable t;
  t.dm.IdxFile = t.store.OpenFile("t.idx", true, false, false);
  std::mt19937 rng(11);
  const std::vector<std::string> titles = {"abc", "ABC", "ab", "\xC3\xA9t\xC3\xA9", "Zulu", "", "a-b"};
  const std::vector<std::u16string> names = {u"x", u"X", u"\u00E9", u"xy", u"", u"\u4E2D"};
  for (std::uint32_t i = 0; i < 60; ++i) {
    IndexTable::Row r;
    r.RowId = i + 1;
    r.Title = titles[rng() % titles.size()];
    r.Year = std::int32_t(rng() % 4) - 2;
    r.Rate = std::vector<double>{-0.5, 0, 1e-300, 2.5, std::nan("")}[rng() % 5];
    r.Name = names[rng() % names.size()];
    r.Stamp = double(rng() % 3) * 86400000.0 + 0.4;
    for (int f = 0; f < 5; ++f)
      if (rng() % 6 == 0) r.Nulls.push_back(f);
    t.dm.aaAddRecord(t.Image(r).data(), 0);
  }
  t.dm.CreateAutoIndexes(true);
  t.dm.AddIndex("ByNameRateTitle", "Name;Rate;Title", 0, "Rate", "Name;Title", true);
  t.dm.SaveIndexes();
  t.dm.FlushBuffers();
  const std::int32_t n = t.dm.TableHeader.RecordCount;
  std::int64_t arrays = 16;
  for (const IndexHeaderType& h : t.dm.IndexHeaders) arrays += IndexHeaderSize(t.dm.TableHeader.Version, h.FieldCount);
  ToUnsealedLayout(*t.dm.IdxFile, arrays, t.dm.IndexHeaders.size(), n);
  std::vector<std::uint8_t> saved(std::size_t(t.dm.IdxFile->GetSize()));
  t.dm.IdxFile->SetPosition(0);
  t.dm.IdxFile->ReadBuffer(saved.data(), std::int32_t(saved.size()));
  int kept = 0, sorted = 0;
  // The records come through the record cache when it holds the table, else in runs
  // from the file or through the read layer.
  for (int way = 0; way < 3; ++way)
    for (std::size_t i = 0; i < t.dm.IndexHeaders.size(); ++i) {
      for (std::int32_t k = way; k + 1 < n; k += 7) {
        SCOPED_TRACE(t.dm.IndexHeaders[i].Name + " entries " + std::to_string(k) + " way " + std::to_string(way));
        std::vector<std::int32_t> damaged(t.dm.IndexArrays[i]->Items.begin(), t.dm.IndexArrays[i]->Items.begin() + n);
        std::swap(damaged[std::size_t(k)], damaged[std::size_t(k) + 1]);
        bool inOrder = true;
        for (std::int32_t p = 1; p < n; ++p) {
          std::vector<std::uint8_t> a(t.dm.RecordsCache->GetRecordPtr(damaged[std::size_t(p - 1)]),
                                      t.dm.RecordsCache->GetRecordPtr(damaged[std::size_t(p - 1)]) + t.dm.RecordSize);
          inOrder = inOrder &&
              t.dm.CompareKeys(t.dm.IndexHeaders[i], a.data(),
                               t.dm.RecordsCache->GetRecordPtr(damaged[std::size_t(p)])) <= 0;
        }
        t.dm.IdxFile->SetPosition(0);
        t.dm.IdxFile->WriteBuffer(saved.data(), std::int32_t(saved.size()));
        t.dm.IdxFile->SetPosition(arrays + std::int64_t(i) * n * 4 + std::int64_t(k) * 4);
        // Without its seal: the file's order is checked at the open.
        t.dm.IdxFile->WriteBuffer(&damaged[std::size_t(k)], 8);
        TQorDataManager m("t");
        m.FieldHeaders = t.dm.FieldHeaders;
        m.TableHeader = t.dm.TableHeader;
        TRecordLayout l;
        ComputeRecordLayout(internalCurrentVersion, m.FieldHeaders, l);
        m.SetDerivedSizes(l);
        m.DatFile = t.dm.DatFile;
        m.IdxFile = t.dm.IdxFile;
        m.ReadOnly = true;
        m.RecordsCache = std::make_unique<TaaRecordsArray>(&m, way > 0);
        ASSERT_EQ(std::int64_t(m.RecordsCache->PageCount) * m.RecordsCache->RecordsPerPage >= n, way == 0);
        if (way == 2) {
          m.BufferLog = std::make_unique<TaaBufferLogArray>(m.DatFile, nullptr, 0, m.DataOffset, 0);
          m.BufferLog->ReadLayer = m.DataBlocks.get();
        }
        m.Opened = true;
        m.LoadIndexes();
        std::vector<std::int32_t> loaded(m.IndexArrays[i]->Items.begin(), m.IndexArrays[i]->Items.begin() + n);
        if (inOrder) {
          EXPECT_EQ(loaded, damaged);
          ++kept;
        } else {
          EXPECT_NE(loaded, damaged);
          for (std::int32_t p = 1; p < n; ++p) {
            std::vector<std::uint8_t> a(m.RecordsCache->GetRecordPtr(loaded[std::size_t(p - 1)]),
                                        m.RecordsCache->GetRecordPtr(loaded[std::size_t(p - 1)]) + m.RecordSize);
            ASSERT_LE(m.CompareKeys(m.IndexHeaders[i], a.data(), m.RecordsCache->GetRecordPtr(loaded[std::size_t(p)])),
                      0);
          }
          ++sorted;
        }
        m.DatFile = nullptr;
        m.IdxFile = nullptr;
      }
    }
  // Both outcomes were met, many times.
  EXPECT_GT(kept, 30);
  EXPECT_GT(sorted, 30);
  t.dm.IdxFile->SetPosition(0);
  t.dm.IdxFile->WriteBuffer(saved.data(), std::int32_t(saved.size()));
}

TEST(IndexFile, ShortFileGivesTheAutomaticIndexes) {
  IndexFileTable t;
  auto m = t.Reopen();
  t.dm.IdxFile->SetSize(10);
  m->ReadOnly = true;  // nothing is written back
  m->LoadIndexes();
  EXPECT_EQ(t.Names(*m), std::vector<std::string>{"@RowNo"});
  EXPECT_EQ(t.dm.IdxFile->GetSize(), 10);
  // With more than one "@" index found before the damage, all automatic ones come back.
  IndexFileTable u;
  auto n = u.Reopen();
  u.dm.IdxFile->SetPosition(16 + IndexHeaderSize(4.5, 2) + 3 * IndexHeaderSize(4.5, 1));
  std::uint8_t zero = 0;
  u.dm.IdxFile->WriteBuffer(&zero, 1);  // the fifth definition's name becomes empty
  n->LoadIndexes();
  EXPECT_EQ(u.Names(*n),
            (std::vector<std::string>{"@RowNo", "ByTitleYear", "@@Title", "@@Name", "@Title", "@Year", "@Rate", "@Name",
                                      "@Stamp"}));
  EXPECT_GT(u.dm.IdxFile->GetSize(), 16 + 8 * IndexHeaderSize(4.5, 1));  // written again
}

// A unique index the throttle left unbuilt is built before a key-violation search.
TEST(IndexMaintenance, UniqueIndexesBuiltOnDemand) {
  IndexTable t;
  t.dm.CreateAutoIndexes(true);
  // Every write counts as part of the burst however slowly a loaded machine makes them.
  t.dm.BurstWindow = 0xFFFFFFFFu;
  const std::int32_t year = t.dm.IndexOfName("@Year");
  // A burst of writes on a small table: past 100 the throttle keeps only the current index.
  for (std::uint32_t i = 0; i < 60; ++i) {
    IndexTable::Row r;
    r.RowId = i + 1;
    t.dm.aaAddRecord(t.Image(r).data(), year);
    t.dm.aaDeleteRecord(year, 0);
  }
  IndexTable::Row last;
  last.RowId = 77;
  t.dm.aaAddRecord(t.Image(last).data(), year);
  ASSERT_EQ(t.dm.IndexBuilt[0], 0);  // "@RowNo", unique, left behind
  t.dm.BuildUniqueIndexes();
  EXPECT_EQ(t.dm.IndexBuilt[0], 1);
  EXPECT_EQ(t.dm.IndexArrays[0]->Count, t.dm.TableHeader.RecordCount);
  EXPECT_EQ(t.dm.IndexBuilt[std::size_t(t.dm.IndexOfName("@Title"))], 0);  // not unique: still waits
}

// An index added in the middle of write runs (other indexes waiting for their merges,
// the cache's pages full or one record each, the arrays of a sealed file not yet read)
// lists every record once: a unique one over keys the records never repeat is made,
// one over a key they repeat is refused and leaves no index behind.
TEST(IndexMaintenance, IndexAddedAmidWriteRunsHoldsEveryRecordOnce) {
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small);
    IndexFileTable t;
    auto m = t.Reopen();
    m->CacheDisabled = small;
    m->RecordsCache = std::make_unique<TaaRecordsArray>(m.get(), small);
    m->BufferLog = std::make_unique<TaaBufferLogArray>(m->DatFile, nullptr, 0, m->DataOffset, 0);
    m->LoadIndexes();
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::int32_t r = 0; r < m->TableHeader.RecordCount; ++r) {
      const std::uint8_t* p = m->RecordsCache->GetRecordPtr(r);
      rows.emplace_back(p, p + m->RecordSize);
    }
    std::mt19937 rng(77);
    std::uint32_t nextId = 1000;
    const std::int32_t rowId = m->IndexOfName("@RowNo");
    // Titles are "t" and the row identity: no two records share one; years repeat.
    auto randomRow = [&] {
      IndexTable::Row r;
      r.RowId = nextId++;
      r.Title = "t" + std::to_string(r.RowId);
      r.Year = std::int32_t(rng() % 7);
      r.Rate = double(rng() % 5);
      return t.Image(r);
    };
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(round);
      const int run = int(rng() % 60) + 1;
      const std::uint32_t kind = rng() % 3;
      for (int k = 0; k < run; ++k) {
        const std::int32_t n = std::int32_t(rows.size());
        if (kind == 0 || n < 20) {
          rows.push_back(randomRow());
          m->aaAddRecord(rows.back().data(), rowId);
        } else if (kind == 1) {
          const std::int32_t r = std::int32_t(rng() % std::uint32_t(n));
          m->aaDeleteRecord(rowId, r);
          rows[std::size_t(r)] = rows.back();
          rows.pop_back();
        } else {
          const std::int32_t r = std::int32_t(rng() % std::uint32_t(n));
          rows[std::size_t(r)] = randomRow();
          m->aaModifyRecord(rows[std::size_t(r)].data(), rowId, r);
        }
      }
      // Title and year never repeat together (the fixture's pairs are distinct, the rows
      // written here have titles of their own); years alone repeat.
      const std::size_t before = m->IndexHeaders.size();
      const std::string name = "U" + std::to_string(round);
      EXPECT_NO_THROW(m->AddIndex(name, "Title;Year", std::uint8_t(1u << ixUnique), "", "", true));
      const std::string years = "Y" + std::to_string(round);
      EXPECT_NE(MessageOf([&] {
                  m->AddIndex(years, "Year", std::uint8_t(1u << ixUnique), "", "", true);
                }).find("unique index \"" + years + "\" cannot be built"),
                std::string::npos);
      EXPECT_EQ(m->IndexOfName(years), -1);
      EXPECT_EQ(m->IndexHeaders.size(), before + 1);
      m->BuildPendingIndexes();
      ExpectArraysHold(*m);
      m->DeleteIndex(name, true);
      if (HasFailure()) return;
    }
  }
}
