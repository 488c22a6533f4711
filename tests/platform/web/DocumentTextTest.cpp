// The document model against independent readers: the element walk of every fixture page
// against Python's html5lib, innerText against goldens made by headless Chromium
// (tests/support/make_innertext_goldens.py), outerHTML read back by Python's html.parser,
// and the encodings.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "platform/web/WebDocument.h"
#include "platform/web/WebText.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace web;

namespace {

// Pages and short markup strings are parsed into a TWebDocument here, and what comes back (element
// order, text, encoding, serialised HTML) is held against answers made elsewhere or written out by
// hand. The helpers form one path: FixturePages lists the files, Load reads one with the content
// type its side file asks for, and Walk flattens the parsed tree into a line of tag names, so that
// comparing trees becomes comparing strings. The tests that ask Python put all their pages into a
// single command and match its output lines back to pages by file name or by position. The
// remaining tests use inline markup, or a tree built node by node.
fs::path SiteDir() { return testsupport::DataDir() / "web" / "site"; }

// The pages of every site folder (the forms' too).
std::vector<fs::path> FixturePages() {
  std::vector<fs::path> pages;
  for (const char* site : {"site", "forms"}) {
    for (const auto& entry : fs::directory_iterator(testsupport::DataDir() / "web" / site)) {
      // This filter also leaves out the ".charset" side files that ContentTypeOf looks for, since
      // the extension of "a.html.charset" is ".charset".
      if (entry.path().extension() == ".html") pages.push_back(entry.path());
    }
  }
  // directory_iterator gives entries in no specified order; sorting makes the command line and the
  // order of failures the same on each run.
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The pages whose innerText differs from a browser's on purpose (docs/webview.md), and
// the form pages, whose controls a browser shows as text.
bool HasNoGolden(const fs::path& page) {
  return page.filename() == "hidden_class.html" || page.filename() == "controls.html" ||
      page.parent_path().filename() == "forms";
}

// The side file's name is the whole page name plus ".charset" ("a.html" gives "a.html.charset"),
// because += on a path appends without a separator and keeps the old extension. Without a side
// file the header names no charset, which leaves the choice to the page's own bytes.
std::string ContentTypeOf(const fs::path& page) {
  fs::path charset = page;
  charset += ".charset";
  if (!fs::exists(charset)) return "text/html";
  // Trailing line ends are stripped below, or they would become part of the charset label in the
  // header.
  std::string name = testsupport::ReadAll(charset);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return "text/html; charset=" + name;
}

// The URL holds the bare file name at the server's root, whichever folder the page came from.
std::shared_ptr<TWebDocument> Load(const fs::path& page) {
  return TWebDocument::FromBytes(testsupport::ReadAll(page), ContentTypeOf(page),
                                 "http://127.0.0.1/" + page.filename().string());
}

// The names come out in the order of Elements, in upper case and parted by single spaces, as in
// "HTML HEAD BODY P". Depth is not recorded: a B inside a P and a B after it give the same walk.
// Text nodes do not appear.
std::string Walk(const TWebDocument& doc) {
  std::string walk;
  for (TWebNode* e : doc.Elements) walk += (walk.empty() ? "" : " ") + Utf16ToUtf8(e->tagName());
  return walk;
}

// Debian's Python, where html5lib and lxml are installed.
const char* kPython = "/usr/bin/python3";

// The script sits beside the test sources, not under the data folder, hence the step up to the
// parent.
std::string Script() { return (testsupport::DataDir().parent_path() / "platform/web/html5lib_walk.py").string(); }

TEST(DocumentText, EveryFixtureWalksAsHtml5libDoes) {
  std::string command = std::string(kPython) + " '" + Script() + "'";
  // The quotes keep a path with spaces in it as one argument.
  for (const fs::path& page : FixturePages()) command += " '" + page.string() + "'";
  std::string out;
  ASSERT_EQ(testsupport::Run(command, &out), 0);
  std::map<std::string, std::string> expected;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Each output line is a file name, a tab and the walk.
    size_t tab = line.find('\t');
    expected[line.substr(0, tab)] = line.substr(tab + 1);
  }
  // The map is keyed by file name alone, so this fails when the script skips a page and also when
  // two site folders hold pages of the same name, which would share one entry.
  ASSERT_EQ(expected.size(), FixturePages().size());
  for (const fs::path& page : FixturePages()) {
    EXPECT_EQ(Walk(*Load(page)), expected[page.filename().string()]) << page.filename();
  }
}

// A template's contents live in its content fragment: no walk, text or search meets
// them; writing the template out shows them.
TEST(DocumentText, TemplateContentsStayOutsideTheTree) {
  auto doc =
      TWebDocument::FromHtml("<body><p>a</p><template><p id=t>in <b>side</b></p></template>z</body>", "http://h/");
  EXPECT_EQ(Walk(*doc), "HTML HEAD BODY P TEMPLATE");
  const TWebNode* body = doc->First("body");
  ASSERT_TRUE(body);
  // TextContent joins the text nodes as they are, while innerText on the next line adds the blank
  // line that a paragraph puts between itself and what follows.
  EXPECT_EQ(body->TextContent(), "az");
  EXPECT_EQ(Utf16ToUtf8(body->innerText()), "a\n\nz");
  // Only the outer P counts; finding 2 would mean the search had entered the template.
  EXPECT_EQ(body->Descendants("p").size(), 1u);
  const TWebNode* t = doc->First("template");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Children.empty());
  ASSERT_TRUE(t->Content);
  ASSERT_EQ(t->Content->Children.size(), 1u);
  EXPECT_EQ(t->Content->Children[0]->Tag, "p");
  EXPECT_EQ(Utf16ToUtf8(t->outerHTML()), "<template><p id=\"t\">in <b>side</b></p></template>");
}

TEST(DocumentText, WalkOfTrickyMarkupMatchesHtml5lib) {
  // Implied TBODY, unclosed P/LI/TD, misnesting, a table inside a table, stray table
  // content, SVG inside HTML: each through both parsers.
  const char* kPages[] = {
      "<table><tr><td>a<td>b</table>",
      "<p>one<p>two<div>three</div><li>four<li>five",
      "<b><p>x</b>y</p>",
      "<a href=1>one<a href=2>two</a>",
      "<table><tr><td><table><tr><td>in</table></td></tr></table>",
      "<table><b>stray</b><tr><td>x</td></tr></table>",
      "<div><svg><foreignObject><p>f</p></foreignObject><circle/></svg></div>",
      "<select><option>a<option>b</select><form><input></form>",
      "<h1><h2>nested heading</h1></h2>",
      "<ul><li>a<ul><li>b</ul><li>c</ul>",
      "<div><template><p>in</p><b>x</b></template><i>out</i></div>",
  };
  testsupport::TempDir dir;
  std::string command = std::string(kPython) + " '" + Script() + "'";
  for (size_t i = 0; i < std::size(kPages); ++i) {
    // The files are named p0, p1 and so on, but the loop below pairs results with pages by
    // position, so the script must print one line per argument, in argument order.
    testsupport::WriteAll(dir.file("p" + std::to_string(i)), kPages[i]);
    command += " '" + dir.file("p" + std::to_string(i)) + "'";
  }
  std::string out;
  ASSERT_EQ(testsupport::Run(command, &out), 0);
  std::istringstream lines(out);
  size_t i = 0;
  for (std::string line; std::getline(lines, line); ++i) {
    // Stops before kPages is read past its end if the script prints more lines than there are
    // pages; the check after the loop catches too few.
    ASSERT_LT(i, std::size(kPages));
    EXPECT_EQ(Walk(*TWebDocument::FromHtml(kPages[i], "http://h/")), line.substr(line.find('\t') + 1)) << kPages[i];
  }
  EXPECT_EQ(i, std::size(kPages));
}

TEST(DocumentText, InnerTextOfBodyAndEveryTbodyMatchesTheGoldens) {
  fs::path goldens = testsupport::DataDir() / "web" / "innertext";
  int compared = 0;
  for (const fs::path& page : FixturePages()) {
    std::string stem = page.stem().string();
    if (HasNoGolden(page)) continue;
    auto doc = Load(page);
    EXPECT_EQ(InnerText(*doc->First("body")), testsupport::ReadAll(goldens / (stem + ".body.txt"))) << stem;
    int n = 0;
    for (TWebNode* e : doc->Elements) {
      if (!e->Is("tbody")) continue;
      // Golden numbers start at 1 and follow document order over the whole page, so a TBODY in a
      // nested table takes a number too.
      fs::path golden = goldens / (stem + ".tbody" + std::to_string(++n) + ".txt");
      ASSERT_TRUE(fs::exists(golden)) << golden;
      EXPECT_EQ(InnerText(*e), testsupport::ReadAll(golden)) << golden.filename();
    }
    // The number after the last one used must have no file: a page with two TBODYs fails if a
    // ".tbody3.txt" exists. This catches a parser that loses a table body, which the loop alone
    // would not notice.
    EXPECT_FALSE(fs::exists(goldens / (stem + ".tbody" + std::to_string(n + 1) + ".txt"))) << stem;
    ++compared;
  }
  // Without a lower bound the test would pass with an empty fixture folder, having compared
  // nothing.
  EXPECT_GE(compared, 12);
}

TEST(DocumentText, PagesWhereTheRulesDifferOnPurposeGiveTheirWrittenText) {
  // The simplifications docs/webview.md lists, each with the text written there: page
  // style sheets are not consulted; form controls give nothing but a BUTTON's content.
  const std::pair<const char*, const char*> cases[] = {
      {"hidden_class.html", "Shown\n\nHidden by a style sheet\n\nAlso shown"},
      {"controls.html", "Before Press me after"},
  };
  for (const auto& [page, expected] : cases) {
    EXPECT_EQ(InnerText(*Load(SiteDir() / page)->First("body")), expected) << page;
    // Keeps the golden folder in step with HasNoGolden: a golden for one of these pages would
    // never be compared.
    EXPECT_FALSE(fs::exists(testsupport::DataDir() / "web/innertext" / (fs::path(page).stem().string() + ".body.txt")));
  }
}

TEST(DocumentText, EncodingsGiveTheSameText) {
  // The two arrays run in parallel: page i must report encoding i.
  const char* kPages[] = {"enc_1252_header.html", "enc_1252_meta.html", "enc_1252_httpequiv.html", "enc_utf8_bom.html"};
  const char* kEncodings[] = {"windows-1252", "windows-1252", "windows-1252", "UTF-8"};
  for (size_t i = 0; i < std::size(kPages); ++i) {
    auto doc = Load(SiteDir() / kPages[i]);
    EXPECT_EQ(doc->Encoding, kEncodings[i]) << kPages[i];
    // U+0436 has no byte in windows-1252, so pages in that encoding can only carry it as a
    // character reference. The text therefore checks byte decoding and reference expansion
    // together.
    EXPECT_EQ(doc->body()->innerText(), u"caf\u00e9 \u20ac \u0436") << kPages[i];
    // The document keeps the bytes as they were read, before any decoding.
    EXPECT_EQ(doc->OriginalBytes, testsupport::ReadAll(SiteDir() / kPages[i]));
  }
}

TEST(DocumentText, SniffingOrderIsBomThenHeaderThenMetaThenWindows1252) {
  struct Case {
    const char* Bytes;
    const char* ContentType;
    const char* Expected;
  };
  // Each row sets sources against each other: the byte order mark beats both header and meta, and
  // the header beats meta. Labels are mapped to encoding names (latin1 gives windows-1252), a meta
  // tag claiming utf-16 counts as UTF-8, and an unknown label is passed over, so two bogus ones
  // end at the default.
  const Case cases[] = {
      {"\xEF\xBB\xBF<meta charset=koi8-r>", "text/html; charset=windows-1251", "UTF-8"},
      {"<meta charset=koi8-r>", "text/html; charset=\"windows-1251\"", "windows-1251"},
      {"<meta charset=koi8-r>", "text/html", "koi8-r"},
      {"<meta http-equiv='content-type' content='text/html;charset=utf-8'>", "text/html", "UTF-8"},
      {"<meta charset=latin1>", "", "windows-1252"},
      {"<meta charset=utf-16>", "", "UTF-8"},
      {"<p>nothing</p>", "text/html", "windows-1252"},
      {"<meta charset=no-such-thing>", "text/html; charset=bogus", "windows-1252"},
  };
  for (const Case& c : cases) EXPECT_EQ(SniffEncoding(c.Bytes, c.ContentType), c.Expected) << c.Bytes;
  // A meta tag after the first 1024 bytes is not seen.
  EXPECT_EQ(SniffEncoding(std::string(1100, ' ') + "<meta charset=utf-8>", ""), "windows-1252");
  // windows-1252's holes are C1 controls; broken UTF-8 becomes U+FFFD.
  EXPECT_EQ(DecodeToUtf8("\x81\x80", "windows-1252"), "\xC2\x81\xE2\x82\xAC");
  // (A truncated sequence at the end is one U+FFFD, as the Encoding standard counts it.)
  EXPECT_EQ(DecodeToUtf8("a\xC3(\xF0\x9F", "UTF-8"), "a\xEF\xBF\xBD(\xEF\xBF\xBD");
  // These bytes would decode to the surrogate U+D800. Only the first three bytes of the result are
  // compared, so the number of replacement characters is left open.
  EXPECT_EQ(DecodeToUtf8("\xED\xA0\x80x", "UTF-8").substr(0, 3), "\xEF\xBF\xBD") << "no surrogates pass";
  // The euro sign has the byte 0x80; U+0436 has none, so it is written as a decimal reference,
  // 0x436 being 1078.
  EXPECT_EQ(EncodeFromUtf8("\xE2\x82\xAC\xD0\xB6", "windows-1252"), "\x80&#1078;");
}

TEST(DocumentText, OuterHtmlReadsBackAsTheSameElements) {
  testsupport::TempDir dir;
  std::string command = std::string(kPython) + " '" + Script() + "' --starttags";
  std::map<std::string, std::string> walks;
  for (const fs::path& page : FixturePages()) {
    auto doc = Load(page);
    std::string html = OuterHtml(*doc->First("html"));
    std::string name = page.filename().string();
    testsupport::WriteAll(dir.file(name), html);
    command += " '" + dir.file(name) + "'";
    // The file name is both the key here and the name of the temporary file, so it ties a line of
    // the script's output to its page.
    walks[name] = Walk(*doc);
    // Our own parser reads it back to the same walk and text.
    auto again = TWebDocument::FromHtml(html, doc->Url);
    EXPECT_EQ(Walk(*again), walks[name]) << name;
    EXPECT_EQ(InnerText(*again->First("body")), InnerText(*doc->First("body"))) << name;
  }
  std::string out;
  ASSERT_EQ(testsupport::Run(command, &out), 0);
  std::istringstream lines(out);
  size_t seen = 0;
  for (std::string line; std::getline(lines, line); ++seen) {
    size_t tab = line.find('\t');
    EXPECT_EQ(line.substr(tab + 1), walks[line.substr(0, tab)]) << line.substr(0, tab);
  }
  // Makes sure that each page written was also reported, since the loop checks only the lines that
  // arrive.
  EXPECT_EQ(seen, walks.size());
}

TEST(DocumentText, SerialisationEscapesAsTheStandardSays) {
  auto doc = TWebDocument::FromHtml(
      "<p title='a\"b&amp;c'>x &lt; y &amp;&nbsp;z<br><script>if (a < b) {}</script><!--note--></p>", "http://h/");
  // Attributes are written in double quotes whatever the source used, so the inner quote must
  // become &quot;. A no-break space comes out as &nbsp;, and script text stays raw, because a
  // parser does not expand references there.
  EXPECT_EQ(OuterHtml(*doc->First("p")),
            "<p title=\"a&quot;b&amp;c\">x &lt; y &amp;&nbsp;z<br><script>if (a < b) {}</script><!--note--></p>");
}

TEST(DocumentText, TextAndImageDocumentsAndTheSurface) {
  auto text = TWebDocument::FromBytes("Plain <b>text</b>\n  kept", "text/plain", "http://h/notes.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Kind, TDocumentKind::PlainText);
  EXPECT_EQ(Walk(*text), "HTML HEAD BODY PRE");
  // The markup characters of a plain text file are text, and the PRE keeps its line break and
  // spaces.
  EXPECT_EQ(text->body()->innerText(), u"Plain <b>text</b>\n  kept");
  // Four bytes are no complete picture, yet the document is built: the content type decides, and
  // the page is just an IMG in a BODY.
  auto image = TWebDocument::FromBytes("\x89PNG", "image/png", "http://h/img/cover.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(Walk(*image), "HTML HEAD BODY IMG");
  EXPECT_EQ(image->First("img")->asImg()->nameProp(), u"cover.png");
  // A type that cannot be shown as a document gives a null pointer.
  EXPECT_FALSE(TWebDocument::FromBytes("%PDF", "application/pdf", "http://h/x.pdf"));

  auto doc = TWebDocument::FromHtml(
      "<html><head><title> A \n title </title><base href='/base/'></head><body>"
      "<a id=l href='page.html?x=1#f'>link</a><a id=n>no href</a><img src='../img/big_cover_0001.jpg?s=2#t'>"
      "<table id=t><thead><tr><th>h</tr></thead><tr><td>1<td>2</tr><tr><td><table><tr><td>in</table></table>"
      "</body></html>",
      "http://site.test/dir/index.html");
  EXPECT_EQ(doc->title(), u"A title");
  EXPECT_EQ(doc->URL(), u"http://site.test/dir/index.html");
  EXPECT_EQ(doc->charset(), u"UTF-8");
  auto all = doc->all();
  ASSERT_GT(all->length(), 0);
  // An index equal to the length is out of range and gives null instead of failing.
  EXPECT_EQ(all->item(all->length()), nullptr);
  std::vector<IHTMLElement*> anchors;
  for (long i = 0; i < all->length(); ++i) {
    if (all->item(i)->asAnchor()) anchors.push_back(all->item(i));
  }
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_EQ(anchors[0]->asAnchor()->href(), u"http://site.test/base/page.html?x=1#f");
  EXPECT_EQ(anchors[0]->toString(), u"http://site.test/base/page.html?x=1#f");
  EXPECT_EQ(anchors[1]->asAnchor()->href(), u"");
  EXPECT_EQ(anchors[1]->toString(), u"[object]");
  EXPECT_EQ(doc->body()->toString(), u"[object]");
  IHTMLImgElement* img = doc->First("img")->asImg();
  EXPECT_EQ(img->src(), u"http://site.test/img/big_cover_0001.jpg?s=2#t");
  // The query and fragment are dropped before the last path segment is taken.
  EXPECT_EQ(img->nameProp(), u"big_cover_0001.jpg");
  IHTMLTableElement* table = doc->First("table")->asTable();
  auto rows = table->rows();
  // One row from THEAD and two from the implied TBODY. Indexes start at 0, so item(1) below is the
  // row holding 1 and 2.
  ASSERT_EQ(rows->length(), 3) << "the inner table's row is not the outer table's";
  EXPECT_EQ(rows->item(1)->asTableRow()->cells()->length(), 2);
  EXPECT_EQ(rows->item(1)->asTableRow()->cells()->item(1)->innerText(), u"2");
  EXPECT_EQ(doc->First("tbody")->tagName(), u"TBODY");
  // The as... calls give null when the element is of another type, which is how the anchors were
  // picked out above.
  EXPECT_EQ(doc->First("td")->asTable(), nullptr);
}

TEST(DocumentText, InnerTextRules) {
  struct Case {
    const char* Html;
    const char* Expected;
  };
  // Each rule of docs/webview.md, on the BODY.
  const Case cases[] = {
      {"  a  \n  b  ", "a b"},
      {"<span>a </span> <span> b</span>", "a b"},
      {"a<br>b<br><br>c", "a\nb\n\nc"},
      {"<pre> a \n  b </pre>", " a \n  b "},
      {"<p>a</p><p>b</p>", "a\n\nb"},
      {"<div>a</div><div>b</div>", "a\nb"},
      {"<div><p>a</p></div><div>b</div>", "a\n\nb"},
      {"<h1>T</h1>x", "T\nx"},
      {"<ul><li>a<li>b</ul>", "a\nb"},
      {"<table><tr><td>a<td>b<tr><td>c<td>d</table>", "a\tb\nc\td"},
      {"x<script>no</script><style>no</style><template>no</template>y", "xy"},
      {"a<span hidden>no</span>b<span style='display:none'>no</span>c", "abc"},
      {"<span style='DISPLAY: None !important'>no</span>v", "v"},
      {"<span style='display:none; display:inline'>yes</span>", "yes"},
      {"a<input value=no><img alt=no><select><option>no</select><textarea>no</textarea>b", "ab"},
      {"<button>push <b>me</b></button>", "push me"},
      {"<input type=hidden value=x>k", "k"},
      {"<div></div><div></div>a<div></div>", "a"},
      {"\xC2\xA0"
       "a\xC2\xA0",
       "\xC2\xA0"
       "a\xC2\xA0"},
  };
  // The cases show how breaks combine: a P asks for a blank line and a DIV for a single line end,
  // and where they meet the larger wins, so "<div><p>a</p></div><div>b</div>" has one blank line.
  // Breaks at the start or end of the result are dropped, and no-break spaces are not collapsed.
  for (const Case& c : cases) {
    auto doc = TWebDocument::FromHtml(std::string("<body>") + c.Html, "http://h/");
    EXPECT_EQ(InnerText(*doc->First("body")), c.Expected) << c.Html;
  }
  // An element that is not rendered itself gives its descendant text.
  auto doc = TWebDocument::FromHtml("<div hidden>  a <b>b</b> </div><title>T</title>", "http://h/");
  // The spaces stay uncollapsed here, unlike in the rendered cases above.
  EXPECT_EQ(InnerText(*doc->First("div")), "  a b ");
  EXPECT_EQ(InnerText(*doc->First("title")), "T");
}

TEST(DocumentText, DeepNestingNeitherOverflowsNorLosesText) {
  // Through the parser (whose own cost grows with the square of the depth: pages past 512
  // levels are refused) …
  std::string html;
  // 500 levels stay below the limit of 512.
  for (int i = 0; i < 500; ++i) html += "<div>";
  html += "deep";
  auto parsed = TWebDocument::FromHtml(html, "http://h/");
  EXPECT_EQ(InnerText(*parsed->First("body")), "deep");
  // … and a tree built directly, far deeper than a thread's stack could recurse.
  auto doc = TWebDocument::FromHtml("<body>", "http://h/");
  TWebNode* at = doc->First("body");
  for (int i = 0; i < 200000; ++i) {
    auto child = std::make_unique<TWebNode>(doc.get(), TNodeKind::Element);
    // Even steps make a DIV and odd ones a SPAN. The last step, 199999, is odd, so the text ends
    // up in a SPAN, which the last check relies on.
    child->Tag = i % 2 ? "span" : "div";
    child->Parent = at;
    at->Children.push_back(std::move(child));
    // The parent's Children own the node; the raw pointer is taken again after the move, since
    // child is empty by then.
    at = at->Children.back().get();
  }
  auto text = std::make_unique<TWebNode>(doc.get(), TNodeKind::Text);
  text->Text = "bottom";
  text->Parent = at;
  at->Children.push_back(std::move(text));
  // The nodes were linked in by hand, so Elements has to be rebuilt before it is counted: 200000
  // new ones plus HTML, HEAD and BODY.
  doc->Reindex();
  EXPECT_EQ(doc->Elements.size(), 200003u);
  // Rendering, text gathering, serialising and finally destroying the document must each get
  // through this chain without a stack frame per level.
  EXPECT_EQ(InnerText(*doc->First("body")), "bottom");
  EXPECT_EQ(doc->First("body")->TextContent(), "bottom");
  EXPECT_NE(OuterHtml(*doc->First("html")).find("<span>bottom</span>"), std::string::npos);
}

}  // namespace
