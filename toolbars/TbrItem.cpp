// The item tree of menus and toolbars: items, their action links, clicks, shortcuts and the notices
// to their views.
#include "toolbars/TbrItem.h"

#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/MMSystem.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Per thread: items are made and clicked on the thread whose windows show them.
struct TbrItemThreadState {
  int LiveItems = 0;
  // A single slot that does not own the item. The item's destructor clears it, so a click message
  // still in the queue finds null instead of a dead item.
  TTbrCustomItem* PendingClick = nullptr;
  HWND ClickWnd = nullptr;
};
thread_local TbrItemThreadState tbrItemThread;

void TbrReleaseClickWindow() {
  if (tbrItemThread.ClickWnd) {
    DeallocateHWnd(tbrItemThread.ClickWnd);
    tbrItemThread.ClickWnd = nullptr;
  }
}

// Climbs from Item to the root, counting Item itself. Insert uses it to refuse a new child that
// already holds the parent among its descendants.
bool TbrIsAncestorOrSelf(const TTbrCustomItem* Candidate, const TTbrCustomItem* Item) {
  for (const TTbrCustomItem* p = Item; p; p = p->Parent())
    if (p == Candidate) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Action link

TTbrCustomItemActionLink::TTbrCustomItemActionLink(TObject* AClient) : TActionLink(AClient) { AssignClient(AClient); }

void TTbrCustomItemActionLink::AssignClient(TObject* AClient) { FClient = dynamic_cast<TTbrCustomItem*>(AClient); }

namespace {
// Gives null for an action of another class. The tests below use the result unchecked, so the
// TActionLink test in front of each must hold only for a TCustomAction.
TCustomAction* TbrCustomActionOf(TBasicAction* A) { return dynamic_cast<TCustomAction*>(A); }
}  // namespace

bool TTbrCustomItemActionLink::IsOnExecuteLinked() const {
  return FAction && FClient && FClient->OnClickIsActionExecute();
}
// Writes the field directly: SetOnClick would clear FOnClickFromAction, and the handler would no
// longer count as the action's own.
void TTbrCustomItemActionLink::SetOnExecute(const TNotifyEvent& Value) {
  if (IsOnExecuteLinked()) FClient->FOnClick = Value;
}
// A property follows the action only while both values are equal. With the action at "Open" and
// the item changed to "Open file", later captions of the action are ignored. The comparison uses
// the action's present value, so the action must call the setters below before it stores its new
// value. The other tests work the same way.
bool TTbrCustomItemActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && FClient->Caption() == TbrCustomActionOf(FAction)->Caption();
}
bool TTbrCustomItemActionLink::IsCheckedLinked() const {
  return TActionLink::IsCheckedLinked() && FClient->Checked() == TbrCustomActionOf(FAction)->Checked();
}
bool TTbrCustomItemActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && FClient->Enabled() == TbrCustomActionOf(FAction)->Enabled();
}
bool TTbrCustomItemActionLink::IsHelpContextLinked() const {
  return TActionLink::IsHelpContextLinked() && FClient->HelpContext() == TbrCustomActionOf(FAction)->HelpContext();
}
bool TTbrCustomItemActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && FClient->Hint() == TbrCustomActionOf(FAction)->Hint();
}
bool TTbrCustomItemActionLink::IsImageIndexLinked() const {
  return TActionLink::IsImageIndexLinked() && FClient->ImageIndex() == TbrCustomActionOf(FAction)->ImageIndex();
}
bool TTbrCustomItemActionLink::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && FClient->ShortCut() == TbrCustomActionOf(FAction)->ShortCut();
}
bool TTbrCustomItemActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && FClient->Visible() == TbrCustomActionOf(FAction)->Visible();
}
void TTbrCustomItemActionLink::SetCaption(const std::string& Value) {
  if (IsCaptionLinked()) FClient->SetCaption(Value);
}
void TTbrCustomItemActionLink::SetChecked(bool Value) {
  if (IsCheckedLinked()) FClient->SetChecked(Value);
}
void TTbrCustomItemActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}
// Help context, hint and shortcut are stored without a notice to the views; caption, checked,
// enabled, image and visible go through setters that send one.
void TTbrCustomItemActionLink::SetHelpContext(int Value) {
  if (IsHelpContextLinked()) FClient->FHelpContext = Value;
}
void TTbrCustomItemActionLink::SetHint(const std::string& Value) {
  if (IsHintLinked()) FClient->FHint = Value;
}
void TTbrCustomItemActionLink::SetImageIndex(int Value) {
  if (IsImageIndexLinked()) FClient->SetImageIndex(Value);
}
void TTbrCustomItemActionLink::SetShortCut(WORD Value) {
  if (IsShortCutLinked()) FClient->FShortCut = Value;
}
void TTbrCustomItemActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}

// ---------------------------------------------------------------------------------
// Construction and destruction

TTbrCustomItem::TTbrCustomItem(TComponent* AOwner) : TComponent(AOwner) { ++tbrItemThread.LiveItems; }

// The order matters: links and children are dropped while the parent, the subscribers and the
// lists still exist, so views hear of each removal before the item is gone.
TTbrCustomItem::~TTbrCustomItem() {
  Destroying();
  if (tbrItemThread.PendingClick == this) tbrItemThread.PendingClick = nullptr;
  // Items linked to this one stop showing its children while it is still whole.
  if (FLinkingItems) {
    // A copy, since each SetLinkSubitems(nullptr) takes an entry out of FLinkingItems and may free
    // the list.
    std::vector<TTbrCustomItem*> linking;
    for (int i = 0; i < FLinkingItems->Count(); ++i)
      linking.push_back(static_cast<TTbrCustomItem*>(FLinkingItems->Items(i)));
    for (TTbrCustomItem* it : linking) it->SetLinkSubitems(nullptr);
  }
  if (FLinkSubitems) ListRemoveAndFree(FLinkSubitems->FLinkingItems, this);
  FLinkSubitems = nullptr;
  while (!FItems.empty()) delete FItems.back();
  // This also ends the loop above: every deleted child reaches this line and removes itself from
  // its parent's FItems.
  if (FParent) FParent->Remove(this);
  FActionLink.reset();
  FImagesChangeLink.reset();
  FSubMenuImagesChangeLink.reset();
  FNotifyList.reset();
  delete FLinkingItems;
  FLinkingItems = nullptr;
  // The count and the window belong to the current thread, so an item has to be destroyed on the
  // thread that created it.
  if (--tbrItemThread.LiveItems == 0) TbrReleaseClickWindow();
}

TTbrSubmenuItem::TTbrSubmenuItem(TComponent* AOwner) : TTbrCustomItem(AOwner) { FItemStyle.Include(tbtSubmenu); }

TTbrSeparatorItem::TTbrSeparatorItem(TComponent* AOwner) : TTbrCustomItem(AOwner) {
  // Replaces the whole set instead of adding to it, so no trait given by the base class remains.
  FItemStyle = TTbrItemTraits{tbtSeparator, tbtClickThrough};
}

void TTbrSeparatorItem::SetBlank(bool Value) {
  if (FBlank == Value) return;
  FBlank = Value;
  Changed(false);
}

TTbrControlItem::TTbrControlItem(TComponent* AOwner) : TTbrCustomItem(AOwner) {
  FItemStyle = (FItemStyle - TTbrItemTraits{tbtSelectable}) + TTbrItemTraits{tbtClickThrough};
}

TTbrControlItem::TTbrControlItem(TComponent* AOwner, TControl* AControl) : TTbrControlItem(AOwner) {
  FControl = AControl;
  if (AControl) AControl->FreeNotification(this);
}

// The item owns its control unless DontFreeControl is set or the control comes from an ancestor
// form. FControl is cleared before the delete because the control's removal notice comes back to
// Notification, which would otherwise call SetControl and send a resize notice from a dying item.
TTbrControlItem::~TTbrControlItem() {
  if (FControl && !DontFreeControl && !FControl->ComponentState().Contains(csAncestor)) {
    TControl* c = FControl;
    FControl = nullptr;
    delete c;
  }
}

// The former control is let go, not freed. A removal notice it sends later does no harm to the new
// one, as Notification compares with FControl.
void TTbrControlItem::SetControl(TControl* Value) {
  if (FControl == Value) return;
  FControl = Value;
  if (Value) Value->FreeNotification(this);
  Changed(true);
}

void TTbrControlItem::Notification(TComponent* AComponent, TOperation Operation) {
  TTbrCustomItem::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FControl) SetControl(nullptr);
}

// ---------------------------------------------------------------------------------
// Children

TTbrCustomItem* TTbrCustomItem::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw ETBItemError(STBItemIndexOutOfRange);
  return FItems[static_cast<std::size_t>(Index)];
}

int TTbrCustomItem::IndexOf(const TTbrCustomItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Item must not be null and must have no parent yet; to change parents, remove it from the old one
// first. Index may equal Count(), which appends.
void TTbrCustomItem::Insert(int Index, TTbrCustomItem* Item) {
  // An item inside its own subtree would make the tree a loop.
  if (Item->FParent || TbrIsAncestorOrSelf(Item, this)) throw ETBItemError(STBItemAlreadyInserted);
  if (Index < 0 || Index > Count()) throw ETBItemError(STBItemIndexOutOfRange);
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Notify(icBeginUpdate, -1, nullptr);
  // Sent even when a subscriber throws, so no view is left waiting inside an update.
  auto endUpdate = core::OnScopeExit([this] { Notify(icEndUpdate, -1, nullptr); });
  Notify(icInserted, Index, Item);
  // Inherited options depend on the parent, which is known only now. Running before the scope ends
  // keeps the resulting notices inside the update.
  Item->RecalcEffectiveOptions();
}

// Takes the child out without freeing it. Subscribers are told while the child is still in place,
// so they can use Index and its parent; a bad index throws in GetItem before that.
void TTbrCustomItem::Delete(int Index) {
  TTbrCustomItem* item = GetItem(Index);
  Notify(icDeleting, Index, item);
  // A subscriber may have moved things: find the child again.
  int at = IndexOf(item);
  if (at < 0) return;
  item->FParent = nullptr;
  FItems.erase(FItems.begin() + at);
}

void TTbrCustomItem::Remove(TTbrCustomItem* Item) {
  int i = IndexOf(Item);
  if (i >= 0) Delete(i);
}

// NewIndex is the position after the item has been taken out. With A, B, C, D, Move(0, 2) first
// leaves B, C, D and then gives B, C, A, D. Insert opens its own update inside this one, so
// subscribers must expect nested begin and end notices.
void TTbrCustomItem::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  if (NewIndex < 0 || NewIndex >= Count()) throw ETBItemError(STBItemIndexOutOfRange);
  TTbrCustomItem* item = GetItem(CurIndex);
  Notify(icBeginUpdate, -1, nullptr);
  auto endUpdate = core::OnScopeExit([this] { Notify(icEndUpdate, -1, nullptr); });
  Delete(CurIndex);
  Insert(NewIndex, item);
}

void TTbrCustomItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

// ---------------------------------------------------------------------------------
// Notifications

void TTbrCustomItem::SubscribeChanges(TTbrItemChangedProc Callback, void* Data) {
  if (!FNotifyList) FNotifyList = std::make_unique<std::vector<Subscriber>>();
  // The same callback and data are kept once with a count: they get one call per notice however
  // often they subscribed, and need as many unsubscribes to go.
  for (Subscriber& s : *FNotifyList)
    if (s.Callback == Callback && s.Data == Data) {
      ++s.RefCount;
      return;
    }
  FNotifyList->push_back({Callback, Data, 1});
}

void TTbrCustomItem::UnsubscribeChanges(TTbrItemChangedProc Callback, void* Data) {
  if (!FNotifyList) return;
  for (auto it = FNotifyList->begin(); it != FNotifyList->end(); ++it)
    if (it->Callback == Callback && it->Data == Data) {
      if (--it->RefCount == 0) FNotifyList->erase(it);
      break;
    }
  if (FNotifyList->empty()) FNotifyList.reset();
}

void TTbrCustomItem::Notify(TTbrItemChangedAction Action, int Index, TTbrCustomItem* Item) {
  std::size_t i = 0;
  // The list is tested again on each round, because a callback that removes the last subscriber
  // frees it. If A in the list A, B unsubscribes itself at i = 0, slot 0 now holds B, so i stays 0
  // and B is called next instead of being skipped.
  while (FNotifyList && i < FNotifyList->size()) {
    const Subscriber s = (*FNotifyList)[i];
    s.Callback(s.Data, this, false, Action, Index, Item);
    // A callback may (un)subscribe: move on only when the entry is still the one called.
    if (FNotifyList && i < FNotifyList->size() && (*FNotifyList)[i].Callback == s.Callback &&
        (*FNotifyList)[i].Data == s.Data)
      ++i;
  }
}

// The notice goes to the parent's subscribers, with this item as the argument, since a view
// subscribes to the container it shows. An item without a parent tells nobody.
void TTbrCustomItem::Changed(bool NeedResize) {
  if (FParent) FParent->Notify(NeedResize ? icResize : icRepaint, -1, this);
}

void TTbrCustomItem::EnabledChanged() { Changed(false); }

// ---------------------------------------------------------------------------------
// Properties

void TTbrCustomItem::SetCaption(const std::string& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  Changed(true);
}

void TTbrCustomItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  Changed(false);
  // Mates are unchecked after this item is checked. Their own SetChecked(false) does not come back
  // here, so there is no recursion; unchecking an item leaves its group with none checked.
  if (Value) UncheckGroupMates();
}

void TTbrCustomItem::UncheckGroupMates() {
  // Group 0 means no group, and only siblings under the same parent count as mates.
  if (FGroupIndex == 0 || !FParent) return;
  // A copy: an OnChange of an unchecked item could change the list.
  std::vector<TTbrCustomItem*> mates = FParent->FItems;
  for (TTbrCustomItem* m : mates)
    if (m != this && m->FGroupIndex == FGroupIndex) m->SetChecked(false);
}

void TTbrCustomItem::SetDisplayMode(TTbrItemDisplayMode Value) {
  if (FDisplayMode == Value) return;
  FDisplayMode = Value;
  Changed(true);
}

void TTbrCustomItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  EnabledChanged();
}

void TTbrCustomItem::SetGroupIndex(int Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  if (FChecked) UncheckGroupMates();
}

void TTbrCustomItem::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  // The size changes only when an image appears or disappears: -1 to 3 asks for a new layout, 3 to
  // 5 only for a repaint.
  const bool resize = (FImageIndex == -1) != (Value == -1);
  FImageIndex = Value;
  Changed(resize);
}

void TTbrCustomItem::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed(true);
}

void TTbrCustomItem::SetDropdownCombo(bool Value) {
  if (DropdownCombo() == Value) return;
  if (Value) FItemStyle.Include(tbtSplitButton);
  else FItemStyle.Exclude(tbtSplitButton);
  Changed(true);
}

void TTbrCustomItem::SetOnClick(TNotifyEvent Value) {
  FOnClick = std::move(Value);
  FOnClickFromAction = false;
}

// The flag covers a handler copied from the action; the comparison covers one set by hand that is
// the same method. Without an action the answer is false, even if the flag is still set from an
// earlier one.
bool TTbrCustomItem::OnClickIsActionExecute() const {
  TBasicAction* a = Action();
  if (!a) return false;
  return FOnClickFromAction || SameMethod(FOnClick, a->OnExecute);
}

// --- options

namespace {
TTbrItemOptions TbrKeepToolbarSizeRule(TTbrItemOptions O) {
  if (!O.Contains(tboToolbarStyle)) O.Exclude(tboToolbarSize);
  return O;
}
}  // namespace

// Own options are added after the mask, so the mask removes inherited ones only. Say the parent
// has tboDefault, tboToolbarStyle and tboToolbarSize, and this item masks tboToolbarStyle and sets
// nothing: tboDefault is not inherited, the mask leaves tboToolbarSize, and the size rule drops
// that too, so the result is empty.
void TTbrCustomItem::RecalcEffectiveOptions() {
  TTbrItemOptions inherited;
  if (FInheritOptions && FParent) inherited = FParent->FEffectiveOptions - TTbrItemOptions{tboDefault};
  const TTbrItemOptions resolved = TbrKeepToolbarSizeRule((inherited - FMaskOptions) + FOptions);
  // Children depend on this item only through its effective options, so an unchanged result ends
  // the descent here.
  if (resolved == FEffectiveOptions) return;
  const bool look = !((resolved * tbLookOptions) == (FEffectiveOptions * tbLookOptions));
  // Stored before the children are visited, because they read it through FParent.
  FEffectiveOptions = resolved;
  if (look) Changed(true);
  std::vector<TTbrCustomItem*> kids = FItems;
  for (TTbrCustomItem* c : kids)
    if (c->FInheritOptions) c->RecalcEffectiveOptions();
}

void TTbrCustomItem::SetOptions(TTbrItemOptions Value) {
  Value = TbrKeepToolbarSizeRule(Value);
  if (FOptions == Value) return;
  FOptions = Value;
  RecalcEffectiveOptions();
}

void TTbrCustomItem::SetMaskOptions(TTbrItemOptions Value) {
  if (FMaskOptions == Value) return;
  FMaskOptions = Value;
  RecalcEffectiveOptions();
}

void TTbrCustomItem::SetInheritOptions(bool Value) {
  if (FInheritOptions == Value) return;
  FInheritOptions = Value;
  RecalcEffectiveOptions();
}

// --- image lists

bool TTbrCustomItem::ChangeImageList(TCustomImageList*& Field, std::unique_ptr<TTbrImageChangeLink>& Link,
                                     TCustomImageList* Value, bool Submenu) {
  const bool hadList = Field != nullptr;
  // The link leaves the old list before Field changes, so it is never registered with two lists.
  if (Link && Link->Sender) Link->Sender->UnRegisterChanges(Link.get());
  Field = Value;
  if (!Value) {
    Link.reset();
    return hadList;
  }
  if (!Link) {
    Link = std::make_unique<TTbrImageChangeLink>();
    TTbrImageChangeLink* l = Link.get();
    // A size of -1 matches no real list, so the first one always counts as a change of size.
    if (!hadList) l->FLastWidth = l->FLastHeight = -1;
    l->OnChange = [this, l, Submenu](TObject*) { ImageListChanged(l, Submenu); };
  }
  // Compared before the stored size is overwritten. Going from a 16x16 list to another 16x16 list
  // gives false and only a repaint; going to 24x24 gives true.
  const bool sizeChanged = !hadList || Link->FLastWidth != Value->Width() || Link->FLastHeight != Value->Height();
  Link->FLastWidth = Value->Width();
  Link->FLastHeight = Value->Height();
  Value->RegisterChanges(Link.get());
  Value->FreeNotification(this);
  return sizeChanged;
}

void TTbrCustomItem::ImageListChanged(TTbrImageChangeLink* Link, bool Submenu) {
  TCustomImageList* list = Link->Sender;
  if (!list) return;
  const bool sizeChanged = Link->FLastWidth != list->Width() || Link->FLastHeight != list->Height();
  Link->FLastWidth = list->Width();
  Link->FLastHeight = list->Height();
  // Submenu images are drawn for the children, so this item's own subscribers are told; its own
  // images concern the parent's views, which Changed reaches.
  if (Submenu) Notify(icSubmenuImages, -1, nullptr);
  else Changed(sizeChanged);
}

void TTbrCustomItem::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  Changed(ChangeImageList(FImages, FImagesChangeLink, Value, false));
}

void TTbrCustomItem::SetSubMenuImages(TCustomImageList* Value) {
  if (FSubMenuImages == Value) return;
  ChangeImageList(FSubMenuImages, FSubMenuImagesChangeLink, Value, true);
  Notify(icSubmenuImages, -1, nullptr);
}

// --- linking

void TTbrCustomItem::SetLinkSubitems(TTbrCustomItem* Value) {
  // An item linked to itself would be its own content, so this counts as no link.
  if (Value == this) Value = nullptr;
  if (FLinkSubitems == Value) return;
  if (FLinkSubitems) ListRemoveAndFree(FLinkSubitems->FLinkingItems, this);
  FLinkSubitems = Value;
  if (Value) {
    Value->FreeNotification(this);
    // The back reference lets the target's destructor find this item and cut the link.
    ListAddOnce(Value->FLinkingItems, this);
  }
  Notify(icLinkChanged, -1, nullptr);
}

// --- actions

TTbrCustomItemActionLink* TTbrCustomItem::CreateActionLink() { return new TTbrCustomItemActionLink(this); }

void TTbrCustomItem::SetAction(TBasicAction* Value) {
  // A null Value with no current action still goes on when a link object is left over, so that it
  // is released.
  if (Action() == Value && (Value || !FActionLink)) return;
  if (!Value) {
    // Only the link goes: caption, image, click handler and the other values copied from the
    // action stay as they are.
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink.reset(CreateActionLink());
  FActionLink->SetAction(Value);
  ActionChange(Value, Value->ComponentState().Contains(csLoading));
  Value->FreeNotification(this);
}

// With CheckDefaults, only properties still at their default are taken from the action, so values
// loaded or set on the item win. An item with the caption "Save as" and no hint keeps its caption
// and gets the action's hint.
void TTbrCustomItem::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  if (!CheckDefaults || FCaption.empty()) SetCaption(a->Caption());
  if (!CheckDefaults || !FChecked) SetChecked(a->Checked());
  if (!CheckDefaults || FEnabled) SetEnabled(a->Enabled());
  if (!CheckDefaults || FHelpContext == 0) FHelpContext = a->HelpContext();
  if (!CheckDefaults || FHint.empty()) FHint = a->Hint();
  if (!CheckDefaults || FImageIndex == -1) SetImageIndex(a->ImageIndex());
  if (!CheckDefaults || FShortCut == 0) FShortCut = a->ShortCut();
  if (!CheckDefaults || FVisible) SetVisible(a->Visible());
  if (!CheckDefaults || !FOnClick) {
    FOnClick = a->OnExecute;
    FOnClickFromAction = true;
  }
}

void TTbrCustomItem::Loaded() {
  TComponent::Loaded();
  if (Action()) ActionChange(Action(), true);
}

void TTbrCustomItem::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

void TTbrCustomItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (FLinkingItems) FLinkingItems->Remove(AComponent);
  if (FLinkingItems && FLinkingItems->Count() == 0) {
    delete FLinkingItems;
    FLinkingItems = nullptr;
  }
  if (AComponent == Action()) SetAction(nullptr);
  if (AComponent == FImages) SetImages(nullptr);
  if (AComponent == FSubMenuImages) SetSubMenuImages(nullptr);
  // SetLinkSubitems is avoided here because it would reach into the list of a target that is being
  // destroyed.
  if (AComponent == FLinkSubitems) {
    // The target is going (it let its linking items go already when it could).
    FLinkSubitems = nullptr;
    Notify(icLinkChanged, -1, nullptr);
  }
}

// --- clicking

void TTbrCustomItem::Click() {
  // Toggled first, so the handler already sees the new state.
  if (FAutoCheck) SetChecked(!FChecked);
  const bool linked = FActionLink && FActionLink->Action();
  // A handler of the item's own, different from the action's, replaces the action, which is then
  // not executed. Otherwise a linked action runs through its link, except at design time, and an
  // item without an action calls its handler if it has one.
  if (!FOnClick || !linked || OnClickIsActionExecute()) {
    if (linked) {
      if (!ComponentState().Contains(csDesigning)) FActionLink->Execute(this);
    } else if (FOnClick) {
      FOnClick(this);
    }
  } else {
    FOnClick(this);
  }
}

void TTbrCustomItem::DoPopup(TTbrCustomItem* Sender, bool FromLink) {
  if (OnPopup) OnPopup(Sender, FromLink);
  // Opening a plain submenu counts as a click on it. A split button has a separate click part, so
  // opening its menu must not trigger that.
  if (!FItemStyle.Contains(tbtSplitButton)) Click();
}

void TTbrCustomItem::PopupSubmenu() {
  if (FLinkSubitems) FLinkSubitems->DoPopup(this, true);
  DoPopup(this, false);
}

// Text after a tab in the caption wins over FShortCut: "Open\tCtrl+O" gives "Ctrl+O" whatever
// shortcut is set.
std::string TTbrCustomItem::ShortCutText() const {
  auto tab = FCaption.find('\t');
  if (tab != std::string::npos) return FCaption.substr(tab + 1);
  return FShortCut ? ShortCutToText(FShortCut) : std::string();
}

// The shortcut shown is the action's, not the item's own: "Save" with an action on Ctrl+S can
// become "Save (Ctrl+S)".
std::string TTbrCustomItem::HintText() const {
  std::string s = GetShortHint(FHint);
  if (auto* a = dynamic_cast<TCustomAction*>(Action())) {
    std::string h = s;
    if (a->DoHint(h) && Application && Application->HintShortCuts && a->ShortCut() != 0)
      s = Format("%s (%s)", {h, ShortCutToText(a->ShortCut())});
  }
  return s;
}

// --- shortcuts

namespace {

// Searches depth first, testing each child before its subtree; Start itself is not tested.
// LinkDepth is passed by value, so it counts the links along one path, not in the whole tree.
// Topmost receives the direct child of Start whose branch holds the match, which is why deeper
// calls pass null.
TTbrCustomItem* TbrSearchShortCut(TTbrCustomItem* Start, TShortCut ShortCut, int LinkDepth, TTbrCustomItem** Topmost) {
  TTbrCustomItem* content = Start;
  if (Start->LinkSubitems()) {
    // Following a link counts one level; a loop of links ends here.
    if (++LinkDepth > 25) return nullptr;
    content = Start->LinkSubitems();
  }
  for (int i = 0; i < content->Count(); ++i) {
    TTbrCustomItem* child = content->GetItem(i);
    TTbrCustomItem* found =
        child->ShortCut() == ShortCut ? child : TbrSearchShortCut(child, ShortCut, LinkDepth, nullptr);
    if (found) {
      if (Topmost) *Topmost = child;
      return found;
    }
  }
  return nullptr;
}

template <class F>
void TbrGuarded(F Fn) {
  try {
    Fn();
  } catch (...) {
    // A popup or click handler that raises is shown as any event's error; the key or
    // menu handling that called it goes on.
    if (Application) Application->HandleException(nullptr);
  }
}

}  // namespace

TTbrCustomItem* FindShortCutItem(TTbrCustomItem* Start, TShortCut ShortCut, TTbrCustomItem*& Topmost) {
  Topmost = nullptr;
  // Items without a shortcut hold 0, so a search for 0 would match the first of them.
  if (!Start || ShortCut == 0) return nullptr;
  return TbrSearchShortCut(Start, ShortCut, 0, &Topmost);
}

// Walks towards the item as if the user opened each menu, because popup handlers and action
// updates may enable, disable or replace items. For Open inside File, the first search finds Open
// with File on top, so File is opened next; the second finds Open as both, and it is clicked.
bool TTbrCustomItem::IsShortCut(TMessage& Message) {
  const TShortCut sc = ShortCutFromMessage(Message);
  const bool designing = ComponentState().Contains(csDesigning);
  TTbrCustomItem* top = nullptr;
  // Handlers may rebuild the tree; a tree that keeps changing under us is given up on.
  for (int rounds = 0; rounds < 64 && FindShortCutItem(this, sc, top); ++rounds) {
    TTbrCustomItem* cur = this;
    for (;;) {
      // A disabled item anywhere on the path ends the search, even if the target itself is
      // enabled.
      if (!cur->Enabled()) return false;
      TTbrCustomItem* content = cur->ContentItem();
      if (!designing)
        for (int i = 0; i < content->Count(); ++i) content->GetItem(i)->InitiateAction();
      if (content != cur) TbrGuarded([&] { content->DoPopup(cur, true); });
      TbrGuarded([&] { cur->DoPopup(cur, false); });
      // Searched again after the handlers ran, since the earlier result may be gone. If nothing is
      // found below cur, the next round starts from this item again.
      TTbrCustomItem* found = FindShortCutItem(cur, sc, top);
      if (!found) break;
      if (found != top) {
        cur = top;
        continue;
      }
      if (!found->Enabled()) return false;
      TbrGuarded([&] { found->Click(); });
      // Reached even if the click handler raised, because TbrGuarded has already reported the
      // error.
      return true;
    }
  }
  return false;
}

// --- posted click

namespace {

void TbrClickWndProc(TMessage& Message) {
  if (Message.Msg == TBM_POSTEDCLICK) {
    // Taken before Click runs: the item may free itself in its handler.
    TTbrCustomItem* item = tbrItemThread.PendingClick;
    tbrItemThread.PendingClick = nullptr;
    if (item) TbrGuarded([&] { item->Click(); });
    Message.Result = 0;
    return;
  }
  Message.Result = DefWindowProcA(tbrItemThread.ClickWnd, Message.Msg, Message.WParam, Message.LParam);
}

}  // namespace

// The click runs later, from the message loop. There is one slot per thread: if a second item is
// posted before the first message arrives, that message clicks the second item and the other
// message finds null.
void TbrPostClick(TTbrCustomItem* Item, bool PlayClickSound) {
  if (PlayClickSound && SoundAssigned("MenuCommand"))
    PlaySoundA("MenuCommand", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP);
  tbrItemThread.PendingClick = Item;
  if (!tbrItemThread.ClickWnd) tbrItemThread.ClickWnd = AllocateHWnd(TbrClickWndProc);
  PostMessageA(tbrItemThread.ClickWnd, TBM_POSTEDCLICK, 0, 0);
}

// These report the calling thread's state only, so a test must ask on the thread that made the
// items.
int tbrtest::LiveItemCount() { return tbrItemThread.LiveItems; }
TTbrCustomItem* tbrtest::PendingClickItem() { return tbrItemThread.PendingClick; }
HWND tbrtest::ClickWindow() { return tbrItemThread.ClickWnd; }
