// The handle table: handles stay distinct and never come back, also when far more are
// open at once than the table keeps in its slots, and lookups from many threads at once
// find their own objects.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/core/Handles.h"
#include "platform/core/Threads.h"

namespace {

TEST(Handles, ManyOpenHandlesStayDistinctAndClosedOnesStayInvalid) {
  std::vector<HANDLE> open;
  std::set<HANDLE> seen;
  // More than the table's slots, so that some go to its overflow.
  for (int i = 0; i < 20000; ++i) {
    HANDLE h = CreateEvent(nullptr, TRUE, FALSE);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(seen.insert(h).second);
    open.push_back(h);
  }
  for (std::size_t i = 0; i < open.size(); i += 2) EXPECT_TRUE(SetEvent(open[i]));
  for (std::size_t i = 0; i < open.size(); ++i)
    ASSERT_EQ(WaitForSingleObject(open[i], 0), i % 2 ? WAIT_TIMEOUT : WAIT_OBJECT_0) << i;
  std::vector<HANDLE> closed(open.begin(), open.begin() + 10000);
  for (HANDLE h : closed) ASSERT_TRUE(CloseHandle(h));
  // New handles take the freed places but never a closed handle's value.
  for (int i = 0; i < 10000; ++i) {
    HANDLE h = CreateEvent(nullptr, TRUE, TRUE);
    ASSERT_TRUE(seen.insert(h).second);
    open.push_back(h);
  }
  for (HANDLE h : closed) {
    EXPECT_FALSE(SetEvent(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(h));
  }
  for (std::size_t i = 10000; i < open.size(); ++i) EXPECT_TRUE(CloseHandle(open[i]));
}

TEST(Handles, LookupsOnManyThreadsFindTheirObjects) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 300; ++round) {
        HANDLE h = CreateEvent(nullptr, TRUE, round % 2 == 0);
        for (int k = 0; k < 20; ++k)
          if (WaitForSingleObject(h, 0) != (round % 2 == 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT)) ++failures[t];
        if (!CloseHandle(h) || WaitForSingleObject(h, 0) != WAIT_FAILED) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
