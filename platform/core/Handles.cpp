// The handle table: kernel objects behind HANDLE values, kept alive by reference while any thread
// still uses one.
#include "platform/core/Handles.h"

#include <atomic>
#include <unordered_map>
#include <vector>

#include "platform/core/Mutex.h"

namespace {

// Handle values are 0x100 + 4n and never reused, so a stale handle cannot reach a
// newer object. The object of handle n sits in slot n mod kSlots; a value is skipped
// when its slot is taken, and only when every slot is taken does an object go to the
// overflow map. Lookups read a slot without taking any lock shared by the process;
// registering and releasing take the table's mutex.
constexpr std::uintptr_t kFirstHandle = 0x100;
constexpr std::size_t kSlots = 1 << 14;

struct HandleEntry {
  std::uintptr_t value;
  std::shared_ptr<core::KernelObject> object;
};

struct HandleTable {
  core::Mutex mutex;
  // Read without the mutex by lookups; stored only with it held.
  std::atomic<std::shared_ptr<const HandleEntry>> slots[kSlots];
  std::vector<bool> taken TAGVANE_GUARDED_BY(mutex) = std::vector<bool>(kSlots, false);
  std::unordered_map<std::uintptr_t, std::shared_ptr<core::KernelObject>> overflow TAGVANE_GUARDED_BY(mutex);
  std::atomic<std::size_t> overflowCount{0};
  std::uintptr_t next TAGVANE_GUARDED_BY(mutex) = 0;  // n of the next handle
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

bool SlotOf(std::uintptr_t value, std::size_t& slot) {
  if (value < kFirstHandle || (value - kFirstHandle) % 4 != 0) return false;
  slot = static_cast<std::size_t>(((value - kFirstHandle) / 4) % kSlots);
  return true;
}

}  // namespace

namespace core {

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  core::MutexLock lock(t.mutex);
  for (std::size_t tries = 0; tries < kSlots; ++tries) {
    const std::uintptr_t n = t.next++;
    const std::size_t slot = static_cast<std::size_t>(n % kSlots);
    if (t.taken[slot]) continue;
    const std::uintptr_t value = kFirstHandle + 4 * n;
    t.taken[slot] = true;
    t.slots[slot].store(std::make_shared<const HandleEntry>(HandleEntry{value, std::move(object)}));
    return reinterpret_cast<HANDLE>(value);
  }
  const std::uintptr_t value = kFirstHandle + 4 * t.next++;
  t.overflow.emplace(value, std::move(object));
  t.overflowCount.store(t.overflow.size());
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& t = Table();
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  std::size_t slot;
  if (SlotOf(value, slot)) {
    std::shared_ptr<const HandleEntry> entry = t.slots[slot].load();
    // The object lives as long as the returned pointer, which shares the entry's life.
    if (entry && entry->value == value) return std::shared_ptr<KernelObject>(entry, entry->object.get());
    if (t.overflowCount.load() != 0) {
      core::MutexLock lock(t.mutex);
      auto it = t.overflow.find(value);
      if (it != t.overflow.end()) return it->second;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

std::shared_ptr<KernelObject> ReleaseHandle(HANDLE handle) {
  HandleTable& t = Table();
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  std::size_t slot;
  if (!SlotOf(value, slot)) return nullptr;
  core::MutexLock lock(t.mutex);
  std::shared_ptr<const HandleEntry> entry = t.slots[slot].load();
  if (entry && entry->value == value) {
    t.slots[slot].store(nullptr);
    t.taken[slot] = false;
    return entry->object;
  }
  auto it = t.overflow.find(value);
  if (it == t.overflow.end()) return nullptr;
  auto object = std::move(it->second);
  t.overflow.erase(it);
  t.overflowCount.store(t.overflow.size());
  return object;
}

}  // namespace core

BOOL CloseHandle(HANDLE handle) {
  // The object is destroyed here, outside the table's lock, unless a call on
  // another thread still holds it.
  std::shared_ptr<core::KernelObject> object = core::ReleaseHandle(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
