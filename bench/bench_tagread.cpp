// Tag-reading speed over a generated corpus (10,000 small files by default: MP3 with
// ID3v2 and ID3v1, FLAC, Ogg Vorbis, WMA, AAC and Musepack, covers, texts in several
// scripts): this library against a small TagLib reader and against mutagen, in one run.
// Prints each reader's files per second and the ratios, then checks that the three
// agree on the fields they share and says where they do not (exit status 1 then).
//
// TAGVANE_BENCH_FILES sets the corpus size, TAGVANE_BENCH_CORPUS its folder (default:
// "tagread-corpus" beside this program); the corpus is made once and reused.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tags/QUMA_AAC.h"
#include "tags/QUMA_APE2.h"
#include "tags/QUMA_FLAC.h"
#include "tags/QUMA_ID3v1.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_MPEG.h"
#include "tags/QUMA_MPEG_PLUS.h"
#include "tags/QUMA_OGG.h"
#include "tags/QUMA_WMA.h"
#include "tags/Unicode.h"

namespace {

// What every reader reports per file: title, artist, album, track, year, genre, sample
// rate, channels, duration in ms. "-" is a field the reader does not give, "!" a failure.
constexpr int kFields = 9;
// The position is the field number used everywhere else: ReadOurs fills 6 to 8 with the stream
// figures, Same has special rules for 3, 4 and 8, and the other readers print their columns in
// this order after the path. Reordering means changing all of them together.
const char* const kFieldNames[kFields] = {"title", "artist",      "album",    "track",   "year",
                                          "genre", "sample rate", "channels", "duration"};
using Row = std::array<std::string, kFields>;
using Rows = std::map<std::string, Row>;

std::string Ms(double seconds) { return std::to_string(std::llround(seconds * 1000)); }
// A one-character mode is taken as the channel count itself, so "6" stays "6"; any name not listed
// here, "Joint Stereo" for instance, counts as two channels.
std::string ChannelsOf(const std::string& mode) {
  return mode == "Mono" ? "1" : mode.empty() || mode == "Unknown" ? "0" : mode.size() == 1 ? mode : "2";
}

// With no dot in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path comes back
// in lower case. The cast to unsigned char is needed because tolower is undefined for negative
// values.
std::string Extension(const std::string& path) {
  std::string ext = path.substr(path.rfind('.') + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// An ID3v2 tag wins as a whole: a field it leaves empty is not filled from ID3v1. Track 0 becomes
// an empty text, as in the TagLib reader's Number. The last three cells are placeholders that
// ReadOurs overwrites.
Row FromID3(const std::string& path) {
  TDID3v2 v2;
  v2.LoadTag(path);
  if (v2.Exists) return {v2.Title, v2.Artist, v2.Album, v2.Track, v2.Year, v2.Genre, "-", "-", "-"};
  TID3v1 v1;
  v1.LoadTag(path);
  return {v1.Title, v1.Artist, v1.Album, v1.Track ? std::to_string(v1.Track) : "", v1.Year, GenreName(v1.GenreID),
          "-",      "-",       "-"};
}

// One file through this library, the way the program loads it: the format's tag and
// stream figures.
Row ReadOurs(const std::string& path) {
  const std::string ext = Extension(path);
  if (ext == "mp3") {
    Row r = FromID3(path);
    TID3v1 v1;  // the program also looks at the trailing tag of every MP3
    // The result is dropped; the call is here so that its cost is part of the timing.
    v1.LoadTag(path);
    TMPEGaudio m;
    // A failed stream read discards the tag fields already gathered. Agreement compares "!" like
    // any other value, whereas it leaves "-" out.
    if (!m.ReadStreamInfo(path)) return Row{"!", "!", "!", "!", "!", "!", "!", "!", "!"};
    r[6] = std::to_string(m.GetSampleRate());
    r[7] = ChannelsOf(m.GetChannelMode());
    r[8] = Ms(m.GetDuration());
    return r;
  }
  if (ext == "flac" || ext == "aac") {
    Row r = FromID3(path);
    if (ext == "flac") {
      TFLACfile f;
      f.ReadStreamInfo(path);
      r[6] = std::to_string(f.SampleRate);
      r[7] = std::to_string(f.Channels);
      r[8] = Ms(f.GetDuration());
    } else {
      TAACfile a;
      a.ReadStreamInfo(path);
      r[6] = std::to_string(a.SampleRate);
      r[7] = std::to_string(a.Channels);
      r[8] = Ms(a.GetDuration());
    }
    return r;
  }
  if (ext == "ogg") {
    TOGGFile o;
    if (!o.LoadTag(path)) return Row{"!", "!", "!", "!", "!", "!", "!", "!", "!"};
    // Same compares these texts byte for byte and the TagLib reader prints UTF-8, so the wide
    // fields are converted first; Track and Date go through as they are.
    return {WideToUTF8(o.Title),
            WideToUTF8(o.Artist),
            WideToUTF8(o.Album),
            o.Track,
            o.Date,
            WideToUTF8(o.Genre),
            std::to_string(o.SampleRate),
            ChannelsOf(o.ChannelMode),
            std::to_string(o.Duration * 1000)};
  }
  if (ext == "wma") {
    TWMAFile w;
    if (!w.LoadTag(path)) return Row{"!", "!", "!", "!", "!", "!", "!", "!", "!"};
    return {WideToUTF8(w.Title), WideToUTF8(w.Artist), WideToUTF8(w.Album),          WideToUTF8(w.Track),
            WideToUTF8(w.Year),  WideToUTF8(w.Genre),  std::to_string(w.SampleRate), std::to_string(w.Info.Channels),
            Ms(w.Info.Duration)};
  }
  if (ext == "mpc") {
    // Tag and stream are read independently, so the tag fields survive a stream header that is not
    // recognised; only the three figures then become "-".
    TDAPEv2 ape;
    ape.LoadTag(path);
    TMPEGplus m;
    m.ReadStreamInfo(path);
    auto f = [&](int i) { return WideToUTF8(ape.Fields[static_cast<std::size_t>(i)]); };
    // The Musepack reader knows stream versions 4 to 7; the encoder at hand writes 8.
    if (!m.Valid) return {f(apeTitle), f(apeArtist), f(apeAlbum), f(apeTrack), f(apeYear), f(apeGenre), "-", "-", "-"};
    return {f(apeTitle),
            f(apeArtist),
            f(apeAlbum),
            f(apeTrack),
            f(apeYear),
            f(apeGenre),
            std::to_string(m.GetSampleRate()),
            ChannelsOf(m.GetChannelMode()),
            Ms(m.GetDuration())};
  }
  // An unknown extension still yields a row, so a stray file in the corpus folder shows up in the
  // comparison instead of vanishing.
  return Row{"!", "!", "!", "!", "!", "!", "!", "!", "!"};
}

// --- the corpus and the other two readers ---------------------------------------------

struct Setup {
  std::string Corpus;
  std::string List;
  // These exact strings are the keys of every Rows map. The other readers get them through List
  // and must print them back unchanged, or Agreement finds no row for the file.
  std::vector<std::string> Files;
};
Setup setup;

// Quotes for the POSIX shell behind popen and system: nothing is special inside single quotes
// except the quote itself, which is written by closing, adding an escaped quote and reopening.
// Thus it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Output of a command; empty with a message when it fails.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // A non-zero status drops whatever was already printed, so a reader that dies halfway is not
  // taken for a fast one.
  if (pclose(pipe) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    out.clear();
  }
  return out;
}

Rows ParseRows(const std::string& text) {
  Rows rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      // For the last cell tab is npos, and substr cuts the oversized length down to the end of the
      // line.
      cells.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Exactly ten cells are accepted, the path and nine fields. A skipped line leaves its file
    // without a row, which Agreement then treats as "!".
    if (cells.size() != kFields + 1) continue;
    Row r;
    std::copy(cells.begin() + 1, cells.end(), r.begin());
    rows[cells[0]] = r;
  }
  return rows;
}

// Both prefixes end in a space because RunReader and PerFormat append the quoted list path
// directly.
const std::string kTagLibCommand = std::string(TAGVANE_TAGLIB_READER) + " ";
const std::string kMutagenCommand = "/usr/bin/python3 " + std::string(TAGVANE_MUTAGEN_READER) + " ";

struct Result {
  // Zero stands for "no run recorded": Record replaces it with the first time, and main prints
  // "not run" for it.
  double BestSeconds = 0;
  Rows Read;
};
// Keyed by the readers' display names, which must be spelled alike in the benchmarks, Agreement
// and main. Looking up a reader that did not run creates an empty Result, and both users handle
// that.
std::map<std::string, Result> results;

// Keeps the shortest time and the first non-empty rows: passes of 2.1, 1.9 and 2.0 s leave 1.9 s
// with the rows of the first pass.
void Record(const std::string& reader, double seconds, Rows rows) {
  Result& r = results[reader];
  if (r.BestSeconds == 0 || seconds < r.BestSeconds) r.BestSeconds = seconds;
  if (r.Read.empty()) r.Read = std::move(rows);
}

void BM_ThisLibrary(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Rows rows;
    for (const std::string& file : setup.Files) rows[file] = ReadOurs(file);
    Record("this library", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           std::move(rows));
  }
  // The library multiplies this by the iterations and divides by the elapsed time: 10,000 files
  // read three times in 6 s give 5,000 files/s.
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(setup.Files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void RunReader(benchmark::State& state, const std::string& name, const std::string& command) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string out = Capture(command + Quote(setup.List));
    // Taken before ParseRows, so the final table charges a reader for its start-up and output but
    // not for the parsing done here.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Prepare refuses an empty corpus, so empty output can only mean failure. Returning before
    // Record keeps the run out of the results.
    if (out.empty()) {
      state.SkipWithError((name + " failed").c_str());
      return;
    }
    Record(name, seconds, ParseRows(out));
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(setup.Files.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TagLib(benchmark::State& state) { RunReader(state, "TagLib", kTagLibCommand); }
void BM_Mutagen(benchmark::State& state) { RunReader(state, "mutagen", kMutagenCommand); }

// --- agreement --------------------------------------------------------------------------

std::string LeadingNumber(const std::string& s) {
  std::size_t n = 0;
  while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
  std::string digits = s.substr(0, n);
  // Strips leading zeros but keeps one digit: "03/12" gives "3" and "000" gives "0". For an empty
  // text both arguments lead to position 0 and nothing is erased.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() ? digits.size() - 1 : 0));
  return digits;
}

bool Same(int field, const std::string& a, const std::string& b) {
  if (field == 3) return LeadingNumber(a) == LeadingNumber(b);
  // Only the year counts, so "2004-05-01" agrees with "2004".
  if (field == 4) return a.substr(0, 4) == b.substr(0, 4);
  if (field == 8) {
    char* endA;
    char* endB;
    // Both texts must be numbers to their end, so "!" matches nothing here, not even another "!".
    // Durations of 180000 and 180480 ms agree, 180000 and 180700 do not.
    const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    // Whole seconds from some readers, and encoder padding counted or not.
    return *endA == 0 && *endB == 0 && std::fabs(x - y) <= 600;
  }
  return a == b;
}

int Agreement() {
  const char* readers[] = {"this library", "TagLib", "mutagen"};
  long compared = 0;
  struct Difference {
    std::string Kind, Example;
  };
  std::vector<Difference> differences;
  for (const std::string& file : setup.Files) {
    for (int f = 0; f < kFields; ++f) {
      std::vector<std::pair<const char*, std::string>> values;
      for (const char* reader : readers) {
        const Rows& rows = results[reader].Read;
        if (rows.empty()) continue;  // not run (a benchmark filter)
        auto it = rows.find(file);
        const std::string v = it == rows.end() ? "!" : it->second[static_cast<std::size_t>(f)];
        if (v != "-") values.emplace_back(reader, v);
      }
      // The first reader that gives the field is the reference for the rest. With all three
      // present that makes two comparisons; TagLib and mutagen meet directly only where this
      // library has no value. Fewer than two values compare nothing.
      for (std::size_t i = 1; i < values.size(); ++i) {
        ++compared;
        if (!Same(f, values[0].second, values[i].second))
          differences.push_back(
              {Extension(file) + " " + kFieldNames[f] + ", " + values[0].first + " vs " + values[i].first,
               std::filesystem::path(file).filename().string() + ": \"" + values[0].second + "\" vs \"" +
                   values[i].second + "\""});
      }
    }
  }
  std::printf("\nAgreement on shared fields: %ld comparisons over %zu files, %zu differences\n", compared,
              setup.Files.size(), differences.size());
  // Grouped by format, field and pair of readers, with one example each.
  std::map<std::string, std::pair<int, std::string>> groups;
  for (const Difference& d : differences) {
    auto& g = groups[d.Kind];
    // The first example is kept, and since Files is sorted it is the same one on every run over
    // the same corpus.
    if (g.first++ == 0) g.second = d.Example;
  }
  for (const auto& [kind, g] : groups) std::printf("  %5d x %s, e.g. %s\n", g.first, kind.c_str(), g.second.c_str());
  int unread = 0;
  // In ReadOurs only the Musepack branch can return a row with "-" as its sample rate, so this
  // cell alone identifies those files.
  for (const auto& [file, row] : results["this library"].Read) unread += row[6] == "-";
  if (unread)
    std::printf("  (stream figures of %d files not read by this library: Musepack stream version 8)\n", unread);
  return differences.empty() ? 0 : 1;
}

// One timed pass of each reader over the files of each format.
void PerFormat() {
  std::map<std::string, std::vector<std::string>> byFormat;
  for (const std::string& f : setup.Files) byFormat[Extension(f)].push_back(f);
  std::printf(
      "\nBy format (files/s; one pass each, the other programs' start-up included; TagLib reads no AAC figures):\n  "
      "%-6s %14s %10s %10s\n",
      "", "this library", "TagLib", "mutagen");
  for (const auto& entry : byFormat) {
    // Plain references, not structured bindings: clang 14 lets no lambda capture those.
    const std::string& format = entry.first;
    const std::vector<std::string>& files = entry.second;
    const std::string list = setup.List + "." + format;
    {
      // The inner scope closes the stream, and so flushes the list, before another program opens
      // it.
      std::ofstream out(list, std::ios::trunc);
      for (const std::string& f : files) out << f << '\n';
    }
    auto rate = [&](auto&& run) {
      const auto start = std::chrono::steady_clock::now();
      const bool ok = run();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // A failed reader is shown as 0 files/s instead of a misleadingly high rate.
      return ok && s > 0 ? files.size() / s : 0.0;
    };
    const double ours = rate([&] {
      // Keeps the compiler from treating the unused row as work it can drop.
      for (const std::string& f : files) benchmark::DoNotOptimize(ReadOurs(f));
      return true;
    });
    const double taglib = rate([&] { return !Capture(kTagLibCommand + Quote(list)).empty(); });
    const double mutagen = rate([&] { return !Capture(kMutagenCommand + Quote(list)).empty(); });
    std::printf("  %-6s %14.0f %10.0f %10.0f\n", format.c_str(), ours, taglib, mutagen);
    std::filesystem::remove(list);
  }
}

bool Prepare() {
  const char* files = std::getenv("TAGVANE_BENCH_FILES");
  const long count = files ? std::atol(files) : 10000;
  const char* folder = std::getenv("TAGVANE_BENCH_CORPUS");
  setup.Corpus = folder ? folder : std::string(TAGVANE_BENCH_DIR) + "/tagread-corpus";
  std::fprintf(stderr, "corpus: %ld files in %s\n", count, setup.Corpus.c_str());
  if (std::system(
          ("/usr/bin/python3 " + Quote(TAGVANE_CORPUS_SCRIPT) + " " + Quote(setup.Corpus) + " " + std::to_string(count))
              .c_str()) != 0) {
    std::fprintf(stderr, "the corpus could not be made (needs ffmpeg, lame, flac, oggenc, mpcenc, python3-mutagen)\n");
    return false;
  }
  for (const auto& e : std::filesystem::directory_iterator(setup.Corpus))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') setup.Files.push_back(e.path().string());
  // Directory order is unspecified; sorting gives every reader the same repeatable order.
  std::sort(setup.Files.begin(), setup.Files.end());
  setup.List = std::string(TAGVANE_BENCH_DIR) + "/tagread-list.txt";
  // Closed on return, before any benchmark starts a reader on it.
  std::ofstream list(setup.List, std::ios::trunc);
  for (const std::string& f : setup.Files) list << f << '\n';
  // One untimed pass, so that every reader meets a warm page cache.
  for (const std::string& f : setup.Files) ReadOurs(f);
  return list.good() && !setup.Files.empty();
}

}  // namespace

// Wall time is required because TagLib and mutagen run as child processes, whose work does not
// appear in this process's CPU time. The iteration count is fixed, so Record sees a known number
// of passes.
BENCHMARK(BM_ThisLibrary)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagLib)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mutagen)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must come before the benchmarks, which take their files from setup. Status 2 means no corpus,
  // distinct from the 1 that Agreement returns for differences.
  if (!Prepare()) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\nTag reading, %zu files (MP3, FLAC, Ogg Vorbis, WMA, AAC, Musepack):\n", setup.Files.size());
  const double ours = results["this library"].BestSeconds;
  for (const char* reader : {"this library", "TagLib", "mutagen"}) {
    const double s = results[reader].BestSeconds;
    if (s <= 0) {
      std::printf("  %-13s  not run\n", reader);
      continue;
    }
    std::printf("  %-13s %10.0f files/s", reader, setup.Files.size() / s);
    // The file count cancels out, so the speed ratio is the inverse of the times: 3 s for TagLib
    // against 2 s here prints 1.50.
    if (ours > 0 && std::string(reader) != "this library") std::printf("   this library / %s = %.2f", reader, s / ours);
    std::printf("\n");
  }
  // Starts all three readers again, whatever benchmark filter was given; its times do not enter
  // results.
  PerFormat();
  return Agreement();
}
