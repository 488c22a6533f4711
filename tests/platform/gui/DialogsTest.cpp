// The common dialogs, answered through their hooks with real input: the input box, the
// open and save dialogs over a folder tree with non-Latin names (filters, multiple
// selection, the overwrite prompt, cancel), GetOpenFileName, and the folder chooser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/gui/CommDlg.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"

using V = std::vector<std::string>;
using dialogs::TFileDialogForm;
using dialogs::TFolderDialogForm;
using dialogs::TInputForm;

namespace {

// Installs an answerer (and a message-box answerer) for one test.
class Answering : public ::testing::Test {
protected:
  // The answerers installed by the tests are lambdas that capture test locals by reference, so
  // they must be gone before another test could open a dialog and call one with dead captures.
  void TearDown() override {
    SetDialogAnswerer({});
    SetMessageBoxAnswerer({});
    windriver::Pump();
  }
};

// The strings are copied out, so a test can take a list at one moment, let the dialog change
// folder or filter, and compare it after the dialog has closed.
V ListItems(TListBox* list) {
  V out;
  for (int i = 0; i < list->Count(); ++i) out.push_back(list->Items()->Strings(i));
  return out;
}

// The point is in the list's own coordinates and suits mouse input sent to its handle: 30 pixels
// in from the left edge and halfway down the row, so a row from 16 to 32 is hit at 24.
POINT ItemPoint(TListBox* list, int index) {
  RECT r = list->ItemRect(index);
  return POINT{r.left + 30, (r.top + r.bottom) / 2};
}

void Write(const std::filesystem::path& p) { testsupport::WriteAll(p, "x"); }

class FileDialogs : public Answering {
protected:
  // b.ogg is written before a.mp3, so a listing that gives a.mp3 first shows the dialog's own
  // ordering and not the order of creation.
  void SetUp() override {
    root = dir.path().string();
    std::filesystem::create_directory(dir.path() / "Музыка");
    std::filesystem::create_directory(dir.path() / "音楽");
    for (const char* f : {"b.ogg", "a.mp3", "Песня.mp3", "曲.flac", "notes.txt", "Музыка/Трек 1.mp3"})
      Write(dir.path() / f);
  }
  testsupport::TempDir dir;
  // Kept without a trailing slash: the expected paths below are built as root + "/name".
  std::string root;
};

TEST_F(Answering, InputBoxTakesAnyScriptAndCancelKeepsTheValue) {
  std::string value = "New custom genre";
  std::string shown;
  // InputQuery calls this in place of a user, and the value returned becomes the dialog's result.
  // The cast is to a reference, so a form of another type throws instead of giving null.
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<TInputForm&>(d);
    shown = f.ValueEdit->Text();
    EXPECT_EQ(f.ValueEdit->SelLength(), 16);  // the value is selected: typing replaces it
    windriver::ImeCommit(f.ValueEdit->Handle(), u"Русский рок ");
    windriver::Pump();
    windriver::Type(f.ValueEdit->Handle(), u"\U0001D11E");
    windriver::Pump();
    // The picture is taken before Enter, while the form still shows the new text.
    HBITMAP shot = windriver::Capture(d.Handle());
    EXPECT_TRUE(goldens::Matches(shot, "input_box", 64, 120));
    DeleteObject(shot);
    windriver::PressKey(f.ValueEdit->Handle(), VK_RETURN);
    windriver::Pump();
    return d.ModalResult();
  });
  EXPECT_TRUE(InputQuery("New genre", "Prompt", value));
  EXPECT_EQ(shown, "New custom genre");
  // The value comes back as UTF-8: the four escaped bytes are U+1D11E, which was typed as a
  // surrogate pair.
  EXPECT_EQ(value, "Русский рок \xF0\x9D\x84\x9E");
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<TInputForm&>(d);
    windriver::Type(f.ValueEdit->Handle(), u"zzz");
    windriver::PressKey(f.ValueEdit->Handle(), VK_ESCAPE);
    windriver::Pump();
    return d.ModalResult();
  });
  EXPECT_FALSE(InputQuery("New genre", "Prompt", value));
  EXPECT_EQ(value, "Русский рок \xF0\x9D\x84\x9E");
  // The answerer that types zzz and presses Escape is still installed, so InputBox is cancelled
  // too and gives back its default.
  EXPECT_EQ(InputBox("New genre", "Prompt", "default"), "default");
  // No answerer and no display: cancelled, never hanging.
  SetDialogAnswerer({});
  EXPECT_FALSE(InputQuery("New genre", "Prompt", value));
}

TEST_F(FileDialogs, OpenListsFiltersAndReturnsTheChosenPath) {
  TOpenDialog open(nullptr);
  // Labels and patterns alternate between the bars. The upper-case *.OGG must still match b.ogg,
  // so patterns ignore case.
  open.Filter = "Audio|*.mp3;*.OGG;*.flac|Text|*.txt|All files|*.*";
  open.InitialDir = root;
  open.Options.Include(ofFileMustExist);
  V first, text, inside;
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<TFileDialogForm&>(d);
    first = ListItems(f.FileList);
    // The temporary folder's name changes from run to run: the picture shows a fixed one.
    f.FolderEdit->SetText("/tmp/tagvane-test");
    HBITMAP shot = windriver::Capture(d.Handle());
    EXPECT_TRUE(goldens::Matches(shot, "open_dialog", 64, 200));
    DeleteObject(shot);
    // The second filter, picked from the drop-down list by key.
    f.TypeCombo->SetFocus();
    // One Down moves from the first filter, Audio, to the second, Text.
    windriver::PressKey(f.TypeCombo->Handle(), VK_DOWN);
    windriver::Pump();
    text = ListItems(f.FileList);
    f.TypeCombo->SetItemIndex(0);
    // The list has to be filtered for audio again before the folder is opened: under the Text
    // filter the track inside would not be listed.
    f.TypeCombo->OnChange(f.TypeCombo);
    // Into a folder by double click, and back up.
    windriver::DoubleClick(f.FileList->Handle(), ItemPoint(f.FileList, 0));
    windriver::Pump();
    inside = ListItems(f.FileList);
    // Back to the root, because the bare name typed next is looked up in the folder being shown.
    windriver::Click(f.UpButton->Handle(), POINT{10, 10});
    windriver::Pump();
    // A name typed through the input method, then Enter.
    f.NameEdit->SetFocus();
    f.NameEdit->SelectAll();
    windriver::ImeCommit(f.NameEdit->Handle(), u"Песня");
    windriver::Pump();
    // The newline acts as Enter and accepts the dialog. The pump before it lets the committed text
    // arrive first, so the extension lands after it.
    windriver::Type(f.NameEdit->Handle(), u".mp3\n");
    windriver::Pump();
    return d.ModalResult();
  });
  ASSERT_TRUE(open.Execute());
  // Folders come first, then the matching files; notes.txt is filtered out.
  EXPECT_EQ(first, (V{"Музыка", "音楽", "a.mp3", "b.ogg", "Песня.mp3", "曲.flac"}));
  // Folders stay listed whatever the filter, otherwise a filter could block the way to a file.
  EXPECT_EQ(text, (V{"Музыка", "音楽", "notes.txt"}));
  EXPECT_EQ(inside, (V{"Трек 1.mp3"}));
  EXPECT_EQ(open.FileName, root + "/Песня.mp3");
  EXPECT_EQ(open.Files()->Count(), 1);
  // FilterIndex counts from 1, while the combo's ItemIndex counts from 0: item 0 gives 1.
  EXPECT_EQ(open.FilterIndex, 1);
  // A name that is not there is refused with a message; cancel then returns false.
  std::u16string said;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    said = text;
    return IDOK;
  });
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<TFileDialogForm&>(d);
    f.NameEdit->SetText("missing.mp3");
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    // mrNone means the dialog is still open after the refusal, so Cancel can be clicked next.
    EXPECT_EQ(d.ModalResult(), mrNone);
    windriver::Click(f.CancelButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  EXPECT_FALSE(open.Execute());
  // Only the start is compared: "missing.mp3" is 11 units and the line break makes 12. The rest of
  // the message is free to change.
  EXPECT_EQ(said.substr(0, 12), u"missing.mp3\n");
  // A cancelled run leaves the name from the last successful one.
  EXPECT_EQ(open.FileName, root + "/Песня.mp3");
}

TEST_F(FileDialogs, MultipleSelectionAndGetOpenFileName) {
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<TFileDialogForm&>(d);
    // Rows 0 and 1 are the two folders, so row 2 is a.mp3 and row 5 is 曲.flac. Control on the
    // second click adds to the selection instead of replacing it.
    windriver::Click(f.FileList->Handle(), ItemPoint(f.FileList, 2));
    windriver::Click(f.FileList->Handle(), ItemPoint(f.FileList, 5), windriver::Button::Left, MK_CONTROL);
    windriver::Pump();
    EXPECT_EQ(f.NameEdit->Text(), "\"a.mp3\" \"曲.flac\"");
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  std::u16string filter = u"Audio";
  // The filter is a run of NUL-ended strings closed by an extra NUL. The NULs are pushed one by
  // one because a plain literal would be cut at the first of them.
  filter.push_back(0);
  filter += u"*.mp3;*.ogg;*.flac";
  filter.push_back(0);
  filter.push_back(0);
  std::u16string initial = typinfo::Utf8ToWide(root);
  // Zero-filled, since the text in this buffer on entry is taken as the initial file name; an
  // empty string means none.
  std::vector<WCHAR> buffer(1024, 0);
  OPENFILENAMEW ofn;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = buffer.data();
  // The size is in characters, not bytes.
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = initial.c_str();
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  // The folder, then each name.
  const WCHAR* p = buffer.data();
  std::vector<std::u16string> parts;
  // An empty string ends the list. Each step skips a name and its NUL: "a.mp3" has 5 units, so p
  // moves by 6.
  while (*p) {
    parts.emplace_back(p);
    p += parts.back().size() + 1;
  }
  EXPECT_EQ(parts, (std::vector<std::u16string>{initial, u"a.mp3", u"曲.flac"}));
  // The first file name starts just past the folder and its NUL: a folder of 20 units would give
  // 21.
  EXPECT_EQ(ofn.nFileOffset, initial.size() + 1);
  // Too small a buffer is a failure with its reason.
  ofn.nMaxFile = 8;
  // The same answerer picks the same two files again, but 8 characters cannot hold the folder and
  // both names. The error is read straight after the call it belongs to.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(FileDialogs, SaveAsksBeforeReplacingAndAddsTheExtension) {
  TSaveDialog save(nullptr);
  save.Filter = "MP3|*.mp3";
  save.DefaultExt = "mp3";
  save.InitialDir = root;
  save.Options.Include(ofOverwritePrompt);
  std::vector<UINT> asked;
  // One reply for each expected question, used from the front. A third question would read an
  // empty vector, so a test change that asks more must add replies here.
  std::vector<int> answers{IDNO, IDYES};
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT type) {
    EXPECT_NE(text.find(u"Песня.mp3 already exists."), std::u16string::npos);
    asked.push_back(type);
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<TFileDialogForm&>(d);
    // Typed without an extension: DefaultExt makes it Песня.mp3, which exists, and that brings up
    // the question.
    f.NameEdit->SetText("Песня");
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    EXPECT_EQ(d.ModalResult(), mrNone);  // "No": the dialog stays
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(asked, (std::vector<UINT>{MB_YESNO | MB_ICONWARNING, MB_YESNO | MB_ICONWARNING}));
  EXPECT_EQ(save.FileName, root + "/Песня.mp3");
  // A new name, typed with a character beyond the BMP, is taken without asking.
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<TFileDialogForm&>(d);
    f.NameEdit->SetFocus();
    // Selecting everything makes the commit replace whatever name the box holds.
    f.NameEdit->SelectAll();
    windriver::ImeCommit(f.NameEdit->Handle(), u"Новая ");
    windriver::Pump();
    windriver::Type(f.NameEdit->Handle(), u"\U0001D11E");
    windriver::Pump();
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, root + "/Новая \xF0\x9D\x84\x9E.mp3");
  // Still the two questions from the first save, so the used-up replies were not touched.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(FileDialogs, FolderChooserReportsSelectionAndStaysUnderItsRoot) {
  V heard;
  V listed;
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<TFolderDialogForm&>(d);
    listed = ListItems(f.FolderList);
    // Row 1 is 音楽, which is only selected; the double click on row 0 then opens Музыка.
    windriver::Click(f.FolderList->Handle(), ItemPoint(f.FolderList, 1));
    windriver::Pump();
    windriver::DoubleClick(f.FolderList->Handle(), ItemPoint(f.FolderList, 0));
    windriver::Pump();
    // The real path is put aside while a fixed one is shown for the picture, and must be restored
    // before Enter, because the chooser accepts a path typed into this line.
    std::string path = f.PathEdit->Text();
    f.PathEdit->SetText("/tmp/tagvane-test/Музыка");
    HBITMAP shot = windriver::Capture(d.Handle());
    f.PathEdit->SetText(path);
    EXPECT_TRUE(goldens::Matches(shot, "folder_dialog", 64, 150));
    DeleteObject(shot);
    windriver::PressKey(f.FolderList->Handle(), VK_RETURN);
    windriver::Pump();
    return d.ModalResult();
  });
  std::string chosen;
  // The callback cuts the root off each reported folder, so the root itself is heard as an empty
  // string and the list does not depend on the temporary name. A folder shorter than the root
  // would make substr throw.
  ASSERT_TRUE(BrowseForFolder(root, "Choose the folder to scan:", chosen,
                              [&](const std::string& folder) { heard.push_back(folder.substr(root.size())); }));
  EXPECT_EQ(listed, (V{"Музыка", "音楽"}));  // no way up from the root
  EXPECT_EQ(heard, (V{"", "/音楽", "/Музыка"}));
  EXPECT_EQ(chosen, root + "/Музыка");
  SetDialogAnswerer([](TCustomForm&) { return static_cast<int>(mrCancel); });
  EXPECT_FALSE(BrowseForFolder(root, "x", chosen));
}

// A folder typed into the path line is made, with its parents, after Yes; No makes
// nothing and chooses nothing; a folder that exists is taken without a question.
TEST_F(FileDialogs, SelectDirectoryMakesATypedFolderAfterYes) {
  std::vector<std::pair<std::string, UINT>> asked;
  // Captured by reference, so assigning to it later changes the reply without installing a new
  // answerer.
  int answer = IDYES;
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string&, UINT type) {
    asked.emplace_back(WideToAnsi(text), type);
    return answer;
  });
  const std::string typed = root + "/Новая/папка 音";
  auto typeInto = [&](const std::string& Path) {
    // Path is captured by value because this answerer outlives the call to typeInto that installs
    // it.
    SetDialogAnswerer([Path](TCustomForm& d) {
      auto& f = dynamic_cast<TFolderDialogForm&>(d);
      f.PathEdit->SetFocus();
      f.PathEdit->SetText("");
      windriver::ImeCommit(f.PathEdit->Handle(), AnsiToWide(Path));
      windriver::Pump();
      // The result is returned directly, without clicking OK; the question about a missing folder
      // still follows.
      return static_cast<int>(mrOk);
    });
  };
  // Both input and output: it gives the folder the chooser starts at and receives the choice.
  std::string chosen = root;
  answer = IDNO;
  typeInto(typed);
  EXPECT_FALSE(SelectDirectory("Select folder", "/", chosen));
  EXPECT_FALSE(std::filesystem::exists(root + "/Новая"));
  EXPECT_EQ(chosen, root);
  answer = IDYES;
  // The answerer from typeInto is still in place and types the same path; only the reply has
  // changed.
  EXPECT_TRUE(SelectDirectory("Select folder", "/", chosen));
  EXPECT_TRUE(std::filesystem::is_directory(typed));
  EXPECT_EQ(chosen, typed);
  // Fatal on failure, since asked[1] is read next.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].first, "The folder \"" + typed + "\" does not exist.\nCreate it?");
  EXPECT_EQ(asked[1].second, UINT(MB_YESNO | MB_ICONQUESTION));
  // Relative to the folder the chooser started at; an existing one asks nothing.
  chosen = root;
  // chosen was put back to the root first, since it held the new folder and the relative name
  // would have been resolved from there.
  typeInto("Музыка");
  EXPECT_TRUE(SelectDirectory("Select folder", "/", chosen));
  EXPECT_EQ(chosen, root + "/Музыка");
  EXPECT_EQ(asked.size(), 2u);
  SetDialogAnswerer([](TCustomForm&) { return static_cast<int>(mrCancel); });
  EXPECT_FALSE(SelectDirectory("Select folder", "/", chosen));
}

}  // namespace
