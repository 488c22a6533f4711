// A named pipe put where a program reads a file, with a guard that turns a reader waiting
// on it into a test failure instead of a hang: after a while the guard opens the pipe's
// writing end (which lets a waiting open go on) and closes it (which ends a waiting read).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

class PipeGuard {
public:
  // Makes the pipe at Path (which must not exist). Unblocks a reader after Seconds: long
  // enough that a loaded machine's slow start is over, since a reader that only looks at
  // the pipe (open without waiting, then close) counts as one while it has it open.
  explicit PipeGuard(std::string Path, int Seconds = 60) : path_(std::move(Path)) {
    made_ = mkfifo(path_.c_str(), 0644) == 0;
    thread_ = std::thread([this, Seconds] {
      for (int i = 0; i < Seconds * 20 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // A writer's open without a reader fails at once (ENXIO): nothing waits then.
      for (int i = 0; i < 20 && !done_; ++i) {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          unblocked_ = true;
          close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~PipeGuard() { Stop(); }
  PipeGuard(const PipeGuard&) = delete;
  PipeGuard& operator=(const PipeGuard&) = delete;
  bool Made() const { return made_; }
  // Ends the guard; true when some reader had waited on the pipe and had to be let go.
  bool Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return unblocked_;
  }

private:
  std::string path_;
  bool made_ = false;
  std::atomic<bool> done_{false}, unblocked_{false};
  std::thread thread_;
};

// Runs Call on another thread and gives what it returns; a call still waiting after 20 s is
// let go by opening the writing end of the pipe at Pipe (a waiting open goes on, a waiting
// read ends), and the test fails instead of hanging.
template <typename Call>
auto CallGuarded(Call&& call, const std::string& Pipe) {
  auto pending = std::async(std::launch::async, std::forward<Call>(call));
  if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waited on " << Pipe;
    const int writer = open(Pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  }
  return pending.get();
}

}  // namespace testsupport
