// The "EDIT" class and the framework's edit and memo: notifications in Windows' order,
// UTF-16 carets and selections with surrogate pairs, input-method commits, undo, the
// clipboard shared with the desktop, limits and modes, and the classic look.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;
using V = std::vector<std::string>;

namespace {

std::string EnName(WORD code) {
  switch (code) {
    case EN_SETFOCUS: return "EN_SETFOCUS";
    case EN_KILLFOCUS: return "EN_KILLFOCUS";
    case EN_CHANGE: return "EN_CHANGE";
    case EN_UPDATE: return "EN_UPDATE";
    case EN_MAXTEXT: return "EN_MAXTEXT";
    default: return std::to_string(code);
  }
}

// A key pressed with a modifier key held, as a user does it.
void Chord(HWND h, UINT modifier, UINT vk) {
  UINT mk = modifier == VK_SHIFT ? MK_SHIFT : MK_CONTROL;
  windriver::KeyDown(h, modifier, mk);
  windriver::PressKey(h, vk, mk);
  windriver::KeyUp(h, modifier, 0);
  windriver::Pump();
}

std::pair<DWORD, DWORD> Sel(HWND h) {
  DWORD a = 0, b = 0;
  SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return {a, b};
}

class EditClass : public ::testing::Test {
protected:
  void SetUp() override {
    Clear();
    form = Make("Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 200);
    edit = CreateWindowExW(WS_EX_CLIENTEDGE, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 22,
                           form, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    other = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 40, 200, 80, form,
                            reinterpret_cast<HMENU>(8), nullptr, nullptr);
    windriver::Pump();
    SetFocus(edit);
    windriver::Pump();
    Clear();
  }
  void TearDown() override { DestroyQuietly(form); }
  // The notifications the parent received, as "id:EN_X", and the log cleared.
  V Notes() {
    return TakeNotes(form, [](WORD, WORD code) { return EnName(code); });
  }
  HWND form = nullptr, edit = nullptr, other = nullptr;
};

TEST_F(EditClass, NotificationsComeInWindowsOrder) {
  windriver::Type(edit, u"ab");
  windriver::Pump();
  EXPECT_EQ(Notes(), (V{"7:EN_UPDATE", "7:EN_CHANGE", "7:EN_UPDATE", "7:EN_CHANGE"}));
  // The owner's text: a single-line edit reports it, a multi-line one only redraws.
  SetWindowTextW(edit, u"set");
  SetWindowTextW(other, u"set");
  EXPECT_EQ(Notes(), (V{"7:EN_UPDATE", "7:EN_CHANGE", "8:EN_UPDATE"}));
  EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
  // Focus moving: the old one is told first.
  SetFocus(other);
  EXPECT_EQ(Notes(), (V{"7:EN_KILLFOCUS", "8:EN_SETFOCUS"}));
  // A selection change alone says nothing.
  SendMessageW(other, EM_SETSEL, 0, 2);
  EXPECT_EQ(Notes(), V{});
  EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
  EXPECT_EQ(SendMessageW(other, WM_GETDLGCODE, 0, 0),
            DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS);
}

TEST_F(EditClass, ScriptsAndPairsCountInUtf16Units) {
  for (const char16_t* t : {u"Жук ", u"λόγος ", u"日本語"}) {
    windriver::ImeCommit(edit, t);
    windriver::Pump();
  }
  windriver::Type(edit, u"\U0001D11E");  // a character beyond the BMP, typed
  windriver::Pump();
  const std::u16string want = u"Жук λόγος 日本語\U0001D11E";
  EXPECT_EQ(ControlText(edit), want);
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(want.size()));
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD(15), DWORD(15)));
  // One step left passes the whole pair; shift+left selects it whole.
  windriver::PressKey(edit, VK_LEFT);
  windriver::Pump();
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD(13), DWORD(13)));
  windriver::PressKey(edit, VK_RIGHT);
  Chord(edit, VK_SHIFT, VK_LEFT);
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD(13), DWORD(15)));
  // A selection set inside a pair starts at the pair.
  SendMessageW(edit, EM_SETSEL, 14, 14);
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD(13), DWORD(13)));
  // One Backspace removes the pair.
  SendMessageW(edit, EM_SETSEL, 15, 15);
  windriver::PressKey(edit, VK_BACK);
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u"Жук λόγος 日本語");
  // Delete before a pair removes it too.
  SetWindowTextW(edit, u"a\U0001F600b");
  SendMessageW(edit, EM_SETSEL, 1, 1);
  windriver::PressKey(edit, VK_DELETE);
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u"ab");
}

TEST_F(EditClass, UndoSwapsAndTypingIsOneStep) {
  windriver::Type(edit, u"abc");
  windriver::Pump();
  EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  windriver::PressKey(edit, 'Z', MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u"");
  // Undoing the undo brings the typing back.
  EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
  EXPECT_EQ(ControlText(edit), u"abc");
  // A replacement is its own step; without undo it clears the buffer.
  SendMessageW(edit, EM_SETSEL, 0, 1);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"XY"));
  EXPECT_EQ(ControlText(edit), u"XYbc");
  SendMessageW(edit, WM_UNDO, 0, 0);
  EXPECT_EQ(ControlText(edit), u"abc");
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"-"));
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  // Setting the text empties it as well.
  windriver::Type(edit, u"q");
  SetWindowTextW(edit, u"new");
  EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessageW(edit, EM_UNDO, 0, 0));
}

TEST_F(EditClass, ClipboardCarriesTextBetweenEditsAndTheDesktop) {
  SetWindowTextW(edit, u"Привет \U0001F3B5 мир");
  SendMessageW(edit, EM_SETSEL, 0, 9);
  windriver::PressKey(edit, 'X', MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u" мир");
  SetFocus(other);
  windriver::PressKey(other, 'V', MK_CONTROL);
  windriver::PressKey(other, 'V', MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(ControlText(other), u"Привет \U0001F3B5Привет \U0001F3B5");
  // Copy keeps the text; Shift+Insert pastes.
  SendMessageW(other, EM_SETSEL, 0, 3);
  Chord(other, VK_CONTROL, VK_INSERT);
  SendMessageW(other, EM_SETSEL, 0, -1);
  Chord(other, VK_SHIFT, VK_INSERT);
  EXPECT_EQ(ControlText(other), u"При");
  // Text another program put on the desktop's clipboard; a single-line edit takes its
  // first line.
  windriver::SetDesktopClipboard({{"text/plain;charset=utf-8", "Ελληνικά\n第二行"}});
  windriver::Pump();
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  windriver::PressKey(edit, 'V', MK_CONTROL);
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u"Ελληνικά");
  SendMessageW(other, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
  SendMessageW(other, WM_PASTE, 0, 0);
  EXPECT_EQ(ControlText(other), u"Ελληνικά\r\n第二行");
  // A password is never copied.
  SendMessageW(edit, EM_SETPASSWORDCHAR, u'*', 0);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_COPY, 0, 0);
  SendMessageW(other, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
  SendMessageW(other, WM_PASTE, 0, 0);
  EXPECT_EQ(ControlText(other), u"Ελληνικά\r\n第二行");
}

TEST_F(EditClass, LimitsAndModes) {
  SendMessageW(edit, EM_LIMITTEXT, 4, 0);
  windriver::Type(edit, u"abc\U0001F600");
  windriver::Pump();
  // The pair does not fit whole: it is left out, never split.
  EXPECT_EQ(ControlText(edit), u"abc");
  EXPECT_EQ(
      Notes(),
      (V{"7:EN_UPDATE", "7:EN_CHANGE", "7:EN_UPDATE", "7:EN_CHANGE", "7:EN_UPDATE", "7:EN_CHANGE", "7:EN_MAXTEXT"}));
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  windriver::Type(edit, u"z");
  windriver::PressKey(edit, VK_BACK);
  SendMessageW(edit, WM_CUT, 0, 0);
  windriver::Pump();
  EXPECT_EQ(ControlText(edit), u"abc");
  EXPECT_TRUE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);

  HWND number = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_NUMBER | ES_UPPERCASE, 10, 130, 80, 20,
                                form, nullptr, nullptr, nullptr);
  SetFocus(number);
  windriver::Type(number, u"1a2");
  windriver::Pump();
  EXPECT_EQ(ControlText(number), u"12");
  // Lines of a multi-line edit: CR LF breaks, indexes in UTF-16 units.
  SetWindowTextW(other, u"one\r\n\U0001F600two\r\nthree");
  EXPECT_EQ(SendMessageW(other, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(other, EM_LINEINDEX, 1, 0), 5);
  EXPECT_EQ(SendMessageW(other, EM_LINELENGTH, 5, 0), 5);
  EXPECT_EQ(SendMessageW(other, EM_LINEFROMCHAR, 12, 0), 2);
  char16_t buf[16] = {16};
  LRESULT n = SendMessageW(other, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::u16string(buf, static_cast<size_t>(n)), u"\U0001F600two");
  // Enter breaks the line in a multi-line edit only.
  SetFocus(other);
  SendMessageW(other, EM_SETSEL, 3, 3);
  windriver::PressKey(other, VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(ControlText(other), u"one\r\n\r\n\U0001F600two\r\nthree");
  SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
  SendMessageW(edit, WM_CHAR, u'\r', 0);
  EXPECT_EQ(ControlText(edit), u"abc");
}

TEST_F(EditClass, MouseSelectsAndClassicLook) {
  SetWindowTextW(edit, u"Norlith Tagvane");
  SetWindowTextW(other, u"Первая строка\r\nΔεύτερη 日本語\r\n\U0001F3B5 end");
  // A press at the left edge and a drag to the right select the start of the text.
  windriver::Drag(edit, POINT{2, 10}, POINT{47, 10});
  windriver::Pump();
  auto sel = Sel(edit);
  EXPECT_EQ(sel.first, 0u);
  EXPECT_EQ(sel.second, LOWORD(SendMessageW(edit, EM_CHARFROMPOS, 0, MAKELPARAM(47, 10))));
  EXPECT_GE(sel.second, 6u);
  SendMessageW(edit, EM_SETSEL, 0, 7);
  HWND ro = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"read-only", WS_CHILD | WS_VISIBLE | ES_READONLY, 220, 10, 80,
                            22, form, nullptr, nullptr, nullptr);
  HWND off = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"disabled", WS_CHILD | WS_VISIBLE | WS_DISABLED, 220, 40, 80,
                             22, form, nullptr, nullptr, nullptr);
  HWND pw = CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", u"secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 220, 70, 80, 22,
                            form, nullptr, nullptr, nullptr);
  ASSERT_TRUE(ro && off && pw);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(form);
  EXPECT_TRUE(goldens::Matches(shot, "edit_states", 64, 120));
  DeleteObject(shot);
}

// ---------------------------------------------------------------------------------
// The framework's edit and memo

class EditControls : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 320, 240);
    edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(8, 8, 200, 21);
    memo = new TMemo(form.get());
    memo->SetParent(form.get());
    memo->SetBounds(8, 40, 200, 100);
    edit->OnChange = [this](TObject*) { changes.push_back(edit->Text()); };
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TEdit* edit = nullptr;
  TMemo* memo = nullptr;
  V changes;
};

TEST_F(EditControls, TextSelectionAndChangeEvents) {
  edit->SetText("Ünïcödé \xF0\x9F\x8E\xB8");  // UTF-8 in, UTF-16 in the window
  EXPECT_EQ(edit->WideText(), u"Ünïcödé \U0001F3B8");
  EXPECT_EQ(changes, V{"Ünïcödé \xF0\x9F\x8E\xB8"});
  edit->SetSelStart(8);
  edit->SetSelLength(2);
  EXPECT_EQ(edit->SelText(), "\xF0\x9F\x8E\xB8");
  edit->SetSelText("!");
  EXPECT_EQ(edit->Text(), "Ünïcödé !");
  EXPECT_EQ(edit->SelStart(), 9);
  EXPECT_TRUE(edit->Modified());
  EXPECT_TRUE(edit->CanUndo());
  edit->Undo();
  EXPECT_EQ(edit->WideText(), u"Ünïcödé \U0001F3B8");
  // Text kept across a new window, with the limit.
  edit->SetMaxLength(3);
  edit->SetText("abcdef");
  edit->SetCharCase(ecUpperCase);
  EXPECT_EQ(edit->Text(), "abc");
  edit->SelectAll();
  edit->SetSelText("xyz");
  EXPECT_EQ(edit->Text(), "XYZ");
  // Typed through the window system, the control's own event.
  changes.clear();
  edit->SetFocus();
  edit->SetSelStart(3);
  edit->SetMaxLength(0);
  windriver::Type(edit->Handle(), u"ж");
  windriver::Pump();
  EXPECT_EQ(changes, V{"XYZЖ"});
}

TEST_F(EditControls, MemoTakesEveryScriptAndPairs) {
  memo->SetFocus();
  for (const char16_t* t : {u"Жук ", u"λόγος ", u"日本語"}) {
    windriver::ImeCommit(memo->Handle(), t);
    windriver::Pump();
  }
  windriver::PressKey(memo->Handle(), VK_RETURN);
  windriver::Type(memo->Handle(), u"\U0001D11E!");
  windriver::Pump();
  EXPECT_EQ(memo->WideText(), u"Жук λόγος 日本語\r\n\U0001D11E!");
  EXPECT_EQ(memo->Lines()->Strings(1), "\xF0\x9D\x84\x9E!");
  // The caret counts UTF-16 units: the pair is two.
  EXPECT_EQ(memo->CaretPos().x, 3);
  EXPECT_EQ(memo->CaretPos().y, 1);
  windriver::PressKey(memo->Handle(), VK_LEFT);
  windriver::PressKey(memo->Handle(), VK_BACK);
  windriver::Pump();
  EXPECT_EQ(memo->Lines()->Strings(1), "!");
}

TEST_F(EditControls, MemoLinesAndKeys) {
  memo->Lines()->Add("first");
  memo->Lines()->Add("δεύτερη");
  memo->Lines()->Insert(1, "中");
  EXPECT_EQ(memo->Text(), "first\r\n中\r\nδεύτερη");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  EXPECT_EQ(memo->Lines()->Strings(2), "δεύτερη");
  memo->Lines()->Delete(0);
  memo->Lines()->SetText("a\nb\r\nc");
  EXPECT_EQ(memo->Text(), "a\r\nb\r\nc");
  memo->SetCaretPos(POINT{1, 2});
  EXPECT_EQ(memo->CaretPos().x, 1);
  EXPECT_EQ(memo->CaretPos().y, 2);
  // Enter is the memo's; Tab moves on unless the memo wants tabs.
  memo->SetFocus();
  windriver::PressKey(memo->Handle(), VK_RETURN);
  windriver::Pump();
  EXPECT_EQ(memo->Text(), "a\r\nb\r\nc\r\n");
  windriver::PressKey(memo->Handle(), VK_TAB);
  windriver::Pump();
  EXPECT_TRUE(edit->Focused());
  memo->SetWantTabs(true);
  memo->SetFocus();
  memo->SetSelStart(0);
  windriver::PressKey(memo->Handle(), VK_TAB);
  windriver::Pump();
  EXPECT_TRUE(memo->Focused());
  EXPECT_EQ(memo->Text(), "\ta\r\nb\r\nc\r\n");
  // Entering the edit by keyboard selects its text.
  edit->SetText("whole");
  memo->SetWantTabs(false);
  windriver::PressKey(memo->Handle(), VK_TAB);
  windriver::Pump();
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->SelLength(), 5);
}

}  // namespace
