// Registry roots of the settings store's registry form and the key-name check of
// the sound map.
#pragma once

#include <string_view>

// The registry root a store's registry form is based at.
enum TRegRootType {
  rrtUnknown,
  rrtHKEY_CLASSES_ROOT,
  rrtHKEY_CURRENT_USER,
  rrtHKEY_LOCAL_MACHINE,
  rrtHKEY_USERS,
  rrtHKEY_CURRENT_CONFIG
};

// False when the name holds a character below the blank, "*" or "?".
bool IsValidKeyName(std::string_view Name);
