// Lock records and the SQL engine's services that the table engine uses.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "db/common/ETblEngine_Locks.h"
#include "db/common/ETblSQLTypes.h"

TEST(LockRecords, ReentrantAndExclusive) {
  TLockRecord lock = AllocCriticalSection();
  ASSERT_NE(lock, nullptr);
  InitCriticalSection(lock.get());
  LockCriticalSection(lock.get());
  LockCriticalSection(lock.get());  // the same thread may take it again

  std::atomic<bool> entered{false};
  std::thread other([&] {
    TLockRecordGuard guard(lock.get());
    entered = true;
  });
  EXPECT_NE(TryEnterCriticalSection(lock.get()), FALSE);  // still ours
  UnlockCriticalSection(lock.get());
  EXPECT_FALSE(entered.load());  // held once more
  UnlockCriticalSection(lock.get());
  UnlockCriticalSection(lock.get());  // the TryEnter above
  other.join();
  EXPECT_TRUE(entered.load());

  DoneCriticalSection(lock.get());
  FreeCriticalSection(lock);
  EXPECT_EQ(lock, nullptr);
}

TEST(SQLServices, TemporaryNames) {
  std::set<std::string> seen;
  for (const char* prefix : {"id", "$_IDX_", "@TABLE", "temp"}) {
    for (int i = 0; i < 200; ++i) {
      std::string name = MakeTemporaryName(prefix);
      ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
      std::string digits = name.substr(std::string(prefix).size());
      ASSERT_FALSE(digits.empty());
      ASSERT_LE(digits.size(), 5u);
      ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
      ASSERT_TRUE(digits == "0" || digits[0] != '0') << name;
      seen.insert(digits);
    }
  }
  EXPECT_GT(seen.size(), 700u);  // spread over the range, not one fixed number
}

TEST(SQLServices, NumericTypes) {
  std::set<int> numeric;
  for (int code = 0; code < 256; ++code)
    if (IsNumericType(std::uint8_t(code))) numeric.insert(code);
  EXPECT_EQ(numeric, (std::set<int>{2, 3, 4, 6, 7, 14, 25}));
}
