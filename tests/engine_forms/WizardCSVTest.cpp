// The CSV export wizard driven through windriver; the files it exports read back by
// Python's csv module and compared with mutagen's values.
#include <filesystem>
#include <sstream>

#include "engine/forms/FormWizardCSV.h"
#include "tests/engine/ExportOracles.h"
#include "tests/engine_forms/ExportKit.h"
#include "tests/engine_forms/FormsKit.h"

using namespace formstest;
using namespace enginetest;
using namespace exportkit;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// Drives the CSV export wizard through its own controls and checks both the files it writes and
// the settings the engine remembers. Each test prepares the engine, installs an answerer that
// works the form, and then calls ExportCSV, which opens the wizard and returns once it is closed.
// Order, checks and format are kept in the engine between calls, so a later call in the same test
// opens with what an earlier one left. Expected values come from tags dumped before the export,
// and the output is read back by Python or compared as plain text.
class CSVWizard : public EngineForms {};

// The captions in table order. In the remembered order string each stands for one character of
// "1234567890qwertyuiop" by position: 1 is Artist, 3 is Title, 0 is Comment, t is File Path and p
// is Sample Rate. The expected strings in these tests rely on this order.
const std::vector<std::string> kCaptions = {"Artist",    "Album",     "Title",         "Track",      "Year",
                                            "Genre",     "Composer",  "Copyright",     "Link",       "Comment",
                                            "Lyrics",    "Encoder",   "Lyrics Exists", "Art Exists", "File Path",
                                            "File Name", "File Size", "Time",          "Bitrate",    "Sample Rate"};

std::vector<std::string> Captions(TFormWizardCSV& f) {
  std::vector<std::string> out;
  for (int i = 0; i < f.CBLIST->Count(); ++i) out.push_back(f.CBLIST->Items()->Get(i));
  return out;
}

// One character per entry in the order shown, the same form as the engine's ExportCSVChecked, so
// the two can be compared directly.
std::string Checks(TFormWizardCSV& f) {
  std::string out;
  for (int i = 0; i < f.CBLIST->Count(); ++i) out += f.CBLIST->Checked(i) ? '1' : '0';
  return out;
}

// A click on an entry's text (selects it) or on its check box (flips it).
void ClickEntry(TFormWizardCSV& f, int Index, bool OnCheck = false) {
  // The rectangle is that of the entry as it is scrolled now, so an entry outside the visible part
  // must be brought into view first. An x of 6 falls on the check box and 60 on the text.
  const RECT r = f.CBLIST->ItemRect(Index);
  Click(f.CBLIST, POINT{r.left + (OnCheck ? 6 : 60), (r.top + r.bottom) / 2});
}

// The key goes to whichever window has the focus, not to a named control, so callers set the focus
// and pump first. The pump afterwards lets the form react before the next check.
void KeyToFocused(UINT Vk) {
  windriver::PressKey(GetFocus(), Vk);
  windriver::Pump();
}

// Checks exactly the entries with these captions.
void CheckOnly(TFormWizardCSV& f, const std::vector<std::string>& Wanted) {
  // Sets the checks directly, so entries out of view need no scrolling. An entry not in the list
  // is unchecked, and a wanted caption that matches no entry is passed over silently.
  for (int i = 0; i < f.CBLIST->Count(); ++i)
    f.CBLIST->SetChecked(i, std::find(Wanted.begin(), Wanted.end(), f.CBLIST->Items()->Get(i)) != Wanted.end());
}

TEST_F(CSVWizard, FirstRunLookFormatsAndEscape) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  const std::string file = CopyOf("mp3v2", dir, "a");
  // The slash in the album can't stand in a file name; it is dropped, which gives "2004 LiveDead"
  // in the checks below.
  TagFile(file, {{"year", "2004"}, {"album", "Live/Dead"}});
  engine.Files.Add(W(file));
  engine.SetTagMode(2);
  std::vector<std::u16string> names;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormWizardCSV&>(d);
    EXPECT_EQ(f.Caption(), "Wizard: Export to CSV");
    EXPECT_EQ(f.LabelInfo->Caption(), "Information");
    EXPECT_EQ(f.gbFormat->Caption(), "Export file format");
    EXPECT_EQ(f.gbFileName->Caption(), "Export file name:");
    EXPECT_EQ(f.gbFields->Caption(), "Fields");
    std::vector<std::u16string> formats;
    for (int i = 0; i < f.CBFormat->Items()->Count(); ++i) formats.push_back(f.CBFormat->Items()->GetString(i));
    EXPECT_EQ(
        formats,
        (std::vector<std::u16string>{u"CSV ( , ) Delimeted ( *.csv )", u"CSV ( ; ) Delimeted ( *.csv ) MS Excel format",
                                     u"Text Tab Delimeted ( *.txt )", u"Text ( | ) Delimeted ( *.txt )"}));
    EXPECT_EQ(f.CBFormat->ItemIndex(), 0);
    EXPECT_EQ(f.CB_Captions->Caption(), u"Include Fields Caption");
    EXPECT_TRUE(f.CB_Captions->GetChecked());
    EXPECT_EQ(f.ExportPath->Title(), "Save file as");
    EXPECT_EQ(f.btMoveUp->Caption(), u"Up");
    EXPECT_EQ(f.btMoveUp->Tag(), 1);
    EXPECT_EQ(f.btMoveDown->Caption(), u"Down");
    EXPECT_EQ(f.btMoveDown->Tag(), 2);
    EXPECT_EQ(f.BT_WizardCSV_Export->Caption(), u"Export");
    EXPECT_EQ(f.BT_WizardCSV_Cancel->Caption(), u"Close");
    // A first run: the table's captions in its order, none checked; the name from the
    // album, made safe.
    EXPECT_EQ(Captions(f), kCaptions);
    EXPECT_EQ(Checks(f), std::string(20, '0'));
    EXPECT_EQ(WideToUTF8(f.ExportPath->GetWideText()), dir.file("2004 LiveDead.csv"));
    // The temporary folder changes from run to run: the picture shows a fixed name.
    const std::u16string shown = f.ExportPath->GetWideText();
    f.ExportPath->SetText(u"/music/2004 LiveDead.csv");
    Look(d, "engine_wizard_csv");
    // The real path has to be back before the format keys, since they change the extension of
    // whatever name the edit holds.
    f.ExportPath->SetText(shown);
    // Formats picked by key: the name follows.
    f.CBFormat->SetFocus();
    windriver::Pump();
    // From index 0 the keys visit 1, 2, 3, 2, 1, 0. Formats 0 and 1 use .csv, 2 and 3 use .txt, so
    // the six names end in csv, txt, txt, txt, csv, csv.
    for (UINT key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_UP, VK_UP}) {
      KeyToFocused(key);
      names.push_back(f.ExportPath->GetWideText());
    }
    KeyToFocused(VK_ESCAPE);
    return d.ModalResult();
  });
  engine.ExportCSV();
  const std::string base = dir.file("2004 LiveDead");
  EXPECT_EQ(names,
            (std::vector<std::u16string>{W(base + ".csv"), W(base + ".txt"), W(base + ".txt"), W(base + ".txt"),
                                         W(base + ".csv"), W(base + ".csv")}));
  // Escape: nothing written, nothing remembered.
  EXPECT_TRUE(engine.ExportCSVFields.empty());
  EXPECT_TRUE(engine.ExportCSVChecked.empty());
  EXPECT_EQ(engine.CSVExportFormatIndex, 0);
  // Both extensions are tried, because the name had each of them at some time before Escape.
  for (const char* ext : {".csv", ".txt"}) EXPECT_FALSE(fs::exists(base + ext));
}

TEST_F(CSVWizard, RememberedOrderAndMoves) {
  TempDir dir;
  // The table order backwards, so the list must open with Sample Rate first and Artist last.
  engine.ExportCSVFields = "poiuytrewq0987654321";
  // A character other than 1, here the x in fifth place, counts as unchecked. The checks belong to
  // the entries in the order shown, not in table order.
  engine.ExportCSVChecked = "1100x000000000000001";
  std::vector<std::string> reversed(kCaptions.rbegin(), kCaptions.rend());
  const std::string chosen = dir.file("Список.csv");
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    // The same answerer also serves the save dialog, which opens while the wizard is still being
    // worked. This test must come first: the reference cast further down throws for any other
    // form.
    if (auto* save = dynamic_cast<dialogs::TFileDialogForm*>(&d)) {
      EXPECT_EQ(d.Caption(), "Save file as");
      EXPECT_EQ(save->NameEdit->Text(), "untitled_export.csv");
      save->NameEdit->SetText(chosen);
      Click(save->OkButton, POINT{10, 10});
      return d.ModalResult();
    }
    auto& f = dynamic_cast<TFormWizardCSV&>(d);
    EXPECT_EQ(Captions(f), reversed);
    EXPECT_EQ(Checks(f), "11000000000000000001");
    // Up on the first entry and Down on the last move nothing.
    ClickEntry(f, 0);
    // A move at the edge must neither wrap round nor lose the selection.
    Click(f.btMoveUp);
    EXPECT_EQ(Captions(f), reversed);
    EXPECT_EQ(f.CBLIST->ItemIndex(), 0);
    // The last entry lies below the visible ones: scrolled to, then clicked.
    f.CBLIST->SetTopIndex(19);
    windriver::Pump();
    ClickEntry(f, 19);
    Click(f.btMoveDown);
    EXPECT_EQ(Captions(f), reversed);
    EXPECT_EQ(f.CBLIST->ItemIndex(), 19);
    // "Artist" (checked, last) goes up twice with its check; the selection follows.
    Click(f.btMoveUp);
    // The list ends in Title, Album, Artist. Two moves up take Artist from 19 to 17 and push the
    // others down to 18 and 19; the lone 1 near the end of the check string moves with it.
    Click(f.btMoveUp);
    EXPECT_EQ(f.CBLIST->ItemIndex(), 17);
    EXPECT_EQ(Captions(f)[17], "Artist");
    EXPECT_EQ(Captions(f)[18], "Title");
    EXPECT_EQ(Captions(f)[19], "Album");
    EXPECT_EQ(Checks(f), "11000000000000000100");
    // "Sample Rate" (checked, first) goes down once; a click on "File Path"'s box checks it.
    f.CBLIST->SetTopIndex(0);
    windriver::Pump();
    ClickEntry(f, 0);
    // Sample Rate and Bitrate are both checked, so this swap leaves the check string as it was and
    // shows only in the captions and the selection.
    Click(f.btMoveDown);
    EXPECT_EQ(f.CBLIST->ItemIndex(), 1);
    EXPECT_EQ(Captions(f)[0], "Bitrate");
    EXPECT_EQ(Captions(f)[1], "Sample Rate");
    // In the reversed list File Path is entry 5, so the sixth character becomes 1.
    ClickEntry(f, 5, true);
    EXPECT_EQ(Checks(f), "11000100000000000100");
    // The edit's button: the save dialog's name is taken.
    EXPECT_EQ(WideToUTF8(f.ExportPath->GetWideText()),
              WideToUTF8(engine.FileTools().GetAppFolder()) + "untitled_export.csv");
    const THueGraphicButton* button = f.ExportPath->Button();
    // The button's position is relative to the edit, so its centre can be clicked through the
    // edit. The click returns after the save dialog has been answered, and the new name can be
    // read at once.
    Click(f.ExportPath, POINT{button->Left() + button->Width() / 2, button->Top() + button->Height() / 2});
    EXPECT_EQ(WideToUTF8(f.ExportPath->GetWideText()), chosen);
    Click(f.BT_WizardCSV_Export);
    return d.ModalResult();
  });
  engine.ExportCSV();
  // This test adds no audio files, and the export still writes the file.
  EXPECT_TRUE(fs::exists(chosen));
  // Both moves can be read from the string: "po" at the start has become "op", and "4321" at the
  // end "4132", as Artist went above Title and Album.
  EXPECT_EQ(engine.ExportCSVFields, "opiuytrewq0987654132");
  EXPECT_EQ(engine.ExportCSVChecked, "11000100000000000100");

  // A shorter order string is ignored: the table order, its checks applied to it.
  engine.ExportCSVFields = "3210";
  // Three characters for twenty entries: the third checks Title, and the entries beyond the string
  // stay unchecked.
  engine.ExportCSVChecked = "001";
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormWizardCSV&>(d);
    EXPECT_EQ(Captions(f), kCaptions);
    EXPECT_EQ(Checks(f), "00100000000000000000");
    Key(f.CBLIST, VK_ESCAPE);
    return d.ModalResult();
  });
  engine.ExportCSV();
  // Escape leaves the short string as it was; it is not replaced by the table order the list
  // showed.
  EXPECT_EQ(engine.ExportCSVFields, "3210");
}

TEST_F(CSVWizard, EveryFormatReadBackByPythonCsv) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  engine.SetTagMode(2);
  std::vector<std::string> files;
  for (const char* n : {"quote", "cyrillic", "plain"}) {
    files.push_back(CopyOf("mp3v2", dir, n));
    engine.Files.Add(W(files.back()));
  }
  // The title holds quotes, a comma and a semicolon, so the separator of either quoted format
  // occurs inside a value; the lyrics add line breaks and more quotes.
  TagFile(files[0], {{"title", "Say \"Hi\", ok; then"}, {"lyrics", "first line\r\nsecond \"line\"\r\nthird"}});
  TagFile(files[1], {{"title", "Привет, мир"}, {"artist", "Кино"}, {"lyrics", ""}, {"picture", ""}});
  // Dumped after the tagging and before the first export, so these are the values that the rows
  // must match.
  const auto tags = DumpMany("mp3v2", files);
  ASSERT_EQ(tags.size(), 3u);

  // Columns come out in the order of the list, and nothing is moved in this test, so the wanted
  // captions must follow the table order; the ones appended in the loop keep to it as well.
  const std::vector<std::string> tagged = {"Artist", "Album",    "Title",     "Track", "Year",
                                           "Genre",  "Composer", "Copyright", "Link",  "Comment"};
  // Leads from a caption to its name in the dump. Captions missing here are worked out in the
  // branches below.
  const std::map<std::string, std::string> keys = {
      {"Artist", "artist"}, {"Album", "album"},     {"Title", "title"},       {"Track", "track"},
      {"Year", "year"},     {"Genre", "genre"},     {"Composer", "composer"}, {"Copyright", "copyright"},
      {"Link", "link"},     {"Comment", "comment"}, {"Lyrics", "lyrics"}};
  for (int format = 0; format < 4; ++format) {
    for (bool captions : {true, false}) {
      SCOPED_TRACE("format " + std::to_string(format) + (captions ? " with captions" : ""));
      const bool quoted = format <= 1;
      // Line breaks stay inside the quotes only; the plain formats go without the lyrics.
      std::vector<std::string> wanted = tagged;
      if (quoted) wanted.push_back("Lyrics");
      for (const char* c : {"Lyrics Exists", "Art Exists", "File Path", "File Name"}) wanted.push_back(c);
      SetDialogAnswerer([&](TCustomForm& d) -> int {
        auto& f = dynamic_cast<TFormWizardCSV&>(d);
        CheckOnly(f, wanted);
        // Clicked only when the state differs, because a click flips the box and an earlier pass
        // may have left it either way.
        if (f.CB_Captions->GetChecked() != captions) Click(f.CB_Captions, POINT{6, 8});
        f.ExportPath->SetText(W(dir.file("out.csv")));
        // Puts the selection next to the wanted format so that one key press lands on it: format 0
        // is reached from 1 by Up, format 3 from 2 by Down. The name is set before this, so for
        // formats 2 and 3 out.csv turns into out.txt.
        f.CBFormat->SetItemIndex(format == 0 ? 1 : format - 1);
        f.CBFormat->SetFocus();
        windriver::Pump();
        KeyToFocused(format == 0 ? VK_UP : VK_DOWN);
        Click(f.BT_WizardCSV_Export);
        return d.ModalResult();
      });
      engine.ExportCSV();
      EXPECT_EQ(engine.CSVExportFormatIndex, format);
      const std::string out = dir.file(quoted ? "out.csv" : "out.txt");
      const auto rows = PythonCsvRows(dir, out, format);
      // Three files, plus one row when captions are on. It is an ASSERT because the rows are
      // indexed below.
      ASSERT_EQ(rows.size(), captions ? 4u : 3u);
      if (captions) {
        EXPECT_EQ(rows[0], wanted);
      }
      for (std::size_t i = 0; i < 3; ++i) {
        std::vector<std::string> expected;
        for (const std::string& c : wanted) {
          if (keys.count(c)) {
            const auto it = tags[i].find(keys.at(c));
            // A tag that the dump doesn't have is expected as an empty field, so the columns don't
            // shift.
            expected.push_back(it == tags[i].end() ? "" : it->second);
          } else if (c == "Lyrics Exists") {
            expected.push_back(tags[i].count("lyrics") ? "+" : "-");
          } else if (c == "Art Exists") {
            expected.push_back(tags[i].count("picture") ? "+" : "-");
          } else if (c == "File Path") {
            expected.push_back(files[i]);
          } else {
            // Of the wanted captions only File Name gets here; the extension is part of it.
            expected.push_back(fs::path(files[i]).filename().string());
          }
        }
        // The caption row, when present, moves each file down by one.
        EXPECT_EQ(rows[i + (captions ? 1 : 0)], expected) << files[i];
      }
      // Every line ends with CR LF outside the quoted line breaks.
      const std::string text = ReadAll(out);
      EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
      // Several passes write to the same name; removing the file keeps a later pass from reading
      // an old result.
      fs::remove(out);
    }
  }
}

TEST_F(CSVWizard, StopAfterTheThirdFileAndAFailedSave) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  engine.SetTagMode(2);
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) {
    files.push_back(CopyOf("mp3v2", dir, "f" + std::to_string(i)));
    engine.Files.Add(W(files.back()));
  }
  // Only the first file loses its year and album; the suggested name is taken from that one.
  TagFile(files[0], {{"year", ""}, {"album", ""}});
  const auto tags = DumpMany("mp3v2", files);
  int seen = 0;
  engine.OnFile = [&](const std::u16string&) {
    // The flag is set while the third file is being handled. That file is still written in full,
    // so three rows are expected and not two.
    if (++seen == 3) engine.Cancel = true;
  };
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormWizardCSV&>(d);
    // No year and album in the first file: "Untitled".
    EXPECT_EQ(WideToUTF8(f.ExportPath->GetWideText()), dir.file("Untitled.csv"));
    CheckOnly(f, {"Title", "File Name"});
    f.CBFormat->SetItemIndex(2);
    f.CBFormat->SetFocus();
    windriver::Pump();
    // Down from index 2 selects format 3, which separates with "|" and turns Untitled.csv into
    // Untitled.txt.
    KeyToFocused(VK_DOWN);
    Click(f.BT_WizardCSV_Export);
    return d.ModalResult();
  });
  engine.ExportCSV();
  // Compared as raw text, so stray quotes, a wrong line end or a fourth row would all show up.
  std::string expected = "Title|File Name\r\n";
  for (int i = 0; i < 3; ++i) expected += tags[i].at("title") + "|f" + std::to_string(i) + ".mp3\r\n";
  EXPECT_EQ(ReadAll(dir.file("Untitled.txt")), expected);
  // The callback refers to a local variable of this test, so it is taken off once it has served.
  engine.OnFile = nullptr;

  // A folder that cannot be written (it is a file): the warning with the name; the
  // order and checks are still remembered.
  WriteAll(dir.file("blocked"), "x");
  const std::string target = dir.file("blocked/out.csv");
  std::vector<std::u16string> boxes;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormWizardCSV&>(d);
    // The format of the export above was remembered, so the wizard opens on it.
    EXPECT_EQ(f.CBFormat->ItemIndex(), 3);
    ClickEntry(f, 2);
    // Title goes above Album and takes its check along: "123" becomes "132" in the order, and its
    // 1 moves from the third place to the second.
    Click(f.btMoveUp);
    f.CBFormat->SetItemIndex(1);
    f.CBFormat->SetFocus();
    windriver::Pump();
    KeyToFocused(VK_UP);
    // Set after the format key, so the path used is exactly this one.
    f.ExportPath->SetText(W(target));
    Click(f.BT_WizardCSV_Export);
    return d.ModalResult();
  });
  engine.ExportCSV();
  // Exactly one box is expected, with the full path after a carriage return.
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"Can`t save file:\r" + W(target)});
  EXPECT_EQ(engine.ExportCSVFields, "1324567890qwertyuiop");
  // The 1 in second place is Title after its move; the one in sixteenth place is File Name, still
  // checked from the first export.
  EXPECT_EQ(engine.ExportCSVChecked, "01000000000000010000");
  // Up from index 1 chose format 0, and that is remembered too although nothing could be saved.
  EXPECT_EQ(engine.CSVExportFormatIndex, 0);
}

}  // namespace
