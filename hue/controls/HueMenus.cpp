#include "hue/controls/HueMenus.h"

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/rtl/TypInfo.h"

namespace hue_menus_detail {
[[noreturn]] void RaiseMenu(const char* Text) { throw EMenuError(Text); }
}  // namespace hue_menus_detail
using hue_menus_detail::RaiseMenu;
using typinfo::WideToUtf8;

THueMenuItem::THueMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}

THueMenuItem::~THueMenuItem() {
  FDestroying = true;
  if (FParent) FParent->Remove(this);
  while (!FItems.empty()) {
    THueMenuItem* c = FItems.back();
    FItems.pop_back();
    c->FParent = nullptr;
    c->FChangeHandler = nullptr;
    delete c;
  }
  SetMerged(nullptr);
  if (FMergedWith) FMergedWith->FMerged = nullptr;
  if (FHandle) DestroyMenu(FHandle);
}

void THueMenuItem::SetCaption(const std::u16string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  TMenuItem::SetCaption(WideToUtf8(Value));
  MenuChanged(true);
}

void THueMenuItem::SetHint(const std::u16string& Value) {
  FHint = Value;
  TMenuItem::SetHint(WideToUtf8(Value));
}

void THueMenuItem::UpdateRadio() {
  if (!FParent || !FRadioItem || !FChecked) return;
  for (THueMenuItem* s : FParent->FItems)
    if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex && s->FChecked) {
      s->FChecked = false;
      if (FParent->FHandle) CheckMenuItem(FParent->FHandle, s->CommandId(), MF_BYCOMMAND | MF_UNCHECKED);
    }
}

void THueMenuItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  if (FParent && FParent->FHandle)
    CheckMenuItem(FParent->FHandle, CommandId(), MF_BYCOMMAND | (Value ? MF_CHECKED : MF_UNCHECKED));
  UpdateRadio();
}

void THueMenuItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  if (!FItems.empty() || (FParent && FParent->FMergedWith)) {
    MenuChanged(true);
    return;
  }
  if (FParent && FParent->FHandle)
    EnableMenuItem(FParent->FHandle, CommandId(), MF_BYCOMMAND | (Value ? MF_ENABLED : MF_GRAYED));
  MenuChanged(false);
}

void THueMenuItem::SetDefault(bool Value) {
  if (FDefault == Value) return;
  if (Value && FParent)
    for (THueMenuItem* s : FParent->FItems) s->FDefault = false;
  FDefault = Value;
  MenuChanged(true);
}

void THueMenuItem::SetRadioItem(bool Value) {
  if (FRadioItem == Value) return;
  FRadioItem = Value;
  UpdateRadio();
  MenuChanged(true);
}

void THueMenuItem::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  MenuChanged(true);
}

void THueMenuItem::SetGroupIndex(BYTE Value) {
  if (FGroupIndex == Value) return;
  if (FParent) FParent->VerifyGroupIndex(FParent->IndexOf(this), Value);
  FGroupIndex = Value;
  UpdateRadio();
}

void THueMenuItem::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  MenuChanged(true);
}

void THueMenuItem::SetBreak(TMenuBreak Value) {
  if (FBreak == Value) return;
  FBreak = Value;
  MenuChanged(true);
}

void THueMenuItem::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  FShortCut = Value;
  TMenuItem::SetShortCut(Value);
  MenuChanged(true);
}

THueMenuItem* THueMenuItem::GetItem(int Index) const {
  if (Index < 0 || Index >= GetCount()) RaiseMenu("Index Error");
  return FItems[static_cast<size_t>(Index)];
}

int THueMenuItem::IndexOf(const THueMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void THueMenuItem::VerifyGroupIndex(int Position, BYTE Value) {
  for (int i = 0; i < GetCount(); ++i) {
    THueMenuItem* c = FItems[static_cast<size_t>(i)];
    if (i < Position) {
      if (c->FGroupIndex > Value) RaiseMenu("Group Index Too Low");
    } else if (c->FGroupIndex < Value) {
      c->FGroupIndex = Value;
    }
  }
}

void THueMenuItem::Insert(int Index, THueMenuItem* Item) {
  if (Item->FParent) RaiseMenu("Menu Reinserted");
  if (Index < 0 || Index > GetCount()) RaiseMenu("Index Error");
  if (Index > 0) {
    BYTE before = FItems[static_cast<size_t>(Index - 1)]->FGroupIndex;
    if (before > Item->FGroupIndex) Item->FGroupIndex = before;
  }
  VerifyGroupIndex(Index, Item->FGroupIndex);
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Item->FChangeHandler = [this](THueMenuItem* S, THueMenuItem* Src, bool R) { SubItemChanged(S, Src, R); };
  if (FHandle) RebuildHandle();
  MenuChanged(GetCount() == 1);
}

void THueMenuItem::Delete(int Index) {
  if (Index < 0 || Index >= GetCount()) RaiseMenu("Index Error");
  THueMenuItem* c = FItems[static_cast<size_t>(Index)];
  FItems.erase(FItems.begin() + Index);
  c->FParent = nullptr;
  c->FChangeHandler = nullptr;
  if (FHandle) RebuildHandle();
  MenuChanged(FItems.empty());
}

void THueMenuItem::Remove(THueMenuItem* Item) {
  int i = IndexOf(Item);
  if (i < 0) RaiseMenu("Menu Not Found");
  Delete(i);
}

void THueMenuItem::SetMenuIndex(int Value) {
  if (!FParent) return;
  THueMenuItem* p = FParent;
  int count = p->GetCount();
  Value = std::clamp(Value, 0, count - 1);
  if (Value == p->IndexOf(this)) return;
  p->Remove(this);
  p->Insert(Value, this);
}

void THueMenuItem::SetMerged(THueMenuItem* Value) {
  if (FMerged == Value) return;
  if (FMerged) FMerged->FMergedWith = nullptr;
  FMerged = Value;
  if (FMerged) FMerged->FMergedWith = this;
  if (!FDestroying) RebuildHandle();
}

bool THueMenuItem::IterateMenus(const std::function<bool(THueMenuItem*)>& Proc) const {
  const std::vector<THueMenuItem*> none;
  const std::vector<THueMenuItem*>& own = FItems;
  const std::vector<THueMenuItem*>& other = FMerged ? FMerged->FItems : none;
  size_t i = 0, j = 0;
  while (i < own.size() || j < other.size()) {
    int g1 = i < own.size() ? own[i]->FGroupIndex : 255;
    int g2 = j < other.size() ? other[j]->FGroupIndex : 255;
    // On equal group indexes the partner's items stand in for ours.
    bool fromOther = g2 <= g1;
    int g = fromOther ? g2 : g1;
    const std::vector<THueMenuItem*>& side = fromOther ? other : own;
    size_t& k = fromOther ? j : i;
    while (k < side.size() && side[k]->FGroupIndex == g)
      if (Proc(side[k++])) return true;
    while (i < own.size() && own[i]->FGroupIndex == g) ++i;
    while (j < other.size() && other[j]->FGroupIndex == g) ++j;
  }
  return false;
}

void THueMenuItem::MenuChanged(bool Rebuild) {
  THueMenuItem* source = FParent ? this : nullptr;
  if (FChangeHandler) FChangeHandler(this, source, Rebuild);
  if (OnChange) OnChange(this, source, Rebuild);
}

void THueMenuItem::SubItemChanged(THueMenuItem*, THueMenuItem* Source, bool Rebuild) {
  if (Rebuild && (FHandle || FMergedWith)) RebuildHandle();
  if (FParent && FChangeHandler) FChangeHandler(this, Source, false);
}

HMENU THueMenuItem::GetHandle() {
  if (!FHandle) {
    bool popup = FMenu != nullptr || (FParent != nullptr);
    FHandle = popup ? CreatePopupMenu() : CreateMenu();
    if (!FHandle) RaiseMenu("Out Of Resources");
    PopulateMenu();
  }
  return FHandle;
}

void THueMenuItem::PopulateMenu() {
  bool rtl = false;
  for (const THueMenuItem* r = this; r; r = r->FParent)
    if (r->FMenu) rtl = r->FMenu->RightToLeft();
  IterateMenus([&](THueMenuItem* c) {
    c->AppendTo(FHandle, rtl);
    return false;
  });
}

void THueMenuItem::AppendTo(HMENU Menu, bool RightToLeft) {
  if (!FVisible) return;
  std::string text = WideToUtf8(FCaption);
  if (FItems.empty() && FShortCut != 0 && !IsLine()) text += "\t" + ShortCutToText(FShortCut);
  MENUITEMINFOA mii;
  mii.fMask = 0x3F;
  // Every entry is drawn by its owner; the text stays for the menu-character search.
  mii.fType = MFT_OWNERDRAW;
  if (IsLine()) mii.fType |= MFT_SEPARATOR;
  if (FRadioItem) mii.fType |= MFT_RADIOCHECK;
  if (FBreak == mbBreak) mii.fType |= MFT_MENUBREAK;
  if (FBreak == mbBarBreak) mii.fType |= MFT_MENUBARBREAK;
  if (RightToLeft) mii.fType |= MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
  mii.fState = (FChecked ? MFS_CHECKED : 0) | (FEnabled ? 0 : MFS_GRAYED) | (FDefault ? MFS_DEFAULT : 0);
  mii.wID = CommandId();
  mii.hSubMenu = FItems.empty() ? nullptr : GetHandle();
  mii.dwTypeData = text.data();
  mii.cch = static_cast<UINT>(text.size());
  InsertMenuItemA(Menu, static_cast<UINT>(GetMenuItemCount(Menu)), TRUE, &mii);
}

void THueMenuItem::RebuildHandle() {
  if (FDestroying) return;
  if (FMergedWith) {
    FMergedWith->RebuildHandle();
    return;
  }
  if (!FHandle) return;
  // Sub-menus are kept: they belong to their items.
  while (GetMenuItemCount(FHandle) > 0) RemoveMenu(FHandle, 0, MF_BYPOSITION);
  PopulateMenu();
  MenuChanged(false);
}

void THueMenuItem::Click() {
  if (!FEnabled) return;
  if (OnClick) {
    OnClick(this);
    return;
  }
  if (Action()) Action()->Execute();
}

void THueMenuItem::InitiateActions() {
  for (THueMenuItem* c : FItems) c->InitiateAction();
}

// ---------------------------------------------------------------------------------

THuePopupMenu::THuePopupMenu(TComponent* AOwner) : TPopupMenu(AOwner), FHueItems(new THueMenuItem(nullptr)) {
  FHueItems->FMenu = this;
  FHook.OnBeforeProcess = [this](TObject*, TMessage& Msg, bool& Handled) { FormHookProc(Msg, Handled); };
}

THuePopupMenu::~THuePopupMenu() {
  FHook.SetActive(false);
  delete FHueItems;
}

void THuePopupMenu::SetOwnerControl(TWinControl* Value) {
  FHook.SetActive(false);
  FOwnerControl = Value;
  FHook.SetControl(Value);
  if (Value) FHook.SetActive(true);
}

void THuePopupMenu::Popup(int X, int Y) {
  DoPopup(this);
  HMENU h = FHueItems->GetHandle();
  FHueItems->RebuildHandle();
  if (!FOwnerControl) return;
  static const UINT kAlign[2][3] = {{TPM_LEFTALIGN, TPM_RIGHTALIGN, TPM_CENTERALIGN},
                                    {TPM_RIGHTALIGN, TPM_LEFTALIGN, TPM_CENTERALIGN}};
  UINT flags = kAlign[FRightToLeft ? 1 : 0][Alignment()] | (TrackButton() == tbRightButton ? TPM_RIGHTBUTTON : 0);
  TrackPopupMenu(h, flags, X, Y, 0, FOwnerControl->Handle(), nullptr);
}

void THuePopupMenu::MeasureItem(THueMenuItem* Item, TCanvas* Canvas, int& Width, int& Height) const {
  if (Item->IsLine()) {
    HueMeasureSeparator(FDrawStyle, false, Width, Height);
    return;
  }
  Width = 0;
  Height = 0;
  int glyph = 0;
  bool hasGlyph = false;
  if (FDrawStyle == tdsOfficeXP) {
    hasGlyph = true;
  } else {
    Width = GetSystemMetrics(SM_CXMENUCHECK);
    Height = GetSystemMetrics(SM_CYMENUCHECK);
  }
  glyph = Width;
  if (Item->Checked() && !hasGlyph) {
    Width += 16;
    glyph += 16;
  }
  Height += 3;
  std::u16string text = Item->Caption();
  if (Item->ShortCut()) text += u" " + typinfo::Utf8ToWide(ShortCutToText(Item->ShortCut()));
  SIZE ext{};
  GetTextExtentPoint32W(Canvas->Handle(), reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<int>(text.size()),
                        &ext);
  Width += ext.cx;
  Height = std::max(Height, static_cast<int>(ext.cy));
  Width += GetSystemMetrics(SM_CXMENUCHECK);
  if (!hasGlyph && Item->Checked()) {
    Width += 16;
    glyph += 16;
  }
  if (FDrawStyle == tdsOfficeXP) Width += Height - glyph;
}

void THuePopupMenu::FormHookProc(TMessage& Msg, bool& Handled) {
  switch (Msg.Msg) {
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Msg.LParam);
      if (!mis || mis->CtlType != ODT_MENU) return;
      THueMenuItem* item = FindItem(mis->itemID, 0);
      if (!item) return;
      TControlCanvas canvas;
      canvas.SetControl(FOwnerControl);
      HFONT font = HueMenuFont(false);
      HGDIOBJ oldFont = SelectObject(canvas.Handle(), font);
      int w = 0, h = 0;
      MeasureItem(item, &canvas, w, h);
      mis->itemWidth = static_cast<UINT>(w);
      mis->itemHeight = static_cast<UINT>(h);
      SelectObject(canvas.Handle(), oldFont);
      DeleteObject(font);
      Handled = true;
      return;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Msg.LParam);
      if (!dis || dis->CtlType != ODT_MENU) return;
      THueMenuItem* item = FindItem(dis->itemID, 0);
      if (!item) return;
      // Drawn off-screen and copied, so the entry never flickers half-painted.
      RECT r = dis->rcItem;
      int w = r.right - r.left, h = r.bottom - r.top;
      if (w > 0 && h > 0) {
        HDC mem = CreateCompatibleDC(dis->hDC);
        HBITMAP bm = CreateCompatibleBitmap(dis->hDC, w, h);
        HGDIOBJ old = SelectObject(mem, bm);
        DrawItem(item, mem, RECT{0, 0, w, h}, (dis->itemState & ODS_SELECTED) != 0);
        BitBlt(dis->hDC, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bm);
        DeleteDC(mem);
      }
      Handled = true;
      return;
    }
    case WM_COMMAND:
      if (DispatchCommand(static_cast<UINT>(Msg.WParam & 0xFFFF))) Handled = true;
      return;
    case WM_INITMENUPOPUP:
      DispatchPopup(reinterpret_cast<HMENU>(Msg.WParam));
      return;
    case WM_MENUCHAR:
      Msg.Result = ProcessMenuChar(static_cast<WORD>(Msg.WParam & 0xFFFF), reinterpret_cast<HMENU>(Msg.LParam));
      Handled = Msg.Result != 0;
      return;
    default:
      return;
  }
}

namespace hue_menus_detail {
THueMenuItem* FindIn(THueMenuItem* Root, UINT Value, int Kind) {
  THueMenuItem* found = nullptr;
  Root->IterateMenus([&](THueMenuItem* c) {
    bool hit = (Kind == 0 && c->CommandId() == Value) ||
               (Kind == 1 && c->HasHandle() && reinterpret_cast<UINT_PTR>(c->GetHandle()) == Value) ||
               (Kind == 2 && c->ShortCut() != 0 && c->ShortCut() == Value);
    if (hit) found = c;
    else found = FindIn(c, Value, Kind);
    return found != nullptr;
  });
  return found;
}
}  // namespace hue_menus_detail

THueMenuItem* THuePopupMenu::FindItem(UINT Value, int Kind) const {
  return hue_menus_detail::FindIn(FHueItems, Value, Kind);
}

TShortCut HueShortCutOfMessage(const TMessage& Message) {
  TShortCut s = static_cast<TShortCut>(Message.WParam & 0xFF);
  if (GetKeyState(VK_SHIFT) < 0) s += scShift;
  if (GetKeyState(VK_CONTROL) < 0) s += scCtrl;
  if (Message.LParam & 0x20000000) s += scAlt;
  return s;
}

bool THuePopupMenu::IsShortCut(TMessage& Message) {
  TShortCut sc = HueShortCutOfMessage(Message);
  THueMenuItem* item = FindItem(sc, 2);
  if (!item) return false;
  while (item) {
    std::vector<THueMenuItem*> chain;
    for (THueMenuItem* p = item; p && p != FHueItems; p = p->Parent()) chain.insert(chain.begin(), p);
    THueMenuItem* again = nullptr;
    for (THueMenuItem* p : chain) {
      if (!p->Enabled()) return true;
      try {
        p->InitiateActions();
        p->Click();
      } catch (...) {
        Application->HandleException(this);
      }
      // A click may have changed the item's shortcut: look it up again.
      if (p != item && item->ShortCut() != sc) {
        again = FindItem(sc, 2);
        break;
      }
    }
    item = again;
  }
  return true;
}

LRESULT THuePopupMenu::ProcessMenuChar(WORD Ch, HMENU Menu) {
  THueMenuItem* owner = Menu == FHueItems->GetHandle() ? FHueItems : FindItem(reinterpret_cast<UINT_PTR>(Menu), 1);
  if (!owner) return 0;
  std::vector<THueMenuItem*> pos;
  owner->IterateMenus([&](THueMenuItem* c) {
    if (c->Visible()) pos.push_back(c);
    return false;
  });
  int first = -1, afterHilite = -1, hilite = -1;
  WORD code = 0;
  bool close = false;
  for (int i = 0; i < static_cast<int>(pos.size()); ++i) {
    if (!IsAccel(Ch, WideToUtf8(pos[static_cast<size_t>(i)]->Caption()))) continue;
    if (!pos[static_cast<size_t>(i)]->Enabled()) {
      if (code == 0) close = true;
      continue;
    }
    if (code == 0) {
      code = MNC_EXECUTE;
      first = i;
    } else {
      code = MNC_SELECT;
    }
    if (GetMenuState(Menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) hilite = i;
    else if (hilite >= 0 && afterHilite < 0) afterHilite = i;
  }
  if (code == 0 && close) return static_cast<LRESULT>(MNC_CLOSE) << 16;
  if (code == 0) {
    // No accelerator matched: the first letter of captions without one.
    std::u16string lower(1, static_cast<char16_t>(Ch));
    for (int i = 0; i < static_cast<int>(pos.size()); ++i) {
      const std::u16string& c = pos[static_cast<size_t>(i)]->Caption();
      if (c.empty() || c.find(u'&') != std::u16string::npos) continue;
      if (AnsiUpperCase(WideToUtf8(c.substr(0, 1))) != AnsiUpperCase(WideToUtf8(lower))) continue;
      if (!pos[static_cast<size_t>(i)]->Enabled()) return static_cast<LRESULT>(MNC_CLOSE) << 16;
      return (static_cast<LRESULT>(MNC_EXECUTE) << 16) + i;
    }
    return 0;
  }
  int at = code == MNC_EXECUTE ? first : (afterHilite >= 0 ? afterHilite : first);
  return (static_cast<LRESULT>(code) << 16) + at;
}

bool THuePopupMenu::DispatchCommand(UINT ACommand) {
  THueMenuItem* item = FindItem(ACommand & 0xFFFF, 0);
  if (!item || item->IsLine()) return false;
  item->Click();
  return true;
}

bool THuePopupMenu::DispatchPopup(HMENU AMenu) {
  THueMenuItem* item = FindItem(reinterpret_cast<UINT_PTR>(AMenu), 1);
  if (!item) {
    FHueItems->InitiateActions();
    return false;
  }
  item->InitiateActions();
  item->Click();
  return true;
}

void HueMeasureSeparator(TDrawStyle Style, bool OnBar, int& Width, int& Height) {
  Width = 0;
  Height = Style == tdsNormal ? 7 : 2;
  if (!OnBar) Height += 3;
}
