// What a store keeps of its tables from a close to the next open: a script opens and
// closes its table at every statement, and the next open takes what the last close left
// (an index array, a packed file's chunk entries) instead of reading and checking it
// again. Each item is filed under a name; its taker checks it against what the open read
// from the files (hashes, a root) before using it, so what it holds is what a read would
// give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/common/ETblEngine_Arrays.h"

template <class T>
class TKeptByName {
public:
  // Kept at most, by the bytes each item was filed with: the oldest go first.
  static constexpr std::size_t MaxBytes = std::size_t(64) << 20;

  // Files Item, of Bytes, under Name, in place of whatever was filed there.
  void Keep(const std::string& Name, T Item, std::size_t Bytes) {
    std::list<TEntry> dropped;  // freed after the lock
    std::lock_guard<std::mutex> guard(Lock);
    for (auto it = Entries.begin(); it != Entries.end();)
      if (it->Name == Name) {
        Held -= it->Bytes;
        dropped.splice(dropped.end(), Entries, it++);
      } else {
        ++it;
      }
    if (Bytes > MaxBytes) return;
    Entries.push_front(TEntry{Name, std::move(Item), Bytes});
    Held += Bytes;
    while (Held > MaxBytes) {
      Held -= Entries.back().Bytes;
      dropped.splice(dropped.end(), Entries, std::prev(Entries.end()));
    }
  }
  // What is filed under Name, taken out (none then stays, whether the taker uses it or not).
  std::optional<T> Take(const std::string& Name) {
    std::list<TEntry> taken;
    {
      std::lock_guard<std::mutex> guard(Lock);
      for (auto it = Entries.begin(); it != Entries.end(); ++it)
        if (it->Name == Name) {
          Held -= it->Bytes;
          taken.splice(taken.end(), Entries, it);
          break;
        }
    }
    if (taken.empty()) return std::nullopt;
    return std::move(taken.front().Item);
  }
  std::size_t KeptBytes() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Held;
  }

private:
  struct TEntry {
    std::string Name;
    T Item;
    std::size_t Bytes;
  };
  mutable std::mutex Lock;
  std::list<TEntry> Entries;  // the newest first
  std::size_t Held = 0;
};

// An index array (its entries in key order) with the hashes of its blocks as the table's
// last save wrote them, or as the open read them.
struct TKeptIndexArray {
  std::unique_ptr<TaaIntArray> Array;
  std::vector<std::uint64_t> Hashes;
};
using TKeptIndexArrays = TKeptByName<TKeptIndexArray>;
