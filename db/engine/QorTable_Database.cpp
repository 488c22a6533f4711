// TQorDatabase: connecting, disconnecting, making containers, session binding.
#include "db/engine/QorTable_Database.h"

#include <algorithm>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/storage/ESingleFileSystem.h"
#include "db/storage/ETblFileManage.h"
#include "platform/core/ScopeGuard.h"

namespace {

std::string_view DatabaseComponentName(const TComponent* C) { return std::string_view(C->Name()); }

}  // namespace

// The session is settled before anything is registered, so a failure here leaves no session
// holding a half-made database.
TQorDatabase::TQorDatabase(TComponent* Owner) : TComponent(Owner) {
  Session = dynamic_cast<TQorSession*>(Owner);
  if (!Session) Session = DefaultSession();
  if (!Session) throw ETblException(ecEngineNotInitialized);
  // When the lookup behind this finds the session already set above, BindSession registers
  // nothing, which is why AddDatabase and FreeNotification follow.
  SetSessionName(Session->SessionName);
  Session->AddDatabase(this);
  Session->FreeNotification(this);
  KeepConnection = true;
  Manager = nullptr;
  DatabaseFileMode = dfmNormal;
  // A session with AutoSessionName on hears of components placed beside it; this one
  // was not whole when its owner told them.
  if (Owner)
    for (int i = 0; i < Owner->ComponentCount(); ++i)
      if (auto* s = dynamic_cast<TQorSession*>(Owner->Components(i)); s && s->AutoSessionName)
        s->ComponentInserted(this);
}

TQorDatabase::~TQorDatabase() {
  // Marks the component as being destroyed first, so that SetSessionName no longer binds it to a
  // session.
  TComponent::Destroying();
  // An exception must not leave a destructor, so a failed Close is only reported to the handler.
  // The session is left last because Close still signals through it.
  try {
    Close();
  } catch (const std::exception& e) {
    if (EngineErrorHandler) EngineErrorHandler(e.what());
  }
  DataSets.clear();
  if (Session) {
    Session->RemoveDatabase(this);
    RemoveFreeNotification(Session);
    Session = nullptr;
  }
}

// While loading, the setters only store values, as their order is not known. The connection is
// made here, when all are in. Open raises for an unknown session, whereas BindSession(false)
// tolerates it.
void TQorDatabase::Loaded() {
  TComponent::Loaded();
  if (StreamedConnected) Open();
  else BindSession(false);
}

void TQorDatabase::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == Session && !Session->IsDefault) {
    // Has to precede SetSessionName, whose CheckInactive would raise 1080 on a connected database
    // outside design mode.
    Close();
    SetSessionName("");
  }
}

void TQorDatabase::SetConnected(bool Value) {
  if (Loading()) {
    StreamedConnected = Value;
    return;
  }
  if (Value == GetConnected()) return;
  if (Value) Open();
  else Close();
}

// Does nothing when already connected. The store is chosen in a fixed order: Directory first, then
// DatabaseFileName, and with neither the manager is acquired without any check for a folder or
// file.
void TQorDatabase::Open() {
  if (Manager) return;
  RequireDatabaseName();
  BindSession(true);
  // A shared connection is borrowed as it stands, so no store is checked and no open event is
  // signalled.
  if (HandleShared && FindSharedHandle()) return;
  TQorSessionLock lock(Session);
  if (!DatabaseName.empty() && IsFolderName(DatabaseName)) Directory = DatabaseName;
  if (!Directory.empty()) {
    if (!DirectoryExists(Directory))
      throw Exception("TQorDatabase.Open - Directory \"" + Directory + "\" doesn't exist.");
    AcquireManager();
  } else if (!DatabaseFileName.empty()) {
    // An in-memory container has no file to look for, so DatabaseExists asks the registry of open
    // stores instead.
    const bool missing = InMemory ? !DatabaseExists() : !FileExists(DatabaseFileName);
    // CreateDatabase connects and disconnects by itself, so the manager is acquired anew on the
    // next line.
    if (missing && !EngineDesignMode) CreateDatabaseFile(DatabaseFileName);
    AcquireManager();
    // A password kept for a container that has none is dropped.
    if (!GetEncrypted()) Password.clear();
    // A wrong password or a damaged header shows here, as a store that cannot be had.
    if (!Manager->GetFileSystem(pfsContainerStore)) {
      // A container in the middle of another program's write is neither damaged nor
      // locked by a password: its own message says so.
      const TPFSManager& registry = GetPFSManager();
      // Copied before the release, so nothing done there can replace the message.
      const std::string busy =
          registry.LastOpenError == pfsErrWrittenElsewhere ? registry.LastErrorMessage : std::string();
      ReleaseManager();
      if (!busy.empty()) throw Exception(busy);
      throw Exception("TQorDatabase.Open - Invalid password or corrupted database file.");
    }
  } else {
    AcquireManager();
  }
  Session->SignalDatabaseEvent(0, this);
}

// The event goes out while the manager and datasets are still in place, and the datasets detach
// before the connection goes. A borrowed manager is only forgotten, never disconnected, because
// its owner still uses it.
void TQorDatabase::Close() {
  if (!Manager) return;
  if (Session) Session->SignalDatabaseEvent(1, this);
  CloseAllDatasets();
  if (HandleBorrowed) HandleBorrowed = false;
  else ReleaseManager();
  Manager = nullptr;
  RefCount = 0;
}

void TQorDatabase::CreateDatabase() {
  if (DatabaseFileName.empty()) throw Exception("DatabaseFileName property is blank.");
  if (GetConnected()) throw Exception("CreateDatabase error. Database is connected.");
  AcquireManager();
  // The connection lasts only for the creation and is released on failure too, so the component
  // ends disconnected either way.
  const auto release = core::OnScopeExit([this] { ReleaseManager(); });
  Manager->CreateDatabase();
}

void TQorDatabase::CreateDatabaseFile(const std::string& FileName) {
  // Open passes its own DatabaseFileName here; the self-assignment is harmless for std::string.
  DatabaseFileName = FileName;
  CreateDatabase();
}

// When connected, the open container is asked, provided its InMemory setting matches. Otherwise
// the file itself is read, and a missing or unreadable file counts as not encrypted rather than
// raising.
bool TQorDatabase::GetEncrypted() const {
  if (DatabaseFileName.empty()) return false;
  if (Manager) {
    auto* store =
        dynamic_cast<TESFSPlainFileSystem*>(GetPFSManager().FindPFSHandle(DatabaseFileName, pfsContainerStore));
    if (store && store->InMemory == InMemory) return store->Container->IsPasswordProtected();
  }
  if (!FileExists(DatabaseFileName)) return false;
  try {
    return IsContainerPasswordProtected(DatabaseFileName);
  } catch (const std::exception&) {
    return false;
  }
}

bool TQorDatabase::DatabaseExists() {
  if (Manager) return Manager->DatabaseExists();
  if (DatabaseFileName.empty()) return DirectoryExists(Directory);
  if (InMemory) return GetPFSManager().FindPFSHandle(DatabaseFileName, pfsContainerStore) != nullptr;
  return FileExists(DatabaseFileName);
}

// Null only disconnects. The session is activated before the managers are compared, and Manager is
// set after the comparison, so a refused handle leaves the database disconnected.
void TQorDatabase::AttachHandle(TQorDatabaseManager* Value) {
  if (Manager) Close();
  if (!Value) return;
  RequireDatabaseName();
  BindSession(true);
  if (Session->GetManager() != Value->SessionManager)
    throw ETblException(ecDatabaseOfOtherSession, DatabaseComponentName(this));
  Manager = Value;
  Session->SignalDatabaseEvent(0, this);
  HandleBorrowed = true;
}

void TQorDatabase::AddDataSet(TQorDatasetClient* Dataset) {
  // Each dataset is listed once, however often it is added.
  if (std::find(DataSets.begin(), DataSets.end(), Dataset) == DataSets.end()) DataSets.push_back(Dataset);
}

void TQorDatabase::RemoveDataSet(TQorDatasetClient* Dataset) {
  DataSets.erase(std::remove(DataSets.begin(), DataSets.end(), Dataset), DataSets.end());
}

// Reads the last entry afresh on each round, as detaching may itself change the list and would
// invalidate an iterator.
void TQorDatabase::CloseAllDatasets() {
  while (!DataSets.empty()) {
    TQorDatasetClient* d = DataSets.back();
    d->DetachFromDatabase();
    // A dataset that did not leave is taken off, so the walk ends.
    if (!DataSets.empty() && DataSets.back() == d) DataSets.pop_back();
  }
}

void TQorDatabase::DoProgress(TaaProgressProcess Process, double Percent) {
  // CancelRequested is passed by reference, so the handler's answer stays in the field after the
  // call.
  if (OnProgress) OnProgress(this, Percent, Process, CancelRequested);
}

// The list lock covers both finding and connecting, so under it no other holder can free the
// manager in between. If connecting throws, an unused manager is freed and the Manager field is
// not changed.
void TQorDatabase::AcquireManager() {
  TLockRecordGuard guard(DatabaseManagerListLock());
  TQorDatabaseManager* m = GetDatabaseManager(this);
  {
    const auto free = core::OnScopeFailure([m] { m->FreeIfUnused(); });
    m->ConnectDatabase(this);
  }
  Manager = m;
  HandleBorrowed = false;
}

void TQorDatabase::ReleaseManager() {
  TLockRecordGuard guard(DatabaseManagerListLock());
  TQorDatabaseManager* m = Manager;
  // Cleared before disconnecting, so the component counts as disconnected even if that throws.
  Manager = nullptr;
  if (m) m->DisconnectDatabase(this);
}

void TQorDatabase::CheckInactive() {
  if (!Manager) return;
  // At design time a setting can be changed on an open database: it is closed instead of raising
  // 1080.
  if (EngineDesignMode) {
    Close();
    return;
  }
  throw ETblException(ecDatabaseOpen, DatabaseComponentName(this));
}

void TQorDatabase::RequireDatabaseName() {
  if (DatabaseName.empty() && !Temporary) throw ETblException(ecDatabaseNameMissing, DatabaseComponentName(this));
}

// A name may be taken when it is free, already this database's own, or held by another with
// HandleShared on in both. Otherwise the holder must be temporary with RefCount 0: it is then
// deleted, and its destructor takes it out of the session. With RefCount 1 the call raises 1080.
void TQorDatabase::CheckDatabaseName(const std::string& Value) {
  if (Value.empty() || !Session) return;
  TQorDatabase* other = Session->FindDatabase(Value, "");
  if (!other || other == this || (other->HandleShared && HandleShared)) return;
  if (!other->Temporary || other->RefCount > 0) throw ETblException(ecDatabaseOpen, DatabaseComponentName(this));
  // An idle temporary database gives its name up.
  delete other;
}

void TQorDatabase::BindSession(bool Activate) {
  TQorSessionList* list = Sessions();
  TQorSession* found = list ? list->FindSession(SessionName) : nullptr;
  if (!found) {
    if (Activate) throw ETblException::CreateFmt(ecInvalidSessionName, {SessionName}, DatabaseComponentName(this));
    return;
  }
  if (found != Session) {
    if (Session) {
      Session->RemoveDatabase(this);
      RemoveFreeNotification(Session);
    }
    Session = found;
    found->FreeNotification(this);
    found->AddDatabase(this);
    // The database has already joined the new session here. If its name clashes there, the name is
    // cleared so that the session does not keep two databases under it.
    const auto unname = core::OnScopeFailure([this] { DatabaseName.clear(); });
    CheckDatabaseName(DatabaseName);
  }
  // Called for its effect: asking for the manager activates the session.
  if (Activate) Session->GetManager();
}

bool TQorDatabase::FindSharedHandle() {
  if (!Session) return false;
  TQorDatabaseManager* m = Session->FindSharedManager(DatabaseName);
  if (!m) return false;
  Manager = m;
  // The connection stays the other component's: closing only forgets it.
  HandleBorrowed = true;
  return true;
}

void TQorDatabase::SetDatabaseName(const std::string& Value) {
  if (Loading()) {
    DatabaseName = Value;
    return;
  }
  if (Value == DatabaseName) return;
  CheckInactive();
  // Runs before the assignment, so a refused name leaves the old one in place.
  CheckDatabaseName(Value);
  DatabaseName = Value;
}

void TQorDatabase::SetDatabaseFileName(const std::string& Value) {
  if (Loading()) {
    DatabaseFileName = Value;
    return;
  }
  if (Value == DatabaseFileName) return;
  SetConnected(false);
  DatabaseFileName = Value;
  // Open prefers Directory to a file name, so a folder left from before would hide the new file.
  if (!Value.empty()) SetDirectory("");
}

void TQorDatabase::SetDirectory(const std::string& Value) {
  // Clearing a Directory that is already empty is accepted even while connected; other calls need
  // a closed database.
  if (Value.empty() && Directory.empty()) return;
  CheckInactive();
  Directory = Value;
}

void TQorDatabase::SetInMemory(bool Value) {
  if (Loading()) {
    InMemory = Value;
    return;
  }
  if (Value == InMemory) return;
  CheckInactive();
  InMemory = Value;
}

void TQorDatabase::SetKeepConnection(bool Value) {
  if (Value == KeepConnection) return;
  KeepConnection = Value;
  // With no users left, nothing later would trigger the disconnect, so it happens now.
  if (!Value && RefCount == 0) Close();
}

void TQorDatabase::SetSessionName(const std::string& Value) {
  if (Loading()) {
    SessionName = Value;
    return;
  }
  // Tested before the comparison, so even setting the same name raises 1080 while connected
  // outside design mode.
  CheckInactive();
  if (Value == SessionName) return;
  SessionName = Value;
  if (!IsDestroying()) BindSession(false);
}
