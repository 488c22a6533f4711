// The engine's constant tables: message templates, the map from native error code to
// template, the SQL reserved words, and the page-size presets of a new container.
// Constant after start-up: any thread may read them; nothing here raises.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int ETblMessageCount = 195;
inline constexpr int ETblCodeCount = 313;
inline constexpr int SQLReservedWordCount = 248;

struct TETblCodePair {
  std::int32_t Code;
  std::int32_t MessageIndex;
};

// Templates in Format's notation ("%d", "%s"); some entries are empty.
extern const std::array<const char*, ETblMessageCount> ETblMessages;
// In ascending order of code; every code occurs once.
extern const std::array<TETblCodePair, ETblCodeCount> ETblCodeMap;
// Upper-case words; a word's position is its reserved-word number.
extern const std::array<const char*, SQLReservedWordCount> SQLReservedWords;

// The number of the reserved word Token is (compared after upper-casing), or -1.
std::int32_t ReservedWordNumber(std::string_view Token);

// Page-size presets of a new database container.
enum TDatabaseFileMode : std::uint8_t { dfmCompact = 0, dfmNormal = 1, dfmLarge = 2 };
