// The Hue scroll bar: its parts, thumb and range, repeating while held, the position hint while
// dragging, and the painting of each part.
#include "hue/controls/HueScrollBar.h"

#include <algorithm>

#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/WinGdi.h"

namespace {

// The 8 x 8 blend pattern shared by every scroll bar; the bar that made it owns it.
std::unique_ptr<TBitmap>& SharedScrollPattern() {
  // Built on the first call and returned by reference, so the constructor can fill the same slot
  // that the destructor empties.
  static std::unique_ptr<TBitmap> pattern;
  return pattern;
}

int ScrollSign(int V) { return V > 0 ? 1 : (V < 0 ? -1 : 0); }

}  // namespace

// The pointer is borrowed and can be null, since the pattern goes away with the bar that made it.
// Ask for it at each use rather than keeping it.
TBitmap* TCustomElScrollBar::BlendPattern() { return SharedScrollPattern().get(); }

TCustomElScrollBar::TCustomElScrollBar(TComponent* AOwner)
    : THueXPThemedControl(AOwner), FRepeatTimer(std::make_unique<TTimer>(nullptr)),
      FImgFormChangeLink(std::make_unique<TImgFormChangeLink>()) {
  // The timer stays off until a press on a button or the track starts it through StartTimer.
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetOnTimer([this](TObject* Sender) { RepeatTick(Sender); });
  FImgFormChangeLink->Sender = this;
  // The change link can report before the window exists, so the repaint is tied to the handle.
  FImgFormChangeLink->OnChange = [this](TObject*) {
    if (HandleAllocated()) Invalidate();
  };
  SetControlStyle(TControlStyle{csFramed});
  SetBounds(Left(), Top(), 121, GetSystemMetrics(SM_CYHSCROLL));
  SetColor(clBtnFace);
  SetParentColor(false);
  SetTabStop(true);
  Ctl3D = false;
  ApplySystemMetrics();
  if (!SharedScrollPattern()) {
    SharedScrollPattern() = std::make_unique<TBitmap>();
    SharedScrollPattern()->SetSize(8, 8);
    // Must be set before the call below, because RepaintBlendPattern returns at once for a bar
    // that did not make the pattern.
    FMadePattern = true;
    RepaintBlendPattern();
  }
}

TCustomElScrollBar::~TCustomElScrollBar() {
  // Stopped first, so no repeat tick reaches a bar that is being taken apart.
  FRepeatTimer->SetEnabled(false);
  FHintWindow.reset();
  // Bars that merely found the pattern already made leave it alone.
  if (FMadePattern) SharedScrollPattern().reset();
  // Runs while the change link still exists; as a member it is destroyed only after this body
  // ends.
  HueSwitchImageForm(this, FImageForm, nullptr, FImgFormChangeLink.get());
}

void TCustomElScrollBar::RepaintBlendPattern() {
  // Only the bar that made the pattern repaints it, so its colours follow that bar's Color and not
  // those of the other bars.
  if (!FMadePattern || !SharedScrollPattern()) return;
  TCanvas* c = SharedScrollPattern()->Canvas();
  const TColor dark = ResolveSysColor(Color()), light = ResolveSysColor(LighterColor());
  // A checkerboard: x ^ y is odd where exactly one coordinate is odd, so (0,0) and (1,1) come out
  // light and (1,0) dark.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) c->SetPixel(x, y, ((x ^ y) & 1) ? dark : light);
}

// ---------------------------------------------------------------------------------
// Properties

void TCustomElScrollBar::SetKind(TScrollBarKind Value) {
  if (FKind == Value) return;
  // Set before SetBounds, because the size message that follows recalculates the thumb along the
  // axis FKind names.
  FKind = Value;
  // The thickness and the length change places.
  if (!Loading()) SetBounds(Left(), Top(), Height(), Width());
  if (HandleAllocated()) {
    // ApplySystemMetrics ends with UpdateThumb itself, so only the other branch needs to call it.
    if (FUseSystemMetrics) ApplySystemMetrics();
    else UpdateThumb();
  }
}

// Redrawing is asked for only when loading is over and a window exists. SetMin and SetMax follow
// the same rule.
void TCustomElScrollBar::SetPosition(int Value) { ApplyPosition(Value, !Loading() && HandleAllocated()); }

void TCustomElScrollBar::SetMin(int Value) { ApplyMin(Value, !Loading() && HandleAllocated()); }

void TCustomElScrollBar::SetMax(int Value) { ApplyMax(Value, !Loading() && HandleAllocated()); }

void TCustomElScrollBar::SetPage(int Value) {
  if (Value == FPage || Value < 0) return;
  // ApplyPage only stores the value and may repaint, so the thumb is recalculated afterwards. A
  // page larger than the range is kept as given here; CalcThumbOffset caps it for its own sums.
  ApplyPage(Value, !Loading() && HandleAllocated());
  UpdateThumb();
}

void TCustomElScrollBar::UpdateThumb() {
  // Nothing is calculated while loading, when range, page and position may still disagree; Loaded
  // does it once they are settled.
  if (Loading()) return;
  CalcThumbOffset();
  if (HandleAllocated()) Invalidate();
}

void TCustomElScrollBar::SetActiveFlat(bool Value) {
  if (FActiveFlat == Value) return;
  FActiveFlat = Value;
  if (HandleAllocated() && (FMouseInControl || Focused())) Invalidate();
}

void TCustomElScrollBar::SetShowLeftArrows(bool Value) {
  if (FShowLeftArrows == Value) return;
  FShowLeftArrows = Value;
  UpdateThumb();
}

void TCustomElScrollBar::SetShowRightArrows(bool Value) {
  if (FShowRightArrows == Value) return;
  FShowRightArrows = Value;
  UpdateThumb();
}

void TCustomElScrollBar::SetSecondaryButtons(bool Value) {
  if (FSecondaryButtons == Value) return;
  FSecondaryButtons = Value;
  UpdateThumb();
}

void TCustomElScrollBar::SetSecondBtnKind(THueSecButtonsKind Value) {
  if (FSecondBtnKind == Value) return;
  FSecondBtnKind = Value;
  // The kind changes what a secondary button does but not how much room it takes, so the thumb
  // offset still holds and a repaint is enough.
  if (FSecondaryButtons && HandleAllocated()) Invalidate();
}

void TCustomElScrollBar::SetButtonSize(int Value) {
  if (Value <= 0 || Value == FButtonSize) return;
  // A size at which two buttons would not fit is dropped without notice: on a bar 121 long, 60 is
  // accepted and 61 is not. Before the window exists the check is skipped, and GetButtonSize
  // shrinks the buttons when needed.
  if (HandleAllocated() && Length() < 2 * Value) return;
  FButtonSize = Value;
  UpdateThumb();
}

void TCustomElScrollBar::SetThumbMode(THueScrollThumbMode Value) {
  if (FThumbMode == Value) return;
  FThumbMode = Value;
  // While system metrics are on, GetThumbSize reads the metric directly. The copy stored here is
  // what a fixed thumb uses once they are switched off.
  if (Value == etmFixed && FUseSystemMetrics)
    FThumbSize = GetSystemMetrics(FKind == sbHorizontal ? SM_CXHTHUMB : SM_CYVTHUMB);
  UpdateThumb();
}

void TCustomElScrollBar::SetThumbSize(int Value) {
  if (Value <= 0 || Value == FThumbSize) return;
  FThumbSize = Value;
  UpdateThumb();
}

void TCustomElScrollBar::SetMinThumbSize(int Value) {
  if (Value <= 0 || Value == FMinThumbSize) return;
  // Takes effect in the automatic mode, where GetAutoThumbSize uses it as a lower limit; a fixed
  // thumb ignores it.
  FMinThumbSize = Value;
  UpdateThumb();
}

void TCustomElScrollBar::SetUseSystemMetrics(bool Value) {
  if (FUseSystemMetrics == Value) return;
  FUseSystemMetrics = Value;
  // Switching off puts nothing back: FButtonSize and the bar's thickness stay as the metrics last
  // left them.
  if (Value) ApplySystemMetrics();
  else if (HandleAllocated()) Invalidate();
}

void TCustomElScrollBar::ApplySystemMetrics() {
  if (!FUseSystemMetrics || Loading()) return;
  // While the owner is still loading, its stored sizes are yet to arrive, so the metrics wait.
  if (auto* owner = dynamic_cast<TComponent*>(Owner()); owner && owner->ComponentState().Contains(csLoading)) return;
  SIZE part{};
  // Stays false when there is no theme, the theme function is not available or the call fails; the
  // plain system metrics are used then.
  bool themed = false;
  if (IsThemeApplied() && HueThemeApi.GetThemePartSize)
    themed = SUCCEEDED(HueThemeApi.GetThemePartSize(Theme(), Canvas()->Handle(), SBP_ARROWBTN, ABS_LEFTNORMAL, nullptr,
                                                    TS_TRUE, &part));
  // The arrow part's extent along the bar becomes the button size and its extent across becomes
  // the bar's thickness, so cx and cy change roles with the kind.
  if (FKind == sbVertical) {
    FButtonSize = themed ? part.cy : GetSystemMetrics(SM_CYVSCROLL);
    SetWidth(themed ? part.cx : GetSystemMetrics(SM_CYHSCROLL));
  } else {
    FButtonSize = themed ? part.cx : GetSystemMetrics(SM_CXHSCROLL);
    SetHeight(themed ? part.cy : GetSystemMetrics(SM_CXVSCROLL));
  }
  // Without a window the offset is left to CreateWnd, which calculates it.
  if (HandleAllocated()) UpdateThumb();
}

void TCustomElScrollBar::SetDrawFrames(bool Value) {
  if (FDrawFrames == Value) return;
  FDrawFrames = Value;
  // Arrow frames cannot outlive the general frames. Switching frames on again does not bring them
  // back.
  if (!Value) FDrawArrowFrames = false;
  if (HandleAllocated()) Invalidate();
}

void TCustomElScrollBar::SetNoSunkenThumb(bool Value) {
  if (FNoSunkenThumb == Value) return;
  FNoSunkenThumb = Value;
  if (FPressedPart == sbpThumb && HandleAllocated()) Invalidate();
}

void TCustomElScrollBar::SetImageForm(THueImageForm* Value) {
  if (HueSwitchImageForm(this, FImageForm, Value, FImgFormChangeLink.get()) && HandleAllocated()) Invalidate();
}

void TCustomElScrollBar::SetHint(const std::u16string& Value) { SetWideHint(this, FWideHint, Value); }

void TCustomElScrollBar::Notification(TComponent* AComponent, TOperation Operation) {
  THueXPThemedControl::Notification(AComponent, Operation);
  // The form is going away, so the pointer is dropped before painting or the destructor can use it
  // again.
  if (Operation == opRemove && AComponent == FImageForm) {
    FImageForm = nullptr;
    if (HandleAllocated()) Invalidate();
  }
}

void TCustomElScrollBar::Loaded() {
  THueXPThemedControl::Loaded();
  // During loading the setters store raw values, since properties can arrive in an order where
  // they do not fit together yet. The order of repair matters: the range first, then the page,
  // then the position, as clamp needs FMin <= FMax. With Min 10, Max 5, Page 4 and Position 7, Max
  // becomes 10, Page 1 and Position 10.
  if (FMin >= FMax) FMax = FMin;
  FPage = std::min(FPage, FMax - FMin + 1);
  FPosition = std::clamp(FPosition, FMin, FMax);
  if (FUseSystemMetrics) ApplySystemMetrics();
  CalcThumbOffset();
  if (HandleAllocated()) Invalidate();
}

void TCustomElScrollBar::CreateWnd() {
  THueXPThemedControl::CreateWnd();
  // Themed metrics need the theme handle the window brings.
  if (FUseSystemMetrics && IsThemeApplied()) ApplySystemMetrics();
  CalcThumbOffset();
}

TColor TCustomElScrollBar::DarkerColor() const {
  // The default colour uses the system's own shadow shade; other colours get theirs by
  // calculation.
  if (Color() == clBtnFace) return clBtnShadow;
  const TColor hls = RGBToHLS(ResolveSysColor(Color()));
  int l = (hls >> 8) & 0xFF;
  // Takes a quarter off the lightness held in the middle byte and leaves the other two bytes
  // alone: 200 becomes 150.
  l = std::min(255, l - l / 4);
  return HLSToRGB((hls & 0xFF00FF) | (static_cast<TColor>(l) << 8));
}

TColor TCustomElScrollBar::LighterColor() const {
  if (Color() == clBtnFace) return clBtnHighlight;
  const TColor hls = RGBToHLS(ResolveSysColor(Color()));
  int l = (hls >> 8) & 0xFF;
  // Adds a quarter to the lightness and stops at 255, so the sum cannot spill into the next byte:
  // 200 becomes 250, and 220 would give 275 but becomes 255.
  l = std::min(255, l + l / 4);
  return HLSToRGB((hls & 0xFF00FF) | (static_cast<TColor>(l) << 8));
}

// ---------------------------------------------------------------------------------
// Position, range and page

void TCustomElScrollBar::ApplyPosition(int Value, bool Redraw) {
  // This also ends recursion: a handler that sets the same position again from inside OnScroll
  // stops here.
  if (Value == FPosition) return;
  const int old = FPosition;
  if (Loading()) {
    // The range may not be loaded yet, so the value is kept unclamped and Loaded brings it into
    // range.
    FPosition = Value;
  } else {
    FPosition = std::clamp(Value, FMin, FMax);
    CalcThumbOffset();
  }
  if (Redraw && FPosition != old) {
    // Tells whether a position lies strictly between the two ends. Reaching or leaving an end can
    // change how the arrows look, so that needs a full repaint, while other moves need just the
    // track. In a range of 0 to 10, going from 0 to 1 repaints everything and going from 4 to 5
    // only the track.
    const auto inner = [this](int P) { return P >= FMin + 1 && P <= FMax - 1; };
    if (FNoDisableButtons || inner(old) == inner(FPosition)) RepaintTrack();
    else Invalidate();
  }
  // The event gets the value that was asked for, not the clamped one, and works on local copies,
  // so a handler's changes to them have no effect here. A mouse or keyboard step has already
  // raised its own code by now, so handlers see for example sccLineUp and then sccPosition.
  int asked = Value;
  bool change = true;
  DoScroll(sccPosition, asked, change);
}

void TCustomElScrollBar::ApplyMin(int Value, bool Redraw) {
  if (Value == FMin) return;
  FMin = Value;
  if (!Loading()) {
    // Raising the minimum past the maximum takes the maximum along, which keeps the count FMax -
    // FMin + 1 at one or more for the page limit below.
    if (FMin >= FMax) FMax = FMin;
    FPage = std::min(FPage, FMax - FMin + 1);
    CalcThumbOffset();
    if (HandleAllocated()) Invalidate();
  }
  // The position is moved last, once range and page agree. With 0 to 10, page 5 and position 2, a
  // new minimum of 8 cuts the page to 3 and moves the position to 8, which raises sccPosition.
  if (!Loading() && FPosition < FMin) SetPosition(FMin);
  else if (Redraw) Invalidate();
}

void TCustomElScrollBar::ApplyMax(int Value, bool Redraw) {
  if (Value == FMax) return;
  FMax = Value;
  if (!Loading()) {
    // A maximum below the minimum is lifted to the minimum, which does not move.
    if (FMin >= FMax) FMax = FMin;
    FPage = std::min(FPage, FMax - FMin + 1);
    CalcThumbOffset();
    if (HandleAllocated()) Invalidate();
  }
  // With 0 to 100, page 20 and position 50, a new maximum of 10 cuts the page to 11 and then
  // brings the position down to 10 through SetPosition, event included.
  if (!Loading() && FPosition > FMax) SetPosition(FMax);
  else if (Redraw) Invalidate();
}

void TCustomElScrollBar::ApplyPage(int Value, bool Redraw) {
  if (Value == FPage || Value < 0) return;
  FPage = Value;
  if (Redraw) Invalidate();
}

// ---------------------------------------------------------------------------------
// Geometry

int TCustomElScrollBar::Length() const {
  // The cast is there because ClientRect is not a const method; nothing in the bar is meant to
  // change here.
  const RECT r = const_cast<TCustomElScrollBar*>(this)->ClientRect();
  return FKind == sbHorizontal ? r.right - r.left : r.bottom - r.top;
}

// A secondary button exists only next to a visible arrow, so each end holds zero, one or two
// buttons.
int TCustomElScrollBar::FirstEndButtons() const { return FShowLeftArrows ? (FSecondaryButtons ? 2 : 1) : 0; }
int TCustomElScrollBar::LastEndButtons() const { return FShowRightArrows ? (FSecondaryButtons ? 2 : 1) : 0; }

int TCustomElScrollBar::GetButtonSize() const {
  int b = FUseSystemMetrics ? GetSystemMetrics(FKind == sbHorizontal ? SM_CXHSCROLL : SM_CYVSCROLL) : FButtonSize;
  const int n = FirstEndButtons() + LastEndButtons();
  const int l = Length();
  // When the buttons do not fit, they share the length equally and leave no track: four buttons of
  // 17 on a bar 50 long shrink to 12 each. The test on n also guards the division.
  if (n > 0 && l < b * n) b = l / n;
  return b;
}

int TCustomElScrollBar::GetThumbSize() const {
  return FUseSystemMetrics ? GetSystemMetrics(FKind == sbHorizontal ? SM_CXHTHUMB : SM_CYVTHUMB) : FThumbSize;
}

int TCustomElScrollBar::GetAutoThumbSize() const {
  const int n = FirstEndButtons() + LastEndButtons();
  const int t = Length() - GetButtonSize() * n;
  if (t < 0) return 0;
  // Starts from a thumb that fills the whole track, which stays so when the page covers the range
  // or the range holds a single value.
  int s = t;
  // The thumb takes the page's share of the track. On a bar 121 long with two buttons of 17 the
  // track is 87; a range of 0 to 99 with page 10 gives 8.7, rounded to 9. A page of zero has no
  // share, so the system's thumb size stands in.
  if (FPage != 0 && FMax >= FMin + 1 && FMax - FMin >= FPage)
    s = MulDiv(std::min(FPage, FMax - FMin + 1), t, FMax - FMin + 1);
  else if (FPage == 0 && FMax >= FMin + 1) s = GetSystemMetrics(FKind == sbHorizontal ? SM_CXHTHUMB : SM_CYVTHUMB);
  s = std::max(s, FMinThumbSize);
  // Zero means no thumb: the track is shorter than the smallest size allowed.
  return s > t ? 0 : s;
}

int TCustomElScrollBar::CurrentThumbSize() const {
  return FThumbMode == etmFixed ? GetThumbSize() : GetAutoThumbSize();
}

void TCustomElScrollBar::CalcThumbOffset() {
  const int l = Length(), b = GetButtonSize(), n = FirstEndButtons() + LastEndButtons();
  const int s = CurrentThumbSize();
  // A thumb needs free track to move in; otherwise its offset is simply where the track starts.
  if (s + b * n < l && FMax >= FMin) {
    // The thumb reaches the end of the track at the last position that still shows a full page,
    // and positions beyond it keep it there. For 0 to 99 with page 10 that position is 90.
    const int top = std::min(FMax - FPage + 1, FPosition);
    const int p = std::min(FPage, FMax - FMin + 1);
    // Scales the position to the free pixels. With length 121, two buttons of 17, a thumb of 9,
    // range 0 to 99 and page 10, 78 pixels stand for 90 steps, so position 45 gives 17 + 39 = 56.
    // When the page fills the range the divisor is zero and MulDiv returns -1, which max turns
    // into 0.
    FThumbOffset = b * FirstEndButtons() + std::max(0, MulDiv(l - b * n - s, top - FMin, FMax - FMin - p + 1));
  } else {
    FThumbOffset = b * FirstEndButtons();
  }
}

int TCustomElScrollBar::PosFromThumbOffset(int Offset) const {
  const int l = Length(), b = GetButtonSize(), n = FirstEndButtons() + LastEndButtons();
  const int s = CurrentThumbSize();
  const int p = std::min(FPage, FMax - FMin + 1);
  // The inverse of CalcThumbOffset: in the same example, offset 56 gives 39 * 90 / 78 = 45.
  // Dragging to the end of the track yields 90, not 99. With more positions than free pixels, one
  // pixel stands for several positions, so the way there and back need not be exact.
  return FMin + MulDiv(Offset - b * FirstEndButtons(), FMax - FMin - p + 1, l - b * n - s);
}

bool TCustomElScrollBar::CanScrollUp() const { return FPosition > FMin && FMax - FMin >= FPage; }

bool TCustomElScrollBar::CanScrollDown() const {
  // With FAltDisablingArrows, scrolling down ends at the last full page, 90 for a range of 0 to 99
  // and page 10; without it, the position may go on to 99. A page that covers the whole range
  // allows no scrolling in either direction.
  return (FAltDisablingArrows ? FPosition < FMax - FPage + 1 : FPosition < FMax) && FMax - FMin >= FPage;
}

THueScrollBarPart TCustomElScrollBar::HitTest(int X, int Y) {
  THueScrollBarPart part = sbpNowhere;
  bool defaultTest = true;
  // The handler is asked first. If it clears defaultTest, its part is the answer and the geometry
  // below is skipped.
  DoHitTest(X, Y, part, defaultTest);
  if (!defaultTest) return part;
  const RECT client = ClientRect();
  const int c = FKind == sbHorizontal ? X : Y;
  const int cross = FKind == sbHorizontal ? Y : X;
  const int crossSize = FKind == sbHorizontal ? client.bottom : client.right;
  if (cross < 0 || cross > crossSize) return sbpNowhere;
  const int l = Length(), n = FirstEndButtons() + LastEndButtons();
  int b = FUseSystemMetrics ? GetSystemMetrics(FKind == sbHorizontal ? SM_CXHSCROLL : SM_CYVSCROLL) : FButtonSize;
  // Shrinks the buttons as GetButtonSize does, so that clicks match the painted buttons.
  if (n > 0 && n * b >= l) b = l / n;
  // The arrows are tested before the secondary buttons because their ranges touch: the pixel at c
  // == b satisfies both tests and goes to the arrow.
  if (FShowLeftArrows && c >= 0 && c <= b) return sbpFirstArrow;
  if (FShowRightArrows && l - c < b) return sbpLastArrow;
  if (FSecondaryButtons) {
    if (FShowLeftArrows && c >= b && c <= 2 * b) return sbpSecondaryAtFirst;
    if (FShowRightArrows && c >= l - 2 * b && c <= l - b) return sbpSecondaryAtLast;
  }
  // The buttons are ruled out by now, so the thumb's two edges are enough to split what remains
  // into track, thumb and track.
  if (c < FThumbOffset) return sbpTrackBefore;
  if (c < FThumbOffset + CurrentThumbSize()) return sbpThumb;
  return sbpTrackAfter;
}

// ---------------------------------------------------------------------------------
// Events

void TCustomElScrollBar::DoChange() {
  if (OnChange) OnChange(this);
}

void TCustomElScrollBar::DoScroll(THueScrollCode ScrollCode, int& ScrollPos, bool& DoChange) {
  // Reset here, so the value a caller passes in does not count and a handler has to refuse
  // explicitly. ScrollPos is a reference, so a handler can also put another position in place of
  // the proposed one.
  DoChange = true;
  if (OnScroll) OnScroll(this, ScrollCode, ScrollPos, DoChange);
}

void TCustomElScrollBar::DoScrollHintNeeded(int TrackPosition, THueFString& Hint) {
  if (OnScrollHintNeeded) OnScrollHintNeeded(this, TrackPosition, Hint);
}

void TCustomElScrollBar::DoHitTest(int X, int Y, THueScrollBarPart& Part, bool& DefaultTest) {
  DefaultTest = true;
  if (OnHitTest) OnHitTest(this, X, Y, Part, DefaultTest);
}

// ---------------------------------------------------------------------------------
// Mouse

bool TCustomElScrollBar::StepOf(THueScrollBarPart Part, int APage, int& NewPos, THueScrollCode& Code) const {
  // Works out where a press on Part would lead, without moving anything. Each target is cut off at
  // the end of the range: from position 3 with a step of 5 and a minimum of 0, the result is 0.
  const int up1 = std::max(FMin, FPosition - Step), down1 = std::min(FMax, FPosition + Step);
  const int upPage = std::max(FMin, FPosition - APage), downPage = std::min(FMax, FPosition + APage);
  switch (Part) {
    case sbpFirstArrow:
      NewPos = up1;
      Code = sccLineUp;
      return true;
    case sbpLastArrow:
      NewPos = down1;
      Code = sccLineDown;
      return true;
    case sbpTrackBefore:
      NewPos = upPage;
      Code = sccPageUp;
      return true;
    case sbpTrackAfter:
      NewPos = downPage;
      Code = sccPageDown;
      return true;
    case sbpSecondaryAtLast:
      switch (FSecondBtnKind) {
        // The opposite kind gives the button the step of the arrow at the other end, so both
        // directions can be reached from one place.
        case sbkOpposite:
          NewPos = up1;
          Code = sccLineUp;
          return true;
        case sbkPage:
          NewPos = downPage;
          Code = sccPageDown;
          return true;
        case sbkCustom:
          // A custom button proposes no move; it reports its code, and the OnScroll handler
          // decides what happens.
          NewPos = FPosition;
          Code = sccCustomAtLast;
          return true;
      }
      return false;
    case sbpSecondaryAtFirst:
      switch (FSecondBtnKind) {
        case sbkOpposite:
          NewPos = down1;
          Code = sccLineDown;
          return true;
        case sbkPage:
          NewPos = upPage;
          Code = sccPageUp;
          return true;
        case sbkCustom:
          NewPos = FPosition;
          Code = sccCustomAtFirst;
          return true;
      }
      return false;
    // The thumb and sbpNowhere have no step, and callers must not use NewPos or Code after false.
    default: return false;
  }
}

void TCustomElScrollBar::StartTimer(UINT Interval) {
  // The first interval is the long delay before repeating; RepeatTick then sets the shorter one.
  FRepeatTimer->SetInterval(Interval);
  FRepeatTimer->SetEnabled(true);
}

void TCustomElScrollBar::StopTimer() { FRepeatTimer->SetEnabled(false); }

void TCustomElScrollBar::WMLButtonDown(TMessage& Message) {
  // A press that arrives during a running drag or repeat must not overwrite the part and the saved
  // capture.
  if (FTracking) return;
  const bool wasPressed = FPressedPart != sbpNowhere;
  const THueScrollBarPart before = FPressedPart;
  // The cast to short keeps the sign, since client coordinates can be negative.
  const int x = static_cast<short>(LOWORD(Message.LParam)), y = static_cast<short>(HIWORD(Message.LParam));
  FPressedPart = HitTest(x, y);
  FTracking = true;
  if (FPressedPart == sbpNowhere) {
    FTracking = false;
  } else if (FPressedPart == sbpThumb) {
    // The thumb can be dragged only when the page leaves something to scroll.
    FTracking = FPage < FMax - FMin + 1 && FMax != FMin;
    if (FTracking) {
      FGrabCoord = FKind == sbHorizontal ? x : y;
      // The distance from the thumb's leading edge to the pointer. It stays fixed during the drag
      // so the thumb does not jump: a press at 60 on a thumb at 56 gives 4.
      FGrabOffset = FGrabCoord - FThumbOffset;
      if (ShowTrackHint && Parent() && !Parent()->ComponentState().Contains(csDesigning)) ShowTrackHintAt(FPosition);
    }
  } else {
    const bool towardsMin = FPressedPart == sbpFirstArrow || FPressedPart == sbpTrackBefore ||
        (FPressedPart == sbpSecondaryAtLast && FSecondBtnKind == sbkOpposite) ||
        (FPressedPart == sbpSecondaryAtFirst && FSecondBtnKind == sbkPage);
    const bool custom =
        (FPressedPart == sbpSecondaryAtLast || FPressedPart == sbpSecondaryAtFirst) && FSecondBtnKind == sbkCustom;
    // Custom buttons stay usable at both ends of the range, as what they do is up to the handler.
    if (!custom) FTracking = towardsMin ? CanScrollUp() : CanScrollDown();
  }
  // FNoDisableButtons lets a button or the track take a press even with nothing left to scroll,
  // but not the thumb.
  if (FPressedPart != sbpNowhere && (FTracking || (FNoDisableButtons && FPressedPart != sbpThumb))) {
    FTracking = true;
    HWND current = GetCapture();
    // Remembers who held the mouse so that WMLButtonUp can give it back; the bar's own handle is
    // not stored as the earlier holder.
    if (current != Handle()) FSaveCapture = current;
    SetCapture(Handle());
    if (FPressedPart == sbpThumb) {
      RepaintTrack();
    } else {
      StartTimer(static_cast<UINT>(GetKeyboardTiming(SPI_GETKEYBOARDDELAY)));
      int pos = 0;
      THueScrollCode code = sccLineUp;
      // The first step is made at once, and the timer adds the later ones. The handler may change
      // pos or refuse it before SetPosition applies it.
      if (StepOf(FPressedPart, FPage, pos, code)) {
        bool change = true;
        DoScroll(code, pos, change);
        if (change) {
          SetPosition(pos);
          DoChange();
        }
      }
    }
  } else {
    FTracking = false;
    // A refused press leaves no pressed part behind, so nothing is treated as held down.
    FPressedPart = sbpNowhere;
  }
  if (FPressedPart != before || !wasPressed) Invalidate();
}

void TCustomElScrollBar::RepeatTick(TObject*) {
  // The first tick came after the keyboard delay; from here on ticks follow the keyboard repeat
  // speed.
  FRepeatTimer->SetInterval(static_cast<UINT>(GetKeyboardTiming(SPI_GETKEYBOARDSPEED)));
  int pos = 0;
  THueScrollCode code = sccLineUp;
  if (!StepOf(FPressedPart, FPage == 0 ? 1 : FPage, pos, code)) return;
  if (FPressedPart == sbpTrackBefore || FPressedPart == sbpTrackAfter) {
    POINT p{};
    GetCursorPos(&p);
    p = ScreenToClient(p);
    // Paging stops where the thumb arrives under the pointer: the hit test then no longer gives
    // the pressed side of the track, and the position is held. The timer keeps running, so paging
    // resumes if the pointer moves further on.
    if (HitTest(p.x, p.y) != FPressedPart) pos = FPosition;
  }
  bool change = true;
  DoScroll(code, pos, change);
  // OnChange is not raised for each repeat; WMLButtonUp raises it when the button is released.
  if (change) SetPosition(pos);
}

void TCustomElScrollBar::WMMouseMove(TMessage& Message) {
  const int x = static_cast<short>(LOWORD(Message.LParam)), y = static_cast<short>(HIWORD(Message.LParam));
  if (!FTracking) {
    const THueScrollBarPart hot = HitTest(x, y);
    if (hot != FHotPart) {
      FHotPart = hot;
      Invalidate();
    }
    return;
  }
  if (FPressedPart != sbpThumb) {
    const THueScrollBarPart hot = HitTest(x, y);
    if (hot == FHotPart) return;
    // Sliding off the pressed part pauses the repeat without ending the press, and coming back
    // resumes it.
    if (hot != FPressedPart) StopTimer();
    else if (FHotPart != FPressedPart) FRepeatTimer->SetEnabled(true);
    FHotPart = hot;
    Invalidate();
    return;
  }
  const int l = Length(), c = FKind == sbHorizontal ? x : y;
  const int old = FThumbOffset;
  // A pointer more than half the bar's length beyond either end puts the thumb back where the drag
  // began. With length 121 that means below -60 or above 181. Coming closer again resumes the
  // drag, since the grab values are unchanged.
  if ((c < 0 && -c > l / 2) || (c > l && c - l > l / 2)) {
    FThumbOffset = FGrabCoord - FGrabOffset;
    if (FThumbOffset != old) RepaintTrack();
  } else {
    const int b = GetButtonSize(), s = CurrentThumbSize();
    // Keeps the whole thumb between the two groups of buttons.
    FThumbOffset = std::min(std::max(c - FGrabOffset, b * FirstEndButtons()), l - b * LastEndButtons() - s);
    const int p = PosFromThumbOffset(FThumbOffset);
    // The parent gets the scroll message a standard bar would send. Its position field holds 16
    // bits; the full value can be read through SBM_GETSCROLLINFO as nTrackPos.
    if (Parent() && Parent()->HandleAllocated())
      SendMessage(Parent()->Handle(), FKind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL,
                  MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(p)), reinterpret_cast<LPARAM>(Handle()));
    int track = p;
    // The answer is not looked at, because FPosition stays as it was during the drag and is set on
    // release.
    bool ignored = true;
    DoScroll(sccTrack, track, ignored);
    if (FThumbOffset != old) RepaintTrack();
  }
  // Only moves a hint that the press has already opened; a drag does not open one by itself.
  if (ShowTrackHint && FHintWindow) ShowTrackHintAt(PosFromThumbOffset(FThumbOffset));
}

void TCustomElScrollBar::WMLButtonUp(TMessage&) {
  if (!FTracking) {
    if (FSaveCapture) SetCapture(FSaveCapture);
    FSaveCapture = nullptr;
    return;
  }
  StopTimer();
  // Copied and cleared before SetCapture, which sends WM_CAPTURECHANGED to the window losing the
  // mouse.
  HWND saved = FSaveCapture;
  FSaveCapture = nullptr;
  if (saved) SetCapture(saved);
  else ReleaseCapture();
  FTracking = false;
  if (FPressedPart == sbpThumb) {
    FreeTrackHint();
    // The drag has moved only FThumbOffset, so the new position is read back from it.
    int p = PosFromThumbOffset(FThumbOffset);
    bool change = true;
    DoScroll(sccPosition, p, change);
    if (change) {
      SetPosition(p);
      DoChange();
    }
  } else {
    int p = FPosition;
    bool change = true;
    DoScroll(sccEndScroll, p, change);
    if (change) {
      SetPosition(p);
      DoChange();
    }
  }
  // Puts the thumb where FPosition says, which matters when the handler refused or changed the
  // dragged position.
  CalcThumbOffset();
  FPressedPart = sbpNowhere;
  Invalidate();
}

void TCustomElScrollBar::WMMouseWheel(TMessage& Message) {
  // Three lines are used if the system call fails and leaves the variable alone.
  UINT lines = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // Zero would make the division below fail.
  if (lines == 0) lines = 1;
  const int delta = static_cast<short>(HIWORD(Message.WParam));
  // More than 120 lines per notch, or the one-screen setting, would make the notch
  // size zero: such a setting scrolls one page per notch.
  const bool byPage = lines > 120;
  // At three lines per notch each 40 units make one step, so a notch of 120 gives 3. A smaller
  // turn, such as 30, gives 0 and is dropped, not saved up for the next message.
  const int steps = byPage ? delta / 120 : delta / static_cast<int>(120 / lines);
  if (steps == 0) return;
  const int page = FPage == 0 ? 1 : FPage;
  for (int i = 0; i < std::abs(steps); ++i) {
    // A positive delta means the wheel was turned forward, which lowers the position. Line steps
    // may run past the range here, as SetPosition clamps them.
    int pos = byPage ? std::clamp(FPosition - ScrollSign(steps) * page, FMin, FMax) : FPosition - ScrollSign(steps);
    THueScrollCode code = byPage ? (steps > 0 ? sccPageUp : sccPageDown) : (steps > 0 ? sccLineUp : sccLineDown);
    bool change = true;
    DoScroll(code, pos, change);
    // A refusal ends the remaining steps of this turn as well, but sccEndScroll is still reported
    // below.
    if (!change) break;
    SetPosition(pos);
  }
  int pos = FPosition;
  bool change = true;
  DoScroll(sccEndScroll, pos, change);
  if (change) SetPosition(pos);
}

void TCustomElScrollBar::KeyDown(WORD& Key, TShiftState Shift) {
  // Combinations with Shift, Ctrl or Alt are left to the base class.
  if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) {
    THueXPThemedControl::KeyDown(Key, Shift);
    return;
  }
  int pos = FPosition;
  THueScrollCode code = sccLineUp;
  bool known = true;
  switch (Key) {
    case VK_PRIOR:
      pos = std::max(FMin, FPosition - FPage);
      code = sccPageUp;
      break;
    case VK_NEXT:
      pos = std::min(FMax, FPosition + FPage);
      code = sccPageDown;
      break;
    case VK_END:
      pos = FMax;
      code = sccBottom;
      break;
    case VK_HOME:
      pos = FMin;
      code = sccTop;
      break;
    case VK_LEFT:
    case VK_UP:
      pos = std::max(FMin, FPosition - 1);
      code = sccLineUp;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      pos = std::min(FMax, FPosition + 1);
      code = sccLineDown;
      break;
    default: known = false; break;
  }
  Key = 0;
  if (!known) return;
  bool change = true;
  DoScroll(code, pos, change);
  // The handler has been asked even when the key leads nowhere, but OnChange is raised only if the
  // position is really to move.
  if (change && pos != FPosition) {
    SetPosition(pos);
    DoChange();
  }
}

// ---------------------------------------------------------------------------------
// Track hint

void TCustomElScrollBar::ShowTrackHintAt(int APosition) {
  // The anchor lies just outside the bar, next to the thumb's leading edge, so the hint follows
  // the thumb and not the pointer.
  const POINT anchor = ClientToScreen(FKind == sbVertical ? POINT{-2, FThumbOffset - 2} : POINT{FThumbOffset - 2, -5});
  THueFString text;
  DoScrollHintNeeded(APosition, text);
  // Created on first use and kept for the rest of the drag, so its font and colours are set once
  // per drag.
  if (!FHintWindow) {
    FHintWindow = std::make_unique<THueHintWindow>(nullptr);
    FHintWindow->Font()->Assign(Font());
    FHintWindow->Font()->SetColor(clInfoText);
    FHintWindow->IsHTML = IsHTML;
    FHintWindow->SetColor(clInfoBk);
  }
  const RECT desk = Screen->DesktopRect();
  RECT r{};
  FHintWindow->CalcHintRectWide(desk.right, text, r);
  // Puts the hint's lower right corner just above and to the left of the anchor; the shifts below
  // then bring it back onto the desktop.
  OffsetRect(&r, anchor.x - 1 - r.right, anchor.y - 1 - r.bottom);
  if (r.left < desk.left) OffsetRect(&r, desk.left - r.left, 0);
  if (r.top < desk.top) OffsetRect(&r, 0, desk.top - r.top);
  if (r.right > desk.right) OffsetRect(&r, desk.right - r.right, 0);
  if (r.bottom > desk.bottom) OffsetRect(&r, 0, desk.bottom - r.bottom);
  FHintWindow->ActivateHintWide(r, text);
}

void TCustomElScrollBar::FreeTrackHint() { FHintWindow.reset(); }

// ---------------------------------------------------------------------------------
// Scroll information

LRESULT TCustomElScrollBar::SBMSetScrollInfo(WPARAM Redraw, SCROLLINFO* Info) {
  // 28 bytes is the full SCROLLINFO with nTrackPos, seven fields of four bytes. A shorter
  // structure is refused, and the caller just gets the current position.
  if (!Info || Info->cbSize < 28) return FPosition;
  bool changed = false;
  // The fields are written directly and not through the setters, so a change made by message
  // raises neither OnScroll nor OnChange. A range whose maximum lies below its minimum is ignored
  // together with whatever came with it.
  if (Info->fMask & SIF_RANGE) {
    if (Info->nMax >= Info->nMin) {
      if (Info->fMask & SIF_POS) {
        FPosition = (Info->nPos >= Info->nMin && Info->nPos <= Info->nMax) ? Info->nPos : Info->nMax;
        FMin = Info->nMin;
        FMax = Info->nMax;
        if (Info->fMask & SIF_PAGE) FPage = static_cast<int>(Info->nPage);
        changed = true;
      } else if (FPosition >= Info->nMin && FPosition <= Info->nMax) {
        FMin = Info->nMin;
        FMax = Info->nMax;
        if (Info->fMask & SIF_PAGE) FPage = static_cast<int>(Info->nPage);
        changed = true;
      }
    }
  } else if (Info->fMask & SIF_POS) {
    // A position outside the current range is ignored, and so is a page sent along with it.
    if (Info->nPos >= FMin && Info->nPos <= FMax) {
      FPosition = Info->nPos;
      if (Info->fMask & SIF_PAGE) FPage = static_cast<int>(Info->nPage);
      changed = true;
    }
  } else if (Info->fMask & SIF_PAGE) {
    FPage = static_cast<int>(Info->nPage);
    changed = true;
  }
  if (changed) {
    CalcThumbOffset();
    if (Redraw && HandleAllocated()) Invalidate();
  }
  return FPosition;
}

LRESULT TCustomElScrollBar::SBMGetScrollInfo(SCROLLINFO* Info) {
  if (!Info || Info->cbSize < 28) return 0;
  if (Info->fMask & SIF_PAGE) Info->nPage = static_cast<UINT>(FPage);
  if (Info->fMask & SIF_POS) Info->nPos = FPosition;
  // Comes from the thumb's offset, so during a drag it runs ahead of nPos, which still holds the
  // last position set.
  if (Info->fMask & SIF_TRACKPOS) Info->nTrackPos = PosFromThumbOffset(FThumbOffset);
  if (Info->fMask & SIF_RANGE) {
    Info->nMin = FMin;
    Info->nMax = FMax;
  }
  // Any nonzero result means success to the caller; 0 above means nothing was filled in.
  return -1;
}

// ---------------------------------------------------------------------------------
// Messages

void TCustomElScrollBar::WndProc(TMessage& Message) {
  // Cases that break go on to the base class after the bar's own handling; those that return have
  // either called it already or replace it.
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    // The second of two quick clicks arrives as a double click, so it is handled as a press, or
    // every other fast click on an arrow would be lost.
    case WM_LBUTTONDBLCLK: WMLButtonDown(Message); break;
    case WM_LBUTTONUP: WMLButtonUp(Message); break;
    case WM_MOUSEMOVE: WMMouseMove(Message); break;
    case WM_MOUSEWHEEL:
      THueXPThemedControl::WndProc(Message);
      WMMouseWheel(Message);
      return;
    case WM_GETDLGCODE:
      THueXPThemedControl::WndProc(Message);
      // Set after the base class, which could overwrite it. Without this answer a dialog would use
      // the arrow keys to move the focus, and KeyDown would not see them.
      Message.Result = DLGC_WANTARROWS;
      return;
    case SBM_SETSCROLLINFO:
      Message.Result = SBMSetScrollInfo(Message.WParam, reinterpret_cast<SCROLLINFO*>(Message.LParam));
      return;
    case SBM_GETSCROLLINFO: Message.Result = SBMGetScrollInfo(reinterpret_cast<SCROLLINFO*>(Message.LParam)); return;
    // Reports the background as erased, which avoids flicker because WM_PAINT draws the bar
    // through a buffer.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_PAINT: PaintDoubleBuffered(Message); return;
    case WM_SIZE:
      THueXPThemedControl::WndProc(Message);
      if (HandleAllocated()) {
        CalcThumbOffset();
        Invalidate();
      }
      return;
    case WM_WINDOWPOSCHANGED:
      THueXPThemedControl::WndProc(Message);
      if (HandleAllocated()) Perform(ELM_BKGNDCHANGED, 0, 0);
      return;
    case ELM_BKGNDCHANGED: HueImageFormClientMessage(this, Message); return;
    case WM_SYSCOLORCHANGE:
      THueXPThemedControl::WndProc(Message);
      // The pattern holds resolved colours, so it has to be drawn again when the system colours
      // change.
      RepaintBlendPattern();
      return;
    case CM_COLORCHANGED:
      THueXPThemedControl::WndProc(Message);
      if (FBlendBackground) RepaintBlendPattern();
      if (HandleAllocated()) Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      THueXPThemedControl::WndProc(Message);
      // A disabled bar shows no thumb in either look.
      if (HandleAllocated()) Invalidate();
      return;
    case CM_MOUSEENTER:
      THueXPThemedControl::WndProc(Message);
      FMouseInControl = true;
      if (((FFlat && !FActiveFlat) || IsThemeApplied()) && HandleAllocated()) Invalidate();
      return;
    case CM_MOUSELEAVE: {
      THueXPThemedControl::WndProc(Message);
      FMouseInControl = false;
      // Kept because FHotPart is cleared before the choice of repaint below.
      const THueScrollBarPart hot = FHotPart;
      FHotPart = sbpNowhere;
      if (!HandleAllocated()) return;
      if ((FFlat && !FActiveFlat) || IsThemeApplied()) Invalidate();
      else if (hot >= sbpFirstArrow && hot <= sbpSecondaryAtFirst) Invalidate();
      return;
    }
    case CM_ENTER:
    case CM_EXIT:
      THueXPThemedControl::WndProc(Message);
      if (((FFlat && !FActiveFlat) || IsThemeApplied()) && HandleAllocated()) Invalidate();
      return;
    case CM_HINTSHOW:
      THueXPThemedControl::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FWideHint);
      return;
    default: break;
  }
  THueXPThemedControl::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// Styles

THueScrollBarStyles::THueScrollBarStyles(THueScrollBar* ScrollBar, TControl* Owner)
    : FScrollBar(ScrollBar), FOwner(Owner) {
  // Both pointers are used without further checks by the other methods, so an instance without
  // them must not come into being.
  if (!ScrollBar || !Owner)
    throw Exception("No scrollbar specified when attempting to create THueScrollBarStyles instance");
  // Creating the styles object changes the bar itself: system metrics are switched on whatever
  // they were before.
  FScrollBar->SetUseSystemMetrics(true);
}

void THueScrollBarStyles::Assign(const TPersistent* Source) {
  const auto* s = dynamic_cast<const THueScrollBarStyles*>(Source);
  // Sources of another type go to the base class.
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  SetActiveFlat(s->ActiveFlat());
  SetBlendBackground(s->BlendBackground());
  SetColor(s->Color());
  SetFlat(s->Flat());
  SetMinThumbSize(s->MinThumbSize());
  SetOwnerDraw(s->OwnerDraw());
  SetSecondaryButtons(s->SecondaryButtons());
  SetSecondBtnKind(s->SecondBtnKind());
  SetShowTrackHint(s->ShowTrackHint());
  SetThumbMode(s->ThumbMode());
  SetThumbSize(s->ThumbSize());
}

int THueScrollBarStyles::Width() const {
  // Width here means the bar's thickness, which for a horizontal bar is its Height.
  return FScrollBar->Kind() == sbVertical ? FScrollBar->Width() : FScrollBar->Height();
}

void THueScrollBarStyles::SetWidth(int Value) {
  // With system metrics on, Value is not used. Switching them off and on makes the bar apply the
  // metrics again, since its setter ignores an unchanged value. While the owner is loading, the
  // stored width is set directly.
  if (FScrollBar->UseSystemMetrics() && !FOwner->ComponentState().Contains(csLoading)) {
    FScrollBar->SetUseSystemMetrics(false);
    FScrollBar->SetUseSystemMetrics(true);
  } else if (FScrollBar->Kind() == sbVertical) {
    FScrollBar->SetWidth(Value);
  } else {
    FScrollBar->SetHeight(Value);
  }
  if (OnChange) OnChange(this);
}

void THueScrollBarStyles::SetUseSystemMetrics(bool Value) {
  if (FScrollBar->UseSystemMetrics() == Value) return;
  FScrollBar->SetUseSystemMetrics(Value);
  if (OnChange) OnChange(this);
}
