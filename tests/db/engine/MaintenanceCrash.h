// What the maintenance crash harness's child and the test share: the table the rounds
// start from, the structure a restructure gives it, and how they open it.
#pragma once

#include <cstdint>
#include <string>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"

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

// Opens the database of the store at Path (a folder, or a container file known by
// Name) on Owner, and points Table at it and at the table.
inline void OpenCrashTable(TComponent& Owner, bool Container, const std::string& Path, const std::string& Name,
                           TQorTable& Table) {
  auto* db = new TQorDatabase(&Owner);
  const std::string name = Container ? Name : Path;
  db->SetDatabaseName(name);
  if (Container) db->SetDatabaseFileName(Path);
  db->Open();
  Table.SetDatabaseName(name);
  Table.SetTableName(maintenancecrash::Table);
}

}  // namespace maintenancecrash
