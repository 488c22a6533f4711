// The container's growable integer list and key-sorted pointer list: insertion, deletion and the
// binary search by key the page and directory managers use.
#include "db/common/ESFSEngine_Arrays.h"

#include <algorithm>

#include "db/common/ArrayGrowth.h"

using dbcommon::GrowthSetCount;
using dbcommon::ResizeExactly;

// --- TIntegerArray ----------------------------------------------------------------------

TIntegerArray::TIntegerArray(std::int32_t InitialCount, std::int32_t Step, std::int32_t MaxStep_)
    : GrowStep(Step), ShrinkStep(Step), MaxStep(MaxStep_) {
  SetCount(InitialCount);
}

// Items is sized to Capacity, not Count, so slots past Count exist but hold no list entries. With
// GrowStep 8, Capacity 16 and a MaxStep of at least 16, going to 17 entries doubles the step to 16
// and makes room for 32.
void TIntegerArray::SetCount(std::int32_t NewCount) {
  GrowthSetCount(NewCount, Count, Capacity, GrowStep, ShrinkStep, MaxStep,
                 [this](std::int32_t N) { ResizeExactly(Items, N); });
}

void TIntegerArray::Append(std::int32_t Value) {
  SetCount(Count + 1);
  Items[std::size_t(Count - 1)] = Value;
}

// An Index outside 0..Count is clamped: inserting at 9 into three entries appends.
void TIntegerArray::Insert(std::int32_t Index, std::int32_t Value) {
  std::int32_t oldCount = Count;
  SetCount(Count + 1);
  Index = std::clamp(Index, 0, oldCount);
  // Iterators are taken only after SetCount, which may move the storage; copying from the back
  // keeps the overlapping tail intact.
  std::copy_backward(Items.begin() + Index, Items.begin() + oldCount, Items.begin() + oldCount + 1);
  Items[std::size_t(Index)] = Value;
}

// Index must lie in 0..Count-1. The tail closes the gap first, because SetCount may cut the
// storage to the new count.
void TIntegerArray::Delete(std::int32_t Index) {
  std::copy(Items.begin() + Index + 1, Items.begin() + Count, Items.begin() + Index);
  SetCount(Count - 1);
}

void TIntegerArray::Move(std::int32_t From, std::int32_t To) {
  if (From == To) return;
  auto it = Items.begin();
  if (To == From + 1 || To == From - 1) std::swap(Items[std::size_t(From)], Items[std::size_t(To)]);
  else if (To > From + 1) std::rotate(it + From, it + From + 1, it + To);
  else std::rotate(it + To, it + From, it + From + 1);
}

// --- TSortedPtrArray --------------------------------------------------------------------

TSortedPtrArray::TSortedPtrArray(std::int32_t InitialCount, std::int32_t Step, std::int32_t MaxStep_)
    : GrowStep(Step), ShrinkStep(Step), MaxStep(MaxStep_) {
  SetCount(InitialCount);
}

void TSortedPtrArray::SetCount(std::int32_t NewCount) {
  GrowthSetCount(NewCount, Count, Capacity, GrowStep, ShrinkStep, MaxStep,
                 [this](std::int32_t N) { ResizeStorage(N); });
}

// A null result means the key is absent or was stored with a null pointer.
void* TSortedPtrArray::Find(std::int32_t Key) const {
  std::int32_t i = IndexOf(Key);
  return i < 0 ? nullptr : Values[std::size_t(i)];
}

void TSortedPtrArray::DeleteAt(std::int32_t Index) {
  // Runs while Count still includes the pair being removed.
  ClosePair(Index);
  SetCount(Count - 1);
}

// Advances LastKey before returning it, so a LastKey of 7 gives 8.
std::int32_t TSortedPtrArray::NextKey() { return ++LastKey; }
