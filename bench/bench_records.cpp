// Record reads through the table engine's record cache: time per record, in order and
// at random, for tables of 10k, 16k, 20k and 100k records on a disk and a container
// store. Past 16,700 records (50 pages of 334) the cache switches to 25 one-record
// pages; the read layer beneath them should keep a large table about as fast per
// record as a small one (goal: within 2x). The "no layer" rows turn that layer off to
// show what it saves. Records are 246 bytes (two String(100), Integer, Float).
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

constexpr int Passes = 5;  // the first reads cold; the fastest of the others is the warm figure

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
    else
      s = std::make_unique<TDiskPlainFileSystem>(BenchFolder().string());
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

struct Target {
  bool Container;
  std::int32_t Records;
  bool Layer;
  bool Random;
  std::string Label() const {
    return std::string(Random ? "random" : "inorder") + "/" + (Container ? "container" : "disk") + "/" +
           std::to_string(Records / 1000) + "k" + (Layer ? "" : "_nolayer");
  }
};

// ns per record: cold (first pass), warm (the others).
std::map<std::string, std::pair<double, double>>& Results() {
  static std::map<std::string, std::pair<double, double>> r;
  return r;
}

void BM_ReadRecords(benchmark::State& State, Target T) {
  TAbstractPlainFileSystem& s = Store(T.Container);
  BuildTable(s, T.Records);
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
    std::vector<std::int32_t> order(std::size_t(T.Records));
    std::iota(order.begin(), order.end(), 0);
    if (T.Random) std::shuffle(order.begin(), order.end(), std::mt19937(42));
    std::int64_t sum = 0;
    double seconds[Passes];
    // Each record is copied out whole, as the dataset layer copies it into its buffer.
    std::vector<std::uint8_t> buffer(std::size_t(dm.RecordSize));
    for (int pass = 0; pass < Passes; ++pass) {
      auto start = std::chrono::steady_clock::now();
      for (std::int32_t r : order) {
        std::memcpy(buffer.data(), dm.RecordsCache->GetRecordPtr(r), buffer.size());
        sum += buffer[std::size_t(dm.DataSize)];
      }
      seconds[pass] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sum);
    double cold = seconds[0] * 1e9 / T.Records;
    // The machine is shared: the fastest warm pass is the least disturbed one.
    double warm = *std::min_element(seconds + 1, seconds + Passes) * 1e9 / T.Records;
    State.SetIterationTime(std::accumulate(seconds, seconds + Passes, 0.0));
    State.counters["cold_ns"] = cold;
    State.counters["warm_ns"] = warm;
    State.counters["large_shape"] = dm.RecordsCache->LargeMode ? 1 : 0;
    Results()[T.Label()] = {cold, warm};
    s.CloseFile(dm.DatFile);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Target> targets;
  for (bool random : {false, true})
    for (bool container : {false, true})
      for (std::int32_t n : {10000, 16000, 20000, 100000}) {
        targets.push_back({container, n, true, random});
        if (n > 16700) targets.push_back({container, n, false, random});
      }
  for (const Target& t : targets)
    benchmark::RegisterBenchmark(t.Label().c_str(), BM_ReadRecords, t)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Each large table against the 16k table of the same store and order.
  const auto& r = Results();
  std::printf("\n%-30s %10s %10s %12s %12s\n", "ns per record", "cold", "warm", "cold/16k", "warm/16k");
  for (const Target& t : targets) {
    auto it = r.find(t.Label());
    if (it == r.end()) continue;
    Target base = t;
    base.Records = 16000;
    base.Layer = true;
    auto b = r.find(base.Label());
    std::printf("%-30s %10.1f %10.1f", t.Label().c_str(), it->second.first, it->second.second);
    if (b != r.end() && b->second.first > 0 && b->second.second > 0)
      std::printf(" %11.2fx %11.2fx", it->second.first / b->second.first, it->second.second / b->second.second);
    std::printf("\n");
  }
  StoreSlot(true).reset();
  StoreSlot(false).reset();
  std::error_code ec;
  std::filesystem::remove_all(BenchFolder(), ec);
  return 0;
}
