// Each write step of a container operation cut by a kill, one step at a time: a child
// process stops either before the step's bytes reach their place, or with only the
// part of them up to the next 4 KiB boundary of the host file in place (what the kernel
// leaves when a write() is killed between page-cache pages). The container must then
// open with every file readable, pass its check (pages taken but not yet used aside),
// and hold each file as it was before the operation or as the operation leaves it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>

#include "db/storage/ESingleFileSystem.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkerRound.h"

namespace sfs_kill_step_test {
namespace {

using testsupport::TempDir;
using Contents = std::map<std::string, std::string>;
using Operation = std::function<void(TESingleFileSystem&)>;

std::string Pattern(std::size_t N, unsigned Seed) {
  std::string s(N, '\0');
  for (std::size_t i = 0; i < N; ++i) s[i] = char((i * 131 + Seed * 7 + i / 97) & 0xFF);
  return s;
}

void Put(TESingleFileSystem& S, const std::string& Path, std::int64_t At, const std::string& Bytes) {
  const std::int32_t h = S.FileOpen(Path, S.FileExists(Path) ? ESFS_MODE_READWRITE : ESFS_MODE_CREATE);
  if (h < 0) throw std::runtime_error("cannot open " + Path);
  S.FileSeek(h, 0, At);
  if (S.FileWrite(h, Bytes.data(), std::int32_t(Bytes.size())) != std::int32_t(Bytes.size()))
    throw std::runtime_error("short write to " + Path);
  S.FileClose(h);
}

void Resize(TESingleFileSystem& S, const std::string& Path, std::int64_t Size) {
  const std::int32_t h = S.FileOpen(Path, ESFS_MODE_READWRITE);
  if (h < 0 || S.FileSetSize(h, Size) != Size) throw std::runtime_error("cannot resize " + Path);
  S.FileClose(h);
}

// Every file of the root folder; false with Error when one cannot be read whole.
bool ReadFiles(TESingleFileSystem& S, Contents& Out, std::string& Error) {
  TESFSSearchRec rec;
  for (std::int32_t r = S.FindFirst("\\*.*", 0x3F, rec); r == 0; r = S.FindNext(rec)) {
    const std::string path = "\\" + rec.Name;
    const std::int32_t h = S.FileOpen(path, ESFS_MODE_READ);
    if (h < 0) {
      Error = "cannot open " + path;
      return false;
    }
    const std::int64_t size = S.FileSeek(h, 2, 0);
    S.FileSeek(h, 0, 0);
    std::string bytes(std::size_t(size), '\0');
    const std::int32_t n = size > 0 ? S.FileRead(h, bytes.data(), std::int32_t(size)) : 0;
    S.FileClose(h);
    if (n != size) {
      Error = "short read of " + path + " (page code " + std::to_string(S.LastError) + ")";
      return false;
    }
    Out[path] = bytes;
  }
  S.FindClose(rec);
  return true;
}

// The check's findings, less the pages an operation took and had not used yet.
std::string CheckFindings(TESingleFileSystem& S) {
  std::string log, out;
  if (S.CheckContainer(log)) return out;
  std::size_t from = 0;
  while (from < log.size()) {
    std::size_t to = log.find("\r\n", from);
    if (to == std::string::npos) to = log.size();
    const std::string line = log.substr(from, to - from);
    if (!line.empty() && line.find("is marked in use but nothing uses it") == std::string::npos) out += line + "; ";
    from = to + 2;
  }
  return out;
}

struct Config {
  const char* What;
  std::int32_t PageSize, Extent;
  const char* Password;
};

struct Step {
  const char* What;
  Operation Run;
  // The files the operation changes: each may be as before or as after (nullopt: absent).
  std::map<std::string, std::vector<std::optional<std::string>>> Allowed;
};

enum class Outcome { Ended, Stopped, NoTornForm };

using CutRule = std::function<std::int64_t(std::int64_t Offset, std::int32_t Count)>;

// Runs Op in a child. Cut, asked before each write of the container's stream, answers -2
// to let it go ahead, -1 to stop before it, or a point in it: the child then stops with
// the write's bytes in place up to the host file's first 4 KiB boundary past that point
// (what the kernel leaves when a write() is killed between page-cache pages). The child's
// exit code: 0 stopped, 1 the operation ended, 2 it failed, 3 the write ends before that
// boundary (nothing written); -1 when it died or there was none (a failed test already).
int RunCutChild(const Config& C, const std::string& Name, const CutRule& Cut, const Operation& Op) {
  const std::optional<int> status = testsupport::RunInChild([&] {
    try {
      TESingleFileSystem s(Name, ESFS_MODE_READWRITE, false, C.Password, "", "", C.PageSize, C.Extent);
      TPageFileManager& pfm = *s.PFM;
      pfm.BeforeWrite = [&](std::int64_t Offset, const void* Data, std::int32_t Count) {
        const std::int64_t point = Cut(Offset, Count);
        if (point == -2) return;
        if (point >= 0) {
          const std::int64_t host = ESFSPartHeaderSize + Offset;
          const std::int64_t stop = ((host + point) / 4096 + 1) * 4096 - host;
          if (stop >= Count) _exit(3);
          pfm.HugeFile->Seek(0, Offset);
          pfm.HugeFile->Write(Data, std::int32_t(stop));
        }
        _exit(0);
      };
      Op(s);
    } catch (...) {
      return 2;
    }
    return 1;
  });
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Runs Op in a child that stops at write step Stop: Torn leaves the step's bytes up to
// the host file's next 4 KiB boundary in place, otherwise none. Ended when the
// operation ended before that step; NoTornForm for a torn stop at a step whose bytes
// cross no boundary (the container is then as a stop before the step leaves it).
Outcome KillAtStep(const Config& C, const std::string& Name, const Operation& Op, int Stop, bool Torn) {
  int step = 0;
  const int code = RunCutChild(
      C, Name, [&](std::int64_t, std::int32_t) -> std::int64_t { return step++ < Stop ? -2
                                                                     : Torn           ? 0
                                                                                      : -1; }, Op);
  if (code < 0) ADD_FAILURE() << "the child died";
  if (code == 2) ADD_FAILURE() << "the operation failed in the child";
  if (code < 0 || code == 1 || code == 2) return Outcome::Ended;
  return code == 3 ? Outcome::NoTornForm : Outcome::Stopped;
}

}  // namespace

TEST(SingleFileSystemKillStep, EveryWriteStepCutByAKillLeavesReadableFiles) {
  for (const Config& c : {Config{"4K pages", 4096, 8, ""}, Config{"2K pages with a password", 2048, 2, "pw"}}) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    const std::string name = dir.file("k.mbd");
    std::int32_t d = 0;
    Contents before;
    {
      TESingleFileSystem s(name, ESFS_MODE_CREATE, false, c.Password, "", "", c.PageSize, c.Extent);
      d = s.PFM->GetPageDataSize();
      before["\\a"] = Pattern(std::size_t(3 * d + 100), 1);
      before["\\b"] = Pattern(50, 2);
      before["\\c"] = Pattern(std::size_t(2 * d), 3);
      for (auto& [path, bytes] : before) Put(s, path, 0, bytes);
    }
    const std::string pristine = testsupport::ReadAll(name);
    auto patched = [&](const std::string& Path, std::size_t At, const std::string& Bytes) {
      std::string s = before[Path];
      if (s.size() < At + Bytes.size()) s.resize(At + Bytes.size(), '\0');
      return s.replace(At, Bytes.size(), Bytes);
    };
    const std::string inside = Pattern(300, 7), grown = Pattern(std::size_t(2 * d), 8), fresh = Pattern(3000, 9);
    const std::vector<Step> steps = {
        // A few bytes inside a file: each page they touch is read, changed and written
        // whole, and with 4K pages they reach past the host file's 4 KiB boundary there.
        {"bytes rewritten inside a page",
         [&](TESingleFileSystem& S) { Put(S, "\\a", d + 3600, inside); },
         {{"\\a", {before["\\a"], patched("\\a", std::size_t(d) + 3600, inside)}}}},
        {"a file grown over new pages",
         [&](TESingleFileSystem& S) { Put(S, "\\b", 50, grown); },
         {{"\\b", {before["\\b"], patched("\\b", 50, grown)}}}},
        {"a file emptied",
         [&](TESingleFileSystem& S) { Resize(S, "\\a", 0); },
         {{"\\a", {before["\\a"], std::string()}}}},
        {"a file cut to part of a page",
         [&](TESingleFileSystem& S) { Resize(S, "\\c", 10); },
         {{"\\c", {before["\\c"], before["\\c"].substr(0, 10)}}}},
        {"a file deleted",
         [&](TESingleFileSystem& S) { S.DeleteFile("\\b"); },
         {{"\\b", {before["\\b"], std::nullopt}}}},
        {"a file created",
         [&](TESingleFileSystem& S) { Put(S, "\\n", 0, fresh); },
         {{"\\n", {std::nullopt, std::string(), fresh}}}},
    };
    for (const Step& op : steps) {
      for (bool torn : {false, true}) {
        int stop = 0;
        for (;; ++stop) {
          SCOPED_TRACE(std::string(op.What) + ", killed at write step " + std::to_string(stop) +
                       (torn ? " with the step torn" : " before the step"));
          testsupport::WriteAll(name, pristine);
          TESFSPageJournal::Remove(name);
          const Outcome outcome = KillAtStep(c, name, op.Run, stop, torn);
          if (outcome == Outcome::Ended) break;
          if (outcome == Outcome::NoTornForm) continue;
          try {
            TESingleFileSystem s(name, ESFS_MODE_READWRITE, false, c.Password, "", "", c.PageSize, c.Extent);
            EXPECT_EQ(CheckFindings(s), "");
            Contents now;
            std::string error;
            ASSERT_TRUE(ReadFiles(s, now, error)) << error;
            for (const auto& [path, bytes] : before)
              if (!op.Allowed.count(path)) {
                EXPECT_TRUE(now.count(path) && now[path] == bytes) << path << " changed";
              }
            for (const auto& [path, states] : op.Allowed) {
              std::optional<std::string> got;
              if (now.count(path)) got = now[path];
              bool ok = false;
              for (const auto& st : states) ok = ok || st == got;
              EXPECT_TRUE(ok) << path << " is neither as before nor as after ("
                              << (got ? std::to_string(got->size()) + " bytes" : std::string("absent")) << ")";
            }
          } catch (const std::exception& e) {
            FAIL() << "cannot open after the kill: " << e.what();
          }
          if (HasFailure()) return;
        }
        // Every operation here writes something.
        EXPECT_GT(stop, 0) << op.What;
      }
    }
  }
}

}  // namespace sfs_kill_step_test

namespace sfs_kill_step_test {
namespace {

constexpr std::int32_t RowPageSize = 4096;

// A container with one file "\\r" of six pages, neighbours in the container too.
struct RowFile {
  std::string Name;
  std::int32_t D = 0;  // data bytes a page
  std::string Before;
  std::vector<std::int64_t> PageOffsets;  // of the file's pages in the container's stream

  explicit RowFile(const std::string& File) : Name(File) {
    TESingleFileSystem s(Name, ESFS_MODE_CREATE, false, "", "", "", RowPageSize, 8);
    D = s.PFM->GetPageDataSize();
    Before = Pattern(std::size_t(6 * D), 1);
    Put(s, "\\r", 0, Before);
    TDIRItem item;
    s.DIR->ReadItem(s.DIR->FindPath("\\r"), item);
    TIntegerArray pages(0, 10, 100);
    if (!s.UFM->GetPageList(item, false, pages, 6 * D, 0)) throw std::runtime_error("no page list");
    for (std::int32_t k = 0; k < pages.Count; ++k) {
      if (pages.Items[k] != pages.Items[0] + k) throw std::runtime_error("pages not in a row");
      PageOffsets.push_back(s.PFM->GetPageOffset(pages.Items[k]));
    }
  }
};

const Config RowConfig{"4K pages", RowPageSize, 8, ""};

// A reader and then a writer find the container sound and "\\r" holding Expect.
void ExpectRowFile(const std::string& Name, const std::string& Expect) {
  for (std::uint16_t mode : {std::uint16_t(ESFS_MODE_READ), std::uint16_t(ESFS_MODE_READWRITE)}) {
    SCOPED_TRACE(mode == ESFS_MODE_READ ? "reader" : "writer");
    TESingleFileSystem s(Name, mode, false, "", "", "", RowPageSize, 8);
    EXPECT_EQ(CheckFindings(s), "");
    Contents now;
    std::string error;
    ASSERT_TRUE(ReadFiles(s, now, error)) << error;
    EXPECT_TRUE(now["\\r"] == Expect);
  }
}

}  // namespace

// Neighbouring pages go out in one write with one journal entry for all of them. A kill
// inside that write leaves the pages before the cut new, the page it cuts torn and the
// rest old: the open puts the torn page back from the entry, so every page of the file
// is either as before or as written, and nothing fails its checksum, for a writer and
// for a reader alike.
TEST(SingleFileSystemKillStep, KillInsideAWriteOfNeighbouringPagesRestoresTheTornPage) {
  TempDir dir;
  const RowFile f(dir.file("run.mbd"));
  const std::string pristine = testsupport::ReadAll(f.Name);
  const std::string bytes = Pattern(std::size_t(5 * f.D - 100), 2);
  std::string after = f.Before;
  after.replace(100, bytes.size(), bytes);
  for (double at : {0.5, 2.5, 4.2}) {
    SCOPED_TRACE("cut after " + std::to_string(at) + " pages");
    testsupport::WriteAll(f.Name, pristine);
    TESFSPageJournal::Remove(f.Name);
    ASSERT_EQ(
        RunCutChild(
            RowConfig, f.Name,
            [&](std::int64_t, std::int32_t Count) { return Count > RowPageSize ? std::int64_t(at * RowPageSize) : -2; },
            [&](TESingleFileSystem& S) { Put(S, "\\r", 100, bytes); }),
        0)
        << "the write was not cut";
    // Pages up to the torn one new, the rest old.
    std::string expect = f.Before;
    const std::size_t newEnd = std::size_t((std::int64_t(at) + 1) * f.D);
    expect.replace(0, newEnd, after.substr(0, newEnd));
    ExpectRowFile(f.Name, expect);
  }
}

// Pieces scattered over a file go out with one journal entry for all their pages, then
// page by page. A kill tearing the second page leaves the first new and the third old,
// and the open puts the torn one back from the entry.
TEST(SingleFileSystemKillStep, KillInsideAPiecewiseWriteRestoresTheTornPage) {
  TempDir dir;
  const RowFile f(dir.file("set.mbd"));
  // A piece in pages 0, 2 and 4, each leaving the rest of its page as it was; the second
  // reaches past the 4 KiB boundary inside its page, so the tear shows.
  const std::string a = Pattern(300, 2), b = Pattern(300, 3), c = Pattern(300, 4);
  const std::int64_t at[] = {100, 2 * std::int64_t(f.D) + 3700, 4 * std::int64_t(f.D) + 1500};
  ASSERT_EQ(
      RunCutChild(
          RowConfig, f.Name,
          [&](std::int64_t Offset, std::int32_t) -> std::int64_t { return Offset == f.PageOffsets[2] ? 0 : -2; },
          [&](TESingleFileSystem& S) {
            const std::int32_t h = S.FileOpen("\\r", ESFS_MODE_READWRITE);
            const TESFSWritePiece pieces[] = {{at[0], a.data(), 300}, {at[1], b.data(), 300}, {at[2], c.data(), 300}};
            S.FileWritePieces(h, pieces, 3);
          }),
      0)
      << "the write was not cut";
  std::string expect = f.Before;
  expect.replace(std::size_t(at[0]), 300, a);
  expect.replace(std::size_t(at[1]), 300, b);
  ExpectRowFile(f.Name, expect);
}

}  // namespace sfs_kill_step_test
