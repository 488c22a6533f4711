// Reads arbitrary bytes as a table's redo journal. It must be refused or decoded, never
// crash or read outside the bytes; a journal that decodes encodes back to the same bytes
// (its body fully accounted for) when nothing trails it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "db/engine/ETblEngine_Journal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<TaaJournalChange> changes;
  if (!DecodeRedoJournal(Data, Size, changes)) {
    if (!changes.empty()) std::abort();
    return 0;
  }
  const std::vector<std::uint8_t> again = EncodeRedoJournal(changes);
  if (again.size() > Size || std::memcmp(again.data(), Data, again.size()) != 0) std::abort();
  return 0;
}
