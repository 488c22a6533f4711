// Sorting: stability both ways, initialisation before comparing, automatic sorting.
#include <algorithm>
#include <map>

#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

// Children keyed 1..n whose sort value is Value[key]; compares count calls.
struct SortFixture {
  TTestTree t;
  std::map<std::uint64_t, int> value;
  // Lets a test prove that no sort ran, which the node order alone can't show when the nodes
  // already happen to be in order.
  int compares = 0;
  SortFixture() {
    // The handler captures this, so the fixture has to stay at one address while its tree can
    // still sort.
    t.OnCompareNodes = [this](TBaseGroveTree*, PGroveNode a, PGroveNode b, TColumnIndex, int& r) {
      ++compares;
      // A negative result puts a before b when ascending. Indexing the map with a key that has no
      // value inserts 0, so values are set before anything can compare.
      r = value[t.Key(a)] - value[t.Key(b)];
    };
  }
  std::vector<std::uint64_t> Keys(PGroveNode parent = nullptr) {
    std::vector<std::uint64_t> k;
    // A null parent means the top level, whose nodes hang below the tree's root node. Following
    // the raw links shows the order as it is stored.
    for (PGroveNode n = parent ? parent->FirstChild : t.RootNode()->FirstChild; n; n = n->NextSibling)
      k.push_back(t.Key(n));
    return k;
  }
};

}  // namespace

TEST(TreeSort, IsStableInBothDirections) {
  SortFixture f;
  const int values[] = {3, 1, 2, 1, 3, 2, 1, 3};
  for (std::uint64_t k = 1; k <= 8; ++k) {
    f.value[k] = values[k - 1];
    f.t.AddChild(nullptr, k);
  }
  f.t.Sort(nullptr, 0, sdAscending);
  // The values group as 1 for keys 2, 4, 7, then 2 for keys 3, 6, then 3 for keys 1, 5, 8, with
  // insertion order kept inside each group.
  EXPECT_EQ(f.Keys(), (std::vector<std::uint64_t>{2, 4, 7, 3, 6, 1, 5, 8}));
  f.t.Sort(nullptr, 0, sdDescending);
  // The groups swap places but equal keys still run upwards, so descending is not the ascending
  // list read backwards.
  EXPECT_EQ(f.Keys(), (std::vector<std::uint64_t>{1, 5, 8, 3, 6, 2, 4, 7}));
  // Keys() follows only the forward links, so the indexes, back links and last child are checked
  // separately after the relinking.
  std::uint32_t i = 0;
  PGroveNode previous = nullptr;
  for (PGroveNode n = f.t.GetFirstNoInit(); n; n = n->NextSibling) {
    EXPECT_EQ(n->Index, i++);
    EXPECT_EQ(n->PrevSibling, previous);
    previous = n;
  }
  EXPECT_EQ(f.t.RootNode()->LastChild, previous);
}

TEST(TreeSort, WithoutAComparisonTheOrderStays) {
  TTestTree t;
  for (std::uint64_t k = 1; k <= 5; ++k) t.AddChild(nullptr, k);
  t.Sort(nullptr, 0, sdAscending);
  t.Sort(nullptr, 0, sdDescending);
  std::vector<std::uint64_t> keys;
  for (PGroveNode n = t.GetFirstNoInit(); n; n = n->NextSibling) keys.push_back(t.Key(n));
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

TEST(TreeSort, InitialisesEveryChildBeforeTheFirstComparison) {
  SortFixture f;
  std::vector<std::string> events;
  f.t.OnInitNode = [&](TBaseGroveTree*, PGroveNode parent, PGroveNode n, TGroveNodeInitStates& s) {
    if (!parent) {
      s.Include(ivsHasChildren);
      events.push_back("init top");
      return;
    }
    // Only children take a key; the top node returns earlier. Their values are 10 minus the key,
    // so keys 1 to 4 get 9, 8, 7, 6 and ascending order reverses them.
    f.t.SetKey(n, f.t.NextKey++);
    f.value[f.t.Key(n)] = 10 - static_cast<int>(f.t.Key(n));
    events.push_back("init child");
  };
  f.t.OnInitChildren = [&](TBaseGroveTree*, PGroveNode, std::uint32_t& count) {
    count = 4;
    events.push_back("children");
  };
  // The copy keeps the fixture's handler callable once the logging wrapper replaces it.
  auto compare = f.t.OnCompareNodes;
  f.t.OnCompareNodes = [&](TBaseGroveTree* s, PGroveNode a, PGroveNode b, TColumnIndex c, int& r) {
    events.push_back("compare");
    compare(s, a, b, c, r);
  };
  f.t.SetRootNodeCount(1);
  PGroveNode top = f.t.GetFirst();
  f.t.Sort(top, 0, sdAscending, true);
  std::vector<std::string> expected = {"init top", "children", "init child", "init child", "init child", "init child"};
  // Strictly more events guarantees at least one comparison, since all_of would also pass on an
  // empty tail, and keeps begin() + 6 within range.
  ASSERT_GT(events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6), expected);
  EXPECT_TRUE(std::all_of(events.begin() + 6, events.end(), [](auto& e) { return e == "compare"; }));
  EXPECT_EQ(f.Keys(top), (std::vector<std::uint64_t>{4, 3, 2, 1}));
}

TEST(TreeSort, SortTreeSortsEveryLevelAndColumnMinusTwoSortsNothing) {
  SortFixture f;
  for (std::uint64_t k = 1; k <= 3; ++k) {
    // Values fall as keys rise on both levels, so every level left unsorted would still show its
    // insertion order.
    f.value[k] = -static_cast<int>(k);
    PGroveNode n = f.t.AddChild(nullptr, k);
    for (std::uint64_t c = 1; c <= 3; ++c) {
      f.value[k * 10 + c] = -static_cast<int>(c);
      f.t.AddChild(n, k * 10 + c);
    }
  }
  f.t.SortTree(ColumnNotFound, sdAscending);
  EXPECT_EQ(f.compares, 0);
  f.t.SortTree(0, sdAscending);
  EXPECT_EQ(f.Keys(), (std::vector<std::uint64_t>{3, 2, 1}));
  for (PGroveNode n = f.t.GetFirstNoInit(); n; n = n->NextSibling) {
    std::uint64_t k = f.t.Key(n);
    EXPECT_EQ(f.Keys(n), (std::vector<std::uint64_t>{k * 10 + 3, k * 10 + 2, k * 10 + 1}));
  }
}

TEST(TreeSort, AutoSortSortsOnceAtTheOutermostEndUpdate) {
  SortFixture f;
  f.t.TreeOptions()->SetAutoOptions(f.t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoSort});
  f.t.Header()->SetSortColumn(0);
  const int values[] = {5, 3, 9, 1};
  f.t.BeginUpdate();
  f.t.BeginUpdate();
  for (std::uint64_t k = 1; k <= 4; ++k) {
    f.value[k] = values[k - 1];
    f.t.AddChild(nullptr, k);
  }
  f.t.EndUpdate();
  // The inner EndUpdate leaves the outer bracket open, so nothing has been compared yet.
  EXPECT_EQ(f.compares, 0);
  EXPECT_EQ(f.Keys(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  f.t.EndUpdate();
  // Values 5, 3, 9, 1 sort to 1, 3, 5, 9, which are keys 4, 2, 1, 3.
  EXPECT_EQ(f.Keys(), (std::vector<std::uint64_t>{4, 2, 1, 3}));
  int afterBracket = f.compares;
  EXPECT_GT(afterBracket, 0);
  // Outside a bracket each addition sorts its parent's children.
  f.value[5] = 4;
  // The value 4 has to be stored first because this call already compares; key 5 lands between key
  // 2 (3) and key 1 (5).
  f.t.AddChild(nullptr, 5);
  EXPECT_EQ(f.Keys(), (std::vector<std::uint64_t>{4, 2, 5, 1, 3}));
  f.t.Header()->SetSortDirection(sdDescending);
  f.value[6] = 0;
  f.t.AddChild(nullptr, 6);
  // Descending values are 9, 5, 4, 3, 1, 0, so the whole list is reordered, with the new key 6
  // last.
  EXPECT_EQ(f.Keys(), (std::vector<std::uint64_t>{3, 1, 5, 2, 4, 6}));
}

// The header clamps a sort column below -1 to -1 (no column), which still sorts.
TEST(TreeSort, ASortColumnBelowMinusOneIsClampedToNoColumn) {
  SortFixture f;
  f.t.TreeOptions()->SetAutoOptions(f.t.TreeOptions()->AutoOptions() + TGVAutoOptions{toAutoSort});
  f.t.Header()->SetSortColumn(ColumnNotFound);
  EXPECT_EQ(f.t.Header()->SortColumn(), ColumnNone);
  f.value[1] = 2;
  f.value[2] = 1;
  f.t.AddChild(nullptr, 1);
  // The second node gives the sort a pair to compare, and its smaller value moves it ahead of key
  // 1.
  f.t.AddChild(nullptr, 2);
  EXPECT_GT(f.compares, 0);
  EXPECT_EQ(f.Keys(), (std::vector<std::uint64_t>{2, 1}));
}
