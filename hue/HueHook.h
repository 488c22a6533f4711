// Window-procedure hooks: a component that sees every message of one control before
// and after the control handles it, without subclassing the control. The hooks of a
// control share one record that stands in for the control's message method while any
// of them is attached.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hue/HueList.h"
#include "platform/gui/Controls.h"

using THueHookEvent = std::function<void(TObject* Sender, TMessage& Msg, bool& Handled)>;

// Everything here runs on the thread that runs the windows. A hook does not own its
// control; it lets go of it when the control is freed (free notification). What an
// event handler raises passes through the control's message dispatch.
class THueHook : public TComponent {
public:
  explicit THueHook(TComponent* AOwner);
  ~THueHook() override;
  std::string ClassName() const override { return "THueHook"; }

  bool Active() const { return FActive; }
  void SetActive(bool Value);
  bool DesignActive() const { return FDesignActive; }
  void SetDesignActive(bool Value);
  TControl* Control() const { return FControl; }
  void SetControl(TControl* Value);

  THueHookEvent OnBeforeProcess;
  THueHookEvent OnAfterProcess;

  PUBLISHED(THueHook, TComponent, PUBLISHED_PROPERTY(Active, Active, SetActive),
            PUBLISHED_PROPERTY(DesignActive, DesignActive, SetDesignActive),
            PUBLISHED_PROPERTY(Control, Control, SetControl))

protected:
  friend class TCtlHook;
  virtual void DoBeforeProcess(TMessage& Msg, bool& Handled);
  virtual void DoAfterProcess(TMessage& Msg, bool& Handled);
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  bool Designing() const;

  bool FActive = false;
  bool FDesignActive = false;
  TControl* FControl = nullptr;
};

// The record of one hooked control. It refers to the control weakly: a control that
// is destroyed first leaves a record that no longer matches anything, never one that
// points at freed memory.
class TCtlHook {
public:
  explicit TCtlHook(TControl* AControl);
  ~TCtlHook();
  TCtlHook(const TCtlHook&) = delete;
  TCtlHook& operator=(const TCtlHook&) = delete;

  // The control, or nullptr once it is gone.
  TControl* Control() const;
  bool ControlAlive() const { return !FControl.expired(); }
  void AddHook(THueHook* Hook);
  void RemoveHook(THueHook* Hook);
  bool HasHook(THueHook* Hook) const { return FHooks.IndexOf(Hook) >= 0; }
  int HookCount() const { return FHooks.Count(); }
  // True while the control's message method is replaced.
  bool Installed() const { return static_cast<bool>(FOldWndProc); }
  void HookWndProc(TMessage& Msg);

private:
  std::weak_ptr<TControl*> FControl;
  TWndMethod FOldWndProc;
  THueList FHooks;  // not owning
  bool FDestroying = false;
};

// Private messages of the list's hidden window.
inline constexpr UINT HUE_HOOK_RELEASE = 1139;  // LParam: a TCtlHook
inline constexpr UINT HUE_HOOK_SWAP = 1140;  // LParam: a THueHookSwap
struct THueHookSwap {
  TControl* Control;
  TWndMethod Saved;
  TWndMethod New;
};

// Owns the records it holds (freed through the list's delete event). HUE_HOOK_RELEASE at
// its window frees a record with no hooks left, and the list itself once it is empty.
class THueHookList {
public:
  THueHookList();
  ~THueHookList();
  THueHookList(const THueHookList&) = delete;
  THueHookList& operator=(const THueHookList&) = delete;

  // The record of a living control, nullptr when it has none. Records of controls
  // that are gone are dropped on the way.
  TCtlHook* GetHookForControl(TControl* Control);
  TCtlHook* FindRecordOf(THueHook* Hook) const;
  void Add(TCtlHook* Record) { FList.Add(Record); }
  int Count() const { return FList.Count(); }
  HWND Window() const { return FWindow; }

private:
  void WndProc(TMessage& Msg);

  THueList FList;  // owns its records through the delete event
  HWND FWindow = nullptr;
};

// The process-wide list; made on demand when Create is set, else nullptr when there is none.
THueHookList* HueHookList(bool Create = false);
