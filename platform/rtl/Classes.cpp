// TPersistent's Assign and the pointer list TList; the components, actions, strings and streams
// have units of their own.
#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(const TPersistent* Source) {
  if (Source) {
    // The source is asked to write itself into this object. The AssignTo below refuses by raising
    // the error from the destination, so that the message can name both classes.
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  // Assigning null ends here as well, and the message then reads "Cannot assign a nil to a"
  // followed by the destination's class name.
  std::string sourceName = Source ? Source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

// ---------------------------------------------------------------------------------
// TList

void TList::Error(const char* Template, int Value) { throw EListError(Format(Template, {Value})); }

void TList::Grow() { SetCapacity(Capacity() + rtl::GrowDelta(Capacity())); }

int TList::Add(void* Item) {
  int index = count_;
  // The vector is kept as long as the capacity, with count_ telling how many leading slots are in
  // use. Growing first guarantees that the slot written next exists.
  if (count_ == Capacity()) Grow();
  items_[static_cast<std::size_t>(count_++)] = Item;
  return index;
}

void TList::Clear() {
  // The items are bare pointers and are not freed here; whoever owns them must do that. The
  // capacity is given up along with the count.
  count_ = 0;
  items_.clear();
  items_.shrink_to_fit();
}

void TList::Delete(int Index) {
  if (Index < 0 || Index >= count_) Error("List index out of bounds (%d)", Index);
  // Later items move down one place, so a loop that deletes while counting upwards would skip the
  // item after each deletion.
  items_.erase(items_.begin() + Index);
  items_.push_back(nullptr);  // keep the capacity
  --count_;
}

void TList::Exchange(int Index1, int Index2) {
  if (Index1 < 0 || Index1 >= count_) Error("List index out of bounds (%d)", Index1);
  if (Index2 < 0 || Index2 >= count_) Error("List index out of bounds (%d)", Index2);
  std::swap(items_[static_cast<std::size_t>(Index1)], items_[static_cast<std::size_t>(Index2)]);
}

void* TList::Extract(void* Item) {
  int i = IndexOf(Item);
  if (i < 0) return nullptr;
  Delete(i);
  return Item;
}

void* TList::First() const { return Get(0); }
// On an empty list this asks for index -1, so Get raises the range error instead of returning
// null.
void* TList::Last() const { return Get(count_ - 1); }

int TList::IndexOf(void* Item) const {
  for (int i = 0; i < count_; ++i)
    if (items_[static_cast<std::size_t>(i)] == Item) return i;
  return -1;
}

void TList::Insert(int Index, void* Item) {
  // An index equal to count_ is allowed and appends.
  if (Index < 0 || Index > count_) Error("List index out of bounds (%d)", Index);
  if (count_ == Capacity()) Grow();
  items_.pop_back();  // an unused slot at the end makes room
  items_.insert(items_.begin() + Index, Item);
  ++count_;
}

void TList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  // Checked before anything is removed, so a bad target cannot lose the item. Get does the same
  // for the source index.
  if (NewIndex < 0 || NewIndex >= count_) Error("List index out of bounds (%d)", NewIndex);
  void* item = Get(CurIndex);
  Delete(CurIndex);
  // NewIndex is the item's final place, counted after the removal: moving 0 to 2 in A B C D leaves
  // B C D, then gives B C A D.
  Insert(NewIndex, item);
}

int TList::Remove(void* Item) {
  int i = IndexOf(Item);
  if (i >= 0) Delete(i);
  return i;
}

void TList::Pack() {
  int j = 0;
  // Shifts the non-null items down in order, with j as the next place to fill. A, null, B, null
  // becomes A, B with j = 2, and the old tail is then cleared. The capacity does not change.
  for (int i = 0; i < count_; ++i)
    if (items_[static_cast<std::size_t>(i)])
      items_[static_cast<std::size_t>(j++)] = items_[static_cast<std::size_t>(i)];
  for (int i = j; i < count_; ++i) items_[static_cast<std::size_t>(i)] = nullptr;
  count_ = j;
}

void TList::Sort(const TListSortCompare& Compare) {
  if (count_ < 2 || !Compare) return;
  // Holds the pivot item itself, not its index, so comparisons keep using the same item when a
  // swap moves it to another slot.
  void* pivot = nullptr;
  rtl::QuickSort(
      0, count_ - 1, [&](int i) { pivot = items_[static_cast<std::size_t>(i)]; },
      [&](int i) { return Compare(items_[static_cast<std::size_t>(i)], pivot); },
      [&](int i, int j) { std::swap(items_[static_cast<std::size_t>(i)], items_[static_cast<std::size_t>(j)]); });
}

void TList::SetCapacity(int NewCapacity) {
  // A capacity below the count raises an error instead of cutting off items. The upper limit is
  // 268435456 slots.
  if (NewCapacity < count_ || NewCapacity > (1 << 28)) Error("List capacity out of bounds (%d)", NewCapacity);
  items_.resize(static_cast<std::size_t>(NewCapacity), nullptr);
}

void TList::SetCount(int NewCount) {
  if (NewCount < 0 || NewCount > (1 << 28)) Error("List count out of bounds (%d)", NewCount);
  if (NewCount > Capacity()) SetCapacity(NewCount);
  // At most one of these two loops runs. Going from 5 to 2 clears slots 2 to 4, so no old pointers
  // stay behind; going from 2 to 5 makes those slots null items.
  for (int i = NewCount; i < count_; ++i) items_[static_cast<std::size_t>(i)] = nullptr;
  for (int i = count_; i < NewCount; ++i) items_[static_cast<std::size_t>(i)] = nullptr;
  count_ = NewCount;
}

void* TList::Get(int Index) const {
  if (Index < 0 || Index >= count_) Error("List index out of bounds (%d)", Index);
  return items_[static_cast<std::size_t>(Index)];
}

void TList::Put(int Index, void* Item) {
  if (Index < 0 || Index >= count_) Error("List index out of bounds (%d)", Index);
  items_[static_cast<std::size_t>(Index)] = Item;
}
