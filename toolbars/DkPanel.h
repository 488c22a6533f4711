// The Dk panel: outer and inner borders in the frame styles, a coloured band between
// them, one-pixel frame lines on chosen sides and a word-wrapped caption. The base of
// the splitter and its panes.
// UI thread only, like every control; a panel belongs to its owner component, its dock
// manager to the panel. Nothing here reports failure: setters take any value (unknown
// frame styles draw nothing) and the window layer's errors raise.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/DockTree.h"
#include "platform/gui/ExtCtrls.h"
#include "toolbars/DnxCommon.h"

class TDkCustomPanel;

// The dock manager of a Dk panel: a 13-pixel captioned grabber over each docked control
// (beside it on a panel aligned alTop or alBottom, where the caption reads upwards) with
// a close button, or the framework's grabber when the panel hides client captions.
class TDkPanelDockManager : public TDockTree {
public:
  // Serves Panel, which owns the manager and outlives it.
  explicit TDkPanelDockManager(TDkCustomPanel* Panel);
  TDkCustomPanel* Panel() const { return FPanel; }
  // "Arial", 8 points; owned.
  TFont* Font() const { return FFont.get(); }
  void AdjustDockRect(TControl* Client, RECT& ARect) override;
  void PaintDockFrame(TCanvas* Canvas, TControl* Client, const RECT& ARect) override;

protected:
  // The panel's client area less its frame.
  RECT SiteArea() const override;

private:
  bool Sideways() const;
  void DrawVerticalCaption(TCanvas* Canvas, const RECT& Strip, const std::u16string& Text);

  TDkCustomPanel* FPanel;
  std::unique_ptr<TFont> FFont;
};

// A panel drawn with the frame styles of DnxCommon instead of bevels. Each setter below
// stores its value and repaints (realigning first when the client area changes).
class TDkCustomPanel : public TCustomPanel {
public:
  // No outer bevel; the caption is not the component's name.
  explicit TDkCustomPanel(TComponent* AOwner);
  std::string ClassName() const override { return "TDkCustomPanel"; }

  // 0 top, 1 centre, 2 bottom.
  BYTE CaptionLayout() const { return FCaptionLayout; }
  virtual void SetCaptionLayout(BYTE Value);
  TFrameStyle BorderInner() const { return FBorderInner; }
  virtual void SetBorderInner(TFrameStyle Value);
  TFrameStyle BorderOuter() const { return FBorderOuter; }
  virtual void SetBorderOuter(TFrameStyle Value);
  TSides BorderSides() const { return FBorderSides; }
  virtual void SetBorderSides(TSides Value);
  TColor BorderColor() const { return FBorderColor; }
  virtual void SetBorderColor(TColor Value);
  TColor BorderHighlight() const { return FBorderHighlight; }
  virtual void SetBorderHighlight(TColor Value);
  TColor BorderShadow() const { return FBorderShadow; }
  virtual void SetBorderShadow(TColor Value);
  TColor FlatColor() const { return FFlatColor; }
  virtual void SetFlatColor(TColor Value);
  TSides FrameSides() const { return FFrameSides; }
  virtual void SetFrameSides(TSides Value);
  bool ShowDockClientCaptions = true;
  // Whether a window move or size repaints everything, or only the border strips (read
  // when the window is created).
  bool FullRepaint = true;

  // Rect moved in by the frame lines, the border width (WithBorderWidth) and the
  // outer and inner borders on their sides.
  virtual void AdjustFrameRect(RECT& Rect, bool WithBorderWidth);
  // The area the frame is drawn around: the client rectangle.
  virtual void GetFrameRect(RECT& Rect) { Rect = ClientRect(); }
  // The pointer's position in client coordinates.
  virtual void GetCursorClientPos(POINT& Point);
  void WndProc(TMessage& Message) override;
  // An alBottom panel keeps its bottom edge when its height changes, an alRight one its
  // right edge when its width changes.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // The panel's dock manager: made the first time it is asked for while the panel is a
  // dock site that uses one (null otherwise).
  TDockTree* DockManager();
  void DoAddDockClient(TControl* Client, const RECT& ARect) override;
  void DoRemoveDockClient(TControl* Client) override;

protected:
  void AdjustClientRect(RECT& Rect) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  virtual void PaintCaption(RECT Rect);

private:
  void DrawBorder(TCanvas* C, RECT& R, TFrameStyle Style);
  void BorderChanged(bool RealignFirst);
  void InvalidateForNewBounds(const WINDOWPOS& Pos);

  BYTE FCaptionLayout = 1;
  TFrameStyle FBorderInner = fsNone;
  TFrameStyle FBorderOuter = fsRaised;
  TSides FBorderSides = DkAllSides;
  TColor FBorderColor = clBtnFace;
  TColor FBorderHighlight = clBtnHighlight;
  TColor FBorderShadow = clBtnShadow;
  TColor FFlatColor = 0;
  TSides FFrameSides;
  std::unique_ptr<TDockTree> FDockManager;
};
