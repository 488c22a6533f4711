// TCheckListBox: a list box whose items carry a check box each. Used on the thread that
// runs the windows; index errors raise as the list box's do.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/StdCtrls.h"

// Each item's check state and whether it can be changed live beside its object in the
// item's data word; they follow the item when others are added or removed, and survive
// a new window. Used on the thread that made it.
class TCheckListBox : public TCustomListBox {
public:
  explicit TCheckListBox(TComponent* AOwner);
  ~TCheckListBox() override;
  std::string ClassName() const override { return "TCheckListBox"; }

  bool Checked(int Index);
  void SetChecked(int Index, bool Value);
  TCheckBoxState State(int Index);
  void SetState(int Index, TCheckBoxState Value);
  bool ItemEnabled(int Index);
  void SetItemEnabled(int Index, bool Value);
  // Whether a click goes through the grayed state too.
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }

  // After the user changed a check box (click or space bar).
  TNotifyEvent OnClickCheck;

protected:
  struct TItemState {
    TObject* Object = nullptr;
    TCheckBoxState State = cbUnchecked;
    bool Disabled = false;
  };
  TObject* GetItemObject(int Index) override;
  void SetItemObject(int Index, TObject* Object) override;
  void DrawItem(int Index, RECT Rect, TOwnerDrawState State) override;
  void CreateWnd() override;
  void ItemRestored(int NewIndex, int OldIndex) override;
  void DestroyWnd() override;
  void WndProc(TMessage& Message) override;
  virtual void ClickCheck();

private:
  TItemState* ItemState(int Index, bool Create);
  void Toggle(int Index);
  std::vector<TItemState> FSavedStates;
  // Every state record handed to the window; the window may go without telling of its
  // items (its parent's window destroyed first), so the records are freed here.
  std::vector<std::unique_ptr<TItemState>> FStates;
  bool FAllowGrayed = false;
};
