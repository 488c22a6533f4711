// The grabbers' browser: the web browser control acting as its own host. It tells the view
// what to download (the ambient download control) and which interface flags to honour,
// answers the host callbacks (each through its event when one is set, else with the fixed
// default), hands reflected keys to the page's in-place object (never Backspace, Enter or
// the extended Left and Right), lets the owner vet a close, sees the dialogs the view opens,
// writes its agent token to the registry store and carries page-setup data. The shell's DDE
// service is not built (EnableDDE is false in every use); nothing prints.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Forms.h"
#include "platform/rtl/Classes.h"
#include "platform/web/SHDocVw.h"
#include "platform/web/UrlMon.h"

enum TDownloadControlOption {
  DLCTL_DLIMAGES,
  DLCTL_VIDEOS,
  DLCTL_BGSOUNDS,
  DLCTL_NO_SCRIPTS,
  DLCTL_NO_JAVA,
  DLCTL_NO_RUNACTIVEXCTLS,
  DLCTL_NO_DLACTIVEXCTLS,
  DLCTL_DOWNLOADONLY,
  DLCTL_NO_FRAMEDOWNLOAD,
  DLCTL_RESYNCHRONIZE,
  DLCTL_PRAGMA_NO_CACHE,
  DLCTL_NO_BEHAVIORS,
  DLCTL_NO_METACHARSET,
  DLCTL_URL_ENCODING_DISABLE_UTF8,
  DLCTL_URL_ENCODING_ENABLE_UTF8,
  DLCTL_FORCEOFFLINE,
  DLCTL_NO_CLIENTPULL,
  DLCTL_SILENT,
  DLCTL_OFFLINE
};
using TDownloadControlOptions = TSet<TDownloadControlOption>;

enum TUserInterfaceOption {
  DIALOG,
  DISABLE_HELP_MENU,
  NO3DBORDER,
  SCROLL_NO,
  DISABLE_SCRIPT_INACTIVE,
  OPENNEWWIN,
  DISABLE_OFFSCREEN,
  FLAT_SCROLLBAR,
  DIV_BLOCKDEFAULT,
  ACTIVATE_CLIENTHIT_ONLY,
  OVERRIDEBEHAVIORFACTORY,
  CODEPAGELINKEDFONTS,
  URL_ENCODING_DISABLE_UTF8,
  URL_ENCODING_ENABLE_UTF8,
  ENABLE_FORMS_AUTOCOMPLETE,
  ENABLE_INPLACE_NAVIGATION,
  IME_ENABLE_RECONVERSION
};
using TUserInterfaceOptions = TSet<TUserInterfaceOption>;

// The platform's flag of each option.
DWORD DownloadControlFlag(TDownloadControlOption Option);
DWORD UserInterfaceFlag(TUserInterfaceOption Option);
DWORD DownloadControlSum(TDownloadControlOptions Options);
DWORD UserInterfaceSum(TUserInterfaceOptions Options);

class TMargins : public TPersistent {
public:
  std::string ClassName() const override { return "TMargins"; }
  void Assign(const TPersistent* Source) override;
  double Left = 0, Right = 0, Top = 0, Bottom = 0;
};

enum TPrintOrientationOption { poPortrait, poLandscape };

class TPrintOptions : public TPersistent {
public:
  TPrintOptions();
  std::string ClassName() const override { return "TPrintOptions"; }
  void Assign(const TPersistent* Source) override;
  TMargins& Margins() { return FMargins; }
  std::string Header;
  TStrings& HTMLHeader() { return FHTMLHeader; }
  void SetHTMLHeader(const TStrings& Value) { FHTMLHeader.Assign(&Value); }  // copies the lines
  std::string Footer;
  TPrintOrientationOption Orientation = poPortrait;

private:
  TMargins FMargins;
  TStringList FHTMLHeader;
};

class TBrowserHost;
using THostResultEvent = std::function<HRESULT(TObject* Sender)>;
using TShowContextMenuEvent = std::function<HRESULT(TObject* Sender, DWORD ID, POINT Pt, web::IHTMLElement* Element)>;
using TGetHostInfoEvent = std::function<HRESULT(TObject* Sender, web::DOCHOSTUIINFO& Info)>;
using TActivateEvent = std::function<HRESULT(TObject* Sender, bool Activate)>;
using TResizeBorderEvent = std::function<HRESULT(TObject* Sender, const RECT& Border, bool FrameWindow)>;
using TTranslateAcceleratorEvent = std::function<HRESULT(TObject* Sender, const MSG& Msg)>;
using TKeyPathEvent = std::function<HRESULT(TObject* Sender, std::u16string& Key)>;
using TPointerOutEvent = std::function<HRESULT(TObject* Sender, void*& Out)>;
using TTranslateUrlEvent = std::function<HRESULT(TObject* Sender, const std::u16string& Url, std::u16string& Out)>;
using TShowMessageEvent = std::function<HRESULT(TObject* Sender, HWND Wnd, const std::u16string& Text,
                                                const std::u16string& Caption, DWORD Type, LRESULT& Result)>;
using TShowHelpEvent =
    std::function<HRESULT(TObject* Sender, HWND Wnd, const std::u16string& HelpFile, UINT Command, DWORD Data)>;
using TQueryServiceEvent = std::function<HRESULT(TObject* Sender, const GUID& Service, const GUID& Iid, void** Object)>;
using TInvokeEvent = std::function<HRESULT(TObject* Sender, long DispID, long& Result)>;
using TCountEvent = std::function<HRESULT(TObject* Sender, UINT& Count)>;
using TTypeInfoEvent = std::function<HRESULT(TObject* Sender, UINT Index, void*& TypeInfo)>;
using TIDsOfNamesEvent = std::function<HRESULT(TObject* Sender, const std::u16string& Name, long& DispID)>;
using TRefreshEvent = std::function<void(TObject* Sender, DWORD CmdID, bool& Cancel)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TShowDialogEvent = std::function<void(TObject* Sender, HWND Dialog)>;
using TScriptErrorEvent =
    std::function<void(TObject* Sender, const std::u16string& ErrorLine, const std::u16string& ErrorCharacter,
                       const std::u16string& ErrorCode, const std::u16string& ErrorMessage,
                       const std::u16string& ErrorUrl, bool& ContinueScript, bool& ShowDialog)>;

class TBrowserHost : public web::TWebBrowser,
                     web::IDocHostUIHandler2,
                     web::IDocHostShowUI,
                     web::IOleCommandTarget,
                     web::IServiceProvider {
public:
  explicit TBrowserHost(TComponent* AOwner);
  ~TBrowserHost() override;
  std::string ClassName() const override { return "TBrowserHost"; }
  // After the stored properties: the flag sums, the window procedures, the agent token.
  void Loaded() override;

  // Published, in this order.
  TDownloadControlOptions DownloadOptions() const { return FDownloadOptions; }
  void SetDownloadOptions(TDownloadControlOptions Value);
  TUserInterfaceOptions UserInterfaceOptions() const { return FUserInterfaceOptions; }
  void SetUserInterfaceOptions(TUserInterfaceOptions Value);
  TRefreshEvent OnRefresh;
  TScriptErrorEvent OnScriptError;  // the view never reports one: no script runs
  std::function<void(TObject* Sender)> OnUnload;
  TKeyPathEvent OnGetOverrideKeyPath;
  TShowContextMenuEvent OnShowContextMenu;
  TGetHostInfoEvent OnGetHostInfo;
  THostResultEvent OnShowUI;
  THostResultEvent OnHideUI;
  THostResultEvent OnUpdateUI;
  TActivateEvent OnEnableModeless;
  TActivateEvent OnOnDocWindowActivate;
  TActivateEvent OnOnFrameWindowActivate;
  TResizeBorderEvent OnResizeBorder;
  TTranslateAcceleratorEvent OnTranslateAccelerator;
  TKeyPathEvent OnGetOptionKeyPath;
  TPointerOutEvent OnGetDropTarget;
  TPointerOutEvent OnGetExternal;
  TTranslateUrlEvent OnTranslateUrl;
  TPointerOutEvent OnFilterDataObject;
  std::string HelpFile;
  TShowMessageEvent OnShowMessage;
  TShowHelpEvent OnShowHelp;
  TCountEvent OnGetTypeInfoCount;
  TTypeInfoEvent OnGetTypeInfo;
  TIDsOfNamesEvent OnGetIDsOfNames;
  TInvokeEvent OnInvoke;
  TQueryServiceEvent OnQueryService;
  TCloseQueryEvent OnCloseQuery;
  TShowDialogEvent OnShowDialog;
  TPrintOptions& PrintOptions() { return *FPrintOptions; }
  std::string UserAgent;
  bool ReplaceCaption = false;
  bool EnableDDE = false;
  bool fpExceptions() const { return FfpExceptions; }
  void SetfpExceptions(bool Value);

  DWORD DownloadSum() const { return FDownloadSum; }
  DWORD InterfaceSum() const { return FInterfaceSum; }
  // Navigate2 with every other argument zero.
  void Go(const std::u16string& Url);

  // The ambient properties (IDispatch): a get of DISPID_AMBIENT_DLCONTROL answers the
  // download sum.
  HRESULT Invoke(long DispID, long& Result);
  HRESULT GetTypeInfoCount(UINT& Count);
  HRESULT GetTypeInfo(UINT Index, void*& TypeInfo);
  HRESULT GetIDsOfNames(const std::u16string& Name, long& DispID);

  // The host interfaces.
  HRESULT ShowContextMenu(DWORD ID, POINT Screen, web::IHTMLElement* Element) override;
  HRESULT GetHostInfo(web::DOCHOSTUIINFO& Info) override;
  HRESULT ShowUI() override;
  HRESULT HideUI() override;
  HRESULT UpdateUI() override;
  HRESULT EnableModeless(bool Enable) override;
  HRESULT OnDocWindowActivate(bool Activate) override;
  HRESULT OnFrameWindowActivate(bool Activate) override;
  HRESULT ResizeBorder(const RECT& Border, bool FrameWindow) override;
  HRESULT TranslateAccelerator(const MSG& Msg) override;
  HRESULT GetOptionKeyPath(std::u16string& Key) override;
  HRESULT GetDropTarget(void*& Target) override;
  HRESULT GetExternal(void*& Dispatch) override;
  HRESULT TranslateUrl(const std::u16string& Url, std::u16string& Out) override;
  HRESULT FilterDataObject(void*& Out) override;
  HRESULT GetOverrideKeyPath(std::u16string& Key) override;
  HRESULT ShowMessage(HWND Wnd, const std::u16string& Text, const std::u16string& Caption, DWORD Type,
                      LRESULT& Result) override;
  HRESULT ShowHelp(HWND Wnd, const std::u16string& HelpFile, UINT Command, DWORD Data) override;
  HRESULT QueryStatus(const GUID* Group) override;
  HRESULT Exec(const GUID* Group, DWORD CmdID, DWORD CmdExecOpt, bool* Out = nullptr) override;
  HRESULT QueryService(const GUID& Service, const GUID& Iid, void** Object) override;

  // Made when loaded, with this component as their service provider.
  web::IInternetSecurityManager* SecurityManager() const { return FSecurityManager.Get(); }
  web::IInternetZoneManager* ZoneManager() const { return FZoneManager.Get(); }

  // The registry key of the agent tokens (under the current user).
  static const char16_t* const AgentTokenKey;

protected:
  DWORD AmbientDownloadControl() override { return FDownloadSum; }
  void WndProc(TMessage& Message) override;
  // The page's current script event (the document window's; never one, as no script runs).
  virtual web::IHTMLEventObj* ScriptEvent();

private:
  void OwnerHook(TMessage& Message);
  void WriteAgentToken();
  void DeleteAgentToken();

  TDownloadControlOptions FDownloadOptions;
  TUserInterfaceOptions FUserInterfaceOptions;
  DWORD FDownloadSum = 0, FInterfaceSum = 0;
  bool FfpExceptions = true;
  std::unique_ptr<TPrintOptions> FPrintOptions;
  TWinControl* FHookedOwner = nullptr;
  TWndMethod FOwnerSaved;
  bool FLoaded = false, FTokenWritten = false;
  std::u16string FTokenName;
  ComPtr<web::IInternetSecurityManager> FSecurityManager;
  ComPtr<web::IInternetZoneManager> FZoneManager;
};
