// TQorDataset: the record-list rebuild and the restrictions it applies, in this order:
// Filter, the SQL condition, DISTINCT and the row limits; and the services through
// which the SQL engine sets the last three.
#include <algorithm>
#include <cstring>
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
  const bool savedGiven = GivenRecord;
  const std::int32_t savedRecNo = GivenRecNo;
  GivenRecord = true;
  const auto restore = core::OnScopeExit([&] {
    GivenRecord = savedGiven;
    GivenRecNo = savedRecNo;
  });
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
    GivenRecNo = r;
    TETblValue v;
    EvaluateCondition(*FilterExpression, this, v);
    if (!ConditionHolds(v, ecRestrictFilterNotBoolean)) Bits.SetItem(r, 0);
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
  const TaaIntArray& a = *dm.IndexArrays[std::size_t(CurrentIndex)];
  const std::int32_t n = std::min(a.Count, recordCount);
  if (askEvent) ApplyFilterEvent(*bits, a, n);
  if (FilterExpression) ApplyFilterExpression(*bits, a, n);
  if (!DistinctFields.empty()) ApplyDistinct(*bits);
  const bool limited = FirstRow > 1 || MaxRows >= 0;
  if (!bits && !limited) {
    RecordList.assign(a.Items.begin(), a.Items.begin() + n);
  } else {
    RecordList.reserve(std::size_t(MaxRows >= 0 ? std::min(MaxRows, n) : n));
    std::int32_t matched = 0;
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
