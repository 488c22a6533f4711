// The table engine's small containers (flag array, integer arrays, the sorted integer
// map, the BLOB run and header arrays, the owned-block list) and its lock records.
// None of them locks anything: callers serialise access.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "db/common/BlockSource.h"
#include "db/common/UninitialisedAllocator.h"
#include "db/common/SortedKeyArray.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// One flag per record: 0 not selected, anything else selected.
class TBitsArray : public TObject {
public:
  explicit TBitsArray(std::int32_t Count = 0);
  std::string ClassName() const override { return "TBitsArray"; }

  void SetCount(std::int32_t NewCount);  // kept entries keep their value, new ones are 0
  std::uint8_t GetItem(std::int32_t Index) const { return Items[std::size_t(Index)]; }
  void SetItem(std::int32_t Index, std::uint8_t Value) { Items[std::size_t(Index)] = Value; }
  void Fill(std::uint8_t Value);
  void NotAll();  // 0 becomes 1, everything else 0
  void AndWith(const TBitsArray& Other);  // Other must be at least as long
  void OrWith(const TBitsArray& Other);

  std::vector<std::uint8_t> Items;
  std::int32_t Count = 0;
};

// A TaaIntArray's items, read and written as a plain array: Items[0 .. Count-1] lie
// one after another from data(). They are a window on the array's storage, which keeps
// room before them as well as after: an insert or a delete moves the items on its
// shorter side, half as many on average as moving those after it.
class TaaIntItems {
public:
  std::int32_t& operator[](std::size_t I) { return First_[I]; }
  const std::int32_t& operator[](std::size_t I) const { return First_[I]; }
  std::int32_t* data() { return First_; }
  const std::int32_t* data() const { return First_; }
  std::int32_t* begin() { return First_; }
  const std::int32_t* begin() const { return First_; }
  // The storage, room before and after the items included: the array's Capacity.
  std::size_t size() const { return Storage_; }
  bool empty() const { return Storage_ == 0; }

private:
  friend class TaaIntArray;
  std::int32_t* First_ = nullptr;
  std::size_t Storage_ = 0;
};

// A growable array of 32-bit integers; Items[0 .. Count-1] are in use, the storage
// (Items.size()) is the capacity.
class TaaIntArray : public TObject {
public:
  TaaIntArray(std::int32_t InitialCount, std::int32_t InitialDelta, std::int32_t MaxDelta);
  TaaIntArray(const TaaIntArray& Other);
  TaaIntArray& operator=(const TaaIntArray& Other);
  std::string ClassName() const override { return "TaaIntArray"; }

  // Room for Room items in all, the items kept at the start: a run of appends known
  // ahead then grows into it without moving them again.
  void Reserve(std::int32_t Room);
  void SetCount(std::int32_t NewCount);
  // As SetCount, the new items left as the storage holds them: for a caller that writes
  // every one of them next (an array read from a file).
  void SetCountForOverwrite(std::int32_t NewCount);
  // Where storage of 64 KiB or more comes from from now on (null: the heap): a table's
  // arrays, opened again by each statement, take memory already faulted in.
  void SetBlockSource(const std::shared_ptr<dbcommon::TBlockSource>& Source);
  void Assign(const TaaIntArray& Source);
  void Append(std::int32_t Value);
  void Insert(std::int32_t Index, std::int32_t Value);  // at or past the end: appends
  // Never gives storage back, except that deleting the only item releases everything.
  void Delete(std::int32_t Index);
  // To is the place in front of the item now at To.
  void MoveItem(std::int32_t From, std::int32_t To);
  void CopyItems(std::int32_t* Dest, std::int32_t StartIndex, std::int32_t N) const;
  bool Contains(std::int32_t Value) const;
  // Where Value first stands among the first N items (at most Count), or -1: a pass
  // over the items, several at a compare where the processor compares so.
  std::int32_t IndexOf(std::int32_t Value, std::int32_t N) const;
  // Where A and B first stand among the first N items (-1 for one absent), in one pass
  // that ends once both are found.
  void FindTwo(std::int32_t A, std::int32_t B, std::int32_t N, std::int32_t& PosA, std::int32_t& PosB) const;
  // Items [0, UnchangedCount()) are as they were at the last MarkUnchanged (an index
  // array read from its file or saved to it): a save need not hash or write their blocks
  // again. Every change through the methods above lowers it; a caller that writes Items
  // itself calls Changed with the first item it writes.
  void MarkUnchanged() { Unchanged_ = Count; }
  void Changed(std::int32_t At) { Unchanged_ = std::clamp(At, 0, Unchanged_); }
  std::int32_t UnchangedCount() const { return std::min(Unchanged_, Count); }

  TaaIntItems Items;
  std::int32_t Count = 0;
  std::int32_t GrowDelta, ShrinkDelta, MaxDelta;
  std::int32_t Capacity = 0;

private:
  // New storage of Room items holding the first Keep items, NewCount of them fitting
  // after the room left before them.
  void Reallocate(std::int32_t Room, std::int32_t Keep, std::int32_t NewCount);
  void Sync() {
    Items.First_ = Storage_.data() + Head_;
    Items.Storage_ = Storage_.size();
  }
  void Resize(std::int32_t NewCount);
  // Never cleared when taken: every item that comes into use is written first (SetCount
  // clears the new ones), and a large array read from a file was cleared only to be
  // overwritten.
  using TAllocator = TUninitialised<dbcommon::TSourceAllocator, std::int32_t>;
  using TStorage = std::vector<std::int32_t, TAllocator>;
  TStorage Storage_;
  std::int32_t Head_ = 0;  // items before Items[0]'s place in Storage_
  std::int32_t Unchanged_ = 0;
};

// Integer keys (ascending, unique in every use) with an integer value each.
class TaaSortedIntArray : public dbcommon::TSortedKeyArray<TaaSortedIntArray, std::int32_t> {
public:
  explicit TaaSortedIntArray(std::int32_t InitialCount = 0);
  std::string ClassName() const override { return "TaaSortedIntArray"; }

  void SetCount(std::int32_t NewCount);
  std::int32_t ValueOf(std::int32_t Key) const;  // -1 when absent
  // Never gives storage back, except that deleting the only pair releases everything.
  void DeleteAt(std::int32_t Index);

  std::int32_t GrowDelta = 1000, ShrinkDelta = 1000, MaxDelta = 10000;
};

// One run of BLOB blocks.
struct BLOBPartType {
  std::int32_t FirstBlock;
  std::int32_t BlockCount;
};
static_assert(sizeof(BLOBPartType) == 8);

// The runs of one BLOB value, in order. Nearly every value lies in one run, held in
// place: a table's BLOB index then takes one allocation for all its values, not one per
// value, and its memory is a third as large.
class TBLOBRunList {
public:
  TBLOBRunList() noexcept {}
  TBLOBRunList(std::initializer_list<BLOBPartType> Runs);
  TBLOBRunList(const TBLOBRunList& Other);
  TBLOBRunList(TBLOBRunList&& Other) noexcept;
  TBLOBRunList& operator=(const TBLOBRunList& Other);
  TBLOBRunList& operator=(TBLOBRunList&& Other) noexcept;
  ~TBLOBRunList() { Release(); }

  std::size_t size() const { return Size; }
  bool empty() const { return Size == 0; }
  BLOBPartType* data() { return Room > 1 ? Many : &One; }
  const BLOBPartType* data() const { return Room > 1 ? Many : &One; }
  BLOBPartType* begin() { return data(); }
  BLOBPartType* end() { return data() + Size; }
  const BLOBPartType* begin() const { return data(); }
  const BLOBPartType* end() const { return data() + Size; }
  BLOBPartType& operator[](std::size_t I) { return data()[I]; }
  const BLOBPartType& operator[](std::size_t I) const { return data()[I]; }
  // Drops the runs and any memory they took.
  void clear() noexcept;
  void reserve(std::size_t N);
  void push_back(const BLOBPartType& Run);
  bool operator==(const TBLOBRunList& Other) const;

private:
  void Release() noexcept;
  std::uint32_t Size = 0;
  std::uint32_t Room = 1;  // runs the list has memory for; past one, Many holds them
  union {
    BLOBPartType One = {0, 0};
    BLOBPartType* Many;
  };
};
static_assert(sizeof(TBLOBRunList) == 16);

// The header of one BLOB value as the BLOB index stores it.
struct BLOBHeaderType {
  std::int32_t PartCount;
  std::int32_t PartsOffset;
  std::int32_t StoredSize;
  std::int32_t DataSize;
  std::uint8_t Crc[13];  // short string: length byte and up to 12 characters
  std::uint8_t Unused[3];
};
static_assert(sizeof(BLOBHeaderType) == 32);

class TaaBLOBPartsArray : public TObject {
public:
  explicit TaaBLOBPartsArray(std::int32_t InitialCount = 0);
  std::string ClassName() const override { return "TaaBLOBPartsArray"; }

  void SetCount(std::int32_t NewCount);
  void Delete(std::int32_t Index);
  void AddParts(const BLOBPartType* Parts, std::int32_t N);  // nothing when N <= 0

  std::vector<BLOBPartType> Items;
  std::int32_t Count = 0;
  std::int32_t GrowDelta = 1, ShrinkDelta = 1, MaxDelta = 1;
  std::int32_t Capacity = 0;
};

class TaaBLOBHeadersArray : public TObject {
public:
  explicit TaaBLOBHeadersArray(std::int32_t InitialCount = 0);
  std::string ClassName() const override { return "TaaBLOBHeadersArray"; }

  void SetCount(std::int32_t NewCount);
  // Address room for N headers: growth up to N neither moves the headers nor touches
  // memory past those in use.
  void Reserve(std::int32_t N);
  // Part count and both sizes of header Index become 0; its run list is released.
  void ClearHeader(std::int32_t Index);
  // The headers become the N that HeaderAt(i) gives, every run list empty. A table's
  // stored index is loaded at every open: copied in once, its headers are not zeroed
  // first only to be overwritten.
  template <class HeaderAt>
  void AssignHeaders(std::int32_t N, HeaderAt&& Header);

  // Where the arrays take their memory from now on (null: the heap).
  void SetBlockSource(const std::shared_ptr<dbcommon::TBlockSource>& Source);

  std::vector<BLOBHeaderType, dbcommon::TSourceAllocator<BLOBHeaderType>> Headers;
  std::vector<TBLOBRunList, dbcommon::TSourceAllocator<TBLOBRunList>> Parts;  // entry i: the runs of BLOB i
  std::int32_t Count = 0;
  std::int32_t GrowDelta = 1000, ShrinkDelta = 1000, MaxDelta = 10000;
  std::int32_t Capacity = 0;
  std::int32_t NextBlock = 0;  // kept for the data manager; the array never touches it
};

template <class HeaderAt>
void TaaBLOBHeadersArray::AssignHeaders(std::int32_t N, HeaderAt&& Header) {
  SetCount(0);
  if (N <= 0) return;
  Headers.reserve(std::size_t(N));
  Parts.reserve(std::size_t(N));
  for (std::int32_t i = 0; i < N; ++i) Headers.push_back(Header(i));
  Parts.resize(std::size_t(N));
  // The growth step SetCount(N) would have left on the empty array.
  GrowDelta = std::min(GrowDelta * 2, MaxDelta);
  Count = Capacity = N;
}

// A pointer list that owns its items: raw memory blocks made with NewBlock (or
// std::malloc), freed by Clear and by the destructor.
class TaaList : public TList {
public:
  TaaList() = default;
  ~TaaList() override;
  std::string ClassName() const override { return "TaaList"; }

  // A zero-filled block of Size bytes, added at the end; the list owns it.
  void* NewBlock(std::size_t Size);
  void Clear();
};
