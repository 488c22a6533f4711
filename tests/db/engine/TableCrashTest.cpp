// Crash harness of the table engine: a child process posts and flushes rows with BLOBs
// on plain and encrypted tables in a folder and in a container and is killed (SIGKILL)
// at a random moment. The table must then open, hold unique row ids, records and
// BLOBs that are whole versions written together, indexes that are sorted
// permutations, and be exactly the table of
// some point between the last flush that returned and the step under way: a flush is
// all or nothing, and nothing posted before the last flush is lost.
// TAGVANE_CRASH_ROUNDS sets the number of rounds (200 by default, 50 in the sanitizers'
// build: still dozens of kills within a step and within a flush on each kind of table, the
// release build's 200 drawing the rarer moments), TAGVANE_CRASH_SEED the seed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "tests/db/engine/TableCrashLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Sanitized.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerRound.h"

namespace {

using CrashRows = std::map<std::uint32_t, std::int32_t>;

constexpr int kDefaultRounds = testsupport::kSanitized ? 50 : 200;

struct CrashTable {
  std::uint8_t Mode;
  std::string Path, Name, Password;
  CrashRows Model;
};

// Opens the table and checks it; the rows it holds go to Out.
void CheckCrashedTable(const CrashTable& T, CrashRows& Out) {
  TPFSManager registry;
  TQorDatabaseManager db(registry, T.Path, T.Mode);
  db.OpenContainer();
  TQorDataManager dm(T.Name, &db);
  tablecrash::Dataset ds;
  ds.Password = T.Password.empty() ? "none" : T.Password;
  ds.Encrypted = !T.Password.empty();
  ASSERT_EQ(dm.ConnectDataset(&ds), 0);
  const std::int32_t n = dm.TableHeader.RecordCount;
  Out.clear();
  for (std::int32_t r = 0; r < n; ++r) {
    const std::uint8_t* p = dm.RecordsCache->GetRecordPtr(r);
    std::uint32_t id;
    std::int32_t num;
    std::memcpy(&id, p + dm.DataSize, 4);
    std::memcpy(&num, p + dm.FieldOffsets[0], 4);
    const std::string text(reinterpret_cast<const char*>(p + dm.FieldOffsets[1]));
    ASSERT_EQ(text, tablecrash::TextOf(num)) << "record " << r << " is not a version written";
    ASSERT_TRUE(Out.emplace(id, num).second) << "row id " << id << " twice";
    // The BLOB went out with its record in the same flush.
    if (!dm.HasBLOBs) continue;
    TStringStream blob;
    dm.ReadBLOBValue(&blob, tablecrash::DataField, r);
    ASSERT_EQ(blob.DataString(), tablecrash::BlobOf(num)) << "record " << r << "'s BLOB is not its version";
  }
  if (dm.HasBLOBs) {
    ASSERT_EQ(dm.BLOBFileHeader.RecordCount, n);
  }
  for (std::size_t i = 0; i < dm.IndexHeaders.size(); ++i) {
    if (!dm.IndexBuilt[i]) dm.BuildIndex(std::int32_t(i), 0);
    const TaaIntArray& a = *dm.IndexArrays[i];
    ASSERT_EQ(a.Count, n) << "index " << i;
    std::vector<bool> seen(std::size_t(n), false);
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t r = a.Items[std::size_t(k)];
      ASSERT_TRUE(r >= 0 && r < n && !seen[std::size_t(r)]) << "index " << i << " is no permutation";
      seen[std::size_t(r)] = true;
      if (k > 0) {
        std::vector<std::uint8_t> prev(dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(k - 1)]),
                                       dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(k - 1)]) + dm.RecordSize);
        ASSERT_LE(dm.CompareKeys(dm.IndexHeaders[i], prev.data(), dm.RecordsCache->GetRecordPtr(r)), 0)
            << "index " << i << " out of order at " << k;
      }
    }
  }
  dm.DisconnectDataset(&ds);
}

// Rounds of the harness over Tables in turn: a worker killed at a random moment, the
// table checked against its model and the steps the worker logged.
void KillRounds(std::vector<CrashTable>& tables, int rounds, std::uint64_t seed, std::mt19937_64& rng,
                const testsupport::TempDir& dir, int& killedMidStep, int& killedMidFlush) {
  testsupport::LineChild server(TABLE_CRASH_CHILD);
  for (int round = 0; round < rounds; ++round) {
    CrashTable& t = tables[std::size_t(round) % tables.size()];
    SCOPED_TRACE("round " + std::to_string(round) + " seed " + std::to_string(seed) + " table " + t.Name +
                 (t.Mode == pfsContainerStore ? " in a container" : " in a folder"));
    const std::string logName = dir.file("steps.txt");
    ::unlink(logName.c_str());
    ASSERT_TRUE(server.Send(std::to_string(t.Mode) + " " + t.Path + " " + t.Name + " " + logName + " " +
                            std::to_string(rng()) + " " + (t.Password.empty() ? "-" : t.Password) + "\n"));
    testsupport::WorkerRound worker(server);
    ASSERT_TRUE(worker.WaitStarted(true)) << worker.Error();
    ASSERT_FALSE(worker.Exited()) << "the worker ended before it was killed with status " << worker.Status();
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    ASSERT_TRUE(worker.Kill()) << worker.Error();
    ASSERT_TRUE(worker.WaitExit()) << worker.Error();
    const int status = worker.Status();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the worker ended on its own with status " << WEXITSTATUS(status);

    const tablecrash::Log log = tablecrash::Log::Read(testsupport::ReadAll(logName));
    if (log.Pending.Kind) ++killedMidStep;
    if (log.Pending.Kind == 'F') ++killedMidFlush;
    CrashRows actual;
    CheckCrashedTable(t, actual);
    if (testing::Test::HasFatalFailure()) return;
    // The table must be the model after some step from the last flush on.
    CrashRows state = t.Model;
    for (std::size_t k = 0; k < log.LastFlush; ++k) log.Done[k].Apply(state);
    bool found = state == actual;
    for (std::size_t k = log.LastFlush; !found && k < log.Done.size(); ++k) {
      log.Done[k].Apply(state);
      found = state == actual;
    }
    if (!found && log.Pending.Kind) {
      log.Pending.Apply(state);
      found = state == actual;
    }
    ASSERT_TRUE(found) << "the table (" << actual.size() << " rows) is no state from the last flush (step "
                       << log.LastFlush << " of " << log.Done.size() << ") on";
    t.Model = actual;
  }
}

}  // namespace

TEST(TableCrash, KilledAtRandomAFlushIsAllOrNothing) {
  const int rounds = testsupport::EnvInt("TAGVANE_CRASH_ROUNDS", kDefaultRounds);
  const unsigned seed = unsigned(testsupport::EnvInt("TAGVANE_CRASH_SEED", 20261212));
  testsupport::TempDir dir;
  std::mt19937_64 rng(seed);
  const std::string container = dir.file("db.mbd");
  {
    TPFSManager registry;
    ASSERT_TRUE(registry.CreateContainer(container, "", false, dfmNormal));
  }
  std::vector<CrashTable> tables = {{pfsDiskStore, dir.path().string(), "plain", "", {}},
                                    {pfsDiskStore, dir.path().string(), "secret", "crash-pass", {}},
                                    {pfsContainerStore, container, "plain", "", {}},
                                    {pfsContainerStore, container, "secret", "crash-pass", {}}};
  for (const CrashTable& t : tables) {
    TPFSManager registry;
    TQorDatabaseManager db(registry, t.Path, t.Mode);
    db.OpenContainer();
    tablecrash::CreateCrashTable(db, t.Name, t.Password);
  }
  int killedMidStep = 0, killedMidFlush = 0;
  KillRounds(tables, rounds, seed, rng, dir, killedMidStep, killedMidFlush);
  if (HasFatalFailure()) return;
  std::printf("%d rounds, %d killed during a step, %d during an explicit flush\n", rounds, killedMidStep,
              killedMidFlush);
}

namespace {

CrashRows RowsListed(const std::string& Name) {
  CrashRows rows;
  std::istringstream in(testsupport::ReadAll(Name));
  std::uint32_t id;
  std::int32_t num;
  while (in >> id >> num) rows.emplace(id, num);
  return rows;
}

}  // namespace

// Tables as the build of 2026-12-16 wrote them (data/first-format.mbd: "plain" and the
// encrypted "secret" with BLOBs, 54 rows each after deletes; data/first-format/: "plain"
// in a folder; the rows of each listed beside them) open and read as written, then take
// writes from a worker killed at random, each round checked as above: a later build
// keeps reading and writing the tables users have.
TEST(TableCrash, TablesOfTheFirstFormatReadTakeWritesAndSurviveKills) {
  testsupport::TempDir dir;
  const std::filesystem::path data = ENGINE_TEST_DATA;
  std::filesystem::copy(data / "first-format.mbd", dir.file("first-format.mbd"));
  std::filesystem::copy(data / "first-format", dir.file("first-format"));
  std::vector<CrashTable> tables = {
      {pfsDiskStore, dir.file("first-format"), "plain", "", RowsListed(data / "plain-folder.rows")},
      {pfsContainerStore, dir.file("first-format.mbd"), "plain", "", RowsListed(data / "plain-container.rows")},
      {pfsContainerStore, dir.file("first-format.mbd"), "secret", "crash-pass",
       RowsListed(data / "secret-container.rows")}};
  for (const CrashTable& t : tables) {
    SCOPED_TRACE(t.Name);
    ASSERT_EQ(t.Model.size(), 54u);
    CrashRows rows;
    CheckCrashedTable(t, rows);
    if (HasFatalFailure()) return;
    EXPECT_EQ(rows, t.Model);
  }
  std::mt19937_64 rng(20261216);
  int killedMidStep = 0, killedMidFlush = 0;
  KillRounds(tables, testsupport::EnvInt("TAGVANE_CRASH_ROUNDS", kDefaultRounds) / 5, 20261216, rng, dir, killedMidStep,
             killedMidFlush);
}
