// The base of the windowed themed controls: one theme handle per window, opened when
// the window is made and closed when it goes, a themed non-client border, and a fresh
// handle when the system theme changes. Descendants paint themed exactly when
// IsThemeApplied is true.
#pragma once

#include <string>

#include "hue/controls/HueUxTheme.h"
#include "platform/gui/Controls.h"

// Like every control, made, used and freed on the thread that runs the windows. The
// control owns its theme handle: Theme() is borrowed and goes with the window (nullptr
// when no theme applies, which is not an error).
class THueXPThemedControl : public TCustomControl {
public:
  explicit THueXPThemedControl(TComponent* AOwner);
  ~THueXPThemedControl() override;
  std::string ClassName() const override { return "THueXPThemedControl"; }

  bool UseXPThemes() const { return FUseXPThemes; }
  // Stores the flag; when the names are bound, the window exists and the control is not
  // being destroyed, opens or frees the theme handle and makes the window anew.
  virtual void SetUseXPThemes(bool Value);
  bool IsThemeApplied() const { return FUseXPThemes && FTheme != nullptr; }
  HTHEME Theme() const { return FTheme; }

  TBevelKind BevelKind = bkNone;
  TBevelCut BevelInner = bvRaised;
  TBevelCut BevelOuter = bvLowered;
  TBevelEdges BevelEdges{beLeft, beTop, beRight, beBottom};
  int BevelWidth = 1;
  int BorderWidth = 0;
  bool Ctl3D = true;

  void WndProc(TMessage& Message) override;

protected:
  // The theme class of the control ("BUTTON", "EDIT", ...).
  virtual std::u16string GetThemedClassName() const = 0;
  virtual void FreeThemeHandle();
  virtual void CreateThemeHandle();
  void CreateWnd() override;
  void DestroyWnd() override;

private:
  void WMNCPaint(TMessage& Message);
  void WMThemeChanged(TMessage& Message);
  bool FUseXPThemes = true;
  HTHEME FTheme = nullptr;
};
