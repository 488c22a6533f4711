// Random appends, writes, deletes, reads and flushes through the cache and the log,
// against a plain array of records, past the 16,700 records of the large shape. The
// data file is compared with the array after every flush.
#include <gtest/gtest.h>

#include <random>

#include "tests/db/engine/CacheTestSupport.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"

using namespace enginetest;

struct ModelCase {
  const char* Name;
  bool SmallCache;
  std::int64_t ReadLayerBytes;  // -1: as the data manager sizes it
  std::int32_t CountHint = 1000;
  bool EndsSmall = true;  // the table outgrows the large shape
};

void PrintTo(const ModelCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CacheModel : public ::testing::TestWithParam<ModelCase> {};

namespace {

void ExpectFileHolds(TAbstractFile& Dat, const TQorDataManager& Dm,
                     const std::vector<std::vector<std::uint8_t>>& Rows) {
  const std::string file = WholeFile(Dat);
  ASSERT_GE(std::int64_t(file.size()), Dm.DataOffset + std::int64_t(Rows.size()) * Dm.RecordSize);
  for (std::size_t r = 0; r < Rows.size(); ++r) {
    const char* at = file.data() + Dm.DataOffset + std::int64_t(r) * Dm.RecordSize;
    if (std::memcmp(at, Rows[r].data(), Rows[r].size()) != 0) {
      ADD_FAILURE() << "record " << r << " differs on file";
      return;
    }
  }
}

}  // namespace

TEST_P(CacheModel, AgreesWithAPlainArray) {
  const ModelCase& param = GetParam();
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile* dat = store.OpenFile("t.dat", true, false, false);
  CacheTable t(dat, param.SmallCache, param.CountHint);
  if (param.ReadLayerBytes >= 0) t.dm.DataBlocks->MaxBytes = param.ReadLayerBytes;
  std::vector<std::vector<std::uint8_t>> rows;
  // Another seed: TAGVANE_MODEL_SEED.
  std::mt19937 rng(unsigned(testsupport::EnvInt("TAGVANE_MODEL_SEED", 1618)));
  std::int32_t version = 0, flushes = 0;
  auto checkRead = [&](std::int32_t r) {
    if (t.Read(r) != rows[std::size_t(r)]) {
      ADD_FAILURE() << "record " << r << " of " << rows.size() << " reads wrong";
      return false;
    }
    return true;
  };
  for (int op = 0; op < 48000 && !HasFailure(); ++op) {
    const bool growing = op < 38000;
    const std::uint32_t dice = rng() % 100;
    const std::int32_t n = std::int32_t(rows.size());
    if (n == 0 || dice < (growing ? 55u : 30u)) {
      rows.push_back(t.Image(n, ++version));
      t.Append(rows.back());
    } else if (dice < 70) {
      std::int32_t r = std::int32_t(rng() % std::uint32_t(n));
      rows[std::size_t(r)] = t.Image(r, ++version);
      t.Modify(r, rows[std::size_t(r)]);
    } else if (dice < (growing ? 78u : 85u)) {
      // A quarter of the deletes take the last record, which moves nothing.
      std::int32_t r = rng() % 4 == 0 ? n - 1 : std::int32_t(rng() % std::uint32_t(n));
      rows[std::size_t(r)] = rows.back();
      rows.pop_back();
      t.Delete(r);
    } else if (dice < 99 || rng() % 3 == 0) {
      std::int32_t r = std::int32_t(rng() % std::uint32_t(n));
      // Now and then a run in order, as a scan reads.
      std::int32_t run = dice < 90 ? 1 : std::min<std::int32_t>(40, n - r);
      for (std::int32_t k = 0; k < run && checkRead(r + k); ++k) {
      }
    } else if (rng() % 2) {
      t.Log().FlushBuffers();
      ++flushes;
      ExpectFileHolds(*dat, t.dm, rows);
    } else {
      // A new cache over file and log, as the data manager makes when the cache
      // switch changes: the next operation finds no current page.
      t.OpenCache();
    }
    if (t.Log().CheckFlush()) {
      ++flushes;
      ExpectFileHolds(*dat, t.dm, rows);
    }
  }
  EXPECT_GT(rows.size(), 16700u);
  EXPECT_GT(flushes, 60);
  EXPECT_EQ(t.Cache().LargeMode, !param.EndsSmall);  // past 50 pages the large shape gave way
  t.Log().FlushBuffers();
  ExpectFileHolds(*dat, t.dm, rows);
  // A fresh cache over the file alone reads every record.
  t.OpenCache();
  for (std::int32_t r = 0; r < std::int32_t(rows.size()) && checkRead(r); ++r) {
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CacheModel,
                         ::testing::Values(ModelCase{"LargeThenSmall", false, -1}, ModelCase{"Small", true, -1},
                                           ModelCase{"SmallTightReadLayer", true, 3 * 32768},
                                           ModelCase{"SmallNoReadLayer", true, 0},
                                           // Pages of 512 KiB: scattered reads read records alone.
                                           ModelCase{"LargeReadAlone", false, -1, 27600, false}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.Name); });
