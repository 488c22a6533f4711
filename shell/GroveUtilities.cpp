// Method thunks for system callbacks on objects, and the two platform tests of the shell modules.
#include "shell/GroveUtilities.h"

namespace GroveUtilities {

PStdCallThunk MakeStdCallMethodThunk(void* Object, TStdCallTarget Target) {
  // The new thunk has no window procedure yet; StdCallThunkWindowProc adds one only when it is
  // first asked for.
  auto* thunk = new TStdCallThunk;
  thunk->Object = Object;
  thunk->Target = Target;
  return thunk;
}

void FreeStdCallMethodThunk(PStdCallThunk Thunk) {
  if (!Thunk) return;
  // The window procedure holds a pointer to this thunk, so it is destroyed before the memory it
  // points to.
  if (Thunk->WindowProc) DestroyWindowProcThunk(Thunk->WindowProc);
  delete Thunk;
}

std::intptr_t CallStdCallThunk(PStdCallThunk Thunk, std::uintptr_t A1, std::uintptr_t A2, std::uintptr_t A3,
                               std::uintptr_t A4) {
  return Thunk->Target(Thunk->Object, A1, A2, A3, A4);
}

WNDPROC StdCallThunkWindowProc(PStdCallThunk Thunk) {
  // The procedure is kept and returned again on later calls. A null from a failed creation is not
  // remembered as a result, so the next call tries again.
  if (!Thunk->WindowProc) {
    Thunk->WindowProc = CreateWindowProcThunk(
        [Thunk](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
          return static_cast<LRESULT>(CallStdCallThunk(Thunk, reinterpret_cast<std::uintptr_t>(hwnd), msg,
                                                       static_cast<std::uintptr_t>(wParam),
                                                       static_cast<std::uintptr_t>(lParam)));
        },
        true);
  }
  return Thunk->WindowProc;
}

// The four arguments take their default of 0, and the result is cut to the 32 bits of a thread
// exit code.
DWORD StdCallThunkThreadEntry(void* Thunk) {
  return static_cast<DWORD>(CallStdCallThunk(static_cast<PStdCallThunk>(Thunk)));
}

bool IsShellWide() { return true; }
bool IsWindows95Gold() { return false; }

}  // namespace GroveUtilities
