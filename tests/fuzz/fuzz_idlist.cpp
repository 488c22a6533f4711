// Item ID lists from outside: a list checked by ILValidate, and the "Shell IDList Array"
// block a drop brings, read by a folder's drop target.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/ClipboardFormats.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/OleData.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

// An item ID list reaches the shell code by two routes: directly once ILValidate accepts it, and
// unchecked inside a data object dragged over the desktop folder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setenv("HOME", "/nonexistent-home", 1);
  // Zero means refused. Otherwise the result serves as the list's length in bytes, so the copy
  // below ends where the checked list ends and trailing input stays out of it.
  const UINT valid = ILValidate(data, size);
  if (valid) {
    std::string copy(reinterpret_cast<const char*>(data), valid);
    auto* list = reinterpret_cast<LPCITEMIDLIST>(copy.data());
    std::vector<shell::ItemData> items;
    shell::ItemsOf(list, &items);
    (void)ShellPathOfIDList(list);
    LPITEMIDLIST clone = ILClone(list);
    if (!ILIsEqual(clone, list)) __builtin_trap();
    ILFree(clone);
  }
  IDataObject* object = CreateBlockDataObject(
      {{RegisterClipboardFormatA("Shell IDList Array"), std::string(reinterpret_cast<const char*>(data), size)}});
  IShellFolder* desktop = nullptr;
  if (SUCCEEDED(SHGetDesktopFolder(&desktop))) {
    IDropTarget* target = nullptr;
    if (SUCCEEDED(desktop->CreateViewObject(nullptr, IID_IDropTarget, reinterpret_cast<void**>(&target))) && target) {
      DWORD effect = DROPEFFECT_COPY;
      target->DragEnter(object, 0, POINTL{}, &effect);
      // The drag enters and leaves without a drop, so the block is examined but no file operation
      // is requested.
      target->DragLeave();
      target->Release();
    }
    desktop->Release();
  }
  object->Release();
  return 0;
}
