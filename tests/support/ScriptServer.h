// A Python oracle script kept running for a whole test process: the tests that call its
// commands hundreds of times pay Python's start and its imports once, not at every call.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Runs `/usr/bin/python3 SCRIPT serve`, which answers commands on its standard input and
// output: a request is the argument count on a line, then each argument as its byte length
// on a line and its bytes; the answer is "STATUS LENGTH" on a line and LENGTH bytes of what
// the command printed (standard output and error). The script is started at the first Call
// and ends when its input closes, at destruction, which then reaps it by its own pid.
class ScriptServer {
public:
  explicit ScriptServer(std::string Script);
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  // The command's exit status, and what it printed in *Out when given; -1 when the script
  // could not be started or ended without answering (its message then in *Out).
  int Call(const std::vector<std::string>& Args, std::string* Out = nullptr);

private:
  bool Start(std::string& Why);
  void Stop();
  std::string script_;
  std::mutex lock_;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

}  // namespace testsupport
