// The wide list view in the replace wizard's shape: word pairs in any script through the
// wide and the framework's interface, no echo of the mirror, and the wide sort order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/FormStreams.h"
#include "uni/UniActnList.h"
#include "uni/UniComCtrls.h"
#include "uni/UniSystem.h"

namespace uni_list_view_test {

// What the tests reach of the view's protected side.
struct TestListView : TUniListView {
  using TUniListView::TUniListView;
  using TWinControl::DestroyHandle;
  int Rows() { return VisibleRows(); }
};

struct Pairs {
  Pairs() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 340, 220);
    view = new TestListView(form.get());
    view->SetParent(form.get());
    view->SetBounds(8, 8, 310, 160);
    view->Columns()->Add()->SetCaption(u"Search Text");
    view->Columns()->Add()->SetCaption(u"Replace With");
    form->Show();
    windriver::Pump();
  }
  // The middle of a row's caption cell.
  POINT RowPoint(int Row) {
    RECT r = view->ItemRect(Row);
    return POINT{40, (r.top + r.bottom) / 2};
  }
  std::unique_ptr<TForm> form;
  TestListView* view = nullptr;
};

const std::u16string kWord = u"\u0421\u043B\u043E\u0432\u043E";  // Слово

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

TEST(UniListView, FrameworkTextsAreCopiedWideChangesAreNot) {
  Pairs p;
  TUniListItem* item = p.view->AddItem(u"a", nullptr);
  item->SubItems()->Add(u"b");
  int copies = 0;
  item->SubItems()->OnChange = [&](TObject*) { ++copies; };
  // The framework's change is copied into the wide list at once (one change)...
  item->TListItem::SubItems()->Put(0, "\xD0\x96");
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(item->SubItems()->Get(0), u"\u0416");
  // ...a wide one reaches it once and is not copied back: an unpaired surrogate, which
  // UTF-8 cannot carry, stays.
  const std::u16string lone = u"x\xD800y";
  item->SubItems()->Put(0, lone);
  item->SubItems()->Add(lone);
  EXPECT_EQ(copies, 3);
  EXPECT_EQ(item->SubItems()->Get(0), lone);
  EXPECT_EQ(item->SubItems()->Get(1), lone);
  ASSERT_EQ(item->TListItem::SubItems()->Count(), 2);
  item->SetCaption(lone);
  EXPECT_EQ(item->Caption(), lone);
  EXPECT_EQ(p.view->WideChangeDepth(), 0);
  // Inserts and deletes move the objects of the 8-bit list with their rows.
  TObject one, two;
  item->TListItem::SubItems()->PutObject(0, &one);
  item->TListItem::SubItems()->PutObject(1, &two);
  copies = 0;
  item->SubItems()->Insert(0, u"\u4E2D");
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(item->SubItems()->GetObject(1), &one);
  EXPECT_EQ(item->SubItems()->GetObject(2), &two);
  item->SubItems()->Delete(1);
  EXPECT_EQ(item->SubItems()->GetObject(1), &two);
  EXPECT_EQ(item->TListItem::SubItems()->Get(0), "\xE4\xB8\xAD");
  // The depth never goes below 0.
  p.view->LeaveWideChange();
  p.view->EnterWideChange();
  EXPECT_EQ(p.view->WideChangeDepth(), 1);
  p.view->LeaveWideChange();
}

TEST(UniListView, WideColumnsRowsAndANewWindow) {
  Pairs p;
  TUniListColumn* search = p.view->Columns()->Items(0);
  search->SetCaption(u"\u041F\u043E\u0438\u0441\u043A");
  EXPECT_EQ(search->TListColumn::Caption(), "\xD0\x9F\xD0\xBE\xD0\xB8\xD1\x81\xD0\xBA");
  search->TListColumn::SetCaption("\xE6\xA4\x9C\xE7\xB4\xA2");
  EXPECT_EQ(search->Caption(), u"\u691C\u7D22");
  EXPECT_EQ(ColumnWithOrderTag(p.view, 1), p.view->Columns()->Items(1));
  EXPECT_EQ(ColumnWithOrderTag(p.view, 2), nullptr);
  TUniListColumn copy(p.view);
  copy.Assign(search);
  EXPECT_EQ(copy.Caption(), u"\u691C\u7D22");
  EXPECT_EQ(copy.Width(), search->Width());

  // Texts UTF-8 cannot carry survive a style change that makes a new window.
  const std::u16string lone = u"\u0416\xDC00";
  TUniListItem* a = p.view->AddItem(lone, nullptr);
  a->SubItems()->Add(
      u"\xD801"
      u"z");
  TUniListItem* b = p.view->AddItem(u"\u0411", nullptr);
  b->SubItems()->Add(u"\u0412");
  p.view->SetCheckboxes(true);
  p.view->RecreateWnd();
  windriver::Pump();
  EXPECT_EQ(p.view->Items()->Items(0)->Caption(), lone);
  EXPECT_EQ(p.view->Items()->Items(0)->SubItems()->Get(0),
            u"\xD801"
            u"z");
  EXPECT_EQ(p.view->Items()->Items(1)->SubItems()->Get(0), u"\u0412");
  // A text the framework changed while there was no window wins over the kept one.
  p.view->DestroyHandle();
  p.view->Items()->Items(0)->TListItem::SetCaption("new");
  p.view->HandleNeeded();
  EXPECT_EQ(p.view->Items()->Items(0)->Caption(), u"new");

  // Assign: wide caption, data, sub-items and check box.
  TUniListItem* c = p.view->Items()->Add();
  b->SetChecked(true);
  b->Data = &copy;
  c->Assign(b);
  EXPECT_EQ(c->Caption(), u"\u0411");
  EXPECT_EQ(c->SubItems()->Get(0), u"\u0412");
  EXPECT_EQ(c->TListItem::SubItems()->Get(0), "\xD0\x92");
  EXPECT_TRUE(c->Checked());
  EXPECT_EQ(c->Data, &copy);
}

TEST(UniListView, SortTypeUsesTheWideOrder) {
  Pairs p;
  for (const char16_t* c : {u"\u00E9t\u00E9", u"ete", u"\u00C9T\u00C9", u"Zulu"}) p.view->AddItem(c, nullptr);
  p.view->SetSortType(stText);
  std::vector<std::u16string> got;
  for (int i = 0; i < 4; ++i) got.push_back(p.view->Items()->Items(i)->Caption());
  for (int i = 0; i + 1 < 4; ++i) EXPECT_LE(CompareStringW(LOCALE_USER_DEFAULT, 0, got[i], got[i + 1]), 2) << i;
  EXPECT_EQ(got.back(), u"Zulu");
}

// In-place editing through the keyboard and the mouse.
struct Editing : Pairs {
  Editing() {
    for (const auto& [search, replace] : kPairs) view->AddItem(search, nullptr)->SubItems()->Add(replace);
    view->SetFocus();
    view->SetSelected(view->Items()->Items(0));
    windriver::Pump();
  }
  // F2, the text, then Enter or Esc.
  void EditFirst(const std::u16string& Text, UINT EndKey) {
    windriver::PressKey(view->Handle(), VK_F2);
    windriver::Pump();
    ASSERT_TRUE(view->IsEditing());
    HWND editor = view->EditorWindow();
    char16_t cls[16] = {};
    GetClassNameW(editor, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"EDIT");
    windriver::Type(editor, Text);
    windriver::PressKey(editor, EndKey);
    windriver::Pump();
    EXPECT_FALSE(view->IsEditing());
    EXPECT_FALSE(IsWindow(editor));
  }
};

TEST(UniListView, EditingWithTheWideEvent) {
  Editing e;
  std::vector<std::u16string> seen;
  e.view->OnEdited = [&](TObject*, TListItem*, std::u16string& s) {
    seen.push_back(s);
    s += u"!";
  };
  bool eightBit = false;
  e.view->TCustomListView::OnEdited = [&](TObject*, TListItem*, std::string&) { eightBit = true; };
  e.EditFirst(kWord, VK_RETURN);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], kWord);
  EXPECT_FALSE(eightBit);
  EXPECT_EQ(e.view->Items()->Items(0)->Caption(), kWord + u"!");
  EXPECT_EQ(e.view->Items()->Items(0)->TListItem::Caption(), WideToAnsi(kWord + u"!"));
  EXPECT_TRUE(e.view->Focused());
  // Esc keeps the caption and calls no event.
  e.EditFirst(u"\u4E0D\u8981", VK_ESCAPE);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(e.view->Items()->Items(0)->Caption(), kWord + u"!");
}

TEST(UniListView, EditingWithTheFrameworkEvent) {
  Editing e;
  std::vector<std::string> seen;
  e.view->TCustomListView::OnEdited = [&](TObject*, TListItem*, std::string& s) {
    seen.push_back(s);
    s = "[" + s + "]";
  };
  e.EditFirst(u"\u65E5\u672C", VK_RETURN);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(e.view->Items()->Items(0)->Caption(), u"[\u65E5\u672C]");
  // Neither event: the typed text as it stands.
  e.view->TCustomListView::OnEdited = nullptr;
  e.EditFirst(kWord, VK_RETURN);
  EXPECT_EQ(e.view->Items()->Items(0)->Caption(), kWord);
}

TEST(UniListView, WhenEditingStartsAndEnds) {
  Editing e;
  // A click on the focused row edits it; a click on another row only selects it.
  windriver::Click(e.view->Handle(), e.RowPoint(1));
  windriver::Pump();
  EXPECT_FALSE(e.view->IsEditing());
  EXPECT_EQ(e.view->Selected(), e.view->Items()->Items(1));
  // (Further along the row: two clicks on one spot are a double click.)
  POINT further = e.RowPoint(1);
  further.x += 30;
  windriver::Click(e.view->Handle(), further);
  windriver::Pump();
  ASSERT_TRUE(e.view->IsEditing());
  // The editor losing the focus commits.
  windriver::Type(e.view->EditorWindow(), u"\u041A");
  windriver::Pump();
  ::SetFocus(e.view->Handle());
  windriver::Pump();
  EXPECT_FALSE(e.view->IsEditing());
  EXPECT_EQ(e.view->Items()->Items(1)->Caption(), u"\u041A");
  // OnEditing may refuse; ReadOnly refuses.
  TListItem* asked = nullptr;
  e.view->OnEditing = [&](TObject*, TListItem* item, bool& allow) {
    asked = item;
    allow = false;
  };
  windriver::PressKey(e.view->Handle(), VK_F2);
  windriver::Pump();
  EXPECT_EQ(asked, e.view->Items()->Items(1));
  EXPECT_FALSE(e.view->IsEditing());
  e.view->OnEditing = nullptr;
  e.view->SetReadOnly(true);
  windriver::PressKey(e.view->Handle(), VK_F2);
  windriver::Pump();
  EXPECT_FALSE(e.view->IsEditing());
  e.view->SetReadOnly(false);
  // A row deleted while edited ends the edit without an event.
  bool edited = false;
  e.view->OnEdited = [&](TObject*, TListItem*, std::u16string&) { edited = true; };
  ASSERT_TRUE(e.view->Items()->Items(1)->EditCaption());
  e.view->Items()->Delete(1);
  windriver::Pump();
  EXPECT_FALSE(e.view->IsEditing());
  EXPECT_FALSE(edited);
  // Typing the first letters of a caption selects its row.
  windriver::Type(e.view->Handle(), u"fe");
  windriver::Pump();
  ASSERT_NE(e.view->Selected(), nullptr);
  EXPECT_EQ(e.view->Selected()->Caption(), u"feat.");
  // A new window ends the edit without an event; the form goes with an edit open.
  ASSERT_TRUE(e.view->Items()->Items(0)->EditCaption());
  e.view->RecreateWnd();
  windriver::Pump();
  EXPECT_FALSE(e.view->IsEditing());
  EXPECT_FALSE(edited);
  EXPECT_EQ(e.view->Items()->Items(0)->Caption(), kPairs[0].first);
  ASSERT_TRUE(e.view->Items()->Items(0)->EditCaption());
}

TEST(UniListView, TenThousandOwnerDataRows) {
  Pairs p;
  p.view->SetOwnerData(true);
  std::vector<std::u16string> rows;
  for (int i = 0; i < 10000; ++i)
    rows.push_back((i % 2 ? u"\u0421\u0442\u0440\u043E\u043A\u0430 " : u"Row ") + Utf8ToWide(std::to_string(i)));
  std::vector<int> asked;
  p.view->OnData = [&](TObject*, TListItem* item) {
    asked.push_back(item->Index());
    auto* row = static_cast<TUniListItem*>(item);
    row->SetCaption(rows[static_cast<size_t>(item->Index())]);
    row->SubItems()->Add(u"#" + Utf8ToWide(std::to_string(item->Index())));
  };
  std::vector<std::u16string> finds;
  p.view->OnDataFind = [&](TObject*, TItemFind find, const std::u16string& text, const POINT&, void*, int start,
                           TSearchDirection, bool wrap, int& index) {
    EXPECT_EQ(find, ifPartialString);
    EXPECT_TRUE(wrap);
    finds.push_back(text);
    for (int k = 0; k < 10000; ++k) {
      int i = (start + k) % 10000;
      if (rows[static_cast<size_t>(i)].compare(0, text.size(), text) == 0) {
        index = i;
        return;
      }
    }
  };
  p.view->Items()->SetCount(10000);
  EXPECT_EQ(p.view->Items()->Count(), 10000);
  p.view->SetFocus();
  windriver::Pump();
  asked.clear();
  p.view->Invalidate();
  windriver::Pump();
  // Only the rows on screen are asked for.
  ASSERT_FALSE(asked.empty());
  for (int i : asked) EXPECT_LT(i, 20);
  EXPECT_EQ(p.view->Items()->Items(9999)->Caption(), rows[9999]);
  EXPECT_EQ(p.view->Items()->Items(9999)->SubItems()->Get(0), u"#9999");
  EXPECT_EQ(p.view->Items()->Items(4)->SubItems()->Count(), 1);
  windriver::PressKey(p.view->Handle(), VK_END);
  windriver::Pump();
  ASSERT_NE(p.view->Selected(), nullptr);
  EXPECT_EQ(p.view->Selected()->Index(), 9999);
  EXPECT_EQ(p.view->Selected()->Caption(), rows[9999]);
  EXPECT_EQ(p.view->TopIndex() + p.view->Rows() - 1, 9999);
  // Typing finds a row through OnDataFind with the wide text.
  windriver::PressKey(p.view->Handle(), VK_HOME);
  windriver::Type(p.view->Handle(), u"\u0421\u0442");
  windriver::Pump();
  ASSERT_GE(finds.size(), 2u);
  EXPECT_EQ(finds.back(), u"\u0421\u0442");
  ASSERT_NE(p.view->Selected(), nullptr);
  EXPECT_EQ(p.view->Selected()->Index(), 1);
  // Without the wide event the framework's gets UTF-8.
  p.view->OnDataFind = nullptr;
  std::string eightBit;
  p.view->TCustomListView::OnDataFind = [&](TObject*, TItemFind, const std::string& text, const POINT&, void*, int,
                                            TSearchDirection, bool, int& index) {
    eightBit = text;
    index = 42;
  };
  windriver::PressKey(p.view->Handle(), VK_ESCAPE);
  windriver::Type(p.view->Handle(), u"\u0416");
  windriver::Pump();
  EXPECT_EQ(eightBit.back(), '\x96');
  EXPECT_EQ(p.view->Selected()->Index(), 42);
  // Fewer rows: a selection past the end goes.
  p.view->Items()->SetCount(10);
  EXPECT_EQ(p.view->Selected(), nullptr);
  EXPECT_EQ(p.view->Items()->Count(), 10);
}

TEST(UniListView, HintsActionsAndFormStreams) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetName("Form");
  auto* view = new TUniListView(form.get());
  view->SetName("View");
  view->SetParent(form.get());
  auto* bar = new TUniStatusBar(form.get());
  bar->SetName("Bar");
  bar->SetParent(form.get());
  const std::u16string hint = u"\u041F\u0430\u0440\u044B|\u0421\u043B\u043E\u0432\u0430 \u4E2D";
  view->SetHint(hint);
  bar->SetHint(hint);
  bar->SetSimpleText(u"\t\u0418\u0442\u043E\u0433\xD800");
  std::string bytes = testsupport::WriteFormStream(form.get());
  EXPECT_NE(bytes.find("Hint_UTF7"), std::string::npos);
  EXPECT_NE(bytes.find("SimpleText_UTF7"), std::string::npos);
  auto again = std::make_unique<TForm>(nullptr);
  again->SetName("Form");
  auto* view2 = new TUniListView(again.get());
  view2->SetName("View");
  auto* bar2 = new TUniStatusBar(again.get());
  bar2->SetName("Bar");
  testsupport::ReadFormStream(bytes, again.get());
  EXPECT_EQ(view2->Hint(), hint);
  EXPECT_EQ(bar2->Hint(), hint);
  EXPECT_EQ(bar2->SimpleText(), u"\t\u0418\u0442\u043E\u0433\xD800");
  // A wide action gives both controls its exact hint.
  auto* action = new TUniAction(form.get());
  action->SetHint(u"\u0414\u0435\u0439\u0441\u0442\u0432\u0438\u0435\xDBFF");
  view->SetHint(u"");
  bar->SetHint(u"");
  view->SetAction(action);
  bar->SetAction(action);
  EXPECT_EQ(view->Hint(), u"\u0414\u0435\u0439\u0441\u0442\u0432\u0438\u0435\xDBFF");
  EXPECT_EQ(bar->Hint(), u"\u0414\u0435\u0439\u0441\u0442\u0432\u0438\u0435\xDBFF");
  EXPECT_FALSE(view->IsHintStored());
}

TEST(UniListView, GoldenPairsWithCheckBoxes) {
  Pairs p;
  p.view->Columns()->Items(0)->SetWidth(140);
  p.view->Columns()->Items(1)->SetWidth(150);
  p.view->SetCheckboxes(true);
  for (const auto& [search, replace] : kPairs) p.view->AddItem(search, nullptr)->SubItems()->Add(replace);
  // Check boxes toggle by a click on the box and by Space.
  RECT r = p.view->ItemRect(1);
  windriver::Click(p.view->Handle(), POINT{8, (r.top + r.bottom) / 2});
  windriver::Pump();
  EXPECT_TRUE(p.view->Items()->Items(1)->Checked());
  p.view->SetFocus();
  p.view->SetSelected(p.view->Items()->Items(2));
  windriver::PressKey(p.view->Handle(), VK_SPACE);
  windriver::Pump();
  EXPECT_TRUE(p.view->Items()->Items(2)->Checked());
  HBITMAP shot = windriver::Capture(p.view->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "uni_list_view_pairs", 64, 150));
  DeleteObject(shot);
}

}  // namespace uni_list_view_test
