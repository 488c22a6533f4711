// The scanner's masks against Python's fnmatch, and its worker walking real folders: one
// thread per Start, Stop, the hand-overs on this thread, failures, big files, link cycles
// and file times before 1980.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/FScanner.h"
#include "platform/rtl/DateTime.h"
#include "tests/support/TestSupport.h"

namespace scanner_test {

namespace fs = std::filesystem;

// Quotes a string for the shell. A single quote cannot be escaped inside single quotes, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Q(const std::string& S) {
  std::string out = "'";
  for (char c : S) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The oracle script reads mask and name pairs from its standard input and prints one line for
// each, "1" for a match. The path comes back already quoted for a command.
std::string Oracle() {
  return Q((testsupport::DataDir().parent_path() / "app" / "scanner" / "mask_oracle.py").string());
}

// ---- Masks

TEST(MaskTest, MatchesAsFnmatchOverGeneratedNamesAndMasks) {
  // The seed is fixed and the draws use the remainder instead of a library distribution, so a pair
  // that fails comes up again on the next run.
  std::mt19937 rng(20261214);
  auto pick = [&](const std::string& From) { return From[rng() % From.size()]; };
  // No letter here is a star, question mark, bracket, tab or line end. Names therefore hold
  // nothing a mask could read as a sign, and the pairs file can be split without escapes.
  const std::string letters = "abcABC.xy_1-";
  const std::vector<std::string> wide = {"ж", "Ж", "ё", "é", "中"};
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 4000; ++i) {
    // Every fourth pair, at 3, 7, 11 and so on, may hold letters of more than one byte.
    const bool nonAscii = i % 4 == 3;
    // Kept as whole characters, not bytes, so that the mask below can borrow one from the name
    // without cutting a UTF-8 sequence in two.
    std::vector<std::string> chars;
    const int len = static_cast<int>(rng() % 8);
    for (int k = 0; k < len; ++k)
      chars.push_back(nonAscii && rng() % 3 == 0 ? wide[rng() % wide.size()] : std::string(1, pick(letters)));
    std::string name;
    for (const std::string& c : chars) name += c;
    std::string mask;
    const int parts = static_cast<int>(rng() % 6);
    for (int k = 0; k < parts; ++k) {
      // With 4 choices the default is out of reach, so masks of the non-ASCII pairs have no sets.
      // With 6, both 4 and 5 land there and a third of the parts are sets.
      switch (rng() % (nonAscii ? 4 : 6)) {
        case 0: mask += '*'; break;
        case 1: mask += '?'; break;
        case 2: mask += nonAscii && rng() % 2 ? wide[rng() % wide.size()] : std::string(1, pick(letters)); break;
        case 3:  // a character of the name, so that some masks match
          if (!chars.empty()) mask += chars[rng() % chars.size()];
          break;
        // Each set stays valid for CompileMask: it has at least one member, and a hyphen comes
        // only between two characters. "[]" and "[-a]" would throw. A reversed range such as
        // "[c-a]" is valid and matches nothing.
        default: {  // a set: members, ranges (some reversed), perhaps negated
          std::string set = "[";
          if (rng() % 3 == 0) set += '!';
          const int members = 1 + static_cast<int>(rng() % 3);
          for (int m = 0; m < members; ++m) {
            set += pick("abcxyAB1._");
            if (rng() % 3 == 0) {
              set += '-';
              set += pick("abcxyzAB9");
            }
          }
          mask += set + "]";
        }
      }
    }
    pairs.emplace_back(mask, name);
  }
  testsupport::TempDir dir;
  const fs::path input = dir.path() / "pairs.txt";
  {
    std::ofstream out(input, std::ios::binary);
    for (const auto& [mask, name] : pairs) out << mask << '\t' << name << '\n';
  }
  std::string answers;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 " + Oracle() + " < " + Q(input.string()), &answers), 0);
  std::istringstream in(answers);
  int checked = 0, matched = 0;
  for (const auto& [mask, name] : pairs) {
    std::string line;
    // Answers are matched to pairs by position alone, so a missing line ends the test here before
    // later answers are read against the wrong pair.
    ASSERT_TRUE(std::getline(in, line)) << "the oracle answered fewer lines";
    const bool want = line == "1";
    bool have = false;
    ASSERT_NO_THROW(have = MatchMask(mask, name)) << mask;
    EXPECT_EQ(have, want) << "mask '" << mask << "' name '" << name << "'";
    ++checked;
    matched += want;
  }
  // The generator must give both answers often, or the comparison says little.
  EXPECT_GT(matched, checked / 10);
  // With 4000 pairs, between 401 and 3599 of them must match.
  EXPECT_LT(matched, checked - checked / 10);
}

TEST(MaskTest, TheDocumentedCases) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  for (const Case& c :
       {Case{"*.MP3", "song.mp3", true}, Case{"*?", "", true}, Case{"[a-c]*", "Beat.mp3", true},
        Case{"[!a-c]*", "Beat.mp3", false}, Case{"*.mp3", "song.mp3.bak", false}, Case{"?ж*", "Ёжик", true},
        Case{"?ж*", "Жик", false}, Case{"??", "Ё", false}, Case{"[!a]x", "жx", true}, Case{"[aж]x", "жx", false},
        Case{"Ё*", "ё", false}, Case{"[c-a]", "b", false}})
    EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

TEST(MaskTest, InvalidMasksNameTheMaskAndThePosition) {
  // Positions count from 1 and each round adds two characters, so the 31st star is at 61. Thirty
  // stars are the most a mask may have, and the two strings sit on either side of that limit.
  std::string thirtyOne, thirty;
  for (int i = 0; i < 31; ++i) thirtyOne += "*a";
  for (int i = 0; i < 30; ++i) thirty += "*a";
  struct Case {
    std::string mask;
    std::string message;
  };
  // The letter after the 31st star sits at 62.
  for (const Case& c :
       {Case{thirtyOne, "'" + thirtyOne + "' is an invalid mask at (62)"},
        Case{"ab[cd", "'ab[cd' is an invalid mask at (6)"}, Case{"[-a]", "'[-a]' is an invalid mask at (2)"},
        Case{"x[]", "'x[]' is an invalid mask at (3)"}}) {
    // The unclosed "ab[cd" is five characters long and is reported at 6, one past its end. In the
    // other two sets the position is that of the character that cannot stand there, the hyphen at
    // 2 and the bracket at 3.
    try {
      CompileMask(c.mask);
      ADD_FAILURE() << c.mask << " compiled";
    } catch (const EMaskException& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  EXPECT_NO_THROW(CompileMask(thirty));
  // Two stars in a row count once.
  EXPECT_NO_THROW(CompileMask("**" + thirty));
}

// Blanks are cut only at the ends of an item, so "b c" keeps the one inside.
TEST(MaskTest, SplitMasksDropsBlanksAndEmptyItems) {
  EXPECT_EQ(SplitMasks(" *.mp3 ;*.ogg "), (std::vector<std::string>{"*.mp3", "*.ogg"}));
  EXPECT_EQ(SplitMasks(";;*.a; ;b c ;"), (std::vector<std::string>{"*.a", "b c"}));
  EXPECT_TRUE(SplitMasks("").empty());
}

// ---- The walk

struct Hit {
  // The fields follow the order of OnFileFound's arguments, since the handlers fill a Hit by
  // position. The path is the folder the entry was found in, without the name.
  std::string name, path;
  int attr;
  std::int64_t size;
  TDateTime date;
};

// The scanner is declared after the temporary folder and so is destroyed before it, while the
// files it walks still exist.
struct ScannerTest : ::testing::Test {
  testsupport::TempDir dir;
  std::string root;
  TBaseScanner scanner{nullptr};
  std::vector<Hit> hits;
  int done = 0;
  std::uint64_t doneCount = 0, doneSize = 0;
  // Set once a handler is called on another thread than the one that built the fixture; the
  // handlers only add to it, so a later good call cannot hide a bad one.
  bool offThread = false;
  const std::thread::id self = std::this_thread::get_id();

  void SetUp() override {
    root = (dir.path() / "music").string();
    fs::create_directories(root);
    scanner.ScanStrategy = ssSpecifiedDir;
    scanner.Directory = root;
    scanner.Priority = tpNormal;
    scanner.OnFileFound = [this](const std::string& N, const std::string& P, int A, std::int64_t S, TDateTime D) {
      offThread |= std::this_thread::get_id() != self;
      hits.push_back({N, P, A, S, D});
    };
    scanner.OnProcessDone = [this](std::uint64_t C, std::uint64_t S) {
      offThread |= std::this_thread::get_id() != self;
      ++done;
      doneCount = C;
      doneSize = S;
    };
  }
  void Make(const std::string& Name, size_t Bytes = 3) {
    const fs::path p = fs::path(root) / Name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(Bytes, 'x');
  }
  // Both handlers have run by the time WaitForEnd returns, on this thread. Neither hits nor done
  // is reset here, so a test that runs twice clears them itself or counts on from the first run.
  void Run() {
    scanner.Start();
    scanner.WaitForEnd();
  }
  // A set, because the order of a walk is not under test. It would also swallow an entry reported
  // twice, which the count handed to OnProcessDone can show.
  std::set<std::string> Paths() const {
    std::set<std::string> out;
    for (const Hit& h : hits) out.insert(h.path + "|" + h.name);
    return out;
  }
};

TEST_F(ScannerTest, WalksSubfoldersByMasksAndAttributes) {
  Make("a.mp3", 10);
  Make("b.OGG", 20);
  Make("c.txt");
  Make("sub/d.mp3", 30);
  Make("sub/deeper/e.ogg", 40);
  fs::create_directories(fs::path(root) / "folder.mp3");
  // The masks carry stray blanks, "b.OGG" differs in case, and "folder.mp3" fits by name but is a
  // folder. The four files left add up to 10 + 20 + 30 + 40 = 100 bytes.
  scanner.Files = " *.mp3 ;*.ogg";
  Run();
  EXPECT_FALSE(offThread);
  EXPECT_EQ(Paths(),
            (std::set<std::string>{root + "|a.mp3", root + "|b.OGG", root + "/sub|d.mp3", root + "/sub/deeper|e.ogg"}));
  ASSERT_EQ(done, 1);
  EXPECT_EQ(doneCount, 4u);
  EXPECT_EQ(doneSize, 100u);
  EXPECT_FALSE(scanner.IsScanning());

  // Not recursive: the start folder only. A folder is a hit when it carries the attributes.
  hits.clear();
  scanner.Recursive = false;
  scanner.Attributes = ScanSet({faDirectory});
  Run();
  EXPECT_EQ(Paths(), (std::set<std::string>{root + "|folder.mp3"}));

  // A start folder ending in a separator gets none added.
  hits.clear();
  // Recursive is still false from the run before, so the files in sub stay out. The start folder
  // is reported as it was given, with its separator.
  scanner.Attributes = ScanSet({faArchive});
  scanner.Directory = root + "/";
  Run();
  EXPECT_EQ(Paths(), (std::set<std::string>{root + "/|a.mp3", root + "/|b.OGG"}));
}

TEST_F(ScannerTest, StartTwiceStartsOneWalkAndStopEndsAtTheNextEntry) {
  for (int i = 0; i < 10; ++i) Make("f" + std::to_string(i) + ".mp3");
  scanner.Start();
  scanner.Start();
  EXPECT_TRUE(scanner.IsScanning());
  scanner.WaitForEnd();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(hits.size(), 10u);

  hits.clear();
  done = 0;
  // Stop is called from inside the handler, on the second of ten files. The hit being handled
  // still counts, no third one is handed over, and the end is reported as for a full walk.
  scanner.OnFileFound = [this](const std::string& N, const std::string& P, int A, std::int64_t S, TDateTime D) {
    hits.push_back({N, P, A, S, D});
    if (hits.size() == 2) scanner.Stop();
  };
  Run();
  EXPECT_EQ(hits.size(), 2u);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(doneCount, 2u);
}

TEST_F(ScannerTest, AHandlerExceptionEndsTheWalkAndTheEndIsStillReported) {
  for (int i = 0; i < 6; ++i) Make("f" + std::to_string(i) + ".mp3");
  // The exception must not come out of WaitForEnd, or Run would fail the test. The count of 3
  // includes the file whose handler threw.
  scanner.OnFileFound = [this](const std::string& N, const std::string& P, int A, std::int64_t S, TDateTime D) {
    hits.push_back({N, P, A, S, D});
    if (hits.size() == 3) throw std::runtime_error("handler failed");
  };
  Run();
  EXPECT_EQ(hits.size(), 3u);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(doneCount, 3u);

  // An invalid mask reports nothing and ends with 0.
  hits.clear();
  // One bad mask spoils the whole list, although "*.mp3" alone would match six files. The end is
  // still reported, which takes done from 1 to 2.
  scanner.Files = "*.mp3;[x";
  Run();
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(done, 2);
  EXPECT_EQ(doneCount, 0u);
}

TEST_F(ScannerTest, ASparseFileCountsItsFullSize) {
  const fs::path big = fs::path(root) / "big.mp3";
  { std::ofstream(big, std::ios::binary) << "x"; }
  // 5 GiB does not fit in 32 bits: a size cut to them would come out as 1 GiB. truncate makes the
  // file that long without writing the data, so the test needs hardly any disk space.
  const std::uint64_t size = 5ull << 30;
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(size)), 0);
  Make("small.mp3", 7);
  scanner.Files = "*.mp3";
  Run();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].name, "big.mp3");
  EXPECT_EQ(static_cast<std::uint64_t>(hits[0].size), size);
  EXPECT_EQ(doneSize, size + 7);
}

TEST_F(ScannerTest, ALinkCycleIsWalkedOnce) {
  Make("a/song.mp3");
  // One link leads to the folder it lies in, the other to the start folder. Following either again
  // would report the song under a longer path such as a/loop, so the single expected path shows
  // that neither was walked twice.
  fs::create_directory_symlink(fs::path(root) / "a", fs::path(root) / "a" / "loop");
  fs::create_directory_symlink(root, fs::path(root) / "a" / "up");
  scanner.Files = "*.mp3";
  Run();
  EXPECT_EQ(Paths(), (std::set<std::string>{root + "/a|song.mp3"}));
  EXPECT_EQ(done, 1);
}

TEST_F(ScannerTest, FilesDatedBefore1980AreReportedAndTheWalkGoesOn) {
  for (int i = 0; i < 5; ++i) Make("f" + std::to_string(i) + ".mp3");
  Make("later/g.mp3");
  // 1970-01-02 12:00:03 UTC; the next files keep their current times.
  const struct timeval times[2] = {{129603, 0}, {129603, 0}};
  ASSERT_EQ(utimes((fs::path(root) / "f0.mp3").c_str(), times), 0);
  scanner.Files = "*.mp3";
  Run();
  // All six hits, the one in the subfolder included, show that the old date did not end the walk
  // at the first file.
  ASSERT_EQ(hits.size(), 6u);
  EXPECT_EQ(hits[0].name, "f0.mp3");
  // Local time, cut to two seconds: the Python oracle's answer for the same instant.
  std::string local;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c 'import time; t=time.localtime(129603); "
                             "print(\"%d %d %d %d %d %d\" % (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, "
                             "t.tm_sec // 2 * 2))'",
                             &local),
            0);
  int y, mo, d, h, mi, s, ms;
  DecodeDate(hits[0].date, y, mo, d);
  DecodeTime(hits[0].date, h, mi, s, ms);
  std::ostringstream have;
  // Laid out as the Python line prints it, with the line end. Second 3 is cut to 2, so in UTC both
  // sides would read "1970 1 2 12 0 2".
  have << y << ' ' << mo << ' ' << d << ' ' << h << ' ' << mi << ' ' << s << '\n';
  EXPECT_EQ(have.str(), local);
  DecodeDate(hits[5].date, y, mo, d);
  EXPECT_GE(y, 2024);
}

TEST_F(ScannerTest, DestroyingARunningScannerStopsAndWaits) {
  for (int i = 0; i < 20; ++i) Make("f" + std::to_string(i) + ".mp3");
  scanner.Files = "*.mp3";
  {
    TBaseScanner local(nullptr);
    local.ScanStrategy = ssSpecifiedDir;
    local.Directory = root;
    int seen = 0;
    local.OnFileFound = [&](const std::string&, const std::string&, int, std::int64_t, TDateTime) { ++seen; };
    // There is no wait after this start: the block ends while the scanner counts as scanning, and
    // its destructor has to end the walk.
    local.Start();
    EXPECT_TRUE(local.IsScanning());
  }
  // Nothing is left running: a new scanner walks the folder whole.
  Run();
  EXPECT_EQ(hits.size(), 20u);
}

}  // namespace scanner_test
