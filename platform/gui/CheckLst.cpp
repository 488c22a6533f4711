// TCheckListBox: the per-item check state, enabled state and object kept beside the list box's
// items, and the drawing and clicks of the check boxes.
#include "platform/gui/CheckLst.h"

#include <algorithm>

namespace {

// Each item's data word in the list box window points to a record with its check state, disabled
// flag and object, made when one of these is first set; FStates owns the records. Reads take a
// missing record as unchecked, enabled and without an object. DestroyWnd copies the records by
// index into FSavedStates, and ItemRestored hands the check and enabled states on to the items of
// the next window. Mouse clicks and the space bar go through Toggle, which changes the state and
// then raises OnClickCheck.
constexpr int kCheckWidth = 13;
constexpr int kCheckMargin = 2;

}  // namespace

TCheckListBox::TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
  FStyle = lbOwnerDrawFixed;
  FItemHeight = 16;
}

TCheckListBox::~TCheckListBox() {
  // The window's items go first, telling us of each state record they hold.
  if (HandleAllocated()) DestroyHandle();
}

// Null, possible only with Create false, means the item still has its defaults. A returned pointer
// stays good while FStates grows, since the vector moves the unique_ptrs and not the records, but
// it dies with the item.
TCheckListBox::TItemState* TCheckListBox::ItemState(int Index, bool Create) {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  LRESULT data = SendMessageW(Handle(), LB_GETITEMDATA, static_cast<WPARAM>(Index), 0);
  auto* st = reinterpret_cast<TItemState*>(data);
  if (!st && Create) {
    FStates.push_back(std::make_unique<TItemState>());
    st = FStates.back().get();
    SendMessageW(FHandle, LB_SETITEMDATA, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(st));
  }
  return st;
}

TObject* TCheckListBox::GetItemObject(int Index) {
  TItemState* st = ItemState(Index, false);
  return st ? st->Object : nullptr;
}

void TCheckListBox::SetItemObject(int Index, TObject* Object) { ItemState(Index, true)->Object = Object; }

bool TCheckListBox::Checked(int Index) { return State(Index) == cbChecked; }

void TCheckListBox::SetChecked(int Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }

TCheckBoxState TCheckListBox::State(int Index) {
  TItemState* st = ItemState(Index, false);
  return st ? st->State : cbUnchecked;
}

void TCheckListBox::SetState(int Index, TCheckBoxState Value) {
  TItemState* st = ItemState(Index, true);
  if (st->State == Value) return;
  st->State = Value;
  RECT r = ItemRect(Index);
  InvalidateRect(FHandle, &r, FALSE);
}

bool TCheckListBox::ItemEnabled(int Index) {
  TItemState* st = ItemState(Index, false);
  return !st || !st->Disabled;
}

void TCheckListBox::SetItemEnabled(int Index, bool Value) {
  ItemState(Index, true)->Disabled = !Value;
  RECT r = ItemRect(Index);
  InvalidateRect(FHandle, &r, FALSE);
}

// With FAllowGrayed the round is unchecked, grayed, checked, unchecked; without it a grayed item
// still goes on to checked. An index out of range, such as -1, is ignored here, where ItemState
// would raise.
void TCheckListBox::Toggle(int Index) {
  if (Index < 0 || Index >= Count() || !ItemEnabled(Index)) return;
  TCheckBoxState next = cbUnchecked;
  switch (State(Index)) {
    case cbUnchecked: next = FAllowGrayed ? cbGrayed : cbChecked; break;
    case cbGrayed: next = cbChecked; break;
    case cbChecked: next = cbUnchecked; break;
  }
  SetState(Index, next);
  ClickCheck();
}

void TCheckListBox::ClickCheck() {
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::DrawItem(int Index, RECT Rect, TOwnerDrawState State) {
  HDC dc = Canvas()->Handle();
  // The check box stands on the list's colour, the text on the selection's.
  RECT box{Rect.left + kCheckMargin, Rect.top + (Rect.bottom - Rect.top - kCheckWidth) / 2,
           Rect.left + kCheckMargin + kCheckWidth, 0};
  // In a 16-pixel row at 0,0 the box gets top (16 - 13) / 2 = 1 and bottom 14, and runs from x 2
  // to 15; the text then starts at x 17.
  box.bottom = box.top + kCheckWidth;
  RECT left{Rect.left, Rect.top, box.right + kCheckMargin, Rect.bottom};
  HBRUSH back = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &left, back);
  DeleteObject(back);
  if (Index >= 0 && Index < Count()) {
    // The parameter State hides the method of that name, hence this->.
    TCheckBoxState s = this->State(Index);
    UINT flags = DFCS_BUTTONCHECK | (s != cbUnchecked ? DFCS_CHECKED : 0) |
        (s == cbGrayed || !ItemEnabled(Index) || !Enabled() ? DFCS_INACTIVE : 0);
    DrawFrameControl(dc, &box, DFC_BUTTON, flags);
  }
  RECT text = Rect;
  text.left = left.right;
  if (Index >= 0 && Index < Count() && !ItemEnabled(Index)) Canvas()->Font()->SetColor(clGrayText);
  TCustomListBox::DrawItem(Index, text, State);
}

void TCheckListBox::CreateWnd() {
  TCustomListBox::CreateWnd();
  // Dropped only after the base call, because ItemRestored reads the saved states by old index.
  FSavedStates.clear();
}

void TCheckListBox::ItemRestored(int NewIndex, int OldIndex) {
  // The state goes with its item, wherever a sorted window put it.
  if (OldIndex < 0 || OldIndex >= static_cast<int>(FSavedStates.size())) return;
  const TItemState& saved = FSavedStates[static_cast<size_t>(OldIndex)];
  if (saved.State == cbUnchecked && !saved.Disabled) return;
  TItemState* st = ItemState(NewIndex, true);
  // Only these two fields are written, so an Object already in the record is kept.
  st->State = saved.State;
  st->Disabled = saved.Disabled;
}

void TCheckListBox::DestroyWnd() {
  if (HandleAllocated()) {
    FSavedStates.clear();
    for (int i = 0; i < Count(); ++i) {
      TItemState* st = ItemState(i, false);
      // An item without a record still gets a default entry, which keeps positions in FSavedStates
      // equal to item indexes.
      FSavedStates.push_back(st ? *st : TItemState{});
    }
  }
  TCustomListBox::DestroyWnd();
}

void TCheckListBox::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_DELETEITEM: {
      auto* del = reinterpret_cast<DELETEITEMSTRUCT*>(m.LParam);
      auto* st = reinterpret_cast<TItemState*>(del->itemData);
      // The record is freed with its item. An item that never had one gives a null st, which
      // matches nothing in FStates.
      FStates.erase(std::remove_if(FStates.begin(), FStates.end(), [st](const auto& p) { return p.get() == st; }),
                    FStates.end());
      m.Result = TRUE;
      return;
    }
    case WM_LBUTTONDOWN: {
      TCustomListBox::WndProc(m);
      POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
      int i = ItemAtPos(p, true);
      if (i >= 0) {
        RECT r = ItemRect(i);
        // The strip is 13 + 2 * 2 = 17 pixels wide, the same as DrawItem keeps left of the text,
        // so a click on the caption toggles nothing.
        if (p.x >= r.left && p.x < r.left + kCheckWidth + 2 * kCheckMargin) Toggle(i);
      }
      return;
    }
    case WM_CHAR:
      if (m.WParam == u' ') {
        Toggle(ItemIndex());
        m.Result = 0;
        return;
      }
      break;
    default: break;
  }
  TCustomListBox::WndProc(m);
}
