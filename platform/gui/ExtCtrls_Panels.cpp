// TCustomPanel, TBevel, TImage and TSplitter.
#include <algorithm>

#include "platform/gui/ExtCtrls.h"

namespace {

std::u16string PanelWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

// The classic two-colour frame, `width` pixels deep, drawn inward; R shrinks by it.
void Frame3D(HDC dc, RECT& r, COLORREF topLeft, COLORREF bottomRight, int width) {
  // Both pens are one pixel wide, so depth comes from drawing `width` nested rings, each one pixel
  // further in.
  HPEN tl = CreatePen(PS_SOLID, 1, topLeft), br = CreatePen(PS_SOLID, 1, bottomRight);
  HGDIOBJ old = SelectObject(dc, tl);
  for (int i = 0; i < width; ++i) {
    SelectObject(dc, tl);
    // LineTo leaves out its end point. For r = {0,0,10,10} the first pen covers column 0 and row 0
    // up to x = 8, and the second covers column 9 and row 9 back to x = 0. The top-right and
    // bottom-left corners therefore take the bottomRight colour.
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, br);
    MoveToEx(dc, r.right - 1, r.top, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left - 1, r.bottom - 1);
    // The next ring, and the caller afterwards, work with what is left: {0,0,10,10} becomes
    // {1,1,9,9}.
    InflateRect(&r, -1, -1);
  }
  // The old pen goes back first, because a pen still selected into a device context must not be
  // deleted.
  SelectObject(dc, old);
  DeleteObject(tl);
  DeleteObject(br);
}

// Draws one bevel and leaves r as the area inside it. bvSpace takes up the same room without
// drawing, while bvNone takes none, which is the distinction AdjustClientRect makes when it adds
// up the inset.
void PanelBevelFrame(HDC dc, RECT& r, TPanelBevel bevel, int width) {
  if (bevel == bvNone) return;
  COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
  if (bevel == bvSpace) {
    InflateRect(&r, -width, -width);
    return;
  }
  Frame3D(dc, r, bevel == bvRaised ? hi : sh, bevel == bvRaised ? sh : hi, width);
}

}  // namespace

// ---------------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                csOpaque,          csDoubleClicks, csReplicatable};
  FWidth = 185;
  FHeight = 41;
  FColor = clBtnFace;
}

// The bevels are part of the inset in AdjustClientRect, so the children are laid out again as well
// as the panel repainted.
void TCustomPanel::SetBevelInner(TPanelBevel Value) {
  FBevelInner = Value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TPanelBevel Value) {
  FBevelOuter = Value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(int Value) {
  // Zero and negative widths become 1; a bevel is removed with bvNone, not with a zero width.
  FBevelWidth = std::max(1, Value);
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderWidth(int Value) {
  FBorderWidth = std::max(0, Value);
  Realign();
  Invalidate();
}
// Alignment only moves the caption, so no Realign is needed.
void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::AdjustClientRect(RECT& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  // Must add up to the same distance that Paint moves inward, or children would cover the frame.
  // With a border of 2, a bevel width of 1, a raised outer and no inner bevel, the inset is 2 + 1
  // + 0 = 3.
  int inset = FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
  InflateRect(&Rect, -inset, -inset);
}

// Works from the outside in: fill, outer bevel, border gap, inner bevel, caption. Each step
// shrinks r, so the caption is aligned within what the bevels leave free.
void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  RECT r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  PanelBevelFrame(dc, r, FBevelOuter, FBevelWidth);
  InflateRect(&r, -FBorderWidth, -FBorderWidth);
  PanelBevelFrame(dc, r, FBevelInner, FBevelWidth);
  std::u16string t = PanelWide(Caption());
  if (t.empty()) return;
  UINT f = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS |
      (FAlignment == taCenter             ? DT_CENTER
           : FAlignment == taRightJustify ? DT_RIGHT
                                          : DT_LEFT);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, f);
}

// The inherited handling runs first; the repaint then shows the new caption or the greyed text.
void TCustomPanel::Dispatch(TMessage& m) {
  TCustomControl::Dispatch(m);
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_ENABLEDCHANGED) Invalidate();
}

// ---------------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle = TControlStyle{csReplicatable};
  FWidth = 50;
  FHeight = 50;
}

void TBevel::SetShape(TBevelShape Value) {
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint() {
  HDC dc = Canvas()->Handle();
  RECT r = ClientRect();
  COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
  // Light comes from the top left: a lowered shape has its shadow colour there and the highlight
  // at the bottom right, a raised one the reverse.
  COLORREF c1 = FStyle == bsLowered ? sh : hi, c2 = FStyle == bsLowered ? hi : sh;
  // Draws one line with a pen of its own. The end point is not drawn, so callers may pass r.right
  // or r.bottom as the end and still stay inside the control.
  auto line = [dc](COLORREF c, int x1, int y1, int x2, int y2) {
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, p);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(p);
  };
  switch (FShape) {
    case bsBox: Frame3D(dc, r, c1, c2, 1); break;
    case bsFrame: {
      // Two offset rectangles: an etched frame.
      RECT a{r.left, r.top, r.right - 1, r.bottom - 1}, b{r.left + 1, r.top + 1, r.right, r.bottom};
      // The order matters where the rectangles cross: the c1 frame is drawn last and covers the c2
      // one. A 50 by 50 bevel uses {0,0,49,49} for c1 and {1,1,50,50} for c2.
      Frame3D(dc, b, c2, c2, 1);
      Frame3D(dc, a, c1, c1, 1);
      break;
    }
    case bsTopLine:
      line(c1, r.left, 0, r.right, 0);
      line(c2, r.left, 1, r.right, 1);
      break;
    case bsBottomLine:
      // The last two pixel rows, since r.bottom itself lies just outside the control.
      line(c1, r.left, r.bottom - 2, r.right, r.bottom - 2);
      line(c2, r.left, r.bottom - 1, r.right, r.bottom - 1);
      break;
    case bsLeftLine:
      line(c1, 0, r.top, 0, r.bottom);
      line(c2, 1, r.top, 1, r.bottom);
      break;
    case bsRightLine:
      line(c1, r.right - 2, r.top, r.right - 2, r.bottom);
      line(c2, r.right - 1, r.top, r.right - 1, r.bottom);
      break;
    // A spacer only takes up room at run time; nothing is drawn.
    case bsSpacer: break;
  }
}

// ---------------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
  FControlStyle = TControlStyle{csReplicatable};
  FWidth = 105;
  FHeight = 105;
  FPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
}

// The callback holds a bare `this`, so it is cut before the members are destroyed and no late
// change can reach a dying image.
TImage::~TImage() { FPicture->OnChange = nullptr; }

void TImage::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}
void TImage::SetCenter(bool Value) {
  FCenter = Value;
  Invalidate();
}
void TImage::SetProportional(bool Value) {
  FProportional = Value;
  Invalidate();
}

// Works out where the picture goes, in the control's own coordinates. A 210 by 105 picture in a
// 105 by 105 control with only FProportional set is scaled by min(0.5, 1.0), giving 105 by 52;
// FCenter then moves it down by (105 - 52) / 2 = 26.
RECT TImage::DestRect() const {
  int w = FPicture->Width(), h = FPicture->Height();
  int cw = FWidth, ch = FHeight;
  // Without FStretch, a proportional picture is touched only when it is too large in some
  // direction.
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      // The largest size with the picture's proportions that fits.
      double scale = std::min(static_cast<double>(cw) / w, static_cast<double>(ch) / h);
      if (!FStretch || scale > 1.0) scale = std::min(scale, 1.0);
      w = static_cast<int>(w * scale);
      h = static_cast<int>(h * scale);
    } else {
      w = cw;
      h = ch;
    }
  }
  RECT r{0, 0, w, h};
  // The offset is negative for a picture larger than the control, which then loses about the same
  // amount on opposite sides.
  if (FCenter) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TGraphic* g = FPicture->Graphic();
  if (!g || g->Empty()) return;
  Canvas()->StretchDraw(DestRect(), g);
}

bool TImage::CanAutoSize(int& NewWidth, int& NewHeight) {
  // An empty picture has no size to offer, so the outputs stay as they were.
  if (FPicture->Width() <= 0 || FPicture->Height() <= 0) return false;
  NewWidth = FPicture->Width();
  NewHeight = FPicture->Height();
  return true;
}

void TImage::PictureChanged(TObject*) {
  // Size comes before the repaint, as DestRect depends on the control's current width and height.
  AdjustSize();
  Invalidate();
}

// ---------------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  FAlign = alLeft;
  FWidth = 3;
  FHeight = 100;
  FCursor = crHSplit;
}

void TSplitter::SetBeveled(bool Value) {
  FBeveled = Value;
  Invalidate();
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  RECT r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  if (FBeveled) {
    HDC dc = c->Handle();
    Frame3D(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), 1);
  }
}

// Finds the neighbour by touching edges. A left-aligned splitter at FLeft = 100 looks for an
// alLeft control ending at 100; a right-aligned one, 3 wide, looks for an alRight control starting
// at 103. The first visible match in child order wins, and null means there is nothing to resize.
TControl* TSplitter::FindResizeControl() const {
  if (!FParent) return nullptr;
  // The control aligned on the same side whose edge meets the splitter's.
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != FAlign) continue;
    RECT r = c->BoundsRect();
    bool meets = (FAlign == alLeft && r.right == FLeft) || (FAlign == alRight && r.left == FLeft + FWidth) ||
        (FAlign == alTop && r.bottom == FTop) || (FAlign == alBottom && r.top == FTop + FHeight);
    if (meets) return c;
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Looked up once per press and kept for the whole drag, so the target cannot change halfway.
  FControl = FindResizeControl();
  if (!FControl) return;
  FDragging = true;
  // Kept in screen coordinates because X and Y are relative to the splitter, which itself shifts
  // as its neighbour is resized.
  FDownPos = ClientToScreen(POINT{X, Y});
  FStartSize = Horizontal() ? FControl->Width() : FControl->Height();
  SetMouseCapture(true);
}

void TSplitter::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging || !FControl || !FParent) return;
  POINT p = ClientToScreen(POINT{X, Y});
  int delta = Horizontal() ? p.x - FDownPos.x : p.y - FDownPos.y;
  // A right or bottom neighbour grows as the mouse moves towards the left or top: 10 pixels left
  // gives -10, turned into +10.
  if (FAlign == alRight || FAlign == alBottom) delta = -delta;
  int size = FStartSize + delta;
  // Leave MinSize to the control and to what lies beyond the splitter.
  RECT pr = FParent->ClientRect();
  int room = Horizontal() ? pr.right - pr.left : pr.bottom - pr.top;
  int others = 0;
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    if (c == FControl || !c->Visible()) continue;
    bool sameAxis = Horizontal() ? (c->Align() == alLeft || c->Align() == alRight)
                                 : (c->Align() == alTop || c->Align() == alBottom);
    // The splitter is a child with the same alignment, so its own thickness is counted here too.
    // With room = 400, only a 3 pixel splitter besides the target and FMinSize = 30, maxSize is
    // 367.
    if (sameAxis) others += Horizontal() ? c->Width() : c->Height();
  }
  int maxSize = room - others - FMinSize;
  // std::clamp needs its upper bound not below the lower one. In a parent too small for both
  // minimums, maxSize falls below FMinSize and the control simply gets FMinSize.
  size = std::clamp(size, FMinSize, std::max(FMinSize, maxSize));
  bool accept = true;
  if (OnCanResize) OnCanResize(this, size, accept);
  // A refusal skips this step only; the drag goes on and the next move asks again.
  if (!accept) return;
  if (Horizontal()) FControl->SetWidth(size);
  else FControl->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  // Releases that belong to no drag end here, so OnMoved follows only a press that found a
  // control. It fires even if the size did not change.
  if (!FDragging) return;
  FDragging = false;
  SetMouseCapture(false);
  if (OnMoved) OnMoved(this);
}
