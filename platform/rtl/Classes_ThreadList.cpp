// TThreadList: the pointer list behind its own lock.
#include "platform/rtl/Classes.h"

#include <cstdint>

// Add, Clear and Remove hold lock_ for one list operation; LockList returns with it still held, so
// several can run as one.
void TThreadList::Add(void* Item) {
  std::lock_guard guard(lock_);
  if (Duplicates != dupAccept && list_.IndexOf(Item) >= 0) {
    if (Duplicates == dupError)
      throw EListError(Format("List does not allow duplicates ($%.8x)",
                              {std::int64_t(reinterpret_cast<std::uintptr_t>(Item) & 0xFFFFFFFFu)}));
    // With neither dupAccept nor dupError, a repeat is dropped silently.
    return;
  }
  list_.Add(Item);
}

void TThreadList::Clear() {
  std::lock_guard guard(lock_);
  list_.Clear();
}

void TThreadList::Remove(void* Item) {
  std::lock_guard guard(lock_);
  list_.Remove(Item);
}

TList* TThreadList::LockList() {
  lock_.lock();
  return &list_;
}

// Call once per LockList, on the same thread, even if the work between throws.
void TThreadList::UnlockList() { lock_.unlock(); }
