// Arbitrary bytes as a column-layout stream: either refused with the read error and
// the header unchanged, or loaded into a header whose saved stream loads again into the
// same columns in the same positions. (Widths may still move: the auto-size rule
// runs only when a load changes hoAutoResize.)
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "grove/GroveTrees.h"

namespace {

std::string SaveHeader(const TGVHeader& H) {
  TMemoryStream s;
  H.SaveToStream(s);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // One tree per input: a tree left alive at exit would keep the shared worker waiting
  // on objects that exit destroys.
  auto tree = std::make_unique<TBaseGroveTree>(nullptr);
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
  int count = header->Columns()->Count();
  std::vector<TColumnIndex> map = header->Columns()->PositionMap();
  TStringStream again(saved);
  header->LoadFromStream(again);  // a read error here escapes and is reported
  if (header->Columns()->Count() != count || header->Columns()->PositionMap() != map) std::abort();
  return 0;
}
