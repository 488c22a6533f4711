// The track list's rows copied into SQLite for bench_scanlist (a source of its own: the
// engine's headers and the window's name some constants alike).
#include "bench/bench_scanlist_sqlite.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/BenchSqliteTracks.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "tests/db/engine/QorTrackColumns.h"

namespace fs = std::filesystem;

// The same rows in SQLite: every row of the track list read through the engine and written
// with one prepared INSERT into a table of the track list's columns, in one transaction.
// The SQLite file's bytes (0 when a step failed).
std::uintmax_t SqliteCopyBytes(const std::string& TrackList, const std::string& LiteFile) {
  struct Owner : TComponent {
    Owner() : TComponent(nullptr) {}
  } form;
  auto* database = new TQorDatabase(&form);
  database->SetDatabaseName("TRACKLIST");
  database->SetDatabaseFileName(TrackList);
  database->Open();
  auto* table = new TQorTable(&form);
  table->SetDatabaseName("TRACKLIST");
  table->SetTableName("qorTRACK");
  table->Open();
  sqlite3* lite = nullptr;
  if (sqlite3_open(LiteFile.c_str(), &lite) != SQLITE_OK) return 0;
  const std::string insert = benchsqlite::CreateTrackTable(lite);
  benchsqlite::Exec(lite, "BEGIN");
  sqlite3_stmt* s = benchsqlite::Prepare(lite, insert);
  std::vector<std::pair<TField*, TFieldType>> fields;
  for (const qortrack::Column& c : qortrack::Columns())
    if (std::string(c.Name) != "ID") fields.emplace_back(table->FieldByName(c.Name), c.Type);
  for (table->First(); !table->Eof(); table->Next()) {
    int i = 1;
    for (const auto& [f, type] : fields) {
      if (f->IsNull()) {
        sqlite3_bind_null(s, i);
      } else if (type == ftString || type == ftMemo) {
        const std::string v = f->AsString();
        sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
      } else if (type == ftDateTime) {
        sqlite3_bind_double(s, i, f->AsFloat());
      } else {
        sqlite3_bind_int64(s, i, f->AsLargeInt());
      }
      ++i;
    }
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  benchsqlite::Exec(lite, "COMMIT");
  sqlite3_close(lite);
  table->Close();
  database->Close();
  std::error_code error;
  const std::uintmax_t bytes = fs::file_size(LiteFile, error);
  return error ? 0 : bytes;
}
