// Arbitrary bytes as a settings file, in the text and the binary form: loading must
// never crash, and whatever loads must save and load again; the text's decoding (UTF-8 or
// UTF-16 with a byte-order mark) gives valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hue/HueIni.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    // What decodes is UTF-8 that decodes again (a byte-order mark inside UTF-16 stays a
    // character); a cut lies inside it.
    const THueIniText text = HueIniTextOf(bytes);
    if (!text.Garbled && (HueIniTextOf(text.Text).Garbled || text.CutAt > text.Text.size())) __builtin_trap();
  }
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
