// Record reads through the table engine's record cache: time per record at 10k, 16k,
// 20k and 100k records on a disk and a container store. Past 16,700 records (50 pages
// of 334) the cache switches to 25 one-record pages; the read layer beneath them should
// keep a large table about as fast per record as a small one (goal: within 2x). The
// "no layer" rows turn that layer off to show what it saves. Records are 246 bytes (two
// String(100), Integer, Float).
//
// Reads, each record copied out whole as the dataset layer copies it:
//   inorder    every record in order, as a scan reads;
//   random     every record in a random order, as a sort reads: a large table's bytes
//              outgrow the processor's caches, so this row also measures the memory;
//   random10k  the same number (10,000) of distinct records at every size, drawn at
//              random from the table and read in a random order: about the same bytes
//              at every size, so the row shows the engine's own cost per record.
// Cold is the first pass over a freshly opened table (the file's bytes come from the
// system's file cache); warm is the fastest of the passes after it. The "floor" rows
// read the same records, in the same order, out of a plain array of the table's bytes,
// each read waiting for the one before as the engine's reads do: what the memory alone
// costs at that size, with no engine at all.
// The engine against SQLite comes with the data manager.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "db/engine/ETblEngine.h"
#include "platform/rtl/DB.h"

namespace {

// The first pass reads cold; the fastest of the others is the warm figure (the machine
// may be shared: the fastest pass is the least disturbed one).
constexpr int Passes = 9;
constexpr int PassesWithoutLayer = 3;  // each pass reads the file record by record
constexpr std::int32_t DistinctRecords = 10000;

std::filesystem::path& BenchFolder() {
  static std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / ("tagvane-bench-records-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

std::vector<FieldHeaderType> BenchFields() {
  return {{"Title", std::uint8_t(ftString), 101, 0},
          {"Artist", std::uint8_t(ftString), 101, 0},
          {"Year", std::uint8_t(ftInteger), 4, 0},
          {"Duration", std::uint8_t(ftFloat), 8, 0}};
}

// One store per kind, open for the whole run and closed by main before the folder goes
// (left to the exit, the container would close after engine state it still uses).
std::unique_ptr<TAbstractPlainFileSystem>& StoreSlot(bool Container) {
  static std::unique_ptr<TAbstractPlainFileSystem> disk, container;
  return Container ? container : disk;
}

TAbstractPlainFileSystem& Store(bool Container) {
  auto& s = StoreSlot(Container);
  if (!s) {
    if (Container)
      s = std::make_unique<TESFSPlainFileSystem>((BenchFolder() / "bench.mbd").string(), "", pfsContainerStore,
                                                 dfmNormal, false, false, true);
    else s = std::make_unique<TDiskPlainFileSystem>(BenchFolder().string());
  }
  return *s;
}

std::string TableName(std::int32_t Records) {
  std::string name = "t";
  name += std::to_string(Records);
  return name;
}

// Writes a table of Records records through the cache and the log, once per store.
void BuildTable(TAbstractPlainFileSystem& S, std::int32_t Records) {
  const std::string name = TableName(Records);
  if (S.FileExists(name + ".dat")) return;
  TQorDataManager dm(name);
  dm.FieldHeaders = BenchFields();
  dm.TableHeader.FieldCount = std::int32_t(dm.FieldHeaders.size());
  TRecordLayout layout;
  ComputeRecordLayout(internalCurrentVersion, dm.FieldHeaders, layout);
  dm.SetDerivedSizes(layout);
  dm.DatFile = S.OpenFile(name + ".dat", true, false, false);
  dm.RecordsCache = std::make_unique<TaaRecordsArray>(&dm, false);
  dm.BufferLog = std::make_unique<TaaBufferLogArray>(dm.DatFile, nullptr, 0, dm.DataOffset, 0);
  std::vector<std::uint8_t> rec(std::size_t(dm.RecordSize), 0);
  for (std::int32_t r = 0; r < Records; ++r) {
    std::snprintf(reinterpret_cast<char*>(rec.data()), 101, "Title of track %d", r);
    std::snprintf(reinterpret_cast<char*>(rec.data()) + 101, 101, "Artist %d", r % 977);
    std::memcpy(rec.data() + dm.DataSize, &r, 4);
    dm.RecordsCache->AppendRecord(rec.data());
    dm.TableHeader.RecordCount = r + 1;
    dm.BufferLog->AddEntry(TaaBufferLogArray::KindRecord, rec.data(), dm.RecordSize, r, nullptr, 0);
    dm.BufferLog->CheckFlush();
  }
  dm.BufferLog->FlushBuffers();
  WriteTableHeaders(*dm.DatFile, dm.TableHeader, dm.FieldHeaders);
  dm.DatFile->Flush();
  S.CloseFile(dm.DatFile);
}

enum class TWorkload { InOrder, Random, Random10k };

const char* WorkloadName(TWorkload W) {
  switch (W) {
    case TWorkload::InOrder: return "inorder";
    case TWorkload::Random: return "random";
    case TWorkload::Random10k: return "random10k";
  }
  return "";
}

// The record numbers one pass reads, the same for every store and every pass.
std::vector<std::int32_t> ReadOrder(TWorkload W, std::int32_t Records) {
  std::vector<std::int32_t> order(static_cast<std::size_t>(Records));
  std::iota(order.begin(), order.end(), 0);
  if (W == TWorkload::InOrder) return order;
  std::mt19937 rng(42);
  std::shuffle(order.begin(), order.end(), rng);
  // The first DistinctRecords of a random permutation: distinct records drawn at random,
  // in a random order.
  if (W == TWorkload::Random10k) order.resize(std::min<std::size_t>(order.size(), DistinctRecords));
  return order;
}

struct Target {
  bool Container;
  std::int32_t Records;
  bool Layer;
  TWorkload Workload;
  std::string Label() const {
    return std::string(WorkloadName(Workload)) + "/" + (Container ? "container" : "disk") + "/" +
        std::to_string(Records / 1000) + "k" + (Layer ? "" : "_nolayer");
  }
};

// ns per record: cold (first pass), warm (the fastest of the others).
std::map<std::string, std::pair<double, double>>& Results() {
  static std::map<std::string, std::pair<double, double>> r;
  return r;
}

void BM_ReadRecords(benchmark::State& State, Target T) {
  TAbstractPlainFileSystem& s = Store(T.Container);
  BuildTable(s, T.Records);
  const std::vector<std::int32_t> order = ReadOrder(T.Workload, T.Records);
  const int passes = T.Layer ? Passes : PassesWithoutLayer;
  for (auto _ : State) {
    // Opened as the data manager opens a table: headers read, a fresh cache over them.
    TQorDataManager dm(TableName(T.Records));
    dm.DatFile = s.OpenFile(dm.TableName + ".dat", false, false, true);
    TRecordLayout layout;
    ReadTableHeaders(*dm.DatFile, dm.TableName, dm.TableHeader, dm.FieldHeaders, layout);
    dm.SetDerivedSizes(layout);
    if (!T.Layer) dm.DataBlocks->MaxBytes = 0;
    dm.RecordsCache = std::make_unique<TaaRecordsArray>(&dm, false);
    dm.BufferLog = std::make_unique<TaaBufferLogArray>(dm.DatFile, nullptr, 0, dm.DataOffset, 0);
    dm.BufferLog->ReadLayer = dm.DataBlocks.get();
    std::int64_t sum = 0;
    std::vector<double> seconds(static_cast<std::size_t>(passes));
    // Each record is copied out whole, as the dataset layer copies it into its buffer.
    std::vector<std::uint8_t> buffer(std::size_t(dm.RecordSize));
    for (double& pass : seconds) {
      auto start = std::chrono::steady_clock::now();
      for (std::int32_t r : order) {
        std::memcpy(buffer.data(), dm.RecordsCache->GetRecordPtr(r), buffer.size());
        sum += buffer[std::size_t(dm.DataSize)];
      }
      pass = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sum);
    const double perRecord = 1e9 / double(order.size());
    const double cold = seconds[0] * perRecord;
    const double warm = *std::min_element(seconds.begin() + 1, seconds.end()) * perRecord;
    State.SetIterationTime(std::accumulate(seconds.begin(), seconds.end(), 0.0));
    State.counters["cold_ns"] = cold;
    State.counters["warm_ns"] = warm;
    State.counters["large_shape"] = dm.RecordsCache->LargeMode ? 1 : 0;
    Results()[T.Label()] = {cold, warm};
    s.CloseFile(dm.DatFile);
  }
}

// The memory floor: the same records in the same order out of a plain array of the
// table's bytes, no engine. Each record holds the number of the next one to read, so a
// read waits for the one before, as a caller of the cache waits for each record.
void BM_MemoryFloor(benchmark::State& State, TWorkload W, std::int32_t Records) {
  const std::vector<std::int32_t> order = ReadOrder(W, Records);
  const std::size_t size = 246;
  std::vector<std::uint8_t> table(std::size_t(Records) * size, 0x20);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::int32_t next = order[(i + 1) % order.size()];
    std::memcpy(table.data() + std::size_t(order[i]) * size, &next, 4);
  }
  for (auto _ : State) {
    std::vector<std::uint8_t> buffer(size);
    std::vector<double> seconds(Passes);
    std::int32_t r = order[0];
    for (double& pass : seconds) {
      auto start = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < order.size(); ++i) {
        std::memcpy(buffer.data(), table.data() + std::size_t(r) * size, size);
        std::memcpy(&r, buffer.data(), 4);
      }
      pass = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(r);
    const double warm = *std::min_element(seconds.begin() + 1, seconds.end()) * 1e9 / double(order.size());
    State.SetIterationTime(std::accumulate(seconds.begin(), seconds.end(), 0.0));
    State.counters["warm_ns"] = warm;
    Results()[std::string("floor/") + WorkloadName(W) + "/" + std::to_string(Records / 1000) + "k"] = {0, warm};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::int32_t sizes[] = {10000, 16000, 20000, 100000};
  const TWorkload workloads[] = {TWorkload::InOrder, TWorkload::Random, TWorkload::Random10k};
  std::vector<Target> targets;
  for (TWorkload w : workloads)
    for (bool container : {false, true})
      for (std::int32_t n : sizes) {
        targets.push_back({container, n, true, w});
        if (n > 16700 && w != TWorkload::Random10k) targets.push_back({container, n, false, w});
      }
  for (const Target& t : targets)
    benchmark::RegisterBenchmark(t.Label().c_str(), BM_ReadRecords, t)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  for (TWorkload w : workloads)
    for (std::int32_t n : sizes)
      benchmark::RegisterBenchmark(
          (std::string("floor/") + WorkloadName(w) + "/" + std::to_string(n / 1000) + "k").c_str(), BM_MemoryFloor, w,
          n)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Each row against the 16k row of the same store and reads.
  const auto& r = Results();
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\n%-30s %10s %10s %12s %12s\n", "ns per record", "cold", "warm", "cold/16k", "warm/16k");
  for (const Target& t : targets) {
    auto it = r.find(t.Label());
    if (it == r.end()) continue;
    Target base = t;
    base.Records = 16000;
    base.Layer = true;
    auto b = r.find(base.Label());
    std::printf("%-30s %10.1f %10.1f", t.Label().c_str(), it->second.first, it->second.second);
    if (b != r.end())
      std::printf(" %11.2fx %11.2fx", ratio(it->second.first, b->second.first),
                  ratio(it->second.second, b->second.second));
    std::printf("\n");
  }
  for (TWorkload w : workloads)
    for (std::int32_t n : sizes) {
      const std::string prefix = std::string("floor/") + WorkloadName(w) + "/";
      auto it = r.find(prefix + std::to_string(n / 1000) + "k");
      auto b = r.find(prefix + "16k");
      if (it == r.end()) continue;
      std::printf("%-30s %10s %10.1f %12s", it->first.c_str(), "", it->second.second, "");
      if (b != r.end()) std::printf(" %11.2fx", ratio(it->second.second, b->second.second));
      std::printf("\n");
    }
  StoreSlot(true).reset();
  StoreSlot(false).reset();
  std::error_code ec;
  std::filesystem::remove_all(BenchFolder(), ec);
  return 0;
}
