// Record writes and the flush paths of TQorDataManager.
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <numeric>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/ETblEngine_Journal.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/storage/ESingleFileSystem.h"
#include "db/storage/ETblFileManage.h"
#include "platform/core/ScopeGuard.h"

namespace tblrecords {

// Keeps a cache page from reuse while the old image of a record is compared.
class TRecordPageLock {
public:
  TRecordPageLock(TaaRecordsArray& Cache, std::int32_t RecNo) : Cache_(Cache), RecNo_(RecNo) {
    Cache_.LockRecordPage(RecNo_);
  }
  ~TRecordPageLock() {
    try {
      Cache_.UnlockRecordPage(RecNo_);
    } catch (...) {
      // Its only refusal is a page already unloaded: nothing is left locked.
    }
  }
  TRecordPageLock(const TRecordPageLock&) = delete;
  TRecordPageLock& operator=(const TRecordPageLock&) = delete;

private:
  TaaRecordsArray& Cache_;
  std::int32_t RecNo_;
};

}  // namespace tblrecords

using namespace tblrecords;

namespace {

void LogRecordWrite(TQorDataManager& Dm, std::int32_t RecNo, const std::uint8_t* Plain) {
  if (!Dm.EncryptionOn) {
    Dm.BufferLog->AddEntry(TaaBufferLogArray::KindRecord, Plain, Dm.RecordSize, RecNo, nullptr, 0);
    return;
  }
  std::vector<std::uint8_t> copy(Plain, Plain + Dm.RecordSize);
  Dm.ChangeBufferEncryption(copy.data(), true);
  Dm.BufferLog->AddEntry(TaaBufferLogArray::KindRecord, copy.data(), Dm.RecordSize, RecNo, nullptr, 0);
}

// An appended record is logged as any write, packed to the bytes it holds: shown from
// the record cache at full width instead, a statement's log of wide records was due
// every few thousand rows, and the cache page's reuse copied it whole.
void LogAppendedRecord(TQorDataManager& Dm, std::int32_t RecNo, const std::uint8_t* Plain,
                       const logimage::TRanges* Written) {
  if (Written && !Dm.EncryptionOn) Dm.BufferLog->AddRecordOfRanges(RecNo, Plain, Dm.RecordSize, *Written);
  else LogRecordWrite(Dm, RecNo, Plain);
}

// Merges the indexes waiting for deletes: a write that renumbers or adds records
// otherwise than a delete does needs them in today's numbers.
void BuildDeferredDeletes(TQorDataManager& Dm) {
  for (std::size_t i = 0; i < Dm.IndexHeaders.size(); ++i)
    if (Dm.WaitsForDeletes(i)) Dm.BuildIndex(std::int32_t(i), 1);
}

void RaiseLastAutoInc(TQorDataManager& Dm, const std::uint8_t* Record) {
  std::int32_t rowId;
  std::memcpy(&rowId, Record + Dm.DataSize, 4);
  if (rowId >= Dm.TableHeader.LastAutoInc) Dm.TableHeader.LastAutoInc = rowId;
}

}  // namespace

std::int32_t TQorDataManager::aaAddRecord(const std::uint8_t* Record, std::int32_t IndexNo,
                                          const logimage::TRanges* Written) {
  // Indexes waiting for appended records keep waiting: the new one joins them. Those
  // waiting for deletes count the records by older numbers: they are merged first.
  if (TableHeader.RecordCount > SmallTableLimit) BuildPendingIndexes(true);
  else BuildDeferredDeletes(*this);
  RaiseLastAutoInc(*this, Record);
  ++TableHeader.ChangeCounter;
  const std::int32_t n = TableHeader.RecordCount;
  RecordsCache->AppendRecord(Record, Written);
  TableHeader.RecordCount = n + 1;
  KeyCachesRecordAdded();
  const bool all = ShouldMaintainAllIndexes();
  std::int32_t result = 0;
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i) {
    // Decided on the count before the insert, as the throttle decides.
    const bool defer = DefersWrites(std::int32_t(i), IndexNo, n);
    if (defer && WaitsForAppends(i)) continue;
    if (!((std::int32_t(i) == IndexNo || all) && IndexBuilt[i])) {
      UnbuildIndex(i);
      continue;
    }
    if (defer) {
      // Its entry is merged in with the others appended before it is next read.
      if (IndexMergeFrom.size() < IndexHeaders.size()) IndexMergeFrom.resize(IndexHeaders.size(), -1);
      IndexMergeFrom[i] = n;
      IndexBuilt[i] = 0;
      continue;
    }
    const std::int32_t at = FindInsertPosition(std::int32_t(i), Record, n, n);
    IndexArrays[i]->Insert(at, n);
    if (std::int32_t(i) == IndexNo) result = at;
  }
  LogAppendedRecord(*this, n, Record, Written);
  FlushIfDue();
  return result;
}

std::int32_t TQorDataManager::aaModifyRecord(const std::uint8_t* Record, std::int32_t IndexNo, std::int32_t RecNo) {
  if (TableHeader.RecordCount > SmallTableLimit) BuildPendingIndexes();
  else BuildDeferredDeletes(*this);
  RaiseLastAutoInc(*this, Record);
  ++TableHeader.ChangeCounter;
  const std::int32_t n = TableHeader.RecordCount;
  std::int32_t result = 0;
  {
    RecordsCache->GetRecordPtr(RecNo);
    TRecordPageLock lock(*RecordsCache, RecNo);
    const bool all = ShouldMaintainAllIndexes();
    for (std::size_t i = 0; i < IndexHeaders.size(); ++i) {
      if (!((std::int32_t(i) == IndexNo || all) && IndexBuilt[i])) {
        UnbuildIndex(i);
        continue;
      }
      const std::int32_t index = std::int32_t(i);
      if (CompareKeys(IndexHeaders[i], RecordsCache->GetRecordPtr(RecNo), Record) == 0) {
        if (index == IndexNo) result = FindRecordPosition(index, RecNo, n);
        continue;
      }
      const std::int32_t from = FindRecordPosition(index, RecNo, n);
      const std::int32_t to = FindInsertPosition(index, Record, n);
      if (from >= 0 && to != from && to != from + 1) IndexArrays[i]->MoveItem(from, to);
      if (index == IndexNo) result = to;
    }
    std::memcpy(RecordsCache->GetRecordPtr(RecNo), Record, std::size_t(RecordSize));
    KeyCachesRecordChanged(RecNo);
    LogRecordWrite(*this, RecNo, Record);
  }
  FlushIfDue();
  return result;
}

std::int32_t TQorDataManager::aaDeleteRecord(std::int32_t IndexNo, std::int32_t RecNo) {
  // Indexes waiting for deletes keep waiting; those waiting for appended records are
  // merged first.
  if (TableHeader.RecordCount > SmallTableLimit) BuildPendingIndexes(false, true);
  else BuildDeferredDeletes(*this);
  ++TableHeader.ChangeCounter;
  const std::int32_t n = TableHeader.RecordCount;
  const bool all = ShouldMaintainAllIndexes();
  std::int32_t result = 0;
  // A run of deletes begins where none is under way; the indexes it finds built join it.
  const bool runStarts = DeleteRunNumbers.empty();
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i) {
    const bool defer = DefersWrites(std::int32_t(i), IndexNo, n);
    if (defer && WaitsForDeletes(i)) continue;
    if (!((std::int32_t(i) == IndexNo || all) && IndexBuilt[i])) {
      UnbuildIndex(i);
      continue;
    }
    if (defer && runStarts && RecNo >= 0 && RecNo < n) {
      if (DeleteRunNumbers.empty()) {
        DeleteRunNumbers.resize(std::size_t(n));
        std::iota(DeleteRunNumbers.begin(), DeleteRunNumbers.end(), 0);
        DeleteRunOrigins = DeleteRunNumbers;
      }
      if (IndexDeletesWait.size() < IndexHeaders.size()) IndexDeletesWait.resize(IndexHeaders.size(), 0);
      IndexDeletesWait[i] = 1;
      IndexBuilt[i] = 0;
      continue;
    }
    const std::int32_t index = std::int32_t(i);
    const bool moves = RecNo < n - 1;
    // The record's place and, when the last record moves into its slot, the last one's:
    // one pass finds both.
    std::int32_t p, q = 0;
    if (moves && FindsRecordsByPass(index, n)) {
      IndexArrays[i]->FindTwo(RecNo, n - 1, n, p, q);
    } else {
      p = FindRecordPosition(index, RecNo, n);
      if (moves && p >= 0) q = FindRecordPosition(index, n - 1, n);
    }
    if (p < 0)
      throw Exception("TQorDataManager.aaDeleteRecord - invalid record Number, recPos = " + std::to_string(RecNo));
    if (moves) {
      if (q < 0)
        throw Exception("TQorDataManager.aaDeleteRecord - invalid record Number, last = " + std::to_string(n - 1));
      IndexArrays[i]->Changed(q);
      IndexArrays[i]->Items[std::size_t(q)] = RecNo;
    }
    IndexArrays[i]->Delete(p);
    if (index == IndexNo) result = q;
  }
  // The last record's image is taken while the count still includes it: a cache
  // without a current page loads pages only up to the count.
  std::vector<std::uint8_t> last;
  if (RecNo < n - 1) {
    const std::uint8_t* p = RecordsCache->GetRecordPtr(n - 1);
    last.assign(p, p + RecordSize);
  }
  if (!DeleteRunNumbers.empty() && (RecNo < 0 || RecNo >= n || DeleteRunOrigins.size() != std::size_t(n))) {
    // The run lost count: the indexes waiting for it are sorted whole instead.
    for (std::size_t i = 0; i < IndexHeaders.size(); ++i)
      if (WaitsForDeletes(i)) UnbuildIndex(i);
  }
  if (!DeleteRunNumbers.empty()) {
    // The run's numbers follow: RecNo's record is gone, the last one takes its number.
    const std::int32_t gone = DeleteRunOrigins[std::size_t(RecNo)];
    DeleteRunNumbers[std::size_t(gone)] = -1;
    if (RecNo < n - 1) {
      const std::int32_t moved = DeleteRunOrigins[std::size_t(n - 1)];
      DeleteRunNumbers[std::size_t(moved)] = RecNo;
      DeleteRunOrigins[std::size_t(RecNo)] = moved;
    }
    DeleteRunOrigins.pop_back();
  }
  TableHeader.RecordCount = n - 1;
  if (RecNo < n - 1) LogRecordWrite(*this, RecNo, last.data());
  RecordsCache->DeleteRecord(RecNo);
  KeyCachesRecordMoved(RecNo);
  FlushIfDue();
  return result;
}

std::int32_t TQorDataManager::ReadDiskChangeCounter() {
  std::uint8_t b[4];
  DatFile->SetPosition(IsShortTableLayout(TableHeader.Version) ? 52 : 280);
  DatFile->ReadBuffer(b, 4);
  std::int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

namespace {

// Stores that do not outlive the run need no journal (nor do files handed in
// directly, without a database manager to place one beside them).
bool TableStoreIsLasting(const TQorDataManager& Dm) {
  if (!Dm.DatabaseManager) return false;
  if (Dm.StoreMode == pfsMemoryStore || Dm.StoreMode == pfsTemporaryStore) return false;
  return !(Dm.StoreMode == 0 && Dm.DatabaseManager->StoreMode == pfsMemoryStore);
}

// Puts the files on the device: one flush for the files of one container (it syncs the
// whole container), one each for files of their own. Null files are passed over.
void FlushFilesOnce(std::initializer_list<TAbstractFile*> Files) {
  std::vector<const TESingleFileSystem*> flushed;
  for (TAbstractFile* f : Files) {
    if (!f) continue;
    if (const auto* inside = dynamic_cast<const TESFSFile*>(f)) {
      if (std::find(flushed.begin(), flushed.end(), inside->Container) != flushed.end()) continue;
      flushed.push_back(inside->Container);
    }
    f->Flush();
  }
}

// The container a table file lies in (through a packed ".dat"), or null.
const TESingleFileSystem* ContainerOfFile(const TAbstractFile* File) {
  if (const auto* packed = dynamic_cast<const TPackedDatFile*>(File)) File = packed->RawFile();
  const auto* inside = dynamic_cast<const TESFSFile*>(File);
  return inside ? inside->Container : nullptr;
}

// Whether every packed root the journal's changes build on is the ".dat"'s root or one
// before it: else the journal went out under the same sync as its root, which a crash cut
// short, and it is void.
bool JournalRootsOnDevice(const TPackedDatFile* Packed, const std::vector<TaaJournalChange>& Changes) {
  for (const TaaJournalChange& c : Changes)
    if (c.Kind == JournalChangeRoot && (!Packed || std::uint64_t(c.Offset) > Packed->RootSequence())) return false;
  return true;
}

// Bif may be null when no change is for the ".bif".
void ApplyJournalChanges(TAbstractFile& Dat, TAbstractFile* Bif, const std::vector<TaaJournalChange>& Changes) {
  for (const TaaJournalChange& c : Changes) {
    if (c.Kind == JournalChangeRoot) continue;
    TAbstractFile* f = c.Target == JournalTargetBlobIndex ? Bif : &Dat;
    if (!f) throw Exception("TQorDataManager.ReplayJournal - the blob index file is not open.");
    if (c.Kind == JournalChangeSize) {
      if (f->GetSize() != c.Offset) f->SetSize(c.Offset);
    } else if (!c.Bytes.empty()) {
      f->SetPosition(c.Offset);
      f->WriteBuffer(c.Bytes.data(), std::int32_t(c.Bytes.size()));
    }
  }
}

}  // namespace

std::int32_t TQorDataManager::FirstUncommittedRecord() {
  if (RecordSize <= 0) return INT32_MAX;
  std::int64_t committed;
  try {
    std::uint8_t b[4];
    DatFile->SetPosition(TableHeaderRecordCountOffset(TableHeader.Version));
    DatFile->ReadBuffer(b, 4);
    std::int32_t count;
    std::memcpy(&count, b, 4);
    if (count < 0) return INT32_MAX;
    committed = std::min(DatFile->GetSize(), DataOffset + std::int64_t(count) * RecordSize);
  } catch (const std::exception&) {
    // Nothing is known to lie past the committed end: every record goes through the journal.
    return INT32_MAX;
  }
  if (committed < DataOffset) return INT32_MAX;
  return std::int32_t(std::min<std::int64_t>((committed - DataOffset + RecordSize - 1) / RecordSize, INT32_MAX));
}

void TQorDataManager::JournalledFlush() {
  const std::int64_t end = DataOffset + std::int64_t(TableHeader.RecordCount) * RecordSize;
  const bool journal = TableStoreIsLasting(*this);
  // BLOB data first, on the device before an index that points at it is published;
  // it fills only blocks that the index on disk gives to no value. Data written since
  // the last flush (a value read back before its flush) is synced with it.
  if (BufferLog) BufferLog->FlushBlobBuffers();
  const bool blobData = BufferLog && BufferLog->UnsyncedBlobData;
  bool freshRecords = AppendsAwaitCommit;
  if (journal && BufferLog && BufferLog->Count > 0) {
    // Records past the end the header on disk gives are no committed record's bytes: they
    // go in place at once, on the device before the journal that counts them, and need
    // no copy in the journal. A kill before the journal is complete leaves them past the
    // end, which the next open cuts.
    const std::int32_t before = BufferLog->Count;
    BufferLog->FlushRecordsFrom(FirstUncommittedRecord(), TableHeader.RecordCount);
    freshRecords = freshRecords || BufferLog->Count != before;
  }
  // A packed ".dat" in a container: its new root goes to the device with the journal, in
  // the journal's sync, the journal naming the root it needs. The chunks are synced
  // before the root (and the BLOB data, in the same container, with them).
  std::uint64_t rootWithJournal = 0;
  const TESingleFileSystem* container = ContainerOfFile(DatFile);
  if (journal && freshRecords && PackedDat && container && (!blobData || ContainerOfFile(BdfFile) == container)) {
    rootWithJournal = PackedDat->FlushRootUnsynced();
  } else {
    FlushFilesOnce({blobData ? BdfFile : nullptr, freshRecords ? DatFile : nullptr});
  }
  if (blobData) BufferLog->UnsyncedBlobData = false;
  std::vector<std::uint8_t>& blobIndex = BLOBIndexFramed;
  blobIndex.clear();
  const bool writeBlobIndex = HasBLOBs && BifFile && BLOBIndexDirty;
  if (writeBlobIndex) {
    FrameBLOBIndexBlock(TableHeader.Version, EncodeBLOBIndex(), TableName, BLOBIndexCompressed, blobIndex);
  }
  if (journal) {
    const std::vector<std::uint8_t> headers = EncodeTableHeaders(TableHeader, FieldHeaders);
    if (!JnlFile) JnlFile = DatabaseManager->OpenFile(JournalFileName(TableName), StoreMode, true, false, false);
    if (rootWithJournal && ContainerOfFile(JnlFile) != container) {
      // The journal's sync would not reach the root: the root is synced on its own.
      PackedDat->Flush();
      rootWithJournal = 0;
    }
    // An empty journal is left as it is: setting its size writes its directory entry.
    if (JnlFile->GetSize() != 0) JnlFile->SetSize(0);
    // The journal goes to its file a chunk at a time as it is built: a copy of every
    // image in one buffer would take fresh memory (a page fault per 4 KiB) on each flush.
    // The room counts each change's head beside its bytes: a room short of the journal
    // made it move to fresh memory halfway.
    constexpr std::size_t head = TRedoJournalWriter::ChangeHeadSize;
    const std::size_t changes = std::size_t(BufferLog ? BufferLog->Count : 0) + 4;
    // The log's record images are held packed: each counts at full width here.
    const std::size_t body = std::size_t(BufferLog ? BufferLog->Buffers.TotalSize : 0) +
        std::size_t(BufferLog ? BufferLog->Count : 0) * std::size_t(RecordSize) + changes * head + headers.size() +
        blobIndex.size();
    // Streaming, a chunk held and the largest single change that may land on it (the
    // BLOB index goes in one piece).
    const std::size_t largest =
        std::max({std::size_t(4096), std::size_t(RecordSize), headers.size(), blobIndex.size()}) + head;
    const std::size_t room = std::min(body, JournalChunkBytes + largest);
    TaaPageBufferPool::ReserveScratch(JournalScratch, TRedoJournalWriter::StorageFor(room),
                                      DatabaseManager ? &DatabaseManager->PageBuffers() : nullptr);
    TRedoJournalWriter writer(std::move(JournalScratch), room);
    writer.StreamTo(
        [this](std::int64_t At, const std::uint8_t* Data, std::size_t Size) {
          JnlFile->SetPosition(At);
          JnlFile->WriteBuffer(Data, std::int32_t(Size));
        },
        JournalChunkBytes);
    if (rootWithJournal) writer.RequireRoot(rootWithJournal);
    if (BufferLog) {
      // Neighbouring images become one change.
      for (std::int32_t i = 0; i < BufferLog->Count; ++i) {
        const TaaBufferLogEntry& e = BufferLog->Entries[std::size_t(i)];
        if (e.Kind != TaaBufferLogArray::KindRecord) continue;
        std::int32_t length = 0;
        const std::uint8_t* image = BufferLog->EntryImage(i, length);
        writer.WriteOrExtend(JournalTargetData, DataOffset + std::int64_t(e.RecNo) * std::int64_t(length), image,
                             std::size_t(length));
      }
    }
    writer.SetSize(JournalTargetData, end);
    writer.Write(JournalTargetData, 0, headers.data(), headers.size());
    if (writeBlobIndex) {
      writer.SetSize(JournalTargetBlobIndex, std::int64_t(blobIndex.size()));
      writer.Write(JournalTargetBlobIndex, 0, blobIndex.data(), blobIndex.size());
    }
    JournalScratch = writer.Finish();
    JnlFile->Flush();
    if (rootWithJournal) PackedDat->RootSynced();
  }
  // Records first, then size and header: without a journal a header never counts
  // records not yet written.
  if (BufferLog) BufferLog->FlushBuffers();
  if (DatFile->GetSize() != end) DatFile->SetSize(end);
  SaveTableHeaders();
  if (writeBlobIndex) {
    BifFile->SetSize(std::int64_t(blobIndex.size()));
    BifFile->SetPosition(0);
    BifFile->WriteBuffer(blobIndex.data(), std::int32_t(blobIndex.size()));
  }
  FlushFilesOnce({DatFile, writeBlobIndex ? BifFile : nullptr});
  if (journal) {
    JnlFile->SetSize(0);
    // In a container the emptied journal reaches the device with the container's next
    // sync, which comes before any later change is made in place (the next flush syncs
    // its journal first): until then a crash finds this journal whole and makes its
    // changes again over themselves. A journal of its own is synced: a later sync of
    // another file would not reach it.
    if (!ClosingFlush && !ContainerOfFile(JnlFile)) JnlFile->Flush();
  }
  if (writeBlobIndex) BLOBIndexPublished();
  AppendsAwaitCommit = false;
  // The table is whole on disk again: a reader in another process may have it now, while
  // the table stays open here.
  const TAbstractFile* stored = DatFile;
  if (const auto* packed = dynamic_cast<const TPackedDatFile*>(stored)) stored = packed->RawFile();
  if (const auto* inside = dynamic_cast<const TESFSFile*>(stored)) inside->Container->EndWrite();
}

void TQorDataManager::ReplayJournal() {
  if (!DatFile || !TableStoreIsLasting(*this)) return;
  const std::string name = JournalFileName(TableName);
  if (ReadOnly || DatFile->ReadOnly) {
    // Nothing may be written, not even the emptied journal: the journal is only read,
    // and kept open no longer than that (the close would delete an empty one).
    if (!DatabaseManager->FileExists(name, StoreMode)) return;
    TAbstractFile* f = DatabaseManager->OpenFile(name, StoreMode, false, false, true);
    std::vector<std::uint8_t> bytes;
    {
      const auto close = core::OnScopeExit([&] { DatabaseManager->CloseFile(f); });
      const std::int64_t size = f->GetSize();
      if (size == 0) return;
      if (size < (std::int64_t(1) << 31)) {
        bytes.resize(static_cast<std::size_t>(size));
        f->SetPosition(0);
        f->ReadBuffer(bytes.data(), std::int32_t(size));
      }
    }
    std::vector<TaaJournalChange> changes;
    // A torn journal belongs to a flush that never began in place: the files are whole.
    if (bytes.empty() || !DecodeRedoJournal(bytes.data(), bytes.size(), changes) || changes.empty() ||
        !JournalRootsOnDevice(PackedDat.get(), changes))
      return;
    throw ETblJournalWaits("TQorDataManager.OpenFiles - table \"" + TableName +
                           "\" was left in the middle of a flush and needs a writable open to be repaired.");
  }
  if (!JnlFile) {
    if (!DatabaseManager->FileExists(name, StoreMode)) return;
    JnlFile = DatabaseManager->OpenFile(name, StoreMode, false, false, false);
  }
  const std::int64_t size = JnlFile->GetSize();
  if (size == 0) return;
  std::vector<TaaJournalChange> changes;
  if (size < (std::int64_t(1) << 31)) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    JnlFile->SetPosition(0);
    JnlFile->ReadBuffer(bytes.data(), std::int32_t(size));
    // A torn journal belongs to a flush that never began in place: dropped.
    if (DecodeRedoJournal(bytes.data(), bytes.size(), changes) && JournalRootsOnDevice(PackedDat.get(), changes)) {
      const bool blobIndex = std::any_of(changes.begin(), changes.end(),
                                         [](const TaaJournalChange& c) { return c.Target == JournalTargetBlobIndex; });
      TAbstractFile* bif = BifFile;
      if (blobIndex && !bif) bif = DatabaseManager->OpenFile(TableName + ".bif", StoreMode, true, false, false);
      {
        const auto close = core::OnScopeExit([&] {
          if (bif && bif != BifFile) DatabaseManager->CloseFile(bif);
        });
        ApplyJournalChanges(*DatFile, bif, changes);
        if (bif) bif->Flush();
      }
      DatFile->Flush();
      if (DataBlocks) DataBlocks->Invalidate();
      DropKeyCaches();
    }
  }
  JnlFile->SetSize(0);
  JnlFile->Flush();
}

void TQorDataManager::FlushBuffers() {
  if (ReadOnly) return;
  if (TableHeader.ChangeCounter == ReadDiskChangeCounter() && !BLOBIndexDirty) return;
  JournalledFlush();
}

void TQorDataManager::FlushIfDue() {
  if (!AutoFlush || ReadOnly || !BufferLog) return;
  if (!BufferLog->IsFlushDue()) return;
  // A statement's appends past the committed end need no journal and no sync of their
  // own: a kill leaves them past the end the header on disk gives, which the next open
  // cuts, and the statement's last flush commits them with its one journal. Flushed so,
  // a load of 131,072 rows paid a journal, a header and three syncs every 1,354 rows.
  if (BufferLog->IsHeld() && TableStoreIsLasting(*this)) {
    const std::int32_t before = BufferLog->Count;
    BufferLog->FlushRecordsFrom(FirstUncommittedRecord(), TableHeader.RecordCount);
    if (BufferLog->Count != before) AppendsAwaitCommit = true;
    if (BufferLog->Count == 0) return;
  }
  JournalledFlush();
}

void TQorDataManager::EnableAutoFlush(bool FlushNow) {
  AutoFlush = true;
  if (FlushNow) FlushIfDue();
}
