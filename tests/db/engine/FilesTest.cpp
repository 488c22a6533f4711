// Table file layouts: ".dat" headers in both layouts, the version probe, derived sizes,
// ".idx" headers, ".bif" framing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/engine/ETblCompress.h"
#include "db/engine/ETblEngine_Files.h"
#include "platform/rtl/DB.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;

namespace {

// Size is the stored size, not the declared length: a String(10) is passed as 11, because the zero
// after its characters takes a byte too.
FieldHeaderType Field(const std::string& Name, std::uint8_t Type, std::int32_t Size, std::uint8_t Required = 0) {
  return {Name, Type, Size, Required};
}

// A current-layout table "tracks": id "RowNo", String(10) Title, Integer Year
// (required), Blob Cover, two records.
ByteImage CurrentFixture() {
  ByteImage b;
  // The fixed part of the header ends at 284. Each field header then takes 267 bytes, so three of
  // them end at 284 + 3 * 267 = 1085, where the records start.
  b.I32(0, 57);
  b.Str(4, "RowNo");
  b.I32(260, 3);
  b.I32(264, 2);
  b.F64(268, 4.5);
  b.U8(276, 0xF0);
  b.U8(277, 1);
  b.U8(278, 0);
  // The byte at 279 repeats the low byte of the change counter that follows in full at 280: 0x1234
  // gives 0x34. The write-back test compares both, so they must change together.
  b.U8(279, 0x34);
  b.I32(280, 0x1234);
  // Within a field header the name area takes 256 bytes (length byte and up to 255 characters),
  // the type is at 256, the size at 259 and the required flag at 263. The bytes between them stay
  // zero.
  const std::size_t f0 = 284;
  b.Str(f0, "Title");
  b.U8(f0 + 256, 1);
  b.I32(f0 + 259, 11);
  b.Str(f0 + 267, "Year");
  b.U8(f0 + 267 + 256, 3);
  b.I32(f0 + 267 + 259, 4);
  b.U8(f0 + 267 + 263, 1);
  b.Str(f0 + 534, "Cover");
  b.U8(f0 + 534 + 256, 15);
  b.I32(f0 + 534 + 259, 0);
  // Two records of 47 bytes: Title, Year, row id, NULL flags (Cover NULL in record 1).
  for (int r = 0; r < 2; ++r) {
    std::size_t at = 1085 + std::size_t(r) * 47;
    b.Text(at, r ? "Blue" : "Red");  // zero-terminated by the zeros after it
    // Growing to the record's end keeps the file at exactly 1085 + 2 * 47 = 1179 bytes, although
    // the last value written ends well before that.
    b.Grow(at + 47);
    b.I32(at + 11, 1990 + r);
    b.I32(at + 15, 55 + r);
    // One bit per field, lowest first: 0x04 is bit 2, the Cover field.
    b.U8(at + 19, r ? 0x04 : 0x00);
  }
  return b;
}

// An old-layout table of version 4.0 (or Version): id "id", one String(5) "Name" and
// one Float "Rate".
ByteImage OldFixture(double Version = 4.0) {
  ByteImage b;
  b.I32(0, 3);
  // The row identity's area runs from 4 to 27, a length byte and at most 23 characters, because
  // the field count follows at 28.
  b.Str(4, "id");
  b.I32(28, 2);
  b.I32(32, 0);
  // The version is at 40 here and at 268 in the current layout, which is why the version has to be
  // probed before the rest of the header can be read.
  b.F64(40, Version);
  b.U8(48, 0xFC);
  b.U8(49, 0);
  b.U8(50, 1);
  b.U8(51, 9);
  b.I32(52, 9);
  b.Str(56, "Name");
  // An old field header takes 32 bytes: a 21-byte name area (at most 20 characters), the type at
  // 21, the size at 24 and the required flag at 28.
  b.U8(56 + 21, 1);
  b.I32(56 + 24, 6);
  b.U8(56 + 28, 1);
  b.Str(88, "Rate");
  b.U8(88 + 21, 6);
  b.I32(88 + 24, 8);
  // The last size ends at 88 + 28 = 116. The headers end at 56 + 2 * 32 = 120, so the remaining
  // bytes are filled with zeros.
  b.Grow(120);
  return b;
}

void ReadHeaders(const std::string& Bytes, TableHeaderType& H, std::vector<FieldHeaderType>& F, TRecordLayout& L) {
  // The store lives only for this call. What the caller keeps is the header, the fields and the
  // layout, not the file.
  TMemoryPlainFileSystem store("MEMORY");
  ReadTableHeaders(MemoryFile(store, "t.dat", Bytes), "t", H, F, L);
}

std::string ReadError(const std::string& Bytes) {
  TableHeaderType h;
  std::vector<FieldHeaderType> f;
  TRecordLayout l;
  // A read that succeeds gives "<no exception>", so a test that searches this text for a reason
  // fails when nothing was thrown.
  return MessageOf([&] { ReadHeaders(Bytes, h, f, l); });
}

}  // namespace

TEST(TableLayout, DerivedSizesOfTheWorkedExamples) {
  TRecordLayout l;
  ComputeRecordLayout(4.5, {Field("a", ftString, 11), Field("b", ftInteger, 4), Field("c", ftBlob, 0)}, l);
  // 11 bytes of String and 4 of Integer. The Blob adds none to the record, so its offset below is
  // 15, equal to DataSize.
  EXPECT_EQ(l.DataSize, 15);
  EXPECT_EQ(l.NullFlagsSize, 1);
  EXPECT_EQ(l.TrailerSize, 32);
  EXPECT_EQ(l.RecordSize, 47);
  EXPECT_EQ(l.DataOffset, 1085);
  EXPECT_EQ(l.DataOffset + 2 * l.RecordSize, 1179);
  EXPECT_EQ(l.FieldOffsets, (std::vector<std::int32_t>{0, 11, 15}));
  // The 4-byte row identity stands between the data and the NULL flags: 15 + 4 = 19. The check
  // area follows the single flag byte at 20.
  EXPECT_EQ(l.NullFlagsOffset, 19);
  EXPECT_EQ(l.CrcOffset, 20);
  // The record's 47 bytes and 8 more for its buffer.
  EXPECT_EQ(l.BufferSize, 55);

  std::vector<FieldHeaderType> many;
  for (int i = 0; i < 200; ++i) many.push_back(Field("f" + std::to_string(i), ftSmallint, 2));
  ComputeRecordLayout(4.5, many, l);
  // 200 flags need 200 / 8 = 25 bytes. With the 4 bytes of the row identity that leaves 13 of the
  // 42-byte trailer, so the trailer grows past the 32 bytes it has with a single flag byte. The
  // record is 200 * 2 + 42 = 442.
  EXPECT_EQ(l.NullFlagsSize, 25);
  EXPECT_EQ(l.TrailerSize, 42);
  EXPECT_EQ(l.RecordSize, 442);
  // Below 1.24 the NULL flags take 8 bytes whatever the count; old layout offsets.
  ComputeRecordLayout(1.2, {Field("a", ftInteger, 4)}, l);
  EXPECT_EQ(l.NullFlagsSize, 8);
  EXPECT_EQ(l.DataOffset, 56 + 32);

  std::uint8_t flags[2] = {0, 0};
  // Flag 9 is in byte 9 / 8 = 1 at bit 9 % 8 = 1, hence 0x02. Flag 8 shares that byte and must
  // stay clear.
  SetNullFlag(flags, 9, true);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 0x02);
  EXPECT_TRUE(IsNullFlagSet(flags, 9));
  EXPECT_FALSE(IsNullFlagSet(flags, 8));
  SetNullFlag(flags, 9, false);
  EXPECT_EQ(flags[1], 0);
}

// A record and the 8 bytes of its buffer must fit the 16-bit sizes, for new tables as
// for headers read from disk.
TEST(TableLayout, RecordsPastSixteenBitSizesAreRefused) {
  TRecordLayout l;
  // The largest size that fits: 65495 + 32 of trailer = 65527, and 8 more give 65535, the highest
  // 16-bit value. One byte more is refused.
  ComputeRecordLayout(4.5, {Field("s", ftString, 65495)}, l);
  EXPECT_EQ(l.RecordSize, 65527);
  EXPECT_EQ(l.RecordBufferSize, 65535);
  EXPECT_NE(MessageOf([&] { ComputeRecordLayout(4.5, {Field("s", ftString, 65496)}, l); }).find("too large"),
            std::string::npos);
  // Sums that would wrap 32 bits are refused too.
  EXPECT_NE(MessageOf([&] {
              // Twice 0x7FFFFFF0 is 0xFFFFFFE0, which is -32 in 32 bits. Adding the 32-byte
              // trailer would give 0, a size that passes a plain upper limit, so the sum has to be
              // checked in wider arithmetic or step by step.
              ComputeRecordLayout(4.5, {Field("a", ftBytes, 0x7FFFFFF0), Field("b", ftBytes, 0x7FFFFFF0)}, l);
            }).find("too large"),
            std::string::npos);
  ByteImage b = CurrentFixture();
  // Title's stored size is raised in the file itself: 65496 + 4 + 32 + 8 = 65540 is past the
  // limit, so the header read must apply the same check.
  b.I32(284 + 259, 65496);
  EXPECT_NE(ReadError(b.Bytes).find("too large"), std::string::npos);
}

TEST(TableHeaders, CurrentLayoutReadsFieldByFieldAndWritesBackIdentical) {
  const std::string bytes = CurrentFixture().Bytes;
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile& f = MemoryFile(store, "tracks.dat", bytes);
  TableHeaderType h;
  std::vector<FieldHeaderType> fields;
  TRecordLayout l;
  ReadTableHeaders(f, "tracks", h, fields, l);
  EXPECT_EQ(h.LastAutoInc, 57);
  EXPECT_EQ(h.IdFieldName, "RowNo");
  EXPECT_EQ(h.FieldCount, 3);
  EXPECT_EQ(h.RecordCount, 2);
  EXPECT_EQ(h.Version, 4.5);
  EXPECT_EQ(h.RowIdKind, RowIdVisible);
  EXPECT_EQ(h.BLOBCompression, 1);
  EXPECT_EQ(h.Encrypted, 0);
  EXPECT_EQ(h.ChangeCounter, 0x1234);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].Name, "Title");
  EXPECT_EQ(fields[0].DataType, ftString);
  EXPECT_EQ(fields[0].Size, 11);
  EXPECT_EQ(fields[1].Name, "Year");
  EXPECT_EQ(fields[1].Required, 1);
  EXPECT_EQ(fields[2].DataType, ftBlob);
  EXPECT_EQ(l.RecordSize, 47);
  EXPECT_EQ(l.DataOffset, 1085);
  // The headers and the record count together must account for the whole file: 1085 + 2 * 47 =
  // 1179.
  EXPECT_EQ(std::int64_t(bytes.size()), l.DataOffset + h.RecordCount * l.RecordSize);
  // Record 1's fields where the layout puts them.
  const char* rec1 = bytes.data() + l.DataOffset + l.RecordSize;
  EXPECT_STREQ(rec1 + l.FieldOffsets[0], "Blue");
  std::int32_t year;
  std::memcpy(&year, rec1 + l.FieldOffsets[1], 4);
  EXPECT_EQ(year, 1991);
  EXPECT_TRUE(IsNullFlagSet(reinterpret_cast<const std::uint8_t*>(rec1 + l.NullFlagsOffset), 2));

  // Over a zeroed copy and over the original: the same bytes.
  WriteTableHeaders(f, h, fields);
  // The comparison covers the records behind the headers too, so writing headers in place must
  // neither cut the file nor touch a record.
  EXPECT_EQ(WholeFile(f), bytes);
  TAbstractFile& fresh = MemoryFile(store, "copy.dat", "");
  WriteTableHeaders(fresh, h, fields);
  // With no old bytes underneath, the gaps between the values must be written as zeros, and
  // nothing may be written past 1085.
  EXPECT_EQ(WholeFile(fresh), bytes.substr(0, 1085));
}

TEST(TableHeaders, OldLayoutReadsFieldByFieldAndWritesBackIdentical) {
  // Both versions share the offsets of the old layout. They lie on either side of 1.24, where the
  // size of the NULL flags changes.
  for (double version : {4.0, 1.2}) {
    SCOPED_TRACE(version);
    const std::string bytes = OldFixture(version).Bytes;
    TMemoryPlainFileSystem store("MEMORY");
    TAbstractFile& f = MemoryFile(store, "old.dat", bytes);
    TableHeaderType h;
    std::vector<FieldHeaderType> fields;
    TRecordLayout l;
    ReadTableHeaders(f, "old", h, fields, l);
    EXPECT_EQ(h.Version, version);
    EXPECT_EQ(h.LastAutoInc, 3);
    EXPECT_EQ(h.IdFieldName, "id");
    EXPECT_EQ(h.FieldCount, 2);
    EXPECT_EQ(h.RowIdKind, RowIdHidden);
    // The headers of a table marked as encrypted read without a password.
    EXPECT_EQ(h.Encrypted, 1);
    EXPECT_EQ(h.ChangeCounter, 9);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].Name, "Name");
    EXPECT_EQ(fields[0].Size, 6);
    EXPECT_EQ(fields[0].Required, 1);
    EXPECT_EQ(fields[1].Name, "Rate");
    EXPECT_EQ(fields[1].DataType, ftFloat);
    EXPECT_EQ(l.DataOffset, 120);
    EXPECT_EQ(l.NullFlagsSize, version < 1.24 ? 8 : 1);
    WriteTableHeaders(f, h, fields);
    EXPECT_EQ(WholeFile(f), bytes);
  }
}

// The probe reads the double at 268 only when all its bytes are in the file.
TEST(TableHeaders, VersionProbe) {
  TMemoryPlainFileSystem store("MEMORY");
  // The double at 268 ends at 276, so a file of 275 bytes lacks its last byte and 2.1 is assumed,
  // while at 276 the version is found but the 284-byte header is still cut short. At40 and At268
  // are the values put at the two places a version can stand.
  struct Case {
    std::size_t Size;
    double At40, At268;
    double Probed;
    std::string Error;  // of a full header read, "" when it reads
  } cases[] = {
      {272, 0, 4.5, 2.1, "Error opening table - invalid version = 0"},
      {273, 0, 4.5, 2.1, "Error opening table - invalid version = 0"},
      {275, 0, 4.5, 2.1, "Error opening table - invalid version = 0"},
      {276, 0, 4.5, 4.5,
       "Error in TQorDataManager.OpenTable - table header is damaged: the file has 276 bytes, the header 284."},
      {300, 4.0, 4.5, 4.0, ""},
      {300, 0.5, 0, 2.1, "Error opening table - invalid version = 0.5"},
      {300, 1.11, 4.499, 2.1, ""},  // no probe fits: 2.1 assumed, 1.11 read again
      {300, 4.6011, 0, 2.1,
       "Error in TQorDataManager.OpenTable - Invalid db engine version in file t.dat (version = 4.60, "
       "internalCurrentVersion = 4.60) !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    ByteImage b(c.Size);
    b.F64(40, c.At40);
    b.F64(268, c.At268);
    // Writing the double at 268 has grown the image to at least 276 bytes. Cutting it back gives
    // the shorter cases their real size.
    b.Bytes.resize(c.Size);
    EXPECT_EQ(ProbeTableVersion(MemoryFile(store, "p.dat", b.Bytes)), c.Probed);
    std::string err = ReadError(b.Bytes);
    EXPECT_EQ(c.Error.empty() ? "<no exception>" : c.Error, err);
  }
  // Just above the current version passes the probe and is refused once read.
  ByteImage b = CurrentFixture();
  // The message prints two decimals, so the refused version and the current one look the same in
  // it.
  b.F64(268, internalCurrentVersion + 0.0005);
  EXPECT_EQ(ProbeTableVersion(MemoryFile(store, "p.dat", b.Bytes)), internalCurrentVersion + 0.0005);
  TableHeaderType h;
  std::vector<FieldHeaderType> f;
  TRecordLayout l;
  EXPECT_EQ(MessageOf([&] { ReadTableHeaders(MemoryFile(store, "p.dat", b.Bytes), "tracks", h, f, l); }),
            "Error in TQorDataManager.OpenTable - Invalid db engine version in file tracks.dat (version = 4.60, "
            "internalCurrentVersion = 4.60) !");
  // A NaN at the version's place is no version.
  ByteImage nan = OldFixture();
  // Comparisons with a NaN are false, so a range test that only looks for values too low or too
  // high would let it through. Only the start of the message is checked, since the text of a NaN
  // differs between platforms.
  nan.F64(40, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(ReadError(nan.Bytes).rfind("Error opening table - invalid version = ", 0), 0u);
  // An empty row identity name reads "id"; an unknown row identity kind as visible.
  ByteImage anon = CurrentFixture();
  // Clears the length byte and the characters, the whole 256-byte area.
  anon.Bytes.replace(4, 256, std::string(256, '\0'));
  anon.U8(276, 0x77);
  ReadHeaders(anon.Bytes, h, f, l);
  EXPECT_EQ(h.IdFieldName, "id");
  EXPECT_EQ(h.RowIdKind, RowIdVisible);
}

// A bad header is an exception with a reason, never a read outside the file.
TEST(TableHeaders, DamagedHeadersAreRefused) {
  struct Case {
    const char* Name;
    // Each case spoils one value of a good fixture, so the reason can come from that value alone.
    // The offsets are 260 for the field count, 264 for the record count and 284 + 267 * field for
    // a field header. A field count of 0x7FFFFFFF would also overflow 32 bits once multiplied by
    // the header size.
    std::function<void(ByteImage&)> Damage;
    const char* Reason;
  } cases[] = {
      {"negative field count", [](ByteImage& b) { b.I32(260, -1); }, "field count -1."},
      {"negative record count", [](ByteImage& b) { b.I32(264, -5); }, "record count -5."},
      {"field headers past the end", [](ByteImage& b) { b.I32(260, 0x7FFFFFFF); },
       "2147483647 field headers run past the end of the file."},
      {"AutoInc field header", [](ByteImage& b) { b.U8(284 + 256, 14); }, "field 0 has type 14 and size 11."},
      {"unknown type", [](ByteImage& b) { b.U8(284 + 267 + 256, 13); }, "field 1 has type 13 and size 4."},
      {"Integer of 8 bytes", [](ByteImage& b) { b.I32(284 + 267 + 259, 8); }, "field 1 has type 3 and size 8."},
      {"String of 0 bytes", [](ByteImage& b) { b.I32(284 + 259, 0); }, "field 0 has type 1 and size 0."},
      {"Blob with a size", [](ByteImage& b) { b.I32(284 + 534 + 259, 4); }, "field 2 has type 15 and size 4."},
      {"negative size", [](ByteImage& b) { b.I32(284 + 259, -20); }, "field 0 has type 1 and size -20."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ByteImage b = CurrentFixture();
    c.Damage(b);
    EXPECT_EQ(ReadError(b.Bytes),
              std::string("Error in TQorDataManager.OpenTable - table header is damaged: ") + c.Reason);
  }
  // Length bytes past their areas, in the old layout where they can be.
  ByteImage longId = OldFixture();
  // 24 characters after the length byte need 25 bytes, one more than the area has. In the current
  // layout a length byte reaches at most 255, which its 256-byte area holds.
  longId.U8(4, 24);
  EXPECT_NE(ReadError(longId.Bytes).find("row identity runs past its area"), std::string::npos);
  ByteImage longName = OldFixture();
  // 21 characters and the length byte need 22 bytes of a 21-byte area.
  longName.U8(56, 21);
  EXPECT_NE(ReadError(longName.Bytes).find("field 0 runs past its area"), std::string::npos);
  EXPECT_NE(ReadError(std::string(30, '\0')).find("the header 56"), std::string::npos);
}

// Versions 4.49 to 4.499 read in the short layout and are never written.
TEST(TableHeaders, VersionsBetweenTheLayoutsAreReadOnly) {
  for (double v : {4.49, 4.495, 4.499}) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(IsReadOnlyTableVersion(v));
    const std::string bytes = OldFixture(v).Bytes;
    TableHeaderType h;
    std::vector<FieldHeaderType> fields;
    TRecordLayout l;
    ReadHeaders(bytes, h, fields, l);
    EXPECT_EQ(h.Version, v);
    EXPECT_EQ(fields[1].Name, "Rate");
    TMemoryPlainFileSystem store("MEMORY");
    TAbstractFile& f = MemoryFile(store, "t.dat", bytes);
    EXPECT_NE(MessageOf([&] { WriteTableHeaders(f, h, fields); }).find("is read-only"), std::string::npos);
    // The refusal must come before the first byte is written.
    EXPECT_EQ(WholeFile(f), bytes);
  }
  // 4.489 and 4.4991 lie just outside the two ends of the range.
  for (double v : {4.489, 4.4991, 4.5, 2.1}) EXPECT_FALSE(IsReadOnlyTableVersion(v)) << v;
}

TEST(TableHeaders, NamesTooLongForTheirAreasAreNotWritten) {
  TMemoryPlainFileSystem store("MEMORY");
  TAbstractFile& f = MemoryFile(store, "t.dat", "");
  TableHeaderType h;
  // Version 4.0 selects the short areas: 20 characters for a field name and 23 for the row
  // identity, so the 21 and 24 below are each one too many.
  h.Version = 4.0;
  h.FieldCount = 1;
  EXPECT_NE(MessageOf([&] { WriteTableHeaders(f, h, {Field(std::string(21, 'n'), ftInteger, 4)}); }).find("too long"),
            std::string::npos);
  h.IdFieldName = std::string(24, 'i');
  EXPECT_NE(MessageOf([&] { WriteTableHeaders(f, h, {Field("n", ftInteger, 4)}); }).find("too long"),
            std::string::npos);
  // Both names are checked before anything is written, so a refused header leaves the file empty
  // instead of half written.
  EXPECT_EQ(f.GetSize(), 0);
}

// ---------------------------------------------------------------------------------

namespace {

// Index file of the current fixture: "@RowNo" (unique, on the row identity) and
// "ByYearTitle" (Year descending, Title ascending without case), then two arrays.
ByteImage IndexFixture(double TableVersion) {
  const std::size_t name = TableVersion < 4.49 ? 21 : 256;
  // The options byte exists from version 2.2 on. The 0.001 lets a stored 2.2 itself count as
  // having it.
  const bool options = TableVersion + 0.001 > 2.2;
  ByteImage b;
  b.I32(0, 0x1234);
  b.I32(4, 2);
  b.F64(8, TableVersion);
  std::size_t at = 16;
  b.Str(at, "@RowNo");
  b.I32(at + name, 1);
  // -1 stands for the row identity, which has no field number of its own.
  b.I32(at + name + 4, -1);
  b.U8(at + name + 8, 1);
  b.U8(at + name + 9, 0);
  b.U8(at + name + 10, 0);
  b.U8(at + name + 11, 0);
  if (options) b.U8(at + name + 12, 2);
  // The name area, 4 bytes of key count, 4 for each key field, four single bytes and, where
  // present, the options byte. With two key fields the fixed part is 16 instead of 12.
  at += name + 12 + (options ? 1 : 0);
  b.Str(at, "ByYearTitle");
  b.I32(at + name, 2);
  b.I32(at + name + 4, 1);
  b.I32(at + name + 8, 0);
  b.U8(at + name + 12, 0x02);  // key field 1 ascending, field 0 descending
  b.U8(at + name + 13, 0x02);
  b.U8(at + name + 14, 0);
  b.U8(at + name + 15, 0);
  if (options) b.U8(at + name + 16, 0);
  at += name + 16 + (options ? 1 : 0);
  // One array of record numbers per index: 0, 1 in row identity order, then 1, 0 by descending
  // Year, as record 1 has 1991 and record 0 has 1990.
  for (int r : {0, 1, 1, 0}) {
    b.I32(at, r);
    at += 4;
  }
  return b;
}

}  // namespace

TEST(IndexHeaders, FixturesReadFieldByFieldAndWriteBackIdentical) {
  // The three versions cover long names with the options byte, short names with it, and short
  // names without it.
  for (double v : {4.5, 4.0, 2.1}) {
    SCOPED_TRACE(v);
    const std::string bytes = IndexFixture(v).Bytes;
    TMemoryPlainFileSystem store("MEMORY");
    TAbstractFile& f = MemoryFile(store, "t.idx", bytes);
    IndexFileHeaderType fh;
    ReadIndexFileHeader(f, fh);
    EXPECT_EQ(fh.ChangeCounter, 0x1234);
    EXPECT_EQ(fh.IndexCount, 2);
    EXPECT_EQ(fh.Version, v);
    IndexHeaderType a, b;
    // Each read starts where the one before stopped, so the file header and the two index headers
    // must be read in file order.
    ReadIndexHeader(f, v, a);
    ReadIndexHeader(f, v, b);
    EXPECT_EQ(a.Name, "@RowNo");
    EXPECT_EQ(a.Fields, std::vector<std::int32_t>{-1});
    EXPECT_EQ(a.Options, v > 2.2 ? 2 : 0);
    EXPECT_EQ(b.Name, "ByYearTitle");
    EXPECT_EQ(b.FieldCount, 2);
    EXPECT_EQ(b.Fields, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(b.Ascending, std::vector<std::uint8_t>{0x02});
    EXPECT_EQ(b.CaseInsensitive, std::vector<std::uint8_t>{0x02});
    // Two arrays of two 4-byte record numbers, 16 bytes, are left unread.
    EXPECT_EQ(f.GetPosition(), std::int64_t(bytes.size()) - 16);
    EXPECT_EQ(IndexHeaderSize(v, 2), (v < 4.49 ? 21 : 256) + 16 + (v > 2.2 ? 1 : 0));

    TAbstractFile& out = MemoryFile(store, "copy.idx", "");
    WriteIndexFileHeader(out, fh);
    WriteIndexHeader(out, v, a);
    WriteIndexHeader(out, v, b);
    EXPECT_EQ(WholeFile(out), bytes.substr(0, bytes.size() - 16));
  }
}

TEST(IndexHeaders, DamagedHeadersAreRefused) {
  struct Case {
    const char* Name;
    // 0x7FFFFFFF key fields of 4 bytes each wrap to -4 in 32 bits, which would make the header
    // look short enough to fit the file.
    std::int32_t KeyCount;
    const char* Reason;
  } cases[] = {
      {"negative key count", -3, "key field count -3."},
      {"key count past the end", 100000, "the header runs past the end of the file."},
      {"key count that wraps the size", 0x7FFFFFFF, "the header runs past the end of the file."},
  };
  TMemoryPlainFileSystem store("MEMORY");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ByteImage b = IndexFixture(4.5);
    b.I32(16 + 256, c.KeyCount);
    TAbstractFile& f = MemoryFile(store, "t.idx", b.Bytes);
    // The file is handed over at position 0, and the first index header comes after the 16-byte
    // file header.
    f.SetPosition(16);
    IndexHeaderType h;
    EXPECT_EQ(MessageOf([&] { ReadIndexHeader(f, 4.5, h); }),
              std::string("Error in TQorDataManager.LoadIndexes - index header is damaged: ") + c.Reason);
  }
  // In the short layout a length byte can pass the 21-byte area.
  ByteImage b = IndexFixture(4.0);
  b.U8(16, 40);
  TAbstractFile& f = MemoryFile(store, "t.idx", b.Bytes);
  f.SetPosition(16);
  IndexHeaderType h;
  EXPECT_NE(MessageOf([&] { ReadIndexHeader(f, 4.0, h); }).find("name runs past its area"), std::string::npos);
  // A header cut off by the end of the file.
  TAbstractFile& cut = MemoryFile(store, "cut.idx", IndexFixture(4.5).Bytes.substr(0, 16 + 200));
  // The file ends at 216, inside the 256-byte name area that starts at 16, so even the key count
  // is out of reach.
  cut.SetPosition(16);
  EXPECT_NE(MessageOf([&] { ReadIndexHeader(cut, 4.5, h); }).find("past the end"), std::string::npos);
}
