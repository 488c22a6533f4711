// COM's basics: the task allocator, counted initialisation, the small class registry behind
// CoCreateInstance and IStream over global memory.
#include "platform/core/Com.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Every task-allocator block starts with a header that keeps its size and a mark, so
// GetSize and DidAlloc can answer and a foreign pointer is told apart.
struct alignas(std::max_align_t) TaskBlockHeader {
  // The byte count the caller asked for, without the header; GetSize returns it unchanged.
  SIZE_T Size;
  std::uint64_t Mark;
};
// Written into each block by CoTaskMemAlloc, carried along by realloc, and compared by DidAlloc.
constexpr std::uint64_t TaskBlockMark = 0x5441534B4D454D31ull;

// Steps back one whole header from the caller's pointer, so the argument must be exactly what
// CoTaskMemAlloc or CoTaskMemRealloc returned, not an address inside the block and not null.
TaskBlockHeader* TaskHeaderOf(void* block) { return static_cast<TaskBlockHeader*>(block) - 1; }

// Puts the CoTaskMem functions behind IMalloc, so blocks from either route can be mixed. AddRef
// and Release return constants and leave the inherited count alone, so no number of Release calls
// deletes the shared object.
class TaskAllocator final : public ComObject<IMalloc> {
public:
  void* Alloc(SIZE_T bytes) override { return CoTaskMemAlloc(bytes); }
  void* Realloc(void* block, SIZE_T bytes) override { return CoTaskMemRealloc(block, bytes); }
  void Free(void* block) override { CoTaskMemFree(block); }
  SIZE_T GetSize(void* block) override { return block ? TaskHeaderOf(block)->Size : static_cast<SIZE_T>(-1); }
  int DidAlloc(void* block) override {
    if (!block) return -1;
    return TaskHeaderOf(block)->Mark == TaskBlockMark ? 1 : 0;
  }
  void HeapMinimize() override {}
  // The process's one allocator is never freed.
  ULONG Release() override { return 1; }
  ULONG AddRef() override { return 2; }
};

thread_local int ComInitCount = 0;
// Counted apart from ComInitCount, although OleInitialize raises both.
thread_local int OleInitCount = 0;
std::atomic<void (*)()> LastOleUninitializeHook{nullptr};

struct ClassRegistration {
  CLSID Clsid;
  // Holds the reference gained by QueryInterface at registration; CoRevokeClassObject releases it.
  IClassFactory* Factory;
  DWORD Cookie;
};

struct ClassRegistry {
  std::mutex Lock;
  std::vector<ClassRegistration> Entries;
  DWORD NextCookie = 1;
};

// The registry is created on first use and deliberately never deleted, so it still works for code
// that runs during static destruction.
ClassRegistry& Classes() {
  static auto* r = new ClassRegistry;
  return *r;
}

// The global block under one or more streams; freed with the last when asked.
struct StreamBlock {
  HGLOBAL Mem = nullptr;
  bool DeleteOnRelease = false;
  std::mutex Lock;
  ~StreamBlock() {
    if (DeleteOnRelease && Mem) GlobalFree(Mem);
  }
};

// A stream is a position over a shared StreamBlock. Clones share the bytes, the size and the lock
// but move independently. The size is not cached: each operation asks GlobalSize, so growth
// through one clone is seen by the others.
class HGlobalStream final : public ComObject<IStream> {
public:
  explicit HGlobalStream(std::shared_ptr<StreamBlock> block, ULONGLONG pos = 0) : Block(std::move(block)), Pos(pos) {}

  HGLOBAL Mem() const { return Block->Mem; }

  HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && bytes) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(Block->Lock);
    SIZE_T size = GlobalSize(Block->Mem);
    // Testing Pos first keeps size - Pos from wrapping when the position lies past the end. With
    // size 10, Pos 8 and 5 bytes asked, n is 2 and the result is S_FALSE; at the end n is 0, also
    // S_FALSE.
    ULONG n = Pos >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(bytes, size - Pos));
    if (n) {
      auto* p = static_cast<const char*>(GlobalLock(Block->Mem));
      if (!p) return E_HANDLE;
      std::memcpy(buffer, p + Pos, n);
      GlobalUnlock(Block->Mem);
      Pos += n;
    }
    if (read) *read = n;
    return n == bytes ? S_OK : S_FALSE;
  }

  HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && bytes) return STG_E_INVALIDPOINTER;
    if (!bytes) return S_OK;
    std::lock_guard lock(Block->Lock);
    // Grows the block only when the write passes its end. With size 4, Pos 10 and 3 bytes, the
    // block becomes 13 bytes, and Resize zeroes the gap at offsets 4 to 9. This must come before
    // GlobalLock, since resizing may move the memory.
    if (Pos + bytes > GlobalSize(Block->Mem) && !Resize(Pos + bytes)) return STG_E_MEDIUMFULL;
    auto* p = static_cast<char*>(GlobalLock(Block->Mem));
    if (!p) return E_HANDLE;
    std::memcpy(p + Pos, buffer, bytes);
    GlobalUnlock(Block->Mem);
    Pos += bytes;
    if (written) *written = bytes;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard lock(Block->Lock);
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(Pos); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(GlobalSize(Block->Mem)); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // A position before the start is refused and leaves the pointer where it was.
    if ((move.QuadPart < 0 && base + move.QuadPart < 0) ||
        (move.QuadPart > 0 && base > std::numeric_limits<LONGLONG>::max() - move.QuadPart))
      return STG_E_INVALIDFUNCTION;
    // The checks above keep the sum between 0 and the LONGLONG maximum. A position past the end is
    // accepted and does not grow the block; only a later Write does. From the end of a 10-byte
    // block, a move of -3 gives 7.
    Pos = static_cast<ULONGLONG>(base + move.QuadPart);
    if (position) position->QuadPart = Pos;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    std::lock_guard lock(Block->Lock);
    // Pos stays put, so after shrinking it may lie past the end, where Read gives 0 bytes.
    return Resize(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
  }

  HRESULT CopyTo(IStream* to, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!to) return STG_E_INVALIDPOINTER;
    ULONGLONG left = bytes.QuadPart, done = 0, put = 0;
    char buffer[8192];
    // The block's lock is not held across the loop: Read takes and drops it before Write is
    // called. The mutex is not recursive, so holding it here would deadlock in Read, or in Write
    // when the target is a clone over the same block.
    while (left) {
      ULONG got = 0;
      HRESULT hr = Read(buffer, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof buffer)), &got);
      if (FAILED(hr)) return hr;
      // Running out of source is not an error. Asked for 20000 bytes with 9000 left, the loop
      // copies 8192, then 808, then stops here and answers S_OK.
      if (!got) break;
      done += got;
      left -= got;
      ULONG w = 0;
      hr = to->Write(buffer, got, &w);
      put += w;
      if (FAILED(hr)) return hr;
    }
    if (read) read->QuadPart = done;
    if (written) written->QuadPart = put;
    return S_OK;
  }

  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    std::lock_guard lock(Block->Lock);
    stat->cbSize.QuadPart = GlobalSize(Block->Mem);
    return S_OK;
  }

  HRESULT Clone(IStream** copy) override {
    if (!copy) return STG_E_INVALIDPOINTER;
    // Taken so that Pos is not read while another call on this stream is moving it.
    std::lock_guard lock(Block->Lock);
    *copy = new HGlobalStream(Block, Pos);
    return S_OK;
  }

protected:
  void* QueryMore(REFIID iid) override {
    // ComObject matches only the listed IStream, so its base interface has to be answered here.
    return iid == IID_ISequentialStream ? static_cast<ISequentialStream*>(this) : nullptr;
  }

private:
  // The caller must hold Block->Lock. Sizes beyond SIZE_T are refused before the cast could cut
  // them short.
  bool Resize(ULONGLONG size) {
    if (size > std::numeric_limits<SIZE_T>::max()) return false;
    // Read before the reallocation, since afterwards the old size, where zero filling starts,
    // would be lost.
    SIZE_T old = GlobalSize(Block->Mem);
    if (!GlobalReAlloc(Block->Mem, static_cast<SIZE_T>(size), GMEM_MOVEABLE)) return false;
    if (size > old) {
      auto* p = static_cast<char*>(GlobalLock(Block->Mem));
      if (p) std::memset(p + old, 0, static_cast<SIZE_T>(size - old));
      GlobalUnlock(Block->Mem);
    }
    return true;
  }

  std::shared_ptr<StreamBlock> Block;
  ULONGLONG Pos;
};

}  // namespace

void* CoTaskMemAlloc(SIZE_T bytes) {
  // Keeps the sum with the header from wrapping round to a tiny allocation.
  if (bytes > std::numeric_limits<SIZE_T>::max() - sizeof(TaskBlockHeader)) return nullptr;
  auto* h = static_cast<TaskBlockHeader*>(std::malloc(sizeof(TaskBlockHeader) + bytes));
  if (!h) return nullptr;
  h->Size = bytes;
  h->Mark = TaskBlockMark;
  // The header's size is a multiple of its max_align_t alignment, so the address after it suits
  // any ordinary type.
  return h + 1;
}

// Null acts as a plain allocation, and a size of 0 keeps a valid empty block instead of freeing
// it. On failure the result is null and the old block remains valid and owned by the caller.
void* CoTaskMemRealloc(void* block, SIZE_T bytes) {
  if (!block) return CoTaskMemAlloc(bytes);
  if (bytes > std::numeric_limits<SIZE_T>::max() - sizeof(TaskBlockHeader)) return nullptr;
  auto* h = static_cast<TaskBlockHeader*>(std::realloc(TaskHeaderOf(block), sizeof(TaskBlockHeader) + bytes));
  if (!h) return nullptr;
  h->Size = bytes;
  return h + 1;
}

void CoTaskMemFree(void* block) {
  if (!block) return;
  TaskBlockHeader* h = TaskHeaderOf(block);
  h->Mark = 0;
  std::free(h);
}

HRESULT CoGetMalloc(DWORD context, IMalloc** malloc) {
  if (!malloc) return E_POINTER;
  *malloc = nullptr;
  if (context != 1) return E_INVALIDARG;
  static auto* allocator = new TaskAllocator;
  *malloc = allocator;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
HRESULT CoInitializeEx(void*, DWORD) { return ComInitCount++ == 0 ? S_OK : S_FALSE; }
void CoUninitialize() {
  if (ComInitCount > 0) --ComInitCount;
}
HRESULT OleInitialize(void*) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Answers from the OLE count alone: after a CoInitialize on the same thread, the first
  // OleInitialize still returns S_OK while ComInitCount goes from 1 to 2.
  return OleInitCount++ == 0 ? S_OK : S_FALSE;
}
void OleUninitialize() {
  // The OLE layer is still usable while the hook runs (it flushes the clipboard).
  if (OleInitCount == 1)
    if (void (*hook)() = LastOleUninitializeHook.load()) hook();
  if (OleInitCount > 0) --OleInitCount;
  // Balances the CoInitializeEx made by OleInitialize.
  CoUninitialize();
}

void core::SetLastOleUninitializeHook(void (*hook)()) { LastOleUninitializeHook.store(hook); }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  IClassFactory* f = nullptr;
  // The reference gained here passes to the registry entry, so it is not released in this
  // function.
  if (FAILED(factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&f)))) return E_INVALIDARG;
  ClassRegistry& r = Classes();
  std::lock_guard lock(r.Lock);
  *cookie = r.NextCookie++;
  r.Entries.push_back({clsid, f, *cookie});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IClassFactory* f = nullptr;
  {
    ClassRegistry& r = Classes();
    std::lock_guard lock(r.Lock);
    auto it = std::find_if(r.Entries.begin(), r.Entries.end(),
                           [&](const ClassRegistration& e) { return e.Cookie == cookie; });
    if (it == r.Entries.end()) return CO_E_OBJNOTREG;
    f = it->Factory;
    r.Entries.erase(it);
  }
  // Released after the lock is dropped, because the last Release runs the factory's destructor,
  // which could call back into the registry.
  f->Release();
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IClassFactory> factory;
  {
    ClassRegistry& r = Classes();
    std::lock_guard lock(r.Lock);
    // Searched from the newest entry back: with cookies 1 and 2 for one class, 2 answers, and once
    // it is revoked 1 answers again.
    for (auto it = r.Entries.rbegin(); it != r.Entries.rend(); ++it)
      if (it->Clsid == clsid) {
        // Takes its own reference under the lock, so a revoke on another thread cannot destroy the
        // factory while CreateInstance runs unlocked.
        factory = ComPtr<IClassFactory>(it->Factory);
        break;
      }
  }
  if (!factory) return REGDB_E_CLASSNOTREG;
  return factory->CreateInstance(nullptr, iid, object);
}

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  auto block = std::make_shared<StreamBlock>();
  if (!mem) {
    mem = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!mem) return E_OUTOFMEMORY;
  } else if (GlobalFlags(mem) == GMEM_INVALID_HANDLE) {
    return E_INVALIDARG;
  }
  // Set only once the handle has been accepted, so on the error paths above the StreamBlock
  // destructor finds null and frees nothing.
  block->Mem = mem;
  block->DeleteOnRelease = deleteOnRelease != FALSE;
  *stream = new HGlobalStream(std::move(block));
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* mem) {
  if (!mem) return E_INVALIDARG;
  *mem = nullptr;
  // Recognises the concrete class, so a null stream or another IStream implementation ends in
  // E_INVALIDARG.
  auto* s = dynamic_cast<HGlobalStream*>(stream);
  // The handle is lent, not given: the stream goes on using it, and frees it at the end if it was
  // created with deleteOnRelease.
  if (!s) return E_INVALIDARG;
  *mem = s->Mem();
  return S_OK;
}
