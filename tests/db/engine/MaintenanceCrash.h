// What the maintenance crash harness's child and the test share: the table the rounds
// start from and the structure a restructure gives it.
#pragma once

#include <cstdint>
#include <string>

namespace maintenancecrash {

// Table "T": RowNo (auto-increment), Num, Text (string 12), Gone (integer), Data (BLOB),
// index ByNum; Rows rows whose text and BLOB follow from Num (tablecrash::TextOf,
// tablecrash::BlobOf).
inline constexpr const char* Table = "T";
inline constexpr int Rows = 60;

// The restructure: Text is renamed Title in place, Gone is dropped, Extra (string 8)
// added, and the table encrypted with this password.
inline constexpr const char* NewTextField = "Title";
inline constexpr const char* NewPassword = "restructured";

}  // namespace maintenancecrash
