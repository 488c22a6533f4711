// The wide list view: wide column captions, item captions and sub-items kept beside the framework's
// 8-bit ones.
#include <string>

#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"
#include "uni/UniComCtrls.h"

namespace {

// Runs Change between EnterWideChange and LeaveWideChange of Item's view (when it is a
// wide view), so what Change sets through the framework is not copied back.
template <class F>
void AsWideChange(TListItem* Item, F&& Change) {
  auto* view = dynamic_cast<TUniCustomListView*>(Item->Owner());
  if (view) view->EnterWideChange();
  // The guard leaves the wide change even if Change throws. Otherwise the view would go on
  // treating later framework changes as its own and would no longer copy them into the wide texts.
  const auto left = core::OnScopeExit([view] {
    if (view) view->LeaveWideChange();
  });
  Change();
}

}  // namespace

// ---------------------------------------------------------------------------------
// Columns

std::u16string TUniListColumn::Caption() { return ReadWideShadow(FCaptionShadow, TListColumn::Caption()); }

void TUniListColumn::SetCaption(const std::u16string& Value) {
  // The base setter gets the 8-bit form, while the shadow keeps the characters that the code page
  // cannot hold.
  WriteWideShadow(Value, FCaptionShadow, TListColumn::Caption(),
                  [this](const std::string& A) { TListColumn::SetCaption(A); });
}

// A wide source hands over its wide caption in full; a plain column has just an 8-bit caption,
// which is widened. A null source or the column itself changes nothing.
void TUniListColumn::Assign(TListColumn* Source) {
  if (!Source || Source == this) return;
  SetWidth(Source->Width());
  SetAlignment(Source->Alignment());
  if (auto* wide = dynamic_cast<TUniListColumn*>(Source)) SetCaption(wide->Caption());
  else SetCaption(AnsiToWide(Source->Caption()));
}

// Looks a column up by its OrderTag, not by its position in the collection. The first match
// decides: if that column is not a TUniListColumn the result is null, as it is when no tag
// matches.
TUniListColumn* ColumnWithOrderTag(TCustomListView* ListView, int Index) {
  if (!ListView) return nullptr;
  TListColumns* columns = ListView->Columns();
  for (int i = 0; i < columns->Count(); ++i)
    if (columns->Items(i)->OrderTag() == Index) return dynamic_cast<TUniListColumn*>(columns->Items(i));
  return nullptr;
}

// ---------------------------------------------------------------------------------
// Sub-items

TStrings* TWideSubItems::Ansi() const { return FOwner->TListItem::SubItems(); }

// The wide list changes first, then the same position of the framework's list. FMirroring is
// raised meanwhile, so a Changed call arriving from the base class does not start a full
// comparison while the two lists differ.
void TWideSubItems::Put(int Index, const std::u16string& S) {
  ++FMirroring;
  const auto done = core::OnScopeExit([this] { --FMirroring; });
  TUniStringList::Put(Index, S);
  if (!MirrorSuspended && Index < Ansi()->Count()) AsWideChange(FOwner, [&] { Ansi()->Put(Index, WideToAnsi(S)); });
}

// The object goes to the framework's list alone and the wide list stores null, because GetObject
// and PutObject work on the framework's list.
void TWideSubItems::InsertItem(int Index, const std::u16string& S, TObject* AObject) {
  ++FMirroring;
  const auto done = core::OnScopeExit([this] { --FMirroring; });
  TUniStringList::InsertItem(Index, S, nullptr);
  // An insert may also land just behind the last string, hence <= where Put and Delete use <. With
  // two framework strings, index 2 appends and index 3 is not mirrored.
  if (!MirrorSuspended && Index <= Ansi()->Count())
    AsWideChange(FOwner, [&] { Ansi()->InsertObject(Index, WideToAnsi(S), AObject); });
}

void TWideSubItems::Delete(int Index) {
  ++FMirroring;
  const auto done = core::OnScopeExit([this] { --FMirroring; });
  TUniStringList::Delete(Index);
  if (!MirrorSuspended && Index < Ansi()->Count()) AsWideChange(FOwner, [&] { Ansi()->Delete(Index); });
}

void TWideSubItems::Clear() {
  ++FMirroring;
  const auto done = core::OnScopeExit([this] { --FMirroring; });
  TUniStringList::Clear();
  if (!MirrorSuspended && Ansi()->Count() > 0) AsWideChange(FOwner, [&] { Ansi()->Clear(); });
}

// Objects are read from the framework's list, which may be shorter than the wide one, so an index
// outside it gives null.
TObject* TWideSubItems::GetObject(int Index) const {
  return Index >= 0 && Index < Ansi()->Count() ? Ansi()->GetObject(Index) : nullptr;
}

void TWideSubItems::PutObject(int Index, TObject* AObject) {
  if (Index >= 0 && Index < Ansi()->Count()) Ansi()->PutObject(Index, AObject);
}

// Brings the framework's list into line after changes that the single-step methods did not mirror,
// such as those grouped in an update. It does nothing during a mirrored step, inside an update, or
// while the wide list is itself being filled from the framework.
void TWideSubItems::Changed() {
  TUniStringList::Changed();
  if (MirrorSuspended || FMirroring > 0 || UpdateCount() > 0) return;
  TStrings* ansi = Ansi();
  bool same = ansi->Count() == Count();
  // The comparison uses the 8-bit form, since that is all the framework's list can hold. Equal
  // lists end here without touching the view.
  for (int i = 0; same && i < Count(); ++i) same = ansi->Get(i) == WideToAnsi(Get(i));
  if (same) return;
  AsWideChange(FOwner, [&] {
    // Surplus strings go from the end first, then differing ones are replaced and missing ones
    // added. With a, b, c in the framework and a, x in the wide list, c is deleted, b becomes x
    // and a is not written again.
    ansi->BeginUpdate();
    const auto ended = core::OnScopeExit([ansi] { ansi->EndUpdate(); });
    while (ansi->Count() > Count()) ansi->Delete(ansi->Count() - 1);
    for (int i = 0; i < Count(); ++i) {
      std::string text = WideToAnsi(Get(i));
      if (i >= ansi->Count()) ansi->Add(text);
      else if (ansi->Get(i) != text) ansi->Put(i, text);
    }
  });
}

// ---------------------------------------------------------------------------------
// Rows

TUniListItem::TUniListItem(TCustomListView* Owner)
    : TListItem(Owner), FWideSubItems(std::make_unique<TWideSubItems>(this)) {}

std::u16string TUniListItem::Caption() { return ReadWideShadow(FCaptionShadow, TListItem::Caption()); }

void TUniListItem::SetCaption(const std::u16string& Value) {
  // Without the wide change, a text notification raised by the framework's setter would make
  // ItemTextChanged overwrite the new shadow with its widened 8-bit form.
  AsWideChange(this, [&] {
    WriteWideShadow(Value, FCaptionShadow, TListItem::Caption(),
                    [this](const std::string& A) { TListItem::SetCaption(A); });
  });
}

// Copies in the opposite direction to Changed: the framework's strings replace the wide ones.
// Mirroring must be suspended before Clear, or Clear would empty the very list that is read below.
void TUniListItem::TakeFrameworkSubItems() {
  TStrings* ansi = TListItem::SubItems();
  FWideSubItems->MirrorSuspended = true;
  const auto resumed = core::OnScopeExit([this] { FWideSubItems->MirrorSuspended = false; });
  FWideSubItems->BeginUpdate();
  // Declared after the resuming guard, so it runs before it: the update ends while mirroring is
  // still suspended, and a Changed call from EndUpdate returns at once.
  const auto ended = core::OnScopeExit([this] { FWideSubItems->EndUpdate(); });
  FWideSubItems->Clear();
  for (int i = 0; i < ansi->Count(); ++i) FWideSubItems->Add(AnsiToWide(ansi->Get(i)));
}

TWideSubItems* TUniListItem::SubItems() {
  // A safety net for 8-bit changes the view was not told of (made inside an update).
  TStrings* ansi = TListItem::SubItems();
  // Wide strings count as current while their 8-bit forms match, so characters lost in the
  // conversion do not cause a reload that would drop them.
  bool same = ansi->Count() == FWideSubItems->Count();
  for (int i = 0; same && i < ansi->Count(); ++i) same = WideToAnsi(FWideSubItems->Get(i)) == ansi->Get(i);
  if (!same) TakeFrameworkSubItems();
  return FWideSubItems.get();
}

// Copies the strings into the item's own list; the item does not keep Value, and null leaves the
// sub-items as they are.
void TUniListItem::SetSubItems(TUniStrings* Value) {
  if (Value) SubItems()->Assign(Value);
}

void TUniListItem::Assign(TListItem* Source) {
  if (!Source || Source == this) return;
  // Between wide items the texts are copied through the wide setters. A plain source has 8-bit
  // texts only, so they go through the framework's setters, and the shadows follow when they no
  // longer match.
  if (auto* wide = dynamic_cast<TUniListItem*>(Source)) {
    SetCaption(wide->Caption());
    Data = wide->Data;
    SubItems()->Assign(wide->SubItems());
  } else {
    TListItem::SetCaption(Source->Caption());
    Data = Source->Data;
    TListItem::SubItems()->Assign(Source->SubItems());
  }
  SetChecked(Source->Checked());
}

int WideItemCompare(TUniListItem* Item1, TUniListItem* Item2) {
  // CompareStringW answers 1, 2 or 3 for less, equal and greater; subtracting 2 turns that into
  // the -1, 0 or 1 a sort expects.
  return CompareStringW(LOCALE_USER_DEFAULT, 0, Item1->Caption(), Item2->Caption()) - 2;
}

// ---------------------------------------------------------------------------------
// View

TUniCustomListView::TUniCustomListView(TComponent* AOwner) : TUniWinControlPart<TCustomListView>(AOwner) {
  // The wide collections take the place of the framework's, so rows and columns are made as wide
  // types. The static casts to TUniListItem further down depend on this.
  ReplaceItems(std::make_unique<TUniListItems>(this));
  ReplaceColumns(std::make_unique<TUniListColumns>(this));
}

TUniCustomListView::~TUniCustomListView() {
  OnEdited = nullptr;
  OnDataFind = nullptr;
}

TUniListItem* TUniCustomListView::AddItem(const std::u16string& Caption, void* Data) {
  TUniListItem* item = Items()->Add();
  item->SetCaption(Caption);
  item->Data = Data;
  return item;
}

void TUniCustomListView::ItemTextChanged(TListItem* Item, int Column) {
  TCustomListView::ItemTextChanged(Item, Column);
  auto* item = dynamic_cast<TUniListItem*>(Item);
  // Inside a wide change the shadows already hold the right text, and reading the framework's
  // 8-bit text back would lose characters.
  if (FWideChangeDepth > 0 || !item) return;
  // Column 0 is the item's caption, the others its sub-items.
  constexpr int kCaptionColumn = 0;
  if (Column == kCaptionColumn) item->FCaptionShadow = AnsiToWide(item->TListItem::Caption());
  else item->TakeFrameworkSubItems();
}

int TUniCustomListView::DefaultItemCompare(TListItem* Item1, TListItem* Item2) {
  return WideItemCompare(static_cast<TUniListItem*>(Item1), static_cast<TUniListItem*>(Item2));
}

void TUniCustomListView::Edited(TListItem* Item, const std::u16string& Text) {
  std::u16string text = Text;
  // The wide handler takes precedence, and the 8-bit one runs only when there is no wide one.
  // Either may alter the text, so the item's caption is set from what the handler leaves.
  if (OnEdited) {
    OnEdited(this, Item, text);
  } else if (TCustomListView::OnEdited) {
    std::string ansi = WideToAnsi(text);
    TCustomListView::OnEdited(this, Item, ansi);
    // On this path the text has passed through 8 bits, so characters outside the code page do not
    // survive, even if the handler changed nothing.
    text = AnsiToWide(ansi);
  }
  static_cast<TUniListItem*>(Item)->SetCaption(text);
}

void TUniCustomListView::OwnerDataFetch(TListItem* Item) {
  auto* item = static_cast<TUniListItem*>(Item);
  // Texts from an earlier fetch must be gone before the base class asks for the row's data. The
  // suspension limits the clearing to the wide list.
  item->FCaptionShadow.clear();
  item->FWideSubItems->MirrorSuspended = true;
  item->FWideSubItems->Clear();
  item->FWideSubItems->MirrorSuspended = false;
  TCustomListView::OwnerDataFetch(Item);
}

int TUniCustomListView::OwnerDataFind(TItemFind Find, const std::u16string& FindString, int StartIndex, bool Wrap) {
  if (!OnDataFind) return TCustomListView::OwnerDataFind(Find, FindString, StartIndex, Wrap);
  // A handler that leaves the index alone thereby reports that nothing was found.
  int index = -1;
  OnDataFind(this, Find, FindString, POINT{0, 0}, nullptr, StartIndex, sdAll, Wrap, index);
  return index;
}

void TUniCustomListView::DestroyWnd() {
  // Saves the wide texts when the window goes but the component stays, as on a recreation. Rows of
  // an owner-data view are fetched on demand and are not saved.
  if (!ComponentState().Contains(csDestroying) && !OwnerData()) {
    FItemsAcrossRecreation = std::make_unique<std::vector<std::unique_ptr<TSavedListItem>>>();
    for (int i = 0; i < Items()->Count(); ++i) {
      TUniListItem* item = Items()->Items(i);
      auto saved = std::make_unique<TSavedListItem>();
      // The shadow is taken as it is, without checking it against the framework's caption;
      // CreateWnd makes that check before using it.
      saved->Caption = item->FCaptionShadow;
      saved->SubItems.Assign(item->SubItems());
      FItemsAcrossRecreation->push_back(std::move(saved));
    }
  }
  TUniWinControlPart<TCustomListView>::DestroyWnd();
}

void TUniCustomListView::CreateWnd() {
  TUniWinControlPart<TCustomListView>::CreateWnd();
  if (!FItemsAcrossRecreation) return;
  // Moving the rows out means they are used for one recreation and freed on return.
  auto saved = std::move(FItemsAcrossRecreation);
  // A saved text counts while the framework's text is still its 8-bit form: rows the
  // framework changed meanwhile keep the change.
  int count = std::min(Items()->Count(), static_cast<int>(saved->size()));
  for (int i = 0; i < count; ++i) {
    TUniListItem* item = Items()->Items(i);
    const TSavedListItem& was = *(*saved)[static_cast<size_t>(i)];
    if (WideToAnsi(was.Caption) == item->TListItem::Caption()) item->FCaptionShadow = was.Caption;
    TStrings* ansi = item->TListItem::SubItems();
    bool same = ansi->Count() == was.SubItems.Count();
    for (int k = 0; same && k < ansi->Count(); ++k) same = WideToAnsi(was.SubItems.Get(k)) == ansi->Get(k);
    // Sub-items are restored as a whole or not at all: one differing string, or another count,
    // leaves the row's list alone.
    if (!same) continue;
    // The framework's list already holds the matching 8-bit strings, so the assignment must not be
    // mirrored into it.
    item->FWideSubItems->MirrorSuspended = true;
    item->FWideSubItems->Assign(&was.SubItems);
    item->FWideSubItems->MirrorSuspended = false;
  }
}
