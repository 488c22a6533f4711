#include "album/GrabberWindow.h"

#include "app/MyDatasaver.h"
#include "platform/gui/WinUser.h"
#include "tags/Unicode.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

namespace grabber {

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
  b->Loaded();
  b->OnNewWindow2 = [](TObject*, const std::u16string&, bool& Cancel) { Cancel = true; };
  b->OnDownloadBegin = [Gauge](TObject*) { Gauge->SetVisible(true); };
  b->OnDownloadComplete = [Gauge](TObject*) { Gauge->SetVisible(false); };
  b->OnProgressChange = [Gauge](TObject*, long Progress, long ProgressMax) {
    Gauge->SetVisible(true);
    Gauge->SetMaxValue(int(ProgressMax));
    Gauge->SetProgress(int(Progress));
  };
  return b;
}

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
  add(Go);
  return bar;
}

int ToolbarItemCount(TTbrToolbar* Bar) { return Bar ? Bar->Items()->Count() : 0; }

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
  if (!FInstalled) FSaved = Application->OnMessage;
  FInstalled = true;
  Application->OnMessage = std::move(Hook);
}

void TMessageHookGuard::Restore() {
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
  Settings.WriteInteger("Heigth:", Form->Height());
}

std::string FileUrlToPath(const std::string& Url) {
  std::string path = Url;
  // "file:///home/u/x.jpg" and "file://localhost/home/u/x.jpg" both name /home/u/x.jpg.
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  else if (path.rfind("file:", 0) == 0) path.erase(0, 5);
  if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                                                        : -1;
  };
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() + 0 && hex(path[i + 1]) >= 0 && hex(path[i + 2]) >= 0) {
      out += char(hex(path[i + 1]) * 16 + hex(path[i + 2]));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

std::u16string JoinAddress(const std::u16string& Home, const std::u16string& Path) {
  if (!Home.empty() && Home.back() == u'/') return Home + Path;
  return Home + u"/" + Path;
}

}  // namespace grabber
