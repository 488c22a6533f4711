// The windowed base of the Hue buttons: a wide caption and hint, transparency, the text
// draw type, the one-colour (MoneyFlat) frame colours, the keyboard-cue queries,
// accelerators and action linking. Never placed by itself. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hue/controls/HueVCLUtils_Draw.h"
#include "hue/controls/HueXPThemedControl.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"

class THueHTMLRender;
class TCustomImageList;
class TChangeLink;
class THueImageForm;
class TImgFormChangeLink;

// The notification a transparent button repaints on (WParam: RECT* in parent client
// coordinates, LParam: the control that sent it). A registered message: it has no
// fixed number, and must never be WM_NULL.
UINT ELM_REPAINTAREA();
// The ELM_REPAINTAREA step of a transparent control other than the sender: the part of
// the announced rectangle over the control is invalidated and painted at once.
void RepaintTransparentArea(TWinControl* Control, const TMessage& Message);
// SrcRect of Glyph to DestRect's top-left, transparent where the cell's bottom-left pixel's
// colour is (the glyph stays selected in its own canvas, so it is copied from that DC).
void DrawGlyphCell(TCanvas* Canvas, TBitmap* Glyph, const RECT& DestRect, const RECT& SrcRect);
// Prepares an HTML caption in Font with DefaultColor, on no background, without wrapping.
void PrepareHTMLCaption(THueHTMLRender* Render, TFont* Font, TColor DefaultColor, const std::u16string& Text);
// Moves Client's image list reference, its change link and free notification to Value.
void SwapImageList(TComponent* Client, TCustomImageList*& Field, TCustomImageList* Value, TChangeLink* Link);
// The same for an image form and its link.
void SwapImageForm(TComponent* Client, THueImageForm*& Field, THueImageForm* Value, TImgFormChangeLink* Link);
// Shows an HTML caption's link menu for Control at a screen point (the client origin when
// the point's x is negative, as for a keyboard request), only when the menu pops up by
// itself; any mouse mode is cancelled first.
void ShowLinkPopup(TControl* Control, TPopupMenu* Menu, POINT Screen);
// A WM_PAINT of Control without flicker: erase (WM_ERASEBKGND) and paint (Inherited, given
// the memory DC in WParam) into a screen-compatible bitmap of the client size, clipped to the
// update area widened by 1, then copy the update area to the window. A paint that brings
// its own DC goes straight to Inherited.
void PaintDoubleBuffered(TWinControl* Control, TMessage& Message, const std::function<void(TMessage&)>& Inherited);

// Thread that runs the windows only. What OnClick and the other handlers raise passes
// through the message dispatch to the application's exception handler.
class THueButtonControl : public THueXPThemedControl {
public:
  explicit THueButtonControl(TComponent* AOwner);
  ~THueButtonControl() override;
  std::string ClassName() const override { return "THueButtonControl"; }

  bool Transparent() const { return FTransparent; }
  // Recreates the window so the new extended style applies.
  virtual void SetTransparent(bool Value);
  THueTextDrawType TextDrawType() const { return FTextDrawType; }
  void SetTextDrawType(THueTextDrawType Value);

  // The caption descendants draw; a change performs CM_TEXTCHANGED on the control.
  const std::u16string& Caption() const { return FCaption; }
  void SetCaption(const std::u16string& Value);
  // False while the action link supplies the caption.
  bool IsCaptionStored() const;

  // The wide hint; the 8-bit Hint holds its packed form.
  const std::u16string& Hint() const { return FHint; }
  void SetHint(const std::u16string& Value);

  bool MoneyFlat() const { return FMoneyFlat; }
  void SetMoneyFlat(bool Value);
  TColor MoneyFlatActiveColor() const { return FMoneyFlatActiveColor; }
  void SetMoneyFlatActiveColor(TColor Value);
  TColor MoneyFlatInactiveColor() const { return FMoneyFlatInactiveColor; }
  void SetMoneyFlatInactiveColor(TColor Value);
  TColor MoneyFlatDownColor() const { return FMoneyFlatDownColor; }
  void SetMoneyFlatDownColor(TColor Value);

  // Keyboard cues: before NT 5 always true, else the cue flag (never cleared).
  bool FocusCueShown() const;
  // Always true before 5.0 systems; else whether the keyboard cues are on for the window.
  bool AccelCueShown() const;

  // The help topic (taken from a TAction).
  int HelpContext = 0;
  // True only while the action link writes Checked.
  bool ClicksDisabled = false;

  virtual bool GetChecked() const = 0;
  virtual void SetChecked(bool Value) = 0;

  void WndProc(TMessage& Message) override;
  // The control's click (OnClick or the action); public so tests and links can run it.
  void Click() override;

  // Action before Hint: the action's hint is applied first, a stored hint after it.
  PUBLISHED(THueButtonControl, THueXPThemedControl, PUBLISHED_PROPERTY(Action, ActionValue, SetAction),
            PUBLISHED_PROPERTY(Hint, WideHintValue, SetHint))

protected:
  std::u16string WideHintValue() const { return FHint; }
  TBasicAction* ActionValue() const { return Action(); }
  void CreateParams(TCreateParams& Params) override;
  std::u16string GetThemedClassName() const override { return u"BUTTON"; }
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  std::unique_ptr<TBasicActionLink> CreateActionLink() override;

  bool FTransparent = false;
  THueTextDrawType FTextDrawType = tdtNormal;
  bool FFocusCue = true;
  bool FAccelCue = true;
  std::u16string FCaption;
  std::u16string FHint;
  bool FMoneyFlat = false;
  TColor FMoneyFlatActiveColor = 0;
  TColor FMoneyFlatInactiveColor = 0;
  TColor FMoneyFlatDownColor = 0;
};

// The link of a Hue button to its action: wide caption and hint, and Checked written
// with ClicksDisabled set around it.
class THueButtonActionLink : public TControlActionLink {
public:
  explicit THueButtonActionLink(THueButtonControl* AClient) : TControlActionLink(AClient), FButton(AClient) {}
  std::string ClassName() const override { return "THueButtonActionLink"; }
  bool IsCheckedLinked() const override;
  bool IsImageIndexLinked() const override { return true; }
  void SetCaption(const std::string& Value) override;
  void SetHint(const std::string& Value) override;
  // Raises what the button's SetChecked raises, ClicksDisabled cleared again first.
  void SetChecked(bool Value) override;

protected:
  THueButtonControl* FButton;
};
