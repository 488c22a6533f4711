// Container against a plain file, through the same file interface: 200 MB written in
// 64 KB blocks, read back in order, then 10,000 random 4 KB reads; every page-size
// preset, with and without a password. TAGVANE_BENCH_MB changes the amount written.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/storage/ETblFileManage.h"

namespace {

// Times the same three jobs on a plain disk file and on six container set-ups, all through
// TAbstractFile. A target's write phase creates the store, and its two read phases open what that
// left, so the write has to come first. Each phase opens the store through Opened, reads the clock
// around its own loop and hands the seconds to Record. Record feeds both the benchmark library and
// the Times map, from which main prints container time over plain time before it removes the
// folder.
constexpr std::int32_t BlockSize = 64 * 1024;
constexpr std::int32_t RandomReadSize = 4096;
constexpr int RandomReads = 10000;

std::int64_t TotalBytes() {
  const char* mb = std::getenv("TAGVANE_BENCH_MB");
  // Unset or empty means 200 MB; text that is no number reads as 0 and is raised to 1 MB below. A
  // total in whole megabytes is a multiple of BlockSize (200 MB is 3,200 blocks), so the block
  // loops end exactly on it.
  std::int64_t n = mb && *mb ? std::atoll(mb) : 200;
  return std::max<std::int64_t>(n, 1) * 1024 * 1024;
}

struct Target {
  std::string Label;
  bool Plain;
  TDatabaseFileMode Mode;
  std::string Password;
};

const std::vector<Target>& Targets() {
  // Labels must be unique: they name the files on disk and key the Times map, where main looks up
  // "plain".
  static const std::vector<Target> t = {
      {"plain", true, dfmNormal, ""},
      {"container_2048", false, dfmCompact, ""},
      {"container_2048_pw", false, dfmCompact, "bench password"},
      {"container_4096", false, dfmNormal, ""},
      {"container_4096_pw", false, dfmNormal, "bench password"},
      {"container_8192", false, dfmLarge, ""},
      {"container_8192_pw", false, dfmLarge, "bench password"},
  };
  return t;
}

std::filesystem::path& Folder() {
  // The process id keeps two runs at once out of each other's files; the static makes later calls
  // return the same folder.
  static std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / ("tagvane-bench-container-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

// Seconds of each phase by target, for the ratios printed at the end.
std::map<std::string, std::map<std::string, double>>& Times() {
  static std::map<std::string, std::map<std::string, double>> t;
  return t;
}

// The store of a target, opened for one phase and closed after it.
struct Opened {
  std::unique_ptr<TAbstractPlainFileSystem> Store;
  TAbstractFile* File = nullptr;

  Opened(const Target& T, bool Create) {
    if (T.Plain) {
      Store = std::make_unique<TDiskPlainFileSystem>(Folder().string());
    } else {
      // A container target puts its .dat inside an .mbd file; the plain target's .dat lies
      // directly in the folder.
      const std::string name = (Folder() / (T.Label + ".mbd")).string();
      Store = std::make_unique<TESFSPlainFileSystem>(name, T.Password, pfsContainerStore, T.Mode, false, false, Create);
    }
    File = Store->OpenFile(T.Label + ".dat", Create, false, false);
  }
  // File came from Store, so it is closed here, before the member Store is destroyed.
  ~Opened() { Store->CloseFile(File); }
};

void Record(benchmark::State& State, const Target& T, const char* Phase, double Seconds, std::int64_t Bytes) {
  // The benchmarks use manual time, so these seconds are what the library reports; opening and
  // closing the store stay out of them.
  State.SetIterationTime(Seconds);
  State.SetBytesProcessed(Bytes);
  Times()[T.Label][Phase] = Seconds;
}

void BM_Write(benchmark::State& State, const Target& T) {
  const std::int64_t total = TotalBytes();
  std::vector<std::uint8_t> block(BlockSize);
  std::mt19937 rng(1);
  for (auto& b : block) b = std::uint8_t(rng());
  for (auto _ : State) {
    Opened o(T, true);
    auto start = std::chrono::steady_clock::now();
    for (std::int64_t done = 0; done < total; done += BlockSize) o.File->WriteBuffer(block.data(), BlockSize);
    // The flush falls inside the timed span; the close in ~Opened comes after the clock is read.
    o.File->Flush();
    Record(State, T, "write", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), total);
  }
}

void BM_SequentialRead(benchmark::State& State, const Target& T) {
  const std::int64_t total = TotalBytes();
  std::vector<std::uint8_t> block(BlockSize);
  for (auto _ : State) {
    Opened o(T, false);
    auto start = std::chrono::steady_clock::now();
    for (std::int64_t done = 0; done < total; done += BlockSize) o.File->ReadBuffer(block.data(), BlockSize);
    benchmark::DoNotOptimize(block.data());
    Record(State, T, "read", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), total);
  }
}

void BM_RandomRead(benchmark::State& State, const Target& T) {
  const std::int64_t total = TotalBytes();
  std::vector<std::uint8_t> block(RandomReadSize);
  for (auto _ : State) {
    Opened o(T, false);
    // Seeded anew for each run, so every target reads the same offsets in the same order.
    std::mt19937_64 rng(7);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < RandomReads; ++i) {
      // The offset is at most total - 4097, so a read ends inside the file. TotalBytes gives at
      // least 1 MB, which keeps the divisor above zero.
      o.File->SetPosition(std::int64_t(rng() % std::uint64_t(total - RandomReadSize)));
      o.File->ReadBuffer(block.data(), RandomReadSize);
    }
    benchmark::DoNotOptimize(block.data());
    Record(State, T, "random", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           std::int64_t(RandomReads) * RandomReadSize);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Each target is written, then read in order, then read at random, before the next.
  for (const Target& t : Targets()) {
    for (auto [phase, fn] :
         {std::pair{"write", &BM_Write}, std::pair{"read", &BM_SequentialRead}, std::pair{"random", &BM_RandomRead}})
      benchmark::RegisterBenchmark((std::string(phase) + "/" + t.Label).c_str(), fn, t)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const auto& times = Times();
  auto plain = times.find("plain");
  if (plain != times.end()) {
    std::printf("\n%-20s %12s %12s %12s\n", "container/plain", "write", "read", "random");
    for (const auto& [label, phases] : times) {
      if (label == "plain") continue;
      std::printf("%-20s", label.c_str());
      for (const char* phase : {"write", "read", "random"}) {
        auto p = phases.find(phase);
        auto q = plain->second.find(phase);
        // A ratio of seconds: 3 s against 1.5 s for the plain file prints 2.00x, twice as slow. A
        // phase that did not run, as under a filter, prints a dash.
        if (p != phases.end() && q != plain->second.end() && q->second > 0)
          std::printf(" %11.2fx", p->second / q->second);
        else std::printf(" %12s", "-");
      }
      std::printf("\n");
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
