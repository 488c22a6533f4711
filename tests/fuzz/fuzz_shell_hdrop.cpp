// File-drop blocks from the clipboard or other programs, read by THDrop.
#include <cstddef>
#include <cstdint>

#include "platform/core/GlobalMemory.h"
#include "platform/ole/DropFiles.h"
#include "shell/GroveClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GroveClipboard::THDrop drop;
  drop.AssignBlock(data, size);
  const int count = drop.FileCount();
  for (int i = 0; i <= count; ++i) drop.FileName(i);
  // What it keeps must be a block the platform reads with the same names.
  if (HGLOBAL copy = drop.GlobalCopy()) {
    if (ReadDropFiles(copy).size() != static_cast<std::size_t>(count)) __builtin_trap();
    GlobalFree(copy);
  }
  return 0;
}
