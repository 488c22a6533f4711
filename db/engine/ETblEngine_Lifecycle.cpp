// Connecting datasets, the open and close sequences and the table-level operations of
// TQorDataManager.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "db/common/ETblSQLTypes.h"
#include "db/engine/ETblCompress.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "platform/rtl/DB.h"
#include "db/storage/ESingleFileSystem.h"
#include "db/storage/ETblFileManage.h"
#include "platform/core/ScopeGuard.h"

namespace {

void WriteEngineErrorToStderr(const std::string& Message) { std::fprintf(stderr, "%s\n", Message.c_str()); }

// The limit is in bytes (std::string::size), so a name with multi-byte characters reaches it with
// fewer than 253 characters.
constexpr std::size_t MaxDefinitionNameLength = 253;

const char* const InvalidNameAdvice =
    "Make sure that the name doen't contain a period (.),"
    "bracket ([]) leading or trailing space, or non-printable "
    "character such as a carriage return";

// No ".", "[" or "]", and nothing a trim of blanks and control characters would take.
bool IsValidDefinitionName(const std::string& Name) {
  if (Name.find_first_of(".[]") != std::string::npos) return false;
  // Only the two end bytes are tested, so "Order No" passes and " Order" does not. The empty test
  // must stay first, as front() and back() need a character. The casts keep bytes above 127, as in
  // UTF-8 names, from counting as negative and being refused where char is signed.
  return !Name.empty() && static_cast<unsigned char>(Name.front()) > ' ' &&
      static_cast<unsigned char>(Name.back()) > ' ';
}

// The bytes a text or byte field takes in the record: its size and terminator, summed in
// 64 bits (a size near the 32-bit limit must not wrap into a small or negative one), and
// refused when it is none or could never fit in a record.
std::int32_t StoredTextSize(const TFieldDef& Def, std::int64_t Terminator, const char* Kind, const char* Unit) {
  // A wide string of size 2147483647 sums to 2147483649 and is refused as too large; ftBytes of
  // size 0 sums to 0 and is refused as illegal.
  const std::int64_t size = std::int64_t(Def.Size) + Terminator;
  if (size <= 0) throw Exception(std::string("Error in TQorDataManager.CreateTable - illegal ") + Kind + " size !");
  if (size > std::numeric_limits<std::int32_t>::max())
    throw Exception("Error in TQorDataManager.CreateTable - field \"" + Def.Name + "\" of " + std::to_string(Def.Size) +
                    " " + Unit + " is larger than a record can hold.");
  return std::int32_t(size);
}

// Answers the bytes a field takes inside the fixed-size record. CreateTable calls it while it
// builds the field headers, before any file is made, so an unsupported type or size throws with
// nothing on disk yet.
std::int32_t FieldSizeOf(const TFieldDef& Def) {
  switch (Def.DataType) {
    case ftString:
      if (Def.Size < 0) throw Exception("Error in TQorDataManager.CreateTable - illegal string size !");
      // A string's size counts characters; it is bounded here before StringFieldBytes turns it
      // into bytes.
      if (Def.Size > MaxCharWidth)
        throw Exception("Error in TQorDataManager.CreateTable - field \"" + Def.Name + "\" of " +
                        std::to_string(Def.Size) + " characters is larger than a record can hold.");
      return StringFieldBytes(Def.Size);
    case ftBytes: return StoredTextSize(Def, 0, "ftBytes", "bytes");
    case ftWideString: return StoredTextSize(Def, 2, "wide string", "characters");
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc: return 4;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint: return 8;
    // A BLOB field takes no room in the record: its values go to the table's BLOB files.
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: return 0;
    default: throw Exception("Error in TQorDataManager.CreateTable - Unsupported DB type!");
  }
}

}  // namespace

// A plain variable, so another handler can be put in its place while the program runs.
TEngineErrorHandler EngineErrorHandler = WriteEngineErrorToStderr;

// Derives the store from the connected datasets: pfsTemporaryStore for a temporary one,
// pfsMemoryStore when they are in memory, 0 when they are ordinary. The list must not be empty, so
// ConnectDataset adds its dataset before the call and DisconnectDataset calls it only while others
// remain.
std::uint8_t TQorDataManager::DetectFileStoreMode() const {
  if (Datasets.empty())
    throw Exception("TQorDataManager.DetectFileStoreMode - there is no datasets, datasetList.count = 0");
  bool temporary = false, inMemory = false, ordinary = false;
  for (TQorDataManagerClient* d : Datasets) {
    if (d->GetTemporaryMode()) {
      temporary = true;
    } else {
      if (temporary)
        throw Exception("TQorDataManager.DetectFileStoreMode - more then one dataset was opened in temporary mode!");
      (d->GetInMemory() ? inMemory : ordinary) = true;
    }
  }
  if (temporary) return pfsTemporaryStore;
  if (inMemory && ordinary)
    throw Exception("TQorDataManager.DetectFileStoreMode - Cannot open table in both InMemory and not InMemory modes.");
  return inMemory ? pfsMemoryStore : 0;
}

// The first dataset settles store, password and cache mode and opens the table; later ones only
// join and must agree with it. Answers InternalOpenTable's result, 0 for success; after any other
// result or an exception the dataset is not in the list.
std::int32_t TQorDataManager::ConnectDataset(TQorDataManagerClient* Dataset) {
  // Checked before the dataset is added, so a refusal here leaves the list as it was.
  if (!Datasets.empty()) {
    if (Dataset->GetInMemory() != (StoreMode == pfsMemoryStore))
      throw Exception("TQorDataManager.ConnectDataset - Cannot open dataset in both InMemory and other modes.");
    if (Dataset->GetTemporaryMode() && StoreMode != pfsTemporaryStore)
      throw Exception("TQorDataManager.ConnectDataset - Cannot open dataset in both Temporary and other modes.");
  }
  Datasets.push_back(Dataset);
  if (Datasets.size() > 1) {
    // The table's own header decides, not what the dataset declares: a dataset that does
    // not say "encrypted" must not read an open encrypted table without its password.
    if (Password != Dataset->GetPassword().substr(0, 255) && (Dataset->GetEncrypted() || TableHeader.Encrypted)) {
      Datasets.pop_back();
      throw Exception("TQorDataManager.ConnectDataset - Inavlid password for table \"" + TableName + "\"");
    }
    // One writable dataset makes the whole table writable for all of them, unless the table is
    // forced read-only; then the dataset is changed to fit the table instead.
    if (ReadOnly && !Dataset->GetReadOnly() && !ForcedReadOnly) ReadOnly = false;
    if (ForcedReadOnly) Dataset->SetReadOnly(true);
    return 0;
  }
  RecordCountHint = Dataset->GetRecordCountHint();
  // Cut to 255 bytes just as in the comparison for later datasets, so that a long password still
  // equals itself.
  Password = Dataset->GetPassword().substr(0, 255);
  CacheDisabled = !Dataset->GetCacheEnabled();
  std::int32_t result;
  {
    // Covers exceptions only; an open that fails with a result code takes the dataset out further
    // down.
    const auto drop = core::OnScopeFailure([this] { Datasets.pop_back(); });
    StoreMode = DetectFileStoreMode();
    // Set before the open, because ReconcileBLOBRecords reads it there to decide whether it may
    // write.
    ReadOnly = Dataset->GetReadOnly();
    result = InternalOpenTable();
  }
  if (result != 0) Datasets.pop_back();
  if (ForcedReadOnly) {
    Dataset->SetReadOnly(true);
    ReadOnly = true;
  }
  return result;
}

void TQorDataManager::DisconnectDataset(TQorDataManagerClient* Dataset) {
  auto it = std::find(Datasets.begin(), Datasets.end(), Dataset);
  if (it == Datasets.end()) return;
  if (Datasets.size() == 1) {
    // The list is cleared only after the close succeeds: when the flush fails, CloseTable throws
    // with the table still open, and the dataset is still connected and can disconnect again.
    CloseTable();
    Datasets.clear();
    return;
  }
  Datasets.erase(it);
  StoreMode = DetectFileStoreMode();
}

// Puts the headers into the state of a new, empty table. CreateTable builds on it, and
// InternalOpenTable uses it to clear what an earlier table left before the files are read.
void TQorDataManager::ResetHeaders() {
  ClearIndexes();
  FieldHeaders.clear();
  TableHeader = TableHeaderType{};
  TableHeader.Version = NewTableVersion();
  TableHeader.RowIdKind = RowIdHidden;
  TableHeader.Encrypted = EncryptionOn ? 1 : 0;
  TableHeader.BLOBCompression = RequestedBLOBCompression;
  IndexFileHeader = {0, 0, TableHeader.Version};
  // The request itself is corrected, so a zero or negative size becomes 512 for later resets too.
  if (RequestedBLOBBlockSize <= 0) RequestedBLOBBlockSize = 512;
  BLOBFileHeader = BLOBFileHeaderType{};
  BLOBFileHeader.Version = TableHeader.Version;
  BLOBFileHeader.BLOBBlockSize = RequestedBLOBBlockSize;
  HasBLOBs = false;
}

// Answers 0 when the table is open (also if it already was), 255 when OpenFiles says no, 252 when
// it throws, OpenResultNeedsWritable when a journal waits, and 253 for a missing or wrong
// password. An exception after the files are open undoes the open and goes on to the caller.
std::int32_t TQorDataManager::InternalOpenTable() {
  if (Opened) return 0;
  // Stays false until the last step, which keeps CloseTable from flushing a table that is only
  // half open.
  OpenComplete = false;
  ResetHeaders();
  try {
    if (!OpenFiles(false)) {
      CloseFiles();
      return 255;
    }
  } catch (const ETblJournalWaits&) {
    CloseFiles();
    return OpenResultNeedsWritable;
  } catch (const Exception&) {
    CloseFiles();
    return 252;
  }
  {
    // The buffer log was built on the file pointers, so it goes before the files are closed.
    const auto undo = core::OnScopeFailure([this] {
      Opened = false;
      BufferLog.reset();
      RecordsCache.reset();
      CloseFiles();
    });
    RecordsCache = std::make_unique<TaaRecordsArray>(this, false);
    DropKeyCaches();
    if (HasBLOBs) {
      LoadBLOBIndex();
      // The table's own block size replaces the requested one, and a later ResetHeaders starts
      // from it.
      RequestedBLOBBlockSize = BLOBFileHeader.BLOBBlockSize;
    }
    EncryptionOn = TableHeader.Encrypted != 0;
    if (EncryptionOn && !CheckPassword()) {
      // A plain return does not run the undo guard, so this exit cleans up by itself.
      CloseFiles();
      RecordsCache.reset();
      return 253;
    }
    Opened = true;
    // The store's memory figure: reading the system's costs as much as the rest of the open.
    BufferLog = std::make_unique<TaaBufferLogArray>(
        DatFile, HasBLOBs ? BdfFile : nullptr, HasBLOBs ? BLOBFileHeader.BLOBBlockSize : 0, DataOffset, 0,
        DatabaseManager ? DatabaseManager->PageBuffers().AvailableMemory() : -1);
    BufferLog->ReadLayer = DataBlocks.get();
    // Looks RecordsCache up at each call, since the cache object may be replaced just below and
    // again in EmptyTable. For an encrypted table the answer is null and the log has to do without
    // the held record.
    BufferLog->HeldRecord = [this](std::int32_t RecNo) -> const std::uint8_t* {
      return !EncryptionOn && RecordsCache ? RecordsCache->HeldRecord(RecNo) : nullptr;
    };
    if (DatabaseManager) BufferLog->Buffers.Pool = &DatabaseManager->PageBuffers();
    LoadIndexes();
    // The first cache was made with false; where the dataset turned caching off, another one takes
    // its place before the table is used.
    if (CacheDisabled != RecordsCache->SmallCache)
      RecordsCache = std::make_unique<TaaRecordsArray>(this, CacheDisabled);
    DropKeyCaches();
    // The conversion is part of the open: if it throws, the guard above closes everything again.
    if (TableHeader.Version < 2.199) ConvertToCurrentTable();
    ReconcileBLOBRecords();
  }
  OpenComplete = true;
  return 0;
}

// Decrypts the first record with the current password and compares its checksum with the stored
// one. An empty password fails at once, even for a table that is not encrypted. Works on an open
// table, or opens the files for the check and closes them again.
bool TQorDataManager::CheckPassword() {
  if (Password.empty()) return false;
  const bool wasOpen = DatFile != nullptr;
  if (!wasOpen) {
    try {
      if (!OpenFiles(false)) return false;
    } catch (const Exception&) {
      CloseFiles();
      return false;
    }
  }
  bool ok = true;
  // With no record there is nothing to check a password against.
  if (TableHeader.Encrypted && TableHeader.RecordCount > 0) {
    try {
      std::vector<std::uint8_t> record(static_cast<std::size_t>(RecordSize));
      DatFile->SetPosition(DataOffset);
      DatFile->ReadBuffer(record.data(), RecordSize);
      // A length byte, then up to 12 checksum bytes. Copied out before the decryption, which
      // changes the record buffer in place. The comparison below includes the length byte: a
      // length of 10 compares 11 bytes.
      std::uint8_t stored[13];
      std::memcpy(stored, record.data() + CrcOffset, 13);
      ChangeBufferEncryption(record.data(), false);
      // The whole stored checksum must match, not a prefix of it.
      std::uint8_t computed[13];
      CountBufferCrc(record.data(), DataSize, computed);
      ok = stored[0] == computed[0] && std::memcmp(stored, computed, std::size_t(stored[0]) + 1) == 0;
    } catch (const Exception&) {
      // A record that cannot be read or decrypted counts as a failed check, not as an error.
      ok = false;
    }
  }
  if (!wasOpen) CloseFiles();
  return ok;
}

// For a closed table the files are opened just to read the header. A table that OpenFiles declines
// is answered as not encrypted; an exception from it goes to the caller.
bool TQorDataManager::IsTableEncrypted() {
  if (Opened) return TableHeader.Encrypted != 0;
  if (!OpenFiles(false)) return false;
  const bool encrypted = TableHeader.Encrypted != 0;
  CloseFiles();
  return encrypted;
}

// Two failures leave different states: on a record count mismatch the table is released before the
// throw, while after a failed flush it stays open with its changes for another try.
void TQorDataManager::CloseTable() {
  // Each record has one BLOB header, so differing counts mean the files are out of step and
  // nothing more is written to them. Repair mode is let through.
  if (Opened && !ReadOnly && !ForcedReadOnly && OpenComplete && HasBLOBs && !RepairMode &&
      TableHeader.RecordCount != BLOBFileHeader.RecordCount) {
    ReleaseTable();
    throw Exception("TQorDataManager.CloseTable - tableHeader.RecordCount <> blobFileHeader.RecordCount");
  }
  if (Opened && !ReadOnly && !ForcedReadOnly && OpenComplete && !DiscardAtClose) {
    try {
      ClosingFlush = true;
      const auto closing = core::OnScopeExit([this] { ClosingFlush = false; });
      const TAbstractFile* dat = DatFile;
      if (const auto* packed = dynamic_cast<const TPackedDatFile*>(dat)) dat = packed->RawFile();
      const auto* container = dynamic_cast<const TESFSFile*>(dat);
      // Taken before the flush: a different count afterwards shows that the container was synced
      // in between, the condition for dropping the files' own syncs below.
      const std::int64_t flushes = container ? container->Container->FlushCalls : 0;
      FlushBuffers();
      SaveIndexesIfStale();
      // With headers of 1000 bytes and 3 records of 100 the file ends at 1300. The product is made
      // in 64 bits, as 30 million such records already pass the 32-bit range.
      const std::int64_t end = DataOffset + std::int64_t(TableHeader.RecordCount) * RecordSize;
      if (DatFile->GetSize() != end) DatFile->SetSize(end);
      // The flush synced the table's state. What came after needs no sync of its own at
      // the files' close: the index file is checked against its seal at the next open
      // (and sorted again if a crash left it short), the emptied journal and the cut of
      // the ".dat" past its records say nothing. The container's next sync takes them.
      if (container && container->Container->FlushCalls != flushes)
        for (TESFSFile* f : ContainerFiles()) f->SyncOnClose = false;
    } catch (const Exception&) {
      // The table stays open, so no file close syncs the emptied journal: done here.
      try {
        if (JnlFile) JnlFile->Flush();
      } catch (const Exception&) {
      }
      // Nothing is released: the changes stay for another close.
      throw Exception(
          "TQorDataManager.CloseTable - Cannot flush changes. Probably the table is opened by other application.");
    }
  }
  // A file this open only read has nothing of its own for the device: its close would
  // sync what others wrote (a table read by each statement of a script, once more each).
  for (TESFSFile* f : ContainerFiles())
    if (!f->Changed) f->SyncOnClose = false;
  ReleaseTable();
}

// Lists the open files that live inside a single-file container, looking through the packed
// wrapper of the ".dat". Files that are not open, or are of another kind, give null from the cast
// and are left out.
std::vector<TESFSFile*> TQorDataManager::ContainerFiles() const {
  std::vector<TESFSFile*> out;
  const TAbstractFile* dat = DatFile;
  if (const auto* packed = dynamic_cast<const TPackedDatFile*>(dat)) dat = packed->RawFile();
  for (const TAbstractFile* f :
       {dat, static_cast<const TAbstractFile*>(IdxFile), static_cast<const TAbstractFile*>(BifFile),
        static_cast<const TAbstractFile*>(BdfFile), static_cast<const TAbstractFile*>(JnlFile)})
    if (auto* inside = const_cast<TESFSFile*>(dynamic_cast<const TESFSFile*>(f))) out.push_back(inside);
  return out;
}

// Drops everything the open table holds in memory and closes its files, without saving: whatever
// must be kept has to be flushed by the caller first.
void TQorDataManager::ReleaseTable() {
  BufferLog.reset();
  // Scratch memory goes back to the store for the next table: fresh memory costs a page
  // fault per 4 KiB.
  if (DatabaseManager) {
    DatabaseManager->PageBuffers().GiveScratch(std::move(JournalScratch));
    DatabaseManager->PageBuffers().GiveScratch(std::move(BLOBIndexScratch));
    DatabaseManager->PageBuffers().GiveScratch(std::move(BLOBIndexCompressed));
    DatabaseManager->PageBuffers().GiveScratch(std::move(BLOBIndexFramed));
  }
  // The swap frees the memory, which clear() would keep; it also covers a table without a
  // DatabaseManager, whose scratch went nowhere.
  std::vector<std::uint8_t>().swap(JournalScratch);
  std::vector<std::uint8_t>().swap(BLOBIndexScratch);
  std::vector<std::uint8_t>().swap(BLOBIndexCompressed);
  std::vector<std::uint8_t>().swap(BLOBIndexFramed);
  // Has to run before ClearIndexes takes the indexes away.
  KeepSavedIndexArrays();
  ClearIndexes();
  BLOBHeaders.SetCount(0);
  BLOBHeaders.SetBlockSource(nullptr);
  BLOBMap.SetCount(0);
  FreeParts.SetCount(0);
  ReleasedParts.SetCount(0);
  BLOBIndexDirty = false;
  RecordsCache.reset();
  DropKeyCaches();
  CloseFiles();
  // With Opened false the next InternalOpenTable does its work instead of returning at once.
  // DiscardAtClose holds for one close only.
  Opened = false;
  OpenComplete = false;
  DiscardAtClose = false;
}

// Brings the BLOB headers to one per record. With 8 headers for 5 records, headers 7, 6 and 5 are
// deleted, from the end so that the others keep their numbers; with 3 for 5, two empty ones are
// added.
void TQorDataManager::ReconcileBLOBRecords() {
  if (!HasBLOBs || TableHeader.RecordCount == BLOBFileHeader.RecordCount) return;
  // Records without BLOB headers get empty ones; headers past the last record go,
  // their values with them.
  while (BLOBFileHeader.RecordCount > TableHeader.RecordCount && BLOBFileHeader.RecordCount > 0)
    aaDeleteBLOBRecord(BLOBFileHeader.RecordCount - 1);
  while (BLOBFileHeader.RecordCount < TableHeader.RecordCount) aaAddBLOBRecord();
  // A read-only table is used with the corrected headers but not flushed.
  if (ReadOnly || ForcedReadOnly) return;
  ++TableHeader.ChangeCounter;
  FlushBuffers();
}

// Checks all names before it touches any state, then builds the headers, writes the files and adds
// the indexes. The first ftAutoInc field becomes the row identity and gets no field header.
void TQorDataManager::CreateTable(const TFieldDefs& FieldDefs, const TIndexDefs& IndexDefs, bool AutoIndexes,
                                  std::int32_t RecordCountHint) {
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    const std::string& name = FieldDefs.Items(i)->Name;
    if (name.size() > MaxDefinitionNameLength)
      throw Exception("Field name must have <= 253 chars. Please shorten field name \"" + name + "\"");
  }
  for (int i = 0; i < IndexDefs.Count(); ++i) {
    const std::string& name = IndexDefs.Items(i)->Name;
    if (name.size() > MaxDefinitionNameLength)
      throw Exception("Index name must have <= 253 chars. Please shorten index name \"" + name + "\"");
    if (name.empty()) throw Exception("Index name cannot be not blank. Please set non-blank index name.");
  }
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    const std::string& name = FieldDefs.Items(i)->Name;
    // An empty name passes here, since the loop that builds the field headers refuses it with a
    // message of its own.
    if (!name.empty() && !IsValidDefinitionName(name))
      throw Exception("Invalid field name \"" + name + "\". " + InvalidNameAdvice);
  }
  for (int i = 0; i < IndexDefs.Count(); ++i) {
    const std::string& name = IndexDefs.Items(i)->Name;
    if (!IsValidDefinitionName(name)) throw Exception("Invalid index name \"" + name + "\". " + InvalidNameAdvice);
  }
  this->RecordCountHint = RecordCountHint;
  Opened = false;
  ResetHeaders();
  // For Name, Id (ftAutoInc) and Seq (ftAutoInc), Id at position 1 becomes the visible row
  // identity; Name and Seq are stored, so FieldCount is 2, and Seq becomes a plain ftInteger.
  int idField = -1;
  for (int i = 0; i < FieldDefs.Count() && idField < 0; ++i)
    if (FieldDefs.Items(i)->DataType == ftAutoInc) idField = i;
  if (idField >= 0) {
    TableHeader.IdFieldName = FieldDefs.Items(idField)->Name;
    TableHeader.RowIdKind = RowIdVisible;
  } else {
    // Without such a field the row identity gets a made-up name and stays hidden, as ResetHeaders
    // set it.
    TableHeader.IdFieldName = MakeTemporaryName("id");
  }
  std::int32_t blobFields = 0;
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    if (i == idField) continue;
    const TFieldDef& def = *FieldDefs.Items(i);
    if (def.Name.empty()) throw Exception("TQorDataManager.CreateTable - field name is empty.");
    FieldHeaderType h;
    h.Name = def.Name;
    h.DataType = std::uint8_t(def.DataType == ftAutoInc ? ftInteger : def.DataType);
    h.Size = FieldSizeOf(def);
    // Size now holds bytes, so the declared width in characters is kept apart.
    if (h.DataType == ftString) h.CharWidth = def.Size;
    h.Required = def.Required ? 1 : 0;
    // Relies on the four BLOB types having neighbouring values, from ftBlob to ftFmtMemo.
    if (h.DataType >= ftBlob && h.DataType <= ftFmtMemo) ++blobFields;
    FieldHeaders.push_back(h);
  }
  TableHeader.FieldCount = std::int32_t(FieldHeaders.size());
  TRecordLayout layout;
  // Needs the finished field list: a field added after this would have no place in the record.
  ComputeRecordLayout(TableHeader.Version, FieldHeaders, layout);
  SetDerivedSizes(layout);
  HasBLOBs = blobFields > 0;
  // The table is written out and closed again either way; the caller opens it.
  const auto close = core::OnScopeExit([this] {
    ClearIndexes();
    CloseFiles();
  });
  OpenFiles(true);
  SaveTableHeaders();
  // The table headers stay unpacked at the front; the packed part begins at DataOffset, so they
  // are written first.
  if (IsPackedTableVersion(TableHeader.Version)) WrapPackedDatFile(DataOffset, true);
  if (!HasBLOBs) {
    for (TAbstractFile** f : {&BdfFile, &BifFile}) {
      DatabaseManager->CloseFile(*f);
      *f = nullptr;
    }
    DatabaseManager->DeleteFile(TableName + ".bdf", StoreMode);
    DatabaseManager->DeleteFile(TableName + ".bif", StoreMode);
  } else {
    BLOBFileHeader.BLOBFieldCount = blobFields;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(BLOBFileHeaderSize));
    EncodeBLOBFileHeader(BLOBFileHeader, block.data());
    BdfFile->SetSize(0);
    WriteBLOBIndexFile(*BifFile, TableHeader.Version, block, TableName);
  }
  CreateAutoIndexes(AutoIndexes);
  for (int i = 0; i < IndexDefs.Count(); ++i) {
    const TIndexDef& def = *IndexDefs.Items(i);
    if (!def.Name.empty() && def.Name[0] == '@') continue;
    AddIndex(def.Name, def.Fields, std::uint8_t(def.Options.Bits()), def.DescFields, def.CaseInsFields, true);
  }
  // Must come before the function ends, because the guard above then clears the indexes and closes
  // the files.
  SaveIndexes();
}

// Removes all rows but keeps the field and index definitions. Opens the table itself and leaves it
// closed.
void TQorDataManager::EmptyTable() {
  // Forces a real open, since InternalOpenTable returns at once for a table marked open; it has to
  // be writable for what follows.
  Opened = false;
  ReadOnly = false;
  const std::int32_t result = InternalOpenTable();
  if (result != 0)
    throw Exception("TQorDataManager.EmptyTable - the table cannot be opened, result " + std::to_string(result) + ".");
  TableHeader.RecordCount = 0;
  // Automatic numbers start over with the next record.
  TableHeader.LastAutoInc = 0;
  TableHeader.ChangeCounter = 0;
  BufferLog->SetCount(0);
  SaveTableHeaders();
  // The headers alone remain, the size CloseTable reckons for zero records.
  DatFile->SetSize(DataOffset);
  if (HasBLOBs) {
    // Set to zero together with the table's own record count, as the two must agree; the BLOB
    // field count and block size stay.
    BLOBFileHeader.RecordCount = 0;
    BLOBFileHeader.FreePartCount = 0;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(BLOBFileHeaderSize));
    EncodeBLOBFileHeader(BLOBFileHeader, block.data());
    BdfFile->SetSize(0);
    WriteBLOBIndexFile(*BifFile, TableHeader.Version, block, TableName);
  }
  // Follows the table's change counter, which was set to zero above.
  IndexFileHeader.ChangeCounter = 0;
  // The old cache may still hold removed records, so a new one replaces it.
  RecordsCache = std::make_unique<TaaRecordsArray>(this, CacheDisabled);
  DropKeyCaches();
  std::fill(IndexBuilt.begin(), IndexBuilt.end(), 0);
  // Writes still waiting belong to the removed records and must not reach the emptied files.
  ForgetDeferredWrites();
  SaveIndexes();
  ReadOnly = true;  // the close writes nothing more
  CloseTable();
  ReadOnly = false;
}
