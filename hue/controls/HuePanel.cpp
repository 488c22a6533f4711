// The Hue panel: its background, caption, bevels, grab handles, transparency and moving and sizing
// by the mouse.
#include "hue/controls/HuePanel.h"

#include "hue/HueTools.h"
#include "hue/controls/HueExtBkgnd.h"
#include "hue/controls/HueHintWnd.h"
#include "platform/core/CodePages.h"

// ---------------------------------------------------------------------------------
// Grab handles

void THuePanelGrabHandle::BordersChanged(bool OnlyWithWindow) {
  // The strips take room from the client area through AdjustClientRect, so the children are
  // realigned before the repaint. With OnlyWithWindow set, nothing is done until the window
  // exists; SetEnabled passes false and realigns even before that.
  if (!FOwner || (OnlyWithWindow && !FOwner->HandleAllocated())) return;
  FOwner->Realign();
  FOwner->BordersChanged();
  FOwner->Invalidate();
}

void THuePanelGrabHandle::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  BordersChanged(false);
}

void THuePanelGrabHandle::SetSize(int Value) {
  if (FSize == Value) return;
  FSize = Value;
  BordersChanged(true);
}

void THuePanelGrabHandle::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  BordersChanged(true);
}

void THuePanelGrabHandle::SetBevelKind(TBevelCut Value) {
  if (FBevelKind == Value) return;
  FBevelKind = Value;
  // The bevel changes only how the strip looks, not the room it takes, so a repaint is enough.
  if (FOwner && FOwner->HandleAllocated()) FOwner->Invalidate();
}

void THuePanelGrabHandle::Assign(const TPersistent* Source) {
  if (auto* other = dynamic_cast<const THuePanelGrabHandle*>(Source)) {
    // The fields are copied directly instead of through the setters, so the copy causes at most
    // one repaint, and none while the owner is still loading or has no window. FOwner is not
    // copied: the handle stays with its own panel.
    FEnabled = other->FEnabled;
    FSize = other->FSize;
    FKind = other->FKind;
    FBevelKind = other->FBevelKind;
    FVisible = other->FVisible;
    if (FOwner && !FOwner->ComponentState().Contains(csLoading) && FOwner->HandleAllocated()) FOwner->Invalidate();
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------
// Panel

TCustomElPanel::TCustomElPanel(TComponent* AOwner)
    : TCustomPanel(AOwner), FCache(std::make_unique<TBitmap>()), FBackground(std::make_unique<TBitmap>()) {
  // Slot 0 is left, 1 top, 2 right and 3 bottom; painting and hit testing rely on this order. All
  // four are created here and used elsewhere without a null check.
  for (auto& h : FGrabHandles) h = std::make_unique<THuePanelGrabHandle>(this);
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  SetControlStyle(style);
  // Each change to the picture, even one made directly on the bitmap, comes back through
  // BackgroundChange, which keeps type and cache in step.
  FBackground->OnChange = [this](TObject* Sender) { BackgroundChange(Sender); };
  FImgFormChangeLink = std::make_unique<TImgFormChangeLink>();
  FImgFormChangeLink->Sender = this;
  FImgFormChangeLink->OnChange = [this](TObject*) { Invalidate(); };
}

TCustomElPanel::~TCustomElPanel() {
  // The callback is cut first so that tearing down the bitmap cannot call into a panel that is
  // half destroyed. The image form is let go next, while the change link still exists.
  FBackground->OnChange = nullptr;
  SwapImageForm(this, FImageForm, nullptr, FImgFormChangeLink.get());
}

void TCustomElPanel::SetImageForm(THueImageForm* Value) {
  if (FImageForm == Value) return;
  SwapImageForm(this, FImageForm, Value, FImgFormChangeLink.get());
  Invalidate();
}

void TCustomElPanel::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomPanel::Notification(AComponent, Operation);
  // The image form is another component that can be freed before the panel. Its removal drops the
  // reference, so later painting does not reach a dead object.
  if (Operation == opRemove && AComponent == FImageForm) SetImageForm(nullptr);
}

void TCustomElPanel::SetOwnerDraw(bool Value) {
  if (FOwnerDraw == Value) return;
  FOwnerDraw = Value;
  const TComponentState cs = ComponentState();
  // In the designer Paint shows the caption even for an owner-drawn panel, so nothing changes
  // there. While loading, the repaint is left to Loaded.
  if (!cs.Contains(csDesigning) && !cs.Contains(csLoading)) Invalidate();
}

void TCustomElPanel::SetAlwaysPaintBackground(bool Value) {
  if (FAlwaysPaintBackground == Value) return;
  FAlwaysPaintBackground = Value;
  // The flag is only looked at for owner-drawn panels, so others need no repaint.
  if (FOwnerDraw) Invalidate();
}

void TCustomElPanel::SetLayout(TTextLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  if (!FCaption.empty()) Invalidate();
}

namespace {
bool IsGradient(THueBkGndType t) { return t == bgtHorzGradient || t == bgtVertGradient; }
// These types fall back to a colour fill when there is no picture. The top-left type is not among
// them: it may be set with an empty picture, and PaintBackground deals with that case.
bool NeedsPicture(THueBkGndType t) { return t == bgtTileBitmap || t == bgtStretchBitmap || t == bgtCenterBitmap; }
// These types are the ones for which RebuildBackgroundCache renders into FCache. A centred picture
// is copied straight from FBackground and gradients are computed at each paint.
bool IsCached(THueBkGndType t) { return t == bgtTileBitmap || t == bgtStretchBitmap || t == bgtTopLeftBitmap; }
}  // namespace

void TCustomElPanel::SetGradientSteps(int Value) {
  // Values below 1 are ignored without an error and the old count stays.
  if (Value < 1 || FGradientSteps == Value) return;
  FGradientSteps = Value;
  if (IsGradient(FBackgroundType)) Invalidate();
}

void TCustomElPanel::SetGradientStartColor(TColor Value) {
  if (FGradientStartColor == Value) return;
  FGradientStartColor = Value;
  if (IsGradient(FBackgroundType)) Invalidate();
}

void TCustomElPanel::SetGradientEndColor(TColor Value) {
  if (FGradientEndColor == Value) return;
  FGradientEndColor = Value;
  if (IsGradient(FBackgroundType)) Invalidate();
}

void TCustomElPanel::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  // Two things depend on this flag: the opaque style, and the extended window style that
  // CreateParams sets. The second is applied when the window is created, hence the new window.
  TControlStyle style = ControlStyle();
  if (Value) style.Exclude(csOpaque);
  else style.Include(csOpaque);
  SetControlStyle(style);
  RecreateWnd();
}

// No repaint is needed here, since the assignment reports back through the bitmap's OnChange.
void TCustomElPanel::SetBackground(TBitmap* Value) { FBackground->Assign(Value); }

void TCustomElPanel::BackgroundChange(TObject*) {
  // Clearing the picture also gives up the picture type. Assigning a new one later does not bring
  // the old type back; it has to be set again.
  if (FBackground->Empty()) {
    SetBackgroundType(bgtColorFill);
    return;
  }
  if (FBackgroundType != bgtColorFill && FBackgroundType != bgtCenterBitmap) RebuildBackgroundCache();
  Invalidate();
}

void TCustomElPanel::SetBackgroundType(THueBkGndType Value) {
  // A type that needs a picture turns into a colour fill while the picture is empty, so the
  // picture has to be assigned before the type.
  if (NeedsPicture(Value) && FBackground->Empty()) Value = bgtColorFill;
  if (FBackgroundType == Value) return;
  FBackgroundType = Value;
  RebuildBackgroundCache();
  Invalidate();
}

// Renders the background once at the panel's size so that paints only copy it. It has to run again
// when the type, the picture or the size changes; the setters and WM_SIZE see to that.
void TCustomElPanel::RebuildBackgroundCache() {
  if (!IsCached(FBackgroundType)) {
    // Types that do not use the cache shrink it to nothing, so no old picture is kept in memory.
    FCache->SetSize(0, 0);
    return;
  }
  const RECT client = ClientRect();
  // With an empty client area there is nothing to render and the cache keeps its last content.
  if (IsRectEmpty(&client)) return;
  FCache->SetSize(client.right - 1, client.bottom - 1);
  const RECT area = GetBackgroundRect();
  DrawBackgroundEx(FCache->Canvas()->Handle(), area, RECT{0, 0, client.right - 1, client.bottom - 1}, FBackgroundType,
                   FBackground.get(), Color());
}

void TCustomElPanel::SetResizable(bool Value) {
  if (FResizable == Value) return;
  FResizable = Value;
  // The grip shows only when both flags are set, so without FSizeGrip this change is not visible.
  if (FSizeGrip) Invalidate();
}

void TCustomElPanel::SetAlphaLevel(BYTE Value) {
  if (FAlphaLevel == Value) return;
  FAlphaLevel = Value;
  if (FTransparent) Invalidate();
}

void TCustomElPanel::SetSizeGrip(bool Value) {
  if (FSizeGrip == Value) return;
  FSizeGrip = Value;
  Invalidate();
}

void TCustomElPanel::SetBevelSpaceColor(TColor Value) {
  if (FBevelSpaceColor == Value) return;
  FBevelSpaceColor = Value;
  if (BevelInner() == bvSpace || BevelOuter() == bvSpace) Invalidate();
}

void TCustomElPanel::SetCaption(const std::u16string& Value) {
  FCaption = Value;
  // The wide text is kept in FCaption, which Paint draws. The base class gets a copy converted to
  // the ANSI code page, where characters outside that page can be lost.
  TControl::SetCaption(WideToAnsi(Value));
  Invalidate();
}

void TCustomElPanel::SetHint(const std::u16string& Value) { SetWideHint(this, FHint, Value); }

void TCustomElPanel::DoMove() {
  if (OnMove) OnMove(this);
}

void TCustomElPanel::DoPaint() {
  if (OnPaint) OnPaint(this);
}

void TCustomElPanel::DoMouseEnter() {
  // The flag lets WM_MOUSEMOVE report an entry that CM_MOUSEENTER did not, without repeating it on
  // each move.
  FMouseInside = true;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TCustomElPanel::DoMouseLeave() {
  FMouseInside = false;
  if (OnMouseLeave) OnMouseLeave(this);
}

void TCustomElPanel::Loaded() {
  TCustomPanel::Loaded();
  if (FOwnerDraw) Invalidate();
}

void TCustomElPanel::CreateParams(TCreateParams& Params) {
  TCustomPanel::CreateParams(Params);
  if (FTransparent) Params.ExStyle |= WS_EX_TRANSPARENT;
  else Params.ExStyle &= ~static_cast<DWORD>(WS_EX_TRANSPARENT);
}

THuePanelGrabHandle* TCustomElPanel::GetGrabHandleAt(int X, int Y, const RECT& R) const {
  // The point and R must share one coordinate system, with R already reduced by border and bevels.
  // Only Enabled is asked, not Visible, so a hidden but enabled handle still reacts to the mouse
  // while taking no room.
  const POINT p{X, Y};
  const RECT strips[4] = {
      {R.left, R.top, R.left + FGrabHandles[0]->Size(), R.bottom},  // left
      {R.right - FGrabHandles[2]->Size(), R.top, R.right, R.bottom},  // right
      {R.left, R.top, R.right, R.top + FGrabHandles[1]->Size()},  // top
      {R.left, R.bottom - FGrabHandles[3]->Size(), R.right, R.bottom}  // bottom
  };
  // Maps the strips to their slots. Left and right are tried before top and bottom, so in a corner
  // where two strips overlap the side strip wins, which matches the way Paint lays them out.
  const int order[4] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    THuePanelGrabHandle* h = FGrabHandles[order[i]].get();
    if (h->Enabled() && PtInRect(&strips[i], p)) return h;
  }
  return nullptr;
}

void TCustomElPanel::AdjustClientRect(RECT& Rect) {
  TCustomPanel::AdjustClientRect(Rect);
  // Only a handle that is both visible and enabled takes room from the children; the others count
  // as 0.
  auto takes = [](const THuePanelGrabHandle* h) { return h->Visible() && h->Enabled() ? h->Size() : 0; };
  Rect.left += takes(LeftGrabHandle());
  Rect.top += takes(TopGrabHandle());
  Rect.right -= takes(RightGrabHandle());
  Rect.bottom -= takes(BottomGrabHandle());
}

// ---------------------------------------------------------------------------------
// Painting

bool TCustomElPanel::PaintBackground(TCanvas* C, const RECT& R) {
  // Returns whether the background was painted. On false, Paint draws at least the border ring in
  // the panel's colour.
  HDC dc = C->Handle();
  if (FTransparent) {
    HDC own = GetDC(Handle());
    RECT clip = C->ClipRect();
    // An empty clip rectangle means no limit is known, so the whole area is taken.
    if (IsRectEmpty(&clip)) clip = R;
    if (Parent() && Parent()->HandleAllocated()) {
      // The parent has to paint below the panel before its pixels are read. RDW_UPDATENOW makes
      // that happen inside this call, and RDW_NOCHILDREN keeps the panel itself out of the redraw.
      // The rectangle is mapped as two points into the parent's coordinates.
      RECT inParent = clip;
      MapWindowPoints(Handle(), Parent()->Handle(), reinterpret_cast<POINT*>(&inParent), 2);
      RedrawWindow(Parent()->Handle(), &inParent, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_NOCHILDREN);
    }
    const int w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (FAlphaLevel > 0) {
      // The tint is mixed in a bitmap in memory and copied in one step, so the untinted parent
      // pixels are not shown in between. An alpha level of 0 skips the mixing.
      TBitmap tint;
      tint.SetSize(w, h);
      BitBlt(tint.Canvas()->Handle(), 0, 0, w, h, own, clip.left, clip.top, SRCCOPY);
      BlendRectColor(tint.Canvas(), RECT{0, 0, w, h}, Color(), FAlphaLevel);
      BitBlt(dc, clip.left, clip.top, w, h, tint.Canvas()->Handle(), 0, 0, SRCCOPY);
    } else {
      BitBlt(dc, clip.left, clip.top, w, h, own, clip.left, clip.top, SRCCOPY);
    }
    ReleaseDC(Handle(), own);
    return true;
  }
  // An owner-drawn panel leaves its ground to the handler unless FAlwaysPaintBackground is set. In
  // the designer the ground is painted in any case.
  if (FOwnerDraw && !FAlwaysPaintBackground && !ComponentState().Contains(csDesigning)) return false;
  if (FImageForm && FImageForm->GetRealControl() == this) return false;  // its erase paints
  if (PaintImageFormBackground(this, FImageForm, dc, R)) {
    if (FAlphaLevel > 0) BlendRectColor(C, R, Color(), FAlphaLevel);
    return true;
  }
  switch (FBackgroundType) {
    case bgtTileBitmap:
    case bgtStretchBitmap:
      // The cache can still be empty, for instance when the client area was empty at the last
      // rebuild; the panel's colour stands in then.
      if (!FCache->Empty())
        StretchBlt(dc, R.left, R.top, R.right - R.left, R.bottom - R.top, FCache->Canvas()->Handle(), 0, 0,
                   FCache->Width(), FCache->Height(), SRCCOPY);
      else FillSolidRect(dc, R, Color());
      break;
    case bgtColorFill: FillSolidRect(dc, R, Color()); break;
    case bgtCenterBitmap: {
      // The colour goes down first because the centred picture need not cover the whole area.
      FillSolidRect(dc, R, Color());
      const RECT c = CenterRect(FBackground->Width(), R.right - R.left, FBackground->Height(), R.bottom - R.top);
      BitBlt(dc, R.left + c.left, R.top + c.top, FBackground->Width(), FBackground->Height(),
             FBackground->Canvas()->Handle(), 0, 0, SRCCOPY);
      break;
    }
    case bgtHorzGradient:
    case bgtVertGradient:
      GradientFill(dc, R, FGradientStartColor, FGradientEndColor, FGradientSteps, FBackgroundType == bgtVertGradient);
      break;
    case bgtTopLeftBitmap:
      if (FBackground->Empty()) {
        C->FillRect(R);
      } else {
        // The picture's bottom-right pixel is the colour around it.
        SetColor(static_cast<TColor>(
            GetPixel(FBackground->Canvas()->Handle(), FBackground->Width() - 1, FBackground->Height() - 1)));
        DrawBackground(dc, R, bgtTopLeftBitmap, FBackground.get(), Color(), POINT{0, 0}, R);
      }
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------------
// Theme

void TCustomElPanel::CreateThemeHandle() {
  // A theme is opened for a window, so without one the result is null and CreateWnd tries again
  // later.
  FTheme = HandleAllocated() ? OpenWindowTheme(Handle(), GetThemedClassName().c_str()) : nullptr;
}

void TCustomElPanel::FreeThemeHandle() { CloseWindowTheme(FTheme); }

void TCustomElPanel::SetUseXPThemes(bool Value) {
  if (FUseXPThemes == Value) return;
  FUseXPThemes = Value;
  // Without a window there is nothing to switch yet: CreateWnd reads the flag when the window
  // comes. A panel being destroyed is left alone, since it must not build a new window.
  if (ThemesBound && HandleAllocated() && !ComponentState().Contains(csDestroying)) {
    if (Value) CreateThemeHandle();
    else FreeThemeHandle();
    RecreateWnd();
  }
}

void TCustomElPanel::SetTransparentXPThemes(bool Value) {
  if (FTransparentXPThemes == Value) return;
  FTransparentXPThemes = Value;
  Invalidate();
}

void TCustomElPanel::CreateWnd() {
  TCustomPanel::CreateWnd();
  // The handle may have been opened already, by SetUseXPThemes before it recreated the window, so
  // it is only fetched when missing.
  if (FUseXPThemes && !FTheme) CreateThemeHandle();
}

void TCustomElPanel::DestroyWnd() {
  TCustomPanel::DestroyWnd();
  FreeThemeHandle();
}

// Paints the whole ground of a themed panel during WM_ERASEBKGND. Paint then adds only bevels,
// strips and content, so the two must agree on IsThemeApplied.
void TCustomElPanel::EraseThemed(HDC DC) {
  const RECT r = ClientRect();
  if (FTransparentXPThemes) {
    // Without the theme's own parent painting, the parent paints itself under the panel.
    if (!HueThemeApi.DrawThemeParentBackground || HueThemeApi.DrawThemeParentBackground(Handle(), DC, &r) != S_OK)
      HuePaintParentBackground(this, DC, r);
    return;
  }
  FillSolidRect(DC, r, Color());
}

void TCustomElPanel::DrawThemedBevel(HDC DC, RECT& R, TBevelCut Bevel) {
  // The theme has edges for raised and lowered bevels only; the other kinds, or a system without
  // this function, draw nothing and leave R as it was.
  if ((Bevel != bvLowered && Bevel != bvRaised) || !HueThemeApi.DrawThemeEdge) return;
  const bool lowered = Bevel == bvLowered;
  // The inner rectangle goes to a separate variable and reaches R only when the call succeeds, so
  // a failed draw does not change the layout.
  RECT content = R;
  if (HueThemeApi.DrawThemeEdge(FTheme, DC, 32, lowered ? 3 : 2, &R, lowered ? BDR_SUNKENOUTER : BDR_RAISEDOUTER,
                                BF_RECT | BF_ADJUST, &content) == S_OK)
    R = content;
}

void TCustomElPanel::DrawThemedGrip(HDC DC, const RECT& R) {
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  const RECT strip{R.right - cx, R.top, R.right, R.bottom};
  if (IsRectEmpty(&strip)) {
    // HitTest reads this rectangle, so it is emptied when there is no room for a grip; an old one
    // would still answer as a sizing corner.
    FSizeGripRect = RECT{};
    return;
  }
  // The gripper belongs to the status bar's theme class.
  if (HTHEME status = HueThemeApi.OpenThemeData ? HueThemeApi.OpenThemeData(Handle(), u"STATUS") : nullptr) {
    // Each theme function is a pointer that may be missing, so each is tested on its own. Even if
    // drawing is not possible, the grip rectangle below is still set.
    if (HueThemeApi.DrawThemeBackground) HueThemeApi.DrawThemeBackground(status, DC, 3, 0, &strip, nullptr);
    if (HueThemeApi.CloseThemeData) HueThemeApi.CloseThemeData(status);
  }
  // The theme paints the full-height strip, but only its lowest part reacts to the mouse. In a
  // panel of 200 by 100 with scroll bar sizes of 17 that is 183, 83 to 200, 100.
  FSizeGripRect = RECT{strip.left, strip.bottom - cy, strip.right, strip.bottom};
}

// Frame3D reduces R by the bevel width as it draws, so a bevel drawn next lies inside this one.
// bvNone leaves R as it is.
void TCustomElPanel::DrawBevel(TCanvas* C, RECT& R, TBevelCut Bevel) {
  switch (Bevel) {
    case bvNone: break;
    case bvRaised: C->Frame3D(R, clBtnHighlight, clBtnShadow, BevelWidth()); break;
    case bvLowered: C->Frame3D(R, clBtnShadow, clBtnHighlight, BevelWidth()); break;
    case bvSpace: C->Frame3D(R, FBevelSpaceColor, FBevelSpaceColor, BevelWidth()); break;
  }
}

// r starts as the client area and is cut down step by step by bevels and grab strips; what remains
// holds the caption. The steps therefore cannot be reordered without moving the content.
void TCustomElPanel::Paint() {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  RECT r = ClientRect();
  // 1-4. Background, bevels and border; themed, the erase painted the background.
  if (IsThemeApplied()) {
    DrawThemedBevel(dc, r, BevelOuter());
    InflateRect(&r, -BevelWidth(), -BevelWidth());
    DrawThemedBevel(dc, r, BevelInner());
  } else {
    const bool painted = PaintBackground(c, r);
    DrawBevel(c, r, BevelOuter());
    if (!painted) c->Frame3D(r, Color(), Color(), BorderWidth());
    DrawBevel(c, r, BevelInner());
  }
  // 5. Grab strips, left, right, top, bottom.
  const int order[4] = {0, 2, 1, 3};
  for (int side : order) {
    const THuePanelGrabHandle* h = FGrabHandles[side].get();
    // A strip without a bevel is neither painted nor cut from r here, though AdjustClientRect
    // still keeps its room free of children.
    if (!h->Visible() || !h->Enabled() || h->BevelKind() == bvNone) continue;
    const int size = h->Size();
    // Each strip is cut from what the earlier ones left. In an area of 200 by 100 with four strips
    // of 10, the left and right ones take the full height and the top one runs only from 10 to
    // 190.
    RECT strip = r;
    if (side == 0) strip.right = r.left + size, r.left += size;
    if (side == 2) strip.left = r.right - size, r.right -= size;
    if (side == 1) strip.bottom = r.top + size, r.top += size;
    if (side == 3) strip.top = r.bottom - size, r.bottom -= size;
    FillSolidRect(dc, strip, Color());
    const TColor first = h->BevelKind() == bvRaised ? clBtnHighlight : clBtnShadow;
    const TColor second = h->BevelKind() == bvRaised ? clBtnShadow : clBtnHighlight;
    if (side == 0 || side == 2) {
      // The grip is a groove of two lines, one pixel each, at the middle of the strip: for a strip
      // from 0 to 10 they lie at 5 and 6. Light before dark looks raised, the reverse lowered.
      const int x = (strip.left + strip.right) / 2;
      FillSolidRect(dc, RECT{x, strip.top + 1, x + 1, strip.bottom - 1}, first);
      FillSolidRect(dc, RECT{x + 1, strip.top + 1, x + 2, strip.bottom - 1}, second);
    } else {
      const int y = (strip.top + strip.bottom) / 2;
      FillSolidRect(dc, RECT{strip.left + 1, y, strip.right - 1, y + 1}, first);
      FillSolidRect(dc, RECT{strip.left + 1, y + 1, strip.right - 1, y + 2}, second);
    }
  }
  // 6. Caption or the owner's painting.
  if (!FOwnerDraw || ComponentState().Contains(csDesigning)) {
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    const UINT align = Alignment() == taLeftJustify ? DT_LEFT : Alignment() == taRightJustify ? DT_RIGHT : DT_CENTER;
    std::u16string text = FCaption;
    RECT tr = r;
    // The text is drawn on the raw device context, not through the canvas, so font, colour and
    // background mode are set there directly. The old font is selected back afterwards, because
    // the canvas goes on using the same context.
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    if (FLayout != tlTop && !text.empty()) {
      RECT m = r;
      AdjustClientRect(m);
      DrawTextWide(dc, text.data(), static_cast<int>(text.size()), m, DT_CALCRECT | DT_EXPANDTABS | align);
      // room is the height left beside the text. With 100 pixels and text 16 high it is 84, so a
      // centred caption moves down 42 and a bottom one 84. A top layout skips the measuring.
      const int room = (r.bottom - r.top) - (m.bottom - m.top);
      OffsetRect(&tr, 0, FLayout == tlBottom ? room : room / 2);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    if (!text.empty()) DrawTextWide(dc, text.data(), static_cast<int>(text.size()), tr, DT_EXPANDTABS | align);
    SelectObject(dc, old);
  } else {
    DoPaint();
  }
  // 7. Size grip.
  if (FSizeGrip && FResizable && IsThemeApplied()) {
    DrawThemedGrip(dc, ClientRect());
  } else if (FSizeGrip && FResizable) {
    const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // Remembered for HitTest, which turns a hit in it into a sizing corner.
    FSizeGripRect = RECT{r.right - cx, r.bottom - cy, r.right, r.bottom};
    RECT grip{r.right - cy - 1, r.bottom - cy - 1, r.right, r.bottom};
    DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  } else {
    // Without a visible grip the rectangle is cleared, so a corner drawn earlier stops reacting.
    FSizeGripRect = RECT{};
  }
}

// ---------------------------------------------------------------------------------
// Messages

void TCustomElPanel::HitTest(TMessage& Message) {
  // The coordinates are cast to short because they are signed: on a monitor left of the main one
  // the low word 0xFFF6 has to mean -10, not 65526.
  POINT p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
  p = ScreenToClient(p);
  RECT r{};
  GetWindowRect(Handle(), &r);
  // The window rectangle is moved to the origin so that it can be compared with the point, which
  // is now in client coordinates.
  OffsetRect(&r, -r.left, -r.top);
  if (FResizable && !ComponentState().Contains(csDesigning)) {
    Message.Result = GetResizeHitTest(r, p, r.bottom / 8, BevelWidth());
    // The grip is asked only where the edges did not claim the point. Answering HTBOTTOMRIGHT lets
    // Windows do the sizing itself. A resizable panel returns after this, so its grab handles are
    // not looked at here.
    if (Message.Result == HTCLIENT && FSizeGrip && PtInRect(&FSizeGripRect, p)) Message.Result = HTBOTTOMRIGHT;
    return;
  }
  // Width of the frame around the grab strips: a border of 2 and two bevels of 1 give 4. At least
  // one pixel is always taken off.
  int b = BorderWidth() + (BevelInner() != bvNone ? BevelWidth() : 0) + (BevelOuter() != bvNone ? BevelWidth() : 0);
  if (b == 0) b = 1;
  InflateRect(&r, -b, -b);
  const THuePanelGrabHandle* h = GetGrabHandleAt(p.x, p.y, r);
  if (!h) return;
  // The system moves or sizes the window for these answers. A handle of kind ghkMoveParent is left
  // out on purpose of this chain: the result stays as inherited, and WM_MOUSEMOVE handles the
  // drag.
  if (h->Kind() == ghkMove) {
    Message.Result = HTCAPTION;
  } else if (h->Kind() == ghkResize) {
    Message.Result = h == LeftGrabHandle() ? HTLEFT
        : h == RightGrabHandle()           ? HTRIGHT
        : h == TopGrabHandle()             ? HTTOP
                                           : HTBOTTOM;
  }
}

void TCustomElPanel::WndProc(TMessage& Message) {
  // The image form code sees each message first; when it returns true the panel does nothing more
  // with it.
  if (HueImageFormClientMessage(this, Message)) return;
  switch (Message.Msg) {
    case WM_NCHITTEST:
      // The base class answers first and HitTest then replaces the result only where it finds
      // something, so an untouched point keeps the inherited answer.
      TCustomPanel::WndProc(Message);
      HitTest(Message);
      return;
    case WM_LBUTTONDOWN:
      TCustomPanel::WndProc(Message);
      FLeftButtonDown = true;
      if (FMovable) {
        HWND capture = GetCapture();
        // Another window may hold the mouse capture already. It is remembered so that WM_LBUTTONUP
        // can give the capture back to it instead of merely releasing it.
        FOldCapture = capture == Handle() ? nullptr : capture;
        SetCapture(Handle());
      }
      return;
    case WM_LBUTTONUP:
      if (FLeftButtonDown) {
        FLeftButtonDown = false;
        if (FOldCapture) SetCapture(FOldCapture);
        else if (GetCapture() == Handle()) ReleaseCapture();
        FOldCapture = nullptr;
      }
      TCustomPanel::WndProc(Message);
      return;
    case WM_MOUSEMOVE: {
      TCustomPanel::WndProc(Message);
      if (!FMouseInside) DoMouseEnter();
      // Past this point the move is a drag: the button went down in this panel and has not been
      // released since.
      if (!FLeftButtonDown) return;
      const int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
      RECT r = ClientRect();
      const int b =
          BorderWidth() + (BevelInner() != bvNone ? BevelWidth() : 0) + (BevelOuter() != bvNone ? BevelWidth() : 0);
      InflateRect(&r, -b, -b);
      const THuePanelGrabHandle* h = GetGrabHandleAt(x, y, r);
      const LPARAM where = static_cast<LPARAM>((x << 16) + y);
      if (h && h->Kind() == ghkMoveParent && Parent()) {
        // The flag is cleared so that one drag starts one move, and the capture is released
        // because the system's own move loop takes over the mouse. Both happen before the command
        // is posted to the parent.
        FLeftButtonDown = false;
        ReleaseCapture();
        PostMessage(Parent()->Handle(), WM_SYSCOMMAND, SC_MOVE + 2, where);
        PostMessage(Parent()->Handle(), WM_KEYDOWN, VK_SPACE, 0);
      } else if (FMovable) {
        FLeftButtonDown = false;
        ReleaseCapture();
        // The move loop takes the mouse away, so a leave is reported now. This also clears
        // FMouseInside, and the next mouse move in the panel reports an entry again.
        DoMouseLeave();
        PostMessage(Handle(), WM_SYSCOMMAND, SC_MOVE + 2, where);
        PostMessage(Handle(), WM_KEYDOWN, VK_SPACE, 0);
      }
      return;
    }
    case CM_MOUSEENTER:
      TCustomPanel::WndProc(Message);
      DoMouseEnter();
      return;
    case CM_MOUSELEAVE:
      TCustomPanel::WndProc(Message);
      DoMouseLeave();
      return;
    case WM_ENTERSIZEMOVE:
      TCustomPanel::WndProc(Message);
      // Kept as the state before the drag, to be compared when WM_EXITSIZEMOVE arrives.
      GetWindowRect(Handle(), &FSizeMoveRect);
      return;
    case WM_EXITSIZEMOVE: {
      TCustomPanel::WndProc(Message);
      RECT now{};
      GetWindowRect(Handle(), &now);
      const bool sameSize = now.right - now.left == FSizeMoveRect.right - FSizeMoveRect.left &&
          now.bottom - now.top == FSizeMoveRect.bottom - FSizeMoveRect.top;
      // Tells moving from sizing: dragging the right edge changes only the width and raises no
      // event, while dragging the left edge also changes the position and does. A drag that ends
      // where it began has the same size and raises it too.
      if (sameSize || now.left != FSizeMoveRect.left || now.top != FSizeMoveRect.top) DoMove();
      if (Parent()) Parent()->Realign();
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
      return;
    }
    case WM_MOVE:
      TCustomPanel::WndProc(Message);
      // A background taken from the parent depends on where the panel lies, so the old pixels no
      // longer fit after a move.
      Invalidate();
      return;
    case WM_SIZE:
      // The cache holds the picture at the old size, so it is rendered again before the repaint.
      if (FBackgroundType != bgtColorFill && FBackgroundType != bgtCenterBitmap) RebuildBackgroundCache();
      Invalidate();
      TCustomPanel::WndProc(Message);
      return;
    case WM_ERASEBKGND:
      // Only a themed panel paints here; otherwise Paint lays the ground itself. The result 1
      // tells Windows that the erase is done, which avoids a flash of the class background.
      if (IsThemeApplied()) EraseThemed(reinterpret_cast<HDC>(Message.WParam));
      Message.Result = 1;
      return;
    case WM_THEMECHANGED:
      // Handles opened under the old theme are out of date, so the old one is closed before a new
      // one is opened.
      FreeThemeHandle();
      if (FUseXPThemes) CreateThemeHandle();
      Invalidate();
      Message.Result = 1;
      return;
    case WM_PAINT:
      // A see-through panel copies its parent's pixels from its own window, a themed one
      // paints over what its erase drew: no buffer.
      if (FTransparent || IsThemeApplied()) TCustomPanel::WndProc(Message);
      else PaintDoubleBuffered(this, Message, [this](TMessage& M) { TCustomPanel::WndProc(M); });
      return;
    case CM_HINTSHOW:
      TCustomPanel::WndProc(Message);
      HueHintShow(*reinterpret_cast<THintInfo*>(Message.LParam), TControl::Hint(), FHint);
      return;
    default: break;
  }
  TCustomPanel::WndProc(Message);
  // Reached only by messages that did not return above.
  if (FTransparent) RepaintTransparentArea(this, Message);
}
