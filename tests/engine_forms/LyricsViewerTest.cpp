// The lyrics viewer through the engine's lyrics calls: lines typed with Enter and closed
// with Ctrl+Enter (or Enter on a button), Escape giving nothing, an .rtf file shown
// formatted and given back as unrtf reads its text, and the viewer's look.
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/forms/EngineWindows.h"
#include "engine/forms/FormLyricsViewer.h"
#include "tags/Unicode.h"
#include "tests/engine_forms/FormsKit.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace formstest;

// The plain text unrtf reads from an RTF file, its header lines dropped.
std::string UnrtfText(const std::string& RtfFile) {
  std::string out;
  testsupport::Run("unrtf --nopict --text '" + RtfFile + "' 2>/dev/null", &out);
  const std::size_t body = out.find("-----------------\n");
  return body == std::string::npos ? out : out.substr(body + 18);
}

std::string Trimmed(std::string S) {
  while (!S.empty() && (S.back() == '\n' || S.back() == '\r' || S.back() == ' ')) S.pop_back();
  return S;
}

class LyricsViewer : public ::testing::Test {
protected:
  LyricsViewer() { tools.Dialogs = &dialogs; }
  void TearDown() override {
    SetDialogAnswerer({});
    windriver::Pump();
  }
  // The next viewer is handed to Act, and closes with its own modal result.
  template <class F>
  void Answer(F Act) {
    SetDialogAnswerer([Act](TCustomForm& d) -> int {
      auto& viewer = dynamic_cast<TFormLyricsViewer&>(d);
      windriver::Pump();
      Act(viewer);
      windriver::Pump();
      return viewer.ModalResult();
    });
  }
  TEngineWindows dialogs;  // the program's dialogs, so the viewer is the one it opens
  TLyricsTools tools;
  testsupport::TempDir dir;
};

TEST_F(LyricsViewer, EnterBreaksLinesCtrlEnterClosesWithOk) {
  Answer([](TFormLyricsViewer& v) {
    EXPECT_EQ(v.Caption(), "Lyrics viewer / editor");
    EXPECT_EQ(v.Heading.Title->Caption(), "Lyrics Viewer / Editor");
    EXPECT_EQ(v.FormStyle(), fsStayOnTop);
    EXPECT_TRUE(v.RE->PlainText());
    EXPECT_EQ(v.ActiveControl(), v.btOK);  // the OK button has the focus at first
    Click(v.RE, POINT{20, 10});
    EXPECT_EQ(v.ActiveControl(), v.RE);
    windriver::Type(v.RE->Handle(), u"Звезда по имени Солнце");
    Key(v.RE, VK_RETURN);
    EXPECT_EQ(v.ModalResult(), mrNone);  // a line break, not OK
    windriver::Type(v.RE->Handle(), u"Белый снег");
    windriver::PressKey(v.RE->Handle(), VK_RETURN, MK_CONTROL);
    windriver::Pump();
    EXPECT_EQ(v.ModalResult(), mrOk);
  });
  EXPECT_EQ(tools.EditLyricsText(u""), u"Звезда по имени Солнце\r\nБелый снег");
  EXPECT_TRUE(tools.Changed);

  // Enter on a button closes with OK and gives the text as it stands (trimmed first).
  Answer([](TFormLyricsViewer& v) { Key(v.btOK, VK_RETURN); });
  EXPECT_EQ(tools.EditLyricsText(u"  first\r\nsecond \r\n"), u"first\r\nsecond");
  EXPECT_TRUE(tools.Changed);
}

TEST_F(LyricsViewer, EscapeGivesNothing) {
  Answer([](TFormLyricsViewer& v) {
    Click(v.RE, POINT{20, 10});
    windriver::Type(v.RE->Handle(), u"typed");
    Key(v.RE, VK_ESCAPE);
    EXPECT_EQ(v.ModalResult(), mrCancel);
  });
  EXPECT_EQ(tools.EditLyricsText(u"Текст"), u"");
  EXPECT_FALSE(tools.Changed);
  TLyricsViewerModel model{u"kept", ""};
  Answer([](TFormLyricsViewer& v) { Click(v.btCancel); });
  EXPECT_FALSE(ShowLyricsViewer(model));
  EXPECT_EQ(model.Text, u"kept");
}

TEST_F(LyricsViewer, RtfFileShownFormattedAndGivenBackAsUnrtfReadsIt) {
  REQUIRE_TOOL("pandoc");
  REQUIRE_TOOL("unrtf");
  const std::string md = dir.file("song.md"), rtf = dir.file("song.rtf");
  testsupport::WriteAll(md, "**Chorus:** all *together* now\n\nSecond verse line\n");
  ASSERT_EQ(testsupport::Run("pandoc -s -f markdown -t rtf -o '" + rtf + "' '" + md + "'"), 0);
  const std::string oracle = Trimmed(UnrtfText(rtf));
  ASSERT_EQ(oracle, "Chorus: all together now\nSecond verse line");
  Answer([](TFormLyricsViewer& v) {
    EXPECT_FALSE(v.RE->PlainText());  // shown formatted
    Look(v, "lyrics_viewer_rtf");
    Click(v.btOK);
  });
  const std::u16string text = tools.EditLyricsFile(UTF8ToWide(rtf));
  std::string expected;
  for (char c : oracle) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(Trimmed(WideToUTF8(text)), expected);
  EXPECT_TRUE(tools.Changed);
}

TEST_F(LyricsViewer, PlainLyricsLook) {
  const std::string txt = dir.file("song.txt");
  testsupport::WriteAll(txt,
                        "Группа крови на рукаве,\r\nМой порядковый номер на рукаве\r\n\r\nПожелай мне удачи в бою\r\n");
  Answer([](TFormLyricsViewer& v) {
    EXPECT_TRUE(v.RE->PlainText());
    Look(v, "lyrics_viewer_plain");
    Click(v.btOK);
  });
  EXPECT_EQ(tools.EditLyricsFile(UTF8ToWide(txt)),
            u"Группа крови на рукаве,\r\nМой порядковый номер на рукаве\r\n\r\nПожелай мне удачи в бою\r\n");
}

}  // namespace
