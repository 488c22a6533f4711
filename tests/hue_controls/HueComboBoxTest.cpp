/*
 * Drives a combo box and its pop-up list with simulated keys, mouse and wheel, then checks the
 * text, the selected item and the events that were fired. Most tests build a fixture that shows a
 * form, focuses the combo and counts its change and drop-down events. Input is posted and then
 * pumped, so assertions follow a pump. While the list is open its selection can differ from the
 * combo's item, and much of the testing is about when one becomes the other. Later tests cover
 * placement, completion, owner drawing and reference pictures of the button.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HueCombos.h"
#include "platform/core/CodePages.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "tests/hue_controls/HueTestKit.h"
#include "tests/platform/gui/Golden.h"

namespace {

// A form with a combo of three items and an edit to take the focus away; the combo's
// OnChange and OnDropDown are counted.
struct ComboForm {
  // The parameters exist for the placement test, which needs the combo near the bottom of the
  // screen or low in a tall form. The combo ends up focused, and key tests rely on that.
  explicit ComboForm(int formTop = 100, int formHeight = 200, int comboTop = 10) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, formTop, 260, formHeight);
    combo = new THueComboBox(form.get());
    combo->SetParent(form.get());
    // Turned off before the bounds are set so that the height of 21 is kept.
    combo->AutoSize = false;
    combo->SetBounds(10, comboTop, 150, 21);
    for (const char16_t* s : {u"alpha", u"beta", u"gamma"}) combo->Items()->Add(s);
    other = new THueEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(170, 10, 60, 21);
    combo->OnChange = [this](TObject*) { ++changes; };
    combo->OnDropDown = [this](TObject*) { ++dropDowns; };
    form->Show();
    windriver::Pump();
    combo->SetFocus();
    windriver::Pump();
  }
  HWND h() { return combo->Handle(); }
  // For Alt combinations the Alt key itself is pressed before and released after, so the control
  // sees the whole sequence and not merely a modifier flag.
  void Key(UINT vk, UINT mods = 0) {
    if (mods & windriver::MK_ALT) windriver::KeyDown(h(), VK_MENU, mods);
    windriver::PressKey(h(), vk, mods);
    if (mods & windriver::MK_ALT) windriver::KeyUp(h(), VK_MENU);
    windriver::Pump();
  }
  // Screen coordinates, as in ComboScreenTopLeft, so the two can be compared directly.
  RECT PopupRect() {
    RECT r{};
    GetWindowRect(combo->PopupForm()->Handle(), &r);
    return r;
  }
  POINT ComboScreenTopLeft() {
    RECT r{};
    GetWindowRect(combo->Handle(), &r);
    return POINT{r.left, r.top};
  }
  std::unique_ptr<TForm> form;
  THueComboBox* combo;
  THueEdit* other;
  // The drop-down count goes up on closing as well as on opening, so one full open and close adds
  // 2.
  int changes = 0, dropDowns = 0;
};

TEST(HueComboBox, ProgrammaticIndexAndTextFireNoChange) {
  ComboForm f;
  f.combo->SetItemIndex(1);
  EXPECT_EQ(f.combo->GetWideText(), u"beta");
  EXPECT_EQ(f.combo->ListBox()->ItemIndex(), 1);
  f.combo->SetText(u"typed by code");
  f.combo->SetItemIndex(-1);
  EXPECT_EQ(f.combo->GetWideText(), u"typed by code");  // an editable box keeps its text
  EXPECT_EQ(f.changes, 0);
  // An index outside -1..Count-1 raises before anything is stored or sent.
  f.combo->SetItemIndex(2);
  // With three items the valid range is -1 to 2. The values are the first one past the end, the
  // first one below -1, and one far outside.
  for (int bad : {3, -2, 100}) {
    try {
      f.combo->SetItemIndex(bad);
      ADD_FAILURE() << bad;
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(bad) + ")");
    }
    // The combo, its list and the text must all still show item 2: a failed call may not leave
    // them half changed.
    EXPECT_EQ(f.combo->ItemIndex(), 2);
    EXPECT_EQ(f.combo->ListBox()->ItemIndex(), 2);
    EXPECT_EQ(f.combo->GetWideText(), u"gamma");
  }
  EXPECT_EQ(f.changes, 0);
}

TEST(HueComboBox, KeysAndWheelWithTheListClosed) {
  ComboForm f;
  f.combo->SetItemIndex(0);
  f.Key(VK_DOWN);
  EXPECT_EQ(f.combo->ItemIndex(), 1);
  EXPECT_EQ(f.combo->GetWideText(), u"beta");
  EXPECT_EQ(f.changes, 1);
  f.Key(VK_UP);
  EXPECT_EQ(f.combo->ItemIndex(), 0);
  EXPECT_EQ(f.changes, 2);
  EXPECT_FALSE(f.combo->DroppedDown());
  // One notch is 120, so -240 moves two items in a single message, from 0 to 2.
  windriver::Wheel(f.h(), POINT{20, 10}, -240);  // two notches down
  windriver::Pump();
  EXPECT_EQ(f.combo->ItemIndex(), 2);
  windriver::Wheel(f.h(), POINT{20, 10}, -120);  // past the end: nothing
  windriver::Pump();
  EXPECT_EQ(f.combo->ItemIndex(), 2);
  windriver::Wheel(f.h(), POINT{20, 10}, 120);
  windriver::Pump();
  EXPECT_EQ(f.combo->ItemIndex(), 1);
  // The two changes are those from the arrow keys. The wheel moved the item twice and added
  // nothing.
  EXPECT_EQ(f.changes, 2);  // the wheel fires no OnChange
}

TEST(HueComboBox, DropDownAcceptAndCancel) {
  ComboForm f;
  f.combo->SetItemIndex(0);
  f.Key(VK_DOWN, windriver::MK_ALT);
  ASSERT_TRUE(f.combo->DroppedDown());
  EXPECT_EQ(f.dropDowns, 1);
  EXPECT_TRUE(IsWindowVisible(f.combo->PopupForm()->Handle()));
  EXPECT_TRUE(f.combo->DropButton()->Down());
  // The pop-up never takes activation or focus from the form.
  EXPECT_EQ(GetActiveWindow(), f.form->Handle());
  EXPECT_EQ(GetFocus(), f.h());
  // The pointer over the list selects what it points at; Escape keeps the item.
  HWND list = f.combo->ListBox()->Handle();
  const int ih = f.combo->ItemHeight();
  // The middle of the third row, counting from 0: with rows 16 high, y is 32 + 8 = 40.
  windriver::MouseMove(list, POINT{20, ih * 2 + ih / 2});
  windriver::Pump();
  EXPECT_EQ(f.combo->ListBox()->ItemIndex(), 2);
  f.Key(VK_ESCAPE);
  EXPECT_FALSE(f.combo->DroppedDown());
  EXPECT_EQ(f.dropDowns, 2);
  // The list had moved to item 2, but the combo's own item changes only on acceptance, so Escape
  // leaves it at 0 and fires no change.
  EXPECT_EQ(f.combo->ItemIndex(), 0);
  EXPECT_EQ(f.changes, 0);
  // Enter accepts what the pointer chose.
  f.Key(VK_DOWN, windriver::MK_ALT);
  windriver::MouseMove(list, POINT{20, ih + ih / 2});
  f.Key(VK_RETURN);
  EXPECT_FALSE(f.combo->DroppedDown());
  EXPECT_EQ(f.combo->ItemIndex(), 1);
  EXPECT_EQ(f.combo->GetWideText(), u"beta");
  EXPECT_EQ(f.changes, 1);
  // Two rounds of opening and closing so far, each counted twice.
  EXPECT_EQ(f.dropDowns, 4);
  // A click on an item accepts it, the form staying active.
  f.Key(VK_DOWN, windriver::MK_ALT);
  windriver::MouseMove(list, POINT{20, ih / 2});
  windriver::Click(list, POINT{20, ih / 2});
  windriver::Pump();
  EXPECT_FALSE(f.combo->DroppedDown());
  EXPECT_EQ(f.combo->ItemIndex(), 0);
  EXPECT_EQ(f.changes, 2);
  EXPECT_EQ(GetActiveWindow(), f.form->Handle());
  // A press on the list released outside it takes nothing.
  f.Key(VK_DOWN, windriver::MK_ALT);
  windriver::MouseMove(list, POINT{20, ih * 2 + ih / 2});
  windriver::MouseDown(list, POINT{20, ih * 2 + ih / 2});
  windriver::MouseMove(list, POINT{20, -40});
  // The release is 40 pixels above the list. The list closes, but the item under the press is not
  // taken.
  windriver::MouseUp(list, POINT{20, -40});
  windriver::Pump();
  EXPECT_FALSE(f.combo->DroppedDown());
  EXPECT_EQ(f.combo->ItemIndex(), 0);
  EXPECT_EQ(f.combo->GetWideText(), u"alpha");
  // A click outside (on the form) and focus loss close without accepting.
  f.Key(VK_DOWN, windriver::MK_ALT);
  windriver::MouseMove(list, POINT{20, ih * 2 + ih / 2});
  // This point is clear of both the combo, which ends at x 160, and the edit, which ends at y 31,
  // so the form itself gets the click.
  windriver::Click(f.form->Handle(), POINT{200, 150});
  windriver::Pump();
  EXPECT_FALSE(f.combo->DroppedDown());
  f.Key(VK_DOWN, windriver::MK_ALT);
  windriver::MouseMove(list, POINT{20, ih * 2 + ih / 2});
  f.other->SetFocus();
  windriver::Pump();
  EXPECT_FALSE(f.combo->DroppedDown());
  EXPECT_FALSE(IsWindowVisible(f.combo->PopupForm()->Handle()));
  EXPECT_EQ(f.combo->ItemIndex(), 0);
  EXPECT_EQ(f.changes, 2);
  // The drop button toggles the list.
  windriver::Click(f.h(), POINT{140, 10});
  windriver::Pump();
  EXPECT_TRUE(f.combo->DroppedDown());
  EXPECT_EQ(GetFocus(), f.h());
  windriver::Click(f.h(), POINT{140, 10});
  windriver::Pump();
  EXPECT_FALSE(f.combo->DroppedDown());
}

TEST(HueComboBox, ReadOnlyBoxDropsOnAClick) {
  ComboForm f;
  f.combo->SetStyle(csDropDownList);
  f.combo->SetItemIndex(1);
  // Focus starts elsewhere, so the single click that follows has to take the focus and open the
  // list together.
  f.other->SetFocus();
  windriver::Pump();
  windriver::Click(f.h(), POINT{30, 10});  // the text area of a drop-down list
  windriver::Pump();
  EXPECT_TRUE(f.combo->DroppedDown());
  EXPECT_EQ(GetFocus(), f.h());
  EXPECT_EQ(f.combo->GetSelLength(), 0);  // nothing selected in a drop-down list
  windriver::Click(f.h(), POINT{30, 10});
  windriver::Pump();
  EXPECT_FALSE(f.combo->DroppedDown());
  EXPECT_EQ(f.combo->ItemIndex(), 1);
  // Its own pop-up menu, not the edit menu, with the combo as the menu's component.
  TPopupMenu menu(f.form.get());
  bool popped = false;
  menu.OnPopup = [&](TObject*) { popped = true; };
  f.combo->SetPopupMenu(&menu);
  // An open pop-up menu runs its own message loop, and the SendMessage below does not return until
  // it closes. The Escape that closes it must therefore be queued beforehand.
  hue_test_kit::RunLater(f.form.get(), [] { windriver::PressKey(GetFocus(), VK_ESCAPE); });
  // WM_CONTEXTMENU carries screen coordinates, so the client point is converted first.
  const POINT at = f.combo->ClientToScreen(POINT{20, 8});
  SendMessage(f.h(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.h()), MAKELPARAM(at.x, at.y));
  windriver::Pump();
  EXPECT_TRUE(popped);
  EXPECT_EQ(menu.PopupComponent(), f.combo);
  // The menu is a local declared after the form and is destroyed before it, so the combo lets go
  // of it here.
  f.combo->SetPopupMenu(nullptr);
}

TEST(HueComboBox, ListHeightAndPlacement) {
  const int border = GetSystemMetrics(SM_CYBORDER), hscroll = GetSystemMetrics(SM_CYHSCROLL);
  {
    ComboForm f;
    const int ih = f.combo->ItemHeight();
    f.combo->SetDropDownWidth(200);
    f.combo->SetDroppedDown(true);
    RECT r = f.PopupRect();
    const POINT p = f.ComboScreenTopLeft();
    // With rows of 16, a border of 1 and a scroll bar of 17 this is 48 + 2 + 17 = 67. Three items
    // need three rows, fewer than the limit of 8.
    EXPECT_EQ(r.bottom - r.top, 3 * ih + 2 * border + hscroll);  // 3 rows of DropDownCount 8
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.top, p.y + f.combo->Height());  // below the combo
    // The list is 200 wide and the combo 150, so with right edges aligned it sticks out 50 pixels
    // to the left.
    EXPECT_EQ(r.right, p.x + f.combo->Width());  // right edges aligned
    f.combo->SetDroppedDown(false);
    f.combo->SetDropDownAlignment(taLeftJustify);
    f.combo->Items()->Clear();
    f.combo->SetDroppedDown(true);
    r = f.PopupRect();
    EXPECT_EQ(r.bottom - r.top, ih + 2 * border + hscroll);  // an empty list is one row
    EXPECT_EQ(r.left, p.x);
    f.combo->SetDroppedDown(false);
  }
  {
    // Near the bottom of the screen the list opens above.
    ComboForm f(Screen->Height() - 120, 110, 40);
    f.combo->SetDroppedDown(true);
    const RECT r = f.PopupRect();
    EXPECT_EQ(r.bottom, f.ComboScreenTopLeft().y);
    f.combo->SetDroppedDown(false);
  }
  {
    // Inside a tall form: below would leave the client area, above fits in it.
    ComboForm f(100, 300, 200);
    f.combo->SetDroppedDown(true);
    RECT r = f.PopupRect();
    EXPECT_EQ(r.bottom, f.ComboScreenTopLeft().y);
    f.combo->SetDroppedDown(false);
    // With the adjustment off the list opens below again, even though the form and the combo have
    // not moved.
    f.combo->AdjustDropDownPos = false;
    f.combo->SetDroppedDown(true);
    r = f.PopupRect();
    EXPECT_EQ(r.top, f.ComboScreenTopLeft().y + f.combo->Height());
    f.combo->SetDroppedDown(false);
  }
}

TEST(HueComboBox, Completion) {
  ComboForm f;
  f.combo->Items()->Clear();
  // "Apple" stands before "apple", so a search that ignored case would stop at the wrong one.
  for (const char16_t* s : {u"apricot", u"Apple", u"apple", u"banana"}) f.combo->Items()->Add(s);
  f.combo->AutoCompletion = true;
  windriver::Type(f.h(), u"a");
  windriver::Pump();
  EXPECT_EQ(f.combo->GetWideText(), u"apricot");  // the first in list order
  EXPECT_EQ(f.combo->GetSelStart(), 1);
  // The typed letter stays in front of the caret and the added "pricot" is selected, so the next
  // key replaces it.
  EXPECT_EQ(f.combo->GetSelLength(), 6);
  // These letters overwrite the selection and give "app", which completes to "apple" with the last
  // two letters selected.
  windriver::Type(f.h(), u"pp");
  windriver::Pump();
  EXPECT_EQ(f.combo->GetWideText(), u"apple");  // case counts: not "Apple"
  EXPECT_EQ(f.combo->GetSelStart(), 3);
  EXPECT_EQ(f.combo->GetSelLength(), 2);
  windriver::PressKey(f.h(), VK_BACK);  // removes the completed part, completes nothing
  windriver::Pump();
  EXPECT_EQ(f.combo->GetWideText(), u"app");
  windriver::PressKey(f.h(), VK_BACK);
  windriver::Pump();
  EXPECT_EQ(f.combo->GetWideText(), u"ap");
  windriver::Type(f.h(), u"x");
  windriver::Pump();
  EXPECT_EQ(f.combo->GetWideText(), u"apx");  // no item: nothing added
}

TEST(HueComboBox, ClearingItemsAndForeignText) {
  {
    ComboForm f;
    f.combo->SetStyle(csDropDownList);
    EXPECT_TRUE(f.combo->ReadOnly);
    f.combo->SetItemIndex(1);
    // A drop-down list can show only an item, so its text goes with the items. The editable box in
    // the next block keeps what was typed.
    f.combo->Items()->Clear();
    EXPECT_EQ(f.combo->ItemIndex(), -1);
    EXPECT_EQ(f.combo->GetWideText(), u"");
  }
  {
    ComboForm f;
    windriver::Type(f.h(), u"typed");
    windriver::Pump();
    f.combo->Items()->Clear();
    EXPECT_EQ(f.combo->ItemIndex(), -1);
    EXPECT_EQ(f.combo->GetWideText(), u"typed");
  }
  {
    ComboForm f;
    f.combo->SetStyle(csDropDownList);
    f.combo->SetItemIndex(2);
    // The cast picks the base class's SetText, so the text arrives from outside the combo's own
    // methods. With an item selected, the item's text is put back; with none, the foreign text
    // stays.
    static_cast<TControl*>(f.combo)->SetText("foreign");  // through the framework: CM_TEXTCHANGED
    EXPECT_EQ(f.combo->GetWideText(), u"gamma");
    f.combo->SetItemIndex(-1);
    static_cast<TControl*>(f.combo)->SetText("foreign");
    EXPECT_EQ(f.combo->GetWideText(), u"foreign");
  }
}

TEST(HueComboBox, OwnerDrawnItems) {
  for (TComboBoxStyle style : {csOwnerDrawFixed, csOwnerDrawVariable}) {
    SCOPED_TRACE(style);
    ComboForm f;
    std::vector<int> drawn, measured;
    bool editArea = false, rightCanvas = true;
    f.combo->OnMeasureItem = [&](TWinControl*, int index, int& height) {
      measured.push_back(index);
      // Each row gets its own height, so item 2 measuring 20 + 2 = 22 proves that its own answer
      // was used.
      height = 20 + index;
    };
    f.combo->OnDrawItem = [&](TWinControl*, int index, RECT r, TOwnerDrawState state) {
      if (state.Contains(odComboBoxEdit)) {
        editArea = true;
        // Combined with the earlier result, so a single draw on the wrong canvas keeps the flag
        // false to the end.
        rightCanvas = rightCanvas && f.combo->DrawCanvas() == f.combo->Canvas();
      } else {
        drawn.push_back(index);
        rightCanvas = rightCanvas && f.combo->DrawCanvas() == f.combo->ListBox()->Canvas();
      }
      f.combo->DrawCanvas()->Brush()->SetColor(index == 1 ? clRed : clYellow);
      f.combo->DrawCanvas()->FillRect(r);
    };
    f.combo->SetStyle(style);
    // The items are added again once the style and handlers are in place, so they go in under the
    // style being tested.
    f.combo->Items()->Clear();
    for (const char16_t* s : {u"one", u"two", u"three"}) f.combo->Items()->Add(s);
    f.combo->SetItemIndex(1);
    f.combo->Repaint();
    windriver::Pump();
    EXPECT_TRUE(editArea);
    f.combo->SetDroppedDown(true);
    f.combo->ListBox()->Repaint();
    windriver::Pump();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 0), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 2), drawn.end());
    EXPECT_TRUE(rightCanvas);
    if (style == csOwnerDrawVariable) {
      EXPECT_NE(std::find(measured.begin(), measured.end(), 2), measured.end());
      RECT r{};
      SendMessage(f.combo->ListBox()->Handle(), LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
      EXPECT_EQ(r.bottom - r.top, 22);
    } else {
      // With a fixed style the rows share one height, and the measuring event is not raised at
      // all.
      EXPECT_TRUE(measured.empty());
    }
    f.combo->SetDroppedDown(false);
  }
}

void ExpectComboGolden(THueComboBox* combo, const std::string& name) {
  combo->Repaint();
  HBITMAP shot = windriver::Capture(combo->Handle());
  // A fatal assertion returns from this helper only, and the calling test goes on to its next
  // picture.
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, name, 24, 40));
  DeleteObject(shot);
}

TEST(HueComboBox, ButtonGoldens) {
  ComboForm f;
  f.combo->SetItemIndex(1);
  f.other->SetFocus();  // no caret in the pictures
  windriver::Pump();
  ExpectComboGolden(f.combo, "hue_combo_button_up");
  // Sets the pressed look directly, without opening the list.
  f.combo->DropButton()->SetDown(true);
  ExpectComboGolden(f.combo, "hue_combo_button_down");
  f.combo->DropButton()->SetDown(false);
  f.combo->SetCanDrop(false);
  f.combo->SetBtnArrowColor(clNavy);
  ExpectComboGolden(f.combo, "hue_combo_button_nodrop");  // disabled, the arrow colour kept
  f.combo->SetCanDrop(true);
  TBitmap glyph;
  glyph.SetSize(10, 10);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect(RECT{0, 0, 10, 10});
  glyph.Canvas()->Brush()->SetColor(clGreen);
  glyph.Canvas()->FillRect(RECT{2, 2, 8, 8});
  f.combo->SetAltBtnGlyph(&glyph);
  f.combo->SetAltBtnVisible(true);
  int altClicks = 0;
  f.combo->OnAltButtonClick = [&](TObject*) { ++altClicks; };
  ExpectComboGolden(f.combo, "hue_combo_alt_button");
  // Taken from the button's actual position, since the combo lays it out itself. The click must
  // reach the alternative button and leave the list closed.
  const int altX = f.combo->AltButton()->Left() + 4;
  windriver::Click(f.h(), POINT{altX, 10});
  windriver::Pump();
  EXPECT_EQ(altClicks, 1);
  EXPECT_FALSE(f.combo->DroppedDown());
}

}  // namespace
