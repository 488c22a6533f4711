// Fails a test of this suite that hangs: after TAGVANE_TEST_WATCHDOG seconds (60 by
// default) in one test, the test's name is printed and the process ends with an error.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace shellwatchdog_test {

// The test thread writes the name, the deadline and the flags in its event handlers, and the Watch
// thread reads them; mutex_ guards them all.
class Watchdog : public ::testing::EmptyTestEventListener {
public:
  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    deadline_ = std::chrono::steady_clock::now() + Limit();
    running_ = true;
    // One thread serves the whole run: it stays joinable after the first test, so later tests only
    // move the deadline.
    if (!thread_.joinable()) thread_ = std::thread([this] { Watch(); });
    wake_.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      wake_.notify_all();
    }
    // Joined after the lock is released, because Watch must take mutex_ again to see quit_ and
    // return.
    if (thread_.joinable()) thread_.join();
  }

private:
  static std::chrono::seconds Limit() {
    const char* text = std::getenv("TAGVANE_TEST_WATCHDOG");
    // atoi gives 0 for text that is no number, so such a value, like zero or a negative one, falls
    // back to 60.
    const int seconds = text ? std::atoi(text) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 60);
  }
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      if (running_ && std::chrono::steady_clock::now() >= deadline_) {
        std::fprintf(stderr, "watchdog: %s hangs; stopping the run\n", name_.c_str());
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, which could block on the hung test.
        std::_Exit(3);
      }
      // The wait gives up the mutex, so the handlers can get in; its timeout matters because
      // nobody notifies when a deadline passes.
      wake_.wait_for(lock, std::chrono::milliseconds(200));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  std::string name_;
  std::chrono::steady_clock::time_point deadline_;
  bool running_ = false, quit_ = false;
};

const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
  return true;
}();

}  // namespace shellwatchdog_test
