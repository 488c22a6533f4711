// The parser's page routines over a browser (form fields, body text, element info, form
// submission; nothing without a document), the resource download as a table (compared by
// cmp), the site lists as TAGVANE_SITES sets them, local addresses as paths, a failed
// search's words and status, and the notebook's pages.
#include <gtest/gtest.h>

#include <chrono>

#include "album/GrabberWindow.h"
#include "album/WebParser.h"
#include "platform/gui/Notebook.h"
#include "platform/rtl/SysUtils.h"
#include "tests/album/GrabberTestSupport.h"

namespace {

using grabbertest::PumpUntil;
namespace fs = std::filesystem;

class ParserOnAPage : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sites.Ok());
    form = new TForm(owner.get());
    form->SetBounds(20, 20, 600, 400);
    browser = new web::TWebBrowser(form);
    browser->SetParent(form);
    browser->SetBounds(0, 0, 580, 380);
    form->Show();
    windriver::Pump();
  }
  bool Load(const std::string& Url) {
    browser->Navigate(UTF8ToWide(Url));
    return PumpUntil(
        [&] { return browser->Document() && WideToUTF8(browser->Document()->URL()) == Url && !browser->Busy(); });
  }
  web::IHTMLInputElement* Input(const std::u16string& Name, const std::u16string& Value = u"") {
    auto all = browser->Document()->all();
    for (long i = 0; i < all->length(); ++i)
      if (auto* in = all->item(i)->asInput(); in && in->name() == Name && (Value.empty() || in->value() == Value))
        return in;
    return nullptr;
  }
  grabbertest::Scratch scratch;
  grabbertest::Sites sites;
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form = nullptr;
  web::TWebBrowser* browser = nullptr;
};

TEST_F(ParserOnAPage, NothingWithoutADocument) {
  EXPECT_FALSE(TWebTextParser::SetFormField(u"x", u"sql", 0, false, browser));
  EXPECT_FALSE(TWebTextParser::SubmitForm(browser, 1));
  EXPECT_EQ(TWebTextParser::GetBodyText(browser), u"");
  THTMLElementInfo info{"a", "b", "c", "d"};
  TWebTextParser::GetElementInfo(browser, "BODY", info);
  EXPECT_EQ(info.InnerText + info.OuterHTML + info.TagName + info.AsString, "");
  EXPECT_FALSE(TWebTextParser::SetFormField(u"x", u"sql", 0, false, static_cast<web::TWebBrowser*>(nullptr)));
}

TEST_F(ParserOnAPage, FormFieldsElementsAndSubmission) {
  ASSERT_TRUE(Load(sites.Url("cddb", "/freedb_search.php")));
  // Mode 0: every input so named takes the trimmed value; an unknown name treats none.
  EXPECT_TRUE(TWebTextParser::SetFormField(u"  The Testers ", u"words", 0, false, browser));
  EXPECT_EQ(Input(u"words")->value(), u"The Testers");
  EXPECT_FALSE(TWebTextParser::SetFormField(u"x", u"nothing", 0, false, browser));
  // Mode 1: only the input with the value changes its checked state; all are looked at.
  EXPECT_TRUE(TWebTextParser::SetFormField(u"artist", u"fields", 1, true, browser));
  EXPECT_TRUE(TWebTextParser::SetFormField(u"track", u"fields", 1, false, browser));
  EXPECT_TRUE(Input(u"fields", u"artist")->checked());
  EXPECT_FALSE(Input(u"fields", u"track")->checked());
  EXPECT_TRUE(Input(u"fields", u"title")->checked());
  // The last P wins; the BODY's text.
  THTMLElementInfo info;
  TWebTextParser::GetElementInfo(browser, "P", info);
  EXPECT_EQ(info.TagName, "P");
  EXPECT_EQ(info.InnerText, "Artist Title Track Rest");
  EXPECT_EQ(info.OuterHTML.rfind("<p><input type=\"checkbox\"", 0), 0u) << info.OuterHTML;
  EXPECT_EQ(info.AsString, "[object]");
  TWebTextParser::GetElementInfo(browser, "p", info);  // the tag name is compared exactly
  EXPECT_EQ(info.TagName, "");
  EXPECT_EQ(WideToUTF8(TWebTextParser::GetBodyText(browser)), "Words:\n\nArtist Title Track Rest");
  // Only one form: the second is not there; the first submits what was set.
  EXPECT_FALSE(TWebTextParser::SubmitForm(browser, 2));
  EXPECT_FALSE(TWebTextParser::SubmitForm(browser, 0));
  EXPECT_TRUE(TWebTextParser::SubmitForm(browser, 1));
  ASSERT_TRUE(PumpUntil([&] {
    return WideToUTF8(browser->Document()->URL()).find("/search_result.html") != std::string::npos && !browser->Busy();
  }));
  EXPECT_EQ(sites.RequestsFor("/search_result.html")[0].Entries,
            (std::vector<std::pair<std::string, std::string>>{
                {"words", "The Testers"}, {"fields", "artist"}, {"fields", "title"}, {"fields", "rest"}}));
}

TEST_F(ParserOnAPage, APageTooComplexReadsAsSuchAndTheViewStaysResponsive) {
  // 600 nested SPANs (3.6 KB): refused before the parser, the document says why.
  ASSERT_TRUE(Load(sites.Url("other", "/too_deep.html")));
  EXPECT_EQ(browser->Document()->title(), u"page too complex");
  EXPECT_NE(
      WideToUTF8(TWebTextParser::GetBodyText(browser)).find("page too complex: elements nested more than 512 deep"),
      std::string::npos);
  // Eighteen nested tables are shown, the innermost as blocks with a note under them.
  ASSERT_TRUE(Load(sites.Url("other", "/tables18.html")));
  EXPECT_EQ(browser->Document()->title(), u"Tables");
  EXPECT_NE(WideToUTF8(TWebTextParser::GetBodyText(browser)).find("innermost"), std::string::npos);
  // Stopped while it loads, the browser answers at once.
  // The page comes 20 s late; Stop answers in milliseconds, so the ten seconds allowed it are
  // far beyond what a busy machine adds and far below the page's own time.
  browser->Navigate(UTF8ToWide(sites.Url("other", "/late?seconds=20&file=tables18.html")));
  windriver::Pump();
  EXPECT_TRUE(browser->Busy());
  const auto start = std::chrono::steady_clock::now();
  browser->Stop();
  ASSERT_TRUE(PumpUntil([&] { return !browser->Busy(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(browser->Document()->title(), u"Tables");  // the shown page stays
}

TEST(DownloadFile, StatusFileAndFolderTable) {
  grabbertest::Sites sites;
  ASSERT_TRUE(sites.Ok());
  testsupport::TempDir dir;
  const fs::path served = testsupport::DataDir() / "web/sites/guide/cover_album_big.jpg";
  struct Case {
    std::string Name, Url;
    bool Result;
  };
  const Case cases[] = {
      {"ok", sites.Url("guide", "/cover_album_big.jpg"), true},
      {"local", "file://" + served.string(), true},
      {"status404", sites.Url("guide", "/status?code=404"), false},
      {"missing", sites.Url("guide", "/no_such_picture.jpg"), false},
      {"status500", sites.Url("guide", "/status?code=500"), false},
      {"refused", "http://127.0.0.1:" + std::to_string(grabbertest::ClosedPort()) + "/x.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = dir.file(c.Name + ".jpg");
    EXPECT_EQ(TWebTextParser::DownloadFile(c.Url, target), c.Result);
    if (c.Result) EXPECT_EQ(testsupport::Run("cmp '" + served.string() + "' '" + target + "'"), 0);
    else EXPECT_FALSE(fs::exists(target));
  }
  // A target in a missing folder is the file layer's error.
  EXPECT_THROW(TWebTextParser::DownloadFile(sites.Url("guide", "/cover_album_big.jpg"), dir.file("no/such/x.jpg")),
               EInOutError);
}

TEST(GrabberSites, ListsFromTheSitesVariable) {
  grabbertest::SiteLists keep("");
  const std::string albumBefore = AlbumSiteAddresses().Text(), lyricsBefore = LyricsSiteAddresses().Text();
  ASSERT_EQ(AlbumSiteAddresses().Count(), 3);
  ASSERT_EQ(LyricsSiteAddresses().Count(), 9);
  // An empty entry keeps its address; entries past the twelfth are ignored.
  SetSiteAddresses("http://a/; ;http://c/;http://l1/;;http://l3/;;;;;;http://l9/;http://thirteen/");
  EXPECT_EQ(AlbumSiteAddresses().Strings(0), "http://a/");
  TStringList album;
  album.SetText(albumBefore);
  EXPECT_EQ(AlbumSiteAddresses().Strings(1), album.Strings(1));
  EXPECT_EQ(AlbumSiteAddresses().Strings(2), "http://c/");
  EXPECT_EQ(LyricsSiteAddresses().Strings(0), "http://l1/");
  EXPECT_EQ(LyricsSiteAddresses().Strings(2), "http://l3/");
  EXPECT_EQ(LyricsSiteAddresses().Strings(8), "http://l9/");
  EXPECT_EQ(LyricsSiteAddresses().Count(), 9);
  TStringList lyrics;
  lyrics.SetText(lyricsBefore);
  EXPECT_EQ(LyricsSiteAddresses().Strings(1), lyrics.Strings(1));
}

TEST(GrabberSites, PresetsAreReservedPlaceholdersAndTheVariableIsReadAtStart) {
  // A fresh program: the presets, then TAGVANE_SITES over them.
  std::string out;
  // Outside the shard this run may belong to, so that the one test runs.
  const std::string env =
      "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE "
      "TAGVANE_SITES='http://127.0.0.1:1/;;;http://127.0.0.1:2/'";
  ASSERT_EQ(testsupport::Run(env + " '" + std::string(TAGVANE_SELF) +
                                 "' --gtest_filter=GrabberSites.DISABLED_PrintLists --gtest_also_run_disabled_tests "
                                 "| grep '^LIST '",
                             &out),
            0);
  EXPECT_EQ(out,
            "LIST http://127.0.0.1:1/|http://cd-database.invalid/|http://search.invalid/\n"
            "LIST http://127.0.0.1:2/|http://lyrics-two.invalid/|http://search.invalid/|http://lyrics-three.invalid/|"
            "http://lyrics-four.invalid/|http://lyrics-five.invalid/search?q=|http://lyrics-six.invalid/|"
            "http://lyrics-seven.invalid/|http://lyrics-eight.invalid/\n");
}

// Run by the test above in a fresh process.
TEST(GrabberSites, DISABLED_PrintLists) {
  for (TStringList* l : {&AlbumSiteAddresses(), &LyricsSiteAddresses()}) {
    std::string line = "LIST ";
    for (int i = 0; i < l->Count(); ++i) line += (i ? "|" : "") + l->Strings(i);
    printf("%s\n", line.c_str());
  }
}

TEST(GrabberParts, LocalAddressesAndJoinedAddresses) {
  EXPECT_EQ(grabber::FileUrlToPath("file:///home/u/x.jpg"), "/home/u/x.jpg");
  EXPECT_EQ(grabber::FileUrlToPath("file:///home/u/my%20cover/%D0%B6.jpg"), "/home/u/my cover/\xD0\xB6.jpg");
  EXPECT_EQ(grabber::FileUrlToPath("file://localhost/tmp/a%2"), "/tmp/a%2");
  EXPECT_EQ(grabber::JoinAddress(u"http://h/", u"h.htm"), u"http://h/h.htm");
  EXPECT_EQ(grabber::JoinAddress(u"http://h", u"h.htm"), u"http://h/h.htm");
}

// A navigation error belongs to the page that stands in for its document only: one of a
// navigation replaced before it completed says nothing of the next page, and is forgotten
// either way. A shown failure stays over the next "Done" only.
TEST(GrabberParts, SearchFailureKeepsToItsPageAndItsStatus) {
  grabber::TSearchFailure failure;
  std::u16string line, why;
  failure.NavigateError(u"http://h/a.html", 0, u"Cannot connect to the server");
  EXPECT_FALSE(failure.PageFailed(u"Site", u"http://h/b.html", line, why));
  EXPECT_FALSE(failure.PageFailed(u"Site", u"http://h/a.html", line, why));
  failure.NavigateError(u"http://h/a.html", 503, u"");
  ASSERT_TRUE(failure.PageFailed(u"Site", u"http://h/a.html", line, why));
  EXPECT_EQ(line, u"Site: http://h/a.html answered HTTP status 503");
  EXPECT_EQ(why, u"HTTP status 503");
  failure.NavigateError(u"http://h/a.html", 0, u"Cannot connect to the server");
  ASSERT_TRUE(failure.PageFailed(u"", u"http://h/a.html", line, why));
  EXPECT_EQ(line, u"http://h/a.html cannot be reached: Cannot connect to the server");

  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  auto* form = new TForm(owner.get());
  TStatusBar* bar = grabber::MakeStatusBar(form, form, "Bar");
  failure.Show(bar, u"track list not found");
  EXPECT_EQ(bar->Panels()->Items(1)->Text(), "Search failed: track list not found");
  EXPECT_TRUE(failure.KeepsStatus(u"Done"));
  EXPECT_FALSE(failure.KeepsStatus(u"http://h/link.html"));
  EXPECT_FALSE(failure.KeepsStatus(u"Done"));
  failure.Show(bar, u"x");
  failure.Reset();
  EXPECT_FALSE(failure.KeepsStatus(u"Done"));
}

TEST(Notebook, PagesSwitchedByIndexWithoutTabs) {
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  auto* form = new TForm(owner.get());
  auto* book = new TNotebook(form);
  book->SetParent(form);
  int changes = 0;
  book->OnPageChanged = [&](TObject*) { ++changes; };
  TPage* a = book->AddPage("One");
  TPage* b = book->AddPage("Two");
  EXPECT_EQ(book->PageCount(), 2);
  EXPECT_EQ(book->PageIndex(), 0);
  EXPECT_TRUE(a->Visible());
  EXPECT_FALSE(b->Visible());
  book->SetPageIndex(1);
  EXPECT_FALSE(a->Visible());
  EXPECT_TRUE(b->Visible());
  book->SetPageIndex(5);  // out of range: nothing changes
  book->SetPageIndex(-1);
  EXPECT_EQ(book->PageIndex(), 1);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(book->PageCaption(1), "Two");
  EXPECT_EQ(book->Page(2), nullptr);
}

}  // namespace
