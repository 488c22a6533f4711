// Batch speed over a generated corpus of MP3s (10,000 by default, made by
// bench_tagread's corpus script): the engine's SaveTags (a new title in every file)
// and RenameByMask, beside the same work done by mutagen and os.rename; files per
// second for each and the ratios last. Report only: nothing is asserted.
//
// TAGVANE_BENCH_FILES sets the corpus size, TAGVANE_BENCH_CORPUS its folder (default:
// "batch-corpus" beside this program). Each run works on fresh copies.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/QUMA.h"

namespace {

namespace fs = std::filesystem;

std::string BatchQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A fresh copy of the corpus's MP3s.
void CopyCorpus(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().extension() == ".mp3") fs::copy_file(e.path(), fs::path(to) / e.path().filename());
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const char* countText = std::getenv("TAGVANE_BENCH_FILES");
  const long count = countText ? std::atol(countText) : 10000;
  const char* folder = std::getenv("TAGVANE_BENCH_CORPUS");
  const std::string corpus = folder ? folder : std::string(TAGVANE_BENCH_DIR) + "/batch-corpus";
  std::fprintf(stderr, "corpus: %ld MP3s in %s\n", count, corpus.c_str());
  if (std::system(("/usr/bin/python3 " + BatchQuote(TAGVANE_CORPUS_SCRIPT) + " " + BatchQuote(corpus) + " " +
                   std::to_string(count) + " mp3")
                      .c_str()) != 0) {
    std::fprintf(stderr, "the corpus could not be made (needs ffmpeg, lame, flac, oggenc, mpcenc, python3-mutagen)\n");
    return 1;
  }
  const std::string work = corpus + "-work";

  CopyCorpus(corpus, work);
  TAudioFile engine;
  engine.SetTagMode(2);
  for (const auto& e : fs::directory_iterator(work)) engine.Files.Add(UTF8ToWide(e.path().string()));
  const int files = engine.Files.Count();
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  engine.Tag.Title = u"Bench title";
  auto start = std::chrono::steady_clock::now();
  engine.SaveTags();
  const double save = files / Seconds(start);
  engine.Mask = u"<artist> - <title> <counter>";
  engine.Counter = 1;
  engine.CounterDigits = 5;
  start = std::chrono::steady_clock::now();
  engine.RenameByMask();
  const double rename = files / Seconds(start);
  if (!engine.Failures.empty()) std::fprintf(stderr, "%zu files failed\n", engine.Failures.size());

  CopyCorpus(corpus, work);
  FILE* pipe = popen(("/usr/bin/python3 " + BatchQuote(TAGVANE_MUTAGEN_BATCH) + " " + BatchQuote(work)).c_str(), "r");
  std::map<std::string, double> theirs;
  if (pipe) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      const auto eq = text.find('=');
      if (eq != std::string::npos) theirs[text.substr(0, eq)] = std::atof(text.c_str() + eq + 1);
    }
    pclose(pipe);
  }
  fs::remove_all(work);

  std::printf("files: %d\n", files);
  std::printf("SaveTags:      %10.1f files/s   mutagen save:   %10.1f files/s\n", save, theirs["save"]);
  std::printf("RenameByMask:  %10.1f files/s   mutagen rename: %10.1f files/s\n", rename, theirs["rename"]);
  if (theirs["save"] > 0 && theirs["rename"] > 0)
    std::printf("ratio (engine / mutagen): save %.2f, rename %.2f\n", save / theirs["save"], rename / theirs["rename"]);
  return 0;
}
