// The busy state of long operations: the progress window, the pumping gauge steps, Stop
// from the progress window and from Esc, and a long operation of the test's own into
// whose message pumps commands and a close request arrive: none runs, and the close
// waits for the operation's end.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/form_search_splash.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueStatBar.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Gauges.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "settings/QorOptions.h"
#include "shell/GroveExplorerTree.h"
#include "tags/Unicode.h"
#include "tests/app/MainWindowSupport.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"

namespace mainbusy_test {

using namespace maintest;

std::vector<TControl*> MainControls(TFormMain& F) {
  return {F.Main_Menu, F.tbtViewType, F.TB_Tools,         F.tbtSQLFilter,     F.tbt_editor,   F.tbt_Types, F.tbtPath,
          F.LIST_Main, F.tbViewer,    F.tbt_Formats_Tabs, F.TTB_PlayerWinamp, F.TTB_Playlist, F.TTB_Player};
}

::testing::AssertionResult ControlsEnabled(TFormMain& F, bool Want) {
  for (TControl* c : MainControls(F))
    if (c->Enabled() != Want) return ::testing::AssertionFailure() << c->Name() << " enabled " << c->Enabled();
  return ::testing::AssertionSuccess();
}

std::string StatusText(TFormMain& F) { return WideToUTF8(F.StatusBar->Panels()->Items(3)->Text()); }

TEST_F(MainWindowTest, ShowProgressWhileHiddenDoesNothingAndShownDisablesAndShowsTheProgressWindow) {
  TMainRun run;
  run->ShowProgress(40, true);
  EXPECT_FALSE(run.Progress()->Visible());
  EXPECT_TRUE(ControlsEnabled(*run, true));
  run->ShowProgress(0, false);
  EXPECT_FALSE(run->Busy());

  run.Start();
  run->ShowProgress(40, true);
  EXPECT_TRUE(run->Busy());
  EXPECT_TRUE(ControlsEnabled(*run, false));
  EXPECT_TRUE(run.Progress()->Visible());
  EXPECT_EQ(run.Progress()->GScaner->MaxValue(), 40);
  EXPECT_EQ(run.Progress()->GScaner->Progress(), 0);
  EXPECT_EQ(run.Progress()->GScaner->Tag(), 1);
  EXPECT_EQ(run.Progress()->Width(), 312);
  EXPECT_EQ(run.Progress()->Height(), 100);
  const RECT work = Screen->DesktopRect();
  EXPECT_NEAR(run.Progress()->Left(), (work.right - 312) / 2, 1);
  EXPECT_NEAR(run.Progress()->Top(), (work.bottom - 100) / 2, 1);
  EXPECT_EQ(run.Progress()->GScaner->BackColor(), RGB(123, 154, 234));
  EXPECT_EQ(run.Progress()->GScaner->ForeColor(), RGB(210, 225, 251));
  run->ProgressStep();
  EXPECT_EQ(run.Progress()->GScaner->Progress(), 1);
  run->ShowProgress(0, false);
  EXPECT_FALSE(run->Busy());
  EXPECT_TRUE(ControlsEnabled(*run, true));
  EXPECT_FALSE(run.Progress()->Visible());
  EXPECT_EQ(run.Progress()->GScaner->Tag(), 0);
}

// The start lists its rows and checks them, each stage a scope of its own inside the
// start's: between the stages nothing may flicker back to idle.
TEST_F(MainWindowTest, AnInnerScopeEndingLeavesTheOuterScopesProgressAndDisabledControls) {
  TMainRun run;
  run.Start();
  struct Case {
    const char* Name;
    bool Throws;
  };
  for (const Case& c : {Case{"inner ends", false}, Case{"inner throws", true}}) {
    SCOPED_TRACE(c.Name);
    {
      TFormMain::TBusyScope outer(*run, 30);
      for (int i = 0; i < 7; ++i) run->ProgressStep();
      try {
        TFormMain::TBusyScope inner(*run, 500);
        EXPECT_EQ(run.Progress()->GScaner->MaxValue(), 500);
        EXPECT_EQ(run.Progress()->GScaner->Progress(), 0);
        run->ProgressStep();
        if (c.Throws) throw std::runtime_error("inner stage failed");
      } catch (const std::runtime_error&) {
      }
      EXPECT_TRUE(run->Busy());
      EXPECT_TRUE(ControlsEnabled(*run, false));
      EXPECT_TRUE(run.Progress()->Visible());
      EXPECT_EQ(run.Progress()->GScaner->Tag(), 1);
      // The gauge goes on where the outer stage left it.
      EXPECT_EQ(run.Progress()->GScaner->MaxValue(), 30);
      EXPECT_EQ(run.Progress()->GScaner->Progress(), 7);
    }
    EXPECT_FALSE(run->Busy());
    EXPECT_TRUE(ControlsEnabled(*run, true));
    EXPECT_FALSE(run.Progress()->Visible());
    EXPECT_EQ(run.Progress()->GScaner->Tag(), 0);
  }
}

TEST_F(MainWindowTest, EveryEleventhStepPumpsOnce) {
  TMainRun run;
  run.Start();
  int pumps = 0;
  run->ProgressPump = [&] { ++pumps; };
  std::vector<int> pumpedAt;
  for (int i = 1; i <= 40; ++i) {
    const int before = pumps;
    run->ProgressStep();
    if (pumps != before) pumpedAt.push_back(i);
  }
  EXPECT_EQ(pumpedAt, (std::vector<int>{11, 22, 33}));
  // The engine's per-file callback: the name without its folder, a step, a pump.
  pumps = 0;
  run->AudioFile->OnFile(u"/music/Альбом/01 - Intro.mp3");
  EXPECT_EQ(StatusText(*run), "01 - Intro.mp3");
  EXPECT_EQ(pumps, 1);
}

TEST_F(MainWindowTest, TheProgressWindowsStopEnablesAtOnceAndEscWaitsForTheEnd) {
  TMainRun run;
  run.Start();
  {
    TFormMain::TBusyScope busy(*run, 10);
    windriver::Click(run.Progress()->LBStop->Parent()->Handle(),
                     POINT{run.Progress()->LBStop->Left() + 3, run.Progress()->LBStop->Top() + 3});
    windriver::Pump();
    EXPECT_TRUE(run->AudioFile->Cancel);
    EXPECT_TRUE(ControlsEnabled(*run, true));
    EXPECT_FALSE(run.Progress()->Visible());
    EXPECT_TRUE(run->Busy());  // the operation has not ended yet
  }
  EXPECT_FALSE(run->Busy());

  run->AudioFile->Cancel = false;
  {
    TFormMain::TBusyScope busy(*run, 10);
    SetActiveWindow(run->Handle());
    windriver::PressKey(run->Handle(), VK_ESCAPE);
    Application->ProcessMessages();
    EXPECT_TRUE(run->AudioFile->Cancel);
    EXPECT_EQ(StatusText(*run), "User Break.");
    EXPECT_TRUE(ControlsEnabled(*run, false));
  }
  EXPECT_TRUE(ControlsEnabled(*run, true));

  // Idle, Esc changes nothing.
  run->AudioFile->Cancel = false;
  run->SetStatusText("OK.");
  SetActiveWindow(run->Handle());
  windriver::PressKey(run->Handle(), VK_ESCAPE);
  Application->ProcessMessages();
  EXPECT_FALSE(run->AudioFile->Cancel);
  EXPECT_EQ(StatusText(*run), "OK.");
  EXPECT_TRUE(ControlsEnabled(*run, true));
}

TEST_F(MainWindowTest, TheProgressWindowFollowsADrag) {
  TMainRun run;
  run.Start();
  TFormMain::TBusyScope busy(*run, 10);
  TFormSearchSplash* p = run.Progress();
  const int left = p->Left(), top = p->Top();
  windriver::Drag(p->Handle(), POINT{20, 20}, POINT{70, 45}, 5);
  windriver::Pump();
  EXPECT_EQ(p->Left(), left + 50);
  EXPECT_EQ(p->Top(), top + 25);
}

// A long operation as the commands run one: items of 44 steps (four pumps each), the
// cancel flag looked at between items.
struct LongOperation {
  TFormMain& F;
  std::vector<std::function<void()>> AtPump;  // run inside the n-th pump, then the pump itself
  int Items = 0;
  void Run(int MaxItems) {
    int pumps = 0;
    F.ProgressPump = [&] {
      if (pumps < static_cast<int>(AtPump.size()) && AtPump[pumps]) AtPump[pumps]();
      ++pumps;
      Application->ProcessMessages();
    };
    TFormMain::TBusyScope busy(F, MaxItems * 44);
    F.AudioFile->Cancel = false;
    for (Items = 0; Items < MaxItems && !F.AudioFile->Cancel; ++Items)
      for (int step = 0; step < 44; ++step) F.ProgressStep();
    F.ProgressPump = nullptr;
  }
};

TEST_F(MainWindowTest, NoCommandRunsInsideALongOperationAndACloseWaitsForItsEnd) {
  TMainRun run;
  run.Start();
  TFormMain& f = *run;
  const std::string music = program.Home() + "/Music";
  fs::create_directories(music);
  f.edPath->SetText(music);
  int dialogs = 0;
  SetDialogAnswerer([&](TCustomForm&) {
    ++dialogs;
    return static_cast<int>(mrCancel);
  });
  PGroveNode focused = f.Tree_Shell->FocusedNode();
  PGroveNode home = nullptr;
  for (PGroveNode n = f.Tree_Shell->GetFirstChild(f.Tree_Shell->GetFirst()); n; n = f.Tree_Shell->GetNextSibling(n))
    if (WideToUTF8(f.Tree_Shell->GetText(n, -1)) == "Home") home = n;
  ASSERT_NE(home, nullptr);
  const RECT homeRect = f.Tree_Shell->GetNodeCellRect(home, f.Tree_Shell->Header()->MainColumn(), true);
  const POINT homeAt{homeRect.left + 4, (homeRect.top + homeRect.bottom) / 2};
  auto commands = [&] {
    SetActiveWindow(f.Handle());
    windriver::PressKey(f.Handle(), VK_F5);
    windriver::PressKey(f.Handle(), VK_F9);
    windriver::PressKey(f.Handle(), '1', MK_CONTROL);
    windriver::PressKey(f.Handle(), '1', windriver::MK_ALT);
    windriver::Click(f.Tree_Shell->Handle(), homeAt);
  };
  LongOperation op{f, {}};
  op.AtPump = {commands,  // while the controls are disabled
               [&] {  // the progress window's Stop: cancelled, controls enabled at once
                 windriver::Click(run.Progress()->Handle(),
                                  POINT{run.Progress()->LBStop->Left() + 3, run.Progress()->LBStop->Top() + 3});
               },
               [&] {  // the item runs on with the controls enabled
                 commands();
                 windriver::KeyDown(f.Handle(), VK_F4, windriver::MK_ALT);
                 windriver::KeyUp(f.Handle(), VK_F4, windriver::MK_ALT);
               }};
  op.Run(100);
  EXPECT_EQ(op.Items, 1);  // the operation ended after the item during which it was stopped
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(f.Options->LastFolder, "");  // no Refresh chose the address box's folder
  EXPECT_TRUE(f.tbViewer->Visible());  // F9 did not run
  EXPECT_EQ(f.Tree_Shell->FocusedNode(), focused);  // the tree kept its node
  EXPECT_NE(f.AudioFile, nullptr);  // the close waited

  windriver::Pump();
  EXPECT_TRUE(TMainRun::TakeQuit());  // the close ended the program
  EXPECT_EQ(f.AudioFile, nullptr);
  const auto ini = ReadIniWithPython(program.Path("qor.ini"));
  EXPECT_EQ(ini.at("LastFolder"), music);
  SetDialogAnswerer({});
}

}  // namespace mainbusy_test
