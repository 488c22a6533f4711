// The framework's actions: commands with a caption, a shortcut and a state that the
// controls and menu items linked to them show, kept up to date while the program is
// idle, run by their clients or their shortcut, and offered to the focused control
// when nothing else handles them (the standard edit actions work that way).
// Used on the thread that runs the windows. An action list does not own its actions (their
// owner component does); an action index out of range raises EListError. Updates run
// while the application is idle, so a handler sees a settled state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Menus.h"
#include "platform/gui/WinUser_Controls.h"

class TCustomActionList;

// An action that lives in an action list.
class TContainedAction : public TBasicAction {
public:
  explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  ~TContainedAction() override;
  std::string ClassName() const override { return "TContainedAction"; }
  TCustomActionList* ActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* Value);
  const std::string& Category() const { return FCategory; }
  void SetCategory(const std::string& Value) { FCategory = Value; }
  int Index() const;
  // The list's OnExecute, then the application's, then OnExecute, then the focused
  // control and the active form as targets.
  bool Execute() override;
  bool Update() override;

private:
  friend class TCustomActionList;
  TCustomActionList* FActionList = nullptr;
  std::string FCategory;
};

// Asked before an action's hint is shown; CanShow false keeps it back.
using THintEvent = std::function<void(std::string& HintStr, bool& CanShow)>;

class TCustomAction : public TContainedAction {
public:
  explicit TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}
  std::string ClassName() const override { return "TCustomAction"; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  std::vector<TShortCut> SecondaryShortCuts;
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  // Actions of one non-zero group uncheck one another.
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value) { FGroupIndex = Value; }
  // Without OnExecute the action is disabled on update (unless handled otherwise).
  void SetDisableIfNoHandler(bool Value) { FDisableIfNoHandler = Value; }

  // From another custom action: its caption, hint, state, image, shortcuts, group and
  // help context (each through its setter, so the clients follow). Anything else: the
  // persistent's rule.
  void Assign(const TPersistent* Source) override;
  // Updates first; runs only when enabled (AutoCheck toggles Checked).
  bool Execute() override;
  bool Update() override;
  // Does the shortcut belong to this action (primary or secondary)?
  bool HandlesShortCut(TShortCut Value) const;
  // OnHint may change the hint text of a client; false when it says not to show one.
  virtual bool DoHint(std::string& HintStr) {
    bool canShow = true;
    if (OnHint) OnHint(HintStr, canShow);
    return canShow;
  }
  THintEvent OnHint;

private:
  template <class F>
  void ForLinks(F Fn);
  std::string FCaption, FHint;
  bool FChecked = false, FEnabled = true, FVisible = true, FAutoCheck = false, FDisableIfNoHandler = true;
  int FImageIndex = -1, FHelpContext = 0, FGroupIndex = 0;
  TShortCut FShortCut = 0;
  bool FChecking = false;
};

class TAction : public TCustomAction {
public:
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) { SetDisableIfNoHandler(true); }
  std::string ClassName() const override { return "TAction"; }
  PUBLISHED(TAction, TCustomAction, PUBLISHED_PROPERTY(AutoCheck, AutoCheck, SetAutoCheck),
            PUBLISHED_PROPERTY(Caption, Caption, SetCaption), PUBLISHED_PROPERTY(Checked, Checked, SetChecked),
            PUBLISHED_PROPERTY(Enabled, Enabled, SetEnabled), PUBLISHED_PROPERTY(GroupIndex, GroupIndex, SetGroupIndex),
            PUBLISHED_PROPERTY(Hint, Hint, SetHint), PUBLISHED_PROPERTY(ImageIndex, ImageIndex, SetImageIndex),
            PUBLISHED_PROPERTY(ShortCut, ShortCut, SetShortCut), PUBLISHED_PROPERTY(Visible, Visible, SetVisible))
};

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
public:
  explicit TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TCustomActionList() override;
  std::string ClassName() const override { return "TCustomActionList"; }
  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TContainedAction* Actions(int Index) const;  // EListError outside 0..ActionCount-1
  // OnExecute / OnUpdate of the list; true when its handler says handled.
  virtual bool ExecuteAction(TBasicAction* Action) override;
  virtual bool UpdateAction(TBasicAction* Action) override;
  // Runs the enabled action whose shortcut the key message is; true then. A disabled
  // one answers false, so the key goes on to the focused control.
  bool IsShortCut(TMessage& Message);
  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  TNotifyEvent OnChange;

private:
  friend class TContainedAction;
  std::vector<TContainedAction*> FActions;
};

class TActionList : public TCustomActionList {
public:
  explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
  std::string ClassName() const override { return "TActionList"; }
};

// ---------------------------------------------------------------------------------
// The standard edit actions. Their target is the focused control when it is an edit
// (it answers WM_GETDLGCODE with DLGC_HASSETSEL); controls of other kinds may take
// them in their own ExecuteAction / UpdateAction.

class TEditAction : public TAction {
public:
  explicit TEditAction(TComponent* AOwner);
  std::string ClassName() const override { return "TEditAction"; }
  bool HandlesTarget(TObject* Target) override;
  void UpdateTarget(TObject* Target) override;
  // The control it works on; null: the focused one.
  TWinControl* Control() const { return FControl; }
  void SetControl(TWinControl* Value);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TWinControl* EditOf(TObject* Target) const;
  // Sends the edit message of the action.
  void SendTo(TObject* Target, UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);

private:
  TWinControl* FControl = nullptr;
};

// The edit messages the actions send are the "EDIT" class's (WinUser_Controls.h).

class TEditCut : public TEditAction {
public:
  explicit TEditCut(TComponent* AOwner) : TEditAction(AOwner) {}
  std::string ClassName() const override { return "TEditCut"; }
  void ExecuteTarget(TObject* Target) override { SendTo(Target, WM_CUT); }
  void UpdateTarget(TObject* Target) override;
};
class TEditCopy : public TEditAction {
public:
  explicit TEditCopy(TComponent* AOwner) : TEditAction(AOwner) {}
  std::string ClassName() const override { return "TEditCopy"; }
  void ExecuteTarget(TObject* Target) override { SendTo(Target, WM_COPY); }
  void UpdateTarget(TObject* Target) override;
};
class TEditPaste : public TEditAction {
public:
  explicit TEditPaste(TComponent* AOwner) : TEditAction(AOwner) {}
  std::string ClassName() const override { return "TEditPaste"; }
  void ExecuteTarget(TObject* Target) override { SendTo(Target, WM_PASTE); }
  void UpdateTarget(TObject* Target) override;
};
class TEditSelectAll : public TEditAction {
public:
  explicit TEditSelectAll(TComponent* AOwner) : TEditAction(AOwner) {}
  std::string ClassName() const override { return "TEditSelectAll"; }
  void ExecuteTarget(TObject* Target) override { SendTo(Target, EM_SETSEL, 0, -1); }
  void UpdateTarget(TObject* Target) override;
};
class TEditUndo : public TEditAction {
public:
  explicit TEditUndo(TComponent* AOwner) : TEditAction(AOwner) {}
  std::string ClassName() const override { return "TEditUndo"; }
  void ExecuteTarget(TObject* Target) override { SendTo(Target, WM_UNDO); }
  void UpdateTarget(TObject* Target) override;
};
class TEditDelete : public TEditAction {
public:
  explicit TEditDelete(TComponent* AOwner) : TEditAction(AOwner) {}
  std::string ClassName() const override { return "TEditDelete"; }
  void ExecuteTarget(TObject* Target) override { SendTo(Target, WM_CLEAR); }
  void UpdateTarget(TObject* Target) override;
};
