// The tray icon through the recording notification area: its requests and records, its
// mouse handling, its popup menu and default item, and its animation thread. Then on a
// session bus of its own, with a stand-in watcher written on GLib's D-Bus (sni_oracle.py)
// and gdbus playing the desktop's panel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fx/FXShell.h"
#include "platform/gui/Forms.h"
#include "platform/gui/TrayArea.h"
#include "platform/gui/WindowDriver.h"
#include "tests/fx/SolidIcon.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace fx_shell_test {

using fx_test::SolidIcon;

using Clock = std::chrono::steady_clock;

template <class P>
bool PumpUntil(P Done, int Ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(Ms);
  while (!Done()) {
    if (Clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  return true;
}

// A popup menu that records where it was asked to open instead of tracking.
class RecordingMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override {
    ++shown;
    at = POINT{X, Y};
  }
  int shown = 0;
  POINT at{};
};

class TrayTest : public ::testing::Test {
protected:
  void SetUp() override { previous_ = SetTrayAreaForTesting(&tray); }
  void TearDown() override {
    SetTrayAreaForTesting(previous_);
    EXPECT_TRUE(PumpUntil([] { return TTimerThread::LiveCount == 0; }, 60000));
  }
  std::unique_ptr<TFxTrayIcon> MakeTray(const std::string& Hint = "Tip") {
    auto t = std::make_unique<TFxTrayIcon>(nullptr);
    t->SetActive(false);
    auto icon = SolidIcon(0x3366CC);
    t->SetIcon(icon.get());
    t->SetHint(Hint);
    return t;
  }
  int Count(DWORD Message) const {
    int n = 0;
    for (const auto& r : tray.Requests) n += r.Message == Message;
    return n;
  }
  TRecordingTrayArea tray;
  TTrayArea* previous_ = nullptr;
};

TEST_F(TrayTest, TheRecordAndTheTip) {
  struct Case {
    const char* what;
    std::string hint, tip;
  } cases[] = {
      {"short part only", "Tagvane|Audio tag editor", "Tagvane"},
      {"cut to 63 bytes", std::string(100, 'a'), std::string(63, 'a')},
      // 40 two-byte letters: 63 bytes would end inside the 32nd; the tip stops before it.
      {"cut on a character boundary",
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "Ж";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 31; ++i) s += "Ж";
         return s;
       }()},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tray.Requests.clear();
    auto t = MakeTray(c.hint);
    t->SetActive(true);
    ASSERT_TRUE(t->InTray());
    const NOTIFYICONDATAA& r = t->TrayRecord();
    EXPECT_EQ(r.cbSize, 88u);
    EXPECT_EQ(r.uFlags, 7u);
    EXPECT_EQ(r.uCallbackMessage, 0xB054u);
    EXPECT_EQ(r.hIcon, t->Icon()->Handle());
    EXPECT_EQ(std::string(r.szTip), c.tip);
    ASSERT_FALSE(tray.Requests.empty());
    EXPECT_EQ(tray.Requests.back().Record.Tip, c.tip);
  }
}

TEST_F(TrayTest, AddsRemovesAndRetries) {
  // An empty hint: the add is followed by a modify.
  auto t = MakeTray("");
  tray.Requests.clear();
  t->SetActive(true);
  ASSERT_GE(tray.Requests.size(), 3u);  // the delete of any old icon, the add, the modify
  EXPECT_EQ(tray.Requests[1].Message, NIM_ADD);
  EXPECT_EQ(tray.Requests[2].Message, NIM_MODIFY);
  // Inactive: removed, and a new hint adds nothing.
  t->SetActive(false);
  EXPECT_FALSE(t->InTray());
  EXPECT_FALSE(tray.Shown(t->Handle(), 0));
  const int adds = Count(NIM_ADD);
  t->SetHint("Another");
  EXPECT_EQ(Count(NIM_ADD), adds);
  // A refused add raises nothing and leaves it out; the next change tries again.
  tray.RefuseAdd = true;
  t->SetActive(true);
  EXPECT_FALSE(t->InTray());
  tray.RefuseAdd = false;
  t->SetHint("Again");
  EXPECT_TRUE(t->InTray());
  EXPECT_TRUE(tray.Shown(t->Handle(), 0));
  // An empty icon takes it out of the tray.
  TIcon none;
  t->SetIcon(&none);
  EXPECT_FALSE(t->InTray());
}

TEST_F(TrayTest, MouseMessagesBecomeEvents) {
  auto t = MakeTray();
  t->SetActive(true);
  std::vector<std::string> log;
  auto name = [](TMouseButton b) { return b == mbLeft ? "left" : b == mbRight ? "right" : "middle"; };
  t->OnClick = [&](TObject*, TMouseButton b, TShiftState, int, int) { log.push_back(std::string("click ") + name(b)); };
  t->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int, int) {
    log.push_back(std::string("down ") + name(b) + (s.Contains(ssDouble) ? " double" : ""));
  };
  t->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int, int) { log.push_back(std::string("up ") + name(b)); };
  t->OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
  t->OnMouseMove = [&](TObject*, TShiftState, int, int) { log.push_back("move"); };
  struct Case {
    const char* what;
    std::vector<UINT> messages;
    std::vector<std::string> events;
  } cases[] = {
      {"left click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {"down left", "click left", "up left"}},
      {"right click without a menu", {WM_RBUTTONDOWN, WM_RBUTTONUP}, {"down right", "click right", "up right"}},
      {"right pressed outside, released over", {WM_RBUTTONUP}, {"up right"}},
      {"left double click", {WM_LBUTTONDBLCLK}, {"dblclick", "down left double"}},
      {"middle", {WM_MBUTTONDOWN, WM_MBUTTONUP}, {"down middle", "up middle"}},
      {"move", {WM_MOUSEMOVE}, {"move"}},
      {"another sub-message", {WM_USER}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    for (UINT m : c.messages) ASSERT_TRUE(tray.SendMouse(t->Handle(), 0, m));
    EXPECT_EQ(log, c.events);
  }
  // Disabled: nothing.
  t->SetEnabled(false);
  log.clear();
  tray.SendMouse(t->Handle(), 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(log.empty());
}

TEST_F(TrayTest, PopupMenuAndDefaultItem) {
  auto t = MakeTray();
  t->SetActive(true);
  RecordingMenu menu(nullptr);
  int clicks = 0, defaults = 0, dbl = 0;
  auto* plain = new TMenuItem(&menu);
  plain->SetCaption("Plain");
  auto* def = new TMenuItem(&menu);
  def->SetCaption("Restore");
  def->SetDefault(true);
  def->OnClick = [&](TObject*) { ++defaults; };
  menu.Items()->Add(plain);
  menu.Items()->Add(def);
  t->SetPopupMenu(&menu);
  t->OnClick = [&](TObject*, TMouseButton, TShiftState, int, int) { ++clicks; };
  t->OnDblClick = [&](TObject*) { ++dbl; };
  SetCursorPos(120, 45);
  tray.SendMouse(t->Handle(), 0, WM_RBUTTONDOWN);
  tray.SendMouse(t->Handle(), 0, WM_RBUTTONUP);
  EXPECT_EQ(menu.shown, 1);
  EXPECT_EQ(menu.at.x, 120);
  EXPECT_EQ(menu.at.y, 45);
  EXPECT_EQ(menu.PopupComponent(), t.get());
  EXPECT_EQ(clicks, 0);
  // A double click runs the enabled default item instead of OnDblClick.
  tray.SendMouse(t->Handle(), 0, WM_LBUTTONDBLCLK);
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(dbl, 0);
  def->SetEnabled(false);
  tray.SendMouse(t->Handle(), 0, WM_LBUTTONDBLCLK);
  EXPECT_EQ(dbl, 1);
  // Automatic popup off: the right click is a click.
  menu.SetAutoPopup(false);
  tray.SendMouse(t->Handle(), 0, WM_RBUTTONDOWN);
  tray.SendMouse(t->Handle(), 0, WM_RBUTTONUP);
  EXPECT_EQ(clicks, 1);
  t->SetPopupMenu(nullptr);
}

TEST_F(TrayTest, AnimationCyclesWhileAddedOnly) {
  auto t = MakeTray();
  t->SetAnimated(true);
  EXPECT_FALSE(t->Animated());  // no icons in the list
  std::vector<std::unique_ptr<TIcon>> icons;
  for (std::uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
    icons.push_back(SolidIcon(c));
    t->Icons()->Add(icons.back().get());
  }
  t->SetInterval(50);
  t->SetActive(true);
  t->SetAnimated(true);
  ASSERT_TRUE(t->Animated());
  tray.Requests.clear();
  ASSERT_TRUE(PumpUntil([&] { return Count(NIM_MODIFY) >= 7; }, 60000));
  // The modify requests show the list's icons in turn.
  std::vector<HICON> shown;
  for (const auto& r : tray.Requests)
    if (r.Message == NIM_MODIFY) shown.push_back(r.Record.Icon);
  for (size_t i = 0; i + 3 < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i + 3]) << i;
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[1], shown[2]);
  for (HICON h : shown)
    EXPECT_TRUE(h == t->Icons()->IconAt(0)->Handle() || h == t->Icons()->IconAt(1)->Handle() ||
                h == t->Icons()->IconAt(2)->Handle());
  // Removed: the ticks stop.
  t->SetActive(false);
  const int modifies = Count(NIM_MODIFY);
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(Count(NIM_MODIFY), modifies);
  // Added again: they go on; switched off: the thread ends.
  t->SetActive(true);
  EXPECT_TRUE(PumpUntil([&] { return Count(NIM_MODIFY) >= modifies + 3; }, 60000));
  t->SetAnimated(false);
  EXPECT_TRUE(PumpUntil([] { return TTimerThread::LiveCount == 0; }, 60000));
}

TEST_F(TrayTest, DestroyingAnAnimatedIcon) {
  for (int round = 0; round < 3; ++round) {
    auto t = MakeTray();
    auto icon = SolidIcon(0x123456);
    t->Icons()->Add(icon.get());
    t->Icons()->Add(icon.get());
    t->SetInterval(1);
    t->SetActive(true);
    t->SetAnimated(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
    t.reset();  // ticks may still be posted to the window that went
    Application->ProcessMessages();
  }
}

using Child = testsupport::SpawnedChild;

// The session bus of this process: started once, as the D-Bus library reads the bus's
// address only once a process. Empty when it cannot be had.
const std::string& PrivateSessionBus() {
  static Child daemon;
  static const std::string address = [] {
    int out = -1;
    if (!daemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, &out))
      return std::string();
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    close(out);
    if (!line.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
    return line;
  }();
  return address;
}

std::string SniOracle() { return (testsupport::DataDir().parent_path() / "fx" / "sni_oracle.py").string(); }

// The lines of the item's properties as the oracle reads them, or "" when it could not.
std::string SniProperties(const std::string& Service) {
  std::string out;
  return windriver::RunPumping("/usr/bin/python3 " + SniOracle() + " props " + Service + " 2>&1", &out) ? out : "";
}

bool SniCall(const std::string& Service, const std::string& Method, int X, int Y) {
  return windriver::RunPumping("gdbus call --session --dest " + Service +
                               " --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem." + Method +
                               " " + std::to_string(X) + " " + std::to_string(Y) + " >/dev/null");
}

std::string ServiceIn(const std::string& Log, size_t Nth) {
  size_t at = 0;
  for (size_t i = 0; i <= Nth; ++i) {
    at = Log.find("registered ", at);
    if (at == std::string::npos) return "";
    at += 11;
  }
  return Log.substr(at, Log.find('\n', at) - at);
}

TEST(TrayOnTheSessionBus, RegistersAnswersAndComesBack) {
  REQUIRE_TOOL("dbus-daemon");
  REQUIRE_TOOL("gdbus");
  ASSERT_FALSE(PrivateSessionBus().empty()) << "no session bus could be started";
  ASSERT_EQ(SetTrayAreaForTesting(nullptr), nullptr);
  testsupport::TempDir dir;
  const std::string log = dir.file("watcher.log");
  auto logText = [&] { return testsupport::ReadAll(log); };
  const std::string oldTitle = Application->Title;
  Application->Title = "Norlith Tagvane";

  auto t = std::make_unique<TFxTrayIcon>(nullptr);
  t->SetActive(false);
  t->SetIcon(SolidIcon(0x3366CC).get());
  t->SetHint("Теги — Tagvane|the long part");
  RecordingMenu menu(nullptr);
  menu.Items()->Add(new TMenuItem(&menu));
  t->SetPopupMenu(&menu);
  std::vector<std::string> clicks;
  t->OnClick = [&](TObject*, TMouseButton B, TShiftState, int X, int Y) {
    clicks.push_back(std::to_string(static_cast<int>(B)) + "@" + std::to_string(X) + "," + std::to_string(Y));
  };
  int middle = 0;
  t->OnMouseUp = [&](TObject*, TMouseButton B, TShiftState, int, int) { middle += B == mbMiddle; };

  // No watcher: the add is refused, and nothing is raised.
  t->SetActive(true);
  EXPECT_FALSE(t->InTray());

  // A watcher starts: every top-level window hears of it (a window of the test's own
  // counts the notices), and nothing registers by itself; the component's next change adds
  // the icon anew, and it registers.
  int heard = 0;
  HWND listener = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == TrayAreaChangedMessage()) ++heard;
    else m.Result = DefWindowProcA(listener, m.Msg, m.WParam, m.LParam);
  });
  Child watcher;
  ASSERT_TRUE(watcher.Start({"/usr/bin/python3", SniOracle(), "watch", log}));
  ASSERT_TRUE(PumpUntil([&] { return logText().find("watching") != std::string::npos; }, 60000)) << logText();
  EXPECT_TRUE(PumpUntil([&] { return heard == 1; }, 60000)) << heard;
  EXPECT_EQ(ServiceIn(logText(), 0), "");
  t->SetHint("Теги — Tagvane|the long part, changed");
  EXPECT_TRUE(t->InTray());
  ASSERT_TRUE(PumpUntil([&] { return !ServiceIn(logText(), 0).empty(); }, 60000)) << logText();
  const std::string service = ServiceIn(logText(), 0);
  EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u) << service;

  std::string pixels;
  for (int i = 0; i < 256; ++i) pixels += "ff3366cc";
  const std::string props = SniProperties(service);
  for (const std::string& line : std::vector<std::string>{
           "Category=ApplicationStatus", "Status=Active", "Title=Norlith Tagvane", "ToolTip.Title=Теги — Tagvane",
           "ToolTip.Text=", "IconPixmap=16x16:" + pixels, "Id=tagvane-0", "Menu=/NO_DBUSMENU", "IconThemePath="})
    EXPECT_NE(props.find(line + "\n"), std::string::npos) << line << "\n" << props;

  // A modify reaches the desktop: a new tip and a new picture.
  t->SetHint("Второй совет");
  t->SetIcon(SolidIcon(0x00FF00).get());
  std::string green;
  for (int i = 0; i < 256; ++i) green += "ff00ff00";
  const std::string changed = SniProperties(service);
  EXPECT_NE(changed.find("ToolTip.Title=Второй совет\n"), std::string::npos) << changed;
  EXPECT_NE(changed.find("IconPixmap=16x16:" + green + "\n"), std::string::npos) << changed;

  // The panel's clicks: Activate is a left click at its point, ContextMenu opens the popup
  // menu there (and is no click), SecondaryActivate is the middle button.
  ASSERT_TRUE(SniCall(service, "Activate", 30, 40));
  EXPECT_TRUE(PumpUntil([&] { return !clicks.empty(); }, 60000));
  EXPECT_EQ(clicks, std::vector<std::string>{std::to_string(static_cast<int>(mbLeft)) + "@30,40"});
  ASSERT_TRUE(SniCall(service, "ContextMenu", 300, 5));
  EXPECT_TRUE(PumpUntil([&] { return menu.shown == 1; }, 60000));
  EXPECT_EQ(menu.at.x, 300);
  EXPECT_EQ(menu.at.y, 5);
  ASSERT_TRUE(SniCall(service, "SecondaryActivate", 1, 2));
  EXPECT_TRUE(PumpUntil([&] { return middle == 1; }, 60000));
  EXPECT_EQ(clicks.size(), 1u);

  // The watcher ends and starts anew: the windows hear both, and the item registers with
  // the new one by itself.
  watcher.Stop();
  EXPECT_TRUE(PumpUntil([&] { return heard == 2; }, 60000)) << heard;
  std::remove(log.c_str());
  ASSERT_TRUE(watcher.Start({"/usr/bin/python3", SniOracle(), "watch", log}));
  EXPECT_TRUE(PumpUntil([&] { return ServiceIn(logText(), 0) == service; }, 60000)) << logText();
  EXPECT_TRUE(PumpUntil([&] { return heard == 3; }, 60000)) << heard;
  DeallocateHWnd(listener);

  // Removed: the item leaves the bus.
  t->SetActive(false);
  EXPECT_EQ(SniProperties(service).find("Title="), std::string::npos);
  t->SetPopupMenu(nullptr);
  t.reset();
  watcher.Stop();
  Application->Title = oldTitle;
}

}  // namespace fx_shell_test
