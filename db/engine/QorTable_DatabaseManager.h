// TQorDatabaseManager: one physical store in use (a folder of table files, a container
// file, or the in-memory store) and the table-file operations the table layer reaches
// its files through. This stage is made from a store path and mode; attaching database
// components and datasets, and the password they carry, come with the sessions.
//
// One thread at a time (the engine's user-interface thread); the store registry takes
// its own lock.
#pragma once

#include <cstdint>
#include <string>

#include "db/storage/ETblFileManage.h"

class TQorDatabaseManager : public TObject {
public:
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
  // Open and close the container store (nothing for other stores and in-memory
  // containers, which live until the end of the run).
  void OpenContainer();
  void CloseContainer();
  std::string GetPassword() const { return Password; }

  bool ReadOnly;
  bool InMemory;
  TDatabaseFileMode FileMode;
  bool IsContainer;
  std::string Path;
  std::uint8_t StoreMode;

private:
  std::uint8_t EffectiveStoreType(std::uint8_t StoreType) const;
  TPFSManager& Registry;
  std::string Password;
};
