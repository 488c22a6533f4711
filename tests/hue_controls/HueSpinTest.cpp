/*
 * Drives the spin button and the spin edit with mouse and keyboard input and checks the steps,
 * texts and pixels that come back. The button tests use a form whose handlers write events to a
 * log; the edit tests use a form that gives the edit the focus and counts its events. Input from
 * the window driver is followed by a pump of the message queue before results are read. Repeat
 * timers are run by calling their handlers directly, so no test waits for 400 ms to pass. The
 * theme test installs a recording provider and puts the previous one back at its end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "hue/controls/HueSpin.h"
#include "hue/controls/HueUxTheme.h"
#include "platform/gui/UxTheme.h"
#include "platform/core/CodePages.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

// A form with a 16 x 32 spin button whose events are logged as "+1", "-1", "drag 15".
struct SpinBtnForm {
  explicit SpinBtnForm(THueSpinBtnType type = sbtUpDown) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(80, 80, 200, 150);
    // The form is the button's owner and its parent, so the fixture keeps a plain pointer and has
    // no delete of its own.
    btn = new THueSpinButton(form.get());
    btn->SetParent(form.get());
    btn->SetButtonType(type);
    if (type == sbtUpDown) btn->SetBounds(10, 10, 16, 32);
    else btn->SetBounds(10, 10, 32, 16);
    btn->Increment = 1;
    // The handlers capture this, so the fixture must stay where it was built. The cast drops a
    // fraction, which is harmless with an Increment of 1.
    btn->OnUpClick = [this](TObject*, double d) { log.push_back("+" + std::to_string(static_cast<int>(d))); };
    btn->OnDownClick = [this](TObject*, double d) { log.push_back("-" + std::to_string(static_cast<int>(d))); };
    btn->OnSpinDrag = [this](TObject*, double d) { log.push_back("drag " + std::to_string(static_cast<int>(d))); };
    // A drag starts from the number this handler puts in d. With initial at 5, a drag of 10 pixels
    // up reports 15.
    btn->OnSpinStart = [this](TObject*, double& d) { d = initial; };
    form->Show();
    windriver::Pump();
  }
  HWND h() { return btn->Handle(); }
  // Runs the repeat handler at once instead of waiting for the interval. It reads RepeatTimer()
  // without a null check, so call it only while a half is held down.
  void Tick() { btn->RepeatTimer()->OnTimer()(btn->RepeatTimer()); }
  std::unique_ptr<TForm> form;
  THueSpinButton* btn;
  std::vector<std::string> log;
  double initial = 5;
};

using Log = std::vector<std::string>;

TEST(HueSpinButton, HeldHalfRepeatsAt400Then100) {
  SpinBtnForm f;
  // Row 4 of 32 lies in the upper half, so this press counts up; row 28 further down lies in the
  // lower half.
  windriver::MouseDown(f.h(), POINT{8, 4});
  windriver::Pump();
  EXPECT_EQ(f.log, Log{"+1"});  // at once
  ASSERT_NE(f.btn->RepeatTimer(), nullptr);
  EXPECT_EQ(f.btn->RepeatTimer()->Interval(), 400u);
  EXPECT_TRUE(f.btn->UpPressed());
  // The first tick steps and also shortens the interval from 400 to 100. With two more ticks the
  // log holds four entries: one from the press and three from the timer.
  f.Tick();
  EXPECT_EQ(f.btn->RepeatTimer()->Interval(), 100u);
  f.Tick();
  f.Tick();
  EXPECT_EQ(f.log, (Log{"+1", "+1", "+1", "+1"}));
  windriver::MouseUp(f.h(), POINT{8, 4});
  windriver::Pump();
  EXPECT_EQ(f.btn->RepeatTimer(), nullptr);  // released: no more steps
  EXPECT_FALSE(f.btn->UpPressed());
  f.log.clear();
  windriver::Click(f.h(), POINT{8, 28});
  windriver::Pump();
  EXPECT_EQ(f.log, Log{"-1"});
}

TEST(HueSpinButton, LeftRightHalves) {
  SpinBtnForm f(sbtLeftRight);
  // Column 4 of 32 is in the left half and column 28 in the right one. Both clicks are made before
  // the pump, so the log also proves their order.
  windriver::Click(f.h(), POINT{4, 8});
  windriver::Click(f.h(), POINT{28, 8});
  windriver::Pump();
  EXPECT_EQ(f.log, (Log{"-1", "+1"}));  // the left half counts down
}

TEST(HueSpinButton, DragOnTheMiddleLine) {
  {
    SpinBtnForm f;  // height 32: the line is rows 16 and 17
    windriver::MouseMove(f.h(), POINT{8, 16});
    windriver::MouseDown(f.h(), POINT{8, 16});
    windriver::Pump();
    EXPECT_TRUE(f.btn->DragActive());
    EXPECT_EQ(Screen->Cursor(), crSizeNS);
    // The pointer goes from row 16 to row 6. Moving up raises the value, so the report is 15 and
    // not -5.
    windriver::MouseMove(f.h(), POINT{8, 6});
    windriver::Pump();
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.back(), "drag 15");  // 5 + 1 x 10 pixels up
    windriver::MouseUp(f.h(), POINT{8, 6});
    windriver::Pump();
    EXPECT_FALSE(f.btn->DragActive());
    EXPECT_NE(Screen->Cursor(), crSizeNS);
  }
  {
    SpinBtnForm f;
    // With dragging off, a press on the middle line belongs to neither half: it starts no drag and
    // makes no step either.
    f.btn->SetUseDrag(false);
    windriver::MouseDown(f.h(), POINT{8, 16});
    windriver::MouseMove(f.h(), POINT{8, 6});
    windriver::MouseUp(f.h(), POINT{8, 6});
    windriver::Pump();
    EXPECT_TRUE(f.log.empty());
    EXPECT_FALSE(f.btn->DragActive());
  }
}

TEST(HueSpinButton, WideHintIsPacked) {
  SpinBtnForm f;
  // The clef lies outside the basic plane: it takes two UTF-16 units and four UTF-8 bytes. The
  // hint is thus 6 units wide and 11 bytes narrow, which would show up a conversion that works
  // unit by unit.
  f.btn->SetHint(u"Шаг 𝄞");
  EXPECT_EQ(f.btn->Hint(), u"Шаг 𝄞");
  // The framework's hint starts with the UTF-8 text, then the packed copy after a NUL.
  EXPECT_EQ(HintUpToNul(static_cast<TControl*>(f.btn)->Hint()), "Шаг 𝄞");
}

TEST(HueSpinButton, WheelGoesToTheParent) {
  SpinBtnForm f;
  int wheels = 0;
  auto old = f.form->WindowProc;
  // Wraps the form's window procedure to count wheel messages. The earlier procedure is copied
  // into the lambda and still gets each message, so the form goes on working.
  f.form->WindowProc = [&wheels, old](TMessage& m) {
    if (m.Msg == WM_MOUSEWHEEL) ++wheels;
    old(m);
  };
  windriver::Wheel(f.h(), POINT{8, 8}, -120);
  windriver::Pump();
  // The wheel was sent to the button's own window, yet the form sees it once and the button makes
  // no step.
  EXPECT_EQ(wheels, 1);
  EXPECT_TRUE(f.log.empty());
}

TEST(HueSpinButton, Goldens) {
  struct Look {
    const char* name;
    bool flat, money, press;
  };
  for (const Look& look :
       {Look{"hue_spin_button_classic", false, false, false}, Look{"hue_spin_button_flat", true, false, true},
        Look{"hue_spin_button_moneyflat", false, true, true}}) {
    SCOPED_TRACE(look.name);
    SpinBtnForm f;
    f.btn->SetBounds(10, 10, 17, 34);
    f.btn->SetFlat(look.flat);
    f.btn->SetMoneyFlat(look.money);
    // The two colours are set for the three looks alike, though money is true just for the last
    // one.
    f.btn->SetMoneyFlatDownColor(clRed);
    f.btn->SetMoneyFlatInactiveColor(clNavy);
    // The flat and money looks show their pressed lower half.
    if (look.press) windriver::MouseDown(f.h(), POINT{8, 28});
    windriver::Pump();
    // Painted again after the pump, so the capture shows the state after the setters and the
    // press.
    f.btn->Repaint();
    HBITMAP shot = windriver::Capture(f.h());
    ASSERT_TRUE(shot);
    EXPECT_TRUE(goldens::Matches(shot, look.name));
    DeleteObject(shot);
    if (look.press) windriver::MouseUp(f.h(), POINT{8, 28});
  }
}

// Hands out a handle for any class and records the parts and states drawn.
class SpinThemes : public ThemeProvider {
public:
  HTHEME OpenThemeData(HWND, const std::u16string& classList) override {
    opened.push_back(classList);
    // The class name is stored first, so the count is at least 1 and the handles run 0x2001,
    // 0x2002 and so on: never null and different for each opening.
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x2000 + opened.size()));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  HRESULT DrawThemeBackground(HTHEME, HDC, int part, int state, const RECT*, const RECT*) override {
    drawn.push_back({part, state});
    return S_OK;
  }
  std::vector<std::u16string> opened;
  std::vector<std::pair<int, int>> drawn;
};

TEST(HueSpinButton, ThemedPartsAndStates) {
  SpinThemes themes;
  // The provider is set first and the library bound after it; the end of the test repeats the same
  // order with the previous provider. The inner block destroys the form while the recording
  // provider is still in place.
  ThemeProvider* previous = SetThemeProvider(&themes);
  BindThemeLibrary();
  {
    SpinBtnForm f;
    ASSERT_TRUE(f.btn->IsThemeApplied());
    EXPECT_EQ(themes.opened.back(), u"SPIN");
    using Drawn = std::vector<std::pair<int, int>>;
    // Returns the parts of a fresh repaint. Without the first pump, paints still waiting from a
    // setter or a mouse message would land in the list and break the exact comparison.
    const auto paint = [&] {
      windriver::Pump();  // what is pending first
      themes.drawn.clear();
      f.btn->Repaint();
      windriver::Pump();
      return themes.drawn;
    };
    f.btn->SetDownArrowEnabled(false);  // the lower half disabled, the upper one normal
    // Each pair is a part and a state of the SPIN theme class: part 1 is up, part 2 is down, state
    // 1 is normal and state 4 is disabled.
    EXPECT_EQ(paint(), (Drawn{{1, 1}, {2, 4}}));
    windriver::MouseDown(f.h(), POINT{8, 4});
    EXPECT_EQ(paint(), (Drawn{{1, 3}, {2, 4}}));  // pressed
    windriver::MouseUp(f.h(), POINT{8, 4});
    f.btn->SetButtonDirection(sbdLeftRight);
    f.btn->SetDownArrowEnabled(true);
    // Part 4 is the horizontal down arrow and part 3 the horizontal up arrow. The down arrow comes
    // first because it is the left half.
    EXPECT_EQ(paint(), (Drawn{{4, 1}, {3, 1}}));  // horizontal parts
    f.btn->SetEnabled(false);
    EXPECT_EQ(paint(), (Drawn{{4, 4}, {3, 4}}));
  }
  SetThemeProvider(previous);
  BindThemeLibrary();
}

// ---------------------------------------------------------------------------------
// Spin edit

struct SpinEditForm {
  SpinEditForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 240, 120);
    spin = new THueSpinEdit(form.get());
    spin->SetParent(form.get());
    spin->SetBounds(10, 10, 100, 21);
    // A range setter ignores a bound that would cross the other one, so the order of these calls
    // matters. Value comes last, when 1 to 10 is in force.
    spin->SetMaxValue(10);
    spin->SetMinValue(1);
    spin->SetValue(3);
    other = new THueSpinEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(10, 50, 100, 21);
    // The counters are attached after the first SetValue, so that write is not counted.
    spin->OnChange = [this](TObject*) { ++changes; };
    spin->OnUpClick = [this](TObject*) { ++ups; };
    form->Show();
    windriver::Pump();
    spin->SetFocus();
    windriver::Pump();
  }
  // The scroll line setting belongs to the system and would outlive the form. The wheel test
  // changes it, so the fixture leaves it at 3 when it goes.
  ~SpinEditForm() { SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0); }
  HWND h() { return spin->Handle(); }
  // Sends Ctrl as a key of its own around the main key, besides passing it in mods. Other
  // modifiers are passed in mods alone.
  void Key(UINT vk, UINT mods = 0) {
    if (mods & MK_CONTROL) windriver::KeyDown(h(), VK_CONTROL, mods);
    windriver::PressKey(h(), vk, mods);
    if (mods & MK_CONTROL) windriver::KeyUp(h(), VK_CONTROL);
    windriver::Pump();
  }
  void Type(const std::u16string& s) {
    windriver::Type(h(), s);
    windriver::Pump();
  }
  std::u16string Text() { return spin->GetWideText(); }
  std::unique_ptr<TForm> form;
  THueSpinEdit* spin;
  THueSpinEdit* other;
  int changes = 0, ups = 0;
};

TEST(HueSpinEdit, TypingChecksTheRange) {
  SpinEditForm f;
  EXPECT_EQ(f.Text(), u"3");
  // Selects the whole text, so the next character replaces it instead of being added to it.
  f.Key('A', MK_CONTROL);
  f.Type(u"5");
  EXPECT_EQ(f.spin->Value(), 5);
  f.Key('A', MK_CONTROL);
  // The text passes through "1" on its way to "10". That is accepted because 1 is MinValue.
  f.Type(u"10");
  EXPECT_EQ(f.spin->Value(), 10);
  EXPECT_EQ(f.Text(), u"10");
  f.Type(u"0");  // "100" is out of range: "10" comes back with the caret after it
  EXPECT_EQ(f.spin->Value(), 10);
  EXPECT_EQ(f.Text(), u"10");
  EXPECT_EQ(f.spin->GetSelStart(), 2);
  f.Key(VK_HOME);
  f.Type(u"x");  // never a letter
  EXPECT_EQ(f.Text(), u"10");
  f.Type(u"-");  // allowed at the start, but "-10" is out of range
  EXPECT_EQ(f.Text(), u"10");
  EXPECT_EQ(f.spin->Value(), 10);
  EXPECT_EQ(f.spin->GetSelStart(), 0);
}

TEST(HueSpinEdit, MinusAloneAndExit) {
  SpinEditForm f;
  f.Key('A', MK_CONTROL);
  f.Key(VK_DELETE);
  f.Type(u"-");
  EXPECT_EQ(f.Text(), u"-");  // no error, no value yet
  // A lone minus leaves the last good value in place, here the 3 set by the fixture.
  EXPECT_EQ(f.spin->Value(), 3);
  f.Key(VK_END);
  f.Type(u"-");
  EXPECT_EQ(f.Text(), u"-");  // refused past the start
  f.Key(VK_BACK);
  EXPECT_EQ(f.Text(), u"");
  f.other->SetFocus();  // an empty text on exit becomes MinValue
  windriver::Pump();
  EXPECT_EQ(f.spin->Value(), 1);
  EXPECT_EQ(f.Text(), u"1");
}

TEST(HueSpinEdit, KeysStepAndRangeSetters) {
  SpinEditForm f;
  f.spin->SetValue(10);
  // SetValue above may have raised events, so the counters start afresh before the key.
  f.changes = f.ups = 0;
  f.Key(VK_UP);  // at MaxValue: the value stays, the events still fire
  EXPECT_EQ(f.spin->Value(), 10);
  EXPECT_EQ(f.ups, 1);
  EXPECT_GE(f.changes, 1);
  f.Key(VK_DOWN);
  EXPECT_EQ(f.spin->Value(), 9);
  EXPECT_EQ(f.spin->GetSelStart(), 1);  // caret at the end
  // Page keys move by LargeIncrement: 9 - 4 = 5 on Page Down, then 5 + 4 = 9 on Page Up.
  f.spin->LargeIncrement = 4;
  f.Key(VK_NEXT);
  EXPECT_EQ(f.spin->Value(), 5);
  f.Key(VK_PRIOR);
  EXPECT_EQ(f.spin->Value(), 9);
  f.spin->SetMaxValue(0);  // below MinValue: ignored
  EXPECT_EQ(f.spin->MaxValue(), 10);
  f.spin->SetMinValue(11);  // above MaxValue: ignored
  EXPECT_EQ(f.spin->MinValue(), 1);
  // 7 is above MinValue, so it is taken, and the current 9 is pulled down to the new upper bound.
  f.spin->SetMaxValue(7);  // Value follows
  EXPECT_EQ(f.spin->Value(), 7);
  EXPECT_EQ(f.Text(), u"7");
}

TEST(HueSpinEdit, AllowEditOff) {
  SpinEditForm f;
  f.spin->SetAllowEdit(false);
  f.Key('A', MK_CONTROL);
  f.Type(u"5");
  EXPECT_EQ(f.Text(), u"3");
  // 7 lies within 1 to 10, so if the text stays "3" it is AllowEdit that refused the paste and not
  // the range check.
  windriver::SetDesktopClipboard({{"text/plain", "7"}});
  f.Key('A', MK_CONTROL);
  f.Key('V', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"3");
  // Sent directly, the message takes the path of a paste that does not come from the keyboard.
  SendMessage(f.h(), WM_PASTE, 0, 0);
  EXPECT_EQ(f.Text(), u"3");
  f.Key(VK_UP);
  EXPECT_EQ(f.spin->Value(), 4);
  f.Key(VK_DOWN);
  EXPECT_EQ(f.spin->Value(), 3);
  // The button's upper half steps up.
  THueSpinButton* b = f.spin->SpinButton();
  ASSERT_TRUE(b->Visible());
  windriver::Click(b->Handle(), POINT{b->Width() / 2, 2});
  windriver::Pump();
  EXPECT_EQ(f.spin->Value(), 4);
  EXPECT_EQ(f.spin->GetSelLength(), 1);  // the whole text selected
}

TEST(HueSpinEdit, ButtonRepeatsAndDrags) {
  SpinEditForm f;
  THueSpinButton* b = f.spin->SpinButton();
  EXPECT_EQ(b->Left() + b->Width(), f.spin->ClientWidth());
  windriver::MouseDown(b->Handle(), POINT{b->Width() / 2, 2});
  windriver::Pump();
  EXPECT_EQ(f.spin->Value(), 4);
  ASSERT_NE(b->RepeatTimer(), nullptr);
  EXPECT_EQ(b->RepeatTimer()->Interval(), 400u);
  // The value went to 4 on the press; this tick makes it 5, which is where the later drag starts.
  b->RepeatTimer()->OnTimer()(b->RepeatTimer());
  EXPECT_EQ(b->RepeatTimer()->Interval(), 100u);
  EXPECT_EQ(f.spin->Value(), 5);
  windriver::MouseUp(b->Handle(), POINT{b->Width() / 2, 2});
  windriver::Pump();
  // Half the client height hits the middle line, where a press starts a drag instead of a step.
  const int mid = b->ClientHeight() / 2;
  windriver::MouseMove(b->Handle(), POINT{b->Width() / 2, mid});
  windriver::MouseDown(b->Handle(), POINT{b->Width() / 2, mid});
  windriver::MouseMove(b->Handle(), POINT{b->Width() / 2, mid - 3});
  windriver::Pump();
  EXPECT_EQ(f.spin->Value(), 8);  // from 5, three pixels up
  windriver::MouseUp(b->Handle(), POINT{b->Width() / 2, mid - 3});
  windriver::Pump();
}

TEST(HueSpinEdit, WheelStepsAndPageSetting) {
  SpinEditForm f;
  // With 1 to 100 as the range and 50 as the start, no case below reaches a bound and gets cut
  // off.
  f.spin->SetMaxValue(100);
  f.spin->SetValue(50);
  f.spin->LargeIncrement = 10;
  // One notch is a delta of 120. With 3 lines, 50 goes to 53; 200 lines make a notch a page of 10,
  // so 60; the page setting with -240 is two pages down, so 30; 0 lines still move one step, so
  // 51.
  struct Case {
    UINT lines;
    int delta, expected;
  };
  // 3 lines: a notch is 3 steps; above 120 lines or the page setting a notch is a page.
  for (const Case& c :
       {Case{3, 120, 53}, Case{1, -120, 49}, Case{200, 120, 60}, Case{WHEEL_PAGESCROLL, -240, 30}, Case{0, 120, 51}}) {
    SCOPED_TRACE(c.lines);
    // Back to 50 in each round, so the expected numbers do not build on the case before.
    f.spin->SetValue(50);
    SystemParametersInfo(SPI_SETWHEELSCROLLLINES, c.lines, nullptr, 0);
    windriver::Wheel(f.h(), POINT{10, 10}, c.delta);
    windriver::Pump();
    EXPECT_EQ(f.spin->Value(), c.expected);
  }
}

}  // namespace
