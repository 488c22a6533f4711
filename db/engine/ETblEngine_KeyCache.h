// TIndexKeyCache: the keys of one index's records as byte strings, kept by record
// number, so that the search for a key's place in the index compares a few bytes
// instead of reading each probed record and collating its texts.
//
// A record's key is its key fields encoded one after another so that comparing two
// keys byte by byte (a key that is the start of another first) gives the order
// TQorDataManager::CompareKeys gives: per field a NULL byte (0 NULL, 1 a value), then
// the value in an order-keeping form (integers big-endian with the sign bit turned,
// floating point by its bits with NaN lowest and -0 as 0, date-times to whole
// milliseconds, texts by their collation sort keys), every byte complemented for a
// descending field; the row identity as four big-endian bytes. A slot keeps the
// first KeyBytes bytes; where a key does not fit, or a field has no such form (a wide
// text), the slot holds the start that could be made and is marked cut. Keys that
// differ within what both slots hold decide a compare exactly; equal whole keys mean
// equal records; anything else leaves the compare to the records.
//
// Slots are filled as searches read records; a record's change forgets its slot and a
// delete moves the last record's slot into the hole, as the records move. The data
// manager drops every cache where records are read again or change beneath them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/engine/ETblEngine_Files.h"
#include "db/engine/ETblEngine_PageMemory.h"

class TQorDataManager;

// The key bytes of texts made lately (AppendCollatedSortKey), by case mode: a column
// of artists or albums repeats each text many times, and a sort key costs far more
// than a look-up. At most Limit texts (of up to LongText bytes) and ArenaLimit bytes;
// forgotten when the collation changes.
class TTextKeyMemo {
public:
  // AppendCollatedSortKey(Text, IgnoreCase, Out), from memory where it can be.
  bool Append(std::string_view Text, bool IgnoreCase, std::string& Out);
  void Clear();

private:
  // Open addressing over one table of entry numbers (0 empty), the texts and their
  // keys side by side in one arena: a look-up reads a few neighbouring bytes, not a
  // chain of separately allocated nodes.
  struct TEntry {
    std::uint64_t Hash;
    std::uint32_t At, TextSize, KeySize;
  };
  static constexpr std::size_t Limit = 8192;  // texts, both case modes together
  static constexpr std::size_t TableSize = Limit * 2;  // a power of two
  static constexpr std::size_t LongText = 256;  // longer texts are not kept
  static constexpr std::size_t ArenaLimit = 4 << 20;
  std::vector<std::uint32_t> Table_;
  std::vector<TEntry> Entries_;
  std::string Arena_;
  std::uint32_t Collation_ = 0;
};

class TaaPageBufferPool;

class TIndexKeyCache {
public:
  // A slot: its state, the length of the key part held, then the key part.
  static constexpr std::size_t SlotSize = 96;
  static constexpr std::size_t KeyBytes = SlotSize - 2;
  static constexpr std::uint8_t Unknown = 0;
  static constexpr std::uint8_t Cut = 1;
  static constexpr std::uint8_t Whole = 2;

  // Whether keys of Index are worth keeping: the first key field has an encoding.
  static bool CanCache(const TQorDataManager& Dm, const IndexHeaderType& Index);
  // Writes the key of the record image Record into Slot (SlotSize bytes); Scratch
  // keeps its memory between calls.
  static void MakeKey(const TQorDataManager& Dm, const IndexHeaderType& Index, const std::uint8_t* Record,
                      std::uint8_t* Slot, std::string& Scratch, TTextKeyMemo& Texts);
  // The order of two known slots. Decided false: only the records can tell.
  static int Compare(const std::uint8_t* A, const std::uint8_t* B, bool& Decided);
  // Appends the whole key of the record image Record to Out, uncut: two such keys
  // compared byte by byte (a key that is the start of another first) give the order
  // and the ties of TQorDataManager::CompareKeys. False, with part of a key appended,
  // where a field has no encoding (a wide text, or a text while the collation makes no
  // sort keys).
  static bool AppendWholeKey(const TQorDataManager& Dm, const IndexHeaderType& Index, const std::uint8_t* Record,
                             std::string& Out, TTextKeyMemo& Texts);

  // Whether the slots were made for Index as it is defined now, in the current
  // generation and collation, and count RecordCount records.
  bool Matches(const TQorDataManager& Dm, const IndexHeaderType& Index, std::uint64_t Generation,
               std::uint32_t Collation) const;
  // Starts over for Index: RecordCount unknown slots.
  void Reset(const TQorDataManager& Dm, const IndexHeaderType& Index, std::uint64_t Generation,
             std::uint32_t Collation);
  // Releases the slots; the cache is in use again only after a Reset.
  void Clear();
  bool InUse() const { return InUse_; }
  // Counts a search through the slots; the number of searches since the Reset.
  std::uint64_t NoteSearch() { return ++Searches_; }
  std::int32_t Count() const { return Count_; }
  // The slot of RecNo (below Count) when it holds a key, else null.
  const std::uint8_t* Find(std::int32_t RecNo) const {
    const std::uint8_t* chunk = Chunks_[std::size_t(RecNo) / ChunkSlots].get();
    if (!chunk) return nullptr;
    const std::uint8_t* slot = chunk + std::size_t(RecNo) % ChunkSlots * SlotSize;
    return slot[0] == Unknown ? nullptr : slot;
  }
  // The slot of RecNo (below Count) to write a key into.
  std::uint8_t* Take(std::int32_t RecNo);

  // Record changes, in step with the record cache.
  void Append();  // a new last record, unknown
  void Forget(std::int32_t RecNo);
  void MoveLastTo(std::int32_t RecNo);  // the last record takes RecNo's number

private:
  template <class F>
  static void Describe(const TQorDataManager& Dm, const IndexHeaderType& Index, F&& Put);

  // Slots come in chunks, taken when a key is first written into one: a growing table
  // never copies them, and a part of the table no search reaches takes no memory. The
  // chunks come from the store's page buffer pool (fresh memory costs a page fault per
  // 4 KiB, more than the searches the keys serve in a small table).
  static constexpr std::size_t ChunkSlots = 4096;
  static constexpr std::size_t ChunkBytes = ChunkSlots * SlotSize;
  std::uint8_t* SlotIn(std::int32_t RecNo) const {
    std::uint8_t* chunk = Chunks_[std::size_t(RecNo) / ChunkSlots].get();
    return chunk ? chunk + std::size_t(RecNo) % ChunkSlots * SlotSize : nullptr;
  }
  std::vector<TaaPageMemory> Chunks_;
  std::shared_ptr<TaaPageBufferPool> Pool_;  // where chunks come from; null: the heap
  std::int32_t Count_ = 0;
  std::uint64_t Searches_ = 0;
  std::vector<std::int64_t> Definition_;
  std::uint64_t Generation_ = 0;
  std::uint32_t Collation_ = 0;
  bool InUse_ = false;
};

// One group of a table's rows equal on a list of fields: how many rows, and the row
// identity and record number of its last row in the order a temporary index on those
// fields lists them (ties by row identity, so the greatest).
struct TKeyGroup {
  std::int64_t Rows = 0;
  std::uint32_t LastRowId = 0;
  std::int32_t LastRecNo = 0;
};

// Every record of Dm grouped by equal keys of Fields (";"-separated names; ascending,
// case-sensitive), the groups in the order of their whole keys
// (TIndexKeyCache::AppendWholeKey), as a temporary index on Fields would list them.
// Reads only the key fields' bytes of each record, in record order, holding no block
// (TaaRecordsArray::ReadRecordParts): no sort and no second read of the rows. False,
// Groups untouched, where a key field has no byte form (a wide text, a text while the
// collation makes no sort keys) or a name is no key field.
bool GroupRecordsByKey(TQorDataManager& Dm, const std::string& Fields, std::vector<TKeyGroup>& Groups);
