// The Hue scroll bar: a windowed bar that draws and drives itself (arrows, optional
// secondary buttons, a thumb that follows the page, a track), repeats while a part is
// held, shows a position hint while the thumb is dragged, and answers the two system
// scroll-information messages. THueScrollBarStyles exposes the look of a bar owned by
// another control (the edits publish two of them).
//
// Painting lives in HueScrollBar_Paint.cpp. Threads: user-interface thread only; the
// repeat timer is a window-message timer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hue/controls/HueXPThemedControl.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

class THueImageForm;
class TImgFormChangeLink;
class THueHintWindow;

// The framework's orientation of a scroll bar.
enum TScrollBarKind { sbHorizontal, sbVertical };
enum THueScrollThumbMode { etmFixed, etmAuto };
enum THueSecButtonsKind { sbkOpposite, sbkPage, sbkCustom };
enum THueScrollBarPart {
  sbpNowhere,
  sbpFirstArrow,
  sbpSecondaryAtLast,
  sbpLastArrow,
  sbpSecondaryAtFirst,
  sbpThumb,
  sbpTrackBefore,
  sbpTrackAfter
};
// 0-8 carry the numbers of the SB_ codes.
enum THueScrollCode {
  sccLineUp,
  sccLineDown,
  sccPageUp,
  sccPageDown,
  sccPosition,
  sccTrack,
  sccTop,
  sccBottom,
  sccEndScroll,
  sccCustomAtLast,
  sccCustomAtFirst
};

using THueFString = std::u16string;
using THueScrollEvent = std::function<void(TObject* Sender, THueScrollCode ScrollCode, int& ScrollPos, bool& DoChange)>;
using THueScrollHitTestEvent =
    std::function<void(TObject* Sender, int X, int Y, THueScrollBarPart& Part, bool& DefaultTest)>;
using THueScrollDrawPartEvent = std::function<void(TObject* Sender, TCanvas* Canvas, RECT R, THueScrollBarPart Part,
                                                   bool Enabled, bool Focused, bool Pressed, bool& DefaultDraw)>;
using THueScrollHintNeededEvent = std::function<void(TObject* Sender, int TrackPosition, THueFString& Hint)>;

// The "SCROLLBAR" theme parts and arrow states.
inline constexpr int SBP_ARROWBTN = 1, SBP_THUMBBTNHORZ = 2, SBP_THUMBBTNVERT = 3, SBP_LOWERTRACKHORZ = 4,
                     SBP_UPPERTRACKHORZ = 5, SBP_LOWERTRACKVERT = 6, SBP_UPPERTRACKVERT = 7, SBP_GRIPPERHORZ = 8,
                     SBP_GRIPPERVERT = 9;
inline constexpr int ABS_UPNORMAL = 1, ABS_DOWNNORMAL = 5, ABS_LEFTNORMAL = 9, ABS_RIGHTNORMAL = 13;

// Thread that runs the windows only. Owns its timer and hint window; the image form is
// only referred to and forgotten on its free notification.
class TCustomElScrollBar : public THueXPThemedControl {
public:
  explicit TCustomElScrollBar(TComponent* AOwner);
  // Frees the blend pattern when this bar made it.
  ~TCustomElScrollBar() override;
  std::string ClassName() const override { return "TCustomElScrollBar"; }

  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind Value);
  int Position() const { return FPosition; }
  // Clamped to Min..Max (except while loading); reports sccPosition with the value asked for.
  void SetPosition(int Value);
  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  int Page() const { return FPage; }
  void SetPage(int Value);  // negative values are ignored
  int Step = 1;
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value) { SetVisual(FFlat, Value); }
  bool ActiveFlat() const { return FActiveFlat; }
  void SetActiveFlat(bool Value);
  bool AltDisablingArrows() const { return FAltDisablingArrows; }
  void SetAltDisablingArrows(bool Value) { SetVisual(FAltDisablingArrows, Value); }
  bool NoDisableButtons() const { return FNoDisableButtons; }
  void SetNoDisableButtons(bool Value) { SetVisual(FNoDisableButtons, Value); }
  bool ShowLeftArrows() const { return FShowLeftArrows; }
  void SetShowLeftArrows(bool Value);
  bool ShowRightArrows() const { return FShowRightArrows; }
  void SetShowRightArrows(bool Value);
  bool SecondaryButtons() const { return FSecondaryButtons; }
  void SetSecondaryButtons(bool Value);
  THueSecButtonsKind SecondBtnKind() const { return FSecondBtnKind; }
  void SetSecondBtnKind(THueSecButtonsKind Value);
  // The effective button length (B of the geometry).
  int ButtonSize() const { return GetButtonSize(); }
  // Ignored when not positive, or with a window when two buttons would not fit.
  void SetButtonSize(int Value);
  THueScrollThumbMode ThumbMode() const { return FThumbMode; }
  void SetThumbMode(THueScrollThumbMode Value);
  // The effective fixed thumb length.
  int ThumbSize() const { return GetThumbSize(); }
  void SetThumbSize(int Value);
  int MinThumbSize() const { return FMinThumbSize; }
  void SetMinThumbSize(int Value);
  bool UseSystemMetrics() const { return FUseSystemMetrics; }
  void SetUseSystemMetrics(bool Value);
  bool BlendBackground() const { return FBlendBackground; }
  void SetBlendBackground(bool Value) { SetVisual(FBlendBackground, Value); }
  bool SystemBkColor() const { return FSystemBkColor; }
  void SetSystemBkColor(bool Value) { SetVisual(FSystemBkColor, Value); }
  bool ChangeColorsOnScroll() const { return FChangeColorsOnScroll; }
  void SetChangeColorsOnScroll(bool Value) { SetVisual(FChangeColorsOnScroll, Value); }
  bool DrawFrames() const { return FDrawFrames; }
  // Switching it off also switches DrawArrowFrames off.
  void SetDrawFrames(bool Value);
  bool DrawArrowFrames() const { return FDrawArrowFrames; }
  void SetDrawArrowFrames(bool Value) { SetVisual(FDrawArrowFrames, Value); }
  bool ThinFrames() const { return FThinFrames; }
  void SetThinFrames(bool Value) { SetVisual(FThinFrames, Value); }
  bool DrawBars() const { return FDrawBars; }
  void SetDrawBars(bool Value) { SetVisual(FDrawBars, Value); }
  unsigned BarOffset() const { return FBarOffset; }
  void SetBarOffset(unsigned Value) { SetVisual(FBarOffset, Value); }
  TColor BarColor() const { return FBarColor; }
  void SetBarColor(TColor Value) { SetVisual(FBarColor, Value); }
  TColor ArrowColor() const { return FArrowColor; }
  void SetArrowColor(TColor Value) { SetVisual(FArrowColor, Value); }
  TColor ArrowHotTrackColor() const { return FArrowHotTrackColor; }
  void SetArrowHotTrackColor(TColor Value) { SetVisual(FArrowHotTrackColor, Value); }
  bool NoSunkenThumb() const { return FNoSunkenThumb; }
  void SetNoSunkenThumb(bool Value);
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value) { SetVisual(FOwnerDraw, Value); }
  bool ShowTrackHint = false;
  bool IsHTML = false;
  THueImageForm* ImageForm() const { return FImageForm; }
  virtual void SetImageForm(THueImageForm* Value);
  const std::u16string& Hint() const { return FWideHint; }
  void SetHint(const std::u16string& Value);

  THueScrollEvent OnScroll;
  TNotifyEvent OnChange;
  THueScrollHintNeededEvent OnScrollHintNeeded;
  THueScrollHitTestEvent OnHitTest;
  THueScrollDrawPartEvent OnDrawPart;

  // Geometry along the bar (client coordinates).
  int GetButtonSize() const;
  int GetThumbSize() const;
  int GetAutoThumbSize() const;
  // The thumb length of the current ThumbMode (0: no thumb).
  int CurrentThumbSize() const;
  int ThumbOffset() const { return FThumbOffset; }
  int PosFromThumbOffset(int Offset) const;
  bool CanScrollUp() const;
  bool CanScrollDown() const;
  THueScrollBarPart HitTest(int X, int Y);
  int FirstEndButtons() const;
  int LastEndButtons() const;

  // Run-time state, for the owner and the painting.
  bool Tracking() const { return FTracking; }
  bool MouseInControl() const { return FMouseInControl; }
  TTimer* RepeatTimer() const { return FRepeatTimer.get(); }
  THueHintWindow* TrackHintWindow() const { return FHintWindow.get(); }
  // The shared 8 x 8 blend pattern and whether this bar made it.
  static TBitmap* BlendPattern();
  bool MadeBlendPattern() const { return FMadePattern; }
  TColor DarkerColor() const;
  TColor LighterColor() const;

  void WndProc(TMessage& Message) override;

protected:
  virtual void DoChange();
  virtual void DoScroll(THueScrollCode ScrollCode, int& ScrollPos, bool& DoChange);
  virtual void DoScrollHintNeeded(int TrackPosition, THueFString& Hint);
  virtual void DoHitTest(int X, int Y, THueScrollBarPart& Part, bool& DefaultTest);
  std::u16string GetThemedClassName() const override { return u"SCROLLBAR"; }
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;

private:
  template <typename T>
  void SetVisual(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    if (HandleAllocated()) Invalidate();
  }
  bool Loading() const { return ComponentState().Contains(csLoading); }
  int Length() const;  // L: the client length along the bar
  void UpdateThumb();  // recompute the thumb offset and invalidate
  void CalcThumbOffset();
  void ApplyPosition(int Value, bool Redraw);
  void ApplyMin(int Value, bool Redraw);
  void ApplyMax(int Value, bool Redraw);
  void ApplyPage(int Value, bool Redraw);
  void ApplySystemMetrics();
  // The position and code a press step of Part gives; false for parts without one.
  bool StepOf(THueScrollBarPart Part, int Page, int& NewPos, THueScrollCode& Code) const;
  void RepeatTick(TObject* Sender);
  void RepaintTrack();
  void ShowTrackHintAt(int Position);
  void FreeTrackHint();
  void StartTimer(UINT Interval);
  void StopTimer();
  void WMLButtonDown(TMessage& Message);
  void WMLButtonUp(TMessage& Message);
  void WMMouseMove(TMessage& Message);
  void WMMouseWheel(TMessage& Message);
  LRESULT SBMSetScrollInfo(WPARAM Redraw, SCROLLINFO* Info);
  LRESULT SBMGetScrollInfo(SCROLLINFO* Info);
  void RepaintBlendPattern();

  // Painting (HueScrollBar_Paint.cpp).
  bool ImageFormMode() const;
  bool PartPressed(THueScrollBarPart Part) const;
  bool PartHot(THueScrollBarPart Part) const;
  void FillTrackBackground(const RECT& R);
  void FillPressedTrack(const RECT& R);
  void FillButtonBackground(const RECT& R);
  bool CallDrawPart(const RECT& R, THueScrollBarPart Part, bool Enabled, bool Focused, bool Pressed);
  void DrawMainArrow(const RECT& R, bool First, const RECT& Clip);
  void DrawSecondary(const RECT& R, bool AtFirst, const RECT& Clip);
  void DrawTrackPart(const RECT& R, bool Before, const RECT& Clip);
  void DrawThumb(const RECT& R, const RECT& Clip);
  void DrawNoThumb(const RECT& R, const RECT& Clip);
  void PaintDoubleBuffered(TMessage& Message);

  TScrollBarKind FKind = sbHorizontal;
  int FPosition = 0, FMin = 0, FMax = 100, FPage = 14;
  bool FFlat = true, FActiveFlat = false, FAltDisablingArrows = false, FNoDisableButtons = false;
  bool FShowLeftArrows = true, FShowRightArrows = true, FSecondaryButtons = false;
  THueSecButtonsKind FSecondBtnKind = sbkOpposite;
  int FButtonSize = 0;
  THueScrollThumbMode FThumbMode = etmAuto;
  int FThumbSize = 0, FMinThumbSize = 4;
  bool FUseSystemMetrics = true, FBlendBackground = true, FSystemBkColor = true, FChangeColorsOnScroll = true;
  bool FDrawFrames = true, FDrawArrowFrames = true, FThinFrames = false, FDrawBars = true;
  unsigned FBarOffset = 2;
  TColor FBarColor = clBtnShadow, FArrowColor = clBtnText, FArrowHotTrackColor = clHighlight;
  bool FNoSunkenThumb = false, FOwnerDraw = false;
  THueImageForm* FImageForm = nullptr;
  std::u16string FWideHint;

  THueScrollBarPart FPressedPart = sbpNowhere, FHotPart = sbpNowhere;
  bool FTracking = false, FMouseInControl = false;
  int FThumbOffset = 0, FGrabCoord = 0, FGrabOffset = 0;
  HWND FSaveCapture = nullptr;
  std::unique_ptr<TTimer> FRepeatTimer;
  std::unique_ptr<THueHintWindow> FHintWindow;
  std::unique_ptr<TImgFormChangeLink> FImgFormChangeLink;
  bool FMadePattern = false;
};

class THueScrollBar : public TCustomElScrollBar {
public:
  using TCustomElScrollBar::TCustomElScrollBar;
  std::string ClassName() const override { return "THueScrollBar"; }
};

// The look of a scroll bar owned by another control; every property reads and writes
// the bar. Not the owner of either.
class THueScrollBarStyles : public TPersistent {
public:
  // Raises Exception "No scrollbar specified when attempting to create
  // THueScrollBarStyles instance" when either is null; then switches UseSystemMetrics on.
  THueScrollBarStyles(THueScrollBar* ScrollBar, TControl* Owner);
  std::string ClassName() const override { return "THueScrollBarStyles"; }
  // From another styles object: ActiveFlat, BlendBackground, Color, Flat, MinThumbSize,
  // OwnerDraw, SecondaryButtons, SecondBtnKind, ShowTrackHint, ThumbMode and ThumbSize.
  void Assign(const TPersistent* Source) override;

  THueScrollBar* ScrollBar() const { return FScrollBar; }
  bool ActiveFlat() const { return FScrollBar->ActiveFlat(); }
  void SetActiveFlat(bool V) { FScrollBar->SetActiveFlat(V); }
  bool BlendBackground() const { return FScrollBar->BlendBackground(); }
  void SetBlendBackground(bool V) { FScrollBar->SetBlendBackground(V); }
  TColor Color() const { return FScrollBar->Color(); }
  void SetColor(TColor V) { FScrollBar->SetColor(V); }
  bool Flat() const { return FScrollBar->Flat(); }
  void SetFlat(bool V) { FScrollBar->SetFlat(V); }
  int MinThumbSize() const { return FScrollBar->MinThumbSize(); }
  void SetMinThumbSize(int V) { FScrollBar->SetMinThumbSize(V); }
  bool NoDisableButtons() const { return FScrollBar->NoDisableButtons(); }
  void SetNoDisableButtons(bool V) { FScrollBar->SetNoDisableButtons(V); }
  bool NoSunkenThumb() const { return FScrollBar->NoSunkenThumb(); }
  void SetNoSunkenThumb(bool V) { FScrollBar->SetNoSunkenThumb(V); }
  bool OwnerDraw() const { return FScrollBar->OwnerDraw(); }
  void SetOwnerDraw(bool V) { FScrollBar->SetOwnerDraw(V); }
  bool SecondaryButtons() const { return FScrollBar->SecondaryButtons(); }
  void SetSecondaryButtons(bool V) { FScrollBar->SetSecondaryButtons(V); }
  THueSecButtonsKind SecondBtnKind() const { return FScrollBar->SecondBtnKind(); }
  void SetSecondBtnKind(THueSecButtonsKind V) { FScrollBar->SetSecondBtnKind(V); }
  bool ShowLeftArrows() const { return FScrollBar->ShowLeftArrows(); }
  void SetShowLeftArrows(bool V) { FScrollBar->SetShowLeftArrows(V); }
  bool ShowRightArrows() const { return FScrollBar->ShowRightArrows(); }
  void SetShowRightArrows(bool V) { FScrollBar->SetShowRightArrows(V); }
  bool ShowTrackHint() const { return FScrollBar->ShowTrackHint; }
  void SetShowTrackHint(bool V) { FScrollBar->ShowTrackHint = V; }
  THueScrollThumbMode ThumbMode() const { return FScrollBar->ThumbMode(); }
  void SetThumbMode(THueScrollThumbMode V) { FScrollBar->SetThumbMode(V); }
  int ThumbSize() const { return FScrollBar->ThumbSize(); }
  void SetThumbSize(int V) { FScrollBar->SetThumbSize(V); }
  // The bar's thickness: Height of a horizontal bar, Width of a vertical one.
  int Width() const;
  // With UseSystemMetrics (owner not loading) the metrics are applied again and the
  // value dropped. Fires OnChange either way.
  void SetWidth(int Value);
  int ButtonSize() const { return FScrollBar->ButtonSize(); }
  void SetButtonSize(int V) { FScrollBar->SetButtonSize(V); }
  bool UseSystemMetrics() const { return FScrollBar->UseSystemMetrics(); }
  // Fires OnChange when the value changes.
  void SetUseSystemMetrics(bool Value);
  TColor ArrowColor() const { return FScrollBar->ArrowColor(); }
  void SetArrowColor(TColor V) { FScrollBar->SetArrowColor(V); }
  TColor ArrowHotTrackColor() const { return FScrollBar->ArrowHotTrackColor(); }
  void SetArrowHotTrackColor(TColor V) { FScrollBar->SetArrowHotTrackColor(V); }
  bool DrawFrames() const { return FScrollBar->DrawFrames(); }
  void SetDrawFrames(bool V) { FScrollBar->SetDrawFrames(V); }
  bool DrawArrowFrames() const { return FScrollBar->DrawArrowFrames(); }
  void SetDrawArrowFrames(bool V) { FScrollBar->SetDrawArrowFrames(V); }
  bool DrawBars() const { return FScrollBar->DrawBars(); }
  void SetDrawBars(bool V) { FScrollBar->SetDrawBars(V); }
  unsigned BarOffset() const { return FScrollBar->BarOffset(); }
  void SetBarOffset(unsigned V) { FScrollBar->SetBarOffset(V); }
  TColor BarColor() const { return FScrollBar->BarColor(); }
  void SetBarColor(TColor V) { FScrollBar->SetBarColor(V); }
  bool ThinFrames() const { return FScrollBar->ThinFrames(); }
  void SetThinFrames(bool V) { FScrollBar->SetThinFrames(V); }
  // Kept and read back; the track hint always uses the info colours.
  TColor HintColor = clInfoBk;
  TColor HintTextColor = clInfoText;
  bool SystemBkColor() const { return FScrollBar->SystemBkColor(); }
  void SetSystemBkColor(bool V) { FScrollBar->SetSystemBkColor(V); }
  THueImageForm* ImageForm() const { return FScrollBar->ImageForm(); }
  void SetImageForm(THueImageForm* V) { FScrollBar->SetImageForm(V); }
  bool UseXPThemes() const { return FScrollBar->UseXPThemes(); }
  void SetUseXPThemes(bool V) { FScrollBar->SetUseXPThemes(V); }
  TNotifyEvent OnChange;

private:
  THueScrollBar* FScrollBar;
  TControl* FOwner;
};
