// The framework's web browser control: a TWinControl hosting the page window (TWebView)
// with the navigation calls of its loader and the control's events. Every event fires from
// the message loop, in the loader's order, never inside a call the host makes (Navigate,
// Stop, a click or a submission), so a handler may call any of them.
//
// What the view asks of its host goes through virtual members a host class overrides;
// each answers the default of a host that has no handler.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Controls.h"
#include "platform/web/WebView.h"

// The framework's OLE error: a failure of a browser interface, or a property an OLE object
// lacks ("'name' not supported.").
class EOleError : public Exception {
public:
  using Exception::Exception;
};

namespace web {

class TWebBrowser;

using TWebBrowserStatusTextChangeEvent = std::function<void(TObject* Sender, const std::u16string& Text)>;
using TWebBrowserProgressChangeEvent = std::function<void(TObject* Sender, long Progress, long ProgressMax)>;
using TWebBrowserTitleChangeEvent = std::function<void(TObject* Sender, const std::u16string& Text)>;
using TWebBrowserNewWindow2Event = std::function<void(TObject* Sender, const std::u16string& Url, bool& Cancel)>;
using TWebBrowserDocumentCompleteEvent = std::function<void(TObject* Sender, const std::u16string& Url)>;
// StatusCode: the HTTP error status, or 0 when no answer came (Reason then says why).
using TWebBrowserNavigateErrorEvent =
    std::function<void(TObject* Sender, const std::u16string& Url, long StatusCode, const std::u16string& Reason)>;

// What a host gets to answer, shaped as the view calls it (no reference counting: the
// host outlives its control). Answers are S_OK (handled) or S_FALSE (the view's own way).
struct DOCHOSTUIINFO {
  ULONG cbSize = 0;
  DWORD dwFlags = 0;
  DWORD dwDoubleClick = 0;
};
class IDocHostUIHandler {
public:
  virtual ~IDocHostUIHandler() = default;
  virtual HRESULT ShowContextMenu(DWORD ID, POINT Screen, IHTMLElement* Element) = 0;
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO& Info) = 0;
  virtual HRESULT ShowUI() = 0;
  virtual HRESULT HideUI() = 0;
  virtual HRESULT UpdateUI() = 0;
  virtual HRESULT EnableModeless(bool Enable) = 0;
  virtual HRESULT OnDocWindowActivate(bool Activate) = 0;
  virtual HRESULT OnFrameWindowActivate(bool Activate) = 0;
  virtual HRESULT ResizeBorder(const RECT& Border, bool FrameWindow) = 0;
  virtual HRESULT TranslateAccelerator(const MSG& Msg) = 0;
  virtual HRESULT GetOptionKeyPath(std::u16string& Key) = 0;
  virtual HRESULT GetDropTarget(void*& Target) = 0;
  virtual HRESULT GetExternal(void*& Dispatch) = 0;
  virtual HRESULT TranslateUrl(const std::u16string& Url, std::u16string& Out) = 0;  // S_OK: Out is used
  virtual HRESULT FilterDataObject(void*& Out) = 0;
};
class IDocHostUIHandler2 : public IDocHostUIHandler {
public:
  virtual HRESULT GetOverrideKeyPath(std::u16string& Key) = 0;
};
class IDocHostShowUI {
public:
  virtual ~IDocHostShowUI() = default;
  virtual HRESULT ShowMessage(HWND Wnd, const std::u16string& Text, const std::u16string& Caption, DWORD Type,
                              LRESULT& Result) = 0;
  virtual HRESULT ShowHelp(HWND Wnd, const std::u16string& HelpFile, UINT Command, DWORD Data) = 0;
};
class IOleCommandTarget {
public:
  virtual ~IOleCommandTarget() = default;
  virtual HRESULT QueryStatus(const GUID* Group) = 0;
  // Out, when given, receives the command's Boolean result (a script error's "continue").
  virtual HRESULT Exec(const GUID* Group, DWORD CmdID, DWORD CmdExecOpt, bool* Out = nullptr) = 0;
};
class IServiceProvider {
public:
  virtual ~IServiceProvider() = default;
  virtual HRESULT QueryService(const GUID& Service, const GUID& Iid, void** Object) = 0;
};
// The browser's in-place active object: its TranslateAccelerator takes Tab and Enter for
// the page (S_OK) and answers S_FALSE otherwise.
class IOleInPlaceActiveObject {
public:
  virtual ~IOleInPlaceActiveObject() = default;
  virtual HRESULT TranslateAccelerator(const MSG& Msg) = 0;
};

// The command groups the view sends to the host's command target.
inline constexpr GUID CGID_Explorer{0x000214D0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID CGID_DocHostCommandHandler{
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
inline constexpr DWORD SHDVID_ONUNLOAD = 37;  // CGID_Explorer: the page is about to be left
inline constexpr DWORD IDM_REFRESH = 2300, IDM_REFRESH_TOP = 6041, IDM_REFRESH_TOP_FULL = 6042;
inline constexpr DWORD OLECMDID_SHOWSCRIPTERROR = 40;  // CGID_DocHostCommandHandler; never sent here

// ExecWB's commands the control carries out.
inline constexpr int OLECMDID_SAVEAS = 4;
// The ambient property the host is asked for at every navigation (download control).
inline constexpr long DISPID_AMBIENT_DLCONTROL = -5512;

class TWebBrowser : public TWinControl, protected IWebViewHost {
public:
  explicit TWebBrowser(TComponent* AOwner);
  ~TWebBrowser() override;
  std::string ClassName() const override { return "TWebBrowser"; }

  // Navigation (the loader's calls).
  void Navigate(const std::u16string& Url);
  void Navigate2(const std::u16string& Url, const std::string& PostData = {}, const std::string& Headers = {});
  void GoBack();
  void GoForward();
  void Refresh();
  void Stop();
  bool Busy() const;
  std::u16string LocationURL() const;
  std::u16string LocationName() const;
  // The shown document (null before the first one).
  IHTMLDocument2* Document() const;
  // OLECMDID_SAVEAS opens the save dialog and writes the document's original bytes; true
  // when it wrote them.
  bool ExecWB(int CmdID, int CmdExecOpt);
  // The page window (made with the control's handle).
  TWebView* View();
  // The in-place active object (the page's key handling).
  IOleInPlaceActiveObject* Application() { return &FInPlace; }

  // The host's interfaces, asked as the view works (null: the view's own way). Set before
  // the handle is made for GetHostInfo to be asked.
  IDocHostUIHandler* HostUIHandler = nullptr;
  IOleCommandTarget* HostCommandTarget = nullptr;

  // The control was told an ambient property changed; the download control is asked for
  // again (DISPID_AMBIENT_DLCONTROL or -1 for any).
  virtual void OnAmbientPropertyChange(long DispID);

  TWebBrowserStatusTextChangeEvent OnStatusTextChange;
  TWebBrowserProgressChangeEvent OnProgressChange;
  TNotifyEvent OnDownloadBegin;
  TNotifyEvent OnDownloadComplete;
  TWebBrowserTitleChangeEvent OnTitleChange;
  TWebBrowserNewWindow2Event OnNewWindow2;
  TWebBrowserDocumentCompleteEvent OnDocumentComplete;
  // Before the page that stands in for a document that did not come (TWebEvents).
  TWebBrowserNavigateErrorEvent OnNavigateError;

protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void Resize() override;
  // The host's answers (a host class overrides them).
  // The ambient download-control set; unset: images, videos and background sounds (112).
  virtual DWORD AmbientDownloadControl() { return DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS; }
  // The view's questions, passed to the host's interfaces.
  bool HostContextMenu(POINT Screen, IHTMLElement* Element) override;
  bool HostAccelerator(const MSG& Msg) override;
  std::u16string HostTranslateUrl(const std::u16string& Url) override;
  // The page is about to be left: the command target's unload command.
  void HostUnload() override;
  // The in-place object's key handling: Tab and Enter for the page.
  virtual HRESULT InPlaceTranslateAccelerator(const MSG& Msg);
  // The host's command target's answer ("not supported" without one).
  HRESULT HostExec(const GUID& Group, DWORD CmdID);

private:
  class TInPlace final : public IOleInPlaceActiveObject {
  public:
    explicit TInPlace(TWebBrowser* Owner) : FOwner(Owner) {}
    HRESULT TranslateAccelerator(const MSG& Msg) override;

  private:
    TWebBrowser* FOwner;
  };
  void MakeView();
  TInPlace FInPlace{this};
  std::unique_ptr<TWebView> FView;
  DWORD FDownloadControl = 0;
};

}  // namespace web
