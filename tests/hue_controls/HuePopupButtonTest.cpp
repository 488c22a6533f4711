// The pop-up button driven as the user drives it: keys and mouse through windriver on
// real windows, a modal form, grouping, actions, and its painted looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hue/controls/HuePopBtn.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "tests/hue_controls/HueTestKit.h"
#include "tests/platform/gui/Golden.h"

namespace hue_popup_button_test {

// A focusable control that leaves Enter and Escape to its form, as an edit does.
class TFocusBox : public TCustomControl {
public:
  // The tab stop lets the control take part in focus changes; it handles no keys of its own.
  explicit TFocusBox(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
};

using hue_test_kit::RunLater;

// Gives the tests a form with a "&Save" button of 75 by 25 at (10, 10) and a focus box below it.
// Each button made by Add writes itself to the shared clicks list, so a test can tell which button
// was clicked and how often. The root component owns the form, which owns the controls.
struct ButtonForm {
  ButtonForm() {
    form = new TForm(owner.get());
    form->SetBounds(60, 60, 320, 200);
    button = Add(u"&Save", 10, 10);
    box = new TFocusBox(form);
    box->SetBounds(10, 100, 60, 20);
    box->SetParent(form);
  }
  THuePopupButton* Add(const std::u16string& caption, int x, int y) {
    auto* b = new THuePopupButton(form);
    b->SetBounds(x, y, 75, 25);
    b->SetParent(form);
    b->SetCaption(caption);
    // The handler keeps the address of this fixture as well as the button, so the fixture must
    // stay where it was built while its buttons live.
    b->OnClick = [this, b](TObject*) { clicks.push_back(b); };
    return b;
  }
  int ClicksOf(THuePopupButton* b) const {
    int n = 0;
    // The comparison gives 0 or 1, so adding it counts the entries that match.
    for (auto* c : clicks) n += c == b;
    return n;
  }
  void Show() {
    form->Show();
    windriver::Pump();
  }
  // Set up before the constructor body runs, which already needs it as the form's owner.
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  THuePopupButton* button;
  TFocusBox* box;
  std::vector<THuePopupButton*> clicks;
};

TEST(HuePopupButton, SpaceAndEnterClickOnceEscapeGoesToTheForm) {
  ButtonForm f;
  f.Show();
  f.button->SetFocus();
  windriver::Pump();
  // Key down and key up are sent apart so that the pressed state between them can be looked at.
  // State is 2 while the key is held and 0 after the release.
  windriver::KeyDown(f.button->Handle(), VK_SPACE);
  windriver::Pump();
  EXPECT_EQ(f.button->State(), 2);
  EXPECT_EQ(f.ClicksOf(f.button), 0);  // the press alone does not click
  windriver::KeyUp(f.button->Handle(), VK_SPACE);
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(f.button), 1);
  EXPECT_EQ(f.button->State(), 0);
  // Enter goes down and up in one call and must add exactly one click to the one from the space
  // bar.
  windriver::PressKey(f.button->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(f.button), 2);

  // Escape on a focused button asks the form, even with Cancel off.
  std::vector<WPARAM> dialogKeys;
  TWndMethod old = f.form->WindowProc;
  // Notes the dialog keys that reach the form and passes every message on, so the form behaves as
  // usual.
  f.form->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_DIALOGKEY) dialogKeys.push_back(m.WParam);
    old(m);
  };
  windriver::PressKey(f.button->Handle(), VK_ESCAPE);
  windriver::Pump();
  // Put back before the assertions, because a failing ASSERT leaves the test at once and the
  // handler refers to locals.
  f.form->WindowProc = old;
  ASSERT_EQ(dialogKeys.size(), 1u);
  EXPECT_EQ(dialogKeys[0], static_cast<WPARAM>(VK_ESCAPE));
  // The button does not have Cancel set, so Escape reaches the form without adding a click.
  EXPECT_EQ(f.ClicksOf(f.button), 2);
}

TEST(HuePopupButton, EnterAndEscapeInAnotherControlClickDefaultAndCancel) {
  ButtonForm f;
  THuePopupButton* ok = f.button;
  ok->SetDefault(true);
  THuePopupButton* cancel = f.Add(u"Cancel", 100, 10);
  cancel->Cancel = true;
  f.Show();
  f.box->SetFocus();
  windriver::Pump();
  // The key goes to the focus box, not to a button. The box leaves it to the form, and the button
  // with Default set answers.
  windriver::PressKey(f.box->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(ok), 1);
  EXPECT_EQ(f.ClicksOf(cancel), 0);
  // The same path with Escape leads to the button with Cancel set, and the default button's count
  // stays at 1.
  windriver::PressKey(f.box->Handle(), VK_ESCAPE);
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(ok), 1);
  EXPECT_EQ(f.ClicksOf(cancel), 1);
  // A disabled default button never clicks.
  ok->SetEnabled(false);
  windriver::PressKey(f.box->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(ok), 1);
}

TEST(HuePopupButton, AcceleratorClicksAndDisabledOrInvisibleButtonsDoNot) {
  ButtonForm f;
  // The mark stands before the second letter, so this button answers Alt+E and not Alt+N.
  THuePopupButton* next = f.Add(u"N&ext", 100, 10);
  f.Show();
  f.box->SetFocus();
  windriver::Pump();
  // The focus is on the box, so the shortcut has to find its button through the form.
  windriver::KeyDown(f.box->Handle(), 'S', windriver::MK_ALT, u"s");
  windriver::KeyUp(f.box->Handle(), 'S', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(f.button), 1);
  EXPECT_EQ(f.ClicksOf(next), 0);
  windriver::KeyDown(f.box->Handle(), 'E', windriver::MK_ALT, u"e");
  windriver::KeyUp(f.box->Handle(), 'E', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(next), 1);
  // The same keys are sent again after disabling, and the count has to stay at 1.
  f.button->SetEnabled(false);
  windriver::KeyDown(f.box->Handle(), 'S', windriver::MK_ALT, u"s");
  windriver::KeyUp(f.box->Handle(), 'S', windriver::MK_ALT);
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(f.button), 1);
}

TEST(HuePopupButton, ModalResultClosesTheFormAndZeroIsWrittenToo) {
  for (TModalResult want : {mrOk, mrCancel}) {
    // A new form for each result, so nothing is left over from the previous modal run.
    ButtonForm f;
    f.button->ModalResult = want;
    // Scheduled before ShowModal, which returns only when the form closes. The click therefore has
    // to come from inside its message loop.
    RunLater(f.owner.get(), [&] {
      windriver::Pump();
      windriver::Click(f.button->Handle(), POINT{20, 12});
    });
    EXPECT_EQ(f.form->ShowModal(), want);
    EXPECT_EQ(f.ClicksOf(f.button), 1);
  }
  // A button with ModalResult 0 writes 0 over what the form held.
  ButtonForm f;
  f.Show();
  // Sets a value other than zero first, since otherwise nobody could see that the click writes 0.
  f.form->SetModalResult(mrOk);
  windriver::Click(f.button->Handle(), POINT{20, 12});
  windriver::Pump();
  EXPECT_EQ(f.form->ModalResult(), mrNone);
}

TEST(HuePopupButton, MouseClicksOnlyWhenReleasedInsideAndEnabled) {
  ButtonForm f;
  f.Show();
  windriver::Click(f.button->Handle(), POINT{30, 12});
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(f.button), 1);
  EXPECT_TRUE(f.button->Focused());  // the published button takes the focus on a press
  windriver::MouseDown(f.button->Handle(), POINT{30, 12});
  windriver::Pump();
  EXPECT_EQ(f.button->State(), 2);
  // At x 120 the cursor is outside the button, which is 75 wide. The button shows itself as up
  // again although the mouse button is still held.
  windriver::MouseMove(f.button->Handle(), POINT{120, 12});
  windriver::Pump();
  EXPECT_EQ(f.button->State(), 0);
  // Released outside, so the press ends without a click and the count stays at 1.
  windriver::MouseUp(f.button->Handle(), POINT{120, 12});
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(f.button), 1);
  f.button->SetEnabled(false);
  windriver::Click(f.button->Handle(), POINT{30, 12});
  windriver::Pump();
  EXPECT_EQ(f.ClicksOf(f.button), 1);
}

TEST(HuePopupButton, SwitchesAndGroups) {
  ButtonForm f;
  // A switch changes Down with each click: the first click sets it and the second clears it.
  f.button->IsSwitch = true;
  f.Show();
  windriver::Click(f.button->Handle(), POINT{30, 12});
  windriver::Pump();
  EXPECT_TRUE(f.button->Down());
  windriver::Click(f.button->Handle(), POINT{30, 12});
  windriver::Pump();
  EXPECT_FALSE(f.button->Down());
  // A plain button can never stay down.
  THuePopupButton* plain = f.Add(u"Plain", 100, 10);
  // This button is neither a switch nor in a group, so the request to go down has no effect.
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down());

  THuePopupButton* a = f.Add(u"A", 10, 50);
  THuePopupButton* b = f.Add(u"B", 100, 50);
  // Two buttons with the same group index that is not zero form a group in which at most one is
  // down.
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  a->SetDown(true);
  EXPECT_TRUE(a->Down());
  // The click puts b down and releases a in the same step.
  windriver::Click(b->Handle(), POINT{30, 12});
  windriver::Pump();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());  // exclusive
  // Here b is the only one down, and a group without AllowAllUp must keep one button down.
  b->SetDown(false);
  EXPECT_TRUE(b->Down());  // refused without AllowAllUp
  // Set on a but read from b, which shows that a change reaches the whole group. After that b can
  // be released.
  a->SetAllowAllUp(true);
  EXPECT_TRUE(b->AllowAllUp());  // the group shares it
  b->SetDown(false);
  EXPECT_FALSE(b->Down());
}

TEST(HuePopupButton, ActionLinkFollowsCaptionEnabledAndChecked) {
  ButtonForm f;
  auto* list = new TActionList(f.owner.get());
  auto* action = new TAction(f.owner.get());
  action->SetActionList(list);
  action->SetCaption("&Open");
  int executed = 0;
  action->OnExecute = [&](TObject*) { ++executed; };
  // A plain button cannot stay down, so the button joins a group first. Otherwise the action's
  // Checked would have nothing to show itself in.
  f.button->SetGroupIndex(3);
  f.button->SetAllowAllUp(true);
  f.button->SetAction(action);
  EXPECT_EQ(f.button->Caption(), u"&Open");
  // Changed after the link was made, so the new caption has to travel from the action to the
  // button.
  action->SetCaption("&Close");
  EXPECT_EQ(f.button->Caption(), u"&Close");
  action->SetEnabled(false);
  EXPECT_FALSE(f.button->Enabled());
  action->SetEnabled(true);
  // Empties the list so that the check below sees just what writing Checked caused.
  f.clicks.clear();
  action->SetChecked(true);
  EXPECT_TRUE(f.button->Down());
  EXPECT_TRUE(f.clicks.empty());  // writing Checked fires no click
  EXPECT_EQ(executed, 0);
  // Without an OnClick of its own the click runs the action.
  f.button->OnClick = nullptr;
  f.Show();
  // The fixture's own handler has just been removed, so the click falls through to the action's
  // OnExecute.
  windriver::Click(f.button->Handle(), POINT{30, 12});
  windriver::Pump();
  EXPECT_EQ(executed, 1);
}

TEST(HuePopupButton, ArrowZoneOpensThePullDownMenuAtItsPlace) {
  // Each case pairs a place for the menu with a button style. The flat style is included because
  // its arrow zone is narrower.
  struct Case {
    const char* name;
    TPopupPlace place;
    bool flat;
  } cases[] = {{"down", ppDown, false}, {"right", ppRight, false}, {"top", ppTop, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonForm f;
    auto* menu = new TPopupMenu(f.owner.get());
    // The number of items matters: the expected top of a menu above the button is worked out from
    // two rows.
    for (const char* caption : {"One", "Two"}) {
      auto* item = new TMenuItem(menu);
      item->SetCaption(caption);
      menu->Items()->Add(item);
    }
    f.button->SetUseArrow(true);
    f.button->SetFlat(c.flat);
    f.button->SetPullDownMenu(menu);
    f.button->PopupPlace = c.place;
    int arrowClicks = 0;
    f.button->OnArrowClick = [&](TObject*) { ++arrowClicks; };
    f.Show();
    RECT menuRect{};
    bool seen = false;
    // Scheduled before the press, because an open menu runs its own message loop and may hold up
    // the test. The callback finds the menu, notes where it is and closes it with Escape.
    RunLater(
        f.owner.get(),
        [&] {
          // "#32768" is the window class Windows uses for menus, so this finds an open pop-up menu
          // without knowing its handle.
          HWND popup = FindWindowW(reinterpret_cast<const WCHAR*>(u"#32768"), nullptr);
          seen = popup != nullptr;
          if (popup) GetWindowRect(popup, &menuRect);
          windriver::PressKey(popup ? popup : f.button->Handle(), VK_ESCAPE);
        },
        30);
    // Just outside the arrow zone: the main part, no menu (UseArrow on).
    const int zone = c.flat ? 11 : 15;
    windriver::MouseDown(f.button->Handle(), POINT{75 - zone - 1, 12});
    windriver::MouseUp(f.button->Handle(), POINT{75 - zone - 1, 12});
    windriver::Pump();
    EXPECT_EQ(arrowClicks, 0);
    // One pixel further right than the click before, so the two clicks together pin down the
    // border of the zone.
    windriver::MouseDown(f.button->Handle(), POINT{75 - zone, 12});
    windriver::Pump();
    windriver::MouseUp(f.button->Handle(), POINT{75 - zone, 12});
    windriver::Pump();
    EXPECT_GE(arrowClicks, 1);
    // The rectangle was filled only if a menu was found, so the position checks below depend on
    // this.
    ASSERT_TRUE(seen);
    const POINT origin = f.button->ClientToScreen(POINT{0, 0});
    POINT want{};
    // The menu starts one pixel left of the button and directly under its height of 25.
    if (c.place == ppDown) want = POINT{origin.x - 1, origin.y + 25};
    // The menu starts at the right edge, 75 pixels along, and one pixel above the button's top.
    if (c.place == ppRight) want = POINT{origin.x + 75, origin.y - 1};
    // The menu's height is taken as two menu rows plus one edge. With a row of 20 and an edge of
    // 2, the top would lie 42 above the button.
    if (c.place == ppTop)
      want = POINT{origin.x - 1, origin.y - GetSystemMetrics(SM_CYMENU) * 2 - GetSystemMetrics(SM_CXEDGE)};
    EXPECT_EQ(menuRect.left, want.x);
    EXPECT_EQ(menuRect.top, want.y);
    // The button must be up again once the menu has closed.
    EXPECT_EQ(f.button->State(), 0);
  }
}

TEST(HuePopupButton, ClickingTheArrowWhileTheMenuIsOpenClosesItWithoutReopening) {
  ButtonForm f;
  auto* menu = new TPopupMenu(f.owner.get());
  auto* item = new TMenuItem(menu);
  item->SetCaption("One");
  menu->Items()->Add(item);
  f.button->SetUseArrow(true);
  f.button->SetPullDownMenu(menu);
  // opened counts the menus shown, and expected is how many the test allows so far. The second
  // part of the test raises expected before its own click.
  int opened = 0;
  int expected = 1;
  menu->OnPopup = [&](TObject*) {
    // A menu that should not have opened is closed again, so a failure cannot hang the run.
    if (++opened > expected)
      RunLater(
          f.owner.get(), [] { EndMenu(); }, 30);
  };
  f.Show();
  // x 70 lies inside the arrow zone, which covers x 60 to 74 on this button.
  const POINT arrow{70, 12};
  HWND button = f.button->Handle();
  // While the menu is open the user clicks the arrow again.
  RunLater(
      f.owner.get(),
      [&] {
        windriver::MouseDown(button, arrow);
        windriver::MouseUp(button, arrow);
      },
      30);
  // Opens the menu. The click scheduled above arrives about 30 ms later, while the menu is still
  // showing.
  windriver::Click(button, arrow);
  // Waits well past the 30 ms of the callback, so a menu that was opened again would have been
  // counted by now.
  windriver::PumpFor(150);
  EXPECT_EQ(opened, 1);
  // The count alone would not show a first menu that stayed open, so this checks that no menu
  // window is left.
  EXPECT_EQ(FindWindowW(reinterpret_cast<const WCHAR*>(u"#32768"), nullptr), nullptr);
  EXPECT_EQ(f.button->State(), 0);
  // The next click on the arrow opens it again (the closing click used up its flag); it
  // comes after the double-click time so it is a click of its own.
  expected = 2;
  windriver::PumpFor(GetDoubleClickTime() + 50);
  // This time the menu is expected to open, so its closing is arranged before the click.
  RunLater(
      f.owner.get(),
      [&] { windriver::PressKey(FindWindowW(reinterpret_cast<const WCHAR*>(u"#32768"), nullptr), VK_ESCAPE); }, 30);
  windriver::Click(button, arrow);
  windriver::PumpFor(150);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(f.button->State(), 0);
}

// ---------------------------------------------------------------------------------
// Looks

struct LookCase {
  const char* name;
  // Runs before the form is shown and also gets the list of disabled images. Empty when a look
  // needs no settings.
  std::function<void(THuePopupButton*, TImageList*)> setUp;
  // Runs after the form is shown, because focus and mouse input need a window. Empty when a look
  // needs no input.
  std::function<void(ButtonForm&)> act;
};

TEST(HuePopupButton, LooksGolden) {
  TImageList images(16, 16);
  TImageList disabledImages(16, 16);
  {
    TBitmap picture;
    picture.SetSize(16, 16);
    // Fuchsia fills the whole picture first. The later squares leave a border of 2 pixels in it,
    // which the mask colour turns transparent.
    picture.Canvas()->Brush()->SetColor(clFuchsia);
    picture.Canvas()->FillRect(RECT{0, 0, 16, 16});
    picture.Canvas()->Brush()->SetColor(clNavy);
    picture.Canvas()->FillRect(RECT{2, 2, 14, 14});
    picture.Canvas()->Brush()->SetColor(clYellow);
    picture.Canvas()->FillRect(RECT{5, 5, 11, 11});
    images.AddMasked(&picture, clFuchsia);
    picture.Canvas()->Brush()->SetColor(clSilver);
    // Covers the navy square and the yellow one inside it, so the disabled image is one plain
    // silver square that is easy to tell from the normal image.
    picture.Canvas()->FillRect(RECT{2, 2, 14, 14});
    disabledImages.AddMasked(&picture, clFuchsia);
  }
  // Twelve looks, as many as the four by three cells of the sheet; one more would fall outside it.
  const std::vector<LookCase> looks = {
      {"normal", nullptr, nullptr},
      {"hot", nullptr,
       [](ButtonForm& f) {
         windriver::MouseMove(f.button->Handle(), POINT{30, 12});
       }},
      {"focused", nullptr, [](ButtonForm& f) { f.button->SetFocus(); }},
      {"focused without ShowFocus", [](THuePopupButton* b, TImageList*) { b->SetShowFocus(false); },
       [](ButtonForm& f) { f.button->SetFocus(); }},
      {"pressed", nullptr,
       [](ButtonForm& f) {
         windriver::MouseDown(f.button->Handle(), POINT{30, 12});
       }},
      {"disabled", [](THuePopupButton* b, TImageList*) { b->SetEnabled(false); }, nullptr},
      {"disabled with DisabledImages",
       [](THuePopupButton* b, TImageList* d) {
         b->SetDisabledImages(d);
         b->SetEnabled(false);
       },
       nullptr},
      {"flat hot", [](THuePopupButton* b, TImageList*) { b->SetFlat(true); },
       [](ButtonForm& f) {
         windriver::MouseMove(f.button->Handle(), POINT{30, 12});
       }},
      {"thin frame", [](THuePopupButton* b, TImageList*) { b->SetThinFrame(true); }, nullptr},
      {"MoneyFlat",
       [](THuePopupButton* b, TImageList*) {
         b->SetMoneyFlat(true);
         b->SetMoneyFlatInactiveColor(clGreen);
       },
       nullptr},
      {"arrow strip", [](THuePopupButton* b, TImageList*) { b->SetUseArrow(true); }, nullptr},
      {"multi-line", [](THuePopupButton* b, TImageList*) { b->SetCaption(u"Two\r\nlines"); }, nullptr},
  };
  // A cell leaves room for a button of 75 pixels and the tallest look of 36, each placed 2 pixels
  // in.
  const int cellW = 80, cellH = 40;
  goldens::Canvas sheet(cellW * 4, cellH * 3, RGB(255, 255, 255));
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].name);
    ButtonForm f;
    // The button uses a list that belongs to the test, which is declared before the form and so
    // outlives it.
    f.button->SetImages(&images);
    f.button->SetImageIndex(0);
    // The two lines of text need more height than the usual 25. Comparing with a std::string
    // compares the text, while two plain char pointers would compare addresses.
    f.button->SetBounds(10, 10, 75, looks[i].name == std::string("multi-line") ? 36 : 25);
    if (looks[i].setUp) looks[i].setUp(f.button, &disabledImages);
    f.Show();
    // Input comes after Show and before the capture, so the picture holds the hot, focused or
    // pressed state.
    if (looks[i].act) looks[i].act(f);
    windriver::Pump();
    // Confirms that the press took hold before its picture is used.
    if (looks[i].name == std::string("pressed")) {
      EXPECT_EQ(f.button->State(), 2);
    }
    f.button->Repaint();
    HBITMAP shot = windriver::Capture(f.button->Handle());
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, shot);
    // The same cell order as in the panel's sheet. Look 11 goes to column 3 of row 2, at (242,
    // 82), and the button's own height is used so the taller look is copied whole.
    BitBlt(sheet.dc(), static_cast<int>(i % 4) * cellW + 2, static_cast<int>(i / 4) * cellH + 2, 75, f.button->Height(),
           src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(shot);
    // Released only after the capture, so the picture shows the button held down, and before the
    // form is destroyed.
    if (looks[i].name == std::string("pressed")) windriver::MouseUp(f.button->Handle(), POINT{30, 12});
  }
  EXPECT_TRUE(goldens::Matches(sheet.bitmap(), "hue_popup_button_looks", 8, 80));
}

TEST(HuePopupButton, HtmlCaptionLinkClickFiresOnlyOnLinkClick) {
  ButtonForm f;
  // With 120 by 25 pixels the middle of the face is at about (60, 12), where the click below
  // lands.
  f.button->SetBounds(10, 10, 120, 25);
  f.button->SetIsHTML(true);
  f.button->SetCaption(u"<a href=\"x\">Open here</a>");
  std::u16string href;
  f.button->OnLinkClick = [&](TObject*, const std::u16string& h) { href = h; };
  f.Show();
  f.button->Repaint();
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.button->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "hue_popup_button_html", 8, 40));
  DeleteObject(shot);
  // The whole caption is the link; its middle is the face's middle.
  windriver::Click(f.button->Handle(), POINT{60, 12});
  windriver::Pump();
  EXPECT_EQ(href, u"x");
  // The click went to the link, so the button's own OnClick must not have fired as well.
  EXPECT_EQ(f.ClicksOf(f.button), 0);
}

}  // namespace hue_popup_button_test

namespace hue_popup_button_test {

// The form a dialog of the program is: an image list, an action and a button using both.
struct StreamForm {
  // Builds the same named components on both sides of the round trip, and fill adds the values
  // just for the source. The names matter because the target's existing objects are the ones
  // checked after reading.
  explicit StreamForm(bool fill) {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("Dialog");
    images = new TImageList(form.get());
    images->SetName("Images16");
    actions = new TActionList(form.get());
    actions->SetName("Actions");
    action = new TAction(form.get());
    action->SetName("SaveAction");
    action->SetActionList(actions);
    button = new THuePopupButton(form.get());
    button->SetName("SaveButton");
    button->SetParent(form.get());
    plain = new THuePopupButton(form.get());
    plain->SetName("CloseButton");
    plain->SetParent(form.get());
    // The target stops here with its defaults, so values found in it later must have come from the
    // stream.
    if (!fill) return;
    action->SetCaption("&Save");
    // The button gets neither a caption nor a hint of its own; both are expected to come from the
    // action.
    button->SetAction(action);
    button->SetImages(images);
    button->SetImageIndex(3);
    button->SetShowFocus(false);
    action->SetHint("Save the tags|Writes every changed tag");  // the button shows the action's hint
    // The accented letter goes beyond plain ASCII, so a lossy path for captions or hints would
    // show up.
    plain->SetCaption(u"Cl&ose \u00e9");
    plain->SetHint(u"Close|Closes the window \u00e9");
    plain->ModalResult = mrCancel;
    plain->SetDefault(true);
    plain->Cancel = true;
  }
  std::unique_ptr<TForm> form;
  TImageList* images;
  TActionList* actions;
  TAction* action;
  THuePopupButton* button;
  THuePopupButton* plain;
};

TEST(HuePopupButton, ProgramPropertiesGoThroughTheFormStream) {
  StreamForm source(true);
  TMemoryStream m;
  {
    TWriter w(m);
    w.WriteRootComponent(source.form.get());
  }
  // Back to the start, since writing left the position at the end.
  m.SetPosition(0);
  StreamForm back(false);
  {
    TReader r(m);
    r.ReadRootComponent(back.form.get());
  }
  // Compared with the objects of the new form. A reference must lead to the action and image list
  // there, not to those of the source.
  EXPECT_EQ(back.button->Action(), back.action);
  EXPECT_EQ(back.button->Images(), back.images);
  EXPECT_TRUE(back.button->UseImageList());
  EXPECT_EQ(back.button->ImageIndex(), 3);
  EXPECT_FALSE(back.button->ShowFocus());
  EXPECT_EQ(back.button->Hint(), u"Save the tags|Writes every changed tag");
  EXPECT_EQ(back.plain->Hint(), u"Close|Closes the window \u00e9");
  EXPECT_EQ(back.plain->TControl::Hint(), source.plain->TControl::Hint());  // the packed 8-bit form
  EXPECT_EQ(back.button->Caption(), u"&Save");
  EXPECT_EQ(back.plain->Caption(), u"Cl&ose \u00e9");
  EXPECT_EQ(back.plain->ModalResult, mrCancel);
  EXPECT_TRUE(back.plain->Default());
  EXPECT_TRUE(back.plain->Cancel);
  // This button never changed ShowFocus or Images, so both have to come back with their defaults
  // even though the other button stored its own values.
  EXPECT_TRUE(back.plain->ShowFocus());
  EXPECT_EQ(back.plain->Images(), nullptr);
}

}  // namespace hue_popup_button_test

namespace hue_popup_button_test {

// Holds a graphic button and a focus box on a form that is shown at once. The box gets the focus
// at the start, so a test can see whether the button takes it and can send keys to a control other
// than the button. Clicks are just counted, as there is one button.
struct GraphicForm {
  GraphicForm() {
    form = new TForm(owner.get());
    form->SetBounds(60, 80, 240, 120);
    box = new TFocusBox(form);
    box->SetBounds(10, 60, 60, 20);
    box->SetParent(form);
    button = new THueGraphicButton(form);
    button->SetBounds(10, 10, 80, 24);
    button->SetParent(form);
    button->SetCaption(u"&Find");
    button->OnClick = [this](TObject*) { ++clicks; };
    form->Show();
    windriver::Pump();
    box->SetFocus();
    windriver::Pump();
  }
  // The button's pixels as the form shows them.
  std::vector<COLORREF> Pixels() {
    // Repaints the whole form, because the button's pixels are read from the form's picture.
    form->Repaint();
    windriver::Pump();
    HBITMAP shot = windriver::Capture(form->Handle());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    std::vector<COLORREF> out;
    // The shot is of the whole window, frame included.
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    const POINT screen = button->ClientToScreen(POINT{0, 0});
    // Where the button starts within the captured window, found as the difference between its
    // screen position and the window's corner.
    const POINT at{screen.x - wr.left, screen.y - wr.top};
    // Reads row by row, which gives 80 times 24, or 1920, values. Two results are equal only if
    // every pixel of the button is the same.
    for (int y = 0; y < button->Height(); ++y)
      for (int x = 0; x < button->Width(); ++x) out.push_back(GetPixel(dc, at.x + x, at.y + y) & 0xFFFFFF);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return out;
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
  TForm* form;
  TFocusBox* box;
  THueGraphicButton* button;
  int clicks = 0;
};

TEST(HueGraphicButton, ClicksWithoutTakingTheFocus) {
  GraphicForm f;
  // The click is sent to the form's window, so the point inside the button is converted to screen
  // and then to form coordinates.
  windriver::Click(f.form->Handle(), f.form->ScreenToClient(f.button->ClientToScreen(POINT{20, 12})));
  windriver::Pump();
  EXPECT_EQ(f.clicks, 1);
  // The box had the focus before the click and must still have it.
  EXPECT_TRUE(f.box->Focused());
}

TEST(HueGraphicButton, KeysActOnlyWithShortcutsEnabled) {
  GraphicForm f;
  f.button->Cancel = true;
  // Sends the button's accelerator to the focused box, as typing Alt+F there would.
  auto altF = [&] {
    windriver::KeyDown(f.box->Handle(), 'F', windriver::MK_ALT, u"f");
    windriver::KeyUp(f.box->Handle(), 'F', windriver::MK_ALT);
    windriver::Pump();
  };
  windriver::PressKey(f.box->Handle(), VK_ESCAPE);
  windriver::Pump();
  altF();
  // One check covers both keys above: Cancel is set and the caption has an accelerator, yet
  // neither counts while shortcuts are off.
  EXPECT_EQ(f.clicks, 0);
  // Taken before the switch, so the two pictures differ just by what SetShortcutsEnabled changes.
  const auto hidden = f.Pixels();
  f.button->SetShortcutsEnabled(true);
  const auto shown = f.Pixels();
  EXPECT_NE(hidden, shown);  // the accelerator's underline appears
  windriver::PressKey(f.box->Handle(), VK_ESCAPE);
  windriver::Pump();
  EXPECT_EQ(f.clicks, 1);
  altF();
  EXPECT_EQ(f.clicks, 2);
  windriver::PressKey(f.box->Handle(), VK_RETURN);  // Default has no writer: never set
  windriver::Pump();
  EXPECT_EQ(f.clicks, 2);
}

TEST(HueGraphicButton, ChangeDisabledTextOffDrawsTheFontColour) {
  GraphicForm f;
  f.button->Font()->SetColor(clRed);
  f.button->SetEnabled(false);
  // Counts the button's pixels that are clearly red, which stands for text drawn in the font
  // colour.
  auto reds = [&] {
    const auto px = f.Pixels();
    // Smoothed text: count clearly red pixels, not only pure red.
    return std::count_if(px.begin(), px.end(),
                         [](COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 90 && GetBValue(c) < 90; });
  };
  // The font is red, but a disabled button does not use it by default, so no red pixel may appear.
  EXPECT_EQ(reds(), 0);  // etched in the system's colours
  f.button->SetChangeDisabledText(false);
  EXPECT_GT(reds(), 10);
}

TEST(HueGraphicButton, MenuAboveAButtonAtTheTopStartsAtZeroAndItsMessagesReachTheButton) {
  GraphicForm f;
  // Puts the form at the top of the screen. A menu of three rows above the button would then start
  // at a negative height.
  f.form->SetBounds(60, 0, 240, 120);
  windriver::Pump();
  auto* menu = new TPopupMenu(f.owner.get());
  for (const char* caption : {"One", "Two", "Three"}) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    menu->Items()->Add(item);
  }
  f.button->SetPullDownMenu(menu);
  f.button->PopupPlace = ppTop;
  std::vector<UINT> seen;
  TWndMethod old = f.button->WindowProc;
  // Notes the menu messages that arrive at the button and hands each message on to the old
  // handler.
  f.button->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_INITMENUPOPUP || m.Msg == WM_EXITMENULOOP || m.Msg == WM_ENTERMENULOOP) seen.push_back(m.Msg);
    old(m);
  };
  RECT menuRect{};
  bool open = false;
  // Scheduled before Click, which may not return until the menu is closed. Without this callback
  // nothing would close it.
  RunLater(
      f.owner.get(),
      [&] {
        HWND popup = FindWindowW(reinterpret_cast<const WCHAR*>(u"#32768"), nullptr);
        open = popup != nullptr;
        if (popup) GetWindowRect(popup, &menuRect);
        windriver::PressKey(popup ? popup : f.form->Handle(), VK_ESCAPE);
      },
      30);
  f.button->Click();
  windriver::Pump();
  // Restored before the assertions, because a failing one leaves the test while the handler still
  // refers to locals.
  f.button->WindowProc = old;
  ASSERT_TRUE(open);
  // The menu is held at the screen's top edge instead of starting above it.
  EXPECT_EQ(menuRect.top, 0);
  EXPECT_FALSE(seen.empty());  // through the utility window, the menu's owner
}

TEST(HueGraphicButton, ShadowColoursStreamWithTheirDefaults) {
  THueGraphicButton fresh(nullptr);
  EXPECT_EQ(fresh.ShadowBtnHighlight(), static_cast<TColor>(0xF7F7F5));
  EXPECT_EQ(fresh.ShadowBtnShadow(), static_cast<TColor>(0x767A60));
  EXPECT_EQ(fresh.ShadowBtnDkShadow(), static_cast<TColor>(0x595C48));
  THueGraphicButton source(nullptr);
  // Only this colour is changed, so the other two show what happens to values left at their
  // defaults.
  source.SetShadowBtnShadow(0x102030);
  source.SetCaption(u"&Browse");
  TMemoryStream m;
  {
    TWriter w(m);
    // Writes the properties of one component without a form around it. The list end that follows
    // marks where the reader has to stop.
    w.WriteProperties(&source);
    w.WriteListEnd();
  }
  m.SetPosition(0);
  THueGraphicButton back(nullptr);
  {
    TReader r(m);
    r.ReadProperties(&back);
  }
  EXPECT_EQ(back.ShadowBtnShadow(), static_cast<TColor>(0x102030));
  // The two colours that were not changed have to match the defaults checked at the start of the
  // test.
  EXPECT_EQ(back.ShadowBtnHighlight(), static_cast<TColor>(0xF7F7F5));
  EXPECT_EQ(back.ShadowBtnDkShadow(), static_cast<TColor>(0x595C48));
  EXPECT_EQ(back.Caption(), u"&Browse");
}

}  // namespace hue_popup_button_test
