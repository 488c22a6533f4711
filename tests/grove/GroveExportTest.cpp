// The string tree's exports: byte goldens of every clipboard text format for a three-level
// tree with a hidden, a right-to-left and a coloured column and fonts set by OnPaintText,
// and for an empty source; the clipboard HTML's offsets; RTF's \u units; quoting and
// escaping case by case; Python's csv and html.parser and unrtf reading the exports back
// into exactly the tree's cells; rendering for data objects.
#include <map>

#include "platform/core/GlobalMemory.h"
#include "tests/grove/GroveTestSupport.h"
#include "tests/support/TestSupport.h"

namespace groveexport {

using Row = std::vector<std::u16string>;

// Texts by node and column index; OnPaintText may change a cell's font.
class TExportTree : public TGroveStringTree {
public:
  explicit TExportTree(TComponent* AOwner = nullptr) : TGroveStringTree(AOwner) {
    OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType, std::u16string& Text) {
      auto it = Texts.find(Node);
      const std::size_t c = Column < 0 ? 0 : static_cast<std::size_t>(Column);
      Text = it != Texts.end() && c < it->second.size() ? it->second[c] : std::u16string();
    };
    SetColor(clWhite);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);
    Font()->SetColor(clBlack);
    Header()->Font()->SetName("Arial");
    Header()->Font()->SetSize(9);
    Header()->Font()->SetStyle(FontStyle(fsBold));
  }
  ~TExportTree() override { InterruptValidation(); }
  using TCustomGroveStringTree::DoStateChange;
  using TCustomGroveStringTree::FontChanged;
  using TCustomGroveStringTree::SetFontChanged;

  PGroveNode Add(PGroveNode Parent, Row Cells) {
    PGroveNode node = AddChild(Parent);
    Texts[node] = std::move(Cells);
    return node;
  }
  TGroveTreeColumn* Column(const std::u16string& Text, int Width) {
    TGroveTreeColumn* column = Header()->Columns()->AddColumn();
    column->SetText(Text);
    column->SetWidth(Width);
    return column;
  }

  std::map<PGroveNode, Row> Texts;
};

// The tree every golden shows. Columns by index: 0 Title (main), 1 Hidden, 2 Artist
// (right-to-left), 3 Genre (own colour, shown second), 4 a header with a separator and
// quotes. The level-1 node's genre is bold, italic and red; the level-2 node's title is
// underlined in another face and size.
struct TSample {
  TExportTree Tree;
  PGroveNode A, A1, A1a, B;
  TSample() {
    TExportTree& t = Tree;
    t.Column(u"Title", 150);
    t.Column(u"Hidden", 40)->SetOptions(t.Header()->Columns()->GetColumn(1)->Options() - TGVColumnOptions{coVisible});
    TGroveTreeColumn* artist = t.Column(u"Artist", 90);
    artist->SetBiDiMode(bdRightToLeft);
    TGroveTreeColumn* genre = t.Column(u"Genre", 70);
    genre->SetOptions(genre->Options() - TGVColumnOptions{coParentColor});
    genre->SetColor(clYellow);
    genre->SetAlignment(taCenter);
    t.Column(u"Year, \"Q\"", 60)->SetAlignment(taRightJustify);
    genre->SetPosition(1);
    t.Header()->SetMainColumn(0);
    A = t.Add(nullptr, {u"Alpha & <Omega>", u"H1", u"Zoë, \"Z\"", u"Rock", u"1999"});
    A1 = t.Add(A, {u"Line one\r\nLine two", u"H2", u"Émile", u"Jazz;Blues", u"2001"});
    A1a = t.Add(A1, {u"Deep \"quoted\"", u"H3", u"한국어", u"😀", u""});
    B = t.Add(nullptr, {u"Beta", u"H4", u"", u"Pop", u"2020"});
    t.OnPaintText = [this](TBaseGroveTree*, TCanvas* Canvas, PGroveNode Node, TColumnIndex Column, TVSTTextType) {
      if (Node == A1 && Column == 3) {
        Canvas->Font()->SetStyle(FontStyle(fsBold) | FontStyle(fsItalic));
        Canvas->Font()->SetColor(clRed);
      }
      if (Node == A1a && Column == 0) {
        Canvas->Font()->SetStyle(FontStyle(fsUnderline));
        Canvas->Font()->SetName("Courier New");
        Canvas->Font()->SetSize(10);
      }
    };
  }
  // The cells in display order, the main column spread over three fields by level.
  std::vector<Row> Cells(bool WithHeader) const {
    std::vector<Row> rows;
    if (WithHeader) rows.push_back({u"Title", u"", u"", u"Genre", u"Artist", u"Year, \"Q\""});
    for (PGroveNode node : {A, A1, A1a, B}) {
      const Row& r = Tree.Texts.at(node);
      Row row(3);
      row[Tree.GetNodeLevel(node)] = r[0];
      row.insert(row.end(), {r[3], r[2], r[4]});
      rows.push_back(row);
    }
    return rows;
  }
};

std::string Block(HGLOBAL Global) {
  if (!Global) return "(none)";
  const std::size_t size = GlobalSize(Global);
  std::string bytes(static_cast<const char*>(GlobalLock(Global)), size);
  GlobalUnlock(Global);
  GlobalFree(Global);
  return bytes;
}

std::string Utf8(const std::u16string& S) { return grove::WideToUTF8(S); }

// Rows as lines of space-separated hex fields, the form the Python checks print.
std::string HexRows(const std::vector<Row>& Rows) {
  std::string out;
  for (const Row& row : Rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out += ' ';
      out += '.';  // an empty field still shows
      for (unsigned char c : Utf8(row[i])) out += Format("%.2x", {static_cast<int>(c)});
    }
    out += '\n';
  }
  return out;
}

// Runs a Python script on a file; its printed output.
std::string RunPython(const testsupport::TempDir& Dir, const std::string& Script, const std::string& Args) {
  testsupport::WriteAll(Dir.file("check.py"), Script);
  std::string out;
  EXPECT_EQ(testsupport::Run("/usr/bin/python3 " + Dir.file("check.py") + " " + Args, &out), 0) << out;
  return out;
}

const std::filesystem::path GoldenDir = testsupport::DataDir() / "grove";

// Compares with a golden file; TAGVANE_UPDATE_GOLDENS=1 rewrites it.
void ExpectGolden(const std::string& Bytes, const std::string& Name) {
  const std::filesystem::path file = GoldenDir / Name;
  if (std::getenv("TAGVANE_UPDATE_GOLDENS")) testsupport::WriteAll(file, Bytes);
  ASSERT_TRUE(std::filesystem::exists(file)) << Name;
  EXPECT_EQ(Bytes, testsupport::ReadAll(file)) << Name;
}

}  // namespace groveexport

using namespace groveexport;

TEST(GroveExport, ClipboardBlocksMatchTheGoldens) {
  TSample s;
  struct Format {
    WORD Id;
    const char* File;
  };
  const Format formats[] = {{CF_TEXT, "export_text.txt"},
                            {CF_UNICODETEXT, "export_unicode.txt"},
                            {CF_HTML, "export_clipboard.html"},
                            {CF_VRTF, "export_table.rtf"},
                            {CF_VRTFNOOBJS, "export_table.rtf"}};
  for (TContentSource source : {csrcAll, csrcSelected}) {
    const std::string suffix = source == csrcAll ? "" : "_empty";
    for (const Format& f : formats) {
      const std::string block = Block(s.Tree.RenderFormatToGlobal(f.Id, source));
      // One zero character ends every block, and only there.
      const std::size_t zero = f.Id == CF_UNICODETEXT ? 2 : 1;
      ASSERT_GT(block.size(), zero) << f.File;
      EXPECT_EQ(block.substr(block.size() - zero), std::string(zero, '\0')) << f.File;
      const std::string text = block.substr(0, block.size() - zero);
      if (f.Id != CF_UNICODETEXT) {
        EXPECT_EQ(text.find('\0'), std::string::npos) << f.File;
      }
      std::string name = f.File;
      name.insert(name.find('.'), suffix);
      ExpectGolden(text, name);
    }
    const std::string csv = s.Tree.ExportText(source, ',');
    ExpectGolden(csv, "export_table" + suffix + ".csv");
  }
  // CSV takes the locale's list separator.
  {
    testsupport::ScopedEnv german("LC_ALL", "de_DE.UTF-8");
    const std::string block = Block(s.Tree.RenderFormatToGlobal(CF_CSV, csrcAll));
    EXPECT_EQ(block, s.Tree.ExportText(csrcAll, ';') + '\0');
  }
  {
    testsupport::ScopedEnv english("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(Block(s.Tree.RenderFormatToGlobal(CF_CSV, csrcAll)), s.Tree.ExportText(csrcAll, ',') + '\0');
  }
  // The spread main column's attribute stands apart from the alignment.
  EXPECT_NE(s.Tree.ExportHTML(csrcAll).find(" align=left colspan=\"3\">Alpha"), std::string::npos);
  EXPECT_EQ(Block(s.Tree.RenderFormatToGlobal(CF_GROVETREE, csrcAll)), "(none)");
  EXPECT_EQ(Block(s.Tree.RenderFormatToGlobal(0, csrcAll)), "(none)");
}

TEST(GroveExport, ClipboardHtmlOffsets) {
  TSample s;
  for (TContentSource source : {csrcAll, csrcSelected}) {
    const std::string fragment = s.Tree.ExportHTML(source);
    const std::string wrapped = WrapHTMLForClipboard(fragment);
    const std::size_t L = fragment.size();
    const std::string header = Format(
        "Version:1.0\r\nStartHTML:%.8d\r\nEndHTML:%.8d\r\nStartFragment:%.8d\r\n"
        "EndFragment:%.8d\r\n",
        {97, static_cast<int>(301 + L), 269, static_cast<int>(269 + L)});
    EXPECT_EQ(wrapped.substr(0, 97), header);
    EXPECT_EQ(wrapped.size(), 301 + L);
    EXPECT_EQ(wrapped.substr(97, 15), "<!DOCTYPE HTML ");
    EXPECT_EQ(wrapped.substr(269 - 20, 20), "<!--StartFragment-->");
    EXPECT_EQ(wrapped.substr(269, L), fragment);
    EXPECT_EQ(wrapped.substr(269 + L), "<!--EndFragment--></body></html>");
  }
  EXPECT_EQ(WrapHTMLForClipboard("").size(), 301u);
}

TEST(GroveExport, RtfWritesEveryUnitAsASigned16BitNumber) {
  TExportTree t;
  t.Add(nullptr, {u"é\uFF21😀"});
  const std::string rtf = t.ExportRTF(csrcAll);
  EXPECT_NE(rtf.find(" \\u233\\'3f\\u-223\\'3f\\u-10179\\'3f\\u-8704\\'3f\\cell"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("\\u65313"), std::string::npos);
}

TEST(GroveExport, Utf8DropsSurrogatesWithoutPartner) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"aé€", "a\xC3\xA9\xE2\x82\xAC"},
      {u"😀", "\xF0\x9F\x98\x80"},
      {std::u16string{u'a', 0xD800, u'b'}, "ab"},
      {std::u16string{0xDC00, u'x', 0xD83D}, "x"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00, 0xDE00}, "\xF0\x9F\x98\x80"}};
  for (const auto& [wide, utf8] : cases) EXPECT_EQ(grove::WideToUTF8(wide), utf8);
}

// Fault 4: both 8-bit and UTF-16 text quote header and cell texts that hold the separator,
// a double quote, CR or LF, doubling inner quotes; other texts stay bare.
TEST(GroveExport, SeparatedTextQuotesFieldsThatWouldBreakTheTable) {
  struct Case {
    std::u16string Text, Field;
  };
  const Case cases[] = {{u"plain", u"plain"},           {u"", u""},
                        {u"a,b", u"\"a,b\""},           {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
                        {u"\"", u"\"\"\"\""},           {u"one\r\ntwo", u"\"one\r\ntwo\""},
                        {u"cr\ronly", u"\"cr\ronly\""}, {u"lf\nonly", u"\"lf\nonly\""},
                        {u"tab\tkept", u"tab\tkept"},   {u"semi;colon", u"semi;colon"}};
  for (const Case& c : cases) {
    TExportTree t;
    t.Column(c.Text, 50);
    t.Column(u"x", 50);
    t.Add(nullptr, {c.Text, u"x"});
    const std::u16string line = c.Field + u",x\r\n";
    EXPECT_EQ(t.ExportUnicode(csrcAll, u','), line + line) << Utf8(c.Text);
    EXPECT_EQ(t.ExportText(csrcAll, ','), Utf8(line + line)) << Utf8(c.Text);
  }
  // Without columns a line break is quoted too, and the indentation stays outside.
  TExportTree bare;
  PGroveNode top = bare.Add(nullptr, {u"top"});
  bare.Add(top, {u"two\nlines"});
  EXPECT_EQ(bare.ExportText(csrcAll, '\t'), "top\r\n\t\"two\nlines\"\r\n");
}

// The main column's header spans MaxLevel + 1 fields wherever the column stands, also last,
// so every line has as many fields.
TEST(GroveExport, MainColumnHeaderSpansItsFieldsAlsoWhenLast) {
  TExportTree t;
  t.Column(u"Name", 50);
  t.Column(u"Size", 50)->SetPosition(0);
  t.Header()->SetMainColumn(0);
  PGroveNode top = t.Add(nullptr, {u"top", u"1"});
  t.Add(t.Add(top, {u"mid", u"2"}), {u"leaf", u"3"});
  EXPECT_EQ(t.ExportText(csrcAll, ','), "Size,Name,,\r\n1,top,,\r\n2,,mid,\r\n3,,,leaf\r\n");
  EXPECT_EQ(t.ExportUnicode(csrcAll, u';'), u"Size;Name;;\r\n1;top;;\r\n2;;mid;\r\n3;;;leaf\r\n");
}

// Fault 2: texts escape &, <, >; attribute values &, <, "; nothing else changes.
TEST(GroveExport, HtmlEscapesTextsAndAttributeValues) {
  TExportTree t;
  t.Column(u"A & <B> \"c\"", 80);
  t.Add(nullptr, {u"x<y & z>w 'q' \"d\" é&amp;"});
  t.OnPaintText = [](TBaseGroveTree*, TCanvas* Canvas, PGroveNode, TColumnIndex, TVSTTextType) {
    Canvas->Font()->SetName("Odd \"Face\" & <Co>");
  };
  const std::string html = t.ExportHTML(csrcAll, u"Cap \"1\" & <2>");
  EXPECT_NE(html.find(" caption=\"Cap &quot;1&quot; &amp; &lt;2>\"border="), std::string::npos) << html;
  EXPECT_NE(html.find(">A &amp; &lt;B&gt; \"c\"</th>"), std::string::npos) << html;
  EXPECT_NE(html.find(">x&lt;y &amp; z&gt;w 'q' \"d\" é&amp;amp;</td>"), std::string::npos) << html;
  EXPECT_NE(html.find(" style=\"{font: 8pt &quot;Odd &quot;Face&quot; &amp; &lt;Co>&quot;;color:#000000;}\" height="),
            std::string::npos)
      << html;
}

TEST(GroveExport, PythonCsvReadsBackTheCells) {
  REQUIRE_TOOL("/usr/bin/python3");
  TSample s;
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.file("table.csv"), s.Tree.ExportText(csrcAll, ','));
  testsupport::WriteAll(dir.file("table.txt"), Block(s.Tree.RenderFormatToGlobal(CF_TEXT, csrcAll)));
  const std::string script = R"(import csv, sys
data = open(sys.argv[1], 'rb').read().rstrip(b'\0').decode('utf-8')
import io
for row in csv.reader(io.StringIO(data, newline=''), delimiter=sys.argv[2]):
    print(' '.join('.' + f.encode('utf-8').hex().upper() for f in row))
)";
  const std::string expected = HexRows(s.Cells(true));
  EXPECT_EQ(RunPython(dir, script, dir.file("table.csv") + " ,"), expected);
  EXPECT_EQ(RunPython(dir, script, dir.file("table.txt") + " \"$(printf '\\t')\""), expected);
  // UTF-16 text, with the selection as source.
  s.Tree.TreeOptions()->SetSelectionOptions({toMultiSelect});
  s.Tree.SetSelected(s.A1, true);
  s.Tree.SetSelected(s.B, true);
  const std::u16string unicode = s.Tree.ExportUnicode(csrcSelected, u',');
  testsupport::WriteAll(dir.file("unicode.csv"), Utf8(unicode));
  std::vector<Row> selected = s.Cells(true);
  selected.erase(selected.begin() + 3);  // A1a
  selected.erase(selected.begin() + 1);  // A
  for (Row& row : selected) row.erase(row.begin() + 2);  // deepest level not in the source
  EXPECT_EQ(RunPython(dir, script, dir.file("unicode.csv") + " ,"), HexRows(selected));
}

TEST(GroveExport, HtmlParserFindsTheTexts) {
  REQUIRE_TOOL("/usr/bin/python3");
  TSample s;
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.file("table.html"), Block(s.Tree.RenderFormatToGlobal(CF_HTML, csrcAll)));
  // The cells' texts in order, indentation cells (a lone no-break space) left out.
  const std::string script = R"(import sys
from html.parser import HTMLParser
class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells, self.cell, self.rows = [], None, []
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.cells = []
        if tag in ('td', 'th'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            if self.cell != '\xa0': self.cells.append(self.cell)
            self.cell = None
        if tag == 'tr': self.rows.append(self.cells)
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
data = open(sys.argv[1], 'rb').read().rstrip(b'\0').decode('utf-8')
start = int(data[data.index('StartFragment:') + 14:][:8])
end = int(data[data.index('EndFragment:') + 12:][:8])
p = Cells()
p.feed(data.encode('utf-8')[start:end].decode('utf-8'))
for row in p.rows:
    print(' '.join('.' + f.encode('utf-8').hex().upper() for f in row))
)";
  std::vector<Row> expected = {{u"Title", u"Genre", u"Artist", u"Year, \"Q\""}};
  for (PGroveNode node : {s.A, s.A1, s.A1a, s.B}) {
    const Row& r = s.Tree.Texts.at(node);
    expected.push_back({r[0], r[3], r[2], r[4]});
  }
  EXPECT_EQ(RunPython(dir, script, dir.file("table.html")), HexRows(expected));
}

TEST(GroveExport, UnrtfPrintsTheTextsInOrder) {
  REQUIRE_TOOL("/usr/bin/python3");
  REQUIRE_TOOL("unrtf");
  TSample s;
  testsupport::TempDir dir;
  testsupport::WriteAll(dir.file("table.rtf"), s.Tree.ExportRTF(csrcAll));
  // unrtf's plain text shows "?" for every \u character; its HTML gives each UTF-16 unit as
  // a character reference, which the script joins back into text.
  const std::string script = R"(import html.entities, re, subprocess, sys
out = subprocess.run(['unrtf', '--html', sys.argv[1]], capture_output=True, check=True).stdout.decode('latin-1')
body = re.sub(r'<[^>]*>', '', out[out.index('<body'):])
def unit(m):
    ref = m.group(1)
    if ref.startswith('#'): return chr(int(ref[1:]))
    return chr(html.entities.name2codepoint[ref])
text = re.sub(r'&(#?\w+);', unit, body)
sys.stdout.buffer.write(text.encode('utf-16', 'surrogatepass').decode('utf-16').encode('utf-8'))
)";
  const std::string out = RunPython(dir, script, dir.file("table.rtf"));
  std::size_t at = 0;
  for (const Row& row : s.Cells(true))
    for (const std::u16string& cell : row) {
      if (cell.empty()) continue;
      const std::string text = Utf8(cell);
      const std::size_t found = out.find(text, at);
      ASSERT_NE(found, std::string::npos) << "'" << text << "' after " << at << " in:\n" << out;
      at = found + text.size();
    }
}

TEST(GroveExport, RendersTextFormatsForDataObjects) {
  TSample s;
  s.Tree.SetSelected(s.B, true);
  STGMEDIUM medium;
  FORMATETC format;
  format.cfFormat = CF_TEXT;
  // A drag renders the selection.
  ASSERT_EQ(s.Tree.RenderOLEData(format, medium, false), S_OK);
  EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(medium.pUnkForRelease, nullptr);
  EXPECT_EQ(Block(medium.hGlobal), s.Tree.ExportText(csrcSelected, '\t') + '\0');
  // The clipboard renders the cut or copied nodes: none until a copy is pending.
  format.cfFormat = CF_UNICODETEXT;
  ASSERT_EQ(s.Tree.RenderOLEData(format, medium, true), S_OK);
  EXPECT_EQ(Block(medium.hGlobal).size(), 2 * s.Tree.ExportUnicode(csrcSelected, u'\t').find(u'\n') + 4);
  s.A1->States |= nsCutOrCopy;
  s.Tree.DoStateChange({TGroveTreeState::CopyPending});
  ASSERT_EQ(s.Tree.RenderOLEData(format, medium, true), S_OK);
  const std::u16string copied = s.Tree.ExportUnicode(csrcCutCopy, u'\t');
  EXPECT_NE(copied.find(u"Jazz;Blues"), std::u16string::npos);
  EXPECT_EQ(Block(medium.hGlobal), std::string(reinterpret_cast<const char*>(copied.c_str()), 2 * copied.size() + 2));
  // Nothing to render: a tree without columns and without a selection has no block.
  TExportTree bare;
  bare.Add(nullptr, {u"row"});
  format.cfFormat = CF_TEXT;
  EXPECT_EQ(bare.RenderFormatToGlobal(CF_TEXT, csrcSelected), nullptr);
  EXPECT_EQ(bare.RenderOLEData(format, medium, false), E_FAIL);
  EXPECT_EQ(medium.tymed, TYMED_NULL);
  // Formats it does not render, a medium it cannot give and a raising event: E_FAIL.
  format.cfFormat = CF_GROVETREE_REF;
  EXPECT_EQ(s.Tree.RenderOLEData(format, medium, false), E_FAIL);
  format.cfFormat = CF_HTML;
  format.tymed = TYMED_ISTREAM;
  EXPECT_EQ(s.Tree.RenderOLEData(format, medium, false), E_FAIL);
  format.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
  s.Tree.OnPaintText = [](TBaseGroveTree*, TCanvas*, PGroveNode, TColumnIndex, TVSTTextType) {
    throw Exception("paint failed");
  };
  EXPECT_EQ(s.Tree.RenderOLEData(format, medium, false), E_FAIL);
  EXPECT_EQ(medium.tymed, TYMED_NULL);
  // The font watch ended with the failed export.
  s.Tree.SetFontChanged(false);
  s.Tree.Canvas()->Font()->SetSize(20);
  EXPECT_FALSE(s.Tree.FontChanged());
}
