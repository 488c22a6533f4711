// The Dk panel: its borders, band colour, frame lines and caption, and the client area left inside
// them.
#include "toolbars/DkPanel.h"

#include "platform/core/CodePages.h"

// Draws a panel's frame from the outside in, as frame lines, outer border, colour band and inner
// border, then fills what is left and writes the caption. AdjustFrameRect takes the matching
// widths off a rectangle without drawing, and client layout, the docking area and partial repaints
// rely on it, so it and Paint must change together. Setters store a value and go through
// BorderChanged. A dock manager, created on demand, reserves a grabber strip beside each docked
// control and paints it after the panel's own surface.
TDkCustomPanel::TDkCustomPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
  SetBevelOuter(bvNone);
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  SetControlStyle(style);
}

// Setters that can change the frame's thickness pass true, so children are laid out in the new
// client area before the repaint; colours and caption position pass false.
void TDkCustomPanel::BorderChanged(bool RealignFirst) {
  if (RealignFirst) Realign();
  Invalidate();
}

void TDkCustomPanel::SetCaptionLayout(BYTE Value) {
  if (FCaptionLayout == Value) return;
  FCaptionLayout = Value;
  BorderChanged(false);
}

void TDkCustomPanel::SetBorderInner(TFrameStyle Value) {
  if (FBorderInner == Value) return;
  FBorderInner = Value;
  BorderChanged(true);
}

void TDkCustomPanel::SetBorderOuter(TFrameStyle Value) {
  if (FBorderOuter == Value) return;
  FBorderOuter = Value;
  BorderChanged(true);
}

void TDkCustomPanel::SetBorderSides(TSides Value) {
  if (FBorderSides == Value) return;
  FBorderSides = Value;
  BorderChanged(true);
}

void TDkCustomPanel::SetFrameSides(TSides Value) {
  if (FFrameSides == Value) return;
  FFrameSides = Value;
  BorderChanged(true);
}

void TDkCustomPanel::SetBorderColor(TColor Value) {
  if (FBorderColor == Value) return;
  FBorderColor = Value;
  BorderChanged(false);
}

void TDkCustomPanel::SetBorderHighlight(TColor Value) {
  if (FBorderHighlight == Value) return;
  FBorderHighlight = Value;
  BorderChanged(false);
}

void TDkCustomPanel::SetBorderShadow(TColor Value) {
  if (FBorderShadow == Value) return;
  FBorderShadow = Value;
  BorderChanged(false);
}

void TDkCustomPanel::SetFlatColor(TColor Value) {
  if (FFlatColor == Value) return;
  FFlatColor = Value;
  BorderChanged(false);
}

// Widths are summed rather than applied ring by ring, since only the total inset matters here. The
// frame lines take one pixel on FFrameSides, while w covers both borders and applies on
// FBorderSides. With borders 2 and 1 wide and a left frame line, Rect.left moves in by 4 before
// any border width.
void TDkCustomPanel::AdjustFrameRect(RECT& Rect, bool WithBorderWidth) {
  if (FFrameSides.Contains(sdLeft)) ++Rect.left;
  if (FFrameSides.Contains(sdTop)) ++Rect.top;
  if (FFrameSides.Contains(sdRight)) --Rect.right;
  if (FFrameSides.Contains(sdBottom)) --Rect.bottom;
  if (WithBorderWidth) InflateRect(&Rect, -BorderWidth(), -BorderWidth());
  const int w = FrameStyleWidth(FBorderOuter, BevelWidth()) + FrameStyleWidth(FBorderInner, BevelWidth());
  if (FBorderSides.Contains(sdLeft)) Rect.left += w;
  if (FBorderSides.Contains(sdTop)) Rect.top += w;
  if (FBorderSides.Contains(sdRight)) Rect.right -= w;
  if (FBorderSides.Contains(sdBottom)) Rect.bottom -= w;
}

void TDkCustomPanel::AdjustClientRect(RECT& Rect) {
  // A dock site starts from the framework's rectangle, any other panel from the client
  // rectangle itself; both less the frame.
  if (DockSite) TCustomPanel::AdjustClientRect(Rect);
  else Rect = ClientRect();
  AdjustFrameRect(Rect, false);
}

// Creation is lazy and happens once: a manager that exists is still returned if DockSite or
// UseDockManager is later turned off. Code that must not create one tests FDockManager directly,
// as Paint and DoRemoveDockClient do.
TDockTree* TDkCustomPanel::DockManager() {
  if (!FDockManager && DockSite && UseDockManager) FDockManager = std::make_unique<TDkPanelDockManager>(this);
  return FDockManager.get();
}

void TDkCustomPanel::DoAddDockClient(TControl* Client, const RECT& ARect) {
  TCustomPanel::DoAddDockClient(Client, ARect);
  if (TDockTree* m = DockManager()) {
    m->InsertControl(Client);
    Invalidate();
  }
}

void TDkCustomPanel::DoRemoveDockClient(TControl* Client) {
  TCustomPanel::DoRemoveDockClient(Client);
  if (FDockManager) {
    FDockManager->RemoveControl(Client);
    Invalidate();
  }
}

void TDkCustomPanel::GetCursorClientPos(POINT& Point) {
  GetCursorPos(&Point);
  Point = ScreenToClient(Point);
}

// R is both input and output: it comes back as the area inside the border, ready for the next
// ring. inner starts as a copy of R, so a style that draws nothing leaves it unchanged. Popup and
// status differ only in swapping highlight and shadow.
void TDkCustomPanel::DrawBorder(TCanvas* C, RECT& R, TFrameStyle Style) {
  RECT inner = R;
  switch (Style) {
    case fsFlat: DrawSides(C, R, FFlatColor, inner, FBorderSides, FFlatColor); break;
    case fsPopup: DrawSidesN(C, R, FBorderHighlight, inner, FBorderSides, BevelWidth(), FBorderShadow); break;
    case fsStatus: DrawSidesN(C, R, FBorderShadow, inner, FBorderSides, BevelWidth(), FBorderHighlight); break;
    default: DrawFrameStyle(C, R, Style, inner, FBorderSides); break;
  }
  R = inner;
}

void TDkCustomPanel::Paint() {
  TCanvas* c = Canvas();
  RECT r{};
  GetFrameRect(r);
  RECT inner = r;
  DrawSides(c, r, 0, inner, FFrameSides, 0);
  r = inner;
  DrawBorder(c, r, FBorderOuter);
  if (BorderWidth() > 0) {
    DrawSidesN(c, r, FBorderColor, inner, FBorderSides, BorderWidth(), FBorderColor);
    r = inner;
  }
  DrawBorder(c, r, FBorderInner);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  c->Brush()->SetStyle(bsClear);
  PaintCaption(r);
  // Last, because the fill above would otherwise cover the grabbers.
  if (FDockManager) FDockManager->PaintSite(c->Handle());
}

void TDkCustomPanel::PaintCaption(RECT Rect) {
  std::u16string text = AnsiToWide(Caption());
  if (text.empty()) return;
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  HDC dc = c->Handle();
  ++Rect.left;
  const UINT align = Alignment() == taLeftJustify ? DT_LEFT : Alignment() == taRightJustify ? DT_RIGHT : DT_CENTER;
  const UINT flags = DT_WORDBREAK | DT_EXPANDTABS | DT_VCENTER | align;
  // Measured on a copy, because DT_CALCRECT changes the rectangle it is given and Rect must keep
  // its full width for alignment.
  RECT m = Rect;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &m, DT_CALCRECT | flags);
  const int h = m.bottom - m.top;
  // DT_VCENTER works only on single-line text, so the wrapped block is placed by hand. With top 2,
  // bottom 42 and a height of 13, centring gives 15 and bottom layout 28; other layout values
  // leave the text at the top.
  if (FCaptionLayout == 1) Rect.top = (Rect.top + Rect.bottom - h) / 2;
  else if (FCaptionLayout == 2) Rect.top = Rect.bottom - h - 1;
  SetBkMode(dc, TRANSPARENT);
  if (!Enabled()) {
    // Disabled text looks engraved: a highlight copy one pixel right and down, then the grey text,
    // which has to come second to lie on top.
    RECT shadow = Rect;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, flags);
    SetTextColor(dc, ColorToRGB(clGrayText));
  } else {
    SetTextColor(dc, ColorToRGB(Font()->Color()));
  }
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &Rect, flags);
}

void TDkCustomPanel::CreateParams(TCreateParams& Params) {
  TCustomPanel::CreateParams(Params);
  // FullRepaint affects the window class only here, but InvalidateForNewBounds reads it at each
  // position change, so switching it on a live window alters just the latter.
  if (FullRepaint) return;
  // The window system must not repaint the whole window on a size change; a class keeps
  // one style for all its windows, so the partial-repaint panels get a class of their own.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  Params.WinClassName += ".Partial";
}

// The shift is applied to the position passed in, so the far edge stays put when the caller passes
// the current one. A bottom panel at top 300 growing from 100 to 120 high moves to 280, and its
// bottom edge stays at 400.
void TDkCustomPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (Align() == alBottom && AHeight != Height()) ATop += Height() - AHeight;
  if (Align() == alRight && AWidth != Width()) ALeft += Width() - AWidth;
  TCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TDkCustomPanel::InvalidateForNewBounds(const WINDOWPOS& Pos) {
  // A caption may wrap or move anywhere; otherwise only the right and bottom borders
  // follow the size, so the strips from just inside them to the old edges are enough.
  if (FullRepaint || !Caption().empty()) {
    Invalidate();
    return;
  }
  // With this flag set, cx and cy carry no valid size and must not be compared.
  if (Pos.flags & SWP_NOSIZE) return;
  const RECT old{0, 0, Width(), Height()};
  RECT inside = old;
  // The band is included here, as it is painted between the borders and moves with the edge. If a
  // 200-pixel-wide panel with a right inset of 4 grows, the strip runs from 195 to 200 and erases
  // the old border.
  AdjustFrameRect(inside, true);
  if (Pos.cx != Width()) {
    const RECT strip{inside.right - 1, 0, old.right, old.bottom};
    InvalidateRect(Handle(), &strip, TRUE);
  }
  if (Pos.cy != Height()) {
    const RECT strip{0, inside.bottom - 1, old.right, old.bottom};
    InvalidateRect(Handle(), &strip, TRUE);
  }
}

void TDkCustomPanel::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_ENABLEDCHANGED:
      TCustomPanel::WndProc(Message);
      // Children take over the panel's state whatever their own was, so enabling the panel also
      // enables a child that had been disabled separately.
      for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(Enabled());
      Invalidate();
      return;
    case WM_WINDOWPOSCHANGED:
      // Before the framework's handling: Width and Height are still the old size.
      if (HandleAllocated()) InvalidateForNewBounds(*reinterpret_cast<const WINDOWPOS*>(Message.LParam));
      TCustomPanel::WndProc(Message);
      // The docked controls follow the new size.
      if (FDockManager) FDockManager->ResetBounds();
      return;
    default: break;
  }
  TCustomPanel::WndProc(Message);
}

// ---------------------------------------------------------------------------------
// Dock manager

TDkPanelDockManager::TDkPanelDockManager(TDkCustomPanel* Panel)
    : TDockTree(Panel), FPanel(Panel), FFont(std::make_unique<TFont>()) {
  FFont->SetName("Arial");
  FFont->SetSize(8);
  // The close boxes in PaintDockFrame use fixed offsets chosen for this size: 11 pixels across the
  // strip with one spare on either side. Changing it means changing them too.
  GrabberSize = 13;
}

// Asked both when space is reserved and when the grabber is painted, so the two agree on which
// edge holds the strip.
bool TDkPanelDockManager::Sideways() const { return FPanel->Align() == alTop || FPanel->Align() == alBottom; }

RECT TDkPanelDockManager::SiteArea() const {
  RECT r = FPanel->ClientRect();
  FPanel->AdjustFrameRect(r, false);
  return r;
}

void TDkPanelDockManager::AdjustDockRect(TControl* Client, RECT& ARect) {
  (void)Client;
  // A wide, low panel keeps its grabbers at the left of each control, any other on top.
  if (Sideways()) ARect.left += GrabberSize;
  else ARect.top += GrabberSize;
}

// The caller has already filled Strip. Text starts near the bottom and runs upwards along a
// baseline two pixels inside the right edge; for a strip 13 wide and 80 high at the origin, that
// is from (11, 77). Clipping cuts off a caption longer than the strip.
void TDkPanelDockManager::DrawVerticalCaption(TCanvas* Canvas, const RECT& Strip, const std::u16string& Text) {
  HDC dc = Canvas->Handle();
  const UINT oldAlign = SetTextAlign(dc, TA_BASELINE);
  HFONT rotated = CreateRotatedFont(FFont.get(), 90);
  HGDIOBJ oldFont = SelectObject(dc, rotated);
  SetTextColor(dc, ColorToRGB(clCaptionText));
  SetBkMode(dc, TRANSPARENT);
  ExtTextOutW(dc, Strip.right - 2, Strip.bottom - 3, ETO_CLIPPED, &Strip, reinterpret_cast<const WCHAR*>(Text.c_str()),
              static_cast<UINT>(Text.size()), nullptr);
  // The old font goes back first, since a font still selected into a device context must not be
  // deleted.
  SelectObject(dc, oldFont);
  DeleteObject(rotated);
  SetTextAlign(dc, oldAlign);
}

void TDkPanelDockManager::PaintDockFrame(TCanvas* Canvas, TControl* Client, const RECT& ARect) {
  // Only the painting is handed over; AdjustDockRect reserves the same GrabberSize either way.
  if (!FPanel->ShowDockClientCaptions) {
    TDockTree::PaintDockFrame(Canvas, Client, ARect);
    return;
  }
  Canvas->Font()->Assign(FFont.get());
  Canvas->Font()->SetColor(clCaptionText);
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(clActiveCaption);
  HDC dc = Canvas->Handle();
  if (!Sideways()) {
    const RECT strip{ARect.left, ARect.top, ARect.right, ARect.top + GrabberSize};
    Canvas->TextRect(strip, ARect.left + 2, ARect.top, Client->Caption());
    // Drawn after the text so that a long caption runs beneath the button. With ARect.right at 200
    // and top at 0, the box spans 186 to 199 across and 1 to 12 down.
    RECT close{ARect.right - 14, ARect.top + 1, ARect.right - 1, ARect.top + 12};
    DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    return;
  }
  const RECT strip{ARect.left, ARect.top, ARect.left + GrabberSize, ARect.bottom};
  // The background needs its own fill here, before the text, because DrawVerticalCaption writes
  // transparently.
  Canvas->FillRect(strip);
  DrawVerticalCaption(Canvas, strip, AnsiToWide(Client->Caption()));
  RECT close{ARect.left + 1, ARect.top + 1, ARect.left + 12, ARect.top + 13};
  DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
}
