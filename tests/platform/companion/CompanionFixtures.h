// Ogg Vorbis and Windows Media files for the tests, made, tagged and listed by
// independent tools (oggenc, ffmpeg, mutagen) through the scripts in tests/data/ogg and
// tests/data/wma. Each kind of file is encoded once per test process and copied.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fixtures {

// Debian's mutagen belongs to the system interpreter, not to whatever python3 is first.
inline const std::string kPython = "/usr/bin/python3";

inline bool HaveMutagen() { return testsupport::HavePythonModules("mutagen"); }

#define REQUIRE_MUTAGEN()                                                          \
  do {                                                                             \
    REQUIRE_TOOL(fixtures::kPython);                                               \
    if (!fixtures::HaveMutagen()) {                                                \
      if (std::getenv("TAGVANE_REQUIRE_TOOLS")) FAIL() << "missing tool: mutagen"; \
      GTEST_SKIP() << "missing tool: mutagen";                                     \
    }                                                                              \
  } while (0)

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string OggTool() {
  return kPython + " " + Quote((testsupport::DataDir() / "ogg" / "ogg_tool.py").string());
}
inline std::string AsfTool() {
  return kPython + " " + Quote((testsupport::DataDir() / "wma" / "asf_tool.py").string());
}

// Runs a command that must succeed; its output, or "" with a test failure.
inline std::string Must(const std::string& command) {
  std::string out;
  int rc = testsupport::Run(command + " 2>&1", &out);
  EXPECT_EQ(rc, 0) << command.substr(0, 300) << "\n" << out.substr(0, 2000);
  return rc == 0 ? out : std::string();
}

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

inline std::vector<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

// One pristine file per kind: "oggenc", "ffmpeg" (Ogg Vorbis), "wma128", "wma320", "wmv".
inline std::string Pristine(const std::string& kind) {
  static testsupport::TempDir dir;
  static std::map<std::string, std::string> made;
  auto it = made.find(kind);
  if (it != made.end()) return it->second;
  const bool ogg = kind == "oggenc" || kind == "ffmpeg";
  const std::string file = dir.file(kind + (ogg ? ".ogg" : kind == "wmv" ? ".wmv" : ".wma"));
  Must((ogg ? OggTool() : AsfTool()) + " make " + Quote(file) + " " + kind);
  return made[kind] = file;
}

// A copy of the pristine file of that kind in the folder.
inline std::string CopyOf(const std::string& kind, const testsupport::TempDir& dir, const std::string& name) {
  const std::string file = dir.file(name);
  std::filesystem::copy_file(Pristine(kind), file, std::filesystem::copy_options::overwrite_existing);
  return file;
}

struct Comment {
  std::string Name;
  std::string Value;
  friend bool operator==(const Comment&, const Comment&) = default;
};
inline void PrintTo(const Comment& c, std::ostream* os) { *os << c.Name << "=" << c.Value.substr(0, 60); }

// Vendor and comments of an Ogg Vorbis file as mutagen reads them.
struct OggDump {
  std::string Vendor;
  std::vector<Comment> Comments;
};
inline OggDump DumpOgg(const std::string& file) {
  OggDump d;
  for (const auto& row : Lines(Must(OggTool() + " dump " + Quote(file)))) {
    if (row.size() != 2) continue;
    if (row[0] == "vendor") d.Vendor = Unhex(row[1]);
    else d.Comments.push_back({row[0], Unhex(row[1])});
  }
  return d;
}

// Stream figures and attributes of a Windows Media file as mutagen reads them.
struct AsfValue {
  std::string Name;
  std::string Type;  // str, dword, qword, word, bool, bytes, guid
  std::string Value;  // texts and bytes as they are, numbers in decimal
  friend bool operator==(const AsfValue&, const AsfValue&) = default;
  friend bool operator<(const AsfValue& a, const AsfValue& b) {
    return std::tie(a.Name, a.Type, a.Value) < std::tie(b.Name, b.Type, b.Value);
  }
};
inline void PrintTo(const AsfValue& v, std::ostream* os) {
  *os << v.Name << ":" << v.Type << "=" << v.Value.substr(0, 60);
}

struct AsfDump {
  double Length = 0;
  int BitRate = 0, SampleRate = 0, Channels = 0;
  std::vector<AsfValue> Values;
  std::vector<AsfValue> Named(const std::string& name) const {
    std::vector<AsfValue> out;
    for (const AsfValue& v : Values)
      if (v.Name == name) out.push_back(v);
    return out;
  }
};
inline AsfDump DumpAsf(const std::string& file) {
  AsfDump d;
  for (const auto& row : Lines(Must(AsfTool() + " dump " + Quote(file)))) {
    if (row.size() == 5 && row[0] == "info") {
      d.Length = std::stod(row[1]);
      d.BitRate = std::stoi(row[2]);
      d.SampleRate = std::stoi(row[3]);
      d.Channels = std::stoi(row[4]);
    } else if (row.size() == 3) {
      const bool hex = row[1] == "str" || row[1] == "bytes" || row[1] == "guid";
      d.Values.push_back({row[0], row[1], hex ? Unhex(row[2]) : row[2]});
    }
  }
  return d;
}

// The frames of a Windows Media file's tag that hold text, as kid3-cli lists them under
// its own field names ("Album Artist", "Disc Number", …); the type is left empty.
inline std::vector<AsfValue> Kid3Asf(const std::string& file) {
  std::vector<AsfValue> out;
  for (const auto& row : Lines(Must(AsfTool() + " kid3 " + Quote(file))))
    if (row.size() == 2) out.push_back({row[0], "", Unhex(row[1])});
  return out;
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Adds attributes through mutagen: {name, type, value} triples, bytes given as they are.
inline void TagAsf(const std::string& file, const std::vector<AsfValue>& values) {
  std::string command = AsfTool() + " tag " + Quote(file);
  for (const AsfValue& v : values)
    command += " " + Quote(v.Name) + " " + v.Type + " " + Quote(v.Type == "bytes" ? Hex(v.Value) : v.Value);
  Must(command);
}

// ogginfo's findings: its warnings and errors, one per line ("" when it found none).
inline std::string OggInfoProblems(const std::string& file) {
  std::string out;
  testsupport::Run("ogginfo " + Quote(file) + " 2>&1 | grep -E 'WARN|ERROR'", &out);
  return out;
}

// Checksum of the decoded audio.
// (ffmpeg may remark on a cover it cannot show; only its exit status counts.)
inline std::string Md5Of(const std::string& file, const std::string& options) {
  std::string sum;
  EXPECT_EQ(
      testsupport::Run("ffmpeg -v error -i " + Quote(file) + " -map 0:a " + options + " -f md5 - 2>/dev/null", &sum),
      0);
  EXPECT_EQ(sum.rfind("MD5=", 0), 0u) << sum;
  return sum;
}
inline std::string AudioChecksum(const std::string& file) { return Md5Of(file, ""); }
// Checksum of the compressed audio packets, unchanged by any tag edit.
inline std::string AudioPacketsChecksum(const std::string& file) { return Md5Of(file, "-c copy"); }

// Names of the files in a folder (to see that no stray copy is left behind).
inline std::vector<std::string> FolderNames(const testsupport::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fixtures
