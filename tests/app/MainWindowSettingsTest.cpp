// Settings applied at start and saved at close: stored values out of range, first-run
// defaults, a maximised close, a damaged settings file and a toolbar hidden through the
// Toolbars menu.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/form_options.h"

#include "hue/controls/HuePgCtl.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/core/Registry.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"

namespace mainsettings_test {

using namespace maintest;

// Lines is appended as it stands, so each entry has to bring its own \r\n. The comment put in
// front is the first line that a close writes, so the program meets a file that opens like one of
// its own.
void WriteIni(const ScratchProgram& Program, const std::string& Lines) {
  testsupport::WriteAll(Program.Path("qor.ini"), ";Automatically generated file. DO NOT MODIFY!!!\r\n" + Lines);
}

// Looks only at the direct items of Menu and returns the first whose caption matches exactly, or
// nullptr. The tests look an item up again after each BuildToolbarsMenu instead of keeping the
// pointer.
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
  // Mask_Rename is present but empty. The value expected below, "<track> - <title>", differs from
  // the "<title>" in the list file, so the test also shows that the default is not taken from that
  // list.
  WriteIni(program,
           "Viewer_Height=3\r\nViewer_Index_TAB=7\r\nViewer_Lyrics=2\r\nViewer_Image_Panel=0\r\n"
           "Mask_Structure=Folders\r\nMask_Rename=\r\nTreeFolders_Width=130\r\n");
  TMainRun run;
  run.Start();
  // The first four stored values are replaced, for example a height of 3 by 125. The 130 for the
  // tree is usable and has to survive, which shows that one bad value does not reset its
  // neighbours.
  struct {
    const char* what;
    int got, want;
  } sizes[] = {{"Viewer_Height", run->tbViewer->Height(), 125},
               {"Viewer_Index_TAB", run->PAGE_VIEWER->ActivePageIndex(), 0},
               {"Viewer_Lyrics", run->Panel_Lyrics->Width(), 360},
               {"Viewer_Image_Panel", run->Panel_Picture->Width(), 110},
               {"TreeFolders_Width", run->DkSplitter->Position(), 130}};
  for (const auto& s : sizes) EXPECT_EQ(s.got, s.want) << s.what;
  // The option itself is corrected, not just the page shown, so the stored 7 is gone from the
  // settings in memory. A structure mask without brackets gains them.
  EXPECT_EQ(run->Options->Viewer_Index_TAB, 0);
  EXPECT_EQ(run->Options->Mask_Structure, "<Folders>");
  EXPECT_EQ(run->Options->Mask_Rename, "<track> - <title>");
}

// Stored sizes no one could work with: the window comes up inside the work area and no
// smaller than usable, the splitter and the viewer inside the window, and the close
// stores what the window showed, not the stored values again.
TEST_F(MainWindowTest, UnusableStoredSizesAreFittedToTheScreenAndStoredSo) {
  const RECT work = Screen->WorkAreaRect();
  const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
  // The fixed numbers in the table need this much room: on a work area starting at 0,0 the last
  // case reaches 70 + 640 = 710 across and 80 + 480 = 560 down.
  ASSERT_GE(workWidth, 800);
  ASSERT_GE(workHeight, 600);
  // Sizes too small rise to 400 x 300 and sizes too large shrink to the work area. A top of
  // 2147483647 becomes work.bottom - 300, which leaves the smallest window wholly visible. In the
  // third case an 800 x 600 work area gives a tree of 680 and a viewer of 450. A tree width of -3
  // becomes 0, while a missing one takes the default 100.
  struct {
    const char* Ini;
    int Left, Top, Width, Height, Tree, Viewer;
  } cases[] = {
      {"Main_Width=0\r\nMain_Height=0\r\n", 50, 50, 400, 300, 100, 125},
      {"Main_Width=-5\r\nMain_Height=-70000\r\nMain_Left=-9999999\r\nMain_Top=2147483647\r\n", work.left,
       work.bottom - 300, 400, 300, 100, 125},
      {"Main_Width=2147483647\r\nMain_Height=2147483647\r\nTreeFolders_Width=2147483647\r\n"
       "Viewer_Height=2147483647\r\n",
       work.left, work.top, workWidth, workHeight, workWidth - 120, workHeight - 150},
      {"Main_Width=640\r\nMain_Height=480\r\nMain_Left=70\r\nMain_Top=80\r\nTreeFolders_Width=-3\r\n", 70, 80, 640, 480,
       0, 125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ini);
    WriteIni(program, c.Ini);
    {
      // The inner block ends this run before the file is examined and before the next case starts
      // another main window.
      TMainRun run;
      run.Start();
      EXPECT_EQ(run->BoundsRect().left, c.Left);
      EXPECT_EQ(run->BoundsRect().top, c.Top);
      EXPECT_EQ(run->Width(), c.Width);
      EXPECT_EQ(run->Height(), c.Height);
      EXPECT_EQ(run->DkSplitter->Position(), c.Tree);
      EXPECT_EQ(run->tbViewer->Height(), c.Viewer);
      run.Close();
    }
    // The same expected numbers are checked a second time, now in the file. For the first case
    // that means Main_Width is 400 there and no longer 0. A key that is missing fails too, because
    // at() throws.
    const auto ini = ReadIniWithPython(program.Path("qor.ini"));
    EXPECT_EQ(ini.at("Main_Left"), std::to_string(c.Left));
    EXPECT_EQ(ini.at("Main_Top"), std::to_string(c.Top));
    EXPECT_EQ(ini.at("Main_Width"), std::to_string(c.Width));
    EXPECT_EQ(ini.at("Main_Height"), std::to_string(c.Height));
    EXPECT_EQ(ini.at("TreeFolders_Width"), std::to_string(c.Tree));
    EXPECT_EQ(ini.at("Viewer_Height"), std::to_string(c.Viewer));
  }
}

TEST_F(MainWindowTest, AMaximisedCloseKeepsTheNormalBoundsAndTheNextStartIsNormal) {
  {
    TMainRun run;
    run.Start();
    // These are the normal bounds that have to outlast the maximising. They differ from the
    // default 50, 50, 800 x 600, so a fall back to the defaults could not pass.
    run->SetBounds(70, 80, 640, 480);
    windriver::Pump();
    run->SetWindowState(wsMaximized);
    windriver::Pump();
    // Makes sure the window really was maximised; had it stayed at 640, the stored width would
    // prove nothing.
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
  // Maximize is stored as 1, yet the next start shows a normal window at the kept bounds.
  EXPECT_EQ(again->WindowState(), wsNormal);
  EXPECT_EQ(again->BoundsRect().left, 70);
  EXPECT_EQ(again->BoundsRect().top, 80);
  EXPECT_EQ(again->Width(), 640);
  EXPECT_EQ(again->Height(), 480);
}

TEST_F(MainWindowTest, ADamagedSettingsFileStartsWithTheDefaults) {
  // The length is given because the text holds zero bytes: built from the pointer alone, the
  // string would end after its first two bytes.
  testsupport::WriteAll(program.Path("qor.ini"), std::string("\xff\xfe\x00[[[=\x01\x02garbage\n\x00\xff", 18));
  TMainRun run;
  run.Start();
  EXPECT_EQ(run->Width(), 800);
  EXPECT_EQ(run->Height(), 600);
  // Exactly 100 here, where a settings file exists; a start in an empty folder makes the tree
  // wider, as the first-start test expects.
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
    // The menu is built again before its check marks are read, so that Checked is compared with
    // the bar's state after the click.
    run->BuildToolbarsMenu();
    EXPECT_FALSE(ItemCaptioned(run->TBS_Toolbars, "Address")->Checked());
    // Hidden and shown again, this bar checks that a click works in both directions, while
    // "Address" stays hidden for the restart.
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
  // This bar was not touched, so its being visible rules out a restart that hides every bar.
  EXPECT_TRUE(again->tbtViewType->Visible());
}

// Message boxes answered with OK and kept, for the time of a test.
struct RecordedBoxes {
  std::vector<std::string> Texts;
  // SetMessageBoxAnswerer hands back the answerer it replaces, which the destructor installs
  // again. The lambda holds this, so the object has to stay where it was built for as long as it
  // is installed.
  MessageBoxAnswerer Previous =
      SetMessageBoxAnswerer([this](HWND, const std::u16string& Text, const std::u16string&, UINT) {
        Texts.push_back(WideToUTF8(Text));
        return IDOK;
      });
  ~RecordedBoxes() { SetMessageBoxAnswerer(Previous); }
};

// A settings file that cannot be read whole, and a registry store that is no file: the
// start goes on (with what could be read, else the defaults), keeps the file beside itself
// byte for byte and tells the user once, in one box naming the file kept.
TEST_F(MainWindowTest, AnUnreadableSettingsFileIsKeptAsideAndToldOnce) {
  const std::string header = ";Automatically generated file. DO NOT MODIFY!!!\r\n";
  // Writes the byte order mark FF FE and then each unit with its low byte first: "M" (U+004D)
  // becomes 4D 00, and the o with two dots (U+00F6) becomes F6 00.
  const std::string utf16le = [&] {
    const std::u16string text = UTF8ToWide(header + "Main_Width=640\r\nLastFolder=K\xC3\xB6ln\r\n");
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return bytes;
  }();
  const fs::path registry = fs::path(program.Home()) / ".config" / "norlith-tagvane" / "registry";
  // A file cut off in its last line still yields the 640 read before the cut, whereas a byte that
  // is not valid UTF-8 makes the whole file count for nothing and gives 800. The large file has 17
  // << 20 = 17825792 filler bytes. UTF-16 is read in full, so nothing is set aside and no box
  // appears.
  struct Case {
    const char* name;
    std::string ini;  // "" for none
    bool registryPipe;
    const char* aside;  // the name the file is kept under; "" when it stays
    int width;  // the window's
  } cases[] = {
      {"cut short", header + "Main_Width=640\r\nMain_Height=48", false, "qor.ini.damaged", 640},
      {"garbled", header + "Main_Width=640\r\nMain_Height=4\xFF\r\n", false, "qor.ini.damaged", 800},
      {"too large", header + std::string(17 << 20, 'x'), false, "qor.ini.refused", 800},
      {"UTF-16", utf16le, false, "", 640},
      {"registry store a pipe", "", true, "registry.refused", 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case clears what the one before left, including the files its close wrote. Otherwise an
    // old kept file could satisfy the checks below, and mkfifo would fail on a path that already
    // exists.
    fs::remove(program.Path("qor.ini"));
    for (const char* kept : {"qor.ini.damaged", "qor.ini.refused"}) fs::remove(program.Path(kept));
    fs::create_directories(registry.parent_path());
    fs::remove(registry);
    fs::remove(registry.string() + ".refused");
    if (!c.ini.empty()) testsupport::WriteAll(program.Path("qor.ini"), c.ini);
    if (c.registryPipe) {
      // Opening a pipe that has no writer blocks a plain read, so a start that simply opened this
      // path would hang here.
      ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0);
    }
    // Declared outside the run's block so that boxes from the start and from the close are both
    // counted.
    RecordedBoxes boxes;
    {
      TMainRun run;
      run.Start();
      EXPECT_EQ(run->Width(), c.width);
      // The folder name has a letter outside ASCII, so it shows that the text was converted to
      // UTF-8 and not merely stripped of zero bytes.
      if (std::string(c.name) == "UTF-16") {
        EXPECT_EQ(run->Options->LastFolder, "K\xC3\xB6ln");
      }
      run.Close();
    }
    const fs::path kept =
        std::string(c.aside).starts_with("registry") ? registry.parent_path() / c.aside : program.Path(c.aside);
    if (*c.aside == 0) {
      EXPECT_TRUE(boxes.Texts.empty());
      EXPECT_FALSE(fs::exists(program.Path("qor.ini.damaged")));
    } else {
      // An ASSERT, because the next line reads Texts[0].
      ASSERT_EQ(boxes.Texts.size(), 1u);
      EXPECT_NE(boxes.Texts[0].find("\"" + kept.string() + "\""), std::string::npos) << boxes.Texts[0];
      // The pipe is checked by its type alone, since reading it could block; a kept ini file is
      // compared by content.
      if (c.registryPipe) EXPECT_TRUE(fs::is_fifo(kept));
      else EXPECT_EQ(testsupport::ReadAll(kept), c.ini);
    }
    // The close wrote whole files in their places.
    EXPECT_EQ(FileLines(program.Path("qor.ini")).at(0), ";Automatically generated file. DO NOT MODIFY!!!");
    // The stored width is the one the window had: the garbled file said 640 but 800 is written.
    EXPECT_EQ(ReadIniWithPython(program.Path("qor.ini")).at("Main_Width"), std::to_string(c.width));
    EXPECT_TRUE(fs::is_regular_file(registry));
  }
}

// The options' OK is a save point: "qor.ini" and the registry store are written there,
// once each, and so they are at the close; Cancel writes neither.
TEST_F(MainWindowTest, TheOptionsOkAndTheCloseWriteTheSettingsFilesOnceEach) {
  TMainRun run;
  run.Start();
  int saves = 0;
  // Counts the saves of the ini file. RegistryStoreWrites is a running total, so for both the test
  // compares differences around each step.
  run->INIFILE->OnAfterSave = [&](TObject*) { ++saves; };
  bool fullPath = run->Options->Playlist_FullPath;
  // Cancel comes first, while the option still has its starting value, so a change that leaked
  // through would upset the OK pass.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const int savesBefore = saves;
    const std::uint64_t registryBefore = core::RegistryStoreWrites();
    // Stands in for the user while the dialog is open. The box is flipped in both passes, so
    // Cancel has a change to discard. If the option starts off, Cancel leaves it off, and OK then
    // turns it on and the file holds "1". The cast throws if F12 opened some other form.
    TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& Form) -> int {
      auto& d = dynamic_cast<TFormOptions&>(Form);
      d.cb_M3U_SaveFullFilename->SetChecked(!d.cb_M3U_SaveFullFilename->GetChecked());
      windriver::PressKey(d.Handle(), ok ? VK_RETURN : VK_ESCAPE);
      windriver::Pump();
      return d.ModalResult();
    });
    SetActiveWindow(run->Handle());
    windriver::PressKey(run->Handle(), VK_F12);
    Application->ProcessMessages();
    SetDialogAnswerer(previous);
    if (ok) fullPath = !fullPath;
    EXPECT_EQ(saves - savesBefore, ok ? 1 : 0);
    EXPECT_EQ(core::RegistryStoreWrites() - registryBefore, ok ? 1u : 0u);
    if (ok) {
      EXPECT_EQ(ReadIniWithPython(program.Path("qor.ini")).at("Playlist_FullPath"), fullPath ? "1" : "0");
    }
  }
  // Fresh starting counts, so the save made by OK is not credited to the close.
  const int savesBefore = saves;
  const std::uint64_t registryBefore = core::RegistryStoreWrites();
  run.Close();
  EXPECT_EQ(saves - savesBefore, 1);
  EXPECT_EQ(core::RegistryStoreWrites() - registryBefore, 1u);
}

}  // namespace mainsettings_test
