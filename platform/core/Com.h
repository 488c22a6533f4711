// COM basics: IUnknown and interface identities, a reference-counted base class, the
// standard HRESULTs, the task allocator, counted initialisation, a small class registry
// for CoCreateInstance, and IStream over a global memory block.
// HRESULT results, never exceptions, cross these interfaces. CoInitialize/OleInitialize
// counts are per thread; the class registry and reference counts are safe from any
// thread. A pointer handed out through an out-parameter carries one reference the
// receiver must Release.
#pragma once

#include <atomic>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/core/GlobalMemory.h"
#include "platform/core/Guids.h"
#include "platform/core/WinTypes.h"

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using SCODE = LONG;

inline constexpr HRESULT MakeComError(DWORD code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT E_NOTIMPL = MakeComError(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeComError(0x80004002u);
inline constexpr HRESULT E_ABORT = MakeComError(0x80004004u);
inline constexpr HRESULT E_UNEXPECTED = MakeComError(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = MakeComError(0x8007000Eu);
inline constexpr HRESULT E_HANDLE = MakeComError(0x80070006u);
inline constexpr HRESULT E_ACCESSDENIED = MakeComError(0x80070005u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeComError(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeComError(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeComError(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeComError(0x800401F0u);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeComError(0x800401FBu);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeComError(0x80030001u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeComError(0x80030009u);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeComError(0x80030070u);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = MakeComError(0x80030057u);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeComError(0x80030008u);
inline constexpr HRESULT STG_E_INVALIDFLAG = MakeComError(0x800300FFu);

// The identities of the interfaces: values fixed once and shared by every module.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID GUID_NULL = {};

// Every interface derives from IUnknown. Objects are created holding one reference for
// their creator and delete themselves when the last reference goes.
struct IUnknown {
  static constexpr const IID& Iid = IID_IUnknown;
  // S_OK and an added reference in *object, or E_NOINTERFACE and null.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

protected:
  ~IUnknown() = default;
};

// The reference-counted base: derive from it with the interfaces an object implements
// (the first one answers for IUnknown); QueryInterface finds each listed interface and
// the interfaces each one derives from when they are listed too. Counting is atomic.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      (FindInterface<Interfaces>(iid, object) || ...);
      if (!*object) *object = QueryMore(iid);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++Refs; }
  ULONG Release() override {
    ULONG left = --Refs;
    if (left == 0) delete this;
    return left;
  }

protected:
  virtual ~ComObject() = default;
  // Interfaces beyond the listed ones (their base interfaces, say); null when none.
  virtual void* QueryMore(REFIID) { return nullptr; }

private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  template <class I>
  bool FindInterface(REFIID iid, void** object) {
    if (iid != I::Iid) return false;
    *object = static_cast<I*>(this);
    return true;
  }
  std::atomic<ULONG> Refs{1};
};

// Holds one reference to an interface and releases it when it goes.
template <class T>
class ComPtr {
public:
  ComPtr() = default;
  // Takes over a reference the caller owns (as a creator's initial one).
  static ComPtr Adopt(T* p) {
    ComPtr r;
    r.P = p;
    return r;
  }
  // Adds a reference of its own.
  explicit ComPtr(T* p) : P(p) {
    if (P) P->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.P) {}
  ComPtr(ComPtr&& o) noexcept : P(std::exchange(o.P, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(P, o.P);
    return *this;
  }
  ~ComPtr() { Reset(); }
  void Reset() {
    if (T* p = std::exchange(P, nullptr)) p->Release();
  }
  T* Get() const { return P; }
  T* operator->() const { return P; }
  explicit operator bool() const { return P != nullptr; }
  // For out parameters: releases what is held and gives the slot.
  T** Put() {
    Reset();
    return &P;
  }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(P, nullptr); }

private:
  T* P = nullptr;
};

// The task allocator: blocks that one module allocates and another frees.
// CoTaskMemAlloc(0) gives a valid block; null when memory runs out. Thread-safe.
void* CoTaskMemAlloc(SIZE_T bytes);
void* CoTaskMemRealloc(void* block, SIZE_T bytes);
void CoTaskMemFree(void* block);

struct IMalloc : IUnknown {
  static constexpr const IID& Iid = IID_IMalloc;
  virtual void* Alloc(SIZE_T bytes) = 0;
  virtual void* Realloc(void* block, SIZE_T bytes) = 0;
  virtual void Free(void* block) = 0;
  // The size of a task-allocator block; (SIZE_T)-1 for null.
  virtual SIZE_T GetSize(void* block) = 0;
  // 1 for a block of the task allocator, 0 for another, -1 when it cannot tell (null).
  virtual int DidAlloc(void* block) = 0;
  virtual void HeapMinimize() = 0;
};
// The process's task allocator (context must be 1); a new reference in *malloc.
HRESULT CoGetMalloc(DWORD context, IMalloc** malloc);

// Initialisation is counted per thread and otherwise does nothing: the first call on a
// thread answers S_OK, the later ones S_FALSE; each needs its uninitialise call.
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2, COINIT_MULTITHREADED = 0x0;
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
HRESULT OleInitialize(void* reserved);
void OleUninitialize();
namespace core {
// Runs on a thread inside its last OleUninitialize, before the count drops (the OLE layer
// flushes what the thread put on the clipboard). One hook per process; null removes it.
void SetLastOleUninitializeHook(void (*hook)());
}  // namespace core

struct IClassFactory : IUnknown {
  static constexpr const IID& Iid = IID_IClassFactory;
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1, CLSCTX_INPROC_HANDLER = 0x2, CLSCTX_LOCAL_SERVER = 0x4,
                       CLSCTX_INPROC = 0x3, CLSCTX_ALL = 0x17, CLSCTX_SERVER = 0x15;
inline constexpr DWORD REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1;

// Registers a factory for a class in this process (the registry keeps a reference until
// CoRevokeClassObject with the cookie). When a class is registered twice, the newest
// registration answers until it is revoked. CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// A new object of a registered class; REGDB_E_CLASSNOTREG for any other class (the shell's
// drag-image helper, for one, is not there). Aggregation is not supported.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// The shell's drag-image helper class: never registered here, so callers take the path
// without a drag image.
inline constexpr CLSID CLSID_DragDropHelper = {
    0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};

// Streams.
struct STATSTG {
  LPWSTR pwcsName = nullptr;  // CoTaskMemAlloc'ed; null with STATFLAG_NONAME
  DWORD type = 0;
  ULARGE_INTEGER cbSize{};
  FILETIME mtime{}, ctime{}, atime{};
  DWORD grfMode = 0;
  DWORD grfLocksSupported = 0;
  CLSID clsid{};
  DWORD grfStateBits = 0;
  DWORD reserved = 0;
};
inline constexpr DWORD STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3;
inline constexpr DWORD STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1;
inline constexpr DWORD STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;

struct ISequentialStream : IUnknown {
  static constexpr const IID& Iid = IID_ISequentialStream;
  virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
  static constexpr const IID& Iid = IID_IStream;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT CopyTo(IStream* to, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** copy) = 0;
};

// A stream over a movable global block (a new empty one when `mem` is null). The stream's
// size is the block's size; writing past the end grows the block. With deleteOnRelease
// the block is freed when the last stream over it (clones included) goes.
HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, IStream** stream);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* mem);
