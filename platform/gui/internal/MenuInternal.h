// Inside the menus: the objects behind HMENU handles, shared by the menu calls and the
// pop-up menu loop. Only platform/gui sources include it. The menu table owns every
// Menu until DestroyMenu (which frees its sub-menus too); the table's lock guards only
// the lookup, so a menu is used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/WinUser.h"

namespace menus {

// One entry: its MFT_ type, MFS_ state, command id, sub-menu (owned by the table),
// application data, text and bitmaps (the caller's; never deleted here).
struct Item {
  UINT type = MFT_STRING;
  UINT state = 0;  // MFS_
  UINT id = 0;
  HMENU sub = nullptr;
  ULONG_PTR data = 0;
  std::u16string text;
  HBITMAP bitmap = nullptr, checked = nullptr, unchecked = nullptr;
  bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
  bool Disabled() const { return (state & MFS_GRAYED) != 0; }
};

// A menu bar (popup false) or a pop-up menu, its entries in order.
struct Menu {
  bool popup = true;
  std::vector<Item> items;
};

// The menu behind a handle, or null (the caller holds no lock: menus belong to the
// thread that uses them).
Menu* Get(HMENU h);

// The mnemonic of a text: the character after a single "&", upper-cased; 0 when none.
char16_t Mnemonic(const std::u16string& text);
// One UTF-16 unit with ASCII letters upper-cased (other units unchanged).
char16_t UpperUnit(char16_t c);

}  // namespace menus
