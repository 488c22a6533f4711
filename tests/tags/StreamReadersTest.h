// Helpers shared by the stream reader tests: what ffprobe and mutagen say about a
// file, and small hand-made byte layouts (ID3v2 padding tags, ID3v1 tags).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace streamtest {

inline std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// "key=value" lines into a map.
inline std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && !result.count(line.substr(0, eq))) result[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return result;
}

inline double Number(const std::map<std::string, std::string>& kv, const std::string& key) {
  auto it = kv.find(key);
  if (it == kv.end() || it->second.empty() || it->second == "N/A") return -1;
  return std::atof(it->second.c_str());
}

// The figures ffprobe reads from the first audio stream of a file.
struct Probe {
  bool ok = false;
  int sampleRate = 0;
  int channels = 0;
  double duration = 0;  // seconds, from the container level
  double bitRate = 0;  // bit/s of the stream, or of the container when the stream has none
  long packets = 0;  // frames actually found in the file
  int bits = 0;  // bits per raw sample, for lossless streams
};

inline std::string ProbeCommand(const std::string& file) {
  return "ffprobe -v error -count_packets -select_streams a:0 -show_entries "
         "stream=sample_rate,channels,bit_rate,bits_per_raw_sample,nb_read_packets:format=duration,bit_rate -of "
         "default=nw=1 " +
      Quoted(file);
}

inline Probe ParseProbe(const std::string& text) {
  // Stream entries come first, so the first bit_rate is the stream's.
  const auto kv = KeyValues(text);
  Probe p;
  p.sampleRate = static_cast<int>(Number(kv, "sample_rate"));
  p.channels = static_cast<int>(Number(kv, "channels"));
  p.duration = Number(kv, "duration");
  p.bitRate = Number(kv, "bit_rate");
  p.packets = static_cast<long>(Number(kv, "nb_read_packets"));
  p.bits = static_cast<int>(Number(kv, "bits_per_raw_sample"));
  p.ok = p.sampleRate > 0 && p.channels > 0;
  return p;
}

inline Probe FFprobe(const std::string& file) {
  std::string out;
  if (testsupport::Run(ProbeCommand(file) + " 2>/dev/null", &out) != 0) return {};
  return ParseProbe(out);
}

// What /usr/bin/python3 with mutagen prints for `expression` over the file `f`, as
// "key=value" lines; `module` is the mutagen module to import.
inline std::map<std::string, std::string> Mutagen(const std::string& module, const std::string& expression,
                                                  const std::string& file) {
  const std::string script = "import sys, mutagen." + module + " as m\nf = sys.argv[1]\n" + expression;
  std::string out;
  if (testsupport::Run("/usr/bin/python3 -c " + Quoted(script) + " " + Quoted(file) + " 2>&1", &out) != 0)
    ADD_FAILURE() << "mutagen failed: " << out;
  return KeyValues(out);
}

// A valid ID3v2.3 tag of exactly `total` bytes (at least 21): one title frame and
// padding.
inline std::string ID3v2Tag(std::size_t total) {
  const std::string frame = std::string("TIT2") + std::string("\0\0\0\x02\0\0", 6) + std::string("\0x", 2);
  const std::size_t body = total - 10;
  std::string tag = "ID3";
  tag += std::string("\x03\0\0", 3);
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((body >> shift) & 0x7F);
  tag += frame;
  tag += std::string(body - frame.size(), '\0');
  return tag;
}

// A 128-byte ID3v1 tag.
inline std::string ID3v1Tag() {
  std::string tag = "TAG";
  tag += "Title";
  tag.resize(128, '\0');
  return tag;
}

// |a - b| within `fraction` of b.
inline ::testing::AssertionResult Near(double a, double b, double fraction) {
  if (std::fabs(a - b) <= std::fabs(b) * fraction) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " is not within " << fraction * 100 << "% of " << b;
}

}  // namespace streamtest
