// TQorDatabase: the connection component. It names a store of tables — a container
// file (DatabaseFileName), a folder (a DatabaseName with ":", "\" or "/"), or the
// process's in-memory store ("MEMORY" in any case, no file name) — registers with a
// session and connects through the store's shared TQorDatabaseManager.
//
// Failures: ETblException 1072, 1080, 1081, 1084 as documented per call; the other
// failures are Exception with the texts given. A failed Open leaves it disconnected.
// Threads: the engine's thread; Open holds the session lock, the manager changes the
// engine-wide manager lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/engine/QorTable_Session.h"

ENUM_TYPEINFO(TDatabaseFileMode, dfmCompact, dfmNormal, dfmLarge)

// The long operations that report progress: 0 import, 2 restructure, 3 table repair,
// 5 compaction, 6 repair.
enum TaaProgressProcess : std::uint8_t {
  ppImport = 0,
  ppUnused1 = 1,
  ppRestructure = 2,
  ppRepairTable = 3,
  ppUnused4 = 4,
  ppCompact = 5,
  ppRepair = 6
};
ENUM_TYPEINFO(TaaProgressProcess, ppImport, ppUnused1, ppRestructure, ppRepairTable, ppUnused4, ppCompact, ppRepair)

using TProgressEvent =
    std::function<void(TComponent* Sender, double PercentDone, TaaProgressProcess ProgressProcess, bool& Cancel)>;

class TQorDataManager;

// Asks for the password of an encrypted table, whose name (quoted) it shows: true when
// answered, the answer then stored as DataManager's Password; false when cancelled.
// The window layer fills it with its dialog; unset, every prompt is cancelled.
using TTablePasswordPrompt = std::function<bool(TQorDataManager* DataManager, const std::string& Name)>;
extern TTablePasswordPrompt TablePasswordPrompt;
bool PromptTablePassword(TQorDataManager* DataManager, const std::string& Name);

class TQorDatabase : public TComponent {
public:
  // Joins the owner when it is a session, else the default session.
  explicit TQorDatabase(TComponent* Owner);
  // Closes and leaves the session.
  ~TQorDatabase() override;
  std::string ClassName() const override { return "TQorDatabase"; }

  // Connects. A folder database needs its folder ("TQorDatabase.Open - Directory
  // "<folder>" doesn't exist."); a container file that does not exist is made first
  // (with DatabaseFileMode and Password); a container the password does not open, or
  // with a damaged header, raises "TQorDatabase.Open - Invalid password or corrupted
  // database file.". 1081 without a name, 1072 for an unknown session.
  void Open();
  // Closes the attached datasets and disconnects; RefCount returns to 0.
  void Close();
  bool GetConnected() const { return Manager != nullptr; }
  void SetConnected(bool Value);
  // Makes an empty container at DatabaseFileName: "DatabaseFileName property is blank.",
  // "CreateDatabase error. Database is connected.", or the manager's refusals.
  void CreateDatabase();
  // DatabaseFileName := FileName (no writer), then CreateDatabase.
  void CreateDatabaseFile(const std::string& FileName);
  // Whether the container has a password (false for other stores and missing files).
  bool GetEncrypted() const;
  bool DatabaseExists();
  // Uses another database's open connection (same session, 1084 otherwise).
  void AttachHandle(TQorDatabaseManager* Manager);
  std::int32_t GetDataSetCount() const { return std::int32_t(DataSets.size()); }
  TQorDatasetClient* GetDataSet(std::int32_t Index) const { return DataSets.at(std::size_t(Index)); }
  void CloseAllDatasets();
  void DoProgress(TaaProgressProcess Process, double Percent);
  // Rebuilds the container file (the database disconnected), reporting through
  // OnProgress, which may cancel: false then, the original file kept and Log saying so.
  // True at once for a folder or the in-memory store. Raises "TQorDatabase.
  // CompactDatabase - DatabaseFileName property is blank.", "... -  Database is
  // connected.", "... - Some datasets are connected.", "... - Invalid password.",
  // "... - PFSHandle = nil.".
  bool CompactDatabase(std::string& Log);
  // Repairs the container file, then every table in it (asking TablePasswordPrompt for
  // the passwords of encrypted ones); damaged tables are deleted with
  // DeleteDamagedTables. Tables repaired with errors are reported in Log without
  // changing the result; a cancel gives false and a Log that says what was done.
  bool RepairDatabase(std::string& Log, bool DeleteDamagedTables);
  // Finds or makes the store's manager and connects to it / disconnects from it.
  void AcquireManager();
  void ReleaseManager();
  // 1080 while connected.
  void CheckInactive();
  // 1081 when DatabaseName is empty on a database that is not temporary.
  void RequireDatabaseName();
  void CheckDatabaseName(const std::string& Name);
  // Joins the session named SessionName; with Activate, 1072 when there is none and
  // the session is activated.
  void BindSession(bool Activate);
  bool FindSharedHandle();

  const std::string& GetDatabaseName() const { return DatabaseName; }
  void SetDatabaseName(const std::string& Value);
  const std::string& GetDatabaseFileName() const { return DatabaseFileName; }
  void SetDatabaseFileName(const std::string& Value);
  bool GetInMemory() const { return InMemory; }
  void SetInMemory(bool Value);
  bool GetKeepConnection() const { return KeepConnection; }
  void SetKeepConnection(bool Value);
  bool GetReadOnly() const { return ReadOnly; }
  void SetReadOnly(bool Value) { ReadOnly = Value; }
  const std::string& GetSessionName() const { return SessionName; }
  void SetSessionName(const std::string& Value);
  void SetDirectory(const std::string& Value);

  // Dataset list upkeep of the dataset layer.
  void AddDataSet(TQorDatasetClient* Dataset);
  void RemoveDataSet(TQorDatasetClient* Dataset);

  std::vector<TQorDatasetClient*> DataSets;
  bool KeepConnection = true;
  bool Temporary = false;
  bool StreamedConnected = false;
  bool HandleBorrowed = false;
  bool HandleShared = false;
  bool ReadOnly = false;
  std::int32_t RefCount = 0;
  TQorDatabaseManager* Manager = nullptr;
  TQorSession* Session = nullptr;
  std::string SessionName;
  std::string DatabaseName;
  std::string Directory;
  std::string DatabaseFileName;
  bool InMemory = false;
  TProgressEvent OnProgress;
  bool CancelRequested = false;
  std::string Password;
  TDatabaseFileMode DatabaseFileMode = dfmNormal;

  PUBLISHED(TQorDatabase, TComponent, QorPropDefault(PUBLISHED_PROPERTY(Connected, GetConnected, SetConnected), 0),
            QorPropDefault(PUBLISHED_FIELD(DatabaseFileMode), dfmNormal),
            PUBLISHED_PROPERTY(DatabaseFileName, GetDatabaseFileName, SetDatabaseFileName),
            PUBLISHED_PROPERTY(DatabaseName, GetDatabaseName, SetDatabaseName),
            PUBLISHED_READONLY(Encrypted, GetEncrypted), PUBLISHED_PROPERTY(InMemory, GetInMemory, SetInMemory),
            PUBLISHED_FIELD(Password), QorPropDefault(PUBLISHED_PROPERTY(ReadOnly, GetReadOnly, SetReadOnly), 0),
            PUBLISHED_FIELD(OnProgress), QorPropDefault(PUBLISHED_FIELD(HandleShared), 0),
            QorPropDefault(PUBLISHED_PROPERTY(KeepConnection, GetKeepConnection, SetKeepConnection), 1),
            PUBLISHED_PROPERTY(SessionName, GetSessionName, SetSessionName))

protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  bool Loading() const { return ComponentState().Contains(csLoading); }
  bool IsDestroying() const { return ComponentState().Contains(csDestroying); }
};
