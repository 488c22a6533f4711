// The album web grabber run offscreen through ExecuteDialogForm against the fixture sites:
// both automatic roads with their log lines and the form fields the server received, the
// album and track records, the search page without a table, a search landing on the album
// page, sites that fail (500, not listening, silent, speaking no HTTP, pages without their
// parts), Stop during a wait, Escape from the window's controls, the cover picture
// (served, local, local but no picture, unreachable, missing, not a picture, none on the
// page), the custom patterns, "Get Tables", the address box and the settings file.
#include <gtest/gtest.h>

#include <functional>

#include <fstream>

#include "album/form_web_grabber.h"
#include "platform/gui/Dialogs.h"
#include "platform/net/UrlFetch.h"
#include "regex/Regex.h"
#include "tests/album/GrabberTestSupport.h"
#include "tests/platform/gui/Golden.h"

namespace {

using grabbertest::LogLines;
using grabbertest::PumpUntil;
using grabbertest::Rewrite;
using grabbertest::Scratch;
using grabbertest::SiteLists;
using grabbertest::Sites;
namespace fs = std::filesystem;

const std::u16string kArtist = u"The Testers", kAlbum = u"Blue Sky Songs";
const std::string kReview =
    "Blue Sky Songs is the record on which The Testers finally found the patience their earlier albums lacked: "
    "twelve songs that take their time, a rhythm section that never hurries, and a singer who trusts the quiet "
    "parts as much as the loud ones. It rewards a second listen.\r\nThe closing song is the best thing they have "
    "made.";
// Number, title and performer of each line of the album page's track list, as the
// independent model (cleanfield_model.py) cleans them.
struct TrackRow {
  const char *Number, *Title, *Performer;
};
const TrackRow kTracks[] = {
    {"1", "Morning Light", "Morning Light"}, {"2", "[Intro] Rain Dance", "Intro Rain Dance"},
    {"3", "Open Road", "Guest Star"},        {"4", "Slow River", "Slow River"},
    {"5", "Paper Moon", "Paper Moon"},       {"6", "Night Train", "live"},
    {"7", "Hidden Garden", "Hidden Garden"}, {"8", "Silver Line", "Silver Line"},
    {"9", "Cold Fire", "Cold Fire"},         {"10", "Long Way Home", "Long Way Home"},
    {"11", "Quiet Storm", "Quiet Storm"},    {"12", "Last Song", "Last Song"},
};

// A grabber run: the window made, prepared, shown through ExecuteDialogForm with Act
// answering it, then kept for the checks until the fixture ends.
class WebGrabber : public ::testing::Test {
protected:
  // Starts the sites (with the variants) and points the album list at them: music guide
  // Guide, CD database Cddb.
  void Serve(const std::vector<Sites::Variant>& Variants = {}, const std::string& Guide = "guide",
             const std::string& Cddb = "cddb") {
    sites = std::make_unique<Sites>(Variants);
    ASSERT_TRUE(sites->Ok());
    lists = std::make_unique<SiteLists>(sites->Home(Guide) + ";" + sites->Home(Cddb));
  }
  // Runs the window; Prepare sees it before it shows, Act while it shows.
  int Run(const std::function<void(TForm_WebGrabber&)>& Prepare, const std::function<void(TForm_WebGrabber&)>& Act,
          int Answer = mrOk) {
    form = std::make_unique<TForm_WebGrabber>(nullptr);
    form->OnLogLine = log.Sink();
    Prepare(*form);
    SetDialogAnswerer([&](TCustomForm&) -> int {
      windriver::Pump();
      Act(*form);
      return Answer;
    });
    return ExecuteDialogForm(*form);
  }
  // Runs a search for the test album until it found its tracks (or gave up).
  void SearchAlbum(bool Art = true, bool Comment = true) {
    Run(
        [&](TForm_WebGrabber& G) {
          G.SetSearchInfo(kArtist, u"  " + kAlbum + u"  ");
          G.AMG_Art->SetChecked(Art);
          G.AMG_Comment->SetChecked(Comment);
        },
        [&](TForm_WebGrabber& G) { PumpUntil([&] { return G.Found() || G.Step() >= 4; }); });
  }
  // Lines logged from the first one equal to From.
  std::vector<std::string> LogFrom(const std::string& From) const {
    auto it = std::find(log.Lines.begin(), log.Lines.end(), From);
    return std::vector<std::string>(it, log.Lines.end());
  }
  std::string CoverFile() const { return (scratch.Temp() / "The Testers_Blue Sky Songs.jpg").string(); }

  Scratch scratch;
  cataloguetest::MessageLog messages;
  std::unique_ptr<Sites> sites;
  std::unique_ptr<SiteLists> lists;
  std::unique_ptr<TForm_WebGrabber> form;
  LogLines log;
};

TEST_F(WebGrabber, MusicGuideRoadFollowsTheResultLinkAndReadsTheAlbumPage) {
  Serve();
  SearchAlbum();
  ASSERT_TRUE(form->Found());
  const std::string cover = sites->Url("guide", "/cover_album_big.jpg");
  std::vector<std::string> expected = {"0) Search...",
                                       "1) Search...",
                                       "Start search album link...",
                                       "Album link found: Blue Sky Songs . Download page..",
                                       "2) Search...",
                                       ":::::::::ALBUM::::::::::",
                                       "ARTIST:The Testers",
                                       "ALBUM:Blue Sky Songs",
                                       "DATE:2000 / Mar / 14",
                                       "GENRE:Rock",
                                       "-----------------",
                                       "",
                                       "Found: 12 track(s).",
                                       ""};
  for (const TrackRow& t : kTracks) expected.push_back(std::string(t.Number) + ": " + t.Title);
  for (const std::string& l :
       {std::string(), std::string("START Download Image file.."), "ImageURL:" + cover, "Album Image: " + CoverFile(),
        std::string(), "Album file:" + CoverFile(), "Album Image:" + cover, std::string(), std::string(),
        "Album Comment:" + kReview, std::string()})
    expected.push_back(l);
  EXPECT_EQ(log.Lines, expected);
  // The search form as the server got it: the album trimmed, the album radio button.
  auto results = sites->RequestsFor("/result.html");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Entries,
            (std::vector<std::pair<std::string, std::string>>{{"sql", "Blue Sky Songs"}, {"opt1", "2"}}));
  // The cover, byte for byte as served, is the album's picture.
  EXPECT_EQ(testsupport::ReadAll(CoverFile()),
            testsupport::ReadAll(testsupport::DataDir() / "web/sites/guide/cover_album_big.jpg"));
  EXPECT_EQ(WideToUTF8(form->WebAlbum().ImageFile), CoverFile());
  EXPECT_GT(form->ImageArt->Picture()->Width(), 0);
  // The address box shows the site's home, never the page the road ended on.
  EXPECT_EQ(WideToUTF8(form->URL->Text()), sites->Home("guide"));
  EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(WebGrabber, AlbumAndTrackRecordsByTheCheckBoxes) {
  Serve();
  SearchAlbum();
  ASSERT_TRUE(form->Found());
  struct Case {
    bool Comment, Performer, Art;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                       Case{false, false, true}, Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "comment " << c.Comment << " performer " << c.Performer << " art " << c.Art);
    form->AMG_Comment->SetChecked(c.Comment);
    form->AMG_Performer->SetChecked(c.Performer);
    form->AMG_Art->SetChecked(c.Art);
    TAlbumFull album;
    album.Artist = u"left over";
    form->GetAlbum(album);
    EXPECT_EQ(album.Artist, u"");
    EXPECT_EQ(album.Genre, "");
    EXPECT_EQ(album.Album, kAlbum);
    EXPECT_EQ(album.Year, "2000");
    EXPECT_EQ(album.Month, "Mar");
    EXPECT_EQ(album.Day, "14");
    EXPECT_EQ(album.TrackCount, 12);
    EXPECT_EQ(album.Image, CoverFile());
    EXPECT_EQ(WideToUTF8(album.Comment), c.Comment ? kReview : "");
    for (int n = 1; n <= 12; ++n) {
      const TrackRow& row = kTracks[n - 1];
      TTagFull tag;
      tag.Lyrics = u"left over";
      form->GetTrack(n, tag);
      TTagFull want;
      want.ExistsV1 = true;
      want.TrackNum = n;
      want.Track = row.Number;
      want.Title = UTF8ToWide(row.Title);
      want.Artist = kArtist;
      want.Album = kAlbum;
      if (c.Art) {
        want.ExistsArt = true;
        want.Image = CoverFile();
      }
      if (c.Comment) want.Comment = UTF8ToWide(kReview);
      if (c.Performer) want.OrArtist = UTF8ToWide(row.Performer);
      want.Genre = "Rock";
      want.Year = u"2000";
      EXPECT_EQ(tag, want) << "track " << n;
    }
    TTagFull beyond;
    beyond.Title = u"left over";
    form->GetTrack(13, beyond);
    EXPECT_EQ(beyond, TTagFull{});
  }
}

// "Album Cover Art" ticked once the album is found (a click, as a user would) fetches the
// cover for that result; the album and every track then carry it.
TEST_F(WebGrabber, CoverBoxTickedAfterTheSearchTakesEffectOnTheResult) {
  Serve();
  Run(
      [&](TForm_WebGrabber& G) {
        G.SetSearchInfo(kArtist, kAlbum);
        G.AMG_Art->SetChecked(false);
      },
      [&](TForm_WebGrabber& G) {
        ASSERT_TRUE(PumpUntil([&] { return G.Found() || G.Step() >= 4; }));
        ASSERT_TRUE(G.Found());
        EXPECT_FALSE(fs::exists(CoverFile()));
        windriver::Click(G.AMG_Art->Handle(), POINT{6, 8});
        windriver::Pump();
        EXPECT_TRUE(G.AMG_Art->Checked());
      });
  EXPECT_EQ(testsupport::ReadAll(CoverFile()),
            testsupport::ReadAll(testsupport::DataDir() / "web/sites/guide/cover_album_big.jpg"));
  EXPECT_TRUE(log.Has("Album file:" + CoverFile()));
  TAlbumFull album;
  form->GetAlbum(album);
  EXPECT_EQ(album.Image, CoverFile());
  for (int n : {1, 12}) {
    TTagFull tag;
    form->GetTrack(n, tag);
    EXPECT_TRUE(tag.ExistsArt);
    EXPECT_EQ(tag.Image, CoverFile());
  }
  // Unticked, the result goes without it again.
  form->AMG_Art->SetChecked(false);
  TTagFull tag;
  form->GetTrack(1, tag);
  EXPECT_FALSE(tag.ExistsArt);
}

TEST_F(WebGrabber, SearchPageWithoutATableStillReachesTheResultPage) {
  // Fault mended: the check after step 0 used to take the kind of an earlier block (a new
  // parser's "track list") for this page, stop the submission and read the search page.
  Serve({{"guide_plain", "guide", {}}}, "guide_plain");
  fs::copy_file(sites->Root() / "guide_plain/h_notable.htm", sites->Root() / "guide_plain/h.htm",
                fs::copy_options::overwrite_existing);
  SearchAlbum(false, false);
  EXPECT_TRUE(form->Found());
  EXPECT_TRUE(log.Has("Start search album link..."));
  EXPECT_TRUE(log.Has("Found: 12 track(s)."));
  EXPECT_FALSE(log.Has("Found: 0 track(s)."));
  EXPECT_EQ(sites->RequestsFor("/result.html").size(), 1u);
}

TEST_F(WebGrabber, SearchLandingOnTheAlbumPageIsReadAtStepOne) {
  Serve({{"guide_direct", "guide", {{"h.htm", "action=\"result.html\"", "action=\"album.html\""}}}}, "guide_direct");
  SearchAlbum(false, false);
  ASSERT_TRUE(form->Found());
  EXPECT_EQ(std::vector<std::string>(log.Lines.begin(), log.Lines.begin() + 3),
            (std::vector<std::string>{"0) Search...", "1) Search...", ":::::::::ALBUM::::::::::"}));
  EXPECT_FALSE(log.Has("Start search album link..."));
  EXPECT_EQ(form->WebAlbum().TrackCount, 12);
  EXPECT_TRUE(sites->RequestsFor("/result.html").empty());
}

TEST_F(WebGrabber, EmptySearchTextsAskAtTheFirstActivationAndFetchNothing) {
  Serve();
  for (const auto& texts : {std::pair<std::u16string, std::u16string>{u"", kAlbum}, {kArtist, u"   "}}) {
    messages.Texts.clear();
    sites->Server().ClearLog();
    Run([&](TForm_WebGrabber& G) { G.SetSearchInfo(texts.first, texts.second); },
        [&](TForm_WebGrabber&) { windriver::PumpFor(100); }, mrCancel);
    EXPECT_EQ(messages.Texts, std::vector<std::string>{"You must fill: Artist and Album"});
    EXPECT_TRUE(sites->Server().Requests().empty());
    EXPECT_EQ(form->Step(), 0);
  }
}

TEST_F(WebGrabber, CDDatabaseRoadSearchesByArtistAndFollowsTheAlbumLink) {
  Serve();
  grabbertest::WriteSettings(scratch.Setup() / "Form_WebGrabber.set", {"SiteMode1"});
  Run([&](TForm_WebGrabber& G) { G.SetSearchInfo(kArtist, kAlbum); },
      [&](TForm_WebGrabber& G) { PumpUntil([&] { return G.Found() || G.Step() >= 3; }); });
  ASSERT_TRUE(form->Found());
  const std::string link = sites->Url("cddb", "/cd_album.html");
  EXPECT_EQ(std::vector<std::string>(log.Lines.begin(), log.Lines.begin() + 10),
            (std::vector<std::string>{"0) Search...", "1) Search...", "Start search album link...",
                                      "CurrentTD: thetestersblueskysongs", "Album: The Testers / Blue Sky Songs",
                                      "Album link: " + link, "Download..", "...", "2) Search...",
                                      ":::::::::ALBUM::::::::::"}));
  // No header on the page: the search texts stand in.
  EXPECT_EQ(LogFrom("ARTIST:The Testers").size() > 0, true);
  EXPECT_TRUE(log.Has("ALBUM:Blue Sky Songs"));
  EXPECT_TRUE(log.Has("Found: 5 track(s)."));
  EXPECT_TRUE(log.Has("3: Open Road"));
  // Only the artist box was checked among the fields.
  auto results = sites->RequestsFor("/search_result.html");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Entries,
            (std::vector<std::pair<std::string, std::string>>{{"words", "The Testers"}, {"fields", "artist"}}));
  TTagFull tag;
  form->GetTrack(2, tag);
  EXPECT_EQ(tag.Title, u"Rain Dance");
  EXPECT_EQ(tag.TrackNum, 2);
  EXPECT_EQ(tag.OrArtist, u"");
}

// A result page cut short before the album's link: the road says which album it could not
// find, and "Get Album" on that page says there is no track list, on both sites.
TEST_F(WebGrabber, MalformedResultPageNamesWhatWasNotFound) {
  struct Case {
    const char *Mode, *Site, *Page, *CutAt;
  };
  for (const Case& c : {Case{"SiteMode0", "guide", "result.html", "<td>Blue Sky Songs"},
                        Case{"SiteMode1", "cddb", "search_result.html", "<td><a href=\"cd_album.html\""}}) {
    SCOPED_TRACE(c.Site);
    lists.reset();
    sites.reset();
    log.Lines.clear();
    messages.Texts.clear();
    Serve();
    const fs::path page = sites->Root() / c.Site / c.Page;
    const std::string text = testsupport::ReadAll(page);
    ASSERT_NE(text.find(c.CutAt), std::string::npos);
    testsupport::WriteAll(page, text.substr(0, text.find(c.CutAt)));
    grabbertest::WriteSettings(scratch.Setup() / "Form_WebGrabber.set", {c.Mode});
    const std::string notFound = "Album link not found: The Testers - Blue Sky Songs";
    Run([&](TForm_WebGrabber& G) { G.SetSearchInfo(kArtist, u" " + kAlbum); },
        [&](TForm_WebGrabber& G) {
          EXPECT_TRUE(PumpUntil([&] { return log.Has(notFound); })) << ::testing::PrintToString(log.Lines);
          EXPECT_EQ(log.Lines.back(), notFound);
          G.actParsePage->Execute();
        });
    EXPECT_FALSE(form->Found());
    const std::vector<std::string> after = LogFrom("Found: 0 track(s).");
    ASSERT_GE(after.size(), 2u) << ::testing::PrintToString(log.Lines);
    EXPECT_EQ(after[1], "No track list found on this page.");
    EXPECT_TRUE(messages.Texts.empty());
    TAlbumFull album;
    form->GetAlbum(album);
    EXPECT_EQ(album.TrackCount, 0);
    form.reset();
  }
}

// A site that fails: answering 500 (the body still its own search page, which must not be
// submitted), not listening, or sending pages without the parts the road reads. The Result
// log names the site, the page and why; the status bar says the search failed, also after
// the page's own "Done".
TEST_F(WebGrabber, FailingSitesSayWhyTheSearchFailed) {
  struct Case {
    const char* Name;
    int Mode;  // 0 music guide, 1 CD database
    const char* Site;  // the variant served; null: a port nobody listens on
    const char* Page;  // the page the failure names ({url} in Lines)
    std::vector<std::string> Lines;  // the log's last lines
    std::string Why;
    const char* NotAsked;  // a page the road must not reach
  };
  const std::string http500 = "HTTP status 500", refused = "Cannot connect to the server",
                    notHttp = "The server's answer is not HTTP";
  Serve({{"guide_500", "guide", {}},
         {"cddb_500", "cddb", {}},
         {"guide_silent", "guide", {}},
         {"cddb_nothttp", "cddb", {}},
         {"guide_noinput", "guide", {{"h.htm", "name=\"sql\"", "name=\"query\""}}},
         {"cddb_noinput", "cddb", {{"freedb_search.php", "name=\"words\"", "name=\"query\""}}},
         {"cddb_notracks", "cddb", {{"cd_album.html", "<table>", "<div>"}, {"cd_album.html", "</table>", "</div>"}}}});
  // A server that hears the search page's request and never answers: given up after the
  // wait, lowered here to 2 s (it holds the connection for 120).
  net::SetAnswerSeconds(2);
  const std::string silent =
      "No answer from 127.0.0.1:" + std::to_string(sites->Server().Port("guide_silent")) + " within 2 s";
  const Case cases[] = {
      {"guide 500", 0, "guide_500", "/h.htm", {"Music guide: {url} answered " + http500}, http500, "/result.html"},
      {"guide silent",
       0,
       "guide_silent",
       "/h.htm",
       {"Music guide: {url} cannot be reached: " + silent},
       silent,
       "/result.html"},
      {"cddb speaking no HTTP",
       1,
       "cddb_nothttp",
       "/freedb_search.php",
       {"CD database: {url} cannot be reached: " + notHttp},
       notHttp,
       "/search_result.html"},
      {"cddb 500",
       1,
       "cddb_500",
       "/freedb_search.php",
       {"CD database: {url} answered " + http500},
       http500,
       "/search_result.html"},
      {"guide refused", 0, nullptr, "/h.htm", {"Music guide: {url} cannot be reached: " + refused}, refused, ""},
      {"cddb refused",
       1,
       nullptr,
       "/freedb_search.php",
       {"CD database: {url} cannot be reached: " + refused},
       refused,
       ""},
      {"guide without the search input",
       0,
       "guide_noinput",
       "/h.htm",
       {"0) Search...", "Music guide: search form (input \"sql\") not found on {url}"},
       "search form (input \"sql\") not found",
       "/result.html"},
      {"cddb without the search input",
       1,
       "cddb_noinput",
       "/freedb_search.php",
       {"0) Search...", "CD database: search form (input \"words\") not found on {url}"},
       "search form (input \"words\") not found",
       "/search_result.html"},
      {"cddb album page without a track list",
       1,
       "cddb_notracks",
       "/cd_album.html",
       {"2) Search...", "CD database: track list not found on {url}"},
       "track list not found",
       ""},
  };
  testsupport::WriteAll(sites->Root() / "guide_500/h.htm.status", "500");
  testsupport::WriteAll(sites->Root() / "guide_silent/h.htm.answer", "silent");
  testsupport::WriteAll(sites->Root() / "cddb_nothttp/freedb_search.php.answer", "nothttp");
  testsupport::WriteAll(sites->Root() / "cddb_500/freedb_search.php.status", "500");
  const std::string down = "http://127.0.0.1:" + std::to_string(grabbertest::ClosedPort()) + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    log.Lines.clear();
    sites->Server().ClearLog();
    const std::string home = c.Site ? sites->Home(c.Site) : down;
    lists.reset();  // before the next is made: it puts back the lists it found
    lists = std::make_unique<SiteLists>(c.Mode == 0 ? home + ";" : ";" + home);
    grabbertest::WriteSettings(scratch.Setup() / "Form_WebGrabber.set", {"SiteMode" + std::to_string(c.Mode)});
    std::vector<std::string> statuses;
    const std::string failed = "Search failed: " + c.Why;
    Run(
        [&](TForm_WebGrabber& G) {
          G.SetSearchInfo(kArtist, kAlbum);
          auto shown = G.WebBrowser->OnStatusTextChange;
          G.WebBrowser->OnStatusTextChange = [&statuses, shown](TObject* Sender, const std::u16string& Text) {
            shown(Sender, Text);
            statuses.push_back(WideToUTF8(Text));
          };
        },
        [&](TForm_WebGrabber& G) {
          // The failure, then the failed page's "Done".
          EXPECT_TRUE(PumpUntil([&] {
            return G.StatusBarBrowser->Panels()->Items(1)->Text() == failed && !statuses.empty() &&
                statuses.back() == "Done";
          })) << ::testing::PrintToString(log.Lines)
              << G.StatusBarBrowser->Panels()->Items(1)->Text();
          EXPECT_EQ(G.PageControl->ActivePage(), G.TabResult);
        },
        mrCancel);
    std::vector<std::string> expected;
    const std::string url = c.Site ? sites->Url(c.Site, c.Page) : down + std::string(c.Page).substr(1);
    for (const std::string& l : c.Lines) expected.push_back(grabbertest::ReplaceAll(l, "{url}", url));
    ASSERT_GE(log.Lines.size(), expected.size()) << ::testing::PrintToString(log.Lines);
    EXPECT_EQ(std::vector<std::string>(log.Lines.end() - long(expected.size()), log.Lines.end()), expected);
    EXPECT_TRUE(grabbertest::MemoShows(form->LOG, expected.back()));
    EXPECT_FALSE(form->Found());
    if (*c.NotAsked) {
      EXPECT_TRUE(sites->RequestsFor(c.NotAsked).empty());
    }
    EXPECT_TRUE(messages.Texts.empty());
    form.reset();
  }
  net::SetAnswerSeconds(net::kAnswerSeconds);
}

TEST_F(WebGrabber, StopDuringAWaitSaysStoppedAndEndsTheSearch) {
  Serve({{"guide_silent", "guide", {}}}, "guide_silent");
  testsupport::WriteAll(sites->Root() / "guide_silent/h.htm.answer", "silent");
  std::string status;
  Run([&](TForm_WebGrabber& G) { G.SetSearchInfo(kArtist, kAlbum); },
      [&](TForm_WebGrabber& G) {
        // The server heard the search page's request; Stop while the page waits for it.
        ASSERT_TRUE(PumpUntil([&] { return !sites->RequestsFor("/h.htm").empty() && G.WebBrowser->Busy(); }));
        G.actStop->Execute();
        windriver::PumpFor(300);
        status = G.StatusBarBrowser->Panels()->Items(1)->Text();
      },
      mrCancel);
  ASSERT_FALSE(log.Lines.empty());
  EXPECT_EQ(log.Lines.back(), "Stopped");
  EXPECT_TRUE(grabbertest::MemoShows(form->LOG, "Stopped"));
  EXPECT_EQ(status, "Stopped");
  EXPECT_FALSE(form->Found());
  EXPECT_GE(form->Step(), 4);  // past the road's last step: nothing follows by itself
}

TEST_F(WebGrabber, EscapeClosesTheWindowFromItsControls) {
  Serve();
  struct Case {
    const char* Name;
    std::function<TWinControl*(TForm_WebGrabber&)> Control;  // focused, its page shown
  };
  const Case cases[] = {
      {"the address box", [](TForm_WebGrabber& G) { return G.URL; }},
      {"the page", [](TForm_WebGrabber& G) { return G.WebBrowser; }},
      {"the artist box", [](TForm_WebGrabber& G) { return G.cArtist; }},
      {"a site button", [](TForm_WebGrabber& G) { return G.RB_AMG; }},
      {"the result log", [](TForm_WebGrabber& G) { return G.LOG; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int closed = mrNone;
    Run([&](TForm_WebGrabber& G) { G.SetSearchInfo(kArtist, kAlbum); },
        [&](TForm_WebGrabber& G) {
          ASSERT_TRUE(PumpUntil([&] { return G.Found(); }));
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

// A search landing on an album page whose cover is Cover.
class WebGrabberCover : public WebGrabber {
protected:
  // Before runs once the sites are copied, before the search.
  void SearchWithCover(const std::string& Cover, const std::function<void()>& Before = {}) {
    Serve({{"guide_cover",
            "guide",
            {{"h.htm", "action=\"result.html\"", "action=\"album.html\""},
             {"album.html", "src=\"cover_album_big.jpg\"", "src=\"" + Cover + "\""}}}},
          "guide_cover");
    if (Before) Before();
    SearchAlbum(true, false);
    ASSERT_TRUE(form->Found());
  }
  bool TempIsEmpty() const { return !fs::exists(scratch.Temp()) || fs::is_empty(scratch.Temp()); }
};

TEST_F(WebGrabberCover, LocalCoverIsLoadedAndNeverRequested) {
  testsupport::TempDir pictures;
  const fs::path file = pictures.path() / "my cover" / "local_cover_big.jpg";
  fs::create_directories(file.parent_path());
  fs::copy_file(testsupport::DataDir() / "web/sites/guide/cover_album_big.jpg", file);
  SearchWithCover("file://" + grabbertest::ReplaceAll(file.string(), " ", "%20"));
  EXPECT_EQ(WideToUTF8(form->WebAlbum().ImageFile), file.string());
  EXPECT_GT(form->ImageArt->Picture()->Width(), 0);
  for (auto& r : sites->Server().Requests()) EXPECT_EQ(r.Path.find("local_cover"), std::string::npos) << r.Path;
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(WebGrabberCover, LocalCoverThatDoesNotLoadIsIgnoredSilently) {
  testsupport::TempDir pictures;
  const fs::path file = pictures.path() / "local_cover_big.jpg";
  testsupport::WriteAll(file, "<html>not a picture</html>");
  const std::string url = "file://" + file.string();
  SearchWithCover(url);
  const std::vector<std::string> cover = LogFrom("START Download Image file..");
  EXPECT_EQ(std::vector<std::string>(cover.begin(), cover.begin() + std::min<long>(6, long(cover.size()))),
            (std::vector<std::string>{"START Download Image file..", "ImageURL:" + url, "",
                                      "Album file:", "Album Image:" + url, ""}));
  EXPECT_EQ(form->WebAlbum().ImageFile, u"");
  EXPECT_TRUE(messages.Texts.empty());
  // The user's own file stays as it was; nothing is kept in "Temp/".
  EXPECT_EQ(testsupport::ReadAll(file), "<html>not a picture</html>");
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(WebGrabberCover, UnreachableCoverLogsTheDownloadError) {
  const std::string url = "http://127.0.0.1:" + std::to_string(grabbertest::ClosedPort()) + "/cover_album_big.jpg";
  SearchWithCover(url);
  EXPECT_TRUE(log.Has("Download image error: " + url));
  EXPECT_EQ(form->WebAlbum().ImageFile, u"");
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(WebGrabberCover, MissingCoverLeavesNoPicture) {
  // Fault mended: the server's 404 page was saved as the cover and handed to every track.
  SearchWithCover("missing_album_big.jpg");
  EXPECT_TRUE(log.Has("Download image error: " + sites->Url("guide_cover", "/missing_album_big.jpg")));
  EXPECT_EQ(form->WebAlbum().ImageFile, u"");
  EXPECT_TRUE(TempIsEmpty());
  TTagFull tag;
  form->GetTrack(1, tag);
  EXPECT_FALSE(tag.ExistsArt);
  EXPECT_EQ(tag.Image, "");
}

// "Album Cover Art" ticked and the album page has no cover: the result says so rather than
// showing an empty file and address.
TEST_F(WebGrabberCover, AlbumPageWithoutACoverSaysSo) {
  SearchWithCover("small.gif");
  const std::vector<std::string> after = LogFrom("Found: 12 track(s).");
  const std::vector<std::string> tail(after.end() - 3, after.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"", "Album cover not found on this page.", ""}));
  for (const std::string& l : log.Lines) {
    EXPECT_NE(l.rfind("Album file:", 0), 0u) << l;
    EXPECT_NE(l.rfind("Album Image:", 0), 0u) << l;
  }
  EXPECT_TRUE(TempIsEmpty());
  TTagFull tag;
  form->GetTrack(1, tag);
  EXPECT_FALSE(tag.ExistsArt);
}

TEST_F(WebGrabberCover, CoverThatIsNoPictureIsRemoved) {
  // Served with status 200 but not a picture: logged as a failed download, nothing kept.
  SearchWithCover("not_a_picture_big.jpg", [&] {
    testsupport::WriteAll(sites->Root() / "guide_cover/not_a_picture_big.jpg", "<html><body>no</body></html>");
  });
  EXPECT_TRUE(log.Has("Download Image Error: " + CoverFile()));
  EXPECT_EQ(form->WebAlbum().ImageFile, u"");
  EXPECT_TRUE(TempIsEmpty());
}

// The window in the custom mode ("Other"), opened on Page of the site "other".
class WebGrabberCustom : public WebGrabber {
protected:
  void Open(const std::string& Site, const std::string& Page, const std::function<void(TForm_WebGrabber&)>& Act,
            const std::vector<std::string>& Settings = {}) {
    Serve();
    std::vector<std::string> lines = Settings;
    // Every pattern at its default unless Settings (read first) says otherwise.
    for (const char* l : {"parArtist^Artist", "parAlbum^Album Title", "ParDate^Date of Release", "parGenre^Genre",
                          "parTrack^\\d+\\.", "parDel^review"})
      lines.push_back(l);
    lines.push_back("SiteMode2");
    lines.push_back("UrlMode" + sites->Url(Site, Page));
    grabbertest::WriteSettings(scratch.Setup() / "Form_WebGrabber.set", lines);
    Run([&](TForm_WebGrabber& G) { G.SetSearchInfo(kArtist, kAlbum); },
        [&](TForm_WebGrabber& G) {
          ASSERT_TRUE(Loaded(G, sites->Url(Site, Page)));
          Act(G);
        });
  }
  // Pumps until the page at Url is shown and complete.
  static bool Loaded(TForm_WebGrabber& G, const std::string& Url) {
    return PumpUntil([&] {
      web::IHTMLDocument2* doc = G.WebBrowser->Document();
      return doc && WideToUTF8(doc->URL()) == Url && !G.WebBrowser->Busy();
    });
  }
  // Shows Url in the open window.
  bool Show(TForm_WebGrabber& G, const std::string& Url) {
    G.WebBrowser->Navigate(UTF8ToWide(Url));
    return Loaded(G, Url);
  }
  // Enter pressed in the address box's edit, as the keyboard gives it.
  static void PressEnterIn(TForm_WebGrabber& G, TUniComboBox* Box) {
    // The search left the page "Result" in front; the box is on "Web Page".
    G.PageControl->SetActivePage(G.TabWeb);
    windriver::Pump();
    Box->SetFocus();
    windriver::Pump();
    ASSERT_NE(Box->EditHandle(), nullptr);
    windriver::PressKey(Box->EditHandle(), VK_RETURN);
    windriver::Pump();
  }
  // The pattern boxes that read "Artist: X" pages.
  static void ColonPatterns(TForm_WebGrabber& G) {
    G.parArtist->SetText(u"^Artist:");
    G.parAlbum->SetText(u"^Album Title:");
    G.ParDate->SetText(u"^Date of Release:");
    G.parGenre->SetText(u"^Genre:");
  }
  // The valid records as "number|title".
  static std::vector<std::string> Valid(const TForm_WebGrabber& G) {
    std::vector<std::string> out;
    for (int n = 1; n <= WebTrackMax; ++n)
      if (G.WebTrack(n).Valid) out.push_back(G.WebTrack(n).Number + "|" + WideToUTF8(G.WebTrack(n).Title));
    return out;
  }
};

TEST_F(WebGrabberCustom, PatternsReadTheHeaderAndEveryLineAsACandidateTrack) {
  struct Case {
    const char16_t* Filter;
    std::vector<std::string> Tracks;
  };
  // Every line is a candidate: the date line's digits make it a track too.
  const Case cases[] = {
      {u"\\d+\\:\\d+",
       {"142000|Date of Release: Mar 14, 2000", "1| Morning Light ", "2| Rain Dance ", "3| Open Road "}},
      {u"",
       {"142000|Date of Release: Mar 14, 2000", "1| Morning Light 3:45", "2| Rain Dance 4:02", "3| Open Road 5:10"}},
  };
  Open("other", "/page.html", [&](TForm_WebGrabber& G) {
    ColonPatterns(G);
    for (const Case& c : cases) {
      G.parDel->SetText(c.Filter);
      G.actParsePage->Execute();
      EXPECT_TRUE(G.WebAlbum().Valid);
      EXPECT_EQ(G.WebAlbum().Artist, kArtist);
      EXPECT_EQ(G.WebAlbum().Album, kAlbum);
      EXPECT_EQ(G.WebAlbum().Year, "2000");
      EXPECT_EQ(G.WebAlbum().Month, "Mar");
      EXPECT_EQ(G.WebAlbum().Day, "14");
      EXPECT_EQ(G.WebAlbum().Genre, "Rock");
      EXPECT_EQ(Valid(G), c.Tracks);
      EXPECT_EQ(G.WebAlbum().TrackCount, int(c.Tracks.size()));
      EXPECT_EQ(G.PageControl->ActivePage(), G.TabResult);
    }
    // The header alone; the tracks alone; 70 of a page of 90.
    ASSERT_TRUE(Show(G, sites->Url("other", "/header.html")));
    G.actParsePage->Execute();
    EXPECT_TRUE(G.WebAlbum().Valid);
    EXPECT_EQ(G.WebAlbum().Genre, "Rock");
    EXPECT_EQ(G.WebAlbum().TrackCount, 0);
    ASSERT_TRUE(Show(G, sites->Url("other", "/tracks.html")));
    G.actParsePage->Execute();
    EXPECT_EQ(G.WebAlbum().Artist, u"");
    EXPECT_EQ(Valid(G), (std::vector<std::string>{"1| Morning Light 3:45", "2| Rain Dance 4:02"}));
    ASSERT_TRUE(Show(G, sites->Url("other", "/ninety.html")));
    G.actParsePage->Execute();
    EXPECT_EQ(G.WebAlbum().TrackCount, 70);
    EXPECT_EQ(WideToUTF8(G.WebTrack(70).Title), " Song number 70");
    // A page with neither says so rather than leaving the last result in view.
    ASSERT_TRUE(Show(G, sites->Url("other", "/lyrics.html")));
    G.PageControl->SetActivePage(G.TabWeb);
    G.actParsePage->Execute();
    EXPECT_FALSE(G.WebAlbum().Valid);
    EXPECT_EQ(log.Lines.back(), "No album header or track list found on this page.");
    EXPECT_EQ(G.PageControl->ActivePage(), G.TabResult);
  });
}

TEST_F(WebGrabberCustom, BadPatternShowsTheExpressionErrorAndKeepsWhatWasRead) {
  Open("other", "/page.html", [&](TForm_WebGrabber& G) {
    ColonPatterns(G);
    G.parDel->SetText(u"(");
    try {
      G.actParsePage->Execute();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      Application->ShowException(e);
    }
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_EQ(messages.Texts[0].rfind("TRegex(comp): ParseReg Unmatched ()", 0), 0u) << messages.Texts[0];
    EXPECT_EQ(G.WebAlbum().Artist, kArtist);
    EXPECT_EQ(G.WebAlbum().Genre, "Rock");
  });
}

TEST_F(WebGrabberCustom, GetTablesListsTheCellsOfTheFirstTable) {
  Open("guide", "/result.html", [&](TForm_WebGrabber& G) {
    G.LOG->Lines()->Clear();
    G.Button14->Click();
    EXPECT_EQ(WideToUTF8(G.LOG->Text()),
              "[Other Band]\r\n[Other Record]\r\n[Other Record]\r\n[The Testers]\r\n[Blue Sky Songs]\r\n"
              "[Blue Sky Songs]\r\n[Testers Tribute]\r\n[Green Fields]\r\n[Green Fields]\r\n");
  });
}

TEST_F(WebGrabberCustom, PageRoutinesOnTheMusicGuidePages) {
  Open("guide", "/tracks2.html", [&](TForm_WebGrabber& G) {
    // A second track list starts again at record 1.
    G.RB_AMG->SetChecked(true);
    EXPECT_TRUE(G.IsAlbumPage());
    EXPECT_TRUE(G.ParseMusicGuideAlbum());
    EXPECT_EQ(G.WebAlbum().TrackCount, 3);
    EXPECT_EQ(G.WebTrack(1).Title, u"Second One");
    EXPECT_EQ(G.WebTrack(3).Title, u"Second Three");
    // A biography page stops the cover search.
    ASSERT_TRUE(Show(G, sites->Url("guide", "/bio.html")));
    EXPECT_FALSE(G.IsAlbumPage());
    EXPECT_EQ(G.FindCoverImage(), 2);
    EXPECT_EQ(G.WebAlbum().ImageURL, u"");
    ASSERT_TRUE(Show(G, sites->Url("guide", "/album.html")));
    EXPECT_EQ(G.FindCoverImage(), 1);
    EXPECT_EQ(WideToUTF8(G.WebAlbum().ImageURL), sites->Url("guide", "/cover_album_big.jpg"));
    // The search page has a table but no track list.
    ASSERT_TRUE(Show(G, sites->Url("guide", "/h.htm")));
    EXPECT_FALSE(G.IsAlbumPage());
  });
}

TEST_F(WebGrabberCustom, AddressBoxAndStatusText) {
  Open("other", "/page.html", [&](TForm_WebGrabber& G) {
    // The custom mode keeps the user's text.
    EXPECT_EQ(WideToUTF8(G.URL->Text()), sites->Url("other", "/page.html"));
    // It follows the page shown.
    ASSERT_TRUE(Show(G, sites->Url("other", "/tracks.html")));
    EXPECT_TRUE(PumpUntil([&] { return WideToUTF8(G.URL->Text()) == sites->Url("other", "/tracks.html"); }))
        << WideToUTF8(G.URL->Text());
    // Enter in the box loads the address typed there.
    G.URL->SetText(UTF8ToWide(sites->Url("other", "/header.html")));
    PressEnterIn(G, G.URL);
    EXPECT_TRUE(Loaded(G, sites->Url("other", "/header.html")));
    EXPECT_EQ(WideToUTF8(G.URL->Text()), sites->Url("other", "/header.html"));
    G.URL->SetText(u"typed by the user");
    G.UpdateAddressBox();
    EXPECT_EQ(G.URL->Text(), u"typed by the user");
    // The automatic modes show the search page's site home, or the CD database's search page.
    G.RB_AMG->SetChecked(true);
    G.UpdateAddressBox();
    EXPECT_EQ(WideToUTF8(G.URL->Text()), sites->Home("guide"));
    G.RB_FREEDB->SetChecked(true);
    G.UpdateAddressBox();
    EXPECT_EQ(WideToUTF8(G.URL->Text()), sites->Url("cddb", "/freedb_search.php"));
    // The box's width follows the top panel: its width less 20 per bar item and the left part.
    G.SetBounds(20, 20, 900, 600);
    windriver::Pump();
    EXPECT_EQ(G.URL->Width(),
              G.PanelOptions->Width() - 20 * grabber::ToolbarItemCount(G.TB_WEB_MAIN) - G.Panel_Options->Width());
    EXPECT_EQ(grabber::ToolbarItemCount(G.TB_WEB_MAIN), 9);
    // A status text naming the search page, in any case, shows the home address.
    std::u16string upper = UTF8ToWide("Opening " + sites->Url("guide", "/H.HTM") + " ...");
    G.WebBrowser->OnStatusTextChange(G.WebBrowser, upper);
    EXPECT_EQ(G.StatusBarBrowser->Panels()->Items(1)->Text(), sites->Home("guide"));
    G.WebBrowser->OnStatusTextChange(G.WebBrowser, u"Done");
    EXPECT_EQ(G.StatusBarBrowser->Panels()->Items(1)->Text(), "Done");
    // New windows are always refused.
    bool cancel = false;
    G.WebBrowser->OnNewWindow2(G.WebBrowser, u"http://other.invalid/", cancel);
    EXPECT_TRUE(cancel);
  });
}

// Once the music guide's search found its album, pages opened by hand (an address typed
// and Enter) show in the box; its search page still shows as the site's home.
TEST_F(WebGrabberCustom, AddressBoxFollowsPagesOpenedAfterTheSearch) {
  Serve();
  Run([&](TForm_WebGrabber& G) { G.SetSearchInfo(kArtist, kAlbum); },
      [&](TForm_WebGrabber& G) {
        ASSERT_TRUE(PumpUntil([&] { return G.Found() || G.Step() >= 4; }));
        EXPECT_EQ(WideToUTF8(G.URL->Text()), sites->Home("guide"));
        const std::string result = sites->Url("guide", "/bio.html");
        G.URL->SetText(UTF8ToWide(result));
        PressEnterIn(G, G.URL);
        ASSERT_TRUE(Loaded(G, result));
        EXPECT_TRUE(PumpUntil([&] { return WideToUTF8(G.URL->Text()) == result; })) << WideToUTF8(G.URL->Text());
        ASSERT_TRUE(Show(G, sites->Url("guide", "/h.htm")));
        EXPECT_TRUE(PumpUntil([&] { return WideToUTF8(G.URL->Text()) == sites->Home("guide"); }))
            << WideToUTF8(G.URL->Text());
      });
  EXPECT_EQ(sites->RequestsFor("/bio.html").size(), 1u);
  EXPECT_FALSE(log.Has("Album link not found: The Testers - Blue Sky Songs"));
}

TEST_F(WebGrabberCustom, SettingsFileRoundTrip) {
  const fs::path file = scratch.Setup() / "Form_WebGrabber.set";
  Open("other", "/page.html",
       [&](TForm_WebGrabber& G) {
         EXPECT_EQ(G.Left(), 100);
         EXPECT_EQ(G.Top(), 40);
         EXPECT_EQ(G.Width(), 820);
         EXPECT_EQ(G.Height(), 610);
         EXPECT_TRUE(G.RB_OTHER->Checked());
         EXPECT_EQ(G.Notebook_Options->PageIndex(), 2);
         EXPECT_TRUE(G.AMG_Comment->Checked());
         EXPECT_TRUE(G.AMG_Performer->Checked());
         EXPECT_FALSE(G.AMG_Art->Checked());
         EXPECT_EQ(G.parArtist->Text(), u"^Artist:");
         EXPECT_EQ(G.parAlbum->Text(), u"^Album:");
         EXPECT_EQ(G.ParDate->Text(), u"^Year");
         EXPECT_EQ(G.parGenre->Text(), u"^Genre:");
         EXPECT_EQ(G.parTrack->Text(), u"^\\d+)");
         EXPECT_EQ(G.parDel->Text(), u"");
         EXPECT_EQ(G.parBreakLine->Text(), u"<br>");
         G.SetBounds(150, 160, 830, 620);
         G.AMG_Art->SetChecked(true);
         G.AMG_Performer->SetChecked(false);
         G.parDel->SetText(u"\\d+\\:\\d+");
       },
       {"Top:40", "Left:5000", "Width:820", "Heigth:610", "AMG_Comment", "AMG_Performer1", "AMG_Art0",
        "parArtist^Artist:", "parAlbum^Album:", "ParDate^Year", "parGenre^Genre:", "parTrack^\\d+)", "parDel",
        "parBreakLine<br>"});
  form.reset();
  const std::string saved = testsupport::ReadAll(file);
  for (const std::string& line :
       {std::string("Top:160"), std::string("Left:150"), std::string("Width:830"), std::string("Heigth:620"),
        std::string("SiteMode2"), "UrlMode" + sites->Url("other", "/page.html"), std::string("AMG_Comment1"),
        std::string("AMG_Performer0"), std::string("AMG_Art1"), std::string("parArtist^Artist:"),
        std::string("parDel\\d+\\:\\d+"), std::string("parBreakLine<br>")})
    EXPECT_NE(saved.find(line + "\r\n"), std::string::npos) << line << " in\n" << saved;
}

TEST_F(WebGrabberCustom, LooksAsDrawn) {
  Open("other", "/page.html", [&](TForm_WebGrabber& G) {
    G.SetBounds(40, 40, 800, 600);
    G.PageControl->SetActivePage(G.TabWeb);
    // The port changes from run to run: the box shows a fixed address.
    G.URL->SetText(u"http://other.invalid/page.html");
    G.StatusBarBrowser->Panels()->Items(1)->SetText("Done");
    windriver::PumpFor(100);
    HBITMAP shot = windriver::Capture(G.Handle());
    ASSERT_TRUE(shot);
    EXPECT_TRUE(goldens::Matches(shot, "album_web_grabber", 64, 600));
    DeleteObject(shot);
  });
}

}  // namespace
