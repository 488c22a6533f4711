// TQorDatabase: compacting and repairing a container database, and the engine's table
// password prompt.
#include <exception>
#include <memory>
#include <string>

#include "db/engine/ETblEngine.h"
#include "db/engine/ETblEngine_Files.h"
#include "db/engine/ETblEngine_PackedFile.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_DatabaseManager.h"
#include "db/storage/ESingleFileSystem.h"
#include "db/storage/ETblFileManage.h"
#include "platform/core/ScopeGuard.h"

TTablePasswordPrompt TablePasswordPrompt;

bool PromptTablePassword(TQorDataManager* DataManager, const std::string& Name) {
  return TablePasswordPrompt && TablePasswordPrompt(DataManager, Name);
}

namespace qordatabasemaintenance {

// The manager a compaction or repair holds, released on every path.
class TManagerHold {
public:
  explicit TManagerHold(TQorDatabase& Db) : Db_(Db) { Db_.AcquireManager(); }
  ~TManagerHold() { Db_.ReleaseManager(); }
  TManagerHold(const TManagerHold&) = delete;
  TManagerHold& operator=(const TManagerHold&) = delete;

private:
  TQorDatabase& Db_;
};

// The open container of Db, for a rebuild; raises Prefix + "Invalid password." or
// Prefix + PfsNil when there is none.
TESingleFileSystem& ContainerOf(TQorDatabase& Db, const std::string& Prefix, const std::string& PfsNil) {
  bool readOnly = false;
  auto* store = dynamic_cast<TESFSPlainFileSystem*>(GetPFSManager().GetPFSHandle(
      Db.DatabaseFileName, Db.Password, pfsContainerStore, readOnly, Db.InMemory, dfmNormal));
  if (!store || !store->Container) throw Exception(Prefix + (Db.GetEncrypted() ? "Invalid password." : PfsNil));
  return *store->Container;
}

// Points the container's progress at the database for the scope of a rebuild.
class TRebuildProgress {
public:
  TRebuildProgress(TESingleFileSystem& Container, TQorDatabase& Db, TaaProgressProcess Process, double Scale)
      : Container_(Container) {
    Container_.OnProgress = [&Db, Process, Scale](TObject*, bool& Cancel, double Percent) {
      Db.CancelRequested = Cancel;
      Db.DoProgress(Process, Percent * Scale);
      Cancel = Db.CancelRequested;
    };
  }
  ~TRebuildProgress() { Container_.OnProgress = nullptr; }
  TRebuildProgress(const TRebuildProgress&) = delete;
  TRebuildProgress& operator=(const TRebuildProgress&) = delete;

private:
  TESingleFileSystem& Container_;
};

// Set while a repair packs the container after writing every table anew: the tables are
// of the packed version already, and their passwords were asked once.
thread_local bool PackingAfterRepair = false;

// Opens Work on Table, asking for the password of an encrypted one until it opens or the
// question is declined; false (Reason set) when it stays closed.
bool OpenForMaintenance(TQorTable& Work, const std::string& Table, std::string& Reason) {
  Work.Password.clear();
  for (;;) {
    try {
      Work.Open();
      return true;
    } catch (const std::exception& e) {
      Reason = e.what();
      if (Reason != "TQorDataset.OpenTable - invalid password." &&
          Reason != "TQorDataset.OpenTable - no password specified.")
        return false;
    }
    TQorDataManager answer(Table);
    if (!PromptTablePassword(&answer, "\"" + Table + "\"")) return false;
    Work.Password = answer.Password;
  }
}

// Before a compaction gathers the container's free pages: every table of an earlier
// version is written anew in the packed version (as a repair writes it), and a packed
// table's file gives its free room back. A table that does not open (damaged, or its
// password not given) stays as it is, named in Log; false when a rewrite failed.
bool CompactTables(TQorDatabase& Db, std::string& Log) {
  bool result = true;
  auto work = std::make_unique<TQorTable>(nullptr);
  work->SetDatabaseName(Db.DatabaseName);
  work->SessionName = Db.SessionName;
  TStringList names;
  work->GetTableNames(names);
  for (int i = 0; i < names.Count(); ++i) {
    const std::string table = names.Strings(i);
    work->SetTableName(table);
    try {
      if (!work->GetExists()) continue;
      std::string reason;
      if (!OpenForMaintenance(*work, table, reason)) {
        Log += "Table \"" + table + "\" kept as it was: " + reason + "\r\n";
        continue;
      }
      if (!IsPackedTableVersion(work->GetDataManager()->TableHeader.Version)) {
        work->Close();
        std::string tableLog;
        if (!work->InternalRepairTable(tableLog)) {
          Log +=
              "Table \"" + table + "\" could not be written in the current version. Error log:\r\n" + tableLog + "\r\n";
          result = false;
          continue;
        }
        if (!OpenForMaintenance(*work, table, reason)) {
          Log += "Table \"" + table + "\" does not open after its rewrite: " + reason + "\r\n";
          result = false;
          continue;
        }
      }
      if (TPackedDatFile* packed = work->GetDataManager()->PackedDat.get()) packed->Compact();
      work->Close();
    } catch (const std::exception& e) {
      // Named in the log; the compaction goes on with the next table.
      Log += "Table \"" + table + "\": " + e.what() + "\r\n";
      result = false;
      try {
        work->Close();
      } catch (const std::exception&) {
      }
    }
  }
  return result;
}

}  // namespace qordatabasemaintenance

using namespace qordatabasemaintenance;

bool TQorDatabase::CompactDatabase(std::string& Log) {
  Log.clear();
  CancelRequested = false;
  if (DatabaseFileName.empty()) throw Exception("TQorDatabase.CompactDatabase - DatabaseFileName property is blank.");
  if (GetConnected()) throw Exception("TQorDatabase.CompactDatabase -  Database is connected.");
  DoProgress(ppCompact, 0);
  TManagerHold hold(*this);
  if (!Manager->IsContainer) return true;
  if (!Manager->DataSets.empty()) throw Exception("TQorDatabase.CompactDatabase - Some datasets are connected.");
  TESingleFileSystem& container = ContainerOf(*this, "TQorDatabase.CompactDatabase - ", "PFSHandle = nil.");
  bool result = PackingAfterRepair || CompactTables(*this, Log);
  {
    TRebuildProgress progress(container, *this, ppCompact, 1.0);
    std::string rebuildLog;
    result = container.Rebuild(rebuildLog, false) && result;
    Log += rebuildLog;
  }
  DoProgress(ppCompact, 100);
  if (CancelRequested) {
    result = false;
    Log += "\r\nCompactDatabase cancelled. Original database file restored.";
  }
  return result;
}

bool TQorDatabase::RepairDatabase(std::string& Log, bool DeleteDamagedTables) {
  Log.clear();
  CancelRequested = false;
  if (GetConnected()) throw Exception("TQorDatabase.RepairDatabase -  Database is connected.");
  DoProgress(ppRepair, 0);
  // Each table is rebuilt beside its old copy inside the container, whose freed pages stay in
  // the file: the container is packed again once the tables are let go, so a repair never
  // leaves the file bigger than a compaction would.
  bool pack = false;
  const bool repairedAll = [&] {
    bool result = true;
    TManagerHold hold(*this);
    auto work = std::make_unique<TQorTable>(nullptr);
    TStringList names;
    if (DatabaseFileName.empty()) {
      work->SetDatabaseName(Directory.empty() ? DatabaseName : Directory);
    } else {
      if (!Manager->IsContainer) return true;
      if (!Manager->DataSets.empty()) throw Exception("TQorDatabase.RepairDatabase - Some datasets are connected.");
      TESingleFileSystem& container = ContainerOf(*this, "TQorDatabase.RepairDatabase - ", " PFSHandle = nil.");
      {
        TRebuildProgress progress(container, *this, ppRepair, 0.5);
        result = container.Rebuild(Log, DeleteDamagedTables);
      }
      if (CancelRequested) {
        // Cancelled inside the container step: the container put the file back.
        DoProgress(ppRepair, 100);
        Log += "\r\nRepairDatabase cancelled. Original database file restored.";
        return false;
      }
      DoProgress(ppRepair, 50);
      work->SetDatabaseName(DatabaseName);
    }
    work->SessionName = SessionName;
    work->GetTableNames(names);
    std::vector<std::string> repaired;
    const int n = names.Count();
    for (int i = 0; i < n && !CancelRequested; ++i) {
      const std::string table = names.Strings(i);
      work->SetTableName(table);
      work->Password.clear();
      if (!work->GetExists()) continue;
      // An encrypted table is asked for until it opens with the answer, or cancelled.
      for (;;) {
        try {
          work->Open();
          work->Close();
          break;
        } catch (const std::exception& e) {
          const std::string message = e.what();
          if (message != "TQorDataset.OpenTable - invalid password." &&
              message != "TQorDataset.OpenTable - no password specified.")
            break;  // any other failure is the repair's to report
        }
        TQorDataManager answer(table);
        if (!PromptTablePassword(&answer, "\"" + table + "\"")) {
          CancelRequested = true;
          break;
        }
        work->Password = answer.Password;
      }
      if (CancelRequested) break;
      std::string tableLog;
      if (!work->RepairTable(tableLog)) {
        Log += "Table \"" + table + "\" repaired with errors. Error log:\r\n" + tableLog + "\r\n";
        if (DeleteDamagedTables) {
          work->DeleteTable();
          Log += "Table deleted.\r\n";
        }
      }
      repaired.push_back(table);
      DoProgress(ppRepair, 50 + double(i + 1) / n * 50);
    }
    work.reset();
    pack = !DatabaseFileName.empty() && !CancelRequested && !repaired.empty();
    DoProgress(ppRepair, 100);
    if (CancelRequested) {
      // The container is rebuilt and the tables before the cancel repaired: say so, as
      // nothing was restored.
      std::string done = DatabaseFileName.empty() ? std::string() : "the database file was rebuilt";
      if (!repaired.empty()) {
        done += done.empty() ? "tables repaired: " : "; tables repaired: ";
        for (std::size_t k = 0; k < repaired.size(); ++k) done += (k ? ", " : "") + repaired[k];
      }
      Log += "\r\nRepairDatabase cancelled" + (done.empty() ? std::string(".") : " after " + done + ".");
      return false;
    }
    return result;
  }();
  if (!pack) return repairedAll;
  std::string packLog;
  PackingAfterRepair = true;
  const auto packed = core::OnScopeExit([] { PackingAfterRepair = false; });
  if (!CompactDatabase(packLog)) {
    Log += packLog;
    return false;
  }
  return repairedAll;
}
