// TUniRichEdit: rich text recognised when set as Text, CR LF breaks outside a CR-only
// window, selection positions counted with CR LF, the rich-to-plain conversion the tag
// editors run, and the notifications kept quiet during bulk changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/RichEdit.h"
#include "platform/gui/WindowDriver.h"
#include "tests/support/TestSupport.h"
#include "uni/UniComCtrls.h"

namespace {

class UniRich : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(120, 80, 400, 300);
    rich = new TUniRichEdit(form.get());
    rich->SetParent(form.get());
    rich->SetBounds(8, 8, 360, 240);
    rich->OnChange = [this](TObject*) { ++changes; };
    rich->OnSelectionChange = [this](TObject*) { ++selChanges; };
    form->Show();
    windriver::Pump();
  }
  void TearDown() override {
    form.reset();
    windriver::Pump();
  }
  std::unique_ptr<TForm> form;
  TUniRichEdit* rich = nullptr;
  int changes = 0, selChanges = 0;
};

TEST_F(UniRich, RichTextSetAsTextAndReadAsPlain) {
  EXPECT_TRUE(TUniCustomRichEdit::EnsureRichEdit20());
  EXPECT_FALSE(TUniCustomRichEdit::EnsureInputManager());
  // What the tag editors do: rich text in, plain text with CR LF out.
  rich->SetPlainText(false);
  rich->SetText(u"  {\\rtf1\\ansi {\\b Bold} line\\par second \\u1071?}");
  CHARRANGE r{0, 4};
  SendMessageW(rich->Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  CHARFORMAT2W cf;
  SendMessageW(rich->Handle(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  rich->SetPlainText(true);
  EXPECT_EQ(rich->Text(), u"Bold line\r\nsecond \u042F");
}

// On a Western legacy page an accented letter of that page keeps the text plain, while a
// Cyrillic letter, which the page lacks, leaves it rich text.
TEST_F(UniRich, TextWithALetterOfTheLegacyPageStaysPlain) {
  testsupport::ScopedEnv western("TAGVANE_CODEPAGE", "1252");
  struct Case {
    const char* name;
    std::u16string set, read;
  };
  const Case cases[] = {
      {"accented", u"{\\rtf1 caf\u00E9}", u"{\\rtf1 caf\u00E9}"},
      {"cyrillic", u"{\\rtf1 \u042F}", u"\u042F"},
      {"lf breaks", u"one\ntwo\nthree", u"one\r\ntwo\r\nthree"},
      {"cr lf breaks", u"one\r\ntwo", u"one\r\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rich->SetText(c.set);
    EXPECT_EQ(rich->Text(), c.read);
  }
}

TEST_F(UniRich, SelectionCountsCrLf) {
  rich->SetText(u"ab\r\ncd\r\nef");
  // The first character of the third line: two units per break before it.
  SendMessageW(rich->Handle(), EM_SETSEL, 6, 6);
  EXPECT_EQ(rich->SelStart(), 8);
  rich->SetSelStart(4);
  rich->SetSelLength(4);  // "cd" and its break
  EXPECT_EQ(rich->SelText(), u"cd\r\n");
  EXPECT_EQ(rich->SelLength(), 4);
  // A position on the LF half of a break is its CR.
  EXPECT_EQ(rich->ToInternalPos(3), 2);
  EXPECT_EQ(rich->ToExternalPos(3), 4);
  rich->SetSelText(u"X\nY");
  EXPECT_EQ(rich->Text(), u"ab\r\nX\r\nYef");
  // A wrapped paragraph is one line of text, not several breaks.
  rich->SetText(std::u16string(300, u'w') + u" end\r\nnext");
  SendMessageW(rich->Handle(), EM_SETSEL, 306, 306);
  EXPECT_EQ(rich->SelStart(), 307);
}

TEST_F(UniRich, BulkChangesStayQuiet) {
  rich->Lines()->SetTextStr(u"one\r\ntwo");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(rich->Lines()->Count(), 2);
  TUniStringList more;
  more.Add(u"three");
  more.Add(u"\u0447\u0435\u0442\u044B\u0440\u0435");
  rich->Lines()->AddStrings(more);
  EXPECT_EQ(selChanges, 0);
  EXPECT_GT(changes, 0);  // adding lines is a change
  EXPECT_EQ(rich->Text(), u"one\r\ntwo\r\nthree\r\n\u0447\u0435\u0442\u044B\u0440\u0435");
  // The events are back afterwards.
  changes = selChanges = 0;
  rich->SetSelText(u"!");
  EXPECT_EQ(changes, 1);
  EXPECT_GE(selChanges, 1);
}

TEST_F(UniRich, SetWholeTextTakesItsCodePage) {
  rich->SetWholeText(ST_DEFAULT, 1200, u"\u042F\U0001F600");
  EXPECT_EQ(rich->Text(), u"\u042F\U0001F600");
  rich->SetWholeText(ST_DEFAULT, 1251, u"\u042F\u0430");
  EXPECT_EQ(rich->Text(), u"\u042F\u0430");
  rich->SetWholeText(ST_DEFAULT, 65001, u"{\\rtf1 x\\par y}");
  EXPECT_EQ(rich->Text(), u"x\r\ny");
}

TEST_F(UniRich, PlainLinesLoadAsWideFilesRichOnesAsRtf) {
  rich->SetPlainText(true);
  TStringStream utf16(
      std::string("\xFF\xFE"
                  "a\0\r\0\n\0"
                  "\x2F\x04",
                  10));
  rich->Lines()->LoadFromStream(utf16);
  EXPECT_EQ(rich->Text(), u"a\r\n\u042F");
  rich->SetPlainText(false);
  TStringStream rtf("{\\rtf1 {\\i it}}");
  rich->Lines()->LoadFromStream(rtf);
  EXPECT_EQ(rich->Text(), u"it");
  TStringStream out;
  rich->Lines()->SaveToStream(out);
  EXPECT_EQ(out.DataString().rfind("{\\rtf1", 0), 0u);
}

}  // namespace
