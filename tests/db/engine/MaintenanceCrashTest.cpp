// Crash harness of restructure and repair: a child process runs the operation on a copy
// of a table and is killed (SIGKILL) just before each of its file renames and deletions
// and syncs in turn, and at random moments. After the kill the store is opened again (which
// finishes a rename cut short): every original row, with its text and BLOB, must be
// readable in the table or in its backup; an operation that ended by itself leaves the
// new table whole and no backup. TAGVANE_CRASH_ROUNDS sets the number of random-moment
// rounds per store and operation (6 by default), TAGVANE_CRASH_SEED the seed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "tests/db/engine/MaintenanceCrash.h"
#include "tests/db/engine/TableCrashLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerRound.h"

namespace maintcrash_test {
namespace {

using Rows = std::map<std::uint32_t, std::int32_t>;
namespace fs = std::filesystem;

struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
};

int NumOf(int Row) { return Row * 37 % 1009 - 500; }

// The table every round starts from, made through the dataset.
void MakeTemplate(bool Container, const std::string& Path) {
  Owner form;
  TQorTable t(&form);
  maintenancecrash::OpenCrashTable(form, Container, Path, "CRASHTPL", t);
  t.FieldDefs().Add("RowNo", ftAutoInc);
  t.FieldDefs().Add("Num", ftInteger);
  t.FieldDefs().Add("Text", ftString, 12);
  t.FieldDefs().Add("Gone", ftInteger);
  t.FieldDefs().Add("Data", ftBlob);
  t.IndexDefs().Add("ByNum", "Num", {});
  t.CreateTable();
  t.Open();
  for (int r = 0; r < maintenancecrash::Rows; ++r) {
    const int num = NumOf(r);
    t.Insert();
    t.FieldByName("Num")->SetAsInteger(num);
    t.FieldByName("Text")->SetAsString(tablecrash::TextOf(num));
    t.FieldByName("Gone")->SetAsInteger(r);
    std::unique_ptr<TStream> s = t.CreateBlobStream(t.FieldByName("Data"), bmWrite);
    const std::string blob = tablecrash::BlobOf(num);
    if (!blob.empty()) s->WriteBuffer(blob.data(), std::int64_t(blob.size()));
    s.reset();
    t.Post();
  }
  // Gaps in the row identities.
  for (t.First(); !t.Eof();)
    if (t.FieldByName("RowNo")->AsInteger() % 10 == 4) t.Delete();
    else t.Next();
  t.Close();  // the database goes with the form
}

// The rows of Table in the store, each checked for its text and BLOB; nothing when the
// table does not open or a row is not whole. Why says what was wrong.
std::optional<Rows> ReadTable(bool Container, const std::string& Path, const std::string& Table, std::string& Why,
                              bool* Encrypted = nullptr) {
  TPFSManager registry;
  TQorDatabaseManager db(registry, Path, Container ? pfsContainerStore : pfsDiskStore);
  db.OpenContainer();
  Rows out;
  try {
    TQorDataManager dm(Table, &db);
    tablecrash::Dataset ds;
    ds.Password = "none";
    std::int32_t opened = dm.ConnectDataset(&ds);
    if (opened == 253) {
      ds.Password = maintenancecrash::NewPassword;
      ds.Encrypted = true;
      opened = dm.ConnectDataset(&ds);
    }
    if (opened != 0) {
      Why = Table + " does not open (" + std::to_string(opened) + ")";
      return std::nullopt;
    }
    if (Encrypted) *Encrypted = ds.Encrypted;
    const std::int32_t num = dm.InternalGetFieldNo("Num", true);
    std::int32_t text = dm.InternalGetFieldNo("Text", false);
    if (text < 0) text = dm.InternalGetFieldNo(maintenancecrash::NewTextField, true);
    const std::int32_t data = dm.InternalGetFieldNo("Data", true);
    for (std::int32_t r = 0; r < dm.TableHeader.RecordCount; ++r) {
      const std::uint8_t* p = dm.RecordsCache->GetRecordPtr(r);
      std::uint32_t id;
      std::int32_t n;
      std::memcpy(&id, p + dm.DataSize, 4);
      std::memcpy(&n, p + dm.FieldOffsets[std::size_t(num)], 4);
      const std::string t(reinterpret_cast<const char*>(p + dm.FieldOffsets[std::size_t(text)]));
      TStringStream blob;
      dm.ReadBLOBValue(&blob, data, r);
      if (t != tablecrash::TextOf(n) || blob.DataString() != tablecrash::BlobOf(n) || !out.emplace(id, n).second) {
        Why = Table + " record " + std::to_string(r) + " is not whole";
        dm.DisconnectDataset(&ds);
        return std::nullopt;
      }
    }
    dm.DisconnectDataset(&ds);
  } catch (const std::exception& e) {
    Why = Table + ": " + e.what();
    return std::nullopt;
  }
  return out;
}

bool TableExists(bool Container, const std::string& Path, const std::string& Table) {
  TPFSManager registry;
  TQorDatabaseManager db(registry, Path, Container ? pfsContainerStore : pfsDiskStore);
  return db.FileExists(Table + ".dat", 0);
}

// Whether a rename intent or a rebuild mark is still in the store.
bool MarksLeft(bool Container, const std::string& Path) {
  TPFSManager registry;
  TQorDatabaseManager db(registry, Path, Container ? pfsContainerStore : pfsDiskStore);
  TAbstractPlainFileSystem* store = db.GetFileSystem(0);
  if (!store) return false;
  for (const char* ext : {RenameIntentExtension, RebuildIntentExtension, RebuildDoneExtension}) {
    TStringList names;
    store->GetFileNames(ext, names);
    if (names.Count() > 0) return true;
  }
  return false;
}

struct Outcome {
  bool Killed = false;
  long Events = 0;
  double Seconds = 0;
};

// One run of the operation on Path: killed at file event KillAt (0: none) or after
// Delay (negative: none).
Outcome RunRound(testsupport::LineChild& Child, bool Container, const std::string& Path, bool Repair, long KillAt,
                 std::chrono::microseconds Delay) {
  Outcome o;
  EXPECT_TRUE(Child.Send(std::string(Container ? "c " : "d ") + Path + (Repair ? " r " : " s ") +
                         std::to_string(KillAt) + "\n"));
  auto start = std::chrono::steady_clock::now();
  testsupport::WorkerRound worker(Child, [&](const std::string& Line) {
    if (Line.rfind("done ", 0) != 0) return;
    o.Events = std::atol(Line.c_str() + 5);
    o.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  if (!worker.WaitStarted(true)) {
    ADD_FAILURE() << worker.Error();
    return o;
  }
  start = std::chrono::steady_clock::now();
  if (!worker.Exited() && Delay.count() >= 0) {
    std::this_thread::sleep_for(Delay);
    if (!worker.Kill()) {
      ADD_FAILURE() << worker.Error();
      return o;
    }
  }
  if (!worker.WaitExit()) {
    ADD_FAILURE() << worker.Error();
    return o;
  }
  const int status = worker.Status();
  o.Killed = WIFSIGNALED(status);
  EXPECT_TRUE(o.Killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
      << "the worker failed with status " << WEXITSTATUS(status);
  return o;
}

}  // namespace

TEST(MaintenanceCrash, KilledRestructureOrRepairLosesNoRow) {
  const int randomRounds = testsupport::EnvInt("TAGVANE_CRASH_ROUNDS", 6);
  const unsigned seed = unsigned(testsupport::EnvInt("TAGVANE_CRASH_SEED", 20261212));
  std::mt19937_64 rng(seed);
  testsupport::TempDir dir;
  testsupport::LineChild child(MAINTENANCE_CRASH_CHILD);
  int round = 0, killed = 0;
  for (const bool container : {false, true}) {
    const std::string tpl = container ? dir.file("template.mbd") : dir.file("template");
    if (!container) fs::create_directory(tpl);
    MakeTemplate(container, tpl);
    std::string why;
    const std::optional<Rows> original = ReadTable(container, tpl, "T", why);
    ASSERT_TRUE(original) << why;
    ASSERT_EQ(original->size(), std::size_t(maintenancecrash::Rows - maintenancecrash::Rows / 10));
    for (const bool repair : {false, true}) {
      // A fresh copy of the template for each run.
      auto copy = [&] {
        const std::string path = dir.file("round" + std::to_string(++round) + (container ? ".mbd" : ""));
        fs::copy(tpl, path, fs::copy_options::recursive);
        return path;
      };
      // The whole run: how many file events and how long it takes, and what it leaves.
      const std::string first = copy();
      const Outcome whole = RunRound(child, container, first, repair, 0, std::chrono::microseconds(-1));
      ASSERT_FALSE(whole.Killed);
      bool encrypted = false;
      const std::optional<Rows> after = ReadTable(container, first, "T", why, &encrypted);
      ASSERT_TRUE(after) << why;
      EXPECT_EQ(*after, *original);
      EXPECT_EQ(encrypted, !repair);
      EXPECT_FALSE(TableExists(container, first, "T_backup"));
      EXPECT_FALSE(MarksLeft(container, first));
      std::vector<std::pair<long, long>> kills;  // (file event, microseconds)
      for (long k = 1; k <= whole.Events; ++k) kills.emplace_back(k, -1);
      const auto span = std::int64_t(whole.Seconds * 1e6) + 1;
      for (int r = 0; r < randomRounds; ++r) kills.emplace_back(0, std::int64_t(rng() % std::uint64_t(span)));
      for (const auto& [event, delay] : kills) {
        SCOPED_TRACE(std::string(repair ? "repair" : "restructure") + (container ? " in a container" : " in a folder") +
                     ", killed at file event " + std::to_string(event) + " / after " + std::to_string(delay) +
                     " us, seed " + std::to_string(seed));
        const std::string path = copy();
        const Outcome o = RunRound(child, container, path, repair, event, std::chrono::microseconds(delay));
        if (HasFailure()) return;
        killed += o.Killed;
        std::string whyT, whyBackup;
        const std::optional<Rows> table = ReadTable(container, path, "T", whyT, &encrypted);
        const bool backupLeft = TableExists(container, path, "T_backup");
        if (!(table && *table == *original) || backupLeft) {
          const std::optional<Rows> backup = ReadTable(container, path, "T_backup", whyBackup);
          FAIL() << (o.Killed ? "killed: " : "not killed: ")
                 << (table ? "the table holds " + std::to_string(table->size()) + " rows" : whyT) << "; "
                 << (backup ? "the backup holds " + std::to_string(backup->size()) + " rows" : whyBackup);
        }
        EXPECT_FALSE(MarksLeft(container, path)) << "a mark is left";
        if (container) fs::remove(path);
        else fs::remove_all(path);
      }
      std::printf("%s in a %s: %ld file events, %.3f s a run\n", repair ? "repair" : "restructure",
                  container ? "container" : "folder", whole.Events, whole.Seconds);
    }
  }
  std::printf("%d runs, %d killed\n", round, killed);
}

// ALTER TABLE T DROP (Gone), killed before each of its file renames, deletions and
// syncs and at random moments: the next open finds the old table (with Gone) or the new
// one (without it) under the table's name, every row whole, and nothing else is left.
namespace {

// Whether table T of the store has the column Gone; nothing when it does not open.
std::optional<bool> HasGone(bool Container, const std::string& Path) {
  TPFSManager registry;
  TQorDatabaseManager db(registry, Path, Container ? pfsContainerStore : pfsDiskStore);
  db.OpenContainer();
  TQorDataManager dm("T", &db);
  tablecrash::Dataset ds;
  if (dm.ConnectDataset(&ds) != 0) return std::nullopt;
  const bool has = dm.InternalGetFieldNo("Gone", false) >= 0;
  dm.DisconnectDataset(&ds);
  return has;
}

// The tables of the store other than T.
std::vector<std::string> OtherTables(bool Container, const std::string& Path) {
  TPFSManager registry;
  TQorDatabaseManager db(registry, Path, Container ? pfsContainerStore : pfsDiskStore);
  TStringList names;
  db.GetTableNames(names);
  std::vector<std::string> out;
  for (int i = 0; i < names.Count(); ++i)
    if (names.Strings(i) != "T") out.push_back(names.Strings(i));
  return out;
}

}  // namespace

// The kills of a crash test: one just before every file event of the whole run, then
// TAGVANE_CRASH_ROUNDS moments at random within its time, drawn from TAGVANE_CRASH_SEED.
struct TKillPlan {
  int RandomRounds = testsupport::EnvInt("TAGVANE_CRASH_ROUNDS", 6);
  unsigned Seed = unsigned(testsupport::EnvInt("TAGVANE_CRASH_SEED", 20261212));
  std::mt19937_64 Rng{Seed};

  // (file event, microseconds; -1 for none) for a run like Whole.
  std::vector<std::pair<long, long>> Kills(const Outcome& Whole) {
    std::vector<std::pair<long, long>> out;
    for (long k = 1; k <= Whole.Events; ++k) out.emplace_back(k, -1);
    const auto span = std::uint64_t(Whole.Seconds * 1e6) + 1;
    for (int r = 0; r < RandomRounds; ++r) out.emplace_back(0, long(Rng() % span));
    return out;
  }
};

// Copies of the template store of table T, one per round, each removed after it.
struct TRoundStores {
  testsupport::TempDir& Dir;
  bool Container;
  std::string Template;
  int Made = 0;

  std::string Copy() {
    const std::string path = Dir.file("alter" + std::to_string(++Made) + (Container ? ".mbd" : ""));
    fs::copy(Template, path, fs::copy_options::recursive);
    return path;
  }
  void Remove(const std::string& Path) {
    if (Container) fs::remove(Path);
    else fs::remove_all(Path);
  }
};

TEST(MaintenanceCrash, KilledAlterTableLeavesTheOldTableOrTheNewOne) {
  TKillPlan plan;
  testsupport::TempDir dir;
  testsupport::LineChild child(ALTER_CRASH_CHILD);
  int runs = 0, killed = 0, oldKept = 0, newKept = 0;
  for (const bool container : {false, true}) {
    TRoundStores stores{dir, container, dir.file(container ? "template.mbd" : "template")};
    if (!container) fs::create_directory(stores.Template);
    MakeTemplate(container, stores.Template);
    std::string why;
    const std::optional<Rows> original = ReadTable(container, stores.Template, "T", why);
    ASSERT_TRUE(original) << why;
    // The whole statement, not killed: the new table, nothing else.
    const std::string first = stores.Copy();
    const Outcome whole = RunRound(child, container, first, false, 0, std::chrono::microseconds(-1));
    ASSERT_FALSE(whole.Killed);
    ASSERT_GT(whole.Events, 0);
    const std::optional<Rows> after = ReadTable(container, first, "T", why);
    ASSERT_TRUE(after) << why;
    EXPECT_EQ(*after, *original);
    EXPECT_EQ(HasGone(container, first), std::optional<bool>(false));
    EXPECT_EQ(OtherTables(container, first), std::vector<std::string>{});
    EXPECT_FALSE(MarksLeft(container, first));
    for (const auto& [event, delay] : plan.Kills(whole)) {
      SCOPED_TRACE(std::string("ALTER TABLE") + (container ? " in a container" : " in a folder") +
                   ", killed at file event " + std::to_string(event) + " / after " + std::to_string(delay) +
                   " us, seed " + std::to_string(plan.Seed));
      const std::string path = stores.Copy();
      const Outcome o = RunRound(child, container, path, false, event, std::chrono::microseconds(delay));
      if (HasFailure()) return;
      killed += o.Killed;
      const std::optional<Rows> table = ReadTable(container, path, "T", why);
      ASSERT_TRUE(table) << (o.Killed ? "killed: " : "not killed: ") << why;
      EXPECT_EQ(*table, *original);
      const std::optional<bool> gone = HasGone(container, path);
      ASSERT_TRUE(gone);
      if (!o.Killed) {
        EXPECT_FALSE(*gone) << "an ALTER that ended by itself leaves the new table";
      }
      (*gone ? oldKept : newKept) += 1;
      EXPECT_EQ(OtherTables(container, path), std::vector<std::string>{});
      EXPECT_FALSE(MarksLeft(container, path)) << "a mark is left";
      stores.Remove(path);
    }
    runs += stores.Made;
    std::printf("ALTER TABLE in a %s: %ld file events, %.3f s a run\n", container ? "container" : "folder",
                whole.Events, whole.Seconds);
  }
  // Kills on both sides of the commit.
  EXPECT_GT(oldKept, 0);
  EXPECT_GT(newKept, 0);
  std::printf("%d runs, %d killed; the old table %d times, the new one %d times\n", runs, killed, oldKept, newKept);
}

}  // namespace maintcrash_test
