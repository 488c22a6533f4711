// The harness side of testsupport::RunForkedWorker (ForkedWorker.h): one worker's lines
// read from its helper program, and the one way a crash harness signals a worker; and
// RunInChild, the one way a test forks a child of its own and waits for it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "tests/support/ChildProcess.h"

namespace testsupport {

// One round of a helper program that runs RunForkedWorker: the helper answers "pid <n>"
// after its fork, the worker "ready" once it is under way, the helper "exit <wait status>"
// once the worker is gone. "pid" and "ready" come from two processes, so either may come
// first; "exit" without a "pid" before it means the fork failed. Other lines (the worker's
// own) go to OnLine. Kill signals the worker alone: never a pid <= 0, never one the helper
// did not report, never a process whose parent is not the helper. The helper must outlive
// the round; not copyable; one thread.
class WorkerRound {
public:
  using LineHandler = std::function<void(const std::string&)>;

  explicit WorkerRound(LineChild& Helper, LineHandler OnLine = {});
  WorkerRound(const WorkerRound&) = delete;
  WorkerRound& operator=(const WorkerRound&) = delete;

  // Reads until the worker's pid is known and, with NeedReady, the worker said "ready";
  // or until the worker is gone (Exited()). false, the reason in Error(), when the helper
  // stopped answering, reported a pid that is not a number > 0, or none before "exit".
  bool WaitStarted(bool NeedReady);

  // Sends SIGKILL to the worker. true when it was sent or the worker is already gone (its
  // "exit" line tells the rest); false, with nothing sent and the reason in Error(), when no
  // pid > 0 is known or that process is not the helper's child.
  bool Kill();

  // Reads until the "exit" line; false (Error()) when the helper stopped answering first or
  // never reported a worker.
  bool WaitExit();

  pid_t Pid() const { return pid_; }
  bool Ready() const { return ready_; }
  bool Exited() const { return exited_; }
  // The worker's wait status once Exited().
  int Status() const { return status_; }
  const std::string& Error() const { return error_; }

private:
  // Reads and takes in one line; false (Error()) when there was none or it was wrong.
  bool ReadLine();
  bool Fail(const std::string& Why);

  LineChild& helper_;
  LineHandler onLine_;
  pid_t pid_ = -1;
  bool ready_ = false, exited_ = false;
  int status_ = 0;
  std::string error_;
};

// Runs Body in a forked child, which ends with _exit(Body()), and gives the child's wait
// status once it is gone. A fork that fails is a test failure and gives std::nullopt, with
// nothing waited for (waitpid of -1 would reap any child of the test) and nothing signalled.
// Fork is fork() but for the tests of this helper, which put a failing stand-in there.
std::optional<int> RunInChild(const std::function<int()>& Body, pid_t (*Fork)() = &::fork);

}  // namespace testsupport
