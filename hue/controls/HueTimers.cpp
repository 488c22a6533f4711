// A form-less timer: enabling it and receiving its ticks through a hidden utility window.
#include "hue/controls/HueTimers.h"

#include "hue/HueTools.h"

TCustomElTimer::TCustomElTimer() = default;
TCustomElTimer::~TCustomElTimer() = default;

void TCustomElTimer::SetEnabled(bool Value) { FEnabled = Value; }

// The handler runs before a one-time timer stops, so it still sees the timer enabled and may
// change OneTime for this very tick.
void TCustomElTimer::Tick() {
  DoTimer();
  if (OneTime) SetEnabled(false);
}

void TCustomElTimer::DoTimer() {
  if (OnTimer) OnTimer(this);
}

THueTimer::THueTimer() = default;

// Stops here because the base destructor can no longer reach this class's SetEnabled.
THueTimer::~THueTimer() { SetEnabled(false); }

void THueTimer::SetEnabled(bool Value) {
  if (Value == Enabled()) return;  // a running timer keeps its period
  if (Value) {
    if (!FWnd) FWnd = CreateUtilWindow(this, [this](TMessage& Message) { WndProc(Message); });
    // Interval is read only at this point; a new value takes effect after disabling and enabling
    // again.
    FTimerID = SetTimer(FWnd, reinterpret_cast<UINT_PTR>(this), Interval, nullptr);
  } else {
    // KillTimer needs the window, so it comes first.
    KillTimer(FWnd, FTimerID);
    if (FWnd) DestroyUtilWindow(FWnd);
    FWnd = nullptr;
  }
  TCustomElTimer::SetEnabled(Value);
}

void THueTimer::WndProc(TMessage& Message) {
  if (Message.Msg == WM_TIMER) {
    Tick();
    Message.Result = 0;
    return;
  }
  Message.Result = DefWindowProcW(FWnd, Message.Msg, Message.WParam, Message.LParam);
}
