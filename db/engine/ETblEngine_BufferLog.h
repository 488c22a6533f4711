// The write-back buffer log of an open table: pending writes of record images and BLOB
// data, written to the table's files in one pass when the log is too large or too old,
// or when the data manager asks. Reads of records consult it first.
//
// Runs under the data manager's lock; the classes take none. Record images are held in
// their on-disk form (encrypted for an encrypted table), without their runs of zero
// bytes (see logimage below): a record of wide text slots holding short texts takes
// the bytes it holds, and the log is due by those.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "db/common/ETblEngine_Arrays.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/engine/ETblEngine_PageMemory.h"
#include "db/storage/ETblFileManage.h"
#include "platform/core/WinTypes.h"

class TaaDataBlockCache;

// Record number -> index of its newest log entry, for a log that only adds and empties:
// open addressing over a power-of-two table. A node per record (and its free at every
// flush) cost as much as logging the record.
class TaaPendingRecordMap {
public:
  // Index for RecNo, replacing an earlier one; nothing for a negative RecNo.
  void Set(std::int32_t RecNo, std::int32_t Index);
  // The index for RecNo, or -1.
  std::int32_t Find(std::int32_t RecNo) const;
  void Clear();
  std::int32_t Count() const { return Used + RunLength - Shadowed; }
  // While set, Clear keeps the table's room whatever its size: a held log refills it at
  // every flush, and growing it again by doubling from nothing took a twentieth of a
  // long statement's time.
  bool KeepRoom = false;

private:
  std::size_t SlotOf(std::int32_t RecNo) const;
  void Grow();
  std::int32_t FindInTable(std::int32_t RecNo) const;
  void SetInTable(std::int32_t RecNo, std::int32_t Index);
  std::vector<std::pair<std::int32_t, std::int32_t>> Slots;  // {RecNo, Index}; RecNo -1 when free
  std::int32_t Used = 0;
  // A run of appended records, each the next entry of the log: record RunFirst + k at
  // index RunIndex + k, for k below RunLength, kept outside the table (hashing every
  // appended record took a twentieth of a long INSERT … SELECT). A later entry of a
  // record in the run goes to the table, which is looked in first.
  std::int32_t RunFirst = 0;
  std::int32_t RunIndex = 0;
  std::int32_t RunLength = 0;
  std::int32_t Shadowed = 0;  // records of the run with a later entry in the table
  bool InRun(std::int32_t RecNo) const {
    return RecNo >= RunFirst && std::int64_t(RecNo) < std::int64_t(RunFirst) + RunLength;
  }
};

class TaaPageBufferPool;

// A record image without its runs of zero bytes, as the log keeps it: pieces of a 16-bit
// literal length and a 16-bit zero-run length, then the literal bytes. A run shorter than
// MinZeroRun stays literal. Images of MaxImage bytes or more are not packed.
namespace logimage {
constexpr std::size_t MinZeroRun = 16;
constexpr std::size_t MaxImage = 65535;
// The most bytes the form of Count bytes can take.
std::size_t MaxPackedBytes(std::size_t Count);
// Writes the form of Count (below MaxImage) bytes at Source to Out (room for
// MaxPackedBytes) and answers where it ends.
std::uint8_t* Pack(const std::uint8_t* Source, std::size_t Count, std::uint8_t* Out);
// Byte ranges of an image (offset, length), in any order, overlapping or not.
using TRanges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
// Pack of an image known to be zero outside Ranges (each within Count): the form is
// made from them, with no pass over the rest. Ranges closer than MinZeroRun are joined.
std::uint8_t* PackRanges(const std::uint8_t* Source, std::size_t Count, const TRanges& Ranges, std::uint8_t* Out);
// The Count bytes the form at Form (FormBytes long) stands for, written to Out; false
// when the form does not give exactly Count bytes (Out is then zero-filled).
bool Unpack(const std::uint8_t* Form, std::size_t FormBytes, std::uint8_t* Out, std::size_t Count);
// The form's pieces, each its literal bytes then its zeros, when it gives exactly Count
// bytes (else false): a packed table file takes them without the image between.
bool Pieces(const std::uint8_t* Form, std::size_t FormBytes, std::size_t Count,
            std::vector<TPackedDatFile::TImagePiece>& Out);
}  // namespace logimage

// One block of the log's: a stretch of one of the array's chunks, or a vector of its
// own. Read like a byte vector; moved, never copied (the view would outlive its bytes).
class TaaLogBlock {
public:
  TaaLogBlock() = default;
  TaaLogBlock(TaaLogBlock&&) = default;
  TaaLogBlock& operator=(TaaLogBlock&&) = default;
  TaaLogBlock(const TaaLogBlock&) = delete;
  TaaLogBlock& operator=(const TaaLogBlock&) = delete;

  const std::uint8_t* data() const { return Bytes; }
  std::size_t size() const { return Length; }
  bool empty() const { return Length == 0; }
  bool borrowed() const { return Borrowed; }
  // A record image held packed (logimage): data() is its form, Image its length.
  bool packed() const { return Image > 0; }
  std::int32_t image() const { return Image > 0 ? Image : std::int32_t(Length); }
  const std::uint8_t* begin() const { return Bytes; }
  const std::uint8_t* end() const { return Bytes + Length; }

private:
  friend class TaaBuffersArray;
  const std::uint8_t* Bytes = nullptr;
  std::size_t Length = 0;
  std::vector<std::uint8_t> Own;  // a large block's bytes; a vector's move keeps them in place
  bool Borrowed = false;  // the bytes are another owner's (see TaaBuffersArray::AddBorrowed)
  std::int32_t Image = 0;  // the image's length when packed, else 0
};

// The log's data blocks, owned, with their sizes.
class TaaBuffersArray : public TObject {
public:
  explicit TaaBuffersArray(std::int32_t InitialCount = 0);
  ~TaaBuffersArray() override;
  std::string ClassName() const override { return "TaaBuffersArray"; }

  // SetCount(0) releases every block and resets the growth steps to 10.
  void SetCount(std::int32_t NewCount);
  // Appends a zero-filled block of Size bytes holding a copy of Data (nothing copied
  // when Data is null); returns its index.
  std::int32_t Add(const void* Data, std::int32_t Size);
  // Appends Block itself, which the array now owns; returns its index.
  std::int32_t Add(std::vector<std::uint8_t>&& Block);
  // Appends the packed form of the Size-byte record image at Image (logimage), or a
  // copy as Add makes when it is too large to pack; returns its index. The block, its
  // Sizes entry and TotalSize count the form's bytes.
  std::int32_t AddPacked(const std::uint8_t* Image, std::int32_t Size);
  // AddPacked of an image known to be zero outside Written (logimage::PackRanges).
  std::int32_t AddPacked(const std::uint8_t* Image, std::int32_t Size, const logimage::TRanges& Written);
  // Appends a block that shows Size bytes at Data (at most a sixteenth of a chunk)
  // without copying them; returns its index. Their owner keeps them in place, holding
  // what the block is to say, until the block is released or OwnBorrowed copies it.
  std::int32_t AddBorrowed(const std::uint8_t* Data, std::int32_t Size);
  // Copies every borrowed block whose bytes lie in [From, To) into the array's own
  // memory, before their owner lets that memory go or reuses it.
  void OwnBorrowed(const std::uint8_t* From, const std::uint8_t* To);
  // Releases the oldest N blocks; the rest move down by N.
  void DeleteFirst(std::int32_t N);
  // Keeps the blocks Keep names (ascending indexes), moved down to 0 .. Keep.size()-1
  // in that order; their bytes stay where they are.
  void KeepOnly(const std::vector<std::int32_t>& Keep);

  std::vector<TaaLogBlock> Items;  // Items[0 .. Count-1] in use
  std::vector<std::int32_t> Sizes;
  std::int64_t TotalSize = 0;
  std::int32_t Count = 0;
  std::int32_t GrowDelta = 1000, ShrinkDelta = 100, MaxDelta = 10000;
  std::int32_t Capacity = 0;
  // Set while the log is held: emptied, the arrays keep their room for the next entries.
  bool KeepRoom = false;
  // Where chunks come from and go back to (not owned; may be null).
  TaaPageBufferPool* Pool = nullptr;

  // Blocks up to a sixteenth of a chunk are carved from chunks the array keeps while it
  // lives and refills once emptied. A block of its own from the allocator cost page
  // faults each time the log filled again: the allocator hands freed memory back to
  // the system, and a fault costs many times the copy it serves.
  static constexpr std::size_t ChunkBytes = std::size_t(1) << 20;
  // Chunks kept once the array is emptied; the rest are let go.
  static constexpr std::size_t KeptChunks = 16;

private:
  std::uint8_t* Carve(std::size_t Size);
  // The packed form of Image in PackScratch (from Written, when given); its length, or 0
  // when it is not packed.
  std::size_t PackToScratch(const std::uint8_t* Image, std::size_t Size, const logimage::TRanges* Written = nullptr);
  // Appends the Form bytes PackScratch holds as the packed form of Image (as Add does
  // Image itself when Form is 0).
  std::int32_t AddPackedForm(const std::uint8_t* Image, std::int32_t Size, std::size_t Form);
  void ReleaseChunks(std::size_t Keep);
  std::vector<std::uint8_t> PackScratch;
  std::vector<TaaPageMemory> Chunks;
  std::int32_t FirstBorrowed = INT32_MAX;  // no block below it is borrowed
  std::size_t ChunkInUse = 0;  // the chunk blocks are carved from
  std::size_t ChunkFill = 0;  // bytes of it in use
};

struct TaaBufferLogEntry {
  DWORD Time = 0;  // tick when logged
  std::int32_t RecNo = -1;  // -1 for BLOB writes
  std::uint8_t Kind = 0;  // 0 record write, 1 BLOB write
  std::int32_t BufferIndex = 0;
  std::unique_ptr<TaaBLOBPartsArray> BlobParts;  // the runs a BLOB write fills, in order
};

class TaaBufferLogArray : public TObject {
public:
  static constexpr std::uint8_t KindRecord = 0;
  static constexpr std::uint8_t KindBlob = 1;

  // The files are the data manager's and are not owned; BlobFile is null (and
  // BlobBlockSize 0) for a table without BLOBs. MaxBytes is a twentieth of the free
  // physical memory: AvailableMemory when given (not negative), else read from the system.
  TaaBufferLogArray(TAbstractFile* DataFile, TAbstractFile* BlobFile, std::int32_t BlobBlockSize,
                    std::int64_t DataOffset, std::int32_t InitialCount, std::int64_t AvailableMemory = -1);
  // Gives the scratch memory to Buffers.Pool.
  ~TaaBufferLogArray() override;
  std::string ClassName() const override { return "TaaBufferLogArray"; }

  void SetCount(std::int32_t NewCount);

  // Logs a write stamped with the current tick. A record write (Kind 0) copies Size
  // bytes of Data for record RecNo. A BLOB write (Kind 1) keeps a copy of Data, or
  // takes the block over in the second form, with the first PartCount runs of
  // BlobParts: the runs of the BLOB file that the data fills, in order.
  void AddEntry(std::uint8_t Kind, const void* Data, std::int32_t Size, std::int32_t RecNo,
                const BLOBPartType* BlobParts, std::int32_t PartCount);
  void AddEntry(std::uint8_t Kind, std::vector<std::uint8_t>&& Data, std::int32_t RecNo, const BLOBPartType* BlobParts,
                std::int32_t PartCount);
  // Logs a write of record RecNo whose image the record cache holds at Image, in the
  // file's form. Kept packed as any record write is: a borrowed image counted full
  // width made a statement of wide records flush every few thousand rows.
  void AddBorrowedRecord(std::int32_t RecNo, const std::uint8_t* Image, std::int32_t Size);
  // Logs a write of record RecNo whose Size-byte image at Image is zero outside Written.
  void AddRecordOfRanges(std::int32_t RecNo, const std::uint8_t* Image, std::int32_t Size,
                         const logimage::TRanges& Written);

  // The image of the newest pending write of record RecNo, or null. Size of the image
  // in *Size when given. Valid until the log changes or the next FindRecord or
  // EntryImage (a packed image is unpacked into the log's scratch).
  const std::uint8_t* FindRecord(std::int32_t RecNo, std::int32_t* Size = nullptr) const;
  // The image of entry Index, a record write, its length in Size; valid as FindRecord's.
  const std::uint8_t* EntryImage(std::int32_t Index, std::int32_t& Size) const;

  // True when the log has entries and it holds MaxBytes or more, MaxEntries entries or
  // more, or its oldest entry is older than MaxAge milliseconds. Needs no new entry,
  // so an idle caller can ask it and flush.
  bool IsFlushDue() const;
  // Flushes and returns true when IsFlushDue; otherwise false.
  bool CheckFlush();
  // A statement that writes many records holds the log for its time: while held, the log
  // is due only once it holds Bytes (MaxBytes when that is less), neither by its count
  // of entries nor by age, and entries are stamped with the hold's start instead of
  // reading the clock for each. Release ends the hold; entries older than MaxAge are
  // then due at once.
  void Hold(std::int64_t Bytes);
  void Release();
  bool IsHeld() const { return Held; }
  // What a held log counts against its hold: its blocks' bytes and each entry's own
  // keeping (entry, block view, size, map slots), which for a packed row of short texts
  // is more than its image.
  static constexpr std::int64_t EntryBytes =
      std::int64_t(sizeof(TaaBufferLogEntry) + sizeof(TaaLogBlock) + sizeof(std::int32_t) + 2 * sizeof(std::int64_t));
  std::int64_t HeldSize() const { return Buffers.TotalSize + std::int64_t(Count) * EntryBytes; }
  // Writes every entry, oldest first, then empties the log. Between two BLOB writes
  // only each record's newest image is written, in record order, neighbours (and
  // records a short gap apart, the gap read from the file) in one write. Every write
  // is checked: a short record write raises "TAbstractFile.WriteBuffer - Stream write
  // error", a short BLOB write "TaaBufferLogArray.FlushBuffers - error writing data to
  // blob file, xx = <written>, bc = <asked>". On any failure the entries already
  // written leave the log (their part lists are released with them) and the rest stay
  // for a retry.
  // A BLOB run longer than its data is filled with zeros, so the BLOB file always ends
  // on a whole block.
  void FlushBuffers();
  // Writes the BLOB writes only (they fill blocks no published value holds) and keeps
  // the record writes, in their order and with their times. False when there was none.
  // A failed write raises as FlushBuffers does and leaves the log as it was.
  bool FlushBlobBuffers();
  // BLOB data written (FlushBlobBuffers) since the data manager last put the BLOB file on
  // the device: a value read back before its flush is written early, and the flush that
  // publishes its index must still sync it first. The data manager clears it.
  bool UnsyncedBlobData = false;
  // Writes the newest image of each record from FirstRecNo to EndRecNo-1 as FlushBuffers
  // does and drops every entry of those records and of records from EndRecNo on (past
  // the table's end: nothing to write); the other entries stay, in order, with their
  // times. Nothing while the log holds a BLOB write. A failed write raises as
  // FlushBuffers does; what reached the file leaves the log.
  void FlushRecordsFrom(std::int32_t FirstRecNo, std::int32_t EndRecNo);

  std::vector<TaaBufferLogEntry> Entries;  // Entries[0 .. Count-1] in use, oldest first
  TaaBuffersArray Buffers;
  std::int32_t MaxEntries = 10000;
  std::int64_t MaxBytes = 0;
  DWORD MaxAge = 1000;
  TAbstractFile* DataFile;
  TAbstractFile* BlobFile;
  std::int32_t BlobBlockSize;
  std::int64_t DataOffset;
  // The read layer under the record cache, told what each flush writes to the data
  // file so its blocks stay the file's (not owned; may be null).
  TaaDataBlockCache* ReadLayer = nullptr;
  // The table's record RecNo as it holds it in memory, when that is also what the file
  // holds there (no write of it waits in the log); null when it holds none or its
  // images are not in the file's form (an encrypted table's). Unset: none.
  std::function<const std::uint8_t*(std::int32_t RecNo)> HeldRecord;
  std::int32_t Count = 0;
  std::int32_t GrowDelta = 1000, ShrinkDelta = 1000, MaxDelta = 10000;
  std::int32_t Capacity = 0;

private:
  void Append(std::uint8_t Kind, std::int32_t BufferIndex, std::int32_t RecNo, const BLOBPartType* BlobParts,
              std::int32_t PartCount);
  void WriteBlobEntry(const TaaBufferLogEntry& Entry);
  // Writes every BLOB entry's runs as WriteBlobEntry does, runs that meet in one write.
  void WriteBlobEntriesGathered();
  // Writes the record entries From .. To-1 (no BLOB write among them) of records from
  // MinRecNo on: each record's newest image, neighbours gathered into one write; those
  // of records from EndRecNo on are marked written without a write. Marks in Done
  // (sized Count) the entries whose record is on the file, also when it raises.
  void WriteRecordEntries(std::int32_t From, std::int32_t To, std::vector<char>& Done, std::int32_t MinRecNo = 0,
                          std::int32_t EndRecNo = INT32_MAX);
  // Drops the first N entries and those marked in Done; the rest stay, oldest first.
  void DropWritten(std::int32_t N, const std::vector<char>& Done);
  // Keeps the entries marked in Keep (sized Count), oldest first, with their times.
  void KeepEntries(const std::vector<char>& Keep);

  static constexpr std::int32_t HeldMaxDelta = 1 << 20;
  bool Held = false;
  std::int64_t HeldBytes = 0;
  DWORD HeldSince = 0;
  std::int32_t UnheldMaxDelta = 0, UnheldBuffersMaxDelta = 0;
  // Record number -> index of its newest entry.
  TaaPendingRecordMap PendingRecords;
  // The bytes of one gathered record write, RunRoom of them.
  TaaPageMemory RunMemory;
  std::size_t RunRoom = 0;
  // The bytes of one gathered BLOB write.
  std::vector<std::uint8_t> BlobScratch;
  // A packed image unpacked for a reader (FindRecord, EntryImage).
  mutable std::vector<std::uint8_t> ImageScratch;
  const std::uint8_t* ImageOf(const TaaLogBlock& Block) const;
};
