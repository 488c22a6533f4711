// The "RichEdit20W"/"RichEdit20A" classes and the framework's TCustomRichEdit: display
// lines, formats, undo, notifications, links clicked through the window system, the
// drawn look, printing to PDF (read back with pdfinfo and pdftotext), and the line list.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Printers.h"
#include "platform/gui/RichEdit.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/gui/WindowTestSupport.h"

using namespace wintest;

namespace {

// Drives rich edit windows through real messages and checks the text, selection, formats and
// notifications that come back. RichWindow makes a bare control whose parent records WM_NOTIFY
// codes, link clicks and EN_CHANGE counts, while RichControl wraps the framework's TRichEdit and
// counts its events. The small helpers turn messages into plain strings and ranges, with positions
// in UTF-16 units and a paragraph break counted as one. Input and drawing pass through the message
// queue, so tests pump it before they look at the result. Recorded notes build up within a test
// and are cleared before a step that expects an exact list.
std::u16string RichTextOf(HWND h) {
  std::u16string t(static_cast<size_t>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0)) + 1, u'\0');
  t.resize(static_cast<size_t>(SendMessageW(h, WM_GETTEXT, t.size(), reinterpret_cast<LPARAM>(t.data()))));
  return t;
}

// The buffer size comes from b - a plus one unit for the terminator, so both ends must be real
// offsets with b not below a; an end of -1 for "to the last character" does not work here. The
// count returned by the message trims the terminator off again.
std::u16string RichRange(HWND h, LONG a, LONG b) {
  std::u16string t(static_cast<size_t>(b - a) + 1, u'\0');
  TEXTRANGEW tr;
  tr.chrg = CHARRANGE{a, b};
  tr.lpstrText = t.data();
  t.resize(static_cast<size_t>(SendMessageW(h, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr))));
  return t;
}

CHARRANGE RichSel(HWND h) {
  CHARRANGE r;
  SendMessageW(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

// Tests also pass positions far past the end, such as 100 in a text of three letters, to put the
// caret at the end of the text.
void RichSelect(HWND h, LONG a, LONG b) {
  CHARRANGE r{a, b};
  SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

// Collects what the command writes to standard output. The exit status is dropped and a pipe that
// cannot be opened gives an empty string, so callers can judge only by the text.
std::string PrintShell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Fixture for the raw window class. The parent's answers are set up before the control is created,
// so nothing the control sends goes unrecorded.
class RichWindow : public ::testing::Test {
protected:
  void SetUp() override {
    Clear();
    form = Make("Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 360, 240);
    // Records each notification code in order of arrival, whatever it is, so comparing the whole
    // list also proves that nothing else was sent.
    TheLog().answers[{form, WM_NOTIFY}] = [this](HWND, WPARAM, LPARAM l) -> LRESULT {
      const auto* hdr = reinterpret_cast<const NMHDR*>(l);
      notes.push_back(hdr->code);
      if (hdr->code == EN_LINK) {
        // NMHDR is the first member of ENLINK, so the same pointer can be read as the larger
        // structure once the code says EN_LINK. Mouse moves are left out because their number
        // depends on how the pointer reaches the link.
        const auto* e = reinterpret_cast<const ENLINK*>(l);
        if (e->msg != WM_MOUSEMOVE)
          links.push_back({e->msg, RichRange(e->nmhdr.hwndFrom, e->chrg.cpMin, e->chrg.cpMax)});
      }
      // A nonzero answer to EN_PROTECTED forbids the edit and zero lets it happen; the other codes
      // get 0.
      return hdr->code == EN_PROTECTED ? refuseProtected : 0;
    };
    // EN_CHANGE arrives as WM_COMMAND with its code in the high word, not as WM_NOTIFY, so it has
    // a counter of its own and does not appear in notes.
    TheLog().answers[{form, WM_COMMAND}] = [this](HWND, WPARAM w, LPARAM) -> LRESULT {
      if (HIWORD(w) == EN_CHANGE) ++changes;
      return 0;
    };
    // The library must be loaded first, because loading it is what makes the RichEdit20 window
    // classes available to CreateWindowExW.
    ASSERT_NE(LoadRichEditLibrary(u"RICHED20.DLL"), nullptr);
    // ES_NOHIDESEL keeps the selection drawn without the focus, which the captured look relies on.
    // For a child window the menu argument carries the control id, here 5.
    rich = CreateWindowExW(WS_EX_CLIENTEDGE, u"RichEdit20W", u"",
                           WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL | ES_NOHIDESEL, 10, 10, 320, 180, form,
                           reinterpret_cast<HMENU>(5), nullptr, nullptr);
    ASSERT_NE(rich, nullptr);
    windriver::Pump();
  }
  void TearDown() override { DestroyQuietly(form); }

  HWND form = nullptr, rich = nullptr;
  std::vector<UINT> notes;
  std::vector<std::pair<UINT, std::u16string>> links;
  int changes = 0;
  // Refuses by default; a test sets it to 0 to let protected text be changed.
  LRESULT refuseProtected = 1;
};

TEST_F(RichWindow, LineQueriesCountDisplayLines) {
  SetWindowTextW(rich, u"first\r\nsecond paragraph\rthird");
  EXPECT_EQ(RichTextOf(rich), u"first\rsecond paragraph\rthird");  // one unit per break
  struct Case {
    int line;
    LRESULT index, length;
    std::u16string getLine;
  };
  const Case cases[] = {{0, 0, 5, u"first\r"}, {1, 6, 16, u"second paragraph\r"}, {2, 23, 5, u"third"}};
  EXPECT_EQ(SendMessageW(rich, EM_GETLINECOUNT, 0, 0), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SendMessageW(rich, EM_LINEINDEX, static_cast<WPARAM>(c.line), 0), c.index);
    // EM_LINELENGTH takes a character position, not a line number, so the line's start index is
    // passed. The break is not counted: 5 for "first".
    EXPECT_EQ(SendMessageW(rich, EM_LINELENGTH, static_cast<WPARAM>(c.index), 0), c.length);
    EXPECT_EQ(SendMessageW(rich, EM_EXLINEFROMCHAR, 0, c.index + 1), c.line);
    char16_t buf[64] = {};
    // EM_GETLINE reads the buffer's capacity from its first unit, so this must be set before the
    // call. The result need not be terminated, so the string is built from the returned count,
    // which does include the break: 6 for "first\r".
    buf[0] = 64;
    auto n = SendMessageW(rich, EM_GETLINE, static_cast<WPARAM>(c.line), reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::u16string(buf, static_cast<size_t>(n)), c.getLine);
  }
  // Lines are numbered 0 to 2, so 3 is the first number with no line.
  EXPECT_EQ(SendMessageW(rich, EM_LINEINDEX, 3, 0), -1);
  // A paragraph too long for the width wraps into display lines of its own.
  std::u16string longText = u"word " + std::u16string(40, u'w') + u" tail words that go on and on past the edge";
  SetWindowTextW(rich, longText.c_str());
  EXPECT_GT(SendMessageW(rich, EM_GETLINECOUNT, 0, 0), 1);
  // A final CR leaves an empty last line.
  SetWindowTextW(rich, u"a\r");
  EXPECT_EQ(SendMessageW(rich, EM_GETLINECOUNT, 0, 0), 2);
  // Position 2 lies after the "a" and its break, on the empty last line.
  EXPECT_EQ(SendMessageW(rich, EM_LINELENGTH, 2, 0), 0);
  GETTEXTLENGTHEX g;
  // With this flag each break counts as CR and LF, so the stored two units are reported as three.
  g.flags = GTL_USECRLF;
  EXPECT_EQ(SendMessageW(rich, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&g), 0), 3);
}

TEST_F(RichWindow, CharacterAndParagraphFormats) {
  SetWindowTextW(rich, u"one two three\rsecond");
  // Positions 4 to 7 cover "two"; "three" runs from 8 to 13 and the second paragraph starts at 14.
  RichSelect(rich, 4, 7);
  CHARFORMAT2W cf;
  // Only the attributes named in the mask are applied, so a field filled in without its bit would
  // be ignored.
  cf.dwMask = CFM_BOLD | CFM_COLOR | CFM_FACE | CFM_SIZE;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = RGB(200, 0, 0);
  std::u16string face = u"Courier New";
  std::copy(face.begin(), face.end(), cf.szFaceName);
  // Heights are in twips, a twentieth of a point, so 240 is 12 points.
  cf.yHeight = 240;
  SendMessageW(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  CHARFORMAT2W got;
  SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_TRUE(got.dwMask & CFM_BOLD);
  // Giving an explicit colour must also clear the automatic colour bit, otherwise crTextColor
  // would not be the colour in use.
  EXPECT_EQ(got.dwEffects & (CFE_BOLD | CFE_AUTOCOLOR), CFE_BOLD);
  EXPECT_EQ(got.crTextColor, RGB(200, 0, 0));
  EXPECT_EQ(std::u16string(got.szFaceName), face);
  EXPECT_EQ(got.yHeight, 240);
  // A selection across formats leaves the differing bits out of the mask.
  RichSelect(rich, 2, 6);
  // Positions 2 to 6 hold "e tw": two units in the old format and two in bold Courier New, so
  // neither weight nor face has a single answer.
  SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_FALSE(got.dwMask & CFM_BOLD);
  EXPECT_FALSE(got.dwMask & CFM_FACE);
  // SCF_WORD on an empty selection formats the word around it.
  RichSelect(rich, 10, 10);
  CHARFORMAT2W it;
  it.dwMask = CFM_ITALIC;
  it.dwEffects = CFE_ITALIC;
  SendMessageW(rich, EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&it));
  // The caret at 10 was inside "three", so the whole range 8 to 13 is read to show that the format
  // reached both ends of the word.
  RichSelect(rich, 8, 13);
  SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_TRUE((got.dwMask & CFM_ITALIC) && (got.dwEffects & CFE_ITALIC));
  // The default format follows into text that had it.
  CHARFORMAT2W def;
  def.dwMask = CFM_SIZE;
  def.yHeight = 300;
  SendMessageW(rich, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&def));
  // "one" was never given a format of its own, so it shows the new default height of 300 twips, or
  // 15 points.
  RichSelect(rich, 0, 3);
  SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.yHeight, 300);
  // Paragraph formats go to the selection's paragraphs; tabs keep their count.
  RichSelect(rich, 15, 16);
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_TABSTOPS | PFM_NUMBERING;
  pf.wAlignment = PFA_CENTER;
  pf.dxStartIndent = 360;
  pf.wNumbering = PFN_BULLET;
  // A value is given to the fourth stop, the one that would be lost if fewer than cTabCount stops
  // were kept.
  pf.cTabCount = 4;
  pf.rgxTabs[3] = 1440;
  SendMessageW(rich, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
  PARAFORMAT2 back;
  SendMessageW(rich, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(back.wAlignment, PFA_CENTER);
  EXPECT_EQ(back.dxStartIndent, 360);
  EXPECT_EQ(back.wNumbering, PFN_BULLET);
  EXPECT_EQ(back.cTabCount, 4);
  EXPECT_EQ(back.rgxTabs[3], 1440);
  // The first paragraph was outside the selection and must still be left aligned.
  RichSelect(rich, 0, 0);
  SendMessageW(rich, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(back.wAlignment, PFA_LEFT);
}

TEST_F(RichWindow, UndoLimitsAndTextMode) {
  SetFocus(rich);
  windriver::Pump();
  struct Case {
    const char* name;
    WPARAM limit;
    int undos;  // successful EM_UNDOs after three separate edits
  };
  for (const Case& c : {Case{"limit 1", 1, 1}, Case{"limit 2", 2, 2}, Case{"limit 100", 100, 3}}) {
    SCOPED_TRACE(c.name);
    // Setting the whole text is not an undo step of its own: with a limit of 100 exactly three
    // undos succeed, the three insertions below.
    SetWindowTextW(rich, u"");
    EXPECT_EQ(SendMessageW(rich, EM_SETUNDOLIMIT, c.limit, 0), static_cast<LRESULT>(c.limit));
    for (const char16_t* t : {u"a", u"b", u"c"}) {
      // Moving the caret to the end before each insertion keeps the letters in order and the edits
      // separate. The TRUE passed next makes each replacement undoable.
      RichSelect(rich, 100, 100);
      SendMessageW(rich, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(t));
    }
    int n = 0;
    while (SendMessageW(rich, EM_UNDO, 0, 0)) ++n;
    EXPECT_EQ(n, c.undos);
    // Each undo removes the last letter left: a limit of 1 leaves "ab", 2 leaves "a", and 100
    // leaves nothing.
    EXPECT_EQ(RichTextOf(rich), std::u16string(u"abc").substr(0, 3 - static_cast<size_t>(c.undos)));
    EXPECT_TRUE(SendMessageW(rich, EM_CANREDO, 0, 0));
  }
  // The mode changes only while the control is empty.
  SetWindowTextW(rich, u"x");
  // A nonzero answer means the mode was refused, zero that it was taken.
  EXPECT_NE(SendMessageW(rich, EM_SETTEXTMODE, TM_PLAINTEXT, 0), 0);
  SetWindowTextW(rich, u"");
  EXPECT_EQ(SendMessageW(rich, EM_SETTEXTMODE, TM_PLAINTEXT | TM_SINGLELEVELUNDO, 0), 0);
  // The reply also carries bits for the other mode groups, so only the two that were set are
  // compared.
  EXPECT_EQ(SendMessageW(rich, EM_GETTEXTMODE, 0, 0) & (TM_PLAINTEXT | TM_SINGLELEVELUNDO),
            static_cast<LRESULT>(TM_PLAINTEXT | TM_SINGLELEVELUNDO));
  // Plain text keeps one format: RTF set into it is text without its formats.
  SETTEXTEX st;
  // Code page 1200 is UTF-16, which tells the control how to read the text pointer; a narrow
  // string needs another code page.
  st.codepage = 1200;
  SendMessageW(rich, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
               reinterpret_cast<LPARAM>(u"{\\rtf1 {\\b bold} plain}"));
  EXPECT_EQ(RichTextOf(rich), u"bold plain");
  // WM_SETTEXT takes any text as it is.
  SetWindowTextW(rich, u"{\\rtf1 {\\b bold}}");
  EXPECT_EQ(RichTextOf(rich), u"{\\rtf1 {\\b bold}}");
  SendMessageW(rich, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
               reinterpret_cast<LPARAM>(u"{\\rtf1 {\\b bold} plain}"));
  // "bold plain" is ten units. The bold bit in the mask shows that the whole range agrees, and the
  // clear effect bit shows that it agrees on not bold.
  RichSelect(rich, 0, 10);
  CHARFORMAT2W got;
  SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_TRUE((got.dwMask & CFM_BOLD) && !(got.dwEffects & CFE_BOLD));
}

TEST_F(RichWindow, NotificationsFollowTheEventMask) {
  // The caret starts at 0, so the insertion gives "xabc" and the selection then covers the "x".
  // All of this happens with an event mask of 0.
  SetWindowTextW(rich, u"abc");
  SendMessageW(rich, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"x"));
  RichSelect(rich, 0, 1);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(notes.empty());
  // The call returns the previous mask, which is 0 in a new control.
  EXPECT_EQ(SendMessageW(rich, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED | ENM_REQUESTRESIZE), 0);
  EXPECT_EQ(SendMessageW(rich, EM_GETEVENTMASK, 0, 0), ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED | ENM_REQUESTRESIZE);
  SendMessageW(rich, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"y"));
  EXPECT_EQ(changes, 1);
  // The exact list also shows that no resize request was sent, though its bit is on: swapping "x"
  // for "y" leaves the height as it was.
  EXPECT_EQ(notes, std::vector<UINT>{EN_SELCHANGE});
  notes.clear();
  // Protected text: the parent refuses, then allows.
  RichSelect(rich, 0, 2);
  CHARFORMAT2W cf;
  cf.dwMask = CFM_PROTECTED;
  cf.dwEffects = CFE_PROTECTED;
  SendMessageW(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  // Selecting and formatting can send notes of their own, so the list is emptied again just before
  // the refused edit.
  notes.clear();
  SendMessageW(rich, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"Z"));
  EXPECT_EQ(RichTextOf(rich), u"yabc");
  // The refused edit sends the question and nothing more; the selection stays on "ya", so the
  // second try below replaces those same two letters.
  EXPECT_EQ(notes, std::vector<UINT>{EN_PROTECTED});
  refuseProtected = 0;
  SendMessageW(rich, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"Z"));
  EXPECT_EQ(RichTextOf(rich), u"Zbc");
  notes.clear();
  // Asks for the size notification directly, without any change to the text.
  SendMessageW(rich, EM_REQUESTRESIZE, 0, 0);
  EXPECT_EQ(notes, std::vector<UINT>{EN_REQUESTRESIZE});
  // Kept options answer back; the OLE messages answer 0.
  SendMessageW(rich, EM_SETLANGOPTIONS, 0, IMF_AUTOKEYBOARD);
  EXPECT_EQ(SendMessageW(rich, EM_GETLANGOPTIONS, 0, 0), IMF_AUTOKEYBOARD);
  EXPECT_EQ(SendMessageW(rich, EM_SETEDITSTYLE, 0x40, 0x40), 0x40);
  EXPECT_EQ(SendMessageW(rich, EM_SETOLECALLBACK, 0, 0), 0);
  EXPECT_EQ(SendMessageW(rich, EM_GETOLEINTERFACE, 0, 0), 0);
  // "Zbc" already holds three units, so just two of the six that follow fit under the limit of 5.
  SendMessageW(rich, EM_EXLIMITTEXT, 0, 5);
  SendMessageW(rich, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"123456"));
  EXPECT_EQ(RichTextOf(rich).size(), 5u);
}

TEST_F(RichWindow, ClickingADetectedLinkTellsTheParent) {
  // The event mask and the detection are switched on before the text is set, so the links are
  // found in it and reported.
  SendMessageW(rich, EM_SETEVENTMASK, 0, ENM_LINK);
  SendMessageW(rich, EM_AUTOURLDETECT, TRUE, 0);
  SetWindowTextW(rich, u"Visit http://example.org, or mailto:a@b.c today");
  windriver::Pump();
  POINT at{};
  // This control takes the point in wParam and the character in lParam. Position 10 is the colon
  // in "http:", well inside the link that starts at 6.
  SendMessageW(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 10);
  windriver::Click(rich, POINT{at.x + 2, at.y + 5});
  windriver::Pump();
  ASSERT_GE(links.size(), 2u);
  // The reported range stops before the comma, which belongs to the sentence and not to the
  // address. Only the first and last entries are fixed, so other messages may come between press
  // and release.
  EXPECT_EQ(links[0], (std::pair<UINT, std::u16string>{WM_LBUTTONDOWN, u"http://example.org"}));
  EXPECT_EQ(links.back(), (std::pair<UINT, std::u16string>{WM_LBUTTONUP, u"http://example.org"}));
  // Plain words are no links.
  links.clear();
  // Position 1 is the "i" of "Visit", outside both links.
  SendMessageW(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 1);
  windriver::Click(rich, POINT{at.x + 2, at.y + 5});
  windriver::Pump();
  EXPECT_TRUE(links.empty());
}

TEST_F(RichWindow, TypingSelectingAndTheClipboard) {
  SetFocus(rich);
  windriver::Pump();
  windriver::Type(rich, u"hello world");
  windriver::PressKey(rich, VK_RETURN);
  windriver::Type(rich, u"again");
  windriver::Pump();
  EXPECT_EQ(RichTextOf(rich), u"hello world\ragain");
  // A double click selects the word and the blank after it.
  POINT at{};
  SendMessageW(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 2);
  windriver::DoubleClick(rich, POINT{at.x + 1, at.y + 4});
  windriver::Pump();
  // Position 2 is in "hello", so the selection runs from 0 to 6 with the blank included.
  EXPECT_EQ(RichSel(rich).cpMin, 0);
  EXPECT_EQ(RichSel(rich).cpMax, 6);
  // Bold, cut, pasted at the end: the format travels as RTF.
  CHARFORMAT2W cf;
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  SendMessageW(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  SendMessageW(rich, WM_CUT, 0, 0);
  EXPECT_EQ(RichTextOf(rich), u"world\ragain");
  RichSelect(rich, -1, -1);
  // After the cut, "world", the break and "again" make 11 units, so 11 is the end of the text and
  // the paste goes there.
  RichSelect(rich, 11, 11);
  SendMessageW(rich, WM_PASTE, 0, 0);
  EXPECT_EQ(RichTextOf(rich), u"world\ragainhello ");
  // The pasted "hello " fills 11 to 17; 11 to 16 is the word without its blank.
  RichSelect(rich, 11, 16);
  CHARFORMAT2W got;
  SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_TRUE((got.dwMask & CFM_BOLD) && (got.dwEffects & CFE_BOLD));
  // Shift+Home selects back to the line's start.
  RichSelect(rich, 9, 9);
  windriver::KeyDown(rich, VK_SHIFT, MK_SHIFT);
  windriver::PressKey(rich, VK_HOME, MK_SHIFT);
  windriver::KeyUp(rich, VK_SHIFT, 0);
  windriver::Pump();
  // The second line starts at 6, after "world" and its break, so the selection runs from there to
  // the old caret at 9.
  EXPECT_EQ(RichSel(rich).cpMin, 6);
  EXPECT_EQ(RichSel(rich).cpMax, 9);
  // Selecting is not an undo step, so one undo reaches back past it and takes out the paste.
  SendMessageW(rich, EM_UNDO, 0, 0);
  EXPECT_EQ(RichTextOf(rich), u"world\ragain");
}

TEST_F(RichWindow, ScrollingAndTheClipboardKeptAtTheEnd) {
  std::u16string text;
  // Each line is seven units with its break, 420 in all, so the position 1000 used below is past
  // the end.
  for (int i = 0; i < 60; ++i) text += u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\r";
  SetWindowTextW(rich, text.c_str());
  EXPECT_EQ(SendMessageW(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // The last argument is the number of lines to move down; wParam is for sideways movement.
  SendMessageW(rich, EM_LINESCROLL, 0, 5);
  EXPECT_EQ(SendMessageW(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  SendMessageW(rich, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageW(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // The caret at the end brings the last lines into view.
  RichSelect(rich, 1000, 1000);
  SendMessageW(rich, EM_SCROLLCARET, 0, 0);
  EXPECT_GT(SendMessageW(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 40);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(rich, SB_VERT, &si));
  EXPECT_GT(si.nMax, 0);
  // A window that owns the clipboard asks its parent before it goes.
  HWND second = CreateWindowExW(0, u"RichEdit20W", u"copy me", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 100, 40,
                                form, nullptr, nullptr, nullptr);
  // Copying the whole text makes this second window the clipboard's owner, which is what sets off
  // the notification when it is destroyed. It arrives although no event mask was set on this
  // window.
  SendMessageW(second, EM_SETSEL, 0, -1);
  SendMessageW(second, WM_COPY, 0, 0);
  notes.clear();
  DestroyWindow(second);
  EXPECT_EQ(notes, std::vector<UINT>{EN_SAVECLIPBOARD});
}

TEST_F(RichWindow, AnsiClassTakesUtf8) {
  HWND a = CreateWindowExW(0, u"RichEdit20A", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 200, 100, form,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  // The two bytes D0 AF are one Cyrillic letter in UTF-8, so the text becomes three units.
  SendMessageA(a, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("\xD0\xAF z"));
  EXPECT_EQ(RichTextOf(a), u"\u042F z");
  SendMessageW(a, EM_SETSEL, 0, -1);
  char buf[16] = {};
  // The count is in bytes: two for the letter and one each for the blank and "z".
  EXPECT_EQ(SendMessageA(a, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buf)), 4);
  EXPECT_EQ(std::string(buf), "\xD0\xAF z");
  DestroyWindow(a);
}

TEST_F(RichWindow, DrawnLook) {
  SendMessageW(rich, EM_AUTOURLDETECT, TRUE, 0);
  SendMessageW(rich, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 240));
  std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}{\\f1 Courier New;}}{\\colortbl ;\\red200\\green0\\blue0;}"
      "\\f0\\fs20 Plain, {\\b bold}, {\\i italic}, {\\ul underlined}, {\\strike struck} and {\\cf1 red}.\\par"
      "\\pard\\qc {\\fs32 Centred big}\\par\\pard{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}\\li360 a bullet\\par"
      "\\pard {\\f1 mono}\\tab tab, http://example.org {\\pict\\pngblip\\picwgoal300\\pichgoal300 00} "
      "\\u1071?\\u1079?\\u1099?\\u1082? \\u-28465?\\u-26869?\\par}";
  SETTEXTEX st;
  // 65001 is UTF-8, matching the narrow string passed below.
  st.codepage = 65001;
  SendMessageW(rich, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st), reinterpret_cast<LPARAM>(rtf.c_str()));
  // Selects "bold", so the picture also covers how a selection is drawn.
  RichSelect(rich, 7, 11);
  windriver::Pump();
  HBITMAP shot = windriver::Capture(form);
  EXPECT_TRUE(goldens::Matches(shot, "richedit_look", 64, 200));
  DeleteObject(shot);
}

// EM_FORMATRANGE lays a page out (and draws it when asked); EM_DISPLAYBAND draws that
// page again into a band.
TEST_F(RichWindow, FormatRangeAndDisplayBand) {
  SetWindowTextW(rich, u"first line\rsecond line\rthird line");
  goldens::Canvas page(400, 200, RGB(255, 255, 255));
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = page.dc();
  // The 30 pixel rows become 450 twips.
  fr.rc = RECT{0, 0, 400 * 15, 30 * 15};  // 96 dpi: 15 twips a pixel; room for two lines
  fr.rcPage = fr.rc;
  fr.chrg = CHARRANGE{0, -1};
  LRESULT next = SendMessageW(rich, EM_FORMATRANGE, 0, reinterpret_cast<LPARAM>(&fr));
  // "first line" and its break take 11 units and "second line" with its break 12, so the third
  // line begins at 23.
  EXPECT_EQ(next, 23);  // the third line starts the next page
  // Counts the pixels that are not white in rows top up to, but not including, bottom, over the
  // left 200 columns.
  auto inked = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 200; ++x) n += GetPixel(page.dc(), x, y) != RGB(255, 255, 255);
    return n;
  };
  EXPECT_EQ(inked(0, 200), 0);  // measured only
  // The band is given in pixels, unlike the twips of the format rectangle: the ink is looked for
  // from row 100 down, and none may appear above it.
  RECT band{0, 100, 400, 200};
  EXPECT_TRUE(SendMessageW(rich, EM_DISPLAYBAND, 0, reinterpret_cast<LPARAM>(&band)));
  EXPECT_EQ(inked(0, 100), 0);
  EXPECT_GT(inked(100, 130), 50);
  fr.chrg = CHARRANGE{static_cast<LONG>(next), -1};
  // The 1 asks for drawing as well as layout. Starting at 23, the ten units of the third line end
  // at 33, the end of the text, so no further page is due.
  EXPECT_EQ(SendMessageW(rich, EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&fr)), 33);
  EXPECT_GT(inked(0, 20), 20);
  // A null range drops the remembered page, so the band call after it has nothing to draw and
  // fails.
  EXPECT_EQ(SendMessageW(rich, EM_FORMATRANGE, 0, 0), 0);
  EXPECT_FALSE(SendMessageW(rich, EM_DISPLAYBAND, 0, reinterpret_cast<LPARAM>(&band)));
}

// A PNG picture in the RTF is drawn with the platform's decoder at its goal size; one
// the decoder cannot read is a frame.
TEST_F(RichWindow, PicturesDrawDecoded) {
  const std::string png =
      "89504e470d0a1a0a0000000d4948445200000004000000040802000000269309290000001049444154789c63f8cfc000470cc47100"
      "ae930ff1d05f239e0000000049454e44ae426082";
  // Each picture counts as one character: "a" is 0, the first picture 1, "b" 2, the second picture
  // 3 and "c" 4. Those are the positions asked for below.
  std::string rtf = "{\\rtf1 a{\\pict\\pngblip\\picw4\\pich4\\picwgoal600\\pichgoal600 " + png +
      "}b{\\pict\\pngblip\\picwgoal600\\pichgoal600 0102}c}";
  SETTEXTEX st;
  st.codepage = 65001;
  SendMessageW(rich, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st), reinterpret_cast<LPARAM>(rtf.c_str()));
  windriver::Pump();
  POINT first{}, second{};
  SendMessageW(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 1);
  SendMessageW(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&second), 3);
  HBITMAP shot = windriver::Capture(rich);
  // 600 twips are 40 pixels; the line is as high as the picture.
  auto count = [&](POINT at, COLORREF c) {
    int n = 0;
    for (int y = at.y; y < at.y + 44; ++y)
      for (int x = at.x; x < at.x + 40; ++x)
        if (goldens::PixelOf(shot, x + 2, y + 2) == c) ++n;
    return n;
  };
  // A filled 40 by 40 picture has 1600 pixels, so 1000 leaves room for small differences in
  // placing.
  EXPECT_GT(count(first, RGB(255, 0, 0)), 1000);
  EXPECT_EQ(count(second, RGB(255, 0, 0)), 0);
  // A one-pixel frame around 40 by 40 has 156 pixels.
  EXPECT_GT(count(second, RGB(0, 0, 0)), 100);  // the frame
  DeleteObject(shot);
}

// ---------------------------------------------------------------------------------
// The framework's rich edit

class RichControl : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 360, 260);
    edit = new TRichEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(8, 8, 320, 200);
    edit->OnChange = [this](TObject*) { ++changes; };
    edit->OnSelectionChange = [this](TObject*) { ++selChanges; };
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    // The form goes here and not in the destructor, because the counters its handlers write to are
    // declared after it and would be destroyed first. Pumping then clears the messages left by the
    // destroyed windows.
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TRichEdit* edit = nullptr;
  int changes = 0, selChanges = 0;
};

TEST_F(RichControl, LinesReadWholeAndCountWithoutTheEmptyLast) {
  std::string longLine(5000, 'x');
  edit->SetWordWrap(false);  // one display line per paragraph
  // A lone LF and a CR LF both end a line. The last break leaves an empty display line in the
  // window, which Count leaves out, so the answer is 3.
  edit->Lines()->SetText("a\nb\r\n" + longLine + "\r\n");
  ASSERT_EQ(edit->Lines()->Count(), 3);
  EXPECT_EQ(edit->Lines()->Strings(0), "a");
  EXPECT_EQ(edit->Lines()->Strings(1), "b");
  EXPECT_EQ(edit->Lines()->Strings(2).size(), 5000u);
  EXPECT_EQ(edit->Lines()->Text(), "a\r\nb\r\n" + longLine + "\r\n");
  edit->Lines()->Clear();
  edit->Lines()->Add("one");
  edit->Lines()->Add("two");
  edit->Lines()->Insert(1, "between");
  edit->Lines()->Put(0, "first");
  edit->Lines()->Delete(2);
  // "one, two" becomes "one, between, two" by the insert, the first line is then replaced, and
  // deleting index 2 takes "two" away.
  EXPECT_EQ(edit->Lines()->Text(), "first\r\nbetween\r\n");
  // Inserting past a missing line does nothing.
  edit->Lines()->Insert(7, "lost");
  EXPECT_EQ(edit->Lines()->Count(), 2);
}

TEST_F(RichControl, AWindowMadeAgainKeepsTextFormatsAndModified) {
  edit->Lines()->SetText("keep me");
  SendMessageW(edit->Handle(), EM_SETSEL, 0, 4);
  CHARFORMAT2W cf;
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  SendMessageW(edit->Handle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  edit->SetModified(true);
  // Handle is asked for afresh after this, since a handle kept from before would name the
  // destroyed window.
  edit->SetHideScrollBars(false);  // a new window
  EXPECT_EQ(edit->WideText(), u"keep me");
  EXPECT_TRUE(edit->Modified());
  SendMessageW(edit->Handle(), EM_SETSEL, 0, 4);
  CHARFORMAT2W got;
  SendMessageW(edit->Handle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_TRUE(got.dwEffects & CFE_BOLD);
  // Plain text drops the formats and keeps the text, both ways.
  edit->SetPlainText(true);
  EXPECT_EQ(edit->WideText(), u"keep me");
  SendMessageW(edit->Handle(), EM_SETSEL, 0, 4);
  SendMessageW(edit->Handle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&got));
  EXPECT_FALSE(got.dwEffects & CFE_BOLD);
  edit->SetPlainText(false);
  EXPECT_EQ(edit->WideText(), u"keep me");
  // Selection in UTF-16 units and the change events.
  changes = selChanges = 0;
  // In "keep me" the word "me" starts at 5 and is two units long.
  edit->SetSelStart(5);
  edit->SetSelLength(2);
  EXPECT_EQ(edit->SelText(), "me");
  edit->SetSelText("you");
  EXPECT_EQ(edit->WideText(), u"keep you");
  // Moving the selection is no change of text, so only the replacement counts here.
  EXPECT_EQ(changes, 1);
  EXPECT_GE(selChanges, 2);
}

// A stream that fails every read.
class BrokenStream : public TStream {
public:
  // The loader's caller should not see this exception type: the test expects it to come out as
  // EOutOfResources.
  std::int64_t Read(void*, std::int64_t) override { throw EReadError("Stream read error"); }
  std::int64_t Write(const void*, std::int64_t Count) override { return Count; }
  // Each seek answers 0, so a rewind seems to work and the failure comes from Read alone.
  std::int64_t Seek(std::int64_t, int) override { return 0; }
};

TEST_F(RichControl, StreamsRetryInTheOtherFormat) {
  TStringStream rtf("{\\rtf1 {\\b rich}}");
  edit->SetPlainText(true);
  edit->Lines()->LoadFromStream(rtf);
  EXPECT_EQ(edit->WideText(), u"{\\rtf1 {\\b rich}}");  // plain text shows the source
  edit->SetPlainText(false);
  TStringStream plain("just text\r\nline");
  edit->Lines()->LoadFromStream(plain);  // not RTF: read again as text
  // The CR LF of the stream is stored as a single CR, as in text set through the window.
  EXPECT_EQ(edit->WideText(), u"just text\rline");
  BrokenStream broken;
  EXPECT_THROW(
      {
        try {
          edit->Lines()->LoadFromStream(broken);
        } catch (const EOutOfResources& e) {
          EXPECT_STREQ(e.what(), "Failed to Load Stream");
          // Thrown on after the message is checked, because EXPECT_THROW passes only if the
          // exception leaves the block.
          throw;
        }
      },
      EOutOfResources);
  TStringStream out;
  edit->Lines()->SaveToStream(out);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // control is in rich mode and saves RTF although its text came from a plain stream.
  EXPECT_EQ(out.DataString().rfind("{\\rtf1", 0), 0u);
}

TEST_F(RichControl, PrintsAsManyPagesAsTheFormatterMakes) {
  // The shell prints the tool's path if it is installed and nothing if not, so a missing tool
  // stops the test here with a clear cause.
  ASSERT_FALSE(PrintShell("command -v pdfinfo").empty());
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "Line " + std::to_string(i) + " of the printed text\r\n";
  edit->Lines()->SetText(text);
  // The process id in the name keeps test runs at the same time from writing to one file.
  std::string file = "/tmp/tagvane_rich_print_" + std::to_string(getpid()) + ".pdf";
  Printer()->SetFileName(file);
  edit->Print("Three pages");
  // The printer object is shared, so the name is cleared for whoever prints next. OutputFile still
  // tells where the finished job went.
  Printer()->SetFileName("");
  EXPECT_EQ(Printer()->OutputFile(), file);
  int pages = edit->PrintedPages();
  EXPECT_GE(pages, 3);
  std::string info = PrintShell("pdfinfo " + file);
  size_t at0 = info.find("Pages:");
  ASSERT_NE(at0, std::string::npos) << info;
  // Skips the six characters of "Pages:"; atoi then passes over the blanks before the number.
  EXPECT_EQ(std::atoi(info.c_str() + at0 + 6), pages) << info;
  EXPECT_NE(info.find("Three pages"), std::string::npos);
  // Every line's text is in the PDF as text, in order.
  std::string pdfText = PrintShell("pdftotext -layout " + file + " -");
  size_t at = 0;
  for (int i = 1; i <= 300; ++i) {
    std::string line = "Line " + std::to_string(i) + " of the printed text";
    at = pdfText.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  std::remove(file.c_str());
}

}  // namespace
