// The item tree of menus and toolbars: every button and menu entry is an item holding
// what is shown (caption, image, check state, hint, shortcut) and what a click does
// (OnClick or a linked action). Items own their children; views subscribe to an item's
// change notifications and show its children. Items live on the UI thread; the pending
// posted click and its window are per thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ActnList.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "toolbars/TbrCommon.h"
#include "toolbars/TbrConsts.h"

class TTbrCustomItem;
class TTbrView;
class TTbrItemViewer;

// The private message of the per-thread click window.
inline constexpr UINT TBM_POSTEDCLICK = WM_USER + 256;

// A misused item tree: "Toolbar item index out of range", "Toolbar item already inserted".
class ETBItemError : public Exception {
public:
  using Exception::Exception;
};

enum TTbrItemTrait : std::uint8_t {
  tbtSubmenu = 0,
  tbtSelectable = 1,
  tbtSeparator = 2,
  tbtClickThrough = 4,
  tbtSplitButton = 5,
  tbtNoAutoOpen = 6,
  tbtRepaintOnSelect = 11,
  tbtRepaintOnHover = 12
};
using TTbrItemTraits = TSet<TTbrItemTrait>;
inline constexpr TTbrItemTraits tbDefaultTraits = {tbtSelectable, tbtRepaintOnSelect, tbtRepaintOnHover};

PUBLISHED_ENUM(TTbrItemOption, tboDefault, tboDropdownArrow, tboImageAboveCaption, tboLongHintInMenuOnly, tboShowHint,
               tboToolbarStyle, tboToolbarSize)
using TTbrItemOptions = TSet<TTbrItemOption>;
// Options whose change resizes the views.
inline constexpr TTbrItemOptions tbLookOptions = {tboDefault, tboDropdownArrow, tboImageAboveCaption, tboToolbarStyle,
                                                  tboToolbarSize};

PUBLISHED_ENUM(TTbrItemDisplayMode, nbdmDefault, nbdmTextOnly, nbdmTextOnlyInMenus, nbdmImageAndText)

enum TTbrItemChangedAction {
  icInserted,
  icDeleting,
  icLinkChanged,
  icBeginUpdate,
  icEndUpdate,
  icRepaint,
  icResize,
  icRenamed,
  icSubmenuImages
};

// A subscriber's callback: Ancestor is the item where the change happened, Relayed whether
// that is not the notifying item; Index and Item as the action says (-1 / null otherwise).
using TTbrItemChangedProc = void (*)(void* Data, TTbrCustomItem* Ancestor, bool Relayed, TTbrItemChangedAction Action,
                                     int Index, TTbrCustomItem* Item);

using TTbrPopupEvent = std::function<void(TTbrCustomItem* Sender, bool FromLink)>;

// Makes the viewer of an item in a view (the stand-in for a viewer class).
using TTbrItemViewerClass = TTbrItemViewer* (*)(TTbrView* View, TTbrCustomItem* Item);

class TTbrPopupWindow;
// Makes the popup window of an item's submenu (the stand-in for a window class); the
// caller owns it.
using TTbrPopupWindowClass = TTbrPopupWindow* (*)(TComponent* Owner, TTbrView* ParentView, TTbrCustomItem* ParentItem);

// The link between an item and its action: an item property follows the action while it
// still equals the action's value.
class TTbrCustomItemActionLink : public TActionLink {
public:
  explicit TTbrCustomItemActionLink(TObject* AClient);
  std::string ClassName() const override { return "TTbrCustomItemActionLink"; }
  // The client must be an item; anything else leaves the link without one.
  void AssignClient(TObject* AClient);
  // Whether the item's OnClick is the action's OnExecute (set by the link, or the same
  // handler); only then does SetOnExecute replace it.
  bool IsOnExecuteLinked() const;
  void SetOnExecute(const TNotifyEvent& Value);
  bool IsCaptionLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHelpContextLinked() const override;
  bool IsHintLinked() const override;
  bool IsImageIndexLinked() const override;
  bool IsShortCutLinked() const override;
  bool IsVisibleLinked() const override;
  void SetCaption(const std::string& Value) override;
  void SetChecked(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetHelpContext(int Value) override;
  void SetHint(const std::string& Value) override;
  void SetImageIndex(int Value) override;
  void SetShortCut(WORD Value) override;
  void SetVisible(bool Value) override;

protected:
  // The action tells its links after every property change; each property already came
  // through its own setter above, which keeps what the program set otherwise.
  void Change() override {}
  TTbrCustomItem* FClient = nullptr;
};

// An image list's change link that remembers the list's size when last seen.
class TTbrImageChangeLink : public TChangeLink {
public:
  std::string ClassName() const override { return "TTbrImageChangeLink"; }
  int FLastWidth = 0;
  int FLastHeight = 0;
};

// One button or menu entry. It owns its children (freed with it, last first) and belongs
// to its owner component like any other; a child taken out with Delete belongs to the
// caller. Image lists, the action and the linked content item are referred to with free
// notification, never owned. Setters store the value and, when it changed, tell the views
// (repaint, or resize when the size may change). Misuse of the tree raises ETBItemError.
class TTbrCustomItem : public TComponent {
  friend class TTbrPopupMenu;  // streams its entries through the root item
  friend class TTbrCustomToolbar;  // likewise
public:
  explicit TTbrCustomItem(TComponent* AOwner);
  ~TTbrCustomItem() override;
  std::string ClassName() const override { return "TTbrCustomItem"; }

  // --- children
  int Count() const { return static_cast<int>(FItems.size()); }
  // ETBItemError "Toolbar item index out of range" unless 0 <= Index < Count.
  TTbrCustomItem* GetItem(int Index) const;
  TTbrCustomItem* Items(int Index) const { return GetItem(Index); }
  // Item becomes the child at Index (0..Count): ETBItemError "Toolbar item already inserted"
  // when it has a parent (or would become its own ancestor), the index error outside the range.
  void Insert(int Index, TTbrCustomItem* Item);
  void Add(TTbrCustomItem* Item) { Insert(Count(), Item); }
  // Detaches the child at Index (subscribers hear icDeleting first); the caller owns it
  // then. The index error outside the range.
  void Delete(int Index);
  // Delete of Item when it is a child; nothing otherwise.
  void Remove(TTbrCustomItem* Item);
  // The child's index, or -1.
  int IndexOf(const TTbrCustomItem* Item) const;
  // Moves a child inside one update bracket; the index error for NewIndex outside
  // 0..Count-1 (or a bad CurIndex).
  void Move(int CurIndex, int NewIndex);
  // Frees every child, last first.
  void Clear();

  // --- change notifications: a counted registration per (Callback, Data)
  // A subscriber may subscribe or unsubscribe while it is being told; Data is the
  // subscriber's and must stay valid until it unsubscribes.
  void SubscribeChanges(TTbrItemChangedProc Callback, void* Data);
  void UnsubscribeChanges(TTbrItemChangedProc Callback, void* Data);

  // --- behaviour
  // Tells the parent's subscribers that this item needs a repaint (or a resize).
  virtual void Changed(bool NeedResize);
  // Before a submenu opens: OnPopup, then a click unless the item is a split button.
  virtual void DoPopup(TTbrCustomItem* Sender, bool FromLink);
  // Enabled changed: a repaint.
  virtual void EnabledChanged();
  // The view whose hidden items a chevron lists (none for a plain item).
  virtual TTbrView* ChevronSourceView() { return nullptr; }
  // What makes the item's viewer in a view: the plain viewer (separators their own).
  virtual TTbrItemViewerClass ViewerClass(TTbrView* View);
  // The window a submenu of this item opens in (a plain TTbrPopupWindow).
  virtual TTbrPopupWindowClass PopupWindowClass();
  // Whether a view must replace an existing viewer of the item (never, here).
  virtual bool ViewerNeedsRecreate(TTbrItemViewer* Viewer) {
    (void)Viewer;
    return false;
  }
  // AutoCheck toggles Checked; then the action runs, or OnClick (see the item's rules).
  virtual void Click();
  // Brings the linked action up to date.
  virtual void InitiateAction();
  // Shortcut dispatch through the tree of a root item: true when an item was clicked.
  // Exceptions of OnPopup, OnClick and actions go to Application->HandleException.
  bool IsShortCut(TMessage& Message);
  // Before a submenu of this item opens: the linked content item, then this item, pop up.
  void PopupSubmenu();

  // The text after a tab in the caption, else the shortcut's name; empty without either.
  std::string ShortCutText() const;
  // The short part of the hint; with an action that supplies a shortcut and the
  // application's HintShortCuts, followed by " (shortcut)".
  std::string HintText() const;
  // LinkSubitems when set, else this item: the item whose children are shown.
  TTbrCustomItem* ContentItem() const { return FLinkSubitems ? FLinkSubitems : const_cast<TTbrCustomItem*>(this); }

  // --- properties
  TBasicAction* Action() const { return FActionLink ? FActionLink->Action() : nullptr; }
  void SetAction(TBasicAction* Value);
  TTbrCustomItemActionLink* ActionLink() const { return FActionLink.get(); }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // Checking an item of a group (GroupIndex not 0) unchecks its siblings of that group.
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  TTbrItemDisplayMode DisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TTbrItemDisplayMode Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // The options in effect: the parent's (with InheritOptions) less MaskOptions plus
  // Options; tboToolbarSize only with tboToolbarStyle.
  TTbrItemOptions ResolvedOptions() const { return FEffectiveOptions; }
  // A checked item joining a group unchecks the group's other items.
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TTbrItemTraits Traits() const { return FItemStyle; }
  // The items whose LinkSubitems is this one; null while there are none.
  TList* LinkingItems() const { return FLinkingItems; }
  TTbrItemOptions MaskOptions() const { return FMaskOptions; }
  void SetMaskOptions(TTbrItemOptions Value);
  TTbrItemOptions Options() const { return FOptions; }
  void SetOptions(TTbrItemOptions Value);
  bool InheritOptions() const { return FInheritOptions; }
  void SetInheritOptions(bool Value);
  // Setting OnClick by hand ends its following the action's OnExecute.
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Value);
  TTbrPopupEvent OnPopup;
  TTbrCustomItem* Parent() const { return FParent; }
  // The toolbar or popup menu owning a root item.
  void SetRootParentComponent(TComponent* Value) { FParentComponent = Value; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value) { FShortCut = Value; }
  TCustomImageList* SubMenuImages() const { return FSubMenuImages; }
  void SetSubMenuImages(TCustomImageList* Value);
  // Another item whose children this one shows (itself counts as none).
  TTbrCustomItem* LinkSubitems() const { return FLinkSubitems; }
  void SetLinkSubitems(TTbrCustomItem* Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // A split button: the face clicks, the arrow opens the submenu.
  bool DropdownCombo() const { return FItemStyle.Contains(tbtSplitButton); }
  void SetDropdownCombo(bool Value);

  // --- streaming
  bool HasParent() const override { return true; }
  // A property the action supplies is not written while it still follows the action.
  bool IsCaptionStored() const { return !FActionLink || !FActionLink->IsCaptionLinked(); }
  bool IsCheckedStored() const { return !FActionLink || !FActionLink->IsCheckedLinked(); }
  bool IsEnabledStored() const { return !FActionLink || !FActionLink->IsEnabledLinked(); }
  bool IsHelpContextStored() const { return !FActionLink || !FActionLink->IsHelpContextLinked(); }
  bool IsHintStored() const { return !FActionLink || !FActionLink->IsHintLinked(); }
  bool IsImageIndexStored() const { return !FActionLink || !FActionLink->IsImageIndexLinked(); }
  bool IsShortCutStored() const { return !FActionLink || !FActionLink->IsShortCutLinked(); }
  bool IsVisibleStored() const { return !FActionLink || !FActionLink->IsVisibleLinked(); }
  TComponent* GetParentComponent() const override;
  // A rename is told to the parent's subscribers (icRenamed).
  void SetName(const std::string& NewName) override;

protected:
  // The link class made for an action (the stand-in for a link class).
  virtual TTbrCustomItemActionLink* CreateActionLink();
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void SetChildOrder(TComponent* Child, int Order) override;
  void SetParentComponent(TComponent* Value) override;
  void Notify(TTbrItemChangedAction Action, int Index, TTbrCustomItem* Item);

  TTbrItemTraits FItemStyle = tbDefaultTraits;

private:
  friend class TTbrCustomItemActionLink;
  friend class TTbrItemContainerAccess;
  struct Subscriber {
    TTbrItemChangedProc Callback;
    void* Data;
    int RefCount;
  };
  void RecalcEffectiveOptions();
  bool ChangeImageList(TCustomImageList*& Field, std::unique_ptr<TTbrImageChangeLink>& Link, TCustomImageList* Value,
                       bool Submenu);
  void ImageListChanged(TTbrImageChangeLink* Link, bool Submenu);
  void UncheckGroupMates();
  bool OnClickIsActionExecute() const;

  std::unique_ptr<TTbrCustomItemActionLink> FActionLink;
  bool FAutoCheck = false;
  std::string FCaption;
  bool FChecked = false;
  TTbrItemDisplayMode FDisplayMode = nbdmDefault;
  bool FEnabled = true;
  TTbrItemOptions FEffectiveOptions;
  int FGroupIndex = 0;
  int FHelpContext = 0;
  std::string FHint;
  int FImageIndex = -1;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TTbrImageChangeLink> FImagesChangeLink;
  std::vector<TTbrCustomItem*> FItems;  // owned
  TList* FLinkingItems = nullptr;  // exists while not empty
  TTbrItemOptions FMaskOptions;
  TTbrItemOptions FOptions;
  bool FInheritOptions = true;
  std::unique_ptr<std::vector<Subscriber>> FNotifyList;  // exists while not empty
  TNotifyEvent FOnClick;
  bool FOnClickFromAction = false;  // OnClick holds the action's OnExecute
  TTbrCustomItem* FParent = nullptr;
  TComponent* FParentComponent = nullptr;
  TShortCut FShortCut = 0;
  TCustomImageList* FSubMenuImages = nullptr;
  std::unique_ptr<TTbrImageChangeLink> FSubMenuImagesChangeLink;
  TTbrCustomItem* FLinkSubitems = nullptr;
  bool FVisible = true;
};

// The properties every clickable item publishes.
// The properties an action supplies are written only while they differ from it.
#define TBR_ITEM_PUBLISHED_PROPERTIES                                                                                 \
  PUBLISHED_PROPERTY(Action, Action, SetAction), PUBLISHED_PROPERTY(AutoCheck, AutoCheck, SetAutoCheck),              \
      PUBLISHED_PROPERTY_STORED(Caption, Caption, SetCaption, IsCaptionStored),                                       \
      PUBLISHED_PROPERTY_STORED(Checked, Checked, SetChecked, IsCheckedStored),                                       \
      PUBLISHED_PROPERTY(DisplayMode, DisplayMode, SetDisplayMode),                                                   \
      PUBLISHED_PROPERTY_STORED(Enabled, Enabled, SetEnabled, IsEnabledStored),                                       \
      PUBLISHED_PROPERTY(GroupIndex, GroupIndex, SetGroupIndex),                                                      \
      PUBLISHED_PROPERTY_STORED(HelpContext, HelpContext, SetHelpContext, IsHelpContextStored),                       \
      PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored),                                                   \
      PUBLISHED_PROPERTY_STORED(ImageIndex, ImageIndex, SetImageIndex, IsImageIndexStored),                           \
      PUBLISHED_PROPERTY(Images, Images, SetImages),                                                                  \
      PUBLISHED_PROPERTY(InheritOptions, InheritOptions, SetInheritOptions),                                          \
      PUBLISHED_PROPERTY(MaskOptions, MaskOptions, SetMaskOptions), PUBLISHED_PROPERTY(Options, Options, SetOptions), \
      PUBLISHED_PROPERTY_STORED(ShortCut, ShortCut, SetShortCut, IsShortCutStored),                                   \
      PUBLISHED_PROPERTY_STORED(Visible, Visible, SetVisible, IsVisibleStored)

// A plain clickable item.
class TTbrItem : public TTbrCustomItem {
public:
  using TTbrCustomItem::TTbrCustomItem;
  std::string ClassName() const override { return "TTbrItem"; }
  PUBLISHED(TTbrItem, TTbrCustomItem, TBR_ITEM_PUBLISHED_PROPERTIES)
};

// An item with a submenu of its children (or of LinkSubitems' children).
class TTbrSubmenuItem : public TTbrCustomItem {
public:
  explicit TTbrSubmenuItem(TComponent* AOwner);
  std::string ClassName() const override { return "TTbrSubmenuItem"; }
  PUBLISHED(TTbrSubmenuItem, TTbrCustomItem, TBR_ITEM_PUBLISHED_PROPERTIES,
            PUBLISHED_PROPERTY(DropdownCombo, DropdownCombo, SetDropdownCombo),
            PUBLISHED_PROPERTY(LinkSubitems, LinkSubitems, SetLinkSubitems),
            PUBLISHED_PROPERTY(SubMenuImages, SubMenuImages, SetSubMenuImages))
};

// A separator line (or blank space); clicks go through it.
class TTbrSeparatorItem : public TTbrCustomItem {
public:
  explicit TTbrSeparatorItem(TComponent* AOwner);
  std::string ClassName() const override { return "TTbrSeparatorItem"; }
  TTbrItemViewerClass ViewerClass(TTbrView* View) override;
  // Drawn as empty space.
  bool Blank() const { return FBlank; }
  void SetBlank(bool Value);
  PUBLISHED(TTbrSeparatorItem, TTbrCustomItem, PUBLISHED_PROPERTY(Blank, Blank, SetBlank),
            PUBLISHED_PROPERTY(Hint, Hint, SetHint), PUBLISHED_PROPERTY(Visible, Visible, SetVisible))

private:
  bool FBlank = false;
};

// An item that places a control on a toolbar; the control shows itself.
class TTbrControlItem : public TTbrCustomItem {
public:
  explicit TTbrControlItem(TComponent* AOwner);
  // Stores Control (with a free notification) before the normal construction.
  TTbrControlItem(TComponent* AOwner, TControl* AControl);
  static TTbrControlItem* CreateControlItem(TComponent* AOwner, TControl* AControl) {
    return new TTbrControlItem(AOwner, AControl);
  }
  ~TTbrControlItem() override;
  std::string ClassName() const override { return "TTbrControlItem"; }
  // The control, referred to with free notification; the item frees it when the item goes
  // unless DontFreeControl.
  TControl* Control() const { return FControl; }
  void SetControl(TControl* Value);
  // The toolbar may keep the control when the item goes.
  bool DontFreeControl = false;
  PUBLISHED(TTbrControlItem, TTbrCustomItem, PUBLISHED_PROPERTY(Control, Control, SetControl))

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TControl* FControl = nullptr;
};

// The item a toolbar or popup menu owns; its children are the bar's buttons.
class TTbrRootItem : public TTbrCustomItem {
public:
  using TTbrCustomItem::TTbrCustomItem;
  std::string ClassName() const override { return "TTbrRootItem"; }
};

// Container classes that take streamed items: the callback adds Item to Container.
using TTbrItemContainerAddProc = void (*)(void* Data, TComponent* Container, TTbrCustomItem* Item);
using TTbrClassTest = bool (*)(const TObject* Obj);
// Counted per (class, callback, data); later registrations are searched first.
void TbrRegisterItemContainer(TTbrClassTest IsInstance, TTbrItemContainerAddProc Callback, void* Data);
void TbrUnregisterItemContainer(TTbrClassTest IsInstance, TTbrItemContainerAddProc Callback, void* Data);
// Registers the control-item class with the form reader (done once, by the first toolbar).
void TbrRegisterControlItemClass();
// Registers the other item classes with the form reader, so forms can make the items they
// name (once; later calls do nothing).
void TbrRegisterItemClasses();

// Posts a click of Item to the thread's click window; it runs once the current message is
// done (and every menu has closed). With PlayClickSound the "MenuCommand" sound plays
// first when the user's scheme has one. Freeing Item before then cancels the click.
void TbrPostClick(TTbrCustomItem* Item, bool PlayClickSound);

// Depth-first shortcut search below Start's content item; Topmost is the child of Start's
// content item whose subtree holds the result. Gives up beyond 25 linked levels.
TTbrCustomItem* FindShortCutItem(TTbrCustomItem* Start, TShortCut ShortCut, TTbrCustomItem*& Topmost);

namespace tbrtest {
// The thread's live items, pending click item and click window.
int LiveItemCount();
TTbrCustomItem* PendingClickItem();
HWND ClickWindow();
}  // namespace tbrtest
