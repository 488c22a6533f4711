#include "db/engine/ETblEngine_PackedFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/common/CopyFew.h"
#include "db/common/ZeroRuns.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr std::uint8_t RootMagic[4] = {'T', 'V', 'P', 'K'};
constexpr std::uint32_t RootFormat = 1;
constexpr std::int32_t RootSpacing = 512;
constexpr std::int32_t MapEntryBytes = 16;
constexpr std::int32_t DirEntryBytes = 12;
constexpr std::uint32_t KindTokens = 1;
// Written by earlier builds, read as ever.
constexpr std::uint32_t KindDeflated = 2;
constexpr std::uint32_t KindCopies = 3;
constexpr std::uint32_t KindRuns = 4;
// Past this many chunks held in memory the oldest half goes (about 2 MiB).
constexpr std::size_t MaxSlots = 32;
// Stored extents wait in memory up to this many bytes before they go out in one write.
constexpr std::size_t PendingWriteBytes = std::size_t(1) << 20;

void Put32(std::uint8_t* P, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) P[i] = std::uint8_t(V >> (8 * i));
}
void Put64(std::uint8_t* P, std::uint64_t V) {
  for (int i = 0; i < 8; ++i) P[i] = std::uint8_t(V >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* P) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | P[i];
  return v;
}
std::uint64_t Get64(const std::uint8_t* P) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | P[i];
  return v;
}
std::uint32_t Crc(const std::uint8_t* P, std::size_t N) {
  return std::uint32_t(crc32(crc32(0L, Z_NULL, 0), P, uInt(N)));
}

bool GetVarint(const std::uint8_t*& P, const std::uint8_t* End, std::uint32_t& V) {
  V = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (P == End) return false;
    const std::uint8_t b = *P++;
    V |= std::uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

using dbcommon::CopyFew;

std::uint64_t WordAt(const std::uint8_t* P, std::size_t Word) {
  std::uint64_t w;
  std::memcpy(&w, P + Word * 8, 8);
  return w;
}

// The tokens of a chunk as copies (KindCopies): steps of a varint count of literal bytes
// and the bytes, then, unless the tokens end there, a varint copy length less CopyMin
// and a varint distance back (1 to the bytes made so far; a copy may overlap what it
// makes). No entropy coding: a chunk's tokens are a KiB or two, where deflate spent
// most of its time building and sending its Huffman trees, three times the time of the
// rest of a load of short texts, for a file about a fifth smaller.
constexpr std::size_t CopyMin = 4;
constexpr int CopyHashBits = 10;

std::uint32_t Word32(const std::uint8_t* P) {
  std::uint32_t w;
  std::memcpy(&w, P, 4);
  return w;
}

std::uint8_t* PutVarintAt(std::uint8_t* P, std::uint32_t V) {
  while (V >= 0x80) {
    *P++ = std::uint8_t(V | 0x80);
    V >>= 7;
  }
  *P++ = std::uint8_t(V);
  return P;
}

// Room for any chunk's tokens, or their copies: a varint pair per literal word at most.
constexpr std::size_t TokensRoom = std::size_t(TPackedDatFile::ChunkBytes) * 2 + 16;

// Scratch of TokensRoom bytes per thread, written through a pointer and copied out once:
// a vector grown a byte at a time checked its room at every byte.
std::uint8_t* PackScratch(int Which) {
  thread_local std::unique_ptr<std::uint8_t[]> room[2];
  if (!room[Which]) room[Which] = std::make_unique_for_overwrite<std::uint8_t[]>(TokensRoom + 64);
  return room[Which].get();
}

// False, Out left as it was, when the copies would be no smaller than the bytes.
bool PackCopies(const std::uint8_t* In, std::size_t N, std::vector<std::uint8_t>& Out) {
  // Positions plus one of the last place each hash of four bytes was seen.
  std::uint32_t seen[std::size_t(1) << CopyHashBits] = {};
  std::uint8_t* const start = PackScratch(1);
  std::uint8_t* out = start;
  std::size_t literal = 0, i = 0, misses = 0;
  auto literals = [&](std::size_t Upto) {
    out = PutVarintAt(out, std::uint32_t(Upto - literal));
    std::memcpy(out, In + literal, Upto - literal);
    out += Upto - literal;
  };
  while (i + CopyMin <= N) {
    const std::uint32_t h = (Word32(In + i) * 2654435761u) >> (32 - CopyHashBits);
    const std::size_t from = seen[h];
    seen[h] = std::uint32_t(i + 1);
    if (from == 0 || Word32(In + from - 1) != Word32(In + i)) {
      // Long runs of bytes seen nowhere before (texts) are stepped over faster.
      i += 1 + (++misses >> 5);
      continue;
    }
    misses = 0;
    const std::uint8_t* a = In + from - 1;
    std::size_t length = CopyMin;
    while (i + length + 8 <= N && WordAt(a + length, 0) == WordAt(In + i + length, 0)) length += 8;
    while (i + length < N && a[length] == In[i + length]) ++length;
    // No smaller so far (the scratch's room is never passed either).
    if (std::size_t(out - start) + (i - literal) + 16 > N) return false;
    literals(i);
    out = PutVarintAt(out, std::uint32_t(length - CopyMin));
    out = PutVarintAt(out, std::uint32_t(In + i - a));
    i += length;
    literal = i;
  }
  if (std::size_t(out - start) + 5 + (N - literal) >= N) return false;
  literals(N);
  Out.assign(start, out);
  return true;
}

// Made is the bytes written to Out (Room bytes); false for a stored form that does not
// decode within them.
bool UnpackCopies(const std::uint8_t* P, const std::uint8_t* End, std::uint8_t* Out, std::size_t Room,
                  std::size_t& Made) {
  std::size_t at = 0;
  for (;;) {
    std::uint32_t literal, length, distance;
    if (!GetVarint(P, End, literal) || literal > std::size_t(End - P) || literal > Room - at) return false;
    std::memcpy(Out + at, P, literal);
    P += literal;
    at += literal;
    if (P == End) break;
    if (!GetVarint(P, End, length) || !GetVarint(P, End, distance) || distance == 0 || distance > at ||
        std::size_t(length) + CopyMin > Room - at)
      return false;
    const std::size_t n = std::size_t(length) + CopyMin;
    const std::uint8_t* from = Out + at - distance;
    if (distance >= n) std::memcpy(Out + at, from, n);
    else
      for (std::size_t k = 0; k < n; ++k) Out[at + k] = from[k];
    at += n;
  }
  Made = at;
  return true;
}

// One inflate stream per thread, reset for each chunk of an earlier build's: setting one
// up costs more than unpacking a chunk's tokens. Raw streams with a 4 KiB window.
struct TInflater {
  z_stream S{};
  bool Ok = false;
  TInflater() { Ok = inflateInit2(&S, -12) == Z_OK; }
  ~TInflater() {
    if (Ok) inflateEnd(&S);
  }
};

// Buffers of chunks let go, for the next, across the files of a thread: fresh memory costs
// a page fault per 4 KiB, and a statement's table is a new file each time. Taken as they
// are: whoever takes one fills it whole.
std::vector<std::unique_ptr<std::uint8_t[]>>& SpareChunkBuffers() {
  thread_local std::vector<std::unique_ptr<std::uint8_t[]>> spares;
  return spares;
}

std::unique_ptr<std::uint8_t[]> TakeChunkBuffer() {
  auto& spares = SpareChunkBuffers();
  if (spares.empty()) return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[TPackedDatFile::ChunkBytes]);
  std::unique_ptr<std::uint8_t[]> b = std::move(spares.back());
  spares.pop_back();
  return b;
}

void GiveChunkBuffer(std::unique_ptr<std::uint8_t[]> Buffer) {
  auto& spares = SpareChunkBuffers();
  if (Buffer && spares.size() < 2 * MaxSlots) spares.push_back(std::move(Buffer));
}

}  // namespace

namespace {

// The image of a chunk's tokens [P, End) written to Out up to the end of the last literal
// run, which is answered: the bytes past it are zero and left as they are.
std::size_t TokensToImage(const std::uint8_t* P, const std::uint8_t* End, std::uint8_t* Out) {
  std::size_t at = 0;
  constexpr std::size_t words = TPackedDatFile::ChunkBytes / 8;
  while (P < End) {
    std::uint32_t zeros, literal;
    if (!GetVarint(P, End, zeros) || !GetVarint(P, End, literal) || std::size_t(zeros) + literal > words - at ||
        std::size_t(End - P) < std::size_t(literal) * 8)
      throw Exception("a stored chunk's runs do not fit it");
    std::memset(Out + at * 8, 0, std::size_t(zeros) * 8);
    at += zeros;
    std::memcpy(Out + at * 8, P, std::size_t(literal) * 8);
    P += std::size_t(literal) * 8;
    at += literal;
  }
  return at * 8;
}

// Calls Literal(At, Bytes, Count) for the literal bytes of each run of a chunk's byte runs
// [P, End), At where they lie in the chunk, after checking that the run fits the chunk
// and the stored bytes; raises when one does not. Answers where the last literal bytes end.
template <class LiteralFn>
std::size_t ForEachRun(const std::uint8_t* P, const std::uint8_t* End, LiteralFn Literal) {
  std::size_t at = 0, filled = 0;
  while (P < End) {
    std::uint32_t zeros, literal;
    if (!GetVarint(P, End, zeros) || !GetVarint(P, End, literal) ||
        std::size_t(zeros) + literal > std::size_t(TPackedDatFile::ChunkBytes) - at || std::size_t(End - P) < literal)
      throw Exception("a stored chunk's runs do not fit it");
    at += zeros;
    if (literal > 0) {
      Literal(at, P, std::size_t(literal));
      filled = at + literal;
    }
    P += literal;
    at += literal;
  }
  return filled;
}

// The image of a chunk's byte runs [P, End), as TokensToImage.
std::size_t RunsToImage(const std::uint8_t* P, const std::uint8_t* End, std::uint8_t* Out) {
  std::size_t made = 0;
  return ForEachRun(P, End, [&](std::size_t At, const std::uint8_t* Bytes, std::size_t Count) {
    std::memset(Out + made, 0, At - made);
    std::memcpy(Out + At, Bytes, Count);
    made = At + Count;
  });
}

// UnpackChunk without clearing the bytes past the answer, which are zero.
std::size_t UnpackChunkTo(const std::uint8_t* Stored, std::size_t Size, std::uint32_t Kind, std::uint8_t* Out,
                          std::vector<std::uint8_t>& Scratch) {
  const std::uint8_t* p = Stored;
  const std::uint8_t* end = Stored + Size;
  if (Kind == KindRuns) return RunsToImage(p, end, Out);
  if (Kind == KindDeflated) {
    thread_local TInflater f;
    // Tokens never pass a chunk and a varint pair per literal word.
    Scratch.resize(std::size_t(TPackedDatFile::ChunkBytes) * 2 + 16);
    if (!f.Ok || inflateReset(&f.S) != Z_OK) throw Exception("a stored chunk cannot be inflated");
    f.S.next_in = const_cast<std::uint8_t*>(Stored);
    f.S.avail_in = uInt(Size);
    f.S.next_out = Scratch.data();
    f.S.avail_out = uInt(Scratch.size());
    if (inflate(&f.S, Z_FINISH) != Z_STREAM_END || f.S.avail_in != 0)
      throw Exception("a stored chunk does not inflate");
    p = Scratch.data();
    end = p + f.S.total_out;
  } else if (Kind == KindCopies) {
    Scratch.resize(std::size_t(TPackedDatFile::ChunkBytes) * 2 + 16);
    std::size_t made = 0;
    if (!UnpackCopies(p, end, Scratch.data(), Scratch.size(), made))
      throw Exception("a stored chunk's copies do not fit it");
    p = Scratch.data();
    end = p + made;
  } else if (Kind != KindTokens) {
    throw Exception("a stored chunk of unknown kind " + std::to_string(Kind));
  }
  return TokensToImage(p, end, Out);
}

}  // namespace

void TPackedDatFile::PackChunk(const std::uint8_t* Chunk, std::vector<std::uint8_t>& Out, std::uint32_t& Kind) {
  TRunWriter w;
  w.Image(Chunk, ChunkBytes);
  w.Finish(Out);
  Kind = KindRuns;
}

std::uint32_t TPackedDatFile::PackChunkAs(std::uint32_t Kind, const std::uint8_t* Chunk,
                                          std::vector<std::uint8_t>& Out) {
  if (Kind != KindTokens && Kind != KindCopies) throw Exception("no stored chunk of kind " + std::to_string(Kind));
  constexpr std::size_t words = ChunkBytes / 8;
  std::uint8_t* const start = PackScratch(0);
  std::uint8_t* out = start;
  std::size_t i = 0;
  while (i < words) {
    std::size_t z = i;
    while (z < words && WordAt(Chunk, z) == 0) ++z;
    if (z == words) break;  // the rest of a chunk is zero unless told otherwise
    // A literal run ends at two zero words.
    std::size_t e = z;
    while (e < words && !(WordAt(Chunk, e) == 0 && (e + 1 == words || WordAt(Chunk, e + 1) == 0))) ++e;
    out = PutVarintAt(out, std::uint32_t(z - i));
    out = PutVarintAt(out, std::uint32_t(e - z));
    std::memcpy(out, Chunk + z * 8, (e - z) * 8);
    out += (e - z) * 8;
    i = e;
  }
  const std::vector<std::uint8_t> tokens(start, out);
  if (Kind == KindCopies && !tokens.empty() && PackCopies(tokens.data(), tokens.size(), Out)) return KindCopies;
  Out = tokens;
  return KindTokens;
}

void TPackedDatFile::UnpackChunk(const std::uint8_t* Stored, std::size_t Size, std::uint32_t Kind, std::uint8_t* Out,
                                 std::vector<std::uint8_t>& Scratch) {
  std::size_t filled = 0;
  try {
    filled = UnpackChunkTo(Stored, Size, Kind, Out, Scratch);
  } catch (const Exception&) {
    std::memset(Out, 0, std::size_t(ChunkBytes));
    throw;
  }
  std::memset(Out + filled, 0, std::size_t(ChunkBytes) - filled);
}

// ---------------------------------------------------------------------------------
// TRunWriter

namespace {

// A stored form of byte runs never takes more: each run but the first stands for at
// least MinZeroRun zeros and a literal byte, and its head takes at most six bytes.
constexpr std::size_t RunsRoom = std::size_t(TPackedDatFile::ChunkBytes) * 3 / 2 + 64;
constexpr std::size_t RunHeadRoom = 10;

// A writer's room, kept per thread for the next: a load makes a writer for every chunk.
std::vector<std::unique_ptr<std::uint8_t[]>>& SpareRunRooms() {
  thread_local std::vector<std::unique_ptr<std::uint8_t[]>> spares;
  return spares;
}

}  // namespace

TPackedDatFile::TRunWriter::TRunWriter() {
  auto& spares = SpareRunRooms();
  if (spares.empty()) {
    Out = std::make_unique_for_overwrite<std::uint8_t[]>(RunsRoom);
  } else {
    Out = std::move(spares.back());
    spares.pop_back();
  }
}

TPackedDatFile::TRunWriter::~TRunWriter() {
  auto& spares = SpareRunRooms();
  if (Out && spares.size() < 2 * MaxSlots) spares.push_back(std::move(Out));
}

void TPackedDatFile::TRunWriter::OpenRun() {
  // The zeros' count goes first and one byte is kept for the literal bytes' count: a
  // run's literal bytes then go where they stay (past 127 of them the bytes move).
  LiteralAt = std::size_t(PutVarintAt(Out.get() + Closed, ZerosBefore) - Out.get()) + 1;
  OpenBytes = 0;
  Open = true;
}

void TPackedDatFile::TRunWriter::CloseRun() {
  std::uint8_t* count = Out.get() + LiteralAt - 1;
  if (OpenBytes < 0x80) {
    *count = std::uint8_t(OpenBytes);
    Closed = LiteralAt + OpenBytes;
  } else {
    std::uint8_t head[RunHeadRoom];
    const std::size_t h = std::size_t(PutVarintAt(head, std::uint32_t(OpenBytes)) - head);
    std::memmove(count + h, Out.get() + LiteralAt, OpenBytes);
    std::memcpy(count, head, h);
    Closed = LiteralAt - 1 + h + OpenBytes;
  }
  Open = false;
  ZerosBefore = 0;
}

void TPackedDatFile::TRunWriter::Literal(const std::uint8_t* Bytes, std::size_t Count) {
  if (Count == 0) return;
  At += std::int32_t(Count);
  if (!Open) {
    ZerosBefore += ZerosAfter;
    OpenRun();
  } else if (ZerosAfter < MinZeroRun) {
    // A short run of zeros costs less among the literal bytes than as a run's head.
    std::memset(Out.get() + LiteralAt + OpenBytes, 0, ZerosAfter);
    OpenBytes += ZerosAfter;
  } else {
    CloseRun();
    ZerosBefore = ZerosAfter;
    OpenRun();
  }
  ZerosAfter = 0;
  CopyFew(Out.get() + LiteralAt + OpenBytes, Bytes, Count);
  OpenBytes += Count;
}

void TPackedDatFile::TRunWriter::Zeros(std::size_t Count) {
  At += std::int32_t(Count);
  ZerosAfter += std::uint32_t(Count);
}

void TPackedDatFile::TRunWriter::Image(const std::uint8_t* Bytes, std::size_t Count) {
  static_assert(MinZeroRun == 16);  // the runs ForEachZeroRun finds
  std::size_t literal = 0;
  dbcommon::ForEachZeroRun(Bytes, 0, Count, [&](std::size_t At, std::size_t End) {
    Literal(Bytes + literal, At - literal);
    Zeros(End - At);
    literal = End;
  });
  std::size_t end = Count;
  while (end > literal && Bytes[end - 1] == 0) --end;
  Literal(Bytes + literal, end - literal);
  Zeros(Count - end);
}

void TPackedDatFile::TRunWriter::Finish(std::vector<std::uint8_t>& Stored) const {
  Stored.assign(Out.get(), Out.get() + (Open ? LiteralAt - 1 : Closed));
  if (!Open) return;
  std::uint8_t head[RunHeadRoom];
  std::uint8_t* end = PutVarintAt(head, std::uint32_t(OpenBytes));
  Stored.insert(Stored.end(), head, end);
  const std::uint8_t* open = Out.get() + LiteralAt;
  Stored.insert(Stored.end(), open, open + OpenBytes);
}

std::string TPackedDatFile::KeptName() const {
  const TAbstractPlainFileSystem* store = Raw->FileSystem;
  return (store ? store->Name + '\n' + std::to_string(int(store->StoreType)) : std::string()) + '\n' + Raw->FileName;
}

TPackedDatFile::TPackedDatFile(TAbstractFile* Raw, std::int64_t Prefix, bool Create, TKeptLayouts* Kept)
    : TAbstractFile(Raw->FileSystem, Raw->FileName, Raw->ReadOnly, Raw->Exclusive), Raw(Raw), Prefix(Prefix),
      Kept(Kept) {
  StoredEnd = Prefix + RootArea;
  if (Create) {
    LogicalSize = Prefix;
    Raw->SetSize(Prefix + RootArea);
    RootSlot = 1;
    Changed = true;
    Flush();
  } else {
    LoadRoot();
  }
}

TPackedDatFile::~TPackedDatFile() {
  // What the last root counts, for the next open; not after changes it does not count.
  if (Kept && RootRead && !HasChanges()) {
    try {
      TKeptLayout k;
      std::memcpy(k.Root, LastRoot, RootBytes);
      k.Chunks = std::move(Chunks);
      k.Loaded = std::move(MapPageLoaded);
      // Every held chunk is clean, its image the root's; the most recent go first.
      k.Images = std::move(Warm);
      for (auto& [chunk, slot] : Slots)
        if (!slot.Writer && k.Images.size() < MaxWarm) k.Images[chunk] = std::move(slot);
      const std::size_t bytes = k.Bytes();
      Kept->Keep(KeptName(), std::move(k), bytes);
    } catch (const std::bad_alloc&) {
      // Nothing kept: the next open reads the map pages.
    }
  }
  for (auto& [chunk, slot] : Slots)
    if (slot.Bytes) GiveChunkBuffer(std::move(slot.Bytes));
}

void TPackedDatFile::Damaged(const std::string& Reason) const {
  throw Exception("Table file " + FileName + " is damaged: " + Reason);
}

void TPackedDatFile::RawRead(std::int64_t At, void* Data, std::int64_t Size) {
  Raw->SetPosition(At);
  Raw->ReadBuffer(Data, std::int32_t(Size));
}

void TPackedDatFile::ReadExtent(std::int64_t At, std::uint8_t* Data, std::int64_t Size) {
  const bool follows = At == AheadNext;
  AheadNext = At + Size;
  if (At >= AheadAt && At + Size <= AheadAt + std::int64_t(Ahead.size())) {
    std::memcpy(Data, Ahead.data() + (At - AheadAt), std::size_t(Size));
    return;
  }
  const std::int64_t n = std::min(std::max(Size, ReadAheadBytes), Raw->GetSize() - At);
  if (!follows || n <= Size) {
    RawRead(At, Data, Size);
    return;
  }
  Ahead.resize(std::size_t(n));
  AheadAt = At;
  try {
    RawRead(At, Ahead.data(), n);
  } catch (...) {
    Ahead.clear();
    throw;
  }
  std::memcpy(Data, Ahead.data(), std::size_t(Size));
}

void TPackedDatFile::RawWrite(std::int64_t At, const void* Data, std::int64_t Size) {
  Ahead.clear();
  Raw->SetPosition(At);
  Raw->WriteBuffer(Data, std::int32_t(Size));
}

void TPackedDatFile::WriteExtent(std::int64_t At, const std::uint8_t* Data, std::size_t Size) {
  if (PendingBytes.empty() || At != PendingAt + std::int64_t(PendingBytes.size())) {
    WritePending();
    PendingAt = At;
  }
  PendingBytes.insert(PendingBytes.end(), Data, Data + Size);
  if (PendingBytes.size() >= PendingWriteBytes) WritePending();
}

void TPackedDatFile::WritePending() {
  if (PendingBytes.empty()) return;
  RawWrite(PendingAt, PendingBytes.data(), std::int64_t(PendingBytes.size()));
  PendingBytes.clear();
}

void TPackedDatFile::LoadRoot() {
  const std::int64_t rawSize = Raw->GetSize();
  if (rawSize < Prefix) Damaged("it is shorter than its headers");
  int best = -1;
  std::uint8_t roots[2][RootBytes];
  for (int s = 0; s < 2; ++s) {
    const std::int64_t at = Prefix + std::int64_t(s) * RootSpacing;
    if (at + RootBytes > rawSize) continue;
    RawRead(at, roots[s], RootBytes);
    const std::uint8_t* r = roots[s];
    if (std::memcmp(r, RootMagic, 4) != 0 || Get32(r + 4) != RootFormat || Get32(r + 44) != Crc(r, 44)) continue;
    if (best < 0 || Get64(r + 8) > Get64(roots[best] + 8)) best = s;
  }
  if (best < 0) {
    // Made and killed before its first root: an empty table.
    if (rawSize > Prefix + RootArea) Damaged("no root of its records is whole");
    LogicalSize = Prefix;
    RootSlot = 1;
    return;
  }
  const std::uint8_t* r = roots[best];
  std::memcpy(LastRoot, r, RootBytes);
  RootRead = true;
  RootSlot = best;
  Sequence = Get64(r + 8);
  LogicalSize = std::int64_t(Get64(r + 16));
  Directory.Offset = std::int64_t(Get64(r + 24));
  Directory.Length = Get32(r + 32);
  const std::int64_t chunkCount = Get32(r + 36);
  if (LogicalSize < Prefix) Damaged("its size is below its headers");
  if (LogicalSize > (std::int64_t(1) << 48)) Damaged("its size is past what a table holds");
  if (chunkCount != (LogicalSize - Prefix + ChunkBytes - 1) / ChunkBytes)
    Damaged("its chunk count does not fit its size");
  const std::int64_t pages = (chunkCount + MapPageChunks - 1) / MapPageChunks;
  // Every map page has its place in the directory, which lies in the file: a count past
  // that is damage, found before room is taken for it.
  if (pages * DirEntryBytes + 4 > rawSize) Damaged("its directory runs past the file");
  auto check = [&](std::int64_t Offset, std::int64_t Length, const char* What) {
    if (Offset < Prefix + RootArea || Length <= 0 || Offset + Length > rawSize)
      Damaged(std::string(What) + " lies outside the file");
  };
  Chunks.assign(std::size_t(chunkCount), TExtent{});
  ChunkPending.assign(std::size_t(chunkCount), 0);
  MapPages.assign(std::size_t(pages), TExtent{});
  MapPageDirty.assign(std::size_t(pages), 0);
  MapPageLoaded.assign(std::size_t(pages), 0);
  OpenRawSize = rawSize;
  if (pages > 0) {
    if (Directory.Length != pages * DirEntryBytes + 4) Damaged("its directory has the wrong length");
    check(Directory.Offset, Directory.Length, "the directory");
    std::vector<std::uint8_t> dir(Directory.Length);
    RawRead(Directory.Offset, dir.data(), Directory.Length);
    if (Get32(dir.data() + Directory.Length - 4) != Crc(dir.data(), Directory.Length - 4))
      Damaged("its directory's checksum does not match");
    for (std::int64_t p = 0; p < pages; ++p) {
      TExtent& m = MapPages[std::size_t(p)];
      m.Offset = std::int64_t(Get64(dir.data() + p * DirEntryBytes));
      m.Length = Get32(dir.data() + p * DirEntryBytes + 8);
      const std::int64_t n = std::min<std::int64_t>(MapPageChunks, chunkCount - p * MapPageChunks);
      if (m.Length != n * MapEntryBytes + 4) Damaged("a map page has the wrong length");
      check(m.Offset, m.Length, "a map page");
    }
  } else if (Directory.Offset != 0) {
    Damaged("an empty table has a directory");
  }
  // The entries this root counts, as this store's last close of the file left them.
  if (std::optional<TKeptLayout> k = Kept ? Kept->Take(KeptName()) : std::nullopt; k &&
      std::memcmp(k->Root, LastRoot, RootBytes) == 0 && k->Chunks.size() == Chunks.size() &&
      k->Loaded.size() == MapPageLoaded.size()) {
    Chunks = std::move(k->Chunks);
    MapPageLoaded = std::move(k->Loaded);
    for (auto& [chunk, image] : k->Images)
      if (chunk < chunkCount) Warm.emplace(chunk, std::move(image));
  }
  // The free room (and the check that no two extents overlap) waits for the first change.
  LayoutKnown = false;
}

void TPackedDatFile::LoadMapPage(std::int64_t Page) {
  if (MapPageLoaded[std::size_t(Page)]) return;
  const TExtent& m = MapPages[std::size_t(Page)];
  const std::int64_t first = Page * MapPageChunks;
  const std::int64_t n = std::min<std::int64_t>(MapPageChunks, std::int64_t(Chunks.size()) - first);
  std::vector<std::uint8_t>& page = Scratch;
  page.resize(m.Length);
  RawRead(m.Offset, page.data(), m.Length);
  if (Get32(page.data() + m.Length - 4) != Crc(page.data(), m.Length - 4))
    Damaged("a map page's checksum does not match");
  for (std::int64_t k = 0; k < n; ++k) {
    TExtent& c = Chunks[std::size_t(first + k)];
    const std::uint8_t* e = page.data() + k * MapEntryBytes;
    c.Offset = std::int64_t(Get64(e));
    c.Length = Get32(e + 8);
    c.Kind = Get32(e + 12);
    if (c.Offset == 0) continue;
    if ((c.Kind != KindTokens && c.Kind != KindDeflated && c.Kind != KindCopies && c.Kind != KindRuns) ||
        c.Length > std::uint32_t(ChunkBytes) * 2)
      Damaged("a chunk's entry is not one this build writes");
    if (c.Offset < Prefix + RootArea || c.Length == 0 || c.Offset + std::int64_t(c.Length) > OpenRawSize)
      Damaged("a chunk lies outside the file");
  }
  MapPageLoaded[std::size_t(Page)] = 1;
}

void TPackedDatFile::EnsureLayout() {
  if (LayoutKnown) return;
  for (std::size_t p = 0; p < MapPages.size(); ++p) LoadMapPage(std::int64_t(p));
  // Only what the last root counts is in the lists yet: every change calls this first.
  // An extent that begins where the one before it ends joins it: a flush writes the
  // chunks it stores one after another, so a table of a million rows has some 47,000
  // chunks but a few thousand such runs, and only those are sorted (a sort of every
  // extent at each statement's first change was a tenth of the statement). Joining only
  // touching neighbours keeps every overlap for the check below.
  std::vector<std::pair<std::int64_t, std::int64_t>> used;
  auto add = [&used](std::int64_t Offset, std::int64_t Length) {
    if (!used.empty() && used.back().first + used.back().second == Offset) used.back().second += Length;
    else used.emplace_back(Offset, Length);
  };
  for (const TExtent& c : Chunks)
    if (c.Offset != 0) add(c.Offset, c.Length);
  for (const TExtent& m : MapPages)
    if (m.Offset != 0) add(m.Offset, m.Length);
  if (Directory.Offset != 0) add(Directory.Offset, Directory.Length);
  std::sort(used.begin(), used.end());
  std::int64_t at = Prefix + RootArea;
  for (const auto& [offset, length] : used) {
    if (offset < at) Damaged("two of its extents overlap");
    if (offset > at) FreeRuns[at] = offset - at;
    at = offset + length;
  }
  StoredEnd = at;
  LayoutKnown = true;
}

void TPackedDatFile::WriteRoot() {
  std::uint8_t r[RootBytes] = {};
  std::memcpy(r, RootMagic, 4);
  Put32(r + 4, RootFormat);
  Put64(r + 8, Sequence + 1);
  Put64(r + 16, std::uint64_t(LogicalSize));
  Put64(r + 24, std::uint64_t(Directory.Offset));
  Put32(r + 32, Directory.Length);
  Put32(r + 36, std::uint32_t(Chunks.size()));
  Put32(r + 44, Crc(r, 44));
  const int slot = 1 - RootSlot;
  RawWrite(Prefix + std::int64_t(slot) * RootSpacing, r, RootBytes);
  std::memcpy(LastRoot, r, RootBytes);
  RootRead = true;
  RootSlot = slot;
  ++Sequence;
}

std::int64_t TPackedDatFile::Allocate(std::int64_t Size) {
  EnsureLayout();
  for (auto it = FreeRuns.begin(); it != FreeRuns.end(); ++it) {
    if (it->second < Size) continue;
    const std::int64_t at = it->first, rest = it->second - Size;
    FreeRuns.erase(it);
    if (rest > 0) FreeRuns[at + Size] = rest;
    return at;
  }
  const std::int64_t at = StoredEnd;
  StoredEnd += Size;
  return at;
}

void TPackedDatFile::Release(std::int64_t Offset, std::int64_t Size) {
  if (Offset <= 0 || Size <= 0) return;
  EnsureLayout();
  auto next = FreeRuns.lower_bound(Offset);
  if (next != FreeRuns.end() && Offset + Size == next->first) {
    Size += next->second;
    next = FreeRuns.erase(next);
  }
  if (next != FreeRuns.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == Offset) {
      Offset = prev->first;
      Size += prev->second;
      FreeRuns.erase(prev);
    }
  }
  if (Offset + Size == StoredEnd) StoredEnd = Offset;
  else FreeRuns[Offset] = Size;
}

void TPackedDatFile::ReleaseChunkExtent(std::int64_t Chunk) {
  EnsureLayout();
  TExtent& e = Chunks[std::size_t(Chunk)];
  if (e.Offset != 0) {
    if (ChunkPending[std::size_t(Chunk)]) Release(e.Offset, e.Length);
    else FreeAtRoot.emplace_back(e.Offset, e.Length);
  }
  e = TExtent{};
  ChunkPending[std::size_t(Chunk)] = 0;
  MapPageDirty[std::size_t(Chunk / MapPageChunks)] = 1;
  Changed = true;
}

void TPackedDatFile::EnsureChunks(std::int64_t Count) {
  if (std::int64_t(Chunks.size()) >= Count) return;
  EnsureLayout();
  const std::int64_t from = std::int64_t(Chunks.size());
  Chunks.resize(std::size_t(Count));
  ChunkPending.resize(std::size_t(Count), 0);
  const std::int64_t pages = (Count + MapPageChunks - 1) / MapPageChunks;
  MapPages.resize(std::size_t(pages));
  MapPageDirty.resize(std::size_t(pages), 0);
  MapPageLoaded.resize(std::size_t(pages), 1);
  for (std::int64_t p = from / MapPageChunks; p < pages; ++p) MapPageDirty[std::size_t(p)] = 1;
  Changed = true;
}

TPackedDatFile::TSlot* TPackedDatFile::Held(std::int64_t Chunk) {
  if (Chunk == LastHeld && LastSlot) return LastSlot;
  const auto it = Slots.find(Chunk);
  if (it == Slots.end()) return nullptr;
  LastHeld = Chunk;
  LastSlot = &it->second;
  return LastSlot;
}

TPackedDatFile::TSlot& TPackedDatFile::SlotFor(std::int64_t Chunk, bool ForWrite, bool Whole, bool AsRuns) {
  TSlot* held = Held(Chunk);
  if (!held) {
    if (auto warm = Warm.find(Chunk); warm != Warm.end()) {
      held = &Slots.emplace(Chunk, std::move(warm->second)).first->second;
      Warm.erase(warm);
    } else {
      TSlot slot;
      if (Chunk < std::int64_t(Chunks.size()) && !Whole) LoadMapPage(Chunk / MapPageChunks);
      const TExtent e = Chunk < std::int64_t(Chunks.size()) && !Whole ? Chunks[std::size_t(Chunk)] : TExtent{};
      if (Whole) {
        // Written whole next: a load's chunks were zeroed (or read) only to be overwritten.
        slot.Bytes = TakeChunkBuffer();
      } else if (e.Offset != 0) {
        Packed.resize(e.Length);
        if (!PendingBytes.empty() && e.Offset < PendingAt + std::int64_t(PendingBytes.size()) &&
            PendingAt < e.Offset + std::int64_t(e.Length))
          WritePending();
        ReadExtent(e.Offset, Packed.data(), e.Length);
        try {
          if (AsRuns && e.Kind == KindRuns) {
            slot.Runs = ReadRuns(Packed.data(), Packed.size());
            slot.Filled = std::int32_t(slot.Runs->End);
          } else {
            slot.Bytes = TakeChunkBuffer();
            // The zeros past its last literal run are left to Filled.
            slot.Filled = std::int32_t(UnpackChunkTo(Packed.data(), Packed.size(), e.Kind, slot.Bytes.get(), Scratch));
          }
        } catch (const Exception& x) {
          Damaged(x.Message);
        }
      } else {
        slot.Bytes = TakeChunkBuffer();
        slot.Filled = 0;
      }
      held = &Slots.emplace(Chunk, std::move(slot)).first->second;
    }
  }
  held->Stamp = ++Clock;
  if (!AsRuns || ForWrite || held->Writer) Image(*held);
  if (ForWrite) {
    EnsureLayout();
    held->Dirty = true;
  }
  return *held;
}

void TPackedDatFile::Image(TSlot& Slot) {
  if (!Slot.Writer && !Slot.Runs) return;
  std::unique_ptr<std::uint8_t[]> bytes = TakeChunkBuffer();
  if (Slot.Writer) Slot.Writer->Finish(Packed);
  const std::vector<std::uint8_t>& runs = Slot.Writer ? Packed : Slot.Runs->Stored;
  Slot.Filled = std::int32_t(RunsToImage(runs.data(), runs.data() + runs.size(), bytes.get()));
  Slot.Bytes = std::move(bytes);
  Slot.Writer.reset();
  Slot.Runs.reset();
}

std::unique_ptr<TPackedDatFile::TStoredRuns> TPackedDatFile::ReadRuns(const std::uint8_t* Stored, std::size_t Size) {
  auto runs = std::make_unique<TPackedDatFile::TStoredRuns>();
  runs->Stored.assign(Stored, Stored + Size);
  // Each run takes two bytes of head and a literal byte at least.
  runs->Index.reserve(Size / 3 + 1);
  const std::uint8_t* const start = runs->Stored.data();
  runs->End =
      std::uint32_t(ForEachRun(start, start + Size, [&](std::size_t At, const std::uint8_t* Bytes, std::size_t Count) {
        runs->Index.push_back({std::uint32_t(At), std::uint32_t(Count), std::uint32_t(Bytes - start)});
      }));
  return runs;
}

std::size_t TPackedDatFile::TStoredRuns::FirstPast(std::uint32_t Off) const {
  // Near where the last read ended, for reads in order.
  const auto endsPast = [&](std::size_t K) { return Index[K].At + Index[K].Length > Off; };
  std::size_t first = std::min(Next, Index.size());
  if (first > 0 && endsPast(first - 1))
    return std::size_t(std::upper_bound(Index.begin(), Index.end(), Off,
                                        [](std::uint32_t At, const TRun& R) { return At < R.At + R.Length; }) -
                       Index.begin());
  while (first < Index.size() && !endsPast(first)) ++first;
  return first;
}

void TPackedDatFile::TStoredRuns::Read(std::uint32_t Off, std::uint32_t Count, std::uint8_t* Out) const {
  const std::uint32_t end = Off + Count;
  auto run = Index.begin() + std::ptrdiff_t(FirstPast(Off));
  std::uint32_t at = Off;
  for (; run != Index.end() && run->At < end; ++run) {
    if (run->At > at) {
      std::memset(Out + (at - Off), 0, run->At - at);
      at = run->At;
    }
    const std::uint32_t stop = std::min(end, run->At + run->Length);
    CopyFew(Out + (at - Off), Stored.data() + run->From + (at - run->At), stop - at);
    at = stop;
  }
  Next = std::size_t(run - Index.begin());
  if (Next > 0) --Next;  // the last run copied may go on past end
  if (at < end) std::memset(Out + (at - Off), 0, end - at);
}

TPackedDatFile::TSlot* TPackedDatFile::WriterSlot(std::int64_t Chunk, std::int64_t Off) {
  TSlot* held = Held(Chunk);
  if (!held) {
    if (Chunk < std::int64_t(Chunks.size())) LoadMapPage(Chunk / MapPageChunks);
    const bool stored = Chunk < std::int64_t(Chunks.size()) && Chunks[std::size_t(Chunk)].Offset != 0;
    if (stored || Warm.count(Chunk) != 0) {
      held = &SlotFor(Chunk, false, false, true);
    } else {
      TSlot slot;
      slot.Writer = std::make_unique<TRunWriter>();
      slot.Filled = 0;
      held = &Slots.emplace(Chunk, std::move(slot)).first->second;
    }
  }
  TSlot& slot = *held;
  if (!slot.Writer) {
    // Its bytes from Off on are zero: those before become its runs.
    if (slot.Filled > Off) return nullptr;
    auto writer = std::make_unique<TRunWriter>();
    if (slot.Runs) {
      for (const TStoredRuns::TRun& r : slot.Runs->Index) {
        writer->Zeros(r.At - std::uint32_t(writer->Position()));
        writer->Literal(slot.Runs->Stored.data() + r.From, r.Length);
      }
      slot.Runs.reset();
    } else {
      writer->Image(slot.Bytes.get(), std::size_t(slot.Filled));
      GiveChunkBuffer(std::move(slot.Bytes));
    }
    slot.Writer = std::move(writer);
  } else if (slot.Writer->Position() > Off) {
    return nullptr;
  }
  EnsureLayout();
  slot.Dirty = true;
  slot.Stamp = ++Clock;
  return &slot;
}

void TPackedDatFile::FillTo(TSlot& Slot, std::int64_t Off, std::int64_t End) {
  if (End <= Slot.Filled) return;
  if (Off > Slot.Filled) std::memset(Slot.Bytes.get() + Slot.Filled, 0, std::size_t(Off - Slot.Filled));
  Slot.Filled = std::int32_t(End);
}

void TPackedDatFile::StoreSlot(std::int64_t Chunk, TSlot& Slot) {
  std::uint32_t kind = 0;
  if (Slot.Writer) {
    Slot.Writer->Finish(Packed);
    kind = KindRuns;
  } else {
    // The chunk is packed whole: its unfilled tail is cleared for that.
    FillTo(Slot, ChunkBytes, ChunkBytes);
    PackChunk(Slot.Bytes.get(), Packed, kind);
  }
  EnsureChunks(Chunk + 1);
  ReleaseChunkExtent(Chunk);
  if (!Packed.empty()) {
    const std::int64_t at = Allocate(std::int64_t(Packed.size()));
    WriteExtent(at, Packed.data(), Packed.size());
    Chunks[std::size_t(Chunk)] = {at, std::uint32_t(Packed.size()), kind};
    ChunkPending[std::size_t(Chunk)] = 1;
  }
  Slot.Dirty = false;
}

void TPackedDatFile::TrimSlots() {
  if (Slots.size() <= MaxSlots) return;
  std::vector<std::pair<std::uint64_t, std::int64_t>> byAge;
  byAge.reserve(Slots.size());
  for (const auto& [chunk, slot] : Slots) byAge.emplace_back(slot.Stamp, chunk);
  std::sort(byAge.begin(), byAge.end());
  for (std::size_t k = 0; k < byAge.size() / 2; ++k) {
    auto it = Slots.find(byAge[k].second);
    if (it->second.Dirty) StoreSlot(it->first, it->second);
    DropSlot(it, true);
  }
}

void TPackedDatFile::DropSlot(std::map<std::int64_t, TSlot>::iterator It, bool Warmable) {
  if (Warmable && !It->second.Dirty && !It->second.Writer && Warm.size() < MaxWarm)
    Warm.emplace(It->first, std::move(It->second));
  else GiveChunkBuffer(std::move(It->second.Bytes));
  if (&It->second == LastSlot) LastSlot = nullptr;
  Slots.erase(It);
}

std::int64_t TPackedDatFile::Seek(std::int64_t Offset, int Origin) {
  std::int64_t to = Offset;
  if (Origin == 1) to = Position + Offset;
  else if (Origin == 2) to = LogicalSize + Offset;
  Position = std::max<std::int64_t>(to, 0);
  return Position;
}

std::int32_t TPackedDatFile::Read(void* Buffer, std::int32_t Count) {
  const std::int64_t n = std::clamp<std::int64_t>(LogicalSize - Position, 0, std::max(Count, 0));
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int64_t done = 0;
  while (done < n) {
    const std::int64_t at = Position + done;
    if (at < Prefix) {
      const std::int64_t part = std::min(n - done, Prefix - at);
      RawRead(at, out + done, part);
      done += part;
      continue;
    }
    const std::int64_t chunk = (at - Prefix) / ChunkBytes, in = (at - Prefix) % ChunkBytes;
    const std::int64_t part = std::min(n - done, std::int64_t(ChunkBytes) - in);
    if (chunk < std::int64_t(Chunks.size())) LoadMapPage(chunk / MapPageChunks);
    const bool stored = chunk < std::int64_t(Chunks.size()) && Chunks[std::size_t(chunk)].Offset != 0;
    if (!stored && !Held(chunk)) {
      std::memset(out + done, 0, std::size_t(part));
    } else {
      const TSlot& slot = SlotFor(chunk, false, false, true);
      if (slot.Runs) {
        slot.Runs->Read(std::uint32_t(in), std::uint32_t(part), out + done);
      } else {
        const std::int64_t filled = std::clamp<std::int64_t>(slot.Filled - in, 0, part);
        std::memcpy(out + done, slot.Bytes.get() + in, std::size_t(filled));
        std::memset(out + done + filled, 0, std::size_t(part - filled));
      }
      TrimSlots();
    }
    done += part;
  }
  Position += n;
  return std::int32_t(n);
}

bool TPackedDatFile::RecordLiterals(std::int64_t At, std::int32_t Size, std::vector<TLiteral>& Out) {
  Out.clear();
  if (At < Prefix || Size < 0 || At + Size > LogicalSize) return false;
  // Before any slot is taken: what they give stays until the next call.
  TrimSlots();
  for (std::int64_t done = 0; done < Size;) {
    const std::int64_t chunk = (At + done - Prefix) / ChunkBytes;
    const std::uint32_t in = std::uint32_t((At + done - Prefix) % ChunkBytes);
    const std::uint32_t part = std::uint32_t(std::min<std::int64_t>(Size - done, ChunkBytes - std::int64_t(in)));
    const std::uint32_t base = std::uint32_t(done);  // where the chunk's part lies in the record
    done += part;
    if (!Held(chunk)) {
      if (chunk < std::int64_t(Chunks.size())) LoadMapPage(chunk / MapPageChunks);
      if (chunk >= std::int64_t(Chunks.size()) || Chunks[std::size_t(chunk)].Offset == 0) continue;  // all zero
    }
    const TSlot& slot = SlotFor(chunk, false, false, true);
    if (!slot.Runs) {
      const std::uint32_t filled = std::uint32_t(std::clamp<std::int64_t>(slot.Filled - std::int64_t(in), 0, part));
      if (filled > 0) Out.push_back({base, filled, slot.Bytes.get() + in});
      continue;
    }
    const TStoredRuns& runs = *slot.Runs;
    const std::uint32_t end = in + part;
    std::size_t k = runs.FirstPast(in);
    for (; k < runs.Index.size() && runs.Index[k].At < end; ++k) {
      const TStoredRuns::TRun& r = runs.Index[k];
      const std::uint32_t a = std::max(r.At, in), b = std::min(r.At + r.Length, end);
      Out.push_back({base + a - in, b - a, runs.Stored.data() + r.From + (a - r.At)});
    }
    runs.Next = k > 0 ? k - 1 : 0;
  }
  return true;
}

void TPackedDatFile::GatherLiterals(const std::vector<TLiteral>& Literals, std::uint32_t Offset, std::uint32_t Size,
                                    std::uint8_t* Dest) {
  std::memset(Dest, 0, Size);
  const std::uint32_t end = Offset + Size;
  for (const TLiteral& l : Literals) {
    if (l.At >= end) break;
    if (l.At + l.Length <= Offset) continue;
    const std::uint32_t a = std::max(l.At, Offset), b = std::min(l.At + l.Length, end);
    CopyFew(Dest + (a - Offset), l.Bytes + (a - l.At), b - a);
  }
}

std::string_view TPackedDatFile::TextOfLiterals(const std::vector<TLiteral>& Literals, std::uint32_t Offset,
                                                std::uint32_t Size, std::uint8_t* Scratch) {
  std::size_t k = 0;
  while (k < Literals.size() && Literals[k].At + Literals[k].Length <= Offset) ++k;
  // A zero byte first: the empty text.
  if (k == Literals.size() || Literals[k].At > Offset) return {};
  const TLiteral& l = Literals[k];
  const char* from = reinterpret_cast<const char*>(l.Bytes + (Offset - l.At));
  const std::uint32_t avail = std::min(l.At + l.Length, Offset + Size) - Offset;
  if (const void* zero = std::memchr(from, 0, avail)) return {from, std::size_t(static_cast<const char*>(zero) - from)};
  // To the end of its slot, or of its literal with zeros after it.
  if (avail == Size || k + 1 == Literals.size() || Literals[k + 1].At > l.At + l.Length) return {from, avail};
  // Literals that meet: the slot gathered.
  GatherLiterals(Literals, Offset, Size, Scratch);
  const auto* text = reinterpret_cast<const char*>(Scratch);
  return {text, std::size_t(std::find(text, text + Size, '\0') - text)};
}

std::int32_t TPackedDatFile::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const std::int64_t at = Position + done;
    if (at < Prefix) {
      const std::int64_t part = std::min(Count - done, Prefix - at);
      RawWrite(at, in + done, part);
      done += part;
      continue;
    }
    const std::int64_t chunk = (at - Prefix) / ChunkBytes, off = (at - Prefix) % ChunkBytes;
    const std::int64_t part = std::min(Count - done, std::int64_t(ChunkBytes) - off);
    EnsureChunks(chunk + 1);
    TSlot& slot = SlotFor(chunk, true, part == ChunkBytes);
    FillTo(slot, off, off + part);
    std::memcpy(slot.Bytes.get() + off, in + done, std::size_t(part));
    Changed = true;
    TrimSlots();
    done += part;
  }
  Position += Count;
  LogicalSize = std::max(LogicalSize, Position);
  return Count;
}

bool TPackedDatFile::WriteSparse(const TImagePiece* Pieces, std::size_t N, std::int32_t Count) {
  if (Count <= 0) return true;
  if (Position < Prefix) return false;
  std::int64_t total = 0;
  for (std::size_t k = 0; k < N; ++k) total += std::int64_t(Pieces[k].LiteralBytes) + Pieces[k].Zeros;
  if (total != Count) throw Exception("Table file " + FileName + ": a write's pieces do not give its bytes");
  std::size_t piece = 0;
  std::uint32_t used = 0;  // of Pieces[piece], its literal bytes first
  // The next Size bytes of the pieces, to Literal(Bytes, Count) and Zeros(Count).
  const auto give = [&](std::int64_t Size, const auto& Literal, const auto& Zeros) {
    while (Size > 0) {
      const TImagePiece& p = Pieces[piece];
      const std::uint64_t whole = std::uint64_t(p.LiteralBytes) + p.Zeros;
      if (used == whole) {
        ++piece;
        used = 0;
        continue;
      }
      std::uint32_t n;
      if (used < p.LiteralBytes) {
        n = std::uint32_t(std::min<std::int64_t>(Size, p.LiteralBytes - used));
        Literal(p.Literal + used, std::size_t(n));
      } else {
        n = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(Size), whole - used));
        Zeros(std::size_t(n));
      }
      used += n;
      Size -= n;
    }
  };
  for (std::int64_t done = 0; done < Count;) {
    const std::int64_t at = Position + done;
    const std::int64_t chunk = (at - Prefix) / ChunkBytes, off = (at - Prefix) % ChunkBytes;
    const std::int64_t part = std::min(Count - done, std::int64_t(ChunkBytes) - off);
    EnsureChunks(chunk + 1);
    if (TSlot* writer = WriterSlot(chunk, off)) {
      TRunWriter& w = *writer->Writer;
      w.Zeros(std::size_t(off - w.Position()));
      if (part == Count) {
        // A record within one chunk (most of them): its pieces go to the writer as they are.
        for (std::size_t k = 0; k < N; ++k) {
          w.Literal(Pieces[k].Literal, Pieces[k].LiteralBytes);
          w.Zeros(Pieces[k].Zeros);
        }
      } else {
        give(
            part, [&](const std::uint8_t* P, std::size_t K) { w.Literal(P, K); }, [&](std::size_t K) { w.Zeros(K); });
      }
    } else {
      TSlot& slot = SlotFor(chunk, true, off == 0 && part == ChunkBytes);
      FillTo(slot, off, off + part);
      std::uint8_t* to = slot.Bytes.get() + off;
      give(
          part,
          [&](const std::uint8_t* P, std::size_t K) {
            std::memcpy(to, P, K);
            to += K;
          },
          [&](std::size_t K) {
            std::memset(to, 0, K);
            to += K;
          });
    }
    Changed = true;
    TrimSlots();
    done += part;
  }
  Position += Count;
  LogicalSize = std::max(LogicalSize, Position);
  return true;
}

void TPackedDatFile::SetSize(std::int64_t Size) {
  if (Size < Prefix) throw Exception("Table file " + FileName + " cannot be cut into its headers");
  if (Size == LogicalSize) return;
  EnsureLayout();
  const std::int64_t need = (Size - Prefix + ChunkBytes - 1) / ChunkBytes;
  if (Size < LogicalSize) {
    for (std::int64_t c = need; c < std::int64_t(Chunks.size()); ++c) ReleaseChunkExtent(c);
    for (auto it = Slots.lower_bound(need); it != Slots.end();) DropSlot(it++);
    Warm.erase(Warm.lower_bound(need), Warm.end());
    Chunks.resize(std::size_t(need));
    ChunkPending.resize(std::size_t(need));
    const std::int64_t pages = (need + MapPageChunks - 1) / MapPageChunks;
    for (std::size_t p = std::size_t(pages); p < MapPages.size(); ++p)
      if (MapPages[p].Offset != 0) FreeAtRoot.emplace_back(MapPages[p].Offset, MapPages[p].Length);
    MapPages.resize(std::size_t(pages));
    MapPageDirty.resize(std::size_t(pages));
    MapPageLoaded.resize(std::size_t(pages));
    if (pages > 0) MapPageDirty[std::size_t(pages - 1)] = 1;
    // Bytes past the end read as zero when the image grows again.
    const std::int64_t in = (Size - Prefix) % ChunkBytes;
    if (in != 0) {
      const std::int64_t last = need - 1;
      const bool stored = Chunks[std::size_t(last)].Offset != 0 || Slots.count(last) != 0;
      if (stored) {
        TSlot& slot = SlotFor(last, true);
        if (in < slot.Filled) std::memset(slot.Bytes.get() + in, 0, std::size_t(slot.Filled - in));
      }
    }
  } else {
    EnsureChunks(need);
  }
  LogicalSize = Size;
  Changed = true;
  TrimSlots();
}

bool TPackedDatFile::HasChanges() const {
  return Changed || std::any_of(Slots.begin(), Slots.end(), [](const auto& s) { return s.second.Dirty; });
}

void TPackedDatFile::Flush() { FlushWith(true); }

std::uint64_t TPackedDatFile::FlushRootUnsynced() {
  FlushWith(false);
  return Sequence;
}

void TPackedDatFile::RootSynced() {
  for (const auto& [offset, length] : FreeAtSync) Release(offset, length);
  FreeAtSync.clear();
}

void TPackedDatFile::FlushWith(bool SyncRoot) {
  for (auto& [chunk, slot] : Slots)
    if (slot.Dirty) StoreSlot(chunk, slot);
  if (!Changed) {
    WritePending();
    Raw->Flush();
    RootSynced();
    return;
  }
  EnsureLayout();
  std::vector<std::uint8_t> bytes;
  const std::int64_t count = std::int64_t(Chunks.size());
  for (std::size_t p = 0; p < MapPages.size(); ++p) {
    if (!MapPageDirty[p] && MapPages[p].Offset != 0) continue;
    const std::int64_t first = std::int64_t(p) * MapPageChunks;
    const std::int64_t n = std::min<std::int64_t>(MapPageChunks, count - first);
    bytes.assign(std::size_t(n * MapEntryBytes + 4), 0);
    for (std::int64_t k = 0; k < n; ++k) {
      const TExtent& c = Chunks[std::size_t(first + k)];
      std::uint8_t* e = bytes.data() + k * MapEntryBytes;
      Put64(e, std::uint64_t(c.Offset));
      Put32(e + 8, c.Length);
      Put32(e + 12, c.Kind);
    }
    Put32(bytes.data() + bytes.size() - 4, Crc(bytes.data(), bytes.size() - 4));
    if (MapPages[p].Offset != 0) FreeAtRoot.emplace_back(MapPages[p].Offset, MapPages[p].Length);
    const std::int64_t at = Allocate(std::int64_t(bytes.size()));
    WriteExtent(at, bytes.data(), bytes.size());
    MapPages[p] = {at, std::uint32_t(bytes.size()), 0};
  }
  if (Directory.Offset != 0) FreeAtRoot.emplace_back(Directory.Offset, Directory.Length);
  Directory = TExtent{};
  if (!MapPages.empty()) {
    bytes.assign(MapPages.size() * DirEntryBytes + 4, 0);
    for (std::size_t p = 0; p < MapPages.size(); ++p) {
      Put64(bytes.data() + p * DirEntryBytes, std::uint64_t(MapPages[p].Offset));
      Put32(bytes.data() + p * DirEntryBytes + 8, MapPages[p].Length);
    }
    Put32(bytes.data() + bytes.size() - 4, Crc(bytes.data(), bytes.size() - 4));
    const std::int64_t at = Allocate(std::int64_t(bytes.size()));
    WriteExtent(at, bytes.data(), bytes.size());
    Directory = {at, std::uint32_t(bytes.size()), 0};
  }
  WritePending();
  // What the new root counts is on the device before the root: a kill between leaves the
  // last root and everything it counts as they were. That sync also puts a root written
  // unsynced before on the device.
  Raw->Flush();
  RootSynced();
  WriteRoot();
  if (SyncRoot) {
    Raw->Flush();
    for (const auto& [offset, length] : FreeAtRoot) Release(offset, length);
  } else {
    // Until the new root is on the device the old one may be the one a crash leaves.
    FreeAtSync.insert(FreeAtSync.end(), FreeAtRoot.begin(), FreeAtRoot.end());
  }
  FreeAtRoot.clear();
  std::fill(ChunkPending.begin(), ChunkPending.end(), 0);
  std::fill(MapPageDirty.begin(), MapPageDirty.end(), 0);
  Changed = false;
  // Room past the last extent in use is counted by no root: given back once it is a
  // quarter of the file. Cut at every flush, the next flush's growth would undo it, and a
  // container's page list takes room for a growth twice the last one each time it grows.
  const std::int64_t keep = std::max(StoredEnd, Prefix + RootArea);
  const std::int64_t size = Raw->GetSize();
  if (size - keep > std::max<std::int64_t>(std::int64_t(1) << 20, size / 4)) {
    Ahead.clear();
    Raw->SetSize(keep);
  }
}

void TPackedDatFile::Close() {
  if (HasChanges()) Flush();
}

void TPackedDatFile::Open(bool) {}

std::int64_t TPackedDatFile::StoredSize() const { return Raw->GetSize(); }

std::int64_t TPackedDatFile::FreeBytes() {
  EnsureLayout();
  std::int64_t free = Raw->GetSize() - std::max(StoredEnd, Prefix + RootArea);
  for (const auto& [offset, length] : FreeRuns) free += length;
  for (const auto& [offset, length] : FreeAtRoot) free += length;
  for (const auto& [offset, length] : FreeAtSync) free += length;
  return free;
}

void TPackedDatFile::MoveExtents(bool AtEnd) {
  EnsureLayout();
  std::vector<std::uint8_t> bytes;
  for (std::size_t c = 0; c < Chunks.size(); ++c) {
    const TExtent e = Chunks[c];
    if (e.Offset == 0) continue;
    bytes.resize(e.Length);
    if (!PendingBytes.empty() && e.Offset < PendingAt + std::int64_t(PendingBytes.size()) &&
        PendingAt < e.Offset + std::int64_t(e.Length))
      WritePending();
    RawRead(e.Offset, bytes.data(), e.Length);
    ReleaseChunkExtent(std::int64_t(c));
    std::int64_t at;
    if (AtEnd) {
      at = StoredEnd;
      StoredEnd += e.Length;
    } else {
      at = Allocate(e.Length);
    }
    WriteExtent(at, bytes.data(), bytes.size());
    Chunks[c] = {at, e.Length, e.Kind};
    ChunkPending[c] = 1;
  }
  // The map pages and the directory follow the chunks.
  std::fill(MapPageDirty.begin(), MapPageDirty.end(), 1);
  if (AtEnd) {
    // Past the end: the room freed so far stays free until the root moves.
    const std::map<std::int64_t, std::int64_t> front = std::move(FreeRuns);
    FreeRuns.clear();
    Changed = true;
    Flush();
    for (const auto& [offset, length] : front) Release(offset, length);
    return;
  }
  Changed = true;
  Flush();
}

void TPackedDatFile::Compact() {
  if (HasChanges()) Flush();
  if (FreeBytes() == 0) return;
  // First every extent past the end, so the room in front is free as one run once the
  // root counts the move; then into that run, one after another.
  MoveExtents(true);
  MoveExtents(false);
  const std::int64_t keep = std::max(StoredEnd, Prefix + RootArea);
  if (Raw->GetSize() > keep) {
    Ahead.clear();
    Raw->SetSize(keep);
  }
}
