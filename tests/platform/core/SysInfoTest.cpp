// Physical memory figures.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/core/Errors.h"
#include "platform/core/SysInfo.h"

TEST(GlobalMemoryStatusEx, FiguresAreWithinTheMachine) {
  MEMORYSTATUSEX status;
  // dwLength is not set here, so the record's default must already be a length the call accepts.
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  const ULONGLONG machine = ULONGLONG(sysconf(_SC_PHYS_PAGES)) * ULONGLONG(sysconf(_SC_PAGESIZE));
  EXPECT_GT(status.ullTotalPhys, 0u);
  // An upper bound and not an equality, since the reported total may be lower than the machine's.
  EXPECT_LE(status.ullTotalPhys, machine);
  EXPECT_GT(status.ullAvailPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
}

TEST(GlobalMemoryStatusEx, RefusesAWrongRecord) {
  MEMORYSTATUSEX status;
  // A length that does not match the record must be refused.
  status.dwLength = 12;
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}
