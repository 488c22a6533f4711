// TProgressBar and TStatusBar.
#include <algorithm>

#include "platform/gui/ComCtrls.h"

namespace {

// Draws a progress bar and a status bar from stored properties: setters save a value and
// invalidate, and Paint reads the fields back later. In the progress bar both limits are
// re-applied through SetPosition, so the position stays inside the range that FilledRect turns
// into pixels. Status panels point back to their bar and invalidate it when they change. The bar
// lays them out left to right with PanelRect. Text is held as UTF-8 and widened just before
// drawing.
std::u16string BarsWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

}  // namespace

// ---------------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* AOwner) : TCustomControl(AOwner) {
  FWidth = 150;
  FHeight = 16;
  FColor = clBtnFace;
}

void TProgressBar::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// A minimum above the maximum pushes the maximum up, since std::clamp in SetPosition needs ordered
// limits. With 0..100 at 40, SetMin(120) gives 120..120 and position 120.
void TProgressBar::SetMin(int Value) {
  FMin = Value;
  if (FMax < FMin) FMax = FMin;
  SetPosition(FPosition);
  Invalidate();
}

void TProgressBar::SetMax(int Value) {
  FMax = Value;
  if (FMin > FMax) FMin = FMax;
  SetPosition(FPosition);
  // Needed even when the position stays the same, because it now covers a different share of the
  // range.
  Invalidate();
}

void TProgressBar::SetPosition(int Value) {
  Value = std::clamp(Value, FMin, FMax);
  if (Value == FPosition) return;
  FPosition = Value;
  Invalidate();
}

void TProgressBar::SetSmooth(bool Value) {
  FSmooth = Value;
  Invalidate();
}

void TProgressBar::SetOrientation(TProgressBarOrientation Value) {
  FOrientation = Value;
  Invalidate();
}

// Insets the client area by one pixel, then keeps the done share of it. An inner width of 144 at
// position 25 of 0..100 is filled for 36 pixels. A vertical bar grows up from the bottom.
RECT TProgressBar::FilledRect() {
  RECT c = ClientRect();
  InflateRect(&c, -1, -1);
  long long range = static_cast<long long>(FMax) - FMin;
  // An empty range counts as nothing done, which avoids dividing by zero.
  double part = range > 0 ? static_cast<double>(FPosition - FMin) / static_cast<double>(range) : 0.0;
  if (FOrientation == pbHorizontal) c.right = c.left + static_cast<int>((c.right - c.left) * part);
  else c.top = c.bottom - static_cast<int>((c.bottom - c.top) * part);
  return c;
}

void TProgressBar::Paint() {
  TCanvas* cv = Canvas();
  HDC dc = cv->Handle();
  RECT c = ClientRect();
  // The whole client area is erased first, so a bar that got shorter leaves no old blocks behind.
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  RECT f = FilledRect();
  HBRUSH bar = GetSysColorBrush(COLOR_HIGHLIGHT);
  if (FSmooth) {
    FillRect(dc, &f, bar);
    return;
  }
  // The classic blocks: two thirds of the height wide, two pixels apart.
  bool horizontal = FOrientation == pbHorizontal;
  int thick = horizontal ? c.bottom - c.top - 2 : c.right - c.left - 2;
  // An inner thickness of 10 gives blocks of 6, repeated every 8 pixels; the minimum of 2 keeps a
  // very thin bar visible.
  int block = std::max(2, thick * 2 / 3);
  if (horizontal) {
    // The last block is cut off at the filled edge.
    for (int x = f.left; x < f.right; x += block + 2) {
      RECT b{x, f.top, std::min<LONG>(x + block, f.right), f.bottom};
      FillRect(dc, &b, bar);
    }
  } else {
    for (int y = f.bottom; y > f.top; y -= block + 2) {
      RECT b{f.left, std::max<LONG>(y - block, f.top), f.right, y};
      FillRect(dc, &b, bar);
    }
  }
}

// ---------------------------------------------------------------------------------
// TStatusPanel, TStatusPanels

void TStatusPanel::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  FOwner->Invalidate();
}
void TStatusPanel::SetWidth(int Value) {
  FWidth = std::max(0, Value);
  FOwner->Invalidate();
}
void TStatusPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  FOwner->Invalidate();
}
void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
  FBevel = Value;
  FOwner->Invalidate();
}
void TStatusPanel::SetStyle(TStatusPanelStyle Value) {
  FStyle = Value;
  FOwner->Invalidate();
}

// The list owns the panel; the returned pointer is good until Delete or Clear removes it.
TStatusPanel* TStatusPanels::Add() {
  FItems.push_back(NewItem());
  FOwner->Invalidate();
  return FItems.back().get();
}

void TStatusPanels::Clear() {
  FItems.clear();
  FOwner->Invalidate();
}

void TStatusPanels::Delete(int Index) {
  // Called for its range check alone: it throws before erase could get a bad iterator.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
  FOwner->Invalidate();
}

TStatusPanel* TStatusPanels::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)].get();
}

// ---------------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner), FPanels(std::make_unique<TStatusPanels>(this)) {
  FAlign = alBottom;
  FHeight = 19;
  FWidth = 200;
  FColor = clBtnFace;
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool Value) {
  FSimplePanel = Value;
  Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& Value) {
  FSimpleText = Value;
  // Text that is not on show needs no repaint.
  if (FSimplePanel) Invalidate();
}

void TStatusBar::SetSizeGrip(bool Value) {
  FSizeGrip = Value;
  Invalidate();
}

// The left edge is the sum of the earlier widths, and the last panel stretches to the client edge.
// Widths 50, 80 and 60 in a client width of 300 give 0..48, 50..128 and 130..298.
RECT TStatusBar::PanelRect(int Index) {
  RECT c = ClientRect();
  int x = 0;
  for (int i = 0; i < Index; ++i) x += FPanels->Items(i)->Width();
  bool last = Index == FPanels->Count() - 1;
  int right = last ? c.right : x + FPanels->Items(Index)->Width();
  return RECT{x, 2, right - 2, c.bottom};
}

void TStatusBar::Paint() {
  TCanvas* cv = Canvas();
  HDC dc = cv->Handle();
  RECT c = ClientRect();
  cv->Brush()->SetColor(Color());
  cv->FillRect(c);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  int grip = FSizeGrip ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  auto text = [&](const std::string& t, RECT r, TAlignment a) {
    std::u16string w = BarsWide(t);
    // Leading TABs align the text as the panel's own alignment cannot say per text.
    if (w.starts_with(u"\t\t")) a = taRightJustify, w.erase(0, 2);
    else if (w.starts_with(u"\t")) a = taCenter, w.erase(0, 1);
    InflateRect(&r, -2, -1);
    UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
        (a == taCenter             ? DT_CENTER
             : a == taRightJustify ? DT_RIGHT
                                   : DT_LEFT);
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, f);
  };
  if (FSimplePanel || FPanels->Count() == 0) {
    RECT r{0, 2, c.right - grip, c.bottom};
    text(FSimplePanel ? FSimpleText : Caption(), r, taLeftJustify);
  } else {
    for (int i = 0; i < FPanels->Count(); ++i) {
      TStatusPanel* p = FPanels->Items(i);
      RECT r = PanelRect(i);
      // The last panel gives up room so its text does not run under the size grip.
      if (i == FPanels->Count() - 1) r.right -= grip;
      if (r.right <= r.left) continue;
      if (p->Bevel() != pbNone) DrawEdge(dc, &r, p->Bevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      // An owner-drawn panel without a handler falls back to its text.
      if (p->Style() == psOwnerDraw && OnDrawPanel) {
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        OnDrawPanel(this, p, inner);
      } else {
        text(p->Text(), r, p->Alignment());
      }
    }
  }
  if (FSizeGrip) {
    RECT g{c.right - grip, c.bottom - grip, c.right, c.bottom};
    DrawFrameControl(dc, &g, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
}
