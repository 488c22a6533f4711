// Sessions, the session lock, the engine-wide registries of database managers and data
// managers, and the engine's start-up and shut-down.
//
// The engine-wide objects (session list with the default session "Default", the two
// registry locks, the registries, the store registry) are made once, before their
// first use, and freed in reverse order when the process exits: sessions first (which
// closes their databases), then every data manager still listed (closing its table),
// then every database manager still listed, then the store registry. After that the
// engine is gone: DefaultSession() is null and GetSessionManager raises 1077.
//
// Threads: the engine is used from one thread; the locks keep the registries
// consistent should several threads use it. Every lock is re-entrant on one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblEngine_Locks.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

class TQorDatabase;
class TQorDatabaseManager;
class TQorDataManager;
class TQorSession;
class TPFSManager;
class TIndexDefs;

// The identity of the stores opened through one session: a database may borrow an
// open store only when the store's manager belongs to its own session's manager.
class TQorSessionManager : public TObject {
public:
  std::string ClassName() const override { return "TQorSessionManager"; }
};

// What a session and a database manager read and change of a dataset attached to
// them. The dataset component implements it; tests attach stand-ins.
class TQorDatasetClient {
public:
  virtual ~TQorDatasetClient() = default;
  // The database component the dataset belongs to (may be null).
  virtual TQorDatabase* GetDatabase() const = 0;
  virtual bool GetActive() const = 0;
  // Makes the dataset inactive; it leaves the managers it is attached to.
  virtual void Close() = 0;
  virtual bool GetReadOnly() const = 0;
  virtual void SetReadOnly(bool Value) = 0;
  virtual bool GetInMemory() const = 0;
  // Leaves the database: closes an active dataset, else takes it off the database's list.
  virtual void DetachFromDatabase() = 0;
  virtual std::string GetSessionName() const = 0;
  // Through the property writer.
  virtual void SetSessionName(const std::string& Value) = 0;
  // Only the stored name, no writer side effects.
  virtual void StoreSessionName(const std::string& Value) = 0;
};

// A published ordinal property whose value Default is not written to forms.
inline TPropInfo QorPropDefault(TPropInfo Prop, std::int64_t Default) {
  Prop.HasDefault = true;
  Prop.Default = Default;
  return Prop;
}

// (Sender, var Continue): the table-password event a session publishes.
using TETblPasswordEvent = std::function<void(TObject* Sender, bool& Continue)>;

// Database events a session signals: 0 opened, 1 closed, 2 added, 3 removed.
using TQorDatabaseEvent = std::function<void(std::int32_t Kind, TQorDatabase** Database)>;

// The engine's list of sessions; the first session added is the default session.
class TQorSessionList : public TObject {
public:
  TQorSessionList();
  // Frees every session still listed (CloseAll).
  ~TQorSessionList() override;
  TQorSessionList(const TQorSessionList&) = delete;
  TQorSessionList& operator=(const TQorSessionList&) = delete;
  std::string ClassName() const override { return "TQorSessionList"; }

  // An empty name gives the default session; otherwise the first session whose name
  // equals Name without case, or null.
  TQorSession* FindSession(const std::string& Name);
  // As FindSession; a missing session raises ETblException 1072.
  TQorSession* GetSession(const std::string& Name);
  // Appends; the first session ever added becomes the default one.
  void AddSession(TQorSession* Session);
  void RemoveSession(TQorSession* Session);
  // Frees every session, last first.
  void CloseAll();
  std::int32_t Count();
  TQorSession* Items(std::int32_t Index);

  TThreadList Sessions;
  // Counts changes to the list and to its sessions' names, for those who remember a
  // session found by name.
  std::atomic<std::uint64_t> Generation{1};
  std::vector<bool> AutoNumbers;  // numbers in use by automatic session names
  TLockRecord SessionLock;  // the engine-wide session lock

private:
  bool DefaultAssigned = false;
};

// A group of database components that may share open stores. Owned by its form (or,
// for the default session, by the engine).
class TQorSession : public TComponent {
public:
  // Raises 1079 when another session of Owner has AutoSessionName on.
  explicit TQorSession(TComponent* Owner);
  ~TQorSession() override;
  std::string ClassName() const override { return "TQorSession"; }

  bool GetActive() const { return Manager != nullptr; }
  // While the form is being read only the value is kept; otherwise starts or stops.
  void SetActive(bool Value);
  bool GetAutoSessionName() const { return AutoSessionName; }
  // Turning on: the session must be inactive (1073) and alone on its form (1078); it
  // takes the lowest free number N and is named "<Name>_<N+1>".
  void SetAutoSessionName(bool Value);
  const std::string& GetSessionName() const { return SessionName; }
  // 1074 while AutoSessionName is on, 1073 when active, 1075 for the name of another
  // session.
  void SetSessionName(const std::string& Value);
  void SetName(const std::string& NewName) override;

  // The session manager, activating the session first when inactive.
  TQorSessionManager* GetManager();
  // The re-entrant session lock; the first lock activates the session.
  void LockSession();
  void UnlockSession();
  void AddDatabase(TQorDatabase* Database);
  void RemoveDatabase(TQorDatabase* Database);
  void CheckInactive();
  // The first database named Name (without case; a temporary one may have no name),
  // with an empty Name also of file name FileName; null when none.
  TQorDatabase* FindDatabase(const std::string& Name, const std::string& FileName);
  // A shared-handle database of that name owned by Component first, else FindDatabase.
  TQorDatabase* FindDatabaseFor(const std::string& Name, const std::string& FileName, TComponent* Component);
  // The database a dataset is to use: found or made (a temporary database the session
  // owns; "MEMORY" in any case makes it in-memory), opened, its RefCount raised. A
  // failure frees a database made here and passes on.
  TQorDatabase* OpenDatabase(const std::string& Name, const std::string& FileName, TComponent* Component);
  // Lowers RefCount; at 0 with KeepConnection off a temporary database is freed and
  // another one closed.
  void CloseDatabase(TQorDatabase* Database);
  TQorDatabaseManager* FindSharedManager(const std::string& Name);
  std::int32_t DatabaseCount() const { return std::int32_t(Databases.size()); }
  TQorDatabase* GetDatabase(std::int32_t Index) const { return Databases.at(std::size_t(Index)); }
  void SignalDatabaseEvent(std::int32_t Kind, TQorDatabase* Database);
  // With AutoSessionName on, what the session does with a component newly placed on
  // its form: a dataset takes the session's name, a database the session itself (no
  // writer runs). Database components call it for themselves once they are whole.
  void ComponentInserted(TComponent* AComponent);

  TQorSessionManager* Manager = nullptr;
  std::vector<TQorDatabase*> Databases;  // temporary ones are owned (as components)
  bool StreamedActive = false;
  bool KeepConnections = true;
  bool IsDefault = false;
  bool AutoSessionName = false;
  bool SettingAutoName = false;
  std::string SessionName;
  std::int32_t AutoNumber = -1;
  std::int32_t LockCount = 0;
  TQorDatabaseEvent DatabaseEvent;
  TETblPasswordEvent OnPassword;
  TNotifyEvent OnStartup;

  PUBLISHED(TQorSession, TComponent, QorPropDefault(PUBLISHED_PROPERTY(Active, GetActive, SetActive), 0),
            QorPropDefault(PUBLISHED_PROPERTY(AutoSessionName, GetAutoSessionName, SetAutoSessionName), 0),
            QorPropDefault(PUBLISHED_FIELD(KeepConnections), 1),
            ::typinfo::StoredWhen(PUBLISHED_PROPERTY(SessionName, GetSessionName, SetSessionName), &SessionNameStored),
            PUBLISHED_FIELD(OnPassword), PUBLISHED_FIELD(OnStartup))

protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // An automatic name is made again when the form is read: it is not written.
  static bool SessionNameStored(const TObject* Session) {
    return !static_cast<const TQorSession*>(Session)->AutoSessionName;
  }
  void StartStop(bool Activate);
  // The first lock's activation, apart so that a lock of an active session needs no
  // frame for the release on failure.
  void ActivateUnderLock(CRITICAL_SECTION* Lock);
  void ApplyAutoName();
  void ApplySessionNameToComponents();
  void CheckOtherSessions(TComponent* AOwner, bool Enabling);
  std::unique_ptr<TQorSessionManager> OwnManager;  // a session other than the default's
};

// ---------------------------------------------------------------------------------
// Engine-wide objects. Each makes the engine on first use; after shut-down the
// pointers are null.

TQorSessionList* Sessions();
TQorSession* DefaultSession();
// The engine-wide session manager (the default session's); ETblException 1077 when
// there is none (the default session is inactive, or the engine is gone).
TQorSessionManager* GetSessionManager();
// The process's store registry; ETblException 1077 after shut-down.
TPFSManager& GetPFSManager();
CRITICAL_SECTION* DatabaseManagerListLock();
CRITICAL_SECTION* DataManagerListLock();
// The live database managers / open tables' data managers (guarded by their locks).
std::vector<TQorDatabaseManager*>* DatabaseManagerList();
std::vector<TQorDataManager*>* DataManagerList();
// Set for the rest of the run when a component is made by an owner in design mode;
// never set in this program.
extern bool EngineDesignMode;

// Registry upkeep of the managers themselves (their constructors and destructors).
void RegisterDatabaseManager(TQorDatabaseManager* Manager);
void UnregisterDatabaseManager(TQorDatabaseManager* Manager);
bool IsDatabaseManagerRegistered(TQorDatabaseManager* Manager);
void RegisterDataManager(TQorDataManager* Manager);
void UnregisterDataManager(TQorDataManager* Manager);

// ---------------------------------------------------------------------------------
// Registries and lookups.

// The manager of Database's store: keyed by its Directory, else "MEMORY", else its
// DatabaseFileName; found from the last one registered, or made.
TQorDatabaseManager* GetDatabaseManager(TQorDatabase* Database);
// The data manager of TableName (without case) in DatabaseManager's store, found or
// made. A null DatabaseManager raises "aaGetDataManager - nil pointer to
// DatabaseManager.". The result stays registered until it is freed.
TQorDataManager* aaGetDataManager(const std::string& TableName, TQorDatabaseManager* DatabaseManager);
// The first database of Databases that is not temporary and whose DatabaseName or
// DatabaseFileName equals Name without ASCII case; null for an empty Name.
TQorDatabase* FindConnectedDatabase(const std::string& Name, const std::vector<TQorDatabase*>& Databases);
// Whether a database name names a folder: empty, or with ":", "\" or "/" in it (a
// multi-byte character is stepped over whole).
bool IsFolderName(const std::string& Name);

// Holds a session's lock for one scope.
class TQorSessionLock {
public:
  explicit TQorSessionLock(TQorSession* Session) : Session_(Session) { Session_->LockSession(); }
  ~TQorSessionLock() { Session_->UnlockSession(); }
  TQorSessionLock(const TQorSessionLock&) = delete;
  TQorSessionLock& operator=(const TQorSessionLock&) = delete;

private:
  TQorSession* Session_;
};
