// Index seeks and a streamed INSERT … SELECT against SQLite, both in this process, on
// one table of N rows (TAGVANE_BENCH_N, 1,000,000): t (ID the row identity, K a unique
// indexed integer in scrambled order, F an indexed integer with repeats, S a text, P a
// plain integer), the same rows and indexes in an SQLite file. Timed, side by side:
//   - "K = k": 200 lookups of different keys on the indexed K, each a statement opened
//     (parsed), its one row read, closed;
//   - "ID = n": the same on the row identity (SQLite's INTEGER PRIMARY KEY);
//   - "K range": 200 ranges "K >= a AND K < a + 20" (20 rows each);
//   - "ORDER BY F TOP 10", ascending and descending (SQLite: LIMIT 10), 20 of each,
//     and the run's first descending one alone (the first read of F's index, from its end, on a freshly opened table);
//   - INSERT … SELECT of every row into an empty table of the same columns, once per
//     run, with the growth of the process's peak resident size over the statement
//     (the peak is reset before it through /proc/self/clear_refs).
// Our statements run through TQorQuery with the table held open by a TQorTable (closed
// and opened again after it is filled), as the program holds its tables; SQLite's are prepared, stepped and finalized each time.
// Each figure is the median of TAGVANE_BENCH_REPEAT runs (5; the INSERT … SELECT 3);
// the ratios to SQLite are printed last (goals: lookups and TOP 10 within 2x, INSERT …
// SELECT within 3x and under 64 MB).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSqliteTracks.h"
#include "bench/BenchTiming.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/sql/QorTable_Query.h"

namespace {

struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
};

int RowCount() {
  const char* env = std::getenv("TAGVANE_BENCH_N");
  return env && *env ? std::max(1000, std::atoi(env)) : 1000000;
}

// Row i: K a permutation of 0..N-1 (i * a prime, mod N), F one of N / 50 values.
struct Row {
  std::int32_t K, F, P;
  std::string S;
};

std::vector<Row> MakeRows(int N) {
  std::vector<Row> rows(static_cast<std::size_t>(N));
  std::mt19937 rng(7);
  for (int i = 0; i < N; ++i) {
    Row& r = rows[std::size_t(i)];
    r.K = std::int32_t((std::int64_t(i) * 7919) % N);
    r.F = std::int32_t(rng() % std::uint32_t(std::max(N / 50, 1)));
    r.P = std::int32_t(rng() % 1000u);
    r.S = "name " + std::to_string(rng() % 100000u);
  }
  return rows;
}

// Kilobytes of a /proc/self/status line ("VmHWM", "VmRSS").
long StatusKb(const char* Key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(Key) + ":";
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

// The peak resident size starts again from the current one.
void ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// Growth of the peak resident size over F, in MB.
double PeakGrowthMb(const std::function<void()>& F) {
  ResetPeak();
  const long before = StatusKb("VmRSS");
  F();
  return double(StatusKb("VmHWM") - before) / 1024.0;
}

double Seconds(const std::function<void()>& F) {
  const auto t0 = benchtiming::Clock::now();
  F();
  return benchtiming::Seconds(t0, benchtiming::Clock::now());
}

constexpr int Lookups = 200, Tops = 20;

struct Figures {
  double KEqual = 0, IdEqual = 0, KRange = 0, TopAsc = 0, TopDesc = 0, InsertSelect = 0, InsertPeakMb = 0;
  double FirstTopDesc = 0;  // the first descending TOP 10 of the run, alone
  long Rows = 0;  // rows read by the timed statements, compared between the engines
  std::int64_t Sum = 0;  // of the values read
};

// The keys every run looks up: spread over the table.
std::vector<std::int32_t> Keys(int N) {
  std::vector<std::int32_t> k;
  std::mt19937 rng(11);
  for (int i = 0; i < Lookups; ++i) k.push_back(std::int32_t(rng() % std::uint32_t(N - 30)));
  return k;
}

template <class Run>
double Median(int Repeats, Run&& R) {
  std::vector<double> t;
  for (int i = 0; i < Repeats; ++i) t.push_back(Seconds(R));
  return benchtiming::Median(t);
}

// The timed lookups, the same statements for both engines but the TOP ones (TopAsc,
// TopDesc in each one's words). One untimed round first: the indexes are read in and built.
void TimeLookups(Figures& f, const std::vector<std::int32_t>& keys, int Repeats,
                 const std::function<void(const std::string&)>& read, const std::string& TopAsc,
                 const std::string& TopDesc) {
  for (int warm = 0; warm < 2; ++warm) {
    const int repeats = warm == 0 ? 1 : Repeats;
    f.Rows = 0;
    f.Sum = 0;
    f.KEqual = Median(repeats, [&] {
      for (std::int32_t key : keys) read("SELECT * FROM t WHERE K = " + std::to_string(key));
    });
    f.IdEqual = Median(repeats, [&] {
      for (std::int32_t key : keys) read("SELECT * FROM t WHERE ID = " + std::to_string(key + 1));
    });
    f.KRange = Median(repeats, [&] {
      for (std::int32_t key : keys)
        read("SELECT * FROM t WHERE K >= " + std::to_string(key) + " AND K < " + std::to_string(key + 20));
    });
    f.TopAsc = Median(repeats, [&] {
      for (int i = 0; i < Tops; ++i) read(TopAsc);
    });
    f.TopDesc = Median(repeats, [&] {
      for (int i = 0; i < Tops; ++i) read(TopDesc);
    });
  }
}

Figures RunEngine(const std::vector<Row>& Rows, const std::filesystem::path& Folder, int Repeats) {
  Figures f;
  Owner form;
  auto* db = new TQorDatabase(&form);
  db->SetDatabaseName("BENCHSEEK");
  db->SetDatabaseFileName((Folder / "seek.db").string());
  db->Open();
  auto* q = new TQorQuery(&form);
  q->DatabaseName = "BENCHSEEK";
  auto exec = [&](const std::string& Sql) {
    q->SetSQLText(Sql);
    q->ExecSQL();
  };
  exec("CREATE TABLE t (ID AUTOINC, K INTEGER, F INTEGER, S STRING(20), P INTEGER, PRIMARY KEY (ID))");
  exec("CREATE INDEX tk ON t (K)");
  exec("CREATE INDEX tf ON t (F)");
  auto* table = new TQorTable(&form);
  table->SetTableName("t");
  table->SetDatabaseName("BENCHSEEK");
  table->ExpectedRecordCount = std::int32_t(Rows.size());
  table->Open();
  TField* k = table->FieldByName("K");
  TField* fl = table->FieldByName("F");
  TField* s = table->FieldByName("S");
  TField* p = table->FieldByName("P");
  for (const Row& r : Rows) {
    table->Append();
    k->SetAsInteger(r.K);
    fl->SetAsInteger(r.F);
    s->SetAsString(r.S);
    p->SetAsInteger(r.P);
    table->Post();
  }
  // The program opens its databases from their files: the written table is closed and
  // opened again, its indexes read from the index file.
  table->Close();
  db->Close();
  db->Open();
  table->Open();
  table->First();
  const std::vector<std::int32_t> keys = Keys(int(Rows.size()));
  // Opens Sql, reads K and P of every row (F alone for an order with ties), closes.
  auto read = [&](const std::string& Sql) {
    q->SetSQLText(Sql);
    q->Open();
    const bool ties = Sql.find("ORDER BY F") != std::string::npos;
    TField* kf = q->FieldByName(ties ? "F" : "K");
    TField* pf = q->FieldByName("P");
    for (q->First(); !q->Eof(); q->Next()) {
      f.Sum += kf->AsInteger() + (ties ? 0 : pf->AsInteger());
      ++f.Rows;
    }
    q->Close();
  };
  // TAGVANE_BENCH_PROFILE=k repeats only statement k (0 K = k, 1 ID = n, 2 K range,
  // 3 and 4 TOP 10) for half a minute, or runs INSERT … SELECT three times (5), for a profiler.
  if (const char* profile = std::getenv("TAGVANE_BENCH_PROFILE")) {
    const int which = std::atoi(profile);
    if (which == 5) {
      // 5: INSERT ... SELECT.
      for (int i = 0; i < 3; ++i) {
        exec("CREATE TABLE u (K INTEGER, F INTEGER, S STRING(20), P INTEGER)");
        exec("INSERT INTO u SELECT K, F, S, P FROM t");
        exec("DROP TABLE u");
      }
      std::exit(0);
    }
    const auto until = benchtiming::Clock::now() + std::chrono::seconds(30);
    for (std::size_t i = 0; benchtiming::Clock::now() < until; ++i) {
      const std::string key = std::to_string(keys[i % keys.size()]);
      switch (which) {
        case 0: read("SELECT * FROM t WHERE K = " + key); break;
        case 1: read("SELECT * FROM t WHERE ID = " + key); break;
        case 2: read("SELECT * FROM t WHERE K >= " + key + " AND K < " + key + " + 20"); break;
        case 3: read("SELECT TOP 10 * FROM t ORDER BY F"); break;
        default: read("SELECT TOP 10 * FROM t ORDER BY F DESC"); break;
      }
    }
    std::exit(0);
  }
  // The first descending TOP 10 of the run reads F's index from its end on a freshly opened table.
  f.FirstTopDesc = Seconds([&] { read("SELECT TOP 10 * FROM t ORDER BY F DESC"); });
  TimeLookups(f, keys, Repeats, read, "SELECT TOP 10 * FROM t ORDER BY F", "SELECT TOP 10 * FROM t ORDER BY F DESC");
  std::vector<double> times, peaks;
  for (int i = 0; i < std::max(1, Repeats - 2); ++i) {
    exec("CREATE TABLE u (K INTEGER, F INTEGER, S STRING(20), P INTEGER)");
    double t = 0;
    peaks.push_back(PeakGrowthMb([&] { t = Seconds([&] { exec("INSERT INTO u SELECT K, F, S, P FROM t"); }); }));
    times.push_back(t);
    q->SetSQLText("SELECT COUNT(*) AS N FROM u");
    q->Open();
    if (q->FieldByName("N")->AsInteger() != std::int32_t(Rows.size()))
      std::printf("INSERT ... SELECT wrote %d rows of %zu\n", q->FieldByName("N")->AsInteger(), Rows.size());
    q->Close();
    exec("DROP TABLE u");
  }
  f.InsertSelect = benchtiming::Median(times);
  f.InsertPeakMb = benchtiming::Median(peaks);
  delete q;
  table->Close();
  delete table;
  db->Close();
  return f;
}

Figures RunSqlite(const std::vector<Row>& Rows, const std::filesystem::path& File, int Repeats) {
  Figures f;
  std::filesystem::remove(File);
  sqlite3* db = nullptr;
  sqlite3_open(File.string().c_str(), &db);
  benchsqlite::Exec(db, "CREATE TABLE t (ID INTEGER PRIMARY KEY, K INTEGER, F INTEGER, S TEXT, P INTEGER)");
  benchsqlite::Exec(db, "CREATE INDEX tk ON t (K)");
  benchsqlite::Exec(db, "CREATE INDEX tf ON t (F)");
  benchsqlite::Exec(db, "BEGIN");
  sqlite3_stmt* ins = benchsqlite::Prepare(db, "INSERT INTO t (K, F, S, P) VALUES (?, ?, ?, ?)");
  for (const Row& r : Rows) {
    sqlite3_bind_int(ins, 1, r.K);
    sqlite3_bind_int(ins, 2, r.F);
    sqlite3_bind_text(ins, 3, r.S.c_str(), int(r.S.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 4, r.P);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  benchsqlite::Exec(db, "COMMIT");
  const std::vector<std::int32_t> keys = Keys(int(Rows.size()));
  auto read = [&](const std::string& Sql) {
    sqlite3_stmt* st = benchsqlite::Prepare(db, Sql);
    const bool ties = Sql.find("ORDER BY F") != std::string::npos;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // K, F and P are columns 1, 2 and 4.
      f.Sum += ties ? sqlite3_column_int(st, 2) : sqlite3_column_int(st, 1) + sqlite3_column_int(st, 4);
      ++f.Rows;
    }
    sqlite3_finalize(st);
  };
  f.FirstTopDesc = Seconds([&] { read("SELECT * FROM t ORDER BY F DESC LIMIT 10"); });
  TimeLookups(f, keys, Repeats, read, "SELECT * FROM t ORDER BY F LIMIT 10",
              "SELECT * FROM t ORDER BY F DESC LIMIT 10");
  std::vector<double> times, peaks;
  for (int i = 0; i < std::max(1, Repeats - 2); ++i) {
    benchsqlite::Exec(db, "CREATE TABLE u (K INTEGER, F INTEGER, S TEXT, P INTEGER)");
    double t = 0;
    peaks.push_back(
        PeakGrowthMb([&] { t = Seconds([&] { benchsqlite::Exec(db, "INSERT INTO u SELECT K, F, S, P FROM t"); }); }));
    times.push_back(t);
    benchsqlite::Exec(db, "DROP TABLE u");
  }
  f.InsertSelect = benchtiming::Median(times);
  f.InsertPeakMb = benchtiming::Median(peaks);
  sqlite3_close(db);
  return f;
}

}  // namespace

int main() {
  const int n = RowCount();
  const int repeats = benchtiming::TBenchRuns(5).Count();
  const auto folder = std::filesystem::temp_directory_path() / ("tagvane-bench-sqlseek-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::vector<Row> rows = MakeRows(n);
  const Figures ours = RunEngine(rows, folder, repeats);
  const Figures lite = RunSqlite(rows, folder / "seek.sqlite", repeats);
  std::filesystem::remove_all(folder);
  if (ours.Rows != lite.Rows || ours.Sum != lite.Sum)
    std::printf("rows differ: %ld (sum %lld) here, %ld (sum %lld) in SQLite\n", ours.Rows, (long long)ours.Sum,
                lite.Rows, (long long)lite.Sum);
  std::printf("N = %d, %d lookups, %d TOP 10 statements; median of %d\n", n, Lookups, Tops, repeats);
  struct Line {
    const char* Name;
    double Ours, Lite, Per;
  };
  const Line lines[] = {
      {"K = k (us each)", ours.KEqual, lite.KEqual, 1e6 / Lookups},
      {"ID = n (us each)", ours.IdEqual, lite.IdEqual, 1e6 / Lookups},
      {"K range of 20 (us each)", ours.KRange, lite.KRange, 1e6 / Lookups},
      {"ORDER BY F TOP 10 (us each)", ours.TopAsc, lite.TopAsc, 1e6 / Tops},
      {"ORDER BY F DESC TOP 10 (us each)", ours.TopDesc, lite.TopDesc, 1e6 / Tops},
      {"the run's first DESC TOP 10 (ms)", ours.FirstTopDesc, lite.FirstTopDesc, 1e3},
      {"INSERT ... SELECT (ms)", ours.InsertSelect, lite.InsertSelect, 1e3},
  };
  std::printf("%-34s %12s %12s\n", "statement", "ours", "SQLite");
  for (const Line& l : lines) std::printf("%-34s %12.1f %12.1f\n", l.Name, l.Ours * l.Per, l.Lite * l.Per);
  std::printf("%-34s %12.1f %12.1f\n", "INSERT ... SELECT peak growth (MB)", ours.InsertPeakMb, lite.InsertPeakMb);
  std::printf("\nratio to SQLite (goals: lookups and TOP 10 2x, INSERT ... SELECT 3x and 64 MB):\n");
  for (const Line& l : lines) std::printf("%-34s %8.2fx\n", l.Name, l.Ours / l.Lite);
  return 0;
}
