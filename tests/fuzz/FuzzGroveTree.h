// What every tree must hold after a fuzzed load: each node's counters agree with its
// subtree (the program aborts otherwise).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "grove/GroveTrees.h"

namespace fuzzgrove {

struct Sums {
  std::uint32_t Count, Height;
};

inline Sums Walk(PGroveNode Node) {
  std::uint32_t count = 1, shown = 0;
  for (PGroveNode c = Node->FirstChild; c; c = c->NextSibling) {
    Sums s = Walk(c);
    count += s.Count;
    if (c->States & nsVisible) shown += s.Height;
  }
  const std::uint32_t height = Node->NodeHeight + ((Node->States & nsExpanded) ? shown : 0);
  if (Node->TotalCount != count || Node->TotalHeight != height) std::abort();
  return {count, height};
}

}  // namespace fuzzgrove
