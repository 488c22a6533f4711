// Save Tag(s) over a whole folder on the real main window (offscreen): a folder of 20,000
// audio files (MP3, FLAC, Ogg, WMA from bench_tagread_corpus.py) listed with "<Folders>",
// Ctrl+A on the list, one field (Comment) typed and ticked in the quick editor, the quick
// editor's Save. Timed in phases: from the command to its question (the selection gathered),
// from the answer Yes to the end of the writes (the save), and from there to the end of the
// command (the Quick Refresh that reads the changed files back into the list).
//
// Beside it, in each run right after the window's save: the engine's own save loop
// (TAudioFile::SaveTags over the same files in the list's order, the same field, no window)
// and a fresh scan of the folder on the same window (SelectFolder). Goals: the question
// within 1 s; the save within 1.5 times the engine's loop; the refresh within 1.5 times the
// fresh scan. The processor time of the window's thread in the save and in the engine's loop
// is printed too: the writes wait for the disk, which the shared machine's other work
// moves from minute to minute (the two saves take turns at going first). Every figure is the
// median of three runs after an untimed one; each save writes another comment, so every file
// changes.
//
// TAGVANE_BENCH_FILES sets the number of files (20,000), TAGVANE_BENCH_CORPUS the folder
// (default "save-corpus" beside this program), TAGVANE_BENCH_REPEAT the timed runs (3).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/Program.h"
#include "app/form_main.h"
#include "bench/BenchTiming.h"
#include "app/form_search_splash.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/core/Process.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/WinUser.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"

namespace {

namespace fs = std::filesystem;
using namespace benchtiming;
const TBenchRuns kRuns(3);

// This thread's processor time so far (user and system), in seconds.
double ThreadCpu() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::size_t count =
      std::getenv("TAGVANE_BENCH_FILES") ? std::strtoul(std::getenv("TAGVANE_BENCH_FILES"), nullptr, 10) : 20000;
  // The files sit in a sub-folder of the folder chosen, so the list shows them below a folder
  // row and Ctrl+A selects that row, which stands for every file below it.
  const std::string corpus = std::getenv("TAGVANE_BENCH_CORPUS") ? std::getenv("TAGVANE_BENCH_CORPUS")
                                                                 : std::string(TAGVANE_BENCH_DIR) + "/save-corpus";
  const std::string album = corpus + "/album";
  std::printf("corpus: %zu files (mp3, flac, ogg, wma) in %s\n", count, album.c_str());
  std::fflush(stdout);
  if (std::system(("/usr/bin/python3 " + Quote(TAGVANE_CORPUS_SCRIPT) + " " + Quote(album) + " " +
                   std::to_string(count) + " mp3,flac,ogg,wma >&2")
                      .c_str()) != 0) {
    std::fprintf(stderr, "the corpus could not be made\n");
    return 1;
  }

  // A scratch home and program folder: the window's settings and track list go there.
  char pattern[] = "/tmp/bench_save.XXXXXX";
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
  int round = 0;
  // question, save, refresh, whole, engine loop, scan; CPU of this thread: save, engine loop
  std::vector<double> f;
  {
    StartLibraries();
    auto form = std::make_unique<TFormMain>(nullptr);
    auto progress = std::make_unique<TFormSearchSplash>(nullptr);
    form->SetProgressWindow(progress.get());
    Application->SetMainForm(form.get());
    form->Show();
    SetActiveWindow(form->Handle());
    windriver::Pump();
    form->Options->Mask_Structure = "<Folders>";
    form->Options->DLG_SaveTags = true;
    form->PAGE_VIEWER->SetActivePage(form->TAB_Editor);
    form->edPath->SetText(corpus);
    form->SelectFolder(corpus);

    // The engine's own loop goes over the files in the list's order, as the window's save.
    TAudioFile engine;
    engine.SetTagMode(form->AudioFile->TagMode);
    for (PGroveNode node = form->LIST_Main->GetFirst(); node; node = form->LIST_Main->GetNext(node))
      if (form->NodeData(node)->NodeKind == NODE_FILE) engine.Files.Add(UTF8ToWide(form->NodeData(node)->FullFileName));

    // The save's phases are cut at the question, its answer and the start of the Quick
    // Refresh that follows the writes.
    Clock::time_point asked, answered, refreshing;
    double answeredCpu = 0, refreshingCpu = 0;
    bool inRefresh = false;
    int questions = 0;
    const MessageBoxAnswerer previous =
        SetMessageBoxAnswerer([&](HWND, const std::u16string& Text, const std::u16string&, UINT) -> int {
          asked = Clock::now();
          ++questions;
          if (WideToUTF8(Text) != "Do you really want to SAVE tag(s) / " + std::to_string(count) + " file(s)?") {
            std::fprintf(stderr, "unexpected question: %s\n", WideToUTF8(Text).c_str());
            status = 1;
          }
          answered = Clock::now();
          answeredCpu = ThreadCpu();
          return IDYES;
        });
    TNotifyEvent quickRefresh = form->actQuickRefresh->OnExecute;
    form->actQuickRefresh->OnExecute = [&](TObject* Sender) {
      refreshing = Clock::now();
      refreshingCpu = ThreadCpu();
      inRefresh = true;
      quickRefresh(Sender);
    };
    // The window's save: question, save, refresh, whole, the save's processor time.
    auto windowSave = [&] {
      const std::string comment = "bench save " + std::to_string(++round);
      inRefresh = false;
      questions = 0;
      form->LIST_Main->SetFocus();
      const HWND list = form->LIST_Main->Handle();
      windriver::KeyDown(list, VK_CONTROL, MK_CONTROL);
      windriver::PressKey(list, 'A', MK_CONTROL);
      windriver::KeyUp(list, VK_CONTROL);
      Application->ProcessMessages();
      form->UpdateActions();
      form->mte_Comment->SetText(comment);
      for (int i = 0; i < 7; ++i) form->cbmte_Box[i]->SetChecked(form->mte_Box[i] == form->mte_Comment);
      const Clock::time_point start = Clock::now();
      windriver::Click(form->bt_mte_Save->Handle(), POINT{6, 6});
      windriver::Pump();
      const Clock::time_point end = Clock::now();
      if (questions != 1 || !inRefresh) {
        std::fprintf(stderr, "run %d: %d question(s), refresh %s\n", round, questions,
                     inRefresh ? "ran" : "did not run");
        status = 1;
      }
      // Every row shows the new comment: the refresh read every file back.
      int rows = 0, shown = 0;
      for (PGroveNode node = form->LIST_Main->GetFirst(); node; node = form->LIST_Main->GetNext(node)) {
        const TMyNodeData& d = *form->NodeData(node);
        if (d.NodeKind != NODE_FILE) continue;
        ++rows;
        shown += WideToUTF8(d.Comment) == comment;
      }
      if (static_cast<std::size_t>(rows) != count || shown != rows) {
        std::fprintf(stderr, "run %d: %d of %d rows show the comment (%zu files)\n", round, shown, rows, count);
        status = 1;
      }
      return std::vector<double>{Seconds(start, asked), Seconds(answered, refreshing), Seconds(refreshing, end),
                                 Seconds(start, end), refreshingCpu - answeredCpu};
    };
    // The engine's own save loop over the same files, the same one field: time, processor time.
    auto engineLoop = [&] {
      engine.Tag = TTagFull{};
      engine.Tag.Comment = UTF8ToWide("bench save " + std::to_string(++round));
      engine.SelectNoFields(engine.Fields);
      engine.Fields[tfComment] = true;
      const double cpu = ThreadCpu();
      const Clock::time_point start = Clock::now();
      engine.SaveTags();
      const double seconds = Seconds(start, Clock::now());
      if (!engine.Failures.empty()) {
        std::fprintf(stderr, "the engine could not save %zu files\n", engine.Failures.size());
        status = 1;
      }
      return std::pair{seconds, ThreadCpu() - cpu};
    };
    // Each run times the three side by side, so that the shared machine's load and disk
    // weigh on all of them alike; the two saves take turns at going first, as the disk's
    // write-back of one save can slow the next.
    int turn = 0;
    f = kRuns.Medians(9, [&] {
      std::vector<double> w;
      std::pair<double, double> e;
      if (turn++ % 2 == 0) {
        w = windowSave();
        e = engineLoop();
      } else {
        e = engineLoop();
        w = windowSave();
      }
      // A fresh scan of the folder: chosen again, to the end of its list.
      form->edPath->SetText(corpus);
      const Clock::time_point scanStart = Clock::now();
      form->SelectFolder(corpus);
      const double scan = Seconds(scanStart, Clock::now());
      std::fprintf(stderr, "run %d: question %.3f, save %.3f, refresh %.3f, engine loop %.3f, scan %.3f s\n", turn,
                   w[0], w[1], w[2], e.first, scan);
      // question, save, refresh, whole, engine loop, scan, save CPU, engine CPU, save / loop
      return std::vector<double>{w[0], w[1], w[2], w[3], e.first, scan, w[4], e.second, w[1] / e.first};
    });
    SetMessageBoxAnswerer(previous);
    form->actQuickRefresh->OnExecute = quickRefresh;
    Application->SetMainForm(nullptr);
    form->SetProgressWindow(nullptr);
    progress.reset();
    form.reset();
    windriver::Pump();
  }

  std::printf("\nSave Tag(s) on %zu selected files, one field, warm, median of %d (seconds):\n", count, kRuns.Count());
  std::printf("  command to question:                  %8.3f   (goal <= 1 s)\n", f[0]);
  std::printf("  save (Yes to the refresh):            %8.3f   (this thread's CPU %.3f)\n", f[1], f[6]);
  std::printf("  engine's save loop alone:             %8.3f   (CPU %.3f)\n", f[4], f[7]);
  std::printf("  refresh (Quick Refresh):              %8.3f\n", f[2]);
  std::printf("  fresh scan of the folder:             %8.3f\n", f[5]);
  std::printf("  whole command:                        %8.3f\n", f[3]);
  std::printf("  per file: save %.1f us, refresh %.1f us\n", 1e6 * f[1] / static_cast<double>(count),
              1e6 * f[2] / static_cast<double>(count));
  std::printf("  save / engine loop, the median of each run's own ratio: %.2f\n", f[8]);
  std::printf(
      "\nRatios: question %.3f s (goal <= 1); save / engine loop %.2f (goal <= 1.5); refresh / fresh scan %.2f "
      "(goal <= 1.5)\n",
      f[0], f[4] > 0 ? f[1] / f[4] : 0, f[5] > 0 ? f[2] / f[5] : 0);
  fs::remove_all(scratch);
  return status;
}
