// TQorDataset: the restricted record list: Filtered and Filter through the Filter
// parser, the filter event, and the conditions a written record is tested against.
#include <algorithm>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_MasterLink.h"
#include "platform/core/ScopeGuard.h"

void TQorDataset::ApplyFilterOptions() {
  if (!FilterParser) return;
  std::uint8_t options = 0;
  if (FilterOptions().Contains(foCaseInsensitive)) options |= FilterCaseInsensitive;
  if (FilterOptions().Contains(foNoPartialCompare)) options |= FilterNoPartialCompare;
  FilterParser->Options = options;
}

void TQorDataset::PrepareFilterParser() {
  // A failed parse leaves the text in place with no operations: parse that again too,
  // so the error is raised rather than the filter silently dropped.
  if (FilterParser->Expression != Filter() || FilterParser->Operations.empty()) FilterParser->SetExpression(Filter());
}

bool TQorDataset::HasActiveFilter() const {
  if (!Filtered()) return false;
  const std::string& f = Filter();
  return std::any_of(f.begin(), f.end(), [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
}

bool TQorDataset::HasRecordRestrictions() const {
  // A first-row limit counts too: the table's index position of a written record is
  // then not its place in the list.
  return (MasterLink->Active() && !MasterLink->LinkedFields.empty()) || Filtered() || FilterExpression ||
      MaxRows != -1 || FirstRow > 1;
}

void TQorDataset::SetFiltered(bool Value) {
  TQorSessionLock lock(GetSession());
  TDataSet::SetFiltered(Value);
  if (!Active()) return;
  if (Value) {
    ApplyFilterOptions();
    FilterParser->SetExpression(Filter());
  }
  RebuildRecordList();
  First();
}

void TQorDataset::SetFilterText(const std::string& Value) {
  TQorSessionLock lock(GetSession());
  TDataSet::SetFilterText(Value);
  // Without this the list would keep showing the old filter's rows until the table changes.
  if (!Active() || !Filtered()) return;
  RebuildRecordList();
  First();
}

bool TQorDataset::RecordPassesFilterEvent(TRecordBuffer Buffer) {
  if (!Filtered() || !OnFilterRecord()) return true;
  const TRecordBuffer saved = FilterRecord;
  FilterRecord = Buffer;
  const TDataSetState state = SetTempState(dsFilter);
  const auto restore = core::OnScopeExit([&] {
    RestoreState(state);
    FilterRecord = saved;
  });
  bool accept = true;
  OnFilterRecord()(this, accept);
  return accept;
}

bool TQorDataset::RecordMatchesCursor(TRecordBuffer Buffer, bool AskFilterEvent) {
  bool result = true;
  if (IsMasterLinkUsable()) result = MasterConditionHolds(reinterpret_cast<const std::uint8_t*>(Buffer));
  if (result && HasActiveFilter()) {
    PrepareFilterParser();
    result = FilterParser->Evaluate(reinterpret_cast<const std::uint8_t*>(Buffer));
  }
  if (result) result = RecordMatchesFilterExpression(Buffer);
  if (result && AskFilterEvent && Filtered() && OnFilterRecord()) {
    const std::int32_t before = Position;
    const std::int32_t at = LocateRowId(RowIdOf(Buffer));
    if (at >= 0) Position = at;
    const auto back = core::OnScopeExit([&] {
      Position = before;
      RereadActiveRecord();
    });
    RereadActiveRecord();
    OnFilterRecord()(this, result);
  }
  return result;
}
