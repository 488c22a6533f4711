// The mask list files and the mask editor's model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "engine/maskEditor.h"
#include "platform/core/Process.h"
#include "tests/engine/EngineFixtures.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;
namespace fs = std::filesystem;

namespace {

// Checks the mask list files and the editor model without opening a window, with the list files in
// a temporary folder. EditorDialogs stands in for the engine's dialogs: a test puts its answers
// into onEditor and folder, and they are asked for through the overridden methods. Without an
// onEditor the editor counts as cancelled, and an empty folder counts as no choice. The tests take
// the default lists first, then the model driven directly, then the engine opening the editor
// itself.
struct EditorDialogs : TEngineDialogs {
  std::function<bool(TMaskEditorModel&)> onEditor;
  std::u16string folder;
  bool MaskEditor(TMaskEditorModel& m) override { return onEditor && onEditor(m); }
  bool ChooseFolder(std::u16string& f) override {
    f = folder;
    return !folder.empty();
  }
};

// Counts only text closed by CRLF, so a tail without one is dropped: "a\r\nb" gives just "a". A
// size check on the result therefore also proves that the last line was ended.
std::vector<std::string> MaskFileLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    out.push_back(text.substr(start, at - start));
  return out;
}

}  // namespace

TEST(MaskLists, DefaultsOnlyWhenMissing) {
  TempDir dir;
  const std::string setup = dir.file("setup");
  EXPECT_EQ(WriteDefaultMaskLists(setup),
            (std::vector<std::string>{"struct_list.dat", "rename_mask.dat", "filename_to_tag.dat"}));
  const auto structure = MaskFileLines(ReadAll(setup + "/struct_list.dat"));
  const auto rename = MaskFileLines(ReadAll(setup + "/rename_mask.dat"));
  const auto parse = MaskFileLines(ReadAll(setup + "/filename_to_tag.dat"));
  EXPECT_EQ(structure.size(), 15u);
  EXPECT_EQ(rename.size(), 8u);
  EXPECT_EQ(parse.size(), 8u);
  EXPECT_EQ(structure.front(), "<artist>\\<album>");
  EXPECT_EQ(rename.front(), DEFAULT_RENAME_MASK);
  EXPECT_EQ(rename.back(), UserMusicFolder() + "/<artist>/<year> <album>/<track> - <title>");
  EXPECT_EQ(parse.back(), "<skip>\\<artist>\\<album>\\<track> - <title>");

  // An empty list still counts as present, so it must stay empty while the removed one is written
  // again.
  WriteAll(setup + "/rename_mask.dat", "");
  fs::remove(setup + "/struct_list.dat");
  EXPECT_EQ(WriteDefaultMaskLists(setup + "/"), std::vector<std::string>{"struct_list.dat"});
  EXPECT_EQ(ReadAll(setup + "/rename_mask.dat"), "");
}

TEST(MaskLists, EditorButtonsAndListForms) {
  TempDir dir;
  EditorDialogs dialogs;
  // One list in 8-bit text, one in UTF-16 with its mark.
  WriteAll(dir.file("eight.dat"), "<title>\r\n<artist> - <title>\n");
  // U+FEFF in front becomes the bytes FF FE on a little-endian machine, the mark of a UTF-16 list.
  std::u16string wide = u"\xFEFF<track>\r\n<album>\r\n";
  WriteAll(dir.file("wide.dat"), std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
  for (const char* file : {"eight.dat", "wide.dat"}) {
    SCOPED_TRACE(file);
    TMaskEditorModel m(0, dir.file(file), &dialogs);
    m.Prepare();
    // Two items from either file: a bare LF ends a line as CRLF does, and the closing line break
    // adds no empty item.
    ASSERT_EQ(m.Items.Count(), 2);
    const std::u16string first = m.Items.Strings(0), second = m.Items.Strings(1);
    m.Mask = u"new";
    m.AddMask();
    m.AddMask();  // the same mask twice
    ASSERT_EQ(m.Items.Count(), 4);
    EXPECT_EQ(m.Items.Strings(0), u"new");
    EXPECT_EQ(m.Items.Strings(1), u"new");
    // The list is now new, new, first, second. Index 3 goes up to 2 and later back down to 3, so
    // the order is restored before the delete.
    m.Selected = 3;
    m.MoveMask(1);
    EXPECT_EQ(m.Selected, 2);
    EXPECT_EQ(m.Items.Strings(2), second);
    m.MoveMask(2);
    m.MoveMask(2);  // already last
    EXPECT_EQ(m.Selected, 3);
    m.Selected = 0;
    m.DeleteMask();
    m.Selected = -1;
    m.DeleteMask();  // nothing selected
    ASSERT_EQ(m.Items.Count(), 3);
    EXPECT_EQ(m.Items.Strings(1), first);
    // Saved in the form it was read in.
    const std::string bytes = ReadAll(dir.file(file));
    if (std::string(file) == "wide.dat") {
      // The explicit length 4 keeps the zero high byte of the UTF-16 n, where a plain C string
      // would end.
      EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFEn\0", 4));
    } else {
      EXPECT_EQ(bytes, "new\r\n" + WideToUTF8(first) + "\r\n" + WideToUTF8(second) + "\r\n");
    }
  }

  // Tokens in lower case at the caret; Path in front of the whole mask; CLEAR.
  TMaskEditorModel m(0, dir.file("none.dat"), &dialogs);
  m.Prepare();
  EXPECT_EQ(m.Items.Count(), 0);
  EXPECT_EQ(m.Caption, "Mask Editor : Rename Files");
  EXPECT_FALSE(m.ButtonVisible(30));
  EXPECT_TRUE(m.ButtonVisible(8));
  m.Mask = u"AB";
  // The caret stands between A and B. The eight characters of <artist> move it from 1 to 9, which
  // is where button 20 then puts its " - ".
  m.Caret = 1;
  m.ButtonClick(1);
  EXPECT_EQ(m.Mask, u"A<artist>B");
  EXPECT_EQ(m.Caret, 9);
  m.ButtonClick(20);
  EXPECT_EQ(m.Mask, u"A<artist> - B");
  dialogs.folder = u"/music";
  m.ButtonClick(22);
  EXPECT_EQ(m.Mask, u"/music/A<artist> - B");
  m.ButtonClick(24);
  EXPECT_EQ(m.Mask, u"");
  m.ButtonClick(23);
  EXPECT_EQ(m.Mask, u"\\download\\");

  TMaskEditorModel tree(2, dir.file("none.dat"), &dialogs);
  tree.Prepare();
  EXPECT_TRUE(tree.ReadOnly);
  EXPECT_EQ(tree.Separators, std::vector<std::u16string>{u"\\"});
  EXPECT_FALSE(tree.ButtonVisible(20));
  EXPECT_TRUE(tree.ButtonVisible(32));
}

TEST(MaskLists, EditMaskShowsTheFirstMaskAndGivesTheResult) {
  TempDir dir;
  TAudioFile engine;
  EditorDialogs dialogs;
  engine.Dialogs = &dialogs;
  WriteAll(dir.file("r.dat"), "<track> - <title>\r\n<title>\r\n");
  std::string result = "old";
  dialogs.onEditor = [](TMaskEditorModel& m) {
    EXPECT_EQ(m.Mask, u"<track> - <title>");
    m.Caret = 0;
    m.ButtonClick(6);
    return true;
  };
  engine.EditMask(1, dir.file("r.dat"), result);
  EXPECT_TRUE(engine.Confirmed);
  EXPECT_EQ(result, "<track><track> - <title>");
  dialogs.onEditor = nullptr;
  engine.EditMask(1, dir.file("r.dat"), result);
  EXPECT_FALSE(engine.Confirmed);
  EXPECT_EQ(result, "");
}
