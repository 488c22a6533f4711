// The engine's side of its windows; built outside the unity batches, as it may not
// meet the window layer's names.
#include "db/ui/ETblWindows.h"

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"

void InstallTableEngineWindows() {
  TablePasswordPrompt = ExecutePassDialog;
  IndexBuildWindowHook = ShowIndexBuildProgress;
}

void StoreTablePassword(TQorDataManager* DataManager, const std::string& Password) {
  if (DataManager) DataManager->Password = Password.substr(0, 255);
}
