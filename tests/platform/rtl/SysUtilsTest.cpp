#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

TEST(Exception, MessageIsWhatTheCatcherSees) {
  try {
    throw Exception("List index out of bounds (3)");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
}
