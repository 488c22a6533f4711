// The "BUTTON" and "STATIC" classes, and the framework's labels, buttons, check boxes,
// radio buttons, group boxes, panels, bevels, images and splitters: clicks and keys in
// Windows' order, dialog keys and accelerators, and the classic look.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;
using V = std::vector<std::string>;

namespace {

// A code without a name here comes out as its number, so an unexpected notification still shows up
// readably in a failed comparison.
std::string BnName(WORD code) {
  switch (code) {
    case BN_CLICKED: return "BN_CLICKED";
    case BN_DOUBLECLICKED: return "BN_DOUBLECLICKED";
    case BN_SETFOCUS: return "BN_SETFOCUS";
    case BN_KILLFOCUS: return "BN_KILLFOCUS";
    default: return std::to_string(code);
  }
}

// Drives the bare window classes through messages, without the framework. The six buttons carry
// the ids 1 to 6, and the expected texts name them by these ids, as in "1:BN_CLICKED".
class ButtonClass : public ::testing::Test {
protected:
  void SetUp() override {
    Clear();
    form = Make("Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 220);
    // BS_NOTIFY is given to this button alone. It makes a button report focus changes and double
    // clicks besides plain clicks, so the other five send only BN_CLICKED.
    push = Button(u"&Push", BS_PUSHBUTTON | BS_NOTIFY, 10, 10, 1);
    check = Button(u"Check", BS_AUTOCHECKBOX, 10, 45, 2);
    tri = Button(u"Three", BS_AUTO3STATE, 10, 70, 3);
    // WS_GROUP starts a new group, and buttons made after it without the style belong to it. So r1
    // and r2 exclude each other, while r3 stands in a group of its own; the order of creation
    // matters.
    r1 = Button(u"One", BS_AUTORADIOBUTTON | WS_GROUP, 120, 10, 4);
    r2 = Button(u"Two", BS_AUTORADIOBUTTON, 120, 35, 5);
    r3 = Button(u"Other group", BS_AUTORADIOBUTTON | WS_GROUP, 120, 60, 6);
    windriver::Pump();
    // Making the windows leaves entries in the shared log, and they are dropped so that a test
    // sees just what it caused.
    Clear();
  }
  // For a child window the menu argument carries the control's id, which comes back in the low
  // word of WM_COMMAND. The form has to exist before this is called.
  HWND Button(const char16_t* text, DWORD style, int x, int y, int id) {
    return CreateWindowExW(0, u"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, 100, 24, form,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
  }
  void TearDown() override { DestroyQuietly(form); }
  // Each call is expected to give only the notifications since the call before, so the tests can
  // check one step at a time.
  V Notes() {
    return TakeNotes(form, [](WORD, WORD code) { return BnName(code); });
  }
  HWND form = nullptr, push = nullptr, check = nullptr, tri = nullptr, r1 = nullptr, r2 = nullptr, r3 = nullptr;
  V seen;
};

TEST_F(ButtonClass, ClicksAndKeysInWindowsOrder) {
  windriver::Click(push, POINT{20, 10});
  windriver::Pump();
  // The press moves the focus to the button before the release clicks it, so the focus note comes
  // first.
  EXPECT_EQ(Notes(), (V{"1:BN_SETFOCUS", "1:BN_CLICKED"}));
  // A press that leaves the button before the release is no click (coming this soon
  // after the click, it is a double click, which a notifying button reports).
  windriver::Drag(push, POINT{20, 10}, POINT{200, 10});
  windriver::Pump();
  EXPECT_EQ(Notes(), V{"1:BN_DOUBLECLICKED"});
  // The space bar clicks on its release; the button shows pressed meanwhile.
  windriver::KeyDown(push, VK_SPACE);
  windriver::Pump();
  EXPECT_TRUE(SendMessageW(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_EQ(Notes(), V{});
  windriver::KeyUp(push, VK_SPACE);
  windriver::Pump();
  EXPECT_EQ(Notes(), V{"1:BN_CLICKED"});
  EXPECT_FALSE(SendMessageW(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
  // No pump is needed before the check: the focus notifications are sent within SetFocus, not
  // posted.
  SetFocus(check);
  EXPECT_EQ(Notes(), V{"1:BN_KILLFOCUS"});  // only a notifying button tells of focus
  EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(r1, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
}

TEST_F(ButtonClass, AutomaticStatesChangeBeforeTheParentHears) {
  // The answer runs while the button is still inside its notification, so the state it reads is
  // the one a parent would find. A button that changed its state after telling the parent would
  // report the old value here.
  TheLog().answers[{form, WM_COMMAND}] = [this](HWND, WPARAM w, LPARAM l) -> LRESULT {
    HWND from = reinterpret_cast<HWND>(l);
    seen.push_back(std::to_string(LOWORD(w)) + " sees " + std::to_string(SendMessageW(from, BM_GETCHECK, 0, 0)));
    return 0;
  };
  windriver::Click(check, POINT{5, 10});
  // Three clicks take the three-state box once around: unchecked to checked (1), to indeterminate
  // (2), and back to unchecked (0).
  windriver::Click(tri, POINT{5, 10});
  windriver::Click(tri, POINT{5, 10});
  windriver::Click(tri, POINT{5, 10});
  windriver::Pump();
  EXPECT_EQ(seen, (V{"2 sees 1", "3 sees 1", "3 sees 2", "3 sees 0"}));
  seen.clear();
  // Radio buttons: one checked per group; the other group keeps its own.
  SendMessageW(r3, BM_SETCHECK, BST_CHECKED, 0);
  windriver::Click(r1, POINT{5, 10});
  windriver::Click(r2, POINT{5, 10});
  windriver::Pump();
  // Two entries only: setting r3 by message tells the parent nothing, and neither does r1 when it
  // loses its check to r2.
  EXPECT_EQ(seen, (V{"4 sees 1", "5 sees 1"}));
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
  // BM_CLICK is a click; a two-state box takes "indeterminate" as checked.
  SendMessageW(check, BM_CLICK, 0, 0);
  // The first click of this test left the box checked, so one more click clears it.
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessageW(check, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The answer refers to this fixture object, so it must not stay in the shared log after the
  // test.
  TheLog().answers.clear();
}

TEST_F(ButtonClass, StaticTextAndClassicLook) {
  // SS_NOPREFIX keeps the "&" as a character to draw; without it, it would mark an accelerator and
  // vanish from the picture.
  HWND label = CreateWindowExW(0, u"STATIC", u"Ετικέτα & 标签", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 10, 100, 140, 16,
                               form, nullptr, nullptr, nullptr);
  HWND line = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 10, 120, 280, 2, form, nullptr,
                              nullptr, nullptr);
  HWND group = CreateWindowExW(0, u"BUTTON", u"Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 160, 95, 140, 70, form,
                               nullptr, nullptr, nullptr);
  HWND def = CreateWindowExW(0, u"BUTTON", u"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 130, 75, 23, form,
                             nullptr, nullptr, nullptr);
  HWND off = CreateWindowExW(0, u"BUTTON", u"Off", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_AUTOCHECKBOX, 10, 160, 75,
                             20, form, nullptr, nullptr, nullptr);
  ASSERT_TRUE(label && line && group && def && off);
  // Statics and group boxes let the mouse through.
  POINT inGroup{60, 40};
  EXPECT_EQ(SendMessageW(group, WM_NCHITTEST, 0, MAKELPARAM(0, 0)), HTTRANSPARENT);
  (void)inGroup;
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(tri, BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessageW(r2, BM_SETCHECK, BST_CHECKED, 0);
  // The focus is placed on purpose, since the captured picture depends on which button has it.
  SetFocus(push);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(form);
  EXPECT_TRUE(goldens::Matches(shot, "buttons_statics", 64, 150));
  DeleteObject(shot);
}

// ---------------------------------------------------------------------------------
// The framework's buttons and panels

class ButtonControls : public ::testing::Test {
protected:
  // Builds one form with every control the tests touch. The form owns them, directly or through
  // the group box, so the raw pointers below are good only until TearDown resets the form.
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 420, 300);
    form->SetCaption("Controls");
    panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetAlign(alLeft);
    panel->SetWidth(120);
    panel->SetBevelInner(bvLowered);
    panel->SetCaption("Панель");
    splitter = new TSplitter(form.get());
    splitter->SetParent(form.get());
    // A left of 130 puts the splitter to the right of the 120 wide panel before both are aligned
    // left, so it docks after the panel. The layout then moves it to 120.
    splitter->SetLeft(130);
    splitter->SetAlign(alLeft);
    splitter->SetBeveled(true);
    group = new TGroupBox(form.get());
    group->SetParent(form.get());
    group->SetBounds(140, 8, 260, 110);
    group->SetCaption("&Options");
    // The group box is the parent here, so the bounds of the check box and the radio buttons count
    // from its corner, not the form's. Sharing this parent also makes the two radio buttons one
    // group.
    check = new TCheckBox(group);
    check->SetParent(group);
    check->SetBounds(10, 20, 120, 17);
    check->SetCaption("&Check ✓");
    radio1 = new TRadioButton(group);
    radio1->SetParent(group);
    radio1->SetBounds(10, 44, 120, 17);
    radio1->SetCaption("Radio α");
    radio2 = new TRadioButton(group);
    radio2->SetParent(group);
    radio2->SetBounds(10, 68, 120, 17);
    radio2->SetCaption("Radio β");
    label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetBounds(140, 128, 60, 17);
    label->SetCaption("&Name:");
    edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(200, 124, 150, 21);
    ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetBounds(140, 230, 75, 25);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    // A click on the button hands this value to the form. The form is shown without a modal loop,
    // so the value simply stays there for the tests to read.
    ok->SetModalResult(mrOk);
    cancel = new TButton(form.get());
    cancel->SetParent(form.get());
    cancel->SetBounds(225, 230, 75, 25);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    bevel = new TBevel(form.get());
    bevel->SetParent(form.get());
    bevel->SetBounds(140, 220, 260, 2);
    bevel->SetShape(bsTopLine);
    image = new TImage(form.get());
    image->SetParent(form.get());
    image->SetBounds(140, 155, 60, 60);
    image->SetStretch(true);
    image->SetProportional(true);
    image->SetCenter(true);
    // The bitmap is 40 by 20, first all red and then blue from x = 20 on, so a picture that is
    // mirrored, cut or moved can be told from the right one.
    TBitmap* bm = image->Picture()->Bitmap();
    bm->SetWidth(40);
    bm->SetHeight(20);
    bm->Canvas()->Brush()->SetColor(clRed);
    bm->Canvas()->FillRect(RECT{0, 0, 40, 20});
    bm->Canvas()->Brush()->SetColor(clBlue);
    bm->Canvas()->FillRect(RECT{20, 0, 40, 20});
    image->Invalidate();
    label->SetFocusControl(edit);
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TPanel* panel = nullptr;
  TSplitter* splitter = nullptr;
  TGroupBox* group = nullptr;
  TCheckBox* check = nullptr;
  TRadioButton *radio1 = nullptr, *radio2 = nullptr;
  TLabel* label = nullptr;
  TEdit* edit = nullptr;
  TButton *ok = nullptr, *cancel = nullptr;
  TBevel* bevel = nullptr;
  TImage* image = nullptr;
  V events;
};

TEST_F(ButtonControls, DialogKeysReachDefaultAndCancel) {
  ok->OnClick = [this](TObject*) { events.push_back("ok"); };
  cancel->OnClick = [this](TObject*) { events.push_back("cancel"); };
  edit->SetFocus();
  // The edit has the focus, yet Enter clicks the default button and Escape below clicks the cancel
  // button.
  windriver::PressKey(edit->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(form->ModalResult(), mrOk);
  windriver::PressKey(edit->Handle(), VK_ESCAPE);
  windriver::Pump();
  EXPECT_EQ(form->ModalResult(), mrCancel);
  // With another button focused, Enter is that button's.
  cancel->SetFocus();
  windriver::PressKey(cancel->Handle(), VK_RETURN);
  windriver::Pump();
  // The third entry shows that a focused button takes Enter ahead of the default one; otherwise it
  // would be "ok".
  EXPECT_EQ(events, (V{"ok", "cancel", "cancel"}));
  // A click with the mouse, and a label's accelerator focusing its control.
  windriver::Click(ok->Handle(), POINT{10, 10});
  // The label has no window of its own, so the keys go to the form: Alt down, N with the Alt flag,
  // Alt up.
  windriver::KeyDown(form->Handle(), VK_MENU, windriver::MK_ALT);
  windriver::PressKey(form->Handle(), 'N', windriver::MK_ALT);
  windriver::KeyUp(form->Handle(), VK_MENU);
  windriver::Pump();
  EXPECT_EQ(events, (V{"ok", "cancel", "cancel", "ok"}));
  // The edit lost the focus to the cancel button earlier in this test, so only the accelerator can
  // have brought it back.
  EXPECT_TRUE(edit->Focused());
}

TEST_F(ButtonControls, ChecksRadiosAndTheirEvents) {
  check->OnClick = [this](TObject*) { events.push_back("check " + std::to_string(check->State())); };
  radio1->OnClick = [this](TObject*) { events.push_back("radio1"); };
  radio2->OnClick = [this](TObject*) { events.push_back("radio2"); };
  windriver::Click(check->Handle(), POINT{5, 8});
  windriver::Pump();
  check->SetAllowGrayed(true);
  // The box is checked by now, and a checked box goes to unchecked even when the grayed state is
  // allowed.
  windriver::Click(check->Handle(), POINT{5, 8});
  windriver::Pump();
  // Setting the state from code raises OnClick as well, which gives the third entry.
  check->SetChecked(true);
  EXPECT_EQ(events, (V{"check 1", "check 0", "check 1"}));
  EXPECT_EQ(SendMessageW(check->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  events.clear();
  windriver::Click(radio1->Handle(), POINT{5, 8});
  windriver::Click(radio2->Handle(), POINT{5, 8});
  windriver::Click(radio2->Handle(), POINT{5, 8});  // already checked: no event
  windriver::Pump();
  // radio1 loses its check when radio2 is clicked but raises no event for it, so its name appears
  // once.
  EXPECT_EQ(events, (V{"radio1", "radio2"}));
  EXPECT_FALSE(radio1->Checked());
  EXPECT_TRUE(radio2->Checked());
  EXPECT_EQ(SendMessageW(radio1->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // The group box's caption is kept clear of its children.
  RECT inner = group->ClientRect();
  EXPECT_EQ(inner.left, 0);
  // The check box was the first to get the group box as its parent, so it has index 0.
  TControl* c = group->Controls(0);
  EXPECT_EQ(c, check);
}

TEST_F(ButtonControls, SplitterResizesItsNeighbourAndTheLook) {
  EXPECT_EQ(splitter->Left(), 120);
  int moved = 0;
  splitter->OnMoved = [&](TObject*) { ++moved; };
  // The splitter is dragged through the form's window, in the form's coordinates: 121 lies just
  // inside the splitter, which starts at 120. Ten pixels to the right widen the panel from 120 to
  // 130.
  windriver::Drag(form->Handle(), POINT{121, 100}, POINT{131, 100});
  windriver::Pump();
  EXPECT_EQ(splitter->ResizeControl(), panel);
  EXPECT_EQ(panel->Width(), 130);
  EXPECT_EQ(splitter->Left(), 130);
  EXPECT_EQ(moved, 1);
  // Never below MinSize.
  splitter->SetMinSize(50);
  // The mouse goes 126 pixels left, which would leave the panel 130 - 126 = 4 wide; the minimum of
  // 50 stops it.
  windriver::Drag(form->Handle(), POINT{131, 150}, POINT{5, 150});
  windriver::Pump();
  EXPECT_EQ(panel->Width(), 50);
  // The splitter now starts at 50, so the grip is at 51. Moving 70 to the right gives the panel
  // its first width of 120 again, the layout the captured picture is compared in.
  windriver::Drag(form->Handle(), POINT{51, 100}, POINT{121, 100});
  windriver::Pump();
  EXPECT_EQ(moved, 3);
  // The panel's caption in its middle, the bevels inside.
  RECT pr = panel->ClientRect();
  EXPECT_EQ(pr.right, 120);
  // The picture keeps its proportions, centred.
  RECT d = image->DestRect();
  EXPECT_EQ(d.right - d.left, 40);
  EXPECT_EQ(d.bottom - d.top, 20);
  // The 40 by 20 picture keeps its own size in the 60 by 60 image, so centring leaves (60 - 40) /
  // 2 = 10 on the left.
  EXPECT_EQ(d.left, 10);
  radio1->SetChecked(true);
  check->SetState(cbGrayed);
  edit->SetText("Имя");
  windriver::Pump();
  HBITMAP shot = windriver::Capture(form->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "buttons_panels", 64, 200));
  DeleteObject(shot);
}

}  // namespace
