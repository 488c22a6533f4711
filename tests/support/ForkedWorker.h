// The child side of the crash harnesses (header only: the helper programs link no test
// library): one worker process per round, reported by lines the harness reads through
// testsupport::WorkerRound (WorkerRound.h).
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {

// The wait status "exit" reports for a worker that could not be forked: exit code 127, as a
// shell reports a command it could not start.
inline constexpr int WorkerNotStarted = 127 << 8;

// Forks a worker that ends with Work()'s result, answers "pid <n>" for it and, once it
// is gone (killed or not), "exit <wait status>". The worker writes to the same output, so
// its own lines ("ready") may come before "pid". When Fork fails there is no worker and no
// "pid" line, only "exit" with WorkerNotStarted. Fork is fork() but for the tests of this
// helper, which put a stand-in there.
template <class F, class ForkFunction = pid_t (*)()>
void RunForkedWorker(F Work, ForkFunction Fork = &::fork) {
  std::fflush(stdout);
  const pid_t pid = Fork();
  if (pid == 0) std::_Exit(Work());
  if (pid < 0) {
    std::fprintf(stderr, "cannot fork a worker: %s\n", std::strerror(errno));
    std::printf("exit %d\n", WorkerNotStarted);
    std::fflush(stdout);
    return;
  }
  std::printf("pid %d\n", int(pid));
  std::fflush(stdout);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::printf("exit %d\n", status);
  std::fflush(stdout);
}

}  // namespace testsupport
