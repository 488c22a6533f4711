// Drive letters do not exist; mount roots have drive kinds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/core/Files.h"
#include "tests/support/TestSupport.h"

TEST(Drives, MountRootsHaveKinds) {
  EXPECT_EQ(GetLogicalDrives(), 0u);
  EXPECT_EQ(GetDriveTypeA("/"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeW(u"/"), DRIVE_FIXED);
  testsupport::TempDir dir;
  EXPECT_EQ(GetDriveTypeA(dir.path().string().c_str()), DRIVE_NO_ROOT_DIR);
  // Every tmpfs mount without blanks in its name is a RAM disk, "/" added or not.
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, type, rest;
  int checked = 0;
  while (mounts >> device >> point >> type) {
    std::getline(mounts, rest);
    if (type != "tmpfs" || point.find('\\') != std::string::npos || point.rfind("/media", 0) == 0) continue;
    EXPECT_EQ(GetDriveTypeA(point.c_str()), DRIVE_RAMDISK) << point;
    EXPECT_EQ(GetDriveTypeA((point + "/").c_str()), DRIVE_RAMDISK) << point;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no tmpfs mount to check";
}
