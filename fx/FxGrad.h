// TFxGradient: a graphic control (no window of its own) that fills its bounds with a
// two-colour gradient in one of ten geometric styles, used as the decorative header strip
// and background of the program's windows.
//
// Made, changed, painted and freed on the thread that runs the windows. Nothing here
// raises: an out-of-range StepWidth is ignored, and sizes whose factors would divide by
// zero (an ellipse narrower than 6 pixels, a pyramid without width and height) draw
// nothing. Colours are plain 0x00BBGGRR values: the gradient takes their low three bytes
// as red, green and blue and does not resolve system colours.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"

// Which way the colour table runs: from StartColor at entry 0 (gdDownRight) or from
// StartColor at entry 255 (gdUpLeft).
PUBLISHED_ENUM(TGradDirection, gdDownRight, gdUpLeft)

PUBLISHED_ENUM(TGradStyle, gsCornerTopLeft, gsCornerTopRight, gsCornerBottomRight, gsCornerBottomLeft, gsDiagonalRising,
               gsDiagonalFalling, gsEllipse, gsHorizontal, gsPyramid, gsVertical)

// Step and pen width of the ellipse and pyramid styles, 1..10.
using TStepWidth = std::uint8_t;

class TFxGradient : public TGraphicControl {
public:
  using TColorTable = std::array<TColor, 256>;

  // 100 x 80, blue to black, gsVertical, gdDownRight, StepWidth 1, buffered.
  explicit TFxGradient(TComponent* AOwner);
  ~TFxGradient() override;
  std::string ClassName() const override { return "TFxGradient"; }

  // Each setter does nothing for the value already held; otherwise it stores it, makes the
  // next paint draw the gradient again and invalidates the control.
  bool Buffered() const { return FBuffered; }
  void SetBuffered(bool Value);  // true makes the off-screen buffer, false frees it
  TGradDirection Direction() const { return FDirection; }
  void SetDirection(TGradDirection Value);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor Value);
  TColor StartColor() const { return FStartColor; }
  void SetStartColor(TColor Value);
  TStepWidth StepWidth() const { return FStepWidth; }
  void SetStepWidth(int Value);  // values outside 1..10 are ignored
  TGradStyle Style() const { return FStyle; }
  void SetStyle(TGradStyle Value);

  // The 256 colours the styles paint with, index 0..255, as BuildColorTable left them.
  const TColorTable& ColorTable() const { return FColorTable; }

  // The framework's drop protocol; kept for forms that bind them.
  TDragDropEvent OnDragDrop;
  TDragOverEvent OnDragOver;

  // The six gradient properties declare no default, so form streams always hold them.
  PUBLISHED(TFxGradient, TGraphicControl, PUBLISHED_PROPERTY(Align, Align, SetAlign),
            PUBLISHED_PROPERTY(Anchors, Anchors, SetAnchors), PUBLISHED_PROPERTY(Buffered, Buffered, SetBuffered),
            PUBLISHED_PROPERTY(Direction, Direction, SetDirection), PUBLISHED_PROPERTY(EndColor, EndColor, SetEndColor),
            PUBLISHED_PROPERTY(StartColor, StartColor, SetStartColor),
            PUBLISHED_PROPERTY(StepWidth, StepWidth, SetStepWidth), PUBLISHED_PROPERTY(Style, Style, SetStyle),
            PUBLISHED_FIELD(OnClick), PUBLISHED_FIELD(OnDblClick), PUBLISHED_FIELD(OnDragDrop),
            PUBLISHED_FIELD(OnDragOver), PUBLISHED_FIELD(OnEndDrag), PUBLISHED_FIELD(OnMouseDown),
            PUBLISHED_FIELD(OnMouseMove), PUBLISHED_FIELD(OnMouseUp))

  void Dispatch(TMessage& Message) override;

protected:
  // Buffered: draws the gradient into the buffer when the size differs from the one it
  // was drawn at, then copies the buffer (an ellipse with silver transparent, leaving the
  // control's last row and column alone). Unbuffered: draws straight onto the control.
  void Paint() override;
  // Draws the gradient at the control's size onto ACanvas (the buffer's or the control's).
  virtual void DrawGradient(TCanvas* ACanvas);
  void BuildColorTable();

private:
  void PropertyChanged(bool Rebuild);
  TColor Entry(double Index) const;
  void DrawBands(TCanvas* ACanvas, int W, int H);
  void DrawDiagonals(TCanvas* ACanvas, int W, int H);
  void DrawEllipses(TCanvas* ACanvas, int W, int H);
  void DrawPyramid(TCanvas* ACanvas, int W, int H);

  bool FBuffered = true;
  TGradDirection FDirection = gdDownRight;
  TColor FEndColor = clBlack;
  TColor FStartColor = clBlue;
  TStepWidth FStepWidth = 1;
  TGradStyle FStyle = gsVertical;
  TColorTable FColorTable{};
  std::unique_ptr<TBitmap> FBuffer;
  // The size the buffer was last drawn at; a width of 0 makes the next paint draw again.
  int FCachedWidth = 0, FCachedHeight = 0;
};
