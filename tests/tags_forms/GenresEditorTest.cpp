// The genres editor driven as a user would: its look, the check buttons, a check box
// clicked, custom genres added through the input box (any script) and deleted, and the
// result in "Setup/genres_custom.dat"; a cancel still rewrites the file unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "tags/Unicode.h"
#include "tags/forms/form_GenresEditor.h"
#include "tests/platform/gui/Golden.h"
#include "tests/support/TestSupport.h"

namespace {

using V = std::vector<std::string>;

class GenresEditor : public ::testing::Test {
protected:
  void TearDown() override {
    SetDialogAnswerer({});
    windriver::Pump();
  }
  static POINT BoxOf(TCheckListBox* list, int index) {
    RECT r = list->ItemRect(index);
    return POINT{r.left + 8, (r.top + r.bottom) / 2};
  }
  static void ClickButton(TButton* b) {
    windriver::Click(b->Handle(), POINT{10, 10});
    windriver::Pump();
  }
  testsupport::TempDir dir;
};

TEST_F(GenresEditor, AnEditReachesTheGenresFile) {
  TQuickList ql(dir.path().string());
  std::vector<std::u16string> typed{u"Чиптюн", u"Synthwave"};
  V prompts;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    if (auto* input = dynamic_cast<dialogs::TInputForm*>(&d)) {
      prompts.push_back(input->Caption() + "/" + input->PromptLabel->Caption() + "/" + input->ValueEdit->Text());
      windriver::ImeCommit(input->ValueEdit->Handle(), typed.front());
      typed.erase(typed.begin());
      windriver::Pump();
      windriver::PressKey(input->ValueEdit->Handle(), VK_RETURN);
      windriver::Pump();
      return input->ModalResult();
    }
    auto& f = dynamic_cast<TFormGenresEditor&>(d);
    EXPECT_EQ(f.Caption(), "Genres List Editor");
    EXPECT_EQ(f.edGenresStandart->Count(), QL_GENRE_COUNT);
    // Sorted for display, every genre checked at first.
    EXPECT_EQ(f.edGenresStandart->Items()->Strings(0), "A capella");
    EXPECT_TRUE(f.edGenresStandart->Checked(0));
    // Ten or more columns of genres, five shown: the list scrolls sideways.
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    EXPECT_TRUE(GetScrollInfo(f.edGenresStandart->Handle(), SB_HORZ, &si));
    EXPECT_GE(si.nMax, 9);
    EXPECT_EQ(si.nPage, 5u);
    HBITMAP shot = windriver::Capture(d.Handle());
    EXPECT_TRUE(goldens::Matches(shot, "genres_editor", 64, 400));
    DeleteObject(shot);
    ClickButton(f.btUnselectAll);
    int blues = f.edGenresStandart->Items()->IndexOf("Blues");
    EXPECT_GE(blues, 0);
    windriver::Click(f.edGenresStandart->Handle(), BoxOf(f.edGenresStandart, blues));
    windriver::Pump();
    EXPECT_TRUE(f.edGenresStandart->Checked(blues));
    ClickButton(f.btAdd);
    ClickButton(f.btAdd);
    EXPECT_EQ(f.edGenresCustom->Count(), 2);
    // Delete the one selected.
    RECT r = f.edGenresCustom->ItemRect(1);
    windriver::Click(f.edGenresCustom->Handle(), POINT{r.left + 10, (r.top + r.bottom) / 2});
    windriver::Pump();
    ClickButton(f.btDelete);
    ClickButton(f.btOK);
    return d.ModalResult();
  });
  EditGenres(ql);
  EXPECT_EQ(prompts, (V{"New genre/Prompt/New custom genre", "New genre/Prompt/New custom genre"}));
  std::string file = testsupport::ReadAll(dir.path() / "genres_custom.dat");
  // Blues is the first genre of the table.
  EXPECT_EQ(file, "1" + std::string(QL_GENRE_COUNT - 1, '0') + "\r\nЧиптюн\r\n");
  V genres;
  for (int i = 0; i < ql.Genres.Count(); ++i) genres.push_back(ql.Genres.Strings(i));
  EXPECT_EQ(genres, (V{"Blues", "Чиптюн"}));
}

// A blank name and a name already there, standard or custom and in any case, are refused
// with a message; a name is stored without the blanks around it.
TEST_F(GenresEditor, BlankAndRepeatedNamesAreRefused) {
  TQuickList ql(dir.path().string());
  V messages;
  MessageBoxAnswerer previous =
      SetMessageBoxAnswerer([&](HWND, const std::u16string& Text, const std::u16string&, UINT) {
        messages.push_back(WideToUTF8(Text));
        return IDOK;
      });
  std::vector<std::u16string> typed{u"   ", u"blues", u" Synthwave ", u"SYNTHWAVE", u"Чиптюн", u"чиптюн"};
  const std::size_t rounds = typed.size();
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    if (auto* input = dynamic_cast<dialogs::TInputForm*>(&d)) {
      input->ValueEdit->SetText("");
      windriver::ImeCommit(input->ValueEdit->Handle(), typed.front());
      typed.erase(typed.begin());
      windriver::Pump();
      windriver::PressKey(input->ValueEdit->Handle(), VK_RETURN);
      windriver::Pump();
      return input->ModalResult();
    }
    auto& f = dynamic_cast<TFormGenresEditor&>(d);
    for (std::size_t i = 0; i < rounds; ++i) ClickButton(f.btAdd);
    V custom;
    for (int i = 0; i < f.edGenresCustom->Count(); ++i) custom.push_back(f.edGenresCustom->Items()->Strings(i));
    EXPECT_EQ(custom, (V{"Synthwave", "Чиптюн"}));
    ClickButton(f.btOK);
    return d.ModalResult();
  });
  EditGenres(ql);
  SetMessageBoxAnswerer(previous);
  EXPECT_EQ(messages,
            (V{"A genre needs a name.", "The genre \"Blues\" is already in the list.",
               "The genre \"Synthwave\" is already in the list.", "The genre \"Чиптюн\" is already in the list."}));
  EXPECT_EQ(testsupport::ReadAll(dir.path() / "genres_custom.dat"),
            std::string(QL_GENRE_COUNT, '1') + "\r\nSynthwave\r\nЧиптюн\r\n");
}

// At the default font and at a larger one: every genre name is whole in its column, every
// caption on its button, and every control inside its parent (nothing cut at an edge).
TEST_F(GenresEditor, LayoutFitsItsContentsAtItsFont) {
  for (int size : {0, 13}) {
    SCOPED_TRACE(size);
    TFormGenresEditor editor(nullptr);
    if (size) editor.Font()->SetSize(size);
    editor.edGenresStandart->HandleNeeded();
    for (int i = 0; i < QL_GENRE_COUNT; ++i) editor.edGenresStandart->Items()->Add(TQuickList::StandardGenre(i));
    editor.edGenresCustom->Items()->Add("A rather long custom genre name");
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      auto& f = dynamic_cast<TFormGenresEditor&>(d);
      windriver::Pump();
      // Measured with the font each control draws with.
      auto width = [](TWinControl* c, const std::string& Text) {
        TBitmap b;
        b.Canvas()->Font()->Assign(c->Font());
        return b.Canvas()->TextWidth(Text);
      };
      auto height = [](TWinControl* c) {
        TBitmap b;
        b.Canvas()->Font()->Assign(c->Font());
        return b.Canvas()->TextHeight("Ag");
      };
      for (auto* list :
           {static_cast<TCustomListBox*>(f.edGenresStandart), static_cast<TCustomListBox*>(f.edGenresCustom)})
        for (int i = 0; i < list->Count(); ++i) {
          const RECT r = list->ItemRect(i);
          // The standard list's check box and margins come before the text, which is indented 2.
          const int before = list == f.edGenresStandart ? 19 : 0;
          EXPECT_LE(before + 2 + width(list, list->Items()->Strings(i)), r.right - r.left) << list->Items()->Strings(i);
          EXPECT_GE(r.bottom - r.top, height(list));
        }
      for (TButton* b : {f.btSelectAll, f.btUnselectAll, f.btInvert, f.btAdd, f.btDelete, f.btOK, f.btCancel})
        EXPECT_LT(width(b, b->Caption()) + 8, b->Width()) << b->Caption();
      for (int i = 0; i < f.ComponentCount(); ++i) {
        auto* c = dynamic_cast<TControl*>(f.Components(i));
        if (!c || !c->Parent()) continue;
        EXPECT_GE(c->Left(), 0) << c->ClassName();
        EXPECT_GE(c->Top(), 0) << c->ClassName();
        EXPECT_LE(c->Left() + c->Width(), c->Parent()->ClientWidth()) << c->ClassName() << " " << c->Name();
        EXPECT_LE(c->Top() + c->Height(), c->Parent()->ClientHeight()) << c->ClassName() << " " << c->Name();
      }
      // The window itself fits the screen.
      EXPECT_LE(f.Width(), GetSystemMetrics(SM_CXSCREEN));
      EXPECT_LE(f.Height(), GetSystemMetrics(SM_CYSCREEN));
      return mrCancel;
    });
    ExecuteDialogForm(editor);
  }
}

TEST_F(GenresEditor, InvertAndCancel) {
  TQuickList ql(dir.path().string());
  ql.GenreFlags.fill(false);
  ql.GenreFlags[2] = true;  // Country
  ql.CustomGenres.Add("Мой жанр");
  ql.SaveGenres();
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormGenresEditor&>(d);
    EXPECT_EQ(f.edGenresCustom->Items()->Strings(0), "Мой жанр");
    int country = f.edGenresStandart->Items()->IndexOf("Country");
    EXPECT_TRUE(f.edGenresStandart->Checked(country));
    ClickButton(f.btInvert);
    EXPECT_FALSE(f.edGenresStandart->Checked(country));
    EXPECT_TRUE(f.edGenresStandart->Checked(0));
    ClickButton(f.btSelectAll);
    EXPECT_TRUE(f.edGenresStandart->Checked(country));
    windriver::PressKey(f.btOK->Handle(), VK_ESCAPE);
    windriver::Pump();
    return d.ModalResult();
  });
  EditGenres(ql);
  // Cancelled: the file is written again with the state it had.
  std::string flags(QL_GENRE_COUNT, '0');
  flags[2] = '1';
  EXPECT_EQ(testsupport::ReadAll(dir.path() / "genres_custom.dat"), flags + "\r\nМой жанр\r\n");
}

}  // namespace
