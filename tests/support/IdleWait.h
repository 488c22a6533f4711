// A hang guard that counts only the time in which nothing the awaited state hangs on moved,
// for the waits of the C++ X11 checks (X11Wait.h), as tests/app/program_wait.sh does for the
// scripts. Watched are this process, every live process it started (its descendants), the
// check's X server (TAGVANE_XVFB_PID, set by tools/xvfb.sh) and any pid the caller names, each
// with all its threads. A moment in which one of them ran on a core, waited for a core (a busy
// machine: the run queue delay of /proc/PID/task/TID/schedstat) or waited on the disk (state D)
// is no idle moment. So a wait for a state that never comes fails soon after the program falls
// idle, and a loaded machine stretches it only while the program still works; a program that
// never rests meets the ceiling, ten times the guard of wall.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace idlewait {

// Nanoseconds the calling thread has run and waited for a core so far.
inline std::pair<long long, long long> OwnThreadTimes() {
  long long run = 0, wait = 0;
  if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    if (std::fscanf(f, "%lld %lld", &run, &wait) != 2) run = wait = 0;
    std::fclose(f);
  }
  return {run, wait};
}
inline long long OwnThreadRunNs() { return OwnThreadTimes().first; }

// The idle time of the watched processes, advanced by Advance().
class IdleClock {
public:
  explicit IdleClock(std::vector<pid_t> more = {}) : more_(std::move(more)) {
    if (const char* x = std::getenv("TAGVANE_XVFB_PID")) {
      const long pid = std::strtol(x, nullptr, 10);
      if (pid > 0) more_.push_back(static_cast<pid_t>(pid));
    }
    start_ = last_ = Clock::now();
    Read(nullptr);
    ownWait_ = OwnThreadTimes().second;
  }

  // Counts the interval since the last reading as idle, less what the watched processes did in
  // it (never below nothing; all of it when one of their threads waits on the disk or one has
  // ended), less the calling thread's waits for a core and less what the caller took out
  // with Exclude. Reads /proc at most five times a second; its own
  // reading is left out of the work too.
  void Advance() {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(200)) return;
    const long long own = OwnThreadRunNs();
    bool busy = false;
    long long work = Read(&busy);
    excluded_ += OwnThreadRunNs() - own;
    // The waiting thread's own waits for a core (its wake-ups on a loaded machine) are the
    // machine's pace, not the program working.
    const long long ownWait = OwnThreadTimes().second;
    excluded_ += ownWait - ownWait_;
    ownWait_ = ownWait;
    const long long interval = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
    work -= excluded_;
    excluded_ = 0;
    if (busy || work > interval) work = interval;
    if (work < 0) work = 0;
    idle_ += interval - work;
    last_ = now;
  }
  // Leaves Ns nanoseconds of the calling thread's out of the current interval's work: the
  // wait's own look at the state is not the program working.
  void Exclude(long long ns) { excluded_ += ns; }

  std::chrono::milliseconds Idle() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(idle_));
  }
  std::chrono::milliseconds Wall() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(last_ - start_);
  }
  // The guard has passed: Guard of idle, or ten times it of wall.
  bool Over(std::chrono::milliseconds guard) const { return Idle() >= guard || Wall() >= 10 * guard; }

private:
  using Clock = std::chrono::steady_clock;

  // This process and its descendants (a walk of /proc by parent pids), and the named ones.
  std::vector<pid_t> Watched() const {
    std::multimap<pid_t, pid_t> children;
    if (DIR* d = opendir("/proc")) {
      while (dirent* e = readdir(d)) {
        const long pid = std::strtol(e->d_name, nullptr, 10);
        if (pid <= 0) continue;
        const std::string stat = ReadLine("/proc/" + std::string(e->d_name) + "/stat");
        // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses.
        const auto close = stat.rfind(") ");
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + close + 2, "%c %ld", &state, &ppid) == 2 && ppid > 0)
          children.emplace(static_cast<pid_t>(ppid), static_cast<pid_t>(pid));
      }
      closedir(d);
    }
    std::vector<pid_t> watched{getpid()};
    for (size_t i = 0; i < watched.size(); ++i) {
      auto [from, to] = children.equal_range(watched[i]);
      for (auto it = from; it != to; ++it) watched.push_back(it->second);
    }
    for (pid_t p : more_)
      if (p > 0) watched.push_back(p);
    return watched;
  }

  // Reads every watched thread's time; returns what the threads did since the last reading
  // (all of a thread first seen now: it began in the interval, or its process did) and sets
  // *busy when one waits on the disk or one seen before has ended.
  long long Read(bool* busy) {
    bool ended = false;
    std::map<pid_t, long long> now;
    long long work = 0;
    for (pid_t p : Watched()) {
      const std::string dir = "/proc/" + std::to_string(p) + "/task";
      DIR* d = opendir(dir.c_str());
      if (!d) continue;
      while (dirent* e = readdir(d)) {
        const long tid = std::strtol(e->d_name, nullptr, 10);
        if (tid <= 0 || now.count(static_cast<pid_t>(tid))) continue;
        long long run = 0, wait = 0;
        const std::string task = dir + "/" + e->d_name;
        // A thread that ended between the listing and the read is skipped.
        if (std::sscanf(ReadLine(task + "/schedstat").c_str(), "%lld %lld", &run, &wait) != 2) continue;
        now[static_cast<pid_t>(tid)] = run + wait;
        const auto seen = threads_.find(static_cast<pid_t>(tid));
        work += run + wait - (seen == threads_.end() ? 0 : seen->second);
        if (busy) {
          const std::string stat = ReadLine(task + "/stat");
          const auto close = stat.rfind(") ");
          if (close != std::string::npos && stat.compare(close + 2, 1, "D") == 0) *busy = true;
        }
      }
      closedir(d);
    }
    // A thread that ended since the last reading took its last work with it: it may have
    // worked to its end, so the interval counts as work.
    for (const auto& [tid, ns] : threads_)
      if (!now.count(tid)) ended = true;
    threads_ = std::move(now);
    if (busy && ended) *busy = true;
    return work;
  }

  static std::string ReadLine(const std::string& path) {
    char buffer[1024];
    std::string line;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      if (std::fgets(buffer, sizeof buffer, f)) line = buffer;
      std::fclose(f);
    }
    return line;
  }

  std::vector<pid_t> more_;
  std::map<pid_t, long long> threads_;
  Clock::time_point start_, last_;
  long long idle_ = 0, excluded_ = 0, ownWait_ = 0;
};

// Calls step() between looks until done() holds; false once the watched processes have been
// idle for Guard without it (or ten times Guard of wall have passed). done()'s own time on the
// calling thread is the wait's, not the program's work.
template <class Done, class Step>
bool WaitUntil(Done&& done, std::chrono::milliseconds guard, Step&& step, std::vector<pid_t> more = {}) {
  IdleClock clock(std::move(more));
  for (;;) {
    const long long before = OwnThreadRunNs();
    const bool ok = done();
    clock.Exclude(OwnThreadRunNs() - before);
    if (ok) return true;
    clock.Advance();
    if (clock.Over(guard)) return false;
    step();
  }
}

}  // namespace idlewait
