// Index key caches: the keys' encoding, the slots, and the data manager's upkeep of them.
#include "db/engine/ETblEngine_KeyCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "db/common/ByteOrder.h"
#include "db/common/ETblEngine_Collation.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/rtl/DB.h"

namespace tblkeycache {

using dbcommon::Load;

void PutKeyBigEndian(std::string& Out, std::uint64_t V, int Bytes) {
  for (int k = Bytes - 1; k >= 0; --k) Out += char(std::uint8_t(V >> (8 * k)));
}

// Signed integers: the sign bit turned, so that the unsigned order is theirs.
void PutOrderedSigned(std::string& Out, std::int64_t V, int Bytes) {
  const std::uint64_t bias = std::uint64_t(1) << (8 * Bytes - 1);
  PutKeyBigEndian(Out, std::uint64_t(V) ^ bias, Bytes);
}

// NaN is one value below every number and -0 equals 0, as the key compare has them.
void PutOrderedDouble(std::string& Out, double V) {
  if (std::isnan(V)) {
    PutKeyBigEndian(Out, 0, 8);
    return;
  }
  if (V == 0) V = 0;  // -0
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(V);
  // Negative numbers in reverse; above them the positive ones; NaN's 0 stays below
  // -infinity's 0x000F....
  PutKeyBigEndian(Out, (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63), 8);
}

bool IsDescendingKey(const IndexHeaderType& Index, std::int32_t J) {
  return !((Index.Ascending[std::size_t(J / 8)] >> (J % 8)) & 1) || Index.AllDescending;
}

bool IsCaseInsensitiveKeyField(const IndexHeaderType& Index, std::int32_t J) {
  return ((Index.CaseInsensitive[std::size_t(J / 8)] >> (J % 8)) & 1) || Index.AllCaseInsensitive;
}

// Whether a value of the type has an encoding: every key type but the wide text, whose
// compare follows the environment's locale, not the collation's.
bool HasKeyEncoding(std::uint8_t Type) { return IsIndexableType(Type) && Type != ftWideString; }

// Appends the value of key field F of Record; false where it has no encoding.
bool PutKeyValue(const TQorDataManager& Dm, const std::uint8_t* Record, std::int32_t F, bool IgnoreCase,
                 std::string& Out, TTextKeyMemo& Texts) {
  const FieldHeaderType& h = Dm.FieldHeaders[std::size_t(F)];
  const std::uint8_t* p = Record + Dm.FieldOffsets[std::size_t(F)];
  switch (h.DataType) {
    case ftString: {
      const char* s = reinterpret_cast<const char*>(p);
      return Texts.Append({s, ::strnlen(s, std::size_t(std::max(h.Size, 0)))}, IgnoreCase, Out);
    }
    case ftSmallint: PutOrderedSigned(Out, Load<std::int16_t>(p), 2); return true;
    case ftInteger:
    case ftTime: PutOrderedSigned(Out, Load<std::int32_t>(p), 4); return true;
    case ftLargeint: PutOrderedSigned(Out, Load<std::int64_t>(p), 8); return true;
    case ftWord: PutKeyBigEndian(Out, Load<std::uint16_t>(p), 2); return true;
    case ftBoolean: Out += char(p[0] != 0 ? 1 : 0); return true;
    case ftFloat:
    case ftCurrency: PutOrderedDouble(Out, Load<double>(p)); return true;
    case ftDate: PutOrderedSigned(Out, std::max(Load<std::int32_t>(p), 1), 4); return true;
    case ftDateTime: {
      const double v = Load<double>(p);
      PutOrderedDouble(Out, std::isnan(v) ? v : std::round(v));
      return true;
    }
    case ftBCD: return true;  // compared as equal: nothing to tell apart
    default: return false;
  }
}

// Appends the encoding of the index's fields in turn and says whether it is whole. It stops
// after a field that has no whole encoding (what was made is that encoding's start) or
// once Out holds more than Limit bytes.
bool AppendKeyFields(const TQorDataManager& Dm, const IndexHeaderType& Index, const std::uint8_t* Record,
                     std::string& Out, TTextKeyMemo& Texts, std::size_t Limit) {
  bool whole = true;
  for (std::int32_t j = 0; j < Index.FieldCount && whole; ++j) {
    if (Out.size() > Limit) break;
    const std::int32_t f = Index.Fields[std::size_t(j)];
    if (f == -1) {
      PutKeyBigEndian(Out, Load<std::uint32_t>(Record + Dm.DataSize), 4);  // always ascending
      continue;
    }
    const std::size_t start = Out.size();
    const bool null = IsNullFlagSet(Record + Dm.NullFlagsOffset, f);
    Out += char(null ? 0 : 1);
    if (!null) whole = PutKeyValue(Dm, Record, f, IsCaseInsensitiveKeyField(Index, j), Out, Texts);
    if (IsDescendingKey(Index, j))
      for (std::size_t k = start; k < Out.size(); ++k) Out[k] = char(~std::uint8_t(Out[k]));
  }
  return whole;
}

}  // namespace tblkeycache

using namespace tblkeycache;

bool TTextKeyMemo::Append(std::string_view Text, bool IgnoreCase, std::string& Out) {
  const std::uint32_t collation = CollationGeneration();
  if (collation != Collation_ || Table_.empty()) {
    Clear();
    Table_.assign(TableSize, 0);
    Collation_ = collation;
  }
  // The case mode is part of the hash and of the compared bytes' start.
  const std::uint64_t hash = std::hash<std::string_view>{}(Text)*2 + (IgnoreCase ? 1 : 0);
  std::size_t at = std::size_t(hash) & (TableSize - 1);
  for (; Table_[at]; at = (at + 1) & (TableSize - 1)) {
    const TEntry& e = Entries_[Table_[at] - 1];
    if (e.Hash == hash && e.TextSize == Text.size() && Arena_.compare(e.At, e.TextSize, Text) == 0) {
      Out.append(Arena_, e.At + e.TextSize, e.KeySize);
      return true;
    }
  }
  const std::size_t start = Out.size();
  if (!AppendCollatedSortKey(Text, IgnoreCase, Out)) return false;
  if (Text.size() > LongText) return true;  // seldom met twice, and its key is cut anyway
  if (Entries_.size() >= Limit || Arena_.size() > ArenaLimit) {
    Entries_.clear();
    Arena_.clear();
    std::fill(Table_.begin(), Table_.end(), 0);
    at = std::size_t(hash) & (TableSize - 1);
  }
  Entries_.push_back(
      {hash, std::uint32_t(Arena_.size()), std::uint32_t(Text.size()), std::uint32_t(Out.size() - start)});
  Arena_.append(Text);
  Arena_.append(Out, start, Out.size() - start);
  Table_[at] = std::uint32_t(Entries_.size());
  return true;
}

void TTextKeyMemo::Clear() {
  std::vector<std::uint32_t>().swap(Table_);
  std::vector<TEntry>().swap(Entries_);
  std::string().swap(Arena_);
}

bool TIndexKeyCache::CanCache(const TQorDataManager& Dm, const IndexHeaderType& Index) {
  if (Index.FieldCount <= 0 || Index.Fields.empty()) return false;
  const std::int32_t f = Index.Fields[0];
  if (f == -1) return true;
  return f >= 0 && std::size_t(f) < Dm.FieldHeaders.size() && HasKeyEncoding(Dm.FieldHeaders[std::size_t(f)].DataType);
}

void TIndexKeyCache::MakeKey(const TQorDataManager& Dm, const IndexHeaderType& Index, const std::uint8_t* Record,
                             std::uint8_t* Slot, std::string& Scratch, TTextKeyMemo& Texts) {
  Scratch.clear();
  bool whole = AppendKeyFields(Dm, Index, Record, Scratch, Texts, KeyBytes);
  if (Scratch.size() > KeyBytes) whole = false;
  const std::size_t n = std::min(Scratch.size(), KeyBytes);
  Slot[0] = whole ? Whole : Cut;
  Slot[1] = std::uint8_t(n);
  std::memcpy(Slot + 2, Scratch.data(), n);
}

bool TIndexKeyCache::AppendWholeKey(const TQorDataManager& Dm, const IndexHeaderType& Index, const std::uint8_t* Record,
                                    std::string& Out, TTextKeyMemo& Texts) {
  return AppendKeyFields(Dm, Index, Record, Out, Texts, std::string::npos);
}

int TIndexKeyCache::Compare(const std::uint8_t* A, const std::uint8_t* B, bool& Decided) {
  const std::size_t la = A[1], lb = B[1];
  const int c = std::memcmp(A + 2, B + 2, std::min(la, lb));
  if (c != 0) {
    Decided = true;
    return c < 0 ? -1 : 1;
  }
  // No whole key is the start of another; a cut one may be the start of anything.
  Decided = A[0] == Whole && B[0] == Whole && la == lb;
  return 0;
}

// Everything a key depends on besides the record: the index's fields and flags, and
// where and of what type each field is.
template <class F>
void TIndexKeyCache::Describe(const TQorDataManager& Dm, const IndexHeaderType& Index, F&& Put) {
  Put(Index.FieldCount);
  Put(Dm.NullFlagsOffset);
  Put(Dm.DataSize);
  for (std::int32_t j = 0; j < Index.FieldCount; ++j) {
    const std::int32_t f = Index.Fields[std::size_t(j)];
    Put(f);
    Put(IsDescendingKey(Index, j) * 2 + IsCaseInsensitiveKeyField(Index, j));
    if (f < 0 || std::size_t(f) >= Dm.FieldHeaders.size()) continue;
    const FieldHeaderType& h = Dm.FieldHeaders[std::size_t(f)];
    Put(h.DataType);
    Put(h.Size);
    Put(Dm.FieldOffsets[std::size_t(f)]);
  }
}

bool TIndexKeyCache::Matches(const TQorDataManager& Dm, const IndexHeaderType& Index, std::uint64_t Generation,
                             std::uint32_t Collation) const {
  if (!InUse_ || Generation != Generation_ || Collation != Collation_ || Count_ != Dm.TableHeader.RecordCount)
    return false;
  std::size_t k = 0;
  bool same = true;
  Describe(Dm, Index, [&](std::int64_t V) {
    same = same && k < Definition_.size() && Definition_[k] == V;
    ++k;
  });
  return same && k == Definition_.size();
}

void TIndexKeyCache::Reset(const TQorDataManager& Dm, const IndexHeaderType& Index, std::uint64_t Generation,
                           std::uint32_t Collation) {
  Clear();
  Describe(Dm, Index, [this](std::int64_t V) { Definition_.push_back(V); });
  Generation_ = Generation;
  Collation_ = Collation;
  Pool_ = Dm.DatabaseManager ? Dm.DatabaseManager->SharedPageBuffers() : nullptr;
  const std::int32_t n = std::max(Dm.TableHeader.RecordCount, 0);
  Chunks_.resize((std::size_t(n) + ChunkSlots - 1) / ChunkSlots);
  Count_ = n;
  InUse_ = true;
}

void TIndexKeyCache::Clear() {
  for (TaaPageMemory& chunk : Chunks_)
    if (chunk && Pool_) Pool_->Give(std::move(chunk), ChunkBytes, true);
  std::vector<TaaPageMemory>().swap(Chunks_);
  Count_ = 0;
  Searches_ = 0;
  Definition_.clear();
  InUse_ = false;
}

std::uint8_t* TIndexKeyCache::Take(std::int32_t RecNo) {
  auto& chunk = Chunks_[std::size_t(RecNo) / ChunkSlots];
  if (!chunk) {
    TaaPageMemory fresh = TaaPageBufferPool::TakeFrom(Pool_.get(), ChunkBytes);
    if (!fresh) throw std::bad_alloc();
    // Every slot starts unknown; memory from the pool holds earlier bytes.
    std::memset(fresh.get(), 0, ChunkBytes);
    chunk = std::move(fresh);
  }
  return chunk.get() + std::size_t(RecNo) % ChunkSlots * SlotSize;
}

void TIndexKeyCache::Append() {
  if (std::size_t(Count_) == Chunks_.size() * ChunkSlots) Chunks_.emplace_back();
  if (std::uint8_t* slot = SlotIn(Count_)) slot[0] = Unknown;  // a chunk kept after deletes holds old slots
  ++Count_;
}

void TIndexKeyCache::Forget(std::int32_t RecNo) {
  if (RecNo < 0 || RecNo >= Count_) return;
  if (std::uint8_t* slot = SlotIn(RecNo)) slot[0] = Unknown;
}

void TIndexKeyCache::MoveLastTo(std::int32_t RecNo) {
  const std::int32_t last = Count_ - 1;
  if (last < 0) return;
  if (RecNo >= 0 && RecNo < last) {
    if (const std::uint8_t* from = Find(last)) std::memcpy(Take(RecNo), from, SlotSize);
    else Forget(RecNo);
  }
  Count_ = last;
  // An emptied chunk goes once the one before it is empty too: a table swinging
  // around a chunk's edge does not take and free it again and again.
  if (Chunks_.size() >= 2 && std::size_t(Count_) + ChunkSlots <= (Chunks_.size() - 1) * ChunkSlots) Chunks_.pop_back();
}

// ---------------------------------------------------------------------------------
// The data manager's side

TIndexKeyCache* TQorDataManager::KeyCacheFor(std::int32_t IndexNo) {
  if (IndexNo < 0 || std::size_t(IndexNo) >= IndexHeaders.size()) return nullptr;
  const IndexHeaderType& index = IndexHeaders[std::size_t(IndexNo)];
  if (!TIndexKeyCache::CanCache(*this, index)) return nullptr;
  if (KeyCaches.size() != IndexHeaders.size()) KeyCaches.resize(IndexHeaders.size());
  TIndexKeyCache& cache = KeyCaches[std::size_t(IndexNo)];
  const std::uint32_t collation = CollationGeneration();
  if (!cache.Matches(*this, index, KeyCacheGeneration, collation))
    cache.Reset(*this, index, KeyCacheGeneration, collation);
  return &cache;
}

void TQorDataManager::DropKeyCaches() {
  ++KeyCacheGeneration;
  std::vector<TIndexKeyCache>().swap(KeyCaches);
  std::string().swap(KeyScratch);
  std::vector<std::uint8_t>().swap(KeySearchImage);
}

void TQorDataManager::KeyCachesRecordAdded() {
  for (TIndexKeyCache& c : KeyCaches)
    if (c.InUse()) c.Append();
}

void TQorDataManager::KeyCachesRecordChanged(std::int32_t RecNo) {
  for (TIndexKeyCache& c : KeyCaches)
    if (c.InUse()) c.Forget(RecNo);
}

void TQorDataManager::KeyCachesRecordMoved(std::int32_t RecNo) {
  for (TIndexKeyCache& c : KeyCaches)
    if (c.InUse()) c.MoveLastTo(RecNo);
}
