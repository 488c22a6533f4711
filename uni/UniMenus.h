// Hotkeys in wide captions ("&" marks the hotkey, "&&" is an ampersand; in a far-east
// locale a caption may end in "(&K)"), shortcut keys as wide text, and the wide menu item.
//
// The far-east test is the legacy tag code page being 932, 936, 949 or 950, the
// middle-east test 1255 or 1256 (GetTagCodePage: TAGVANE_CODEPAGE or the user's locale).
// Pure functions apart from the menu item; on the thread of the menus.
#pragma once

#include <string>
#include <string_view>

#include "platform/gui/Menus.h"

bool IsFarEastLocale();
bool IsMiddleEastLocale();

// 1-based position of the hotkey character (the last one marked), 0 for none.
int HotkeyPosition(std::u16string_view Caption);
// The hotkey character as a one-character string, "" for none.
std::u16string HotkeyChar(std::u16string_view Caption);
// Without hotkey marks: "&&" becomes "&"; a far-east "(&K)" suffix goes whole.
std::u16string WithoutHotkeys(std::u16string_view Caption);
// Equal, marks left out, ignoring case.
bool SameCaptionIgnoringHotkeys(std::u16string_view A, std::u16string_view B);
// Dest gets Source's hotkey at the same position (its own marks removed first).
void CopyHotkeyPosition(std::u16string_view Source, std::u16string& Dest);
// Whether the typed character (a UTF-16 unit) is the caption's hotkey, case ignored.
bool IsCaptionAccelerator(char16_t CharCode, std::u16string_view Caption);

// "Shift+Ctrl+F5", "Ctrl+S": the framework's names for keys with fixed names, the
// layout's character for digits, letters and keypad digits, the keyboard's key name for
// any other key; "" when the key has no name.
std::u16string WideShortcutText(TShortCut ShortCut);
// The key's name (at most 255 characters) on the US layout, the only one known here.
std::u16string KeyNameText(TShortCut ShortCut);
// The character the layout gives the key, 0 for none.
char16_t KeyLayoutChar(WORD VirtualKey);

class TUniMenuItem;
// The wide hint of a wide item, the 8-bit hint widened for any other item.
std::u16string MenuItemWideHint(TMenuItem* Item);

// A menu item with a wide caption and hint (shadows of the 8-bit ones). When the
// framework moves the 8-bit caption's hotkey, the wide caption follows. Its native menu
// entry shows the wide caption, a tab and the wide shortcut text (top-level items of a
// main menu show no shortcut); setting the caption updates the entry when the native
// menu exists (EWin32Error when the system refuses it).
class TUniMenuItem : public TMenuItem {
public:
  explicit TUniMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}
  std::string ClassName() const override { return "TUniMenuItem"; }

  std::u16string Caption() const;
  void SetCaption(const std::u16string& Value);
  std::u16string Hint() const;
  void SetHint(const std::u16string& Value);
  bool IsCaptionStored() const;
  bool IsHintStored() const;

  // Brings the native entry in ParentMenu up to date (see above).
  void RefreshNativeItem(TMenu* ParentMenu);
  // The menu whose tree holds the item, nullptr when none.
  TMenu* ParentMenu() const;

  PUBLISHED(TUniMenuItem, TMenuItem, PUBLISHED_PROPERTY_STORED(Caption, Caption, SetCaption, IsCaptionStored),
            PUBLISHED_PROPERTY_STORED(Hint, Hint, SetHint, IsHintStored))

protected:
  void DefineProperties(TFiler* Filer) override;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;

private:
  mutable std::u16string FCaptionShadow;
  mutable std::u16string FHintShadow;
};

// The item's sub-items from the last to the first (recursively), then the item itself
// when it is a wide item; nothing while it is being read or destroyed.
void RefreshNativeItems(TMenuItem* Item, TMenu* ParentMenu);
// In a middle-east locale, the first item of Menu when it is a wide item.
void RefreshFirstMenuItem(TMenu* Menu);
