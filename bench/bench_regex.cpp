// Regular expressions against Python's re over a generated 1 MB page, in one run: the
// page parser's field cleaning on every line (as the grabbers use it: one expression
// compiled per call), "\d+" replaced everywhere, "(\w+)\s(\w+)" found everywhere and a
// ten-word alternation found everywhere. Prints each engine's best of three, the match
// counts (which must agree) and the ratio Python / this engine last. Report only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "album/WebParser.h"
#include "regex/Regex.h"

namespace {

// Zero seconds means that no run has been recorded yet; Record relies on this.
struct Result {
  double Seconds = 0;
  long Count = 0;
};
// Filled by Record while the benchmarks run and read by main afterwards. The map's order makes the
// final table alphabetical by workload.
std::map<std::string, Result> ours;
std::string page;
// The same text as page, cut into lines without their CR LF.
std::vector<std::string> lines;

// The fixed seed and plain modulo draws give the same page on each run of one build, so timings
// can be compared between runs.
void MakePage() {
  std::mt19937 rng(61);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  const std::vector<std::string> words = {"love", "night",  "road", "alpha", "golf", "song",  "heart", "été", "ночь",
                                          "echo", "juliet", "rain", "fire",  "time", "dream", "india", "the", "of"};
  const std::vector<std::string> forms = {"title", "date", "performer", "review", "lyric", "plain"};
  // The size is checked before each line, so the page ends with the first line that reaches
  // 1,048,576 bytes and may run slightly past it.
  while (page.size() < 1024 * 1024) {
    std::string line;
    const std::string form = pick(forms);
    if (form == "title") {
      // Gives lines such as "7. love road - 3:42"; seconds run from 10 to 59, so they always have
      // two digits.
      line = std::to_string(1 + rng() % 20) + ". " + pick(words) + " " + pick(words) + " - " +
          std::to_string(rng() % 9) + ":" + std::to_string(10 + rng() % 50);
    } else if (form == "date") {
      line = std::string(rng() % 2 ? "Mar " : "March ") + std::to_string(1 + rng() % 28) + ", " +
          std::to_string(1960 + rng() % 60);
    } else if (form == "performer") {
      line = std::to_string(1 + rng() % 20) + ". " + pick(words) + " (" + pick(words) + " performed by " + pick(words) +
          ")";
    } else {
      // From 4 to 15 words. About one lyric in eight also gets a votes ending; otherwise lyric and
      // plain lines are built alike.
      int n = 4 + int(rng() % 12);
      line = form == "review" ? "review " : "";
      for (int i = 0; i < n; ++i) line += pick(words) + (i + 1 < n ? " " : "");
      if (form == "lyric" && rng() % 8 == 0) line += " 12 votes";
    }
    lines.push_back(line);
    page += line + "\r\n";
  }
}

// Keeps the fastest time but the latest count, as each repeat of a workload does the same work.
void Record(const char* name, double seconds, long count) {
  Result& r = ours[name];
  if (r.Seconds == 0 || seconds < r.Seconds) r.Seconds = seconds;
  r.Count = count;
}

// Runs are timed by hand because the report needs the single fastest one. The value run returns is
// the count later compared with Python's.
template <class F>
void Timed(benchmark::State& state, const char* name, F run) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    long count = run();
    Record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), count);
  }
}

// Tries field kinds 1 to 6 on every line and counts the non-empty results, so the count can be at
// most six times the number of lines.
void BM_ParserFields(benchmark::State& state) {
  Timed(state, "parser_fields", [] {
    long n = 0;
    for (const std::string& l : lines)
      for (int k = 1; k <= 6; ++k)
        if (!TWebTextParser::CleanField(l, k).empty()) ++n;
    return n;
  });
}

void BM_DigitsReplace(benchmark::State& state) {
  TRegex r;
  r.SetExpression("\\d+");
  // The count here is the length of the replaced text in bytes, not the number of replacements.
  Timed(state, "digits_replace", [&] { return long(r.ReplaceMatches(page, "#", false).size()); });
}

// Exec finds the first match and ExecNext goes on from it, so the first is counted before the
// search advances. A page without a match gives 0.
long FindAll(TRegex& r) {
  long n = 0;
  if (r.Exec(page)) do
      ++n;
    while (r.ExecNext());
  return n;
}

void BM_WordPairs(benchmark::State& state) {
  TRegex r;
  r.SetExpression("(\\w+)\\s(\\w+)");
  Timed(state, "word_pairs_findall", [&] { return FindAll(r); });
}

void BM_TenWords(benchmark::State& state) {
  TRegex r;
  // Only five of these words (alpha, echo, golf, india, juliet) are in the page's vocabulary; the
  // other five are alternatives that never match.
  r.SetExpression("alpha|bravo|charlie|delta|echo|foxtrot|golf|hotel|india|juliet");
  Timed(state, "ten_word_alternation", [&] { return FindAll(r); });
}

}  // namespace

// Three iterations give Record the three samples behind the printed best of three.
BENCHMARK(BM_ParserFields)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitsReplace)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordPairs)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenWords)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The page must exist before the benchmarks run, since they read the globals directly.
  MakePage();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tagvane-bench-regex-page.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it. Binary mode keeps the bytes identical to those searched here.
  std::ofstream(file, std::ios::binary) << page;
  std::string out;
  // If the pipe cannot be opened, out stays empty and each workload is listed as "not run".
  if (FILE* p = popen(("/usr/bin/python3 " TAGVANE_RE_BENCH " " + file.string()).c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // Waits for Python to finish, so the page file is removed only after its last use.
    pclose(p);
  }
  std::filesystem::remove(file);
  std::map<std::string, Result> python;
  std::istringstream in(out);
  std::string name;
  // Each record is a name, seconds and a count; reading stops at the first one that does not fit.
  Result r;
  while (in >> name >> r.Seconds >> r.Count) python[name] = r;

  std::printf("\n%zu bytes, %zu lines; best of three, milliseconds\n", page.size(), lines.size());
  std::printf("  %-22s %12s %12s %10s %10s %14s\n", "workload", "this engine", "Python re", "count", "re count",
              "Python re / this");
  // Only differing counts make the exit status 1; a workload missing from Python's output does
  // not.
  int status = 0;
  for (const auto& [workload, mine] : ours) {
    auto it = python.find(workload);
    if (it == python.end()) {
      std::printf("  %-22s %12.1f %12s\n", workload.c_str(), mine.Seconds * 1000, "not run");
      continue;
    }
    if (it->second.Count != mine.Count) status = 1;
    // A ratio above 1 means this engine was faster: 40 ms in Python against 20 ms here prints
    // 2.00.
    std::printf("  %-22s %12.1f %12.1f %10ld %10ld %14.2f\n", workload.c_str(), mine.Seconds * 1000,
                it->second.Seconds * 1000, mine.Count, it->second.Count, it->second.Seconds / mine.Seconds);
  }
  if (status) std::printf("the two engines found different counts\n");
  return status;
}
