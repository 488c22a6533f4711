// WorkerRound against a stand-in helper program: a worker that says "ready" before its
// parent's "pid" line, a fork that fails and pids that are not the worker's. Each must end
// in a kill of the worker alone or a clean failure with nothing signalled: a sibling process
// the test started lives on. The test runs as the first process of a pid namespace of its own
// where one can be made, so that even a broken helper's stray kill(-1) stays inside it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ForkedWorker.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerRound.h"

namespace {

constexpr const char* InsideVariable = "TAGVANE_WORKER_ROUND_REPORT";

// A child that only waits; a minute at most, should the test lose it.
pid_t StartSibling() {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    for (;;) pause();
  }
  return pid;
}

bool Alive(pid_t Child) {
  int status = 0;
  return waitpid(Child, &status, WNOHANG) == 0;
}

// The rounds themselves.
void RunRounds() {
  const pid_t sibling = StartSibling();
  ASSERT_GT(sibling, 0);
  testsupport::LineChild helper(WORKER_ROUND_CHILD);
  ASSERT_GT(helper.Pid(), 0);

  // Every line order and every wrong pid, then once more the early worker: the helper
  // itself has survived the rest.
  for (const char* request : {"early", "fail", "lie -1", "lie 0", "lie sibling", "lie self", "early"}) {
    SCOPED_TRACE(request);
    std::string line = request;
    if (line == "lie sibling") line = "lie " + std::to_string(sibling);
    if (line == "lie self") line = "lie " + std::to_string(getpid());
    ASSERT_TRUE(helper.Send(line + "\n"));
    testsupport::WorkerRound worker(helper);
    if (line == "early") {
      // Waiting for the pid alone finds "ready" already read: it came first.
      ASSERT_TRUE(worker.WaitStarted(false)) << worker.Error();
      EXPECT_TRUE(worker.Ready());
      EXPECT_FALSE(worker.Exited());
      ASSERT_TRUE(worker.Kill()) << worker.Error();
      ASSERT_TRUE(worker.WaitExit()) << worker.Error();
      EXPECT_TRUE(WIFSIGNALED(worker.Status()) && WTERMSIG(worker.Status()) == SIGKILL) << worker.Status();
    } else if (line == "fail") {
      EXPECT_FALSE(worker.WaitStarted(true));
      EXPECT_NE(worker.Error().find("could not start a worker"), std::string::npos) << worker.Error();
      EXPECT_TRUE(worker.Exited());
      EXPECT_EQ(worker.Status(), testsupport::WorkerNotStarted);
      EXPECT_FALSE(worker.Kill());
    } else if (line == "lie -1" || line == "lie 0") {
      EXPECT_FALSE(worker.WaitStarted(true));
      EXPECT_NE(worker.Error().find("reported no worker"), std::string::npos) << worker.Error();
      EXPECT_FALSE(worker.Kill());
      EXPECT_FALSE(worker.WaitExit());  // reads the rest of the round
      EXPECT_TRUE(worker.Exited());
    } else {
      ASSERT_TRUE(worker.WaitStarted(true)) << worker.Error();
      EXPECT_FALSE(worker.Kill());
      EXPECT_NE(worker.Error().find("is not the helper's child"), std::string::npos) << worker.Error();
      EXPECT_TRUE(worker.WaitExit()) << worker.Error();
    }
    EXPECT_TRUE(Alive(sibling));
    EXPECT_TRUE(Alive(helper.Pid()));
  }
  // The sibling was alive to the end: an unreaped child of ours with a real pid, still ours
  // to stop (never a pid of 0 or below, which would reach other processes).
  ASSERT_TRUE(sibling > 0 && Alive(sibling));
  ASSERT_EQ(kill(sibling, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(sibling, &status, 0), sibling);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Runs this test again as the first process of a new pid namespace (with its own /proc, so
// pids read there are its own); false when no namespace can be made here.
bool RunInPidNamespace() {
  const char* unshare = "unshare --user --map-root-user --pid --fork --mount-proc --kill-child";
  if (testsupport::Run(std::string(unshare) + " true >/dev/null 2>&1") != 0) return false;
  testsupport::TempDir dir;
  const std::string report = dir.file("report");
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = 0;
  const pid_t pid = fork();
  if (pid == 0) {
    // One test, whole: not a shard of one, and with no report file of the outer run's.
    for (const char* v : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
      unsetenv(v);
    setenv(InsideVariable, report.c_str(), 1);
    const std::string filter =
        "--gtest_filter=" + std::string(testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
        testing::UnitTest::GetInstance()->current_test_info()->name();
    execlp("unshare", "unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "--kill-child", self,
           filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  if (pid <= 0) return true;
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run in the namespace failed: " << status;
  // The inner run writes its pid when its rounds passed: 1, the namespace's first process.
  EXPECT_EQ(testsupport::ReadAll(report), "1");
  return true;
}

}  // namespace

TEST(WorkerRound, KillsTheWorkerAloneWhateverTheLineOrder) {
  if (const char* report = std::getenv(InsideVariable)) {
    RunRounds();
    if (!HasFailure()) testsupport::WriteAll(report, std::to_string(getpid()));
    return;
  }
  if (RunInPidNamespace()) return;
  std::printf("no pid namespace here: the rounds run in the test's own\n");
  RunRounds();
}

// A child of the test's own: its exit code comes back, and only it is waited for. A fork that
// fails is a test failure with nothing waited for: a sibling that has ended stays unreaped,
// where a wait for any child (-1, the pid a failed fork gives) would have taken it.
TEST(WorkerRound, RunInChildWaitsForItsChildAloneAndRefusesAFailedFork) {
  const pid_t sibling = fork();
  if (sibling == 0) _exit(5);
  ASSERT_GT(sibling, 0);
  siginfo_t ended{};
  ASSERT_EQ(waitid(P_PID, id_t(sibling), &ended, WEXITED | WNOWAIT), 0);  // a zombie now, still ours

  const std::optional<int> status = testsupport::RunInChild([] { return 7; });
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 7) << *status;

  std::optional<int> none = 0;
  EXPECT_NONFATAL_FAILURE(none = testsupport::RunInChild([] { return 0; },
                                                         [] {
                                                           errno = EAGAIN;
                                                           return pid_t(-1);
                                                         }),
                          "cannot fork a child");
  EXPECT_FALSE(none.has_value());

  int siblingStatus = 0;
  ASSERT_EQ(waitpid(sibling, &siblingStatus, WNOHANG), sibling) << "the sibling was reaped by someone else";
  EXPECT_TRUE(WIFEXITED(siblingStatus) && WEXITSTATUS(siblingStatus) == 5);
}
