// TWebBrowser: the control that hosts the page window, passes on the loader's navigation calls and
// raises the control's events.
#include "platform/web/SHDocVw.h"

#include <fstream>

#include "platform/gui/Dialogs.h"

namespace web {

TWebBrowser::TWebBrowser(TComponent* AOwner) : TWinControl(AOwner) {
  FWidth = 300;
  FHeight = 150;
}

// The view goes first, while its Host pointer and its callbacks still reach a complete control.
TWebBrowser::~TWebBrowser() { FView.reset(); }

void TWebBrowser::CreateWnd() {
  // The base class makes FHandle, which the view needs as its parent window.
  TWinControl::CreateWnd();
  MakeView();
}

void TWebBrowser::DestroyWnd() {
  // Reverse of CreateWnd: the page window goes before its parent. The loader goes with it, so
  // Document answers null until a new view has loaded something.
  FView.reset();
  TWinControl::DestroyWnd();
}

void TWebBrowser::MakeView() {
  // CreateWnd and View both come here, so a second call must keep the existing view and its
  // document.
  if (FView) return;
  RECT r = ClientRect();
  // GetHostInfo is asked once, when the view is made; it keeps the flags.
  DOCHOSTUIINFO info;
  info.cbSize = 20;
  if (HostUIHandler) HostUIHandler->GetHostInfo(info);
  FView = std::make_unique<TWebView>(FHandle, r, info.dwFlags);
  // Set before any navigation can start, so the view's questions already reach this control.
  FView->Host = this;
  FDownloadControl = AmbientDownloadControl();
  // The loader asks at every navigation; the answer is the host's, asked again then.
  FView->Loader.OnAmbientDownloadControl = [this] {
    FDownloadControl = AmbientDownloadControl();
    return FDownloadControl;
  };
  TWebEvents& e = FView->Events;
  // Each callback looks up the control's handler when it fires, so a host may set or clear
  // handlers after the view exists.
  e.OnDownloadBegin = [this] {
    if (OnDownloadBegin) OnDownloadBegin(this);
  };
  e.OnDownloadComplete = [this] {
    if (OnDownloadComplete) OnDownloadComplete(this);
  };
  e.OnStatusTextChange = [this](const std::u16string& t) {
    if (OnStatusTextChange) OnStatusTextChange(this, t);
  };
  e.OnProgressChange = [this](long p, long m) {
    if (OnProgressChange) OnProgressChange(this, p, m);
  };
  e.OnTitleChange = [this](const std::u16string& t) {
    if (OnTitleChange) OnTitleChange(this, t);
  };
  // cancel is passed on by reference, so the handler's answer goes back to the view.
  e.OnNewWindow2 = [this](const std::u16string& u, bool& cancel) {
    if (OnNewWindow2) OnNewWindow2(this, u, cancel);
  };
  e.OnDocumentComplete = [this](const std::u16string& u) {
    if (OnDocumentComplete) OnDocumentComplete(this, u);
  };
  e.OnNavigateError = [this](const std::u16string& u, long status, const std::u16string& reason) {
    if (OnNavigateError) OnNavigateError(this, u, status, reason);
  };
}

// Creates the control's handle if needed, so navigating before the control is shown works.
// HandleNeeded may already have made the view through CreateWnd; MakeView then returns at once.
TWebView* TWebBrowser::View() {
  HandleNeeded();
  MakeView();
  return FView.get();
}

void TWebBrowser::Resize() {
  TWinControl::Resize();
  // A resize can arrive before the view is made. The view then takes its size from ClientRect.
  if (FView && FView->Handle()) {
    RECT r = ClientRect();
    MoveWindow(FView->Handle(), 0, 0, r.right, r.bottom, TRUE);
  }
}

bool TWebBrowser::HostContextMenu(POINT Screen, IHTMLElement* Element) {
  // Only S_OK counts as handled. With no handler, or any other answer, the view shows its own
  // menu.
  return HostUIHandler && HostUIHandler->ShowContextMenu(0, Screen, Element) == S_OK;
}

bool TWebBrowser::HostAccelerator(const MSG& Msg) {
  return HostUIHandler && HostUIHandler->TranslateAccelerator(Msg) == S_OK;
}

std::u16string TWebBrowser::HostTranslateUrl(const std::u16string& Url) {
  std::u16string out;
  // A host that answers S_OK but leaves the text empty does not blank the address; the original is
  // kept.
  if (HostUIHandler && HostUIHandler->TranslateUrl(Url, out) == S_OK && !out.empty()) return out;
  return Url;
}

// Goes through the owner's virtual method, so a host class that overrides it also changes what the
// in-place object does.
HRESULT TWebBrowser::TInPlace::TranslateAccelerator(const MSG& Msg) { return FOwner->InPlaceTranslateAccelerator(Msg); }

HRESULT TWebBrowser::InPlaceTranslateAccelerator(const MSG& Msg) {
  return View()->PageAccelerator(Msg) ? S_OK : S_FALSE;
}

HRESULT TWebBrowser::HostExec(const GUID& Group, DWORD CmdID) {
  constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80040100u);  // OLECMDERR_E_NOTSUPPORTED
  // Without a target the answer differs from S_OK, so callers such as Refresh go on with their own
  // work.
  return HostCommandTarget ? HostCommandTarget->Exec(&Group, CmdID, 0) : kNotSupported;
}

// A notice and not a question: the answer is dropped, so the host cannot keep the page from being
// left this way.
void TWebBrowser::HostUnload() { HostExec(CGID_Explorer, SHDVID_ONUNLOAD); }

void TWebBrowser::Navigate(const std::u16string& Url) { View()->Loader.Navigate(Url); }

void TWebBrowser::Navigate2(const std::u16string& Url, const std::string& PostData, const std::string& Headers) {
  View()->Loader.Navigate2(Url, PostData, Headers);
}

void TWebBrowser::GoBack() { View()->Loader.GoBack(); }

void TWebBrowser::GoForward() { View()->Loader.GoForward(); }

void TWebBrowser::Refresh() {
  // The host may consume a refresh: any of the three commands answered S_OK.
  for (DWORD cmd : {IDM_REFRESH, IDM_REFRESH_TOP, IDM_REFRESH_TOP_FULL}) {
    // Asked in order, and the first S_OK ends the refresh without touching the loader. With no
    // command target none is accepted and the loader refreshes.
    if (HostExec(CGID_DocHostCommandHandler, cmd) == S_OK) return;
  }
  View()->Loader.Refresh();
}
void TWebBrowser::Stop() { View()->Stop(); }
// This query and those below do not create the view, unlike the navigation calls. Before it exists
// they answer false, empty text or null.
bool TWebBrowser::Busy() const { return FView && FView->Busy(); }
std::u16string TWebBrowser::LocationURL() const { return FView ? FView->Loader.LocationURL() : u""; }
std::u16string TWebBrowser::LocationName() const { return FView ? FView->Loader.LocationName() : u""; }

IHTMLDocument2* TWebBrowser::Document() const {
  // The pointer is borrowed from the loader's shared_ptr and does not keep the document alive.
  return FView && FView->Loader.Document() ? FView->Loader.Document().get() : nullptr;
}

void TWebBrowser::OnAmbientPropertyChange(long DispID) {
  if (DispID == DISPID_AMBIENT_DLCONTROL || DispID == -1) FDownloadControl = AmbientDownloadControl();
}

bool TWebBrowser::ExecWB(int CmdID, int) {
  if (CmdID != OLECMDID_SAVEAS || !FView) return false;
  // Holds the document through the modal dialog, whose message loop may let a navigation replace
  // the loader's own.
  std::shared_ptr<TWebDocument> doc = FView->Loader.Document();
  if (!doc) return false;
  TSaveDialog dialog(nullptr);
  dialog.Filter = "Web Page, HTML only (*.htm;*.html)|*.htm;*.html";
  dialog.DefaultExt = "htm";
  if (!dialog.Execute()) return false;
  // Binary mode writes the bytes unchanged, in the document's own encoding. If the file cannot be
  // opened the stream is in a failed state, the write does nothing and false is answered.
  std::ofstream out(dialog.FileName, std::ios::binary | std::ios::trunc);
  out.write(doc->OriginalBytes.data(), static_cast<std::streamsize>(doc->OriginalBytes.size()));
  return static_cast<bool>(out);
}

}  // namespace web
