// The C++ X11 checks' hang guard (IdleWait.h) against workers started here in the program's
// place: a thread of this process or a child process that computes and then rests. A wait for
// a state that never comes gives up within twice its idle guard once everything rests, and
// the guard grows while a worker computes. The only times asserted are the guard's own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/IdleWait.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Computes (on a core, or waiting for one) until Ms of wall have passed; forever when Ms < 0
// and Stop is never set.
void Compute(long Ms, const std::atomic<bool>* Stop) {
  const auto end = Clock::now() + milliseconds(Ms);
  volatile unsigned long spin = 0;
  while ((Ms < 0 || Clock::now() < end) && !(Stop && Stop->load())) spin = spin + 1;
}

// A child process that computes for Ms, then makes File and rests; a minute at most.
pid_t StartChild(long Ms, const std::string& File) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    const auto ns = [] {
      timespec t{};
      clock_gettime(CLOCK_MONOTONIC, &t);
      return t.tv_sec * 1000000000LL + t.tv_nsec;
    };
    const long long end = ns() + Ms * 1000000LL;
    while (ns() < end) {
    }
    if (FILE* f = std::fopen(File.c_str(), "w")) std::fclose(f);
    for (;;) pause();
  }
  return pid;
}

enum class Worker { None, Thread, Child };

struct Case {
  const char* name;
  Worker worker;
  long workMs;  // how long the worker computes; -1: until the wait is over
  long guardMs;
  bool awaitsWorker;  // waits for the worker's end, else for what never comes
  bool expected;
};

TEST(IdleWait, GivesUpSoonOnceIdleAndGrowsWhileTheProgramWorks) {
  const Case cases[] = {
      // Nothing works: it gives up after the guard, within twice it.
      {"asleep", Worker::None, 0, 1000, false, false},
      // A thread of the program computes for twice the guard: the wait sees it end.
      {"thread working", Worker::Thread, 2000, 1000, true, true},
      // So does a process the program started.
      {"child working", Worker::Child, 2000, 1000, true, true},
      // A worker that rests after its work: it gives up within twice the guard of the rest.
      {"worked", Worker::Thread, 1500, 1000, false, false},
      // A program that never rests: the ceiling, ten times the guard of wall.
      {"spinning", Worker::Thread, -1, 300, false, false},
  };
  char dir[] = "/tmp/idlewait-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/done";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(file.c_str());
    std::atomic<bool> finished{false}, stop{false};
    Clock::time_point rested = Clock::now();
    std::thread thread;
    pid_t child = -1;
    if (c.worker == Worker::Thread) {
      thread = std::thread([&] {
        Compute(c.workMs, &stop);
        rested = Clock::now();
        finished = true;
      });
    } else if (c.worker == Worker::Child) {
      child = StartChild(c.workMs, file);
      ASSERT_GT(child, 0);
    }
    const auto workerDone = [&] {
      if (c.worker == Worker::Child) return access(file.c_str(), F_OK) == 0;
      return finished.load();
    };
    const long long queuedBefore = idlewait::OwnThreadTimes().second;
    const auto start = Clock::now();
    const bool got = idlewait::WaitUntil([&] { return c.awaitsWorker && workerDone(); }, milliseconds(c.guardMs),
                                         [] { std::this_thread::sleep_for(milliseconds(50)); });
    const auto end = Clock::now();
    // The wait's own waits for a core are no idle time of the program's, so a loaded machine
    // stretches the wait by them: the upper bounds below grow by as much.
    const long long queuedMs = (idlewait::OwnThreadTimes().second - queuedBefore) / 1000000;
    stop = true;
    if (thread.joinable()) thread.join();
    if (child > 0) {  // only the child this case forked
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(got, c.expected);
    const auto took = std::chrono::duration_cast<milliseconds>(end - start).count();
    if (c.awaitsWorker) {
      // It outlasted its idle guard: the worker's work grew it.
      EXPECT_GT(took, c.guardMs) << "the worker ended within the idle guard: the case shows nothing";
    } else if (c.workMs >= 0) {
      const auto afterRest = std::chrono::duration_cast<milliseconds>(end - rested).count();
      EXPECT_GE(afterRest, c.guardMs);
      EXPECT_LE(afterRest, 2 * c.guardMs + queuedMs);
    } else {
      EXPECT_GE(took, 10 * c.guardMs);
      EXPECT_LE(took, 20 * c.guardMs + queuedMs);
    }
  }
  std::remove(file.c_str());
  rmdir(dir);
}

}  // namespace
