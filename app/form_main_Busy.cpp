// The busy state of long operations: the progress window, the gauge steps that let the
// message loop run, the main controls switched off and on, Stop, and the status line.
//
// Long operations run on this thread and pump messages between their items, so any
// command could run inside that pump. While a busy scope is open every command but Stop
// is refused (the action list's gate, Guarded for the run-time menus, the tree's focus
// check), and a close request only cancels: the window closes once the scope ends.
#include <cstdint>
#include <string>

#include "app/form_main.h"
#include "app/form_search_splash.h"
#include "engine/QUMA.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueStatBar.h"
#include "platform/core/Threads.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Gauges.h"
#include "tags/Unicode.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"

void TFormMain::SetProgressWindow(TFormSearchSplash* Window) {
  FProgress = Window;
  if (!FProgress) return;
  FProgress->OnCancelOperation = [this] {
    if (AudioFile) AudioFile->Cancel = true;
  };
  FProgress->OnEnableMainControls = [this](bool Enabled) { EnableMainControls(Enabled); };
}

void TFormMain::ShowProgress(int Maximum, bool Show) {
  // The bracket counts even while hidden, so that a hide always ends what a show began.
  // Operations nest (the start lists its rows and then checks them, each a bracket of its
  // own): the inner ones only move the gauge, so that the controls and the progress window
  // never flicker between two stages of one operation.
  if (Show) {
    EnterBusy();
    TProgressFrame outer;
    if (FProgress) outer = {FProgress->GScaner->MaxValue(), FProgress->GScaner->Progress()};
    FProgressFrames.push_back(outer);
    if (!IsWindowVisible(Handle())) return;
    if (FProgress) {
      FProgress->GScaner->SetMaxValue(Maximum);
      FProgress->GScaner->SetProgress(0);
    }
    // Once for the outermost bracket: after a Stop the window stays as Stop left it.
    if (FProgressShown) return;
    FProgressShown = true;
    EnableMainControls(false);
    if (FProgress) {
      FProgress->GScaner->SetTag(1);
      FProgress->Show();
    }
    return;
  }
  if (FProgressFrames.size() > 1) {
    const TProgressFrame outer = FProgressFrames.back();
    FProgressFrames.pop_back();
    if (FProgress && FProgressShown && IsWindowVisible(Handle())) {
      FProgress->GScaner->SetMaxValue(outer.Maximum);
      FProgress->GScaner->SetProgress(outer.Position);
    }
    LeaveBusy();
    return;
  }
  FProgressFrames.clear();
  FProgressShown = false;
  if (IsWindowVisible(Handle())) {
    EnableMainControls(true);
    if (FProgress) {
      FProgress->GScaner->SetMaxValue(Maximum);
      FProgress->GScaner->SetProgress(0);
      FProgress->GScaner->SetTag(0);
      FProgress->Hide();
    }
  }
  LeaveBusy();
}

void TFormMain::RestartProgress(int Maximum) {
  if (!FProgress || !IsWindowVisible(Handle())) return;
  FProgress->GScaner->SetMaxValue(Maximum);
  FProgress->GScaner->SetProgress(0);
}

void TFormMain::EnterBusy() { ++FBusyDepth; }

void TFormMain::LeaveBusy() {
  if (FBusyDepth == 0) return;
  if (--FBusyDepth > 0) return;
  if (FClosePending) {
    FClosePending = false;
    // Posted: the operation's own frames are still on the stack and must unwind first.
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
  }
}

TFormMain::TBusyScope::TBusyScope(TFormMain& Form, int Maximum) : FForm(Form) { FForm.ShowProgress(Maximum, true); }

TFormMain::TBusyScope::~TBusyScope() { FForm.ShowProgress(0, false); }

void TFormMain::ProgressStep() {
  if (FProgress) FProgress->GScaner->AddProgress(1);
  // A counter of 1..11: the eleventh call pumps once and starts again.
  if (++FStepCounter > 10) {
    FStepCounter = 0;
    if (ProgressPump) ProgressPump();
    else Application->ProcessMessages();
  }
}

void TFormMain::EnableMainControls(bool Enabled) {
  for (TControl* c : std::initializer_list<TControl*>{Main_Menu, tbtViewType, TB_Tools, tbtSQLFilter, tbt_editor,
                                                      tbt_Types, tbtPath, LIST_Main, tbViewer, tbt_Formats_Tabs,
                                                      TTB_PlayerWinamp, TTB_Playlist, TTB_Player})
    if (c) c->SetEnabled(Enabled);
}

void TFormMain::SetStatusText(const std::string& Text) {
  if (OnStatusText) OnStatusText(Text);
  StatusBar->Panels()->BeginUpdate();
  StatusBar->Panels()->Items(3)->SetText(UTF8ToWide(Text));
  StatusBar->Panels()->EndUpdate();
}

void TFormMain::ShowFileProgress(const std::u16string& FileName) {
  // The status bar paints all its panels at once when a text changes: once per file, that
  // was much of a batch's time on small files. A name every 40 ms reads the same.
  const std::uint64_t now = GetTickCount64();
  if (FFileShownAt == 0 || now - FFileShownAt >= 40) {
    FFileShownAt = now;
    const size_t slash = FileName.find_last_of(u"/\\");
    StatusBar->Panels()->BeginUpdate();
    StatusBar->Panels()->Items(3)->SetText(slash == std::u16string::npos ? FileName : FileName.substr(slash + 1));
    StatusBar->Panels()->EndUpdate();
  }
  ProgressStep();
  if (ProgressPump) ProgressPump();
  else Application->ProcessMessages();
}

void TFormMain::StopExecute() {
  // Idle, there is nothing to stop: the controls stay as they are.
  if (!Busy()) return;
  if (AudioFile) AudioFile->Cancel = true;
  EnableMainControls(false);
  SetStatusText("User Break.");
}

TNotifyEvent TFormMain::Guarded(TNotifyEvent Handler) {
  return [this, Handler = std::move(Handler)](TObject* Sender) {
    if (Busy()) return;
    if (Handler) Handler(Sender);
  };
}

void TFormMain::ApplicationHint() { SetStatusText(Application->Hint()); }
