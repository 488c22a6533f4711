// A stand-in helper program for the tests of testsupport::WorkerRound. It reads one line
// per round on its standard input:
//   early    a worker that answers "ready" before this program's "pid" line: the fork is
//            held on a pipe until the worker has written, then the worker waits to be killed
//   fail     a fork that fails: "exit" without a "pid"
//   lie <n>  "ready" and "pid <n>" for a process that is not its worker, then "exit 0"
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/ForkedWorker.h"

namespace {

int ReleaseFd = -1;

// fork(), but the parent returns only once the worker wrote a byte to ReleaseFd.
pid_t HeldFork() {
  int hold[2];
  if (pipe(hold) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(hold[0]);
    ReleaseFd = hold[1];
    return 0;
  }
  close(hold[1]);
  char byte = 0;
  if (pid > 0)
    while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
    }
  close(hold[0]);
  return pid;
}

pid_t FailingFork() {
  errno = EAGAIN;
  return -1;
}

int WaitToBeKilled() {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  // Only now may the parent say "pid".
  if (write(ReleaseFd, "r", 1) != 1) return 3;
  // Not killed within a minute: a test gone wrong, so end rather than linger.
  alarm(60);
  for (;;) pause();
}

}  // namespace

int main() {
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    int pid = 0;
    if (std::strcmp(line, "early\n") == 0) {
      testsupport::RunForkedWorker(WaitToBeKilled, HeldFork);
    } else if (std::strcmp(line, "fail\n") == 0) {
      testsupport::RunForkedWorker([] { return 0; }, FailingFork);
    } else if (std::sscanf(line, "lie %d", &pid) == 1) {
      std::printf("ready\npid %d\nexit 0\n", pid);
      std::fflush(stdout);
    } else {
      return 2;
    }
  }
  return 0;
}
