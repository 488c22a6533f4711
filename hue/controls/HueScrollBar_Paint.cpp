// Painting of the Hue scroll bar: a double-buffered WM_PAINT, then the parts in a fixed
// order, each themed ("SCROLLBAR" class) or classic, with the owner-draw hook in front
// of the default drawing and an optional image-form background.
#include <algorithm>

#include "hue/controls/HueBtnCtl.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueScrollBar.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/gui/WinGdi.h"

// The leading :: reaches the free function, which this member's name would otherwise hide. The
// lambda names the base class's WndProc explicitly, so a message handed back by the helper goes to
// the inherited handling and not through this class's own override.
void TCustomElScrollBar::PaintDoubleBuffered(TMessage& Message) {
  ::PaintDoubleBuffered(this, Message, [this](TMessage& M) { THueXPThemedControl::WndProc(M); });
}

// An image form that is being designed does not count, so the bar then falls back to its ordinary
// fills.
bool TCustomElScrollBar::ImageFormMode() const {
  return FImageForm && !FImageForm->ComponentState().Contains(csDesigning);
}

// A held part looks pressed only while it is also the hot part. DrawThumb does not use this test
// for its pressed look.
bool TCustomElScrollBar::PartPressed(THueScrollBarPart Part) const { return FPressedPart == Part && FHotPart == Part; }

// Tracking suppresses the hot look of every part, whatever FHotPart says.
bool TCustomElScrollBar::PartHot(THueScrollBarPart Part) const {
  return !FTracking && FMouseInControl && FHotPart == Part;
}

// Leaves the brush on Color(), which later drawing can start from. With an image form nothing is
// filled, because Paint has already dealt with the background.
void TCustomElScrollBar::FillTrackBackground(const RECT& R) {
  if (ImageFormMode()) return;
  TCanvas* c = Canvas();
  // With system colours on, FBlendBackground is not consulted: the pattern is used when the
  // system's scroll bar and button face colours are equal, since a plain track would then look the
  // same as the buttons.
  const bool blend = (FBlendBackground && !FSystemBkColor) ||
      (FSystemBkColor && GetSysColor(COLOR_SCROLLBAR) == GetSysColor(COLOR_BTNFACE));
  if (blend && BlendPattern()) {
    c->Brush()->SetBitmap(BlendPattern());
    c->FillRect(R);
    // The pattern is shared between bars, so the brush lets go of it before it is given a colour
    // again.
    c->Brush()->SetBitmap(nullptr);
  } else {
    c->Brush()->SetColor(FSystemBkColor ? clScrollBar : Color());
    c->FillRect(R);
  }
  c->Brush()->SetColor(Color());
}

// With an image form a held track therefore shows no change in the default drawing.
void TCustomElScrollBar::FillPressedTrack(const RECT& R) {
  if (IsThemeApplied() || ImageFormMode()) return;
  TCanvas* c = Canvas();
  c->Brush()->SetColor(DarkerColor());
  c->FillRect(R);
  c->Brush()->SetColor(Color());
}

// The theme test comes first, so a themed bar gets a button face even with an image form. Without
// arrow frames the classic button takes the track's background and only its glyph stands out.
void TCustomElScrollBar::FillButtonBackground(const RECT& R) {
  if (IsThemeApplied()) {
    const RECT clip = Canvas()->ClipRect();
    if (HueThemeApi.DrawThemeBackground)
      HueThemeApi.DrawThemeBackground(Theme(), Canvas()->Handle(),
                                      FKind == sbVertical ? SBP_THUMBBTNVERT : SBP_THUMBBTNHORZ, 0, &R, &clip);
    return;
  }
  if (ImageFormMode()) return;
  if (FDrawArrowFrames) {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(R);
  } else {
    FillTrackBackground(R);
  }
}

// Returns true when the default drawing should go on, which is also the result without OwnerDraw
// or a handler. AFocused carries the raised state for buttons and thumb, but the real keyboard
// focus for the track parts and the bar without a thumb.
bool TCustomElScrollBar::CallDrawPart(const RECT& R, THueScrollBarPart Part, bool AEnabled, bool AFocused,
                                      bool APressed) {
  bool defaultDraw = true;
  if (FOwnerDraw && OnDrawPart) OnDrawPart(this, Canvas(), R, Part, AEnabled, AFocused, APressed, defaultDraw);
  return defaultDraw;
}

namespace {

void ThemedScrollPart(HTHEME Theme, HDC DC, int Part, int State, const RECT& R, const RECT& Clip) {
  if (HueThemeApi.DrawThemeBackground) HueThemeApi.DrawThemeBackground(Theme, DC, Part, State, &R, &Clip);
}

}  // namespace

// A themed arrow returns before the owner-draw hook, so OnDrawPart is called for main arrows in
// classic drawing only.
void TCustomElScrollBar::DrawMainArrow(const RECT& R, bool First, const RECT& Clip) {
  const THueScrollBarPart part = First ? sbpFirstArrow : sbpLastArrow;
  const bool rule = First ? CanScrollUp() : CanScrollDown();
  const bool pressed = PartPressed(part), hot = PartHot(part);
  if (IsThemeApplied()) {
    const int base =
        FKind == sbVertical ? (First ? ABS_UPNORMAL : ABS_DOWNNORMAL) : (First ? ABS_LEFTNORMAL : ABS_RIGHTNORMAL);
    // FNoDisableButtons hides the end of the range, but a disabled control still greys the arrow.
    const bool disabled = (!rule && !FNoDisableButtons) || !Enabled();
    // Each arrow direction has four consecutive states: normal, hot, pressed, disabled. A pressed
    // down arrow is 5 + 2 = 7, a disabled right arrow 13 + 3 = 16.
    const int state = base + (disabled ? 3 : pressed ? 2 : hot ? 1 : 0);
    ThemedScrollPart(Theme(), Canvas()->Handle(), SBP_ARROWBTN, state, R, Clip);
    return;
  }
  FillButtonBackground(R);
  // A flat arrow rises under the mouse only if it can scroll, or is kept enabled, and ActiveFlat
  // is off.
  const bool raised = !FFlat || (hot && !FActiveFlat && (rule || FNoDisableButtons));
  if (!CallDrawPart(R, part, rule, raised, pressed)) return;
  if (FDrawArrowFrames) DrawButtonFrame(Canvas()->Handle(), R, raised, pressed, Color(), FThinFrames);
  // Directions run 0 left, 1 up, 2 right, 3 down.
  const int dir = FKind == sbVertical ? (First ? 1 : 3) : (First ? 0 : 2);
  // The glyph colour does not use PartHot, so the highlight does not depend on FTracking.
  DrawArrow(Canvas(), dir, R, FHotPart == part && FMouseInControl ? FArrowHotTrackColor : FArrowColor,
            (rule || FNoDisableButtons) && Enabled());
}

void TCustomElScrollBar::DrawSecondary(const RECT& R, bool AtFirst, const RECT& Clip) {
  const THueScrollBarPart part = AtFirst ? sbpSecondaryAtFirst : sbpSecondaryAtLast;
  // An opposite button scrolls against the main arrow beside it: the one at the first end moves
  // towards Max, the one at the last end towards Min.
  const bool towardsMin = AtFirst ? FSecondBtnKind != sbkOpposite : FSecondBtnKind == sbkOpposite;
  // Custom buttons are not greyed by the position, whatever the range.
  const bool rule = (towardsMin ? CanScrollUp() : CanScrollDown()) || FSecondBtnKind == sbkCustom || FNoDisableButtons;
  const bool pressed = PartPressed(part), hot = PartHot(part);
  const TColor glyph = FHotPart == part && FMouseInControl ? FArrowHotTrackColor : FArrowColor;
  const bool themed = IsThemeApplied();
  // This case has a ready-made theme arrow and skips the hook. Other themed secondary buttons get
  // a thumb button face with the glyph drawn over it below.
  if (themed && FKind == sbHorizontal && FSecondBtnKind == sbkOpposite) {
    const int base = AtFirst ? ABS_RIGHTNORMAL : ABS_LEFTNORMAL;
    const bool ok = (AtFirst ? CanScrollDown() : CanScrollUp()) || FNoDisableButtons;
    const int state = base + ((!ok || !Enabled()) ? 3 : pressed ? 2 : hot ? 1 : 0);
    ThemedScrollPart(Theme(), Canvas()->Handle(), SBP_ARROWBTN, state, R, Clip);
    return;
  }
  FillButtonBackground(R);
  const bool raised = !FFlat || (hot && !FActiveFlat && rule);
  if (!CallDrawPart(R, part, rule, raised, pressed)) return;
  if (themed) {
    // Thumb button states count from 1 with no base per direction, unlike the arrow states.
    const int state = (!rule || !Enabled()) ? 4 : pressed ? 3 : hot ? 2 : 1;
    ThemedScrollPart(Theme(), Canvas()->Handle(), SBP_THUMBBTNHORZ, state, R, Clip);
  } else if (FDrawArrowFrames) {
    DrawButtonFrame(Canvas()->Handle(), R, raised, pressed, Color(), FThinFrames);
  }
  const bool vertical = FKind == sbVertical;
  const auto shifted = [&](int d) {
    RECT r = R;
    if (vertical) OffsetRect(&r, 0, d);
    else OffsetRect(&r, d, 0);
    return r;
  };
  const bool glyphEnabled = rule && Enabled();
  if (FSecondBtnKind == sbkPage) {
    // Two arrows pointing like the main arrow beside them.
    const int dir = vertical ? (AtFirst ? 1 : 3) : (AtFirst ? 0 : 2);
    // The offsets mirror each other at the two ends, +1/-2 and +2/-1, so both pairs stand 3 pixels
    // apart along the bar.
    DrawArrow(Canvas(), dir, shifted(AtFirst ? 1 : 2), glyph, glyphEnabled);
    DrawArrow(Canvas(), dir, shifted(AtFirst ? -2 : -1), glyph, glyphEnabled);
  } else {
    const int dir = vertical ? (AtFirst ? 3 : 1) : (AtFirst ? 2 : 0);
    DrawArrow(Canvas(), dir, R, glyph, glyphEnabled);
  }
}

void TCustomElScrollBar::DrawTrackPart(const RECT& R, bool Before, const RECT& Clip) {
  // A thumb resting against the buttons leaves an empty part, for which the hook is not called
  // either.
  if (IsRectEmpty(&R)) return;
  const THueScrollBarPart part = Before ? sbpTrackBefore : sbpTrackAfter;
  const bool pressed = PartPressed(part);
  // Unlike the buttons, a track part is offered to the hook before its own background is filled.
  if (!CallDrawPart(R, part, Enabled(), Focused(), pressed)) return;
  if (IsThemeApplied()) {
    const int p = FKind == sbVertical ? (Before ? SBP_UPPERTRACKVERT : SBP_LOWERTRACKVERT)
                                      : (Before ? SBP_UPPERTRACKHORZ : SBP_LOWERTRACKHORZ);
    const int state = !Enabled() ? 4 : pressed ? 3 : PartHot(part) ? 2 : 1;
    ThemedScrollPart(Theme(), Canvas()->Handle(), p, state, R, Clip);
  } else if (pressed && FChangeColorsOnScroll) {
    FillPressedTrack(R);
  } else {
    FillTrackBackground(R);
  }
}

void TCustomElScrollBar::DrawThumb(const RECT& R, const RECT& Clip) {
  // FHotPart is left out on purpose of the drag: the thumb stays pressed when the mouse slips off
  // it while held.
  const bool thumbPressed = FPressedPart == sbpThumb;
  // Hovering raises a flat thumb only when there is something to scroll. With the defaults, page
  // 14 is below 100 - 0, so it rises; with page 100 it would not.
  const bool raised = (Focused() && !FActiveFlat) || !FFlat ||
      (FMouseInControl && !FActiveFlat && FHotPart == sbpThumb && FMax >= FMin + 1 && FPage < FMax - FMin);
  if (!CallDrawPart(R, sbpThumb, Enabled(), raised, thumbPressed)) return;
  TCanvas* c = Canvas();
  const bool vertical = FKind == sbVertical;
  if (IsThemeApplied()) {
    const int state = !Enabled() ? 4 : thumbPressed ? 3 : PartHot(sbpThumb) ? 2 : 1;
    ThemedScrollPart(Theme(), c->Handle(), vertical ? SBP_THUMBBTNVERT : SBP_THUMBBTNHORZ, state, R, Clip);
    if (FDrawBars) {
      // The whole thumb serves as the gripper's area when the theme function is not available.
      RECT content = R;
      if (HueThemeApi.GetThemeBackgroundContentRect)
        HueThemeApi.GetThemeBackgroundContentRect(Theme(), c->Handle(), SBP_THUMBBTNHORZ, state, &R, &content);
      ThemedScrollPart(Theme(), c->Handle(), vertical ? SBP_GRIPPERVERT : SBP_GRIPPERHORZ, state, content, Clip);
    }
    return;
  }
  if (!ImageFormMode()) {
    c->Brush()->SetColor(Color());
    c->FillRect(R);
  }
  const bool sunken = thumbPressed && !FNoSunkenThumb;
  if (FDrawFrames) DrawButtonFrame(c->Handle(), R, raised, sunken, Color(), FThinFrames);
  const int start = vertical ? R.top : R.left, end = vertical ? R.bottom : R.right;
  // A thumb of 14 pixels gets no bars, one of 15 does.
  if (!FDrawBars || end - start <= 14) return;
  const int inset = static_cast<int>(FBarOffset) + (FDrawFrames ? 1 : 0);
  const int shift = raised && sunken ? 1 : 0;
  const int crossStart = vertical ? R.left : R.top, crossEnd = vertical ? R.right : R.bottom;
  // Bars need at least 3 pixels across. With BarOffset 2 and a frame, inset is 3, so the thumb
  // must be 9 pixels thick.
  if (crossEnd - crossStart < 2 * inset + 3) return;
  // A thumb from 20 to 40 has its middle at 30 and bars at 27, 29, 31 and 33; raised and sunken
  // together move them by one pixel, in both directions.
  const int mid = (start + end) / 2 + shift;
  c->Pen()->SetColor(FBarColor);
  for (int d : {-3, -1, 1, 3}) {
    const int a = crossStart + inset + shift, z = crossEnd - inset + shift;
    if (vertical) {
      c->MoveTo(a, mid + d);
      c->LineTo(z, mid + d);
    } else {
      c->MoveTo(mid + d, a);
      c->LineTo(mid + d, z);
    }
  }
}

// Covers the whole span between the buttons. The hook sees it as sbpNowhere, and the theme draws
// it in the disabled state 4.
void TCustomElScrollBar::DrawNoThumb(const RECT& R, const RECT& Clip) {
  if (!CallDrawPart(R, sbpNowhere, Enabled(), Focused(), false)) return;
  if (IsThemeApplied())
    ThemedScrollPart(Theme(), Canvas()->Handle(), FKind == sbVertical ? SBP_LOWERTRACKVERT : SBP_LOWERTRACKHORZ, 4, R,
                     Clip);
  else FillTrackBackground(R);
}

// Relies on FThumbOffset being up to date, as it is read here and not calculated.
void TCustomElScrollBar::Paint() {
  TCanvas* c = Canvas();
  const RECT clip = c->ClipRect();
  const RECT client = ClientRect();
  if (ImageFormMode()) {
    if (FImageForm->GetRealControl() != this) PaintImageFormBackground(this, FImageForm, c->Handle(), client);
    // A clear brush keeps later drawing from covering the image; the solid style is put back at
    // the end.
    c->Brush()->SetStyle(bsClear);
  } else {
    c->Brush()->SetColor(Color());
  }
  const bool vertical = FKind == sbVertical;
  const auto along = [&](int a, int z) {
    return vertical ? RECT{0, a, client.right, z} : RECT{a, 0, z, client.bottom};
  };
  const int l = Length(), b = GetButtonSize(), s = CurrentThumbSize();
  // The span shrinks as buttons are drawn. With length 200, button size 16 and all four buttons it
  // ends as 32 to 168.
  int trackStart = 0, trackEnd = l;
  if (FShowLeftArrows) {
    DrawMainArrow(along(0, b), true, clip);
    trackStart = b;
  }
  if (FShowRightArrows) {
    DrawMainArrow(along(l - b, l), false, clip);
    trackEnd = l - b;
  }
  // A secondary button appears only beside a visible main arrow, and its 2 * b replaces the b set
  // above.
  if (FSecondaryButtons && FShowLeftArrows) {
    DrawSecondary(along(b, 2 * b), true, clip);
    trackStart = 2 * b;
  }
  if (FSecondaryButtons && FShowRightArrows) {
    DrawSecondary(along(l - 2 * b, l - b), false, clip);
    trackEnd = l - 2 * b;
  }
  // A disabled bar shows no thumb, even if its range would give one.
  if (s > 0 && Enabled()) {
    DrawTrackPart(along(trackStart, FThumbOffset), true, clip);
    DrawThumb(along(FThumbOffset, FThumbOffset + s), clip);
    DrawTrackPart(along(FThumbOffset + s, l - b * LastEndButtons()), false, clip);
  } else {
    DrawNoThumb(along(trackStart, trackEnd), clip);
  }
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
}

void TCustomElScrollBar::RepaintTrack() {
  if (!HandleAllocated()) return;
  const RECT client = ClientRect();
  const int l = Length(), b = GetButtonSize();
  const int a = b * FirstEndButtons(), z = l - b * LastEndButtons();
  RECT r = FKind == sbVertical ? RECT{0, a, client.right, z} : RECT{a, 0, z, client.bottom};
  // No erase is asked for, since the parts paint their own background and erasing first could
  // flicker.
  InvalidateRect(Handle(), &r, FALSE);
  // Paints at once instead of waiting for the queue to run dry, so the track follows the change
  // immediately.
  UpdateWindow(Handle());
}
