// The larger and smaller of two signed 32-bit integers.
#pragma once

#include <cstdint>

inline std::int32_t LargerOf(std::int32_t A, std::int32_t B) { return A > B ? A : B; }
inline std::int32_t SmallerOf(std::int32_t A, std::int32_t B) { return A < B ? A : B; }
