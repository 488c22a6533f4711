// The sorted map both database layers keep small lookups in: unique 32-bit keys in
// ascending order with a value each, in two parallel arrays. The search, insert and
// delete are written once here for the container's pointer map and the engine's integer map.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "db/common/ArrayGrowth.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace dbcommon {

// Derived supplies SetCount (its growth steps) and DeleteAt (whether a delete gives
// storage back); Keys and Values are always resized together.
template <class Derived, class TValue>
class TSortedKeyArray : public TObject {
public:
  // Lower bound: the index of Key, or where it would be inserted (0 .. Count).
  std::int32_t FindPosition(std::int32_t Key) const {
    return std::int32_t(std::lower_bound(Keys.begin(), Keys.begin() + Count, Key) - Keys.begin());
  }

  std::int32_t IndexOf(std::int32_t Key) const {  // -1 when absent
    const std::int32_t i = FindPosition(Key);
    return i < Count && Keys[std::size_t(i)] == Key ? i : -1;
  }

  void InsertAt(std::int32_t Index, std::int32_t Key, TValue Value) {
    const std::int32_t oldCount = Count;
    self().SetCount(Count + 1);
    Index = std::clamp(Index, 0, oldCount);
    std::copy_backward(Keys.begin() + Index, Keys.begin() + oldCount, Keys.begin() + oldCount + 1);
    std::copy_backward(Values.begin() + Index, Values.begin() + oldCount, Values.begin() + oldCount + 1);
    Keys[std::size_t(Index)] = Key;
    Values[std::size_t(Index)] = Value;
  }

  void Add(std::int32_t Key, TValue Value) {
    std::int32_t pos;
    if (Count == 0) pos = 0;
    else if (Count == 1) pos = Key >= Keys[0] ? 1 : 0;
    else pos = FindPosition(Key);
    InsertAt(pos, Key, Value);
  }

  // Raises Exception when the array is empty or Key is not in it; a single entry is
  // removed only when it is the key asked for.
  void Delete(std::int32_t Key) {
    if (Count == 0) throw Exception(ClassName() + ".Delete - no elements in array!");
    const std::int32_t i = IndexOf(Key);
    if (i < 0)
      throw Exception(ClassName() + ".Delete - element not found, key = " + std::to_string(Key) +
                      ", itemCount = " + std::to_string(Count) + "!");
    self().DeleteAt(i);
  }

  std::vector<std::int32_t> Keys;
  std::vector<TValue> Values;
  std::int32_t Count = 0;
  std::int32_t Capacity = 0;

protected:
  // Moves the pairs after Index one place down; Count is the caller's to lower.
  void ClosePair(std::int32_t Index) {
    std::copy(Keys.begin() + Index + 1, Keys.begin() + Count, Keys.begin() + Index);
    std::copy(Values.begin() + Index + 1, Values.begin() + Count, Values.begin() + Index);
  }

  void ResizeStorage(std::int32_t N) {
    ResizeExactly(Keys, N);
    ResizeExactly(Values, N);
  }

private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace dbcommon
