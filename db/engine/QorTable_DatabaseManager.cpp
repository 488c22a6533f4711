#include "db/engine/QorTable_DatabaseManager.h"

TQorDatabaseManager::TQorDatabaseManager(TPFSManager& Registry, std::string Path, std::uint8_t StoreMode,
                                         std::string Password, bool ReadOnly, bool InMemory,
                                         TDatabaseFileMode FileMode)
    : ReadOnly(ReadOnly), InMemory(InMemory), FileMode(FileMode), IsContainer(StoreMode == pfsContainerStore),
      Path(std::move(Path)), StoreMode(StoreMode), Registry(Registry), Password(std::move(Password)) {}

TQorDatabaseManager::~TQorDatabaseManager() {
  try {
    CloseContainer();
  } catch (...) {
    // A destructor cannot report; the registry keeps nothing half-closed.
  }
}

std::uint8_t TQorDatabaseManager::EffectiveStoreType(std::uint8_t StoreType) const {
  if (StoreType == pfsMemoryStore && InMemory && StoreMode == pfsContainerStore) StoreType = 0;
  return StoreType == 0 ? StoreMode : StoreType;
}

TAbstractPlainFileSystem* TQorDatabaseManager::GetFileSystem(std::uint8_t StoreType) {
  bool readOnly = ReadOnly;
  TAbstractPlainFileSystem* store =
      Registry.GetPFSHandle(Path, GetPassword(), EffectiveStoreType(StoreType), readOnly, InMemory, dfmNormal);
  // The registry sets the flag for a container file that cannot be written.
  if (store && readOnly) ReadOnly = true;
  return store;
}

TAbstractFile* TQorDatabaseManager::OpenFile(const std::string& Name, std::uint8_t StoreType, bool Create,
                                             bool Exclusive, bool ReadOnly) {
  const std::uint8_t type = EffectiveStoreType(StoreType);
  TAbstractPlainFileSystem* store = GetFileSystem(StoreType);
  if (!store)
    throw Exception("TQorDatabaseManager.OpenFile - the store \"" + Path + "\" cannot be opened: " +
                    Registry.LastErrorMessage);
  if (type != pfsMemoryStore || Create || store->FindOpenFile(Name)) return store->OpenFile(Name, Create, Exclusive, ReadOnly);
  // First opening in memory: the stored file's content is the start.
  TAbstractPlainFileSystem* own = GetFileSystem(0);
  if (!own || own == store)
    throw Exception("TQorDatabaseManager.OpenFile - the store \"" + Path + "\" cannot be opened: " +
                    Registry.LastErrorMessage);
  TAbstractFile* memory = store->OpenFile(Name, true, Exclusive, ReadOnly);
  try {
    TAbstractFile* source = own->OpenFile(Name, false, true, false);
    try {
      memory->CopyFrom(*source, 0);
    } catch (...) {
      own->CloseFile(source);
      throw;
    }
    own->CloseFile(source);
  } catch (...) {
    // An empty copy must not pass for the table later.
    store->DeleteFile(Name);
    throw;
  }
  memory->SetPosition(0);
  return memory;
}

void TQorDatabaseManager::CloseFile(TAbstractFile* File) {
  if (File && File->FileSystem) File->FileSystem->CloseFile(File);
}

bool TQorDatabaseManager::FileExists(const std::string& Name, std::uint8_t StoreType) {
  bool readOnly = ReadOnly;
  TAbstractPlainFileSystem* store =
      Registry.GetPFSHandle(Path, GetPassword(), StoreType == 0 ? StoreMode : StoreType, readOnly, InMemory, dfmNormal);
  return store && store->FileExists(Name);
}

bool TQorDatabaseManager::DeleteFile(const std::string& Name, std::uint8_t StoreType) {
  TAbstractPlainFileSystem* store = GetFileSystem(StoreType);
  return store && store->DeleteFile(Name);
}

bool TQorDatabaseManager::RenameFile(const std::string& OldName, const std::string& NewName, std::uint8_t StoreType) {
  TAbstractPlainFileSystem* store = GetFileSystem(StoreType);
  return store && store->RenameFile(OldName, NewName);
}

void TQorDatabaseManager::OpenContainer() {
  if (IsContainer && !InMemory) GetFileSystem(pfsContainerStore);
}

void TQorDatabaseManager::CloseContainer() {
  if (IsContainer && !InMemory) Registry.CloseContainer(Path, InMemory);
}
