// The growth policy every growable array of the database layers shares: storage grows
// and shrinks in steps that double (before use) up to a ceiling. Pure helpers over the
// caller's fields.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace dbcommon {

// Sets Count to N; Resize(NewCapacity) reallocates the storage (0 releases it). When
// Resize raises (std::bad_alloc), Count and Capacity keep their values: a capacity
// larger than the storage would let the next append write past it. A growth to an N
// within Room (storage reserved ahead) stops at Room.
template <class ResizeFn>
void GrowthSetCount(std::int32_t N, std::int32_t& Count, std::int32_t& Capacity, std::int32_t& GrowStep,
                    std::int32_t& ShrinkStep, std::int32_t MaxStep, ResizeFn&& Resize, std::int32_t Room = INT32_MAX) {
  N = std::max(N, 0);
  if (N == 0) {
    Resize(0);
    Capacity = 0;
  } else if (N > Capacity) {
    GrowStep = std::min(GrowStep * 2, MaxStep);
    std::int32_t grown = std::max(Capacity + GrowStep, N);
    if (N <= Room) grown = std::min(grown, Room);
    Resize(grown);
    Capacity = grown;
  } else if (N < Count && ShrinkStep < Capacity - N) {
    ShrinkStep = std::min(ShrinkStep * 2, MaxStep);
    Resize(N);
    Capacity = N;
  }
  Count = N;
}

// Resizes a vector to exactly N elements, giving memory back when it shrinks; growing
// within room reserved ahead, nothing moves.
template <class Vec>
void ResizeExactly(Vec& V, std::int32_t N) {
  if (N <= 0 || std::size_t(N) < V.size()) {
    V.resize(std::size_t(std::max(N, 0)));
    V.shrink_to_fit();
    return;
  }
  // Growing, the room is taken at its exact size first: a plain resize would take twice
  // the room.
  if (std::size_t(N) > V.capacity()) V.reserve(std::size_t(N));
  V.resize(std::size_t(N));
}

}  // namespace dbcommon
