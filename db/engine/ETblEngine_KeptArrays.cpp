/*
 * Holds index arrays between a close and the next open in one list, guarded with its byte total by
 * a mutex. Keep moves an array in and Take moves it out, so an array has one owner at a time. What
 * leaves the list is spliced into a local one, to be freed outside the lock.
 */
#include "db/engine/ETblEngine_KeptArrays.h"

#include <utility>

#include "platform/rtl/SysUtils.h"

// Must give the same figure when an item leaves as when it came, or the total drifts.
std::size_t TKeptIndexArrays::BytesOf(const TKept& K) {
  return K.Array->Items.size() * sizeof(std::int32_t) + K.Hashes.size() * sizeof(std::uint64_t);
}

void TKeptIndexArrays::Keep(const std::string& File, const std::string& Index, std::unique_ptr<TaaIntArray> Array,
                            std::vector<std::uint64_t> Hashes) {
  if (!Array) return;
  std::list<TKept> dropped;  // freed after the lock
  std::lock_guard<std::mutex> guard(Lock);
  for (auto it = Kept.begin(); it != Kept.end();)
    if (SameText(it->File, File) && SameText(it->Index, Index)) {
      Bytes -= BytesOf(*it);
      dropped.splice(dropped.end(), Kept, it++);
    } else {
      ++it;
    }
  TKept k{File, Index, std::move(Array), std::move(Hashes)};
  const std::size_t bytes = BytesOf(k);
  // Too large to keep; the older array of this index is already gone by now.
  if (bytes > MaxBytes) return;
  Kept.push_front(std::move(k));
  Bytes += bytes;
  while (Bytes > MaxBytes) {
    Bytes -= BytesOf(Kept.back());
    dropped.splice(dropped.end(), Kept, std::prev(Kept.end()));
  }
}

std::unique_ptr<TaaIntArray> TKeptIndexArrays::Take(const std::string& File, const std::string& Index,
                                                    std::int32_t Records, const std::vector<std::uint64_t>& Hashes) {
  std::list<TKept> taken;
  {
    std::lock_guard<std::mutex> guard(Lock);
    for (auto it = Kept.begin(); it != Kept.end(); ++it)
      if (SameText(it->File, File) && SameText(it->Index, Index)) {
        Bytes -= BytesOf(*it);
        taken.splice(taken.end(), Kept, it);
        break;
      }
  }
  if (taken.empty()) return nullptr;
  TKept& k = taken.front();
  // Compared after unlocking, as the item is already out of the list.
  if (k.Array->Count != Records || k.Hashes != Hashes) return nullptr;
  return std::move(k.Array);
}

std::size_t TKeptIndexArrays::KeptBytes() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Bytes;
}
