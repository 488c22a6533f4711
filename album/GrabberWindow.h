// What the web grabber and the lyrics grabber windows share: making their controls and
// actions in code, the browser's stored properties and common events, the toolbar of the
// page "Web Page", the keyboard routing into the page, the window bounds kept in a
// settings file, and the local and percent-encoded addresses. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "album/BrowserHost.h"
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

namespace grabber {

template <class T>
T* Make(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width, int Height) {
  auto* c = new T(Owner);
  if (Name && *Name) c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

TLabel* MakeLabel(TWinControl* Parent, TComponent* Owner, const char* Caption, int Left, int Top);
TAction* MakeAction(TComponent* Owner, TActionList* List, const char* Name, const char* Caption,
                    std::function<void()> OnExecute);
// A combo box with its items (the text stays empty).
TUniComboBox* MakeCombo(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width,
                        std::initializer_list<const char16_t*> Items = {});

// The group "Select Site" at Left, Top in Parent: three radio buttons (tags 0, 1, 2) named
// and captioned as given, a click running OnSite (tag); the pie gauge, hidden, at GaugeAt.
struct TSiteGroup {
  TGroupBox* Group = nullptr;
  TRadioButton* Buttons[3] = {};
  TGauge* Gauge = nullptr;
};
TSiteGroup MakeSiteGroup(TWinControl* Parent, TComponent* Owner, RECT Bounds, const char* const (&Names)[3],
                         const char* const (&Captions)[3], POINT GaugeAt, std::function<void(int Tag)> OnSite);
// The group "Search" with a labelled combo box for each name ("cArtist" "Artist:", …), each
// Step further right (Across) or down.
TGroupBox* MakeSearchGroup(TWinControl* Parent, TComponent* Owner, RECT Bounds,
                           std::initializer_list<std::pair<TUniComboBox**, const char*>> Boxes, int Step, bool Across,
                           int Width);

// The browser as both grabbers store it: images, videos and background sounds, no
// interface flags, floating-point exceptions masked, the page setup; then loaded. New
// windows are always refused; the gauge follows the downloads and the progress.
TBrowserHost* MakeBrowser(TWinControl* Parent, TComponent* Owner, TGauge* Gauge);

// The page "Web Page"'s toolbar in its dock: the actions as text buttons, the address box
// (made here, named "URL") after them and Go last. Answers the bar; Url receives the box.
TTbrToolbar* MakeWebToolbar(TWinControl* Parent, TComponent* Owner, TTbrDock*& Dock,
                            std::initializer_list<TAction*> Actions, TAction* Go, TUniComboBox*& Url);
int ToolbarItemCount(TTbrToolbar* Bar);

// F, with the errors of the browser's commands ignored.
std::function<void()> Quietly(std::function<void()> F);

// The browser's commands as actions (Back, Next, Refresh, Stop, Save page under SaveName,
// Go to the address box's text); Browser and Url are read when an action runs. Stop calls
// Stopped after the browser's Stop, telling whether a page was under way.
struct TBrowserActions {
  TAction *Prev = nullptr, *Next = nullptr, *Refresh = nullptr, *Stop = nullptr, *Save = nullptr, *Go = nullptr;
};
TBrowserActions MakeBrowserActions(TComponent* Owner, TActionList* List, const char* SaveName,
                                   TBrowserHost* const* Browser, TUniComboBox* const* Url,
                                   std::function<void(bool WasBusy)> Stopped = {});

// The status bar of two panels at the bottom of Parent.
TStatusBar* MakeStatusBar(TWinControl* Parent, TComponent* Owner, const char* Name);

// The page control filling Parent with "Web Page" (the toolbar with Actions, the address box
// and Go, then the browser; the page title becomes Form's caption) and "Result" (LOG above a
// panel for the buttons).
struct TWebPages {
  TPageControl* PageControl = nullptr;
  TTabSheet *TabWeb = nullptr, *TabResult = nullptr;
  TTbrDock* Dock = nullptr;
  TTbrToolbar* Bar = nullptr;
  TUniComboBox* Url = nullptr;
  TBrowserHost* Browser = nullptr;
  TUniMemo* Log = nullptr;
  TPanel* Buttons = nullptr;
};
TWebPages MakeWebPages(TCustomForm* Form, TGauge* Gauge, std::initializer_list<TAction*> Actions, TAction* Go);

// How a grabber's automatic search says that it failed. The Result log's line names the
// site (when there is one), the page and why: the HTTP status the server answered, the
// reason no answer came, or the part the page lacks. The status bar's panel 1 then says
// "Search failed: " and why, and keeps it over the "Done" of the page the search failed
// on; any other status text replaces it.
class TSearchFailure {
public:
  // The browser's NavigateError: kept for the page that stands in for the document.
  void NavigateError(const std::u16string& Url, long StatusCode, const std::u16string& Reason);
  // At the DocumentComplete of Url: true when that page stands in for a document that did
  // not come; Line and Why then say so for Site. The kept error is forgotten either way.
  bool PageFailed(const std::u16string& Site, const std::u16string& Url, std::u16string& Line, std::u16string& Why);
  // Line and Why for What (a form, a link, a table) not found on the page at Url.
  static void Missing(const std::u16string& Site, const std::u16string& What, const std::u16string& Url,
                      std::u16string& Line, std::u16string& Why);
  // "Search failed: " + Why in panel 1 of Bar.
  void Show(TStatusBar* Bar, const std::u16string& Why);
  // "Stopped" in panel 1 of Bar, kept as a failure is (the user stopped the page or search).
  void ShowStopped(TStatusBar* Bar);
  // A browser status text: true when it is the "Done" that must not replace the failure.
  bool KeepsStatus(const std::u16string& Text);
  // A new search: nothing kept, nothing shown.
  void Reset();

private:
  bool FPending = false, FShown = false;
  std::u16string FUrl, FReason;
  long FStatus = 0;
};

// One input of a site's search form, as TWebTextParser::SetFormField takes it.
struct TFormField {
  std::u16string Value;
  const char16_t* Name;
  int Mode = 0;
  bool Checked = false;
};
// The automatic searches' first step: the page's first form filled with Fields and sent,
// the browser stopped first when StopFirst. The first field is the one the form must have;
// the others are set when the page has them. Empty when the form went, otherwise the part
// the page lacks ("search form (input \"band\")" before anything is sent, "search form").
std::u16string SubmitSearch(TBrowserHost* Browser, web::IHTMLDocument2* Document,
                            std::initializer_list<TFormField> Fields, bool StopFirst);
// SubmitSearch's answer when the form's required input is missing: nothing was sent.
bool LacksInput(const std::u16string& Lacks);

// Escape closes Form as its Cancel button does, whatever has the focus (the log and the
// page would keep the key; a dropped-down list keeps it to close itself): the form sees the
// key first.
void CancelOnEscape(TCustomForm* Form);

// A grabber going away: its browser's events no longer reach it.
void DetachBrowser(TBrowserHost* Browser);

// The message hook of an active grabber: a message for the browser's window (or one inside
// it) is offered to the page's in-place object unless the browser is busy or it is a key
// message of Backspace, Left or Right; Handled when the page took it.
void RouteToPage(TBrowserHost* Browser, MSG& Msg, bool& Handled);

// Installs Hook as the application's message handler while a window is active and puts
// the one in place before back when it deactivates or goes.
class TMessageHookGuard {
public:
  void Install(TMessageEvent Hook);
  void Restore();
  ~TMessageHookGuard() { Restore(); }

private:
  bool FInstalled = false;
  TMessageEvent FSaved;
};

// What a grabber does when it is activated and deactivated: the message hook in place while
// it is active, and the search started at the first activation.
class TGrabberActivation {
public:
  void Activate(TBrowserHost* Browser, TAction* Search);
  void Deactivate() { FHook.Restore(); }

private:
  TMessageHookGuard FHook;
  bool FFirst = true;
};

// "Top:", "Left:", "Width:", "Heigth:" read from Settings into the form (a Top or Left
// outside 1..3000 becomes 100), and written back.
void ApplyBounds(TCustomForm* Form, const TSaveOptions& Settings);
void StoreBounds(const TCustomForm* Form, TSaveOptions& Settings);

// A local address ("file:///home/u/x.jpg") as a path ("/home/u/x.jpg"), every %XX decoded.
std::string FileUrlToPath(const std::string& Url);
// Home + Path with exactly one "/" between them.
std::u16string JoinAddress(const std::u16string& Home, const std::u16string& Path);

}  // namespace grabber
