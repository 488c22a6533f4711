// The page's picture: fixture pages fetched through the loader from the local fixture
// server, laid out and painted at 800 × 600 into a memory DC and compared with goldens
// (tests/data/gui/web_*.png, each looked at); the markup litehtml gets; hit tests; the
// model's control state showing at the next paint.
#include <gtest/gtest.h>

#include "platform/web/WebPaint.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/web/LoaderHarness.h"
#include "tests/support/WebFixtureServer.h"

using namespace web;
using webtest::RecordedLoader;

namespace {

class WebPaintTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server_ = new testsupport::WebFixtureServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server_->Ok()); }
  static std::string Url(const std::string& path) { return server_->Url("render", path); }

  // The document of a fixture page, with its style sheets and images.
  std::shared_ptr<TWebDocument> Load(const std::string& path) {
    EXPECT_TRUE(loader_.Load(Url(path)));
    return loader_.Loader.Document();
  }

  static testsupport::WebFixtureServer* server_;
  RecordedLoader loader_;
};

testsupport::WebFixtureServer* WebPaintTest::server_ = nullptr;

// Paints the page scrolled to (x, y) on an 800 × 600 canvas.
void Paint(TWebPage& page, goldens::Canvas& canvas, int x = 0, int y = 0) {
  RECT all{0, 0, 800, 600};
  page.Draw(canvas.dc(), x, y, all);
}

TEST_F(WebPaintTest, FixturePagesMatchGoldens) {
  struct Case {
    const char* Path;
    const char* Golden;
    int ScrollY;
  };
  const Case cases[] = {
      {"/tables.html", "web_tables", 0},        {"/form.html", "web_form", 0},       {"/images.html", "web_images", 0},
      {"/long.html", "web_long_scrolled", 900}, {"/notes.txt", "web_plain_text", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    auto doc = Load(c.Path);
    ASSERT_TRUE(doc);
    TWebPage page(doc);
    page.Layout(800, 600);
    goldens::Canvas canvas(800, 600, RGB(255, 0, 255));
    Paint(page, canvas, 0, c.ScrollY);
    EXPECT_TRUE(goldens::Matches(canvas.bitmap(), c.Golden, 8, 200));
  }
}

TEST_F(WebPaintTest, MarkupCarriesIndicesAndLeavesControlsToTheModel) {
  auto doc = TWebDocument::FromHtml(
      "<p>a<input type=submit value='Go &amp; see'><textarea>kept out</textarea>"
      "<select><option>short<option>the longest one</select><input type=image src=x.png>"
      "<select multiple><option>a<option>bc</select>",
      "http://h/");
  std::string m = PageMarkup(*doc);
  // Every element carries its index; textarea content and options are the model's to draw.
  for (std::size_t i = 0; i < doc->Elements.size(); ++i) {
    if (doc->Elements[i]->Is("option")) continue;
    EXPECT_NE(m.find("data-tvn=\"" + std::to_string(i) + "\""), std::string::npos) << i;
  }
  EXPECT_EQ(m.find("kept out"), std::string::npos);
  EXPECT_EQ(m.find("<option"), std::string::npos);
  EXPECT_NE(m.find("<button"), std::string::npos);
  EXPECT_NE(m.find(">Go &amp; see</button>"), std::string::npos);
  // A select's box is sized by its widest option's text, a list box's by one line per row
  // (the lines after the first only for their height).
  EXPECT_NE(m.find("\">the longest one</select>"), std::string::npos);
  EXPECT_NE(m.find(" data-tvnlist=\"\" multiple=\"\">bc\n\xC2\xA0\n\xC2\xA0\n\xC2\xA0</select>"), std::string::npos);
  EXPECT_NE(m.find("<img data-tvn"), std::string::npos);
}

TEST_F(WebPaintTest, DeepNestingIsFlattenedForLayout) {
  // Built directly: the parser refuses a page this deep.
  auto doc = TWebDocument::FromHtml("<body>", "http://h/");
  TWebNode* at = doc->First("body");
  for (int i = 0; i < 3000; ++i) {
    auto child = std::make_unique<TWebNode>(doc.get(), TNodeKind::Element);
    child->Tag = "span";
    child->Parent = at;
    at->Children.push_back(std::move(child));
    at = at->Children.back().get();
  }
  auto text = std::make_unique<TWebNode>(doc.get(), TNodeKind::Text);
  text->Text = "deep";
  text->Parent = at;
  at->Children.push_back(std::move(text));
  doc->Reindex();
  TWebPage page(doc);
  page.Layout(800, 600);  // would overflow litehtml's recursion with every level as a tag
  goldens::Canvas canvas(800, 600, RGB(255, 0, 255));
  Paint(page, canvas);
  EXPECT_GT(page.Height(), 0);
}

TEST_F(WebPaintTest, PagesPastTheLayoutBoundsShowWhatWasLaidOutWithANote) {
  const std::string tablesNote =
      "This page nests its tables too deeply to lay them out: the innermost are shown as plain blocks.";
  const std::string cutNote = "This page is too long to lay out: the rest of it is not shown.";
  // Eighteen nested tables (621 bytes): litehtml's cost doubles with each.
  std::string tables;
  for (int i = 0; i < 18; ++i) tables += "<table border=1><tr><td>" + std::to_string(i);
  auto doc = TWebDocument::FromHtml(tables + "innermost", "http://h/");
  ASSERT_EQ(doc->Refusal, "");
  std::string m = PageMarkup(*doc);
  EXPECT_NE(m.find(tablesNote), std::string::npos);
  EXPECT_EQ(m.find(cutNote), std::string::npos);
  // Six tables stay tables, the innermost twelve are blocks (their TDs too).
  std::size_t opened = 0;
  for (std::size_t p = 0; (p = m.find("<table", p)) != std::string::npos; ++p) ++opened;
  EXPECT_EQ(opened, 6u);
  EXPECT_EQ(m.find("<td data-tvn=\"" + std::to_string(doc->Elements.size() - 1) + "\""), std::string::npos);
  TWebPage page(doc);
  page.Layout(800, 600);
  goldens::Canvas canvas(800, 600, RGB(255, 0, 255));
  Paint(page, canvas);
  const TWebNode* innermost = doc->Elements.back();
  ASSERT_TRUE(innermost->Is("td"));
  EXPECT_GT(page.BoxOf(innermost).bottom, 0);  // laid out, with its text

  // A long page: the first 30,000 elements are laid out, then the note.
  auto longDoc = TWebDocument::FromHtml(
      [] {
        std::string html;
        for (int i = 0; i < 40000; ++i) html += "<p>line " + std::to_string(i) + "</p>";
        return html;
      }(),
      "http://h/");
  ASSERT_EQ(longDoc->Refusal, "");
  std::string lm = PageMarkup(*longDoc);
  EXPECT_NE(lm.find(cutNote), std::string::npos);
  EXPECT_NE(lm.find(">line 29990<"), std::string::npos);
  EXPECT_EQ(lm.find(">line 30000<"), std::string::npos);
  EXPECT_EQ(lm.find(tablesNote), std::string::npos);
}

TEST_F(WebPaintTest, HitTestsFindModelElements) {
  auto doc = Load("/tables.html");
  ASSERT_TRUE(doc);
  TWebPage page(doc);
  page.Layout(800, 600);
  TWebNode* link = doc->First("a");
  ASSERT_TRUE(link);
  RECT r = page.BoxOf(link);
  ASSERT_LT(r.left, r.right);
  // Where the golden shows the link's text ("a link", right of "and", about y = 219).
  EXPECT_EQ(page.ElementAt(486, 219), link);
  EXPECT_LE(r.left, 486);
  EXPECT_GE(r.right, 486);
  EXPECT_LE(r.top, 219);
  EXPECT_GE(r.bottom, 219);
  EXPECT_NE(page.ElementAt(486, 190), link);
  EXPECT_EQ(page.ElementAt(790, 590), doc->First("html"));
}

TEST_F(WebPaintTest, ControlStateShowsAtTheNextPaint) {
  auto doc = Load("/form.html");
  ASSERT_TRUE(doc);
  TWebPage page(doc);
  page.Layout(800, 600);
  TWebNode* text = doc->First("input");
  RECT box = page.BoxOf(text);
  ASSERT_LT(box.left, box.right);
  auto inkIn = [&](goldens::Canvas& c) {
    int dark = 0;
    for (int y = box.top + 3; y < box.bottom - 3; ++y) {
      for (int x = box.left + 3; x < box.right - 3; ++x) {
        if (GetRValue(GetPixel(c.dc(), x, y)) < 100) ++dark;
      }
    }
    return dark;
  };
  goldens::Canvas before(800, 600, RGB(255, 255, 255));
  Paint(page, before);
  ASSERT_GT(inkIn(before), 0);
  text->put_value(u"");
  goldens::Canvas after(800, 600, RGB(255, 255, 255));
  Paint(page, after);
  EXPECT_EQ(inkIn(after), 0);
}

}  // namespace
