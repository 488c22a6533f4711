// The advanced file wizard: how the record opens it, the enable rule under clicks, the
// folder chooser behind "Open", and a whole run over real files checked by Python's
// os.walk and mutagen.
#include <filesystem>

#include "engine/forms/FormAdvWizard.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine_forms/FormsKit.h"

using namespace formstest;
using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Drives the wizard from inside a dialog answerer: each test fills engine.Files, installs the
// answerer and only then calls engine.MegaWizard, which hands the open form to it. The answerer
// clicks and types as a user would, checks the controls while the form exists, and returns its
// ModalResult. Leaving with Escape must give engine.Confirmed false; leaving with Return must make
// it true, after which the last test looks at the files and tags on disk.
class AdvWizard : public EngineForms {};

// A click on a group's caption check box.
void ClickGroup(THueGroupBox* Group) {
  const RECT r = Group->CheckBoxRect();
  Click(Group, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TEST_F(AdvWizard, OpensFromTheRecord) {
  struct Case {
    int Field;  // a common-value flag of the record, -1 none
    std::u16string MoveFolder;
    bool MultiTag, Move;
  };
  // Artist, album, genre and year each open the tag group, but title does not. The folder of two
  // blanks leaves the move group off, though the combo still shows it as given.
  const Case cases[] = {{tfArtist, u"", true, false}, {tfAlbum, u"/tmp/x", true, true}, {tfGenre, u"  ", true, false},
                        {tfYear, u"", true, false},   {tfTitle, u"", false, false},     {-1, u"/music", false, true}};
  engine.Files.Add(u"/nowhere/a.mp3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    TMegaWizardInfo info;
    // The value -1 stands for no flag and must not be used as an index.
    if (c.Field >= 0) info.MultiTagFields[c.Field] = true;
    info.MoveFolder = c.MoveFolder;
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      auto& f = dynamic_cast<TFormAdvWizard&>(d);
      EXPECT_EQ(f.gbMultiTag->CheckBoxChecked(), c.MultiTag);
      EXPECT_EQ(f.gbMove->CheckBoxChecked(), c.Move);
      EXPECT_EQ(f.edMove->GetWideText(), c.MoveFolder);
      EXPECT_EQ(f.edMove->Enabled(), c.Move);
      // The list shows the name without its folder, and the file need not exist for the wizard to
      // open.
      EXPECT_EQ(f.edFiles->Items()->Strings(0), u"a.mp3");
      Key(f.edFiles, VK_ESCAPE);
      return d.ModalResult();
    });
    engine.MegaWizard(info);
    EXPECT_FALSE(engine.Confirmed);
  }
}

TEST_F(AdvWizard, EnableRuleUnderClicks) {
  engine.Files.Add(u"/nowhere/a.mp3");
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormAdvWizard&>(d);
    EXPECT_EQ(f.Caption(), "Advanced Wizard");
    EXPECT_EQ(f.Heading.Title->Caption(), "Advanced File Wizard");
    EXPECT_EQ(f.BorderStyle(), bsSizeToolWin);
    // After each click: which combos are enabled (move, rename, file name to tags,
    // album value) and whether the ft… and mt… boxes are.
    struct Step {
      std::function<void()> Do;
      bool Move, Rename, Ftt, Album, ftBoxes, mtBoxes;
    };
    // The steps build on each other: each row is the state after all the clicks so far, so moving
    // or dropping one changes the rows after it.
    const Step steps[] = {
        {[] {}, false, false, false, false, false, false},
        {[&] { ClickGroup(f.gbMove); }, true, false, false, false, false, false},
        {[&] { ClickGroup(f.gbFilenameToTag); }, true, false, true, false, true, false},
        {[&] { ClickGroup(f.gbMultiTag); }, true, false, true, false, true, true},
        {[&] {
           // The album combo needs both its group switched on and this box ticked. The tick
           // outlives the group being switched off: two steps before the end, the combo comes back
           // without another click here.
           Click(f.mtAlbum, POINT{6, 8});
         },
         true, false, true, true, true, true},
        {[&] { ClickGroup(f.gbRename); }, true, true, true, true, true, true},
        {[&] { ClickGroup(f.gbMultiTag); }, true, true, true, false, true, false},
        {[&] { ClickGroup(f.gbMove); }, false, true, true, false, true, false},
        {[&] { ClickGroup(f.gbMultiTag); }, false, true, true, true, true, true},
        {[&] {
           // Clearing the tick disables the album combo alone; the mt boxes follow the group and
           // stay enabled.
           Click(f.mtAlbum, POINT{6, 8});
         },
         false, true, true, false, true, true},
    };
    int n = 0;
    for (const Step& s : steps) {
      SCOPED_TRACE("step " + std::to_string(n++));
      s.Do();
      const struct {
        THueComboBox* Combo;
        bool On;
      } combos[] = {{f.edMove, s.Move},
                    {f.edRename, s.Rename},
                    {f.edFilenameToTag, s.Ftt},
                    {f.edAlbum, s.Album},
                    {f.edTitle, false}};
      // edTitle is expected off throughout, as no step ticks a box for the title.
      for (const auto& c : combos) {
        EXPECT_EQ(c.Combo->Enabled(), c.On);
        EXPECT_EQ(c.Combo->Color(), c.On ? clWindow : clBtnFace);
      }
      for (THueCheckBox* b : f.ftBoxes()) EXPECT_EQ(b->Enabled(), s.ftBoxes);
      for (THueCheckBox* b : f.mtBoxes()) EXPECT_EQ(b->Enabled(), s.mtBoxes);
      // The trace above has already raised n, so 6 means step 5, the one where all the groups are
      // on.
      if (n == 6) Look(d, "engine_adv_wizard");
    }
    Key(f.edFiles, VK_ESCAPE);
    return d.ModalResult();
  });
  engine.MegaWizard(TMegaWizardInfo{});
  EXPECT_FALSE(engine.Confirmed);
}

// Move, common album, file name to tags and rename in one run, through the keys a user
// types and the folder chosen behind "Open".
TEST_F(AdvWizard, WholeRunOverFiles) {
  REQUIRE_ENGINE_TOOLS();
  testsupport::TempDir dir;
  engine.SetTagMode(2);
  fs::create_directory(dir.file("src"));
  fs::create_directory(dir.file("moved"));
  std::vector<std::string> files;
  for (const char* name : {"Abc - One.mp3", "Def - Two.mp3"}) {
    files.push_back(dir.file(std::string("src/") + name));
    fs::copy_file(Pristine("mp3v2"), files.back());
    engine.Files.Add(W(files.back()));
  }
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    // The same answerer serves both dialogs, since the click on Button1 below opens the chooser
    // while the wizard is still being answered. The chooser must be tested for first: the
    // reference cast to TFormAdvWizard would throw on it.
    if (auto* chooser = dynamic_cast<dialogs::TFolderDialogForm*>(&d)) {
      chooser->ShowFolder(dir.path().string());
      windriver::Pump();
      const int index = chooser->FolderList->Items()->IndexOf("moved");
      // An ASSERT cannot stand here, because it returns no value and this lambda must return an
      // int.
      EXPECT_GE(index, 0);
      RECT r = chooser->FolderList->ItemRect(index);
      Click(chooser->FolderList, POINT{r.left + 30, (r.top + r.bottom) / 2});
      Click(chooser->OkButton);
      return d.ModalResult();
    }
    auto& f = dynamic_cast<TFormAdvWizard&>(d);
    ClickGroup(f.gbMove);
    Click(f.Button1);
    // The path is compared in canonical form, so a temporary folder reached through a link still
    // matches.
    EXPECT_EQ(WideToUTF8(f.edMove->GetWideText()), fs::canonical(dir.file("moved")).string());
    ClickGroup(f.gbMultiTag);
    // The combo stays disabled until its group is on and this box is ticked, so the text can only
    // be entered after both clicks.
    Click(f.mtAlbum, POINT{6, 8});
    Commit(f.edAlbum, u"Common");
    ClickGroup(f.gbFilenameToTag);
    Commit(f.edFilenameToTag, u"<artist> - <title>");
    Click(f.ftArtist, POINT{6, 8});
    Click(f.ftTitle, POINT{6, 8});
    ClickGroup(f.gbRename);
    // The new name draws on what the same run puts into the tags: "Abc - One.mp3" gives artist Abc
    // and title One, the album is Common, and the counter makes it "01 Common Abc One.mp3".
    Commit(f.edRename, u"<counter> <album> <artist> <title>");
    Key(f.edRename, VK_RETURN);
    return d.ModalResult();
  });
  engine.MegaWizard(TMegaWizardInfo{});
  ASSERT_TRUE(engine.Confirmed);
  EXPECT_TRUE(engine.Failures.empty());
  const std::string walk =
      Must(kPython +
           " -c 'import os,sys\nfor r,ds,fs in sorted(os.walk(sys.argv[1])):\n for f in sorted(fs): "
           "print(os.path.relpath(os.path.join(r,f),sys.argv[1]))' " +
           Quote(dir.path().string()));
  // The walk covers the whole temporary folder, so the absence of "src/" lines shows that the
  // files were moved and not copied.
  EXPECT_EQ(walk, "moved/01 Common Abc One.mp3\nmoved/02 Common Def Two.mp3\n");
  const auto tags = Dump("mp3v2", dir.file("moved/02 Common Def Two.mp3"));
  EXPECT_EQ(tags.at("album"), "Common");
  EXPECT_EQ(tags.at("artist"), "Def");
  EXPECT_EQ(tags.at("title"), "Two");
  EXPECT_EQ(tags.at("year"), "2001");  // not chosen: as it was
}

}  // namespace
