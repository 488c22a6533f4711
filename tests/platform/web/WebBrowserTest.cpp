// The browser control: the loader's notification sequences arriving as its events from the
// message loop (never inside Navigate, Stop, a click or a submission), NewWindow2 refused,
// and input through windriver on a shown form: hover, link clicks, typing into a text
// input and implicit submission (the fixture server's log), Backspace, Tab, a check box, a
// select's pop-up, the wheel, and save-as writing the original bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/core/Threads.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "platform/net/Urls.h"
#include "fx/GIFImage.h"
#include "platform/web/SHDocVw.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/web/LoaderHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebFixtureServer.h"

using namespace web;
using webtest::PlainSequence;
using webtest::PumpUntil;

namespace {

// A host whose answers a test sets: translations by a table, the command target's commands
// recorded; every other callback answers "not handled".
class RecordingHost final : public IDocHostUIHandler2, public IOleCommandTarget {
public:
  std::map<std::string, std::string> Translations;  // address asked -> address given
  std::vector<std::string> Asked;  // every address TranslateUrl was asked for
  std::vector<DWORD> Commands;  // the command target's commands, in order

  HRESULT ShowContextMenu(DWORD, POINT, IHTMLElement*) override { return S_FALSE; }
  HRESULT GetHostInfo(DOCHOSTUIINFO&) override { return S_OK; }
  HRESULT ShowUI() override { return S_FALSE; }
  HRESULT HideUI() override { return S_FALSE; }
  HRESULT UpdateUI() override { return S_FALSE; }
  HRESULT EnableModeless(bool) override { return S_FALSE; }
  HRESULT OnDocWindowActivate(bool) override { return S_FALSE; }
  HRESULT OnFrameWindowActivate(bool) override { return S_FALSE; }
  HRESULT ResizeBorder(const RECT&, bool) override { return S_FALSE; }
  HRESULT TranslateAccelerator(const MSG&) override { return S_FALSE; }
  HRESULT GetOptionKeyPath(std::u16string&) override { return S_FALSE; }
  HRESULT GetDropTarget(void*&) override { return S_FALSE; }
  HRESULT GetExternal(void*&) override { return S_FALSE; }
  HRESULT TranslateUrl(const std::u16string& Url, std::u16string& Out) override {
    std::string url = Utf16ToUtf8(Url);
    Asked.push_back(url);
    auto it = Translations.find(url);
    if (it == Translations.end()) return S_FALSE;
    Out = Utf8ToUtf16(it->second);
    return S_OK;
  }
  HRESULT FilterDataObject(void*&) override { return S_FALSE; }
  HRESULT GetOverrideKeyPath(std::u16string&) override { return S_FALSE; }
  HRESULT QueryStatus(const GUID*) override { return S_OK; }
  HRESULT Exec(const GUID* Group, DWORD CmdID, DWORD, bool*) override {
    if (Group && *Group == CGID_Explorer) Commands.push_back(CmdID);
    return static_cast<HRESULT>(0x80040100u);
  }
  int Unloads() const { return static_cast<int>(std::count(Commands.begin(), Commands.end(), SHDVID_ONUNLOAD)); }
};

class WebBrowserTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server_ = new testsupport::WebFixtureServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->Ok());
    server_->ClearLog();
    form_ = new TForm(owner_.get());
    form_->SetBounds(40, 40, 640, 480);
    browser_ = new TWebBrowser(form_);
    browser_->SetParent(form_);
    browser_->SetBounds(0, 0, 600, 400);
    form_->Show();
    windriver::Pump();
    auto note = [this](const std::string& line) {
      if (inCall_) reentered_ = true;
      events_.push_back(line);
    };
    browser_->OnDownloadBegin = [=](TObject*) { note("DownloadBegin"); };
    browser_->OnDownloadComplete = [=](TObject*) { note("DownloadComplete"); };
    browser_->OnStatusTextChange = [=](TObject*, const std::u16string& t) {
      note("StatusTextChange " + Utf16ToUtf8(t));
    };
    browser_->OnTitleChange = [=](TObject*, const std::u16string& t) { note("TitleChange " + Utf16ToUtf8(t)); };
    browser_->OnProgressChange = [=, this](TObject*, long, long) {
      if (events_.empty() || events_.back() != "ProgressChange") note("ProgressChange");
      else if (inCall_) reentered_ = true;
    };
    browser_->OnNewWindow2 = [=, this](TObject*, const std::u16string& u, bool& cancel) {
      note("NewWindow2 " + Utf16ToUtf8(u));
      cancel = refuseNewWindows_;
    };
    browser_->OnNavigateError = [=](TObject*, const std::u16string& u, long status, const std::u16string& reason) {
      note("NavigateError " + Utf16ToUtf8(u) + " " + std::to_string(status) + " " + Utf16ToUtf8(reason));
    };
    browser_->OnDocumentComplete = [=, this](TObject*, const std::u16string& u) {
      note("DocumentComplete " + Utf16ToUtf8(u));
      ++completed_;
    };
  }
  void TearDown() override {
    owner_.reset();
    windriver::Pump();
  }
  static std::string Url(const std::string& path) { return server_->Url("render", path); }

  void Call(const std::function<void()>& f) {
    inCall_ = true;
    f();
    inCall_ = false;
  }
  bool WaitComplete(int before) {
    return PumpUntil([&] { return completed_ > before && events_.back() == "StatusTextChange Done"; });
  }
  bool Load(const std::string& url) {
    int before = completed_;
    Call([&] { browser_->Navigate(Utf8ToUtf16(url)); });
    return WaitComplete(before);
  }
  // The centre of an element's box in the view's client coordinates.
  POINT CentreOf(const TWebNode* e) {
    TWebView* v = browser_->View();
    RECT r = v->Page()->BoxOf(e);
    return POINT{(r.left + r.right) / 2 - v->ScrollPos().x, (r.top + r.bottom) / 2 - v->ScrollPos().y};
  }
  TWebNode* Nth(const char* tag, int n) {
    int seen = 0;
    for (TWebNode* e : browser_->View()->Loader.Document()->Elements) {
      if (e->Is(tag) && seen++ == n) return e;
    }
    return nullptr;
  }
  HWND ViewWindow() { return browser_->View()->Handle(); }

  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const auto& r : server_->Requests()) paths.push_back(r.Path);
    return paths;
  }

  static testsupport::WebFixtureServer* server_;
  std::unique_ptr<TComponent> owner_ = std::make_unique<TComponent>(nullptr);
  TForm* form_ = nullptr;
  TWebBrowser* browser_ = nullptr;
  std::vector<std::string> events_;
  int completed_ = 0;
  bool inCall_ = false, reentered_ = false, refuseNewWindows_ = false;
};

testsupport::WebFixtureServer* WebBrowserTest::server_ = nullptr;

TEST_F(WebBrowserTest, EventsArriveInTheLoadersOrderFromTheMessageLoop) {
  std::string file = net::PathToFileUrl((testsupport::DataDir() / "web/render/images.html").string());
  std::string chain = Url("/redirect?code=302&to=/redirect%3Fcode%3D301%26to%3D/tables.html");
  struct Case {
    std::string Address;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {Url("/tables.html"), PlainSequence(Url("/tables.html"), "Nested tables")},
      {chain, PlainSequence(chain, "Nested tables", Url("/tables.html"))},
      {Url("/status?code=404"), PlainSequence(Url("/status?code=404"), "Status 404", "", "404 ")},
      {"http://127.0.0.1:9/x.html",
       PlainSequence("http://127.0.0.1:9/x.html", "Cannot open the page", "", "0 Cannot connect to the server")},
      {file, PlainSequence(file, "Images")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Address);
    events_.clear();
    ASSERT_TRUE(Load(c.Address));
    EXPECT_EQ(events_, c.Expected);
  }
  EXPECT_FALSE(reentered_);
  // The shown page was laid out for the view.
  ASSERT_TRUE(browser_->View()->Page());
  EXPECT_EQ(Utf16ToUtf8(browser_->LocationName()), "Images");
}

TEST_F(WebBrowserTest, NoEventInsideStopClickOrSubmitAndNewWindowRefused) {
  ASSERT_TRUE(Load(Url("/input.html")));
  // A click on a link (through the model) and Stop inside the same call: nothing fires.
  events_.clear();
  int before = completed_;
  Call([&] {
    Nth("a", 0)->click();
    browser_->Stop();
  });
  EXPECT_FALSE(reentered_);
  PumpUntil([&] { return !browser_->Busy(); });
  EXPECT_EQ(completed_, before);  // stopped before its document arrived, or completed at once
  ASSERT_TRUE(Load(Url("/input.html")));
  before = completed_;
  Call([&] { Nth("form", 0)->asForm()->submit(); });
  EXPECT_FALSE(reentered_);
  ASSERT_TRUE(WaitComplete(before));
  // A link aimed at another window asks first; refused, nothing is fetched.
  ASSERT_TRUE(Load(Url("/input.html")));
  refuseNewWindows_ = true;
  events_.clear();
  server_->ClearLog();
  windriver::Click(ViewWindow(), CentreOf(Nth("a", 1)));
  // The question, late on a busy machine: waited for, a minute at most; then a while for a
  // fetch that must not come.
  for (DWORD t0 = GetTickCount(); events_.empty() && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  windriver::PumpFor(300);
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), "NewWindow2 " + Url("/long.html"));
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(Utf16ToUtf8(browser_->LocationURL()), Url("/input.html"));
}

TEST_F(WebBrowserTest, AFragmentLinkScrollsToItsAnchorWithoutTransferOrEvent) {
  RecordingHost host;
  browser_->HostUIHandler = &host;
  browser_->HostCommandTarget = &host;
  ASSERT_TRUE(Load(Url("/long.html")));
  TWebView* v = browser_->View();
  auto topOf = [&](const char* id) {
    for (TWebNode* e : browser_->View()->Loader.Document()->Elements) {
      if (e->AttrOr("id") == id) return static_cast<int>(v->Page()->BoxOf(e).top);
    }
    return -1;
  };
  ASSERT_GT(topOf("p1"), 0);
  server_->ClearLog();
  events_.clear();
  // The link at the page's foot, clicked through the model: no event inside the call or later.
  v->ScrollTo(0, 1 << 20);
  Call([&] { Nth("a", 0)->click(); });
  EXPECT_EQ(v->ScrollPos().y, topOf("p1"));
  EXPECT_EQ(Utf16ToUtf8(browser_->LocationURL()), Url("/long.html#p1"));
  // The same by a real click (the pointer's hover gives its own status text).
  v->ScrollTo(0, 1 << 20);
  windriver::Click(ViewWindow(), CentreOf(Nth("a", 0)));
  for (DWORD t0 = GetTickCount(); v->ScrollPos().y != topOf("p1") && GetTickCount() - t0 < 60000;)
    windriver::PumpFor(10);
  EXPECT_EQ(v->ScrollPos().y, topOf("p1"));
  // A typed address with a fragment of the shown page; "#top" is the page's top.
  Call([&] { browser_->Navigate(Utf8ToUtf16(Url("/long.html#p40"))); });
  EXPECT_EQ(v->ScrollPos().y, topOf("p40"));
  Call([&] { browser_->Navigate(Utf8ToUtf16(Url("/long.html#top"))); });
  EXPECT_EQ(v->ScrollPos().y, 0);
  windriver::PumpFor(200);
  for (DWORD t0 = GetTickCount(); browser_->Busy() && GetTickCount() - t0 < 60000;) windriver::PumpFor(10);
  EXPECT_FALSE(browser_->Busy());
  for (const std::string& e : events_) EXPECT_EQ(e.rfind("StatusTextChange ", 0), 0u) << e;  // hover only
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(host.Unloads(), 0);  // the page was never left
  // Back to the "#p40" entry: fetched again, it opens at its fragment.
  int before = completed_;
  Call([&] { browser_->GoBack(); });
  ASSERT_TRUE(WaitComplete(before));
  EXPECT_EQ(v->ScrollPos().y, topOf("p40"));
  EXPECT_EQ(host.Unloads(), 1);
  EXPECT_FALSE(reentered_);
  browser_->HostUIHandler = nullptr;
  browser_->HostCommandTarget = nullptr;
}

TEST_F(WebBrowserTest, NavigationsTheDocumentStartsAreTranslatedAndAnnounceTheUnload) {
  RecordingHost host;
  browser_->HostUIHandler = &host;
  browser_->HostCommandTarget = &host;
  host.Translations[Url("/tables.html")] = Url("/long.html");
  ASSERT_TRUE(Load(Url("/input.html")));
  EXPECT_EQ(host.Unloads(), 0);  // nothing was shown before
  EXPECT_EQ(host.Asked, std::vector<std::string>{Url("/input.html")});
  // A link clicked through the model (as the grabbers do): translated, the page left once.
  server_->ClearLog();
  int before = completed_;
  Call([&] { Nth("a", 0)->click(); });
  EXPECT_EQ(host.Unloads(), 1);
  ASSERT_TRUE(WaitComplete(before));
  EXPECT_EQ(Utf16ToUtf8(browser_->LocationURL()), Url("/long.html"));
  EXPECT_EQ(Paths(), std::vector<std::string>{"/long.html"});
  // A form's submission: its address goes past the host too.
  ASSERT_TRUE(Load(Url("/input.html")));
  host.Asked.clear();
  before = completed_;
  Call([&] { Nth("form", 0)->asForm()->submit(); });
  ASSERT_TRUE(WaitComplete(before));
  ASSERT_EQ(host.Asked.size(), 1u);
  EXPECT_EQ(host.Asked[0], Url("/form.html?q=&s=one"));
  EXPECT_EQ(host.Unloads(), 3);
  // A navigation replacing a pending one leaves the page once; a stopped one leaves it
  // shown, so the next one announces again.
  before = completed_;
  Call([&] {
    browser_->Navigate(Utf8ToUtf16(Url("/tables.html?one")));
    browser_->Navigate(Utf8ToUtf16(Url("/input.html")));
  });
  EXPECT_EQ(host.Unloads(), 4);
  ASSERT_TRUE(WaitComplete(before));
  before = completed_;
  Call([&] {
    browser_->Navigate(Utf8ToUtf16(Url("/tables.html?two")));
    browser_->Stop();
    browser_->Navigate(Utf8ToUtf16(Url("/input.html?again")));
  });
  EXPECT_EQ(host.Unloads(), 6);
  ASSERT_TRUE(WaitComplete(before));
  // A translation to a scheme that is not followed stops the navigation before it starts.
  host.Translations[Url("/tables.html")] = "mailto:nobody@example.org";
  int unloads = host.Unloads();
  Call([&] { Nth("a", 0)->click(); });
  EXPECT_FALSE(browser_->Busy());
  EXPECT_EQ(host.Unloads(), unloads);
  EXPECT_FALSE(reentered_);
  browser_->HostUIHandler = nullptr;
  browser_->HostCommandTarget = nullptr;
}

TEST_F(WebBrowserTest, HoverAndClickFollowLinks) {
  ASSERT_TRUE(Load(Url("/input.html")));
  events_.clear();
  POINT link = CentreOf(Nth("a", 0));
  windriver::MouseMove(ViewWindow(), link);
  windriver::Pump();
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back(), "StatusTextChange " + Url("/tables.html"));
  windriver::MouseMove(ViewWindow(), POINT{590, 390});
  windriver::Pump();
  EXPECT_EQ(events_.back(), "StatusTextChange ");
  int before = completed_;
  windriver::Click(ViewWindow(), link);
  ASSERT_TRUE(WaitComplete(before));
  EXPECT_EQ(Utf16ToUtf8(browser_->LocationURL()), Url("/tables.html"));
}

TEST_F(WebBrowserTest, TypingBackspaceAndEnterSubmitTheInput) {
  ASSERT_TRUE(Load(Url("/input.html")));
  ASSERT_TRUE(Load(Url("/input.html?second")));  // something to go back to
  TWebNode* text = Nth("input", 0);
  windriver::Click(ViewWindow(), CentreOf(text));
  windriver::Type(ViewWindow(), u"abc");
  windriver::PressKey(ViewWindow(), VK_BACK);
  windriver::Pump();
  EXPECT_EQ(text->ControlValue(), "ab");
  // Backspace with nothing left to delete stays on the page.
  for (int i = 0; i < 3; ++i) windriver::PressKey(ViewWindow(), VK_BACK);
  windriver::PumpFor(200);
  EXPECT_EQ(Utf16ToUtf8(browser_->LocationURL()), Url("/input.html?second"));
  EXPECT_EQ(text->ControlValue(), "");
  windriver::Type(ViewWindow(), u"ab");
  windriver::Pump();
  EXPECT_EQ(text->ControlValue(), "ab");
  server_->ClearLog();
  int before = completed_;
  windriver::PressKey(ViewWindow(), VK_RETURN);
  ASSERT_TRUE(WaitComplete(before));
  auto log = server_->Requests();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].Path, "/form.html");
  // The first submit button is the submitter; the unchecked box gives nothing.
  std::vector<std::pair<std::string, std::string>> expected{{"q", "ab"}, {"s", "one"}, {"go", "Go"}};
  EXPECT_EQ(log[0].Entries, expected);
}

TEST_F(WebBrowserTest, CaretKeysSelectionAndDeleteEditAtTheCaret) {
  ASSERT_TRUE(Load(Url("/input.html")));
  TWebView* v = browser_->View();
  TWebNode* text = Nth("input", 0);
  HWND w = ViewWindow();
  windriver::Click(w, CentreOf(text));
  windriver::Type(w, u"abcdef");
  struct Step {
    std::vector<std::pair<UINT, UINT>> Keys;  // key, modifiers
    std::u16string Typed;
    std::string Value;
    int Caret, Anchor;
  };
  const Step steps[] = {
      {{{VK_LEFT, 0}, {VK_LEFT, 0}}, u"X", "abcdXef", 5, 5},
      {{{VK_HOME, 0}, {VK_RIGHT, MK_SHIFT}, {VK_RIGHT, MK_SHIFT}}, u"Z", "ZcdXef", 1, 1},
      {{{VK_END, 0}, {VK_LEFT, MK_SHIFT}, {VK_DELETE, 0}}, u"", "ZcdXe", 5, 5},
      {{{VK_HOME, 0}, {VK_DELETE, 0}, {VK_RIGHT, 0}, {VK_BACK, 0}}, u"", "dXe", 0, 0},
      // A selection collapses to its end by Right, to its start by Left.
      {{{VK_RIGHT, MK_SHIFT}, {VK_RIGHT, MK_SHIFT}, {VK_RIGHT, 0}}, u"", "dXe", 2, 2},
      {{{VK_LEFT, MK_SHIFT}, {VK_LEFT, MK_SHIFT}, {VK_LEFT, 0}}, u"", "dXe", 0, 0},
      // A character beyond the first plane is one step and one deletion.
      {{{VK_END, 0}}, u"\U0001D11E", "dXe\xF0\x9D\x84\x9E", 5, 5},
      {{{VK_LEFT, 0}}, u"", "dXe\xF0\x9D\x84\x9E", 3, 3},
      {{{VK_DELETE, 0}}, u"", "dXe", 3, 3},
      {{{'A', MK_CONTROL}}, u"q", "q", 1, 1},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.Value);
    for (auto [key, mods] : st.Keys) windriver::PressKey(w, key, mods);
    if (!st.Typed.empty()) windriver::Type(w, st.Typed);
    windriver::Pump();
    EXPECT_EQ(text->ControlValue(), st.Value);
    EXPECT_EQ(v->Caret(), st.Caret);
    EXPECT_EQ(v->SelectionAnchor(), st.Anchor);
  }
  // A value set through the model keeps the caret inside it.
  text->SetControlValue("0123456789");
  windriver::Type(w, u"-");
  windriver::Pump();
  EXPECT_EQ(text->ControlValue(), "0-123456789");
  // The selection as drawn, and the text slid left to keep the caret in the box.
  windriver::PressKey(w, VK_HOME);
  for (int i = 0; i < 3; ++i) windriver::PressKey(w, VK_RIGHT, MK_SHIFT);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(w);
  EXPECT_TRUE(goldens::Matches(shot, "web_edit_selection", 8, 40));
  DeleteObject(shot);
  windriver::PressKey(w, VK_END);
  windriver::Type(w, u" and a text longer than the box can show");
  windriver::Pump();
  shot = windriver::Capture(w);
  EXPECT_TRUE(goldens::Matches(shot, "web_edit_slid", 8, 40));
  DeleteObject(shot);
  // A click places the caret (the box's left edge is the value's start); Shift+click selects
  // from there to the click (past the text: its end).
  text->SetControlValue("wxyz");
  RECT b = v->Page()->BoxOf(text);
  POINT scroll = v->ScrollPos();
  int middle = (b.top + b.bottom) / 2 - scroll.y;
  windriver::Click(w, POINT{b.left + 5 - scroll.x, middle});
  windriver::Pump();
  EXPECT_EQ(v->Caret(), 0);
  EXPECT_EQ(v->SelectionAnchor(), 0);
  windriver::PressKey(w, VK_RIGHT);
  windriver::Click(w, POINT{b.right - 5 - scroll.x, middle}, windriver::Button::Left, MK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(v->Caret(), 4);
  EXPECT_EQ(v->SelectionAnchor(), 1);
  // Enter submits what the edits left.
  windriver::PressKey(w, 'A', MK_CONTROL);
  windriver::Type(w, u"q");
  windriver::Pump();
  EXPECT_EQ(text->ControlValue(), "q");
  server_->ClearLog();
  int before = completed_;
  windriver::PressKey(w, VK_RETURN);
  ASSERT_TRUE(WaitComplete(before));
  auto log = server_->Requests();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].Entries[0], (std::pair<std::string, std::string>{"q", "q"}));
}

TEST_F(WebBrowserTest, TabCheckBoxAndSelectPopUp) {
  ASSERT_TRUE(Load(Url("/input.html")));
  TWebView* v = browser_->View();
  TWebNode* box = Nth("input", 1);
  TWebNode* select = Nth("select", 0);
  windriver::Click(ViewWindow(), CentreOf(Nth("input", 0)));
  windriver::PressKey(ViewWindow(), VK_TAB);
  windriver::Pump();
  EXPECT_EQ(v->Focused(), box);
  windriver::PressKey(ViewWindow(), VK_TAB);
  windriver::Pump();
  EXPECT_EQ(v->Focused(), select);
  EXPECT_FALSE(box->Checked());
  windriver::Click(ViewWindow(), CentreOf(box));
  windriver::Pump();
  EXPECT_TRUE(box->Checked());
  windriver::Click(ViewWindow(), CentreOf(box));
  windriver::Pump();
  EXPECT_FALSE(box->Checked());
  // The select's pop-up: the third option, by keys inside the menu loop.
  static HWND owner;
  owner = ViewWindow();
  SetTimer(owner, 7, 50, [](HWND h, UINT, UINT_PTR id, DWORD) {
    KillTimer(h, id);
    for (UINT k : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) windriver::PressKey(owner, k);
  });
  windriver::Click(ViewWindow(), CentreOf(select));
  windriver::Pump();
  EXPECT_FALSE(Nth("option", 0)->OptionSelected());
  EXPECT_TRUE(Nth("option", 2)->OptionSelected());
}

TEST_F(WebBrowserTest, ListBoxesChooseByClicksAndKeys) {
  ASSERT_TRUE(Load(Url("/lists.html")));
  HWND w = ViewWindow();
  TWebNode* colours = Nth("select", 0);
  TWebNode* letters = Nth("select", 1);
  // The centre of a row of a list box (2 px border and 1 px padding around its rows).
  auto row = [&](TWebNode* select, int rows, int i) {
    RECT b = browser_->View()->Page()->BoxOf(select);
    int line = (b.bottom - b.top - 6) / rows;
    return POINT{(b.left + b.right) / 2, b.top + 3 + i * line + line / 2};
  };
  auto chosen = [&](TWebNode* select) {
    std::string names;
    for (const TWebNode* o : select->Descendants("option")) {
      if (o->OptionSelected()) names += Utf16ToUtf8(o->innerText()) + " ";
    }
    return names;
  };
  EXPECT_EQ(chosen(colours), "");
  windriver::Click(w, row(colours, 4, 0));
  windriver::Pump();
  EXPECT_EQ(chosen(colours), "red ");
  windriver::Click(w, row(colours, 4, 1), windriver::Button::Left, MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(chosen(colours), "red green ");
  // Shift: the run from the active option; a disabled option is never chosen.
  windriver::Click(w, row(colours, 4, 3), windriver::Button::Left, MK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(chosen(colours), "green cyan ");
  // Shift+Down moves the run's far end past the last shown row, which scrolls the list.
  windriver::PressKey(w, VK_DOWN, MK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(chosen(colours), "green cyan magenta ");
  EXPECT_EQ(browser_->View()->Page()->ListTop[colours], 1);
  // Space toggles the active option (the run's start).
  windriver::PressKey(w, VK_SPACE);
  windriver::Pump();
  EXPECT_EQ(chosen(colours), "cyan magenta ");
  HBITMAP shot = windriver::Capture(w);
  EXPECT_TRUE(goldens::Matches(shot, "web_list_boxes", 8, 40));
  DeleteObject(shot);
  // A single list box: one option at a time, by click or by key.
  windriver::Click(w, row(letters, 3, 2));
  windriver::Pump();
  EXPECT_EQ(chosen(letters), "c ");
  windriver::PressKey(w, VK_UP);
  windriver::Click(w, row(letters, 3, 0), windriver::Button::Left, MK_CONTROL);
  windriver::PressKey(w, VK_DOWN);
  windriver::Pump();
  EXPECT_EQ(chosen(letters), "b ");
  // The server gets what the lists show (decoded by Python's urllib.parse).
  server_->ClearLog();
  int before = completed_;
  windriver::Click(w, CentreOf(Nth("input", 0)));
  ASSERT_TRUE(WaitComplete(before));
  auto log = server_->Requests();
  ASSERT_FALSE(log.empty());
  std::vector<std::pair<std::string, std::string>> expected{
      {"m", "cyan"}, {"m", "magenta"}, {"one", "b"}, {"go", "Go"}};
  EXPECT_EQ(log[0].Entries, expected);
}

// Pixels of a picture file as Python's PIL reads them ("r g b" for each point); a
// transparent pixel is the Background it lies on.
std::vector<COLORREF> PilPixels(const std::string& file, const std::vector<POINT>& points,
                                COLORREF background = RGB(255, 255, 255)) {
  std::string script = "from PIL import Image\nim = Image.open('" + file + "').convert('RGBA')\n" +
      "def show(p):\n  print(*(p[:3] if p[3] else (" + std::to_string(GetRValue(background)) + ", " +
      std::to_string(GetGValue(background)) + ", " + std::to_string(GetBValue(background)) + ")))\n";
  for (POINT p : points) {
    script += "show(im.getpixel((" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")))\n";
  }
  std::string out;
  EXPECT_EQ(testsupport::Run("/usr/bin/python3 -c \"" + script + "\"", &out), 0);
  std::vector<COLORREF> colours;
  std::istringstream in(out);
  for (int r, g, b; in >> r >> g >> b;) colours.push_back(RGB(r, g, b));
  return colours;
}

class WebPicturesTest : public WebBrowserTest {
protected:
  // The colours the view shows at page points (the window's capture, past its client edge).
  std::vector<COLORREF> Shown(const std::vector<POINT>& pagePoints) {
    windriver::Pump();
    HWND w = ViewWindow();
    RECT window;
    GetWindowRect(w, &window);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    HBITMAP shot = windriver::Capture(w);
    std::vector<COLORREF> colours;
    POINT scroll = browser_->View()->ScrollPos();
    for (POINT p : pagePoints) {
      colours.push_back(
          goldens::PixelOf(shot, p.x - scroll.x + origin.x - window.left, p.y - scroll.y + origin.y - window.top));
    }
    DeleteObject(shot);
    return colours;
  }
};

TEST_F(WebPicturesTest, APagesPictureIsLaidOutAndDrawnWhenItArrives) {
  int before = completed_;
  Call([&] { browser_->Navigate(Utf8ToUtf16(Url("/late.html"))); });
  TWebView* v = browser_->View();
  // The page shows once its document is parsed, with its picture still on the way.
  ASSERT_TRUE(PumpUntil([&] {
    return v->Page() && v->Page()->Document() == v->Loader.Document() && v->Loader.Document()->title() == u"Late";
  }));
  EXPECT_TRUE(browser_->Busy());
  EXPECT_EQ(completed_, before);
  TWebNode* img = Nth("img", 0);
  RECT early = v->Page()->BoxOf(img);
  EXPECT_EQ(early.right - early.left, 0);
  ASSERT_TRUE(WaitComplete(before));
  EXPECT_FALSE(reentered_);
  // Laid out again at its size, and drawn: corners as PIL reads the file.
  RECT box = v->Page()->BoxOf(img);
  EXPECT_EQ(box.right - box.left, 64);
  EXPECT_EQ(box.bottom - box.top, 48);
  std::string png = (testsupport::DataDir() / "web/render/grad.png").string();
  EXPECT_EQ(Shown({{box.left, box.top}, {box.right - 1, box.bottom - 1}, {box.left + 40, box.top + 10}}),
            PilPixels(png, {{0, 0}, {63, 47}, {40, 10}}));
}

TEST_F(WebPicturesTest, GifPicturesDecodeThroughTheRegisteredFormat) {
  testsupport::TempDir dir;
  std::string gif = dir.file("flag.gif"), page = dir.file("flag.html");
  // A palette picture made by PIL: red left half, blue right half, a green bottom row and a
  // transparent block at the top right, on a yellow paragraph.
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c \"from PIL import Image\n"
                             "im = Image.new('P', (20, 10), 0)\n"
                             "im.putpalette([255, 0, 0, 0, 0, 255, 0, 160, 0, 9, 9, 9])\n"
                             "im.paste(1, (10, 0, 20, 10))\nim.paste(2, (0, 9, 20, 10))\nim.paste(3, (16, 0, 20, 3))\n"
                             "im.save('" +
                             gif + "', transparency=3)\""),
            0);
  testsupport::WriteAll(page,
                        "<!DOCTYPE html><title>Flag</title><p style=\"background-color: #FFFF00\">"
                        "<img src=\"flag.gif\"></p>");
  std::string url = net::PathToFileUrl(page);
  // Without the program's format the picture is an empty box of its size.
  ASSERT_TRUE(Load(url));
  RECT box = browser_->View()->Page()->BoxOf(Nth("img", 0));
  EXPECT_EQ(box.right - box.left, 20);
  EXPECT_EQ(box.bottom - box.top, 10);
  const std::vector<POINT> at{{2, 2}, {15, 4}, {5, 9}, {18, 1}};
  std::vector<POINT> onPage;
  for (POINT p : at) onPage.push_back(POINT{box.left + p.x, box.top + p.y});
  EXPECT_EQ(Shown(onPage), (std::vector<COLORREF>(4, RGB(255, 255, 0))));
  // With it (as the program registers it at start), its pixels are PIL's. The other tests
  // see the platform alone again.
  struct Registered {
    Registered() { RegisterGIFImage(); }
    ~Registered() { TPicture::RegisterFileFormat("gif", "", {}); }
  } registered;
  ASSERT_TRUE(Load(url));
  box = browser_->View()->Page()->BoxOf(Nth("img", 0));
  onPage.clear();
  for (POINT p : at) onPage.push_back(POINT{box.left + p.x, box.top + p.y});
  EXPECT_EQ(Shown(onPage), PilPixels(gif, at, RGB(255, 255, 0)));
}

TEST_F(WebPicturesTest, AnImageButtonShowsItsPictureAndSubmitsWhereItWasHit) {
  ASSERT_TRUE(Load(Url("/imagebutton.html")));
  std::vector<std::string> paths = Paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/grad.png"), 1);
  TWebNode* go = Nth("input", 1);
  RECT box = browser_->View()->Page()->BoxOf(go);
  EXPECT_EQ(box.right - box.left, 64);
  EXPECT_EQ(box.bottom - box.top, 48);
  std::string png = (testsupport::DataDir() / "web/render/grad.png").string();
  EXPECT_EQ(Shown({{box.left + 40, box.top + 10}}), PilPixels(png, {{40, 10}}));
  server_->ClearLog();
  int before = completed_;
  POINT scroll = browser_->View()->ScrollPos();
  windriver::Click(ViewWindow(), POINT{box.left + 10 - scroll.x, box.top + 7 - scroll.y});
  ASSERT_TRUE(WaitComplete(before));
  auto log = server_->Requests();
  ASSERT_FALSE(log.empty());
  std::vector<std::pair<std::string, std::string>> expected{{"q", "v"}, {"go.x", "10"}, {"go.y", "7"}};
  EXPECT_EQ(log[0].Entries, expected);
  // A scripted click has no coordinate.
  ASSERT_TRUE(Load(Url("/imagebutton.html")));
  server_->ClearLog();
  before = completed_;
  Call([&] { Nth("input", 2)->click(); });
  ASSERT_TRUE(WaitComplete(before));
  log = server_->Requests();
  ASSERT_FALSE(log.empty());
  expected = {{"q", "v"}, {"other.x", "0"}, {"other.y", "0"}};
  EXPECT_EQ(log[0].Entries, expected);
}

TEST_F(WebBrowserTest, WheelScrollsTheLongPage) {
  ASSERT_TRUE(Load(Url("/long.html")));
  TWebView* v = browser_->View();
  EXPECT_EQ(v->ScrollPos().y, 0);
  windriver::Click(ViewWindow(), POINT{500, 100});  // the page takes the focus
  windriver::Wheel(ViewWindow(), POINT{100, 100}, -WHEEL_DELTA);
  windriver::Pump();
  int one = v->ScrollPos().y;
  EXPECT_GT(one, 0);
  windriver::Wheel(ViewWindow(), POINT{100, 100}, -WHEEL_DELTA);
  windriver::Pump();
  EXPECT_EQ(v->ScrollPos().y, 2 * one);
  windriver::PressKey(ViewWindow(), VK_END);
  windriver::Pump();
  RECT client;
  GetClientRect(ViewWindow(), &client);
  EXPECT_EQ(v->ScrollPos().y, v->Page()->Height() - client.bottom);
  windriver::PressKey(ViewWindow(), VK_HOME);
  windriver::Pump();
  EXPECT_EQ(v->ScrollPos().y, 0);
}

TEST_F(WebBrowserTest, SaveAsWritesTheOriginalBytes) {
  ASSERT_TRUE(Load(Url("/tables.html")));
  auto target = std::filesystem::temp_directory_path() / ("tagvane-saveas-" + std::to_string(getpid()) + ".htm");
  std::string filter;
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<dialogs::TFileDialogForm&>(d);
    f.NameEdit->SetText(target.string());
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  EXPECT_TRUE(browser_->ExecWB(OLECMDID_SAVEAS, 0));
  SetDialogAnswerer({});
  // Compared by cmp, an independent program, with the fixture's file.
  std::string cmd =
      "cmp -s '" + target.string() + "' '" + (testsupport::DataDir() / "web/render/tables.html").string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::filesystem::remove(target);
}

}  // namespace
