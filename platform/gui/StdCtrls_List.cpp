// TCustomListBox and TCustomComboBox over the "LISTBOX" and "COMBOBOX" classes.
#include <algorithm>
#include <cwctype>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/StdCtrls.h"

#include "platform/core/Locale.h"

namespace {

std::u16string ListWide(const std::string& s) { return typinfo::Utf8ToWide(s); }
std::string ListUtf8(const std::u16string& s) { return typinfo::WideToUtf8(s); }

std::u16string ListFolded(const std::u16string& t) {
  std::u16string r = t;
  // Folds single UTF-16 units below the surrogate range; surrogates and all units above them stay
  // as they are, so pairs are not damaged. The length does not change.
  for (auto& c : r)
    if (c < 0xD800) c = static_cast<char16_t>(std::towlower(c));
  return r;
}

// Identifiers for the framework's list windows, so the owner-drawing messages that
// carry only an identifier find their way back.
int NextListId() {
  static int next = 0x7000;
  // Runs from 0x7001 to 0x7FFF, then goes on at 0x7000, and so stays within a positive 16-bit
  // number. After 4096 windows the numbers come round again.
  next = next >= 0x7FFF ? 0x7000 : next + 1;
  return next;
}

}  // namespace

// ---------------------------------------------------------------------------------
// TListControlItems

void TListControlItems::CheckIndex(int Index) const {
  // The callers index FSaved or ask the window straight after this, so they rely on Error not
  // returning.
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
}

std::string TListControlItems::Get(int Index) const {
  CheckIndex(Index);
  // The items live in one of two places: in FSaved while there is no window, in the window itself
  // once there is one. CreateWnd and DestroyWnd of the owner carry them across, and each method
  // here has to serve both cases.
  if (!FOwner->HandleAllocated()) return ListUtf8(FSaved[static_cast<size_t>(Index)].text);
  HWND h = FOwner->Handle();
  // The message numbers come from the owner, so the same code drives list boxes and combo boxes.
  const auto& m = FOwner->Msgs();
  LRESULT n = SendMessageW(h, m.GetTextLen, static_cast<WPARAM>(Index), 0);
  // The length leaves out the terminating null, which the window writes all the same, hence one
  // unit more. A negative answer, the error value, is treated as empty text.
  std::u16string t(static_cast<size_t>(std::max<LRESULT>(n, 0)) + 1, u'\0');
  SendMessageW(h, m.GetText, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(std::max<LRESULT>(n, 0)));
  return ListUtf8(t);
}

int TListControlItems::GetCount() const {
  if (!FOwner->HandleAllocated()) return static_cast<int>(FSaved.size());
  return static_cast<int>(SendMessageW(FOwner->Handle(), FOwner->Msgs().GetCount, 0, 0));
}

TObject* TListControlItems::GetObject(int Index) const {
  CheckIndex(Index);
  if (!FOwner->HandleAllocated()) return FSaved[static_cast<size_t>(Index)].object;
  return FOwner->GetItemObject(Index);
}

void TListControlItems::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  if (!FOwner->HandleAllocated()) FSaved[static_cast<size_t>(Index)].object = AObject;
  else FOwner->SetItemObject(Index, AObject);
}

void TListControlItems::Put(int Index, const std::string& S) {
  // The object has to be read before Delete drops the item together with its data. GetObject also
  // checks the index, so a bad one is refused before anything is removed.
  TObject* o = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, o);
}

int TListControlItems::Add(const std::string& S) {
  std::u16string w = ListWide(S);
  if (!FOwner->HandleAllocated()) {
    size_t at = FSaved.size();
    if (FOwner->Sorted()) {
      // Without a window to sort, the place is searched for here. The search passes every entry
      // that is not greater, ignoring case, so a new item lands after its equals: "pear" added to
      // "apple", "Pear" goes to 2, and "banana" goes to 1.
      at = 0;
      while (at < FSaved.size() &&
             CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, FSaved[at].text, w) != CSTR_GREATER_THAN)
        ++at;
    }
    FSaved.insert(FSaved.begin() + static_cast<std::ptrdiff_t>(at), Saved{w, nullptr});
    return static_cast<int>(at);
  }
  LRESULT r = SendMessageW(FOwner->Handle(), FOwner->Msgs().AddString, 0, reinterpret_cast<LPARAM>(w.c_str()));
  // Both window classes report failure, such as lack of space, with negative numbers; other
  // results are the index of the new item.
  if (r < 0) throw EOutOfResources("Out of system resources");
  return static_cast<int>(r);
}

void TListControlItems::Insert(int Index, const std::string& S) {
  // An Index equal to the count is allowed and appends. Unlike Add, this puts the item exactly
  // where it is told, even in a sorted list.
  if (Index < 0 || Index > GetCount()) Error("List index out of bounds (%d)", Index);
  std::u16string w = ListWide(S);
  if (!FOwner->HandleAllocated()) {
    FSaved.insert(FSaved.begin() + Index, Saved{w, nullptr});
    return;
  }
  if (SendMessageW(FOwner->Handle(), FOwner->Msgs().InsertString, static_cast<WPARAM>(Index),
                   reinterpret_cast<LPARAM>(w.c_str())) < 0)
    throw EOutOfResources("Out of system resources");
}

void TListControlItems::Delete(int Index) {
  CheckIndex(Index);
  if (!FOwner->HandleAllocated()) {
    FSaved.erase(FSaved.begin() + Index);
    return;
  }
  SendMessageW(FOwner->Handle(), FOwner->Msgs().DeleteString, static_cast<WPARAM>(Index), 0);
}

void TListControlItems::Clear() {
  FSaved.clear();
  if (FOwner->HandleAllocated()) SendMessageW(FOwner->Handle(), FOwner->Msgs().ResetContent, 0, 0);
}

int TListControlItems::IndexOf(const std::string& S) const {
  // The class's own search ignores case, as the framework's list does.
  std::u16string w = ListFolded(ListWide(S));
  // Compares whole texts from the front and returns the first match, or -1. With a window, each
  // step fetches the item by messages, so the cost grows with the length of the list.
  for (int i = 0; i < GetCount(); ++i)
    if (ListFolded(ListWide(Get(i))) == w) return i;
  return -1;
}

// ---------------------------------------------------------------------------------
// TCustomListControl

TCustomListControl::TCustomListControl(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TListControlItems>(this)),
      FCanvas(std::make_unique<TControlCanvas>()), FBrush(std::make_unique<TBrush>()) {
  FCanvas->SetControl(this);
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
}

TCustomListControl::~TCustomListControl() { FCanvas->FreeHandle(); }

int TCustomListControl::ItemIndex() {
  // FSavedIndex stands in for the window's selection while there is no window; CreateWnd applies
  // it.
  if (!HandleAllocated()) return FSavedIndex;
  return static_cast<int>(SendMessageW(Handle(), Msgs().GetCurSel, 0, 0));
}

void TCustomListControl::SetItemIndex(int Value) {
  if (!HandleAllocated()) {
    FSavedIndex = Value;
    return;
  }
  SendMessageW(Handle(), Msgs().SetCurSel, static_cast<WPARAM>(Value), 0);
}

void TCustomListControl::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  // Sorting is a creation style. The rebuild saves the items and adds them again, and with the
  // style set the new window sorts them as they come in.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListControl::SetItemHeight(int Value) {
  // Heights of zero or less are ignored, not clamped.
  if (Value <= 0 || FItemHeight == Value) return;
  FItemHeight = Value;
  // Only an owner-drawn list is given this height, so for others the number is just kept.
  if (HandleAllocated() && IsOwnerDrawn()) RecreateWnd();
}

TObject* TCustomListControl::GetItemObject(int Index) {
  return reinterpret_cast<TObject*>(SendMessageW(Handle(), Msgs().GetItemData, static_cast<WPARAM>(Index), 0));
}

void TCustomListControl::SetItemObject(int Index, TObject* Object) {
  SendMessageW(Handle(), Msgs().SetItemData, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Object));
}

void TCustomListControl::CreateWnd() {
  TWinControl::CreateWnd();
  SetWindowLongPtrW(FHandle, GWLP_ID, NextListId());
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  // Sent before the items go in, so that the height is in force when they are added.
  if (IsOwnerDrawn()) SendMessageW(FHandle, Msgs().SetItemHeight, 0, FItemHeight);
  // The items kept while there was no window go into it.
  std::vector<TListControlItems::Saved> saved;
  // Empties FSaved before the window is filled, so the items are not held in both places.
  saved.swap(FItems->FSaved);
  for (size_t k = 0; k < saved.size(); ++k) {
    const auto& item = saved[k];
    // The window picks the place, so i may differ from k in a sorted list. Saved "b" and "a" are
    // both placed at 0, the second pushing the first down; i therefore holds only until the next
    // item is added.
    LRESULT i = SendMessageW(FHandle, Msgs().AddString, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    // An item the window refuses is skipped and the rest still go in.
    if (i < 0) continue;
    if (item.object) SetItemObject(static_cast<int>(i), item.object);
    // Tells the derived class where the saved item k now stands, in case it keeps more for each
    // item.
    ItemRestored(static_cast<int>(i), static_cast<int>(k));
  }
  if (FSavedIndex >= 0) SendMessageW(FHandle, Msgs().SetCurSel, static_cast<WPARAM>(FSavedIndex), 0);
  // The window holds the selection from here on; DestroyWnd fills this in again.
  FSavedIndex = -1;
}

void TCustomListControl::DestroyWnd() {
  if (FHandle) {
    int n = FItems->Count();
    std::vector<TListControlItems::Saved> saved;
    // Text and object are copied while the window still lives, since it owns both the strings and
    // the item data.
    for (int i = 0; i < n; ++i) saved.push_back({ListWide(FItems->Get(i)), GetItemObject(i)});
    FSavedIndex = ItemIndex();
    TWinControl::DestroyWnd();
    // Handed over after the window has gone. Until then Get and Count answer from the window, and
    // from here on they answer from FSaved.
    FItems->FSaved = std::move(saved);
    return;
  }
  TWinControl::DestroyWnd();
}

void TCustomListControl::DrawItem(int Index, RECT Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  if (Index >= 0 && Index < FItems->Count()) {
    std::u16string t = ListWide(FItems->Get(Index));
    // The fill above needs the solid brush. Clearing the style afterwards keeps the text from
    // painting a background of its own, and CNDrawItem assigns the brush afresh for the next item.
    FCanvas->Brush()->SetStyle(bsClear);
    TextOutW(FCanvas->Handle(), Rect.left + 2, Rect.top, t.c_str(), static_cast<int>(t.size()));
  }
}

void TCustomListControl::MeasureItem(int Index, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TCustomListControl::CNDrawItem(TMessage& m) {
  auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
  TOwnerDrawState state;
  if (di->itemState & ODS_SELECTED) state.Include(odSelected);
  if (di->itemState & ODS_GRAYED) state.Include(odGrayed);
  if (di->itemState & ODS_DISABLED) state.Include(odDisabled);
  if (di->itemState & ODS_CHECKED) state.Include(odChecked);
  if (di->itemState & ODS_FOCUS) state.Include(odFocused);
  if (di->itemState & ODS_COMBOBOXEDIT) state.Include(odComboBoxEdit);
  // Lets go of any device context the canvas still holds before it borrows the one that came with
  // the message.
  FCanvas->FreeHandle();
  FCanvas->SetHandle(di->hDC);
  FCanvas->Font()->Assign(Font());
  FCanvas->Brush()->Assign(FBrush.get());
  // The ordinary colours are set for each item, because the canvas may still carry the highlight,
  // or changes made by OnDrawItem, from the item before.
  FCanvas->Brush()->SetColor(Color());
  if (state.Contains(odSelected)) {
    FCanvas->Brush()->SetColor(clHighlight);
    FCanvas->Font()->SetColor(clHighlightText);
  }
  // The system sends an item number of all ones when there is no item to draw, as in an empty
  // list. The cast turns it into -1, which DrawItem answers by filling the background only.
  int index = static_cast<int>(di->itemID);
  DrawItem(index, di->rcItem, state);
  // Drawn last so that the item's own painting doesn't cover it. DrawFocusRect inverts pixels, so
  // a second call on the same rectangle would wipe it out.
  if (state.Contains(odFocused)) DrawFocusRect(di->hDC, &di->rcItem);
  // The device context belongs to the sender and is good for this message only, so the canvas must
  // not keep it.
  FCanvas->SetHandle(nullptr);
  m.Result = TRUE;
}

void TCustomListControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_DRAWITEM: CNDrawItem(m); return;
    case CN_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
      int h = FItemHeight;
      MeasureItem(static_cast<int>(mi->itemID), h);
      // A handler may leave zero or a negative height, which would become a huge number once
      // unsigned; at least 1 goes back to the window.
      mi->itemHeight = static_cast<UINT>(std::max(1, h));
      m.Result = TRUE;
      return;
    }
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: m.Result = ControlColorAnswer(this, m, FBrush.get()); return;
    case CM_FONTCHANGED:
      TWinControl::WndProc(m);
      if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
      return;
    default: break;
  }
  TWinControl::WndProc(m);
}

// ---------------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* AOwner) : TCustomListControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks};
  FWidth = 121;
  FHeight = 97;
}

TCustomListBox::~TCustomListBox() = default;

const TCustomListControl::Messages& TCustomListBox::Msgs() const {
  // The values are matched to the fields of Messages by position, so this order must follow the
  // declaration and agree with the combo box's table. One table serves all list boxes.
  static const Messages m{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
                          LB_GETTEXT,   LB_GETTEXTLEN,   LB_GETITEMDATA,  LB_SETITEMDATA,  LB_FINDSTRINGEXACT,
                          LB_GETCURSEL, LB_SETCURSEL,    LB_SETITEMHEIGHT};
  return m;
}

void TCustomListBox::CreateParams(TCreateParams& Params) {
  TCustomListControl::CreateParams(Params);
  CreateSubClass(Params, "LISTBOX");
  Params.Style |= WS_HSCROLL | WS_VSCROLL | LBS_HASSTRINGS | LBS_NOTIFY;
  if (FSorted) Params.Style |= LBS_SORT;
  // FExtendedSelect picks between the two kinds of multiple selection and has no effect without
  // FMultiSelect, which is why its setter rebuilds the window only when both matter.
  if (FMultiSelect) Params.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (FStyle == lbOwnerDrawFixed) Params.Style |= LBS_OWNERDRAWFIXED;
  if (FStyle == lbOwnerDrawVariable) Params.Style |= LBS_OWNERDRAWVARIABLE;
  if (FColumns > 0) Params.Style |= LBS_MULTICOLUMN;
  if (!FIntegralHeight) Params.Style |= LBS_NOINTEGRALHEIGHT;
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
  // A column list scrolls sideways only.
  if (FColumns > 0) Params.Style &= ~WS_VSCROLL;
  else Params.Style &= ~WS_HSCROLL;
}

void TCustomListBox::CreateWnd() {
  TCustomListControl::CreateWnd();
  if (FColumns > 0)
    SendMessageW(FHandle, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, ClientWidth() / FColumns)), 0);
  // The inherited CreateWnd has put the items in by now; an empty list could not be scrolled to
  // this one.
  if (FSavedTop > 0) SendMessageW(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(FSavedTop), 0);
  FSavedTop = 0;
}

void TCustomListBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TCustomListControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (HandleAllocated() && FColumns > 0)
    SendMessageW(FHandle, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, ClientWidth() / FColumns)), 0);
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool Value) {
  if (FExtendedSelect == Value) return;
  FExtendedSelect = Value;
  if (HandleAllocated() && FMultiSelect) RecreateWnd();
}

void TCustomListBox::SetColumns(int Value) {
  Value = std::max(0, Value);
  if (FColumns == Value) return;
  // The column style is fixed at creation, so only going to or from 0 rebuilds the window: 0 to 3
  // does, 3 to 2 just sends a new width. This also means the division below cannot meet a zero.
  bool recreate = (FColumns == 0) != (Value == 0);
  FColumns = Value;
  if (!HandleAllocated()) return;
  if (recreate) RecreateWnd();
  else SendMessageW(FHandle, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(std::max(1, ClientWidth() / FColumns)), 0);
}

void TCustomListBox::SetIntegralHeight(bool Value) {
  if (FIntegralHeight == Value) return;
  FIntegralHeight = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  if (HandleAllocated()) RecreateWnd();
}

int TCustomListBox::ItemIndex() {
  if (!HandleAllocated()) return FSavedIndex;
  if (FMultiSelect) {
    // The caret index is no guide in an empty list, where the window may still answer 0, so the
    // count is asked first.
    if (Count() == 0) return -1;
    return static_cast<int>(SendMessageW(FHandle, LB_GETCARETINDEX, 0, 0));
  }
  return static_cast<int>(SendMessageW(FHandle, LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int Value) {
  if (!HandleAllocated() || !FMultiSelect) {
    TCustomListControl::SetItemIndex(Value);
    return;
  }
  // With multiple selection the index means the item with the focus. Moving it selects nothing;
  // SetSelected does that.
  SendMessageW(FHandle, LB_SETCARETINDEX, static_cast<WPARAM>(Value), 0);
}

bool TCustomListBox::Selected(int Index) {
  LRESULT r = SendMessageW(Handle(), LB_GETSEL, static_cast<WPARAM>(Index), 0);
  // LB_GETSEL gives a negative number for an index out of range, so no check is needed beforehand.
  if (r < 0) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return r != 0;
}

void TCustomListBox::SetSelected(int Index, bool Value) {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  if (FMultiSelect) {
    SendMessageW(Handle(), LB_SETSEL, Value, Index);
  } else if (Value) {
    SetItemIndex(Index);
  } else if (ItemIndex() == Index) {
    SetItemIndex(-1);
  }
}

int TCustomListBox::SelCount() {
  // LB_GETSELCOUNT is an error for a single-selection list, so the count is worked out from the
  // index.
  if (!FMultiSelect) return ItemIndex() >= 0 ? 1 : 0;
  return static_cast<int>(SendMessageW(Handle(), LB_GETSELCOUNT, 0, 0));
}

int TCustomListBox::TopIndex() {
  if (!HandleAllocated()) return FSavedTop;
  return static_cast<int>(SendMessageW(FHandle, LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(int Value) {
  if (!HandleAllocated()) {
    FSavedTop = Value;
    return;
  }
  SendMessageW(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(Value), 0);
}

int TCustomListBox::ItemAtPos(POINT Pos, bool Existing) {
  LRESULT r = SendMessageW(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(Pos.x, Pos.y));
  int i = LOWORD(r);
  // A high word of 0 means the point hit the list's own area, and the low word is the item.
  // Otherwise the answer is -1 if an existing item is demanded, else one past the item the window
  // named, 5 for 4, or 0 in an empty list.
  if (HIWORD(r) == 0) return i;
  return Existing ? -1 : (Count() == 0 ? 0 : i + 1);
}

RECT TCustomListBox::ItemRect(int Index) {
  RECT r{};
  SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&r));
  return r;
}

void TCustomListBox::ClearSelection() {
  // An index of -1 applies the change to all items at once.
  if (FMultiSelect) SendMessageW(Handle(), LB_SETSEL, FALSE, -1);
  else SetItemIndex(-1);
}

void TCustomListBox::SelectAll() {
  if (FMultiSelect) SendMessageW(Handle(), LB_SETSEL, TRUE, -1);
}

void TCustomListBox::DeleteSelected() {
  if (FMultiSelect) {
    // Goes from the last item to the first, because each deletion moves the items after it up by
    // one. Going forward would skip the neighbour of every deleted item.
    for (int i = Count() - 1; i >= 0; --i)
      if (Selected(i)) FItems->Delete(i);
  } else if (int i = ItemIndex(); i >= 0) {
    FItems->Delete(i);
  }
}

void TCustomListBox::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    switch (HIWORD(m.WParam)) {
      // A notification comes when the user changes the selection; LB_SETCURSEL from SetItemIndex
      // does not send one, so code that sets the index raises no Click.
      case LBN_SELCHANGE: Click(); break;
      case LBN_DBLCLK: DblClick(); break;
      default: break;
    }
    return;
  }
  // The double click event comes from the notification above.
  if (m.Msg == WM_LBUTTONDBLCLK) {
    // The window's own handling runs first, and it is this that sends LBN_DBLCLK. The mouse-down
    // event follows, marked as a double click.
    DefaultHandler(m);
    DoMouseDown(m, mbLeft, {ssDouble});
    return;
  }
  TCustomListControl::WndProc(m);
}

// ---------------------------------------------------------------------------------
// TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TCustomListControl(AOwner) {
  FControlStyle = TControlStyle{csSetCaption, csDoubleClicks, csFixedHeight};
  FWidth = 145;
  FHeight = 21;
}

TCustomComboBox::~TCustomComboBox() = default;

const TCustomListControl::Messages& TCustomComboBox::Msgs() const {
  static const Messages m{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
                          CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETITEMDATA,  CB_SETITEMDATA,  CB_FINDSTRINGEXACT,
                          CB_GETCURSEL, CB_SETCURSEL,    CB_SETITEMHEIGHT};
  return m;
}

// Both owner-drawn styles build on the drop-down list and so have no edit field. The zero at the
// end is for a value outside the enumeration.
DWORD ComboBoxStyleFlags(TComboBoxStyle Style) {
  switch (Style) {
    case csDropDown: return CBS_DROPDOWN;
    case csSimple: return CBS_SIMPLE;
    case csDropDownList: return CBS_DROPDOWNLIST;
    case csOwnerDrawFixed: return CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
    case csOwnerDrawVariable: return CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE;
  }
  return 0;
}

void TCustomComboBox::CreateParams(TCreateParams& Params) {
  TCustomListControl::CreateParams(Params);
  CreateSubClass(Params, "COMBOBOX");
  Params.Style |= CBS_HASSTRINGS | CBS_AUTOHSCROLL | ComboBoxStyleFlags(FStyle);
  if (FSorted) Params.Style |= CBS_SORT;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
  // The window's height is the list's when it drops.
  Params.Height = FHeight + FDropDownCount * std::max(FItemHeight, 13) + 2;
}

// The edit inside a combo box is a window of its own: without this its keys would never
// reach the combo box's key events, nor a form that previews its controls' keys.
namespace {
// The combo box class's own edit procedure, the same for every combo box; kept here too, as
// the edit may outlive the control (it goes with the combo box's window).
WNDPROC gComboEditProc = nullptr;
}  // namespace

LRESULT ComboBoxEditKeys(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // FindControl goes by the edit's parent, the combo box window. The result is null if that is no
  // longer a combo box control, and every use below allows for it.
  auto* combo = dynamic_cast<TCustomComboBox*>(FindControl(GetParent(h)));
  // The control's own record comes first; the shared one lets messages through when the control
  // has gone or has cleared its record.
  const WNDPROC previous = combo && combo->FEditPrevious ? combo->FEditPrevious : gComboEditProc;
  if (!previous) return DefWindowProcW(h, msg, wParam, lParam);
  if (combo && (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR)) {
    TMessage m{msg, wParam, lParam, 0};
    const bool handled = msg == WM_KEYDOWN ? combo->DoKeyDown(m)
        : msg == WM_KEYUP                  ? combo->DoKeyUp(m)
                                           : combo->DoKeyPress(m);
    // A handled key stops here and never reaches the edit.
    if (handled) return 0;
    // The key events may replace the key or character, so the edit gets what they left in the
    // message.
    wParam = m.WParam;
  }
  if (msg == WM_NCDESTROY) {
    // The last message the edit gets: the original procedure is put back and the control's record
    // cleared, so that a rebuilt window starts afresh in CreateWnd. The local copy still serves
    // the call below.
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    if (combo) combo->FEditPrevious = nullptr;
  }
  return CallWindowProcW(previous, h, msg, wParam, lParam);
}

void TCustomComboBox::CreateWnd() {
  FCreatingCombo = true;
  // A copy taken before creation, so that nothing that happens to FText on the way can alter what
  // is put into the field.
  std::string text = FText;
  {
    // Lowers the flag only if creation throws. On success it stays up until the text is in, since
    // WndProc drops the notifications while it is raised.
    auto failed = core::OnScopeFailure([this] { FCreatingCombo = false; });
    TCustomListControl::CreateWnd();
  }
  if (FMaxLength > 0) SendMessageW(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
  if (FStyle == csDropDown || FStyle == csSimple) {
    std::u16string w = ListWide(text);
    // A restored selection has already filled the field, so the saved text is used only when no
    // item is chosen.
    if (ItemIndex() < 0) SendMessageW(FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
  FCreatingCombo = false;
  if (HWND edit = EditHandle()) {
    // Done anew for each window, as the edit is made with it. The old procedure must be recorded
    // before the new one goes in, because ComboBoxEditKeys passes everything on to it. Styles
    // without an edit skip this.
    FEditPrevious = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
    if (!gComboEditProc) gComboEditProc = FEditPrevious;
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboBoxEditKeys));
  }
  UpdateBounds();
}

void TCustomComboBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // A drop-down combo box's height is its field's.
  if (HandleAllocated() && FStyle != csSimple) {
    RECT r;
    GetWindowRect(FHandle, &r);
    // The requested height is replaced by the window's present one, so callers can change position
    // and width only. The simple style, with its list in view, takes the height as given.
    AHeight = r.bottom - r.top;
  }
  TCustomListControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  if (HandleAllocated()) RecreateWnd();
}

// The count enters the height worked out in CreateParams, so it is used when a window is made.
void TCustomComboBox::SetDropDownCount(int Value) { FDropDownCount = std::max(1, Value); }

bool TCustomComboBox::DroppedDown() { return SendMessageW(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0; }
void TCustomComboBox::SetDroppedDown(bool Value) { SendMessageW(Handle(), CB_SHOWDROPDOWN, Value, 0); }

void TCustomComboBox::SetMaxLength(int Value) {
  FMaxLength = std::max(0, Value);
  if (HandleAllocated()) SendMessageW(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

int TCustomComboBox::SelStart() {
  DWORD a = 0, b = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return static_cast<int>(a);
}

void TCustomComboBox::SetSelStart(int Value) { SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(Value, Value)); }

int TCustomComboBox::SelLength() {
  DWORD a = 0, b = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return static_cast<int>(b - a);
}

void TCustomComboBox::SetSelLength(int Value) {
  int start = SelStart();
  // This message packs start and end into one 16-bit half each: start 2 and length 3 are sent as 2
  // and 5.
  SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start + Value));
}

// An end of 0xFFFF is -1 in 16 bits, which means up to the end of the text.
void TCustomComboBox::SelectAll() { SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF)); }

HWND TCustomComboBox::EditHandle() {
  if (!HandleAllocated()) return nullptr;
  return GetDlgItem(FHandle, kComboEditId);
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
  // OnSelect takes the place of OnChange: a choice from the list raises OnChange only if no
  // OnSelect handler is set.
  if (OnSelect) OnSelect(this);
  else Change();
}

void TCustomComboBox::WndProc(TMessage& m) {
  // While the list is dropped, Return and Esc close it: no shortcut of the form takes them.
  if (m.Msg == CN_KEYDOWN && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) && HandleAllocated() && DroppedDown()) {
    m.Result = 0;
    return;
  }
  if (m.Msg == CN_COMMAND) {
    // Filling the new window makes it report changes that nobody made; they are dropped until
    // CreateWnd has finished.
    if (FCreatingCombo) return;
    switch (HIWORD(m.WParam)) {
      case CBN_EDITCHANGE: Change(); break;
      case CBN_SELCHANGE:
        // The field shows the choice before the events run.
        if (ItemIndex() >= 0) FText = FItems->Get(ItemIndex());
        // Click comes before Select, and both find FText already set to the chosen item.
        Click();
        Select();
        break;
      case CBN_DROPDOWN:
        if (OnDropDown) OnDropDown(this);
        break;
      case CBN_CLOSEUP:
        if (OnCloseUp) OnCloseUp(this);
        break;
      default: break;
    }
    return;
  }
  TCustomListControl::WndProc(m);
}
