// The quick rename dialog over Cyrillic file and folder names, and the replace wizard's
// word list and a replacement in real files read back by mutagen.
#include <filesystem>

#include "engine/forms/FormRename.h"
#include "engine/forms/FormReplaceWizard.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine_forms/FormsKit.h"

using namespace formstest;
using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// The tests open the two dialogs in two ways: straight through the windows object with a model
// made by hand, and through the engine, where the outcome is checked on disk. In both, an answerer
// set beforehand works the form and returns its modal result. The engine's inputs, such as the
// quick lists, the file list and the replacement words, must be filled before the call, because
// the dialog is opened and closed within it.
class QuickRename : public EngineForms {};

// A key to the window that has the focus (the combo box's own edit).
void KeyToFocus(UINT Vk) {
  windriver::PressKey(GetFocus(), Vk);
  windriver::Pump();
}
class ReplaceWizard : public EngineForms {};

TEST_F(QuickRename, Look) {
  // Fixed paths keep the picture independent of the temporary folder's name; no such files are
  // needed, as the dialog is cancelled.
  TRenameModel model{u"/music/Старое имя.mp3", {u"/music/Старое имя.mp3", u"/music/Новое имя.mp3"}, u""};
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    Look(d, "engine_quick_rename");
    return mrCancel;
  });
  EXPECT_FALSE(windows.QuickRename(model));
}

TEST_F(QuickRename, FileAndFolderWithCyrillicNames) {
  testsupport::TempDir dir;
  const std::string old = dir.file("Старое имя.mp3");
  testsupport::WriteAll(old, "x");
  // The title carries neither folder nor extension; the engine supplies both, so "Новое имя" is
  // offered as "Новое имя.mp3" beside the old file.
  engine.QuickList().Titles.Add(u"Новое имя");
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormRename&>(d);
    EXPECT_EQ(f.Caption(), "Rename");
    EXPECT_EQ(f.Heading.Title->Caption(), "Quick Rename");
    EXPECT_EQ(f.BorderStyle(), bsSizeToolWin);
    // The first activation picks the old name and puts the focus on the new one.
    EXPECT_EQ(f.edNewName->ItemIndex(), 0);
    EXPECT_EQ(f.edNewName->GetWideText(), f.edOldName->Text());
    const HWND focus = GetFocus();
    // The focus may be on the combo box itself or on a child window inside it, so both are
    // accepted.
    EXPECT_TRUE(focus == f.edNewName->Handle() || IsChild(f.edNewName->Handle(), focus));
    // Steps from entry 0, the old name, to the next one, the name built from the title; Enter then
    // closes with OK.
    KeyToFocus(VK_DOWN);
    KeyToFocus(VK_RETURN);
    return d.ModalResult();
  });
  std::u16string now;
  engine.QuickRenameFile(W(old), now);
  EXPECT_TRUE(engine.Confirmed);
  EXPECT_EQ(WideToUTF8(now), dir.file("Новое имя.mp3"));
  EXPECT_TRUE(fs::exists(dir.file("Новое имя.mp3")));
  EXPECT_FALSE(fs::exists(old));

  const std::string folder = dir.file("Папка");
  fs::create_directory(folder);
  // Folders take their suggestions from the albums, not the titles. The answerer set above is
  // still in place, so its checks and keys run a second time for the folder.
  engine.QuickList().Albums.Add(u"Альбом");
  engine.QuickRenameFolder(W(folder), now);
  EXPECT_EQ(WideToUTF8(now), dir.file("Альбом"));
  EXPECT_TRUE(fs::is_directory(dir.file("Альбом")));
  EXPECT_FALSE(fs::exists(folder));

  // Escape: nothing renamed.
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormRename&>(d);
    (void)f;
    KeyToFocus(VK_DOWN);
    KeyToFocus(VK_ESCAPE);
    return d.ModalResult();
  });
  engine.QuickRenameFolder(W(dir.file("Альбом")), now);
  EXPECT_FALSE(engine.Confirmed);
  // The string still held the path from the rename before, so this shows that a cancelled call
  // clears it.
  EXPECT_TRUE(now.empty());
  EXPECT_TRUE(fs::is_directory(dir.file("Альбом")));
}

// The search text is the row's caption and the replacement its first subitem, so each row needs at
// least one subitem.
std::vector<std::pair<std::u16string, std::u16string>> Rows(TFormReplaceWizard& f) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (int i = 0; i < f.WordsList->Items()->Count(); ++i) {
    TUniListItem* row = f.WordsList->Items()->Items(i);
    out.emplace_back(row->Caption(), row->SubItems()->Get(0));
  }
  return out;
}

TEST_F(ReplaceWizard, WordsEditor) {
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  std::vector<std::u16string> notices;
  // Answers the notice that a click can raise while the wizard is open, and keeps its text so that
  // the number of notices can be checked too.
  SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string& caption, UINT) {
    notices.push_back(text);
    EXPECT_EQ(caption, u"Words replacement wizard");
    return IDOK;
  });
  TReplaceModel model;
  // Fields are separated by tabs and taken in twos, search then replacement: four fields make two
  // rows.
  model.LoadPairs(u"a\tb\tслово\tзамена");
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormReplaceWizard&>(d);
    EXPECT_EQ(f.Caption(), "Words replacement wizard");
    EXPECT_EQ(f.Heading.Title->Caption(), "Possibilities");
    EXPECT_EQ(f.BorderStyle(), bsSizeable);
    EXPECT_EQ(f.WordsList->Columns()->Items(0)->Caption(), u"Search Text");
    EXPECT_EQ(f.WordsList->Columns()->Items(1)->Caption(), u"Replace With");
    const Pairs start{{u"a", u"b"}, {u"слово", u"замена"}};
    EXPECT_EQ(Rows(f), start);
    Look(d, "engine_replace_wizard");
    // "Delete" with no row selected: the notice, nothing changed.
    Click(f.btDelete);
    EXPECT_EQ(notices, (std::vector<std::u16string>{u"You must select word!"}));
    EXPECT_EQ(Rows(f), start);
    // "Add" with an empty search adds nothing.
    Commit(f.ReplaceText, u"x");
    Click(f.btAdd);
    EXPECT_EQ(Rows(f), start);
    Commit(f.SearchText, u"плохо");
    Click(f.btAdd);
    // The "x" was left in the edit by the refused "Add" above, so only the search text had to be
    // entered.
    EXPECT_EQ(Rows(f).back(), (std::pair<std::u16string, std::u16string>{u"плохо", u"x"}));
    // A click on a row fills both edits.
    RECT r = f.WordsList->ItemRect(1);
    // Row 1 is the second one. The click also selects it, which is what lets "Delete" work this
    // time without a second notice.
    Click(f.WordsList, POINT{r.left + 10, (r.top + r.bottom) / 2});
    EXPECT_EQ(f.SearchText->Text(), u"слово");
    EXPECT_EQ(f.ReplaceText->Text(), u"замена");
    Click(f.btDelete);
    EXPECT_EQ(Rows(f), (Pairs{{u"a", u"b"}, {u"плохо", u"x"}}));
    EXPECT_EQ(notices.size(), 1u);
    // Enter is no dialog key here.
    Key(f.SearchText, VK_RETURN);
    EXPECT_EQ(d.ModalResult(), mrNone);
    Click(f.btOK);
    return d.ModalResult();
  });
  ASSERT_TRUE(windows.ReplaceWizard(model));
  // The deleted pair is gone and the added one is last, in the same tabbed form that LoadPairs
  // reads.
  EXPECT_EQ(model.PairsText(), u"a\tb\tплохо\tx");
  // "Clear all", then Escape: the model stays as it was.
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormReplaceWizard&>(d);
    Click(f.btDeleteAll);
    EXPECT_TRUE(Rows(f).empty());
    Key(f.SearchText, VK_ESCAPE);
    return d.ModalResult();
  });
  EXPECT_FALSE(windows.ReplaceWizard(model));
  // "Clear all" emptied only the window's rows; the model is written on OK, so its two pairs
  // survive Escape.
  EXPECT_EQ(model.Rows.size(), 2u);
}

// "Replace" in Comment and Link only: the pairs are applied there, every other field
// keeps its text, and the pairs are remembered.
TEST_F(ReplaceWizard, ReplaceInCommentAndLinkEndToEnd) {
  REQUIRE_ENGINE_TOOLS();
  testsupport::TempDir dir;
  engine.SetTagMode(2);
  const std::string file = CopyOf("mp3v2", dir, "replace");
  // Taken before the wizard runs, as the replacement is written into this same file.
  const auto before = Dump("mp3v2", file);
  engine.Files.Add(W(file));
  engine.ReplaceWords = u"old\tnew\tКомментарий\tЗаметка";
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormReplaceWizard&>(d);
    // Exactly four boxes start checked: artist, title, album and year.
    for (THueCheckBox* b : f.Boxes())
      EXPECT_EQ(b->GetChecked(), b == f.cbArtist || b == f.cbTitle || b == f.cbAlbum || b == f.cbYear);
    // Clears those four first; otherwise the pairs would be applied to them as well as to the two
    // fields picked next.
    Click(f.btUnselect);
    Click(f.cbComment, POINT{6, 8});
    Click(f.cbLink, POINT{6, 8});
    Click(f.btOK);
    return d.ModalResult();
  });
  engine.ReplaceWizard();
  ASSERT_TRUE(engine.Confirmed);
  EXPECT_TRUE(engine.Failures.empty());
  const auto after = Dump("mp3v2", file);
  EXPECT_EQ(after.at("link"), "http://example.org/new");
  EXPECT_EQ(after.at("comment"), "Заметка");
  // These fields were left unchecked, so their text must equal the first dump; the field's name is
  // printed on a mismatch.
  for (const char* same : {"title", "artist", "album", "year", "composer", "copyright"})
    EXPECT_EQ(after.at(same), before.at(same)) << same;
  EXPECT_EQ(engine.ReplaceWords, u"old\tnew\tКомментарий\tЗаметка");
}

}  // namespace
