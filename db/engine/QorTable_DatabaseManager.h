// TQorDatabaseManager: one physical store in use (a folder of table files, a container
// file, or the in-memory store) and the table-file operations the table layer reaches
// its files through. Every database component connected to the store and every
// dataset with a table open in it is attached to the one manager of the store, which
// frees itself when the last of them leaves.
//
// One thread at a time (the engine's user-interface thread); the attach lists change
// under the engine-wide DatabaseManagerListLock, the store registry takes its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/engine/ETblEngine_Kept.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/storage/ETblFileManage.h"

class TQorDatabase;
class TQorDatasetClient;
class TaaPageBufferPool;

// The files of a table, by extension. The redo journal goes first: a ".dat" without
// its journal could lose a flush.
inline constexpr const char* TableFileExtensions[] = {".jnl", ".bdf", ".bif", ".idx", ".dat"};
// The rename intent of a table: "<old name>.rnm" holding the new name and a line feed
// while the table's files move one by one.
inline constexpr const char* RenameIntentExtension = ".rnm";
// The marks of a table rebuilt from a backup (restructure, repair): "<table>.mnt" holds
// the backup's name while the new table is not whole, "<table>.mnd" once it is.
inline constexpr const char* RebuildIntentExtension = ".mnt";
inline constexpr const char* RebuildDoneExtension = ".mnd";
class TQorSessionManager;

class TQorDatabaseManager : public TObject {
public:
  // The manager of Database's store, registered in the engine's list and reached
  // through the engine's store registry: a container for a DatabaseFileName, the
  // in-memory store for "MEMORY", else the folder Directory. Made on the heap by
  // GetDatabaseManager; it frees itself (FreeIfUnused) or is freed at shut-down.
  explicit TQorDatabaseManager(TQorDatabase* Database);
  // A manager of its own, outside the engine's list, for a store the caller names.
  // StoreMode: pfsDiskStore (Path is a folder), pfsContainerStore (a container file)
  // or pfsMemoryStore (Path names the in-memory store). The registry is not owned.
  TQorDatabaseManager(TPFSManager& Registry, std::string Path, std::uint8_t StoreMode, std::string Password = "",
                      bool ReadOnly = false, bool InMemory = false, TDatabaseFileMode FileMode = dfmNormal);
  // Closes the container store (an in-memory container stays in the registry).
  ~TQorDatabaseManager() override;
  TQorDatabaseManager(const TQorDatabaseManager&) = delete;
  TQorDatabaseManager& operator=(const TQorDatabaseManager&) = delete;
  std::string ClassName() const override { return "TQorDatabaseManager"; }

  // The store of a store type: 0 stands for StoreMode; 3 on an in-memory container is
  // the container itself. Null when it cannot be had (a missing container file, a wrong
  // password, a damaged header): the registry's LastOpenError says which.
  TAbstractPlainFileSystem* GetFileSystem(std::uint8_t StoreType);
  // Opens Name in the store of StoreType. A file opened in the memory store (type 3)
  // without Create and not open there yet is first copied in whole from the database's
  // own store, so an in-memory table starts as the stored one. Raises Exception when
  // there is no store or the store cannot open the file (nothing is left behind in
  // the memory store then). The file belongs to its store; release it with CloseFile.
  TAbstractFile* OpenFile(const std::string& Name, std::uint8_t StoreType, bool Create, bool Exclusive, bool ReadOnly);
  void CloseFile(TAbstractFile* File);
  // False when there is no store.
  bool FileExists(const std::string& Name, std::uint8_t StoreType);
  bool DeleteFile(const std::string& Name, std::uint8_t StoreType);
  bool RenameFile(const std::string& OldName, const std::string& NewName, std::uint8_t StoreType);
  // Moves the present files of table OldName (TableFileExtensions) to NewName as one
  // step: the intent is written first, so that a process killed between two files
  // leaves a rename the next manager of the store completes. A new name's file that
  // exists (other than a change of case), and a journal under the new name even when
  // the table has none (the next open would replay it), is refused with "Error in
  // TQorDataManager.RenameTable - <old file> file cannot be overwritten" before
  // anything moves; a file that cannot be moved raises "... file cannot be renamed."
  // after the files already moved got their old names back.
  void RenameTableFiles(const std::string& OldName, const std::string& NewName, std::uint8_t StoreType);
  // A table moved aside to Backup and built again. Begin (before the move) marks that
  // the store's next manager must give the table back from Backup, should the process
  // end first; Commit (once the new table is written out) marks instead that what is
  // left of Backup goes; End removes the marks. Begin and Commit raise
  // "TQorDatabaseManager.<method> - <file> file cannot be written.".
  void BeginTableRebuild(const std::string& Table, const std::string& Backup, std::uint8_t StoreType);
  void CommitTableRebuild(const std::string& Table, const std::string& Backup, std::uint8_t StoreType);
  void EndTableRebuild(const std::string& Table, std::uint8_t StoreType);
  // Open and close the container store (nothing for other stores and in-memory
  // containers, which live until the end of the run).
  void OpenContainer();
  void CloseContainer();
  // The Password of the attached database that names Path (FindConnectedDatabase);
  // for a manager made without databases, the password it was given.
  std::string GetPassword() const;

  // Attaching database components. The first one decides ReadOnly, InMemory and
  // FileMode and opens the container (a failure to open shows later, as a null
  // GetFileSystem(2)). A later one with another InMemory value raises
  // "TQorDatabaseManager.ConnectDatabase - database is already open with other
  // in-memory mode value.".
  void ConnectDatabase(TQorDatabase* Database);
  // Closes the database's active datasets, detaches it and frees the manager when
  // nothing is left attached. The manager may be gone on return.
  void DisconnectDatabase(TQorDatabase* Database);
  void AttachDataset(TQorDatasetClient* Dataset);
  // Detaches and closes the dataset; the manager may be gone on return.
  void DetachDataset(TQorDatasetClient* Dataset);
  // Frees a registered manager that has nothing attached.
  void FreeIfUnused();
  // Path or an attached database's name equals Key without case.
  bool MatchesKey(const std::string& Key) const;
  // Copies Name from the memory store into the database's own store: written to a
  // new file first, which replaces Name only when complete. Raises
  // "TQorDatabaseManager.SaveFileFromMemory - cannot save file "<Name>": <reason>"
  // and leaves the stored file as it was.
  void SaveFileFromMemory(const std::string& Name);
  // The table names (".dat" files) of the own store; List is cleared first.
  void GetTableNames(TStrings& List);
  // Makes an empty container at Path (nothing for other stores). Raises
  // "TQorDatabaseManager.CreateDatabase - Some datasets are connected.", the
  // missing-folder text, or "... - Cannot create database file "<Path>"".
  void CreateDatabase();
  bool DatabaseExists();

  // Record page buffers of the store's closed tables, for the next opens; let go with
  // the manager.
  TaaPageBufferPool& PageBuffers() { return *PageBufferPool; }
  // The same, held by the arrays that take their memory from it.
  const std::shared_ptr<TaaPageBufferPool>& SharedPageBuffers() const { return PageBufferPool; }
  // The index arrays of the store's closed tables, for the next opens (ETblEngine_Kept.h).
  TKeptIndexArrays& KeptIndexArrays() { return KeptArrays; }
  // The packed tables' chunk entries the same way (see TPackedDatFile::TKeptLayouts).
  TPackedDatFile::TKeptLayouts& KeptPackedLayouts() { return KeptLayouts; }

  std::vector<TQorDatabase*> Databases;
  std::vector<TQorDatasetClient*> DataSets;
  TQorSessionManager* SessionManager = nullptr;

  bool ReadOnly;
  bool InMemory;
  TDatabaseFileMode FileMode;
  bool IsContainer;
  std::string Path;
  std::uint8_t StoreMode;

private:
  std::uint8_t EffectiveStoreType(std::uint8_t StoreType) const;
  // The registry's store of a store type, after finishing the renames and rebuilds a
  // killed process left in it (once per manager and store type).
  TAbstractPlainFileSystem* StoreOf(std::uint8_t StoreType, bool& ReadOnlyStore);
  void FinishInterruptedOperations(TAbstractPlainFileSystem& Store);
  // Writes Text and a line feed as file Name, whole or not at all.
  static bool WriteMark(TAbstractPlainFileSystem& Store, const std::string& Name, const std::string& Text);
  TAbstractPlainFileSystem& MarkStore(std::uint8_t StoreType, const std::string& Fail);
  std::uint8_t RenamesFinished = 0;  // bit per store type
  TPFSManager& Registry;
  std::string Password;
  bool Registered = false;
  // The store the manager was made for (StoreMode may follow the first dataset to the
  // memory store): where memory copies come from and go back to.
  std::uint8_t OwnStoreMode;
  std::shared_ptr<TaaPageBufferPool> PageBufferPool;
  TKeptIndexArrays KeptArrays;
  TPackedDatFile::TKeptLayouts KeptLayouts;
};
