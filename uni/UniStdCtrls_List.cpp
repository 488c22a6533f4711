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

HWND ItemWindow(TWinControl* Control) { return Control->HandleAllocated() ? Control->Handle() : nullptr; }

// An item's text by the class's length and text requests; false when either refuses.
bool ItemText(HWND Window, UINT LengthMsg, UINT TextMsg, int Index, std::u16string& Text) {
  LRESULT n = ItemSend(Window, LengthMsg, static_cast<WPARAM>(Index));
  if (n < 0) return false;
  Text.assign(static_cast<std::size_t>(n) + 1, u'\0');
  LRESULT got = ItemSend(Window, TextMsg, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Text.data()));
  if (got < 0) return false;
  Text.resize(static_cast<std::size_t>(std::min(got, n)));
  return true;
}

// Where a sorted control's window would put an item: after those not greater, case ignored.
int SortedPlace(const TUniStringList& Items, const std::u16string& S) {
  int at = 0;
  while (at < Items.Count() &&
         CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Items.Strings(at), S) != CSTR_GREATER_THAN)
    ++at;
  return at;
}

int AddKept(TUniStringList& Items, bool Sorted, const std::u16string& S) {
  int at = Sorted ? SortedPlace(Items, S) : Items.Count();
  Items.Insert(at, S);
  return at;
}

// The items, their objects, and a copy of them for a window made anew.
std::unique_ptr<TUniStringList> CopyOfItems(const TUniStrings& Items) {
  auto copy = std::make_unique<TUniStringList>();
  for (int i = 0; i < Items.Count(); ++i) copy->AddObject(Items.Strings(i), Items.Objects(i));
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------------
// TUniComboBoxStrings

int TUniComboBoxStrings::GetCount() const {
  if (HWND h = ItemWindow(FCombo)) return static_cast<int>(ItemSend(h, CB_GETCOUNT));
  return FCombo->KeptItems().Count();
}

std::u16string TUniComboBoxStrings::Get(int Index) const {
  std::u16string text;
  if (HWND h = ItemWindow(FCombo)) return ItemText(h, CB_GETLBTEXTLEN, CB_GETLBTEXT, Index, text) ? text : u"";
  const TUniStringList& kept = FCombo->KeptItems();
  return Index >= 0 && Index < kept.Count() ? kept.Strings(Index) : std::u16string();
}

TObject* TUniComboBoxStrings::GetObject(int Index) const {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  if (HWND h = ItemWindow(FCombo))
    return reinterpret_cast<TObject*>(ItemSend(h, CB_GETITEMDATA, static_cast<WPARAM>(Index)));
  return FCombo->KeptItems().Objects(Index);
}

void TUniComboBoxStrings::PutObject(int Index, TObject* AObject) {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  if (HWND h = ItemWindow(FCombo)) {
    ItemSend(h, CB_SETITEMDATA, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(AObject));
    return;
  }
  FCombo->KeptItems().PutObject(Index, AObject);
}

int TUniComboBoxStrings::Add(const std::u16string& S) {
  if (HWND h = ItemWindow(FCombo)) {
    LRESULT r = ItemSend(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(S.c_str()));
    if (r < 0) throw EOutOfResources(kUnableToInsert);
    return static_cast<int>(r);
  }
  return AddKept(FCombo->KeptItems(), FCombo->Sorted(), S);
}

void TUniComboBoxStrings::Insert(int Index, const std::u16string& S) {
  if (HWND h = ItemWindow(FCombo)) {
    if (ItemSend(h, CB_INSERTSTRING, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(S.c_str())) < 0)
      throw EOutOfResources(kUnableToInsert);
    return;
  }
  FCombo->KeptItems().Insert(Index, S);
}

void TUniComboBoxStrings::Delete(int Index) {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
  if (HWND h = ItemWindow(FCombo)) {
    ItemSend(h, CB_DELETESTRING, static_cast<WPARAM>(Index));
    return;
  }
  FCombo->KeptItems().Delete(Index);
}

int TUniComboBoxStrings::IndexOf(const std::u16string& S) const {
  if (HWND h = ItemWindow(FCombo)) {
    LRESULT r = ItemSend(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(S.c_str()));
    return r < 0 ? -1 : static_cast<int>(r);
  }
  return TUniStrings::IndexOf(S);
}

void TUniComboBoxStrings::Clear() {
  HWND h = ItemWindow(FCombo);
  if (!h) {
    FCombo->KeptItems().Clear();
    return;
  }
  // Emptying the list empties the field too; the text stays what it was.
  std::u16string text = ControlWideText(FCombo);
  ItemSend(h, CB_RESETCONTENT);
  SetControlWideText(FCombo, text);
  FCombo->Invalidate();
}

// ---------------------------------------------------------------------------------
// TUniCustomComboBox

TUniCustomComboBox::TUniCustomComboBox(TComponent* AOwner)
    : TUniWinControlPart<TCustomComboBox>(AOwner), FItems(std::make_unique<TUniComboBoxStrings>(this)) {
  UniApplication();
}

TUniCustomComboBox::~TUniCustomComboBox() = default;

TUniStringList& TUniCustomComboBox::KeptItems() {
  if (!FKeptItems) FKeptItems = std::make_unique<TUniStringList>();
  return *FKeptItems;
}

void TUniCustomComboBox::AddItem(const std::u16string& Item, TObject* AObject) { FItems->AddObject(Item, AObject); }

void TUniCustomComboBox::CreateWnd() {
  // The framework selects its saved index in the new, still empty window and forgets it.
  const int index = FSavedIndex;
  std::unique_ptr<TUniStringList> kept = std::move(FKeptItems);
  {
    auto failed = core::OnScopeFailure([&] { FKeptItems = std::move(kept); });
    TUniWinControlPart<TCustomComboBox>::CreateWnd();
  }
  if (kept) FItems->Assign(kept.get());
  // The selection first: choosing an item shows its text, and a text typed over it
  // afterwards is what the old window's field showed.
  if (index != -1 && FItems->Count() > 0) SetItemIndex(std::min(index, FItems->Count() - 1));
  if (FKeptText) SetControlWideText(this, *FKeptText);
  FKeptText.reset();
}

void TUniCustomComboBox::DestroyWnd() {
  if (!HandleAllocated() || ComponentState().Contains(csDestroying) || FItems->Count() == 0) {
    TUniWinControlPart<TCustomComboBox>::DestroyWnd();
    return;
  }
  std::unique_ptr<TUniStringList> kept = CopyOfItems(*FItems);
  const int index = ItemIndex();
  std::u16string text = ControlWideText(this);
  TUniWinControlPart<TCustomComboBox>::DestroyWnd();
  TCustomListControl::Items()->Clear();  // the framework's 8-bit copy is not needed
  FSavedIndex = index;
  FKeptItems = std::move(kept);
  FKeptText = std::move(text);
}

void TUniCustomComboBox::WndProc(TMessage& Message) {
  if (Message.Msg == CN_COMMAND && HIWORD(Message.WParam) == CBN_SELCHANGE && !FCreatingCombo) {
    // The text is the chosen item's before the events run; then click, then change.
    if (int i = ItemIndex(); i >= 0) SetText(FItems->Get(i));
    Click();
    Change();
    return;
  }
  if (Message.Msg == WM_CHAR && Message.WParam == 0) return;  // nothing to type
  TUniWinControlPart<TCustomComboBox>::WndProc(Message);
}

void TUniCustomComboBox::DrawItem(int Index, RECT Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  if (Index < 0) return;
  FCanvas->Brush()->SetStyle(bsClear);
  WideCanvasTextOut(FCanvas.get(), Rect.left + 2, Rect.top, FItems->Get(Index));
}

// ---------------------------------------------------------------------------------
// TUniListBoxStrings

void TUniListBoxStrings::CheckIndex(int Index) const {
  if (Index < 0 || Index >= GetCount()) Error("List index out of bounds (%d)", Index);
}

int TUniListBoxStrings::GetCount() const {
  if (HWND h = ItemWindow(FList)) return static_cast<int>(ItemSend(h, LB_GETCOUNT));
  return FList->KeptItems().Count();
}

std::u16string TUniListBoxStrings::Get(int Index) const {
  HWND h = ItemWindow(FList);
  if (!h) return FList->KeptItems().Strings(Index);
  if (ItemSend(h, LB_GETTEXTLEN, static_cast<WPARAM>(Index)) < 0) Error("List index out of bounds (%d)", Index);
  std::u16string text;
  return ItemText(h, LB_GETTEXTLEN, LB_GETTEXT, Index, text) ? text : u"";
}

TObject* TUniListBoxStrings::GetObject(int Index) const {
  CheckIndex(Index);
  if (HWND h = ItemWindow(FList))
    return reinterpret_cast<TObject*>(ItemSend(h, LB_GETITEMDATA, static_cast<WPARAM>(Index)));
  return FList->KeptItems().Objects(Index);
}

void TUniListBoxStrings::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  if (HWND h = ItemWindow(FList)) {
    ItemSend(h, LB_SETITEMDATA, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(AObject));
    return;
  }
  FList->KeptItems().PutObject(Index, AObject);
}

int TUniListBoxStrings::Add(const std::u16string& S) {
  if (HWND h = ItemWindow(FList)) {
    LRESULT r = ItemSend(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(S.c_str()));
    if (r < 0) throw EOutOfResources(kUnableToInsert);
    return static_cast<int>(r);
  }
  return AddKept(FList->KeptItems(), FList->Sorted(), S);
}

void TUniListBoxStrings::Insert(int Index, const std::u16string& S) {
  if (HWND h = ItemWindow(FList)) {
    if (ItemSend(h, LB_INSERTSTRING, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(S.c_str())) < 0)
      throw EOutOfResources(kUnableToInsert);
    return;
  }
  FList->KeptItems().Insert(Index, S);
}

void TUniListBoxStrings::Delete(int Index) {
  CheckIndex(Index);
  if (HWND h = ItemWindow(FList)) {
    ItemSend(h, LB_DELETESTRING, static_cast<WPARAM>(Index));
    return;
  }
  FList->KeptItems().Delete(Index);
}

int TUniListBoxStrings::IndexOf(const std::u16string& S) const {
  if (HWND h = ItemWindow(FList)) {
    LRESULT r = ItemSend(h, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(S.c_str()));
    return r < 0 ? -1 : static_cast<int>(r);
  }
  return TUniStrings::IndexOf(S);
}

void TUniListBoxStrings::Clear() {
  if (HWND h = ItemWindow(FList)) ItemSend(h, LB_RESETCONTENT);
  else FList->KeptItems().Clear();
}

void TUniListBoxStrings::Put(int Index, const std::u16string& S) {
  CheckIndex(Index);
  if (!ItemWindow(FList)) {
    FList->KeptItems().Put(Index, S);
    return;
  }
  const int selected = FList->ItemIndex();
  TObject* data = GetObject(Index);
  PutObject(Index, nullptr);
  Delete(Index);
  Insert(Index, S);
  PutObject(Index, data);
  FList->SetItemIndex(selected);
}

void TUniListBoxStrings::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  BeginUpdate();
  const auto ended = core::OnScopeExit([this] { EndUpdate(); });
  const int selected = FList->ItemIndex();
  std::u16string s1 = Get(Index1), s2 = Get(Index2);
  TObject *o1 = GetObject(Index1), *o2 = GetObject(Index2);
  Put(Index1, s2);
  Put(Index2, s1);
  PutObject(Index1, o2);
  PutObject(Index2, o1);
  if (selected == Index1) FList->SetItemIndex(Index2);
  else if (selected == Index2) FList->SetItemIndex(Index1);
}

void TUniListBoxStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  BeginUpdate();
  const auto ended = core::OnScopeExit([this] { EndUpdate(); });
  std::u16string s = Get(CurIndex);
  TObject* data = GetObject(CurIndex);
  PutObject(CurIndex, nullptr);
  Delete(CurIndex);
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

TUniStringList& TUniCustomListBox::KeptItems() {
  if (!FKeptItems) FKeptItems = std::make_unique<TUniStringList>();
  return *FKeptItems;
}

void TUniCustomListBox::AddItem(const std::u16string& Item, TObject* AObject) { FItems->AddObject(Item, AObject); }

void TUniCustomListBox::CreateWnd() {
  const int index = FSavedIndex, top = FSavedTop;
  std::unique_ptr<TUniStringList> kept = std::move(FKeptItems);
  {
    auto failed = core::OnScopeFailure([&] { FKeptItems = std::move(kept); });
    TUniWinControlPart<TCustomListBox>::CreateWnd();
  }
  if (kept) FItems->Assign(kept.get());
  if (top > 0) SendMessageW(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  if (index != -1) SetItemIndex(index);
}

void TUniCustomListBox::DestroyWnd() {
  if (!HandleAllocated() || ComponentState().Contains(csDestroying) || FItems->Count() == 0) {
    TUniWinControlPart<TCustomListBox>::DestroyWnd();
    return;
  }
  std::unique_ptr<TUniStringList> kept = CopyOfItems(*FItems);
  const int index = ItemIndex(), top = TopIndex();
  TUniWinControlPart<TCustomListBox>::DestroyWnd();
  TCustomListControl::Items()->Clear();
  FSavedIndex = index;
  FSavedTop = top;
  FKeptItems = std::move(kept);
}

void TUniCustomListBox::DrawItem(int Index, RECT Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  if (Index < 0 || Index >= FItems->Count()) return;
  std::u16string text = FItems->Get(Index);
  RECT r = Rect;
  r.left += 2;
  FCanvas->Brush()->SetStyle(bsClear);
  DrawTextW(FCanvas->Handle(), text.c_str(), static_cast<int>(text.size()), &r,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}
