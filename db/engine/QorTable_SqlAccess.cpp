// TQorDataset: the services the SQL engine uses instead of field objects — field values
// as engine value records, the auto-increment counter, the field selection of a
// SELECT list and the record an SQL condition is evaluated on.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "db/common/CopyFew.h"
#include "db/common/ETblConst.h"
#include "db/common/ETblEngine_Arrays.h"
#include "db/common/ETblExcept.h"
#include "db/common/ETblExpression.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/core/ScopeGuard.h"

namespace qortablesqlaccess {

bool IsSqlBlobType(std::uint8_t Type) { return Type >= ftBlob && Type <= ftFmtMemo; }

bool DayZeroDateTime(const std::uint8_t* P) {
  double ms;
  std::memcpy(&ms, P, 8);
  return MSecsToTimeStamp(ms).Date == 0;
}

// The SQL name and the inclusive bounds of an integer column type; false for other
// types.
bool IntegerColumnRange(std::uint8_t Type, const char*& Name, double& Low, double& High) {
  switch (Type) {
    case ftSmallint: Name = "SMALLINT", Low = -32768.0, High = 32767.0; return true;
    case ftWord: Name = "WORD", Low = 0.0, High = 65535.0; return true;
    case ftInteger: Name = "INTEGER", Low = -2147483648.0, High = 2147483647.0; return true;
    case ftAutoInc: Name = "AUTOINC", Low = -2147483648.0, High = 2147483647.0; return true;
    // The last double below 2^63: a Float past it has no LargeInt.
    case ftLargeint: Name = "LARGEINT", Low = -9223372036854775808.0, High = 9223372036854774784.0; return true;
    default: return false;
  }
}

// Raises when V, written into an integer column of type Type, would be cut to another
// number: the conversion keeps only the low bits, so 40000 in a SMALLINT would be
// stored as -25536. Values that are no number are left to the conversion's own errors.
void CheckIntegerFits(const TETblValue& V, std::uint8_t Type, const std::string& Column) {
  const char* name = nullptr;
  double low = 0, high = 0;
  if (V.IsNull || !V.Data || !IntegerColumnRange(Type, name, low, high)) return;
  std::string shown;
  bool fits = true;
  if (V.DataType == ftFloat || V.DataType == ftCurrency) {
    double f;
    std::memcpy(&f, V.Data, sizeof f);
    // Stored rounded half to even: 32767.4 fits a SMALLINT, 32767.5 does not.
    double r = std::floor(f);
    const double diff = f - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    fits = r >= low && r <= high;
    shown = FloatToStr(f);
  } else if (V.DataType == ftSmallint || V.DataType == ftWord || V.DataType == ftInteger || V.DataType == ftAutoInc ||
             V.DataType == ftLargeint || V.DataType == ftString) {
    if (Type == ftLargeint) return;  // every integer source fits; text has its own errors
    TETblValue c;
    TETblValueGuard g(c);
    AssignValue(V, c);
    try {
      ConvertValue(c, ftLargeint);
    } catch (const Exception&) {
      return;
    }
    std::int64_t i;
    std::memcpy(&i, c.Data, sizeof i);
    fits = double(i) >= low && double(i) <= high;
    shown = std::to_string(i);
  }
  if (!fits) throw EConvertError("value " + shown + " out of range for " + name + " column " + Column);
}

// The bytes a BLOB field stores for a value: the text of text values (without the
// terminator), the raw bytes of everything else.
std::string BlobBytesOf(const TETblValue& V, std::uint8_t FieldType) {
  if (V.DataType == ftString ||
      ((FieldType == ftMemo || FieldType == ftFmtMemo) && V.DataType != ftBlob && V.DataType != ftGraphic &&
       V.DataType != ftMemo && V.DataType != ftFmtMemo))
    return GetValueAsString(V);
  return std::string(reinterpret_cast<const char*>(V.Data), std::size_t(std::max(V.Size, 0)));
}

}  // namespace qortablesqlaccess

using namespace qortablesqlaccess;

// The table engine's field read as the SQL engine's expressions call it.
void GetDatasetFieldValue(TQorDataset* Dataset, TETblValue& Value, std::int32_t FieldNo) {
  Dataset->GetFieldValue(Value, FieldNo, true);
}

void TQorDataset::GetFieldValue(TETblValue& Value, std::int32_t FieldNo, bool CopyData) {
  TQorSessionLock lock(GetSession());
  if (!DataManager) throw Exception("TQorDataSet.GetFieldValue - DMHandle = nil");
  TQorDataManager& dm = *DataManager;
  const std::int32_t fieldCount = dm.TableHeader.FieldCount;
  if (FieldNo == -1) FieldNo = fieldCount;
  ClearValue(Value);
  Value.Borrowed = CopyData ? 0 : 1;
  Value.IsNull = 1;
  Value.Data = nullptr;
  Value.Size = 0;
  if (!TableOpen) throw ETblException::CreateFmt(ecTableNotOpen, {TableName});
  const std::uint8_t* r = nullptr;
  if (GivenRecord) r = dm.RecordsCache->GetRecordPtr(GivenRecNo);
  else r = reinterpret_cast<const std::uint8_t*>(GetActiveRecordBuffer());
  if (!r) throw ETblException::CreateFmt(ecReadRecordBufferNil, {TableName});
  if (FieldNo == fieldCount) {
    Value.IsNull = 0;
    Value.Size = 4;
    Value.DataType = ftAutoInc;
    if (CopyData) {
      Value.Data = new std::uint8_t[4];
      std::memcpy(Value.Data, r + dm.DataSize, 4);
    } else {
      Value.Data = const_cast<std::uint8_t*>(r + dm.DataSize);
    }
    return;
  }
  if (FieldNo < 0 || FieldNo > fieldCount)
    throw ETblException::CreateFmt(ecReadFieldNumberInvalid, {TableName, FieldNo});
  if (std::size_t(FieldNo) >= dm.FieldHeaders.size())
    throw ETblException::CreateFmt(ecFieldNumberBeyondHeaders, {TableName, FieldNo});
  const FieldHeaderType& h = dm.FieldHeaders[std::size_t(FieldNo)];
  Value.DataType = h.DataType;
  if (IsNullFlagSet(r + dm.NullFlagsOffset, FieldNo)) return;
  Value.IsNull = 0;
  if (IsSqlBlobType(h.DataType)) {
    // BLOB values are always read whole into an owned block: the unsaved value of the
    // record being edited from the cache, else the stored one of its record.
    TMemoryStream m;
    TMemoryStream* from = &m;
    const bool editing = !GivenRecord && (State() == dsEdit || State() == dsInsert);
    if (editing && std::size_t(FieldNo) < BlobCache.size() && BlobCache[std::size_t(FieldNo)].Stream) {
      from = BlobCache[std::size_t(FieldNo)].Stream.get();
    } else {
      const std::int32_t phys = GivenRecord ? GivenRecNo : PhysRecNoOfRowId(RowIdOf(r));
      if (phys >= 0) dm.ReadBLOBValue(&m, FieldNo, phys);
    }
    Value.Borrowed = 0;
    Value.Size = std::int32_t(from->Size());
    Value.Data = new std::uint8_t[std::size_t(Value.Size) + 1]();
    if (Value.Size > 0) std::memcpy(Value.Data, from->Memory(), std::size_t(Value.Size));
    return;
  }
  const std::uint8_t* at = r + dm.FieldOffsets[std::size_t(FieldNo)];
  Value.Size = h.Size;
  if (CopyData) {
    std::size_t room = std::size_t(h.Size);
    if (h.DataType == ftString) room += 1;
    else if (h.DataType == ftWideString) room += 2;
    Value.Data = new std::uint8_t[room]();
    std::memcpy(Value.Data, at, std::size_t(h.Size));
  } else {
    Value.Data = const_cast<std::uint8_t*>(at);
  }
  std::int32_t day = 1;
  if (h.DataType == ftDate) std::memcpy(&day, at, 4);
  if ((h.DataType == ftDate && day == 0) || (h.DataType == ftDateTime && DayZeroDateTime(at))) Value.IsNull = 1;
}

void TQorDataset::CheckFieldValue(const TETblValue& Value, std::int32_t FieldNo) const {
  if (!DataManager) throw Exception("TQorDataSet.SetFieldValue - DMHandle = nil");
  const TQorDataManager& dm = *DataManager;
  if (FieldNo == -1 || FieldNo == dm.TableHeader.FieldCount) {
    CheckIntegerFits(Value, ftAutoInc, dm.TableHeader.IdFieldName);
  } else if (FieldNo >= 0 && std::size_t(FieldNo) < dm.FieldHeaders.size()) {
    const FieldHeaderType& h = dm.FieldHeaders[std::size_t(FieldNo)];
    CheckIntegerFits(Value, h.DataType, h.Name);
  }
}

void TQorDataset::SetFieldValue(const TETblValue& Value, std::int32_t FieldNo) {
  TQorSessionLock lock(GetSession());
  CheckFieldValue(Value, FieldNo);
  // Written here, the buffer's bytes are no longer those CopyStoredFields counted.
  InsertWrittenKnown = false;
  TQorDataManager& dm = *DataManager;
  const std::int32_t fieldCount = dm.TableHeader.FieldCount;
  // The field object that shows the table field.
  TField* field = nullptr;
  for (int k = 0; k < Fields().Count(); ++k) {
    TField* f = Fields()[k];
    if (f->FieldKind() == fkData && TableFieldNo(f) == (FieldNo == -1 ? fieldCount : FieldNo)) {
      field = f;
      break;
    }
  }
  if (FieldNo == -1) FieldNo = fieldCount;
  if (FieldNo < 0) return;
  std::uint8_t* r = reinterpret_cast<std::uint8_t*>(GetActiveRecordBuffer());
  if (FieldNo >= fieldCount) {
    if (!r) throw ETblException::CreateFmt(ecWriteRecordBufferNil, {TableName});
    if (Value.IsNull || !Value.Data) return;
    TETblValue c;
    TETblValueGuard g(c);
    AssignValue(Value, c);
    if (c.DataType != ftAutoInc) ConvertValue(c, ftInteger);
    std::int32_t id;
    std::memcpy(&id, c.Data, 4);
    std::memcpy(r + dm.DataSize, &id, 4);
    if (id >= 0 && std::uint32_t(id) > std::uint32_t(dm.TableHeader.LastAutoInc)) SetLastAutoIncValue(id);
    if (dm.TableHeader.RowIdKind != RowIdVisible) return;
  } else {
    if (std::size_t(FieldNo) >= dm.FieldHeaders.size())
      throw ETblException::CreateFmt(ecFieldNumberBeyondHeaders, {TableName, FieldNo});
    const FieldHeaderType& h = dm.FieldHeaders[std::size_t(FieldNo)];
    if (IsSqlBlobType(h.DataType)) {
      if (!field) throw ETblException::CreateFmt(ecWriteRecordBufferNil, {TableName});
      const std::string bytes = Value.IsNull ? std::string() : BlobBytesOf(Value, h.DataType);
      TMemoryStream* s = InternalCreateBLOBStream(field, bmWrite);
      if (!s) throw ETblException::CreateFmt(ecWriteRecordBufferNil, {TableName});
      if (!bytes.empty()) s->WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
      BlobStreamClosed(field);
    } else {
      if (!r) throw ETblException::CreateFmt(ecWriteRecordBufferNil, {TableName});
      std::uint8_t* flags = r + dm.NullFlagsOffset;
      if (Value.IsNull) {
        SetNullFlag(flags, FieldNo, true);
      } else {
        if (!Value.Data) throw ETblException::CreateFmt(ecWriteValueWithoutData, {TableName});
        // The value in the field's own type first: raw bytes of another type would be
        // misread (an Integer is 4 of a LargeInt's 8 bytes).
        TETblValue c;
        TETblValueGuard g(c);
        AssignValue(Value, c);
        const bool raw = h.DataType == ftBCD || h.DataType == ftBytes;
        if (!raw && c.DataType != h.DataType) ConvertValue(c, h.DataType);
        std::uint8_t* at = r + dm.FieldOffsets[std::size_t(FieldNo)];
        bool isNull = c.IsNull != 0;
        if (!isNull) {
          switch (h.DataType) {
            case ftString: {
              const std::string text = GetStringValue(c);
              const std::size_t n = StoredTextSize(h, text);
              isNull = n == 0;
              std::memset(at, 0, std::size_t(h.Size));
              std::memcpy(at, text.data(), n);
              break;
            }
            case ftWideString: {
              const std::u16string text = GetWideStringValue(c);
              std::size_t n = std::min(text.size(), std::size_t(h.Size - 2) / 2);
              // Never half a surrogate pair.
              if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
              isNull = n == 0;
              std::memset(at, 0, std::size_t(h.Size));
              std::memcpy(at, text.data(), n * 2);
              break;
            }
            case ftBoolean: {
              const std::uint16_t b = c.Data[0] ? 1 : 0;
              std::memcpy(at, &b, 2);
              break;
            }
            case ftDate: {
              std::int32_t day;
              std::memcpy(&day, c.Data, 4);
              isNull = day == 0;
              if (!isNull) std::memcpy(at, c.Data, std::size_t(std::min(c.Size, h.Size)));
              break;
            }
            case ftDateTime:
              isNull = DayZeroDateTime(c.Data);
              if (!isNull) std::memcpy(at, c.Data, 8);
              break;
            default:
              std::memset(at, 0, std::size_t(h.Size));
              std::memcpy(at, c.Data, std::size_t(std::min(c.Size, h.Size)));
          }
        }
        SetNullFlag(flags, FieldNo, isNull);
      }
    }
  }
  const TDataSetState st = State();
  if (field && st != dsCalcFields && st != dsFilter && st != dsNewValue) DataEvent(deFieldChange, std::intptr_t(field));
}

std::int32_t TQorDataset::GetLastAutoIncValue() const {
  return TableOpen && DataManager ? DataManager->TableHeader.LastAutoInc : 0;
}

void TQorDataset::SetLastAutoIncValue(std::int32_t Value) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !DataManager) return;
  DataManager->TableHeader.LastAutoInc = Value - 1;
  // A changed header is written at the next flush.
  ++DataManager->TableHeader.ChangeCounter;
  CopyChangeCounter();
}

// ---------------------------------------------------------------------------------
// Field selection

void TQorDataset::SetVisibleFields(const std::vector<std::string>& SourceNames, const std::vector<std::string>& Aliases,
                                   bool RememberOnly) {
  TQorSessionLock lock(GetSession());
  VisibleSourceNames = SourceNames;
  VisibleAliases = Aliases;
  VisibleAliases.resize(VisibleSourceNames.size());
  if (RememberOnly) return;
  // The table stays open across the close and open (its temporary indexes, an ORDER BY
  // index among them, live only while it is open): a second cursor holds it meanwhile.
  std::unique_ptr<TQorDataset> holder;
  if (Active()) {
    holder = std::make_unique<TQorDataset>(nullptr);
    holder->DatabaseName = DatabaseName;
    holder->DatabaseFileName = DatabaseFileName;
    holder->SessionName = SessionName;
    holder->TableName = TableName;
    holder->Password = Password;
    holder->Encrypted = Encrypted;
    holder->InMemory = InMemory;
    holder->ReadOnly = true;
    holder->Open();
    Close();
  }
  FieldSelectionActive = true;
  const auto unselect = core::OnScopeFailure([this] {
    FieldSelectionActive = false;
    SelectedFieldMap.clear();
  });
  Open();
}

void TQorDataset::ReapplyVisibleFields() {
  if (!VisibleSourceNames.empty()) SetVisibleFields(VisibleSourceNames, VisibleAliases, false);
}

void TQorDataset::InitSelectedFieldDefs() {
  TQorDataManager& dm = *DataManager;
  FieldDefs().Clear();
  SelectedFieldMap.clear();
  for (std::size_t i = 0; i < VisibleSourceNames.size(); ++i) {
    const std::string& n = VisibleSourceNames[i];
    const std::string& a = i < VisibleAliases.size() ? VisibleAliases[i] : std::string();
    std::string base;
    TFieldType type;
    int size = 0;
    bool required = false;
    if (SameText(n, dm.TableHeader.IdFieldName)) {
      base = a.empty() ? dm.TableHeader.IdFieldName : a;
      type = ftAutoInc;
      SelectedFieldMap.push_back(-1);
    } else {
      std::int32_t f = -1;
      for (std::int32_t k = 0; k < dm.TableHeader.FieldCount; ++k) {
        if (std::size_t(k) >= dm.FieldHeaders.size())
          throw ETblException::CreateFmt(ecSelectedFieldHeaderMissing, {TableName, k});
        if (SameText(dm.FieldHeaders[std::size_t(k)].Name, n)) {
          f = k;
          break;
        }
      }
      if (f < 0) throw ETblException::CreateFmt(ecSelectedFieldNotFound, {TableName, n});
      const FieldHeaderType& h = dm.FieldHeaders[std::size_t(f)];
      SelectedFieldMap.push_back(f);
      base = a.empty() ? n : a;
      type = TFieldType(h.DataType);
      required = h.Required != 0;
      size = FieldDefSize(h);
    }
    std::string name = base;
    for (int k = 1; FieldDefs().IndexOf(name) >= 0; ++k) name = base + "_" + std::to_string(k);
    FieldDefs().Add(name, type, size, required);
  }
}

bool TQorDataset::TableFileExists(TQorDatabaseManager* Manager) const {
  if (!Manager) Manager = DatabaseManager;
  const std::uint8_t store = InMemory && DatabaseFileName.empty() ? pfsMemoryStore : 0;
  return Manager && Manager->FileExists(TableName + ".dat", store);
}

bool TQorDataset::GetExists() {
  if (Active()) return true;
  SetConnectionFlag(crMaintenance, true);
  const auto done = core::OnScopeExit([this] { SetConnectionFlag(crMaintenance, false); });
  return DatabaseManager && DatabaseManager->FileExists(TableName + ".dat", GetStoreMode());
}

// ---------------------------------------------------------------------------------
// Direct inserts and work tables

void TQorDataset::BeginDirectInsert() {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !DataManager) throw Exception("Error in TQorDataset.BeginDirectInsert - table is not opened.");
  if (DirectInsert && DirectInsertBuffer) FreeRecordBuffer(DirectInsertBuffer);
  const bool known =
      SpareWrittenKnown && SpareInsertBuffer && SearchOps && SpareInsertBytes == std::size_t(GetRecordSize());
  SpareWrittenKnown = false;
  DirectInsertBuffer = TakeInsertBuffer();
  // Every field starts NULL, as in a record the framework inserts.
  if (known) {
    // Only what the last row's copies wrote is cleared.
    std::uint8_t* b = reinterpret_cast<std::uint8_t*>(DirectInsertBuffer);
    for (const auto& [at, bytes] : InsertWritten) dbcommon::ZeroFew(b + at, bytes);
    SearchOps->PrepareNewRecordTrailer(b);
  } else {
    PrepareNewRecord(DirectInsertBuffer);
  }
  // The trailer (row identity, NULL flags) is set by every row, and counted among the
  // written bytes: a layout of the same record size may put a field where it lay.
  const TQorDataManager& dm = *DataManager;
  InsertWritten.assign(1, {std::uint32_t(dm.DataSize), std::uint32_t(dm.RecordSize - dm.DataSize)});
  InsertWrittenKnown = true;
  InsertPending = true;
  DirectInsert = true;
  SetState(dsInsert);
}

void TQorDataset::EndDirectInsert(bool ShowRow) {
  TQorSessionLock lock(GetSession());
  if (!DirectInsert) return;
  // The buffer goes whatever the post says, and the dataset returns to browsing.
  struct Restore {
    TQorDataset& D;
    ~Restore() {
      D.DirectInsert = false;
      D.InsertPending = false;
      D.GiveBackInsertBuffer(D.DirectInsertBuffer);
      D.FreeBlobStreams();
      D.SetState(dsBrowse);
    }
  };
  {
    Restore restore{*this};
    InternalPost();
  }
  // The framework's record window learns of the new row.
  if (ShowRow) Resync({});
}

void TQorDataset::ReserveForInserts(std::int32_t Rows) {
  TQorSessionLock lock(GetSession());
  if (!TableOpen || !DataManager || Rows <= 0) return;
  RebuildIfStale();
  RecordList.reserve(RecordList.size() + std::size_t(Rows));
  TQorDataManager& dm = *DataManager;
  // Room for an eighth more when the rows do not fit: the store keeps a table's arrays
  // from one statement's close to the next one's open, and room for just the rows asked
  // for moved every array to new memory at every statement of a script.
  for (std::size_t i = 0; i < dm.IndexArrays.size() && i < dm.IndexBuilt.size(); ++i)
    if (dm.IndexBuilt[i] && dm.IndexArrays[i]) {
      TaaIntArray& a = *dm.IndexArrays[i];
      if (std::int64_t(a.Count) + Rows <= a.Capacity) continue;
      const std::int64_t room = std::int64_t(a.Count) + std::max<std::int64_t>(Rows, a.Count / 8);
      a.Reserve(std::int32_t(std::min<std::int64_t>(room, INT32_MAX)));
    }
}

TRecordBuffer TQorDataset::TakeInsertBuffer() {
  const std::size_t size = std::size_t(GetRecordSize());
  if (!SpareInsertBuffer || SpareInsertBytes != size) return AllocRecordBuffer();
  TRecordBuffer b = SpareInsertBuffer.release();
  // The record's own bytes are laid out by PrepareNewRecord next (BeginDirectInsert, the
  // only taker): zeroed here too, a wide record was cleared twice a row.
  const std::size_t record =
      DataManager && SearchOps ? std::min(size, std::size_t(std::max(DataManager->RecordSize, 0))) : 0;
  std::memset(b + record, 0, size - record);
  return b;
}

void TQorDataset::GiveBackInsertBuffer(TRecordBuffer& Buffer) {
  if (!Buffer) return;
  SpareInsertBuffer.reset(Buffer);
  SpareInsertBytes = std::size_t(GetRecordSize());
  SpareWrittenKnown = InsertWrittenKnown && Buffer == DirectInsertBuffer;
  InsertWrittenKnown = false;
  Buffer = nullptr;
}

void TQorDataset::CancelDirectInsert() {
  TQorSessionLock lock(GetSession());
  if (!DirectInsert) return;
  DirectInsert = false;
  InsertPending = false;
  if (DirectInsertBuffer) FreeRecordBuffer(DirectInsertBuffer);
  DirectInsertBuffer = nullptr;
  FreeBlobStreams();
  SetState(dsBrowse);
}

bool TQorDataset::StoresFieldAsIs(const TQorDataset& Source, std::int32_t FromNo, std::int32_t ToNo) const {
  const TQorDataManager* from = Source.DataManager;
  const TQorDataManager* to = DataManager;
  if (!from || !to || FromNo < 0 || ToNo < 0 || std::size_t(FromNo) >= from->FieldHeaders.size() ||
      std::size_t(ToNo) >= to->FieldHeaders.size() || FromNo >= from->TableHeader.FieldCount ||
      ToNo >= to->TableHeader.FieldCount)
    return false;
  const FieldHeaderType& f = from->FieldHeaders[std::size_t(FromNo)];
  const FieldHeaderType& t = to->FieldHeaders[std::size_t(ToNo)];
  if (f.DataType != t.DataType) return false;
  switch (t.DataType) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
    case ftCurrency: return f.Size == t.Size;
    case ftString: {
      // The most characters the source can hold: its width, or its bytes in a table of
      // an earlier build.
      const std::int32_t chars = f.CharWidth > 0 ? f.CharWidth : f.Size - 1;
      return t.Size >= f.Size && (t.CharWidth <= 0 || t.CharWidth >= chars);
    }
    default: return false;
  }
}

namespace qortablesqlaccess {
// More written ranges than this in one buffer (a field copied again and again) clear
// the next row whole.
constexpr std::size_t MaxInsertWritten = 64;
}  // namespace qortablesqlaccess

void TQorDataset::CopyStoredFields(const TQorDataset& Source, const std::vector<TStoredFieldCopy>& Copies) {
  if (!DirectInsert || !DirectInsertBuffer || !Source.DataManager || !DataManager)
    throw ETblException::CreateFmt(ecWriteRecordBufferNil, {TableName});
  const TQorDataManager& sm = *Source.DataManager;
  const TQorDataManager& dm = *DataManager;
  // A record of a packed table is read by its literal bytes where they lie: a wide
  // record of short texts is not made whole for a few bytes of each field.
  const bool sparse = Source.GivenRecord && sm.RecordsCache->RecordLiterals(Source.GivenRecNo, SourceLiterals);
  const std::uint8_t* r = sparse ? nullptr
      : Source.GivenRecord       ? sm.RecordsCache->GetRecordPtr(Source.GivenRecNo)
                                 : reinterpret_cast<const std::uint8_t*>(Source.GetActiveRecordBuffer());
  if (!r && !sparse) throw ETblException::CreateFmt(ecReadRecordBufferNil, {Source.TableName});
  if (sparse) {
    SourceBytes.resize(std::size_t(std::max(sm.NullFlagsSize, 8) + std::max(sm.RecordSize, 0)));
    TPackedDatFile::GatherLiterals(SourceLiterals, std::uint32_t(sm.NullFlagsOffset), std::uint32_t(sm.NullFlagsSize),
                                   SourceBytes.data());
  }
  std::uint8_t* w = reinterpret_cast<std::uint8_t*>(DirectInsertBuffer);
  const std::uint8_t* fromFlags = sparse ? SourceBytes.data() : r + sm.NullFlagsOffset;
  // A field's bytes past the flags in SourceBytes (the record's size, for a text gathered whole).
  std::uint8_t* const fieldScratch = sparse ? SourceBytes.data() + std::max(sm.NullFlagsSize, 8) : nullptr;
  std::uint8_t* toFlags = w + dm.NullFlagsOffset;
  // A buffer's written bytes are known while the copies alone wrote them: then each field
  // is zero from the start already, and its bytes past the copy need no clearing.
  const bool known = InsertWrittenKnown && InsertWritten.size() + Copies.size() <= MaxInsertWritten;
  if (!known) InsertWrittenKnown = false;
  for (const TStoredFieldCopy& c : Copies) {
    const std::size_t toSize = std::size_t(dm.FieldHeaders[std::size_t(c.To)].Size);
    const std::size_t offset = std::size_t(dm.FieldOffsets[std::size_t(c.To)]);
    std::uint8_t* at = w + offset;
    // A field copied twice in one row may hold bytes of the first copy.
    const bool clean = known &&
        std::none_of(InsertWritten.begin(), InsertWritten.end(), [&](const auto& W) { return W.first == offset; });
    if (!clean) std::memset(at, 0, toSize);
    if (IsNullFlagSet(fromFlags, c.From)) {
      SetNullFlag(toFlags, c.To, true);
      if (known && !clean) InsertWritten.emplace_back(std::uint32_t(offset), std::uint32_t(toSize));
      continue;
    }
    const FieldHeaderType& h = sm.FieldHeaders[std::size_t(c.From)];
    const std::uint32_t fromOffset = std::uint32_t(sm.FieldOffsets[std::size_t(c.From)]);
    const std::uint8_t* from = sparse ? fieldScratch : r + fromOffset;
    std::size_t n = std::size_t(h.Size);
    if (h.DataType == ftString) {
      // A text is its bytes up to the first zero; none is NULL. A record with no zero in
      // the field is cut as a written text would be.
      if (sparse) {
        const std::string_view text =
            TPackedDatFile::TextOfLiterals(SourceLiterals, fromOffset, std::uint32_t(n), fieldScratch);
        from = reinterpret_cast<const std::uint8_t*>(text.data());
        n = text.size();
      } else {
        n = std::size_t(std::find(from, from + n, std::uint8_t(0)) - from);
      }
      const FieldHeaderType& t = dm.FieldHeaders[std::size_t(c.To)];
      if (n + 1 > toSize) n = StoredTextSize(t, std::string_view(reinterpret_cast<const char*>(from), n));
    } else if (sparse) {
      TPackedDatFile::GatherLiterals(SourceLiterals, fromOffset, std::uint32_t(n), fieldScratch);
    }
    dbcommon::CopyFew(at, from, std::min(n, toSize));
    SetNullFlag(toFlags, c.To, n == 0);
    if (known) InsertWritten.emplace_back(std::uint32_t(offset), std::uint32_t(clean ? std::min(n, toSize) : toSize));
  }
}

void TQorDataset::CreateTemporaryTable(std::int32_t ExpectedRecords) {
  TQorSessionLock lock(GetSession());
  if (Active()) Close();
  ExpectedRecordCount = ExpectedRecords;
  InMemory = true;
  AutoIndexes = false;
  DatabaseName = "MEMORY";
  DatabaseFileName.clear();
  // A generated name may repeat: draw again while a table of that name exists.
  do TableName = MakeTemporaryName("@TABLE");
  while (GetExists());
  InternalCreateTable();
  WorkTable = true;
}

void TQorDataset::DropTemporaryTable() {
  if (!WorkTable) return;
  TQorSessionLock lock(GetSession());
  // Its rows go with it: the close of the last dataset on it writes none of them out.
  if (Active() && InMemory && DataManager && DataManager->Datasets.size() == 1) DataManager->DiscardAtClose = true;
  if (Active()) Close();
  InternalDeleteTable();
  WorkTable = false;
}
