// Settings applied at start and saved at close: stored values out of range, first-run
// defaults, a maximised close, a damaged settings file and a toolbar hidden through the
// Toolbars menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hue/controls/HuePgCtl.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "tests/app/MainWindowSupport.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"

namespace mainsettings_test {

using namespace maintest;

void WriteIni(const ScratchProgram& Program, const std::string& Lines) {
  testsupport::WriteAll(Program.Path("qor.ini"), ";Automatically generated file. DO NOT MODIFY!!!\r\n" + Lines);
}

TTbrCustomItem* ItemCaptioned(TTbrCustomItem* Menu, const std::string& Caption) {
  for (int i = 0; i < Menu->Count(); ++i)
    if (Menu->GetItem(i)->Caption() == Caption) return Menu->GetItem(i);
  return nullptr;
}

TEST_F(MainWindowTest, StoredValuesOutOfRangeAndEmptyMasksTakeTheirDefaults) {
  // A list file that exists keeps its option as stored, so the empty rename mask is the
  // first-run default's to fill.
  fs::create_directories(program.Path("setup"));
  testsupport::WriteAll(program.Path("setup") / "rename_mask.dat", "<title>\r\n");
  WriteIni(program,
           "Viewer_Height=3\r\nViewer_Index_TAB=7\r\nViewer_Lyrics=2\r\nViewer_Image_Panel=0\r\n"
           "Mask_Structure=Folders\r\nMask_Rename=\r\nTreeFolders_Width=130\r\n");
  TMainRun run;
  run.Start();
  struct {
    const char* what;
    int got, want;
  } sizes[] = {{"Viewer_Height", run->tbViewer->Height(), 125},
               {"Viewer_Index_TAB", run->PAGE_VIEWER->ActivePageIndex(), 0},
               {"Viewer_Lyrics", run->Panel_Lyrics->Width(), 360},
               {"Viewer_Image_Panel", run->Panel_Picture->Width(), 110},
               {"TreeFolders_Width", run->DkSplitter->Position(), 130}};
  for (const auto& s : sizes) EXPECT_EQ(s.got, s.want) << s.what;
  EXPECT_EQ(run->Options->Viewer_Index_TAB, 0);
  EXPECT_EQ(run->Options->Mask_Structure, "<Folders>");
  EXPECT_EQ(run->Options->Mask_Rename, "<track> - <title>");
}

TEST_F(MainWindowTest, AMaximisedCloseKeepsTheNormalBoundsAndTheNextStartIsNormal) {
  {
    TMainRun run;
    run.Start();
    run->SetBounds(70, 80, 640, 480);
    windriver::Pump();
    run->SetWindowState(wsMaximized);
    windriver::Pump();
    ASSERT_NE(run->Width(), 640);
    run.Close();
  }
  const auto ini = ReadIniWithPython(program.Path("qor.ini"));
  EXPECT_EQ(ini.at("Maximize"), "1");
  EXPECT_EQ(ini.at("Main_Left"), "70");
  EXPECT_EQ(ini.at("Main_Top"), "80");
  EXPECT_EQ(ini.at("Main_Width"), "640");
  EXPECT_EQ(ini.at("Main_Height"), "480");
  TMainRun again;
  again.Start();
  EXPECT_EQ(again->WindowState(), wsNormal);
  EXPECT_EQ(again->BoundsRect().left, 70);
  EXPECT_EQ(again->BoundsRect().top, 80);
  EXPECT_EQ(again->Width(), 640);
  EXPECT_EQ(again->Height(), 480);
}

TEST_F(MainWindowTest, ADamagedSettingsFileStartsWithTheDefaults) {
  testsupport::WriteAll(program.Path("qor.ini"), std::string("\xff\xfe\x00[[[=\x01\x02garbage\n\x00\xff", 18));
  TMainRun run;
  run.Start();
  EXPECT_EQ(run->Width(), 800);
  EXPECT_EQ(run->Height(), 600);
  EXPECT_EQ(run->DkSplitter->Position(), 100);
  EXPECT_EQ(run->tbViewer->Height(), 125);
  run.Close();
  EXPECT_EQ(FileLines(program.Path("qor.ini")).at(0), ";Automatically generated file. DO NOT MODIFY!!!");
}

TEST_F(MainWindowTest, ABarHiddenThroughTheToolbarsMenuStaysHiddenAfterARestart) {
  {
    TMainRun run;
    run.Start();
    run->BuildToolbarsMenu();
    TTbrCustomItem* address = ItemCaptioned(run->TBS_Toolbars, "Address");
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->Checked());
    address->Click();
    EXPECT_FALSE(run->tbtPath->Visible());
    run->BuildToolbarsMenu();
    EXPECT_FALSE(ItemCaptioned(run->TBS_Toolbars, "Address")->Checked());
    ItemCaptioned(run->TBS_Toolbars, "Types (tabs)")->Click();
    EXPECT_FALSE(run->tbt_Formats_Tabs->Visible());
    run->BuildToolbarsMenu();
    ItemCaptioned(run->TBS_Toolbars, "Types (tabs)")->Click();
    EXPECT_TRUE(run->tbt_Formats_Tabs->Visible());
    run.Close();
  }
  TMainRun again;
  again.Start();
  EXPECT_FALSE(again->tbtPath->Visible());
  EXPECT_TRUE(again->tbtViewType->Visible());
}

}  // namespace mainsettings_test
