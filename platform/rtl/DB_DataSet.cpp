// TDataSet's open and close, its field objects and field access, the part of the dataset every
// engine shares; navigation and editing follow in units of their own.
#include <algorithm>
#include <cstring>

#include "platform/core/ScopeGuard.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/DB_NativeValueBuffer.h"

using namespace dbconsts;

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), fieldDefs_(this), fields_(this) {}

// Destroying() runs first, so a close from here on finds csDestroying set and fires no close
// events. The state is set directly rather than through SetState, which would announce it to the
// data sources.
TDataSet::~TDataSet() {
  Destroying();
  // A descendant has normally closed already; what is left is released with the
  // framework's own buffer operations.
  if (!buffers_.empty()) FreeBuffers();
  state_ = dsInactive;
  DestroyFields();
  // Iterates over a copy, so a source that leaves dataSources_ during SetDataSet(nullptr) cannot
  // invalidate the loop.
  std::vector<TDataSource*> sources = dataSources_;
  for (TDataSource* ds : sources) ds->SetDataSet(nullptr);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, this);
}

// ---------------------------------------------------------------------------------
// Opening and closing

void TDataSet::SetActive(bool Value) {
  // While the component is being streamed in, the value is only remembered. Loaded opens the
  // dataset once the properties are in place.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) {
    streamedActive_ = Value;
    return;
  }
  if (Active() == Value) return;
  if (Value) {
    Fire(BeforeOpen);
    // Set without SetState, so the sources hear nothing of dsOpening. Their first news is dsBrowse
    // below, or nothing at all if the open fails.
    state_ = dsOpening;
    {
      // What the failed close throws is dropped: the open's own error is the one to report.
      auto failed = core::OnScopeFailure([this] {
        state_ = dsInactive;
        CloseCursor();
      });
      OpenCursor(false);
    }
    SetState(dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    bool destroying = ComponentState().Contains(csDestroying);
    if (!destroying) Fire(BeforeClose);
    // The state changes before the cursor goes, so sources are told of the close while the buffers
    // still exist. During destruction only the two events are skipped; the close itself still
    // runs.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying) Fire(AfterClose);
  }
}

void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery) InternalInitFieldDefs();
  else DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Must be read before InternalOpen, which may create field objects; after that the count no
  // longer tells whether the fields existed beforehand.
  defaultFields_ = fields_.Count() == 0;
  InternalOpen();
  internalOpenComplete_ = true;
  UpdateBufferCount();
  ClearBuffers();
  InternalFirst();
  GetNextRecords();
  bof_ = true;
}

// Also runs after an open that failed part way and after a definitions-only open, so InternalClose
// must cope with a cursor that was never completely opened. The buffers are released first, while
// the cursor is still there.
void TDataSet::CloseCursor() {
  FreeBuffers();
  ClearBuffers();
  internalOpenComplete_ = false;
  InternalClose();
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // Opened only to learn the definitions. After a failed open the close's own error is
  // dropped (the guard keeps the first one); after a good one it reaches the caller.
  auto close = core::OnScopeExit([this] { CloseCursor(); });
  // The guard above is already armed, so the cursor is closed whether this returns or throws.
  OpenCursor(true);
}

void TDataSet::UpdateFieldDefs() { fieldDefs_.Update(); }

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) {
    // Cleared before opening, so a failed open is not left pending for another Loaded call.
    streamedActive_ = false;
    SetActive(true);
  }
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove)
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), AComponent), dataSources_.end());
}

// ---------------------------------------------------------------------------------
// Fields

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    TFieldDef* def = fieldDefs_.Items(i);
    // A field that already exists under the definition's name is kept, so this only fills gaps and
    // can be repeated without making duplicates.
    if (def->DataType != ftUnknown && !FindField(def->Name)) def->CreateField(this);
  }
}

void TDataSet::DestroyFields() {
  while (fields_.Count() > 0) {
    TField* f = fields_.Fields(fields_.Count() - 1);
    fields_.Remove(f);
    // Detached before deletion, so the field no longer points at this dataset while its destructor
    // runs.
    f->dataSet_ = nullptr;
    delete f;
  }
}

void TDataSet::BindFields(bool Binding) {
  // Starts again from zero, so repeated binding does not make the calculated area grow.
  calcFieldsSize_ = 0;
  for (int i = 0; i < fields_.Count(); ++i) {
    TField* f = fields_.Fields(i);
    if (!Binding) {
      f->Bind(false);
      if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) f->fieldNo_ = 0;
      continue;
    }
    if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
      // Each has a has-a-value byte followed by its data in the calculated area.
      f->fieldNo_ = -1;
      // Two calculated fields with data sizes 4 and 8 get offsets 0 and 5, and the area ends up 14
      // bytes long.
      f->offset_ = calcFieldsSize_;
      calcFieldsSize_ += f->DataSize() + 1;
    } else {
      TFieldDef* def = fieldDefs_.Find(f->FieldName());
      // Types must match exactly, with two exceptions: a string field accepts a fixed-char column,
      // and a blob field accepts any type from ftBlob to ftTypedBinary. The second test depends on
      // the order of the enumerators.
      bool sameKind = f->DataType() == def->DataType || (f->DataType() == ftString && def->DataType == ftFixedChar) ||
          (f->IsBlob() && def->DataType >= ftBlob && def->DataType <= ftTypedBinary);
      if (!sameKind)
        DatabaseErrorFmt(SFieldTypeMismatch,
                         {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType)}, this);
      f->fieldNo_ = def->FieldNo;
    }
    f->Bind(true);
  }
}

TField* TDataSet::FieldByName(const std::string& FieldName) const { return fields_.FieldByName(FieldName); }

// Appends to List without clearing it, in the order the names are given.
void TDataSet::GetFieldList(std::vector<TField*>& List, const std::string& FieldNames) const {
  for (const std::string& name : ExtractFieldNames(FieldNames)) List.push_back(FieldByName(name));
}

void TDataSet::GetFieldNames(TStrings& List) const {
  List.Clear();
  if (fields_.Count() > 0) {
    for (int i = 0; i < fields_.Count(); ++i) List.Add(fields_.Fields(i)->FieldName());
    return;
  }
  // Without field objects the names come from the definitions, and refreshing those modifies the
  // dataset, hence the cast in a const method.
  const_cast<TDataSet*>(this)->UpdateFieldDefs();
  for (int i = 0; i < fieldDefs_.Count(); ++i) List.Add(fieldDefs_.Items(i)->Name);
}

// One name yields the plain value; names joined by semicolons yield an array in the same order.
// CalcLookupValue relies on this for keys of several fields.
Variant TDataSet::FieldValues(const std::string& FieldName) const {
  if (FieldName.find(';') == std::string::npos) return FieldByName(FieldName)->Value();
  std::vector<TField*> list;
  GetFieldList(list, FieldName);
  std::vector<Variant> values;
  for (TField* f : list) values.push_back(f->Value());
  return VarArrayOf(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& FieldName, const Variant& Value) {
  if (FieldName.find(';') == std::string::npos) {
    FieldByName(FieldName)->SetValue(Value);
    return;
  }
  std::vector<TField*> list;
  GetFieldList(list, FieldName);
  // Value must be an array indexed from 0 with an element for each named field. If one assignment
  // throws, the fields before it keep their new values.
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetValue(Value[static_cast<int>(i)]);
}

bool TDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
  // A null Buffer leaves nothing to convert, so it goes straight to the native overload, as in
  // SetFieldData.
  if (NativeFormat || !Buffer) return GetFieldData(Field, Buffer);
  std::vector<char> native(static_cast<std::size_t>(Field->NativeSize()), 0);
  // On false, Buffer is left untouched.
  if (!GetFieldData(Field, native.data())) return false;
  DataConvert(Field, native.data(), Buffer, false);
  return true;
}

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
  if (NativeFormat || !Buffer) {
    SetFieldData(Field, Buffer);
    return;
  }
  // Dates and times, the common case, convert on the stack.
  dbnative::TNativeValueBuffer native(static_cast<std::size_t>(std::max(Field->NativeSize(), 0)));
  DataConvert(Field, Buffer, native.data(), true);
  SetFieldData(Field, native.data());
}

void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  switch (Field->DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime: {
      if (ToNative) {
        TDateTime dt;
        std::memcpy(&dt, Source, sizeof dt);
        TDateTimeRec rec{};
        TTimeStamp ts = DateTimeToTimeStamp(dt);
        // Only the part the type stores is kept: 2.75 in a ftTime field becomes 64,800,000
        // milliseconds and reads back as 0.75.
        if (Field->DataType() == ftDate) rec.Date = ts.Date;
        else if (Field->DataType() == ftTime) rec.Time = ts.Time;
        else rec.DateTime = TimeStampToMSecs(ts);
        // The whole record is copied whatever the type, so the native side needs sizeof rec bytes
        // even for a plain date or time.
        std::memcpy(Dest, &rec, sizeof rec);
      } else {
        TDateTimeRec rec;
        std::memcpy(&rec, Source, sizeof rec);
        TDateTime dt;
        if (Field->DataType() == ftDate) dt = TimeStampToDateTime(TTimeStamp{0, rec.Date});
        else if (Field->DataType() == ftTime) dt = static_cast<double>(rec.Time) / MSecsPerDay;
        else dt = TimeStampToDateTime(MSecsToTimeStamp(rec.DateTime));
        std::memcpy(Dest, &dt, sizeof dt);
      }
      break;
    }
    case ftWideString: {
      // Size counts bytes here: 20 gives room for 10 characters. Longer text is cut to 10 and the
      // terminator goes in slot 10, so the native buffer needs 22 bytes.
      const std::size_t room = static_cast<std::size_t>(Field->Size()) / 2;  // characters
      if (ToNative) {
        const auto& text = *static_cast<const std::u16string*>(Source);
        std::size_t n = std::min(text.size(), room);
        char16_t* out = static_cast<char16_t*>(Dest);
        std::memcpy(out, text.data(), n * 2);
        out[n] = 0;
      } else {
        // The non-native side is a std::u16string object, not raw characters. Reading stops at the
        // terminator or at the field's room, whichever comes first.
        const char16_t* in = static_cast<const char16_t*>(Source);
        std::size_t n = 0;
        while (n < room && in[n]) ++n;
        static_cast<std::u16string*>(Dest)->assign(in, n);
      }
      break;
    }
    default: std::memcpy(Dest, Source, static_cast<std::size_t>(Field->DataSize())); break;
  }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* /*Field*/, TBlobStreamMode /*Mode*/) { return nullptr; }

void TDataSet::CloseBlob(TField* /*Field*/) {}

bool TDataSet::GetIsIndexField(TField* /*Field*/) { return false; }

// Does nothing here. A descendant that keeps calculated values must empty them in its override,
// since CalculateFields counts on it before each calculation.
void TDataSet::ClearCalcFields(TRecordBuffer /*Buffer*/) {}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (calcFieldsSize_ <= 0) return;
  // In dsCalcFields, DataEvent neither marks the record modified nor recalculates, so assigning
  // calculated fields cannot recurse into this method. The guard restores the state even if a
  // handler throws.
  TDataSetState saved = SetTempState(dsCalcFields);
  auto restore = core::OnScopeExit([this, saved] { RestoreState(saved); });
  CalculateFields(Buffer);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  calcBuffer_ = Buffer;
  ClearCalcFields(Buffer);
  // Lookup fields are filled before OnCalcFields fires, so the handler can use their values.
  for (int i = 0; i < fields_.Count(); ++i)
    if (fields_.Fields(i)->FieldKind() == fkLookup) CalcLookupValue(fields_.Fields(i));
  Fire(OnCalcFields);
}

void TDataSet::CalcLookupValue(TField* Field) {
  TDataSet* other = Field->LookupDataSet();
  // On each early return, and when nothing is found, the field stays as ClearCalcFields left it.
  if (!other || !other->Active()) return;
  Variant keys = FieldValues(Field->KeyFields);
  if (keys.IsNull()) return;
  Variant found = other->Lookup(Field->LookupKeyFields, keys, Field->LookupResultField);
  if (!found.IsNull()) Field->SetValue(found);
}

// ---------------------------------------------------------------------------------
// States and events

void TDataSet::SetState(TDataSetState Value) {
  // Setting the current state again keeps modified_ and announces nothing; a real change starts
  // unmodified.
  if (state_ == Value) return;
  state_ = Value;
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

// Must be paired with RestoreState, which takes the returned state. Unlike EnableControls,
// RestoreState sends no event when the count drops.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  TDataSetState old = state_;
  state_ = Value;
  ++disableCount_;  // nothing is announced from a temporary state
  return old;
}

void TDataSet::RestoreState(TDataSetState Value) {
  state_ = Value;
  --disableCount_;
}

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  switch (Event) {
    case deFieldChange: {
      TField* f = reinterpret_cast<TField*>(Info);
      if (state_ == dsCalcFields || state_ == dsInternalCalc || state_ == dsFilter || state_ == dsNewValue) break;
      if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) modified_ = true;
      if (state_ != dsSetKey) {
        // Calculated fields are refreshed before Change and before the sources are notified, so
        // both see values that match the edit.
        if (calcFieldsSize_ > 0 && AutoCalcFields && f->FieldKind() == fkData) GetCalcFields(ActiveBuffer());
        f->Change();
      }
      break;
    }
    case dePropertyChange: fieldDefs_.SetUpdated(false); break;
    default: break;
  }
  if (disableCount_ == 0) {
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* ds : sources) ds->DataEvent(Event, Info);
  } else if ((Event == deUpdateState && state_ == dsInactive) || Event == deLayoutChange) {
    // Events raised while disabled are dropped, but a close or layout change is remembered here,
    // upgrading the single event EnableControls sends.
    enableEvent_ = deLayoutChange;
  }
}

void TDataSet::DisableControls() {
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  // Closing and reopening while disabled leaves dsBrowse on both sides, so no state event is sent,
  // but the remembered deLayoutChange still reaches the sources.
  if (disableState_ != state_) DataEvent(deUpdateState, 0);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_, 0);
}

void TDataSet::DoBeforeScroll() {
  if (muted_ == 0) Fire(BeforeScroll);
}

void TDataSet::DoAfterScroll() {
  if (muted_ == 0) Fire(AfterScroll);
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }

void TDataSet::AddDataSource(TDataSource* Source) {
  dataSources_.push_back(Source);
  // Recounted after the list changes, so the new source is taken into account.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), Source), dataSources_.end());
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* DataSource) const { return DataSource && DataSource->IsLinkedTo(this); }

// ---------------------------------------------------------------------------------
// Filtering

// The framework only keeps the settings; the dataset applies them.
void TDataSet::SetFilterText(const std::string& Value) {
  // Runs before the assignment, so if it throws the old setting stays. The other filter setters
  // follow the same order.
  if (Active()) CheckBrowseMode();
  filterText_ = Value;
}

void TDataSet::SetFiltered(bool Value) {
  if (Active()) CheckBrowseMode();
  filtered_ = Value;
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
  if (Active()) CheckBrowseMode();
  filterOptions_ = Value;
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
  if (Active()) CheckBrowseMode();
  onFilterRecord_ = std::move(Value);
}

bool TDataSet::FindRecord(bool /*Restart*/, bool /*GoForward*/) { return false; }
