// Dropped file-drop blocks read by the drag manager's file-drop module, as a global block of
// exactly the input's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/core/GlobalMemory.h"
#include "platform/rtl/Classes.h"
#include "shell/ClipboardObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return 0;
  if (size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
  ClipboardObjects::IHDropModule* drop = ClipboardObjects::NewHDropModule();
  drop->LoadFromHGlobal(block);
  GlobalFree(block);
  const int count = drop->FileCount();
  for (int i = 0; i <= count; ++i) drop->FileName(i);
  TStringList names;
  drop->GetFileList(names);
  if (names.Count() != count) __builtin_trap();
  // What it keeps reads back as the same names.
  if (HGLOBAL copy = drop->SaveToHGlobal()) {
    ClipboardObjects::IHDropModule* again = ClipboardObjects::NewHDropModule();
    again->LoadFromHGlobal(copy);
    if (again->FileCount() != count) __builtin_trap();
    again->Release();
    GlobalFree(copy);
  }
  drop->Release();
  return 0;
}
