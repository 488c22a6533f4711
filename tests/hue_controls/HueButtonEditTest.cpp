/*
 * Drives button edits inside a real, shown form with simulated mouse and keyboard input, then
 * checks where buttons and text lie, which events fire and what the file dialog receives and
 * returns. ButtonEditForm builds the form and logs the button events; the tests pump messages
 * after sending input and before reading that log. The file-name tests add a temporary directory
 * tree and install a dialog answerer that plays the user. That answerer is a global setting, so
 * TempTree clears it on destruction.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "hue/controls/HueFileNameEdit.h"
#include "platform/core/CodePages.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WindowDriver.h"
#include "tests/platform/gui/Golden.h"

namespace {

// T needs a constructor taking the owner form. The edit is created with the form as its owner and
// is not deleted here. Both click handlers capture this, so an instance must stay where it was
// constructed.
template <class T>
struct ButtonEditForm {
  // Pictures are taken without the focus (no caret).
  explicit ButtonEditForm(bool focus = true) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 300, 120);
    edit = new T(form.get());
    edit->SetParent(form.get());
    // Set before the bounds: with automatic sizing the height could follow the font instead of the
    // 19 pixels on which the rectangles in the tests rest.
    edit->AutoSize = false;
    edit->Ctl3D = false;
    edit->SetBorderStyle(bsSingle);
    edit->SetBounds(10, 10, 202, 19);  // client 200 x 17 inside a one-pixel border
    edit->OnButtonClick = [this](TObject*) { log.push_back("main"); };
    edit->OnAltButtonClick = [this](TObject*) { log.push_back("alt"); };
    form->Show();
    // The window has to be visible before it can take the focus, and the second pump lets the
    // focus messages arrive before a test sends its input.
    windriver::Pump();
    if (focus) edit->SetFocus();
    windriver::Pump();
  }
  HWND h() { return edit->Handle(); }
  std::unique_ptr<TForm> form;
  T* edit;
  std::vector<std::string> log;
};

struct PlainButtonEdit : TCustomElButtonEdit {
  using TCustomElButtonEdit::TCustomElButtonEdit;
};

// RECT is a plain struct without a comparison operator, so EXPECT_EQ cannot compare two of them
// directly.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(HueButtonEdit, Layout) {
  ButtonEditForm<PlainButtonEdit> f;
  ASSERT_EQ(f.edit->ClientWidth(), 200);
  ASSERT_EQ(f.edit->ClientHeight(), 17);
  f.edit->SetAltButtonVisible(true);
  // The inset of one pixel leaves 1 to 199 for the contents. The main button takes the last 15
  // pixels (184 to 199), the alternative one the 15 before it (169 to 184), and the text stops 2
  // pixels short of that, at 167.
  EXPECT_TRUE(SameRect(f.edit->Button()->BoundsRect(), RECT{184, 1, 199, 16}));
  EXPECT_TRUE(SameRect(f.edit->AltButton()->BoundsRect(), RECT{169, 1, 184, 16}));
  EXPECT_TRUE(SameRect(f.edit->EditRect(), RECT{1, 1, 167, 16}));
  f.edit->SetAltButtonPosition(taLeftJustify);
  EXPECT_TRUE(SameRect(f.edit->AltButton()->BoundsRect(), RECT{1, 1, 16, 16}));
  // The text starts 2 pixels after the left button (16 + 2) and now runs right up to the main
  // button at 184.
  EXPECT_EQ(f.edit->EditRect().left, 18);
  EXPECT_EQ(f.edit->EditRect().right, 184);
  f.edit->SetButtonWidth(20);  // a wider main button moves the text's end
  EXPECT_TRUE(SameRect(f.edit->Button()->BoundsRect(), RECT{179, 1, 199, 16}));
  EXPECT_EQ(f.edit->EditRect().right, 179);
  // With 3-D borders nothing is inset.
  f.edit->SetAltButtonVisible(false);
  f.edit->Ctl3D = true;
  f.edit->SetButtonWidth(15);
  // Read again because the border style has just changed, so the width of 200 can no longer be
  // assumed.
  const int cw = f.edit->ClientWidth();
  EXPECT_EQ(f.edit->Button()->BoundsRect().right, cw);
  EXPECT_EQ(f.edit->Button()->Top(), 0);
}

TEST(HueButtonEdit, ButtonsClickAndShortcuts) {
  ButtonEditForm<PlainButtonEdit> f;
  f.edit->SetAltButtonVisible(true);
  // By the rectangles in the Layout test, x = 190 falls in the main button (184 to 199) and x =
  // 175 in the alternative one (169 to 184).
  windriver::Click(f.h(), POINT{190, 8});
  windriver::Click(f.h(), POINT{175, 8});
  windriver::Pump();
  EXPECT_EQ(f.log, (std::vector<std::string>{"main", "alt"}));
  f.log.clear();
  // Shortcuts 0: no key clicks a button.
  for (UINT vk : {UINT{VK_F4}, UINT{VK_DOWN}, UINT{'A'}, UINT{VK_SPACE}}) windriver::PressKey(f.h(), vk);
  windriver::Pump();
  EXPECT_TRUE(f.log.empty());
  // The two shortcuts differ in Shift alone, so the order "main", "alt" in the log proves that the
  // modifiers are compared and not just the key.
  f.edit->ButtonShortcut = ShortCut(VK_F4, TShiftState{});
  f.edit->AltButtonShortcut = ShortCut(VK_F4, TShiftState{ssShift});
  windriver::PressKey(f.h(), VK_F4);
  windriver::KeyDown(f.h(), VK_SHIFT, MK_SHIFT);
  windriver::PressKey(f.h(), VK_F4, MK_SHIFT);
  windriver::KeyUp(f.h(), VK_SHIFT);
  windriver::Pump();
  EXPECT_EQ(f.log, (std::vector<std::string>{"main", "alt"}));
  f.log.clear();
  f.edit->SetButtonVisible(false);  // a hidden button's shortcut types nothing and clicks nothing
  windriver::PressKey(f.h(), VK_F4);
  windriver::Pump();
  EXPECT_TRUE(f.log.empty());
}

TEST(HueButtonEdit, EscapeGoesToTheFormAndCtrlEnterToTheEdit) {
  ButtonEditForm<PlainButtonEdit> f;
  int dialogEscapes = 0, returns = 0, editEscapes = 0;
  auto formOld = f.form->WindowProc;
  // The replaced window procedure counts the message and then passes it on, so the form still
  // behaves as usual. Escape has to show up here as a dialog key and must not reach the edit's
  // OnKeyDown.
  f.form->WindowProc = [&dialogEscapes, formOld](TMessage& m) {
    if (m.Msg == CM_DIALOGKEY && m.WParam == VK_ESCAPE) ++dialogEscapes;
    formOld(m);
  };
  auto editOld = f.edit->WindowProc;
  f.edit->WindowProc = [&returns, editOld](TMessage& m) {
    if (m.Msg == WM_CHAR && m.WParam == VK_RETURN) ++returns;
    editOld(m);
  };
  f.edit->OnKeyDown = [&editEscapes](TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) ++editEscapes;
  };
  windriver::PressKey(f.h(), VK_ESCAPE);
  windriver::Pump();
  EXPECT_EQ(dialogEscapes, 1);
  EXPECT_EQ(editEscapes, 0);
  windriver::KeyDown(f.h(), VK_CONTROL, MK_CONTROL);
  windriver::PressKey(f.h(), VK_RETURN, MK_CONTROL);
  windriver::KeyUp(f.h(), VK_CONTROL);
  windriver::Pump();
  EXPECT_GE(returns, 1);
  EXPECT_EQ(f.edit->GetWideText(), u"");  // single line: Enter types nothing
  // The counters are declared after f and so are destroyed before it, while destroying the form
  // can still send messages. The hooks that refer to them must come off first.
  f.form->WindowProc = formOld;
  f.edit->WindowProc = editOld;
}

// ---------------------------------------------------------------------------------
// File-name edit

struct TempTree {
  // The process id keeps parallel runs apart; removing the directory first clears what an earlier
  // process with the same id may have left.
  TempTree() {
    root = std::filesystem::temp_directory_path() / ("hue_fne_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "a b");
    std::ofstream(root / "a b" / "tool.sh") << "x";
    std::ofstream(root / "song.mp3") << "x";
  }
  ~TempTree() {
    std::error_code ec;
    // The overload with an error code does not throw on a file system error; an exception leaving
    // a destructor would end the test program.
    std::filesystem::remove_all(root, ec);
    SetDialogAnswerer({});
  }
  // An empty rel gives the root with a trailing slash, which is the form in which the tests expect
  // the dialog's folder.
  std::string Path(const std::string& rel) const { return (root / rel).string(); }
  std::filesystem::path root;
};

// What the dialog showed, and the name typed into it (empty: cancel).
struct DialogSeen {
  std::string folder, name;
};

// The answerer keeps a reference to seen, which must therefore live until the last dialog is
// answered, but its own copy of choose. It records the folder and name before typing, so seen
// holds what the edit supplied. A form of another type makes the dynamic_cast throw.
void AnswerWith(DialogSeen& seen, const std::string& choose) {
  SetDialogAnswerer([&seen, choose](TCustomForm& d) {
    auto& f = dynamic_cast<dialogs::TFileDialogForm&>(d);
    seen.folder = f.Folder();
    seen.name = f.NameEdit->Text();
    if (choose.empty()) return static_cast<int>(mrCancel);
    f.NameEdit->SetText(choose);
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
}

// The stop value is the index just after the token in UTF-16 units. In the fourth case the empty
// quotes are skipped, then the quoted "x y" and the z touching it form one token ending at 2 + 2 +
// 5 + 1 = 10. The Cyrillic name stops at 9 although its token holds more bytes.
TEST(HueFileNameEdit, SplitFirstTokenTable) {
  struct Case {
    std::u16string text;
    std::string token;
    std::size_t stop;
  };
  for (const Case& c :
       {Case{u"", "", 0}, Case{u"  abc def", "abc", 5}, Case{u"\"a b\" /x", "a b", 5},
        Case{u"\"\"  \"x y\"z q", "x yz", 10}, Case{u"\"open", "open", 5}, Case{u"песня.mp3 -v", "песня.mp3", 9}}) {
    // No case expects 99, so the check fails if the function leaves stop unwritten, as it might
    // for the empty text.
    std::size_t stop = 99;
    EXPECT_EQ(SplitFirstToken(c.text, stop), c.token) << WideToAnsi(c.text);
    EXPECT_EQ(stop, c.stop) << WideToAnsi(c.text);
  }
  std::size_t stop = 0;
  // A token is cut at 8192 characters, so the remaining 808 of the 9000 are not returned.
  EXPECT_EQ(SplitFirstToken(std::u16string(9000, u'z'), stop).size(), 8192u);
}

TEST(HueFileNameEdit, BrowsingSeedsAndTakesTheName) {
  TempTree t;
  ButtonEditForm<THueFileNameEdit> f;
  std::vector<std::string> order;
  f.edit->OnBeforeDialogExecute = [&](TObject*, TOpenDialog* d) {
    order.push_back("before " + d->InitialDir + "|" + d->FileName);
  };
  f.edit->OnDialogExecute = [&](TObject*) { order.push_back("executed"); };
  f.edit->OnChange = [&](TObject*) { order.push_back("change"); };
  DialogSeen seen;
  // An empty text: no name, no folder.
  AnswerWith(seen, "");
  f.edit->BrowseClick();
  EXPECT_EQ(order, std::vector<std::string>{"before |"});
  EXPECT_EQ(seen.name, "");
  // An existing file: its folder and its name.
  order.clear();
  // The log was cleared before this call, so the expected list also shows that setting the text
  // from code adds no "change".
  f.edit->SetText(t.Path("song.mp3"));
  AnswerWith(seen, "");  // cancelled: nothing changes
  f.edit->BrowseClick();
  EXPECT_EQ(order, std::vector<std::string>{"before " + t.Path("") + "|song.mp3"});
  EXPECT_EQ(seen.folder, t.Path(""));
  EXPECT_EQ(seen.name, "song.mp3");
  EXPECT_EQ(f.edit->GetWideText(), AnsiToWide(t.Path("song.mp3")));
  // A quoted path with blanks and a switch: the switch stays behind the chosen name.
  order.clear();
  f.edit->SetText(AnsiToWide("\"" + t.Path("a b/tool.sh") + "\" /x"));
  AnswerWith(seen, "песня.mp3");
  f.edit->BrowseClick();
  EXPECT_EQ(seen.folder, t.Path("a b/"));
  EXPECT_EQ(seen.name, "tool.sh");
  // The chosen name is joined to the dialog's folder and replaces the first token; the text from
  // the stop index on, here " /x" with its blank, is appended unchanged.
  EXPECT_EQ(f.edit->GetWideText(), AnsiToWide(t.Path("a b/песня.mp3") + " /x"));
  EXPECT_EQ(order, (std::vector<std::string>{"before " + t.Path("a b/") + "|tool.sh", "executed", "change"}));
  EXPECT_TRUE(f.edit->Modified);
  // Without ParseParameters the whole text is the name.
  f.edit->ParseParameters = false;
  f.edit->SetText(AnsiToWide(t.Path("a b/tool.sh") + " -x"));
  AnswerWith(seen, "new.sh");
  f.edit->BrowseClick();
  EXPECT_EQ(seen.folder, t.Path("a b/"));
  // The folder still ends at the last slash, so the switch counts as part of the file name and
  // disappears when the new name replaces the whole text.
  EXPECT_EQ(seen.name, "tool.sh -x");
  EXPECT_EQ(f.edit->GetWideText(), AnsiToWide(t.Path("a b/new.sh")));
}

TEST(HueFileNameEdit, ButtonRunsTheDialogNotOnButtonClick) {
  TempTree t;
  ButtonEditForm<THueFileNameEdit> f;
  DialogSeen seen;
  f.edit->SetText(t.Path("song.mp3"));
  AnswerWith(seen, "other.mp3");
  windriver::Click(f.h(), POINT{190, 8});
  windriver::Pump();
  EXPECT_EQ(seen.name, "song.mp3");
  // The fixture's OnButtonClick would have logged "main", so an empty log shows that the click
  // went to the dialog instead.
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.edit->GetWideText(), AnsiToWide(t.Path("other.mp3")));
}

TEST(HueFileNameEdit, GlyphsAndDialogType) {
  ButtonEditForm<THueFileNameEdit> f(false);
  ASSERT_TRUE(f.edit->DefaultGlyph());
  EXPECT_EQ(f.edit->ButtonGlyph()->Width(), 13);
  EXPECT_FALSE(f.edit->Dialog()->ClassName().empty());
  f.edit->SetDialogType(fdtSave);
  f.edit->SetButtonWidth(17);
  f.edit->SetText(u"/tmp/export.csv");
  windriver::Pump();
  f.edit->Repaint();
  HBITMAP shot = windriver::Capture(f.h());
  ASSERT_TRUE(shot);
  EXPECT_TRUE(goldens::Matches(shot, "hue_filename_edit_save", 24, 40));
  DeleteObject(shot);
  {
    ButtonEditForm<THueFileNameEdit> g(false);
    g.edit->SetButtonWidth(17);
    g.edit->Repaint();
    HBITMAP open = windriver::Capture(g.h());
    EXPECT_TRUE(goldens::Matches(open, "hue_filename_edit_open", 24, 40));
    DeleteObject(open);
  }
  // An own glyph survives DialogType changes.
  TBitmap own;
  own.SetSize(9, 9);
  own.Canvas()->Brush()->SetColor(clRed);
  own.Canvas()->FillRect(RECT{0, 0, 9, 9});
  f.edit->SetButtonGlyph(&own);
  // The type is changed both ways, so each built-in picture gets its chance to replace the own
  // one; the width of 9 against the built-in 13 tells them apart.
  f.edit->SetDialogType(fdtOpen);
  f.edit->SetDialogType(fdtSave);
  EXPECT_FALSE(f.edit->DefaultGlyph());
  EXPECT_EQ(f.edit->ButtonGlyph()->Width(), 9);
}

}  // namespace
