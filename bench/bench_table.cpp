// The table engine through TQorTable against SQLite, side by side in one run, on the
// main window's track list (qorTRACK columns, one index on aArtist;aAlbum;aTrackNum):
// inserting N generated rows (close or commit included), a filtered ordered read of one
// genre with every row fetched, 1,000 lookups by ID, then updating and deleting 10% of
// the rows by ID. SQLite: page size 4096, one transaction per phase, prepared
// statements, synchronous=OFF and the default. Then the container is compacted against
// SQLite's VACUUM, and the table repair is timed on its own. TAGVANE_BENCH_N lists the sizes
// ("1000,10000"); the ratios to SQLite and of 100k to 10k per row are printed last.
// TAGVANE_BENCH_CPU=1 measures CPU time instead of elapsed time.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "bench/BenchSqliteTracks.h"
#include "tests/db/engine/QorTrackColumns.h"

namespace {

const char* const Phases[] = {"insert", "filtered read", "1000 locates", "update 10%", "delete 10%", "compact"};
constexpr int PhaseCount = 6;
const std::string Genre = "Genre 3";

struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
};

// TAGVANE_BENCH_CPU=1 times by the process's CPU time instead of the wall clock: on a
// busy shared machine the wall clock also counts the other programs' turns.
const bool CpuTime = [] {
  const char* v = std::getenv("TAGVANE_BENCH_CPU");
  return v && *v && *v != '0';
}();

double Seconds(const std::function<void()>& F) {
  if (CpuTime) {
    const std::clock_t c0 = std::clock();
    F();
    return double(std::clock() - c0) / CLOCKS_PER_SEC;
  }
  const auto t0 = std::chrono::steady_clock::now();
  F();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Workload {
  std::vector<qortrack::Track> Tracks;
  std::vector<int> LocateIds, ChangeIds, DeleteIds;  // IDs are 1..N in insert order
  explicit Workload(int N) {
    std::mt19937 rng(1234);
    for (int i = 0; i < N; ++i) Tracks.push_back(qortrack::MakeTrack(i, rng));
    std::vector<int> ids(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) ids[std::size_t(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), rng);
    for (int i = 0; i < 1000; ++i) LocateIds.push_back(ids[std::size_t(i % N)]);
    const int tenth = std::max(1, N / 10);
    ChangeIds.assign(ids.begin(), ids.begin() + tenth);
    std::shuffle(ids.begin(), ids.end(), rng);
    DeleteIds.assign(ids.begin(), ids.begin() + tenth);
  }
};

double RepairSeconds = 0;

// --- This engine, through TQorTable on a container database.
std::vector<double> RunEngine(const Workload& W, const std::filesystem::path& Folder, long& Rows) {
  std::vector<double> t(PhaseCount);
  Owner form;
  auto* db = new TQorDatabase(&form);
  db->SetDatabaseName("BENCH");
  db->SetDatabaseFileName((Folder / "bench.mbd").string());
  db->Open();
  auto* table = new TQorTable(&form);
  table->SetTableName("qorTRACK");
  table->SetDatabaseName("BENCH");
  table->SetAutoIndexes(false);
  table->SetCacheEnabled(true);
  table->ExpectedRecordCount = std::int32_t(W.Tracks.size());
  qortrack::AddFieldDefs(table->FieldDefs());
  table->IndexDefs().Add("ByArtistAlbumTrack", "aArtist;aAlbum;aTrackNum", {});
  table->CreateTable();
  t[0] = Seconds([&] {
    table->Open();
    const std::vector<TField*> fields = qortrack::TrackFields(*table);
    for (const qortrack::Track& track : W.Tracks) {
      table->Insert();
      qortrack::WriteTrack(fields, track);
      table->Post();
    }
    table->Close();
  });
  t[1] = Seconds([&] {
    table->SetIndexName("ByArtistAlbumTrack");
    table->SetFilter("aGenre = '" + Genre + "'");
    table->SetFilterOptions({foNoPartialCompare});
    table->SetFiltered(true);
    table->Open();
    long rows = 0;
    std::size_t bytes = 0;
    TField* title = table->FieldByName("aTitle");
    TField* trackNum = table->FieldByName("aTrackNum");
    for (table->First(); !table->Eof(); table->Next()) {
      bytes += title->AsString().size() + std::size_t(trackNum->AsInteger());
      ++rows;
    }
    Rows = rows + long(bytes % 2);
    table->Close();
  });
  table->SetFiltered(false);
  table->SetIndexName("");
  t[2] = Seconds([&] {
    table->Open();
    for (int id : W.LocateIds)
      if (!table->Locate("ID", Variant(id), {})) std::fprintf(stderr, "locate %d failed\n", id);
    table->Close();
  });
  t[3] = Seconds([&] {
    table->Open();
    TField* title = table->FieldByName("aTitle");
    for (int id : W.ChangeIds) {
      table->Locate("ID", Variant(id), {});
      table->Edit();
      title->SetAsString("Changed " + std::to_string(id));
      table->Post();
    }
    table->Close();
  });
  t[4] = Seconds([&] {
    table->Open();
    for (int id : W.DeleteIds)
      if (table->Locate("ID", Variant(id), {})) table->Delete();
    table->Close();
  });
  // The table repair has no SQLite counterpart: its time is printed on its own.
  RepairSeconds = Seconds([&] {
    std::string log;
    if (!table->RepairTable(log)) std::fprintf(stderr, "repair: %s\n", log.c_str());
  });
  db->Close();
  t[5] = Seconds([&] {
    std::string log;
    if (!db->CompactDatabase(log)) std::fprintf(stderr, "compact: %s\n", log.c_str());
  });
  return t;
}

// --- SQLite.
using benchsqlite::Exec;
using benchsqlite::Prepare;

sqlite3* OpenSqlite(const std::filesystem::path& File, bool SyncOff) {
  sqlite3* db = nullptr;
  sqlite3_open(File.string().c_str(), &db);
  Exec(db, "PRAGMA page_size=4096");
  if (SyncOff) Exec(db, "PRAGMA synchronous=OFF");
  return db;
}

std::vector<double> RunSqlite(const Workload& W, const std::filesystem::path& File, bool SyncOff, long& Rows) {
  std::vector<double> t(PhaseCount);
  std::filesystem::remove(File);
  {
    sqlite3* db = OpenSqlite(File, SyncOff);
    const std::string insert = benchsqlite::CreateTrackTable(db);
    Exec(db, "CREATE INDEX ByArtistAlbumTrack ON qorTRACK (aArtist, aAlbum, aTrackNum)");
    t[0] = Seconds([&] {
      Exec(db, "BEGIN");
      benchsqlite::InsertTracks(db, insert, W.Tracks);
      Exec(db, "COMMIT");
      sqlite3_close(db);
    });
  }
  sqlite3* db = OpenSqlite(File, SyncOff);
  t[1] = Seconds([&] {
    sqlite3_stmt* s = Prepare(db, "SELECT * FROM qorTRACK WHERE aGenre = ? ORDER BY aArtist, aAlbum, aTrackNum");
    sqlite3_bind_text(s, 1, Genre.c_str(), -1, SQLITE_STATIC);
    long rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      bytes += std::size_t(sqlite3_column_bytes(s, 9)) + std::size_t(sqlite3_column_int(s, 15));
      ++rows;
    }
    Rows = rows + long(bytes % 2);
    sqlite3_finalize(s);
  });
  t[2] = Seconds([&] {
    sqlite3_stmt* s = Prepare(db, "SELECT * FROM qorTRACK WHERE ID = ?");
    for (int id : W.LocateIds) {
      sqlite3_bind_int(s, 1, id);
      if (sqlite3_step(s) != SQLITE_ROW) std::fprintf(stderr, "sqlite locate %d failed\n", id);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
  });
  t[3] = Seconds([&] {
    Exec(db, "BEGIN");
    sqlite3_stmt* s = Prepare(db, "UPDATE qorTRACK SET aTitle = ? WHERE ID = ?");
    for (int id : W.ChangeIds) {
      const std::string title = "Changed " + std::to_string(id);
      sqlite3_bind_text(s, 1, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 2, id);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    Exec(db, "COMMIT");
  });
  t[4] = Seconds([&] {
    Exec(db, "BEGIN");
    sqlite3_stmt* s = Prepare(db, "DELETE FROM qorTRACK WHERE ID = ?");
    for (int id : W.DeleteIds) {
      sqlite3_bind_int(s, 1, id);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    Exec(db, "COMMIT");
  });
  t[5] = Seconds([&] { Exec(db, "VACUUM"); });
  sqlite3_close(db);
  return t;
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / ("tagvane-bench-table-" + std::to_string(::getpid()));
  std::map<int, std::vector<double>> ours, off, full;
  std::map<int, double> repairs;
  const std::vector<int> sizes = benchsqlite::Sizes("1000,10000,20000,100000");
  for (int n : sizes) {
    const Workload w(n);
    long rowsOurs = 0, rowsOff = 0, rowsFull = 0;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ours[n] = RunEngine(w, folder, rowsOurs);
    repairs[n] = RepairSeconds;
    off[n] = RunSqlite(w, folder / "off.db", true, rowsOff);
    full[n] = RunSqlite(w, folder / "default.db", false, rowsFull);
    std::printf("N = %d: %ld rows of %s read (SQLite %ld)\n", n, rowsOurs, Genre.c_str(), rowsOff);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);

  std::printf("\ntimes: %s\n", CpuTime ? "process CPU time" : "elapsed");
  std::printf("%-8s %-14s %11s %11s %11s %9s %9s %12s\n", "N", "phase", "ours ms", "sync=OFF", "default", "/OFF",
              "/default", "row/10k row");
  for (int n : sizes)
    for (int p = 0; p < PhaseCount; ++p) {
      const double o = ours[n][std::size_t(p)], a = off[n][std::size_t(p)], b = full[n][std::size_t(p)];
      std::printf("%-8d %-14s %11.1f %11.1f %11.1f %8.2fx %8.2fx", n, Phases[p], o * 1e3, a * 1e3, b * 1e3, o / a,
                  o / b);
      // Per row against 10k (the locates are a fixed 1,000 at every size).
      if (ours.count(10000) && n != 10000) {
        const double per = p == 2 ? o : o / n;
        const double base = p == 2 ? ours[10000][std::size_t(p)] : ours[10000][std::size_t(p)] / 10000;
        std::printf(" %11.2fx", per / base);
      }
      std::printf("\n");
    }
  std::printf("\ntable repair (report only):");
  for (int n : sizes) std::printf("  %d rows %.1f ms", n, repairs[n] * 1e3);
  std::printf("\n");
  return 0;
}
