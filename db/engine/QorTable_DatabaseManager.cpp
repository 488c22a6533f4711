// TQorDatabaseManager: connecting a database to its store, the table-file operations and the marks
// that let an interrupted rebuild finish at the next open.
#include "db/engine/QorTable_DatabaseManager.h"

#include <algorithm>
#include <cstring>

#include "db/engine/ETblEngine_Cache.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_Session.h"
#include "platform/core/ScopeGuard.h"

TQorDatabaseManager::TQorDatabaseManager(TPFSManager& Registry, std::string Path, std::uint8_t StoreMode,
                                         std::string Password, bool ReadOnly, bool InMemory, TDatabaseFileMode FileMode)
    : ReadOnly(ReadOnly), InMemory(InMemory), FileMode(FileMode), IsContainer(StoreMode == pfsContainerStore),
      Path(std::move(Path)), StoreMode(StoreMode), Registry(Registry), Password(std::move(Password)),
      OwnStoreMode(StoreMode), PageBufferPool(std::make_shared<TaaPageBufferPool>()) {}

TQorDatabaseManager::TQorDatabaseManager(TQorDatabase* Database)
    : ReadOnly(false), InMemory(false), FileMode(dfmNormal), IsContainer(false), StoreMode(pfsDiskStore),
      Registry(GetPFSManager()), OwnStoreMode(pfsDiskStore), PageBufferPool(std::make_shared<TaaPageBufferPool>()) {
  if (!Database->DatabaseFileName.empty()) {
    Path = Database->DatabaseFileName;
    IsContainer = true;
    StoreMode = pfsContainerStore;
    FileMode = Database->DatabaseFileMode;
  } else if (UpperCase(Database->DatabaseName) != "MEMORY") {
    Path = Database->Directory;
    StoreMode = pfsDiskStore;
  } else {
    Path = Database->DatabaseName;
    StoreMode = pfsMemoryStore;
    FileMode = Database->DatabaseFileMode;
  }
  OwnStoreMode = StoreMode;
  RegisterDatabaseManager(this);
  Registered = true;
  ReadOnly = Database->ReadOnly;
  InMemory = Database->InMemory;
  const auto unregister = core::OnScopeFailure([this] { UnregisterDatabaseManager(this); });
  SessionManager = Database->Session ? Database->Session->GetManager() : GetSessionManager();
}

TQorDatabaseManager::~TQorDatabaseManager() {
  try {
    CloseContainer();
  } catch (...) {
    // A destructor cannot report; the registry keeps nothing half-closed.
  }
  if (Registered) UnregisterDatabaseManager(this);
}

std::string TQorDatabaseManager::GetPassword() const {
  if (!Registered) return Password;
  TLockRecordGuard guard(DatabaseManagerListLock());
  TQorDatabase* d = FindConnectedDatabase(Path, Databases);
  return d ? d->Password : std::string();
}

void TQorDatabaseManager::ConnectDatabase(TQorDatabase* Database) {
  TLockRecordGuard guard(DatabaseManagerListLock());
  if (Databases.empty()) {
    ReadOnly = Database->ReadOnly;
    InMemory = Database->InMemory;
    FileMode = Database->DatabaseFileMode;
    Databases.push_back(Database);
    // A container that does not open shows to the database as a missing store; the
    // database stays attached so that its release frees this manager.
    try {
      OpenContainer();
    } catch (const std::exception&) {
    }
    if (EngineDesignMode) {
      CloseContainer();
    } else {
      if (ReadOnly) Database->ReadOnly = true;
      if (Database->ReadOnly) ReadOnly = true;
    }
    return;
  }
  if (std::find(Databases.begin(), Databases.end(), Database) != Databases.end()) return;
  if (!EngineDesignMode && ReadOnly) Database->ReadOnly = true;
  if (Database->InMemory != InMemory)
    throw Exception("TQorDatabaseManager.ConnectDatabase - database is already open with other in-memory mode value.");
  Databases.push_back(Database);
}

void TQorDatabaseManager::DisconnectDatabase(TQorDatabase* Database) {
  TLockRecordGuard guard(DatabaseManagerListLock());
  auto it = std::find(Databases.begin(), Databases.end(), Database);
  if (it == Databases.end()) return;
  // A closed dataset leaves the list: the walk stays on its index then.
  for (std::size_t i = 0; i < DataSets.size();) {
    TQorDatasetClient* d = DataSets[i];
    if (d->GetDatabase() == Database && d->GetActive()) {
      d->Close();
      if (i < DataSets.size() && DataSets[i] == d) ++i;
    } else {
      ++i;
    }
  }
  Databases.erase(std::find(Databases.begin(), Databases.end(), Database));
  FreeIfUnused();
}

void TQorDatabaseManager::AttachDataset(TQorDatasetClient* Dataset) {
  TLockRecordGuard guard(DatabaseManagerListLock());
  if (!EngineDesignMode) {
    if (ReadOnly) Dataset->SetReadOnly(true);
    if (DataSets.empty()) {
      if (Dataset->GetReadOnly()) ReadOnly = true;
      // The in-memory store stays one: only a folder database follows its dataset.
      if (!IsContainer && !SameText(Path, "MEMORY")) {
        InMemory = Dataset->GetInMemory();
        StoreMode = InMemory ? pfsMemoryStore : pfsDiskStore;
      }
    }
  }
  DataSets.push_back(Dataset);
}

void TQorDatabaseManager::DetachDataset(TQorDatasetClient* Dataset) {
  TLockRecordGuard guard(DatabaseManagerListLock());
  auto it = std::find(DataSets.begin(), DataSets.end(), Dataset);
  if (it == DataSets.end()) return;
  DataSets.erase(it);
  Dataset->Close();
  FreeIfUnused();
}

void TQorDatabaseManager::FreeIfUnused() {
  TLockRecordGuard guard(DatabaseManagerListLock());
  if (Registered && Databases.empty() && DataSets.empty() && IsDatabaseManagerRegistered(this)) delete this;
}

bool TQorDatabaseManager::MatchesKey(const std::string& Key) const {
  TLockRecordGuard guard(DatabaseManagerListLock());
  if (AnsiSameText(Path, Key)) return true;
  return std::any_of(Databases.begin(), Databases.end(),
                     [&](const TQorDatabase* d) { return AnsiSameText(d->DatabaseName, Key); });
}

void TQorDatabaseManager::SaveFileFromMemory(const std::string& Name) {
  const std::string fail = "TQorDatabaseManager.SaveFileFromMemory - cannot save file \"" + Name + "\": ";
  TAbstractPlainFileSystem* memory = GetFileSystem(pfsMemoryStore);
  TAbstractPlainFileSystem* own = GetFileSystem(OwnStoreMode);
  if (!memory || !own || memory == own) throw Exception(fail + "the store cannot be opened.");
  TAbstractFile* source = memory->FindOpenFile(Name);
  if (!source) throw Exception(fail + "the file is not in memory.");
  // The copy goes to a file of its own and replaces the stored one only when whole,
  // so a refused or failed save leaves the stored file as it was.
  const std::string partial = Name + ".sav";
  const std::int64_t keep = source->GetPosition();
  TAbstractFile* target = nullptr;
  try {
    if (own->FileExists(partial)) own->DeleteFile(partial);
    target = own->OpenFile(partial, true, true, false);
    target->CopyFrom(*source, 0);
    target->Flush();
    own->CloseFile(target);
    target = nullptr;
  } catch (const std::exception& e) {
    source->SetPosition(keep);
    if (target) own->CloseFile(target);
    own->DeleteFile(partial);
    throw Exception(fail + e.what());
  }
  source->SetPosition(keep);
  if (own->FileExists(Name) && !own->DeleteFile(Name)) {
    own->DeleteFile(partial);
    throw Exception(fail + "the stored file cannot be replaced.");
  }
  if (!own->RenameFile(partial, Name)) throw Exception(fail + "the saved copy \"" + partial + "\" cannot be renamed.");
}

void TQorDatabaseManager::GetTableNames(TStrings& List) {
  List.Clear();
  TAbstractPlainFileSystem* store = GetFileSystem(0);
  if (store) store->GetFileNames(".dat", List);
  if (EngineDesignMode) CloseContainer();
}

void TQorDatabaseManager::CreateDatabase() {
  {
    TLockRecordGuard guard(DatabaseManagerListLock());
    if (!DataSets.empty()) throw Exception("TQorDatabaseManager.CreateDatabase - Some datasets are connected.");
  }
  if (!IsContainer) return;
  const std::string folder = ExtractFileDir(ExpandFileName(Path));
  if (!DirectoryExists(folder))
    throw Exception("TQorDatabaseManager.CreateDatabase - Cannot create database file \"" + Path +
                    "\" as the directory \"" + folder + "\" does not exist");
  if (!Registry.CreateContainer(Path, GetPassword(), InMemory, FileMode))
    throw Exception("TQorDatabaseManager.CreateDatabase - Cannot create database file \"" + Path + "\"");
}

bool TQorDatabaseManager::DatabaseExists() {
  if (IsContainer) return InMemory ? GetFileSystem(pfsContainerStore) != nullptr : ::FileExists(Path);
  // The in-memory store always exists.
  return InMemory || StoreMode == pfsMemoryStore || ::DirectoryExists(Path);
}

std::uint8_t TQorDatabaseManager::EffectiveStoreType(std::uint8_t StoreType) const {
  if (StoreType == pfsMemoryStore && InMemory && StoreMode == pfsContainerStore) StoreType = 0;
  return StoreType == 0 ? StoreMode : StoreType;
}

TAbstractPlainFileSystem* TQorDatabaseManager::StoreOf(std::uint8_t StoreType, bool& ReadOnlyStore) {
  ReadOnlyStore = ReadOnly;
  TAbstractPlainFileSystem* store =
      Registry.GetPFSHandle(Path, GetPassword(), StoreType, ReadOnlyStore, InMemory, dfmNormal);
  // Only a folder or a container file outlives the process that began a rename.
  const auto bit = std::uint8_t(1u << StoreType);
  if (store && !ReadOnlyStore && !(RenamesFinished & bit) &&
      (StoreType == pfsDiskStore || StoreType == pfsContainerStore)) {
    RenamesFinished |= bit;
    FinishInterruptedOperations(*store);
  }
  return store;
}

namespace qordatabasemanager {

// The text of a mark file without its final line feed; empty when it cannot be read or
// was cut short (a mark is written whole before what it guards begins).
std::string ReadMark(TAbstractPlainFileSystem& Store, const std::string& Name, bool& Readable) {
  std::string text;
  Readable = true;
  try {
    TAbstractFile* f = Store.OpenFile(Name, false, false, true);
    text.resize(std::size_t(std::max<std::int64_t>(0, std::min<std::int64_t>(f->GetSize(), 4096))));
    const std::int32_t got = text.empty() ? 0 : f->Read(text.data(), std::int32_t(text.size()));
    text.resize(std::size_t(std::max(got, 0)));
    Store.CloseFile(f);
  } catch (const std::exception&) {
    Readable = false;
    return std::string();
  }
  if (text.size() < 2 || text.back() != '\n') return std::string();
  text.pop_back();
  return text;
}

// Moves the files of table From that To lacks; false when one would not move.
bool MoveTableFiles(TAbstractPlainFileSystem& Store, const std::string& From, const std::string& To) {
  bool moved = true;
  if (AnsiSameText(From, To)) return true;
  for (const char* ext : TableFileExtensions)
    if (Store.FileExists(From + ext) && !Store.FileExists(To + ext))
      moved = Store.RenameFile(From + ext, To + ext) && moved;
  return moved;
}

// Deletes whatever files of table Name are there; false when one stays.
bool DeleteTableFiles(TAbstractPlainFileSystem& Store, const std::string& Name) {
  bool gone = true;
  for (const char* ext : TableFileExtensions)
    if (Store.FileExists(Name + ext)) gone = Store.DeleteFile(Name + ext) && gone;
  return gone;
}

// The names before Extension of the store's files with that extension.
std::vector<std::string> MarkedNames(TAbstractPlainFileSystem& Store, const char* Extension) {
  TStringList names;
  Store.GetFileNames(Extension, names);
  std::vector<std::string> out;
  for (int i = 0; i < names.Count(); ++i) out.push_back(names.Strings(i));
  return out;
}

}  // namespace qordatabasemanager

void TQorDatabaseManager::FinishInterruptedOperations(TAbstractPlainFileSystem& Store) {
  using namespace qordatabasemanager;
  bool readable;
  // Renames go forward: their files are all under one name afterwards.
  for (const std::string& oldName : MarkedNames(Store, RenameIntentExtension)) {
    const std::string newName = ReadMark(Store, oldName + RenameIntentExtension, readable);
    if (!readable || (!newName.empty() && !MoveTableFiles(Store, oldName, newName))) continue;
    Store.DeleteFile(oldName + RenameIntentExtension);
  }
  // A rebuilt table that was whole: what is left of its backup goes. A done mark cut
  // short was being written while the intent still stood: the intent decides below.
  for (const std::string& table : MarkedNames(Store, RebuildDoneExtension)) {
    const std::string backup = ReadMark(Store, table + RebuildDoneExtension, readable);
    if (!readable) continue;
    if (backup.empty()) {
      Store.DeleteFile(table + RebuildDoneExtension);
      continue;
    }
    if (!DeleteTableFiles(Store, backup)) continue;
    Store.DeleteFile(table + RebuildIntentExtension);
    Store.DeleteFile(table + RebuildDoneExtension);
  }
  // A rebuild cut short: the table is given back from its backup (the move itself under
  // a rename intent, so that a second kill is finished alike).
  for (const std::string& table : MarkedNames(Store, RebuildIntentExtension)) {
    const std::string backup = ReadMark(Store, table + RebuildIntentExtension, readable);
    if (!readable) continue;
    if (!backup.empty() && Store.FileExists(backup + ".dat")) {
      if (!DeleteTableFiles(Store, table)) continue;
      const std::string intent = backup + RenameIntentExtension;
      if (!WriteMark(Store, intent, table)) continue;
      if (!MoveTableFiles(Store, backup, table)) continue;
      Store.DeleteFile(intent);
    }
    Store.DeleteFile(table + RebuildIntentExtension);
  }
}

bool TQorDatabaseManager::WriteMark(TAbstractPlainFileSystem& Store, const std::string& Name, const std::string& Text) {
  try {
    TAbstractFile* f = Store.OpenFile(Name, true, false, false);
    const std::string line = Text + "\n";
    f->SetSize(0);
    const bool written = f->Write(line.data(), std::int32_t(line.size())) == std::int32_t(line.size());
    if (written) f->Flush();
    Store.CloseFile(f);
    if (written) return true;
  } catch (const std::exception&) {
  }
  Store.DeleteFile(Name);
  return false;
}

TAbstractPlainFileSystem& TQorDatabaseManager::MarkStore(std::uint8_t StoreType, const std::string& Fail) {
  TAbstractPlainFileSystem* store = GetFileSystem(StoreType);
  if (!store) throw Exception(Fail + "the store \"" + Path + "\" cannot be opened: " + Registry.LastErrorMessage);
  return *store;
}

void TQorDatabaseManager::BeginTableRebuild(const std::string& Table, const std::string& Backup,
                                            std::uint8_t StoreType) {
  const std::string fail = "TQorDatabaseManager.BeginTableRebuild - ";
  TAbstractPlainFileSystem& store = MarkStore(StoreType, fail);
  store.DeleteFile(Table + RebuildDoneExtension);
  if (!WriteMark(store, Table + RebuildIntentExtension, Backup))
    throw Exception(fail + Table + RebuildIntentExtension + " file cannot be written.");
}

void TQorDatabaseManager::CommitTableRebuild(const std::string& Table, const std::string& Backup,
                                             std::uint8_t StoreType) {
  const std::string fail = "TQorDatabaseManager.CommitTableRebuild - ";
  TAbstractPlainFileSystem& store = MarkStore(StoreType, fail);
  if (!WriteMark(store, Table + RebuildDoneExtension, Backup))
    throw Exception(fail + Table + RebuildDoneExtension + " file cannot be written.");
  store.DeleteFile(Table + RebuildIntentExtension);
}

void TQorDatabaseManager::EndTableRebuild(const std::string& Table, std::uint8_t StoreType) {
  TAbstractPlainFileSystem* store = GetFileSystem(StoreType);
  if (!store) return;
  for (const char* ext : {RebuildIntentExtension, RebuildDoneExtension})
    if (store->FileExists(Table + ext)) store->DeleteFile(Table + ext);
}

void TQorDatabaseManager::RenameTableFiles(const std::string& OldName, const std::string& NewName,
                                           std::uint8_t StoreType) {
  const std::string fail = "Error in TQorDataManager.RenameTable - ";
  std::vector<const char*> present;
  for (const char* ext : TableFileExtensions) {
    const std::string name = OldName + ext;
    const bool exists = FileExists(name, StoreType);
    // A change of case is the same file.
    if ((exists || std::strcmp(ext, ".jnl") == 0) && !AnsiSameText(OldName, NewName) &&
        FileExists(NewName + ext, StoreType))
      throw Exception(fail + name + " file cannot be overwritten");
    if (exists) present.push_back(ext);
  }
  if (present.empty()) return;
  // An intent left under the new name would move the files arriving there.
  const std::string staleIntent = NewName + RenameIntentExtension;
  if (!AnsiSameText(OldName, NewName) && FileExists(staleIntent, StoreType) && !DeleteFile(staleIntent, StoreType))
    throw Exception(fail + staleIntent + " file cannot be deleted.");
  const std::string intent = OldName + RenameIntentExtension;
  if (!WriteMark(MarkStore(StoreType, fail), intent, NewName))
    throw Exception(fail + intent + " file cannot be written.");
  for (std::size_t i = 0; i < present.size(); ++i) {
    if (RenameFile(OldName + present[i], NewName + present[i], StoreType)) continue;
    bool back = true;
    for (std::size_t j = i; j-- > 0;) back = RenameFile(NewName + present[j], OldName + present[j], StoreType) && back;
    // Files that could not go back are moved on by the next manager of the store.
    if (back) DeleteFile(intent, StoreType);
    throw Exception(fail + OldName + present[i] + " file cannot be renamed.");
  }
  DeleteFile(intent, StoreType);
}

TAbstractPlainFileSystem* TQorDatabaseManager::GetFileSystem(std::uint8_t StoreType) {
  bool readOnly = false;
  TAbstractPlainFileSystem* store = StoreOf(EffectiveStoreType(StoreType), readOnly);
  // The registry sets the flag for a container file that cannot be written.
  if (store && readOnly) ReadOnly = true;
  return store;
}

TAbstractFile* TQorDatabaseManager::OpenFile(const std::string& Name, std::uint8_t StoreType, bool Create,
                                             bool Exclusive, bool ReadOnly) {
  const std::uint8_t type = EffectiveStoreType(StoreType);
  TAbstractPlainFileSystem* store = GetFileSystem(StoreType);
  if (!store)
    throw Exception("TQorDatabaseManager.OpenFile - the store \"" + Path +
                    "\" cannot be opened: " + Registry.LastErrorMessage);
  if (type != pfsMemoryStore || Create || store->FindOpenFile(Name))
    return store->OpenFile(Name, Create, Exclusive, ReadOnly);
  // First opening in memory: the stored file's content is the start.
  TAbstractPlainFileSystem* own = GetFileSystem(OwnStoreMode);
  if (!own || own == store)
    throw Exception("TQorDatabaseManager.OpenFile - the store \"" + Path +
                    "\" cannot be opened: " + Registry.LastErrorMessage);
  TAbstractFile* memory = store->OpenFile(Name, true, Exclusive, ReadOnly);
  {
    // An empty copy must not pass for the table later.
    const auto drop = core::OnScopeFailure([&] { store->DeleteFile(Name); });
    // Only read: a read-only database still gives its tables to memory.
    TAbstractFile* source = own->OpenFile(Name, false, true, this->ReadOnly);
    const auto close = core::OnScopeExit([&] { own->CloseFile(source); });
    memory->CopyFrom(*source, 0);
  }
  memory->SetPosition(0);
  return memory;
}

void TQorDatabaseManager::CloseFile(TAbstractFile* File) {
  if (File && File->FileSystem) File->FileSystem->CloseFile(File);
}

bool TQorDatabaseManager::FileExists(const std::string& Name, std::uint8_t StoreType) {
  bool readOnly = false;
  TAbstractPlainFileSystem* store = StoreOf(StoreType == 0 ? StoreMode : StoreType, readOnly);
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
