// Arbitrary bytes as a settings file, in the text and the binary form: loading must
// never crash, and whatever loads must save and load again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hue/HueIni.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    THueIniFile ini;
    if (ini.LoadFromText(bytes)) {
      std::string saved = ini.SaveToText();
      THueIniFile again;
      if (!again.LoadFromText(saved)) __builtin_trap();
    }
  }
  {
    THueIniFile ini;
    if (ini.LoadFromBinary(bytes)) {
      std::string saved = ini.SaveToBinary();
      THueIniFile again;
      if (!again.LoadFromBinary(saved)) __builtin_trap();
    }
  }
  return 0;
}
