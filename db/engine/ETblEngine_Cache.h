// The record page cache of an open table, and the read layer beneath it.
//
// The cache keeps fixed-size records in pages so that reading a record by number
// normally touches no file; it also takes appended records and removes deleted ones.
// Large shape: 50 pages of RecordCountHint div 3 + 1 records (1000 without a hint);
// pages that would pass 1 MiB are cut to it, and there are then as many as hold the
// hint's records, at least 50. Used while the whole table fits them and a third of the
// free memory. Small shape: 25
// one-record pages. Pages load from the buffer log's pending images first, then from
// the data file; for one-record pages the data file is read through TaaDataBlockCache,
// whole blocks at a time, so that a table past the large shape still reads about as
// fast per record.
//
// Runs under the data manager's lock; the classes take none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/common/ETblEngine_Arrays.h"
#include "db/engine/ETblEngine_BufferLog.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/engine/ETblEngine_PageMemory.h"
#include "db/storage/ETblFileManage.h"
#include "platform/core/WinTypes.h"

class TQorDataManager;

// Division by a fixed number of records per page or block, as a multiply and a shift:
// a record read divides its number once or twice, and a divide instruction takes as
// long as the rest of a cached read. Exact for every 32-bit dividend (negative ones
// divide the ordinary way) and divisor from 1 on.
class TRecordDivisor {
public:
  explicit TRecordDivisor(std::int32_t Divisor = 1) { Set(Divisor); }
  void Set(std::int32_t Divisor);
  std::int32_t Divide(std::int32_t N) const {
    return N >= 0 ? std::int32_t((std::uint64_t(N) * Magic) >> Shift) : N / Divisor;
  }

private:
  std::uint64_t Magic = 0;
  std::int32_t Shift = 0;
  std::int32_t Divisor = 1;
};

// Memory for the page buffers of tables' caches and the buffer log's chunks, kept by the
// store's database manager from table to table: a fresh buffer costs page faults when
// first filled (about as much as reading the records into it), and whether freed memory
// comes back from the allocator depends on what ran before. Buffers come from runs of
// large pages (TaaPageRuns); a run no buffer uses is kept for the next buffer of any
// size while the pool holds at most MaxBytes, and everything is let go when an
// allocation fails, memory runs low or the manager goes. No one reads a page past the
// records it loaded, so the bytes a buffer held before are never seen. Tables of one
// store may close on different threads: the pool takes its own lock.
class TaaPageBufferPool : public dbcommon::TBlockSource {
public:
  // Room for all the pages of a large table (100,000 tracks take about 90 MiB) and its
  // neighbours; the pool keeps no more than a quarter of the available memory either.
  static constexpr std::size_t MaxBytes = std::size_t(512) << 20;
  // Buffers below it come and go through the allocator, which keeps them itself.
  static constexpr std::size_t MinBytes = std::size_t(64) << 10;
  // A buffer of Bytes bytes; null when memory runs out even after the kept memory is
  // let go. *Fresh, when given, is false only for a buffer whose memory was given back
  // faulted in whole.
  TaaPageMemory Take(std::size_t Bytes, bool* Fresh = nullptr);
  // The same from Pool when given, else from the heap (always fresh).
  static TaaPageMemory TakeFrom(TaaPageBufferPool* Pool, std::size_t Bytes, bool* Fresh = nullptr);
  // Asks the system to fault in the memory of Buffer now, in one call: a page filled
  // record by record otherwise takes a page fault per 4 KiB, each far dearer than the
  // same work done in one pass. False when the system did not.
  static bool Prefault(std::uint8_t* Buffer, std::size_t Bytes);
  // Smaller buffers mostly come from memory the allocator already holds, where the
  // request costs more than it saves.
  static constexpr std::size_t PrefaultFrom = std::size_t(512) << 10;
  // Gives Buffer (of Bytes bytes) back; FaultedIn tells whether all its memory is in place.
  void Give(TaaPageMemory Buffer, std::size_t Bytes, bool FaultedIn = false);
  // A buffer of Bytes bytes from Pool (when given) or the heap, faulted in with one
  // request unless it was kept faulted in; raises std::bad_alloc when there is none.
  static TaaPageMemory TakeFaultedIn(TaaPageBufferPool* Pool, std::size_t Bytes);
  // Scratch vectors (a journal being built, a gathered write) the same way: an emptied
  // kept vector with room for at least Bytes (the smallest such), else a new empty one
  // with that room reserved and faulted in. Given back, a vector of MinBytes room or
  // more is kept while there is room, emptied.
  std::vector<std::uint8_t> TakeScratch(std::size_t Bytes);
  void GiveScratch(std::vector<std::uint8_t>&& Scratch);
  // Gives Scratch room for at least Bytes, its contents dropped: an empty one from Pool
  // (when given), else grown and faulted in with one request.
  static void ReserveScratch(std::vector<std::uint8_t>& Scratch, std::size_t Bytes, TaaPageBufferPool* Pool);
  // The pool as a source of arrays' memory: blocks from runs, like buffers.
  void* TakeBlock(std::size_t Bytes) override;
  bool GiveBlock(void* Block, std::size_t Bytes) noexcept override;
  void Clear();
  // Lowers (or restores) the most the pool keeps, MaxBytes at first.
  void SetLimit(std::size_t Bytes);
  std::size_t HeldBytes() const;
  std::size_t HeldCount() const;
  // The system's available physical memory as read at most a second before: a read
  // costs several small file reads, as much as the rest of opening a small table.
  std::int64_t AvailableMemory();
  // Below it nothing is kept.
  static constexpr std::int64_t LowMemory = std::int64_t(256) << 20;

private:
  std::int64_t AvailableMemoryLocked();
  mutable std::mutex Lock;
  std::vector<std::vector<std::uint8_t>> Scratches;
  TaaPageRuns Runs;
  // What the pool lets go, freed by its holder after the lock.
  struct TLetGo {
    std::vector<std::vector<std::uint8_t>> Scratches;
  };
  // Moves everything kept into Into (empty); the lock is held.
  void LetGoLocked(TLetGo& Into);
  // The bytes the pool may keep now; the lock is held.
  std::size_t BoundLocked();
  std::size_t Held = 0;  // bytes of the kept scratch vectors
  std::size_t Limit = MaxBytes;
  std::int64_t Available = 0;
  DWORD AvailableAt = 0;
  bool AvailableRead = false;
};

class TRecordsPage : public TObject {
public:
  // Allocates room for MaxRecordCount records of the data manager's record size.
  TRecordsPage(std::int32_t MaxRecordCount, TQorDataManager* DataManager);
  ~TRecordsPage() override;
  std::string ClassName() const override { return "TRecordsPage"; }

  // Reallocates the buffer to N records, keeping the records that still fit. Raises
  // "TRecordsPage.SetMaxRecordCount - Unable to realloc memory." when memory runs out.
  void SetMaxRecordCount(std::int32_t N);
  // Stamps the page with TaaRecordsArray::Tick.
  void Touch();
  // The same with the tick a cache operation read once (a tick read costs as much as
  // the rest of a cached read).
  void Touch(DWORD Now);
  bool ContainsRecord(std::int32_t RecNo) const { return RecNo >= StartRecNo && RecNo - StartRecNo < RecordCount; }
  // Touches; raises "TRecordsPage.GetRecordPtr - Cannot find record" when not held.
  std::uint8_t* GetRecordPtr(std::int32_t RecNo);
  std::uint8_t* GetRecordPtr(std::int32_t RecNo, DWORD Now);
  // Adds a record after the last (a copy of Source when given); raises
  // "TRecordsPage.AppendRecord - Page overflow." when full. Written (see
  // TaaRecordsArray::AppendRecord): the byte ranges outside which Source is zero.
  std::uint8_t* AppendRecord(const void* Source, const logimage::TRanges* Written = nullptr);
  // Raises "TRecordsPage.CopyRecords - StartRecNo is not in this page." or
  // "... - Copy more records than available.".
  void CopyRecords(std::int32_t FromRecNo, void* Dest, std::int32_t N) const;
  // Raises "TRecordsPage.DeleteLastRecord - Page is already empty." when empty.
  void DeleteLastRecord();
  // Fills the page with records FromRecNo .. FromRecNo+N-1 from the buffer log and the
  // data file, decrypted for an encrypted table. Raises "TRecordsPage.ReadRecords -
  // Cannot read so many records." when N passes MaxRecordCount (nothing changes), and
  // passes on read and decryption failures, after which the page holds no record.
  void ReadRecords(std::int32_t FromRecNo, std::int32_t N);
  // Assigns the page to PageNo and reads its records (those below the table's record
  // count).
  void LoadPage(std::int32_t PageNo);
  // The same for a table of TableRecordCount records.
  void LoadPage(std::int32_t PageNo, std::int64_t TableRecordCount);
  // Assigns the page to PageNo without reading; -1 frees it.
  void AssignPage(std::int32_t PageNo);
  void AssignPage(std::int32_t PageNo, DWORD Now);

  std::int32_t MaxRecordCount = 0;
  TaaPageMemory Buffer;
  TQorDataManager* DataManager;
  std::int32_t RecordSize;
  std::int32_t StartRecNo = 0;
  std::int32_t RecordCount = 0;
  std::int32_t PageNo = -1;
  std::int32_t AccessCount = 0;
  DWORD LastAccess = 0;
  std::int32_t LockCount = 0;

private:
  friend class TaaRecordsArray;
  // Faults the buffer's memory in at once the first time the page is about to be
  // filled (records appended, or a large run read): a page that only ever holds a few
  // records read alone leaves the rest of its buffer untouched.
  void PopulateOnce();
  // Has the buffer log copy the images it shows from this page (see
  // TaaRecordsArray::LendRecord), before the buffer goes or holds other records.
  void TakeBackLentImages();
  bool Populated = false;
  bool Lent = false;  // the buffer log shows images from the buffer
  // A one-record page's buffer is zero outside these ranges (those of its last append
  // from ranges), while WrittenKnown: the next such append clears them and copies its
  // own, not the whole record. Whatever may write the buffer otherwise (a pointer given
  // out, a read) lets them go.
  logimage::TRanges Written;
  bool WrittenKnown = false;
};

// A run of bytes of a record: Length bytes from Offset. Of a Text part only the bytes
// up to its first zero byte count (a String field's slot: its text and the zero
// that ends it); those after may be anything.
struct TRecordPart {
  std::int32_t Offset = 0;
  std::int32_t Length = 0;
  bool Text = false;
};

// Pages are stamped, and their idle time judged, only by the cache: LastAccess and
// LockCount change through its operations (a direct change is seen by the next
// GetPageToUse, not necessarily by the reads before it).
class TaaRecordsArray : public TObject {
public:
  // Chooses the shape from the data manager's record count, record size and count
  // hint; SmallCache forces the small shape.
  TaaRecordsArray(TQorDataManager* DataManager, bool SmallCache);
  ~TaaRecordsArray() override;
  std::string ClassName() const override { return "TaaRecordsArray"; }

  // The cached record RecNo, loading its page when needed. The address stays valid
  // until the next cache operation; callers that keep it longer lock its page. Large
  // pages missed at scattered records are not loaded at first: such a record is read
  // alone (see FineRecordPtr).
  std::uint8_t* GetRecordPtr(std::int32_t RecNo);
  // The cached record RecNo when its page holds it, else null; loads nothing and
  // changes nothing the cache reports.
  const std::uint8_t* HeldRecord(std::int32_t RecNo) const;
  // Whether record RecNo is read from the data file as it stands: nothing of it waiting
  // in the log, no page holding it, not encrypted.
  bool FileHoldsRecord(std::int32_t RecNo) const;
  // Record RecNo as GetRecordPtr gives it, but only the bytes of Parts need be right:
  // a record in the read layer (nothing pending for it in the log, not encrypted, no
  // page holding it) has only those unpacked into Scratch (RecordSize bytes, kept by
  // the caller), which is answered; else the record itself, read as GetRecordPtr
  // reads it. A pass that needs a few fields of every wide record then leaves the
  // pages and the rest of each record alone. Hold: the read layer keeps the blocks it
  // loads (for reads to come), else it reads a block it does not hold for this pass
  // alone.
  const std::uint8_t* ReadRecordParts(std::int32_t RecNo, const std::vector<TRecordPart>& Parts, std::uint8_t* Scratch,
                                      bool Hold = true);
  // The literal bytes of record RecNo where its packed ".dat" holds them (see
  // TPackedDatFile::RecordLiterals), when the record is read from that file as it
  // stands: nothing of it waiting in the log or held by a page, not encrypted. False
  // otherwise (the caller reads the record whole).
  bool RecordLiterals(std::int32_t RecNo, std::vector<TPackedDatFile::TLiteral>& Out);
  // Adds the table's next record (the caller raises the record count afterwards).
  // Written, when given, holds every byte range of Source that may not be zero: a
  // one-record page that held such a record takes only those (a wide record of short
  // texts was copied whole at every insert).
  std::uint8_t* AppendRecord(const void* Source, const logimage::TRanges* Written = nullptr);
  // The image of RecNo for the buffer log to show instead of a copy, or null. Only a
  // large-shape page lends (its records stay in place): the page has the log copy the
  // image before it lets its buffer go or fills it with other records. Changes to the
  // record that follow are logged as well, so what the log shows is never older than
  // the record's newest logged image.
  const std::uint8_t* LendRecord(std::int32_t RecNo);
  // Removes RecNo by moving the last record into its place; the caller has already
  // lowered the record count, so the last record's number is the new count. A cache
  // with no current page yet loads the last record's page as the table was before
  // the delete. (Callers read the last record's image before lowering the count: a
  // fresh cache would not load it after.)
  void DeleteRecord(std::int32_t RecNo);
  // A locked page is never reused; its page is loaded whole. Both raise "TaaRecordsArray.<name> - Page is already
  // unloaded." when the record's page is not cached (lock loads it first).
  void LockRecordPage(std::int32_t RecNo);
  void UnlockRecordPage(std::int32_t RecNo);
  std::int32_t PageOf(std::int32_t RecNo) const { return PageDivisor.Divide(RecNo); }
  // The slot to hold PageNo: a free slot, else the least recently used page that is
  // neither current nor locked. Raises "TaaRecordsArray.GetPageToUse - There are no
  // free pages." when there is none. The page is assigned, not read.
  std::int32_t GetPageToUse(std::int32_t PageNo);
  std::int32_t GetPageToUse(std::int32_t PageNo, DWORD Now);
  // Chooses the shape again (at creation and when switching to the small shape).
  void Reset();
  // The millisecond tick pages are stamped with: the system's monotonic clock (that of
  // GetTickCount) at its coarse resolution of a few milliseconds, which costs a tenth
  // of a precise read. Ages are judged against 100 ms, so the coarse steps do not
  // matter to them.
  static DWORD Tick();

  TQorDataManager* DataManager;
  std::vector<std::unique_ptr<TRecordsPage>> Pages;
  std::unique_ptr<TaaSortedIntArray> PageIndex;  // page number -> slot
  std::int32_t PageCount = 0;
  std::int32_t RecordsPerPage = 1;
  std::int32_t CurrentPage = -1;  // slot of the page with the table's last record
  bool LargeMode = true;
  bool ModeCheck = false;
  bool SmallCache;

private:
  // The slot the reuse rule gives at Now, by a pass over every slot, and what the next
  // reads may take without one (see QuickVictim). Free tells a free or empty slot.
  std::int32_t ChooseSlot(DWORD Now, bool& Free);
  // Gives Slot, chosen by the reuse rule, to PageNo: its page is created or its old
  // number leaves the index, and it is assigned.
  // Below: where PageNo's entry goes in the page index as it is (the lower bound).
  std::int32_t TakeSlot(std::int32_t Slot, bool Free, std::int32_t PageNo, DWORD Now, std::int32_t Below);
  void CheckMode();
  // Chooses the current page, when none is, for a table of TableRecordCount records.
  void EnsureCurrentPage(std::int64_t TableRecordCount);
  void EnsureCurrentPage();
  // Loads PageNo into the slot GetPageToUse gave it; on failure the slot is freed.
  // Held: the record's bytes in the read layer when a one-record page's record is there
  // (TaaDataBlockCache::Prefetch), or null.
  void LoadIntoSlot(std::int32_t Slot, std::int32_t PageNo, std::int64_t TableRecordCount,
                    const std::uint8_t* Held = nullptr);
  // A record of a large page that is not held, read alone: a search probing scattered
  // records (a binary search over a large table) would otherwise load a page of up to
  // 1 MiB for each one, to read a few bytes of it. Null when the page should rather be
  // loaded whole: a page many of whose records were read alone, a run of records in
  // order, or a record past the table's end (refused by the page's read). The images
  // are copies of what a page load would give (the log's pending image first, the
  // file's bytes, decrypted); whatever changes a record drops its image (a page load
  // drops those of its records, since the page's copy is the one written to).
  std::uint8_t* FineRecordPtr(std::int32_t RecNo, std::int32_t PageNo);
  // Reads RecNo's image (and those of the records beside it the same read gives).
  void ReadFineRecords(std::int32_t RecNo);
  // The slot for RecNo, emptied; KeepFineRecord marks it as holding RecNo.
  std::uint8_t* TakeFineSlot(std::int32_t RecNo);
  void KeepFineRecord(std::int32_t RecNo);
  void DropFineRecord(std::int32_t RecNo);
  void DropFineRecords(std::int32_t FromRecNo, std::int32_t Count);
  std::int32_t FineSlotOf(std::int32_t RecNo) const {
    return std::int32_t((std::uint32_t(RecNo) * 0x9E3779B1u) >> FineShift);
  }
  std::int32_t SlotOf(std::int32_t PageNo) const;
  // The same, with Below set to the lower bound of PageNo among the index's keys.
  std::int32_t SlotOf(std::int32_t PageNo, std::int32_t& Below) const;
  // Gives the page index entry at At the key PageNo and the value Slot, keeping the
  // index sorted (Below: the lower bound of PageNo, the entry at At included); returns
  // where the entry ends.
  std::int32_t MoveIndexEntry(std::int32_t At, std::int32_t Below, std::int32_t PageNo, std::int32_t Slot);

  // While no eligible page after the first eligible one (QuickVictim) has been idle
  // more than 100 ms, the reuse rule gives that first one, so a read that misses takes
  // it without a pass over the slots. Valid while the slots that are current, locked
  // or free stay as the last pass saw them: every operation that may change them, and
  // every GetPageToUse, clears it (-1). QuickOldest: the oldest LastAccess among the
  // eligible pages after QuickVictim; QuickAlone: there are none.
  std::int32_t QuickVictim = -1;
  // One-record pages: the slot that held the record before the current page's, which a
  // run of appends takes for the next record (see AppendRecord); -1 when none.
  std::int32_t AppendSpare = -1;
  std::int32_t QuickCurrent = -1;
  DWORD QuickOldest = 0;
  bool QuickAlone = false;
  // Per slot, where its page's entry was in the page index when last placed: only a
  // hint, used when the entry there still has the page's number and slot (-1: unknown).
  std::vector<std::int32_t> IndexAt;
  // The page and slot the last read that missed loaded: a read of the next page finds
  // it, or its absence, next to that page's entry.
  std::int32_t LastMissPageNo = -2;
  std::int32_t LastMissSlot = -1;
  TRecordDivisor PageDivisor;  // by RecordsPerPage
  // The records read alone: direct-mapped slots by a hash of the record number (a
  // search's probes repeat from search to search: the first steps of every binary
  // search are the same records). FineKeys: the record a slot holds, or -1.
  std::vector<std::int32_t> FineKeys;
  TaaPageMemory FineImages;
  std::int32_t FineShift = 32;
  std::int32_t FineHeld = 0;  // slots holding a record
  std::int64_t FineUnit = 4096;  // bytes of the data file one read takes at least
  std::vector<std::uint8_t> FineSpan;
  // Per page number, how many of its records were read alone.
  std::vector<std::uint8_t> FineReads;
  std::int32_t FineLastRecNo = -2;  // the last record read alone, and the run of
  std::int32_t FineRun = 0;  // records in order it ends
  bool ForceWholePage = false;  // set while a lock loads its page
};

// Whole blocks of a table's data file in memory, least recently used first out, for
// the reads of one-record pages. Blocks hold the file's bytes (encrypted records stay
// encrypted), each record with its runs of zero bytes left out: a track list's
// fixed-width texts are mostly padding, so a table of 2 KB records is held in about an
// eighth of its size and a whole track list of 100,000 rows stays in memory in about
// 30 MB. The buffer log refreshes the blocks as it writes, and pages use them only
// while the data manager's log names them as its ReadLayer. Whoever else writes record
// bytes of the data file (a conversion, a replayed journal) calls Invalidate.
class TaaDataBlockCache : public TObject {
public:
  // MaxBytes 0 turns the layer off: every read goes to the file.
  explicit TaaDataBlockCache(std::int64_t MaxBytes);
  ~TaaDataBlockCache() override;
  TaaDataBlockCache(const TaaDataBlockCache&) = delete;
  TaaDataBlockCache& operator=(const TaaDataBlockCache&) = delete;
  std::string ClassName() const override { return "TaaDataBlockCache"; }

  // Copies records RecNo .. RecNo+Count-1 of the file into Dest. Raises the file
  // layer's "TAbstractFile.ReadBuffer - Stream read error" when the file ends first,
  // and std::bad_alloc when the system gives no memory for a block.
  void ReadRecords(TAbstractFile& File, std::int64_t DataOffset, std::int32_t RecordSize, std::int32_t RecNo,
                   std::int32_t Count, void* Dest);
  // Starts fetching record RecNo's held form into the processor's caches when its
  // block is held and has the whole record, and returns where it is (else null);
  // changes nothing the cache reports. The address stays valid until the next call
  // that loads, refreshes or drops blocks.
  const std::uint8_t* Prefetch(std::int64_t DataOffset, std::int32_t RecordSize, std::int32_t RecNo) const;
  // Copies the record Prefetch gave for RecNo (At) to Dest, as ReadRecords would.
  void CopyHeldRecord(std::int32_t RecNo, const std::uint8_t* At, void* Dest);
  // Copies the Parts of record RecNo to the same places of Dest (see TRecordPart),
  // loading its block as ReadRecords would; without Hold a block not held is read
  // into one loose buffer instead, kept until the next block or write (a pass in
  // record order that nothing reads after: no block packed, no memory taken). False,
  // with nothing read, when the layer does not serve this read (off, a record past its
  // blocks or past the file's end): then the caller reads the record the ordinary way.
  bool ReadRecordParts(TAbstractFile& File, std::int64_t DataOffset, std::int32_t RecordSize, std::int32_t RecNo,
                       const std::vector<TRecordPart>& Parts, std::uint8_t* Dest, bool Hold = true);
  // Copies the file's bytes from Offset that one held block has, at most Size of them,
  // to Dest and answers how many (0 when no held block has the byte at Offset). The
  // blocks hold what the file does: every write the log makes refreshes them. Changes
  // nothing the cache reports.
  std::int32_t CopyHeldBytes(std::int64_t DataOffset, std::int32_t RecordSize, std::int64_t Offset, std::int32_t Size,
                             std::uint8_t* Dest) const;
  // The file now holds Size bytes of Data at Offset. Data may be null when no held block
  // has any of them (HoldsAny): a writer that has no image of them makes none for this.
  void Refresh(std::int64_t Offset, const void* Data, std::int32_t Size);
  bool HoldsAny(std::int64_t Offset, std::int32_t Size) const;
  // Forgets every block and frees the memory of all of them.
  void Invalidate();

  std::int64_t MaxBytes;
  std::int32_t BlockTarget = 32768;  // bytes of the file a block aims at; always whole records
  std::int64_t CachedBytes = 0;  // the memory the held blocks take (their pieces)
  std::int32_t HeldListMoves = 0;  // times the list of held blocks took new room
  // The memory of the slabs, held pieces and free ones: at most MaxBytes (or one slab,
  // when that is more), held blocks dropped to keep it so.
  std::int64_t PoolBytes = 0;
  std::int64_t SlabsTaken = 0;  // slabs taken from the system since the cache was made
  static constexpr std::int32_t FirstSlabBytes = 64 << 10;
  static constexpr std::int32_t SlabBytes = 1 << 20;  // the most a slab takes (but a larger block)
  // Longer records are read from the file, never held (a piece's lengths take 16 bits).
  static constexpr std::int32_t MaxHeldRecordSize = 65535;

private:
  // Blocks by number, held or not: a random read finds its block by one index into
  // this array and marks it used by a stamp, touching no other block (a list or a hash
  // of blocks cost several cache misses per read on large tables).
  //
  // A held block's memory: the start of each record's form (RecordsIn + 1 offsets from
  // the block's start, 32 bits each), then the records' forms one after another. A
  // record's form is a sequence of pieces: 16 bits of literal length, 16 bits of
  // zero-run length, the literal bytes; a zero run is at least 16 bytes long (found by
  // whole 8-byte words, then stretched to the zero bytes at its edges). The last
  // record of a short block may be short.
  //
  // Held forms live in pieces of a few sizes (PieceClasses) cut from slabs of
  // SlabBytes: a dropped block's piece goes to its size's free list for the next block,
  // where one allocation per block loaded cost a pass over a large table a fifth of
  // its time in the allocator.
  struct TBlock {
    std::uint8_t* Bytes = nullptr;  // a piece of a slab; null when not held
    std::int32_t Valid = 0;  // bytes the file had
    std::int32_t Size = 0;  // bytes of the piece
    std::int32_t Class = 0;  // the piece's size class
    std::uint64_t Stamp = 0;  // Clock at the last use
  };
  static constexpr std::int64_t MaxBlockNumbers = std::int64_t(1) << 20;  // past it, reads go to the file
  TBlock* FindBlock(std::int64_t BlockNo);
  TBlock* LoadBlock(TAbstractFile& File, std::int64_t BlockNo);
  void DropBlock(std::size_t HeldAt);
  // Drops the least recently used eighth of the held blocks (at least one).
  void DropOldest();
  // A piece of at least Bytes bytes (its class set in Class): from the free lists,
  // else cut from a slab. Past the pool's bound, a free larger piece, else (MayDrop)
  // the oldest held blocks are dropped; raises std::bad_alloc when there is no room.
  std::uint8_t* TakePiece(std::size_t Bytes, bool MayDrop, std::int32_t& Class);
  void GivePiece(std::uint8_t* Piece, std::int32_t Class);
  // Makes Block hold Valid bytes of the file from Raw.
  void Keep(TBlock& Block, const std::uint8_t* Raw, std::int32_t Valid);
  // Block's bytes From .. To-1 are now Data's: the forms of the records they touch are
  // made anew, the others' copied as they are.
  void Repack(TBlock& Block, std::int32_t From, std::int32_t To, const std::uint8_t* Data);
  // Makes the first Bytes bytes of Packed the block's held form, holding Valid bytes
  // (MayDrop: see TakePiece; a block being held already keeps its old form on failure).
  void TakePacked(TBlock& Block, std::int32_t Valid, std::size_t Bytes, bool MayDrop);
  // Blocks of RecordSize-byte records from DataOffset: forgets the blocks of another.
  void SetGeometry(std::int64_t DataOffset, std::int32_t RecordSize);
  // Bytes From .. From+Count-1 of a held block into Dest (within its Valid bytes).
  void CopyOut(const TBlock& Block, std::int32_t From, std::int32_t Count, std::uint8_t* Dest) const;
  // The blocks by number, in pages of 256 made when a block of theirs is first touched:
  // one table sized to the file, made at every open, was work by the row (a probe near
  // the end of a table of a million rows made and cleared 100,000 entries).
  class TBlockTable {
  public:
    std::size_t size() const { return Count; }
    TBlock& operator[](std::size_t I) {
      std::unique_ptr<TBlock[]>& page = Pages[I >> PageShift];
      if (!page) page = std::make_unique<TBlock[]>(PageBlocks);
      return page[I & (PageBlocks - 1)];
    }
    const TBlock& operator[](std::size_t I) const {
      static const TBlock None;
      const std::unique_ptr<TBlock[]>& page = Pages[I >> PageShift];
      return page ? page[I & (PageBlocks - 1)] : None;
    }
    void resize(std::size_t N) {
      for (std::size_t i = N; i < Count && (i >> PageShift) == (N >> PageShift); ++i)
        if (Pages[i >> PageShift]) Pages[i >> PageShift][i & (PageBlocks - 1)] = TBlock();
      Pages.resize((N + PageBlocks - 1) >> PageShift);
      Count = N;
    }
    void clear() {
      Pages.clear();
      Count = 0;
    }

  private:
    static constexpr std::size_t PageShift = 8, PageBlocks = std::size_t(1) << PageShift;
    std::vector<std::unique_ptr<TBlock[]>> Pages;
    std::size_t Count = 0;
  };
  TBlockTable Blocks;
  std::vector<std::int64_t> Held;  // numbers of the held blocks, for the choice of the one to drop
  // Reads block BlockNo's bytes of the file into Into (BlockBytes of room) and answers
  // how many the file had.
  std::int32_t ReadBlockBytes(TAbstractFile& File, std::int64_t BlockNo, std::vector<std::uint8_t>& Into);
  std::vector<std::uint8_t> Raw;  // a block as the file has it: read into, refreshed in
  std::vector<std::uint8_t> Loose;  // a block read but not held (ReadRecordParts)
  std::int64_t LooseBlockNo = -1;  // the block Loose has, -1 none
  std::int32_t LooseValid = 0;
  // The record after the last one ReadRecords read alone, and how many such reads
  // came one after another before it.
  std::int32_t InOrderNext = -1;
  std::int32_t InOrderRun = 0;
  std::vector<std::uint8_t> Packed;  // a block's form as it is made
  mutable std::vector<std::uint8_t> Record;  // one record, for reads of part of it
  std::vector<std::pair<std::unique_ptr<std::uint8_t[]>, std::int64_t>> Slabs;  // with their bytes
  std::size_t SlabNext = 0;  // the slab cut from after the last one's end
  std::vector<std::vector<std::uint8_t*>> FreePieces;  // by size class
  std::uint8_t* SlabAt = nullptr;  // the unused end of the slab being cut
  std::uint8_t* SlabEnd = nullptr;
  std::uint64_t Clock = 0;
  std::int64_t GeometryOffset = -1;
  std::int32_t GeometryRecordSize = 0;
  std::int32_t BlockBytes = 0;
  std::int32_t RecordsPerBlock = 1;  // BlockBytes / GeometryRecordSize
  TRecordDivisor BlockDivisor;  // by RecordsPerBlock
};
