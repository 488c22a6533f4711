#include <string>

#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "uni/UniComCtrls.h"

void TWideSubItems::Changed() {
  TUniStringList::Changed();
  if (MirrorSuspended) return;
  TStrings* ansi = FOwner->TListItem::SubItems();
  ansi->BeginUpdate();
  // Rows are rewritten in place so the objects the 8-bit list holds stay with them.
  while (ansi->Count() > Count()) ansi->Delete(ansi->Count() - 1);
  for (int i = 0; i < Count(); ++i) {
    std::string text = WideToAnsi(Get(i));
    if (i < ansi->Count()) {
      if (ansi->Get(i) != text) ansi->Put(i, text);
    } else {
      ansi->Add(text);
    }
  }
  ansi->EndUpdate();
}

TUniListItem::TUniListItem(TCustomListView* Owner)
    : TListItem(Owner), FWideSubItems(std::make_unique<TWideSubItems>(this)) {}

std::u16string TUniListItem::Caption() { return ReadWideShadow(FCaptionShadow, TListItem::Caption()); }

void TUniListItem::SetCaption(const std::u16string& Value) {
  WriteWideShadow(Value, FCaptionShadow, TListItem::Caption(),
                  [this](const std::string& A) { TListItem::SetCaption(A); });
}

TWideSubItems* TUniListItem::SubItems() {
  TStrings* ansi = TListItem::SubItems();
  bool same = ansi->Count() == FWideSubItems->Count();
  for (int i = 0; same && i < ansi->Count(); ++i) same = WideToAnsi(FWideSubItems->Get(i)) == ansi->Get(i);
  if (!same) {
    // Only what the framework changed is taken over; no mirror runs back.
    FWideSubItems->MirrorSuspended = true;
    FWideSubItems->BeginUpdate();
    while (FWideSubItems->Count() > ansi->Count()) FWideSubItems->Delete(FWideSubItems->Count() - 1);
    for (int i = 0; i < ansi->Count(); ++i) {
      if (i >= FWideSubItems->Count()) FWideSubItems->Add(AnsiToWide(ansi->Get(i)));
      else if (WideToAnsi(FWideSubItems->Get(i)) != ansi->Get(i)) FWideSubItems->Put(i, AnsiToWide(ansi->Get(i)));
    }
    FWideSubItems->EndUpdate();
    FWideSubItems->MirrorSuspended = false;
  }
  return FWideSubItems.get();
}

int WideItemCompare(TUniListItem* Item1, TUniListItem* Item2) {
  return CompareStringW(LOCALE_USER_DEFAULT, 0, Item1->Caption(), Item2->Caption()) - 2;
}

TUniCustomListView::TUniCustomListView(TComponent* AOwner) : TUniWinControlPart<TCustomListView>(AOwner) {
  ReplaceItems(std::make_unique<TUniListItems>(this));
}

TUniListItem* TUniCustomListView::AddItem(const std::u16string& Caption, void* Data) {
  TUniListItem* item = Items()->Add();
  item->SetCaption(Caption);
  item->Data = Data;
  return item;
}

bool TUniCustomListView::AlphaSort() {
  if (OnCompare) return TCustomListView::AlphaSort();
  return CustomSort(
      [](TListItem* a, TListItem* b, std::intptr_t) {
        return WideItemCompare(static_cast<TUniListItem*>(a), static_cast<TUniListItem*>(b));
      },
      0);
}
