// The wide standard controls on a form, driven through the window system: typing and
// input-method text, selections in UTF-16 units, combo box events, items kept across a
// new window, accelerators, the look (golden image), and form streams.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/CodePages.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "uni/UniForms.h"
#include "uni/UniStdCtrls.h"
#include "uni/UniSystem.h"

namespace uni_std_ctrls_test {

using V = std::vector<std::string>;
using W = std::vector<std::u16string>;

const std::u16string kCyrillic = u"\u0418\u043C\u044F";  // "Имя"
const std::u16string kGreek = u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC";
const std::u16string kCjk = u"\u65E5\u672C\u8A9E";
const std::u16string kBeyond = u"\U0001F600";  // a character beyond the BMP

// Reads through Count and Strings, so a whole list can be compared with a W in one expectation.
W LinesOf(const TUniStrings* L) {
  W r;
  for (int i = 0; i < L->Count(); ++i) r.push_back(L->Strings(i));
  return r;
}

// Controls whose window a test may take away.
class TestListBox : public TUniListBox {
public:
  using TUniListBox::TUniListBox;
  using TWinControl::DestroyHandle;
};
// The using-declaration makes DestroyHandle callable from a test, and the inherited constructors
// let Put build the class.
class TestMemo : public TUniMemo {
public:
  using TUniMemo::TUniMemo;
  using TWinControl::DestroyHandle;
};

template <class T>
T* Put(TWinControl* Parent, int X, int Y, int W, int H) {
  // The new control gets its parent's owner, or the parent itself when that has none. The form has
  // no owner, so it owns what is put on it; `inner` sits in the group box but is owned by the form
  // as well.
  auto* c = new T(Parent->Owner() ? Parent->Owner() : Parent);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  return c;
}

// A form with the eight kinds of control and a second edit inside the group box. SetUp fills them
// before anything is shown, so a test can change state first and then call Show, which also proves
// that the state survives the making of the windows. Several tests count on the item order set
// here.
class UniForm : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(120, 80, 470, 300);
    form->SetColor(clBtnFace);
    auto* f = form.get();
    label = Put<TUniLabel>(f, 10, 12, 150, 17);
    edit = Put<TUniEdit>(f, 170, 8, 280, 22);
    // A label cannot take the focus, so its accelerator passes it to this edit.
    label->SetFocusControl(edit);
    label->SetCaption(u"&" + kCyrillic + u" " + kGreek);
    edit->SetText(kCyrillic + u" " + kCjk + u" " + kBeyond);
    memo = Put<TestMemo>(f, 10, 40, 200, 80);
    // Three lines with no break behind the last one, so Count is 3.
    memo->Lines()->SetTextStr(kGreek + u"\r\n" + kCjk + u"\r\n" + kBeyond + u" end");
    combo = Put<TUniComboBox>(f, 220, 40, 230, 22);
    // Items 0 to 3, in this order: the combo box tests click item 2 (kCjk), select item 3 and
    // expect the next added item at 4.
    for (const auto& s : {kCyrillic, kGreek, kCjk, kBeyond + u" mood"}) combo->Items()->Add(s);
    // The text equals item 1, so the edit part does not start out empty.
    combo->SetText(kGreek);
    list = Put<TestListBox>(f, 220, 70, 230, 56);
    for (const auto& s : {kCjk, kBeyond, kCyrillic, kGreek, std::u16string(u"five"), std::u16string(u"six")})
      list->Items()->Add(s);
    button = Put<TUniButton>(f, 10, 130, 120, 26);
    button->SetCaption(u"&\u041A\u043D\u043E\u043F\u043A\u0430");
    check = Put<TUniCheckBox>(f, 140, 134, 200, 20);
    // The accelerator is the second letter, which shows that "&" works inside a word too.
    check->SetCaption(u"\u0424&\u043B\u0430\u0436\u043E\u043A " + kBeyond);
    group = Put<TUniGroupBox>(f, 10, 165, 440, 90);
    group->SetCaption(u"&\u0413\u0440\u0443\u043F\u043F\u0430 " + kCjk);
    // The first control inside the group box; the accelerator of the group box has to move the
    // focus here.
    inner = Put<TUniEdit>(group, 12, 30, 200, 22);
    inner->SetText(kGreek);
  }
  void TearDown() override {
    // The form goes first and takes its controls with it; the pump then clears what messages are
    // left, so that none reach the next test.
    form.reset();
    windriver::Pump();
  }
  void Show() {
    form->Show();
    windriver::Pump();
  }

  std::unique_ptr<TForm> form;
  TUniLabel* label = nullptr;
  TUniEdit* edit = nullptr;
  TestMemo* memo = nullptr;
  TUniComboBox* combo = nullptr;
  TestListBox* list = nullptr;
  TUniButton* button = nullptr;
  TUniCheckBox* check = nullptr;
  TUniGroupBox* group = nullptr;
  TUniEdit* inner = nullptr;
  V events;
};

TEST_F(UniForm, EightKindsLookRight) {
  // Selection and check mark are set before the windows exist and must still show in the picture.
  list->SetItemIndex(1);
  check->SetChecked(true);
  Show();
  EXPECT_EQ(edit->Text(), kCyrillic + u" " + kCjk + u" " + kBeyond);
  EXPECT_EQ(combo->Text(), kGreek);
  EXPECT_EQ(LinesOf(memo->Lines()), (W{kGreek, kCjk, kBeyond + u" end"}));
  HBITMAP shot = windriver::Capture(form->Handle());
  EXPECT_TRUE(goldens::Matches(shot, "uni_controls", 64, 400));
  // The captured bitmap belongs to the caller, so it is freed here after the comparison.
  DeleteObject(shot);
}

TEST_F(UniForm, TypedAndComposedTextReadsBackExact) {
  Show();
  edit->SetFocus();
  edit->SetText(u"");
  // Typed keys and text committed by an input method arrive by different routes; both must add up
  // to one exact string.
  windriver::Type(edit->Handle(), u"\u0436 " + kBeyond);
  windriver::ImeCommit(edit->Handle(), kCjk);
  windriver::Pump();
  EXPECT_EQ(edit->Text(), u"\u0436 " + kBeyond + kCjk);
  // Selections count UTF-16 units: the character beyond the BMP is two.
  edit->SetSelStart(2);
  edit->SetSelLength(2);
  EXPECT_EQ(edit->SelText(), kBeyond);
  // The text is 7 units long: 1 + 1 + 2 + 3. End puts the caret at 7, and Shift with Left selects
  // the last character, from 6 to 7.
  windriver::PressKey(edit->Handle(), VK_END);
  windriver::PressKey(edit->Handle(), VK_LEFT, MK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(edit->SelStart(), 6);
  EXPECT_EQ(edit->SelText(), u"\u8A9E");
  // Replaces just the selected character; the text before it must stay as it was.
  edit->SetSelText(kGreek);
  EXPECT_EQ(edit->Text(), u"\u0436 " + kBeyond + u"\u65E5\u672C" + kGreek);

  memo->SetFocus();
  memo->Lines()->Clear();
  windriver::Type(memo->Handle(), kCyrillic);
  windriver::PressKey(memo->Handle(), VK_RETURN);
  windriver::ImeCommit(memo->Handle(), kCjk + kBeyond);
  windriver::Pump();
  EXPECT_EQ(LinesOf(memo->Lines()), (W{kCyrillic, kCjk + kBeyond}));
  // The Return key became a CR LF pair in the text.
  EXPECT_EQ(memo->Text(), kCyrillic + u"\r\n" + kCjk + kBeyond);

  combo->SetFocus();
  combo->SetText(u"");
  // Keys go to the edit window inside the combo box, not to the combo box's own window.
  windriver::Type(combo->EditHandle(), kGreek);
  windriver::ImeCommit(combo->EditHandle(), kBeyond);
  windriver::Pump();
  EXPECT_EQ(combo->Text(), kGreek + kBeyond);
  combo->Items()->Add(combo->Text());
  // SetUp added four items, so the new one has index 4, and the search must find it there by its
  // full text.
  EXPECT_EQ(combo->Items()->Strings(4), kGreek + kBeyond);
  EXPECT_EQ(combo->Items()->IndexOf(kGreek + kBeyond), 4);
}

TEST_F(UniForm, ComboSelectionEventsSeeTheItemText) {
  Show();
  // Both handlers record the text at the moment they run, so the test sees the order of the events
  // and also whether the new text was already in place.
  combo->OnClick = [this](TObject*) { events.push_back("click " + WideToAnsi(combo->Text())); };
  combo->OnChange = [this](TObject*) { events.push_back("change " + WideToAnsi(combo->Text())); };
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
  // The middle of the drop-down button; a click there opens the list as a user would.
  POINT arrow{(info.rcButton.left + info.rcButton.right) / 2, (info.rcButton.top + info.rcButton.bottom) / 2};
  windriver::Click(combo->Handle(), arrow);
  windriver::Pump();
  ASSERT_TRUE(combo->DroppedDown());
  RECT ir;
  // The open list is a window of its own, so the place of item 2 is asked from it and the click is
  // sent to it.
  SendMessageW(info.hwndList, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&ir));
  windriver::Click(info.hwndList, POINT{10, (ir.top + ir.bottom) / 2});
  windriver::Pump();
  // One click and one change, in that order, both with the text of the chosen item.
  EXPECT_EQ(events, (V{"click " + WideToAnsi(kCjk), "change " + WideToAnsi(kCjk)}));
  EXPECT_EQ(combo->ItemIndex(), 2);
  // Clearing the items keeps the text.
  combo->Items()->Clear();
  EXPECT_EQ(combo->Items()->Count(), 0);
  EXPECT_EQ(combo->Text(), kCjk);
  // Enter and Escape close an open list.
  for (UINT key : {VK_RETURN, VK_ESCAPE}) {
    // The items were cleared above, so each pass adds one to give the list something to show.
    combo->Items()->Add(kCyrillic);
    combo->SetDroppedDown(true);
    ASSERT_TRUE(combo->DroppedDown());
    windriver::PressKey(combo->EditHandle(), key);
    windriver::Pump();
    EXPECT_FALSE(combo->DroppedDown()) << key;
  }
  // A character 0 means nothing to the combo box: its key handler never sees one.
  std::vector<int> keys;
  combo->OnKeyPress = [&](TObject*, char16_t& Key) { keys.push_back(Key); };
  // SendMessageW returns after the message has been handled, so no pump is needed before the keys
  // are compared.
  SendMessageW(combo->Handle(), WM_CHAR, 0, 0);
  SendMessageW(combo->Handle(), WM_CHAR, 'x', 0);
  EXPECT_EQ(keys, std::vector<int>{'x'});
}

TEST_F(UniForm, NewWindowsKeepItemsObjectsTextSelectionAndTop) {
  // The lists hold bare pointers to these two, and the test compares addresses.
  TObject a, b;
  combo->Items()->PutObject(1, &a);
  combo->Items()->PutObject(3, &b);
  list->Items()->PutObject(2, &a);
  // A low surrogate with no high one before it is not valid UTF-16, so a detour through a strict
  // conversion would lose it.
  const std::u16string lone = u"x\xDC00y";  // an unpaired surrogate survives too
  list->Items()->Add(lone);
  combo->Items()->Add(lone);
  Show();
  combo->SetItemIndex(3);
  list->SetItemIndex(4);
  list->SetTopIndex(2);
  const W comboItems = LinesOf(combo->Items()), listItems = LinesOf(list->Items());
  ASSERT_EQ(listItems.back(), lone);
  // The old handles are kept to prove that new windows were really made.
  HWND oldCombo = combo->Handle(), oldList = list->Handle();
  combo->SetSorted(false);
  combo->RecreateWnd();
  list->RecreateWnd();
  windriver::Pump();
  EXPECT_NE(combo->Handle(), oldCombo);
  EXPECT_NE(list->Handle(), oldList);
  EXPECT_EQ(LinesOf(combo->Items()), comboItems);
  // The objects must come back at their own indexes, not just the strings.
  EXPECT_EQ(combo->Items()->Objects(1), &a);
  EXPECT_EQ(combo->Items()->Objects(3), &b);
  EXPECT_EQ(combo->ItemIndex(), 3);
  // The text belongs to the selected item and has to return together with the selection.
  EXPECT_EQ(combo->Text(), kBeyond + u" mood");
  EXPECT_EQ(LinesOf(list->Items()), listItems);
  EXPECT_EQ(list->Items()->Objects(2), &a);
  EXPECT_EQ(list->ItemIndex(), 4);
  EXPECT_EQ(list->TopIndex(), 2);
  // A typed text that is no item survives too.
  combo->SetText(lone + u"!");
  combo->RecreateWnd();
  EXPECT_EQ(combo->Text(), lone + u"!");
  // Without a window the items live in the kept list.
  list->DestroyHandle();
  EXPECT_FALSE(list->HandleAllocated());
  EXPECT_EQ(LinesOf(list->Items()), listItems);
  EXPECT_EQ(list->Items()->Objects(2), &a);
  EXPECT_EQ(list->ItemIndex(), 4);
  // Added while there is no window; it must be in the list once HandleNeeded has made one.
  list->Items()->Add(u"kept");
  list->HandleNeeded();
  EXPECT_EQ(list->Items()->Strings(list->Items()->Count() - 1), u"kept");
  EXPECT_EQ(list->ItemIndex(), 4);
}

TEST_F(UniForm, ListBoxPutExchangeAndMoveKeepObjectsAndSelection) {
  Show();
  TObject a, b;
  list->Items()->PutObject(1, &a);
  list->Items()->PutObject(3, &b);
  list->SetItemIndex(1);
  // Replacing a string in a list box window may mean deleting and inserting the item, which would
  // drop its object and the selection unless both are put back.
  list->Items()->Put(1, kCyrillic + u"!");
  EXPECT_EQ(list->Items()->Strings(1), kCyrillic + u"!");
  EXPECT_EQ(list->Items()->Objects(1), &a);
  EXPECT_EQ(list->ItemIndex(), 1);
  // The selection follows the item from 1 to 3 and does not stay at the old place.
  list->Items()->Exchange(1, 3);
  EXPECT_EQ(list->Items()->Strings(3), kCyrillic + u"!");
  EXPECT_EQ(list->Items()->Objects(3), &a);
  EXPECT_EQ(list->Items()->Objects(1), &b);
  EXPECT_EQ(list->ItemIndex(), 3);
  list->Items()->Move(3, 0);
  EXPECT_EQ(list->Items()->Strings(0), kCyrillic + u"!");
  EXPECT_EQ(list->Items()->Objects(0), &a);
  // The target is checked before anything is taken out: item 0 is still there after the exception.
  EXPECT_THROW(list->Items()->Move(0, 99), EStringListError);
  EXPECT_EQ(list->Items()->Strings(0), kCyrillic + u"!");
  // A list box throws for an index out of range.
  EXPECT_THROW(list->Items()->Strings(99), EStringListError);
  EXPECT_EQ(combo->Items()->Strings(99), u"");  // a combo box answers "" instead
  list->AddItem(u"added", &b);
  EXPECT_EQ(list->Items()->Objects(list->Items()->Count() - 1), &b);
}

TEST_F(UniForm, MemoLineRules) {
  Show();
  TUniStrings* lines = memo->Lines();
  // A lone LF and a lone CR each become a CR LF pair, giving three lines.
  lines->SetTextStr(u"one\ntwo\rthree");
  EXPECT_EQ(memo->Text(), u"one\r\ntwo\r\nthree");
  // Step by step: one, kCjk, three; then zero goes in front, and index 4 equals the new count, so
  // four is appended. Index 2 is then kCjk, the line deleted below.
  lines->Put(1, kCjk);
  lines->Insert(0, u"zero");
  lines->Insert(4, u"four");  // after the last line
  EXPECT_EQ(LinesOf(lines), (W{u"zero", u"one", kCjk, u"three", u"four"}));
  lines->Delete(2);
  EXPECT_EQ(memo->Text(), u"zero\r\none\r\nthree\r\nfour");
  // A final break does not begin another counted line, so Count is 1 although the window has an
  // empty line behind it.
  lines->SetTextStr(u"a\r\n");
  EXPECT_EQ(lines->Count(), 1);
  lines->Insert(2, u"after an empty last line");  // inserts nothing
  EXPECT_EQ(memo->Text(), u"a\r\n");
  lines->Insert(1, u"b");  // the empty last line exists in the window
  EXPECT_EQ(memo->Text(), u"a\r\nb\r\n");
  // Without a window the lines are those of the text.
  memo->DestroyHandle();
  lines->Add(kBeyond);
  // The text already ended in a break, so Add puts no second one before the new line and none
  // behind it.
  EXPECT_EQ(memo->Text(), u"a\r\nb\r\n" + kBeyond);
  EXPECT_EQ(LinesOf(lines), (W{u"a", u"b", kBeyond}));
}

TEST_F(UniForm, AcceleratorsOfLabelCheckBoxButtonAndGroupBox) {
  Show();
  // Cyrillic hotkeys, matched ignoring case (the layout has no Cyrillic keys, so the
  // form's dialog-character message stands for the keys).
  memo->SetFocus();
  // The caption has the capital letter and the message the small one. The answer 1 means that a
  // control took the character, 0 that none did.
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, u'\u0438', 0), 1);
  EXPECT_TRUE(edit->Focused());
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, u'\u043A', 0), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(check->Checked());
  // The check box takes the focus and also changes its state.
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, u'\u041B', 0), 1);
  EXPECT_TRUE(check->Focused());
  EXPECT_TRUE(check->Checked());
  // A group box has nothing to focus itself, so the first control inside it gets the focus.
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, u'\u0433', 0), 1);
  EXPECT_TRUE(inner->Focused());
  // No caption has this letter as its accelerator.
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, u'q', 0), 0);
  // Through the keyboard: Alt and letters of the US layout.
  label->SetCaption(u"&Name " + kGreek);
  button->SetCaption(u"&Go " + kCjk);
  check->SetCaption(u"&Flag " + kBeyond);
  // The accelerator is the second letter, because the button already uses G.
  group->SetCaption(u"G&roup " + kCjk);
  memo->SetFocus();
  auto alt = [&](UINT key) {
    // The focus moves with each accelerator, so the target window is asked for anew every time.
    windriver::PressKey(GetFocus(), key, windriver::MK_ALT);
    windriver::Pump();
  };
  alt('N');
  EXPECT_TRUE(edit->Focused());
  alt('G');
  EXPECT_EQ(clicks, 2);
  alt('F');
  EXPECT_TRUE(check->Focused());
  // The earlier message checked the box, so this second use clears it again.
  EXPECT_FALSE(check->Checked());
  alt('R');
  EXPECT_TRUE(inner->Focused());
}

TEST_F(UniForm, LabelsAndPasswords) {
  Show();
  auto* amp = Put<TUniLabel>(form.get(), 300, 130, 10, 10);
  auto* letter = Put<TUniLabel>(form.get(), 300, 150, 10, 10);
  auto* empty = Put<TUniLabel>(form.get(), 300, 170, 10, 10);
  amp->SetCaption(u"&");
  letter->SetCaption(u"A");
  // A real text first, so that setting the empty one is a change and the label has to work out its
  // size again.
  empty->SetCaption(u"x");
  empty->SetCaption(u"");
  EXPECT_GT(letter->Height(), 8);
  // A lone "&" and an empty caption both keep the height of one line and do not shrink to nothing.
  EXPECT_EQ(amp->Height(), letter->Height());
  EXPECT_EQ(empty->Height(), letter->Height());
  EXPECT_EQ(label->GetLabelText(), label->Caption());
  edit->SetPasswordChar(u"\u25CF");
  EXPECT_EQ(edit->PasswordChar(), u"\u25CF");
  // This character does not fit the framework's 8-bit property, which reports an asterisk in its
  // place.
  EXPECT_EQ(edit->TCustomEdit::PasswordChar(), u'*');
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  // A new edit window starts without the wide character, so it has to be sent again.
  edit->RecreateWnd();
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  edit->TCustomEdit::SetPasswordChar(u'#');  // the framework's own setter
  // The framework's setter was called last, so the wide getter must give its value and not the
  // older wide one.
  EXPECT_EQ(edit->PasswordChar(), u"#");
  // The empty string turns masking off; the window then reports 0.
  edit->SetPasswordChar(u"");
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), 0);
}

// ---------------------------------------------------------------------------------
// Form streams

std::string Streamed(TComponent* Root) {
  // Writes the root and its children into memory and returns the raw bytes, so a test can search
  // them for property names or feed them to ReadInto.
  TStringStream out;
  TWriter w(out);
  w.WriteRootComponent(Root);
  return out.DataString();
}

void ReadInto(const std::string& Bytes, TComponent* Root) {
  // The root must already exist; the reader fills it from the bytes rather than making one.
  TStringStream in(Bytes);
  TReader r(in);
  r.ReadRootComponent(Root);
}

// A form that is never shown, with two named controls. A second StreamForm has the same names, so
// a stream written from one can be read into the other and checked through its own `edit` and
// `combo`.
struct StreamForm {
  StreamForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("Form");
    edit = new TUniEdit(form.get());
    edit->SetName("Edit");
    edit->SetParent(form.get());
    combo = new TUniComboBox(form.get());
    combo->SetName("Combo");
    combo->SetParent(form.get());
  }
  std::unique_ptr<TForm> form;
  TUniEdit* edit;
  TUniComboBox* combo;
};

TEST(UniFormStreams, WideTextComesBackExactWithUtf7OnlyWhenNeeded) {
  StreamForm a;
  // The unpaired high surrogate at the end shows that the UTF-7 form carries single UTF-16 units
  // and not just whole characters.
  a.edit->SetText(kCyrillic + u" " + kCjk + u"\xD800");
  a.edit->SetHint(kGreek);
  for (const auto& s : {kCyrillic, kCjk, kBeyond}) a.combo->Items()->Add(s);
  a.combo->SetText(kGreek);
  std::string bytes = Streamed(a.form.get());
  // Text outside ASCII is stored under the property name with "_UTF7" added.
  EXPECT_NE(bytes.find("Text_UTF7"), std::string::npos);
  EXPECT_NE(bytes.find("Hint_UTF7"), std::string::npos);
  EXPECT_NE(bytes.find("Items.WideStrings_UTF7"), std::string::npos);
  StreamForm b;
  ReadInto(bytes, b.form.get());
  EXPECT_EQ(b.edit->Text(), kCyrillic + u" " + kCjk + u"\xD800");
  EXPECT_EQ(b.edit->Hint(), kGreek);
  EXPECT_EQ(LinesOf(b.combo->Items()), (W{kCyrillic, kCjk, kBeyond}));
  EXPECT_EQ(b.combo->Text(), kGreek);
  // ASCII only: no UTF-7 forms at all.
  StreamForm c;
  c.edit->SetText(u"plain");
  c.combo->Items()->Add(u"one");
  c.combo->SetText(u"two");
  bytes = Streamed(c.form.get());
  EXPECT_EQ(bytes.find("_UTF7"), std::string::npos);
  // The plain list name is still written, so the items are not lost when no UTF-7 form is needed.
  EXPECT_NE(bytes.find("Items.WideStrings"), std::string::npos);
  StreamForm d;
  ReadInto(bytes, d.form.get());
  EXPECT_EQ(d.edit->Text(), u"plain");
  EXPECT_EQ(LinesOf(d.combo->Items()), W{u"one"});
}

TEST(UniFormStreams, HandWrittenFormsReadBack) {
  // Builds the stream by hand: signature, class name, component name, the properties given, then
  // two list ends, one closing the properties and one the empty list of children. It lets a test
  // feed property names and broken values that the writer itself might not produce.
  auto stream = [](const std::function<void(TWriter&)>& Props) {
    TStringStream out;
    TWriter w(out);
    w.WriteSignature();
    w.WriteStr("TUniComboBox");
    w.WriteStr("Combo");
    Props(w);
    w.WriteListEnd();
    w.WriteListEnd();
    return out.DataString();
  };
  std::string bytes = stream([](TWriter& w) {
    // The value of "TextW" is UTF-8.
    w.WriteStr("TextW");
    w.WriteString(WideToUtf8(kCjk + kBeyond));
    w.WriteStr("Items.WideStrings");
    w.WriteListBegin();
    // Stands for text the plain list could not hold; the UTF-7 list that follows must replace it,
    // not add to it.
    w.WriteString("?");
    w.WriteListEnd();
    w.WriteStr("Items.WideStrings_UTF7");
    w.WriteListBegin();
    w.WriteString(WideToUtf7(kCyrillic));
    // The "-" ends the encoded run and is dropped, so this reads as the pound sign and a 1.
    w.WriteString("+AKM-1");
    w.WriteListEnd();
  });
  // Has neither owner nor window, so text and items are read into the control's own storage.
  TUniComboBox combo(nullptr);
  ReadInto(bytes, &combo);
  EXPECT_EQ(combo.Text(), kCjk + kBeyond);
  EXPECT_EQ(LinesOf(combo.Items()), (W{kCyrillic, u"\u00A31"}));
  // "Strings" as one text, "WideStringsW" as UTF-8 lines.
  bytes = stream([](TWriter& w) {
    w.WriteStr("Items.Strings");
    // Would give two items, a and b, but the list behind it replaces them.
    w.WriteString("a\r\nb");
    w.WriteStr("Items.WideStringsW");
    w.WriteListBegin();
    w.WriteString(WideToUtf8(kGreek));
    w.WriteString("\xC3");  // malformed UTF-8: an empty line
    w.WriteListEnd();
  });
  // The combo box still holds the items of the first stream; they must not remain beside the new
  // ones.
  ReadInto(bytes, &combo);
  EXPECT_EQ(LinesOf(combo.Items()), (W{kGreek, u""}));
  bytes = stream([](TWriter& w) {
    w.WriteStr("Text_UTF7");
    // Three base64 digits hold 18 bits, 16 for the unit and 2 left over. The digit N leaves 01
    // there where zeros are required, so the text is refused.
    w.WriteString("+AKN-");
  });
  try {
    ReadInto(bytes, &combo);
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The message is searched and not compared whole, so the reader may put words of its own
    // around it.
    EXPECT_NE(std::string(e.what()).find("Invalid UTF7"), std::string::npos) << e.what();
  }
}

}  // namespace uni_std_ctrls_test
