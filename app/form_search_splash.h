// TFormSearchSplash: the progress window of every long operation of the main window,
// with its gauge and the Stop area. The main window shows and hides it and moves the
// gauge; the window itself only stops the operation and lets itself be dragged.
#pragma once

#include <functional>
#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Gauges.h"
#include "platform/gui/StdCtrls.h"

// Borderless, 312 x 100, centred on the desktop each time it shows, the picture PROGRESS
// under the gauge GScaner (Verdana bold italic white, back colour RGB (123, 154, 234),
// fore colour RGB (210, 225, 251)) and the transparent click area LBStop. The controls
// are owned by the form. Made, used and freed on the thread that runs the windows; a
// missing picture raises EResNotFound from the constructor.
class TFormSearchSplash : public TForm {
public:
  explicit TFormSearchSplash(TComponent* AOwner);
  std::string ClassName() const override { return "TFormSearchSplash"; }

  TImage* Image1 = nullptr;
  TLabel* LabelName = nullptr;
  TLabel* LabelInfo = nullptr;
  TGauge* GScaner = nullptr;
  TLabel* LBStop = nullptr;

  // Given by the main window: sets the running operation's cancel flag (the engine's
  // Cancel), and enables or disables the main window's controls. Unset, they do nothing.
  std::function<void()> OnCancelOperation;
  std::function<void(bool Enabled)> OnEnableMainControls;

  // Stop: the cancel flag set, the main controls enabled at once, the window closed (the
  // operation itself ends after its current item).
  void LBStopClick(TObject* Sender);
  // Dragging by the picture, the gauge or the texts with the left button: a press notes
  // the cursor's screen position, each move with the button down moves the window by
  // the cursor's offset from the last position, the release ends it.
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

private:
  POINT FDragFrom{};
  bool FDragging = false;
};
