// Progress reports of index builds to the connected datasets.
#include <gtest/gtest.h>

#include <tuple>

#include "tests/db/engine/TableCrashLog.h"
#include "tests/support/TestSupport.h"

namespace {

// Keeps each report in arrival order, so a test can compare the whole sequence and not just a
// count.
struct RecordingDataset : tablecrash::Dataset {
  std::vector<std::tuple<bool, bool, std::int32_t>> Reports;
  void DoBuildIndexesProgress(bool Start, bool Finish, std::int32_t PercentDone) override {
    Reports.emplace_back(Start, Finish, PercentDone);
  }
};

}  // namespace

TEST(BuildProgress, SingleBuildsReportRebuildsOnlyTheEnd) {
  testsupport::TempDir dir;
  TPFSManager registry;
  TQorDatabaseManager db(registry, dir.path().string(), pfsDiskStore);
  tablecrash::CreateCrashTable(db, "t", "");
  TQorDataManager dm("t", &db);
  RecordingDataset ds;
  ASSERT_EQ(dm.ConnectDataset(&ds), 0);
  const std::int32_t byNum = dm.IndexOfName("ByNum");
  // A negative index would turn into a huge value in the std::size_t cast in rebuild.
  ASSERT_GE(byNum, 0);
  auto rebuild = [&](std::int32_t Mode) {
    // Each check then sees the reports of one build only.
    ds.Reports.clear();
    dm.UnbuildIndex(std::size_t(byNum));
    dm.BuildIndex(byNum, Mode);
  };
  const std::vector<std::uint8_t> one = tablecrash::RowImage(dm, 1, 5);
  dm.aaAddRecord(one.data(), 0);
  dm.aaAddBLOBRecord();
  dm.SuppressProgress = false;
  rebuild(1);
  using R = std::tuple<bool, bool, std::int32_t>;
  EXPECT_EQ(ds.Reports, (std::vector<R>{R{true, false, 0}, R{false, true, 100}})) << "one record: no level reports";

  for (std::uint32_t id = 2; id <= 200; ++id) {
    // 7919 % 211 is 112, so ids 2, 3 and 4 give 13, 125 and 26: values out of order, distinct
    // among these ids because 211 is prime. Id 17 gives 5, the value record 1 already has.
    const std::vector<std::uint8_t> r = tablecrash::RowImage(dm, id, std::int32_t((id * 7919) % 211));
    dm.aaAddRecord(r.data(), 0);
    dm.aaAddBLOBRecord();
  }
  rebuild(1);
  // Start, end and at least two level reports; this also keeps the size() - 2 index below in
  // range.
  ASSERT_GE(ds.Reports.size(), 4u);
  EXPECT_EQ(ds.Reports.front(), (R{true, false, 0}));
  EXPECT_EQ(ds.Reports.back(), (R{false, true, 100}));
  EXPECT_EQ(ds.Reports[ds.Reports.size() - 2], (R{false, false, 100})) << "the whole range's level ends last";
  for (std::size_t k = 1; k + 1 < ds.Reports.size(); ++k) {
    const auto [start, finish, percent] = ds.Reports[k];
    EXPECT_TRUE(!start && !finish && percent >= 0 && percent <= 100) << k;
  }

  rebuild(3);  // one of several indexes being rebuilt
  EXPECT_TRUE(ds.Reports.empty());
  dm.SuppressProgress = true;
  rebuild(1);
  EXPECT_TRUE(ds.Reports.empty());
  dm.SuppressProgress = false;
  // RebuildAllIndexes bypasses the rebuild lambda, so the list is cleared by hand.
  ds.Reports.clear();
  dm.RebuildAllIndexes();
  EXPECT_EQ(ds.Reports, (std::vector<R>{R{false, true, 100}}));
  EXPECT_FALSE(dm.SuppressProgress);
  // ds is declared after dm and so destroyed first; it is disconnected while both still exist.
  dm.DisconnectDataset(&ds);
}
