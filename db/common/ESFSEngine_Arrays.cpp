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

void TIntegerArray::SetCount(std::int32_t NewCount) {
  GrowthSetCount(NewCount, Count, Capacity, GrowStep, ShrinkStep, MaxStep,
                 [this](std::int32_t N) { ResizeExactly(Items, N); });
}

void TIntegerArray::Append(std::int32_t Value) {
  SetCount(Count + 1);
  Items[std::size_t(Count - 1)] = Value;
}

void TIntegerArray::Insert(std::int32_t Index, std::int32_t Value) {
  std::int32_t oldCount = Count;
  SetCount(Count + 1);
  Index = std::clamp(Index, 0, oldCount);
  std::copy_backward(Items.begin() + Index, Items.begin() + oldCount, Items.begin() + oldCount + 1);
  Items[std::size_t(Index)] = Value;
}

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
  GrowthSetCount(NewCount, Count, Capacity, GrowStep, ShrinkStep, MaxStep, [this](std::int32_t N) {
    ResizeExactly(Keys, N);
    ResizeExactly(Values, N);
  });
}

std::int32_t TSortedPtrArray::FindPosition(std::int32_t Key) const {
  return std::int32_t(std::lower_bound(Keys.begin(), Keys.begin() + Count, Key) - Keys.begin());
}

std::int32_t TSortedPtrArray::IndexOf(std::int32_t Key) const {
  std::int32_t i = FindPosition(Key);
  return i < Count && Keys[std::size_t(i)] == Key ? i : -1;
}

void* TSortedPtrArray::Find(std::int32_t Key) const {
  std::int32_t i = IndexOf(Key);
  return i < 0 ? nullptr : Values[std::size_t(i)];
}

void TSortedPtrArray::InsertAt(std::int32_t Index, std::int32_t Key, void* Value) {
  std::int32_t oldCount = Count;
  SetCount(Count + 1);
  Index = std::clamp(Index, 0, oldCount);
  std::copy_backward(Keys.begin() + Index, Keys.begin() + oldCount, Keys.begin() + oldCount + 1);
  std::copy_backward(Values.begin() + Index, Values.begin() + oldCount, Values.begin() + oldCount + 1);
  Keys[std::size_t(Index)] = Key;
  Values[std::size_t(Index)] = Value;
}

void TSortedPtrArray::Add(std::int32_t Key, void* Value) {
  std::int32_t pos;
  if (Count == 0) pos = 0;
  else if (Count == 1) pos = Key >= Keys[0] ? 1 : 0;
  else pos = FindPosition(Key);
  InsertAt(pos, Key, Value);
}

void TSortedPtrArray::DeleteAt(std::int32_t Index) {
  std::copy(Keys.begin() + Index + 1, Keys.begin() + Count, Keys.begin() + Index);
  std::copy(Values.begin() + Index + 1, Values.begin() + Count, Values.begin() + Index);
  SetCount(Count - 1);
}

void TSortedPtrArray::Delete(std::int32_t Key) {
  if (Count == 0) throw Exception("TSortedPtrArray.Delete - no elements in array!");
  // A single entry is removed only when it is the key asked for.
  std::int32_t i = IndexOf(Key);
  if (i < 0)
    throw Exception("TSortedPtrArray.Delete - element not found, key = " + std::to_string(Key) +
                    ", itemCount = " + std::to_string(Count) + "!");
  DeleteAt(i);
}

std::int32_t TSortedPtrArray::NextKey() { return ++LastKey; }
