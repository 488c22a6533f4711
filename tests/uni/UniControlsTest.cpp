// Wide shadows, caption holders, hints, hotkeys, shortcut text, the wide menu item and
// wide actions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/core/CodePages.h"
#include "platform/core/Threads.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/support/TestSupport.h"
#include "uni/UniForms.h"
#include "uni/UniGraphics.h"
#include "uni/UniMenus.h"
#include "uni/UniStdActns.h"
#include "uni/UniStdCtrls.h"

namespace uni_controls_test {

// The literal is in two pieces because a hex escape takes in all hex digits that follow, and "c"
// is one. The text is four units long, a number the caret position in the typing test relies on.
const std::u16string kLone =
    u"ab\xD800"
    u"c";  // an unpaired surrogate: the one lossy text

// Counts the framework's text changes of a control and what they set.
struct TextChanges {
  // The hook keeps a pointer to this object, so the object must stay where it is while installed.
  // It notes the control's text first and then passes the message on, leaving the control's
  // behaviour as it was.
  explicit TextChanges(TControl* C) : control(C), old(C->WindowProc) {
    C->WindowProc = [this](TMessage& m) {
      if (m.Msg == CM_TEXTCHANGED) texts.push_back(control->Text());
      old(m);
    };
  }
  // Puts the saved procedure back, so the control has to outlive this object.
  ~TextChanges() { control->WindowProc = old; }
  TControl* control;
  TWndMethod old;
  std::vector<std::string> texts;
};

// The form owns the label and the edit; the two pointers are borrowed and go stale when the form
// is reset in TearDown.
class UniShadows : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(50, 50, 300, 200);
    label = new TUniLabel(form.get());
    label->SetParent(form.get());
    edit = new TUniEdit(form.get());
    edit->SetParent(form.get());
  }
  void TearDown() override {
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TUniLabel* label = nullptr;
  TUniEdit* edit = nullptr;
};

TEST_F(UniShadows, TheShadowRules) {
  std::u16string w;
  std::string a = "old";
  std::vector<std::string> set;
  // Stands in for a framework property: it stores the 8-bit value and logs the call, so both the
  // number and the order of the sets can be checked.
  auto setter = [&](const std::string& v) {
    set.push_back(v);
    a = v;
  };
  WriteWideShadow(u"\u0416\u0443\u043A", w, a, setter);
  EXPECT_EQ(set, (std::vector<std::string>{"\xD0\x96\xD1\x83\xD0\xBA"}));
  EXPECT_EQ(ReadWideShadow(w, a), u"\u0416\u0443\u043A");
  set.clear();
  WriteWideShadow(u"\u0416\u0443\u043A", w, a, setter);  // the same again: nothing
  EXPECT_TRUE(set.empty());
  // A lossy value whose 8-bit form is already there: "" first, so a change is seen.
  a = WideToAnsi(kLone);
  // The wide value must differ from the new one, or the write would count as a repeat and set
  // nothing.
  w = u"x";
  WriteWideShadow(kLone, w, a, setter);
  EXPECT_EQ(set, (std::vector<std::string>{"", WideToAnsi(kLone)}));
  EXPECT_EQ(ReadWideShadow(w, a), kLone);
  // The 8-bit value changed behind the shadow's back: the shadow follows it.
  a = "new";
  EXPECT_EQ(ReadWideShadow(w, a), u"new");
  // Reading is what brings the shadow up to date: ReadWideShadow stores the newer 8-bit value in
  // the wide string it was given.
  EXPECT_EQ(w, u"new");
}

TEST_F(UniShadows, LabelsKeepWideCaptionsInHolders) {
  int index;
  EXPECT_FALSE(FindWideCaptionHolderIndex(label, index));
  EXPECT_EQ(label->Caption(), u"");
  // The qualified call goes past the wide setter, as framework code does that knows nothing of
  // wide captions.
  label->TControl::SetCaption("plain");
  EXPECT_EQ(label->Caption(), u"plain");
  EXPECT_EQ(HolderOfControl(label, false), nullptr);  // reading makes no holder
  TextChanges changes(label);
  label->SetCaption(u"\u0416\u0443\u043A");
  label->SetCaption(u"\u0416\u0443\u043A");  // set twice: one change
  EXPECT_EQ(changes.texts, (std::vector<std::string>{"\xD0\x96\xD1\x83\xD0\xBA"}));
  // Gives the control the very 8-bit text the lossy caption converts to. Setting the wide caption
  // next would look like no change, so the empty text has to come in between.
  label->TControl::SetCaption(WideToAnsi(kLone));
  changes.texts.clear();
  label->SetCaption(kLone);
  EXPECT_EQ(changes.texts, (std::vector<std::string>{"", WideToAnsi(kLone)}));
  EXPECT_EQ(label->Caption(), kLone);
  EXPECT_TRUE(FindWideCaptionHolderIndex(label, index));
  // Framework code sets the 8-bit caption: the wide one follows.
  label->TControl::SetCaption("direct");
  EXPECT_EQ(label->Caption(), u"direct");
  // Holders are kept in the order of their controls and go with them.
  std::vector<std::unique_ptr<TUniLabel>> more;
  for (int i = 0; i < 20; ++i) {
    more.push_back(std::make_unique<TUniLabel>(nullptr));
    more.back()->SetCaption(u"\u00E9" + std::u16string(1, u'a' + i));
  }
  // Removing every second label takes holders out of the middle of the ordered list; the lookups
  // after it fail if the order or the positions are damaged.
  for (int i = 0; i < 20; i += 2) more[i].reset();
  for (int i = 1; i < 20; i += 2) {
    ASSERT_TRUE(FindWideCaptionHolderIndex(more[i].get(), index));
    EXPECT_EQ(HolderOfControl(more[i].get(), false)->Control, more[i].get());
    EXPECT_EQ(more[i]->Caption(), u"\u00E9" + std::u16string(1, u'a' + i));
  }
  // The address is kept to ask, once the label is destroyed, whether its holder went with it. A
  // holder left behind could be taken for that of a new control at the same address.
  TControl* gone = more[1].get();
  more[1].reset();
  EXPECT_FALSE(FindWideCaptionHolderIndex(gone, index));
}

TEST_F(UniShadows, WindowedControlsTakeTheirWideTextIntoEveryNewWindow) {
  edit->SetText(kLone);  // before the window exists
  EXPECT_FALSE(edit->HandleAllocated());
  EXPECT_EQ(edit->Text(), kLone);
  form->Show();
  windriver::Pump();
  ASSERT_TRUE(edit->HandleAllocated());
  EXPECT_EQ(edit->Text(), kLone);
  EXPECT_EQ(edit->WideText(), kLone);  // the window's own text
  edit->SetFocus();
  // Position 4 is the end of the four-unit text, so the typed characters are appended to it.
  SendMessageW(edit->Handle(), EM_SETSEL, 4, 4);
  windriver::Type(edit->Handle(), u"\u0436\U0001F600");
  windriver::Pump();
  const std::u16string typed = kLone + u"\u0436\U0001F600";
  EXPECT_EQ(edit->Text(), typed);
  // Changing the border makes the control build its window again, and the typed text, lone
  // surrogate included, must be carried over to the new one.
  edit->SetBorderStyle(bsNone);  // a new window
  EXPECT_EQ(edit->Text(), typed);
  // Set by framework code while there is no window, the 8-bit text wins over the held one.
  edit->SetText(kLone);
  // Without a parent this edit has no window yet, so both texts are merely held until SetParent.
  // The later 8-bit one has to win.
  auto* later = new TUniEdit(form.get());
  later->SetText(kLone);
  later->TControl::SetText("framework");
  later->SetParent(form.get());
  windriver::Pump();
  EXPECT_EQ(later->Text(), u"framework");
}

TEST(UniHints, PartsNearestHintAndCharacterParking) {
  // Only the first bar divides: the long part keeps any later ones, a text without a bar serves as
  // both parts, and a leading bar leaves the short part empty.
  EXPECT_EQ(WideShortHintPart(u"Short|Long|more"), u"Short");
  EXPECT_EQ(WideLongHintPart(u"Short|Long|more"), u"Long|more");
  EXPECT_EQ(WideShortHintPart(u"Whole"), u"Whole");
  EXPECT_EQ(WideLongHintPart(u"Whole"), u"Whole");
  EXPECT_EQ(WideShortHintPart(u"|Long"), u"");
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* edit = new TUniEdit(&form);
  edit->SetParent(panel);
  SetControlWideHint(panel, u"\u041A\u0440\u0430\u0442\u043A\u043E|\u0414\u043B\u0438\u043D\u043D\u0430\u044F");
  // The edit has no hint of its own, so the search goes up to its parent and brings back the whole
  // hint with both parts.
  EXPECT_EQ(NearestWideHint(edit), u"\u041A\u0440\u0430\u0442\u043A\u043E|\u0414\u043B\u0438\u043D\u043D\u0430\u044F");
  edit->SetHint(kLone);
  EXPECT_EQ(NearestWideHint(edit), kLone);
  EXPECT_EQ(edit->TControl::Hint(), WideToAnsi(kLone));
  edit->TControl::SetHint("8-bit");
  EXPECT_EQ(edit->Hint(), u"8-bit");
  EXPECT_TRUE(IsWindowTextMessage(WM_SETTEXT) && IsWindowTextMessage(WM_GETTEXT) &&
              IsWindowTextMessage(WM_GETTEXTLENGTH) && !IsWindowTextMessage(WM_CHAR));
  TMessage m{WM_CHAR, 0x0416, 0, 0};
  EXPECT_EQ(ParkWideChar(m), u'\u0416');
  // A character above 0xFF moves to the high word and 0xFF takes its place in the low one, so
  // 0x0416 becomes 0x041600FF. Unparking restores the original value.
  EXPECT_EQ(m.WParam, MAKEWPARAM(0xFF, 0x0416));
  EXPECT_EQ(UnparkWideChar(m), u'\u0416');
  EXPECT_EQ(m.WParam, 0x0416u);
  TMessage small{WM_CHAR, u'a', 0, 0};
  // A character that fits in eight bits needs no parking and stays as it is.
  EXPECT_EQ(ParkWideChar(small), u'a');
  EXPECT_EQ(small.WParam, WPARAM{'a'});
  // Parking makes sense for character messages; a key message holds a key code there, so it is
  // refused by an assertion.
  TMessage wrong{WM_KEYDOWN, 0x41, 0, 0};
  EXPECT_THROW(ParkWideChar(wrong), EAssertionFailed);
}

// ---------------------------------------------------------------------------------
// Hotkeys and shortcut text

TEST(UniHotkeys, PositionsCharsAndStripping) {
  // Positions count from 1 and name the character after the mark, with 0 for none. In "&Open
  // &Recent" the last mark counts, giving 8 for the R. A doubled mark is a literal "&", and a mark
  // at the very end names no character but is still stripped.
  struct Case {
    std::u16string caption;
    int position;
    std::u16string without;
  };
  const Case cases[] = {
      {u"&File", 2, u"File"},
      {u"Save && Exit", 0, u"Save & Exit"},
      {u"&Open &Recent", 8, u"Open Recent"},
      {u"Ends in &", 0, u"Ends in "},
      {u"\u0424&\u0430\u0439\u043B", 3, u"\u0424\u0430\u0439\u043B"},
      {u"", 0, u""},
      {u"Save(&S)", 7, u"Save(S)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HotkeyPosition(c.caption), c.position) << WideToAnsi(c.caption);
    EXPECT_EQ(WithoutHotkeys(c.caption), c.without) << WideToAnsi(c.caption);
  }
  EXPECT_EQ(HotkeyChar(u"\u0424&\u0430\u0439\u043B"), u"\u0430");
  EXPECT_EQ(HotkeyChar(u"none"), u"");
  // The mark in the source stands before its third character, so it goes before the third
  // character of the target, whatever the rest of the target says.
  std::u16string dest = u"Alphabet";
  CopyHotkeyPosition(u"Al&pha", dest);
  EXPECT_EQ(dest, u"Al&phabet");
  dest = u"Al";
  CopyHotkeyPosition(u"Alp&ha", dest);
  EXPECT_EQ(dest, u"Al");  // shorter than the index: no prefix
  // A source without a hotkey takes away the one the target had.
  dest = u"B&eta";
  CopyHotkeyPosition(u"plain", dest);
  EXPECT_EQ(dest, u"Beta");
  EXPECT_TRUE(SameCaptionIgnoringHotkeys(u"&File", u"fi&le"));
  EXPECT_TRUE(IsCaptionAccelerator(u'F', u"&file"));
  // The comparison ignores case beyond ASCII: the small Cyrillic letter matches the capital one in
  // the caption.
  EXPECT_TRUE(IsCaptionAccelerator(u'\u0430', u"&\u0410\u0431"));
  EXPECT_FALSE(IsCaptionAccelerator(u'x', u"no hotkey"));
  EXPECT_FALSE(IsCaptionAccelerator(u'&', u"a && b"));
}

TEST(UniHotkeys, FarEastSuffixes) {
  testsupport::ScopedEnv page("TAGVANE_CODEPAGE", "932");
  ASSERT_TRUE(IsFarEastLocale());
  // In a Far East page the bracketed hotkey is an addition to the caption, so the whole "(&S)"
  // goes, not just the mark.
  EXPECT_EQ(WithoutHotkeys(u"\u4FDD\u5B58(&S)"), u"\u4FDD\u5B58");
  EXPECT_EQ(WithoutHotkeys(u"(&S"), u"(S");  // no ")": a plain mark
  std::u16string dest = u"\u4FDD\u5B58";
  CopyHotkeyPosition(u"\u4FDD\u5B58(&S)", dest);
  EXPECT_EQ(dest, u"\u4FDD\u5B58(&S)");
  // A target with such a suffix gets it replaced, not a second one added: (&F) turns into (&S).
  dest = u"\u6587\u5B57(&F)";
  CopyHotkeyPosition(u"\u4FDD\u5B58(&S)", dest);
  EXPECT_EQ(dest, u"\u6587\u5B57(&S)");
  EXPECT_TRUE(SameCaptionIgnoringHotkeys(u"\u4FDD\u5B58(&S)", u"\u4FDD\u5B58"));
  // Overrides the page set above for the rest of the test. The answer changes midway, so the
  // locale test must look at the setting again on each call.
  testsupport::ScopedEnv western("TAGVANE_CODEPAGE", "1252");
  EXPECT_FALSE(IsFarEastLocale());
  EXPECT_EQ(WithoutHotkeys(u"\u4FDD\u5B58(&S)"), u"\u4FDD\u5B58(S)");
}

TEST(UniHotkeys, ShortcutText) {
  struct Case {
    TShortCut shortcut;
    std::u16string text;
  };
  // Modifiers come before the key. A keypad digit is named by its bare digit, so Ctrl with keypad
  // 3 reads "Ctrl+3", while the keypad operators keep their "Num" names. A key without a name
  // gives an empty text, not a lone modifier or a plus sign.
  const Case cases[] = {
      {static_cast<TShortCut>(VK_F5 | scCtrl | scShift), u"Shift+Ctrl+F5"},
      {static_cast<TShortCut>('S' | scCtrl), u"Ctrl+S"},
      {static_cast<TShortCut>('7' | scAlt), u"Alt+7"},
      {static_cast<TShortCut>((VK_NUMPAD0 + 3) | scCtrl), u"Ctrl+3"},
      {static_cast<TShortCut>(VK_OEM_1 | scCtrl), u"Ctrl+;"},
      {static_cast<TShortCut>(VK_MULTIPLY | scShift), u"Shift+Num *"},
      {static_cast<TShortCut>(VK_CAPITAL), u"Caps Lock"},
      {static_cast<TShortCut>(VK_DELETE | scShift), u"Shift+Del"},
      {static_cast<TShortCut>(VK_RETURN | scAlt), u"Alt+Enter"},
      {static_cast<TShortCut>(0xFF), u""},
  };
  for (const Case& c : cases) EXPECT_EQ(WideShortcutText(c.shortcut), c.text) << c.shortcut;
  EXPECT_EQ(KeyNameText(VK_ADD), u"Num +");
  EXPECT_EQ(KeyLayoutChar('Q'), u'Q');
  // Room for three characters and the terminator, so "Caps Lock" has to come back as "Cap" with
  // the length 3.
  WCHAR name[4];
  EXPECT_EQ(GetKeyNameTextW(0x3A << 16, name, 4), 3);  // cut to the buffer
  EXPECT_EQ(std::u16string(name), u"Cap");
  // Bit 24 marks an extended key. Scan code 0x47 is Home with it and a keypad key without it.
  EXPECT_EQ(GetKeyNameTextW((0x47 << 16) | (1 << 24), name, 4), 3);
  EXPECT_EQ(std::u16string(name), u"Hom");
}

// ---------------------------------------------------------------------------------
// The wide menu item

std::u16string NativeText(HMENU Menu, UINT Position) {
  // Asks the native menu itself rather than the component, so it shows what the user would see. A
  // negative length is taken as an empty text.
  WCHAR buffer[128] = {};
  int n = GetMenuStringW(Menu, Position, buffer, 128, MF_BYPOSITION);
  return std::u16string(buffer, static_cast<std::size_t>(std::max(n, 0)));
}

TEST(UniMenuItems, NativeEntriesShowWideCaptionAndShortcut) {
  TComponent owner(nullptr);
  auto* main = new TMainMenu(&owner);
  auto* file = new TUniMenuItem(&owner);
  main->Items()->Add(file);
  auto* save = new TUniMenuItem(&owner);
  file->Add(save);
  save->SetShortCut(static_cast<TShortCut>('S' | scCtrl));
  file->SetShortCut(static_cast<TShortCut>(VK_F2));
  // Asking for the handle builds the native menu before any caption is set, so the captions below
  // have to reach entries that already exist.
  HMENU bar = main->Handle();
  file->SetCaption(u"&\u0424\u0430\u0439\u043B");
  save->SetCaption(u"\u0421\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u044C " + kLone);
  // The entries were made with the 8-bit texts; the wide ones replace them.
  EXPECT_EQ(NativeText(bar, 0), u"&\u0424\u0430\u0439\u043B");  // top level: no shortcut
  // The shortcut follows the caption after a tab. The file item has F2 as its shortcut, but an
  // entry on the bar does not show it.
  EXPECT_EQ(NativeText(file->Handle(), 0),
            u"\u0421\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u044C " + kLone + u"\tCtrl+S");
  RefreshNativeItems(main->Items(), main);  // nothing left to change
  EXPECT_EQ(NativeText(file->Handle(), 0),
            u"\u0421\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u044C " + kLone + u"\tCtrl+S");
  // The framework puts a hotkey before the first character: the wide caption follows.
  save->SetCaption(u"\u0421\u043E\u0445\u0440");
  save->TMenuItem::SetCaption("&\xD0\xA1\xD0\xBE\xD1\x85\xD1\x80");
  EXPECT_EQ(save->Caption(), u"&\u0421\u043E\u0445\u0440");
  save->SetHint(kLone);
  EXPECT_EQ(MenuItemWideHint(save), kLone);
  // Something else rewrote the native entry: refreshing the first item puts the wide
  // caption back, in a middle-east locale only.
  MENUITEMINFOW other;
  other.fMask = MIIM_STRING;
  std::u16string x = u"x";
  other.dwTypeData = x.data();
  // Writes to the native entry without telling the item, whose own caption still holds the wide
  // text that the refresh has to bring back.
  ASSERT_TRUE(SetMenuItemInfoW(bar, 0, TRUE, &other));
  {
    testsupport::ScopedEnv page("TAGVANE_CODEPAGE", "1252");
    RefreshFirstMenuItem(main);
    EXPECT_EQ(NativeText(bar, 0), u"x");
  }
  {
    testsupport::ScopedEnv page("TAGVANE_CODEPAGE", "1256");
    RefreshFirstMenuItem(main);
    EXPECT_EQ(NativeText(bar, 0), u"&\u0424\u0430\u0439\u043B");
  }
  // An item of the plain class has no wide hint, so its 8-bit one is decoded from UTF-8.
  auto* plain = new TMenuItem(&owner);
  plain->SetHint("\xCE\xB1");
  EXPECT_EQ(MenuItemWideHint(plain), u"\u03B1");
  delete plain;
}

// ---------------------------------------------------------------------------------
// Wide actions

class UniActions : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(60, 60, 300, 200);
    edit = new TUniEdit(form.get());
    edit->SetParent(form.get());
    // The name matters to the defaults test, where a text equal to the control's name counts as
    // not set by anyone.
    edit->SetName("Edit1");
    action = new TUniAction(form.get());
  }
  void TearDown() override {
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TUniEdit* edit = nullptr;
  TUniAction* action = nullptr;
};

TEST_F(UniActions, LinkedControlsShowTheExactWideCaption) {
  action->SetCaption(u"\u0416 old");
  action->SetHint(u"\u0416 hint");
  edit->SetAction(action);
  EXPECT_EQ(edit->Text(), u"\u0416 old");
  EXPECT_EQ(edit->Hint(), u"\u0416 hint");
  form->Show();
  windriver::Pump();
  action->SetCaption(kLone);
  EXPECT_EQ(edit->Text(), kLone);
  // Its 8-bit form is the old 8-bit caption; the control still gets the new one.
  std::u16string other =
      u"ab\xDBFF"
      u"c";
  // This equality is what makes the next step worth testing: a comparison of 8-bit captions would
  // see no change and leave the old wide text in the edit.
  ASSERT_EQ(WideToAnsi(other), WideToAnsi(kLone));
  action->SetCaption(other);
  EXPECT_EQ(edit->Text(), other);
  EXPECT_EQ(action->Caption(), other);
  // The 8-bit caption set directly: the wide one reads it.
  action->TCustomAction::SetCaption("\xCE\xB2");
  EXPECT_EQ(action->Caption(), u"\u03B2");
  EXPECT_EQ(edit->Text(), u"\u03B2");
  // The edit's text comes from its action, so it need not be stored with the control.
  EXPECT_FALSE(IsWideCaptionStored(edit));
  TUniAction copy(nullptr);
  // Four values away from their defaults, so that a property Assign forgot would show in the copy.
  action->SetShortCut(static_cast<TShortCut>('B' | scCtrl));
  action->SetImageIndex(4);
  action->SetChecked(true);
  action->SetEnabled(false);
  copy.Assign(action);
  EXPECT_EQ(copy.Caption(), u"\u03B2");
  // The framework's part of the action comes along.
  EXPECT_EQ(copy.ShortCut(), static_cast<TShortCut>('B' | scCtrl));
  EXPECT_EQ(copy.ImageIndex(), 4);
  EXPECT_TRUE(copy.Checked());
  EXPECT_FALSE(copy.Enabled());
  action->SetEnabled(true);
  action->SetChecked(false);
  // The source may be a control as well as an action; here the hint comes from the edit, which got
  // it from the action.
  copy.Assign(edit);
  EXPECT_EQ(copy.Hint(), u"\u0416 hint");
}

TEST_F(UniActions, DefaultsAndEightBitActions) {
  auto* plainAction = new TAction(form.get());
  plainAction->SetCaption("\xD0\x96 8-bit");
  auto* other = new TUniEdit(form.get());
  other->SetParent(form.get());
  other->SetAction(plainAction);
  EXPECT_EQ(other->Text(), u"\u0416 8-bit");
  // With CheckDefaults, a text that is the control's name gives way; any other stays.
  edit->SetText(u"Edit1");
  action->SetCaption(u"\u0421");
  UniActionChange(edit, action, true);
  EXPECT_EQ(edit->Text(), u"\u0421");
  edit->SetText(u"mine");
  action->SetHint(u"h");
  // "mine" is neither empty nor the name and survives, while the empty hint counts as a default
  // and takes the action's. The call with false further down overwrites the text regardless.
  UniActionChange(edit, action, true);
  EXPECT_EQ(edit->Text(), u"mine");
  EXPECT_EQ(edit->Hint(), u"h");
  UniActionChange(edit, action, false);
  EXPECT_EQ(edit->Text(), u"\u0421");
}

// ---------------------------------------------------------------------------------
// Wide hints

class UniHintShow : public ::testing::Test {
protected:
  // The panel has a hint and the edit none, with ShowHint set on the edit, so a tooltip over it
  // must come from the parent. The pauses are cut to 30 and 10 milliseconds to keep the tests
  // quick.
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(300, 300, 320, 200);
    panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(10, 10, 280, 150);
    SetControlWideHint(panel,
                       u"\u041A\u0440\u0430\u0442\u043A\u043E|\u0414\u043B\u0438\u043D\u043D\u0430\u044F "
                       u"\u043F\u043E\u0434\u0441\u043A\u0430\u0437\u043A\u0430");
    edit = new TUniEdit(form.get());
    edit->SetParent(panel);
    edit->SetBounds(20, 20, 150, 24);
    edit->SetShowHint(true);
    form->Show();
    windriver::Pump();
    Application->HintPause = 30;
    Application->HintShortPause = 10;
  }
  void TearDown() override {
    // Application is shared by the whole process, so the pauses, the shortcut setting and the
    // handler go back to fixed values for later tests. The hint is cancelled while the form it
    // refers to still exists.
    Application->CancelHint();
    Application->HintPause = 500;
    Application->HintShortPause = 50;
    Application->HintShortCuts = true;
    Application->OnShowHint = nullptr;
    form.reset();
    windriver::Pump();
  }
  bool WaitForHint() {
    DWORD start = GetTickCount();
    // Subtracting unsigned tick counts stays right when the counter wraps. The minute is a limit
    // for slow machines, as the loop returns once the hint is visible.
    while (GetTickCount() - start < 60000) {
      // Fetched again in each round, since the hint window may not exist when the wait begins.
      THintWindow* h = Application->HintWindow();
      if (h && h->HandleAllocated() && IsWindowVisible(h->Handle())) return true;
      windriver::PumpFor(5);
    }
    return false;
  }
  std::unique_ptr<TForm> form;
  TPanel* panel = nullptr;
  TUniEdit* edit = nullptr;
};

TEST_F(UniHintShow, AControlWithoutHintShowsItsParentsShortPart) {
  windriver::MouseMove(edit->Handle(), POINT{10, 10});
  ASSERT_TRUE(WaitForHint());
  EXPECT_EQ(Application->HintWindow()->Caption(), "\xD0\x9A\xD1\x80\xD0\xB0\xD1\x82\xD0\xBA\xD0\xBE");
  // The idle pass puts the long part into the application's hint.
  UniApplication()->RefreshWideHint();
  EXPECT_EQ(UniApplication()->WideHint(),
            u"\u0414\u043B\u0438\u043D\u043D\u0430\u044F \u043F\u043E\u0434\u0441\u043A\u0430\u0437\u043A\u0430");
  EXPECT_EQ(Application->Hint(), WideToAnsi(UniApplication()->WideHint()));
}

TEST_F(UniHintShow, TooltipTextRules) {
  auto* save = new TUniAction(form.get());
  save->SetShortCut(static_cast<TShortCut>('S' | scCtrl));
  save->SetHint(u"Save|Writes the file");
  save->SetCaption(u"Save");
  edit->SetAction(save);
  // The record is filled by hand and the message sent directly, so the text rules are checked
  // without the mouse or the hint timer.
  THintInfo info;
  info.HintControl = edit;
  TMessage m{CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info), 0};
  edit->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, "Save (Ctrl+S)");
  // The record's data pointing at the record itself is the mark that the wide code prepared this
  // hint.
  EXPECT_EQ(info.HintData, &info);
  EXPECT_EQ(WideTooltipText(info), u"Save (Ctrl+S)");
  Application->HintShortCuts = false;
  THintInfo plain;
  plain.HintControl = edit;
  edit->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&plain));
  EXPECT_EQ(WideTooltipText(plain), u"Save");
  // A handler changed the hint: shown as it left it.
  plain.HintStr = "Changed";
  EXPECT_EQ(WideTooltipText(plain), u"Changed");
  // A hint window of the control's own choosing: the hint stays the framework's.
  THintInfo own;
  own.HintControl = edit;
  own.HintStr = "framework";
  own.HintWindowClass = [](TComponent* o) { return new THintWindow(o); };
  // A hint with its own window class is left alone: the text stays and no mark is set.
  WideHintShow(m = TMessage{CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&own), 0});
  EXPECT_EQ(own.HintStr, "framework");
  EXPECT_EQ(own.HintData, nullptr);
  // The action may refuse the hint.
  save->OnHint = [](std::string&, bool& CanShow) { CanShow = false; };
  THintInfo refused;
  refused.HintControl = edit;
  // The result 1 tells the framework not to show the hint.
  EXPECT_EQ(edit->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&refused)), 1);
}

// The tooltip shown names the shortcut as the wide shortcut text does (the layout's "5"
// for the keypad key, where the framework's text says "Num 5"), in a wide hint window.
TEST_F(UniHintShow, TheShownTooltipNamesTheShortcutInWideForm) {
  auto* save = new TUniAction(form.get());
  const auto key = static_cast<TShortCut>((VK_NUMPAD0 + 5) | scCtrl);
  save->SetShortCut(key);
  save->SetHint(u"\u0421\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u044C|Writes the file");
  edit->SetAction(save);
  // The two shortcut texts must differ for this key, or the caption check at the end could not
  // tell which of them was used.
  ASSERT_NE(WideShortcutText(key), AnsiToWide(ShortCutToText(key)));
  THintInfo info;
  info.HintControl = edit;
  edit->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_TRUE(HasWideHintTag(&info));
  // A copy still points at the original record, so the mark does not pass to it.
  THintInfo copy = info;
  EXPECT_FALSE(HasWideHintTag(&copy));  // its data points at the other record
  windriver::MouseMove(edit->Handle(), POINT{10, 10});
  ASSERT_TRUE(WaitForHint());
  EXPECT_TRUE(dynamic_cast<TUniHintWindow*>(Application->HintWindow()));
  EXPECT_EQ(AnsiToWide(Application->HintWindow()->Caption()),
            u"\u0421\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u044C (" + WideShortcutText(key) + u")");
}

}  // namespace uni_controls_test

namespace uni_controls_test {

TEST(UniForms, WideFormHintActionAndIdleHint) {
  TUniForm form(nullptr);
  form.SetBounds(200, 200, 300, 160);
  form.SetCaption(u"\u0424\u043E\u0440\u043C\u0430 " + kLone);
  // The leading bar leaves the short part empty, so just the long part can turn up as the
  // application's hint.
  form.SetHint(u"|\u0414\u043B\u0438\u043D\u043D\u044B\u0439");
  EXPECT_EQ(form.Caption(), u"\u0424\u043E\u0440\u043C\u0430 " + kLone);
  form.Show();
  windriver::Pump();
  EXPECT_EQ(form.Caption(), u"\u0424\u043E\u0440\u043C\u0430 " + kLone);  // the window's own text
  // An idle pass with the mouse over the form: its long hint becomes the application's.
  std::vector<std::string> hints;
  TApplicationEvents events(nullptr);
  events.OnHint = [&](TObject*) { hints.push_back(Application->Hint()); };
  windriver::MouseMove(form.Handle(), POINT{50, 50});
  windriver::Pump();
  // The application's loop idles once the queue is empty; a timer wakes it again.
  SetTimer(form.Handle(), 7, 20, nullptr);
  Application->HandleMessage();
  Application->HandleMessage();
  KillTimer(form.Handle(), 7);
  EXPECT_EQ(UniApplication()->WideHint(), u"\u0414\u043B\u0438\u043D\u043D\u044B\u0439");
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints.back(), "\xD0\x94\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB9");
  // The 8-bit hint loses the surrogate, yet the wide one must read back exactly. The 8-bit hint
  // set directly afterwards replaces the wide one, as with captions.
  UniApplication()->SetWideHint(kLone);
  EXPECT_EQ(UniApplication()->WideHint(), kLone);
  EXPECT_EQ(Application->Hint(), WideToAnsi(kLone));
  Application->SetHint("direct");
  EXPECT_EQ(UniApplication()->WideHint(), u"direct");

  TUniHintAction hint(nullptr);
  hint.SetHint(kLone);
  EXPECT_EQ(hint.Hint(), kLone);
  EXPECT_TRUE(IsWideAction(&hint));
  TUniHintAction copy(nullptr);
  copy.Assign(&hint);
  EXPECT_EQ(copy.Hint(), kLone);
  // Assign also takes a hint from a form, and takes it whole, with the bar still in front.
  copy.Assign(&form);
  EXPECT_EQ(copy.Hint(), u"|\u0414\u043B\u0438\u043D\u043D\u044B\u0439");
}

TEST(UniCanvas, WideTextIsDrawnAndMeasured) {
  TBitmap picture;
  picture.SetSize(120, 30);
  TCanvas* c = picture.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(RECT{0, 0, 120, 30});
  int changes = 0;
  // Hooked after the background is filled, so the single change expected below belongs to the text
  // alone.
  c->OnChange = [&](TObject*) { ++changes; };
  // Mixes a Cyrillic letter, an ideograph and a surrogate pair, so the drawing has to cope with
  // characters that one font seldom covers.
  const std::u16string text = u"\u0416\u65E5\U0001F600";
  SIZE size = WideCanvasTextExtent(c, text);
  EXPECT_GT(size.cx, 20);
  EXPECT_GT(size.cy, 8);
  EXPECT_EQ(WideCanvasTextWidth(c, text), size.cx);
  EXPECT_EQ(WideCanvasTextHeight(c, text), size.cy);
  EXPECT_EQ(WideCanvasTextWidth(c, u""), 0);
  c->Font()->SetColor(clBlack);
  WideCanvasTextOut(c, 5, 4, text);
  EXPECT_EQ(changes, 1);
  // The pen ends at the right edge of the text, the start at 5 plus the measured width, so drawing
  // and measuring must agree.
  EXPECT_EQ(c->PenPos().x, 5 + size.cx);
  // The background is white and the text black, so pixels with a red value under 128 are parts of
  // glyphs. The limit of 20 is low because the exact shapes depend on the fonts.
  int dark = 0;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 30; ++y) dark += GetRValue(ColorToRGB(c->Pixel(x, y))) < 128;
  EXPECT_GT(dark, 20);
}

}  // namespace uni_controls_test
