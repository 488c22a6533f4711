// TQorDataset: new records, insert, post, delete and cancel, with the upkeep of the
// record list after each write.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "db/engine/QorTable.h"
#include "platform/core/ScopeGuard.h"

namespace qordatasetedit {

// Pauses the table's automatic write-back; the guard resumes it with a flush, also when
// the write failed (then a failing flush gives way to the write's own error).
auto PauseWriteBack(TQorDataManager& Dm) {
  Dm.DisableAutoFlush();
  return core::OnScopeExit([&Dm] { Dm.EnableAutoFlush(true); });
}

// Adds the BLOB map entry of a new record, and takes it back, with the blocks its values
// took, when the record itself was not appended: a BLOB count left one ahead would make
// every later close refuse to flush.
class TNewBlobRecord {
public:
  explicit TNewBlobRecord(TQorDataManager& Dm) : Dm_(Dm), Slot_(Dm.TableHeader.RecordCount) { Dm_.aaAddBLOBRecord(); }
  ~TNewBlobRecord() {
    if (Dm_.TableHeader.RecordCount != Slot_ || Dm_.BLOBMap.Count != Slot_ + 1) return;
    try {
      Dm_.aaDeleteBLOBRecord(Slot_);
    } catch (const std::exception& e) {
      if (EngineErrorHandler) EngineErrorHandler(e.what());
    }
  }
  TNewBlobRecord(const TNewBlobRecord&) = delete;
  TNewBlobRecord& operator=(const TNewBlobRecord&) = delete;

private:
  TQorDataManager& Dm_;
  std::int32_t Slot_;
};

// The refusal of a write to a read-only table: the table's own reason when it has one
// (another program writes its container), else the step's.
std::string ReadOnlyRefusal(const TQorDataManager* Dm, const std::string& Step) {
  if (Dm && !Dm->ReadOnlyReason.empty()) return Dm->ReadOnlyReason;
  return "Error in TQorDataSet." + Step + " - table is read only.";
}

}  // namespace qordatasetedit

using qordatasetedit::PauseWriteBack;
using qordatasetedit::ReadOnlyRefusal;
using qordatasetedit::TNewBlobRecord;

void TQorDataset::PrepareNewRecord(TRecordBuffer Buffer) {
  TQorSessionLock lock(GetSession());
  if (!SearchOps) return;
  SearchOps->PrepareNewRecord(reinterpret_cast<std::uint8_t*>(Buffer));
}

void TQorDataset::CancelRecord() {
  TQorSessionLock lock(GetSession());
  FreeBlobStreams();
  InsertPending = false;
}

void TQorDataset::RefreshCursor() {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !Active()) return;
  DataEvent(deDataSetChange, 0);
  RebuildRecordList();
}

void TQorDataset::Post() {
  TQorSessionLock lock(GetSession());
  TDataSet::Post();
}

void TQorDataset::InternalAddRecord(TRecordBuffer Buffer, bool /*Append*/) {
  TQorSessionLock lock(GetSession());
  if (!Buffer) throw Exception("Error in TQorDataSet.InternalAddRecord - 0 pointer to Buffer.");
  if (ReadOnly) throw Exception(ReadOnlyRefusal(DataManager, "InternalAddRecord"));
  TQorDataManager& dm = *DataManager;
  CheckRequiredFields(Buffer);
  CheckKeyViolations(Buffer, true);
  {
    const auto pause = PauseWriteBack(dm);
    std::optional<TNewBlobRecord> blobRecord;
    if (dm.HasBLOBs) blobRecord.emplace(dm);
    AddRecordToCursor(Buffer);
    PendingBookmark = std::int32_t(RowIdOf(Buffer));
    if (dm.HasBLOBs) {
      // The new record's BLOBs go to its slot: the last record now.
      InsertPending = false;
      const std::int32_t rec = dm.TableHeader.RecordCount - 1;
      for (std::size_t i = 0; i < BlobCache.size(); ++i)
        if (BlobCache[i].Stream) dm.WriteBLOBValue(BlobCache[i].Stream.get(), std::int32_t(i), rec);
      FreeBlobStreams();
    }
  }
  CopyChangeCounter();
}

void TQorDataset::InternalPost() {
  TQorSessionLock lock(GetSession());
  if (ReadOnly) throw Exception(ReadOnlyRefusal(DataManager, "InternalPost"));
  if (!TableOpen || !DataManager) throw Exception("Error in TQorDataSet.InternalPost - table is not open.");
  if (State() != dsEdit && State() != dsInsert) throw Exception("Error in TQorDataSet.InternalPost - invalid state.");
  if (!ActiveBuffer()) throw Exception("Error in TQorDataSet.InternalPost - 0 pointer to buffer.");
  RebuildIfStale();
  const std::int32_t count = std::int32_t(RecordList.size());
  if (Position < 0) Position = 0;
  if (Position >= count) Position = count - 1;
  TRecordBuffer r = GetActiveRecordBuffer();
  TQorDataManager& dm = *DataManager;
  CheckRequiredFields(r);
  CheckKeyViolations(r, false);
  {
    const auto pause = PauseWriteBack(dm);
    if (State() == dsInsert) {
      // A row identity already taken (a visible AutoInc set by hand) becomes the next one.
      if (PhysRecNoOfRowId(RowIdOf(r)) >= 0 || RowIdOf(r) == 0) {
        const std::uint32_t next = std::uint32_t(dm.TableHeader.LastAutoInc) + 1;
        std::memcpy(r + dm.DataSize, &next, 4);
      }
      std::optional<TNewBlobRecord> blobRecord;
      if (dm.HasBLOBs) {
        blobRecord.emplace(dm);
        // The BLOB map already counts the new slot: write there.
        const std::int32_t rec = dm.TableHeader.RecordCount;
        for (std::size_t i = 0; i < BlobCache.size(); ++i) {
          if (!BlobCache[i].Stream) continue;
          dm.WriteBLOBValue(BlobCache[i].Stream.get(), std::int32_t(i), rec);
          SetNullFlag(reinterpret_cast<std::uint8_t*>(r) + dm.NullFlagsOffset, std::int32_t(i),
                      BlobCache[i].Stream->Size() == 0);
        }
        FreeBlobStreams();
      }
      AddRecordToCursor(r);
    } else {
      if (dm.HasBLOBs) {
        WriteBlobFields();
        FreeBlobStreams();
      }
      MoveRecordInCursor(r);
    }
    PendingBookmark = std::int32_t(RowIdOf(r));
  }
  InsertPending = false;
  CopyChangeCounter();
}

void TQorDataset::InternalDelete() {
  TQorSessionLock lock(GetSession());
  if (ReadOnly) throw Exception(ReadOnlyRefusal(DataManager, "InternalDelete"));
  if (!TableOpen || !DataManager) throw Exception("Error in TQorDataSet.InternalDelete - table is not open.");
  RebuildIfStale();
  if (RecordList.empty()) throw Exception("Error in TQorDataSet.InternalDelete - no records in table.");
  {
    const auto pause = PauseWriteBack(*DataManager);
    if (DataManager->HasBLOBs) DeleteRecordBlobs();
    RemoveRecordFromCursor();
  }
  CopyChangeCounter();
  if (ActiveBuffer()) RereadActiveRecord();
}

// ---------------------------------------------------------------------------------
// Record-list upkeep: the record goes to its place in the current index order, or
// leaves a restricted list it no longer belongs to.

void TQorDataset::AddRecordToCursor(TRecordBuffer Buffer) {
  RebuildIfStale();
  TQorDataManager& dm = *DataManager;
  EnsureIndexBuilt(CurrentIndex);
  // A direct insert's buffer is zero but for what its copies wrote (BLOB values would
  // write their flags past them).
  const bool known = DirectInsert && InsertWrittenKnown && Buffer == DirectInsertBuffer && !dm.HasBLOBs;
  const std::int32_t p =
      dm.aaAddRecord(reinterpret_cast<const std::uint8_t*>(Buffer), CurrentIndex, known ? &InsertWritten : nullptr);
  const std::int32_t n = dm.TableHeader.RecordCount - 1;
  // A list that shows no row takes none: a statement's writes then cost no list work.
  if (MaxRows == 0) {
    FindListStale = true;
    return;
  }
  std::int32_t at;
  if (HasRecordRestrictions()) {
    // The filter event counts as the rebuild counts it.
    if (!RecordMatchesCursor(Buffer, false) || !RecordPassesFilterEvent(Buffer)) {
      FindListStale = true;
      return;
    }
    at = RecordList.empty() ? 0 : SearchRecordList(reinterpret_cast<const std::uint8_t*>(Buffer), false);
  } else {
    at = std::clamp<std::int32_t>(p, 0, std::int32_t(RecordList.size()));
  }
  RecordList.insert(RecordList.begin() + at, n);
  Position = at;
  FindListStale = true;
}

void TQorDataset::MoveRecordInCursor(TRecordBuffer Buffer) {
  RebuildIfStale();
  TQorDataManager& dm = *DataManager;
  EnsureIndexBuilt(CurrentIndex);
  const std::int32_t rec = RecordList[std::size_t(Position)];
  const std::int32_t p = dm.aaModifyRecord(reinterpret_cast<const std::uint8_t*>(Buffer), CurrentIndex, rec);
  if (HasRecordRestrictions()) {
    if (!RecordMatchesCursor(Buffer, false) || !RecordPassesFilterEvent(Buffer)) {
      RecordList.erase(RecordList.begin() + Position);
      if (Position >= std::int32_t(RecordList.size())) --Position;
    } else if (RecordList.size() > 1) {
      // p counts the whole table, not this list: always find the place among the list's
      // own entries.
      RecordList.erase(RecordList.begin() + Position);
      const std::int32_t k = SearchRecordList(reinterpret_cast<const std::uint8_t*>(Buffer), false);
      RecordList.insert(RecordList.begin() + k, rec);
      Position = k;
    }
  } else if (p != Position && p != Position + 1 && p >= 0) {
    // p is the place in front of the entry now there, counted with this one in place.
    const std::int32_t to = std::clamp<std::int32_t>(p > Position ? p - 1 : p, 0, std::int32_t(RecordList.size()) - 1);
    RecordList.erase(RecordList.begin() + Position);
    RecordList.insert(RecordList.begin() + to, rec);
    Position = std::min(to, dm.TableHeader.RecordCount - 1);
  }
  FindListStale = true;
}

void TQorDataset::RemoveRecordFromCursor() {
  RebuildIfStale();
  TQorDataManager& dm = *DataManager;
  EnsureIndexBuilt(CurrentIndex);
  const std::int32_t c = RecordList[std::size_t(Position)];
  const std::int32_t last = dm.TableHeader.RecordCount - 1;
  const std::int32_t b = dm.aaDeleteRecord(CurrentIndex, c);
  // The last physical record now lives in slot c.
  if (c < last) {
    if (b >= 0 && b < std::int32_t(RecordList.size()) && RecordList[std::size_t(b)] == last) {
      RecordList[std::size_t(b)] = c;
    } else {
      for (std::int32_t& e : RecordList)
        if (e == last) e = c;
    }
  }
  RecordList.erase(RecordList.begin() + Position);
  const std::int32_t count = std::int32_t(RecordList.size());
  if (count == 0) Position = -1;
  else if (Position >= count) Position = count - 1;
  FindListStale = true;
}
