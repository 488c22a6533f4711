// The owner-drawn vertical scroll bar: its parts and colours, auto-repeat, hot tracking and
// painting.
#include "shell/GroveScrollbars.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "grove/ThemeSrv.h"
#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"

namespace {

// Rounds to the nearest integer, ties to even (the default rounding mode).
int RoundEven(float Value) { return static_cast<int>(std::nearbyint(Value)); }

bool RectEmpty(const RECT& R) { return R.right <= R.left || R.bottom <= R.top; }

// Skips an empty operand instead of joining it. SetState starts from an all-zero rectangle, and
// joining that with a lower arrow at 0,183,17,200 would give 0,0,17,200, a repaint of the whole
// bar.
RECT UnionOf(const RECT& A, const RECT& B) {
  if (RectEmpty(A)) return B;
  if (RectEmpty(B)) return A;
  return RECT{std::min(A.left, B.left), std::min(A.top, B.top), std::max(A.right, B.right),
              std::max(A.bottom, B.bottom)};
}

// A canvas lent a device context that stays its owner's.
class BorrowedCanvas {
public:
  explicit BorrowedCanvas(HDC DC) { FCanvas.SetHandle(DC); }
  // Takes the device context back out before the canvas member is destroyed, so the canvas never
  // ends its life holding a context that belongs to the caller.
  ~BorrowedCanvas() { FCanvas.SetHandle(nullptr); }
  BorrowedCanvas(const BorrowedCanvas&) = delete;
  BorrowedCanvas& operator=(const BorrowedCanvas&) = delete;
  TCanvas* Get() { return &FCanvas; }

private:
  TCanvas FCanvas;
};

}  // namespace

// ---------------------------------------------------------------------------------

void TScrollBarColors::Changed(TColor& Field, TColor Value) {
  // An equal value returns early, which spares a new brush and a repaint.
  if (Field == Value) return;
  Field = Value;
  // The rebuild also invalidates the bar. That is why the thumb colour comes through here too,
  // though the page brush doesn't use it.
  if (FOwner) FOwner->RebuildPageBrush();
}

void TScrollBarColors::SetThumbButton(TColor Value) { Changed(FThumbButton, Value); }
void TScrollBarColors::SetBackground(TColor Value) { Changed(FBackground, Value); }
void TScrollBarColors::SetBackgroundBlend(TColor Value) { Changed(FBackgroundBlend, Value); }

// ---------------------------------------------------------------------------------

TCustomOwnerDrawScrollbar::TCustomOwnerDrawScrollbar(TComponent* AOwner)
    : TCustomControl(AOwner), FColors(std::make_unique<TScrollBarColors>(this)) {
  // The width comes from the system metric, as in SetBounds below; 200 is only the starting
  // height.
  SetBounds(Left(), Top(), GetSystemMetrics(SM_CXVSCROLL), 200);
  SetColor(clScrollBar);
  SetTabStop(false);
}

TCustomOwnerDrawScrollbar::~TCustomOwnerDrawScrollbar() {
  // Timers belong to the window, so there is nothing to stop when no handle was created.
  if (HandleAllocated()) {
    StopTimer(HoverTimerID, FHoverTimer);
    StopTimer(RepeatTimerID, FRepeatTimer);
    StopTimer(DelayTimerID, FDelayTimer);
  }
  if (FPageBrush) DeleteObject(FPageBrush);
  if (FTheme) CloseThemeData(FTheme);
}

// Sets the end of the range, not the largest position: with a page size of 10, SetMax(100) makes
// Max() return 90. The range stays at least 1 long, which keeps the division in ThumbLength away
// from zero.
void TCustomOwnerDrawScrollbar::SetMax(int Value) { FRangeEnd = std::max(Value, FMin + 1); }

void TCustomOwnerDrawScrollbar::SetMin(int Value) { FMin = std::min(Value, FRangeEnd - 1); }

// The page is held between 1 and the whole range. A page as long as the range leaves FMin as the
// only position.
void TCustomOwnerDrawScrollbar::SetPageSize(int Value) { FPageSize = std::max(std::min(Value, FRangeEnd - FMin), 1); }

void TCustomOwnerDrawScrollbar::SetPosition(int Value) {
  // The lower bound is applied last, so FMin wins if a later change of the range has left Max()
  // below it.
  Value = std::max(std::min(Value, Max()), FMin);
  if (Value == FPosition) return;
  FPosition = Value;
  if (!HandleAllocated()) return;
  RECT R = TrackRect();
  // Erasing is requested because the page areas are painted by WM_ERASEBKGND; without it the
  // thumb's old place would not be filled again.
  InvalidateRect(Handle(), &R, TRUE);
  // Paints now instead of waiting for the queue to run empty, so the thumb keeps up with a drag.
  UpdateWindow(Handle());
}

void TCustomOwnerDrawScrollbar::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Invalidate();
}

void TCustomOwnerDrawScrollbar::SetOptions(TScrollOptions Value) {
  FOptions = Value;
  Invalidate();
}

void TCustomOwnerDrawScrollbar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (!ComponentState().Contains(csLoading)) AWidth = GetSystemMetrics(SM_CXVSCROLL);
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// --- geometry ---------------------------------------------------------------------

int TCustomOwnerDrawScrollbar::ArrowHeight() {
  int H = ClientRect().bottom;
  int A = GetSystemMetrics(SM_CYVSCROLL);
  // In a bar too short for two full arrows, each takes half the height and the track shrinks to
  // nothing, or to one pixel if the height is odd.
  return 2 * A < H ? A : H / 2;
}

RECT TCustomOwnerDrawScrollbar::UpperArrowRect() {
  RECT R = ClientRect();
  return RECT{R.left, R.top, R.left + GetSystemMetrics(SM_CXVSCROLL), R.top + ArrowHeight()};
}

RECT TCustomOwnerDrawScrollbar::LowerArrowRect() {
  RECT R = ClientRect();
  return RECT{R.left, R.bottom - ArrowHeight(), R.left + GetSystemMetrics(SM_CXVSCROLL), R.bottom};
}

RECT TCustomOwnerDrawScrollbar::TrackRect() {
  RECT R = ClientRect();
  int A = ArrowHeight();
  return RECT{R.left, R.top + A, R.right, R.bottom - A};
}

// The thumb takes the share of the track that the page takes of the range, but at least half the
// system thumb height. Example: height 200 and arrows of 17 leave a track of 166; page 10 of 100
// gives 16.6, rounded to 17. A thumb longer than the track becomes 0, which the painting and hit
// tests treat as no thumb.
int TCustomOwnerDrawScrollbar::ThumbLength() {
  int Track = std::max(ClientRect().bottom - 2 * GetSystemMetrics(SM_CYVSCROLL), 0);
  float Ratio = static_cast<float>(FPageSize) / static_cast<float>(FRangeEnd - FMin);
  int T = std::max(RoundEven(static_cast<float>(Track) * Ratio), GetSystemMetrics(SM_CYVTHUMB) / 2);
  return T > Track ? 0 : T;
}

// Places the thumb by its centre, which travels from half a thumb below the track's top to half a
// thumb above its bottom. With track 17..183, thumb 17, range 0..100 and page 10, the centre runs
// from 25 to 175. Position 45 of 90 gives 25 + 75 = 100, so the thumb covers 92..109.
// PositionFromPixel is the inverse, and the two must change together.
RECT TCustomOwnerDrawScrollbar::ThumbRect() {
  RECT Track = TrackRect();
  int T = ThumbLength();
  int Largest = Max();
  int Centre;
  // The two end cases also protect the division below: if Largest is not above FMin, every
  // position falls into one of them.
  if (FPosition <= FMin) {
    Centre = Track.top + T / 2;
  } else if (FPosition >= Largest) {
    Centre = Track.bottom - T / 2;
  } else {
    int Top = Track.top + T / 2;
    int Span = (Track.bottom - T / 2) - Top;
    float Ratio = static_cast<float>(Span) / static_cast<float>(Largest - FMin);
    Centre = Top + RoundEven(static_cast<float>(FPosition - FMin) * Ratio);
  }
  int ThumbTop = Centre - T / 2;
  return RECT{Track.left, ThumbTop, Track.right, ThumbTop + T};
}

RECT TCustomOwnerDrawScrollbar::UpperPageRect() {
  RECT Track = TrackRect();
  RECT Thumb = ThumbRect();
  return RECT{Track.left, Track.top, Track.right, std::max(Thumb.top, Track.top)};
}

RECT TCustomOwnerDrawScrollbar::LowerPageRect() {
  RECT Track = TrackRect();
  RECT Thumb = ThumbRect();
  // An odd thumb length can put the thumb's end one pixel past the track: in the example above,
  // position 90 gives 167..184 against a track end of 183. The clamp keeps the page area from
  // turning inside out.
  return RECT{Track.left, std::min(Thumb.bottom, Track.bottom), Track.right, Track.bottom};
}

// Used while dragging. With the figures from ThumbRect, Y = 100 lies 75 below the first centre,
// and 75 * 90 / 150 gives position 45. Pixels beyond either end give the first or last position.
int TCustomOwnerDrawScrollbar::PositionFromPixel(int Y) {
  RECT Track = TrackRect();
  int T = ThumbLength();
  int Top = Track.top + T / 2;
  int Span = (Track.bottom - T / 2) - Top;
  int Largest = Max();
  if (Y < Top) return FMin;
  // Testing Span here keeps the division below from meeting zero when the thumb has no room to
  // travel.
  if (Y > Top + Span || Span <= 0) return Largest;
  float Ratio = static_cast<float>(Largest - FMin) / static_cast<float>(Span);
  return FMin + RoundEven(static_cast<float>(Y - Top) * Ratio);
}

// --- drawing ----------------------------------------------------------------------

void TCustomOwnerDrawScrollbar::RebuildPageBrush() {
  // Theme-independent system colours are resolved to real values at this point, so the brush goes
  // stale when they change; WM_SYSCOLORCHANGE therefore calls this method again.
  COLORREF Even = ColorToRGB(FColors->BackgroundBlend());
  COLORREF Odd = ColorToRGB(FColors->Background());
  std::uint32_t Bits[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      COLORREF C = (x + y) % 2 ? Odd : Even;
      // A COLORREF keeps red in the low byte while a 32-bit bitmap pixel keeps blue there, so the
      // two are swapped: pure red 0x0000FF becomes 0xFF0000.
      Bits[y * 8 + x] = (GetRValue(C) << 16) | (GetGValue(C) << 8) | GetBValue(C);
    }
  HBITMAP Pattern = CreateBitmap(8, 8, 1, 32, Bits);
  HBRUSH Brush = Pattern ? CreatePatternBrush(Pattern) : nullptr;
  // The pattern brush keeps its own copy of the bitmap, so the bitmap can go at once.
  if (Pattern) DeleteObject(Pattern);
  if (FPageBrush) DeleteObject(FPageBrush);
  FPageBrush = Brush;
  if (HandleAllocated()) Invalidate();
}

// Asks the event handler to draw a part. True means it did and the caller must leave out its own
// drawing; without a handler the answer is false.
bool TCustomOwnerDrawScrollbar::CustomPaint(TScrollPaintCycle Cycle, RECT R, TCanvas* Canvas) {
  bool Handled = false;
  if (OnScrollCustomPaint) OnScrollCustomPaint(this, Cycle, 0, R, Canvas, Handled);
  return Handled;
}

// Fills the track on both sides of the thumb, leaving the thumb's own area to PaintArrowsAndThumb.
// If there is no thumb, the two areas meet and cover the whole track.
void TCustomOwnerDrawScrollbar::PaintPages(HDC DC, TCanvas* Canvas) {
  RECT Client = ClientRect();
  int W = Width();
  if (CustomPaint(0, RECT{Client.left, Client.top + W, Client.right, Client.bottom - W}, Canvas)) return;
  HBRUSH Hot = CreateSolidBrush(ColorToRGB(FColors->PageScrollHot()));
  RECT Upper = UpperPageRect();
  RECT Lower = LowerPageRect();
  FillRect(DC, &Upper, (FState & sbsUpperPagePressed) ? Hot : FPageBrush);
  FillRect(DC, &Lower, (FState & sbsLowerPagePressed) ? Hot : FPageBrush);
  DeleteObject(Hot);
}

void TCustomOwnerDrawScrollbar::PaintArrowsAndThumb(HDC DC, TCanvas* Canvas) {
  RECT LowerArrow = LowerArrowRect();
  auto ArrowState = [this](UINT Direction, bool Pressed) {
    if (!Enabled()) return Direction | DFCS_INACTIVE;
    UINT S = Direction | (FFlat ? DFCS_FLAT : 0);
    // A press shows differently in each style: a flat arrow is drawn pushed, a raised one flat.
    if (Pressed) S |= FFlat ? DFCS_PUSHED : DFCS_FLAT;
    return S;
  };
  if (!CustomPaint(2, LowerArrow, Canvas)) {
    RECT R = UpperArrowRect();
    DrawFrameControl(DC, &R, DFC_SCROLL, ArrowState(DFCS_SCROLLUP, FState & sbsUpperArrowPressed));
  }
  if (!CustomPaint(2, LowerArrow, Canvas)) {
    RECT R = LowerArrow;
    DrawFrameControl(DC, &R, DFC_SCROLL, ArrowState(DFCS_SCROLLDOWN, FState & sbsLowerArrowPressed));
  }
  if (CustomPaint(2, LowerArrow, Canvas)) return;
  RECT Thumb = ThumbRect();
  if (RectEmpty(Thumb)) return;
  HBRUSH Fill = CreateSolidBrush(ColorToRGB(FColors->ThumbButton()));
  FillRect(DC, &Thumb, Fill);
  DeleteObject(Fill);
  if (FFlat) {
    FrameRect(DC, &Thumb, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    DrawEdge(DC, &Thumb, EDGE_RAISED, BF_RECT);
  }
}

void TCustomOwnerDrawScrollbar::Paint() { PaintArrowsAndThumb(Canvas()->Handle(), Canvas()); }

// Repaints what a state change touched: each changed part's rectangle, joined.
void TCustomOwnerDrawScrollbar::SetState(std::uint16_t Value) {
  std::uint16_t Changed = FState ^ Value;
  FState = Value;
  // Without a window the bits are still kept; only the repaint is dropped.
  if (!Changed || !HandleAllocated()) return;
  RECT R{};
  bool Erase = false;
  if (Changed & (sbsLowerArrowPressed | sbsLowerArrowHot)) R = UnionOf(R, LowerArrowRect());
  if (Changed & (sbsUpperArrowPressed | sbsUpperArrowHot)) R = UnionOf(R, UpperArrowRect());
  if (Changed & (sbsThumbHot | sbsThumbPressed)) R = UnionOf(R, ThumbRect());
  if (Changed & (sbsLowerPagePressed | sbsUpperPagePressed)) {
    R = UnionOf(R, TrackRect());
    // The page areas are drawn only while erasing, so a pressed page would not change colour
    // without it. Arrows and thumb are drawn over by Paint and need no erase.
    Erase = true;
  }
  // Bits without a picture of their own, such as sbsLButtonDown or sbsThemeOpen, end here with
  // nothing to repaint.
  if (RectEmpty(R)) return;
  InvalidateRect(Handle(), &R, Erase ? TRUE : FALSE);
  UpdateWindow(Handle());
}

// --- input ------------------------------------------------------------------------

void TCustomOwnerDrawScrollbar::Step(int Code, int Delta) {
  if (FOwnerDropDown && FOwnerDropDown->HandleAllocated()) {
    HWND Target = FOwnerDropDown->Handle();
    int Pos = Code == SB_THUMBTRACK ? FPosition : 0;
    SendMessage(Target, WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(Code), static_cast<WORD>(Pos)),
                reinterpret_cast<LPARAM>(Handle()));
    // Each line or page step is closed with its own end message, so the receiver sees a complete
    // scroll every time. A call that is itself SB_ENDSCROLL must not send a second one.
    if (Code != SB_THUMBTRACK && Code != SB_ENDSCROLL)
      SendMessage(Target, WM_VSCROLL, SB_ENDSCROLL, reinterpret_cast<LPARAM>(Handle()));
    return;
  }
  SetPosition(FPosition + Delta);
}

void TCustomOwnerDrawScrollbar::ClickAt(POINT P) {
  // All parts are measured before anything moves, so the click is judged by the layout the user
  // saw, not by the one Step leaves behind.
  RECT UpperArrow = UpperArrowRect(), LowerArrow = LowerArrowRect(), Thumb = ThumbRect();
  RECT LowerPage = LowerPageRect(), UpperPage = UpperPageRect();
  if (PtInRect(&UpperArrow, P)) {
    SetState(FState | sbsUpperArrowPressed);
    Step(SB_LINEUP, -FSmallChange);
  } else if (PtInRect(&LowerArrow, P)) {
    SetState(FState | sbsLowerArrowPressed);
    Step(SB_LINEDOWN, FSmallChange);
  } else if (PtInRect(&Thumb, P)) {
    // Pressing the thumb takes no step; MouseMoved does the scrolling from here.
    SetState(FState | sbsThumbPressed);
  } else if (PtInRect(&LowerPage, P)) {
    SetState(FState | sbsLowerPagePressed | sbsMouseInPressedPage);
    Step(SB_PAGEDOWN, FLargeChange);
  } else if (PtInRect(&UpperPage, P)) {
    SetState(FState | sbsUpperPagePressed | sbsMouseInPressedPage);
    Step(SB_PAGEUP, -FLargeChange);
  }
  StopTimer(RepeatTimerID, FRepeatTimer);
  // The first step has been taken by now. The delay timer runs once and then hands over to the
  // repeat timer, so holding an arrow steps at 0, 500, 600, 700 ms and so on.
  StartTimer(DelayTimerID, RepeatDelay, FDelayTimer);
}

void TCustomOwnerDrawScrollbar::MouseUpReleased() {
  StopTimer(DelayTimerID, FDelayTimer);
  StopTimer(RepeatTimerID, FRepeatTimer);
  // Only a thumb drag is still open at this point, as Step has already ended the others. The bit
  // must be tested before it is cleared below.
  if (FState & sbsThumbPressed) Step(SB_ENDSCROLL, 0);
  SetState(FState &
           ~(sbsThumbPressed | sbsLowerArrowPressed | sbsLButtonDown | sbsLowerPagePressed | sbsUpperPagePressed |
             sbsUpperArrowPressed | sbsMouseInPressedPage));
}

void TCustomOwnerDrawScrollbar::MouseMoved(POINT P) {
  if ((FState & sbsLButtonDown) && (FState & sbsThumbPressed)) {
    int Pos = PositionFromPixel(P.y);
    // In a drag the bar moves itself even with a drop-down attached, unlike in Step, and then
    // reports the new position. The message has 16 bits for it, so only the low word arrives.
    SetPosition(Pos);
    if (FOwnerDropDown && FOwnerDropDown->HandleAllocated())
      SendMessage(FOwnerDropDown->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(Pos)),
                  reinterpret_cast<LPARAM>(Handle()));
  }
  // Leaving the window brings no further mouse moves, so a timer polls the cursor to find out when
  // the highlight must go.
  if (!FHoverTimer) StartTimer(HoverTimerID, HoverInterval, FHoverTimer);
  UpdateHot(P);
}

// Keeps at most one part hot and calls SetState only on a change, so moving within one part
// repaints nothing.
void TCustomOwnerDrawScrollbar::UpdateHot(POINT P) {
  constexpr std::uint16_t HotBits = sbsUpperArrowHot | sbsLowerArrowHot | sbsThumbHot;
  RECT UpperArrow = UpperArrowRect(), LowerArrow = LowerArrowRect(), Thumb = ThumbRect();
  std::uint16_t Hot = 0;
  if (PtInRect(&UpperArrow, P)) {
    Hot = sbsUpperArrowHot;
  } else if (PtInRect(&LowerArrow, P)) {
    Hot = sbsLowerArrowHot;
  } else if (!RectEmpty(Thumb) && PtInRect(&Thumb, P)) {
    Hot = sbsThumbHot;
  }
  if (Hot) {
    // While the thumb is held, it stays hot even if the pointer strays off every part.
    if (!(FState & Hot)) SetState((FState & ~HotBits) | Hot);
  } else if ((FState & HotBits) && !(FState & sbsThumbPressed)) {
    SetState(FState & ~HotBits);
  }
}

// Reads the cursor directly, because a timer message carries no mouse position. The cursor comes
// in screen coordinates, so the rectangle is converted to match.
bool TCustomOwnerDrawScrollbar::CursorInside(const RECT& R) {
  POINT P{};
  GetCursorPos(&P);
  POINT TopLeft{R.left, R.top}, BottomRight{R.right, R.bottom};
  ::ClientToScreen(Handle(), &TopLeft);
  ::ClientToScreen(Handle(), &BottomRight);
  RECT Screen{TopLeft.x, TopLeft.y, BottomRight.x, BottomRight.y};
  return PtInRect(&Screen, P) != FALSE;
}

// Repeats the step of the pressed part; a held thumb gets none. Arrows repeat wherever the pointer
// is, but a page repeats only while the cursor is over its area. That area shrinks as the thumb
// approaches, so paging stops once the thumb reaches the cursor.
void TCustomOwnerDrawScrollbar::RepeatTick() {
  if (FState & sbsUpperArrowPressed) {
    Step(SB_LINEUP, -FSmallChange);
  } else if (FState & sbsLowerArrowPressed) {
    Step(SB_LINEDOWN, FSmallChange);
  } else if (FState & (sbsLowerPagePressed | sbsUpperPagePressed)) {
    bool Lower = FState & sbsLowerPagePressed;
    bool Inside = CursorInside(Lower ? LowerPageRect() : UpperPageRect());
    SetState(Inside ? (FState | sbsMouseInPressedPage) : (FState & ~sbsMouseInPressedPage));
    if (Inside) Step(Lower ? SB_PAGEDOWN : SB_PAGEUP, Lower ? FLargeChange : -FLargeChange);
  }
}

void TCustomOwnerDrawScrollbar::HoverTick() {
  if (CursorInside(ClientRect())) {
    POINT P{};
    GetCursorPos(&P);
    ::ScreenToClient(Handle(), &P);
    UpdateHot(P);
    return;
  }
  SetState(FState & ~(sbsUpperArrowHot | sbsLowerArrowHot | sbsThumbHot));
  // Nothing is hot any more, so polling ends; the next mouse move starts it again.
  StopTimer(HoverTimerID, FHoverTimer);
}

void TCustomOwnerDrawScrollbar::StartTimer(UINT_PTR ID, UINT Interval, bool& Running) {
  if (!HandleAllocated()) return;
  // Setting a timer whose ID is already running restarts it, so another click begins a full new
  // delay.
  SetTimer(Handle(), ID, Interval, nullptr);
  Running = true;
}

void TCustomOwnerDrawScrollbar::StopTimer(UINT_PTR ID, bool& Running) {
  if (Running && HandleAllocated()) KillTimer(Handle(), ID);
  Running = false;
}

void TCustomOwnerDrawScrollbar::ThemeChanged() {
  // The handle describes the theme that was active when it was opened, so it is closed and opened
  // anew.
  if (FTheme) CloseThemeData(FTheme);
  FTheme = nullptr;
  if (UxThemesActive()) FTheme = OpenThemeData(Handle(), u"scrollbar");
  SetState(FTheme ? (FState | sbsThemeOpen) : (FState & ~sbsThemeOpen));
}

void TCustomOwnerDrawScrollbar::CreateWnd() {
  TCustomControl::CreateWnd();
  // Both steps wait for the window: the brush is first needed for painting, and the theme is
  // opened for the window's handle.
  RebuildPageBrush();
  ThemeChanged();
}

// Painting is split over two messages: erasing fills the page areas, and Paint adds arrows and
// thumb. Mouse messages are handled here first and then still reach the base class, while the
// bar's own timers end here.
void TCustomOwnerDrawScrollbar::WndProc(TMessage& Message) {
  // The macros keep the sign, which matters when a coordinate is negative because the pointer is
  // above or left of the bar.
  auto Point = [&Message] { return POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)}; };
  switch (Message.Msg) {
    case WM_ERASEBKGND: {
      HDC DC = reinterpret_cast<HDC>(Message.WParam);
      BorrowedCanvas C(DC);
      PaintPages(DC, C.Get());
      // Reports the background as erased. Returning here keeps the base class from filling over
      // the page areas.
      Message.Result = 1;
      return;
    }
    case WM_PRINTCLIENT: {
      HDC DC = reinterpret_cast<HDC>(Message.WParam);
      BorrowedCanvas C(DC);
      PaintPages(DC, C.Get());
      // A print request has no separate erase step, so both halves are drawn into the given
      // context.
      PaintArrowsAndThumb(DC, C.Get());
      return;
    }
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; treating it as a click lets fast
    // clicking count every press.
    case WM_LBUTTONDBLCLK:
      if (Message.Msg == WM_LBUTTONDOWN) SetState(FState | sbsLButtonDown);
      ClickAt(Point());
      break;
    case WM_LBUTTONUP: MouseUpReleased(); break;
    case WM_MOUSEMOVE: MouseMoved(Point()); break;
    case WM_MOUSEACTIVATE:
      if (!ComponentState().Contains(csDesigning)) {
        Message.Result = MA_NOACTIVATE;
        return;
      }
      break;
    case WM_SYSCOLORCHANGE: RebuildPageBrush(); break;
    case WM_THEMECHANGED:
      TCustomControl::WndProc(Message);
      ThemeChanged();
      return;
    case WM_TIMER:
      if (Message.WParam == DelayTimerID) {
        StopTimer(DelayTimerID, FDelayTimer);
        // The one-shot delay is over: the repeat timer starts, and the first repeat happens now
        // instead of one interval later.
        StartTimer(RepeatTimerID, static_cast<UINT>(FRepeatInterval), FRepeatTimer);
        RepeatTick();
        return;
      }
      if (Message.WParam == RepeatTimerID) {
        RepeatTick();
        return;
      }
      if (Message.WParam == HoverTimerID) {
        HoverTick();
        return;
      }
      break;
    default: break;
  }
  TCustomControl::WndProc(Message);
}
