// Memory for the engine's large buffers (record pages, the buffer log's chunks, the
// deflate state), carved from runs of whole 2 MiB pages with large pages asked for.
//
// A fresh 4 KiB page costs a fault when first written, about 10 us on a virtual
// machine: filling a record page or a log chunk cost more in faults than in copying.
// The system backs a run's aligned 2 MiB stretches with large pages, one fault each,
// and the address translations of a large table stay within the processor's reach.
// A run holds buffers of one size class at a time, so a released one is taken again
// whole; once no buffer uses it, it can be cut again for any size, its memory in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TaaPageRun;

// Marks memory unusable and usable again under AddressSanitizer (no-ops otherwise), and
// the gap left between neighbouring buffers of one allocation so that a write past a
// buffer's end is caught as one past a separate allocation would be.
namespace enginememory {
extern const std::size_t RedZone;
void Poison(const void* At, std::size_t Bytes);
void Unpoison(const void* At, std::size_t Bytes);
}  // namespace enginememory

// One aligned allocation from the heap (memory an earlier table gave back is reused
// without new page faults), poisoned until its parts are handed out. With LargePages
// the system is asked to back it with large pages: only a hint, it works the same
// without them.
class TaaMemoryRegion {
public:
  // Raises std::bad_alloc.
  TaaMemoryRegion(std::size_t Bytes, std::size_t Alignment, bool LargePages);
  ~TaaMemoryRegion();
  TaaMemoryRegion(const TaaMemoryRegion&) = delete;
  TaaMemoryRegion& operator=(const TaaMemoryRegion&) = delete;
  std::uint8_t* Base = nullptr;
  const std::size_t Bytes;

private:
  const std::size_t Alignment;
};

// Gives a buffer back to its run, or to the heap when it has none, and forgets the run:
// a handle reset to heap memory frees it as heap memory.
struct TaaPageMemoryRelease {
  std::shared_ptr<TaaPageRun> Run;
  void operator()(std::uint8_t* Buffer) noexcept;
};

using TaaPageMemory = std::unique_ptr<std::uint8_t[], TaaPageMemoryRelease>;

// One aligned allocation cut into equal slots. It lives while its owner or a buffer
// cut from it holds it.
class TaaPageRun {
public:
  // Room for at least Bytes; raises std::bad_alloc.
  explicit TaaPageRun(std::size_t Bytes);
  ~TaaPageRun();
  TaaPageRun(const TaaPageRun&) = delete;
  TaaPageRun& operator=(const TaaPageRun&) = delete;
  std::size_t Bytes() const { return Memory.Bytes; }
  bool Holds(const std::uint8_t* P) const { return P >= Memory.Base && P < Memory.Base + Memory.Bytes; }
  std::size_t SlotBytes() const;
  // Cuts an unused run into slots of SlotBytes (at least one); false when a slot is in use.
  bool Cut(std::size_t SlotBytes);
  // A free slot, null when all are in use, of which Use bytes are used. *FaultedIn
  // tells whether its memory was given back faulted in whole since the run was last cut.
  std::uint8_t* TakeSlot(std::size_t Use, bool* FaultedIn);
  void ReleaseSlot(std::uint8_t* Slot, bool FaultedIn) noexcept;
  bool Unused() const;

private:
  mutable std::mutex Lock;
  TaaMemoryRegion Memory;
  std::size_t Slot = 0;  // bytes of a slot
  std::size_t Stride = 0;  // slot bytes and, under AddressSanitizer, a red zone
  std::size_t SlotCount = 0;
  std::size_t NeverUsed = 0;  // slots from this one on were never handed out
  std::vector<std::pair<std::uint8_t*, bool>> Released;  // with whether faulted in
};

// The runs of one owner (the store's page buffer pool). It takes no lock of its own:
// the owner calls it under its lock. Buffers outlive it safely, each holding its run.
class TaaPageRuns {
public:
  static constexpr std::size_t LargePageBytes = std::size_t(2) << 20;
  // Buffers up to it share runs of this size (one large page: a buffer that stays out
  // keeps the fewest others from being cut again); larger ones get a run of their own.
  static constexpr std::size_t SharedRunBytes = std::size_t(2) << 20;
  // Bytes of uninitialised memory: a free slot of their size class (sizes a shared run
  // holds equally many of are one class), else an unused run cut again (the smallest
  // that has room), else a new run. Null when memory runs out.
  // *FaultedIn as TaaPageRun::TakeSlot gives it.
  TaaPageMemory Take(std::size_t Bytes, bool* FaultedIn = nullptr);
  // Gives Buffer back to its run, or frees it when it has none.
  static void Give(TaaPageMemory Buffer, bool FaultedIn) noexcept;
  // The same from the heap.
  static TaaPageMemory FromHeap(std::size_t Bytes);
  // Gives back a slot's memory taken out of its handle (release()); false when no run
  // holds Buffer.
  bool GiveRaw(std::uint8_t* Buffer) noexcept;
  // Lets unused runs go past Keep bytes of them; returns the bytes of those kept.
  std::size_t Trim(std::size_t Keep);
  std::size_t UnusedBytes() const;
  std::size_t UnusedCount() const;

private:
  std::vector<std::shared_ptr<TaaPageRun>> Runs;
};
