// The timing steps the window benchmarks share: seconds between two clock readings, the
// median of repeated runs, and a file name quoted for the shell that starts a peer.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace benchtiming {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point From, Clock::time_point To) {
  return std::chrono::duration<double>(To - From).count();
}

inline double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

inline std::string Quote(const std::string& S) {
  std::string out = "'";
  for (char c : S) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// How many timed runs a figure takes: TAGVANE_BENCH_REPEAT, or the benchmark's own default.
class TBenchRuns {
public:
  explicit TBenchRuns(int Default) {
    const char* text = std::getenv("TAGVANE_BENCH_REPEAT");
    FCount = text ? std::max(1, std::atoi(text)) : Default;
  }
  int Count() const { return FCount; }

  // One untimed run, then Count() timed ones; the median of each figure Once reports.
  template <class F>
  std::vector<double> Medians(std::size_t Figures, F&& Once) const {
    Once();
    std::vector<std::vector<double>> runs(Figures);
    for (int i = 0; i < FCount; ++i) {
      const std::vector<double> r = Once();
      for (std::size_t f = 0; f < Figures; ++f) runs[f].push_back(r[f]);
    }
    std::vector<double> out;
    for (auto& r : runs) out.push_back(Median(r));
    return out;
  }

private:
  int FCount;
};

}  // namespace benchtiming
