// The redo journal of a table flush. A flush first writes every change it is about to
// make to the ".dat" (record images, the new size, the header) into one journal file
// beside the table and flushes it; only then are the changes made in place, and the
// journal is emptied once they are on the device. An open that finds a complete
// journal makes its changes again (they are idempotent); a torn one is dropped, the
// table then being as the previous flush left it. So a flush is all or nothing.
//
// Layout (little-endian): "NTRJ", 32-bit version 1, 64-bit body length, CRC-32 of the
// body, the body: per change a target byte (0 the ".dat", 1 the ".bif"), a kind byte (0 write, 1 set
// size, 2 root), a 64-bit offset, size or sequence, a 32-bit count and, for a write, that
// many bytes. A root change names the root of a packed ".dat" that the journal's changes
// build on: a journal whose root is not on the device (the root and the journal went out
// under one sync, which a crash cut short) is void, as a torn one is.
//
// Plain functions, no state; callers serialise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TaaJournalChange {
  std::uint8_t Kind = 0;  // 0 write Bytes at Offset, 1 set the size to Offset
  std::int64_t Offset = 0;
  std::vector<std::uint8_t> Bytes;
  std::uint8_t Target = 0;  // JournalTargetData or JournalTargetBlobIndex
};

constexpr std::uint8_t JournalChangeWrite = 0;
constexpr std::uint8_t JournalChangeSize = 1;
constexpr std::uint8_t JournalChangeRoot = 2;  // Offset: the sequence of the packed root needed
constexpr std::uint8_t JournalTargetData = 0;  // the ".dat"
constexpr std::uint8_t JournalTargetBlobIndex = 1;  // the ".bif"

// The file name of a table's journal.
inline std::string JournalFileName(const std::string& TableName) { return TableName + ".jnl"; }

std::vector<std::uint8_t> EncodeRedoJournal(const std::vector<TaaJournalChange>& Changes);

// Builds a journal change by change straight into its bytes, so a flush copies each
// image once. Finish gives the same bytes EncodeRedoJournal gives for the changes made.
class TRedoJournalWriter {
public:
  // Reserves room for about ExpectedBody bytes of changes.
  explicit TRedoJournalWriter(std::size_t ExpectedBody = 0);
  // The same, building in Storage's memory (its bytes are dropped): a caller that hands
  // back what Finish gave writes the next journal without fresh memory.
  TRedoJournalWriter(std::vector<std::uint8_t>&& Storage, std::size_t ExpectedBody);
  // The room a writer for about ExpectedBody bytes of changes takes, head included:
  // Storage of this capacity is built in without being moved.
  static std::size_t StorageFor(std::size_t ExpectedBody);
  // The bytes each change adds before its data: target, kind, offset and size.
  static constexpr std::size_t ChangeHeadSize = 1 + 1 + 8 + 4;
  void Write(std::uint8_t Target, std::int64_t Offset, const std::uint8_t* Data, std::size_t Size);
  // As Write, but a write that starts where the previous change, a write to the same
  // target, ends lengthens that change instead (replayed, the result is the same).
  void WriteOrExtend(std::uint8_t Target, std::int64_t Offset, const std::uint8_t* Data, std::size_t Size);
  void SetSize(std::uint8_t Target, std::int64_t Size);
  // The journal holds only once the ".dat"'s packed root Sequence (or a later one) is on
  // the device.
  void RequireRoot(std::uint64_t Sequence);
  // From now on, whenever the changes held reach about ChunkBytes, those complete (all
  // but a write that may still be lengthened) go to Sink at their place in the journal,
  // so a large journal never sits whole in memory. Finish then hands Sink the rest and,
  // last, the head: a journal cut short has no valid head. A journal that fits one chunk
  // goes to Sink in one call at 0. The bytes are those Finish would give. Sink raises
  // to stop; the writer is then done.
  using TSink = std::function<void(std::int64_t Offset, const std::uint8_t* Data, std::size_t Size)>;
  void StreamTo(TSink Sink, std::size_t ChunkBytes);
  // Completes the head (length and checksum); the writer is then done. Streaming, the
  // bytes are Sink's and the vector given back is only memory to build the next journal in.
  std::vector<std::uint8_t> Finish();

private:
  void Spill();
  std::vector<std::uint8_t> Bytes_;
  std::size_t LastWrite_ = 0;  // where the last change starts in Bytes_, when it is a write
  bool LastIsWrite_ = false;
  TSink Sink_;
  std::size_t ChunkBytes_ = 0;
  std::int64_t Base_ = 0;  // the journal offset of Bytes_[0] once a chunk went to Sink_
  std::uint32_t Crc_ = 0xFFFFFFFFu;  // over the body bytes already handed to Sink_
};
// True with the changes of a complete journal; false for an empty, torn or damaged one
// (wrong magic or version, short body, checksum mismatch, changes that do not parse,
// negative offsets or counts), with Changes empty.
bool DecodeRedoJournal(const std::uint8_t* Data, std::size_t Size, std::vector<TaaJournalChange>& Changes);
