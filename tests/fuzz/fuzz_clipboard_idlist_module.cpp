// Dropped "Shell IDList Array" blocks read by the drag manager's ID-list module, as a global
// block of exactly the input's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/core/Com.h"
#include "platform/core/GlobalMemory.h"
#include "shell/ClipboardObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return 0;
  if (size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
  ClipboardObjects::IShellIDListModule* ids = ClipboardObjects::NewShellIDListModule();
  ids->LoadFromHGlobal(block);
  GlobalFree(block);
  const int count = ids->Count();
  CoTaskMemFree(ids->FolderIDList());
  for (int i = 0; i <= count; ++i) {
    CoTaskMemFree(ids->ItemIDList(i));
    CoTaskMemFree(ids->AbsoluteIDList(i));
  }
  GrovePIDLTools::TPIDLList lists;
  ids->GetIDLists(lists);
  if (count > 0 && lists.Count() != count + 1) __builtin_trap();
  // The kept block is one the module reads back whole.
  if (HGLOBAL copy = ids->SaveToHGlobal()) {
    ClipboardObjects::IShellIDListModule* again = ClipboardObjects::NewShellIDListModule();
    again->LoadFromHGlobal(copy);
    if (again->Count() != count) __builtin_trap();
    again->Release();
    GlobalFree(copy);
  }
  ids->Release();
  return 0;
}
