// The ".dat" of a table of a packed version: the engine reads and writes the same
// fixed-width image as ever (headers, then records one after another at full width),
// and this file stores that image at the size of what it holds.
//
// Stored layout (little-endian):
//   [0, Prefix)            the headers, as they are (so the version probe and an earlier
//                          build read them where they always were);
//   Prefix, Prefix + 512   two roots of 64 bytes: "TVPK", format 1, a sequence number,
//                          the image's size, where the directory lies and its length,
//                          the chunk count, and a CRC-32 of the bytes before it;
//   from Prefix + 1024     extents: chunks, map pages and the directory.
// The image past Prefix is cut into chunks of ChunkBytes. A chunk is stored as byte
// runs (kind 4; per run: a count of zero bytes, a count of literal bytes, the literal
// bytes; the rest of the chunk zero). Earlier builds stored word tokens (kind 1), their
// deflate (kind 2) or their copies (kind 3), all still read: docs/formats.md, "Packed
// table records". A map page tells for
// MapPageChunks chunks where each lies (offset 0: all zero); the directory tells where
// each map page lies.
//
// Writes are never made over anything the last root counts: changed chunks, map pages
// and the directory go to free room, and Flush syncs them before it writes the other
// root and syncs again. A kill therefore leaves the image of the last Flush whole; the
// table's redo journal, replayed through this file, brings back the flush it covers.
// The headers are written in place, as the journal expects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/engine/ETblEngine_Kept.h"
#include "db/storage/ETblFileManage.h"

class TPackedDatFile : public TAbstractFile {
  struct TExtent;
  struct TKeptLayout;

public:
  static constexpr std::int32_t ChunkBytes = 65536;
  static constexpr std::int32_t MapPageChunks = 1024;
  static constexpr std::int64_t RootArea = 1024;
  static constexpr std::int32_t RootBytes = 64;

  // The chunks' entries a file read from its map pages, and the images of chunks it held,
  // kept by a store from a file's close to its next open (ETblEngine_Kept.h): a script
  // opens its table at every statement, and the first change of each read every map page
  // again (750 KB and their checksums at a million rows). An open takes them only when the
  // root it reads is byte for byte the root they were counted by, in the same store and
  // file; else it reads the map pages as ever.
  using TKeptLayouts = TKeptByName<TKeptLayout>;

  // Over Raw (not owned, outliving this). Create lays out an empty image of Prefix bytes
  // (the headers Raw holds already) and flushes it; else the last root is read and
  // checked, and a damaged one raises "Table file <name> is damaged: <reason>". Kept (not
  // owned, outliving this; may be null): where the entries wait from a close to the next
  // open (see TKeptLayouts).
  TPackedDatFile(TAbstractFile* Raw, std::int64_t Prefix, bool Create, TKeptLayouts* Kept = nullptr);
  ~TPackedDatFile() override;
  std::string ClassName() const override { return "TPackedDatFile"; }

  void SetSize(std::int64_t Size) override;
  std::int64_t GetSize() override { return LogicalSize; }
  void Close() override;
  // Stores every changed chunk and makes the image durable (see above).
  void Flush() override;
  // As Flush, but the new root is written without the sync after it: the caller's next
  // sync of the same store (the table's journal, which names this root) puts it on the
  // device, and RootSynced says so. Until then the room only the root before counts
  // stays taken. Gives the sequence of the root written (the last one when nothing
  // changed).
  std::uint64_t FlushRootUnsynced();
  void RootSynced();
  // The sequence of the last root written.
  std::uint64_t RootSequence() const { return Sequence; }
  void Open(bool Create) override;
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  // A stretch of literal bytes of a record, At bytes from its start (the rest of the
  // record is zero), as RecordLiterals gives them.
  struct TLiteral {
    std::uint32_t At = 0;
    std::uint32_t Length = 0;
    const std::uint8_t* Bytes = nullptr;
  };
  // The literal bytes of the image's [At, At + Size) in order, where they lie in the
  // held chunk (valid until this file is next called): a reader of a few fields of a
  // wide record of short texts takes them without the record being made. False,
  // nothing read, when the bytes lie in the headers or past the end.
  bool RecordLiterals(std::int64_t At, std::int32_t Size, std::vector<TLiteral>& Out);
  // The Size bytes at Offset of a record given by its literals, to Dest.
  static void GatherLiterals(const std::vector<TLiteral>& Literals, std::uint32_t Offset, std::uint32_t Size,
                             std::uint8_t* Dest);
  // The text at Offset of a record given by its literals: at most Size bytes, up to
  // the first zero. Where the literal holding its start holds it all, there; else it is
  // gathered into Scratch (Size bytes).
  static std::string_view TextOfLiterals(const std::vector<TLiteral>& Literals, std::uint32_t Offset,
                                         std::uint32_t Size, std::uint8_t* Scratch);

  TAbstractFile* RawFile() const { return Raw; }
  // A stretch of bytes given as runs: LiteralBytes bytes at Literal, then Zeros zero bytes.
  struct TImagePiece {
    const std::uint8_t* Literal = nullptr;
    std::uint32_t LiteralBytes = 0;
    std::uint32_t Zeros = 0;
  };
  // Write of the Count bytes Pieces give (their lengths sum to Count) at the position.
  // A chunk written in order from its start (a load's appends) takes them as its stored
  // form straight, with no image between: wide slots of short texts are mostly zero, and
  // making and then scanning the chunk's image cost most of a load. Any other chunk
  // takes them into its image. False, nothing done, for bytes in the headers.
  bool WriteSparse(const TImagePiece* Pieces, std::size_t N, std::int32_t Count);

  // Makes a chunk's stored form (byte runs, kind 4) from its bytes given in order from
  // its start as literal bytes and zeros, the bytes past the last given zero. Its work
  // goes by the pieces and their literal bytes, not by the bytes they stand for. Zeros
  // fewer than MinZeroRun between literal bytes are kept among them.
  class TRunWriter {
  public:
    TRunWriter();
    ~TRunWriter();
    TRunWriter(const TRunWriter&) = delete;
    TRunWriter& operator=(const TRunWriter&) = delete;
    // The bytes given so far.
    std::int32_t Position() const { return At; }
    void Literal(const std::uint8_t* Bytes, std::size_t Count);
    void Zeros(std::size_t Count);
    // Count bytes of an image, its runs of MinZeroRun zeros or more found here.
    void Image(const std::uint8_t* Bytes, std::size_t Count);
    // The stored form so far (Stored replaced); more bytes may be given after.
    void Finish(std::vector<std::uint8_t>& Stored) const;

  private:
    void OpenRun();
    void CloseRun();
    std::unique_ptr<std::uint8_t[]> Out;  // closed runs, then the open one
    std::size_t Closed = 0;  // bytes of closed runs
    bool Open = false;  // a run is open: its zeros' count at Closed, its literal bytes at LiteralAt
    std::size_t LiteralAt = 0;
    std::size_t OpenBytes = 0;  // literal bytes of the open run
    std::uint32_t ZerosBefore = 0;  // zeros before the next run (the open one's, once written)
    std::uint32_t ZerosAfter = 0;  // zeros given since the last literal byte
    std::int32_t At = 0;
  };
  // Zero runs shorter than this stay among the literal bytes of a stored chunk.
  static constexpr std::size_t MinZeroRun = 16;

  // Whether anything was written since the last Flush.
  bool HasChanges() const;
  // The bytes the stored file takes (for the figures of tests and benches).
  std::int64_t StoredSize() const;
  // The bytes of the stored file that hold nothing the last root counts.
  std::int64_t FreeBytes();
  // Gives every free byte back: the extents are moved, by two flushes, first past the
  // end and then to the front, and the file is cut behind the last. Each move is a flush
  // as any other, so a kill leaves the image whole. Nothing when there is no free room.
  void Compact();

  // The stored form of one chunk (Kind 4, byte runs; empty when the chunk is zero) and
  // back (Out gets exactly ChunkBytes bytes); a stored form that does not decode raises.
  static void PackChunk(const std::uint8_t* Chunk, std::vector<std::uint8_t>& Out, std::uint32_t& Kind);
  // The form of an earlier build's Kind (1 word tokens, 3 their copies; 2 is not made
  // here), which this build still reads; answers the kind made (1 where copies would be
  // no smaller, as those builds stored it).
  static std::uint32_t PackChunkAs(std::uint32_t Kind, const std::uint8_t* Chunk, std::vector<std::uint8_t>& Out);
  static void UnpackChunk(const std::uint8_t* Stored, std::size_t Size, std::uint32_t Kind, std::uint8_t* Out,
                          std::vector<std::uint8_t>& Scratch);

private:
  struct TExtent {
    std::int64_t Offset = 0;  // 0: none
    std::uint32_t Length = 0;
    std::uint32_t Kind = 0;
  };
  // A chunk held as its stored byte runs (kind 4) while it is only read: a read copies
  // its stretch straight from them, without the chunk's image between (a scan's reads
  // cleared and copied each 64 KiB image only to copy it out again).
  struct TStoredRuns {
    struct TRun {
      std::uint32_t At = 0;  // where its literal bytes lie in the chunk
      std::uint32_t Length = 0;
      std::uint32_t From = 0;  // where they lie in Stored
    };
    std::vector<std::uint8_t> Stored;
    std::vector<TRun> Index;  // the runs with literal bytes, in order
    std::uint32_t End = 0;  // past the last literal byte
    // The run the last read ended in: records read in order start their search there.
    mutable std::size_t Next = 0;
    // The chunk's bytes [Off, Off + Count) to Out.
    void Read(std::uint32_t Off, std::uint32_t Count, std::uint8_t* Out) const;
    // The first run that ends past Off (Index.size() for none).
    std::size_t FirstPast(std::uint32_t Off) const;
  };
  // A chunk's stored byte runs held for reads, checked as an unpack checks them.
  static std::unique_ptr<TStoredRuns> ReadRuns(const std::uint8_t* Stored, std::size_t Size);
  struct TSlot {
    std::unique_ptr<std::uint8_t[]> Bytes;  // ChunkBytes, filled by whoever takes it
    // The chunk's bytes from Filled on are zero, whatever Bytes holds there: a new chunk
    // of a load is not cleared only for its records to be written over.
    std::int32_t Filled = ChunkBytes;
    // A chunk being written in order from its start (WriteSparse): its stored form so far, and
    // no Bytes. Anything else the chunk is asked for gives it its image first (Image).
    std::unique_ptr<TRunWriter> Writer;
    // A chunk only read, of kind 4: its runs, and no Bytes (see TStoredRuns). Anything
    // but a read gives it its image first.
    std::unique_ptr<TStoredRuns> Runs;
    bool Dirty = false;
    std::uint64_t Stamp = 0;
  };
  struct TKeptLayout {
    std::uint8_t Root[RootBytes] = {};
    std::vector<TExtent> Chunks;
    std::vector<std::uint8_t> Loaded;
    std::map<std::int64_t, TSlot> Images;  // chunks' images under that root
    std::size_t Bytes() const {
      return Chunks.size() * sizeof(TExtent) + Loaded.size() + Images.size() * std::size_t(ChunkBytes);
    }
  };

  [[noreturn]] void Damaged(const std::string& Reason) const;
  void LoadRoot();
  // Finds the free room between the extents the last root counts (and refuses two that
  // overlap) the first time it is needed: an open that only reads never needs it.
  void EnsureLayout();
  // Reads and checks a map page and fills its chunks' entries, the first time a chunk it
  // maps is read (every page before the first change: see EnsureLayout).
  void LoadMapPage(std::int64_t Page);
  void FlushWith(bool SyncRoot);
  void WriteRoot();
  void RawRead(std::int64_t At, void* Data, std::int64_t Size);
  // A chunk's stored bytes. One that follows the last one read brings the store's next
  // ReadAheadBytes with it: a flush writes its chunks one after another, and a read of
  // the store for each chunk of a KiB or two cost a scan more than unpacking them.
  // Anything written to the store lets them go.
  void ReadExtent(std::int64_t At, std::uint8_t* Data, std::int64_t Size);
  void RawWrite(std::int64_t At, const void* Data, std::int64_t Size);
  // Stored extents go out through one buffer: neighbours (a run of chunks appended, the
  // map pages and directory after them) leave in one write of the store, where a write
  // per chunk cost the store its page and directory upkeep for each one. An extent read
  // back while it waits there is written out first. Everything is written before the
  // syncs and the root of a flush.
  void WriteExtent(std::int64_t At, const std::uint8_t* Data, std::size_t Size);
  void WritePending();
  std::int64_t Allocate(std::int64_t Size);
  void Release(std::int64_t Offset, std::int64_t Size);
  void ReleaseChunkExtent(std::int64_t Chunk);
  // The held chunk, read first unless Whole: the caller then writes every byte of it,
  // and the buffer is taken as it is. A chunk not stored is taken uncleared, none of it
  // filled. AsRuns: a chunk stored as byte runs may be held as them (Runs, for a read).
  TSlot& SlotFor(std::int64_t Chunk, bool ForWrite, bool Whole = false, bool AsRuns = false);
  // Bytes [Off, End) of the slot are about to be written: the unfilled ones before them
  // are cleared, and Filled moves past them.
  static void FillTo(TSlot& Slot, std::int64_t Off, std::int64_t End);
  // A slot of a run writer or of stored runs gets its image (and loses them).
  void Image(TSlot& Slot);
  // The slot that takes bytes from Off on through its run writer (made for a chunk not
  // stored, or for one whose bytes from Off on are zero), or null.
  TSlot* WriterSlot(std::int64_t Chunk, std::int64_t Off);
  // The chunk's slot in Slots, or null; the last one found is found again at once.
  TSlot* Held(std::int64_t Chunk);
  void StoreSlot(std::int64_t Chunk, TSlot& Slot);
  void TrimSlots();
  // A slot let go; a clean one Warmable goes to Warm while it has room.
  void DropSlot(std::map<std::int64_t, TSlot>::iterator It, bool Warmable = false);
  void EnsureChunks(std::int64_t Count);
  // Writes every stored extent anew, at the end of the file (AtEnd) or where Allocate
  // finds room, then flushes.
  void MoveExtents(bool AtEnd);

  // The store and file the kept entries are filed under.
  std::string KeptName() const;

  TAbstractFile* Raw;
  std::int64_t Prefix;
  TKeptLayouts* Kept = nullptr;
  std::uint8_t LastRoot[RootBytes] = {};  // as written or read: what kept entries are counted by
  bool RootRead = false;
  std::int64_t LogicalSize = 0;
  std::int64_t Position = 0;
  std::uint64_t Sequence = 0;
  int RootSlot = 0;  // the slot the last root went to
  TExtent Directory;
  std::vector<TExtent> Chunks;
  std::vector<std::uint8_t> ChunkPending;  // stored since the last root: not counted by it
  std::vector<TExtent> MapPages;
  std::vector<std::uint8_t> MapPageDirty;
  std::vector<std::uint8_t> MapPageLoaded;  // its chunks' entries read (see LoadMapPage)
  std::int64_t OpenRawSize = 0;  // the stored file's size at the open
  bool Changed = false;  // anything the next root must count
  std::map<std::int64_t, std::int64_t> FreeRuns;  // offset -> length
  std::vector<std::pair<std::int64_t, std::int64_t>> FreeAtRoot;  // counted by the last root still
  // Counted by the root before a root not yet synced: free once any sync has followed it.
  std::vector<std::pair<std::int64_t, std::int64_t>> FreeAtSync;
  std::int64_t StoredEnd = 0;  // past the last extent in use
  bool LayoutKnown = true;  // FreeRuns and StoredEnd found (see EnsureLayout)
  std::map<std::int64_t, TSlot> Slots;
  std::int64_t LastHeld = -1;  // see Held: LastSlot is that chunk's, while not null
  TSlot* LastSlot = nullptr;
  // Chunks read before and let go clean, or handed over with the kept entries, each the
  // chunk's image now (a chunk is in Slots or here, never both): a read takes them back
  // without reading and unpacking the stored form again. At most MaxWarm.
  std::map<std::int64_t, TSlot> Warm;
  static constexpr std::size_t MaxWarm = 64;

  static constexpr std::int64_t ReadAheadBytes = std::int64_t(256) << 10;
  std::int64_t AheadAt = 0;
  std::int64_t AheadNext = -1;  // where the last chunk read ends
  std::vector<std::uint8_t> Ahead;

  std::int64_t PendingAt = 0;
  std::vector<std::uint8_t> PendingBytes;
  std::uint64_t Clock = 0;
  std::vector<std::uint8_t> Packed, Scratch;
};
