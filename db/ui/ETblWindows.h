// The table engine's windows as the engine reaches them, in a header free of both the
// engine's and the window layer's names (their colour and compression constants
// collide), so either side can include it.
#pragma once

#include <cstdint>
#include <string>

class TQorDataManager;

// Fills the engine's hooks: TablePasswordPrompt with ExecutePassDialog and
// IndexBuildWindowHook with ShowIndexBuildProgress.
void InstallTableEngineWindows();

// The table password prompt (EtblPasswordDialog).
bool ExecutePassDialog(TQorDataManager* DataManager, const std::string& Name);
// The index-build window's hook (ETblBuildIndex).
void ShowIndexBuildProgress(const std::string& TableName, bool Start, bool Finish, std::int32_t PercentDone);
// Gives DataManager the password typed (at most 255 characters).
void StoreTablePassword(TQorDataManager* DataManager, const std::string& Password);
