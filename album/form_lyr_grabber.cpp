// The lyrics grabber window: its controls and settings, and the search of the lyrics sites one
// completed page at a time.
#include "album/form_lyr_grabber.h"

#include <algorithm>

#include "shared/MyDatasaver.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "tags/Unicode.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrToolbar.h"

using grabber::Make;
using grabber::MakeAction;
using grabber::MakeCombo;
using grabber::MakeLabel;

namespace {

// Starting client size, until LoadSettings applies stored bounds. The width is also the top
// panel's, and the groups on it are placed by it: the search group ends at 694 of 700.
constexpr int LyrFormWidth = 700, LyrFormHeight = 520;

std::u16string LyrWide(const std::string& S) { return UTF8ToWide(S); }

}  // namespace

// Entry 0 of LyricsSiteAddresses belongs to site one and entry 1 to site two, so reordering that
// list would send each search to the other site's pages.
std::u16string LyricsSiteOneStartPage() {
  return grabber::JoinAddress(LyrWide(LyricsSiteAddresses().Strings(0)), u"index.html?lang=en");
}

std::u16string LyricsSiteTwoStartPage() { return LyrWide(LyricsSiteAddresses().Strings(1)); }

TForm_LyricsGrabber::TForm_LyricsGrabber(TComponent* AOwner) : TForm(AOwner) {
  SetName("Form_LyricsGrabber");
  SetCaption("Lyrics Grabber");
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  grabber::CancelOnEscape(this);
  SetPosition(poScreenCenter);
  SetClientSize(LyrFormWidth, LyrFormHeight);
  Constraints()->SetMinWidth(500);
  Constraints()->SetMinHeight(350);
  CreateComponents();
  FSettings = std::make_unique<TSaveOptions>();
  // The settings file takes its name from the form, here "Form_LyricsGrabber.set", so SetName has
  // to run before this line and renaming the form loses the stored settings.
  FSettings->FileName = TSaveOptions::GetSetupFileName(Name() + ".set");
}

void TForm_LyricsGrabber::CreateComponents() {
  ActionList = new TActionList(this);
  ActionList->SetName("ActionList");
  auto* self = this;
  actRunAutoSearch = MakeAction(this, ActionList, "actRunAutoSearch", "Auto Search", [self] { self->RunAutoSearch(); });
  // The addresses of the two pointers are passed, not their values: WebBrowser and URL are filled
  // only after MakeWebPages has run, further down. The actions must therefore not be executed
  // before CreateComponents ends.
  const grabber::TBrowserActions browser = grabber::MakeBrowserActions(
      this, ActionList, "actSaveWebPage", &WebBrowser, &URL, [self](bool WasBusy) { self->Stopped(WasBusy); });
  actPrev = browser.Prev;
  actNext = browser.Next;
  actRefresh = browser.Refresh;
  actStop = browser.Stop;
  actSaveWebPage = browser.Save;
  actGo = browser.Go;
  actParsePage = MakeAction(this, ActionList, "actParsePage", "Grab Lyrics", [self] { self->ParsePage(); });
  // The two site actions differ only in the kind given to CleanLyrics, 2 for site one and 3 for
  // site two, the same numbers SiteKind returns. When FindLyricsTable returns false, FLyrics keeps
  // what it held.
  actGrabLyricsDot = MakeAction(this, ActionList, "actGrabLyricsDot", "Grab Lyrics", [self] {
    if (self->FindLyricsTable()) self->FParser.CleanLyrics(2, self->FLyrics);
  });
  actGrabAstraweb = MakeAction(this, ActionList, "actGrabAstraweb", "Grab Lyrics", [self] {
    if (self->FindLyricsTable()) self->FParser.CleanLyrics(3, self->FLyrics);
  });
  actGrabManual = MakeAction(this, ActionList, "actGrabManual", "Grab Lyrics", [self] { self->GrabManual(); });
  StatusBar = grabber::MakeStatusBar(this, this, "StatusBar");

  PanelTop = Make<TPanel>(this, this, "PanelTop", 0, 0, LyrFormWidth, 96);
  PanelTop->SetAlign(alTop);
  PanelTop->SetBevelOuter(bvNone);
  // This handler is in place before URL and TB_WEB_MAIN exist, which is why PanelTopResize tests
  // both.
  PanelTop->OnResize = [this](TObject*) { PanelTopResize(); };
  const grabber::TSiteGroup site = grabber::MakeSiteGroup(
      PanelTop, this, RECT{4, 2, 194, 92}, {"RB_LyrDot", "RB_Astra", "RB_OTHER"}, {"Lyrics one", "Lyrics two", "Other"},
      POINT{136, 24}, [this](int Tag) { SetSiteModeIndex(Tag); });
  GroupSite = site.Group;
  RB_LyrDot = site.Buttons[0];
  RB_Astra = site.Buttons[1];
  RB_OTHER = site.Buttons[2];
  ProgressBarWEB = site.Gauge;
  GroupSearch =
      grabber::MakeSearchGroup(PanelTop, this, RECT{198, 2, 694, 92},
                               {{&cArtist, "Artist:"}, {&cAlbum, "Album:"}, {&cTitle, "Title:"}}, 162, true, 156);

  Panel_Options = Make<TPanel>(this, this, "Panel_Options", 0, 96, 170, 300);
  Panel_Options->SetAlign(alLeft);
  Panel_Options->SetBevelOuter(bvNone);
  // Hidden until "Other" is chosen; SetSiteModeIndex shows it, since the start and end texts serve
  // only the manual grab.
  Panel_Options->SetVisible(false);
  auto* heading = MakeLabel(Panel_Options, this, "Lyrics Grabber", 8, 8);
  heading->Font()->SetStyle(FontStyle(fsBold));
  MakeLabel(Panel_Options, this, "Start text:", 8, 32);
  ed_Start = Make<TUniEdit>(Panel_Options, this, "ed_Start", 8, 48, 154, 21);
  MakeLabel(Panel_Options, this, "End text:", 8, 78);
  ed_End = Make<TUniEdit>(Panel_Options, this, "ed_End", 8, 94, 154, 21);
  btGrabManual = Make<TButton>(Panel_Options, this, "btGrabManual", 8, 126, 100, 25);
  btGrabManual->SetAction(actGrabManual);

  const grabber::TWebPages pages = grabber::MakeWebPages(
      this, ProgressBarWEB, {actPrev, actNext, actRefresh, actStop, actSaveWebPage, actRunAutoSearch, actParsePage},
      actGo);
  PageControl = pages.PageControl;
  TabWeb = pages.TabWeb;
  TabResult = pages.TabResult;
  DockWeb = pages.Dock;
  TB_WEB_MAIN = pages.Bar;
  URL = pages.Url;
  WebBrowser = pages.Browser;
  LOG = pages.Log;
  // FFailure can hold back the browser's status texts, so that a failure shown in the status bar
  // is not overwritten at once by the page's own messages.
  WebBrowser->OnStatusTextChange = [this](TObject*, const std::u16string& Text) {
    if (!FFailure.KeepsStatus(Text)) StatusBar->Panels()->Items(1)->SetText(WideToUTF8(Text));
  };
  WebBrowser->OnDocumentComplete = [this](TObject*, const std::u16string& Url) { DocumentComplete(Url); };
  WebBrowser->OnNavigateError = [this](TObject*, const std::u16string& Url, long StatusCode,
                                       const std::u16string& Reason) {
    FFailure.NavigateError(Url, StatusCode, Reason);
  };
  TPanel* bottom = pages.Buttons;
  btOK = Make<TButton>(bottom, this, "btOK", 8, 6, 75, 25);
  btOK->SetCaption("OK");
  btOK->SetModalResult(mrOk);
  btCancel = Make<TButton>(bottom, this, "btCancel", 90, 6, 75, 25);
  btCancel->SetCaption("Cancel");
  btCancel->SetModalResult(mrCancel);
  btCancel->SetCancel(true);  // Escape closes the window, as every other does
}

TForm_LyricsGrabber::~TForm_LyricsGrabber() {
  // The browser's handlers capture this form, so the browser is detached before anything else.
  // SaveSettings reads the controls and FSettings, which are both still alive in the destructor's
  // body.
  grabber::DetachBrowser(WebBrowser);
  FActivation.Deactivate();
  SaveSettings();
}

// ---- Life cycle

void TForm_LyricsGrabber::DoShow() {
  // Done on the first show only, so showing the window again neither resets what the user changed
  // nor adds the site addresses twice. Site one is selected before LoadSettings, which makes it
  // the default when there is no settings file.
  if (FFirstShow) {
    FFirstShow = false;
    SetSiteModeIndex(0);
    LoadSettings();
    PageControl->SetActivePage(TabWeb);
    for (int i = 0; i < LyricsSiteAddresses().Count(); ++i)
      URL->Items()->Add(LyrWide(LyricsSiteAddresses().Strings(i)));
    PanelTopResize();
  }
  TForm::DoShow();
}

void TForm_LyricsGrabber::Activate() {
  TForm::Activate();
  FActivation.Activate(WebBrowser, actRunAutoSearch);
}

void TForm_LyricsGrabber::Deactivate() {
  FActivation.Deactivate();
  TForm::Deactivate();
}

void TForm_LyricsGrabber::LoadSettings() {
  // Without a settings file the defaults set by DoShow remain. If a value throws further down, the
  // settings applied before it stay and the rest keep their defaults.
  if (!FSettings->LoadFromFile()) return;
  try {
    grabber::ApplyBounds(this, *FSettings);
    const std::u16string url = LyrWide(FSettings->ReadString("UrlMode"));
    URL->Items()->Add(url);
    URL->SetText(url);
    ed_Start->SetText(LyrWide(FSettings->ReadString("ed_Start")));
    ed_End->SetText(LyrWide(FSettings->ReadString("ed_End")));
    const int mode = TSaveOptions::ValueToInt(FSettings->ReadString("SiteMode"));
    // Any stored number other than 0 or 1 becomes 2. SetSiteModeIndex would check "Other" for a 7
    // as well, but it shows the options panel for exactly 2.
    SetSiteModeIndex(mode == 0 || mode == 1 ? mode : 2);
  } catch (const std::exception&) {
  }
}

// Called from the destructor, where an escaping exception would end the program, so a failed write
// is dropped and costs only the settings.
void TForm_LyricsGrabber::SaveSettings() {
  try {
    grabber::StoreBounds(this, *FSettings);
    FSettings->WriteInteger("SiteMode", RB_LyrDot->Checked() ? 0 : RB_Astra->Checked() ? 1 : 2);
    FSettings->WriteString("UrlMode", WideToUTF8(URL->Text()));
    FSettings->WriteString("ed_Start", WideToUTF8(ed_Start->Text()));
    FSettings->WriteString("ed_End", WideToUTF8(ed_End->Text()));
    FSettings->SaveToFile();
  } catch (const std::exception&) {
  }
}

// Serves the radio buttons' callback as well as the code. A button that is already checked is not
// set again, so a callback raised by SetChecked would find nothing left to set. The width is
// recomputed last because the options panel takes room from the address box.
void TForm_LyricsGrabber::SetSiteModeIndex(int Tag) {
  TRadioButton* button = Tag == 0 ? RB_LyrDot : Tag == 1 ? RB_Astra : RB_OTHER;
  if (!button->Checked()) button->SetChecked(true);
  Panel_Options->SetVisible(Tag == 2);
  PanelTopResize();
}

void TForm_LyricsGrabber::PanelTopResize() {
  if (!URL || !TB_WEB_MAIN) return;
  // Reckons 20 pixels for each toolbar item and gives the rest to the address box. With a panel
  // 700 wide and 10 items that is 500, or 330 while the 170 wide options panel shows; a negative
  // result becomes 0.
  int width = PanelTop->Width() - 20 * grabber::ToolbarItemCount(TB_WEB_MAIN);
  if (Panel_Options->Visible()) width -= Panel_Options->Width();
  URL->SetWidth(std::max(width, 0));
}

// ---- Interfaces

void TForm_LyricsGrabber::SetSongInfo(const std::u16string& Artist, const std::u16string& Album,
                                      const std::u16string& Title) {
  cArtist->SetText(Artist);
  cAlbum->SetText(Album);
  cTitle->SetText(Title);
}

std::u16string TForm_LyricsGrabber::GetLyrics() const { return WideTrim(FLyrics); }

// Lyrics made only of white space count as none. The album builder asks this after OK, before it
// replaces a row's lyrics.
bool TForm_LyricsGrabber::HasLyrics() const { return !WideTrim(FLyrics).empty(); }

// Three numberings meet here: button tags and the stored SiteMode run 0, 1, 2, while the kinds run
// 2, 3, 4 in the same order. Site two, for example, is tag 1 and kind 3.
int TForm_LyricsGrabber::SiteKind() const { return RB_LyrDot->Checked() ? 2 : RB_Astra->Checked() ? 3 : 4; }

// ---- Search

void TForm_LyricsGrabber::RunAutoSearch() {
  if (WideTrim(cAlbum->Text()).empty() || WideTrim(cArtist->Text()).empty()) {
    MessageBoxW(HandleAllocated() ? Handle() : nullptr, u"You must fill: Artist and Album",
                LyrWide(Application ? Application->Title : std::string()).c_str(), MB_OK);
    return;
  }
  LOG->Lines()->Clear();
  // DocumentComplete ignores pages while FIdle is set, so it must be cleared before the first
  // Navigate. The same holds for FStep, FSearching and FFailure, which the completed page reads.
  // This method only opens the start page; each later step is taken when a page completes.
  FIdle = false;
  WebBrowser->Stop();
  FLyrics.clear();
  FStep = 0;
  FSearching = true;
  FFailure.Reset();
  PageControl->SetActivePage(TabResult);
  switch (SiteKind()) {
    case 2: WebBrowser->Navigate(LyricsSiteOneStartPage()); break;
    case 3: WebBrowser->Navigate(LyricsSiteTwoStartPage()); break;
    default:
      if (!URL->Text().empty()) WebBrowser->Navigate(URL->Text());
      break;
  }
}

// Drives the search: each completed page runs one step of the chosen site, and FStep remembers
// which one is next. Pages completing after the search has ended still come through here, but at
// step 4 they change nothing beyond the progress bar and the address box.
void TForm_LyricsGrabber::DocumentComplete(const std::u16string& Url) {
  if (FIdle) return;
  std::u16string line, why;
  if (FFailure.PageFailed(SiteName(), Url, line, why)) {
    // The server's error page or the view's own: no step reads it as the site's page.
    if (FSearching) SearchFailed(line, why);
  } else {
    switch (SiteKind()) {
      case 2: StepSiteOne(); break;
      case 3: StepSiteTwo(); break;
      default: break;
    }
  }
  // "Other" searches only its first page.
  if (SiteKind() == 4) FSearching = false;
  ProgressBarWEB->SetVisible(false);
  // Shows where the browser really is, which after a redirect or a followed link differs from the
  // address first opened.
  URL->SetText(WebBrowser->LocationURL());
}

// Usual path: the start page submits the form (0), the result page leads through the title's link
// (1), and the page behind it is read (2). Lyrics found early finish the search at that step. If
// step 2 had to follow another link, the page it opens ends the search (3).
void TForm_LyricsGrabber::StepSiteOne() {
  switch (FStep) {
    case 0:
      Log(u"0. Start Search..");
      // FStep moves on before the page is worked on. A failure inside sets it to 4 through
      // SearchFailed, and an assignment made afterwards would undo that and let the next page
      // continue a search that has ended.
      FStep = 1;
      if (const std::u16string lacks = grabber::SubmitSearch(
              WebBrowser, PageDocument(),
              {{cArtist->Text(), u"band"}, {cAlbum->Text(), u"album"}, {cTitle->Text(), u"song"}}, false);
          !lacks.empty())
        PageLacks(lacks);
      break;
    case 1:
      Log(u"1. Search Lyrics page..");
      FStep = 2;
      ReadResultPage(2, false, u"1.1 Lyrics not found!");
      break;
    case 2:
      Log(u"2. Search / result..");
      FStep = 3;
      ReadResultPage(2, false);
      break;
    case 3:
      Finish();
      FStep = 4;
      break;
    default: break;
  }
}

// Like site one, but title and artist go into a single search word, and step 1 looks for lyrics
// without testing for a "not found" page. That test comes at step 2.
void TForm_LyricsGrabber::StepSiteTwo() {
  switch (FStep) {
    case 0:
      Log(u"0. Search...");
      // The page may not hold the input: the search has failed, said so, and the step stays,
      // so the next completed page (one the user opens) tries again.
      FStep = 1;
      if (const std::u16string lacks = grabber::SubmitSearch(
              WebBrowser, PageDocument(), {{cTitle->Text() + u" " + cArtist->Text(), u"word"}}, true);
          grabber::LacksInput(lacks)) {
        // Reported only while the search runs. PageLacks clears FSearching, so further pages
        // without the input are tried silently.
        if (FSearching) PageLacks(lacks);
        // Has to come after PageLacks, which leaves FStep at 4. A page that lacks something other
        // than the input keeps the 4 and is not tried again.
        FStep = 0;
      } else if (!lacks.empty()) {
        PageLacks(lacks);
      }
      break;
    case 1:
      Log(u"1. Search...");
      FStep = 2;
      ReadResultPage(3, true, nullptr, u"1.1 Lyrics found!!");
      break;
    case 2:
      Log(u"2. Search...");
      FStep = 3;
      ReadResultPage(3, true, u"2.1 Lyrics not found!");
      break;
    case 3:
      Log(u"3. Search...");
      WebBrowser->Stop();
      FStep = 4;
      // Lyrics read here are kept without finishing; otherwise the search ends.
      if (FindLyricsTable()) FParser.CleanLyrics(2, FLyrics);
      else Finish();
      break;
    default: break;
  }
}

// Decides a result page in fixed order: a "not found" page ends the search, a lyrics block is
// cleaned into FLyrics and ends it too, and otherwise the title's link is followed. A null
// NotFound skips the first test, a null Found only its log line.
void TForm_LyricsGrabber::ReadResultPage(int Kind, bool Second, const char16_t* NotFound, const char16_t* Found) {
  WebBrowser->Stop();
  if (NotFound && TWebTextParser::IsNotFoundPage(WideToUTF8(TWebTextParser::GetBodyText(PageDocument())))) {
    Log(NotFound);
    Finish();
  } else if (FindLyricsTable()) {
    FParser.CleanLyrics(Kind, FLyrics);
    if (Found) Log(Found);
    Finish();
  } else {
    FollowTitleLink(Second);
  }
}

// Feeds the text of each TBODY to the parser and stops at the first one it classes as lyrics. That
// text stays in FParser, so CleanLyrics must be called before anything else is given to the
// parser.
bool TForm_LyricsGrabber::FindLyricsTable() {
  web::IHTMLDocument2* doc = PageDocument();
  if (doc) {
    auto all = doc->all();
    for (long i = 0; i < all->length(); ++i) {
      web::IHTMLElement* e = all->item(i);
      if (e->tagName() != u"TBODY") continue;
      FParser.SetText(WideToUTF8(e->innerText()));
      if (FParser.TextKind == TWebTextParser::tkLyrics) break;
    }
  }
  return FParser.TextKind == TWebTextParser::tkLyrics;
}

// Clicks the first anchor in document order whose text overlaps the title; its page then completes
// and runs the next step. Second changes only the log text and whether the browser is stopped once
// more.
void TForm_LyricsGrabber::FollowTitleLink(bool Second) {
  web::IHTMLDocument2* doc = PageDocument();
  const std::u16string title = WideTrim(cTitle->Text());
  // A page without the title's link ends the search as not found: no page would follow to
  // take the next step, and the window would wait with nothing said.
  if (!doc) {
    Finish();
    return;
  }
  auto all = doc->all();
  for (long i = 0; i < all->length(); ++i) {
    web::IHTMLElement* e = all->item(i);
    if (!e->asAnchor() || !TWebTextParser::TextsOverlap(e->innerText(), title)) continue;
    if (Second) {
      Log(u"Download Lyrics page...");
      e->click();
    } else {
      // Stopping comes before the click, since afterwards it would break off the page just
      // requested.
      WebBrowser->Stop();
      e->click();
      Log(u"Lyrics found! Download.");
    }
    return;
  }
  PageLacks(u"link to \"" + title + u"\"");
}

// ---- Results

void TForm_LyricsGrabber::ShowResult() {
  WebBrowser->Stop();
  ProgressBarWEB->SetVisible(false);
  PageControl->SetActivePage(TabResult);
  // Removes the step lines logged so far, leaving only the outcome in view. OnLogLine has already
  // received them.
  LOG->Lines()->Clear();
  if (!FLyrics.empty()) {
    Log(u"::::::::: Lyrics ::::::::::");
    Log(FLyrics);
  } else {
    Log(u"::::::::: Result ::::::::::");
    Log(u"Lyrics: " + WideTrim(cTitle->Text()));
    Log(u"Not found!");
  }
}

void TForm_LyricsGrabber::Finish(const std::u16string& Why) {
  FSearching = false;
  // Clears the log, so the reason and the closing lines can only be added after it.
  ShowResult();
  if (!Why.empty()) Log(Why);
  Log(u".....");
  Log(u".....");
  Log(LyrWide("Stop. Time: " + FormatDateTime(LongTimeFormat, Time())));
}

std::u16string TForm_LyricsGrabber::SiteName() const {
  switch (SiteKind()) {
    case 2: return LyrWide(RB_LyrDot->Caption());
    case 3: return LyrWide(RB_Astra->Caption());
    default: return u"";  // any page: its address says it all
  }
}

// Turns a missing page element into the two texts of a failure: SearchFailed puts the first in the
// log and the second in the status bar.
void TForm_LyricsGrabber::PageLacks(const std::u16string& What) {
  std::u16string line, why;
  grabber::TSearchFailure::Missing(SiteName(), What, WebBrowser->LocationURL(), line, why);
  SearchFailed(line, why);
}

void TForm_LyricsGrabber::SearchFailed(const std::u16string& Line, const std::u16string& Why) {
  // Past the step machine's last step nothing follows by itself.
  FStep = 4;
  Finish(Line);
  FFailure.Show(StatusBar, Why);
}

void TForm_LyricsGrabber::Stopped(bool WasBusy) {
  // A Stop with nothing loading and no search running leaves the log and the status bar as they
  // are.
  if (!WasBusy && !FSearching) return;
  if (FSearching) {
    // Past the step machine's last step nothing follows by itself.
    FSearching = false;
    FStep = 4;
  }
  Log(u"Stopped");
  FFailure.ShowStopped(StatusBar);
}

// Takes the page's body text between the start and end texts as the lyrics, without the parser's
// clean-up that the site grabs apply.
void TForm_LyricsGrabber::GrabManual() {
  TWebTextParser::ExtractBetween(TWebTextParser::GetBodyText(PageDocument()), ed_Start->Text(), FLyrics,
                                 ed_End->Text());
  ShowResult();
}

void TForm_LyricsGrabber::ParsePage() {
  // Cleared here too, so pages completing after a manual grab are handled even if no search was
  // started.
  FIdle = false;
  switch (SiteKind()) {
    case 2: actGrabLyricsDot->Execute(); break;
    case 3: actGrabAstraweb->Execute(); break;
    default: actGrabManual->Execute(); break;
  }
  ShowResult();
}

void TForm_LyricsGrabber::Log(const std::u16string& Line) {
  LOG->Lines()->Add(Line);
  // The callback is optional and gets each line after the log has it, including lines that
  // ShowResult later clears.
  if (OnLogLine) OnLogLine(Line);
}
