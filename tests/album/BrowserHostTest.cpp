// The grabbers' browser host: every host callback's default with no event set, the flag
// sums and their values, the download control announced again when the interface options
// change, OnCloseQuery keeping the window, Backspace and Enter never reaching the
// in-place object's TranslateAccelerator from the window procedure, the agent token in the
// registry store, the print options, the command target's unload and refresh, and the
// grabbers' message hook withholding Backspace, Left and Right.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <map>

#include "album/BrowserHost.h"
#include "album/GrabberWindow.h"
#include "platform/core/Com.h"
#include "platform/core/Registry.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "tests/support/TestSupport.h"

using web::CGID_DocHostCommandHandler;
using web::CGID_Explorer;
using web::DISPID_AMBIENT_DLCONTROL;
using web::DOCHOSTUIINFO;
using web::IDM_REFRESH;
using web::Utf8ToUtf16;

namespace {

// A host that counts what reaches the in-place object and the ambient announcements.
class TCountingHost : public TBrowserHost {
public:
  using TBrowserHost::TBrowserHost;
  // Holds the wParam of the messages that got as far as the in-place object, in order. The key
  // tests clear it before a case, so what is left afterwards belongs to that case alone.
  std::vector<UINT> Translated;
  // Never set back to zero, so a test takes a reading first and compares later counts with it.
  int Announced = 0;
  void OnAmbientPropertyChange(long DispID) override {
    // Other ambient properties are passed on uncounted. The base is called in either case, so
    // counting does not change how the host behaves.
    if (DispID == DISPID_AMBIENT_DLCONTROL) ++Announced;
    TBrowserHost::OnAmbientPropertyChange(DispID);
  }

protected:
  // Records the key before the base gives its answer, so a key counts as having reached the object
  // even when the object does not handle it.
  HRESULT InPlaceTranslateAccelerator(const MSG& Msg) override {
    Translated.push_back(static_cast<UINT>(Msg.wParam));
    return TBrowserHost::InPlaceTranslateAccelerator(Msg);
  }
};

// The fixture leaves Loaded() to the tests, because some set options or events first and one
// checks the state before it.
class BrowserHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before any window exists, so per-user configuration written during a test goes to the
    // temporary directory and not to the real one.
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    // owner_ owns the form and the form owns the host, so form_ and host_ are plain pointers that
    // must not be deleted or used once owner_ is reset.
    form_ = new TForm(owner_.get());
    form_->SetBounds(30, 30, 500, 400);
    host_ = new TCountingHost(form_);
    host_->SetParent(form_);
    host_->SetBounds(0, 0, 480, 360);
    form_->Show();
    // Lets the messages raised by showing the form run now, so that they do not mix with those a
    // test sends.
    windriver::Pump();
  }
  void TearDown() override {
    // Takes the form and the host with it. The pump then handles what their destruction queued,
    // while the configuration directory is still set. A test that has already reset owner_ makes
    // this a harmless repeat.
    owner_.reset();
    windriver::Pump();
    unsetenv("XDG_CONFIG_HOME");
  }
  // The agent token's value named Name ("" for the default): whether it is there.
  static bool TokenExists(const std::u16string& Name) {
    HKEY key = nullptr;
    // A key that cannot be opened counts as an absent token and not as a test error, which is what
    // the check after a host's deletion needs.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const WCHAR*>(TBrowserHost::AgentTokenKey), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
      return false;
    DWORD type = 0, size = 0;
    // A null name asks for the key's default value. No data buffer is passed, so the call yields
    // just the type and the size.
    LONG r = RegQueryValueExW(key, Name.empty() ? nullptr : reinterpret_cast<const WCHAR*>(Name.c_str()), nullptr,
                              &type, nullptr, &size);
    RegCloseKey(key);
    // A value of the right name but of another type than REG_SZ also counts as absent.
    return r == ERROR_SUCCESS && type == REG_SZ;
  }

  // Declared before owner_, so it is destroyed after it and the directory outlasts the components.
  testsupport::TempDir dir_;
  std::unique_ptr<TComponent> owner_ = std::make_unique<TComponent>(nullptr);
  TForm* form_ = nullptr;
  TCountingHost* host_ = nullptr;
};

TEST(BrowserHostFlags, OptionValuesAndSums) {
  // The options are single bits: 16 is bit 4, 262144 bit 18, 268435456 bit 28 and 2147483648 bit
  // 31. The last does not fit a signed 32-bit integer, hence the unsigned literals.
  EXPECT_EQ(DownloadControlFlag(DLCTL_DLIMAGES), 16u);
  EXPECT_EQ(DownloadControlFlag(DLCTL_URL_ENCODING_ENABLE_UTF8), 262144u);
  EXPECT_EQ(DownloadControlFlag(DLCTL_FORCEOFFLINE), 268435456u);
  EXPECT_EQ(DownloadControlFlag(DLCTL_OFFLINE), 2147483648u);
  EXPECT_EQ(UserInterfaceFlag(DIALOG), 1u);
  EXPECT_EQ(UserInterfaceFlag(ENABLE_FORMS_AUTOCOMPLETE), 16384u);
  EXPECT_EQ(UserInterfaceFlag(ENABLE_INPLACE_NAVIGATION), 65536u);
  EXPECT_EQ(UserInterfaceFlag(IME_ENABLE_RECONVERSION), 131072u);
  // 16 + 32 + 64 = 112 for images, videos and background sounds.
  EXPECT_EQ(DownloadControlSum({DLCTL_DLIMAGES, DLCTL_VIDEOS, DLCTL_BGSOUNDS}), 112u);
  EXPECT_EQ(DownloadControlSum({}), 0u);
  // 4 + 8 = 12.
  EXPECT_EQ(UserInterfaceSum({NO3DBORDER, SCROLL_NO}), 12u);
}

TEST_F(BrowserHostTest, EveryCallbackAnswersItsDefaultWithoutAnEvent) {
  host_->Loaded();
  POINT pt{1, 1};
  // Starts non-null, so that finding null at the end proves a callback wrote it. Several cases
  // share this pointer.
  void* p = reinterpret_cast<void*>(1);
  std::u16string s;
  LRESULT lr = 0;
  MSG msg{};
  DOCHOSTUIINFO info;
  long value = 0;
  // Any start value but 0 would do: it shows that GetTypeInfoCount writes its output even though
  // it returns E_NOTIMPL.
  UINT count = 7;
  // The call is wrapped in a function so that it runs in the loop and not while the table is being
  // built. The outputs are therefore written in table order.
  struct Case {
    const char* Name;
    std::function<HRESULT()> Call;
    HRESULT Expected;
  };
  const Case cases[] = {
      {"ShowContextMenu", [&] { return host_->ShowContextMenu(0, pt, nullptr); }, S_FALSE},
      {"ShowUI", [&] { return host_->ShowUI(); }, S_FALSE},
      {"HideUI", [&] { return host_->HideUI(); }, S_FALSE},
      {"UpdateUI", [&] { return host_->UpdateUI(); }, S_FALSE},
      {"EnableModeless", [&] { return host_->EnableModeless(true); }, S_FALSE},
      {"OnDocWindowActivate", [&] { return host_->OnDocWindowActivate(true); }, S_FALSE},
      {"OnFrameWindowActivate", [&] { return host_->OnFrameWindowActivate(true); }, S_FALSE},
      {"ResizeBorder", [&] { return host_->ResizeBorder(RECT{}, true); }, S_FALSE},
      {"TranslateAccelerator", [&] { return host_->TranslateAccelerator(msg); }, S_FALSE},
      {"GetOptionKeyPath", [&] { return host_->GetOptionKeyPath(s); }, S_FALSE},
      {"TranslateUrl", [&] { return host_->TranslateUrl(u"http://x/", s); }, S_FALSE},
      {"GetHostInfo", [&] { return host_->GetHostInfo(info); }, S_OK},
      {"GetDropTarget", [&] { return host_->GetDropTarget(p); }, S_OK},
      {"GetExternal", [&] { return host_->GetExternal(p); }, S_FALSE},
      {"FilterDataObject", [&] { return host_->FilterDataObject(p); }, S_FALSE},
      {"GetOverrideKeyPath", [&] { return host_->GetOverrideKeyPath(s); }, S_OK},
      {"ShowMessage", [&] { return host_->ShowMessage(nullptr, u"t", u"c", 0, lr); }, S_FALSE},
      {"ShowHelp", [&] { return host_->ShowHelp(nullptr, u"", 0, 0); }, S_FALSE},
      {"QueryService", [&] { return host_->QueryService(GUID{}, GUID{}, &p); }, E_NOINTERFACE},
      {"GetTypeInfoCount", [&] { return host_->GetTypeInfoCount(count); }, E_NOTIMPL},
      {"GetTypeInfo", [&] { return host_->GetTypeInfo(0, p); }, E_NOTIMPL},
      {"GetIDsOfNames", [&] { return host_->GetIDsOfNames(u"x", value); }, E_NOTIMPL},
      {"Invoke(download control)", [&] { return host_->Invoke(DISPID_AMBIENT_DLCONTROL, value); }, S_OK},
      {"QueryStatus", [&] { return host_->QueryStatus(&CGID_Explorer); }, S_OK},
      {"Exec(no group)", [&] { return host_->Exec(nullptr, 1, 0); }, static_cast<HRESULT>(0x80040104u)},
      {"Exec(unknown command)", [&] { return host_->Exec(&CGID_Explorer, 1, 0); }, static_cast<HRESULT>(0x80040100u)},
      {"Exec(refresh, no event)", [&] { return host_->Exec(&CGID_DocHostCommandHandler, IDM_REFRESH, 0); },
       static_cast<HRESULT>(0x80040100u)},
  };
  // The case's name is added to a failure, since the line number would be the same for the whole
  // table.
  for (const Case& c : cases) EXPECT_EQ(c.Call(), c.Expected) << c.Name;
  // What the defaults leave in their outputs.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(info.cbSize, 20u);
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(info.dwDoubleClick, 0u);
  // Written by the Invoke case: with no options set by the test, the host reports images, videos
  // and background sounds, 16 + 32 + 64.
  EXPECT_EQ(value, 112);
}

TEST_F(BrowserHostTest, StoredOptionsAndTheAnnouncements) {
  // The grabbers' stored values.
  host_->SetDownloadOptions({DLCTL_DLIMAGES, DLCTL_VIDEOS, DLCTL_BGSOUNDS});
  host_->SetUserInterfaceOptions({});
  host_->SetfpExceptions(false);
  host_->Loaded();
  EXPECT_EQ(host_->DownloadSum(), 112u);
  // The loader asks for the flags through the ambient property, so this checks the path the view
  // uses as well as the host's own sum.
  EXPECT_EQ(host_->View()->Loader.OnAmbientDownloadControl(), 112u);
  EXPECT_EQ(fegetexcept(), 0);  // every floating-point exception masked
  // Setting options and loading may already have announced something, so the count is taken
  // relative to this point.
  int before = host_->Announced;
  host_->SetUserInterfaceOptions({NO3DBORDER});
  EXPECT_EQ(host_->Announced, before + 1);  // the download control again
  EXPECT_EQ(host_->InterfaceSum(), 4u);
  host_->SetDownloadOptions({DLCTL_DLIMAGES});
  // One more for the download options themselves, so two changes give two announcements and not
  // three.
  EXPECT_EQ(host_->Announced, before + 2);
  // The loader sees the new value at once, without a second Loaded().
  EXPECT_EQ(host_->View()->Loader.OnAmbientDownloadControl(), 16u);
  // The floating-point exception mask belongs to the thread and not to the host, so a change to it
  // would outlast this test.
  host_->SetfpExceptions(true);
}

TEST_F(BrowserHostTest, CloseQueryAndKeysFromTheWindowProcedure) {
  host_->Loaded();
  // Kept from before the close, so that the later check is on the very window that received
  // WM_CLOSE.
  HWND h = host_->Handle();
  host_->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
  host_->Perform(WM_CLOSE, 0, 0);
  // Gives a destruction that was merely queued the chance to happen before the window is checked.
  windriver::Pump();
  EXPECT_TRUE(IsWindow(h));
  struct Case {
    UINT Msg, Key;
    LPARAM LParam;
    bool Reaches;
  };
  // Bit 24 of lParam marks an extended key, which tells the separate arrow keys from those on the
  // numeric keypad. VK_LEFT with 1 << 24 is therefore withheld, while VK_LEFT with 0 gets through.
  const Case cases[] = {
      {CN_KEYDOWN, VK_BACK, 0, false},
      {CN_KEYDOWN, VK_RETURN, 0, false},
      {CN_CHAR, VK_RETURN, 0, false},
      {CN_KEYDOWN, VK_LEFT, 1 << 24, false},
      {CN_KEYDOWN, VK_RIGHT, 1 << 24, false},
      {CN_KEYDOWN, VK_LEFT, 0, true},
      {CN_KEYDOWN, VK_TAB, 0, true},
      {CN_KEYUP, 'A', 0, true},
      {CN_CHAR, 'a', 0, true},
  };
  for (const Case& c : cases) {
    host_->Translated.clear();
    host_->Perform(c.Msg, c.Key, c.LParam);
    // Asks whether anything arrived, not how often or which key.
    EXPECT_EQ(!host_->Translated.empty(), c.Reaches) << c.Msg << " " << c.Key;
  }
}

// The grabbers' message hook: a message for the page (or a window inside it) reaches the
// in-place object unless it is the key-down or key-up of Backspace, Left or Right; a
// message for another window never does.
TEST_F(BrowserHostTest, GrabberHookWithholdsBackspaceLeftAndRight) {
  host_->Loaded();
  const HWND page = host_->Handle(), view = host_->View()->Handle(), other = form_->Handle();
  // The view's window must lie inside the page's, or the cases using it would not test the hook's
  // handling of inner windows.
  ASSERT_TRUE(IsChild(page, view));
  struct Case {
    HWND Window;
    UINT Msg;
    WPARAM Key;
    bool Reaches;
  };
  // WM_CHAR with VK_BACK passes, because the message matters as well as the key. The last case
  // uses 'A', which passes in the view, so the window alone is what stops it.
  const Case cases[] = {
      {page, WM_KEYDOWN, VK_BACK, false}, {view, WM_KEYUP, VK_BACK, false},    {view, WM_KEYDOWN, VK_LEFT, false},
      {page, WM_KEYUP, VK_LEFT, false},   {view, WM_KEYDOWN, VK_RIGHT, false}, {view, WM_KEYUP, VK_RIGHT, false},
      {view, WM_CHAR, VK_BACK, true},     {view, WM_KEYDOWN, VK_UP, true},     {page, WM_KEYDOWN, VK_TAB, true},
      {view, WM_KEYUP, 'A', true},        {other, WM_KEYDOWN, 'A', false},
  };
  for (const Case& c : cases) {
    host_->Translated.clear();
    MSG msg{};
    msg.hwnd = c.Window;
    msg.message = c.Msg;
    msg.wParam = c.Key;
    bool handled = false;
    grabber::RouteToPage(host_, msg, handled);
    // Compares the whole list, so a key delivered twice fails as surely as one that is lost.
    EXPECT_EQ(host_->Translated, c.Reaches ? std::vector<UINT>{UINT(c.Key)} : std::vector<UINT>{})
        << c.Msg << " " << c.Key;
    // For a key that does reach the object, handled depends on the object's answer and is not
    // checked. A withheld one must leave it false, so the message still takes its normal way.
    if (!c.Reaches) {
      EXPECT_FALSE(handled);
    }
  }
}

TEST_F(BrowserHostTest, AgentTokenIsWrittenAndDeleted) {
  struct Case {
    std::string Agent;
    std::u16string Value;
  };
  const Case cases[] = {{"", u""}, {"Tagvane-Grabber", u"Tagvane-Grabber"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Agent);
    // A host of its own for each case, because the test needs to see both its loading and its
    // destruction. The agent is set before Loaded(), after which the token must exist.
    auto* host = new TBrowserHost(form_);
    host->UserAgent = c.Agent;
    host->Loaded();
    EXPECT_TRUE(TokenExists(c.Value));
    // Deleted here and not left to form_, so the token's removal can be checked while the rest of
    // the fixture is still alive.
    delete host;
    EXPECT_FALSE(TokenExists(c.Value));
  }
}

TEST_F(BrowserHostTest, PrintOptionsKeepTheirValues) {
  // A reference to the host's own options, so the assignments below change the host itself.
  TPrintOptions& p = host_->PrintOptions();
  ASSERT_EQ(p.HTMLHeader().Count(), 1);
  EXPECT_EQ(p.HTMLHeader().Get(0), "<HTML></HTML>");
  // The grabbers' stored values.
  p.Header = "&w&bPage &p of &P";
  p.Footer = "&u&b&d";
  p.Orientation = poPortrait;
  p.Margins().Left = p.Margins().Right = p.Margins().Top = p.Margins().Bottom = 19.05;
  TPrintOptions copy;
  // From here the checks read the copy, so they show that Assign carries over both texts and the
  // nested margins.
  copy.Assign(&p);
  EXPECT_EQ(copy.Header, "&w&bPage &p of &P");
  EXPECT_EQ(copy.Footer, "&u&b&d");
  EXPECT_DOUBLE_EQ(copy.Margins().Bottom, 19.05);
  TStringList lines;
  lines.Add("<HTML><BODY>");
  copy.SetHTMLHeader(lines);
  lines.Clear();
  // Still one line: the new header replaced the initial one instead of adding to it, and clearing
  // the source list did not empty it.
  EXPECT_EQ(copy.HTMLHeader().Count(), 1);  // the writer copied the lines
}

TEST_F(BrowserHostTest, UnloadAndRefreshGoThroughTheCommandTarget) {
  host_->Loaded();
  int unloads = 0;
  std::vector<DWORD> refreshes;
  host_->OnUnload = [&](TObject*) { ++unloads; };
  host_->OnRefresh = [&](TObject*, DWORD cmd, bool& cancel) {
    refreshes.push_back(cmd);
    // Setting cancel tells the host that the refresh has been dealt with, so the page is not
    // loaded again.
    cancel = true;
  };
  std::string page = "file://" + (testsupport::DataDir() / "web/render/tables.html").string();
  int completed = 0;
  host_->OnDocumentComplete = [&](TObject*, const std::u16string&) { ++completed; };
  host_->Go(Utf8ToUtf16(page));
  EXPECT_EQ(unloads, 0);  // nothing shown yet to leave
  // Loading goes on while messages are pumped. The loop ends at the first completion, or after 600
  // turns so that a page that never completes fails the test instead of hanging it.
  for (int i = 0; i < 600 && completed == 0; ++i) windriver::PumpFor(50);
  ASSERT_EQ(completed, 1);
  host_->Refresh();  // consumed by the host
  EXPECT_EQ(refreshes, std::vector<DWORD>{IDM_REFRESH});
  // Being idle straight after Refresh() shows that no reload was started.
  EXPECT_FALSE(host_->Busy());
  host_->Navigate(Utf8ToUtf16(page));
  // Read without pumping, so OnUnload must fire inside Navigate(), before the new page has loaded.
  EXPECT_EQ(unloads, 1);
}

}  // namespace

namespace {

TEST_F(BrowserHostTest, OwnerHookRenamesAndReportsTheViewsDialogs) {
  host_->ReplaceCaption = true;
  host_->Loaded();
  std::string page = "file://" + (testsupport::DataDir() / "web/render/tables.html").string();
  int completed = 0;
  host_->OnDocumentComplete = [&](TObject*, const std::u16string&) { ++completed; };
  host_->Go(Utf8ToUtf16(page));
  for (int i = 0; i < 600 && completed == 0; ++i) windriver::PumpFor(50);
  ASSERT_EQ(completed, 1);
  std::vector<HWND> shown;
  // Set once the page is complete, so the list starts with the dialog that ExecWB opens.
  host_->OnShowDialog = [&](TObject*, HWND h) { shown.push_back(h); };
  HWND dialog = nullptr;
  std::u16string caption;
  // Runs while the dialog is up and stands in for the user: its return value is the dialog's
  // result.
  SetDialogAnswerer([&](TCustomForm& d) {
    dialog = d.Handle();
    // Shown, the dialog took the activation from the owner: the hook saw it.
    EXPECT_EQ(shown, std::vector<HWND>{dialog});
    // Set after the first activation, so it takes the second one below for the hook to see this
    // caption and change it.
    SetWindowTextW(dialog, reinterpret_cast<const WCHAR*>(u"Save Webpage - Microsoft Internet Explorer"));
    // A dialog with the browser's own caption, activated again.
    SendMessageW(form_->Handle(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(dialog));
    WCHAR buf[128] = {};
    int n = GetWindowTextW(dialog, buf, 128);
    // GetWindowTextW returns the length without the terminating null, so exactly the caption is
    // copied.
    caption.assign(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(n));
    return static_cast<int>(mrCancel);
  });
  // Returns after the answerer has cancelled the dialog, and a cancelled save gives false.
  EXPECT_FALSE(host_->ExecWB(web::OLECMDID_SAVEAS, 0));
  // The answerer refers to this test's local variables, so it must not stay installed after they
  // are gone.
  SetDialogAnswerer({});
  // The same dialog appears twice: the event comes with each activation and not once per dialog.
  EXPECT_EQ(shown, (std::vector<HWND>{dialog, dialog}));
  std::u16string title = Utf8ToUtf16(Application ? Application->Title : "");
  // The part after the dash is replaced and the part before it kept. With the title "Album" the
  // caption would be "Save Webpage - Album".
  EXPECT_EQ(caption, u"Save Webpage - " + title);
}

}  // namespace

namespace {

// A script event as a page's scripts would have it (the view never has one: no script runs).
struct TFakeScriptEvent final : web::IHTMLEventObj {
  // Names are matched exactly, including case.
  std::map<std::u16string, std::u16string> Properties;
  bool getProperty(const std::u16string& Name, std::u16string& Value) const override {
    auto it = Properties.find(Name);
    // A missing property gives false and leaves Value as it was.
    if (it == Properties.end()) return false;
    Value = it->second;
    return true;
  }
};

class TScriptEventHost : public TBrowserHost {
public:
  using TBrowserHost::TBrowserHost;
  // Not owned. While it is null the host falls back to the base's own lookup.
  web::IHTMLEventObj* Event = nullptr;

protected:
  web::IHTMLEventObj* ScriptEvent() override { return Event ? Event : TBrowserHost::ScriptEvent(); }
};

TEST_F(BrowserHostTest, TheScriptErrorCommandAsksItsEvent) {
  auto* host = new TScriptEventHost(form_);
  const GUID* group = &CGID_DocHostCommandHandler;
  bool out = true;
  // Without the event: not supported, and nothing is written.
  EXPECT_EQ(host->Exec(group, web::OLECMDID_SHOWSCRIPTERROR, 0, &out), static_cast<HRESULT>(0x80040100u));
  std::vector<std::u16string> texts;
  // The answers the handler below gives. The loop changes them, and the last pair stays in force
  // for the calls after it.
  bool continueScript = false, showDialog = true;
  // Both flags arrive as true and are passed by reference, so a handler that leaves them alone
  // lets the script continue and the error be shown.
  host->OnScriptError = [&](TObject* sender, const std::u16string& line, const std::u16string& character,
                            const std::u16string& code, const std::u16string& message, const std::u16string& url,
                            bool& cont, bool& show) {
    EXPECT_EQ(sender, host);
    EXPECT_TRUE(cont);
    EXPECT_TRUE(show);
    texts = {line, character, code, message, url};
    cont = continueScript;
    show = showDialog;
  };
  struct Case {
    bool Continue, Show;
    HRESULT Expected;
  };
  // Asking for the dialog makes Exec return "not supported", which leaves showing it to the
  // caller. Declining it returns S_OK. The continue flag affects just the output value.
  const Case cases[] = {{false, true, static_cast<HRESULT>(0x80040100u)}, {true, false, S_OK}};
  for (const Case& c : cases) {
    continueScript = c.Continue;
    showDialog = c.Show;
    // Starts as the opposite of the expected answer, so an Exec that wrote nothing would fail the
    // check.
    out = !c.Continue;
    // The shown page's window has no current event: the texts are empty.
    EXPECT_EQ(host->Exec(group, web::OLECMDID_SHOWSCRIPTERROR, 0, &out), c.Expected);
    EXPECT_EQ(out, c.Continue);
    EXPECT_EQ(texts, std::vector<std::u16string>(5));
  }
  // An event with the five properties gives them; one lacking a property is an OLE error.
  TFakeScriptEvent event;
  // The first name has a small l and the others a capital after "error". As the lookup is exact,
  // the host must ask for these very spellings.
  event.Properties = {{u"errorline", u"12"},
                      {u"errorCharacter", u"3"},
                      {u"errorCode", u"0"},
                      {u"errorMessage", u"'x' is undefined"},
                      {u"errorUrl", u"http://h/p.html"}};
  host->Event = &event;
  // No output pointer is passed this time, so Exec has to work without one. S_OK follows from the
  // loop's last case, which declined the dialog.
  EXPECT_EQ(host->Exec(group, web::OLECMDID_SHOWSCRIPTERROR, 0), S_OK);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"12", u"3", u"0", u"'x' is undefined", u"http://h/p.html"}));
  event.Properties.erase(u"errorUrl");
  try {
    host->Exec(group, web::OLECMDID_SHOWSCRIPTERROR, 0);
    // Reached if Exec returns normally. Without it the test would pass when no exception is
    // thrown.
    ADD_FAILURE() << "no error";
  } catch (const EOleError& e) {
    EXPECT_EQ(e.Message, "'errorUrl' not supported.");
  }
}

TEST_F(BrowserHostTest, SecurityAndZoneManagersAreMadeWhenLoaded) {
  EXPECT_FALSE(host_->SecurityManager());
  host_->Loaded();
  // Asserted and not merely expected, because the calls below go through these pointers.
  ASSERT_TRUE(host_->SecurityManager());
  ASSERT_TRUE(host_->ZoneManager());
  web::IServiceProvider* site = nullptr;
  EXPECT_EQ(host_->SecurityManager()->GetSecuritySite(&site), S_OK);
  // The site is the component: its QueryService answers through OnQueryService.
  ASSERT_TRUE(site);
  int asked = 0;
  host_->OnQueryService = [&](TObject*, const GUID&, const GUID&, void**) {
    ++asked;
    return S_OK;
  };
  void* object = nullptr;
  EXPECT_EQ(site->QueryService(GUID_NULL, GUID_NULL, &object), S_OK);
  EXPECT_EQ(asked, 1);
  // A start value that is not the expected zone, so an unwritten result shows up.
  DWORD zone = 99;
  EXPECT_EQ(host_->SecurityManager()->MapUrlToZone(u"http://www.example.org/", &zone, 0), S_OK);
  EXPECT_EQ(zone, web::URLZONE_INTERNET);
  // A reference kept past the component: the manager lives on without its site.
  ComPtr<web::IInternetSecurityManager> kept(host_->SecurityManager());
  // Destroys the host in the middle of the test, while kept still holds the manager.
  owner_.reset();
  windriver::Pump();
  EXPECT_EQ(kept->GetSecuritySite(&site), S_OK);
  // site held the component's address before the call, so null proves that the manager cleared its
  // link and overwrote the old pointer.
  EXPECT_EQ(site, nullptr);
  // Detach gives up the reference without releasing it, so the count that Release returns can be
  // read. Zero means that kept held the last one.
  EXPECT_EQ(kept.Detach()->Release(), 0u);  // the component released its own reference
}

}  // namespace
