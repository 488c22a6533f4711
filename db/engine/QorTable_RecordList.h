// The record numbers of a dataset's list, in its order, read and written as a vector.
// The storage keeps room before the items as well as after them: an insert or an erase
// moves the items on its shorter side, half as many on average as a vector moves (a
// delete in a list of 100,000 records moved 200 KB). TaaIntArray keeps its items the
// same way, but its storage follows its growth steps and gives memory back as it
// shrinks; over it, deleting 100 records of a 1,000-record table measured a quarter
// slower. This list keeps its room, as a vector does, uninitialised until written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "db/common/UninitialisedAllocator.h"

class TRecordNumberList {
public:
  using value_type = std::int32_t;
  using iterator = std::int32_t*;
  using const_iterator = const std::int32_t*;

  std::size_t size() const { return Count_; }
  bool empty() const { return Count_ == 0; }
  std::int32_t& operator[](std::size_t I) { return Storage_[First_ + I]; }
  const std::int32_t& operator[](std::size_t I) const { return Storage_[First_ + I]; }
  std::int32_t* data() { return Storage_.data() + First_; }
  const std::int32_t* data() const { return Storage_.data() + First_; }
  iterator begin() { return data(); }
  iterator end() { return data() + Count_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + Count_; }

  // Empties the list; its memory stays.
  void clear() {
    First_ = 0;
    Count_ = 0;
  }
  void reserve(std::size_t N) {
    if (N > Storage_.size() - First_) Regrow(N);
  }
  void push_back(std::int32_t Value) {
    if (First_ + Count_ == Storage_.size()) Regrow(Count_ + 1);
    Storage_[First_ + Count_++] = Value;
  }
  template <class It>
  void assign(It From, It To) {
    clear();
    reserve(std::size_t(To - From));
    std::copy(From, To, begin());
    Count_ = std::size_t(To - From);
  }
  iterator insert(const_iterator At, std::int32_t Value) {
    const std::size_t k = std::size_t(At - begin());
    if (k < Count_ / 2 && First_ > 0) {
      std::memmove(data() - 1, data(), k * sizeof(std::int32_t));
      --First_;
    } else {
      if (First_ + Count_ == Storage_.size()) Regrow(Count_ + 1);
      std::memmove(data() + k + 1, data() + k, (Count_ - k) * sizeof(std::int32_t));
    }
    ++Count_;
    (*this)[k] = Value;
    return begin() + k;
  }
  iterator erase(const_iterator At) {
    const std::size_t k = std::size_t(At - begin());
    if (k < Count_ / 2) {
      std::memmove(data() + 1, data(), k * sizeof(std::int32_t));
      ++First_;
    } else {
      std::memmove(data() + k, data() + k + 1, (Count_ - k - 1) * sizeof(std::int32_t));
    }
    --Count_;
    if (Count_ == 0) First_ = 0;
    return begin() + k;
  }

private:
  // Storage for at least N items, with the items moved to leave a sixteenth of it
  // before them (room for inserts near the front).
  void Regrow(std::size_t N) {
    const std::size_t room = std::max<std::size_t>({N + N / 2, Storage_.size() * 2, 16});
    std::vector<std::int32_t, TUninitialisedAllocator<std::int32_t>> next(room);
    const std::size_t first = room / 16;
    std::copy(begin(), end(), next.begin() + std::ptrdiff_t(first));
    Storage_ = std::move(next);
    First_ = first;
  }

  std::vector<std::int32_t, TUninitialisedAllocator<std::int32_t>> Storage_;
  std::size_t First_ = 0;
  std::size_t Count_ = 0;
};
