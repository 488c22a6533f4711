// The themed status bar: panels and their texts, controls and hints, resizing with the mouse, the
// size grip and painting.
#include "hue/controls/HueStatBar.h"

#include <algorithm>

#include "hue/controls/HueColor.h"
#include "hue/controls/HueHintWnd.h"
#include "hue/controls/HueImgFrm.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/core/CodePages.h"

namespace {

// DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER.
constexpr UINT kHueStatusTextFlags = 0x824;
// PanelLeft adds this gap after each preceding panel, hidden ones included: a hidden panel has no
// width, yet the next one still starts 2 pixels further right.
constexpr int kHueStatusGap = 2;

}  // namespace

// ---------------------------------------------------------------------------------
// Panels

// Joins the collection only once constructed: joining updates the bar, which asks
// every panel, this one included, to place its control.
THueStatusPanel::THueStatusPanel(TCollection* ACollection) : TCollectionItem(nullptr) { SetCollection(ACollection); }

// Runs while the item is still in its collection, so SetControl can reach the bar and withdraw its
// free notification. The control is neither deleted nor hidden.
THueStatusPanel::~THueStatusPanel() { SetControl(nullptr); }

// The cast is unchecked: a panel may only be put in a THueStatusPanels collection. Callers must
// handle the null they get outside one.
THueStatusBar* THueStatusPanel::Owner() const {
  auto* c = static_cast<THueStatusPanels*>(Collection());
  return c ? c->Bar() : nullptr;
}

// Each value goes through its writer, so up to seven updates can follow; wrap the call in
// BeginUpdate and EndUpdate to repaint once. A source of another type is left to the base class.
void THueStatusPanel::Assign(const TPersistent* Source) {
  const auto* p = dynamic_cast<const THueStatusPanel*>(Source);
  if (!p) {
    TCollectionItem::Assign(Source);
    return;
  }
  SetText(p->FText);
  SetWidth(p->FWidth);
  SetAlignment(p->FAlignment);
  SetBevel(p->FBevel);
  SetStyle(p->FStyle);
  SetControl(p->FControl);
  SetVisible(p->FVisible);
}

void THueStatusPanel::SetText(const std::u16string& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed(false);
}

// Changed(true) reports the whole collection rather than this item, because a new width moves the
// panels to its right. Negative values are not rejected here.
void THueStatusPanel::SetWidth(int Value) {
  if (FWidth == Value) return;
  FWidth = Value;
  UpdateControl();
  Changed(true);
}

// Hiding a panel shifts those after it and can make an earlier panel the last visible one, which
// then stretches to the bar's edge. Hence the update of the whole collection.
void THueStatusPanel::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  UpdateControl();
  Changed(true);
}

void THueStatusPanel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Changed(false);
}

// A changed bevel also changes the control's inset. No UpdateControl is needed here, since
// THueStatusPanels::Update calls UpdatePanels, which places the controls again.
void THueStatusPanel::SetBevel(THueStatusPanelBevel Value) {
  if (FBevel == Value) return;
  FBevel = Value;
  Changed(false);
}

void THueStatusPanel::SetStyle(THueStatusPanelStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  if (Value == epsControl) UpdateControl();
  Changed(false);
}

// Without a bar the control is merely recorded, with no new parent and no watching. Inside one,
// the free notification lets THueStatusBar::Notification clear FControl when the control is
// destroyed; otherwise the pointer would dangle.
void THueStatusPanel::SetControl(TControl* Value) {
  if (FControl == Value) return;
  THueStatusBar* bar = Owner();
  if (FControl && bar) FControl->RemoveFreeNotification(bar);
  FControl = Value;
  if (!Value) return;
  FControlBounds = Value->BoundsRect();
  FControlVisible = Value->Visible();
  if (!bar) return;
  if (Value->Parent() != bar) Value->SetParent(bar);
  Value->FreeNotification(bar);
  // While the flag is set, WM_SIZE does not start another UpdatePanels from within this placement.
  // The former value is put back, not false, so that a nested call does not lift an outer call's
  // guard.
  const bool placing = bar->FPlacingControl;
  bar->FPlacingControl = true;
  UpdateControl();
  bar->FPlacingControl = placing;
}

// Works recursively: the left edge comes from the previous panel's right edge, which in turn asks
// for that panel's left. Widths of 100 and 50 give left edges 0 and 102, and a third panel starts
// at 154.
int THueStatusPanel::PanelLeft() const {
  const auto* c = static_cast<const THueStatusPanels*>(Collection());
  const int i = Index();
  if (!c || i <= 0) return 0;
  return c->Items(i - 1)->PanelRight() + kHueStatusGap;
}

int THueStatusPanel::PanelRight() const {
  THueStatusBar* bar = Owner();
  const int left = PanelLeft();
  if (!FVisible || !bar) return left;
  // The last visible panel ignores FWidth and fills the bar: with a client width of 300 it ends at
  // 300, or at 298 if the bar has a bevel. On a bar too narrow to reach its left edge, right falls
  // below left and DrawPanel skips the empty rectangle.
  if (bar->LastVisiblePanel() == this) return left + bar->ClientWidth() - left - (bar->Bevel() == epbNone ? 0 : 2);
  return left + FWidth;
}

// On a bar with a bevel this is 2 pixels smaller on each side than PanelLeft and PanelRight
// suggest, so painting uses a tighter area than GetPanelAt. Outside a bar the height is 0.
RECT THueStatusPanel::PanelRect() const {
  THueStatusBar* bar = Owner();
  RECT r{PanelLeft(), 0, PanelRight(), bar ? bar->ClientHeight() : 0};
  if (bar && bar->Bevel() != epbNone) InflateRect(&r, -2, -2);
  return r;
}

void THueStatusPanel::UpdateControl() {
  THueStatusBar* bar = Owner();
  if (!FControl || !bar) return;
  const bool designing = bar->ComponentState().Contains(csDesigning);
  if (!designing && FStyle != epsControl) FControl->Hide();
  RECT r = PanelRect();
  // The panel's own bevel takes another 2 pixels. On a bar 19 high without a bevel, a bevelled
  // first panel 100 wide gives its control the bounds 2, 2, 98, 17.
  if (FBevel != epbNone) InflateRect(&r, -2, -2);
  FControl->SetBoundsRect(r);
  FControl->SetVisible(!bar->SimplePanel() && FVisible);
}

// The factory function makes the collection's new items THueStatusPanel objects, which the
// static_casts in Items and Add depend on.
THueStatusPanels::THueStatusPanels(THueStatusBar* Bar)
    : TCollection([](TCollection* c) { return new THueStatusPanel(c); }), FBar(Bar) {}

// Does nothing once the bar is being destroyed, when placing controls or painting would touch a
// window on its way out.
void THueStatusPanels::Update(TCollectionItem* Item) {
  if (!FBar || FBar->ComponentState().Contains(csDestroying)) return;
  FBar->UpdatePanels();
  if (Item) {
    if (FBar->HandleAllocated()) {
      const RECT r = static_cast<THueStatusPanel*>(Item)->PanelRect();
      // InvalidateRect only queues the area; the Update call after it makes the paint happen now.
      InvalidateRect(FBar->Handle(), &r, FALSE);
      FBar->Update();
    }
    return;
  }
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Style() == epsControl) Items(i)->UpdateControl();
  if (FBar->HandleAllocated()) FBar->Repaint();
}

// ---------------------------------------------------------------------------------
// Bar

THueStatusBar::THueStatusBar(TComponent* AOwner)
    : THueXPThemedControl(AOwner), FPanels(std::make_unique<THueStatusPanels>(this)),
      FRender(std::make_unique<THueHTMLRender>()), FImgFormChangeLink(std::make_unique<TImgFormChangeLink>()) {
  SetAlign(alBottom);
  FParentColor = false;
  SetColor(clBtnFace);
  FParentFont = false;
  Font()->SetColor(clBtnText);
  SetHeight(19);
  // csAcceptsControls lets panel controls live inside the bar, csDoubleClicks is needed for the
  // double-click event, and csOpaque fits a Paint that fills its whole clip area.
  SetControlStyle(TControlStyle{csAcceptsControls, csClickEvents, csOpaque, csDoubleClicks, csReplicatable, csReflector,
                                csCaptureMouse});
  // The renderer asks for pictures through the bar, so an override of TriggerImageNeeded or the
  // OnHTMLImageNeeded handler can supply them.
  FRender->OnImageNeeded = [this](TObject* Sender, const std::u16string& Src, TBitmap*& Image) {
    TriggerImageNeeded(Sender, Src, Image);
  };
  FImgFormChangeLink->Sender = this;
  FImgFormChangeLink->OnChange = [this](TObject*) {
    if (HandleAllocated()) Invalidate();
  };
}

THueStatusBar::~THueStatusBar() {
  FRender.reset();
  // Detached directly: the writer would make the window anew.
  if (FImageForm) {
    FImageForm->UnregisterChanges(FImgFormChangeLink.get());
    FImageForm->RemoveFreeNotification(this);
    FImageForm = nullptr;
  }
  FImgFormChangeLink.reset();
  // The panels go after the window and the children; panel controls are no longer
  // the panels' to place.
  DestroyHandle();
  // With FControl already null, each panel's destructor returns at the first test in SetControl
  // and touches neither the control nor the half-destroyed bar.
  for (int i = 0; i < FPanels->Count(); ++i) FPanels->Items(i)->FControl = nullptr;
}

void THueStatusBar::SetSimpleText(const std::u16string& Value) {
  if (FSimpleText == Value) return;
  FSimpleText = Value;
  Invalidate();
}

void THueStatusBar::SetSimplePanel(bool Value) {
  // Asking for false on a bar without panels still gives true. Adding panels later does not switch
  // simple mode off, so add them first and then call SetSimplePanel(false).
  FSimplePanel = Value || FPanels->Count() == 0;
  for (int i = 0; i < FPanels->Count(); ++i) {
    THueStatusPanel* p = FPanels->Items(i);
    if (p->Control()) p->Control()->SetVisible(!FSimplePanel && p->Style() == epsControl);
  }
  Invalidate();
}

void THueStatusBar::SetSizeGrip(bool Value) {
  if (FSizeGrip == Value) return;
  if (Value && Parent()) {
    if (!dynamic_cast<TCustomForm*>(Parent())) return;
    bool after = false;
    // Only bars listed after this one count. With the parent's controls in the order other bar,
    // this bar, the grip is accepted; in the reverse order it is refused. A bar without a parent
    // skips these checks.
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      TControl* c = Parent()->Controls(i);
      if (c == this) after = true;
      else if (after && dynamic_cast<THueStatusBar*>(c)) return;
    }
  }
  FSizeGrip = Value;
  Invalidate();
}

// Registration and free notification are always moved together from the old form to the new: the
// first brings repaints when the form changes, the second clears the pointer when it is destroyed.
void THueStatusBar::SetImageForm(THueImageForm* Value) {
  if (FImageForm == Value) return;
  if (FImageForm) {
    FImageForm->UnregisterChanges(FImgFormChangeLink.get());
    FImageForm->RemoveFreeNotification(this);
  }
  FImageForm = Value;
  if (FImageForm) {
    FImageForm->RegisterChanges(FImgFormChangeLink.get());
    FImageForm->FreeNotification(this);
  }
  if (HandleAllocated() && !ComponentState().Contains(csDestroying)) {
    RecreateWnd();
    Perform(CM_COLORCHANGED, 0, 0);
  }
}

void THueStatusBar::SetHint(const std::u16string& Value) { SetWideHint(this, FWideHint, Value); }

THueStatusPanel* THueStatusBar::LastVisiblePanel() const {
  for (int i = FPanels->Count() - 1; i >= 0; --i)
    if (FPanels->Items(i)->Visible()) return FPanels->Items(i);
  return nullptr;
}

THueStatusPanel* THueStatusBar::GetPanelAt(POINT Point) {
  if (FSimplePanel) return nullptr;
  for (int i = 0; i < FPanels->Count(); ++i) {
    THueStatusPanel* p = FPanels->Items(i);
    // Height is ignored and both edges count as inside. With one panel ending at 100 and the next
    // starting at 102, x = 101 alone belongs to neither, and that column is where a resize can be
    // started.
    if (p->Visible() && p->PanelLeft() <= Point.x && Point.x <= p->PanelRight()) return p;
  }
  return nullptr;
}

void THueStatusBar::UpdatePanels() {
  if (FPanels->Count() == 0) FSimplePanel = true;
  for (int i = 0; i < FPanels->Count(); ++i) FPanels->Items(i)->UpdateControl();
  Invalidate();
}

// WM_SIZE leaves the panels alone while the bar is loading, so their controls get their places
// here, once all properties are read.
void THueStatusBar::Loaded() {
  THueXPThemedControl::Loaded();
  UpdatePanels();
}

void THueStatusBar::Notification(TComponent* AComponent, TOperation Operation) {
  THueXPThemedControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FImageForm) {
    FImageForm = nullptr;
    if (HandleAllocated()) Invalidate();
  }
  // The loop does not stop at the first match, so several panels naming the same control all let
  // go of it.
  for (int i = 0; i < FPanels->Count(); ++i)
    if (FPanels->Items(i)->FControl == AComponent) FPanels->Items(i)->FControl = nullptr;
}

void THueStatusBar::DoPanelResize(THueStatusPanel* Panel) {
  if (OnPanelResize) OnPanelResize(this, Panel);
}
void THueStatusBar::DoPanelDraw(THueStatusPanel* Panel) {
  if (OnPanelDraw) OnPanelDraw(this, Panel);
}
void THueStatusBar::DoPanelDblClick(THueStatusPanel* Panel) {
  if (OnPanelDblClick) OnPanelDblClick(this, Panel);
}
void THueStatusBar::DoPanelClick(THueStatusPanel* Panel) {
  if (OnPanelClick) OnPanelClick(this, Panel);
}

void THueStatusBar::TriggerImageNeeded(TObject*, const std::u16string& Src, TBitmap*& Image) {
  if (OnHTMLImageNeeded) OnHTMLImageNeeded(this, Src, Image);
}

// ---------------------------------------------------------------------------------
// Painting

bool THueStatusBar::ImageFormPaints() const {
  return FImageForm && !FImageForm->ComponentState().Contains(csDesigning) && FImageForm->GetRealControl() != this;
}

// One renderer serves the simple text and all HTML panels, so the font defaults are set anew for
// each text, and DrawText must follow before another text is prepared.
void THueStatusBar::PrepareHTML(const std::u16string& Text, TColor Background) {
  THueHTMLData* d = FRender->Data();
  d->DefaultColor = Font()->Color();
  d->DefaultBgColor = Background;
  d->DefaultStyle = Font()->Style();
  d->DefaultHeight = Font()->Height();
  d->DefaultFont = AnsiToWide(Font()->Name());
  d->Charset = Font()->Charset();
  FRender->PrepareText(Text, 0, false);
}

// Paints from back to front: plain colour, then the image form's picture or the theme background,
// then simple text or panels, and the size grip last so that no panel covers it.
void THueStatusBar::Paint() {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  RECT clip = c->ClipRect();
  RECT client = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(clip);
  FBkgndPainted = false;
  if (ImageFormPaints()) FBkgndPainted = PaintImageFormBackground(this, FImageForm, dc, clip);

  if (IsThemeApplied()) {
    // Stays the full client area if an image form has painted or the theme function is
    // unavailable; otherwise it shrinks to the theme's content area.
    RECT r = client;
    if (!FBkgndPainted) {
      if (HueThemeApi.DrawThemeBackground) HueThemeApi.DrawThemeBackground(Theme(), dc, 0, 0, &client, nullptr);
      if (HueThemeApi.GetThemeBackgroundContentRect)
        HueThemeApi.GetThemeBackgroundContentRect(Theme(), dc, 1, 0, &client, &r);
    }
    if (FSimplePanel) {
      if (SimpleTextIsHTML) {
        SetBkMode(dc, TRANSPARENT);
        PrepareHTML(FSimpleText, clNone);
        FRender->DrawText(c, POINT{0, 0}, r, clNone);
      } else if (!FSimpleText.empty() && HueThemeApi.DrawThemeText) {
        HueThemeApi.DrawThemeText(Theme(), dc, 0, 0, FSimpleText.c_str(), static_cast<int>(FSimpleText.size()),
                                  kHueStatusTextFlags, 0, &r);
      }
    } else {
      for (int i = 0; i < FPanels->Count(); ++i) {
        RECT pr = FPanels->Items(i)->PanelRect(), tmp;
        // Panels outside the clip area are skipped, so an owner-draw handler is not called on
        // every paint.
        if (IntersectRect(&tmp, &pr, &clip)) DrawPanel(FPanels->Items(i));
      }
    }
  } else {
    if (!FBkgndPainted) c->FillRect(clip);
    c->SetFont(Font());
    RECT r = client;
    if (!FSimplePanel) {
      if (FBevel == epbLowered) {
        DrawEdge(c->Handle(), &r, BDR_SUNKENOUTER, BF_LEFT | BF_TOP);
        DrawEdge(c->Handle(), &r, BDR_SUNKENOUTER | BDR_SUNKENINNER, BF_RIGHT | BF_BOTTOM);
      } else if (FBevel == epbRaised) {
        DrawEdge(c->Handle(), &r, EDGE_RAISED, BF_LEFT | BF_TOP);
        DrawEdge(c->Handle(), &r, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM);
      }
      for (int i = 0; i < FPanels->Count(); ++i) {
        RECT pr = FPanels->Items(i)->PanelRect(), tmp;
        if (IntersectRect(&tmp, &pr, &clip)) DrawPanel(FPanels->Items(i));
      }
    } else {
      DrawEdge(c->Handle(), &r, BDR_SUNKENOUTER, BF_LEFT | BF_TOP);
      DrawEdge(c->Handle(), &r, BDR_SUNKENOUTER | BDR_SUNKENINNER, BF_RIGHT | BF_BOTTOM);
      // DrawEdge leaves r as it was, since BF_ADJUST is not passed. A 300 by 19 client area
      // therefore gives a text rectangle of 1, 3, 299, 18.
      InflateRect(&r, -1, -1);
      r.top += 2;
      if (SimpleTextIsHTML) {
        PrepareHTML(FSimpleText, Color());
        FRender->DrawText(c, POINT{0, 0}, r, clNone);
      } else if (!FSimpleText.empty()) {
        std::u16string t = FSimpleText;
        SetBkMode(c->Handle(), TRANSPARENT);
        DrawTextWide(c->Handle(), t.data(), static_cast<int>(t.size()), r, kHueStatusTextFlags);
      }
    }
  }
  if (FSizeGrip && GripAllowed()) DrawSizeGrip(client);
}

// Looser than the hit test in WndProc: a bar nested deeper in a form also shows the grip here,
// whereas the hit test wants the form as direct parent and in its normal state.
bool THueStatusBar::GripAllowed() const {
  auto* form = dynamic_cast<TCustomForm*>(Parent());
  if (!form) form = GetParentForm(const_cast<THueStatusBar*>(this));
  if (!form) return false;
  return (form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin) &&
      form->WindowState() != wsMaximized;
}

void THueStatusBar::DrawSizeGrip(const RECT& Client) {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  if (IsThemeApplied()) {
    RECT r = Client;
    r.left = r.right - GetSystemMetrics(SM_CXVSCROLL);
    if (HueThemeApi.DrawThemeBackground) HueThemeApi.DrawThemeBackground(Theme(), dc, 3, 0, &r, nullptr);
    return;
  }
  // Outside simple mode the grip sits in the last visible panel, inside its bevel; with no visible
  // panel it uses the whole client area.
  RECT base = Client;
  if (FSimplePanel) {
    InflateRect(&base, -2, -2);
  } else if (THueStatusPanel* last = LastVisiblePanel()) {
    base = last->PanelRect();
    if (last->Bevel() != epbNone) InflateRect(&base, -2, -2);
  }
  const int a = base.top - 2;
  // The left edge is set so that width equals height. For a simple bar of 300 by 19, base is 2, 2,
  // 298, 17 and a is 0, which gives the square 281, 0, 298, 17.
  RECT sq{base.right + a - base.bottom, a, base.right, base.bottom};
  // The system grip is drawn in system colours, so it is used only on a plain clBtnFace bar. Over
  // another colour or a picture the diagonals are drawn by hand.
  if (Color() != clBtnFace || FBkgndPainted) {
    const TColor light = Color() == clBtnFace ? clBtnHighlight : LightenColor(Color(), 50);
    // The dark lines give the grip its relief: the shadow colour, not the highlight.
    const TColor dark = Color() == clBtnFace ? clBtnShadow : DarkenColor(Color(), 50);
    const int size = base.bottom - a + 1;
    sq.top -= 2;
    sq.bottom -= 1;
    // With size 18 the steps are 4, 8, 12 and 16: four light diagonals, each followed by two dark
    // ones shifted 1 and 2 pixels to the right.
    for (int step = 4; step < size; step += 4) {
      const int in = size - step;
      c->Pen()->SetColor(light);
      c->MoveTo(sq.left + in, sq.bottom);
      c->LineTo(sq.right, sq.top + in);
      c->Pen()->SetColor(dark);
      for (int k = 1; k <= 2; ++k) {
        c->MoveTo(sq.left + in + k, sq.bottom);
        c->LineTo(sq.right, sq.top + in + k);
      }
    }
  } else {
    sq.top += 1;
    DrawFrameControl(dc, &sq, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
}

void THueStatusBar::DrawPanel(THueStatusPanel* Panel) {
  RECT r = Panel->PanelRect();
  if (IsRectEmpty(&r)) return;
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  // Theme panel backgrounds would cover the image form's picture, so classic edges are drawn over
  // it instead. The text further down still uses the theme's font whenever a theme is applied.
  const bool themed = IsThemeApplied() && !ImageFormPaints();
  if (themed) {
    RECT content = r;
    if (HueThemeApi.DrawThemeBackground) HueThemeApi.DrawThemeBackground(Theme(), dc, 1, 0, &r, nullptr);
    if (HueThemeApi.GetThemeBackgroundContentRect)
      HueThemeApi.GetThemeBackgroundContentRect(Theme(), dc, 1, 0, &r, &content);
    r = content;
  } else {
    RECT e = r;
    if (Panel->Bevel() == epbLowered) {
      DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_LEFT | BF_TOP);
      DrawEdge(dc, &e, BDR_SUNKENOUTER | BDR_SUNKENINNER, BF_RIGHT | BF_BOTTOM);
    } else if (Panel->Bevel() == epbRaised) {
      DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP);
      DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM);
    }
    InflateRect(&r, -2, -2);
  }
  switch (Panel->Style()) {
    // The handler runs after the edges are drawn and receives just the bar and the panel; it takes
    // the area from PanelRect and must keep clear of the edges itself.
    case epsOwnerDraw: DoPanelDraw(Panel); return;
    case epsControl: return;
    default: break;
  }
  InflateRect(&r, -1, 0);
  if (IsRectEmpty(&r)) return;
  if (Panel->IsHTML) {
    PrepareHTML(Panel->Text(), clNone);
    FRender->DrawText(c, POINT{0, 0}, r, clNone);
    return;
  }
  UINT flags = kHueStatusTextFlags;
  if (Panel->Alignment() == taRightJustify) flags |= DT_RIGHT;
  else if (Panel->Alignment() == taCenter) flags |= DT_CENTER;
  c->Brush()->SetStyle(bsClear);
  dc = c->Handle();
  SetBkMode(dc, TRANSPARENT);
  if (Panel->Text().empty()) return;
  if (IsThemeApplied()) {
    if (HueThemeApi.DrawThemeText)
      HueThemeApi.DrawThemeText(Theme(), dc, 1, 0, Panel->Text().c_str(), static_cast<int>(Panel->Text().size()), flags,
                                0, &r);
  } else {
    std::u16string t = Panel->Text();
    DrawTextWide(dc, t.data(), static_cast<int>(t.size()), r, flags);
  }
}

// ---------------------------------------------------------------------------------
// Mouse, hit test, hints

void THueStatusBar::DrawResizeLine() {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // PATINVERT with a white brush inverts the pixels, so a second call at the same FLineX restores
  // them. FLineX must therefore not change while FLineDrawn is true.
  PatBlt(dc, FLineX, 0, 1, ClientHeight(), PATINVERT);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  FLineDrawn = !FLineDrawn;
}

void THueStatusBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  THueXPThemedControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FDownPanel = GetPanelAt(POINT{X, Y});
  FMouseDown = true;
  SetMouseCapture(true);
  FResizePanel = nullptr;
  FResizing = false;
  if (!FDownPanel && !FSimplePanel && ResizablePanels) {
    for (int i = 0; i < FPanels->Count(); ++i) {
      THueStatusPanel* p = FPanels->Items(i);
      // Ends with the rightmost visible panel that lies wholly left of the pointer. If that one is
      // not Resizable, no other panel is tried.
      if (p->Visible() && p->PanelRight() < X) FResizePanel = p;
    }
    if (FResizePanel && FResizePanel->Resizable) {
      FResizing = true;
      FLineX = FResizePanel->PanelRight();
      // Keeps the offset between pointer and edge so the edge does not jump. Pressing at 101
      // beside an edge at 100 gives 1; releasing at 131 puts the line at 130, and a panel starting
      // at 0 becomes 130 wide.
      FGrab = X - FLineX;
      DrawResizeLine();
    } else {
      FResizePanel = nullptr;
    }
  }
}

void THueStatusBar::MouseMove(TShiftState Shift, int X, int Y) {
  THueXPThemedControl::MouseMove(Shift, X, Y);
  if (FResizing) {
    const int x = X - FGrab;
    // Positions left of the panel's start are ignored and the line stays where it was, so the
    // width set on release cannot become negative through dragging.
    if (x >= FResizePanel->PanelLeft()) {
      if (FLineDrawn) DrawResizeLine();
      FLineX = x;
      DrawResizeLine();
    }
    return;
  }
  if (FMouseDown) return;
  THueStatusPanel* p = GetPanelAt(POINT{X, Y});
  // Applies only when HintShow has already run for a different panel; to the framework the whole
  // bar is one control, so it would not ask again by itself.
  if (FHintPanel && p && p != FHintPanel && !p->Hint.empty() && ShowHint() && Application) {
    // The hint machinery sees the mouse leave and come back, so it asks for the new
    // panel's hint.
    TMessage away{WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-10000), static_cast<WORD>(-10000)), 0};
    POINT far = ScreenToClient(POINT{-10000, -10000});
    away.LParam = MAKELPARAM(static_cast<WORD>(far.x), static_cast<WORD>(far.y));
    Application->HintMouseMessage(this, away);
    TMessage back{WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(X), static_cast<WORD>(Y)), 0};
    Application->HintMouseMessage(this, back);
  }
  if (!FSimplePanel && ResizablePanels && !ComponentState().Contains(csDesigning) && Screen) {
    if (!p) {
      // Saved only on entering the gap. A second move inside it would otherwise store crHSplit
      // itself, and the former cursor could not be restored.
      if (Screen->Cursor() != crHSplit) FSaveCursor = Screen->Cursor();
      Screen->SetCursor(crHSplit);
    } else if (Screen->Cursor() == crHSplit) {
      Screen->SetCursor(FSaveCursor);
    }
  }
}

void THueStatusBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  THueXPThemedControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  SetMouseCapture(false);
  // The framework's own click processing fires OnClick; it is not fired twice here.
  if ((!FDownPanel || FResizing) && Screen && Screen->Cursor() == crHSplit) Screen->SetCursor(FSaveCursor);
  // The click goes to the panel where the button was pressed, even if it is released over another.
  if (FDownPanel && !FResizing) DoPanelClick(FDownPanel);
  if (FResizing) {
    // Erased before SetWidth, which repaints the bar; inverting afterwards would draw a stray line
    // instead of removing one.
    if (FLineDrawn) DrawResizeLine();
    THueStatusPanel* p = FResizePanel;
    p->SetWidth(FLineX - p->PanelLeft());
    DoPanelResize(p);
  }
  FResizing = false;
  FResizePanel = nullptr;
  FDownPanel = nullptr;
  FMouseDown = false;
}

void THueStatusBar::HintShow(THintInfo& Info) {
  THueStatusPanel* p = GetPanelAt(Info.CursorPos);
  std::u16string text;
  if (p && !p->Hint.empty()) {
    Info.HintStr = WideToAnsi(p->Hint);
    text = p->Hint;
  } else {
    text = FWideHint;
  }
  // Recorded even when there is no text to show, so that moving from a panel without a hint to one
  // with a hint still restarts the hint in MouseMove.
  FHintPanel = p;
  if (text.empty()) {
    Info.HintStr.clear();
    return;
  }
  // Equality means the framework supplied the short part of the bar's own hint, so the wide text
  // is cut the same way. A panel's hint has replaced HintStr above and normally stays whole.
  if (Info.HintStr == GetShortHint(TControl::Hint())) text = GetWideShortHint(text);
  Info.HintStr = PackWideHint(text);
}

void THueStatusBar::WndProc(TMessage& Message) {
  if (HueImageFormClientMessage(this, Message)) return;
  switch (Message.Msg) {
    // Paint fills the background itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case WM_NCHITTEST: {
      THueXPThemedControl::WndProc(Message);
      if (FSizeGrip && HandleAllocated()) {
        // The message carries screen coordinates. The grip zone is as wide as the client height
        // less 2: on a 300 by 19 bar it starts at x = 283.
        const POINT p = ScreenToClient(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
        const RECT cr = ClientRect();
        auto* form = dynamic_cast<TCustomForm*>(Parent());
        if (form && form->WindowState() == wsNormal &&
            (form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin) && PtInRect(&cr, p) &&
            p.x >= cr.right - (ClientHeight() - 2))
          Message.Result = HTBOTTOMRIGHT;
      }
      return;
    }
    case WM_LBUTTONDBLCLK:
      THueXPThemedControl::WndProc(Message);
      // The panel is null in simple mode or between panels, and the handler is still called, so it
      // must accept null.
      DoPanelDblClick(GetPanelAt(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)}));
      return;
    case CM_MOUSELEAVE:
      THueXPThemedControl::WndProc(Message);
      // During a press the cursor is left alone, since the captured mouse may leave the bar in
      // mid-drag; MouseUp restores it.
      if (!FMouseDown && Screen && Screen->Cursor() == crHSplit) Screen->SetCursor(FSaveCursor);
      FHintPanel = nullptr;
      return;
    case CM_HINTSHOW:
      THueXPThemedControl::WndProc(Message);
      HintShow(*reinterpret_cast<THintInfo*>(Message.LParam));
      return;
    case WM_SIZE:
      THueXPThemedControl::WndProc(Message);
      if (!ComponentState().Contains(csLoading) && !FPlacingControl) UpdatePanels();
      return;
    default: THueXPThemedControl::WndProc(Message);
  }
}
