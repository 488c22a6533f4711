// Hotkeys, shortcut text and the wide menu item.
#include "uni/UniMenus.h"

#include "platform/core/CodePages.h"
#include "uni/UniActnList.h"
#include "uni/UniClasses.h"
#include "uni/UniControls.h"
#include "uni/UniSysUtils.h"

// Parses and moves "&" marks in captions, names shortcut keys, and keeps a menu item's wide
// caption, its 8-bit caption and its native menu entry in step. A caption set on an item goes
// through the shadow to the framework's setter and then to RefreshNativeItem, which rewrites the
// native text only when it differs. The code page tests decide whether "(&K)" counts as one mark,
// so stripping and copying hotkeys depend on the locale.
bool IsFarEastLocale() {
  UINT page = GetTagCodePage();
  return page == 932 || page == 936 || page == 949 || page == 950;
}

bool IsMiddleEastLocale() {
  UINT page = GetTagCodePage();
  return page == 1255 || page == 1256;
}

// ---------------------------------------------------------------------------------
// Hotkeys

int HotkeyPosition(std::u16string_view Caption) {
  // Stays 0 when no mark is found. "E&xit" gives 3: the mark is at index 1, i steps to 2, and the
  // 1-based position is i + 1. A later mark overwrites an earlier one, and an "&" at the very end
  // marks nothing.
  int result = 0;
  const int n = static_cast<int>(Caption.size());
  for (int i = 0; i < n; ++i) {
    if (Caption[static_cast<std::size_t>(i)] != u'&' || i + 1 >= n) continue;
    ++i;  // a doubled "&" is an ampersand; anything else is the hotkey
    if (Caption[static_cast<std::size_t>(i)] != u'&') result = i + 1;
  }
  return result;
}

std::u16string HotkeyChar(std::u16string_view Caption) {
  int p = HotkeyPosition(Caption);
  // The position is 1-based, so 0 can mean none and the index is one less.
  return p > 0 ? std::u16string(1, Caption[static_cast<std::size_t>(p - 1)]) : std::u16string();
}

std::u16string WithoutHotkeys(std::u16string_view Caption) {
  std::u16string s(Caption);
  const bool farEast = IsFarEastLocale();
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != u'&') {
      ++i;
      continue;
    }
    // The bounds are tested first, so the looks at i - 1 and i + 2 stay inside the string. With
    // "Open(&O)", i is 5 and four characters go from index 4, leaving "Open".
    if (farEast && i > 0 && i + 2 < s.size() && s[i - 1] == u'(' && s[i + 2] == u')') {
      s.erase(i - 1, 4);  // "(&K)" as a whole
      // The text after the suffix now starts at i - 1, so scanning resumes there and skips
      // nothing.
      --i;
    } else {
      s.erase(i, 1);
      ++i;  // so "&&" leaves one "&"
    }
  }
  return s;
}

// In a far-east locale "&Open" and "Open(&O)" are the same caption; elsewhere the second strips to
// "Open(O)" and differs.
bool SameCaptionIgnoringHotkeys(std::u16string_view A, std::u16string_view B) {
  return WideSameText(WithoutHotkeys(A), WithoutHotkeys(B));
}

void CopyHotkeyPosition(std::u16string_view Source, std::u16string& Dest) {
  const int p = HotkeyPosition(Source);
  // Reads Source by 1-based position and answers 0 outside it, so the suffix test needs no bounds
  // checks of its own.
  auto at = [&](int pos) { return pos >= 1 && pos <= int(Source.size()) ? Source[std::size_t(pos - 1)] : u'\0'; };
  const bool suffix = IsFarEastLocale() && p > 0 && at(p - 2) == u'(' && at(p + 1) == u')';
  // The number of characters before "(" for a suffix, else the 1-based place of the "&". "Open
  // (&O)" has p = 8 and index 5, so the suffix goes in after "Open "; "E&xit" has p = 3 and index
  // 2, so "&" goes in before the second character.
  const int index = suffix ? p - 3 : p - 1;
  Dest = WithoutHotkeys(Dest);
  // Without a hotkey in Source, or when Dest is too short, Dest stays stripped of its marks.
  if (index < 1 || index > int(Dest.size())) return;
  if (suffix) Dest.insert(std::size_t(index), std::u16string(u"(&") + at(p) + u")");
  else Dest.insert(std::size_t(index - 1), u"&");
}

bool IsCaptionAccelerator(char16_t CharCode, std::u16string_view Caption) {
  std::u16string hotkey = HotkeyChar(Caption);
  return !hotkey.empty() && WideSameText(std::u16string(1, CharCode), hotkey);
}

// ---------------------------------------------------------------------------------
// Shortcut text

char16_t KeyLayoutChar(WORD VirtualKey) { return static_cast<char16_t>(MapVirtualKeyA(VirtualKey, MAPVK_VK_TO_CHAR)); }

// GetKeyNameTextW expects the scan code from bit 16 of its argument, as in a key message's LParam.
// A failed call returns 0 and gives "".
std::u16string KeyNameText(TShortCut ShortCut) {
  UINT scan = MapVirtualKeyA(ShortCut & 0xFF, MAPVK_VK_TO_VSC);
  WCHAR name[256];
  int n = GetKeyNameTextW(static_cast<LONG>(scan << 16), name, 256);
  return std::u16string(name, static_cast<std::size_t>(std::max(n, 0)));
}

std::u16string WideShortcutText(TShortCut ShortCut) {
  const WORD key = ShortCut & 0xFF;
  const bool fixedName = key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE ||
      (key >= VK_SPACE && key <= VK_DOWN) || key == VK_INSERT || key == VK_DELETE ||
      (key >= VK_F1 && key <= VK_F1 + 23);
  // ShortCutToText gets the whole shortcut, modifiers included, so nothing is prefixed here.
  if (fixedName) return AnsiToWide(ShortCutToText(ShortCut));
  std::u16string name;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)) {
    char16_t c = KeyLayoutChar(key);
    if (c != 0) name = std::u16string(1, c);
  } else {
    name = KeyNameText(ShortCut);
  }
  // A key without a name gives "" rather than a bare "Ctrl+".
  if (name.empty()) return {};
  std::u16string r;
  if (ShortCut & scShift) r += u"Shift+";
  if (ShortCut & scCtrl) r += u"Ctrl+";
  if (ShortCut & scAlt) r += u"Alt+";
  return r + name;
}

// The cast is needed to reach the wide Hint; a null Item gives "".
std::u16string MenuItemWideHint(TMenuItem* Item) {
  if (auto* wide = dynamic_cast<TUniMenuItem*>(Item)) return wide->Hint();
  return Item ? AnsiToWide(Item->Hint()) : std::u16string();
}

// ---------------------------------------------------------------------------------
// TUniMenuItem

std::u16string TUniMenuItem::Caption() const {
  // The shadow is mutable because reading may update it. If the 8-bit caption went from "File" to
  // "&File", only the mark moves and the other wide characters survive; a real change of text
  // falls through to ReadWideShadow, which widens the 8-bit caption.
  const std::string& ansi = TMenuItem::Caption();
  // The framework placed the hotkey itself: the wide caption takes it at the same place.
  if (ansi != WideToAnsi(FCaptionShadow) && SameCaptionIgnoringHotkeys(AnsiToWide(ansi), FCaptionShadow))
    CopyHotkeyPosition(AnsiToWide(ansi), FCaptionShadow);
  return ReadWideShadow(FCaptionShadow, ansi);
}

void TUniMenuItem::SetCaption(const std::u16string& Value) {
  Caption();  // a pending hotkey move first
  WriteWideShadow(Value, FCaptionShadow, TMenuItem::Caption(),
                  [this](const std::string& A) { TMenuItem::SetCaption(A); });
  // An item outside any menu has no native entry to update.
  if (TMenu* menu = ParentMenu()) RefreshNativeItem(menu);
}

std::u16string TUniMenuItem::Hint() const { return ReadWideShadow(FHintShadow, TMenuItem::Hint()); }

void TUniMenuItem::SetHint(const std::u16string& Value) {
  WriteWideShadow(Value, FHintShadow, TMenuItem::Hint(), [this](const std::string& A) { TMenuItem::SetHint(A); });
}

// Without an action link the caption is the item's own and must be written.
bool TUniMenuItem::IsCaptionStored() const {
  auto* link = dynamic_cast<TActionLink*>(ActionLink());
  return link == nullptr || !link->IsCaptionLinked();
}

bool TUniMenuItem::IsHintStored() const {
  auto* link = dynamic_cast<TActionLink*>(ActionLink());
  return link == nullptr || !link->IsHintLinked();
}

// Climbs to the root item, whose owner is the menu; any other owner, or none, gives nullptr.
TMenu* TUniMenuItem::ParentMenu() const {
  const TMenuItem* root = this;
  while (root->Parent()) root = root->Parent();
  return dynamic_cast<TMenu*>(root->Owner());
}

void TUniMenuItem::RefreshNativeItem(TMenu* ParentMenu) {
  if (ParentMenu == nullptr || Parent() == nullptr || !Visible()) return;
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csDestroying)) return;
  HMENU menu = Parent()->Handle();
  // The entry is found by the item it stands for: one with sub-items has no command.
  int position = -1;
  MENUITEMINFOW info;
  // The search stops at the match, so info still describes the found entry when its type is tested
  // below.
  for (int i = 0, n = GetMenuItemCount(menu); i < n && position < 0; ++i) {
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) &&
        info.dwItemData == reinterpret_cast<ULONG_PTR>(this))
      position = i;
  }
  // Bitmap, owner-drawn and separator entries do not show a plain string, so they are left alone.
  if (position < 0 || (info.fType & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR))) return;
  const auto at = static_cast<UINT>(position);
  const bool topOfMainMenu = dynamic_cast<TMainMenu*>(ParentMenu) && Parent() == ParentMenu->Items();
  std::u16string wanted = Caption();
  if (Count() == 0 && ShortCut() != 0 && !topOfMainMenu) wanted += u"\t" + WideShortcutText(ShortCut());
  // The first call only asks for the length; the buffer then gets one more unit for the
  // terminator, which the final resize drops.
  int n = GetMenuStringW(menu, at, nullptr, 0, MF_BYPOSITION);
  std::u16string current(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
  n = GetMenuStringW(menu, at, current.data(), static_cast<int>(current.size()), MF_BYPOSITION);
  current.resize(static_cast<std::size_t>(std::max(n, 0)));
  if (current == wanted) return;
  MENUITEMINFOW text;
  text.fMask = MIIM_STRING;
  text.dwTypeData = wanted.data();
  CheckPlatformResult(SetMenuItemInfoW(menu, at, TRUE, &text));
  // Windows does not repaint a menu bar by itself after an entry changes, so the window that owns
  // it is told to.
  if (topOfMainMenu)
    if (auto* owner = dynamic_cast<TWinControl*>(ParentMenu->Owner()); owner && owner->HandleAllocated())
      DrawMenuBar(owner->Handle());
}

void TUniMenuItem::DefineProperties(TFiler* Filer) {
  TMenuItem::DefineProperties(Filer);
  TUniWideStringPropertyFiler::DefineProperties(Filer, this);
}

void TUniMenuItem::ActionChange(TObject* Sender, bool CheckDefaults) {
  // With CheckDefaults only empty values are filled, so a caption or hint of the item's own is
  // kept. The wide values go in before the inherited step; they last as long as the 8-bit values
  // it leaves equal their 8-bit forms.
  if (auto* action = dynamic_cast<TCustomAction*>(Sender); action && IsWideAction(action)) {
    if (!CheckDefaults || Caption().empty()) SetCaption(WideActionCaption(action));
    if (!CheckDefaults || Hint().empty()) SetHint(WideActionHint(action));
  }
  TMenuItem::ActionChange(Sender, CheckDefaults);
}

// The root item has no parent, so its own RefreshNativeItem returns at once and only the items
// below it are updated.
void RefreshNativeItems(TMenuItem* Item, TMenu* ParentMenu) {
  if (Item == nullptr || Item->ComponentState().Contains(csReading) || Item->ComponentState().Contains(csDestroying))
    return;
  for (int i = Item->Count() - 1; i >= 0; --i) RefreshNativeItems(Item->Items(i), ParentMenu);
  if (auto* wide = dynamic_cast<TUniMenuItem*>(Item)) wide->RefreshNativeItem(ParentMenu);
}

// Does nothing for an empty menu, since there is no item 0 to ask for.
void RefreshFirstMenuItem(TMenu* Menu) {
  if (Menu == nullptr || !IsMiddleEastLocale() || Menu->Items()->Count() == 0) return;
  if (auto* first = dynamic_cast<TUniMenuItem*>(Menu->Items()->Items(0))) first->RefreshNativeItem(Menu);
}
