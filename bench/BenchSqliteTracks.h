// The track list in SQLite for the benchmarks that compare with it (bench_table,
// bench_sql): statement helpers that stop the run on an error, the qorTRACK columns with
// SQLite types, the rows written with one prepared INSERT, and the table sizes a run
// covers.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/db/engine/QorTrackColumns.h"

namespace benchsqlite {

inline void Exec(sqlite3* Db, const std::string& Sql) {
  char* err = nullptr;
  if (sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", Sql.c_str(), err ? err : "?");
    sqlite3_free(err);
    std::exit(1);
  }
}

inline sqlite3_stmt* Prepare(sqlite3* Db, const std::string& Sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite prepare: %s\n", sqlite3_errmsg(Db));
    std::exit(1);
  }
  return s;
}

// Creates qorTRACK (ID the integer primary key); returns the INSERT of every other
// column, in column order.
inline std::string CreateTrackTable(sqlite3* Db) {
  std::string create = "CREATE TABLE qorTRACK (ID INTEGER PRIMARY KEY";
  std::string insert = "INSERT INTO qorTRACK (";
  std::string values;
  for (const qortrack::Column& c : qortrack::Columns()) {
    if (std::string(c.Name) == "ID") continue;
    const bool text = c.Type == ftString || c.Type == ftMemo;
    create += std::string(", ") + c.Name + (text ? " TEXT" : c.Type == ftDateTime ? " REAL" : " INTEGER");
    insert += std::string(values.empty() ? "" : ", ") + c.Name;
    values += values.empty() ? "?" : ", ?";
  }
  Exec(Db, create + ")");
  return insert + ") VALUES (" + values + ")";
}

// Writes the tracks through Insert (as CreateTrackTable returned it), in the caller's
// transaction.
inline void InsertTracks(sqlite3* Db, const std::string& Insert, const std::vector<qortrack::Track>& Tracks) {
  sqlite3_stmt* s = Prepare(Db, Insert);
  for (const qortrack::Track& k : Tracks) {
    int i = 1;
    auto text = [&](const std::string& v) {
      if (v.empty()) sqlite3_bind_null(s, i++);
      else sqlite3_bind_text(s, i++, v.c_str(), int(v.size()), SQLITE_STATIC);
    };
    text(k.FileName);
    sqlite3_bind_int(s, i++, k.FileType);
    sqlite3_bind_double(s, i++, k.LastWrite);
    sqlite3_bind_int(s, i++, k.V1);
    sqlite3_bind_int(s, i++, k.V2);
    sqlite3_bind_int(s, i++, k.Valid);
    text(k.Artist);
    text(k.Album);
    text(k.Title);
    text(k.Year);
    text(k.Genre);
    text(k.Comment);
    sqlite3_bind_null(s, i++);  // lyrics
    text(k.Track);
    sqlite3_bind_int(s, i++, k.TrackNum);
    sqlite3_bind_text(s, i++, "ID3v2.3", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, i++, "LAME3.100", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, i++, "Joint Stereo", -1, SQLITE_STATIC);
    sqlite3_bind_int(s, i++, k.Bitrate);
    sqlite3_bind_int(s, i++, k.Samplerate);
    sqlite3_bind_int(s, i++, k.Time);
    sqlite3_bind_int(s, i++, k.Filesize);
    sqlite3_bind_int(s, i++, k.Art);
    sqlite3_bind_int(s, i++, 0);
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

// The row counts of TAGVANE_BENCH_N ("1000,10000"), or Default's.
inline std::vector<int> Sizes(const char* Default) {
  std::vector<int> sizes;
  const char* env = std::getenv("TAGVANE_BENCH_N");
  std::stringstream in(env && *env ? env : Default);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) sizes.push_back(std::max(10, std::atoi(item.c_str())));
  return sizes;
}

}  // namespace benchsqlite
