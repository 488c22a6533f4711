// tagdump FILE…: prints, as one JSON array, what the tag library reads from each file.
// A cross-checking aid for the tests, not a user feature.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tags/QUMA_ID3v2.h"

namespace {

// JSON string literal; text that is not valid UTF-8 is shown byte by byte (\u00XX).
std::string Quote(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  auto escapeByte = [&](unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", c);
    out += buf;
  };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      escapeByte(c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      bool valid = len > 0 && c < 0xF5 && i + len <= text.size();
      for (std::size_t k = 1; valid && k < len; ++k)
        valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (valid) {
        out.append(text.substr(i, len));
        i += len;
      } else {
        escapeByte(c);
        ++i;
      }
    }
  }
  return out + "\"";
}

// A JSON object written member by member.
class Object {
public:
  explicit Object(std::string& out, int indent) : out_(out), indent_(indent) { out_ += "{"; }
  void Raw(std::string_view key, const std::string& json) {
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    out_.append(indent_ + 2, ' ');
    out_ += Quote(key) + ": " + json;
  }
  void Text(std::string_view key, std::string_view value) { Raw(key, Quote(value)); }
  void Number(std::string_view key, std::int64_t value) { Raw(key, std::to_string(value)); }
  void Bool(std::string_view key, bool value) { Raw(key, value ? "true" : "false"); }
  void Close() {
    if (!first_) {
      out_ += "\n";
      out_.append(indent_, ' ');
    }
    out_ += "}";
  }

private:
  std::string& out_;
  int indent_;
  bool first_ = true;
};

// Stream figures of the audio readers, one member per reader as they are added.
std::string DumpStream(const std::string& /*file*/, int indent) {
  std::string out;
  Object o(out, indent);
  o.Close();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tagdump FILE...\n");
    return 2;
  }
  std::string out = "[";
  for (int i = 1; i < argc; ++i) {
    std::string file = argv[i];
    out += i > 1 ? ", " : "";
    Object o(out, 0);
    o.Text("file", file);
    o.Number("id3v2TagSize", ID3v2TagSize(file));
    o.Bool("hasID3v1Tag", HasID3v1Tag(file));
    o.Raw("stream", DumpStream(file, 2));
    o.Close();
  }
  out += "]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
