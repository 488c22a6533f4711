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

namespace web {

class TWebBrowser;

using TWebBrowserStatusTextChangeEvent = std::function<void(TObject* Sender, const std::u16string& Text)>;
using TWebBrowserProgressChangeEvent = std::function<void(TObject* Sender, long Progress, long ProgressMax)>;
using TWebBrowserTitleChangeEvent = std::function<void(TObject* Sender, const std::u16string& Text)>;
using TWebBrowserNewWindow2Event = std::function<void(TObject* Sender, const std::u16string& Url, bool& Cancel)>;
using TWebBrowserDocumentCompleteEvent = std::function<void(TObject* Sender, const std::u16string& Url)>;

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

  // The control was told an ambient property changed; the download control is asked for
  // again (DISPID_AMBIENT_DLCONTROL or -1 for any).
  void OnAmbientPropertyChange(long DispID);

  TWebBrowserStatusTextChangeEvent OnStatusTextChange;
  TWebBrowserProgressChangeEvent OnProgressChange;
  TNotifyEvent OnDownloadBegin;
  TNotifyEvent OnDownloadComplete;
  TWebBrowserTitleChangeEvent OnTitleChange;
  TWebBrowserNewWindow2Event OnNewWindow2;
  TWebBrowserDocumentCompleteEvent OnDocumentComplete;

protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void Resize() override;
  // The host's answers (a host class overrides them).
  // The ambient download-control set; unset: images, videos and background sounds (112).
  virtual DWORD AmbientDownloadControl() { return DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS; }
  // GetHostInfo's flags, asked when the view is made.
  virtual DWORD HostInfoFlags() { return 0; }
  bool ShowContextMenu(POINT Screen, IHTMLElement* Element) override {
    return IWebViewHost::ShowContextMenu(Screen, Element);
  }
  bool TranslateAccelerator(const MSG& Msg) override { return IWebViewHost::TranslateAccelerator(Msg); }
  std::u16string TranslateUrl(const std::u16string& Url) override { return IWebViewHost::TranslateUrl(Url); }

private:
  void MakeView();
  std::unique_ptr<TWebView> FView;
  DWORD FDownloadControl = 0;
};

}  // namespace web
