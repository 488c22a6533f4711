// The thread's last error and the words that may go with it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/core/Errors.h"

// Words stay while the error is passed on unchanged and go with any other error; each
// thread has its own.
TEST(LastError, DetailFollowsItsCode) {
  SetLastErrorDetail(ERROR_FILE_CORRUPT, "FLAC without STREAMINFO");
  EXPECT_EQ(GetLastError(), ERROR_FILE_CORRUPT);
  EXPECT_EQ(GetLastErrorDetail(), "FLAC without STREAMINFO");
  SetLastError(ERROR_FILE_CORRUPT);  // a caller passing the callee's error on
  EXPECT_EQ(GetLastErrorDetail(), "FLAC without STREAMINFO");
  std::string other = "unset";
  std::thread([&] { other = GetLastErrorDetail(); }).join();
  EXPECT_EQ(other, "");
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLastErrorDetail(), "");
  // Once gone, the same code again brings no words back.
  SetLastError(ERROR_FILE_CORRUPT);
  EXPECT_EQ(GetLastErrorDetail(), "");
  SetLastErrorDetail(ERROR_DISK_FULL, "");
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(GetLastErrorDetail(), "");
}
