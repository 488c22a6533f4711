// Animated cursor files from untrusted bytes: a clean EReadError (or the icon reader's
// EInvalidGraphic) with the frames read so far, never a crash, a read out of bounds or
// frames made for counts the data cannot hold. What loads is handed on to an icon list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fx/AniFile.h"
#include "fx/IcoList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
  TAnimatedCursorImage a;
  try {
    a.LoadFromStream(s);
  } catch (const EReadError&) {
  } catch (const EInvalidGraphic&) {
  }
  TIconList list;
  a.AssignTo(&list);
  return 0;
}
