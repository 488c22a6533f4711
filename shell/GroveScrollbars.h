// A vertical scroll bar drawn by the program: two arrow buttons, a thumb whose length
// follows the page size and two page areas, with hot parts, auto-repeat (500 ms delay,
// then every 100 ms) and an optional owner drop-down that receives every step as
// WM_VSCROLL instead of the bar moving itself. Clicking it never activates its window,
// so a drop-down keeps working while the user scrolls. Drawing is classic (frame
// controls and a checkered page brush); an open "scrollbar" theme is only tracked.
//
// User-interface thread only; all timing is done with window timers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/UxTheme.h"

class TCustomOwnerDrawScrollbar;

using TScrollPaintCycle = int;  // 0 before the page areas, 2 before an arrow or the thumb
using TScrollPaintState = int;  // always 0
enum TScrollOption : std::uint8_t { soThemeAware };
using TScrollOptions = TSet<TScrollOption>;
using TOnScrollCustomPaint =
    std::function<void(TCustomOwnerDrawScrollbar* Sender, TScrollPaintCycle PaintCycle,
                       TScrollPaintState ScrollPaintState, RECT PaintRect, TCanvas* Canvas, bool& Handled)>;

// The bar's colours, owned by the bar; a change (but PageScrollHot's) rebuilds the page
// brush and repaints.
class TScrollBarColors : public TPersistent {
public:
  explicit TScrollBarColors(TCustomOwnerDrawScrollbar* AOwner) : FOwner(AOwner) {}
  std::string ClassName() const override { return "TScrollBarColors"; }

  TColor ThumbButton() const { return FThumbButton; }
  void SetThumbButton(TColor Value);
  TColor Background() const { return FBackground; }
  void SetBackground(TColor Value);
  TColor PageScrollHot() const { return FPageScrollHot; }
  void SetPageScrollHot(TColor Value) { FPageScrollHot = Value; }
  TColor BackgroundBlend() const { return FBackgroundBlend; }
  void SetBackgroundBlend(TColor Value);

private:
  void Changed(TColor& Field, TColor Value);

  TColor FThumbButton = clScrollBar;
  TColor FBackground = clScrollBar;
  TColor FPageScrollHot = static_cast<TColor>(0);
  TCustomOwnerDrawScrollbar* FOwner;
  TColor FBackgroundBlend = static_cast<TColor>(0xFFFFFF);
};

// Owned by its owner component like any control; it refers to its drop-down without
// owning it.
class TCustomOwnerDrawScrollbar : public TCustomControl {
public:
  // State bits.
  static constexpr std::uint16_t sbsThumbPressed = 0x0001, sbsLowerArrowPressed = 0x0002, sbsLowerArrowHot = 0x0004,
                                 sbsThumbHot = 0x0008, sbsUpperArrowHot = 0x0010, sbsLButtonDown = 0x0020,
                                 sbsLowerPagePressed = 0x0040, sbsMouseInPressedPage = 0x0080,
                                 sbsUpperPagePressed = 0x0100, sbsUpperArrowPressed = 0x0800, sbsThemeOpen = 0x1000;
  static constexpr UINT_PTR HoverTimerID = 201, RepeatTimerID = 202, DelayTimerID = 203;
  static constexpr UINT HoverInterval = 50, RepeatDelay = 500;

  explicit TCustomOwnerDrawScrollbar(TComponent* AOwner);
  ~TCustomOwnerDrawScrollbar() override;
  std::string ClassName() const override { return "TCustomOwnerDrawScrollbar"; }

  // Writers clamp against the other values as they stand; none re-checks the others.
  int Max() const { return FRangeEnd - FPageSize; }  // the largest position
  void SetMax(int Value);
  int Min() const { return FMin; }
  void SetMin(int Value);
  int PageSize() const { return FPageSize; }
  void SetPageSize(int Value);
  int Position() const { return FPosition; }
  void SetPosition(int Value);  // a change repaints the track at once
  // Flat arrows and thumb; a change repaints (as Options does).
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  int LargeChange() const { return FLargeChange; }
  void SetLargeChange(int Value) { FLargeChange = Value; }
  int SmallChange() const { return FSmallChange; }
  void SetSmallChange(int Value) { FSmallChange = Value; }
  TScrollBarColors* Colors() const { return FColors.get(); }
  TScrollOptions Options() const { return FOptions; }
  void SetOptions(TScrollOptions Value);
  std::uint16_t State() const { return FState; }
  // The drop-down that receives the scroll notifications (null: the bar moves itself).
  void SetOwnerDropDown(TWinControl* Value) { FOwnerDropDown = Value; }
  TOnScrollCustomPaint OnScrollCustomPaint;

  // Geometry in client coordinates; the thumb's length is 0 (no thumb) when it would not
  // fit the track. PositionFromPixel: the position a thumb centred at Y stands for,
  // clamped to Min..Max.
  int ArrowHeight();
  RECT UpperArrowRect();
  RECT LowerArrowRect();
  RECT TrackRect();
  int ThumbLength();
  RECT ThumbRect();
  RECT UpperPageRect();
  RECT LowerPageRect();
  int PositionFromPixel(int Y);

  // The width is always the system's scroll-bar width (outside loading).
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void WndProc(TMessage& Message) override;

  // Rebuilds the checkered page brush from the colours and repaints.
  void RebuildPageBrush();

protected:
  void CreateWnd() override;
  void Paint() override;

private:
  void SetState(std::uint16_t Value);
  void PaintPages(HDC DC, TCanvas* Canvas);
  void PaintArrowsAndThumb(HDC DC, TCanvas* Canvas);
  bool CustomPaint(TScrollPaintCycle Cycle, RECT R, TCanvas* Canvas);
  void ClickAt(POINT P);
  void Step(int Code, int Delta);
  void MouseUpReleased();
  void MouseMoved(POINT P);
  void UpdateHot(POINT P);
  void RepeatTick();
  void HoverTick();
  bool CursorInside(const RECT& R);
  void ThemeChanged();
  void StartTimer(UINT_PTR ID, UINT Interval, bool& Running);
  void StopTimer(UINT_PTR ID, bool& Running);

  HBRUSH FPageBrush = nullptr;
  std::uint16_t FState = 0;
  bool FFlat = false;
  int FMin = 0;
  int FRangeEnd = 100;
  int FPosition = 0;
  int FPageSize = 1;
  bool FHoverTimer = false;
  bool FRepeatTimer = false;
  bool FDelayTimer = false;
  int FRepeatInterval = 100;
  std::unique_ptr<TScrollBarColors> FColors;
  TScrollOptions FOptions{soThemeAware};
  HTHEME FTheme = nullptr;
  TWinControl* FOwnerDropDown = nullptr;
  int FLargeChange = 1;
  int FSmallChange = 1;
};

// The scroll bar the forms place.
class TOwnerDrawScrollbar : public TCustomOwnerDrawScrollbar {
public:
  using TCustomOwnerDrawScrollbar::TCustomOwnerDrawScrollbar;
  std::string ClassName() const override { return "TOwnerDrawScrollbar"; }
  PUBLISHED(TOwnerDrawScrollbar, TCustomOwnerDrawScrollbar, PUBLISHED_PROPERTY(Flat, Flat, SetFlat),
            PUBLISHED_PROPERTY(LargeChange, LargeChange, SetLargeChange), PUBLISHED_PROPERTY(Max, Max, SetMax),
            PUBLISHED_PROPERTY(Min, Min, SetMin), PUBLISHED_PROPERTY(PageSize, PageSize, SetPageSize),
            PUBLISHED_PROPERTY(Position, Position, SetPosition),
            PUBLISHED_PROPERTY(SmallChange, SmallChange, SetSmallChange))
};
