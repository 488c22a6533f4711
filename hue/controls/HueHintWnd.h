// Wide hints of the Hue controls and their hint window.
//
// A Hue control keeps its hint as UTF-16 but the framework's hint machinery carries
// 8-bit strings, so the control packs the wide hint into its 8-bit Hint: the 8-bit text
// (UTF-8 here), a NUL, the UTF-16LE text, a 16-bit 0 and the bytes FE FF. Every 8-bit
// reader stops at the NUL and sees the 8-bit text whole. THueHintWindow shows a wide
// caption as plain text or as HTML and reports clicks on links.
//
// Threads: user-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "hue/controls/HTMLRender.h"
#include "platform/gui/Forms.h"

// A, NUL, W as UTF-16LE, 00 00, FE FF: length A.size() + 2 * W.size() + 5.
std::string PackWideHint(const std::string& A, const std::u16string& W);
// The same with A = W converted to 8 bits.
std::string PackWideHint(const std::u16string& W);

// The writer of a Hue control's wide Hint: keeps Value in WideHint and gives the control
// the packed form as its 8-bit hint.
void SetWideHint(TControl* Control, std::u16string& WideHint, const std::u16string& Value);

// The CM_HINTSHOW step every Hue control with a wide hint runs after the inherited
// handling. An empty wide hint shows nothing; when the framework chose the short hint
// (HintStr is the short part of the control's 8-bit Hint) the short parts are packed,
// otherwise the whole wide hint.
void HueHintShow(THintInfo& HintInfo, const std::string& Hint, const std::u16string& WideHint);

// Owns its renderer; images handed over by OnImageNeeded stay the handler's. What
// OnLinkClick raises passes through the message dispatch.
class THueHintWindow : public THintWindow {
public:
  explicit THueHintWindow(TComponent* AOwner);
  ~THueHintWindow() override;
  std::string ClassName() const override { return "THueHintWindow"; }

  // The measuring call of the framework: with IsHTML the hint is prepared without
  // wrapping (MaxWidth is ignored), else measured as 8-bit text up to its first NUL.
  // Right grows by 6 and Bottom by 2. An HTML text that fails raises the renderer's error.
  RECT CalcHintRect(int MaxWidth, const std::string& AHint, void* AData = nullptr) override;
  // The same for a wide text.
  virtual void CalcHintRectWide(int MaxWidth, const std::u16string& Text, RECT& R);
  // Shows Text in R (its bottom grown by 4), kept inside the desktop, topmost and
  // without taking the focus.
  virtual void ActivateHintWide(RECT R, const std::u16string& Text);
  // The framework's showing of an 8-bit hint: shown as the wide caption.
  void ActivateHint(RECT Rect, const std::string& AHint) override;

  const std::u16string& WideCaption() const { return FWideCaption; }
  // Outside ActivateHintWide the window takes the size of the text measured 10000 wide.
  void SetWideCaption(const std::u16string& Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool IsHTML = false;
  THueHTMLImageNeededEvent OnImageNeeded;
  THueHTMLLinkClickEvent OnLinkClick;

  THueHTMLRender* Render() const { return FRender.get(); }
  void WndProc(TMessage& Message) override;

protected:
  virtual void DoLinkClick(const std::u16string& HRef);
  virtual void TriggerImageNeeded(const std::u16string& Src, TBitmap*& Image);
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  void SetRenderDefaults(bool WithBackground);
  std::unique_ptr<THueHTMLRender> FRender;
  std::u16string FWideCaption;
  bool FWordWrap = false;
  bool FActivating = false;
};
