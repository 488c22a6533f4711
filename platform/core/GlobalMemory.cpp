// Global memory blocks behind HGLOBAL handles: allocation, resizing and locking for the clipboard
// and drag and drop.
#include "platform/core/GlobalMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/core/Errors.h"

namespace {

// Keeps a process-wide table that maps each HGLOBAL to the bytes it owns. GlobalAlloc adds an
// entry, the other calls find it by handle, and GlobalFree erases it along with its bytes. Every
// call works on the table under its one mutex. A fixed block's handle is its data address, so new
// storage means a new handle, while a movable block's handle is a counter value that outlives a
// change of buffer.
struct GlobalBlock {
  std::unique_ptr<std::uint8_t[]> data;
  SIZE_T size = 0;
  bool moveable = false;
  UINT locks = 0;
};

struct GlobalTable {
  std::mutex m;
  std::unordered_map<HGLOBAL, GlobalBlock> blocks;
  std::uintptr_t nextMoveable = 0x100000;  // never an address: handles of movable blocks
};

// The table is allocated once and never deleted, so it stays usable while static objects are being
// destroyed at exit.
GlobalTable& Globals() {
  static auto* t = new GlobalTable;
  return *t;
}

std::unique_ptr<std::uint8_t[]> NewBytes(SIZE_T bytes, bool zero) {
  // One byte at least, so every fixed block has an address of its own.
  std::unique_ptr<std::uint8_t[]> p(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]);
  if (p && zero) std::memset(p.get(), 0, bytes ? bytes : 1);
  return p;
}

// The caller must hold t.m, and the returned pointer is good only until that entry is erased.
GlobalBlock* FindGlobal(GlobalTable& t, HGLOBAL h) {
  auto it = t.blocks.find(h);
  return it == t.blocks.end() ? nullptr : &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  auto data = NewBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  GlobalTable& t = Globals();
  std::lock_guard lock(t.m);
  GlobalBlock b;
  b.size = bytes;
  b.moveable = (flags & GMEM_MOVEABLE) != 0;
  // The address has to be read before data is moved into the block on the next line.
  HGLOBAL h = b.moveable ? reinterpret_cast<HGLOBAL>(t.nextMoveable += 8) : static_cast<HGLOBAL>(data.get());
  b.data = std::move(data);
  t.blocks.emplace(h, std::move(b));
  return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  GlobalTable& t = Globals();
  std::lock_guard lock(t.m);
  GlobalBlock* b = FindGlobal(t, mem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // With GMEM_MODIFY the size argument is ignored and the bytes stay where they are.
  if (flags & GMEM_MODIFY) {
    if ((flags & GMEM_MOVEABLE) && !b->moveable) {
      // A fixed block becomes movable: it needs a handle that is not its address.
      GlobalBlock moved = std::move(*b);
      t.blocks.erase(mem);
      moved.moveable = true;
      HGLOBAL h = reinterpret_cast<HGLOBAL>(t.nextMoveable += 8);
      t.blocks.emplace(h, std::move(moved));
      return h;
    }
    return mem;
  }
  // A fixed block would have to move to grow, and its address is its handle.
  if (!b->moveable && bytes > b->size && !(flags & GMEM_MOVEABLE)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Growing swaps the buffer, which would leave pointers from GlobalLock dangling.
  if (b->moveable && b->locks > 0 && bytes > b->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Shrinking in place lowers only the recorded size, so a fixed block cut from 100 to 40 bytes is
  // then refused 80 without GMEM_MOVEABLE.
  if (bytes <= b->size && !b->moveable) {
    b->size = bytes;
    return mem;
  }
  auto data = NewBytes(bytes, false);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(data.get(), b->data.get(), std::min(bytes, b->size));
  // Growing from 10 to 16 bytes clears bytes 10 to 15; without the flag they are left
  // uninitialized.
  if (bytes > b->size && (flags & GMEM_ZEROINIT)) std::memset(data.get() + b->size, 0, bytes - b->size);
  if (!b->moveable) {
    // GMEM_MOVEABLE on a fixed block: it may move, so the handle changes.
    GlobalBlock moved = std::move(*b);
    // Erasing ends the life of *b, so the block was moved out first. It stays fixed, now keyed by
    // its new address.
    t.blocks.erase(mem);
    moved.data = std::move(data);
    moved.size = bytes;
    HGLOBAL h = static_cast<HGLOBAL>(moved.data.get());
    t.blocks.emplace(h, std::move(moved));
    return h;
  }
  b->data = std::move(data);
  b->size = bytes;
  return mem;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  GlobalTable& t = Globals();
  std::lock_guard lock(t.m);
  // The lock count is not consulted: a locked block is freed too.
  if (!t.blocks.erase(mem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  return nullptr;
}

void* GlobalLock(HGLOBAL mem) {
  GlobalTable& t = Globals();
  std::lock_guard lock(t.m);
  GlobalBlock* b = FindGlobal(t, mem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The count stops at 255 so that it fits the low byte GlobalFlags reports.
  if (b->moveable && b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return b->data.get();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  GlobalTable& t = Globals();
  std::lock_guard lock(t.m);
  GlobalBlock* b = FindGlobal(t, mem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // After two locks the first unlock returns TRUE and the second FALSE. A fixed block's count
  // stays 0, so its unlock gives FALSE with NO_ERROR.
  if (b->locks > 0) --b->locks;
  if (b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  GlobalTable& t = Globals();
  std::lock_guard lock(t.m);
  GlobalBlock* b = FindGlobal(t, mem);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return b->size;
}

UINT GlobalFlags(HGLOBAL mem) {
  GlobalTable& t = Globals();
  std::lock_guard lock(t.m);
  GlobalBlock* b = FindGlobal(t, mem);
  return b ? b->locks : GMEM_INVALID_HANDLE;
}

HGLOBAL GlobalHandle(const void* address) {
  GlobalTable& t = Globals();
  std::lock_guard lock(t.m);
  // A linear scan that matches only the start of a block, not an address inside it.
  for (auto& [h, b] : t.blocks)
    if (b.data.get() == address) return h;
  return nullptr;
}
