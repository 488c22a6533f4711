// Scan and list: a folder of 10,000 audio files (MP3, FLAC, Ogg, WMA from
// bench_tagread_corpus.py) chosen on the real main window (offscreen), from SelectFolder to
// the end of BuildList, with the structures "<Folders>" and "<artist>\<album>"; beside it,
// in the same run, the engine's LoadFile alone over the same files (one thread, the reads
// the scan does) and mutagen reading every file's tags and stream figures (Python, one line
// per file, bench_tagread_mutagen.py). Also BuildList alone (as
// "Apply" runs it) and the bytes of the track-list file. Every figure is the median of five
// runs after an untimed one (warm caches).
//
// The scan's phases are cut at what the window reports: listing runs to the first file's
// load (the track list made anew and the folder listed), loading to "Build Tree
// structure..." (every file loaded and written, then the list's statement run), building
// to the end of BuildList (the tree filled).
//
// Also printed: the peak resident size of this process over the window's scans and lists
// (getrusage, taken before the engine's own loop and the mutagen peer, which runs as a
// child and is not counted), and one scan with "<Folders>" after the corpus's pages were
// dropped from the page cache (posix_fadvise DONTNEED on every file: cold file data, the
// folder's entries and this program's own code stay cached).
//
// Beside each wall time, the processor time of the whole scan and list (every thread of the
// process, user and system) and the load average at the start, as the machine is shared.
//
// TAGVANE_BENCH_PEERS=0 leaves out the cold scan, LoadFile alone and mutagen (for a profile
// of the window's scans alone). TAGVANE_BENCH_FILES sets the number of files, TAGVANE_BENCH_CORPUS the folder (default
// "scanlist-corpus" beside this program), TAGVANE_BENCH_REPEAT the timed runs (5); the
// corpus is made once and reused.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/Program.h"
#include "app/form_main.h"
#include "bench/BenchTiming.h"
#include "bench/bench_scanlist_sqlite.h"
#include "app/form_search_splash.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "platform/gui/StdCtrls.h"
#include "platform/core/Process.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"

namespace {

namespace fs = std::filesystem;
using namespace benchtiming;
const TBenchRuns kRuns(5);

bool Run(const std::string& Command) { return std::system(Command.c_str()) == 0; }

std::size_t Lines(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// The resident size now and at its peak, in MB.
double ResidentMB() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The processor time of every thread of this process so far, user and system, in seconds.
// Thread: RUSAGE_THREAD, the calling thread's alone (the window's: the writer and the build).
double ProcessorSeconds(int Who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(Who, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double PeakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Drops the corpus's file pages from the page cache; false when a file could not be told.
bool DropCached(const std::string& Folder) {
  bool all = true;
  for (const auto& entry : fs::directory_iterator(Folder)) {
    const int fd = open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) {
      all = false;
      continue;
    }
    all = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && all;
    close(fd);
  }
  return all;
}

int FileRows(TFormMain& F) {
  int n = 0;
  for (PGroveNode node = F.LIST_Main->GetFirst(); node; node = F.LIST_Main->GetNext(node))
    n += F.NodeData(node)->NodeKind == NODE_FILE;
  return n;
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::size_t count =
      std::getenv("TAGVANE_BENCH_FILES") ? std::strtoul(std::getenv("TAGVANE_BENCH_FILES"), nullptr, 10) : 10000;
  const std::string corpus = std::getenv("TAGVANE_BENCH_CORPUS") ? std::getenv("TAGVANE_BENCH_CORPUS")
                                                                 : std::string(TAGVANE_BENCH_DIR) + "/scanlist-corpus";
  const bool peers = !std::getenv("TAGVANE_BENCH_PEERS") || std::string(std::getenv("TAGVANE_BENCH_PEERS")) != "0";
  std::printf("corpus: %zu files (mp3, flac, ogg, wma) in %s\n", count, corpus.c_str());
  std::fflush(stdout);
  if (!Run("/usr/bin/python3 " + Quote(TAGVANE_CORPUS_SCRIPT) + " " + Quote(corpus) + " " + std::to_string(count) +
           " mp3,flac,ogg,wma >&2")) {
    std::fprintf(stderr, "the corpus could not be made\n");
    return 1;
  }

  // A scratch home and program folder: the window's settings and track list go there.
  char pattern[] = "/tmp/bench_scanlist.XXXXXX";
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
  const std::string trackList = (scratch / "program/Tracklist/Default.lst").string();

  int status = 0;
  // listing, loading, building, whole, processor time of the whole (all threads, the window's
  // thread), BuildList alone
  std::vector<double> folders, groups;
  double startLoad = 0;
  std::uintmax_t trackListBytes = 0;
  double startMB = 0, peakMB = 0, listedMB = 0, cold = 0;
  bool dropped = false;
  {
    StartLibraries();
    auto form = std::make_unique<TFormMain>(nullptr);
    auto progress = std::make_unique<TFormSearchSplash>(nullptr);
    form->SetProgressWindow(progress.get());
    Application->SetMainForm(form.get());
    form->Show();
    SetActiveWindow(form->Handle());
    windriver::Pump();
    startMB = ResidentMB();
    if (form->SelectedFileType() != 0) {
      std::fprintf(stderr, "the window does not scan \"All Music Files\" (type %d)\n", form->SelectedFileType());
      return 1;
    }
    Clock::time_point firstLoad, built;
    bool loaded = false;
    form->OnLoadFile = [&](const std::string&) {
      if (!loaded) firstLoad = Clock::now();
      loaded = true;
    };
    form->OnStatusText = [&](const std::string& Text) {
      if (Text == "Build Tree structure...") {
        built = Clock::now();
        if (std::getenv("TAGVANE_BENCH_MEMORY"))
          std::fprintf(stderr, "resident before the list's rows: %.0f MB\n", ResidentMB());
      }
      if (Text == "OK." && std::getenv("TAGVANE_BENCH_MEMORY"))
        std::fprintf(stderr, "resident with the list built: %.0f MB\n", ResidentMB());
    };
    auto scan = [&](const std::string& Structure) {
      form->Options->Mask_Structure = Structure;
      return kRuns.Medians(6, [&] {
        loaded = false;
        form->edPath->SetText(corpus);
        const double cpu = ProcessorSeconds(), windowCpu = ProcessorSeconds(RUSAGE_THREAD);
        const Clock::time_point start = Clock::now();
        form->SelectFolder(corpus);
        const Clock::time_point end = Clock::now();
        const double used = ProcessorSeconds() - cpu, windowUsed = ProcessorSeconds(RUSAGE_THREAD) - windowCpu;
        if (static_cast<std::size_t>(FileRows(*form)) != count) {
          std::fprintf(stderr, "%s: %d files listed of %zu\n", Structure.c_str(), FileRows(*form), count);
          status = 1;
        }
        return std::vector<double>{Seconds(start, firstLoad),
                                   Seconds(firstLoad, built),
                                   Seconds(built, end),
                                   Seconds(start, end),
                                   used,
                                   windowUsed};
      });
    };
    auto buildAlone = [&] {
      return kRuns.Medians(1, [&] {
        const Clock::time_point start = Clock::now();
        form->BuildList();
        return std::vector<double>{Seconds(start, Clock::now())};
      })[0];
    };
    startLoad = LoadAverage();
    folders = scan("<Folders>");
    folders.push_back(buildAlone());
    groups = scan("<artist>\\<album>");
    groups.push_back(buildAlone());
    listedMB = ResidentMB();
    // One cold scan, after the warm ones so that it does not change their figures.
    if (peers) {
      form->Options->Mask_Structure = "<Folders>";
      dropped = DropCached(corpus);
      form->edPath->SetText(corpus);
      const Clock::time_point coldStart = Clock::now();
      form->SelectFolder(corpus);
      cold = Seconds(coldStart, Clock::now());
    }
    peakMB = PeakResidentMB();
    std::error_code error;
    trackListBytes = fs::file_size(trackList, error);
    form->OnLoadFile = nullptr;
    form->OnStatusText = nullptr;
    Application->SetMainForm(nullptr);
    form->SetProgressWindow(nullptr);
    progress.reset();
    form.reset();
    windriver::Pump();
  }
  const double endLoad = LoadAverage();
  const std::uintmax_t liteBytes = SqliteCopyBytes(trackList, (scratch / "tracklist.db").string());

  // The engine's loads alone, as the scan does them: one thread, the same engine settings.
  TAudioFile engine;
  engine.SetTagMode(2);
  engine.SetExtensions(QUMA_FILE_TYPES[0].Extensions);
  engine.ScanFolder(UTF8ToWide(corpus), false);
  if (static_cast<std::size_t>(engine.Files.Count()) != count) {
    std::fprintf(stderr, "the engine listed %d of %zu files\n", engine.Files.Count(), count);
    status = 1;
  }
  const double loads = !peers ? 0 : kRuns.Medians(1, [&] {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < engine.Files.Count(); ++i) {
      engine.FileName = engine.Files.Get(i);
      engine.LoadFile();
    }
    return std::vector<double>{Seconds(start, Clock::now())};
  })[0];

  // The peer: mutagen reads the same files' tags and stream figures, one line per file.
  const std::string list = (scratch / "files.txt").string();
  const std::string lines = (scratch / "mutagen.txt").string();
  {
    std::ofstream out(list);
    for (int i = 0; i < engine.Files.Count(); ++i) out << WideToUTF8(engine.Files.Get(i)) << '\n';
  }
  const double peer = !peers ? 0 : kRuns.Medians(1, [&] {
    fs::remove(lines);
    const Clock::time_point start = Clock::now();
    if (!Run("/usr/bin/python3 " + Quote(TAGVANE_MUTAGEN_READER) + " " + Quote(list) + " >" + Quote(lines))) status = 1;
    return std::vector<double>{Seconds(start, Clock::now())};
  })[0];
  if (peers && Lines(lines) != count) {
    std::fprintf(stderr, "mutagen read %zu lines for %zu files\n", Lines(lines), count);
    status = 1;
  }

  std::printf("\nScan and list, %zu files, warm, median of five (seconds):\n", count);
  std::printf("  %-22s %9s %9s %9s %9s %10s %10s %12s\n", "structure", "listing", "loading", "building", "whole",
              "processor", "(window)", "BuildList");
  for (const auto& [name, f] : {std::pair{"<Folders>", folders}, std::pair{"<artist>\\<album>", groups}})
    std::printf("  %-22s %9.3f %9.3f %9.3f %9.3f %10.3f %10.3f %12.3f\n", name, f[0], f[1], f[2], f[3], f[4], f[5],
                f[6]);
  std::printf("  load average: %.1f at the first scan, %.1f after the last\n", startLoad, endLoad);
  std::printf("  engine LoadFile alone, one thread:      %.3f s\n", loads);
  std::printf("  mutagen reading every file:             %.3f s (%zu lines)\n", peer, Lines(lines));
  std::printf("  track-list file:                        %ju bytes\n", trackListBytes);
  std::printf("  the same rows in SQLite:                %ju bytes (%.2fx)\n", liteBytes,
              liteBytes ? double(trackListBytes) / double(liteBytes) : 0.0);
  if (peers)
    std::printf("  cold, <Folders>, whole:                 %.3f s%s\n", cold,
                dropped ? "" : " (some files' pages could not be dropped)");
  std::printf("  resident: window up %.0f MB, listed %.0f MB, peak of the scans and lists %.0f MB\n", startMB, listedMB,
              peakMB);
  const double whole = std::max(folders[3], groups[3]);
  const double perFile =
      1e6 * std::max(folders[2] / static_cast<double>(count), groups[2] / static_cast<double>(count));
  const double perFileBuild = 1e6 * std::max(folders[6], groups[6]) / static_cast<double>(count);
  std::printf("  per file: building %.1f us, BuildList %.1f us (linear when these stay alike across sizes)\n", perFile,
              perFileBuild);
  std::printf(
      "\nGoals: whole scan and list / LoadFile alone: %.2f (goal <= 1.0); whole scan and list: %.3f s "
      "(goal at 100,000 files <= 4 s); peak resident %.0f MB (goal at 100,000 files <= 400 MB)\n",
      loads > 0 ? whole / loads : 0, whole, peakMB);
  if (peer > 0) std::printf("Ratio of the whole scan and list to mutagen reading the files: %.2f\n", whole / peer);
  fs::remove_all(scratch);
  return status;
}
