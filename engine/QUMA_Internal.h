// Helpers shared by the engine's source files; not part of its interface.
#pragma once

#include <cstdint>
#include <string>

namespace quma {

// A file (not a folder) of that name exists.
bool FileExists(const std::u16string& Path);

}  // namespace quma
