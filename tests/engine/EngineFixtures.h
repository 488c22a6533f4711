// Audio files of every format kind for the engine tests, made by independent encoders
// and tagged by mutagen through tests/data/engine/engine_tool.py, and what the
// independent readers see in them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tags/Unicode.h"
#include "tests/support/TestSupport.h"

namespace enginetest {

// Debian's mutagen belongs to the system interpreter.
inline const std::string kPython = "/usr/bin/python3";

inline std::u16string W(const std::string& s) { return UTF8ToWide(s); }

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a command that must succeed; its standard output.
inline std::string Must(const std::string& command) {
  std::string out;
  const int rc = testsupport::Run(command + " 2>/dev/null", &out);
  EXPECT_EQ(rc, 0) << command.substr(0, 300);
  return out;
}

inline std::string Tool() {
  return kPython + " " + Quote((testsupport::DataDir() / "engine" / "engine_tool.py").string());
}

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// "key=value" lines.
inline std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && !out.count(line.substr(0, eq))) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// The tag fields the independent reader sees: field name → bytes (UTF-8 text, or the
// picture data).
inline std::map<std::string, std::string> Dump(const std::string& kind, const std::string& file) {
  std::map<std::string, std::string> out;
  for (const auto& [key, hex] : KeyValues(Must(Tool() + " dump " + kind + " " + Quote(file)))) out[key] = Unhex(hex);
  return out;
}

// The same for several files of one kind in one run of the tool.
inline std::vector<std::map<std::string, std::string>> DumpMany(const std::string& kind,
                                                                const std::vector<std::string>& files) {
  std::string command = Tool() + " dump " + kind;
  for (const std::string& f : files) command += " " + Quote(f);
  if (files.size() == 1) command += " " + Quote(files[0]);  // a second name keeps the "#" form
  std::vector<std::map<std::string, std::string>> out;
  std::istringstream in(Must(command));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind('#', 0) == 0) {
      out.emplace_back();
    } else if (const auto eq = line.find('='); eq != std::string::npos && !out.empty()) {
      out.back()[line.substr(0, eq)] = Unhex(line.substr(eq + 1));
    }
  }
  if (files.size() == 1 && out.size() == 2) out.pop_back();
  return out;
}

inline std::map<std::string, std::string> StreamOf(const std::string& kind, const std::string& file) {
  return KeyValues(Must(Tool() + " stream " + kind + " " + Quote(file)));
}

// The stream figures ffprobe reads from the first audio stream.
inline std::map<std::string, std::string> FFprobe(const std::string& file) {
  return KeyValues(
      Must("ffprobe -v error -select_streams a:0 -show_entries "
           "stream=sample_rate,channels,bit_rate,profile:stream_tags=encoder:format=duration "
           "-of default=nw=1 " +
           Quote(file)));
}

// The extension of a kind's files.
inline std::string ExtensionOf(const std::string& kind) { return kind.rfind("mp3", 0) == 0 ? ".mp3" : "." + kind; }

// A pristine file of the kind, made once per test process.
inline std::string Pristine(const std::string& kind) {
  static testsupport::TempDir dir;
  static std::map<std::string, std::string> made;
  if (auto it = made.find(kind); it != made.end()) return it->second;
  const std::string file = dir.file("pristine_" + kind + ExtensionOf(kind));
  Must(Tool() + " make " + kind + " " + Quote(file));
  return made[kind] = file;
}

inline std::string CopyOf(const std::string& kind, const testsupport::TempDir& dir, const std::string& name) {
  const std::string file = dir.file(name + ExtensionOf(kind));
  std::filesystem::copy_file(Pristine(kind), file, std::filesystem::copy_options::overwrite_existing);
  return file;
}

// Checksum of the decoded audio.
inline std::string AudioMD5(const std::string& file) {
  return Must("ffmpeg -v error -i " + Quote(file) + " -map 0:a -f md5 -");
}

inline bool HaveMutagen() { return testsupport::HavePythonModules("mutagen"); }

}  // namespace enginetest

// The encoders, readers and mutagen the cross-checks need.
#define REQUIRE_ENGINE_TOOLS()                                                                                       \
  do {                                                                                                               \
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "oggenc", "flac", "/usr/bin/python3"}) REQUIRE_TOOL(tool); \
    REQUIRE_TOOL("metaflac");                                                                                        \
    if (!enginetest::HaveMutagen()) {                                                                                \
      if (std::getenv("TAGVANE_REQUIRE_TOOLS")) FAIL() << "missing tool: mutagen";                                   \
      GTEST_SKIP() << "missing tool: mutagen";                                                                       \
    }                                                                                                                \
  } while (0)
