// TQorTable: the published settings' accessors, master-detail's table side, and the
// table-level operations as component methods.
#include <memory>

#include "db/common/ETblSQLTypes.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/engine/QorTable_MasterLink.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/ScopeGuard.h"

// The shared writers of TQorDataset, here with the component's other settings.
void TQorDataset::SetDatabaseName(const std::string& Value) {
  // The two name setters call each other but cannot loop: a non-empty value clears the other name
  // with "", and an empty value skips that call.
  SetActive(false);
  if (!Value.empty()) SetDatabaseFileName("");
  DatabaseName = Value;
}

void TQorDataset::SetDatabaseFileName(const std::string& Value) {
  SetActive(false);
  if (!Value.empty()) SetDatabaseName("");
  DatabaseFileName = Value;
}

// A closed table only has its flags changed. An open one is moved: when it leaves memory it is
// saved while still open, then closed, then its in-memory table is deleted. InMemory changes only
// after that, so the save and the delete both run under the old setting.
void TQorDataset::SetInMemory(bool Value) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen) {
    InMemory = Value;
    if (Value) TemporaryStore = false;
    return;
  }
  const bool leavingMemory = InMemory && !Value;
  if (leavingMemory) InternalSaveTable();
  SetActive(false);
  if (leavingMemory) InternalDeleteTable();
  InMemory = Value;
  if (Value) TemporaryStore = false;
  SetActive(true);
}

// Setting true clears InMemory, as the two storage modes exclude each other; setting false leaves
// InMemory as it was.
void TQorDataset::SetTemporary(bool Value) {
  TQorSessionLock lock(GetSession());
  const bool open = TableOpen;
  if (open) CloseTable();
  TemporaryStore = Value;
  if (Value) InMemory = false;
  if (open) OpenTable();
}

// Answers without touching the dataset's own state: an active table exists by definition, a
// database known to the session is asked through its manager, and otherwise a database made for
// the call is asked.
bool TQorTable::GetExists() {
  if (Active()) return true;
  TQorSession* session = GetSession();
  if (!session) return false;
  auto ask = [&](TQorDatabase& Db) { return TableFileExists(Db.Manager); };
  if (TQorDatabase* db = session->FindDatabase(DatabaseName, DatabaseFileName)) {
    if (db->GetConnected()) return ask(*db);
    // Checked before Open because, outside design mode, Open creates a missing container file, and
    // a mere question would then leave a new database behind.
    if (!db->DatabaseExists()) return false;
    db->Open();
    // Set only after Open succeeded, so a database found closed is closed again even if the
    // question throws.
    const auto close = core::OnScopeExit([db] { db->Close(); });
    return ask(*db);
  }
  // A database made for the question and freed after it.
  auto temp = std::make_unique<TQorDatabase>(this);
  // Open raises 1081 for an empty name on a database not marked Temporary, so this one needs a
  // name although nobody looks it up.
  temp->SetDatabaseName(MakeTemporaryName("temp"));
  temp->SetDatabaseFileName(DatabaseFileName);
  if (!temp->DatabaseExists()) return false;
  temp->Open();
  const bool result = ask(*temp);
  temp->Close();
  return result;
}

void TQorTable::SetIndexDefs(TIndexDefs* Value) { IndexDefs().Assign(Value); }

// While the data manager is open the table's header decides; the component's own field counts only
// otherwise.
TCompressionLevel TQorTable::GetBLOBCompression() const {
  TQorDataManager* dm = GetDataManager();
  return TCompressionLevel(dm && dm->Opened ? dm->TableHeader.BLOBCompression : BLOBCompression);
}

void TQorTable::SetBLOBCompression(TCompressionLevel Value) {
  // With a data manager present the new value is dropped silently, without an exception.
  if (GetDataManager()) return;
  BLOBCompression = Value;
}

std::int32_t TQorTable::GetBLOBBlockSize() const {
  TQorDataManager* dm = GetDataManager();
  return dm && dm->Opened ? dm->BLOBFileHeader.BLOBBlockSize : BLOBBlockSize;
}

void TQorTable::SetBLOBBlockSize(std::int32_t Value) {
  if (GetDataManager()) return;
  BLOBBlockSize = Value;
}

bool TQorTable::GetTableEncrypted() const {
  TQorDataManager* dm = GetDataManager();
  return dm && dm->Opened ? dm->TableHeader.Encrypted != 0 : Encrypted;
}

void TQorTable::SetReadOnlySetting(bool Value) {
  // The table is closed for the change and not reopened; the caller has to activate it again.
  if (GetDataManager()) SetActive(false);
  ReadOnly = Value;
}

void TQorTable::SetExclusive(bool Value) {
  CheckInactive();
  Exclusive = Value;
}

std::string TQorTable::GetMasterFields() const { return GetMasterLink()->FieldNames; }

void TQorTable::SetMasterFields(const std::string& Value) { GetMasterLink()->SetFieldNames(Value); }

void TQorTable::SetMasterSource(TDataSource* Value) {
  // Refuses a source that already depends on this table, since the table would end up as its own
  // master. Null passes and is handed on to the link.
  if (Value && Value->IsLinkedTo(this)) throw Exception("TQorDataSet.SetDataSource - Invalid DataSource");
  GetMasterLink()->SetDataSource(Value);
}

bool TQorTable::GetAutoIndexes() const {
  if (!Active()) return AutoIndexes;
  TStringList names;
  const_cast<TQorTable*>(this)->GetIndexNames(names);
  int automatic = 0;
  for (int i = 0; i < names.Count(); ++i)
    if (!names.Strings(i).empty() && names.Strings(i)[0] == '@') ++automatic;
  // One '@' index is not enough: a table with one such name gives false, with two gives true.
  // Empty names are skipped before their first character is read.
  return automatic > 1;
}

// A closed table is opened for the build and closed after it; one that was active stays active.
void TQorTable::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                         const std::string& DescFields, const std::string& CaseInsFields) {
  const bool wasActive = Active();
  if (!wasActive) Open();
  // Comes after Open, because a closed table may have no data manager to set the flag on.
  GetDataManager()->SuppressProgress = false;
  {
    // A build that fails midway reports no finish: its window goes all the same.
    const auto end = core::OnScopeExit([this] {
      if (BuildWindowShown_) EndBuildWindow(100);
    });
    InternalAddIndex(Name, Fields, Options, DescFields, CaseInsFields);
  }
  if (!wasActive) Close();
}

void TQorTable::DeleteIndex(const std::string& Name) {
  const bool wasActive = Active();
  if (!wasActive) Open();
  InternalDeleteIndex(Name);
  if (!wasActive) Close();
}

void TQorTable::GetTableNames(TStrings& List) {
  // Decided once, before the flag is set, so the guard clears crMaintenance only if this call set
  // it, also when the listing throws.
  const bool connect = !GetDatabase() || !GetDatabase()->GetConnected();
  if (connect) SetConnectionFlag(crMaintenance, true);
  const auto release = core::OnScopeExit([&] {
    if (connect) SetConnectionFlag(crMaintenance, false);
  });
  GetDatabase()->Manager->GetTableNames(List);
}

void TQorTable::DoProgress(double Percent) {
  if (OnProgress) OnProgress(this, Percent, ProgressProcess);
}

TIndexBuildWindowHook IndexBuildWindowHook;

// A handler replaces the built-in window completely, including the disabling of controls. Without
// one, BuildWindowShown_ pairs each DisableControls with one EnableControls: reports of start 0,
// 50 and finish 100 reach the hook as (true, false, 0), (false, false, 50) and (false, true, 100).
void TQorTable::DoBuildIndexesProgress(bool Start, bool Finish, std::int32_t PercentDone) {
  if (OnBuildIndexesProgress) {
    OnBuildIndexesProgress(this, double(PercentDone), Start, Finish);
    return;
  }
  if (Start) {
    // A start without its finish (a build that failed) is closed first.
    if (BuildWindowShown_) EndBuildWindow(PercentDone);
    DisableControls();
    BuildWindowShown_ = true;
    if (IndexBuildWindowHook) IndexBuildWindowHook(TableName, true, false, PercentDone);
    return;
  }
  // Reports outside a start and finish (a rebuild's lone finish) have no window, and the
  // controls were never disabled for them.
  if (!BuildWindowShown_) return;
  if (Finish) EndBuildWindow(PercentDone);
  else if (IndexBuildWindowHook) IndexBuildWindowHook(TableName, false, false, PercentDone);
}

void TQorTable::EndBuildWindow(std::int32_t PercentDone) {
  // Cleared before the hook runs, so a hook that throws cannot make AddIndex's guard end the same
  // window twice. The controls are enabled again even then.
  BuildWindowShown_ = false;
  const auto enable = core::OnScopeExit([this] { EnableControls(); });
  if (IndexBuildWindowHook) IndexBuildWindowHook(TableName, false, true, PercentDone);
}

void TQorTable::DoOnNewRecord() {
  // Filled before the inherited step, so whatever that step does already sees the master's key
  // values.
  FillDetailKeys();
  TQorDataset::DoOnNewRecord();
}

// Pairs fields by position, not by name: linked master field 0 goes to index field 0, field 1 to
// index field 1. Without an active link the new record is left alone.
void TQorTable::FillDetailKeys() {
  TQorMasterDataLink& link = *GetMasterLink();
  if (!link.Active()) return;
  for (std::size_t i = 0; i < link.LinkedFields.size(); ++i)
    CopyMasterFieldValue(std::int32_t(i), link.LinkedFields[i]);
}

void TQorTable::CopyMasterFieldValue(std::int32_t I, TField* MasterField) {
  TField* target = GetIndexField(I);
  if (!target) return;
  if (target->DataType() != ftLargeint) {
    // Other types go through Assign; 64-bit fields are copied by value below, where null needs its
    // own branch because AsLargeInt returns a plain number.
    target->Assign(MasterField);
  } else if (MasterField->IsNull()) {
    target->Clear();
  } else {
    target->SetAsLargeInt(MasterField->AsLargeInt());
  }
}
