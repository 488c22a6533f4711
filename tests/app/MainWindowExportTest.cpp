// The export commands of the Tools menu end to end: the real CSV and HTML wizards over the
// main window's selection, their files read back by Python, their choices in "qor.ini".
// On its own (not in a unity batch): the wizards' buttons and the tree's header name the
// same enumerators.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/Program.h"
#include "engine/QUMA.h"
#include "engine/QUMA_HTML.h"
#include "engine/forms/FormWizardCSV.h"
#include "engine/forms/FormWizardHTML.h"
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

// The lines a Python script prints, each split at its tabs.
std::vector<std::vector<std::string>> PythonRows(const std::string& Code, const std::string& Argument) {
  std::string out;
  EXPECT_EQ(testsupport::Run(kPython + " -c " + Q(Code) + " " + Q(Argument) + " 2>&1", &out), 0) << out;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    rows.emplace_back();
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) rows.back().push_back(cell);
  }
  return rows;
}

// The Tools menu's export commands open the real wizards over the selected files; their
// files are read back by Python's csv and html.parser, and what was chosen in them is in
// "qor.ini" once the window has closed.
TEST_F(MainWindowTest, TheExportWizardsOfTheToolsMenuWriteTheirFilesAndTheirChoicesReachTheSettingsFile) {
  for (const char* tool : {"ffmpeg", "eyeD3"}) REQUIRE_TOOL(tool);
  if (testsupport::Run(kPython + " -c 'import mutagen, PIL' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "missing mutagen or PIL";
  CopyMissingSchemaScripts();
  testsupport::TempDir place;
  const fs::path made = place.path() / "made";
  std::string out;
  ASSERT_EQ(testsupport::Run(kPython + " " + Script("editor_fixture.py") + " make " + Q(made.string()) + " 2>&1", &out),
            0)
      << out;
  // A folder of two of its MP3 files, both selected.
  const fs::path music = place.path() / "music";
  const std::vector<std::string> names = {"01 both.mp3", "03 v2only.mp3"};
  fs::create_directories(music);
  for (const std::string& name : names) fs::copy_file(made / name, music / name);
  // mutagen's ID3v2 titles of the two files.
  std::vector<std::string> titles;
  for (const std::string& name : names)
    titles.push_back(PythonRows("import sys; from mutagen.id3 import ID3; print(ID3(sys.argv[1])[\"TIT2\"].text[0])",
                                (music / name).string())
                         .at(0)
                         .at(0));
  const std::string csvOut = (place.path() / "export.csv").string();
  const std::string txtOut = (place.path() / "export.txt").string();
  const std::string report = (place.path() / "report.htm").string();
  {
    TMainRun run;
    run.Start();
    run->Options->Mask_Structure = "<Folders>";
    run->edPath->SetText(music.string());
    run->actRefreshTracklist->Execute();
    run->ListCommand(3);  // Select All
    run->CollectSelectedFiles();
    ASSERT_EQ(run->AudioFile->Files.Count(), 2);
    const auto tools = Captions(run->mnuTools);
    ASSERT_NE(std::find(tools.begin(), tools.end(), "Export tools"), tools.end());
    auto menuItem = [&](TAction* Action) -> TTbrCustomItem* {
      for (int i = 0; i < run->tbsm_ExportTools->Count(); ++i)
        if (run->tbsm_ExportTools->GetItem(i)->Action() == Action) return run->tbsm_ExportTools->GetItem(i);
      return nullptr;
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
      txtOut);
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
      report);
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

}  // namespace mainexport_test
