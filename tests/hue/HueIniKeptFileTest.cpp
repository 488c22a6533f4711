// The settings file as a damaged disk or another user could leave it: files that never
// end, deep nesting, many sections and values.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "hue/HueIni.h"
#include "tests/support/TestSupport.h"
#include "tests/support/PipeGuard.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

const std::string kWarning = ";Automatically generated file. DO NOT MODIFY!!!\r\n";

TEST(HueIniKeptFile, SectionNestedTwentyThousandDeepIsWrittenBackNoLarger) {
  TempDir dir;
  std::string path;
  for (int i = 0; i < 20000; ++i) path += i ? "\\a" : "a";
  const std::string content = kWarning + "[" + path + "]\r\nv=1\r\n\r\n[b]\r\n";
  WriteAll(dir.path() / "qor.ini", content);
  THueIniFile ini;
  ini.SetPath(dir.file("qor.ini"));
  ASSERT_TRUE(ini.Load());
  int v = 0;
  EXPECT_TRUE(ini.ReadInteger("\\" + path, "v", 0, v));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(ini.WriteInteger("\\b", "w", 2));
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadAll(dir.path() / "qor.ini"), kWarning + "\r\n[" + path + "]\r\nv=1\r\n\r\n[b]\r\nw=2\r\n");
  // The binary form, too, names the deep key once.
  EXPECT_LT(ini.SaveToBinary().size(), path.size() + 100);
  // Deleting the chain and the store going away need no recursion either.
  EXPECT_TRUE(ini.Delete("\\a", ""));
  EXPECT_EQ(ini.SaveToText(), kWarning + "\r\n[b]\r\nw=2\r\n");
}

void Guarded(const std::function<void()>& call, const fs::path& pipe) { testsupport::CallGuarded(call, pipe.string()); }

TEST(HueIniKeptFile, WhatIsNoFileOrTooLargeIsSetAsideAndTheTreeKept) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
    std::function<bool(const fs::path&)> keptAside;
  } cases[] = {
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "device",
       [](const fs::path& p) { return fs::read_symlink(p) == "/dev/zero"; }},
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "named pipe",
       [](const fs::path& p) { return fs::is_fifo(p); }},
      {"17 MB", [](const fs::path& p) { WriteAll(p, std::string(17 << 20, '\xA7')); }, "larger than",
       [](const fs::path& p) { return fs::file_size(p) == (17u << 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "qor.ini";
    c.make(file);
    THueIniFile ini;
    ini.SetPath(file.string());
    ini.WriteInteger("\\Main", "Width", 800);  // the defaults
    bool loaded = true;
    Guarded([&] { loaded = ini.Load(); }, file);
    EXPECT_FALSE(loaded);
    EXPECT_NE(ini.LastLoadProblem().find(c.reason), std::string::npos) << ini.LastLoadProblem();
    EXPECT_NE(ini.LastLoadProblem().find("qor.ini.refused"), std::string::npos) << ini.LastLoadProblem();
    EXPECT_TRUE(c.keptAside(file.string() + ".refused"));
    int width = 0;
    EXPECT_TRUE(ini.ReadInteger("\\Main", "Width", 0, width));
    // The close writes the settings in a fresh file.
    ASSERT_TRUE(ini.Save());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(ReadAll(file), kWarning + "\r\n[Main]\r\nWidth=800\r\n");
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.LastLoadProblem(), "");
  }
}

// A file cut short or holding bytes that are no text is kept beside itself as
// "qor.ini.damaged" (an older copy replaced), the problem names the file, the line and what
// starts from its defaults, and the next save writes a whole file in its place.
TEST(HueIniKeptFile, ADamagedFileIsKeptBesideItselfAndWhatReadsIsUsed) {
  const std::string whole = kWarning + "a=1\r\n\r\n[Columns\\Main]\r\nw=10\r\nh=2\r\n";
  struct Case {
    const char* name;
    std::string content;
    bool loaded;  // what Load answers
    const char* says;  // in the problem
    int a, w, h;  // read back; 0 for the defaults
  } cases[] = {
      {"cut in a value line", whole.substr(0, whole.size() - 4), true, "line 6 is incomplete", 1, 10, 0},
      {"cut in a section line", kWarning + "a=1\r\n\r\n[Colu", true, "line 4 is incomplete", 1, 0, 0},
      {"cut to nothing", "", true, "empty", 0, 0, 0},
      {"invalid UTF-8", kWarning + "a=1\r\n\r\n[Columns\\Main]\r\nw=\xC3\x28\r\nh=2\r\n", false, "line 5", 0, 0, 0},
      {"a NUL byte", kWarning + "a=1\r\n" + std::string(1, '\0') + "\r\n", false, "line 3", 0, 0, 0},
      {"an overlong slash", kWarning + "a=1\r\nb=\xC0\xAF\r\n", false, "line 3", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "qor.ini";
    WriteAll(file, c.content);
    WriteAll(dir.path() / "qor.ini.damaged", "an older copy");
    THueIniFile ini;
    ini.SetPath(file.string());
    ini.WriteInteger("\\", "d", 5);  // the defaults
    EXPECT_EQ(ini.Load(), c.loaded);
    const std::string& problem = ini.LastLoadProblem();
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    EXPECT_NE(problem.find("\"" + file.string() + "\""), std::string::npos) << problem;
    EXPECT_NE(problem.find("kept as \"" + file.string() + ".damaged\""), std::string::npos) << problem;
    EXPECT_NE(problem.find("default"), std::string::npos) << problem;
    EXPECT_EQ(ReadAll(dir.path() / "qor.ini.damaged"), c.content);
    int a = 0, w = 0, h = 0, d = 0;
    ini.ReadInteger("\\", "a", 0, a);
    ini.ReadInteger("\\Columns\\Main", "w", 0, w);
    ini.ReadInteger("\\Columns\\Main", "h", 0, h);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // A garbled file is not read at all: the tree before it stays.
    EXPECT_EQ(ini.ReadInteger("\\", "d", 0, d), !c.loaded);
    ASSERT_TRUE(ini.Save());
    EXPECT_TRUE(ini.Load());
    EXPECT_EQ(ini.LastLoadProblem(), "");
    EXPECT_EQ(ReadAll(dir.path() / "qor.ini.damaged"), c.content);
  }
}

// UTF-16 with a byte-order mark, either order, as Python's codecs write it, is read as the
// same settings as the UTF-8 file; a UTF-8 mark is dropped. Half a unit at the end is a cut,
// a lone surrogate garbled.
TEST(HueIniKeptFile, UnicodeFilesWithAByteOrderMarkAreRead) {
  const std::string text = kWarning + "Name=K\xC3\xB6ln \xF0\x9F\x8E\xB5\r\n\r\n[Main]\r\nWidth=800\r\n";
  TempDir dir;
  WriteAll(dir.path() / "utf8.txt", text);
  struct Case {
    const char* codec;
    int trim;  // bytes cut off the end
    bool cut, garbled, width;  // Width read
  } cases[] = {
      {"utf-16", 0, false, false, true},    {"utf-16-be-bom", 0, false, false, true},
      {"utf-8-sig", 0, false, false, true}, {"lone-surrogate", 0, false, true, false},
      {"utf-16", 5, true, false, false},    {"utf-16-be-bom", 5, true, false, false},
      {"utf-16", 1, true, false, true},  // half the LF: the CR ended the line
  };
  // One run of Python writes every case's file: "in0", "in1", ...
  const std::string script =
      "import sys; t = open(sys.argv[1], encoding='utf-8', newline='').read()\n"
      "for i, arg in enumerate(sys.argv[2:]):\n"
      "    c, trim = arg.split(':')\n"
      "    b = (b'\\xfe\\xff' + t.encode('utf-16-be')) if c == 'utf-16-be-bom' else "
      "(b'\\xff\\xfe' + t.encode('utf-16-le') + b'\\x00\\xd8\\r\\x00\\n\\x00') if c == 'lone-surrogate' else "
      "t.encode(c)\n"
      "    open(sys.argv[1] + '.in' + str(i), 'wb').write(b[:len(b) - int(trim)])\n";
  WriteAll(dir.path() / "encode.py", script);
  std::string command = "python3 '" + dir.file("encode.py") + "' '" + dir.file("utf8.txt") + "'";
  for (const Case& c : cases) command += " " + std::string(c.codec) + ":" + std::to_string(c.trim);
  ASSERT_EQ(testsupport::Run(command), 0);
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " less " + std::to_string(c.trim));
    const fs::path file = dir.path() / "qor.ini";
    fs::remove(file);
    fs::remove(dir.path() / "qor.ini.damaged");
    fs::copy_file(dir.path() / ("utf8.txt.in" + std::to_string(index++)), file);
    THueIniFile ini;
    ini.SetPath(file.string());
    EXPECT_EQ(ini.Load(), !c.garbled);
    EXPECT_EQ(fs::exists(dir.path() / "qor.ini.damaged"), c.cut || c.garbled);
    std::string name;
    int width = 0;
    EXPECT_EQ(ini.ReadString("\\", "Name", "", name), !c.garbled);
    EXPECT_EQ(ini.ReadInteger("\\Main", "Width", 0, width), c.width);
    EXPECT_EQ(name, c.garbled ? "" : "K\xC3\xB6ln \xF0\x9F\x8E\xB5");
    if (!c.cut && !c.garbled) {
      // Written back as the store writes its files: UTF-8.
      EXPECT_EQ(ini.LastLoadProblem(), "");
      ASSERT_TRUE(ini.Save());
      EXPECT_EQ(ReadAll(file), text);
    }
  }
}

TEST(HueIniKeptFile, ALinkedFileIsReplacedWhereItLies) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  WriteAll(dir.path() / "real" / "qor.ini", kWarning + "v=1\r\n");
  fs::create_symlink("real/qor.ini", dir.path() / "qor.ini");
  THueIniFile ini;
  ini.SetPath(dir.file("qor.ini"));
  ASSERT_TRUE(ini.Load());
  ini.WriteInteger("\\", "v", 2);
  ASSERT_TRUE(ini.Save());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "qor.ini"));
  EXPECT_EQ(ReadAll(dir.path() / "real" / "qor.ini"), kWarning + "v=2\r\n");
}

TEST(HueIniKeptFile, ThirtyThousandSectionsOrValuesLoadInTimeLinearInTheirCount) {
  std::string sections = kWarning, values = kWarning + "[One]\r\n";
  for (int i = 0; i < 30000; ++i) {
    sections += "[Section " + std::to_string(i) + "]\r\nv=" + std::to_string(i) + "\r\n";
    values += "Value " + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  }
  for (const std::string* content : {&sections, &values}) {
    const std::uint64_t before = HueIniNamesExamined();
    THueIniFile ini;
    ASSERT_TRUE(ini.LoadFromText(*content));
    // A few names looked at per line, not every sibling's.
    EXPECT_LT(HueIniNamesExamined() - before, 5u * 30000);
    int v = 0;
    EXPECT_TRUE(content == &sections ? ini.ReadInteger("\\SECTION 29999", "v", 0, v)
                                     : ini.ReadInteger("\\one", "value 29999", 0, v));
    EXPECT_EQ(v, 29999);
    EXPECT_EQ(ini.SaveToText(), content == &sections ? [&] {
      std::string expected = kWarning;
      for (int i = 0; i < 30000; ++i)
        expected += "\r\n[Section " + std::to_string(i) + "]\r\nv=" + std::to_string(i) + "\r\n";
      return expected;
    }()
                                                     : kWarning + "\r\n" + values.substr(kWarning.size()));
  }
}

}  // namespace
