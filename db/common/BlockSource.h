// Where the database layers' large arrays take their memory. The table engine gives
// its arrays the memory its store keeps from table to table: fresh memory costs a page
// fault per 4 KiB when first written, more than filling the array itself.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace dbcommon {

class TBlockSource {
public:
  virtual ~TBlockSource() = default;
  // Bytes of memory aligned for any type; null when there is none.
  virtual void* TakeBlock(std::size_t Bytes) = 0;
  // Takes back a block TakeBlock gave (Bytes as asked for); false for any other block.
  virtual bool GiveBlock(void* Block, std::size_t Bytes) noexcept = 0;
};

// An allocator for standard containers: blocks of at least FromBytes come from the
// source when there is one, the rest (and all when the source has none) from the heap.
// It holds its source, so a container's memory never outlives it.
template <class T>
class TSourceAllocator {
public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;
  static constexpr std::size_t FromBytes = std::size_t(64) << 10;

  TSourceAllocator() noexcept = default;
  explicit TSourceAllocator(std::shared_ptr<TBlockSource> Source) noexcept : Source(std::move(Source)) {}
  template <class U>
  TSourceAllocator(const TSourceAllocator<U>& Other) noexcept : Source(Other.Source) {}

  T* allocate(std::size_t N) {
    const std::size_t bytes = N * sizeof(T);
    if (Source && bytes >= FromBytes)
      if (void* block = Source->TakeBlock(bytes)) return static_cast<T*>(block);
    return std::allocator<T>().allocate(N);
  }
  void deallocate(T* P, std::size_t N) noexcept {
    const std::size_t bytes = N * sizeof(T);
    if (!(Source && bytes >= FromBytes && Source->GiveBlock(P, bytes))) std::allocator<T>().deallocate(P, N);
  }
  template <class U>
  bool operator==(const TSourceAllocator<U>& Other) const noexcept {
    return Source == Other.Source;
  }

  std::shared_ptr<TBlockSource> Source;
};

}  // namespace dbcommon
