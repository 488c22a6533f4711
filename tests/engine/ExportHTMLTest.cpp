// HTML export: reports parsed by Python's html.parser and decoded by Python's codecs,
// compared with mutagen's tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/QUMA_HTML.h"
#include "platform/gui/WinUser.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// Prints "row:" and the hex of each cell per table row, "p:" and the hex of each
// paragraph's text.
const char* kParser = R"(
import html.parser, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cell = None
        self.row = None
    def handle_starttag(self, tag, attrs):
        if tag == "tr": self.row = []
        if tag in ("td", "th", "p"): self.cell = ""
    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.row is not None: self.row.append(self.cell)
        if tag == "p": print("p:" + self.cell.encode().hex())
        if tag == "tr": print("row:" + ",".join(c.encode().hex() for c in self.row)); self.row = None
        if tag in ("td", "th", "p"): self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = P()
p.feed(open(sys.argv[1], "rb").read().decode(sys.argv[2]))
p.close()
)";

// What the Python parser saw, as UTF-8 text. The heading row counts as a row, so file i of a
// report with headings is at rows[i + 1].
struct Parsed {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> paragraphs;
};

// Runs the script over the report and rebuilds its cells from the printed lines. Cell text travels
// as hex, so commas and line breaks in it cannot be taken for the separators of the output. Python
// decodes strictly: a byte that is not valid in the codec ends the script with an error, and Must
// then fails the test.
Parsed Parse(const TempDir& dir, const std::string& file, const std::string& codec) {
  WriteAll(dir.file("parser.py"), kParser);
  Parsed out;
  std::istringstream in(Must(kPython + " " + Quote(dir.file("parser.py")) + " " + Quote(file) + " " + codec));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("p:", 0) == 0) out.paragraphs.push_back(Unhex(line.substr(2)));
    if (line.rfind("row:", 0) == 0) {
      out.rows.emplace_back();
      std::istringstream cells(line.substr(4));
      std::string cell;
      while (std::getline(cells, cell, ',')) out.rows.back().push_back(Unhex(cell));
    }
  }
  return out;
}

// The callback works on the live wizard, runs included. HTMLWizard then returns false, while
// HTMLPreview only records which file it was asked to show.
struct PreviewDialogs : TEngineDialogs {
  std::function<void(THTMLWizard&)> onWizard;
  std::u16string previewed;
  bool HTMLWizard(THTMLWizard& w) override {
    if (onWizard) onWizard(w);
    return false;
  }
  bool HTMLPreview(const std::u16string& f) override {
    previewed = f;
    return true;
  }
};

// Three tagged MP3s; the second's title is markup.
std::vector<std::string> ReportFiles(const TempDir& dir, TWideStringList& list) {
  TAudioFile engine;
  engine.SetTagMode(2);
  std::vector<std::string> files;
  for (const char* n : {"one", "two", "three"}) {
    files.push_back(CopyOf("mp3v2", dir, n));
    list.Add(W(files.back()));
  }
  // Only the second file goes into the engine, so the title and comment below are saved to that
  // file alone; the other two keep the fixture's tags.
  engine.Files.Add(W(files[1]));
  engine.Tag.Title = u"<script>&\"x\"";
  engine.Tag.Comment = u"line1\rline2";
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = engine.Fields[tfComment] = true;
  engine.SaveTags();
  return files;
}

}  // namespace

TEST(ExportHTML, DefaultTemplateReportMatchesMutagen) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TWideStringList list;
  const auto files = ReportFiles(dir, list);
  THTMLWizard w(list, nullptr);
  // The folders are set between construction and Initialise, which looks for templates there. They
  // end in a slash because file names are appended to them directly.
  w.TemplatesFolder = dir.file("Templates") + "/";
  w.TempFolder = dir.file("temp") + "/";
  w.Initialise();
  // The templates folder is new, so Initialise has to write default.htm itself and then list it.
  ASSERT_EQ(w.Templates, std::vector<std::string>{"default.htm"});
  EXPECT_EQ(ReadAll(dir.file("Templates/default.htm")), THTMLWizard::DefaultTemplate());
  EXPECT_EQ(w.Charset, THTMLWizard::MetaLine("iso-8859-1"));
  const auto tags = DumpMany("mp3v2", files);
  // The suggested report name comes from the first file's year and album, and lies in the folder
  // of the audio files.
  const std::string album = tags[0].at("year") + " " + tags[0].at("album");
  EXPECT_EQ(WideToUTF8(w.FileName), dir.file(album + ".htm"));
  // The report folder does not exist yet and the extension is .txt; the run must create the folder
  // and save out.htm instead.
  w.FileName = W(dir.file("report/out.txt"));
  w.Run(1);

  const std::string report = dir.file("report/out.htm");
  const Parsed p = Parse(dir, report, "latin-1");
  // One heading row and three files.
  ASSERT_EQ(p.rows.size(), 4u);
  TAudioFile engine;
  std::int64_t size = 0, time = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Name, tag mode and format kind are all set before LoadFile, and again for each file, since
    // one engine object is reused.
    engine.FileName = W(files[i]);
    engine.SetTagMode(2);
    engine.FormatKind = engine.GetFormatKind();
    ASSERT_TRUE(engine.LoadFile());
    // The totals are added up from each file's own figures, to be compared with the report's
    // summary line.
    size += engine.Stream.FileSize;
    time += engine.Stream.Time;
    // The order is that of the default template's columns: counter, tags, then time, bitrate and
    // size.
    const std::vector<std::string> expected = {std::to_string(i + 1),
                                               tags[i].at("track"),
                                               tags[i].at("artist"),
                                               tags[i].at("title"),
                                               tags[i].at("album"),
                                               tags[i].at("year"),
                                               tags[i].at("genre"),
                                               engine.Stream.TimeText,
                                               std::to_string(engine.Stream.Bitrate),
                                               std::to_string(engine.Stream.FileSize)};
    EXPECT_EQ(p.rows[i + 1], expected);
  }
  EXPECT_EQ(p.rows[2][3], "<script>&\"x\"");  // shown as text, never as markup
  ASSERT_GE(p.paragraphs.size(), 2u);
  EXPECT_EQ(p.paragraphs[p.paragraphs.size() - 2],
            "Files: 3 / Size: " + std::to_string(size) + " KB / Time: " + engine.StrTools().SecondsToTime(time, ":"));
  // The summary is the last paragraph but one and the generated-by line is the last. Only the
  // start of the latter is compared, because its date changes with each run.
  EXPECT_EQ(p.paragraphs.back().rfind("Generated by Norlith Tagvane / Date: ", 0), 0u);
  const std::string text = ReadAll(report);
  EXPECT_NE(text.find("</p>\r\n</body>\r\n</html>\r\n"), std::string::npos);
  // The album picture lies beside the report under the image name.
  EXPECT_EQ(ReadAll(dir.file("report/" + WideToUTF8(w.ImageName))), tags[0].at("picture"));
}

// Without a repeat block the template is filled once, so {counter} is 1 and {total} is 3. A block
// that is never closed runs to the end of the template and is repeated for each file. Placeholders
// match in any case, lines lose their outer blanks, and a body end tag sharing its line with
// </html> is left alone.
TEST(ExportHTML, TemplateCases) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TWideStringList list;
  ReportFiles(dir, list);
  THTMLWizard w(list, nullptr);
  w.TemplatesFolder = dir.file("T") + "/";
  w.TempFolder = dir.file("temp") + "/";
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"no block", "  <p>{counter} {total}</p>\r\n<b>{TOTAL}</b>", {"<p>1 3</p>", "<b>3</b>"}},
      {"open block",
       "<ul>\n<!-- {repeat_begin} -->\n<li>{counter}-{COUNTER}</li>",
       {"<ul>", "<li>1-1</li>", "<li>2-2</li>", "<li>3-3</li>"}},
      {"comment",
       "<!-- {repeat_begin} -->\n{comment}\n<!-- {repeat_end} -->\nend",
       {"line1<br>line2", "line1<br>line2", "line1<br>line2", "end"}},
      {"bodies", "</BODY>\n</body></html>\nplain", {"</BODY>", "</body></html>", "plain"}},
  };
  fs::create_directories(w.TemplatesFolder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files without the comment keep it: the fixtures' own comment is replaced here.
    WriteAll(w.TemplatesFolder + "t.htm", c.text);
    // Initialise also fills in a suggested file name, so FileName must be set after it. As t.htm
    // is already there, no default.htm appears beside it.
    w.Initialise();
    ASSERT_EQ(w.Templates, std::vector<std::string>{"t.htm"});
    w.FileName = W(dir.file("r.htm"));
    w.Run(1);
    std::vector<std::string> lines;
    for (const auto& l : w.Lines()) lines.push_back(WideToUTF8(l));
    if (std::string(c.name) == "comment") {
      // Only the second file's comment has a line break.
      EXPECT_EQ(lines[1], c.lines[1]);
      EXPECT_EQ(lines.size(), c.lines.size());
    } else {
      EXPECT_EQ(lines, c.lines);
    }
  }
  // The generated-by line goes before a line that is only "</body>".
  WriteAll(w.TemplatesFolder + "t.htm", "<body>\n  </body>  \n</html>");
  w.Run(1);
  // Three template lines plus the inserted one. The body line comes out trimmed and moves to index
  // 2.
  ASSERT_EQ(w.Lines().size(), 4u);
  EXPECT_EQ(WideToUTF8(w.Lines()[1]).rfind("<p align=\"center\">Generated by <a href=\"", 0), 0u);
  EXPECT_EQ(w.Lines()[2], u"</body>");

  // No template: the message, and the preview is switched off.
  fs::remove(w.TemplatesFolder + "t.htm");
  // RefreshTemplates only reads the folder again and leaves it empty, whereas Initialise is the
  // call that wrote default.htm in the first test.
  w.RefreshTemplates();
  std::u16string box;
  // Catches the text of the message and answers OK, so the run does not wait for a user.
  auto old = SetMessageBoxAnswerer([&](HWND, const std::u16string& t, const std::u16string&, UINT) {
    box = t;
    return IDOK;
  });
  w.Run(0);
  SetMessageBoxAnswerer(old);
  EXPECT_EQ(box.rfind(u"HTML Templates not found! You may download Templates from our web site: ", 0), 0u);
  EXPECT_FALSE(w.PreviewEnabled);
}

// Each charset is checked from both sides. Characters the page cannot hold must be written as
// references, which the parser turns back, so the paragraph always equals the full title.
// Characters it can hold must be written as bytes of the charset.
TEST(ExportHTML, EveryCharsetDecodesWithPythonsCodec) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  engine.SetTagMode(2);
  const std::string file = CopyOf("mp3v2", dir, "cs");
  engine.Files.Add(W(file));
  // The title mixes scripts that no one legacy page covers, markup characters, and a note sign
  // beyond U+FFFF, which takes two units in UTF-16 but must come back as one character.
  const std::u16string title = u"Привет 日本語 Ελλάδα Łódź café <&> \U0001F3B5";
  engine.Tag.Title = title;
  engine.SelectNoFields(engine.Fields);
  engine.Fields[tfTitle] = true;
  engine.SaveTags();

  // Both arrays run parallel to CharsetTable: entry i must name the Python codec and a sample word
  // for table row i, so a change to the table's order needs the same change here.
  const char* codecs[18] = {"latin-1",    "shift_jis", "iso2022_jp", "big5",    "euc_kr",       "iso8859_2",
                            "mac_latin2", "cp1250",    "iso8859_5",  "koi8_r",  "mac_cyrillic", "cp1251",
                            "iso8859_7",  "mac_greek", "cp1253",     "latin-1", "cp1252",       "ascii"};
  // A word each page holds itself, which must not come out as references.
  const char* native[18] = {"caf",    "Привет", "日本語", "日本語", "Привет", "Łódź",   "Łódź", "Łódź", "Привет",
                            "Привет", "Привет", "Привет", "Ελλάδα", "",       "Ελλάδα", "caf",  "café", ""};
  THTMLWizard w(engine.Files, nullptr);
  w.TemplatesFolder = dir.file("T") + "/";
  w.TempFolder = dir.file("temp") + "/";
  fs::create_directories(w.TemplatesFolder);
  WriteAll(w.TemplatesFolder + "c.htm",
           "<html><head>\n<!-- {charset} -->\n</head><body>\n<p>{title}</p>\n</body></html>");
  w.Initialise();
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(THTMLWizard::CharsetTable[static_cast<std::size_t>(i)].first);
    w.SetDefault(i);
    w.FileName = W(dir.file("c" + std::to_string(i) + ".htm"));
    w.Run(1);
    const std::string out = dir.file("c" + std::to_string(i) + ".htm");
    const Parsed p = Parse(dir, out, codecs[i]);
    // The template has </body></html> on one line, so no generated-by paragraph is added and the
    // title is the only one.
    ASSERT_EQ(p.paragraphs.size(), 1u);
    EXPECT_EQ(p.paragraphs[0], WideToUTF8(title));
    const std::string bytes = ReadAll(out);
    // The closing quote is part of the search, so a charset whose name merely starts the same way
    // does not pass.
    EXPECT_NE(
        bytes.find("charset=" + std::string(THTMLWizard::CharsetTable[static_cast<std::size_t>(i)].second) + "\""),
        std::string::npos);
    // An empty entry means there is no sample word for that page, and the check is skipped.
    if (*native[i]) {
      const std::u16string word = W(native[i]);
      // Looks for the first letter as a decimal reference. For "Привет" that is П, U+041F, so
      // "&#1055;" must not occur in the file.
      EXPECT_EQ(bytes.find("&#" + std::to_string(static_cast<int>(word[0])) + ";"), std::string::npos);
    }
  }
}

TEST(ExportHTML, EngineRemembersTheCharsetAndPreviews) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TAudioFile engine;
  PreviewDialogs dialogs;
  engine.Dialogs = &dialogs;
  // The charset setting stays empty, showing that nothing was stored from a wizard.
  engine.ExportHTML();  // no files: no wizard
  EXPECT_TRUE(engine.HTMLCharset.empty());
  engine.Files.Add(W(CopyOf("mp3v2", dir, "p")));
  engine.HTMLCharset = THTMLWizard::MetaLine("windows-1251");
  dialogs.onWizard = [&](THTMLWizard& w) {
    // The engine hands its remembered charset to the wizard before the dialog opens.
    EXPECT_EQ(w.Charset, THTMLWizard::MetaLine("windows-1251"));
    w.TemplatesFolder = dir.file("T") + "/";
    w.TempFolder = dir.file("temp") + "/";
    fs::create_directories(w.TemplatesFolder);
    WriteAll(w.TemplatesFolder + "a.htm", "<p>{image_name}</p>");
    // The folders are changed while the wizard is already open, so the template list has to be
    // read again before the run can find a.htm.
    w.RefreshTemplates();
    w.SetDefault(9);
    // Run(0) makes a preview in the temp folder and passes its path to HTMLPreview; Run(1), used
    // in the other tests, saves to FileName.
    w.Run(0);
  };
  engine.ExportHTML();
  // Row 9 of the table was chosen in the callback. It is remembered although the dialog returned
  // false.
  EXPECT_EQ(engine.HTMLCharset, THTMLWizard::MetaLine("KOI8-R"));
  EXPECT_EQ(WideToUTF8(dialogs.previewed), dir.file("temp/album_preview.htm"));
  EXPECT_TRUE(fs::exists(dir.file("temp/album_preview.htm")));
}

// The gauge's callback: a start at 0, then one step per line outside the block, one for
// the begin line and one per file, ending at the count it announced.
TEST(ExportHTML, ProgressStepsPerLineAndFile) {
  REQUIRE_ENGINE_TOOLS();
  TempDir dir;
  TWideStringList list;
  ReportFiles(dir, list);
  THTMLWizard w(list, nullptr);
  w.TemplatesFolder = dir.file("T") + "/";
  w.TempFolder = dir.file("temp") + "/";
  fs::create_directories(w.TemplatesFolder);
  // Each entry is one call of the callback: the position and the announced total.
  std::vector<std::pair<int, int>> steps;
  w.OnProgress = [&](int position, int count) { steps.emplace_back(position, count); };
  // In the first case a, b and c give three steps, the begin line one and the files three, so the
  // count is 7. The lines inside the block and its end line add none. The last case has an open
  // block and no other lines: 1 + 3 = 4.
  struct Case {
    const char* text;
    int count;
  } cases[] = {
      {"a\n<!-- {repeat_begin} -->\n<p>{title}</p>\n<p>{artist}</p>\n<!-- {repeat_end} -->\nb\nc", 3 + 1 + 3},
      {"a\nb", 2},
      {"<!-- {repeat_begin} -->\n{title}", 1 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteAll(w.TemplatesFolder + "p.htm", c.text);
    w.Initialise();
    w.FileName = W(dir.file("p.htm"));
    // Cleared just before the run, so only the calls made by Run are compared.
    steps.clear();
    w.Run(1);
    std::vector<std::pair<int, int>> expected;
    // The loop includes both 0 and the count, so a count of 7 means eight calls, each with the
    // same total.
    for (int k = 0; k <= c.count; ++k) expected.emplace_back(k, c.count);
    EXPECT_EQ(steps, expected);
  }
}
