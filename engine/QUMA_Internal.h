// Helpers shared by the engine's source files; not part of its interface.
#pragma once

#include <cstdint>
#include <string>

namespace quma {

// A file (not a folder) of that name exists.
bool FileExists(const std::u16string& Path);
// The file exists and holds no byte.
bool EmptyFile(const std::string& Path);

// The format kind of an MPEG or AAC file (Kind) by what it holds: the kind of another
// container the program reads, else Kind. A file holding a container the program does not
// read keeps Kind, and Refusal names what it holds; else Refusal is empty.
std::uint8_t ContentKind(const std::string& Path, std::uint8_t Kind, std::uint8_t TagMode, std::string& Refusal);

}  // namespace quma
