// The scope guard and the handle owner: clean-up runs once on every way out, the original
// exception wins over one thrown by the clean-up, and handles close exactly once.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "platform/core/Handles.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Threads.h"

namespace {

TEST(ScopeGuard, RunsOnceOnEveryWayOutUnlessDismissed) {
  int ends = 0;
  auto leave = [&](int how) {
    auto guard = core::OnScopeExit([&] { ++ends; });
    if (how == 1) throw std::runtime_error("out");
    if (how == 2) guard.Dismiss();
  };
  leave(0);
  EXPECT_EQ(ends, 1);
  EXPECT_THROW(leave(1), std::runtime_error);
  EXPECT_EQ(ends, 2);
  leave(2);
  EXPECT_EQ(ends, 2);
}

TEST(ScopeGuard, CleanupErrorReachesTheCallerButNeverHidesTheFirstError) {
  auto throwingCleanup = [] { throw std::logic_error("cleanup"); };
  // Left normally: the clean-up's error is what the caller sees.
  EXPECT_THROW({ auto guard = core::OnScopeExit(throwingCleanup); }, std::logic_error);
  // Left by an error: that error goes on; the clean-up's is dropped instead of ending the program.
  try {
    auto guard = core::OnScopeExit(throwingCleanup);
    throw std::runtime_error("first");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
}

TEST(ScopeGuard, FailureGuardRunsOnlyWhenAnErrorLeavesAndKeepsThatError) {
  int undone = 0;
  auto leave = [&](bool fail) {
    auto undo = core::OnScopeFailure([&] {
      ++undone;
      throw std::logic_error("undo");  // dropped: the first error is the one to report
    });
    if (fail) throw std::runtime_error("first");
  };
  leave(false);
  EXPECT_EQ(undone, 0);
  try {
    leave(true);
    ADD_FAILURE() << "the error did not leave the scope";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(undone, 1);
  // A guard made while another error unwinds (a destructor's own scope) still sees its scope
  // end normally.
  struct Unwinder {
    int* runs;
    ~Unwinder() {
      auto undo = core::OnScopeFailure([this] { ++*runs; });
    }
  };
  int runs = 0;
  try {
    Unwinder u{&runs};
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 0);
}

TEST(UniqueHandle, ClosesOnceAndHandsOver) {
  HANDLE raw = CreateEvent(nullptr, TRUE, FALSE);
  ASSERT_NE(raw, nullptr);
  {
    core::UniqueHandle owner{raw};
    EXPECT_TRUE(owner.Valid());
    core::UniqueHandle moved{std::move(owner)};
    EXPECT_FALSE(owner.Valid());
    EXPECT_EQ(moved.Get(), raw);
    EXPECT_TRUE(SetEvent(raw));  // still open while owned
  }
  EXPECT_FALSE(SetEvent(raw));  // closed by the owner's end
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HANDLE kept = CreateEvent(nullptr, TRUE, FALSE);
  {
    core::UniqueHandle owner{kept};
    EXPECT_EQ(owner.Release(), kept);
  }
  EXPECT_TRUE(SetEvent(kept));  // released, not closed
  core::UniqueHandle later{kept};
  EXPECT_TRUE(later.Close());
  EXPECT_TRUE(later.Close());  // nothing held: nothing to fail
  EXPECT_FALSE(SetEvent(kept));

  // Both "no handle" values the opening calls return count as none.
  EXPECT_FALSE(core::UniqueHandle{INVALID_HANDLE_VALUE}.Valid());
  EXPECT_FALSE(core::UniqueHandle{}.Valid());
}

}  // namespace
