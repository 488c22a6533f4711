// The list view in report view: columns and rows with sub-items in any script,
// selection by mouse and keys with its events in order, and the classic look.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

using V = std::vector<std::string>;

class ListViews : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 340, 220);
    form->SetCaption("Word pairs");
    view = new TListView(form.get());
    view->SetParent(form.get());
    view->SetBounds(8, 8, 310, 160);
    TListColumn* search = view->Columns()->Add();
    search->SetCaption("Search");
    search->SetWidth(140);
    TListColumn* replace = view->Columns()->Add();
    replace->SetCaption("Replace");
    replace->SetWidth(140);
    for (auto [a, b] : std::vector<std::pair<const char*, const char*>>{
             {"feat.", "featuring"}, {"Ё", "Е"}, {"ß", "ss"}, {"日本", "にほん"}, {"&", "and"}}) {
      TListItem* item = view->Items()->Add();
      item->SetCaption(a);
      item->SubItems()->Add(b);
    }
    view->OnSelectItem = [this](TObject*, TListItem* item, bool selected) {
      events.push_back((selected ? "+" : "-") + item->Caption());
    };
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    form.reset();
    windriver::Pump();
  }
  POINT RowPoint(int i) {
    RECT r = view->ItemRect(i);
    return POINT{20, (r.top + r.bottom) / 2};
  }
  std::unique_ptr<TForm> form;
  TListView* view = nullptr;
  V events;
};

TEST_F(ListViews, SelectionByMouseAndKeys) {
  windriver::Click(view->Handle(), RowPoint(1));
  windriver::Pump();
  EXPECT_EQ(view->Selected(), view->Items()->Items(1));
  windriver::PressKey(view->Handle(), VK_DOWN);
  windriver::Pump();
  EXPECT_EQ(events, (V{"+Ё", "-Ё", "+ß"}));  // the old row goes before the new one comes
  EXPECT_EQ(view->ItemFocused(), view->Items()->Items(2));
  // Several rows only with MultiSelect.
  view->SetMultiSelect(true);
  windriver::Click(view->Handle(), RowPoint(4), windriver::Button::Left, MK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(view->SelCount(), 3);
  windriver::Click(view->Handle(), RowPoint(3), windriver::Button::Left, MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(view->SelCount(), 2);
  EXPECT_EQ(view->GetItemAt(20, 2), nullptr);  // the header is no row
  EXPECT_EQ(view->GetItemAt(300, RowPoint(0).y), nullptr);
  // Deleting a selected row tells of it.
  events.clear();
  view->Items()->Delete(4);
  EXPECT_EQ(events, V{"-&"});
  EXPECT_EQ(view->Items()->Count(), 4);
  EXPECT_THROW(view->Items()->Items(7), EListError);
  view->SetSelected(view->Items()->Items(3));
  view->SetFocus();
  windriver::Pump();
  HBITMAP shot = windriver::Capture(form->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "list_view", 64, 150));
  DeleteObject(shot);
}

// With MultiSelect a drag over the rows selects them, also from the empty space below;
// Ctrl with the arrows moves only the focus, and Ctrl+Space picks the focused row.
TEST_F(ListViews, DragSelectsRowsAndCtrlArrowsMoveOnlyTheFocus) {
  view->SetMultiSelect(true);
  auto selected = [&] {
    V out;
    for (int i = 0; i < view->Items()->Count(); ++i)
      if (view->Items()->Items(i)->Selected()) out.push_back(view->Items()->Items(i)->Caption());
    return out;
  };
  windriver::Drag(view->Handle(), RowPoint(0), RowPoint(3));
  windriver::Pump();
  EXPECT_EQ(selected(), (V{"feat.", "Ё", "ß", "日本"}));
  EXPECT_EQ(view->ItemFocused(), view->Items()->Items(3));
  // Back up over the start: the sweep follows the pointer.
  windriver::MouseDown(view->Handle(), RowPoint(2));
  windriver::MouseMove(view->Handle(), RowPoint(4));
  windriver::MouseMove(view->Handle(), RowPoint(1));
  windriver::MouseUp(view->Handle(), RowPoint(1));
  windriver::Pump();
  EXPECT_EQ(selected(), (V{"Ё", "ß"}));
  const POINT below{20, RowPoint(4).y + 3 * (RowPoint(1).y - RowPoint(0).y)};
  ASSERT_EQ(view->GetItemAt(below.x, below.y), nullptr);
  windriver::Drag(view->Handle(), below, RowPoint(2));
  windriver::Pump();
  EXPECT_EQ(selected(), (V{"ß", "日本", "&"}));
  // Moving the pointer without the button selects nothing.
  windriver::MouseMove(view->Handle(), RowPoint(0));
  windriver::Pump();
  EXPECT_EQ(selected(), (V{"ß", "日本", "&"}));

  windriver::Click(view->Handle(), RowPoint(0));
  windriver::Pump();
  windriver::PressKey(view->Handle(), VK_DOWN, MK_CONTROL);
  windriver::PressKey(view->Handle(), VK_DOWN, MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(view->ItemFocused(), view->Items()->Items(2));
  EXPECT_EQ(selected(), V{"feat."});
  windriver::PressKey(view->Handle(), VK_SPACE, MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(selected(), (V{"feat.", "ß"}));
  // Without Ctrl the arrow selects again.
  windriver::PressKey(view->Handle(), VK_DOWN);
  windriver::Pump();
  EXPECT_EQ(selected(), V{"日本"});
}

TEST_F(ListViews, Sorting) {
  auto captions = [this] {
    V r;
    for (int i = 0; i < view->Items()->Count(); ++i) r.push_back(view->Items()->Items(i)->Caption());
    return r;
  };
  view->Items()->Clear();
  for (const char* c : {"cherry", "Banana", "apple", "Apple", "banana"}) view->Items()->Add()->SetCaption(c);
  // The locale's order, not the bytes' ("B" < "a" in bytes); the lower case first for equals.
  view->SetSortType(stText);
  EXPECT_EQ(captions(), (V{"apple", "Apple", "banana", "Banana", "cherry"}));
  // OnCompare decides when assigned: by length, equal lengths kept in their order.
  std::vector<std::intptr_t> datas;
  view->OnCompare = [&](TObject*, TListItem* a, TListItem* b, std::intptr_t data, int& compare) {
    datas.push_back(data);
    compare = static_cast<int>(a->Caption().size()) - static_cast<int>(b->Caption().size());
  };
  EXPECT_TRUE(view->AlphaSort());
  EXPECT_EQ(captions(), (V{"apple", "Apple", "banana", "Banana", "cherry"}));
  ASSERT_FALSE(datas.empty());
  EXPECT_EQ(datas.back(), 0);
  view->Items()->Items(4)->SetCaption("fig");
  view->CustomSort(nullptr, 7);
  EXPECT_EQ(captions(), (V{"fig", "apple", "Apple", "banana", "Banana"}));
  EXPECT_EQ(datas.back(), 7);
  // A compare of the caller's own wins over OnCompare and gets its Data.
  view->CustomSort(
      [](TListItem* a, TListItem* b, std::intptr_t data) { return data * a->Caption().compare(b->Caption()); }, -1);
  EXPECT_EQ(captions(), (V{"fig", "banana", "apple", "Banana", "Apple"}));
}

TEST_F(ListViews, CheckBoxesToggleByClickAndSpace) {
  view->SetCheckboxes(true);
  windriver::Pump();
  auto at = [this](int row, int x) {
    RECT r = view->ItemRect(row);
    return POINT{x, (r.top + r.bottom) / 2};
  };
  windriver::Click(view->Handle(), at(1, 8));
  windriver::Pump();
  EXPECT_TRUE(view->Items()->Items(1)->Checked());
  // A click on the caption selects without toggling.
  windriver::Click(view->Handle(), at(2, 60));
  windriver::Pump();
  EXPECT_FALSE(view->Items()->Items(2)->Checked());
  EXPECT_EQ(view->Selected(), view->Items()->Items(2));
  windriver::PressKey(view->Handle(), VK_SPACE);
  windriver::Pump();
  EXPECT_TRUE(view->Items()->Items(2)->Checked());
  windriver::PressKey(view->Handle(), VK_SPACE);
  windriver::Pump();
  EXPECT_FALSE(view->Items()->Items(2)->Checked());
  windriver::PressKey(view->Handle(), VK_SPACE);
  windriver::Click(view->Handle(), at(1, 8));
  windriver::Pump();
  EXPECT_FALSE(view->Items()->Items(1)->Checked());
  EXPECT_TRUE(view->Items()->Items(2)->Checked());
  HBITMAP shot = windriver::Capture(view->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "list_view_checkboxes", 64, 150));
  DeleteObject(shot);
}

}  // namespace
