// THueList: growth, insertion, deletion and the owner's free callback of the family's untyped list.
#include "hue/HueList.h"

#include <algorithm>

namespace {

const char* const SListIndexError = "List index [%d] out of bounds...";
const char* const SStackEmpty = "HueStack is empty.";
const char* const SStackShift = "Cannot shift HueStack";
const char* const SStackCapacity = "Invalid HueStack capacity.";

}  // namespace

// ---------------------------------------------------------------------------------
// THueList

THueList::~THueList() {
  try {
    Clear();
  } catch (...) {
    // A destructor must not throw; Clear already swallows what the items raise.
  }
}

// The rejected value may also be a count or capacity, as in SetCapacity and SetCount, though the
// text calls it an index.
void THueList::Error(int Value) { throw EHueListError(Format(SListIndexError, {Value})); }

void THueList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= FCount) Error(Index);
}

void THueList::Reallocate(int NewCapacity) {
  FItems.resize(static_cast<std::size_t>(NewCapacity), nullptr);
  FItems.shrink_to_fit();
}

void THueList::Grow() {
  // From empty and adding one by one, capacity runs 0, 1, 4, 13, 40; from 640 items on, each step
  // adds 1280 slots.
  int delta = std::min(2 * FCount + 1, 1280);
  SetCapacity(std::min(Capacity() + delta, HueMaxListSize));
}

int THueList::Add(void* Item) {
  if (FCount == Capacity()) Grow();
  // Still full after Grow means the size limit is reached, so this raises before the write below
  // could pass the last slot.
  if (FCount == Capacity()) Error(FCount + 1);
  FItems[FCount] = Item;
  return FCount++;
}

void THueList::Insert(int Index, void* Item) {
  if (Index < 0 || Index > FCount) Error(Index);
  if (FCount == Capacity()) Grow();
  if (FCount == Capacity()) Error(FCount + 1);
  // Works from the back because source and target overlap. With Index equal to FCount nothing
  // moves and the item is appended.
  std::move_backward(FItems.begin() + Index, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  FItems[Index] = Item;
  ++FCount;
}

void* THueList::GetItem(int Index) const {
  CheckIndex(Index);
  return FItems[Index];
}

void THueList::SetItem(int Index, void* Item) {
  CheckIndex(Index);
  // The old item is announced even when Item is the same pointer; it is not freed here, whatever
  // OwnsItems says.
  if (FItems[Index] != nullptr) TriggerDeleteEvent(FItems[Index]);
  FItems[Index] = Item;
}

void* THueList::Last() const { return FCount == 0 ? nullptr : FItems[FCount - 1]; }

int THueList::IndexOf(const void* Item) const {
  for (int i = 0; i < FCount; ++i)
    if (FItems[i] == Item) return i;
  return -1;
}

void THueList::Exchange(int I, int J) {
  CheckIndex(I);
  CheckIndex(J);
  std::swap(FItems[I], FItems[J]);
}

void THueList::Move(int From, int To) {
  if (From == To) return;
  CheckIndex(From);
  CheckIndex(To);
  void* item = FItems[From];
  // CloseGap lowers FCount and leaves a spare slot at the end, so no growth is needed. To is the
  // final index: Move(0, 2) on A B C D closes to B C D, then opens slot 2 for B C A D.
  CloseGap(From, 1);
  std::move_backward(FItems.begin() + To, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  FItems[To] = item;
  ++FCount;
}

// Index + Length must not exceed FCount. Vacated slots are set to nil; capacity stays, so callers
// that want memory back call Shrink afterwards.
void THueList::CloseGap(int Index, int Length) {
  std::move(FItems.begin() + Index + Length, FItems.begin() + FCount, FItems.begin() + Index);
  FCount -= Length;
  std::fill(FItems.begin() + FCount, FItems.begin() + FCount + Length, nullptr);
}

void THueList::Shrink() {
  int half = Capacity() / 2;
  // Halves at most once per call: with capacity 13, dropping to 5 items leaves 6 slots.
  if (FCount < half) Reallocate(half);
}

// The pointer must have been stored as a TObject*, since the cast from void* adjusts nothing. Nil
// is harmless.
void THueList::FreeItem(void* Item) { delete static_cast<TObject*>(Item); }

void THueList::Delete(int Index) {
  CheckIndex(Index);
  void* item = FItems[Index];
  TriggerDeleteEvent(item);
  // The handler may have changed the list; find the item again before closing the gap.
  if (Index >= FCount || FItems[Index] != item) Index = IndexOf(item);
  // The handler already took the item out, so it is not freed here either.
  if (Index < 0) return;
  // The slot goes before the item is freed, so a destructor that looks at the list no longer finds
  // it.
  CloseGap(Index, 1);
  if (OwnsItems) FreeItem(item);
  Shrink();
}

void THueList::DeleteRange(int First, int Last) {
  if (First < 0 || First >= FCount) Error(First);
  if (Last < First || Last >= FCount) Error(Last);
  // FCount is read again each round because a handler may shorten the list; Last is then clamped
  // for the same reason.
  for (int i = First; i <= Last && i < FCount; ++i) TriggerDeleteEvent(FItems[i]);
  Last = std::min(Last, FCount - 1);
  if (First <= Last) CloseGap(First, Last - First + 1);
  Shrink();
}

void THueList::DeleteSilent(int Index) {
  CheckIndex(Index);
  CloseGap(Index, 1);
}

// Removes the first match only and, unlike Delete, never frees it. The result is the index before
// the handler ran, or -1 when absent.
int THueList::Remove(void* Item) {
  int index = IndexOf(Item);
  if (index < 0) return -1;
  TriggerDeleteEvent(Item);
  int now = IndexOf(Item);
  if (now >= 0) CloseGap(now, 1);
  Shrink();
  return index;
}

void THueList::Clear() {
  // Every listener hears about every item before any item is freed.
  std::vector<void*> items(FItems.begin(), FItems.begin() + FCount);
  for (void* item : items) TriggerDeleteEvent(item);
  // The list is empty before the first item is freed; the local copy keeps the pointers for that
  // loop.
  FItems.clear();
  FItems.shrink_to_fit();
  FCount = 0;
  if (OwnsItems) {
    for (void* item : items) {
      try {
        FreeItem(item);
      } catch (...) {
        // One item that fails to go away must not keep the others alive.
      }
    }
  }
}

void THueList::SetCapacity(int N) {
  if (N < FCount || N > HueMaxListSize) Error(N);
  if (N != Capacity()) Reallocate(N);
}

void THueList::SetCount(int N) {
  if (N < 0 || N > HueMaxListSize) Error(N);
  if (N > Capacity()) SetCapacity(N);
  // Slots gained become nil items; slots given up are cleared without OnDelete or freeing, and
  // capacity is kept.
  if (N > FCount) std::fill(FItems.begin() + FCount, FItems.begin() + N, nullptr);
  else std::fill(FItems.begin() + N, FItems.begin() + FCount, nullptr);
  FCount = N;
}

void THueList::Assign(const TPersistent* Source) {
  if (auto* other = dynamic_cast<const THueList*>(Source)) {
    if (other == this) return;
    Clear();
    // Copies the pointers, not the objects, along with the spare slots, so capacity matches the
    // source. OwnsItems and OnDelete keep this list's own values.
    FItems.assign(other->FItems.begin(), other->FItems.end());
    FCount = other->FCount;
    return;
  }
  TPersistent::Assign(Source);
}

void THueList::TriggerDeleteEvent(void* Item) {
  if (OnDelete) OnDelete(this, Item);
}

// ---------------------------------------------------------------------------------
// THueStack

void THueStack::Push(void* Item) {
  if (FCount == Capacity()) {
    int cap = Capacity();
    // Growth from empty runs 4, 8, 12, 28, 44, 60, 76, then by a quarter: 76 becomes 95.
    int delta = cap > 64 ? cap / 4 : (cap > 8 ? 16 : 4);
    SetCapacity(std::min(cap + delta, HueMaxListSize));
    if (FCount == Capacity()) throw EHueStackError(SStackCapacity);
  }
  FItems[FCount++] = Item;
}

void* THueStack::Pop() {
  if (FCount == 0) throw EHueStackError(SStackEmpty);
  void* item = FItems[--FCount];
  FItems[FCount] = nullptr;
  int half = Capacity() / 2;
  // FCount below half guarantees that SetCapacity accepts the smaller size.
  if (FCount < half) SetCapacity(half);
  return item;
}

void THueStack::Shift(int N) {
  if (FCount == 0) throw EHueStackError(SStackEmpty);
  if (N < 0 || N > FCount) throw EHueStackError(SStackShift);
  std::move(FItems.begin() + N, FItems.begin() + FCount, FItems.begin());
  FCount -= N;
  // Trims to the exact count, which also discards the stale pointers behind the moved items; the
  // next Push has to grow again.
  SetCapacity(FCount);
}

void* THueStack::GetItem(int Index) const {
  // Callers index without a range check; outside the stack they get nil, never garbage.
  if (Index < 0 || Index >= FCount) return nullptr;
  return FItems[Index];
}

void THueStack::SetCapacity(int N) {
  if (N < FCount || N > HueMaxListSize) throw EHueStackError(SStackCapacity);
  if (N != Capacity()) {
    FItems.resize(static_cast<std::size_t>(N), nullptr);
    FItems.shrink_to_fit();
  }
}
