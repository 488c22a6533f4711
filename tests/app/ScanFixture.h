// The fixture folder of the main-window tests that scan (scan_fixture.py makes it and
// reads it back through mutagen, ffprobe and os.walk), and shell quoting for its commands.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScriptServer.h"
#include "tests/support/TestSupport.h"

namespace scanfix {

namespace fs = std::filesystem;

inline const std::string kPython = "/usr/bin/python3";

inline std::string Q(const std::string& S) {
  std::string out = "'";
  for (char c : S) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A script of this folder, quoted.
// Found from the data folder, not __FILE__: a header's __FILE__ is relative when the compiler
// cache rewrites include paths, and the tests run elsewhere.
inline std::string Script(const char* Name) {
  return Q((testsupport::DataDir().parent_path() / "app" / Name).string());
}

// A command of scan_fixture.py (model, compare, diff, retag) with what it printed, standard
// error included, in *Out: one Python process answers them all for the test process.
inline int ScanFixture(const std::vector<std::string>& Args, std::string* Out = nullptr) {
  static testsupport::ScriptServer server((testsupport::DataDir().parent_path() / "app" / "scan_fixture.py").string());
  return server.Call(Args, Out);
}

// The fixture folder, made once per test process; tests copy it.
inline const fs::path& Fixture() {
  static testsupport::TempDir dir;
  static const fs::path music = [] {
    const fs::path m = dir.path() / "music";
    std::string out;
    const int rc =
        testsupport::Run(kPython + " " + Script("scan_fixture.py") + " make " + Q(m.string()) + " 2>&1", &out);
    EXPECT_EQ(rc, 0) << out;
    return m;
  }();
  return music;
}

}  // namespace scanfix
