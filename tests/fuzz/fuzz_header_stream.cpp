// Arbitrary bytes as a column-layout stream: either refused with the read error and
// the header unchanged, or loaded into a header that saves and reloads to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "grove/GroveTrees.h"

namespace {

std::string SaveHeader(const TGVHeader& H) {
  TMemoryStream s;
  H.SaveToStream(s);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TBaseGroveTree* tree = new TBaseGroveTree(nullptr);
  TGVHeader* header = tree->Header();
  std::string before = SaveHeader(*header);
  TStringStream in(std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    header->LoadFromStream(in);
  } catch (const EReadError&) {
    if (SaveHeader(*header) != before) std::abort();
    return 0;
  }
  std::string saved = SaveHeader(*header);
  TStringStream again(saved);
  header->LoadFromStream(again);
  if (SaveHeader(*header) != saved) std::abort();
  return 0;
}
