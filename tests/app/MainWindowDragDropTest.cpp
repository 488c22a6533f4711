// Drops on the file list, with data objects of the program's OLE layer: reordering rows of
// the list, files for the advanced wizard (a scripted engine window), a picture for the
// advanced editor, text for the lyrics viewer; the lyrics written are read by mutagen.
// Then through the window system (windriver): rows dragged out to another program (the
// desktop drag played by the test; the URIs read back by Python), dragged back onto the
// list, and other programs' files and text dropped on it (files found by os.walk, tags
// read by mutagen).
#include <sys/stat.h>

#include <cstring>
#include <optional>

#include "app/form_adv_tag_editor.h"
#include "app/form_main.h"
#include "engine/EngineDialogs.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/DesktopTransfer.h"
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
  std::function<void()> DuringViewer;
  bool LyricsViewer(TLyricsViewerModel& M) override {
    Calls.push_back("LyricsViewer");
    ViewerText = M.Text;
    M.Text = ViewerAnswer;
    if (DuringViewer) DuringViewer();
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
  // The list by folders; its first folder row.
  PGroveNode ByFolders(TMainRun& Run) {
    Run->Options->Mask_Structure = "<Folders>";
    Run->actRefreshTracklist->Execute();
    for (PGroveNode n = Run->LIST_Main->GetFirst(); n; n = Run->LIST_Main->GetNext(n))
      if (Run->NodeData(n)->NodeKind == NODE_FOLDER) return n;
    return nullptr;
  }
  // The file's lyrics (USLT) as mutagen reads them.
  std::string Lyrics(const std::string& File) {
    std::string out;
    testsupport::Run(kPython + " -c " +
                         Q("import sys; from mutagen.id3 import ID3\n"
                           "print(ID3(sys.argv[1]).getall('USLT')[0].text)") +
                         " " + Q(File),
                     &out);
    return Trim(out);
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
  PGroveNode folder = ByFolders(run);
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
    EXPECT_EQ(Lyrics(music + "/07 split.mp3"), WideToUTF8(script.ViewerAnswer));
  }
  EXPECT_TRUE(boxes.empty());
  // A file that cannot be written: the save's failure is reported with its cause.
  const std::string locked = music + "/09 greatest.mp3";
  chmod(locked.c_str(), 0444);
  const std::string bytes = testsupport::ReadAll(locked);
  script.ViewerAnswer = u"Not written";
  Drop(f, Text(13, utf16), RowNamed(f, "09 greatest.mp3"));
  EXPECT_EQ(boxes,
            (std::vector<TBox>{{"Can not Save Tag to file: " + locked + " (cannot save: permission denied)",
                                MB_OK | MB_ICONWARNING}}));
  EXPECT_TRUE(testsupport::ReadAll(locked) == bytes);
  chmod(locked.c_str(), 0644);
  // The window closed while the viewer is open: the engine has gone, nothing is written.
  script.ViewerAnswer = u"Too late";
  script.DuringViewer = [&] { EXPECT_TRUE(run.Close()); };
  Drop(f, Text(13, utf16), RowNamed(f, "07 split.mp3"));
  EXPECT_EQ(f.AudioFile, nullptr);
  EXPECT_EQ(Lyrics(music + "/07 split.mp3"), "New words");
}

// ---------------------------------------------------------------------------------
// Through the window system

// The middle of a row's text, where a press may start a drag of the row.
POINT LabelPoint(TFormMain& F, PGroveNode Row) {
  F.LIST_Main->ScrollIntoView(Row, false);
  windriver::Pump();
  const RECT r = F.LIST_Main->GetNodeCellRect(Row, F.LIST_Main->Header()->MainColumn(), true);
  return POINT{r.left + 4, (r.top + r.bottom) / 2};
}

// What another program saw of a drag that left our windows.
struct TOutgoing {
  bool Ran = false;
  std::vector<std::string> Types;
  unsigned Actions = 0;
  std::string Uris;
};

// Python's reading of a text/uri-list: the path of every file URL, unquoted.
std::vector<std::string> PathsOfUriList(const fs::path& Scratch, const std::string& Uris) {
  const fs::path file = Scratch / "uris.txt";
  std::ofstream(file, std::ios::binary) << Uris;
  std::string out;
  testsupport::Run(kPython + " -c " +
                       Q("import sys, urllib.parse\n"
                         "for line in open(sys.argv[1], 'rb').read().decode().split('\\r\\n'):\n"
                         "    if line and not line.startswith('#'):\n"
                         "        u = urllib.parse.urlsplit(line)\n"
                         "        print(u.scheme, u.netloc or '-', urllib.parse.unquote(u.path))") +
                       " " + Q(file.string()),
                   &out);
  std::vector<std::string> paths;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) paths.push_back(line);
  return paths;
}

struct DesktopDragTest : DragDropTest {
  // Presses on From's text and drags out of the window (Ctrl held from the start when
  // asked); the other program takes Answer (1 copy, 2 move, 0 nothing).
  TOutgoing DragOut(TFormMain& F, PGroveNode From, bool Ctrl, unsigned Answer) {
    TOutgoing seen;
    desktop::SetDesktopDragRunner([&](const desktop::OutgoingDrag& D) {
      seen.Ran = true;
      seen.Types = D.Types;
      seen.Actions = D.Actions;
      seen.Uris = D.Render("text/uri-list").value_or("");
      return Answer;
    });
    const HWND list = F.LIST_Main->Handle();
    const POINT p = LabelPoint(F, From);
    const UINT keys = Ctrl ? MK_CONTROL : 0;
    windriver::MouseDown(list, p);
    windriver::Pump();
    if (Ctrl) windriver::KeyDown(list, VK_CONTROL);
    windriver::MouseMove(list, POINT{p.x + 15, p.y + 15}, keys);
    // Right of the main window: no window of ours.
    const POINT outside{F.Width() + 80, 20};
    windriver::MouseMove(F.Handle(), outside, keys);
    windriver::Pump();
    windriver::MouseUp(F.Handle(), outside, windriver::Button::Left, keys);
    if (Ctrl) windriver::KeyUp(list, VK_CONTROL);
    windriver::Pump();
    desktop::SetDesktopDragRunner(nullptr);
    return seen;
  }
  // Another program's drag of these MIME data dropped on Row's text; then the wizard's tick.
  unsigned DropFromDesktop(TFormMain& F, PGroveNode Row, const std::map<std::string, std::string>& Offer) {
    using windriver::DragStep;
    const HWND list = F.LIST_Main->Handle();
    const POINT p = LabelPoint(F, Row);
    windriver::DesktopDrag(list, p, DragStep::Enter, Offer);
    windriver::DesktopDrag(list, p, DragStep::Move, Offer);
    const unsigned taken = windriver::DesktopDrag(list, p, DragStep::Drop, Offer);
    // The wizard comes on the drag timer's tick, 100 ms after the drop.
    for (int i = 0; i < 500 && F.TimerDrag->Enabled(); ++i) windriver::PumpFor(20);  // up to ten seconds
    windriver::Pump();
    return taken;
  }
  std::vector<std::string> Paths(const std::vector<std::string>& Names) {
    std::vector<std::string> out;
    for (const std::string& n : Names) out.push_back("file - " + music + "/" + n);
    return out;
  }
};

// Out to another program: Ctrl offers copy and link, else move and link (scroll is no
// action there); the paths go as a file list; only a move taken removes the rows.
TEST_F(DesktopDragTest, RowsDraggedOutOfferTheirPathsAndAMoveTakenRemovesThem) {
  TMainRun run;
  Start(run, "<Files>");
  TFormMain& f = *run;
  const std::vector<std::string> rows = TopLevel(f);
  ASSERT_GT(rows.size(), 5u);
  struct Case {
    bool ctrl;
    unsigned answer;
    unsigned offered;
    bool removed;
  };
  size_t first = 0;
  for (const Case& c :
       {Case{false, 0, 6, false}, Case{true, 1, 5, false}, Case{true, 4, 5, false}, Case{false, 2, 6, true}}) {
    SCOPED_TRACE(testing::Message() << "ctrl " << c.ctrl << " answer " << c.answer);
    const std::vector<std::string> picked = {rows[first], rows[first + 2]};
    Select(f, picked);
    const size_t before = TopLevel(f).size();
    const TOutgoing seen = DragOut(f, RowNamed(f, picked[0]), c.ctrl, c.answer);
    ASSERT_TRUE(seen.Ran);
    EXPECT_EQ(seen.Actions, c.offered);
    EXPECT_EQ(seen.Types,
              (std::vector<std::string>{"application/x-tagvane-Shell%20IDList%20Array", "text/uri-list",
                                        "x-special/gnome-copied-files"}));
    EXPECT_EQ(PathsOfUriList(place.path(), seen.Uris), Paths(picked));
    EXPECT_EQ(TopLevel(f).size(), before - (c.removed ? 2 : 0));
    EXPECT_EQ(RowNamed(f, picked[0]) == nullptr, c.removed);
    EXPECT_EQ(RowNamed(f, picked[1]) == nullptr, c.removed);
    // The other program moves the files; the list only lets their rows go.
    EXPECT_TRUE(fs::exists(music + "/" + picked[1]));
    ++first;  // another row: two presses on one place would make a double click
  }
  EXPECT_TRUE(script.Calls.empty());

  // A group row drags the file rows below it.
  run->Options->Mask_Structure = "<artist>";
  run->actRefreshTracklist->Execute();
  PGroveNode kino = RowNamed(f, "Кино", NODE_GROUP);
  ASSERT_TRUE(kino);
  std::vector<std::string> below;
  for (PGroveNode n = f.LIST_Main->GetFirstChild(kino); n; n = n->NextSibling)
    below.push_back(fs::relative(f.NodeData(n)->FullFileName, music).string());
  ASSERT_FALSE(below.empty());
  f.LIST_Main->ClearSelection();
  f.LIST_Main->SetSelected(kino, true);
  f.LIST_Main->SetFocusedNode(kino);
  const TOutgoing group = DragOut(f, kino, false, 1);
  EXPECT_EQ(PathsOfUriList(place.path(), group.Uris), Paths(below));
}

// The list's own drag brought back onto a sibling reorders the rows: no wizard, and the
// rows stay (the list answers copy).
TEST_F(DesktopDragTest, RowsDraggedBackOntoTheListReorderWithoutTheWizard) {
  TMainRun run;
  Start(run, "<Files>");
  TFormMain& f = *run;
  const std::vector<std::string> before = TopLevel(f);
  ASSERT_GT(before.size(), 5u);
  Select(f, {before[0], before[1]});
  bool left = false;
  desktop::SetDesktopDragRunner([&](const desktop::OutgoingDrag&) {
    left = true;
    return 0u;
  });
  const HWND list = f.LIST_Main->Handle();
  const POINT from = LabelPoint(f, RowNamed(f, before[0]));
  const POINT to = LabelPoint(f, RowNamed(f, before[4]));
  windriver::MouseDown(list, from);
  windriver::Pump();
  windriver::MouseMove(list, POINT{from.x + 10, from.y + 10});
  windriver::MouseMove(list, to);
  windriver::MouseUp(list, to);
  windriver::Pump();
  desktop::SetDesktopDragRunner(nullptr);
  EXPECT_FALSE(left);
  std::vector<std::string> want = {before[2], before[3], before[4], before[1], before[0]};
  want.insert(want.end(), before.begin() + 5, before.end());
  EXPECT_EQ(TopLevel(f), want);
  EXPECT_TRUE(f.InternalMove);
  EXPECT_FALSE(f.TimerDrag->Enabled());
  windriver::PumpFor(200);
  EXPECT_TRUE(script.Calls.empty());
}

// Another program's files on a group row: the wizard with the group's artist, which its
// OK writes (mutagen); on a folder row: moved there (os.walk), the selected rows under it.
// Its text on a file row: the lyrics viewer with the lines joined by CR LF.
TEST_F(DesktopDragTest, FilesAndTextFromAnotherProgramGoToTheWizardAndTheViewer) {
  const std::string outside = (place.path() / "from elsewhere").string();
  fs::create_directories(outside);
  const std::string name = "new song %1 №.mp3";
  fs::copy_file(music + "/04 untagged.mp3", outside + "/" + name);
  std::string uri;
  testsupport::Run(kPython + " -c " +
                       Q("import sys, urllib.parse; print('file://' + urllib.parse.quote(sys.argv[1]))") + " " +
                       Q(outside + "/" + name),
                   &uri);
  // As programs of the desktop offer files: the list and its text.
  const std::map<std::string, std::string> files = {{"text/uri-list", Trim(uri) + "\r\n"},
                                                    {"text/plain", outside + "/" + name}};
  auto artist = [&](const std::string& File) {
    std::string out;
    testsupport::Run(kPython + " -c " +
                         Q("import sys, mutagen; print(mutagen.File(sys.argv[1], easy=True)['artist'][0])") + " " +
                         Q(File),
                     &out);
    return Trim(out);
  };
  TMainRun run;
  Start(run, "<artist>");
  TFormMain& f = *run;
  PGroveNode kino = RowNamed(f, "Кино", NODE_GROUP);
  ASSERT_TRUE(kino);
  script.Answer = true;
  EXPECT_NE(DropFromDesktop(f, kino, files), 0u);
  ASSERT_EQ(script.Calls, std::vector<std::string>{"AdvWizard"});
  EXPECT_TRUE(script.Wizard.mtFields[3]);
  EXPECT_FALSE(script.Wizard.Move);
  EXPECT_EQ(artist(outside + "/" + name), "Кино");

  // On a folder row: "Move Files" to it; confirmed, the file is there and no longer here.
  PGroveNode folder = ByFolders(run);
  ASSERT_TRUE(folder);
  const std::string destination = f.NodeData(folder)->FullFileName;
  PGroveNode top = nullptr;
  for (PGroveNode n = f.LIST_Main->GetFirst(); n && !top; n = n->NextSibling)
    if (f.NodeData(n)->NodeKind == NODE_FILE) top = n;
  ASSERT_TRUE(top);
  const std::string topName = f.NodeData(top)->FileName;
  Select(f, {topName});
  script.Calls.clear();
  EXPECT_NE(DropFromDesktop(f, folder, files), 0u);
  ASSERT_EQ(script.Calls, std::vector<std::string>{"AdvWizard"});
  EXPECT_TRUE(script.Wizard.Move);
  // Every "new song" file below the two folders, as os.walk finds them.
  std::string found;
  testsupport::Run(kPython + " -c " +
                       Q("import os, sys\n"
                         "for d in sys.argv[1:]:\n"
                         "    for r, _, names in os.walk(d):\n"
                         "        print('\\n'.join(os.path.join(r, n) for n in names if n.startswith('new song')))") +
                       " " + Q(outside) + " " + Q(destination) + " | grep .",
                   &found);
  EXPECT_EQ(Trim(found), destination + "/" + name);
  EXPECT_EQ(artist(destination + "/" + name), "Кино");
  // The selected row sits under the folder row now.
  PGroveNode moved = RowNamed(f, topName);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->Parent, folder);

  // Text: lines joined by CR LF, its OK writes the lyrics.
  run->Options->Mask_Structure = "<Files>";
  run->actRefreshTracklist->Execute();
  script.Calls.clear();
  script.ViewerAnswer = u"Из другой программы";
  DropFromDesktop(f, RowNamed(f, "07 split.mp3"), {{"text/plain", "first line\nsecond line\n\nthird"}});
  ASSERT_EQ(script.Calls, std::vector<std::string>{"LyricsViewer"});
  EXPECT_EQ(script.ViewerText, u"first line\r\nsecond line\r\nthird");
  EXPECT_EQ(Lyrics(music + "/07 split.mp3"), "Из другой программы");
}

}  // namespace dragdrop_test
