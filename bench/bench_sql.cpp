// The SQL engine against SQLite on the main window's track list: the table qorTRACK
// made by "track_cfg.sql" in a container database and filled with N generated rows
// (realistic genres, titles, track numbers and file types), and the same rows and
// columns in an SQLite file. Timed, side by side in one run: opening each of the main
// list's statements and fetching every row (three fields read per row) — a genre
// filter, a title filter and the unfiltered list, each ordered by aTrackNum — through
// TQorQuery and through libsqlite3 (prepared, stepped to the end), with the table held
// open by a TQorTable as the main window holds it. Each is run
// TAGVANE_BENCH_REPEAT times (5) and the best time kept. TAGVANE_BENCH_N lists the
// sizes ("10000,100000"); the ratios to SQLite are printed last (goal: 1.5×).
// TAGVANE_BENCH_ONLY=k times only the k-th statement (for profiling).
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/sql/QorTable_Query.h"
#include "bench/BenchSqliteTracks.h"
#include "tests/db/engine/QorTrackColumns.h"

namespace {

struct Statement {
  const char* Name;
  const char* Sql;
};

// The statements the main window builds for its filter bar.
const Statement Statements[] = {
    {"genre filter", "Select * from qorTRACK Where LOWER(aGenre) = 'rock' and (aFileType >0) order by aTrackNum"},
    {"title filter", "Select * from qorTRACK Where LOWER(aTitle) LIKE '%love%' and (aFileType >0) order by aTrackNum"},
    {"no filter", "Select * from qorTRACK Where  ID > 0 order by aTrackNum"},
};
constexpr int StatementCount = 3;

struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
};

double Seconds(const std::function<void()>& F) {
  const auto t0 = std::chrono::steady_clock::now();
  F();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// TAGVANE_BENCH_ONLY=k times only the k-th statement (0-based), for profiling.
bool Timed(int S) {
  const char* env = std::getenv("TAGVANE_BENCH_ONLY");
  return !env || !*env || std::atoi(env) == S;
}

int Repeats() {
  const char* env = std::getenv("TAGVANE_BENCH_REPEAT");
  return env && *env ? std::max(1, std::atoi(env)) : 5;
}

// A music library: artists with albums of 8 to 16 tracks, genres weighted as a
// collection holds them, titles of two or three common words.
std::vector<qortrack::Track> MakeLibrary(int N) {
  static const char* const Genres[] = {
      "Rock",  "Rock",    "Rock",  "Pop",  "Pop",        "Alternative", "Jazz", "Classical", "Electronic", "Hip-Hop",
      "Blues", "Country", "Metal", "Folk", "Soundtrack", "Reggae",      "Soul", "Punk",      "Hard Rock",  "Other"};
  static const char* const Words[] = {"Love",  "Heart", "Night", "Summer", "Dream",   "Road",  "Fire",  "Rain",
                                      "Blue",  "Song",  "Dance", "Lovely", "Home",    "Time",  "Glove", "Beloved",
                                      "River", "Light", "Star",  "Away",   "Morning", "Angel", "Gold",  "Stone"};
  std::mt19937 rng(2024);
  std::vector<qortrack::Track> out;
  int artist = 0, album = 0;
  while (int(out.size()) < N) {
    ++album;
    if (album % 6 == 1) ++artist;
    const std::string genre = Genres[rng() % std::size(Genres)];
    const int tracks = 8 + int(rng() % 9u);
    const int type = rng() % 50u == 0 ? 0 : 1 + int(rng() % 5u);
    const std::string year = std::to_string(1965 + int(rng() % 58u));
    for (int t = 1; t <= tracks && int(out.size()) < N; ++t) {
      // The stream values of the common generator, the library's own names and order.
      qortrack::Track k = qortrack::MakeTrack(int(out.size()), rng);
      k.Artist = "Artist " + std::to_string(artist);
      k.Album = "Album " + std::to_string(album);
      std::string title = Words[rng() % std::size(Words)];
      for (int w = int(rng() % 2u); w >= 0; --w) title += std::string(" ") + Words[rng() % std::size(Words)];
      if (rng() % 3u == 0) title = std::string("the ") + title;
      k.Title = title;
      k.TrackNum = t;
      k.Track = std::to_string(t) + "/" + std::to_string(tracks);
      k.Genre = genre;
      k.Year = year;
      k.FileType = type;
      k.FileName = "/home/u/Music/" + k.Artist + "/" + k.Album + "/" + std::to_string(t) + " " + title + ".mp3";
      k.Comment = t == 1 ? "ripped" : "";
      out.push_back(k);
    }
  }
  return out;
}

std::string ReadFile(const std::filesystem::path& P) {
  std::ifstream in(P, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Result {
  std::vector<double> Best = std::vector<double>(StatementCount, 1e9);
  std::vector<long> Rows = std::vector<long>(StatementCount, 0);
  std::size_t Checksum = 0;  // of the fields read, so the reads are not optimised away
};

// Runs each timed statement Repeats() times through Run (statement number, rows and
// bytes read), keeping the best time.
void TimeStatements(Result& R, const std::function<void(int, long&, std::size_t&)>& Run) {
  for (int rep = 0; rep < Repeats(); ++rep)
    for (int s = 0; s < StatementCount; ++s) {
      if (!Timed(s)) continue;
      long rows = 0;
      std::size_t bytes = 0;
      const double t = Seconds([&] { Run(s, rows, bytes); });
      R.Best[std::size_t(s)] = std::min(R.Best[std::size_t(s)], t);
      R.Rows[std::size_t(s)] = rows;
      R.Checksum += bytes;
    }
}

// --- This engine: the script makes the table, TQorTable fills it, TQorQuery reads.
Result RunEngine(const std::vector<qortrack::Track>& Tracks, const std::filesystem::path& Folder) {
  Result r;
  Owner form;
  auto* db = new TQorDatabase(&form);
  db->SetDatabaseName("BENCHSQL");
  db->SetDatabaseFileName((Folder / "tracks.lst").string());
  db->Open();
  {
    auto* make = new TQorQuery(&form);
    make->DatabaseName = "BENCHSQL";
    make->SetSQLText(ReadFile(TAGVANE_TRACK_CFG));
    make->ExecSQL();
    delete make;
  }
  auto* table = new TQorTable(&form);
  table->SetTableName("qorTRACK");
  table->SetDatabaseName("BENCHSQL");
  table->Open();
  const std::vector<TField*> fields = qortrack::TrackFields(*table);
  for (const qortrack::Track& k : Tracks) {
    table->Insert();
    qortrack::WriteTrack(fields, k);
    table->Post();
  }
  // The main window keeps its own table component open on qorTRACK (it writes and
  // locates rows through it), so the list's queries find the table already open.
  table->First();
  auto* q = new TQorQuery(&form);
  q->DatabaseName = "BENCHSQL";
  TimeStatements(r, [&](int S, long& Rows, std::size_t& Bytes) {
    q->SetSQLText(Statements[S].Sql);
    q->Open();
    TField* title = q->FieldByName("aTitle");
    TField* artist = q->FieldByName("aArtist");
    TField* trackNum = q->FieldByName("aTrackNum");
    for (q->First(); !q->Eof(); q->Next()) {
      Bytes += title->AsString().size() + artist->AsString().size() + std::size_t(trackNum->AsInteger());
      ++Rows;
    }
    q->Close();
  });
  delete q;
  table->Close();
  delete table;
  db->Close();
  return r;
}

// --- SQLite, as bench_table uses it.
Result RunSqlite(const std::vector<qortrack::Track>& Tracks, const std::filesystem::path& File) {
  Result r;
  std::filesystem::remove(File);
  sqlite3* db = nullptr;
  sqlite3_open(File.string().c_str(), &db);
  benchsqlite::Exec(db, "PRAGMA page_size=4096");
  const std::string insert = benchsqlite::CreateTrackTable(db);
  benchsqlite::Exec(db, "BEGIN");
  benchsqlite::InsertTracks(db, insert, Tracks);
  benchsqlite::Exec(db, "COMMIT");
  TimeStatements(r, [&](int S, long& Rows, std::size_t& Bytes) {
    sqlite3_stmt* st = benchsqlite::Prepare(db, Statements[S].Sql);
    while (sqlite3_step(st) == SQLITE_ROW) {
      // aArtist, aTitle and aTrackNum are columns 7, 9 and 15 of "*".
      Bytes += std::size_t(sqlite3_column_bytes(st, 9)) + std::size_t(sqlite3_column_bytes(st, 7)) +
          std::size_t(sqlite3_column_int(st, 15));
      ++Rows;
    }
    sqlite3_finalize(st);
  });
  sqlite3_close(db);
  return r;
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / ("tagvane-bench-sql-" + std::to_string(::getpid()));
  std::map<int, Result> ours, lite;
  const std::vector<int> sizes = benchsqlite::Sizes("10000,100000");
  for (int n : sizes) {
    const std::vector<qortrack::Track> tracks = MakeLibrary(n);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ours[n] = RunEngine(tracks, folder);
    lite[n] = RunSqlite(tracks, folder / "tracks.db");
    for (int s = 0; s < StatementCount; ++s)
      if (ours[n].Rows[std::size_t(s)] != lite[n].Rows[std::size_t(s)])
        std::printf("N = %d, %s: %ld rows here, %ld in SQLite\n", n, Statements[s].Name, ours[n].Rows[std::size_t(s)],
                    lite[n].Rows[std::size_t(s)]);
    std::printf("N = %d read (checksums %zu, %zu)\n", n, ours[n].Checksum, lite[n].Checksum);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  std::printf("%-8s %-13s %8s %11s %11s\n", "N", "statement", "rows", "ours ms", "SQLite ms");
  for (int n : sizes)
    for (int s = 0; s < StatementCount; ++s)
      std::printf("%-8d %-13s %8ld %11.2f %11.2f\n", n, Statements[s].Name, ours[n].Rows[std::size_t(s)],
                  ours[n].Best[std::size_t(s)] * 1e3, lite[n].Best[std::size_t(s)] * 1e3);
  std::printf("\nratio to SQLite (goal 1.5x):\n");
  for (int n : sizes)
    for (int s = 0; s < StatementCount; ++s)
      std::printf("%-8d %-13s %8.2fx\n", n, Statements[s].Name,
                  ours[n].Best[std::size_t(s)] / lite[n].Best[std::size_t(s)]);
  return 0;
}
