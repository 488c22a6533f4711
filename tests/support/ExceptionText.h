// The message of the exception a call raises, for tests that compare texts.
#pragma once

#include <string>

#include "platform/rtl/SysUtils.h"

namespace testsupport {

// Calls Call and returns the Message of the E it raises; "<no exception>" when it raises
// nothing (another exception type passes through).
template <class E = Exception, class F>
std::string MessageOf(F&& Call) {
  try {
    Call();
  } catch (const E& e) {
    return e.Message;
  }
  return "<no exception>";
}

}  // namespace testsupport
