// The table crash harness's child. It reads one line per round on its standard input,
//   <store mode> <store path> <table> <log> <seed> <password or ->
// and forks a worker that opens the table and adds, modifies and deletes rows (each a
// post between DisableAutoFlush and EnableAutoFlush(true)), now and then flushing or
// adding a run of rows with the write-back log held, until it is killed; it logs
// "B <step>" before and "E <step>" after each one. It answers "pid <n>" for the worker,
// the worker "ready" once the table is open, and it "exit <status>" when the worker is
// gone.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/db/engine/TableCrashLog.h"
#include "tests/support/ForkedWorker.h"

namespace {

int CrashLogFd = -1;

void CrashLogLine(const std::string& Line) {
  // One write per line: a kill can cut the line short, never interleave it.
  if (::write(CrashLogFd, Line.data(), Line.size()) < 0) std::_Exit(3);
}

// A row's BLOB rewritten with its new version (an empty value deletes it).
void WriteBlob(TQorDataManager& Dm, std::int32_t RecNo, std::int32_t Num) {
  TStringStream value(tablecrash::BlobOf(Num));
  Dm.WriteBLOBValue(&value, tablecrash::DataField, RecNo);
}

int RunTableSteps(std::uint8_t Mode, const std::string& Path, const std::string& Table, const std::string& LogName,
                  std::uint64_t Seed, const std::string& Password) {
  CrashLogFd = ::open(LogName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (CrashLogFd < 0) return 2;
  std::mt19937_64 rng(Seed);
  try {
    TPFSManager registry;
    TQorDatabaseManager db(registry, Path, Mode);
    db.OpenContainer();
    TQorDataManager dm(Table, &db);
    tablecrash::Dataset ds;
    ds.Password = Password.empty() ? "none" : Password;
    ds.Encrypted = !Password.empty();
    if (dm.ConnectDataset(&ds) != 0) return 4;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (int i = 0; i < 1000000; ++i) {
      tablecrash::Step st;
      const int kind = int(rng() % 100);
      const std::int32_t n = dm.TableHeader.RecordCount;
      const std::int32_t recNo = n > 0 ? std::int32_t(rng() % std::uint64_t(n)) : 0;
      auto idOf = [&](std::int32_t R) {
        std::uint32_t id;
        std::memcpy(&id, dm.RecordsCache->GetRecordPtr(R) + dm.DataSize, 4);
        return id;
      };
      if (kind < 8) {
        st.Kind = 'F';
        CrashLogLine(st.Line('B'));
        dm.FlushBuffers();
      } else if (kind < 12) {
        // A statement's run of appends: a flush, then rows added with the log held at a
        // few records, so it is written out on the way; the run's rows are committed
        // only by a later flush. Each row is a step of its own, with an empty BLOB.
        st.Kind = 'F';
        CrashLogLine(st.Line('B'));
        dm.FlushBuffers();
        CrashLogLine(st.Line('E'));
        dm.EnableAutoFlush(false);
        dm.HoldWriteBack(std::int64_t(dm.RecordSize) * 4);
        for (int k = 5 + int(rng() % 40); k > 0; --k) {
          tablecrash::Step row;
          row.Kind = 'A';
          row.Id = std::uint32_t(dm.TableHeader.LastAutoInc) + 1;
          row.Num = tablecrash::EmptyBlobNum;
          const std::vector<std::uint8_t> image = tablecrash::RowImage(dm, row.Id, row.Num);
          CrashLogLine(row.Line('B'));
          dm.aaAddRecord(image.data(), 0);
          if (dm.HasBLOBs) dm.aaAddBLOBRecord();
          CrashLogLine(row.Line('E'));
        }
        dm.ReleaseWriteBack();
        continue;
      } else if (kind < 50 || n < 5) {
        st.Kind = 'A';
        st.Id = std::uint32_t(dm.TableHeader.LastAutoInc) + 1;
        st.Num = std::int32_t(rng() % 2000) - 1000;
        const std::vector<std::uint8_t> image = tablecrash::RowImage(dm, st.Id, st.Num);
        CrashLogLine(st.Line('B'));
        dm.DisableAutoFlush();
        dm.aaAddRecord(image.data(), 0);
        if (dm.HasBLOBs) {
          dm.aaAddBLOBRecord();
          WriteBlob(dm, dm.TableHeader.RecordCount - 1, st.Num);
        }
        dm.EnableAutoFlush(true);
      } else if (kind < 78) {
        st.Kind = 'M';
        st.Id = idOf(recNo);
        st.Num = std::int32_t(rng() % 2000) - 1000;
        const std::vector<std::uint8_t> image = tablecrash::RowImage(dm, st.Id, st.Num);
        CrashLogLine(st.Line('B'));
        dm.DisableAutoFlush();
        dm.aaModifyRecord(image.data(), 0, recNo);
        if (dm.HasBLOBs) WriteBlob(dm, recNo, st.Num);
        dm.EnableAutoFlush(true);
      } else {
        st.Kind = 'D';
        st.Id = idOf(recNo);
        CrashLogLine(st.Line('B'));
        dm.DisableAutoFlush();
        dm.aaDeleteRecord(0, recNo);
        if (dm.HasBLOBs) dm.aaDeleteBLOBRecord(recNo);
        dm.EnableAutoFlush(true);
      }
      CrashLogLine(st.Line('E'));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child: %s\n", e.what());
    return 5;
  }
  return 0;
}

}  // namespace

int main() {
  char line[4096];
  while (std::fgets(line, sizeof line, stdin)) {
    char path[1024], table[256], log[1024], password[256];
    unsigned mode = 0;
    unsigned long long seed = 0;
    if (std::sscanf(line, "%u %1023s %255s %1023s %llu %255s", &mode, path, table, log, &seed, password) != 6) return 2;
    testsupport::RunForkedWorker([&] {
      return RunTableSteps(std::uint8_t(mode), path, table, log, seed, std::string(password) == "-" ? "" : password);
    });
  }
  return 0;
}
