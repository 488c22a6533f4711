// Display strings of the shell controls: column titles, path errors, change event names.
// Read-only after program start; index the titles by column and the names by event kind.
#pragma once

#include <array>
#include <string>

namespace GroveResources {

// Default column titles, columns 0..9.
extern const std::array<std::u16string, 10> STR_COLUMN_TITLES;
// Path errors of the explorer combo box: the second and third enclose the path not found.
extern const std::u16string STR_INVALIDPATH;
extern const std::u16string STR_ERRORINPATH1;
extern const std::u16string STR_ERRORINPATH2;
// Change event names by event kind 0..19.
extern const std::array<std::u16string, 20> STR_EVENT_NAMES;

}  // namespace GroveResources
