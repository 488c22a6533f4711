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

// The browser as both grabbers store it: images, videos and background sounds, no
// interface flags, floating-point exceptions masked, the page setup; then loaded. New
// windows are always refused; the gauge follows the downloads and the progress.
TBrowserHost* MakeBrowser(TWinControl* Parent, TComponent* Owner, TGauge* Gauge);

// The page "Web Page"'s toolbar in its dock: the actions as text buttons, the address box
// (made here, named "URL") after them and Go last. Answers the bar; Url receives the box.
TTbrToolbar* MakeWebToolbar(TWinControl* Parent, TComponent* Owner, TTbrDock*& Dock,
                            std::initializer_list<TAction*> Actions, TAction* Go, TUniComboBox*& Url);
int ToolbarItemCount(TTbrToolbar* Bar);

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

// "Top:", "Left:", "Width:", "Heigth:" read from Settings into the form (a Top or Left
// outside 1..3000 becomes 100), and written back.
void ApplyBounds(TCustomForm* Form, const TSaveOptions& Settings);
void StoreBounds(const TCustomForm* Form, TSaveOptions& Settings);

// A local address ("file:///home/u/x.jpg") as a path ("/home/u/x.jpg"), every %XX decoded.
std::string FileUrlToPath(const std::string& Url);
// Home + Path with exactly one "/" between them.
std::u16string JoinAddress(const std::u16string& Home, const std::u16string& Path);

}  // namespace grabber
