#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/core/CodePages.h"
#include "platform/core/Guids.h"
#include "platform/core/Process.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Guids, RandomVersionFourInRegistryForm) {
  std::set<std::string> seen;
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  for (int i = 0; i < 100; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    std::string text = GuidToString(g);
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    seen.insert(text);
    GUID back;
    ASSERT_TRUE(GuidFromString(text, &back));
    EXPECT_TRUE(IsEqualGUID(g, back));
  }
  EXPECT_EQ(seen.size(), 100u);

  GUID known;
  ASSERT_TRUE(GuidFromString("{75b22630-668e-11cf-a6d9-00aa0062ce6c}", &known));
  EXPECT_EQ(known.Data1, 0x75B22630u);
  EXPECT_EQ(known.Data2, 0x668E);
  EXPECT_EQ(known.Data3, 0x11CF);
  EXPECT_EQ(known.Data4[0], 0xA6);
  EXPECT_EQ(known.Data4[7], 0x6C);
  char16_t wide[39];
  EXPECT_EQ(StringFromGUID2(known, wide, 38), 0);  // no room for the NUL
  char16_t room[40];
  EXPECT_EQ(StringFromGUID2(known, room, 39), 39);
  EXPECT_EQ(std::u16string(room), u"{75B22630-668E-11CF-A6D9-00AA0062CE6C}");
  for (const char* bad : {"75b22630-668e-11cf-a6d9-00aa0062ce6c", "{75b22630-668e-11cf-a6d9-00aa0062ce6g}",
                          "{75b22630+668e-11cf-a6d9-00aa0062ce6c}", ""})
    EXPECT_FALSE(GuidFromString(bad, &known)) << bad;
}

TEST(Process, ExecutableAndItsFolder) {
  char path[4096];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  std::string exe(path, n);
  EXPECT_EQ(exe, ExecutablePath());
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "tests_platform_core");
  EXPECT_EQ(ExecutableFolder(), exe.substr(0, exe.rfind('/') + 1));
  char small[5];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
  EXPECT_EQ(std::string(small), exe.substr(0, 4));
  char16_t wide[4096];
  n = GetModuleFileNameW(nullptr, wide, 4096);
  EXPECT_EQ(std::u16string(wide, n), AnsiToWide(exe));
  // The build tree is writable, so the data files live beside the executable.
  ASSERT_EQ(access(ExecutableFolder().c_str(), W_OK), 0);
  EXPECT_EQ(ProgramDataFolder(), ExecutableFolder());

  OSVERSIONINFOA version;
  ASSERT_TRUE(GetVersionExA(&version));
  EXPECT_EQ(sizeof version, 148u);
  EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(version.dwMajorVersion, 5u);
}

TEST(Process, UserMusicFolderFromTheEnvironmentOrUserDirs) {
  testsupport::TempDir dir;
  const auto keep = [](const char* name) {
    const char* v = std::getenv(name);
    return std::make_pair(std::string(name), v ? std::optional<std::string>(v) : std::nullopt);
  };
  const auto saved = {keep("HOME"), keep("XDG_MUSIC_DIR"), keep("XDG_CONFIG_HOME")};
  setenv("HOME", dir.path().c_str(), 1);
  unsetenv("XDG_MUSIC_DIR");
  setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
  EXPECT_EQ(UserMusicFolder(), dir.file("Music"));
  std::filesystem::create_directories(dir.file("config"));
  testsupport::WriteAll(dir.file("config/user-dirs.dirs"), "# comment\nXDG_MUSIC_DIR=\"$HOME/Tunes/\"\n");
  EXPECT_EQ(UserMusicFolder(), dir.file("Tunes"));
  setenv("XDG_MUSIC_DIR", "/srv/music", 1);
  EXPECT_EQ(UserMusicFolder(), "/srv/music");
  for (const auto& [name, value] : saved) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
}

}  // namespace
