// TSaveOptions as a table: a file on disk (or none), writes, reads, and the bytes the save
// leaves, compared with the expected file byte for byte; then the value readers, loading
// and saving failures, and the folder it lives in.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/MyDatasaver.h"
#include "platform/core/Process.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/PipeGuard.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// One write of a case. The loop below switches on kind and reads just the field that belongs to
// it, so the others may stay at their defaults.
struct Write {
  enum Kind { String, Integer, Bool } kind;
  std::string key, text;
  int number = 0;
  bool flag = false;
};
Write S(std::string key, std::string text) { return Write{Write::String, std::move(key), std::move(text)}; }
// Write is filled by position: the empty braces hold the place of text so that the number lands in
// number, and B adds a 0 to reach flag.
Write I(std::string key, int number) { return Write{Write::Integer, std::move(key), {}, number}; }
Write B(std::string key, bool flag) { return Write{Write::Bool, std::move(key), {}, 0, flag}; }

// The key goes to ReadString, and value is the whole text it must give back. An empty value stands
// for a missing key as much as for a line with nothing after its key.
struct Read {
  std::string key, value;
};

struct Case {
  const char* name;
  // None and an empty string are different cases: one leaves no file to open, the other makes a
  // file of zero bytes. LoadFromFile returns false for both.
  std::optional<std::string> before;  // the file's bytes; none: no file
  std::vector<Read> readsBefore;  // after loading
  std::vector<Write> writes;
  std::vector<Read> readsAfter;  // after the writes
  std::string after;  // the file's bytes after saving
};

// A value is the rest of the line after the key, which is why the colon is part of most keys here.
// Reading "LeftW" from "LeftWidth:20" gives "idth:20", and writing "Left" with "X" turns both
// "Left:10" and "LeftWidth:20" into "LeftX". A key that matches no line goes in at the top, so
// Left, Top, Maximized are saved in reverse. "X:5" has three bytes, so the second write of "X:"
// does not find it and adds a line.
const Case kCases[] = {
    {"a key written twice keeps one line",
     std::nullopt,
     {},
     {I("Top:", 120), I("Top:", 7)},
     {{"Top:", "7"}},
     "Top:7\r\n"},
    {"reads ignore case, writes do not",
     "top:5\r\n",
     {{"Top:", "5"}, {"TOP:", "5"}},
     {I("Top:", 7)},
     {{"Top:", "7"}, {"top:", "7"}},
     "Top:7\r\ntop:5\r\n"},
    {"new keys go to the top",
     std::nullopt,
     {},
     {I("Left:", 10), I("Top:", 20), B("Maximized:", true)},
     {{"Left:", "10"}, {"Maximized:", "1"}},
     "Maximized:1\r\nTop:20\r\nLeft:10\r\n"},
    {"a key replaces the lines of the keys it begins",
     "Left:10\r\nLeftWidth:20\r\nTop:5\r\n",
     {{"LeftW", "idth:20"}},
     {S("Left", "X")},
     {{"Left", "X"}, {"Top:", "5"}},
     "LeftX\r\nLeftX\r\nTop:5\r\n"},
    {"a key leaves other keys alone",
     "Top:5\r\nLeft:3\r\n",
     {},
     {I("Left:", 4)},
     {{"Top:", "5"}, {"Left:", "4"}},
     "Top:5\r\nLeft:4\r\n"},
    {"lines of three bytes or fewer are neither read nor replaced",
     "Top\r\nAb\r\n\r\nTop:9\r\n",
     {{"Top", ":9"}, {"Ab", ""}, {"A", ""}},
     {S("To", "xy"), S("Ab", "cd")},
     {{"To", "xy"}, {"Ab", "cd"}},
     "Abcd\r\nTop\r\nAb\r\n\r\nToxy\r\n"},
    {"so a short entry is written anew each time and never read",
     std::nullopt,
     {},
     {S("X:", "5"), S("X:", "6")},
     {{"X:", ""}},
     "X:6\r\nX:5\r\n"},
    {"a line that is only its key reads as empty", "Top:\r\nTop:3\r\n", {{"Top:", ""}}, {}, {}, "Top:\r\nTop:3\r\n"},
    {"any line end reads, CR LF is written",
     "Top:1\nLeft:2\rWidth:3\r\nHeight:4",
     {{"Width:", "3"}, {"Height:", "4"}},
     {B("Height:", false)},
     {{"Height:", "0"}},
     "Top:1\r\nLeft:2\r\nWidth:3\r\nHeight:0\r\n"},
    {"keys and values in any script",
     "Заголовок:Привет\r\n",
     {{"заголовок:", "Привет"}},
     {S("Заголовок:", "Мир")},
     {{"ЗАГОЛОВОК:", "Мир"}},
     "Заголовок:Мир\r\n"},
    {"an empty file has no lines", "", {{"Top:", ""}}, {I("Top:", -2)}, {{"Top:", "-2"}}, "Top:-2\r\n"},
};

}  // namespace

TEST(TSaveOptions, FilesAsTheyAreWrittenAndRead) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "state.dat";
    TSaveOptions options;
    options.FileName = file.string();
    if (c.before) {
      testsupport::WriteAll(file, *c.before);
      EXPECT_EQ(options.LoadFromFile(), !c.before->empty());
    } else {
      EXPECT_FALSE(options.LoadFromFile());
      EXPECT_EQ(options.Lines.Count(), 0);
    }
    for (const Read& r : c.readsBefore) EXPECT_EQ(options.ReadString(r.key), r.value) << r.key;
    for (const Write& w : c.writes) {
      switch (w.kind) {
        case Write::String: options.WriteString(w.key, w.text); break;
        case Write::Integer: options.WriteInteger(w.key, w.number); break;
        case Write::Bool: options.WriteBool(w.key, w.flag); break;
      }
    }
    // These reads see the lines in memory, before the save. The same list is put to a second
    // object below, so a value lost on its way through the file can be told from one lost in
    // writing.
    for (const Read& r : c.readsAfter) EXPECT_EQ(options.ReadString(r.key), r.value) << r.key;
    ASSERT_TRUE(options.SaveToFile());
    EXPECT_EQ(testsupport::ReadAll(file), c.after);
    // And back: a second object reads what the first wrote.
    TSaveOptions again;
    again.FileName = file.string();
    // True fits every case, because each one saves at least one line and so leaves a file that is
    // not empty.
    EXPECT_TRUE(again.LoadFromFile());
    for (const Read& r : c.readsAfter) EXPECT_EQ(again.ReadString(r.key), r.value) << r.key;
    again.Clear();
    EXPECT_EQ(again.Lines.Count(), 0);
  }
}

TEST(TSaveOptions, ValueReaders) {
  // The number is what stands before a slash, so "12/40" gives 12 and "/5" gives 0. Blanks may
  // lead but not follow, hexadecimal forms are refused, and a number outside int gives 0 instead
  // of wrapping or stopping at the limit.
  const std::pair<std::string, int> ints[] = {{"12/40", 12},     {"120", 120},
                                              {"-3", -3},        {"+4", 4},
                                              {"  7", 7},        {"abc", 0},
                                              {"", 0},           {"/5", 0},
                                              {"12a", 0},        {"5 ", 0},
                                              {"$10", 0},        {"0x10", 0},
                                              {"+-4", 0},        {"2147483647", 2147483647},
                                              {"2147483648", 0}, {"-2147483648", -2147483647 - 1}};
  for (const auto& [value, number] : ints) EXPECT_EQ(TSaveOptions::ValueToInt(value), number) << value;
  // Only the exact text "0" is false. "0/1" is true, since the slash that ends a number in
  // ValueToInt has no meaning here.
  const std::pair<std::string, bool> bools[] = {{"", true},   {"0", false},    {"1", true},
                                                {"00", true}, {"false", true}, {"0/1", true}};
  for (const auto& [value, flag] : bools) EXPECT_EQ(TSaveOptions::ValueToBool(value), flag) << value;
  EXPECT_EQ(TSaveOptions::BoolToValue(true), "1");
  EXPECT_EQ(TSaveOptions::BoolToValue(false), "0");
  // A missing key reads as empty text: 0 and true.
  TSaveOptions options;
  EXPECT_EQ(TSaveOptions::ValueToInt(options.ReadString("Top:")), 0);
  EXPECT_TRUE(TSaveOptions::ValueToBool(options.ReadString("Visible:")));
}

TEST(TSaveOptions, FailuresAreResults) {
  testsupport::TempDir dir;
  TSaveOptions options;
  // The one line that must survive each refused load below; the count of 1 and the saved "Top:1"
  // both rest on it.
  options.WriteInteger("Top:", 1);
  // Not a file, or too large: nothing is loaded nor waited on, the lines stay, and the
  // name is moved aside so that the save writes a fresh file there.
  const fs::path file = dir.path() / "state.dat", aside = dir.path() / "state.dat.refused";
  options.FileName = file.string();
  // A folder, a link to a device that never reaches an end, and a file one byte over the limit. A
  // load that read the device until its end would not return.
  const std::function<void()> makers[] = {
      [&] { fs::create_directories(file); },
      [&] { fs::create_symlink("/dev/zero", file); },
      [&] { testsupport::WriteAll(file, std::string(TSaveOptions::kMaxFileBytes + 1, 'x')); },
  };
  for (const auto& make : makers) {
    make();
    EXPECT_FALSE(options.LoadFromFile());
    EXPECT_NE(options.LoadNote, "");
    EXPECT_EQ(options.Lines.Count(), 1);
    // symlink_status asks about the entry itself, so for the second maker it is the moved link
    // that is found, not the device behind it.
    EXPECT_TRUE(fs::exists(fs::symlink_status(aside)));
    ASSERT_TRUE(options.SaveToFile());
    EXPECT_EQ(testsupport::ReadAll(file), "Top:1\r\n");
    // Both names must be free again before the next maker runs. remove_all takes away the folder
    // or the file, and of a link only the link.
    fs::remove_all(aside);
    fs::remove(file);
  }
  {
    testsupport::PipeGuard pipe(file.string());
    ASSERT_TRUE(pipe.Made());
    // Opening a pipe to read normally blocks until a writer comes, so the load has to see what the
    // name is before it opens it that way.
    EXPECT_FALSE(options.LoadFromFile());
    EXPECT_FALSE(pipe.Stop()) << "the load waited on the pipe";
    EXPECT_TRUE(fs::is_fifo(aside));
  }
  // A link is followed to its file, which is replaced whole; the link stays.
  const fs::path target = dir.path() / "elsewhere.dat", link = dir.path() / "link.dat";
  testsupport::WriteAll(target, "Left:2\r\n");
  fs::create_symlink(target, link);
  options.FileName = link.string();
  EXPECT_TRUE(options.LoadFromFile());
  options.WriteInteger("Top:", 3);
  ASSERT_TRUE(options.SaveToFile());
  // A save that renamed a new file over the name it was given would leave a plain file here in
  // place of the link.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testsupport::ReadAll(target), "Top:3\r\nLeft:2\r\n");
  options.FileName = (dir.path() / "missing" / "state.dat").string();
  // The save does not make missing parent folders; it reports false and leaves the disk as it was.
  EXPECT_FALSE(options.SaveToFile());
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(TSaveOptions, LivesInTheProgramsSetupFolder) {
  TSaveOptions options;
  const std::string folder = ProgramDataFolder() + "Setup/";
  EXPECT_EQ(TSaveOptions::GetAppSubFolder("Templates"), ProgramDataFolder() + "Templates/");
  EXPECT_EQ(TSaveOptions::GetSetupFolder(), folder);
  EXPECT_EQ(TSaveOptions::GetSetupFileName("preview.dat"), folder + "preview.dat");
  // Made by the constructor (under whatever spelling of the name is already there).
  EXPECT_TRUE(DirectoryExists(folder));
}
