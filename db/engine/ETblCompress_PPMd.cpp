// The PPM coder of compression levels 2 and 3: the context model, its memory and the range coder,
// one chunk at a time.
#include "db/engine/ETblCompress_PPMd.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ppmd_coder {

// ---------------------------------------------------------------------------------
// Range coder: carry-less, 32-bit low and range.

constexpr std::uint32_t RangeTop = 1u << 24;
// Once normalized, the range is at least 32768, so dividing by a total up to 0x8000 leaves 1 or
// more and the 14-bit shift of a binary event leaves at least 2. The model caps its totals at
// 0x8000 for this reason.
constexpr std::uint32_t RangeBottom = 1u << 15;

// Narrows the interval from Low of length Range to the share of each event and writes a byte once
// it is settled. The last bytes stay in Low until Flush, which must follow the final event.
class TRangeEncoder {
public:
  explicit TRangeEncoder(std::vector<std::uint8_t>& Out) : Out(Out) {}

  // Freq must not be zero: a zero range would keep Normalize shifting for ever. With the first
  // Range of 0xFFFFFFFF and Total 257, the quotient is 16711935, so Cum 65 and Freq 1 move Low to
  // 1086275775 and leave Range at 16711935.
  void Encode(std::uint32_t Cum, std::uint32_t Freq, std::uint32_t Total) {
    Range /= Total;
    Low += Cum * Range;
    Range *= Freq;
    Normalize();
  }
  // A binary event on a 2^14 scale: the first Size0 values are the hit.
  void EncodeBit(std::uint32_t Size0, bool Hit) {
    std::uint32_t r = Range >> 14;
    if (Hit) {
      Range = Size0 * r;
    } else {
      Low += Size0 * r;
      Range = ((1u << 14) - Size0) * r;
    }
    Normalize();
  }
  void Flush() {
    // Four bytes bring the written data level with the decoder, which reads four bytes ahead
    // before its first event.
    for (int i = 0; i < 4; ++i) {
      Out.push_back(std::uint8_t(Low >> 24));
      Low <<= 8;
    }
  }

private:
  // A byte goes out when Low and Low + Range agree in it. If they differ but the range is below
  // 32768, the range is cut so that it ends at the boundary: Low 0x12FFF000 with Range 0x2000 is
  // cut to 0x1000, and 0x12 is settled. No carry can then reach a byte already written.
  void Normalize() {
    for (;;) {
      if ((Low ^ (Low + Range)) >= RangeTop) {
        if (Range >= RangeBottom) break;
        // The top byte is not settled but the range is small: cut it to the next boundary.
        Range = (0u - Low) & (RangeBottom - 1);
      }
      Out.push_back(std::uint8_t(Low >> 24));
      Low <<= 8;
      Range <<= 8;
    }
  }
  std::vector<std::uint8_t>& Out;
  std::uint32_t Low = 0;
  std::uint32_t Range = 0xFFFFFFFFu;
};

// Repeats the encoder's arithmetic on Low and Range, while Code holds the 32 stream bits at the
// same position. Code - Low, taken modulo 2^32, tells which event's share was hit. A change to the
// arithmetic of one class must be made in the other too.
class TRangeDecoder {
public:
  TRangeDecoder(const std::uint8_t* In, std::uint32_t Count) : Pos(In), End(In + Count) {
    for (int i = 0; i < 4; ++i) Code = (Code << 8) | NextByte();
  }
  // The count within Total; false when the stream cannot have been written by the encoder.
  bool GetFreq(std::uint32_t Total, std::uint32_t& Count) {
    // Range stays divided on return, and Decode multiplies that quotient. A successful call must
    // therefore be followed by one Decode before the next event.
    Range /= Total;
    if (Range == 0) return false;
    Count = (Code - Low) / Range;
    return Count < Total;
  }
  void Decode(std::uint32_t Cum, std::uint32_t Freq) {
    Low += Cum * Range;
    Range *= Freq;
    Normalize();
  }
  // Returns 1 for a hit, 0 for a miss, -1 for an invalid stream.
  int DecodeBit(std::uint32_t Size0) {
    std::uint32_t r = Range >> 14;
    if (r == 0) return -1;
    std::uint32_t count = (Code - Low) / r;
    // The division by 2^14 drops a remainder, so a small tail of the range belongs to neither
    // outcome. The encoder never lands there, and a count in it marks a bad stream.
    if (count >= (1u << 14)) return -1;
    bool hit = count < Size0;
    if (hit) {
      Range = Size0 * r;
    } else {
      Low += Size0 * r;
      Range = ((1u << 14) - Size0) * r;
    }
    Normalize();
    return hit ? 1 : 0;
  }

private:
  // Reading past the end gives 0xFF and no error. A cut stream goes on decoding until an invalid
  // count, an end event or a full output stops it.
  std::uint32_t NextByte() { return Pos < End ? *Pos++ : 0xFFu; }
  void Normalize() {
    for (;;) {
      if ((Low ^ (Low + Range)) >= RangeTop) {
        if (Range >= RangeBottom) break;
        Range = (0u - Low) & (RangeBottom - 1);
      }
      Code = (Code << 8) | NextByte();
      Low <<= 8;
      Range <<= 8;
    }
  }
  const std::uint8_t* Pos;
  const std::uint8_t* End;
  std::uint32_t Low = 0;
  std::uint32_t Range = 0xFFFFFFFFu;
  std::uint32_t Code = 0;
};

// ---------------------------------------------------------------------------------
// Sub-allocator: 12-byte units in one block addressed by 32-bit offsets (0 is null).
// Layout: [12, reserve end) the reserve of 128 blocks of 128 units; then the text area
// (coded symbols that later seed new contexts); then the units area, where states
// arrays grow up from LoUnit and contexts down from HiUnit.

constexpr std::uint32_t UnitSize = 12;
constexpr int SizeClasses = 38;
constexpr std::uint32_t ReserveBlocks = 128;
constexpr std::uint32_t ReserveBlockUnits = 128;

// Maps unit counts to block sizes and back. A request takes the smallest class that holds it: 5
// units take class 4, a block of 6, and 13 units take class 8, a block of 15. Both tables are
// indexed from zero, so a count of n units is looked up at n - 1.
struct TSizeClassTables {
  std::uint8_t Indx2Units[SizeClasses];
  std::uint8_t Units2Indx[128];
  TSizeClassTables() {
    // 1-4 by one, 6-12 by two, 15-24 by three, 28-128 by four.
    int i = 0, k = 1;
    for (; i < 4; ++i, k += 1) Indx2Units[i] = std::uint8_t(k);
    for (k += 1; i < 8; ++i, k += 2) Indx2Units[i] = std::uint8_t(k);
    for (k += 1; i < 12; ++i, k += 3) Indx2Units[i] = std::uint8_t(k);
    for (k += 1; i < SizeClasses; ++i, k += 4) Indx2Units[i] = std::uint8_t(k);
    for (int n = 1, c = 0; n <= 128; ++n) {
      if (Indx2Units[c] < n) ++c;
      Units2Indx[n - 1] = std::uint8_t(c);
    }
  }
};
const TSizeClassTables SizeClassTables;

// The copies through memcpy are needed because a state is 6 bytes long with its successor at
// offset 2, so 32-bit fields often lie off a 4-byte boundary. The byte order is the machine's own.
inline std::uint32_t Load32(const std::uint8_t* P) {
  std::uint32_t v;
  std::memcpy(&v, P, 4);
  return v;
}
inline void Store32(std::uint8_t* P, std::uint32_t V) { std::memcpy(P, &V, 4); }
inline std::uint16_t Load16(const std::uint8_t* P) {
  std::uint16_t v;
  std::memcpy(&v, P, 2);
  return v;
}
inline void Store16(std::uint8_t* P, std::uint16_t V) { std::memcpy(P, &V, 2); }

// Which block a call returns, and when memory runs out, depends only on the block size and the
// earlier calls. Encoder and decoder rely on this to restart at the same symbol, so a change in
// allocation order changes what old compressed data decodes to.
class TSubAllocator {
public:
  // The offsets of units are multiples of 12, which GlueFreeBlocks needs to number them, and
  // offset 0 is never handed out. For 1 MiB, TextStart is 196620, UnitsStart 303108 and End
  // 1048572. Bytes must be large enough to pass TextStart.
  void Start(std::uint8_t* Block, std::uint32_t Bytes) {
    Base = Block;
    ReserveStart = UnitSize;
    TextStart = ReserveStart + ReserveBlocks * ReserveBlockUnits * UnitSize;
    std::uint32_t rest = Bytes - TextStart;
    // An eighth of the memory for the text, on the unit grid.
    UnitsStart = TextStart + (rest / 8 / UnitSize) * UnitSize;
    End = UnitsStart + ((Bytes - UnitsStart) / UnitSize) * UnitSize;
    Reset();
  }
  // Forgets the blocks without touching their contents, so new records must have their fields set
  // before use. The zero countdown makes the first rare allocation merge free blocks at once.
  void Reset() {
    std::memset(FreeList, 0, sizeof FreeList);
    Text = TextStart;
    LoUnit = UnitsStart;
    HiUnit = End;
    ReserveNext = ReserveStart;
    ReserveLeft = ReserveBlocks;
    GlueCountdown = 0;
  }

  // A successor carries no tag: its offset alone tells a text position from a context. Blocks from
  // the reserve lie below TextStart and count as units.
  bool IsText(std::uint32_t Off) const { return Off >= TextStart && Off < UnitsStart; }
  bool IsUnit(std::uint32_t Off) const { return Off != 0 && !IsText(Off); }

  // Appends a symbol to the text area; false when it is full.
  bool PutText(std::uint8_t Sym) {
    if (Text >= UnitsStart) return false;
    Base[Text++] = Sym;
    return true;
  }

  std::uint32_t AllocContext() {
    // Contexts try the gap first and the free list second, while AllocUnits does the reverse.
    if (HiUnit - LoUnit >= UnitSize) return HiUnit -= UnitSize;
    if (FreeList[0]) return RemoveNode(0);
    return AllocUnitsRare(0);
  }
  std::uint32_t AllocUnits(std::uint32_t NU) {
    int idx = SizeClassTables.Units2Indx[NU - 1];
    if (FreeList[idx]) return RemoveNode(idx);
    std::uint32_t bytes = SizeClassTables.Indx2Units[idx] * UnitSize;
    if (HiUnit - LoUnit >= bytes) {
      std::uint32_t p = LoUnit;
      LoUnit += bytes;
      return p;
    }
    return AllocUnitsRare(idx);
  }
  // Room for one more unit; returns the (maybe moved) block or 0.
  std::uint32_t ExpandUnits(std::uint32_t Old, std::uint32_t OldNU) {
    int i0 = SizeClassTables.Units2Indx[OldNU - 1];
    int i1 = SizeClassTables.Units2Indx[OldNU];
    // A block already has the size of its class, so growing from 5 to 6 units stays in place,
    // while 4 to 5 moves to a block of 6. OldNU must be below 128. When 0 is returned, the old
    // block is still valid and still owned by the caller.
    if (i0 == i1) return Old;
    std::uint32_t p = AllocUnits(OldNU + 1);
    if (p) {
      std::memcpy(Base + p, Base + Old, OldNU * UnitSize);
      InsertNode(Old, i0);
    }
    return p;
  }
  std::uint32_t ShrinkUnits(std::uint32_t Old, std::uint32_t OldNU, std::uint32_t NewNU) {
    int i0 = SizeClassTables.Units2Indx[OldNU - 1];
    int i1 = SizeClassTables.Units2Indx[NewNU - 1];
    if (i0 == i1) return Old;
    // A free block of the exact smaller class is preferred, which gives the larger block back
    // whole. Otherwise the tail is cut off and the offset stays the same. Callers must store the
    // returned offset either way.
    if (FreeList[i1]) {
      std::uint32_t p = RemoveNode(i1);
      std::memcpy(Base + p, Base + Old, NewNU * UnitSize);
      InsertNode(Old, i0);
      return p;
    }
    SplitBlock(Old, i0, i1);
    return Old;
  }
  void FreeUnits(std::uint32_t P, std::uint32_t NU) { InsertNode(P, SizeClassTables.Units2Indx[NU - 1]); }

  std::uint8_t* Base = nullptr;
  std::uint32_t TextStart = 0, UnitsStart = 0, End = 0, Text = 0;

private:
  // A free block holds the next block of its list and its unit count.
  void InsertNode(std::uint32_t P, int Idx) { InsertFree(P, SizeClassTables.Indx2Units[Idx], Idx); }
  // The link and the count overwrite the first 8 bytes of the block, so anything still needed from
  // it must be copied out before it is freed.
  void InsertFree(std::uint32_t P, std::uint32_t NU, int Idx) {
    Store32(Base + P, FreeList[Idx]);
    Store32(Base + P + 4, NU);
    FreeList[Idx] = P;
  }
  std::uint32_t RemoveNode(int Idx) {
    std::uint32_t p = FreeList[Idx];
    FreeList[Idx] = Load32(Base + p);
    return p;
  }
  // Frees the units of a block of class OldIdx beyond the first ones of class NewIdx.
  void SplitBlock(std::uint32_t P, int OldIdx, int NewIdx) {
    std::uint32_t used = SizeClassTables.Indx2Units[NewIdx];
    FreeRun(P + used * UnitSize, SizeClassTables.Indx2Units[OldIdx] - used);
  }
  // Frees a run of any length as blocks of the largest classes that fit.
  void FreeRun(std::uint32_t P, std::uint32_t NU) {
    while (NU > 0) {
      std::uint32_t take = std::min<std::uint32_t>(NU, 128);
      int idx = SizeClassTables.Units2Indx[take - 1];
      // Units2Indx rounds up, but a free block must not claim units beyond the run, so the class
      // steps down when it is too large. A run of 127 units becomes 124 and then 3.
      if (SizeClassTables.Indx2Units[idx] > take) --idx;
      std::uint32_t k = SizeClassTables.Indx2Units[idx];
      InsertNode(P, idx);
      P += k * UnitSize;
      NU -= k;
    }
  }
  std::uint32_t AllocUnitsRare(int Idx) {
    // Merging walks the free lists and the whole map, so it is done at most once in 255 rare
    // calls. In between, a larger block is split, and the reserve is opened when no larger block
    // is free.
    if (GlueCountdown == 0) {
      GlueCountdown = 255;
      GlueFreeBlocks();
      if (FreeList[Idx]) return RemoveNode(Idx);
    }
    --GlueCountdown;
    for (int j = Idx + 1; j < SizeClasses; ++j) {
      if (FreeList[j]) {
        std::uint32_t p = RemoveNode(j);
        SplitBlock(p, j, Idx);
        return p;
      }
    }
    // Last, the reserve: a block of 128 units at a time.
    if (ReserveLeft > 0) {
      std::uint32_t p = ReserveNext;
      ReserveNext += ReserveBlockUnits * UnitSize;
      --ReserveLeft;
      SplitBlock(p, SizeClasses - 1, Idx);
      return p;
    }
    return 0;
  }
  // Merges free blocks that lie side by side, the unused gap between LoUnit and HiUnit
  // included, and files them again by size.
  void GlueFreeBlocks() {
    const std::uint32_t units = (End - UnitSize) / UnitSize;
    // One bit per unit marks the first unit of each free block, whose length is read from the
    // block itself. The lists are emptied while the map is filled, since FreeRun files the merged
    // runs again later.
    GlueMap.assign((units + 64) / 64, 0);
    auto unitOf = [](std::uint32_t Off) { return (Off - UnitSize) / UnitSize; };
    if (HiUnit > LoUnit) {
      std::uint32_t nu = (HiUnit - LoUnit) / UnitSize;
      Store32(Base + LoUnit + 4, nu);
      std::uint32_t u = unitOf(LoUnit);
      GlueMap[u / 64] |= std::uint64_t(1) << (u % 64);
      // The gap now belongs to the free blocks, so it must be closed here, or the same units would
      // be handed out twice.
      LoUnit = HiUnit;
    }
    for (int i = 0; i < SizeClasses; ++i) {
      for (std::uint32_t p = FreeList[i]; p; p = Load32(Base + p)) {
        std::uint32_t u = unitOf(p);
        GlueMap[u / 64] |= std::uint64_t(1) << (u % 64);
      }
      FreeList[i] = 0;
    }
    auto isFree = [&](std::uint32_t U) { return U < units && (GlueMap[U / 64] >> (U % 64)) & 1; };
    // The walk goes up by address, so a block is reached before its right-hand neighbours and
    // absorbs them in turn. Absorbed blocks lose their bit and are not filed a second time.
    for (std::uint32_t w = 0; w < GlueMap.size(); ++w) {
      while (GlueMap[w]) {
        std::uint32_t u = w * 64 + std::uint32_t(__builtin_ctzll(GlueMap[w]));
        GlueMap[w] &= GlueMap[w] - 1;
        std::uint32_t p = UnitSize + u * UnitSize;
        std::uint32_t nu = Load32(Base + p + 4);
        for (std::uint32_t next = u + nu; isFree(next); next = u + nu) {
          nu += Load32(Base + UnitSize + next * UnitSize + 4);
          GlueMap[next / 64] &= ~(std::uint64_t(1) << (next % 64));
        }
        FreeRun(p, nu);
      }
    }
  }

  std::uint32_t FreeList[SizeClasses] = {};
  std::uint32_t ReserveStart = 0, LoUnit = 0, HiUnit = 0, ReserveNext = 0, ReserveLeft = 0;
  std::uint32_t GlueCountdown = 0;
  std::vector<std::uint64_t> GlueMap;
};

// ---------------------------------------------------------------------------------
// Model records in the block.
// Context (one unit): NumStats u16 at 0 (symbols, 1..256), SummFreq u16 at 2, Stats u32
// at 4, Suffix u32 at 8. A context with one symbol keeps its state at 2 instead.
// State (6 bytes): Symbol u8, Freq u8, Successor u32 (a context, a text offset or 0).

constexpr std::uint32_t StateSize = 6;
// Limit for a symbol's frequency in a context with several symbols, beyond which Rescale halves
// them. Even 256 symbols at 124 sum to 31744, which leaves room for the escape below the coder's
// limit of 0x8000.
constexpr int MaxFreq = 124;
constexpr int PeriodBits = 7;
constexpr int TotBits = 14;
constexpr int BinInterval = 1 << 7;
constexpr int BinScale = 1 << TotBits;

// Initial escape estimates of binary contexts, by suffix size and last success.
constexpr std::uint16_t InitBinEscape[8] = {0x3C00, 0x1F00, 0x5A00, 0x4900, 0x6400, 0x5B00, 0x6600, 0x6000};
// Escape count of a context that grows from one symbol to two, by its binary estimate.
constexpr std::uint8_t ExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// A running estimate of an escape frequency, held as Summ scaled by 2^Shift. Mean takes its share
// out of Summ, and an escape puts the coded total back in, so successes let the estimate sink.
// Shift starts at 3 and rises after 4, 24, 48 and 96 updates until it reaches 7, so early events
// weigh more.
struct TSee {
  std::uint32_t Summ;
  std::uint8_t Shift, Count;
  std::uint32_t Mean() {
    std::uint32_t r = Summ >> Shift;
    Summ -= r;
    return r + (r == 0);
  }
  void Update() {
    if (Shift < PeriodBits && --Count == 0) {
      Summ += Summ;
      Count = std::uint8_t(3 << Shift++);
    }
  }
};

// Predicts the next byte from the contexts of the bytes before it, the longest first, and escapes
// to shorter ones. Coding a symbol also changes the model, so encoder and decoder must make the
// same calls from the same start. After an end event or an invalid stream, StartChunk must be
// called before further use.
class TPpmModel {
public:
  TPpmModel() {
    for (int i = 0; i < 256; ++i) {
      HB2Flag[i] = i < 0x40 ? 0 : 8;
      NS2BSIndx[i] = i == 0 ? 0 : i == 1 ? 2 : i < 11 ? 4 : 6;
    }
    // Groups the number of unmasked symbols into the 25 rows of See: indexes 0 to 2 stand alone, 3
    // has its own row, 4 and 5 share one, 6 to 8 the next, with runs growing by one.
    int m = 3, k = 1, step = 1;
    for (int i = 0; i < 256; ++i) {
      if (i < 3) {
        NS2Indx[i] = std::uint8_t(i);
        continue;
      }
      NS2Indx[i] = std::uint8_t(std::min(m, 24));
      if (--k == 0) {
        k = ++step;
        ++m;
      }
    }
  }

  void StartChunk(std::uint8_t* Block, std::uint32_t MemoryMiB, std::uint32_t Order, std::uint32_t* Restarts) {
    // The memory size and order shape the model's behaviour, so the decoder must be given the
    // values the chunk was coded with. Starting afresh makes chunks independent of each other.
    A.Start(Block, MemoryMiB << 20);
    MaxOrder = int(Order);
    RestartCounter = Restarts;
    Restart();
  }

  // One byte, or the end-of-data event for Symbol -1.
  void Encode(TRangeEncoder& Rc, int Symbol) { Code<false>(&Rc, nullptr, Symbol); }
  // A byte 0..255, -1 for the end-of-data event, -2 for an invalid stream.
  int Decode(TRangeDecoder& Rc) { return Code<true>(nullptr, &Rc, 0); }

private:
  // Field access ------------------------------------------------------------------
  std::uint8_t* P(std::uint32_t Off) { return A.Base + Off; }
  std::uint32_t NumStats(std::uint32_t C) { return Load16(P(C)); }
  void SetNumStats(std::uint32_t C, std::uint32_t N) { Store16(P(C), std::uint16_t(N)); }
  std::uint32_t SummFreq(std::uint32_t C) { return Load16(P(C + 2)); }
  void SetSummFreq(std::uint32_t C, std::uint32_t N) {
    // The sum saturates at 65535 instead of wrapping to a small number.
    Store16(P(C + 2), std::uint16_t(std::min<std::uint32_t>(N, 0xFFFF)));
  }
  std::uint32_t Stats(std::uint32_t C) { return Load32(P(C + 4)); }
  void SetStats(std::uint32_t C, std::uint32_t S) { Store32(P(C + 4), S); }
  std::uint32_t Suffix(std::uint32_t C) { return Load32(P(C + 8)); }
  void SetSuffix(std::uint32_t C, std::uint32_t S) { Store32(P(C + 8), S); }
  // This state covers bytes 2 to 7 and so shares its place with SummFreq and Stats. Going from one
  // form to the other must copy the state before the other fields are written; the suffix at 8 is
  // untouched.
  static std::uint32_t OneState(std::uint32_t C) { return C + 2; }
  std::uint32_t StateAt(std::uint32_t C, std::uint32_t I) { return Stats(C) + I * StateSize; }

  std::uint32_t Sym(std::uint32_t S) { return A.Base[S]; }
  std::uint32_t Freq(std::uint32_t S) { return A.Base[S + 1]; }
  void SetFreq(std::uint32_t S, std::uint32_t F) { A.Base[S + 1] = std::uint8_t(std::min<std::uint32_t>(F, 255)); }
  std::uint32_t Succ(std::uint32_t S) { return Load32(P(S + 2)); }
  void SetSucc(std::uint32_t S, std::uint32_t V) { Store32(P(S + 2), V); }
  void SetState(std::uint32_t S, std::uint32_t Symbol, std::uint32_t F, std::uint32_t Successor) {
    A.Base[S] = std::uint8_t(Symbol);
    SetFreq(S, F);
    SetSucc(S, Successor);
  }
  void SwapStates(std::uint32_t S1, std::uint32_t S2) {
    std::uint8_t t[StateSize];
    std::memcpy(t, P(S1), StateSize);
    std::memcpy(P(S1), P(S2), StateSize);
    std::memcpy(P(S2), t, StateSize);
  }
  static std::uint32_t UnitsFor(std::uint32_t NumStates) { return (NumStates + 1) / 2; }

  // Model (re)start ---------------------------------------------------------------
  void Restart() {
    A.Reset();
    std::memset(CharMask, 0, sizeof CharMask);
    EscCount = 1;
    OrderFall = MaxOrder;
    // Order 6 gives -7. A negative RunLength selects the upper half of the binary estimates, and
    // the run must collect successes to leave it.
    InitRL = -(MaxOrder < 12 ? MaxOrder : 12) - 1;
    RunLength = InitRL;
    PrevSuccess = 0;
    HiBitsFlag = 0;
    InitEsc = ExpEscape[0];
    std::uint32_t root = A.AllocContext();
    std::uint32_t stats = A.AllocUnits(128);
    SetNumStats(root, 256);
    // The 256 symbols have frequency 1 each, and the one left over is the share of the escape.
    SetSummFreq(root, 257);
    SetStats(root, stats);
    SetSuffix(root, 0);
    for (std::uint32_t i = 0; i < 256; ++i) SetState(stats + i * StateSize, i, 1, 0);
    MinContext = MaxContext = root;
    FoundState = stats;
    // Rows stand for the symbol's frequency less one. A cell holds the chance of a hit out of
    // 16384: the first is 16384 - 15360 / 2 = 8704, and later rows start with a higher chance.
    for (int i = 0; i < 128; ++i)
      for (int k = 0; k < 8; ++k)
        for (int m = 0; m < 64; m += 8) BinSumm[i][k + m] = std::uint16_t(BinScale - InitBinEscape[k] / (i + 2));
    for (int i = 0; i < 25; ++i)
      for (int k = 0; k < 16; ++k) See[i][k] = TSee{std::uint32_t(5 * i + 10) << (PeriodBits - 4), PeriodBits - 4, 4};
    DummySee = TSee{0, PeriodBits, 0};
  }
  void RestartAfterExhaustion() {
    if (RestartCounter) ++*RestartCounter;
    Restart();
  }

  // Masks ---------------------------------------------------------------------------
  bool Masked(std::uint32_t Symbol) const { return CharMask[Symbol] == EscCount; }
  void Mask(std::uint32_t Symbol) { CharMask[Symbol] = EscCount; }
  void NextMaskGeneration() {
    // Raising the generation unmasks the symbols without clearing the table. When the counter
    // wraps, the table must be cleared, as old marks would otherwise match again.
    if (++EscCount == 0) {
      std::memset(CharMask, 0, sizeof CharMask);
      EscCount = 1;
    }
  }

  // Rescaling: halves the frequencies of MinContext, keeps them sorted, drops states
  // that fall to zero (only where nothing is inherited from below).
  void Rescale() {
    std::uint32_t c = MinContext, n = NumStats(c), stats = Stats(c);
    std::uint8_t tmp[StateSize];
    // The found state goes first.
    std::memcpy(tmp, P(FoundState), StateSize);
    std::memmove(P(stats + StateSize), P(stats), FoundState - stats);
    std::memcpy(P(stats), tmp, StateSize);
    std::uint32_t oldSum = 0;
    for (std::uint32_t i = 0; i < n; ++i) oldSum += Freq(stats + i * StateSize);
    std::uint32_t escFreq = SummFreq(c) > oldSum ? SummFreq(c) - oldSum : 1;
    // With an adder of 1 a frequency of 1 stays 1, so no state is dropped. This holds for the root
    // in particular, which must keep its 256 symbols so that any byte can be coded. With 0, a
    // frequency of 1 falls to 0 and the state goes.
    std::uint32_t adder = (OrderFall != 0 || Suffix(c) == 0) ? 1 : 0;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t s = stats + i * StateSize;
      std::uint32_t f = (Freq(s) + adder) >> 1;
      SetFreq(s, f);
      sum += f;
      // Insertion: keep the frequencies in falling order.
      for (std::uint32_t j = i; j > 0 && Freq(stats + (j - 1) * StateSize) < Freq(stats + j * StateSize); --j)
        SwapStates(stats + (j - 1) * StateSize, stats + j * StateSize);
    }
    std::uint32_t kept = n;
    while (kept > 1 && Freq(stats + (kept - 1) * StateSize) == 0) --kept;
    if (kept < n) {
      escFreq += n - kept;
      if (kept == 1) {
        // The state is saved first because freeing the array overwrites its first 8 bytes. The
        // frequency is then limited to 1 to 41.
        std::memcpy(tmp, P(stats), StateSize);
        A.FreeUnits(stats, UnitsFor(n));
        SetNumStats(c, 1);
        std::memcpy(P(OneState(c)), tmp, StateSize);
        std::uint32_t f = std::max<std::uint32_t>(1, std::min<std::uint32_t>(Freq(OneState(c)), MaxFreq / 3));
        SetFreq(OneState(c), f);
        FoundState = OneState(c);
        return;
      }
      SetStats(c, A.ShrinkUnits(stats, UnitsFor(n), UnitsFor(kept)));
      SetNumStats(c, kept);
    }
    // The escape share is halved too, rounded up, after one was added for each dropped symbol.
    SetSummFreq(c, sum + std::max<std::uint32_t>(1, escFreq - (escFreq >> 1)));
    // The found state is still first: it had at least 125 and now has at least 62, while the
    // others had at most 124 and now have at most 62, and equal frequencies do not swap.
    FoundState = Stats(c);
  }

  // New contexts for the found symbol's successor chain, seeded with the symbol that
  // followed it last time. Returns the context to continue from, or 0 when memory ran
  // out (or the model's structure cannot be followed: then it starts afresh too).
  std::uint32_t CreateSuccessors(bool Skip, std::uint32_t P1) {
    // Walks down the suffixes and collects in ps the states of this symbol that still point at the
    // same text position. It then builds a context for each, shortest first, so that a new context
    // can name the previous one as its suffix. P1 is the state already found in the first suffix,
    // or 0.
    std::uint32_t pc = MinContext;
    const std::uint32_t upBranch = Succ(FoundState);
    const std::uint32_t sym = Sym(FoundState);
    std::uint32_t ps[PpmMaxOrder + 2];
    std::uint32_t n = 0;
    if (!Skip) {
      ps[n++] = FoundState;
    }
    if (Skip || Suffix(pc)) {
      bool first = true;
      for (;;) {
        std::uint32_t p;
        if (first && P1) {
          p = P1;
          pc = Suffix(pc);
        } else {
          pc = Suffix(pc);
          if (!pc) return 0;
          p = FindState(pc, sym);
          if (!p) return 0;
        }
        first = false;
        // A different successor means this shorter context was extended before, so the new
        // contexts hang on that one.
        if (Succ(p) != upBranch) {
          pc = Succ(p);
          break;
        }
        if (n >= PpmMaxOrder + 1) return 0;
        ps[n++] = p;
        if (!Suffix(pc)) break;
      }
    }
    if (!A.IsUnit(pc)) return 0;
    if (n == 0) return pc;
    if (!A.IsText(upBranch) || upBranch >= A.Text) return 0;
    // The text byte at the old successor is the symbol that came next last time. The new contexts
    // start with it as their one symbol, and its own successor is the following text position.
    const std::uint32_t upSym = A.Base[upBranch];
    const std::uint32_t upSucc = upBranch + 1;
    std::uint32_t upFreq;
    if (NumStats(pc) != 1) {
      std::uint32_t p = FindState(pc, upSym);
      if (p) {
        // The starting frequency follows the symbol's weight in the shorter context. With
        // frequency 10, sum 20 and 6 symbols, cf is 9 and s0 is 5, giving 1 + 32 / 10 = 4.
        std::int32_t cf = std::int32_t(Freq(p)) - 1;
        std::int32_t s0 = std::max<std::int32_t>(1, std::int32_t(SummFreq(pc)) - std::int32_t(NumStats(pc)) - cf);
        upFreq = 1 + std::uint32_t((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0)));
      } else {
        upFreq = 1;
      }
    } else {
      upFreq = Freq(OneState(pc));
    }
    upFreq = std::max<std::uint32_t>(1, std::min<std::uint32_t>(upFreq, MaxFreq));
    do {
      std::uint32_t ctx = A.AllocContext();
      if (!ctx) return 0;
      SetNumStats(ctx, 1);
      SetState(OneState(ctx), upSym, upFreq, upSucc);
      SetSuffix(ctx, pc);
      SetSucc(ps[--n], ctx);
      pc = ctx;
    } while (n);
    return pc;
  }

  std::uint32_t FindState(std::uint32_t C, std::uint32_t Symbol) {
    std::uint32_t n = NumStats(C);
    if (n == 1) return Sym(OneState(C)) == Symbol ? OneState(C) : 0;
    std::uint32_t s = Stats(C);
    for (std::uint32_t i = 0; i < n; ++i, s += StateSize)
      if (Sym(s) == Symbol) return s;
    return 0;
  }

  // After a symbol was found in MinContext: bring the symbol into the contexts that
  // escaped, with a frequency inherited from where it was found; make the next context.
  void UpdateModel() {
    const std::uint32_t sym = Sym(FoundState);
    const std::uint32_t fsFreq = Freq(FoundState);
    std::uint32_t fsSucc = Succ(FoundState);
    std::uint32_t p = 0;
    // A symbol that is still infrequent here is also strengthened in the next shorter context. The
    // state found there is passed on to CreateSuccessors to spare a second search.
    if (fsFreq < MaxFreq / 4 && Suffix(MinContext)) {
      std::uint32_t c = Suffix(MinContext);
      if (NumStats(c) != 1) {
        p = FindState(c, sym);
        if (p && Freq(p) < MaxFreq - 9) {
          SetFreq(p, Freq(p) + 2);
          SetSummFreq(c, SummFreq(c) + 2);
        }
      } else {
        p = OneState(c);
        if (Sym(p) != sym) p = 0;
        else if (Freq(p) < 32) SetFreq(p, Freq(p) + 1);
      }
    }
    if (OrderFall == 0) {
      // At full order the context cannot grow longer, so the found state gets the successor of the
      // shorter context instead of a new one of its own.
      std::uint32_t next = CreateSuccessors(true, p);
      if (!next) return RestartAfterExhaustion();
      SetSucc(FoundState, next);
      MinContext = MaxContext = next;
      return;
    }
    if (!A.PutText(std::uint8_t(sym))) return RestartAfterExhaustion();
    // Points just past the appended symbol, where the next one will be put. A state holding this
    // offset can thus learn later which symbol followed it.
    std::uint32_t successor = A.Text;
    if (fsSucc) {
      if (!A.IsUnit(fsSucc)) {
        fsSucc = CreateSuccessors(false, p);
        if (!fsSucc) return RestartAfterExhaustion();
      }
      if (--OrderFall == 0) {
        // The next context has full order, so the states added below point straight at it and not
        // into the text.
        successor = fsSucc;
        if (MaxContext != MinContext) --A.Text;
      }
    } else {
      SetSucc(FoundState, successor);
      // The symbol had no successor in this context yet, so there is no longer context to go to,
      // and coding continues from the current one.
      fsSucc = MinContext;
    }
    const std::uint32_t ns = NumStats(MinContext);
    const std::int32_t minSumm = ns != 1 ? std::int32_t(SummFreq(MinContext)) : std::int32_t(fsFreq);
    const std::uint32_t s0 =
        std::uint32_t(std::max<std::int32_t>(1, minSumm - std::int32_t(ns) - std::int32_t(fsFreq) + 1));
    // Visits the contexts that were escaped from, which do not hold the symbol yet. It ends at
    // once when nothing was escaped. Failing partway through is harmless to the format, since the
    // restart discards the half-updated model on both sides.
    for (std::uint32_t pc = MaxContext; pc && pc != MinContext; pc = Suffix(pc)) {
      std::uint32_t ns1 = NumStats(pc);
      if (ns1 >= 256) return RestartAfterExhaustion();
      if (ns1 != 1) {
        // A unit holds two states, so an even count means the array is full and needs another
        // unit; an odd count has a free place.
        if ((ns1 & 1) == 0) {
          std::uint32_t stats = A.ExpandUnits(Stats(pc), ns1 / 2);
          if (!stats) return RestartAfterExhaustion();
          SetStats(pc, stats);
        }
        std::uint32_t sf = SummFreq(pc);
        sf += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sf <= 8 * ns1));
        SetSummFreq(pc, sf);
      } else {
        std::uint32_t stats = A.AllocUnits(1);
        if (!stats) return RestartAfterExhaustion();
        // The single state moves to its own unit before SetStats writes over it. Its frequency is
        // doubled when below 30 and set to 120 otherwise.
        std::memcpy(P(stats), P(OneState(pc)), StateSize);
        SetStats(pc, stats);
        std::uint32_t f = Freq(stats);
        f = f < MaxFreq / 4 - 1 ? f * 2 : MaxFreq - 4;
        SetFreq(stats, f);
        SetSummFreq(pc, f + InitEsc + (ns > 3));
      }
      std::uint32_t summ = SummFreq(pc);
      // Scales the symbol's weight where it was found to this context, in steps from 1 to 7. With
      // fsFreq 5, summ 14 and s0 6, cf is 200 and sf is 20; 200 reaches 9 * 20 but not 12 * 20, so
      // the new frequency is 5 and the sum becomes 19.
      std::uint32_t cf = 2 * fsFreq * (summ + 6);
      std::uint32_t sf = s0 + summ;
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        SetSummFreq(pc, summ + 3);
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        SetSummFreq(pc, summ + cf);
      }
      SetState(StateAt(pc, ns1), sym, cf, successor);
      SetNumStats(pc, ns1 + 1);
    }
    MaxContext = MinContext = fsSucc;
  }

  // Coding ----------------------------------------------------------------------------
  template <bool Decoding>
  int Code(TRangeEncoder* Enc, TRangeDecoder* Dec, int Symbol) {
    // Both directions share this code so that their model updates cannot drift apart. MinContext
    // equals MaxContext on entry; escapes lower MinContext while MaxContext stays, which tells
    // UpdateModel where the symbol was missing.
    std::uint32_t c = MinContext;
    NumMasked = 0;
    int found = -1;  // the symbol once found
    if (NumStats(c) != 1) {
      std::uint32_t n = NumStats(c), stats = Stats(c);
      std::uint32_t sumAll = 0;
      for (std::uint32_t i = 0; i < n; ++i) sumAll += Freq(stats + i * StateSize);
      // The sum may have fallen behind the frequencies, so at least 1 is kept for the escape. The
      // upper limit is the largest total the coder can divide by.
      std::uint32_t total = std::min<std::uint32_t>(std::max<std::uint32_t>(SummFreq(c), sumAll + 1), 0x8000);
      std::uint32_t count = 0;
      if constexpr (Decoding) {
        if (!Dec->GetFreq(total, count)) return -2;
      }
      std::uint32_t cum = 0, i = 0, s = stats;
      for (; i < n; ++i, s += StateSize) {
        std::uint32_t f = Freq(s);
        // The end event -1 equals no byte value, so it escapes from one context after another
        // until none is left.
        bool hit = Decoding ? count < cum + f : Sym(s) == std::uint32_t(Symbol);
        if (hit) break;
        cum += f;
      }
      if (i < n) {
        if constexpr (Decoding) Dec->Decode(cum, Freq(s));
        else Enc->Encode(cum, Freq(s), total);
        found = int(Sym(s));
        FoundState = s;
        if (i == 0) {
          PrevSuccess = 2 * Freq(s) > total;
          if (RunLength < (1 << 30)) RunLength += int(PrevSuccess);
        } else {
          PrevSuccess = 0;
        }
        SetFreq(s, Freq(s) + 4);
        SetSummFreq(c, SummFreq(c) + 4);
        // One step toward the front per hit keeps frequent symbols early in the search. FoundState
        // must follow the moved state.
        if (i > 0 && Freq(s) > Freq(s - StateSize)) {
          SwapStates(s, s - StateSize);
          FoundState = s - StateSize;
        }
        if (Freq(FoundState) > MaxFreq) Rescale();
      } else {
        if constexpr (Decoding) Dec->Decode(sumAll, total - sumAll);
        else Enc->Encode(sumAll, total - sumAll, total);
        for (i = 0, s = stats; i < n; ++i, s += StateSize) Mask(Sym(s));
        NumMasked = n;
        PrevSuccess = 0;
      }
    } else {
      std::uint32_t s = OneState(c);
      std::uint32_t suffixSize = Suffix(c) ? NumStats(Suffix(c)) : 1;
      std::uint32_t row = std::min<std::uint32_t>(std::max<std::uint32_t>(Freq(s), 1), 128) - 1;
      // The parts are 0 or 1, an even number up to 6, 8, 16 and 32, so the column lies between 0
      // and 63. The last part is set when RunLength is negative; the limit of 2^30 on the run
      // keeps it from becoming negative by overflow.
      std::uint32_t col = PrevSuccess + NS2BSIndx[suffixSize - 1] + HiBitsFlag + 2 * HB2Flag[Sym(s)] +
          ((std::uint32_t(RunLength) >> 26) & 0x20);
      std::uint16_t& bs = BinSumm[row][col];
      bool hit;
      if constexpr (Decoding) {
        int bit = Dec->DecodeBit(bs);
        if (bit < 0) return -2;
        hit = bit == 1;
      } else {
        hit = Sym(s) == std::uint32_t(Symbol);
        Enc->EncodeBit(bs, hit);
      }
      // Moves the estimate by about 1/128 of the distance to the outcome. From 8704 the mean is
      // 68, so a hit gives 8764 and a miss 8636. The value stays between 95 and 16352, so neither
      // outcome loses its share of the range.
      int mean = (bs + (1 << (PeriodBits - 2))) >> PeriodBits;
      if (hit) {
        bs = std::uint16_t(bs + BinInterval - mean);
        FoundState = s;
        found = int(Sym(s));
        SetFreq(s, Freq(s) + (Freq(s) < 128));
        PrevSuccess = 1;
        if (RunLength < (1 << 30)) ++RunLength;
      } else {
        bs = std::uint16_t(bs - mean);
        InitEsc = ExpEscape[bs >> 10];
        Mask(Sym(s));
        NumMasked = 1;
        PrevSuccess = 0;
      }
    }
    while (found < 0) {
      // Down to the next context that still has unmasked symbols.
      std::uint32_t unmasked[256];
      std::uint32_t nu = 0, hiCnt = 0;
      for (;;) {
        ++OrderFall;
        // A context whose symbols are all masked is passed over without coding anything, since its
        // escape is certain. It still counts in OrderFall.
        MinContext = Suffix(MinContext);
        if (!MinContext) return -1;  // escaped out of every context: the end of the data
        c = MinContext;
        nu = 0;
        hiCnt = 0;
        if (NumStats(c) == 1) {
          if (!Masked(Sym(OneState(c)))) {
            unmasked[nu++] = OneState(c);
            hiCnt = Freq(OneState(c));
          }
        } else {
          const std::uint8_t* s = P(Stats(c));
          for (std::uint32_t i = 0, n = NumStats(c); i < n; ++i, s += StateSize) {
            if (CharMask[s[0]] != EscCount) {
              unmasked[nu++] = std::uint32_t(s - A.Base);
              hiCnt += s[1];
            }
          }
        }
        if (nu > 0) break;
      }
      const std::uint32_t ns = NumStats(c);
      const std::uint32_t summ = ns != 1 ? SummFreq(c) : Freq(OneState(c));
      TSee* see;
      std::uint32_t escFreq;
      // Other contexts estimate their escape from See. With 256 symbols or no suffix the fixed
      // DummySee is used with a frequency of 1, and its full Shift makes Update do nothing.
      if (ns != 256 && Suffix(c)) {
        std::uint32_t col = (std::int32_t(nu) < std::int32_t(NumStats(Suffix(c))) - std::int32_t(ns)) +
            2 * (summ < 11 * ns) + 4 * (NumMasked > nu) + HiBitsFlag;
        see = &See[NS2Indx[nu - 1]][col];
        escFreq = see->Mean();
      } else {
        see = &DummySee;
        escFreq = 1;
      }
      // Keeps the total at or below 0x8000 even when the learned estimate has grown large.
      escFreq = std::min(escFreq, 0x8000 - std::min<std::uint32_t>(hiCnt, 0x7FFF));
      std::uint32_t total = hiCnt + escFreq;
      std::uint32_t count = 0;
      if constexpr (Decoding) {
        if (!Dec->GetFreq(total, count)) return -2;
      }
      std::uint32_t cum = 0, i = 0;
      for (; i < nu; ++i) {
        std::uint32_t f = Freq(unmasked[i]);
        bool hit = Decoding ? count < cum + f : Sym(unmasked[i]) == std::uint32_t(Symbol);
        if (hit) break;
        cum += f;
      }
      if (i < nu) {
        std::uint32_t s = unmasked[i];
        if constexpr (Decoding) Dec->Decode(cum, Freq(s));
        else Enc->Encode(cum, Freq(s), total);
        see->Update();
        found = int(Sym(s));
        FoundState = s;
        if (ns != 1) {
          SetFreq(s, Freq(s) + 4);
          SetSummFreq(c, SummFreq(c) + 4);
          if (Freq(s) > MaxFreq) Rescale();
        } else {
          SetFreq(s, Freq(s) + (Freq(s) < 128));
        }
        NextMaskGeneration();
        RunLength = InitRL;
      } else {
        if constexpr (Decoding) Dec->Decode(hiCnt, escFreq);
        else Enc->Encode(hiCnt, escFreq, total);
        // Mean took its share out beforehand, so adding the total raises the next estimate for
        // this kind of context.
        see->Summ += total;
        for (i = 0; i < nu; ++i) Mask(Sym(unmasked[i]));
        NumMasked += nu;
      }
    }
    HiBitsFlag = HB2Flag[found];
    // With full order and a ready successor, the next context is known and no new symbols or
    // contexts are needed. OrderFall of 0 also shows that no escape took place for this symbol.
    if (OrderFall == 0 && A.IsUnit(Succ(FoundState))) {
      MinContext = MaxContext = Succ(FoundState);
    } else {
      UpdateModel();
    }
    return found;
  }

  TSubAllocator A;
  int MaxOrder = 0;
  std::uint32_t* RestartCounter = nullptr;
  // Offsets into the block, not pointers. FoundState must be set again whenever its array moves or
  // its states change places.
  std::uint32_t MinContext = 0, MaxContext = 0, FoundState = 0;
  // OrderFall is how far the current context is short of MaxOrder. It starts at MaxOrder in the
  // root, rises by one per step to a suffix and falls by one when UpdateModel follows a successor.
  int OrderFall = 0, RunLength = 0, InitRL = 0;
  std::uint32_t PrevSuccess = 0, HiBitsFlag = 0, InitEsc = 0, NumMasked = 0;
  std::uint32_t EscCount = 1;
  std::uint32_t CharMask[256] = {};
  std::uint8_t HB2Flag[256] = {}, NS2BSIndx[256] = {}, NS2Indx[256] = {};
  std::uint16_t BinSumm[128][64] = {};
  TSee See[25][16] = {};
  TSee DummySee = {};
};

}  // namespace ppmd_coder

using ppmd_coder::TPpmModel;

// ---------------------------------------------------------------------------------

TPpmWorkspace::TPpmWorkspace() = default;
// Defined here because destroying the owned model needs the complete TPpmModel type.
TPpmWorkspace::~TPpmWorkspace() = default;

bool TPpmWorkspace::TakeMemory(std::uint32_t MemoryMiB) {
  if (MemoryMiB < 1 || MemoryMiB > PpmMaxMemoryMiB) return false;
  std::size_t bytes = std::size_t(MemoryMiB) << 20;
  // A larger block is reused for a smaller request. The model is still started with the requested
  // size, so the coded result does not depend on what the block was used for before.
  if (bytes <= BlockBytes) return true;
  // Pages straight from the system: they come zeroed when first touched, and the pages
  // the model never reaches cost nothing, so a large block named by a small value is cheap.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  // The old block is released only after the new mapping succeeded, so a failed call leaves the
  // workspace usable.
  Block.reset();
  Block = std::unique_ptr<std::uint8_t, TBlockRelease>(static_cast<std::uint8_t*>(p), TBlockRelease{bytes});
  BlockBytes = bytes;
  ++TakeCount;
  return true;
}

void TPpmWorkspace::TBlockRelease::operator()(std::uint8_t* Block) const {
  if (Block) munmap(Block, Bytes);
}

std::uint32_t TPpmWorkspace::Restarts() const { return RestartCount; }
std::uint32_t TPpmWorkspace::MemoryTakes() const { return TakeCount; }

std::uint32_t PpmCompressChunk(const std::uint8_t* Input, std::uint32_t Count, std::vector<std::uint8_t>& Output,
                               std::uint32_t MemoryMiB, std::uint32_t Order, TPpmWorkspace& Workspace) {
  // Returns 0 on failure, with Output unchanged. An empty chunk is valid and consists of the info
  // word and the end event.
  if (Order < 1 || Order > PpmMaxOrder || (!Input && Count > 0)) return 0;
  if (!Workspace.TakeMemory(MemoryMiB)) return 0;
  if (!Workspace.Model) Workspace.Model = std::make_unique<TPpmModel>();
  // The chunk is appended to what Output already holds, and the returned length counts its info
  // word too.
  const std::size_t start = Output.size();
  std::uint8_t word[4];
  ppmd_coder::Store32(word, PpmInfoWord(Order, MemoryMiB));
  Output.insert(Output.end(), word, word + 4);
  TPpmModel& model = *Workspace.Model;
  model.StartChunk(Workspace.Block.get(), MemoryMiB, Order, &Workspace.RestartCount);
  ppmd_coder::TRangeEncoder rc(Output);
  for (std::uint32_t i = 0; i < Count; ++i) model.Encode(rc, Input[i]);
  model.Encode(rc, -1);
  rc.Flush();
  return std::uint32_t(Output.size() - start);
}

bool PpmDecompressChunk(const std::uint8_t* Input, std::uint32_t Count, std::uint8_t* Output, std::uint32_t Capacity,
                        std::uint32_t& Written, TPpmWorkspace& Workspace) {
  Written = 0;
  // A record too short for the info word, of another variant or whose memory cannot be had counts
  // as empty: the result is true with Written at 0. False is kept for an invalid stream or one
  // that passes Capacity.
  if (Count < 4) return true;
  std::uint32_t word = ppmd_coder::Load32(Input);
  if ((word >> 12) != PpmVariantG) return true;
  std::uint32_t order = (word & 0xF) + 1;
  std::uint32_t memory = ((word >> 4) & 0xFF) + 1;
  if (!Workspace.TakeMemory(memory)) return true;
  if (!Workspace.Model) Workspace.Model = std::make_unique<TPpmModel>();
  TPpmModel& model = *Workspace.Model;
  model.StartChunk(Workspace.Block.get(), memory, order, &Workspace.RestartCount);
  ppmd_coder::TRangeDecoder rc(Input + 4, Count - 4);
  for (;;) {
    int sym = model.Decode(rc);
    if (sym == -1) return true;
    // The end event is tested first, so a chunk that fills Output exactly still succeeds.
    if (sym < 0 || Written >= Capacity) return false;
    Output[Written++] = std::uint8_t(sym);
  }
}

bool PpmCompressRecords(const std::uint8_t* In, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                        std::int32_t& OutSize, const TPpmLevelParams& Level) {
  if (InSize < 1) return false;
  TPpmWorkspace workspace;
  if (!workspace.TakeMemory(Level.MemoryMiB)) return false;
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t(InSize) / 20 + std::size_t(InSize) + 50);
  // Splits the input into pieces of ChunkSize, the last one shorter: 2500 bytes at 1000 give 1000,
  // 1000 and 500. They share one workspace, but the model starts afresh for each.
  for (std::int64_t pos = 0; pos < InSize;) {
    std::uint32_t n = std::uint32_t(std::min<std::int64_t>(Level.ChunkSize, InSize - pos));
    std::size_t at = out.size();
    out.resize(at + 4);
    std::uint32_t coded = PpmCompressChunk(In + pos, n, out, Level.MemoryMiB, Level.Order, workspace);
    if (coded == 0) return false;
    // The length is known only after coding, so its place was held open. It is addressed through
    // data() again because coding may have moved the vector, and it does not count its own 4
    // bytes.
    std::memcpy(out.data() + at, &coded, 4);
    if (out.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) return false;
    pos += n;
  }
  OutSize = std::int32_t(out.size());
  OutBuf = std::move(out);
  return OutSize >= 1;
}

bool PpmDecompressRecords(const std::uint8_t* In, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                          std::int32_t& OutSize, std::int32_t Cap) {
  if (InSize < 0 || (!In && InSize > 0) || Cap < 1) return false;
  auto recordLength = [&](std::int64_t Pos) {
    std::uint32_t l;
    std::memcpy(&l, In + Pos, 4);
    return l;
  };
  // The first pass checks that the records fill the input exactly and finds the largest memory
  // they ask for, so that one block can serve them. The second pass relies on these checks when it
  // reads the lengths.
  std::uint32_t memory = 0;
  for (std::int64_t pos = 0; pos < InSize;) {
    if (InSize - pos < 4) return false;
    std::uint32_t l = recordLength(pos);
    pos += 4;
    if (l > InSize - pos) return false;
    if (l >= 4) {
      std::uint32_t word = recordLength(pos);
      if ((word >> 12) == PpmVariantG) memory = std::max(memory, ((word >> 4) & 0xFF) + 1);
    }
    pos += l;
  }
  TPpmWorkspace workspace;
  // When that much cannot be taken, each record tries for its own; a record whose
  // memory cannot be taken decodes to nothing.
  if (memory > 0) workspace.TakeMemory(memory);
  // Records decode one after another into this buffer, each limited to the room left, so the total
  // cannot pass Cap. The caller's OutBuf and OutSize change only on success.
  std::vector<std::uint8_t> out(std::size_t(Cap), 0);
  std::uint32_t total = 0;
  for (std::int64_t pos = 0; pos < InSize;) {
    std::uint32_t l = recordLength(pos);
    pos += 4;
    std::uint32_t got = 0;
    if (!PpmDecompressChunk(In + pos, l, out.data() + total, std::uint32_t(Cap) - total, got, workspace)) return false;
    total += got;
    pos += l;
  }
  // Records that decode to nothing add nothing, but a result with no bytes at all counts as a
  // failure, which also covers an empty input.
  if (total < 1) return false;
  out.resize(total);
  out.shrink_to_fit();
  OutBuf = std::move(out);
  OutSize = std::int32_t(total);
  return true;
}
