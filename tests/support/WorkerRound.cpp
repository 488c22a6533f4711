#include "tests/support/WorkerRound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

namespace testsupport {

namespace {

// Parses the whole of Text as a decimal int; false on anything else.
bool ParseInt(const std::string& Text, int& Out) {
  const char* end = Text.data() + Text.size();
  const auto [p, ec] = std::from_chars(Text.data(), end, Out);
  return ec == std::errc() && p == end && !Text.empty();
}

// Through syscall(): glibc 2.36's <sys/pidfd.h> declares these without C linkage.
int OpenPidfd(pid_t Pid) { return int(syscall(SYS_pidfd_open, Pid, 0)); }
int SignalPidfd(int Fd, int Signal) { return int(syscall(SYS_pidfd_send_signal, Fd, Signal, nullptr, 0)); }

// The parent pid of Pid from /proc, or -1 when it cannot be read. Plain read(): a process
// that ends between open and read makes the read fail with ESRCH, which an ifstream would
// turn into an exception.
pid_t ParentOf(pid_t Pid) {
  const int fd = open(("/proc/" + std::to_string(Pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::string stat;
  char buf[512];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) stat.clear();
      break;
    }
    stat.append(buf, std::size_t(n));
  }
  close(fd);
  // "pid (name) state ppid …": the name may hold spaces and parentheses, so look past the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  int ppid = -1;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return -1;
  return pid_t(ppid);
}

}  // namespace

WorkerRound::WorkerRound(LineChild& Helper, LineHandler OnLine) : helper_(Helper), onLine_(std::move(OnLine)) {}

bool WorkerRound::Fail(const std::string& Why) {
  if (error_.empty()) error_ = Why;
  return false;
}

bool WorkerRound::ReadLine() {
  const std::string line = helper_.Next();
  if (line.empty()) return Fail("the helper stopped answering");
  if (line.rfind("pid ", 0) == 0) {
    int pid = 0;
    if (pid_ > 0) return Fail("a second \"" + line + "\" line");
    if (!ParseInt(line.substr(4), pid) || pid <= 0) return Fail("the helper reported no worker: \"" + line + "\"");
    pid_ = pid_t(pid);
  } else if (line == "ready") {
    ready_ = true;
  } else if (line.rfind("exit ", 0) == 0) {
    if (!ParseInt(line.substr(5), status_)) return Fail("a wrong exit line: \"" + line + "\"");
    exited_ = true;
    if (pid_ <= 0) return Fail("the helper could not start a worker: \"" + line + "\"");
  } else if (onLine_) {
    onLine_(line);
  }
  return true;
}

bool WorkerRound::WaitStarted(bool NeedReady) {
  while (!exited_ && (pid_ <= 0 || (NeedReady && !ready_)))
    if (!ReadLine()) return false;
  return true;
}

bool WorkerRound::Kill() {
  if (pid_ <= 0) return Fail("no worker pid > 0 to kill");
  if (exited_) return true;
  // A pidfd holds this one process, so the signal cannot go to a later process that got its pid.
  const int fd = OpenPidfd(pid_);
  if (fd < 0) {
    if (errno == ESRCH) return true;  // reaped already; its "exit" line is on the way
    return Fail(std::string("cannot open the worker's pid: ") + std::strerror(errno));
  }
  const pid_t parent = ParentOf(pid_);
  bool ok = true;
  if (parent <= 0 || parent != helper_.Pid()) {
    // Signal 0 only asks whether the process behind the pidfd still exists: a worker reaped
    // since its pid was read is gone, not a stranger.
    if (SignalPidfd(fd, 0) == 0 || errno != ESRCH)
      ok = Fail("process " + std::to_string(pid_) + " is not the helper's child (its parent is " +
                std::to_string(parent) + ")");
  } else if (SignalPidfd(fd, SIGKILL) != 0 && errno != ESRCH) {
    ok = Fail(std::string("cannot kill the worker: ") + std::strerror(errno));
  }
  close(fd);
  return ok;
}

bool WorkerRound::WaitExit() {
  while (!exited_)
    if (!ReadLine()) return false;
  return pid_ > 0;
}

std::optional<int> RunInChild(const std::function<int()>& Body, pid_t (*Fork)()) {
  const pid_t pid = Fork();
  if (pid == 0) _exit(Body());
  if (pid < 0) {
    ADD_FAILURE() << "cannot fork a child: " << std::strerror(errno);
    return std::nullopt;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "cannot wait for child " << pid << ": " << std::strerror(errno);
      return std::nullopt;
    }
  }
  return status;
}

}  // namespace testsupport
