// TQorDataManager: the storage object of one open table. This stage holds what the
// record cache and the buffer log read of it: the table header and field headers with
// the derived sizes, the data file, the count hint, the small-cache switch, and record
// checksums with the decryption of encrypted records.
//
// One thread at a time: callers serialise (the full manager takes its own lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/engine/ETblEngine_BufferLog.h"
#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/ETblEngine_Files.h"
#include "db/engine/ETblEngine_KeyCache.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "platform/rtl/SysUtils.h"

class TStream;

class TFieldDefs;
class TIndexDefs;

// What the data manager reads of a dataset that connects to it. The dataset class
// implements it; tests connect stand-ins.
// The open result of a table left in the middle of a flush (its redo journal complete
// and waiting) when the open may not write: only a writable open can finish the flush,
// and the records are not read half written meanwhile.
inline constexpr std::int32_t OpenResultNeedsWritable = 251;

// Raised inside the open sequence for that case; the open turns it into its result.
class ETblJournalWaits : public Exception {
public:
  using Exception::Exception;
};

class TQorDataManagerClient {
public:
  virtual ~TQorDataManagerClient() = default;
  virtual bool GetInMemory() const = 0;
  virtual bool GetTemporaryMode() const = 0;
  virtual std::string GetPassword() const = 0;
  // Whether the dataset's table is encrypted, as the dataset answers it.
  virtual bool GetEncrypted() = 0;
  virtual bool GetReadOnly() const = 0;
  virtual void SetReadOnly(bool Value) = 0;
  virtual std::int32_t GetRecordCountHint() const = 0;
  virtual bool GetCacheEnabled() const = 0;
  virtual void DoBuildIndexesProgress(bool Start, bool Finish, std::int32_t PercentDone) = 0;
};

// Where failures that cannot be raised go (a destructor's close): replaceable; the
// default writes the text to the standard error stream.
using TEngineErrorHandler = void (*)(const std::string& Message);
extern TEngineErrorHandler EngineErrorHandler;

// The index arrays of one open table, by index number. The arrays of a sealed index file
// wait, and each is read the first time it is asked for: a statement pays for the arrays
// it uses, not for every index of the table at each open. An array waits in the file
// itself (a file sealed with a hash per array: only its head and seal are read at the
// open) or in the file's image read whole at the open (an earlier build's seal covers the
// whole file). Every use goes through operator[], so an array is the same whether it was
// read at the open or later.
class TQorDataManager;
class TQorIndexArrays {
public:
  TQorIndexArrays() = default;
  TQorIndexArrays(const TQorIndexArrays&) = delete;
  TQorIndexArrays& operator=(const TQorIndexArrays&) = delete;
  ~TQorIndexArrays() { clear(); }

  std::unique_ptr<TaaIntArray>& operator[](std::size_t I) {
    if (Waiting[I] >= 0) Load(I);
    return Arrays[I];
  }
  // Reading an array that waits fills it in: the arrays are the same either way.
  const std::unique_ptr<TaaIntArray>& operator[](std::size_t I) const { return const_cast<TQorIndexArrays&>(*this)[I]; }
  std::size_t size() const { return Arrays.size(); }
  void push_back(std::unique_ptr<TaaIntArray> Array);
  void pop_back();
  void erase(std::size_t I);
  void clear();

  // Image (the whole ".idx", its arrays of Records entries each in little-endian order)
  // becomes the source of the arrays, array I at Offsets[I]; given back to Pool (when
  // set) once the last waiting array is read or the arrays go.
  void Defer(std::vector<std::uint8_t>&& Image, const std::vector<std::int64_t>& Offsets, std::int32_t Records,
             TaaPageBufferPool* Pool);
  // Array I waits in Owner's ".idx" at Offsets[I], Records entries in blocks of
  // IndexHashBlock entries whose bytes hash to Hashes (the arrays' blocks one after
  // another); Owner reads it there when it is first used.
  static constexpr std::int32_t IndexHashBlock = 4096;
  void DeferToFile(const std::vector<std::int64_t>& Offsets, const std::vector<std::uint64_t>& Hashes,
                   std::int32_t Records, TQorDataManager* Owner);
  bool WaitsInFile(std::size_t I) const { return Owner && Waiting[I] >= 0; }
  std::int32_t RecordsWaiting() const { return Records; }
  // Entry At of array I while it waits in the file, read with its block (checked
  // against the block's hash, and kept); false when the block cannot be read or differs:
  // the array is then to be read whole, through operator[].
  bool Peek(std::size_t I, std::int32_t At, std::int32_t& Entry);
  bool Waits(std::size_t I) const { return Waiting[I] >= 0; }
  std::size_t WaitingCount() const;

private:
  void Load(std::size_t I);
  void LetImageGo();
  std::vector<std::unique_ptr<TaaIntArray>> Arrays;
  std::vector<std::int64_t> Waiting;  // per array, its place in Image (or the file), or -1
  // Per array waiting in the file: its blocks' hashes, and the blocks peeked so far.
  std::vector<std::vector<std::uint64_t>> Hashes;
  std::vector<std::unordered_map<std::int32_t, std::vector<std::int32_t>>> Peeked;
  TQorDataManager* Owner = nullptr;  // set while arrays wait in the file
  std::vector<std::uint8_t> Image;
  std::int32_t Records = 0;
  TaaPageBufferPool* Pool = nullptr;
};

class TQorDataManager : public TObject {
public:
  // The table's files are reached through DatabaseManager (not owned; may be null for
  // a manager whose files are handed in directly). The manager joins the engine's
  // DataManagerList until it is freed (aaGetDataManager finds it there).
  explicit TQorDataManager(std::string TableName, TQorDatabaseManager* DatabaseManager = nullptr);
  ~TQorDataManager() override;
  TQorDataManager(const TQorDataManager&) = delete;
  TQorDataManager& operator=(const TQorDataManager&) = delete;
  std::string ClassName() const override { return "TQorDataManager"; }

  // Takes the derived sizes of a layout (ComputeRecordLayout, ReadTableHeaders). The
  // read layer forgets what it holds, as record positions may have moved.
  void SetDerivedSizes(const TRecordLayout& Layout);

  // The record checksum: CRC-32 of Size bytes as Base64 text, stored as a short string
  // of at most 12 characters in the 13 bytes at Dest. Raises "Error in
  // TQorDataManager.CountBufferCrc - crc calc error, encoding" on failure.
  void CountBufferCrc(const void* Buffer, std::int32_t Size, std::uint8_t* Dest) const;
  // False for an empty stored text and for a length byte past the 13-byte area;
  // otherwise true when the stored characters equal the computed text's.
  bool CheckBufferCrc(const void* Buffer, std::int32_t Size, const std::uint8_t* Stored) const;
  // Encrypts (Encode, after storing the checksum) or decrypts (then checks the checksum)
  // the first DataSize bytes of one record buffer in place, with Password. Raises
  // "Error in TQorDataManager.ChangeBufferEncryption - " followed by "buffer 0
  // pointer.", "encoding error.", "decoding error.", "crc error, decoding" or "crc calc
  // error, decoding 2". Where one of these replaces a lower error (cipher, checksum), that
  // error is nested inside it (std::rethrow_if_nested); the same holds for the BLOB texts.
  void ChangeBufferEncryption(std::uint8_t* Buffer, bool Encode) const;

  // Opens the table's files in StoreMode's store. False when the ".dat" does not exist
  // (not asked when creating, nor in the memory store, which copies it in). A file
  // the store cannot open raises "TQorDataManager.OpenFiles - can not open file "<name>",
  // bCreated = <0|1>, ReadOnly = <0|1>"; a missing ".idx" is created unless ReadOnly.
  // Reads the header when none is loaded (OpenTable); ".bif" and ".bdf" are opened when
  // creating or when the table has BLOB fields. A file the store could open only for
  // reading sets ForcedReadOnly. The buffer log, when there is one, gets the new files.
  // A ".dat" of a packed version is read and written through a TPackedDatFile over the
  // store's file (DatFile is then that).
  bool OpenFiles(bool Create);
  // Puts the packed layer over the ".dat" the store opened, whose headers end at Prefix;
  // Create lays out an empty one.
  void WrapPackedDatFile(std::int64_t Prefix, bool Create);
  // Closes every open file through the database manager (the packed layer flushed first;
  // a failure there leaves the last flushed image, which the journal completes).
  void CloseFiles();
  // Reads the table header and field headers (raising as ReadTableHeaders does), sets
  // the derived sizes and HasBLOBs, makes a table of version 4.49 to 4.499 read-only,
  // and cuts a writable ".dat" that is longer than its records.
  void OpenTable();
  // Writes the table header and field headers at offset 0.
  void SaveTableHeaders();
  // Deletes the journal, ".bdf", ".bif", ".idx" and ".dat", skipping missing ones; raises "Error in
  // TQorDataManager.DeleteTable - <file> file cannot be deleted." when one stays. A rename
  // intent of the name goes too.
  void DeleteTable();
  // Renames the journal and the four files as one step that a kill cannot split
  // (TQorDatabaseManager::RenameTableFiles, which names the refusals).
  void RenameTable(const std::string& NewName);
  // -1 for the row identity, the field's number, else -2 or (RaiseIfMissing) "Error in
  // TQorDataManager.InternalGetFieldNo - field "<name>" not found!". Names compare
  // without case.
  std::int32_t InternalGetFieldNo(const std::string& Name, bool RaiseIfMissing) const;
  // AutoInc (14) for -1 and for FieldCount (the row identity), else the field's type.
  std::uint8_t GetFieldType(std::int32_t FieldNo) const;

  // --- Lifecycle (ETblEngine_Lifecycle.cpp) ---
  // Connects a dataset: 0, or for the first one the open result (252 a file or header
  // failed, 253 wrong password, 255 no ".dat", OpenResultNeedsWritable). Raises for mixed in-memory or temporary
  // modes and for another password on an encrypted table.
  std::int32_t ConnectDataset(TQorDataManagerClient* Dataset);
  // The last dataset closes the table.
  void DisconnectDataset(TQorDataManagerClient* Dataset);
  std::uint8_t DetectFileStoreMode() const;
  void ResetHeaders();
  // The open sequence; returns 0, 252, 253, 255 or OpenResultNeedsWritable. Tables below 2.199 are converted
  // (ConvertToCurrentTable), whose refusals propagate as exceptions.
  std::int32_t InternalOpenTable();
  // Flushes and releases. A failed flush raises "TQorDataManager.CloseTable - Cannot
  // flush changes. Probably the table is opened by other application." and leaves the
  // table open with its changes, so the close can be tried again. A table with BLOB
  // fields whose BLOB record count is not its record count (outside RepairMode) is
  // released unflushed and raises "TQorDataManager.CloseTable - tableHeader.RecordCount
  // <> blobFileHeader.RecordCount".
  void CloseTable();
  // Releases the open table's structures and closes its files, writing nothing.
  void ReleaseTable();
  // The open sequence's repair of a BLOB record count that is not the table's.
  void ReconcileBLOBRecords();
  // Creates the four files (two without BLOB fields) of a new table, closed after.
  void CreateTable(const TFieldDefs& FieldDefs, const TIndexDefs& IndexDefs, bool AutoIndexes,
                   std::int32_t RecordCountHint);
  // Empties an open-able table: no records, row identities from 1 again.
  void EmptyTable();
  // False for an empty password. An encrypted table without records has nothing to
  // check a password against and passes; otherwise record 0 must decrypt to its full
  // stored checksum.
  bool CheckPassword();
  bool IsTableEncrypted();
  // Brings a table below version 2.199 to the current version during the open: the
  // records are written in the current layout to a new ".dat" beside the old one,
  // which replaces it only when complete; tables below 2.099 get their case-insensitive
  // automatic indexes and their date and time indexes sorted again; the ".idx" is
  // written. Raises "Error in TQorDataManager.ConvertToCurrentTable - table is in
  // ReadOnly mode!", or for a table below 1.249 with BLOB fields "... - this table
  // format is not supported, version = <v>" with the support address.
  void ConvertToCurrentTable();
  // Saves a table open in the memory store into the database's own store: flushes,
  // writes a stale ".idx", then copies ".bdf" and ".bif" (with BLOBs), ".idx" and
  // ".dat" through SaveFileFromMemory. A file the store refuses raises that call's
  // failure; the stored files not yet replaced stay as they were.
  void SaveTable();
  // Before an open: completes a swap of a converted ".dat" that a crash interrupted
  // between its renames, or removes what an unfinished conversion left.
  void FinishInterruptedConversion();

  // --- Indexes (ETblEngine_Indexes.cpp) ---
  // The key order of index Index between two record images: negative, 0 or positive.
  // NULL before any value; a NaN (Float, Currency, DateTime) is one value below all
  // numbers; the row identity compares unsigned and always ascending.
  int CompareKeys(const IndexHeaderType& Index, const std::uint8_t* A, const std::uint8_t* B) const;
  // Sends one build progress report to every connected dataset.
  void ReportBuildProgress(bool Start, bool Finish, std::int32_t PercentDone);
  // Sorts index IndexNo when it is not built: a quicksort over the records' key parts,
  // copied apart in record order first, each text at the size it holds (through the
  // record cache when they would take more than 256 MiB).
  // Mode 1 (a single build) reports progress to the datasets unless SuppressProgress:
  // a start report (0), one per finished sort level (its upper bound as a percentage
  // of the last record number, from two records on), and an end report (100).
  // An index waiting for appended records or deletes has them merged in instead,
  // without reports.
  void BuildIndex(std::int32_t IndexNo, std::int32_t Mode);
  // Merges the records appended since IndexMergeFrom[IndexNo] into its array: a few
  // are searched for one by one; more are sorted by their cached keys and merged in one
  // pass, so a bulk insert neither searches the index nor moves its entries per record.
  void MergeDeferredAppends(std::int32_t IndexNo);
  // Drops the records deleted since the run of deletes began from index IndexNo's array
  // and gives the others their numbers now, in one pass.
  void MergeDeferredDeletes(std::int32_t IndexNo);
  // Rebuilds every index without reports of its own; with more than one index the
  // datasets get the end report (100) afterwards.
  void RebuildAllIndexes();
  // Builds every unbuilt index; an index waiting for appended records (KeepAppends) or
  // for deletes (KeepDeletes) stays as it is.
  void BuildPendingIndexes(bool KeepAppends = false, bool KeepDeletes = false);
  // Whether an insert or a delete may leave index IndexNo's change to a later merge: not
  // the writing dataset's index (it needs the place), not one a key-violation check
  // searches, not the row identity's (its entries come in order), and only on a table
  // of Count records past the throttle's small tables.
  bool DefersWrites(std::int32_t IndexNo, std::int32_t WriteIndexNo, std::int32_t Count) const;
  bool WaitsForAppends(std::size_t I) const { return I < IndexMergeFrom.size() && IndexMergeFrom[I] >= 0; }
  bool WaitsForDeletes(std::size_t I) const { return I < IndexDeletesWait.size() && IndexDeletesWait[I]; }
  // Marks index I unbuilt: rebuilt whole by the next BuildIndex.
  void UnbuildIndex(std::size_t I);
  // Lets the run of deletes go once no index waits for it.
  void EndDeleteRunIfIdle();
  // Forgets which indexes wait for appended records or deletes (their arrays went or
  // changed).
  void ForgetDeferredWrites();
  // Drops every index: definitions, arrays, built flags and waits.
  void ClearIndexes();
  // Where Image would go among the first Count entries of index IndexNo: at an equal
  // record the search meets, else between the last smaller and the first larger one.
  // KeyRecNo, when given, is the record Image is stored as: its key slot takes the key
  // the search makes of Image.
  std::int32_t FindInsertPosition(std::int32_t IndexNo, const std::uint8_t* Image, std::int32_t Count,
                                  std::int32_t KeyRecNo = -1);
  // The position of RecNo in index IndexNo among its first Count entries (-1: the
  // record count), or -1.
  std::int32_t FindRecordPosition(std::int32_t IndexNo, std::int32_t RecNo, std::int32_t Count);
  // True when FindRecordPosition passes over the index instead of searching it.
  bool FindsRecordsByPass(std::int32_t IndexNo, std::int32_t Count) const;
  // The search of both: Image, or when it is null the record RecNo, among the first
  // Count entries of index IndexNo. Probes compare the index's cached keys where they
  // decide, and the records where they do not.
  std::int32_t SearchKeyPosition(std::int32_t IndexNo, const std::uint8_t* Image, std::int32_t RecNo,
                                 std::int32_t Count, std::int32_t KeyRecNo);
  // Whether the first KeyCount fields of index IndexNo (all when KeyCount is 0 or
  // more than it has) are the row identity alone.
  bool IsRowIdKey(std::int32_t IndexNo, std::int32_t KeyCount = 0) const;
  // The first of the Count records of Items, listed by ascending row identity, whose
  // row identity is not below RowId (Count when none): the lower bound a binary search
  // gives. Reads by interpolation between the row identities at the ends of the range
  // left, which on row identities given in order (a few gaps) takes three or four
  // record reads instead of a binary search's seventeen at 100,000 records; after a
  // few steps it halves, so no search reads more than a few records beyond a binary
  // search's.
  std::int32_t RowIdLowerBound(const std::int32_t* Items, std::int32_t Count, std::uint32_t RowId);
  // Checks, adds and builds an index. Raises "Error in TQorDataManager.InternalAddIndex
  // - ..." for an empty name, a name past 253 characters (20 for tables of version
  // 4.49 or lower), empty lists, a name in use, a key field of a type that cannot be
  // indexed; nothing is added then.
  void InternalAddIndex(const std::string& Name, const std::vector<std::string>& FieldNames,
                        const std::vector<std::string>& SortOrders, const std::vector<std::string>& CaseFlags,
                        std::uint8_t Options, bool AllCaseInsensitive, bool AllDescending);
  // Fields, DescFields and CaseInsFields are lists separated by "," or ";". A field
  // that does not exist raises ETblException 1067. NoSave: the ".idx" is not written
  // (saving the ".idx" comes with the index file code).
  void AddIndex(const std::string& Name, const std::string& Fields, std::uint8_t Options, const std::string& DescFields,
                const std::string& CaseInsFields, bool NoSave);
  // The row-identity index, and with PerField the "@@" (case-insensitive) and "@"
  // indexes of every field that can be indexed.
  void CreateAutoIndexes(bool PerField);
  // Removes an index and returns the number it had. The last index is refused
  // ("TQorDataManager.DeleteIndex - last index deleted!") before anything is removed.
  std::int32_t DeleteIndex(const std::string& Name, bool NoSave);
  // Adds an index named "$_IDX_" and a number not in use (drawn again while taken), not
  // saved; returns the name.
  std::string AddTemporaryIndex(const std::string& Fields, const std::string& DescFields,
                                const std::string& CaseInsFields);
  // Builds every unique or primary index the throttle left unbuilt: a key-violation
  // search must see every record.
  void BuildUniqueIndexes();
  // Reads the ".idx": definitions, then the arrays when the file's ChangeCounter is the
  // table's. Definitions are checked (name, key count, key fields and their types) and
  // arrays must hold every record once, in key order; an array that does not is
  // rebuilt, and after a damaged definition the ones read before it stay, joined by the
  // automatic indexes they lack. A damaged or outdated ".idx" is never an error. Writes the ".idx" again
  // after damage unless ReadOnly.
  void LoadIndexes();
  // Reads array I of the ".idx" into A, Records entries at Offset, whose blocks must
  // hash to Hashes; an array that cannot be read or differs (the file written since the open) is
  // sorted again from the records. An array the store kept from this table's last close
  // with those hashes (TKeptIndexArrays) takes A's place unread.
  void LoadWaitingIndexArray(std::size_t I, std::unique_ptr<TaaIntArray>& A, std::int64_t Offset, std::int32_t Records,
                             const std::vector<std::uint64_t>& Hashes);
  // Reads Count entries of the ".idx" at Offset into Out, in the processor's order,
  // when their bytes hash to Hash.
  bool ReadIndexBlock(std::int64_t Offset, std::int32_t Count, std::uint64_t Hash, std::int32_t* Out);
  // Marks unbuilt each loaded index array (a permutation of the records) that is out
  // of key order.
  void CheckLoadedIndexOrder();
  // Whether an index has a String key field compared with case (ties broken by bytes).
  bool HasCaseSensitiveTextKey() const;
  // Writes the stored indexes (names not beginning with "$"), built, and cuts the file.
  void SaveIndexes();
  void SaveIndexesIfStale();
  // Gives the store each array still as the last save wrote it (see SavedArrayHashes), for
  // the table's next open; at the close, before the arrays go.
  void KeepSavedIndexArrays();
  // Array I was just read (or taken kept) with blocks hashing to Hashes: recorded as
  // saved while the table is unchanged since its open.
  void KnowSavedArray(std::size_t I, const std::vector<std::uint64_t>& Hashes);
  // The name the store files array I under (the index file's and the index's).
  std::string KeptArrayName(std::size_t I) const;
  // The table's open files that lie in a container (the ".dat" under its packing).
  std::vector<TESFSFile*> ContainerFiles() const;
  // The throttle: false on a table of at most SmallTableLimit records past BurstLimit
  // writes each within BurstWindow of the previous one.
  bool ShouldMaintainAllIndexes();
  std::int32_t IndexOfName(const std::string& Name) const;  // -1 when absent

  // --- Index key caches (ETblEngine_KeyCache.cpp) ---
  // The key cache of index IndexNo, started over when it was not made for the index as
  // defined now, in this generation and collation, and for this record count; null
  // when the index's keys are not cached.
  TIndexKeyCache* KeyCacheFor(std::int32_t IndexNo);
  // Forgets every index's keys: wherever records are read again or change other than
  // through aaAddRecord, aaModifyRecord and aaDeleteRecord.
  void DropKeyCaches();
  // Keep the caches in step with the records: a record appended, record RecNo
  // changed, the last record moved into RecNo's place.
  void KeyCachesRecordAdded();
  void KeyCachesRecordChanged(std::int32_t RecNo);
  void KeyCachesRecordMoved(std::int32_t RecNo);

  // --- Record writes and flushing (ETblEngine_Records.cpp) ---
  // Adds Record (a plain image of RecordSize bytes) as record RecordCount, keeps the
  // maintained indexes in order and logs the write (encrypted for an encrypted table).
  // The result is the record's position in index IndexNo (0 when it is not kept).
  // Written, when given, holds every byte range of Record that may not be zero: the log
  // packs the record from them, without a pass over its whole width.
  std::int32_t aaAddRecord(const std::uint8_t* Record, std::int32_t IndexNo,
                           const logimage::TRanges* Written = nullptr);
  // Replaces record RecNo; the result is its position in IndexNo as the indexes give it.
  std::int32_t aaModifyRecord(const std::uint8_t* Record, std::int32_t IndexNo, std::int32_t RecNo);
  // Removes record RecNo; the last record takes its number. Raises "TQorDataManager.
  // aaDeleteRecord - invalid record Number, recPos = <n>" (or "last = <n>") when an
  // index does not hold the record.
  std::int32_t aaDeleteRecord(std::int32_t IndexNo, std::int32_t RecNo);
  // Writes everything pending: the log's record images first, then the cut of the
  // ".dat" and the table header, so a header never counts records not yet written.
  // Nothing when ReadOnly or when the header on disk already has ChangeCounter.
  void FlushBuffers();
  // When AutoFlush and not ReadOnly: flushes the log when it is due (by size, count
  // or age; the age needs no new write, so an idle caller flushes by it too), then the
  // header. A held log (a statement's run of writes) whose entries are all records past
  // the committed end has them written in place and nothing more: no journal, header or
  // sync until the statement's own flush commits them all at once.
  void FlushIfDue();
  void DisableAutoFlush() { AutoFlush = false; }
  void EnableAutoFlush(bool FlushNow);
  // A statement writing many records holds the write-back log for its time, so that it
  // flushes whenever the log holds Bytes, not every few thousand records or every second
  // (TaaBufferLogArray::Hold); the caller's flush or close writes the rest.
  void HoldWriteBack(std::int64_t Bytes) {
    if (BufferLog) BufferLog->Hold(Bytes);
  }
  void ReleaseWriteBack() {
    if (BufferLog) BufferLog->Release();
  }
  // Writes the log's record images, the ".dat" size and the header as one change: the
  // redo journal first (ETblEngine_Journal.h), then the ".dat" in place, then the
  // journal is emptied. Stores that do not outlive the run write in place directly.
  void JournalledFlush();
  // Set while CloseTable flushes: the emptied journal is then synced by the close of the
  // table's first file (a close flushes), with the index file written in between, rather
  // than on its own. A journal found full again holds what the files already hold.
  bool ClosingFlush = false;
  // Set by the last dataset of a work table in memory that deletes it next: the close
  // writes nothing out (its rows would be packed only to be dropped), the log let go.
  bool DiscardAtClose = false;
  // Records past the committed end written by a held log's flush (FlushIfDue) and not
  // yet counted by a header on disk: the next JournalledFlush puts them on the device
  // before its journal, as it does the records it writes itself.
  bool AppendsAwaitCommit = false;
  // The first record whose bytes lie past the end of the records the header on disk
  // counts (and past the end of the ".dat"); INT32_MAX when that cannot be read.
  std::int32_t FirstUncommittedRecord();
  // Makes the changes of a complete journal and empties it; drops a torn one. Run by
  // OpenFiles before the header is read. When the files may not be written (ReadOnly,
  // or a ".dat" opened read-only) nothing is written: a complete journal with changes
  // raises ETblJournalWaits (the ".dat" may hold half of its flush), an empty or torn
  // one is left as it is (the ".dat" is as the last finished flush left it).
  void ReplayJournal();
  // The ChangeCounter of the table header on disk.
  std::int32_t ReadDiskChangeCounter();

  // --- BLOB storage (ETblEngine_Blob.cpp) ---
  // Values of the BLOB types live in the ".bdf" as runs of blocks; the ".bif" holds
  // their headers and the free runs. A value never goes into blocks the ".bif" on disk
  // still gives to a value: runs freed since the last flush wait in ReleasedParts and
  // join FreeParts once a flush has published an index without them. Data blocks
  // reach the ".bdf" before the flush that publishes the index, and the index goes
  // out in the same journalled flush as the records.
  //
  // Reads the ".bif" (open sequence) and checks it: a block that does not fit the
  // table raises "Table is corrupted - blob headers cannot be decompressed. TableName
  // = <table>". Blocks below the end of the ".bdf" that no run holds become free.
  void LoadBLOBIndex();
  // Nothing when not Force and (ReadOnly or no BLOB fields); otherwise a flush, which
  // writes the index with everything else pending.
  void SaveBLOBIndex(bool Force);
  // The index block as it would be written now (PartsOffset of every header is set).
  // Built in memory kept from flush to flush (BLOBIndexScratch): valid until the next call.
  const std::vector<std::uint8_t>& EncodeBLOBIndex();
  // Appends the empty BLOB headers of a new record. Raises "TQorDataManager.
  // aaAddBLOBRecord - blobMap.ItemCount <> blobFileHeader.RecordCount".
  void aaAddBLOBRecord();
  // Frees the values of record RecNo; the last record's headers take its number.
  void aaDeleteBLOBRecord(std::int32_t RecNo);
  // Replaces Stream's content by the value of field FieldNo of record RecNo, at 0.
  // Raises the "Error in TQorDataManager.aaReadBLOBValue - ..." texts (stream, password,
  // decoding, decompression, crc errors); a FieldNo that is not a BLOB field raises
  // "Error in TQorDataManager.ReadBLOBValue - 0 pointer to pFieldHeader, fieldNum = .<n>".
  void ReadBLOBValue(TStream* Stream, std::int32_t FieldNo, std::int32_t RecNo);
  // Stores Stream's whole content (without the picture header of a Graphic field);
  // an empty Stream deletes the value. Raises the "Error in TQorDataManager.
  // aaWriteBLOBValue - ..." texts; a failure leaves the stored value as it was.
  void WriteBLOBValue(TStream* Stream, std::int32_t FieldNo, std::int32_t RecNo);
  void DeleteBLOBValue(std::int32_t FieldNo, std::int32_t RecNo);
  // Takes N blocks into Parts: free runs from the last one down, then NextBlock.
  void AllocateBLOBBlocks(std::int32_t N, TBLOBRunList& Parts);
  // Makes free what a published index freed (after a flush that wrote the index).
  void BLOBIndexPublished();

  TaaBLOBHeadersArray BLOBHeaders;
  TaaIntArray BLOBMap{0, 1000, 10000};
  TaaBLOBPartsArray FreeParts;
  TaaBLOBPartsArray ReleasedParts;  // freed, still held by the index on disk
  bool BLOBIndexDirty = false;
  bool RepairMode = false;

  std::string TableName;
  TQorDatabaseManager* DatabaseManager;
  std::uint8_t StoreMode = 0;  // 0 the database's own store, 3 memory, 4 temporary
  bool ReadOnly = false;
  bool ForcedReadOnly = false;
  // Why ForcedReadOnly, when a write should say so (another program writes the container).
  std::string ReadOnlyReason;
  bool HasBLOBs = false;
  TableHeaderType TableHeader;
  IndexFileHeaderType IndexFileHeader;
  BLOBFileHeaderType BLOBFileHeader;
  std::vector<FieldHeaderType> FieldHeaders;

  // Derived sizes.
  std::int64_t DataOffset = 0;
  std::int32_t DataSize = 0;
  std::int32_t RecordSize = 0;
  std::int32_t TrailerSize = 0;
  std::int32_t NullFlagsSize = 0;
  std::int32_t NullFlagsOffset = 0;
  std::int32_t CrcOffset = 0;
  std::int32_t BufferSize = 0;
  std::uint16_t RecordBufferSize = 0;
  std::vector<std::int32_t> FieldOffsets;

  std::vector<IndexHeaderType> IndexHeaders;
  TQorIndexArrays IndexArrays;
  std::vector<std::uint8_t> IndexBuilt;
  // Per index, the hashes of its array's blocks as the last save wrote them, while the
  // array is still what was saved: given with the array to the store at the close.
  // SavedArraysCounter is the change counter of that save (-1: none whole).
  std::vector<std::vector<std::uint64_t>> SavedArrayHashes;
  std::int32_t SavedArraysCounter = -1;
  // Per index, where its appended records start when it waits for them (-1, or past the
  // end of the vector: none): its array then holds, in key order, exactly the records
  // below that number, and the index counts as unbuilt until they are merged in.
  std::vector<std::int32_t> IndexMergeFrom;
  // Deletes the same way: per index, whether its array still lists the records by the
  // numbers they had when a run of deletes began (a delete moves the last record into
  // the hole); for the run, each of those records' number now (-1: deleted), and per
  // number now the record's number then. Empty when no index waits.
  std::vector<std::uint8_t> IndexDeletesWait;
  std::vector<std::int32_t> DeleteRunNumbers, DeleteRunOrigins;
  std::vector<TQorDataManagerClient*> Datasets;
  bool Opened = false;
  // Made by aaGetDataManager: the engine frees it at shut-down. Others belong to
  // whoever made them; shut-down only closes their tables.
  bool EngineOwned = false;
  bool OpenComplete = false;
  std::uint8_t RequestedBLOBCompression = 0;
  std::int32_t RequestedBLOBBlockSize = 512;
  bool AutoFlush = true;
  bool SuppressProgress = true;
  DWORD LastWriteTick = 0;
  DWORD BurstWindow = 1000;
  std::int32_t BurstCount = 0;
  std::int32_t BurstLimit = 100;
  std::int32_t SmallTableLimit = 10;

  bool EncryptionOn = false;
  std::string Password;
  bool CacheDisabled = false;
  std::int32_t RecordCountHint = 1000;

  TAbstractFile* DatFile = nullptr;  // owned by the store, or PackedDat
  std::unique_ptr<TPackedDatFile> PackedDat;  // over the store's ".dat" of a packed table
  TAbstractFile* IdxFile = nullptr;
  TAbstractFile* BifFile = nullptr;
  TAbstractFile* BdfFile = nullptr;
  TAbstractFile* JnlFile = nullptr;  // the redo journal, open once a flush or an open used it
  // The memory a flush builds its journal in, kept for the next one: a fresh block costs
  // a page fault per 4 KiB. The journal goes to its file JournalChunkBytes at a time.
  std::vector<std::uint8_t> JournalScratch;
  std::size_t JournalChunkBytes = std::size_t(1) << 20;
  std::vector<std::uint8_t> BLOBIndexScratch;  // the same for the BLOB index EncodeBLOBIndex builds
  std::vector<std::uint8_t> BLOBIndexCompressed, BLOBIndexFramed;  // and for its compressed form

  // By index number (fewer while indexes are added); KeyCacheGeneration counts the
  // drops, so that a cache from before one is never used.
  std::vector<TIndexKeyCache> KeyCaches;
  std::uint64_t KeyCacheGeneration = 0;
  std::vector<std::uint8_t> KeySearchImage;  // a searched record's image, copied out of the cache
  std::string KeyScratch;  // a key as it is made
  // Kept across closes: a text's key depends on the collation alone, and a table
  // opened again meets the same texts.
  TTextKeyMemo KeyTextMemo;

  std::unique_ptr<TaaRecordsArray> RecordsCache;
  std::unique_ptr<TaaBufferLogArray> BufferLog;
  // Beneath the cache's one-record pages: at most a tenth of the free memory, and
  // 512 MiB, so that a track list of a few hundred thousand rows is read from the file
  // once, not by every pass over it (memory is taken as blocks are read).
  std::unique_ptr<TaaDataBlockCache> DataBlocks;
};
