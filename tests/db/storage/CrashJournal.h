// What the crash harness's child process and the test share: the operations the child
// runs on a container, the journal line it writes around each one, and the bytes a
// write puts into a file.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace crashjournal {

// Bytes of a write: a fixed function of a seed, so the test can rebuild them.
inline std::string Bytes(std::uint64_t Seed, std::size_t Count) {
  std::string out(Count, '\0');
  std::uint64_t x = Seed;
  for (std::size_t i = 0; i < Count; ++i) {
    x += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    out[i] = char(z ^ (z >> 31));
  }
  return out;
}

// One operation. Kinds: 'W' write (Path, A = position, B = count, C = byte seed; the
// file is created when missing), 'S' set size (A), 'D' delete, 'N' rename to Path2,
// 'M' make folders, 'R' rebuild the container.
struct Op {
  char Kind = 0;
  std::string Path, Path2;
  std::int64_t A = 0, B = 0;
  std::uint64_t C = 0;

  // "B <kind> <a> <b> <c> <path>|<path2>" (paths hold no '|' or line breaks).
  std::string Line() const {
    std::ostringstream s;
    s << "B " << Kind << ' ' << A << ' ' << B << ' ' << C << ' ' << Path << '|' << Path2 << '\n';
    return s.str();
  }

  static bool Parse(const std::string& Line, Op& O) {
    std::istringstream s(Line);
    std::string tag;
    if (!(s >> tag) || tag != "B") return false;
    if (!(s >> O.Kind >> O.A >> O.B >> O.C)) return false;
    std::string rest;
    std::getline(s, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::size_t bar = rest.find('|');
    if (bar == std::string::npos) return false;
    O.Path = rest.substr(0, bar);
    O.Path2 = rest.substr(bar + 1);
    return true;
  }
};

// The operations the journal says were finished, and the one that was under way when
// the process died (Kind 0 when none).
struct Journal {
  std::vector<Op> Done;
  Op Pending;

  static Journal Read(const std::string& Text) {
    Journal j;
    std::istringstream s(Text);
    std::string line;
    bool open = false;
    while (std::getline(s, line)) {
      if (line == "E") {
        if (open) j.Done.push_back(j.Pending);
        j.Pending = Op();
        open = false;
      } else if (Op o; Op::Parse(line, o)) {
        j.Pending = o;
        open = true;
      }
    }
    if (!open) j.Pending = Op();
    return j;
  }
};

}  // namespace crashjournal
