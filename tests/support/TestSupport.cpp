/*
 * Gives tests scratch folders, scoped environment changes, whole-file reads and writes, and checks
 * of which outside tools are present. FindListing, HaveTool and HavePythonModules all work through
 * Run, which hands a command to the shell; the latter two keep their answers in maps that live as
 * long as the process. Separately, a static initializer adds a CPU-time listener to GoogleTest
 * when the environment names a log file.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

namespace testsupport {

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("tagvane-test-" + std::to_string(rd()));
    // False means the name already exists, so another is drawn; a real error throws. path_ is
    // therefore set only to a folder made here, which matters because the destructor deletes
    // everything under it.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // The old value is copied before setenv, which may invalidate the pointer getenv gave. had_
  // tells a variable set to "" from one that was not set.
  if (const char* old = std::getenv(name)) old_ = old, had_ = true;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() { had_ ? setenv(name_.c_str(), old_.c_str(), 1) : unsetenv(name_.c_str()); }

std::filesystem::path DataDir() {
  if (const char* env = std::getenv("TAGVANE_TEST_DATA")) return env;
  // The source tree's, as configured: __FILE__ may be relative (the compiler cache rewrites it).
  return TAGVANE_SOURCE_TEST_DATA;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int Run(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf;
  std::string text;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) text.append(buf.data(), n);
  // The output is read to its end before pclose, because a command still writing into a full pipe
  // would otherwise not finish normally.
  int status = pclose(pipe);
  if (out) *out = std::move(text);
  // A command the shell cannot find gives 127; -1 means that the shell was ended by a signal or
  // that popen failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, std::string> FindListing(const std::string& Folder, bool WithTargetKind) {
  std::string text;
  Run("cd '" + Folder + "' && find . -mindepth 1 -maxdepth 1 -printf '%P\\t%y" + (WithTargetKind ? "%Y" : "") +
          "\\t%s\\t%T@\\n'",
      &text);
  std::map<std::string, std::string> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string name, kind, size, time;
    std::getline(f, name, '\t');
    std::getline(f, kind, '\t');
    std::getline(f, size, '\t');
    std::getline(f, time, '\t');
    // The line "a.flac\tf\t1024\t1700000000.25" is stored as "a.flac" → "f 1024 1700000000". A
    // time without a dot is kept whole, as find then returns npos.
    entries[name] = kind + " " + size + " " + time.substr(0, time.find('.'));
  }
  return entries;
}

// Names are compared whole, so "/usr/bin/python3" matches and plain "python3" does not.
bool IsMediaTool(const std::string& name) {
  static const char* const kMedia[] = {"ffmpeg",  "ffprobe", "flac",          "lame",  "mpcenc",          "oggenc",
                                       "ogginfo", "id3v2",   "vorbiscomment", "eyeD3", "/usr/bin/python3"};
  for (const char* m : kMedia)
    if (name == m) return true;
  return false;
}

// Asked once per test process, name and PATH: most fixtures ask for their tools in every case.
bool HaveTool(const std::string& name) {
  static std::mutex lock;
  static std::map<std::string, bool> known;
  const char* path = std::getenv("PATH");
  // PATH is part of the key so that a test which changes it gets a new answer instead of the one
  // cached for the old PATH.
  const std::string key = name + '\n' + (path ? path : "");
  // Held through the probe as well, so threads asking for the same tool at once start one shell,
  // not several.
  std::lock_guard<std::mutex> hold(lock);
  const auto found = known.find(key);
  if (found != known.end()) return found->second;
  const bool have = Run("command -v '" + name + "' >/dev/null 2>&1") == 0;
  known.emplace(key, have);
  return have;
}

bool HavePythonModules(const std::string& modules) {
  static std::mutex lock;
  static std::map<std::string, bool> known;
  std::lock_guard<std::mutex> hold(lock);
  const auto found = known.find(modules);
  if (found != known.end()) return found->second;
  // The list goes into the import statement as it stands: "json,zlib" runs "import json,zlib",
  // which fails if either is missing.
  const bool have = Run("/usr/bin/python3 -c 'import " + modules + "' >/dev/null 2>&1") == 0;
  known.emplace(modules, have);
  return have;
}

}  // namespace testsupport

namespace {

// Taken during static initialization, so the wall time of the process line starts here, while its
// CPU time counts from the start of the process.
const std::chrono::steady_clock::time_point kStarted = std::chrono::steady_clock::now();

// With TAGVANE_TEST_CPU_LOG=<file> every test appends a line "<case> <cpu s> <wall s>" to the
// file: the CPU of the test process and of the children it waited for, to find where a
// run's time goes (the wall time alone hides a test's subprocesses and its waiting). At its
// end the process appends "@process:<program>[/<shard>] <cpu s> <wall s>" for its whole life:
// what it costs beyond its tests' lines is start-up, suite fixtures and teardown, paid once
// per shard.
class CpuLog : public ::testing::EmptyTestEventListener {
public:
  explicit CpuLog(std::string file) : file_(std::move(file)) {}

private:
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - kStarted;
    std::string name = program_invocation_short_name;
    // The shard index keeps the lines of one program's shards apart in a shared log.
    if (const char* shard = std::getenv("GTEST_SHARD_INDEX")) name += std::string("/") + shard;
    if (FILE* out = std::fopen(file_.c_str(), "a")) {
      std::fprintf(out, "@process:%s %.3f %.3f\n", name.c_str(), CpuSeconds(), wall.count());
      std::fclose(out);
    }
  }
  // Adds user and system time of this process and of its reaped children. For example, 1 s 250000
  // µs user and 0 s 500000 µs system add up to 1.75. A child counts only once it has been waited
  // for, so one that outlives its test is charged to a later line.
  static double CpuSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
      rusage use{};
      getrusage(who, &use);
      total += use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }
    return total;
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    cpu_ = CpuSeconds();
    wall_ = std::chrono::steady_clock::now();
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_;
    // Opened in append mode and closed again for each line, so earlier lines survive a crash and
    // several processes can write to the same file.
    if (FILE* out = std::fopen(file_.c_str(), "a")) {
      std::fprintf(out, "%s.%s %.3f %.3f\n", info.test_suite_name(), info.name(), CpuSeconds() - cpu_, wall.count());
      std::fclose(out);
    }
  }
  std::string file_;
  double cpu_ = 0;
  std::chrono::steady_clock::time_point wall_;
};

// The constant exists for its initializer, which registers the listener before main runs. The
// listener list takes ownership of the CpuLog. It stands after kStarted because statics in one
// source file are initialized in order.
const bool kCpuLogInstalled = [] {
  if (const char* file = std::getenv("TAGVANE_TEST_CPU_LOG"))
    ::testing::UnitTest::GetInstance()->listeners().Append(new CpuLog(file));
  return true;
}();

}  // namespace
