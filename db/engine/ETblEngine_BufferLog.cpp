// The write-back log of an open table: pending record images and BLOB data kept in chunks, found
// again by later reads, and written out in one pass when due.
#include "db/engine/ETblEngine_BufferLog.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "db/common/ArrayGrowth.h"
#include "db/common/CopyFew.h"
#include "db/common/ZeroRuns.h"
#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "platform/core/SysInfo.h"
#include "platform/core/Threads.h"
#include "platform/core/ScopeGuard.h"

// ---------------------------------------------------------------------------------
// logimage

namespace logimage {

namespace {

constexpr std::size_t PieceHead = 4;

std::uint8_t* PutPiece(std::uint8_t* Out, const std::uint8_t* Literal, std::size_t LiteralBytes, std::size_t Zeros) {
  const std::uint16_t head[2] = {std::uint16_t(LiteralBytes), std::uint16_t(Zeros)};
  std::memcpy(Out, head, PieceHead);
  dbcommon::CopyFew(Out + PieceHead, Literal, LiteralBytes);
  return Out + PieceHead + LiteralBytes;
}

}  // namespace

std::size_t MaxPackedBytes(std::size_t Count) { return Count + PieceHead * (Count / MinZeroRun + 1); }

std::uint8_t* Pack(const std::uint8_t* Source, std::size_t Count, std::uint8_t* Out) {
  assert(Count < MaxImage + 1);
  std::size_t literal = 0;
  // Each run to the byte at both ends: the literals keep only their own bytes.
  dbcommon::ForEachZeroRun(Source, 0, Count, [&](std::size_t At, std::size_t End) {
    Out = PutPiece(Out, Source + literal, At - literal, End - At);
    literal = End;
  });
  if (literal < Count) Out = PutPiece(Out, Source + literal, Count - literal, 0);
  return Out;
}

std::uint8_t* PackRanges(const std::uint8_t* Source, std::size_t Count, const TRanges& Ranges, std::uint8_t* Out) {
  assert(Count < MaxImage + 1);
  // A row's few ranges are sorted on the stack (left uncleared); many, in a vector.
  struct TSpan {
    std::uint32_t first, second;
    bool operator<(const TSpan& B) const { return first < B.first || (first == B.first && second < B.second); }
  };
  constexpr std::size_t Few = 64;
  TSpan few[Few];
  thread_local std::vector<TSpan> many;
  TSpan* spans = few;
  const std::size_t count = Ranges.size();
  if (count > Few) {
    many.resize(count);
    spans = many.data();
  }
  for (std::size_t k = 0; k < count; ++k) spans[k] = {Ranges[k].first, Ranges[k].second};
  // By insertion: a row's ranges come nearly in order (the trailer's first).
  for (std::size_t k = 1; k < count; ++k)
    for (std::size_t j = k; j > 0 && spans[j] < spans[j - 1]; --j) std::swap(spans[j], spans[j - 1]);
  // The literal bytes [first, last) wait for the zeros after them.
  std::size_t first = 0, last = 0;
  bool open = false;
  const auto literal = [&](std::size_t From, std::size_t To) {
    if (open) Out = PutPiece(Out, Source + first, last - first, From - last);
    else if (From > 0) Out = PutPiece(Out, nullptr, 0, From);
    open = true;
    first = From;
    last = To;
  };
  for (std::size_t k = 0; k < count;) {
    // Ranges closer than a zero run are one span.
    std::size_t from = spans[k].first, to = from + spans[k].second;
    for (++k; k < count && spans[k].first < to + MinZeroRun; ++k)
      to = std::max(to, std::size_t(spans[k].first) + spans[k].second);
    assert(to <= Count);
    // Within a span, zero runs are left out as Pack leaves them (a record's trailer is
    // mostly zero), and its zeros at both ends.
    dbcommon::ForEachZeroRun(Source, from, to, [&](std::size_t At, std::size_t End) {
      if (At > from) literal(from, At);
      from = End;
    });
    while (to > from && Source[to - 1] == 0) --to;
    while (from < to && Source[from] == 0) ++from;
    if (from < to) literal(from, to);
  }
  if (open) Out = PutPiece(Out, Source + first, last - first, Count - last);
  else if (Count > 0) Out = PutPiece(Out, nullptr, 0, Count);
  return Out;
}

bool Unpack(const std::uint8_t* Form, std::size_t FormBytes, std::uint8_t* Out, std::size_t Count) {
  std::size_t at = 0, in = 0;
  while (in + PieceHead <= FormBytes) {
    std::uint16_t head[2];
    std::memcpy(head, Form + in, PieceHead);
    in += PieceHead;
    if (head[0] > FormBytes - in || std::size_t(head[0]) + head[1] > Count - at) break;
    std::memcpy(Out + at, Form + in, head[0]);
    in += head[0];
    at += head[0];
    std::memset(Out + at, 0, head[1]);
    at += head[1];
  }
  if (in == FormBytes && at == Count) return true;
  std::memset(Out, 0, Count);
  return false;
}

bool Pieces(const std::uint8_t* Form, std::size_t FormBytes, std::size_t Count,
            std::vector<TPackedDatFile::TImagePiece>& Out) {
  Out.clear();
  std::size_t at = 0, in = 0;
  while (in + PieceHead <= FormBytes) {
    std::uint16_t head[2];
    std::memcpy(head, Form + in, PieceHead);
    in += PieceHead;
    if (head[0] > FormBytes - in || std::size_t(head[0]) + head[1] > Count - at) return false;
    Out.push_back({Form + in, head[0], head[1]});
    in += head[0];
    at += std::size_t(head[0]) + head[1];
  }
  return in == FormBytes && at == Count;
}

}  // namespace logimage

// ---------------------------------------------------------------------------------
// TaaPendingRecordMap

std::size_t TaaPendingRecordMap::SlotOf(std::int32_t RecNo) const {
  // Fibonacci hashing: neighbouring record numbers spread over the table.
  return std::size_t((std::uint32_t(RecNo) * 0x9E3779B1u) >> 7) & (Slots.size() - 1);
}

void TaaPendingRecordMap::Set(std::int32_t RecNo, std::int32_t Index) {
  if (RecNo < 0) return;  // no record: its entry is refused when the log is written
  if (RunLength == 0 && Used == 0) {
    RunFirst = RecNo;
    RunIndex = Index;
    RunLength = 1;
    return;
  }
  if (RunLength > 0 && RunLength < INT32_MAX && std::int64_t(RecNo) == std::int64_t(RunFirst) + RunLength &&
      std::int64_t(Index) == std::int64_t(RunIndex) + RunLength && FindInTable(RecNo) < 0) {
    ++RunLength;
    return;
  }
  SetInTable(RecNo, Index);
}

void TaaPendingRecordMap::SetInTable(std::int32_t RecNo, std::int32_t Index) {
  if (std::size_t(Used + 1) * 2 > Slots.size()) Grow();
  for (std::size_t i = SlotOf(RecNo);; i = (i + 1) & (Slots.size() - 1)) {
    auto& slot = Slots[i];
    if (slot.first == RecNo) {
      slot.second = Index;
      return;
    }
    if (slot.first < 0) {
      slot = {RecNo, Index};
      ++Used;
      if (InRun(RecNo)) ++Shadowed;
      return;
    }
  }
}

std::int32_t TaaPendingRecordMap::Find(std::int32_t RecNo) const {
  const std::int32_t inTable = FindInTable(RecNo);
  if (inTable >= 0) return inTable;
  return InRun(RecNo) ? RunIndex + (RecNo - RunFirst) : -1;
}

std::int32_t TaaPendingRecordMap::FindInTable(std::int32_t RecNo) const {
  if (Used == 0 || RecNo < 0) return -1;
  for (std::size_t i = SlotOf(RecNo);; i = (i + 1) & (Slots.size() - 1)) {
    const auto& slot = Slots[i];
    if (slot.first == RecNo) return slot.second;
    if (slot.first < 0) return -1;
  }
}

void TaaPendingRecordMap::Grow() {
  std::vector<std::pair<std::int32_t, std::int32_t>> old(std::max<std::size_t>(Slots.size() * 2, 64), {-1, 0});
  old.swap(Slots);
  Used = 0;
  const std::int32_t shadowed = Shadowed;
  for (const auto& slot : old)
    if (slot.first >= 0) SetInTable(slot.first, slot.second);
  Shadowed = shadowed;
}

void TaaPendingRecordMap::Clear() {
  RunLength = Shadowed = 0;
  if (Used == 0) return;
  // A table kept from a very large log goes; one of usual size is emptied for the next.
  if (Slots.size() > (std::size_t(1) << 16) && !KeepRoom)
    std::vector<std::pair<std::int32_t, std::int32_t>>().swap(Slots);
  else std::fill(Slots.begin(), Slots.end(), std::pair<std::int32_t, std::int32_t>{-1, 0});
  Used = 0;
}

namespace {

// The log fills and empties at every flush: its arrays keep their room (up to about a
// full log's) instead of giving it back and growing again, which took fresh blocks of
// memory, a page fault per 4 KiB, at every refill. A larger room goes as it used to.
constexpr std::int32_t KeptRoom = 16384;

template <class ResizeFn>
void LogSetCount(std::int32_t N, std::int32_t& Count, std::int32_t& Capacity, std::int32_t& GrowStep,
                 std::int32_t& ShrinkStep, std::int32_t MaxStep, ResizeFn&& Resize, bool KeepAll = false) {
  N = std::max(N, 0);
  if (N <= Capacity && (Capacity <= KeptRoom || KeepAll)) {
    Count = N;
    return;
  }
  dbcommon::GrowthSetCount(N, Count, Capacity, GrowStep, ShrinkStep, MaxStep, Resize);
}

}  // namespace

// ---------------------------------------------------------------------------------
// TaaBuffersArray

TaaBuffersArray::TaaBuffersArray(std::int32_t InitialCount) {
  SetCount(InitialCount);
  SetCount(0);
}

TaaBuffersArray::~TaaBuffersArray() { ReleaseChunks(0); }

void TaaBuffersArray::ReleaseChunks(std::size_t Keep) {
  while (Chunks.size() > Keep) {
    // Back to the pool, which keeps their memory for the next log or table.
    if (Pool) Pool->Give(std::move(Chunks.back()), ChunkBytes, true);
    Chunks.pop_back();
  }
}

std::uint8_t* TaaBuffersArray::Carve(std::size_t Size) {
  constexpr std::size_t Align = 16;
  const std::size_t room = (Size + Align - 1) & ~(Align - 1);
  if (!Chunks.empty() && ChunkFill + room <= ChunkBytes) {
    std::uint8_t* at = Chunks[ChunkInUse].get() + ChunkFill;
    ChunkFill += room;
    return at;
  }
  if (!Chunks.empty() && ChunkInUse + 1 < Chunks.size()) {
    ++ChunkInUse;
  } else {
    // One request faults the whole chunk in, far cheaper than a fault per 4 KiB.
    Chunks.push_back(TaaPageBufferPool::TakeFaultedIn(Pool, ChunkBytes));
    ChunkInUse = Chunks.size() - 1;
  }
  ChunkFill = room;
  return Chunks[ChunkInUse].get();
}

void TaaBuffersArray::SetCount(std::int32_t NewCount) {
  NewCount = std::max(NewCount, 0);
  for (std::int32_t i = NewCount; i < Count; ++i) {
    TotalSize -= Sizes[std::size_t(i)];
    Items[std::size_t(i)] = {};
    Sizes[std::size_t(i)] = 0;
  }
  LogSetCount(
      NewCount, Count, Capacity, GrowDelta, ShrinkDelta, MaxDelta,
      [this](std::int32_t N) {
        dbcommon::ResizeExactly(Items, N);
        dbcommon::ResizeExactly(Sizes, N);
      },
      KeepRoom);
  if (NewCount == 0) {
    TotalSize = 0;
    FirstBorrowed = INT32_MAX;
    GrowDelta = ShrinkDelta = 10;
    // No block is left in the chunks: they are filled again from the first.
    ChunkInUse = ChunkFill = 0;
    ReleaseChunks(KeptChunks);
  }
}

std::int32_t TaaBuffersArray::Add(const void* Data, std::int32_t Size) {
  const std::size_t size = std::size_t(std::max(Size, 0));
  if (size == 0 || size > ChunkBytes / 16) {
    if (!Data || Size <= 0) return Add(std::vector<std::uint8_t>(size, 0));
    const auto* bytes = static_cast<const std::uint8_t*>(Data);
    return Add(std::vector<std::uint8_t>(bytes, bytes + Size));
  }
  std::uint8_t* at = Carve(size);
  if (Data) std::memcpy(at, Data, size);
  else std::memset(at, 0, size);
  SetCount(Count + 1);
  TaaLogBlock& block = Items[std::size_t(Count - 1)];
  block.Bytes = at;
  block.Length = size;
  Sizes[std::size_t(Count - 1)] = Size;
  TotalSize += Size;
  return Count - 1;
}

std::size_t TaaBuffersArray::PackToScratch(const std::uint8_t* Image, std::size_t Size,
                                           const logimage::TRanges* Written) {
  if (!Image || Size == 0 || Size > logimage::MaxImage) return 0;
  const std::size_t room = logimage::MaxPackedBytes(Size);
  // The scratch keeps its room: resized for each image, it would be zeroed each time.
  if (PackScratch.size() < room) PackScratch.resize(room);
  std::uint8_t* end = Written ? logimage::PackRanges(Image, Size, *Written, PackScratch.data())
                              : logimage::Pack(Image, Size, PackScratch.data());
  return std::size_t(end - PackScratch.data());
}

std::int32_t TaaBuffersArray::AddPacked(const std::uint8_t* Image, std::int32_t Size) {
  return AddPackedForm(Image, Size, PackToScratch(Image, std::size_t(std::max(Size, 0))));
}

std::int32_t TaaBuffersArray::AddPacked(const std::uint8_t* Image, std::int32_t Size,
                                        const logimage::TRanges& Written) {
  return AddPackedForm(Image, Size, PackToScratch(Image, std::size_t(std::max(Size, 0)), &Written));
}

std::int32_t TaaBuffersArray::AddPackedForm(const std::uint8_t* Image, std::int32_t Size, std::size_t Form) {
  if (Form == 0) return Add(Image, Size);
  std::uint8_t* at = Carve(Form);
  std::memcpy(at, PackScratch.data(), Form);
  SetCount(Count + 1);
  TaaLogBlock& block = Items[std::size_t(Count - 1)];
  block.Bytes = at;
  block.Length = Form;
  block.Image = Size;
  Sizes[std::size_t(Count - 1)] = std::int32_t(Form);
  TotalSize += std::int64_t(Form);
  return Count - 1;
}

std::int32_t TaaBuffersArray::AddBorrowed(const std::uint8_t* Data, std::int32_t Size) {
  if (!Data || Size <= 0 || std::size_t(Size) > ChunkBytes / 16) return Add(Data, Size);
  SetCount(Count + 1);
  TaaLogBlock& block = Items[std::size_t(Count - 1)];
  block.Bytes = Data;
  block.Length = std::size_t(Size);
  block.Borrowed = true;
  Sizes[std::size_t(Count - 1)] = Size;
  TotalSize += Size;
  FirstBorrowed = std::min(FirstBorrowed, Count - 1);
  return Count - 1;
}

void TaaBuffersArray::OwnBorrowed(const std::uint8_t* From, const std::uint8_t* To) {
  std::int32_t first = INT32_MAX;
  for (std::int32_t i = FirstBorrowed; i < Count; ++i) {
    TaaLogBlock& block = Items[std::size_t(i)];
    if (!block.Borrowed) continue;
    if (std::less<>()(block.Bytes, From) || !std::less<>()(block.Bytes, To)) {
      first = std::min(first, i);
      continue;
    }
    std::uint8_t* at = Carve(block.Length);
    std::memcpy(at, block.Bytes, block.Length);
    block.Bytes = at;
    block.Borrowed = false;
  }
  FirstBorrowed = first;
}

std::int32_t TaaBuffersArray::Add(std::vector<std::uint8_t>&& Block) {
  std::int32_t size = std::int32_t(Block.size());
  SetCount(Count + 1);
  TaaLogBlock& block = Items[std::size_t(Count - 1)];
  block.Own = std::move(Block);
  block.Bytes = block.Own.data();
  block.Length = block.Own.size();
  Sizes[std::size_t(Count - 1)] = size;
  TotalSize += size;
  return Count - 1;
}

void TaaBuffersArray::DeleteFirst(std::int32_t N) {
  N = std::clamp(N, 0, Count);
  if (N == 0) return;
  std::vector<std::int32_t> keep;
  for (std::int32_t i = N; i < Count; ++i) keep.push_back(i);
  KeepOnly(keep);
}

void TaaBuffersArray::KeepOnly(const std::vector<std::int32_t>& Keep) {
  if (Keep.empty()) {
    SetCount(0);
    return;
  }
  std::int64_t kept = 0;
  for (std::size_t k = 0; k < Keep.size(); ++k) {
    const std::size_t from = std::size_t(Keep[k]);
    kept += Sizes[from];
    if (from == k) continue;
    Items[k] = std::move(Items[from]);
    Sizes[k] = Sizes[from];
  }
  // The kept blocks moved down: a borrowed one may now stand anywhere below.
  if (FirstBorrowed != INT32_MAX) FirstBorrowed = 0;
  // The dropped blocks' chunk bytes stay taken until the array is emptied.
  for (std::int32_t i = std::int32_t(Keep.size()); i < Count; ++i) {
    Items[std::size_t(i)] = {};
    Sizes[std::size_t(i)] = 0;
  }
  TotalSize = kept;
  SetCount(std::int32_t(Keep.size()));
  TotalSize = kept;
}

// ---------------------------------------------------------------------------------
// TaaBufferLogArray

TaaBufferLogArray::TaaBufferLogArray(TAbstractFile* DataFile, TAbstractFile* BlobFile, std::int32_t BlobBlockSize,
                                     std::int64_t DataOffset, std::int32_t InitialCount, std::int64_t AvailableMemory)
    : Buffers(InitialCount), DataFile(DataFile), BlobFile(BlobFile), BlobBlockSize(BlobBlockSize),
      DataOffset(DataOffset) {
  MEMORYSTATUSEX status;
  std::int64_t avail = AvailableMemory >= 0 ? AvailableMemory
      : GlobalMemoryStatusEx(&status)       ? std::int64_t(status.ullAvailPhys)
                                            : 0;
  MaxBytes = avail / 20 + 1;
  SetCount(InitialCount);
  SetCount(0);
}

TaaBufferLogArray::~TaaBufferLogArray() {
  if (!Buffers.Pool) return;
  if (RunMemory) Buffers.Pool->Give(std::move(RunMemory), RunRoom, true);
  Buffers.Pool->GiveScratch(std::move(BlobScratch));
}

void TaaBufferLogArray::SetCount(std::int32_t NewCount) {
  NewCount = std::max(NewCount, 0);
  for (std::int32_t i = NewCount; i < Count; ++i) Entries[std::size_t(i)] = {};
  LogSetCount(
      NewCount, Count, Capacity, GrowDelta, ShrinkDelta, MaxDelta,
      [this](std::int32_t N) { dbcommon::ResizeExactly(Entries, N); }, Held);
  if (NewCount == 0) {
    GrowDelta = ShrinkDelta = 100;
    Buffers.SetCount(0);
    PendingRecords.Clear();
  }
}

void TaaBufferLogArray::Append(std::uint8_t Kind, std::int32_t BufferIndex, std::int32_t RecNo,
                               const BLOBPartType* BlobParts, std::int32_t PartCount) {
  SetCount(Count + 1);
  TaaBufferLogEntry& e = Entries[std::size_t(Count - 1)];
  e.Time = Held ? HeldSince : GetTickCount();
  e.Kind = Kind;
  e.BufferIndex = BufferIndex;
  if (Kind == KindBlob) {
    e.RecNo = -1;
    e.BlobParts = std::make_unique<TaaBLOBPartsArray>();
    if (BlobParts) e.BlobParts->AddParts(BlobParts, PartCount);
  } else {
    e.RecNo = RecNo;
    PendingRecords.Set(RecNo, Count - 1);
  }
}

void TaaBufferLogArray::AddEntry(std::uint8_t Kind, const void* Data, std::int32_t Size, std::int32_t RecNo,
                                 const BLOBPartType* BlobParts, std::int32_t PartCount) {
  std::int32_t index = Kind == KindRecord && Data ? Buffers.AddPacked(static_cast<const std::uint8_t*>(Data), Size)
                                                  : Buffers.Add(Data, Size);
  Append(Kind, index, RecNo, BlobParts, PartCount);
}

void TaaBufferLogArray::AddEntry(std::uint8_t Kind, std::vector<std::uint8_t>&& Data, std::int32_t RecNo,
                                 const BLOBPartType* BlobParts, std::int32_t PartCount) {
  std::int32_t index = Buffers.Add(std::move(Data));
  Append(Kind, index, RecNo, BlobParts, PartCount);
}

void TaaBufferLogArray::AddBorrowedRecord(std::int32_t RecNo, const std::uint8_t* Image, std::int32_t Size) {
  std::int32_t index = Buffers.AddPacked(Image, Size);
  Append(KindRecord, index, RecNo, nullptr, 0);
}

void TaaBufferLogArray::AddRecordOfRanges(std::int32_t RecNo, const std::uint8_t* Image, std::int32_t Size,
                                          const logimage::TRanges& Written) {
  std::int32_t index = Buffers.AddPacked(Image, Size, Written);
  Append(KindRecord, index, RecNo, nullptr, 0);
}

const std::uint8_t* TaaBufferLogArray::ImageOf(const TaaLogBlock& Block) const {
  if (!Block.packed()) return Block.data();
  const std::size_t size = std::size_t(Block.image());
  if (ImageScratch.size() < size) ImageScratch.resize(size);
  if (!logimage::Unpack(Block.data(), Block.size(), ImageScratch.data(), size))
    throw Exception("TaaBufferLogArray - a logged record image does not unpack.");
  return ImageScratch.data();
}

const std::uint8_t* TaaBufferLogArray::FindRecord(std::int32_t RecNo, std::int32_t* Size) const {
  if (Count == 0) return nullptr;
  const std::int32_t newest = PendingRecords.Find(RecNo);
  if (newest < 0) return nullptr;
  const TaaBufferLogEntry& e = Entries[std::size_t(newest)];
  const TaaLogBlock& block = Buffers.Items[std::size_t(e.BufferIndex)];
  if (Size) *Size = block.image();
  return ImageOf(block);
}

const std::uint8_t* TaaBufferLogArray::EntryImage(std::int32_t Index, std::int32_t& Size) const {
  const TaaLogBlock& block = Buffers.Items[std::size_t(Entries[std::size_t(Index)].BufferIndex)];
  Size = block.image();
  return ImageOf(block);
}

bool TaaBufferLogArray::IsFlushDue() const {
  if (Count == 0) return false;
  if (Held) return HeldSize() >= std::min(HeldBytes, MaxBytes);
  if (Buffers.TotalSize >= MaxBytes || Count >= MaxEntries) return true;
  return DWORD(GetTickCount() - Entries[0].Time) > MaxAge;
}

void TaaBufferLogArray::Hold(std::int64_t Bytes) {
  if (!Held) {
    UnheldMaxDelta = MaxDelta;
    UnheldBuffersMaxDelta = Buffers.MaxDelta;
  }
  Held = true;
  HeldBytes = std::max<std::int64_t>(Bytes, 0);
  HeldSince = GetTickCount();
  // Tens of thousands of entries may wait: the arrays grow by doubling steps, not by a
  // fixed step that would copy them whole again every few thousand entries, and keep
  // their room across the flushes of the hold rather than being taken again each time.
  MaxDelta = Buffers.MaxDelta = HeldMaxDelta;
  Buffers.KeepRoom = PendingRecords.KeepRoom = true;
}

void TaaBufferLogArray::Release() {
  if (!Held) return;
  Held = false;
  Buffers.KeepRoom = PendingRecords.KeepRoom = false;
  MaxDelta = UnheldMaxDelta;
  Buffers.MaxDelta = UnheldBuffersMaxDelta;
}

bool TaaBufferLogArray::CheckFlush() {
  if (!IsFlushDue()) return false;
  FlushBuffers();
  return true;
}

void TaaBufferLogArray::WriteBlobEntry(const TaaBufferLogEntry& Entry) {
  if (!BlobFile || BlobBlockSize <= 0)
    throw Exception("TaaBufferLogArray.FlushBuffers - a BLOB write for a table without a blob file.");
  const TaaLogBlock& data = Buffers.Items[std::size_t(Entry.BufferIndex)];
  std::int64_t from = 0;
  std::vector<std::uint8_t> zeros;
  for (std::int32_t p = 0; p < Entry.BlobParts->Count; ++p) {
    const BLOBPartType& part = Entry.BlobParts->Items[std::size_t(p)];
    if (part.FirstBlock < 0 || part.BlockCount < 0)
      throw Exception("TaaBufferLogArray.FlushBuffers - invalid blob run " + std::to_string(part.FirstBlock) + "+" +
                      std::to_string(part.BlockCount) + ".");
    const std::int64_t length = std::int64_t(part.BlockCount) * BlobBlockSize;
    BlobFile->SetPosition(std::int64_t(part.FirstBlock) * BlobBlockSize);
    for (std::int64_t done = 0; done < length;) {
      // Data first; past its end, zeros up to the end of the run.
      const std::int64_t fromData = std::clamp<std::int64_t>(std::int64_t(data.size()) - from, 0, length - done);
      std::int32_t ask;
      std::int32_t wrote;
      if (fromData > 0) {
        ask = std::int32_t(std::min<std::int64_t>(fromData, 1 << 30));
        wrote = BlobFile->Write(data.data() + from, ask);
      } else {
        ask = std::int32_t(std::min<std::int64_t>(length - done, 1 << 20));
        zeros.resize(std::size_t(ask), 0);
        wrote = BlobFile->Write(zeros.data(), ask);
      }
      if (wrote != ask)
        throw Exception("TaaBufferLogArray.FlushBuffers - error writing data to blob file, xx = " +
                        std::to_string(std::max(wrote, 0)) + ", bc = " + std::to_string(ask));
      done += ask;
      if (fromData > 0) from += ask;
    }
  }
}

void TaaBufferLogArray::FlushBuffers() {
  std::int32_t written = 0;  // entries before this one are on the file
  std::vector<char> done;  // entries past it written in a gathered pass
  {
    // What reached the file leaves the log; the rest stays for the next flush.
    const auto keepUnwritten = core::OnScopeFailure([&] { DropWritten(written, done); });
    while (written < Count) {
      if (Entries[std::size_t(written)].Kind == KindBlob) {
        WriteBlobEntry(Entries[std::size_t(written)]);
        ++written;
        continue;
      }
      std::int32_t end = written + 1;
      while (end < Count && Entries[std::size_t(end)].Kind == KindRecord) ++end;
      WriteRecordEntries(written, end, done);
      written = end;
    }
  }
  SetCount(0);
}

void TaaBufferLogArray::FlushRecordsFrom(std::int32_t FirstRecNo, std::int32_t EndRecNo) {
  for (std::int32_t i = 0; i < Count; ++i)
    if (Entries[std::size_t(i)].Kind != KindRecord) return;
  if (Count == 0) return;
  std::vector<char> done;
  {
    const auto keepUnwritten = core::OnScopeFailure([&] { DropWritten(0, done); });
    WriteRecordEntries(0, Count, done, FirstRecNo, EndRecNo);
  }
  // Nothing written (the usual case of a flush of changed records only): the log stays.
  if (std::find(done.begin(), done.end(), 1) != done.end()) DropWritten(0, done);
}

namespace {

// Pieces joined, in order, by fillers for the gaps in the file pages they touch, where
// Held has the bytes the file holds there: Held(At, Size, Run) gives where they lie and
// how many of Size follow (Run), or null. A container writes a page the pieces cover
// whole without reading it first, and that read cost more than the rest of the page's
// write; a page the fillers cannot complete is read and written as before. Source[i]
// is the index in Pieces of All[i], -1 for a filler.
template <class HeldFn>
void FillTouchedPages(const std::vector<TESFSWritePiece>& Pieces, std::int64_t Unit, std::int64_t FileSize,
                      const HeldFn& Held, std::vector<TESFSWritePiece>& All, std::vector<std::int32_t>& Source) {
  All.clear();
  Source.clear();
  const auto fill = [&](std::int64_t From, std::int64_t To) {
    To = std::min(To, FileSize);
    while (From < To) {
      std::int32_t run = 0;
      const std::uint8_t* at = Held(From, std::min<std::int64_t>(To - From, INT32_MAX), run);
      if (!at || run <= 0) return;
      All.push_back({From, at, run});
      Source.push_back(-1);
      From += run;
    }
  };
  const auto pageStart = [&](std::int64_t At) { return At / Unit * Unit; };
  std::int64_t end = 0;  // where the last piece ends
  for (std::size_t k = 0; k < Pieces.size(); ++k) {
    const TESFSWritePiece& p = Pieces[k];
    // The rest of the page the last piece ends in, then the start of this piece's page.
    std::int64_t from = end;
    if (k > 0 && end % Unit != 0) {
      const std::int64_t tail = std::min(p.Position, pageStart(end) + Unit);
      fill(end, tail);
      from = tail;
    }
    fill(std::max(from, pageStart(p.Position)), p.Position);
    All.push_back(p);
    Source.push_back(std::int32_t(k));
    end = p.Position + p.Count;
  }
  if (end % Unit != 0) fill(end, pageStart(end) + Unit);
}

}  // namespace

// Invariants:
// - Entries [From, To) are the ones looked at; of them, records below MinRecNo are left
//   alone (not done), records at or past EndRecNo count as done unwritten (the table was cut
//   below them), and the rest are written.
// - Done[i] becomes 1 only once entry i's record holds its newest image in the file (and in
//   the read layer): a failed write throws with the later entries not done, so DropWritten
//   keeps them for the next flush.
// - After the sort, order lists the entries by record number and, within one record, in log
//   order: a record's last entry is its newest image, the only one written.
// - With one image size, order[0, inFile) lie wholly inside the file and go out as pieces;
//   order[inFile, end) as runs, each run the file's bytes [runAt, runAt + runSize), held in
//   place (inPlace) or in the run buffer, never longer than max(MaxRun, size).
void TaaBufferLogArray::WriteRecordEntries(std::int32_t From, std::int32_t To, std::vector<char>& Done,
                                           std::int32_t MinRecNo, std::int32_t EndRecNo) {
  if (!DataFile) throw Exception("TaaBufferLogArray.FlushBuffers - the data file is not open.");
  assert(0 <= From && From <= To && To <= Count);
  Done.assign(std::size_t(Count), 0);
  // The entries by record number, each record's in log order: its last is its newest.
  std::vector<std::pair<std::int32_t, std::int32_t>> order;
  order.reserve(std::size_t(To - From));
  std::int32_t size = -1;
  bool sameSize = true;
  for (std::int32_t i = From; i < To; ++i) {
    const TaaBufferLogEntry& e = Entries[std::size_t(i)];
    if (e.RecNo < 0) throw Exception("TaaBufferLogArray.FlushBuffers - record number " + std::to_string(e.RecNo) + ".");
    if (e.RecNo < MinRecNo) continue;
    if (e.RecNo >= EndRecNo) {
      Done[std::size_t(i)] = 1;
      continue;
    }
    const std::int32_t own = Buffers.Items[std::size_t(e.BufferIndex)].image();
    if (size < 0) size = own;
    sameSize = sameSize && own == size && own > 0;
    order.emplace_back(e.RecNo, i);
  }
  if (order.empty()) return;
  if (!sameSize) {
    // Images of differing sizes may overlap: written one by one in log order.
    for (std::int32_t i = From; i < To; ++i) {
      const TaaBufferLogEntry& e = Entries[std::size_t(i)];
      if (e.RecNo < MinRecNo || e.RecNo >= EndRecNo) continue;
      std::int32_t length = 0;
      const std::uint8_t* image = EntryImage(i, length);
      const std::int64_t at = std::int64_t(e.RecNo) * std::int64_t(length) + DataOffset;
      DataFile->SetPosition(at);
      DataFile->WriteBuffer(image, length);
      if (ReadLayer) ReadLayer->Refresh(at, image, length);
      Done[std::size_t(i)] = 1;
    }
    return;
  }
  // A run of appends is in order already: a look is cheaper than the sort.
  const auto byRecord = [](const auto& A, const auto& B) { return A.first < B.first; };
  if (!std::is_sorted(order.begin(), order.end(), byRecord)) std::stable_sort(order.begin(), order.end(), byRecord);
  assert(std::is_sorted(order.begin(), order.end()));  // by record, then by log position
  const auto imageOf = [&](std::size_t K) -> const TaaLogBlock& {
    assert(Buffers.Items[std::size_t(Entries[std::size_t(order[K].second)].BufferIndex)].image() == size);
    return Buffers.Items[std::size_t(Entries[std::size_t(order[K].second)].BufferIndex)];
  };
  const std::int64_t fileSize = DataFile->GetSize();
  // Records past the file's end are written as runs below: the file grows by plain writes.
  std::size_t inFile = 0;
  if (DataFile->GathersPieces())
    while (inFile < order.size() && std::int64_t(order[inFile].first) * size + DataOffset + size <= fileSize) ++inFile;
  if (inFile > 0) {
    // A file that writes pieces page by page takes the log's images where they lie, a
    // piece per record: no copy into a run buffer, whose fresh pages cost a fault each.
    constexpr std::size_t MaxPieces = 4096;  // bounds the file's page list per call
    std::vector<TESFSWritePiece> pieces;
    std::vector<std::size_t> firstOf;  // order's first entry of each piece (older images too)
    pieces.reserve(std::min(order.size(), MaxPieces));
    firstOf.reserve(pieces.capacity());
    std::vector<TESFSWritePiece> filled;
    std::vector<std::int32_t> source;
    // Packed images unpacked for their pieces, which point here until they are written:
    // the room is never outgrown (a call's pieces stop short of it).
    constexpr std::size_t MaxPieceBytes = std::size_t(4) << 20;
    const std::size_t pieceRoom = std::max<std::size_t>(MaxPieceBytes, std::size_t(size));
    std::vector<std::uint8_t> unpacked;
    std::size_t unpackedUsed = 0;
    const std::int64_t unit = DataFile->ReadUnit();
    // The file's bytes from the read layer's blocks, else from a record the table holds
    // with no write of it waiting (the blocks are the file's whatever the log holds).
    // The read layer's bytes are copied out of its blocks: the copies live until their
    // pieces are written.
    std::vector<std::unique_ptr<std::uint8_t[]>> layerCopies;
    const auto held = [&](std::int64_t At, std::int64_t Size, std::int32_t& Run) -> const std::uint8_t* {
      Run = 0;
      if (ReadLayer && ReadLayer->CachedBytes > 0) {
        auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(Size));
        Run = ReadLayer->CopyHeldBytes(DataOffset, size, At, std::int32_t(Size), copy.get());
        if (Run > 0) {
          layerCopies.push_back(std::move(copy));
          return layerCopies.back().get();
        }
      }
      if (!HeldRecord || At < DataOffset) return nullptr;
      const std::int64_t rec = (At - DataOffset) / size;
      if (rec > INT32_MAX || PendingRecords.Find(std::int32_t(rec)) >= 0) return nullptr;
      const std::uint8_t* image = HeldRecord(std::int32_t(rec));
      if (!image) return nullptr;
      const std::int64_t in = At - DataOffset - rec * size;
      Run = std::int32_t(std::min<std::int64_t>(Size, size - in));
      return image + in;
    };
    auto writePieces = [&](std::size_t Next) {
      if (pieces.empty()) return;
      std::int32_t written;
      if (unit > 0 && (ReadLayer || HeldRecord)) {
        layerCopies.clear();
        FillTouchedPages(pieces, unit, fileSize, held, filled, source);
        const std::int32_t out = DataFile->WritePieces(filled.data(), std::int32_t(filled.size()));
        // The records' pieces among those written whole.
        written = 0;
        for (std::int32_t i = 0; i < out; ++i)
          if (source[std::size_t(i)] >= 0) ++written;
      } else {
        written = DataFile->WritePieces(pieces.data(), std::int32_t(pieces.size()));
      }
      for (std::int32_t i = 0; i < written; ++i) {
        const TESFSWritePiece& p = pieces[std::size_t(i)];
        if (ReadLayer) ReadLayer->Refresh(p.Position, p.Data, p.Count);
        const std::size_t end = std::size_t(i) + 1 < pieces.size() ? firstOf[std::size_t(i) + 1] : Next;
        for (std::size_t k = firstOf[std::size_t(i)]; k < end; ++k) Done[std::size_t(order[k].second)] = 1;
      }
      if (written != std::int32_t(pieces.size())) throw Exception("TAbstractFile.WriteBuffer - Stream write error");
      pieces.clear();
      firstOf.clear();
      unpackedUsed = 0;
    };
    std::size_t first = 0;
    for (std::size_t k = 0; k < inFile; ++k) {
      // Only a record's newest image is written; its older ones go with it.
      if (k + 1 < inFile && order[k + 1].first == order[k].first) continue;
      const TaaLogBlock& image = imageOf(k);
      if (pieces.size() == MaxPieces || (image.packed() && unpackedUsed + std::size_t(size) > pieceRoom))
        writePieces(first);
      const std::uint8_t* bytes = image.data();
      if (image.packed()) {
        if (unpacked.empty()) unpacked.resize(pieceRoom);
        std::uint8_t* to = unpacked.data() + unpackedUsed;
        if (!logimage::Unpack(image.data(), image.size(), to, std::size_t(size)))
          throw Exception("TaaBufferLogArray - a logged record image does not unpack.");
        unpackedUsed += std::size_t(size);
        bytes = to;
      }
      pieces.push_back({std::int64_t(order[k].first) * size + DataOffset, bytes, size});
      firstOf.push_back(first);
      first = k + 1;
    }
    writePieces(inFile);
  }
  // Neighbouring records go out as one write; a short gap between two is filled with
  // what the file holds there. On a container every write costs a page read, a
  // journalled page write and a directory update, far more than reading the gap.
  constexpr std::int64_t MaxGap = 4096;  // about what a container page holds
  // With the gap, the buffer is the size of a log chunk: it shares their runs' memory.
  constexpr std::int64_t MaxRun = std::int64_t(TaaBuffersArray::ChunkBytes) - MaxGap;
  // Kept from flush to flush, memory of the store's pool: a fresh buffer costs page
  // faults on first use.
  const std::size_t room = std::size_t(std::max<std::int64_t>(MaxRun, size) + MaxGap);
  std::uint8_t* run = nullptr;
  auto takeRunBuffer = [&] {
    if (RunRoom < room) {
      if (RunMemory && Buffers.Pool) Buffers.Pool->Give(std::move(RunMemory), RunRoom, true);
      RunMemory.reset();  // without a pool it is freed here
      RunRoom = 0;  // a failed take below leaves none
      RunMemory = TaaPageBufferPool::TakeFaultedIn(Buffers.Pool, room);
      RunRoom = room;
    }
    run = RunMemory.get();
  };
  std::size_t runSize = 0;
  std::int64_t runAt = 0;
  std::size_t runFirst = 0;  // the first of order's entries in the run
  // A run of images that lie one after another in memory (appended records the log shows
  // from their cache page) is written from where they lie, without the copy.
  const std::uint8_t* inPlace = nullptr;
  auto writeRun = [&](std::size_t Next) {
    if (runSize == 0) return;
    const std::uint8_t* bytes = inPlace ? inPlace : run;
    DataFile->SetPosition(runAt);
    const std::int32_t wrote = DataFile->Write(bytes, std::int32_t(runSize));
    const std::int64_t good = std::max(wrote, 0);
    if (ReadLayer && good > 0) ReadLayer->Refresh(runAt, bytes, std::int32_t(good));
    for (std::size_t k = runFirst; k < Next; ++k)
      if (std::int64_t(order[k].first) * size + DataOffset + size <= runAt + good)
        Done[std::size_t(order[k].second)] = 1;
    if (wrote != std::int32_t(runSize)) throw Exception("TAbstractFile.WriteBuffer - Stream write error");
    runSize = 0;
    inPlace = nullptr;
  };
  // The run so far into the buffer, before bytes that do not follow it in memory join it.
  auto copyRunOut = [&] {
    if (!run) takeRunBuffer();
    if (inPlace) std::memmove(run, inPlace, runSize);
    inPlace = nullptr;
  };
  auto followsRun = [&](const TaaLogBlock& Image) {
    return inPlace && !Image.packed() && Image.data() == inPlace + runSize;
  };
  // A packed file's chunks take a packed image's pieces straight, without the run between.
  auto* chunks = dynamic_cast<TPackedDatFile*>(DataFile);
  std::vector<TPackedDatFile::TImagePiece> pieces;
  std::vector<std::uint8_t> unpacked;
  for (std::size_t k = inFile; k < order.size(); ++k) {
    // Only a record's newest image is written; its older ones go with it.
    if (k + 1 < order.size() && order[k + 1].first == order[k].first) continue;
    const std::int64_t at = std::int64_t(order[k].first) * size + DataOffset;
    const TaaLogBlock& image = imageOf(k);
    if (chunks && image.packed()) {
      writeRun(k);
      if (!logimage::Pieces(image.data(), image.size(), std::size_t(size), pieces))
        throw Exception("TaaBufferLogArray - a logged record image does not unpack.");
      chunks->SetPosition(at);
      // False only for bytes in the headers, which go through the run.
      if (chunks->WriteSparse(pieces.data(), pieces.size(), size)) {
        if (ReadLayer) {
          // The image is made only for a block the read layer holds.
          const std::uint8_t* bytes = nullptr;
          if (ReadLayer->HoldsAny(at, size)) {
            unpacked.resize(std::size_t(size));
            logimage::Unpack(image.data(), image.size(), unpacked.data(), std::size_t(size));
            bytes = unpacked.data();
          }
          ReadLayer->Refresh(at, bytes, size);
        }
        for (std::size_t j = k + 1; j-- > inFile && order[j].first == order[k].first;)
          Done[std::size_t(order[j].second)] = 1;
        continue;
      }
    }
    if (runSize > 0) {
      // Joined runs stay within MaxRun, so within the buffer's room.
      const std::int64_t runBytes = std::int64_t(runSize);
      const std::int64_t runEnd = runAt + runBytes;
      const std::int64_t gap = at - runEnd;
      bool joined = gap == 0 && runBytes + size <= MaxRun;
      // The next page's appended records start a run of their own, from where they lie.
      if (joined && inPlace && image.borrowed() && !followsRun(image)) joined = false;
      if (!joined && gap > 0 && gap <= MaxGap && at <= fileSize && runBytes + gap + size <= MaxRun) {
        copyRunOut();
        DataFile->SetPosition(runEnd);
        joined = DataFile->Read(run + runSize, std::int32_t(gap)) == gap;
        if (joined) runSize += std::size_t(gap);
      }
      if (!joined) writeRun(k);
    }
    if (runSize == 0) {
      runAt = at;
      runFirst = k;
      // A record's older images sit just before its newest in order.
      while (runFirst > inFile && order[runFirst - 1].first == order[k].first) --runFirst;
      inPlace = image.packed() ? nullptr : image.data();
      if (!inPlace && !run) takeRunBuffer();
    } else if (!followsRun(image)) {
      copyRunOut();
    }
    if (image.packed()) {
      if (!logimage::Unpack(image.data(), image.size(), run + runSize, std::size_t(size)))
        throw Exception("TaaBufferLogArray - a logged record image does not unpack.");
    } else if (!inPlace) {
      std::memcpy(run + runSize, image.data(), image.size());
    }
    runSize += std::size_t(size);
    assert(std::int64_t(runSize) <= std::max<std::int64_t>(MaxRun, size) && (inPlace || runSize <= RunRoom));
  }
  writeRun(order.size());
}

void TaaBufferLogArray::DropWritten(std::int32_t N, const std::vector<char>& Done) {
  N = std::clamp(N, 0, Count);
  std::vector<char> keep(std::size_t(Count), 1);
  for (std::int32_t i = 0; i < Count; ++i)
    if (i < N || (std::size_t(i) < Done.size() && Done[std::size_t(i)])) keep[std::size_t(i)] = 0;
  KeepEntries(keep);
}

void TaaBufferLogArray::KeepEntries(const std::vector<char>& Keep) {
  // The kept entries move down, oldest first, with their times; their blocks stay put.
  std::vector<std::int32_t> blocks;
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < Count; ++i) {
    if (!Keep[std::size_t(i)]) continue;
    TaaBufferLogEntry& e = Entries[std::size_t(i)];
    blocks.push_back(e.BufferIndex);
    e.BufferIndex = n;
    if (i != n) Entries[std::size_t(n)] = std::move(e);
    ++n;
  }
  if (n == 0) {
    SetCount(0);
    return;
  }
  // Blocks were added with their entries, so the kept ones are in ascending order.
  if (!std::is_sorted(blocks.begin(), blocks.end()))
    throw Exception("TaaBufferLogArray.KeepEntries - the log's blocks are out of order.");
  Buffers.KeepOnly(blocks);
  for (std::int32_t i = n; i < Count; ++i) Entries[std::size_t(i)] = {};
  LogSetCount(n, Count, Capacity, GrowDelta, ShrinkDelta, MaxDelta,
              [this](std::int32_t N) { dbcommon::ResizeExactly(Entries, N); });
  PendingRecords.Clear();
  for (std::int32_t i = 0; i < Count; ++i)
    if (Entries[std::size_t(i)].Kind == KindRecord) PendingRecords.Set(Entries[std::size_t(i)].RecNo, i);
}
