// Wide text and hints of any control, kept beside the framework's 8-bit (UTF-8) values.
//
// A wide shadow W of an 8-bit value A counts while W converted to 8-bit still equals A;
// once A was changed behind the wide layer's back, W becomes A widened. With UTF-8 as the
// 8-bit page only unpaired surrogates are lost on the way, so the shadows matter for
// exactly those, and for telling the framework of a change it would otherwise not see.
//
// A windowed control with a window keeps its own UTF-16 text (read and written with the
// window-text messages); a control without a window of its own (a label, or a windowed
// control before its window exists) keeps its wide caption and hint in a caption holder,
// one per control, made on first need and freed with the control. The framework's own
// window creation gives every window UTF-16 text, so no window-procedure trap exists here.
//
// Everything runs on the thread of the controls. The assertions raise EAssertionFailed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"

// ---------------------------------------------------------------------------------
// Shadows

// W, after replacing it by A widened when W's 8-bit form is no longer A.
std::u16string ReadWideShadow(std::u16string& W, const std::string& A);
// Sets W to Value and the 8-bit value to Value's 8-bit form through SetAnsi (the
// framework's setter, so its change handling runs). Nothing happens when the shadow
// already reads Value; a value whose 8-bit form is the current A but which that form does
// not carry whole first sets A to "", so the framework sees a change.
void WriteWideShadow(const std::u16string& Value, std::u16string& W, const std::string& A,
                     const std::function<void(const std::string&)>& SetAnsi);

// ---------------------------------------------------------------------------------
// Caption holders

// The wide caption and hint of one control that cannot hold them itself. Lives in the
// holder registry from its first use until its control goes.
class TWideCaptionHolder : public TComponent {
public:
  // Registers with Control's free notification and joins the registry.
  explicit TWideCaptionHolder(TControl* AControl);
  ~TWideCaptionHolder() override;
  std::string ClassName() const override { return "TWideCaptionHolder"; }

  TControl* Control = nullptr;
  std::u16string HeldCaption;
  std::u16string HeldHint;

protected:
  // The control going away frees its holder.
  void Notification(TComponent* AComponent, TOperation Operation) override;
};

// True and the holder's position in the registry (kept sorted by control) when Control
// has a holder; false and the position where one would go.
bool FindWideCaptionHolderIndex(TControl* Control, int& Index);
// The control's holder; made when missing and CreateIfMissing, else nullptr.
TWideCaptionHolder* HolderOfControl(TControl* Control, bool CreateIfMissing);

// ---------------------------------------------------------------------------------
// Wide text and hints of any control

std::u16string ControlWideText(TControl* Control);
// With a window: the window's text, then CM_TEXTCHANGED (only when it differs). Without
// one: the holder's caption and the framework's 8-bit text.
void SetControlWideText(TControl* Control, const std::u16string& Value);
// The holder's caption (no check against the 8-bit text), Default without a holder.
std::u16string ControlHeldText(TControl* Control, const std::u16string& Default);
// Stores Value as the holder's caption and its 8-bit form as the framework's text.
void SetControlHeldText(TControl* Control, const std::u16string& Value);
std::u16string ControlWideHint(TControl* Control);
void SetControlWideHint(TControl* Control, const std::u16string& Value);
// False while the control's action supplies the caption (or hint): not written to forms.
bool IsWideCaptionStored(const TControl* Control);
bool IsWideHintStored(const TControl* Control);
// The first non-empty wide hint from the control up through its parents; "" when none.
std::u16string NearestWideHint(TControl* Control);
// Before and after the first "|"; each is the whole hint when it has none.
std::u16string WideShortHintPart(std::u16string_view Hint);
std::u16string WideLongHintPart(std::u16string_view Hint);

// ---------------------------------------------------------------------------------
// Messages

// WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH.
bool IsWindowTextMessage(UINT Msg);
// For framework code that only takes 8-bit characters: a WM_CHAR above 255 is parked in
// the high word of WParam and presented as 255; Unpark gives it back. Both answer the
// character that came in. Preconditions (asserted): WM_CHAR; for Park, a clear high word.
char16_t ParkWideChar(TMessage& Message);
char16_t UnparkWideChar(TMessage& Message);

// ---------------------------------------------------------------------------------
// Hints

// The hint window of wide hint info: it shows WideTooltipText of the record it is given,
// so a shortcut suffix reads as WideShortcutText names the key.
class TUniHintWindow : public THintWindow {
public:
  explicit TUniHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}
  std::string ClassName() const override { return "TUniHintWindow"; }
  void ActivateHintData(RECT Rect, const std::string& AHint, void* AData) override;
  RECT CalcHintRect(int MaxWidth, const std::string& AHint, void* AData = nullptr) override;
};
// The maker that THintInfo::HintWindowClass holds for TUniHintWindow.
struct TUniHintWindowMaker {
  THintWindow* operator()(TComponent* AOwner) const { return new TUniHintWindow(AOwner); }
};
// Data is a THintInfo tagged as wide hint info: its HintData points at itself and its
// hint window is TUniHintWindow.
bool HasWideHintTag(const void* Data);

// A wide control's step of CM_HINTSHOW (LParam a THintInfo*), before the framework's:
// unless the control chose a hint window class of its own, the hint window becomes
// TUniHintWindow, the hint the short part of the nearest wide hint and the record is
// tagged as wide hint info (HintData points at the record itself).
void WideHintShow(TMessage& Message);
// The tooltip of tagged hint info: the short wide hint when the hint still is its 8-bit
// form; "hint (shortcut)" in wide form when the hint is that with the control's action's
// shortcut (hint shortcuts on); otherwise the hint as a handler left it, widened.
std::u16string WideTooltipText(const THintInfo& HintInfo);
// The whole CM_HINTSHOW step of the wide controls: WideHintShow, then the action's part
// of a hint (its shortcut in parentheses when Application->HintShortCuts, and its
// OnHint, which may refuse: the message's result is then 1).
void UniControlHintShow(TControl* Control, TMessage& Message);
