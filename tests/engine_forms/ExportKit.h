// What the export and extraction window tests share: fixture tags written by mutagen
// and pictures made and decoded by PIL (tests/data/engine_forms/fixture_tool.py).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/engine/EngineFixtures.h"

namespace exportkit {

using enginetest::Must;
using enginetest::Quote;

inline std::string FixtureTool() {
  return enginetest::kPython + " " + Quote((testsupport::DataDir() / "engine_forms" / "fixture_tool.py").string());
}

inline std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Sets ID3v2 fields of an MP3 through mutagen; an empty value removes the field.
inline void TagFile(const std::string& file, const std::map<std::string, std::string>& fields) {
  std::string command = FixtureTool() + " tag " + Quote(file);
  for (const auto& [field, value] : fields) command += " " + field + "=" + Hex(value);
  Must(command);
}

// An 8x8 JPEG of one colour.
inline void MakeJpeg(const std::string& file, int r, int g, int b) {
  Must(FixtureTool() + " jpeg " + Quote(file) + " " + std::to_string(r) + " " + std::to_string(g) + " " +
       std::to_string(b));
}

// PIL's decoding of a picture: size and mode, then the pixels in hex.
inline std::string Pixels(const std::string& file) { return Must(FixtureTool() + " pixels " + Quote(file)); }

}  // namespace exportkit
