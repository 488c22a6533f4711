// TFxRichEdit: the control's edge cases as a table, links clicked through the window
// system, the content kept across a new window, stream retries and failures, and the
// line breaks of streamed text cut at a block boundary.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "fx/FxRichEd.h"
#include "platform/gui/WindowDriver.h"

namespace {

class FxRich : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 380, 260);
    // The form owns the control and frees it, so the fixture keeps a plain pointer.
    rich = new TFxRichEdit(form.get());
    rich->SetParent(form.get());
    rich->SetBounds(8, 8, 340, 200);
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    // Frees the control too, after which rich must not be used. The pump that follows clears
    // messages left over from the closing windows.
    form.reset();
    windriver::Pump();
  }
  std::u16string WideText() {
    HWND h = rich->Handle();
    // One unit more than the text for the terminating null. GetWindowTextW returns the length
    // without it, and the resize cuts the string to that: for "ab" the buffer is 3 long and the
    // result 2.
    std::u16string t(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, u'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(h, t.data(), static_cast<int>(t.size()))));
    return t;
  }
  std::unique_ptr<TForm> form;
  TFxRichEdit* rich = nullptr;
};

// All blocks share one control, so a setting that would disturb later blocks is put back at the
// end of its own. SCOPED_TRACE names the block in a failure message.
TEST_F(FxRich, EdgeCases) {
  EXPECT_EQ(RichEditVersion(), 3);
  EXPECT_NE(RichEditClipboardFormat(2), 0u);
  {
    SCOPED_TRACE("bold default-coloured font");
    TFont font;
    font.SetStyle(FontStyle(fsBold));
    font.SetColor(clDefault);
    rich->DefAttributes()->Assign(&font);
    EXPECT_EQ(rich->DefAttributes()->Style(), FontStyle(fsBold));
    // clDefault is not kept as such: it reads back as the window text colour.
    EXPECT_EQ(rich->DefAttributes()->Color(), clWindowText);
    rich->DefAttributes()->SetStyle(0);
  }
  {
    SCOPED_TRACE("a LF b");
    rich->Lines()->SetText("a\nb");
    ASSERT_EQ(rich->Lines()->Count(), 2);
    EXPECT_EQ(rich->Lines()->Strings(0), "a");
    EXPECT_EQ(rich->Lines()->Strings(1), "b");
  }
  {
    SCOPED_TRACE("5000-character line");
    // With wrapping on, the long line would be split over several display lines and Strings(0)
    // would no longer hold all of it.
    rich->SetWordWrap(false);
    rich->Lines()->SetText(std::string(5000, 'q') + "\r\nnext");
    EXPECT_EQ(rich->Lines()->Strings(0), std::string(5000, 'q'));
    // Text ends every line with CR LF, so the last line gains a break that the input did not have.
    EXPECT_EQ(rich->Lines()->Text(), std::string(5000, 'q') + "\r\nnext\r\n");
    rich->SetWordWrap(true);
  }
  {
    SCOPED_TRACE("RTF loaded as plain text");
    TStringStream s("{\\rtf1 {\\b x}}");
    // An explicit plain-text format wins over the content: the RTF codes are kept as ordinary
    // characters.
    rich->Lines()->StreamFormat = sfPlainText;
    rich->Lines()->LoadFromStream(s);
    EXPECT_EQ(WideText(), u"{\\rtf1 {\\b x}}");
  }
  {
    SCOPED_TRACE("plain text loaded as rich text");
    TStringStream s("plain\r\ntext");
    // The reverse case: data that is not RTF fails as rich text, and the load still succeeds by
    // taking it as plain text. The window holds the CR LF as a single CR.
    rich->Lines()->StreamFormat = sfRichText;
    rich->Lines()->LoadFromStream(s);
    EXPECT_EQ(WideText(), u"plain\rtext");
    // The next block loads RTF and expects it to be recognised, so the forced format must not
    // stay.
    rich->Lines()->StreamFormat = sfDefault;
  }
  {
    SCOPED_TRACE("PlainText on and off");
    TStringStream s("{\\rtf1 {\\b bold} rest}");
    rich->Lines()->LoadFromStream(s);
    rich->SetPlainText(true);
    EXPECT_EQ(WideText(), u"bold rest");
    rich->SetSelStart(0);
    rich->SetSelLength(4);
    // Switching to plain text has removed the bold from the first word while its characters
    // stayed.
    EXPECT_EQ(rich->SelAttributes()->Style(), 0);
    rich->SetPlainText(false);
    EXPECT_EQ(WideText(), u"bold rest");
  }
  {
    SCOPED_TRACE("UndoLimit 1");
    rich->SetUndoLimit(1);
    rich->Lines()->SetText("");
    for (const char16_t* t : {u"a", u"b"}) {
      // A position past the end puts the caret at the end of the text, so "b" is inserted after
      // "a" as a separate replacement.
      rich->SetSelStart(100);
      SendMessageW(rich->Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(t));
    }
    // Only the last insertion can be undone: the first undo removes "b", the second has nothing
    // left to take back, and "a" remains.
    EXPECT_TRUE(SendMessageW(rich->Handle(), EM_UNDO, 0, 0));
    EXPECT_FALSE(SendMessageW(rich->Handle(), EM_UNDO, 0, 0));
    EXPECT_EQ(WideText(), u"a");
    rich->SetUndoLimit(100);
  }
  {
    SCOPED_TRACE("MaxLength 0");
    rich->SetMaxLength(0);
    // Zero does not forbid typing: the control is given the limit 0xFFFFFF, which is 16777215
    // characters.
    EXPECT_EQ(SendMessageW(rich->Handle(), EM_GETLIMITTEXT, 0, 0), 0xFFFFFF);
  }
  {
    SCOPED_TRACE("Tab 3");
    rich->Lines()->SetText("tabs");
    EXPECT_EQ(rich->Paragraph()->TabCount(), 0);
    // Tab indexes count from zero. Setting index 3 on a paragraph without tabs also creates 0 to
    // 2, hence a count of 4.
    rich->Paragraph()->SetTab(3, 36);
    EXPECT_EQ(rich->Paragraph()->TabCount(), 4);
    EXPECT_EQ(rich->Paragraph()->Tab(3), 36);
  }
  {
    SCOPED_TRACE("numbering raises the left indent");
    rich->Paragraph()->SetNumbering(PFN_BULLET);
    EXPECT_EQ(rich->Paragraph()->LeftIndent(), 10);
    rich->Paragraph()->SetNumbering(0);
    EXPECT_EQ(rich->Paragraph()->LeftIndent(), 0);
  }
}

TEST_F(FxRich, LinkClicksNeedTheSameButtonOnTheSameLink) {
  std::string clicked;
  int clicks = 0;
  rich->OnURLClick = [&](TObject*, const std::string& url, TMouseButton) {
    clicked = url;
    ++clicks;
  };
  rich->Lines()->SetText("go to http://example.org now");
  windriver::Pump();
  POINT at{};
  // This form of the message takes the point in wParam and the character index in lParam. "go to "
  // fills indexes 0 to 5, so 12 is the second slash of the address, well inside the link.
  SendMessageW(rich->Handle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 12);
  // The position is the top left corner of the character; the offset moves the click into its
  // body.
  POINT pt{at.x + 2, at.y + 5};
  windriver::Click(rich->Handle(), pt);
  windriver::Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(clicked, "http://example.org");
  // Left press, right release: no click.
  windriver::MouseDown(rich->Handle(), pt, windriver::Button::Left);
  // The press and release share a place but not a button, so the count has to stay at 1.
  windriver::MouseUp(rich->Handle(), pt, windriver::Button::Right);
  windriver::Pump();
  EXPECT_EQ(clicks, 1);
}

TEST_F(FxRich, ANewWindowKeepsTextFormatsAndModified) {
  TStringStream s("{\\rtf1 {\\b bold} {\\i it}}");
  rich->Lines()->LoadFromStream(s);
  rich->SetModified(true);
  rich->SetSelectionBar(false);  // makes the window again
  EXPECT_EQ(WideText(), u"bold it");
  EXPECT_TRUE(rich->Modified());
  // In "bold it" the bold word covers 0 to 3 and the italic one starts at 5, after the blank; both
  // formats have to survive along with the text.
  rich->SetSelStart(0);
  rich->SetSelLength(4);
  EXPECT_EQ(rich->SelAttributes()->Style(), FontStyle(fsBold));
  rich->SetSelStart(5);
  rich->SetSelLength(2);
  EXPECT_EQ(rich->SelAttributes()->Style(), FontStyle(fsItalic));
  // Modified is tested in both states: set, it was kept above; cleared, it must not become set
  // through a change of the window's settings.
  rich->SetModified(false);
  rich->SetHideScrollBars(false);
  EXPECT_FALSE(rich->Modified());
}

// Fails on each read, so the second attempt at loading can't succeed where the first failed.
class ThrowingConversion : public TConversion {
public:
  int ConvertReadStream(TStream&, char*, int) override { throw EReadError("Stream read error"); }
};

TEST_F(FxRich, AConverterFailingBothReadsFailsTheLoad) {
  rich->Lines()->SetText("kept");
  // The line list takes ownership of the converter; the reset at the end of the test frees it.
  rich->Lines()->Converter = std::make_unique<ThrowingConversion>();
  TStringStream s("anything");
  try {
    rich->Lines()->LoadFromStream(s);
    FAIL() << "no exception";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Failed to Load Stream");
  }
  EXPECT_EQ(WideText(), u"kept");
  rich->Lines()->Converter.reset();
}

// A CR that ends a read block keeps its line break, and so does a final lone CR.
TEST_F(FxRich, CrOnlyBreaksSurviveBlockBoundaries) {
  struct Case {
    const char* name;
    std::string data;
    int lines;
  };
  // 2047 letters and a CR make exactly 2048 bytes, which puts the CR last in its block and a
  // following LF or letter first in the next. The final lone CR ends line "y" and does not count
  // as a third line.
  const Case cases[] = {
      {"cr at the block's end", std::string(2047, 'a') + "\rb", 2},
      {"cr lf across blocks", std::string(2047, 'a') + "\r\nb", 2},
      {"final lone cr", "x\ry\r", 2},
      {"lf only", "x\ny\nz", 3},
  };
  // Without wrapping, the line count is the number of real breaks plus one, however long the
  // letters run.
  rich->SetWordWrap(false);
  rich->Lines()->StreamFormat = sfPlainText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream s(c.data);
    rich->Lines()->LoadFromStream(s);
    EXPECT_EQ(rich->Lines()->Count(), c.lines);
    std::u16string expect;
    for (char ch : c.data) expect += static_cast<char16_t>(ch);
    std::u16string got = WideText();
    // Every break is one CR in the window.
    std::u16string norm;
    for (size_t i = 0; i < expect.size(); ++i) {
      // The CR of a CR LF pair is skipped and its LF then becomes the CR, so "a\r\nb" gives "a\rb"
      // and "x\ny\nz" gives "x\ry\rz". A lone CR is copied as it is.
      if (expect[i] == u'\r' && i + 1 < expect.size() && expect[i + 1] == u'\n') continue;
      norm += expect[i] == u'\n' ? u'\r' : expect[i];
    }
    EXPECT_EQ(got, norm);
  }
  // UTF-16 data with the CR at the block's end too.
  rich->Lines()->StreamMode = TRichStreamModes{smUnicode};
  std::string wide;
  // The length has to be given, as the string would otherwise end at its zero byte. 1023 two-byte
  // letters are 2046 bytes, and the two bytes of the CR fill the block to 2048.
  for (int i = 0; i < 1023; ++i) wide += std::string("a\0", 2);
  wide += std::string("\r\0b\0", 4);
  TStringStream s(wide);
  rich->Lines()->LoadFromStream(s);
  EXPECT_EQ(rich->Lines()->Count(), 2);
}

TEST_F(FxRich, SelectionCaretAndEvents) {
  int sel = 0, changes = 0;
  rich->OnSelectionChange = [&](TObject*) { ++sel; };
  rich->OnChange = [&](TObject*) { ++changes; };
  rich->Lines()->SetText("one\r\ntwo three");
  EXPECT_EQ(changes, 0);  // the whole text set quietly
  TStringList more;
  more.Add("four");
  rich->Lines()->AddStrings(more);
  // Neither setting the text nor adding lines through the list raises the selection event; only
  // the selection calls below do.
  EXPECT_EQ(sel, 0);
  // A break counts as one position: "one" is 0 to 2, the break 3, and "two" starts at 4. Position
  // 6 is its "o", and three characters from there are "o t".
  rich->SetSelStart(6);
  rich->SetSelLength(3);
  EXPECT_EQ(rich->SelText(), "o t");
  POINT caret = rich->CaretPos();
  // The caret stands at the end of the selection: position 9 less the line's start at 4 gives
  // column 5, on the second line counted from zero.
  EXPECT_EQ(caret.x, 5);
  EXPECT_EQ(caret.y, 1);
  EXPECT_TRUE(rich->SelectionType().Contains(selText));
  EXPECT_GT(sel, 0);
  rich->Clear();
  EXPECT_EQ(WideText(), u"");
  EXPECT_FALSE(rich->Modified());
}

// Protected text changes only when a handler allows it; without one, or with one that
// says nothing, it stays.
TEST_F(FxRich, ProtectedTextIsRefusedUnlessAHandlerAllows) {
  HWND h = rich->Handle();
  rich->Lines()->SetText("keep this");
  rich->SetSelStart(0);
  rich->SetSelLength(4);
  CHARFORMAT2W cf;
  // The mask limits the change to the protected attribute, here for the four selected characters
  // of "keep".
  cf.dwMask = CFM_PROTECTED;
  cf.dwEffects = CFE_PROTECTED;
  SendMessageW(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  struct Case {
    const char* Name;
    int Handler;  // 0 none, 1 silent, 2 allows
    std::u16string After;
  };
  // The allowing case comes last because it changes the text, while the two before it need "keep
  // this" untouched.
  const Case cases[] = {{"no handler", 0, u"keep this"}, {"silent", 1, u"keep this"}, {"allows", 2, u"Xeep this"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int asked = 0;
    // Clears the handler of the case before; otherwise a case without one would still be answered.
    rich->OnProtectChange = nullptr;
    if (c.Handler > 0)
      rich->OnProtectChange = [&, allow = c.Handler == 2](TObject*, int, int, bool& Allow) {
        ++asked;
        if (allow) Allow = true;
      };
    rich->SetSelStart(0);
    rich->SetSelLength(1);
    SendMessageW(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"X"));
    EXPECT_EQ(WideText(), c.After);
    // A handler is asked exactly once per attempt, whether it allows the change or not.
    EXPECT_EQ(asked, c.Handler > 0 ? 1 : 0);
  }
}

// Text put in by a replace-selection message stays selected; the line list's own
// replacements leave the caret where the window puts it.
TEST_F(FxRich, AReplacementFromOutsideIsSelected) {
  HWND h = rich->Handle();
  rich->Lines()->SetText("ab");
  rich->SetSelStart(1);
  // Inserting at 1 turns "ab" into "axyzb", with the selection covering the three new characters
  // from 1.
  SendMessageW(h, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"xyz"));
  EXPECT_EQ(WideText(), u"axyzb");
  EXPECT_EQ(rich->SelStart(), 1);
  EXPECT_EQ(rich->SelLength(), 3);
  // Undoable as the undo limit allows, though the sender said no.
  EXPECT_TRUE(SendMessageW(h, EM_CANUNDO, 0, 0));
  rich->Lines()->Add("line");
  EXPECT_EQ(rich->SelLength(), 0);
}

// Word selection while dragging, and the selection bar: a click there takes the line, a
// double click the paragraph; a triple click in the text takes the paragraph too.
TEST_F(FxRich, WordSelectionAndTheSelectionBar) {
  HWND h = rich->Handle();
  EXPECT_TRUE(rich->WordSelection());
  // Gives a point slightly inside the character at P, since the message answers with its corner.
  auto at = [&](int P) {
    POINT p{};
    SendMessageW(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), P);
    return POINT{p.x + 2, p.y + 4};
  };
  auto selection = [&] { return std::pair<int, int>(rich->SelStart(), rich->SelLength()); };
  // Presses close in time count as one double click: each gesture starts after a pause.
  auto settle = [] { windriver::PumpFor(GetDoubleClickTime() + 100); };
  rich->Lines()->SetText("alpha beta gamma");
  windriver::Drag(h, at(2), at(13));
  windriver::Pump();
  // The drag starts inside "alpha" and ends inside "gamma", and both ends grow to whole words: all
  // 16 characters. With word selection off, the same drag gives exactly 2 to 13, a length of 11.
  EXPECT_EQ(selection(), std::make_pair(0, 16));
  rich->SetWordSelection(false);
  EXPECT_FALSE(rich->WordSelection());
  EXPECT_EQ(SendMessageW(h, EM_GETOPTIONS, 0, 0) & ECO_AUTOWORDSELECTION, 0);
  settle();
  windriver::Drag(h, at(2), at(13));
  windriver::Pump();
  EXPECT_EQ(selection(), std::make_pair(2, 11));
  rich->SetWordSelection(true);

  // Three paragraphs, the middle one of four words wrapped over several lines.
  std::string words;
  for (char c : {'o', 'p', 'q', 'r'}) words += std::string(25, c) + (c == 'r' ? "" : " ");
  rich->Lines()->SetText("first\r\n" + words + "\r\nlast");
  // "first" and its break take 0 to 5, so the middle paragraph starts at 6. Its text is 4 * 25 + 3
  // = 103 characters; with the break it ends before 110.
  const int middle = 6, middleEnd = middle + static_cast<int>(words.size()) + 1;
  const auto lineOf = [&](int P) { return static_cast<int>(SendMessageW(h, EM_EXLINEFROMCHAR, 0, P)); };
  const auto lineStart = [&](int L) { return static_cast<int>(SendMessageW(h, EM_LINEINDEX, L, 0)); };
  const int second = lineStart(lineOf(middle) + 1);
  ASSERT_LT(second, middleEnd - 1) << "the middle paragraph does not wrap";
  // A word and its blank are 26 characters, so a line broken between words starts a multiple of 26
  // after the paragraph's start. The selections expected below rely on it.
  ASSERT_EQ((second - middle) % 26, 0) << "wrapped inside a word";
  // The bar lies left of the text.
  settle();
  windriver::Click(h, POINT{2, at(second).y});
  windriver::Pump();
  // The line's selection runs up to the start of the next display line, so its length is taken
  // from the window rather than assumed.
  EXPECT_EQ(selection(), std::make_pair(second, lineStart(lineOf(second) + 1) - second));
  settle();
  windriver::DoubleClick(h, POINT{2, at(second).y});
  windriver::Pump();
  EXPECT_EQ(selection(), std::make_pair(middle, middleEnd - middle));
  // Double click in the text: a word with its blank; one more click there: the paragraph.
  rich->SetSelStart(0);
  POINT word = at(second + 3);
  // Makes sure the point really falls on this character; otherwise the caret check after the
  // single click would be off by one.
  EXPECT_EQ(SendMessageW(h, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&word)), second + 3);
  settle();
  windriver::Click(h, word);
  windriver::Pump();
  EXPECT_EQ(selection(), std::make_pair(second + 3, 0));
  // There is deliberately no pause before this click, so it joins the one before into a double
  // click: 25 letters and the blank.
  windriver::Click(h, word);
  windriver::Pump();
  EXPECT_EQ(selection(), std::make_pair(second, 26));
  settle();
  windriver::DoubleClick(h, at(second + 3));
  windriver::Pump();
  EXPECT_EQ(selection(), std::make_pair(second, 26));
  // Follows the double click without a pause, so it counts as the third click and takes the whole
  // paragraph with its break, 104 characters from 6.
  windriver::Click(h, at(second + 3));
  windriver::Pump();
  EXPECT_EQ(selection(), std::make_pair(middle, middleEnd - middle));
}

}  // namespace
