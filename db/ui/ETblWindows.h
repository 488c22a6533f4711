// The table engine's windows as the engine reaches them, in a header free of both the
// engine's and the window layer's names (their colour and compression constants
// collide), so either side can include it.
//
// All of these run on the window thread (the engine calls its hooks from the dataset's
// user-interface thread). DataManager arguments are borrowed, never freed here.
#pragma once

#include <cstdint>
#include <string>

class TQorDataManager;

// Fills the engine's hooks: TablePasswordPrompt with ExecutePassDialog and
// IndexBuildWindowHook with ShowIndexBuildProgress. Call once at start-up, before any
// table opens: the hooks are plain globals and are read without a lock.
void InstallTableEngineWindows();

// The table password prompt (EtblPasswordDialog): true when the user gave a password
// (OK), false when cancelled, the manager's password then unchanged.
bool ExecutePassDialog(TQorDataManager* DataManager, const std::string& Name);
// The index-build window's hook (ETblBuildIndex).
void ShowIndexBuildProgress(const std::string& TableName, bool Start, bool Finish, std::int32_t PercentDone);
// Gives DataManager the password typed (at most 255 characters).
void StoreTablePassword(TQorDataManager* DataManager, const std::string& Password);
