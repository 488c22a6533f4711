// TQorDataset: operations on a whole table: create, delete, empty, rename, save.
#include <cctype>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_DatabaseManager.h"

namespace qordatasettable {

// Holds a connection reason and the session lock for one operation.
class TOperationFrame {
public:
  TOperationFrame(TQorDataset& Dataset, int Reason) : Dataset_(Dataset), Reason_(Reason) {
    Dataset_.SetConnectionFlag(Reason_, true);
    try {
      Session_ = Dataset_.GetSession();
      Session_->LockSession();
    } catch (...) {
      Dataset_.SetConnectionFlag(Reason_, false);
      throw;
    }
  }
  ~TOperationFrame() noexcept(false) {
    Session_->UnlockSession();
    Dataset_.SetConnectionFlag(Reason_, false);
  }
  TOperationFrame(const TOperationFrame&) = delete;
  TOperationFrame& operator=(const TOperationFrame&) = delete;

private:
  TQorDataset& Dataset_;
  int Reason_;
  TQorSession* Session_ = nullptr;
};

// A data manager got for one operation, freed after it unless a dataset uses it.
struct TOneShotManager {
  TQorDataManager* Dm = nullptr;
  ~TOneShotManager() {
    if (Dm && Dm->Datasets.empty() && DataManagerList()) delete Dm;
  }
};

}  // namespace qordatasettable

using qordatasettable::TOneShotManager;
using qordatasettable::TOperationFrame;

TQorDataManager* TQorDataset::AcquireDataManagerForOperation(const char* BusyMessage) {
  TQorDataManager* dm = aaGetDataManager(TableName, DatabaseManager);
  if (!dm->Datasets.empty()) throw Exception(std::string(BusyMessage) + TableName);
  return dm;
}


void TQorDataset::InternalCreateTable() {
  if (Active()) throw Exception("TQorDataSet.InternalCreateTable - Cannot perform this operation on an open DataSet.");
  if (InMemory && DatabaseName.empty() && DatabaseFileName.empty()) DatabaseName = "MEMORY";
  TOperationFrame frame(*this, crMaintenance);
  TOneShotManager one;
  one.Dm = AcquireDataManagerForOperation("TQorDataSet.InternalCreateTable - Table is busy, table ");
  one.Dm->StoreMode = GetStoreMode();
  // A table of that name is replaced.
  if (DatabaseManager->FileExists(TableName + ".dat", GetStoreMode())) one.Dm->DeleteTable();
  if (BLOBBlockSize < 1) throw Exception("TQorDataSet.InternalCreateTable - BlobBlockSize must be > 0");
  one.Dm->RequestedBLOBCompression = BLOBCompression;
  one.Dm->RequestedBLOBBlockSize = BLOBBlockSize;
  one.Dm->EncryptionOn = Encrypted;
  one.Dm->Password = Password.substr(0, 255);
  one.Dm->StoreMode = GetStoreMode();
  for (int i = 0; i < Fields().Count(); ++i) {
    TField* f = Fields()[i];
    if (f->FieldKind() == fkData && FieldDefs().IndexOf(f->FieldName()) < 0)
      FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
  }
  one.Dm->CreateTable(FieldDefs(), IndexDefs_, AutoIndexes, ExpectedRecordCount);
}

void TQorDataset::InternalDeleteTable() {
  if (Active()) throw Exception("Error in TQorDataset.InternalDeleteTable - table is opened.");
  TOperationFrame frame(*this, crDeleteTable);
  TOneShotManager one;
  one.Dm = AcquireDataManagerForOperation("TQorDataSet.InternalDeleteTable - Table is busy, table ");
  one.Dm->StoreMode = GetStoreMode();
  one.Dm->DeleteTable();
}

void TQorDataset::InternalEmptyTable() {
  const bool wasActive = Active();
  TDataSet::Close();
  {
    TOperationFrame frame(*this, crMaintenance);
    TOneShotManager one;
    one.Dm = AcquireDataManagerForOperation("TQorDataSet.InternalEmptyTable - Table is busy, table ");
    one.Dm->StoreMode = GetStoreMode();
    one.Dm->RequestedBLOBCompression = BLOBCompression;
    one.Dm->RequestedBLOBBlockSize = BLOBBlockSize;
    one.Dm->EncryptionOn = Encrypted;
    one.Dm->Password = Password.substr(0, 255);
    one.Dm->EmptyTable();
  }
  if (wasActive) Open();
}

void TQorDataset::InternalRenameTable(const std::string& NewName, bool IgnoreBusy) {
  if (Active()) throw Exception("Error in TQorDataset.InternalRenameTable - table is opened.");
  {
    TOperationFrame frame(*this, crMaintenance);
    TOneShotManager one;
    if (IgnoreBusy)
      one.Dm = aaGetDataManager(TableName, DatabaseManager);
    else
      one.Dm = AcquireDataManagerForOperation("TQorDataSet.InternalRenameTable - Table is busy, table ");
    one.Dm->StoreMode = GetStoreMode();
    one.Dm->RenameTable(NewName);
  }
  TableName = NewName;
}

void TQorDataset::InternalSaveTable() {
  if (!Active()) throw Exception("TQorDataset.InternalSaveTable - table is not opened.");
  if (!InMemory) throw Exception("TQorDataset.InternalSaveTable - table is not in in-memory mode.");
  TQorSessionLock lock(GetSession());
  // The copy's failure passes on: a save never reports success it did not have.
  DataManager->SaveTable();
}
