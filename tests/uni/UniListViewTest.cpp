// The wide list view in the replace wizard's shape: word pairs in any script through the
// wide and the framework's interface, no echo of the mirror, and the wide sort order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/gui/WindowDriver.h"
#include "uni/UniComCtrls.h"

namespace uni_list_view_test {

struct Pairs {
  Pairs() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 340, 220);
    view = new TUniListView(form.get());
    view->SetParent(form.get());
    view->SetBounds(8, 8, 310, 160);
    view->Columns()->Add()->SetCaption("Search Text");
    view->Columns()->Add()->SetCaption("Replace With");
    form->Show();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TUniListView* view = nullptr;
};

const std::vector<std::pair<std::u16string, std::u16string>> kPairs = {
    {u"\u0421\u043B\u043E\u0432\u043E", u"\u0421\u043B\u043E\u0432\u0430"},
    {u"\u65E5\u672C\u8A9E", u"\u306B\u307B\u3093\u3054"},
    {u"feat.", u"featuring"},
    {u"\u00DF", u"ss"}};

TEST(UniListView, PairsThroughBothInterfaces) {
  Pairs p;
  for (const auto& [search, replace] : kPairs) p.view->AddItem(search, nullptr)->SubItems()->Add(replace);
  ASSERT_EQ(p.view->Items()->Count(), 4);
  for (int i = 0; i < 4; ++i) {
    TUniListItem* item = p.view->Items()->Items(i);
    EXPECT_EQ(item->Caption(), kPairs[i].first);
    EXPECT_EQ(item->SubItems()->Get(0), kPairs[i].second);
    EXPECT_EQ(item->TListItem::Caption(), WideToAnsi(kPairs[i].first));
    ASSERT_EQ(item->TListItem::SubItems()->Count(), 1);
    EXPECT_EQ(item->TListItem::SubItems()->Get(0), WideToAnsi(kPairs[i].second));
  }
  // A new window keeps every text.
  p.view->RecreateWnd();
  windriver::Pump();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.view->Items()->Items(i)->Caption(), kPairs[i].first);
    EXPECT_EQ(p.view->Items()->Items(i)->SubItems()->Get(0), kPairs[i].second);
  }
  // Set through the framework: read back widened.
  TUniListItem* first = p.view->Items()->Items(0);
  first->TListItem::SetCaption("\xD0\x9C\xD0\xB8\xD1\x80");
  first->TListItem::SubItems()->Put(0, "\xE5\x92\x8C");
  first->TListItem::SubItems()->Add("extra");
  EXPECT_EQ(first->Caption(), u"\u041C\u0438\u0440");
  ASSERT_EQ(first->SubItems()->Count(), 2);
  EXPECT_EQ(first->SubItems()->Get(0), u"\u548C");
  EXPECT_EQ(first->SubItems()->Get(1), u"extra");
  // A wide change reaches the wide list once: the mirror into the 8-bit list does not
  // come back, not even when the wide list is read again.
  TUniListItem* second = p.view->Items()->Items(1);
  int changes = 0;
  second->SubItems()->OnChange = [&](TObject*) { ++changes; };
  second->SubItems()->Put(0, u"\u4E16\u754C");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(second->TListItem::SubItems()->Get(0), "\xE4\xB8\x96\xE7\x95\x8C");
  EXPECT_EQ(second->SubItems()->Get(0), u"\u4E16\u754C");
  EXPECT_EQ(changes, 1);
  // Objects live in the 8-bit list and stay with their row across a wide change.
  TObject marker;
  second->TListItem::SubItems()->PutObject(0, &marker);
  second->SubItems()->Put(0, u"\u5E73\u548C");
  EXPECT_EQ(second->TListItem::SubItems()->GetObject(0), &marker);
}

TEST(UniListView, WideSortOrderAndTheCompareEvent) {
  Pairs p;
  for (const char16_t* c : {u"\u0431\u0435\u0442\u0430", u"\u0410\u043B\u044C\u0444\u0430",
                            u"\u0430\u043B\u044C\u0444\u0430", u"zeta", u"Alpha"})
    p.view->AddItem(c, nullptr);
  auto captions = [&] {
    std::vector<std::u16string> r;
    for (int i = 0; i < p.view->Items()->Count(); ++i) r.push_back(p.view->Items()->Items(i)->Caption());
    return r;
  };
  // Without OnCompare: CompareStringW of the wide captions (Latin before Cyrillic, lower
  // case first among equals).
  p.view->AlphaSort();
  EXPECT_EQ(captions(),
            (std::vector<std::u16string>{u"Alpha", u"zeta", u"\u0430\u043B\u044C\u0444\u0430",
                                         u"\u0410\u043B\u044C\u0444\u0430", u"\u0431\u0435\u0442\u0430"}));
  for (int i = 0; i + 1 < p.view->Items()->Count(); ++i)
    EXPECT_LE(CompareStringW(LOCALE_USER_DEFAULT, 0, captions()[i], captions()[i + 1]), 2);
  // With it, the event decides: here the reverse.
  p.view->OnCompare = [](TObject*, TListItem* a, TListItem* b, std::intptr_t, int& compare) {
    compare = WideItemCompare(static_cast<TUniListItem*>(b), static_cast<TUniListItem*>(a));
  };
  p.view->AlphaSort();
  EXPECT_EQ(captions().front(), u"\u0431\u0435\u0442\u0430");
  EXPECT_EQ(captions().back(), u"Alpha");
}

}  // namespace uni_list_view_test
