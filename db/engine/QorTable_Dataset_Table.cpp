// TQorDataset: operations on a whole table: create, delete, empty, rename, save.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "platform/core/ScopeGuard.h"

namespace qordatasettable {

// Holds a connection reason and the session lock for one operation. An operation run
// inside another that holds the same reason (a repair creating its table) leaves the
// reason to the outer one: the reasons are flags, not counts.
class TOperationFrame {
public:
  TOperationFrame(TQorDataset& Dataset, int Reason)
      : Dataset_(Dataset), Reason_(Reason), Took_(!Dataset.HasConnectionReason(Reason)) {
    if (Took_) Dataset_.SetConnectionFlag(Reason_, true);
    const auto give = core::OnScopeFailure([this] {
      if (Took_) Dataset_.SetConnectionFlag(Reason_, false);
    });
    Session_ = Dataset_.GetSession();
    Session_->LockSession();
  }
  ~TOperationFrame() noexcept(false) {
    Session_->UnlockSession();
    if (Took_) Dataset_.SetConnectionFlag(Reason_, false);
  }
  TOperationFrame(const TOperationFrame&) = delete;
  TOperationFrame& operator=(const TOperationFrame&) = delete;

private:
  TQorDataset& Dataset_;
  int Reason_;
  bool Took_;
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
    if (IgnoreBusy) one.Dm = aaGetDataManager(TableName, DatabaseManager);
    else one.Dm = AcquireDataManagerForOperation("TQorDataSet.InternalRenameTable - Table is busy, table ");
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

// ---------------------------------------------------------------------------------
// Repair

std::string TQorDataset::BackupTableName() {
  const std::string base = TableName + "_backup";
  auto exists = [&](const std::string& Name) { return DatabaseManager->FileExists(Name + ".dat", GetStoreMode()); };
  if (!exists(base)) return base;
  for (int i = 0;; ++i)
    if (!exists(base + std::to_string(i))) return base + std::to_string(i);
}

std::uint32_t TQorDataset::GetCurrentRowId() {
  const std::uint8_t* r = GetCurrentRecordData();
  return r ? RowIdOf(r) : 0;
}

const std::uint8_t* TQorDataset::GetCurrentRecordData() {
  TQorSessionLock lock(GetSession());
  RebuildIfStale();
  if (Position < 0 || Position >= std::int32_t(RecordList.size())) return nullptr;
  return DataManager->RecordsCache->GetRecordPtr(RecordList[std::size_t(Position)]);
}

namespace qordatasettable {

// Gives a field its own value again, so that its checks run on the bytes copied in.
void ReassignOwnValue(TField* F) {
  switch (F->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString: F->SetAsString(F->AsString()); break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: F->SetAsInteger(F->AsInteger()); break;
    case ftLargeint: F->SetAsLargeInt(F->AsLargeInt()); break;
    case ftBoolean: F->SetAsBoolean(F->AsBoolean()); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD: F->SetAsFloat(F->AsFloat()); break;
    case ftDate:
    case ftTime:
    case ftDateTime: F->SetAsDateTime(F->AsDateTime()); break;
    default: break;
  }
}

// Index definitions without the automatic ("@") ones, appended to To.
void CopyIndexDefsWithoutAutomatic(const TIndexDefs& From, TIndexDefs& To) {
  for (int i = 0; i < From.Count(); ++i) {
    const TIndexDef* d = From.Items(i);
    if (!d->Name.empty() && d->Name[0] == '@') continue;
    TIndexDef* copy = To.Add(d->Name, d->Fields, d->Options);
    copy->DescFields = d->DescFields;
    copy->CaseInsFields = d->CaseInsFields;
  }
}

// Field definitions appended to To, names cut to MaxName characters.
void CopyFieldDefs(const TFieldDefs& From, TFieldDefs& To, std::size_t MaxName) {
  for (int i = 0; i < From.Count(); ++i) {
    const TFieldDef* d = From.Items(i);
    To.Add(d->Name.substr(0, MaxName), d->DataType, d->Size, d->Required);
  }
}

// The dataset a backup of Dataset's table is read through: same database and session.
std::unique_ptr<TQorDataset> MakeBackupDataset(const TQorDataset& Dataset, const std::string& BackupName) {
  auto backup = std::make_unique<TQorDataset>(nullptr);
  backup->TableName = BackupName;
  backup->DatabaseName = Dataset.DatabaseName;
  backup->DatabaseFileName = Dataset.DatabaseFileName;
  backup->SessionName = Dataset.SessionName;
  return backup;
}

}  // namespace qordatasettable

using qordatasettable::CopyFieldDefs;
using qordatasettable::CopyIndexDefsWithoutAutomatic;
using qordatasettable::MakeBackupDataset;

bool TQorDataset::InternalRepairTable(std::string& Log) {
  if (Active()) throw Exception("Error in TQorDataset.InternalRepairTable - table is opened.");
  TOperationFrame frame(*this, crOpenCursor);
  // Closing the repaired table drops reason 0; the store stays held for the marks after.
  TOperationFrame held(*this, crMaintenance);
  if (!DatabaseManager->FileExists(TableName + ".dat", GetStoreMode()))
    throw Exception("Error in TQorDataset.InternalRepairTable - table \"" + TableName + "\" does not exist.");
  {
    TOneShotManager one;
    one.Dm = AcquireDataManagerForOperation("TQorDataSet.InternalRepairTable - Table is busy, table ");
  }
  Log.clear();
  const std::string original = TableName;
  const std::string backupName = BackupTableName();
  auto backup = MakeBackupDataset(*this, backupName);
  backup->Password = Password;
  TQorDatabaseManager& store = *DatabaseManager;
  const std::uint8_t mode = GetStoreMode();
  try {
    // Until the repaired table is written out, a process that ends leaves the table to
    // be given back from the backup.
    store.BeginTableRebuild(original, backupName, mode);
    InternalRenameTable(backupName, false);
  } catch (const std::exception&) {
    store.EndTableRebuild(original, mode);
    throw Exception("Error in TQorDataset.RepairTable - can not rename table.");
  }
  try {
    backup->Open();
  } catch (const std::exception&) {
    InternalRenameTable(original, true);
    store.EndTableRebuild(original, mode);
    Log += "Error in TQorDataset.RepairTable - can not open table:" + original;
    return false;
  }
  TQorDataManager& bdm = *backup->GetDataManager();
  bdm.RepairMode = true;
  TableName = original;
  int automatic = 0;
  for (const IndexHeaderType& h : bdm.IndexHeaders)
    if (!h.Name.empty() && h.Name[0] == '@') ++automatic;
  AutoIndexes = automatic > 1;
  FieldDefs().Clear();
  CopyFieldDefs(backup->FieldDefs(), FieldDefs(), 253);
  IndexDefs_.Clear();
  CopyIndexDefsWithoutAutomatic(backup->IndexDefs(), IndexDefs_);
  BLOBCompression = bdm.TableHeader.BLOBCompression;
  BLOBBlockSize = bdm.BLOBFileHeader.BLOBBlockSize;
  Encrypted = bdm.TableHeader.Encrypted != 0;
  Password = backup->Password;
  try {
    InternalCreateTable();
    Open();
  } catch (const std::exception&) {
    Close();
    bdm.RepairMode = false;
    backup->Close();
    // The new table goes, so that the backup can take the table's name again.
    if (DatabaseManager->FileExists(original + ".dat", GetStoreMode())) InternalDeleteTable();
    backup->InternalRenameTable(original, true);
    store.EndTableRebuild(original, mode);
    throw Exception("Error in TQorDataset.RepairTable - invalid table structure.");
  }
  TQorDataManager& dm = *DataManager;
  // Natural record order, straight from the backup's record cache.
  const std::int32_t count = bdm.TableHeader.RecordCount;
  ProgressProcess = ppRepairTable;
  PercentDone = 0;
  const double divisor = count > 0 ? double(count) : 0.000001;
  std::uint32_t highest = 0;
  for (std::int32_t i = 0; i < count; ++i) highest = std::max(highest, RowIdOf(bdm.RecordsCache->GetRecordPtr(i)));
  bool result = true;
  // Row identities given so far: a set, so that a large table is not checked against a
  // list for every record.
  std::unordered_set<std::uint32_t> given;
  const std::int32_t imageSize = std::min(bdm.RecordSize, dm.RecordSize);
  for (std::int32_t i = 0; i < count; ++i) {
    DoProgress(PercentDone);
    try {
      Insert();
      TRecordBuffer r = ActiveBuffer();
      std::memcpy(r, bdm.RecordsCache->GetRecordPtr(i), std::size_t(imageSize));
      for (std::int32_t f = 0; f < bdm.TableHeader.FieldCount; ++f) {
        const FieldHeaderType& h = bdm.FieldHeaders[std::size_t(f)];
        if (IsNullFlagSet(reinterpret_cast<const std::uint8_t*>(r) + bdm.NullFlagsOffset, f) &&
            !(h.DataType >= ftBlob && h.DataType <= ftFmtMemo))
          continue;
        TField* target = FindField(h.Name);
        if (!target) continue;
        if (h.DataType >= ftBlob && h.DataType <= ftFmtMemo) {
          SetNullFlag(reinterpret_cast<std::uint8_t*>(r) + dm.NullFlagsOffset, target->FieldNo() - 1, true);
          TMemoryStream value;
          try {
            bdm.ReadBLOBValue(&value, f, i);
          } catch (const std::exception&) {
            value.SetSize(0);  // a damaged value comes out empty
          }
          std::unique_ptr<TStream> to = CreateBlobStream(target, bmWrite);
          if (value.Size() > 0) {
            value.Seek(0, 0);
            to->CopyFrom(value, 0);
          }
          continue;
        }
        try {
          qordatasettable::ReassignOwnValue(target);
        } catch (const std::exception&) {
          SetNullFlag(reinterpret_cast<std::uint8_t*>(r) + dm.NullFlagsOffset, target->FieldNo() - 1, true);
        }
      }
      std::uint32_t id = RowIdOf(bdm.RecordsCache->GetRecordPtr(i));
      if (id == 0 || given.count(id)) id = ++highest;
      SetLastAutoIncValue(std::int32_t(id));
      std::memcpy(r + dm.DataSize, &id, 4);
      given.insert(id);
      Post();
    } catch (const std::exception&) {
      result = false;
      Log +=
          "Error in TQorTable.RepairTable - error while saving data. Invalid record #" + std::to_string(i + 1) + "\r\n";
      // The record is cancelled: the next one starts from a browse state.
      if (State() == dsInsert) Cancel();
    }
    PercentDone += 100.0 / divisor;
  }
  SetLastAutoIncValue(std::int32_t(highest) + 1);
  bdm.RepairMode = false;
  backup->Close();
  // The repaired table is written out before its backup goes: a process ended in
  // between must find the rows in one of them.
  Close();
  if (result) {
    store.CommitTableRebuild(original, backupName, mode);
    backup->InternalDeleteTable();
  } else {
    Log += "Errors occured while repairing table. Original table is copied as \"" + backupName + "\"";
  }
  store.EndTableRebuild(original, mode);
  DoProgress(100);
  return result;
}

// ---------------------------------------------------------------------------------
// Restructure

void TQorDataset::RebuildTableAside(const std::function<void(const std::string& BackupName)>& Build) {
  if (Active()) throw Exception("Error in TQorDataset.RebuildTableAside - table is opened.");
  TOperationFrame frame(*this, crMaintenance);
  {
    TOneShotManager one;
    one.Dm = AcquireDataManagerForOperation("TQorDataSet.RebuildTableAside - Table is busy, table ");
  }
  const std::string original = TableName;
  const std::string backupName = BackupTableName();
  TQorDatabaseManager& store = *DatabaseManager;
  const std::uint8_t mode = GetStoreMode();
  // Until the new table is written out, a process that ends leaves the table to be
  // given back from the backup.
  store.BeginTableRebuild(original, backupName, mode);
  {
    const auto unmark = core::OnScopeFailure([&] { store.EndTableRebuild(original, mode); });
    InternalRenameTable(backupName, false);
  }
  TableName = original;
  try {
    Build(backupName);
  } catch (const std::exception&) {
    // The new table goes, so that the backup can take the table's name again. Should
    // that fail too, the intent stays for the store's next manager, and the first
    // failure is the one reported.
    try {
      Close();
      TableName = original;
      if (DatabaseManager->FileExists(original + ".dat", mode)) InternalDeleteTable();
      TableName = backupName;
      InternalRenameTable(original, true);
      store.EndTableRebuild(original, mode);
    } catch (const std::exception&) {
    }
    TableName = original;
    throw;
  }
  // The new table is whole: from here on what is left of the backup goes.
  store.CommitTableRebuild(original, backupName, mode);
  TableName = backupName;
  {
    const auto rename = core::OnScopeExit([&] { TableName = original; });
    InternalDeleteTable();
  }
  store.EndTableRebuild(original, mode);
}

void TQorDataset::InternalRestructureTable(bool NewEncrypted, const std::string& NewPassword,
                                           std::int32_t NewBLOBBlockSize, TCompressionLevel NewBLOBCompression) {
  if (Active()) throw Exception("Error in TQorDataset.InternalRestructureTable - table is opened.");
  TOperationFrame frame(*this, crMaintenance);
  {
    TOneShotManager one;
    one.Dm = AcquireDataManagerForOperation("TQorDataSet.InternalRestructureTable - Table is busy, table ");
  }
  // The structure asked for, before the lists are used for the backup.
  TFieldDefs fields(this);
  CopyFieldDefs(TableFieldDefs_, fields, std::string::npos);
  TIndexDefs indexes(this);
  CopyIndexDefsWithoutAutomatic(VisibleIndexDefs_, indexes);
  FieldDefs().Clear();
  IndexDefs_.Clear();
  RebuildTableAside([&](const std::string& BackupName) {
    auto backup = MakeBackupDataset(*this, BackupName);
    backup->InMemory = InMemory;
    backup->CacheDisabled = CacheDisabled;
    backup->Password = Password;
    backup->Open();
    CopyFieldDefs(fields, FieldDefs(), std::string::npos);
    IndexDefs_.Assign(&indexes);
    BLOBBlockSize = NewBLOBBlockSize;
    Encrypted = NewEncrypted;
    Password = NewPassword;
    BLOBCompression = NewBLOBCompression;
    try {
      InternalCreateTable();
      Open();
    } catch (const std::exception& e) {
      throw Exception("Error in TQorDataset.RestructureTable - " + std::string(e.what()));
    }
    ProgressProcess = ppRestructure;
    PercentDone = 0;
    const int count = backup->RecordCount();
    const double divisor = count > 0 ? double(count) : 0.000001;
    try {
      for (backup->First(); !backup->Eof(); backup->Next()) {
        DoProgress(PercentDone);
        Insert();
        for (int i = 0; i < backup->Fields().Count(); ++i) {
          TField* from = backup->Fields()[i];
          TField* to = FindField(from->FieldName());
          if (!to && i < Fields().Count()) {
            // A field renamed in place: the same position, a name the old table did not
            // have, the same type.
            TField* candidate = Fields()[i];
            if (!backup->FindField(candidate->FieldName()) && candidate->DataType() == from->DataType()) to = candidate;
          }
          if (!to || from->IsNull()) continue;
          // By the old field's type: a type the table does not store is not copied.
          if (from->DataType() != ftBytes) CopyFieldValue(to, from, from->DataType());
        }
        Post();
        PercentDone += 100.0 / divisor;
      }
    } catch (const std::exception& e) {
      const std::string message = e.what();
      if (State() == dsInsert) Cancel();
      throw Exception("Error in TQorDataset.RestructureTable - error while saving data. Restructure aborted. " +
                      message);
    }
    Close();
    backup->Close();
  });
  DoProgress(100);
}
