// Waits of the C++ X11 checks: pump the window system until a state holds, with a hang guard
// of idle time (IdleWait.h), as the X11 scripts' wait_until does.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

#include "platform/gui/WindowDriver.h"
#include "tests/support/IdleWait.h"

namespace x11wait {

// Pumps the window system until done() holds; false once this process, what it started and
// its X server have sat idle for idleSeconds without it (ten times that of wall for a program
// that never rests). The guard only catches a state that never comes: idle, each step takes a
// fraction of it, and a loaded machine stretches it only while the program works.
template <class Done>
bool PumpUntil(Done done, int idleSeconds) {
  return idlewait::WaitUntil(done, std::chrono::seconds(idleSeconds), [] { windriver::PumpFor(50); });
}

}  // namespace x11wait
