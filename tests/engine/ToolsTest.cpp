// The engine's unit routines, tools classes and debug log.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "platform/core/Process.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace fs = std::filesystem;

namespace {

// Calls the text, path, file and debug-log routines directly and compares them with literals, with
// a Python model, or with what is then found on disk. The file tests each work in a TempDir of
// their own, writing with WriteAll and reading back with ReadAll, so a move is judged by contents
// as well as by its return value. Lines serves both the Python output and the debug log; it cuts
// at LF alone, so the CR of a log line stays and the log patterns must end in it. The log test
// also changes the command line and the message box answerer, and resets both before it examines
// what they recorded.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(EngineRoutines, SmallTextRoutines) {
  EXPECT_EQ(ZeroPad(7, 3), "007");
  // The width is a minimum: a longer number keeps all its digits.
  EXPECT_EQ(ZeroPad(1234, 2), "1234");
  EXPECT_EQ(ZeroPad(5, 0), "5");
  // Leading blanks are skipped and the part before the slash counts, but only when it is a number
  // as a whole: "3/12" gives 3, while "4x/5" gives 0 rather than 4.
  for (auto [text, number] : std::vector<std::pair<std::string, int>>{
           {"3/12", 3}, {"07", 7}, {"A1", 0}, {"", 0}, {"12", 12}, {"/5", 0}, {" 4", 4}, {"4x/5", 0}})
    EXPECT_EQ(TrackNumberOf(text), number) << text;
  EXPECT_EQ(ChannelText(1), "Mono");
  EXPECT_EQ(ChannelText(2), "Stereo");
  EXPECT_EQ(ChannelText(6), "6");
  EXPECT_EQ(FirstNotBlank(u"  a ", u"b"), u"a");
  // A tab counts as blank too, and the text that is picked comes back trimmed.
  EXPECT_EQ(FirstNotBlank(u" \t", u" b "), u"b");
  // Underscores and "%20" become spaces; the cut-off "%2" at the end is not an escape and stays as
  // it is.
  EXPECT_EQ(RestoreSpaces(u"a_b%20c%2"), u"a b c%2");
  EXPECT_TRUE(IsDotFolder(u".."));
  EXPECT_FALSE(IsDotFolder(u"..."));
  EXPECT_EQ(IncludeBackslash(u""), u"");
  EXPECT_EQ(IncludeBackslash(u"/music"), u"/music/");
  EXPECT_EQ(IncludeBackslash(u"/music/"), u"/music/");
  // A closing backslash also counts as the separator, so no slash is added after it.
  EXPECT_EQ(IncludeBackslash(u"c:\\music\\"), u"c:\\music\\");
  struct Split {
    std::string text;
    // The separator ends a piece instead of standing between two: "a;;b;" has three pieces, not
    // four, and ";" has one empty piece where "" has none. A last piece without a separator still
    // counts.
    std::vector<std::string> pieces;
  } splits[] = {{"a;;b;", {"a", "", "b"}}, {"", {}}, {";", {""}}, {"abc", {"abc"}}};
  for (const Split& s : splits) {
    const auto list = SplitText8(s.text, ';');
    std::vector<std::string> got;
    for (int i = 0; i < list->Count(); ++i) got.push_back(list->Get(i));
    EXPECT_EQ(got, s.pieces) << s.text;
  }

  TStrTools str;
  EXPECT_EQ(str.CutLeft(u"/Music", 1), u"Music");
  EXPECT_EQ(str.CutLeft(u"C:\\Music", 3), u"Music");
  EXPECT_EQ(str.CutLeft(u"abc", 3), u"");
  EXPECT_EQ(str.CutRight(u"song.mp3", 4), u"song");
  // Cutting more characters than there are gives an empty text, not an error.
  EXPECT_EQ(str.CutRight(u"abc", 5), u"");
  EXPECT_EQ(FormatDigitGroups(999, " "), "999");
  EXPECT_EQ(FormatDigitGroups(1000, " "), "1 000");
  EXPECT_EQ(FormatDigitGroups(1234567, " "), "1 234 567");
  // The sign takes no part in the grouping, so no separator follows it.
  EXPECT_EQ(FormatDigitGroups(-1234567, "."), "-1.234.567");
  EXPECT_EQ(str.SecondsToTime(59, ":"), "00:59");
  // Hours appear only above 60 minutes: 3600 seconds are exactly 60 minutes and stay "60:00",
  // while 3660 are 61 and become "01:01:00".
  EXPECT_EQ(str.SecondsToTime(3600, ":"), "60:00");
  EXPECT_EQ(str.SecondsToTime(3660, ":"), "01:01:00");
  // 360000 seconds are 100 hours, and the hour field keeps the first two characters of "100",
  // hence "10".
  EXPECT_EQ(str.SecondsToTime(360000, ":"), "10:00:00");

  TFileTools files;
  // Characters unfit for a name are dropped, with nothing put in their place. In the next case the
  // slash goes but the backslash stays.
  EXPECT_EQ(files.MakeFileNameSafe(u"What? Yes: No|Way"), u"What Yes NoWay");
  EXPECT_EQ(files.MakeFileNameSafe(u"AC/DC\\<Live>*\"1\";"), u"ACDC\\Live1");
  // Positions count from 1, so 3 starts at "c"; a start just past the end gives an empty text.
  EXPECT_EQ(files.CopyFrom(u"abcdef", 3), u"cdef");
  EXPECT_EQ(files.CopyFrom(u"abc", 4), u"");
  struct PathCase {
    std::u16string path, last, parent;
  } paths[] = {
      {u"/music/album", u"album", u"/music"},
      {u"/music/album/", u"album", u"/music"},
      {u"/music", u"music", u"/"},
      {u"/music/", u"music", u"/"},
      {u"/", u"/", u"/"},
      {u"music", u"music", u"music"},
      {u"C:\\Music\\Album", u"Album", u"C:\\Music"},
      {u"/a\\b/c", u"c", u"/a\\b"},
  };
  // The rows fix the edge cases: one trailing separator is ignored, the root is its own last name
  // and parent, and a name without a separator is returned by both routines.
  for (const PathCase& p : paths) {
    EXPECT_EQ(files.ExtractLastName(p.path), p.last) << WideToUTF8(p.path);
    EXPECT_EQ(files.ExtractParentFolder(p.path), p.parent) << WideToUTF8(p.path);
  }
  EXPECT_EQ(files.GetAppFolder(), W(ProgramDataFolder()));
}

TEST(EngineRoutines, DigitGroupsAndTimesMatchPythonModels) {
  REQUIRE_TOOL("/usr/bin/python3");
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 random(59);
  // These sit on the edges of the time format: 3600 is the last value without hours, 359999 is
  // 99:59:59, and 360000 is the first with three hour digits.
  std::vector<long long> numbers = {0, 59, 60, 3599, 3600, 3601, 3660, 86399, 359999, 360000, 999999999};
  for (int i = 0; i < 300; ++i) {
    // The length is drawn first and the surplus digits are cut off, because an even draw below
    // 10^12 would hardly ever give a short number. With digits 3 the loop divides nine times and
    // leaves at most 999.
    const int digits = 1 + static_cast<int>(random() % 12);
    long long n = static_cast<long long>(random() % 1000000000000ULL);
    for (int d = 12; d > digits; --d) n /= 10;
    numbers.push_back(n);
  }
  std::string argument;
  for (long long n : numbers) argument += std::to_string(n) + " ";
  // The model repeats two quirks on purpose: two() keeps the first two characters, so 100 hours
  // print as "10", and the hour field is left out up to and including 60 minutes.
  const std::string script =
      "import sys\n"
      "def two(n): return ('%02d' % n)[:2]\n"
      "def tm(s):\n"
      "    m = s // 60\n"
      "    return two(m) + ':' + two(s % 60) if m <= 60 else two(s // 3600) + ':' + two(m % 60) + ':' + two(s % 60)\n"
      "for a in sys.argv[1].split():\n"
      "    n = int(a)\n"
      "    print(format(n, ',').replace(',', ' ') + '|' + tm(n))\n";
  const auto model = Lines(Must(kPython + " -c " + Quote(script) + " " + Quote(argument)));
  // The loop below indexes model by the position in numbers, so a short output must stop the test
  // here.
  ASSERT_EQ(model.size(), numbers.size());
  TStrTools str;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    EXPECT_EQ(FormatDigitGroups(numbers[i], " ") + "|" + str.SecondsToTime(numbers[i], ":"), model[i]) << numbers[i];
}

TEST(EngineFiles, UniqueCopyNamesAndMoves) {
  TempDir dir;
  const std::string a = dir.file("a.mp3");
  WriteAll(a, "a");
  EXPECT_EQ(UniqueCopyName(W(dir.file("free.mp3"))), W(dir.file("free.mp3")));
  WriteAll(dir.file("a_copy_000.mp3"), "c0");
  // Both "a.mp3" and its "_copy_000" exist by now, so the count goes on to 001.
  EXPECT_EQ(UniqueCopyName(W(a)), W(dir.file("a_copy_001.mp3")));

  TFileTools tools;
  // Into folders that do not exist yet.
  WriteAll(dir.file("one.mp3"), "one");
  ASSERT_TRUE(tools.MoveFile(W(dir.file("one.mp3")), W(dir.file("x/y/z/one.mp3")), false));
  EXPECT_EQ(ReadAll(dir.file("x/y/z/one.mp3")), "one");
  EXPECT_FALSE(fs::exists(dir.file("one.mp3")));
  // Collisions get "_copy_000", then "_copy_001"; nothing is replaced.
  for (const char* expected : {"x/y/z/one_copy_000.mp3", "x/y/z/one_copy_001.mp3"}) {
    // The earlier move took two.mp3 away, so each round writes it anew. Its content is the name it
    // should end up under, which shows the round each copy came from.
    WriteAll(dir.file("two.mp3"), expected);
    ASSERT_TRUE(tools.MoveFile(W(dir.file("two.mp3")), W(dir.file("x/y/z/one.mp3")), false));
    EXPECT_EQ(ReadAll(dir.file(expected)), expected);
  }
  EXPECT_EQ(ReadAll(dir.file("x/y/z/one.mp3")), "one");
  // The same path, letter case included: nothing to do.
  EXPECT_TRUE(tools.MoveFile(W(a), W(" " + a + " "), false));
  EXPECT_EQ(ReadAll(a), "a");
}

// Names resolve ignoring case, so "A.mp3" finds "a.mp3" itself: that is no collision.
// And a name taken between the check and the move is never replaced.
TEST(EngineFiles, MoveFileCollisions) {
  TempDir dir;
  TFileTools tools;
  WriteAll(dir.file("a.mp3"), "a");
  ASSERT_TRUE(tools.MoveFile(W(dir.file("a.mp3")), W(dir.file("A.mp3")), false));
  std::vector<std::string> names;
  // Listing the folder shows the exact letter case and also that no "_copy_000" was made beside
  // the file.
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"A.mp3"});
  EXPECT_EQ(ReadAll(dir.file("A.mp3")), "a");

  // A dangling link looks free to the name check but is there for the move.
  fs::create_symlink(dir.file("nowhere"), dir.file("b.mp3"));
  WriteAll(dir.file("src.mp3"), "src");
  ASSERT_TRUE(tools.MoveFile(W(dir.file("src.mp3")), W(dir.file("b.mp3")), false));
  // The link must still be a link with its old target: the move has neither replaced it nor
  // written through it.
  EXPECT_TRUE(fs::is_symlink(dir.file("b.mp3")));
  EXPECT_EQ(fs::read_symlink(dir.file("b.mp3")), fs::path(dir.file("nowhere")));
  EXPECT_EQ(ReadAll(dir.file("b_copy_000.mp3")), "src");
  // With overwrite the name stays, and the system's move still replaces nothing.
  WriteAll(dir.file("c.mp3"), "c");
  EXPECT_FALSE(tools.MoveFile(W(dir.file("c.mp3")), W(dir.file("A.mp3")), true));
  EXPECT_EQ(ReadAll(dir.file("A.mp3")), "a");
}

TEST(EngineFiles, FileDateIsTheStoredWriteTime) {
  REQUIRE_TOOL("/usr/bin/python3");
  TempDir dir;
  const std::string file = dir.file("dated.mp3");
  WriteAll(file, "x");
  // The access time is set to 0, so a routine that read it instead of the write time would be far
  // off.
  const std::string seconds = Must(kPython + " -c " +
                                   Quote("import os, sys\nos.utime(sys.argv[1], ns=(0, 1234567890123456789))\n"
                                         "print(os.stat(sys.argv[1]).st_mtime_ns)") +
                                   " " + Quote(file));
  TFileTools tools;
  const TDateTime date = tools.GetFileDate(file);
  // A TDateTime counts days from 1899-12-30, and 25569 of them lead to 1970-01-01; a day has
  // 86400000 ms. No zone offset is applied, so the date is taken as UTC.
  const double unixMs = (date - 25569.0) * 86400000.0;
  EXPECT_NEAR(unixMs, std::stod(seconds) / 1e6, 1.0);
  // Blank or missing: now.
  for (const std::string& path : {std::string("  "), dir.file("missing.mp3")})
    EXPECT_NEAR(tools.GetFileDate(path), Now(), 1.0 / 86400);
}

TEST(EngineFiles, RenameFolderAndShellOperations) {
  TempDir dir;
  TFileTools tools;
  fs::create_directories(dir.path() / "old" / "inner");
  fs::create_directories(dir.path() / "taken");
  WriteAll(dir.path() / "old" / "inner" / "a.mp3", "a");
  WriteAll(dir.path() / "taken" / "b.mp3", "b");
  // Onto an existing folder: nothing is replaced or merged.
  EXPECT_FALSE(tools.RenameFolder(W(dir.file("old")), W(dir.file("taken"))));
  // Both sides are checked after the refusal: the source is still whole, and the target has gained
  // nothing and lost nothing.
  EXPECT_EQ(ReadAll(dir.path() / "old" / "inner" / "a.mp3"), "a");
  EXPECT_FALSE(fs::exists(dir.path() / "taken" / "inner"));
  EXPECT_EQ(ReadAll(dir.path() / "taken" / "b.mp3"), "b");
  ASSERT_TRUE(tools.RenameFolder(W(dir.file("old")), W(dir.file("new"))));
  EXPECT_EQ(ReadAll(dir.path() / "new" / "inner" / "a.mp3"), "a");
  // Only folders are taken.
  EXPECT_FALSE(ShellFileOperation(0, false, true, true, false, W(dir.file("taken/b.mp3")), W(dir.file("c.mp3"))));
  EXPECT_FALSE(ShellFileOperation(3, false, true, true, false, W(dir.file("none")), W(dir.file("other"))));

  // Paths far longer than 256 characters are used whole, not cut.
  std::string deep = dir.file("long");
  // Eight levels of 41 characters add 328, while each single name stays well within what a file
  // system accepts.
  for (int i = 0; i < 8; ++i) deep += "/" + std::string(40, static_cast<char>('a' + i));
  fs::create_directories(deep + "/folder");
  WriteAll(deep + "/folder/x.mp3", "x");
  ASSERT_GT(deep.size(), 300u);
  ASSERT_TRUE(ShellFileOperation(3, false, true, true, false, W(deep + "/folder"), W(deep + "/renamed")));
  EXPECT_EQ(ReadAll(deep + "/renamed/x.mp3"), "x");
  // With 0 the folder is copied, so x.mp3 must be readable in both places afterwards; with 3, as
  // above, it is renamed.
  ASSERT_TRUE(ShellFileOperation(0, false, true, true, false, W(deep + "/renamed"), W(deep + "/copy")));
  EXPECT_EQ(ReadAll(deep + "/copy/x.mp3"), "x");
  EXPECT_EQ(ReadAll(deep + "/renamed/x.mp3"), "x");
}

TEST(EngineDebug, HeaderLinesAndOneBoxPerEngine) {
  const std::string log = ProgramDataFolder() + ExtractFileName(ChangeFileExt(ExecutablePath(), "")) + "_DEBUG.TXT";
  // The two engines below add to one log, so a file left from an earlier run would upset the line
  // count.
  fs::remove(log);
  std::vector<std::u16string> boxes;
  std::vector<UINT> types;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT type) {
    boxes.push_back(text);
    types.push_back(type);
    return IDOK;
  });
  const char* args[] = {"tagvane", "DEBUG"};
  SetCommandLine(2, args);
  {
    TAudioFile first;
    TAudioFile second;
    EXPECT_EQ(first.Debuger().FEnabled, 1);
    first.Debuger().WriteLine("one more line");
  }
  // An argument that merely begins like the switch must not turn the log on: this third engine may
  // add neither a box nor a line.
  const char* plain[] = {"tagvane", "debugging"};
  SetCommandLine(2, plain);
  { TAudioFile quiet; }
  // A count of 1 leaves only the program's name, so engines made by later tests do not start in
  // debug mode.
  SetCommandLine(1, plain);
  SetMessageBoxAnswerer(nullptr);

  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], W("Debug mode Enabled. See file: " + log));
  EXPECT_EQ(types[0] & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_EQ(types[0] & MB_TYPEMASK, MB_OK);

  const std::string text = ReadAll(log);
  fs::remove(log);
  const auto lines = Lines(text);
  // Two engines write a header of five lines each, and the one extra line makes 11.
  ASSERT_EQ(lines.size(), 11u) << text;
  const std::string time = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] : ";
  const std::vector<std::string> patterns = {
      time + "\\.{42}\r",
      time + ":::::::: START DEBUG INFORMATION :::::::::\r",
      time + "Date/Time: [0-9]{4}-[0-9]{2}-[0-9]{2} / [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\r",
      time + "File Name: " + ExecutablePath() + "\r",
      time + "\\.{41}\r",
  };
  for (std::size_t i = 0; i < 10; ++i) {
    std::string pattern = patterns[i % 5];
    // The executable's path may hold characters that mean something to a pattern.
    if (i % 5 == 3) {
      // "HH:MM:SS : " is 11 characters long; what follows it is compared literally, and the
      // pattern then only has to check the time.
      EXPECT_EQ(lines[i].substr(11), "File Name: " + ExecutablePath() + "\r");
      pattern = time + ".*";
    }
    EXPECT_TRUE(testing::internal::RE::FullMatch(lines[i], testing::internal::RE(pattern))) << lines[i];
  }
  EXPECT_TRUE(testing::internal::RE::FullMatch(lines[10], testing::internal::RE(time + "one more line\r")))
      << lines[10];

  // A log that cannot be written raises.
  TDebuger broken;
  // No folder can be made under /proc, so this fails whatever rights the test runs with.
  broken.FFileName = "/proc/no/such/folder/log.txt";
  EXPECT_THROW(broken.WriteLine("x"), EInOutError);
}
