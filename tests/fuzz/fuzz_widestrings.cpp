// Loading a wide string list from arbitrary file bytes, then saving and reloading it:
// no crash, and a saved list reads back line for line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tags/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  TWideStringList list;
  list.LoadFromStream(in);
  TStringStream out;
  list.SaveToStream(out);
  out.SetPosition(0);
  TWideStringList again;
  again.LoadFromStream(out);
  if (again.Unicode() != list.Unicode()) std::abort();
  // 8-bit saves replace lone surrogates; UTF-16 saves keep every unit.
  if (list.Unicode() && !again.Equals(list)) std::abort();
  if (again.Count() != list.Count()) std::abort();
  if (size > 0) {
    list.SetSorted(true);
    for (int i = 1; i < list.Count(); ++i)
      if (LocaleCompareText(list.Get(i - 1), list.Get(i), list.Language()) > 0) std::abort();
  }
  return 0;
}
