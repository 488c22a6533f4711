// Sessions, the engine-wide registries and the engine's start-up and shut-down.
#include "db/engine/QorTable_Session.h"

#include <unistd.h>

#include <algorithm>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/ETblEngine.h"
#include "db/engine/QorTable_Database.h"
#include "db/storage/ETblFileManage.h"
#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"

// Holds one engine-wide object with the session list, the default session, the registries of open
// managers and their locks. It is built on the first call that needs it and torn down once, after
// which lookups give null or raise. Sessions add themselves to the list when constructed, get a
// session manager when activated, and open, count and release databases. The database and data
// managers are found in the registries by location or table name, or made there. Teardown runs
// from sessions to data managers to database managers, and only then are the registry locks freed.
bool EngineDesignMode = false;

namespace {

// The engine-wide objects, in the order they are made.
struct QorTableUnit {
  std::unique_ptr<TQorSessionList> SessionList;
  // Not owned here: the session list deletes it in CloseAll, and its destructor sets this to null.
  TQorSession* Default = nullptr;
  TLockRecord DatabaseManagerLock;
  TLockRecord DataManagerLock;
  std::vector<TQorDatabaseManager*> DatabaseManagers;
  std::vector<TQorDataManager*> DataManagers;
  std::unique_ptr<TPFSManager> PFS;
  std::unique_ptr<TQorSessionManager> EngineSessionManager;
};

QorTableUnit* QorUnit = nullptr;
// Tells "not started yet" from "already shut down", both of which leave QorUnit null. Without it a
// late call from a destructor would start the engine again.
bool QorUnitFinished = false;

// The engine closes files when the process ends: the platform's file and handle
// tables are made first so that they are still there then. The temporary folder itself
// is opened, as it stands: a new file's name there is first looked for ignoring case,
// a read of the whole folder (often thousands of names) at every process's start.
void MakePlatformFileTablesFirst() {
  char folder[MAX_PATH + 1] = {};
  if (GetTempPathA(MAX_PATH, folder) == 0) return;
  // Windows opens a folder handle only with FILE_FLAG_BACKUP_SEMANTICS. Just the side effect of
  // opening is wanted, so a failure is ignored.
  HANDLE h = CreateFileA(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// QorUnit must already point to U: the default session's constructor finds the session list
// through RequireQorUnit, so the list also has to be made before it.
void StartQorUnit(QorTableUnit& U) {
  U.SessionList = std::make_unique<TQorSessionList>();
  // The first session added to the list becomes the default one, so no other may be created before
  // this line.
  U.Default = new TQorSession(nullptr);
  U.Default->SetSessionName("Default");
  U.DatabaseManagerLock = AllocCriticalSection();
  InitCriticalSection(U.DatabaseManagerLock.get());
  U.DataManagerLock = AllocCriticalSection();
  InitCriticalSection(U.DataManagerLock.get());
  EngineDesignMode = false;
  U.PFS = std::make_unique<TPFSManager>();
}

// CloseAll has to run while U.SessionList is still set, because a session being deleted looks the
// list and its lock up through the unit. Leaving it to reset() would not do: that clears the
// pointer before it destroys the list.
void FinishQorUnit(QorTableUnit& U) {
  // Sessions go first: they close their databases and free their temporary ones.
  U.SessionList->CloseAll();
  U.SessionList.reset();
  U.Default = nullptr;
  // Tables still open are closed (flushed) by their data managers, then the stores.
  while (!U.DataManagers.empty()) {
    TQorDataManager* m = U.DataManagers.front();
    // Those made by aaGetDataManager belong to the engine and are deleted; others belong to
    // whoever made them and are only closed.
    if (m->EngineOwned) {
      delete m;
    } else if (m->Opened) {
      try {
        m->CloseTable();
      } catch (const std::exception& e) {
        if (EngineErrorHandler) EngineErrorHandler(e.what());
      }
    }
    // Guarantees progress: the entry goes even if closing failed or did not unregister the
    // manager. Only the pointer's value is compared, since m may be deleted by now.
    if (!U.DataManagers.empty() && U.DataManagers.front() == m) U.DataManagers.erase(U.DataManagers.begin());
  }
  while (!U.DatabaseManagers.empty()) {
    TQorDatabaseManager* m = U.DatabaseManagers.front();
    delete m;
    if (!U.DatabaseManagers.empty() && U.DatabaseManagers.front() == m)
      U.DatabaseManagers.erase(U.DatabaseManagers.begin());
  }
  DoneCriticalSection(U.DatabaseManagerLock.get());
  FreeCriticalSection(U.DatabaseManagerLock);
  DoneCriticalSection(U.DataManagerLock.get());
  FreeCriticalSection(U.DataManagerLock);
  U.PFS.reset();
  U.EngineSessionManager.reset();
}

// Called from both the main thread's exit and the static holder; the first call does the work and
// the second finds null. QorUnit stays set during FinishQorUnit so that destructors can still
// reach the lists and locks.
void ShutDownQorUnit() {
  if (!QorUnit) return;
  FinishQorUnit(*QorUnit);
  delete QorUnit;
  QorUnit = nullptr;
  QorUnitFinished = true;
}

// The per-thread caches of the platform (collators, code-page converters) go when
// the main thread ends, before any static object: the engine shuts down just before
// them when it was started on the main thread.
struct QorTableMainThreadExit {
  ~QorTableMainThreadExit() { ShutDownQorUnit(); }
};

// Thread-local objects are destroyed in reverse order of construction. The two throwaway calls
// make the platform's caches exist first, so the trigger made after them is destroyed before them.
void ShutDownBeforeThreadCaches() {
  // On Linux the thread id equals the process id only on the main thread. Started on another
  // thread, the engine is left to the static holder's destructor.
  if (gettid() != getpid()) return;
  (void)AnsiCompareText("a", "B");
  char16_t wide[4];
  (void)MultiByteToWideChar(1252, 0, "a", 1, wide, 4);
  thread_local QorTableMainThreadExit trigger;
  (void)&trigger;
}

struct QorTableUnitHolder {
  QorTableUnitHolder() {
    MakePlatformFileTablesFirst();
    // Published before the pieces are made: the default session joins the list
    // through the same accessors as every other session.
    QorUnit = new QorTableUnit;
    StartQorUnit(*QorUnit);
    ShutDownBeforeThreadCaches();
  }
  ~QorTableUnitHolder() { ShutDownQorUnit(); }
  QorTableUnitHolder(const QorTableUnitHolder&) = delete;
  QorTableUnitHolder& operator=(const QorTableUnitHolder&) = delete;
};

// The early return on QorUnit also serves calls made while the holder is being constructed:
// StartQorUnit comes back here through the default session, and entering the static's
// initialization again on the same thread is undefined behavior.
QorTableUnit* TheQorUnit() {
  if (QorUnit) return QorUnit;
  if (QorUnitFinished) return nullptr;
  static QorTableUnitHolder holder;
  return QorUnit;
}

// For callers that cannot go on without the engine; the ones that may run after shutdown use
// TheQorUnit and accept null.
QorTableUnit& RequireQorUnit() {
  QorTableUnit* u = TheQorUnit();
  if (!u) throw ETblException(ecEngineNotInitialized);
  return *u;
}

std::string_view SessionComponentName(const TComponent* C) {
  return C ? std::string_view(C->Name()) : std::string_view();
}

// A session other than Self owned by Owner refuses (Enabling: any; else one with
// AutoSessionName on).
void CheckSessionsOfOwner(TComponent* Owner, bool Enabling, const TQorSession* Self) {
  if (!Owner) return;
  for (int i = 0; i < Owner->ComponentCount(); ++i) {
    auto* s = dynamic_cast<TQorSession*>(Owner->Components(i));
    // From CheckedSessionOwner Self is null, as the new session does not exist yet, so no session
    // of the owner is skipped.
    if (!s || s == Self) continue;
    if (Enabling) throw ETblException(ecAutoSessionNameShared, SessionComponentName(Self));
    if (s->AutoSessionName)
      throw ETblException::CreateFmt(ecAutoSessionNameInUse, {s->SessionName}, SessionComponentName(Self));
  }
}

// Runs in the constructor's initializer list, before the base is built, so a refusal leaves
// nothing to take out of the owner or the session list.
TComponent* CheckedSessionOwner(TComponent* Owner) {
  CheckSessionsOfOwner(Owner, false, nullptr);
  return Owner;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Engine-wide objects

TQorSessionList* Sessions() {
  QorTableUnit* u = TheQorUnit();
  return u ? u->SessionList.get() : nullptr;
}

TQorSession* DefaultSession() {
  QorTableUnit* u = TheQorUnit();
  return u ? u->Default : nullptr;
}

// The engine's session manager exists only while the default session is active, so this raises
// before that session starts and after it stops, even with the engine running.
TQorSessionManager* GetSessionManager() {
  QorTableUnit* u = TheQorUnit();
  if (!u || !u->EngineSessionManager) throw ETblException(ecEngineNotInitialized);
  return u->EngineSessionManager.get();
}

TPFSManager& GetPFSManager() { return *RequireQorUnit().PFS; }

CRITICAL_SECTION* DatabaseManagerListLock() { return RequireQorUnit().DatabaseManagerLock.get(); }

CRITICAL_SECTION* DataManagerListLock() { return RequireQorUnit().DataManagerLock.get(); }

// Hands out the list without locking it; a caller that walks it should hold
// DatabaseManagerListLock meanwhile.
std::vector<TQorDatabaseManager*>* DatabaseManagerList() {
  QorTableUnit* u = TheQorUnit();
  return u ? &u->DatabaseManagers : nullptr;
}

std::vector<TQorDataManager*>* DataManagerList() {
  QorTableUnit* u = TheQorUnit();
  return u ? &u->DataManagers : nullptr;
}

void RegisterDatabaseManager(TQorDatabaseManager* Manager) {
  QorTableUnit& u = RequireQorUnit();
  TLockRecordGuard guard(u.DatabaseManagerLock.get());
  u.DatabaseManagers.push_back(Manager);
}

// Does nothing once the engine is gone or when the manager is not listed, so it may be called more
// than once.
void UnregisterDatabaseManager(TQorDatabaseManager* Manager) {
  QorTableUnit* u = TheQorUnit();
  if (!u) return;
  TLockRecordGuard guard(u->DatabaseManagerLock.get());
  auto& list = u->DatabaseManagers;
  list.erase(std::remove(list.begin(), list.end(), Manager), list.end());
}

bool IsDatabaseManagerRegistered(TQorDatabaseManager* Manager) {
  QorTableUnit* u = TheQorUnit();
  if (!u) return false;
  TLockRecordGuard guard(u->DatabaseManagerLock.get());
  return std::find(u->DatabaseManagers.begin(), u->DatabaseManagers.end(), Manager) != u->DatabaseManagers.end();
}

// Unlike RegisterDatabaseManager, this passes silently when the engine has shut down.
void RegisterDataManager(TQorDataManager* Manager) {
  QorTableUnit* u = TheQorUnit();
  if (!u) return;
  TLockRecordGuard guard(u->DataManagerLock.get());
  u->DataManagers.push_back(Manager);
}

void UnregisterDataManager(TQorDataManager* Manager) {
  QorTableUnit* u = TheQorUnit();
  if (!u) return;
  TLockRecordGuard guard(u->DataManagerLock.get());
  auto& list = u->DataManagers;
  list.erase(std::remove(list.begin(), list.end(), Manager), list.end());
}

// ---------------------------------------------------------------------------------
// Registries and lookups

TQorDatabaseManager* GetDatabaseManager(TQorDatabase* Database) {
  // The directory wins, then the name of an in-memory database, then the file name. "Memory"
  // without a directory gives the key "Memory", since the case is folded only for the test. An
  // empty key matches nothing and leads to a new manager.
  std::string key;
  if (!Database->Directory.empty()) key = Database->Directory;
  else if (UpperCase(Database->DatabaseName) == "MEMORY") key = Database->DatabaseName;
  else key = Database->DatabaseFileName;
  QorTableUnit& u = RequireQorUnit();
  // Held over both the search and the construction, so that two threads asking here for the same
  // key take turns.
  TLockRecordGuard guard(u.DatabaseManagerLock.get());
  if (!key.empty())
    for (auto it = u.DatabaseManagers.rbegin(); it != u.DatabaseManagers.rend(); ++it)
      if ((*it)->MatchesKey(key)) return *it;
  return new TQorDatabaseManager(Database);
}

// Finds the newest data manager for the table, ignoring case, or makes one. Two database managers
// with the same Path count as one place, so a table there is shared between them.
TQorDataManager* aaGetDataManager(const std::string& TableName, TQorDatabaseManager* DatabaseManager) {
  QorTableUnit& u = RequireQorUnit();
  TLockRecordGuard guard(u.DataManagerLock.get());
  if (!DatabaseManager) throw Exception("aaGetDataManager - nil pointer to DatabaseManager.");
  const std::string name = LowerCase(TableName);
  for (auto it = u.DataManagers.rbegin(); it != u.DataManagers.rend(); ++it) {
    TQorDataManager* m = *it;
    if (m->DatabaseManager && LowerCase(m->TableName) == name &&
        (m->DatabaseManager == DatabaseManager || m->DatabaseManager->Path == DatabaseManager->Path))
      return m;
  }
  auto* m = new TQorDataManager(TableName, DatabaseManager);
  // Hands the object to the engine: FinishQorUnit deletes it if it is still registered then.
  m->EngineOwned = true;
  return m;
}

// Compares database and file names without case. Temporary databases are passed over, and an empty
// name finds nothing, as it would otherwise match databases without a name.
TQorDatabase* FindConnectedDatabase(const std::string& Name, const std::vector<TQorDatabase*>& Databases) {
  if (Name.empty()) return nullptr;
  for (TQorDatabase* d : Databases)
    if (!d->Temporary && (SameText(d->DatabaseName, Name) || SameText(d->DatabaseFileName, Name))) return d;
  return nullptr;
}

// An empty name counts as a folder, and so do "C:data" and "a/b"; "MEMORY" does not.
bool IsFolderName(const std::string& Name) {
  // In UTF-8 no byte of a multi-byte character is one of these.
  return Name.empty() || Name.find_first_of(":\\/") != std::string::npos;
}

// ---------------------------------------------------------------------------------
// TQorSessionList

TQorSessionList::TQorSessionList() : SessionLock(AllocCriticalSection()) {
  Sessions.Duplicates = dupAccept;
  InitCriticalSection(SessionLock.get());
}

TQorSessionList::~TQorSessionList() {
  CloseAll();
  DoneCriticalSection(SessionLock.get());
  FreeCriticalSection(SessionLock);
}

// An empty name means the default session. Otherwise case is ignored, so "default" finds
// "Default". The list is unlocked before returning, so the lock does not protect the session
// found.
TQorSession* TQorSessionList::FindSession(const std::string& Name) {
  TList* list = Sessions.LockList();
  TQorSession* found = nullptr;
  for (int i = 0; i < list->Count() && !found; ++i) {
    auto* s = static_cast<TQorSession*>(list->Items(i));
    if (Name.empty() ? s->IsDefault : AnsiSameText(s->SessionName, Name)) found = s;
  }
  Sessions.UnlockList();
  return found;
}

TQorSession* TQorSessionList::GetSession(const std::string& Name) {
  TQorSession* s = FindSession(Name);
  if (!s) throw ETblException::CreateFmt(ecInvalidSessionName, {Name});
  return s;
}

void TQorSessionList::AddSession(TQorSession* Session) {
  TList* list = Sessions.LockList();
  // Only the first session ever added gets the mark; it is not passed on when that session goes.
  if (!DefaultAssigned) {
    Session->IsDefault = true;
    DefaultAssigned = true;
  }
  list->Add(Session);
  // Adding, removing and renaming a session all change this number, so a new path that does one of
  // these must do so too.
  ++Generation;
  Sessions.UnlockList();
}

void TQorSessionList::RemoveSession(TQorSession* Session) {
  Sessions.Remove(Session);
  ++Generation;
}

// Deletes from the end, so the default session, added first, goes last: the databases of the
// others move to it in their destructors. The list is unlocked before each delete because the
// destructor takes locks of its own.
void TQorSessionList::CloseAll() {
  for (;;) {
    TList* list = Sessions.LockList();
    TQorSession* last = list->Count() > 0 ? static_cast<TQorSession*>(list->Last()) : nullptr;
    Sessions.UnlockList();
    if (!last) return;
    delete last;  // leaves the list itself
    // Does nothing when the destructor already removed the session, but keeps the loop from
    // meeting the same pointer again when it could not.
    Sessions.Remove(last);
    ++Generation;
  }
}

std::int32_t TQorSessionList::Count() {
  TList* list = Sessions.LockList();
  const std::int32_t n = list->Count();
  Sessions.UnlockList();
  return n;
}

TQorSession* TQorSessionList::Items(std::int32_t Index) {
  TList* list = Sessions.LockList();
  auto* s = static_cast<TQorSession*>(list->Get(Index));
  Sessions.UnlockList();
  return s;
}

// ---------------------------------------------------------------------------------
// TQorSession

TQorSession::TQorSession(TComponent* Owner) : TComponent(CheckedSessionOwner(Owner)) {
  RequireQorUnit().SessionList->AddSession(this);
  KeepConnections = true;
}

// Exceptions go to EngineErrorHandler, since one leaving a destructor would end the process.
TQorSession::~TQorSession() {
  Destroying();
  try {
    SetActive(false);
  } catch (const std::exception& e) {
    if (EngineErrorHandler) EngineErrorHandler(e.what());
  }
  // The databases still bound here move to the default session (or, when the default
  // session itself goes, are left without one).
  while (!Databases.empty()) {
    TQorDatabase* d = Databases.back();
    // Taken off the list before anything that can raise, so the loop ends even when a database
    // fails to close.
    Databases.pop_back();
    d->RemoveFreeNotification(this);
    d->Session = nullptr;
    if (!IsDefault) {
      try {
        d->Close();
        // An empty session name is the one that FindSession resolves to the default session.
        d->SessionName.clear();
        d->BindSession(false);
      } catch (const std::exception& e) {
        if (EngineErrorHandler) EngineErrorHandler(e.what());
      }
    }
  }
  if (AutoNumber >= 0)
    if (TQorSessionList* list = Sessions()) {
      TLockRecordGuard guard(list->SessionLock.get());
      list->AutoNumbers[std::size_t(AutoNumber)] = false;
    }
  if (TQorSessionList* list = Sessions()) list->RemoveSession(this);
  // Reads QorUnit directly, not through TheQorUnit, so destroying a session cannot start the
  // engine.
  if (QorUnit && QorUnit->Default == this) QorUnit->Default = nullptr;
}

// The base call ends the loading state; before that, SetActive would only store the value again.
// The name is passed on to the components before the session starts.
void TQorSession::Loaded() {
  TComponent::Loaded();
  if (AutoSessionName) ApplySessionNameToComponents();
  if (StreamedActive) SetActive(true);
}

void TQorSession::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (AutoSessionName && Operation == opInsert && AComponent) ComponentInserted(AComponent);
}

// A database is moved fully: it leaves the old session's list and free notifications before it
// joins this one, so that it is never in two lists. Both sessions signal their database event.
void TQorSession::ComponentInserted(TComponent* AComponent) {
  if (auto* ds = dynamic_cast<TQorDatasetClient*>(AComponent)) ds->StoreSessionName(SessionName);
  if (auto* d = dynamic_cast<TQorDatabase*>(AComponent)) {
    if (d->Session == this) return;
    // The session changes without the writer; the database moves between the lists.
    if (d->Session) {
      d->Session->RemoveDatabase(d);
      d->RemoveFreeNotification(d->Session);
    }
    d->Session = this;
    d->SessionName = SessionName;
    FreeNotification(d);
    AddDatabase(d);
  }
}

// The automatic name is built from the component name, so the base call must store that first.
void TQorSession::SetName(const std::string& NewName) {
  TComponent::SetName(NewName);
  if (AutoSessionName) ApplyAutoName();
}

void TQorSession::SetActive(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    StreamedActive = Value;
    return;
  }
  if (Value != GetActive()) StartStop(Value);
}

// With automatic naming on, only ApplyAutoName gets through, by way of SettingAutoName. An empty
// name is accepted without a duplicate check, but StartStop will not activate a session that has
// one.
void TQorSession::SetSessionName(const std::string& Value) {
  if (AutoSessionName && !SettingAutoName) throw ETblException(ecSessionNameAutomatic, SessionComponentName(this));
  if (GetActive()) throw ETblException(ecSessionActive, SessionComponentName(this));
  if (!Value.empty()) {
    TQorSession* other = Sessions() ? Sessions()->FindSession(Value) : nullptr;
    // Finding the session itself is no conflict, so its own name can be set again in another case.
    if (other && other != this)
      throw ETblException::CreateFmt(ecDuplicateSessionName, {Value}, SessionComponentName(this));
  }
  SessionName = Value;
  if (TQorSessionList* list = Sessions()) ++list->Generation;
}

void TQorSession::SetAutoSessionName(bool Value) {
  if (Value == AutoSessionName) return;
  TQorSessionList& list = *RequireQorUnit().SessionList;
  if (Value) {
    CheckInactive();
    CheckSessionsOfOwner(Owner(), true, this);
    {
      TLockRecordGuard guard(list.SessionLock.get());
      // Takes the lowest free number. With {true, false, true} that is 1; with three taken it is
      // 3, and the vector grows to four.
      auto free = std::find(list.AutoNumbers.begin(), list.AutoNumbers.end(), false);
      // Computed before push_back, which invalidates the iterator.
      AutoNumber = std::int32_t(free - list.AutoNumbers.begin());
      if (free == list.AutoNumbers.end()) list.AutoNumbers.push_back(true);
      else *free = true;
    }
    // Gives the number back when naming fails, for instance on a duplicate. AutoSessionName is set
    // only at the very end, so it then stays off.
    const auto release = core::OnScopeFailure([&] {
      TLockRecordGuard guard(list.SessionLock.get());
      list.AutoNumbers[std::size_t(AutoNumber)] = false;
      AutoNumber = -1;
    });
    ApplyAutoName();
  } else if (AutoNumber >= 0) {
    TLockRecordGuard guard(list.SessionLock.get());
    list.AutoNumbers[std::size_t(AutoNumber)] = false;
    AutoNumber = -1;
  }
  AutoSessionName = Value;
}

void TQorSession::ApplyAutoName() {
  SettingAutoName = true;
  {
    // Resets the flag even when SetSessionName raises; left on, it would let the automatic name be
    // changed by hand.
    const auto done = core::OnScopeExit([this] { SettingAutoName = false; });
    // Numbers count from 0 and names from 1: "Main" with number 0 becomes "Main_1".
    SetSessionName(Format("%s_%d", {Name(), AutoNumber + 1}));
  }
  ApplySessionNameToComponents();
}

// Passes the name to the datasets and databases of the same owner, calling a setter only where the
// name differs by more than case.
void TQorSession::ApplySessionNameToComponents() {
  TComponent* owner = Owner();
  if (!owner) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* c = owner->Components(i);
    if (auto* ds = dynamic_cast<TQorDatasetClient*>(c)) {
      if (AnsiCompareText(ds->GetSessionName(), SessionName) != 0) ds->SetSessionName(SessionName);
    } else if (auto* d = dynamic_cast<TQorDatabase*>(c)) {
      if (AnsiCompareText(d->SessionName, SessionName) != 0) d->SetSessionName(SessionName);
    }
  }
}

void TQorSession::CheckInactive() {
  if (GetActive()) throw ETblException(ecSessionActive, SessionComponentName(this));
}

// SessionLock may already be held by this thread, from LockSession or from the nested start of the
// default session, so this relies on critical sections being re-entrant.
void TQorSession::StartStop(bool Activate) {
  QorTableUnit& u = RequireQorUnit();
  TLockRecordGuard guard(u.SessionList->SessionLock.get());
  if (Activate) {
    // Runs before the name check, so the handler can still supply a missing name.
    if (OnStartup) OnStartup(this);
    if (SessionName.empty()) throw ETblException(ecSessionNameMissing, SessionComponentName(this));
    // Starts the default session first, so that the engine's session manager is there before any
    // other session runs.
    if (!IsDefault && u.Default) u.Default->GetManager();
    if (IsDefault) {
      if (!u.EngineSessionManager) u.EngineSessionManager = std::make_unique<TQorSessionManager>();
      Manager = u.EngineSessionManager.get();
    } else {
      OwnManager = std::make_unique<TQorSessionManager>();
      Manager = OwnManager.get();
    }
    return;
  }
  // Last first; a freed temporary database leaves the list itself.
  for (std::size_t i = Databases.size(); i > 0; --i) {
    // Freeing one database may take several off the list. If five shrink to two after the first
    // step, indexes 4 and 3 are skipped and the loop goes on at 2.
    if (i > Databases.size()) continue;
    TQorDatabase* d = Databases[i - 1];
    if (d->Temporary) delete d;
    else d->Close();
  }
  // The manager goes only after the databases are closed. For the default session it is the
  // engine-wide one that GetSessionManager returns.
  if (IsDefault) u.EngineSessionManager.reset();
  else OwnManager.reset();
  Manager = nullptr;
}

TQorSessionManager* TQorSession::GetManager() {
  if (!Manager) StartStop(true);
  return Manager;
}

// Enters the one lock that the sessions share, on the first call only; nested calls just count. An
// inactive session is started on the way. Each successful call needs its UnlockSession.
void TQorSession::LockSession() {
  if (LockCount > 0) {
    ++LockCount;
    return;
  }
  CRITICAL_SECTION* lock = RequireQorUnit().SessionList->SessionLock.get();
  LockCriticalSection(lock);
  ++LockCount;
  if (!GetActive()) ActivateUnderLock(lock);
}

void TQorSession::ActivateUnderLock(CRITICAL_SECTION* Lock) {
  // After a failed start the caller holds nothing and must not unlock. The count goes down while
  // the lock is still held.
  const auto unlock = core::OnScopeFailure([&] {
    --LockCount;
    UnlockCriticalSection(Lock);
  });
  StartStop(true);
}

// A call without a matching lock is ignored. If the engine is gone its lock is gone too, and only
// the count changes.
void TQorSession::UnlockSession() {
  if (LockCount <= 0) return;
  if (--LockCount == 0)
    if (QorTableUnit* u = TheQorUnit()) UnlockCriticalSection(u->SessionList->SessionLock.get());
}

void TQorSession::SignalDatabaseEvent(std::int32_t Kind, TQorDatabase* Database) {
  // The handler gets the address of a local pointer, valid only during the call. Kind is 2 for a
  // database added and 3 for one removed.
  if (DatabaseEvent) DatabaseEvent(Kind, &Database);
}

void TQorSession::AddDatabase(TQorDatabase* Database) {
  Databases.push_back(Database);
  SignalDatabaseEvent(2, Database);
}

void TQorSession::RemoveDatabase(TQorDatabase* Database) {
  auto it = std::find(Databases.begin(), Databases.end(), Database);
  if (it == Databases.end()) return;
  Databases.erase(it);
  SignalDatabaseEvent(3, Database);
}

// A given name decides alone and FileName is ignored. With an empty name only an unnamed temporary
// database can match, and its file name must be equal, case included.
TQorDatabase* TQorSession::FindDatabase(const std::string& Name, const std::string& FileName) {
  for (TQorDatabase* d : Databases)
    if ((!d->DatabaseName.empty() || d->Temporary) && AnsiSameText(d->DatabaseName, Name) &&
        (!Name.empty() || d->DatabaseFileName == FileName))
      return d;
  return nullptr;
}

// Prefers a database with a shared handle owned by Component over the first one of that name in
// the list.
TQorDatabase* TQorSession::FindDatabaseFor(const std::string& Name, const std::string& FileName,
                                           TComponent* Component) {
  if (Component)
    for (TQorDatabase* d : Databases)
      if (d->Owner() == Component && d->HandleShared && AnsiSameText(d->DatabaseName, Name)) return d;
  return FindDatabase(Name, FileName);
}

TQorDatabase* TQorSession::OpenDatabase(const std::string& Name, const std::string& FileName, TComponent* Component) {
  TQorSessionLock lock(this);
  TQorDatabase* d = FindDatabaseFor(Name, FileName, Component);
  const bool made = d == nullptr;
  if (made) {
    d = new TQorDatabase(this);
    d->DatabaseName = Name;
    d->DatabaseFileName = FileName;
    // Decides later whether CloseDatabase frees this database at the last release or leaves it
    // open for reuse.
    d->KeepConnection = KeepConnections;
    d->Temporary = true;
    d->InMemory = UpperCase(Name) == "MEMORY";
  }
  {
    // Only a database made here is deleted when opening fails; one that was found stays as it was.
    const auto drop = core::OnScopeFailure([&] {
      if (made) delete d;
    });
    d->Open();
  }
  // Counted only after a successful open, so a failed call needs no CloseDatabase.
  ++d->RefCount;
  return d;
}

// Gives back one reference from OpenDatabase. At zero a temporary database is deleted and another
// only closed, unless KeepConnection holds it open. The count does not go below zero.
void TQorSession::CloseDatabase(TQorDatabase* Database) {
  if (!Database) return;
  if (Database->RefCount > 0) --Database->RefCount;
  if (Database->RefCount != 0 || Database->KeepConnection) return;
  if (!Database->Temporary) Database->Close();
  else if (!Database->ComponentState().Contains(csDestroying)) delete Database;
}

TQorDatabaseManager* TQorSession::FindSharedManager(const std::string& Name) {
  for (TQorDatabase* d : Databases)
    if (d->GetConnected() && d->HandleShared && AnsiSameText(d->DatabaseName, Name)) return d->Manager;
  return nullptr;
}
