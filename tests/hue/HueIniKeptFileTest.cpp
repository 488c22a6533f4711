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
