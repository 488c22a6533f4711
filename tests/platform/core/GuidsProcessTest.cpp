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

// The folder rule seen by copies of a small program in made-up layouts, each run with a
// home of its own: a build tree keeps everything beside itself; an installed copy (a
// share/norlith-tagvane/ beside its bin/) keeps data and settings in the XDG folders and
// reads its shipped files from share, unless it asks for the portable layout.
TEST(Process, DataSettingsAndShippedFilesByLayout) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* exe;  // the copy's folder under the scratch folder
    bool share;  // share/norlith-tagvane/ with script.sql under the prefix
    const char* marker;  // a file beside the copy, or null
    const char* xdgData;  // XDG_DATA_HOME ("" unset; "~" under the home)
    const char *data, *settings, *script;  // expected; "@" is the copy's folder
  } cases[] = {
      {"build tree", "build/app", false, nullptr, "~/xdata", "@", "@", "@script.sql"},
      {"installed", "prefix/bin", true, nullptr, "~/xdata", "~/xdata/norlith-tagvane/", "~/xconfig/norlith-tagvane/",
       "prefix/share/norlith-tagvane/script.sql"},
      {"installed, XDG unset", "prefix/bin", true, nullptr, "", "~/.local/share/norlith-tagvane/",
       "~/.config/norlith-tagvane/", "prefix/share/norlith-tagvane/script.sql"},
      {"installed, relative XDG", "prefix/bin", true, nullptr, "xdata", "~/.local/share/norlith-tagvane/",
       "~/.config/norlith-tagvane/", "prefix/share/norlith-tagvane/script.sql"},
      {"installed, portable marker", "prefix/bin", true, "portable", "~/xdata", "@", "@",
       "prefix/share/norlith-tagvane/script.sql"},
      {"installed, settings beside", "prefix/bin", true, "qor.ini", "~/xdata", "@", "@",
       "prefix/share/norlith-tagvane/script.sql"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string root = dir.path().string() + "/", home = root + "home", exe = root + c.exe + "/";
    fs::create_directories(exe);
    fs::create_directories(home);
    fs::copy_file(TAGVANE_PROCESS_FOLDERS, exe + "folders");
    if (c.share) {
      fs::create_directories(root + "prefix/share/norlith-tagvane");
      testsupport::WriteAll(root + "prefix/share/norlith-tagvane/script.sql", "-- shared\n");
    }
    // Beside the executable only: found there, the share folder lacking it.
    testsupport::WriteAll(exe + "extra.txt", "beside\n");
    if (c.marker) testsupport::WriteAll(exe + c.marker, "");
    const auto before = testsupport::FindListing(exe);
    std::string env = "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME='" + home + "'";
    if (*c.xdgData == '~')
      env += " XDG_DATA_HOME='" + home + (c.xdgData + 1) + "' XDG_CONFIG_HOME='" + home + "/xconfig'";
    else if (*c.xdgData) env += std::string(" XDG_DATA_HOME='") + c.xdgData + "' XDG_CONFIG_HOME=xconfig";
    std::string out;
    ASSERT_EQ(testsupport::Run(env + " '" + exe + "folders'", &out), 0);
    auto place = [&](const std::string& Want) {
      if (Want == "@") return exe;
      if (Want[0] == '@') return exe + Want.substr(1);
      if (Want[0] == '~') return home + Want.substr(1);
      return root + Want;
    };
    EXPECT_EQ(out,
              "data=" + place(c.data) + "\nsettings=" + place(c.settings) + "\nscript=" + place(c.script) +
                  "\nextra=" + exe + "extra.txt\n");
    // The folders outside the copy's are made; nothing is written beside an installed copy.
    EXPECT_TRUE(fs::is_directory(place(c.data)));
    EXPECT_TRUE(fs::is_directory(place(c.settings)));
    EXPECT_EQ(testsupport::FindListing(exe), before);
  }
}

// The lock a process holds: another process finds it held until it is let go; this one may
// ask again. The other process is the small program, and util-linux's flock.
TEST(Process, ProcessLockIsHeldAgainstOtherProcesses) {
  testsupport::TempDir dir;
  const std::string mine = dir.file("mine.lck"), other = dir.file("other.lck");
  auto tryLock = [](const std::string& Path) {
    std::string out;
    testsupport::Run(std::string("'") + TAGVANE_PROCESS_FOLDERS + "' lock '" + Path + "'", &out);
    return out;
  };
  EXPECT_EQ(tryLock(mine), "free\n");
  ASSERT_TRUE(HoldProcessLock(mine));
  EXPECT_TRUE(HoldProcessLock(mine));
  EXPECT_EQ(tryLock(mine), "held\n");
  EXPECT_EQ(testsupport::Run("flock -n '" + mine + "' true"), 1);
  EXPECT_EQ(tryLock(other), "free\n");
  // Held by another process (flock reading its input until this side closes it).
  FILE* holder = popen(("flock '" + other + "' cat >/dev/null").c_str(), "w");
  ASSERT_NE(holder, nullptr);
  std::string state;
  for (int i = 0; i < 500 && (state = tryLock(other)) != "held\n"; ++i) usleep(10000);
  EXPECT_EQ(state, "held\n");
  EXPECT_FALSE(HoldProcessLock(other));
  pclose(holder);
  EXPECT_TRUE(HoldProcessLock(other));
  // Let go, it is free for others; letting go of one not held does nothing.
  ReleaseProcessLock(mine);
  ReleaseProcessLock(dir.file("never.lck"));
  EXPECT_EQ(tryLock(mine), "free\n");
  EXPECT_EQ(tryLock(other), "held\n");
  ReleaseProcessLock(other);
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
