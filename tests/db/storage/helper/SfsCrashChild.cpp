// The crash harness's child. It reads one line per round on its standard input,
//   <container> <journal> <seed> <page size> <extent> <password or ->
// and forks a worker that opens the container and runs random file operations on it
// until it is killed, writing a journal line before and after each operation. It
// answers "pid <n>" for the worker, the worker "ready" once the container is open, and
// it "exit <status>" when the worker is gone. Forking from one process that has loaded
// everything already keeps a round down to a few milliseconds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "db/storage/ESFSEngine_Common.h"
#include "db/storage/ESingleFileSystem.h"
#include "tests/db/storage/CrashJournal.h"
#include "tests/support/ForkedWorker.h"

namespace {

int JournalFd = -1;

void Journal(const std::string& Line) {
  // One write per line: a kill can cut the line short, never interleave it.
  if (::write(JournalFd, Line.data(), Line.size()) < 0) std::_Exit(3);
}

}  // namespace

int RunOps(const std::string& name, const std::string& journal, std::uint64_t seed, std::int32_t pageSize,
           std::int32_t extent, const std::string& password) {
  JournalFd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (JournalFd < 0) return 2;
  std::mt19937_64 rng(seed);

  try {
    TESingleFileSystem fs(name, ESFS_MODE_READWRITE, false, password, "", "", pageSize, extent);
    fs.DIR->SetDirThreshold(extent);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    const std::int64_t d = fs.PFM->GetPageDataSize();
    const char* folders[] = {"", "\\d1", "\\d1\\d2"};
    const char* names[] = {"a.dat", "B.idx", "c", "Long Name.blb"};
    auto randomFile = [&] { return std::string(folders[rng() % 3]) + "\\" + names[rng() % 4]; };
    for (int step = 0; step < 100000; ++step) {
      crashjournal::Op op;
      int kind = int(rng() % 100);
      op.Path = randomFile();
      if (kind < 55) {
        op.Kind = 'W';
        op.A = std::int64_t(rng() % std::uint64_t(4 * d));
        op.B = std::int64_t(rng() % std::uint64_t(2 * d)) + 1;
        op.C = rng();
      } else if (kind < 68) {
        op.Kind = 'S';
        op.A = std::int64_t(rng() % std::uint64_t(5 * d));
      } else if (kind < 78) {
        op.Kind = 'D';
      } else if (kind < 88) {
        op.Kind = 'N';
        op.Path2 = randomFile();
      } else if (kind < 97) {
        op.Kind = 'M';
        op.Path = std::string(folders[1 + rng() % 2]);
      } else {
        op.Kind = 'R';
        op.Path.clear();
      }
      // Only operations that can succeed are run, so every journalled one has an outcome.
      bool exists = fs.FileExists(op.Path);
      std::string folder = op.Path.substr(0, op.Path.rfind('\\'));
      bool folderExists = folder.empty() || fs.DirectoryExists(folder);
      if ((op.Kind == 'S' || op.Kind == 'D') && !exists) continue;
      if (op.Kind == 'W' && !folderExists) continue;
      if (op.Kind == 'N') {
        std::string folder2 = op.Path2.substr(0, op.Path2.rfind('\\'));
        if (!exists || fs.FileExists(op.Path2) || !(folder2.empty() || fs.DirectoryExists(folder2))) continue;
      }
      if (op.Kind == 'M' && fs.DirectoryExists(op.Path)) continue;

      Journal(op.Line());
      bool ok = true;
      switch (op.Kind) {
        case 'W': {
          std::int32_t h = fs.FileOpen(op.Path, exists ? ESFS_MODE_READWRITE : ESFS_MODE_CREATE);
          std::string bytes = crashjournal::Bytes(op.C, std::size_t(op.B));
          ok = h >= 0 && fs.FileSeek(h, 0, op.A) == op.A &&
              fs.FileWrite(h, bytes.data(), std::int32_t(bytes.size())) == std::int32_t(bytes.size());
          fs.FileClose(h);
          break;
        }
        case 'S': {
          std::int32_t h = fs.FileOpen(op.Path, ESFS_MODE_READWRITE);
          ok = h >= 0 && fs.FileSetSize(h, op.A) == op.A;
          fs.FileClose(h);
          break;
        }
        case 'D': ok = fs.DeleteFile(op.Path); break;
        case 'N': ok = fs.RenameFile(op.Path, op.Path2); break;
        case 'M': ok = fs.ForceDirectories(op.Path); break;
        case 'R': {
          std::string log;
          ok = fs.Rebuild(log, false);
          break;
        }
      }
      if (!ok) {
        std::fprintf(stderr, "operation %s failed\n", op.Line().c_str());
        return 4;
      }
      Journal("E\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child: %s\n", e.what());
    return 5;
  }
  return 0;
}

int main() {
  // The first name compare loads the collation tables: done once, before any worker.
  esfscommon::CompareNames("a", "b");
  char line[4096];
  while (std::fgets(line, sizeof line, stdin)) {
    char name[1024], journal[1024], password[256];
    unsigned long long seed = 0;
    int pageSize = 0, extent = 0;
    if (std::sscanf(line, "%1023s %1023s %llu %d %d %255s", name, journal, &seed, &pageSize, &extent, password) != 6)
      return 2;
    testsupport::RunForkedWorker(
        [&] { return RunOps(name, journal, seed, pageSize, extent, std::string(password) == "-" ? "" : password); });
  }
  return 0;
}
