// The menus built at run time (Structure, File Type with the type tabs, Rename and
// Filename to Tag with their boxes, Columns, the header's column menu, Toolbars), the
// mask lists as the mask editor reads them, column layouts, and the window's small
// handlers (F9, the splitter's hot spot, the address bar, hints into the status line).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/ListColumns.h"
#include "app/SetupFiles.h"
#include "app/form_about.h"
#include "engine/QUMA.h"
#include "engine/maskEditor.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HuePgCtl.h"
#include "hue/controls/HueStatBar.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/PipeGuard.h"
#include "toolbars/DkSplit.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolbar.h"

namespace mainmenus_test {

using namespace maintest;

fs::path SetupOf(const ScratchProgram& P) { return P.Path(EntriesNamed(P.Folder(), "setup").at(0)); }

std::vector<TTbrCustomItem*> Items(TTbrCustomItem* Menu) {
  std::vector<TTbrCustomItem*> out;
  for (int i = 0; i < Menu->Count(); ++i) out.push_back(Menu->GetItem(i));
  return out;
}

std::vector<std::string> Checked(TTbrCustomItem* Menu) {
  std::vector<std::string> out;
  for (TTbrCustomItem* i : Items(Menu))
    if (i->Checked()) out.push_back(i->Caption());
  return out;
}

std::vector<std::string> BoxItems(TComboBox* Box) {
  std::vector<std::string> out;
  for (int i = 0; i < Box->Items()->Count(); ++i) out.push_back(Box->Items()->Get(i));
  return out;
}

// Column visibility and order as the header has them.
struct ColumnLayout {
  std::vector<int> widths, positions;
  std::vector<bool> shown;
  bool operator==(const ColumnLayout&) const = default;
};
ColumnLayout LayoutOf(TFormMain& F) {
  ColumnLayout l;
  TGroveTreeColumns* c = F.LIST_Main->Header()->Columns();
  for (int i = 0; i < c->Count(); ++i) {
    l.widths.push_back(c->GetColumn(i)->Width());
    l.positions.push_back(static_cast<int>(c->GetColumn(i)->Position()));
    l.shown.push_back(c->GetColumn(i)->Options().Contains(coVisible));
  }
  return l;
}

TEST_F(MainWindowTest, TheRunTimeMenusFollowTheListsTheTableAndTheOptions) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;

  // Structure: the two fixed modes, the list's lines by index, the editor item last.
  std::vector<std::string> want = {"<Folders>", "<Files>", "-"};
  for (const std::string& line : DefaultMaskList(2)) want.push_back(line);
  want.insert(want.end(), {"-", "Tree structure Mask Editor"});
  EXPECT_EQ(Captions(f.tbsm_Structure), want);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(f.tbsm_Structure->GetItem(3 + i)->Tag(), i);
  EXPECT_EQ(Checked(f.tbsm_Structure), std::vector<std::string>{"<Folders>"});
  EXPECT_TRUE(f.tbsm_Structure->GetItem(f.tbsm_Structure->Count() - 1)->Visible());

  // File Type: the table's eight rows with Ctrl+1…8, then the two ID3 modes.
  std::vector<TTbrCustomItem*> types = Items(f.tbsm_FileType);
  ASSERT_EQ(types.size(), 11u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(types[i]->Caption(), QUMA_FILE_TYPES[i].Name);
    EXPECT_EQ(types[i]->Tag(), StrToInt(QUMA_FILE_TYPES[i].Number));
    EXPECT_EQ(types[i]->Hint(), QUMA_FILE_TYPES[i].Description);
    EXPECT_EQ(types[i]->ShortCut(), ShortCut('1' + i, TShiftState{ssCtrl}));
    EXPECT_EQ(types[i]->GroupIndex(), 1);
    EXPECT_EQ(f.TABS_Types->Pages(i)->Caption(), UTF8ToWide(QUMA_FILE_TYPES[i].Name));
    EXPECT_EQ(f.TABS_Types->Pages(i)->Tag(), types[i]->Tag());
    EXPECT_EQ(f.TABS_Types->Pages(i)->Hint(), UTF8ToWide(QUMA_FILE_TYPES[i].Description));
  }
  EXPECT_EQ(types[5]->Caption(), "MPC");
  EXPECT_EQ(types[5]->ShortCut(), TextToShortCut("Ctrl+6"));
  EXPECT_EQ(types[5]->Tag(), 5);
  EXPECT_EQ(f.TABS_Types->PageCount(), 8);
  EXPECT_EQ(f.TABS_Types->Tag(), 0);
  EXPECT_EQ(types[8]->Caption(), "");  // the separator
  EXPECT_EQ(types[9]->Caption(), "ID3v1");
  EXPECT_EQ(types[9]->ShortCut(), TextToShortCut("Alt+1"));
  EXPECT_EQ(types[10]->Caption(), "ID3v2");
  EXPECT_EQ(types[10]->ShortCut(), TextToShortCut("Alt+2"));
  EXPECT_EQ(types[10]->GroupIndex(), 2);
  EXPECT_EQ(Checked(f.tbsm_FileType), (std::vector<std::string>{"All Music Files", "ID3v2"}));

  // Rename and Filename to Tag: the lists, the boxes, the hints, the preview and editor items.
  struct {
    TTbrSubmenuItem* menu;
    TComboBox* box;
    int mode;
    std::string option, hint, editorCaption;
  } masks[] = {{f.tbsm_Rename, f.CB_REN_Mask, 0, f.Options->Mask_Rename, "Rename mask: " + f.Options->Mask_Rename,
                "Rename Mask Editor"},
               {f.tbsm_FilenameToTag, f.cb_FNT_Mask, 1, f.Options->Mask_FilenameToTag,
                "Filename to Tag / Selected mask: " + f.Options->Mask_FilenameToTag, "Filename to Tag Mask Editor..."}};
  for (const auto& m : masks) {
    std::vector<std::string> lines = DefaultMaskList(m.mode);
    std::vector<std::string> captions = lines;
    captions.insert(captions.end(), {"-", "Test", m.editorCaption});
    EXPECT_EQ(Captions(m.menu), captions) << m.mode;
    EXPECT_EQ(BoxItems(m.box), lines) << m.mode;
    EXPECT_EQ(m.box->Text(), m.option) << m.mode;
    EXPECT_EQ(m.menu->Hint(), m.hint) << m.mode;
    EXPECT_EQ(Checked(m.menu), std::vector<std::string>{m.option}) << m.mode;
    EXPECT_TRUE(m.menu->GetItem(m.menu->Count() - 1)->Visible());
    EXPECT_TRUE(m.menu->GetItem(m.menu->Count() - 2)->Visible());
  }

  // Toolbars: the listed bars in component order, the tool window, the viewer's command.
  f.BuildToolbarsMenu();
  EXPECT_EQ(Captions(f.TBS_Toolbars),
            (std::vector<std::string>{"Address", "View (Types, Structure, Columns, Panels)", "Filter", "Select / Edit",
                                      "Types (buttons)", "Tools", "Playlist tools", "Custom Player Control",
                                      "Winamp Control", "Types (tabs)", "Show / Hide Viewer - Editor"}));
  // The type buttons show what the type tabs show: at first only the tabs are shown.
  EXPECT_EQ(Checked(f.TBS_Toolbars),
            (std::vector<std::string>{"Address", "View (Types, Structure, Columns, Panels)", "Filter", "Select / Edit",
                                      "Tools", "Playlist tools", "Custom Player Control", "Winamp Control",
                                      "Types (tabs)", "Show / Hide Viewer - Editor"}));
}

TEST_F(MainWindowTest, AUtf16MaskListFillsTheMenusAsTheMaskEditorReadsIt) {
  // Written by Python: a byte-order mark, UTF-16 little-endian, CR LF between the lines.
  const std::vector<std::string> lines = {"<исполнитель> - <title>", "<track> - Песня <title>", "<album>\\Ü - <track>"};
  fs::create_directories(program.Path("setup"));
  const fs::path list = program.Path("setup") / "rename_mask.dat";
  std::string script =
      "import sys; lines = sys.argv[2:]; open(sys.argv[1], 'wb').write('\\ufeff'.encode('utf-16-le') "
      "+ '\\r\\n'.join(lines).encode('utf-16-le') + '\\r\\n'.encode('utf-16-le'))";
  std::string command = "python3 -c \"" + script + "\" '" + list.string() + "'";
  for (const std::string& l : lines) command += " '" + l + "'";
  ASSERT_EQ(testsupport::Run(command), 0);
  ASSERT_EQ(testsupport::ReadAll(list).substr(0, 2), "\xff\xfe");

  TMainRun run;
  run.Start();
  std::vector<std::string> captions = Captions(run->tbsm_Rename);
  captions.resize(captions.size() - 3);  // the separator and the two command items
  EXPECT_EQ(captions, lines);
  EXPECT_EQ(BoxItems(run->CB_REN_Mask), lines);

  TMaskEditorModel editor(0, list.string(), nullptr);
  editor.LoadList();
  std::vector<std::string> edited;
  for (int i = 0; i < editor.Items.GetCount(); ++i) edited.push_back(WideToUTF8(editor.Items.GetString(i)));
  EXPECT_EQ(edited, captions);
}

TEST_F(MainWindowTest, MissingListsAreWrittenAgainAndEmptyOnesStayEmpty) {
  {
    TMainRun run;
    run.Start();
    run->Options->Mask_Structure = "<artist>";
    run.Close();
  }
  fs::remove(SetupOf(program) / "struct_list.dat");
  testsupport::WriteAll(SetupOf(program) / "rename_mask.dat", "");
  TMainRun run;
  run.Start();
  EXPECT_EQ(FileLines(SetupOf(program) / "struct_list.dat"), DefaultMaskList(2));
  EXPECT_EQ(run->Options->Mask_Structure, "<Folders>");
  EXPECT_EQ(fs::file_size(SetupOf(program) / "rename_mask.dat"), 0u);
  EXPECT_EQ(Captions(run->tbsm_Rename), (std::vector<std::string>{"-", "Test", "Rename Mask Editor"}));
  EXPECT_TRUE(BoxItems(run->CB_REN_Mask).empty());
}

TEST_F(MainWindowTest, ColumnLayoutsAreSavedUnderASafeNameListedAndLoaded) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  f.SaveSettings();  // the layout every close saves: "column_default"
  std::vector<std::string> answers = {"my/mode", "  /  "};
  int asked = 0;
  std::string caption, prompt, preset;
  SetDialogAnswerer([&](TCustomForm& form) {
    auto& input = dynamic_cast<dialogs::TInputForm&>(form);
    caption = form.Caption();
    prompt = input.PromptLabel->Caption();
    preset = input.ValueEdit->Text();
    input.ValueEdit->SetText(answers.at(asked++));
    return static_cast<int>(mrOk);
  });
  TGroveTreeColumns* columns = f.LIST_Main->Header()->Columns();
  columns->GetColumn(1)->SetWidth(222);
  columns->GetColumn(3)->SetPosition(0);
  const ColumnLayout saved = LayoutOf(f);
  TTbrCustomItem* add = f.tbsm_Columns->GetItem(f.tbsm_Columns->Count() - 1);
  ASSERT_EQ(add->Caption(), "Add current mode...");
  add->Click();
  EXPECT_EQ(caption, "Input Column Mode Name");
  EXPECT_EQ(prompt, "Prompt");
  EXPECT_EQ(preset, "My Column mode");
  EXPECT_TRUE(fs::is_regular_file(SetupOf(program) / "mymode.hdr"));
  std::vector<std::string> listed = Captions(f.tbsm_Columns);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "mymode"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "column_default"), listed.end());
  EXPECT_EQ(listed.back(), "Add current mode...");

  // A name with nothing left saves and adds nothing.
  f.tbsm_Columns->GetItem(f.tbsm_Columns->Count() - 1)->Click();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Captions(f.tbsm_Columns), listed);
  EXPECT_FALSE(fs::exists(SetupOf(program) / ".hdr"));

  columns->GetColumn(1)->SetWidth(60);
  columns->GetColumn(0)->SetPosition(0);
  ASSERT_NE(LayoutOf(f), saved);
  for (TTbrCustomItem* item : Items(f.tbsm_Columns))
    if (item->Caption() == "mymode") item->Click();
  EXPECT_EQ(LayoutOf(f), saved);
  SetDialogAnswerer({});
}

// The window's own files in bad shapes at a start: a layout cut short is kept beside
// itself and the columns stay as designed, a mask list that is a pipe is moved aside
// without being waited on, a long list fills its menu only so far; the user is told once,
// in one message. A layout behind a link is saved whole to the file the link names.
TEST_F(MainWindowTest, DamagedAndRefusedFilesAreSetAsideAndToldOnce) {
  std::string good;
  {
    TMainRun run;
    run.Start();
    run->LIST_Main->Header()->Columns()->GetColumn(1)->SetWidth(222);
    run.Close();
    good = testsupport::ReadAll(SetupOf(program) / "column_default.hdr");
  }
  const fs::path setup = SetupOf(program), hdr = setup / "column_default.hdr";
  const std::string cut = good.substr(0, good.size() - 1);
  testsupport::WriteAll(hdr, cut);
  std::string masks;
  for (int i = 0; i < 1000; ++i) masks += "<artist>\\" + std::to_string(i) + "\r\n";
  testsupport::WriteAll(setup / "struct_list.dat", masks);
  fs::remove(setup / "rename_mask.dat");
  testsupport::PipeGuard pipe((setup / "rename_mask.dat").string());
  ASSERT_TRUE(pipe.Made());
  std::vector<std::string> told;
  const MessageBoxAnswerer previous =
      SetMessageBoxAnswerer([&](HWND, const std::u16string& Text, const std::u16string&, UINT) {
        told.push_back(WideToUTF8(Text));
        return IDOK;
      });
  TMainRun run;
  run.Start();
  EXPECT_FALSE(pipe.Stop()) << "the start waited on the pipe";
  SetMessageBoxAnswerer(previous);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(hdr.string() + ".damaged"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find((setup / "rename_mask.dat.refused").string()), std::string::npos) << told[0];
  EXPECT_EQ(testsupport::ReadAll(hdr.string() + ".damaged"), cut);
  EXPECT_TRUE(fs::is_fifo(setup / "rename_mask.dat.refused"));
  EXPECT_EQ(FileLines(setup / "rename_mask.dat"), DefaultMaskList(0));
  EXPECT_EQ(run->LIST_Main->Header()->Columns()->GetColumn(1)->Width(), kListColumns[1].Width);
  EXPECT_EQ(run->StructureItems().size(), 2u + setupfiles::kMaskMenuItems);

  // The close writes the layout whole through a link, to the file it names.
  testsupport::TempDir elsewhere;
  const fs::path target = elsewhere.path() / "mine.hdr";
  testsupport::WriteAll(target, "old");
  fs::create_symlink(target, hdr);
  run.Close();
  EXPECT_TRUE(fs::is_symlink(hdr));
  EXPECT_EQ(testsupport::ReadAll(target).size(), good.size());
  EXPECT_EQ(testsupport::ReadAll(target).substr(0, 8), good.substr(0, 8));
}

TEST_F(MainWindowTest, TheHeaderMenuListsColumnsOneToEighteenAndAHiddenColumnStaysHidden) {
  {
    TMainRun run;
    run.Start();
    run->BuildHeaderPopup();
    std::vector<TTbrCustomItem*> items = Items(run->PM_GVHeaderPopup->Items());
    // Every column but the first, which is always shown.
    ASSERT_EQ(items.size(), static_cast<std::size_t>(lcCount - 1));
    TGroveTreeColumns* columns = run->LIST_Main->Header()->Columns();
    for (int i = 0; i < lcCount - 1; ++i) {
      EXPECT_EQ(items[i]->Caption(), WideToUTF8(columns->GetColumn(i + 1)->Text()));
      EXPECT_EQ(items[i]->Checked(), columns->GetColumn(i + 1)->Options().Contains(coVisible));
    }
    EXPECT_EQ(items[0]->Caption(), "Title");
    EXPECT_TRUE(items[0]->Checked());
    EXPECT_FALSE(items[3]->Checked());  // "Year"
    items[0]->Click();
    EXPECT_FALSE(columns->GetColumn(1)->Options().Contains(coVisible));
    run.Close();
  }
  TMainRun again;
  again.Start();
  EXPECT_FALSE(again->LIST_Main->Header()->Columns()->GetColumn(1)->Options().Contains(coVisible));
  EXPECT_TRUE(again->LIST_Main->Header()->Columns()->GetColumn(2)->Options().Contains(coVisible));
}

TEST_F(MainWindowTest, F9HidesAndShowsTheViewerWithTheSplitterAboveIt) {
  TMainRun run;
  run.Start();
  SetActiveWindow(run->Handle());
  windriver::PressKey(run->Handle(), VK_F9);
  Application->ProcessMessages();
  EXPECT_FALSE(run->tbViewer->Visible());
  windriver::PressKey(run->Handle(), VK_F9);
  Application->ProcessMessages();
  EXPECT_TRUE(run->tbViewer->Visible());
  EXPECT_EQ(run->Splitter_Tracklist_Viewer->Top() + run->Splitter_Tracklist_Viewer->Height(), run->tbViewer->Top());
}

TEST_F(MainWindowTest, HotSpotAddressBarAndHints) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  // The hot spot of a splitter dragged nearly shut opens it to 150.
  f.DkSplitter->SetPosition(3);
  windriver::Pump();
  ASSERT_EQ(f.DkSplitter->Position(), 3);
  const RECT spot = f.DkSplitter->HotSpotRect();
  const POINT at{(spot.left + spot.right) / 2, (spot.top + spot.bottom) / 2};
  for (int i = 0; i < 2; ++i) {  // closes, then opens again at 3
    windriver::Click(f.DkSplitter->Handle(), at);
    windriver::Pump();
  }
  EXPECT_EQ(f.DkSplitter->Position(), 150);

  // The address box takes the address bar's width but 170.
  f.SetWidth(700);
  windriver::Pump();
  EXPECT_EQ(f.edPath->Width(), f.tbtPath->Width() - 170);

  // A control's long hint goes to the status line's last panel.
  f.SPD_ViewerClose->SetHint("Hide Viewer|Hides the viewer and the quick editor");
  windriver::MouseMove(f.SPD_ViewerClose->Handle(), POINT{5, 5});
  windriver::MouseMove(f.SPD_ViewerClose->Handle(), POINT{8, 6});
  Application->ProcessMessages();
  EXPECT_EQ(WideToUTF8(f.StatusBar->Panels()->Items(3)->Text()), "Hides the viewer and the quick editor");
}

TEST_F(MainWindowTest, AboutShowsTheProductAndCloseEndsTheProgram) {
  TMainRun run;
  run.Start();
  std::vector<std::string> seen;
  SetDialogAnswerer([&](TCustomForm& form) {
    auto& about = dynamic_cast<TFormAbout&>(form);
    seen = {form.Caption(), about.LabelName->Caption(), about.LabelBuild->Caption(), about.label_homepage->Caption()};
    return static_cast<int>(mrOk);
  });
  // The help commands, then About.
  ASSERT_EQ(
      Captions(run->mnuHelp),
      (std::vector<std::string>{"Contents", "Open Homepage", "Send a suggestion", "&Tell a friend", "-", "About"}));
  run->mnuHelp->GetItem(5)->Click();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"About", "Norlith Tagvane 2", "Build: 020 ( 05 Jan 2004 )", TAGVANE_HOMEPAGE}));
  // Refused while an operation runs.
  seen.clear();
  {
    TFormMain::TBusyScope busy(*run, 1);
    run->ah_About->Execute();
  }
  EXPECT_TRUE(seen.empty());
  SetDialogAnswerer({});

  EXPECT_EQ(run->act_Exit->Caption(), "Close");
  EXPECT_EQ(run->act_Exit->Hint(), "Close Norlith Tagvane");
  run->act_Exit->Execute();
  windriver::Pump();
  EXPECT_TRUE(TMainRun::TakeQuit());
  EXPECT_EQ(run->AudioFile, nullptr);
}

}  // namespace mainmenus_test
