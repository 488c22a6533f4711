// The bounds the SQL parser keeps on what a script may build, and the first words of their
// refusals: scripts come from users and files, and what would exhaust the stack or the
// memory is refused with a clear error before it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Levels of nesting in an expression or a statement (parentheses, functions, joins, query
// expressions): deeper than any real query nests.
constexpr int MaxSQLNesting = 128;
// Characters of a name: the longest field or index name a table takes.
constexpr std::size_t MaxSQLNameLength = 253;
// Values in one IN list (each costs the parser about 500 bytes).
constexpr int MaxSQLInListValues = 10000;
// Bytes of one quoted text in a script (a parameter's value is not counted): more than
// any field holds, and each copy the parser and the values make stays small.
constexpr std::size_t MaxSQLLiteralBytes = std::size_t(1) << 20;
// What one query's operators may do in all (TQorWorkBudget): rows their walks read, each
// pair a join compares included, and bytes of rows their work tables hold. A real query
// of the catalogue reads and holds a small part of either; a runaway join reaches one
// within seconds and is refused ("Query result too large").
constexpr std::int64_t MaxSQLRowsRead = 10'000'000;
constexpr std::int64_t MaxSQLWorkBytes = std::int64_t(64) << 20;

constexpr std::string_view SQLNestedTooDeeply = "SQL expression nested too deeply";
constexpr std::string_view SQLInListTooLong = "SQL IN list longer than";
constexpr std::string_view SQLLiteralTooLong = "SQL literal longer than";
