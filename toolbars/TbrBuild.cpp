// The few calls that make menu and toolbar items at run time: action items, submenus and
// separators.
#include "toolbars/TbrBuild.h"

namespace tbr {

TTbrItem* ActionItem(TTbrCustomItem* Into, TBasicAction* Action, int Index) {
  auto* item = new TTbrItem(nullptr);
  item->SetAction(Action);
  Into->Insert(Index < 0 ? Into->Count() : Index, item);
  return item;
}

TTbrSubmenuItem* Submenu(TTbrCustomItem* Into, const char* Name, const char* Caption) {
  auto* menu = new TTbrSubmenuItem(nullptr);
  menu->SetName(Name);
  menu->SetCaption(Caption);
  Into->Add(menu);
  return menu;
}

void Separator(TTbrCustomItem* Into, int Index) {
  Into->Insert(Index < 0 ? Into->Count() : Index, new TTbrSeparatorItem(nullptr));
}

}  // namespace tbr
