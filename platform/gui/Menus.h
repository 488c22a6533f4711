// The framework's menus: items in a tree, the pop-up menu a control shows on a right
// click, shortcuts and their text. The items become the window layer's menus when
// the menu is shown; choosing one clicks it.
// Used on the thread that runs the windows. An item belongs to its parent item, which
// frees it; inserting an item that already has a parent raises EInvalidOperation, and an
// index out of range EListError. A click handler's exception is reported through
// Application->HandleException, not passed to whoever chose the item.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"

// A key with its modifiers: the virtual key in the low byte, scShift, scCtrl, scAlt.
using TShortCut = WORD;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

TShortCut ShortCut(WORD Key, TShiftState Shift);
// "Ctrl+S", "Shift+Del", "F5", "Alt+Enter"; empty for none or an unknown key.
std::string ShortCutToText(TShortCut ShortCut);
// The inverse (modifier names and key names ignore case); 0 when not understood.
TShortCut TextToShortCut(const std::string& Text);
// The shortcut of a key message (WM_KEYDOWN / WM_SYSKEYDOWN): its key, Shift and Ctrl
// as held, Alt from the key data.
TShortCut ShortCutFromMessage(const TMessage& Message);

class TMenu;
class TMenuItem;

class TMenuActionLink : public TActionLink {
public:
  explicit TMenuActionLink(TMenuItem* AClient) : TActionLink(nullptr), FClient(AClient) {}
  std::string ClassName() const override { return "TMenuActionLink"; }
  bool IsCaptionLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsImageIndexLinked() const override;
  bool IsShortCutLinked() const override;
  bool IsVisibleLinked() const override;
  void SetCaption(const std::string& Value) override;
  void SetChecked(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const std::string& Value) override;
  void SetImageIndex(int Value) override;
  void SetShortCut(WORD Value) override;
  void SetVisible(bool Value) override;

protected:
  void Change() override;
  TMenuItem* FClient;
};

// One entry: a caption ("-" makes a separator), state, shortcut, an OnClick or an
// action, and sub-items (owned: they go with it).
class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;
  std::string ClassName() const override { return "TMenuItem"; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  // Items of one group with RadioItem set check one another off.
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value) { FRadioItem = Value; }
  BYTE GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(BYTE Value) { FGroupIndex = Value; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value) { FShortCut = Value; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value) { FImageIndex = Value; }
  bool IsLine() const { return FCaption == "-"; }

  TBasicAction* Action() const { return FActionLink ? FActionLink->Action() : nullptr; }
  void SetAction(TBasicAction* Value);
  TBasicActionLink* ActionLink() const { return FActionLink.get(); }
  virtual void InitiateAction();
  // Clicks: OnClick, or the action; AutoCheck toggles first. Nothing when disabled.
  virtual void Click();

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const;  // EListError outside 0..Count-1
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Delete(int Index);  // frees the item
  void Remove(TMenuItem* Item);  // takes it out, the caller owns it
  void Clear();
  int IndexOf(const TMenuItem* Item) const;
  TMenuItem* Find(const std::string& ACaption) const;  // ignoring "&" and case
  TMenuItem* Parent() const { return FParent; }
  int MenuIndex() const;
  void SetMenuIndex(int Value);
  // The identifier the item's entry carries in the native menu.
  UINT Command() const { return FCommand; }
  // The native sub-menu of an item with sub-items (made on first use, rebuilt by
  // RebuildHandle).
  HMENU Handle();
  void RebuildHandle();
  // Updates the actions of the sub-items.
  void InitiateActions();

  TNotifyEvent OnClick;

  PUBLISHED(TMenuItem, TComponent, PUBLISHED_PROPERTY(Caption, Caption, SetCaption),
            PUBLISHED_PROPERTY(Checked, Checked, SetChecked), PUBLISHED_PROPERTY(Default, Default, SetDefault),
            PUBLISHED_PROPERTY(Enabled, Enabled, SetEnabled), PUBLISHED_PROPERTY(GroupIndex, GroupIndex, SetGroupIndex),
            PUBLISHED_PROPERTY(Hint, Hint, SetHint), PUBLISHED_PROPERTY(ImageIndex, ImageIndex, SetImageIndex),
            PUBLISHED_PROPERTY(RadioItem, RadioItem, SetRadioItem), PUBLISHED_PROPERTY(ShortCut, ShortCut, SetShortCut),
            PUBLISHED_PROPERTY(Visible, Visible, SetVisible))

protected:
  friend class TMenu;
  friend class TMenuActionLink;
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Appends the item to a native menu.
  void AppendTo(HMENU Menu);
  void FreeHandle();
  void RebuildHandleTree();

private:
  std::string FCaption;
  bool FChecked = false, FEnabled = true, FVisible = true, FDefault = false, FRadioItem = false, FAutoCheck = false;
  BYTE FGroupIndex = 0;
  TShortCut FShortCut = 0;
  std::string FHint;
  int FImageIndex = -1;
  UINT FCommand = 0;
  HMENU FHandle = nullptr;
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
  std::unique_ptr<TBasicActionLink> FActionLink;
  TMenu* FMenu = nullptr;  // the menu whose root this is
};

PUBLISHED_ENUM(TPopupAlignment, paLeft, paRight, paCenter)
PUBLISHED_ENUM(TTrackButton, tbRightButton, tbLeftButton)

class TMenu : public TComponent {
public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  std::string ClassName() const override { return "TMenu"; }
  TMenuItem* Items() const { return FItems; }
  // The native menu of the whole tree.
  virtual HMENU Handle() { return FItems->Handle(); }
  enum TFindItemKind { fkCommand, fkHandle, fkShortCut };
  TMenuItem* FindItem(UINT Value, TFindItemKind Kind) const;
  // Runs the item of a shortcut when its chain of parents is enabled; true then.
  virtual bool IsShortCut(TMessage& Message);
  // The item of a command identifier is clicked; false when none.
  bool DispatchCommand(UINT ACommand);
  // A native sub-menu opens: its items' actions are brought up to date.
  bool DispatchPopup(HMENU AMenu);

protected:
  TMenuItem* FItems;
};

// A form's menu row.
class TMainMenu : public TMenu {
public:
  using TMenu::TMenu;
  std::string ClassName() const override { return "TMainMenu"; }
};

// A menu shown at a point, for the control it belongs to (PopupComponent).
class TPopupMenu : public TMenu {
public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  std::string ClassName() const override { return "TPopupMenu"; }
  // Runs OnPopup, updates the items' actions and shows the menu at a screen point;
  // the chosen item is clicked when the messages posted meanwhile are handled.
  virtual void Popup(int X, int Y);
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value);
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
  TTrackButton TrackButton() const { return FTrackButton; }
  void SetTrackButton(TTrackButton Value) { FTrackButton = Value; }
  POINT PopupPoint() const { return FPopupPoint; }
  TNotifyEvent OnPopup;

  PUBLISHED(TPopupMenu, TMenu, PUBLISHED_PROPERTY(Alignment, Alignment, SetAlignment),
            PUBLISHED_PROPERTY(AutoPopup, AutoPopup, SetAutoPopup),
            PUBLISHED_PROPERTY(TrackButton, TrackButton, SetTrackButton))

protected:
  virtual void DoPopup(TObject* Sender);
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
  TPopupAlignment FAlignment = paLeft;
  TTrackButton FTrackButton = tbRightButton;
  POINT FPopupPoint{};
};

// Every pop-up menu of the program, and the window their commands come to.
class TPopupList {
public:
  static TPopupList& Instance();
  HWND Window();
  void Add(TPopupMenu* Menu);
  void Remove(TPopupMenu* Menu);
  const std::vector<TPopupMenu*>& Menus() const { return FMenus; }

private:
  void WndProc(TMessage& Message);
  std::vector<TPopupMenu*> FMenus;
  HWND FWindow = nullptr;
};
