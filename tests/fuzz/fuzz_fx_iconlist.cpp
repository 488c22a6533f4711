// The icon list's stored "Icons" record from untrusted bytes: a clean EReadError or
// EInvalidGraphic with the entries read so far, or icons, never a crash, a read out of
// bounds or an allocation of whatever size the bytes claim.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fx/IcoList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
  TIconList list;
  try {
    list.LoadFromStream(s);
  } catch (const EReadError&) {
  } catch (const EInvalidGraphic&) {
  }
  // Whatever was read writes back out.
  TStringStream out;
  list.SaveToStream(out);
  return 0;
}
