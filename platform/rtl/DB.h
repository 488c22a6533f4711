// The framework's dataset model: the abstract dataset with its record-buffer window,
// states and events; field objects; field and index definitions; parameters with
// the parsing of ":name" parameters out of SQL text; data sources and data links.
//
// A concrete dataset (the table engine's, or a test's) supplies the storage through
// the protected virtual operations; the framework calls them in a fixed order:
//   open:     OpenCursor -> InternalOpen -> (fill the window: InternalFirst, GetRecord...)
//   close:    CloseCursor -> InternalClose
//   fetch:    GetRecord(Buffer, gmCurrent|gmNext|gmPrior, DoCheck) into window buffers,
//             after InternalSetToRecord / InternalFirst / InternalLast to place the cursor
//   insert:   InternalInitRecord (through InitRecord) -> InternalInsert -> OnNewRecord
//   post:     InternalPost (edit and insert), then Resync
//   delete:   InternalSetToRecord -> InternalDelete, then Resync
//   cancel:   InternalCancel, then Resync
// Field values travel through GetFieldData / SetFieldData in the native buffer form
// of each field type, converted by DataConvert where the field form differs (dates,
// times, wide strings).
//
// Errors raise: EDatabaseError (prefixed with the component's name when it has one)
// from the framework, and whatever the concrete dataset's operations raise, unchanged.
// A dataset, its fields, data sources and links belong to one thread at a time. The
// definitions own their items; a field is owned by the component that created it (the
// dataset for default fields) and a dataset's field list only refers to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TField;
class TFieldDefs;
class TIndexDefs;
class TParams;

// ---------------------------------------------------------------------------------
// Types by the framework's ordinals

enum TDataSetState {
  dsInactive = 0,
  dsBrowse = 1,
  dsEdit = 2,
  dsInsert = 3,
  dsSetKey = 4,
  dsCalcFields = 5,
  dsFilter = 6,
  dsNewValue = 7,
  dsOldValue = 8,
  dsCurValue = 9,
  dsBlockRead = 10,
  dsInternalCalc = 11,
  dsOpening = 12
};

enum TFieldType {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25
};

// "String", "Integer", ... as the framework names the types in its messages.
std::string FieldTypeName(TFieldType Type);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TGetMode { gmCurrent = 0, gmNext = 1, gmPrior = 2 };
enum TGetResult { grOK = 0, grBOF = 1, grEOF = 2, grError = 3 };
enum TBookmarkFlag { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll
};

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

// Bit 0 case-insensitive, bit 1 no partial compare.
enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

// Bit 0 primary ... bit 5 not maintained.
enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TSet<TIndexOption>;

enum TResyncModeItem { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeItem>;

enum TBlobStreamMode { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };
enum TDataAction { daFail, daAbort, daRetry };
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A record buffer of the window; its layout belongs to the concrete dataset.
using TRecordBuffer = char*;
// A bookmark's bytes; empty is "no bookmark".
using TBookmark = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------
// Errors

// The framework's database error.
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

// Raises EDatabaseError; a named component prefixes its name and ": ".
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view Template, std::initializer_list<TVarRec> Args,
                                   const TComponent* Component = nullptr);

namespace dbconsts {
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SInvalidDateValue = "'%s' is not a valid date and time for field '%s'";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SBookmarkNotFound = "Bookmark not found";
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SNoFieldIndexes = "No index currently active";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldIndexError = "Field index out of range";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SDataSourceChange = "DataSource cannot be changed";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SNotABlob = "Field '%s' is not a BLOB field";
}  // namespace dbconsts

// ---------------------------------------------------------------------------------
// Field definitions

// A search of a list of names as AnsiSameText compares them, by collation keys kept
// per entry (made once per name and locale) instead of a locale compare per entry:
// building a list of n names checked for clashes took n*n/2 compares. An entry whose
// name changed since its key was made gets a new one; a candidate of equal key is
// confirmed by the compare itself, so the results are those of the compare.
class TNameKeys {
public:
  // The first of Count names (NameOf(i), 0-based) that Name matches, -1 when none.
  template <class NameAt>
  int IndexOf(const std::string& Name, std::size_t Count, NameAt NameOf) const {
    const std::string key = Prepare(Name, Count);
    TAnsiSameTextWith same(Name);
    for (std::size_t i = 0; i < Count; ++i) {
      const std::string& name = NameOf(i);
      if (KeyOf(i, name) == key && same.Matches(name)) return static_cast<int>(i);
    }
    return -1;
  }

private:
  struct TEntry {
    std::string Name;
    std::string Key;
    bool Made = false;
  };
  // Name's key; entries for at least Count names, all made again when the locale
  // changed.
  std::string Prepare(const std::string& Name, std::size_t Count) const;
  const std::string& KeyOf(std::size_t Index, const std::string& Name) const {
    TEntry& e = entries_[Index];
    if (!e.Made || e.Name != Name) Remake(e, Name);
    return e.Key;
  }
  void Remake(TEntry& Entry, const std::string& Name) const;
  mutable std::vector<TEntry> entries_;
  mutable std::uint32_t locale_ = 0;
};

class TFieldDef : public TPersistent {
public:
  std::string ClassName() const override { return "TFieldDef"; }

  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
  int Precision = 0;
  int FieldNo = 0;  // 1-based position in the definitions

  // A field object of the class for DataType, named and sized after this definition.
  // The field is owned by AOwner (a component) when one is given.
  TField* CreateField(TComponent* AOwner) const;
  void Assign(const TPersistent* Source) override;

private:
  friend class TFieldDefs;
  TFieldDefs* owner_ = nullptr;
};

class TFieldDefs : public TPersistent {
public:
  explicit TFieldDefs(TDataSet* ADataSet = nullptr) : dataSet_(ADataSet) {}
  std::string ClassName() const override { return "TFieldDefs"; }

  TFieldDef* AddFieldDef();
  TFieldDef* Add(const std::string& Name, TFieldType DataType, int Size = 0, bool Required = false);
  void Clear();
  void Delete(int Index);
  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef* Items(int Index) const;
  int IndexOf(const std::string& Name) const;  // without case; -1 when absent
  TFieldDef* Find(const std::string& Name) const;  // EDatabaseError "Field '%s' not found"
  // Asks the dataset to rebuild the definitions when they are out of date.
  void Update();
  void SetUpdated(bool Value) { updated_ = Value; }
  TDataSet* DataSet() const { return dataSet_; }
  void Assign(const TPersistent* Source) override;

private:
  void Renumber();

  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
  bool updated_ = false;
  TNameKeys keys_;
};

bool FieldDefExists(const TFieldDefs& FieldDefs, const std::string& Name);

// ---------------------------------------------------------------------------------
// Index definitions

class TIndexDef : public TPersistent {
public:
  std::string ClassName() const override { return "TIndexDef"; }

  std::string Name;
  std::string Fields;  // ";"-separated key fields
  TIndexOptions Options;
  std::string DescFields;  // key fields sorted descending
  std::string CaseInsFields;  // key fields compared without case
  std::string Expression;
  std::string Source;

  void Assign(const TPersistent* Source) override;
};

class TIndexDefs : public TPersistent {
public:
  explicit TIndexDefs(TDataSet* ADataSet = nullptr) : dataSet_(ADataSet) {}
  std::string ClassName() const override { return "TIndexDefs"; }

  TIndexDef* AddIndexDef();
  TIndexDef* Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
  void Clear();
  void Delete(int Index);
  int Count() const { return static_cast<int>(items_.size()); }
  TIndexDef* Items(int Index) const;
  int IndexOf(const std::string& Name) const;
  TIndexDef* Find(const std::string& Name) const;  // EDatabaseError "Index '%s' not found"
  // First index whose key fields begin with Fields (names compared without case);
  // nullptr when none.
  TIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive) const;
  void Update();
  void SetUpdated(bool Value) { updated_ = Value; }
  TDataSet* DataSet() const { return dataSet_; }
  void Assign(const TPersistent* Source) override;

private:
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TIndexDef>> items_;
  bool updated_ = false;
};

// Splits a ";"-separated field list, as the framework's field-list lookups do.
std::vector<std::string> ExtractFieldNames(std::string_view Fields);

// ---------------------------------------------------------------------------------
// Fields

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, std::string& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const std::string& Text)>;

class TField : public TComponent {
public:
  explicit TField(TComponent* AOwner);
  ~TField() override;
  std::string ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return dataSet_; }
  // Joins (or leaves, with nullptr) a dataset's field list; the dataset must be closed.
  void SetDataSet(TDataSet* ADataSet);

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& Value);
  std::string DisplayName() const { return fieldName_; }
  int FieldNo() const { return fieldNo_; }  // 1-based; 0 unbound; -1 calculated and lookup
  int Index() const;  // position in the dataset's field list
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind Value);
  bool Lookup() const { return fieldKind_ == fkLookup; }
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  void SetSize(int Value);
  virtual int DataSize() const { return 0; }
  // Offset of this field's has-a-value byte in the calculated-fields area.
  int Offset() const { return offset_; }
  bool Required() const { return required_; }
  void SetRequired(bool Value) { required_ = Value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value) { readOnly_ = Value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool Value) { visible_ = Value; }
  virtual bool IsBlob() const { return false; }
  bool IsIndexField() const;
  virtual bool CanModify() const;

  // Lookup fields: the value of LookupResultField in LookupDataSet for the record
  // whose LookupKeyFields equal this dataset's KeyFields.
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* Value);
  std::string LookupKeyFields;
  std::string LookupResultField;
  std::string KeyFields;

  // Value access. Reading a NULL field gives 0, False, "" or Null; a conversion the
  // field does not support raises "Cannot access field '%s' as type %s".
  bool IsNull() const;
  virtual void Clear() { SetData(nullptr); }
  std::string AsString() const { return GetAsString(); }
  void SetAsString(const std::string& Value) { SetAsStringImpl(Value); }
  std::u16string AsWideString() const { return GetAsWideString(); }
  void SetAsWideString(const std::u16string& Value) { SetAsWideStringImpl(Value); }
  std::int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(std::int32_t Value) { SetAsIntegerImpl(Value); }
  std::int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(std::int64_t Value) { SetAsLargeIntImpl(Value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double Value) { SetAsFloatImpl(Value); }
  void SetAsCurrency(double Value) { SetAsFloatImpl(Value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime Value) { SetAsDateTimeImpl(Value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool Value) { SetAsBooleanImpl(Value); }
  Variant Value() const;  // Null when the field is NULL
  void SetValue(const Variant& Value);
  Variant AsVariant() const { return Value(); }
  void SetAsVariant(const Variant& V) { SetValue(V); }
  // Display and edit texts, through OnGetText / OnSetText when assigned.
  std::string DisplayText() const;
  std::string Text() const;
  void SetText(const std::string& Value);

  // The field's raw data in native buffer form; false when NULL. A nullptr Buffer
  // only asks whether there is a value.
  bool GetData(void* Buffer, bool NativeFormat = true) const;
  void SetData(const void* Buffer, bool NativeFormat = true);
  // Field assignment: copies the value (or NULL) of another field.
  void Assign(const TPersistent* Source) override;
  // Runs OnValidate for a value about to be written.
  virtual void Validate(const void* Buffer);
  void FocusControl();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

protected:
  friend class TDataSet;
  friend class TFieldDef;
  friend TField* CreateFieldOfType(TFieldType Type, TComponent* AOwner);

  void SetDataType(TFieldType Value) { dataType_ = Value; }
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Bytes of a scratch buffer that holds any native value of this field.
  int NativeSize() const { return (DataSize() > 8 ? DataSize() : 8) + 2; }
  bool ReadNative(void* Value, int Size) const;
  void WriteNative(const void* Value, int Size);
  void Change();
  virtual void Bind(bool Binding);
  virtual int DefaultDisplayWidth() const { return 10; }
  virtual void GetText(std::string& Text, bool DisplayText) const;
  virtual void SetTextValue(const std::string& Text) { SetAsStringImpl(Text); }
  [[noreturn]] void AccessError(const char* TypeName) const;
  void CheckInactive() const;

  virtual std::string GetAsString() const;
  virtual std::u16string GetAsWideString() const;
  virtual std::int32_t GetAsInteger() const { AccessError("Integer"); }
  virtual std::int64_t GetAsLargeInt() const { return GetAsInteger(); }
  virtual double GetAsFloat() const { AccessError("Float"); }
  virtual TDateTime GetAsDateTime() const { AccessError("DateTime"); }
  virtual bool GetAsBoolean() const { AccessError("Boolean"); }
  virtual Variant GetAsVariant() const { AccessError("Variant"); }
  virtual void SetAsStringImpl(const std::string&) { AccessError("String"); }
  virtual void SetAsWideStringImpl(const std::u16string& Value);
  virtual void SetAsIntegerImpl(std::int32_t) { AccessError("Integer"); }
  virtual void SetAsLargeIntImpl(std::int64_t Value);
  virtual void SetAsFloatImpl(double) { AccessError("Float"); }
  virtual void SetAsDateTimeImpl(TDateTime) { AccessError("DateTime"); }
  virtual void SetAsBooleanImpl(bool) { AccessError("Boolean"); }
  virtual void SetVarValue(const Variant& Value);

private:
  TDataSet* dataSet_ = nullptr;
  std::string fieldName_;
  int fieldNo_ = 0;
  int offset_ = 0;
  TFieldKind fieldKind_ = fkData;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  bool required_ = false;
  bool readOnly_ = false;
  bool visible_ = true;
  TDataSet* lookupDataSet_ = nullptr;
  bool validating_ = false;  // OnValidate is running:
  const void* validateBuffer_ = nullptr;  // reads see the value about to be written
};

// 8-bit text; the native form is the text with a terminating zero (DataSize Size + 1).
class TStringField : public TField {
public:
  explicit TStringField(TComponent* AOwner);
  std::string ClassName() const override { return "TStringField"; }
  int DataSize() const override { return Size() + 1; }
  bool FixedChar = false;

protected:
  int DefaultDisplayWidth() const override { return Size(); }
  std::string GetAsString() const override;
  std::int32_t GetAsInteger() const override;
  double GetAsFloat() const override;
  TDateTime GetAsDateTime() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  void SetAsStringImpl(const std::string& Value) override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsStringImpl(IntToStr(Value)); }
  void SetAsFloatImpl(double Value) override { SetAsStringImpl(FloatToStr(Value)); }
  void SetAsDateTimeImpl(TDateTime Value) override { SetAsStringImpl(DateTimeToStr(Value)); }
  void SetAsBooleanImpl(bool Value) override { SetAsStringImpl(Value ? "True" : "False"); }
};

// UTF-16 text. Size counts bytes; the native form is the text with a 16-bit zero
// (DataSize Size + 2); the field form exchanged through DataConvert is a
// std::u16string.
class TWideStringField : public TField {
public:
  explicit TWideStringField(TComponent* AOwner);
  std::string ClassName() const override { return "TWideStringField"; }
  int DataSize() const override { return Size() + 2; }

protected:
  int DefaultDisplayWidth() const override { return Size() / 2; }
  std::string GetAsString() const override;
  std::u16string GetAsWideString() const override;
  Variant GetAsVariant() const override;
  void SetAsStringImpl(const std::string& Value) override;
  void SetAsWideStringImpl(const std::u16string& Value) override;
  void SetVarValue(const Variant& Value) override;
};

class TNumericField : public TField {
public:
  using TField::TField;
  std::string ClassName() const override { return "TNumericField"; }
};

// 32-bit signed integers; the small-integer, word and auto-increment fields narrow
// the range and the native size.
class TIntegerField : public TNumericField {
public:
  explicit TIntegerField(TComponent* AOwner);
  std::string ClassName() const override { return "TIntegerField"; }
  int DataSize() const override { return 4; }
  std::int64_t MinValue = 0, MaxValue = 0;  // both 0: the type's own range

protected:
  std::int64_t LowLimit() const;
  std::int64_t HighLimit() const;
  virtual std::int64_t TypeLow() const { return INT32_MIN; }
  virtual std::int64_t TypeHigh() const { return INT32_MAX; }
  bool ReadValue(std::int64_t& Value) const;
  void WriteValue(std::int64_t Value);
  std::string GetAsString() const override;
  std::int32_t GetAsInteger() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsStringImpl(const std::string& Value) override;
  void SetAsIntegerImpl(std::int32_t Value) override { WriteValue(Value); }
  void SetAsLargeIntImpl(std::int64_t Value) override { WriteValue(Value); }
  void SetAsFloatImpl(double Value) override;
};

class TSmallintField : public TIntegerField {
public:
  explicit TSmallintField(TComponent* AOwner);
  std::string ClassName() const override { return "TSmallintField"; }
  int DataSize() const override { return 2; }

protected:
  std::int64_t TypeLow() const override { return INT16_MIN; }
  std::int64_t TypeHigh() const override { return INT16_MAX; }
  Variant GetAsVariant() const override;
};

class TWordField : public TIntegerField {
public:
  explicit TWordField(TComponent* AOwner);
  std::string ClassName() const override { return "TWordField"; }
  int DataSize() const override { return 2; }

protected:
  std::int64_t TypeLow() const override { return 0; }
  std::int64_t TypeHigh() const override { return UINT16_MAX; }
  Variant GetAsVariant() const override;
};

class TAutoIncField : public TIntegerField {
public:
  explicit TAutoIncField(TComponent* AOwner);
  std::string ClassName() const override { return "TAutoIncField"; }
};

class TLargeintField : public TNumericField {
public:
  explicit TLargeintField(TComponent* AOwner);
  std::string ClassName() const override { return "TLargeintField"; }
  int DataSize() const override { return 8; }

protected:
  std::string GetAsString() const override;
  std::int32_t GetAsInteger() const override;
  std::int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsStringImpl(const std::string& Value) override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsLargeIntImpl(Value); }
  void SetAsLargeIntImpl(std::int64_t Value) override;
  void SetAsFloatImpl(double Value) override;
};

// 8-byte doubles; the currency field is a float field shown to four decimals at most.
class TFloatField : public TNumericField {
public:
  explicit TFloatField(TComponent* AOwner);
  std::string ClassName() const override { return "TFloatField"; }
  int DataSize() const override { return 8; }
  double MinValue = 0, MaxValue = 0;  // both 0: no range check

protected:
  std::string GetAsString() const override;
  std::int32_t GetAsInteger() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsStringImpl(const std::string& Value) override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsFloatImpl(Value); }
  void SetAsFloatImpl(double Value) override;
};

class TCurrencyField : public TFloatField {
public:
  explicit TCurrencyField(TComponent* AOwner);
  std::string ClassName() const override { return "TCurrencyField"; }

protected:
  Variant GetAsVariant() const override;
};

// Fixed-point decimal held in 8 bytes as a count of ten-thousandths (the table
// engine stores those bytes as they are).
class TBCDField : public TNumericField {
public:
  explicit TBCDField(TComponent* AOwner);
  std::string ClassName() const override { return "TBCDField"; }
  int DataSize() const override { return 8; }

protected:
  std::string GetAsString() const override;
  std::int32_t GetAsInteger() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsStringImpl(const std::string& Value) override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsFloatImpl(Value); }
  void SetAsFloatImpl(double Value) override;
};

// Native form: 16 bits, non-zero first byte for True.
class TBooleanField : public TField {
public:
  explicit TBooleanField(TComponent* AOwner);
  std::string ClassName() const override { return "TBooleanField"; }
  int DataSize() const override { return 2; }
  // "True text;False text" used for display and accepted (by prefix) on input.
  std::string DisplayValues = "True;False";

protected:
  std::string GetAsString() const override;
  std::int32_t GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  void SetAsStringImpl(const std::string& Value) override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsBooleanImpl(Value != 0); }
  void SetAsBooleanImpl(bool Value) override;
};

// Date, time and date-time fields. Field form: TDateTime. Native form (a
// TDateTimeRec; buffers are always 8 bytes): the day number for dates, the
// milliseconds of the day for times, the milliseconds since day 0 for date-times.
class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TComponent* AOwner);
  std::string ClassName() const override { return "TDateTimeField"; }
  int DataSize() const override { return 8; }
  std::string DisplayFormat;  // empty: the default text of the type

protected:
  int DefaultDisplayWidth() const override { return 18; }
  void GetText(std::string& Text, bool DisplayText) const override;
  std::string GetAsString() const override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
  void SetAsStringImpl(const std::string& Value) override;
  void SetAsFloatImpl(double Value) override { SetAsDateTimeImpl(Value); }
  void SetAsDateTimeImpl(TDateTime Value) override;
  virtual std::string DefaultText(TDateTime Value) const { return DateTimeToStr(Value); }
  virtual TDateTime ParseText(const std::string& Value) const;
};

class TDateField : public TDateTimeField {
public:
  explicit TDateField(TComponent* AOwner);
  std::string ClassName() const override { return "TDateField"; }
  int DataSize() const override { return 4; }

protected:
  int DefaultDisplayWidth() const override { return 10; }
  std::string DefaultText(TDateTime Value) const override { return DateToStr(Value); }
  TDateTime ParseText(const std::string& Value) const override;
};

class TTimeField : public TDateTimeField {
public:
  explicit TTimeField(TComponent* AOwner);
  std::string ClassName() const override { return "TTimeField"; }
  int DataSize() const override { return 4; }

protected:
  int DefaultDisplayWidth() const override { return 10; }
  std::string DefaultText(TDateTime Value) const override { return TimeToStr(Value); }
  TDateTime ParseText(const std::string& Value) const override;
};

// Raw bytes of a fixed size; the variable-bytes field keeps a 16-bit length first
// (DataSize Size + 2). Values read and write as 8-bit strings of the bytes.
class TBytesField : public TField {
public:
  explicit TBytesField(TComponent* AOwner);
  std::string ClassName() const override { return "TBytesField"; }
  int DataSize() const override { return Size(); }

protected:
  std::string GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
  void SetAsStringImpl(const std::string& Value) override;
};

class TVarBytesField : public TBytesField {
public:
  explicit TVarBytesField(TComponent* AOwner);
  std::string ClassName() const override { return "TVarBytesField"; }
  int DataSize() const override { return Size() + 2; }

protected:
  std::string GetAsString() const override;
  void SetAsStringImpl(const std::string& Value) override;
};

// Values that live outside the record, read and written through the dataset's BLOB
// streams.
class TBlobField : public TField {
public:
  explicit TBlobField(TComponent* AOwner);
  std::string ClassName() const override { return "TBlobField"; }
  bool IsBlob() const override { return true; }
  void Clear() override;  // writes an empty value through a BLOB stream
  int BlobSize() const;
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;
  bool Modified = false;

protected:
  void GetText(std::string& Text, bool DisplayText) const override;
  virtual const char* BlobTypeText() const { return "BLOB"; }
  std::string GetAsString() const override;
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
  void SetAsStringImpl(const std::string& Value) override;
};

class TMemoField : public TBlobField {
public:
  explicit TMemoField(TComponent* AOwner);
  std::string ClassName() const override { return "TMemoField"; }

protected:
  const char* BlobTypeText() const override { return "MEMO"; }
};

class TGraphicField : public TBlobField {
public:
  explicit TGraphicField(TComponent* AOwner);
  std::string ClassName() const override { return "TGraphicField"; }

protected:
  const char* BlobTypeText() const override { return "GRAPHIC"; }
};

// Creates the default field object for a type; nullptr for types without one.
TField* CreateFieldOfType(TFieldType Type, TComponent* AOwner);

// The dataset's field list; it does not own the fields.
class TFields {
public:
  explicit TFields(TDataSet* ADataSet) : dataSet_(ADataSet) {}
  int Count() const { return static_cast<int>(list_.size()); }
  TField* Fields(int Index) const;  // EDatabaseError "Field index out of range"
  TField* operator[](int Index) const { return Fields(Index); }
  TField* FindField(const std::string& FieldName) const;
  TField* FieldByName(const std::string& FieldName) const;
  TField* FieldByNumber(int FieldNo) const;  // nullptr when none
  int IndexOf(const TField* Field) const;
  void Add(TField* Field);
  void Remove(TField* Field);
  void Clear() { list_.clear(); }
  TDataSet* DataSet() const { return dataSet_; }

private:
  TDataSet* dataSet_;
  std::vector<TField*> list_;
  TNameKeys keys_;
};

// ---------------------------------------------------------------------------------
// The dataset

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

// After any operation that raised, the dataset is in a state its links were told of: a
// failed open leaves it inactive, a failed fetch still announces the changed window, a
// failed insert or add returns to browsing, and controls disabled for a scan are
// enabled again.
class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* AOwner);
  // A descendant that overrides the buffer or cursor operations closes itself in its
  // own destructor (Destroying(), then Close()): by the time this destructor runs
  // its overrides are gone.
  ~TDataSet() override;
  std::string ClassName() const override { return "TDataSet"; }

  // Opening and closing
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  void SetActive(bool Value);
  TDataSetState State() const { return state_; }
  void CheckActive() const;  // "Cannot perform this operation on a closed dataset"
  void CheckInactive() const;  // "Cannot perform this operation on an open dataset"

  // Navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int Distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return Active() && recordCount_ == 0 && state_ != dsInsert; }
  int RecordCount() { return GetRecordCount(); }
  int RecNo() { return GetRecNo(); }
  virtual void SetRecNo(int /*Value*/) {}
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool Found() const { return found_; }

  // Editing
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void Refresh();
  void InsertRecord(const std::vector<Variant>& Values) { AddRecordValues(Values, false); }
  void AppendRecord(const std::vector<Variant>& Values) { AddRecordValues(Values, true); }
  void CheckBrowseMode();
  void UpdateRecord();
  void ClearFields();
  bool Modified() const { return modified_; }
  bool CanModify() const { return GetCanModify(); }

  // Bookmarks
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& Bookmark);
  TBookmark Bookmark() { return GetBookmark(); }
  void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
  virtual bool BookmarkValid(const TBookmark& Bookmark);
  // -1, 0 or 1; empty bookmarks sort after all others.
  virtual int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2);

  // Searching. The framework's own versions scan the records in order; concrete
  // datasets replace them with searches of their own.
  virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
  virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields);

  // Filtering: the dataset decides what Filter means; OnFilterRecord is asked about
  // each record while Filtered is on.
  const std::string& Filter() const { return filterText_; }
  void SetFilter(const std::string& Value) { SetFilterText(Value); }
  virtual void SetFilterText(const std::string& Value);
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool Value);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions Value);
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent Value);

  // Controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Fields
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  TField* FieldByName(const std::string& FieldName) const;
  TField* FindField(const std::string& FieldName) const { return fields_.FindField(FieldName); }
  // One name gives the field's value; "A;B" gives an array of values.
  Variant FieldValues(const std::string& FieldName) const;
  void SetFieldValues(const std::string& FieldName, const Variant& Value);
  // The fields named in a ";"-separated list, in order; an unknown name raises.
  void GetFieldList(std::vector<TField*>& List, const std::string& FieldNames) const;
  void GetFieldNames(TStrings& List) const;
  bool DefaultFields() const { return defaultFields_; }
  bool AutoCalcFields = true;
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);

  // Links
  TDataSource* DataSource() const { return GetDataSource(); }
  bool IsLinkedTo(TDataSource* DataSource) const;
  virtual bool IsSequenced() { return true; }

  // Updates FieldDefs when they are out of date.
  void UpdateFieldDefs();

  // Announces a change to the data sources and their links (and, for a field
  // change, marks the record modified and recalculates); BLOB streams call it too.
  virtual void DataEvent(TDataEvent Event, std::intptr_t Info);

  // Field data, called by the field objects. Without NativeFormat the value goes
  // through DataConvert into the field form.
  virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
  bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat);
  virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
  void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat);

  // Events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

  // The window, for data links and descendants.
  int BufferCount() const { return bufferCount_; }
  int ActiveRecord() const { return activeRecord_; }
  int WindowRecordCount() const { return recordCount_; }

protected:
  friend class TField;
  friend class TFieldDefs;
  friend class TIndexDefs;
  friend class TDataSource;
  friend class TDataLink;

  // ---- the contract a concrete dataset implements
  virtual TRecordBuffer AllocRecordBuffer();
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer);
  virtual int GetRecordSize() { return 0; }
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(TRecordBuffer Buffer);
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append) = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalPost();  // the framework's: checks required fields
  virtual void InternalCancel() {}
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalRefresh() {}
  virtual void InternalGotoBookmark(const void* Bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer);
  virtual void InternalHandleException();
  virtual void GetBookmarkData(TRecordBuffer Buffer, void* Data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const void* Data) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
  virtual void ClearCalcFields(TRecordBuffer Buffer);
  virtual void CloseBlob(TField* Field);
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();
  virtual void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative);
  virtual bool FindRecord(bool Restart, bool GoForward);
  virtual bool GetCanModify() const { return true; }
  virtual TDataSource* GetDataSource() const { return nullptr; }
  virtual bool GetIsIndexField(TField* Field);
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void UpdateIndexDefs() {}
  virtual void DoOnNewRecord();
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- the framework's machinery, for descendants
  void SetState(TDataSetState Value);
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  TRecordBuffer Buffers(int Index) const;
  int CurrentRecord() const { return currentRecord_; }
  void SetBookmarkSize(int Value) { bookmarkSize_ = Value; }
  int CalcFieldsSize() const { return calcFieldsSize_; }
  void SetFound(bool Value) { found_ = Value; }
  void SetModified(bool Value) { modified_ = Value; }
  void CreateFields();
  void DestroyFields();
  void BindFields(bool Binding);
  void InitFieldDefs();
  void GetCalcFields(TRecordBuffer Buffer);
  void CalculateFields(TRecordBuffer Buffer);
  void InitRecord(TRecordBuffer Buffer);
  void CheckCanModify();
  void CheckRequiredFields();
  void UpdateCursorPos();
  void CursorPosChanged() { currentRecord_ = -1; }
  void Resync(TResyncMode Mode);
  void ClearBuffers();
  void DoBeforeScroll();
  void DoAfterScroll();
  void SetBufferCount(int Value);
  void UpdateBufferCount();

  TFieldDefs fieldDefs_;

private:
  void DoInternalOpen();
  void ActivateBuffers();
  void SetCurrentRecord(int Index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void MoveBuffer(int CurIndex, int NewIndex);
  void AllocateBuffers(int Count);
  void FreeBuffers();
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecordValues(const std::vector<Variant>& Values, bool Append);
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  void Fire(const TDataSetNotifyEvent& Event) {
    if (Event && muted_ == 0) Event(this);
  }
  bool LocateScan(const std::vector<TField*>& Keys, const Variant& KeyValues, TLocateOptions Options);
  void AddDataSource(TDataSource* Source);
  void RemoveDataSource(TDataSource* Source);
  void CalcLookupValue(TField* Field);

  TFields fields_;
  TDataSetState state_ = dsInactive;
  TDataSetState disableState_ = dsInactive;
  TDataEvent enableEvent_ = deDataSetChange;
  int disableCount_ = 0;
  int muted_ = 0;  // scroll events held back while the framework scans records
  std::vector<TRecordBuffer> buffers_;  // bufferCount_ + 1 once open; the last is scratch
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  TRecordBuffer calcBuffer_ = nullptr;
  int calcFieldsSize_ = 0;
  int bookmarkSize_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  bool streamedActive_ = false;
  std::string filterText_;
  bool filtered_ = false;
  TFilterOptions filterOptions_;
  TFilterRecordEvent onFilterRecord_;
  std::vector<TDataSource*> dataSources_;
};

// ---------------------------------------------------------------------------------
// Data sources and links

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

// Connects a dataset with the links that follow it (controls, detail datasets).
class TDataSource : public TComponent {
public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;
  std::string ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* ADataSet);  // refuses a circular link
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  bool AutoEdit = true;
  TDataSetState State() const { return state_; }
  // Whether following data sources from here reaches DataSet.
  bool IsLinkedTo(const TDataSet* DataSet) const;
  void Edit();
  int LinkCount() const { return static_cast<int>(links_.size()); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

protected:
  friend class TDataSet;
  friend class TDataLink;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DataEvent(TDataEvent Event, std::intptr_t Info);

private:
  void NotifyLinks(TDataEvent Event, std::intptr_t Info);
  void NotifyState();
  void AddLink(TDataLink* Link);
  void RemoveLink(TDataLink* Link);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

// Follows a data source: told when its dataset opens or closes, scrolls, changes a
// record or a field, changes layout or is about to leave an edit.
class TDataLink : public TPersistent {
public:
  TDataLink();
  ~TDataLink() override;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  std::string ClassName() const override { return "TDataLink"; }

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* ADataSource);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value);
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int Value);
  int ActiveRecord() const;
  int RecordCount() const;
  bool DataSourceFixed = false;
  bool Edit();
  void UpdateRecord();

protected:
  friend class TDataSource;
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*Distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* /*Field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*Field*/) {}
  virtual void UpdateData() {}
  virtual void DataEvent(TDataEvent Event, std::intptr_t Info);

private:
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
  int bufferCount_ = 1;
  int firstRecord_ = 0;
};

// A link that drives a detail dataset (its master-detail and parameter links).
class TDetailDataLink : public TDataLink {
public:
  std::string ClassName() const override { return "TDetailDataLink"; }
  virtual TDataSet* GetDetailDataSet() { return nullptr; }
};

// ---------------------------------------------------------------------------------
// Parameters

class TParam : public TPersistent {
public:
  explicit TParam(TParams* AParams = nullptr) : params_(AParams) {}
  TParams* Collection() const { return params_; }
  std::string ClassName() const override { return "TParam"; }

  std::string Name;
  TParamType ParamType = ptUnknown;
  bool Bound = false;

  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType Value);
  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  void Clear();
  Variant Value() const { return value_; }
  // Takes the value; an unknown DataType follows the variant's type.
  void SetValue(const Variant& Value);

  std::string AsString() const { return IsNull() ? std::string() : value_.AsString(); }
  void SetAsString(const std::string& Value) { SetTyped(ftString, Variant(Value)); }
  std::u16string AsWideString() const { return VarToWideStr(value_); }
  void SetAsWideString(const std::u16string& Value) { SetTyped(ftWideString, Variant(Value)); }
  std::int32_t AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
  void SetAsInteger(std::int32_t Value) { SetTyped(ftInteger, Variant(Value)); }
  void SetAsSmallInt(std::int16_t Value) { SetTyped(ftSmallint, Variant::Smallint(Value)); }
  std::int64_t AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
  void SetAsLargeInt(std::int64_t Value) { SetTyped(ftLargeint, Variant(static_cast<long long>(Value))); }
  double AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
  void SetAsFloat(double Value) { SetTyped(ftFloat, Variant(Value)); }
  void SetAsCurrency(double Value) { SetTyped(ftCurrency, Variant::Currency(Value)); }
  TDateTime AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }
  void SetAsDateTime(TDateTime Value) { SetTyped(ftDateTime, Variant::Date(Value)); }
  void SetAsDate(TDateTime Value) { SetTyped(ftDate, Variant::Date(Value)); }
  void SetAsTime(TDateTime Value) { SetTyped(ftTime, Variant::Date(Value)); }
  bool AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }
  void SetAsBoolean(bool Value) { SetTyped(ftBoolean, Variant(Value)); }
  std::string AsBlob() const { return AsString(); }
  void SetAsBlob(const std::string& Value) { SetTyped(ftBlob, Variant(Value)); }
  void SetAsMemo(const std::string& Value) { SetTyped(ftMemo, Variant(Value)); }
  std::string Text() const { return VarToStr(value_); }
  void SetText(const std::string& Value) { SetValue(Variant(Value)); }

  // The parameter's value in the native buffer form of its type.
  int GetDataSize() const;
  void GetData(void* Buffer) const;

  // Copies the value and type of a field (Null for a NULL field).
  void AssignField(const TField* Field);
  void AssignFieldValue(const TField* Field, const Variant& Value);
  void Assign(const TPersistent* Source) override;
  bool IsEqual(const TParam& Other) const;

private:
  void SetTyped(TFieldType Type, const Variant& Value);

  TParams* params_;
  TFieldType dataType_ = ftUnknown;
  Variant value_;
};

class TParams : public TPersistent {
public:
  explicit TParams(TPersistent* AOwner = nullptr) : owner_(AOwner) {}
  std::string ClassName() const override { return "TParams"; }

  TParam* AddParam();
  TParam* CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType);
  int Count() const { return static_cast<int>(items_.size()); }
  TParam* Items(int Index) const;
  TParam* operator[](int Index) const { return Items(Index); }
  TParam* FindParam(const std::string& Name) const;  // without case
  TParam* ParamByName(const std::string& Name) const;  // "Parameter '%s' not found"
  void Clear();
  void Delete(int Index);
  // Copies the values of same-named parameters of Value.
  void AssignValues(const TParams& Value);
  void Assign(const TPersistent* Source) override;
  bool IsEqual(const TParams& Value) const;
  // Finds the ":name" (or :"quoted name") parameters of an SQL text and returns the
  // text with each replaced by "?". Quoted strings, quoted identifiers and comments
  // ("--" to the end of the line, "/* ... */") are passed over; "::" stands for one
  // colon. With DoCreate, each name not yet present becomes a parameter, once however
  // often it appears.
  std::string ParseSQL(const std::string& SQL, bool DoCreate);
  TPersistent* Owner() const { return owner_; }

private:
  TPersistent* owner_;
  std::vector<std::unique_ptr<TParam>> items_;
};

// The parameter names of an SQL text, in order of first appearance.
std::vector<std::string> SQLParamNames(const std::string& SQL);
