// Owner-drawn menus with wide captions: an item tree of its own beside the framework's,
// merged partners that replace groups of items, radio groups, an exclusive default
// item, shortcuts and menu-character answers. Every native entry is owner-drawn: the
// menu's form hook measures and paints it in one of three looks, with images, check and
// radio signs, the item's own bitmap, HTML captions and right-to-left layout.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hue/HueHook.h"
#include "hue/controls/HTMLRender.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/SysUtils.h"

// Raised by the item tree; Message is one of "Menu Reinserted", "Out Of Resources",
// "Index Error", "Menu Not Found", "Group Index Too Low".
class EMenuError : public Exception {
public:
  using Exception::Exception;
};

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
enum TDrawStyle { tdsNormal, tdsOfficeXP, tdsWindowsXP };

class THueMenuItem;
class THueMenuCore;
// Sender, Source (null for the root item), Rebuild.
using THueMenuChangeEvent = std::function<void(THueMenuItem*, THueMenuItem*, bool)>;
// An item's own painting replaces the menu's; its own measuring adjusts the menu's.
using THueMenuDrawItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, RECT ARect, bool Selected)>;
using THueMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;

namespace huemenus {
// The link between a Hue menu item and its action (the unit's own, beside the framework's
// link of the same name): a property follows the action while it still equals the
// action's value. Hints are not passed through (only the item's ActionChange copies them).
class TMenuActionLink : public TActionLink {
public:
  // EInvalidCast unless the client is a THueMenuItem.
  explicit TMenuActionLink(TObject* AClient);
  std::string ClassName() const override { return "TMenuActionLink"; }
  bool IsOnExecuteLinked() const;
  void SetOnExecute(const TNotifyEvent& Value);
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
  void SetHelpContext(int Value) override;
  void SetImageIndex(int Value) override;
  void SetShortCut(WORD Value) override;
  void SetVisible(bool Value) override;

protected:
  THueMenuItem* FClient;
};
}  // namespace huemenus

// An entry with a wide caption. Children belong to their parent while linked: they are
// freed with it; Delete and Remove hand an item back to the caller. Not thread-safe
// (the GUI thread only).
class THueMenuItem : public TMenuItem {
public:
  explicit THueMenuItem(TComponent* AOwner);
  ~THueMenuItem() override;
  std::string ClassName() const override { return "THueMenuItem"; }

  const std::u16string& Caption() const { return FCaption; }
  void SetCaption(const std::u16string& Value);
  const std::u16string& Hint() const { return FHint; }
  // The framework's 8-bit hint gets the packed wide form.
  void SetHint(const std::u16string& Value);
  bool Checked() const { return FChecked; }
  // Checking a radio item unchecks the radio items of its parent in the same group.
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  // Disabling an item with an image (index above 0) prepares its disabled image;
  // enabling releases it.
  void SetEnabled(bool Value);
  bool Default() const { return FDefault; }
  // On clears Default of every sibling.
  void SetDefault(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  BYTE GroupIndex() const { return FGroupIndex; }
  // EMenuError "Group Index Too Low" when an earlier sibling has a higher one.
  void SetGroupIndex(BYTE Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TMenuBreak Break() const { return FBreak; }
  void SetBreak(TMenuBreak Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  bool IsLine() const { return FCaption == u"-"; }
  // The 16-bit identifier the native entry carries.
  WORD CommandId() const { return static_cast<WORD>(Command()); }

  // The item's own picture, made (empty, transparent) on first use.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* Value);
  bool HasBitmap() const { return FBitmap && !FBitmap->Empty(); }
  // The monochrome mask a disabled item with an image is drawn from (null when none).
  TBitmap* DisabledImage() const { return FDisabledImage.get(); }
  TCustomImageList* SubMenuImages() const { return FSubMenuImages; }
  void SetSubMenuImages(TCustomImageList* Value);

  TBasicAction* Action() const { return FActionLink ? FActionLink->Action() : nullptr; }
  // Null frees the link.
  void SetAction(TBasicAction* Value);
  huemenus::TMenuActionLink* ActionLink() const { return FActionLink.get(); }

  int GetCount() const { return static_cast<int>(FItems.size()); }
  // EMenuError "Index Error" outside 0..Count-1 or without children.
  THueMenuItem* GetItem(int Index) const;
  void Add(THueMenuItem* Item) { Insert(GetCount(), Item); }
  // EMenuError "Menu Reinserted" for an item that has a parent, "Group Index Too Low".
  void Insert(int Index, THueMenuItem* Item);
  // Unlinks the item; the caller owns it. EMenuError "Index Error".
  void Delete(int Index);
  // EMenuError "Menu Not Found" for an item that is not a child.
  void Remove(THueMenuItem* Item);
  // -1 for an item that is not a child.
  int IndexOf(const THueMenuItem* Item) const;
  THueMenuItem* Parent() const { return FParent; }
  int GetMenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
  void SetMenuIndex(int Value);  // clamped to 0..Count-1

  // Links a partner whose groups replace ours of the same group index (null: none).
  void SetMerged(THueMenuItem* Value);
  THueMenuItem* Merged() const { return FMerged; }
  // Walks our children and the merged partner's together by group index; the callback
  // stops the walk by answering true. Answers whether it was stopped.
  bool IterateMenus(const std::function<bool(THueMenuItem*)>& Proc) const;

  // The native menu (popup when the owning menu is a pop-up menu), built on demand.
  // EMenuError "Out Of Resources" when it cannot be made.
  HMENU GetHandle();
  void RebuildHandle();
  bool HasHandle() const { return FHandle != nullptr; }
  // Every item below rebuilds its native menu.
  void UpdateItems();
  // Nothing for a disabled item; an OnClick other than the action's alone, else the
  // action, else OnClick.
  void Click() override;
  void InitiateAction() override;
  void InitiateActions();
  // The menu of the root item (null for a loose tree).
  THueMenuCore* GetParentMenu() const;
  // A child of a main menu's root item: shown on the menu bar.
  bool IsMenuBarItem() const;

  // Streaming: children in order, the parent (an item or a menu's root), "ShortCutText".
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void SetChildOrder(TComponent* Child, int Order) override;
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  // Into a TCustomAction: enabled, help context, hint and caption, image index,
  // visible, OnExecute := OnClick.
  void AssignTo(TPersistent* Dest) const override;

  // Owner drawing (the menu's hook calls these; see HueMenus_Draw.cpp).
  // -1 for tdsOfficeXP, else 3 + the width of the image list, the bitmap or the check.
  int GetGutterWidth();
  void MeasureItem(TCanvas* ACanvas, int& Width, int& Height);
  void DrawItem(TCanvas* ACanvas, RECT ARect, bool Selected);
  // Draws, or with DT_CALCRECT measures into Rect, one text of the item.
  void DoDrawText(TCanvas* ACanvas, std::u16string Text, UINT Flags, bool Selected, RECT& Rect);

  TNotifyEvent OnClick;
  THueMenuChangeEvent OnChange;
  THueMenuDrawItemEvent OnDrawItem;
  THueMenuMeasureItemEvent OnMeasureItem;

protected:
  friend class THueMenuCore;
  friend class huemenus::TMenuActionLink;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void MenuChanged(bool Rebuild);
  void SubItemChanged(THueMenuItem* Sender, THueMenuItem* Source, bool Rebuild);
  void VerifyGroupIndex(int Position, BYTE Value);
  void AppendTo(HMENU Menu, bool RightToLeft);
  void PopulateMenu();
  void UpdateRadio();
  void PrepareDisabledImage();

private:
  std::u16string FCaption, FHint;
  bool FChecked = false, FEnabled = true, FDefault = false, FRadioItem = false, FVisible = true;
  BYTE FGroupIndex = 0;
  int FImageIndex = -1;
  int FHelpContext = 0;
  TMenuBreak FBreak = mbNone;
  TShortCut FShortCut = 0;
  HMENU FHandle = nullptr;
  std::vector<THueMenuItem*> FItems;
  THueMenuItem* FParent = nullptr;
  THueMenuItem* FMerged = nullptr;
  THueMenuItem* FMergedWith = nullptr;
  THueMenuChangeEvent FChangeHandler;
  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TBitmap> FDisabledImage;
  TCustomImageList* FSubMenuImages = nullptr;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  std::unique_ptr<huemenus::TMenuActionLink> FActionLink;
  bool FDestroying = false;
  bool FRebuildPending = false;
  // The menu of a root item (null for others).
  THueMenuCore* FMenu = nullptr;
};

// Declared for forms that name it; the two menus below do the work.
class THueMenu : public TMenu {
public:
  using TMenu::TMenu;
  std::string ClassName() const override { return "THueMenu"; }
};

// What the Hue main and pop-up menus share: the root item, the form hook, the look and
// font, HTML captions, finding items, shortcuts, menu characters and commands.
class THueMenuCore {
public:
  virtual ~THueMenuCore();
  THueMenuCore(const THueMenuCore&) = delete;
  THueMenuCore& operator=(const THueMenuCore&) = delete;

  THueMenuItem* Items() const { return FHueItems; }
  TDrawStyle DrawStyle() const { return FDrawStyle; }
  virtual void SetDrawStyle(TDrawStyle Value);
  bool RightToLeft() const { return FRightToLeft; }
  virtual void SetRightToLeft(bool Value);
  TFont* Font() const { return FFont.get(); }
  virtual void SetFont(const TFont* Value);
  bool SystemFont() const { return FSystemFont; }
  void SetSystemFont(bool Value);
  // HTML captions: the renderer exists while on.
  bool IsHTML() const { return FRender != nullptr; }
  void SetIsHTML(bool Value);
  THueHTMLRender* Render() const { return FRender.get(); }
  // Sender the menu, Src the picture's name, Image (null on entry) what to show.
  THueHTMLImageNeededEvent OnImageNeeded;

  // The image list the entries draw from (null: none).
  virtual TCustomImageList* MenuImages() const = 0;
  // Bar entries of a main menu are drawn as such.
  virtual bool IsMainMenu() const = 0;
  // DT_LEFT, DT_RIGHT or DT_CENTER for the captions.
  virtual UINT AlignmentFlag() const { return DT_LEFT; }
  // The menu as a component (the sender of its events).
  TComponent* MenuComponent() const { return FSelf; }

  // Kind 0: command identifier, 1: native submenu, 2: shortcut. Depth-first, merged
  // partners included; null when none.
  THueMenuItem* FindItem(UINT Value, int Kind) const;
  // The WM_MENUCHAR answer for Ch typed in the native menu Menu: (code << 16) + position.
  LRESULT ProcessMenuChar(WORD Ch, HMENU Menu);
  // False for a separator or an unknown identifier.
  bool DispatchCommand(UINT ACommand);
  // False when no item owns AMenu (the items' actions are still brought up to date).
  bool DispatchPopup(HMENU AMenu);
  // Every item rebuilds its native menu.
  void UpdateItems();
  // Copies the system menu font into Font (bold above weight 400).
  void LoadSystemFont();

  // The form or frame whose window receives the menu's messages through the hook.
  void SetOwnerControl(TWinControl* Value);

  // Width and height of an item's owner-drawn entry, measured on Canvas with the menu's font.
  void MeasureMenuItem(THueMenuItem* Item, TCanvas* Canvas, int& Width, int& Height);
  // Paints an item into DC at R with colours prepared by style and state (ODS_ bits).
  void DrawMenuItem(THueMenuItem* Item, HDC DC, const RECT& R, UINT State);

protected:
  THueMenuCore(TComponent* Self, bool Popup);
  // Runs the shortcut's item (and its chain of enabled ancestors); true when found.
  bool HueIsShortCut(TMessage& Message);
  // Brush, pen and font colours of an entry by look and state.
  virtual void PrepareColors(THueMenuItem* Item, TCanvas* Canvas, UINT State) = 0;
  // The form's messages before the form: owner drawing, commands, menu characters, help.
  virtual void FormHookProc(TMessage& Msg, bool& Handled);
  void SelectMenuFont(TCanvas* Canvas);

  THueMenuItem* FHueItems;
  THueHook FHook{nullptr};
  TComponent* FSelf;
  TWinControl* FOwnerControl = nullptr;
  TDrawStyle FDrawStyle = tdsNormal;
  bool FRightToLeft = false;
  bool FSystemFont = true;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<THueHTMLRender> FRender;
};

// A pop-up menu whose items are owner-drawn THueMenuItems.
class THuePopupMenu : public TPopupMenu, public THueMenuCore {
public:
  explicit THuePopupMenu(TComponent* AOwner);
  ~THuePopupMenu() override;
  std::string ClassName() const override { return "THuePopupMenu"; }
  HMENU Handle() override { return FHueItems->GetHandle(); }
  using THueMenuCore::DispatchCommand;
  using THueMenuCore::DispatchPopup;
  using THueMenuCore::FindItem;
  using THueMenuCore::Items;
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCustomImageList* MenuImages() const override { return FImages; }
  bool IsMainMenu() const override { return false; }
  UINT AlignmentFlag() const override;

  bool IsShortCut(TMessage& Message) override { return HueIsShortCut(Message); }
  // OnPopup, a fresh native menu, then the native tracking owned by the owner's window
  // (nothing without one). The chosen item is clicked through the hooked WM_COMMAND.
  void Popup(int X, int Y) override;
  void Loaded() override;
  // Streamed items go to Items.
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

protected:
  void PrepareColors(THueMenuItem* Item, TCanvas* Canvas, UINT State) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TCustomImageList* FImages = nullptr;
  POINT FPopupPoint{};
};

// The menu row of a form. The window layer keeps the menu of a window but draws no menu
// bar: the form's hook still measures and paints the entries when asked.
class THueMainMenu : public TMainMenu, public THueMenuCore {
public:
  explicit THueMainMenu(TComponent* AOwner);
  ~THueMainMenu() override;
  std::string ClassName() const override { return "THueMainMenu"; }
  using THueMenuCore::DispatchCommand;
  using THueMenuCore::DispatchPopup;
  using THueMenuCore::FindItem;
  using THueMenuCore::Items;
  // The native menu; attaches it to the owner form's window on first use.
  HMENU Handle() override;
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCustomImageList* MenuImages() const override { return FImages; }
  bool IsMainMenu() const override { return true; }
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value);
  void SetDrawStyle(TDrawStyle Value) override;
  void SetRightToLeft(bool Value) override;
  void SetFont(const TFont* Value) override;
  void SetSystemFont(bool Value);
  // The form whose window shows the menu (the first form among the owners).
  TWinControl* OwnerForm() const { return FOwnerControl; }
  // The last text form of the menu bar: caption, "$" disabled, "@" break, "#" grayed, ";".
  const std::u16string& MenuStateText() const { return FMenuState; }

  bool IsShortCut(TMessage& Message) override { return HueIsShortCut(Message); }
  void Loaded() override;
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  // Tells the window of a change of the bar; redraws it when its text form changed.
  void MenuChanged(TObject* Sender, THueMenuItem* Source, bool Rebuild);
  TNotifyEvent OnChange;

protected:
  void PrepareColors(THueMenuItem* Item, TCanvas* Canvas, UINT State) override;
  void FormHookProc(TMessage& Msg, bool& Handled) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  bool MenuStateChanged();
  void Reattach();
  HWND WindowHandle() const;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  bool FOwnerDraw = false;
  std::u16string FMenuState;
};

// The shortcut of a key message: key + 0x2000 Shift + 0x4000 Ctrl + 0x8000 Alt bit.
TShortCut HueShortCutOfMessage(const TMessage& Message);

// The handle of the system menu font: the non-client metrics' menu font, or the stock
// system font when they cannot be read. The caller deletes it.
HFONT GetMenuFont();

// A monochrome mask of image Index of the list (black where the image is not white);
// nothing when Mask exists.
void MakeDisabledMask(TCustomImageList* ImageList, int Index, std::unique_ptr<TBitmap>& Mask);
// The mask embossed: highlight one pixel down-right, then shadow, through raster
// operation 0xE20746 (brush where the mask is black, the canvas elsewhere).
void DrawDisabledImage(TCanvas* Canvas, int X, int Y, TBitmap* Mask);
// Pure white becomes RGB(254,254,254), everything else the button shadow colour.
void MakeShadowBitmap(TBitmap* Bitmap);

// Measuring of a separator, width and height in and out: 7 (tdsNormal) or 2, plus 3 off
// the menu bar; width 0.
void HueMeasureSeparator(TDrawStyle Style, bool OnBar, int& Width, int& Height);
