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

// A range taken from a damaged header: the copy's stream refuses it whole, whatever its
// length (2^63 overflowed a signed position; 2^64 - 3 wrapped round to a small one and
// moved bytes), and nothing of the copy changes.
TEST(CompanionFiles, RangesPastTheEndOfTheCopyAreRefused) {
  const struct {
    const char* Name;
    unsigned long Start, Length;
  } cases[] = {
      {"length 2^63", 0, 1ul << 63},
      {"start 2^63", 1ul << 63, 2},
      {"wraps to a small end", 5, ~0ul - 2},
      {"one byte past the end", 4, 7},
  };
  TempDir dir;
  const std::string file = dir.file("copy.bin");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool insert : {false, true}) {
      SCOPED_TRACE(insert ? "insert" : "removeBlock");
      testsupport::WriteAll(file, "0123456789");
      companion::CopyIOStream stream(file);
      ASSERT_TRUE(stream.isOpen());
      if (insert) stream.insert(TagLib::ByteVector("ab", 2), c.Start, c.Length);
      else stream.removeBlock(c.Start, c.Length);
      EXPECT_NE(stream.Error(), 0);
      EXPECT_EQ(stream.length(), 10);
      EXPECT_FALSE(stream.Close());
      EXPECT_EQ(testsupport::ReadAll(file), "0123456789");
    }
  }
  // The ranges inside the file still work, up to its very end.
  testsupport::WriteAll(file, "0123456789");
  companion::CopyIOStream stream(file);
  stream.removeBlock(6, 4);
  stream.insert(TagLib::ByteVector("ab", 2), 0, 1);
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(testsupport::ReadAll(file), "ab12345");
}
