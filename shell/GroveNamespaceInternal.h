// Helpers the sources of the namespace unit share (not for callers).
#pragma once

#include "platform/core/Errors.h"
#include "shell/GroveNamespace.h"

namespace GroveNamespace::internal {

// Critical-error and open-file error boxes suppressed for a scope.
class TErrorModeScope {
public:
  TErrorModeScope() : old_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~TErrorModeScope() { SetErrorMode(old_); }
  TErrorModeScope(const TErrorModeScope&) = delete;
  TErrorModeScope& operator=(const TErrorModeScope&) = delete;

private:
  UINT old_;
};

// Another interface of an object; nil when it has none.
template <class T>
ComPtr<T> QueryAs(IUnknown* Object) {
  ComPtr<T> result;
  if (Object) Object->QueryInterface(T::Iid, reinterpret_cast<void**>(result.Put()));
  return result;
}

// The verb of a context menu's command offset (wide, else 8-bit); false and an empty
// Verb when the menu is null or gives neither.
bool ReadCommandVerb(IContextMenu* Menu, UINT Offset, std::u16string& Verb);

}  // namespace GroveNamespace::internal
