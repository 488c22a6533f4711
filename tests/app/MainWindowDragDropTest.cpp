// Drops on the file list, with data objects of the program's OLE layer: reordering rows of
// the list, files for the advanced wizard (a scripted engine window), a picture for the
// advanced editor, text for the lyrics viewer; the lyrics written are read by mutagen.
#include <cstring>

#include "app/form_adv_tag_editor.h"
#include "app/form_main.h"
#include "engine/EngineDialogs.h"
#include "platform/core/GlobalMemory.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/OleData.h"
#include "tests/app/MainWindowCommandsTest.h"

namespace dragdrop_test {

using namespace commands_test;

struct TDropDialogs : TEngineDialogs {
  std::vector<std::string> Calls;
  bool Answer = true;
  TAdvWizardModel Wizard;
  std::u16string ViewerText;
  std::u16string ViewerAnswer;
  bool AdvWizard(TAdvWizardModel& M) override {
    Calls.push_back("AdvWizard");
    Wizard = M;
    return Answer;
  }
  bool LyricsViewer(TLyricsViewerModel& M) override {
    Calls.push_back("LyricsViewer");
    ViewerText = M.Text;
    M.Text = ViewerAnswer;
    return Answer;
  }
};

// A data object offering the blocks, and the formats in the order given.
struct Offer {
  ComPtr<IDataObject> Data;
  std::vector<WORD> Formats;
};

Offer Files(const std::vector<std::string>& Names) {
  std::vector<std::u16string> wide;
  for (const std::string& n : Names) wide.push_back(UTF8ToWide(n));
  HDROP drop = CreateDropFilesW(wide);
  std::string block(static_cast<const char*>(GlobalLock(drop)), GlobalSize(drop));
  GlobalUnlock(drop);
  GlobalFree(drop);
  Offer o;
  o.Data = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{15, block}}));
  o.Formats = {15};
  return o;
}

Offer Text(UINT Format, const std::string& Bytes) {
  Offer o;
  o.Data = ComPtr<IDataObject>::Adopt(CreateBlockDataObject({{Format, Bytes}}));
  o.Formats = {static_cast<WORD>(Format)};
  return o;
}

struct DragDropTest : CommandsTest {
  TDropDialogs script;
  void Start(TMainRun& Run, const std::string& Structure) {
    StartOn(Run, Structure);
    Run->AudioFile->Dialogs = &script;
  }
  // The drop, then the timer's tick.
  void Drop(TFormMain& F, const Offer& O, PGroveNode Target, TObject* Source = nullptr, int Mode = dmOnNode) {
    F.LIST_MainDragDrop(Source, O.Data.Get(), O.Formats, Mode, Target);
    if (F.TimerDrag->Enabled()) F.TimerDragTimer();
    windriver::Pump();
  }
  std::vector<std::string> TopLevel(TFormMain& F) {
    std::vector<std::string> out;
    for (PGroveNode n = F.LIST_Main->GetFirst(); n; n = n->NextSibling) out.push_back(F.NodeData(n)->FileName);
    return out;
  }
};

TEST_F(DragDropTest, SiblingsDroppedOnASiblingReorderWithoutTheWizard) {
  TMainRun run;
  Start(run, "<Files>");
  TFormMain& f = *run;
  std::vector<std::string> before = TopLevel(f);
  ASSERT_GT(before.size(), 5u);
  Select(f, {before[0], before[1]});
  const Offer any = Files({music + "/" + before[0]});
  Drop(f, any, RowNamed(f, before[4]), f.LIST_Main, dmOnNode);
  // After the target, in reverse tree order.
  std::vector<std::string> want = {before[2], before[3], before[4], before[1], before[0]};
  want.insert(want.end(), before.begin() + 5, before.end());
  EXPECT_EQ(TopLevel(f), want);
  before = TopLevel(f);
  Select(f, {before[3], before[4]});
  Drop(f, any, RowNamed(f, before[0]), f.LIST_Main, dmAbove);
  // Before the target, in their order.
  want = {before[3], before[4], before[0], before[1], before[2]};
  want.insert(want.end(), before.begin() + 5, before.end());
  EXPECT_EQ(TopLevel(f), want);
  EXPECT_TRUE(script.Calls.empty());
  EXPECT_TRUE(f.InternalMove);
}

TEST_F(DragDropTest, FilesOnAGroupOrFolderRowOpenTheWizard) {
  const std::string outside = (place.path() / "incoming").string();
  fs::create_directories(outside);
  fs::copy_file(music + "/04 untagged.mp3", outside + "/new.mp3");
  fs::copy_file(music + "/04 untagged.mp3", outside + "/notes.doc");
  TMainRun run;
  Start(run, "<artist>");
  TFormMain& f = *run;
  PGroveNode kino = RowNamed(f, "Кино", NODE_GROUP);
  PGroveNode empty = RowNamed(f, "[empty]", NODE_GROUP);
  ASSERT_TRUE(kino && empty);
  script.Answer = false;
  Drop(f, Files({outside + "/new.mp3"}), kino);
  ASSERT_EQ(script.Calls, std::vector<std::string>{"AdvWizard"});
  EXPECT_TRUE(script.Wizard.mtFields[3]);  // artist
  EXPECT_TRUE(script.Wizard.MultiTag);
  EXPECT_FALSE(script.Wizard.Move);
  EXPECT_EQ(f.DropTarget, nullptr);
  script.Calls.clear();
  Drop(f, Files({outside + "/new.mp3"}), empty);
  ASSERT_EQ(script.Calls, std::vector<std::string>{"AdvWizard"});
  EXPECT_FALSE(script.Wizard.mtFields[3]);
  // A file that is no audio, no picture and no lyrics does nothing.
  script.Calls.clear();
  Drop(f, Files({outside + "/notes.doc"}), kino);
  EXPECT_TRUE(script.Calls.empty());
  EXPECT_FALSE(f.TimerDrag->Enabled());

  // On a folder row: "Move Files" to it; confirmed, the file is moved there.
  run->Options->Mask_Structure = "<Folders>";
  run->actRefreshTracklist->Execute();
  PGroveNode folder = nullptr;
  for (PGroveNode n = f.LIST_Main->GetFirst(); n && !folder; n = f.LIST_Main->GetNext(n))
    if (f.NodeData(n)->NodeKind == NODE_FOLDER) folder = n;
  ASSERT_TRUE(folder);
  const std::string destination = f.NodeData(folder)->FullFileName;
  script.Calls.clear();
  script.Answer = true;
  Drop(f, Files({outside + "/new.mp3"}), folder);
  ASSERT_EQ(script.Calls, std::vector<std::string>{"AdvWizard"});
  EXPECT_TRUE(script.Wizard.Move);
  EXPECT_EQ(WideToUTF8(script.Wizard.MoveFolder), destination);
  EXPECT_FALSE(fs::exists(outside + "/new.mp3"));
  EXPECT_TRUE(fs::exists(destination + "/new.mp3"));
}

TEST_F(DragDropTest, APictureOpensTheAdvancedEditorWithIt) {
  TMainRun run;
  Start(run, "<Files>");
  TFormMain& f = *run;
  const std::string picture = (place.path() / "cover.jpg").string();
  ASSERT_EQ(testsupport::Run("ffmpeg -loglevel error -f lavfi -i color=red:size=8x8 -frames:v 1 " + Q(picture)), 0);
  Select(f, {"01 Кино.mp3"});
  bool imageTicked = false;
  TDialogAnswerer previousDialogs = SetDialogAnswerer([&](TCustomForm& F) -> int {
    // The editor takes the dropped picture (and only then ticks "Image").
    if (auto* e = dynamic_cast<TFormAdvTagEditor*>(&F)) imageTicked = e->cbImage->GetChecked();
    return mrCancel;
  });
  Drop(f, Files({picture}), RowNamed(f, "03 old.mp3"));
  SetDialogAnswerer(previousDialogs);
  EXPECT_TRUE(script.Calls.empty());
  EXPECT_TRUE(imageTicked);
  EXPECT_TRUE(f.AudioFile->DroppedImage.empty());
}

TEST_F(DragDropTest, DroppedTextGoesToTheLyricsViewerAndItsOkWritesTheLyrics) {
  TMainRun run;
  Start(run, "<Files>");
  TFormMain& f = *run;
  struct Case {
    UINT format;
    std::string bytes;
  };
  const std::u16string wide = u"Первая строка\r\n\r\nвторая\0";
  std::string utf16(reinterpret_cast<const char*>(wide.data()), (wide.size() + 1) * 2);
  for (const Case& c : {Case{13, utf16}, Case{1, std::string("Line one\nLine two\n\0", 19)}}) {
    script.Calls.clear();
    script.ViewerAnswer = c.format == 13 ? u"Новые слова" : u"New words";
    Drop(f, Text(c.format, c.bytes), RowNamed(f, "07 split.mp3"));
    ASSERT_EQ(script.Calls, std::vector<std::string>{"LyricsViewer"}) << c.format;
    EXPECT_EQ(script.ViewerText, c.format == 13 ? u"Первая строка\r\nвторая" : u"Line one\r\nLine two");
    std::string out;
    testsupport::Run(kPython + " -c " +
                         Q("import sys; from mutagen.id3 import ID3\n"
                           "print(ID3(sys.argv[1]).getall('USLT')[0].text)") +
                         " " + Q(music + "/07 split.mp3"),
                     &out);
    EXPECT_EQ(Trim(out), WideToUTF8(script.ViewerAnswer));
  }
}

}  // namespace dragdrop_test
