// A stand-in for the dataset component in the tests of sessions and database
// components: it opens one table of a database as a dataset does (attached to the
// store's manager and the database, connected to the table's data manager) and leaves
// the same way, and it writes and reads rows of a fixed two-field table.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/engine/QorTable_Session.h"
#include "platform/rtl/DB.h"

namespace standin {

struct Dataset : TQorDataManagerClient, TQorDatasetClient {
  TQorDatabase* Database = nullptr;
  TQorDatabaseManager* Store = nullptr;
  TQorDataManager* Table = nullptr;
  bool Active = false, InMemory = false, ReadOnly = false;
  std::string Session;

  ~Dataset() override { DetachFromDatabase(); }

  // Opens TableName of Db (connected). Belongs: the database counts the dataset as its
  // own (a database's close closes it); else it only keeps the store's manager alive.
  void Open(TQorDatabase& Db, const std::string& TableName, bool Belongs = true) {
    Store = Db.Manager;
    Store->AttachDataset(this);
    if (Belongs) {
      Database = &Db;
      Db.AddDataSet(this);
    }
    Table = aaGetDataManager(TableName, Store);
    if (const std::int32_t r = Table->ConnectDataset(this); r != 0) {
      if (Table->Datasets.empty()) delete Table;
      Table = nullptr;
      Store->DetachDataset(this);
      throw std::runtime_error("open result " + std::to_string(r));
    }
    Active = true;
  }

  // --- TQorDatasetClient
  TQorDatabase* GetDatabase() const override { return Database; }
  bool GetActive() const override { return Active; }
  void Close() override {
    if (!Active) return;
    Active = false;
    // After the engine's shut-down the table and the store are gone already.
    if (!DataManagerList()) {
      Table = nullptr;
      Store = nullptr;
      return;
    }
    Table->DisconnectDataset(this);
    if (Table->Datasets.empty()) delete Table;
    Table = nullptr;
    TQorDatabaseManager* store = Store;
    Store = nullptr;
    if (store) store->DetachDataset(this);
  }
  bool GetReadOnly() const override { return ReadOnly; }
  void SetReadOnly(bool Value) override { ReadOnly = Value; }
  bool GetInMemory() const override { return InMemory; }
  void DetachFromDatabase() override {
    Close();
    if (Database) Database->RemoveDataSet(this);
    Database = nullptr;
  }
  std::string GetSessionName() const override { return Session; }
  void SetSessionName(const std::string& Value) override { Session = Value; }
  void StoreSessionName(const std::string& Value) override { Session = Value; }

  // --- TQorDataManagerClient
  bool GetTemporaryMode() const override { return false; }
  std::string GetPassword() const override { return ""; }
  bool GetEncrypted() override { return false; }
  std::int32_t GetRecordCountHint() const override { return 1000; }
  bool GetCacheEnabled() const override { return true; }
  void DoBuildIndexesProgress(bool, bool, std::int32_t) override {}
};

// The table "Title String(20), Year Integer" with an automatic row identity.
inline void CreateTable(TQorDatabaseManager* Store, const std::string& Name) {
  TQorDataManager* dm = aaGetDataManager(Name, Store);
  TFieldDefs fields;
  fields.Add("RowNo", ftAutoInc);
  fields.Add("Title", ftString, 20);
  fields.Add("Year", ftInteger);
  TIndexDefs indexes;
  try {
    dm->CreateTable(fields, indexes, false, 1000);
  } catch (...) {
    delete dm;
    throw;
  }
  delete dm;
}

inline void AddRow(TQorDataManager& Dm, const std::string& Title, std::int32_t Year) {
  std::vector<std::uint8_t> r(std::size_t(Dm.RecordSize), 0);
  std::memcpy(r.data() + Dm.FieldOffsets[0], Title.data(), Title.size());
  std::memcpy(r.data() + Dm.FieldOffsets[1], &Year, 4);
  const std::int32_t id = Dm.TableHeader.LastAutoInc + 1;
  std::memcpy(r.data() + Dm.DataSize, &id, 4);
  Dm.aaAddRecord(r.data(), 0);
}

// "<title>/<year>" of every record, in record order.
inline std::vector<std::string> Rows(TQorDataManager& Dm) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < Dm.TableHeader.RecordCount; ++i) {
    const std::uint8_t* p = Dm.RecordsCache->GetRecordPtr(i);
    std::int32_t year;
    std::memcpy(&year, p + Dm.FieldOffsets[1], 4);
    out.push_back(std::string(reinterpret_cast<const char*>(p + Dm.FieldOffsets[0])) + "/" + std::to_string(year));
  }
  return out;
}

}  // namespace standin
