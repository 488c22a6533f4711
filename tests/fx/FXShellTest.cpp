// The tray icon through the recording notification area: its requests and records, its
// mouse handling, its popup menu and default item, and its animation thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "fx/FXShell.h"
#include "platform/gui/Forms.h"
#include "platform/gui/TrayArea.h"

namespace fx_shell_test {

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

// A 16 x 16 icon of one colour, as an .ico file read by the icon class.
std::unique_ptr<TIcon> SolidIcon(std::uint32_t Rgb) {
  std::string f("\0\0\1\0\1\0", 6);
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    f.push_back(static_cast<char>(v));
    f.push_back(static_cast<char>(v >> 8));
  };
  const std::uint32_t size = 40 + 16 * 16 * 4 + 16 * 4;
  f += std::string("\x10\x10\0\0", 4);
  put16(1);
  put16(32);
  put32(size);
  put32(22);
  put32(40);
  put32(16);
  put32(32);
  put16(1);
  put16(32);
  for (int i = 0; i < 6; ++i) put32(0);
  for (int i = 0; i < 256; ++i) put32(0xFF000000u | Rgb);
  f += std::string(64, '\0');
  auto icon = std::make_unique<TIcon>();
  TStringStream s(f);
  icon->LoadFromStream(s);
  return icon;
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
    EXPECT_TRUE(PumpUntil([] { return TTimerThread::LiveCount == 0; }, 5000));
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
  ASSERT_TRUE(PumpUntil([&] { return Count(NIM_MODIFY) >= 7; }, 10000));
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
  EXPECT_TRUE(PumpUntil([&] { return Count(NIM_MODIFY) >= modifies + 3; }, 10000));
  t->SetAnimated(false);
  EXPECT_TRUE(PumpUntil([] { return TTimerThread::LiveCount == 0; }, 5000));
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

}  // namespace fx_shell_test
