// The lyrics grabber run offscreen through ExecuteDialogForm against the fixture sites:
// both sites' step machines (found at once, through the title link, not found), sites
// that fail (500, not listening, silent, speaking no HTTP, a search page without its input),
// Stop during a wait, Escape from the window's controls, the result display, the manual grab of "Other", HasLyrics, the settings file, and Backspace
// in a page's input.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <iterator>
#include <regex>

#include "album/form_lyr_grabber.h"
#include "platform/gui/Dialogs.h"
#include "platform/net/UrlFetch.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebPaint.h"
#include "tests/album/GrabberTestSupport.h"
#include "tests/platform/gui/Golden.h"

namespace {

using grabbertest::LogLines;
using grabbertest::PumpUntil;
using grabbertest::Scratch;
using grabbertest::SiteLists;
using grabbertest::Sites;
namespace fs = std::filesystem;

const std::string kLyrics =
    "Morning light comes over the hill\r\nthe river is slow and the air is still\r\n\r\nwe wait for the day to "
    "begin\r\nand open the door to let it in";
const std::string kLyrics2 =
    "Morning light comes over the hill\r\nthe river is slow and the air is still\r\nwe wait for the day to "
    "begin\r\nand open the door to let it in";

// The second site's lyrics page with its four lyric rows replaced by Rows; four more
// rows after the end mark keep the table a lyrics table however blank the rows are.
struct BlankRows {
  const char* Site;
  const char* Rows[4];
  const char* Lyrics;  // what GetLyrics gives when HasLyrics is true; empty: no lyrics
};
const BlankRows kBlankRows[] = {
    {"lyrics2_blanks", {" ", "\t \t", "&nbsp;&nbsp;", "&#x3000;&#x2003;"}, ""},
    {"lyrics2_breaks", {"<br>", "<br><br>&#x0B;", "&#x2028;", "&#x2029;&#x2029;"}, ""},
    {"lyrics2_one", {"&nbsp;", " x ", "<br>", "&#x3000;"}, "x"},
};

// The variants of both sites whose search lands on the results page or the not-found page;
// the second site's deep road (results, artist page, lyrics page) and its blank lyrics.
std::vector<Sites::Variant> Variants() {
  std::vector<Sites::Variant> out;
  for (const char* site : {"lyrics1", "lyrics2"})
    for (const char* page : {"results", "notfound"})
      out.push_back({std::string(site) + "_" + page,
                     site,
                     {{"index.html", "action=\"found.html\"", "action=\"" + std::string(page) + ".html\""}}});
  out.push_back({"lyrics2_deep",
                 "lyrics2",
                 {{"index.html", "action=\"found.html\"", "action=\"results.html\""},
                  {"results.html", "href=\"notfound.html\"", "href=\"artist.html\""}}});
  // Sites that fail: answering 500 (a status file is written by the test), or search pages
  // without the search input.
  out.push_back({"lyrics1_500", "lyrics1", {}});
  out.push_back({"lyrics1_silent", "lyrics1", {}});
  out.push_back({"lyrics2_nothttp", "lyrics2", {}});
  out.push_back({"lyrics2_500", "lyrics2", {}});
  out.push_back({"lyrics1_noinput", "lyrics1", {{"index.html", "name=\"band\"", "name=\"group\""}}});
  out.push_back({"lyrics2_noinput", "lyrics2", {{"index.html", "name=\"word\"", "name=\"query\""}}});
  const char* lyric[] = {"Morning light comes over the hill", "the river is slow and the air is still",
                         "we wait for the day to begin", "and open the door to let it in"};
  for (const BlankRows& b : kBlankRows) {
    Sites::Variant v{b.Site,
                     "lyrics2",
                     {{"found.html", "<td>funny jokes</td></tr>",
                       "<td>funny jokes</td></tr>\n<tr><td>back to search</td></tr>\n<tr><td>more "
                       "songs</td></tr>\n<tr><td>top 100</td></tr>"}}};
    for (int i = 0; i < 4; ++i) v.Rewrites.push_back({"found.html", lyric[i], b.Rows[i]});
    out.push_back(v);
  }
  return out;
}

class LyricsGrabber : public ::testing::Test {
protected:
  // One server for the suite: the tests only read the sites, and each starts on an empty
  // request log.
  static void SetUpTestSuite() { sites = std::make_unique<Sites>(Variants()); }
  static void TearDownTestSuite() { sites.reset(); }
  void SetUp() override {
    ASSERT_TRUE(sites && sites->Ok());
    sites->Server().ClearLog();
  }
  // Points the two lyrics sites at One and Two (both index.html pages).
  void Use(const std::string& One, const std::string& Two) {
    lists.reset();
    lists = std::make_unique<SiteLists>(";;;" + sites->Home(One) + ";" + sites->Home(Two));
  }
  // Runs the window for the test song (Title as given) until the search finished.
  int Run(const std::u16string& Title, const std::function<void(TForm_LyricsGrabber&)>& Prepare = {},
          const std::function<void(TForm_LyricsGrabber&)>& Act = {}) {
    form = std::make_unique<TForm_LyricsGrabber>(nullptr);
    form->OnLogLine = log.Sink();
    form->SetSongInfo(u"The Testers", u"Blue Sky Songs", Title);
    if (Prepare) Prepare(*form);
    SetDialogAnswerer([&](TCustomForm&) -> int {
      windriver::Pump();
      if (Act) Act(*form);
      else PumpUntil([&] { return Finished(); });
      return mrOk;
    });
    return ExecuteDialogForm(*form);
  }
  bool Finished() const {
    const int n = form->LOG->Lines()->Count();
    return n > 0 && WideToUTF8(form->LOG->Lines()->Strings(n - 1)).rfind("Stop. Time: ", 0) == 0;
  }
  // LOG's lines, the time of the last one checked and cut.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->LOG->Lines()->Count(); ++i) out.push_back(WideToUTF8(form->LOG->Lines()->Strings(i)));
    if (!out.empty() && std::regex_match(out.back(), std::regex("Stop\\. Time: [0-9]{1,2}:[0-9]{2}:[0-9]{2}.*")))
      out.back() = "Stop. Time: (t)";
    return out;
  }
  // The lines logged from the last result shown on, the time of the last one cut (long
  // lines wrap in LOG, so failure lines are compared as logged).
  std::vector<std::string> Ended() const {
    auto from = std::find(log.Lines.rbegin(), log.Lines.rend(), "::::::::: Result ::::::::::");
    std::vector<std::string> out(from == log.Lines.rend() ? log.Lines.begin() : std::prev(from.base()),
                                 log.Lines.end());
    if (!out.empty() && std::regex_match(out.back(), std::regex("Stop\\. Time: [0-9]{1,2}:[0-9]{2}:[0-9]{2}.*")))
      out.back() = "Stop. Time: (t)";
    return out;
  }
  static std::vector<std::string> LyricsShown(const std::string& Lyrics) {
    std::vector<std::string> out{"::::::::: Lyrics ::::::::::"};
    std::string rest = Lyrics;
    for (std::size_t at; (at = rest.find("\r\n")) != std::string::npos; rest.erase(0, at + 2))
      out.push_back(rest.substr(0, at));
    out.push_back(rest);
    for (const char* l : {".....", ".....", "Stop. Time: (t)"}) out.push_back(l);
    return out;
  }

  Scratch scratch;
  cataloguetest::MessageLog messages;
  static inline std::unique_ptr<Sites> sites;
  std::unique_ptr<SiteLists> lists;
  std::unique_ptr<TForm_LyricsGrabber> form;
  LogLines log;
};

TEST_F(LyricsGrabber, SiteOneFoundAtOnceThroughTheTitleLinkOrNotFound) {
  struct Case {
    const char* Site;
    std::vector<std::string> Steps;
    bool Found;
  };
  const Case cases[] = {
      {"lyrics1", {"0. Start Search..", "1. Search Lyrics page.."}, true},
      {"lyrics1_results",
       {"0. Start Search..", "1. Search Lyrics page..", "Lyrics found! Download.", "2. Search / result.."},
       true},
      {"lyrics1_notfound", {"0. Start Search..", "1. Search Lyrics page..", "1.1 Lyrics not found!"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Site);
    log.Lines.clear();
    sites->Server().ClearLog();
    Use(c.Site, "lyrics2");
    EXPECT_EQ(Run(u"Morning Light"), mrOk);
    ASSERT_TRUE(Finished());
    std::vector<std::string> steps(log.Lines.begin(), log.Lines.begin() + long(c.Steps.size()));
    EXPECT_EQ(steps, c.Steps);
    EXPECT_EQ(form->HasLyrics(), c.Found);
    if (c.Found) {
      EXPECT_EQ(WideToUTF8(form->GetLyrics()), kLyrics);
      EXPECT_EQ(Shown(), LyricsShown(kLyrics));
    } else {
      EXPECT_EQ(Shown(),
                (std::vector<std::string>{"::::::::: Result ::::::::::", "Lyrics: Morning Light", "Not found!", ".....",
                                          ".....", "Stop. Time: (t)"}));
    }
    // The search form as the server got it.
    auto searches = sites->Server().Requests();
    ASSERT_GE(searches.size(), 2u);
    EXPECT_EQ(searches[0].Path, "/index.html");
    EXPECT_EQ(searches[0].Query, "lang=en");
    EXPECT_EQ(searches[1].Entries,
              (std::vector<std::pair<std::string, std::string>>{
                  {"band", "The Testers"}, {"album", "Blue Sky Songs"}, {"song", "Morning Light"}}));
  }
}

// A result page without a link to the song ends the search as not found, saying which
// link the page lacks, instead of waiting for a page that never comes.
TEST_F(LyricsGrabber, AResultPageWithoutTheSongsLinkEndsNotFound) {
  Use("lyrics1_results", "lyrics2");
  EXPECT_EQ(Run(u"Paper Moon"), mrOk);
  ASSERT_TRUE(Finished());
  EXPECT_FALSE(form->HasLyrics());
  const std::string line = "Lyrics one: link to \"Paper Moon\" not found on " +
      sites->Url("lyrics1_results", "/results.html?band=The+Testers&album=Blue+Sky+Songs&song=Paper+Moon");
  EXPECT_EQ(Ended(),
            (std::vector<std::string>{"::::::::: Result ::::::::::", "Lyrics: Paper Moon", "Not found!", line, ".....",
                                      ".....", "Stop. Time: (t)"}));
  EXPECT_TRUE(grabbertest::MemoShows(form->LOG, line));
}

// A site that fails: answering 500 (the body still its search page, which must not be
// submitted), not listening, or a search page without the search input. The result names
// the site, the page and why; the status bar says the search failed, also after the page's
// own "Done". The second site's step stays at 0 when its input is missing, so a search page
// opened by hand still runs.
TEST_F(LyricsGrabber, FailingSitesSayWhyTheSearchFailed) {
  struct Case {
    const char* Name;
    int Mode;  // 0 first site, 1 second site
    const char* Site;  // the variant served; null: a port nobody listens on
    std::string Line;  // {url}: the site's start page
    std::string Why;
    int Step;
  };
  const std::string http500 = "HTTP status 500", refused = "Cannot connect to the server",
                    notHttp = "The server's answer is not HTTP";
  // A server that hears the start page's request and never answers: given up after the
  // wait, lowered here to 2 s (it holds the connection for 120).
  net::SetAnswerSeconds(2);
  const std::string silent =
      "No answer from 127.0.0.1:" + std::to_string(sites->Server().Port("lyrics1_silent")) + " within 2 s";
  const Case cases[] = {
      {"first site 500", 0, "lyrics1_500", "Lyrics one: {url} answered " + http500, http500, 4},
      {"first site silent", 0, "lyrics1_silent", "Lyrics one: {url} cannot be reached: " + silent, silent, 4},
      {"second site speaking no HTTP", 1, "lyrics2_nothttp", "Lyrics two: {url} cannot be reached: " + notHttp, notHttp,
       4},
      {"second site 500", 1, "lyrics2_500", "Lyrics two: {url} answered " + http500, http500, 4},
      {"first site refused", 0, nullptr, "Lyrics one: {url} cannot be reached: " + refused, refused, 4},
      {"second site refused", 1, nullptr, "Lyrics two: {url} cannot be reached: " + refused, refused, 4},
      {"first site without its input", 0, "lyrics1_noinput",
       "Lyrics one: search form (input \"band\") not found on {url}", "search form (input \"band\") not found", 4},
      {"second site without its input", 1, "lyrics2_noinput",
       "Lyrics two: search form (input \"word\") not found on {url}", "search form (input \"word\") not found", 0},
  };
  testsupport::WriteAll(sites->Root() / "lyrics1_500/index.html.status", "500");
  testsupport::WriteAll(sites->Root() / "lyrics2_500/index.html.status", "500");
  testsupport::WriteAll(sites->Root() / "lyrics1_silent/index.html.answer", "silent");
  testsupport::WriteAll(sites->Root() / "lyrics2_nothttp/index.html.answer", "nothttp");
  const std::string down = "http://127.0.0.1:" + std::to_string(grabbertest::ClosedPort()) + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    log.Lines.clear();
    sites->Server().ClearLog();
    const std::string home = c.Site ? sites->Home(c.Site) : down;
    lists.reset();  // before the next is made: it puts back the lists it found
    lists = std::make_unique<SiteLists>(";;;" + (c.Mode == 0 ? home + ";" : ";" + home));
    grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set", {"SiteMode" + std::to_string(c.Mode)});
    std::vector<std::string> statuses;
    const std::string failed = "Search failed: " + c.Why;
    Run(
        u"Morning Light",
        [&](TForm_LyricsGrabber& G) {
          auto shown = G.WebBrowser->OnStatusTextChange;
          G.WebBrowser->OnStatusTextChange = [&statuses, shown](TObject* Sender, const std::u16string& Text) {
            shown(Sender, Text);
            statuses.push_back(WideToUTF8(Text));
          };
        },
        [&](TForm_LyricsGrabber& G) {
          EXPECT_TRUE(PumpUntil([&] {
            return G.StatusBar->Panels()->Items(1)->Text() == failed && !statuses.empty() && statuses.back() == "Done";
          })) << ::testing::PrintToString(log.Lines)
              << G.StatusBar->Panels()->Items(1)->Text();
        });
    const std::string url = c.Mode == 0 ? home + "index.html?lang=en" : home;
    const std::string line = grabbertest::ReplaceAll(c.Line, "{url}", url);
    EXPECT_EQ(Ended(),
              (std::vector<std::string>{"::::::::: Result ::::::::::", "Lyrics: Morning Light", "Not found!", line,
                                        ".....", ".....", "Stop. Time: (t)"}));
    EXPECT_TRUE(grabbertest::MemoShows(form->LOG, line));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(form->Step(), c.Step);
    EXPECT_FALSE(form->HasLyrics());
    EXPECT_TRUE(sites->RequestsFor("/found.html").empty());
    EXPECT_TRUE(messages.Texts.empty());
    form.reset();
  }
  net::SetAnswerSeconds(net::kAnswerSeconds);
}

TEST_F(LyricsGrabber, StopDuringAWaitSaysStoppedAndEndsTheSearch) {
  testsupport::WriteAll(sites->Root() / "lyrics1_silent/index.html.answer", "silent");
  Use("lyrics1_silent", "lyrics2");
  grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set", {"SiteMode0"});
  std::string status;
  Run(u"Morning Light", {}, [&](TForm_LyricsGrabber& G) {
    // The server heard the start page's request; Stop while the page waits for it.
    ASSERT_TRUE(PumpUntil([&] { return !sites->RequestsFor("/index.html").empty() && G.WebBrowser->Busy(); }));
    G.actStop->Execute();
    windriver::PumpFor(300);
    status = G.StatusBar->Panels()->Items(1)->Text();
  });
  ASSERT_FALSE(log.Lines.empty());
  EXPECT_EQ(log.Lines.back(), "Stopped");
  EXPECT_TRUE(grabbertest::MemoShows(form->LOG, "Stopped"));
  EXPECT_EQ(status, "Stopped");
  EXPECT_EQ(form->Step(), 4);  // past the last step: nothing follows by itself
  EXPECT_FALSE(form->HasLyrics());
}

TEST_F(LyricsGrabber, EscapeClosesTheWindowFromItsControls) {
  Use("lyrics1", "lyrics2");
  struct Case {
    const char* Name;
    std::function<TWinControl*(TForm_LyricsGrabber&)> Control;  // focused, its page shown
  };
  const Case cases[] = {
      {"the address box", [](TForm_LyricsGrabber& G) { return G.URL; }},
      {"the page", [](TForm_LyricsGrabber& G) { return G.WebBrowser; }},
      {"the artist box", [](TForm_LyricsGrabber& G) { return G.cArtist; }},
      {"a site button", [](TForm_LyricsGrabber& G) { return G.RB_LyrDot; }},
      {"the result log", [](TForm_LyricsGrabber& G) { return G.LOG; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int closed = mrNone;
    Run(u"Morning Light", {}, [&](TForm_LyricsGrabber& G) {
      ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
      TWinControl* control = c.Control(G);
      G.PageControl->SetActivePage(control == G.LOG ? G.TabResult : G.TabWeb);
      control->SetFocus();
      windriver::Pump();
      windriver::PressKey(GetFocus(), VK_ESCAPE);
      windriver::Pump();
      closed = G.ModalResult();
    });
    EXPECT_EQ(closed, mrCancel);
    form.reset();
  }
}

TEST_F(LyricsGrabber, SiteTwoDropsTheSponsorLineOrEndsNotFound) {
  grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set", {"SiteMode1"});
  Use("lyrics1", "lyrics2");
  Run(u"Morning Light");
  ASSERT_TRUE(Finished());
  EXPECT_EQ(log.Lines[0], "0. Search...");
  EXPECT_EQ(log.Lines[1], "1. Search...");
  EXPECT_EQ(log.Lines[2], "1.1 Lyrics found!!");
  EXPECT_EQ(WideToUTF8(form->GetLyrics()), kLyrics2);
  EXPECT_EQ(Shown(), LyricsShown(kLyrics2));
  auto found = sites->RequestsFor("/found.html");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Entries,
            (std::vector<std::pair<std::string, std::string>>{{"word", "Morning Light The Testers"}}));

  log.Lines.clear();
  Use("lyrics1", "lyrics2_results");
  Run(u"Morning Light");
  ASSERT_TRUE(Finished());
  EXPECT_EQ(log.Lines[0], "0. Search...");
  EXPECT_EQ(log.Lines[1], "1. Search...");
  EXPECT_EQ(log.Lines[2], "Download Lyrics page...");
  EXPECT_EQ(log.Lines[3], "2. Search...");
  EXPECT_EQ(log.Lines[4], "2.1 Lyrics not found!");
  EXPECT_FALSE(form->HasLyrics());
}

// A lyrics table whose lyric rows hold only blanks and line breaks, of any kind, is no
// lyrics; one real character is.
TEST_F(LyricsGrabber, HasLyricsOnlyWithARealCharacterInTheLyricsTable) {
  for (const BlankRows& b : kBlankRows) {
    SCOPED_TRACE(b.Site);
    log.Lines.clear();
    grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set", {"SiteMode1"});
    Use("lyrics1", b.Site);
    Run(u"Morning Light");
    ASSERT_TRUE(Finished());
    EXPECT_EQ(log.Lines[2], "1.1 Lyrics found!!");  // the table reads as lyrics, however blank
    const std::string lyrics = b.Lyrics;
    EXPECT_EQ(form->HasLyrics(), !lyrics.empty());
    if (lyrics.empty()) {
      EXPECT_EQ(Shown(),
                (std::vector<std::string>{"::::::::: Result ::::::::::", "Lyrics: Morning Light", "Not found!", ".....",
                                          ".....", "Stop. Time: (t)"}));
    } else {
      EXPECT_EQ(WideToUTF8(form->GetLyrics()), lyrics);
      EXPECT_EQ(Shown(), LyricsShown(lyrics));
    }
  }
}

// Step 3 of the second site: the page the second title link leads to holds the lyrics;
// they are read (with the first site's cleaning, so the sponsor and end-mark lines stay)
// and the search rests there without showing a result; a later page moves nothing.
TEST_F(LyricsGrabber, SiteTwoStepThreeReadsTheLyricsWithoutFinishing) {
  grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set", {"SiteMode1"});
  Use("lyrics1", "lyrics2_deep");
  const std::string index = sites->Url("lyrics2_deep", "/");
  Run(u"Morning Light", {}, [&](TForm_LyricsGrabber& G) {
    ASSERT_TRUE(PumpUntil([&] { return G.Step() == 4 && !G.WebBrowser->Busy(); }));
    windriver::PumpFor(200);
    const std::vector<std::string> steps{
        "0. Search...", "1. Search...", "Download Lyrics page...", "2. Search...", "Download Lyrics page...",
        "3. Search..."};
    EXPECT_EQ(log.Lines, steps);
    EXPECT_EQ(Shown(), steps);  // no result shown, no "Stop. Time: "
    EXPECT_TRUE(G.HasLyrics());
    EXPECT_EQ(WideToUTF8(G.GetLyrics()),
              "CLICK ABOVE TO VISIT OUR SPONSORS\r\n" + kLyrics2 + "\r\nCheck it out!\r\nfunny jokes");
    EXPECT_EQ(G.PageControl->ActivePage(), G.TabResult);
    // The road the server saw: the search, the title link on each page.
    std::vector<std::string> paths;
    for (auto& r : sites->Server().Requests()) paths.push_back(r.Path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/results.html", "/artist.html", "/found.html"}));
    // Later completed pages move nothing: the search page stays unfilled.
    G.WebBrowser->Navigate(UTF8ToWide(index));
    ASSERT_TRUE(PumpUntil([&] {
      return G.WebBrowser->Document() && WideToUTF8(G.WebBrowser->Document()->URL()) == index && !G.WebBrowser->Busy();
    }));
    windriver::PumpFor(200);
    EXPECT_EQ(log.Lines, steps);
    EXPECT_EQ(G.Step(), 4);
    EXPECT_EQ(sites->RequestsFor("/results.html").size(), 1u);
  });
}

TEST_F(LyricsGrabber, EmptyTitleSearchesAndShowsNothingFound) {
  Use("lyrics1_notfound", "lyrics2");
  Run(u"");
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"::::::::: Result ::::::::::", "Lyrics: ", "Not found!", ".....", ".....",
                                      "Stop. Time: (t)"}));
  EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(LyricsGrabber, MissingArtistAsksFetchesNothingAndStaysIdle) {
  Use("lyrics1", "lyrics2");
  sites->Server().ClearLog();
  Run(
      u"Morning Light", [](TForm_LyricsGrabber& G) { G.cAlbum->SetText(u" "); },
      [](TForm_LyricsGrabber&) { windriver::PumpFor(100); });
  EXPECT_EQ(messages.Texts, std::vector<std::string>{"You must fill: Artist and Album"});
  EXPECT_TRUE(sites->Server().Requests().empty());
  EXPECT_TRUE(form->Idle());
  // While idle, a completed page moves nothing: the first site's form page stays unfilled.
  const std::string page = sites->Url("lyrics1", "/index.html");
  form->WebBrowser->Navigate(UTF8ToWide(page));
  ASSERT_TRUE(PumpUntil([&] {
    return form->WebBrowser->Document() && WideToUTF8(form->WebBrowser->Document()->URL()) == page &&
        !form->WebBrowser->Busy();
  }));
  windriver::PumpFor(100);
  EXPECT_TRUE(log.Lines.empty());
  EXPECT_EQ(form->Step(), 0);
  EXPECT_TRUE(sites->RequestsFor("/found.html").empty());
}

// "Other": no automatic parsing; Grab Lyrics cuts the page's text.
TEST_F(LyricsGrabber, OtherModeGrabsBetweenTheStartAndEndTexts) {
  Use("lyrics1", "lyrics2");
  const std::string page = sites->Url("other", "/lyrics.html");
  grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set",
                             {"SiteMode2", "UrlMode" + page, "ed_StartMorning Light", "ed_Endthe air is still"});
  Run(u"Morning Light", {}, [&](TForm_LyricsGrabber& G) {
    ASSERT_TRUE(PumpUntil([&] {
      return G.WebBrowser->Document() && WideToUTF8(G.WebBrowser->Document()->URL()) == page && !G.WebBrowser->Busy();
    }));
    windriver::PumpFor(50);
    EXPECT_TRUE(G.Panel_Options->Visible());
    EXPECT_TRUE(log.Lines.empty());  // nothing runs by itself
    G.actParsePage->Execute();
    EXPECT_EQ(WideToUTF8(G.GetLyrics()),
              "Morning Light\r\nMorning light comes over the hill\r\nthe river is slow and the air is still");
    G.ed_Start->SetText(u"");
    G.actParsePage->Execute();
    EXPECT_EQ(WideToUTF8(G.GetLyrics()),
              "Welcome to the page\r\nMorning Light\r\nMorning light comes over the hill\r\nthe river is slow and the "
              "air is still");
    EXPECT_EQ(WideToUTF8(G.LOG->Lines()->Strings(0)), "::::::::: Lyrics ::::::::::");
  });
}

TEST_F(LyricsGrabber, HasLyricsIsFalseForBlanksAndLineBreaks) {
  Use("lyrics1", "lyrics2");
  const std::string page = sites->Url("other", "/lyrics.html");
  grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set",
                             {"SiteMode2", "UrlMode" + page, "ed_Startno such start", "ed_Endno such end"});
  Run(u"Morning Light", {}, [&](TForm_LyricsGrabber& G) {
    ASSERT_TRUE(PumpUntil([&] { return G.WebBrowser->Document() && !G.WebBrowser->Busy(); }));
    EXPECT_FALSE(G.HasLyrics());
    G.actGrabManual->Execute();  // nothing between: empty
    EXPECT_FALSE(G.HasLyrics());
    EXPECT_EQ(G.GetLyrics(), u"");
  });
}

TEST_F(LyricsGrabber, SettingsFileRoundTripAndTopOutOfRange) {
  const fs::path file = scratch.Setup() / "Form_LyricsGrabber.set";
  Use("lyrics1_notfound", "lyrics2");
  for (const char* top : {"Top:0", "Top:5000"}) {
    SCOPED_TRACE(top);
    grabbertest::WriteSettings(file,
                               {top, "Left:30", "Width:640", "Heigth:480", "SiteMode1",
                                "UrlModehttp://lyrics.invalid/x", "ed_StartFrom here", "ed_EndTo there"});
    Run(u"", {}, [&](TForm_LyricsGrabber& G) {
      // The search's pages load beside the window; the address box follows the last one, so
      // the user's address is typed once they are in.
      PumpUntil([&] { return Finished(); });
      EXPECT_EQ(G.Top(), 100);
      EXPECT_EQ(G.Left(), 30);
      EXPECT_EQ(G.Width(), 640);
      EXPECT_EQ(G.Height(), 480);
      EXPECT_TRUE(G.RB_Astra->Checked());
      EXPECT_FALSE(G.Panel_Options->Visible());
      EXPECT_EQ(G.ed_Start->Text(), u"From here");
      EXPECT_EQ(G.ed_End->Text(), u"To there");
      EXPECT_EQ(G.URL->Items()->Count(), 10);
      G.SetBounds(60, 70, 700, 500);
      G.RB_OTHER->SetChecked(true);
      G.ed_End->SetText(u"Changed");
      G.URL->SetText(u"http://other.invalid/");
    });
    form.reset();
    const std::string saved = testsupport::ReadAll(file);
    for (const char* line : {"Top:70", "Left:60", "Width:700", "Heigth:500", "SiteMode2",
                             "UrlModehttp://other.invalid/", "ed_StartFrom here", "ed_EndChanged"})
      EXPECT_NE(saved.find(std::string(line) + "\r\n"), std::string::npos) << line << " in\n" << saved;
  }
}

TEST_F(LyricsGrabber, BackspaceInAPageInputDeletesACharacterAndDoesNotGoBack) {
  Use("lyrics1", "lyrics2");
  const std::string first = sites->Url("other", "/lyrics.html"), form_page = sites->Url("lyrics1", "/index.html");
  grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set", {"SiteMode2", "UrlMode" + first});
  Run(u"Morning Light", {}, [&](TForm_LyricsGrabber& G) {
    auto shown = [&](const std::string& Url) {
      return PumpUntil([&] {
        return G.WebBrowser->Document() && WideToUTF8(G.WebBrowser->Document()->URL()) == Url && !G.WebBrowser->Busy();
      });
    };
    ASSERT_TRUE(shown(first));
    G.PageControl->SetActivePage(G.TabWeb);
    G.WebBrowser->Navigate(UTF8ToWide(form_page));
    ASSERT_TRUE(shown(form_page));
    windriver::Pump();
    // Click into the first input ("band"), type, then Backspace.
    web::TWebView* v = G.WebBrowser->View();
    web::TWebNode* band = nullptr;
    for (web::TWebNode* e : v->Loader.Document()->Elements)
      if (e->Is("input") && !band) band = e;
    ASSERT_TRUE(band);
    RECT box = v->Page()->BoxOf(band);
    windriver::Click(v->Handle(),
                     POINT{box.left + 4 - v->ScrollPos().x, (box.top + box.bottom) / 2 - v->ScrollPos().y});
    windriver::Type(v->Handle(), u"abc");
    windriver::PressKey(v->Handle(), VK_BACK);
    windriver::PumpFor(100);
    EXPECT_EQ(band->ControlValue(), "ab");
    EXPECT_EQ(WideToUTF8(G.WebBrowser->LocationURL()), form_page);
  });
}

TEST_F(LyricsGrabber, LooksAsDrawn) {
  Use("lyrics1", "lyrics2");
  const std::string page = sites->Url("lyrics1", "/found.html");
  grabbertest::WriteSettings(scratch.Setup() / "Form_LyricsGrabber.set",
                             {"SiteMode2", "UrlMode" + page, "ed_StartMorning", "ed_Endstill"});
  Run(u"Morning Light", {}, [&](TForm_LyricsGrabber& G) {
    ASSERT_TRUE(PumpUntil([&] {
      return G.WebBrowser->Document() && WideToUTF8(G.WebBrowser->Document()->URL()) == page && !G.WebBrowser->Busy();
    }));
    G.SetBounds(40, 40, 700, 520);
    G.PageControl->SetActivePage(G.TabWeb);
    // The port changes from run to run: the box shows a fixed address.
    G.URL->SetText(u"http://lyrics-one.invalid/found.html");
    G.StatusBar->Panels()->Items(1)->SetText("Done");
    windriver::PumpFor(100);
    HBITMAP shot = windriver::Capture(G.Handle());
    ASSERT_TRUE(shot);
    EXPECT_TRUE(goldens::Matches(shot, "album_lyrics_grabber", 64, 600));
    DeleteObject(shot);
  });
}

}  // namespace
