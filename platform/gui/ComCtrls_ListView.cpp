// TListView in report view.
#include <algorithm>

#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Threads.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/internal/ControlsInternal.h"

namespace {

// Shows rows in columns, with selection, keyboard search, sorting, check boxes and caption
// editing. Rows are either stored items or, in owner-data mode, a count plus one temporary item
// that is refilled through OnData for the row asked for. Mouse and key input goes through
// MoveFocusTo, SetSelected or SelectRange, which update focus and selection and scroll the row
// into view. Items report changes to the view, which invalidates itself and paints later. Editing
// puts a child edit control over the row, and every way of ending it passes through
// EndEditCaption.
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
  FItems.push_back(NewItem());
  // Records the position at which the column was added: the first gets 0, the second 1.
  FItems.back()->FOrderTag = Count() - 1;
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
  // The sub-items belong to this item, so the captured pointer lives as long as the handler can
  // run. The -1 stands for the sub-items as a whole, where SetCaption passes 0.
  FSubItems->OnChange = [this](TObject*) {
    FOwner->ItemTextChanged(this, -1);
    FOwner->ItemChanged();
  };
}

TListItem::~TListItem() = default;

void TListItem::SetCaption(const std::string& Value) {
  FCaption = Value;
  FOwner->ItemTextChanged(this, 0);
  FOwner->ItemChanged();
}

void TListItem::SetSelected(bool Value) {
  // Unchanged rows stop here, so SelectOnly and SelectRange can call this on each row and raise
  // OnSelectItem just for those that change.
  if (FSelected == Value) return;
  FSelected = Value;
  if (FOwner->FOwnerData && !FOwner->FFetching) {
    // The temporary row stands for the row it was filled for.
    if (Value) FOwner->FOwnerFocus = FOwnerDataIndex;
    // In owner-data mode a single row can be selected, the focused one. Deselecting row 5 while
    // the focus is on row 3 therefore leaves the view's selection alone.
    if (FOwnerDataIndex == FOwner->FOwnerFocus) FOwner->FOwnerSelected = Value;
  }
  FOwner->ItemChanged();
  if (FOwner->OnSelectItem && !FOwner->FFetching) FOwner->OnSelectItem(FOwner, this, Value);
}

// For stored rows this is a linear search, so it costs more the further down the row is.
int TListItem::Index() const { return FOwner->FOwnerData ? FOwnerDataIndex : FOwner->Items()->IndexOf(this); }

bool TListItem::EditCaption() { return FOwner->EditCaption(this); }

TListItems::~TListItems() = default;

int TListItems::Count() const { return FOwner->FOwnerData ? FOwnerDataCount : static_cast<int>(FItems.size()); }

// Sets how many owner-data rows exist; stored rows ignore it. A focus past the new end is dropped,
// so with the focus on row 9 a count of 5 leaves no focus and no selection.
void TListItems::SetCount(int Value) {
  if (!FOwner->FOwnerData) return;
  FOwnerDataCount = std::max(0, Value);
  if (FOwner->FOwnerFocus >= FOwnerDataCount) {
    FOwner->FOwnerFocus = -1;
    FOwner->FOwnerSelected = false;
  }
  FOwner->ItemsChanged();
}

TListItem* TListItems::Add() { return Insert(Count()); }

// An Index equal to Count() appends, which is how Add works. Owner-data rows are refused because
// there is no stored list to put them in.
TListItem* TListItems::Insert(int Index) {
  if (FOwner->FOwnerData) throw EListError("Owner data rows are counted, not added");
  if (Index < 0 || Index > Count()) LvIndexError(Index);
  FItems.insert(FItems.begin() + Index, NewItem());
  if (!FUpdating) FOwner->ItemsChanged();
  return FItems[static_cast<size_t>(Index)].get();
}

void TListItems::Delete(int Index) {
  // Checks the stored rows rather than Count(), so in owner-data mode, where none are stored, each
  // index is refused.
  if (Index < 0 || Index >= static_cast<int>(FItems.size())) LvIndexError(Index);
  // Must come before erase: the view ends an edit, drops its focus pointer and may raise
  // OnSelectItem, all with the item still alive.
  FOwner->ItemRemoved(FItems[static_cast<size_t>(Index)].get());
  FItems.erase(FItems.begin() + Index);
  if (!FUpdating) FOwner->ItemsChanged();
}

void TListItems::Clear() {
  // Each row is reported while the whole list still exists, so handlers get live items.
  for (auto& i : FItems) FOwner->ItemRemoved(i.get());
  FItems.clear();
  FOwner->ItemsChanged();
}

// In owner-data mode this refills the shared temporary item, so a pointer from an earlier call now
// describes the new row. Take what is needed from one row before asking for another.
TListItem* TListItems::Items(int Index) const {
  if (Index < 0 || Index >= Count()) LvIndexError(Index);
  if (FOwner->FOwnerData) return FOwner->OwnerDataItem(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

int TListItems::IndexOf(const TListItem* Item) const {
  // Only the temporary item can be identified here, by the row it was last filled for.
  if (FOwner->FOwnerData) return Item && Item == FScratch.get() ? Item->FOwnerDataIndex : -1;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<int>(i);
  return -1;
}

// Calls nest by counting: Insert and Delete leave out the refresh while the count is above zero,
// and the outermost EndUpdate does it once. An EndUpdate without a BeginUpdate is ignored.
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
  // Handlers are dropped first so that tearing down the view does not call back into the program.
  OnSelectItem = nullptr;
  OnData = nullptr;
  FFocused = nullptr;
  EndEditCaption(false);
}

// The owner-data focus is an index, so each call refills the temporary item for that row.
TListItem* TCustomListView::ItemFocused() const {
  if (!FOwnerData) return FFocused;
  return FOwnerFocus >= 0 && FOwnerFocus < FItems->Count() ? FItems->Items(FOwnerFocus) : nullptr;
}

void TCustomListView::ItemChanged() {
  // While a temporary row is being filled, often from inside Paint, its changes must not ask for
  // another repaint.
  if (!FFetching) Invalidate();
}

// Does nothing here; it marks the point where an item's text changed, with 0 for the caption and
// -1 for the sub-items.
void TCustomListView::ItemTextChanged(TListItem*, int) {}

void TCustomListView::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListView::SetRowSelect(bool Value) {
  FRowSelect = Value;
  Invalidate();
}

// Row and header heights follow the font: a text height of 16 gives rows of 18 and a header of 23.
int TCustomListView::RowHeight() { return FontTextHeight(Font()->Handle()) + 2; }

int TCustomListView::HeaderHeight() { return RowHeight() + 5; }

// Counts whole rows below the header. A client height of 146 with rows of 18 and a header of 23
// gives 6. The minimum of 1 keeps paging and scrolling moving in a very low window.
int TCustomListView::VisibleRows() {
  return std::max(1, static_cast<int>((ClientHeight() - HeaderHeight()) / RowHeight()));
}

// The position is relative to the top row: with FTop 2, rows of 18 and a header of 23, row 5
// starts at 77. Rows above the top get coordinates under or above the header, and Index is not
// checked. Without row select the rectangle covers just the first column.
RECT TCustomListView::ItemRect(int Index) {
  int y = HeaderHeight() + (Index - FTop) * RowHeight();
  int right = 0;
  for (int c = 0; c < FColumns->Count(); ++c) right += FColumns->Items(c)->Width();
  return RECT{0, y, FRowSelect ? right : (FColumns->Count() ? FColumns->Items(0)->Width() : ClientWidth()),
              y + RowHeight()};
}

// Uses ItemRect for the horizontal test, so without row select a click on a sub-item column hits
// no row.
TListItem* TCustomListView::GetItemAt(int X, int Y) {
  if (Y < HeaderHeight()) return nullptr;
  int i = FTop + (Y - HeaderHeight()) / RowHeight();
  if (i < 0 || i >= FItems->Count()) return nullptr;
  RECT r = ItemRect(i);
  if (X < r.left || X >= r.right) return nullptr;
  return FItems->Items(i);
}

// Returns the first selected row in list order when several are selected.
TListItem* TCustomListView::Selected() const {
  if (FOwnerData) return FOwnerSelected ? ItemFocused() : nullptr;
  for (int i = 0; i < FItems->Count(); ++i)
    if (FItems->Items(i)->Selected()) return FItems->Items(i);
  return nullptr;
}

void TCustomListView::SetSelected(TListItem* Item) {
  if (FOwnerData) {
    // The index is read before MoveFocusTo refills the temporary item that Item may point to.
    MoveFocusTo(Item ? Item->Index() : -1, false);
    return;
  }
  SelectOnly(Item);
  FFocused = Item;
  if (Item) {
    // A later Shift click or Shift key extends the selection from this row. Clearing the selection
    // leaves the anchor where it was.
    FAnchor = Item->Index();
    EnsureVisible(FAnchor);
  }
}

int TCustomListView::SelCount() const {
  if (FOwnerData) return FOwnerSelected ? 1 : 0;
  int n = 0;
  for (int i = 0; i < FItems->Count(); ++i) n += FItems->Items(i)->Selected() ? 1 : 0;
  return n;
}

void TCustomListView::SetTopIndex(int Value) {
  // The last allowed top row still fills the view: 20 rows with 6 visible stop at 14. A list that
  // fits completely stays at 0.
  int top = std::clamp(Value, 0, std::max(0, FItems->Count() - VisibleRows()));
  if (top == FTop) return;
  FTop = top;
  Invalidate();
}

// Scrolls no further than needed. With 6 rows visible from 0, asking for row 8 makes 3 the top
// row, so 8 is the last one shown.
void TCustomListView::EnsureVisible(int Index) {
  if (Index < FTop) SetTopIndex(Index);
  else if (Index >= FTop + VisibleRows()) SetTopIndex(Index - VisibleRows() + 1);
}

void TListItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  FOwner->ItemChanged();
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
  // Sorts at once; stNone leaves the rows in their present order.
  if (Value != stNone) AlphaSort();
}

bool TCustomListView::AlphaSort() { return CustomSort(nullptr, 0); }

// SortProc comes first, then OnCompare, then the caption comparison. The sort moves the owning
// pointers and not the items, so FFocused and FEditItem remain valid, and rows that compare equal
// keep their order.
bool TCustomListView::CustomSort(const TLVCompare& SortProc, std::intptr_t Data) {
  if (FOwnerData) return false;  // the program keeps the rows in its own order
  auto compare = [&](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
    int r = 0;
    if (SortProc) r = SortProc(a.get(), b.get(), Data);
    else if (OnCompare) OnCompare(this, a.get(), b.get(), Data, r);
    else r = DefaultItemCompare(a.get(), b.get());
    return r < 0;
  };
  std::stable_sort(FItems->FItems.begin(), FItems->FItems.end(), compare);
  ItemsChanged();
  return true;
}

int TCustomListView::DefaultItemCompare(TListItem* Item1, TListItem* Item2) {
  // CompareStringA answers 1, 2 or 3 for less, equal or greater; taking off 2 gives the usual -1,
  // 0 or 1.
  return CompareStringA(LOCALE_USER_DEFAULT, 0, Item1->Caption(), Item2->Caption()) - 2;
}

void TCustomListView::ItemsChanged() {
  // Setting the same top row again clamps it to the new row count, so the view does not stay
  // scrolled past the end after rows are removed.
  SetTopIndex(FTop);
  Invalidate();
}

// Cuts the view's ties to a row about to be destroyed. An open edit of it is discarded, since
// there will be no row to take the text.
void TCustomListView::ItemRemoved(TListItem* Item) {
  if (FEditItem == Item) EndEditCaption(false);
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

// Selects both ends and all between, in either order: 5 to 2 selects 2..5. Rows outside are
// deselected first. Both ends must be existing rows, because Items throws for others.
void TCustomListView::SelectRange(int From, int To) {
  int a = std::min(From, To), b = std::max(From, To);
  for (int i = 0; i < FItems->Count(); ++i)
    if (i < a || i > b) FItems->Items(i)->SetSelected(false);
  for (int i = a; i <= b; ++i) FItems->Items(i)->SetSelected(true);
}

void TCustomListView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A click on the row that already has the focus edits its caption; the first click
  // only focuses it.
  bool hadFocus = Focused();
  if (CanFocus() && !Focused()) SetFocus();
  // Committed before the focus can move: an owner-data edit finds its row through FOwnerFocus.
  if (IsEditing()) EndEditCaption(true);
  TListItem* item = GetItemAt(X, Y);
  int at = item ? item->Index() : -1;
  bool plainClick = hadFocus && Button == mbLeft && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) &&
      !Shift.Contains(ssAlt) && !Shift.Contains(ssDouble);
  if (FOwnerData) {
    if (Button == mbLeft || Button == mbRight) {
      // Worked out before MoveFocusTo, which would make any clicked row look as if it had been
      // selected already.
      bool again = at >= 0 && at == FOwnerFocus && FOwnerSelected;
      MoveFocusTo(at, false);
      if (again && plainClick) EditCaption(ItemFocused());
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  bool onBox = FCheckboxes && item && X < kLvCheckSpace;
  if (onBox && Button == mbLeft) item->SetChecked(!item->Checked());
  // Taken before the selection below changes. A click on the check box never starts an edit.
  bool again = item && item == FFocused && item->Selected() && plainClick && !onBox;
  // A right click on a selected row keeps the selection, so a multiple selection survives it.
  if (Button == mbLeft || (Button == mbRight && item && !item->Selected())) {
    if (!item) {
      // Ctrl with a click on empty space leaves the selection as it is.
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
  if (again) EditCaption(item);
  // A plain or Shift press may go on as a drag over the rows; with Shift it sweeps from
  // the anchor. Empty space below the rows starts from the last one.
  FDragFrom = -1;
  if (Button == mbLeft && FMultiSelect && !onBox && !again && !Shift.Contains(ssCtrl) && !Shift.Contains(ssDouble)) {
    if (Shift.Contains(ssShift)) FDragFrom = FAnchor;
    else if (item) FDragFrom = item->Index();
    else if (Y >= HeaderHeight() && FItems->Count() > 0) FDragFrom = FItems->Count() - 1;
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomListView::MouseMove(TShiftState Shift, int X, int Y) {
  // Integer division rounds towards zero, so a pointer 3 pixels above the first row would still
  // give the top row; the extra 1 moves it to the row before, which scrolls the list up. The clamp
  // holds the result at the first or last row.
  if (FDragFrom >= 0 && Shift.Contains(ssLeft) && !IsEditing() && FItems->Count() > 0) {
    // The row under the pointer, the first or last one beyond the ends; the list scrolls
    // to keep it in view.
    const int row =
        std::clamp(FTop + (Y - HeaderHeight()) / RowHeight() - (Y < HeaderHeight() ? 1 : 0), 0, FItems->Count() - 1);
    SelectRange(FDragFrom, row);
    // Keeps the start of the sweep as the anchor, so a Shift click after the drag extends from the
    // same row.
    FAnchor = FDragFrom;
    FFocused = FItems->Items(row);
    EnsureVisible(row);
    Invalidate();
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomListView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) FDragFrom = -1;
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------------
// Keys and type-ahead

void TCustomListView::MoveFocusTo(int Index, bool Extend) {
  int n = FItems->Count();
  if (FOwnerData) {
    // The old row counts just when it was selected. The new state is stored before any event, so
    // handlers see it. Moving from row 3 to 7 reports 3 as deselected, then 7 as selected;
    // choosing row 3 again reports nothing.
    int old = FOwnerSelected ? FOwnerFocus : -1;
    FOwnerFocus = Index >= 0 && Index < n ? Index : -1;
    FOwnerSelected = FOwnerFocus >= 0;
    if (FOwnerFocus >= 0) EnsureVisible(FOwnerFocus);
    Invalidate();
    if (OnSelectItem && old >= 0 && old != FOwnerFocus) OnSelectItem(this, FItems->Items(old), false);
    if (OnSelectItem && FOwnerFocus >= 0 && old != FOwnerFocus) OnSelectItem(this, FItems->Items(FOwnerFocus), true);
    return;
  }
  // An index outside the list clears both the selection and the focus.
  if (Index < 0 || Index >= n) {
    SetSelected(nullptr);
    return;
  }
  if (Extend) {
    SelectRange(FAnchor, Index);
    FFocused = FItems->Items(Index);
    EnsureVisible(Index);
  } else {
    SetSelected(FItems->Items(Index));
  }
  Invalidate();
}

void TCustomListView::KeyPress(char16_t& Key) {
  // The inherited handler goes first; if it sets Key to 0, no search starts. Control characters
  // below 32 are not searched for, and a key used here is zeroed as handled.
  TCustomControl::KeyPress(Key);
  if (Key >= 32 && !IsEditing()) {
    TypeAhead(Key);
    Key = 0;
  }
}

void TCustomListView::TypeAhead(char16_t Key) {
  int n = FItems->Count();
  if (n == 0) return;
  // A pause of a second starts a new search; letters typed closer together extend it.
  DWORD now = GetTickCount();
  if (now - FSearchTick > 1000) FSearch.clear();
  FSearchTick = now;
  FSearch += Key;
  int focus = FOwnerData ? FOwnerFocus : (FFocused ? FFocused->Index() : -1);
  // A new search starts after the focused row, a longer one at it.
  int start = FSearch.size() == 1 ? focus + 1 : std::max(focus, 0);
  if (start >= n) start = 0;
  int found = -1;
  if (FOwnerData) {
    found = OwnerDataFind(ifPartialString, FSearch, start, true);
  } else {
    // Visits each row once, wrapping past the end: with 10 rows and start 8 the order is 8, 9, 0,
    // 1 and so on.
    for (int k = 0; k < n && found < 0; ++k) {
      int i = (start + k) % n;
      std::u16string caption = LvWide(FItems->Items(i)->Caption());
      // Compares just the caption's beginning, ignoring case; the result 2 means equal. Shorter
      // captions cannot match.
      if (caption.size() >= FSearch.size() &&
          CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, std::u16string_view(caption).substr(0, FSearch.size()),
                         FSearch) == 2)
        found = i;
    }
  }
  // The upper check matters for owner data, where the index comes from the program's handler.
  if (found >= 0 && found < n) MoveFocusTo(found, false);
}

// ---------------------------------------------------------------------------------
// Owner data

void TCustomListView::SetOwnerData(bool Value) {
  if (Value == FOwnerData) return;
  EndEditCaption(false);
  // Stored rows are cleared before the mode flips, while they are still reported and removed as
  // stored rows.
  FItems->Clear();
  FFocused = nullptr;
  FOwnerData = Value;
  FItems->FOwnerDataCount = 0;
  FOwnerFocus = -1;
  FOwnerSelected = false;
  ItemsChanged();
}

TListItem* TCustomListView::OwnerDataItem(int Index) {
  if (!FItems->FScratch) FItems->FScratch = FItems->NewItem();
  TListItem* item = FItems->FScratch.get();
  // Filling is no change of the view: no repaint, no selection events.
  FFetching = true;
  // Resets the flag on each way out, also when OnData throws; otherwise the view would stop
  // repainting on item changes.
  const auto filled = core::OnScopeExit([this] { FFetching = false; });
  item->FOwnerDataIndex = Index;
  // Written to the field directly, since SetSelected would change the view's own focus. Everything
  // else is emptied so that nothing from the previous row shows through where OnData sets nothing.
  item->FSelected = FOwnerSelected && Index == FOwnerFocus;
  item->FChecked = false;
  item->Data = nullptr;
  item->FCaption.clear();
  item->FSubItems->Clear();
  OwnerDataFetch(item);
  return item;
}

void TCustomListView::OwnerDataFetch(TListItem* Item) {
  if (OnData) OnData(this, Item);
}

// Without a handler, or when it leaves the index alone, the answer is -1 for not found.
int TCustomListView::OwnerDataFind(TItemFind Find, const std::u16string& FindString, int StartIndex, bool Wrap) {
  int index = -1;
  if (OnDataFind)
    OnDataFind(this, Find, typinfo::WideToUtf8(FindString), POINT{0, 0}, nullptr, StartIndex, sdAll, Wrap, index);
  return index;
}

// ---------------------------------------------------------------------------------
// In-place editing

namespace {

// Posted to the view when its editor loses the focus: the edit ends once the focus
// change is over, not inside it.
constexpr UINT kLvEndEditMessage = WM_USER + 0x3A0;

}  // namespace

// The window procedure put on the edit control. It reaches the view through the parent window and
// passes on messages just for the current editor; for any other window the default handling
// applies.
LRESULT ListViewEditorProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* view = dynamic_cast<TCustomListView*>(FindControl(GetParent(h)));
  if (view && view->FEditor == h) return view->EditorMessage(h, msg, wParam, lParam);
  return DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT TCustomListView::EditorMessage(HWND Editor, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Copied first because EndEditCaption clears the field.
  WNDPROC previous = FEditorPrevious;
  switch (Msg) {
    // Asks a dialog to hand over Enter and Escape, which it would otherwise use for its own
    // buttons.
    case WM_GETDLGCODE: return CallWindowProcW(previous, Editor, Msg, WParam, LParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (WParam == VK_RETURN || WParam == VK_ESCAPE) {
        // Enter commits and Escape discards. The editor window is destroyed in this call, so the
        // message must not be passed on to it.
        EndEditCaption(WParam == VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      if (WParam == u'\r' || WParam == 27) return 0;
      break;
    case WM_KILLFOCUS: {
      LRESULT r = CallWindowProcW(previous, Editor, Msg, WParam, LParam);
      // The editor's handle travels with the message, so one that arrives late cannot end a newer
      // edit.
      if (HandleAllocated()) PostMessageW(Handle(), kLvEndEditMessage, 0, reinterpret_cast<LPARAM>(Editor));
      return r;
    }
    default: break;
  }
  return CallWindowProcW(previous, Editor, Msg, WParam, LParam);
}

bool TCustomListView::CanEdit(TListItem* Item) {
  bool allow = true;
  if (OnEditing) OnEditing(this, Item, allow);
  return allow;
}

bool TCustomListView::EditCaption(TListItem* Item) {
  // An edit still open is committed first, since there is one editor at a time.
  EndEditCaption(true);
  if (!Item || FReadOnly || !HandleAllocated()) return false;
  int index = Item->Index();
  if (index < 0 || !CanEdit(Item)) return false;
  EnsureVisible(index);
  RECT r = ItemRect(index);
  // With row select the rectangle spans all columns, but the caption occupies the first alone.
  if (FColumns->Count()) r.right = r.left + FColumns->Items(0)->Width();
  if (FCheckboxes) r.left += kLvCheckSpace;
  r.left += 2;
  std::u16string text = LvWide(Item->Caption());
  // A first column of 100 with check boxes leaves 80 pixels after the offsets of 18 and 2; a
  // column of 50 would leave 30, so the width is raised to 40.
  HWND editor =
      CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left, r.top - 1,
                      std::max<int>(r.right - r.left, 40), r.bottom - r.top + 2, Handle(), nullptr, nullptr, nullptr);
  if (!editor) return false;
  SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  FEditor = editor;
  // An owner-data row is kept by index: the temporary row is refilled meanwhile.
  FEditItem = FOwnerData ? nullptr : Item;
  // The old procedure must be stored before the new one is installed, because EditorMessage
  // forwards to it.
  FEditorPrevious = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(editor, GWLP_WNDPROC));
  SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListViewEditorProc));
  SendMessageW(editor, EM_SETSEL, 0, -1);
  ::SetFocus(editor);
  return true;
}

void TCustomListView::EndEditCaption(bool Commit) {
  if (!FEditor) return;
  // The editor, its row and its text are copied before the fields are cleared. Changing the focus
  // and destroying the window send messages at once, and a nested call then finds no editor and
  // returns.
  HWND editor = FEditor;
  TListItem* item = FEditItem;
  int ownerIndex = FOwnerFocus;
  std::u16string text;
  // An editor whose window went with its parent's has no text to commit.
  if (!IsWindow(editor)) Commit = false;
  if (Commit) {
    int length = GetWindowTextLengthW(editor);
    // Makes room for the terminating null, then shrinks to the characters actually copied.
    text.resize(static_cast<size_t>(length) + 1);
    text.resize(static_cast<size_t>(GetWindowTextW(editor, text.data(), length + 1)));
  }
  FEditor = nullptr;
  FEditItem = nullptr;
  if (IsWindow(editor)) {
    // The original procedure goes back first, so the focus loss and destruction below no longer
    // reach EditorMessage.
    SetWindowLongPtrW(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FEditorPrevious));
    if (GetFocus() == editor && HandleAllocated() && !ComponentState().Contains(csDestroying)) ::SetFocus(Handle());
    DestroyWindow(editor);
  }
  FEditorPrevious = nullptr;
  if (!Commit || ComponentState().Contains(csDestroying)) return;
  Invalidate();
  // The temporary item may have been refilled for another row during the edit, so it is fetched
  // again by index.
  if (FOwnerData) item = ownerIndex >= 0 && ownerIndex < FItems->Count() ? FItems->Items(ownerIndex) : nullptr;
  if (item) Edited(item, text);
}

void TCustomListView::Edited(TListItem* Item, const std::u16string& Text) {
  std::string s = typinfo::WideToUtf8(Text);
  // The handler runs before the caption is set, so Item still has the old one. For an owner-data
  // row SetCaption changes just the temporary item, and the program has to store the text itself.
  if (OnEdited) OnEdited(this, Item, s);
  Item->SetCaption(s);
}

void TCustomListView::DestroyWnd() {
  // Ended before the window goes, because the editor is its child and would be destroyed with it.
  EndEditCaption(false);
  TCustomControl::DestroyWnd();
}

void TCustomListView::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case kLvEndEditMessage:
      // Ends the edit only if the same editor is still open and has not got the focus back in the
      // meantime.
      if (FEditor && reinterpret_cast<HWND>(m.LParam) == FEditor && GetFocus() != FEditor) EndEditCaption(true);
      return;
    case WM_KEYDOWN: {
      int n = FItems->Count();
      if (n == 0) break;
      if (m.WParam == VK_F2) {
        EditCaption(ItemFocused());
        return;
      }
      int at = FOwnerData ? FOwnerFocus : (FFocused ? FFocused->Index() : -1), to = at;
      switch (m.WParam) {
        case VK_UP: to = at - 1; break;
        case VK_DOWN: to = at + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_PRIOR: to = at - VisibleRows(); break;
        case VK_NEXT: to = at + VisibleRows(); break;
        case VK_SPACE:
          // Ctrl+Space toggles the focused row without touching the others.
          if (FMultiSelect && FFocused && !FOwnerData && GetKeyState(VK_CONTROL) < 0) {
            FFocused->SetSelected(!FFocused->Selected());
            return;
          }
          if (FCheckboxes && FFocused && !FOwnerData) FFocused->SetChecked(!FFocused->Checked());
          return;
        default: to = -2; break;
      }
      if (to == -2) break;
      // Ctrl moves only the focus, leaving the selection for Ctrl+Space to change.
      if (FMultiSelect && !FOwnerData && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0) {
        // Moving the anchor too makes a later Shift+arrow extend from here.
        to = std::clamp(to, 0, n - 1);
        FFocused = FItems->Items(to);
        FAnchor = to;
        EnsureVisible(to);
        Invalidate();
        return;
      }
      // Clamping makes Page Down near the end stop at the last row. With Shift the range grows
      // from the anchor.
      MoveFocusTo(std::clamp(to, 0, n - 1), FMultiSelect && !FOwnerData && GetKeyState(VK_SHIFT) < 0);
      return;
    }
    // A wheel delta of 120 moves three rows towards the top, and -240 moves six rows down.
    case WM_MOUSEWHEEL: SetTopIndex(FTop - GET_WHEEL_DELTA_WPARAM(m.WParam) / 120 * 3); return;
    case WM_SETFOCUS:
    // The highlight and focus rectangle depend on the focus, so both changes need a repaint.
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
  // Starts at the top row and stops at the first one wholly below the client area, so a partly
  // visible last row is drawn. The clipping set just before keeps rows off the header.
  for (int i = FTop; i < FItems->Count(); ++i) {
    RECT row = ItemRect(i);
    if (row.top >= c.bottom) break;
    TListItem* item = FItems->Items(i);
    bool sel = item->Selected();
    bool showSel = sel;
    if (showSel) {
      RECT hl = row;
      if (!FRowSelect && FColumns->Count()) hl.right = FColumns->Items(0)->Width();
      // The selection turns from the highlight colour to button grey when the view lacks the
      // focus.
      FillRect(dc, &hl, GetSysColorBrush(Focused() ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    }
    int cx = 0;
    // A list without columns still draws one cell per row, as wide as the client area.
    for (int col = 0; col < std::max(1, FColumns->Count()); ++col) {
      int w = FColumns->Count() ? FColumns->Items(col)->Width() : c.right;
      RECT r{cx, row.top, cx + w, row.bottom};
      if (col == 0 && FCheckboxes) {
        // Centres the box in the row: for a row from 23 to 41 it runs from 25 to 38.
        int top = (row.top + row.bottom - kLvCheckSize) / 2;
        RECT box{cx + 3, top, cx + 3 + kLvCheckSize, top + kLvCheckSize};
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (item->Checked() ? DFCS_CHECKED : 0));
        r.left += kLvCheckSpace;
      }
      bool inSel = showSel && (FRowSelect || col == 0);
      SetTextColor(dc, GetSysColor(inSel && Focused() ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      // Column 0 is the caption and column 1 the first sub-item, hence the shift by one. A row
      // with too few sub-items shows empty cells.
      std::string t =
          col == 0 ? item->Caption() : (col - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(col - 1) : "");
      cell(t, r, FColumns->Count() ? FColumns->Items(col)->Alignment() : taLeftJustify);
      cx += w;
    }
    // Owner-data rows are compared by index, because they share one temporary item and its pointer
    // would not tell them apart.
    if ((FOwnerData ? i == FOwnerFocus : item == FFocused) && Focused()) DrawFocusRect(dc, &row);
  }
}
