// The program block's steps that are not windows: the display check and the schema
// scripts copied into a program folder that is not the executable's.
#include <gtest/gtest.h>

#include <string>

#include "app/Program.h"
#include "platform/core/Process.h"
#include "platform/gui/Graphics.h"
#include "tests/support/TestSupport.h"

namespace program_test {

TEST(Program, WithoutAnXDisplayTheProgramSaysWhatItNeeds) {
  struct {
    const char* platform;  // null: unset
    const char* display;
    bool refused;
    const char* chosen;
  } cases[] = {{nullptr, "", true, "xcb"},
               {nullptr, ":7", false, "xcb"},
               {"xcb", "", true, "xcb"},
               {"offscreen", "", false, "offscreen"},
               {"wayland", "", false, "wayland"}};
  for (const auto& c : cases) {
    testsupport::ScopedEnv display("DISPLAY", c.display);
    testsupport::ScopedEnv platform("QT_QPA_PLATFORM", c.platform ? c.platform : "");
    if (!c.platform) unsetenv("QT_QPA_PLATFORM");
    const std::string why = CheckDisplay();
    EXPECT_EQ(!why.empty(), c.refused) << (c.platform ? c.platform : "unset") << " " << c.display;
    if (c.refused) {
      EXPECT_NE(why.find("needs an X display"), std::string::npos) << why;
    }
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), c.chosen);
  }
}

TEST(Program, MissingSchemaScriptsAreCopiedIntoAProgramFolderElsewhere) {
  testsupport::TempDir folder;
  SetProgramDataFolder(folder.path().string());
  testsupport::WriteAll(folder.path() / "track_cfg.sql", "-- kept\n");
  EXPECT_EQ(CopyMissingSchemaScripts(), 1);
  EXPECT_EQ(testsupport::ReadAll(folder.path() / "track_cfg.sql"), "-- kept\n");
  EXPECT_EQ(
      testsupport::ReadAll(folder.path() / "qor_database.sql"),
      testsupport::ReadAll(testsupport::DataDir().parent_path().parent_path() / "app" / "data" / "qor_database.sql"));
  EXPECT_EQ(CopyMissingSchemaScripts(), 0);
  SetProgramDataFolder("");
}

// The libraries' start registers the picture formats the program reads beyond the
// platform's own: a GIF made by PIL loads into a picture.
TEST(Program, StartedLibrariesReadGifPictures) {
  testsupport::TempDir folder;
  const std::string gif = (folder.path() / "cover.gif").string();
  ASSERT_EQ(
      testsupport::Run("/usr/bin/python3 -c \"from PIL import Image; Image.new('P', (7, 5), 3).save('" + gif + "')\""),
      0);
  StartLibraries();
  TPicture picture;
  picture.LoadFromFile(gif);
  EXPECT_EQ(picture.Width(), 7);
  EXPECT_EQ(picture.Height(), 5);
  // Pasted pictures: the GIF and icon formats are bound to their classes.
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(RegisterClipboardFormatA("GIF Image")));
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(RegisterClipboardFormatA("Tagvane Icon")));
  StopLibraries();
}

}  // namespace program_test
