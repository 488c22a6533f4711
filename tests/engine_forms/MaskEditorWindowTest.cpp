// The mask editor's window over its model: what each mode hides, tokens put at the
// caret by keys and clicks, the path button with a chosen folder, the list buttons and
// the list file's bytes (8-bit stays 8-bit, UTF-16 stays UTF-16, checked by Python).
#include <filesystem>

#include "engine/forms/maskEditor_Window.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/engine_forms/FormsKit.h"

using namespace formstest;
using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// Each test sets an answerer and then calls engine.EditMask. The answerer is handed the modal
// form, works it with clicks and keys, and its return value is the result the window closes with.
// Checks on the form sit inside the answerer, and checks on what reached the engine, the result
// string or the list file come after the call. The answerers capture locals of the test by
// reference, so each is set before the call that uses it and is cleared in the base fixture's
// TearDown. The list file lives in a temporary folder owned by the fixture.
class MaskEditorWindow : public EngineForms {
protected:
  // The name is the same on every call, so the cases of a loop share one path; the returned path
  // is what EditMask takes as its list file.
  std::string List(const std::string& Bytes) {
    const std::string file = dir.file("masks.dat");
    testsupport::WriteAll(file, Bytes);
    return file;
  }
  testsupport::TempDir dir;
};

// Rows come back in display order, so comparing with a vector checks the order and any duplicates
// as well as the texts.
std::vector<std::u16string> MaskLines(THueListBox* List) {
  std::vector<std::u16string> out;
  for (int i = 0; i < List->Items()->Count(); ++i) out.push_back(List->Items()->Strings(i));
  return out;
}

// Index counts from 0 and must be an existing row. The rectangle is asked for at each call, and
// the queue is pumped last so that the selection has settled before the next check.
void ClickRow(THueListBox* List, int Index, bool Double = false) {
  const RECT r = List->ItemRect(Index);
  const POINT p{r.left + 10, (r.top + r.bottom) / 2};
  if (Double) windriver::DoubleClick(List->Handle(), p);
  else windriver::Click(List->Handle(), p);
  windriver::Pump();
}

TEST_F(MaskEditorWindow, ModesHideTheirButtons) {
  // Hidden is compared as a vector, so its tags must stand in the order in which InsertButtons()
  // yields them.
  struct Case {
    int Mode;
    const char* Caption;
    std::vector<int> Hidden;
    bool Counter, ReadOnly;
    std::vector<std::u16string> Separators;
    const char* Golden;
  };
  const std::vector<std::u16string> plain{u" - ", u" ", u"-", u"_", u"(", u")", u"{", u"}", u"[", u"]"};
  const Case cases[] = {
      {0, "Mask Editor : Rename Files", {30, 31, 32, 33}, true, false, plain, "engine_mask_editor_rename"},
      {1,
       "Mask Editor : Filename to Tag",
       {7, 10, 11, 22, 23, 30, 31, 32, 33},
       false,
       false,
       plain,
       "engine_mask_editor_filename_to_tag"},
      {2, "Mask Editor : Tree Structure", {7, 20, 22, 23}, false, true, {u"\\"}, "engine_mask_editor_structure"},
  };
  const std::string file = List("<artist> - <title>\r\n<track> - <title>\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Caption);
    // Declared inside the loop because OK writes the mask back: a string kept from the round
    // before would no longer be empty, and the fallback to the first row would go untested.
    std::string result;
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      auto& f = dynamic_cast<TForm_MaskEditor&>(d);
      EXPECT_EQ(f.Caption(), c.Caption);
      std::vector<int> hidden;
      for (const auto& [tag, button] : f.InsertButtons())
        if (!button->Visible()) hidden.push_back(tag);
      EXPECT_EQ(hidden, c.Hidden);
      // Hidden buttons are still in the map, so the size is the same in each mode: of 21, modes 0
      // and 2 hide 4 and show 17, mode 1 hides 9 and shows 12.
      EXPECT_EQ(f.InsertButtons().size(), 21u);
      EXPECT_EQ(f.cbSpacer->Visible(), f.btSepr->Visible());
      EXPECT_EQ(f.cbText->Visible(), f.btCustom->Visible());
      EXPECT_EQ(f.RF_CNT_GROUP->Visible(), c.Counter);
      EXPECT_EQ(f.MaskEditor->ReadOnly, c.ReadOnly);
      std::vector<std::u16string> separators;
      for (int i = 0; i < f.cbSpacer->Items()->Count(); ++i) separators.push_back(f.cbSpacer->Items()->Strings(i));
      EXPECT_EQ(separators, c.Separators);
      EXPECT_EQ(f.cbSpacer->GetWideText(), c.Separators.front());
      // An empty mask shows the list's first.
      EXPECT_EQ(f.MaskEditor->GetWideText(), u"<artist> - <title>");
      EXPECT_EQ(MaskLines(f.LBViewer), (std::vector<std::u16string>{u"<artist> - <title>", u"<track> - <title>"}));
      // The picture is taken before OK is clicked, while the form is still as it opened.
      Look(d, c.Golden);
      Click(f.btOK);
      return d.ModalResult();
    });
    engine.EditMask(c.Mode, file, result);
    EXPECT_TRUE(engine.Confirmed);
    EXPECT_EQ(result, "<artist> - <title>");
  }
}

TEST_F(MaskEditorWindow, TokensAtTheCaretAndThePath) {
  fs::create_directory(dir.file("music"));
  // With an empty list and an empty result there is no first mask to fall back on, so the line
  // starts empty and "ab" is its whole text.
  const std::string file = List("");
  std::string result;
  // This answerer runs nested: btPath opens the folder chooser while the editor's own call is
  // still active. The pointer cast gives null for the editor, which then falls through to the code
  // below.
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    if (auto* chooser = dynamic_cast<dialogs::TFolderDialogForm*>(&d)) {
      chooser->ShowFolder(dir.path().string());
      windriver::Pump();
      const int index = chooser->FolderList->Items()->IndexOf("music");
      EXPECT_GE(index, 0);
      const RECT r = chooser->FolderList->ItemRect(index);
      Click(chooser->FolderList, POINT{r.left + 30, (r.top + r.bottom) / 2});
      Click(chooser->OkButton);
      return d.ModalResult();
    }
    auto& f = dynamic_cast<TForm_MaskEditor&>(d);
    f.MaskEditor->SetFocus();
    windriver::Type(f.MaskEditor->Handle(), u"ab");
    windriver::Pump();
    // Moves the caret from 2 to 1, between "a" and "b", so that an insert at the caret differs
    // from one at either end.
    Key(f.MaskEditor, VK_LEFT);
    // Tokens go in lower case at the caret, the caret after them.
    Click(f.btInsert);
    EXPECT_EQ(f.MaskEditor->GetWideText(), u"a<artist>b");
    // One character for "a" and eight for "<artist>" make 9.
    EXPECT_EQ(f.MaskEditor->GetSelStart(), 9);
    // The click must leave the focus in the mask line, as the typing below goes on there without a
    // new SetFocus.
    EXPECT_EQ(GetFocus(), f.MaskEditor->Handle());
    // Inserts the separator now shown in cbSpacer, which is the first one, " - ".
    Click(f.btSepr);
    Click(f.HuePopupButton9);
    EXPECT_EQ(f.MaskEditor->GetWideText(), u"a<artist> - <comment>b");
    windriver::Type(f.MaskEditor->Handle(), u"x");
    windriver::Pump();
    EXPECT_EQ(f.MaskEditor->GetWideText(), u"a<artist> - <comment>xb");
    Click(f.btCustom);
    EXPECT_EQ(f.MaskEditor->GetWideText(), u"a<artist> - <comment>x\\download\\b");
    Click(f.btClear);
    EXPECT_EQ(f.MaskEditor->GetWideText(), u"");
    // Leaves "<title>" with the caret at 7; the two Left keys take it to 5, inside the token,
    // where an insert at the caret would split it.
    Click(f.HuePopupButton3);
    Key(f.MaskEditor, VK_LEFT);
    Key(f.MaskEditor, VK_LEFT);
    // The chosen folder goes in front of the whole mask, wherever the caret is.
    Click(f.btPath);
    // The chooser's path is compared in canonical form, since the temporary folder may be reached
    // through a symbolic link. A slash joins folder and mask.
    EXPECT_EQ(WideToUTF8(f.MaskEditor->GetWideText()), fs::canonical(dir.file("music")).string() + "/<title>");
    Click(f.btOK);
    return d.ModalResult();
  });
  engine.EditMask(0, file, result);
  EXPECT_EQ(result, fs::canonical(dir.file("music")).string() + "/<title>");
}

// What is typed into "Start at" and "Length" is the counter the next rename numbers with;
// the next editor shows it again, and the other modes leave it alone.
TEST_F(MaskEditorWindow, TheCounterOptionsSetTheRenameCounter) {
  const std::string file = List("<counter> <title>\r\n");
  // Goes to the end and presses Backspace six times, which empties a value of up to six
  // characters; the surplus presses find nothing to delete. Without this the new digits would be
  // added to the old ones.
  auto retype = [](THueSpinEdit* Spin, const std::u16string& Text) {
    Spin->SetFocus();
    windriver::Pump();
    Key(Spin, VK_END);
    for (int i = 0; i < 6; ++i) Key(Spin, VK_BACK);
    windriver::Type(Spin->Handle(), Text);
    windriver::Pump();
  };
  std::string result;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TForm_MaskEditor&>(d);
    // A fresh engine starts at 1 with a length of 2.
    EXPECT_EQ(f.RF_CNT_START->Value(), 1);
    EXPECT_EQ(f.RF_CNT_LEN->Value(), 2);
    retype(f.RF_CNT_START, u"7");
    retype(f.RF_CNT_LEN, u"3");
    Click(f.btOK);
    return d.ModalResult();
  });
  engine.EditMask(0, file, result);
  ASSERT_TRUE(engine.Confirmed);
  EXPECT_EQ(engine.Counter, 7);
  EXPECT_EQ(engine.CounterDigits, 3);

  // Shown again; cancelled, it changes nothing.
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TForm_MaskEditor&>(d);
    EXPECT_EQ(f.RF_CNT_START->Value(), 7);
    EXPECT_EQ(f.RF_CNT_LEN->Value(), 3);
    // The 40 exists only in the window, so a counter still at 7 after the call shows that closing
    // drops it.
    retype(f.RF_CNT_START, u"40");
    Click(f.btClose);
    return d.ModalResult();
  });
  engine.EditMask(0, file, result);
  EXPECT_FALSE(engine.Confirmed);
  EXPECT_EQ(engine.Counter, 7);

  SetDialogAnswerer([&](TCustomForm& d) -> int {
    // Mode 1 hides the counter group, yet OK is pressed here, so this is the confirmed path that
    // must not write the counter.
    Click(dynamic_cast<TForm_MaskEditor&>(d).btOK);
    return d.ModalResult();
  });
  engine.EditMask(1, file, result);
  EXPECT_EQ(engine.Counter, 7);
  EXPECT_EQ(engine.CounterDigits, 3);
}

TEST_F(MaskEditorWindow, ListButtonsKeepTheFileForm) {
  struct Case {
    const char* Name;
    bool Utf16;
  };
  for (const Case& c : {Case{"8-bit", false}, Case{"UTF-16", true}}) {
    SCOPED_TRACE(c.Name);
    const std::u16string start = u"<artist> - Первый\r\n<track> - Второй\r\n";
    // The UTF-16 case is the bytes FF FE followed by the memory of the string, two bytes a unit,
    // which is little-endian on a little-endian machine.
    const std::string file = List(c.Utf16 ? std::string("\xFF\xFE") +
                                          std::string(reinterpret_cast<const char*>(start.data()), start.size() * 2)
                                          : WideToUTF8(start));
    std::string result;
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      auto& f = dynamic_cast<TForm_MaskEditor&>(d);
      f.MaskEditor->SetFocus();
      Click(f.btClear);
      Commit(f.MaskEditor, u"<title> — новый");
      // "Add Mask" twice: the mask on top each time.
      Click(f.btSaveMask);
      // A mask already in the list is added again, not merged, so two rows become four.
      Click(f.btSaveMask);
      EXPECT_EQ(MaskLines(f.LBViewer),
                (std::vector<std::u16string>{u"<title> — новый", u"<title> — новый", u"<artist> - Первый",
                                             u"<track> - Второй"}));
      ClickRow(f.LBViewer, 0);
      // Removes one of the two equal rows, leaving three: the new mask, "Первый", "Второй".
      Click(f.btDel);
      // "Move Down" and "Move Up" carry the selection with the mask.
      ClickRow(f.LBViewer, 1);
      // "Первый" goes from row 1 to row 2, the last; the second press has nowhere to go and must
      // leave order and selection alone.
      Click(f.btDown);
      EXPECT_EQ(f.LBViewer->ItemIndex(), 2);
      Click(f.btDown);
      EXPECT_EQ(MaskLines(f.LBViewer),
                (std::vector<std::u16string>{u"<title> — новый", u"<track> - Второй", u"<artist> - Первый"}));
      EXPECT_EQ(f.LBViewer->ItemIndex(), 2);
      // Two presses carry the mask from row 2 through 1 to 0, and the third, at the top, changes
      // nothing.
      Click(f.btUp);
      Click(f.btUp);
      EXPECT_EQ(f.LBViewer->ItemIndex(), 0);
      Click(f.btUp);
      EXPECT_EQ(f.LBViewer->ItemIndex(), 0);
      // A double click takes the mask into the line; Escape cancels.
      ClickRow(f.LBViewer, 2, true);
      EXPECT_EQ(f.MaskEditor->GetWideText(), u"<track> - Второй");
      Key(f.LBViewer, VK_ESCAPE);
      return d.ModalResult();
    });
    engine.EditMask(0, file, result);
    // Escape discards the mask line only: result stays empty, while the file read below holds the
    // added, deleted and moved rows.
    EXPECT_FALSE(engine.Confirmed);
    EXPECT_EQ(result, "");
    // Python reads the file back: its form and its lines.
    const std::string read = Must(kPython +
                                  " -c 'import sys\nd=open(sys.argv[1],\"rb\").read()\nu=d[:2]==b\"\\xff\\xfe\"\n"
                                  "t=d[2:].decode(\"utf-16-le\") if u else d.decode(\"utf-8\")\n"
                                  "print(\"utf16\" if u else \"8bit\")\nprint(t.split(\"\\r\\n\"))' " +
                                  Quote(file));
    // The empty last piece comes from splitting after the final line break: three masks, each
    // ended by CR LF, give four pieces.
    EXPECT_EQ(read,
              std::string(c.Utf16 ? "utf16" : "8bit") +
                  "\n['<artist> - Первый', '<title> — новый', '<track> - Второй', '']\n");
  }
}

}  // namespace
