// Small helpers shared by the test suites: scratch folders, test data,
// and running the independent command-line tools we cross-check files with.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Sets an environment variable for a scope, then restores it (or unsets it if it was
// not set). Not for tests that run threads reading the environment meanwhile.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_, old_;
  bool had_ = false;
};

// tests/data in the source tree.
std::filesystem::path DataDir();

std::string ReadAll(const std::filesystem::path& file);
void WriteAll(const std::filesystem::path& file, const std::string& bytes);

// Runs a shell command; returns its exit status and puts stdout in *out when given.
int Run(const std::string& command, std::string* out = nullptr);

// What `find` says of a folder's direct entries: name → "kind size mtime" (whole seconds;
// kind is find's %y, followed by %Y when WithTargetKind, so a link also shows what it names).
std::map<std::string, std::string> FindListing(const std::string& Folder, bool WithTargetKind = false);

// True when an executable of that name is on PATH (asked once per process, name and PATH).
bool HaveTool(const std::string& name);

// True when /usr/bin/python3 imports every module of the comma-separated list. Asked once per
// test process and list: Python's start and the imports cost more than most cases that ask.
bool HavePythonModules(const std::string& modules);

// True for the encoders and media readers whose cross-checks are slow; a quick local run
// may set TAGVANE_SKIP_MEDIA_CROSSCHECKS=1 to leave them out (the test command never does:
// its one run of the suite is the sanitizer build's).
bool IsMediaTool(const std::string& name);

}  // namespace testsupport

// Skips the test when an independent tool is missing, unless the run demands the
// tools (the test command sets TAGVANE_REQUIRE_TOOLS=1, so CI never skips silently).
#define REQUIRE_TOOL(name)                                                               \
  do {                                                                                   \
    if (std::getenv("TAGVANE_SKIP_MEDIA_CROSSCHECKS") && testsupport::IsMediaTool(name)) \
      GTEST_SKIP() << "media cross-checks left out: " << (name);                         \
    if (!testsupport::HaveTool(name)) {                                                  \
      if (std::getenv("TAGVANE_REQUIRE_TOOLS")) FAIL() << "missing tool: " << (name);    \
      GTEST_SKIP() << "missing tool: " << (name);                                        \
    }                                                                                    \
  } while (0)
