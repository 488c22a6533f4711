// TQorDataset: the engine's dataset, a cursor over one table of one database. It holds
// the table open through the table's shared TQorDataManager, keeps the record list (the
// physical record numbers of the visible records in the order of the current index)
// and a position in it, lays out the framework's record buffers, moves field values
// between field objects and buffers with the engine's NULL rules, caches the BLOB
// values of the current record in memory streams, and carries the table-level
// operations (create, delete, empty, rename, save).
//
// Failures are plain Exception with the texts given per call, ETblException for the
// numbered ones. Threads: the user-interface thread; every entry point that touches the
// table holds the session's re-entrant lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/common/ETblSQLTypes.h"
#include "db/engine/ETblCompress.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/engine/ETblEngine_Parser.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_RecordList.h"
#include "db/engine/QorTable_Search.h"
#include "db/engine/QorTable_Session.h"
#include "platform/rtl/DB.h"

class TQorDatabase;
class TQorDatabaseManager;
class TQorDataset;
class TETblExpression;
class TQorMasterDataLink;
struct TKeyGroup;

// Where TQorDataset::ReportException hands an exception raised during a framework
// operation: the window layer's application fills it with its message box. Unset, the
// text goes to the engine's error handler.
using TQorExceptionReporter = std::function<void(const std::exception& E)>;
extern TQorExceptionReporter QorExceptionReporter;

// Connection reasons (bit numbers of the dataset's 16-bit set).
inline constexpr int crOpenCursor = 0;
inline constexpr int crSQLStatement = 2;
inline constexpr int crMaintenance = 3;
inline constexpr int crDeleteTable = 12;

// The stream a BLOB field of the current record is read and written through. The data
// lives in the dataset's cached stream of the field; this wrapper applies the mode,
// marks the field modified when written, and tells the dataset when it is closed.
class TQorBlobStream : public TStream {
public:
  // Raises "Error in TQorBlobStream.Create - Dataset is read only!" for a mode other
  // than read on a read-only dataset. Without an active record the stream stays
  // unopened: reads and writes move nothing.
  TQorBlobStream(TField* Field, TBlobStreamMode Mode);
  // Sets the field modified and raises its change event when written; tells the
  // dataset the BLOB was closed.
  ~TQorBlobStream() override;
  std::string ClassName() const override { return "TQorBlobStream"; }

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  // "Error in TQorBlobStream.Write - blob stream is read only!" in read mode.
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t NewSize) override;
  void Truncate();

  TField* Field;
  TBlobStreamMode Mode;
  bool Opened = false;
  TMemoryStream* Inner = nullptr;  // the dataset's cached stream, not owned
  bool Modified = false;

private:
  TQorDataset* Dataset_ = nullptr;
};

class TQorDataset : public TDataSet, public TQorDatasetClient, public TQorDataManagerClient {
public:
  explicit TQorDataset(TComponent* AOwner);
  ~TQorDataset() override;
  std::string ClassName() const override { return "TQorDataset"; }

  // --- Properties
  const std::string& GetTableName() const { return TableName; }
  // Must be inactive when it changes; raises a property-change data event.
  void SetTableName(const std::string& Value);
  const std::string& GetDatabaseName() const { return DatabaseName; }
  // A dataset is bound by name or by file name: each writer closes the dataset, and a
  // non-empty value clears the other.
  void SetDatabaseName(const std::string& Value);
  const std::string& GetDatabaseFileName() const { return DatabaseFileName; }
  void SetDatabaseFileName(const std::string& Value);
  // Open: an in-memory table turned off is saved to its database first and its memory
  // copy deleted; the dataset is closed and opened again in the new store. Closed: only
  // the setting. On clears TemporaryStore.
  void SetInMemory(bool Value);
  // The temporary store (on clears InMemory); an open table is closed and opened again.
  void SetTemporary(bool Value);
  // "5.71 ": the engine's version, a blank and the (empty) edition. Writing is ignored.
  std::string GetCurrentVersion() const { return "5.71 "; }
  void SetCurrentVersion(const std::string& /*Value*/) {}
  bool GetCacheEnabled() const override { return !CacheDisabled; }
  const std::string& GetIndexName() const { return IndexName; }
  // Clears IndexFieldNames. Open, the named index (without case) becomes current and the
  // record list is rebuilt (nothing when it is current already); an unknown name raises
  // OpenIndex's message after the old IndexName or IndexFieldNames is put back.
  void SetIndexName(const std::string& Value);
  std::int32_t GetIndexNumber() const { return CurrentIndex; }
  // Makes index Value (0 the row identity) current; the record list is rebuilt.
  void SetIndexNumber(std::int32_t Value);
  const std::string& GetIndexFieldNames() const { return IndexFieldNames; }
  // Clears IndexName. Open, the first case-sensitive index (any descending fields)
  // whose key fields begin with Value becomes current; none raises "Index for fields
  // "<Value>" does not exist." (the property keeps Value, the row-identity index is
  // current). Empty: the row-identity index.
  void SetIndexFieldNames(const std::string& Value);

  // --- TQorDatasetClient / TQorDataManagerClient
  TQorDatabase* GetDatabase() const override { return Database; }
  bool GetActive() const override { return Active(); }
  void Close() override { TDataSet::Close(); }
  bool GetReadOnly() const override { return ReadOnly; }
  void SetReadOnly(bool Value) override { ReadOnly = Value; }
  bool GetInMemory() const override { return InMemory; }
  void DetachFromDatabase() override;
  std::string GetSessionName() const override { return SessionName; }
  void SetSessionName(const std::string& Value) override {
    CheckInactive();
    SessionName = Value;
  }
  void StoreSessionName(const std::string& Value) override { SessionName = Value; }
  bool GetTemporaryMode() const override { return TemporaryStore; }
  std::string GetPassword() const override { return Password; }
  bool GetEncrypted() override { return Encrypted; }
  std::int32_t GetRecordCountHint() const override { return ExpectedRecordCount; }
  void DoBuildIndexesProgress(bool, bool, std::int32_t) override {}

  // --- Connection bookkeeping
  // Holds (On) or releases the database connection for Reason; the first reason
  // connects (finding or making the database through the session), the last one
  // disconnects.
  virtual void SetConnectionFlag(int Reason, bool On);
  bool HasConnectionReason(int Reason) const { return (ConnectionReasons >> Reason) & 1u; }
  void BindPendingDatabase();
  TQorDatabase* FindOrCreateDatabase();
  void RebuildIfStale();
  void FreeBlobStreams();
  std::uint8_t GetStoreMode() const;
  TQorSession* GetSession() const;
  // The session GetSession found last, while the list (Generation) and SessionName
  // stay as they were: a field's read or write asks for it, and the look-up takes the
  // list's lock and compares names.
  struct TSessionMemo {
    TQorSessionList* List = nullptr;
    std::uint64_t Generation = 0;
    std::string Name;
    TQorSession* Session = nullptr;
  };
  mutable TSessionMemo SessionMemo;

  // Whether the table's ".dat" is in Manager's store (the dataset's own manager when
  // null; false without one): the database's own store, or the memory store for an
  // in-memory table named without a DatabaseFileName. What TQorTable::GetExists asks.
  bool TableFileExists(TQorDatabaseManager* Manager = nullptr) const;
  // The dataset's own steps of opening and closing its table (InternalOpen,
  // CloseTableCursor), called past a descendant's overrides: a query opens the cursor on
  // its result through them once its statement has run.
  void OpenTableDirect() { TQorDataset::InternalOpen(); }
  void CloseTableDirect() { TQorDataset::CloseTableCursor(); }

  // --- Table-level operations (the table must not be open elsewhere: "... - Table is
  // busy, table <name>")
  void InternalCreateTable();
  void InternalDeleteTable();
  void InternalEmptyTable();
  void InternalRenameTable(const std::string& NewName, bool IgnoreBusy);
  // Raises when inactive or not in memory, and passes on the copy's failure.
  void InternalSaveTable();
  // Makes this table from Source's dataset: its fields (types mapped, unsupported ones
  // skipped), the indexes of SourceIndexDefs (may be null) that hold no skipped field,
  // then every record. Problems are logged in Log and give false; a record that cannot
  // be written is cancelled. Raises for an active dataset, a missing source or one
  // without fields, and "Cannot create table without fields" when all were skipped.
  // The dataset stays open.
  bool InternalImportTable(TDataSource* Source, TIndexDefs* SourceIndexDefs, std::string& Log);

  // Copies the table's readable content into a new table of the same structure: the
  // table is first renamed to its backup name, every record is copied with its values
  // checked (a value that fails becomes NULL, a BLOB that cannot be read empty), of
  // duplicate or missing row identities the later record gets the highest + 1. True
  // when nothing failed, and the backup is then deleted; otherwise Log says what
  // failed and where the original is. Raises for an active dataset, a missing table,
  // a rename or a structure that fails.
  bool InternalRepairTable(std::string& Log);
  // Gives the table the structure left in FullFieldDefs and VisibleIndexDefs (a field
  // renamed at the same position with the same type keeps its values) and the given
  // encryption, password and BLOB settings, keeping every record. The table is copied
  // through its backup, which is deleted at the end; a failure gives the table back as
  // it was and raises "Error in TQorDataset.RestructureTable - ...".
  void InternalRestructureTable(bool NewEncrypted, const std::string& NewPassword, std::int32_t NewBLOBBlockSize,
                                TCompressionLevel NewBLOBCompression);
  // Builds the table again beside its old content, so that a process ended at any
  // moment leaves the old table or the new one whole: under the store's rebuild intent
  // the table is renamed to its backup name (BackupTableName), Build makes and fills
  // the new table under TableName from the backup (named by its argument) and closes
  // both, then the intent is committed, the backup deleted and the marks removed; the
  // store's next manager finishes whichever step a killed process left. A failure of
  // Build drops what it made, gives the table its old files back and passes on; a
  // failure to put them back leaves that to the store's next manager. Raises for an
  // active dataset and, while another dataset has the table open, "TQorDataSet.
  // RebuildTableAside - Table is busy, table <name>".
  void RebuildTableAside(const std::function<void(const std::string& BackupName)>& Build);
  // The table's own field list (read at every open; restructure takes it as edited).
  TFieldDefs& FullFieldDefs() { return TableFieldDefs_; }
  // The name a backup of this table takes: TableName + "_backup", then with 0, 1, ...
  // appended while a table of that name exists.
  std::string BackupTableName();
  // The row identity, and the record image in the table's cache, of the record at the
  // position (0 and null when there is none).
  std::uint32_t GetCurrentRowId();
  const std::uint8_t* GetCurrentRecordData();

  // Progress of a table-level operation (TQorTable reports it).
  virtual void DoProgress(double /*PercentDone*/) {}
  TaaProgressProcess ProgressProcess = ppImport;
  double PercentDone = 0;
  // Copies the non-NULL value of Source into Target as type By: text, integer,
  // Boolean, float, date-time, bytes, BLOB streams (both BLOB types); an auto-increment
  // value becomes the record's row identity and the table's last one.
  void CopyFieldValue(TField* Target, TField* Source, TFieldType By);

  // --- Record list, index and key search
  void RebuildRecordList();
  // The record-list position of the record with row identity RowId, or -1. Raises
  // ETblException 1089 while rebuilds are deferred.
  std::int32_t LocateRowId(std::uint32_t RowId);
  // Every row of the table grouped by equal values of Fields (";"-separated names), in
  // the order a temporary index on them would list the groups (GroupRecordsByKey).
  // False where rows are held back (a filter, key range, master range or DISTINCT; row
  // limits are the caller's to mind) or a field has no byte form: the caller sorts.
  bool GroupRowsByKey(const std::string& Fields, std::vector<TKeyGroup>& Groups);
  std::int32_t FindPhysRecNoPosition(std::int32_t PhysRecNo);
  void SetTablePositionByPhysRecNo(std::int32_t PhysRecNo);
  // The key order of two record images in index IndexNo over its first KeyCount keys
  // (all of them when below 1): negative, 0 or positive.
  int CompareRecordKeys(std::int32_t IndexNo, const std::uint8_t* A, const std::uint8_t* B,
                        std::int32_t KeyCount = 0) const;
  // Searches index IndexNo for Image: with Exact the entry position of an equal key
  // (the last of equal keys when Last, else the first) or -1; without Exact the place
  // Image would take.
  std::int32_t SearchIndex(std::int32_t IndexNo, const std::uint8_t* Image, bool Exact, bool Last,
                           std::int32_t KeyCount = 0);
  // The same over the record list (current index order): exact position or -1, or the
  // nearest place.
  std::int32_t SearchRecordList(const std::uint8_t* Image, bool Exact, std::int32_t KeyCount = 0);
  void RefreshIndexDefsFromTable();

  // --- Index switching and definitions (the table must be open unless said)
  // Makes an index current by Name (without case; Number -1) or by Number and rebuilds
  // an active dataset. Raises "Error in TQorDataSet.OpenIndex - table is not opened.",
  // "... - index "<name>" not found!", "... - index number "<n>" not found!".
  void OpenIndex(const std::string& Name, std::int32_t Number);
  // The row-identity index becomes current.
  void CloseIndex();
  std::int32_t GetIndexKeyFieldCount() const;
  // IndexDefs from the table, opening it for the call when closed.
  void RefreshIndexDefs();
  void GetIndexNames(TStrings& List);
  // IndexDefs without the automatic ("@") and temporary ("$") indexes.
  TIndexDefs& VisibleIndexDefs() { return VisibleIndexDefs_; }
  // Adds a maintained index and stores it in the index file; the table's own checks
  // raise ("Error in TQorDataManager.InternalAddIndex - ...").
  void InternalAddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                        const std::string& DescFields, const std::string& CaseInsFields);
  // Drops an index; the current one stays current (index 0 when it was the one
  // dropped). Raises "TQorDataSet.InternalDeleteIndex - Table is busy, table <name>"
  // while another dataset has the table open, and the table's refusal of the last index.
  void InternalDeleteIndex(const std::string& Name);

  // --- Master-detail: the link to the master's data source (owned)
  TQorMasterDataLink* GetMasterLink() const { return MasterLink.get(); }
  TDataSource* GetDataSource() const override;
  // The dataset's field for key field I of the current index (nil for a row identity
  // the dataset has no field of). Raises "Error in TQorDataSet.GetIndexField - invalid
  // index, index = <I>." and "... - no such field, FieldNo = <n>.".
  TField* GetIndexField(std::int32_t I);
  // The link is active with fields, and the current index has a key field of a
  // matching (or both numeric) type for each.
  bool IsMasterLinkUsable();
  // The conditions from the master's values: equality per linked field in key order, IS
  // NULL for a NULL or empty value.
  void BuildMasterCondition(const std::vector<TField*>& LinkedFields);
  void MasterChanged(TQorMasterDataLink* Link);
  void MasterDisabled(TQorMasterDataLink* Link);
  // After the current index changed: the condition is built again for the new keys.
  void RefreshMaster();
  void BeginUpdate() { ++UpdateCount; }
  void EndUpdate(bool Reset);
  bool IsUpdating() const { return UpdateCount > 0; }

  // --- Public state read by tests and other layers
  TQorDataManager* GetDataManager() const { return DataManager; }
  std::int32_t GetPosition() const { return Position; }
  std::int32_t GetPhysRecNoAt(std::int32_t Index);
  // The record buffer field access works on (null when none).
  TRecordBuffer GetActiveRecordBuffer() const;
  // Calculated-fields size of this dataset (the framework's).
  int GetCalcFieldsSize() const { return CalcFieldsSize(); }

  // Published settings.
  std::string TableName;
  std::string DatabaseName;
  std::string DatabaseFileName;
  std::string SessionName;
  std::string IndexName;
  std::string IndexFieldNames;
  std::string Password;
  bool InMemory = false;
  bool TemporaryStore = false;
  bool ReadOnly = false;
  bool Encrypted = false;
  bool AutoIndexes = false;
  bool CacheDisabled = false;
  bool BDELikeFilter = false;
  std::int32_t BLOBBlockSize = 512;
  std::uint8_t BLOBCompression = 0;
  std::int32_t ExpectedRecordCount = 1000;
  TIndexDefs& IndexDefs() { return IndexDefs_; }
  const TIndexDefs& IndexDefs() const { return IndexDefs_; }

protected:
  friend class TQorBlobStream;

  // The framework's roles, under the engine's names (each override below forwards).
  void AcquireCursor(bool InfoQuery);
  void ReleaseCursor();
  void CloseTableCursor();
  void OpenTable();
  // Gives each String field object the bytes of its column (see FieldDefSize).
  void WidenTextFields();
  void CloseTable();
  void GoBeforeFirst();
  void GoAfterLast();
  void SyncCursorToBuffer(TRecordBuffer Buffer);
  void InternalGoToBookmark(const void* Bookmark);
  void RereadActiveRecord();
  void PrepareNewRecord(TRecordBuffer Buffer);
  void MarkInserting() { InsertPending = true; }
  void CancelRecord();
  void RefreshCursor();
  void ZeroCalcFields(TRecordBuffer Buffer);
  void BlobStreamClosed(TField* Field);
  void ConvertFieldData(TField* Field, const void* Source, void* Dest, bool ToNative);
  bool FindFilteredRecord(bool Restart, bool GoForward);
  bool IsBookmarkValid(const TBookmark& Bookmark);
  int OrderBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2);
  void ReportException();

  // Framework virtuals.
  void OpenCursor(bool InfoQuery) override { AcquireCursor(InfoQuery); }
  void CloseCursor() override { ReleaseCursor(); }
  void InternalOpen() override;
  void InternalClose() override { CloseTableCursor(); }
  bool IsCursorOpen() override { return TableOpen; }
  void InternalInitFieldDefs() override;
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  int GetRecordSize() override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  void InternalFirst() override { GoBeforeFirst(); }
  void InternalLast() override { GoAfterLast(); }
  void InternalInitRecord(TRecordBuffer Buffer) override { PrepareNewRecord(Buffer); }
  void InternalInsert() override { MarkInserting(); }
  void InternalCancel() override { CancelRecord(); }
  void InternalRefresh() override { RefreshCursor(); }
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalGotoBookmark(const void* Bookmark) override { InternalGoToBookmark(Bookmark); }
  void InternalSetToRecord(TRecordBuffer Buffer) override { SyncCursorToBuffer(Buffer); }
  void InternalHandleException() override { ReportException(); }
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void ClearCalcFields(TRecordBuffer Buffer) override { ZeroCalcFields(Buffer); }
  void CloseBlob(TField* Field) override { BlobStreamClosed(Field); }
  void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) override {
    ConvertFieldData(Field, Source, Dest, ToNative);
  }
  bool FindRecord(bool Restart, bool GoForward) override { return FindFilteredRecord(Restart, GoForward); }
  bool GetCanModify() const override { return !ReadOnly; }
  int GetRecordCount() override;
  int GetRecNo() override;
  void UpdateIndexDefs() override { IndexDefsStale = true; }
  bool GetIsIndexField(TField* Field) override;

public:
  void SetRecNo(int Value) override;
  bool BookmarkValid(const TBookmark& Bookmark) override { return IsBookmarkValid(Bookmark); }
  int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override {
    return OrderBookmarks(Bookmark1, Bookmark2);
  }
  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  void Post() override;

  // BLOB cache (the field values of the current record).
  TMemoryStream* InternalCreateBLOBStream(TField* Field, TBlobStreamMode Mode);
  void LoadBlobField(std::int32_t FieldNo);
  void aaWriteBLOBValue(std::int32_t FieldNo);
  void WriteBlobFields();
  void DeleteRecordBlobs();

  // Raises "Field '<name>' must have a value" for the first required field of the
  // table that is NULL in Buffer.
  void CheckRequiredFields(TRecordBuffer Buffer);
  // Raises EDatabaseError "TQorDataSet.InternalPost - key violation. ..." (the
  // InternalAddRecord form when FromAddRecord) when another record holds Buffer's key in
  // a unique index (or, for a post, a primary one). A post in insert state whose row
  // identity is taken gets LastAutoInc + 1 instead.
  void CheckKeyViolations(TRecordBuffer Buffer, bool FromAddRecord);

  // --- Restricted record list
  // The framework's writer first; active, the Filter parser takes FilterOptions and
  // Filter when Value is on, the list is rebuilt and the cursor goes to the first record.
  // Parse errors of Filter pass on.
  void SetFiltered(bool Value) override;
  // The framework's writer; active and filtered, the list is rebuilt with the new text.
  void SetFilterText(const std::string& Value) override;
  // Filtered is on and Filter is not blank.
  bool HasActiveFilter() const;
  // The record list holds only the records that pass the cursor's conditions.
  bool HasRecordRestrictions() const;
  // Whether the record image Buffer passes the cursor's conditions; with
  // AskFilterEvent, OnFilterRecord too (while Filtered is on), with the cursor moved to
  // that record for the time of the event.
  bool RecordMatchesCursor(TRecordBuffer Buffer, bool AskFilterEvent);
  // True when Filtered is off or OnFilterRecord unassigned; else the event's verdict on
  // Buffer, asked in the filter state.
  bool RecordPassesFilterEvent(TRecordBuffer Buffer);

  // --- Locate
  // Moves to the first record in the current order whose KeyFields (";"-separated)
  // equal KeyValues (a variant array for several fields); false, not moving, when none
  // or a value is Null. Raises the field lookup's message for an unknown field and
  // "TQorDataset.PrepareAndLocate - Unsupported variant type <n>".
  bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
  // The value of ResultFields (one name: its value; several: a variant array) in the
  // first record whose KeyFields equal KeyValues exactly and with case, or Null; the
  // cursor stays where it was. Raises "TQorDataset.Lookup - ResultFields is empty: ..."
  // when no result field is named, and the field lookup's message for an unknown one.
  Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) override;
  // The physical record Locate goes to, or -1. Options: bit 0 case-insensitive, bit 1
  // no partial compare.
  std::int32_t PrepareAndLocate(const std::string& KeyFields, const Variant& KeyValues, std::uint8_t Options,
                                std::uint8_t Operator);
  // The first visible record satisfying every condition (and the cursor's own), or -1.
  std::int32_t FindMatchingRecord(TSearchOperations& Operations, std::uint8_t Options);

  // --- Restrictions the SQL engine sets; each takes effect at the next rebuild
  // Under the session lock: the DISTINCT field names (";"-separated; empty: none); an
  // active dataset is refreshed at once. Of each group of records equal on those
  // fields only the first in the order of their index stays; an index on them is
  // created (temporary) when the table has none, else ETblException 32.
  void SetDistinctFields(const std::string& Fields);
  const std::string& GetDistinctFields() const { return DistinctFields; }
  // The WHERE condition of a single-table SELECT (not owned; null removes it). It must
  // outlive its use and answer a Boolean (ETblException 54 on a rebuild, 1071 when one
  // written record is tested); NULL or false hides the record. It reads the record
  // the dataset designates: while GivenRecord is on, physical record GivenRecNo,
  // otherwise GetActiveRecordBuffer.
  // Setting it forgets the key ranges given for the one before.
  void SetFilterExpression(TETblExpression* Expression) {
    FilterExpression = Expression;
    KeyRanges.clear();
  }
  // A range of one table field (FieldNo; the field count for the row identity) that
  // every record the SQL condition accepts lies in: Low and High (either may be absent)
  // are values of the field's own type, both ends included. A rebuild then reads only
  // the records an index on that leading field lists between them (the condition
  // still decides each one), instead of the whole table; a bound the field cannot hold
  // exactly is dropped. Forgotten with the condition.
  void AddKeyRange(std::int32_t FieldNo, const TETblValue* Low, const TETblValue* High);
  // The record list is built again at its next use (a fetch, a count, a move).
  void ForgetRecordList() {
    ListBuilt = false;
    RecordList.clear();
    Position = -1;
  }
  // Records the SQL condition was evaluated for by rebuilds since the dataset was made,
  // and entries of the current index the rebuilds walked.
  std::int64_t ConditionEvaluations = 0;
  std::int64_t IndexEntriesWalked = 0;
  // TOP limits: skip the matching records before FirstRow (1-based; -1 none) and keep
  // at most MaxRows (-1 no limit).
  void SetRowLimits(std::int32_t FirstRow, std::int32_t MaxRows);
  // While index Name (empty: none) is the current one, the list shows its order
  // reversed: a rebuild with a row limit walks the index from its end and reads only
  // what the limits need, equal keys in row-identity order; without a limit it is the
  // index's entries from the last. The SQL engine sets it for a read-only result whose
  // order is the exact reverse of an index, instead of sorting a temporary index.
  void SetBackwardsIndex(const std::string& Name) {
    if (Name == BackwardsIndex) return;
    BackwardsIndex = Name;
    ListBuilt = false;
  }
  const std::string& GetBackwardsIndex() const { return BackwardsIndex; }
  // Whether the list is the current index's order reversed (see SetBackwardsIndex).
  bool ListRunsBackwards() const;
  // A temporary index (never written to the index file) over Fields, its name in
  // IndexName. Raises "Error in TQorDataset.CreateTemporaryIndex - table is not
  // opened." when the table is not open, and the index checks of the data manager.
  void CreateTemporaryIndex(const std::string& Fields, const std::string& DescFields, const std::string& CaseInsFields,
                            std::string& IndexName);
  // Set by the rebuild while it evaluates the SQL condition for one physical record.
  bool GivenRecord = false;
  std::int32_t GivenRecNo = -1;
  // The buffer field access works on while a direct insert runs or ForeignBuffer is on
  // (a written record tested against the SQL condition). Not owned here.
  TRecordBuffer DirectInsertBuffer = nullptr;
  bool DirectInsert = false;
  bool ForeignBuffer = false;

  // Record-list upkeep after the dataset's own writes.
  void AddRecordToCursor(TRecordBuffer Buffer);
  void MoveRecordInCursor(TRecordBuffer Buffer);
  void RemoveRecordFromCursor();

  // --- SQL-engine services (QorTable_SqlAccess.cpp): what the SQL engine reads and
  // writes through a dataset instead of field objects. Table field numbers count the
  // stored fields from 0; -1 (or the field count) is the row identity.

  // Table field FieldNo of the current record (physical record GivenRecNo while
  // GivenRecord is on)
  // into Value: Borrowed = !CopyData (BLOBs are always an owned copy); a Date of day 0
  // and a DateTime on day 0 read as NULL. Raises "TQorDataSet.GetFieldValue - DMHandle
  // = nil" without a table, ETblException 7 (not open), 8 (no record), 9 (bad number),
  // 10 (no field header). Virtual so tests can stand in for a table.
  virtual void GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool CopyData);
  // Writes Value into table field FieldNo of the record being inserted or edited,
  // converted to the field's type first (text cut at a character boundary); NULL and
  // empty text set the NULL flag; BLOB types go through the BLOB cache; the row
  // identity takes the 32-bit value and raises LastAutoInc to it. ETblException 18/19
  // without a record or data; conversion errors pass on.
  void SetFieldValue(const TETblValue& Value, std::int32_t FieldNo);
  // Raises EConvertError "value V out of range for SMALLINT column C" (INTEGER, WORD,
  // LARGEINT, AUTOINC likewise) when Value written into table field FieldNo would be cut
  // to another number; SetFieldValue raises it before it changes anything. A statement
  // that writes many rows checks them all first.
  void CheckFieldValue(const TETblValue& Value, std::int32_t FieldNo) const;
  // The open table's last auto-increment value (0 when closed); Set stores Value - 1,
  // so the next record gets Value.
  std::int32_t GetLastAutoIncValue() const;
  void SetLastAutoIncValue(std::int32_t Value);
  // Field selection: remembers SourceNames and Aliases (empty alias = own name);
  // unless RememberOnly, the dataset shows only those table fields, renamed, in list
  // order (a second use of a name gets "_1", "_2", ...), closing and opening itself.
  // ETblException 13 for a name that is no field (the dataset is then closed).
  void SetVisibleFields(const std::vector<std::string>& SourceNames, const std::vector<std::string>& Aliases,
                        bool RememberOnly);
  // Applies a remembered selection (nothing when none).
  void ReapplyVisibleFields();
  bool HasFieldSelection() const { return FieldSelectionActive; }
  // True when the dataset is open or its table's files exist in its database
  // (connecting the database for the time of the question).
  bool GetExists();

  // Direct insert: a new record in a private buffer, without the framework's insert
  // sequence (no events); End posts it with the dataset's checks and returns to
  // browsing. Field values go in with SetFieldValue meanwhile. A writer of many rows
  // that reads none back passes ShowRow false: the framework's record window is not
  // refreshed for each row. CancelDirectInsert drops the record unwritten.
  void BeginDirectInsert();
  void EndDirectInsert(bool ShowRow = true);
  void CancelDirectInsert();
  // Room for Rows more records in the record list and the built indexes, for a
  // statement that knows how many rows it will insert: they then never move as the
  // rows go in.
  void ReserveForInserts(std::int32_t Rows);
  // A column a statement copies from another table's record into the direct insert.
  struct TStoredFieldCopy {
    std::int32_t From = 0;  // field number in the source's table
    std::int32_t To = 0;  // field number in this table
  };
  // True when field FromNo of Source's table, copied as its stored bytes, is exactly what
  // SetFieldValue would store in field ToNo of this table for the value read from it: an
  // integer, float or currency field of the same type, or a text field whose longest text
  // fits ToNo whole (never a BLOB, a date or the row identity). Such a value needs no
  // conversion and no range check.
  bool StoresFieldAsIs(const TQorDataset& Source, std::int32_t FromNo, std::int32_t ToNo) const;
  // Copies the fields of Copies (each allowed by StoresFieldAsIs) from Source's current
  // record into the record being inserted directly, NULL flags with them; an empty text
  // becomes NULL as SetFieldValue makes it. The caller holds the session lock.
  void CopyStoredFields(const TQorDataset& Source, const std::vector<TStoredFieldCopy>& Copies);
  // Turns the closed dataset into a new in-memory work table named "@TABLE" and a
  // number not in use, created from FieldDefs and IndexDefs (AutoIndexes off);
  // DropTemporaryTable deletes it again (nothing for other tables).
  void CreateTemporaryTable(std::int32_t ExpectedRecords);
  void DropTemporaryTable();
  bool IsWorkTable() const { return WorkTable; }

  std::vector<std::string> VisibleSourceNames;  // the remembered selection
  std::vector<std::string> VisibleAliases;

protected:
  // Builds FieldDefs from the selection (InternalInitFieldDefs while it is active).
  void InitSelectedFieldDefs();
  bool FieldSelectionActive = false;
  std::vector<std::int32_t> SelectedFieldMap;  // dataset field k shows table field map[k]
  bool WorkTable = false;
  // --- end of the SQL-engine services

private:
  struct BlobCacheEntry {
    std::unique_ptr<TMemoryStream> Stream;
    std::uint8_t Mode = 0;
  };

  std::int32_t TableFieldNo(const TField* Field) const;
  std::uint32_t RowIdOf(const void* Buffer) const;
  std::int32_t PhysRecNoOfRowId(std::uint32_t RowId);
  void EnsureIndexBuilt(std::int32_t IndexNo);
  void CopyChangeCounter();
  TQorDataManager* AcquireDataManagerForOperation(const char* BusyMessage);

  TQorDatabase* Database = nullptr;
  TQorDatabaseManager* DatabaseManager = nullptr;
  TQorDataManager* DataManager = nullptr;
  std::uint16_t ConnectionReasons = 0;
  std::int32_t ChangeCounterCopy = -1;
  std::vector<BlobCacheEntry> BlobCache;
  bool DirectRowId = false;
  std::int32_t UpdateCount = 0;
  std::int32_t PendingBookmark = -1;
  TRecordNumberList RecordList;
  std::int32_t Position = -1;
  bool TableOpen = false;
  bool IndexChosen = false;
  bool InsertPending = false;
  bool ListBuilt = false;
  bool Rereading = false;
  bool IndexDefsStale = true;
  std::int32_t CurrentIndex = 0;
  std::vector<std::int32_t> FindList;
  std::int32_t FindPosition = 0;
  bool FindListStale = false;
  TIndexDefs IndexDefs_;
  TFieldDefs TableFieldDefs_;
  std::unique_ptr<TQorSearchOperations> SearchOps;
  std::unique_ptr<TSearchParser> FindParser;
  std::unique_ptr<TSearchParser> FilterParser;
  TRecordBuffer FilterRecord = nullptr;  // the record OnFilterRecord is asked about
  TIndexDefs VisibleIndexDefs_;
  std::unique_ptr<TQorMasterDataLink> MasterLink;
  TSearchOperations MasterOperations;
  std::string DistinctFields;
  std::int32_t DistinctIndex = -1;  // the index serving DistinctFields; -1 until looked up
  TETblExpression* FilterExpression = nullptr;
  struct TKeyRange {
    std::int32_t FieldNo = -1;
    bool HasLow = false, HasHigh = false;
    TETblValue Low, High;  // owned
    TKeyRange() = default;
    TKeyRange(const TKeyRange&) = delete;
    TKeyRange& operator=(const TKeyRange&) = delete;
    ~TKeyRange() {
      ClearValue(Low);
      ClearValue(High);
    }
  };
  std::vector<std::unique_ptr<TKeyRange>> KeyRanges;
  std::int32_t MaxRows = -1;
  std::int32_t FirstRow = -1;
  std::string BackwardsIndex;

  // The Filter parser holding the current Filter text.
  void PrepareFilterParser();
  void FillLocateValue(TSearchOperation& Op, const Variant& Value);
  void ApplyFilterOptions();
  void ResyncAfterIndexChange();
  std::int32_t FindIndexForFieldNames(const std::string& Fields);
  bool MasterConditionHolds(const std::uint8_t* Record);
  void FlagMasterRange(TBitsArray& Bits);
  // Rebuild steps on the working bit set (one bit per physical record).
  void ApplyFilterEvent(TBitsArray& Bits, const TaaIntArray& Order, std::int32_t N);
  void ApplyFilterExpression(TBitsArray& Bits, const TaaIntArray& Order, std::int32_t N);
  void ApplyDistinct(TBitsArray& Bits);
  // The record list from the best usable key range; false (nothing changed) when none
  // can serve.
  bool RebuildFromKeyRange(std::int32_t Remembered);
  // Entries [Lo, Hi) of index IndexNo that the range may hold; false when the index
  // cannot be searched for it.
  bool KeyRangeEntries(const TKeyRange& Range, std::int32_t IndexNo, std::int32_t& Lo, std::int32_t& Hi);
  // The buffer of the last direct insert, kept for the next one with its size: a
  // statement inserting a million rows otherwise allocated and freed one for each.
  std::unique_ptr<char[]> SpareInsertBuffer;
  std::size_t SpareInsertBytes = 0;
  // The field bytes (offset, length) of the direct-insert buffer that may be other than
  // zero, while CopyStoredFields alone wrote its fields since it was cleared; the spare
  // keeps them, so that the next row clears those bytes and the trailer, not the whole
  // record (three wide text slots holding a few characters each are some 3 KB a row).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> InsertWritten;
  bool InsertWrittenKnown = false;
  bool SpareWrittenKnown = false;
  // CopyStoredFields' view of a source record by its literal bytes, and room for the
  // source's NULL flags and a field gathered from them.
  std::vector<TPackedDatFile::TLiteral> SourceLiterals;
  std::vector<std::uint8_t> SourceBytes;
  // A zeroed record buffer for a direct insert (the spare one when its size still
  // fits); GiveBackInsertBuffer keeps Buffer as the spare and clears it.
  TRecordBuffer TakeInsertBuffer();
  void GiveBackInsertBuffer(TRecordBuffer& Buffer);
  // Lists the entries [Lo, Hi) of index IndexNo from the last one back, the records
  // Take accepts, within the row limits; each run of equal keys is read whole and
  // listed by row identity, so the run the limit ends in keeps its first rows.
  void ListIndexBackwards(std::int32_t IndexNo, std::int32_t Lo, std::int32_t Hi,
                          const std::function<bool(std::int32_t)>& Take);
  // The SQL condition for physical record RecNo.
  bool ConditionHoldsFor(std::int32_t RecNo);
  // Whether the SQL condition holds for the record image Buffer (true without one).
  bool RecordMatchesFilterExpression(TRecordBuffer Buffer);
};

// While it lives, the dataset's field reads take the physical record given (GivenRecord
// on, the record set by Give); what was given before comes back at its end.
class TQorGivenRecords {
public:
  explicit TQorGivenRecords(TQorDataset& Dataset)
      : Dataset_(Dataset), Given_(Dataset.GivenRecord), RecNo_(Dataset.GivenRecNo) {
    Dataset.GivenRecord = true;
  }
  ~TQorGivenRecords() {
    Dataset_.GivenRecord = Given_;
    Dataset_.GivenRecNo = RecNo_;
  }
  TQorGivenRecords(const TQorGivenRecords&) = delete;
  TQorGivenRecords& operator=(const TQorGivenRecords&) = delete;
  void Give(std::int32_t RecNo) { Dataset_.GivenRecNo = RecNo; }

private:
  TQorDataset& Dataset_;
  bool Given_;
  std::int32_t RecNo_;
};

ENUM_TYPEINFO(TFilterOption, foCaseInsensitive, foNoPartialCompare)
ENUM_TYPEINFO(TCompressionLevel, clNone, clFastest, clDefault, clMax)

// (Sender, PercentDone, ProgressProcess): progress of a table-level operation.
using TaaProgressEvent = std::function<void(TQorDataset* Sender, double PercentDone, TaaProgressProcess Process)>;
// (Sender, PercentDone, bStart, bFinish): progress of an index build.
using TBuildIndexesProgressEvent =
    std::function<void(TQorDataset* Sender, double PercentDone, bool bStart, bool bFinish)>;
// The engine's index-build window, filled by the user-interface library (unset: builds
// show nothing): called at the start of a build (Start, with the table's name), with
// each level's percent, and at the finish (Finish), when the window goes. It processes
// pending window messages first.
using TIndexBuildWindowHook =
    std::function<void(const std::string& TableName, bool Start, bool Finish, std::int32_t PercentDone)>;
extern TIndexBuildWindowHook IndexBuildWindowHook;

// The dataset component for one named table of one database: TQorDataset with its
// settings published, master-detail, and the table-level operations as methods.
// Failures as TQorDataset's. User-interface thread only.
class TQorTable : public TQorDataset {
public:
  explicit TQorTable(TComponent* AOwner) : TQorDataset(AOwner) {}
  std::string ClassName() const override { return "TQorTable"; }

  // True while active; else whether the table's ".dat" exists in its database (a
  // database not connected is connected for the call and left as it was).
  bool GetExists();
  bool GetExistsForStream() const { return const_cast<TQorTable*>(this)->GetExists(); }
  TIndexDefs* GetIndexDefs() const { return const_cast<TQorTable*>(this)->IndexDefsPtr(); }
  // Copies Value's definitions.
  void SetIndexDefs(TIndexDefs* Value);
  TFieldDefs* GetFieldDefs() const { return const_cast<TFieldDefs*>(&FieldDefs()); }
  void SetFieldDefs(TFieldDefs* Value) { FieldDefs().Assign(Value); }
  bool IsIndexDefsStored() const { return StoreDefs && IndexDefs().Count() > 0; }
  bool IsFieldDefsStored() const { return StoreDefs && FieldDefs().Count() > 0; }
  // The open table's values while it is open (writes then ignored), else the settings.
  TCompressionLevel GetBLOBCompression() const;
  void SetBLOBCompression(TCompressionLevel Value);
  std::int32_t GetBLOBBlockSize() const;
  void SetBLOBBlockSize(std::int32_t Value);
  bool GetTableEncrypted() const;
  void SetEncryptedSetting(bool Value) { Encrypted = Value; }
  void SetPassword(const std::string& Value) { Password = Value; }
  bool GetReadOnlySetting() const { return ReadOnly; }
  // Closes an open table first.
  void SetReadOnlySetting(bool Value);
  bool GetExclusive() const { return Exclusive; }
  // Raises when active.
  void SetExclusive(bool Value);
  std::string GetMasterFields() const;
  void SetMasterFields(const std::string& Value);
  TDataSource* GetMasterSource() const { return GetDataSource(); }
  // "TQorDataSet.SetDataSource - Invalid DataSource" when Value's chain leads back here.
  void SetMasterSource(TDataSource* Value);
  // Active: whether the open table has automatic indexes besides the row identity's.
  bool GetAutoIndexes() const;
  void SetAutoIndexes(bool Value) { AutoIndexes = Value; }
  void SetCacheEnabled(bool Value) { CacheDisabled = !Value; }
  bool GetCanModifyProperty() const { return GetCanModify(); }
  void SetInMemorySetting(bool Value) { SetInMemory(Value); }
  bool GetInMemorySetting() const { return InMemory; }
  bool GetActiveProperty() const { return Active(); }
  void SetActiveProperty(bool Value) { SetActive(Value); }
  const std::string& GetFilterProperty() const { return Filter(); }
  void SetFilterProperty(const std::string& Value) { SetFilterText(Value); }

  // Table-level operations.
  void CreateTable() { InternalCreateTable(); }
  void DeleteTable() { InternalDeleteTable(); }
  void EmptyTable() { InternalEmptyTable(); }
  bool ImportTable(TDataSource* Source, TIndexDefs* SourceIndexDefs, std::string& Log) {
    return InternalImportTable(Source, SourceIndexDefs, Log);
  }
  void RestructureTable(bool NewEncrypted, const std::string& NewPassword, std::int32_t NewBLOBBlockSize,
                        TCompressionLevel NewBLOBCompression) {
    InternalRestructureTable(NewEncrypted, NewPassword, NewBLOBBlockSize, NewBLOBCompression);
  }
  bool RepairTable(std::string& Log) { return InternalRepairTable(Log); }
  // The dataset is opened for the call when inactive and closed again after a success;
  // the index build reports progress.
  void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                const std::string& DescFields = "", const std::string& CaseInsFields = "");
  void DeleteIndex(const std::string& Name);
  // The tables of the dataset's database (connected for the call when it is not).
  void GetTableNames(TStrings& List);
  void DoProgress(double Percent) override;
  // OnBuildIndexesProgress when assigned; otherwise the controls are disabled from the
  // start to the finish of a build and IndexBuildWindowHook shows its progress.
  void DoBuildIndexesProgress(bool Start, bool Finish, std::int32_t PercentDone) override;

  bool StoreDefs = false;
  bool Exclusive = false;
  TaaProgressEvent OnProgress;
  TBuildIndexesProgressEvent OnBuildIndexesProgress;

  PUBLISHED(TQorTable, TComponent, PUBLISHED_PROPERTY(SessionName, GetSessionName, SetSessionName),
            PUBLISHED_PROPERTY(Filter, GetFilterProperty, SetFilterProperty),
            QorPropDefault(PUBLISHED_PROPERTY(FilterOptions, FilterOptions, SetFilterOptions), 0),
            QorPropDefault(PUBLISHED_PROPERTY(Filtered, Filtered, SetFiltered), 0),
            PUBLISHED_READONLY(Exists, GetExistsForStream),
            PUBLISHED_PROPERTY(CurrentVersion, GetCurrentVersion, SetCurrentVersion),
            PUBLISHED_PROPERTY(TableName, GetTableName, SetTableName),
            PUBLISHED_PROPERTY(DatabaseName, GetDatabaseName, SetDatabaseName),
            PUBLISHED_PROPERTY(DatabaseFileName, GetDatabaseFileName, SetDatabaseFileName),
            PUBLISHED_PROPERTY_STORED(IndexDefs, GetIndexDefs, SetIndexDefs, IsIndexDefsStored),
            PUBLISHED_PROPERTY_STORED(FieldDefs, GetFieldDefs, SetFieldDefs, IsFieldDefsStored),
            PUBLISHED_PROPERTY(IndexName, GetIndexName, SetIndexName),
            PUBLISHED_PROPERTY(IndexFieldNames, GetIndexFieldNames, SetIndexFieldNames),
            QorPropDefault(PUBLISHED_PROPERTY(BLOBCompression, GetBLOBCompression, SetBLOBCompression), clNone),
            QorPropDefault(PUBLISHED_PROPERTY(BLOBBlockSize, GetBLOBBlockSize, SetBLOBBlockSize), 512),
            QorPropDefault(PUBLISHED_PROPERTY(Encrypted, GetTableEncrypted, SetEncryptedSetting), 0),
            PUBLISHED_PROPERTY(Password, GetPassword, SetPassword),
            QorPropDefault(PUBLISHED_PROPERTY(ReadOnly, GetReadOnlySetting, SetReadOnlySetting), 0),
            QorPropDefault(PUBLISHED_FIELD(StoreDefs), 0),
            QorPropDefault(PUBLISHED_PROPERTY(Exclusive, GetExclusive, SetExclusive), 0),
            PUBLISHED_PROPERTY(MasterFields, GetMasterFields, SetMasterFields),
            PUBLISHED_PROPERTY(MasterSource, GetMasterSource, SetMasterSource),
            PUBLISHED_PROPERTY(InMemory, GetInMemorySetting, SetInMemorySetting), PUBLISHED_FIELD(OnProgress),
            PUBLISHED_PROPERTY(AutoIndexes, GetAutoIndexes, SetAutoIndexes), PUBLISHED_FIELD(OnBuildIndexesProgress),
            PUBLISHED_PROPERTY(CacheEnabled, GetCacheEnabled, SetCacheEnabled), PUBLISHED_FIELD(BDELikeFilter),
            QorPropDefault(PUBLISHED_FIELD(AutoCalcFields), 1),
            QorPropDefault(PUBLISHED_PROPERTY(Active, GetActiveProperty, SetActiveProperty), 0),
            PUBLISHED_READONLY(CanModify, GetCanModifyProperty), PUBLISHED_FIELD(BeforeOpen),
            PUBLISHED_FIELD(AfterOpen), PUBLISHED_FIELD(BeforeClose), PUBLISHED_FIELD(AfterClose),
            PUBLISHED_FIELD(BeforeInsert), PUBLISHED_FIELD(AfterInsert), PUBLISHED_FIELD(BeforeEdit),
            PUBLISHED_FIELD(AfterEdit), PUBLISHED_FIELD(BeforePost), PUBLISHED_FIELD(AfterPost),
            PUBLISHED_FIELD(BeforeCancel), PUBLISHED_FIELD(AfterCancel), PUBLISHED_FIELD(BeforeDelete),
            PUBLISHED_FIELD(AfterDelete), PUBLISHED_FIELD(BeforeScroll), PUBLISHED_FIELD(AfterScroll),
            PUBLISHED_FIELD(BeforeRefresh), PUBLISHED_FIELD(AfterRefresh), PUBLISHED_FIELD(OnCalcFields),
            PUBLISHED_FIELD(OnDeleteError), PUBLISHED_FIELD(OnEditError),
            PUBLISHED_PROPERTY(OnFilterRecord, OnFilterRecord, SetOnFilterRecord), PUBLISHED_FIELD(OnNewRecord),
            PUBLISHED_FIELD(OnPostError))

protected:
  // The new record gets the master's current values in its key fields before
  // OnNewRecord.
  void DoOnNewRecord() override;
  void FillDetailKeys();
  void CopyMasterFieldValue(std::int32_t I, TField* MasterField);

private:
  TIndexDefs* IndexDefsPtr() { return &IndexDefs(); }
  // Ends a build window that a failed build left open: controls enabled, window gone.
  void EndBuildWindow(std::int32_t PercentDone);
  // Between a start and a finish shown through the window (controls disabled).
  bool BuildWindowShown_ = false;
};
