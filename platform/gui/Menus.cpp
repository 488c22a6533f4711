// Menus: the item tree, pop-up menus, shortcuts and their texts, and turning items into the window
// layer's menus when shown.
#include "platform/gui/Menus.h"

#include <algorithm>
#include <cctype>

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"

namespace {

std::u16string MenuWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

// Command identifiers of menu items: each item has its own while it lives.
std::vector<bool>& CommandsInUse() {
  // Never destroyed: menu items give theirs back as they go, some in static destructors.
  static auto* used = new std::vector<bool>(1, true);  // 0 is never given
  return *used;
}
// Takes the lowest free number, so the number of a destroyed item is given out again. The first
// item gets 1, the second 2; when item 1 goes, the next new item gets 1. Numbers stop at 0xFFFE
// because WndProc reads them back from the low word of WM_COMMAND. When none is left the result is
// 0.
UINT NewCommand() {
  auto& used = CommandsInUse();
  for (size_t i = 1; i < used.size(); ++i)
    if (!used[i]) {
      used[i] = true;
      return static_cast<UINT>(i);
    }
  if (used.size() >= 0xFFFF) return 0;
  used.push_back(true);
  return static_cast<UINT>(used.size() - 1);
}
// Passing 0 is allowed and does nothing, which keeps slot 0 taken and lets an item that got no
// number be destroyed like the others.
void FreeCommand(UINT c) {
  auto& used = CommandsInUse();
  if (c && c < used.size()) used[c] = false;
}

struct KeyName {
  WORD key;
  const char* name;
};
// These texts are read in both directions: ShortCutToText shows them and TextToShortCut finds keys
// by them, so changing a name also changes which stored texts are still understood.
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},        {VK_RETURN, "Enter"},   {VK_ESCAPE, "Esc"},   {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},      {VK_END, "End"},        {VK_HOME, "Home"},    {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"},    {VK_DOWN, "Down"},      {VK_INSERT, "Ins"},   {VK_DELETE, "Del"},
    {VK_ADD, "Num +"},  {VK_SUBTRACT, "Num -"}, {VK_MULTIPLY, "Num *"}, {VK_DIVIDE, "Num /"},
};

// Digit and letter keys have their ASCII character as key code, so the code itself is the text.
// The function and number pad keys are counted from the first of their range: VK_F1 + 4 gives
// "F5", VK_NUMPAD0 + 3 gives "Num 3". An empty result means that the key has no name, and both
// callers rely on that.
std::string KeyText(WORD key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F12) return "F" + std::to_string(key - VK_F1 + 1);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return "Num " + std::to_string(key - VK_NUMPAD0);
  for (const auto& k : kKeyNames)
    if (k.key == key) return k.name;
  switch (key) {
    case VK_OEM_1: return ";";
    case VK_OEM_PLUS: return "=";
    case VK_OEM_COMMA: return ",";
    case VK_OEM_MINUS: return "-";
    case VK_OEM_PERIOD: return ".";
    case VK_OEM_2: return "/";
    case VK_OEM_3: return "`";
    case VK_OEM_4: return "[";
    case VK_OEM_5: return "\\";
    case VK_OEM_6: return "]";
    case VK_OEM_7: return "'";
    default: return {};
  }
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// the negative values that non-ASCII bytes have where char is signed.
std::string MenuLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Drops the accelerator marks and turns a doubled one into a single character: "&File" becomes
// "File" and "A && B" becomes "A & B". A lone mark at the end is dropped too.
std::string StripAmpersands(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace

TShortCut ShortCut(WORD Key, TShiftState Shift) {
  // The key has to fit the low byte, since the modifier flags are added above it; a larger code
  // gives 0, no shortcut.
  if (Key & 0xFF00) return 0;
  TShortCut r = Key;
  if (Shift.Contains(ssShift)) r |= scShift;
  if (Shift.Contains(ssCtrl)) r |= scCtrl;
  if (Shift.Contains(ssAlt)) r |= scAlt;
  return r;
}

// A key without a name gives an empty text even when modifiers are set, so a bare "Ctrl+" is never
// returned.
std::string ShortCutToText(TShortCut ShortCut) {
  std::string key = KeyText(static_cast<WORD>(ShortCut & 0xFF));
  if (key.empty()) return {};
  std::string r;
  if (ShortCut & scShift) r += "Shift+";
  if (ShortCut & scCtrl) r += "Ctrl+";
  if (ShortCut & scAlt) r += "Alt+";
  return r + key;
}

// Strips modifier prefixes in whatever order and case they come, then looks for the key whose
// KeyText equals the rest. "ctrl+Shift+F5" loses 5 characters, then 6, and "F5" is found at VK_F5.
// An empty rest or an unknown key name gives 0, even after valid modifiers.
TShortCut TextToShortCut(const std::string& Text) {
  std::string rest = Text;
  TShortCut mods = 0;
  for (;;) {
    std::string low = MenuLower(rest);
    if (low.rfind("shift+", 0) == 0) mods |= scShift, rest.erase(0, 6);
    else if (low.rfind("ctrl+", 0) == 0) mods |= scCtrl, rest.erase(0, 5);
    else if (low.rfind("alt+", 0) == 0) mods |= scAlt, rest.erase(0, 4);
    else break;
  }
  if (rest.empty()) return 0;
  std::string want = MenuLower(rest);
  for (WORD k = 1; k < 0xFF; ++k) {
    std::string t = KeyText(k);
    if (!t.empty() && MenuLower(t) == want) return static_cast<TShortCut>(k | mods);
  }
  return 0;
}

TShortCut ShortCutFromMessage(const TMessage& Message) {
  TShiftState shift = KeyDataToShiftState(Message.LParam);
  return ShortCut(static_cast<WORD>(Message.WParam & 0xFF), shift);
}

// ---------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(NewCommand()) {}

TMenuItem::~TMenuItem() {
  FActionLink.reset();
  if (FParent) FParent->Remove(this);
  // Sub-items go with the item even when another component owns them.
  while (!FItems.empty()) {
    TMenuItem* c = FItems.back();
    FItems.pop_back();
    // Cleared before the delete, so that the child's destructor does not call Remove on the item
    // whose list is being emptied here.
    c->FParent = nullptr;
    // Only a child without an owner, or owned by this item, is deleted. One that belongs to
    // another component is just detached and stays with that owner.
    if (c->Owner() == nullptr || c->Owner() == this) delete c;
  }
  FreeHandle();
  FreeCommand(FCommand);
}

// Unchecking a radio item touches no other, so a group may end up with none checked. The siblings'
// fields are written directly, as calling SetChecked on them has nothing more to do.
void TMenuItem::SetChecked(bool Value) {
  FChecked = Value;
  // A checked radio item unchecks the others of its group.
  if (Value && FRadioItem && FParent)
    for (TMenuItem* s : FParent->FItems)
      if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex) s->FChecked = false;
}

TMenuItem* TMenuItem::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)];
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

// The index is clamped: with 3 items, 10 appends and -1 puts the item first. An item that still
// has a parent is refused, so it must be removed there before it can move. A native menu already
// built is not changed; RebuildHandle brings it up to date.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item) return;
  if (Item->FParent) throw EInvalidOperation("Menu inserted twice");
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
}

// Items throws for a bad index before anything is changed. Unlike the destructor, this deletes the
// item whoever owns it.
void TMenuItem::Delete(int Index) {
  TMenuItem* it = Items(Index);
  Remove(it);
  delete it;
}

// Only detaches: the item stays alive and may be inserted elsewhere. An item that is not in the
// list is ignored.
void TMenuItem::Remove(TMenuItem* Item) {
  auto i = std::find(FItems.begin(), FItems.end(), Item);
  if (i == FItems.end()) return;
  FItems.erase(i);
  Item->FParent = nullptr;
}

void TMenuItem::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto i = std::find(FItems.begin(), FItems.end(), Item);
  return i == FItems.end() ? -1 : static_cast<int>(i - FItems.begin());
}

// Compares captions without accelerator marks and without case, among the direct sub-items only;
// the first match wins.
TMenuItem* TMenuItem::Find(const std::string& ACaption) const {
  std::string want = MenuLower(StripAmpersands(ACaption));
  for (TMenuItem* i : FItems)
    if (MenuLower(StripAmpersands(i->FCaption)) == want) return i;
  return nullptr;
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int Value) {
  if (!FParent) return;
  TMenuItem* p = FParent;
  // Value is the final position, counted with the item already taken out. Moving the first of four
  // items to 2 leaves three, and inserting at 2 makes it the third.
  Value = std::clamp(Value, 0, p->Count() - 1);
  // Remove has to come first because Insert refuses an item with a parent. It also clears FParent,
  // which is why the parent is kept in p.
  p->Remove(this);
  p->Insert(Value, this);
}

void TMenuItem::FreeHandle() {
  if (FHandle) DestroyMenu(FHandle);
  FHandle = nullptr;
}

// Builds the native menu at the first call and keeps it, so later changes to the items do not show
// until RebuildHandle. AppendTo calls this again for items with sub-items, and so the whole tree
// is built from one call.
HMENU TMenuItem::Handle() {
  if (!FHandle) {
    FHandle = CreatePopupMenu();
    for (TMenuItem* c : FItems) c->AppendTo(FHandle);
  }
  return FHandle;
}

void TMenuItem::RebuildHandle() {
  // The sub-menus belong to the native menu being rebuilt: they are made anew.
  for (TMenuItem* c : FItems) c->FHandle = nullptr;
  FreeHandle();
  for (TMenuItem* c : FItems) c->RebuildHandleTree();
  Handle();
}

// Creates nothing: it only forgets the handles at the levels below, whose native menus went with
// the parent menu, since DestroyMenu also destroys sub-menus. Handle then builds them all anew.
void TMenuItem::RebuildHandleTree() {
  for (TMenuItem* c : FItems) c->FHandle = nullptr;
  for (TMenuItem* c : FItems) c->RebuildHandleTree();
}

void TMenuItem::AppendTo(HMENU Menu) {
  // A hidden item gets no native entry, so native positions can differ from MenuIndex. Items are
  // therefore found again by command number or handle, not by position.
  if (!FVisible) return;
  if (IsLine()) {
    AppendMenuW(Menu, MF_SEPARATOR, 0, nullptr);
    return;
  }
  std::string text = FCaption;
  // The tab makes the native menu set the shortcut's text in a column of its own.
  if (FShortCut) text += "\t" + ShortCutToText(FShortCut);
  std::u16string t = MenuWide(text);
  MENUITEMINFOW mii;
  mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_DATA | (FItems.empty() ? 0 : MIIM_SUBMENU);
  mii.fType = MFT_STRING | (FRadioItem ? MFT_RADIOCHECK : 0);
  mii.fState = (FEnabled ? 0 : MFS_GRAYED) | (FChecked ? MFS_CHECKED : 0) | (FDefault ? MFS_DEFAULT : 0);
  mii.wID = FCommand;
  mii.dwItemData = reinterpret_cast<ULONG_PTR>(this);
  mii.dwTypeData = t.data();
  if (!FItems.empty()) {
    // Without this, Handle would return a sub-menu built earlier instead of one filled from the
    // present sub-items.
    FHandle = nullptr;
    mii.hSubMenu = Handle();
  }
  InsertMenuItemW(Menu, 0xFFFFFFFFu, TRUE, &mii);
}

void TMenuItem::SetAction(TBasicAction* Value) {
  if (!Value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TMenuActionLink>(this);
  FActionLink->SetAction(Value);
  // Asks to be told when the action is destroyed; Notification then drops the link, which would
  // otherwise point at a dead object.
  Value->FreeNotification(this);
  // While the item is being loaded, values it already has of its own win over the action's;
  // otherwise the action's values replace them.
  ActionChange(Value, ComponentState().Contains(csLoading));
}

namespace {
TCustomAction* MenuActionOf(TBasicAction* a) { return dynamic_cast<TCustomAction*>(a); }
}  // namespace

// A property follows the action only as long as both still have the same value; the tests below
// work alike. With the action at "Open" and the item renamed "Open file", a new action caption
// leaves the item alone. The inherited test must run first, since MenuActionOf gives null for an
// action that is not a TCustomAction.
bool TMenuActionLink::IsCaptionLinked() const {
  return TActionLink::IsCaptionLinked() && FClient->Caption() == MenuActionOf(FAction)->Caption();
}
bool TMenuActionLink::IsCheckedLinked() const {
  return TActionLink::IsCheckedLinked() && FClient->Checked() == MenuActionOf(FAction)->Checked();
}
bool TMenuActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && FClient->Enabled() == MenuActionOf(FAction)->Enabled();
}
bool TMenuActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && FClient->Hint() == MenuActionOf(FAction)->Hint();
}
bool TMenuActionLink::IsImageIndexLinked() const {
  return TActionLink::IsImageIndexLinked() && FClient->ImageIndex() == MenuActionOf(FAction)->ImageIndex();
}
bool TMenuActionLink::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && FClient->ShortCut() == MenuActionOf(FAction)->ShortCut();
}
bool TMenuActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && FClient->Visible() == MenuActionOf(FAction)->Visible();
}
// The link test compares with the action's caption at this moment, so this has to be called before
// the action stores the new one. Afterwards an item that had followed would look as if it had a
// caption of its own. The same holds for the setters below.
void TMenuActionLink::SetCaption(const std::string& Value) {
  if (IsCaptionLinked()) FClient->SetCaption(Value);
}
void TMenuActionLink::SetChecked(bool Value) {
  if (IsCheckedLinked()) FClient->SetChecked(Value);
}
void TMenuActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}
void TMenuActionLink::SetHint(const std::string& Value) {
  if (IsHintLinked()) FClient->SetHint(Value);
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

void TMenuActionLink::Change() {
  TBasicActionLink::Change();
  if (FAction && FClient) FClient->ActionChange(FAction, false);
}

// With CheckDefaults, only properties still at their default are taken: an item with the caption
// "Save as" and no shortcut keeps its caption and gets the action's shortcut. An item already
// disabled or hidden stays so. Without it, everything is overwritten.
void TMenuItem::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  if (!CheckDefaults || FCaption.empty()) FCaption = a->Caption();
  if (!CheckDefaults || !FChecked) SetChecked(a->Checked());
  if (!CheckDefaults || FEnabled) FEnabled = a->Enabled();
  if (!CheckDefaults || FHint.empty()) FHint = a->Hint();
  if (!CheckDefaults || FImageIndex == -1) FImageIndex = a->ImageIndex();
  if (!CheckDefaults || FShortCut == 0) FShortCut = a->ShortCut();
  if (!CheckDefaults || FVisible) FVisible = a->Visible();
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && FActionLink && AComponent == static_cast<TComponent*>(FActionLink->Action()))
    FActionLink.reset();
}

void TMenuItem::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

void TMenuItem::InitiateActions() {
  // Goes through a copy, because an update may run code that adds or removes items, which would
  // invalidate iterators into FItems.
  for (TMenuItem* c : std::vector<TMenuItem*>(FItems)) c->InitiateAction();
}

// The automatic check mark changes before the handler runs, so OnClick sees the new state; with an
// action linked, the mark is left to the action. OnClick takes precedence, and the action is
// executed only when there is no handler.
void TMenuItem::Click() {
  if (!FEnabled) return;
  if (FAutoCheck && !(FActionLink && FActionLink->Action())) SetChecked(!FChecked);
  if (OnClick) OnClick(this);
  else if (FActionLink && FActionLink->Action()) FActionLink->Execute(this);
}

// ---------------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) { FItems->FMenu = this; }

TMenu::~TMenu() = default;  // the root item is owned

namespace {
// Searches depth first, each item before its sub-items. The item passed in is not tested itself,
// so a caller that may mean the root has to compare it separately, as DispatchPopup does.
TMenuItem* FindIn(TMenuItem* item, UINT value, TMenu::TFindItemKind kind) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    bool hit = false;
    switch (kind) {
      case TMenu::fkCommand: hit = c->Command() == value; break;
      // Testing Count first keeps Handle, which creates a menu when there is none, from making
      // empty menus for plain items.
      case TMenu::fkHandle: hit = c->Count() > 0 && reinterpret_cast<UINT_PTR>(c->Handle()) == value; break;
      case TMenu::fkShortCut: hit = c->ShortCut() == value && c->ShortCut() != 0; break;
    }
    if (hit) return c;
    if (TMenuItem* d = FindIn(c, value, kind)) return d;
  }
  return nullptr;
}
}  // namespace

TMenuItem* TMenu::FindItem(UINT Value, TFindItemKind Kind) const { return FindIn(FItems, Value, Kind); }

bool TMenu::IsShortCut(TMessage& Message) {
  TShortCut sc = ShortCutFromMessage(Message);
  if (!sc) return false;
  TMenuItem* item = FindIn(FItems, sc, fkShortCut);
  if (!item) return false;
  // Every item on the way down must be enabled, and its actions current.
  std::vector<TMenuItem*> chain;
  // Inserting at the front turns the walk upwards into a list from the top down: for Open in the
  // File menu it is File, then Open. The root is left out.
  for (TMenuItem* i = item; i && i != FItems; i = i->Parent()) chain.insert(chain.begin(), i);
  FItems->InitiateActions();
  // Each level is updated before it is tested, as if the user had opened the menus one by one,
  // because an update may enable or disable an item. False leaves the key to the caller as not
  // handled.
  for (TMenuItem* i : chain) {
    i->InitiateAction();
    if (!i->Enabled() || !i->Visible()) return false;
    if (i != item) i->InitiateActions();
  }
  try {
    item->Click();
  } catch (...) {
    // Reported: the command was dispatched, whatever its handler did.
    if (Application) Application->HandleException(this);
  }
  return true;
}

// True means that the number belongs to this menu, not that something ran: Click does nothing for
// a disabled item. On false WndProc asks the next menu.
bool TMenu::DispatchCommand(UINT ACommand) {
  TMenuItem* item = FindIn(FItems, ACommand, fkCommand);
  if (!item || item->IsLine()) return false;
  item->Click();
  return true;
}

bool TMenu::DispatchPopup(HMENU AMenu) {
  TMenuItem* item = FindIn(FItems, static_cast<UINT>(reinterpret_cast<UINT_PTR>(AMenu)), fkHandle);
  if (!item) {
    // The root's field is compared directly, as Handle would create a native menu just for the
    // comparison.
    if (AMenu != FItems->FHandle) return false;
    item = FItems;
  }
  item->InitiateActions();
  return true;
}

// ---------------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) { TPopupList::Instance().Add(this); }

// Leaving the list keeps TPopupList from dispatching to a destroyed menu, and clearing the
// component withdraws the notification asked of it.
TPopupMenu::~TPopupMenu() {
  TPopupList::Instance().Remove(this);
  SetPopupComponent(nullptr);
}

void TPopupMenu::SetPopupComponent(TComponent* Value) {
  if (FPopupComponent == Value) return;
  if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = Value;
  if (FPopupComponent) FPopupComponent->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TMenu::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::DoPopup(TObject* Sender) {
  if (OnPopup) OnPopup(Sender);
}

// The order matters: the OnPopup handler may change items, the actions are then updated, and only
// after both is the native menu rebuilt, so that it shows the result. The choice arrives as
// WM_COMMAND at the popup list's window, which passes it to DispatchCommand.
void TPopupMenu::Popup(int X, int Y) {
  FPopupPoint = POINT{X, Y};
  DoPopup(this);
  FItems->InitiateActions();
  FItems->RebuildHandle();
  UINT flags = FAlignment == paRight ? TPM_RIGHTALIGN : FAlignment == paCenter ? TPM_CENTERALIGN : TPM_LEFTALIGN;
  if (FTrackButton == tbRightButton) flags |= TPM_RIGHTBUTTON;
  TrackPopupMenu(FItems->Handle(), flags, X, Y, 0, TPopupList::Instance().Window(), nullptr);
}

// ---------------------------------------------------------------------------------
// TPopupList

TPopupList& TPopupList::Instance() {
  // Never destroyed, so that popup menus destroyed late, among the statics, can still take
  // themselves out of the list.
  static auto* list = new TPopupList;
  return *list;
}

HWND TPopupList::Window() {
  if (!FWindow || !IsWindow(FWindow)) FWindow = AllocateHWnd([this](TMessage& m) { WndProc(m); });
  return FWindow;
}

void TPopupList::Add(TPopupMenu* Menu) { FMenus.push_back(Menu); }

void TPopupList::Remove(TPopupMenu* Menu) {
  FMenus.erase(std::remove(FMenus.begin(), FMenus.end(), Menu), FMenus.end());
}

void TPopupList::WndProc(TMessage& m) {
  try {
    switch (m.Msg) {
      case WM_COMMAND:
        // A copy, since a click handler may create or destroy popup menus and so change FMenus
        // during the loop. Live items have distinct command numbers across all menus, so the first
        // menu that knows the number is the right one.
        for (TPopupMenu* p : std::vector<TPopupMenu*>(FMenus))
          if (p->DispatchCommand(LOWORD(m.WParam))) return;
        break;
      case WM_INITMENUPOPUP:
        for (TPopupMenu* p : std::vector<TPopupMenu*>(FMenus))
          if (p->DispatchPopup(reinterpret_cast<HMENU>(m.WParam))) return;
        break;
      case WM_MENUSELECT: {
        // The hint of the item under the selection goes to the application.
        if (HIWORD(m.WParam) == 0xFFFF && m.LParam == 0) {
          if (Application) Application->SetHint(std::string());
          return;
        }
        // For an entry that opens a sub-menu the low word is its position, not a command number;
        // looking it up could show the hint of an unrelated item.
        if (HIWORD(m.WParam) & MF_POPUP) return;
        for (TPopupMenu* p : FMenus)
          if (TMenuItem* it = p->FindItem(LOWORD(m.WParam), TMenu::fkCommand)) {
            if (Application) Application->SetHint(GetLongHint(it->Hint()));
            return;
          }
        return;
      }
      default: break;
    }
    m.Result = DefWindowProcW(FWindow, m.Msg, m.WParam, m.LParam);
  } catch (...) {
    // Reported, not passed on through the popup list's window dispatch.
    if (Application) Application->HandleException(nullptr);
  }
}
