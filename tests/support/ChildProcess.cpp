/*
 * Runs helper programs for the tests and makes sure they are gone afterwards. LineChild forks a
 * program with pipes on its input and output and exchanges lines with it, while SpawnedChild
 * starts one from PATH and can hand its output pipe to the caller. Both signal a pid only after
 * waitpid has shown that it is still an unreaped child, so a number the system has reused is not
 * hit.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace testsupport {

int EnvInt(const char* Name, int Default) {
  const char* v = std::getenv(Name);
  return v && *v ? std::atoi(v) : Default;
}

LineChild::LineChild(const char* Program) {
  int in[2], out[2];
  // Close-on-exec drops the child's spare pipe ends; dup2 clears the flag on 0 and 1. Otherwise
  // the child would hold a write end of its own input and never see it end.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execl(Program, Program, static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(127);
  }
  close(in[0]);
  // With the parent's copy closed, read reports the end once the child is gone.
  close(out[1]);
  if (pid_ < 0) {
    // No child: nothing to write to or read from.
    close(in[1]);
    close(out[0]);
    return;
  }
  to_ = in[1];
  from_ = out[0];
}

LineChild::~LineChild() {
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  // Only while it is still this process's unreaped child (as in SpawnedChild::Stop).
  const pid_t pid = pid_;
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
}

bool LineChild::Send(const std::string& Line) {
  return to_ >= 0 && write(to_, Line.data(), Line.size()) == ssize_t(Line.size());
}

std::string LineChild::Next() {
  if (from_ < 0) return "";
  for (;;) {
    // A read may bring part of a line or several: from "ready\npid" this returns "ready" and keeps
    // "pid" for the next call.
    std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return "";
    char chunk[256];
    ssize_t n = read(from_, chunk, sizeof chunk);
    if (n <= 0) return "";
    buffer_.append(chunk, std::size_t(n));
  }
}

bool SpawnedChild::Start(const std::vector<std::string>& Argv, int* Out) {
  std::vector<char*> args;
  // The pointers lead into Argv's own strings, which must stay unchanged until the spawn call
  // returns.
  for (const auto& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int fds[2] = {-1, -1};
  if (Out) {
    if (pipe(fds) != 0) {
      posix_spawn_file_actions_destroy(&fa);
      return false;
    }
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (Out) {
    // An open write end here would keep the reader of *Out from ever seeing the end of the output.
    close(fds[1]);
    *Out = fds[0];
  }
  if (rc != 0 || pid <= 0) return false;
  pid_ = pid;
  return true;
}

bool SpawnedChild::Ended() {
  if (pid_ <= 0) return true;
  if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
  // waitpid has just reaped the process, so the pid is forgotten and a later Stop has nothing to
  // signal.
  pid_ = -1;
  return true;
}

void SpawnedChild::Stop() {
  const pid_t pid = pid_;
  // Cleared first, so the destructor's call after an explicit Stop does nothing.
  pid_ = -1;
  if (pid <= 0) return;
  // Signal only while the pid is still this process's unreaped child: 0 from WNOHANG says so;
  // the pid itself means it ended and is now reaped; -1 means it is not ours (any more).
  const bool ownChild = waitpid(pid, nullptr, WNOHANG) == 0;
  if (pid > 0 && ownChild && kill(pid, SIGTERM) == 0) waitpid(pid, nullptr, 0);
}

}  // namespace testsupport
