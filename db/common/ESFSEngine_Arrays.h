// The storage container's growable arrays: a list of 32-bit integers and a list of
// pointers kept in ascending order of an integer key. Plain data with public fields for
// the managers that own them; an array belongs to one thread at a time (its owner's
// lock). Out-of-range indexes are the caller's fault and are not checked, except where
// a method says it raises.
#pragma once

#include <cstdint>
#include <vector>

#include "db/common/SortedKeyArray.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// Count entries in Items[0..Count); Capacity follows the shared growth policy.
class TIntegerArray : public TObject {
public:
  TIntegerArray(std::int32_t InitialCount, std::int32_t Step, std::int32_t MaxStep);
  std::string ClassName() const override { return "TIntegerArray"; }

  void SetCount(std::int32_t NewCount);
  void Append(std::int32_t Value);
  void Insert(std::int32_t Index, std::int32_t Value);  // at or past the end: appends
  void Delete(std::int32_t Index);
  // To is the place in front of the entry now at To.
  void Move(std::int32_t From, std::int32_t To);

  std::vector<std::int32_t> Items;  // its size is the capacity
  std::int32_t Count = 0;
  std::int32_t Cursor = 0;  // a read position that searches keep with the array
  std::int32_t GrowStep, ShrinkStep, MaxStep;
  std::int32_t Capacity = 0;
};

// Does not own what the pointers point to.
class TSortedPtrArray : public dbcommon::TSortedKeyArray<TSortedPtrArray, void*> {
public:
  TSortedPtrArray(std::int32_t InitialCount, std::int32_t Step, std::int32_t MaxStep);
  std::string ClassName() const override { return "TSortedPtrArray"; }

  void SetCount(std::int32_t NewCount);
  void* Find(std::int32_t Key) const;  // nullptr when absent
  void DeleteAt(std::int32_t Index);
  std::int32_t NextKey();  // 0, 1, 2, … never reused

  std::int32_t LastKey = -1;
  std::int32_t GrowStep, ShrinkStep, MaxStep;
};
