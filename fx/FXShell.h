// The tray icon: an icon with a tooltip in the desktop's notification area, its mouse
// actions as component events, a popup menu on a right click, the menu's default item on
// a double click, and an animation through a list of icons.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "fx/IcoList.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Menus.h"
#include "platform/shell/ShellAPI.h"

// The message the notification area sends the hidden window.
inline constexpr UINT WM_TRAYNOTIFY = 0xB054;
// The animation thread's tick, posted to the hidden window.
inline constexpr UINT WM_TRAYTICK = 0xB055;

class TFxTrayIcon;

// Ticks every Interval milliseconds while running; the tick is posted to the tray's hidden
// window, so frames change on the application's thread. Suspended, it waits on a
// condition. It frees itself when it ends.
class TTimerThread : public TThread {
public:
  TTimerThread(TFxTrayIcon* Tray, bool CreateSuspended);
  ~TTimerThread() override;
  std::string ClassName() const override { return "TTimerThread"; }
  void Suspend();
  void Resume();
  bool Suspended();
  // Tray := nil, running, terminated: it ends and frees itself.
  void Finish();
  void SetInterval(std::uint16_t Value);
  static std::atomic<int> LiveCount;

protected:
  void Execute() override;

private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool suspended_;
  bool hasTray_ = true;
  bool finishing_ = false;
  std::uint16_t interval_;
  HWND target_;
};

class TFxTrayIcon : public TComponent {
public:
  explicit TFxTrayIcon(TComponent* AOwner);
  ~TFxTrayIcon() override;
  std::string ClassName() const override { return "TFxTrayIcon"; }
  void Loaded() override;

  HWND Handle() const { return FHandle; }
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  bool InTray() const { return FInTray; }
  bool Animated() const { return FAnimated; }
  void SetAnimated(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  int FrameIndex() const { return FFrameIndex; }
  std::uint16_t Interval() const { return FInterval; }
  void SetInterval(std::uint16_t Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  bool ShowDesign() const { return FShowDesign; }
  void SetShowDesign(bool Value);
  TIcon* Icon() const { return FIcon.get(); }
  void SetIcon(const TIcon* Value) { FIcon->Assign(Value); }
  TIconList* Icons() const { return FIcons.get(); }
  void SetIcons(const TIconList* Value) { FIcons->Assign(Value); }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);
  const NOTIFYICONDATAA& TrayRecord() const { return FTrayRecord; }

  // The static icon, or with animation on and icons in the list the frame's icon.
  TIcon* CurrentIcon() const;
  void AddToTray();
  void RemoveFromTray();
  void PushTrayChange();
  void NextFrame();
  void FillTrayRecord();

  TMouseEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void DispatchClick(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DispatchDblClick();
  virtual void DispatchMouseMove(TShiftState Shift, int X, int Y);
  virtual void DispatchMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DispatchMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  bool ShowTrayMenu(int X, int Y);
  bool RunDefaultItem();
  void CancelModes();

private:
  void TrayWindowProc(TMessage& Message);
  bool Designing() const { return ComponentState().Contains(csDesigning); }

  HWND FHandle = nullptr;
  bool FActive = true;
  bool FInTray = false;
  bool FAnimated = false;
  bool FEnabled = true;
  bool FLeftPressed = false, FRightPressed = false;
  int FFrameIndex = -1;
  std::uint16_t FInterval = 150;
  NOTIFYICONDATAA FTrayRecord{};
  std::unique_ptr<TIcon> FIcon;
  std::unique_ptr<TIconList> FIcons;
  TTimerThread* FAnimator = nullptr;  // frees itself; dropped when animation goes off
  std::string FHint;
  bool FShowDesign = false;
  TPopupMenu* FPopupMenu = nullptr;
};

// The tip of a hint: its short part (before "|"), at most 63 bytes of UTF-8, never cut
// inside a character.
std::string TrayTip(const std::string& Hint);
