// TQorDataset: the record-list rebuild and the restrictions it applies, in this order:
// Filter, the SQL condition, DISTINCT and the row limits; and the services through
// which the SQL engine sets the last three.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblExpression.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_MasterLink.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/ScopeGuard.h"

namespace qordatasetrestrict {

constexpr std::uint8_t BooleanType = 5;  // ftBoolean

// Whether an evaluated condition holds; a value of another type raises Code.
bool ConditionHolds(const TETblValue& Value, std::int32_t Code) {
  if (Value.DataType != BooleanType) throw ETblException::CreateFmt(Code, {std::int32_t(Value.DataType)});
  return !Value.IsNull && Value.Data && Value.Data[0] != 0;
}

// The expression's code, and with it its type information, is the SQL engine's, which
// this library does not link: the sanitizer's dynamic-type check of the call would
// need that type information in every program that links the engine.
__attribute__((no_sanitize("vptr"))) void EvaluateCondition(TETblExpression& Expression, TQorDataset* Dataset,
                                                            TETblValue& Value) {
  Expression.Evaluate(Dataset, Value);
}

}  // namespace qordatasetrestrict

using namespace qordatasetrestrict;

void TQorDataset::SetDistinctFields(const std::string& Fields) {
  TQorSessionLock lock(GetSession());
  DistinctFields = Fields;
  DistinctIndex = -1;
  if (Active()) Refresh();
}

void TQorDataset::SetRowLimits(std::int32_t First, std::int32_t Max) {
  FirstRow = First;
  MaxRows = Max;
}

bool TQorDataset::ListRunsBackwards() const {
  return !BackwardsIndex.empty() && DataManager && CurrentIndex >= 0 &&
      DataManager->IndexOfName(BackwardsIndex) == CurrentIndex;
}

void TQorDataset::ListIndexBackwards(std::int32_t IndexNo, std::int32_t Lo, std::int32_t Hi,
                                     const std::function<bool(std::int32_t)>& Take) {
  TQorDataManager& dm = *DataManager;
  const TaaIntArray& a = *dm.IndexArrays[std::size_t(IndexNo)];
  const std::int32_t skip = FirstRow > 1 ? FirstRow - 1 : 0;
  if (MaxRows < 0) {
    // Every entry is listed anyway: in the index's order reversed, equal keys as they
    // stand, without reading a record for the order.
    std::int32_t matched = 0;
    IndexEntriesWalked += std::max(Hi - Lo, 0);
    for (std::int32_t k = Hi - 1; k >= Lo; --k) {
      const std::int32_t r = a.Items[std::size_t(k)];
      if (Take(r) && ++matched > skip) RecordList.push_back(r);
    }
    return;
  }
  // Equal keys stand in the index in no particular order, and the limit may end inside
  // their run: each run is read whole and listed by row identity, so that which rows a
  // limit keeps does not depend on how the index was built.
  const std::size_t wanted = std::size_t(skip) + std::size_t(MaxRows);
  std::vector<std::int32_t> listed;
  std::vector<std::uint8_t> key;
  std::vector<std::pair<std::uint32_t, std::int32_t>> run;
  for (std::int32_t k = Hi - 1; k >= Lo && listed.size() < wanted;) {
    // A copy: reading the run's other records may let the cache drop this one's page.
    const std::uint8_t* last = dm.RecordsCache->GetRecordPtr(a.Items[std::size_t(k)]);
    key.assign(last, last + dm.RecordSize);
    run.clear();
    std::int32_t j = k;
    for (; j >= Lo; --j) {
      const std::int32_t r = a.Items[std::size_t(j)];
      const std::uint8_t* rec = dm.RecordsCache->GetRecordPtr(r);
      if (j < k && CompareRecordKeys(IndexNo, rec, key.data()) != 0) break;
      ++IndexEntriesWalked;  // the entry ending a run is counted with the next run
      run.emplace_back(RowIdOf(rec), r);
    }
    std::sort(run.begin(), run.end());
    for (const auto& [id, r] : run)
      if (Take(r)) listed.push_back(r);
    k = j;
  }
  for (std::size_t i = std::size_t(skip); i < listed.size() && RecordList.size() < std::size_t(MaxRows); ++i)
    RecordList.push_back(listed[i]);
}

void TQorDataset::CreateTemporaryIndex(const std::string& Fields, const std::string& DescFields,
                                       const std::string& CaseInsFields, std::string& Name) {
  if (!TableOpen || !DataManager) throw Exception("Error in TQorDataset.CreateTemporaryIndex - table is not opened.");
  TQorSessionLock lock(GetSession());
  Name = DataManager->AddTemporaryIndex(Fields, DescFields, CaseInsFields);
}

bool TQorDataset::RecordMatchesFilterExpression(TRecordBuffer Buffer) {
  if (!FilterExpression) return true;
  // The condition reads fields through the current record buffer: Buffer, for the call.
  const bool savedForeign = ForeignBuffer;
  const TRecordBuffer savedBuffer = DirectInsertBuffer;
  ForeignBuffer = true;
  DirectInsertBuffer = Buffer;
  const auto restore = core::OnScopeExit([&] {
    ForeignBuffer = savedForeign;
    DirectInsertBuffer = savedBuffer;
  });
  TETblValue v;
  EvaluateCondition(*FilterExpression, this, v);
  return ConditionHolds(v, ecFilterResultNotBoolean);
}

void TQorDataset::ApplyFilterExpression(TBitsArray& Bits, const TaaIntArray& Order, std::int32_t N) {
  const TQorGivenRecords given(*this);
  // Each record's answer depends on that record alone, so they are read in record
  // (file) order: in index order a table larger than the read layer's blocks would load
  // a whole block for every record. Only records the index lists take part.
  std::vector<bool> listed(std::size_t(Bits.Count), false);
  for (std::int32_t k = 0; k < N; ++k) {
    const std::int32_t r = Order.Items[std::size_t(k)];
    if (r >= 0 && r < Bits.Count) listed[std::size_t(r)] = true;
  }
  for (std::int32_t r = 0; r < Bits.Count; ++r) {
    // A record an earlier condition hid needs no evaluation.
    if (!listed[std::size_t(r)] || !Bits.GetItem(r)) continue;
    if (!ConditionHoldsFor(r)) Bits.SetItem(r, 0);
  }
}

void TQorDataset::ApplyFilterEvent(TBitsArray& Bits, const TaaIntArray& Order, std::int32_t N) {
  // The event decides here, not only when a record is fetched: RecordCount, RecNo and the
  // list positions then count only the records it accepts.
  TQorDataManager& dm = *DataManager;
  std::vector<char> work(std::size_t(GetRecordSize()), 0);
  TRecordBuffer buffer = work.data();
  for (std::int32_t k = 0; k < N; ++k) {
    const std::int32_t r = Order.Items[std::size_t(k)];
    if (r >= Bits.Count || !Bits.GetItem(r)) continue;
    std::memcpy(buffer, dm.RecordsCache->GetRecordPtr(r), std::size_t(dm.RecordSize));
    ZeroCalcFields(buffer);
    GetCalcFields(buffer);
    if (!RecordPassesFilterEvent(buffer)) Bits.SetItem(r, 0);
  }
}

void TQorDataset::ApplyDistinct(TBitsArray& Bits) {
  TQorDataManager& dm = *DataManager;
  auto lookUp = [&] {
    const std::int32_t def = FindIndexDefByFields(IndexDefs_, DistinctFields, "", "");
    DistinctIndex = def < 0 ? -1 : dm.IndexOfName(IndexDefs_.Items(def)->Name);
  };
  lookUp();
  if (DistinctIndex < 0) {
    std::string name;
    CreateTemporaryIndex(DistinctFields, "", "", name);
    RefreshIndexDefsFromTable();
    lookUp();
  }
  if (DistinctIndex < 0) throw ETblException::CreateFmt(ecDistinctIndexNotCreated, {TableName, DistinctFields});
  EnsureIndexBuilt(DistinctIndex);
  const TaaIntArray& order = *dm.IndexArrays[std::size_t(DistinctIndex)];
  const std::int32_t n = std::min(order.Count, dm.TableHeader.RecordCount);
  // Equal keys stand together in the index: each visible record is compared with the
  // visible one before it (a copy, as reading the next record may let the cache drop the
  // page). Records an earlier condition hid take no part, or a hidden first of a group
  // would hide the whole group.
  std::vector<std::uint8_t> previous;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t r = order.Items[std::size_t(k)];
    if (r >= Bits.Count || !Bits.GetItem(r)) continue;
    const std::uint8_t* rec = dm.RecordsCache->GetRecordPtr(r);
    if (!previous.empty() && CompareRecordKeys(DistinctIndex, previous.data(), rec) == 0) {
      Bits.SetItem(r, 0);
      continue;
    }
    previous.assign(rec, rec + dm.RecordSize);
  }
}

void TQorDataset::AddKeyRange(std::int32_t FieldNo, const TETblValue* Low, const TETblValue* High) {
  if ((!Low || Low->IsNull) && (!High || High->IsNull)) return;
  auto r = std::make_unique<TKeyRange>();
  r->FieldNo = FieldNo;
  if (Low && !Low->IsNull) {
    AssignValue(*Low, r->Low);
    r->HasLow = true;
  }
  if (High && !High->IsNull) {
    AssignValue(*High, r->High);
    r->HasHigh = true;
  }
  KeyRanges.push_back(std::move(r));
}

bool TQorDataset::ConditionHoldsFor(std::int32_t RecNo) {
  ++ConditionEvaluations;
  GivenRecNo = RecNo;
  TETblValue v;
  EvaluateCondition(*FilterExpression, this, v);
  return ConditionHolds(v, ecRestrictFilterNotBoolean);
}

namespace qordatasetrestrict {

// Writes a bound into the key field of a zeroed record image; false when the field
// cannot hold it exactly (another type, text longer than the field or empty, which
// the field stores as NULL), so the bound must be dropped.
bool WriteKeyBound(const TQorDataManager& Dm, std::int32_t FieldNo, const TETblValue& V, std::uint8_t* Image) {
  if (V.IsNull || !V.Data || FieldNo < 0 || std::size_t(FieldNo) >= Dm.FieldHeaders.size()) return false;
  const FieldHeaderType& h = Dm.FieldHeaders[std::size_t(FieldNo)];
  if (V.DataType != h.DataType) return false;
  std::uint8_t* at = Image + Dm.FieldOffsets[std::size_t(FieldNo)];
  switch (h.DataType) {
    case ftString: {
      const std::string text = GetStringValue(V);
      if (text.empty() || text.size() > std::size_t(h.Size - 1) || text.find('\0') != std::string::npos) return false;
      std::memcpy(at, text.data(), text.size());
      return true;
    }
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
      if (V.Size < h.Size) return false;
      std::memcpy(at, V.Data, std::size_t(h.Size));
      return true;
    default: return false;
  }
}

}  // namespace qordatasetrestrict

bool TQorDataset::KeyRangeEntries(const TKeyRange& Range, std::int32_t IndexNo, std::int32_t& Lo, std::int32_t& Hi) {
  TQorDataManager& dm = *DataManager;
  const std::int32_t recordCount = dm.TableHeader.RecordCount;
  // An array still in its file is searched by the entries the search reads (each with
  // its block of the file); a block that does not read back as saved has the array
  // read whole, and searched again.
  const bool peek = dm.IndexArrays.WaitsInFile(std::size_t(IndexNo));
  bool peekFailed = false;
  const TaaIntArray* const a = peek ? nullptr : dm.IndexArrays[std::size_t(IndexNo)].get();
  auto entry = [&](std::int32_t K) {
    if (!peek) return a->Items[std::size_t(K)];
    std::int32_t r = 0;
    if (!peekFailed && dm.IndexArrays.Peek(std::size_t(IndexNo), K, r) && r >= 0 && r < recordCount) return r;
    peekFailed = true;
    return std::int32_t(0);
  };
  auto again = [&] {
    (void)dm.IndexArrays[std::size_t(IndexNo)];
    return KeyRangeEntries(Range, IndexNo, Lo, Hi);
  };
  const std::int32_t n = std::min(peek ? dm.IndexArrays.RecordsWaiting() : a->Count, recordCount);
  Lo = 0;
  Hi = n;
  if (Range.FieldNo >= dm.TableHeader.FieldCount) {
    // Row identities are compared unsigned in the index and signed by the condition:
    // only while none is above the signed range do both orders agree.
    if (n > 0 && RowIdOf(dm.RecordsCache->GetRecordPtr(entry(n - 1))) > 0x7FFFFFFFu)
      return peekFailed ? again() : false;
    auto idOf = [](const TETblValue& V, std::int64_t& Id) {
      if (V.IsNull || !V.Data || (V.DataType != ftInteger && V.DataType != ftAutoInc) || V.Size < 4) return false;
      Id = GetIntegerValue(V);
      return true;
    };
    // The first entry whose row identity is not below Id: found by where the identities
    // would lie (given in order, most rows are where their identity says), halving
    // every other step.
    auto lowerBound = [&](std::uint32_t Id) {
      if (!peek) return dm.RowIdLowerBound(a->Items.data(), n, Id);
      std::int32_t lo = -1, hi = n;  // below Id at lo, not below at hi
      std::uint32_t low = 0, high = std::max(std::uint32_t(std::max(dm.TableHeader.LastAutoInc, 0)), Id) + 1u;
      for (bool halve = false; hi - lo > 1 && !peekFailed; halve = !halve) {
        std::int64_t at = lo + (hi - lo) / 2;
        if (!halve && high > low)
          at = lo + 1 + std::int64_t(double(Id - low) * double(hi - lo - 1) / double(high - low));
        at = std::clamp<std::int64_t>(at, std::int64_t(lo) + 1, std::int64_t(hi) - 1);
        const std::uint32_t v = RowIdOf(dm.RecordsCache->GetRecordPtr(entry(std::int32_t(at))));
        if (v < Id) {
          lo = std::int32_t(at);
          low = v;
        } else {
          hi = std::int32_t(at);
          high = v;
        }
      }
      return hi;
    };
    std::int64_t id = 0;
    if (Range.HasLow && idOf(Range.Low, id) && id > 0) Lo = lowerBound(std::uint32_t(id));
    if (Range.HasHigh && idOf(Range.High, id)) Hi = id < 0 ? 0 : lowerBound(std::uint32_t(id) + 1u);
    if (peekFailed) return again();
    if (Hi < Lo) Hi = Lo;
    return true;
  }
  std::vector<std::uint8_t> image(std::size_t(dm.RecordSize), 0);
  // The first entry whose leading key is not below the image's (Upper: above it).
  auto bound = [&](bool Upper) {
    std::int32_t lo = 0, hi = n;
    while (lo < hi) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      const int c = CompareRecordKeys(IndexNo, dm.RecordsCache->GetRecordPtr(entry(mid)), image.data(), 1);
      if (c < 0 || (Upper && c == 0)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  if (Range.HasLow && WriteKeyBound(dm, Range.FieldNo, Range.Low, image.data())) Lo = bound(false);
  std::fill(image.begin(), image.end(), std::uint8_t(0));
  if (Range.HasHigh && WriteKeyBound(dm, Range.FieldNo, Range.High, image.data())) Hi = bound(true);
  if (peekFailed) return again();
  if (Hi < Lo) Hi = Lo;
  return true;
}

bool TQorDataset::RebuildFromKeyRange(std::int32_t Remembered) {
  TQorDataManager& dm = *DataManager;
  const std::int32_t fieldCount = dm.TableHeader.FieldCount;
  // An index whose leading key is the range's field, ascending and with case (texts
  // compared as the condition compares them); the current index first, as its order
  // is the list's.
  const TKeyRange* range = nullptr;
  std::int32_t index = -1;
  auto serves = [&](std::int32_t I, const TKeyRange& R) {
    const IndexHeaderType& h = dm.IndexHeaders[std::size_t(I)];
    if (h.FieldCount < 1 || h.Fields.empty()) return false;
    const std::int32_t want = R.FieldNo >= fieldCount ? -1 : R.FieldNo;
    if (h.Fields[0] != want || h.AllDescending || !(h.Ascending[0] & 1u)) return false;
    if (want >= 0 && (h.AllCaseInsensitive || (h.CaseInsensitive[0] & 1u))) return false;
    return true;
  };
  for (const auto& r : KeyRanges) {
    if (r->FieldNo < 0 || r->FieldNo > fieldCount) continue;
    if (serves(CurrentIndex, *r)) {
      range = r.get();
      index = CurrentIndex;
      break;
    }
    if (index >= 0) continue;
    for (std::int32_t i = 0; i < std::int32_t(dm.IndexHeaders.size()); ++i)
      if (serves(i, *r)) {
        range = r.get();
        index = i;
        break;
      }
  }
  if (!range) return false;
  EnsureIndexBuilt(index);
  std::int32_t lo = 0, hi = 0;
  if (!KeyRangeEntries(*range, index, lo, hi)) return false;
  const std::int32_t recordCount = dm.TableHeader.RecordCount;
  // The range's entries: read from the file's blocks while the array waits there and
  // the range is a small part of it, else from the array.
  std::vector<std::int32_t> peeked;
  bool fromPeek = false;
  if (dm.IndexArrays.WaitsInFile(std::size_t(index)) && std::int64_t(hi - lo) * 8 <= dm.IndexArrays.RecordsWaiting()) {
    peeked.resize(std::size_t(hi - lo));
    fromPeek = true;
    for (std::int32_t k = lo; fromPeek && k < hi; ++k) {
      std::int32_t& r = peeked[std::size_t(k - lo)];
      fromPeek = dm.IndexArrays.Peek(std::size_t(index), k, r) && r >= 0 && r < recordCount;
    }
  }
  const std::int32_t* const items = fromPeek ? peeked.data() : dm.IndexArrays[std::size_t(index)]->Items.data();
  const std::int32_t base = fromPeek ? lo : 0;  // items[k - base] is entry k
  const TQorGivenRecords given(*this);
  std::int32_t matched = 0;
  // Takes a record that passed, in list order; false once the row limits are met.
  auto take = [&](std::int32_t R) {
    ++matched;
    if (FirstRow > 1 && matched < FirstRow) return true;
    if (MaxRows >= 0 && std::int32_t(RecordList.size()) >= MaxRows) return false;
    RecordList.push_back(R);
    return !(MaxRows >= 0 && std::int32_t(RecordList.size()) >= MaxRows);
  };
  const bool limited = FirstRow > 1 || MaxRows >= 0;
  const bool backwards = ListRunsBackwards();
  const std::int32_t count = hi - lo;
  if (index == CurrentIndex && backwards && (limited || count <= 4096)) {
    // The range is in list order read from its end: read so, stopping at the limits.
    ListIndexBackwards(index, lo, hi, [&](std::int32_t R) { return ConditionHoldsFor(R); });
  } else if (index == CurrentIndex && !backwards && (limited || count <= 4096 || index == 0)) {
    // The range is in list order: read in it, stopping at the row limits.
    for (std::int32_t k = lo; k < hi; ++k) {
      const std::int32_t r = items[k - base];
      if (ConditionHoldsFor(r) && !take(r)) break;
    }
  } else {
    // The records in file order (reading them in index order would load a block of the
    // file for each), then the ones that passed in the list's order.
    std::vector<std::int32_t> passed(items + (lo - base), items + (hi - base));
    std::sort(passed.begin(), passed.end());
    passed.erase(std::remove_if(passed.begin(), passed.end(), [&](std::int32_t R) { return !ConditionHoldsFor(R); }),
                 passed.end());
    if (dm.IsRowIdKey(CurrentIndex)) {
      std::vector<std::pair<std::uint32_t, std::int32_t>> byId;
      byId.reserve(passed.size());
      for (std::int32_t r : passed) byId.emplace_back(RowIdOf(dm.RecordsCache->GetRecordPtr(r)), r);
      std::sort(byId.begin(), byId.end());
      if (backwards) std::reverse(byId.begin(), byId.end());
      for (const auto& [id, r] : byId)
        if (!take(r)) break;
    } else if (backwards) {
      // Met in a walk of the current index from its end.
      EnsureIndexBuilt(CurrentIndex);
      std::vector<bool> in(std::size_t(recordCount), false);
      for (std::int32_t r : passed)
        if (r >= 0 && r < recordCount) in[std::size_t(r)] = true;
      ListIndexBackwards(CurrentIndex, 0, std::min(dm.IndexArrays[std::size_t(CurrentIndex)]->Count, recordCount),
                         [&](std::int32_t R) { return R >= 0 && R < recordCount && in[std::size_t(R)]; });
    } else {
      // Equal keys of the current index keep the index's own order: the passing
      // records are met in a walk of it.
      EnsureIndexBuilt(CurrentIndex);
      const TaaIntArray& order = *dm.IndexArrays[std::size_t(CurrentIndex)];
      const std::int32_t n = std::min(order.Count, recordCount);
      std::vector<bool> in(std::size_t(recordCount), false);
      for (std::int32_t r : passed)
        if (r >= 0 && r < recordCount) in[std::size_t(r)] = true;
      for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t r = order.Items[std::size_t(k)];
        if (r >= 0 && r < recordCount && in[std::size_t(r)] && !take(r)) break;
      }
    }
  }
  CopyChangeCounter();
  Position = Remembered >= 0 && Remembered < recordCount ? FindPhysRecNoPosition(Remembered) : -1;
  return true;
}

void TQorDataset::RebuildRecordList() {
  if (IsUpdating() || !TableOpen || !DataManager) return;
  TQorSessionLock lock(GetSession());
  TQorDataManager& dm = *DataManager;
  if (CurrentIndex < 0 || std::size_t(CurrentIndex) >= dm.IndexHeaders.size()) CurrentIndex = 0;
  const std::int32_t remembered =
      Position >= 0 && Position < std::int32_t(RecordList.size()) ? RecordList[std::size_t(Position)] : -1;
  RecordList.clear();
  ListBuilt = true;
  FindListStale = true;
  const std::int32_t recordCount = dm.TableHeader.RecordCount;
  if (MaxRows == 0) {
    // No row may show: nothing needs reading.
    CopyChangeCounter();
    Position = -1;
    return;
  }
  // A key range serves the SQL condition alone: with a master range, a Filter, its
  // event or DISTINCT the whole table is read.
  if (FilterExpression && !KeyRanges.empty() && DistinctFields.empty() && !HasActiveFilter() &&
      !(Filtered() && OnFilterRecord()) && !IsMasterLinkUsable() && RebuildFromKeyRange(remembered))
    return;
  // The master range and the Filter are evaluated over the whole table at once, one
  // bit per record; the later conditions clear bits of that set.
  std::unique_ptr<TBitsArray> own;
  TBitsArray* bits = nullptr;
  if (IsMasterLinkUsable()) {
    BuildMasterCondition(MasterLink->LinkedFields);
    own = std::make_unique<TBitsArray>(recordCount);
    FlagMasterRange(*own);
    bits = own.get();
  }
  if (HasActiveFilter()) {
    PrepareFilterParser();
    FilterParser->Parse();
    TBitsArray* filter = FilterParser->ResultStack[0].get();
    if (bits) bits->AndWith(*filter);
    else bits = filter;
  }
  const bool askEvent = Filtered() && OnFilterRecord();
  if (!bits && (askEvent || FilterExpression || !DistinctFields.empty())) {
    own = std::make_unique<TBitsArray>(recordCount);
    own->Fill(1);
    bits = own.get();
  }
  EnsureIndexBuilt(CurrentIndex);
  // TOP n over an index still in its file, with nothing that reads every row: its first
  // entries are read from the file's blocks, not the whole array.
  if (!bits && !FilterExpression && DistinctFields.empty() && MaxRows >= 0 && !ListRunsBackwards() &&
      dm.IndexArrays.WaitsInFile(std::size_t(CurrentIndex))) {
    const std::int32_t n = std::min(dm.IndexArrays.RecordsWaiting(), recordCount);
    const std::int64_t skip = FirstRow > 1 ? FirstRow - 1 : 0;
    const std::int32_t want = std::int32_t(std::min<std::int64_t>(skip + MaxRows, n));
    std::vector<std::int32_t> first(std::size_t(want), 0);
    bool read = std::int64_t(want) * 8 <= n;
    for (std::int32_t k = 0; read && k < want; ++k) {
      std::int32_t& r = first[std::size_t(k)];
      read = dm.IndexArrays.Peek(std::size_t(CurrentIndex), k, r) && r >= 0 && r < recordCount;
    }
    if (read) {
      IndexEntriesWalked += want;
      if (skip < want) RecordList.assign(first.begin() + std::ptrdiff_t(skip), first.end());
      CopyChangeCounter();
      Position = remembered >= 0 && remembered < recordCount ? FindPhysRecNoPosition(remembered) : -1;
      return;
    }
  }
  const TaaIntArray& a = *dm.IndexArrays[std::size_t(CurrentIndex)];
  const std::int32_t n = std::min(a.Count, recordCount);
  if (askEvent) ApplyFilterEvent(*bits, a, n);
  if (FilterExpression) ApplyFilterExpression(*bits, a, n);
  if (!DistinctFields.empty()) ApplyDistinct(*bits);
  const bool limited = FirstRow > 1 || MaxRows >= 0;
  const bool backwards = ListRunsBackwards();
  // A Filter or master range that leaves a few records (the catalogue opens one row by
  // its identity) in row-identity order: they are listed by that order, without a walk
  // of the index.
  bool fewListed = false;
  if (bits && !backwards && !askEvent && !FilterExpression && DistinctFields.empty() && n == recordCount &&
      dm.IsRowIdKey(CurrentIndex)) {
    const std::size_t most = std::size_t(std::max(64, n / 64));
    std::vector<std::pair<std::uint32_t, std::int32_t>> few;
    const std::uint8_t* b = bits->Items.data();
    const std::int32_t end = std::min({bits->Count, n, std::int32_t(bits->Items.size())});
    bool fits = true;
    for (std::int32_t r = 0; fits && r < end;) {
      if (r + 8 <= end) {
        std::uint64_t w;
        std::memcpy(&w, b + r, 8);
        if (w == 0) {
          r += 8;
          continue;
        }
      }
      if (b[r]) {
        few.emplace_back(RowIdOf(dm.RecordsCache->GetRecordPtr(r)), r);
        fits = few.size() <= most;
      }
      ++r;
    }
    if (fits) {
      std::sort(few.begin(), few.end());
      std::int32_t matched = 0;
      for (const auto& [id, r] : few) {
        ++matched;
        if (FirstRow > 1 && matched < FirstRow) continue;
        if (MaxRows >= 0 && std::int32_t(RecordList.size()) >= MaxRows) break;
        RecordList.push_back(r);
      }
      fewListed = true;
    }
  }
  if (backwards) {
    ListIndexBackwards(CurrentIndex, 0, n,
                       [&](std::int32_t R) { return !bits || (R < bits->Count && bits->GetItem(R)); });
  } else if (fewListed) {
    // Listed above.
  } else if (!bits && !limited) {
    IndexEntriesWalked += n;
    RecordList.assign(a.Items.begin(), a.Items.begin() + n);
  } else {
    RecordList.reserve(std::size_t(MaxRows >= 0 ? std::min(MaxRows, n) : n));
    std::int32_t matched = 0;
    IndexEntriesWalked += n;
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t r = a.Items[std::size_t(k)];
      if (bits && (r >= bits->Count || !bits->GetItem(r))) continue;
      ++matched;
      if (FirstRow > 1 && matched < FirstRow) continue;
      if (MaxRows >= 0 && std::int32_t(RecordList.size()) >= MaxRows) break;
      RecordList.push_back(r);
    }
  }
  CopyChangeCounter();
  // The cursor stays on its record while that is still visible.
  Position = -1;
  if (remembered >= 0 && remembered < recordCount && (!bits || (remembered < bits->Count && bits->GetItem(remembered))))
    Position = FindPhysRecNoPosition(remembered);
}
