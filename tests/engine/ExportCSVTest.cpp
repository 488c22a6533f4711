// CSV export read back by Python's csv module and compared with mutagen's values.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "platform/gui/WinUser.h"
#include "tests/engine/ExportOracles.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// Stands in for the wizard window. The test's callback edits the model as a user would, and its
// result says whether to export. With no callback set the answer is false, which the engine takes
// as Cancel.
struct CSVDialogs : TEngineDialogs {
  std::function<bool(TCSVWizardModel&)> onWizard;
  bool CSVWizard(TCSVWizardModel& m) override { return onWizard && onWizard(m); }
};

// Clears every check first, so the outcome does not depend on what the model had ticked before.
// The order of the captions has no effect on the column order, and a caption without an entry
// ticks nothing.
void Check(TCSVWizardModel& m, const std::vector<std::string>& captions) {
  for (auto& e : m.Entries) e.Checked = false;
  for (const auto& c : captions)
    for (auto& e : m.Entries)
      if (e.Caption == c) e.Checked = true;
}

}  // namespace

TEST(ExportCSV, FormatsReadBackByPythonCsv) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  CSVDialogs dialogs;
  engine.Dialogs = &dialogs;
  engine.SetTagMode(2);
  std::vector<std::string> files;
  for (const char* n : {"a", "b"}) {
    files.push_back(CopyOf("mp3v2", dir, n));
    engine.Files.Add(W(files.back()));
  }
  engine.Tag.Artist = u"Say \"Hi\", ok;";
  engine.Tag.Lyrics = u"line one\r\nline \"two\"";
  // Only the fields ticked after this call are meant to be written; the other columns are compared
  // with what the fixture already holds.
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfArtist] = engine.Fields[tfLyrics] = true;
  engine.SaveTags();
  // Read after SaveTags, because the expected rows must hold the new artist and lyrics with their
  // quotes, comma and line breaks.
  const auto tags = DumpMany("mp3v2", files);

  for (int format = 0; format < 4; ++format) {
    SCOPED_TRACE("format " + std::to_string(format));
    // Formats 0 and 1 quote their fields and end in .csv; 2 and 3 are plain and end in .txt.
    const bool quoted = format <= 1;
    // Line breaks stay inside quotes only; the plain formats get the fields without.
    std::vector<std::string> captions = {"Title", "Artist", "Album", "Track", "Art Exists", "File Name"};
    if (quoted) captions.push_back("Lyrics");
    dialogs.onWizard = [&](TCSVWizardModel& m) {
      Check(m, captions);
      // The path has no extension on purpose, so the export has to add the one belonging to the
      // format.
      m.ExportPath = W(dir.file("out"));
      m.SetFormat(format);
      return true;
    };
    engine.ExportCSV();
    EXPECT_EQ(engine.CSVExportFormatIndex, format);
    const std::string out = dir.file(quoted ? "out.csv" : "out.txt");
    const auto rows = PythonCsvRows(dir, out, format);
    ASSERT_EQ(rows.size(), 3u);
    // Captions and values come in table order, as the list shows them.
    std::vector<std::string> head = {"Artist", "Album", "Title", "Track", "Art Exists", "File Name"};
    // Index 4 puts Lyrics between Track and Art Exists, its place in the table. The value rows
    // below must insert at the same index.
    if (quoted) head.insert(head.begin() + 4, "Lyrics");
    EXPECT_EQ(rows[0], head);
    for (std::size_t i = 0; i < 2; ++i) {
      std::vector<std::string> expected = {
          tags[i].at("artist"),         tags[i].at("album"), tags[i].at("title"), tags[i].at("track"), "+",
          "ab"[i] + std::string(".mp3")};
      if (quoted) expected.insert(expected.begin() + 4, tags[i].at("lyrics"));
      EXPECT_EQ(rows[i + 1], expected);
    }
    if (quoted) {
      // Checks the raw bytes as well: a quote inside a quoted field is written twice, which the
      // csv reader would otherwise hide.
      EXPECT_NE(ReadAll(out).find("\"Say \"\"Hi\"\", ok;\""), std::string::npos);
    }
  }
}

// One engine goes through three wizard openings in turn: an export stopped midway, a save that
// fails, and a cancelled dialog. Each opening relies on the order and checks the one before it
// left in the engine, so the steps cannot be reordered.
TEST(ExportCSV, OrderChecksStopAndFailedSave) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  CSVDialogs dialogs;
  engine.Dialogs = &dialogs;
  engine.SetTagMode(2);
  for (int i = 0; i < 5; ++i) engine.Files.Add(W(CopyOf("mp3v2", dir, "f" + std::to_string(i))));
  engine.Tag.Album = u"Live/Dead";
  engine.Tag.Year = u"1999";
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfAlbum] = engine.Fields[tfYear] = true;
  engine.SaveTags();

  // A short remembered order is ignored; Up and Down carry the check along.
  engine.ExportCSVFields = "321";
  // A full string has twenty characters, one per entry; this one has three.
  engine.ExportCSVChecked = "1x0";
  std::u16string offered;
  dialogs.onWizard = [&](TCSVWizardModel& m) {
    offered = m.ExportPath;
    EXPECT_EQ(m.SaveOrder(), "1234567890qwertyuiop");
    EXPECT_TRUE(m.Entries[0].Checked);
    // The second argument is the direction, 1 up and 2 down, and the result is the entry's new
    // index. The first entry cannot go up nor the last, 19, down, so both keep their index.
    EXPECT_EQ(m.Move(0, 1), 0);
    EXPECT_EQ(m.Move(0, 2), 1);  // Artist below Album
    EXPECT_EQ(m.Move(19, 2), 19);
    m.Entries[2].Checked = true;  // Title
    m.Captions = true;
    m.SetFormat(3);
    return true;
  };
  int seen = 0;
  engine.OnFile = [&](const std::u16string&) {
    // Cancel is set while the third of five files is handled. That file is still written, so the
    // output has three rows under its captions.
    if (++seen == 3) engine.Cancel = true;
  };
  engine.ExportCSV();
  // No folder from the album's "/": the name part is made safe.
  EXPECT_EQ(WideToUTF8(offered), dir.file("1999 LiveDead.csv"));
  EXPECT_EQ(engine.ExportCSVFields, "2134567890qwertyuiop");
  // Position 0 is Album, unchecked; positions 1 and 2 are Artist, whose check moved with it, and
  // Title.
  EXPECT_EQ(engine.ExportCSVChecked, "01100000000000000000");
  const std::string text = ReadAll(dir.file("1999 LiveDead.txt"));
  // All five files are copies of one fixture with the same fields saved, so the first file's tags
  // serve for every expected row.
  const auto tag = Dump("mp3v2", WideToUTF8(engine.Files.Get(0)));
  std::string expected = "Artist|Title\r\n";
  for (int i = 0; i < 3; ++i) expected += tag.at("artist") + "|" + tag.at("title") + "\r\n";
  EXPECT_EQ(text, expected);

  // The next opening shows the remembered order and checks; a failed save shows its
  // box and still remembers them.
  fs::create_directory(dir.file("taken.csv"));
  dialogs.onWizard = [&](TCSVWizardModel& m) {
    EXPECT_EQ(m.SaveOrder(), "2134567890qwertyuiop");
    EXPECT_EQ(m.SaveChecks(), "01100000000000000000");
    EXPECT_EQ(m.FormatIndex, 3);
    m.SetFormat(0);
    // Moves Artist back above Album, so the order remembered after the failed save differs from
    // the one before it and the final check can tell them apart.
    m.Move(1, 1);
    m.ExportPath = W(dir.file("taken.csv"));
    return true;
  };
  std::u16string box;
  // Answers the message box without showing it and keeps its text. The previous answerer is put
  // back once the export returns.
  auto old = SetMessageBoxAnswerer([&](HWND, const std::u16string& t, const std::u16string&, UINT) {
    box = t;
    return IDOK;
  });
  engine.OnFile = nullptr;
  engine.ExportCSV();
  SetMessageBoxAnswerer(old);
  EXPECT_EQ(box, u"Can`t save file:\r" + W(dir.file("taken.csv")));
  EXPECT_EQ(engine.ExportCSVFields, "1234567890qwertyuiop");

  // Cancel writes nothing and remembers nothing.
  dialogs.onWizard = nullptr;
  // No export would store "x" as an order, so finding it unchanged shows that Cancel did not touch
  // the setting.
  engine.ExportCSVFields = "x";
  engine.ExportCSV();
  EXPECT_EQ(engine.ExportCSVFields, "x");
}

// The name typed in the wizard is the file written; only a name without an extension gets
// the format's.
TEST(ExportCSV, ATypedNameIsKeptAsTyped) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  CSVDialogs dialogs;
  engine.Dialogs = &dialogs;
  engine.SetTagMode(2);
  engine.Files.Add(W(CopyOf("mp3v2", dir, "f0")));
  const struct {
    const char* Typed;
    int Format;
    const char* Written;
  } cases[] = {
      {"list.dat", 0, "list.dat"}, {"list.CSV", 2, "list.CSV"}, {"plain", 0, "plain.csv"}, {"tabbed", 2, "tabbed.txt"}};
  // "list.CSV" is paired with format 2, whose own extension is .txt, so a name that already has an
  // extension is shown to outrank the format.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    dialogs.onWizard = [&](TCSVWizardModel& m) {
      m.SetFormat(c.Format);
      m.ExportPath = W(dir.file(c.Typed));
      return true;
    };
    engine.ExportCSV();
    EXPECT_TRUE(fs::is_regular_file(dir.file(c.Written)));
    // Each file is removed once found, so the two checks after the loop would catch a stray
    // list.csv or list.txt made by adding or changing an extension.
    fs::remove(dir.file(c.Written));
  }
  EXPECT_FALSE(fs::exists(dir.file("list.csv")));
  EXPECT_FALSE(fs::exists(dir.file("list.txt")));
}
