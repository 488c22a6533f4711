// A helper program run as a child process that the crash harnesses talk to by lines and
// kill at random moments.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// An integer from the environment, or Default when the variable is unset or empty.
int EnvInt(const char* Name, int Default);

// Starts Program with its standard input and output on pipes; the destructor kills it
// (SIGKILL) and reaps it. Not copyable; one thread at a time.
class LineChild {
public:
  explicit LineChild(const char* Program);
  ~LineChild();
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;

  // Writes Line (with its own line break) whole to the child; false when it could not.
  bool Send(const std::string& Line);

  // The next line the child wrote, or "" after 20 seconds without one or at its end.
  std::string Next();

  // The child's pid; -1 when it could not be started.
  pid_t Pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

// A program the test starts (found on PATH) and ends by its own pid only: SIGTERM, then
// reaped, at Stop() or destruction. Not copyable; one thread at a time.
class SpawnedChild {
public:
  SpawnedChild() = default;
  ~SpawnedChild() { Stop(); }
  SpawnedChild(const SpawnedChild&) = delete;
  SpawnedChild& operator=(const SpawnedChild&) = delete;

  // Runs Argv, its standard output into a pipe whose read end goes to *Out when Out is given;
  // false when it could not be started.
  bool Start(const std::vector<std::string>& Argv, int* Out = nullptr);
  // True once the process has ended by itself (or was never started).
  bool Ended();
  void Stop();

private:
  pid_t pid_ = -1;
};

}  // namespace testsupport
