// LIKE over long texts with patterns that make a naive backtracking matcher
// exponential, and collated compares of short keys.
#include <benchmark/benchmark.h>

#include <string>

#include "db/common/ETblEngine_Collation.h"

static void BM_LikePathological(benchmark::State& State) {
  std::string text(std::size_t(State.range(0)), 'a');
  for (auto _ : State) benchmark::DoNotOptimize(LikeMatch(text, "%a%a%a%a%b", false));
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_LikePathological)->Range(1000, 100000)->Complexity();

static void BM_LikeIgnoreCaseUnicode(benchmark::State& State) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "\xC3\xA9t\xC3\xA9 ";
  for (auto _ : State) benchmark::DoNotOptimize(LikeMatch(text, "%\xC3\x89T\xC3\x89%x", true));
}
BENCHMARK(BM_LikeIgnoreCaseUnicode);

static void BM_CompareTextCollated(benchmark::State& State) {
  InitCollation(0x0409);
  for (auto _ : State) benchmark::DoNotOptimize(CompareTextCollated("Beatles, The", "beatles, the "));
}
BENCHMARK(BM_CompareTextCollated);

BENCHMARK_MAIN();
