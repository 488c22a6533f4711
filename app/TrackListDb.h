// The track list's database components behind plain calls. The table engine's headers
// and the window layer's cannot meet in one source (both name colours clNone and
// clDefault), so the main window reaches the components only through this unit and
// through their dataset side (TDataSet), which both layers share.
#pragma once

#include <string>

class TComponent;
class TDataSet;
class TDataSource;
class TQorDatabase;
class TQorQuery;
class TQorTable;

namespace tracklistdb {

// The database "QOR" of session "Default", in a file, not in memory.
TQorDatabase* NewDatabase(TComponent* Owner, const char* Name, const char* Alias);
// The list's query (no live result) and the writing table on qorTRACK (no automatic
// indexes); both with their record cache on.
TQorQuery* NewQuery(TComponent* Owner, const char* Name, const char* Alias);
TQorTable* NewTable(TComponent* Owner, const char* Name, const char* Alias, const char* TableName);
TDataSource* NewDataSource(TComponent* Owner, const char* Name, TQorQuery* DataSet);

TDataSet& Data(TQorQuery* Query);
TDataSet& Data(TQorTable* Table);

bool Connected(const TQorDatabase* Db);
void Connect(TQorDatabase* Db);
void Disconnect(TQorDatabase* Db);
bool ReadOnly(const TQorDatabase* Db);
void ClearReadOnly(TQorDatabase* Db);
// Asks for a read-only connection at the next Connect: the file is read, never written.
void SetReadOnly(TQorDatabase* Db);
// A table that was opened on a read-only database keeps that state; cleared here for a
// database that may be written again.
void ClearReadOnly(TQorTable* Table);
std::string FileName(const TQorDatabase* Db);
void SetFileName(TQorDatabase* Db, const std::string& FileName);
// An empty database file at the database's file name.
void CreateFile(TQorDatabase* Db);

void SetSQL(TQorQuery* Query, const std::string& Text);
void LoadSQL(TQorQuery* Query, const std::string& FileName);
// Runs the statements, also several of them (a script).
void ExecSQL(TQorQuery* Query);

void SetTableName(TQorTable* Table, const std::string& Name);
void EmptyTable(TQorTable* Table);

// Lets go the memory the store keeps for its next tables' pages and scratch: after a
// scan, what the rows it appended used (some 70 MB at 100,000 files), which the list's
// statement and rows would otherwise be built beside.
void LetGoKeptPages(TQorDatabase* Db);

}  // namespace tracklistdb
