// Helpers shared by the engine's source files; not part of its interface.
#pragma once

#include <cstdint>
#include <string>

namespace quma {

// A file (not a folder) of that name exists.
bool FileExists(const std::u16string& Path);
// The trimmed text as a decimal number; 0 when it is none.
std::int32_t ParsedNumber(const std::u16string& Text);

}  // namespace quma
