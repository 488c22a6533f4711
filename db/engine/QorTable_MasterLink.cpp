// TQorMasterDataLink: the master's notifications, passed on to the detail dataset.
#include "db/engine/QorTable_MasterLink.h"

#include <algorithm>

#include "db/engine/QorTable.h"
#include "platform/core/ScopeGuard.h"

TQorMasterDataLink::TQorMasterDataLink(TQorDataset* DetailDataSet) : DetailDataSet(DetailDataSet) {}

TDataSet* TQorMasterDataLink::GetDetailDataSet() { return DetailDataSet; }

void TQorMasterDataLink::SetFieldNames(const std::string& Value) {
  if (Value == FieldNames) return;
  FieldNames = Value;
  ActiveChanged();
}

// SetFieldNames and LayoutChanged come here too, so the list is looked up anew each time and keeps
// no pointer to a field from before.
void TQorMasterDataLink::ActiveChanged() {
  LinkedFields.clear();
  if (Active() && DataSet()) {
    // A lookup that throws midway leaves an empty list, which RecordChanged takes as no link.
    const auto forget = core::OnScopeFailure([this] { LinkedFields.clear(); });
    DataSet()->GetFieldList(LinkedFields, FieldNames);
  }
  // The list is refreshed even for a closed detail; only the events are held back.
  if (!DetailDataSet->Active() || DetailDataSet->ComponentState().Contains(csDestroying)) return;
  if (Active() && !LinkedFields.empty()) {
    if (OnMasterChanged) OnMasterChanged(this);
  } else if (OnMasterDisabled) {
    OnMasterDisabled(this);
  }
}

void TQorMasterDataLink::CheckBrowseMode() {
  if (DetailDataSet->Active()) DetailDataSet->CheckBrowseMode();
}

void TQorMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TQorMasterDataLink::RecordChanged(TField* Field) {
  if (!DataSource() || DataSource()->State() == dsSetKey || !DetailDataSet->Active() || LinkedFields.empty()) return;
  // A null Field passes this test and counts as a change of the whole record.
  if (Field && std::find(LinkedFields.begin(), LinkedFields.end(), Field) == LinkedFields.end()) return;
  if (OnMasterChanged) OnMasterChanged(this);
}
