// TQorDataManager::SaveTable: an in-memory table written back to its database.
#include "db/engine/ETblEngine.h"

void TQorDataManager::SaveTable() {
  if (!DatabaseManager) throw Exception("TQorDataManager.SaveTable - the table has no database.");
  // The loop below copies whole files, so changes still held in buffers must reach those files
  // first.
  FlushBuffers();
  SaveIndexesIfStale();
  std::vector<std::string> extensions;
  if (HasBLOBs) extensions = {".bdf", ".bif"};
  extensions.push_back(".idx");
  // Goes last, so if an earlier copy throws, this call has not touched the stored .dat.
  extensions.push_back(".dat");
  for (const std::string& e : extensions) DatabaseManager->SaveFileFromMemory(TableName + e);
}
