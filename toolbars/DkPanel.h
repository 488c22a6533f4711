// The Dk panel: outer and inner borders in the frame styles, a coloured band between
// them, one-pixel frame lines on chosen sides and a word-wrapped caption. The base of
// the splitter and its panes.
#pragma once

#include <string>

#include "platform/gui/ExtCtrls.h"
#include "toolbars/DnxCommon.h"

class TDkCustomPanel : public TCustomPanel {
public:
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
  virtual void GetFrameRect(RECT& Rect) { Rect = ClientRect(); }
  virtual void GetCursorClientPos(POINT& Point);
  void WndProc(TMessage& Message) override;
  // An alBottom panel keeps its bottom edge when its height changes, an alRight one its
  // right edge when its width changes.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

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
};
