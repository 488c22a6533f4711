// The runs of zero bytes a record's packed forms leave out: the write-back log's images
// and a packed table's stored chunks find them the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dbcommon {

// Calls Run(At, End) for each run [At, End) of at least 16 zero bytes of Bytes[From, To),
// in order. A run is found two words at a time from From (a wide slot holding a short text
// is mostly zeros, then sought four words at a time) and stretched to the zero bytes at
// both ends, never back past the end of the run before it or From.
template <class RunFn>
void ForEachZeroRun(const std::uint8_t* Bytes, std::size_t From, std::size_t To, RunFn Run) {
  constexpr std::size_t MinRun = 16;
  const auto word = [Bytes](std::size_t At) {
    std::uint64_t w;
    std::memcpy(&w, Bytes + At, sizeof w);
    return w;
  };
  std::size_t after = From, i = From;  // after: the end of the last run (or From)
  while (i + MinRun <= To) {
    if ((word(i) | word(i + 8)) != 0) {
      i += 8;
      continue;
    }
    std::size_t end = i + MinRun;
    while (end + 32 <= To && (word(end) | word(end + 8) | word(end + 16) | word(end + 24)) == 0) end += 32;
    while (end + 8 <= To && word(end) == 0) end += 8;
    while (i > after && Bytes[i - 1] == 0) --i;
    while (end < To && Bytes[end] == 0) ++end;
    Run(i, end);
    after = i = end;
  }
}

}  // namespace dbcommon
