// Hints: shown after the pause, gone after the hide time, kept while the mouse stays in
// the CursorRect a control gives and asked for again when it leaves it, the pause a
// control may change, the reshow time, OnShowHint, the hint window class, keys that put
// a hint away, the hint window's look, and that a hint is never the active window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

using V = std::vector<std::string>;

class Hints : public ::testing::Test {
protected:
  void SetUp() override {
    form = new TForm(owner.get());
    form->SetBounds(300, 300, 320, 200);
    ctl = new TCustomControl(form);
    ctl->SetParent(form);
    ctl->SetBounds(20, 20, 200, 100);
    ctl->SetHint("Tip|The long tip");
    ctl->SetShowHint(true);
    old = ctl->WindowProc;
    ctl->WindowProc = [this](TMessage& m) {
      if (m.Msg == CM_HINTSHOW && onHintShow) onHintShow(*reinterpret_cast<THintInfo*>(m.LParam));
      if (m.Msg == CM_HINTSHOWPAUSE && onPause) onPause(*reinterpret_cast<int*>(m.LParam));
      old(m);
    };
    form->Show();
    windriver::Pump();
    Application->HintPause = 40;
    Application->HintShortPause = 10;
    Application->HintHidePause = 250;
  }
  void TearDown() override {
    Application->CancelHint();
    Application->HintPause = 500;
    Application->HintShortPause = 50;
    Application->HintHidePause = 2500;
    Application->OnShowHint = nullptr;
    Application->HintWindowClass = nullptr;
    owner.reset();
    windriver::Pump();
  }
  bool HintShown() {
    THintWindow* h = Application->HintWindow();
    return h && h->HandleAllocated() && IsWindowVisible(h->Handle());
  }
  std::string HintText() { return HintShown() ? Application->HintWindow()->Caption() : std::string(); }
  // Handles messages until the condition holds (false after ten seconds): waiting for
  // what happens, not for a fixed time, keeps the tests steady on a busy machine, where
  // two seconds were once too few.
  bool PumpUntil(const std::function<bool()>& cond) {
    DWORD start = GetTickCount();
    while (!cond()) {
      if (GetTickCount() - start > 60000) return false;
      windriver::PumpFor(5);
    }
    return true;
  }

  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form = nullptr;
  TCustomControl* ctl = nullptr;
  TWndMethod old;
  std::function<void(THintInfo&)> onHintShow;
  std::function<void(int&)> onPause;
};

TEST_F(Hints, ShowAfterThePauseAndHideAfterTheTimeout) {
  Application->HintPause = 120;
  windriver::MouseMove(ctl->Handle(), POINT{30, 30});
  windriver::Pump();
  DWORD moved = GetTickCount();
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  DWORD shown = GetTickCount();
  EXPECT_GE(shown - moved, 110u);
  EXPECT_EQ(HintText(), "Tip");
  EXPECT_EQ(Application->Hint(), "The long tip");
  // Below the cursor, inside the screen.
  RECT r;
  GetWindowRect(Application->HintWindow()->Handle(), &r);
  POINT at = ctl->ClientToScreen(POINT{30, 30});
  EXPECT_GT(r.top, at.y);
  ASSERT_TRUE(PumpUntil([&] { return !HintShown(); }));
  // Measured from the move, which comes before both timers: on a loaded machine the
  // show may be noticed late, so "shown" is no lower bound for the hide.
  EXPECT_GE(GetTickCount() - moved, 110u + 240u);
}

TEST_F(Hints, FollowTheCursorRectAndThePauseAControlAsksFor) {
  int asked = 0;
  onHintShow = [&](THintInfo& info) {
    ++asked;
    bool left = info.CursorPos.x < 100;
    info.CursorRect = left ? RECT{0, 0, 100, 100} : RECT{100, 0, 200, 100};
    info.HintStr = left ? "left" : "right";
  };
  std::vector<int> pauses;
  onPause = [&](int& pause) { pauses.push_back(pause); };
  Application->HintHidePause = 5000;
  windriver::MouseMove(ctl->Handle(), POINT{20, 30});
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  EXPECT_EQ(HintText(), "left");
  windriver::MouseMove(ctl->Handle(), POINT{60, 50});  // still inside: nothing new
  windriver::PumpFor(60);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(HintText(), "left");
  windriver::MouseMove(ctl->Handle(), POINT{150, 50});  // out of the rectangle: asked again
  ASSERT_TRUE(PumpUntil([&] { return asked == 2 && HintShown(); }));
  EXPECT_EQ(HintText(), "right");
  // The first pause was the long one, the next the short one (a hint was showing).
  ASSERT_EQ(pauses.size(), 2u);
  EXPECT_EQ(pauses[0], 40);
  EXPECT_EQ(pauses[1], 10);
}

TEST_F(Hints, AReshowTimeAsksAgainAndOnShowHintHasTheLastWord) {
  int asked = 0;
  onHintShow = [&](THintInfo& info) {
    ++asked;
    info.ReshowTimeout = 60;
    info.HintStr = "take " + std::to_string(asked);
  };
  auto* events = new TApplicationEvents(form);
  V order;
  Application->OnShowHint = [&](std::string& s, bool&, THintInfo&) {
    order.push_back("application:" + s);
    s += "!";
  };
  events->OnShowHint = [&](std::string& s, bool& canShow, THintInfo&) {
    order.push_back("events:" + s);
    canShow = s != "take 3!";
  };
  windriver::MouseMove(ctl->Handle(), POINT{30, 30});
  ASSERT_TRUE(PumpUntil([&] { return asked == 1 && HintShown(); }));
  EXPECT_EQ(HintText(), "take 1!");
  ASSERT_TRUE(PumpUntil([&] { return asked == 2; }));
  EXPECT_EQ(HintText(), "take 2!");
  ASSERT_TRUE(PumpUntil([&] { return asked == 3; }));
  EXPECT_FALSE(HintShown());  // the events said no
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(order[0], "application:take 1");
  EXPECT_EQ(order[1], "events:take 1!");
}

class CountedHint : public THintWindow {
public:
  explicit CountedHint(TComponent* AOwner) : THintWindow(AOwner) { ++made; }
  static int made;
};
int CountedHint::made = 0;

TEST_F(Hints, TheHintWindowClassIsUsedAndKeysPutTheHintAway) {
  // The application keeps one hint window: start from none.
  delete Application->HintWindow();
  Application->HintWindowClass = [](TComponent* o) -> THintWindow* { return new CountedHint(o); };
  windriver::MouseMove(ctl->Handle(), POINT{30, 30});
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  EXPECT_EQ(CountedHint::made, 1);
  EXPECT_TRUE(dynamic_cast<CountedHint*>(Application->HintWindow()));
  windriver::PressKey(form->Handle(), VK_SHIFT);
  Application->ProcessMessages();
  EXPECT_FALSE(HintShown());
  delete Application->HintWindow();
}

TEST_F(Hints, ClassicLook) {
  onHintShow = [](THintInfo& info) { info.HintStr = "Артист — 東京"; };
  windriver::MouseMove(ctl->Handle(), POINT{30, 30});
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  HBITMAP shot = windriver::Capture(Application->HintWindow()->Handle());
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "hint_window", 8, 40));
  DeleteObject(shot);
}

}  // namespace

namespace {
class OwnHint : public THintWindow {
public:
  explicit OwnHint(TComponent* AOwner) : THintWindow(AOwner) { ++made; }
  std::string ClassName() const override { return "OwnHint"; }
  RECT CalcHintRect(int MaxWidth, const std::string& AHint, void* AData) override {
    lastData = AData;
    return AHint == "none" ? RECT{0, 0, 0, 0} : THintWindow::CalcHintRect(MaxWidth, AHint, AData);
  }
  static int made;
  static void* lastData;
};
int OwnHint::made = 0;
void* OwnHint::lastData = nullptr;
}  // namespace

TEST_F(Hints, AControlsOwnHintWindowClassIsKeptPerMakerAndAnEmptySizeShowsNothing) {
  int data = 7;
  std::string text = "Own";
  onHintShow = [&](THintInfo& info) {
    info.HintStr = text;
    info.HintData = &data;
    info.HintWindowClass = [](TComponent* o) -> THintWindow* { return new OwnHint(o); };
  };
  OwnHint::made = 0;
  for (int round = 0; round < 2; ++round) {
    Application->CancelHint();
    windriver::MouseMove(ctl->Handle(), POINT{30 + 20 * round, 30});
    ASSERT_TRUE(PumpUntil([&] { return HintShown(); })) << round;
    EXPECT_TRUE(dynamic_cast<OwnHint*>(Application->HintWindow()));
    EXPECT_EQ(OwnHint::lastData, &data);
  }
  EXPECT_EQ(OwnHint::made, 1);
  // The window finds nothing to show: no hint.
  text = "none";
  Application->CancelHint();
  OwnHint::lastData = nullptr;
  windriver::MouseMove(ctl->Handle(), POINT{100, 60});
  windriver::Pump();
  Application->ActivateHint(ctl->ClientToScreen(POINT{100, 60}));
  EXPECT_EQ(OwnHint::lastData, &data);
  EXPECT_FALSE(HintShown());
  // Without a class of its own the application's window shows again.
  onHintShow = nullptr;
  Application->CancelHint();
  windriver::MouseMove(ctl->Handle(), POINT{40, 70});
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  EXPECT_FALSE(dynamic_cast<OwnHint*>(Application->HintWindow()));
}

namespace {

// A form whose activation reads what its destructor frees first, as a main window's
// handlers read its members; its hinted control goes after that.
class FreeingForm : public TForm {
public:
  explicit FreeingForm(TComponent* AOwner) : TForm(AOwner) {
    OnActivate = [this](TObject*) { activations += static_cast<int>(State->size()); };
  }
  ~FreeingForm() override {
    delete State;
    State = nullptr;
    delete Tip;
  }
  std::string* State = new std::string("state");
  TCustomControl* Tip = nullptr;
  int activations = 0;
};

// A hint is never the active window: when a dialog goes while the hint shows over its
// disabled owner, the hint is not activated, and when the owner is then freed (its hinted
// control after its own members) nothing activates the half-freed form.
TEST_F(Hints, TheHintWindowIsNeverActivatedNorReactivatesAFormBeingFreed) {
  auto* main = new FreeingForm(nullptr);
  main->SetBounds(320, 320, 300, 200);
  main->Tip = new TCustomControl(main);
  main->Tip->SetParent(main);
  main->Tip->SetBounds(10, 10, 200, 100);
  main->Tip->SetHint("Tip");
  main->Tip->SetShowHint(true);
  main->Show();
  windriver::Pump();
  windriver::MouseMove(main->Tip->Handle(), POINT{30, 30});
  ASSERT_TRUE(PumpUntil([&] { return HintShown(); }));
  ASSERT_EQ(Application->HintControl(), main->Tip);
  // A dialog over the disabled owner, closed while the hint shows.
  auto* dialog = new TForm(nullptr);
  dialog->SetBounds(360, 360, 200, 100);
  dialog->Show();
  EnableWindow(main->Handle(), false);
  SetActiveWindow(dialog->Handle());
  windriver::Pump();
  ASSERT_TRUE(HintShown());
  delete dialog;
  windriver::Pump();
  EXPECT_NE(GetActiveWindow(), Application->HintWindow()->Handle());
  EnableWindow(main->Handle(), true);
  windriver::Pump();
  HWND mainWindow = main->Handle();
  bool activatedWhileFreed = false;
  TWndMethod mainProc = main->WindowProc;
  main->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_ACTIVATE && LOWORD(m.WParam) != WA_INACTIVE && main->State == nullptr) activatedWhileFreed = true;
    mainProc(m);
  };
  // Freed with the hint up (ASan reads the freed member if the form is activated).
  ASSERT_TRUE(HintShown());
  delete main;
  windriver::Pump();
  EXPECT_FALSE(activatedWhileFreed);
  EXPECT_FALSE(IsWindow(mainWindow));
}

}  // namespace
