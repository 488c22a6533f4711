// Waits of the C++ X11 checks: pump the window system until a state holds, with a hang guard
// that grows with how busy the machine is, as the X11 scripts' wait_until does.
#pragma once

#include <chrono>

#include "platform/gui/WindowDriver.h"

namespace x11wait {

// How many times slower than idle the machine answers now: ten X round trips (xdotool asks
// the server for the pointer) against the 0.2 s they take idle at most; 1 to 20.
inline int Pace() {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) windriver::RunPumping("xdotool getmouselocation >/dev/null 2>&1");
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  const long long pace = ms / 200;
  return pace < 1 ? 1 : pace > 20 ? 20 : static_cast<int>(pace);
}

// Pumps the window system until done() holds; false once the hang guard (idleSeconds grown by
// the pace, taken anew when it runs out on a machine slower than it said) has passed. The
// guard only catches a state that never comes: idle, each takes a fraction of it.
template <class Done>
bool PumpUntil(Done done, int idleSeconds) {
  int pace = Pace();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(idleSeconds * pace);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      const int now = Pace();
      if (now <= pace) return false;
      deadline += std::chrono::seconds(idleSeconds * (now - pace));
      pace = now;
    }
    windriver::PumpFor(50);
  }
  return true;
}

}  // namespace x11wait
