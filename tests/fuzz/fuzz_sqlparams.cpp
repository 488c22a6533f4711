// SQL parameter scanning and the date, time and number readers take text from
// scripts and users; none may read past the text or loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/DB.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TParams params;
  std::string replaced = params.ParseSQL(text, true);
  // Every parameter became one "?", so the text can only shrink.
  if (replaced.size() > text.size()) __builtin_trap();
  if (SQLParamNames(text).size() != static_cast<std::size_t>(params.Count())) __builtin_trap();
  TDateTime dt;
  TryStrToDateTime(text, dt);
  TryStrToDate(text, dt);
  TryStrToTime(text, dt);
  double d;
  TryStrToFloat(text, d);
  return 0;
}
