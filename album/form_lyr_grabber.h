// TForm_LyricsGrabber ("Lyrics Grabber"): the modal window that fetches the lyrics of one
// song through its browser. On its first activation it searches one of two known lyrics
// sites, one step per completed page, or, with "Other", lets the user browse any page and
// cut the lyrics out between a start text and an end text ("Grab Lyrics").
//
// The caller creates the window, calls SetSongInfo, runs it through ExecuteDialogForm and,
// when that answers mrOk and HasLyrics is true, takes GetLyrics; then frees it. Geometry
// and choices live in "Setup/Form_LyricsGrabber.set". User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "album/BrowserHost.h"
#include "album/GrabberWindow.h"
#include "album/WebParser.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Gauges.h"
#include "platform/gui/StdCtrls.h"
#include "uni/UniStdCtrls.h"

class TSaveOptions;
class TTbrDock;
class TTbrToolbar;

// The start pages of the two driven lyrics sites, from LyricsSiteAddresses().
std::u16string LyricsSiteOneStartPage();  // home + "index.html?lang=en"
std::u16string LyricsSiteTwoStartPage();  // its home

class TForm_LyricsGrabber : public TForm {
public:
  explicit TForm_LyricsGrabber(TComponent* AOwner);
  ~TForm_LyricsGrabber() override;
  std::string ClassName() const override { return "TForm_LyricsGrabber"; }

  // ---- What the callers use.
  void SetSongInfo(const std::u16string& Artist, const std::u16string& Album, const std::u16string& Title);
  // The lyrics found, trimmed.
  std::u16string GetLyrics() const;
  // The lyrics are not blank.
  bool HasLyrics() const;

  // ---- Components.
  TPanel* PanelTop = nullptr;
  TGroupBox* GroupSite = nullptr;  // "Select Site"
  TRadioButton* RB_LyrDot = nullptr;
  TRadioButton* RB_Astra = nullptr;
  TRadioButton* RB_OTHER = nullptr;
  TGauge* ProgressBarWEB = nullptr;
  TGroupBox* GroupSearch = nullptr;  // "Search"
  TUniComboBox* cArtist = nullptr;
  TUniComboBox* cAlbum = nullptr;
  TUniComboBox* cTitle = nullptr;
  TPanel* Panel_Options = nullptr;  // the start and end texts, for "Other" only
  TUniEdit* ed_Start = nullptr;
  TUniEdit* ed_End = nullptr;
  TButton* btGrabManual = nullptr;
  TPageControl* PageControl = nullptr;
  TTabSheet* TabWeb = nullptr;  // "Web Page"
  TTabSheet* TabResult = nullptr;  // "Result"
  TTbrDock* DockWeb = nullptr;
  TTbrToolbar* TB_WEB_MAIN = nullptr;
  TUniComboBox* URL = nullptr;
  TBrowserHost* WebBrowser = nullptr;
  TUniMemo* LOG = nullptr;
  TButton* btOK = nullptr;
  TButton* btCancel = nullptr;
  TStatusBar* StatusBar = nullptr;
  TActionList* ActionList = nullptr;
  TAction *actRunAutoSearch = nullptr, *actNext = nullptr, *actPrev = nullptr, *actRefresh = nullptr,
          *actStop = nullptr, *actGo = nullptr, *actParsePage = nullptr, *actGrabLyricsDot = nullptr,
          *actGrabAstraweb = nullptr, *actGrabManual = nullptr, *actSaveWebPage = nullptr;

  // Every line added to LOG, as it is added (the finishing display clears LOG).
  std::function<void(const std::u16string& Line)> OnLogLine;

  // The page the routines read: the browser's document (null before the first one). A
  // fuzz target gives them a document of its own.
  virtual web::IHTMLDocument2* PageDocument() const { return WebBrowser->Document(); }

  // ---- State and page routines (public for the tests and the fuzz target).
  // 2 first site, 3 second site, 4 other.
  int SiteKind() const;
  int Step() const { return FStep; }
  bool Idle() const { return FIdle; }
  // Classifies the page's TBODY blocks until one is a lyrics page; true when the parser
  // ends on a lyrics page.
  // A page after the search form, the browser stopped: NotFound logged and the search
  // ended when the page says nothing was found (only checked when given); else the lyrics
  // (cleaned as site Kind's) when it holds them, Found logged; else the title's link followed.
  void ReadResultPage(int Kind, bool Second, const char16_t* NotFound = nullptr, const char16_t* Found = nullptr);
  bool FindLyricsTable();
  // Clicks the first anchor whose text overlaps the title; Second: the second site's form.
  void FollowTitleLink(bool Second);
  void StepSiteOne();
  void StepSiteTwo();
  void ShowResult();
  // The result, Why (when given) under it, then the end lines; the search is over.
  void Finish(const std::u16string& Why = {});
  void GrabManual();
  void ParsePage();
  void LoadSettings();
  void SaveSettings();
  void SetSiteModeIndex(int Tag);
  void PanelTopResize();

protected:
  void DoShow() override;
  void Activate() override;
  void Deactivate() override;

private:
  void CreateComponents();
  void Log(const std::u16string& Line);
  void RunAutoSearch();
  // Url: the completed page's address (after redirects).
  void DocumentComplete(const std::u16string& Url);
  // The checked site's name for the failure lines ("" for any page).
  std::u16string SiteName() const;
  // The shown page lacks What: the search failed.
  void PageLacks(const std::u16string& What);
  // Ends the search: the result with Line under it, "Search failed: " + Why in the status bar.
  void SearchFailed(const std::u16string& Line, const std::u16string& Why);
  // The Stop button: "Stopped" in the log and the status bar when a page or a search was under way.
  void Stopped(bool WasBusy);

  int FStep = 0;
  bool FIdle = true;
  // An automatic search is under way (from its start until it finished or failed).
  bool FSearching = false;
  // Why the search failed: the page errors the browser tells, the status it leaves.
  grabber::TSearchFailure FFailure;
  bool FFirstShow = true;
  std::u16string FLyrics;
  TWebTextParser FParser;
  std::unique_ptr<TSaveOptions> FSettings;
  // The message hook (grabber::RouteToPage) while active; the search at the first activation.
  grabber::TGrabberActivation FActivation;
};
