// Batch speed as a folder grows: 500, 2,000 and 10,000 MP3s in one folder (made by
// bench_tagread's corpus script). For each size, on fresh copies, files per second of
//   - the folder scan: TAudioFile::ScanFolder and every listed file's tags loaded, beside
//     the tag library's own reads of each file (what bench_tagread times for an MP3);
//   - SaveTags (a new title in every file), beside TagLib's save loop and mutagen;
//   - RenameByMask ("<artist> - <title> <counter>" in the same folder), beside a Python
//     loop of os.rename after reading the tags with mutagen.
// SaveTags returns with the batch on the disk (one flush at its end, and the flush each
// rewrite through a temporary copy takes); TagLib and mutagen leave their writes to the
// page cache. Each figure is the best of three rounds, since a shared machine slows some
// rounds down. Ratios last. Report only: nothing is asserted.
//
// TAGVANE_BENCH_FILES sets the largest size (default 10,000), TAGVANE_BENCH_ROUNDS the
// rounds (default 3), TAGVANE_BENCH_CORPUS the corpus folder (default: "batch-corpus"
// beside this program).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#ifdef TAGVANE_BATCH_TAGLIB
#include "bench_batch_taglib.h"
#endif

namespace {

namespace fs = std::filesystem;

const char* const kBatchTitle = "Bench title";

std::string BatchQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The corpus's first Count MP3s, copied fresh into Folder, in name order; the page cache
// written back first, so that no timed step pays for an earlier one's writes.
std::vector<std::string> BatchCopy(const std::vector<std::string>& Corpus, std::size_t Count,
                                   const std::string& Folder) {
  fs::remove_all(Folder);
  fs::create_directories(Folder);
  std::vector<std::string> copies;
  for (std::size_t i = 0; i < Count && i < Corpus.size(); ++i) {
    const fs::path target = fs::path(Folder) / fs::path(Corpus[i]).filename();
    fs::copy_file(Corpus[i], target);
    copies.push_back(target.string());
  }
  sync();
  return copies;
}

template <class Work>
double BatchRate(std::size_t Files, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds > 0 ? static_cast<double>(Files) / seconds : 0;
}

struct BatchFigures {
  double Scan = 0, Reads = 0, Save = 0, TagLibSave = 0, MutagenSave = 0, Rename = 0, MutagenRename = 0;
  std::size_t Failed = 0;
};

BatchFigures BatchRun(const std::vector<std::string>& Corpus, std::size_t Count, const std::string& Work) {
  BatchFigures r;
  std::vector<std::string> files = BatchCopy(Corpus, Count, Work);

  TAudioFile engine;
  engine.SetTagMode(2);
  engine.SetExtensions("mp3");
  r.Scan = BatchRate(files.size(), [&] {
    engine.ScanFolder(UTF8ToWide(Work), false);
    for (int i = 0; i < engine.Files.Count(); ++i) {
      engine.FileName = engine.Files.Get(i);
      engine.LoadFile();
    }
  });
  if (static_cast<std::size_t>(engine.Files.Count()) != files.size())
    std::fprintf(stderr, "the scan listed %d of %zu files\n", engine.Files.Count(), files.size());
  // The tag library's reads of an MP3 as bench_tagread times them: both tags and the
  // stream figures.
  r.Reads = BatchRate(files.size(), [&] {
    for (const std::string& path : files) {
      TDID3v2 v2;
      v2.LoadTag(path);
      TID3v1 v1;
      v1.LoadTag(path);
      TMPEGaudio mpeg;
      mpeg.ReadStreamInfo(path);
    }
  });

  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  engine.Tag.Title = UTF8ToWide(kBatchTitle);
  sync();
  r.Save = BatchRate(files.size(), [&] { engine.SaveTags(); });
  r.Failed += engine.Failures.size();
  engine.Mask = u"<artist> - <title> <counter>";
  engine.Counter = 1;
  engine.CounterDigits = 5;
  sync();
  r.Rename = BatchRate(files.size(), [&] { engine.RenameByMask(); });
  r.Failed += engine.Failures.size();

#ifdef TAGVANE_BATCH_TAGLIB
  files = BatchCopy(Corpus, Count, Work);
  int saved = 0;
  r.TagLibSave = BatchRate(files.size(), [&] { saved = TagLibSaveTitles(files, kBatchTitle); });
  if (static_cast<std::size_t>(saved) != files.size())
    std::fprintf(stderr, "TagLib saved %d of %zu files\n", saved, files.size());
#endif

  BatchCopy(Corpus, Count, Work);
  FILE* pipe = popen(("/usr/bin/python3 " + BatchQuote(TAGVANE_MUTAGEN_BATCH) + " " + BatchQuote(Work)).c_str(), "r");
  std::map<std::string, double> theirs;
  if (pipe) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
      const std::string text(line);
      const auto eq = text.find('=');
      if (eq != std::string::npos) theirs[text.substr(0, eq)] = std::atof(text.c_str() + eq + 1);
    }
    pclose(pipe);
  }
  r.MutagenSave = theirs["save"];
  r.MutagenRename = theirs["rename"];
  fs::remove_all(Work);
  return r;
}

double BatchRatio(double A, double B) { return B > 0 ? A / B : 0; }

const struct {
  const char* Name;
  double BatchFigures::*Field;
} kBatchRows[] = {
    {"ScanFolder + tags loaded", &BatchFigures::Scan},
    {"tag library reads (bench_tagread)", &BatchFigures::Reads},
    {"SaveTags", &BatchFigures::Save},
    {"TagLib save loop", &BatchFigures::TagLibSave},
    {"mutagen save", &BatchFigures::MutagenSave},
    {"RenameByMask", &BatchFigures::Rename},
    {"mutagen + os.rename", &BatchFigures::MutagenRename},
};

}  // namespace

int main() {
  const char* countText = std::getenv("TAGVANE_BENCH_FILES");
  const std::size_t largest = countText ? static_cast<std::size_t>(std::atol(countText)) : 10000;
  const char* folder = std::getenv("TAGVANE_BENCH_CORPUS");
  const std::string corpus = folder ? folder : std::string(TAGVANE_BENCH_DIR) + "/batch-corpus";
  std::fprintf(stderr, "corpus: %zu MP3s in %s\n", largest, corpus.c_str());
  if (std::system(("/usr/bin/python3 " + BatchQuote(TAGVANE_CORPUS_SCRIPT) + " " + BatchQuote(corpus) + " " +
                   std::to_string(largest) + " mp3")
                      .c_str()) != 0) {
    std::fprintf(stderr, "the corpus could not be made (needs ffmpeg, lame, flac, oggenc, mpcenc, python3-mutagen)\n");
    return 1;
  }
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (e.path().extension() == ".mp3") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());

  std::vector<std::size_t> sizes;
  for (std::size_t n : {std::size_t{500}, std::size_t{2000}, largest})
    if (n <= largest && (sizes.empty() || n > sizes.back())) sizes.push_back(n);
  const char* roundsText = std::getenv("TAGVANE_BENCH_ROUNDS");
  const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 3);
  std::vector<BatchFigures> figures;
  for (std::size_t n : sizes) {
    BatchFigures best;
    for (int round = 1; round <= rounds; ++round) {
      std::fprintf(stderr, "%zu files, round %d...\n", n, round);
      const BatchFigures r = BatchRun(files, n, corpus + "-work");
      if (r.Failed) std::fprintf(stderr, "%zu files failed\n", r.Failed);
      for (const auto& row : kBatchRows) best.*row.Field = std::max(best.*row.Field, r.*row.Field);
    }
    figures.push_back(best);
  }

  std::printf("files/s by files in the folder:%10s", "");
  for (std::size_t n : sizes) std::printf(" %10zu", n);
  std::printf("\n");
  for (const auto& row : kBatchRows) {
    std::printf("  %-38s", row.Name);
    for (const BatchFigures& f : figures) std::printf(" %10.0f", f.*row.Field);
    std::printf("\n");
  }
  const BatchFigures& small = figures.front();
  const BatchFigures& big = figures.back();
  std::printf("ratios at %zu files:\n", sizes.back());
  std::printf("  RenameByMask at %zu / at %zu:      %.2f (goal >= %.2f)\n", sizes.back(), sizes.front(),
              BatchRatio(big.Rename, small.Rename), 1 / 1.3);
  std::printf("  RenameByMask / mutagen + os.rename: %.2f (goal >= 1)\n", BatchRatio(big.Rename, big.MutagenRename));
  std::printf("  SaveTags / TagLib save loop:        %.2f (goal >= 1)\n", BatchRatio(big.Save, big.TagLibSave));
  std::printf("  SaveTags / mutagen save:            %.2f (goal >= 3)\n", BatchRatio(big.Save, big.MutagenSave));
  std::printf("  ScanFolder / tag library reads:     %.2f (goal >= 1 against bench_tagread's figure)\n",
              BatchRatio(big.Scan, big.Reads));
  return 0;
}
