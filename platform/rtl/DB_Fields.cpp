// The field objects: binding to a dataset's record buffer, reading and writing each type's value,
// and the checks on names and states.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/DB_NativeValueBuffer.h"

using namespace dbconsts;
using dbnative::TNativeValueBuffer;

namespace {

// Typed accessors over one column of a dataset's current record, plus the list that finds those
// accessors by name, number or position. Getters fetch the value through GetData, mostly by way of
// ReadNative, and treat a false result as null; setters convert and check the value, then pass it
// to SetData, which tests the dataset's state before handing it to SetFieldData. Blob contents
// take another path, through streams from CreateBlobStream. While OnValidate runs, GetData answers
// from the candidate value instead of the record. Changes to a field's name, kind, size or dataset
// first call the dataset's CheckInactive.
bool IsWriteState(TDataSetState s) {
  return s == dsEdit || s == dsInsert || s == dsSetKey || s == dsCalcFields || s == dsFilter || s == dsNewValue ||
      s == dsInternalCalc;
}

// Cut to at most Max bytes without splitting a UTF-8 character.
std::size_t Utf8Cut(const std::string& s, std::size_t max) {
  // When the text is too long, s[n] is the first byte that would be dropped. If it is a
  // continuation byte (10xxxxxx), the cut falls inside a character, so n moves back to that
  // character's lead byte, which is dropped as well. For the bytes 61 C3 A9 and a maximum of 2,
  // s[2] is A9, so n becomes 1 and only 61 is kept.
  if (s.size() <= max) return s.size();
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

std::string FieldTypeName(TFieldType Type) {
  // Indexed by the numeric value of the type, so the entries must stay in the order of the
  // TFieldType enumerators, with ftLargeint last.
  static const char* const names[] = {
      "Unknown", "String",     "SmallInt", "Integer",     "Word",     "Boolean",   "Float",      "Currency", "BCD",
      "Date",    "Time",       "DateTime", "Bytes",       "VarBytes", "AutoInc",   "Blob",       "Memo",     "Graphic",
      "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",   "FixedChar", "WideString", "LargeInt"};
  int i = static_cast<int>(Type);
  // The lower bound matters because the enum is cast to a signed int; a value outside the table
  // gives "Unknown" rather than reading past it.
  return i >= 0 && i <= ftLargeint ? names[i] : "Unknown";
}

// Returns null for a type with no field class, so callers must test the result. Each constructor
// sets its own default data type, and only cases where several types share a class need more work
// here.
TField* CreateFieldOfType(TFieldType Type, TComponent* AOwner) {
  switch (Type) {
    case ftString:
    case ftFixedChar: {
      auto* f = new TStringField(AOwner);
      // Both string types use one class; the flag tells fixed-length text from ordinary text.
      f->FixedChar = Type == ftFixedChar;
      return f;
    }
    case ftSmallint: return new TSmallintField(AOwner);
    case ftInteger: return new TIntegerField(AOwner);
    case ftWord: return new TWordField(AOwner);
    case ftBoolean: return new TBooleanField(AOwner);
    case ftFloat: return new TFloatField(AOwner);
    case ftCurrency: return new TCurrencyField(AOwner);
    case ftBCD: return new TBCDField(AOwner);
    case ftDate: return new TDateField(AOwner);
    case ftTime: return new TTimeField(AOwner);
    case ftDateTime: return new TDateTimeField(AOwner);
    case ftBytes: return new TBytesField(AOwner);
    case ftVarBytes: return new TVarBytesField(AOwner);
    case ftAutoInc: return new TAutoIncField(AOwner);
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: {
      auto* f = new TBlobField(AOwner);
      // The TBlobField constructor has already set ftBlob, so the more exact type has to be set
      // after construction.
      f->SetDataType(Type);
      return f;
    }
    case ftMemo: return new TMemoField(AOwner);
    case ftGraphic: return new TGraphicField(AOwner);
    case ftWideString: return new TWideStringField(AOwner);
    case ftLargeint: return new TLargeintField(AOwner);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------------
// TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// Leaves the dataset's list directly rather than through SetDataSet, so no inactivity check runs
// during destruction. Dropping the free notification stops the lookup dataset from later notifying
// a destroyed field.
TField::~TField() {
  if (lookupDataSet_) RemoveFreeNotification(lookupDataSet_);
  if (dataSet_) dataSet_->fields_.Remove(this);
}

void TField::CheckInactive() const {
  if (dataSet_) dataSet_->CheckInactive();
}

// Moves the field between datasets; null detaches it. All checks come before the first change, so
// a raised error leaves the field in its old dataset's list. Both the old and the new dataset must
// be inactive, and the new one must not already have a field of this name.
void TField::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == dataSet_) return;
  CheckInactive();
  if (ADataSet) {
    ADataSet->CheckInactive();
    // An unnamed field skips the duplicate test, so several unnamed fields can be attached;
    // SetFieldName makes the test once a name is given.
    if (!fieldName_.empty() && ADataSet->FindField(fieldName_))
      DatabaseErrorFmt(SDuplicateFieldName, {fieldName_}, ADataSet);
  }
  if (dataSet_) dataSet_->fields_.Remove(this);
  dataSet_ = ADataSet;
  if (dataSet_) dataSet_->fields_.Add(this);
}

void TField::SetFieldName(const std::string& Value) {
  if (Value == fieldName_) return;
  CheckInactive();
  if (dataSet_) {
    TField* other = dataSet_->FindField(Value);
    // Finding the field itself is allowed: changing "Name" to "NAME" matches this same field,
    // because lookup ignores case.
    if (other && other != this) DatabaseErrorFmt(SDuplicateFieldName, {Value}, dataSet_);
  }
  fieldName_ = Value;
}

// The position in the dataset's list, or -1 for a field without a dataset.
int TField::Index() const { return dataSet_ ? dataSet_->fields_.IndexOf(this) : -1; }

void TField::SetFieldKind(TFieldKind Value) {
  if (Value == fieldKind_) return;
  CheckInactive();
  fieldKind_ = Value;
}

void TField::SetSize(int Value) {
  CheckInactive();
  size_ = Value;
}

// The field holds a plain pointer to the lookup dataset, so it registers for a free notification
// and Notification clears the pointer when that dataset goes away. The old registration is
// withdrawn before the pointer is replaced.
void TField::SetLookupDataSet(TDataSet* Value) {
  if (Value == lookupDataSet_) return;
  CheckInactive();
  if (lookupDataSet_) RemoveFreeNotification(lookupDataSet_);
  lookupDataSet_ = Value;
  if (lookupDataSet_) lookupDataSet_->FreeNotification(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == lookupDataSet_) lookupDataSet_ = nullptr;
}

bool TField::IsIndexField() const {
  return dataSet_ && fieldKind_ == fkData && dataSet_->GetIsIndexField(const_cast<TField*>(this));
}

// The answer depends on the dataset's state. While a search key is being entered, only index
// fields can change; data and internally calculated fields otherwise follow the dataset; the
// remaining kinds, such as lookup fields, can change only while calculations run. A read-only or
// detached field can't be modified in any state.
bool TField::CanModify() const {
  if (readOnly_ || !dataSet_) return false;
  if (dataSet_->State() == dsSetKey) return IsIndexField();
  if (fieldKind_ == fkData || fieldKind_ == fkInternalCalc) return dataSet_->CanModify();
  return dataSet_->State() == dsCalcFields || dataSet_->State() == dsInternalCalc;
}

void TField::AccessError(const char* TypeName) const { DatabaseErrorFmt(SFieldAccessError, {DisplayName(), TypeName}); }

// Checks a lookup field's setup when it is bound; other kinds, and unbinding, need nothing. The
// field must already belong to a dataset, since dataSet_ is used without a test.
void TField::Bind(bool Binding) {
  if (!Binding || fieldKind_ != fkLookup) return;
  if (!lookupDataSet_ || LookupKeyFields.empty() || LookupResultField.empty() || KeyFields.empty())
    DatabaseErrorFmt(SLookupInfoError, {DisplayName()}, dataSet_);
  // The list is not used afterwards; the calls are made so that every key and result name is
  // resolved now rather than at the first lookup.
  std::vector<TField*> check;
  dataSet_->GetFieldList(check, KeyFields);
  // Opened before the names on the lookup side are resolved against it.
  lookupDataSet_->Open();
  lookupDataSet_->GetFieldList(check, LookupKeyFields);
  lookupDataSet_->FieldByName(LookupResultField);
}

// Returns false for null. A null Buffer asks only whether there is a value, which is how IsNull
// uses it. NativeFormat selects between the record's own layout and the form that DataConvert
// produces, such as a std::u16string or a TDateTime.
bool TField::GetData(void* Buffer, bool NativeFormat) const {
  if (validating_) {
    // OnValidate sees the value about to be written; copy no more than the field's
    // own data size from it, as that is all a writer must supply.
    if (!validateBuffer_) return false;
    if (Buffer) {
      // A zeroed scratch area of the full native size, so whatever the shorter copy below leaves
      // out reads as zeros, including a string's terminator.
      std::vector<char> native(static_cast<std::size_t>(NativeSize()), 0);
      const char* src = static_cast<const char*>(validateBuffer_);
      std::size_t n = static_cast<std::size_t>(DataSize());
      // Text stops at its terminator, as bytes after it in the writer's buffer carry no meaning.
      if (dataType_ == ftString || dataType_ == ftFixedChar) n = strnlen(src, n);
      if (dataType_ == ftWideString) {
        std::size_t k = 0;
        while (k + 1 < n && (src[k] || src[k + 1])) k += 2;
        // k moves in whole two-byte units up to a zero unit. For the bytes 41 00 42 00 00 00 it
        // stops at 4, which keeps both characters.
        n = k;
      }
      std::memcpy(native.data(), src, n);
      if (NativeFormat) std::memcpy(Buffer, native.data(), static_cast<std::size_t>(DataSize()));
      else dataSet_->DataConvert(const_cast<TField*>(this), native.data(), Buffer, false);
    }
    return true;
  }
  if (!dataSet_) return false;
  return dataSet_->GetFieldData(const_cast<TField*>(this), Buffer, NativeFormat);
}

// The gate for writes that go through the record buffer: it tests dataset, state and read-only
// flag in that order, and raises before the dataset is touched.
void TField::SetData(const void* Buffer, bool NativeFormat) {
  if (!dataSet_) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  TDataSetState st = dataSet_->State();
  if (!IsWriteState(st)) DatabaseError(SNotEditing, dataSet_);
  if (fieldKind_ == fkData && (st == dsCalcFields || st == dsInternalCalc))
    DatabaseError(SNotEditing, dataSet_);  // calculations write calculated fields only
  // Read-only counts just for ordinary edits and inserts. In dsSetKey or dsFilter the same field
  // still takes a value, since that is a search value and not a change to the record.
  if (readOnly_ && fieldKind_ == fkData && (st == dsEdit || st == dsInsert))
    DatabaseErrorFmt(SFieldReadOnly, {DisplayName()}, dataSet_);
  dataSet_->SetFieldData(this, Buffer, NativeFormat);
}

// Fetches the whole native value into scratch space and copies out its first Size bytes, so Size
// must not exceed NativeSize(). On null it returns false and leaves Value untouched; callers that
// ignore the result preset their variable to 0 for that reason.
bool TField::ReadNative(void* Value, int Size) const {
  TNativeValueBuffer buf(static_cast<std::size_t>(NativeSize()));
  if (!GetData(buf.data())) return false;
  std::memcpy(Value, buf.data(), static_cast<std::size_t>(Size));
  return true;
}

// Counterpart of ReadNative: SetData gets a buffer of the full native size even when the value
// itself is shorter.
void TField::WriteNative(const void* Value, int Size) {
  TNativeValueBuffer buf(static_cast<std::size_t>(NativeSize()));
  std::memcpy(buf.data(), Value, static_cast<std::size_t>(Size));
  SetData(buf.data());
}

// Runs OnValidate with GetData redirected to Buffer, so a handler that reads the field sees the
// new value before it is stored. Buffer must hold the value in native format and stay alive during
// the call.
void TField::Validate(const void* Buffer) {
  if (!OnValidate) return;
  validating_ = true;
  validateBuffer_ = Buffer;
  // The guard also runs when the handler raises to reject the value; otherwise the field would go
  // on reading from a buffer that no longer exists.
  auto done = core::OnScopeExit([this] {
    validating_ = false;
    validateBuffer_ = nullptr;
  });
  OnValidate(this);
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  // The field travels as an integer in the event's argument, so the receiver has to cast it back
  // to TField*.
  if (dataSet_) dataSet_->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

bool TField::IsNull() const { return !GetData(nullptr); }

// The base class has no text form and raises instead. There is no return statement, so AccessError
// must not return.
std::string TField::GetAsString() const { AccessError("String"); }
std::u16string TField::GetAsWideString() const { return AnsiToWide(GetAsString()); }
void TField::SetAsWideStringImpl(const std::u16string& Value) { SetAsStringImpl(WideToAnsi(Value)); }

// Default for fields without 64-bit storage: the range is tested before narrowing, so 3000000000
// raises an error instead of wrapping to a negative number.
void TField::SetAsLargeIntImpl(std::int64_t Value) {
  if (Value < INT32_MIN || Value > INT32_MAX)
    DatabaseErrorFmt(SFieldRangeError, {IntToStr(Value), DisplayName(), IntToStr(INT32_MIN), IntToStr(INT32_MAX)});
  SetAsIntegerImpl(static_cast<std::int32_t>(Value));
}

Variant TField::Value() const {
  // Tested first because typed getters turn null into a default; an integer field's GetAsVariant
  // would give 0 here.
  if (IsNull()) return Null();
  return GetAsVariant();
}

void TField::SetValue(const Variant& V) { SetVarValue(V); }

// Picks the setter from the variant and the field type. Null and empty variants clear the field,
// and a string goes through the text setter whatever the field type, so "12" assigned to an
// integer field is parsed and range checked like typed text.
void TField::SetVarValue(const Variant& V) {
  if (V.IsNull() || V.IsEmpty()) {
    Clear();
    return;
  }
  if (V.IsString()) {
    if (V.VarType() == varOleStr) SetAsWideStringImpl(V.AsWideString());
    else SetAsStringImpl(V.AsString());
    return;
  }
  switch (dataType_) {
    case ftBoolean: SetAsBooleanImpl(V.AsBoolean()); break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    // Every integer type goes through the 64-bit setter, so an oversized value is still whole when
    // its range is tested.
    case ftLargeint: SetAsLargeIntImpl(V.AsInt64()); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD: SetAsFloatImpl(V.AsDouble()); break;
    case ftDate:
    case ftTime:
    case ftDateTime: SetAsDateTimeImpl(V.AsDateTime()); break;
    default: SetAsStringImpl(V.AsString()); break;
  }
}

void TField::GetText(std::string& Text, bool /*DisplayText*/) const { Text = GetAsString(); }

std::string TField::DisplayText() const {
  std::string t;
  // A handler replaces GetText altogether. The text it receives is empty, so a handler that sets
  // nothing shows nothing.
  if (OnGetText) OnGetText(const_cast<TField*>(this), t, true);
  else GetText(t, true);
  return t;
}

std::string TField::Text() const {
  std::string t;
  if (OnGetText) OnGetText(const_cast<TField*>(this), t, false);
  else GetText(t, false);
  return t;
}

void TField::SetText(const std::string& Value) {
  if (OnSetText) OnSetText(this, Value);
  else SetTextValue(Value);
}

void TField::Assign(const TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* f = dynamic_cast<const TField*>(Source)) {
    // Copies the value as a variant, so the two fields may differ in type, and a null source
    // clears this one.
    SetValue(f->Value());
    return;
  }
  TComponent::Assign(Source);
}

// ---------------------------------------------------------------------------------
// TFields

TField* TFields::Fields(int Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError, dataSet_);
  return list_[static_cast<std::size_t>(Index)];
}

TField* TFields::FindField(const std::string& FieldName) const {
  // Names are unique without regard to case (attaching or renaming a field checks it),
  // so a field spelt exactly so is the one; the locale compare is for other spellings.
  for (TField* f : list_)
    if (f->FieldName() == FieldName) return f;
  // The names are supplied by position in list_, so the result is directly an index into it. Count
  // and names are passed on every call; Add and Remove change only list_.
  const int i = keys_.IndexOf(FieldName, list_.size(),
                              [this](std::size_t k) -> const std::string& { return list_[k]->FieldName(); });
  return i < 0 ? nullptr : list_[std::size_t(i)];
}

TField* TFields::FieldByName(const std::string& FieldName) const {
  TField* f = FindField(FieldName);
  if (!f) DatabaseErrorFmt(SFieldNotFound, {FieldName}, dataSet_);
  return f;
}

// Returns the first field with that number, or null; unlike FieldByName it does not raise.
TField* TFields::FieldByNumber(int FieldNo) const {
  for (TField* f : list_)
    if (f->FieldNo() == FieldNo) return f;
  return nullptr;
}

int TFields::IndexOf(const TField* Field) const {
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i] == Field) return static_cast<int>(i);
  return -1;
}

void TFields::Add(TField* Field) { list_.push_back(Field); }

// Does nothing if the field isn't listed. It only drops the pointer, and later fields move down
// one place, which changes their Index().
void TFields::Remove(TField* Field) {
  int i = IndexOf(Field);
  if (i >= 0) list_.erase(list_.begin() + i);
}

// ---------------------------------------------------------------------------------
// Text fields

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  SetSize(20);
}

std::string TStringField::GetAsString() const {
  TNativeValueBuffer buf(static_cast<std::size_t>(NativeSize()));
  if (!GetData(buf.data())) return {};
  // The length search is bounded by Size(), because a value that fills the field need not have a
  // terminator within those bytes. Null and empty text both come back as an empty string.
  return std::string(buf.data(), strnlen(buf.data(), static_cast<std::size_t>(Size())));
}

std::int32_t TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }

// Only the first letter decides: "Yes" and "true" give true, while "1", empty text and null give
// false.
bool TStringField::GetAsBoolean() const {
  std::string s = GetAsString();
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

Variant TStringField::GetAsVariant() const { return Variant(GetAsString()); }

void TStringField::SetAsStringImpl(const std::string& Value) {
  TNativeValueBuffer buf(static_cast<std::size_t>(NativeSize()));
  // Longer text is shortened without an error, at a character boundary, so the result can be a few
  // bytes below Size().
  std::memcpy(buf.data(), Value.data(), Utf8Cut(Value, static_cast<std::size_t>(Size())));
  SetData(buf.data());
}

TWideStringField::TWideStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftWideString);
  SetSize(40);
}

std::u16string TWideStringField::GetAsWideString() const {
  std::u16string s;
  // With NativeFormat false the buffer is a std::u16string object and not raw characters; the
  // setter passes one too, so the dataset's conversion must treat it that way.
  if (!GetData(&s, false)) return {};
  return s;
}

std::string TWideStringField::GetAsString() const { return WideToAnsi(GetAsWideString()); }
Variant TWideStringField::GetAsVariant() const { return Variant(GetAsWideString()); }
void TWideStringField::SetAsStringImpl(const std::string& Value) { SetAsWideStringImpl(AnsiToWide(Value)); }
void TWideStringField::SetAsWideStringImpl(const std::u16string& Value) { SetData(&Value, false); }

// Replaces the base version so that any value that isn't null is taken as wide text directly,
// without passing through the narrow string form.
void TWideStringField::SetVarValue(const Variant& V) {
  if (V.IsNull() || V.IsEmpty()) Clear();
  else SetAsWideStringImpl(V.AsWideString());
}

// ---------------------------------------------------------------------------------
// Integer fields

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftInteger); }
// The base constructor has already set ftInteger; the derived body runs later, so its type is the
// one that stays.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftSmallint); }
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftWord); }
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

// MinValue and MaxValue work as a pair: with both 0 the type's own range applies, otherwise both
// are used as they stand. Setting 0 and 100 gives 0 to 100; setting only MinValue to 5 leaves the
// upper limit at 0.
std::int64_t TIntegerField::LowLimit() const { return MinValue || MaxValue ? MinValue : TypeLow(); }
std::int64_t TIntegerField::HighLimit() const { return MinValue || MaxValue ? MaxValue : TypeHigh(); }

bool TIntegerField::ReadValue(std::int64_t& Value) const {
  if (DataSize() == 2) {
    // Two-byte storage is signed or unsigned depending on the type's lower limit: the bytes FF FF
    // read as -1 for a signed field and 65535 for a word field.
    if (TypeLow() < 0) {
      std::int16_t v;
      if (!ReadNative(&v, 2)) return false;
      Value = v;
    } else {
      std::uint16_t v;
      if (!ReadNative(&v, 2)) return false;
      Value = v;
    }
    return true;
  }
  std::int32_t v;
  if (!ReadNative(&v, 4)) return false;
  Value = v;
  return true;
}

void TIntegerField::WriteValue(std::int64_t Value) {
  // The test uses the 64-bit value, before the casts below could cut it down to something that
  // looks valid.
  if (Value < LowLimit() || Value > HighLimit())
    DatabaseErrorFmt(SFieldRangeError, {IntToStr(Value), DisplayName(), IntToStr(LowLimit()), IntToStr(HighLimit())});
  if (DataSize() == 2) {
    // The unsigned cast keeps the bit pattern, so one path serves both signs: -1 is stored as FFFF
    // and ReadValue turns it back into -1.
    std::uint16_t v = static_cast<std::uint16_t>(Value);
    WriteNative(&v, 2);
  } else {
    std::int32_t v = static_cast<std::int32_t>(Value);
    WriteNative(&v, 4);
  }
}

std::string TIntegerField::GetAsString() const {
  std::int64_t v;
  return ReadValue(v) ? IntToStr(v) : std::string();
}

std::int32_t TIntegerField::GetAsInteger() const {
  std::int64_t v = 0;
  // The result is ignored on purpose: on null v keeps its 0.
  ReadValue(v);
  return static_cast<std::int32_t>(v);
}

double TIntegerField::GetAsFloat() const { return GetAsInteger(); }

Variant TIntegerField::GetAsVariant() const { return Variant(GetAsInteger()); }
Variant TSmallintField::GetAsVariant() const { return Variant::Smallint(static_cast<std::int16_t>(GetAsInteger())); }
Variant TWordField::GetAsVariant() const { return Variant::Word(static_cast<std::uint16_t>(GetAsInteger())); }

void TIntegerField::SetAsStringImpl(const std::string& Value) {
  // Blank text means null, not 0 and not an error.
  if (Trim(Value).empty()) {
    Clear();
    return;
  }
  std::int64_t v;
  if (!TryStrToInt64(Trim(Value), v)) DatabaseErrorFmt(SInvalidIntegerValue, {Value, DisplayName()});
  WriteValue(v);
}

void TIntegerField::SetAsFloatImpl(double Value) {
  // Rounds by the current floating-point mode, by default to the even neighbour on a tie: 2.5
  // becomes 2 and 3.5 becomes 4.
  double r = std::nearbyint(Value);
  // Written as a negated "in range" test so that NaN, for which every comparison is false, is
  // rejected as well. It has to precede the cast, which is undefined for values out of range.
  if (!(r >= static_cast<double>(LowLimit()) && r <= static_cast<double>(HighLimit())))
    DatabaseErrorFmt(SFieldRangeError, {FloatToStr(Value), DisplayName(), IntToStr(LowLimit()), IntToStr(HighLimit())});
  WriteValue(static_cast<std::int64_t>(r));
}

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftLargeint); }

std::int64_t TLargeintField::GetAsLargeInt() const {
  std::int64_t v = 0;
  ReadNative(&v, 8);
  return v;
}

std::string TLargeintField::GetAsString() const {
  std::int64_t v;
  return ReadNative(&v, 8) ? IntToStr(v) : std::string();
}

std::int32_t TLargeintField::GetAsInteger() const {
  std::int64_t v = GetAsLargeInt();
  // Raises instead of truncating when the stored value needs more than 32 bits; null reads as 0
  // and passes.
  if (v < INT32_MIN || v > INT32_MAX) DatabaseErrorFmt(SInvalidIntegerValue, {IntToStr(v), DisplayName()});
  return static_cast<std::int32_t>(v);
}

double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }
Variant TLargeintField::GetAsVariant() const { return Variant(static_cast<long long>(GetAsLargeInt())); }

void TLargeintField::SetAsStringImpl(const std::string& Value) {
  if (Trim(Value).empty()) {
    Clear();
    return;
  }
  std::int64_t v;
  if (!TryStrToInt64(Trim(Value), v)) DatabaseErrorFmt(SInvalidIntegerValue, {Value, DisplayName()});
  SetAsLargeIntImpl(v);
}

void TLargeintField::SetAsLargeIntImpl(std::int64_t Value) { WriteNative(&Value, 8); }

void TLargeintField::SetAsFloatImpl(double Value) {
  double r = std::nearbyint(Value);
  // The constant is 2^63. The lowest value, -2^63, fits in 64 bits, but 2^63 itself doesn't, hence
  // >= on one side and < on the other. NaN fails the test too.
  if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
    DatabaseErrorFmt(SInvalidIntegerValue, {FloatToStr(Value), DisplayName()});
  SetAsLargeIntImpl(static_cast<std::int64_t>(r));
}

// ---------------------------------------------------------------------------------
// Floating and fixed-point fields

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) { SetDataType(ftCurrency); }

double TFloatField::GetAsFloat() const {
  double v = 0;
  ReadNative(&v, 8);
  return v;
}

std::string TFloatField::GetAsString() const {
  double v;
  return ReadNative(&v, 8) ? FloatToStr(v) : std::string();
}

std::int32_t TFloatField::GetAsInteger() const {
  // Rounding precedes the range test, so 2147483647.4 is accepted as 2147483647, while
  // 2147483647.5 rounds up and is rejected.
  double r = std::nearbyint(GetAsFloat());
  if (!(r >= INT32_MIN && r <= INT32_MAX)) DatabaseErrorFmt(SInvalidIntegerValue, {FloatToStr(r), DisplayName()});
  return static_cast<std::int32_t>(r);
}

Variant TFloatField::GetAsVariant() const { return Variant(GetAsFloat()); }
Variant TCurrencyField::GetAsVariant() const { return Variant::Currency(GetAsFloat()); }

void TFloatField::SetAsStringImpl(const std::string& Value) {
  if (Trim(Value).empty()) {
    Clear();
    return;
  }
  double v;
  if (!TryStrToFloat(Value, v)) DatabaseErrorFmt(SInvalidFloatValue, {Value, DisplayName()});
  SetAsFloatImpl(v);
}

void TFloatField::SetAsFloatImpl(double Value) {
  // NaN needs its own test because it would pass both comparisons. The limits apply only when at
  // least one of them is not 0.
  if (std::isnan(Value) || ((MinValue || MaxValue) && (Value < MinValue || Value > MaxValue)))
    DatabaseErrorFmt(SFieldRangeError, {FloatToStr(Value), DisplayName(), FloatToStr(MinValue), FloatToStr(MaxValue)});
  WriteNative(&Value, 8);
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
  SetDataType(ftBCD);
  SetSize(4);  // decimals
}

// The value is stored as a 64-bit integer counting ten-thousandths, so a stored 123456 reads as
// 12.3456. Null gives 0.
double TBCDField::GetAsFloat() const {
  std::int64_t v = 0;
  ReadNative(&v, 8);
  return static_cast<double>(v) / 10000.0;
}

// Null is tested separately because GetAsFloat can't tell it from a stored 0.
std::string TBCDField::GetAsString() const { return IsNull() ? std::string() : FloatToStr(GetAsFloat()); }

std::int32_t TBCDField::GetAsInteger() const {
  double r = std::nearbyint(GetAsFloat());
  if (!(r >= INT32_MIN && r <= INT32_MAX)) DatabaseErrorFmt(SInvalidIntegerValue, {FloatToStr(r), DisplayName()});
  return static_cast<std::int32_t>(r);
}

Variant TBCDField::GetAsVariant() const { return Variant::Currency(GetAsFloat()); }

void TBCDField::SetAsStringImpl(const std::string& Value) {
  if (Trim(Value).empty()) {
    Clear();
    return;
  }
  double v;
  if (!TryStrToFloat(Value, v)) DatabaseErrorFmt(SInvalidFloatValue, {Value, DisplayName()});
  SetAsFloatImpl(v);
}

void TBCDField::SetAsFloatImpl(double Value) {
  // Scales, then rounds to four decimals: 12.34567 becomes 123456.7 and is stored as 123457, which
  // reads back as 12.3457.
  double scaled = std::nearbyint(Value * 10000.0);
  // The range is tested after scaling, since that is the number that must fit in 64 bits; NaN is
  // rejected here as well.
  if (!(scaled > -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
    DatabaseErrorFmt(SInvalidFloatValue, {FloatToStr(Value), DisplayName()});
  std::int64_t v = static_cast<std::int64_t>(scaled);
  WriteNative(&v, 8);
}

// ---------------------------------------------------------------------------------
// Boolean

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

bool TBooleanField::GetAsBoolean() const {
  // The native value takes two bytes, but only the first decides. Null leaves the zeros in place
  // and reads as false.
  std::uint8_t v[2] = {0, 0};
  ReadNative(v, 2);
  return v[0] != 0;
}

std::string TBooleanField::GetAsString() const {
  if (IsNull()) return {};
  // DisplayValues holds the true text, a semicolon and the false text. Without a semicolon the
  // whole string is the true text and false shows as empty.
  std::size_t semi = DisplayValues.find(';');
  std::string t = DisplayValues.substr(0, semi);
  std::string f = semi == std::string::npos ? std::string() : DisplayValues.substr(semi + 1);
  return GetAsBoolean() ? t : f;
}

Variant TBooleanField::GetAsVariant() const { return Variant(GetAsBoolean()); }

void TBooleanField::SetAsStringImpl(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  std::size_t semi = DisplayValues.find(';');
  std::string t = DisplayValues.substr(0, semi);
  std::string f = semi == std::string::npos ? std::string() : DisplayValues.substr(semi + 1);
  // Any leading part of a word is accepted, so with "Yes;No" the input "n" means false. The size
  // test keeps input longer than the word from matching.
  auto prefixOf = [&](const std::string& word) {
    return Value.size() <= word.size() && AnsiStrLIComp(Value, word, Value.size()) == 0;
  };
  // The false word is tried first, so it wins when both words match: with "On;Off" the input "O"
  // gives false.
  if (prefixOf(f)) SetAsBooleanImpl(false);
  else if (prefixOf(t)) SetAsBooleanImpl(true);
  else DatabaseErrorFmt(SInvalidBoolValue, {Value, DisplayName()});
}

void TBooleanField::SetAsBooleanImpl(bool Value) {
  std::uint16_t v = Value ? 1 : 0;
  WriteNative(&v, 2);
}

// ---------------------------------------------------------------------------------
// Dates and times

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

// Date, time and combined fields share this getter; the dataset converts the stored form to a
// TDateTime. Null gives 0, which is also a valid date, so use IsNull to tell them apart.
TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime v = 0;
  if (!GetData(&v, false)) return 0;
  return v;
}

std::string TDateTimeField::GetAsString() const {
  TDateTime v = 0;
  if (!GetData(&v, false)) return {};
  return DefaultText(v);
}

void TDateTimeField::GetText(std::string& Text, bool DisplayText) const {
  TDateTime v = 0;
  // Without this branch a null would be shown as the date for 0.
  if (!GetData(&v, false)) {
    Text.clear();
    return;
  }
  // DisplayFormat affects only text for display; text for editing keeps the default form.
  Text = DisplayText && !DisplayFormat.empty() ? FormatDateTime(DisplayFormat, v) : DefaultText(v);
}

Variant TDateTimeField::GetAsVariant() const { return Variant::Date(GetAsDateTime()); }

void TDateTimeField::SetAsStringImpl(const std::string& Value) {
  if (Trim(Value).empty()) {
    Clear();
    return;
  }
  SetAsDateTimeImpl(ParseText(Value));
}

void TDateTimeField::SetAsDateTimeImpl(TDateTime Value) { SetData(&Value, false); }

// The parser is the step that varies by type: the shared SetAsStringImpl calls it, and the date
// and time classes override it to accept just their own part.
TDateTime TDateTimeField::ParseText(const std::string& Value) const { return StrToDateTime(Value); }
TDateTime TDateField::ParseText(const std::string& Value) const { return StrToDate(Value); }
TDateTime TTimeField::ParseText(const std::string& Value) const { return StrToTime(Value); }

// ---------------------------------------------------------------------------------
// Bytes

TBytesField::TBytesField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBytes);
  SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) { SetDataType(ftVarBytes); }

std::string TBytesField::GetAsString() const {
  TNativeValueBuffer buf(static_cast<std::size_t>(NativeSize()));
  if (!GetData(buf.data())) return {};
  // Returns all Size() bytes with no search for a terminator, because zero bytes are valid data
  // here.
  return std::string(buf.data(), static_cast<std::size_t>(Size()));
}

void TBytesField::SetAsStringImpl(const std::string& Value) {
  TNativeValueBuffer buf(static_cast<std::size_t>(NativeSize()));
  // Longer input is cut at Size() bytes, with no regard for characters, since this is binary data.
  std::memcpy(buf.data(), Value.data(), std::min(Value.size(), static_cast<std::size_t>(Size())));
  SetData(buf.data());
}

std::string TVarBytesField::GetAsString() const {
  TNativeValueBuffer buf(static_cast<std::size_t>(NativeSize()));
  if (!GetData(buf.data())) return {};
  std::uint16_t len;
  // The native layout is a two-byte length followed by the data. It is copied out with memcpy
  // because the buffer is plain bytes.
  std::memcpy(&len, buf.data(), 2);
  if (len > Size()) len = static_cast<std::uint16_t>(Size());  // never past the data
  return std::string(buf.data() + 2, len);
}

void TVarBytesField::SetAsStringImpl(const std::string& Value) {
  TNativeValueBuffer buf(static_cast<std::size_t>(NativeSize()));
  // The length is limited by the input, by Size() and by 65535, the most a two-byte prefix can
  // hold: 20 bytes written to a field of size 16 store a length of 16.
  std::uint16_t len = static_cast<std::uint16_t>(
      std::min<std::size_t>(Value.size(), static_cast<std::size_t>(std::min(Size(), 65535))));
  std::memcpy(buf.data(), &len, 2);
  std::memcpy(buf.data() + 2, Value.data(), len);
  SetData(buf.data());
}

// ---------------------------------------------------------------------------------
// BLOBs

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

// Reads the stream in pieces until Read returns 0 or less, appending only the bytes each call
// delivered. No dataset or no stream gives an empty string.
std::string TBlobField::GetAsString() const {
  if (!DataSet()) return {};
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  if (!s) return {};
  std::string out;
  char chunk[4096];
  for (;;) {
    std::int64_t n = s->Read(chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

// Writes through a blob stream instead of SetData, so the state and read-only tests in SetData are
// not part of this path. Modified is set only after the write succeeded; if no stream is returned,
// nothing changes.
void TBlobField::SetAsStringImpl(const std::string& Value) {
  if (!DataSet()) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(this, bmWrite);
  if (!s) return;
  s->WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
  Modified = true;
}

// Clearing a blob means writing it with no bytes.
void TBlobField::Clear() { SetAsStringImpl(std::string()); }

// Opens a read stream just to ask its size; without a dataset or stream the size is 0.
int TBlobField::BlobSize() const {
  if (!DataSet()) return 0;
  std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return s ? static_cast<int>(s->Size()) : 0;
}

// Reads from the stream's current position to its end and stores the data only then, so a read
// that raises midway leaves the field as it was.
void TBlobField::LoadFromStream(TStream& Stream) {
  std::string data;
  char chunk[4096];
  for (;;) {
    std::int64_t n = Stream.Read(chunk, sizeof chunk);
    if (n <= 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  SetAsStringImpl(data);
}

void TBlobField::SaveToStream(TStream& Stream) const {
  // The whole blob is held in memory before anything is written to the target stream.
  std::string data = GetAsString();
  Stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
}

void TBlobField::LoadFromFile(const std::string& FileName) {
  // Other programs may read the file during the load but not write to it.
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TBlobField::SaveToFile(const std::string& FileName) const {
  // The file is created before the blob is read, so an empty blob still produces an empty file.
  TFileStream f(FileName, fmCreate);
  SaveToStream(f);
}

// Text for editing is the real content; for display a short marker stands in for it, and the
// marker's case shows whether there is a value.
void TBlobField::GetText(std::string& Text, bool DisplayText) const {
  if (!DisplayText) {
    Text = GetAsString();
    return;
  }
  // "(BLOB)" with a value, "(blob)" without.
  Text = std::string("(") + BlobTypeText() + ")";
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  if (IsNull())
    for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
