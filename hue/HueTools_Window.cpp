// The family's window helpers: shift state, pumping pending messages, the hidden utility window and
// playing a sound file; apart so that the non-window helpers need no window layer.
#include <memory>

#include "hue/HueTools.h"

namespace {

struct TUtilWindowRecord {
  TObject* Owner;
  THueMessageHandler Handler;
};

// An 8-bit class, as its procedure hands unknown messages to the 8-bit default procedure.
constexpr const char* kUtilClass = "XHueUtilWindow";

}  // namespace

int GetKeyShiftState() {
  int s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= 1;
  if (GetKeyState(VK_MENU) < 0) s |= 2;
  if (GetKeyState(VK_CONTROL) < 0) s |= 4;
  return s;
}

bool PumpOneMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message != WM_QUIT) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void ProcessPendingMessages() {
  while (PumpOneMessage()) {
  }
}

LRESULT UtilWindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* record = reinterpret_cast<TUtilWindowRecord*>(GetWindowLongPtrW(Window, GWL_USERDATA));
  if (record && record->Handler) {
    TMessage m{Msg, WParam, LParam, 0};
    record->Handler(m);
    return m.Result;
  }
  return DefWindowProcA(Window, Msg, WParam, LParam);
}

HWND CreateUtilWindow(TObject* Owner, THueMessageHandler Handler) {
  WNDCLASSA existing;
  bool registered = GetClassInfoA(nullptr, kUtilClass, &existing) != 0;
  if (!registered || existing.lpfnWndProc != UtilWindowProc) {
    if (registered) UnregisterClassA(kUtilClass, nullptr);
    WNDCLASSA wc;
    wc.lpfnWndProc = UtilWindowProc;
    wc.lpszClassName = kUtilClass;
    RegisterClassA(&wc);
  }
  HWND h = CreateWindowExA(WS_EX_TOOLWINDOW, kUtilClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!h) return nullptr;
  auto record = std::make_unique<TUtilWindowRecord>(TUtilWindowRecord{Owner, std::move(Handler)});
  SetWindowLongPtrW(h, GWL_USERDATA, reinterpret_cast<LONG_PTR>(record.release()));
  return h;
}

void DestroyUtilWindow(HWND Window) {
  if (!Window || !IsWindow(Window)) return;
  auto* record = reinterpret_cast<TUtilWindowRecord*>(GetWindowLongPtrW(Window, GWL_USERDATA));
  // The record goes first, so the window's last messages reach the default procedure.
  SetWindowLongPtrW(Window, GWL_USERDATA, 0);
  DestroyWindow(Window);
  delete record;
}

bool PlaySoundFile(const std::string& Sound, HINSTANCE Module, DWORD Flags) {
  (void)Sound, (void)Module, (void)Flags;
  return false;
}
