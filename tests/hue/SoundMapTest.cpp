// The event sound map: sounds found in the system's sound registry or another store,
// by application, event and scheme; disabled, blank, muted and missing events play
// nothing; key names are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hue/HueSndMap.h"
#include "tests/support/TestSupport.h"

namespace {

// Records what it would play.
class TRecordingMap : public THueSoundMap {
public:
  using THueSoundMap::THueSoundMap;
  std::vector<std::string> played;

protected:
  // Takes the place of the last step, so a test sees which names got past the checks without any
  // sound being made.
  void PlaySound(const std::string& Sound) override { played.push_back(Sound); }
};

class SoundMap : public ::testing::Test {
protected:
  // Runs before each test body and points the user's configuration folder at a fresh temporary
  // one, so stored sounds do not pass from one test to the next. It has to happen before a store
  // is opened.
  void SetUp() override { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
  testsupport::TempDir dir;
};

TEST_F(SoundMap, BuiltInStoreReadsTheUsersSoundRegistry) {
  {
    // The writer goes out of scope before the map is made, so the map must find the values in the
    // shared registry store and not through this object.
    THueIniFile reg;
    reg.SetUseRegistry(true);
    reg.SetPath("\\AppEvents");
    reg.WriteString("\\Schemes\\Apps\\Tagvane\\Done\\.current", "", "done.wav");
    reg.WriteString("\\Schemes\\Apps\\Tagvane\\Done\\Quiet", "", "soft.wav");
    reg.WriteString("\\Schemes\\Apps\\Tagvane\\Off\\.current", "", "off.wav");
    // Disabled sits on the event key, one level above the schemes, while a scheme's sound is the
    // unnamed value of its own subkey.
    reg.WriteInteger("\\Schemes\\Apps\\Tagvane\\Off", "Disabled", 1);
    reg.WriteString("\\Schemes\\Apps\\Tagvane\\Blank\\.current", "", "  \t ");
  }
  TRecordingMap map(nullptr);
  map.SetApplicationKey("Tagvane");
  EXPECT_EQ(map.Scheme(), ".current");
  EXPECT_EQ(map.GetEventSound("Done"), "done.wav");
  EXPECT_TRUE(map.GetEventEnabled("Done"));
  EXPECT_FALSE(map.GetEventEnabled("Off"));
  // An unknown event counts as enabled; it stays silent because it has no sound.
  EXPECT_TRUE(map.GetEventEnabled("NoSuchEvent"));
  for (const char* e : {"Done", "Off", "Blank", "NoSuchEvent"}) map.Play(e);
  EXPECT_EQ(map.played, std::vector<std::string>{"done.wav"});
  map.SetScheme("Quiet");
  map.Play("Done");
  map.SetMute(true);
  map.Play("Done");
  EXPECT_EQ(map.played, (std::vector<std::string>{"done.wav", "soft.wav"}));
}

TEST_F(SoundMap, BadKeyNamesAreRefusedAndTheOldOnesKept) {
  TRecordingMap map(nullptr);
  map.SetApplicationKey("Good Name\\Sub");
  try {
    map.SetApplicationKey("Bad*Name");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Key name contains invalid characters");
  }
  EXPECT_EQ(map.ApplicationKey(), "Good Name\\Sub");
  try {
    map.SetScheme("Which?");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Scheme name contains invalid characters");
  }
  EXPECT_EQ(map.Scheme(), ".current");
}

TEST_F(SoundMap, AnotherStoreWithItsPathAndTheApplicationName) {
  THueIniFile ini;
  TRecordingMap map(nullptr);
  // Ignored while the map uses the built-in store, so the path is set again after SetStorage.
  map.SetStoragePath("\\Sounds");
  EXPECT_EQ(map.StoragePath(), "");  // no store of its own yet
  map.SetStorage(&ini);
  map.SetStoragePath("\\Sounds");
  map.SetApplicationKey("App");
  // Written straight into the store below the application key, so the store, its path and the key
  // have to be set first.
  map.SetApplicationName("Norlith Tagvane");
  std::string name;
  EXPECT_TRUE(ini.ReadString("\\Sounds\\Schemes\\Apps\\App", "", "", name));
  EXPECT_EQ(name, "Norlith Tagvane");
  ini.WriteString("\\Sounds\\Schemes\\Apps\\App\\Saved\\.current", "", "saved.wav");
  ini.WriteBool("\\Sounds\\Schemes\\Apps\\App\\Saved", "Disabled", false);
  map.Play("Saved");
  EXPECT_EQ(map.played, std::vector<std::string>{"saved.wav"});
  EXPECT_EQ(ini.CurrentPath(), "\\");  // reads leave the store where it was
  // Without a store of its own the map returns to the built-in one, whose path is \AppEvents.
  map.SetStorage(nullptr);
  EXPECT_EQ(map.StoragePath(), "");
  EXPECT_EQ(map.ActiveStorage()->Path(), "\\AppEvents");
}

}  // namespace

TEST(SoundName, HoldsAtMost255Characters) {
  // Longer text is cut to the limit, not refused.
  THueSoundName name(std::string(300, 'a'));
  EXPECT_EQ(name.str().size(), 255u);
  static_assert(THueSoundName::MaxLength == 255);
}
