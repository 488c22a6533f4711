// The timer component: OnTimer fires every Interval milliseconds while Enabled.
// Timers and panels belong to the thread that runs the windows; a timer's ticks come
// through that thread's message loop, so none fires while a handler runs. Starting a
// timer when the window system has none left raises EInvalidOperation; an OnTimer
// handler's exception is reported through Application->HandleException.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/Controls.h"
#include "platform/gui/StdCtrls.h"

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  std::string ClassName() const override { return "TTimer"; }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);

  PUBLISHED(TTimer, TComponent, PUBLISHED_PROPERTY(Enabled, Enabled, SetEnabled),
            PUBLISHED_PROPERTY(Interval, Interval, SetInterval))

protected:
  virtual void Timer();

private:
  void UpdateTimer();
  void WndProc(TMessage& Message);

  HWND FWindowHandle = nullptr;
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
};

// ---------------------------------------------------------------------------------
// Panels, bevels, images and splitters (ExtCtrls_Panels.cpp)

using TPanelBevel = TBevelCut;
PUBLISHED_ENUM(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer)
PUBLISHED_ENUM(TBevelStyle, bsLowered, bsRaised)

// A raised (or lowered) area that holds controls, with a caption in its middle.
class TCustomPanel : public TCustomControl {
public:
  explicit TCustomPanel(TComponent* AOwner);
  std::string ClassName() const override { return "TCustomPanel"; }

  TPanelBevel BevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value);
  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  // Where the caption goes across the panel.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

  PUBLISHED(TCustomPanel, TCustomControl, PUBLISHED_PROPERTY(BevelInner, BevelInner, SetBevelInner),
            PUBLISHED_PROPERTY(BevelOuter, BevelOuter, SetBevelOuter),
            PUBLISHED_PROPERTY(BevelWidth, BevelWidth, SetBevelWidth),
            PUBLISHED_PROPERTY(BorderWidth, BorderWidth, SetBorderWidth))

protected:
  void Paint() override;
  void AdjustClientRect(RECT& Rect) override;
  void Dispatch(TMessage& Message) override;

  TPanelBevel FBevelInner = bvNone;
  TPanelBevel FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  TAlignment FAlignment = taCenter;
};

class TPanel : public TCustomPanel {
public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
  std::string ClassName() const override { return "TPanel"; }
};

// A sunken or raised line, frame or box drawn on the parent.
class TBevel : public TGraphicControl {
public:
  explicit TBevel(TComponent* AOwner);
  std::string ClassName() const override { return "TBevel"; }
  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape Value);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle Value);

protected:
  void Paint() override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// A picture drawn on the parent: as it is, centred, stretched or scaled to fit.
class TImage : public TGraphicControl {
public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  std::string ClassName() const override { return "TImage"; }
  TPicture* Picture() const { return FPicture.get(); }
  void SetStretch(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  // With Stretch: keeps the picture's proportions (and never enlarges a smaller one).
  void SetProportional(bool Value);
  // Where the picture is drawn in the control.
  RECT DestRect() const;

protected:
  void Paint() override;
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;

private:
  void PictureChanged(TObject* Sender);
  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FProportional = false;
};

// A bar the user drags to resize the control aligned before it on the same side.
// OnCanResize may change or refuse a size; OnMoved follows a completed drag.
using TCanResizeEvent = std::function<void(TObject* Sender, int& NewSize, bool& Accept)>;

class TSplitter : public TGraphicControl {
public:
  explicit TSplitter(TComponent* AOwner);
  std::string ClassName() const override { return "TSplitter"; }
  // The smallest size left to either side (pixels).
  void SetMinSize(int Value) { FMinSize = std::max(1, Value); }
  void SetBeveled(bool Value);
  // The control being resized, found when a drag starts.
  TControl* ResizeControl() const { return FControl; }

  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  TControl* FindResizeControl() const;
  bool Horizontal() const { return FAlign == alLeft || FAlign == alRight; }
  TControl* FControl = nullptr;
  int FMinSize = 30;
  bool FBeveled = false;
  bool FDragging = false;
  POINT FDownPos{};
  int FStartSize = 0;
};
