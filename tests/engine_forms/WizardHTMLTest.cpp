// The HTML export wizard driven through windriver in a fresh program folder: reports
// parsed by Python's html.parser and decoded by Python's codecs, compared with mutagen's
// tags; the preview in the browser pane, the gauge, and the errors a run can meet.
#include <filesystem>
#include <sstream>

#include "engine/forms/FormWizardHTML.h"
#include "platform/core/Process.h"
#include "tests/engine/ExportOracles.h"
#include "tests/engine_forms/ExportKit.h"
#include "tests/engine_forms/FormsKit.h"

using namespace formstest;
using namespace enginetest;
using namespace exportkit;
using dialogs::TFileDialogForm;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// The program's files in a scratch folder of their own.
class HTMLWizard : public EngineForms {
protected:
  HTMLWizard() { SetProgramDataFolder(program.path().string()); }
  ~HTMLWizard() override { SetProgramDataFolder(""); }
  TempDir program;
};

void PressFocused(UINT Vk) {
  windriver::PressKey(GetFocus(), Vk);
  windriver::Pump();
}

// The user picks a charset entry by key: the one before is set, Down moves onto it.
void PickCharset(TFormWizardHTML& f, int Index) {
  f.HDefault->SetItemIndex(Index - 1);
  f.HDefault->SetFocus();
  windriver::Pump();
  PressFocused(VK_DOWN);
}

std::vector<std::u16string> Items(THueComboBox* Combo) {
  std::vector<std::u16string> out;
  for (int i = 0; i < Combo->Items()->Count(); ++i) out.push_back(Combo->Items()->GetString(i));
  return out;
}

std::string KB(const std::string& file) {
  return std::to_string(static_cast<long long>(std::lround(static_cast<double>(fs::file_size(file)) / 1024.0)));
}

TEST_F(HTMLWizard, FreshProgramFolderCharsetsChangeAndExport) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  std::vector<std::string> files;
  for (const char* n : {"one", "two", "three"}) {
    files.push_back(CopyOf("mp3v2", dir, n));
    engine.Files.Add(W(files.back()));
  }
  MakeJpeg(dir.file("cover.jpg"), 20, 120, 220);
  TagFile(files[0], {{"year", "2004"}, {"album", "Album"}, {"picture", dir.file("cover.jpg")}});
  TagFile(files[1], {{"title", "Привет <b>мир</b> & \"всё\""}, {"track", "07"}});
  const auto tags = DumpMany("mp3v2", files);
  fs::create_directories(dir.file("report"));
  const std::string report = dir.file("report/Отчёт.htm");

  bool saveDialogSeen = false;
  std::vector<std::u16string> boxes;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    if (auto* save = dynamic_cast<TFileDialogForm*>(&d)) {
      saveDialogSeen = true;
      EXPECT_EQ(save->Folder(), dir.file(""));  // where the current name lies
      EXPECT_EQ(save->NameEdit->Text(), "2004 Album.htm");
      save->NameEdit->SetText(report);
      Click(save->OkButton, POINT{10, 10});
      return d.ModalResult();
    }
    auto& f = dynamic_cast<TFormWizardHTML&>(d);
    EXPECT_EQ(f.Caption(), "Wizard: Export to HTML");
    EXPECT_EQ(f.LabelInfo->Caption(), "Information");
    EXPECT_EQ(f.LabelInfoText->Caption(), "Export tag and mpeg information to HTML. ");
    EXPECT_EQ(f.ProgressHTML->Kind(), gkPie);
    EXPECT_EQ(f.gbHeader->Caption(), "HTML Header Info");
    EXPECT_EQ(f.gbTemplate->Caption(), "Template");
    EXPECT_EQ(f.btChengeName->Caption(), u"Change...");
    EXPECT_EQ(f.BtnRefresh->Caption(), u"Refresh List");
    EXPECT_EQ(f.btnPreview->Caption(), u"Preview");
    EXPECT_EQ(f.ExportNow->Caption(), u"Export");
    EXPECT_EQ(f.BT_WizardCSV_Cancel->Caption(), u"Close");
    EXPECT_EQ(f.SaveDialog->FileName, "untitled");
    // A fresh program folder: the shipped template.
    EXPECT_EQ(Items(f.ComboTemplates), std::vector<std::u16string>{u"default.htm"});
    EXPECT_EQ(f.ComboTemplates->ItemIndex(), 0);
    const auto charsets = Items(f.HDefault);
    EXPECT_EQ(charsets.size(), 18u);
    if (charsets.size() == 18u) {
      EXPECT_EQ(charsets[0], u"Western (Latin 1) ");
    }
    if (charsets.size() == 18u) {
      EXPECT_EQ(charsets[11], u"Cyrillic (Windows-1251) ");
    }
    if (charsets.size() == 18u) {
      EXPECT_EQ(charsets[17], u"Other");
    }
    EXPECT_EQ(f.HCharset->GetWideText(), W(THTMLWizard::MetaLine("iso-8859-1")));
    EXPECT_EQ(f.HTitle->GetWideText(), u"2004 Album");
    EXPECT_EQ(WideToUTF8(f.HFileName->GetWideText()), dir.file("2004 Album.htm"));
    EXPECT_TRUE(f.btnPreview->Enabled());
    EXPECT_FALSE(f.ProgressHTML->Visible());
    // The temporary folder changes from run to run: the picture shows a fixed name.
    const std::u16string shown = f.HFileName->GetWideText();
    f.HFileName->SetText(u"/music/2004 Album.htm");
    Look(d, "engine_wizard_html");
    f.HFileName->SetText(shown);

    PickCharset(f, 17);
    EXPECT_EQ(f.HCharset->GetWideText(), W(THTMLWizard::MetaLine("")));
    PickCharset(f, 11);
    EXPECT_EQ(f.HCharset->GetWideText(), W(THTMLWizard::MetaLine("windows-1251")));

    Click(f.btChengeName);
    EXPECT_TRUE(saveDialogSeen);
    EXPECT_EQ(WideToUTF8(f.HFileName->GetWideText()), report);

    // "Export" writes the report and leaves the wizard open; a second one replaces the
    // report and the picture without asking.
    Click(f.ExportNow);
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_TRUE(IsWindowVisible(d.Handle()));
    EXPECT_TRUE(fs::exists(report));
    WriteAll(report, "old");
    WriteAll(dir.file("report/2004 Album.jpg"), "old");
    Click(f.ExportNow);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(ReadAll(report), "old");
    EXPECT_NE(ReadAll(dir.file("report/2004 Album.jpg")), "old");
    Click(f.BT_WizardCSV_Cancel);
    return d.ModalResult();
  });
  engine.ExportHTML();
  EXPECT_EQ(engine.HTMLCharset, THTMLWizard::MetaLine("windows-1251"));

  const ParsedReport p = PythonHtmlReport(dir, report, "cp1251");
  EXPECT_EQ(p.title, "2004 Album");
  ASSERT_EQ(p.rows.size(), 4u);
  EXPECT_EQ(p.rows[0][0], "#");
  long long total = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i]);
    const auto& row = p.rows[i + 1];
    ASSERT_EQ(row.size(), 10u);
    const std::vector<std::string> expected = {std::to_string(i + 1), tags[i].at("track"), tags[i].at("artist"),
                                               tags[i].at("title"),   tags[i].at("album"), tags[i].at("year"),
                                               tags[i].at("genre")};
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 7), expected);
    EXPECT_EQ(row[9], KB(files[i]));
    total += std::stoll(row[9]);
  }
  ASSERT_GE(p.paragraphs.size(), 3u);
  EXPECT_EQ(
      p.paragraphs[p.paragraphs.size() - 2].rfind("Files: 3 / Size: " + std::to_string(total) + " KB / Time: ", 0), 0u);
  EXPECT_EQ(p.paragraphs.back().rfind("Generated by Norlith Tagvane / Date: ", 0), 0u);
  const std::string bytes = ReadAll(report);
  EXPECT_NE(bytes.find("</p>\r\n</body>\r\n"), std::string::npos);
  // The Cyrillic title is in the page's own code page, not as references.
  EXPECT_EQ(bytes.find("&#"), std::string::npos);
  // The album picture beside the report: mutagen's picture bytes, decoded alike by PIL.
  const std::string picture = dir.file("report/2004 Album.jpg");
  EXPECT_EQ(ReadAll(picture), tags[0].at("picture"));
  EXPECT_EQ(Pixels(picture), Pixels(dir.file("cover.jpg")));
}

TEST_F(HTMLWizard, PreviewPaneGaugeAndFailedRuns) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  for (int i = 0; i < 50; ++i) engine.Files.Add(W(CopyOf("mp3v2", dir, "t" + std::to_string(i))));
  const std::string templates = program.file("Templates");
  fs::create_directories(templates);
  // No date in this page, so the preview's picture stays the same from day to day.
  WriteAll(templates + "/p.htm",
           "<html><head>\r\n<!-- {charset} -->\r\n<title>{page_title}</title></head><body>\r\n"
           "<h3>{page_title}: {total} files</h3>\r\n<table border=\"1\">\r\n<!-- {repeat_begin} -->\r\n"
           "<tr><td>{counter}</td><td>{title}</td><td>{artist}</td></tr>\r\n<!-- {repeat_end} -->\r\n"
           "</table></body></html>\r\n");
  const int steps = 5 + 1 + 50 + 1;  // lines before the block, its begin line, the files, the last line

  std::vector<std::u16string> boxes;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  struct Step {
    int position, count, gauge;
    bool visible;
  };
  std::vector<Step> seen;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormWizardHTML&>(d);
    EXPECT_EQ(Items(f.ComboTemplates), std::vector<std::u16string>{u"p.htm"});
    const auto shown = f.Wizard().OnProgress;
    f.Wizard().OnProgress = [&](int position, int count) {
      shown(position, count);
      seen.push_back({position, count, f.ProgressHTML->Progress(), f.ProgressHTML->Visible()});
      // Clicks while the loop runs start no second run.
      if (position == 1) {
        Click(f.ExportNow);
        Click(f.btnPreview);
      }
    };
    Click(f.btnPreview);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(f.ProgressHTML->Visible());
    const std::string preview = program.file("temp/album_preview.htm");
    EXPECT_TRUE(fs::exists(preview));
    for (int i = 0; i < 3000 && (f.WebBrowser->Busy() || !f.WebBrowser->Document()); ++i) windriver::PumpFor(20);
    EXPECT_NE(f.WebBrowser->Document(), nullptr);
    EXPECT_EQ(WideToUTF8(f.WebBrowser->LocationURL()).find("album_preview.htm") != std::string::npos, true);
    EXPECT_EQ(f.WebBrowser->LocationName(), f.HTitle->GetWideText());
    f.HFileName->SetText(u"/music/report.htm");
    Look(d, "engine_wizard_html_preview");

    // A report that cannot be written: the error is shown and the wizard stays open.
    WriteAll(dir.file("blocked"), "x");
    f.HFileName->SetText(W(dir.file("blocked/r.htm")));
    Click(f.ExportNow);
    EXPECT_EQ(boxes.size(), 1u);
    if (!boxes.empty()) {
      EXPECT_NE(boxes[0].find(u"blocked/r.htm"), std::u16string::npos);
    }
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_TRUE(IsWindowVisible(d.Handle()));
    // A template that cannot be read: the same.
    fs::remove(templates + "/p.htm");
    Click(f.btnPreview);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(d.ModalResult(), mrNone);
    Key(f.HTitle, VK_ESCAPE);
    return d.ModalResult();
  });
  engine.ExportHTML();
  // Escape closed it: the charset is remembered all the same.
  EXPECT_EQ(engine.HTMLCharset, THTMLWizard::MetaLine("iso-8859-1"));
  // The preview and the failed export walked the template once each. The gauge: shown
  // from the start, one step per line and per file, at each step where the callback said.
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(2 * (steps + 1)));
  for (int k = 0; k <= steps; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(seen[k].position, k);
    EXPECT_EQ(seen[k].count, steps);
    EXPECT_EQ(seen[k].gauge, k);
    EXPECT_TRUE(seen[k].visible);
  }
}

TEST_F(HTMLWizard, NoTemplatesUntilRefreshed) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  engine.Files.Add(W(CopyOf("mp3v2", dir, "n")));
  // "Templates" cannot be made a folder: nothing to list, no template written.
  const std::string templates = program.file("Templates");
  WriteAll(templates, "not a folder");
  std::vector<std::u16string> boxes;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormWizardHTML&>(d);
    EXPECT_TRUE(Items(f.ComboTemplates).empty());
    Click(f.btnPreview);
    EXPECT_EQ(boxes,
              std::vector<std::u16string>{u"HTML Templates not found! You may download Templates from our web site: " +
                                          W(f.Wizard().HomePage)});
    EXPECT_FALSE(f.btnPreview->Enabled());
    // A template appears; "Refresh List" lists it and "Preview" comes back.
    fs::remove(templates);
    fs::create_directories(templates);
    WriteAll(templates + "/Mine.HTM", "<p>{title}</p>");
    Click(f.BtnRefresh);
    EXPECT_EQ(Items(f.ComboTemplates), std::vector<std::u16string>{u"mine.htm"});
    EXPECT_TRUE(f.btnPreview->Enabled());
    Click(f.btnPreview);
    EXPECT_EQ(boxes.size(), 1u) << WideToUTF8(boxes.back());
    EXPECT_TRUE(fs::exists(program.file("temp/album_preview.htm")));
    Click(f.BT_WizardCSV_Cancel);
    return d.ModalResult();
  });
  engine.ExportHTML();
}

}  // namespace
