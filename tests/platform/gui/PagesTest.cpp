// The page control: its tabs, the page shown, clicks and Ctrl+Tab, a refused change,
// hidden tabs, and the classic look.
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

// Builds a form with a four-page control for each test: an edit on the first page, a check box on
// the second, and a last page whose tab is hidden. Which of the two controls is visible tells
// which page shows, and events logs each OnChange with the new page index. The form owns the
// controls, so the raw pointers are good only until TearDown resets it.
class Pages : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 360, 240);
    form->SetCaption("Pages");
    pages = new TPageControl(form.get());
    pages->SetParent(form.get());
    pages->SetBounds(8, 8, 330, 180);
    for (const char* caption : {"Общие", "Έλεγχος", "日本語", "Hidden"}) {
      auto* sheet = new TTabSheet(form.get());
      sheet->SetPageControl(pages);
      sheet->SetCaption(caption);
      sheets.push_back(sheet);
    }
    sheets[3]->SetTabVisible(false);
    edit = new TEdit(form.get());
    edit->SetParent(sheets[0]);
    edit->SetBounds(10, 10, 150, 21);
    check = new TCheckBox(form.get());
    check->SetParent(sheets[1]);
    check->SetBounds(10, 10, 150, 17);
    check->SetCaption("On the second page");
    // Attached after the pages are built, so adding them leaves nothing in the log.
    pages->OnChange = [this](TObject*) { events.push_back("change " + std::to_string(pages->ActivePageIndex())); };
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    form.reset();
    windriver::Pump();
  }
  // Clicks the middle of the tab, in the page control's own coordinates, and pumps so that the
  // change is done when this returns.
  void ClickTab(int i) {
    RECT r = pages->TabRect(i);
    windriver::Click(pages->Handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TPageControl* pages = nullptr;
  std::vector<TTabSheet*> sheets;
  TEdit* edit = nullptr;
  TCheckBox* check = nullptr;
  V events;
};

TEST_F(Pages, TabsChangeThePageShown) {
  EXPECT_EQ(pages->ActivePage(), sheets[0]);
  EXPECT_TRUE(IsWindowVisible(edit->Handle()));
  EXPECT_FALSE(sheets[1]->Visible());
  RECT d = pages->DisplayRect();
  EXPECT_EQ(sheets[0]->BoundsRect().top, d.top);
  ClickTab(1);
  EXPECT_EQ(pages->ActivePage(), sheets[1]);
  EXPECT_FALSE(IsWindowVisible(edit->Handle()));
  EXPECT_TRUE(IsWindowVisible(check->Handle()));
  // A refused change leaves the page.
  pages->OnChanging = [](TObject*, bool& allow) { allow = false; };
  ClickTab(2);
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  pages->OnChanging = nullptr;
  // Ctrl+Tab from a control on a page: the next page with a visible tab, wrapping.
  check->SetFocus();
  // Ctrl stays down across both Tab presses, as a user would hold it.
  windriver::KeyDown(check->Handle(), VK_CONTROL, MK_CONTROL);
  windriver::PressKey(check->Handle(), VK_TAB, MK_CONTROL);
  windriver::PressKey(check->Handle(), VK_TAB, MK_CONTROL);
  windriver::KeyUp(check->Handle(), VK_CONTROL);
  windriver::Pump();
  // The click gives 1, the refused click logs nothing, the first Ctrl+Tab gives 2, and the second
  // skips the hidden page 3 and wraps to 0.
  EXPECT_EQ(events, (V{"change 1", "change 2", "change 0"}));
  EXPECT_EQ(pages->IndexOfTabAt(pages->TabRect(2).left + 2, 8), 2);
  // x = 300 is inside the 330 wide control but past its last tab.
  EXPECT_EQ(pages->IndexOfTabAt(300, 8), -1);
  EXPECT_THROW(pages->Pages(9), EListError);
  pages->SetActivePageIndex(2);
  HBITMAP shot = windriver::Capture(form->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "page_control", 64, 150));
  DeleteObject(shot);
  // A page taken away: the next one shows.
  delete sheets[2];
  // The page deleted was the active one. Its successor takes over even though its tab is hidden,
  // and sheets[2] now dangles.
  EXPECT_EQ(pages->ActivePage(), sheets[3]);
  EXPECT_EQ(pages->PageCount(), 3);
}

}  // namespace
