// Menu animation: a popup slides or fades in. The window's finished image is captured
// once; a worker thread measures time and picks the steps; the UI thread applies each
// step to the window. At most one animation runs in the process; starting one finishes
// the one before.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/Controls.h"
#include "platform/gui/WinUser.h"

// Sent (never waited for) by the worker to the animated window: LParam is the sequence
// number of the animation that sent it.
inline constexpr UINT TBM_ANIMATIONSTEP = WM_USER + 1365;

// Starts animating Wnd over Time ms: fading when Fade and layered windows can be
// updated, else sliding in the direction bits (1 left, 2 right, 4 down, 8 up). Shows
// the window. UI thread.
void StartMenuAnimation(HWND Wnd, int Time, bool Fade, int Directions);
// Finishes the running animation at once when Wnd is null or is the animated window:
// waits for the worker, then shows the whole image. UI thread.
void StopMenuAnimation(HWND Wnd);
// Applies the step a TBM_ANIMATIONSTEP asks for; a stale sequence number is ignored.
void AnimationStep(TMessage& Message);

namespace tbrtest {
// The worker's clock in milliseconds (null: the steady clock).
void SetAnimationClock(std::function<std::int64_t()> Clock);
// Pretends UpdateLayeredWindow is (or is not) there; the next start binds again.
void SetLayeredWindowsBound(bool Bound);
bool AnimationRunning();
HWND AnimatedWindow();
int AnimationCurStep();
bool AnimationFades();
bool AnimationWorkerAlive();
std::uint32_t AnimationSequence();
}  // namespace tbrtest
