// Hostile pages against the bounds the engine keeps before the HTML parser sees them: each
// is refused with its reason, the refused document is a short page that says so, and pages
// of real shape (unclosed cells, paragraphs and list items by the thousand) are not refused.
// The depth the parser really builds is measured from our copy of its tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/web/WebBounds.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebText.h"

using namespace web;

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The depth of the deepest element below BODY (BODY's children are at depth 1).
int TreeDepth(const TWebDocument& doc) {
  int deepest = 0;
  for (const TWebNode* e : doc.Elements) {
    int depth = 0;
    for (const TWebNode* p = e; p && !p->Is("body"); p = p->Parent) ++depth;
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

const std::string kTooDeep = "page too complex: elements nested more than 512 deep";
const std::string kTooMany = "page too complex: more than 200000 elements";

TEST(WebBounds, HostilePagesAreRefusedWithTheirReason) {
  struct TCase {
    const char* Name;
    std::string Markup;
    std::string Reason;
  };
  std::string reopened;  // formatting elements the parser reopens in every paragraph
  for (int i = 0; i < 400; ++i) reopened += "<b id=" + std::to_string(i) + ">";
  const TCase cases[] = {
      {"unclosed spans", Repeat("<span>", 262000), kTooDeep},
      {"unclosed b", Repeat("<b>", 262000), kTooDeep},
      {"nested divs", Repeat("<div>", 100000), kTooDeep},
      {"end tags stopped by a block", Repeat("<span><div></span>", 600), kTooDeep},
      {"adoption keeps the depth", Repeat("<b><div></b>", 600), kTooDeep},
      {"self-closing html in svg", "<svg>" + Repeat("<div/>", 600), kTooDeep},
      {"svg style is no raw text", "<svg><style>" + Repeat("<g>", 600), kTooDeep},
      {"nested tables", Repeat("<table><tr><td>", 200), kTooDeep},
      {"void elements", Repeat("<br>", 200001), kTooMany},
      {"reopened formatting", "<div>" + reopened + "</div>" + Repeat("<p>x</p>", 600), kTooMany},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CheckMarkupBounds(c.Markup), c.Reason);
    auto doc = TWebDocument::FromBytes(c.Markup, "text/html", "http://h/");
    EXPECT_EQ(doc->Refusal, c.Reason);
    EXPECT_EQ(doc->Title(), "page too complex");
    EXPECT_NE(InnerText(*doc->First("body")).find(c.Reason), std::string::npos);
    EXPECT_EQ(doc->OriginalBytes, c.Markup);  // Save-as still writes what came
  }
}

TEST(WebBounds, PagesOfRealShapeAreNotRefused) {
  std::string rows;
  for (int i = 0; i < 20000; ++i) rows += "<tr><td>" + std::to_string(i) + "<td><a href=/t>x</a> <b>y</b><td>z\n";
  const std::pair<const char*, std::string> pages[] = {
      {"unclosed cells", "<table>" + rows + "</table>"},
      {"unclosed paragraphs", Repeat("<p>text <i>it</i>\n", 5000)},
      {"unclosed list items", "<ul>" + Repeat("<li>item <b>b</b>\n", 5000) + "</ul>"},
      {"unclosed options", "<select>" + Repeat("<option>o", 5000) + "</select>"},
      {"definitions", "<dl>" + Repeat("<dt>t<dd>d", 3000) + "</dl>"},
      {"font in cells", "<table>" + Repeat("<tr><td><font size=2>a<td><font>b\n", 3000) + "</table>"},
      {"blocks closing paragraphs", Repeat("<p><b>x</b><div>y</div>", 3000)},
      {"nested links", Repeat("<a href=/x>a", 3000)},
      {"divs left open in list items", "<ul>" + Repeat("<li><div>a</li>", 3000) + "</ul>"},
      {"scripts holding markup", Repeat("<script>document.write('<div><div><div>')</script>", 3000)},
      {"comments holding markup", Repeat("<!-- <div><div> -->", 3000)},
      {"nesting just below the cap", Repeat("<div>", 510) + "deep"},
  };
  for (const auto& [name, markup] : pages) {
    SCOPED_TRACE(name);
    auto doc = TWebDocument::FromHtml(markup, "http://h/");
    EXPECT_EQ(doc->Refusal, "");
    EXPECT_NE(doc->Title(), "page too complex");
    EXPECT_LE(TreeDepth(*doc), kMaxNestingDepth);
  }
}

TEST(WebBounds, TheCapHoldsForTheTreeTheParserBuilds) {
  // Whatever the pass over the tags thinks, the copy of the parser's tree is measured too.
  EXPECT_EQ(TreeBoundsRefusal(kMaxNestingDepth, kMaxElements), "");
  EXPECT_EQ(TreeBoundsRefusal(kMaxNestingDepth + 1, 1), kTooDeep);
  EXPECT_EQ(TreeBoundsRefusal(1, kMaxElements + 1), kTooMany);
  // Just at and just past the depth cap, by the parser's own tree.
  auto at = TWebDocument::FromHtml(Repeat("<div>", kMaxNestingDepth) + "deep", "http://h/");
  EXPECT_EQ(at->Refusal, "");
  EXPECT_EQ(TreeDepth(*at), kMaxNestingDepth);
  EXPECT_EQ(InnerText(*at->First("body")), "deep");
  auto past = TWebDocument::FromHtml(Repeat("<div>", kMaxNestingDepth + 1) + "deep", "http://h/");
  EXPECT_EQ(past->Refusal, kTooDeep);
}

TEST(WebBounds, Utf16PassesOverOneCodeUnitOnAnUnpairedSurrogate) {
  // "a", a lone low surrogate, then "bc": the rest is read in step, not one byte off.
  const std::string le(
      "\xFF\xFE"
      "a\0\x00\xDC"
      "b\0c\0",
      10);
  EXPECT_EQ(DecodeToUtf8(le, "UTF-16LE"),
            "a\xEF\xBF\xBD"
            "bc");
  const std::string be("\xFE\xFF\0a\xD8\x00\0b\0c", 10);  // a high surrogate with no low one
  EXPECT_EQ(DecodeToUtf8(be, "UTF-16BE"),
            "a\xEF\xBF\xBD"
            "bc");
  auto doc = TWebDocument::FromBytes(std::string("\xFF\xFE<\0p\0>\0\x00\xDCo\0k\0", 14), "text/html", "http://h/");
  EXPECT_EQ(InnerText(*doc->First("p")), "\xEF\xBF\xBDok");
}

}  // namespace
