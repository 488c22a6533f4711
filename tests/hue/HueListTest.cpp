/*
 * Exercises the list and the stack through their public calls and pins the resulting order,
 * capacity, events and error texts. Most tests fill a container with fake pointers and compare
 * what is left, while the ownership tests use real objects whose destructors write to a shared
 * log. That log pointer is set to a local vector for one test and cleared before the vector goes
 * away. Handlers are usually attached after filling, so the recorded events belong to the
 * operation under test.
 */
#include "hue/HueList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Makes a pointer out of a number for identity checks. Such a pointer has no object behind it, so
// it must stay out of lists with OwnsItems set; P(0) is nullptr.
void* P(std::intptr_t v) { return reinterpret_cast<void*>(v); }

// Records which items leave the list and which objects are destroyed, in order.
std::vector<std::string>* gLog = nullptr;

class TLogged : public TObject {
public:
  explicit TLogged(int id) : Id(id) {}
  ~TLogged() override {
    // The null check lets objects be destroyed while no test is logging.
    if (gLog) gLog->push_back("free " + std::to_string(Id));
  }
  int Id;
};

// The rule gives the increment, not the new capacity: a full list of n items grows by 2n + 1,
// capped at 1280. So 4 becomes 4 + 9 = 13, and 1093 becomes 1093 + 1280 = 2373 because 2187
// exceeds the cap.
TEST(HueList, GrowthFollowsTwiceCountPlusOneUpTo1280) {
  THueList list;
  std::vector<int> capacities;
  for (int i = 0; i < 2000; ++i) {
    int before = list.Capacity();
    list.Add(P(i + 1));
    if (list.Capacity() != before) capacities.push_back(list.Capacity());
  }
  std::vector<int> expected = {1, 4, 13, 40, 121, 364, 1093, 2373};
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(list.Count(), 2000);
  EXPECT_EQ(list.GetItem(1999), P(2000));
}

// Half of 13 rounds down to 6. A count of exactly 6 leaves the capacity alone; the next deletion
// takes it to 5 and triggers the shrink.
TEST(HueList, DeletingShrinksToHalfWhenCountFallsBelowIt) {
  THueList list;
  for (int i = 0; i < 13; ++i) list.Add(P(i + 1));
  ASSERT_EQ(list.Capacity(), 13);
  while (list.Count() > 6) list.Delete(0);
  EXPECT_EQ(list.Capacity(), 13);
  list.Delete(0);  // 5 < 6
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Capacity(), 6);
  // Eight deletions at the front removed the values 1 to 8.
  EXPECT_EQ(list.GetItem(0), P(9));
}

TEST(HueList, DeleteRangeFiresEventsInOrderAndKeepsTheRest) {
  std::vector<void*> events;
  THueList list;
  for (int i = 0; i < 10; ++i) list.Add(P(i + 100));
  list.OnDelete = [&](TObject* sender, void* item) {
    EXPECT_EQ(sender, &list);
    events.push_back(item);
  };
  // Both bounds are inclusive indexes, so 2 and 3 remove two items.
  list.DeleteRange(2, 3);
  EXPECT_EQ(events, (std::vector<void*>{P(102), P(103)}));
  std::vector<void*> left;
  for (int i = 0; i < list.Count(); ++i) left.push_back(list.GetItem(i));
  EXPECT_EQ(left, (std::vector<void*>{P(100), P(101), P(104), P(105), P(106), P(107), P(108), P(109)}));
}

TEST(HueList, ClearWithOwnedItemsNotifiesEveryItemBeforeFreeingAny) {
  std::vector<std::string> log;
  gLog = &log;
  {
    THueList list;
    list.OwnsItems = true;
    for (int i = 1; i <= 3; ++i) list.Add(new TLogged(i));
    list.OnDelete = [&](TObject*, void* item) {
      // The handler reads Id from the item, which is valid only because no object has been freed
      // when the events run.
      log.push_back("event " + std::to_string(static_cast<TLogged*>(item)->Id));
    };
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
  }
  gLog = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"event 1", "event 2", "event 3", "free 1", "free 2", "free 3"}));
}

// Delete destroys an owned item, whereas Remove and DeleteRange hand it back to the caller, who
// must free it.
TEST(HueList, DeleteFreesOwnedItemsButRemoveAndDeleteRangeDoNot) {
  std::vector<std::string> log;
  gLog = &log;
  auto* kept1 = new TLogged(2);
  auto* kept2 = new TLogged(3);
  {
    THueList list;
    list.OwnsItems = true;
    list.Add(new TLogged(1));
    list.Add(kept1);
    list.Add(kept2);
    list.Add(new TLogged(4));
    list.Delete(0);
    EXPECT_EQ(log, std::vector<std::string>{"free 1"});
    // Remove returns the index the item had, which is 0 since the first item is already gone.
    EXPECT_EQ(list.Remove(kept1), 0);
    list.DeleteRange(0, 0);  // kept2
    EXPECT_EQ(log, std::vector<std::string>{"free 1"});
    EXPECT_EQ(list.Count(), 1);
  }
  // Only item 4 was still in the list, and the list's destructor frees it.
  EXPECT_EQ(log, (std::vector<std::string>{"free 1", "free 4"}));
  // Logging stops here, so the two manual deletes below add no entries.
  gLog = nullptr;
  delete kept1;
  delete kept2;
}

TEST(HueList, SetItemNotifiesForTheOldItemOnly) {
  std::vector<void*> events;
  THueList list;
  list.Add(P(1));
  // A nil slot: replacing it later must raise no event, so only P(1) is reported.
  list.Add(nullptr);
  list.OnDelete = [&](TObject*, void* item) { events.push_back(item); };
  list.SetItem(0, P(5));
  list.SetItem(1, P(6));
  EXPECT_EQ(events, std::vector<void*>{P(1)});
  EXPECT_EQ(list.GetItem(0), P(5));
  EXPECT_EQ(list.GetItem(1), P(6));
}

TEST(HueList, MoveExchangeInsertAndSilentDelete) {
  int events = 0;
  THueList list;
  for (int i = 0; i < 5; ++i) list.Add(P(i));  // 0 1 2 3 4
  // The target is the item's index after the move, so 0 ends up at index 3.
  list.Move(0, 3);  // 1 2 3 0 4
  list.Exchange(0, 4);  // 4 2 3 0 1
  // An index equal to Count is accepted by Insert and appends.
  list.Insert(5, P(9));  // 4 2 3 0 1 9
  list.Insert(0, P(8));  // 8 4 2 3 0 1 9
  list.OnDelete = [&](TObject*, void*) { ++events; };
  list.DeleteSilent(2);  // 8 4 3 0 1 9
  std::vector<void*> got;
  for (int i = 0; i < list.Count(); ++i) got.push_back(list.GetItem(i));
  EXPECT_EQ(got, (std::vector<void*>{P(8), P(4), P(3), P(0), P(1), P(9)}));
  EXPECT_EQ(events, 0);
  EXPECT_EQ(list.IndexOf(P(1)), 4);
  EXPECT_EQ(list.IndexOf(P(77)), -1);
  EXPECT_EQ(list.Last(), P(9));
  EXPECT_EQ(list.Remove(P(77)), -1);
}

// Each message carries the offending argument. All cases share one list, so the checks after every
// call also show that the previous refusals left it intact.
TEST(HueList, RangeErrorsNameTheRefusedValueAndChangeNothing) {
  THueList list;
  for (int i = 0; i < 3; ++i) list.Add(P(i + 1));
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  std::vector<Case> cases = {
      {"GetItem", [&] { list.GetItem(3); }, "List index [3] out of bounds..."},
      {"GetItem negative", [&] { list.GetItem(-1); }, "List index [-1] out of bounds..."},
      {"Insert", [&] { list.Insert(4, nullptr); }, "List index [4] out of bounds..."},
      {"Delete", [&] { list.Delete(3); }, "List index [3] out of bounds..."},
      {"DeleteRange first", [&] { list.DeleteRange(5, 6); }, "List index [5] out of bounds..."},
      {"DeleteRange last", [&] { list.DeleteRange(1, 7); }, "List index [7] out of bounds..."},
      {"DeleteRange last before first", [&] { list.DeleteRange(2, 1); }, "List index [1] out of bounds..."},
      {"Exchange", [&] { list.Exchange(0, 9); }, "List index [9] out of bounds..."},
      {"Move", [&] { list.Move(0, 3); }, "List index [3] out of bounds..."},
      {"SetCapacity below count", [&] { list.SetCapacity(2); }, "List index [2] out of bounds..."},
      {"SetCapacity too big", [&] { list.SetCapacity(134217728); }, "List index [134217728] out of bounds..."},
      {"SetCount negative", [&] { list.SetCount(-1); }, "List index [-1] out of bounds..."},
  };
  for (auto& c : cases) {
    try {
      c.call();
      // This failure is not fatal, so the remaining cases still run.
      ADD_FAILURE() << c.what << " did not raise";
    } catch (const EHueListError& e) {
      EXPECT_EQ(e.Message, c.message) << c.what;
    }
    EXPECT_EQ(list.Count(), 3) << c.what;
    EXPECT_EQ(list.GetItem(2), P(3)) << c.what;
  }
}

TEST(HueList, SetCountAddsNilSlotsAndAssignCopiesReferencesOnly) {
  THueList list;
  list.Add(P(1));
  list.SetCount(4);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetItem(3), nullptr);
  int events = 0;
  THueList copy;
  copy.OnDelete = [&](TObject*, void*) { ++events; };
  copy.Add(P(7));
  copy.Assign(&list);
  EXPECT_EQ(events, 1);  // the old item left through Clear
  EXPECT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.Capacity(), list.Capacity());
  EXPECT_EQ(copy.GetItem(0), P(1));
}

// Capacity grows by 4 up to 12 and then by 16, giving 28 on the thirteenth push.
TEST(HueStack, PushPopAndShrinkOnPop) {
  THueStack stack;
  std::vector<int> capacities;
  for (int i = 0; i < 16; ++i) {
    stack.Push(P(i + 1));
    if (capacities.empty() || capacities.back() != stack.Capacity()) capacities.push_back(stack.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28}));
  while (stack.Count() > 8) stack.Pop();
  // Sets a known capacity whose half is 8, so the next pop crosses the limit.
  stack.SetCapacity(16);
  EXPECT_EQ(stack.Pop(), P(8));  // 7 < 8
  EXPECT_EQ(stack.Capacity(), 8);
  EXPECT_EQ(stack.GetItem(0), P(1));
  EXPECT_EQ(stack.GetItem(6), P(7));
  // Unlike the list, the stack answers an index outside its items with nullptr instead of raising.
  EXPECT_EQ(stack.GetItem(7), nullptr);
  EXPECT_EQ(stack.GetItem(-1), nullptr);
}

TEST(HueStack, ShiftDropsBottomItemsAndTrimsCapacity) {
  THueStack stack;
  for (int i = 0; i < 5; ++i) stack.Push(P(i + 1));
  // Five pushes leave capacity 8. A shift by zero drops nothing but still trims it to the count of
  // 5.
  stack.Shift(0);
  EXPECT_EQ(stack.Count(), 5);
  EXPECT_EQ(stack.Capacity(), 5);
  stack.Shift(2);
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_EQ(stack.Capacity(), 3);
  EXPECT_EQ(stack.GetItem(0), P(3));
  EXPECT_EQ(stack.Pop(), P(5));
}

// The order of the cases matters: the first two need an empty stack, and the third pushes the
// single item that the later ones and the final count rely on.
TEST(HueStack, Errors) {
  THueStack stack;
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  std::vector<Case> cases = {
      {[&] { stack.Pop(); }, "HueStack is empty."},
      {[&] { stack.Shift(0); }, "HueStack is empty."},
      {[&] {
         stack.Push(P(1));
         stack.Shift(2);
       },
       "Cannot shift HueStack"},
      {[&] { stack.Shift(-1); }, "Cannot shift HueStack"},
      {[&] { stack.SetCapacity(0); }, "Invalid HueStack capacity."},
      {[&] { stack.SetCapacity(134217728); }, "Invalid HueStack capacity."},
  };
  for (auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.message << " not raised";
    } catch (const EHueStackError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  EXPECT_FALSE(stack.IsEmpty());
  EXPECT_EQ(stack.Count(), 1);
}

}  // namespace
