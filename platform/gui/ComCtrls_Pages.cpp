// TPageControl and TTabSheet.
#include <algorithm>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

std::u16string PagesWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

}  // namespace

// ---------------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
  // A sheet starts hidden and fills its parent. TPageControl::SetActivePage shows it when its turn
  // comes.
  FControlStyle = TControlStyle{csAcceptsControls};
  FAlign = alClient;
  FVisible = false;
  FColor = clBtnFace;
}

// Leaving through SetPageControl lets the control drop its pointer and pick another active page.
// If the control died first, it has already cleared FPageControl and this call returns at once.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (FPageControl == Value) return;
  // The order matters: RemovePage clears the old link, the parent changes, and InsertPage comes
  // last because it may activate the sheet, which shows it and realigns the new parent.
  if (FPageControl) FPageControl->RemovePage(this);
  SetParent(Value);
  if (Value) Value->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& p = FPageControl->FPages;
  return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

void TTabSheet::SetTabVisible(bool Value) {
  FTabVisible = Value;
  if (FPageControl) FPageControl->Invalidate();
}

void TTabSheet::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

void TTabSheet::Dispatch(TMessage& m) {
  // The base class handles the message first. The caption sets the tab's width, so the whole
  // control is redrawn, not just this sheet.
  TCustomControl::Dispatch(m);
  if (m.Msg == CM_TEXTCHANGED && FPageControl) FPageControl->Invalidate();
}

// ---------------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csAcceptsControls, csDoubleClicks};
  FWidth = 289;
  FHeight = 193;
  FTabStop = true;
  FColor = clBtnFace;
}

TPageControl::~TPageControl() {
  // Sheets may outlive the control. With the back pointer cleared, their own destructors do not
  // call RemovePage on a dead object.
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
}

TTabSheet* TPageControl::Pages(int Index) const {
  if (Index < 0 || Index >= PageCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FPages[static_cast<size_t>(Index)];
}

void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  // The back pointer must be set before SetActivePage, which ignores a page whose FPageControl is
  // not this control.
  Page->FPageControl = this;
  if (!FActivePage) SetActivePage(Page);
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end()) return;
  size_t at = static_cast<size_t>(it - FPages.begin());
  FPages.erase(it);
  Page->FPageControl = nullptr;
  if (FActivePage == Page) {
    // Cleared first, so that SetActivePage does not take the departing page for the old one and
    // hide it.
    FActivePage = nullptr;
    // After the erase, `at` names the page that followed the removed one. Removing the last of
    // three gives min(2, 1) = 1, its left neighbour.
    if (!FPages.empty()) SetActivePage(FPages[std::min(at, FPages.size() - 1)]);
  }
  Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  // A page of another control is ignored, while null is accepted and leaves no page active.
  if (Page && Page->FPageControl != this) return;
  if (FActivePage == Page) return;
  TTabSheet* old = FActivePage;
  FActivePage = Page;
  if (Page) {
    Page->SetBounds(Page->Left(), Page->Top(), Page->Width(), Page->Height());
    Page->SetVisible(true);
    Page->BringToFront();
  }
  // The new page is already visible here, so the page area is not left bare between the two steps.
  if (old) old->SetVisible(false);
  Realign();
  Invalidate();
}

void TPageControl::SetActivePageIndex(int Index) {
  // An index out of range deselects the page, where Pages() would throw.
  SetActivePage(Index >= 0 && Index < PageCount() ? FPages[static_cast<size_t>(Index)] : nullptr);
}

// The path for mouse and keyboard. OnChanging can refuse through `allow`, and OnChange follows the
// switch. Code that calls SetActivePage directly triggers neither event.
bool TPageControl::ChangeByUser(TTabSheet* Page) {
  if (!Page || Page == FActivePage) return false;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (!allow) return false;
  SetActivePage(Page);
  if (OnChange) OnChange(this);
  return true;
}

void TPageControl::SelectNextPage(bool GoForward) {
  int n = PageCount();
  if (n == 0) return;
  int start = std::max(0, ActivePageIndex());
  for (int k = 1; k <= n; ++k) {
    // Adding n before the second % keeps the index positive: with 3 pages, going back from 0 gives
    // -1, then 2. At k = n the search is back at the start, where ChangeByUser does nothing if
    // that page is active.
    int i = ((start + (GoForward ? k : -k)) % n + n) % n;
    if (FPages[static_cast<size_t>(i)]->TabVisible()) {
      ChangeByUser(FPages[static_cast<size_t>(i)]);
      return;
    }
  }
}

int TPageControl::TabHeight() { return FontTextHeight(Font()->Handle()) + 6; }

// Walks the visible tabs from x = 2, each as wide as its caption plus 12. Captions 30 and 40 wide
// give tabs at 2..44 and 44..96. A hidden tab or an unknown index yields an empty rectangle, which
// callers test for.
RECT TPageControl::TabRect(int Index) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  int x = 2, h = TabHeight();
  RECT result{0, 0, 0, 0};
  for (int i = 0; i < PageCount(); ++i) {
    TTabSheet* p = FPages[static_cast<size_t>(i)];
    if (!p->TabVisible()) continue;
    std::u16string t = PagesWide(p->Caption());
    SIZE sz{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    int w = sz.cx + 12;
    if (i == Index) {
      result = RECT{x, 2, x + w, 2 + h};
      break;
    }
    x += w;
  }
  // The loop leaves by break, not return, so this cleanup always follows it. The font has to be
  // deselected before the DC goes.
  SelectObject(dc, old);
  DeleteDC(dc);
  return result;
}

int TPageControl::IndexOfTabAt(int X, int Y) {
  for (int i = 0; i < PageCount(); ++i) {
    RECT r = TabRect(i);
    // Right and bottom edges are exclusive, so a point on the border of two tabs belongs to the
    // right one.
    if (!IsRectEmpty(&r) && X >= r.left && X < r.right && Y >= r.top && Y < r.bottom) return i;
  }
  return -1;
}

RECT TPageControl::DisplayRect() {
  RECT r = ClientRect();
  // The same offset as the frame in Paint, then 4 pixels inside it. With a tab height of 19 the
  // frame starts at 21 and the sheet at 25.
  r.top += TabHeight() + 2;
  InflateRect(&r, -4, -4);
  return r;
}

void TPageControl::AdjustClientRect(RECT& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  // Replaces whatever the base class worked out, so aligned sheets stay inside the frame and below
  // the tabs.
  Rect = DisplayRect();
}

void TPageControl::Paint() {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  RECT all = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(all);
  // The raised frame of the page area, then the tabs over its top edge.
  RECT frame{all.left, TabHeight() + 2, all.right, all.bottom};
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT | BF_SOFT);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  for (int i = 0; i < PageCount(); ++i) {
    RECT r = TabRect(i);
    if (IsRectEmpty(&r)) continue;
    bool active = FPages[static_cast<size_t>(i)] == FActivePage;
    RECT t = r;
    t.bottom += 1;
    // The active tab grows over the frame's top edge and, having no bottom line, seems joined to
    // its page. For a tab height of 19 it spans 0..24 over a frame starting at 21, while the
    // others span 4..22.
    if (active) InflateRect(&t, 2, 2);
    else t.top += 2;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &t, face);
    DrawEdge(dc, &t, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
    std::u16string text = PagesWide(FPages[static_cast<size_t>(i)]->Caption());
    RECT tr = t;
    tr.bottom -= 1;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (active && Focused()) {
      RECT f = tr;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  }
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  int i = IndexOfTabAt(X, Y);
  if (i < 0) return;
  if (CanFocus()) SetFocus();
  ChangeByUser(FPages[static_cast<size_t>(i)]);
}

void TPageControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGKEY:
      // Ctrl+Tab anywhere on the form turns the page.
      if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && FActivePage) {
        TCustomForm* f = GetParentForm(this);
        TWinControl* active = f ? f->ActiveControl() : nullptr;
        if (active && (active == this || ContainsControl(active))) {
          // GetKeyState is negative while a key is down, so holding Shift turns the pages
          // backwards.
          SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
          m.Result = 1;
          return;
        }
      }
      break;
    // Without this answer, dialog navigation would take the arrow keys before WM_KEYDOWN sees
    // them.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_KEYDOWN:
      if (m.WParam == VK_RIGHT || m.WParam == VK_LEFT) {
        SelectNextPage(m.WParam == VK_RIGHT);
        return;
      }
      break;
    case WM_SETFOCUS:
    // Paint draws the focus rectangle from Focused(), so both changes need a redraw.
    case WM_KILLFOCUS: Invalidate(); break;
    default: break;
  }
  TCustomControl::WndProc(m);
}
