// Owner-drawn menus with wide captions: an item tree of its own beside the framework's,
// merged partners that replace groups of items, radio groups, an exclusive default
// item, shortcuts and menu-character answers. Every native entry is owner-drawn.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hue/HueHook.h"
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
// Sender, Source (null for the root item), Rebuild.
using THueMenuChangeEvent = std::function<void(THueMenuItem*, THueMenuItem*, bool)>;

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
  void SetHint(const std::u16string& Value);
  bool Checked() const { return FChecked; }
  // Checking a radio item unchecks the radio items of its parent in the same group.
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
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
  bool IsLine() const { return FCaption == u"-"; }
  // The 16-bit identifier the native entry carries.
  WORD CommandId() const { return static_cast<WORD>(Command()); }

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
  // Nothing for a disabled item; OnClick, or else the action.
  void Click() override;
  void InitiateActions();

  TNotifyEvent OnClick;
  THueMenuChangeEvent OnChange;

protected:
  friend class THuePopupMenu;
  void MenuChanged(bool Rebuild);
  void SubItemChanged(THueMenuItem* Sender, THueMenuItem* Source, bool Rebuild);
  void VerifyGroupIndex(int Position, BYTE Value);
  void AppendTo(HMENU Menu, bool RightToLeft);
  void PopulateMenu();
  void UpdateRadio();

private:
  std::u16string FCaption, FHint;
  bool FChecked = false, FEnabled = true, FDefault = false, FRadioItem = false, FVisible = true;
  BYTE FGroupIndex = 0;
  int FImageIndex = -1;
  TMenuBreak FBreak = mbNone;
  TShortCut FShortCut = 0;
  HMENU FHandle = nullptr;
  std::vector<THueMenuItem*> FItems;
  THueMenuItem* FParent = nullptr;
  THueMenuItem* FMerged = nullptr;
  THueMenuItem* FMergedWith = nullptr;
  THueMenuChangeEvent FChangeHandler;
  bool FDestroying = false;

public:
  // The menu of a root item (null for others).
  class THuePopupMenu* FMenu = nullptr;
};

// A pop-up menu whose items are owner-drawn THueMenuItems.
class THuePopupMenu : public TPopupMenu {
public:
  explicit THuePopupMenu(TComponent* AOwner);
  ~THuePopupMenu() override;
  std::string ClassName() const override { return "THuePopupMenu"; }
  THueMenuItem* Items() const { return FHueItems; }
  TDrawStyle DrawStyle() const { return FDrawStyle; }
  void SetDrawStyle(TDrawStyle Value) { FDrawStyle = Value; }
  bool RightToLeft() const { return FRightToLeft; }
  void SetRightToLeft(bool Value) { FRightToLeft = Value; }
  HMENU Handle() override { return FHueItems->GetHandle(); }

  // Kind 0: command identifier, 1: native submenu, 2: shortcut. Depth-first, merged
  // partners included; null when none.
  THueMenuItem* FindItem(UINT Value, int Kind) const;
  // Runs the shortcut's item (and its chain of enabled ancestors); true when found.
  bool IsShortCut(TMessage& Message) override;
  // The WM_MENUCHAR answer for Ch typed in the native menu Menu: (code << 16) + position.
  LRESULT ProcessMenuChar(WORD Ch, HMENU Menu);
  // False for a separator or an unknown identifier.
  bool DispatchCommand(UINT ACommand);
  bool DispatchPopup(HMENU AMenu);

  // The form or frame whose window receives the menu's messages (command, popup init,
  // menu character, measuring) through a hook; null detaches.
  TWinControl* OwnerControl() const { return FOwnerControl; }
  void SetOwnerControl(TWinControl* Value);
  // OnPopup, a fresh native menu, then the native tracking owned by the owner's window
  // (nothing without one). The chosen item is clicked through the hooked WM_COMMAND.
  void Popup(int X, int Y) override;
  // Width and height of an item's owner-drawn entry, measured with the canvas's font.
  void MeasureItem(THueMenuItem* Item, TCanvas* Canvas, int& Width, int& Height) const;
  // Paints an item into DC at R (its own rectangle), colours prepared by style and state.
  void DrawItem(THueMenuItem* Item, HDC DC, const RECT& R, bool Selected) const;

private:
  void FormHookProc(TMessage& Msg, bool& Handled);
  THueMenuItem* FHueItems;
  THueHook FHook{nullptr};
  TWinControl* FOwnerControl = nullptr;
  TDrawStyle FDrawStyle = tdsNormal;
  bool FRightToLeft = false;
};

// The shortcut of a key message: key + 0x2000 Shift + 0x4000 Ctrl + 0x8000 Alt bit.
TShortCut HueShortCutOfMessage(const TMessage& Message);

// The system menu font (bold for a default item); the caller deletes it.
HFONT HueMenuFont(bool Bold);

// Measuring of an item, width and height in and out (the canvas-free part: separators).
// Separator: 7 (tdsNormal) or 2, plus 3 off the menu bar; width 0.
void HueMeasureSeparator(TDrawStyle Style, bool OnBar, int& Width, int& Height);
