// The child side of the crash harnesses (header only: the helper programs link no test
// library): one worker process per round, reported by lines the harness reads through
// testsupport::LineChild.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

// Forks a worker that ends with Work()'s result, answers "pid <n>" for it and, once it
// is gone (killed or not), "exit <wait status>".
template <class F>
void RunForkedWorker(F Work) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) std::_Exit(Work());
  std::printf("pid %d\n", int(pid));
  std::fflush(stdout);
  int status = 0;
  waitpid(pid, &status, 0);
  std::printf("exit %d\n", status);
  std::fflush(stdout);
}

}  // namespace testsupport
