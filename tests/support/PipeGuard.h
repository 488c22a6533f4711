// A named pipe put where a program reads a file, with a guard that turns a reader waiting
// on it into a test failure instead of a hang: after a while the guard opens the pipe's
// writing end (which lets a waiting open go on) and closes it (which ends a waiting read).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class PipeGuard {
public:
  // Makes the pipe at Path (which must not exist). Unblocks a reader after Seconds.
  explicit PipeGuard(std::string Path, int Seconds = 10) : path_(std::move(Path)) {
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

}  // namespace testsupport
