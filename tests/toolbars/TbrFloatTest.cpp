// Floating windows: hiding with the application and the form, the always-on-top layer,
// a frame that outlives its owner window, activation staying with the form, closing
// through the frame, keeping on screen, double-click toggling, closing; the tool window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrToolWindow.h"

namespace {

// A form that records being asked to close instead of closing.
class TCloseForm : public TForm {
public:
  using TForm::TForm;
  int Closes = 0;

protected:
  void Dispatch(TMessage& M) override {
    if (M.Msg == WM_CLOSE) {
      ++Closes;
      return;
    }
    TForm::Dispatch(M);
  }
};

struct FloatFixture : ::testing::Test {
  TCloseForm form{nullptr};
  TTbrDock* dock = nullptr;
  TTbrToolWindow* w = nullptr;
  void SetUp() override {
    form.SetBounds(200, 200, 500, 400);
    dock = new TTbrDock(&form);
    dock->SetParent(&form);
    w = new TTbrToolWindow(&form);
    w->SetName("Tools");
    w->SetClientAreaSize(120, 60);
    w->SetParent(dock);
    form.Show();
    SetActiveWindow(form.Handle());
    windriver::Pump();
  }
  void TearDown() override { SetActiveWindow(nullptr); }
  HWND Frame() { return w->FloatParent() ? w->FloatParent()->Handle() : nullptr; }
  bool FrameShown() { return Frame() && IsWindowVisible(Frame()); }
};

TEST_F(FloatFixture, HideWhenInactiveHidesTheFrameWithTheApplication) {
  w->SetFloating(true);
  ASSERT_TRUE(FrameShown());
  SetActiveWindow(nullptr);  // the application goes inactive
  windriver::Pump();
  EXPECT_FALSE(FrameShown());
  SetActiveWindow(form.Handle());
  windriver::Pump();
  EXPECT_TRUE(FrameShown());
  // Without it the frame stays and its caption turns inactive.
  w->HideWhenInactive = false;
  SetActiveWindow(nullptr);
  windriver::Pump();
  EXPECT_TRUE(FrameShown());
  EXPECT_TRUE(w->InactiveCaption);
  SetActiveWindow(form.Handle());
  windriver::Pump();
  EXPECT_FALSE(w->InactiveCaption);
}

TEST_F(FloatFixture, HidingOrMinimisingTheFormHidesItsFrames) {
  w->SetFloating(true);
  ASSERT_TRUE(FrameShown());
  ShowWindow(form.Handle(), SW_HIDE);
  windriver::Pump();
  EXPECT_FALSE(FrameShown());
  ShowWindow(form.Handle(), SW_SHOW);
  SetActiveWindow(form.Handle());
  windriver::Pump();
  EXPECT_TRUE(FrameShown());
  ShowWindow(form.Handle(), SW_MINIMIZE);
  windriver::Pump();
  EXPECT_TRUE(IsIconic(form.Handle()));
  EXPECT_FALSE(FrameShown());
  ShowWindow(form.Handle(), SW_RESTORE);
  SetActiveWindow(form.Handle());
  windriver::Pump();
  EXPECT_TRUE(FrameShown());
  // A frame on top of all forms does not go with its form.
  w->SetFloatingMode(fmOnTopOfAllForms);
  ShowWindow(form.Handle(), SW_HIDE);
  w->UpdateVisibility();
  EXPECT_TRUE(FrameShown());
  ShowWindow(form.Handle(), SW_SHOW);
}

TEST_F(FloatFixture, OnTopOfAllFormsIsTopmostOnlyWhileEnabled) {
  w->SetFloatingMode(fmOnTopOfAllForms);
  w->SetFloating(true);
  auto topmost = [this] { return (GetWindowLongPtr(Frame(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  EXPECT_TRUE(topmost());
  EXPECT_EQ(GetWindow(Frame(), GW_OWNER), Application->Handle());
  EnableWindow(w->Handle(), FALSE);  // as while a modal dialog runs
  EXPECT_FALSE(topmost());
  EnableWindow(w->Handle(), TRUE);
  EXPECT_TRUE(topmost());
  // The other mode follows its owner form, which is not topmost.
  w->SetFloating(false);
  w->SetFloatingMode(fmOnTopOfParentForm);
  w->SetFloating(true);
  EXPECT_FALSE(topmost());
  EXPECT_EQ(GetWindow(Frame(), GW_OWNER), form.Handle());
}

TEST_F(FloatFixture, TheOwnerInsertPointSkipsWindowsTheOwnerOwns) {
  TForm above(nullptr), owned(nullptr);
  above.SetBounds(10, 10, 100, 100);
  owned.SetBounds(20, 20, 100, 100);
  above.Show();
  owned.Show();
  windriver::Pump();
  SetWindowLongPtr(owned.Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(form.Handle()));
  // Order from the top: owned, above, form.
  SetWindowPos(above.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(owned.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(GetWindow(form.Handle(), GW_HWNDPREV), above.Handle());
  EXPECT_EQ(FindOwnerInsertAfter(form.Handle(), false), above.Handle());
  SetWindowPos(above.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(form.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Only the owned window is above the form now (and windows of other tests, none owned).
  HWND after = FindOwnerInsertAfter(form.Handle(), false);
  EXPECT_NE(after, owned.Handle());
  EXPECT_EQ(FindOwnerInsertAfter(form.Handle(), true), nullptr);  // nothing topmost above
}

TEST_F(FloatFixture, AFrameWhoseOwnerWindowGoesIsReownedByTheApplication) {
  w->SetFloating(true);
  const HWND frame = Frame();
  ASSERT_EQ(GetWindow(frame, GW_OWNER), form.Handle());
  DestroyWindow(form.Handle());  // the window goes; the form object stays
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(GetWindow(frame, GW_OWNER), Application->Handle());
}

TEST_F(FloatFixture, ClickingTheFrameLeavesTheFormActive) {
  w->SetFloating(true);
  windriver::Pump();
  ASSERT_EQ(GetActiveWindow(), form.Handle());  // shown without taking the activation
  windriver::Click(w->Handle(), POINT{10, 10});
  windriver::Pump();
  EXPECT_EQ(GetActiveWindow(), form.Handle());
  // The form's caption stays active when the frame is activated anyway.
  SendMessage(Frame(), WM_ACTIVATE, WA_ACTIVE, 0);
  windriver::Pump();
  EXPECT_EQ(GetActiveWindow(), form.Handle());
}

TEST_F(FloatFixture, ClosingTheFrameClosesTheFormNotTheFrame) {
  w->SetFloating(true);
  SendMessage(Frame(), WM_SYSCOMMAND, SC_CLOSE, 0);  // what Alt+F4 on the frame sends
  EXPECT_EQ(form.Closes, 1);
  EXPECT_TRUE(FrameShown());
}

TEST_F(FloatFixture, KeepOnScreenBringsAFrameBackIntoTheWorkArea) {
  w->SetFloating(true);
  TTbrFloatingWindowParent* f = w->FloatParent();
  const int fw = f->Width(), fh = f->Height();
  f->SetBounds(-50, 100, fw, fh);  // partly off: left alone when only fully off counts
  w->KeepOnScreen(true);
  EXPECT_EQ(f->Left(), -50);
  w->KeepOnScreen(false);
  EXPECT_EQ(f->Left(), 0);
  f->SetBounds(5000, 5000, fw, fh);
  w->KeepOnScreen(true);
  RECT wa;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &wa, 0);
  EXPECT_EQ(f->Left() + fw, wa.right);
  EXPECT_EQ(f->Top() + fh, wa.bottom);
  EXPECT_EQ(w->FloatingPosition.x, f->Left());
}

TEST_F(FloatFixture, DoubleClickFloatsADockedWindowAndDocksAFloatingOne) {
  w->DoubleClickToggle();
  EXPECT_TRUE(w->Floating());
  w->DoubleClickToggle();
  EXPECT_EQ(w->CurrentDock(), dock);  // its last dock
  // Without a last dock: the default dock, first in its top row.
  auto* other = new TTbrDock(&form);
  other->SetPosition(dpBottom);
  other->SetParent(&form);
  auto* first = new TTbrToolWindow(&form);
  first->SetDockPos(0);
  first->SetParent(other);
  w->SetUseLastDock(false);
  w->SetFloating(true);
  EXPECT_EQ(w->LastDock(), nullptr);
  w->SetDefaultDock(other);
  w->DoubleClickToggle();
  EXPECT_EQ(w->CurrentDock(), other);
  EXPECT_EQ(w->EffectiveDockRow, 0);
  EXPECT_EQ(w->Left(), 0);
  EXPECT_GT(first->Left(), 0);
  // A window that may not float stays.
  w->DockMode = dmCannotFloat;
  w->DoubleClickToggle();
  EXPECT_EQ(w->CurrentDock(), other);
}

TEST_F(FloatFixture, TheFramesCloseButtonClosesTheWindowWhenReleasedOnIt) {
  w->SetFloating(true);
  windriver::Pump();
  int closes = 0;
  w->OnClose = [&](TObject*) { ++closes; };
  TTbrFloatingWindowParent* f = w->FloatParent();
  RECT b = f->GetCloseButtonRect(true), wr;
  GetWindowRect(Frame(), &wr);
  // Window coordinates into the frame's client coordinates, where the driver points.
  POINT origin{0, 0};
  ClientToScreen(Frame(), &origin);
  const POINT on{wr.left + (b.left + b.right) / 2 - origin.x, wr.top + (b.top + b.bottom) / 2 - origin.y};
  const POINT off{on.x - 40, on.y + 30};
  windriver::MouseMove(Frame(), on);
  windriver::MouseDown(Frame(), on);
  windriver::MouseMove(Frame(), off);
  windriver::MouseUp(Frame(), off);
  windriver::Pump();
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(f->CloseButtonPressed());
  windriver::PumpFor(GetDoubleClickTime() + 50);
  windriver::Click(Frame(), on);
  windriver::Pump();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(w->Visible());
  EXPECT_FALSE(FrameShown());
}

TEST_F(FloatFixture, EscapeOnTheFrameGoesBackToTheForm) {
  w->SetFloating(true);
  TTbrFloatingWindowParent* f = w->FloatParent();
  EXPECT_EQ(f->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_EQ(GetFocus(), form.Handle());
  EXPECT_EQ(f->Perform(CM_DIALOGKEY, VK_F2, 0), 0);  // other keys: the framework's
}

TEST_F(FloatFixture, CloseAsksFirst) {
  std::vector<std::string> log;
  bool allow = false;
  w->OnCloseQuery = [&](TObject*, bool& CanClose) {
    log.push_back("query");
    CanClose = allow;
  };
  w->OnClose = [&](TObject*) { log.push_back("close"); };
  w->Close();
  EXPECT_TRUE(w->Visible());
  allow = true;
  w->Close();
  EXPECT_FALSE(w->Visible());
  EXPECT_EQ(log, (std::vector<std::string>{"query", "query", "close"}));
  EXPECT_EQ(dock->Height(), 0);
}

TEST(TbrToolWindow, ClientSizeAndLimits) {
  TForm form(nullptr);
  form.SetBounds(100, 100, 400, 300);
  auto* tw = new TTbrToolWindow(&form);
  EXPECT_EQ(tw->Width(), 32);
  EXPECT_EQ(tw->Height(), 32);
  int a = 0, b = 0, c = 1, d = 1;
  tw->GetMinMaxSize(a, b, c, d);
  EXPECT_EQ(a, 32);
  EXPECT_EQ(b, 32);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 0);
  tw->SetClientAreaSize(90, 40);  // no parent: the whole size
  EXPECT_EQ(tw->ClientAreaWidth(), 90);
  EXPECT_EQ(tw->BarWidth(), 90);
  auto* dock = new TTbrDock(&form);
  dock->SetParent(&form);
  tw->SetParent(dock);
  form.Show();
  windriver::Pump();
  EXPECT_EQ(tw->ClientAreaWidth(), 90);
  EXPECT_EQ(tw->ClientAreaHeight(), 40);
  EXPECT_EQ(tw->Width(), 90 + 10);
  tw->SetFloating(true);
  tw->SetClientAreaSize(150, 70);
  RECT cr;
  GetClientRect(tw->FloatParent()->Handle(), &cr);
  EXPECT_EQ(cr.right, 150);
  EXPECT_EQ(cr.bottom, 70);
  EXPECT_EQ(tw->BarWidth(), 150);
  EXPECT_EQ(tw->BarHeight(), 70);
}

}  // namespace
