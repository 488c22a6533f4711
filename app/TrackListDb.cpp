// Built outside the unity batches: the table engine's headers may not meet the window
// layer's.
#include "app/TrackListDb.h"

#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/sql/QorTable_Query.h"

namespace tracklistdb {

// Makes the track list's database, query, table and data source, and forwards plain calls to them,
// so that callers work with forward-declared types. The functions that make them only set
// properties; opening is left to Connect. The query and table name their database by Alias within
// the session "Default", so they need the same alias that NewDatabase was given.
TQorDatabase* NewDatabase(TComponent* Owner, const char* Name, const char* Alias) {
  auto* db = new TQorDatabase(Owner);
  db->SetName(Name);
  db->SetDatabaseName(Alias);
  db->SetSessionName("Default");
  db->SetInMemory(false);
  return db;
}

TQorQuery* NewQuery(TComponent* Owner, const char* Name, const char* Alias) {
  auto* q = new TQorQuery(Owner);
  q->SetName(Name);
  // An alias rather than a TQorDatabase pointer: a different text here would leave the query
  // without this database.
  q->DatabaseName = Alias;
  q->SetSessionName("Default");
  q->RequestLive = false;
  q->CacheDisabled = false;
  return q;
}

TQorTable* NewTable(TComponent* Owner, const char* Name, const char* Alias, const char* TableName) {
  auto* t = new TQorTable(Owner);
  t->SetName(Name);
  t->SetDatabaseName(Alias);
  t->SetSessionName("Default");
  t->SetTableName(TableName);
  t->SetAutoIndexes(false);
  t->SetCacheEnabled(true);
  return t;
}

TDataSource* NewDataSource(TComponent* Owner, const char* Name, TQorQuery* DataSet) {
  auto* s = new TDataSource(Owner);
  s->SetName(Name);
  s->SetDataSet(DataSet);
  return s;
}

// The conversion to TDataSet needs the complete component types. Callers see them only
// forward-declared and could not convert the pointers themselves.
TDataSet& Data(TQorQuery* Query) { return *Query; }
TDataSet& Data(TQorTable* Table) { return *Table; }

bool Connected(const TQorDatabase* Db) { return Db->GetConnected(); }
void Connect(TQorDatabase* Db) { Db->Open(); }
void Disconnect(TQorDatabase* Db) { Db->Close(); }
bool ReadOnly(const TQorDatabase* Db) { return Db->GetReadOnly(); }
void ClearReadOnly(TQorDatabase* Db) { Db->SetReadOnly(false); }
void SetReadOnly(TQorDatabase* Db) { Db->SetReadOnly(true); }
void ClearReadOnly(TQorTable* Table) { Table->SetReadOnlySetting(false); }
std::string FileName(const TQorDatabase* Db) { return Db->GetDatabaseFileName(); }
void SetFileName(TQorDatabase* Db, const std::string& FileName) { Db->SetDatabaseFileName(FileName); }
void CreateFile(TQorDatabase* Db) { Db->CreateDatabase(); }

void SetSQL(TQorQuery* Query, const std::string& Text) { Query->SetSQLText(Text); }
void LoadSQL(TQorQuery* Query, const std::string& FileName) { Query->SQL().LoadFromFile(FileName); }
void ExecSQL(TQorQuery* Query) { Query->ExecSQL(); }

void SetTableName(TQorTable* Table, const std::string& Name) { Table->SetTableName(Name); }
void EmptyTable(TQorTable* Table) { Table->EmptyTable(); }

// A null Db, or one whose Manager is not set, is passed over, so the caller need not check the
// connection first.
void LetGoKeptPages(TQorDatabase* Db) {
  if (Db && Db->Manager) Db->Manager->PageBuffers().Clear();
}

}  // namespace tracklistdb
