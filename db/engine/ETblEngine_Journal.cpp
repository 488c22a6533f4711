// The redo journal of a table flush: encoding the planned writes into one file, spilling it to
// disk, and decoding it to finish a flush that was cut off.
#include "db/engine/ETblEngine_Journal.h"

#include <cstring>

#include <zlib.h>

namespace {

// A journal of one 100-byte write takes 20 + 14 + 100 = 134 bytes: magic at 0, version at 4, body
// length at 8, checksum at 16, and the first change at 20.
constexpr char JournalMagic[4] = {'N', 'T', 'R', 'J'};
constexpr std::size_t JournalHeadSize = 4 + 4 + 8 + 4;

// Appends the low Bytes bytes of V, lowest first: 0x0102 in 4 bytes becomes 02 01 00 00.
void JournalPut(std::vector<std::uint8_t>& Out, std::uint64_t V, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.push_back(std::uint8_t(V >> (8 * i)));
}

std::uint64_t JournalGet(const std::uint8_t* P, int Bytes) {
  std::uint64_t v = 0;
  // Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted by 32
  // or more.
  for (int i = 0; i < Bytes; ++i) v |= std::uint64_t(P[i]) << (8 * i);
  return v;
}

// The journal's checksum is the common CRC-32 (Crc32Update's): zlib's crc32 gives the same
// values about twice as fast. zlib takes and gives the finished (inverted) value; the
// running value here stays in Crc32Update's form, so a journal is checked in parts alike.
std::uint32_t JournalCrcUpdate(std::uint32_t Crc, const std::uint8_t* P, std::size_t N) {
  uLong crc = ~Crc;
  // crc32 takes 32-bit counts.
  while (N > 0) {
    // Slices of at most 1 GiB fit zlib's count: 2.5 GiB goes through as 1, 1 and 0.5.
    const std::size_t part = N > 0x40000000u ? 0x40000000u : N;
    crc = crc32(crc, P, uInt(part));
    P += part;
    N -= part;
  }
  return ~std::uint32_t(crc);
}

// The whole checksum in one go: seeded with all ones and inverted at the end, so an empty body
// gives 0.
std::uint32_t JournalCrc(const std::uint8_t* P, std::size_t N) { return ~JournalCrcUpdate(0xFFFFFFFFu, P, N); }

}  // namespace

std::vector<std::uint8_t> EncodeRedoJournal(const std::vector<TaaJournalChange>& Changes) {
  // The exact body size is summed first, so that the writer reserves its memory once.
  std::size_t body = 0;
  for (const TaaJournalChange& c : Changes)
    body += TRedoJournalWriter::ChangeHeadSize + (c.Kind == JournalChangeWrite ? c.Bytes.size() : 0);
  TRedoJournalWriter w(body);
  for (const TaaJournalChange& c : Changes) {
    if (c.Kind == JournalChangeWrite) w.Write(c.Target, c.Offset, c.Bytes.data(), c.Bytes.size());
    else if (c.Kind == JournalChangeRoot) w.RequireRoot(std::uint64_t(c.Offset));
    else w.SetSize(c.Target, c.Offset);
  }
  return w.Finish();
}

TRedoJournalWriter::TRedoJournalWriter(std::size_t ExpectedBody) : TRedoJournalWriter({}, ExpectedBody) {}

std::size_t TRedoJournalWriter::StorageFor(std::size_t ExpectedBody) { return JournalHeadSize + ExpectedBody; }

TRedoJournalWriter::TRedoJournalWriter(std::vector<std::uint8_t>&& Storage, std::size_t ExpectedBody)
    : Bytes_(std::move(Storage)) {
  // Clearing keeps the capacity, so storage that is already large enough is not allocated anew.
  Bytes_.clear();
  Bytes_.reserve(StorageFor(ExpectedBody));
  Bytes_.assign(JournalMagic, JournalMagic + 4);
  JournalPut(Bytes_, 1, 4);
  Bytes_.resize(JournalHeadSize);  // length and checksum come with Finish
}

void TRedoJournalWriter::Write(std::uint8_t Target, std::int64_t Offset, const std::uint8_t* Data, std::size_t Size) {
  // Taken before the change's head goes in, because WriteOrExtend later finds the kind, offset and
  // count relative to it.
  LastWrite_ = Bytes_.size();
  LastIsWrite_ = true;
  Bytes_.push_back(Target);
  Bytes_.push_back(JournalChangeWrite);
  JournalPut(Bytes_, std::uint64_t(Offset), 8);
  JournalPut(Bytes_, Size, 4);
  if (Size) Bytes_.insert(Bytes_.end(), Data, Data + Size);
  if (Sink_) Spill();
}

// Lengthening patches the count in the earlier change's head and appends the data behind it. After
// 100 bytes at 4096, a write at 4196 joins them and the count becomes 100 + Size; one at 4200
// starts its own change. Keeping the sum below 2^30 also keeps it within the 32-bit count.
void TRedoJournalWriter::WriteOrExtend(std::uint8_t Target, std::int64_t Offset, const std::uint8_t* Data,
                                       std::size_t Size) {
  if (LastIsWrite_ && Bytes_[LastWrite_] == Target) {
    const std::uint8_t* head = Bytes_.data() + LastWrite_;
    const std::uint64_t count = JournalGet(head + 10, 4);
    if (std::int64_t(JournalGet(head + 2, 8) + count) == Offset && count + Size < (std::uint64_t(1) << 30)) {
      const std::uint64_t grown = count + Size;
      for (int i = 0; i < 4; ++i) Bytes_[LastWrite_ + 10 + std::size_t(i)] = std::uint8_t(grown >> (8 * i));
      if (Size) Bytes_.insert(Bytes_.end(), Data, Data + Size);
      if (Sink_) Spill();
      return;
    }
  }
  Write(Target, Offset, Data, Size);
}

void TRedoJournalWriter::SetSize(std::uint8_t Target, std::int64_t Size) {
  // A later write must not join one made before this change, as replay would then run it ahead of
  // the new size.
  LastIsWrite_ = false;
  Bytes_.push_back(Target);
  Bytes_.push_back(JournalChangeSize);
  JournalPut(Bytes_, std::uint64_t(Size), 8);
  JournalPut(Bytes_, 0, 4);
  if (Sink_) Spill();
}

void TRedoJournalWriter::RequireRoot(std::uint64_t Sequence) {
  LastIsWrite_ = false;
  // The target is fixed, since DecodeRedoJournal refuses a root change with any other.
  Bytes_.push_back(JournalTargetData);
  Bytes_.push_back(JournalChangeRoot);
  JournalPut(Bytes_, Sequence, 8);
  JournalPut(Bytes_, 0, 4);
  if (Sink_) Spill();
}

void TRedoJournalWriter::StreamTo(TSink Sink, std::size_t ChunkBytes) {
  Sink_ = std::move(Sink);
  ChunkBytes_ = ChunkBytes;
  Spill();
}

// Hands the finished front of Bytes_ to Sink_ and drops it from memory. The last write has to stay
// whole, head included: once its bytes are in Crc_ and with the sink, its count could no longer be
// patched.
void TRedoJournalWriter::Spill() {
  if (Bytes_.size() < ChunkBytes_) return;
  // A write that may still be lengthened stays; it goes with the next chunk.
  const std::size_t end = LastIsWrite_ ? LastWrite_ : Bytes_.size();
  // The head's place stays empty until Finish fills it.
  const std::size_t from = Base_ == 0 ? JournalHeadSize : 0;
  // Nothing is ready when the only change held is a write that may still grow, however large it
  // is.
  if (end <= from) return;
  Crc_ = JournalCrcUpdate(Crc_, Bytes_.data() + from, end - from);
  Sink_(Base_ + std::int64_t(from), Bytes_.data() + from, end - from);
  Bytes_.erase(Bytes_.begin(), Bytes_.begin() + std::ptrdiff_t(end));
  Base_ += std::int64_t(end);
  // With a write held back this becomes 0, its new place at the front. Otherwise the value is not
  // used until the next Write sets it.
  LastWrite_ -= end;
}

std::vector<std::uint8_t> TRedoJournalWriter::Finish() {
  LastIsWrite_ = false;
  if (Sink_ && Base_ > 0) {
    // Base_ counts the head's 20 bytes too: with 70000 bytes spilled and 30 held, the body is
    // 70010.
    const std::uint64_t body = std::uint64_t(Base_) + Bytes_.size() - JournalHeadSize;
    const std::uint32_t crc = ~JournalCrcUpdate(Crc_, Bytes_.data(), Bytes_.size());
    if (!Bytes_.empty()) Sink_(Base_, Bytes_.data(), Bytes_.size());
    std::vector<std::uint8_t> head(JournalMagic, JournalMagic + 4);
    JournalPut(head, 1, 4);
    JournalPut(head, body, 8);
    JournalPut(head, crc, 4);
    Sink_(0, head.data(), head.size());
    Sink_ = nullptr;
    Bytes_.clear();
    // The cleared vector still has its capacity, which is what the caller gets to reuse.
    return std::move(Bytes_);
  }
  const std::size_t body = Bytes_.size() - JournalHeadSize;
  const std::uint32_t crc = JournalCrc(Bytes_.data() + JournalHeadSize, body);
  for (int i = 0; i < 8; ++i) Bytes_[8 + std::size_t(i)] = std::uint8_t(std::uint64_t(body) >> (8 * i));
  for (int i = 0; i < 4; ++i) Bytes_[16 + std::size_t(i)] = std::uint8_t(crc >> (8 * i));
  if (Sink_) {
    // Sink_ is emptied before the call, so it is already gone if the sink raises.
    const TSink sink = std::move(Sink_);
    Sink_ = nullptr;
    sink(0, Bytes_.data(), Bytes_.size());
    Bytes_.clear();
  }
  return std::move(Bytes_);
}

bool DecodeRedoJournal(const std::uint8_t* Data, std::size_t Size, std::vector<TaaJournalChange>& Changes) {
  Changes.clear();
  if (!Data || Size < JournalHeadSize || std::memcmp(Data, JournalMagic, 4) != 0 || JournalGet(Data + 4, 4) != 1)
    return false;
  const std::uint64_t length = JournalGet(Data + 8, 8);
  // Size is at least the head's here, so the subtraction cannot wrap. Bytes beyond the stated
  // length are allowed and ignored.
  if (length > Size - JournalHeadSize) return false;
  const std::uint8_t* body = Data + JournalHeadSize;
  if (JournalCrc(body, std::size_t(length)) != JournalGet(Data + 16, 4)) return false;
  std::size_t at = 0;
  // Changes are gathered aside and handed over only when the whole body has parsed, so a failure
  // halfway leaves Changes empty.
  std::vector<TaaJournalChange> out;
  while (at < length) {
    if (length - at < TRedoJournalWriter::ChangeHeadSize) return false;
    TaaJournalChange c;
    const std::uint8_t target = body[at];
    c.Kind = body[at + 1];
    const std::int64_t offset = std::int64_t(JournalGet(body + at + 2, 8));
    const std::uint64_t n = JournalGet(body + at + 10, 4);
    at += TRedoJournalWriter::ChangeHeadSize;
    // The 2^40 limit holds for whatever the field carries: an offset, a size or a root's sequence.
    if (target > JournalTargetBlobIndex || c.Kind > JournalChangeRoot || offset < 0 || offset > (std::int64_t(1) << 40))
      return false;
    if (c.Kind != JournalChangeWrite && n != 0) return false;
    if (c.Kind == JournalChangeRoot && target != JournalTargetData) return false;
    // Compared with what is left rather than adding n to at, so a large count cannot overflow the
    // check.
    if (n > length - at) return false;
    c.Offset = offset;
    c.Target = target;
    c.Bytes.assign(body + at, body + at + n);
    at += std::size_t(n);
    out.push_back(std::move(c));
  }
  Changes = std::move(out);
  return true;
}
