// TUniCustomComboBox, TUniCustomListBox and their items.
#include <algorithm>

#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"
#include "uni/UniForms.h"
#include "uni/UniGraphics.h"
#include "uni/UniStdCtrls.h"

namespace {

constexpr const char* kUnableToInsert = "Unable to insert a line";

LRESULT ItemSend(HWND Window, UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0) {
  return SendMessageW(Window, Msg, WParam, LParam);
}

// Where a sorted control's window would put an item: after those not greater, case ignored.
int SortedPlace(const TUniStringList& Items, const std::u16string& S) {
  // Equal items are passed over too: "apple" put into "Apple", "pear" gets place 1, and an empty
  // list gives 0.
  int at = 0;
  while (at < Items.Count() &&
         CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Items.Strings(at), S) != CSTR_GREATER_THAN)
    ++at;
  return at;
}

}  // namespace

// ---------------------------------------------------------------------------------
// TUniListControlStrings

HWND TUniListControlStrings::Window() const { return FControl->HandleAllocated() ? FControl->Handle() : nullptr; }

// Made at the first use, even from const methods. A null FKept therefore means that nothing waits
// to be restored, which RestoreItems relies on.
TUniStringList& TUniListControlStrings::Kept() const {
  if (!FKept) FKept = std::make_unique<TUniStringList>();
  return *FKept;
}

// GetCount asks the window or the kept list, whichever is in use, so the same check serves both
// states.
void TUniListControlStrings::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
}

bool TUniListControlStrings::WindowText(HWND Window, int Index, std::u16string& Text) const {
  LRESULT n = ItemSend(Window, FMsgs.GetTextLen, static_cast<WPARAM>(Index));
  if (n < 0) return false;
  // One unit more than the length, because the window also writes the terminating null.
  Text.assign(static_cast<std::size_t>(n) + 1, u'\0');
  LRESULT got = ItemSend(Window, FMsgs.GetText, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Text.data()));
  if (got < 0) return false;
  // The length message may report more than the text really has, so the smaller count wins; this
  // also drops the terminating null.
  Text.resize(static_cast<std::size_t>(std::min(got, n)));
  return true;
}

int TUniListControlStrings::GetCount() const {
  if (HWND h = Window()) return static_cast<int>(ItemSend(h, FMsgs.GetCount));
  return Kept().Count();
}

TObject* TUniListControlStrings::GetObject(int Index) const {
  CheckIndex(Index);
  // The window keeps the object's pointer as the item's data; it does not own the object.
  if (HWND h = Window()) return reinterpret_cast<TObject*>(ItemSend(h, FMsgs.GetItemData, static_cast<WPARAM>(Index)));
  return Kept().Objects(Index);
}

void TUniListControlStrings::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  if (HWND h = Window()) ItemSend(h, FMsgs.SetItemData, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(AObject));
  else Kept().PutObject(Index, AObject);
}

int TUniListControlStrings::Add(const std::u16string& S) {
  if (HWND h = Window()) {
    // The window chooses the place itself if it is sorted and returns it; a negative result means
    // an error or no memory left.
    LRESULT r = ItemSend(h, FMsgs.AddString, 0, reinterpret_cast<LPARAM>(S.c_str()));
    if (r < 0) throw EOutOfResources(kUnableToInsert);
    return static_cast<int>(r);
  }
  // Without a window the sorting has to be done here, so that the index returned means the same as
  // it would with one.
  int at = FControl->Sorted() ? SortedPlace(Kept(), S) : Kept().Count();
  Kept().Insert(at, S);
  return at;
}

void TUniListControlStrings::Insert(int Index, const std::u16string& S) {
  if (HWND h = Window()) {
    // Unlike adding, this message puts the item at the given index even in a sorted control.
    if (ItemSend(h, FMsgs.InsertString, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(S.c_str())) < 0)
      throw EOutOfResources(kUnableToInsert);
    return;
  }
  Kept().Insert(Index, S);
}

void TUniListControlStrings::Delete(int Index) {
  CheckIndex(Index);
  if (HWND h = Window()) ItemSend(h, FMsgs.DeleteString, static_cast<WPARAM>(Index));
  else Kept().Delete(Index);
}

int TUniListControlStrings::IndexOf(const std::u16string& S) const {
  if (HWND h = Window()) {
    // A start of -1 searches the whole list from the first item. The window compares whole strings
    // and ignores case.
    LRESULT r = ItemSend(h, FMsgs.FindStringExact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(S.c_str()));
    return r < 0 ? -1 : static_cast<int>(r);
  }
  return TUniStrings::IndexOf(S);
}

void TUniListControlStrings::Clear() {
  if (HWND h = Window()) ItemSend(h, FMsgs.ResetContent);
  else Kept().Clear();
}

// Has to run while the window still exists, as the texts and objects are read from it. The copy is
// built apart and only then put into FKept, so a failure halfway leaves the earlier state alone.
void TUniListControlStrings::KeepItems() {
  auto copy = std::make_unique<TUniStringList>();
  for (int i = 0; i < GetCount(); ++i) copy->AddObject(Get(i), GetObject(i));
  FKept = std::move(copy);
}

void TUniListControlStrings::RestoreItems() {
  if (!FKept) return;
  // Taken out of FKept first, so that after a successful restore the copy is freed and the window
  // alone holds the items. This needs the new window to exist already.
  std::unique_ptr<TUniStringList> kept = std::move(FKept);
  // If filling the window throws, the copy goes back into FKept and the items are not lost.
  auto failed = core::OnScopeFailure([&] { FKept = std::move(kept); });
  Assign(kept.get());
}

// ---------------------------------------------------------------------------------
// TUniComboBoxStrings

namespace {
// The values are matched to the structure's fields by position, so both tables must list their
// messages in the same order: add, insert, delete, reset, count, text, text length, get data, set
// data, find.
const TUniListControlStrings::Messages kComboMessages{
    CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
    CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETITEMDATA,  CB_SETITEMDATA,  CB_FINDSTRINGEXACT};
const TUniListControlStrings::Messages kListMessages{
    LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,
    LB_GETTEXT,   LB_GETTEXTLEN,   LB_GETITEMDATA,  LB_SETITEMDATA,  LB_FINDSTRINGEXACT};
}  // namespace

TUniComboBoxStrings::TUniComboBoxStrings(TUniCustomComboBox* Combo) : TUniListControlStrings(Combo, kComboMessages) {}

std::u16string TUniComboBoxStrings::Get(int Index) const {
  std::u16string text;
  // A bad index gives an empty string here, where the list box raises an error.
  if (HWND h = Window()) return WindowText(h, Index, text) ? text : u"";
  return Index >= 0 && Index < Kept().Count() ? Kept().Strings(Index) : std::u16string();
}

void TUniComboBoxStrings::Clear() {
  // Without a window only the kept items have to go; there is no field whose text could be lost.
  if (!Window()) {
    TUniListControlStrings::Clear();
    return;
  }
  // Emptying the list empties the field too; the text stays what it was.
  std::u16string text = ControlWideText(FControl);
  TUniListControlStrings::Clear();
  SetControlWideText(FControl, text);
  FControl->Invalidate();
}

// ---------------------------------------------------------------------------------
// TUniCustomComboBox

TUniCustomComboBox::TUniCustomComboBox(TComponent* AOwner)
    : TUniWinControlPart<TCustomComboBox>(AOwner), FItems(std::make_unique<TUniComboBoxStrings>(this)) {
  UniApplication();
}

TUniCustomComboBox::~TUniCustomComboBox() = default;

void TUniCustomComboBox::AddItem(const std::u16string& Item, TObject* AObject) { FItems->AddObject(Item, AObject); }

void TUniCustomComboBox::CreateWnd() {
  // The framework selects its saved index in the new, still empty window and forgets it.
  const int index = FSavedIndex;
  TUniWinControlPart<TCustomComboBox>::CreateWnd();
  // Only now is there a window to fill; both the selection and the kept text build on these items.
  FItems->RestoreItems();
  // The selection first: choosing an item shows its text, and a text typed over it
  // afterwards is what the old window's field showed.
  if (index != -1 && FItems->Count() > 0) SetItemIndex(std::min(index, FItems->Count() - 1));
  if (FKeptText) SetControlWideText(this, *FKeptText);
  // Used once: a text left here would overwrite a newer one the next time the window is created.
  FKeptText.reset();
}

void TUniCustomComboBox::DestroyWnd() {
  // Nothing is saved if there is no window to read, if the control is going away for good or if
  // the list is empty.
  if (!HandleAllocated() || ComponentState().Contains(csDestroying) || FItems->Count() == 0) {
    TUniWinControlPart<TCustomComboBox>::DestroyWnd();
    return;
  }
  // Index, text and items all come from the window, so they are read before the base class
  // destroys it.
  const int index = ItemIndex();
  std::u16string text = ControlWideText(this);
  FItems->KeepItems();
  TUniWinControlPart<TCustomComboBox>::DestroyWnd();
  TCustomListControl::Items()->Clear();  // the framework's 8-bit copy is not needed
  // Stored after the base class has finished, so that nothing it does on the way can replace the
  // values CreateWnd will read.
  FSavedIndex = index;
  FKeptText = std::move(text);
}

void TUniCustomComboBox::WndProc(TMessage& Message) {
  // Selections reported while the window is still being created are left to the base class and do
  // not raise the events here.
  if (Message.Msg == CN_COMMAND && HIWORD(Message.WParam) == CBN_SELCHANGE && !FCreatingCombo) {
    // The text is the chosen item's before the events run; then click, then change.
    if (int i = ItemIndex(); i >= 0) SetText(FItems->Get(i));
    Click();
    Change();
    // The base class must not see the message as well, or it would handle the same selection a
    // second time.
    return;
  }
  if (Message.Msg == WM_CHAR && Message.WParam == 0) return;  // nothing to type
  TUniWinControlPart<TCustomComboBox>::WndProc(Message);
}

void TUniCustomComboBox::DrawItem(int Index, RECT Rect, TOwnerDrawState State) {
  // A handler takes over the whole drawing, the background included.
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  // A negative index means there is no item to show, so the background alone is drawn.
  if (Index < 0) return;
  // Cleared after the fill, so that the text is drawn without a background of its own.
  FCanvas->Brush()->SetStyle(bsClear);
  WideCanvasTextOut(FCanvas.get(), Rect.left + 2, Rect.top, FItems->Get(Index));
}

// ---------------------------------------------------------------------------------
// TUniListBoxStrings

TUniListBoxStrings::TUniListBoxStrings(TUniCustomListBox* List) : TUniListControlStrings(List, kListMessages) {}

std::u16string TUniListBoxStrings::Get(int Index) const {
  HWND h = Window();
  if (!h) return Kept().Strings(Index);
  // WindowText reports any failure in the same way, so the index is tested first: a bad one raises
  // an error, and only another failure gives an empty string.
  if (ItemSend(h, LB_GETTEXTLEN, static_cast<WPARAM>(Index)) < 0) Error("List index out of bounds (%d)", Index);
  std::u16string text;
  return WindowText(h, Index, text) ? text : u"";
}

void TUniListBoxStrings::Put(int Index, const std::u16string& S) {
  CheckIndex(Index);
  if (!Window()) {
    Kept().Put(Index, S);
    return;
  }
  // A list box has no message to change an item's text, so the item is deleted and inserted again.
  // That loses the selection and the object, and both are put back afterwards.
  const int selected = FControl->ItemIndex();
  TObject* data = GetObject(Index);
  // Windows sends WM_DELETEITEM for a deleted item whose data is not zero. Clearing the data first
  // keeps the object, which is still in use, from being reported as discarded.
  PutObject(Index, nullptr);
  Delete(Index);
  Insert(Index, S);
  PutObject(Index, data);
  FControl->SetItemIndex(selected);
}

void TUniListBoxStrings::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  BeginUpdate();
  // Ends the update even if one of the calls below throws; otherwise the list would stay in its
  // updating state.
  const auto ended = core::OnScopeExit([this] { EndUpdate(); });
  const int selected = FControl->ItemIndex();
  // Both items are read in full before either is written, since the first Put already overwrites
  // one of them.
  std::u16string s1 = Get(Index1), s2 = Get(Index2);
  TObject *o1 = GetObject(Index1), *o2 = GetObject(Index2);
  Put(Index1, s2);
  Put(Index2, s1);
  // Put keeps the object that was at its index, so the objects have to be exchanged separately.
  PutObject(Index1, o2);
  PutObject(Index2, o1);
  // The selection follows the item, not the place: with "a", "b" and 0 selected, the list becomes
  // "b", "a" with 1 selected, which is still "a".
  if (selected == Index1) FControl->SetItemIndex(Index2);
  else if (selected == Index2) FControl->SetItemIndex(Index1);
}

void TUniListBoxStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  // The new index must be that of an existing item, so after the deletion it is at most the number
  // of items left, which is still a valid place to insert.
  CheckIndex(NewIndex);
  BeginUpdate();
  const auto ended = core::OnScopeExit([this] { EndUpdate(); });
  std::u16string s = Get(CurIndex);
  TObject* data = GetObject(CurIndex);
  PutObject(CurIndex, nullptr);
  Delete(CurIndex);
  // NewIndex is the item's final place, with no correction for the deletion: moving 0 to 2 in "a",
  // "b", "c" leaves "b", "c", and inserting at 2 gives "b", "c", "a".
  Insert(NewIndex, s);
  PutObject(NewIndex, data);
}

// ---------------------------------------------------------------------------------
// TUniCustomListBox

TUniCustomListBox::TUniCustomListBox(TComponent* AOwner)
    : TUniWinControlPart<TCustomListBox>(AOwner), FItems(std::make_unique<TUniListBoxStrings>(this)) {
  UniApplication();
}

TUniCustomListBox::~TUniCustomListBox() = default;

void TUniCustomListBox::AddItem(const std::u16string& Item, TObject* AObject) { FItems->AddObject(Item, AObject); }

void TUniCustomListBox::CreateWnd() {
  // Copied before the base class creates the window, so that whatever it does with the saved
  // values cannot change what is restored here.
  const int index = FSavedIndex, top = FSavedTop;
  TUniWinControlPart<TCustomListBox>::CreateWnd();
  FItems->RestoreItems();
  // Scrolling works only once the items are back, as an empty list has no item to bring to the
  // top. A new list already starts at 0.
  if (top > 0) SendMessageW(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  if (index != -1) SetItemIndex(index);
}

void TUniCustomListBox::DestroyWnd() {
  if (!HandleAllocated() || ComponentState().Contains(csDestroying) || FItems->Count() == 0) {
    TUniWinControlPart<TCustomListBox>::DestroyWnd();
    return;
  }
  // Selection and scroll position exist only in the window, so they are read before it goes, as
  // are the items.
  const int index = ItemIndex(), top = TopIndex();
  FItems->KeepItems();
  TUniWinControlPart<TCustomListBox>::DestroyWnd();
  TCustomListControl::Items()->Clear();
  FSavedIndex = index;
  FSavedTop = top;
}

void TUniCustomListBox::DrawItem(int Index, RECT Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  // Get raises an error for a bad index, so the range is tested first and painting an empty list
  // stops at the background.
  if (Index < 0 || Index >= FItems->Count()) return;
  std::u16string text = FItems->Get(Index);
  RECT r = Rect;
  r.left += 2;
  FCanvas->Brush()->SetStyle(bsClear);
  // An "&" in an item is plain text here, hence DT_NOPREFIX. DT_VCENTER takes effect only together
  // with DT_SINGLELINE.
  DrawTextW(FCanvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
