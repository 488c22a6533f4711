// TQorDataset: field values in record buffers with the NULL rules, wide-string
// conversion, calculated fields, and the BLOB fields with their cache and stream.
#include <algorithm>
#include <cstring>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/QorTable.h"
#include "platform/rtl/DateTime.h"

namespace qordatasetfields {

// Moves field values between the dataset's record buffers and its field objects, and keeps BLOB
// contents in memory streams beside the record. GetActiveRecordBuffer picks the buffer from the
// dataset's state and TableFieldNo turns a field object into a column number; reading, writing and
// the BLOB code start from these two. A BLOB stream borrows a cached memory stream from BlobCache,
// works on it directly, and on destruction has the record's NULL flag set from the stream's size.
// The contents reach the table only when WriteBlobFields runs over the cache.
bool IsDatasetBlobType(std::uint8_t Type) { return Type >= ftBlob && Type <= ftFmtMemo; }

// A stored date-time whose milliseconds fall on day 0 reads and writes as NULL.
bool DateTimeOnDayZero(const void* P) {
  // The value is copied out byte by byte, since a column's offset in the record need not be
  // aligned for a double.
  double ms;
  std::memcpy(&ms, P, 8);
  return MSecsToTimeStamp(ms).Date == 0;
}

std::int32_t StoredDayNumber(const void* P) {
  std::int32_t d;
  std::memcpy(&d, P, 4);
  return d;
}

}  // namespace qordatasetfields

using namespace qordatasetfields;

// Gives the zero-based column number. A negative result means the field has no column, and a
// result equal to FieldCount means the row identity, so callers must test for both before indexing
// FieldHeaders.
std::int32_t TQorDataset::TableFieldNo(const TField* Field) const {
  const std::int32_t k = Field->FieldNo() - 1;
  if (!FieldSelectionActive || k < 0 || std::size_t(k) >= SelectedFieldMap.size()) return k;
  // A selected dataset field shows the table field its map entry names.
  const std::int32_t n = SelectedFieldMap[std::size_t(k)];
  // A negative map entry stands for the row identity. With FieldCount 5 and the map {2, -1}, field
  // number 1 gives column 2 and field number 2 gives 5.
  return n < 0 && DataManager ? DataManager->TableHeader.FieldCount : n;
}

// Returns null when there is no record to work on, as when browsing an empty dataset, so each
// caller has to test the result. The direct insert buffer takes precedence over the state.
TRecordBuffer TQorDataset::GetActiveRecordBuffer() const {
  if (DirectInsert || ForeignBuffer) return DirectInsertBuffer;
  switch (State()) {
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return FilterRecord;
    default: return nullptr;
  }
}

// False means NULL or no value. A null Buffer asks only whether there is a value, so nothing is
// copied then.
bool TQorDataset::GetFieldData(TField* Field, void* Buffer) {
  TQorSessionLock lock(GetSession());
  TRecordBuffer r = GetActiveRecordBuffer();
  if (!TableOpen || !DataManager || !r) return false;
  TQorDataManager& dm = *DataManager;
  const std::int32_t fieldCount = dm.TableHeader.FieldCount;
  if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
    // Calculated and lookup values lie behind the stored record and 8 further bytes. Each place
    // starts with a flag byte, 0 for NULL, and the value follows it; SetFieldData and
    // ZeroCalcFields rely on the same layout.
    const char* place = r + dm.RecordSize + 8 + Field->Offset();
    if (place[0] == 0) return false;
    if (Buffer) std::memcpy(Buffer, place + 1, std::size_t(Field->DataSize()));
    return true;
  }
  const std::int32_t n = TableFieldNo(Field);
  // The row identity is the 4 bytes at DataSize and has no NULL flag, so it must be handled before
  // the flag lookup below.
  if (n == fieldCount) {
    if (Buffer) std::memcpy(Buffer, r + dm.DataSize, 4);
    return true;
  }
  if (n < 0 || n > fieldCount) return false;
  if (IsNullFlagSet(reinterpret_cast<const std::uint8_t*>(r) + dm.NullFlagsOffset, n)) return false;
  if (!Buffer) return true;
  if (std::size_t(n) >= dm.FieldHeaders.size())
    throw Exception("Error in TQorDataSet.GetFieldData - FieldNo=." + std::to_string(n + 1) + " 0 pointer!");
  const FieldHeaderType& h = dm.FieldHeaders[std::size_t(n)];
  // For a BLOB only the flag is answered here; the contents are read through a stream.
  if (IsDatasetBlobType(h.DataType)) return true;
  const char* at = r + dm.FieldOffsets[std::size_t(n)];
  if (h.DataType == ftString && Field->DataSize() < h.Size) {
    // A field object narrower than the stored text (one set up by hand) gets the whole
    // characters that fit it.
    const std::size_t room = std::size_t(std::max(Field->DataSize() - 1, 0));
    // Bounded by the column size, because stored text may fill the column without a terminating
    // zero.
    std::size_t k = ::strnlen(at, std::size_t(h.Size));
    // The cut steps back while the first dropped byte is a UTF-8 continuation byte. With DataSize
    // 5 there is room for 4 bytes; a stored "abcé" has 5, byte 4 is the second half of é, so k
    // goes to 3 and "abc" is returned.
    if (k > room) {
      k = room;
      while (k > 0 && (std::uint8_t(at[k]) & 0xC0) == 0x80) --k;
    }
    std::memcpy(Buffer, at, k);
    static_cast<char*>(Buffer)[k] = 0;
    return true;
  }
  // Copies the full column width, so Buffer must hold h.Size bytes. For the two date checks below
  // the bytes are already in Buffer when false is returned.
  std::memcpy(Buffer, at, std::size_t(h.Size));
  if (h.DataType == ftDate && StoredDayNumber(at) <= 0) return false;
  if (h.DataType == ftDateTime && DateTimeOnDayZero(at)) return false;
  return true;
}

void TQorDataset::SetFieldData(TField* Field, const void* Buffer) {
  TQorSessionLock lock(GetSession());
  InsertWrittenKnown = false;  // see CopyStoredFields
  const TDataSetState st = State();
  // The first test is a range over the enumeration, so it depends on the order in which the states
  // are declared.
  if (!((st >= dsEdit && st <= dsNewValue) || st == dsInternalCalc)) throw ETblException(ecDatasetNotEditing);
  TRecordBuffer r = GetActiveRecordBuffer();
  if (!DataManager) return;
  TQorDataManager& dm = *DataManager;
  const std::int32_t fieldCount = dm.TableHeader.FieldCount;
  if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup) {
    if (r) {
      char* place = r + dm.RecordSize + 8 + Field->Offset();
      // NULL clears only the flag byte and leaves the old value bytes behind it.
      place[0] = Buffer ? 1 : 0;
      if (Buffer) std::memcpy(place + 1, Buffer, std::size_t(Field->DataSize()));
    }
  } else {
    const std::int32_t n = TableFieldNo(Field);
    if (n < 0) return;
    if (n < fieldCount) {
      // Validation comes before the record is touched, so an exception from it leaves both the
      // flag and the bytes as they were.
      Field->Validate(Buffer);
      const FieldHeaderType& h = dm.FieldHeaders[std::size_t(n)];
      // An empty string is stored as NULL, so the two cannot be told apart when read back. The
      // same goes for a zero date and a date-time on day 0.
      const bool isNull = !Buffer || (h.DataType == ftString && static_cast<const char*>(Buffer)[0] == 0) ||
          (h.DataType == ftWideString && static_cast<const char*>(Buffer)[0] == 0 &&
           static_cast<const char*>(Buffer)[1] == 0) ||
          (h.DataType == ftDate && StoredDayNumber(Buffer) == 0) ||
          (h.DataType == ftDateTime && DateTimeOnDayZero(Buffer));
      if (!r) return;
      std::uint8_t* flags = reinterpret_cast<std::uint8_t*>(r) + dm.NullFlagsOffset;
      if (isNull) {
        // The old bytes stay: only the flag says NULL.
        SetNullFlag(flags, n, true);
      } else {
        SetNullFlag(flags, n, false);
        char* at = r + dm.FieldOffsets[std::size_t(n)];
        if (h.DataType == ftString) {
          // The field's own cut counts bytes; the column keeps its width in characters.
          const char* text = static_cast<const char*>(Buffer);
          // The narrower of column and field object decides, less one byte for the terminator: a
          // column size of 21 and a field size of 11 leave room for 10 bytes.
          const std::size_t room = std::size_t(std::min(h.Size - 1, std::max(Field->DataSize() - 1, 0)));
          const std::size_t keep = StoredTextSize(h, {text, ::strnlen(text, room)});
          std::memcpy(at, text, keep);
          // Clears the rest of the column so that no tail of a longer earlier text stays in the
          // record.
          std::memset(at + keep, 0, std::size_t(h.Size) - keep);
        } else {
          std::size_t size = std::size_t(h.Size);
          // A fixed count of bytes is copied whatever the text length, so Buffer must be that
          // long; the column's last two bytes are not written.
          if (h.DataType == ftWideString) size -= 2;
          std::memcpy(at, Buffer, size);
        }
      }
    } else {
      // The row identity is replaced only while DirectRowId is on, as CopyFieldValue sets it
      // during an import; otherwise the given value is ignored.
      if (DirectRowId && r) std::memcpy(r + dm.DataSize, Buffer, 4);
      if (dm.TableHeader.RowIdKind != RowIdVisible) return;
    }
  }
  // Calculating, filtering and new-value access send no change event, since they do not edit the
  // current record.
  if (st != dsCalcFields && st != dsFilter && st != dsNewValue) DataEvent(deFieldChange, std::intptr_t(Field));
}

void TQorDataset::ConvertFieldData(TField* Field, const void* Source, void* Dest, bool ToNative) {
  if (Field->DataType() != ftWideString) {
    TDataSet::DataConvert(Field, Source, Dest, ToNative);
    return;
  }
  if (ToNative) {
    const auto& text = *static_cast<const std::u16string*>(Source);
    const std::size_t room = std::size_t(std::max(Field->Size(), 0)) / 2;  // whole characters
    // Size 6 gives room for 3 units. For "ab" followed by a surrogate pair n starts at 3, the
    // third unit is a high surrogate, and n drops to 2, leaving "ab".
    std::size_t n = std::min(text.size(), room);
    // Never keep half a surrogate pair.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    // Dest needs two bytes more than the text for the terminating zero.
    char* out = static_cast<char*>(Dest);
    std::memcpy(out, text.data(), n * 2);
    std::memset(out + n * 2, 0, 2);
  } else {
    const char16_t* in = static_cast<const char16_t*>(Source);
    std::size_t n = 0;
    while (in[n]) ++n;
    static_cast<std::u16string*>(Dest)->assign(in, n);
  }
}

// Zeroing the flag bytes along with the values makes each calculated field NULL until it is set
// again.
void TQorDataset::ZeroCalcFields(TRecordBuffer Buffer) {
  if (CalcFieldsSize() > 0 && Buffer && DataManager)
    std::memset(Buffer + DataManager->RecordSize + 8, 0, std::size_t(CalcFieldsSize()));
}

// ---------------------------------------------------------------------------------
// BLOB fields

std::unique_ptr<TStream> TQorDataset::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  TQorSessionLock lock(GetSession());
  if (Mode != bmRead && ReadOnly) throw Exception("Error in TQorDataset.CreateBlobStream - Dataset is read only!");
  return std::make_unique<TQorBlobStream>(Field, Mode);
}

// The cache entry owns the returned stream and the caller only borrows it. Null means there is no
// active record or no cache entry for the field.
TMemoryStream* TQorDataset::InternalCreateBLOBStream(TField* Field, TBlobStreamMode Mode) {
  TQorSessionLock lock(GetSession());
  TRecordBuffer r = GetActiveRecordBuffer();
  if (!r) return nullptr;
  if (!TableOpen || !DataManager)
    throw Exception("Error in TQorDataSet.InternalCreateBLOBStream - table is not opened.");
  const TDataSetState st = State();
  const bool editing = st == dsEdit || st == dsInsert;
  // In every state but insert the record must have a place in the list. If that differs from
  // Position, the cached streams belong to another row and are dropped before use.
  if (!editing || st == dsEdit) {
    const std::int32_t p = LocateRowId(RowIdOf(r));
    if (p != Position && p >= 0) {
      Position = p;
      FreeBlobStreams();
    }
  }
  const std::int32_t n = TableFieldNo(Field);
  if (n < 0 || std::size_t(n) >= BlobCache.size()) return nullptr;
  BlobCacheEntry& e = BlobCache[std::size_t(n)];
  if (e.Stream) {
    // While editing, the cached stream may hold changes not yet written, so it is kept and not
    // reloaded. Outside an edit it is replaced and read again from the table.
    if (!editing) e.Stream = std::make_unique<TMemoryStream>();
    if (Mode == bmWrite) e.Stream->SetSize(0);
    if (Mode != bmWrite && !editing) LoadBlobField(n);
  } else {
    e.Stream = std::make_unique<TMemoryStream>();
    if (Mode != bmWrite) LoadBlobField(n);
  }
  e.Mode = std::uint8_t(Mode);
  // A reused or freshly loaded stream may stand anywhere, and callers expect to start at the
  // beginning.
  e.Stream->Seek(0, soFromBeginning);
  return e.Stream.get();
}

void TQorDataset::LoadBlobField(std::int32_t FieldNo) {
  TQorSessionLock lock(GetSession());
  RebuildIfStale();
  // A new record has nothing stored yet, so its stream stays empty.
  if (State() == dsInsert) return;
  if (Position < 0 || Position >= std::int32_t(RecordList.size())) return;
  TMemoryStream* s = BlobCache[std::size_t(FieldNo)].Stream.get();
  DataManager->ReadBLOBValue(s, FieldNo, RecordList[std::size_t(Position)]);
}

void TQorDataset::BlobStreamClosed(TField* Field) {
  TQorSessionLock lock(GetSession());
  TRecordBuffer r = GetActiveRecordBuffer();
  const std::int32_t n = TableFieldNo(Field);
  if (!r || n < 0 || std::size_t(n) >= BlobCache.size() || !BlobCache[std::size_t(n)].Stream) return;
  // The flag follows the size alone: an emptied BLOB becomes NULL, and one with at least a byte
  // does not.
  SetNullFlag(reinterpret_cast<std::uint8_t*>(r) + DataManager->NullFlagsOffset, n,
              BlobCache[std::size_t(n)].Stream->Size() == 0);
}

void TQorDataset::aaWriteBLOBValue(std::int32_t FieldNo) {
  TQorSessionLock lock(GetSession());
  RebuildIfStale();
  TRecordBuffer r = GetActiveRecordBuffer();
  std::int32_t rec;
  // A pending insert has no entry in RecordList, so its BLOB goes under the number equal to the
  // present record count.
  if (InsertPending) {
    rec = DataManager->TableHeader.RecordCount;
  } else {
    // The row is found by its identity and not through Position, which may name a different row.
    const std::int32_t p = r ? LocateRowId(RowIdOf(r)) : -1;
    if (p < 0 || p >= std::int32_t(RecordList.size()))
      throw Exception("Error in TQorDataSet.aaWriteBLOBValue - error while detecting physical position, tPos = " +
                      std::to_string(p));
    rec = RecordList[std::size_t(p)];
  }
  TMemoryStream* s = BlobCache[std::size_t(FieldNo)].Stream.get();
  DataManager->WriteBLOBValue(s, FieldNo, rec);
  if (r) SetNullFlag(reinterpret_cast<std::uint8_t*>(r) + DataManager->NullFlagsOffset, FieldNo, s->Size() == 0);
}

void TQorDataset::WriteBlobFields() {
  TQorSessionLock lock(GetSession());
  // Fields without a cached stream were not opened for this record, and their stored contents stay
  // untouched.
  for (std::size_t i = 0; i < BlobCache.size(); ++i)
    if (BlobCache[i].Stream) aaWriteBLOBValue(std::int32_t(i));
}

void TQorDataset::DeleteRecordBlobs() {
  TQorSessionLock lock(GetSession());
  RebuildIfStale();
  TRecordBuffer r = GetActiveRecordBuffer();
  if (!r) return;
  const std::int32_t p = LocateRowId(RowIdOf(r));
  // A row that is no longer in the list is passed over without an error, unlike in
  // aaWriteBLOBValue.
  if (p >= 0 && p < std::int32_t(RecordList.size())) DataManager->aaDeleteBLOBRecord(RecordList[std::size_t(p)]);
}

// ---------------------------------------------------------------------------------
// TQorBlobStream

TQorBlobStream::TQorBlobStream(TField* AField, TBlobStreamMode AMode) : Field(AField), Mode(AMode) {
  Dataset_ = dynamic_cast<TQorDataset*>(Field->DataSet());
  if (!Dataset_) return;
  if (Mode != bmRead && Dataset_->ReadOnly) throw Exception("Error in TQorBlobStream.Create - Dataset is read only!");
  if (!Dataset_->GetActiveRecordBuffer()) return;
  TField* same = Dataset_->FindField(Field->FieldName());
  Inner = Dataset_->InternalCreateBLOBStream(same ? same : Field, Mode);
  if (!Inner) return;
  // Must be set before Truncate, which does nothing on an unopened stream. Opening with bmWrite
  // therefore marks the BLOB modified even if nothing is written afterwards.
  Opened = true;
  Modified = false;
  if (Mode == bmWrite) Truncate();
}

TQorBlobStream::~TQorBlobStream() {
  if (!Opened || !Dataset_) return;
  // An exception leaving a destructor would end the program, so failures go to EngineErrorHandler
  // if one is set.
  try {
    if (Modified) {
      if (auto* blob = dynamic_cast<TBlobField*>(Field)) blob->Modified = true;
      Dataset_->DataEvent(deFieldChange, std::intptr_t(Field));
    }
    TField* same = Dataset_->FindField(Field->FieldName());
    Dataset_->BlobStreamClosed(same ? same : Field);
  } catch (const std::exception& e) {
    if (EngineErrorHandler) EngineErrorHandler(e.what());
  }
}

std::int64_t TQorBlobStream::Read(void* Buffer, std::int64_t Count) { return Opened ? Inner->Read(Buffer, Count) : 0; }

std::int64_t TQorBlobStream::Write(const void* Buffer, std::int64_t Count) {
  if (Mode == bmRead) throw Exception("Error in TQorBlobStream.Write - blob stream is read only!");
  const std::int64_t n = Opened ? Inner->Write(Buffer, Count) : 0;
  Modified = true;
  return n;
}

std::int64_t TQorBlobStream::Seek(std::int64_t Offset, int Origin) { return Opened ? Inner->Seek(Offset, Origin) : 0; }

std::int64_t TQorBlobStream::Size() { return Opened ? Inner->Size() : 0; }

void TQorBlobStream::SetSize(std::int64_t NewSize) {
  if (!Opened) return;
  Inner->SetSize(NewSize);
  Modified = true;
}

void TQorBlobStream::Truncate() {
  if (!Opened) return;
  // Seeking by 0 from the current place returns the position without moving it, and everything
  // behind it is cut off.
  Inner->SetSize(Inner->Seek(0, soFromCurrent));
  Modified = true;
}
