// Crash and repair harness: a child process runs random operations on a container and
// is killed (SIGKILL) at a random moment; the container must then open (repaired when
// its own check finds damage), pass its check, and hold every file exactly as the
// operations finished before the kill left it. TAGVANE_CRASH_ROUNDS sets the number of
// rounds (200 by default), TAGVANE_CRASH_SEED the seed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "db/storage/ESingleFileSystem.h"
#include "tests/db/storage/CrashJournal.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerRound.h"

namespace sfs_crash_test {
namespace {

using crashjournal::Op;

// Folds ASCII letters only, so paths that differ just in case share one entry in the model and in
// the listing. Other bytes pass through unchanged.
std::string Key(const std::string& Path) {
  std::string s = Path;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// The expected state of one container, built by replaying journal operations in the order they
// were made. ReadAllFiles yields the same kind of map from the real container, and the test
// compares the two.
struct Model {
  std::map<std::string, std::string> Files;  // lower-case path -> content
  std::set<std::string> Folders;

  void Apply(const Op& O) {
    switch (O.Kind) {
      case 'W': {
        std::string& f = Files[Key(O.Path)];
        std::string bytes = crashjournal::Bytes(O.C, std::size_t(O.B));
        // Growing must come first, because replace throws when its start lies past the end of the
        // string. With a 10-byte file, A = 20 and B = 5, the file becomes 25 bytes, bytes 10 to 19
        // stay zero and the new ones land at 20.
        if (f.size() < std::size_t(O.A + O.B)) f.resize(std::size_t(O.A + O.B), '\0');
        f.replace(std::size_t(O.A), bytes.size(), bytes);
        break;
      }
      case 'S': Files[Key(O.Path)].resize(std::size_t(O.A), '\0'); break;
      case 'D': Files.erase(Key(O.Path)); break;
      case 'N': {
        // The content is copied out before the erase and stored last, so a rename that changes
        // only letter case, where both keys are equal, keeps the file. An existing entry under the
        // new name is overwritten.
        std::string content = Files[Key(O.Path)];
        Files.erase(Key(O.Path));
        Files[Key(O.Path2)] = content;
        break;
      }
      case 'M':
        // Inserts every level of the path. For "\a\b" the first pass cuts at index 2 and adds
        // "\a"; the second finds no further separator, so substr takes the whole "\a\b" and the
        // loop ends.
        for (std::size_t p = 1; p != std::string::npos; p = O.Path.find('\\', p + 1))
          Folders.insert(Key(O.Path.substr(0, O.Path.find('\\', p + 1))));
        break;
      default: break;
    }
  }
};

// Every file of the container by lower-case path, read through the file API.
bool ReadAllFiles(TESingleFileSystem& Fs, const std::string& Folder, std::map<std::string, std::string>& Out,
                  std::string& Error) {
  TESFSSearchRec rec;
  std::vector<std::string> subfolders;
  for (std::int32_t r = Fs.FindFirst(Folder + "\\*.*", 0x3F, rec); r == 0; r = Fs.FindNext(rec)) {
    std::string path = Folder + "\\" + rec.Name;
    // Bit 0x10 marks a folder. Folders are only collected here and walked after FindClose, so this
    // level's search is finished before a nested one begins.
    if (rec.Attr & 0x10) {
      subfolders.push_back(path);
      continue;
    }
    std::int32_t h = Fs.FileOpen(path, ESFS_MODE_READ);
    if (h < 0) {
      Error = "cannot open " + path;
      return false;
    }
    // Seeking to the end returns the size; without the seek back, the read would start at the end
    // and come up short.
    std::int64_t size = Fs.FileSeek(h, 2, 0);
    Fs.FileSeek(h, 0, 0);
    std::string content(std::size_t(size), '\0');
    // An empty file skips the read and counts as 0 bytes, which equals its size and passes the
    // test below.
    std::int32_t n = size > 0 ? Fs.FileRead(h, content.data(), std::int32_t(size)) : 0;
    Fs.FileClose(h);
    if (n != size) {
      Error = "short read of " + path + " (page code " + std::to_string(Fs.LastError) + ")";
      return false;
    }
    Out[Key(path)] = content;
  }
  Fs.FindClose(rec);
  for (const std::string& s : subfolders)
    if (!ReadAllFiles(Fs, s, Out, Error)) return false;
  return true;
}

// One container under test. The layout and password must match on every open, in the child as well
// as here, and M carries the expected contents from one round to the next.
struct Config {
  std::int32_t PageSize, Extent;
  std::string Password;
  std::string Name;
  Model M;
};

}  // namespace

TEST(SingleFileSystemCrash, KilledAtRandomNothingClosedIsLost) {
  const int rounds = testsupport::EnvInt("TAGVANE_CRASH_ROUNDS", 200);
  // The same seed repeats the drawn numbers, but where a kill lands still depends on scheduling.
  const unsigned seed = unsigned(testsupport::EnvInt("TAGVANE_CRASH_SEED", 20240611));
  testsupport::TempDir dir;
  std::mt19937_64 rng(seed);
  std::vector<Config> configs;
  for (auto [ps, ex] : {std::pair{2048, 2}, std::pair{4096, 8}, std::pair{8192, 16}})
    for (const char* pw : {"", "crash-pass"}) {
      Config c{ps, ex, pw, dir.file("c" + std::to_string(ps) + (*pw ? "p" : "") + ".mbd"), {}};
      // This object is destroyed at the end of the iteration, before a child opens the container.
      TESingleFileSystem create(c.Name, ESFS_MODE_CREATE, false, c.Password, "", "", ps, ex);
      configs.push_back(std::move(c));
    }
  int repaired = 0, killedMidOp = 0;
  testsupport::LineChild server(SFS_CRASH_CHILD);
  for (int round = 0; round < rounds; ++round) {
    // Containers take turns and keep their damage history: with six of them and 200 rounds, the
    // first two get 34 rounds and the others 33.
    Config& c = configs[std::size_t(round) % configs.size()];
    SCOPED_TRACE("round " + std::to_string(round) + " seed " + std::to_string(seed) + " container " + c.Name);
    const std::string journal = dir.file("journal.txt");
    ::unlink(journal.c_str());
    // Fields are separated by spaces, so an empty password is sent as "-" to keep its place.
    ASSERT_TRUE(server.Send(c.Name + " " + journal + " " + std::to_string(rng()) + " " + std::to_string(c.PageSize) +
                            " " + std::to_string(c.Extent) + " " + (c.Password.empty() ? "-" : c.Password) + "\n"));
    // Mostly killed while working; now and then while it is still opening.
    const bool waitReady = rng() % 10 != 0;
    testsupport::WorkerRound worker(server);
    ASSERT_TRUE(worker.WaitStarted(waitReady)) << worker.Error();
    ASSERT_FALSE(worker.Exited()) << "the worker ended before it was killed with status " << worker.Status();
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ASSERT_TRUE(worker.Kill()) << worker.Error();
    ASSERT_TRUE(worker.WaitExit()) << worker.Error();
    const int status = worker.Status();
    // Only death by signal counts; a worker that exited by itself would not have tested a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the worker ended on its own with status " << WEXITSTATUS(status);

    crashjournal::Journal j = crashjournal::Journal::Read(testsupport::ReadAll(journal));
    // Finished operations must have survived, so they go straight into the model. The pending one
    // is kept apart, and a Kind of zero means there was none.
    for (const Op& o : j.Done) c.M.Apply(o);
    const Op& pending = j.Pending;
    if (pending.Kind) ++killedMidOp;

    std::unique_ptr<TESingleFileSystem> fs;
    try {
      fs = std::make_unique<TESingleFileSystem>(c.Name, ESFS_MODE_READWRITE, false, c.Password, "", "", c.PageSize,
                                                c.Extent);
    } catch (const std::exception& e) {
      FAIL() << "cannot open after the kill (pending " << pending.Line() << "): " << e.what();
    }
    std::string log;
    // Repair runs only when the check finds damage, and the repaired container must then pass the
    // same check before its files are read.
    if (!fs->CheckContainer(log)) {
      ++repaired;
      std::string repairLog;
      ASSERT_TRUE(fs->Rebuild(repairLog, false)) << log << repairLog;
      ASSERT_TRUE(fs->CheckContainer(log)) << log;
    }
    std::map<std::string, std::string> actual;
    std::string error;
    ASSERT_TRUE(ReadAllFiles(*fs, "", actual, error)) << error;

    // The operation under way may have happened or not; a write or a size change
    // leaves its file open, so only its name is held to account.
    Model before = c.M, after = c.M;
    if (pending.Kind) after.Apply(pending);
    std::set<std::string> loose;
    if (pending.Kind == 'W' || pending.Kind == 'S') loose.insert(Key(pending.Path));
    auto matches = [&](const Model& m) {
      std::set<std::string> names;
      for (auto& [k, v] : actual) names.insert(k);
      for (auto& [k, v] : m.Files) {
        if (loose.count(k)) {
          // A loose file that existed before the pending operation must still be there. One that
          // the operation was creating may be absent or present.
          if (!names.count(k) && before.Files.count(k)) return false;
          continue;
        }
        auto it = actual.find(k);
        if (it == actual.end() || it->second != v) return false;
      }
      // The reverse direction: a name the model lacks, such as a deleted file that came back,
      // fails the match.
      for (const std::string& k : names)
        if (!m.Files.count(k) && !loose.count(k)) return false;
      return true;
    };
    // With nothing pending, only the state before can match.
    bool asBefore = matches(before), asAfter = pending.Kind && matches(after);
    if (!asBefore && !asAfter) {
      std::string diff;
      for (auto& [k, v] : after.Files) {
        auto it = actual.find(k);
        if (it == actual.end()) diff += k + " missing; ";
        else if (it->second != v && !loose.count(k))
          diff += k + " differs (" + std::to_string(it->second.size()) + " bytes, expected " +
              std::to_string(v.size()) + "); ";
      }
      FAIL() << "contents lost; pending " << pending.Line() << diff;
    }
    // Go on from what is there now.
    c.M = asAfter ? after : before;
    // A cut write may have left any content in its file, so the model adopts what was read.
    // Otherwise later rounds, where the file is no longer loose, would report a loss.
    for (const std::string& k : loose) {
      if (actual.count(k)) c.M.Files[k] = actual[k];
      else c.M.Files.erase(k);
    }
  }
  RecordProperty("repaired", repaired);
  RecordProperty("killed_mid_operation", killedMidOp);
  std::printf("%d rounds, %d killed during an operation, %d repaired\n", rounds, killedMidOp, repaired);
}

}  // namespace sfs_crash_test
