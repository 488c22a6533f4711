// TListView in report view.
#include <algorithm>

#include "platform/core/Locale.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

std::u16string LvWide(const std::string& s) { return typinfo::Utf8ToWide(s); }

[[noreturn]] void LvIndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

}  // namespace

// ---------------------------------------------------------------------------------
// Columns

void TListColumn::SetCaption(const std::string& Value) {
  FCaption = Value;
  FOwner->Invalidate();
}
void TListColumn::SetWidth(int Value) {
  FWidth = std::max(0, Value);
  FOwner->Invalidate();
}
void TListColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  FOwner->Invalidate();
}

TListColumn* TListColumns::Add() {
  FItems.push_back(std::make_unique<TListColumn>(FOwner));
  FOwner->Invalidate();
  return FItems.back().get();
}
void TListColumns::Clear() {
  FItems.clear();
  FOwner->Invalidate();
}
TListColumn* TListColumns::Items(int Index) const {
  if (Index < 0 || Index >= Count()) LvIndexError(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

// ---------------------------------------------------------------------------------
// Items

TListItem::TListItem(TCustomListView* Owner) : FOwner(Owner), FSubItems(std::make_unique<TStringList>()) {
  FSubItems->OnChange = [this](TObject*) { FOwner->Invalidate(); };
}

TListItem::~TListItem() = default;

void TListItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  FOwner->Invalidate();
}

void TListItem::SetSelected(bool Value) {
  if (FSelected == Value) return;
  FSelected = Value;
  FOwner->Invalidate();
  if (FOwner->OnSelectItem) FOwner->OnSelectItem(FOwner, this, Value);
}

int TListItem::Index() const { return FOwner->Items()->IndexOf(this); }

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int Index) {
  if (Index < 0 || Index > Count()) LvIndexError(Index);
  FItems.insert(FItems.begin() + Index, NewItem());
  if (!FUpdating) FOwner->ItemsChanged();
  return FItems[static_cast<size_t>(Index)].get();
}

void TListItems::Delete(int Index) {
  if (Index < 0 || Index >= Count()) LvIndexError(Index);
  FOwner->ItemRemoved(FItems[static_cast<size_t>(Index)].get());
  FItems.erase(FItems.begin() + Index);
  if (!FUpdating) FOwner->ItemsChanged();
}

void TListItems::Clear() {
  for (auto& i : FItems) FOwner->ItemRemoved(i.get());
  FItems.clear();
  FOwner->ItemsChanged();
}

TListItem* TListItems::Items(int Index) const {
  if (Index < 0 || Index >= Count()) LvIndexError(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

int TListItems::IndexOf(const TListItem* Item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<int>(i);
  return -1;
}

void TListItems::BeginUpdate() { ++FUpdating; }
void TListItems::EndUpdate() {
  if (FUpdating > 0 && --FUpdating == 0) FOwner->ItemsChanged();
}

// ---------------------------------------------------------------------------------
// TCustomListView

TCustomListView::TCustomListView(TComponent* AOwner)
    : TCustomControl(AOwner), FColumns(std::make_unique<TListColumns>(this)),
      FItems(std::make_unique<TListItems>(this)) {
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks};
  FWidth = 250;
  FHeight = 150;
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
}

TCustomListView::~TCustomListView() {
  OnSelectItem = nullptr;
  FFocused = nullptr;
}

void TCustomListView::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListView::SetRowSelect(bool Value) {
  FRowSelect = Value;
  Invalidate();
}

int TCustomListView::RowHeight() { return FontTextHeight(Font()->Handle()) + 2; }

int TCustomListView::HeaderHeight() { return RowHeight() + 5; }

int TCustomListView::VisibleRows() {
  return std::max(1, static_cast<int>((ClientHeight() - HeaderHeight()) / RowHeight()));
}

RECT TCustomListView::ItemRect(int Index) {
  int y = HeaderHeight() + (Index - FTop) * RowHeight();
  int right = 0;
  for (int c = 0; c < FColumns->Count(); ++c) right += FColumns->Items(c)->Width();
  return RECT{0, y, FRowSelect ? right : (FColumns->Count() ? FColumns->Items(0)->Width() : ClientWidth()),
              y + RowHeight()};
}

TListItem* TCustomListView::GetItemAt(int X, int Y) {
  if (Y < HeaderHeight()) return nullptr;
  int i = FTop + (Y - HeaderHeight()) / RowHeight();
  if (i < 0 || i >= FItems->Count()) return nullptr;
  RECT r = ItemRect(i);
  if (X < r.left || X >= r.right) return nullptr;
  return FItems->Items(i);
}

TListItem* TCustomListView::Selected() const {
  for (int i = 0; i < FItems->Count(); ++i)
    if (FItems->Items(i)->Selected()) return FItems->Items(i);
  return nullptr;
}

void TCustomListView::SetSelected(TListItem* Item) {
  SelectOnly(Item);
  FFocused = Item;
  if (Item) {
    FAnchor = Item->Index();
    EnsureVisible(FAnchor);
  }
}

int TCustomListView::SelCount() const {
  int n = 0;
  for (int i = 0; i < FItems->Count(); ++i) n += FItems->Items(i)->Selected() ? 1 : 0;
  return n;
}

void TCustomListView::SetTopIndex(int Value) {
  int top = std::clamp(Value, 0, std::max(0, FItems->Count() - VisibleRows()));
  if (top == FTop) return;
  FTop = top;
  Invalidate();
}

void TCustomListView::EnsureVisible(int Index) {
  if (Index < FTop) SetTopIndex(Index);
  else if (Index >= FTop + VisibleRows()) SetTopIndex(Index - VisibleRows() + 1);
}

void TListItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  FOwner->Invalidate();
}

namespace {

// The check box's square at the start of a row; the caption starts after it.
constexpr int kLvCheckSize = 13, kLvCheckSpace = 18;

}  // namespace

void TCustomListView::SetCheckboxes(bool Value) {
  FCheckboxes = Value;
  Invalidate();
}

void TCustomListView::SetSortType(TSortType Value) {
  FSortType = Value;
  if (Value != stNone) AlphaSort();
}

bool TCustomListView::AlphaSort() { return CustomSort(nullptr, 0); }

bool TCustomListView::CustomSort(const TLVCompare& SortProc, std::intptr_t Data) {
  auto compare = [&](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
    int r = 0;
    if (SortProc) r = SortProc(a.get(), b.get(), Data);
    else if (OnCompare) OnCompare(this, a.get(), b.get(), Data, r);
    else r = CompareStringA(LOCALE_USER_DEFAULT, 0, a->Caption(), b->Caption()) - 2;
    return r < 0;
  };
  std::stable_sort(FItems->FItems.begin(), FItems->FItems.end(), compare);
  ItemsChanged();
  return true;
}

void TCustomListView::ItemsChanged() {
  SetTopIndex(FTop);
  Invalidate();
}

void TCustomListView::ItemRemoved(TListItem* Item) {
  if (FFocused == Item) FFocused = nullptr;
  if (Item->FSelected) {
    Item->FSelected = false;
    if (OnSelectItem) OnSelectItem(this, Item, false);
  }
}

void TCustomListView::SelectOnly(TListItem* Item) {
  // Deselections come first, as the window reports them.
  for (int i = 0; i < FItems->Count(); ++i)
    if (FItems->Items(i) != Item) FItems->Items(i)->SetSelected(false);
  if (Item) Item->SetSelected(true);
}

void TCustomListView::SelectRange(int From, int To) {
  int a = std::min(From, To), b = std::max(From, To);
  for (int i = 0; i < FItems->Count(); ++i)
    if (i < a || i > b) FItems->Items(i)->SetSelected(false);
  for (int i = a; i <= b; ++i) FItems->Items(i)->SetSelected(true);
}

void TCustomListView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (CanFocus() && !Focused()) SetFocus();
  TListItem* item = GetItemAt(X, Y);
  if (FCheckboxes && item && Button == mbLeft && X < kLvCheckSpace) item->SetChecked(!item->Checked());
  if (Button == mbLeft || (Button == mbRight && item && !item->Selected())) {
    if (!item) {
      if (!Shift.Contains(ssCtrl)) SelectOnly(nullptr);
    } else if (FMultiSelect && Shift.Contains(ssShift)) {
      SelectRange(FAnchor, item->Index());
      FFocused = item;
    } else if (FMultiSelect && Shift.Contains(ssCtrl)) {
      item->SetSelected(!item->Selected());
      FFocused = item;
      FAnchor = item->Index();
    } else {
      SetSelected(item);
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomListView::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_KEYDOWN: {
      int n = FItems->Count();
      if (n == 0) break;
      int at = FFocused ? FFocused->Index() : -1, to = at;
      switch (m.WParam) {
        case VK_UP: to = at - 1; break;
        case VK_DOWN: to = at + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_PRIOR: to = at - VisibleRows(); break;
        case VK_NEXT: to = at + VisibleRows(); break;
        case VK_SPACE:
          if (FCheckboxes && FFocused) FFocused->SetChecked(!FFocused->Checked());
          return;
        default: to = -2; break;
      }
      if (to == -2) break;
      to = std::clamp(to, 0, n - 1);
      if (FMultiSelect && GetKeyState(VK_SHIFT) < 0) {
        SelectRange(FAnchor, to);
        FFocused = FItems->Items(to);
        EnsureVisible(to);
      } else {
        SetSelected(FItems->Items(to));
      }
      Invalidate();
      return;
    }
    case WM_MOUSEWHEEL: SetTopIndex(FTop - GET_WHEEL_DELTA_WPARAM(m.WParam) / 120 * 3); return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: Invalidate(); break;
    default: break;
  }
  TCustomControl::WndProc(m);
}

void TCustomListView::Paint() {
  TCanvas* cv = Canvas();
  HDC dc = cv->Handle();
  RECT c = ClientRect();
  cv->Brush()->SetColor(Color());
  cv->FillRect(c);
  SetBkMode(dc, TRANSPARENT);
  auto cell = [dc](const std::string& t, RECT r, TAlignment a) {
    std::u16string w = LvWide(t);
    r.left += 6;
    r.right -= 6;
    UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
        (a == taCenter             ? DT_CENTER
             : a == taRightJustify ? DT_RIGHT
                                   : DT_LEFT);
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, f);
  };
  // The header: a raised button per column, and one for the rest.
  int hh = HeaderHeight(), x = 0;
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < FColumns->Count(); ++i) {
    TListColumn* col = FColumns->Items(i);
    RECT r{x, 0, x + col->Width(), hh};
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    cell(col->Caption(), r, col->Alignment());
    x += col->Width();
  }
  if (x < c.right) {
    RECT rest{x, 0, c.right, hh};
    DrawFrameControl(dc, &rest, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  // The rows.
  IntersectClipRect(dc, 0, hh, c.right, c.bottom);
  for (int i = FTop; i < FItems->Count(); ++i) {
    RECT row = ItemRect(i);
    if (row.top >= c.bottom) break;
    TListItem* item = FItems->Items(i);
    bool sel = item->Selected();
    bool showSel = sel;
    if (showSel) {
      RECT hl = row;
      if (!FRowSelect && FColumns->Count()) hl.right = FColumns->Items(0)->Width();
      FillRect(dc, &hl, GetSysColorBrush(Focused() ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    }
    int cx = 0;
    for (int col = 0; col < std::max(1, FColumns->Count()); ++col) {
      int w = FColumns->Count() ? FColumns->Items(col)->Width() : c.right;
      RECT r{cx, row.top, cx + w, row.bottom};
      if (col == 0 && FCheckboxes) {
        int top = (row.top + row.bottom - kLvCheckSize) / 2;
        RECT box{cx + 3, top, cx + 3 + kLvCheckSize, top + kLvCheckSize};
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (item->Checked() ? DFCS_CHECKED : 0));
        r.left += kLvCheckSpace;
      }
      bool inSel = showSel && (FRowSelect || col == 0);
      SetTextColor(dc, GetSysColor(inSel && Focused() ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      std::string t =
          col == 0 ? item->Caption() : (col - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(col - 1) : "");
      cell(t, r, FColumns->Count() ? FColumns->Items(col)->Alignment() : taLeftJustify);
      cx += w;
    }
    if (item == FFocused && Focused()) DrawFocusRect(dc, &row);
  }
}
