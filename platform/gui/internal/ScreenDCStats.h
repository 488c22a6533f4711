// What the screen's device context cost so far, for tests: it needs no Qt, so tests
// outside the drawing layer can include it.
#pragma once

#include <cstdint>

namespace wnd {

// How many times a screen DC's picture was composed in this process (a DC composes it
// when its pixels are first read or written, never for measuring).
std::uint64_t ScreenDCCompositions();

}  // namespace wnd
