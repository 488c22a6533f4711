// The maintenance crash harness's child. It reads one line per round on its standard
// input,
//   <d (folder) or c (container)> <store path> <r (repair) or s (restructure)> <kill at>
// and forks a worker that opens the database and runs the operation on table "T". With
// a kill point above 0 the worker kills itself (SIGKILL) just before its kill-point-th
// file rename, deletion or sync during the operation. It answers "pid <n>" for the worker;
// the worker answers "ready" when the operation starts and "done <events>" when it
// ended by itself (the number of renames, deletions and syncs it made), and the child
// "exit <status>" when the worker is gone. Built as alter_crash_child, the rebuild "s"
// is the statement ALTER TABLE T DROP (Gone) instead of the restructure.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Database.h"
#include "tests/db/engine/MaintenanceCrash.h"
#include "tests/support/ForkedWorker.h"
#ifdef MAINTENANCE_CRASH_ALTER
#include "db/sql/QorTable_Query.h"
#endif

namespace {

#ifdef MAINTENANCE_CRASH_ALTER
constexpr bool MaintenanceCrashAlter = true;
#else
constexpr bool MaintenanceCrashAlter = false;
#endif

bool Counting = false;
long Events = 0;
long KillAt = 0;

// Every file rename, deletion and sync of the operation passes here first.
void FileEvent() {
  if (!Counting) return;
  if (++Events == KillAt) raise(SIGKILL);
}

struct Owner : TComponent {
  Owner() : TComponent(nullptr) {}
};

int RunOperation(bool Container, const std::string& Path, bool Repair) {
  Owner form;
  try {
    TQorTable t(&form);
    maintenancecrash::OpenCrashTable(form, Container, Path, "CRASH", t);
    if (Repair) {
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
      Counting = true;
      std::string log;
      if (!t.RepairTable(log)) {
        std::fprintf(stderr, "worker: %s\n", log.c_str());
        return 6;
      }
    } else if (MaintenanceCrashAlter) {
#ifdef MAINTENANCE_CRASH_ALTER
      auto* q = new TQorQuery(&form);
      q->DatabaseName = t.DatabaseName;
      q->SetSQLText("ALTER TABLE T DROP (Gone)");
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
      Counting = true;
      q->ExecSQL();
#endif
    } else {
      // The structure as stored, then changed.
      t.Open();
      t.Close();
      TFieldDefs& defs = t.FullFieldDefs();
      defs.Items(defs.IndexOf("Text"))->Name = maintenancecrash::NewTextField;
      defs.Delete(defs.IndexOf("Gone"));
      defs.Add("Extra", ftString, 8);
      std::fputs("ready\n", stdout);
      std::fflush(stdout);
      Counting = true;
      t.InternalRestructureTable(true, maintenancecrash::NewPassword, t.GetBLOBBlockSize(), t.GetBLOBCompression());
    }
    Counting = false;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "worker: %s\n", e.what());
    return 5;
  }
  std::printf("done %ld\n", Events);
  std::fflush(stdout);
  return 0;
}

}  // namespace

// The platform's file layer renames, deletes and syncs through these; the worker counts them.
extern "C" int rename(const char* From, const char* To) noexcept {
  FileEvent();
  return int(syscall(SYS_renameat, AT_FDCWD, From, AT_FDCWD, To));
}
extern "C" int renameat2(int FromDir, const char* From, int ToDir, const char* To, unsigned Flags) noexcept {
  FileEvent();
  return int(syscall(SYS_renameat2, FromDir, From, ToDir, To, Flags));
}
extern "C" int unlink(const char* Path) noexcept {
  FileEvent();
  return int(syscall(SYS_unlinkat, AT_FDCWD, Path, 0));
}
// Syncs end the container's steps and the table journal's. A kill leaves the written
// bytes to the system whether they were synced or not: the worker skips the wait.
extern "C" int fsync(int Fd) {
  FileEvent();
  return Fd >= 0 ? 0 : -1;
}

int main() {
  char line[4096];
  while (std::fgets(line, sizeof line, stdin)) {
    char kind = 0, op = 0;
    char path[2048];
    long killAt = 0;
    if (std::sscanf(line, " %c %2047s %c %ld", &kind, path, &op, &killAt) != 4) return 2;
    testsupport::RunForkedWorker([&] {
      KillAt = killAt;
      return RunOperation(kind == 'c', path, op == 'r');
    });
  }
  return 0;
}
