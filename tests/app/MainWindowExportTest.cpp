// The export commands of the Tools menu end to end: the real CSV and HTML wizards over the
// main window's selection, their files read back by Python, their choices in "qor.ini".
// On its own (not in a unity batch): the wizards' buttons and the tree's header name the
// same enumerators.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Program.h"
#include "engine/QUMA.h"
#include "engine/QUMA_HTML.h"
#include "engine/forms/FormWizardCSV.h"
#include "engine/forms/FormWizardHTML.h"
#include "grove/GroveTrees.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/ScanFixture.h"
#include "toolbars/TbrItem.h"

namespace mainexport_test {

using namespace maintest;
using scanfix::kPython;
using scanfix::Q;
using scanfix::Script;

void ClickMiddle(TWinControl* C) {
  windriver::Click(C->Handle(), POINT{C->Width() / 2, C->Height() / 2});
  windriver::Pump();
}

// The lines a Python program prints, each split at its tabs.
std::vector<std::vector<std::string>> PythonRows(const std::string& Code, const std::vector<std::string>& Arguments) {
  std::string command = kPython + " -c " + Q(Code);
  for (const std::string& a : Arguments) command += " " + Q(a);
  std::string out;
  EXPECT_EQ(testsupport::Run(command + " 2>&1", &out), 0) << out;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    rows.emplace_back();
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) rows.back().push_back(cell);
  }
  return rows;
}

// Every path below a folder, sorted.
std::vector<std::string> ListFolder(const fs::path& Folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(Folder)) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A folder of two MP3 files of editor_fixture.py, both selected in a started main window.
struct ExportTest : MainWindowTest {
  testsupport::TempDir place;
  fs::path music = place.path() / "music";
  const std::vector<std::string> names = {"01 both.mp3", "03 v2only.mp3"};

  void SetUp() override {
    for (const char* tool : {"ffmpeg", "eyeD3"}) REQUIRE_TOOL(tool);
    if (!testsupport::HavePythonModules("mutagen, PIL")) GTEST_SKIP() << "missing mutagen or PIL";
    CopyMissingSchemaScripts();
    const fs::path made = place.path() / "made";
    std::string out;
    ASSERT_EQ(
        testsupport::Run(kPython + " " + Script("editor_fixture.py") + " make " + Q(made.string()) + " 2>&1", &out), 0)
        << out;
    fs::create_directories(music);
    for (const std::string& name : names) fs::copy_file(made / name, music / name);
    fs::copy_file(made / "cover.jpg", place.path() / "cover.jpg");
  }
  void TearDown() override {
    SetDialogAnswerer({});
    SetMessageBoxAnswerer({});
  }
  void StartOn(TMainRun& Run) {
    Run.Start();
    Run->Options->Mask_Structure = "<Folders>";
    Run->edPath->SetText(music.string());
    Run->actRefreshTracklist->Execute();
    Run->ListCommand(3);  // Select All
    Run->CollectSelectedFiles();
    ASSERT_EQ(Run->AudioFile->Files.Count(), 2);
  }
  // mutagen's value of an ID3v2 frame of each file: "TIT2" as text, "APIC" as hex bytes.
  std::vector<std::string> Frames(const std::string& Frame) {
    std::vector<std::string> out;
    for (const std::string& name : names)
      out.push_back(PythonRows("import sys; from mutagen.id3 import ID3\n"
                               "f = ID3(sys.argv[1]).getall(sys.argv[2])[0]\n"
                               "print(f.data.hex() if sys.argv[2] == 'APIC' else f.text[0])",
                               {(music / name).string(), Frame})
                        .at(0)
                        .at(0));
    return out;
  }
};

TTbrCustomItem* ItemOf(TTbrCustomItem* Menu, const std::function<bool(TTbrCustomItem*)>& Wanted) {
  for (int i = 0; i < Menu->Count(); ++i)
    if (Wanted(Menu->GetItem(i))) return Menu->GetItem(i);
  return nullptr;
}

// The Tools menu's export commands open the real wizards over the selected files; their
// files are read back by Python's csv and html.parser, and what was chosen in them is in
// "qor.ini" once the window has closed.
TEST_F(ExportTest, TheWizardsOfTheToolsMenuWriteTheirFilesAndTheirChoicesReachTheSettingsFile) {
  const std::vector<std::string> titles = Frames("TIT2");
  const std::string csvOut = (place.path() / "export.csv").string();
  const std::string txtOut = (place.path() / "export.txt").string();
  // Typed as ".html": the report keeps the name as typed.
  const std::string report = (place.path() / "report.html").string();
  {
    TMainRun run;
    StartOn(run);
    const auto tools = Captions(run->mnuTools);
    ASSERT_NE(std::find(tools.begin(), tools.end(), "Export tools"), tools.end());
    auto menuItem = [&](TAction* Action) {
      return ItemOf(run->tbsm_ExportTools, [Action](TTbrCustomItem* I) { return I->Action() == Action; });
    };
    std::vector<std::string> shown;
    TDialogAnswerer previous = SetDialogAnswerer([&](TCustomForm& d) -> int {
      windriver::Pump();
      shown.push_back(d.Caption());
      if (auto* f = dynamic_cast<TFormWizardCSV*>(&d)) {
        // Only "Title" and "File Name", the latter moved one up; tab-separated text.
        for (int i = 0; i < f->CBLIST->Count(); ++i) {
          const std::string caption = f->CBLIST->Items()->Get(i);
          f->CBLIST->SetChecked(i, caption == "Title" || caption == "File Name");
        }
        f->CBLIST->SetItemIndex(f->CBLIST->Items()->IndexOf("File Name"));
        ClickMiddle(f->btMoveUp);
        if (!f->CB_Captions->GetChecked()) ClickMiddle(f->CB_Captions);
        f->ExportPath->SetText(UTF8ToWide(csvOut));
        f->CBFormat->SetItemIndex(1);
        f->CBFormat->SetFocus();
        windriver::Pump();
        windriver::PressKey(GetFocus(), VK_DOWN);
        windriver::Pump();
        ClickMiddle(f->BT_WizardCSV_Export);
        return d.ModalResult();
      }
      if (auto* f = dynamic_cast<TFormWizardHTML*>(&d)) {
        // The Cyrillic (Windows-1251) entry picked by key; the report exported, then Close.
        f->HDefault->SetItemIndex(10);
        f->HDefault->SetFocus();
        windriver::Pump();
        windriver::PressKey(GetFocus(), VK_DOWN);
        windriver::Pump();
        f->HFileName->SetText(UTF8ToWide(report));
        ClickMiddle(f->ExportNow);
        ClickMiddle(f->BT_WizardCSV_Cancel);
        return d.ModalResult();
      }
      return static_cast<int>(mrCancel);
    });
    TTbrCustomItem* csv = menuItem(run->actWizard_CSV);
    TTbrCustomItem* html = menuItem(run->actWizard_HTML);
    ASSERT_TRUE(csv && html);
    csv->Click();
    windriver::Pump();
    html->Click();
    windriver::Pump();
    SetDialogAnswerer(previous);
    EXPECT_EQ(shown, (std::vector<std::string>{"Wizard: Export to CSV", "Wizard: Export to HTML"}));
    run.Close();
  }
  // The text export: the captions line, then one line per file (Python's csv, tab-separated).
  EXPECT_FALSE(fs::exists(csvOut));
  const auto rows = PythonRows(
      "import csv, sys\n"
      "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), delimiter='\\t', "
      "quoting=csv.QUOTE_NONE): print('\\t'.join(row))",
      {txtOut});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Title", "File Name"}));
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(rows[i + 1], (std::vector<std::string>{titles[i], names[i]}));
  // The report: a table row per file with its title (html.parser over the cp1251 text).
  const auto cells = PythonRows(
      "import html.parser, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "    row = None\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag == 'tr': self.row = []\n"
      "        if tag == 'td' and self.row is not None: self.row.append('')\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag == 'tr' and self.row: print('\\t'.join(self.row))\n"
      "        if tag == 'tr': self.row = None\n"
      "    def handle_data(self, data):\n"
      "        if self.row: self.row[-1] += data\n"
      "P().feed(open(sys.argv[1], encoding='cp1251').read())",
      {report});
  EXPECT_FALSE(fs::exists(place.path() / "report.htm"));
  ASSERT_EQ(cells.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_GE(cells[i].size(), 4u);
    EXPECT_EQ(cells[i][0], std::to_string(i + 1));
    EXPECT_EQ(cells[i][3], titles[i]);
  }
  // The choices, saved at shut-down: the order with "File Name" ("y") before "File Path"
  // ("t"), its checks, the text format and the charset's meta line.
  const auto ini = ReadIniWithPython(program.Path("qor.ini"));
  EXPECT_EQ(ini.at("Export_CSV_Fields"), "1234567890qwerytuiop");
  EXPECT_EQ(ini.at("Export_CSV_Checked"), "00100000000000100000");
  EXPECT_EQ(ini.at("CSV_Export_Format_Index"), "2");
  EXPECT_EQ(ini.at("HTML_Charset"), THTMLWizard::MetaLine("windows-1251"));
}

// Both exports with nothing selected say so as the other commands of the selection do, and
// open no wizard and write no file.
TEST_F(ExportTest, AnExportOfNothingSelectedSaysSoAndWritesNothing) {
  TMainRun run;
  StartOn(run);
  run->LIST_Main->ClearSelection();
  std::vector<std::string> boxes, dialogs;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& Text, const std::u16string&, UINT) {
    boxes.push_back(WideToUTF8(Text));
    return IDOK;
  });
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    dialogs.push_back(d.Caption());
    return static_cast<int>(mrCancel);
  });
  const auto before = ListFolder(place.path());
  for (TAction* a : {run->actWizard_CSV, run->actWizard_HTML}) {
    SCOPED_TRACE(a->Name());
    boxes.clear();
    a->Execute();
    windriver::Pump();
    EXPECT_EQ(boxes, (std::vector<std::string>{"No Selected files."}));
  }
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
  EXPECT_EQ(ListFolder(place.path()), before);
}

// "Album Image to Custom folder" of the Tools menu: a missing folder typed into the
// chooser's path line is made after Yes and gets the album picture; No makes nothing.
TEST_F(ExportTest, ExtractionFromTheToolsMenuMakesATypedMissingFolderAfterYes) {
  for (const std::string& name : names)
    PythonRows(
        "import sys; from mutagen.id3 import ID3, APIC\n"
        "t = ID3(sys.argv[1]); t.add(APIC(encoding=0, mime='image/jpeg', type=3, desc='', "
        "data=open(sys.argv[2], 'rb').read())); t.save(v2_version=3, v1=1)",
        {(music / name).string(), (place.path() / "cover.jpg").string()});
  const std::vector<std::string> pictures = Frames("APIC");
  TMainRun run;
  StartOn(run);
  TTbrCustomItem* item =
      ItemOf(run->tbsm_ExtractImages, [](TTbrCustomItem* I) { return I->Caption() == "Album Image to Custom folder"; });
  ASSERT_TRUE(item);
  const std::string typed = (place.path() / "Новая" / "Картинки").string();
  std::vector<std::string> asked;
  int answer = IDNO;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& Text, const std::u16string&, UINT) {
    asked.push_back(WideToUTF8(Text));
    return answer;
  });
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(d);
    windriver::Pump();
    f.PathEdit->SetFocus();
    f.PathEdit->SelectAll();
    windriver::PressKey(f.PathEdit->Handle(), VK_DELETE);
    windriver::ImeCommit(f.PathEdit->Handle(), UTF8ToWide(typed));
    windriver::Pump();
    ClickMiddle(f.OkButton);
    return d.ModalResult();
  });
  item->Click();
  windriver::Pump();
  EXPECT_FALSE(fs::exists(place.path() / "Новая"));
  answer = IDYES;
  item->Click();
  windriver::Pump();
  const std::string question = "The folder \"" + typed + "\" does not exist.\nCreate it?";
  EXPECT_EQ(asked, (std::vector<std::string>{question, question}));
  // Both files hold the same album and picture: one file, with mutagen's picture bytes.
  std::vector<fs::path> written(fs::directory_iterator(typed), fs::directory_iterator{});
  ASSERT_EQ(written.size(), 1u);
  const fs::path picture = written[0];
  EXPECT_EQ(picture.extension(), ".jpg");
  std::string hex;
  for (unsigned char c : testsupport::ReadAll(picture)) {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_EQ(hex, pictures[1]);
}

}  // namespace mainexport_test
