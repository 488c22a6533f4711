// TQorDataset: construction, the database connection, opening and closing, the record
// buffers and the field definitions.
#include <algorithm>
#include <cstring>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_MasterLink.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "platform/core/ScopeGuard.h"

TQorExceptionReporter QorExceptionReporter;

TQorDataset::TQorDataset(TComponent* AOwner)
    : TDataSet(AOwner), IndexDefs_(this), TableFieldDefs_(this), VisibleIndexDefs_(this),
      MasterLink(std::make_unique<TQorMasterDataLink>(this)) {
  if (BLOBBlockSize <= 0) BLOBBlockSize = 512;
  MasterLink->OnMasterChanged = [this](TQorMasterDataLink* Link) { MasterChanged(Link); };
  MasterLink->OnMasterDisabled = [this](TQorMasterDataLink* Link) { MasterDisabled(Link); };
}

TQorDataset::~TQorDataset() {
  // The master's data source must not call into a dataset on its way out.
  MasterLink->OnMasterChanged = nullptr;
  MasterLink->OnMasterDisabled = nullptr;
  MasterLink->SetDataSource(nullptr);
  try {
    TDataSet::Close();
  } catch (const std::exception& e) {
    if (EngineErrorHandler) EngineErrorHandler(e.what());
  }
  // A direct insert cut short by an error (a value that failed to compute) never
  // reached EndDirectInsert.
  if (DirectInsertBuffer) FreeRecordBuffer(DirectInsertBuffer);
  // An inactive dataset may still be listed by its database.
  try {
    while (ConnectionReasons) {
      int bit = 0;
      while (!(ConnectionReasons & (1u << bit))) ++bit;
      SetConnectionFlag(bit, false);
    }
  } catch (const std::exception& e) {
    if (EngineErrorHandler) EngineErrorHandler(e.what());
  }
  if (Database) Database->RemoveDataSet(this);
}

TQorSession* TQorDataset::GetSession() const {
  TQorSessionList* list = Sessions();
  if (!list) throw ETblException(ecEngineNotInitialized);
  const std::uint64_t generation = list->Generation.load(std::memory_order_acquire);
  TSessionMemo& memo = SessionMemo;
  if (memo.Session && memo.List == list && memo.Generation == generation && memo.Name == SessionName)
    return memo.Session;
  TQorSession* session = list->GetSession(SessionName);
  memo = {list, generation, SessionName, session};
  return session;
}

void TQorDataset::SetTableName(const std::string& Value) {
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) {
    TableName = Value;
    return;
  }
  if (Value == TableName) return;
  CheckInactive();
  TableName = Value;
  DataEvent(dePropertyChange, 0);
}

// ---------------------------------------------------------------------------------
// Connection bookkeeping

void TQorDataset::BindPendingDatabase() {
  if (SessionName.empty() || DatabaseName.empty()) return;
  TQorSessionList* list = Sessions();
  if (!list) return;
  TQorSession* session = list->FindSession(SessionName);
  if (!session || session->FindDatabaseFor(DatabaseName, DatabaseFileName, this)) return;
  TQorSession* fallback = DefaultSession();
  if (!fallback || fallback == session) return;
  if (TQorDatabase* d = fallback->FindDatabaseFor(DatabaseName, DatabaseFileName, this)) d->BindSession(true);
}

TQorDatabase* TQorDataset::FindOrCreateDatabase() {
  return GetSession()->OpenDatabase(DatabaseName, DatabaseFileName, Owner());
}

void TQorDataset::SetConnectionFlag(int Reason, bool On) {
  const std::uint16_t bit = std::uint16_t(1u << Reason);
  if (On) {
    if (ConnectionReasons & bit) return;
    if (ConnectionReasons == 0) {
      DatabaseManager = nullptr;
      BindPendingDatabase();
      TQorDatabase* db = FindOrCreateDatabase();
      Database = db;
      db->AddDataSet(this);
      DatabaseManager = db->Manager;
    }
    ConnectionReasons |= bit;
    return;
  }
  if (!(ConnectionReasons & bit)) return;
  ConnectionReasons &= std::uint16_t(~bit);
  if (ConnectionReasons) return;
  TQorDatabase* db = Database;
  Database = nullptr;
  DatabaseManager = nullptr;
  if (db) {
    db->RemoveDataSet(this);
    if (TQorSessionList* list = Sessions())
      if (TQorSession* s = db->Session ? db->Session : list->FindSession(SessionName)) s->CloseDatabase(db);
  }
}

void TQorDataset::DetachFromDatabase() {
  TQorSessionLock lock(GetSession());
  if (Active()) {
    TDataSet::Close();
  } else if (Database) {
    Database->RemoveDataSet(this);
  }
}

void TQorDataset::RebuildIfStale() {
  if (!TableOpen || !DataManager) return;
  if (!ListBuilt || DataManager->TableHeader.ChangeCounter != ChangeCounterCopy) RebuildRecordList();
}

void TQorDataset::FreeBlobStreams() {
  for (BlobCacheEntry& e : BlobCache) e.Stream.reset();
}

std::uint8_t TQorDataset::GetStoreMode() const {
  if (TemporaryStore) return 4;
  if (InMemory) return 3;
  return 0;
}

void TQorDataset::CopyChangeCounter() {
  if (DataManager) ChangeCounterCopy = DataManager->TableHeader.ChangeCounter;
}

// ---------------------------------------------------------------------------------
// Opening and closing

void TQorDataset::AcquireCursor(bool InfoQuery) {
  TQorSessionLock lock(GetSession());
  SetConnectionFlag(crOpenCursor, true);
  TDataSet::OpenCursor(InfoQuery);
}

void TQorDataset::ReleaseCursor() {
  TQorSessionLock lock(GetSession());
  const auto done = core::OnScopeExit([this] { SetConnectionFlag(crOpenCursor, false); });
  TDataSet::CloseCursor();
}

void TQorDataset::InternalOpen() {
  TQorSessionLock lock(GetSession());
  PendingBookmark = -1;
  BeginUpdate();
  {
    // A failed open leaves no update pending; a good one ends it with its usual steps.
    const auto reset = core::OnScopeFailure([this] { UpdateCount = 0; });
    OpenTable();
    CopyChangeCounter();
    TableOpen = true;
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    WidenTextFields();
    BindFields(true);
    IndexChosen = true;
    if (!IndexName.empty()) {
      const std::string name = IndexName;
      if (IndexDefs_.IndexOf(name) < 0) throw Exception("TQorDataSet.InternalOpen - Invalid index name '" + name + "'");
      CurrentIndex = DataManager->IndexOfName(name);
      if (CurrentIndex < 0) CurrentIndex = 0;
    } else if (!IndexFieldNames.empty()) {
      CurrentIndex = FindIndexForFieldNames(IndexFieldNames);
      if (CurrentIndex < 0) throw Exception("Index for fields \"" + IndexFieldNames + "\" does not exist.");
    } else {
      CurrentIndex = 0;
    }
  }
  EndUpdate(false);
}

void TQorDataset::WidenTextFields() {
  // A definition shows a String column's width in characters; the field object's buffer
  // counts bytes and must hold the column's every byte (up to four a character).
  const std::int32_t fieldCount = DataManager->TableHeader.FieldCount;
  for (int i = 0; i < Fields().Count(); ++i) {
    TField* f = Fields().Fields(i);
    if (f->FieldKind() != fkData || f->DataType() != ftString) continue;
    const std::int32_t n = TableFieldNo(f);
    if (n < 0 || n >= fieldCount) continue;
    const FieldHeaderType& h = DataManager->FieldHeaders[std::size_t(n)];
    if (h.DataType == ftString && f->Size() < h.Size - 1) f->SetSize(h.Size - 1);
  }
}

void TQorDataset::OpenTable() {
  TQorSessionLock lock(GetSession());
  if (!DatabaseManager) SetConnectionFlag(crOpenCursor, true);
  TQorDatabaseManager* store = DatabaseManager;
  if (!store) throw Exception("TQorDataset.OpenTable - error.");
  store->AttachDataset(this);
  TQorDataManager* dm = aaGetDataManager(TableName, store);
  std::int32_t result;
  {
    const auto detach = core::OnScopeFailure([&] {
      if (dm->Datasets.empty()) delete dm;
      store->DetachDataset(this);
    });
    result = dm->ConnectDataset(this);
  }
  if (result != 0) {
    if (dm->Datasets.empty()) delete dm;
    DataManager = nullptr;
    TableOpen = false;
    // The store's manager closes a detached dataset: that is a no-op while inactive.
    store->DetachDataset(this);
    const std::string quoted = "\"" + TableName + "\"";
    switch (result) {
      case 255: throw Exception("TQorDataset.OpenTable - table " + quoted + " does not exist.");
      case 254: throw Exception("TQorDataset.OpenTable - no password specified.");
      case 253: throw Exception("TQorDataset.OpenTable - invalid password.");
      case 252:
        throw Exception("TQorDataset.OpenTable - table " + quoted +
                        " does not exist or some files of table are missed or locked.");
      case OpenResultNeedsWritable:
        throw Exception("TQorDataset.OpenTable - table " + quoted +
                        " was left in the middle of a flush and needs a writable open to be repaired.");
      default: throw Exception("TQorDataset.OpenTable - error.");
    }
  }
  DataManager = dm;
  SearchOps = std::make_unique<TQorSearchOperations>(*dm);
  FindParser = std::make_unique<TSearchParser>(SearchOps.get());
  FilterParser = std::make_unique<TSearchParser>(SearchOps.get());
  // Filtered may be on from before the open: the options count from the first rebuild.
  ApplyFilterOptions();
  SetBookmarkSize(8);
  ListBuilt = false;
  RecordList.clear();
  if (IndexDefsStale) RefreshIndexDefsFromTable();
  Position = -1;
  InsertPending = false;
  BlobCache.clear();
  if (dm->HasBLOBs) BlobCache.resize(std::size_t(dm->TableHeader.FieldCount));
  Rereading = false;
}

void TQorDataset::CloseTable() {
  TQorSessionLock lock(GetSession());
  BlobCache.clear();
  FindParser.reset();
  FilterParser.reset();
  SearchOps.reset();
  TQorDataManager* dm = DataManager;
  DataManager = nullptr;
  TableOpen = false;
  IndexChosen = false;
  RecordList.clear();
  FindList.clear();
  Position = -1;
  if (dm && DataManagerList()) {
    // A close whose flush fails raises and leaves the table open with its changes, for a
    // later close to write; this dataset has let go of it all the same, and is let go of
    // by the table and by the store here: either list kept a pointer to a dataset that
    // may be freed next (the store's was read when the database closed).
    const auto letGo = core::OnScopeFailure([&] {
      dm->Datasets.erase(std::remove(dm->Datasets.begin(), dm->Datasets.end(), this), dm->Datasets.end());
      try {
        if (DatabaseManager && DatabaseManagerList()) DatabaseManager->DetachDataset(this);
      } catch (const std::exception& e) {
        // The close's own failure is the one that goes on.
        if (EngineErrorHandler) EngineErrorHandler(e.what());
      }
    });
    dm->DisconnectDataset(this);
    if (dm->Datasets.empty()) delete dm;
  }
  if (DatabaseManager && DatabaseManagerList()) {
    TQorDatabaseManager* store = DatabaseManager;
    // The store's manager calls Close on the dataset it lets go; this one is closing
    // already (the table-open flag is off), so that is harmless.
    store->DetachDataset(this);
  }
}

void TQorDataset::CloseTableCursor() {
  TQorSessionLock lock(GetSession());
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  // A field selection lasts until the close.
  FieldSelectionActive = false;
  SelectedFieldMap.clear();
  if (TableOpen || DataManager) CloseTable();
}

void TQorDataset::InternalInitFieldDefs() {
  TQorSessionLock lock(GetSession());
  if (!TableOpen) {
    // Open for the definitions only, then leave as we came.
    const bool took = !(ConnectionReasons & (1u << crOpenCursor));
    if (took) SetConnectionFlag(crOpenCursor, true);
    const auto close = core::OnScopeExit([&] {
      CloseTable();
      if (took) SetConnectionFlag(crOpenCursor, false);
    });
    OpenTable();
    TableOpen = true;
    InternalInitFieldDefs();
    return;
  }
  if (FieldSelectionActive) {
    InitSelectedFieldDefs();
    return;
  }
  FieldDefs().Clear();
  TableFieldDefs_.Clear();
  TQorDataManager& dm = *DataManager;
  for (std::int32_t i = 0; i < dm.TableHeader.FieldCount; ++i) {
    if (std::size_t(i) >= dm.FieldHeaders.size())
      throw Exception("Error in TQorDataSet.InternalInitFieldDefs - 0 pointer in DMHandle.fieldHeaderList.");
    const FieldHeaderType& h = dm.FieldHeaders[std::size_t(i)];
    const TFieldType type = TFieldType(h.DataType);
    const int size = FieldDefSize(h);
    FieldDefs().Add(h.Name, type, size, h.Required != 0);
    TableFieldDefs_.Add(h.Name, type, size, h.Required != 0);
  }
  if (dm.TableHeader.RowIdKind == RowIdVisible) {
    FieldDefs().Add(dm.TableHeader.IdFieldName, ftAutoInc);
    TableFieldDefs_.Add(dm.TableHeader.IdFieldName, ftAutoInc);
  }
}

// ---------------------------------------------------------------------------------
// Record buffers: record image (RecordSize bytes), bookmark (4) and its flag (1) at
// RecordSize, padding to RecordSize + 8, then this dataset's calculated fields.

int TQorDataset::GetRecordSize() {
  if (!DataManager) throw Exception("TQorDataSet.GetRecordBufferSize - no table was opened.");
  // Sized per dataset, never through the table's shared 16-bit counter: datasets with
  // different calculated fields share one table.
  return DataManager->RecordSize + 8 + CalcFieldsSize();
}

TRecordBuffer TQorDataset::AllocRecordBuffer() {
  const int size = GetRecordSize();
  TRecordBuffer b = new (std::nothrow) char[std::size_t(size)]();
  if (!b) throw Exception("Error in TQorDataSet.AllocRecordBuffer - AllocMem returns 0 pointer.");
  return b;
}

void TQorDataset::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

void TQorDataset::EndUpdate(bool Reset) {
  TQorSessionLock lock(GetSession());
  if (UpdateCount <= 0) return;
  if (Reset) UpdateCount = 0;
  else --UpdateCount;
  if (UpdateCount == 0) RebuildRecordList();
}

void TQorDataset::ReportException() {
  std::exception_ptr p = std::current_exception();
  if (!p) return;
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    if (QorExceptionReporter) QorExceptionReporter(e);
    else if (EngineErrorHandler) EngineErrorHandler(e.what());
  } catch (...) {
    // Not a std::exception: there is no text to report.
  }
}
