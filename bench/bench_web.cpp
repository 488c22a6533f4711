// The web engine on a generated 2 MB table-heavy page against Python's lxml.html, in one
// run: decode and parse the page into the document model, then the innerText of every
// TBODY (lxml: parse + text_content() of every tbody). Prints each side's best of three,
// the TBODY counts (which must agree) and the ratio this engine / lxml last (below 1 is faster). Goal: under
// 0.5 s for this engine in the release build. Report only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/web/WebDocument.h"
#include "platform/web/WebText.h"

namespace {

std::string page;
double best = 1e9;
long tbodies = 0;

void MakePage() {
  std::mt19937 rng(98);
  const char* words[] = {"Album", "Track", "Night", "Road", "été", "ночь", "Review", "Artist", "Live", "Remix"};
  auto word = [&] { return std::string(words[rng() % std::size(words)]); };
  page = "<!DOCTYPE html><html><head><meta charset=utf-8><title>Bench</title></head><body>\n";
  while (page.size() < 2 * 1024 * 1024) {
    page +=
        "<h2>" + word() + " " + word() + "</h2><table class=tracks><thead><tr><th>No<th>Title<th>Time</thead><tbody>\n";
    int rows = 5 + static_cast<int>(rng() % 25);
    for (int r = 1; r <= rows; ++r) {
      // Unclosed cells and rows, as real pages have them.
      page += "<tr><td>" + std::to_string(r) + ".<td><a href='/t/" + std::to_string(rng()) + "'>" + word() + " " +
          word() + "</a> <b>" + word() + "</b><td>" + std::to_string(rng() % 10) + ":" +
          std::to_string(10 + rng() % 50) + "\n";
    }
    // The TBODY is written out: lxml's parser, unlike the HTML standard's, implies none.
    page += "</tbody></table><p>" + word() + " " + word() + " " + word() + "<br>" + word() + "</p>\n";
  }
  page += "</body></html>\n";
}

void BM_ParseAndTbodyText(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto doc = web::TWebDocument::FromBytes(page, "text/html", "http://bench.test/");
    long count = 0;
    std::size_t chars = 0;
    for (web::TWebNode* e : doc->Elements) {
      if (e->Is("tbody")) {
        chars += web::InnerText(*e).size();
        ++count;
      }
    }
    benchmark::DoNotOptimize(chars);
    doc.reset();  // freeing the tree counts too
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    tbodies = count;
  }
}
BENCHMARK(BM_ParseAndTbodyText)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MakePage();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_web_page.html";
  std::ofstream(file, std::ios::binary) << page;
  double lxml = 0;
  long lxmlCount = -1;
  if (FILE* p = popen(("/usr/bin/python3 " TAGVANE_LXML_BENCH " " + file.string()).c_str(), "r")) {
    long chars = 0;
    if (std::fscanf(p, "%lf %ld %ld", &lxml, &lxmlCount, &chars) != 3) lxmlCount = -1;
    pclose(p);
  }
  std::filesystem::remove(file);
  std::printf("\n%zu bytes; best of three, milliseconds\n", page.size());
  std::printf("  %-28s %12.1f  (%ld TBODY)\n", "this engine", best * 1000, tbodies);
  if (lxmlCount < 0) {
    std::printf("  %-28s %12s\n", "lxml.html", "not run");
    return 0;
  }
  std::printf("  %-28s %12.1f  (%ld TBODY)\n", "lxml.html", lxml * 1000, lxmlCount);
  if (lxmlCount != tbodies) std::printf("the two found different TBODY counts\n");
  std::printf("ratio this engine / lxml.html: %.2f\n", best / lxml);
  return lxmlCount == tbodies ? 0 : 1;
}
