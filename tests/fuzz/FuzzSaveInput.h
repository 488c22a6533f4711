// The input of the save fuzzers split into what they need (a byte of choices, the field
// values to write and the file to write them into), and the save checks they share. Kept
// apart so the FLAC, Ogg and WMA targets read their inputs alike and share their seeds' layout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace fuzzsave {

// Byte 0: choices. Byte 1: length N of the values. Bytes 2 .. 2+N: the values, separated
// by '\n'. The rest: the file.
struct Input {
  std::uint8_t Choices = 0;
  std::vector<std::string> Values;
  std::string_view File;

  // Value I, or empty when there are fewer.
  std::string Value(std::size_t I) const { return I < Values.size() ? Values[I] : std::string(); }
};

inline bool Split(const std::uint8_t* data, std::size_t size, Input& in) {
  if (size < 2) return false;
  in.Choices = data[0];
  const std::size_t n = data[1];
  if (size - 2 < n) return false;
  const std::string_view values(reinterpret_cast<const char*>(data + 2), n);
  std::size_t at = 0;
  while (at <= values.size()) {
    const std::size_t end = std::min(values.find('\n', at), values.size());
    in.Values.emplace_back(values.substr(at, end - at));
    at = end + 1;
  }
  in.File = std::string_view(reinterpret_cast<const char*>(data + 2 + n), size - 2 - n);
  return true;
}

// A file of this process in memory-backed storage, named with the given extension.
inline std::string WriteFile(const char* target, const char* extension, std::string_view bytes) {
  const std::string name = "/dev/shm/" + std::string(target) + "." + std::to_string(getpid()) + extension;
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return {};
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return name;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& name) {
  std::string bytes;
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return bytes;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// A value that every writer keeps as it is, so that it must read back the same: letters,
// digits and inner blanks.
inline bool Plain(std::string_view value) {
  if (value.empty() || value.front() == ' ' || value.back() == ' ') return false;
  for (char c : value)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
  return true;
}

// A broken promise: named on the error output, then the run ends as a crash does.
[[noreturn]] inline void Finding(const char* What) {
  std::fprintf(stderr, "finding: %s\n", What);
  std::abort();
}

// Saves the tag into File, or removes it; a save that fails must leave the file's bytes
// Before as they were. True when the save succeeded.
template <class Tag>
bool SaveOrKeep(Tag& tag, const std::string& File, bool Remove, std::string_view Before) {
  if (Remove ? tag.RemoveTag(File) : tag.SaveTag(File)) return true;
  if (ReadFile(File) != Before) Finding("a failed save changed the file");
  return false;
}

// What was read back (Back), saved again, reads into Again the same by Same(Again, Back);
// or that second save fails and leaves the file as it was.
template <class Tag, class Equal>
void SaveAgain(const std::string& File, Tag& Back, Tag Again, Equal Same) {
  const std::string saved = ReadFile(File);
  if (!Back.SaveTag(File)) {
    if (ReadFile(File) != saved) Finding("a failed second save changed the file");
  } else {
    if (!Again.LoadTag(File)) Finding("the file saved twice does not read");
    if (!Same(Again, Back)) Finding("a second save changed the tag");
  }
}

// A Vorbis comment beyond the known fields from values Name and Name + 1, made as the
// reader makes entries: texts end at a zero byte, and one kept without '=' (when NoSeparator)
// is all name.
template <class Tag>
void AddOtherComment(Tag& tag, const Input& in, std::size_t Name, bool NoSeparator) {
  auto& other = tag.OtherComments.Add();
  other.Name = in.Value(Name).substr(0, in.Value(Name).find('\0'));
  other.Value = in.Value(Name + 1).substr(0, in.Value(Name + 1).find('\0'));
  other.NoSeparator = NoSeparator && other.Name.find('=') == std::string::npos;
}

}  // namespace fuzzsave
