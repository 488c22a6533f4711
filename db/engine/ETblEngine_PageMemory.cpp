// Runs of whole 2 MiB pages cut into slots for the engine's large buffers, given back and trimmed
// as tables close; apart from the cache so that the log and the deflate state share them.
#include "db/engine/ETblEngine_PageMemory.h"

#include <algorithm>
#include <new>
#include <tuple>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define TAGVANE_ENGINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAGVANE_ENGINE_ASAN 1
#endif
#endif
#ifndef TAGVANE_ENGINE_ASAN
#define TAGVANE_ENGINE_ASAN 0
#endif
#if TAGVANE_ENGINE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace enginememory {
#if TAGVANE_ENGINE_ASAN
const std::size_t RedZone = 64;
void Poison(const void* At, std::size_t Bytes) { ASAN_POISON_MEMORY_REGION(At, Bytes); }
void Unpoison(const void* At, std::size_t Bytes) { ASAN_UNPOISON_MEMORY_REGION(At, Bytes); }
#else
const std::size_t RedZone = 0;
void Poison(const void*, std::size_t) {}
void Unpoison(const void*, std::size_t) {}
#endif
}  // namespace enginememory

namespace {
std::size_t StrideOf(std::size_t SlotBytes) {
  // Slots start on a cache line.
  return (SlotBytes + enginememory::RedZone + 63) & ~std::size_t(63);
}

// The slot a buffer of Bytes is cut as. A run holds slots of one size, and its first
// touch costs a whole large page however little of it is used: sizes of which a shared
// run holds equally many are made one (the largest such slot), so that the buffers of
// different owners (a log chunk, a record page, a run of records being written) fill
// the same runs instead of each starting its own. No run holds fewer buffers for it.
std::size_t SlotClassOf(std::size_t Bytes) {
  const std::size_t shared = TaaPageRuns::SharedRunBytes;
  const std::size_t stride = StrideOf(Bytes);
  if (stride > shared) return Bytes;
  const std::size_t perRun = shared / stride;
  return ((shared / perRun) & ~std::size_t(63)) - enginememory::RedZone;
}
}  // namespace

// ---------------------------------------------------------------------------------
// TaaMemoryRegion

TaaMemoryRegion::TaaMemoryRegion(std::size_t Bytes, std::size_t Alignment, bool LargePages)
    : Bytes(Bytes), Alignment(Alignment) {
  Base = static_cast<std::uint8_t*>(::operator new(Bytes, std::align_val_t(Alignment)));
  if (LargePages) madvise(Base, Bytes, MADV_HUGEPAGE);
  enginememory::Poison(Base, Bytes);
}

TaaMemoryRegion::~TaaMemoryRegion() {
  enginememory::Unpoison(Base, Bytes);
  ::operator delete(Base, std::align_val_t(Alignment));
}

void TaaPageMemoryRelease::operator()(std::uint8_t* Buffer) noexcept {
  std::shared_ptr<TaaPageRun> run = std::move(Run);
  if (run) run->ReleaseSlot(Buffer, false);
  else delete[] Buffer;
}

// ---------------------------------------------------------------------------------
// TaaPageRun

namespace {
std::size_t WholeLargePages(std::size_t Bytes) {
  const std::size_t large = TaaPageRuns::LargePageBytes;
  return std::max<std::size_t>((Bytes + large - 1) / large * large, large);
}
}  // namespace

TaaPageRun::TaaPageRun(std::size_t Bytes) : Memory(WholeLargePages(Bytes), TaaPageRuns::LargePageBytes, true) {}

TaaPageRun::~TaaPageRun() = default;

std::size_t TaaPageRun::SlotBytes() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Slot;
}

bool TaaPageRun::Cut(std::size_t SlotBytes) {
  std::lock_guard<std::mutex> guard(Lock);
  if (NeverUsed != Released.size()) return false;
  const std::size_t stride = StrideOf(SlotBytes);
  if (stride > Memory.Bytes) return false;
  Slot = SlotBytes;
  Stride = stride;
  SlotCount = Memory.Bytes / stride;
  NeverUsed = 0;
  Released.clear();
  // Room for every slot, so that a release never allocates.
  Released.reserve(SlotCount);
  return true;
}

std::uint8_t* TaaPageRun::TakeSlot(std::size_t Use, bool* FaultedIn) {
  std::lock_guard<std::mutex> guard(Lock);
  std::uint8_t* slot = nullptr;
  bool faultedIn = false;
  if (!Released.empty()) {
    std::tie(slot, faultedIn) = Released.back();
    Released.pop_back();
  } else if (NeverUsed < SlotCount) {
    // Lowest address first, so that a run partly used touches the fewest large pages.
    slot = Memory.Base + NeverUsed++ * Stride;
  }
  // Only the bytes asked for: a write past them is caught though the slot is larger.
  if (slot) enginememory::Unpoison(slot, std::min(Use, Slot));
  if (FaultedIn) *FaultedIn = faultedIn;
  return slot;
}

void TaaPageRun::ReleaseSlot(std::uint8_t* Slot, bool FaultedIn) noexcept {
  if (!Slot) return;
  enginememory::Poison(Slot, this->Slot);
  std::lock_guard<std::mutex> guard(Lock);
  Released.emplace_back(Slot, FaultedIn);  // room reserved for every slot
}

bool TaaPageRun::Unused() const {
  std::lock_guard<std::mutex> guard(Lock);
  return NeverUsed == Released.size();
}

// ---------------------------------------------------------------------------------
// TaaPageRuns

TaaPageMemory TaaPageRuns::FromHeap(std::size_t Bytes) { return TaaPageMemory(new (std::nothrow) std::uint8_t[Bytes]); }

void TaaPageRuns::Give(TaaPageMemory Buffer, bool FaultedIn) noexcept {
  // Heap memory goes with the handle.
  if (std::shared_ptr<TaaPageRun> run = std::move(Buffer.get_deleter().Run))
    run->ReleaseSlot(Buffer.release(), FaultedIn);
}

TaaPageMemory TaaPageRuns::Take(std::size_t Bytes, bool* FaultedIn) {
  if (FaultedIn) *FaultedIn = false;
  const std::size_t use = std::max<std::size_t>(Bytes, 1);
  Bytes = SlotClassOf(use);
  TaaPageRun* unused = nullptr;
  std::size_t unusedAt = 0;
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    TaaPageRun& run = *Runs[i];
    if (run.SlotBytes() == Bytes)
      if (std::uint8_t* slot = run.TakeSlot(use, FaultedIn)) return TaaPageMemory(slot, TaaPageMemoryRelease{Runs[i]});
    if (run.Bytes() >= StrideOf(Bytes) && run.Unused() && (!unused || run.Bytes() < unused->Bytes())) {
      unused = &run;
      unusedAt = i;
    }
  }
  // A run nothing uses has its memory in place: cut again, it spares a new run's faults.
  if (unused && unused->Cut(Bytes)) {
    // The most recently used runs are looked at first next time.
    std::rotate(Runs.begin() + std::ptrdiff_t(unusedAt), Runs.begin() + std::ptrdiff_t(unusedAt) + 1, Runs.end());
    std::uint8_t* slot = Runs.back()->TakeSlot(use, nullptr);
    return TaaPageMemory(slot, TaaPageMemoryRelease{Runs.back()});
  }
  std::shared_ptr<TaaPageRun> run;
  try {
    run = std::make_shared<TaaPageRun>(std::max(SharedRunBytes, StrideOf(Bytes)));
    run->Cut(Bytes);
    Runs.push_back(run);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::uint8_t* slot = run->TakeSlot(use, nullptr);
  return TaaPageMemory(slot, TaaPageMemoryRelease{std::move(run)});
}

bool TaaPageRuns::GiveRaw(std::uint8_t* Buffer) noexcept {
  for (const auto& run : Runs)
    if (run->Holds(Buffer)) {
      run->ReleaseSlot(Buffer, false);
      return true;
    }
  return false;
}

std::size_t TaaPageRuns::Trim(std::size_t Keep) {
  std::size_t kept = 0;
  // The newest runs last: the oldest unused ones go first.
  for (std::size_t i = Runs.size(); i-- > 0;) {
    if (!Runs[i]->Unused()) continue;
    if (kept + Runs[i]->Bytes() <= Keep) {
      kept += Runs[i]->Bytes();
      continue;
    }
    Runs.erase(Runs.begin() + std::ptrdiff_t(i));
  }
  return kept;
}

std::size_t TaaPageRuns::UnusedBytes() const {
  std::size_t bytes = 0;
  for (const auto& run : Runs)
    if (run->Unused()) bytes += run->Bytes();
  return bytes;
}

std::size_t TaaPageRuns::UnusedCount() const {
  return std::size_t(std::count_if(Runs.begin(), Runs.end(), [](const auto& run) { return run->Unused(); }));
}
