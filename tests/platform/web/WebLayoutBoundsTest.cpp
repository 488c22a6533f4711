// Hostile pages against the layout's bounds: what sizes a table's grid clamped as browsers
// clamp it, text runs, markup and style rules capped before litehtml sees them, and the
// budget of work and memory looked at in every phase, each page either laid out (what was
// left out noted at its end) or given up with the reason the page then shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/web/WebPaint.h"
#include "tests/platform/gui/Golden.h"

using namespace web;

namespace weblayoutboundstest {

const std::string kCutNote = "This page is too long to lay out: the rest of it is not shown.";
const std::string kTooLong = "page too complex: its layout takes too long";
const std::string kTooBig = "page too complex: its layout takes too much memory";

std::shared_ptr<TWebDocument> Parsed(const std::string& html) {
  auto doc = TWebDocument::FromHtml(html, "http://h/");
  EXPECT_EQ(doc->Refusal, "");
  return doc;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::size_t Count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

TEST(WebLayoutBoundsTest, SpansAreGivenAsBrowsersReadThem) {
  struct Case {
    const char* Html;
    const char* Given;  // "" when the attribute is not given at all
  };
  const Case cases[] = {
      {"<table><tr><td colspan=2147483647>y</td></tr></table>", "colspan=\"1000\""},
      {"<table><tr><td colspan=1000000>y", "colspan=\"1000\""},
      {"<table><tr><td colspan=99999999999999999999>y", "colspan=\"1000\""},
      {"<table><tr><td colspan=' +7x'>y", "colspan=\"7\""},
      {"<table><tr><td colspan=0>y", "colspan=\"1\""},
      {"<table><tr><td colspan=-3>y", "colspan=\"1\""},
      {"<table><tr><th colspan=abc>y", "colspan=\"1\""},
      {"<table><tr><td rowspan=70000>y", "rowspan=\"65534\""},
      // 0: to the end of the row group (litehtml does not know it).
      {"<table><tr><td rowspan=0>y", "rowspan=\"1\""},
      {"<table><tr><td rowspan=0>y<tr><td>z<tr><td>w</table>", "rowspan=\"3\""},
      {"<table><tr><td>a<tr><th rowspan=' 0'>y<tr><td>z</table>", "rowspan=\"2\""},
      {"<table><thead><tr><td rowspan=0>h<tr><td>i</thead><tbody><tr><td>b<tr><td>c</table>", "rowspan=\"2\""},
      {"<table><tr><td rowspan=-1>y", "rowspan=\"1\""},
      {"<table><col span=99999><tr><td>y", "span=\"1000\""},
      {"<table><colgroup span=0><tr><td>y", "span=\"1\""},
      // Only cells span (litehtml would read it on anything a style sheet shows as a cell).
      {"<div colspan=100000 rowspan=100000 style='display:table-cell'>y</div>", ""},
      {"<table><tr><td span=5000>y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Html);
    std::string m = PageMarkup(*Parsed(c.Html));
    if (*c.Given) {
      EXPECT_NE(m.find(std::string(" ") + c.Given), std::string::npos) << m;
    } else {
      EXPECT_EQ(m.find("span="), std::string::npos) << m;
    }
  }
}

TEST(WebLayoutBoundsTest, HostilePagesLayOutWithinTheBudgetOrSaySo) {
  struct Case {
    const char* Name;
    std::string Html;
    std::string Refusal;  // what the page shows instead, "" when laid out
    bool Cut;  // laid out in part, with the note
  };
  std::string words;
  for (int i = 0; words.size() < (3u << 20); ++i) words += "word" + std::to_string(i % 97) + " ";
  std::string rules;
  for (int i = 0; i < 20000; ++i) rules += "div.c" + std::to_string(i) + " div { color: red }\n";
  std::string divs;
  for (int i = 0; i < 150; ++i) divs += "<div class=c" + std::to_string(i) + ">";
  // Custom properties each twice the next: substituted in full they would double 40 times.
  std::string chainUp = "<p style='", chainDown = "<p style='", nested;
  for (int i = 0; i < 40; ++i)
    chainUp +=
        "--v" + std::to_string(i) + ": var(--v" + std::to_string(i + 1) + ") var(--v" + std::to_string(i + 1) + "); ";
  chainUp += "--v40: 1px; margin-left: var(--v0)'>x</p>";
  chainDown += "--v40: 1px; ";
  for (int i = 39; i >= 0; --i)
    chainDown +=
        "--v" + std::to_string(i) + ": var(--v" + std::to_string(i + 1) + ") var(--v" + std::to_string(i + 1) + "); ";
  chainDown += "margin-left: var(--v0)'>x</p>";
  nested = "<div style='--v0: 1px'>";
  for (int i = 1; i <= 40; ++i)
    nested += "<div style='--v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ") var(--v" +
        std::to_string(i - 1) + ")'>";
  nested += "<p style='margin-left: var(--v40)'>x</p>";
  // One descendant selector of 5,000 parts and 20,000 rules over 200 nested DIVs.
  std::string longSelector;
  for (int i = 0; i < 5000; ++i) longSelector += i % 2 ? "div " : "span ";
  std::string manyRules = "<style>" + longSelector + "{ color: red }\n";
  for (int i = 1; i < 20000; ++i) manyRules += "div.c" + std::to_string(i) + " div { color: red }\n";
  manyRules += "</style><p>text</p>" + Repeat("<div>", 200) + "x";
  const Case cases[] = {
      {"3,000 rows of cells spanning to the row group's end", "<table>" + Repeat("<tr><td rowspan=0>x", 3000), kTooBig,
       false},
      {"custom properties doubling, the first declared first", chainUp, "", false},
      {"custom properties doubling, the last declared first", chainDown, "", false},
      {"custom properties doubling down 40 nested DIVs", nested, "", false},
      // Each descendant rule walks every ancestor of every DIV: past the matches allowed.
      {"a 5,000-part selector and 20,000 rules over 200 nested DIVs", manyRules, kTooLong, false},
      {"100,000 floats", Repeat("<p style='float: left'>f</p>", 100000), kTooLong, true},
      {"a cell spanning 2^31 columns", "<table><tr><td colspan=2147483647>y</td></tr></table>", "", false},
      {"a cell spanning a million columns", "<table><tr><td colspan=1000000>y</td></tr></table>", "", false},
      {"21 rows of cells spanning 100,000 columns",
       "<table>" + Repeat("<tr><td colspan=100000>y</td></tr>", 21) + "</table>", "", false},
      {"3 MB of words in one P", "<p>" + words + "</p>", "", true},
      {"1 MB of tabs in a PRE", "<pre>" + std::string(1u << 20, '\t') + "</pre>", "", true},
      {"20,000 style rules over 150 nested DIVs", "<style>" + rules + "</style>" + divs + "text", kTooLong, false},
      {"a grid of 2,001 rows by 1,000 columns", "<table><tr><td colspan=1000>y" + Repeat("<tr>", 2000), kTooBig, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = Parsed(c.Html);
    std::string m = PageMarkup(*doc);
    EXPECT_EQ(m.find(kCutNote) != std::string::npos, c.Cut);
    TWebPage page(doc);
    // What decides is the budget's counts, not the clock: a page that keeps within them is
    // given ten times the time, so a slow machine (a sanitizer build, a loaded one) does not
    // refuse it; one past them is refused whatever the clock says.
    if (c.Refusal.empty()) page.LayoutSeconds = 10 * kLayoutSeconds;
    page.Layout(800, 600);
    EXPECT_EQ(page.LayoutRefusal(), c.Refusal);
    if (c.Refusal.empty()) {
      // The first cell or paragraph has its box.
      const TWebNode* first = doc->First("td") ? doc->First("td")
          : doc->First("p")                    ? doc->First("p")
                                               : doc->First("pre");
      RECT box = page.BoxOf(first);
      EXPECT_GT(box.right, box.left);
      EXPECT_GT(box.bottom, box.top);
    } else {
      // The page shown is the short one saying why.
      EXPECT_EQ(page.BoxOf(doc->First("div")).right, 0);
    }
    // Laid out again at another width, within the same bounds.
    page.Layout(500, 400);
    EXPECT_EQ(page.LayoutRefusal(), c.Refusal);
  }
}

TEST(WebLayoutBoundsTest, StyleRulesPastTheSelectorCapAreLeftOut) {
  // 15,000 rules of two selectors each, inside an @media block, in two sheets.
  std::string sheet =
      "<style>/* { */ @media screen { " + Repeat("p.a, /* , */ p[title=\"x,{\"] { color: red }\n", 15000) + "}</style>";
  auto doc = Parsed(sheet + "<style>em { color: blue }</style><p class=a>text");
  std::string m = PageMarkup(*doc);
  // 10,000 rules (20,000 selectors) are kept; the block left open is closed.
  EXPECT_EQ(Count(m, "{ color: red }"), 10000u);
  EXPECT_NE(m.find("{ color: red }}</style>"), std::string::npos);
  EXPECT_EQ(m.find("color: blue"), std::string::npos);
  TWebPage page(doc);
  page.Layout(800, 600);
  EXPECT_EQ(page.LayoutRefusal(), "");
}

TEST(WebLayoutBoundsTest, SelectorsChainingMoreThan64PartsMatchNothing) {
  auto chain = [](int parts, const char* join) {
    std::string s = "div";
    for (int i = 1; i < parts; ++i) s += std::string(join) + (i % 2 ? "p" : "div");
    return s;
  };
  struct Case {
    std::string Rule;
    bool Kept;
  };
  const Case cases[] = {
      {chain(64, " ") + " { color: red }", true},
      {chain(65, " ") + " { color: red }", false},
      {chain(65, " > ") + " { color: red }", false},
      {chain(65, "+") + " { color: red }", false},
      {"em, " + chain(100, " ~ ") + " { color: red }", false},
      // Parts inside brackets, parentheses and strings are not chained.
      {"div:not(" + chain(100, " ") + ") { color: red }", true},
      {"a[title=\"" + chain(100, " ") + "\"] { color: red }", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rule.substr(0, 60));
    std::string m = PageMarkup(*Parsed("<style>" + c.Rule + "</style><p>x"));
    EXPECT_EQ(m.find(c.Rule) != std::string::npos, c.Kept);
    EXPECT_EQ(m.find("tvn-none { color: red }") != std::string::npos, !c.Kept) << m.substr(0, 200);
  }
}

TEST(WebLayoutBoundsTest, WhiteSpaceRunsAreGivenAsOneWhereTheyCollapse) {
  std::string m = PageMarkup(*Parsed("<p>a \t\n  b\n</p><pre>c \t\n d</pre><listing>e  f</listing>"));
  EXPECT_NE(m.find(">a b </p>"), std::string::npos) << m;
  EXPECT_NE(m.find(">c \t\n d</pre>"), std::string::npos) << m;
  EXPECT_NE(m.find(">e  f</listing>"), std::string::npos) << m;
  // A page whose own style may keep white space keeps it everywhere.
  std::string kept = PageMarkup(*Parsed("<p style='White-Space: pre'>a  \n b</p>"));
  EXPECT_NE(kept.find(">a  \n b</p>"), std::string::npos) << kept;
}

TEST(WebLayoutBoundsTest, BordersAndBackgroundsMillionsOfPixelsLongPaintOnlyWhatShows) {
  // Dotted and dashed sides two billion pixels long would take minutes drawn dash by dash.
  // Boxes below them lie past the range of int (litehtml's coordinates): drawn or hit-tested,
  // their edges are added wide (the sanitizers' build catches an overflow).
  auto doc = Parsed(
      "<div style='border: 1px dotted red; height: 2000000000px'>a</div>"
      "<div style='border: 1px dashed blue; width: 2000000000px'>b</div>"
      "<div style='border: 1px dotted; height: 2000000000px; background: yellow'><u>c</u>"
      "<ol><li>d</ol><input value=e><textarea>f\ng</textarea><select size=3><option>h</select></div>"
      // A width past the range of int: litehtml gives it as INT_MIN, negated where drawn.
      "<div style='border: 2147483647px solid red'>i</div><div style='border-right: 99999999999px solid'>j</div>");
  TWebPage page(doc);
  page.Layout(800, 600);
  EXPECT_EQ(page.LayoutRefusal(), "");
  goldens::Canvas canvas(800, 600, RGB(255, 255, 255));
  RECT all{0, 0, 800, 600};
  page.Draw(canvas.dc(), 1000000000, 1000000000, all);
  page.Draw(canvas.dc(), 0, 2147000000, all);
  for (const char* tag : {"u", "li", "input", "textarea", "select"}) {
    RECT r = page.BoxOf(doc->First(tag));
    page.ElementAt(r.left, r.top);
  }
  page.ListRowAt(doc->First("select"), 0, 2147483000);
  page.CaretAt(doc->First("textarea"), 0, 2147483000, 0);
  page.Draw(canvas.dc(), 0, 0, all);
  // The first side's dots: painted every other pixel down the left edge.
  RECT box = page.BoxOf(doc->First("div"));
  EXPECT_EQ(GetPixel(canvas.dc(), box.left, box.top + 2) & 0xFFFFFF, RGB(255, 0, 0));
}

}  // namespace weblayoutboundstest
