// Text files read by the shell layer's wide string list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/GroveWideStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GroveWideStrings::TWideStringList list;
  TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  list.LoadFromStream(stream);
  list.SetSorted(true);
  TStringStream out;
  list.SaveToStream(out);
  return 0;
}
