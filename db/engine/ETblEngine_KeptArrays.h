// The index arrays of a store's closed tables, each as its table's last save left it, with
// the hashes of its blocks. A script opens and closes a table at every statement: the
// next open takes an array whose hashes are the ones its index file's seal gives, instead
// of reading the array and hashing it again (4 MB a statement on a table of a million
// rows). An array is taken only when its hashes and length are the seal's, so what it
// holds is what a read of the file would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/common/ETblEngine_Arrays.h"

class TKeptIndexArrays {
public:
  // Kept at most: the oldest go first.
  static constexpr std::size_t MaxBytes = std::size_t(64) << 20;

  // Array (its Count entries in key order) of index Index of the table whose index file is
  // File, saved with blocks hashing to Hashes. Replaces one kept for the same index.
  void Keep(const std::string& File, const std::string& Index, std::unique_ptr<TaaIntArray> Array,
            std::vector<std::uint64_t> Hashes);
  // The array kept for that index when it holds Records entries whose blocks hash to
  // Hashes, taken out; else null (and any kept for it let go: the file changed).
  std::unique_ptr<TaaIntArray> Take(const std::string& File, const std::string& Index, std::int32_t Records,
                                    const std::vector<std::uint64_t>& Hashes);
  std::size_t KeptBytes() const;

private:
  struct TKept {
    std::string File, Index;
    std::unique_ptr<TaaIntArray> Array;
    std::vector<std::uint64_t> Hashes;
  };
  static std::size_t BytesOf(const TKept& K);
  mutable std::mutex Lock;
  std::list<TKept> Kept;  // the newest first
  std::size_t Bytes = 0;
};
