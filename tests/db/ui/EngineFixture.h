// The engine's side of the window tests, in a header free of the engine's and the
// window layer's names (they collide); EngineFixture.cpp is built outside the unity
// batches.
#pragma once

#include <functional>
#include <string>

namespace dbuitest {

// A folder table "Big" of Rows rows; AddIndex on it with the engine's windows installed.
// Seen is called after each report of the build has reached the window, with whether
// the table's controls were disabled then. Returns the number of records indexed.
int AddIndexWithWindow(const std::string& Folder, int Rows,
                       const std::function<void(bool Start, bool Finish, int Percent, bool ControlsDisabled)>& Seen);

// A container at Path (password Outer) with the encrypted table "Secret" (password
// TablePassword, Rows rows with BLOBs), closed; then RepairDatabase with the engine's
// windows installed. Log gets the repair's log; RowsAfter the rows that read back
// whole with TablePassword after it (-1 when the table does not open).
bool RepairWithPasswordWindow(const std::string& Path, const std::string& Outer, const std::string& TablePassword,
                              int Rows, std::string& Log, int& RowsAfter);

// Runs ExecutePassDialog through the engine's hook with a data manager whose password
// is Before; After gets the password the data manager holds afterwards.
bool PromptThroughEngine(const std::string& Name, const std::string& Before, std::string& After);

}  // namespace dbuitest
