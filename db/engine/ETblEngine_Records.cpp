// Record writes and the flush paths of TQorDataManager.
#include <cstring>

#include "db/engine/ETblEngine.h"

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

void RaiseLastAutoInc(TQorDataManager& Dm, const std::uint8_t* Record) {
  std::int32_t rowId;
  std::memcpy(&rowId, Record + Dm.DataSize, 4);
  if (rowId >= Dm.TableHeader.LastAutoInc) Dm.TableHeader.LastAutoInc = rowId;
}

}  // namespace

std::int32_t TQorDataManager::aaAddRecord(const std::uint8_t* Record, std::int32_t IndexNo) {
  if (TableHeader.RecordCount > SmallTableLimit) BuildPendingIndexes();
  RaiseLastAutoInc(*this, Record);
  ++TableHeader.ChangeCounter;
  const std::int32_t n = TableHeader.RecordCount;
  RecordsCache->AppendRecord(Record);
  TableHeader.RecordCount = n + 1;
  const bool all = ShouldMaintainAllIndexes();
  std::int32_t result = 0;
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i) {
    if (!((std::int32_t(i) == IndexNo || all) && IndexBuilt[i])) {
      IndexBuilt[i] = 0;
      continue;
    }
    const std::int32_t at = FindInsertPosition(std::int32_t(i), Record, n);
    IndexArrays[i]->Insert(at, n);
    if (std::int32_t(i) == IndexNo) result = at;
  }
  LogRecordWrite(*this, n, Record);
  FlushIfDue();
  return result;
}

std::int32_t TQorDataManager::aaModifyRecord(const std::uint8_t* Record, std::int32_t IndexNo, std::int32_t RecNo) {
  if (TableHeader.RecordCount > SmallTableLimit) BuildPendingIndexes();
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
        IndexBuilt[i] = 0;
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
    LogRecordWrite(*this, RecNo, Record);
  }
  FlushIfDue();
  return result;
}

std::int32_t TQorDataManager::aaDeleteRecord(std::int32_t IndexNo, std::int32_t RecNo) {
  if (TableHeader.RecordCount > SmallTableLimit) BuildPendingIndexes();
  ++TableHeader.ChangeCounter;
  const std::int32_t n = TableHeader.RecordCount;
  const bool all = ShouldMaintainAllIndexes();
  std::int32_t result = 0;
  for (std::size_t i = 0; i < IndexHeaders.size(); ++i) {
    if (!((std::int32_t(i) == IndexNo || all) && IndexBuilt[i])) {
      IndexBuilt[i] = 0;
      continue;
    }
    const std::int32_t index = std::int32_t(i);
    const std::int32_t p = FindRecordPosition(index, RecNo, n);
    if (p < 0) throw Exception("TQorDataManager.aaDeleteRecord - invalid record Number, recPos = " + std::to_string(RecNo));
    std::int32_t q = 0;
    if (RecNo < n - 1) {
      q = FindRecordPosition(index, n - 1, n);
      if (q < 0) throw Exception("TQorDataManager.aaDeleteRecord - invalid record Number, last = " + std::to_string(n - 1));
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
  TableHeader.RecordCount = n - 1;
  if (RecNo < n - 1) LogRecordWrite(*this, RecNo, last.data());
  RecordsCache->DeleteRecord(RecNo);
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

void TQorDataManager::FlushBuffers() {
  if (ReadOnly) return;
  const std::int64_t end = DataOffset + std::int64_t(TableHeader.RecordCount) * RecordSize;
  if (TableHeader.ChangeCounter == ReadDiskChangeCounter()) return;
  // Records first: a header written before them would count rows not yet there.
  if (BufferLog) BufferLog->FlushBuffers();
  if (DatFile->GetSize() != end) DatFile->SetSize(end);
  DatFile->Flush();
  SaveTableHeaders();
  DatFile->Flush();
}

void TQorDataManager::FlushIfDue() {
  if (!AutoFlush || ReadOnly || !BufferLog) return;
  if (!BufferLog->CheckFlush()) return;
  const std::int64_t end = DataOffset + std::int64_t(TableHeader.RecordCount) * RecordSize;
  if (DatFile->GetSize() != end) DatFile->SetSize(end);
  SaveTableHeaders();
}

void TQorDataManager::EnableAutoFlush(bool FlushNow) {
  AutoFlush = true;
  if (FlushNow) FlushIfDue();
}
