// Owner-drawn wide menus: the item tree, action links, merging, radio groups, drawing and measuring
// items and menu-character answers.
#include "hue/controls/HueMenus.h"

#include <algorithm>

#include "hue/HueVCLUtils.h"
#include "hue/controls/HueHintWnd.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser_Controls.h"
#include "platform/rtl/TypInfo.h"

namespace hue_menus_detail {
[[noreturn]] void RaiseMenu(const char* Text) { throw EMenuError(Text); }
// Moves an image-list field to Value: change link and free notification go along.
void MoveImageList(TCustomImageList*& Field, TCustomImageList* Value, std::unique_ptr<TChangeLink>& Link,
                   TComponent* Self, const TNotifyEvent& OnChange) {
  // The old list is detached while Field still points to it. The link is created for the first
  // non-null list and then reused, so OnChange is fixed by that first call. Passing null leaves
  // the link in place but registered with no list.
  if (Field) {
    Field->UnRegisterChanges(Link.get());
    Field->RemoveFreeNotification(Self);
  }
  Field = Value;
  if (!Value) return;
  if (!Link) {
    Link = std::make_unique<TChangeLink>();
    Link->OnChange = OnChange;
  }
  Value->RegisterChanges(Link.get());
  Value->FreeNotification(Self);
}
// Gives null for an action that is not a TCustomAction. The link tests below dereference the
// result straight away, so the inherited test has to stand first in each && chain.
TCustomAction* CustomActionOf(TBasicAction* A) { return dynamic_cast<TCustomAction*>(A); }
}  // namespace hue_menus_detail
using hue_menus_detail::CustomActionOf;
using hue_menus_detail::RaiseMenu;
using typinfo::Utf8ToWide;
using typinfo::WideToUtf8;

// --- action link ------------------------------------------------------------------

namespace huemenus {

// The client has to be a THueMenuItem. Anything else raises EInvalidCast here, which is why the
// other methods use FClient without a null test.
TMenuActionLink::TMenuActionLink(TObject* AClient)
    : TActionLink(AClient), FClient(dynamic_cast<THueMenuItem*>(AClient)) {
  if (!FClient) throw EInvalidCast("Invalid class typecast");
}

bool TMenuActionLink::IsOnExecuteLinked() const {
  // Handlers cannot be compared: linked while the item has no handler of its own.
  return FAction && !FClient->OnClick;
}
void TMenuActionLink::SetOnExecute(const TNotifyEvent& Value) {
  if (IsOnExecuteLinked()) FClient->OnClick = Value;
}
// A property follows the action only while the item still shows the same value. If both say
// "Open", a new action caption reaches the item; if the item was renamed to "Open file", it keeps
// its own. The setters below run this test before writing, so they must be called while the action
// still holds its old value.
bool TMenuActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && FClient->Caption() == Utf8ToWide(CustomActionOf(FAction)->Caption());
}
bool TMenuActionLink::IsCheckedLinked() const {
  return TActionLink::IsCheckedLinked() && FClient->Checked() == CustomActionOf(FAction)->Checked();
}
bool TMenuActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && FClient->Enabled() == CustomActionOf(FAction)->Enabled();
}
bool TMenuActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && FClient->Hint() == Utf8ToWide(CustomActionOf(FAction)->Hint());
}
bool TMenuActionLink::IsImageIndexLinked() const {
  return TActionLink::IsImageIndexLinked() && FClient->ImageIndex() == CustomActionOf(FAction)->ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && FClient->ShortCut() == CustomActionOf(FAction)->ShortCut();
}
bool TMenuActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && FClient->Visible() == CustomActionOf(FAction)->Visible();
}
void TMenuActionLink::SetCaption(const std::string& Value) {
  if (IsCaptionLinked()) FClient->SetCaption(Utf8ToWide(Value));
}
void TMenuActionLink::SetChecked(bool Value) {
  if (IsCheckedLinked()) FClient->SetChecked(Value);
}
void TMenuActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}
void TMenuActionLink::SetHelpContext(int Value) {
  if (IsHelpContextLinked()) FClient->SetHelpContext(Value);
}
void TMenuActionLink::SetImageIndex(int Value) {
  if (IsImageIndexLinked()) FClient->SetImageIndex(Value);
}
void TMenuActionLink::SetShortCut(WORD Value) {
  if (IsShortCutLinked()) FClient->SetShortCut(Value);
}
void TMenuActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}
}  // namespace huemenus

// --- item -------------------------------------------------------------------------

THueMenuItem::THueMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}

// An item owns its children and deletes them here. FDestroying goes up first, so nothing below can
// refill this item's menu. Each child is taken off the list and loses its FParent before it is
// deleted; otherwise its own destructor would call Remove on the list being emptied. Both merge
// directions are cut last, so neither partner keeps a dangling pointer.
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
  FActionLink.reset();
}

void THueMenuItem::SetCaption(const std::u16string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  TMenuItem::SetCaption(WideToUtf8(Value));
  MenuChanged(true);
}

void THueMenuItem::SetHint(const std::u16string& Value) {
  FHint = Value;
  TMenuItem::SetHint(PackWideHint(Value));
}

// Keeps one checked radio item per group among the children of one parent. With A, B and C in
// group 1 and A checked, checking B clears A, while a checked radio item in group 2 stays. Nothing
// happens unless this item is itself checked, so unchecking can leave a group with no choice.
void THueMenuItem::UpdateRadio() {
  if (!FParent || !FRadioItem || !FChecked) return;
  for (THueMenuItem* s : FParent->FItems)
    if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex && s->FChecked) {
      s->FChecked = false;
      if (FParent->FHandle) CheckMenuItem(FParent->FHandle, s->CommandId(), MF_BYCOMMAND | MF_UNCHECKED);
    }
}

// The native check mark is patched in place by command id, so no rebuild is needed. While the item
// is being read from a stream only the field changes, and AppendTo later turns it into
// MFS_CHECKED.
void THueMenuItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  if (FParent && FParent->FHandle && !ComponentState().Contains(csReading))
    CheckMenuItem(FParent->FHandle, CommandId(), MF_BYCOMMAND | (Value ? MF_CHECKED : MF_UNCHECKED));
  UpdateRadio();
}

void THueMenuItem::PrepareDisabledImage() {
  THueMenuCore* menu = GetParentMenu();
  TCustomImageList* il = menu ? menu->MenuImages() : nullptr;
  // Index 0 is left out here: drawing builds its mask anyway.
  if (il && FImageIndex > 0 && FImageIndex < il->Count()) MakeDisabledMask(il, FImageIndex, FDisabledImage);
}

void THueMenuItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  if (Value) FDisabledImage.reset();
  else PrepareDisabledImage();
  // When the parent is merged into another item, the visible entries live in that other item's
  // menu, and EnableMenuItem on the parent's own handle would miss them. MenuChanged(true) makes
  // the parent rebuild, and RebuildHandle passes this on to the merge host. Items with children
  // take the same way; a plain leaf is patched in place below.
  if (!FItems.empty() || (FParent && FParent->FMergedWith)) {
    MenuChanged(true);
    return;
  }
  if (FParent && FParent->FHandle && !ComponentState().Contains(csReading))
    EnableMenuItem(FParent->FHandle, CommandId(), MF_BYCOMMAND | (Value ? MF_ENABLED : MF_GRAYED));
  MenuChanged(false);
}

void THueMenuItem::SetDefault(bool Value) {
  if (FDefault == Value) return;
  // The siblings are cleared directly in their fields, without a notification each. The single
  // MenuChanged(true) below refills the parent's menu and so writes the default state of all
  // entries at once.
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

// The siblings are checked before the value is stored, so an item keeps its old group when
// VerifyGroupIndex raises. Joining a new group while checked clears the radio item that was
// checked there.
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

TBitmap* THueMenuItem::Bitmap() {
  if (!FBitmap) {
    FBitmap = std::make_unique<TBitmap>();
    FBitmap->SetTransparent(true);
  }
  return FBitmap.get();
}

void THueMenuItem::SetBitmap(TBitmap* Value) {
  Bitmap()->Assign(Value);
  MenuChanged(false);
}

void THueMenuItem::SetSubMenuImages(TCustomImageList* Value) {
  if (FSubMenuImages == Value) return;
  hue_menus_detail::MoveImageList(FSubMenuImages, Value, FImageChangeLink, this, [this](TObject*) { UpdateItems(); });
  UpdateItems();
}

// A null action drops the link but leaves the values already copied to the item. If the action is
// itself still loading, only properties at their defaults are taken over. The free notification
// lets Notification drop the link when the action is destroyed first.
void THueMenuItem::SetAction(TBasicAction* Value) {
  if (!Value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<huemenus::TMenuActionLink>(this);
  FActionLink->SetAction(Value);
  ActionChange(Value, Value->ComponentState().Contains(csLoading));
  Value->FreeNotification(this);
}

// With CheckDefaults a property is copied only while the item still has its default, so values set
// on the item win. An image index of -1 takes the action's index, but an index of 3 stays. For
// Enabled and Visible the default is true, so an item already disabled or hidden is left alone.
void THueMenuItem::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  if (!CheckDefaults || FCaption.empty()) SetCaption(Utf8ToWide(a->Caption()));
  if (!CheckDefaults || !FChecked) SetChecked(a->Checked());
  if (!CheckDefaults || FEnabled) SetEnabled(a->Enabled());
  if (!CheckDefaults || FHelpContext == 0) SetHelpContext(a->HelpContext());
  if (!CheckDefaults || FHint.empty()) SetHint(Utf8ToWide(a->Hint()));
  if (!CheckDefaults || FImageIndex == -1) SetImageIndex(a->ImageIndex());
  if (!CheckDefaults || FShortCut == 0) SetShortCut(a->ShortCut());
  if (!CheckDefaults || FVisible) SetVisible(a->Visible());
  if (!CheckDefaults || !OnClick) OnClick = a->OnExecute;
}

void THueMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
  TMenuItem::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The pointer is cleared before the rebuild, so nothing run by UpdateItems can reach the list
  // that is going away.
  if (AComponent == FSubMenuImages) {
    FSubMenuImages = nullptr;
    UpdateItems();
  }
  if (FActionLink && AComponent == FActionLink->Action()) FActionLink.reset();
}

void THueMenuItem::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

THueMenuItem* THueMenuItem::GetItem(int Index) const {
  if (Index < 0 || Index >= GetCount()) RaiseMenu("Index Error");
  return FItems[static_cast<size_t>(Index)];
}

int THueMenuItem::IndexOf(const THueMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Keeps the group indexes from falling along FItems, which IterateMenus depends on. Earlier items
// with a higher group raise an error, and later items with a lower one are lifted. With groups 0,
// 1, 1, 3, position 1 and value 2 the result is 0, 2, 2, 3. Positions below Position are visited
// first, so an error leaves all groups unchanged.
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

// The item must have no parent; it has to be removed from its old one first. Index may equal the
// count, which appends. The new item's group is lifted to that of its predecessor, so the check
// that follows cannot fail on a group that is too low. From here on this item deletes the child in
// its destructor.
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
  // The handler captures this parent by pointer. Delete and the destructor clear it together with
  // FParent, so it cannot be called after the parent is gone.
  Item->FChangeHandler = [this](THueMenuItem* S, THueMenuItem* Src, bool R) { SubItemChanged(S, Src, R); };
  if (FHandle) RebuildHandle();
  // The first child turns a plain entry into one with a sub-menu, so the level above must insert
  // this item afresh. Further children change only this item's own menu, which was refilled just
  // before.
  MenuChanged(GetCount() == 1);
}

// Only detaches the child. It is not freed, and the caller has to delete it or insert it
// elsewhere. When the last child goes, the rebuild request lets the level above turn the entry
// back into a plain one.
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

// The value is clamped to 0..count-1, and after the removal the highest value is a valid append
// position. The move can change group indexes through Insert: an item of group 0 moved behind one
// of group 2 becomes group 2, and an item of group 2 moved to the front lifts lower groups behind
// it to 2.
void THueMenuItem::SetMenuIndex(int Value) {
  if (!FParent) return;
  THueMenuItem* p = FParent;
  int count = p->GetCount();
  Value = std::clamp(Value, 0, count - 1);
  if (Value == p->IndexOf(this)) return;
  p->Remove(this);
  p->Insert(Value, this);
}

// The link is kept on both sides: FMerged points to the partner whose items are shown here, and
// FMergedWith points back. The partner's items still belong to the partner; IterateMenus only
// mixes them in. During destruction the links are cut without a rebuild.
void THueMenuItem::SetMerged(THueMenuItem* Value) {
  if (FMerged == Value) return;
  if (FMerged) FMerged->FMergedWith = nullptr;
  FMerged = Value;
  if (FMerged) FMerged->FMergedWith = this;
  if (!FDestroying) RebuildHandle();
}

// Walks the children group by group, mixing in those of the merged partner. With own groups 0, 1,
// 2 and a partner group 1, Proc sees own 0, partner 1, own 2, and the own items of group 1 are
// skipped. Proc returns true to stop, and the result tells whether it did. The lists are walked in
// place, so Proc must not add or remove items.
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

THueMenuCore* THueMenuItem::GetParentMenu() const {
  const THueMenuItem* r = this;
  while (r->FParent) r = r->FParent;
  return r->FMenu;
}

bool THueMenuItem::IsMenuBarItem() const { return FParent && FParent->FMenu && FParent->FMenu->IsMainMenu(); }

// Source is null when the root itself changed, which THueMainMenu::MenuChanged uses to decide
// whether to tell the window. The parent hears first through the handler set by Insert, then the
// item's own OnChange runs.
void THueMenuItem::MenuChanged(bool Rebuild) {
  THueMenuItem* source = FParent ? this : nullptr;
  if (FChangeHandler) FChangeHandler(this, source, Rebuild);
  if (OnChange) OnChange(this, source, Rebuild);
  // A main menu's root tells its menu (the bar's text form may have changed).
  if (!FParent && FMenu && FMenu->IsMainMenu()) static_cast<THueMainMenu*>(FMenu)->MenuChanged(this, nullptr, Rebuild);
}

void THueMenuItem::SubItemChanged(THueMenuItem*, THueMenuItem* Source, bool Rebuild) {
  // A merged item needs the rebuild even without a handle of its own, because its children stand
  // in the host's menu. The notice is passed upwards with Rebuild false, since only the level that
  // directly holds the changed entry has to be refilled.
  if (Rebuild && (FHandle || FMergedWith)) RebuildHandle();
  if (FParent && FChangeHandler) FChangeHandler(this, Source, false);
  else if (!FParent && FMenu && FMenu->IsMainMenu())
    static_cast<THueMainMenu*>(FMenu)->MenuChanged(this, nullptr, false);
}

// Creates the native menu on first use. FHandle is stored before PopulateMenu runs because that
// method appends to it. AppendTo calls GetHandle for entries with children, so one call on the
// root builds the whole visible tree.
HMENU THueMenuItem::GetHandle() {
  if (!FHandle) {
    const THueMenuCore* menu = GetParentMenu();
    // Sub-menus are always pop-up menus; a main menu's root is the bar.
    bool popup = FParent != nullptr || !menu || !menu->IsMainMenu();
    FHandle = popup ? CreatePopupMenu() : CreateMenu();
    if (!FHandle) RaiseMenu("Out Of Resources");
    PopulateMenu();
  }
  return FHandle;
}

void THueMenuItem::PopulateMenu() {
  const THueMenuCore* menu = GetParentMenu();
  bool rtl = menu && menu->RightToLeft();
  IterateMenus([&](THueMenuItem* c) {
    c->AppendTo(FHandle, rtl);
    return false;
  });
}

void THueMenuItem::AppendTo(HMENU Menu, bool RightToLeft) {
  // Hidden items get no native entry, so native positions count visible items only.
  // ProcessMenuChar builds its list by the same rule.
  if (!FVisible) return;
  std::string text = WideToUtf8(FCaption);
  // The shortcut goes after a tab, as in "Open" + tab + "Ctrl+O". Entries with a sub-menu,
  // separators and items on the bar itself show none.
  if (FItems.empty() && FShortCut != 0 && !IsLine() && !IsMenuBarItem()) text += "\t" + ShortCutToText(FShortCut);
  MENUITEMINFOA mii;
  // MIIM_STRING as well: the window layer keeps an owner-drawn entry's text only then,
  // and the text is what menu characters and the bar's text form read.
  mii.fMask = 0x3F | MIIM_STRING;
  // Every entry is drawn by its owner.
  mii.fType = MFT_OWNERDRAW;
  if (IsLine()) mii.fType |= MFT_SEPARATOR;
  if (FRadioItem) mii.fType |= MFT_RADIOCHECK;
  if (FBreak == mbBreak) mii.fType |= MFT_MENUBREAK;
  if (FBreak == mbBarBreak) mii.fType |= MFT_MENUBARBREAK;
  if (RightToLeft) mii.fType |= MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
  mii.fState = (FChecked ? MFS_CHECKED : 0) | (FEnabled ? 0 : MFS_GRAYED) | (FDefault ? MFS_DEFAULT : 0);
  // Entries with a sub-menu carry a command id as well, so measure and draw messages can be
  // matched to their item by id alone.
  mii.wID = CommandId();
  mii.hSubMenu = FItems.empty() ? nullptr : GetHandle();
  mii.dwTypeData = text.data();
  mii.cch = static_cast<UINT>(text.size());
  // Appending at the current count keeps the native order equal to the order of IterateMenus. The
  // text buffer has to live only until this call returns, since the system keeps its own copy.
  InsertMenuItemA(Menu, static_cast<UINT>(GetMenuItemCount(Menu)), TRUE, &mii);
}

// Refills the existing native menu without replacing its handle, so a window or parent entry that
// holds it stays valid. While the item is being read the work is put off to Loaded. A merged item
// hands the request to its host. Without a handle there is nothing to do, as GetHandle fills the
// menu when it is first needed.
void THueMenuItem::RebuildHandle() {
  if (FDestroying) return;
  if (ComponentState().Contains(csReading)) {
    FRebuildPending = true;
    return;
  }
  if (FMergedWith) {
    FMergedWith->RebuildHandle();
    return;
  }
  if (!FHandle) return;
  // Sub-menus are kept: they belong to their items.
  while (GetMenuItemCount(FHandle) > 0) RemoveMenu(FHandle, 0, MF_BYPOSITION);
  PopulateMenu();
  // Rebuild is false because the parent's entry for this item has not changed; true would make the
  // parent refill its menu too.
  MenuChanged(false);
}

// Re-inserts the entries of the whole tree, deepest level first and merged items included. The
// system asks for the size of an owner-drawn entry before it first shows it, so a new font or
// image list takes effect only once entries are inserted again.
void THueMenuItem::UpdateItems() {
  IterateMenus([](THueMenuItem* c) {
    c->UpdateItems();
    return false;
  });
  RebuildHandle();
}

void THueMenuItem::Loaded() {
  TMenuItem::Loaded();
  if (FActionLink && FActionLink->Action()) ActionChange(FActionLink->Action(), true);
  if (FRebuildPending) {
    FRebuildPending = false;
    RebuildHandle();
  }
}

void THueMenuItem::Click() {
  if (!FEnabled) return;
  TBasicAction* action = Action();
  auto* custom = CustomActionOf(action);
  // A handler on the item wins over its action. IsOnExecuteLinked is true only while OnClick is
  // empty, so the action is executed just when the item has no handler of its own, and then not at
  // design time.
  const bool ownHandler = OnClick && !(custom && FActionLink->IsOnExecuteLinked());
  if (ownHandler || !action) {
    if (OnClick) OnClick(this);
    return;
  }
  if (!ComponentState().Contains(csDesigning)) FActionLink->Execute(this);
}

void THueMenuItem::InitiateActions() {
  // The loop runs over a copy, because updating an action may add or remove items and would upset
  // a loop over FItems itself.
  for (THueMenuItem* c : std::vector<THueMenuItem*>(FItems)) c->InitiateAction();
}

void THueMenuItem::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  (void)Root;
  for (THueMenuItem* c : std::vector<THueMenuItem*>(FItems)) Proc(c);
}

void THueMenuItem::SetChildOrder(TComponent* Child, int Order) {
  if (auto* c = dynamic_cast<THueMenuItem*>(Child); c && c->FParent == this) c->SetMenuIndex(Order);
}

// Children of the root name the menu component as their parent and not the root item.
// SetParentComponent does the reverse and adds to the menu's root when it is given a menu.
TComponent* THueMenuItem::GetParentComponent() const {
  if (!FParent) return nullptr;
  if (FParent->FMenu) return FParent->FMenu->MenuComponent();
  return FParent;
}

void THueMenuItem::SetParentComponent(TComponent* Value) {
  if (FParent) FParent->Remove(this);
  if (auto* item = dynamic_cast<THueMenuItem*>(Value)) item->Add(this);
  else if (auto* menu = dynamic_cast<THueMenuCore*>(Value)) menu->Items()->Add(this);
}

void THueMenuItem::DefineProperties(TFiler* Filer) {
  TMenuItem::DefineProperties(Filer);
  // The shortcut is written as text, and only when there is one that does not simply repeat the
  // action's. A linked shortcut comes back from the action.
  const bool stored = FShortCut != 0 && !(FActionLink && FActionLink->IsShortCutLinked());
  Filer->DefineProperty(
      "ShortCutText", [this](TReader& R) { SetShortCut(TextToShortCut(R.ReadString())); },
      [this](TWriter& W) { W.WriteString(ShortCutToText(FShortCut)); }, stored);
}

void THueMenuItem::AssignTo(TPersistent* Dest) const {
  auto* a = dynamic_cast<TCustomAction*>(Dest);
  if (!a) {
    TMenuItem::AssignTo(Dest);
    return;
  }
  a->SetEnabled(FEnabled);
  a->SetHelpContext(FHelpContext);
  a->SetHint(WideToUtf8(FHint));
  a->SetImageIndex(FImageIndex);
  a->SetCaption(WideToUtf8(FCaption));
  a->SetVisible(FVisible);
  a->OnExecute = OnClick;
}

// --- shared menu part ---------------------------------------------------------------

THueMenuCore::THueMenuCore(TComponent* Self, bool Popup)
    : FHueItems(new THueMenuItem(nullptr)), FSelf(Self), FFont(std::make_unique<TFont>()) {
  (void)Popup;
  // Only the root carries FMenu; GetParentMenu climbs to the root to find it. The font's change
  // handler is attached after the system font is loaded.
  FHueItems->FMenu = this;
  FHook.OnBeforeProcess = [this](TObject*, TMessage& Msg, bool& Handled) { FormHookProc(Msg, Handled); };
  LoadSystemFont();
  FFont->OnChange = [this](TObject*) { UpdateItems(); };
}

THueMenuCore::~THueMenuCore() {
  // The hook goes first, so no window message can reach the item tree while it is being deleted.
  FHook.SetActive(false);
  // The derived menu is gone: the tree must not ask it anything while it goes.
  FHueItems->FMenu = nullptr;
  delete FHueItems;
}

void THueMenuCore::SetDrawStyle(TDrawStyle Value) {
  if (FDrawStyle == Value) return;
  FDrawStyle = Value;
  UpdateItems();
}

void THueMenuCore::SetRightToLeft(bool Value) {
  if (FRightToLeft == Value) return;
  FRightToLeft = Value;
  UpdateItems();
}

void THueMenuCore::SetFont(const TFont* Value) {
  FFont->Assign(Value);
  UpdateItems();
}

void THueMenuCore::SetSystemFont(bool Value) {
  if (FSystemFont == Value) return;
  FSystemFont = Value;
  // Switching the system font off keeps the current font as it is, as a starting point for
  // changes.
  if (Value) LoadSystemFont();
}

void THueMenuCore::SetIsHTML(bool Value) {
  if (IsHTML() == Value) return;
  if (Value) {
    FRender = std::make_unique<THueHTMLRender>();
    FRender->OnImageNeeded = [this](TObject*, const std::u16string& Src, TBitmap*& Image) {
      // Image is cleared before the handler is asked, so the renderer gets null when no handler is
      // set or the handler supplies nothing.
      Image = nullptr;
      if (OnImageNeeded) OnImageNeeded(FSelf, Src, Image);
    };
  } else {
    FRender.reset();
  }
}

void THueMenuCore::LoadSystemFont() {
  NONCLIENTMETRICSW ncm;
  LOGFONTW lf{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) lf = ncm.lfMenuFont;
  else GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  // The change handler is taken off while name, height, charset and style are set. Otherwise each
  // setter that reports a change would refill the whole tree; this way it happens once, at the
  // end.
  TNotifyEvent keep = FFont->OnChange;
  FFont->OnChange = nullptr;
  FFont->SetName(WideToUtf8(std::u16string(reinterpret_cast<const char16_t*>(lf.lfFaceName))));
  FFont->SetHeight(lf.lfHeight);
  FFont->SetCharset(lf.lfCharSet);
  TFontStyles st = 0;
  // 400 is the normal weight, so everything heavier counts as bold: a semi-bold face of weight 600
  // becomes bold, while a light one of 300 is shown as normal.
  if (lf.lfWeight > 400) st |= FontStyle(fsBold);
  if (lf.lfItalic) st |= FontStyle(fsItalic);
  if (lf.lfUnderline) st |= FontStyle(fsUnderline);
  if (lf.lfStrikeOut) st |= FontStyle(fsStrikeOut);
  FFont->SetStyle(st);
  FFont->OnChange = keep;
  UpdateItems();
}

void THueMenuCore::UpdateItems() { FHueItems->UpdateItems(); }

// The hook is switched off before it changes windows and on again only for a non-null control.
// That control's messages drive measuring, drawing and commands, so without one the menu gets none
// of them.
void THueMenuCore::SetOwnerControl(TWinControl* Value) {
  FHook.SetActive(false);
  FOwnerControl = Value;
  FHook.SetControl(Value);
  if (Value) FHook.SetActive(true);
}

void THueMenuCore::SelectMenuFont(TCanvas* Canvas) { Canvas->SetFont(FFont.get()); }

void THueMenuCore::MeasureMenuItem(THueMenuItem* Item, TCanvas* Canvas, int& Width, int& Height) {
  SelectMenuFont(Canvas);
  Item->MeasureItem(Canvas, Width, Height);
}

void THueMenuCore::DrawMenuItem(THueMenuItem* Item, HDC DC, const RECT& R, UINT State) {
  // Drawn off-screen and copied, so the entry never flickers half-painted.
  const int w = R.right - R.left, h = R.bottom - R.top;
  if (w <= 0 || h <= 0) return;
  TBitmap bm;
  bm.SetSize(w, h);
  TCanvas* c = bm.Canvas();
  SelectMenuFont(c);
  PrepareColors(Item, c, State);
  // The item paints from the origin of its own bitmap and the copy moves it into place. For R =
  // (2, 40, 122, 60) it draws into 120 by 20 pixels at (0, 0), which then land at (2, 40).
  Item->DrawItem(c, RECT{0, 0, w, h}, (State & ODS_SELECTED) != 0);
  BitBlt(DC, R.left, R.top, w, h, c->Handle(), 0, 0, SRCCOPY);
}

// Serves the messages of the owner window. Where Handled is left alone, the window goes on with
// its own processing; this covers owner-drawn controls that are not menus and ids that belong to
// no item here.
void THueMenuCore::FormHookProc(TMessage& Msg, bool& Handled) {
  switch (Msg.Msg) {
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Msg.LParam);
      if (!mis || mis->CtlType != ODT_MENU) return;
      THueMenuItem* item = FindItem(mis->itemID, 0);
      if (!item) return;
      TControlCanvas canvas;
      canvas.SetControl(FOwnerControl);
      HDC dc = canvas.Handle();
      const int saved = SaveDC(dc);
      int w = static_cast<int>(mis->itemWidth), h = static_cast<int>(mis->itemHeight);
      MeasureMenuItem(item, &canvas, w, h);
      // Negative sizes are cut to 0 before the cast, since -5 as an unsigned 32-bit value would be
      // 4294967291.
      mis->itemWidth = static_cast<UINT>(std::max(w, 0));
      mis->itemHeight = static_cast<UINT>(std::max(h, 0));
      // The canvas lets go of its font and other objects before RestoreDC puts back the state
      // saved above.
      canvas.Refresh();
      RestoreDC(dc, saved);
      Handled = true;
      return;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Msg.LParam);
      if (!dis || dis->CtlType != ODT_MENU) return;
      THueMenuItem* item = FindItem(dis->itemID, 0);
      if (!item) return;
      DrawMenuItem(item, dis->hDC, dis->rcItem, dis->itemState);
      Handled = true;
      return;
    }
    case WM_HELP: {
      auto* hi = reinterpret_cast<HELPINFO*>(Msg.LParam);
      if (!hi) return;
      if (THueMenuItem* item = FindItem(static_cast<UINT>(hi->iCtrlId), 0))
        Application->HelpContext(item->HelpContext());
      Handled = true;
      return;
    }
    case WM_COMMAND:
      if (DispatchCommand(static_cast<UINT>(Msg.WParam & 0xFFFF))) Handled = true;
      return;
    // Handled is not set here: the popup only gives the items a chance to update, and the window
    // still sees the message.
    case WM_INITMENUPOPUP: DispatchPopup(reinterpret_cast<HMENU>(Msg.WParam)); return;
    case WM_MENUCHAR:
      Msg.Result = ProcessMenuChar(static_cast<WORD>(Msg.WParam & 0xFFFF), reinterpret_cast<HMENU>(Msg.LParam));
      Handled = Msg.Result != 0;
      return;
    default: return;
  }
}

namespace hue_menus_detail {
// Searches depth first and tests each item before its children. Kind 0 compares the command id, 1
// the native menu handle and 2 the shortcut. HasHandle is asked before GetHandle, so a search
// never creates menus. The walk goes through IterateMenus, so merged items are found and own items
// they replace are not. Root itself is not tested.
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

THueMenuItem* THueMenuCore::FindItem(UINT Value, int Kind) const {
  return hue_menus_detail::FindIn(FHueItems, Value, Kind);
}

// Adds the modifier keys to the virtual key code, so Ctrl+S gives 0x53 + scCtrl. A negative
// GetKeyState result means the key is down. Alt is read from the message itself, where bit 29 of
// LParam is set while it is held.
TShortCut HueShortCutOfMessage(const TMessage& Message) {
  TShortCut s = static_cast<TShortCut>(Message.WParam & 0xFF);
  if (GetKeyState(VK_SHIFT) < 0) s += scShift;
  if (GetKeyState(VK_CONTROL) < 0) s += scCtrl;
  if (Message.LParam & 0x20000000) s += scAlt;
  return s;
}

// Acts as if the user had opened each menu down to the item. For File > Export > Text it clicks
// File, Export and Text in turn, so handlers that prepare a sub-menu run before the item does. A
// true result means the shortcut is taken, even if nothing was executed.
bool THueMenuCore::HueIsShortCut(TMessage& Message) {
  TShortCut sc = HueShortCutOfMessage(Message);
  THueMenuItem* item = FindItem(sc, 2);
  if (!item) return false;
  const bool designing = FSelf->ComponentState().Contains(csDesigning);
  while (item) {
    std::vector<THueMenuItem*> chain;
    for (THueMenuItem* p = item; p && p != FHueItems; p = p->Parent()) chain.insert(chain.begin(), p);
    THueMenuItem* again = nullptr;
    for (THueMenuItem* p : chain) {
      // A disabled item anywhere on the path stops the walk, but the key still counts as used and
      // goes no further.
      if (!p->Enabled()) return true;
      try {
        if (!designing) p->InitiateActions();
        p->Click();
      } catch (...) {
        // A click handler's error is shown as any event's; the shortcut still counts as taken.
        Application->HandleException(FSelf);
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

// The answer holds the action in the high word and the entry's position in the low word:
// MNC_SELECT (3) at position 4 is 0x00030004. A result of 0 leaves the key to the default
// processing, as it does for a menu that is not found here.
LRESULT THueMenuCore::ProcessMenuChar(WORD Ch, HMENU Menu) {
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
      // A disabled match closes the menu only when no enabled entry matches as well; the flag is
      // read only if code is still 0 after the loop.
      if (code == 0) close = true;
      continue;
    }
    // One enabled match is executed. A second one changes the answer to selecting, so that
    // repeated key presses step through the candidates.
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
  // With matches at positions 1 and 4 and the highlight on 1, afterHilite is 4 and the selection
  // moves there. With the highlight on 4 nothing follows it, so the choice wraps round to 1.
  int at = code == MNC_EXECUTE ? first : (afterHilite >= 0 ? afterHilite : first);
  return (static_cast<LRESULT>(code) << 16) + at;
}

bool THueMenuCore::DispatchCommand(UINT ACommand) {
  THueMenuItem* item = FindItem(ACommand & 0xFFFF, 0);
  if (!item || item->IsLine()) return false;
  item->Click();
  return true;
}

// Runs before a popup is shown. The actions of its entries are updated first, then the owning item
// is clicked so that its handler can still change the entries. A handle that belongs to no item,
// such as the root's own, only updates the top-level actions and returns false.
bool THueMenuCore::DispatchPopup(HMENU AMenu) {
  const bool designing = FSelf->ComponentState().Contains(csDesigning);
  THueMenuItem* item = FindItem(reinterpret_cast<UINT_PTR>(AMenu), 1);
  if (!item) {
    if (!designing) FHueItems->InitiateActions();
    return false;
  }
  if (!designing) item->InitiateActions();
  item->Click();
  return true;
}

// --- pop-up menu --------------------------------------------------------------------

THuePopupMenu::THuePopupMenu(TComponent* AOwner) : TPopupMenu(AOwner), THueMenuCore(this, true) {}

THuePopupMenu::~THuePopupMenu() {
  if (FImages) FImages->RemoveFreeNotification(this);
}

void THuePopupMenu::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value) Value->FreeNotification(this);
  UpdateItems();
}

void THuePopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TPopupMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

UINT THuePopupMenu::AlignmentFlag() const {
  switch (Alignment()) {
    case paRight: return DT_RIGHT;
    case paCenter: return DT_CENTER;
    default: return DT_LEFT;
  }
}

void THuePopupMenu::Popup(int X, int Y) {
  FPopupPoint = POINT{X, Y};
  // The popup event comes first, so its handler can still change the items. The rebuild then
  // inserts all entries afresh, and h stays valid because RebuildHandle keeps the handle.
  DoPopup(this);
  HMENU h = FHueItems->GetHandle();
  FHueItems->RebuildHandle();
  if (!FOwnerControl) return;
  // The row is picked by reading direction and the column by Alignment(), in the order left,
  // right, centre. Right-to-left swaps left and right and leaves the centre alone.
  static const UINT kAlign[2][3] = {{TPM_LEFTALIGN, TPM_RIGHTALIGN, TPM_CENTERALIGN},
                                    {TPM_RIGHTALIGN, TPM_LEFTALIGN, TPM_CENTERALIGN}};
  UINT flags = kAlign[FRightToLeft ? 1 : 0][Alignment()] | (TrackButton() == tbRightButton ? TPM_RIGHTBUTTON : 0);
  TrackPopupMenu(h, flags, X, Y, 0, FOwnerControl->Handle(), nullptr);
}

void THuePopupMenu::Loaded() {
  TPopupMenu::Loaded();
  if (FSystemFont) LoadSystemFont();
}

void THuePopupMenu::GetChildren(const TGetChildProc& Proc, TComponent* Root) { FHueItems->GetChildren(Proc, Root); }

// --- main menu ----------------------------------------------------------------------

THueMainMenu::THueMainMenu(TComponent* AOwner) : TMainMenu(AOwner), THueMenuCore(this, false) {
  // Climbs the owner chain to the nearest form and hooks it. Without a form the menu has no window
  // until SetOwnerControl is called.
  for (TComponent* o = AOwner; o; o = o->Owner())
    if (auto* f = dynamic_cast<TCustomForm*>(o)) {
      SetOwnerControl(f);
      break;
    }
}

THueMainMenu::~THueMainMenu() {
  if (FImages) {
    FImages->UnRegisterChanges(FImageChangeLink.get());
    FImages->RemoveFreeNotification(this);
  }
  // The window keeps no menu that is about to go.
  if (HWND w = WindowHandle(); w && FHueItems->HasHandle() && GetMenu(w) == FHueItems->GetHandle()) SetMenu(w, nullptr);
}

// Asks HandleAllocated first, because reading Handle could otherwise create the window just to
// answer this question.
HWND THueMainMenu::WindowHandle() const {
  return FOwnerControl && FOwnerControl->HandleAllocated() ? FOwnerControl->Handle() : nullptr;
}

// Reading the handle also puts the menu on the window. SetMenu is skipped when it is already
// there, which spares a redraw of the window frame.
HMENU THueMainMenu::Handle() {
  HMENU h = FHueItems->GetHandle();
  if (HWND w = WindowHandle(); w && GetMenu(w) != h) SetMenu(w, h);
  return h;
}

// Taking the menu off and putting it back makes the system lay out the bar again with the new
// fonts or images. It does nothing before both the window and the root's native menu exist.
void THueMainMenu::Reattach() {
  HWND w = WindowHandle();
  if (!w || !FHueItems->HasHandle()) return;
  SetMenu(w, nullptr);
  SetMenu(w, FHueItems->GetHandle());
}

void THueMainMenu::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  hue_menus_detail::MoveImageList(FImages, Value, FImageChangeLink, this, [this](TObject*) { Reattach(); });
  UpdateItems();
  if (Value) Reattach();
  if (HWND w = WindowHandle()) DrawMenuBar(w);
}

void THueMainMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMainMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

void THueMainMenu::SetOwnerDraw(bool Value) {
  if (FOwnerDraw == Value) return;
  FOwnerDraw = Value;
  UpdateItems();
}

void THueMainMenu::SetDrawStyle(TDrawStyle Value) {
  if (FDrawStyle == Value) return;
  // The field is set directly and not through SetOwnerDraw, so the items are refilled only once,
  // by the inherited setter.
  FOwnerDraw = true;
  THueMenuCore::SetDrawStyle(Value);
}

void THueMainMenu::SetRightToLeft(bool Value) {
  if (FRightToLeft == Value) return;
  FRightToLeft = Value;
  // The first native entry carries the bar's reading order.
  if (!FHueItems->HasHandle() || GetMenuItemCount(FHueItems->GetHandle()) == 0) return;
  MENUITEMINFOA mii;
  mii.fMask = MIIM_TYPE;
  HMENU h = FHueItems->GetHandle();
  if (!GetMenuItemInfoA(h, 0, TRUE, &mii)) return;
  if (Value) mii.fType |= MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
  else mii.fType &= ~(MFT_RIGHTORDER | MFT_RIGHTJUSTIFY);
  // Only the type flags are written back. MIIM_TYPE would cover the entry's content as well, and
  // its text must stay.
  mii.fMask = MIIM_FTYPE;
  SetMenuItemInfoA(h, 0, TRUE, &mii);
}

void THueMainMenu::SetFont(const TFont* Value) {
  THueMenuCore::SetFont(Value);
  Reattach();
}

void THueMainMenu::SetSystemFont(bool Value) {
  if (FSystemFont == Value) return;
  THueMenuCore::SetSystemFont(Value);
  if (HWND w = WindowHandle()) DrawMenuBar(w);
}

void THueMainMenu::Loaded() {
  TMainMenu::Loaded();
  if (FSystemFont) LoadSystemFont();
  Reattach();
}

void THueMainMenu::GetChildren(const TGetChildProc& Proc, TComponent* Root) { FHueItems->GetChildren(Proc, Root); }

// Describes the bar as text and compares it with the last description. "File" followed by an entry
// "Edit" that is both disabled and grayed gives "File;Edit$#;". Differences beyond 512 characters
// go unnoticed. An empty previous text always counts as a change, so the first call reports one.
bool THueMainMenu::MenuStateChanged() {
  std::u16string text;
  if (FHueItems->HasHandle()) {
    HMENU h = FHueItems->GetHandle();
    const int n = GetMenuItemCount(h);
    for (int i = 0; i < n && text.size() < 512; ++i) {
      const UINT id = GetMenuItemID(h, i);
      THueMenuItem* item = nullptr;
      // GetMenuItemID gives -1 for an entry that opens a sub-menu, so such an entry is looked up
      // by its sub-menu handle.
      if (id != static_cast<UINT>(-1)) item = FindItem(id, 0);
      else if (HMENU sub = GetSubMenu(h, i)) item = FindItem(reinterpret_cast<UINT_PTR>(sub), 1);
      if (item) text += item->Caption();
      const UINT st = GetMenuState(h, static_cast<UINT>(i), MF_BYPOSITION);
      if (st & MF_DISABLED) text += u'$';
      if (st & MF_MENUBREAK) text += u'@';
      if (st & MF_GRAYED) text += u'#';
      text += u';';
    }
  }
  if (text.size() > 512) text.resize(512);
  const bool changed = text != FMenuState || FMenuState.empty();
  FMenuState = text;
  return changed;
}

// The window is told with CM_MENUCHANGED only when Source is null, and the bar is redrawn only
// when its text form differs, which saves redraws for changes deep in a sub-menu. OnChange stays
// silent while the component is loading or being destroyed.
void THueMainMenu::MenuChanged(TObject* Sender, THueMenuItem* Source, bool Rebuild) {
  (void)Rebuild;
  const TComponentState st = ComponentState();
  if (HWND w = WindowHandle()) {
    const bool changed = MenuStateChanged();
    if (!Source) SendMessageW(w, CM_MENUCHANGED, 0, 0);
    if (changed) DrawMenuBar(w);
  }
  if (!st.Contains(csLoading) && !st.Contains(csDestroying) && OnChange) OnChange(Sender);
}

// On a settings change the menu font is read again and the bar redrawn. Handled is left untouched,
// so the form can react to the message too.
void THueMainMenu::FormHookProc(TMessage& Msg, bool& Handled) {
  if (Msg.Msg == WM_SETTINGCHANGE) {
    LoadSystemFont();
    if (HWND w = WindowHandle()) DrawMenuBar(w);
    UpdateItems();
    return;
  }
  THueMenuCore::FormHookProc(Msg, Handled);
}
