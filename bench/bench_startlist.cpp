// A start on a stored track list of 100,000 rows, on the real main window (offscreen): the
// start now checks every row against its file (time and size) before it lists the rows, and
// reads again the rows whose files changed. Timed: the whole start (the window shown to the
// end of its first activation, the list built), and on the started window the two steps
// alone: the check of the stored rows (CheckStoredRows) and the listing of the stored list
// (BuildList), which is what a start did before the check. Goal: the check and the listing
// together within 1.5 times the listing alone. Then the same with 1,000 files changed (their
// time moved), which the check reads again.
//
// The corpus (MP3, FLAC, Ogg, WMA from bench_tagread_corpus.py) is scanned once into the
// list; every figure is the median of TAGVANE_BENCH_REPEAT (3) runs after an untimed one.
// TAGVANE_BENCH_FILES sets the number of files (100,000), TAGVANE_BENCH_CORPUS the folder
// (default "startlist-corpus" beside this program; made once and reused).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/form_main.h"
#include "app/form_search_splash.h"
#include "bench/BenchTiming.h"
#include "grove/GroveTrees.h"
#include "platform/core/Process.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/WinUser.h"
#include "settings/QorOptions.h"
#include "shared/MyNodeData.h"

namespace {

namespace fs = std::filesystem;
using namespace benchtiming;
const TBenchRuns kRuns(3);

int FileRows(TFormMain& F) {
  int n = 0;
  for (PGroveNode node = F.LIST_Main->GetFirst(); node; node = F.LIST_Main->GetNext(node))
    n += F.NodeData(node)->NodeKind == NODE_FILE;
  return n;
}

// The main window as the program makes it, shown and activated: at its first activation it
// opens the stored list, checks it and lists it.
struct TWindow {
  std::unique_ptr<TFormMain> Form;
  std::unique_ptr<TFormSearchSplash> Progress;
  TWindow() {
    Form = std::make_unique<TFormMain>(nullptr);
    Progress = std::make_unique<TFormSearchSplash>(nullptr);
    Form->SetProgressWindow(Progress.get());
    Application->SetMainForm(Form.get());
    Form->Show();
    SetActiveWindow(Form->Handle());
    windriver::Pump();
  }
  ~TWindow() {
    Form->ShutDown();
    Application->SetMainForm(nullptr);
    Form->SetProgressWindow(nullptr);
    Progress.reset();
    Form.reset();
    windriver::Pump();
  }
};

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::size_t count =
      std::getenv("TAGVANE_BENCH_FILES") ? std::strtoul(std::getenv("TAGVANE_BENCH_FILES"), nullptr, 10) : 100000;
  const std::string corpus = std::getenv("TAGVANE_BENCH_CORPUS") ? std::getenv("TAGVANE_BENCH_CORPUS")
                                                                 : std::string(TAGVANE_BENCH_DIR) + "/startlist-corpus";
  std::printf("corpus: %zu files (mp3, flac, ogg, wma) in %s\n", count, corpus.c_str());
  std::fflush(stdout);
  if (std::system(("/usr/bin/python3 " + Quote(TAGVANE_CORPUS_SCRIPT) + " " + Quote(corpus) + " " +
                   std::to_string(count) + " mp3,flac,ogg,wma >&2")
                      .c_str()) != 0) {
    std::fprintf(stderr, "the corpus could not be made\n");
    return 1;
  }
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(corpus))
    // The corpus script's marker of a finished corpus is no audio file.
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path().string());

  // A scratch home and program folder: the window's settings and track list go there.
  char pattern[] = "/tmp/bench_startlist.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path scratch = pattern;
  for (const char* sub : {"home", "home/.local/share", "home/.config", "program"})
    fs::create_directories(scratch / sub);
  setenv("HOME", (scratch / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch / "home/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "home/.config").c_str(), 1);
  SetProgramDataFolder((scratch / "program").string());
  for (const char* script : SCHEMA_SCRIPTS)
    fs::copy_file(fs::path(TAGVANE_APP_DATA) / script, scratch / "program" / script);

  int status = 0;
  StartLibraries();
  {
    // The stored list: one scan of the corpus, flat.
    TWindow w;
    w.Form->Options->Mask_Structure = "<Files>";
    w.Form->edPath->SetText(corpus);
    w.Form->SelectFolder(corpus);
    if (FileRows(*w.Form) != static_cast<int>(files.size())) {
      std::fprintf(stderr, "the scan listed %d of %zu files\n", FileRows(*w.Form), files.size());
      return 1;
    }
  }

  // Moves the time of every hundredth file (a second later each round): the check finds them.
  int round = 0;
  auto touch = [&] {
    ++round;
    int n = 0;
    for (std::size_t i = 0; i < files.size(); i += 100, ++n) {
      const fs::file_time_type t = fs::last_write_time(files[i]);
      fs::last_write_time(files[i], t + std::chrono::seconds(1));
    }
    return n;
  };

  // start, check alone, listing alone; with Changed files touched before the start.
  auto once = [&](bool Changed) {
    const int touched = Changed ? touch() : 0;
    const Clock::time_point start = Clock::now();
    TWindow w;
    const double whole = Seconds(start, Clock::now());
    if (FileRows(*w.Form) != static_cast<int>(files.size())) {
      std::fprintf(stderr, "the start listed %d of %zu rows\n", FileRows(*w.Form), files.size());
      status = 1;
    }
    Clock::time_point t = Clock::now();
    w.Form->CheckStoredRows();
    const double check = Seconds(t, Clock::now());
    t = Clock::now();
    w.Form->BuildList();
    const double build = Seconds(t, Clock::now());
    std::fprintf(stderr, "%s: start %.3f s (%d files changed), check %.3f s, listing %.3f s\n",
                 Changed ? "changed" : "unchanged", whole, touched, check, build);
    return std::vector<double>{whole, check, build, (check + build) / build};
  };
  const std::vector<double> same = kRuns.Medians(4, [&] { return once(false); });
  const std::vector<double> changed = kRuns.Medians(4, [&] { return once(true); });
  fs::remove_all(scratch);

  std::printf("\nA start on a stored list of %zu rows, warm, median of %d (seconds):\n", files.size(), kRuns.Count());
  std::printf("  whole start (window shown, list checked and built):  %8.3f\n", same[0]);
  std::printf("  the check of the stored rows alone:                  %8.3f\n", same[1]);
  std::printf("  the listing of the stored rows alone (before):       %8.3f\n", same[2]);
  std::printf("  whole start with %zu files changed:                 %8.3f\n", (files.size() + 99) / 100, changed[0]);
  std::printf("\nRatio: (check + listing) / listing %.2f (goal <= 1.5)\n", same[3]);
  return status;
}
