// Forms and the application: showing, border styles and window states, closing with
// its queries and actions, modal loops (nested ones too), exceptions that escape a
// handler shown in a message box, the timer, hints and the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Threads.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"

namespace {

using V = std::vector<std::string>;

struct Answers {
  Answers() {
    old = SetMessageBoxAnswerer([this](HWND, const std::u16string& text, const std::u16string& caption, UINT type) {
      asked.push_back({typinfo::WideToUtf8(text), typinfo::WideToUtf8(caption), type});
      return IDOK;
    });
  }
  ~Answers() { SetMessageBoxAnswerer(old); }
  struct Box {
    std::string text, caption;
    UINT type;
  };
  std::vector<Box> asked;
  MessageBoxAnswerer old;
};

// Runs fn once, from a timer, inside whatever loop is running then.
void Later(TComponent* owner, std::function<void()> fn, unsigned ms = 10) {
  auto* t = new TTimer(owner);
  t->SetInterval(ms);
  t->SetOnTimer([t, fn](TObject*) {
    t->SetEnabled(false);
    fn();
  });
}

// Handles messages until done() holds, for at most ten seconds (false then): a test waits for
// what it expects, not for a fixed time, which a loaded machine overruns.
bool PumpUntil(const std::function<bool()>& done) {
  for (DWORD start = GetTickCount(); !done();) {
    if (GetTickCount() - start > 60000) return false;
    windriver::PumpFor(5);
  }
  return true;
}

class Forms : public ::testing::Test {
protected:
  void TearDown() override {
    owner.reset();
    windriver::Pump();
  }
  TForm* MakeForm(const std::string& name) {
    auto* f = new TForm(owner.get());
    f->SetName(name);
    f->SetBounds(50, 60, 300, 200);
    return f;
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
};

TEST_F(Forms, ShowHideAndBorderStylesMakeTheWindowsTheyAskFor) {
  TForm* f = MakeForm("Main");
  V seen;
  f->OnShow = [&](TObject*) { seen.push_back("show"); };
  f->OnHide = [&](TObject*) { seen.push_back("hide"); };
  f->Show();
  HWND h = f->Handle();
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(GetWindow(h, GW_OWNER), Application->Handle());  // owned by the application window
  LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MAXIMIZEBOX);

  // Changing the border makes the window again; the form stays shown and placed.
  f->SetCaption("Title");
  f->SetBorderStyle(bsDialog);
  EXPECT_NE(f->Handle(), h);
  h = f->Handle();
  style = GetWindowLongPtrW(h, GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(f->Caption(), "Title");
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right - r.left, 300);

  f->SetBorderStyle(bsToolWindow);
  EXPECT_TRUE(GetWindowLongPtrW(f->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  f->Hide();
  EXPECT_FALSE(IsWindowVisible(f->Handle()));
  // Made again while shown: the form is not shown or hidden for it.
  EXPECT_EQ(seen, (V{"show", "hide"}));
}

TEST_F(Forms, WindowStateFollowsTheWindowBothWays) {
  TForm* f = MakeForm("States");
  f->SetWindowState(wsMaximized);
  f->Show();
  EXPECT_TRUE(IsZoomed(f->Handle()));
  RECT work = Screen->WorkAreaRect();
  EXPECT_GE(f->Width(), work.right - work.left);
  ShowWindow(f->Handle(), SW_RESTORE);
  EXPECT_EQ(f->WindowState(), wsNormal);
  EXPECT_EQ(f->Width(), 300);
  ShowWindow(f->Handle(), SW_MINIMIZE);
  EXPECT_EQ(f->WindowState(), wsMinimized);
  f->SetWindowState(wsNormal);
  EXPECT_FALSE(IsIconic(f->Handle()));
  EXPECT_EQ(f->Left(), 50);
}

// The main form's minimise box is the application's minimise (its events fire, and a
// program that hides in the tray hears of it); a minimised form keeps its controls' places.
TEST_F(Forms, TheMainFormMinimisesTheApplicationAndKeepsItsLayout) {
  TForm* f = MakeForm("Main");
  auto* bar = new TPanel(f);
  bar->SetParent(f);
  bar->SetAlign(alTop);
  bar->SetHeight(30);
  auto* list = new TPanel(f);
  list->SetParent(f);
  list->SetAlign(alClient);
  f->Show();
  TCustomForm* previousMain = Application->MainForm();
  Application->SetMainForm(f);
  int minimised = 0, restored = 0;
  auto* events = new TApplicationEvents(f);
  events->OnMinimize = [&](TObject*) { ++minimised; };
  events->OnRestore = [&](TObject*) { ++restored; };
  const RECT r = list->BoundsRect();
  const V listBefore = {std::to_string(r.left), std::to_string(r.top), std::to_string(r.right),
                        std::to_string(r.bottom)};
  auto place = [&] {
    const RECT b = list->BoundsRect();
    return V{std::to_string(b.left), std::to_string(b.top), std::to_string(b.right), std::to_string(b.bottom)};
  };
  int smallest = list->Width();
  list->OnResize = [&](TObject*) { smallest = std::min(smallest, list->Width()); };

  SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(minimised, 1);
  EXPECT_TRUE(Application->Minimized());
  EXPECT_EQ(place(), listBefore);
  SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(restored, 1);
  EXPECT_FALSE(IsIconic(f->Handle()));
  EXPECT_EQ(place(), listBefore);
  EXPECT_EQ(smallest, r.right - r.left);
  EXPECT_EQ(f->Left(), 50);
  Application->SetMainForm(previousMain);
}

TEST_F(Forms, ScreenCentringAndTheScreenObject) {
  TForm* f = MakeForm("Centred");
  f->SetPosition(poScreenCenter);
  f->Show();
  // Centred on the work area of the monitor it is on (the test screen's: 1920 × 1080).
  EXPECT_EQ(f->Left(), Screen->WorkAreaLeft() + (Screen->WorkAreaWidth() - 300) / 2);
  EXPECT_EQ(f->Top(), Screen->WorkAreaTop() + (Screen->WorkAreaHeight() - 200) / 2);
  EXPECT_EQ(Screen->Width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(Screen->Width(), 1920);
  EXPECT_EQ(Screen->Height(), 1080);
  EXPECT_LE(Screen->WorkAreaHeight(), Screen->Height());
  bool listed = false;
  for (int i = 0; i < Screen->FormCount(); ++i) listed = listed || Screen->Forms(i) == f;
  EXPECT_TRUE(listed);
  windriver::Pump();
  EXPECT_EQ(Screen->ActiveForm(), f);
  EXPECT_EQ(Screen->Cursors(crIBeam), LoadCursorA(nullptr, IDC_IBEAM));
}

TEST_F(Forms, CloseAsksThenHidesFreesOrStays) {
  TForm* f = MakeForm("Closing");
  bool allow = false;
  TCloseAction action = caHide;
  f->OnCloseQuery = [&](TObject*, bool& can) { can = allow; };
  f->OnClose = [&](TObject*, TCloseAction& a) { a = action; };
  f->Show();
  SendMessageW(f->Handle(), WM_CLOSE, 0, 0);  // the close box
  EXPECT_TRUE(f->Visible());
  allow = true;
  action = caNone;
  f->Close();
  EXPECT_TRUE(f->Visible());
  action = caHide;
  f->Close();
  EXPECT_FALSE(f->Visible());

  // Freed once the messages in hand are done; its owner forgets it.
  f->Show();
  action = caFree;
  int before = owner->ComponentCount();
  f->Close();
  EXPECT_EQ(owner->ComponentCount(), before);
  windriver::Pump();
  EXPECT_EQ(owner->ComponentCount(), before - 1);
}

TEST_F(Forms, ModalShowRunsItsOwnLoopUntilModalResult) {
  TForm* main = MakeForm("Main");
  TForm* dlg = MakeForm("Dialog");
  main->Show();
  bool mainDisabledMeanwhile = false;
  Later(owner.get(), [&] {
    mainDisabledMeanwhile = !IsWindowEnabled(main->Handle());
    dlg->SetModalResult(mrOk);
  });
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  EXPECT_TRUE(mainDisabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(dlg->Visible());

  // Closing a modal form ends it with mrCancel; a modal form cannot be shown modally twice.
  Later(owner.get(), [&] {
    try {
      dlg->ShowModal();
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message, "Cannot make a visible window modal");
    }
    dlg->Close();
  });
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
}

TEST_F(Forms, NestedModalLoopsEndInsideOut) {
  TForm* outer = MakeForm("Outer");
  TForm* inner = MakeForm("Inner");
  V trace;
  Later(owner.get(), [&] {
    trace.push_back("outer running");
    Later(owner.get(), [&] {
      trace.push_back("inner running");
      // The outer form's result, set first, waits until the inner loop has ended.
      outer->SetModalResult(mrYes);
      inner->SetModalResult(mrNo);
    });
    int r = inner->ShowModal();
    trace.push_back("inner done " + std::to_string(r));
  });
  int r = outer->ShowModal();
  trace.push_back("outer done " + std::to_string(r));
  EXPECT_EQ(trace, (V{"outer running", "inner running", "inner done 7", "outer done 6"}));
}

TEST_F(Forms, ExceptionFromAHandlerBecomesAMessageBoxAndTheProgramGoesOn) {
  Answers answers;
  TForm* f = MakeForm("Main");
  f->Show();
  int clicks = 0;
  f->OnClick = [&](TObject*) {
    ++clicks;
    throw EConvertError("'x' is not a valid integer value");
  };
  windriver::Click(f->Handle(), POINT{20, 20});
  windriver::Pump();
  windriver::Click(f->Handle(), POINT{80, 30});
  windriver::Pump();
  EXPECT_EQ(clicks, 2);
  ASSERT_EQ(answers.asked.size(), 2u);
  EXPECT_EQ(answers.asked[0].text, "'x' is not a valid integer value.");
  EXPECT_EQ(answers.asked[0].caption, Application->Title);
  EXPECT_EQ(answers.asked[0].type, MB_OK | MB_ICONSTOP);

  // A timer's handler too; a silent abort shows nothing; OnException takes over when set.
  Later(owner.get(), [] { throw Exception("Timer failed"); });
  PumpUntil([&] { return answers.asked.size() >= 3; });
  ASSERT_EQ(answers.asked.size(), 3u);
  EXPECT_EQ(answers.asked[2].text, "Timer failed.");
  f->OnClick = [](TObject*) { throw EAbort(); };
  windriver::Click(f->Handle(), POINT{20, 90});
  windriver::Pump();
  EXPECT_EQ(answers.asked.size(), 3u);
  std::string handled;
  Application->OnException = [&](TObject* sender, const Exception& e) {
    handled = e.Message + (sender == f ? " from the form" : "");
  };
  f->OnClick = [](TObject*) { throw std::runtime_error("plain"); };
  windriver::Click(f->Handle(), POINT{120, 40});
  windriver::Pump();
  Application->OnException = nullptr;
  EXPECT_EQ(handled, "plain from the form");
  EXPECT_EQ(answers.asked.size(), 3u);
}

TEST_F(Forms, TimerFiresWhileEnabled) {
  int ticks = 0;
  auto* t = new TTimer(owner.get());
  t->SetInterval(5);
  t->SetOnTimer([&](TObject*) { ++ticks; });
  EXPECT_TRUE(PumpUntil([&] { return ticks > 1; }));
  t->SetEnabled(false);
  int now = ticks;
  windriver::PumpFor(30);
  EXPECT_EQ(ticks, now);
}

TEST_F(Forms, HintShowsAfterThePauseWithTheShortTextAndTheLongOneGoesToTheApplication) {
  TForm* f = MakeForm("Hints");
  f->SetHint("Short|Long text");
  f->SetShowHint(true);
  f->Show();
  Application->HintPause = 5;
  V shown;
  auto hook = [&](TMessage& m) {
    if (m.Msg == CM_HINTSHOW) shown.push_back(reinterpret_cast<THintInfo*>(m.LParam)->HintStr);
  };
  TWndMethod old = f->WindowProc;
  f->WindowProc = [&](TMessage& m) {
    hook(m);
    if (m.Result == 0) old(m);
  };
  std::string longHint;
  Application->OnHint = [&](TObject*) { longHint = Application->Hint(); };
  windriver::MouseMove(f->Handle(), POINT{30, 30});
  PumpUntil([&] {
    THintWindow* h = Application->HintWindow();
    return h && h->HandleAllocated() && IsWindowVisible(h->Handle());
  });
  EXPECT_EQ(longHint, "Long text");
  ASSERT_EQ(shown, (V{"Short"}));
  ASSERT_TRUE(Application->HintWindow());
  EXPECT_TRUE(IsWindowVisible(Application->HintWindow()->Handle()));
  EXPECT_EQ(Application->HintWindow()->Caption(), "Short");
  Application->CancelHint();
  EXPECT_FALSE(Application->HintWindow()->HandleAllocated());
  f->WindowProc = old;
  Application->OnHint = nullptr;
  Application->HintPause = 500;
}

// Last: the application stays terminated for the rest of the run.
TEST_F(Forms, ModalLoopEndsWhenTheApplicationTerminates) {
  TForm* dlg = MakeForm("Dialog");
  Later(owner.get(), [] { Application->Terminate(); });
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
