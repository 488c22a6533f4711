// Helpers of the dataset tests: a folder database with a session of the engine, and
// tables made through the dataset itself.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "tests/support/ExceptionText.h"
#include "tests/support/TestSupport.h"

namespace datasettest {

struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
};

struct FieldSpec {
  std::string Name;
  TFieldType Type;
  int Size = 0;
};

// A folder database named after its folder, connected; datasets find it by that name.
struct FolderDb {
  testsupport::TempDir Dir;
  Owner Form;
  TQorDatabase* Db = nullptr;
  FolderDb() {
    Db = new TQorDatabase(&Form);
    Db->SetDatabaseName(Dir.path().string());
    Db->Open();
  }
  std::string Name() const { return Dir.path().string(); }
  // A dataset on Table of this database (owned by the form).
  TQorDataset* Dataset(const std::string& Table) {
    auto* d = new TQorDataset(&Form);
    d->DatabaseName = Name();
    d->TableName = Table;
    return d;
  }
  // A table component on Table of this database (owned by the caller).
  std::unique_ptr<TQorTable> Table(const std::string& Name) {
    auto t = std::make_unique<TQorTable>(&Form);
    t->SetDatabaseName(this->Name());
    t->SetTableName(Name);
    return t;
  }
  // Creates Table with Fields and the given indexes ("name" -> "fields").
  void Create(const std::string& Table, const std::vector<FieldSpec>& Fields,
              const std::vector<std::pair<std::string, std::string>>& Indexes = {}) {
    std::unique_ptr<TQorDataset> d(Dataset(Table));
    for (const FieldSpec& f : Fields) d->FieldDefs().Add(f.Name, f.Type, f.Size);
    for (const auto& [name, fields] : Indexes) d->IndexDefs().Add(name, fields, {});
    d->InternalCreateTable();
  }
};

// Writes Bytes as the value of BLOB field Field of D's current record (in edit or
// insert state).
inline void PutBlobValue(TDataSet& D, const std::string& Field, const std::string& Bytes) {
  std::unique_ptr<TStream> s = D.CreateBlobStream(D.FieldByName(Field), bmWrite);
  s->WriteBuffer(Bytes.data(), std::int64_t(Bytes.size()));
}

// The value of BLOB field Field of D's current record.
inline std::string BlobValue(TDataSet& D, const std::string& Field) {
  std::unique_ptr<TStream> s = D.CreateBlobStream(D.FieldByName(Field), bmRead);
  std::string out(std::size_t(s->Size()), '\0');
  if (!out.empty()) s->ReadBuffer(out.data(), std::int64_t(out.size()));
  return out;
}

}  // namespace datasettest
