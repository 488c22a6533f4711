// TTimer: a window-message timer started and stopped as Enabled, Interval and OnTimer change.
#include "platform/gui/ExtCtrls.h"

#include "platform/gui/Forms.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  FWindowHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TTimer::~TTimer() {
  FEnabled = false;
  if (FWindowHandle) {
    KillTimer(FWindowHandle, 1);
    DeallocateHWnd(FWindowHandle);
  }
}

void TTimer::UpdateTimer() {
  if (!FWindowHandle) return;
  KillTimer(FWindowHandle, 1);
  if (FInterval != 0 && FEnabled && FOnTimer && !SetTimer(FWindowHandle, 1, FInterval, nullptr))
    throw EInvalidOperation("Not enough timers available");
}

void TTimer::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t Value) {
  if (FInterval == Value) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

void TTimer::WndProc(TMessage& m) {
  if (m.Msg != WM_TIMER) {
    m.Result = DefWindowProcW(FWindowHandle, m.Msg, m.WParam, m.LParam);
    return;
  }
  try {
    Timer();
  } catch (...) {
    // Reported; a failing handler must not stop the timer's window from dispatching.
    if (Application) Application->HandleException(this);
  }
}
