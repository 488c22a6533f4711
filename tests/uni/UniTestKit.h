// Helpers the wide-text tests share: hex forms of texts and one run of the Python
// oracle (codec_oracle.py) for a batch of requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace uni_test {

inline std::string Hex(std::string_view Bytes) {
  static const char k[] = "0123456789abcdef";
  std::string r;
  for (unsigned char b : Bytes) {
    r += k[b >> 4];
    r += k[b & 15];
  }
  return r;
}

inline std::string Hex(std::u16string_view Text) {
  std::string bytes;
  for (char16_t c : Text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return Hex(bytes);
}

inline std::string Bytes(const std::string& HexText) {
  std::string r;
  for (std::size_t i = 0; i + 1 < HexText.size(); i += 2)
    r += static_cast<char>(std::stoi(HexText.substr(i, 2), nullptr, 16));
  return r;
}

inline std::u16string Units(const std::string& HexText) {
  std::string b = Bytes(HexText);
  std::u16string r;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2)
    r += static_cast<char16_t>(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
  return r;
}

// Requests for codec_oracle.py, answered all at once by one Python process.
class Oracle {
public:
  void Ask(const std::string& Request) { requests_.push_back(Request); }
  // The answers in request order; fails the test when Python cannot be run.
  std::vector<std::string> Answers() {
    testsupport::TempDir dir;
    {
      std::ofstream f(dir.file("requests.txt"), std::ios::binary);
      for (const auto& r : requests_) f << r << '\n';
    }
    std::string out;
    int status = testsupport::Run("/usr/bin/python3 " TAGVANE_UNI_ORACLE " " + dir.file("requests.txt"), &out);
    EXPECT_EQ(status, 0);
    std::vector<std::string> answers;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    EXPECT_EQ(answers.size(), requests_.size());
    answers.resize(requests_.size());
    requests_.clear();
    return answers;
  }

private:
  std::vector<std::string> requests_;
};

// Random UTF-16 text over every plane: ASCII, two- and three-byte characters, pairs and,
// when Lone, unpaired surrogates.
inline std::u16string RandomText(std::mt19937& Rng, int MaxLength, bool Lone) {
  std::uniform_int_distribution<int> len(0, MaxLength), kind(0, Lone ? 5 : 4);
  std::u16string s;
  for (int n = len(Rng); n > 0; --n) {
    switch (kind(Rng)) {
      case 0: s += static_cast<char16_t>(std::uniform_int_distribution<int>(1, 0x7F)(Rng)); break;
      case 1: s += static_cast<char16_t>(std::uniform_int_distribution<int>(0x80, 0x7FF)(Rng)); break;
      case 2: s += static_cast<char16_t>(std::uniform_int_distribution<int>(0x800, 0xD7FF)(Rng)); break;
      case 3: s += static_cast<char16_t>(std::uniform_int_distribution<int>(0xE000, 0xFFFF)(Rng)); break;
      case 4: {
        char32_t c = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(Rng) - 0x10000;
        s += static_cast<char16_t>(0xD800 + (c >> 10));
        s += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        break;
      }
      default: {
        // One half of a pair on its own (not followed by a low half).
        char16_t u = static_cast<char16_t>(std::uniform_int_distribution<int>(0xD800, 0xDFFF)(Rng));
        if (u < 0xDC00) s += u, s += u'x';
        else if (s.empty() || s.back() < 0xD800 || s.back() > 0xDBFF) s += u;
        break;
      }
    }
  }
  return s;
}

}  // namespace uni_test
