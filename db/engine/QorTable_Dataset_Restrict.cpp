// TQorDataset: the record-list rebuild and the restrictions it applies, in this order:
// Filter, the SQL condition, DISTINCT and the row limits; and the services through
// which the SQL engine sets the last three.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/common/ETblExcept.h"
#include "db/common/ETblExpression.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Utils.h"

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

// Sets a flag for the life of the scope; restored on the way out, also on failure.
template <class T>
class TScopedValue {
public:
  TScopedValue(T& Target, T Value) : target_(Target), saved_(Target) { Target = Value; }
  ~TScopedValue() { target_ = saved_; }
  TScopedValue(const TScopedValue&) = delete;
  TScopedValue& operator=(const TScopedValue&) = delete;

private:
  T& target_;
  T saved_;
};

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
  TScopedValue<bool> foreign(ForeignBuffer, true);
  TScopedValue<TRecordBuffer> buffer(DirectInsertBuffer, Buffer);
  TETblValue v;
  EvaluateCondition(*FilterExpression, this, v);
  return ConditionHolds(v, 1071);
}

void TQorDataset::ApplyFilterExpression(TBitsArray& Bits, const TaaIntArray& Order, std::int32_t N) {
  TScopedValue<bool> given(GivenRecord, true);
  TScopedValue<std::int32_t> recNo(GivenRecNo, -1);
  for (std::int32_t k = 0; k < N; ++k) {
    const std::int32_t r = Order.Items[std::size_t(k)];
    // A record an earlier condition hid needs no evaluation.
    if (r >= Bits.Count || !Bits.GetItem(r)) continue;
    GivenRecNo = r;
    TETblValue v;
    EvaluateCondition(*FilterExpression, this, v);
    if (!ConditionHolds(v, 54)) Bits.SetItem(r, 0);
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
  if (DistinctIndex < 0) throw ETblException::CreateFmt(32, {TableName, DistinctFields});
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
  // The Filter is evaluated over the whole table at once, one bit per record; the later
  // conditions clear bits of that set.
  TBitsArray* bits = nullptr;
  if (HasActiveFilter()) {
    PrepareFilterParser();
    FilterParser->Parse();
    bits = FilterParser->ResultStack[0].get();
  }
  std::unique_ptr<TBitsArray> all;
  const bool restricted = FilterExpression || !DistinctFields.empty();
  if (!bits && restricted) {
    all = std::make_unique<TBitsArray>(recordCount);
    all->Fill(1);
    bits = all.get();
  }
  EnsureIndexBuilt(CurrentIndex);
  const TaaIntArray& a = *dm.IndexArrays[std::size_t(CurrentIndex)];
  const std::int32_t n = std::min(a.Count, recordCount);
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
