// The table engine's flag, integer and sorted-map arrays and the BLOB run lists: growth, insertion
// and the searches over them; the callers lock.
#include "db/common/ETblEngine_Arrays.h"

#include <algorithm>
#include <stdexcept>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db/common/ArrayGrowth.h"
#include "db/common/IntScan.h"
#include "platform/core/ScopeGuard.h"

using dbcommon::GrowthSetCount;
using dbcommon::ResizeExactly;

// --- TBitsArray -------------------------------------------------------------------------

TBitsArray::TBitsArray(std::int32_t Count_) { SetCount(Count_); }

// One byte per flag. Flags that remain keep their values, new ones start at 0, and a negative
// count empties the array.
void TBitsArray::SetCount(std::int32_t NewCount) {
  NewCount = std::max(NewCount, 0);
  Items.resize(std::size_t(NewCount), 0);
  Count = NewCount;
}

void TBitsArray::Fill(std::uint8_t Value) { std::fill(Items.begin(), Items.end(), Value); }

void TBitsArray::NotAll() {
  // Any nonzero value counts as set, so the result holds only 0 and 1.
  for (std::uint8_t& b : Items) b = b == 0 ? 1 : 0;
}

// Works on whole bytes, so set flags should share one value: 2 and 1 are both set, yet 2 & 1 is 0.
// Other must have at least Count items.
void TBitsArray::AndWith(const TBitsArray& Other) {
  for (std::int32_t i = 0; i < Count; ++i) Items[std::size_t(i)] &= Other.Items[std::size_t(i)];
}

void TBitsArray::OrWith(const TBitsArray& Other) {
  for (std::int32_t i = 0; i < Count; ++i) Items[std::size_t(i)] |= Other.Items[std::size_t(i)];
}

// --- TaaIntArray ------------------------------------------------------------------------

TaaIntArray::TaaIntArray(std::int32_t InitialCount, std::int32_t InitialDelta, std::int32_t MaxDelta_)
    : GrowDelta(InitialDelta), ShrinkDelta(InitialDelta), MaxDelta(MaxDelta_) {
  SetCount(InitialCount);
}

TaaIntArray::TaaIntArray(const TaaIntArray& Other)
    : TObject(Other), Count(Other.Count), GrowDelta(Other.GrowDelta), ShrinkDelta(Other.ShrinkDelta),
      MaxDelta(Other.MaxDelta), Capacity(Other.Capacity), Storage_(Other.Storage_), Head_(Other.Head_) {
  // Items is not copied with the other fields. Sync sets it up over this object's own storage and
  // Head_.
  Sync();
}

TaaIntArray& TaaIntArray::operator=(const TaaIntArray& Other) {
  if (this == &Other) return *this;
  Unchanged_ = 0;  // a copy is no file's
  Count = Other.Count;
  GrowDelta = Other.GrowDelta;
  ShrinkDelta = Other.ShrinkDelta;
  MaxDelta = Other.MaxDelta;
  Capacity = Other.Capacity;
  Storage_ = Other.Storage_;
  Head_ = Other.Head_;
  Sync();
  return *this;
}

// Moves the first Keep items into storage of exactly Room places and leaves Count and Capacity to
// the caller. A Room of 10 for a NewCount of 6 gives a head of 2, so two places stay free at each
// end.
void TaaIntArray::Reallocate(std::int32_t Room, std::int32_t Keep, std::int32_t NewCount) {
  Room = std::max(Room, 0);
  if (Room == 0) {
    // Swapping with an empty temporary hands the memory back, and keeping the allocator keeps the
    // block source for later growth.
    TStorage(Storage_.get_allocator()).swap(Storage_);
    Head_ = 0;
    Sync();
    return;
  }
  // Growing, the items go to the middle of the room left over: inserts near either end
  // then move the few items on that side.
  const std::int32_t head = Room > NewCount ? (Room - NewCount) / 2 : 0;
  // Uncleared: the items in use are copied in, and SetCount clears any it adds.
  TStorage fresh(std::size_t(Room), Storage_.get_allocator());
  // Keeps the copy inside the new storage when it is smaller than the old.
  Keep = std::clamp(Keep, 0, Room - head);
  std::copy_n(Storage_.begin() + Head_, Keep, fresh.begin() + head);
  Storage_.swap(fresh);
  Head_ = head;
  Sync();
}

void TaaIntArray::Reserve(std::int32_t Room) {
  if (Room <= Capacity) return;
  // A new count of Room puts the items at the start of the new storage.
  Reallocate(Room, Count, Room);
  // Reallocate does not set Capacity, and Resize relies on it matching the storage.
  Capacity = Room;
}

void TaaIntArray::SetCount(std::int32_t NewCount) {
  const std::int32_t keep = Count;
  Resize(NewCount);
  // New items read as zero, whether the storage is new or a shrink let go of them.
  for (std::int32_t i = keep; i < Count; ++i) Items[std::size_t(i)] = 0;
}

// Unlike SetCount, this leaves added items with whatever the storage held, so the caller must
// write them before reading.
void TaaIntArray::SetCountForOverwrite(std::int32_t NewCount) {
  Resize(NewCount);
  Changed(0);
}

void TaaIntArray::SetBlockSource(const std::shared_ptr<dbcommon::TBlockSource>& Source) {
  if (Storage_.get_allocator().Source == Source) return;
  TStorage moved{TAllocator(Source)};
  // The whole storage moves, spare places included, so Head_ and Capacity stay valid. Reserving
  // first means a single allocation from the new source.
  moved.reserve(Storage_.size());
  moved.insert(moved.end(), Storage_.begin(), Storage_.end());
  Storage_.swap(moved);
  Sync();
}

void TaaIntArray::Resize(std::int32_t NewCount) {
  NewCount = std::max(NewCount, 0);
  Changed(NewCount);
  // Room enough in all, but not after the items: they move to the start of the storage.
  if (NewCount > 0 && NewCount <= Capacity && Head_ + NewCount > Capacity) {
    std::copy_n(Storage_.begin() + Head_, Count, Storage_.begin());
    Head_ = 0;
    Sync();
  }
  // Taken before GrowthSetCount, which is handed Count itself. The smaller of the old and new
  // counts is what survives a reallocation.
  const std::int32_t keep = Count;
  GrowthSetCount(NewCount, Count, Capacity, GrowDelta, ShrinkDelta, MaxDelta,
                 [&](std::int32_t N) { Reallocate(N, std::min(keep, NewCount), NewCount); });
}

// Copies count and items only. The growth steps and the block source stay this array's own,
// whereas operator= takes over the steps as well.
void TaaIntArray::Assign(const TaaIntArray& Source) {
  Changed(0);
  SetCount(Source.Count);
  std::copy_n(Source.Items.begin(), Source.Count, Items.begin());
}

void TaaIntArray::Append(std::int32_t Value) {
  SetCount(Count + 1);
  Items[std::size_t(Count - 1)] = Value;
}

// Moves whichever side is shorter when there is room in front. Inserting at 1 into ten items with
// Head_ 3 lowers Head_ to 2, moves one item and fills place 1. An Index below 0 inserts at the
// start, one past the end appends.
void TaaIntArray::Insert(std::int32_t Index, std::int32_t Value) {
  const std::int32_t oldCount = Count;
  if (Index < 0) Index = 0;
  Changed(Index);
  if (Index < oldCount / 2 && Head_ > 0) {
    // The items before it move one place towards the start.
    --Head_;
    Sync();
    std::copy_n(Items.begin() + 1, Index, Items.begin());
    Items[std::size_t(Index)] = Value;
    ++Count;
    return;
  }
  SetCount(Count + 1);
  if (Index >= oldCount) {
    Items[std::size_t(oldCount)] = Value;
    return;
  }
  // Copied from the back because the ranges overlap upwards; a forward copy would overwrite items
  // not yet moved.
  std::copy_backward(Items.begin() + Index, Items.begin() + oldCount, Items.begin() + oldCount + 1);
  Items[std::size_t(Index)] = Value;
}

void TaaIntArray::Delete(std::int32_t Index) {
  Changed(Index);
  // The last item leaves through SetCount, so the growth rule can release the storage. Other
  // deletions only lower Count and keep the room.
  if (Count == 1) {
    SetCount(0);
    return;
  }
  if (Index < Count / 2) {
    // The items before it move one place towards the end.
    std::copy_backward(Items.begin(), Items.begin() + Index, Items.begin() + Index + 1);
    // The freed place joins the room in front, where a later Insert can use it. Deleting index 2
    // of ten moves two items instead of seven.
    ++Head_;
    Sync();
  } else {
    std::copy(Items.begin() + Index + 1, Items.begin() + Count, Items.begin() + Index);
  }
  --Count;
}

void TaaIntArray::MoveItem(std::int32_t From, std::int32_t To) {
  if (From == To) return;
  Changed(std::min(From, To));
  auto it = Items.begin();
  // Neighbours are swapped, so the item ends at To in both directions. A longer move forward puts
  // it just before the item that stood at To: moving 1 to 4 in a b c d e gives a c d b e.
  if (To == From + 1 || To == From - 1) {
    std::swap(Items[std::size_t(From)], Items[std::size_t(To)]);
  } else if (To > From + 1) {
    std::rotate(it + From, it + From + 1, it + To);  // ends at To - 1
  } else {
    std::rotate(it + To, it + From, it + From + 1);  // ends at To
  }
}

// The range is not checked against Count: StartIndex + N must not pass it.
void TaaIntArray::CopyItems(std::int32_t* Dest, std::int32_t StartIndex, std::int32_t N) const {
  if (Count == 0 || N <= 0) return;
  std::copy_n(Items.begin() + StartIndex, N, Dest);
}

bool TaaIntArray::Contains(std::int32_t Value) const { return IndexOf(Value, Count) >= 0; }

std::int32_t TaaIntArray::IndexOf(std::int32_t Value, std::int32_t N) const {
  std::int32_t at, same;
  // Asking for the same value twice turns the pair search into a single one, which stops at the
  // first match.
  FindTwo(Value, Value, N, at, same);
  return at;
}

void TaaIntArray::FindTwo(std::int32_t A, std::int32_t B, std::int32_t N, std::int32_t& PosA,
                          std::int32_t& PosB) const {
  // Callers may pass an N beyond Count; the excess is ignored.
  N = std::clamp(N, 0, Count);
  PosA = PosB = -1;
  const std::int32_t* p = Items.data();
  for (std::int32_t i = 0; i < N;) {
    i = dbcommon::ScanStepHolding(p, i, N, A, B);
    // The step that holds one (or the last items): one by one.
    const std::int32_t end = std::min(N, i + dbcommon::ScanStep);
    for (; i < end; ++i) {
      // The test for a negative position keeps the first match. Later repeats may still stop the
      // scan but change nothing.
      if (PosA < 0 && p[i] == A) PosA = i;
      if (PosB < 0 && p[i] == B) PosB = i;
    }
    // Checked after each step, so the scan runs on to N when either value is absent.
    if (PosA >= 0 && PosB >= 0) return;
  }
}

// --- TaaSortedIntArray ------------------------------------------------------------------

TaaSortedIntArray::TaaSortedIntArray(std::int32_t InitialCount) { SetCount(InitialCount); }

void TaaSortedIntArray::SetCount(std::int32_t NewCount) {
  GrowthSetCount(NewCount, Count, Capacity, GrowDelta, ShrinkDelta, MaxDelta,
                 [this](std::int32_t N) { ResizeStorage(N); });
}

std::int32_t TaaSortedIntArray::ValueOf(std::int32_t Key) const {
  std::int32_t i = IndexOf(Key);
  // A missing key gives -1, so a stored value of -1 cannot be told apart from it; use IndexOf
  // where that matters.
  return i < 0 ? -1 : Values[std::size_t(i)];
}

void TaaSortedIntArray::DeleteAt(std::int32_t Index) {
  // Removing the only pair goes through SetCount so that the growth rule applies; otherwise the
  // room is kept for later pairs.
  if (Count == 1) {
    SetCount(0);
    return;
  }
  ClosePair(Index);
  --Count;
}

// --- BLOB arrays ------------------------------------------------------------------------

TaaBLOBPartsArray::TaaBLOBPartsArray(std::int32_t InitialCount) { SetCount(InitialCount); }

void TaaBLOBPartsArray::SetCount(std::int32_t NewCount) {
  // An emptied array goes back to steps of one, so a short list of parts takes little spare room.
  if (NewCount <= 0) GrowDelta = ShrinkDelta = 1;
  GrowthSetCount(NewCount, Count, Capacity, GrowDelta, ShrinkDelta, MaxDelta,
                 [this](std::int32_t N) { ResizeExactly(Items, N); });
}

void TaaBLOBPartsArray::Delete(std::int32_t Index) {
  // The gap is closed before SetCount, which may cut the storage down to the new count.
  std::copy(Items.begin() + Index + 1, Items.begin() + Count, Items.begin() + Index);
  SetCount(Count - 1);
}

void TaaBLOBPartsArray::AddParts(const BLOBPartType* Parts, std::int32_t N) {
  if (N <= 0) return;
  // The old end is noted first because SetCount moves Count. Parts must not point into this array,
  // whose storage may be replaced before the copy.
  std::int32_t at = Count;
  SetCount(Count + N);
  std::copy_n(Parts, N, Items.begin() + at);
}

// --- TBLOBRunList -----------------------------------------------------------------------

TBLOBRunList::TBLOBRunList(std::initializer_list<BLOBPartType> Runs) {
  reserve(Runs.size());
  for (const BLOBPartType& run : Runs) push_back(run);
}

TBLOBRunList::TBLOBRunList(const TBLOBRunList& Other) {
  // Room is made for the runs in use, not for Other's whole Room. A list with one run left in a
  // larger array is copied without an allocation.
  reserve(Other.Size);
  std::copy(Other.begin(), Other.end(), data());
  Size = Other.Size;
}

TBLOBRunList::TBLOBRunList(TBLOBRunList&& Other) noexcept : Size(Other.Size), Room(Other.Room) {
  // Room decides where the runs live: at 1 the single run sits in One, above 1 they are in the
  // array Many, which this list owns. Each method here keeps to that rule.
  if (Room > 1) Many = Other.Many;
  else One = Other.One;
  // Other becomes an empty list without an array, so its destructor cannot free the one taken
  // over.
  Other.Size = 0;
  Other.Room = 1;
  Other.One = {0, 0};
}

TBLOBRunList& TBLOBRunList::operator=(const TBLOBRunList& Other) {
  if (this != &Other) {
    // The copy is made in full before anything is released, so a failed allocation leaves this
    // list as it was.
    TBLOBRunList copy(Other);
    *this = std::move(copy);
  }
  return *this;
}

TBLOBRunList& TBLOBRunList::operator=(TBLOBRunList&& Other) noexcept {
  if (this != &Other) {
    // The old array must go before Many is overwritten, or nothing would point to it any more.
    Release();
    Size = Other.Size;
    Room = Other.Room;
    if (Room > 1) Many = Other.Many;
    else One = Other.One;
    Other.Size = 0;
    Other.Room = 1;
    Other.One = {0, 0};
  }
  return *this;
}

// Leaves Room and Many untouched, so a caller that goes on using the list must set both state and
// storage straight away, or the array would be freed twice.
void TBLOBRunList::Release() noexcept {
  if (Room > 1) delete[] Many;
}

// Gives the array back as well as dropping the runs, so the next run is stored in One again.
void TBLOBRunList::clear() noexcept {
  Release();
  Size = 0;
  Room = 1;
  One = {0, 0};
}

void TBLOBRunList::reserve(std::size_t N) {
  if (N <= Room) return;
  // Room is a 32-bit field and could not hold a larger number.
  if (N > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TBLOBRunList.reserve");
  // The new array is filled before the old one is released, so a failed allocation loses no runs.
  // N is at least 2 here, which keeps Room above 1 for an array.
  auto* grown = new BLOBPartType[N];
  std::copy(begin(), end(), grown);
  Release();
  Many = grown;
  Room = std::uint32_t(N);
}

void TBLOBRunList::push_back(const BLOBPartType& Run) {
  // Room doubles from 1 to 2, 4 and 8, so five runs cost three allocations unless reserve was
  // called first.
  if (Size == Room) reserve(std::size_t(Room) * 2);
  data()[Size++] = Run;
}

bool TBLOBRunList::operator==(const TBLOBRunList& Other) const {
  // Lists of different length are unequal, while a difference in Room has no effect.
  return std::equal(begin(), end(), Other.begin(), Other.end(), [](const BLOBPartType& A, const BLOBPartType& B) {
    return A.FirstBlock == B.FirstBlock && A.BlockCount == B.BlockCount;
  });
}

// --- TaaBLOBHeadersArray ----------------------------------------------------------------

TaaBLOBHeadersArray::TaaBLOBHeadersArray(std::int32_t InitialCount) { SetCount(InitialCount); }

void TaaBLOBHeadersArray::SetBlockSource(const std::shared_ptr<dbcommon::TBlockSource>& Source) {
  if (Headers.get_allocator().Source == Source) return;
  decltype(Headers) headers{dbcommon::TSourceAllocator<BLOBHeaderType>(Source)};
  decltype(Parts) parts{dbcommon::TSourceAllocator<TBLOBRunList>(Source)};
  // Both reservations come before any list is moved out of Parts, so a failed one leaves the array
  // intact. They also carry over the spare capacity that SetCount and Reserve look at.
  headers.reserve(Headers.capacity());
  parts.reserve(Parts.capacity());
  headers.assign(Headers.begin(), Headers.end());
  // Moving hands over each list's array instead of copying its runs.
  for (TBLOBRunList& list : Parts) parts.push_back(std::move(list));
  Headers = std::move(headers);
  Parts = std::move(parts);
}

void TaaBLOBHeadersArray::SetCount(std::int32_t NewCount) {
  if (NewCount <= 0) {
    // Dropped entries give up their run arrays at once, even if the storage of Parts itself is
    // kept.
    for (auto& list : Parts) list.clear();
    GrowDelta = ShrinkDelta = 1000;
  } else if (NewCount < Count) {
    for (std::int32_t i = NewCount; i < Count; ++i) Parts[std::size_t(i)].clear();
  }
  // Saved because GrowthSetCount is given Count to change, and the callback needs to know where
  // the new entries begin.
  std::int32_t oldCount = Count;
  // Past the usual steps the room grows by half of what it holds: a table adds a header
  // per BLOB field of every record it adds, and steps of a fixed size would move all the
  // headers (and their run lists) again every few thousand records.
  const std::int32_t maxStep = std::max(MaxDelta, Capacity / 2);
  // Headers and Parts run side by side under one index, so only the smaller capacity is room for
  // both.
  const std::size_t room = std::min(Headers.capacity(), Parts.capacity());
  GrowthSetCount(
      NewCount, Count, Capacity, GrowDelta, ShrinkDelta, maxStep,
      [&](std::int32_t N) {
        ResizeExactly(Headers, N);
        ResizeExactly(Parts, N);
        // New entries: no runs, part count 0, stored size 0.
        for (std::int32_t i = oldCount; i < N; ++i) {
          Parts[std::size_t(i)].clear();
          Headers[std::size_t(i)].PartCount = 0;
          Headers[std::size_t(i)].StoredSize = 0;
        }
      },
      std::int32_t(std::min<std::size_t>(room, INT32_MAX)));
}

void TaaBLOBHeadersArray::Reserve(std::int32_t N) {
  // Only the vectors' capacity changes; Count and the existing entries stay as they are.
  if (N <= 0 || (std::size_t(N) <= Headers.capacity() && std::size_t(N) <= Parts.capacity())) return;
  Headers.reserve(std::size_t(N));
  Parts.reserve(std::size_t(N));
}

// Empties the entry but keeps its place, so the indexes of the other headers still hold.
void TaaBLOBHeadersArray::ClearHeader(std::int32_t Index) {
  BLOBHeaderType& h = Headers[std::size_t(Index)];
  h.PartCount = 0;
  h.StoredSize = 0;
  h.DataSize = 0;
  Parts[std::size_t(Index)].clear();
}

// --- TaaList ----------------------------------------------------------------------------

TaaList::~TaaList() { Clear(); }

void* TaaList::NewBlock(std::size_t Size) {
  // A size of 0 asks for one byte, because calloc may answer 0 with null, which would look like a
  // failure. The block comes back zeroed.
  void* block = std::calloc(1, Size ? Size : 1);
  if (!block) throw std::bad_alloc();
  auto failed = core::OnScopeFailure([block] { std::free(block); });  // not in the list: nobody else frees it
  // From here the list owns the block and Clear frees it; the caller must not.
  Add(block);
  return block;
}

// Every entry goes to std::free, so anything put in with Add must come from malloc or calloc. The
// blocks are freed before the base Clear drops the pointers to them.
void TaaList::Clear() {
  for (int i = 0; i < Count(); ++i)
    if (void* p = Items(i)) std::free(p);
  TList::Clear();
}
