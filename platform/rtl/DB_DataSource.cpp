// Data sources and data links: how a dataset's changes of state and record reach the controls and
// detail datasets linked to it.
#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "platform/rtl/DB.h"

using namespace dbconsts;

// ---------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  Destroying();
  if (dataSet_) {
    dataSet_->RemoveDataSource(this);
    RemoveFreeNotification(dataSet_);
    dataSet_ = nullptr;
  }
  // Links outlive their source: they only forget it.
  std::vector<TDataLink*> links = links_;
  // Works on a copy because SetDataSource(nullptr) calls RemoveLink, which erases from links_
  // during the loop.
  for (TDataLink* link : links) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == dataSet_) return;
  // A dataset whose chain of masters comes back to this source would follow itself.
  if (ADataSet) {
    // Climbs from the new dataset to its master source, that source's dataset, and so on. If a
    // detail dataset takes its master from this source, the first step already meets it and the
    // assignment is refused before anything has changed.
    for (TDataSource* ds = ADataSet->DataSource(); ds; ds = ds->DataSet() ? ds->DataSet()->DataSource() : nullptr) {
      if (ds == this) DatabaseError(SCircularDataLink, this);
      if (!ds->DataSet()) break;
    }
  }
  if (dataSet_) {
    dataSet_->RemoveDataSource(this);
    RemoveFreeNotification(dataSet_);
  }
  dataSet_ = ADataSet;
  if (dataSet_) {
    // Asks to be told when the dataset is destroyed; Notification then clears the pointer.
    dataSet_->FreeNotification(this);
    dataSet_->AddDataSource(this);
  }
  // The new dataset may be in another state or be null, and links learn of either through their
  // state.
  NotifyState();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The dataset is going away, so only the pointer is dropped and nothing is called on it.
  if (Operation == opRemove && AComponent == dataSet_) {
    dataSet_ = nullptr;
    NotifyState();
  }
}

void TDataSource::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  NotifyState();
}

bool TDataSource::IsLinkedTo(const TDataSet* ADataSet) const {
  // Follow the chain of masters; a bound on the steps keeps a broken loop finite.
  const TDataSource* ds = this;
  for (int steps = 0; ds && steps < 1000; ++steps) {
    if (ds->dataSet_ == ADataSet) return true;
    if (!ds->dataSet_) break;
    ds = ds->dataSet_->DataSource();
  }
  return false;
}

void TDataSource::Edit() {
  // Only a browsing dataset is switched to editing; with AutoEdit off, the request of a control
  // has no effect.
  if (AutoEdit && dataSet_ && dataSet_->State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::AddLink(TDataLink* Link) {
  links_.push_back(Link);
  // The new link may show more rows than the window holds.
  if (dataSet_) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* Link) {
  links_.erase(std::remove(links_.begin(), links_.end(), Link), links_.end());
  // Without this link a smaller window may be enough.
  if (dataSet_) dataSet_->UpdateBufferCount();
}

void TDataSource::NotifyLinks(TDataEvent Event, std::intptr_t Info) {
  // A handler may add or remove links, so the loop runs over a copy and skips those no longer in
  // links_.
  std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(Event, Info);
}

// The state the links see: inactive while disabled or without a dataset.
void TDataSource::NotifyState() {
  TDataSetState s = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
  // A dataset still opening has no records to show yet, so links see it as inactive.
  if (s == dsOpening) s = dsInactive;
  bool changed = s != state_;
  state_ = s;
  // Sent even when the state is the same, as after exchanging one browsing dataset for another;
  // SetActive and SetEditing ignore what has not changed for them.
  NotifyLinks(deUpdateState, 0);
  if (changed && OnStateChange) OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // Handled before the inactive check, since this event is what makes an inactive source active.
  if (Event == deUpdateState) {
    NotifyState();
    return;
  }
  if (state_ == dsInactive) return;
  NotifyLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // Only deFieldChange carries a field in Info; for a scroll it is a row count and must not be
      // read as a pointer.
      if (OnDataChange) OnDataChange(this, Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------
// TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  if (dataSource_) dataSource_->RemoveLink(this);
  dataSource_ = nullptr;
}

void TDataLink::SetDataSource(TDataSource* ADataSource) {
  if (ADataSource == dataSource_) return;
  if (DataSourceFixed) DatabaseError(SDataSourceChange);
  if (dataSource_) dataSource_->RemoveLink(this);
  dataSource_ = ADataSource;
  if (dataSource_) dataSource_->AddLink(this);
  // Comes after both the old and new source have been dealt with, as active_ and editing_ are
  // derived from the new one.
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool Value) {
  if (readOnly_ == Value) return;
  readOnly_ = Value;
  UpdateState();
}

void TDataLink::SetBufferCount(int Value) {
  if (Value < 1) Value = 1;
  if (bufferCount_ == Value) return;
  bufferCount_ = Value;
  // The dataset takes the largest count among its links, so this value need not become its own.
  if (DataSet()) DataSet()->UpdateBufferCount();
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!ds || !active_) return 0;
  // Turns a window slot into a row of this link: slot 7 with firstRecord_ 5 is row 2.
  return ds->ActiveRecord() - firstRecord_;
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!ds || !active_) return 0;
  // A window of 10 records seen from slot 4 by a link of 3 rows gives 6, limited to 3.
  return std::clamp(ds->WindowRecordCount() - firstRecord_, 0, bufferCount_);
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  // Edit may be refused, so the answer is editing_, which the dataset's state event has updated by
  // now if editing began.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, DataEvent does not pass field changes on to RecordChanged, so a control is not
  // refreshed by the value it is just writing.
  updating_ = true;
  auto done = core::OnScopeExit([this] { updating_ = false; });
  UpdateData();
}

void TDataLink::SetActive(bool Value) {
  if (active_ == Value) return;
  active_ = Value;
  // A link starts at the top of the window whenever it turns active or inactive, and ActiveChanged
  // already sees this.
  firstRecord_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (editing_ == Value) return;
  editing_ = Value;
  EditingChanged();
}

void TDataLink::UpdateState() {
  bool active = dataSource_ && dataSource_->State() != dsInactive;
  SetActive(active);
  TDataSetState s = dataSource_ ? dataSource_->State() : dsInactive;
  // A read-only link never counts as editing, even while the dataset is being edited through
  // another one.
  SetEditing(active && !readOnly_ && (s == dsEdit || s == dsInsert || s == dsSetKey));
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  TDataSet* ds = DataSet();
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      // deRecordChange is sent with 0, so a null field here means the whole record.
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      // Keep this link's view of the window around the active record.
      int shift = Event == deDataSetScroll ? static_cast<int>(Info) : 0;
      int oldFirst = firstRecord_;
      // The window content moved by shift slots towards its start, so the same records now begin
      // that much earlier.
      firstRecord_ -= shift;
      if (ds) {
        int active = ds->ActiveRecord();
        if (active < firstRecord_) firstRecord_ = active;
        // Moves the view just far enough to show the active record in its last row: with 3 rows
        // and active slot 6 it begins at 6 - 3 + 1 = 4.
        if (active >= firstRecord_ + bufferCount_) firstRecord_ = active - bufferCount_ + 1;
        firstRecord_ = std::max(firstRecord_, 0);
      }
      if (Event == deDataSetScroll) DataSetScrolled(oldFirst - firstRecord_ + shift);
      else if (Event == deLayoutChange) LayoutChanged();
      else DataSetChanged();
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField*>(Info)); break;
    default: break;
  }
}
