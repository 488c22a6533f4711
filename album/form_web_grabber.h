// TForm_WebGrabber ("WebGrabber"): the modal window that fetches one album (artist, title,
// date, genre, review, cover picture and up to 70 tracks) from web pages shown in its
// browser and hands it to the album builder. Three site modes: the music-guide site and
// the CD-database site, whose search forms it fills and whose result and album pages it
// follows by itself, one step per completed page; and any page, read by the user's
// regular expressions when "Get Album" is pressed.
//
// The caller creates the window, calls SetSearchInfo, runs it through ExecuteDialogForm
// and, when that answers mrOk, calls GetAlbum once and GetTrack for N = 1 to the album's
// TrackCount; then frees it. The first activation starts the search (a message when the
// search texts are empty). Geometry and choices live in "Setup/Form_WebGrabber.set".
// User-interface thread only.
#pragma once

#include <cstdint>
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
#include "platform/gui/Notebook.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/ShortString.h"
#include "tags/QUMA_RECORDS.h"
#include "uni/UniStdCtrls.h"

class TSaveOptions;
class TTbrDock;
class TTbrToolbar;

// The album being gathered.
struct TWebAlbum {
  bool Valid = false;  // a valid track was read (custom page: the header or the tracks)
  std::u16string Artist;
  std::u16string Album;
  std::int32_t TrackCount = 0;
  ShortString<4> Year;
  ShortString<16> Day;
  ShortString<30> Month;
  ShortString<50> Genre;
  std::u16string Review;
  std::u16string ImageURL;
  std::u16string ImageFile;
};

struct TWebTrack {
  bool Valid = false;  // number and title both non-blank
  std::string Number;
  std::u16string Title;
  std::u16string Performer;
};

inline constexpr int WebTrackMax = 70;

// Where the grabber's sites are: the homes from AlbumSiteAddresses() and the search pages
// derived from them.
std::u16string MusicGuideHome();
std::u16string MusicGuideSearchPage();  // home + "h.htm"
std::u16string CDDatabaseSearchPage();  // home + "freedb_search.php"

class TForm_WebGrabber : public TForm {
public:
  explicit TForm_WebGrabber(TComponent* AOwner);
  ~TForm_WebGrabber() override;
  std::string ClassName() const override { return "TForm_WebGrabber"; }

  // ---- What the album builder calls.
  void SetSearchInfo(const std::u16string& Artist, const std::u16string& Album);
  // Album, year, month, day, the review (with AMG_Comment), the track count and the
  // picture file; Artist and Genre stay empty (the tracks carry them).
  void GetAlbum(TAlbumFull& Album);
  // The N-th valid track (1-based) as a tag record; zero-filled when there is none.
  void GetTrack(int N, TTagFull& Tag);

  // ---- Components.
  TPanel* PanelOptions = nullptr;  // the top panel
  TPanel* Panel_Options = nullptr;  // its left part: site and search boxes
  TGroupBox* GroupSite = nullptr;
  TRadioButton* RB_AMG = nullptr;
  TRadioButton* RB_FREEDB = nullptr;
  TRadioButton* RB_OTHER = nullptr;
  TGauge* ProgressBarWEB = nullptr;
  TGroupBox* GroupSearch = nullptr;
  TUniComboBox* cArtist = nullptr;
  TUniComboBox* cAlbum = nullptr;
  TNotebook* Notebook_Options = nullptr;
  TCheckBox* AMG_Comment = nullptr;
  TCheckBox* AMG_Performer = nullptr;
  TCheckBox* AMG_Art = nullptr;
  TImage* ImageArt = nullptr;
  TUniComboBox* parArtist = nullptr;
  TUniComboBox* parAlbum = nullptr;
  TUniComboBox* ParDate = nullptr;
  TUniComboBox* parGenre = nullptr;
  TUniComboBox* parTrack = nullptr;
  TUniComboBox* parDel = nullptr;
  TUniEdit* parBreakLine = nullptr;
  TPageControl* PageControl = nullptr;
  TTabSheet* TabWeb = nullptr;  // "Web Page"
  TTabSheet* TabResult = nullptr;  // "Result"
  TTbrDock* DockWeb = nullptr;
  TTbrToolbar* TB_WEB_MAIN = nullptr;
  TUniComboBox* URL = nullptr;
  TBrowserHost* WebBrowser = nullptr;
  TUniMemo* LOG = nullptr;
  TButton* Button1 = nullptr;  // "OK"
  TButton* Button13 = nullptr;  // "Cancel"
  TButton *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr;  // music-guide steps (hidden)
  TButton *btFreeDBTest = nullptr, *Button11 = nullptr, *Button10 = nullptr;  // CD-database steps (hidden)
  TButton* Button12 = nullptr;  // "Get link" (hidden)
  TButton* Button14 = nullptr;  // "Get Tables" (hidden)
  TStatusBar* StatusBarBrowser = nullptr;
  TActionList* ActionList = nullptr;
  TAction *actRunAutoSearch = nullptr, *actPasreAMG = nullptr, *actParseFreeDB = nullptr, *actParsePage = nullptr,
          *actGo = nullptr, *actPrev = nullptr, *actNext = nullptr, *actRefresh = nullptr, *actStop = nullptr,
          *actSavePage = nullptr;

  // Every line added to LOG, as it is added (ShowResults clears LOG).
  std::function<void(const std::u16string& Line)> OnLogLine;

  // ---- The gathered album.
  const TWebAlbum& WebAlbum() const { return FAlbum; }
  // Record N (1..70).
  const TWebTrack& WebTrack(int N) const { return FTracks[std::size_t(N - 1)]; }
  int Step() const { return FStep; }
  bool Found() const { return FFound; }

  // The page the routines read: the browser's document (null before the first one). A
  // fuzz target gives them a document of its own.
  virtual web::IHTMLDocument2* PageDocument() const { return WebBrowser->Document(); }

  // ---- The page routines (public for the tests and the fuzz target).
  // True only when a TBODY of the shown page is classified as a track list.
  bool IsAlbumPage();
  void FollowMusicGuideAlbumLink();
  std::u16string FollowCDDatabaseAlbumLink(const std::u16string& Artist, const std::u16string& Album);
  bool ParseMusicGuideAlbum();
  bool ParseCDDatabaseAlbum();
  // Raises ERegex for an invalid pattern; what was read before stays.
  bool ParseCustomPage();
  void ShowResults();
  // 0 none, 1 found (ImageURL set), 2 stopped at a biography page.
  int FindCoverImage();
  void DownloadCoverImage();
  void StepMusicGuide();
  void StepCDDatabase();
  // 0 music guide, 1 CD database, 4 other.
  int GetSiteMode() const;
  std::u16string GetStartAddress() const;
  void UpdateAddressBox();
  void ResetResults();
  bool CheckSearchFields();
  std::u16string GetReview() const;
  void GetTables();
  // "Album Cover Art" ticked after a search: the found album's cover is fetched at once.
  void CoverBoxClick();
  void LoadSettings();
  void SaveSettings();
  void SetSiteModeIndex(int Tag);
  // The address box's width from the top panel's.
  void PanelOptionsResize();

protected:
  void DoShow() override;
  // Installs the message hook; the first activation starts the search.
  void Activate() override;
  // Puts the application's message hook back.
  void Deactivate() override;

private:
  void CreateComponents();
  void Log(const std::u16string& Line);
  void ClearTracks();
  void ClearAlbum();
  // One TBODY block by the parser's classification (kind 0 tracks from Lines, kind 1
  // review, kind 2 header). CDDB: durations stripped and no performer.
  void ReadBlock(const std::u16string& Text, bool CDDB);
  void ReadHeaderLine(const std::u16string& Line, const std::string& ArtistExpr, const std::string& AlbumExpr,
                      const std::string& DateExpr, const std::string& GenreExpr);
  // Url: the completed page's address (after redirects).
  void DocumentComplete(const std::u16string& Url);
  // Logs the album a result page had no link for; the search is over (and failed, unless
  // the album was found before).
  void AlbumLinkNotFound(const std::u16string& Artist, const std::u16string& Album);
  // The checked site's name for the failure lines ("" for any page).
  std::u16string SiteName() const;
  // The shown page lacks What: the search failed.
  void PageLacks(const std::u16string& What);
  // Ends the search: Line in the log, "Search failed: " + Why in the status bar.
  void SearchFailed(const std::u16string& Line, const std::u16string& Why);
  // The Stop button: "Stopped" in the log and the status bar when a page or a search was under way.
  void Stopped(bool WasBusy);
  void StatusTextChange(const std::u16string& Text);
  void RunAutoSearch();
  void RunMusicGuideButton(int Tag);
  void RunCDDatabaseButton(int Tag);

  TWebAlbum FAlbum;
  TWebTrack FTracks[WebTrackMax];
  int FStep = 0;
  bool FFound = false;
  // An automatic search is under way (from its start until it found its album or failed).
  bool FSearching = false;
  // Why the search failed: the page errors the browser tells, the status it leaves.
  grabber::TSearchFailure FFailure;
  bool FFirstShow = true;
  // The message hook (grabber::RouteToPage) while active; the search at the first activation.
  grabber::TGrabberActivation FActivation;
  TWebTextParser FParser;
  std::unique_ptr<TSaveOptions> FSettings;
};
