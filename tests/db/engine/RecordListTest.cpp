// A dataset's record list against a vector through random inserts, erases, appends,
// assignments and clears.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "db/engine/QorTable_RecordList.h"

// Each step picks one operation by weight, applies it to the list and to a std::vector, and then
// compares size, emptiness and contents, so a broken edit shows up at the step that made it.
TEST(RecordList, AgreesWithAVectorThroughRandomEdits) {
  std::mt19937 rng(17);
  TRecordNumberList list;
  std::vector<std::int32_t> model;
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = rng() % 100;
    const std::int32_t v = std::int32_t(rng() % 1000000);
    if (op < 35) {
      const std::size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
      const auto it = list.insert(list.begin() + at, v);
      model.insert(model.begin() + std::ptrdiff_t(at), v);
      ASSERT_EQ(it - list.begin(), std::ptrdiff_t(at));
    } else if (op < 65 && !model.empty()) {
      const std::size_t at = rng() % model.size();
      const auto it = list.erase(list.begin() + at);
      model.erase(model.begin() + std::ptrdiff_t(at));
      ASSERT_EQ(it - list.begin(), std::ptrdiff_t(at));
    } else if (op < 95) {
      // Draws of 35 to 64 land here too when the list is empty: there is nothing to erase, and the
      // modulus by a zero size would be undefined.
      list.push_back(v);
      model.push_back(v);
    } else if (op < 98) {
      std::vector<std::int32_t> fresh(rng() % 300);
      for (auto& x : fresh) x = std::int32_t(rng());
      list.assign(fresh.begin(), fresh.end());
      model = fresh;
    } else if (op < 99) {
      list.clear();
      model.clear();
    } else {
      // Reserving must leave the contents as they are, so the model gets no matching change.
      list.reserve(model.size() + rng() % 500);
    }
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    ASSERT_EQ(list.empty(), model.empty());
    ASSERT_TRUE(std::vector<std::int32_t>(list.begin(), list.end()) == model) << "step " << step;
  }
}
