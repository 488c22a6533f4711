// The bounds the SQL parser keeps on what a script may build, and the first words of their
// refusals: scripts come from users and files, and what would exhaust the stack or the
// memory is refused with a clear error before it does.
#pragma once

#include <string_view>

// Levels of nesting in an expression or a statement (parentheses, functions, joins, query
// expressions): deeper than any real query nests.
constexpr int MaxSQLNesting = 128;
// Values in one IN list (each costs the parser about 500 bytes).
constexpr int MaxSQLInListValues = 10000;

constexpr std::string_view SQLNestedTooDeeply = "SQL expression nested too deeply";
constexpr std::string_view SQLInListTooLong = "SQL IN list longer than";
