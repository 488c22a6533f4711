// The byte layouts of a table's files: reading and writing the table, field and index headers in
// each version, and the record layout derived from the fields.
#include "db/engine/ETblEngine_Files.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>

#include "db/common/ByteOrder.h"
#include "db/engine/ETblCompress.h"
#include "db/engine/ETblEngine_Cache.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/DB.h"

namespace tblfiles {

// The upper bound used when probing is slightly looser than the exact check in ReadTableHeaders. A
// version just above internalCurrentVersion therefore still selects its layout and is then refused
// by number in the message.
constexpr double MaxReadableVersion = internalCurrentVersion + 0.001;
// RecordBufferSize is kept in 16 bits, so this is the largest value that survives the cast in
// ComputeRecordLayout.
constexpr std::int64_t MaxRecordBufferSize = 65535;

// The stored bits are reinterpreted as signed, so the bytes FF FF FF FF give -1. Callers that read
// a count must check for negative values themselves.
std::int32_t GetInt32(const std::uint8_t* P) { return std::int32_t(dbcommon::LoadLE(P)); }
void PutInt32(std::uint8_t* P, std::int32_t V) { dbcommon::StoreLE(P, std::uint32_t(V)); }

// The low word comes first in the file. The bits are joined as an integer and then copied, so no
// double is read through a pointer that may be misaligned.
double GetDouble(const std::uint8_t* P) {
  std::uint64_t bits = std::uint64_t(dbcommon::LoadLE(P)) | std::uint64_t(dbcommon::LoadLE(P + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// The mirror of GetDouble: the low word goes first, and the two must keep the same order.
void PutDouble(std::uint8_t* P, double V) {
  std::uint64_t bits;
  std::memcpy(&bits, &V, 8);
  dbcommon::StoreLE(P, std::uint32_t(bits));
  dbcommon::StoreLE(P + 4, std::uint32_t(bits >> 32));
}

// to_chars ignores the locale, so messages show a point as the decimal separator: 2.1 gives
// "2.10".
std::string Fixed2(double V) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

[[noreturn]] void RaiseDamagedHeader(const std::string& Reason) {
  throw Exception("Error in TQorDataManager.OpenTable - table header is damaged: " + Reason);
}

[[noreturn]] void RaiseDamagedIndexHeader(const std::string& Reason) {
  throw Exception("Error in TQorDataManager.LoadIndexes - index header is damaged: " + Reason);
}

// A short string of an Area-byte field; false when its length byte runs past the area.
bool GetShortString(const std::uint8_t* P, std::int32_t Area, std::string& S) {
  // The length byte takes one byte of the area, so an area of 21 holds at most 20 characters. With
  // an area of 256 this test cannot fail, because a byte reaches 255 at most.
  if (P[0] > Area - 1) return false;
  S.assign(reinterpret_cast<const char*>(P + 1), P[0]);
  return true;
}

// The rest of the area stays as the caller zeroed it.
bool PutShortString(std::uint8_t* P, std::int32_t Area, const std::string& S) {
  // A name that does not fit is refused, not cut, and nothing has been written by then. The
  // largest area used is 256, so an accepted length also fits in its single byte.
  if (S.size() > std::size_t(Area - 1)) return false;
  P[0] = std::uint8_t(S.size());
  std::memcpy(P + 1, S.data(), S.size());
  return true;
}

// Byte positions inside the table header, which differ between the short and the long layout.
// LastAutoInc is not listed because it sits at offset 0 in both. The initializers in OffsetsFor
// are positional, so a member added or moved here must be added or moved there too.
struct TableHeaderOffsets {
  std::int32_t IdFieldName, IdArea, FieldCount, RecordCount, Version, RowIdKind, BLOBCompression, Encrypted,
      CounterLowByte, ChangeCounter;
};

// The last member plus its 4 bytes must equal TableHeaderSize: 52 + 4 = 56 for the short layout,
// 280 + 4 = 284 for the long one. The identity name has its own area of 24 bytes in the short
// layout, not the 21 bytes that field and index names get.
TableHeaderOffsets OffsetsFor(double Version) {
  if (IsShortTableLayout(Version)) return {4, 24, 28, 32, 40, 48, 49, 50, 51, 52};
  return {4, 256, 260, 264, 268, 276, 277, 278, 279, 280};
}

// The position is left just behind the bytes read. ReadTableHeaders depends on this when it goes
// on to the field headers without seeking.
void ReadAt(TAbstractFile& F, std::int64_t Offset, void* Buffer, std::int32_t Count) {
  F.SetPosition(Offset);
  F.ReadBuffer(Buffer, Count);
}

}  // namespace tblfiles

using namespace tblfiles;

// Written as a negated comparison so that a NaN version counts as short. The sizes and offsets of
// headers and names follow from this one test.
bool IsShortTableLayout(double Version) { return !(Version > 4.499); }
// These versions still have the short layout and can be read, but EncodeTableHeaders refuses to
// write them.
bool IsReadOnlyTableVersion(double Version) { return Version >= 4.49 && Version <= 4.499; }
std::int32_t TableHeaderSize(double Version) { return IsShortTableLayout(Version) ? 56 : 284; }
// This is the name area plus 11 bytes: 21 + 11 = 32 or 256 + 11 = 267. Counted from the end of the
// name, the type is at 0, the size at 3, the required flag at 7, the character width at 8 and 9,
// and its mark at 10.
std::int32_t FieldHeaderSize(double Version) { return IsShortTableLayout(Version) ? 32 : 267; }
std::int32_t HeaderNameAreaSize(double Version) { return IsShortTableLayout(Version) ? 21 : 256; }
bool IndexHeaderHasOptions(double Version) { return !(Version + 0.001 <= 2.2); }
std::int32_t TableHeaderRecordCountOffset(double Version) { return OffsetsFor(Version).RecordCount; }

// Size is the number of bytes the field takes in a record. BLOB types take none there, so their
// size must be 0. An unknown type fits no size, which makes both ReadTableHeaders and
// ComputeRecordLayout refuse it.
bool FieldSizeFitsType(std::uint8_t DataType, std::int32_t Size) {
  switch (DataType) {
    case ftString:
    case ftBytes: return Size >= 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return Size == 2;
    case ftInteger: return Size == 4;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint: return Size == 8;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: return Size == 0;
    case ftWideString: return Size >= 2;
    default: return false;
  }
}

// Turns the stored size back into a declared one. A string of Size 41 gives 40, but with a
// CharWidth of 10 it gives 10. For wide strings the result is still in bytes, and types with a
// fixed size give 0.
std::int32_t FieldDefSize(const FieldHeaderType& Field) {
  switch (Field.DataType) {
    case ftString: return Field.CharWidth > 0 ? Field.CharWidth : Field.Size - 1;
    case ftWideString: return Field.Size - 2;
    case ftBytes: return Field.Size;
    default: return 0;
  }
}

// Returns how many bytes of a UTF-8 text the field can keep without splitting a character. With
// Size 5 there is room for 4 bytes. "abcé" has 5, and the cut at 4 falls on the second byte of
// "é", so the loop steps back and the result is 3.
std::size_t StoredTextSize(const FieldHeaderType& Field, std::string_view Text) {
  const std::size_t room = std::size_t(std::max(Field.Size - 1, 0));
  std::size_t n = std::min(Text.size(), room);
  // Back to the start of a character.
  if (n < Text.size())
    while (n > 0 && (std::uint8_t(Text[n]) & 0xC0) == 0x80) --n;
  // Without a character width only the byte room limits the text.
  if (Field.CharWidth <= 0) return n;
  // The byte after the CharWidth-th character start, if the text goes on that far.
  std::int32_t starts = 0;
  // Only bytes that start a character are counted. With a CharWidth of 2, "aéb" has starts at 0, 1
  // and 3; the third exceeds the width, so the result is 3, which is "aé" whole. Counting the
  // start before comparing is what keeps the trailing bytes of the last allowed character.
  for (std::size_t i = 0; i < n; ++i)
    if ((std::uint8_t(Text[i]) & 0xC0) != 0x80 && ++starts > Field.CharWidth) return i;
  return n;
}

// A record is the field data, 4 bytes of row identity, the null flags, 13 bytes at CrcOffset and
// padding. Fields of 4, 21 and 8 bytes in a current version give DataSize 33, one null-flag byte,
// a trailer of 32, RecordSize 65, NullFlagsOffset 37, CrcOffset 38 and BufferSize 73. Layout is
// assigned only after the checks, so a throw leaves it as it was.
void ComputeRecordLayout(double Version, const std::vector<FieldHeaderType>& Fields, TRecordLayout& Layout) {
  const std::int64_t n = std::int64_t(Fields.size());
  std::int64_t dataSize = 0;
  std::vector<std::int32_t> offsets;
  offsets.reserve(Fields.size());
  for (const auto& f : Fields) {
    if (!FieldSizeFitsType(f.DataType, f.Size))
      throw Exception("Error in TQorDataManager.RecordLayout - field \"" + f.Name + "\" of type " +
                      std::to_string(f.DataType) + " cannot take " + std::to_string(f.Size) + " bytes.");
    offsets.push_back(std::int32_t(std::min<std::int64_t>(dataSize, MaxRecordBufferSize)));
    // FieldSizeFitsType has ruled out negative sizes, so the sum can only grow and breaking out
    // early cannot hide a record that would have fitted.
    dataSize += f.Size;
    // Stop before the sum could overflow; the size check below refuses it anyway.
    if (dataSize > MaxRecordBufferSize) break;
  }
  // Versions below 1.24 have a fixed 8 bytes of flags. Later ones have one bit per field, rounded
  // up: 9 fields take 2 bytes.
  std::int64_t nullFlags = Version < 1.24 ? 8 : (n + 7) / 8;
  // The 17 is the 4 bytes of row identity and the 13 bytes at CrcOffset. The minimum of 32 holds
  // up to 120 fields (15 + 17 = 32); 121 fields need 16 flag bytes and the trailer grows to 33.
  std::int64_t trailer = std::max<std::int64_t>(nullFlags + 17, 32);
  std::int64_t recordSize = dataSize + trailer;
  // The largest record accepted is 65527 bytes, which fills the 16-bit buffer size exactly.
  if (recordSize + 8 > MaxRecordBufferSize)
    throw Exception("Error in TQorDataManager.RecordLayout - a record of " + std::to_string(recordSize) +
                    " bytes is too large: with its 8-byte buffer header it must fit in " +
                    std::to_string(MaxRecordBufferSize) + " bytes.");
  Layout.DataSize = std::int32_t(dataSize);
  Layout.NullFlagsSize = std::int32_t(nullFlags);
  Layout.TrailerSize = std::int32_t(trailer);
  Layout.RecordSize = std::int32_t(recordSize);
  Layout.NullFlagsOffset = Layout.DataSize + 4;
  Layout.CrcOffset = Layout.NullFlagsOffset + Layout.NullFlagsSize;
  Layout.BufferSize = Layout.RecordSize + 8;
  Layout.RecordBufferSize = std::uint16_t(Layout.BufferSize);
  Layout.FieldOffsets = std::move(offsets);
  // Records start right behind the field headers, so this depends on the version and the field
  // count: 3 fields in the long layout give 284 + 3 * 267 = 1085. Changing either in an existing
  // file means moving its records.
  Layout.DataOffset = TableHeaderSize(Version) + n * FieldHeaderSize(Version);
}

namespace {
// One value for the whole process. It is atomic so that a thread creating a table never sees a
// half-written double.
std::atomic<double> NewVersion{internalCurrentVersion};
}  // namespace

double NewTableVersion() { return NewVersion.load(); }
// The argument only chooses between two versions: a packed one becomes internalCurrentVersion,
// anything else becomes FixedRecordsVersion. NewTableVersion therefore never returns an old
// version, whatever was asked for.
void SetNewTableVersion(double Version) {
  NewVersion.store(IsPackedTableVersion(Version) ? internalCurrentVersion : FixedRecordsVersion);
}

// The place of the version depends on the layout, and the layout depends on the version, so both
// places are tried. The short one goes first. In a long header its bytes lie inside the identity
// name's area, where a short name leaves zeros; these read as 0.0 and fail the range test.
double ProbeTableVersion(TAbstractFile& DatFile) {
  const std::int64_t size = DatFile.GetSize();
  std::uint8_t b[8];
  if (size >= 48) {
    ReadAt(DatFile, 40, b, 8);
    double v = GetDouble(b);
    if (v > 1.11 && v < MaxReadableVersion) return v;
  }
  // The fallback when neither place holds a plausible version, which selects the short layout. A
  // file of version 1.0 takes this way: the probe rejects it as not above 1.11, and
  // ReadTableHeaders then reads the real 1.0 from offset 40.
  double version = 2.1;
  // All 8 bytes of the double at 268 must be there; a file of 273 to 275 bytes holds
  // only part of it.
  if (size >= 276) {
    ReadAt(DatFile, 268, b, 8);
    double v = GetDouble(b);
    // Only a version of the long layout counts here, because in a short file these bytes belong to
    // field headers or records.
    if (v > 4.499 && v < MaxReadableVersion) version = v;
  }
  return version;
}

// Everything is read into locals and moved to the three outputs at the very end, after the layout
// has been computed. A damaged or unsupported file throws and leaves the caller's header, fields
// and layout unchanged.
void ReadTableHeaders(TAbstractFile& DatFile, const std::string& TableName, TableHeaderType& Header,
                      std::vector<FieldHeaderType>& Fields, TRecordLayout& Layout) {
  const std::int64_t fileSize = DatFile.GetSize();
  const double probed = ProbeTableVersion(DatFile);
  const std::int32_t headerSize = TableHeaderSize(probed);
  // An empty file ends here too: the probe falls back to 2.1, which asks for 56 bytes.
  if (fileSize < headerSize)
    RaiseDamagedHeader("the file has " + std::to_string(fileSize) + " bytes, the header " + std::to_string(headerSize) +
                       ".");
  std::vector<std::uint8_t> h(static_cast<std::size_t>(headerSize));
  ReadAt(DatFile, 0, h.data(), headerSize);
  const TableHeaderOffsets o = OffsetsFor(probed);

  TableHeaderType t;
  // Read again because the probe may have answered with its fallback and not with what the file
  // holds.
  t.Version = GetDouble(&h[std::size_t(o.Version)]);
  // Written as a negated comparison so that a NaN is refused as well.
  if (!(t.Version >= 1)) throw Exception("Error opening table - invalid version = " + FloatToStr(t.Version));
  if (t.Version > internalCurrentVersion)
    throw Exception("Error in TQorDataManager.OpenTable - Invalid db engine version in file " + TableName +
                    ".dat (version = " + Fixed2(t.Version) +
                    ", internalCurrentVersion = " + Fixed2(internalCurrentVersion) + ") !");
  // The probe chose the layout; the version read again from it must agree.
  if (IsShortTableLayout(t.Version) != IsShortTableLayout(probed))
    RaiseDamagedHeader("version " + Fixed2(t.Version) + " does not fit its layout.");
  t.LastAutoInc = GetInt32(&h[0]);
  if (!GetShortString(&h[std::size_t(o.IdFieldName)], o.IdArea, t.IdFieldName))
    RaiseDamagedHeader("the name of the row identity runs past its area.");
  // A header with no identity name gets "id" in memory, and encoding that header again stores the
  // name.
  if (t.IdFieldName.empty()) t.IdFieldName = "id";
  t.FieldCount = GetInt32(&h[std::size_t(o.FieldCount)]);
  t.RecordCount = GetInt32(&h[std::size_t(o.RecordCount)]);
  if (t.FieldCount < 0) RaiseDamagedHeader("field count " + std::to_string(t.FieldCount) + ".");
  if (t.RecordCount < 0) RaiseDamagedHeader("record count " + std::to_string(t.RecordCount) + ".");
  t.RowIdKind = h[std::size_t(o.RowIdKind)];
  // An unknown kind is treated as visible and does not stop the table from opening.
  if (t.RowIdKind != RowIdVisible && t.RowIdKind != RowIdHidden) t.RowIdKind = RowIdVisible;
  t.BLOBCompression = h[std::size_t(o.BLOBCompression)];
  t.Encrypted = h[std::size_t(o.Encrypted)];
  t.ChangeCounter = GetInt32(&h[std::size_t(o.ChangeCounter)]);

  const std::int32_t fieldSize = FieldHeaderSize(t.Version);
  const std::int32_t nameArea = HeaderNameAreaSize(t.Version);
  const std::int64_t fieldBytes = std::int64_t(t.FieldCount) * fieldSize;
  // Checked before the area is allocated, and in 64 bits, because a damaged count times the header
  // size can exceed 32 bits. A wrong count can thus never ask for more memory than the file has
  // bytes.
  if (headerSize + fieldBytes > fileSize)
    RaiseDamagedHeader(std::to_string(t.FieldCount) + " field headers run past the end of the file.");
  std::vector<std::uint8_t> area(static_cast<std::size_t>(fieldBytes));
  // Continues from the position ReadAt left behind the table header.
  if (fieldBytes > 0) DatFile.ReadBuffer(area.data(), std::int32_t(fieldBytes));
  std::vector<FieldHeaderType> fields(std::size_t(t.FieldCount));
  for (std::int32_t i = 0; i < t.FieldCount; ++i) {
    const std::uint8_t* p = &area[std::size_t(i) * std::size_t(fieldSize)];
    FieldHeaderType& f = fields[std::size_t(i)];
    if (!GetShortString(p, nameArea, f.Name))
      RaiseDamagedHeader("the name of field " + std::to_string(i) + " runs past its area.");
    f.DataType = p[nameArea];
    // The two bytes between type and size are not read; EncodeTableHeaders leaves them zero.
    f.Size = GetInt32(p + nameArea + 3);
    f.Required = p[nameArea + 7];
    if (!FieldSizeFitsType(f.DataType, f.Size))
      RaiseDamagedHeader("field " + std::to_string(i) + " has type " + std::to_string(f.DataType) + " and size " +
                         std::to_string(f.Size) + ".");
    // The width is believed only when the mark is present. Without it the two width bytes are
    // ignored and the string is limited by its bytes alone.
    if (f.DataType == ftString && p[nameArea + 10] == CharWidthMark) {
      // Low byte first: 2C 01 is 300 characters.
      f.CharWidth = std::int32_t(p[nameArea + 8]) | std::int32_t(p[nameArea + 9]) << 8;
      // Each character takes at least one byte, so a width above Size - 1 could never be filled
      // and shows a damaged header.
      if (f.CharWidth < 1 || f.CharWidth > std::min(MaxCharWidth, f.Size - 1))
        RaiseDamagedHeader("field " + std::to_string(i) + " holds " + std::to_string(f.CharWidth) + " characters in " +
                           std::to_string(f.Size) + " bytes.");
    }
  }
  // Uses the version from the file, not the probed one, and throws for a record that is too large
  // while the outputs are still untouched.
  TRecordLayout layout;
  ComputeRecordLayout(t.Version, fields, layout);
  Header = std::move(t);
  Fields = std::move(fields);
  Layout = std::move(layout);
}

// Builds the complete header block in memory and checks it on the way, so a failure shows before a
// caller writes any of it. Its length equals the DataOffset that ComputeRecordLayout gives for the
// same version and fields.
std::vector<std::uint8_t> EncodeTableHeaders(const TableHeaderType& Header,
                                             const std::vector<FieldHeaderType>& Fields) {
  const double v = Header.Version;
  if (IsReadOnlyTableVersion(v))
    throw Exception("Error in TQorDataManager.SaveTableHeaders - a table of version " + Fixed2(v) + " is read-only.");
  // The count goes into the header and the vector supplies the field headers; if they differed, a
  // reader would look for the records in the wrong place.
  if (Header.FieldCount < 0 || std::size_t(Header.FieldCount) != Fields.size())
    throw Exception("Error in TQorDataManager.SaveTableHeaders - pFieldHeader 0 pointer!");
  const TableHeaderOffsets o = OffsetsFor(v);
  const std::int32_t headerSize = TableHeaderSize(v);
  const std::int32_t fieldSize = FieldHeaderSize(v);
  const std::int32_t nameArea = HeaderNameAreaSize(v);
  const std::int64_t total = headerSize + std::int64_t(Fields.size()) * fieldSize;
  // WriteBuffer takes a 32-bit count, so the block must stay within it.
  if (total > std::numeric_limits<std::int32_t>::max())
    throw Exception("Error in TQorDataManager.SaveTableHeaders - too many field headers.");
  // The zero fill matters: the tails of the names, the gaps between members and the width bytes of
  // fields without a width are not written below.
  std::vector<std::uint8_t> b(std::size_t(total), 0);
  PutInt32(&b[0], Header.LastAutoInc);
  if (!PutShortString(&b[std::size_t(o.IdFieldName)], o.IdArea, Header.IdFieldName))
    throw Exception("Error in TQorDataManager.SaveTableHeaders - name \"" + Header.IdFieldName +
                    "\" is too long for its area.");
  PutInt32(&b[std::size_t(o.FieldCount)], Header.FieldCount);
  PutInt32(&b[std::size_t(o.RecordCount)], Header.RecordCount);
  PutDouble(&b[std::size_t(o.Version)], v);
  b[std::size_t(o.RowIdKind)] = Header.RowIdKind;
  b[std::size_t(o.BLOBCompression)] = Header.BLOBCompression;
  b[std::size_t(o.Encrypted)] = Header.Encrypted;
  // Repeats the low byte of the counter stored in full below: 0x1234 puts 0x34 here.
  // ReadTableHeaders uses only the full value.
  b[std::size_t(o.CounterLowByte)] = std::uint8_t(Header.ChangeCounter);
  PutInt32(&b[std::size_t(o.ChangeCounter)], Header.ChangeCounter);
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    std::uint8_t* p = &b[std::size_t(headerSize) + i * std::size_t(fieldSize)];
    const FieldHeaderType& f = Fields[i];
    if (!PutShortString(p, nameArea, f.Name))
      throw Exception("Error in TQorDataManager.SaveTableHeaders - name \"" + f.Name + "\" is too long for its area.");
    p[nameArea] = f.DataType;
    PutInt32(p + nameArea + 3, f.Size);
    p[nameArea + 7] = f.Required;
    if (f.DataType == ftString && f.CharWidth > 0) {
      // The same upper limit as in ReadTableHeaders, so a width that is written here is accepted
      // when the table is opened.
      if (f.CharWidth > std::min(MaxCharWidth, f.Size - 1))
        throw Exception("Error in TQorDataManager.SaveTableHeaders - field \"" + f.Name + "\" cannot hold " +
                        std::to_string(f.CharWidth) + " characters in " + std::to_string(f.Size) + " bytes.");
      // Low byte, high byte, then the mark that tells the reader to use them: 300 is stored as 2C
      // 01.
      p[nameArea + 8] = std::uint8_t(f.CharWidth);
      p[nameArea + 9] = std::uint8_t(f.CharWidth >> 8);
      p[nameArea + 10] = CharWidthMark;
    }
  }
  return b;
}

// Encodes first, so a header that is refused leaves the file untouched. The block is written in
// place and moves no records, so the version and field count must be those the file was laid out
// for; one more field would run over the first records.
void WriteTableHeaders(TAbstractFile& DatFile, const TableHeaderType& Header,
                       const std::vector<FieldHeaderType>& Fields) {
  const std::vector<std::uint8_t> b = EncodeTableHeaders(Header, Fields);
  DatFile.SetPosition(0);
  DatFile.WriteBuffer(b.data(), std::int32_t(b.size()));
}

// ---------------------------------------------------------------------------------
// ".idx"

std::int64_t IndexHeaderSize(double TableVersion, std::int32_t KeyFieldCount) {
  // A negative count is taken as 0. The parts are the name area, the field count, 4 bytes per key
  // field, two bitmaps of one bit per key field, two flag bytes and, from 2.2 on, the options.
  // Three key fields in the long layout take 256 + 4 + 12 + 2 + 2 + 1 = 277 bytes.
  const std::int64_t k = std::max<std::int32_t>(KeyFieldCount, 0);
  return HeaderNameAreaSize(TableVersion) + 4 + 4 * k + 2 * ((k + 7) / 8) + 2 +
      (IndexHeaderHasOptions(TableVersion) ? 1 : 0);
}

// Reads at the current position, so the caller must have moved to the header. Nothing is checked
// here, and a negative IndexCount comes out as stored.
void ReadIndexFileHeader(TAbstractFile& IdxFile, IndexFileHeaderType& Header) {
  std::uint8_t b[IndexFileHeaderSize];
  IdxFile.ReadBuffer(b, IndexFileHeaderSize);
  Header.ChangeCounter = GetInt32(b);
  Header.IndexCount = GetInt32(b + 4);
  Header.Version = GetDouble(b + 8);
}

// Also writes at the current position and must keep the order ReadIndexFileHeader expects.
void WriteIndexFileHeader(TAbstractFile& IdxFile, const IndexFileHeaderType& Header) {
  std::uint8_t b[IndexFileHeaderSize];
  PutInt32(b, Header.ChangeCounter);
  PutInt32(b + 4, Header.IndexCount);
  PutDouble(b + 8, Header.Version);
  IdxFile.WriteBuffer(b, IndexFileHeaderSize);
}

// Hashes the first Bytes bytes of the file and leaves the position right behind them. The length
// is mixed into the start value, so two prefixes that differ only in trailing zeros begin
// differently.
std::uint64_t IndexFileHash(TAbstractFile& IdxFile, std::int64_t Bytes) {
  // Eight bytes a step, each mixed in by a multiply and a shift: a torn or stale save
  // differs in whole pages of bytes, which this catches but for a chance of 2^-64.
  constexpr std::size_t Chunk = 1 << 16;
  // The 8 extra bytes let the last word be read whole when the data does not end on a multiple of
  // 8.
  std::vector<std::uint8_t> chunk(std::size_t(std::min<std::int64_t>(Bytes, Chunk)) + 8, 0);
  std::uint64_t h = 0x6A09E667F3BCC908ull ^ std::uint64_t(Bytes);
  IdxFile.SetPosition(0);
  for (std::int64_t done = 0; done < Bytes;) {
    const std::size_t n = std::size_t(std::min<std::int64_t>(Bytes - done, Chunk));
    IdxFile.ReadBuffer(chunk.data(), std::int32_t(n));
    // Pads the last word with zeros: with 13 bytes, the second word is 5 bytes of data and 3
    // zeros. It also clears what a longer chunk left there; without it the hash would depend on
    // stale bytes. Full chunks are a multiple of 8, so the padding enters the hash only at the
    // very end.
    std::memset(chunk.data() + n, 0, 8);
    for (std::size_t i = 0; i < n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, chunk.data() + i, 8);
      h = (h ^ w) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    done += std::int64_t(n);
  }
  return h;
}

// Writes the mark, the change counter and the two halves of the hash at the current position. That
// must be directly behind the hashed bytes, because IndexFileSealed looks for the seal at the end
// of them.
void WriteIndexFileSeal(TAbstractFile& IdxFile, std::int32_t ChangeCounter, std::uint64_t Hash) {
  std::uint8_t b[IndexFileSealSize] = {'T', 'V', 'I', '2'};
  PutInt32(b + 4, ChangeCounter);
  PutInt32(b + 8, std::int32_t(std::uint32_t(Hash)));
  PutInt32(b + 12, std::int32_t(std::uint32_t(Hash >> 32)));
  IdxFile.WriteBuffer(b, IndexFileSealSize);
}

// Tells whether the first End bytes are a complete save that belongs to this ChangeCounter. The
// cheap tests of size, mark and counter come before the hash, which reads all the bytes. Each
// failed test gives None, not an exception, and the file position is moved.
TIndexSeal IndexFileSealed(TAbstractFile& IdxFile, std::int64_t End, std::int32_t ChangeCounter) {
  if (End < IndexFileHeaderSize || IdxFile.GetSize() < End + IndexFileSealSize) return TIndexSeal::None;
  std::uint8_t b[IndexFileSealSize];
  IdxFile.SetPosition(End);
  IdxFile.ReadBuffer(b, IndexFileSealSize);
  // Two marks are accepted. WriteIndexFileSeal writes "TVI2", reported as Current; "TVIS" passes
  // the same counter and hash tests but is reported as TiedTexts, so the caller can tell them
  // apart.
  const bool current = std::memcmp(b, "TVI2", 4) == 0;
  if ((!current && std::memcmp(b, "TVIS", 4) != 0) || GetInt32(b + 4) != ChangeCounter) return TIndexSeal::None;
  // The casts through uint32 stop sign extension: a low half with its top bit set would otherwise
  // fill the upper half with ones.
  const std::uint64_t stored =
      std::uint64_t(std::uint32_t(GetInt32(b + 8))) | (std::uint64_t(std::uint32_t(GetInt32(b + 12))) << 32);
  if (IndexFileHash(IdxFile, End) != stored) return TIndexSeal::None;
  return current ? TIndexSeal::Current : TIndexSeal::TiedTexts;
}

// Reads one header from the current position and leaves the position behind it, so headers can be
// read one after another. It takes two reads because the length is known only once the key field
// count is. Header is assigned last, so a damaged one leaves it unchanged.
void ReadIndexHeader(TAbstractFile& IdxFile, double TableVersion, IndexHeaderType& Header) {
  const std::int32_t nameArea = HeaderNameAreaSize(TableVersion);
  const std::int64_t start = IdxFile.GetPosition();
  const std::int64_t rest = IdxFile.GetSize() - start;
  if (rest < nameArea + 4) RaiseDamagedIndexHeader("the header runs past the end of the file.");
  std::vector<std::uint8_t> fixed(std::size_t(nameArea + 4));
  IdxFile.ReadBuffer(fixed.data(), nameArea + 4);
  IndexHeaderType h;
  if (!GetShortString(fixed.data(), nameArea, h.Name)) RaiseDamagedIndexHeader("the name runs past its area.");
  h.FieldCount = GetInt32(&fixed[std::size_t(nameArea)]);
  if (h.FieldCount < 0) RaiseDamagedIndexHeader("key field count " + std::to_string(h.FieldCount) + ".");
  const std::int64_t size = IndexHeaderSize(TableVersion, h.FieldCount);
  // Compared in 64 bits before the buffer is allocated, so a damaged count is refused and not
  // turned into a huge allocation.
  if (size > rest) RaiseDamagedIndexHeader("the header runs past the end of the file.");
  std::vector<std::uint8_t> b(std::size_t(size - nameArea - 4));
  IdxFile.ReadBuffer(b.data(), std::int32_t(b.size()));
  const std::size_t k = std::size_t(h.FieldCount), bits = (k + 7) / 8;
  h.Fields.resize(k);
  for (std::size_t j = 0; j < k; ++j) h.Fields[j] = GetInt32(&b[4 * j]);
  const std::uint8_t* p = b.data() + 4 * k;
  // One bit per key field, rounded up to bytes: 9 key fields take 2 bytes in each of the two
  // bitmaps.
  h.Ascending.assign(p, p + bits);
  h.CaseInsensitive.assign(p + bits, p + 2 * bits);
  h.AllCaseInsensitive = p[2 * bits];
  h.AllDescending = p[2 * bits + 1];
  // Older versions have no such byte, and b then ends after the two flags, so it must not be read.
  h.Options = IndexHeaderHasOptions(TableVersion) ? p[2 * bits + 2] : 0;
  Header = std::move(h);
}

void WriteIndexHeader(TAbstractFile& IdxFile, double TableVersion, const IndexHeaderType& Header) {
  const std::int32_t nameArea = HeaderNameAreaSize(TableVersion);
  const std::size_t k = std::size_t(std::max<std::int32_t>(Header.FieldCount, 0)), bits = (k + 7) / 8;
  // The copies below take their lengths from FieldCount, so each vector must have exactly the
  // matching size or they would read past its end.
  if (Header.FieldCount < 0 || Header.Fields.size() != k || Header.Ascending.size() != bits ||
      Header.CaseInsensitive.size() != bits)
    throw Exception("Error in TQorDataManager.SaveIndexes - index \"" + Header.Name +
                    "\" has inconsistent key fields.");
  std::vector<std::uint8_t> b(std::size_t(IndexHeaderSize(TableVersion, Header.FieldCount)), 0);
  if (!PutShortString(b.data(), nameArea, Header.Name))
    throw Exception("Error in TQorDataManager.SaveIndexes - name \"" + Header.Name + "\" is too long for its area.");
  std::uint8_t* p = b.data() + nameArea;
  PutInt32(p, Header.FieldCount);
  p += 4;
  for (std::size_t j = 0; j < k; ++j, p += 4) PutInt32(p, Header.Fields[j]);
  std::memcpy(p, Header.Ascending.data(), bits);
  std::memcpy(p + bits, Header.CaseInsensitive.data(), bits);
  p += 2 * bits;
  p[0] = Header.AllCaseInsensitive;
  p[1] = Header.AllDescending;
  // The buffer has room for this byte only in versions that store it; IndexHeaderSize applies the
  // same test.
  if (IndexHeaderHasOptions(TableVersion)) p[2] = Header.Options;
  IdxFile.WriteBuffer(b.data(), std::int32_t(b.size()));
}

// ---------------------------------------------------------------------------------
// ".bif"

void EncodeBLOBFileHeader(const BLOBFileHeaderType& Header, std::uint8_t* Dest) {
  // Dest must have room for 24 bytes: four integers and the version at 16. DecodeBLOBFileHeader
  // reads the same places.
  PutInt32(Dest, Header.BLOBBlockSize);
  PutInt32(Dest + 4, Header.FreePartCount);
  PutInt32(Dest + 8, Header.BLOBFieldCount);
  PutInt32(Dest + 12, Header.RecordCount);
  PutDouble(Dest + 16, Header.Version);
}

// Values come out as stored, without checks, so a caller has to judge counts and version itself.
BLOBFileHeaderType DecodeBLOBFileHeader(const std::uint8_t* Source) {
  BLOBFileHeaderType h;
  h.BLOBBlockSize = GetInt32(Source);
  h.FreePartCount = GetInt32(Source + 4);
  h.BLOBFieldCount = GetInt32(Source + 8);
  h.RecordCount = GetInt32(Source + 12);
  h.Version = GetDouble(Source + 16);
  return h;
}

// Fills 32 bytes: four integers, 13 bytes of Crc and 3 unused ones. The unused bytes are carried
// along so that decoding and encoding a header gives the same bytes back.
void EncodeBLOBHeader(const BLOBHeaderType& Header, std::uint8_t* Dest) {
  PutInt32(Dest, Header.PartCount);
  PutInt32(Dest + 4, Header.PartsOffset);
  PutInt32(Dest + 8, Header.StoredSize);
  PutInt32(Dest + 12, Header.DataSize);
  std::memcpy(Dest + 16, Header.Crc, 13);
  std::memcpy(Dest + 29, Header.Unused, 3);
}

BLOBHeaderType DecodeBLOBHeader(const std::uint8_t* Source) {
  BLOBHeaderType h;
  h.PartCount = GetInt32(Source);
  h.PartsOffset = GetInt32(Source + 4);
  h.StoredSize = GetInt32(Source + 8);
  h.DataSize = GetInt32(Source + 12);
  std::memcpy(h.Crc, Source + 16, 13);
  std::memcpy(h.Unused, Source + 29, 3);
  return h;
}

// Fills 8 bytes at Dest, the start block and then the number of blocks, as DecodeBLOBPart expects.
void EncodeBLOBPart(const BLOBPartType& Part, std::uint8_t* Dest) {
  PutInt32(Dest, Part.FirstBlock);
  PutInt32(Dest + 4, Part.BlockCount);
}

BLOBPartType DecodeBLOBPart(const std::uint8_t* Source) { return {GetInt32(Source), GetInt32(Source + 4)}; }

// The same limit below which ConvertToCurrentTable refuses tables with BLOBs. The negated
// comparison makes a NaN version count as compressed.
bool BLOBIndexIsCompressed(double TableVersion) { return !(TableVersion < 1.249); }

// Returns the index block in its plain form, whichever way the version stores it: as it is, or as
// a 4-byte length followed by a zlib stream. Pool may be null, in which case the buffers are
// ordinary vectors. A block taken from the pool passes to the caller; only the raw file bytes are
// given back here.
std::vector<std::uint8_t> ReadBLOBIndexFile(TAbstractFile& BifFile, double TableVersion, const std::string& TableName,
                                            TaaPageBufferPool* Pool) {
  const std::int64_t size = BifFile.GetSize();
  if (size > std::numeric_limits<std::int32_t>::max())
    throw Exception("Table is corrupted - blob headers cannot be decompressed. TableName = " + TableName);
  // A large table's index takes megabytes, read at every open: memory the store keeps
  // is in place, fresh memory costs a page fault per 4 KiB.
  std::vector<std::uint8_t> raw = Pool ? Pool->TakeScratch(std::size_t(size)) : std::vector<std::uint8_t>();
  // Runs on every way out, exceptions included, so the scratch memory returns to the pool even for
  // a corrupted file.
  const auto giveBack = core::OnScopeExit([&] {
    if (Pool) Pool->GiveScratch(std::move(raw));
  });
  raw.resize(static_cast<std::size_t>(size));
  BifFile.SetPosition(0);
  BifFile.ReadBuffer(raw.data(), std::int32_t(size));
  if (!BLOBIndexIsCompressed(TableVersion)) {
    // Taken out of raw, which the guard gives back empty.
    std::vector<std::uint8_t> block = std::move(raw);
    return block;
  }
  // Versions from 1.249 up to this limit count as compressed but are refused, not decompressed.
  if (TableVersion < 2.199)
    throw Exception(std::string("Unsupported table format. Contact us at ") + EngineSupportAddress +
                    " to convert this table to a new format.");
  // A file too short for the length gives 0 and ends in the corrupted-table error below.
  const std::int32_t expected = size >= 4 ? GetInt32(raw.data()) : 0;
  // A deflate stream grows at most about 1032 times: a short file never makes the
  // output block, or the memory taken for it, as large as a forged length asks.
  const std::int64_t estimate = std::min<std::int64_t>(expected, (size - 4) * 1032 + 1024);
  // The estimate can be negative for a file under 4 bytes, so it is tested before it becomes a
  // size. For a file of 104 bytes it is at most 100 * 1032 + 1024 = 104224, even if the stored
  // length says 5000000.
  std::vector<std::uint8_t> block =
      Pool && estimate > 0 ? Pool->TakeScratch(std::size_t(estimate)) : std::vector<std::uint8_t>();
  std::int32_t n = 0;
  auto corrupted = [&] {
    return Exception("Table is corrupted - blob headers cannot be decompressed. TableName = " + TableName);
  };
  if (expected <= 0) throw corrupted();
  try {
    ZlibDecompressBuffer(raw.data() + 4, std::int32_t(size - 4), std::int32_t(estimate), n, block, expected);
  } catch (const std::exception&) {
    // The table's message is the one callers match; the decompressor's stays inside it.
    std::throw_with_nested(corrupted());
  }
  // A stream that decompresses without error but to another length than the stored one is still
  // treated as corrupted, because the headers in the block would be incomplete.
  if (n != expected) throw corrupted();
  return block;
}

// Framing comes first, so a failed compression leaves the old file as it was. Setting the size
// then cuts off the tail of a longer old index; ReadBLOBIndexFile takes everything up to the end
// of the file as its stream.
void WriteBLOBIndexFile(TAbstractFile& BifFile, double TableVersion, const std::vector<std::uint8_t>& Block,
                        const std::string& TableName) {
  const std::vector<std::uint8_t> framed = FrameBLOBIndexBlock(TableVersion, Block, TableName);
  BifFile.SetSize(std::int64_t(framed.size()));
  BifFile.SetPosition(0);
  // Only an uncompressed version with an empty block gets nothing to write, since a compressed one
  // has at least the length.
  if (!framed.empty()) BifFile.WriteBuffer(framed.data(), std::int32_t(framed.size()));
}

std::vector<std::uint8_t> FrameBLOBIndexBlock(double TableVersion, const std::vector<std::uint8_t>& Block,
                                              const std::string& TableName) {
  std::vector<std::uint8_t> compressed, framed;
  FrameBLOBIndexBlock(TableVersion, Block, TableName, compressed, framed);
  return framed;
}

// The caller supplies both buffers, so their memory can be reused from one call to the next. Their
// old contents do not matter, and the result is in Framed alone.
void FrameBLOBIndexBlock(double TableVersion, const std::vector<std::uint8_t>& Block, const std::string& TableName,
                         std::vector<std::uint8_t>& Compressed, std::vector<std::uint8_t>& Framed) {
  // Gives the compressor a valid address for an empty block, whose data() may be null.
  static const std::uint8_t none = 0;
  // Keeps 4 bytes free for the length in front and makes the casts of the size to 32 bits below
  // exact.
  if (Block.size() > std::size_t(std::numeric_limits<std::int32_t>::max() - 4))
    throw Exception("Error in TQorDataManager.SaveBLOBIndex - blob headers cannot be compressed. TableName = " +
                    TableName);
  if (!BLOBIndexIsCompressed(TableVersion)) {
    Framed.assign(Block.begin(), Block.end());
    return;
  }
  std::int32_t zn = 0;
  try {
    // A level-1 stream that any inflater reads, made in a quarter of zlib's time by
    // matching the index's records against those before them: a large table's index
    // is compressed whole at every flush.
    ZlibCompressRecords(Block.empty() ? &none : Block.data(), std::int32_t(Block.size()),
                        {BLOBHeaderSize, 2 * BLOBHeaderSize, BLOBPartSize, 1}, Compressed, zn);
  } catch (const EZlibError&) {
    // Only the compressor's own error becomes this message; other exceptions, such as lack of
    // memory, pass through unchanged.
    throw Exception("Error in TQorDataManager.SaveBLOBIndex - blob headers cannot be compressed. TableName = " +
                    TableName);
  }
  // The length stored in front is that of the plain block, not of the stream: 320 bytes compressed
  // to 90 give 94 bytes that begin with 320. Only the first zn bytes of Compressed are used,
  // whatever size that vector has.
  Framed.resize(std::size_t(zn) + 4);
  PutInt32(Framed.data(), std::int32_t(Block.size()));
  std::memcpy(Framed.data() + 4, Compressed.data(), std::size_t(zn));
}
