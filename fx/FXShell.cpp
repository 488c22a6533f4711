// The tray icon and its animation thread.
#include "fx/FXShell.h"

#include <chrono>
#include <cstring>

#include "fx/FxUtils.h"
#include "platform/gui/Forms.h"

// Keeps one icon in the notification area, animates it from a background thread and turns the
// shell's mouse messages into events. The thread touches no tray state: it posts a tick to the
// hidden window, and TrayWindowProc advances the frame on the thread that owns that window.
// Changes of icon, hint or frame meet in PushTrayChange, which adds, updates or removes the tray
// entry as the state demands. Adding the entry wakes the animation and removing it puts the
// animation to sleep, so FInTray and the thread's suspended flag move together. On destruction the
// thread must be told to finish before the window it posts to is freed.
std::string TrayTip(const std::string& Hint) {
  // Without a bar find gives npos, and substr then takes the whole hint.
  std::string tip = Hint.substr(0, Hint.find('|'));
  if (tip.size() <= 63) return tip;
  // The tip field has 64 bytes with its terminator. If a two-byte character lies at 62 and 63,
  // tip[63] is a continuation byte, n goes back to 62 and the whole character is left out.
  size_t n = 63;
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (n > 0 && (static_cast<unsigned char>(tip[n]) & 0xC0) == 0x80) --n;
  return tip.substr(0, n);
}

// --- the animation thread ----------------------------------------------------------------

std::atomic<int> TTimerThread::LiveCount{0};

// The base is created suspended so that FreeOnTerminate is set before the thread runs. The
// Suspended state asked for is only a flag that Execute waits on. Interval and window are copied
// here, so the thread need not reach back to the tray.
TTimerThread::TTimerThread(TFxTrayIcon* Tray, bool CreateSuspended)
    : TThread(true), suspended_(CreateSuspended), interval_(Tray->Interval()), target_(Tray->Handle()) {
  ++LiveCount;
  FreeOnTerminate = true;
  Start();
}

TTimerThread::~TTimerThread() { --LiveCount; }

void TTimerThread::Suspend() {
  std::lock_guard l(lock_);
  suspended_ = true;
  wake_.notify_all();
}

void TTimerThread::Resume() {
  std::lock_guard l(lock_);
  suspended_ = false;
  wake_.notify_all();
}

bool TTimerThread::Suspended() {
  std::lock_guard l(lock_);
  return suspended_;
}

// A sleep under way keeps its old deadline, since its predicate does not look at the interval; the
// new length applies from the next sleep.
void TTimerThread::SetInterval(std::uint16_t Value) {
  std::lock_guard l(lock_);
  interval_ = Value;
  wake_.notify_all();
}

// Clears the suspension as well, so a sleeping thread wakes and sees the end. The thread frees
// itself, so the caller must not use the pointer after this call.
void TTimerThread::Finish() {
  std::lock_guard l(lock_);
  hasTray_ = false;
  suspended_ = false;
  finishing_ = true;
  Terminate();
  wake_.notify_all();
}

void TTimerThread::Execute() {
  // The lock is held except while waiting, so the flags cannot change between the test and the
  // wait, and no notification is lost.
  std::unique_lock l(lock_);
  while (!finishing_) {
    if (suspended_ || !hasTray_) {
      wake_.wait(l);
      continue;
    }
    const auto interval = std::chrono::milliseconds(interval_);
    const auto until = std::chrono::steady_clock::now() + interval;
    // A full sleep ticks; a wake-up (suspension, a new interval, the end) does not.
    const bool woken = wake_.wait_until(l, until, [&] { return finishing_ || suspended_; });
    if (!woken && hasTray_) PostMessageA(target_, WM_TRAYTICK, 0, 0);
  }
}

// --- the tray icon -----------------------------------------------------------------------

TFxTrayIcon::TFxTrayIcon(TComponent* AOwner)
    : TComponent(AOwner), FIcon(std::make_unique<TIcon>()), FIcons(std::make_unique<TIconList>()) {
  // The window comes first, because the tray record and the animation thread both use its handle.
  FHandle = AllocateHWnd([this](TMessage& m) { TrayWindowProc(m); });
  FIcon->OnChange = [this](TObject*) { PushTrayChange(); };
  FIcons->OnChange = [this](TObject*) { PushTrayChange(); };
}

TFxTrayIcon::~TFxTrayIcon() {
  // The order matters. Tray messages are turned off and the change handlers taken away first;
  // SetAnimated may still push a change that adds the entry again, so the removal follows it, and
  // the window goes last.
  FEnabled = false;
  FIcon->OnChange = nullptr;
  FIcons->OnChange = nullptr;
  SetAnimated(false);
  RemoveFromTray();
  DeallocateHWnd(FHandle);
  FHandle = nullptr;
}

void TFxTrayIcon::Loaded() {
  TComponent::Loaded();
  if (FActive && !Designing()) AddToTray();
}

void TFxTrayIcon::SetActive(bool Value) {
  if (Value == FActive) return;
  FActive = Value;
  if (Designing()) return;
  if (Value) AddToTray();
  else RemoveFromTray();
}

void TFxTrayIcon::SetShowDesign(bool Value) {
  if (!Designing()) return;
  if (Value) AddToTray();
  else RemoveFromTray();
  // Takes what really happened: if the shell refused the icon, the property stays false.
  FShowDesign = FInTray;
}

void TFxTrayIcon::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  PushTrayChange();
}

void TFxTrayIcon::SetInterval(std::uint16_t Value) {
  FInterval = Value;
  if (FAnimator) FAnimator->SetInterval(Value);
}

void TFxTrayIcon::SetPopupMenu(TPopupMenu* Value) {
  FPopupMenu = Value;
  // Asks to be told when the menu is freed; Notification then clears the pointer, which would
  // dangle otherwise.
  if (Value) Value->FreeNotification(this);
}

void TFxTrayIcon::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TFxTrayIcon::SetAnimated(bool Value) {
  // Animation needs at least one icon in the list; asking for it without any counts as switching
  // it off.
  if (FIcons->Count() < 1) Value = false;
  if (Value == FAnimated) return;
  if (Value) {
    // Starts asleep if the icon is not in the tray; AddToTray resumes it.
    FAnimator = new TTimerThread(this, !FInTray);
    FAnimated = true;
  } else {
    // Cleared before the thread ends, so that ticks still waiting in the message queue are ignored
    // by NextFrame.
    FAnimated = false;
    TTimerThread* t = FAnimator;
    FAnimator = nullptr;
    t->Finish();  // it ends and frees itself
  }
  FFrameIndex = 0;
  PushTrayChange();
}

TIcon* TFxTrayIcon::CurrentIcon() const {
  const int n = FIcons->Count();
  // The list may have shrunk since the last tick, hence the clamp: index 4 with three icons left
  // shows icon 2.
  if (n > 0 && FAnimated) return FIcons->IconAt(std::clamp(FFrameIndex, 0, n - 1));
  return FIcon.get();
}

void TFxTrayIcon::FillTrayRecord() {
  FTrayRecord = NOTIFYICONDATAA{};
  FTrayRecord.cbSize = NOTIFYICONDATA_V1_SIZE;
  FTrayRecord.hWnd = FHandle;
  FTrayRecord.uID = 0;
  FTrayRecord.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  FTrayRecord.uCallbackMessage = WM_TRAYNOTIFY;
  TIcon* icon = CurrentIcon();
  FTrayRecord.hIcon = icon && icon->Handle() ? icon->Handle() : reinterpret_cast<HICON>(~std::uintptr_t(0));
  const std::string tip = TrayTip(FHint);
  // TrayTip gives at most 63 bytes and the record was zeroed above, so the text stays terminated.
  std::memcpy(FTrayRecord.szTip, tip.data(), tip.size());
}

void TFxTrayIcon::AddToTray() {
  // Removing first means that a repeated call leaves one entry, not a failed second add.
  RemoveFromTray();
  TIcon* icon = CurrentIcon();
  // Nothing is added for an empty icon; a later change of the icon comes back here through
  // PushTrayChange.
  if (!icon || icon->Empty()) return;
  FLeftPressed = FRightPressed = false;
  FillTrayRecord();
  FInTray = Shell_NotifyIconA(NIM_ADD, &FTrayRecord) != FALSE;
  if (FInTray && TrayTip(FHint).empty()) Shell_NotifyIconA(NIM_MODIFY, &FTrayRecord);
  if (FAnimated && FAnimator) FAnimator->Resume();
}

void TFxTrayIcon::RemoveFromTray() {
  // Window and number are set again because the record may never have been filled; together they
  // identify the entry to the shell.
  NOTIFYICONDATAA r = FTrayRecord;
  r.cbSize = NOTIFYICONDATA_V1_SIZE;
  r.hWnd = FHandle;
  r.uID = 0;
  Shell_NotifyIconA(NIM_DELETE, &r);
  FInTray = false;
  // A press whose release comes after the removal must not count as a click.
  FLeftPressed = FRightPressed = false;
  if (FAnimated && FAnimator) FAnimator->Suspend();
}

void TFxTrayIcon::PushTrayChange() {
  // SetAnimated calls this method again, but FAnimated is false by then, so it goes one level deep
  // and no further.
  if (FIcons->Count() == 0 && FAnimated) SetAnimated(false);
  if (FInTray) {
    TIcon* icon = CurrentIcon();
    if (FActive && (!icon || icon->Empty())) {
      RemoveFromTray();
    } else {
      FillTrayRecord();
      Shell_NotifyIconA(NIM_MODIFY, &FTrayRecord);
    }
  } else if ((Designing() && FShowDesign) || (!Designing() && FActive)) {
    AddToTray();
  }
}

// Steps round the list: with three icons the index runs 0, 1, 2, 0.
void TFxTrayIcon::NextFrame() {
  if (ComponentState().Contains(csDestroying) || !FAnimated) return;
  ++FFrameIndex;
  if (FFrameIndex >= FIcons->Count()) FFrameIndex = 0;
  PushTrayChange();
}

void TFxTrayIcon::CancelModes() {
  if (ComponentState().Contains(csDestroying)) return;
  TCustomForm* form = Screen ? Screen->ActiveForm() : nullptr;
  if (!form && Application) form = Application->MainForm();
  // WM_CANCELMODE makes a window give up the mouse capture and similar modes before the tray menu
  // opens.
  if (form && form->HandleAllocated()) SendMessageA(form->Handle(), WM_CANCELMODE, 0, 0);
}

// True means the menu was shown, and DispatchClick then does not raise OnClick.
bool TFxTrayIcon::ShowTrayMenu(int X, int Y) {
  if (Designing() || !FActive || !FPopupMenu || !FPopupMenu->AutoPopup()) return false;
  FPopupMenu->SetPopupComponent(this);
  CancelModes();
  // Windows closes a popup menu on a click elsewhere only if its owner is the foreground window.
  BringWindowToForeground(FHandle, false);
  try {
    Application->ProcessMessages();
    FPopupMenu->Popup(X, Y);
  } catch (...) {
    BringWindowToForeground(FHandle, false);
    throw;
  }
  BringWindowToForeground(FHandle, false);
  return true;
}

// Runs the first item that is both default and enabled, looking at the top level only. False lets
// DispatchDblClick raise its event instead.
bool TFxTrayIcon::RunDefaultItem() {
  if (Designing() || !FActive || !FPopupMenu || FPopupMenu->Items()->Count() == 0) return false;
  TMenuItem* items = FPopupMenu->Items();
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    if (item->Default() && item->Enabled()) {
      item->Click();
      return true;
    }
  }
  return false;
}

void TFxTrayIcon::DispatchClick(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbRight && ShowTrayMenu(X, Y)) return;
  if (OnClick) OnClick(this, Button, Shift, X, Y);
}

void TFxTrayIcon::DispatchDblClick() {
  if (!RunDefaultItem() && OnDblClick) OnDblClick(this);
}

void TFxTrayIcon::DispatchMouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TFxTrayIcon::DispatchMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TFxTrayIcon::DispatchMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TFxTrayIcon::TrayWindowProc(TMessage& Message) {
  // Ticks are handled before the FEnabled test, which concerns the shell's messages alone.
  if (Message.Msg == WM_TRAYTICK) {
    NextFrame();
    return;
  }
  if (Message.Msg != WM_TRAYNOTIFY || !FEnabled) {
    Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  try {
    TShiftState shift;
    // A negative key state means that the key is down.
    if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
    POINT p{};
    GetCursorPos(&p);
    auto with = [&](TShiftStateItem Item) {
      TShiftState s = shift;
      s.Include(Item);
      return s;
    };
    switch (static_cast<UINT>(Message.LParam)) {
      case WM_MOUSEMOVE: DispatchMouseMove(shift, p.x, p.y); break;
      case WM_LBUTTONDOWN:
        DispatchMouseDown(mbLeft, with(ssLeft), p.x, p.y);
        FLeftPressed = true;
        break;
      case WM_LBUTTONUP:
        // A click needs a press seen first. A double click arrives as down, up, double click, up;
        // the double click does not set the flag, so the second release raises mouse-up but no
        // second click.
        if (FLeftPressed) {
          FLeftPressed = false;
          DispatchClick(mbLeft, with(ssLeft), p.x, p.y);
        }
        DispatchMouseUp(mbLeft, with(ssLeft), p.x, p.y);
        break;
      case WM_LBUTTONDBLCLK:
        DispatchDblClick();
        DispatchMouseDown(mbLeft, with(ssDouble), p.x, p.y);
        break;
      case WM_RBUTTONDOWN:
        DispatchMouseDown(mbRight, with(ssRight), p.x, p.y);
        FRightPressed = true;
        break;
      case WM_RBUTTONUP:
        if (FRightPressed) {
          // Cleared before the dispatch, because the menu processes messages and this procedure
          // can be entered again meanwhile.
          FRightPressed = false;
          DispatchClick(mbRight, with(ssRight), p.x, p.y);
        }
        DispatchMouseUp(mbRight, with(ssRight), p.x, p.y);
        break;
      case WM_RBUTTONDBLCLK: DispatchMouseDown(mbRight, with(ssDouble), p.x, p.y); break;
      case WM_MBUTTONDOWN: DispatchMouseDown(mbMiddle, with(ssMiddle), p.x, p.y); break;
      case WM_MBUTTONUP: DispatchMouseUp(mbMiddle, with(ssMiddle), p.x, p.y); break;
      case WM_MBUTTONDBLCLK: DispatchMouseDown(mbMiddle, with(ssDouble), p.x, p.y); break;
      default: break;
    }
  } catch (...) {
    // An exception from an event handler is reported here, as it must not travel out through the
    // window procedure into the system.
    Application->HandleException(this);
  }
}
