// A helper program run as a child process that the crash harnesses talk to by lines and
// kill at random moments.
#pragma once

#include <sys/types.h>

#include <string>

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

}  // namespace testsupport
