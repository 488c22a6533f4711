// TQorDataset: the record list and its rebuild, row-identity location and the key
// searches over indexes and over the record list.
#include <algorithm>
#include <cstring>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/QorTable.h"

namespace qordatasetsearch {

std::uint32_t StoredRowIdOf(const std::uint8_t* Record, std::int32_t DataSize) {
  std::uint32_t v;
  std::memcpy(&v, Record + DataSize, 4);
  return v;
}

}  // namespace qordatasetsearch

using namespace qordatasetsearch;

void TQorDataset::EnsureIndexBuilt(std::int32_t IndexNo) { DataManager->BuildIndex(IndexNo, 1); }

std::int32_t TQorDataset::GetPhysRecNoAt(std::int32_t Index) {
  RebuildIfStale();
  if (Index < 0 || std::size_t(Index) >= RecordList.size()) return -1;
  return RecordList[std::size_t(Index)];
}

std::uint32_t TQorDataset::RowIdOf(const void* Buffer) const {
  return StoredRowIdOf(static_cast<const std::uint8_t*>(Buffer), DataManager->DataSize);
}

// The physical record of a row identity, through the row-identity index (index 0).
std::int32_t TQorDataset::PhysRecNoOfRowId(std::uint32_t RowId) {
  TQorDataManager& dm = *DataManager;
  EnsureIndexBuilt(0);
  const TaaIntArray& a = *dm.IndexArrays[0];
  const std::int32_t lo = dm.RowIdLowerBound(a.Items.data(), std::min(a.Count, dm.TableHeader.RecordCount), RowId);
  if (lo < std::min(a.Count, dm.TableHeader.RecordCount)) {
    const std::int32_t rec = a.Items[std::size_t(lo)];
    if (StoredRowIdOf(dm.RecordsCache->GetRecordPtr(rec), dm.DataSize) == RowId) return rec;
  }
  return -1;
}

std::int32_t TQorDataset::LocateRowId(std::uint32_t RowId) {
  if (IsUpdating()) throw ETblException(ecVisibleRecordsNotCreated);
  RebuildIfStale();
  const std::int32_t rec = PhysRecNoOfRowId(RowId);
  return rec < 0 ? -1 : FindPhysRecNoPosition(rec);
}

std::int32_t TQorDataset::FindPhysRecNoPosition(std::int32_t PhysRecNo) {
  if (PhysRecNo < 0) return -1;
  const std::int32_t n = std::int32_t(RecordList.size());
  // Reading the rows in order asks for the current row again and again (every BLOB read
  // of a query's row does): without this, a list that follows no index would be searched
  // from its start for each of them.
  if (Position >= 0 && Position < n && RecordList[std::size_t(Position)] == PhysRecNo) return Position;
  // The list follows the current index (or its reverse): search by key, then confirm.
  TQorDataManager& dm = *DataManager;
  if (dm.IndexBuilt[std::size_t(CurrentIndex)] &&
      n == std::min(dm.IndexArrays[std::size_t(CurrentIndex)]->Count, dm.TableHeader.RecordCount)) {
    // A copy: the cache may let the record's page go while others are read.
    const std::uint8_t* at = dm.RecordsCache->GetRecordPtr(PhysRecNo);
    const std::vector<std::uint8_t> image(at, at + dm.RecordSize);
    const std::int32_t p = SearchRecordList(image.data(), false);
    for (std::int32_t d = 0; d < n; ++d) {
      const std::int32_t lo = p - d, hi = p + d;
      if (lo < 0 && hi >= n) break;
      if (lo >= 0 && lo < n && RecordList[std::size_t(lo)] == PhysRecNo) return lo;
      if (hi >= 0 && hi < n && RecordList[std::size_t(hi)] == PhysRecNo) return hi;
      // Equal keys stand together: once both sides left them, the record is elsewhere.
      if (d > 64) break;
    }
  }
  for (std::int32_t i = 0; i < n; ++i)
    if (RecordList[std::size_t(i)] == PhysRecNo) return i;
  return -1;
}

void TQorDataset::SetTablePositionByPhysRecNo(std::int32_t PhysRecNo) {
  RebuildIfStale();
  const std::int32_t p = FindPhysRecNoPosition(PhysRecNo);
  if (p >= 0) Position = p;
}

int TQorDataset::CompareRecordKeys(std::int32_t IndexNo, const std::uint8_t* A, const std::uint8_t* B,
                                   std::int32_t KeyCount) const {
  const IndexHeaderType& full = DataManager->IndexHeaders[std::size_t(IndexNo)];
  if (KeyCount <= 0 || KeyCount >= full.FieldCount) return DataManager->CompareKeys(full, A, B);
  IndexHeaderType part = full;
  part.FieldCount = KeyCount;
  return DataManager->CompareKeys(part, A, B);
}

std::int32_t TQorDataset::SearchIndex(std::int32_t IndexNo, const std::uint8_t* Image, bool Exact, bool Last,
                                      std::int32_t KeyCount) {
  TQorDataManager& dm = *DataManager;
  EnsureIndexBuilt(IndexNo);
  const TaaIntArray& a = *dm.IndexArrays[std::size_t(IndexNo)];
  const std::int32_t n = std::min(a.Count, dm.TableHeader.RecordCount);
  // Lower bound (first entry not below Image) or upper bound (first entry above it).
  const bool byRowId = dm.IsRowIdKey(IndexNo, KeyCount);
  auto bound = [&](bool Upper) {
    if (byRowId) {
      const std::uint32_t id = RowIdOf(Image);
      if (Upper && id == 0xFFFFFFFFu) return n;
      return dm.RowIdLowerBound(a.Items.data(), n, Upper ? id + 1 : id);
    }
    std::int32_t lo = 0, hi = n;
    while (lo < hi) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      const int c =
          CompareRecordKeys(IndexNo, dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(mid)]), Image, KeyCount);
      if (c < 0 || (Upper && c == 0)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const std::int32_t first = bound(false);
  if (!Exact) return first;
  if (first >= n ||
      CompareRecordKeys(IndexNo, dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(first)]), Image, KeyCount) != 0)
    return -1;
  return Last ? bound(true) - 1 : first;
}

std::int32_t TQorDataset::SearchRecordList(const std::uint8_t* Image, bool Exact, std::int32_t KeyCount) {
  TQorDataManager& dm = *DataManager;
  const std::int32_t n = std::int32_t(RecordList.size());
  // A list in the index's order reversed is searched for the first entry not above
  // Image.
  const bool backwards = ListRunsBackwards();
  std::int32_t lo = 0, hi = n;
  if (!backwards && dm.IsRowIdKey(CurrentIndex, KeyCount))
    lo = hi = dm.RowIdLowerBound(RecordList.data(), n, RowIdOf(Image));
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const int c =
        CompareRecordKeys(CurrentIndex, dm.RecordsCache->GetRecordPtr(RecordList[std::size_t(mid)]), Image, KeyCount);
    if (backwards ? c > 0 : c < 0) lo = mid + 1;
    else hi = mid;
  }
  if (!Exact) return lo;
  if (lo < n &&
      CompareRecordKeys(CurrentIndex, dm.RecordsCache->GetRecordPtr(RecordList[std::size_t(lo)]), Image, KeyCount) == 0)
    return lo;
  return -1;
}
