// The rewrite through a copy that both halves of the companion library write with.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/companion/Companion_Internal.h"
#include "tests/platform/companion/CompanionFixtures.h"

using testsupport::TempDir;

TEST(CompanionFiles, RewriteReplacesTheFileOnlyWhenTheEditSucceeds) {
  TempDir dir;
  const std::string file = dir.file("a.bin");
  testsupport::WriteAll(file, "original");
  const std::vector<std::string> alone{"a.bin"};

  // Refused: the file stays, the copy goes.
  EXPECT_FALSE(companion::RewriteThroughCopy(file, [](const std::string& copy) {
    testsupport::WriteAll(copy, "refused");
    return false;
  }));
  EXPECT_EQ(testsupport::ReadAll(file), "original");
  EXPECT_EQ(fixtures::FolderNames(dir), alone);

  // Raising: the error reaches the caller, and neither the file nor a copy is left changed.
  EXPECT_THROW(companion::RewriteThroughCopy(file,
                                             [](const std::string& copy) -> bool {
                                               testsupport::WriteAll(copy, "half");
                                               throw std::runtime_error("edit failed");
                                             }),
               std::runtime_error);
  EXPECT_EQ(testsupport::ReadAll(file), "original");
  EXPECT_EQ(fixtures::FolderNames(dir), alone);

  // Accepted: the edited copy takes the file's place.
  EXPECT_TRUE(companion::RewriteThroughCopy(file, [](const std::string& copy) {
    testsupport::WriteAll(copy, "edited");
    return true;
  }));
  EXPECT_EQ(testsupport::ReadAll(file), "edited");
  EXPECT_EQ(fixtures::FolderNames(dir), alone);
}
