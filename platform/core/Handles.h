// Kernel objects (files, searches, threads, events) behind HANDLE values.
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

#include "platform/core/Errors.h"

template <typename T>
std::shared_ptr<T> core::LookupHandleAs(HANDLE handle) {
  auto typed = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (!typed) SetLastError(ERROR_INVALID_HANDLE);
  return typed;
}
