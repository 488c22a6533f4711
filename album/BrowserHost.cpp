// TBrowserHost: the grabbers' web browser answering its own host callbacks (download control,
// interface flags, printing options) and navigating with the floating-point state kept.
#include "album/BrowserHost.h"

#include <cfenv>

#include "platform/core/Com.h"
#include "platform/core/Registry.h"

namespace {

// The floating-point state when the module started; fpExceptions true brings it back.
const std::fenv_t& SavedFloatingPointState() {
  // Captured once, on the first call, and the same object is handed out afterwards, so the state
  // given to fesetenv later is the one read here and not whatever is in force at that time.
  static const std::fenv_t state = [] {
    std::fenv_t e;
    std::fegetenv(&e);
    return e;
  }();
  return state;
}
// Calling the function during static initialisation forces the capture. Without this line the
// state would first be read inside SetfpExceptions, possibly after the traps had already been
// changed.
[[maybe_unused]] const std::fenv_t& kSaveAtStart = SavedFloatingPointState();

// These values do not fit a signed 32-bit number, so they are written unsigned and cast. The top
// bit stays set, which makes FAILED true for each of the three.
constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100u);
constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = static_cast<HRESULT>(0x80040104u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);

// Only reinterprets the pointer, with no copy made, so the string behind it must outlive the call
// that receives the result.
const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

std::u16string Wide(const std::string& s) { return web::Utf8ToUtf16(s); }

// Gives the window's class name, cut to 63 characters by the buffer. A failed call returns 0 and
// yields an empty string, which matches neither class OwnerHook looks for.
std::u16string ClassOf(HWND h) {
  WCHAR buf[64] = {};
  int n = GetClassNameW(h, buf, 64);
  return std::u16string(reinterpret_cast<const char16_t*>(buf), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The text with every "From" replaced by To.
std::u16string ReplaceAll(std::u16string s, const std::u16string& from, const std::u16string& to) {
  // The search resumes after the inserted text, so a To that itself contains From is not replaced
  // again. From must not be empty, since an empty text is found at every position and the loop
  // would not end.
  for (std::size_t p = 0; (p = s.find(from, p)) != std::u16string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

}  // namespace

DWORD DownloadControlFlag(TDownloadControlOption Option) {
  // The first fifteen double from 16; the last four are the top bits.
  int i = static_cast<int>(Option);
  // Position 0 gives 16 and position 14 gives 0x40000; position 15 starts again at 0x10000000 and
  // position 18 reaches 0x80000000. The result rests on the order of the enumerators, so inserting
  // or moving one changes the flags of those after it. The shifted values are unsigned because the
  // last one uses the top bit.
  return i < 15 ? DWORD{16} << i : DWORD{0x10000000} << (i - 15);
}

DWORD UserInterfaceFlag(TUserInterfaceOption Option) {
  int i = static_cast<int>(Option);
  // Position 14 gives 0x4000, but position 15 gives 0x10000 and position 16 gives 0x20000, so
  // 0x8000 is skipped. As with the download flags, the enumerators must keep their order.
  return i < 15 ? DWORD{1} << i : DWORD{0x10000} << (i - 15);
}

DWORD DownloadControlSum(TDownloadControlOptions Options) {
  DWORD sum = 0;
  // The bounds are the first and last enumerators, so an option added after DLCTL_OFFLINE would be
  // left out until the bound moves. Each flag is a separate bit, which lets addition stand in for
  // a bitwise or: images, videos and sounds give 16 + 32 + 64 = 112.
  for (int i = DLCTL_DLIMAGES; i <= DLCTL_OFFLINE; ++i) {
    if (Options.Contains(static_cast<TDownloadControlOption>(i)))
      sum += DownloadControlFlag(static_cast<TDownloadControlOption>(i));
  }
  return sum;
}

DWORD UserInterfaceSum(TUserInterfaceOptions Options) {
  DWORD sum = 0;
  for (int i = DIALOG; i <= IME_ENABLE_RECONVERSION; ++i) {
    if (Options.Contains(static_cast<TUserInterfaceOption>(i)))
      sum += UserInterfaceFlag(static_cast<TUserInterfaceOption>(i));
  }
  return sum;
}

void TMargins::Assign(const TPersistent* Source) {
  // The cast gives null for a null Source as well as for another class, and both cases are then
  // left to the base class.
  if (auto* m = dynamic_cast<const TMargins*>(Source)) {
    Left = m->Left, Right = m->Right, Top = m->Top, Bottom = m->Bottom;
    return;
  }
  TPersistent::Assign(Source);
}

TPrintOptions::TPrintOptions() { FHTMLHeader.Add("<HTML></HTML>"); }

// Copies by value throughout: the margins and the header lines go through their own Assign, so the
// two objects share nothing afterwards. A Source that is not a TPrintOptions goes to the base
// class, with no field here changed.
void TPrintOptions::Assign(const TPersistent* Source) {
  if (auto* p = dynamic_cast<const TPrintOptions*>(Source)) {
    FMargins.Assign(&p->FMargins);
    Header = p->Header;
    FHTMLHeader.Assign(&p->FHTMLHeader);
    Footer = p->Footer;
    Orientation = p->Orientation;
    return;
  }
  TPersistent::Assign(Source);
}

const char16_t* const TBrowserHost::AgentTokenKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User Agent\\Post Platform";

TBrowserHost::TBrowserHost(TComponent* AOwner)
    : web::TWebBrowser(AOwner), FPrintOptions(std::make_unique<TPrintOptions>()) {
  // The view reaches this object through these two pointers, so the destructor clears them again
  // before the base class is torn down.
  HostUIHandler = this;
  HostCommandTarget = this;
  FDownloadOptions = TDownloadControlOptions{DLCTL_DLIMAGES, DLCTL_VIDEOS, DLCTL_BGSOUNDS};
  FUserInterfaceOptions = TUserInterfaceOptions{};
  // The sums are cached copies of the option sets, and the host callbacks read only the sums. Code
  // that changes a set must renew its sum too, as both setters and Loaded do.
  FDownloadSum = DownloadControlSum(FDownloadOptions);
  FInterfaceSum = UserInterfaceSum(FUserInterfaceOptions);
  EnableDDE = false;
}

TBrowserHost::~TBrowserHost() {
  // A manager someone else still holds must not reach this component any more.
  if (FSecurityManager) FSecurityManager->SetSecuritySite(nullptr);
  // The installed procedure is a closure holding this component, so the owner must get its saved
  // one back before the component goes. Otherwise the owner's next message would call into a
  // destroyed object.
  if (FHookedOwner) FHookedOwner->WindowProc = FOwnerSaved;
  DeleteAgentToken();
  HostUIHandler = nullptr;
  HostCommandTarget = nullptr;
}

// Expected after the options and UserAgent are set, since the token is written from UserAgent
// here. The null checks keep a repeated call from making the managers twice or hooking the owner
// over its own hook, which would save OwnerHook as the procedure to forward to and recurse.
void TBrowserHost::Loaded() {
  web::TWebBrowser::Loaded();
  // The URL security and zone managers, this component their service provider.
  if (!FSecurityManager) web::CoInternetCreateSecurityManager(this, FSecurityManager.Put(), 0);
  if (!FZoneManager) web::CoInternetCreateZoneManager(this, FZoneManager.Put(), 0);
  FDownloadSum = DownloadControlSum(FDownloadOptions);
  FInterfaceSum = UserInterfaceSum(FUserInterfaceOptions);
  // The owner's procedure is hooked to see the dialogs the view opens.
  if (auto* owner = dynamic_cast<TWinControl*>(Owner()); owner && !FHookedOwner) {
    FHookedOwner = owner;
    FOwnerSaved = owner->WindowProc;
    owner->WindowProc = [this](TMessage& m) { OwnerHook(m); };
  }
  // Until this is set, WndProc passes every message straight to the base class, so keys and closes
  // get no special treatment while the component is being set up.
  FLoaded = true;
  WriteAgentToken();
}

void TBrowserHost::SetDownloadOptions(TDownloadControlOptions Value) {
  FDownloadOptions = Value;
  // The sum is renewed before the change is announced, so a view that reads the property back in
  // response already gets the new value from AmbientDownloadControl or Invoke.
  FDownloadSum = DownloadControlSum(Value);
  OnAmbientPropertyChange(web::DISPID_AMBIENT_DLCONTROL);
}

void TBrowserHost::SetUserInterfaceOptions(TUserInterfaceOptions Value) {
  FUserInterfaceOptions = Value;
  FInterfaceSum = UserInterfaceSum(Value);
  // The download control is announced again, as the interface flags are read with it.
  OnAmbientPropertyChange(web::DISPID_AMBIENT_DLCONTROL);
}

// True restores the whole environment saved at start, rounding mode included, and not just the
// traps. False only masks the traps, and only where glibc offers the call; elsewhere it merely
// records the value. The floating-point environment belongs to a thread, so the call affects the
// calling thread alone.
void TBrowserHost::SetfpExceptions(bool Value) {
  FfpExceptions = Value;
  if (Value) {
    std::fesetenv(&SavedFloatingPointState());
  } else {
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
  }
}

void TBrowserHost::Go(const std::u16string& Url) { Navigate2(Url); }

HRESULT TBrowserHost::Invoke(long DispID, long& Result) {
  // Answered from the cached sum before OnInvoke is asked, so a handler cannot override the
  // download control here; SetDownloadOptions is the way to change it.
  if (DispID == web::DISPID_AMBIENT_DLCONTROL) {
    Result = static_cast<long>(FDownloadSum);
    return S_OK;
  }
  if (OnInvoke) return OnInvoke(this, DispID, Result);
  return DISP_E_MEMBERNOTFOUND;  // the control's standard ambient properties: none other
}

HRESULT TBrowserHost::GetTypeInfoCount(UINT& Count) {
  if (OnGetTypeInfoCount) return OnGetTypeInfoCount(this, Count);
  Count = 0;
  return E_NOTIMPL;
}

HRESULT TBrowserHost::GetTypeInfo(UINT Index, void*& TypeInfo) {
  if (OnGetTypeInfo) return OnGetTypeInfo(this, Index, TypeInfo);
  TypeInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT TBrowserHost::GetIDsOfNames(const std::u16string& Name, long& DispID) {
  if (OnGetIDsOfNames) return OnGetIDsOfNames(this, Name, DispID);
  return E_NOTIMPL;
}

HRESULT TBrowserHost::ShowContextMenu(DWORD ID, POINT Screen, web::IHTMLElement* Element) {
  return OnShowContextMenu ? OnShowContextMenu(this, ID, Screen, Element) : S_FALSE;
}

// The structure is filled before the event runs, so a handler sees the component's own flags and
// may alter single fields instead of supplying them all.
HRESULT TBrowserHost::GetHostInfo(web::DOCHOSTUIINFO& Info) {
  Info.cbSize = 20;
  Info.dwFlags = FInterfaceSum;
  Info.dwDoubleClick = 0;
  return OnGetHostInfo ? OnGetHostInfo(this, Info) : S_OK;
}

// The callbacks from here to ShowHelp share one pattern: a set event decides the result alone, and
// without one the fixed default applies. S_FALSE tells the view that the host did not act, so it
// goes on with its own behaviour.
HRESULT TBrowserHost::ShowUI() { return OnShowUI ? OnShowUI(this) : S_FALSE; }
HRESULT TBrowserHost::HideUI() { return OnHideUI ? OnHideUI(this) : S_FALSE; }
HRESULT TBrowserHost::UpdateUI() { return OnUpdateUI ? OnUpdateUI(this) : S_FALSE; }
HRESULT TBrowserHost::EnableModeless(bool Enable) {
  return OnEnableModeless ? OnEnableModeless(this, Enable) : S_FALSE;
}
HRESULT TBrowserHost::OnDocWindowActivate(bool Activate) {
  return OnOnDocWindowActivate ? OnOnDocWindowActivate(this, Activate) : S_FALSE;
}
HRESULT TBrowserHost::OnFrameWindowActivate(bool Activate) {
  return OnOnFrameWindowActivate ? OnOnFrameWindowActivate(this, Activate) : S_FALSE;
}
HRESULT TBrowserHost::ResizeBorder(const RECT& Border, bool FrameWindow) {
  return OnResizeBorder ? OnResizeBorder(this, Border, FrameWindow) : S_FALSE;
}
HRESULT TBrowserHost::TranslateAccelerator(const MSG& Msg) {
  return OnTranslateAccelerator ? OnTranslateAccelerator(this, Msg) : S_FALSE;
}
HRESULT TBrowserHost::GetOptionKeyPath(std::u16string& Key) {
  return OnGetOptionKeyPath ? OnGetOptionKeyPath(this, Key) : S_FALSE;
}
HRESULT TBrowserHost::GetDropTarget(void*& Target) {
  if (OnGetDropTarget) return OnGetDropTarget(this, Target);
  // The out pointer is cleared when no event fills it, so the caller does not read a leftover
  // value as an object.
  Target = nullptr;
  return S_OK;
}
HRESULT TBrowserHost::GetExternal(void*& Dispatch) {
  if (OnGetExternal) return OnGetExternal(this, Dispatch);
  Dispatch = nullptr;
  return S_FALSE;
}
HRESULT TBrowserHost::TranslateUrl(const std::u16string& Url, std::u16string& Out) {
  return OnTranslateUrl ? OnTranslateUrl(this, Url, Out) : S_FALSE;
}
HRESULT TBrowserHost::FilterDataObject(void*& Out) {
  if (OnFilterDataObject) return OnFilterDataObject(this, Out);
  Out = nullptr;
  return S_FALSE;
}
HRESULT TBrowserHost::GetOverrideKeyPath(std::u16string& Key) {
  // The default differs from GetOptionKeyPath: it reports S_OK and leaves Key as the caller passed
  // it.
  return OnGetOverrideKeyPath ? OnGetOverrideKeyPath(this, Key) : S_OK;
}
HRESULT TBrowserHost::ShowMessage(HWND Wnd, const std::u16string& Text, const std::u16string& Caption, DWORD Type,
                                  LRESULT& Result) {
  return OnShowMessage ? OnShowMessage(this, Wnd, Text, Caption, Type, Result) : S_FALSE;
}
HRESULT TBrowserHost::ShowHelp(HWND Wnd, const std::u16string& File, UINT Command, DWORD Data) {
  if (OnShowHelp) return OnShowHelp(this, Wnd, File, Command, Data);
  return S_FALSE;  // no help file of our own: the view's way
}
// The security and zone managers are created with this component as their service provider, so
// their requests for services arrive here. A refusal also clears the out pointer, as COM expects
// of a failed query.
HRESULT TBrowserHost::QueryService(const GUID& Service, const GUID& Iid, void** Object) {
  if (OnQueryService) return OnQueryService(this, Service, Iid, Object);
  if (Object) *Object = nullptr;
  return E_NOINTERFACE;
}

HRESULT TBrowserHost::QueryStatus(const GUID*) { return S_OK; }

// Null comes back as soon as the document, its window or the event is missing, and Exec then
// reports the error with empty texts.
web::IHTMLEventObj* TBrowserHost::ScriptEvent() {
  web::IHTMLDocument2* doc = Document();
  web::IHTMLWindow2* window = doc ? doc->parentWindow() : nullptr;
  return window ? window->event() : nullptr;
}

HRESULT TBrowserHost::Exec(const GUID* Group, DWORD CmdID, DWORD, bool* Out) {
  if (!Group) return OLECMDERR_E_UNKNOWNGROUP;
  // Not supported is the starting answer and means the view carries on by itself. Only a cancelled
  // refresh or a suppressed script-error dialog turns it into S_OK, which claims the command as
  // handled. The unload event is a mere notice and leaves the answer unchanged.
  HRESULT result = OLECMDERR_E_NOTSUPPORTED;
  if (*Group == web::CGID_Explorer && CmdID == web::SHDVID_ONUNLOAD) {
    if (OnUnload) OnUnload(this);
  } else if (*Group == web::CGID_DocHostCommandHandler &&
             (CmdID == web::IDM_REFRESH || CmdID == web::IDM_REFRESH_TOP || CmdID == web::IDM_REFRESH_TOP_FULL)) {
    bool cancel = false;
    if (OnRefresh) OnRefresh(this, CmdID, cancel);
    if (cancel) result = S_OK;
  } else if (*Group == web::CGID_DocHostCommandHandler && CmdID == web::OLECMDID_SHOWSCRIPTERROR && OnScriptError) {
    // The view never sends it (no script runs); a caller that does gets the event's answer.
    std::u16string texts[5];
    if (web::IHTMLEventObj* event = ScriptEvent()) {
      static const char16_t* const kNames[] = {u"errorline", u"errorCharacter", u"errorCode", u"errorMessage",
                                               u"errorUrl"};
      for (int i = 0; i < 5; ++i) {
        // The order of kNames is the order in which OnScriptError receives the texts. One property
        // the event object does not know ends the command with an exception before the handler is
        // called.
        if (!event->getProperty(kNames[i], texts[i]))
          throw EOleError("'" + web::Utf16ToUtf8(kNames[i]) + "' not supported.");
      }
    }
    bool continueScript = true, showDialog = true;
    OnScriptError(this, texts[0], texts[1], texts[2], texts[3], texts[4], continueScript, showDialog);
    if (Out) *Out = continueScript;
    if (!showDialog) result = S_OK;
  }
  return result;
}

void TBrowserHost::WndProc(TMessage& Message) {
  if (FLoaded) {
    switch (Message.Msg) {
      case CN_KEYDOWN:
      case CN_KEYUP:
      case CN_CHAR:
      case CN_BASE + WM_DEADCHAR: {
        UINT key = static_cast<UINT>(Message.WParam);
        // Bit 24 of the key data marks an extended key. The arrows of the main block carry it,
        // while those of the numeric pad do not and so go on to the accelerator call below.
        bool extended = (Message.LParam & (1 << 24)) != 0;
        // Backspace and Enter stay with the page's own handling (Enter submits, Backspace
        // deletes in an input); the extended arrows move in the page.
        if (key == VK_BACK || key == VK_RETURN || (extended && (key == VK_LEFT || key == VK_RIGHT))) break;
        MSG msg{};
        msg.hwnd = View()->Handle();
        // Reflected messages carry the original number plus CN_BASE, and the page's object knows
        // only the plain one: CN_KEYDOWN becomes WM_KEYDOWN again.
        msg.message = Message.Msg - CN_BASE;
        msg.wParam = Message.WParam;
        msg.lParam = Message.LParam;
        msg.time = GetMessageTime();
        // Result 1 reports that the page took the key. The base procedure is skipped with either
        // answer, so a key passed on here is not processed a second time.
        Message.Result = Application()->TranslateAccelerator(msg) == S_OK ? 1 : 0;
        return;
      }
      case WM_CLOSE: {
        bool canClose = true;
        if (OnCloseQuery) OnCloseQuery(this, canClose);
        // Returning without the base call swallows the message, so the close does not happen.
        if (!canClose) return;
        break;
      }
      default: break;
    }
  }
  web::TWebBrowser::WndProc(Message);
}

void TBrowserHost::OwnerHook(TMessage& Message) {
  // When a window loses activation, LParam holds the window that gains it, which for a dialog just
  // opened is the dialog itself. It is null when there is no such window to name, and the check
  // skips that case.
  if (Message.Msg == WM_ACTIVATE && LOWORD(Message.WParam) == WA_INACTIVE && Message.LParam) {
    HWND dialog = reinterpret_cast<HWND>(Message.LParam);
    // The view's dialogs: the system's dialog class, or the platform's file dialog form.
    std::u16string cls = ClassOf(dialog);
    if (cls == u"#32770" || cls == u"TFileDialogForm") {
      if (ReplaceCaption) {
        WCHAR buf[512] = {};
        int n = GetWindowTextW(dialog, buf, 512);
        std::u16string caption(reinterpret_cast<const char16_t*>(buf), n > 0 ? static_cast<std::size_t>(n) : 0);
        // The maker's prefix goes first, so the whole product name becomes the title alone: with
        // the title "Album", "Microsoft Internet Explorer - Print" turns into "Album - Print".
        caption = ReplaceAll(caption, u"Microsoft ", u"");
        caption = ReplaceAll(caption, u"Internet Explorer", Wide(::Application ? ::Application->Title : ""));
        SetWindowTextW(dialog, W(caption.c_str()));
      }
      if (OnShowDialog) OnShowDialog(this, dialog);
    }
  }
  // The owner's own procedure gets every message, whether or not a dialog was seen. Without this
  // call the owner window would stop working.
  if (FOwnerSaved) FOwnerSaved(Message);
}

void TBrowserHost::WriteAgentToken() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, W(AgentTokenKey), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;  // the store's own trouble: the browser works without the token
  // The token is the name of the value, not its data. The name is kept in a field so that
  // DeleteAgentToken removes what was written even if UserAgent has changed since.
  FTokenName = Wide(UserAgent);
  const WCHAR empty[1] = {0};
  if (RegSetValueExW(key, FTokenName.empty() ? nullptr : W(FTokenName.c_str()), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(empty), sizeof empty) == ERROR_SUCCESS)
    FTokenWritten = true;
  RegCloseKey(key);
}

void TBrowserHost::DeleteAgentToken() {
  // Only a token this object managed to write is removed, so a value of that name is left alone
  // when the write failed. If the key cannot be opened the flag stays set.
  if (!FTokenWritten) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(AgentTokenKey), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, FTokenName.empty() ? nullptr : W(FTokenName.c_str()));
  RegCloseKey(key);
  FTokenWritten = false;
}
