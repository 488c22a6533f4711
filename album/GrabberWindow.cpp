// The controls, actions, toolbar, status bar and keyboard routing the web and lyrics grabber
// windows both build, and their stored bounds.
#include "album/GrabberWindow.h"

#include <string>

#include "album/WebParser.h"
#include "shared/MyDatasaver.h"
#include "platform/gui/Controls.h"
#include "platform/gui/WinUser.h"
#include "tags/Unicode.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

namespace grabber {

// The zero size is only a start, as automatic sizing then fits the label to its caption. The label
// gets an empty name, so it cannot be looked up by one.
TLabel* MakeLabel(TWinControl* Parent, TComponent* Owner, const char* Caption, int Left, int Top) {
  auto* l = Make<TLabel>(Parent, Owner, "", Left, Top, 0, 0);
  l->SetAutoSize(true);
  l->SetCaption(Caption);
  return l;
}

TAction* MakeAction(TComponent* Owner, TActionList* List, const char* Name, const char* Caption,
                    std::function<void()> OnExecute) {
  auto* a = new TAction(Owner);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->SetHint(Caption);
  // The wrapper drops the sender argument, so callers can pass a plain function. The closure owns
  // its copy of the function, but whatever that function captured must live as long as the action.
  a->OnExecute = [run = std::move(OnExecute)](TObject*) { run(); };
  a->SetActionList(List);
  return a;
}

TUniComboBox* MakeCombo(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width,
                        std::initializer_list<const char16_t*> Items) {
  auto* c = Make<TUniComboBox>(Parent, Owner, Name, Left, Top, Width, 21);
  for (const char16_t* item : Items) c->Items()->Add(item);
  c->SetText(u"");
  return c;
}

// Builds the three site buttons and the progress gauge in one box. Each button passes its index to
// OnSite, so the order of Names and Captions decides which tag stands for which site.
TSiteGroup MakeSiteGroup(TWinControl* Parent, TComponent* Owner, RECT Bounds, const char* const (&Names)[3],
                         const char* const (&Captions)[3], POINT GaugeAt, std::function<void(int Tag)> OnSite) {
  TSiteGroup g;
  g.Group = Make<TGroupBox>(Parent, Owner, "GroupSite", Bounds.left, Bounds.top, Bounds.right - Bounds.left,
                            Bounds.bottom - Bounds.top);
  g.Group->SetCaption("Select Site");
  for (int tag = 0; tag < 3; ++tag) {
    // The buttons stand 22 apart, so tags 0, 1 and 2 have their tops at 18, 40 and 62.
    auto* r = Make<TRadioButton>(g.Group, Owner, Names[tag], 10, 18 + 22 * tag, 120, 17);
    r->SetCaption(Captions[tag]);
    r->SetTag(tag);
    r->OnClick = [OnSite, tag](TObject*) { OnSite(tag); };
    g.Buttons[tag] = r;
  }
  g.Gauge = Make<TGauge>(g.Group, Owner, "ProgressBarWEB", GaugeAt.x, GaugeAt.y, 44, 44);
  g.Gauge->SetKind(gkPie);
  // Hidden until loading begins; the browser events wired in MakeBrowser show and hide it.
  g.Gauge->SetVisible(false);
  return g;
}

// Each pair holds the address of the caller's pointer, which is filled with the new box, and the
// caption of its label. Across decides whether Step moves the boxes sideways or down.
TGroupBox* MakeSearchGroup(TWinControl* Parent, TComponent* Owner, RECT Bounds,
                           std::initializer_list<std::pair<TUniComboBox**, const char*>> Boxes, int Step, bool Across,
                           int Width) {
  auto* group = Make<TGroupBox>(Parent, Owner, "GroupSearch", Bounds.left, Bounds.top, Bounds.right - Bounds.left,
                                Bounds.bottom - Bounds.top);
  group->SetCaption("Search");
  int at = 0;
  for (const auto& [box, caption] : Boxes) {
    // With a Step of 100, the second pair stands at left 108 and top 18 when laid across, or at
    // left 8 and top 118 when stacked. The box goes 16 below its label, so a stacked Step must
    // leave room for both.
    const int left = 8 + (Across ? at : 0), top = 18 + (Across ? 0 : at);
    MakeLabel(group, Owner, caption, left, top);
    // "Artist:" names "cArtist".
    const std::string name = "c" + std::string(caption, std::string_view(caption).size() - 1);
    *box = MakeCombo(group, Owner, name.c_str(), left, top + 16, Width);
    at += Step;
  }
  return group;
}

// The gauge is captured as a bare pointer by three handlers, so it has to exist for as long as the
// browser can still raise loading events.
TBrowserHost* MakeBrowser(TWinControl* Parent, TComponent* Owner, TGauge* Gauge) {
  auto* b = Make<TBrowserHost>(Parent, Owner, "WebBrowser", 0, 0, 300, 150);
  b->SetAlign(alClient);
  b->SetDownloadOptions({DLCTL_DLIMAGES, DLCTL_VIDEOS, DLCTL_BGSOUNDS});
  b->SetUserInterfaceOptions({});
  b->SetfpExceptions(false);
  TPrintOptions& print = b->PrintOptions();
  print.Header = "&w&bPage &p of &P";
  print.Footer = "&u&b&d";
  print.Orientation = poPortrait;
  print.Margins().Left = print.Margins().Right = print.Margins().Top = print.Margins().Bottom = 19.05;
  // Called by hand because the browser is built in code. It comes after the options, as Loaded
  // computes the flag sums, hooks the owner and lets the window procedure start handling keys.
  b->Loaded();
  // Cancelling here keeps pages from opening further windows.
  b->OnNewWindow2 = [](TObject*, const std::u16string&, bool& Cancel) { Cancel = true; };
  b->OnDownloadBegin = [Gauge](TObject*) { Gauge->SetVisible(true); };
  b->OnDownloadComplete = [Gauge](TObject*) { Gauge->SetVisible(false); };
  b->OnProgressChange = [Gauge](TObject*, long Progress, long ProgressMax) {
    // Shown again here as well, so progress that arrives after a completed download brings the
    // gauge back.
    Gauge->SetVisible(true);
    Gauge->SetMaxValue(int(ProgressMax));
    Gauge->SetProgress(int(Progress));
  };
  return b;
}

// Dock and Url are results handed back through references. The bar's order comes from the order of
// the calls below: the given actions, then the address box, then Go.
TTbrToolbar* MakeWebToolbar(TWinControl* Parent, TComponent* Owner, TTbrDock*& Dock,
                            std::initializer_list<TAction*> Actions, TAction* Go, TUniComboBox*& Url) {
  Dock = new TTbrDock(Owner);
  Dock->SetName("DockWeb");
  Dock->SetPosition(dpTop);
  Dock->SetParent(Parent);
  auto* bar = new TTbrToolbar(Owner);
  bar->SetName("TB_WEB_MAIN");
  bar->SetCaption("Web");
  bar->HideWhenInactive = false;
  bar->SetFullSize(true);
  // Text buttons are wider than the glyphs the address box's width rule counts with:
  // a narrow window wraps the box onto a second row rather than hiding it.
  bar->SetShrinkMode(tbsmWrap);
  bar->SetParent(Dock);
  auto add = [bar](TAction* Action) {
    auto* item = new TTbrItem(nullptr);
    item->SetAction(Action);
    item->SetDisplayMode(nbdmTextOnly);
    bar->Items()->Add(item);
  };
  for (TAction* a : Actions) add(a);
  Url = new TUniComboBox(Owner);
  Url->SetName("URL");
  Url->SetBounds(0, 0, 300, 21);
  Url->SetText(u"");
  // Placed on the bar, the box gets its control item after the buttons.
  Url->SetParent(bar);
  // Enter in the box loads what was typed, as Go does.
  Url->OnKeyDown = [Go](TObject*, WORD& Key, TShiftState Shift) {
    // Only a bare Enter loads the address; with Shift, Ctrl or Alt held the key is left to the
    // box. Clearing Key marks it as used, so it is not handled further.
    if (Key != VK_RETURN || !Shift.Empty()) return;
    Key = 0;
    Go->Execute();
  };
  add(Go);
  return bar;
}

int ToolbarItemCount(TTbrToolbar* Bar) { return Bar ? Bar->Items()->Count() : 0; }

// Wraps a function so that an exception derived from std::exception ends it silently; others still
// get through. It suits browser commands whose failure needs no report, such as going back with no
// earlier page.
std::function<void()> Quietly(std::function<void()> F) {
  return [F = std::move(F)] {
    try {
      F();
    } catch (const std::exception&) {
    }
  };
}

// The browser and address box are passed as pointers to pointers because MakeWebPages needs the
// actions before it creates either. They are read when an action runs, so the variables must be
// filled by then and must outlive the actions.
TBrowserActions MakeBrowserActions(TComponent* Owner, TActionList* List, const char* SaveName,
                                   TBrowserHost* const* Browser, TUniComboBox* const* Url,
                                   std::function<void(bool WasBusy)> Stopped) {
  TBrowserActions a;
  a.Prev = MakeAction(Owner, List, "actPrev", "Back", Quietly([Browser] { (*Browser)->GoBack(); }));
  a.Next = MakeAction(Owner, List, "actNext", "Next", Quietly([Browser] { (*Browser)->GoForward(); }));
  a.Refresh = MakeAction(Owner, List, "actRefresh", "Refresh", Quietly([Browser] { (*Browser)->Refresh(); }));
  a.Stop = MakeAction(Owner, List, "actStop", "Stop", [Browser, Stopped] {
    // Read before stopping, since afterwards the browser may no longer be busy and Stopped could
    // not tell an interrupted load from an idle click. Stopped is called even if the stop itself
    // raised an exception, because only that call is wrapped.
    const bool busy = (*Browser)->Busy();
    Quietly([Browser] { (*Browser)->Stop(); })();
    if (Stopped) Stopped(busy);
  });
  a.Save = MakeAction(Owner, List, SaveName, "Save page",
                      Quietly([Browser] { (*Browser)->ExecWB(web::OLECMDID_SAVEAS, 0); }));
  // Unlike the other commands, this one is not wrapped, so an exception from the navigation
  // reaches the caller. An empty address does nothing.
  a.Go = MakeAction(Owner, List, "actGo", "Go", [Browser, Url] {
    if (!(*Url)->Text().empty()) (*Browser)->Navigate((*Url)->Text());
  });
  return a;
}

TStatusBar* MakeStatusBar(TWinControl* Parent, TComponent* Owner, const char* Name) {
  // With a client height of 400 the bar starts at 381 and ends at the bottom edge; the alignment
  // then keeps it there.
  auto* bar = Make<TStatusBar>(Parent, Owner, Name, 0, Parent->ClientHeight() - 19, Parent->ClientWidth(), 19);
  bar->SetAlign(alBottom);
  bar->Panels()->Add()->SetWidth(200);
  // This second panel, index 1, is where TSearchFailure writes, so the bar must keep at least two
  // panels.
  bar->Panels()->Add()->SetWidth(200);
  return bar;
}

TWebPages MakeWebPages(TCustomForm* Form, TGauge* Gauge, std::initializer_list<TAction*> Actions, TAction* Go) {
  TWebPages p;
  p.PageControl = Make<TPageControl>(Form, Form, "PageControl", 0, 0, Form->ClientWidth(), Form->ClientHeight());
  p.PageControl->SetAlign(alClient);
  auto tab = [&](const char* Name, const char* Caption) {
    auto* t = new TTabSheet(Form);
    t->SetName(Name);
    t->SetCaption(Caption);
    t->SetPageControl(p.PageControl);
    return t;
  };
  p.TabWeb = tab("TabWeb", "Web Page");
  p.TabResult = tab("TabResult", "Result");
  // Fills p.Dock and p.Url through its reference parameters. The docked bar comes first and the
  // browser, aligned to the client area, takes what is left of the tab.
  p.Bar = MakeWebToolbar(p.TabWeb, Form, p.Dock, Actions, Go, p.Url);
  p.Browser = MakeBrowser(p.TabWeb, Form, Gauge);
  // The closure holds the form, so DetachBrowser clears this handler along with the others that
  // must not fire once a window is closing.
  p.Browser->OnTitleChange = [Form](TObject*, const std::u16string& Text) { Form->SetCaption(WideToUTF8(Text)); };
  p.Buttons = Make<TPanel>(p.TabResult, Form, "PanelResult", 0, 0, 300, 36);
  p.Buttons->SetAlign(alBottom);
  p.Buttons->SetBevelOuter(bvNone);
  p.Log = Make<TUniMemo>(p.TabResult, Form, "LOG", 0, 0, 300, 200);
  p.Log->SetAlign(alClient);
  p.Log->SetReadOnly(true);
  p.Log->SetScrollBars(ssVertical);
  p.PageControl->SetActivePage(p.TabWeb);
  return p;
}

void CancelOnEscape(TCustomForm* Form) {
  // Key preview lets the form see a key before the focused control does; without it the handler
  // below would miss an Escape typed in a box.
  Form->SetKeyPreview(true);
  Form->OnKeyDown = [Form](TObject*, WORD& Key, TShiftState Shift) {
    if (Key != VK_ESCAPE || !Shift.Empty()) return;
    // With a list open, Escape is left to the combo box, which closes the list. Key stays
    // unchanged for that, and a second Escape then cancels the form.
    if (auto* list = dynamic_cast<TCustomComboBox*>(Form->ActiveControl()); list && list->DroppedDown()) return;
    Form->SetModalResult(mrCancel);
    Key = 0;
  };
}

void TGrabberActivation::Activate(TBrowserHost* Browser, TAction* Search) {
  // Installed on each activation, which the guard allows: it keeps the handler saved the first
  // time.
  FHook.Install([Browser](MSG& Msg, bool& Handled) { RouteToPage(Browser, Msg, Handled); });
  if (FFirst) {
    // Cleared before the search starts, so an activation that occurs while the search runs does
    // not start a second one.
    FFirst = false;
    Search->Execute();
  }
}

namespace {

std::u16string SiteLinePrefix(const std::u16string& Site) { return Site.empty() ? Site : Site + u": "; }

}  // namespace

// Only remembers the error. Whether it concerns the page on show is decided later by PageFailed,
// and a newer error overwrites an older one.
void TSearchFailure::NavigateError(const std::u16string& Url, long StatusCode, const std::u16string& Reason) {
  FPending = true;
  FUrl = Url;
  FStatus = StatusCode;
  FReason = Reason;
}

bool TSearchFailure::PageFailed(const std::u16string& Site, const std::u16string& Url, std::u16string& Line,
                                std::u16string& Why) {
  // An error of a navigation that never completed (replaced by another) is no news of this page.
  const bool failed = FPending && FUrl == Url;
  // Cleared whether or not the address matched, so one error is reported at most once. When the
  // result is false, Line and Why are left untouched.
  FPending = false;
  if (!failed) return false;
  // A positive status means the server answered: 404 gives Why as "HTTP status 404" and a Line
  // ending in "answered HTTP status 404". Zero or less is treated as no answer, with the reason
  // text used if there is one.
  if (FStatus > 0) {
    Why = u"HTTP status " + UTF8ToWide(std::to_string(FStatus));
    Line = SiteLinePrefix(Site) + Url + u" answered " + Why;
  } else {
    Why = FReason.empty() ? std::u16string(u"no answer") : FReason;
    Line = SiteLinePrefix(Site) + Url + u" cannot be reached: " + Why;
  }
  return true;
}

void TSearchFailure::Missing(const std::u16string& Site, const std::u16string& What, const std::u16string& Url,
                             std::u16string& Line, std::u16string& Why) {
  Why = What + u" not found";
  Line = SiteLinePrefix(Site) + What + u" not found on " + Url;
}

void TSearchFailure::Show(TStatusBar* Bar, const std::u16string& Why) {
  // Marks the panel as holding a message worth keeping, which KeepsStatus consults when the
  // browser's next status text comes in.
  FShown = true;
  Bar->Panels()->Items(1)->SetText(WideToUTF8(u"Search failed: " + Why));
}

void TSearchFailure::ShowStopped(TStatusBar* Bar) {
  // A load the user stopped is not a failure, so an error still waiting is dropped before
  // PageFailed could report it.
  FPending = false;
  FShown = true;
  Bar->Panels()->Items(1)->SetText("Stopped");
}

// True tells the caller to leave the bar as it is. Only "Done" is held back; another text counts
// as new activity and ends the protection, so a sequence of failure, "Loading", "Done" shows both
// later texts.
bool TSearchFailure::KeepsStatus(const std::u16string& Text) {
  if (FShown && Text == u"Done") return true;
  FShown = false;
  return false;
}

void TSearchFailure::Reset() {
  FPending = FShown = false;
  FUrl.clear();
  FReason.clear();
  FStatus = 0;
}

// Returns an empty text on success, otherwise the name of what the page lacks, worded to serve as
// What in TSearchFailure::Missing.
std::u16string SubmitSearch(TBrowserHost* Browser, web::IHTMLDocument2* Document,
                            std::initializer_list<TFormField> Fields, bool StopFirst) {
  bool first = true;
  for (const TFormField& f : Fields) {
    const bool set = TWebTextParser::SetFormField(f.Value, f.Name, f.Mode, f.Checked, Document);
    // Only the first field is required. If it cannot be set, nothing is stopped or submitted;
    // later fields that cannot be set are passed over.
    if (first && !set) return u"search form (input \"" + std::u16string(f.Name) + u"\")";
    first = false;
  }
  // Stops a load still under way before the form is sent, after the fields have been filled in.
  if (StopFirst) Browser->Stop();
  return TWebTextParser::SubmitForm(Document, 1) ? u"" : u"search form";
}

// Matches the start of the text SubmitSearch builds for a missing input, so the two wordings must
// change together. The plain "search form" result, for a form that could not be submitted, does
// not match.
bool LacksInput(const std::u16string& Lacks) { return Lacks.rfind(u"search form (input", 0) == 0; }

// Clears the handlers that report a page's outcome, so late browser events no longer reach the
// window. The gauge and new-window handlers from MakeBrowser stay in place.
void DetachBrowser(TBrowserHost* Browser) {
  Browser->OnNavigateError = nullptr;
  Browser->OnDocumentComplete = nullptr;
  Browser->OnStatusTextChange = nullptr;
  Browser->OnTitleChange = nullptr;
}

// Offers a message to the page before normal dispatch. Each early return leaves Handled as it
// came, so the message takes its usual way: with no window yet, for a message outside the browser,
// during a load, and for Backspace and the Left and Right arrows.
void RouteToPage(TBrowserHost* Browser, MSG& Msg, bool& Handled) {
  if (!Browser || !Browser->HandleAllocated()) return;
  HWND page = Browser->Handle();
  if (Msg.hwnd != page && !IsChild(page, Msg.hwnd)) return;
  if (Browser->Busy()) return;
  const bool key = Msg.message == WM_KEYDOWN || Msg.message == WM_KEYUP;
  if (key && (Msg.wParam == VK_BACK || Msg.wParam == VK_LEFT || Msg.wParam == VK_RIGHT)) return;
  if (Browser->Application()->TranslateAccelerator(Msg) == S_OK) Handled = true;
}

void TMessageHookGuard::Install(TMessageEvent Hook) {
  if (!Application) return;
  // Saved only on the first installation. Saving again would store this guard's own hook, and
  // Restore could no longer bring back the handler the application had before.
  if (!FInstalled) FSaved = Application->OnMessage;
  FInstalled = true;
  Application->OnMessage = std::move(Hook);
}

void TMessageHookGuard::Restore() {
  // A second call does nothing, so a handler set by others after the first Restore is not
  // overwritten.
  if (!FInstalled || !Application) return;
  Application->OnMessage = FSaved;
  FSaved = nullptr;
  FInstalled = false;
}

void ApplyBounds(TCustomForm* Form, const TSaveOptions& Settings) {
  int top = TSaveOptions::ValueToInt(Settings.ReadString("Top:"));
  int left = TSaveOptions::ValueToInt(Settings.ReadString("Left:"));
  const int width = TSaveOptions::ValueToInt(Settings.ReadString("Width:"));
  const int height = TSaveOptions::ValueToInt(Settings.ReadString("Heigth:"));
  // A position outside 1 to 3000 falls back to 100, so 0, -20 and 3500 all become 100. This keeps
  // a damaged entry from placing the window far off the screen.
  if (top < 1 || top > 3000) top = 100;
  if (left < 1 || left > 3000) left = 100;
  // Stored bounds win over the designed centring; a missing size keeps the designed one.
  Form->SetPosition(poDesigned);
  Form->SetBounds(left, top, width > 0 ? width : Form->Width(), height > 0 ? height : Form->Height());
}

void StoreBounds(const TCustomForm* Form, TSaveOptions& Settings) {
  Settings.WriteInteger("Top:", Form->Top());
  Settings.WriteInteger("Left:", Form->Left());
  Settings.WriteInteger("Width:", Form->Width());
  // The key must be spelled exactly as ApplyBounds reads it, or stored heights would no longer be
  // found.
  Settings.WriteInteger("Heigth:", Form->Height());
}

std::string FileUrlToPath(const std::string& Url) {
  std::string path = Url;
  // "file:///home/u/x.jpg" and "file://localhost/home/u/x.jpg" both name /home/u/x.jpg.
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  else if (path.rfind("file:", 0) == 0) path.erase(0, 5);
  // Nine characters are removed from a ten-character match, so the slash stays as the start of the
  // path: "localhost/home/x.jpg" becomes "/home/x.jpg". This has to follow the removal of the
  // scheme, which brings the host name to the front.
  if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0'
        : c >= 'a' && c <= 'f'  ? c - 'a' + 10
        : c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must exist and be hexadecimal; otherwise the percent sign is copied as it
    // stands, so "100%" and "%zz" come through unchanged.
    if (path[i] == '%' && i + 2 < path.size() + 0 && hex(path[i + 1]) >= 0 && hex(path[i + 2]) >= 0) {
      // "%20" gives 2 * 16 + 0 = 32, a space. Each escape yields one byte, so a UTF-8 letter
      // written as several escapes is put together again in order.
      out += char(hex(path[i + 1]) * 16 + hex(path[i + 2]));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

// Puts exactly one slash after Home: "a/" and "a" both give "a/b" for the path "b". Path is
// expected without a leading slash, as only the end of Home is examined.
std::u16string JoinAddress(const std::u16string& Home, const std::u16string& Path) {
  if (!Home.empty() && Home.back() == u'/') return Home + Path;
  return Home + u"/" + Path;
}

}  // namespace grabber
