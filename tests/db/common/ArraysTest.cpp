// The engine's and the container's growable arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "db/common/ArrayGrowth.h"
#include "db/common/ESFSEngine_Arrays.h"
#include "db/common/ETblEngine_Arrays.h"
#include "db/common/IntScan.h"

namespace {
std::vector<std::int32_t> Items(const TaaIntArray& A) { return {A.Items.begin(), A.Items.begin() + A.Count}; }
std::vector<std::int32_t> Items(const TIntegerArray& A) { return {A.Items.begin(), A.Items.begin() + A.Count}; }
}  // namespace

TEST(EngineArrays, GrowthStepsDoubleUpToTheCeiling) {
  TaaIntArray a(0, 1000, 10000);
  a.Append(1);
  EXPECT_EQ(a.Capacity, 2000);
  std::vector<std::int32_t> capacities;
  for (int i = 0; i < 4; ++i) {
    a.SetCount(a.Capacity + 1);
    capacities.push_back(a.Capacity);
  }
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{6000, 14000, 24000, 34000}));
  EXPECT_EQ(std::int32_t(a.Items.size()), a.Capacity);

  // Little slack keeps the storage; slack above the shrink step cuts it to the count.
  a.SetCount(33000);
  EXPECT_EQ(a.Capacity, 34000);
  a.SetCount(100);
  EXPECT_EQ(a.Capacity, 100);
  EXPECT_EQ(a.ShrinkDelta, 2000);
  a.SetCount(0);
  EXPECT_EQ(a.Capacity, 0);
  EXPECT_TRUE(a.Items.empty());

  TIntegerArray c(0, 10, 100);
  std::vector<std::int32_t> caps;
  for (int i = 0; i < 5; ++i) {
    c.SetCount(c.Capacity + 1);
    caps.push_back(c.Capacity);
  }
  EXPECT_EQ(caps, (std::vector<std::int32_t>{20, 60, 140, 240, 340}));
}

// A growth whose allocation fails leaves the figures describing the storage there is, so
// the next append cannot write past it.
TEST(EngineArrays, FailedGrowthKeepsCountAndCapacity) {
  std::int32_t count = 0, capacity = 0, grow = 4, shrink = 4;
  std::vector<int> storage;
  auto resize = [&](std::int32_t n) { storage.resize(std::size_t(n)); };
  dbcommon::GrowthSetCount(3, count, capacity, grow, shrink, 64, resize);
  ASSERT_EQ(capacity, std::int32_t(storage.size()));
  const std::int32_t before = capacity;
  EXPECT_THROW(dbcommon::GrowthSetCount(before + 1, count, capacity, grow, shrink, 64,
                                        [](std::int32_t) { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(capacity, before);
  EXPECT_EQ(capacity, std::int32_t(storage.size()));
}

TEST(EngineArrays, IntArrayEditing) {
  TaaIntArray a(0, 1, 100);
  for (int v : {10, 20, 30}) a.Append(v);
  a.Insert(0, 5);
  a.Insert(2, 15);
  a.Insert(99, 40);  // past the end appends
  EXPECT_EQ(Items(a), (std::vector<std::int32_t>{5, 10, 15, 20, 30, 40}));
  std::int32_t cap = a.Capacity;
  a.Delete(0);
  a.Delete(4);
  EXPECT_EQ(Items(a), (std::vector<std::int32_t>{10, 15, 20, 30}));
  EXPECT_EQ(a.Capacity, cap);  // deleting never gives storage back…
  EXPECT_TRUE(a.Contains(20));
  EXPECT_FALSE(a.Contains(40));
  std::int32_t out[2];
  a.CopyItems(out, 1, 2);
  EXPECT_EQ(out[0], 15);
  EXPECT_EQ(out[1], 20);

  TaaIntArray b(0, 1, 100);
  b.Assign(a);
  EXPECT_EQ(Items(b), Items(a));
  TaaIntArray one(0, 1, 100);
  one.Append(7);
  one.Delete(0);  // …except for the last item
  EXPECT_EQ(one.Capacity, 0);
}

// Inserts and deletes move the items on the shorter side, into room before the items or
// after them: against a plain vector over thousands of random edits (near both ends and
// in the middle, with appends, shrinks and copies between), the items, the capacity and
// the storage agree, and the items always lie one after another.
TEST(EngineArrays, IntArrayAgreesWithAVectorOverRandomEdits) {
  std::mt19937 rng(61);
  TaaIntArray a(0, 4, 64);
  std::vector<std::int32_t> model;
  for (int step = 0; step < 20000; ++step) {
    const std::uint32_t what = rng() % 100;
    const std::int32_t n = std::int32_t(model.size());
    auto place = [&] {
      switch (rng() % 3) {
        case 0: return std::int32_t(rng() % 3);  // near the start
        case 1: return std::max(n - std::int32_t(rng() % 3), 0);  // near the end
        default: return n ? std::int32_t(rng() % std::uint32_t(n + 1)) : 0;
      }
    };
    if (what < 45) {
      const std::int32_t at = place();
      a.Insert(at, step);
      model.insert(model.begin() + std::min(at, n), step);
    } else if (what < 85 && n > 0) {
      const std::int32_t at = std::min(place(), n - 1);
      a.Delete(at);
      model.erase(model.begin() + at);
    } else if (what < 92) {
      a.Append(-step);
      model.push_back(-step);
    } else if (what < 96 && n > 0) {
      const std::int32_t keep = std::int32_t(rng() % std::uint32_t(n));
      a.SetCount(keep);
      model.resize(std::size_t(keep));
    } else if (what < 98) {
      const TaaIntArray copy(a);
      a = copy;
    } else if (n > 1) {
      const std::int32_t from = std::int32_t(rng() % std::uint32_t(n)), to = std::int32_t(rng() % std::uint32_t(n));
      a.MoveItem(from, to);
      const std::int32_t v = model[std::size_t(from)];
      if (to == from + 1 || to == from - 1) {
        std::swap(model[std::size_t(from)], model[std::size_t(to)]);
      } else if (to > from + 1) {
        model.insert(model.begin() + to, v);
        model.erase(model.begin() + from);
      } else if (to < from) {
        model.erase(model.begin() + from);
        model.insert(model.begin() + to, v);
      }
    }
    ASSERT_EQ(a.Count, std::int32_t(model.size())) << "step " << step;
    ASSERT_EQ(std::int32_t(a.Items.size()), a.Capacity);
    ASSERT_GE(a.Capacity, a.Count);
    ASSERT_TRUE(std::equal(model.begin(), model.end(), a.Items.data())) << "step " << step;
  }
}

TEST(EngineArrays, MoveItem) {
  struct Case {
    std::int32_t From, To;
    std::vector<std::int32_t> Result;
  } cases[] = {{0, 3, {1, 2, 0, 3, 4}}, {3, 0, {3, 0, 1, 2, 4}}, {1, 2, {0, 2, 1, 3, 4}}, {2, 2, {0, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    TaaIntArray a(0, 1, 100);
    for (int v = 0; v < 5; ++v) a.Append(v);
    a.MoveItem(c.From, c.To);
    EXPECT_EQ(Items(a), c.Result) << c.From << "->" << c.To;
  }
  struct Case6 {
    std::int32_t From, To;
    std::vector<std::int32_t> Result;
  } cases6[] = {{2, 5, {0, 1, 3, 4, 2, 5}}, {5, 2, {0, 1, 5, 2, 3, 4}}, {2, 3, {0, 1, 3, 2, 4, 5}}};
  for (const Case6& c : cases6) {
    TIntegerArray a(0, 10, 100);
    for (int v = 0; v < 6; ++v) a.Append(v);
    a.Move(c.From, c.To);
    EXPECT_EQ(Items(a), c.Result) << c.From << "->" << c.To;
  }
}

// The first places of one or two values among the first N items, wherever they lie
// against the steps the pass takes, after items deleted from the front, and when absent.
TEST(EngineArrays, IndexOfAndFindTwoGiveTheFirstPlacesWithinN) {
  std::mt19937 rng(5);
  for (std::int32_t n : {0, 1, 15, 31, 32, 33, 63, 64, 65, 100, 1000}) {
    TaaIntArray a(0, 10, 1000);
    for (std::int32_t i = 0; i < n + 3; ++i) a.Append(std::int32_t(rng() % 50));
    a.Delete(0);  // the items no longer start where the storage does
    const std::vector<std::int32_t> v = Items(a);
    const auto first = [&](std::int32_t Value) {
      const auto it = std::find(v.begin(), v.begin() + n, Value);
      return it == v.begin() + n ? -1 : std::int32_t(it - v.begin());
    };
    for (std::int32_t value = -1; value < 51; ++value) {
      ASSERT_EQ(a.IndexOf(value, n), first(value)) << "n " << n << " value " << value;
      const std::int32_t other = std::int32_t(rng() % 53) - 1;
      std::int32_t pa = -2, pb = -2;
      a.FindTwo(value, other, n, pa, pb);
      ASSERT_EQ(pa, first(value)) << "n " << n << " values " << value << ", " << other;
      ASSERT_EQ(pb, first(other)) << "n " << n << " values " << value << ", " << other;
    }
    EXPECT_EQ(a.IndexOf(7, a.Count + 5), a.IndexOf(7, a.Count));  // N past the count: the count
  }
}

// Each kind of compare the pass over an index chooses from finds the same step: the
// first whole step from From holding either value, else where the whole steps end.
TEST(EngineArrays, ScanStepsAgreeWithAPlainPass) {
  std::mt19937 rng(11);
  std::vector<std::int32_t> items(300);
  for (auto& v : items) v = std::int32_t(rng() % 400);
  const auto plain = [&](std::int32_t From, std::int32_t N, std::int32_t A, std::int32_t B) {
    std::int32_t i = From;
    for (; i + dbcommon::ScanStep <= N; i += dbcommon::ScanStep)
      for (std::int32_t k = i; k < i + dbcommon::ScanStep; ++k)
        if (items[std::size_t(k)] == A || items[std::size_t(k)] == B) return i;
    return i;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::int32_t from = std::int32_t(rng() % 100), n = from + std::int32_t(rng() % 200);
    const std::int32_t a = std::int32_t(rng() % 420), b = round % 3 == 0 ? a : std::int32_t(rng() % 420);
    const std::int32_t expect = plain(from, n, a, b);
    if (dbcommon::CanScanFourAtOnce()) {
      ASSERT_EQ(dbcommon::ScanStepHoldingFour(items.data(), from, n, a, b), expect) << from << " " << n << " " << a;
    }
    if (dbcommon::CanScanEightAtOnce()) {
      ASSERT_EQ(dbcommon::ScanStepHoldingEight(items.data(), from, n, a, b), expect) << from << " " << n << " " << a;
    }
  }
}

TEST(EngineArrays, SortedIntArray) {
  TaaSortedIntArray s;
  for (int k : {20, 10, 30}) s.Add(k, k * 10);
  EXPECT_EQ(std::vector<std::int32_t>(s.Keys.begin(), s.Keys.begin() + 3), (std::vector<std::int32_t>{10, 20, 30}));
  const std::pair<std::int32_t, std::int32_t> positions[] = {{5, 0}, {10, 0}, {15, 1}, {30, 2}, {35, 3}};
  for (auto [key, pos] : positions) EXPECT_EQ(s.FindPosition(key), pos) << key;
  EXPECT_EQ(s.IndexOf(20), 1);
  EXPECT_EQ(s.IndexOf(25), -1);
  EXPECT_EQ(s.ValueOf(30), 300);
  EXPECT_EQ(s.ValueOf(31), -1);

  try {
    s.Delete(25);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "TaaSortedIntArray.Delete - element not found, key = 25, itemCount = 3!");
  }
  s.Delete(10);
  s.Delete(30);
  // A single entry whose key differs stays.
  EXPECT_THROW(s.Delete(99), Exception);
  EXPECT_EQ(s.Count, 1);
  s.Delete(20);
  EXPECT_EQ(s.Count, 0);
  try {
    s.Delete(20);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "TaaSortedIntArray.Delete - no elements in array!");
  }
}

TEST(ContainerArrays, SortedPtrArray) {
  TSortedPtrArray s(0, 10, 100);
  EXPECT_EQ(s.NextKey(), 0);
  EXPECT_EQ(s.NextKey(), 1);
  int a = 1, b = 3, c = 5;
  s.Add(5, &c);
  s.Add(1, &a);
  s.Add(3, &b);
  EXPECT_EQ(std::vector<std::int32_t>(s.Keys.begin(), s.Keys.begin() + 3), (std::vector<std::int32_t>{1, 3, 5}));
  EXPECT_EQ(s.Find(3), &b);
  EXPECT_EQ(s.Find(4), nullptr);
  EXPECT_EQ(s.FindPosition(4), 2);
  try {
    s.Delete(4);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "TSortedPtrArray.Delete - element not found, key = 4, itemCount = 3!");
  }
  s.Delete(1);
  s.Delete(5);
  EXPECT_THROW(s.Delete(4), Exception);  // one entry left, but not this key
  EXPECT_EQ(s.Find(3), &b);
  s.Delete(3);
  EXPECT_THROW(s.Delete(3), Exception);
}

TEST(EngineArrays, BitsArray) {
  TBitsArray x(3);
  x.SetItem(1, 1);
  x.SetItem(2, 7);  // any non-zero byte counts as selected
  x.NotAll();
  EXPECT_EQ(x.Items, (std::vector<std::uint8_t>{1, 0, 0}));
  TBitsArray y(4);
  y.Fill(1);
  y.SetItem(0, 0);
  TBitsArray andXY(3), orXY(3);
  andXY.Fill(1);
  andXY.AndWith(y);
  EXPECT_EQ(andXY.Items, (std::vector<std::uint8_t>{0, 1, 1}));
  orXY.OrWith(x);
  EXPECT_EQ(orXY.Items, (std::vector<std::uint8_t>{1, 0, 0}));
  x.SetCount(5);
  EXPECT_EQ(x.Items, (std::vector<std::uint8_t>{1, 0, 0, 0, 0}));
}

TEST(EngineArrays, BLOBArrays) {
  TaaBLOBPartsArray parts;
  const BLOBPartType runs[] = {{10, 2}, {20, 3}, {30, 4}};
  parts.AddParts(runs, 0);
  EXPECT_EQ(parts.Count, 0);
  parts.AddParts(runs, 3);
  ASSERT_EQ(parts.Count, 3);
  parts.Delete(1);
  EXPECT_EQ(parts.Count, 2);
  EXPECT_EQ(parts.Items[1].FirstBlock, 30);
  parts.SetCount(0);
  EXPECT_EQ(parts.Capacity, 0);

  TaaBLOBHeadersArray headers;
  headers.NextBlock = 77;
  headers.SetCount(3);
  EXPECT_EQ(headers.Capacity, 2000);
  headers.Headers[1] = BLOBHeaderType{2, 0, 100, 90, {}, {}};
  headers.Parts[1] = {{1, 1}, {5, 2}};
  headers.ClearHeader(1);
  EXPECT_EQ(headers.Headers[1].PartCount, 0);
  EXPECT_EQ(headers.Headers[1].StoredSize, 0);
  EXPECT_EQ(headers.Headers[1].DataSize, 0);
  EXPECT_TRUE(headers.Parts[1].empty());
  headers.SetCount(0);
  EXPECT_EQ(headers.Capacity, 0);
  EXPECT_EQ(headers.GrowDelta, 1000);
  EXPECT_EQ(headers.NextBlock, 77);
}

// Headers added a record at a time, as a table adds them: every header and run list
// set before a growth is there after it, every added header is empty, and the room
// taken stays within half as much again as the headers held.
TEST(EngineArrays, BLOBHeadersKeepTheirValuesAcrossGrowth) {
  TaaBLOBHeadersArray headers;
  constexpr std::int32_t Fields = 3, Records = 100000;
  std::int32_t notEmpty = 0;
  for (std::int32_t r = 0; r < Records; ++r) {
    const std::int32_t from = headers.Count;
    headers.SetCount(from + Fields);
    for (std::int32_t i = from; i < headers.Count; ++i) {
      const BLOBHeaderType& h = headers.Headers[std::size_t(i)];
      notEmpty += h.PartCount != 0 || h.StoredSize != 0 || !headers.Parts[std::size_t(i)].empty();
      if (i % 7 == 0) {
        // Some values lie in several runs: those lists hold their runs apart.
        const std::int32_t n = 1 + i % 3;
        headers.Headers[std::size_t(i)] = BLOBHeaderType{n, 0, i, i / 2, {}, {}};
        for (std::int32_t p = 0; p < n; ++p) headers.Parts[std::size_t(i)].push_back({i + p * 10, 1 + i % 5});
      }
    }
  }
  EXPECT_EQ(notEmpty, 0);
  ASSERT_EQ(headers.Count, Records * Fields);
  EXPECT_LE(headers.Capacity, headers.Count + headers.Count / 2 + 10000);
  std::int32_t wrong = 0;
  for (std::int32_t i = 0; i < headers.Count; ++i) {
    const BLOBHeaderType& h = headers.Headers[std::size_t(i)];
    const TBLOBRunList& runs = headers.Parts[std::size_t(i)];
    if (i % 7 == 0) {
      const std::int32_t n = 1 + i % 3;
      wrong += h.PartCount != n || h.StoredSize != i || h.DataSize != i / 2 || runs.size() != std::size_t(n);
      for (std::int32_t p = 0; p < n && std::size_t(p) < runs.size(); ++p)
        wrong += runs[std::size_t(p)].FirstBlock != i + p * 10 || runs[std::size_t(p)].BlockCount != 1 + i % 5;
    } else {
      wrong += h.PartCount != 0 || h.StoredSize != 0 || !runs.empty();
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Assigned headers replace whatever the array held, run lists that took memory of their
// own included (the leak check sees them go), with empty run lists; the array then grows
// from them as from any other count, keeping them.
TEST(EngineArrays, AssignedBLOBHeadersReplaceTheOldAndGrowOn) {
  TaaBLOBHeadersArray headers;
  headers.SetCount(50);
  headers.Headers[4] = BLOBHeaderType{3, 0, 9, 9, {}, {}};
  for (std::int32_t p = 0; p < 3; ++p) headers.Parts[4].push_back({p * 5, 2});
  std::vector<BLOBHeaderType> stored(7);
  for (std::int32_t i = 0; i < 7; ++i) stored[std::size_t(i)] = BLOBHeaderType{i % 2, 100 + i, i * 3, i * 4, {}, {}};
  headers.AssignHeaders(7, [&](std::int32_t i) { return stored[std::size_t(i)]; });
  ASSERT_EQ(headers.Count, 7);
  EXPECT_EQ(headers.Capacity, 7);
  ASSERT_GE(headers.Parts.size(), 7u);
  for (std::int32_t i = 0; i < 7; ++i) {
    const BLOBHeaderType& h = headers.Headers[std::size_t(i)];
    EXPECT_EQ(std::tuple(h.PartCount, h.PartsOffset, h.StoredSize, h.DataSize),
              std::tuple(i % 2, 100 + i, i * 3, i * 4));
    EXPECT_TRUE(headers.Parts[std::size_t(i)].empty()) << i;
  }
  headers.SetCount(12);
  EXPECT_EQ(headers.Headers[6].StoredSize, 18);
  for (std::int32_t i = 7; i < 12; ++i)
    EXPECT_TRUE(headers.Headers[std::size_t(i)].PartCount == 0 && headers.Headers[std::size_t(i)].StoredSize == 0);
  headers.AssignHeaders(0, [&](std::int32_t i) { return stored[std::size_t(i)]; });
  EXPECT_EQ(headers.Count, 0);
}

// Room reserved ahead is grown into in the usual steps without the headers moving (nor
// the memory past the count being touched), up to the room and not past it; beyond it,
// growth goes on as before, the values kept.
TEST(EngineArrays, BLOBHeadersGrowIntoReservedRoomInPlace) {
  TaaBLOBHeadersArray headers;
  headers.SetCount(10);
  headers.Headers[3].StoredSize = 33;
  headers.Parts[3] = {{7, 2}};
  headers.Reserve(30000);
  const BLOBHeaderType* at = headers.Headers.data();
  const TBLOBRunList* runsAt = headers.Parts.data();
  std::vector<std::int32_t> capacities;
  for (std::int32_t n = 12; n <= 30000; n += 2) {
    const std::int32_t before = headers.Capacity;
    headers.SetCount(n);
    if (headers.Capacity != before) capacities.push_back(headers.Capacity);
    headers.Headers[std::size_t(n - 1)].StoredSize = n;
  }
  EXPECT_EQ(headers.Headers.data(), at);
  EXPECT_EQ(headers.Parts.data(), runsAt);
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{6000, 14000, 24000, 30000}));
  EXPECT_EQ(headers.Headers.size(), std::size_t(headers.Capacity));
  headers.SetCount(30002);
  EXPECT_GT(headers.Capacity, 30002);
  EXPECT_EQ(headers.Headers[3].StoredSize, 33);
  ASSERT_EQ(headers.Parts[3].size(), 1u);
  EXPECT_EQ(headers.Parts[3][0].FirstBlock, 7);
  std::int32_t wrong = 0;
  for (std::int32_t n = 12; n <= 30000; n += 2) wrong += headers.Headers[std::size_t(n - 1)].StoredSize != n;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(headers.Headers[30001].StoredSize, 0);
}

// A run list against a vector of the same runs, through random edits, copies and moves.
TEST(EngineArrays, BLOBRunListActsAsAVector) {
  std::mt19937 random(7);
  std::vector<TBLOBRunList> lists(4);
  std::vector<std::vector<BLOBPartType>> model(4);
  auto same = [](const TBLOBRunList& L, const std::vector<BLOBPartType>& M) {
    if (L.size() != M.size() || L.empty() != M.empty()) return false;
    for (std::size_t i = 0; i < M.size(); ++i)
      if (L[i].FirstBlock != M[i].FirstBlock || L[i].BlockCount != M[i].BlockCount) return false;
    return std::size_t(L.end() - L.begin()) == M.size();
  };
  for (int step = 0; step < 5000; ++step) {
    const std::size_t a = random() % 4, b = random() % 4;
    switch (random() % 6) {
      case 0:
      case 1: {
        const BLOBPartType run{std::int32_t(random() % 1000), std::int32_t(1 + random() % 9)};
        lists[a].push_back(run);
        model[a].push_back(run);
        break;
      }
      case 2:
        lists[a] = lists[b];
        model[a] = model[b];
        break;
      case 3: {
        if (a == b) break;
        TBLOBRunList moved(std::move(lists[a]));
        lists[b] = std::move(moved);
        model[b] = std::move(model[a]);
        model[a].clear();
        break;
      }
      case 4:
        lists[a].clear();
        model[a].clear();
        break;
      default: lists[a].reserve(random() % 6); break;
    }
    for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(same(lists[i], model[i])) << "step " << step << " list " << i;
    EXPECT_EQ(lists[a] == lists[b], model[a].size() == model[b].size() && same(lists[a], model[b]));
  }
  const TBLOBRunList two = {{1, 2}, {8, 3}};
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].FirstBlock, 8);
}

namespace {
// Hands out heap blocks and counts them; takes back only its own; refuses when told to.
class TTrackingSource : public dbcommon::TBlockSource {
public:
  void* TakeBlock(std::size_t Bytes) override {
    if (Refuse) return nullptr;
    void* block = ::operator new(Bytes);
    // A pool's block holds what its last user left.
    if (Dirty) std::memset(block, 0xA5, Bytes);
    Lent.insert(block);
    ++Taken;
    Out += Bytes;
    return block;
  }
  bool GiveBlock(void* Block, std::size_t Bytes) noexcept override {
    if (!Lent.erase(Block)) return false;
    ++Given;
    Out -= Bytes;
    ::operator delete(Block);
    return true;
  }
  std::set<void*> Lent;
  int Taken = 0, Given = 0;
  std::size_t Out = 0;
  bool Refuse = false;
  bool Dirty = false;
};
}  // namespace

// The header arrays take their large blocks from their source and give every one back;
// small ones, and all when the source refuses, come from the heap. The arrays hold the
// source while they use it.
TEST(EngineArrays, BLOBHeadersTakeLargeBlocksFromTheirSource) {
  auto source = std::make_shared<TTrackingSource>();
  std::weak_ptr<TTrackingSource> watch = source;
  {
    TaaBLOBHeadersArray headers;
    headers.SetCount(10);
    headers.Parts[3] = {{7, 2}};
    headers.SetBlockSource(source);  // the held entries move over
    EXPECT_EQ(headers.Parts[3].size(), 1u);
    EXPECT_EQ(source->Taken, 0);  // 10 headers: small blocks
    headers.SetCount(20000);
    EXPECT_GE(source->Taken, 2);
    EXPECT_EQ(headers.Parts[3][0].FirstBlock, 7);
    source->Refuse = true;
    headers.SetCount(200000);  // from the heap now
    headers.Headers[199999].StoredSize = 5;
    source->Refuse = false;
    source.reset();
    EXPECT_FALSE(watch.expired());
    headers.SetCount(0);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->Out, 0u);
    EXPECT_EQ(watch.lock()->Taken, watch.lock()->Given);
  }
  EXPECT_TRUE(watch.expired());
}

// An index array's storage comes from its source uncleared, as a pool's reused blocks
// are: every item it shows is one written or, new, zero, whatever the block held; what
// SetCountForOverwrite adds is the caller's to write. Every block goes back.
TEST(EngineArrays, IntArrayShowsNothingOfItsSourcesOldBytes) {
  auto source = std::make_shared<TTrackingSource>();
  source->Dirty = true;
  {
    TaaIntArray a(0, 1000, 1 << 20);
    a.SetBlockSource(source);
    std::vector<std::int32_t> model;
    std::mt19937 rng(17);
    for (int step = 0; step < 400; ++step) {
      const std::int32_t n = std::int32_t(model.size());
      switch (rng() % 4) {
        case 0:  // grow, into room reserved first or not
          if (rng() % 2) a.Reserve(n + 70000);
          a.SetCount(n + std::int32_t(rng() % 50000));
          model.resize(std::size_t(a.Count), 0);
          break;
        case 1:  // shrink: what is let go reads as zero when taken again
          a.SetCount(n / 3);
          model.resize(std::size_t(n / 3));
          break;
        case 2: {
          const std::int32_t at = n ? std::int32_t(rng() % std::uint32_t(n)) : 0;
          a.Insert(at, step + 1);
          model.insert(model.begin() + at, step + 1);
          break;
        }
        default:
          if (n > 0) {
            const std::size_t at = rng() % std::uint32_t(n);
            a.Items[at] = model[at] = -step;
          }
      }
      ASSERT_EQ(a.Count, std::int32_t(model.size())) << "step " << step;
      ASSERT_TRUE(std::equal(model.begin(), model.end(), a.Items.data())) << "step " << step;
    }
    EXPECT_GT(source->Taken, 1);
    const std::int32_t kept = a.Count;
    a.SetCountForOverwrite(kept + 1000);
    ASSERT_EQ(a.Count, kept + 1000);
    EXPECT_TRUE(std::equal(model.begin(), model.end(), a.Items.data()));
  }
  EXPECT_EQ(source->Out, 0u);
  EXPECT_EQ(source->Taken, source->Given);
}

TEST(EngineArrays, ListOwnsItsBlocks) {
  TaaList list;
  auto* p = static_cast<std::uint8_t*>(list.NewBlock(16));
  EXPECT_EQ(p[15], 0);
  list.Add(nullptr);
  list.NewBlock(8);
  EXPECT_EQ(list.Count(), 3);
  list.Clear();  // the sanitizer build reports a block that is not freed
  EXPECT_EQ(list.Count(), 0);
  list.NewBlock(4);  // and the destructor frees what is left
}
