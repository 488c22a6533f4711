// Items made at run time into a menu, a submenu or a toolbar: the few calls that every
// window's menu-building code makes, in one place.
#pragma once

#include "toolbars/TbrItem.h"

class TBasicAction;

namespace tbr {

// A new item bound to Action, appended to Into or inserted at Index.
TTbrItem* ActionItem(TTbrCustomItem* Into, TBasicAction* Action, int Index = -1);
// A new named submenu appended to Into.
TTbrSubmenuItem* Submenu(TTbrCustomItem* Into, const char* Name, const char* Caption);
// A separator appended to Into or inserted at Index.
void Separator(TTbrCustomItem* Into, int Index = -1);

}  // namespace tbr
