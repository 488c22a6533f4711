// The web grabber window: its controls and settings, the site searches step by step and taking an
// album (tracks, review, cover) off the pages.
#include "album/form_web_grabber.h"

#include <algorithm>
#include <cstdio>

#include "album/GrabberWindow.h"
#include "shared/MyDatasaver.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"
#include "regex/Regex.h"
#include "tags/Unicode.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrToolbar.h"

using grabber::Make;
using grabber::MakeAction;
using grabber::MakeCombo;
using grabber::MakeLabel;

namespace {

// The client size, from which the controls take their widths and left edges: the options notebook,
// for example, gets 780 - 330 = 450.
constexpr int FormWidth = 780, FormHeight = 580;

// The image names after which the album page's cover picture comes.
bool IsCoverTrigger(const std::u16string& Name) {
  // The comparison is exact, so these entries must stay in lower case; both callers pass a name
  // from LowerName.
  static const char16_t* const names[] = {u"jumpbar_alb.gif", u"st_r6.gif", u"cdnow.gif",
                                          u"allposters.gif",  u"hrev1.gif", u"aro_upw.gif"};
  return std::any_of(std::begin(names), std::end(names), [&](const char16_t* n) { return Name == n; });
}

// A big picture: a name of at least 14 characters ending ".jpg" or ".jpeg".
bool IsBigPicture(const std::u16string& Name) {
  // The length is tested first because Name.size() - E.size() is unsigned and would wrap around
  // for a name shorter than the ending.
  auto ends = [&](std::u16string_view E) {
    return Name.size() >= E.size() && Name.compare(Name.size() - E.size(), E.size(), E) == 0;
  };
  // The length counts the extension too: "l12345abcd.jpg" has exactly 14 characters and passes,
  // while "cover200.jpg" has 12 and does not.
  return Name.size() >= 14 && (ends(u".jpg") || ends(u".jpeg"));
}

std::u16string LowerName(web::IHTMLImgElement* Img) { return UnicodeLowerCase(Img->nameProp()); }

// Takes the matched label out and leaves the rest as it stands: "^Artist" on "Artist The Band"
// gives " The Band" with its leading space, so ReadHeaderLine trims what it gets back.
std::string WebGrabberRemove(const std::string& Expr, const std::string& Text) {
  std::string out;
  RegexReplaceAll(Expr, Text, "", out, false);
  return out;
}

// The line breaks are found by TWideStringList, so pages, blocks and table cells are all split by
// the same rules; the result is a copy that outlives the list.
std::vector<std::u16string> WebGrabberLines(std::u16string_view Text) {
  TWideStringList list;
  list.SetTextStr(Text);
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

std::u16string Wide(const std::string& S) { return UTF8ToWide(S); }

}  // namespace

// The order of AlbumSiteAddresses matters: entry 0 is taken as the music guide and entry 1 as the
// CD database.
std::u16string MusicGuideHome() { return Wide(AlbumSiteAddresses().Strings(0)); }
std::u16string MusicGuideSearchPage() { return grabber::JoinAddress(MusicGuideHome(), u"h.htm"); }
std::u16string CDDatabaseSearchPage() {
  return grabber::JoinAddress(Wide(AlbumSiteAddresses().Strings(1)), u"freedb_search.php");
}

TForm_WebGrabber::TForm_WebGrabber(TComponent* AOwner) : TForm(AOwner) {
  SetName("Form_WebGrabber");
  SetCaption("WebGrabber");
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  grabber::CancelOnEscape(this);
  SetPosition(poScreenCenter);
  SetClientSize(FormWidth, FormHeight);
  CreateComponents();
  FSettings = std::make_unique<TSaveOptions>();
  // The name set above becomes part of the file name, "Form_WebGrabber.set", so SetName has to
  // come before this and another form name would mean another settings file.
  FSettings->FileName = TSaveOptions::GetSetupFileName(Name() + ".set");
}

// Builds the window in the order its parts depend on each other: the actions first, since the
// toolbar takes them, then the option panels, then the pages with the browser, whose events can be
// wired only once it exists.
void TForm_WebGrabber::CreateComponents() {
  ActionList = new TActionList(this);
  ActionList->SetName("ActionList");
  auto* guard = this;
  actRunAutoSearch =
      MakeAction(this, ActionList, "actRunAutoSearch", "Auto Search", [guard] { guard->RunAutoSearch(); });
  actPasreAMG = MakeAction(this, ActionList, "actPasreAMG", "Get Album", [guard] { guard->ParseMusicGuideAlbum(); });
  actParseFreeDB =
      MakeAction(this, ActionList, "actParseFreeDB", "Get Album", [guard] { guard->ParseCDDatabaseAlbum(); });
  // Reads the page shown by the rules of the checked site. GetSiteMode answers 4 for the custom
  // mode, which lands in the default case.
  actParsePage = MakeAction(this, ActionList, "actParsePage", "Get Album", [guard] {
    switch (guard->GetSiteMode()) {
      case 0: guard->ParseMusicGuideAlbum(); break;
      case 1: guard->ParseCDDatabaseAlbum(); break;
      default: guard->ParseCustomPage(); break;
    }
  });
  // The addresses of WebBrowser and URL are handed over, not their values, because both fields are
  // filled only after MakeWebPages further down.
  const grabber::TBrowserActions browser = grabber::MakeBrowserActions(
      this, ActionList, "actSavePage", &WebBrowser, &URL, [this](bool WasBusy) { Stopped(WasBusy); });
  actPrev = browser.Prev;
  actNext = browser.Next;
  actRefresh = browser.Refresh;
  actStop = browser.Stop;
  actSavePage = browser.Save;
  actGo = browser.Go;
  StatusBarBrowser = grabber::MakeStatusBar(this, this, "StatusBarBrowser");

  PanelOptions = Make<TPanel>(this, this, "PanelOptions", 0, 0, FormWidth, 150);
  PanelOptions->SetAlign(alTop);
  PanelOptions->SetBevelOuter(bvNone);
  // A resize can come while the window is still being built; PanelOptionsResize returns at once as
  // long as the address box or the toolbar is missing.
  PanelOptions->OnResize = [this](TObject*) { PanelOptionsResize(); };
  Panel_Options = Make<TPanel>(PanelOptions, this, "Panel_Options", 0, 0, 330, 150);
  Panel_Options->SetAlign(alLeft);
  Panel_Options->SetBevelOuter(bvNone);

  const grabber::TSiteGroup site = grabber::MakeSiteGroup(
      Panel_Options, this, RECT{4, 2, 154, 146}, {"RB_AMG", "RB_FREEDB", "RB_OTHER"},
      {"Music guide", "CD database", "Other"}, POINT{50, 88}, [this](int Tag) { SetSiteModeIndex(Tag); });
  GroupSite = site.Group;
  RB_AMG = site.Buttons[0];
  RB_FREEDB = site.Buttons[1];
  RB_OTHER = site.Buttons[2];
  ProgressBarWEB = site.Gauge;
  GroupSearch = grabber::MakeSearchGroup(Panel_Options, this, RECT{158, 2, 326, 146},
                                         {{&cArtist, "Artist:"}, {&cAlbum, "Album:"}}, 44, false, 152);

  // The pages must be added in the order of the radio buttons, because SetSiteModeIndex uses one
  // number for both: 0 music guide, 1 CD database, 2 custom.
  Notebook_Options = Make<TNotebook>(PanelOptions, this, "Notebook_Options", 330, 0, FormWidth - 330, 150);
  Notebook_Options->SetAlign(alClient);
  TPage* guide = Notebook_Options->AddPage("Music guide");
  TPage* cddb = Notebook_Options->AddPage("CD database");
  TPage* custom = Notebook_Options->AddPage("Custom");
  // The component name given here is also the key under which LoadSettings and SaveSettings keep
  // the box, so a renamed box loses its saved state.
  auto check = [this, guide](const char* Name, const char* Caption, int Top) {
    auto* c = Make<TCheckBox>(guide, this, Name, 8, Top, 180, 17);
    c->SetCaption(Caption);
    return c;
  };
  AMG_Comment = check("AMG_Comment", "AMG review -> Comment", 12);
  AMG_Performer = check("AMG_Performer", "Performer -> Or. Artist", 34);
  AMG_Art = check("AMG_Art", "Album Cover Art", 56);
  AMG_Art->OnClick = [this](TObject*) { CoverBoxClick(); };
  ImageArt = Make<TImage>(guide, this, "ImageArt", 300, 8, 130, 130);
  ImageArt->SetStretch(true);
  MakeLabel(cddb, this, "Search by artist; the result's album link is followed.", 8, 12);

  // Box is a reference to the form's own pointer, so the loop below sets the member itself when it
  // stores the new combo box. Name serves as the settings key as well.
  struct PatternBox {
    TUniComboBox*& Box;
    const char* Name;
    const char* Label;
    const char16_t* Default;
    std::initializer_list<const char16_t*> Items;
  };
  const PatternBox boxes[] = {
      {parArtist, "parArtist", "Artist:", u"^Artist", {u"^Artist", u"^Artist:"}},
      {parAlbum, "parAlbum", "Album:", u"^Album Title", {u"^Album Title", u"^Album Title:", u"^Album", u"^Album:"}},
      {ParDate,
       "ParDate",
       "Date/Year:",
       u"^Date of Release",
       {u"^Date of Release", u"^Date of Release:", u"^Date", u"^Date:", u"^Year", u"^Year:"}},
      {parGenre, "parGenre", "Genre:", u"^Genre", {u"^Genre", u"^Genre:"}},
      {parTrack, "parTrack", "Track:", u"^\\d+\\.", {u"^\\d+\\.", u"^\\d+)", u"^\\d+)\\."}},
      {parDel, "parDel", "Track line filter:", u"^review", {u"^review", u"\\d+\\:\\d+", u"\\d+\\:\\d+128\\d\\d\\d\\d"}},
  };
  int i = 0;
  for (const PatternBox& b : boxes) {
    // Two boxes to a row, 215 apart and 36 down: for i = 3 the label stands at left 8 + 215 = 223
    // and top 6 + 36 = 42, and its combo box 95 further right at 318.
    const int left = 8 + (i % 2) * 215, top = 6 + (i / 2) * 36;
    MakeLabel(custom, this, b.Label, left, top);
    b.Box = MakeCombo(custom, this, b.Name, left + 95, top, 110, b.Items);
    b.Box->SetText(b.Default);
    ++i;
  }
  MakeLabel(custom, this, "Breakline:", 8, 114);
  parBreakLine = Make<TUniEdit>(custom, this, "parBreakLine", 103, 112, 110, 21);

  const grabber::TWebPages pages = grabber::MakeWebPages(
      this, ProgressBarWEB, {actPrev, actNext, actRefresh, actStop, actSavePage, actRunAutoSearch, actParsePage},
      actGo);
  PageControl = pages.PageControl;
  TabWeb = pages.TabWeb;
  TabResult = pages.TabResult;
  DockWeb = pages.Dock;
  TB_WEB_MAIN = pages.Bar;
  URL = pages.Url;
  WebBrowser = pages.Browser;
  LOG = pages.Log;
  WebBrowser->OnStatusTextChange = [this](TObject*, const std::u16string& Text) { StatusTextChange(Text); };
  WebBrowser->OnDocumentComplete = [this](TObject*, const std::u16string& Url) { DocumentComplete(Url); };
  // The error is only remembered here. DocumentComplete asks FFailure about it when the page
  // completes and ends the search there.
  WebBrowser->OnNavigateError = [this](TObject*, const std::u16string& Url, long StatusCode,
                                       const std::u16string& Reason) {
    FFailure.NavigateError(Url, StatusCode, Reason);
  };
  TPanel* bottom = pages.Buttons;
  auto button = [this, bottom](const char* Name, const char* Caption, int Left, int Tag, bool Visible) {
    auto* b = Make<TButton>(bottom, this, Name, Left, 6, 75, 25);
    b->SetCaption(Caption);
    b->SetTag(Tag);
    b->SetVisible(Visible);
    return b;
  };
  Button1 = button("Button1", "OK", FormWidth - 170, 0, true);
  Button1->SetModalResult(mrOk);
  Button13 = button("Button13", "Cancel", FormWidth - 88, 0, true);
  Button13->SetModalResult(mrCancel);
  Button13->SetCancel(true);  // Escape closes the window, as every other does
  // These buttons are created hidden. The tag is the number of the step that RunMusicGuideButton
  // or RunCDDatabaseButton runs on the page shown.
  Button7 = button("Button7", "0", 8, 0, false);
  Button8 = button("Button8", "1", 36, 1, false);
  Button9 = button("Button9", "2", 64, 2, false);
  // The handlers capture the pointer b by value, so each keeps its own button and its own tag
  // after the loop has gone on.
  for (TButton* b : {Button7, Button8, Button9})
    b->OnClick = [this, b](TObject*) { RunMusicGuideButton(int(b->Tag())); };
  btFreeDBTest = button("btFreeDBTest", "0", 92, 0, false);
  Button11 = button("Button11", "1", 120, 1, false);
  Button10 = button("Button10", "2", 148, 2, false);
  for (TButton* b : {btFreeDBTest, Button11, Button10})
    b->OnClick = [this, b](TObject*) { RunCDDatabaseButton(int(b->Tag())); };
  Button12 = button("Button12", "Get link", 176, 0, false);
  Button12->OnClick = [this](TObject*) { FollowCDDatabaseAlbumLink(cArtist->Text(), cAlbum->Text()); };
  Button14 = button("Button14", "Get Tables", 256, 0, false);
  Button14->OnClick = [this](TObject*) { GetTables(); };
}

TForm_WebGrabber::~TForm_WebGrabber() {
  // The page may still report: nothing of this window may run while it goes.
  grabber::DetachBrowser(WebBrowser);
  FActivation.Deactivate();
  // The values are read from the controls, so this has to run before the base class goes. The
  // choices are saved however the window was closed, Cancel included.
  SaveSettings();
}

// ---- Life cycle

void TForm_WebGrabber::DoShow() {
  // The set-up is done once; when the same window is shown again, the user's mode, texts and
  // address stay as they were left.
  if (FFirstShow) {
    FFirstShow = false;
    // Mode 0 is set before the settings are read, so it remains in force when there is no file or
    // the reading ends early.
    SetSiteModeIndex(0);
    LoadSettings();
    PageControl->SetActivePage(TabWeb);
    // The known sites are added after LoadSettings, so the saved address stands above them in the
    // list.
    for (int i = 0; i < AlbumSiteAddresses().Count(); ++i) URL->Items()->Add(Wide(AlbumSiteAddresses().Strings(i)));
    if (UnicodeLowerCase(URL->Text()) == UnicodeLowerCase(MusicGuideSearchPage())) URL->SetText(MusicGuideHome());
    PanelOptionsResize();
  }
  TForm::DoShow();
}

void TForm_WebGrabber::Activate() {
  TForm::Activate();
  // FActivation runs the automatic search at the first activation, when DoShow has normally
  // restored the mode and the caller has filled in the search fields.
  FActivation.Activate(WebBrowser, actRunAutoSearch);
}

void TForm_WebGrabber::Deactivate() {
  FActivation.Deactivate();
  TForm::Deactivate();
}

void TForm_WebGrabber::LoadSettings() {
  // Without a file to read, the defaults from CreateComponents and mode 0 from DoShow stay.
  if (!FSettings->LoadFromFile()) return;
  // A value that cannot be applied ends the reading; what came before stays.
  try {
    grabber::ApplyBounds(this, *FSettings);
    const std::u16string url = Wide(FSettings->ReadString("UrlMode"));
    URL->Items()->Add(url);
    // The search page is shown as the site's home wherever an address reaches the user, here as
    // well as in UpdateAddressBox, StatusTextChange and DocumentComplete.
    URL->SetText(UnicodeLowerCase(url) == UnicodeLowerCase(MusicGuideSearchPage()) ? MusicGuideHome() : url);
    for (TUniComboBox* box : {parArtist, parAlbum, ParDate, parGenre, parTrack, parDel})
      box->SetText(Wide(FSettings->ReadString(box->Name())));
    parBreakLine->SetText(Wide(FSettings->ReadString("parBreakLine")));
    for (TCheckBox* c : {AMG_Comment, AMG_Performer, AMG_Art})
      c->SetChecked(TSaveOptions::ValueToBool(FSettings->ReadString(c->Name())));
    const int mode = TSaveOptions::ValueToInt(FSettings->ReadString("SiteMode"));
    // Anything but 0 or 1 becomes 2, the custom mode, so a strange number in the file cannot
    // select a notebook page that does not exist. The mode is applied last: if a value above
    // throws, the mode set by DoShow stays.
    SetSiteModeIndex(mode == 0 || mode == 1 ? mode : 2);
  } catch (const std::exception&) {
  }
}

// Called from the destructor, where an escaping exception would end the program, so a failure to
// write is swallowed and the settings are simply not updated.
void TForm_WebGrabber::SaveSettings() {
  try {
    grabber::StoreBounds(this, *FSettings);
    // The custom mode is stored as 2, the button's tag, and not as the 4 that GetSiteMode answers
    // for it.
    FSettings->WriteInteger("SiteMode", RB_AMG->Checked() ? 0 : RB_FREEDB->Checked() ? 1 : 2);
    FSettings->WriteString("UrlMode", WideToUTF8(URL->Text()));
    for (TCheckBox* c : {AMG_Comment, AMG_Performer, AMG_Art}) FSettings->WriteBool(c->Name(), c->Checked());
    for (TUniComboBox* box : {parArtist, parAlbum, ParDate, parGenre, parTrack, parDel})
      FSettings->WriteString(box->Name(), WideToUTF8(box->Text()));
    FSettings->WriteString("parBreakLine", WideToUTF8(parBreakLine->Text()));
    FSettings->SaveToFile();
  } catch (const std::exception&) {
  }
}

// Keeps the radio button and the notebook page in step. Tag must be 0, 1 or 2, because it goes to
// the notebook unchanged. The test of Checked keeps a call that came from the button itself from
// setting it again.
void TForm_WebGrabber::SetSiteModeIndex(int Tag) {
  TRadioButton* button = Tag == 0 ? RB_AMG : Tag == 1 ? RB_FREEDB : RB_OTHER;
  if (!button->Checked()) button->SetChecked(true);
  Notebook_Options->SetPageIndex(Tag);
}

void TForm_WebGrabber::PanelOptionsResize() {
  if (!URL || !TB_WEB_MAIN) return;
  // The address box gets what the toolbar's items, counted at 20 each, and the left panel leave
  // over. With 8 items, a panel of 780 leaves 780 - 160 - 330 = 290; a narrow window would go
  // below zero and is cut to 0.
  const int width = PanelOptions->Width() - 20 * grabber::ToolbarItemCount(TB_WEB_MAIN) - Panel_Options->Width();
  URL->SetWidth(std::max(width, 0));
}

// ---- Interfaces

void TForm_WebGrabber::SetSearchInfo(const std::u16string& Artist, const std::u16string& Album) {
  cArtist->SetText(Artist);
  cAlbum->SetText(Album);
}

std::u16string TForm_WebGrabber::GetReview() const { return AMG_Comment->Checked() ? FAlbum.Review : u""; }

// Replaces the whole record, so nothing of the caller's earlier album survives. TrackCount is the
// number of valid tracks and so the highest N that GetTrack can serve. Image is the path of a
// local file and stays empty when no cover was taken.
void TForm_WebGrabber::GetAlbum(TAlbumFull& Album) {
  Album = TAlbumFull{};
  Album.Day.clear();
  Album.Month.clear();
  Album.Album = FAlbum.Album;
  Album.Year = FAlbum.Year.str();
  Album.Month = FAlbum.Month.str();
  Album.Day = FAlbum.Day.str();
  Album.Comment = GetReview();
  Album.TrackCount = FAlbum.TrackCount;
  Album.Image = WideToUTF8(WideTrim(FAlbum.ImageFile));
}

// N counts from 1 and only over valid tracks, because blank or unreadable lines leave gaps in
// FTracks: with slot 0 invalid and slots 1 and 2 valid, N = 2 gives slot 2. An N outside the range
// leaves Tag freshly reset.
void TForm_WebGrabber::GetTrack(int N, TTagFull& Tag) {
  FAlbum.ImageFile = WideTrim(FAlbum.ImageFile);
  Tag = TTagFull{};
  const TWebTrack* found = nullptr;
  int n = 0;
  for (const TWebTrack& t : FTracks)
    if (t.Valid && ++n == N) {
      found = &t;
      break;
    }
  if (!found) return;
  Tag.ExistsV1 = true;
  Tag.TrackNum = TWebTextParser::TrackNumber(found->Number);
  Tag.Track = found->Number;
  Tag.Title = found->Title;
  Tag.Artist = FAlbum.Artist;
  Tag.Album = FAlbum.Album;
  // The cover goes into every track's tag, but only while the box is ticked and DownloadCoverImage
  // has really got a picture that loads.
  if (AMG_Art->Checked() && !FAlbum.ImageFile.empty()) {
    Tag.ExistsArt = true;
    Tag.Image = WideToUTF8(FAlbum.ImageFile);
  }
  if (AMG_Comment->Checked()) Tag.Comment = FAlbum.Review;
  if (AMG_Performer->Checked()) Tag.OrArtist = found->Performer;
  Tag.Genre = FAlbum.Genre.str();
  Tag.Year = Wide(FAlbum.Year.str());
}

// ---- Search

bool TForm_WebGrabber::CheckSearchFields() {
  // Fields holding nothing but blanks count as empty. RunAutoSearch asks this in the custom mode
  // too, although that mode sends neither field anywhere.
  if (WideTrim(cAlbum->Text()).empty() || WideTrim(cArtist->Text()).empty()) {
    MessageBoxW(HandleAllocated() ? Handle() : nullptr, u"You must fill: Artist and Album",
                Wide(Application ? Application->Title : std::string()).c_str(), MB_OK);
    return false;
  }
  return true;
}

// Only starts the search: the pages arrive later, and DocumentComplete runs one step for each. The
// old page is therefore stopped first, and the results, step and failure state are reset before
// Navigate. With an empty address nothing is loaded.
void TForm_WebGrabber::RunAutoSearch() {
  if (!CheckSearchFields()) return;
  LOG->Lines()->Clear();
  WebBrowser->Stop();
  ResetResults();
  FStep = 0;
  FSearching = true;
  FFailure.Reset();
  PageControl->SetActivePage(TabResult);
  const std::u16string start = GetStartAddress();
  if (!start.empty()) WebBrowser->Navigate(start);
}

// The custom mode is 4 here, while the button tags and the settings file use 2 for it; the two
// numberings must not be mixed.
int TForm_WebGrabber::GetSiteMode() const { return RB_AMG->Checked() ? 0 : RB_FREEDB->Checked() ? 1 : 4; }

std::u16string TForm_WebGrabber::GetStartAddress() const {
  if (RB_AMG->Checked()) return MusicGuideSearchPage();
  if (RB_FREEDB->Checked()) return CDDatabaseSearchPage();
  return URL->Text();
}

// In the custom mode the start address is the box's own text, so the user's address is kept. The
// text is set only when it differs.
void TForm_WebGrabber::UpdateAddressBox() {
  std::u16string text = GetStartAddress();
  if (text == MusicGuideSearchPage()) text = MusicGuideHome();
  if (URL->Text() != text) URL->SetText(text);
}

void TForm_WebGrabber::StatusTextChange(const std::u16string& Text) {
  // While a failure text stands in the status bar, the browser's routine messages must not wipe it
  // away before the user has read it.
  if (FFailure.KeepsStatus(Text)) return;
  // The search page's address may stand anywhere in a longer message and in any case; the whole
  // message is then replaced by the home address.
  const bool search = UnicodeLowerCase(Text).find(UnicodeLowerCase(MusicGuideSearchPage())) != std::u16string::npos;
  StatusBarBrowser->Panels()->Items(1)->SetText(WideToUTF8(search ? MusicGuideHome() : Text));
}

// Drives the search: checks the completed page for an error, runs the step of the checked site,
// then brings the progress bar and the address box up to date.
void TForm_WebGrabber::DocumentComplete(const std::u16string& Url) {
  // A page of a search under way: the automatic roads show their site's start.
  const bool road = GetSiteMode() != 4 && FSearching && !FFound;
  std::u16string line, why;
  if (FFailure.PageFailed(SiteName(), Url, line, why)) {
    // The server's error page or the view's own: no step reads it as the site's page.
    if (FSearching && !FFound) SearchFailed(line, why);
  } else {
    // The steps run without a search under way as well. With FStep past the last case, they still
    // read an album page that the user opened by hand.
    switch (GetSiteMode()) {
      case 0: StepMusicGuide(); break;
      case 1: StepCDDatabase(); break;
      default: break;
    }
  }
  // The custom mode's search is only its first page.
  if (GetSiteMode() == 4) FSearching = false;
  ProgressBarWEB->SetVisible(false);
  // Otherwise (by hand, or after the search found its album or gave up) the box follows
  // the page shown; the music guide's search page still shows as its home.
  std::u16string here = WebBrowser->LocationURL();
  // road was worked out before the step ran, because the step itself can set FFound or clear
  // FSearching and the page still belonged to the search.
  if (road || here.empty()) {
    UpdateAddressBox();
    return;
  }
  if (UnicodeLowerCase(here) == UnicodeLowerCase(MusicGuideSearchPage())) here = MusicGuideHome();
  if (URL->Text() != here) URL->SetText(here);
}

// One call handles one completed page. Each case moves FStep on before it submits a form or clicks
// a link, so the page this brings finds the next case. The road is form, result list, and up to
// two more pages; from 4 on, the default case is left.
void TForm_WebGrabber::StepMusicGuide() {
  switch (FStep) {
    case 0:
      Log(u"0) Search...");
      FStep = 1;
      FFound = false;
      // The form gets only the album's title. The artist is compared later, when
      // FollowMusicGuideAlbumLink looks through the rows of the result list.
      if (const std::u16string lacks = grabber::SubmitSearch(
              WebBrowser, PageDocument(), {{cAlbum->Text(), u"sql"}, {u"2", u"opt1", 1, true}}, true);
          !lacks.empty()) {
        PageLacks(lacks);
        // Without its input field this page cannot be the start of anything, so the album check at
        // the end is skipped as well.
        if (grabber::LacksInput(lacks)) return;
      }
      break;
    case 1:
      Log(u"1) Search...");
      FStep = 2;
      // The search may lead straight to the album page instead of a list; it is then read at once
      // and no link is needed.
      if (IsAlbumPage()) {
        if (!FFound) ParseMusicGuideAlbum();
        else FollowMusicGuideAlbumLink();
      } else {
        FollowMusicGuideAlbumLink();
      }
      break;
    case 2:
    case 3:
      // Both say "2)": the third step repeats the second.
      Log(u"2) Search...");
      // Runs for 2 and again for 3, which gives the site one more page to pass through before the
      // default case reports a missing track list.
      FStep = FStep + 1;
      WebBrowser->Stop();
      if (IsAlbumPage()) {
        if (!FFound) ParseMusicGuideAlbum();
      } else {
        FollowMusicGuideAlbumLink();
      }
      break;
    default:
      // The last step followed a link again and still no album page came.
      if (FSearching && !FFound && !IsAlbumPage()) PageLacks(u"track list");
      break;
  }
  // Catches an album page whatever the step, also one opened by hand after the road ended. FFound
  // must be tested because reading again would first clear the result already taken.
  if (IsAlbumPage()) {
    WebBrowser->Stop();
    if (!FFound) ParseMusicGuideAlbum();
  }
}

// Works like StepMusicGuide with a shorter road: form, result list, album page. Step 2 is the last
// to act, and 3 means finished.
void TForm_WebGrabber::StepCDDatabase() {
  switch (FStep) {
    case 0:
      Log(u"0) Search...");
      FStep = 1;
      FFound = false;
      // The artist's box is ticked and the other fields' boxes cleared.
      if (const std::u16string lacks = grabber::SubmitSearch(WebBrowser, PageDocument(),
                                                             {{cArtist->Text(), u"words"},
                                                              {u"artist", u"fields", 1, true},
                                                              {u"title", u"fields", 1, false},
                                                              {u"track", u"fields", 1, false},
                                                              {u"rest", u"fields", 1, false}},
                                                             false);
          !lacks.empty()) {
        PageLacks(lacks);
        if (grabber::LacksInput(lacks)) return;
      }
      break;
    case 1:
      Log(u"1) Search...");
      FStep = 2;
      // Both names are passed on because the form was given only the artist, so the album has to
      // be picked out among that artist's links.
      if (IsAlbumPage()) ParseCDDatabaseAlbum();
      else FollowCDDatabaseAlbumLink(cArtist->Text(), cAlbum->Text());
      break;
    case 2:
      Log(u"2) Search...");
      FStep = 3;
      // The page after the followed link must be the album itself. No further link is tried here,
      // so a page without tracks ends a running search.
      if (IsAlbumPage()) ParseCDDatabaseAlbum();
      else if (FSearching && !FFound) PageLacks(u"track list");
      break;
    default: break;
  }
  // Reads an album page that came outside the three steps. A page just read above is not read
  // twice, since ShowResults set FFound when it had tracks.
  if (IsAlbumPage() && !FFound) ParseCDDatabaseAlbum();
}

// Sets the step by hand and applies it to the page now shown, without loading a start page first.
void TForm_WebGrabber::RunMusicGuideButton(int Tag) {
  FStep = Tag;
  StepMusicGuide();
}

void TForm_WebGrabber::RunCDDatabaseButton(int Tag) {
  // The steps send the artist to the site and compare both names with the links, so blank fields
  // would leave them nothing to work with.
  if (!CheckSearchFields()) return;
  FStep = Tag;
  StepCDDatabase();
}

// ---- Page routines

bool TForm_WebGrabber::IsAlbumPage() {
  web::IHTMLDocument2* doc = PageDocument();
  if (!doc) return false;
  // Only a block of this page counts: the parser's kind from an earlier page (or a new
  // parser's 0) must not make a page without tables an album page.
  auto all = doc->all();
  // Goes through the page's elements in document order and stops at the first TBODY the parser
  // takes for a track list. FParser holds that block's text afterwards, so ReadBlock sets its own
  // text before it reads.
  for (long i = 0; i < all->length(); ++i) {
    web::IHTMLElement* e = all->item(i);
    if (e->tagName() != u"TBODY") continue;
    FParser.SetText(WideToUTF8(e->innerText()));
    if (FParser.TextKind == TWebTextParser::tkTrackList) return true;
  }
  return false;
}

// Judges a link by the table row around it. Elements come in document order, so the last TR seen
// is the row an anchor belongs to; artist and album must both overlap its text, while the anchor's
// own words do not count.
void TForm_WebGrabber::FollowMusicGuideAlbumLink() {
  Log(u"Start search album link...");
  web::IHTMLDocument2* doc = PageDocument();
  if (!doc) return;
  auto all = doc->all();
  std::u16string row;
  web::IHTMLElement* link = nullptr;
  for (long i = 0; i < all->length() && !link; ++i) {
    web::IHTMLElement* e = all->item(i);
    const std::u16string tag = e->tagName();
    if (tag == u"TR") {
      row = e->innerText();
    } else if (tag == u"A") {
      if (TWebTextParser::TextsOverlap(cArtist->Text(), row) && TWebTextParser::TextsOverlap(cAlbum->Text(), row)) {
        Log(u"Album link found: " + e->innerText() + u" . Download page..");
        link = e;
      } else {
        // The row's text is dropped after a link that does not fit, and the next TR fills it
        // again.
        row.clear();
      }
    }
  }
  // The click waits until the walk is over, so the page is not left while its elements are still
  // being read.
  if (link) link->click();
  else AlbumLinkNotFound(cArtist->Text(), cAlbum->Text());
}

// Judges a link by its own text, which must overlap both the album and the artist, unlike the
// music guide's search by row. Returns the address of the link clicked, or an empty text when none
// fitted.
std::u16string TForm_WebGrabber::FollowCDDatabaseAlbumLink(const std::u16string& Artist, const std::u16string& Album) {
  Log(u"Start search album link...");
  web::IHTMLDocument2* doc = PageDocument();
  if (!doc) return u"";
  auto all = doc->all();
  ProgressBarWEB->SetMaxValue(int(all->length()));
  std::u16string cell, link;
  bool rowFlag = false;
  web::IHTMLElement* anchor = nullptr;
  for (long i = 0; i < all->length() && link.empty(); ++i) {
    ProgressBarWEB->AddProgress(1);
    web::IHTMLElement* e = all->item(i);
    const std::u16string tag = e->tagName();
    if (tag == u"TD") {
      const std::u16string text = e->innerText();
      const std::vector<std::u16string> lines = WebGrabberLines(text);
      // The key of the cell's first line is kept only for the log line "CurrentTD"; it has no say
      // in which link is taken.
      cell = lines.empty() ? u"|" : TWebTextParser::MatchKey(lines[0]);
      // Anchors are ignored until a filled cell of fewer than three lines has been seen. An outer
      // layout cell, whose text runs over many lines, does not count. Once set, the flag stays set
      // for the rest of the page.
      if (lines.size() < 3 && !text.empty()) rowFlag = true;
    } else if (tag == u"A" && rowFlag) {
      const std::u16string text = e->innerText();
      if (TWebTextParser::TextsOverlap(Album, text) && TWebTextParser::TextsOverlap(Artist, text)) {
        link = e->toString();
        anchor = e;
        Log(u"CurrentTD: " + cell);
        Log(u"Album: " + text);
        Log(u"Album link: " + link);
        Log(u"Download..");
        Log(u"...");
      } else {
        cell.clear();
      }
    }
  }
  if (!link.empty()) anchor->click();
  else AlbumLinkNotFound(Artist, Album);
  return link;
}

// FStep is left where it is, unlike in SearchFailed, so a page the user opens next still goes
// through the next step.
void TForm_WebGrabber::AlbumLinkNotFound(const std::u16string& Artist, const std::u16string& Album) {
  // Nothing follows by itself from here: the user must read why the search stopped (once
  // the album is found, a page without its link is no failure).
  FSearching = false;
  if (FFound) return;
  Log(u"Album link not found: " + WideTrim(Artist) + u" - " + WideTrim(Album));
  FFailure.Show(StatusBarBrowser, u"album link not found");
}

std::u16string TForm_WebGrabber::SiteName() const {
  switch (GetSiteMode()) {
    case 0: return Wide(RB_AMG->Caption());
    case 1: return Wide(RB_FREEDB->Caption());
    default: return u"";  // any page: its address says it all
  }
}

void TForm_WebGrabber::PageLacks(const std::u16string& What) {
  std::u16string line, why;
  // Fills two texts from the same facts: line for the log and why for the status bar.
  grabber::TSearchFailure::Missing(SiteName(), What, WebBrowser->LocationURL(), line, why);
  SearchFailed(line, why);
}

void TForm_WebGrabber::SearchFailed(const std::u16string& Line, const std::u16string& Why) {
  // The road ends here: past the step machine's last step nothing follows by itself (an
  // album page opened by hand is still read).
  FSearching = false;
  // The first number without a case of its own: the music guide's steps end at 3 and the CD
  // database's at 2. Later pages then reach the default case and no form is sent again.
  FStep = GetSiteMode() == 0 ? 4 : 3;
  WebBrowser->Stop();
  PageControl->SetActivePage(TabResult);
  ProgressBarWEB->SetVisible(false);
  Log(Line);
  FFailure.Show(StatusBarBrowser, Why);
}

void TForm_WebGrabber::Stopped(bool WasBusy) {
  const bool searching = FSearching && !FFound;
  // A press of the button while nothing is loading and no search runs leaves the log and the
  // status bar alone.
  if (!WasBusy && !searching) return;
  if (searching) {
    // The road ends as a failed one does: nothing follows by itself.
    FSearching = false;
    FStep = GetSiteMode() == 0 ? 4 : 3;
  }
  ProgressBarWEB->SetVisible(false);
  Log(u"Stopped");
  FFailure.ShowStopped(StatusBarBrowser);
}

// Tries all four expressions on the same line, cuts the matching label off and keeps the trimmed
// rest. Lines without a label change nothing, and a later line with the same label replaces the
// earlier value.
void TForm_WebGrabber::ReadHeaderLine(const std::u16string& Line, const std::string& ArtistExpr,
                                      const std::string& AlbumExpr, const std::string& DateExpr,
                                      const std::string& GenreExpr) {
  const std::string line = WideToUTF8(WideTrim(Line));
  if (RegexMatches(ArtistExpr, line)) FAlbum.Artist = WideTrim(Wide(WebGrabberRemove(ArtistExpr, line)));
  if (RegexMatches(AlbumExpr, line)) FAlbum.Album = WideTrim(Wide(WebGrabberRemove(AlbumExpr, line)));
  if (RegexMatches(DateExpr, line)) {
    // The date is cut once and then read three times: the last argument of CleanField chooses year
    // (4), month (5) or day (6).
    const std::string d = Trim(WebGrabberRemove(DateExpr, line));
    FAlbum.Year = TWebTextParser::CleanField(d, 4);
    FAlbum.Month = TWebTextParser::CleanField(d, 5);
    FAlbum.Day = TWebTextParser::CleanField(d, 6);
  }
  if (RegexMatches(GenreExpr, line)) FAlbum.Genre = Trim(WebGrabberRemove(GenreExpr, line));
}

// Stores the text of one table body where its kind, as FParser sees it, belongs: tracks, review or
// header fields. Text of another kind is ignored. CDDB selects the clean-up for the track lines
// and leaves out the performer, which only the music guide's lists give.
void TForm_WebGrabber::ReadBlock(const std::u16string& Text, bool CDDB) {
  FParser.SetText(WideToUTF8(Text));
  const std::u16string block = Wide(FParser.GetText());
  switch (FParser.TextKind) {
    case TWebTextParser::tkTrackList: {
      FAlbum.TrackCount = 0;
      const std::vector<std::u16string> lines =
          WebGrabberLines(CDDB ? TWebTextParser::StripDurations(block) : TWebTextParser::StripReviewPrefix(block));
      // Lines beyond the size of FTracks are dropped, which keeps the write inside the array.
      for (std::size_t i = 0; i < lines.size() && i < std::size(FTracks); ++i) {
        TWebTrack& t = FTracks[i];
        const std::string line = WideToUTF8(lines[i]);
        t.Number = TWebTextParser::CleanField(line, 1);
        t.Title = Wide(TWebTextParser::CleanField(line, 2));
        if (!CDDB) t.Performer = Wide(TWebTextParser::CleanField(line, 3));
        // A line counts as a track only with both a number and a title. Other lines still use up
        // their slot, so a slot's index is not the track number and readers must test Valid.
        t.Valid = !Trim(t.Number).empty() && !WideTrim(t.Title).empty();
        if (t.Valid) {
          FAlbum.Valid = true;
          ++FAlbum.TrackCount;
        }
      }
      break;
    }
    case TWebTextParser::tkReview: FAlbum.Review = WideTrim(block); break;
    case TWebTextParser::tkAlbumHeader:
      // These labels are the same as the defaults offered for the custom mode in CreateComponents.
      for (const std::u16string& line : WebGrabberLines(block))
        ReadHeaderLine(line, "^Artist", "^Album Title", "^Date of Release", "^Genre");
      break;
    default: break;
  }
}

// Gathers cover address, tracks, review and header in one pass over the page, then displays them.
// True means only that there was a page to read; whether it held tracks shows in FFound and
// TrackCount.
bool TForm_WebGrabber::ParseMusicGuideAlbum() {
  web::IHTMLDocument2* doc = PageDocument();
  if (!doc) return false;
  ResetResults();
  bool cover = false, trigger = false;
  auto all = doc->all();
  for (long i = 0; i < all->length(); ++i) {
    web::IHTMLElement* e = all->item(i);
    if (web::IHTMLImgElement* img = e->asImg()) {
      const std::u16string name = LowerName(img);
      if (IsCoverTrigger(name)) trigger = true;
      // The cover is the first big picture after a trigger image. Big pictures before the trigger
      // are passed over, and those after the cover no longer replace it.
      if (!cover && trigger && IsBigPicture(name)) {
        FAlbum.ImageURL = img->src();
        cover = true;
      }
    } else if (e->tagName() == u"TBODY") {
      ReadBlock(e->innerText(), false);
    }
  }
  ShowResults();
  return true;
}

// Reads only the table bodies, as this site's pages are not searched for a cover. As with the
// music guide, true does not promise that tracks were found.
bool TForm_WebGrabber::ParseCDDatabaseAlbum() {
  web::IHTMLDocument2* doc = PageDocument();
  if (!doc) return false;
  ResetResults();
  auto all = doc->all();
  for (long i = 0; i < all->length(); ++i)
    if (all->item(i)->tagName() == u"TBODY") ReadBlock(all->item(i)->innerText(), true);
  // What the page's blocks did not name is filled in from the search fields, and before
  // ShowResults, which prints both.
  if (FAlbum.Artist.empty()) FAlbum.Artist = cArtist->Text();
  if (FAlbum.Album.empty()) FAlbum.Album = cAlbum->Text();
  ShowResults();
  return true;
}

// Reads any page by the user's expressions in two passes: the first decides whether there is a
// header or a track list at all, the second takes the values out. It needs no table structure,
// only the text of the body.
bool TForm_WebGrabber::ParseCustomPage() {
  ResetResults();
  const std::string artistExpr = WideToUTF8(parArtist->Text()), albumExpr = WideToUTF8(parAlbum->Text()),
                    dateExpr = WideToUTF8(ParDate->Text()), genreExpr = WideToUTF8(parGenre->Text()),
                    trackExpr = WideToUTF8(parTrack->Text()), filterExpr = WideToUTF8(parDel->Text());
  const std::u16string page = TWebTextParser::GetBodyText(PageDocument());
  const std::vector<std::u16string> all = WebGrabberLines(page);
  bool header = false, tracks = false;
  // Only the first 50 lines are looked at to decide; once a header or track line is found among
  // them, all lines of the page are read.
  for (std::size_t i = 0; i < all.size() && i < 50; ++i) {
    const std::string line = WideToUTF8(all[i]);
    if (RegexMatches(artistExpr, line)) header = true;
    if (RegexMatches(trackExpr, Trim(line))) tracks = true;
  }
  std::vector<std::u16string> lines;
  // Blank lines are removed first, since each line takes a slot of FTracks whether it is a track
  // or not.
  if (header || tracks) lines = WebGrabberLines(TWebTextParser::DropBlankLines(page));
  if (header)
    for (const std::u16string& line : lines) ReadHeaderLine(line, artistExpr, albumExpr, dateExpr, genreExpr);
  if (tracks) {
    FAlbum.TrackCount = 0;
    TRegex number;
    number.SetExpression(trackExpr);
    for (std::size_t i = 0; i < lines.size() && i < std::size(FTracks); ++i) {
      TWebTrack& rec = FTracks[i];
      std::string t = Trim(WideToUTF8(lines[i]));
      if (!filterExpr.empty()) t = WebGrabberRemove(filterExpr, t);
      const std::string title = WebGrabberRemove(trackExpr, t);
      if (!title.empty()) rec.Title = Wide(title);
      // Keeps the digits of what the track expression matched: "7. Blue" matches "7." and gives
      // "7". Without a match the digits of the whole line are used, so a line without digits gets
      // no number and is not valid.
      rec.Number = WebGrabberRemove("\\D+", number.Exec(t) ? number.GetMatch(0) : t);
      rec.Valid = !Trim(rec.Number).empty() && !WideTrim(rec.Title).empty();
      if (rec.Valid) ++FAlbum.TrackCount;
    }
  }
  // A header alone is enough for a valid album, so the result is then shown even with no tracks.
  FAlbum.Valid = header || tracks;
  if (FAlbum.Valid) {
    ShowResults();
  } else {
    PageControl->SetActivePage(TabResult);
    Log(u"No album header or track list found on this page.");
  }
  return FAlbum.Valid;
}

// The common end of all three readers. FAlbum and FTracks must be complete before the call,
// because the texts are printed and FFound is decided from them here.
void TForm_WebGrabber::ShowResults() {
  WebBrowser->Stop();
  PageControl->SetActivePage(TabResult);
  ProgressBarWEB->SetVisible(false);
  // The step lines logged so far vanish from the memo; a listener on OnLogLine has already
  // received them.
  LOG->Lines()->Clear();
  Log(u":::::::::ALBUM::::::::::");
  Log(u"ARTIST:" + FAlbum.Artist);
  Log(u"ALBUM:" + FAlbum.Album);
  Log(Wide("DATE:" + FAlbum.Year.str() + " / " + FAlbum.Month.str() + " / " + FAlbum.Day.str()));
  Log(Wide("GENRE:" + FAlbum.Genre.str()));
  Log(u"-----------------");
  Log(u"");
  Log(Wide("Found: " + std::to_string(FAlbum.TrackCount) + " track(s)."));
  if (FAlbum.TrackCount == 0) Log(u"No track list found on this page.");
  Log(u"");
  for (const TWebTrack& t : FTracks)
    if (t.Valid && !t.Title.empty()) Log(Wide(t.Number) + u": " + t.Title);
  Log(u"");
  if (RB_AMG->Checked()) {
    if (AMG_Art->Checked()) {
      // Looks over the page again, and keeps the address found by ParseMusicGuideAlbum when it
      // finds nothing itself. The download has to come before the log lines below, because it sets
      // ImageFile.
      FindCoverImage();
      if (!FAlbum.ImageURL.empty()) DownloadCoverImage();
      Log(u"");
      if (FAlbum.ImageURL.empty()) {
        // Two empty lines would say nothing.
        Log(u"Album cover not found on this page.");
      } else {
        Log(u"Album file:" + FAlbum.ImageFile);
        Log(u"Album Image:" + FAlbum.ImageURL);
      }
      Log(u"");
    }
    if (AMG_Comment->Checked()) {
      Log(u"");
      Log(u"Album Comment:" + FAlbum.Review);
      Log(u"");
    }
  }
  if (FAlbum.TrackCount > 0) {
    // A success leaves FSearching set. That is why the tests for a running search ask for
    // FSearching together with !FFound.
    FFound = true;
  } else if (FSearching) {
    FSearching = false;
    FFailure.Show(StatusBarBrowser, u"track list not found");
  }
}

// Answers 1 when the cover's address was stored, 2 when a big picture came after the biography
// image but before a trigger, and 0 for none. The callers look at ImageURL instead, which changes
// only with answer 1.
int TForm_WebGrabber::FindCoverImage() {
  web::IHTMLDocument2* doc = PageDocument();
  if (!doc) return 0;
  bool trigger = false, biography = false;
  auto all = doc->all();
  for (long i = 0; i < all->length(); ++i) {
    web::IHTMLImgElement* img = all->item(i)->asImg();
    if (!img) continue;
    const std::u16string name = LowerName(img);
    if (IsCoverTrigger(name)) trigger = true;
    if (name == u"hbio1.gif") biography = true;
    if (!IsBigPicture(name)) continue;
    if (trigger) {
      FAlbum.ImageURL = img->src();
      return 1;
    }
    // A big picture in the biography part is not the album's cover, so the search ends here
    // without taking it.
    if (biography) return 2;
  }
  return 0;
}

// Turns ImageURL into a local file and shows it. ImageFile is set only after the picture has
// loaded, so on failure it keeps its earlier value, which is empty after ResetResults.
void TForm_WebGrabber::DownloadCoverImage() {
  WebBrowser->Stop();
  Log(u"START Download Image file..");
  Log(u"ImageURL:" + FAlbum.ImageURL);
  const std::string url = WideToUTF8(FAlbum.ImageURL);
  // A picture already on this machine is used where it lies and is not copied to the Temp folder.
  if (RegexMatches("^file:", url)) {
    const std::string path = grabber::FileUrlToPath(url);
    try {
      ImageArt->Picture()->LoadFromFile(path);
      FAlbum.ImageFile = Wide(path);
    } catch (const std::exception&) {
      // A local picture that does not load is simply not taken.
    }
    return;
  }
  if (url.empty()) return;
  const std::string folder = ProgramDataFolder() + "Temp/";
  // The result is not looked at: the call also fails when the folder exists already, and a folder
  // that is really missing shows up as a failed download.
  CreateDirectoryA(folder.c_str(), nullptr);
  // Named after artist and album with ".jpg" added, so the same album leads to the same file each
  // time. SafeFileName is needed because titles can hold characters a file name may not.
  const std::string file =
      folder + WideToUTF8(TWebTextParser::SafeFileName(FAlbum.Artist + u"_" + FAlbum.Album)) + ".jpg";
  try {
    if (!TWebTextParser::DownloadFile(url, file)) {
      Log(u"Download image error: " + FAlbum.ImageURL);
      return;
    }
    try {
      // Loading serves as the check too: a server may answer with an error page instead of a
      // picture, and that is noticed only here.
      ImageArt->Picture()->LoadFromFile(file);
    } catch (const std::exception&) {
      // What came is no picture: it must not become every track's picture.
      std::remove(file.c_str());
      // Passed on to the outer handler, which logs the error; the line that stores ImageFile is
      // skipped this way.
      throw;
    }
    FAlbum.ImageFile = Wide(file);
    Log(Wide("Album Image: " + file));
  } catch (const std::exception&) {
    Log(Wide("Download Image Error: " + file));
  }
}

// Unticking does nothing, and neither does ticking again once a file is there, so the cover is not
// downloaded twice.
void TForm_WebGrabber::CoverBoxClick() {
  // Ticked after a search found the album: its cover is fetched now, for this result.
  if (!AMG_Art->Checked() || !FFound || !RB_AMG->Checked() || !WideTrim(FAlbum.ImageFile).empty()) return;
  // ParseMusicGuideAlbum notes the cover's address even with the box unticked, so the page is
  // searched only when that found none. The browser may show another page by now, hence the test
  // for an album page.
  if (FAlbum.ImageURL.empty() && IsAlbumPage()) FindCoverImage();
  if (FAlbum.ImageURL.empty()) {
    Log(u"Album cover not found on this page.");
    return;
  }
  DownloadCoverImage();
  Log(u"");
  Log(u"Album file:" + FAlbum.ImageFile);
  Log(u"Album Image:" + FAlbum.ImageURL);
  Log(u"");
}

// Logs the cells of the page's first table in brackets, one line each and row by row, then
// returns; later tables are not listed.
void TForm_WebGrabber::GetTables() {
  web::IHTMLDocument2* doc = PageDocument();
  if (!doc) return;
  auto all = doc->all();
  for (long i = 0; i < all->length(); ++i) {
    web::IHTMLTableElement* table = all->item(i)->asTable();
    if (!table) continue;
    auto rows = table->rows();
    for (long r = 0; r < rows->length(); ++r) {
      web::IHTMLTableRow* row = rows->item(r)->asTableRow();
      if (!row) continue;
      auto cells = row->cells();
      for (long c = 0; c < cells->length(); ++c) Log(u"[" + cells->item(c)->innerText() + u"]");
    }
    return;
  }
}

// ---- Records

void TForm_WebGrabber::ClearTracks() {
  for (TWebTrack& t : FTracks) t = TWebTrack{};
}

void TForm_WebGrabber::ClearAlbum() { FAlbum = TWebAlbum{}; }

// Runs at the start of each search and of each reading of a page, so values of two albums cannot
// mix. FFound is not touched here; step 0 of a site's search clears it.
void TForm_WebGrabber::ResetResults() {
  ClearTracks();
  ClearAlbum();
}

// The line goes to the memo first, so a listener that looks at LOG finds it there already.
void TForm_WebGrabber::Log(const std::u16string& Line) {
  LOG->Lines()->Add(Line);
  if (OnLogLine) OnLogLine(Line);
}
