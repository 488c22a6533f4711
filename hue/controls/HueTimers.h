// A small timer object that needs no form: a hidden utility window of its own receives
// the ticks. Not a component; the creator frees it. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Controls.h"
#include "platform/rtl/Classes.h"

// The settings and the event of a timer; the base only stores Enabled.
class TCustomElTimer : public TObject {
public:
  TCustomElTimer();
  ~TCustomElTimer() override;
  std::string ClassName() const override { return "TCustomElTimer"; }

  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  // Milliseconds; a change takes effect when the timer is next enabled.
  std::uint32_t Interval = 1000;
  // Stop after the first tick.
  bool OneTime = false;
  TNotifyEvent OnTimer;

  // One tick: DoTimer, then a one-time timer disables itself.
  virtual void Tick();

protected:
  virtual void DoTimer();

private:
  bool FEnabled = false;
};

// The working timer: enabling starts a Windows timer on a fresh utility window (an
// enabled timer keeps its running period); disabling or freeing kills it and destroys
// the window, so no tick comes after.
class THueTimer : public TCustomElTimer {
public:
  THueTimer();
  ~THueTimer() override;
  std::string ClassName() const override { return "THueTimer"; }

  // Starting does not raise: a timer the window system refuses simply never ticks. What
  // OnTimer raises passes through the utility window's dispatch.
  void SetEnabled(bool Value) override;
  // Exists exactly while the timer runs.
  HWND UtilityWindow() const { return FWnd; }

protected:
  void WndProc(TMessage& Message);

private:
  UINT_PTR FTimerID = 0;
  HWND FWnd = nullptr;
};
