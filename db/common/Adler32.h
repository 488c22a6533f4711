// The Adler-32 checksum of RFC 1950, which ends every zlib stream: the BLOB index of a
// large table inflates and deflates megabytes at each open and flush, and the plain sum
// took about a third of the inflating; this one sums 32 bytes a step where the processor
// can.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbcommon {

// Adler continued over Size bytes at Data (1 starts a checksum).
std::uint32_t Adler32(std::uint32_t Adler, const std::uint8_t* Data, std::size_t Size);

// The same one byte at a time, and 32 a step (only when CanAdler32Wide()), for the tests.
std::uint32_t Adler32Plain(std::uint32_t Adler, const std::uint8_t* Data, std::size_t Size);
bool CanAdler32Wide();
std::uint32_t Adler32Wide(std::uint32_t Adler, const std::uint8_t* Data, std::size_t Size);

}  // namespace dbcommon
