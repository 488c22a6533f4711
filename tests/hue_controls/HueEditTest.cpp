#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hue/controls/HueEdit.h"
#include "platform/core/CodePages.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/WinGdi.h"
#include "tests/platform/gui/Golden.h"

namespace {

// A form with one edit that has the focus; the edit's events are counted.
struct EditForm {
  explicit EditForm(bool multiline = false, int width = 200, int height = 100) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, width + 40, height + 60);
    edit = new THueEdit(form.get());
    edit->SetParent(form.get());
    edit->SetMultiline(multiline);
    edit->AutoSize = false;
    edit->SetBounds(10, 10, width, height);
    edit->OnChange = [this](TObject*) { ++changes; };
    edit->OnSelectionChange = [this](TObject*) { ++selChanges; };
    form->Show();
    windriver::Pump();
    edit->SetFocus();
    windriver::Pump();
  }
  ~EditForm() { SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0); }
  HWND h() { return edit->Handle(); }
  // The modifier keys go down first, as a user presses them.
  void Key(UINT vk, UINT mods = 0) {
    if (mods & MK_CONTROL) windriver::KeyDown(h(), VK_CONTROL, mods);
    if (mods & MK_SHIFT) windriver::KeyDown(h(), VK_SHIFT, mods);
    windriver::PressKey(h(), vk, mods);
    if (mods & MK_SHIFT) windriver::KeyUp(h(), VK_SHIFT);
    if (mods & MK_CONTROL) windriver::KeyUp(h(), VK_CONTROL);
    windriver::Pump();
  }
  // What our clipboard holds as text.
  std::u16string ClipboardText() {
    std::u16string r;
    if (!OpenClipboard(h())) return r;
    if (HANDLE m = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* p = static_cast<const char16_t*>(GlobalLock(m))) r = p;
      GlobalUnlock(m);
    }
    CloseClipboard();
    return r;
  }
  void Type(const std::u16string& text) {
    windriver::Type(h(), text);
    windriver::Pump();
  }
  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessage(h(), msg, w, l); }
  std::u16string Text() { return edit->GetWideText(); }
  std::unique_ptr<TForm> form;
  THueEdit* edit;
  int changes = 0, selChanges = 0;
};

void ExpectEditGolden(EditForm& f, const std::string& name);

// Lines "<prefix>A", "<prefix>B", … each ended by CR LF (letters wrap after 'z').
std::u16string Rows(const std::u16string& prefix, int n, char16_t first = u'A') {
  std::u16string text;
  for (int i = 0; i < n; ++i) text += prefix + std::u16string(1, static_cast<char16_t>(first + i % 26)) + u"\r\n";
  return text;
}

inline constexpr UINT kEmGetSel = 0xB0, kEmSetSel = 0xB1, kEmLineIndex = 0xBB, kEmLineFromChar = 0xC9,
                      kEmReplaceSel = 0xC2, kEmGetLine = 0xC4, kEmCanUndo = 0xC6, kEmUndo = 0xC7, kEmPosFromChar = 0xD6;

TEST(HueEdit, SelectionMessages) {
  EditForm f;
  f.edit->SetText(u"abcdefgh");
  f.Send(kEmSetSel, 0, static_cast<LPARAM>(-1));
  EXPECT_EQ(f.edit->GetSelLength(), 8);
  f.Send(kEmSetSel, 5, 2);
  EXPECT_EQ(f.edit->GetSelStart(), 2);  // the caret at the smaller index
  EXPECT_EQ(f.edit->GetSelText(), u"cde");
  DWORD start = 0, end = 0;
  const LRESULT r = f.Send(kEmGetSel, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 5u);
  EXPECT_EQ(LOWORD(r), 2);
  EXPECT_EQ(HIWORD(r), 5);
  // The caret at the end of the selection: still reported as the start.
  f.Send(kEmSetSel, 1, 3);
  EXPECT_EQ(f.edit->GetSelStart(), 1);
}

TEST(HueEdit, LineMessagesCountCrLfAsTwo) {
  EditForm f(true);
  f.edit->SetText(u"ab\r\ncd\r\n\u00e9t\u00e9");
  EXPECT_EQ(f.Send(kEmLineIndex, 1), 4);
  EXPECT_EQ(f.Send(kEmLineIndex, 2), 8);
  EXPECT_EQ(f.Send(kEmLineIndex, 7), -1);
  EXPECT_EQ(f.Send(kEmLineFromChar, 4), 1);
  EXPECT_EQ(f.Send(kEmLineFromChar, 3), 0);
  // EM_GETLINE: UTF-8, the room in the buffer's first word, no sequence cut.
  char buf[16] = {};
  WORD room = 3;
  std::memcpy(buf, &room, sizeof room);
  EXPECT_EQ(f.Send(kEmGetLine, 2, reinterpret_cast<LPARAM>(buf)), 3);  // e-acute (2 bytes) + t
  EXPECT_EQ(std::string(buf, 3), "\xC3\xA9t");
  room = 2;
  std::memcpy(buf, &room, sizeof room);
  EXPECT_EQ(f.Send(kEmGetLine, 2, reinterpret_cast<LPARAM>(buf)), 2);
  room = 1;
  std::memcpy(buf, &room, sizeof room);
  EXPECT_EQ(f.Send(kEmGetLine, 2, reinterpret_cast<LPARAM>(buf)), 0);  // half a sequence is not copied
  EXPECT_EQ(f.Send(kEmGetLine, 9, reinterpret_cast<LPARAM>(buf)), 0);
  // A display line beyond the count has no place.
  try {
    f.edit->CharToPoint(0, 9);
    FAIL() << "no exception";
  } catch (const EHueEditorError& e) {
    EXPECT_EQ(e.Message, "Invalid Y position (9)");
  }
  // EM_POSFROMCHAR: line 1 sits one line height lower.
  const LRESULT p0 = f.Send(kEmPosFromChar, 0), p1 = f.Send(kEmPosFromChar, 4);
  EXPECT_EQ(LOWORD(p0), LOWORD(p1));
  EXPECT_EQ(HIWORD(p1) - HIWORD(p0), f.edit->LineHeight());
}

TEST(HueEdit, TextMessagesUseUtf8) {
  EditForm f;
  const char* utf8 = "\xD0\x96\xC3\xA9x";  // Zhe, e-acute, x
  f.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf8));
  EXPECT_EQ(f.Text(), u"\u0416\u00e9x");
  char buf[8];
  std::memset(buf, 'Z', sizeof buf);
  // Room for 3 bytes and the NUL: the e-acute would be cut, so only Zhe goes.
  EXPECT_EQ(f.Send(WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buf)), 2);
  EXPECT_EQ(std::string(buf), "\xD0\x96");
  EXPECT_EQ(buf[3], 'Z');  // nothing written past the room given
  EXPECT_EQ(f.Send(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 0);
  EXPECT_EQ(f.Send(WM_GETTEXT, 8, reinterpret_cast<LPARAM>(buf)), 5);
  EXPECT_EQ(std::string(buf), utf8);
  // EM_REPLACESEL with 8-bit text.
  f.Send(kEmSetSel, 1, 2);
  f.Send(kEmReplaceSel, 0, reinterpret_cast<LPARAM>("\xE2\x82\xAC"));
  EXPECT_EQ(f.Text(), u"\u0416\u20acx");
  // The framework's 8-bit Text reads UTF-8.
  EXPECT_EQ(f.edit->Text(),
            "\xD0\x96\xE2\x82\xAC"
            "x");
}

TEST(HueEdit, AssigningTextEmptiesTheUndoList) {
  EditForm f;
  f.Type(u"abc");
  ASSERT_TRUE(f.Send(kEmCanUndo));
  f.edit->SetText(u"hello");
  EXPECT_FALSE(f.Send(kEmCanUndo));
  f.Send(kEmUndo);
  EXPECT_EQ(f.Text(), u"hello");  // nothing to undo: the text is intact
  f.Send(WM_SETTEXT, 1, reinterpret_cast<LPARAM>(u"x"));
  EXPECT_FALSE(f.edit->CanUndo());
  // The same text again does nothing.
  f.changes = 0;
  f.edit->NotifyUserChangeOnly = false;
  f.edit->SetText(u"x");
  EXPECT_EQ(f.changes, 0);
}

TEST(HueEdit, SingleLineHeightFollowsTheFont) {
  TForm form(nullptr);
  form.SetBounds(50, 50, 300, 200);
  auto* e = new THueEdit(&form);
  e->SetParent(&form);
  e->Font()->SetSize(20);
  form.Show();
  windriver::Pump();
  TEXTMETRICW tm{};
  HDC dc = GetDC(e->Handle());
  HGDIOBJ old = SelectObject(dc, e->Font()->Handle());
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(e->Handle(), dc);
  EXPECT_EQ(e->Height(), tm.tmHeight + 4 * GetSystemMetrics(SM_CYEDGE));
}

TEST(HueEdit, ScrollBarStylesAreAssignedByCopy) {
  EditForm a(true), b(true);
  a.edit->VertScrollBarStyles()->SetFlat(false);
  a.edit->VertScrollBarStyles()->SetMinThumbSize(12);
  b.edit->SetVertScrollBarStyles(a.edit->VertScrollBarStyles());
  EXPECT_NE(b.edit->VertScrollBarStyles(), a.edit->VertScrollBarStyles());
  EXPECT_FALSE(b.edit->VertBar()->Flat());
  EXPECT_EQ(b.edit->VertBar()->MinThumbSize(), 12);
}

TEST(HueEdit, BorderWithoutTopGivesTheClientRoom) {
  EditForm f(true, 120, 60);
  const int before = f.edit->ClientHeight();
  f.edit->SetBorderSides({ebsLeft, ebsRight, ebsBottom});
  windriver::Pump();
  EXPECT_EQ(f.edit->ClientHeight(), before + GetSystemMetrics(SM_CYEDGE));
}

TEST(HueEdit, OnChangeBeforeTheWindowExists) {
  TForm form(nullptr);
  auto* e = new THueEdit(&form);
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  EXPECT_TRUE(e->NotifyUserChangeOnly);
  EXPECT_TRUE(e->UseCustomScrollBars());
  e->SetText(u"one");
  EXPECT_EQ(changes, 0);
  e->NotifyUserChangeOnly = false;
  e->SetText(u"two");
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(e->HandleAllocated());
}

TEST(HueEdit, TypingUndoAndSurrogatePairs) {
  EditForm f;
  f.Type(u"xyz");
  EXPECT_EQ(f.Text(), u"xyz");
  EXPECT_EQ(f.edit->UndoList()->Count(), 9);  // three records per typed character
  for (const char16_t* left : {u"xy", u"x", u""}) {
    f.Key('Z', MK_CONTROL);
    EXPECT_EQ(f.Text(), left);
  }
  // A character outside the BMP: one character for typing, moving, deleting and undo.
  f.Type(u"a\U0001F600b");
  EXPECT_EQ(f.Text(), u"a\U0001F600b");
  f.Key(VK_LEFT);
  f.Key(VK_LEFT);
  EXPECT_EQ(f.edit->GetSelStart(), 1);
  f.Key(VK_RIGHT);
  EXPECT_EQ(f.edit->GetSelStart(), 3);
  f.Key(VK_BACK);
  EXPECT_EQ(f.Text(), u"ab");
  f.Key('Z', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"a\U0001F600b");
  f.Key(VK_HOME);
  f.Key(VK_RIGHT);
  f.Key(VK_DELETE);
  EXPECT_EQ(f.Text(), u"ab");
  f.Key('Z', MK_CONTROL);
  f.Key('Z', MK_CONTROL);  // the typed 'b'
  EXPECT_EQ(f.Text(), u"a\U0001F600");
  f.Key('Z', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"a");
}

TEST(HueEdit, SingleLineKeysAndWordMoves) {
  EditForm f;
  f.edit->SetText(u"ab  cd");
  f.Key(VK_HOME);
  f.Key(VK_RIGHT, MK_CONTROL);
  EXPECT_EQ(f.edit->GetSelStart(), 4);  // before 'c'
  f.Key(VK_LEFT, MK_CONTROL);
  EXPECT_EQ(f.edit->GetSelStart(), 0);
  // Single-line remapping: Down moves right, PageDown goes to the end, Enter does nothing.
  f.Key(VK_DOWN);
  EXPECT_EQ(f.edit->GetSelStart(), 1);
  f.Key(VK_NEXT);
  EXPECT_EQ(f.edit->GetSelStart(), 6);
  f.Key(VK_UP);
  EXPECT_EQ(f.edit->GetSelStart(), 5);
  f.Key(VK_RETURN);
  EXPECT_EQ(f.Text(), u"ab  cd");
  // Shift+Home selects back to the start.
  f.Key(VK_HOME, MK_SHIFT);
  EXPECT_EQ(f.edit->GetSelText(), u"ab  c");
}

TEST(HueEdit, DoubleClickSelectsAWordWithItsBlanks) {
  EditForm f;
  f.edit->SetText(u"ab cd ef");
  const POINT p = f.edit->CharToPoint(4, 0);  // inside 'cd'
  windriver::DoubleClick(f.h(), POINT{p.x + 1, p.y + 4});
  windriver::Pump();
  EXPECT_EQ(f.edit->GetSelText(), u"cd ");
}

TEST(HueEdit, EditingKeys) {
  EditForm f;
  // Ctrl+Backspace and Ctrl+Delete remove a word.
  f.edit->SetText(u"one two three");
  f.Key(VK_END);
  f.Key(VK_BACK, MK_CONTROL);
  EXPECT_EQ(f.Text(), u"one two ");
  f.Key(VK_HOME);
  f.Key(VK_DELETE, MK_CONTROL);
  EXPECT_EQ(f.Text(), u"two ");
  // Tab goes in only with WantTabs, as a TAB character.
  f.Key(VK_TAB);
  EXPECT_EQ(f.Text(), u"two ");
  f.edit->WantTabs = true;
  f.Key(VK_TAB);
  EXPECT_EQ(f.Text(), u"\ttwo ");
  // MaxLength 3 with 'abc': a typed key is ignored unless text is selected.
  f.edit->SetText(u"abc");
  f.edit->SetMaxLength(3);
  f.Key(VK_END);
  f.Type(u"d");
  EXPECT_EQ(f.Text(), u"abc");
  f.Key(VK_LEFT, MK_SHIFT);
  f.Type(u"d");
  EXPECT_EQ(f.Text(), u"abd");
}

TEST(HueEdit, DeleteAtTheEndStillFiresOnChange) {
  EditForm f;
  f.edit->SetText(u"abc");
  f.Key(VK_END);
  f.changes = 0;
  f.Key(VK_DELETE);
  EXPECT_EQ(f.Text(), u"abc");
  EXPECT_EQ(f.changes, 1);
}

TEST(HueEdit, RefusalsOfReadOnlyAndPassword) {
  EditForm f;
  f.edit->SetText(u"secret");
  f.edit->ReadOnly = true;
  f.Type(u"x");
  f.Key(VK_BACK);
  EXPECT_EQ(f.Text(), u"secret");
  f.Key(VK_HOME);
  f.Key(VK_RIGHT);
  EXPECT_EQ(f.edit->GetSelStart(), 1);  // movement still works
  f.edit->ReadOnly = false;
  f.edit->SetPasswordChar(u"*");
  windriver::SetDesktopClipboard({{"text/plain;charset=utf-8", "unchanged"}});
  windriver::Pump();
  f.Key('A', MK_CONTROL);
  ASSERT_EQ(f.edit->GetSelLength(), 6);
  f.Key('C', MK_CONTROL);
  f.Key('X', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"secret");  // Ctrl+X with a password does nothing
  EXPECT_EQ(f.ClipboardText(), u"unchanged");
}

TEST(HueEdit, PasteHonoursMaxLength) {
  EditForm f;
  f.edit->SetText(u"xyz");
  f.edit->SetMaxLength(5);
  windriver::SetDesktopClipboard({{"text/plain;charset=utf-8", "abcdef"}});
  windriver::Pump();
  f.Key(VK_END);
  f.Key('V', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"xyzab");
}

TEST(HueEdit, ScriptsSurviveTheClipboard) {
  for (const std::u16string& text : {std::u16string(u"\u041f\u0440\u0438\u0432\u0435\u0442"),
                                     std::u16string(u"\u6f22\u5b57"), std::u16string(u"\U0001F3B5")}) {
    EditForm f;
    if (text[0] == 0x6f22) windriver::ImeCommit(f.h(), text);  // CJK comes through the input method
    else f.Type(text);
    windriver::Pump();
    ASSERT_EQ(f.Text(), text);
    f.Key('A', MK_CONTROL);
    f.Key('C', MK_CONTROL);
    EXPECT_EQ(f.ClipboardText(), text);
    // Another program's copy of the same text pastes back unchanged.
    windriver::SetDesktopClipboard({{"text/plain;charset=utf-8", WideToAnsi(text)}});
    windriver::Pump();
    f.Key(VK_END);
    f.Key('V', MK_CONTROL);
    EXPECT_EQ(f.Text(), text + text);
  }
}

TEST(HueEdit, InputMethodCommitIsTyping) {
  EditForm f;
  f.edit->SetMaxLength(3);
  f.changes = 0;
  f.selChanges = 0;
  windriver::ImeCommit(f.h(), u"\u6f22\u5b57\u6f22\u5b57");
  windriver::Pump();
  EXPECT_EQ(f.Text(), u"\u6f22\u5b57\u6f22");  // cut as a paste is
  EXPECT_EQ(f.changes, 1);
  EXPECT_GE(f.selChanges, 1);
  EXPECT_TRUE(f.edit->Modified);
  f.Key('Z', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"");
}

TEST(HueEdit, DeadKeysCompose) {
  EditForm f;
  struct Case {
    char16_t accent, letter;
    const char16_t* result;
  };
  for (const Case& k : {Case{0xB4, u'e', u"\u00e9"}, Case{0xA8, u'y', u"\u00ff"}, Case{u'~', u'x', u"~x"},
                        Case{0x60, u'A', u"\u00c0"}, Case{0xB4, u'Y', u"\u00dd"}}) {
    f.edit->SetText(u"");
    PostMessage(f.h(), WM_DEADCHAR, k.accent, 0);
    PostMessage(f.h(), WM_CHAR, k.letter, 0);
    windriver::Pump();
    EXPECT_EQ(f.Text(), k.result);
  }
}

TEST(HueEdit, MultiLineEditing) {
  EditForm f(true, 80, 120);
  f.edit->SetWordWrap(true);
  f.edit->SetText(u"aaaa bbbb cccc");
  ASSERT_GE(f.edit->Lines()->GetDisplayLineCount(), 2);
  // Right past the end of a wrapped line lands on column 1 of the next.
  const int first = static_cast<int>(f.edit->Lines()->GetDisplayLine(0).size());
  f.edit->SetCaret(first - 1, 0);
  f.Key(VK_RIGHT);
  f.Key(VK_RIGHT);
  EXPECT_EQ(f.edit->CaretY(), 1);
  EXPECT_EQ(f.edit->CaretX(), 1);
  // Left at column 0 of a continuation line: one before the end of the line above.
  f.edit->SetCaret(0, 1);
  f.Key(VK_LEFT);
  EXPECT_EQ(f.edit->CaretY(), 0);
  EXPECT_EQ(f.edit->CaretX(), first - 1);
  // Backspace at column 0 of a continuation line removes the blank that ended the line
  // above.
  const std::u16string above = f.edit->Lines()->GetDisplayLine(0);
  ASSERT_EQ(above.back(), u' ');
  f.edit->SetCaret(0, 1);
  f.Key(VK_BACK);
  EXPECT_EQ(f.Text(), above.substr(0, above.size() - 1) + std::u16string(u"aaaa bbbb cccc").substr(above.size()));
  // Enter splits; Ctrl+Z joins again.
  f.edit->SetText(u"abcd");
  f.edit->SetCaret(2, 0);
  f.Key(VK_RETURN);
  EXPECT_EQ(f.Text(), u"ab\r\ncd");
  f.Key('Z', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"abcd");
}

TEST(HueEdit, ScrollingAndWheel) {
  EditForm f(true, 150, 60);
  f.edit->SetScrollBars(ssBoth);
  f.edit->SetText(Rows(u"line ", 30, u'a') + u"a long last line that runs well past the right edge of the edit");
  windriver::Pump();
  EXPECT_TRUE(f.edit->VertBar()->Enabled());
  SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0);
  windriver::Wheel(f.h(), POINT{20, 20}, -120);
  windriver::Pump();
  EXPECT_EQ(f.edit->TopLine(), 3);
  // More than 120 lines or one screen per notch: a page.
  for (UINT lines : {200u, WHEEL_PAGESCROLL}) {
    f.edit->SetTopLine(0);
    SystemParametersInfo(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
    windriver::Wheel(f.h(), POINT{20, 20}, -120);
    windriver::Pump();
    EXPECT_EQ(f.edit->TopLine(), f.edit->VisibleLines());
  }
  // SB_BOTTOM of the horizontal scroll brings the end of the longest line into view.
  f.Send(WM_HSCROLL, SB_BOTTOM);
  EXPECT_GT(f.edit->HorzOffset(), 0);
  const int lastLine = f.edit->Lines()->GetDisplayLineCount() - 1;
  const POINT end = f.edit->CharToPoint(f.edit->Lines()->MaxLineLength, lastLine);
  EXPECT_GT(end.x, 0);  // -2 would mean right of the visible part
  EXPECT_LE(end.x, f.edit->EditRect().right);
  // All lines fit: the vertical bar is shown disabled.
  f.edit->SetText(u"short");
  windriver::Pump();
  EXPECT_TRUE(f.edit->VertBar()->Visible());
  EXPECT_FALSE(f.edit->VertBar()->Enabled());
}

// Right-to-left content: the window's reading order, typed text running leftwards from
// the right, the arrows moving the caret their own way on the screen, one undo per
// character.
TEST(HueEdit, RightToLeftContent) {
  EditForm f(false, 160, 24);
  f.edit->SetRTLContent(true);
  windriver::Pump();
  f.edit->SetFocus();
  windriver::Pump();
  const auto ex = GetWindowLongPtrW(f.h(), GWL_EXSTYLE);
  EXPECT_EQ(ex & (WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR),
            WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR);
  EXPECT_NE(ex & WS_EX_CLIENTEDGE, 0);  // still a sunken edge
  f.Type(u"\u05D0\u05D1\u05D2");
  EXPECT_EQ(f.Text(), u"\u05D0\u05D1\u05D2");
  EXPECT_EQ(f.edit->CaretX(), 3);
  EXPECT_EQ(f.changes, 3);
  // On the screen the first typed character stands right, the caret left of the last.
  const auto x = [&](int column) { return f.edit->CharToPoint(column, 0).x; };
  EXPECT_GT(x(0), x(1));
  EXPECT_GT(x(2), x(3));
  EXPECT_LE(x(3), f.edit->EditRect().left + 2);
  for (const char16_t* left : {u"\u05D0\u05D1", u"\u05D0", u""}) {
    f.Key('Z', MK_CONTROL);
    EXPECT_EQ(f.Text(), left);
  }
  // Home goes to the right end, End to the left; Left and Right move that way.
  f.edit->SetText(u"\u05D0\u05D1\u05D2");
  struct Step {
    UINT vk;
    int caret;
  };
  for (const Step& s : {Step{VK_END, 3}, Step{VK_RIGHT, 2}, Step{VK_RIGHT, 1}, Step{VK_LEFT, 2}, Step{VK_HOME, 0}}) {
    const int before = x(f.edit->CaretX());
    f.Key(s.vk);
    EXPECT_EQ(f.edit->CaretX(), s.caret) << s.vk;
    const int moved = x(f.edit->CaretX()) - before;
    if (s.vk == VK_LEFT || s.vk == VK_END) EXPECT_LT(moved, 0) << s.vk;
    else EXPECT_GT(moved, 0) << s.vk;
  }
  // Up and Down of a single-line edit still step back and on through the text.
  f.Key(VK_END);
  f.Key(VK_UP);
  EXPECT_EQ(f.edit->CaretX(), 2);
  f.Key(VK_DOWN);
  EXPECT_EQ(f.edit->CaretX(), 3);
  // The line is shown turned round: the wide shin of vav, vav, shin is the leftmost character.
  f.edit->SetText(u"\u05D5\u05D5\u05E9");
  const int rtlStep = x(2) - x(3);
  // Clicks map back to the same columns.
  for (int column = 0; column <= 3; ++column) {
    int c = -1, l = -1;
    f.edit->PointToChar(POINT{x(column), 5}, c, l);
    EXPECT_EQ(c, column);
  }
  f.edit->SetRTLContent(false);
  windriver::Pump();
  EXPECT_EQ(GetWindowLongPtrW(f.h(), GWL_EXSTYLE) & WS_EX_RTLREADING, 0);
  EXPECT_EQ(rtlStep, x(3) - x(2));
  EXPECT_GT(rtlStep, x(1) - x(0));
  // Aligning right-to-left text does not turn wrapping on.
  EditForm m(true);
  m.edit->SetRTLContent(true);
  m.edit->SetAlignment(taRightJustify);
  EXPECT_FALSE(m.edit->WordWrap());
}

// Right to left, the editing keys and the selection act on what the screen shows:
// Backspace takes the character right of the caret, Delete the one left of it, and a
// selection made with the keys or the mouse covers the characters it was drawn over.
TEST(HueEdit, RightToLeftEditing) {
  EditForm f(false, 160, 24);
  f.edit->SetRTLContent(true);
  windriver::Pump();
  f.edit->SetFocus();
  windriver::Pump();
  f.edit->SetText(u"\u05D0\u05D1\u05D2\u05D3");
  const auto x = [&](int column) { return f.edit->CharToPoint(column, 0).x; };
  // The character just right of the caret on the screen is the one before it in the text.
  f.Key(VK_END);
  ASSERT_GT(x(3), x(4));
  f.Key(VK_BACK);
  EXPECT_EQ(f.Text(), u"\u05D0\u05D1\u05D2");
  f.Key(VK_HOME);
  f.Key(VK_DELETE);
  EXPECT_EQ(f.Text(), u"\u05D1\u05D2");
  f.Key('Z', MK_CONTROL);
  f.Key('Z', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"\u05D0\u05D1\u05D2\u05D3");
  // Shift+Left from the right end takes the rightmost characters.
  f.Key(VK_HOME);
  f.Key(VK_LEFT, MK_SHIFT);
  f.Key(VK_LEFT, MK_SHIFT);
  EXPECT_EQ(f.edit->GetSelText(), u"\u05D0\u05D1");
  EXPECT_EQ(f.edit->GetSelStart(), 2);
  f.Key(VK_DELETE);
  EXPECT_EQ(f.Text(), u"\u05D2\u05D3");
  f.Key('Z', MK_CONTROL);
  EXPECT_EQ(f.Text(), u"\u05D0\u05D1\u05D2\u05D3");
  // A drag over the two middle cells selects the middle two whichever way it runs.
  for (const bool leftwards : {true, false}) {
    const POINT right{x(1), 8}, left{x(3), 8};
    windriver::Drag(f.h(), leftwards ? right : left, leftwards ? left : right);
    windriver::Pump();
    EXPECT_EQ(f.edit->GetSelText(), u"\u05D1\u05D2") << leftwards;
  }
  // Surrogate pairs stay whole.
  f.edit->SetText(u"\u05D0\U0001F600\u05D1");
  f.Key(VK_HOME);
  f.Key(VK_LEFT);
  f.Key(VK_LEFT);
  EXPECT_EQ(f.edit->CaretX(), 3);
  f.Key(VK_BACK);
  EXPECT_EQ(f.Text(), u"\u05D0\u05D1");
  // Multi-line: the arrows cross lines in reading order, the selection spans lines.
  EditForm m(true, 160, 60);
  m.edit->SetRTLContent(true);
  windriver::Pump();
  m.edit->SetFocus();
  windriver::Pump();
  m.edit->SetText(u"\u05D0\u05D1\r\n\u05D2\u05D3");
  m.Key(VK_RIGHT);  // at the start of the text: nowhere to go
  EXPECT_EQ(m.edit->CaretX(), 0);
  m.Key(VK_LEFT);
  m.Key(VK_LEFT);
  m.Key(VK_LEFT);
  EXPECT_EQ(m.edit->CaretY(), 1);
  EXPECT_EQ(m.edit->CaretX(), 0);
  m.Key(VK_LEFT, MK_SHIFT);
  EXPECT_EQ(m.edit->GetSelText(), u"\u05D2");
  m.Key(VK_UP, MK_SHIFT);
  EXPECT_EQ(m.edit->GetSelText(), u"\u05D1\r\n");
  m.Key(VK_BACK);
  EXPECT_EQ(m.Text(), u"\u05D0\u05D2\u05D3");
}

// Whether the highlight lies over the cell of each storage column of line 0, the cell
// taken between the column's place and the next one's (so inside a run of one direction),
// just below the top of the line, above the glyphs.
std::vector<bool> CellsLit(EditForm& f, const std::vector<int>& columns) {
  windriver::Pump();
  RedrawWindow(f.h(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.h());
  if (!shot) return {};
  RECT wr{};
  GetWindowRect(f.h(), &wr);
  const POINT o = f.edit->ClientOrigin();
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, shot);
  const COLORREF highlight = ColorToRGB(clHighlight);
  const int y = o.y - wr.top + f.edit->EditRect().top + f.edit->CharToPoint(0, 0).y + 1;
  std::vector<bool> lit;
  for (int column : columns) {
    const int cx = (f.edit->CharToPoint(column, 0).x + f.edit->CharToPoint(column + 1, 0).x) / 2;
    lit.push_back(GetPixel(mem, o.x - wr.left + cx, y) == highlight);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(shot);
  return lit;
}

// The highlight of a right-to-left selection lies over the characters it covers: the
// first characters of the text, at the right end of the line.
TEST(HueEdit, RightToLeftSelectionPaintsOnTheRight) {
  EditForm f(false, 160, 24);
  f.edit->SetRTLContent(true);
  f.edit->SetText(u"\u05E9\u05E9\u05E9\u05E9\u05E9\u05E9");
  f.edit->SetFocus();
  windriver::Pump();
  f.edit->SetSelStart(0);
  f.edit->SetSelLength(2);
  EXPECT_EQ(CellsLit(f, {0, 1, 2, 5}), (std::vector<bool>{true, true, false, false}));
}

// Right to left, a line is laid out by runs: right-to-left letters turned round and laid
// from the right, Latin words and numbers (with the blanks between them) reading left to
// right inside, surrogate pairs whole.
TEST(HueEdit, RightToLeftRunOrder) {
  EditForm f(false, 300, 24);
  f.edit->SetRTLContent(true);
  struct Case {
    std::u16string line, shown;
  };
  const Case cases[] = {
      {u"", u""},
      {u"\u05D0\u05D1\u05D2", u"\u05D2\u05D1\u05D0"},
      {u"first line", u"first line"},
      // Hebrew, a Latin word, a number, Hebrew: the blank between the word and the number
      // joins them, the other blanks go with the Hebrew.
      {u"\u05E9\u05DC\u05D5\u05DD world 42 \u05E2\u05D5\u05DC\u05DD",
       u"\u05DD\u05DC\u05D5\u05E2 world 42 \u05DD\u05D5\u05DC\u05E9"},
      {u"\u05D1 2026 \u05D2", u"\u05D2 2026 \u05D1"},
      {u"\u05D0\u05D1 a\U0001F600b", u"a\U0001F600b \u05D1\u05D0"},
      {u"\u05D0\U0001F600\u05D1", u"\u05D1\U0001F600\u05D0"},
      {u"abc.", u".abc"},
      {u"ab \u0627\u0644", u"\u0644\u0627 ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.edit->VisualOrder(c.line), c.shown) << std::string(c.line.begin(), c.line.end());
    // Every storage column has its own place on the screen, and maps back.
    const int n = static_cast<int>(c.line.size());
    std::vector<bool> taken(c.line.size() + 1);
    for (int column = 0; column <= n; ++column) {
      const int v = f.edit->VisualColumn(c.line, column);
      ASSERT_TRUE(v >= 0 && v <= n);
      EXPECT_FALSE(taken[static_cast<size_t>(v)]) << column;
      taken[static_cast<size_t>(v)] = true;
      EXPECT_EQ(f.edit->StorageColumn(c.line, v), column);
    }
  }
  // A password's mask has no direction of its own: the line is turned round whole, a pair
  // still in one piece.
  f.edit->SetPasswordChar(u"*");
  EXPECT_EQ(f.edit->VisualOrder(u"ab\U0001F600"), u"\U0001F600ba");
  EXPECT_EQ(f.edit->VisualColumn(u"ab\U0001F600", 2), 2);
  f.edit->SetPasswordChar(u"");
  // Left-to-right content shows storage order.
  f.edit->SetRTLContent(false);
  EXPECT_EQ(f.edit->VisualOrder(u"\u05D0\u05D1 ab"), u"\u05D0\u05D1 ab");
  EXPECT_EQ(f.edit->VisualColumn(u"\u05D0\u05D1 ab", 2), 2);
}

// Over a mixed line the caret, clicks and the highlight agree: a Latin word reads left to
// right, the Hebrew around it right to left, clicks land on the columns the caret shows,
// and a selection across a run edge is painted in two pieces over the characters it
// covers.
TEST(HueEdit, RightToLeftMixedLine) {
  EditForm f(false, 300, 24);
  f.edit->SetRTLContent(true);
  const std::u16string line = u"\u05E9\u05DC\u05D5\u05DD world 42 \u05E2\u05D5\u05DC\u05DD";
  f.edit->SetText(line);
  f.edit->SetFocus();
  windriver::Pump();
  const auto x = [&](int column) { return f.edit->CharToPoint(column, 0).x; };
  for (int column = 7; column <= 9; ++column) EXPECT_GT(x(column), x(column - 1)) << column;  // inside "world"
  for (int column = 1; column <= 3; ++column) EXPECT_LT(x(column), x(column - 1)) << column;
  for (int column = 16; column <= 18; ++column) EXPECT_LT(x(column), x(column - 1)) << column;
  EXPECT_LT(x(5), x(0));  // the Latin word stands left of the first Hebrew word
  EXPECT_LT(x(15), x(5));  // and right of the last
  for (int column = 0; column <= static_cast<int>(line.size()); ++column) {
    int c = -1, l = -1;
    f.edit->PointToChar(POINT{x(column), 5}, c, l);
    EXPECT_EQ(c, column);
  }
  // The arrows walk the screen places one by one, through every column, and back.
  f.Key(VK_HOME);
  std::vector<bool> seen(line.size() + 1);
  seen[static_cast<size_t>(f.edit->CaretX())] = true;
  for (size_t step = 0; step < line.size(); ++step) {
    const int before = x(f.edit->CaretX());
    f.Key(VK_LEFT);
    EXPECT_LT(x(f.edit->CaretX()), before) << step;
    seen[static_cast<size_t>(f.edit->CaretX())] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size()));
  const int leftEnd = f.edit->CaretX();
  f.Key(VK_LEFT);  // nowhere further
  EXPECT_EQ(f.edit->CaretX(), leftEnd);
  for (size_t step = 0; step < line.size(); ++step) {
    const int before = x(f.edit->CaretX());
    f.Key(VK_RIGHT);
    EXPECT_GT(x(f.edit->CaretX()), before) << step;
  }
  EXPECT_EQ(f.edit->CaretX(), 0);
  // "\u05DC\u05D5\u05DD wor" selected: the Hebrew on the right, "wor" in the middle.
  f.edit->SetSelStart(1);
  f.edit->SetSelLength(7);
  EXPECT_EQ(CellsLit(f, {1, 2, 6, 8, 11, 16}), (std::vector<bool>{true, true, true, false, false, false}));
}

// A mixed right-to-left line wider than the edit: wherever the caret goes, the view
// follows it to its place on the screen, and a click there gives its column back.
TEST(HueEdit, RightToLeftMixedLineScrollsToTheCaret) {
  EditForm f(false, 90, 24);
  f.edit->SetRTLContent(true);
  const std::u16string line =
      u"\u05E9\u05DC\u05D5\u05DD wide world 2026 \u05E2\u05D5\u05DC\u05DD \u05D5\u05E2\u05D3 and more";
  f.edit->SetText(line);
  f.edit->SetFocus();
  windriver::Pump();
  bool scrolled = false;
  for (int column = 0; column <= static_cast<int>(line.size()); ++column) {
    f.edit->SetCaret(column, 0);
    const POINT p = f.edit->CharToPoint(column, 0);
    scrolled = scrolled || f.edit->HorzOffset() > 0;
    ASSERT_GE(p.x, f.edit->EditRect().left) << column;
    ASSERT_LE(p.x, f.edit->EditRect().right) << column;
    int c = -1, l = -1;
    f.edit->PointToChar(POINT{p.x, 5}, c, l);
    EXPECT_EQ(c, column);
  }
  EXPECT_TRUE(scrolled);
}

// Over an own scroll bar the bar's cursor shows; over the text the edit's I-beam.
TEST(HueEdit, CursorOverOwnScrollBars) {
  EditForm f(true, 150, 60);
  f.edit->SetScrollBars(ssBoth);
  f.edit->VertBar()->SetCursor(crHandPoint);
  f.edit->HorzBar()->SetCursor(crSizeWE);
  windriver::Pump();
  ASSERT_TRUE(f.edit->VertBar()->Visible());
  const auto cursorAt = [&](POINT p) {
    POINT s = p;
    ClientToScreen(f.h(), &s);
    SetCursorPos(s.x, s.y);
    ::SetCursor(nullptr);
    f.Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(f.h()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  const THueScrollBar* v = f.edit->VertBar();
  const THueScrollBar* h = f.edit->HorzBar();
  EXPECT_EQ(cursorAt(POINT{v->Left() + 2, v->Top() + v->Height() / 2}), Screen->Cursors(crHandPoint));
  EXPECT_EQ(cursorAt(POINT{h->Left() + h->Width() / 2, h->Top() + 2}), Screen->Cursors(crSizeWE));
  EXPECT_EQ(cursorAt(POINT{20, 20}), Screen->Cursors(crIBeam));
  // A mouse move the edit handles asks for the cursor itself (here with the pointer over
  // the vertical bar).
  POINT s{v->Left() + 2, v->Top() + 5};
  ClientToScreen(f.h(), &s);
  SetCursorPos(s.x, s.y);
  ::SetCursor(nullptr);
  f.edit->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(30, 20));
  EXPECT_EQ(GetCursor(), Screen->Cursors(crHandPoint));
  // Without own bars the edit's cursor shows everywhere.
  f.edit->SetUseCustomScrollBars(false);
  windriver::Pump();
  EXPECT_EQ(cursorAt(POINT{f.edit->ClientWidth() - 3, 20}), Screen->Cursors(crIBeam));
}

// Ctl3D off: the frame and the text area follow at once. Around the system's bars the
// border is the one pixel of WS_BORDER; around the own bars the edit draws a sunken
// frame one edge wide itself, on the sides it has.
TEST(HueEdit, Ctl3DChangeRederivesTheTextArea) {
  for (const bool ownBars : {true, false}) {
    SCOPED_TRACE(ownBars);
    EditForm f(true, 150, 60);
    f.edit->SetUseCustomScrollBars(ownBars);
    f.edit->SetScrollBars(ssVertical);
    f.edit->SetText(u"one\r\ntwo");
    windriver::Pump();
    const int before = f.edit->ClientWidth();
    f.edit->Ctl3D = false;
    f.edit->Perform(CM_CTL3DCHANGED, 0, 0);
    windriver::Pump();
    EXPECT_EQ(GetWindowLongPtrW(f.h(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    EXPECT_NE(GetWindowLongPtrW(f.h(), GWL_STYLE) & WS_BORDER, 0);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    if (!ownBars) {
      EXPECT_EQ(f.edit->ClientWidth(), before + 2 * (edge - GetSystemMetrics(SM_CXBORDER)));
      continue;
    }
    EXPECT_EQ(f.edit->ClientWidth(), before);
    EXPECT_EQ(f.edit->ClientOrigin().x - f.form->ClientOrigin().x - f.edit->Left(), edge);
    EXPECT_EQ(f.edit->EditRect().right, f.edit->ClientWidth() - f.edit->VertBar()->Width());
    EXPECT_EQ(f.edit->EditRect().bottom, f.edit->ClientHeight());
    EXPECT_EQ(f.edit->VertBar()->Left(), f.edit->EditRect().right);
    ExpectEditGolden(f, "hue_edit_own_bars_no_3d");
    // The frame is two shades deep, not one black pixel.
    HBITMAP shot = windriver::Capture(f.h());
    ASSERT_TRUE(shot);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, shot);
    EXPECT_EQ(GetPixel(mem, 0, 30), ColorToRGB(clBtnShadow));
    EXPECT_NE(GetPixel(mem, 1, 30), ColorToRGB(clWindow));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(shot);
    // A side left out gives its edge to the text.
    f.edit->SetBorderSides(THueBorderSides{ebsLeft, ebsRight, ebsBottom});
    windriver::Pump();
    EXPECT_EQ(f.edit->ClientHeight(), 60 - GetSystemMetrics(SM_CYEDGE));
  }
}

// The window keeps its pixels on a resize, so a wrapped edit repaints its text itself.
TEST(HueEdit, AResizeRepaintsWrappedText) {
  EditForm f(true, 150, 80);
  f.edit->SetScrollBars(ssNone);
  f.edit->SetWordWrap(true);
  f.edit->SetText(u"a few words that wrap at this width");
  windriver::Pump();
  ValidateRect(f.h(), nullptr);
  f.edit->SetBounds(10, 10, 170, 80);
  RECT r{};
  GetUpdateRect(f.h(), &r, FALSE);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
}

// The system's bars instead of the own ones: they carry the scroll information, their
// arrows scroll the text, and they are disabled with an empty range when all fits.
TEST(HueEdit, SystemScrollBars) {
  EditForm f(true, 150, 80);
  f.edit->SetUseCustomScrollBars(false);
  f.edit->SetScrollBars(ssBoth);
  f.edit->SetText(Rows(u"line ", 30, u'a') + u"a long last line that runs well past the right edge of the edit");
  windriver::Pump();
  const auto style = GetWindowLongPtrW(f.h(), GWL_STYLE);
  EXPECT_NE(style & WS_VSCROLL, 0);
  EXPECT_NE(style & WS_HSCROLL, 0);
  EXPECT_FALSE(f.edit->VertBar()->Visible());
  EXPECT_FALSE(f.edit->HorzBar()->Visible());
  // The text area is the whole client: the bars lie in the frame.
  EXPECT_EQ(f.edit->EditRect().right, f.edit->ClientWidth());
  const int count = f.edit->Lines()->GetDisplayLineCount();
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(f.h(), SB_VERT, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, count - 1);
  EXPECT_EQ(static_cast<int>(si.nPage), f.edit->VisibleLines());
  EXPECT_EQ(si.nPos, 0);
  f.edit->SetTopLine(5);
  EXPECT_EQ(GetScrollPos(f.h(), SB_VERT), 5);
  ASSERT_TRUE(GetScrollInfo(f.h(), SB_HORZ, &si));
  EXPECT_EQ(si.nMax, f.edit->Lines()->MaxLineLength);
  // The arrows: the vertical bar's lower arrow one line down, the horizontal bar's right
  // arrow five characters right.
  const int cw = f.edit->ClientWidth(), ch = f.edit->ClientHeight();
  const int vx = GetSystemMetrics(SM_CXVSCROLL), hy = GetSystemMetrics(SM_CYHSCROLL);
  windriver::Click(f.h(), POINT{cw + vx / 2, ch - 3});
  windriver::Pump();
  EXPECT_EQ(f.edit->TopLine(), 6);
  EXPECT_EQ(GetScrollPos(f.h(), SB_VERT), 6);
  windriver::Click(f.h(), POINT{cw - 3, ch + hy / 2});
  windriver::Pump();
  EXPECT_EQ(f.edit->HorzOffset(), 5);
  EXPECT_EQ(GetScrollPos(f.h(), SB_HORZ), 5);
  // All fits: an empty range, and the arrows do nothing.
  f.edit->SetText(u"short");
  windriver::Pump();
  ASSERT_TRUE(GetScrollInfo(f.h(), SB_VERT, &si));
  EXPECT_EQ(si.nMax, 0);
  EXPECT_NE(GetWindowLongPtrW(f.h(), GWL_STYLE) & WS_VSCROLL, 0);  // shown disabled, not hidden
  windriver::Click(f.h(), POINT{cw + vx / 2, ch - 3});
  windriver::Pump();
  EXPECT_EQ(f.edit->TopLine(), 0);
  // Back to the own bars: the system's go, and the text area leaves room for the own.
  f.edit->SetUseCustomScrollBars(true);
  windriver::Pump();
  EXPECT_EQ(GetWindowLongPtrW(f.h(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0);
  EXPECT_TRUE(f.edit->VertBar()->Visible());
  EXPECT_TRUE(f.edit->HorzBar()->Visible());
  EXPECT_EQ(f.edit->EditRect().right, f.edit->ClientWidth() - f.edit->VertBar()->Width());
  EXPECT_EQ(f.edit->EditRect().bottom, f.edit->ClientHeight() - f.edit->HorzBar()->Height());
  // And the other way the whole client is text again.
  f.edit->SetUseCustomScrollBars(false);
  windriver::Pump();
  EXPECT_EQ(f.edit->EditRect().right, f.edit->ClientWidth());
  EXPECT_EQ(f.edit->EditRect().bottom, f.edit->ClientHeight());
}

// A flat edit draws the system's bars flat: when it is inactive, and when focused with
// FlatFocusedScrollBars.
TEST(HueEdit, FlatSystemScrollBarsGolden) {
  EditForm f(true, 150, 70);
  f.edit->SetUseCustomScrollBars(false);
  f.edit->SetScrollBars(ssBoth);
  f.edit->SetFlat(true);
  f.edit->SetText(Rows(u"flat row ", 10) + u"and a long last line past the edge");
  f.edit->SetFlatFocusedScrollBars(true);
  windriver::Pump();
  ASSERT_TRUE(f.edit->Focused());
  ExpectEditGolden(f, "hue_edit_flat_system_bars");
}

TEST(HueEdit, TypingPastTheRightEdgeKeepsTheCaretAtThreeQuarters) {
  EditForm f(false, 120, 24);
  f.edit->SetText(u"");
  f.Type(u"abcdefghijklmnopqrstuvwxyz0123456789");
  const POINT p = f.edit->CharToPoint(f.edit->CaretX(), 0);
  const int width = f.edit->EditRect().right - f.edit->EditRect().left;
  EXPECT_GT(f.edit->HorzOffset(), 0);
  EXPECT_GT(p.x, width / 2);
  EXPECT_LT(p.x, width);
  // A click left of the middle of the first visible character gives HorzOffset.
  int col = 0, line = 0;
  f.edit->PointToChar(POINT{f.edit->LeftMargin() + 1, 5}, col, line);
  EXPECT_EQ(col, f.edit->HorzOffset());
}

TEST(HueEdit, AlignedLinesMapClicksAndCaret) {
  for (TAlignment a : {taCenter, taRightJustify}) {
    EditForm f(true, 200, 60);
    f.edit->SetAlignment(a);
    EXPECT_TRUE(f.edit->WordWrap());
    f.edit->SetText(u"mid");
    const POINT start = f.edit->CharToPoint(0, 0), end = f.edit->CharToPoint(3, 0);
    EXPECT_GT(start.x, 40);  // not at the left edge
    if (a == taRightJustify) {
      EXPECT_GT(end.x, f.edit->EditRect().right - 10);
    }
    // A click on the last character's right half lands after it, on the left half before it.
    int col = 0, line = 0;
    f.edit->PointToChar(POINT{end.x - 1, 5}, col, line);
    EXPECT_EQ(col, 3);
    f.edit->PointToChar(POINT{start.x + 1, 5}, col, line);
    EXPECT_EQ(col, 0);
  }
}

TEST(HueEdit, SystemMenuGreying) {
  EditForm f;
  const auto grayed = [&](UINT id) {
    HMENU m = f.edit->BuildSystemEditMenu();
    const UINT state = GetMenuState(m, id, MF_BYCOMMAND);
    DestroyMenu(m);
    EXPECT_NE(state, 0xFFFFFFFFu) << id;
    return (state & MF_GRAYED) != 0;
  };
  f.edit->SetText(u"hello");
  windriver::SetDesktopClipboard({{"text/plain;charset=utf-8", "x"}});
  windriver::Pump();
  // No selection: Cut, Copy and Delete grey; nothing to undo.
  EXPECT_TRUE(grayed(HueEditMenuCut));
  EXPECT_TRUE(grayed(HueEditMenuCopy));
  EXPECT_TRUE(grayed(HueEditMenuDelete));
  EXPECT_TRUE(grayed(HueEditMenuUndo));
  EXPECT_FALSE(grayed(HueEditMenuPaste));
  EXPECT_FALSE(grayed(HueEditMenuSelectAll));
  f.Type(u"!");
  f.Send(kEmSetSel, 0, static_cast<LPARAM>(-1));
  EXPECT_FALSE(grayed(HueEditMenuCut));
  EXPECT_FALSE(grayed(HueEditMenuUndo));
  EXPECT_TRUE(grayed(HueEditMenuSelectAll));  // everything is selected already
  f.edit->ReadOnly = true;
  EXPECT_TRUE(grayed(HueEditMenuPaste));
}

TEST(HueEdit, SystemMenuCommands) {
  EditForm f;
  f.edit->SetText(u"hello");
  f.Send(WM_COMMAND, HueEditMenuSelectAll);
  EXPECT_EQ(f.edit->GetSelLength(), 5);
  f.Send(WM_COMMAND, HueEditMenuDelete);
  EXPECT_EQ(f.Text(), u"");
  f.Send(WM_COMMAND, HueEditMenuUndo);
  EXPECT_EQ(f.Text(), u"hello");
}

// Runs a step from inside a menu's loop (or after the click when no menu shows).
std::function<void()> gEditMenuStep;
void RunEditMenuStep(HWND h, UINT, UINT_PTR id, DWORD) {
  KillTimer(h, id);
  if (gEditMenuStep) gEditMenuStep();
}

// The right button: the edit menu with UseSystemMenu, the control's own pop-up menu when
// it has one, and with neither only OnMouseDown.
TEST(HueEdit, RightClickMenus) {
  EditForm f;
  f.edit->SetText(u"hello world");
  int downs = 0;
  f.edit->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) { downs += b == mbRight; };
  HWND shown = nullptr;
  const auto rightClick = [&](std::function<void()> inMenu) {
    shown = nullptr;
    gEditMenuStep = [&, inMenu] {
      shown = FindWindowW(u"#32768", nullptr);
      if (shown && inMenu) inMenu();
    };
    SetTimer(f.h(), 7, 30, RunEditMenuStep);
    windriver::Click(f.h(), POINT{20, 10}, windriver::Button::Right);
    windriver::PumpFor(100);
    gEditMenuStep = nullptr;
  };
  rightClick(nullptr);
  EXPECT_FALSE(shown);
  EXPECT_EQ(downs, 1);
  // The edit menu: its Select All chosen by its mnemonic reaches the edit.
  f.edit->UseSystemMenu = true;
  rightClick([] { windriver::PressKey(FindWindowW(u"#32768", nullptr), 'A'); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.edit->GetSelLength(), 11);
  EXPECT_EQ(downs, 2);
  // A pop-up menu of the control wins over the edit menu and knows the edit.
  auto* popup = new TPopupMenu(f.form.get());
  auto* item = new TMenuItem(popup);
  item->SetCaption("&Mine");
  popup->Items()->Add(item);
  TComponent* popupFor = nullptr;
  popup->OnPopup = [&](TObject*) { popupFor = popup->PopupComponent(); };
  f.edit->SetPopupMenu(popup);
  f.edit->SetSelLength(0);
  rightClick([] { windriver::PressKey(FindWindowW(u"#32768", nullptr), VK_ESCAPE); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(popupFor, f.edit);
  EXPECT_EQ(f.edit->GetSelLength(), 0);  // not the edit menu
  EXPECT_EQ(downs, 3);
}

// The control's own pop-up menu opens while the right button is still down, after
// OnMouseDown, and the release opens nothing more; the menu key still opens it.
TEST(HueEdit, OwnPopupMenuOpensOnThePress) {
  EditForm f;
  f.edit->SetText(u"hello");
  auto* popup = new TPopupMenu(f.form.get());
  auto* item = new TMenuItem(popup);
  item->SetCaption("&Mine");
  popup->Items()->Add(item);
  std::vector<std::string> order;
  popup->OnPopup = [&](TObject*) { order.push_back("popup"); };
  f.edit->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) {
    if (b == mbRight) order.push_back("down");
  };
  f.edit->SetPopupMenu(popup);
  const auto closeMenuSoon = [&] {
    gEditMenuStep = [] {
      if (HWND menu = FindWindowW(u"#32768", nullptr)) windriver::PressKey(menu, VK_ESCAPE);
    };
    SetTimer(f.h(), 7, 30, RunEditMenuStep);
  };
  closeMenuSoon();
  windriver::MouseDown(f.h(), POINT{20, 10}, windriver::Button::Right);
  windriver::PumpFor(100);
  EXPECT_EQ(order, (std::vector<std::string>{"down", "popup"}));
  EXPECT_NE(GetCapture(), f.h());
  closeMenuSoon();
  windriver::MouseUp(f.h(), POINT{20, 10}, windriver::Button::Right);
  windriver::PumpFor(100);
  EXPECT_EQ(order.size(), 2u);
  closeMenuSoon();
  f.Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.h()), -1);
  windriver::PumpFor(100);
  EXPECT_EQ(order.size(), 3u);
  KillTimer(f.h(), 7);
  gEditMenuStep = nullptr;
}

// The control against a plain string: typing (pairs included), Backspace, Delete,
// Enter, selections and undo through the window's messages, wrapped and not.
TEST(HueEdit, RandomEditingThroughTheControl) {
  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap);
    EditForm f(true, 90, 200);
    f.edit->SetWordWrap(wrap);
    f.edit->SetText(u"");
    std::u16string oracle;
    std::vector<std::u16string> history;
    std::mt19937 rng(wrap ? 85 : 86);
    const auto index = [&](POINT p) { return f.edit->Lines()->CharIndexOf(p.x, p.y); };
    const auto boundaries = [&] {
      std::vector<int> r;
      for (size_t i = 0; i <= oracle.size(); ++i) {
        if (i > 0 && i < oracle.size() && oracle[i - 1] == u'\r' && oracle[i] == u'\n') continue;
        if (i > 0 && i < oracle.size() && oracle[i] >= 0xDC00 && oracle[i] <= 0xDFFF) continue;
        r.push_back(static_cast<int>(i));
      }
      return r;
    };
    // The selected range (or the caret) as indexes.
    const auto range = [&](int& a, int& b) {
      if (f.edit->HasSelection()) {
        a = index(f.edit->SelStartPos());
        b = index(f.edit->SelEndPos());
      } else {
        a = b = f.edit->GetSelStart();
      }
    };
    std::string lastOp, trail;
    for (int step = 0; step < 300; ++step) {
      const int op = static_cast<int>(rng() % 12);
      int a = 0, b = 0;
      range(a, b);
      const std::u16string before = oracle;
      bool recorded = true;
      if (op < 4) {
        static const std::u16string chars[] = {u"a", u" ", u"\u00e9", u"\U0001F600", u"w"};
        const std::u16string c = chars[rng() % 5];
        lastOp = "type";
        for (char16_t unit : c) f.edit->Perform(WM_CHAR, unit, 0);
        oracle = oracle.substr(0, static_cast<size_t>(a)) + c + oracle.substr(static_cast<size_t>(b));
      } else if (op == 4 && !(a == b && a == 0)) {
        lastOp = "backspace";
        f.edit->Perform(WM_KEYDOWN, VK_BACK, 0);
        if (a == b) {
          const int n =
              (a >= 2 &&
               (oracle[static_cast<size_t>(a - 1)] == u'\n' ||
                (oracle[static_cast<size_t>(a - 1)] >= 0xDC00 && oracle[static_cast<size_t>(a - 1)] <= 0xDFFF)))
              ? 2
              : 1;
          oracle.erase(static_cast<size_t>(a - n), static_cast<size_t>(n));
        } else {
          oracle.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
        }
      } else if (op == 5) {
        lastOp = "delete";
        f.edit->Perform(WM_KEYDOWN, VK_DELETE, 0);
        if (a != b) {
          oracle.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
        } else if (a < static_cast<int>(oracle.size())) {
          const char16_t c = oracle[static_cast<size_t>(a)];
          oracle.erase(static_cast<size_t>(a), (c == u'\r' || (c >= 0xD800 && c <= 0xDBFF)) ? 2 : 1);
        } else {
          recorded = false;
        }
      } else if (op == 6) {
        lastOp = "enter";
        int para = 0, offset = 0;
        f.edit->Lines()->DisplayToParagraph(f.edit->CaretX(), f.edit->CaretY(), offset, para);
        // At the start of a continuation line an empty line goes in as well.
        const bool split = a == b && f.edit->CaretX() == 0 && offset > 0;
        f.edit->Perform(WM_KEYDOWN, VK_RETURN, 0);
        oracle = oracle.substr(0, static_cast<size_t>(a)) + (split ? u"\r\n\r\n" : u"\r\n") +
            oracle.substr(static_cast<size_t>(b));
      } else if (op < 10) {
        const std::vector<int> bs = boundaries();
        const int x = bs[rng() % bs.size()], y = op == 7 ? x : bs[rng() % bs.size()];
        lastOp = "select";
        f.Send(kEmSetSel, static_cast<WPARAM>(x), y);
        recorded = false;
      } else if (!history.empty()) {
        lastOp = "undo";
        f.Send(kEmUndo);
        oracle = history.back();
        history.pop_back();
        recorded = false;
      } else {
        recorded = false;
      }
      if (recorded) history.push_back(before);  // one undo step per recorded edit, even one that changed nothing
      trail += lastOp + "(" + std::to_string(a) + "," + std::to_string(b) + ") ";
      ASSERT_EQ(f.Text(), oracle) << "step " << step << " after " << trail << " on " << WideToAnsi(before);
    }
  }
}

// Opens a handle for every class and records the edit parts and states drawn.
class EditThemes : public ThemeProvider {
public:
  BOOL IsThemeActive() override { return 1; }
  HTHEME OpenThemeData(HWND, const std::u16string& classList) override {
    classes.push_back(classList);
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(0x4000 + classes.size()));
  }
  HRESULT CloseThemeData(HTHEME) override { return S_OK; }
  HRESULT DrawThemeBackground(HTHEME, HDC, int part, int state, const RECT*, const RECT*) override {
    drawn.push_back({part, state});
    return S_OK;
  }
  std::vector<std::u16string> classes;
  std::vector<std::pair<int, int>> drawn;
};

TEST(HueEdit, ThemedBackgroundStates) {
  EditThemes themes;
  ThemeProvider* previous = SetThemeProvider(&themes);
  BindThemeLibrary();
  {
    EditForm f;
    ASSERT_TRUE(f.edit->IsThemeApplied());
    const auto stateDrawn = [&](int state) {
      themes.drawn.clear();
      RedrawWindow(f.h(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      windriver::Pump();
      return std::find(themes.drawn.begin(), themes.drawn.end(), std::pair<int, int>{1, state}) != themes.drawn.end();
    };
    EXPECT_TRUE(stateDrawn(5));  // focused
    EXPECT_NE(std::find(themes.drawn.begin(), themes.drawn.end(), std::pair<int, int>{0, 0}), themes.drawn.end());
    f.edit->ReadOnly = true;
    EXPECT_TRUE(stateDrawn(6));
    f.edit->SetEnabled(false);
    EXPECT_TRUE(stateDrawn(4));  // disabled wins
  }
  SetThemeProvider(previous);
  BindThemeLibrary();
}

// A theme that paints: the frame (part 0) dark blue, the text part (1) pale yellow.
class PaintingEditThemes : public EditThemes {
public:
  HRESULT DrawThemeBackground(HTHEME t, HDC dc, int part, int state, const RECT* r, const RECT* clip) override {
    EditThemes::DrawThemeBackground(t, dc, part, state, r, clip);
    HBRUSH b = CreateSolidBrush(part == 0 ? RGB(20, 40, 160) : RGB(255, 250, 210));
    FillRect(dc, r, b);
    DeleteObject(b);
    return S_OK;
  }
};

// The themed frame covers the border but neither the text nor the system's scroll bars.
TEST(HueEdit, ThemedFrame) {
  PaintingEditThemes themes;
  ThemeProvider* previous = SetThemeProvider(&themes);
  BindThemeLibrary();
  {
    EditForm f(false, 120, 24);
    ASSERT_TRUE(f.edit->IsThemeApplied());
    f.edit->SetText(u"themed");
    windriver::Pump();
    RedrawWindow(f.h(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    windriver::Pump();
    HBITMAP shot = windriver::Capture(f.h());
    ASSERT_TRUE(shot);
    EXPECT_TRUE(goldens::Matches(shot, "hue_edit_themed_frame", 8, 60));
    DeleteObject(shot);
  }
  {
    EditForm f(true, 140, 70);
    f.edit->SetUseCustomScrollBars(false);
    f.edit->SetScrollBars(ssBoth);
    f.edit->SetText(Rows(u"themed row ", 10));
    windriver::Pump();
    ASSERT_NE(GetWindowLongPtrW(f.h(), GWL_STYLE) & WS_VSCROLL, 0);
    RedrawWindow(f.h(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    windriver::Pump();
    HBITMAP shot = windriver::Capture(f.h());
    ASSERT_TRUE(shot);
    EXPECT_TRUE(goldens::Matches(shot, "hue_edit_themed_frame_system_bars", 8, 60));
    // The middle of the vertical bar is not frame colour.
    RECT wr{};
    GetWindowRect(f.h(), &wr);
    const POINT o = f.edit->ClientOrigin();
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, shot);
    const int x = o.x - wr.left + f.edit->ClientWidth() + GetSystemMetrics(SM_CXVSCROLL) / 2;
    const int y = o.y - wr.top + f.edit->ClientHeight() / 2;
    EXPECT_NE(GetPixel(mem, x, y), RGB(20, 40, 160));
    EXPECT_EQ(GetPixel(mem, 0, y), RGB(20, 40, 160));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(shot);
  }
  SetThemeProvider(previous);
  BindThemeLibrary();
}

// ---------------------------------------------------------------------------------
// Goldens

void ExpectEditGolden(EditForm& f, const std::string& name) {
  windriver::Pump();
  RedrawWindow(f.h(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(f.h());
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, name, 8, 60));
  DeleteObject(shot);
}

TEST(HueEdit, Goldens) {
  {
    // Right to left with Latin lines: each line reads left to right as a Latin run does,
    // a selection over three lines lying on the characters it covers (from the middle of
    // the first line, all of the second, the start of the third).
    EditForm f(true, 160, 90);
    f.edit->SetRTLContent(true);
    f.edit->SetText(u"first line\r\nsecond line\r\nthird line\r\nfourth");
    f.edit->SetFocus();
    windriver::Pump();
    f.edit->SetSelStart(3);
    f.edit->SetSelLength(25);
    ExpectEditGolden(f, "hue_edit_rtl_selection");
  }
  {
    EditForm f(true, 160, 90);
    f.edit->SetText(u"first line\r\nsecond line\r\nthird line\r\nfourth");
    f.edit->SetCaret(3, 0);
    f.edit->SetSelStart(3);
    f.edit->SetSelLength(25);
    ExpectEditGolden(f, "hue_edit_multiline_selection");
    // Another control takes the focus: HideSelection hides the highlight, off keeps it.
    auto* other = new THueEdit(f.form.get());
    other->SetParent(f.form.get());
    other->SetBounds(10, 120, 50, 20);
    other->SetFocus();
    windriver::Pump();
    ASSERT_FALSE(f.edit->Focused());
    ExpectEditGolden(f, "hue_edit_selection_unfocused_hidden");
    f.edit->SetHideSelection(false);
    ExpectEditGolden(f, "hue_edit_selection_unfocused_shown");
  }
  {
    // Single-line: the selection's highlight over "ngle" of a focused edit.
    EditForm f(false, 120, 24);
    f.edit->SetText(u"single line");
    f.edit->SetFocus();
    windriver::Pump();
    f.edit->SetSelStart(2);
    f.edit->SetSelLength(4);
    ExpectEditGolden(f, "hue_edit_single_selection");
  }
  {
    EditForm f(true, 160, 60);
    f.edit->SetAlignment(taCenter);
    f.edit->SetText(u"centred\r\ntwo lines");
    ExpectEditGolden(f, "hue_edit_centred");
  }
  {
    EditForm f(false, 120, 24);
    f.edit->SetText(u"ab\tc");
    ExpectEditGolden(f, "hue_edit_tab_blanks");
    f.edit->SetPasswordChar(u"*");
    ExpectEditGolden(f, "hue_edit_password_tab");
  }
  {
    EditForm f(false, 120, 24);
    f.edit->SetText(u"disabled");
    f.edit->SetEnabled(false);
    ExpectEditGolden(f, "hue_edit_disabled");
    f.edit->SetChangeDisabledText(true);
    ExpectEditGolden(f, "hue_edit_disabled_gray");
  }
  {
    // Every inactive border type, one flat edit each, beside a focused one.
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(60, 60, 400, 300);
    form->SetColor(RGB(230, 230, 230));
    for (int t = 0; t <= fbtColorLineBorder; ++t) {
      auto* e = new THueEdit(form.get());
      e->SetParent(form.get());
      e->AutoSize = false;
      e->SetBounds(10 + (t % 3) * 125, 10 + (t / 3) * 40, 115, 26);
      e->SetFlat(true);
      e->SetInactiveBorderType(static_cast<THueFlatBorderType>(t));
      e->SetLineBorderInactiveColor(RGB(200, 0, 0));
      e->SetText(u"type " + std::u16string(1, static_cast<char16_t>(u'A' + t)));
    }
    auto* focused = new THueEdit(form.get());
    focused->SetParent(form.get());
    focused->AutoSize = false;
    focused->SetBounds(10, 215, 115, 26);
    focused->SetFlat(true);
    focused->SetActiveBorderType(fbtRaised);
    form->Show();
    windriver::Pump();
    focused->SetFocus();
    windriver::Pump();
    RedrawWindow(form->Handle(), nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    windriver::Pump();
    HBITMAP shot = windriver::Capture(form->Handle());
    ASSERT_TRUE(shot);
    EXPECT_TRUE(goldens::Matches(shot, "hue_edit_flat_border_types", 8, 200));
    DeleteObject(shot);
  }
  {
    EditForm f(false, 120, 24);
    f.edit->SetText(u"flat");
    f.edit->SetFlat(true);
    f.edit->SetActiveBorderType(fbtColorLineBorder);
    f.edit->SetLineBorderActiveColor(RGB(0, 0, 200));
    ExpectEditGolden(f, "hue_edit_flat_active_line");
    f.edit->SetBorderSides({ebsLeft, ebsRight, ebsBottom});
    ExpectEditGolden(f, "hue_edit_flat_no_top");
  }
  {
    EditForm f(false, 120, 24);
    TBitmap tile;
    tile.SetSize(6, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x)
        tile.Canvas()->SetPixel(x, y, (x + y) % 6 < 3 ? RGB(255, 240, 200) : RGB(220, 240, 255));
    f.edit->SetBackground(&tile);
    f.edit->SetUseBackground(true);
    f.edit->SetText(u"tiled");
    ExpectEditGolden(f, "hue_edit_tiled");
    f.edit->SetUseBackground(false);
    f.form->SetColor(RGB(0, 150, 0));
    f.edit->SetTransparent(true);
    ExpectEditGolden(f, "hue_edit_transparent");
  }
  {
    EditForm f(true, 150, 70);
    f.edit->SetScrollBars(ssBoth);
    f.edit->SetText(Rows(u"row of text number ", 12));
    ExpectEditGolden(f, "hue_edit_own_scroll_bars");
  }
}

}  // namespace
