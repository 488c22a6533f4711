// TQorDataset: master-detail. The master's current values restrict the record list
// to the records whose leading key fields of the current index equal them. The
// conditions are built from the field values themselves (equality per linked field,
// IS NULL for a NULL or empty value), never from text that would be parsed again: a
// parse would lose digits of floats and milliseconds of dates to the locale's format
// and match strings as prefixes.
#include "db/engine/QorTable_MasterLink.h"

#include "db/common/ETblSQLTypes.h"
#include "db/engine/QorTable.h"

namespace qordatasetmaster {

bool IsTextType(TFieldType T) {
  return T == ftString || T == ftWideString || T == ftFixedChar || T == ftMemo || T == ftFmtMemo;
}

}  // namespace qordatasetmaster

TDataSource* TQorDataset::GetDataSource() const { return MasterLink->DataSource(); }

TField* TQorDataset::GetIndexField(std::int32_t I) {
  if (!DataManager || std::size_t(CurrentIndex) >= DataManager->IndexHeaders.size() ||
      I >= DataManager->IndexHeaders[std::size_t(CurrentIndex)].FieldCount || I < 0)
    throw Exception("Error in TQorDataSet.GetIndexField - invalid index, index = " + std::to_string(I) + ".");
  const std::int32_t f = DataManager->IndexHeaders[std::size_t(CurrentIndex)].Fields[std::size_t(I)];
  if (f < 0 || f >= DataManager->TableHeader.FieldCount) return FindField(DataManager->TableHeader.IdFieldName);
  TField* field = Fields().FieldByNumber(f + 1);
  if (!field)
    throw Exception("Error in TQorDataSet.GetIndexField - no such field, FieldNo = " + std::to_string(f + 1) + ".");
  return field;
}

bool TQorDataset::IsMasterLinkUsable() {
  if (!MasterLink->Active() || MasterLink->LinkedFields.empty() || !DataManager) return false;
  if (std::size_t(CurrentIndex) >= DataManager->IndexHeaders.size()) return false;
  const std::size_t n = MasterLink->LinkedFields.size();
  if (std::size_t(DataManager->IndexHeaders[std::size_t(CurrentIndex)].FieldCount) < n) return false;
  const IndexHeaderType& h = DataManager->IndexHeaders[std::size_t(CurrentIndex)];
  for (std::size_t i = 0; i < n; ++i) {
    // A key field the dataset has no field object for makes the link unusable (no raise).
    const std::int32_t f = h.Fields[i];
    TField* detail = f < 0 || f >= DataManager->TableHeader.FieldCount ? FindField(DataManager->TableHeader.IdFieldName)
                                                                       : Fields().FieldByNumber(f + 1);
    if (!detail) return false;
    const TFieldType a = MasterLink->LinkedFields[i]->DataType(), b = detail->DataType();
    if (a != b && !(IsNumericType(std::uint8_t(a)) && IsNumericType(std::uint8_t(b)))) return false;
  }
  return true;
}

void TQorDataset::BuildMasterCondition(const std::vector<TField*>& LinkedFields) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !SearchOps) return;
  const IndexHeaderType& h = DataManager->IndexHeaders[std::size_t(CurrentIndex)];
  if (h.FieldCount == 0) return;
  TSearchOperations ops;
  for (std::size_t i = 0; i < LinkedFields.size(); ++i) {
    TField* master = LinkedFields[i];
    GetIndexField(std::int32_t(i));  // raises for more master fields than keys
    TSearchOperation op;
    op.FieldNo = h.Fields[i] >= DataManager->TableHeader.FieldCount ? -1 : h.Fields[i];
    op.FieldName =
        op.FieldNo < 0 ? DataManager->TableHeader.IdFieldName : DataManager->FieldHeaders[std::size_t(op.FieldNo)].Name;
    op.PartialMatch = 0;
    if (master->IsNull() || (qordatasetmaster::IsTextType(master->DataType()) && master->AsString().empty())) {
      op.Operator = soIsNull;
      SearchOps->PrepareValueBuffer(op.FieldNo, op.Operator, op.Value, "");
    } else {
      op.Operator = soEqual;
      FillLocateValue(op, master->AsVariant());
    }
    ops.push_back(std::move(op));
  }
  MasterOperations = std::move(ops);
}

bool TQorDataset::MasterConditionHolds(const std::uint8_t* Record) {
  for (const TSearchOperation& op : MasterOperations)
    if (!SearchOps->IsRecordMatches(op, FilterNoPartialCompare, Record)) return false;
  return true;
}

void TQorDataset::FlagMasterRange(TBitsArray& Bits) {
  Bits.Fill(1);
  TBitsArray one(Bits.Count);
  for (const TSearchOperation& op : MasterOperations) {
    one.Fill(0);
    SearchOps->FlagMatchedRecords(op, FilterNoPartialCompare, one);
    Bits.AndWith(one);
  }
}

void TQorDataset::MasterChanged(TQorMasterDataLink* Link) {
  TQorSessionLock lock(GetSession());
  if (Active()) DoBeforeScroll();
  BuildMasterCondition(Link->LinkedFields);
  if (TableOpen && Active()) {
    RereadActiveRecord();
    Refresh();
    DoAfterScroll();
  }
}

void TQorDataset::MasterDisabled(TQorMasterDataLink* /*Link*/) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen) return;
  MasterOperations.clear();
  RebuildRecordList();
  if (Active()) {
    RereadActiveRecord();
    Refresh();
  }
}

void TQorDataset::RefreshMaster() {
  TQorSessionLock lock(GetSession());
  if (!MasterLink->Active() || MasterLink->LinkedFields.empty()) return;
  if (Active()) DoBeforeScroll();
  if (MasterLink->DataSet()) MasterLink->DataSet()->Refresh();
  BuildMasterCondition(MasterLink->LinkedFields);
  RebuildRecordList();
  if (Active()) {
    RereadActiveRecord();
    Refresh();
    DoAfterScroll();
  }
}
