// Navigation and its notifications against the local fixture server: the sequences of a
// plain page, a redirect chain, a 404, a 500 and a refused connection (each told by
// NavigateError, a 399 not), a file: page with an image
// and a fragment link; history; Refresh; cookies; Stop; no notification inside a call;
// the download control; NewWindow2; a self-signed HTTPS server.
#include <gtest/gtest.h>

#include "platform/net/UrlFetch.h"
#include "platform/net/Urls.h"
#include "platform/web/WebText.h"
#include "tests/platform/web/LoaderHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebFixtureServer.h"

using namespace web;
using webtest::PlainSequence;
using webtest::PumpUntil;
using webtest::RecordedLoader;

namespace {

// Drives page loads through a RecordedLoader, which keeps the notifications as strings, and checks
// that record together with the loader's document, its address and the requests the server logged.
// One HTTP server is shared by the suite and SetUp empties its log, so Paths() tells of the
// running test alone. Notifications arrive while the message loop runs, so a test reads Completed,
// acts inside Call and then waits for a completion beyond the number it read. To show that
// something did not happen, a test loads one more page and compares the whole record after it.
class WebLoaderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server_ = new testsupport::WebFixtureServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->Ok());
    server_->ClearLog();
  }
  static std::string Url(const std::string& path) { return server_->Url("site", path); }
  static testsupport::WebFixtureServer& Server() { return *server_; }

  // The paths requested since the test began, in order.
  static std::vector<std::string> Paths() {
    // The query is joined back on with its question mark, so an entry such as "/pic.png?size=4"
    // compares as one string; without a query no mark is added.
    std::vector<std::string> paths;
    for (const auto& r : server_->Requests()) paths.push_back(r.Path + (r.Query.empty() ? "" : "?" + r.Query));
    return paths;
  }

  static testsupport::WebFixtureServer* server_;
};

testsupport::WebFixtureServer* WebLoaderTest::server_ = nullptr;

TEST_F(WebLoaderTest, EventSequences) {
  std::string file = net::PathToFileUrl((testsupport::DataDir() / "web/site/image.html").string());
  // The inner query is percent-encoded so that it stays the value of the outer "to". Decoded once,
  // the 302 leads to /redirect?code=301&to=/a.html, and that 301 leads to /a.html. A bare & in
  // place of %26 would end the outer value early and make the inner "to" a parameter of the first
  // redirect.
  std::string chain = Url("/redirect?code=302&to=/redirect%3Fcode%3D301%26to%3D/a.html");
  struct Case {
    std::string Address;
    std::vector<std::string> Expected;
  };
  // The redirect chain also passes the address it ends at, since it differs from the one asked
  // for. The last argument of the failing cases is a status, a space and a message: "404 " has an
  // empty message, and the refused connection has status 0 with a message.
  const Case cases[] = {
      {Url("/plain.html"), PlainSequence(Url("/plain.html"), "Plain page")},
      {chain, PlainSequence(chain, "Page A", Url("/a.html"))},
      {Url("/status?code=404"), PlainSequence(Url("/status?code=404"), "Status 404", "", "404 ")},
      {Url("/status?code=500"), PlainSequence(Url("/status?code=500"), "Status 500", "", "500 ")},
      {Url("/status?code=399"), PlainSequence(Url("/status?code=399"), "Status 399")},
      {"http://127.0.0.1:9/x.html",
       PlainSequence("http://127.0.0.1:9/x.html", "Cannot open the page", "", "0 Cannot connect to the server")},
      {file, PlainSequence(file, "With image")},
  };
  for (const Case& c : cases) {
    // A fresh loader for each case, so Events holds one navigation and can be compared as a whole.
    RecordedLoader r;
    ASSERT_TRUE(r.Load(c.Address)) << c.Address;
    EXPECT_EQ(r.Events, c.Expected) << c.Address;
    EXPECT_FALSE(r.Reentered);
    EXPECT_FALSE(r.Loader.Busy());
    ASSERT_FALSE(r.Progress.empty());
    for (auto [progress, max] : r.Progress) EXPECT_LE(progress, max);
  }
  // The 404's own page is shown; the refused connection's error page names address and reason.
  RecordedLoader r;
  ASSERT_TRUE(r.Load(Url("/status?code=404")));
  EXPECT_EQ(r.Loader.Document()->body()->innerText(), u"Server page 404");
  ASSERT_TRUE(r.Load("http://127.0.0.1:9/x.html"));
  std::u16string text = r.Loader.Document()->body()->innerText();
  EXPECT_NE(text.find(u"http://127.0.0.1:9/x.html"), std::u16string::npos);
  EXPECT_NE(text.find(u"Cannot connect"), std::u16string::npos);
  // The address stays the one asked for, although the document shown is the loader's own error
  // page.
  EXPECT_EQ(r.Loader.LocationURL(), u"http://127.0.0.1:9/x.html");
}

TEST_F(WebLoaderTest, AFileImagePageFetchesItsImageAndStyleSheet) {
  std::string file = net::PathToFileUrl((testsupport::DataDir() / "web/site/image.html").string());
  RecordedLoader r;
  ASSERT_TRUE(r.Load(file));
  auto doc = r.Loader.Document();
  ASSERT_EQ(doc->Images.size(), 1u);
  // Taking the first entry is enough because the size was asserted to be one; the stored value is
  // the image file's bytes, undecoded.
  EXPECT_EQ(doc->Images.begin()->second, testsupport::ReadAll(testsupport::DataDir() / "web/site/pic.png"));
  EXPECT_EQ(doc->StyleSheets.size(), 1u);
}

TEST_F(WebLoaderTest, AFragmentLinkOnlyScrolls) {
  RecordedLoader r;
  ASSERT_TRUE(r.Load(Url("/fragment.html")));
  r.Events.clear();
  // Holding the document keeps the clicked node alive and lets the later comparison show that the
  // very same object stayed, not an equal one loaded again.
  auto before = r.Loader.Document();
  TWebNode* jump = before->First("a");
  r.Call([&] { jump->click(); });
  EXPECT_FALSE(r.Loader.Busy());
  EXPECT_EQ(r.Loader.Document(), before);
  EXPECT_EQ(r.Loader.LocationURL(), webtest::Utf16(Url("/fragment.html#part")));
  // Run the loop through a later navigation: the fragment link queued nothing of its own.
  ASSERT_TRUE(r.Load(Url("/b.html")));
  EXPECT_EQ(r.Events, PlainSequence(Url("/b.html"), "Page B"));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/fragment.html", "/b.html"}));
  // The fragment's address is a history entry of its own.
  int n = r.Completed;
  r.Call([&] { EXPECT_TRUE(r.Loader.GoBack()); });
  ASSERT_TRUE(r.WaitComplete(n));
  EXPECT_EQ(r.Loader.LocationURL(), webtest::Utf16(Url("/fragment.html#part")));
}

TEST_F(WebLoaderTest, BackForwardAcrossThreePagesAndRefreshRequestsAgain) {
  RecordedLoader r;
  for (const char* page : {"/a.html", "/b.html", "/c.html"}) ASSERT_TRUE(r.Load(Url(page)));
  EXPECT_FALSE(r.Loader.GoForward());
  // Asks the loader for its document at each use, since every completed move here brings in
  // another one.
  auto title = [&] { return r.Loader.Document()->title(); };
  int n = r.Completed;
  r.Call([&] { EXPECT_TRUE(r.Loader.GoBack()); });
  ASSERT_TRUE(r.WaitComplete(n));
  EXPECT_EQ(title(), u"Page B");
  n = r.Completed;
  r.Call([&] { EXPECT_TRUE(r.Loader.GoBack()); });
  ASSERT_TRUE(r.WaitComplete(n));
  EXPECT_EQ(title(), u"Page A");
  // At the first entry GoBack returns false and requests nothing, as GoForward did at the last
  // one; the list of paths at the end confirms both.
  EXPECT_FALSE(r.Loader.GoBack());
  n = r.Completed;
  r.Call([&] { EXPECT_TRUE(r.Loader.GoForward()); });
  ASSERT_TRUE(r.WaitComplete(n));
  EXPECT_EQ(title(), u"Page B");
  n = r.Completed;
  r.Call([&] { r.Loader.Refresh(); });
  ASSERT_TRUE(r.WaitComplete(n));
  EXPECT_EQ(r.Loader.LocationURL(), webtest::Utf16(Url("/b.html")));
  EXPECT_EQ(r.Loader.LocationName(), u"Page B");
  // A new page after going back drops the forward entries.
  ASSERT_TRUE(r.Load(Url("/plain.html")));
  EXPECT_FALSE(r.Loader.GoForward());
  EXPECT_FALSE(r.Reentered);
  // Moves through the history fetch again: the three loads, back to b, back to a, forward to b,
  // the refresh of b and the new page make eight requests.
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"/a.html", "/b.html", "/c.html", "/b.html", "/a.html", "/b.html", "/b.html",
                                      "/plain.html"}));
}

TEST_F(WebLoaderTest, CookiesOfOnePageGoToTheNext) {
  // Cookies belong to the net module and not to one loader, so one left by an earlier test would
  // otherwise show up in the echoed text.
  net::ClearCookies();
  RecordedLoader r;
  ASSERT_TRUE(r.Load(Url("/setcookie?album=one")));
  ASSERT_TRUE(r.Load(Url("/echocookie")));
  EXPECT_EQ(r.Loader.Document()->body()->innerText(), u"album=one");
}

TEST_F(WebLoaderTest, StopDuringASlowAnswerKeepsThePreviousDocument) {
  RecordedLoader r;
  ASSERT_TRUE(r.Load(Url("/a.html")));
  auto previous = r.Loader.Document();
  r.Events.clear();
  r.Progress.clear();
  // Only starts the navigation: Load would wait for the completion, while this answer has to be
  // still under way when Stop is called.
  r.Navigate(Url("/slow?seconds=20"));
  EXPECT_TRUE(r.Loader.Busy());
  // The head of the page has arrived: the transfer is under way.
  ASSERT_TRUE(PumpUntil([&] {
    for (auto [p, m] : r.Progress) {
      if (p > 0) return true;
    }
    return false;
  }));
  EXPECT_EQ(r.Loader.Document(), previous) << "a pending navigation keeps the document";
  r.Call([&] { r.Loader.Stop(); });
  EXPECT_FALSE(r.Loader.Busy());
  // DownloadComplete is told from the loop after Stop has returned, so it has to be waited for
  // even though Busy is already false.
  ASSERT_TRUE(PumpUntil([&] { return !r.Events.empty() && r.Events.back() == "DownloadComplete"; }));
  // Nothing else follows: run the loop until a navigation started afterwards completes.
  ASSERT_TRUE(r.Load(Url("/b.html")));
  // The stopped navigation ends with DownloadComplete and has no title change or DocumentComplete;
  // the sequence of the later page follows at once.
  std::vector<std::string> expected = {"DownloadBegin", "StatusTextChange " + Url("/slow?seconds=20"), "ProgressChange",
                                       "DownloadComplete"};
  for (const std::string& e : PlainSequence(Url("/b.html"), "Page B")) expected.push_back(e);
  EXPECT_EQ(r.Events, expected);
  EXPECT_FALSE(r.Reentered);
}

TEST_F(WebLoaderTest, NoEventFiresInsideCallsAndHandlersMayCallTheLoader) {
  RecordedLoader r;
  int step = 0;
  // A step machine as the grabbers run one: inside DocumentComplete it stops, clicks
  // and submits.
  r.AfterComplete = [&] {
    auto doc = r.Loader.Document();
    ++step;
    r.Call([&] {
      r.Loader.Stop();
      if (step == 1) {
        for (TWebNode* e : doc->Elements) {
          if (e->Is("a") && web::InnerText(*e) == "to B") e->click();
        }
      } else if (step == 2) {
        r.Loader.Navigate(webtest::Utf16(Url("/c.html")));
      }
    });
  };
  ASSERT_TRUE(r.Load(Url("/a.html")));
  ASSERT_TRUE(PumpUntil([&] { return step == 3; }));
  EXPECT_EQ(r.Loader.Document()->title(), u"Page C");
  EXPECT_FALSE(r.Reentered);
}

TEST_F(WebLoaderTest, ImagesAreFetchedOnlyWithTheDownloadControlFlag) {
  // 112 contains the DLCTL_DLIMAGES bit and 0 does not, so the two rounds cover both answers.
  for (DWORD control : {DWORD{0}, DWORD{112}}) {
    Server().ClearLog();
    RecordedLoader r;
    r.Loader.OnAmbientDownloadControl = [control] { return control; };
    ASSERT_TRUE(r.Load(Url("/image.html")));
    // The page first, then its style sheet and image in either order (sorted here).
    std::vector<std::string> expected = {"/image.html", "/style.css"};
    if (control & DLCTL_DLIMAGES) expected = {"/image.html", "/pic.png?size=4", "/style.css"};
    std::vector<std::string> paths = Paths();
    // The page's own request is left out of the sort, so it must still be the first one.
    std::sort(paths.begin() + 1, paths.end());
    EXPECT_EQ(paths, expected) << control;
    EXPECT_EQ(r.Loader.Document()->Images.size(), control ? 1u : 0u);
  }
}

TEST_F(WebLoaderTest, NewWindowRefusedDoesNothingAllowedNavigatesHere) {
  for (bool refuse : {true, false}) {
    Server().ClearLog();
    RecordedLoader r;
    r.RefuseNewWindows = refuse;
    ASSERT_TRUE(r.Load(Url("/fragment.html")));
    r.Events.clear();
    TWebNode* link = nullptr;
    for (TWebNode* e : r.Loader.Document()->Elements) {
      if (e->Is("a") && e->AttrOr("target") == "_blank") link = e;
    }
    ASSERT_TRUE(link);
    // Taken before the click, so the wait in the allowed case is for the completion the link
    // causes and not for that of the page holding it.
    int n = r.Completed;
    r.Call([&] { link->click(); });
    ASSERT_TRUE(PumpUntil([&] { return !r.Events.empty(); }));
    EXPECT_EQ(r.Events.front(), "NewWindow2 " + Url("/a.html"));
    if (refuse) {
      // Run the loop through a later navigation: nothing of the refused one shows.
      ASSERT_TRUE(r.Load(Url("/b.html")));
      EXPECT_EQ(Paths(), (std::vector<std::string>{"/fragment.html", "/b.html"}));
    } else {
      ASSERT_TRUE(r.WaitComplete(n));
      EXPECT_EQ(r.Loader.Document()->title(), u"Page A");
    }
    EXPECT_FALSE(r.Reentered);
  }
}

TEST_F(WebLoaderTest, OtherSchemesAreNotFollowed) {
  RecordedLoader r;
  ASSERT_TRUE(r.Load(Url("/fragment.html")));
  r.Events.clear();
  for (TWebNode* e : r.Loader.Document()->Elements) {
    // rfind with position 0 can match only at the start, so this picks the links whose address
    // begins with "mailto:".
    if (e->Is("a") && e->AttrOr("href").rfind("mailto:", 0) == 0) r.Call([&] { e->click(); });
  }
  r.Navigate("javascript:alert(1)");
  EXPECT_FALSE(r.Loader.Busy());
  ASSERT_TRUE(r.Load(Url("/a.html")));
  // Events was cleared after the first page, so an exact match shows that neither the mail links
  // nor the javascript address left a notification behind.
  EXPECT_EQ(r.Events, PlainSequence(Url("/a.html"), "Page A"));
}

TEST_F(WebLoaderTest, ASelfSignedServerGivesTheErrorPageAndGetsNoBody) {
  testsupport::TempDir dir;
  std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
  // The key is written without a passphrase, so it can be read unattended, and -subj supplies the
  // name openssl would otherwise prompt for.
  ASSERT_EQ(testsupport::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                             "' -out '" + cert + "' 2>/dev/null"),
            0);
  testsupport::WebFixtureServer https("", cert, key);
  ASSERT_TRUE(https.Ok());
  RecordedLoader r;
  int n = r.Completed;
  std::string url = https.Url("forms", "/echo.html");
  r.Call([&] {
    // A form post with a body, so that an empty request log also shows the certificate was refused
    // before any of the form's data went out.
    r.Loader.Navigate2(webtest::Utf16(url), "secret=1", "Content-Type: application/x-www-form-urlencoded\r\n");
  });
  ASSERT_TRUE(r.WaitComplete(n));
  EXPECT_EQ(r.Loader.Document()->title(), u"Cannot open the page");
  EXPECT_NE(r.Loader.Document()->body()->innerText().find(u"secure connection"), std::u16string::npos);
  EXPECT_TRUE(https.Requests().empty()) << "nothing reached the server, so no body was sent";
}

}  // namespace
