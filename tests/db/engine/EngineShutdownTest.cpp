// The engine's shut-down: a process that ends with databases and tables still open
// leaves every table flushed and closed, and (under the sanitizers) nothing leaked.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "db/engine/QorTable_Database.h"
#include "tests/db/engine/DatasetStandIn.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;

namespace shutdowntest {

struct Form : TComponent {
  Form() : TComponent(nullptr) {}
};

TEST(EngineShutdown, OpenTablesAreClosedAndEverythingFreed) {
  TempDir dir;
  const std::string out = dir.file("child.txt");
  const std::string command =
      std::string(ENGINE_SHUTDOWN_CHILD) + " '" + dir.path().string() + "' > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << testsupport::ReadAll(out);
  // A leak report under the sanitizers ends the child with a failure status.
  ASSERT_EQ(WEXITSTATUS(status), 0) << testsupport::ReadAll(out);
  EXPECT_EQ(testsupport::ReadAll(out), "ready\n");
  Form form;
  auto* d = new TQorDatabase(&form);
  d->SetDatabaseName("AfterShutdown");
  d->SetDatabaseFileName(dir.file("shut.mbd"));
  d->Password = "pw";
  d->Open();
  standin::Dataset tracks, notes;
  tracks.Open(*d, "tracks");
  notes.Open(*d, "notes");
  const std::vector<std::string> rows = standin::Rows(*tracks.Table);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows.front(), "track 0/2000");
  EXPECT_EQ(rows.back(), "track 24/2024");
  EXPECT_EQ(standin::Rows(*notes.Table).size(), 7u);
}

}  // namespace shutdowntest
