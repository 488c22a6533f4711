/*
 * Keeps a table in memory and serves it to the dataset framework through fixed-size record
 * buffers. Stored rows live in rows_, while list_ holds the indexes of those that pass the master
 * link and the filters, and cur_ is a position in list_. The framework moves cur_ and fetches
 * images with GetRecord, fields read and write the buffer picked by CurrentBuffer, and posting
 * copies that buffer back into rows_. Any change to rows_ or to a filter condition has to be
 * followed by BuildList, since list_ stores plain indexes. BLOB edits wait in pendingBlobs_ until
 * a post stores them or a cancel drops them.
 */
#include "tests/platform/rtl/DBTestDataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePages.h"

namespace {

// Gives the bytes a value takes in the record image. Strings get room for a terminator; for wide
// strings Size counts bytes, so the terminator adds 2. A type that yields 0 takes up no space, and
// its offset equals that of the next column.
int NativeSizeOf(TFieldType t, int size) {
  switch (t) {
    case ftString:
    case ftFixedChar: return size + 1;
    case ftWideString: return size + 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime:
    case ftLargeint: return 8;
    case ftBytes: return size;
    case ftVarBytes: return size + 2;
    default: return 0;  // BLOBs live outside the record
  }
}

// Relies on the BLOB types being contiguous in the enumeration.
bool IsBlobType(TFieldType t) { return t >= ftBlob && t <= ftTypedBinary; }

const char* ModeName(TGetMode m) { return m == gmNext ? "next" : m == gmPrior ? "prior" : "current"; }

// Expects out to be zero-filled already: strings are copied without a terminator and cut at size,
// so the zeros left behind them end the text.
void Encode(TFieldType t, int size, const Variant& v, char* out) {
  switch (t) {
    case ftString:
    case ftFixedChar: {
      std::string s = v.AsString();
      std::memcpy(out, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(size)));
      break;
    }
    case ftWideString: {
      std::u16string s = v.AsWideString();
      // Rounds the limit down to whole 2-byte units, so a size of 5 copies at most 4 bytes and
      // never half a character.
      std::memcpy(out, s.data(), std::min<std::size_t>(s.size() * 2, static_cast<std::size_t>(size / 2 * 2)));
      break;
    }
    case ftSmallint:
    case ftWord: {
      auto x = static_cast<std::uint16_t>(v.AsInteger());
      std::memcpy(out, &x, 2);
      break;
    }
    case ftBoolean: {
      std::uint16_t x = v.AsBoolean() ? 1 : 0;
      std::memcpy(out, &x, 2);
      break;
    }
    case ftInteger:
    case ftAutoInc: {
      std::int32_t x = v.AsInteger();
      std::memcpy(out, &x, 4);
      break;
    }
    case ftLargeint: {
      std::int64_t x = v.AsInt64();
      std::memcpy(out, &x, 8);
      break;
    }
    case ftFloat:
    case ftCurrency: {
      double x = v.AsDouble();
      std::memcpy(out, &x, 8);
      break;
    }
    case ftBCD: {
      // Stored as an integer scaled by 10000, so 12.5 becomes 125000.
      auto x = static_cast<std::int64_t>(v.AsDouble() * 10000.0);
      std::memcpy(out, &x, 8);
      break;
    }
    case ftDate: {
      std::int32_t x = DateTimeToTimeStamp(v.AsDateTime()).Date;
      std::memcpy(out, &x, 4);
      break;
    }
    case ftTime: {
      std::int32_t x = DateTimeToTimeStamp(v.AsDateTime()).Time;
      std::memcpy(out, &x, 4);
      break;
    }
    case ftDateTime: {
      // Date and time are folded into one count of milliseconds, held as a double.
      double x = TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime()));
      std::memcpy(out, &x, 8);
      break;
    }
    case ftBytes: {
      std::string s = v.AsString();
      std::memcpy(out, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(size)));
      break;
    }
    default: break;
  }
}

}  // namespace

// A BLOB value being read or written; a writer hands its bytes to the record on
// destruction, as a table engine's BLOB stream does.
class TTestBlobStream : public TStringStream {
public:
  TTestBlobStream(TTestDataSet* D, TField* F, TBlobStreamMode M, std::string Value)
      : TStringStream(std::move(Value)), d_(D), f_(F), mode_(M) {}
  // For the writing modes the order matters: the new bytes are in pendingBlobs_ and the NULL mark
  // is updated before the change event, so a handler that reads the field sees the new value. The
  // stored row stays untouched until WriteRow.
  ~TTestBlobStream() override {
    if (mode_ != bmRead) {
      // FieldNo counts from 1, column indexes from 0.
      int n = f_->FieldNo() - 1;
      d_->pendingBlobs_[n] = DataString();
      if (TRecordBuffer b = d_->CurrentBuffer()) d_->SetNullIn(b, n, DataString().empty());
      d_->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(f_));
    }
    d_->CloseBlob(f_);
  }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    if (mode_ == bmRead) throw EDatabaseError("BLOB stream is read only");
    return TStringStream::Write(Buffer, Count);
  }

private:
  TTestDataSet* d_;
  TField* f_;
  TBlobStreamMode mode_;
};

// ---------------------------------------------------------------------------------

TDataSet* TTestMasterLink::GetDetailDataSet() { return detail_; }

// LinkedFields points at the master's field objects, so it is rebuilt whenever the master opens or
// closes. With the master closed it stays empty, which lifts the restriction, and the detail then
// shows rows of every master.
void TTestMasterLink::ActiveChanged() {
  LinkedFields.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(LinkedFields, MasterFields);
    } catch (...) {
      // GetFieldList may have added some fields before it failed; a half-filled list would link on
      // too few columns.
      LinkedFields.clear();
      throw;
    }
  }
  if (detail_->Active()) detail_->MasterChanged();
}

// A null Field means the whole record may have changed and makes the detail follow. A change to a
// single field matters only if it is one of the linked ones.
void TTestMasterLink::RecordChanged(TField* Field) {
  if (!detail_->Active() || LinkedFields.empty()) return;
  if (Field && std::find(LinkedFields.begin(), LinkedFields.end(), Field) == LinkedFields.end()) return;
  detail_->MasterChanged();
}

void TTestMasterLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

// ---------------------------------------------------------------------------------

TTestDataSet::TTestDataSet(TComponent* AOwner) : TDataSet(AOwner), masterLink_(this) {}

// Closing has to happen here, while the overrides of this class can still be called; in the base
// destructor virtual calls no longer reach them.
TTestDataSet::~TTestDataSet() {
  Destroying();
  Close();
}

// Lays the columns out one after another and drops all rows, because their images were built for
// the former layout. The dataset must be closed.
void TTestDataSet::SetColumns(std::vector<Column> Columns) {
  CheckInactive();
  columns_ = std::move(Columns);
  offsets_.clear();
  sizes_.clear();
  dataSize_ = 0;
  for (const Column& c : columns_) {
    offsets_.push_back(dataSize_);
    sizes_.push_back(NativeSizeOf(c.Type, c.Size));
    dataSize_ += sizes_.back();
  }
  // Behind the data come one NULL byte per column, the 4-byte row id and the 1-byte bookmark flag.
  // An ftInteger and an ftString of size 10 take 4 + 11 = 15 bytes, so the NULL bytes are at 15
  // and 16, the id at 17, the flag at 21, and the record size is 22.
  recordSize_ = dataSize_ + static_cast<int>(columns_.size()) + 4 + 1;
  rows_.clear();
  FieldDefs().SetUpdated(false);
}

// Values are matched to columns by position; columns without a value become NULL and surplus
// values are ignored. The row goes straight into rows_, without required checks or events.
void TTestDataSet::AddRow(const std::vector<Variant>& Values) {
  Row r;
  r.Id = nextId_++;
  r.Image.assign(static_cast<std::size_t>(dataSize_) + columns_.size(), '\0');
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Variant v = i < Values.size() ? Values[i] : Variant();
    bool null = v.IsNull() || v.IsEmpty();
    if (IsBlobType(columns_[i].Type)) {
      if (!null) r.Blobs[static_cast<int>(i)] = v.AsString();
      // An empty BLOB counts as NULL, the same rule the BLOB stream applies when it is destroyed.
      null = null || v.AsString().empty();
    } else if (!null) {
      Encode(columns_[i].Type, columns_[i].Size, v, r.Image.data() + offsets_[i]);
    }
    r.Image[static_cast<std::size_t>(dataSize_) + i] = null ? 1 : 0;
  }
  rows_.push_back(std::move(r));
  // Refreshes the visible list only; the cursor and the record buffers stay as they are.
  if (open_) BuildList();
}

// If the master is not active yet, the fields are resolved later by ActiveChanged. The visible
// list is not rebuilt here.
void TTestDataSet::SetMasterFields(const std::string& Fields) {
  masterLink_.MasterFields = Fields;
  masterLink_.LinkedFields.clear();
  if (masterLink_.Active()) masterLink_.DataSet()->GetFieldList(masterLink_.LinkedFields, Fields);
}

void TTestDataSet::MasterChanged() {
  ++masterLink_.Changes;
  if (!Active()) return;
  // Any edit in progress must be settled before the list is rebuilt, while cur_ still refers to
  // the old list.
  CheckBrowseMode();
  BuildList();
  First();
}

// ---- layout helpers

TRecordBuffer TTestDataSet::CurrentBuffer() const {
  // Picks the buffer that field access works on in the present state. Null means there is no
  // record, which GetFieldData reports as NULL and SetFieldData as an error. In dsFilter it is the
  // scratch buffer, which lets filter code read the row under test through ordinary fields.
  switch (State()) {
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc: return CalcBuffer();
    case dsFilter: return filterBuffer_;
    default: return nullptr;
  }
}

int TTestDataSet::BufferId(TRecordBuffer Buffer) const {
  std::int32_t id;
  // Copied bytewise because the id follows data of any length and need not be aligned.
  std::memcpy(&id, Buffer + dataSize_ + columns_.size(), 4);
  return id;
}

bool TTestDataSet::IsNullIn(TRecordBuffer Buffer, int Field) const { return Buffer[dataSize_ + Field] != 0; }
void TTestDataSet::SetNullIn(TRecordBuffer Buffer, int Field, bool Null) { Buffer[dataSize_ + Field] = Null ? 1 : 0; }

// Returns a position in rows_, whether or not the row is visible. Positions shift on insert and
// delete, ids do not.
int TTestDataSet::RowIndexOfId(int Id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Id == Id) return static_cast<int>(i);
  return -1;
}

// Returns a position in list_, the same scale as cur_; -1 also covers a stored row that is
// currently filtered out.
int TTestDataSet::ListIndexOfId(int Id) const {
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (rows_[static_cast<std::size_t>(list_[i])].Id == Id) return static_cast<int>(i);
  return -1;
}

// Decides whether a row is visible by loading it into filterBuffer_ and switching to dsFilter, so
// that the field objects read this row. Master link, filter expression and OnFilterRecord are
// asked in that order, and the first refusal ends the check.
bool TTestDataSet::Accepts(const Row& R) {
  bool master = masterLink_.Active() && !masterLink_.LinkedFields.empty();
  bool filter = Filtered() && ((FilterExpression && !Trim(Filter()).empty()) || OnFilterRecord());
  if (!master && !filter) return true;
  std::memcpy(filterBuffer_, R.Image.data(), R.Image.size());
  // The id goes along so that BlobValue can find the row's BLOBs during filtering.
  std::memcpy(filterBuffer_ + dataSize_ + columns_.size(), &R.Id, 4);
  TDataSetState saved = SetTempState(dsFilter);
  bool accept = true;
  try {
    if (master) {
      // Detail and master fields are paired by position; names without a partner are ignored.
      std::vector<std::string> names = ExtractFieldNames(DetailFields);
      for (std::size_t i = 0; i < names.size() && i < masterLink_.LinkedFields.size() && accept; ++i)
        accept = FieldByName(names[i])->Value() == masterLink_.LinkedFields[i]->Value();
    }
    if (accept && Filtered() && FilterExpression && !Trim(Filter()).empty()) accept = FilterExpression(this);
    if (accept && Filtered() && OnFilterRecord()) OnFilterRecord()(this, accept);
  } catch (...) {
    // The state must be restored even on an exception, or later field access would keep reading
    // the filter buffer.
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return accept;
}

// Keeps the storage order of rows_. It does not touch cur_, so callers that change the list must
// reposition the cursor themselves.
void TTestDataSet::BuildList() {
  list_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (Accepts(rows_[i])) list_.push_back(static_cast<int>(i));
}

// Copies field data and NULL bytes but not the id or flag behind them; R.Id remains the caller's
// business. BLOBs that were not edited keep their stored value. Callers clear pendingBlobs_
// afterwards.
void TTestDataSet::WriteRow(Row& R, TRecordBuffer Buffer) {
  R.Image.assign(Buffer, Buffer + dataSize_ + columns_.size());
  for (auto& [n, value] : pendingBlobs_) R.Blobs[n] = value;
}

// ---- the contract

TRecordBuffer TTestDataSet::AllocRecordBuffer() {
  // The trailing parentheses zero the buffer, and the space for calculated fields is added behind
  // the record.
  return new char[static_cast<std::size_t>(recordSize_ + CalcFieldsSize())]();
}

// Fields are created and bound before the filter buffer is allocated, as its size includes the
// calculated fields. BuildList comes last because Accepts may need both the fields and that
// buffer.
void TTestDataSet::InternalOpen() {
  Calls.push_back("InternalOpen");
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(4);
  filterBuffer_ = AllocRecordBuffer();
  open_ = true;
  cur_ = -1;
  BuildList();
}

// Fields are unbound before default ones are destroyed. The rows stay, so reopening shows the same
// data, but unposted BLOBs are dropped.
void TTestDataSet::InternalClose() {
  Calls.push_back("InternalClose");
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  if (filterBuffer_) FreeRecordBuffer(filterBuffer_);
  open_ = false;
  list_.clear();
  pendingBlobs_.clear();
}

void TTestDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const Column& c : columns_) FieldDefs().Add(c.Name, c.Type, c.Size, c.Required);
}

void TTestDataSet::InternalFirst() {
  Calls.push_back("InternalFirst");
  // One position before the first row, so that the next gmNext lands on index 0. InternalLast
  // mirrors this with the position behind the last row.
  cur_ = -1;
}

void TTestDataSet::InternalLast() {
  Calls.push_back("InternalLast");
  cur_ = static_cast<int>(list_.size());
}

// Moves cur_ as asked and fills Buffer from the row found there. At either end the cursor steps
// just outside the list, so turning round returns the end row: with 3 rows, gmNext at 2 sets cur_
// to 3 and gives grEOF, and gmPrior then gives row 2.
TGetResult TTestDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  Calls.push_back(std::string("GetRecord(") + ModeName(GetMode) + ")");
  const int count = static_cast<int>(list_.size());
  switch (GetMode) {
    case gmNext:
      if (cur_ >= count - 1) {
        cur_ = count;
        return grEOF;
      }
      ++cur_;
      break;
    case gmPrior:
      if (cur_ <= 0) {
        cur_ = -1;
        return grBOF;
      }
      // The minimum guards against a list that has shrunk: with cur_ at 7 and 3 rows left, the
      // result is 2.
      cur_ = std::min(cur_, count) - 1;
      break;
    case gmCurrent:
      if (cur_ < 0 || cur_ >= count) {
        if (DoCheck) DatabaseError("No current record", this);
        return grError;
      }
      break;
  }
  const Row& r = rows_[static_cast<std::size_t>(list_[static_cast<std::size_t>(cur_)])];
  std::memcpy(Buffer, r.Image.data(), r.Image.size());
  std::memcpy(Buffer + dataSize_ + columns_.size(), &r.Id, 4);
  SetBookmarkFlag(Buffer, bfCurrent);
  // Comes after the image is in place, since calculated values may be derived from it.
  GetCalcFields(Buffer);
  return grOK;
}

void TTestDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  Calls.push_back("InternalInitRecord");
  std::memset(Buffer, 0, static_cast<std::size_t>(recordSize_));
  // Zeroed NULL bytes would mean that every field has a value, so they are set explicitly.
  for (std::size_t i = 0; i < columns_.size(); ++i) SetNullIn(Buffer, static_cast<int>(i), true);
}

void TTestDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  Calls.push_back(Append ? "InternalAddRecord(append)" : "InternalAddRecord(insert)");
  TDataSet::InternalPost();  // required fields
  Row r;
  r.Id = nextId_++;
  WriteRow(r, Buffer);
  pendingBlobs_.clear();
  std::size_t at = rows_.size();
  // The cursor counts visible rows, so its position is translated through list_ to an index in
  // rows_. Without a current row an insert goes to the end as well.
  if (!Append && cur_ >= 0 && cur_ < static_cast<int>(list_.size()))
    at = static_cast<std::size_t>(list_[static_cast<std::size_t>(cur_)]);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
  int id = rows_[at].Id;
  BuildList();
  int li = ListIndexOfId(id);
  if (li >= 0) cur_ = li;
}

// Stores the active buffer as a new row or over the row it was read from, then rebuilds the list
// and looks for the row again by id, because its position may have changed.
void TTestDataSet::InternalPost() {
  Calls.push_back("InternalPost");
  // Runs before anything is stored, so an exception from it leaves rows_ unchanged.
  TDataSet::InternalPost();
  TRecordBuffer b = ActiveBuffer();
  int id;
  if (State() == dsInsert) {
    Row r;
    r.Id = nextId_++;
    id = r.Id;
    WriteRow(r, b);
    // An inserted record goes before the record it was inserted at; an appended one
    // (or one in an empty dataset) at the end.
    std::size_t at = rows_.size();
    if (GetBookmarkFlag(b) == bfInserted) {
      std::int32_t before;
      // For an inserted record the id slot names the row it was inserted at, not the record
      // itself, which is why the new row takes its id from nextId_.
      GetBookmarkData(b, &before);
      int idx = RowIndexOfId(before);
      if (idx >= 0) at = static_cast<std::size_t>(idx);
    }
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
  } else {
    id = BufferId(b);
    int idx = RowIndexOfId(id);
    if (idx < 0) DatabaseError("Record not found", this);
    WriteRow(rows_[static_cast<std::size_t>(idx)], b);
  }
  pendingBlobs_.clear();
  BuildList();
  // A posted row may no longer pass the filters. The cursor is then held inside the list: at 2
  // with two rows left it becomes 1, and with none left -1.
  int li = ListIndexOfId(id);
  if (li >= 0) cur_ = li;
  else cur_ = std::min(cur_, static_cast<int>(list_.size()) - 1);
}

void TTestDataSet::InternalDelete() {
  Calls.push_back("InternalDelete");
  if (cur_ < 0 || cur_ >= static_cast<int>(list_.size())) DatabaseError("No current record", this);
  rows_.erase(rows_.begin() + list_[static_cast<std::size_t>(cur_)]);
  // The erase shifts later rows, so the old indexes in list_ are invalid until this call. cur_
  // keeps its number and so refers to the following row, or to the new last one if the last was
  // deleted.
  BuildList();
  if (cur_ >= static_cast<int>(list_.size())) cur_ = static_cast<int>(list_.size()) - 1;
}

void TTestDataSet::InternalCancel() {
  Calls.push_back("InternalCancel");
  // Nothing else needs undoing here, as edits reach rows_ only when posted.
  pendingBlobs_.clear();
}

void TTestDataSet::InternalEdit() { Calls.push_back("InternalEdit"); }
void TTestDataSet::InternalInsert() { Calls.push_back("InternalInsert"); }

void TTestDataSet::InternalRefresh() {
  Calls.push_back("InternalRefresh");
  BuildList();
}

void TTestDataSet::InternalGotoBookmark(const void* Bookmark) {
  Calls.push_back("InternalGotoBookmark");
  std::int32_t id;
  std::memcpy(&id, Bookmark, 4);
  int li = ListIndexOfId(id);
  // An id that is not visible leaves the cursor where it was.
  if (li >= 0) cur_ = li;
}

void TTestDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  std::memcpy(Data, Buffer + dataSize_ + columns_.size(), 4);
}

void TTestDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  if (Data) std::memcpy(Buffer + dataSize_ + columns_.size(), Data, 4);
}

TBookmarkFlag TTestDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[dataSize_ + columns_.size() + 4]);
}

void TTestDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[dataSize_ + columns_.size() + 4] = static_cast<char>(Value);
}

void TTestDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  // A zero first byte marks a calculated field as NULL, so clearing the area makes them all NULL.
  if (CalcFieldsSize() > 0) std::memset(Buffer + recordSize_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TTestDataSet::CloseBlob(TField* /*Field*/) { ++BlobsClosed; }

int TTestDataSet::GetRecordCount() {
  CheckActive();
  return static_cast<int>(list_.size());
}

int TTestDataSet::GetRecNo() {
  CheckActive();
  if (IsEmpty()) return 0;
  int li = ListIndexOfId(BufferId(ActiveBuffer()));
  // Record numbers count visible rows from 1; an id missing from the list gives -1 + 1 = 0, as for
  // an empty dataset.
  return li + 1;
}

void TTestDataSet::SetRecNo(int Value) {
  CheckBrowseMode();
  // Values out of range and the present record number are ignored without scroll events.
  if (Value < 1 || Value > static_cast<int>(list_.size()) || Value == RecNo()) return;
  DoBeforeScroll();
  cur_ = Value - 1;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
}

bool TTestDataSet::BookmarkValid(const TBookmark& Bookmark) {
  if (Bookmark.size() < 4 || !open_) return false;
  std::int32_t id;
  std::memcpy(&id, Bookmark.data(), 4);
  return ListIndexOfId(id) >= 0;
}

// Orders by position in the visible list, not by id. A row that is not visible has position -1 and
// sorts first; two such rows compare equal.
int TTestDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  if (Bookmark1.empty() || Bookmark2.empty()) return TDataSet::CompareBookmarks(Bookmark1, Bookmark2);
  std::int32_t a, b;
  std::memcpy(&a, Bookmark1.data(), 4);
  std::memcpy(&b, Bookmark2.data(), 4);
  int pa = ListIndexOfId(a), pb = ListIndexOfId(b);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

void TTestDataSet::SetFiltered(bool Value) {
  // The base must take the new value first, because BuildList reads it through Filtered.
  TDataSet::SetFiltered(Value);
  if (Active()) {
    BuildList();
    First();
  }
}

void TTestDataSet::SetFilterText(const std::string& Value) {
  TDataSet::SetFilterText(Value);
  if (Active() && Filtered()) {
    BuildList();
    First();
  }
}

// Copies the master's key into the new detail record before the base call, so the record belongs
// to the current master by the time that call runs.
void TTestDataSet::DoOnNewRecord() {
  if (masterLink_.Active() && !masterLink_.LinkedFields.empty()) {
    std::vector<std::string> names = ExtractFieldNames(DetailFields);
    for (std::size_t i = 0; i < names.size() && i < masterLink_.LinkedFields.size(); ++i)
      FieldByName(names[i])->Assign(masterLink_.LinkedFields[i]);
  }
  TDataSet::DoOnNewRecord();
}

// Returns false for NULL. A null Buffer asks just whether there is a value, and for a BLOB field
// nothing is copied, as its bytes come through CreateBlobStream.
bool TTestDataSet::GetFieldData(TField* Field, void* Buffer) {
  TRecordBuffer r = CurrentBuffer();
  if (!r) return false;
  if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
    char* p = r + recordSize_ + Field->Offset();
    // Calculated and lookup fields hold a presence byte followed by the value, in the area behind
    // the record.
    if (!p[0]) return false;
    if (Buffer) std::memcpy(Buffer, p + 1, static_cast<std::size_t>(Field->DataSize()));
    return true;
  }
  int n = Field->FieldNo() - 1;
  if (n < 0 || n >= static_cast<int>(columns_.size()) || IsNullIn(r, n)) return false;
  if (Buffer && !Field->IsBlob())
    std::memcpy(Buffer, r + offsets_[static_cast<std::size_t>(n)],
                static_cast<std::size_t>(sizes_[static_cast<std::size_t>(n)]));
  return true;
}

void TTestDataSet::SetFieldData(TField* Field, const void* Buffer) {
  TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter && s != dsNewValue &&
      s != dsInternalCalc)
    DatabaseError(dbconsts::SNotEditing, this);
  TRecordBuffer r = CurrentBuffer();
  if (!r) DatabaseError("No current record", this);
  if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
    char* p = r + recordSize_ + Field->Offset();
    p[0] = Buffer ? 1 : 0;
    if (Buffer) std::memcpy(p + 1, Buffer, static_cast<std::size_t>(Field->DataSize()));
  } else {
    int n = Field->FieldNo() - 1;
    if (n < 0 || n >= static_cast<int>(columns_.size())) return;
    // Validation comes before the buffer is changed, so a rejected value leaves the old one in
    // place.
    Field->Validate(Buffer);
    const char* b = static_cast<const char*>(Buffer);
    // A null pointer and an empty string both store NULL. The old data bytes then remain and just
    // the mark changes.
    bool null = !b || ((Field->DataType() == ftString || Field->DataType() == ftFixedChar) && b[0] == 0) ||
        (Field->DataType() == ftWideString && b[0] == 0 && b[1] == 0);
    SetNullIn(r, n, null);
    // Copies the full column width, so Buffer must hold that many bytes even for a short string.
    if (!null)
      std::memcpy(r + offsets_[static_cast<std::size_t>(n)], b,
                  static_cast<std::size_t>(sizes_[static_cast<std::size_t>(n)]));
  }
  // No change event while values are being calculated or filtered.
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

// While editing, an unposted value takes precedence over the stored one, which is found through
// the row id in the current buffer.
std::string TTestDataSet::BlobValue(TField* Field) {
  int n = Field->FieldNo() - 1;
  if ((State() == dsEdit || State() == dsInsert)) {
    auto it = pendingBlobs_.find(n);
    if (it != pendingBlobs_.end()) return it->second;
    // The id in an inserted record's buffer may be that of the row it was inserted at, whose BLOB
    // must not show up in the new record.
    if (State() == dsInsert) return {};
  }
  TRecordBuffer b = CurrentBuffer();
  if (!b) return {};
  int idx = RowIndexOfId(BufferId(b));
  if (idx < 0) return {};
  auto& blobs = rows_[static_cast<std::size_t>(idx)].Blobs;
  auto it = blobs.find(n);
  return it == blobs.end() ? std::string() : it->second;
}

std::unique_ptr<TStream> TTestDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  if (Mode != bmRead && State() != dsEdit && State() != dsInsert) DatabaseError(dbconsts::SNotEditing, this);
  // bmWrite starts from an empty stream; the other modes start with the present value.
  return std::make_unique<TTestBlobStream>(this, Field, Mode, Mode == bmWrite ? std::string() : BlobValue(Field));
}

// ---------------------------------------------------------------------------------

void TEventLog::Attach(TDataSet& D) {
  // Each handler captures this log by pointer, so the log must outlive the events of D. Attaching
  // replaces handlers set earlier.
  auto log = [this](const char* name) { return [this, name](TDataSet*) { Events.push_back(name); }; };
  D.BeforeOpen = log("BeforeOpen");
  D.AfterOpen = log("AfterOpen");
  D.BeforeClose = log("BeforeClose");
  D.AfterClose = log("AfterClose");
  D.BeforeInsert = log("BeforeInsert");
  D.AfterInsert = log("AfterInsert");
  D.BeforeEdit = log("BeforeEdit");
  D.AfterEdit = log("AfterEdit");
  D.BeforePost = log("BeforePost");
  D.AfterPost = log("AfterPost");
  D.BeforeCancel = log("BeforeCancel");
  D.AfterCancel = log("AfterCancel");
  D.BeforeDelete = log("BeforeDelete");
  D.AfterDelete = log("AfterDelete");
  D.BeforeScroll = log("BeforeScroll");
  D.AfterScroll = log("AfterScroll");
  D.BeforeRefresh = log("BeforeRefresh");
  D.AfterRefresh = log("AfterRefresh");
  D.OnNewRecord = log("OnNewRecord");
}

std::string TEventLog::Joined() const {
  std::string s;
  for (const auto& e : Events) s += (s.empty() ? "" : " ") + e;
  return s;
}
