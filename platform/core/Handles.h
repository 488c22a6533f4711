// Kernel objects (files, searches, threads, events) behind HANDLE values.
// Any thread may register, look up, release and close handles; a handle closed on one
// thread while another still uses its object keeps the object alive until that call
// ends. Nothing here raises but std::bad_alloc.
#pragma once

#include <memory>

#include "platform/core/WinTypes.h"

namespace core {

// Every object a HANDLE can stand for. The object lives while its handle is open
// and while any call that looked it up is still using it.
class KernelObject {
public:
  virtual ~KernelObject() = default;
};

// Enters an object into the process's handle table and returns its new handle.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);

// The object of a handle, or null (and ERROR_INVALID_HANDLE) when the handle is not open
// or stands for another kind of object. Takes no lock shared by the whole process, so
// calls on open handles do not wait on each other.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle);

// Removes a handle from the table; the removed object, or null when it was not open.
std::shared_ptr<KernelObject> ReleaseHandle(HANDLE handle);

}  // namespace core

// Closes a file, thread or event handle.
BOOL CloseHandle(HANDLE handle);

namespace core {

// Owns one open handle and closes it on every way out of its scope. Null and
// INVALID_HANDLE_VALUE both mean "no handle", as the opening calls return either.
// Movable, not copyable; not shared between threads.
class UniqueHandle {
public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  HANDLE Get() const noexcept { return handle_; }
  bool Valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const noexcept { return Valid(); }
  // Gives the handle up without closing it.
  HANDLE Release() noexcept {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  // Closes the handle held (its result is lost: use Close to see it) and takes another.
  void Reset(HANDLE handle = nullptr) noexcept {
    if (Valid()) CloseHandle(handle_);
    handle_ = handle;
  }
  // Closes the handle now; false (with GetLastError) when closing failed, true when none was held.
  bool Close() noexcept {
    HANDLE handle = Release();
    return handle == nullptr || handle == INVALID_HANDLE_VALUE || CloseHandle(handle);
  }

private:
  HANDLE handle_ = nullptr;
};

}  // namespace core

#include "platform/core/Errors.h"

template <typename T>
std::shared_ptr<T> core::LookupHandleAs(HANDLE handle) {
  auto typed = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (!typed) SetLastError(ERROR_INVALID_HANDLE);
  return typed;
}
