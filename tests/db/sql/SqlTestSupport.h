// Helpers of the SQL engine's tests over real tables.
#pragma once

#include <string>

#include "db/common/ETblExcept.h"

namespace sqltest {

// The native code of the ETblException Call raises; -1 when it raises none.
template <class F>
int NativeOf(F&& Call) {
  try {
    Call();
  } catch (const ETblException& e) {
    return e.NativeError;
  }
  return -1;
}

// "code|message" of the ETblException Call raises; "" when it raises none.
template <class F>
std::string ErrorOf(F&& Call) {
  try {
    Call();
  } catch (const ETblException& e) {
    return std::to_string(e.NativeError) + "|" + e.Message;
  }
  return "";
}

}  // namespace sqltest
