// The layouts of a table's four files: the ".dat" table and field headers (current and
// old layout) with the version probe, the record layout and its derived sizes, the
// ".idx" headers, and the ".bif" framing with the byte layouts of the BLOB index block.
// The ".dat" of a table of version 4.6 holds the same image stored packed behind its
// headers (ETblEngine_PackedFile.h); what is read here is that image.
// All numbers are little-endian on disk. Names are short strings: a length byte, the
// characters, the rest of the area zero when written here.
//
// Nothing here keeps state; the data manager calls these under its own lock.
// Failures raise Exception (texts below); short reads and writes raise the file
// layer's "TAbstractFile.ReadBuffer - Stream read error" / "...WriteBuffer - Stream
// write error". Offsets and sizes are 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/common/ETblEngine_Arrays.h"
#include "db/engine/ETblCompress.h"
#include "db/storage/ETblFileManage.h"

// The version this engine writes: records stored at the size of what they hold
// (ETblEngine_PackedFile.h). Earlier builds refuse it: their probe finds no version it
// knows and reads none.
inline constexpr double internalCurrentVersion = 4.6;
// The last version whose ".dat" holds its records at full width one after another; still
// read and written as it is, and what a conversion of a much older table writes.
inline constexpr double FixedRecordsVersion = 4.5;
inline bool IsPackedTableVersion(double Version) { return Version > FixedRecordsVersion + 0.001; }
// The version tables made from now on get: internalCurrentVersion, or FixedRecordsVersion
// where a caller (a check of that layout's bytes) sets it. Process-wide.
double NewTableVersion();
void SetNewTableVersion(double Version);

// RowIdKind: the row identity is a visible auto-increment field, or hidden.
inline constexpr std::uint8_t RowIdVisible = 0xF0;
inline constexpr std::uint8_t RowIdHidden = 0xFC;

// Where the engine vendor takes questions about old table formats.
inline constexpr const char* EngineSupportAddress = "support@brelmont.example";

class TaaPageBufferPool;

struct TableHeaderType {
  std::int32_t LastAutoInc = 0;
  std::string IdFieldName;
  std::int32_t FieldCount = 0;
  std::int32_t RecordCount = 0;
  double Version = internalCurrentVersion;
  std::uint8_t RowIdKind = RowIdHidden;
  std::uint8_t BLOBCompression = 0;
  std::uint8_t Encrypted = 0;
  std::int32_t ChangeCounter = 0;
};

struct FieldHeaderType {
  std::string Name;
  std::uint8_t DataType = 0;  // TFieldType ordinal
  std::int32_t Size = 0;  // bytes in a record
  std::uint8_t Required = 0;
  // A String field made by this engine holds CharWidth characters of any script in
  // Size = 4 * CharWidth + 1 bytes (UTF-8 takes up to four a character, and a zero ends
  // the text). 0 for a field from a table written before widths counted characters: it
  // holds Size - 1 bytes, as it always did.
  std::int32_t CharWidth = 0;
};

// Where a field header keeps a String field's CharWidth: 16 bits at NameArea + 8, with
// this mark at NameArea + 10. Those bytes were always written as zero, so earlier
// builds' tables read as byte widths, and earlier builds read a new table as a String
// field of Size - 1 bytes.
inline constexpr std::uint8_t CharWidthMark = 0xC7;
inline constexpr std::int32_t MaxCharWidth = 16383;  // 4n + 1 bytes still fit a record

// The bytes of a String field that holds Characters characters.
inline std::int32_t StringFieldBytes(std::int32_t Characters) { return 4 * Characters + 1; }
// The size a field definition shows for the field: a String field's width in characters
// (its bytes for one from an earlier build), a WideString's and Bytes field's bytes, and
// 0 for the fixed-size types.
std::int32_t FieldDefSize(const FieldHeaderType& Field);
// How many leading bytes of Text a String field keeps: whole characters only, at most
// its CharWidth of them and never more than its Size - 1 bytes.
std::size_t StoredTextSize(const FieldHeaderType& Field, std::string_view Text);

// The sizes that follow from the field headers. A record is DataSize bytes of fields,
// the 4-byte row identity, NullFlagsSize bytes of NULL flags, the 13-byte checksum
// area and padding up to TrailerSize.
struct TRecordLayout {
  std::int32_t DataSize = 0;
  std::int32_t NullFlagsSize = 0;
  std::int32_t TrailerSize = 0;
  std::int32_t RecordSize = 0;
  std::int32_t NullFlagsOffset = 0;  // DataSize + 4
  std::int32_t CrcOffset = 0;  // NullFlagsOffset + NullFlagsSize
  std::int32_t BufferSize = 0;  // RecordSize + 8: a record buffer of the dataset layer
  std::uint16_t RecordBufferSize = 0;  // the same in the 16 bits the dataset layer keeps
  std::vector<std::int32_t> FieldOffsets;
  std::int64_t DataOffset = 0;  // where record 0 starts in the ".dat" file
};

// Layout selection by version. Up to 4.499 a table uses the short layout (24-byte
// row-identity name, reserved bytes, 21-byte field and index names); above, the
// current one. Tables from 4.49 to 4.499 are read in the short layout, which is how
// their header is found, but are never written: the engine that made them wrote their
// table header in another layout than it read it, so no write can be trusted to fit.
bool IsShortTableLayout(double Version);
bool IsReadOnlyTableVersion(double Version);
std::int32_t TableHeaderSize(double Version);  // 284 or 56
std::int32_t FieldHeaderSize(double Version);  // 267 or 32
std::int32_t HeaderNameAreaSize(double Version);  // 256 or 21: field and index names
bool IndexHeaderHasOptions(double Version);
// Where the table header of this version keeps RecordCount.
std::int32_t TableHeaderRecordCountOffset(double Version);

// The bytes a field of this type takes for a field header's Size: true when Size fits
// the type (fixed sizes exactly, String and Bytes at least 1, WideString at least 2,
// BLOB types 0). AutoInc and unknown codes never fit.
bool FieldSizeFitsType(std::uint8_t DataType, std::int32_t Size);

// The derived sizes of a table of this version with these fields. Raises when a field
// does not fit its type or when a record with the 8 bytes of a record buffer would
// pass 65535 bytes, the 16-bit sizes the dataset layer keeps.
void ComputeRecordLayout(double Version, const std::vector<FieldHeaderType>& Fields, TRecordLayout& Layout);

// Bit i (least significant first) of byte i div 8 of the NULL flags.
inline bool IsNullFlagSet(const std::uint8_t* NullFlags, std::int32_t FieldNo) {
  return (NullFlags[FieldNo / 8] >> (FieldNo % 8)) & 1;
}
inline void SetNullFlag(std::uint8_t* NullFlags, std::int32_t FieldNo, bool IsNull) {
  std::uint8_t bit = std::uint8_t(1u << (FieldNo % 8));
  NullFlags[FieldNo / 8] =
      IsNull ? std::uint8_t(NullFlags[FieldNo / 8] | bit) : std::uint8_t(NullFlags[FieldNo / 8] & ~bit);
}

// The version probe: the double at 40 when it is above 1.11 and below 4.5 + 0.001,
// else 2.1, replaced by the double at 268 when the file holds all 8 of its bytes and it
// is above 4.499 and below 4.5 + 0.001.
double ProbeTableVersion(TAbstractFile& DatFile);

// Reads the table header and the field headers from offset 0 and computes the layout.
// Raises "Error opening table - invalid version = <v>" below 1 (and for a NaN),
// "Error in TQorDataManager.OpenTable - Invalid db engine version in file <table>.dat
// (version = <v>, internalCurrentVersion = 4.50) !" above 4.5, and
// "Error in TQorDataManager.OpenTable - table header is damaged: <reason>" for negative
// counts, field headers past the end of the file, unknown types, sizes that do not fit,
// name lengths past their areas; and the layout's refusal of oversized records. An
// empty IdFieldName reads "id"; an unknown RowIdKind reads as RowIdVisible. The file is
// not changed: cutting it to DataOffset + RecordCount * RecordSize is the open's job.
void ReadTableHeaders(TAbstractFile& DatFile, const std::string& TableName, TableHeaderType& Header,
                      std::vector<FieldHeaderType>& Fields, TRecordLayout& Layout);

// Writes the table header and Fields at offset 0 in the layout of Header.Version.
// Raises "Error in TQorDataManager.SaveTableHeaders - ..." for a read-only version, a
// field count that is not Fields.size(), or a name too long for its area.
void WriteTableHeaders(TAbstractFile& DatFile, const TableHeaderType& Header,
                       const std::vector<FieldHeaderType>& Fields);
// The bytes WriteTableHeaders writes, raising as it does.
std::vector<std::uint8_t> EncodeTableHeaders(const TableHeaderType& Header, const std::vector<FieldHeaderType>& Fields);

// ---------------------------------------------------------------------------------
// ".idx"

struct IndexFileHeaderType {
  std::int32_t ChangeCounter = 0;
  std::int32_t IndexCount = 0;
  double Version = internalCurrentVersion;
};
inline constexpr std::int32_t IndexFileHeaderSize = 16;

struct IndexHeaderType {
  std::string Name;
  std::int32_t FieldCount = 0;
  std::vector<std::int32_t> Fields;  // -1: the row identity
  std::vector<std::uint8_t> Ascending;  // (FieldCount + 7) div 8 bytes
  std::vector<std::uint8_t> CaseInsensitive;  // (FieldCount + 7) div 8 bytes
  std::uint8_t AllCaseInsensitive = 0;
  std::uint8_t AllDescending = 0;
  std::uint8_t Options = 0;  // ixPrimary 1, ixUnique 2, ixDescending 4, ixCaseInsensitive 8, ...
};

// Bytes of one index header on disk for a table of this version.
std::int64_t IndexHeaderSize(double TableVersion, std::int32_t KeyFieldCount);

// At the file's position. The reader raises "Error in TQorDataManager.LoadIndexes -
// index header is damaged: <reason>" for a negative count, a header that runs past the
// end of the file or a name length past its area; the meaning of the fields is the
// index code's to check. The writer raises for a name too long for its area or bit
// sets of the wrong size. Without the options byte (old tables) Options reads 0.
void ReadIndexFileHeader(TAbstractFile& IdxFile, IndexFileHeaderType& Header);
void WriteIndexFileHeader(TAbstractFile& IdxFile, const IndexFileHeaderType& Header);
// A save ends with a seal behind the last array: "TVI2", the file header's change
// counter and a hash of every byte before the seal. A seal that matches proves the
// header, definitions and arrays to be those of one whole save; files without one (and
// readers that do not know it, which stop at the arrays) are read as before. Earlier
// builds sealed with "TVIS" and kept texts the locale weighs alike as ties, which the
// compare now orders by their bytes: such an array is in order except, perhaps, within
// a run of tied texts.
inline constexpr std::int32_t IndexFileSealSize = 16;
// The hash of the first Bytes bytes of the file (leaves the position at Bytes).
std::uint64_t IndexFileHash(TAbstractFile& IdxFile, std::int64_t Bytes);
// Writes the seal at the current position.
void WriteIndexFileSeal(TAbstractFile& IdxFile, std::int32_t ChangeCounter, std::uint64_t Hash);
// Whether the file holds a seal right at End, for ChangeCounter, matching the bytes
// before it, and of which kind; reads nothing more than the seal when it is absent.
enum class TIndexSeal { None, TiedTexts, Current };
TIndexSeal IndexFileSealed(TAbstractFile& IdxFile, std::int64_t End, std::int32_t ChangeCounter);
void ReadIndexHeader(TAbstractFile& IdxFile, double TableVersion, IndexHeaderType& Header);
void WriteIndexHeader(TAbstractFile& IdxFile, double TableVersion, const IndexHeaderType& Header);

// ---------------------------------------------------------------------------------
// ".bif": the BLOB index block, compressed as one zlib stream behind its length.

struct BLOBFileHeaderType {
  std::int32_t BLOBBlockSize = 512;
  std::int32_t FreePartCount = 0;
  std::int32_t BLOBFieldCount = 0;
  std::int32_t RecordCount = 0;
  double Version = internalCurrentVersion;
};
inline constexpr std::int32_t BLOBFileHeaderSize = 24;
inline constexpr std::int32_t BLOBHeaderSize = 32;
inline constexpr std::int32_t BLOBPartSize = 8;

// Byte images; Dest/Source hold at least the size above.
void EncodeBLOBFileHeader(const BLOBFileHeaderType& Header, std::uint8_t* Dest);
BLOBFileHeaderType DecodeBLOBFileHeader(const std::uint8_t* Source);
void EncodeBLOBHeader(const BLOBHeaderType& Header, std::uint8_t* Dest);
BLOBHeaderType DecodeBLOBHeader(const std::uint8_t* Source);
void EncodeBLOBPart(const BLOBPartType& Part, std::uint8_t* Dest);
BLOBPartType DecodeBLOBPart(const std::uint8_t* Source);

// Tables below 1.249 keep the block uncompressed.
bool BLOBIndexIsCompressed(double TableVersion);

// Reads the whole ".bif" and returns the block. Raises "Unsupported table format.
// Contact us at <address> to convert this table to a new format." for versions 1.249
// to below 2.199, and "Table is corrupted - blob headers cannot be decompressed.
// TableName = <table>" when the length or the stream is bad (inflating never passes
// the recorded length); the decompressor's own error, when it raised, is nested inside.
// With Pool, the memory of the read and of the result comes from the pool's scratch
// vectors (the caller may give the result back).
std::vector<std::uint8_t> ReadBLOBIndexFile(TAbstractFile& BifFile, double TableVersion, const std::string& TableName,
                                            TaaPageBufferPool* Pool = nullptr);

// Replaces the ".bif" content with the framed block (the 4-byte length and the level-1
// stream, or the bare block below 1.249). Raises "Error in TQorDataManager.SaveBLOBIndex
// - blob headers cannot be compressed. TableName = <table>" when compression fails.
void WriteBLOBIndexFile(TAbstractFile& BifFile, double TableVersion, const std::vector<std::uint8_t>& Block,
                        const std::string& TableName);
// The bytes WriteBLOBIndexFile writes, raising as it does.
std::vector<std::uint8_t> FrameBLOBIndexBlock(double TableVersion, const std::vector<std::uint8_t>& Block,
                                              const std::string& TableName);
// The same bytes into Framed, the compressed stream passing through Compressed: a caller
// that frames at every flush keeps both, so that their memory is not fresh each time.
void FrameBLOBIndexBlock(double TableVersion, const std::vector<std::uint8_t>& Block, const std::string& TableName,
                         std::vector<std::uint8_t>& Compressed, std::vector<std::uint8_t>& Framed);
