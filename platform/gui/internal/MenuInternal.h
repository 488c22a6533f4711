// Inside the menus: the objects behind HMENU handles, shared by the menu calls and the
// pop-up menu loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/WinUser.h"

namespace menus {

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

struct Menu {
  bool popup = true;
  std::vector<Item> items;
};

// The menu behind a handle, or null (the caller holds no lock: menus belong to the
// thread that uses them).
Menu* Get(HMENU h);

// The mnemonic of a text: the character after a single "&", upper-cased; 0 when none.
char16_t Mnemonic(const std::u16string& text);
char16_t UpperUnit(char16_t c);

}  // namespace menus
