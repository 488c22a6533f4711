// Method thunks (a system callback landing on an object) and the two platform tests the
// shell modules branch on.
#pragma once

#include <cstdint>

#include "platform/core/WinTypes.h"
#include "platform/gui/WinUser.h"

namespace GroveUtilities {

// The routine a thunk reaches: the object first, then the callback's own arguments
// (up to four pointer-sized values; unused ones are 0).
using TStdCallTarget = std::intptr_t (*)(void* Object, std::uintptr_t A1, std::uintptr_t A2, std::uintptr_t A3,
                                         std::uintptr_t A4);

// A closure binding one object to one routine. Made by MakeStdCallMethodThunk, released
// by FreeStdCallMethodThunk; not copyable. Its window procedure is made on first use.
struct TStdCallThunk {
  void* Object = nullptr;
  TStdCallTarget Target = nullptr;
  WNDPROC WindowProc = nullptr;
};
using PStdCallThunk = TStdCallThunk*;

// A new thunk for (Object, Target); the caller frees it with FreeStdCallMethodThunk.
PStdCallThunk MakeStdCallMethodThunk(void* Object, TStdCallTarget Target);
// Releases the thunk and its window procedure; null is ignored.
void FreeStdCallMethodThunk(PStdCallThunk Thunk);
// Calls Target(Object, args...) through the thunk, as a system callback would.
std::intptr_t CallStdCallThunk(PStdCallThunk Thunk, std::uintptr_t A1 = 0, std::uintptr_t A2 = 0, std::uintptr_t A3 = 0,
                               std::uintptr_t A4 = 0);
// The thunk as a window procedure: Target(Object, hwnd, msg, wParam, lParam). Null when
// the platform has no procedure slot left.
WNDPROC StdCallThunkWindowProc(PStdCallThunk Thunk);
// A thread entry routine: give it the thunk as its parameter; runs Target(Object, 0, …).
DWORD StdCallThunkThreadEntry(void* Thunk);

// The platform is of the NT family (version 5.1): always true here.
bool IsShellWide();
// The first 9x release: never here.
bool IsWindows95Gold();

}  // namespace GroveUtilities
